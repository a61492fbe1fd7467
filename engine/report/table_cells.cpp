// Cell texts of the formatted table.
#include "report/table_cells.h"

#include <algorithm>
#include <array>

#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "report/table_format.h"
#include "report/table_model.h"
#include "report/table_reader.h"

namespace quorin {

namespace {

// The layout column group: the lowest-numbered one allocated; 0 when there is none.
int LayoutGroup(const loaded_table& table) {
    for (int g = 1; g <= TableGroupLimit; ++g)
        if (table.ColumnGroupAllocated(g)) return g;
    return 0;
}

// First and last position (1-based) of a layout column; false when it has no length.
bool ColumnSpan(const loaded_table& table, int column, int& start, int& end) {
    const int g = LayoutGroup(table);
    // Hidden is tested in the layout group only, and column numbers outside the table simply give
    // no span, which is how the neighbour lookups can pass computed column numbers.
    if (g == 0 || column < 1 || column > TableColumnLimit || table.ColumnHidden(g, column))
        return false;
    const table_column_type& col = table.Column(g, column);
    // The span is cut to the printed line at both ends. A column at position 5 with width 10
    // covers 5 to 14; one at position -2 with width 6 covers 1 to 3.
    end = std::min(col.position + col.width - 1, TableLineWidth);
    start = std::clamp(col.position, 1, end);
    return end >= 1 && col.width > 0;
}

bool CountsAsEntry(const std::string& text) {
    // Only the first character decides: an empty label, or one that begins with a blank or an
    // asterisk, does not make its row or column an entry.
    return !text.empty() && text[0] != ' ' && text[0] != '*';
}

}  // namespace

namespace {

// Character 160 reads as a blank unless it is the second byte of a double-byte character.
bool ReadsAsBlank(const std::string& grid, std::size_t at) {
    // Plain char may be signed, so without the cast a byte of 160 would read as negative and never
    // match.
    const auto c = static_cast<unsigned char>(grid[at]);
    return c == ' ' ||
           (c == 160 && (at == 0 || !IsLeadByte(static_cast<std::uint8_t>(grid[at - 1]))));
}

// Appends positions from..to (1-based) of a grid line, with the rule for character 160.
void AppendGridPiece(const loaded_table& table, int line, int from, int to, std::string& out) {
    const std::string& grid = table.Line(line);
    const std::size_t first = out.size();
    const auto start = static_cast<std::size_t>(from - 1);
    out.append(grid, start, static_cast<std::size_t>(to - from + 1));
    // The test looks at the grid and not at the copy, because a piece may begin on the second byte
    // of a double-byte character whose lead byte was left out. With from 5 and an empty out,
    // out[2] is checked as grid[6].
    for (std::size_t i = first; i < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) == 160 && ReadsAsBlank(grid, start + i - first))
            out[i] = ' ';
}

std::string GridPiece(const loaded_table& table, int line, int from, int to) {
    std::string text;
    AppendGridPiece(table, line, from, to, text);
    return text;
}

// A negative number's closing parenthesis just after a column ending at end.
bool ClosedAfter(const std::string& grid, int end) {
    // The 1-based end serves as a 0-based index, so it names the character after the column: end
    // 14 reads grid[14], which is position 15.
    return end < TableLineWidth && grid[static_cast<std::size_t>(end)] == ')';
}
bool ClosedAfter(const loaded_table& table, int line, int end) {
    return ClosedAfter(table.Line(line), end);
}

}  // namespace

std::string LineText(const loaded_table& table, int line) {
    return GridPiece(table, line, 1, TableLineWidth);
}

// The row label and the column label may come from different groups; one counting label on each
// side is enough.
bool IsComputedCell(const loaded_table& table, int line, int column) {
    bool row = false, col = false;
    for (int g = 1; g <= TableGroupLimit && !row; ++g)
        row = table.RowGroupAllocated(g) && CountsAsEntry(table.Row(g, line).text);
    for (int g = 1; g <= TableGroupLimit && !col; ++g)
        col = table.ColumnGroupAllocated(g) && CountsAsEntry(table.Column(g, column).text);
    return row && col;
}

