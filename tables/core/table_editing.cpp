// Row and column editing, formula renumbering, find and replace, and the table check.
#include "tables/core/table_editing.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quorin::tables {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Works character by character and keeps the length, so a position found in the result is also
// valid in the original text.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

bool IsDigit(char ch) {
    // The cast matters because isdigit is undefined for negative char values.
    return std::isdigit(static_cast<unsigned char>(ch)) != 0;
}

// A number as the sum range holds it: blanks, a sign and the leading digits; 0 without digits.
// Long runs of digits saturate so that they count as outside the table.
long long LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long n = 0;
    // Stops at the first other character, so "12ab" gives 12. The cap at 1,000,000,000 is applied
    // per digit, which also keeps n * 10 from overflowing.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        n = std::min(n * 10 + (text[i] - '0'), 1'000'000'000LL);
    return negative ? -n : n;
}

// How one reference moves, or nullopt when it would leave the table (then it stays as it was).
struct Move {
    // The row or column, counted from 1, where the line is inserted or deleted.
    int At;
    bool Insert;
    int Limit;
    bool KeepDeleted;  // a deleted column's references stay on its number
};

// Inserting at 3 turns 3 into 4 and leaves 2. Deleting at 3 turns 4 into 3; the deleted number
// itself becomes 2, unless it is a plain reference with KeepDeleted, which stays 3. Ends of a sum
// range are passed as not plain.
long long Moved(long long n, const Move& m, bool plain) {
    if (n < m.At) return n;
    if (m.Insert) return n + 1;
    if (plain && m.KeepDeleted && n == m.At) return n;
    return n - 1;
}

long long MovedOrKept(long long n, const Move& m, bool plain, bool& kept) {
    const long long to = Moved(n, m, plain);
    if (to >= 1 && to <= m.Limit) return to;
    // Flags only references that were inside the table before. Inserting above row 120 would make
    // r120 into r121, so it stays and is reported; r500 stays too but without a report. The flag
    // is set and not cleared, so one call can gather several references.
    if (n >= 1 && n <= m.Limit) kept = true;
    return n;
}

RenumberResult RenumberText(std::string& text, char letter, const Move& m) {
    RenumberResult result;
    const std::string lower = Lower(Trimmed(text));
    // Anything without a leading "=" is a label or code and must not be touched, even if it
    // contains something like "r3".
    if (lower.empty() || lower.front() != '=') return result;
    result.Formula = true;
    const std::string all = Lower(text);
    // A sum range has bare numbers without the row or column letter, so the scan below would miss
    // them. With an insert at 3, "=s2..5" becomes "=s2..6".
    if (lower.rfind("=s", 0) == 0 && lower.find("..") != std::string::npos) {
        const std::size_t dots = lower.find("..");
        const long long first =
            MovedOrKept(LeadingNumber(std::string_view(lower).substr(2, dots - 2)), m, false,
                        result.KeptOutside);
        const long long last = MovedOrKept(LeadingNumber(std::string_view(lower).substr(dots + 2)),
                                           m, false, result.KeptOutside);
        // Rebuilt from the two numbers, so " =S2 .. 5" comes back as "=s2..5" when neither end
        // moves.
        text = "=s" + std::to_string(first) + ".." + std::to_string(last);
        return result;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t p = at;
        // Looks for the letter in either case with a digit right after it; a letter without a
        // number is passed over.
        while (
            p + 1 < text.size() &&
            !(std::tolower(static_cast<unsigned char>(text[p])) == letter && IsDigit(text[p + 1])))
            ++p;
        if (p + 1 >= text.size()) break;
        std::size_t end = p + 1;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        const long long n = LeadingNumber(std::string_view(text).substr(p + 1, end - p - 1));
        const long long to = MovedOrKept(n, m, true, result.KeptOutside);
        // An unmoved reference keeps its digits as typed, including leading zeros and runs longer
        // than LeadingNumber can hold.
        std::string digits = to == n ? text.substr(p + 1, end - p - 1) : std::to_string(to);
        text.replace(p + 1, end - p - 1, digits);
        at = p + 1 + digits.size() + 1;
    }
    return result;
}

