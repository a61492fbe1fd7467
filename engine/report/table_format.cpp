// Cell text formatting of the loaded table.
#include "report/table_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "kernel/number_text.h"
#include "kernel/session.h"
#include "report/table_model.h"

namespace quorin {

namespace {

// Month names as the table texts show them; the abbreviation is the first three letters.
constexpr std::array<std::string_view, 12> MonthNames{
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool FormulaSideCountsAsNumber(std::string_view text) {
    if (text.empty()) return false;
    if (text[0] == ' ' || text[0] == '*' || text[0] == '$') return false;
    return !(text.size() >= 2 && text[0] == '!' && text[1] == '$');
}

bool DateSideCountsAsNumber(std::string_view text) {
    if (text.empty() || text[0] == '*') return false;
    if (text[0] != '$') return true;
    return StartsWithNoCase(text, "$P") || StartsWithNoCase(text, "$T") ||
           StartsWithNoCase(text, "$LAT");
}

struct cell_format {
    std::int32_t decimals;
    bool thousands;
    bool currency;
    int negative_style;
    std::int32_t missing_style;
};

cell_format FormatOf(const table_row_type& row, const table_column_type& column) {
    const auto& own = column.flags;
    cell_format f{};
    f.decimals = own[OwnDecimals] ? column.decimals : row.decimals;
    f.thousands = (own[OwnThousands] ? column.thousands : row.thousands) != 0;
    f.currency = (own[OwnCurrency] ? column.currency : row.currency) != 0;
    f.negative_style = own[OwnNegative] ? column.negative_style : row.negative_style;
    f.missing_style = own[OwnMissing] ? column.missing_style : row.missing_style;
    f.decimals = std::clamp<std::int32_t>(f.decimals, 0, 20);
    return f;
}

std::size_t LeadingBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? text.size() : first;
}

bool HasDigitOneToNine(const std::string& text) {
    return text.find_first_of("123456789") != std::string::npos;
}

std::string ZeroDash(int w) {
    return std::string(w - 2, ' ') + "-- ";
}

// The missing and special texts; empty when the style leaves the cell as it was.
std::string SpecialText(double v, int w, int style) {
    const char* code = v == TableUN ? "UN" : v == TableNC ? "NC" : "NA";
    switch (style) {
        case 1:
            return std::string(w + 1, ' ');
        case 2:
            return std::string(w, '-') + ' ';
        case 3:
            return std::string(w - 2, ' ') + code + ' ';
        case 4:
            return std::string(w - 3, ' ') + "... ";
        case 5:
            return std::string(w - 2, ' ') + "NA ";
        default:
            return {};
    }
}

// The number laid out in w characters plus the one after, or asterisks.
std::string NumberText(double v, int w, const cell_format& f, int zero_style) {
    if (v == 0.0 && zero_style == 2) return ZeroDash(w);
    std::string text;
    bool ok = false;
    FormatRealFixed(w, f.decimals, text, ok, std::fabs(v));
    bool fits = ok && static_cast<int>(text.size()) == w;
    if (fits && zero_style == 2 && !HasDigitOneToNine(text)) return ZeroDash(w);
    if (fits && f.thousands) {
        int p = f.decimals == 0 ? w - 3 : w - f.decimals - 4;  // 1-based
        double magnitude = std::fabs(v);
        while (magnitude >= 1000.0) {
            if (text[0] != ' ' || p < 1) {
                fits = false;
                break;
            }
            std::copy(text.begin() + 1, text.begin() + p, text.begin());
            text[p - 1] = ',';
            p -= 4;
            magnitude /= 1000.0;
        }
    }
    if (fits && f.currency) {
        const std::size_t j = LeadingBlanks(text);
        if (j == 0)
            fits = false;
        else
            text[j - 1] = '$';
    }
    text += ' ';
    if (fits) {
        const std::size_t j = LeadingBlanks(text);
        const bool negative = v < 0.0;
        const int n = f.negative_style;
        if ((negative || n == 2) && j < 1) fits = false;
        if (fits && !negative && n == 2) {
            text[j - 1] = '(';
            text[w] = ')';
        } else if (fits && negative) {
            if (n == 0) {
                text[j - 1] = '-';
            } else if (n == 1) {
                text[j - 1] = '(';
                text[w] = ')';
            } else if (n == 2) {
                if (j < 2) {
                    fits = false;
                } else {
                    text[j - 2] = '(';
                    text[j - 1] = '-';
                    text[w] = ')';
                }
            }
        }
    }
    if (!fits) return std::string(w, '*') + ' ';
    return text;
}

int LargestRowDecimals(int row_group) {
    int largest = 0;
    for (int r = 1; r <= TableRowLimit; ++r)
        largest = std::max<int>(largest, std::clamp(TableRow(row_group, r).decimals, 0, 20));
    return largest;
}

}  // namespace

bool IsNumberCell(int line, int column, int row_group, int column_group) {
    if (!RowGroupAllocated(row_group) || !ColumnGroupAllocated(column_group)) return false;
    const table_row_type& row = TableRow(row_group, line);
    const table_column_type& col = TableColumn(column_group, column);
    if (row.column_group != column_group || col.row_group != row_group) return false;
    if (ColumnHidden(column_group, column) && !Table.fstables) return false;
    const bool transposed = Table.current.transposed != 0;
    const std::string& formula = transposed ? col.text : row.text;
    const std::string& date = transposed ? row.text : col.text;
    return FormulaSideCountsAsNumber(formula) && DateSideCountsAsNumber(date);
}

std::string NumberCellText(int line, int column_group, int row_group, int column) {
    const table_row_type& row = TableRow(row_group, line);
    const table_column_type& col = TableColumn(column_group, column);
    const int w = col.width;
    const double v = CellValue(line, column);
    const cell_format f = FormatOf(row, col);
    if (IsSpecialCellValue(v)) {
        int style = v == TableUN   ? Table.current.un_style
                    : v == TableNC ? Table.current.nc_style
                                   : f.missing_style;
        const int selection = Table.current.transposed ? column_group : row_group;
        if (!Table.group_selected[selection - 1]) style = 1;
        return SpecialText(v, w, style);
    }
    std::string text = NumberText(v, w, f, row.zero_style);
    if (Table.current.decimal_comma) {
        for (char& c : text) {
            if (c == ',')
                c = '.';
            else if (c == '.')
                c = ',';
        }
    }
    return text;
}

namespace {

bool IsAttributeMark(unsigned char c) {
    return c >= 1 && c <= 20;
}

// FormatCell; marks_possible false when the line is known to hold no attribute mark.
void FormatCellOf(int line, int column_group, int row_group, int column, bool marks_possible) {
    const table_column_type& col = TableColumn(column_group, column);
    const int w = col.width;
    if (col.position < 1 || col.position + w > TableLineWidth) return;
    std::string text = NumberCellText(line, column_group, row_group, column);
    if (text.empty()) return;
    std::string& grid = TableLine(line);
    const std::size_t at = static_cast<std::size_t>(col.position - 1);

    char mark = 0;
    for (int i = 0; i < w && marks_possible; ++i) {
        const auto c = static_cast<unsigned char>(grid[at + i]);
        if (IsAttributeMark(c)) mark = static_cast<char>(c);
    }
    const std::size_t blanks = LeadingBlanks(text);
    if (mark != 0 && blanks > 0) text[blanks - 1] = mark;

    const int alignment = Table.current.number_alignment;
    std::size_t shift = 0;
    if (alignment == 1) {
        shift = LeadingBlanks(text);
    } else if (alignment == 3 && !col.flags[OwnDecimals]) {
        const int d = std::clamp(TableRow(row_group, line).decimals, 0, 20);
        shift = static_cast<std::size_t>(LargestRowDecimals(row_group) - d + (d == 0 ? 1 : 0));
        shift = std::min(shift, LeadingBlanks(text));
    }
    if (shift > 0) text = text.substr(shift) + std::string(shift, ' ');

    std::copy(text.begin(), text.begin() + w, grid.begin() + static_cast<std::ptrdiff_t>(at));
    if (static_cast<unsigned char>(grid[at + w]) > 31) grid[at + w] = text[w];
}

}  // namespace

void FormatCell(int line, int column_group, int row_group, int column) {
    FormatCellOf(line, column_group, row_group, column, true);
}

namespace {

// Lines a heading may read while the table is computed: its "X" item takes the whole line.
// A heading row reads its own line; a heading column reads the lines it crosses.
std::array<bool, TableLineLimit> LinesHeadingsRead() {
    std::array<bool, TableLineLimit> read{};
    const bool transposed = Table.current.transposed != 0;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (transposed) {
            if (!ColumnGroupAllocated(g)) continue;
            for (int c = 1; c <= TableColumnLimit; ++c)
                if (TableColumn(g, c).text.starts_with('$')) read.fill(true);
        } else if (RowGroupAllocated(g)) {
            for (int line = 1; line <= TableLineLimit; ++line)
                if (TableRow(g, line).text.starts_with('$')) read[line - 1] = true;
        }
    }
    return read;
}

bool RewritesEverySpecialValue(const table_row_type& row, const table_column_type& column,
                               int selection) {
    const auto shown = [](int style) { return style >= 1 && style <= 5; };
    if (!Table.group_selected[selection - 1]) return true;
    return shown(FormatOf(row, column).missing_style) && shown(Table.current.un_style) &&
           shown(Table.current.nc_style);
}

// Formats every number cell; with a layout to come, leaves out the cells that formatting
// again in that layout, after any values are computed, provably rewrites to the same grid:
// the cell keeps its place, its line holds no attribute mark (so no text carries one) and no
// heading reads it, and every missing or special value it can take has a text.
void FormatNumberCells(const column_layout* computed) {
    const bool transposed = Table.current.transposed != 0;
    std::array<bool, TableLineLimit> read{};
    if (computed != nullptr) read = LinesHeadingsRead();
    for (int j = 1; j <= TableGroupLimit; ++j) {
        if (!RowGroupAllocated(j)) continue;
        for (int i = 1; i <= TableGroupLimit; ++i) {
            if (!ColumnGroupAllocated(i)) continue;
            std::array<bool, TableColumnLimit> column_counts{};
            for (int c = 1; c <= TableColumnLimit; ++c) {
                const std::string& text = TableColumn(i, c).text;
                column_counts[c - 1] =
                    transposed ? FormulaSideCountsAsNumber(text) : DateSideCountsAsNumber(text);
            }
            for (int line = 1; line <= TableLineLimit; ++line) {
                const table_row_type& row = TableRow(j, line);
                if (row.column_group != i) continue;
                // The row's side of IsNumberCell, once for the whole line.
                const bool row_counts = transposed ? DateSideCountsAsNumber(row.text)
                                                   : FormulaSideCountsAsNumber(row.text);
                if (!row_counts) continue;
                // Formatting only moves a line's marks within it, so a line without any
                // gains none during the pass.
                const std::string& grid = TableLine(line);
                const bool marks_possible = std::any_of(grid.begin(), grid.end(), [](char ch) {
                    return IsAttributeMark(static_cast<unsigned char>(ch));
                });
                const bool may_skip = computed != nullptr && !marks_possible && !read[line - 1];
                for (int c = 1; c <= TableColumnLimit; ++c) {
                    const table_column_type& col = TableColumn(i, c);
                    if (col.row_group != j || ColumnHidden(i, c) || !column_counts[c - 1]) continue;
                    if (may_skip &&
                        (*computed)[i - 1][c - 1] == column_place{col.position, col.width} &&
                        RewritesEverySpecialValue(row, col, transposed ? i : j))
                        continue;
                    FormatCellOf(line, i, j, c, marks_possible);
                }
            }
        }
    }
}

}  // namespace

