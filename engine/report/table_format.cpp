// Cell text formatting of the loaded table.
#include "report/table_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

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

// A date-side entry without text stands for no date: its cells hold the labels the grid
// stored there, which formatting must not overwrite.
bool DateSideCountsAsNumber(std::string_view text) {
    if (text.empty() || text[0] == ' ' || text[0] == '*') return false;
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

// The row's format, which a column without format values of its own keeps.
cell_format RowFormat(const table_row_type& row) {
    return {std::clamp<std::int32_t>(row.decimals, 0, 20), row.thousands != 0, row.currency != 0,
            row.negative_style, row.missing_style};
}

bool HasOwnFormat(const table_column_type& column) {
    const auto& own = column.flags;
    return own[OwnDecimals] || own[OwnThousands] || own[OwnCurrency] || own[OwnNegative] ||
           own[OwnMissing];
}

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

// A cell's text: its w characters and the one after, laid out in place.
struct cell_text {
    std::array<char, TableLineWidth + 1> chars;
    int size = 0;  // w + 1, or 0 when the cell keeps its old text

    char* data() { return chars.data(); }
    std::string_view view() const { return {chars.data(), static_cast<std::size_t>(size)}; }
};

std::size_t LeadingBlanks(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == ' ')
        ++n;
    return n;
}

bool HasDigitOneToNine(std::string_view text) {
    return text.find_first_of("123456789") != std::string_view::npos;
}

// Blanks, then the tail, filling w + 1 characters; false when the tail is longer.
bool RightAligned(cell_text& out, int w, std::string_view tail) {
    const std::size_t size = static_cast<std::size_t>(w) + 1;
    if (tail.size() > size) return false;
    std::fill_n(out.data(), size - tail.size(), ' ');
    std::copy(tail.begin(), tail.end(), out.data() + (size - tail.size()));
    out.size = static_cast<int>(size);
    return true;
}

void Asterisks(cell_text& out, int w) {
    std::fill_n(out.data(), w, '*');
    out.chars[static_cast<std::size_t>(w)] = ' ';
    out.size = w + 1;
}

// Texts too wide for a narrow column give asterisks, as numbers do.
void ShownRightAligned(cell_text& out, int w, std::string_view tail) {
    if (!RightAligned(out, w, tail)) Asterisks(out, w);
}

// The missing and special texts; size 0 when the style leaves the cell as it was.
void SpecialText(double v, int w, int style, cell_text& out) {
    const char* code = v == TableUN ? "UN " : v == TableNC ? "NC " : "NA ";
    out.size = 0;
    switch (style) {
        case 1:
            RightAligned(out, w, {});
            break;
        case 2:
            std::fill_n(out.data(), w, '-');
            out.chars[static_cast<std::size_t>(w)] = ' ';
            out.size = w + 1;
            break;
        case 3:
            ShownRightAligned(out, w, code);
            break;
        case 4:
            ShownRightAligned(out, w, "... ");
            break;
        case 5:
            ShownRightAligned(out, w, "NA ");
            break;
        default:
            break;
    }
}

const std::array<double, 21>& PowersOfTen() {
    static const std::array<double, 21> powers = [] {
        std::array<double, 21> p{};
        for (int i = 0; i < 21; ++i)
            p[static_cast<std::size_t>(i)] = Power10(i);
        return p;
    }();
    return powers;
}

