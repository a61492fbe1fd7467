// Printed tables.
#include "report/table_print.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "report/table_format.h"
#include "report/table_model.h"

namespace quorin {

namespace {

// Turns a loaded table into the text of printed pages, with headers, footers, boxed headings,
// printer codes or tabs where asked for. PrintedTableText does the work and PrintTableTo hands its
// result to a file. LayoutOf first settles the page measures and print area, then the printable
// lines are collected and measured, which gives the lines a page holds and the strips a wide table
// needs. Each strip of each group of lines becomes a page of its own, and its lines pass through
// one chain of steps that works on fixed positions until the last moment. The table is only read,
// so printing twice starts from the same state.
constexpr char Esc = 27;
// Marks a numeric setting that was not given; OrDefault replaces it, and the spacing codes are
// left out when they meet it.
constexpr std::int32_t Unset = 32767;
constexpr const char* LineEnd = "\r\n";

// Top-left, top line, top-right, left side, right side, bottom-left, bottom line,
// bottom-right.
using box_characters = std::array<char, 8>;

// The order is the one PrintedTableText indexes: 0 to 2 make the top rule, 3 and 4 the sides of
// the heading lines, 5 to 7 the bottom rule.
box_characters BoxCharacters(int kind) {
    if (kind == 2) return {'\xDA', '\xC4', '\xBF', '\xB3', '\xB3', '\xC0', '\xC4', '\xD9'};
    return {' ', '-', ' ', '|', '|', ' ', '-', ' '};
}

// Printer set 2 means the built-in defaults, a default-constructed object shared by all calls; any
// other number means the table's own settings. The result is a reference, so it must not outlive
// the table.
const laser_type& LaserOf(const loaded_table& table, int printer_set) {
    static const laser_type built_in;
    return printer_set == 2 ? built_in : table.laser;
}
const epson_type& EpsonOf(const loaded_table& table, int printer_set) {
    static const epson_type built_in;
    return printer_set == 2 ? built_in : table.epson;
}
const other_type& OtherOf(const loaded_table& table, int printer_set) {
    static const other_type built_in;
    return printer_set == 2 ? built_in : table.other;
}

// Negative values count as not given, but 0 is kept. A caller for whom 0 is no use, such as the
// page width, has to turn it into Unset first.
std::int32_t OrDefault(std::int32_t value, std::int32_t fallback) {
    return value == Unset || value < 0 ? fallback : value;
}

// Empty text counts as blank too, because nothing other than a blank is found in it.
bool TrimmedBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

void TrimRight(std::string& text) {
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
}

// "$D", "$Dn", "$P", "$T", "$Tn" of a printed line; "~$" is no code.
std::string ExpandPageCodes(const loaded_table& table, const std::string& text, int page) {
    // Most lines hold no code, so they are returned before the date or time is asked for.
    if (text.find('$') == std::string::npos) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "$" at the end of the text or right after "~" is copied as it stands, and the "~"
        // stays in the output as well.
        if (c != '$' || i + 1 >= text.size() || (i > 0 && text[i - 1] == '~')) {
            out += c;
            continue;
        }
        const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        int style = 1;
        std::size_t length = 2;
        // One digit may follow D or T and picks the style; without it the style is 1. P takes no
        // digit, so on page 3 "$P2" gives "32".
        if ((code == 'D' || code == 'T') && i + 2 < text.size() && text[i + 2] >= '0' &&
            text[i + 2] <= '9') {
            style = text[i + 2] - '0';
            length = 3;
        }
        if (code == 'D') {
            period_date_type today;
            TodayDate(today);
            out += FormatDate(today, style, table.current.decimal_comma != 0);
        } else if (code == 'T') {
            const now_type now = GetNow();
            out += FormatTime(now.hour, now.minute, style);
        } else if (code == 'P') {
            out += std::to_string(page);
        } else {
            // Only the "$" is copied here, and the next character is looked at again on its own.
            // That way "$$P" on page 3 gives "$3".
            out += c;
            continue;
        }
        // The loop's own step covers the last character of the code. For "$D2x" the length is 3,
        // so i moves by 2 here and by 1 in the loop, landing on "x".
        i += length - 1;
    }
    return out;
}

// Character 160 reads as a blank unless it follows a double-byte lead byte.
void Blank160(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) == 160 &&
            (i == 0 || !IsLeadByte(static_cast<std::uint8_t>(text[i - 1]))))
            text[i] = ' ';
}

