// The table writers.
#include "report/table_writers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/machine.h"
#include "report/table_cells.h"
#include "report/table_format.h"
#include "report/table_model.h"
#include "report/table_reader.h"

namespace quorin {

namespace {

// Turns a loaded table into tab-separated text, delimited text, an RTF document or an HTML page.
// HandOverText returns its text, while the three writers build their whole output in one string
// and pass it to WriteAll, whose result they return. The RTF and HTML writers get cell styles
// through export_styles; its Index picks, for each cell, the fragments made once per style in the
// order of All. Table lines and columns count from 1 throughout.
constexpr const char* LineEnd = "\r\n";

void Line(std::string& out, std::string_view text) {
    out += text;
    out += LineEnd;
}

// Both signs of failure count: a nonzero result of this write, and the file's own failed flag.
bool WriteAll(text_file& file, const std::string& out) {
    // The whole file in one write: the writer flushes each one.
    return WriteTextString(file, out) == 0 && !file.failed;
}

// Point sizes outside what word processors take fall back to the default.
float SaneSize(float size) {
    return std::isfinite(size) && size > 0.0F && size <= 1638.0F ? size : 10.0F;
}

// RTF's \fs counts half points, so 10.5 points gives 21. Going through SaneSize first keeps NaN
// and infinity away from lround, and bounds the result at 3276.
int HalfPoints(float size) {
    return static_cast<int>(std::lround(SaneSize(size) * 2.0F));
}

// Twips beyond 22 inches, or negative, are not a size a writer should pass on.
bool SaneTwips(std::int32_t twips) {
    // A twip is 1/1440 inch, so 22 * 1440 = 31680 is the last width accepted. Zero passes here;
    // the RTF writer adds its own lower limits.
    return twips >= 0 && twips <= 31680;
}

// The styles the writers use: the stored list, or one default style when there is none
// (its alignment then depends on the kind of cell).
class export_styles {
  public:
    // Keeps a reference to the table and hands out references into its style list, so the table
    // must outlive this object and its styles must not change while an export runs.
    explicit export_styles(const loaded_table& table) : table_(table) {
        has_list_ = !table.cell_styles.empty();
        if (!has_list_) {
            cell_style_type d;
            d.font = "Times New Roman";
            d.size = 10.0F;
            // None of the alignments 0 to 2; without a list Alignment answers from the kind of
            // cell and doesn't read this value.
            d.alignment = 255;
            d.text_colour = 0;
            d.back_colour = 0xFFFFFF;
            default_ = d;
        }
    }
    bool has_list() const { return has_list_; }
    const cell_style_type& Default() const {
        return has_list_ ? table_.cell_styles.front() : default_;
    }
    // A cell without a style of its own takes the first style of the list, which thus serves as
    // the table's base style. The result is a reference to the stored style, not a copy, because
    // Index works from its address.
    const cell_style_type& Of(int line, int column) const {
        const cell_style_type* s = has_list_ ? FindCellStyle(table_, line, column) : nullptr;
        return s != nullptr ? *s : Default();
    }
    // 0 left, 1 right, 2 centre; without a style list computed cells go right.
    int Alignment(const cell_style_type& s, bool computed) const {
        if (!has_list_) return computed ? 1 : 0;
        return s.alignment;
    }
    // The place of a style Of gave in All.
    std::size_t Index(const cell_style_type& s) const {
        // Found by subtracting addresses, so s must be the very reference that Of or Default
        // returned; a copy of the style would give a meaningless number.
        return has_list_ ? static_cast<std::size_t>(&s - table_.cell_styles.data()) : 0;
    }
    // Every style in list order (the default style alone without a list).
    std::vector<const cell_style_type*> All() const {
        std::vector<const cell_style_type*> all;
        if (!has_list_) {
            all.push_back(&default_);
            return all;
        }
        for (const auto& s : table_.cell_styles)
            all.push_back(&s);
        return all;
    }