// The fixed-point digits of a > 0 in d decimals, right-aligned in the first w characters,
// straight from the rounded integer where FormatRealFixed takes it the same way (the ordinary
// magnitudes, an integer not ending in 9) and the text fits; false leaves it to that routine.
bool QuickFixedDigits(double a, int w, int d, char* text) {
    const auto& powers = PowersOfTen();
    if (!(a > 0.0 && a < 1e14)) return false;
    // A field too narrow for the integer part gives a text longer than w below, as the
    // rounded integer has at least the integer part's places.
    const double m = a * powers[static_cast<std::size_t>(d)];
    if (!(m < 1e14)) return false;
    auto whole = static_cast<std::uint64_t>(m + 0.500000000001);
    if (whole % 10 == 9) return false;
    // The digits from the last, the point before the last d of them; below one a zero
    // stands before the point.
    char laid[48];
    char* const end = laid + sizeof laid;
    char* at = end;
    if (d > 0) {
        for (int k = 0; k < d; ++k, whole /= 10)
            *--at = static_cast<char>('0' + whole % 10);
        *--at = '.';
    }
    do {
        *--at = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    const auto length = static_cast<int>(end - at);
    if (length > w) return false;
    std::copy(at, end, std::fill_n(text, w - length, ' '));
    return true;
}

// The number laid out in w characters plus the one after, or asterisks; quick takes the
// digits by QuickFixedDigits where it can.
void NumberText(double v, int w, const cell_format& f, int zero_style, bool quick, cell_text& out) {
    if (v == 0.0 && zero_style == 2) return ShownRightAligned(out, w, "-- ");
    char* text = out.data();
    const auto width = static_cast<std::size_t>(w);
    bool fits = quick && QuickFixedDigits(std::fabs(v), w, f.decimals, text);
    if (!fits) {
        std::string digits;
        bool ok = false;
        FormatRealFixed(w, f.decimals, digits, ok, std::fabs(v));
        fits = ok && digits.size() == width;
        if (fits) std::copy(digits.begin(), digits.end(), text);
    }
    if (fits && zero_style == 2 && !HasDigitOneToNine({text, width}))
        return ShownRightAligned(out, w, "-- ");
    if (fits && f.thousands) {
        int p = f.decimals == 0 ? w - 3 : w - f.decimals - 4;  // 1-based
        double magnitude = std::fabs(v);
        while (magnitude >= 1000.0) {
            if (text[0] != ' ' || p < 1) {
                fits = false;
                break;
            }
            std::copy(text + 1, text + p, text);
            text[p - 1] = ',';
            p -= 4;
            magnitude /= 1000.0;
        }
    }
    if (fits && f.currency) {
        const std::size_t j = LeadingBlanks({text, width});
        if (j == 0)
            fits = false;
        else
            text[j - 1] = '$';
    }
    text[w] = ' ';
    const bool negative = v < 0.0;
    const int n = f.negative_style;
    if (fits && (negative || n == 2)) {
        const std::size_t j = LeadingBlanks({text, width + 1});
        if (j < 1) fits = false;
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
    if (!fits) return Asterisks(out, w);
    out.size = w + 1;
}

int LargestRowDecimals(const loaded_table& table, int row_group) {
    int largest = 0;
    for (int r = 1; r <= TableRowLimit; ++r)
        largest = std::max<int>(largest, std::clamp(table.Row(row_group, r).decimals, 0, 20));
    return largest;
}

}  // namespace

bool IsNumberCell(const loaded_table& table, int line, int column, int row_group,
                  int column_group) {
    if (!table.RowGroupAllocated(row_group) || !table.ColumnGroupAllocated(column_group))
        return false;
    const table_row_type& row = table.Row(row_group, line);
    const table_column_type& col = table.Column(column_group, column);
    if (row.column_group != column_group || col.row_group != row_group) return false;
    if (table.ColumnHidden(column_group, column) && !table.fstables) return false;
    const bool transposed = table.current.transposed != 0;
    const std::string& formula = transposed ? col.text : row.text;
    const std::string& date = transposed ? row.text : col.text;
    return FormulaSideCountsAsNumber(formula) && DateSideCountsAsNumber(date);
}

namespace {

// The text of a number cell holding v; selection is the group whose selection decides whether
// missing and special values show.
void NumberCellInto(const loaded_table& table, double v, const table_row_type& row,
                    const table_column_type& col, const cell_format& f, int selection, bool quick,
                    cell_text& out) {
    const int w = col.width;
    if (IsSpecialCellValue(v)) {
        int style = v == TableUN   ? table.current.un_style
                    : v == TableNC ? table.current.nc_style
                                   : f.missing_style;
        if (!table.group_selected[selection - 1]) style = 1;
        return SpecialText(v, w, style, out);
    }
    NumberText(v, w, f, row.zero_style, quick, out);
    if (table.current.decimal_comma) {
        for (char& c : std::span(out.data(), static_cast<std::size_t>(out.size))) {
            if (c == ',')
                c = '.';
            else if (c == '.')
                c = ',';
        }
    }
}

int Selection(const loaded_table& table, int column_group, int row_group) {
    return table.current.transposed ? column_group : row_group;
}

bool WidthFitsALine(int w) {
    return w >= 0 && w <= TableLineWidth;
}

}  // namespace

std::string NumberCellText(const loaded_table& table, int line, int column_group, int row_group,
                           int column) {
    const table_row_type& row = table.Row(row_group, line);
    const table_column_type& col = table.Column(column_group, column);
    if (!WidthFitsALine(col.width)) return {};
    cell_text text;
    NumberCellInto(table, table.Cell(line, column), row, col, FormatOf(row, col),
                   Selection(table, column_group, row_group), false, text);
    return std::string(text.view());
}

namespace {

bool IsAttributeMark(unsigned char c) {
    return c >= 1 && c <= 20;
}

// Whether any character of the text is an attribute mark, eight at a time.
bool HoldsAttributeMark(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t low7 = ones * 127;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, text.data() + i, 8);
        // A high bit for each byte above 0 and below 21, none for any other.
        const std::uint64_t low = x & low7;
        if ((((ones * (127 + 21) - low) & ~x & (low + ones * (127 - 0))) & (ones * 128)) != 0)
            return true;
    }
    for (; i < text.size(); ++i)
        if (IsAttributeMark(static_cast<unsigned char>(text[i]))) return true;
    return false;
}