// Renumbers one group's formulas; the rows (columns) that kept a reference go into kept.
void RenumberGroup(TableDocument& doc, bool rows, int group, int at, bool insert,
                   std::set<int>& kept) {
    const int count = rows ? MaxTableRows : MaxTableColumns;
    for (int i = 1; i <= count; ++i) {
        // A reference into the document, so the renumbering writes the formula in place.
        std::string& text = rows ? doc.Row(group, i).Expression : doc.Column(group, i).Expression;
        const RenumberResult r =
            rows ? RenumberRowText(text, at, insert) : RenumberColumnText(text, at, insert);
        // The set drops repeats, since the same line may be reported by several groups or passes,
        // and keeps the numbers ascending.
        if (r.KeptOutside) kept.insert(i);
    }
}

// The numbers kept so far follow the rows (columns) that moved.
void ShiftKept(std::set<int>& kept, int at, bool insert, int limit) {
    std::set<int> moved;
    for (int n : kept) {
        if (n < at)
            moved.insert(n);
        else if (insert && n < limit)
            moved.insert(n + 1);
        else if (!insert && n > at)
            moved.insert(n - 1);
    }
    kept = std::move(moved);
}

// Empties the cell's content. With colour false its font, colours and border survive, as the Clear
// action needs; with true it also gets the table's look.
void ClearCell(TableDocument& doc, int row, int column, bool colour) {
    TableCell& cell = doc.Cell(row, column);
    cell.Value = MissingValue;
    cell.TextEntered = false;
    cell.Text.clear();
    if (colour) {
        // A row or column the grid inserts has the table's own look.
        cell.BackColor = doc.Font.BackColor;
        cell.Format = doc.Font;
        cell.Border = {};
    }
}

void RecomputeColumnPositions(TableDocument& doc) {
    for (int g = 1; g <= MaxGroups; ++g)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            ColumnDefinition& d = doc.Column(g, c);
            if (c == 1) {
                d.Position = 1;
            } else {
                const ColumnDefinition& before = doc.Column(g, c - 1);
                // A column starts one place after the end of the one before it: widths of 8 give
                // 1, 10, 19. The value before must already be new, hence the ascending loop.
                d.Position = before.Position + before.Width + 1;
            }
        }
}

int FirstOccurrence(std::string_view text, std::string_view find, std::size_t from) {
    const std::size_t at = text.find(find, from);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// A template so that searching a const document and replacing in a changeable one share the same
// lookup.
template <typename Doc>
auto& DefinitionText(Doc& doc, bool transposed, int line) {
    return transposed ? doc.Column(doc.CurrentDateGroup, line - 1).Expression
                      : doc.Row(doc.CurrentLabelGroup, line - 1).Expression;
}

// The lines a search visits: start, limit and step over grid rows (columns under Transpose).
struct SearchLines {
    int Start;
    int Limit;
    int Step;
    bool Transposed;
};

// The distance from the active line is next: 0 starts on that line, 1 on its neighbour in the
// search direction.
SearchLines LinesOf(const TableDocument& doc, const SearchPlace& place, int next, bool backward) {
    const bool transposed = doc.Options.Transpose != 0;
    const int active = transposed ? place.Col : place.Row;
    const int maxLine = transposed ? GridColumns : GridRows;
    SearchLines lines{};
    lines.Transposed = transposed;
    if (backward) {
        lines.Start = active - next;
        lines.Limit = 2;
        lines.Step = -1;
    } else {
        lines.Start = active + next;
        // A forward search ends at the last line given by the place, capped at the grid's size.
        lines.Limit = std::min(transposed ? place.LastCol : place.LastRow, maxLine);
        lines.Step = 1;
    }
    lines.Start = std::max(lines.Start, 2);
    return lines;
}

bool Within(const SearchLines& lines, int l) {
    // Both ends belong to the range, and the comparison turns round with the step. A start beyond
    // the limit gives no lines at all.
    return lines.Step > 0 ? l <= lines.Limit : l >= lines.Limit;
}

std::pair<int, int> LineCell(const SearchLines& lines, int l) {
    // Leads to the label column for a row and to the heading row for a column.
    return lines.Transposed ? std::pair{1, l} : std::pair{l, 1};
}

bool DefinitionCounts(std::string_view expression) {
    return IsSavedExpression(expression);
}

// The grid cell's colours; the cell's background is what the grid shows.
void InvertColours(TableCell& cell) {
    // Flipping the same 24 bits twice restores the colour: 0x102030 becomes 0xEFDFCF and then
    // 0x102030 again. RemoveOverflowMarks relies on this.
    cell.Format.ForeColor ^= White;
    cell.Format.BackColor ^= White;
    cell.BackColor ^= White;
}

}  // namespace

