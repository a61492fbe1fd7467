// The workbook kind: Office Open XML written through libxlsxwriter (every sheet, its cells with
// their fonts, fills, alignment, borders and date formats, column widths and row heights) and
// read back with minizip and expat (values, shared and inline strings, error values, dates by
// their number formats, fonts, fills, alignment, borders, widths and heights). A part larger
// than the reader keeps, a cell outside the sheet or an index outside its table refuses the file.
#include <expat.h>
#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "invoke/excelhost/sheet_files.h"
#include "platform/com/variant.h"
#include "platform/profile/file_replace.h"

namespace quorin::excelhost {

namespace {

// 256 MiB. It also keeps each part's size within an int, which is the type WalkXml hands to expat.
constexpr std::size_t kMaxPart = 256u << 20;

// An outcome that carries a reason is a failure; success is returned as an empty outcome.
FileOutcome Refused(std::string reason) {
    return FileOutcome{std::move(reason)};
}

// ---- writing

lxw_color_t LxwColor(ui::Color color) {
    // Swaps the outer bytes: ui::Color keeps red in the lowest byte and the library wants it in
    // the highest, so 0x0000ff becomes 0xff0000. Green stays in place.
    return ((color & 0xff) << 16) | (color & 0xff00) | ((color >> 16) & 0xff);
}

// The counterpart of SpreadBorder, which maps the names in the file back to these numbers; a
// change to one needs the same change in the other. Style 1 and unlisted numbers give a thin line.
std::uint8_t LxwBorder(int style) {
    switch (style) {
        case 2:
            return LXW_BORDER_DASHED;
        case 3:
            return LXW_BORDER_DOTTED;
        case 4:
            return LXW_BORDER_DASH_DOT;
        case 5:
            return LXW_BORDER_DASH_DOT_DOT;
        case 6:
            return LXW_BORDER_DOUBLE;
        default:
            return LXW_BORDER_THIN;
    }
}

// One format for each distinct style, made once per workbook.
class FormatCache {
  public:
    // The workbook owns the formats made here and frees them in workbook_close, so the cache must
    // not be used after that call.
    explicit FormatCache(lxw_workbook* book) : book_(book) {}
    // Returns null for a cell without a date or any style, which the write calls take as the
    // default format, and also when the library cannot make a format.
    lxw_format* Of(const ui::SpreadStyle& style, bool date) {
        // A border style or colour is not tested, since without sides it draws nothing.
        if (!date && !style.font && !style.fore_color && !style.back_color && !style.h_align &&
            !style.border_sides)
            return nullptr;
        const std::string key = Key(style, date);
        if (const auto found = made_.find(key); found != made_.end()) return found->second;
        lxw_format* format = workbook_add_format(book_);
        if (!format) return nullptr;
        // A date is stored as a plain serial number; this number format is the only thing that
        // lets ReadSheet tell it from a number.
        if (date) format_set_num_format(format, kDateNumberFormat);
        if (style.font) {
            const ui::Font& f = *style.font;
            format_set_font_name(format, f.name.c_str());
            format_set_font_size(format, f.size);
            if (f.bold) format_set_bold(format);
            if (f.italic) format_set_italic(format);
            if (f.underline) format_set_underline(format, LXW_UNDERLINE_SINGLE);
            if (f.strikethrough) format_set_font_strikeout(format);
        }
        if (style.fore_color) format_set_font_color(format, LxwColor(*style.fore_color));
        if (style.back_color) {
            // A background colour shows only with a pattern. For a solid fill with this one colour
            // the library writes it as the fill's foreground, which is the element ReadStyles
            // takes the colour from.
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, LxwColor(*style.back_color));
        }
        if (style.h_align) {
            // 0 is left, 1 right and 2 centre, the same numbers ReadStyles gives back.
            const int a = *style.h_align;
            format_set_align(format, a == 1   ? LXW_ALIGN_RIGHT
                                     : a == 2 ? LXW_ALIGN_CENTER
                                              : LXW_ALIGN_LEFT);
        }
        // The sides are bits: 1 left, 2 right, 4 top, 8 bottom, so 12 draws top and bottom. One
        // line style and one colour serve all of them, defaulting to style 1 and colour 0.
        if (const int sides = style.border_sides.value_or(0); sides != 0) {
            const std::uint8_t line = LxwBorder(style.border_style.value_or(1));
            const lxw_color_t color = LxwColor(style.border_color.value_or(0));
            if (sides & 1) format_set_left(format, line), format_set_left_color(format, color);
            if (sides & 2) format_set_right(format, line), format_set_right_color(format, color);
            if (sides & 4) format_set_top(format, line), format_set_top_color(format, color);
            if (sides & 8) format_set_bottom(format, line), format_set_bottom_color(format, color);
        }
        made_.emplace(key, format);
        return format;
    }