// What the cells of one row group and column group share.
struct group_pair {
    int row_group;
    int column_group;
    int largest_row_decimals;  // for alignment on the point
};

group_pair GroupPair(const loaded_table& table, int row_group, int column_group) {
    return {row_group, column_group,
            table.current.number_alignment == 3 ? LargestRowDecimals(table, row_group) : 0};
}

// FormatCell with the cell's row, column and format at hand; marks_possible false when the
// line is known to hold no attribute mark.
void WriteNumberCell(loaded_table& table, int line, int column, const group_pair& pair,
                     const table_row_type& row, const table_column_type& col, const cell_format& f,
                     bool marks_possible) {
    const int w = col.width;
    if (col.position < 1 || w < 0 || col.position + w > TableLineWidth) return;
    cell_text cell;
    NumberCellInto(table, table.Cell(line, column), row, col, f,
                   Selection(table, pair.column_group, pair.row_group), true, cell);
    if (cell.size == 0) return;
    char* text = cell.data();
    std::string& grid = table.Line(line);
    const std::size_t at = static_cast<std::size_t>(col.position - 1);
    const auto width = static_cast<std::size_t>(w);

    char mark = 0;
    for (std::size_t i = 0; i < width && marks_possible; ++i) {
        const auto c = static_cast<unsigned char>(grid[at + i]);
        if (IsAttributeMark(c)) mark = static_cast<char>(c);
    }
    if (mark != 0) {
        const std::size_t blanks = LeadingBlanks(cell.view());
        if (blanks > 0) text[blanks - 1] = mark;
    }

    const int alignment = table.current.number_alignment;
    std::size_t shift = 0;
    if (alignment == 1) {
        shift = LeadingBlanks(cell.view());
    } else if (alignment == 3 && !col.flags[OwnDecimals]) {
        const int d = std::clamp(row.decimals, 0, 20);
        shift = static_cast<std::size_t>(pair.largest_row_decimals - d + (d == 0 ? 1 : 0));
        shift = std::min(shift, LeadingBlanks(cell.view()));
    }
    if (shift > 0) {
        std::copy(text + shift, text + width + 1, text);
        std::fill(text + width + 1 - shift, text + width + 1, ' ');
    }

    std::copy(text, text + width, grid.begin() + static_cast<std::ptrdiff_t>(at));
    if (static_cast<unsigned char>(grid[at + width]) > 31) grid[at + width] = text[width];
}

}  // namespace

void FormatCell(loaded_table& table, int line, int column_group, int row_group, int column) {
    const table_row_type& row = table.Row(row_group, line);
    const table_column_type& col = table.Column(column_group, column);
    WriteNumberCell(table, line, column, GroupPair(table, row_group, column_group), row, col,
                    FormatOf(row, col), true);
}

namespace {

// Lines a heading may read while the table is computed: its "X" item takes the whole line.
// A heading row reads its own line; a heading column reads the lines it crosses.
std::array<bool, TableLineLimit> LinesHeadingsRead(const loaded_table& table) {
    std::array<bool, TableLineLimit> read{};
    const bool transposed = table.current.transposed != 0;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (transposed) {
            if (!table.ColumnGroupAllocated(g)) continue;
            for (int c = 1; c <= TableColumnLimit; ++c)
                if (table.Column(g, c).text.starts_with('$')) read.fill(true);
        } else if (table.RowGroupAllocated(g)) {
            for (int line = 1; line <= TableLineLimit; ++line)
                if (table.Row(g, line).text.starts_with('$')) read[line - 1] = true;
        }
    }
    return read;
}

bool RewritesEverySpecialValue(const loaded_table& table, const cell_format& f, int selection) {
    const auto shown = [](int style) { return style >= 1 && style <= 5; };
    if (!table.group_selected[selection - 1]) return true;
    return shown(f.missing_style) && shown(table.current.un_style) && shown(table.current.nc_style);
}