std::string CellTextRaw(const loaded_table& table, int line, int column) {
    int start = 0, end = 0;
    if (!ColumnSpan(table, column, start, end)) return {};
    std::string cell = GridPiece(table, line, start, end);
    // The parenthesis lies outside the column's width, so it is added back here, and only for a
    // computed cell; beside a text cell the same character may be part of running text.
    if (ClosedAfter(table, line, end) && IsComputedCell(table, line, column)) cell += ')';
    return cell;
}

std::string CellText(const loaded_table& table, int line, int column) {
    return TrimmedText(CellTextRaw(table, line, column));
}

cell_neighbours CellNeighbours(const loaded_table& table, int line, int column, int column_count) {
    cell_neighbours counts;
    // A marked text cell starts its own text and so never looks left. Otherwise the walk stops
    // before a computed cell but takes in a marked one before stopping. From column 3, with text
    // in 1, nothing in 2 and none computed or marked, left becomes 2.
    if (!table.TextCellMarked(line, column)) {
        for (int n = column - 1; n >= 1; --n) {
            if (IsComputedCell(table, line, n)) break;
            if (!CellText(table, line, n).empty()) counts.left = column - n;
            if (table.TextCellMarked(line, n)) break;
        }
    }
    // To the right a marked cell ends the walk before it is counted, since it begins a text of its
    // own. Here right counts every free column, while right_with_text reaches only to the last one
    // that has text.
    for (int i = column + 1; i <= column_count; ++i) {
        if (IsComputedCell(table, line, i) || table.TextCellMarked(line, i)) break;
        counts.right = i - column;
        if (!CellText(table, line, i).empty()) counts.right_with_text = i - column;
    }
    return counts;
}

std::string CellTextMerged(const loaded_table& table, int line, int column, int column_count,
                           cell_neighbours& counts) {
    counts = CellNeighbours(table, line, column, column_count);
    int s = 0, e = 0;
    std::string text;
    if (ColumnSpan(table, column, s, e)) {
        // The search for the first character begins at the farthest left neighbour with text. If
        // this column starts at 21 and text is found at 18, the cell stays empty because that text
        // belongs further left; a first character at 25 makes it this cell's.
        int search = s;
        int ls = 0, le = 0;
        if (counts.left > 0 && ColumnSpan(table, column - counts.left, ls, le)) search = ls;
        const std::string grid = LineText(table, line);
        int first = 0;
        for (int p = search; p <= e && first == 0; ++p)
            if (grid[p - 1] != ' ') first = p;
        // A column that holds nothing itself carries no run-on: the text belongs to the
        // column where it starts, and would otherwise be written twice.
        if (first >= s) {
            int end = e;
            int rs = 0, re = 0;
            if (counts.right_with_text > 0 &&
                ColumnSpan(table, column + counts.right_with_text, rs, re))
                end = re;
            // One character past the span is taken too, the place where a closing parenthesis
            // would stand. With s 21 and e 30 and no text to the right, positions 21 to 31 are
            // read.
            if (end < TableLineWidth) ++end;
            text =
                ExpandTextCodes(grid.substr(s - 1, end - s + 1), table.current.decimal_comma != 0);
            // Trailing blanks go only after the codes are expanded, so blanks left by a removed
            // code go as well. Leading blanks stay, unlike in CellText.
            const auto last = text.find_last_not_of(' ');
            text.erase(last == std::string::npos ? 0 : last + 1);
        }
    }
    // An empty result claims no neighbours, but counts.right keeps its value for the caller.
    if (text.empty()) {
        counts.left = 0;
        counts.right_with_text = 0;
    }
    return text;
}

// Spans and label flags are worked out once here, so later changes to the table's labels or column
// positions do not reach them; build a new object after such a change.
export_cells::export_cells(const loaded_table& table) : table_(table) {
    for (int c = 1; c <= TableColumnLimit; ++c) {
        span& s = spans_[c - 1];
        s.present = ColumnSpan(table_, c, s.start, s.end);
        for (int g = 1; g <= TableGroupLimit && !column_entry_[c - 1]; ++g)
            column_entry_[c - 1] =
                table_.ColumnGroupAllocated(g) && CountsAsEntry(table_.Column(g, c).text);
    }
    for (int r = 1; r <= TableRowLimit; ++r)
        for (int g = 1; g <= TableGroupLimit && !row_entry_[r - 1]; ++g)
            row_entry_[r - 1] = table_.RowGroupAllocated(g) && CountsAsEntry(table_.Row(g, r).text);
}