  private:
    const loaded_table& table_;
    bool has_list_ = false;
    cell_style_type default_;
};

// Colours carry red in the lowest byte, then green, then blue: 0x102030 is red 0x30, green 0x20,
// blue 0x10. This is the reverse of the order HTML writes them in.
std::uint8_t Red(std::int32_t c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
std::uint8_t Green(std::int32_t c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
std::uint8_t Blue(std::int32_t c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

// The lowest allocated column group decides the layout. 0 means there is none, and ColumnLength
// tests for it before it asks for a column.
int LayoutGroupOfTable(const loaded_table& table) {
    for (int g = 1; g <= TableGroupLimit; ++g)
        if (table.ColumnGroupAllocated(g)) return g;
    return 0;
}

// A layout column's length in characters; 0 when hidden or absent.
int ColumnLength(const loaded_table& table, int column) {
    const int g = LayoutGroupOfTable(table);
    if (g == 0 || table.ColumnHidden(g, column)) return 0;
    return std::max(table.Column(g, column).width, 0);
}

// Font and colour numbers of the styles, as the RTF tables number them.
struct rtf_tables {
    std::vector<std::string> fonts;
    std::vector<std::int32_t> colours;
    std::vector<int> font_of;  // by index into export_styles::All
    std::vector<int> text_of;  // colour numbers from 1
    std::vector<int> back_of;

    // The first style is entered before the others, so its font is number 0 and its text colour
    // number 1, the numbers used when a list is full. Equal names and colours share one number,
    // while font_of, text_of and back_of gain one entry per style even then. The list must not be
    // empty, which All ensures.
    explicit rtf_tables(const std::vector<const cell_style_type*>& styles) {
        auto font_number = [this](const std::string& name) {
            for (std::size_t k = 0; k < fonts.size(); ++k)
                if (fonts[k] == name) return static_cast<int>(k);
            // With eight fonts entered, a further new name isn't added but gets number 0, the
            // first style's font.
            if (fonts.size() >= 8) return 0;
            fonts.push_back(name);
            return static_cast<int>(fonts.size() - 1);
        };
        // Numbers are places plus one because the colour table is written with an empty entry 0,
        // the lone ';' after \colortbl. The first colour entered is therefore number 1.
        auto colour_number = [this](std::int32_t colour) {
            for (std::size_t k = 0; k < colours.size(); ++k)
                if (colours[k] == colour) return static_cast<int>(k + 1);
            if (colours.size() >= 16) return 1;
            colours.push_back(colour);
            return static_cast<int>(colours.size());
        };
        font_number(styles.front()->font);
        colour_number(styles.front()->text_colour);
        colour_number(styles.front()->back_colour);
        for (const cell_style_type* s : styles) {
            font_of.push_back(font_number(s->font));
            text_of.push_back(colour_number(s->text_colour));
            back_of.push_back(colour_number(s->back_colour));
        }
    }
};

// Indexed by a sum of bits: 1 left, 2 right, 4 top, 8 bottom. Code 9 = 8 + 1 gives left and
// bottom. The order of the entries must keep to this, since WriteTableRtf also tests the bits 1
// and 2 directly.
const char* const BorderWords[] = {
    "",
    "\\clbrdrl\\brdrs",
    "\\clbrdrr\\brdrs",
    "\\clbrdrl\\brdrs \\clbrdrr\\brdrs",
    "\\clbrdrt\\brdrs",
    "\\clbrdrt\\brdrs \\clbrdrl\\brdrs",
    "\\clbrdrt\\brdrs \\clbrdrr\\brdrs",
    "\\clbrdrt\\brdrs \\clbrdrl\\brdrs \\clbrdrr\\brdrs",
    "\\clbrdrb\\brdrs",
    "\\clbrdrl\\brdrs \\clbrdrb\\brdrs",
    "\\clbrdrb\\brdrs \\clbrdrr\\brdrs",
    "\\clbrdrl\\brdrs \\clbrdrb\\brdrs \\clbrdrr\\brdrs",
    "\\clbrdrt\\brdrs \\clbrdrb\\brdrs",
    "\\clbrdrt\\brdrs \\clbrdrl\\brdrs \\clbrdrb\\brdrs",
    "\\clbrdrt\\brdrs \\clbrdrb\\brdrs \\clbrdrr\\brdrs",
    "\\clbrdrt\\brdrs \\clbrdrl\\brdrs \\clbrdrb\\brdrs \\clbrdrr\\brdrs",
};

// The mask keeps the result within 0 to 15, the places of BorderWords; a cell without a stored
// border gives 0, for which no border words are written.
int BorderCode(const loaded_table& table, int line, int column) {
    const cell_border_type* b = FindCellBorder(table, line, column);
    return b == nullptr ? 0 : b->code & 15;
}

// Table alignment uses 2 for right and 3 for centre, as in DivAlign, with everything else left.
// Cell alignment in ParagraphStart is numbered differently: 0 left, 1 right, 2 centre.
const char* RowStart(int align) {
    switch (align) {
        case 2:
            return "\\trowd \\trqr\\trgaph12";
        case 3:
            return "\\trowd \\trqc\\trgaph12";
        default:
            return "\\trowd \\trql\\trgaph12";
    }
}

// Each cell's paragraph starts with \pard, which resets the paragraph settings, so the alignment
// of the cell before doesn't carry over. \intbl has to follow it, as the reset also takes the
// paragraph out of the table.
const char* ParagraphStart(int alignment) {
    switch (alignment) {
        case 0:
            return "\\pard \\ql\\widctlpar\\intbl ";
        case 1:
            return "\\pard \\qr\\widctlpar\\intbl ";
        case 2:
            return "\\pard \\qc\\widctlpar\\intbl ";
        default:
            return "\\pard    \\widctlpar\\intbl ";
    }
}

const char* DivAlign(int align) {
    switch (align) {
        case 2:
            return " ALIGN=RIGHT";
        case 3:
            return " ALIGN=CENTER";
        default:
            return " ALIGN=LEFT";
    }
}

std::string HtmlColour(std::int32_t c) {
    return "\"#" + HexByte(Red(c)) + HexByte(Green(c)) + HexByte(Blue(c)) + "\"";
}

// Asks for a '<', a '/' somewhere after it and a '>' after that. "<B>x</B>" passes; "a<b" and
// "<BR>" don't, and so get escaped.
bool LooksLikeMarkup(std::string_view text) {
    const auto open = text.find('<');
    if (open == std::string_view::npos) return false;
    const auto slash = text.find('/', open + 1);
    return slash != std::string_view::npos && text.find('>', slash + 1) != std::string_view::npos;
}

}  // namespace

namespace {

bool NotBlank(const std::string& text) {
    return text.find_first_not_of(' ') != std::string::npos;
}

// A formula-side text beginning with "$$" or "!$$" marks a stub line, not an entry.
bool FormulaSideEntry(const std::string& text) {
    if (!NotBlank(text)) return false;
    // NotBlank has ruled out an empty text, so text[0] exists. For a lone "!" the start equals the
    // length, which compare still allows, and the text counts as an entry.
    const std::size_t at = text[0] == '!' ? 1 : 0;
    return text.compare(at, 2, "$$") != 0;
}

// Whether a line (rows) or a column has an entry text in any group.
bool HasEntry(const loaded_table& table, bool rows, int index, bool formula_side) {
    for (int g = 1; g <= TableGroupLimit; ++g) {
        // Unallocated groups are skipped before their rows or columns are touched.
        if (!(rows ? table.RowGroupAllocated(g) : table.ColumnGroupAllocated(g))) continue;
        const std::string& text = rows ? table.Row(g, index).text : table.Column(g, index).text;
        if (formula_side ? FormulaSideEntry(text) : NotBlank(text)) return true;
    }
    return false;
}

// The number text of a numeric cell of any group pair; false when the cell holds none.
bool HandOverNumber(const loaded_table& table, int line, int column, std::string& text) {
    // Row groups are tried in order and the first that holds a number in this cell wins. The
    // column group isn't searched: each row names the one it belongs to.
    for (int e = 1; e <= TableGroupLimit; ++e) {
        if (!table.RowGroupAllocated(e)) continue;
        const int f = table.Row(e, line).column_group;
        if (!IsNumberCell(table, line, column, e, f)) continue;
        text = TrimmedText(NumberCellText(table, line, f, e, column));
        return true;
    }
    return false;
}

// Accepts the four words and "$D1" to "$D4" or "$T1" to "$T4", in either case and with blanks
// around them; "$D5" and "$D12" don't count.
bool IsDateOrTimeCode(const std::string& text) {
    std::string upper = TrimmedText(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "$DATE" || upper == "$D" || upper == "$TIME" || upper == "$T") return true;
    return upper.size() == 3 &&
           (upper.compare(0, 2, "$D") == 0 || upper.compare(0, 2, "$T") == 0) && upper[2] >= '1' &&
           upper[2] <= '4';
}

// An empty text means the cell adds nothing but a tab. With run_on set, the text joins directly
// onto the next one and its tab is held back.
struct hand_over_field {
    std::string text;
    bool run_on = false;
};

// The field of one cell: a number, a computed label cell (entries on both sides) trimmed to
// the column's positions, or else the column's positions and the blank after them, kept
// whole to run on into the next field (but for a date or time code).
hand_over_field HandOverField(const loaded_table& table, const std::string& grid, int line,
                              int column, bool entries) {
    hand_over_field field;
    if (HandOverNumber(table, line, column, field.text)) return field;
    const table_column_type& col = table.Column(1, column);
    // Positions count from 1 and the range takes in the blank after the column: position 11 with
    // width 8 gives 11 to 19, nine characters. The clamp lets a column beyond the line's end give
    // from > to, and so an empty field, instead of a start outside the grid.
    const int from = std::clamp(col.position, 1, TableLineWidth + 1);
    const int to = std::min(col.position + col.width, TableLineWidth);
    if (from > to) return field;
    std::string piece =
        grid.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    if (entries) {
        // Cuts the blank after the column off again, since a computed label is a field of its own
        // and doesn't run on.
        piece.resize(
            std::min<std::size_t>(piece.size(), static_cast<std::size_t>(std::max(col.width, 0))));
        field.text = TrimmedText(piece);
    } else if (NotBlank(piece)) {
        field.run_on = !IsDateOrTimeCode(piece);
        field.text = field.run_on ? piece : TrimmedText(piece);
    }
    return field;
}

}  // namespace

// Rows are the formula side unless the table is transposed, so the two HasEntry calls get opposite
// flags. A cell counts as computed only when both its line and its column have an entry. Without
// column group 1 the result is empty, because HandOverField reads its positions from that group.
std::string HandOverText(const loaded_table& table) {
    std::string out;
    if (!table.ColumnGroupAllocated(1)) return out;
    const bool transposed = table.current.transposed != 0;
    std::array<bool, TableColumnLimit> column_entry{};
    for (int c = 1; c <= TableColumnLimit; ++c)
        column_entry[c - 1] = HasEntry(table, false, c, transposed);
    // Empty lines are only counted and get written when a later line has text, so gaps inside the
    // table stay while empty lines at its end are dropped.
    int empty_lines = 0;
    for (int line = 1; line <= TableLineLimit; ++line) {
        const std::string grid = LineText(table, line);
        const bool line_entry = HasEntry(table, true, line, !transposed);
        std::string fields;
        // After "12", an empty column and "34", owed has gone from 1 to 2, giving "12", two tabs,
        // "34". With run-on pieces "Total " and "costs " before a 5, held reaches 2 and the line
        // is "Total costs ", two tabs, "5". Either way the last number lands in the third field.
        int owed = 0;  // tabs owed by the columns so far
        int held = 0;  // tabs owed by run-on pieces, written before the next other text
        bool any = false;
        for (int c = 1; c <= TableColumnLimit; ++c) {
            const hand_over_field field =
                HandOverField(table, grid, line, c, line_entry && column_entry[c - 1]);
            std::string text = field.text;
            const bool run_on = field.run_on;
            // Column edges count bytes and can cut a two-byte character in half; a lead byte left
            // at the end would swallow the tab or character after it.
            if (!text.empty() && IsLeadByte(static_cast<std::uint8_t>(text.back())))
                text.back() = ' ';
            if (text.empty()) {
                ++owed;
                continue;
            }
            if (run_on) {
                fields.append(static_cast<std::size_t>(owed), '\t');
                owed = 0;
                ++held;
            } else {
                fields.append(static_cast<std::size_t>(owed + held), '\t');
                owed = 1;
                held = 0;
            }
            fields += text;
            any = true;
        }
        if (!any) {
            ++empty_lines;
            continue;
        }
        for (; empty_lines > 0; --empty_lines)
            out += LineEnd;
        Line(out, fields);
    }
    return out;
}

bool WriteDelimited(text_file& file, const loaded_table& table, int lines, int columns,
                    char substitute, char separator) {
    const export_cells cells(table);
    std::string out;
    out.reserve(static_cast<std::size_t>(lines) * (TableLineWidth + 2));
    for (int l = 1; l <= lines; ++l) {
        for (int c = 1; c <= columns; ++c) {
            const std::size_t first = out.size();
            cells.AppendText(l, c, columns, out);
            // Cells aren't quoted, so a separator inside a cell must be replaced or it would split
            // the field: with ',' as separator and ' ' as substitute, "1,234" becomes "1 234". The
            // search starts at this cell's own text, leaving the separators written before it
            // alone.
            for (auto at = out.find(separator, first); at != std::string::npos;
                 at = out.find(separator, at + 1))
                out[at] = substitute;
            if (c < columns) out += separator;
        }
        out += LineEnd;
    }
    return WriteAll(file, out);
}

// Backslash and braces are RTF's own syntax and get a backslash in front, so "a{b" becomes "a\{b".
// Bytes from 128 up are written as \' and their hex value, which keeps the document plain ASCII.
std::string RtfEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '{' || ch == '}') {
            out += '\\';
            out += ch;
        } else if (c >= 128) {
            out += "\\'" + HexByte(c);
        } else {
            out += ch;
        }
    }
    return out;
}

// Works through the input once, so the '&' of an entity just written isn't escaped again. Quotes
// are covered because font names and the background name go into attribute values.
std::string HtmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Browsers drop leading blanks, so each becomes &nbsp; while blanks after the first other
// character stay as they are. An empty text also gives &nbsp;, so that the cell has content. Text
// is escaped unless markup is set and LooksLikeMarkup agrees.
std::string HtmlCellText(std::string_view text, bool markup) {
    std::string safe = markup && LooksLikeMarkup(text) ? std::string(text) : HtmlEscaped(text);
    if (safe.empty()) return "&nbsp;";
    std::string out;
    bool leading = true;
    for (const char ch : safe) {
        const auto c = static_cast<unsigned char>(ch);
        if (leading && ch == ' ') {
            out += "&nbsp;";
            continue;
        }
        leading = false;
        if (c >= 128)
            out += "&#" + std::to_string(c) + ";";
        else
            out += ch;
    }
    return out;
}

table_extent RtfExtent(const loaded_table& table, table_extent extent) {
    for (const cell_border_type& b : table.cell_borders) {
        extent.lines = std::max<int>(extent.lines, std::min<int>(b.line, TableLineLimit));
        extent.columns = std::max<int>(extent.columns, std::min<int>(b.column, TableColumnLimit));
    }
    return extent;
}

// RTF wants all cell definitions of a row before any of its contents, so each line goes through
// its columns twice: first for merging, borders, background and right edge, then for the texts.
// Both loops must cover the same columns, or definitions and \cell marks no longer match.
bool WriteTableRtf(text_file& file, const loaded_table& table, int lines, int columns,
                   const rich_export_options& options) {
    const export_styles styles(table);
    const std::vector<const cell_style_type*> all = styles.All();
    const rtf_tables tables(all);
    const cell_style_type& base = styles.Default();
    const export_cells cells(table);
    std::string out;

    Line(out, "{\\rtf1\\ansi");
    Line(out, "");
    Line(out, "\\deff0");
    Line(out, "{");
    Line(out, "\\fonttbl");
    for (std::size_t k = 0; k < tables.fonts.size(); ++k)
        Line(out, "{\\f" + std::to_string(k) + "\\fnil " + RtfEscaped(tables.fonts[k]) + ";}");
    Line(out, "}");
    Line(out, "");
    Line(out, "{");
    Line(out, "\\colortbl;");
    for (const std::int32_t c : tables.colours)
        Line(out, "\\red" + std::to_string(Red(c)) + "\\green" + std::to_string(Green(c)) +
                      "\\blue" + std::to_string(Blue(c)) + ";");
    Line(out, "}");
    Line(out, "");
    Line(out, "{\\info");
    Line(out, "{\\title QUORIN Table}");
    Line(out, "{\\author QUORIN ExpTable command}");
    Line(out, "}");
    Line(out, "");
    Line(out, "\\margl360 \\margr360 \\margt720 \\margb720");
    Line(out, "");

    const bool courier = base.font == "Courier" || base.font == "Courier New";
    // The assumed width of a character as a share of the type size. At 10 points this gives 0.6 *
    // 10 * 20 = 120 twips, or 140 for Courier, and one line is 200 twips high.
    const double factor = courier ? 0.7 : 0.6;
    const double base_size = SaneSize(base.size);
    // A stored column width narrower than one character of the table's type, or an exact
    // line height lower than one line of it, shows none of its text (word processors draw
    // such a table as an empty page): the column's width in characters stands in for such a
    // width, and such a line takes the height of its text.
    const auto one_character = static_cast<std::int32_t>(std::lround(factor * base_size * 20.0));
    const auto one_line = static_cast<std::int32_t>(std::lround(base_size * 20.0));
    // What every cell of a style writes the same way, made once per style.
    std::vector<std::string> back_words, formats;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const cell_style_type& style = *all[k];
        back_words.push_back("\\clcbpat" + std::to_string(tables.back_of[k]));
        // The brace opened here is closed by the "\cell }" after the text, which keeps the
        // formatting within its cell. The blank added at the end separates the last control word
        // from the text.
        std::string f = "{";
        if (style.bold) f += "\\b";
        if (style.italic) f += "\\i";
        if (style.underline) f += "\\ul";
        if (style.strikeout) f += "\\strike";
        f += "\\f" + std::to_string(tables.font_of[k]);
        f += "\\fs" + std::to_string(HalfPoints(style.size));
        f += "\\cf" + std::to_string(tables.text_of[k]);
        f += ' ';
        formats.push_back(f);
    }
    const std::string row_end =
        "\\pard \\widctlpar\\intbl {\\fs" + std::to_string(HalfPoints(base.size)) + " \\row }";