void FormatAllCells(bool clear, bool keep_marks) {
    if (!clear) {
        FormatNumberCells(nullptr);
        return;
    }
    for (int j = 1; j <= TableGroupLimit; ++j) {
        if (!RowGroupAllocated(j)) continue;
        for (int i = 1; i <= TableGroupLimit; ++i) {
            if (!ColumnGroupAllocated(i)) continue;
            for (int line = 1; line <= TableLineLimit; ++line) {
                const table_row_type& row = TableRow(j, line);
                if (row.column_group != i) continue;
                for (int c = 1; c <= TableColumnLimit; ++c) {
                    const table_column_type& col = TableColumn(i, c);
                    if (col.row_group != j || ColumnHidden(i, c)) continue;
                    const std::string& formula = Table.current.transposed ? col.text : row.text;
                    if (formula.rfind("$$", 0) == 0 || formula.rfind("!$$", 0) == 0) continue;
                    std::string probe = formula;
                    if (!probe.empty() && probe[0] == '$') probe[0] = 'X';
                    const std::string& date = Table.current.transposed ? row.text : col.text;
                    if (!FormulaSideCountsAsNumber(probe) || !DateSideCountsAsNumber(date))
                        continue;
                    std::string& grid = TableLine(line);
                    const int end = std::min(col.position + col.width, TableLineWidth);
                    for (int p = std::max(col.position, 1); p <= end; ++p) {
                        const auto ch = static_cast<unsigned char>(grid[p - 1]);
                        if (!(keep_marks && ch >= 1 && ch <= 20)) grid[p - 1] = ' ';
                    }
                }
            }
        }
    }
}