  private:
    // Two styles share a format exactly when their keys match, so whatever Of applies has to be
    // part of the key. Unset fields stay empty between the bars, which keeps an unset alignment
    // apart from left, 0. A plain number cell with only text colour 255 gives "N||255|||0|1|0".
    static std::string Key(const ui::SpreadStyle& s, bool date) {
        std::string key = date ? "D|" : "N|";
        if (s.font)
            key += s.font->name + "|" + com::NumberText(s.font->size) + "|" +
                   std::to_string(s.font->bold) + std::to_string(s.font->italic) +
                   std::to_string(s.font->underline) + std::to_string(s.font->strikethrough);
        key += "|" + (s.fore_color ? std::to_string(*s.fore_color) : "");
        key += "|" + (s.back_color ? std::to_string(*s.back_color) : "");
        key += "|" + (s.h_align ? std::to_string(*s.h_align) : "");
        // Uses the same defaults as Of, so an unset border and one spelled out with the defaults
        // share one format.
        key += "|" + std::to_string(s.border_sides.value_or(0)) + "|" +
               std::to_string(s.border_style.value_or(1)) + "|" +
               std::to_string(s.border_color.value_or(0));
        return key;
    }
    lxw_workbook* book_;
    std::map<std::string, lxw_format*> made_;
};

// ---- reading: parts of the zip and an expat walk over them

class ZipFile {
  public:
    // Opening cannot report failure from here; the caller has to ask open() before reading.
    explicit ZipFile(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
    ~ZipFile() {
        if (zip_) unzClose(zip_);
    }
    // A copy would close the same handle a second time.
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;
    bool open() const { return zip_ != nullptr; }

    // The part's bytes; false when it is missing, too large or damaged.
    bool Read(const std::string& name, std::string& data) {
        // The 2 asks minizip to compare part names without regard to case.
        if (unzLocateFile(zip_, name.c_str(), 2) != UNZ_OK) return false;
        unz_file_info64 info{};
        // The size the header claims is checked before the buffer is allocated, so an oversized
        // part is refused without reserving memory for it.
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size > kMaxPart)
            return false;
        if (unzOpenCurrentFile(zip_) != UNZ_OK) return false;
        data.assign(static_cast<std::size_t>(info.uncompressed_size), '\0');
        std::size_t done = 0;
        bool ok = true;
        while (done < data.size()) {
            // Asks for at most 1 MiB at a time. A result of 0 before the buffer is full means that
            // the part is shorter than its header says, and a negative one is a read error.
            const int n = unzReadCurrentFile(
                zip_, data.data() + done,
                static_cast<unsigned>(std::min<std::size_t>(data.size() - done, 1u << 20)));
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // A part that holds more than its header says, or fails its check sum, is damaged.
        char extra = 0;
        if (ok && unzReadCurrentFile(zip_, &extra, 1) != 0) ok = false;
        // minizip compares the check sum when a fully read part is closed, so this result counts
        // as much as the reads do.
        if (unzCloseCurrentFile(zip_) != UNZ_OK) ok = false;
        return ok;
    }

  private:
    unzFile zip_;
};

// Element events with local names (namespaces stripped) and attributes by local name.
struct XmlWalk {
    // A handler left empty is skipped. Expat may deliver one run of text in several pieces, so a
    // text handler has to append and must not take a call as the whole text.
    std::function<void(const std::string&, const std::map<std::string, std::string>&)> start;
    std::function<void(const std::string&)> end;
    std::function<void(const char*, int)> text;
};

// The parser joins namespace and name with the byte 0x01, so the part after the last such byte is
// the local name. A name without a namespace comes back whole.
std::string LocalName(const char* name) {
    const char* sep = std::strrchr(name, '\x01');
    return sep ? sep + 1 : name;
}

// Runs the handlers over a whole document and returns false when it is not well-formed. Handlers
// cannot stop the walk, so callers that find a fault set a flag and check it afterwards; handlers
// may have run already when false is returned.
bool WalkXml(const std::string& data, XmlWalk& walk) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, '\x01'), &XML_ParserFree);
    if (!parser) return false;
    XML_SetUserData(parser.get(), &walk);
    // Expat takes plain function pointers, so these lambdas capture nothing and reach the walk
    // through the user data.
    XML_SetElementHandler(
        parser.get(),
        [](void* user, const XML_Char* name, const XML_Char** atts) {
            auto& w = *static_cast<XmlWalk*>(user);
            if (!w.start) return;
            std::map<std::string, std::string> attributes;
            // Expat passes names and values in turn, ended by a null pointer.
            for (int i = 0; atts[i] && atts[i + 1]; i += 2)
                attributes[LocalName(atts[i])] = atts[i + 1];
            w.start(LocalName(name), attributes);
        },
        [](void* user, const XML_Char* name) {
            auto& w = *static_cast<XmlWalk*>(user);
            if (w.end) w.end(LocalName(name));
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* user, const XML_Char* s, int len) {
        auto& w = *static_cast<XmlWalk*>(user);
        if (w.text) w.text(s, len);
    });
    return XML_Parse(parser.get(), data.data(), static_cast<int>(data.size()), 1) == XML_STATUS_OK;
}