RenumberResult RenumberRowText(std::string& text, int at, bool insert) {
    return RenumberText(text, 'r', Move{at, insert, MaxTableRows, false});
}

// Unlike rows, columns pass KeepDeleted, so deleting column 3 leaves a plain "c3" as it is.
RenumberResult RenumberColumnText(std::string& text, int at, bool insert) {
    return RenumberText(text, 'c', Move{at, insert, MaxTableColumns, true});
}

std::string KeptReferencesMessage(bool rows, const std::vector<int>& kept) {
    // An empty result tells that there is nothing to report. For rows 3 and 7 the message ends in
    // "rows 3, 7.".
    if (kept.empty()) return {};
    std::string list;
    for (int n : kept)
        list += (list.empty() ? "" : ", ") + std::to_string(n);
    return std::string(
               "References that would point outside the table were left unchanged in "
               "the formulas of ") +
           (rows ? "rows " : "columns ") + list + ".";
}

EditOutcome EditRows(TableDocument& doc, EditAction action, int first, int count) {
    EditOutcome outcome;
    if (first < 1 || first > MaxTableRows || count < 1) return outcome;
    // Cuts the count at the table's end: first 119 with count 5 handles rows 119 and 120.
    count = std::min(count, MaxTableRows + 1 - first);
    std::set<int> kept;
    const int groups = doc.Header.LabelGroupCount;
    for (int n = 0; n < count; ++n) {
        // Clear moves on by n, as nothing shifts. It empties the current label group's definition,
        // but the cells belong to all groups.
        if (action == EditAction::Clear) {
            const int row = first + n;
            RowDefinition& d = doc.Row(doc.CurrentLabelGroup, row);
            d.Expression.clear();
            d.DateGroup = 0;
            for (int c = 1; c <= MaxTableColumns; ++c)
                ClearCell(doc, row, c, false);
        } else if (action == EditAction::Delete) {
            // Delete works at first in each pass, because the next row has just moved there. Going
            // upwards in number reads row + 1 before it is overwritten.
            for (int row = first; row < MaxTableRows; ++row) {
                for (int g = 1; g <= groups; ++g)
                    doc.Row(g, row) = doc.Row(g, row + 1);
                for (int c = 1; c <= MaxTableColumns; ++c)
                    doc.Cell(row, c) = doc.Cell(row + 1, c);
                doc.Grid.RowTwips[static_cast<std::size_t>(row)] =
                    doc.Grid.RowTwips[static_cast<std::size_t>(row + 1)];
            }
            for (int c = 1; c <= MaxTableColumns; ++c)
                ClearCell(doc, MaxTableRows, c, true);
            // Lines kept by earlier passes must move before RenumberGroup adds this pass's lines,
            // which already have their new numbers.
            ShiftKept(kept, first, false, MaxTableRows);
            for (int g = 1; g <= groups; ++g) {
                // The last grid height was not changed by the shift, so the new row takes the
                // height already there.
                doc.Row(g, MaxTableRows) = doc.NewRowDefinition(MaxTableRows);
                RenumberGroup(doc, true, g, first, false, kept);
            }
        } else {
            // Runs from the bottom so that a row is copied down before its own place is
            // overwritten; the other direction would spread row first over the rest.
            for (int row = MaxTableRows; row > first; --row) {
                for (int g = 1; g <= groups; ++g)
                    doc.Row(g, row) = doc.Row(g, row - 1);
                for (int c = 1; c <= MaxTableColumns; ++c)
                    doc.Cell(row, c) = doc.Cell(row - 1, c);
                doc.Grid.RowTwips[static_cast<std::size_t>(row)] =
                    doc.Grid.RowTwips[static_cast<std::size_t>(row - 1)];
            }
            for (int c = 1; c <= MaxTableColumns; ++c)
                ClearCell(doc, first, c, true);
            ShiftKept(kept, first, true, MaxTableRows);
            for (int g = 1; g <= groups; ++g) {
                // RowTwips[first] still holds the height of the row pushed down, and the new row
                // takes it over. It is reset before the renumbering, so its old formula is no
                // longer there to be adjusted.
                doc.Row(g, first) = doc.NewRowDefinition(first);
                RenumberGroup(doc, true, g, first, true, kept);
            }
        }
    }
    outcome.KeptReferences.assign(kept.begin(), kept.end());
    return outcome;
}