    for (int l = 1; l <= lines; ++l) {
        Line(out, RowStart(options.align));
        if (!table.line_twips.empty()) {
            // Heights are indexed by line number, and a line beyond the stored list counts as 0.
            // In \trrh a negative value means an exact height and 0 an automatic one: at 10 points
            // a stored 240 is written as -240, while 150 is below one line and becomes 0.
            const std::int32_t h =
                l < static_cast<int>(table.line_twips.size()) ? table.line_twips[l] : 0;
            const std::int32_t height = SaneTwips(h) && h >= one_line ? -h : 0;
            Line(out, "\\trrh" + std::to_string(height));
        }
        long edge = 0;
        // True while an empty cell may still join the text to its left. A left-aligned title with
        // no neighbours to its left, two empty cells and a number give \clmgf, \clmrg, \clmrg and
        // nothing, provided no side borders or differing backgrounds come between.
        bool merging = false;
        for (int c = 1; c <= columns; ++c) {
            const cell_style_type& style = styles.Of(l, c);
            const std::size_t k = styles.Index(style);
            const int code = BorderCode(table, l, c);
            // A left or right border on this cell would vanish inside a merged cell, so it ends
            // the run before the cell is looked at.
            if (merging && (code & 3) != 0) merging = false;
            std::string word;
            if (!cells.Computed(l, c)) {
                if (CellText(table, l, c).empty()) {
                    // An empty cell with a background other than the base style's stays separate,
                    // since merging would lose its colour.
                    if (merging && (!styles.has_list() || style.back_colour == base.back_colour))
                        word = "\\clmrg";
                    merging = !word.empty();
                } else if (CellNeighbours(table, l, c, columns).left > 0) {
                    word = "\\clmrg";
                    merging = true;
                } else {
                    word = "\\clmgf";
                    // Right-aligned text doesn't spread over the empty cells to its right, so no
                    // run is left open after it.
                    merging = styles.Alignment(style, false) != 1;
                }
            } else {
                // A computed cell ends any run of merged cells.
                merging = false;
            }
            std::int32_t width = 0;
            // A column without a stored width gets -1, which SaneTwips refuses, so the width is
            // worked out from its length in characters.
            const std::int32_t stored =
                c < static_cast<int>(table.column_twips.size()) ? table.column_twips[c] : -1;
            if (!table.column_twips.empty() && SaneTwips(stored) && stored >= one_character)
                width = stored;
            else
                width = static_cast<std::int32_t>(
                    std::lround(factor * base_size * 20.0 * ColumnLength(table, c)));
            // \cellx takes the right edge measured from the row's start, not a width, so widths
            // add up. The 24 is the gap on both sides of a cell, twice the 12 of \trgaph. Columns
            // of 8 and 10 characters at 120 twips end at 984 and 2208.
            edge += width + 24;
            out += word;
            if (code != 0) out += BorderWords[code];
            out += back_words[k];
            out += "\\cellx";
            out += std::to_string(edge);
            out += LineEnd;
        }
        for (int c = 1; c <= columns; ++c) {
            const cell_style_type& style = styles.Of(l, c);
            const std::size_t k = styles.Index(style);
            const bool computed = cells.Computed(l, c);
            std::string text;
            if (computed) {
                text = CellText(table, l, c);
            } else {
                cell_neighbours counts;
                text = CellTextMerged(table, l, c, columns, counts);
            }
            out += ParagraphStart(styles.Alignment(style, computed));
            out += formats[k];
            out += RtfEscaped(text);
            out += "\\cell }";
            out += LineEnd;
        }
        Line(out, row_end);
    }
    Line(out, "\\pard\\plain \\nowidctlpar");
    Line(out, "{\\fs" + std::to_string(HalfPoints(base.size)) + " \\par }");
    Line(out, "}");
    return WriteAll(file, out);
}