// Empty parts are kept, so the index of a part always tells its place: "a||b" gives "a", "" and
// "b". Text without a separator, even empty text, gives one part.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Header or footer lines: left, centre and right parts, each of lines split by '\'.
std::vector<std::string> PageTextLines(const loaded_table& table, const std::string& text, int room,
                                       int margin, int page) {
    std::vector<std::string> lines;
    if (TrimmedBlank(text)) return lines;
    std::vector<std::vector<std::string>> parts;
    for (const std::string& part : Split(text, '|')) {
        // Anything after a third "|" has no place on the line and is dropped.
        if (parts.size() == 3) break;
        parts.push_back(Split(part, '\\'));
    }
    // The part with the most lines sets the count; a shorter part simply leaves its area blank on
    // the later lines. The count does not depend on the page number, which lets PrintedTableText
    // measure header and footer once for all pages.
    std::size_t count = 0;
    for (const auto& p : parts)
        count = std::max(count, p.size());
    // A left margin as wide as the page leaves no room at all; one position is kept so that the
    // sizes below never become negative.
    room = std::max(room, 1);
    for (std::size_t k = 0; k < count; ++k) {
        std::string line(static_cast<std::size_t>(room), ' ');
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (k >= parts[p].size()) continue;
            // Codes are expanded before the piece is cut and placed, so centring and right
            // alignment use the real length. In a room of 80, a centred piece of 6 characters
            // starts at (80 - 6) / 2 = 37. Where pieces overlap, the later part overwrites the
            // earlier one.
            std::string piece = ExpandPageCodes(table, parts[p][k], page);
            piece = piece.substr(0, static_cast<std::size_t>(room));
            const std::size_t at = p == 0   ? 0
                                   : p == 1 ? (static_cast<std::size_t>(room) - piece.size()) / 2
                                            : static_cast<std::size_t>(room) - piece.size();
            line.replace(at, piece.size(), piece);
        }
        TrimRight(line);
        // The margin is added only to lines with text. A blank line is still returned, as it takes
        // up a line of the page.
        if (!line.empty()) line.insert(0, static_cast<std::size_t>(margin), ' ');
        lines.push_back(line);
    }
    return lines;
}

// Character codes 1 to 20 stand in the line as attribute marks and are not part of a number.
bool IsMark(char c) {
    return c >= 1 && c <= 20;
}

// Rows that are empty or start with a blank, "$", "*" or "!$" are not formula rows, so they can't
// cause a line to be suppressed.
bool CountsAsFormulaRow(const std::string& text) {
    if (text.empty() || text[0] == ' ' || text[0] == '$' || text[0] == '*') return false;
    return !(text.size() >= 2 && text[0] == '!' && text[1] == '$');
}

// A formula row at the line whose cells hold no value.
bool Suppressed(const loaded_table& table, int line) {
    // Suppression is a setting of the table; without it every line is kept.
    if (!table.current.suppress_empty_rows) return false;
    bool formula_row = false;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!table.RowGroupAllocated(g)) continue;
        const table_row_type& row = table.Row(g, line);
        if (!CountsAsFormulaRow(row.text)) continue;
        formula_row = true;
        const int cg = row.column_group;
        if (cg < 1 || cg > TableGroupLimit || !table.ColumnGroupAllocated(cg)) continue;
        // One value in any row group is enough to keep the line. Cells of 1.0E+15 and above count
        // as holding no value, and a column is looked at only when it belongs to this row group. A
        // line without any formula row, such as plain text, is never suppressed.
        for (int c = 1; c <= TableColumnLimit; ++c)
            if (table.Column(cg, c).row_group == g && table.Cell(line, c) < 1.0E+15) return false;
    }
    return formula_row;
}