EditOutcome EditColumns(TableDocument& doc, EditAction action, int first, int count) {
    EditOutcome outcome;
    if (first < 1 || first > MaxTableColumns || count < 1) return outcome;
    count = std::min(count, MaxTableColumns + 1 - first);
    std::set<int> kept;
    // The shifts and renumbering cover the date groups in use; the cells are shared and move once.
    const int groups = doc.Header.DateGroupCount;
    for (int n = 0; n < count; ++n) {
        if (action == EditAction::Clear) {
            const int column = first + n;
            ColumnDefinition& d = doc.Column(doc.CurrentDateGroup, column);
            d.Expression.clear();
            d.LabelGroup = 0;
            for (int r = 1; r <= MaxTableRows; ++r)
                ClearCell(doc, r, column, false);
        } else if (action == EditAction::Delete) {
            // Same order as for rows: ascending for a delete, descending for an insert, so no
            // column is overwritten before it is copied.
            for (int column = first; column < MaxTableColumns; ++column) {
                for (int g = 1; g <= groups; ++g)
                    doc.Column(g, column) = doc.Column(g, column + 1);
                for (int r = 1; r <= MaxTableRows; ++r)
                    doc.Cell(r, column) = doc.Cell(r, column + 1);
                doc.Grid.ColumnTwips[static_cast<std::size_t>(column)] =
                    doc.Grid.ColumnTwips[static_cast<std::size_t>(column + 1)];
            }
            for (int r = 1; r <= MaxTableRows; ++r)
                ClearCell(doc, r, MaxTableColumns, true);
            ShiftKept(kept, first, false, MaxTableColumns);
            for (int g = 1; g <= groups; ++g) {
                // The new definition takes its width from the options, while the grid width in
                // twips stays as it was in that place.
                doc.Column(g, MaxTableColumns) = doc.NewColumnDefinition();
                RenumberGroup(doc, false, g, first, false, kept);
            }
        } else {
            for (int column = MaxTableColumns; column > first; --column) {
                for (int g = 1; g <= groups; ++g)
                    doc.Column(g, column) = doc.Column(g, column - 1);
                for (int r = 1; r <= MaxTableRows; ++r)
                    doc.Cell(r, column) = doc.Cell(r, column - 1);
                doc.Grid.ColumnTwips[static_cast<std::size_t>(column)] =
                    doc.Grid.ColumnTwips[static_cast<std::size_t>(column - 1)];
            }
            for (int r = 1; r <= MaxTableRows; ++r)
                ClearCell(doc, r, first, true);
            ShiftKept(kept, first, true, MaxTableColumns);
            for (int g = 1; g <= groups; ++g) {
                doc.Column(g, first) = doc.NewColumnDefinition();
                RenumberGroup(doc, false, g, first, true, kept);
            }
        }
    }
    // Positions depend on the widths to the left, so columns that moved still carry the ones from
    // their old place.
    RecomputeColumnPositions(doc);
    outcome.KeptReferences.assign(kept.begin(), kept.end());
    return outcome;
}