// Formats every number cell; with a layout to come, leaves out the cells that formatting
// again in that layout, after any values are computed, provably rewrites to the same grid:
// the cell keeps its place, its line holds no attribute mark (so no text carries one) and no
// heading reads it, and every missing or special value it can take has a text.
void FormatNumberCells(loaded_table& table, const column_layout* computed) {
    const bool transposed = table.current.transposed != 0;
    std::array<bool, TableLineLimit> read{};
    if (computed != nullptr) read = LinesHeadingsRead(table);
    for (int j = 1; j <= TableGroupLimit; ++j) {
        if (!table.RowGroupAllocated(j)) continue;
        for (int i = 1; i <= TableGroupLimit; ++i) {
            if (!table.ColumnGroupAllocated(i)) continue;
            const group_pair pair = GroupPair(table, j, i);
            const table_row_group& rows = *table.row_groups[j - 1];
            const table_column_group& columns = *table.column_groups[i - 1];
            const int selection = Selection(table, i, j);
            // The columns of this pair whose side of IsNumberCell holds, which have a format of
            // their own, and which keep their place in the computed layout.
            std::array<bool, TableColumnLimit> column_counts{};
            std::array<bool, TableColumnLimit> own_format{};
            std::array<bool, TableColumnLimit> keeps_place{};
            for (int c = 1; c <= TableColumnLimit; ++c) {
                const table_column_type& col = columns[c - 1];
                column_counts[c - 1] = col.row_group == j && !table.ColumnHidden(i, c) &&
                                       (transposed ? FormulaSideCountsAsNumber(col.text)
                                                   : DateSideCountsAsNumber(col.text));
                own_format[c - 1] = HasOwnFormat(col);
                keeps_place[c - 1] =
                    computed != nullptr &&
                    (*computed)[i - 1][c - 1] == column_place{col.position, col.width};
            }
            for (int line = 1; line <= TableLineLimit; ++line) {
                const table_row_type& row = rows[line - 1];
                if (row.column_group != i) continue;
                // The row's side of IsNumberCell, once for the whole line.
                const bool row_counts = transposed ? DateSideCountsAsNumber(row.text)
                                                   : FormulaSideCountsAsNumber(row.text);
                if (!row_counts) continue;
                const cell_format row_format = RowFormat(row);
                // Formatting only moves a line's marks within it, so a line without any
                // gains none during the pass.
                const std::string& grid = table.Line(line);
                const bool marks_possible = HoldsAttributeMark(grid);
                const bool may_skip = computed != nullptr && !marks_possible && !read[line - 1];
                const bool row_rewrites =
                    may_skip && RewritesEverySpecialValue(table, row_format, selection);
                for (int c = 1; c <= TableColumnLimit; ++c) {
                    if (!column_counts[c - 1]) continue;
                    const table_column_type& col = columns[c - 1];
                    const bool own = own_format[c - 1];
                    if (may_skip && keeps_place[c - 1] &&
                        (own ? RewritesEverySpecialValue(table, FormatOf(row, col), selection)
                             : row_rewrites))
                        continue;
                    WriteNumberCell(table, line, c, pair, row, col,
                                    own ? FormatOf(row, col) : row_format, marks_possible);
                }
            }
        }
    }
}

}  // namespace

void FormatAllCells(loaded_table& table, bool clear, bool keep_marks) {
    if (!clear) {
        FormatNumberCells(table, nullptr);
        return;
    }
    for (int j = 1; j <= TableGroupLimit; ++j) {
        if (!table.RowGroupAllocated(j)) continue;
        for (int i = 1; i <= TableGroupLimit; ++i) {
            if (!table.ColumnGroupAllocated(i)) continue;
            for (int line = 1; line <= TableLineLimit; ++line) {
                const table_row_type& row = table.Row(j, line);
                if (row.column_group != i) continue;
                for (int c = 1; c <= TableColumnLimit; ++c) {
                    const table_column_type& col = table.Column(i, c);
                    if (col.row_group != j || table.ColumnHidden(i, c)) continue;
                    const std::string& formula = table.current.transposed ? col.text : row.text;
                    if (formula.rfind("$$", 0) == 0 || formula.rfind("!$$", 0) == 0) continue;
                    std::string probe = formula;
                    if (!probe.empty() && probe[0] == '$') probe[0] = 'X';
                    const std::string& date = table.current.transposed ? row.text : col.text;
                    if (!FormulaSideCountsAsNumber(probe) || !DateSideCountsAsNumber(date))
                        continue;
                    std::string& grid = table.Line(line);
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

void FormatCellsBeforeComputing(loaded_table& table, const column_layout& computed) {
    FormatNumberCells(table, &computed);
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

std::string FormatDate(const period_date_type& date, int style, bool comma) {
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