// The row's marks around each of its numbers: before the first character of the number,
// after the cell's last position.
void PlaceRowMarks(const loaded_table& table, int line, std::string& text) {
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!table.RowGroupAllocated(g)) continue;
        const table_row_type& row = table.Row(g, line);
        if (row.mark_before == 0 && row.mark_after == 0) continue;
        const int cg = row.column_group;
        if (cg < 1 || cg > TableGroupLimit || !table.ColumnGroupAllocated(cg)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c) {
            if (!IsNumberCell(table, line, c, g, cg)) continue;
            const table_column_type& col = table.Column(cg, c);
            // Positions count from 1 and string indexes from 0. A column at position 11 with width
            // 8 has start 10 and end 18, where end is the index just after the cell. If its number
            // begins at index 14, the mark before goes to index 13 and the mark after to index 18.
            const int start = col.position - 1;
            const int end = std::min(col.position + col.width - 1, TableLineWidth);
            if (start < 0 || start >= end) continue;
            // The number's first character: neither a blank nor an attribute mark.
            int first = start;
            while (first < end && (text[static_cast<std::size_t>(first)] == ' ' ||
                                   IsMark(text[static_cast<std::size_t>(first)])))
                ++first;
            // A blank cell has no number to put marks around.
            if (first >= end) continue;
            // Marks overwrite a character instead of being inserted, so the line keeps its length
            // and all later columns stay in position.
            if (row.mark_before != 0 && first > 0)
                text[static_cast<std::size_t>(first - 1)] = static_cast<char>(row.mark_before);
            if (row.mark_after != 0 && end < TableLineWidth)
                text[static_cast<std::size_t>(end)] = static_cast<char>(row.mark_after);
        }
    }
}

// Tab-separated modes: the blanks before each column's position, back to the previous
// text, become one tab (a tab follows a ")" standing just before the position). Positions are of
// the piece, which starts at line position from.
void TabsBeforeColumns(const loaded_table& table, std::string& text, int from) {
    // The column positions come from the first allocated column group only, whichever group a
    // line's own rows use.
    int g = 0;
    for (int k = 1; k <= TableGroupLimit && g == 0; ++k)
        if (table.ColumnGroupAllocated(k)) g = k;
    if (g == 0) return;
    std::vector<int> starts;
    // Subtracting from gives an index into the piece: position 11 in a piece that starts at 1 is
    // index 10.
    for (int c = 1; c <= TableColumnLimit; ++c)
        if (!table.ColumnHidden(g, c)) starts.push_back(table.Column(g, c).position - from);
    std::sort(starts.begin(), starts.end());
    // Two columns at the same position must count once, or a ")" before them would get two tabs.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Goes from right to left, since a tab set at an early column would shift the text behind it
    // away from the indexes already worked out.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        const int at = *it;
        // Columns beyond the end of the trimmed text get no tab, so lines do not end in tabs.
        if (at <= 0 || at >= static_cast<int>(text.size())) continue;
        // A negative number's ")" takes the blank after its column: the tab goes after it.
        if (text[at - 1] == ')') {
            text.insert(static_cast<std::size_t>(at), 1, '\t');
            continue;
        }
        if (text[at - 1] != ' ') continue;
        // With "Sales", five blanks and "1200", and the column at index 10, begin goes back to 5
        // and the result is "Sales", a tab and "1200".
        int begin = at - 1;
        while (begin > 0 && text[begin - 1] == ' ')
            --begin;
        // Blanks that reach back to the start of the line have no text before them to separate, so
        // they stay.
        if (begin == 0) continue;
        text.replace(static_cast<std::size_t>(begin), static_cast<std::size_t>(at - begin), "\t");
    }
}

// Lines and positions count from 1 and both ends of a range are included. The defaults cover the
// whole grid without margins or box, and 0 in the box fields means there is none.
struct print_layout {
    int page_width = TableLineWidth;
    int page_length = TableLineLimit;
    int left_margin = 0;
    int top_margin = 0;
    int first_line = 1;
    int last_line = TableLineLimit;
    int first_position = 1;
    int last_position = TableLineWidth;
    int box_left = 0;
    int box_right = 0;
    int first_heading = 0;
    int last_heading = 0;
    bool boxed() const { return box_left > 0 && box_right > box_left && first_heading > 0; }
    bool heading(int line) const {
        return boxed() && line >= first_heading && line <= last_heading;
    }
};