bool export_cells::Computed(int line, int column) const {
    return row_entry_[line - 1] && column_entry_[column - 1];
}

void export_cells::AppendText(int line, int column, int column_count, std::string& out) const {
    // Text cells take the slower merged path, which reads the table afresh instead of the stored
    // spans.
    if (!Computed(line, column)) {
        cell_neighbours counts;
        out += CellTextMerged(table_, line, column, column_count, counts);
        return;
    }
    const span& s = spans_[column - 1];
    if (!s.present) return;
    // The span's text without its blanks around, read in place; a closing parenthesis after
    // the column ends the text, keeping any blanks before it.
    const std::string& grid = table_.Line(line);
    const bool closed = ClosedAfter(grid, s.end);
    auto from = static_cast<std::size_t>(s.start - 1);
    auto to = static_cast<std::size_t>(s.end);
    while (from < to && ReadsAsBlank(grid, from))
        ++from;
    while (!closed && to > from && ReadsAsBlank(grid, to - 1))
        --to;
    const std::size_t first = out.size();
    out.append(grid, from, to - from);
    // The search resumes at i + 1 because a 160 that is a second byte stays in place and would
    // otherwise be found forever.
    for (auto i = out.find('\xa0', first); i != std::string::npos; i = out.find('\xa0', i + 1))
        if (ReadsAsBlank(grid, from + i - first)) out[i] = ' ';
    if (closed) out += ')';
}

std::string ExportCellText(const loaded_table& table, int line, int column, int column_count) {
    // Computed cells skip the expansion of $ codes; only merged text goes through it.
    if (IsComputedCell(table, line, column)) return CellText(table, line, column);
    cell_neighbours counts;
    return CellTextMerged(table, line, column, column_count, counts);
}

table_extent TableExtent(const loaded_table& table) {
    table_extent extent;
    for (int l = 1; l <= TableLineLimit; ++l) {
        const std::string& grid = table.Line(l);
        bool blank = true;
        for (std::size_t at = 0; at < grid.size() && at < TableLineWidth && blank; ++at)
            blank = ReadsAsBlank(grid, at);
        if (blank) continue;
        extent.lines = l;
        // The count only grows, so each line tests just the columns beyond the widest so far. Once
        // column 3 has text, the next line starts at 4. Text outside every column still extends
        // the lines.
        for (int c = extent.columns + 1; c <= TableColumnLimit; ++c)
            if (!CellText(table, l, c).empty()) extent.columns = c;
    }
    return extent;
}

std::string ExpandTextCodes(std::string text, bool comma) {
    for (;;) {
        const auto at = text.find('$');
        if (at == std::string::npos || at + 1 >= text.size()) return text;
        // A tilde before the $ ends the whole expansion, as does an unknown code or a $ at the
        // very end: any later codes stay as written.
        if (at > 0 && text[at - 1] == '~') return text;
        const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 1])));
        if (code == 'P') {
            text.erase(at, 2);
            continue;
        }
        if (code != 'D' && code != 'T') return text;
        int style = 1;
        std::size_t length = 2;
        // At most one digit is read as the style, so $D12 uses style 1 and leaves the 2 in the
        // text. Without a digit the style is 1.
        if (at + 2 < text.size() && text[at + 2] >= '0' && text[at + 2] <= '9') {
            style = text[at + 2] - '0';
            length = 3;
        }
        std::string value;
        if (code == 'D') {
            period_date_type today;
            TodayDate(today);
            value = FormatDate(today, style, comma);
        } else {
            const now_type now = GetNow();
            value = FormatTime(now.hour, now.minute, style);
        }
        text.replace(at, length, value);
    }
}

}  // namespace quorin