// A missing attribute and an empty one look the same to the caller.
std::string Attribute(const std::map<std::string, std::string>& a, const char* name) {
    const auto found = a.find(name);
    return found == a.end() ? "" : found->second;
}

// The whole text has to be a number within low and high. Empty text leaves value as it was, which
// ReadStyles uses for its defaults of 0; other refused text may already have changed it.
bool ReadInt(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse
    // a good number.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool ReadReal(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod also accepts words such as "inf" and "nan", and gives infinity on overflow; the
    // finite check refuses them all.
    return *end == '\0' && std::isfinite(value);
}

// Takes six hex digits, or eight with the alpha first, which is dropped: "FFFF0000" gives Rgb(255,
// 0, 0).
std::optional<ui::Color> ColorOfRgb(const std::string& rgb) {
    if (rgb.size() != 8 && rgb.size() != 6) return std::nullopt;
    long long v = 0;
    char* end = nullptr;
    v = std::strtoll(rgb.c_str(), &end, 16);
    if (*end != '\0') return std::nullopt;
    return ui::Rgb(static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
                   static_cast<int>(v & 0xff));
}

// The file has more line names than the spread has styles, so medium weights fold into their thin
// kind, and names not listed, such as "thick", become the plain line, 1.
int SpreadBorder(const std::string& style) {
    if (style == "dashed" || style == "mediumDashed") return 2;
    if (style == "dotted" || style == "hair") return 3;
    if (style == "dashDot" || style == "mediumDashDot") return 4;
    if (style == "dashDotDot" || style == "mediumDashDotDot") return 5;
    if (style == "double") return 6;
    return 1;
}

// The cell formats of styles.xml as spread styles, with whether each shows a date.
struct CellFormats {
    // Both lists run in step and in the order of the file's cellXfs entries, because a cell names
    // its format by its position there.
    std::vector<ui::SpreadStyle> styles;
    std::vector<bool> dates;
};