print_layout LayoutOf(const loaded_table& table, int printer_set) {
    print_layout p;
    // Kinds 1 to 3 all take their page measures from the laser settings, although only kind 2
    // takes its printer codes from there. Any other kind keeps the defaults.
    if (table.current.printer_kind >= 1 && table.current.printer_kind <= 3) {
        const laser_type& laser = LaserOf(table, printer_set);
        // A page without width or length cannot be printed: those take the defaults too.
        p.page_width = OrDefault(laser.page_width < 1 ? Unset : laser.page_width, TableLineWidth);
        p.page_length =
            OrDefault(laser.page_length < 1 ? Unset : laser.page_length, TableLineLimit);
        p.left_margin = OrDefault(laser.left_margin, 0);
        p.top_margin = OrDefault(laser.top_margin, 0);
    }
    // The strip count divides by the page width, so it must be at least 1. The other limits keep
    // the blanks and line ends that are added for margins within bounds.
    p.page_width = std::clamp(p.page_width, 1, TableLineWidth);
    p.page_length = std::clamp(p.page_length, 1, 32766);
    p.left_margin = std::min(p.left_margin, TableLineWidth);
    p.top_margin = std::min(p.top_margin, 1000);
    const auto& b = table.current.print_area.bytes;
    // In the four bytes of the printed range 255 means not set, which opens that side to the edge
    // of the grid.
    auto set = [](std::uint8_t v) { return v != 255; };
    p.first_line = set(b[0]) ? std::clamp<int>(b[0], 1, TableLineLimit) : 1;
    p.last_line = set(b[1]) ? std::clamp<int>(b[1], 1, TableLineLimit) : TableLineLimit;
    p.first_position = set(b[2]) ? std::clamp<int>(b[2], 1, TableLineWidth) : 1;
    p.last_position = set(b[3]) ? std::clamp<int>(b[3], 1, TableLineWidth) : TableLineWidth;
    // The left side needs no limit of its own: boxed() asks for a right side beyond it, and the
    // right side is limited to the line width.
    p.box_left = b[4];
    p.first_heading = std::min<int>(b[5], TableLineLimit);
    p.box_right = std::min<int>(b[6], TableLineWidth);
    p.last_heading = std::min<int>(b[7], TableLineLimit);
    return p;
}

// Looks only at the positions within the print area, so text outside it does not keep a line from
// being blank.
bool TrimmedBlankPiece(const std::string& line, const print_layout& p) {
    for (int at = p.first_position; at <= p.last_position; ++at)
        if (line[static_cast<std::size_t>(at - 1)] != ' ') return false;
    return true;
}

}  // namespace