bool WriteTableHtml(text_file& file, const loaded_table& table, int lines, int columns,
                    const rich_export_options& options) {
    const export_styles styles(table);
    const cell_style_type& base = styles.Default();
    const export_cells cells(table);
    // A background picture replaces the colours altogether: with options.back set, cells write no
    // BGCOLOR either, as their colour would cover the picture.
    const std::string background = options.back.empty()
                                       ? " BGCOLOR=" + HtmlColour(base.back_colour)
                                       : " BACKGROUND=" + Quoted(HtmlEscaped(options.back));
    // What every cell of a style writes the same way, made once per style.
    std::vector<std::string> backs, opens, closes;
    for (const cell_style_type* style : styles.All()) {
        backs.push_back(options.back.empty() ? " BGCOLOR=" + HtmlColour(style->back_colour) : "");
        const long points = std::lround(SaneSize(style->size));
        // HTML font sizes run from 1 to 7. The division drops the remainder: 10 points gives 2, 12
        // gives 3, and 36 gives 9, cut to 7.
        const long size = std::clamp<long>(points / 4, 1, 7);
        std::string open = "<FONT COLOR=" + HtmlColour(style->text_colour) +
                           " FACE=" + Quoted(HtmlEscaped(style->font)) +
                           " SIZE=" + std::to_string(size) + ">";
        // Closing tags come in the reverse order of the opening ones so that they nest; the end of
        // the cell is included, leaving the cell loop only the text to put between.
        std::string close;
        if (style->bold) open += "<B>";
        if (style->italic) open += "<I>";
        if (style->strikeout) open += "<S>";
        if (style->underline) open += "<U>";
        if (style->underline) close += "</U>";
        if (style->strikeout) close += "</S>";
        if (style->italic) close += "</I>";
        if (style->bold) close += "</B>";
        close += "</FONT></TD>";
        opens.push_back(open);
        closes.push_back(close);
    }
    std::string out;
    Line(out, "<HTML>");
    Line(out, "<HEAD>");
    Line(out, "<TITLE>QUORIN Table</TITLE>");
    Line(out, "</HEAD>");
    Line(out, "<BODY" + background + ">");
    Line(out, std::string("<DIV") + DivAlign(options.align) + ">");
    Line(out, "");
    Line(out, "<!--");
    Line(out, "Generated by the QUORIN ExpTable command");
    Line(out, "-->");
    Line(out, "");
    Line(out, "<TABLE" + background + " BORDER=" + (options.border ? "2" : "0") +
                  " CELLPADDING=2 CELLSPACING=0 COLS=" + std::to_string(columns) +
                  " ID=\"QUORIN_TABLE\">");
    for (int l = 1; l <= lines; ++l) {
        Line(out, "<TR>");
        // The loop has no step of its own: c moves on by span + 1 at the end, since cells covered
        // by a COLSPAN must not be written again. With span 2 the cell gets COLSPAN=3 and the next
        // one is c + 3.
        for (int c = 1; c <= columns;) {
            const cell_style_type& style = styles.Of(l, c);
            const bool computed = cells.Computed(l, c);
            const int alignment = styles.Alignment(style, computed);
            std::string text;
            int span = 0;
            if (computed) {
                text = CellTextRaw(table, l, c);
            } else {
                cell_neighbours counts;
                text = CellTextMerged(table, l, c, columns, counts);
                // Left-aligned text spans all the neighbours counted to its right, other
                // alignments only those counted in right_with_text. Computed cells keep span 0.
                span = alignment == 0 ? counts.right : counts.right_with_text;
            }
            const std::size_t k = styles.Index(style);
            out += "  <TD";
            // An alignment outside 0 to 2 writes no attribute and leaves the choice to the
            // browser.
            if (alignment >= 0 && alignment <= 2)
                out += alignment == 0   ? " ALIGN=LEFT"
                       : alignment == 1 ? " ALIGN=RIGHT"
                                        : " ALIGN=CENTER";
            out += backs[k];
            if (span > 0) out += " COLSPAN=" + std::to_string(span + 1);
            out += " NOWRAP>";
            out += opens[k];
            // Only a text the table file stored may pass as markup: texts from banks and
            // expressions are always escaped.
            out += HtmlCellText(text, table.TextCellMarked(l, c));
            out += closes[k];
            out += LineEnd;
            c += span + 1;
        }
        Line(out, "</TR>");
    }
    Line(out, "</TABLE>");
    Line(out, "");
    Line(out, "</DIV>");
    Line(out, "</BODY>");
    Line(out, "</HTML>");
    return WriteAll(file, out);
}

}  // namespace quorin