// These numbers are the standard's built-in date and time formats. The file need not spell out a
// format code for them, so the number itself has to be recognised.
bool IsBuiltInDate(long long id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

// Works in one pass: number formats, fonts, fills and borders come before cellXfs in the part, so
// each xf can be resolved against finished tables as it is met.
bool ReadStyles(const std::string& data, CellFormats& formats) {
    std::map<long long, std::string> codes;
    struct Border {
        int sides = 0, style = 1;
        std::optional<ui::Color> color;
    };
    // A font is held as a whole style because its element also carries the text colour, which the
    // spread keeps outside the font.
    std::vector<ui::SpreadStyle> fonts, fills;
    std::vector<Border> borders;
    std::string section, side;
    bool bad = false;
    XmlWalk walk;
    walk.start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
        if (name == "numFmt") {
            long long id = 0;
            if (ReadInt(Attribute(a, "numFmtId"), 0, 100000, id))
                codes[id] = Attribute(a, "formatCode");
        } else if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" ||
                   name == "cellStyleXfs" || name == "dxfs") {
            // Elements count only within their own table. cellStyleXfs also holds xf elements, and
            // taking those as cell formats would shift each index the cells use.
            section = name;
        } else if (section == "fonts") {
            if (name == "font") {
                // Starting values for what the font's child elements leave out.
                fonts.emplace_back().font = ui::Font{"Calibri", 11};
                return;
            }
            if (fonts.empty()) return;
            ui::Font& f = *fonts.back().font;
            const std::string val = Attribute(a, "val");
            // The bare element, with no val, means on; only an explicit 0 or false turns it off.
            if (name == "b") f.bold = val != "0" && val != "false";
            if (name == "i") f.italic = val != "0" && val != "false";
            if (name == "strike") f.strikethrough = val != "0" && val != "false";
            if (name == "u") f.underline = val != "none";
            if (name == "name") f.name = val;
            if (name == "sz") {
                double size = 0;
                if (ReadReal(val, size) && size > 0 && size < 500) f.size = size;
            }
            // Black is left unset, as if no colour were given. A colour given without an rgb
            // value, such as a theme colour, is passed over as well.
            if (name == "color")
                if (auto c = ColorOfRgb(Attribute(a, "rgb")); c && *c != 0)
                    fonts.back().fore_color = c;
        } else if (section == "fills") {
            if (name == "fill") fills.emplace_back();
            if (name == "fgColor" && !fills.empty())
                if (auto c = ColorOfRgb(Attribute(a, "rgb"))) fills.back().back_color = c;
            if (name == "patternFill" && !fills.empty() && Attribute(a, "patternType") != "solid")
                fills.back().back_color.reset();
        } else if (section == "borders") {
            if (name == "border") {
                borders.emplace_back();
            } else if (!borders.empty() &&
                       (name == "left" || name == "right" || name == "top" || name == "bottom")) {
                // Remembered until the side's element ends, so that a color element inside it is
                // known to belong to a border line.
                side = name;
                const std::string style = Attribute(a, "style");
                if (!style.empty() && style != "none") {
                    borders.back().sides |= name == "left"    ? 1
                                            : name == "right" ? 2
                                            : name == "top"   ? 4
                                                              : 8;
                    // A spread style has one line style for all its sides, so the last side with a
                    // line decides it; the colour is settled the same way.
                    borders.back().style = SpreadBorder(style);
                }
            } else if (name == "color" && !borders.empty() && !side.empty()) {
                if (auto c = ColorOfRgb(Attribute(a, "rgb"))) borders.back().color = c;
            }
        } else if (section == "cellXfs") {
            if (name == "xf") {
                // An index the file leaves out stays 0, the first entry of its table.
                long long num = 0, font = 0, fill = 0, border = 0;
                ReadInt(Attribute(a, "numFmtId"), 0, 100000, num);
                ReadInt(Attribute(a, "fontId"), 0, 1 << 20, font);
                ReadInt(Attribute(a, "fillId"), 0, 1 << 20, fill);
                ReadInt(Attribute(a, "borderId"), 0, 1 << 20, border);
                // Index 0 is accepted even when its table is empty. A negative index turns into a
                // huge unsigned number here and is refused with the others.
                if (static_cast<std::size_t>(font) >= std::max<std::size_t>(fonts.size(), 1) ||
                    (fill != 0 && static_cast<std::size_t>(fill) >= fills.size()) ||
                    (border != 0 && static_cast<std::size_t>(border) >= borders.size())) {
                    bad = true;
                    return;
                }
                ui::SpreadStyle style;
                // Brings the font and the text colour together; the fill and border are laid over
                // it below.
                if (!fonts.empty()) style = fonts[static_cast<std::size_t>(font)];
                if (static_cast<std::size_t>(fill) < fills.size())
                    style.back_color = fills[static_cast<std::size_t>(fill)].back_color;
                if (static_cast<std::size_t>(border) < borders.size()) {
                    const Border& b = borders[static_cast<std::size_t>(border)];
                    if (b.sides != 0) {
                        style.border_sides = b.sides;
                        style.border_style = b.style;
                        if (b.color) style.border_color = b.color;
                    }
                }
                const auto code = codes.find(num);
                // A date is known by its built-in number or by the code the file declares for a
                // number of its own. Each xf adds to both lists, which keeps them in step.
                formats.dates.push_back(IsBuiltInDate(num) ||
                                        (code != codes.end() && IsDateNumberFormat(code->second)));
                formats.styles.push_back(std::move(style));
            } else if (name == "alignment" && !formats.styles.empty()) {
                // The alignment element sits inside its xf, so it belongs to the style added last.
                const std::string h = Attribute(a, "horizontal");
                if (h == "left") formats.styles.back().h_align = 0;
                if (h == "right") formats.styles.back().h_align = 1;
                if (h == "center") formats.styles.back().h_align = 2;
            }
        }
    };
    walk.end = [&](const std::string& name) {
        if (name == section) section.clear();
        if (name == side) side.clear();
    };
    return WalkXml(data, walk) && !bad;
}