// The letter may be in either case: "$e" and "$E" both give the escape character. A "$" before any
// other character, or at the end, stays as text.
std::string ExpandPrinterEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size()) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
            const char code = c == 'c'   ? '\r'
                              : c == 'e' ? Esc
                              : c == 'f' ? '\f'
                              : c == 'l' ? '\n'
                                         : 0;
            if (code != 0) {
                out += code;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Gives an empty string for kinds other than 1 to 3. Only kind 2 passes its user texts through
// ExpandPrinterEscapes; kinds 1 and 3 send theirs as stored.
std::string PrinterInitCodes(const loaded_table& table, int printer_set) {
    const std::string esc(1, Esc);
    std::string out;
    switch (table.current.printer_kind) {
        case 1:
            return OtherOf(table, printer_set).texts[1];
        case 2: {
            const laser_type& l = LaserOf(table, printer_set);
            // The reset has to come first, as it would undo any setting sent before it.
            out = esc + "E" + esc + "(10U";
            if (l.orientation == 0) out += esc + "&l0O";
            if (l.orientation == 1) out += esc + "&l1O";
            static constexpr const char* Pitches[] = {"(s10h0B", "(s10h3B", "(s16.66h0B"};
            // Values 0 to 2 index the fixed codes and 3 takes the user's own text; a higher value
            // sends nothing, so the printer keeps its pitch.
            if (l.pitch <= 2)
                out += esc + Pitches[l.pitch];
            else if (l.pitch == 3)
                out += ExpandPrinterEscapes(l.texts[1]);
            static constexpr const char* Spacings[] = {"&l4D", "&l6D", "&l8D"};
            if (l.line_spacing <= 2)
                out += esc + Spacings[l.line_spacing];
            else if (l.line_spacing == 3 && l.user_spacing != Unset)
                out += esc + "&l" + std::to_string(l.user_spacing) + "D";
            out += ExpandPrinterEscapes(l.texts[3]);
            return out;
        }
        case 3: {
            const epson_type& e = EpsonOf(table, printer_set);
            // Initialises the printer, so the style and spacing codes must follow it.
            out = esc + "@";
            out += e.compressed ? '\x0F' : '\x12';
            out += esc + (e.italic ? "4" : "5");
            out += esc + (e.emphasised ? "G" : "H");
            if (e.line_spacing == 0) out += esc + "0";
            if (e.line_spacing == 1) out += esc + "2";
            // The spacing is sent as one raw byte, not as digits, so only the low eight bits are
            // used.
            if (e.line_spacing == 2 && e.spacing_value != Unset)
                out += esc + "A" + static_cast<char>(e.spacing_value & 0xFF);
            out += e.texts[1];
            return out;
        }
        default:
            return {};
    }
}

std::string PrintedTableText(const loaded_table& table, const table_print_request& request) {
    const print_layout p = LayoutOf(table, request.printer_set);
    const bool printer = request.mode == PrintPrinter || request.mode == PrintTabsPrinter;
    const bool tabs = request.mode == PrintTabs || request.mode == PrintTabsPrinter;
    const box_characters box = BoxCharacters(table.current.printer_kind);

    std::vector<int> body;
    // Heading lines are left out of the body because they are repeated on each page. They are not
    // tested for suppression.
    for (int l = p.first_line; l <= p.last_line; ++l)
        if (!p.heading(l) && !Suppressed(table, l)) body.push_back(l);
    // Only blank lines at the end are dropped, to avoid pages with nothing on them; those between
    // printed lines stay.
    while (!body.empty() && TrimmedBlankPiece(table.Line(body.back()), p))
        body.pop_back();
    std::vector<int> headings;
    if (p.boxed())
        for (int l = p.first_heading; l <= p.last_heading; ++l)
            headings.push_back(l);

    // A line as printed, before the strip is cut: marks, box sides.
    auto full_line = [&](int line) {
        std::string text = table.Line(line);
        PlaceRowMarks(table, line, text);
        if (p.heading(line)) {
            text[static_cast<std::size_t>(p.box_left - 1)] = box[3];
            text[static_cast<std::size_t>(p.box_right - 1)] = box[4];
        }
        return text;
    };
    // The width is that of the widest line after trimming, box sides included, so blank columns at
    // the right do not lead to extra strips.
    int width = 0;
    for (const std::vector<int>* lines : {&headings, &body})
        for (int l : *lines) {
            std::string piece = full_line(l).substr(
                static_cast<std::size_t>(p.first_position - 1),
                static_cast<std::size_t>(p.last_position - p.first_position + 1));
            TrimRight(piece);
            width = std::max(width, static_cast<int>(piece.size()));
        }
    // Nothing to print gives an empty string, without even the printer codes. It also keeps the
    // width above 0 for the division below, where the tab modes use it as the divisor.
    if (body.empty() || width == 0) return {};

    const int room = p.page_width - p.left_margin;
    int page = table.first_page;
    const std::vector<std::string> footer_probe =
        PageTextLines(table, table.page_footer, room, p.left_margin, page);
    const std::vector<std::string> header_probe =
        PageTextLines(table, table.page_header, room, p.left_margin, page);
    // The two extra lines are the top and bottom rule of the box.
    const int box_lines = p.boxed() ? static_cast<int>(headings.size()) + 2 : 0;
    // With a page of 66 lines, a top margin of 2, one header line, three headings in a box and one
    // footer line, 66 - 2 - 1 - 5 - 1 = 57 body lines fit. At least one is taken, or the loop over
    // the body would never advance.
    const int per_page =
        std::max(1, p.page_length - p.top_margin - static_cast<int>(header_probe.size()) -
                        box_lines - static_cast<int>(footer_probe.size()));
    // Tab-separated lines are read by programs, not cut to paper: one strip, however wide.
    const int strip_width = tabs ? width : p.page_width;
    // Rounds up: a width of 200 on a page of 80 gives 279 / 80 = 3 strips, the last one 40 wide.
    const int strips = (width + strip_width - 1) / strip_width;

    std::string out;
    if (printer) out += PrinterInitCodes(table, request.printer_set);
    // The order matters. Tabs are set while the text still matches the column positions, and
    // before character 160 becomes a blank, so that it is not swallowed by a tab. Page codes
    // change the length of the text, so they come after both, and the margin is added last, to
    // lines with text only.
    auto emit = [&](std::string text, int from) {
        TrimRight(text);
        if (tabs) TabsBeforeColumns(table, text, from);
        Blank160(text);
        text = ExpandPageCodes(table, text, page);
        if (!text.empty()) text.insert(0, static_cast<std::size_t>(p.left_margin), ' ');
        out += text;
        out += LineEnd;
    };
    auto strip_of = [&](const std::string& text, int strip) {
        const int from = p.first_position + strip * strip_width;
        const int to = std::min(from + strip_width - 1, p.first_position + width - 1);
        // Starting beyond the end of the text would make substr throw, so such a strip is empty.
        if (from > static_cast<int>(text.size())) return std::string();
        return text.substr(static_cast<std::size_t>(from - 1),
                           static_cast<std::size_t>(std::max(to - from + 1, 0)));
    };
    bool first_page = true;
    // All strips of a group of lines are printed before the next group. With 100 lines, 57 to a
    // page and 3 strips, that makes 2 x 3 = 6 pages.
    for (std::size_t chunk = 0; chunk < body.size(); chunk += static_cast<std::size_t>(per_page)) {
        for (int strip = 0; strip < strips; ++strip) {
            // The form feed stands between pages only, with none before the first or after the
            // last. The page number goes up for each strip as well.
            if (!first_page) {
                out += '\f';
                ++page;
            }
            first_page = false;
            for (int k = 0; k < p.top_margin; ++k)
                out += LineEnd;
            // Header and footer are built again for each page because they may hold the page
            // number.
            for (const std::string& line :
                 PageTextLines(table, table.page_header, room, p.left_margin, page))
                out += line + LineEnd;
            if (p.boxed()) {
                // The rule is built over the full line width and cut by the same strip_of as the
                // headings, so the box stays aligned when it runs over several strips.
                std::string rule(TableLineWidth, ' ');
                auto make_rule = [&](char left, char fill, char right) {
                    std::string r = rule;
                    r[static_cast<std::size_t>(p.box_left - 1)] = left;
                    for (int at = p.box_left + 1; at < p.box_right; ++at)
                        r[static_cast<std::size_t>(at - 1)] = fill;
                    r[static_cast<std::size_t>(p.box_right - 1)] = right;
                    return r;
                };
                const int from = p.first_position + strip * strip_width;
                emit(strip_of(make_rule(box[0], box[1], box[2]), strip), from);
                for (int l : headings)
                    emit(strip_of(full_line(l), strip), from);
                emit(strip_of(make_rule(box[5], box[6], box[7]), strip), from);
            }
            const std::size_t end =
                std::min(body.size(), chunk + static_cast<std::size_t>(per_page));
            for (std::size_t k = chunk; k < end; ++k)
                emit(strip_of(full_line(body[k]), strip), p.first_position + strip * strip_width);
            for (const std::string& line :
                 PageTextLines(table, table.page_footer, room, p.left_margin, page))
                out += line + LineEnd;
        }
    }
    // Kind 2 gets a closing reset, so the settings sent at the start do not carry over to what is
    // printed next.
    if (printer && table.current.printer_kind == 2) out += std::string(1, Esc) + "E";
    return out;
}

// Succeeds only when the write returns 0 and the file is not marked as failed. A table with
// nothing to print is still passed on, as an empty string.
bool PrintTableTo(text_file& file, const loaded_table& table, const table_print_request& request) {
    const std::string text = PrintedTableText(table, request);
    return WriteTextString(file, text) == 0 && !file.failed;
}

}  // namespace quorin