std::string EditItemText(const TableDocument& doc, bool rows, int number) {
    const std::string text = Trimmed(rows ? doc.Row(doc.CurrentLabelGroup, number).Expression
                                          : doc.Column(doc.CurrentDateGroup, number).Expression);
    if (!text.empty()) return text;
    // A blank definition still needs a name to show, for example "(Row 5)".
    return std::string(rows ? "(Row " : "(Column ") + std::to_string(number) + ")";
}

void ResetFindState(FindState& state) {
    state = FindState{};
}

void ConfirmFind(FindState& state, std::string text, bool matchCase, bool backward) {
    // Copies the text here because it is moved away for the replace fields below. Both dialogs'
    // settings are kept equal, so a replace started after a find begins with the same text.
    state.FindText = text;
    state.FindMatchCase = matchCase;
    state.FindBackward = backward;
    state.ReplaceFind = std::move(text);
    state.ReplaceMatchCase = matchCase;
    state.ReplaceBackward = backward;
    state.ReplaceWith.clear();
    state.FindConfirmed = true;
}

void ConfirmReplace(FindState& state, std::string find, std::string with, bool matchCase,
                    bool backward, bool replaceAll, bool confirm) {
    // Copied first and moved into FindText further down; swapping the two would leave one of them
    // with a moved-from string.
    state.ReplaceFind = find;
    state.ReplaceWith = std::move(with);
    state.ReplaceMatchCase = matchCase;
    state.ReplaceBackward = backward;
    state.ReplaceAll = replaceAll;
    state.Confirm = confirm;
    state.FindText = std::move(find);
    state.FindMatchCase = matchCase;
    state.FindBackward = backward;
    state.ReplaceConfirmed = true;
}

std::optional<std::pair<int, int>> FindLabelText(const TableDocument& doc, const FindState& state,
                                                 const SearchPlace& place, int next) {
    const SearchLines lines = LinesOf(doc, place, next, state.FindBackward);
    // Without case matching both sides are put in capitals, the search text once and the
    // definitions as they are visited.
    const std::string find = state.FindMatchCase ? state.FindText : Upper(state.FindText);
    for (int l = lines.Start; Within(lines, l); l += lines.Step) {
        const std::string& text = DefinitionText(doc, lines.Transposed, l);
        if ((state.FindMatchCase ? text : Upper(text)).find(find) != std::string::npos)
            return LineCell(lines, l);
    }
    return std::nullopt;
}

bool ReplaceInText(std::string& text, std::string_view find, std::string_view with,
                   bool matchCase) {
    // An empty key is found at any position, so the loop below would not end.
    if (find.empty()) return false;
    const std::string key = matchCase ? std::string(find) : Upper(find);
    // The search runs on this copy and the result is built in text. Both get the same replacement
    // at the same offset, so their positions stay aligned: replacing "ab" by "x" in "abcAB"
    // matches at 0 and then at 2, giving "xcx".
    std::string copy = matchCase ? text : Upper(text);
    bool replaced = false;
    int pos = FirstOccurrence(copy, key, 0);
    while (pos >= 0) {
        const auto at = static_cast<std::size_t>(pos);
        text.replace(at, key.size(), with);
        copy.replace(at, key.size(), with);
        replaced = true;
        // Goes on behind the inserted text, so replacing "a" by "aa" ends instead of matching its
        // own result.
        pos = FirstOccurrence(copy, key, at + with.size());
    }
    return replaced;
}