// Each si element is one string, and cells name it by position. Text in several runs is joined, so
// runs "Gross " and "product" give "Gross product".
bool ReadSharedStrings(const std::string& data, std::vector<std::string>& strings) {
    bool in_t = false;
    int phonetic = 0;
    XmlWalk walk;
    walk.start = [&](const std::string& name, const std::map<std::string, std::string>&) {
        if (name == "si") strings.emplace_back();
        if (name == "rPh") ++phonetic;
        // Text inside rPh is a reading aid for the characters beside it and must not be added to
        // the string.
        if (name == "t") in_t = phonetic == 0 && !strings.empty();
    };
    walk.end = [&](const std::string& name) {
        if (name == "t") in_t = false;
        if (name == "rPh") --phonetic;
    };
    walk.text = [&](const char* s, int len) {
        if (in_t) strings.back().append(s, static_cast<std::size_t>(len));
    };
    return WalkXml(data, walk);
}

// Fills the sheet in one walk: the start of a c element settles position, type and format, the
// text handler collects value and formula, and its end turns them into a cell. After the first
// error the start and end handlers do nothing, and the sheet may be left partly filled.
bool ReadSheet(const std::string& data, const std::vector<std::string>& strings,
               const CellFormats& formats, SheetImage& sheet, std::string& error) {
    // The position of the last row and cell read, from which an element without a reference of its
    // own counts on.
    int row = 0, col = 0;
    std::string type, value, formula;
    long long style = -1;
    bool in_cell = false, in_v = false, in_f = false, in_t = false;
    XmlWalk walk;
    auto fail = [&](std::string reason) {
        // Keeps the first reason; later ones are only consequences.
        if (error.empty()) error = std::move(reason);
    };
    walk.start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
        if (!error.empty()) return;
        if (name == "row") {
            long long r = 0;
            const std::string at = Attribute(a, "r");
            if (at.empty()) {
                ++row;
            } else if (ReadInt(at, 1, kMaxSheetRows, r)) {
                row = static_cast<int>(r);
            } else {
                fail("A row lies outside the sheet");
                return;
            }
            col = 0;
            double height = 0;
            // Only heights marked as set by hand are kept, and only from 0 to 409; others are
            // ignored without refusing the file.
            if (Attribute(a, "customHeight") == "1" && ReadReal(Attribute(a, "ht"), height) &&
                height >= 0 && height <= 409)
                sheet.row_heights[row] = height;
        } else if (name == "col") {
            long long first = 0, last = 0;
            double width = 0;
            // The first column is the lower bound for the last, so a reversed span is refused too.
            if (!ReadInt(Attribute(a, "min"), 1, kMaxSheetCols, first) ||
                !ReadInt(Attribute(a, "max"), first, kMaxSheetCols, last)) {
                fail("A column lies outside the sheet");
                return;
            }
            // A span of more than 256 columns is passed over, which keeps one width meant for the
            // whole sheet from becoming an entry per column.
            if (ReadReal(Attribute(a, "width"), width) && width >= 0 && width <= 255 &&
                last - first < 256)
                for (long long c = first; c <= last; ++c)
                    sheet.col_widths[static_cast<int>(c)] = width;
        } else if (name == "c") {
            const std::string at = Attribute(a, "r");
            // Without a reference the cell follows the one before it: after B3 comes C3.
            int r = row, c = col + 1;
            if (!at.empty() && !ParseCellReference(at, r, c)) {
                fail("A cell lies outside the sheet");
                return;
            }
            // Catches a cell that stands before any row, and one counted on past the last column.
            if (r < 1 || c > kMaxSheetCols) {
                fail("A cell lies outside the sheet");
                return;
            }
            row = r, col = c;
            type = Attribute(a, "t");
            // -1 means that the cell names no format; later steps test for it before they index
            // the format lists.
            style = -1;
            const std::string s = Attribute(a, "s");
            if (!s.empty() &&
                !ReadInt(s, 0, static_cast<long long>(formats.styles.size()) - 1, style)) {
                fail("A cell names a format the workbook does not hold");
                return;
            }
            value.clear(), formula.clear();
            in_cell = true;
        } else if (in_cell) {
            // Each element inside the cell sets all three flags anew, so text is collected only
            // directly inside v, f or t.
            in_v = name == "v";
            in_f = name == "f";
            in_t = name == "t";
        }
    };
    walk.text = [&](const char* s, int len) {
        if (!in_cell) return;
        if (in_v || in_t) value.append(s, static_cast<std::size_t>(len));
        if (in_f) formula.append(s, static_cast<std::size_t>(len));
    };
    walk.end = [&](const std::string& name) {
        if (!error.empty()) return;
        if (name == "v" || name == "f" || name == "t") {
            in_v = in_f = in_t = false;
            return;
        }
        if (name != "c" || !in_cell) return;
        in_cell = false;
        CellValue cell;
        if (type == "s") {
            long long index = 0;
            if (!ReadInt(value, 0, static_cast<long long>(strings.size()) - 1, index)) {
                fail("A cell names a text the workbook does not hold");
                return;
            }
            cell = CellValue::Text(strings[static_cast<std::size_t>(index)]);
        } else if (type == "inlineStr" || type == "str") {
            const int code = ErrorCode(value);
            // An error's name counts as an error only next to a formula. The "=NA()" that
            // WriteOpenXml stores with the result "#N/A" therefore comes back as an error, while
            // the same words typed as text stay text.
            cell = code != 0 && !formula.empty() ? CellValue::Error(code) : CellValue::Text(value);
            if (value.empty() && formula.empty()) cell = CellValue();
        } else if (type == "e") {
            const int code = ErrorCode(value);
            // A name ErrorCode does not know still has to end as an error and not as text, so it
            // gets 2015.
            cell = CellValue::Error(code != 0 ? code : 2015);
        } else if (type == "b") {
            // Cells have no kind for truth values, so they are kept as their words.
            cell = CellValue::Text(value == "1" ? "TRUE" : "FALSE");
        } else if (!value.empty()) {
            double number = 0;
            if (!ReadReal(value, number)) {
                fail("A number of the sheet is damaged");
                return;
            }
            // The format alone makes the number a date; the style test comes first because -1 is
            // no index.
            const bool date = style >= 0 && formats.dates[static_cast<std::size_t>(style)];
            cell = date ? CellValue::Date(number) : CellValue::Number(number);
        } else if (formula == "NA()") {
            // The formula was saved without a result, but its value is known.
            cell = CellValue::Error(com::ErrorNotAvailable);
        }
        // NA() stands for the error value itself, so it is not also kept as a formula.
        const bool own_formula = !formula.empty() && formula != "NA()";
        // A cell with no value, format or formula is not stored, which keeps the map to cells that
        // matter.
        if (cell.kind == CellValue::Kind::Empty && style < 0 && !own_formula) return;
        SheetCell& slot = sheet.cells[{row, col}];
        slot.value = std::move(cell);
        // The file stores formulas without the leading "=", which the sheet's cells carry.
        if (own_formula) slot.formula = "=" + formula;
        if (style >= 0) slot.style = formats.styles[static_cast<std::size_t>(style)];
    };
    // A walk that breaks off is reported only if no handler has already given a more exact reason.
    if (!WalkXml(data, walk)) fail("A sheet of the workbook is not well-formed");
    return error.empty();
}