void FormatCellsBeforeComputing(const column_layout& computed) {
    FormatNumberCells(&computed);
}

namespace {

std::string TwoDigits(int n, bool zero) {
    std::string s = std::to_string(std::abs(n) % 100);
    if (s.size() < 2) s.insert(0, 1, zero ? '0' : ' ');
    return s;
}

std::string MonthWord(int month, bool whole) {
    if (month < 1 || month > 12) return "   ";
    const std::string_view name = MonthNames[month - 1];
    return std::string(whole ? name : name.substr(0, 3));
}

}  // namespace

std::string FormatDate(const period_date_type& date, int style) {
    const bool comma = Table.current.decimal_comma != 0;
    const int year = date.year;
    const int full_year = 1900 + year;
    switch (style) {
        case 1:
        case 2: {
            const char sep = style == 1 ? '/' : '-';
            const int first = comma ? date.day : date.month;
            const int second = comma ? date.month : date.day;
            return TwoDigits(first, false) + sep + TwoDigits(second, true) + sep +
                   TwoDigits(year, true);
        }
        case 3:
        case 4: {
            std::string y = std::to_string(full_year);
            y.insert(0, 5 - std::min<std::size_t>(y.size(), 5), ' ');
            const std::string month = MonthWord(date.month, style == 4);
            if (comma) return TwoDigits(date.day, false) + " " + month + "," + y;
            return month + " " + TwoDigits(date.day, false) + "," + y;
        }
        case 5:
        case 6: {
            std::string text = style == 5 ? TwoDigits(year, true) : std::to_string(full_year);
            switch (Settings.session.frequency_kind) {
                case 0:
                    return text;
                case 1:
                    return text + "S" + std::to_string((date.month - 1) / 6 + 1);
                case 2:
                    return text + "Q" + std::to_string((date.month - 1) / 3 + 1);
                case 3:
                    return text + "B" + std::to_string((date.month - 1) / 2 + 1);
                case 4:
                    return text + "M" + std::to_string(date.month);
                default:
                    return {};
            }
        }
        default:
            return {};
    }
}

std::string FormatTime(int hour, int minute, int style) {
    if (style < 1 || style > 3) return {};
    const int shown = style == 1 || hour <= 12 ? hour : hour - 12;
    std::string text = TwoDigits(shown, false) + ":" + TwoDigits(minute, true);
    if (style == 2) text += hour < 12 ? "am" : "pm";
    return text;
}

std::string FormatCount(std::int64_t number, int width) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace quorin