bool ReplaceLabelText(TableDocument& doc, const FindState& state, const SearchPlace& place,
                      int next, const ReplacePort& port) {
    const SearchLines lines = LinesOf(doc, place, next, state.ReplaceBackward);
    int count = 0;
    for (int l = lines.Start; Within(lines, l); l += lines.Step) {
        std::string& definition = DefinitionText(doc, lines.Transposed, l);
        // Tried on a copy, so a No or Cancel leaves the definition as it was.
        std::string changed = definition;
        if (!ReplaceInText(changed, state.ReplaceFind, state.ReplaceWith, state.ReplaceMatchCase))
            continue;
        const auto [row, col] = LineCell(lines, l);
        // The cell is made active before the question, so the user can see which line it is about.
        if (port.MakeActive) port.MakeActive(row, col);
        if (state.Confirm && port.Confirm) {
            const ReplaceAnswer answer = port.Confirm();
            // Cancel ends the search without a message; replacements already made stay, and the
            // result tells whether there were some.
            if (answer == ReplaceAnswer::Cancel) return count > 0;
            if (answer == ReplaceAnswer::No) continue;
        }
        definition = changed;
        // Counts definitions, not matches: a text with three matches adds one.
        ++count;
        // A single replace stops at the first changed line, without a message.
        if (!state.ReplaceAll) return true;
    }
    if (port.Info) {
        if (count == 0)
            port.Info("Cannot find " + state.ReplaceFind);
        else if (state.ReplaceAll)
            port.Info(" " + std::to_string(count) + " items replaced");
    }
    return count > 0;
}

// A cell is occupied when its column and its row are both defined in some group, or when it holds
// entered text that is not empty.
bool IsCellOccupied(const TableDocument& doc, int row, int column) {
    bool columnDefined = false;
    for (int g = 1; g <= doc.Header.DateGroupCount && !columnDefined; ++g)
        columnDefined = DefinitionCounts(doc.Column(g, column).Expression);
    bool rowDefined = false;
    for (int g = 1; g <= doc.Header.LabelGroupCount && !rowDefined; ++g) {
        if (DefinitionCounts(doc.Row(g, row).Expression)) {
            rowDefined = true;
            break;
        }
        // Rows under a "#" heading belong to it.
        for (int above = row - 1; above >= 1; --above) {
            const std::string& e = doc.Row(g, above).Expression;
            // Skips empty rows, so the nearest row with an expression decides. With rows 4 and 5
            // empty, "#Prices" in row 3 makes row 5 defined, while "SALES" there does not.
            if (e.empty()) continue;
            rowDefined = e.front() == '#';
            break;
        }
    }
    if (columnDefined && rowDefined) return true;
    const TableCell& cell = doc.Cell(row, column);
    return cell.TextEntered && !cell.Text.empty();
}

bool MarkOverflow(TableDocument& doc) {
    bool found = false;
    for (int i = 1; i <= MaxTableRows; ++i)
        for (int j = 1; j < MaxTableColumns; ++j) {
            TableCell& cell = doc.Cell(i, j);
            // A long text matters only if the cell to its right is occupied; this is also why the
            // loop stops one column before the last.
            if (!cell.TextEntered || !IsCellOccupied(doc, i, j + 1)) continue;
            // A second pass would add another mark and flip the colours back to normal.
            if (cell.Text.rfind(OverflowMark, 0) == 0) continue;
            bool tooWide = false;
            for (int g = 1; g <= doc.Header.DateGroupCount && !tooWide; ++g)
                tooWide = doc.Column(g, j).Width < static_cast<int>(cell.Text.size());
            if (!tooWide) continue;
            InvertColours(cell);
            cell.Text = OverflowMark + cell.Text;
            found = true;
        }
    return found;
}

void RemoveOverflowMarks(TableDocument& doc) {
    const std::string_view mark = OverflowMark;
    for (int i = 1; i <= MaxTableRows; ++i)
        for (int j = 1; j < MaxTableColumns; ++j) {
            TableCell& cell = doc.Cell(i, j);
            // Covers the same columns as MarkOverflow and takes entered texts that begin with the
            // mark, so unmarked cells keep their colours.
            if (!cell.TextEntered || cell.Text.rfind(mark, 0) != 0) continue;
            InvertColours(cell);
            cell.Text.erase(0, mark.size());
        }
}

}  // namespace quorin::tables