// A relationship target as a part name inside the zip.
std::string PartName(const std::string& target) {
    // A target starting with "/" counts from the root of the zip and others from the folder of the
    // workbook part: "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    if (!target.empty() && target[0] == '/') return target.substr(1);
    return "xl/" + target;
}

}  // namespace

// The workbook is written in full to a temporary file, and Commit puts it in place of the old one
// only when each step before it has succeeded.
FileOutcome WriteOpenXml(const WorkbookImage& book, const std::string& path) {
    if (book.sheets.empty()) return Refused("The workbook has no sheet to save");
    platform::FileReplacement replacement(path);
    if (!replacement.IsOpen()) return Refused("Cannot write the file " + path);
    lxw_workbook_options options{};
    std::string temp = replacement.TempPath();
    lxw_workbook* workbook = workbook_new_opt(temp.c_str(), &options);
    if (!workbook) return Refused("Cannot write the file " + path);
    FormatCache formats(workbook);
    bool ok = true;
    for (const SheetImage& sheet : book.sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(workbook, sheet.name.c_str());
        // The library refuses some sheet names, such as repeated ones. The loop ends, but the
        // workbook still has to be closed below.
        if (!ws) {
            ok = false;
            break;
        }
        // The image counts rows and columns from 1 and the library from 0, hence the - 1 here and
        // for rows and cells below.
        for (const auto& [col, width] : sheet.col_widths)
            worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1),
                                 static_cast<lxw_col_t>(col - 1), width, nullptr);
        for (const auto& [row, height] : sheet.row_heights)
            worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr);
        for (const auto& [at, cell] : sheet.cells) {
            const auto r = static_cast<lxw_row_t>(at.first - 1);
            const auto c = static_cast<lxw_col_t>(at.second - 1);
            const CellValue& v = cell.value;
            lxw_format* format = formats.Of(cell.style, v.kind == CellValue::Kind::Date);
            lxw_error e = LXW_NO_ERROR;
            switch (v.kind) {
                case CellValue::Kind::Empty:
                    // An empty cell is written only for the sake of its format.
                    if (format) e = worksheet_write_blank(ws, r, c, format);
                    break;
                case CellValue::Kind::Number:
                case CellValue::Kind::Date:
                    e = worksheet_write_number(ws, r, c, v.number, format);
                    break;
                case CellValue::Kind::Text:
                    // An empty text goes out as a blank, so it is read back as an empty cell and
                    // not as a text.
                    e = v.text.empty() ? worksheet_write_blank(ws, r, c, format)
                                       : worksheet_write_string(ws, r, c, v.text.c_str(), format);
                    break;
                // Only the not-available error is written as a formula. Any other goes out as its
                // shown text, which ReadSheet reads back as text.
                case CellValue::Kind::Error:
                    // The error value comes back from its formula, with its name as the
                    // result a reader shows before recalculating.
                    e = static_cast<int>(v.number) == com::ErrorNotAvailable
                            ? worksheet_write_formula_str(ws, r, c, "=NA()", format, "#N/A")
                            : worksheet_write_string(ws, r, c, ShownText(v).c_str(), format);
                    break;
            }
            // A formula of the workbook's own functions is kept with the value it last gave.
            if (e == LXW_NO_ERROR && !cell.formula.empty())
                e = worksheet_write_formula_str(ws, r, c, cell.formula.c_str(), format,
                                                ShownText(v).c_str());
            if (e != LXW_NO_ERROR) ok = false;
        }
    }
    // Closing writes the file and frees the workbook with its formats, so it has to run even after
    // a failed step, and before Commit moves the file.
    const lxw_error closed = workbook_close(workbook);
    if (!ok || closed != LXW_NO_ERROR || !replacement.Commit())
        return Refused("Cannot write the file " + path);
    return {};
}

// Follows the file's own links: the workbook part names the sheets and their ids, the relations
// turn ids into part names, and the shared texts and formats are read before the sheets that refer
// to them by index.
FileOutcome ReadOpenXml(const std::string& path, WorkbookImage& book) {
    ZipFile zip(path);
    if (!zip.open()) return Refused("The file " + path + " is not a workbook");
    std::string data;
    if (!zip.Read("xl/workbook.xml", data))
        return Refused("The file " + path + " is not a workbook");
    struct SheetEntry {
        std::string name, id;
    };
    std::vector<SheetEntry> entries;
    XmlWalk walk;
    walk.start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
        // The attribute is r:id in the file, reduced to its local name; the sheets keep the order
        // of this list.
        if (name == "sheet") entries.push_back({Attribute(a, "name"), Attribute(a, "id")});
    };
    if (!WalkXml(data, walk) || entries.empty() || entries.size() > 4096)
        return Refused("The workbook's sheet list is damaged");
    std::map<std::string, std::string> targets;
    if (!zip.Read("xl/_rels/workbook.xml.rels", data))
        return Refused("The workbook's relations are missing");
    XmlWalk rels;
    rels.start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
        if (name == "Relationship") targets[Attribute(a, "Id")] = Attribute(a, "Target");
    };
    if (!WalkXml(data, rels)) return Refused("The workbook's relations are damaged");
    std::vector<std::string> strings;
    // A workbook without shared texts is valid, so a part that cannot be read leaves the list
    // empty. A cell that then names a text is refused by ReadSheet.
    if (zip.Read("xl/sharedStrings.xml", data) && !ReadSharedStrings(data, strings))
        return Refused("The workbook's texts are damaged");
    CellFormats formats;
    // Handled like the texts: with no formats read, a cell that names one is refused.
    if (zip.Read("xl/styles.xml", data) && !ReadStyles(data, formats))
        return Refused("The workbook's formats are damaged");
    // Sheets gather here first, so a refusal halfway leaves the caller's book as it was.
    WorkbookImage read;
    for (const SheetEntry& entry : entries) {
        const auto target = targets.find(entry.id);
        // The one buffer serves each part in turn, so a part has to be parsed before the next is
        // read.
        if (target == targets.end() || !zip.Read(PartName(target->second), data))
            return Refused("The sheet " + entry.name + " is missing");
        SheetImage sheet;
        sheet.name = entry.name;
        std::string error;
        if (!ReadSheet(data, strings, formats, sheet, error))
            return Refused("The sheet " + entry.name + ": " + error);
        read.sheets.push_back(std::move(sheet));
    }
    book = std::move(read);
    return {};
}

}  // namespace quorin::excelhost
