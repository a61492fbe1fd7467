// The host's automation objects: thin member tables over the model of host_model.h.
#include "invoke/excelhost/host.h"

#include <cctype>
#include <cmath>

#include "invoke/excelhost/host_model.h"
#include "platform/com/registry.h"

namespace quorin::excelhost {

namespace {

using com::Args;
using com::CallResult;
using com::Dispatch;
using com::DispatchPtr;
using com::Member;
using com::MemberTable;
using com::Param;
using com::Variant;
using com::VarType;

constexpr unsigned kGet = com::PropertyGet, kPut = com::PropertyPut, kMethod = com::Method;
const Param kAny{VarType::Variant, false};
const Param kOptional{VarType::Variant, true};

CallResult Value(Variant v) {
    return CallResult::Value(std::move(v));
}
CallResult Nothing() {
    return CallResult::Value(Variant());
}
CallResult HostFail(const Dispatch& self, std::string why) {
    return self.Fail(kHostError, std::move(why));
}

bool ToInt(const Variant& v, int& out) {
    Variant converted;
    if (com::ChangeType(v, VarType::I4, converted) != com::hr::Ok) return false;
    out = converted.int_value();
    return true;
}
bool ToBool(const Variant& v, bool& out) {
    Variant converted;
    if (com::ChangeType(v, VarType::Bool, converted) != com::hr::Ok) return false;
    out = converted.bool_value();
    return true;
}
bool ToText(const Variant& v, std::string& out) {
    Variant converted;
    if (com::ChangeType(v, VarType::Str, converted) != com::hr::Ok) return false;
    out = converted.text();
    return true;
}
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ---- a block of cells of one sheet; the objects below all work on one

struct Block {
    std::shared_ptr<HostWorkbook> book;
    HostSheet* sheet = nullptr;
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    bool live() const { return book && !book->closed(); }
    bool whole_columns() const { return row1 == 1 && row2 == kMaxSheetRows; }
    bool whole_rows() const { return col1 == 1 && col2 == kMaxSheetCols; }
    long long cells() const { return static_cast<long long>(row2 - row1 + 1) * (col2 - col1 + 1); }
};

// The most cells one call sets or formats one at a time.
constexpr long long kMaxCellsAtOnce = 1 << 20;

// A style merged into the block: whole columns and rows through the grid's own rule, small
// blocks cell by cell so that each keeps its other font fields.
template <typename Change>
void ChangeStyle(const Block& b, Change change) {
    if (b.whole_columns() || b.whole_rows() || b.cells() > kMaxCellsAtOnce) {
        ui::SpreadStyle style = b.sheet->Style(b.row1, b.col1);
        change(style);
        const int r1 = b.whole_columns() ? -1 : b.row1, r2 = b.whole_columns() ? -1 : b.row2;
        const int c1 = b.whole_rows() ? -1 : b.col1, c2 = b.whole_rows() ? -1 : b.col2;
        b.sheet->grid().SetBlockStyle(c1, r1, c2, r2, style);
        return;
    }
    for (int r = b.row1; r <= b.row2; ++r)
        for (int c = b.col1; c <= b.col2; ++c) {
            ui::SpreadStyle style = b.sheet->Style(r, c);
            change(style);
            ui::SpreadStyle only;
            only.font = style.font;
            only.fore_color = style.fore_color;
            only.back_color = style.back_color;
            only.h_align = style.h_align;
            only.border_sides = style.border_sides;
            only.border_style = style.border_style;
            only.border_color = style.border_color;
            b.sheet->SetStyle(r, c, r, c, only);
        }
}

ui::SpreadStyle TopLeftStyle(const Block& b) {
    return b.sheet->Style(b.row1, b.col1);
}

ui::Font FontOf(const ui::SpreadStyle& s) {
    return s.font.value_or(ui::Font{"Arial", 10});
}

// ---- Font, Interior, Border, Borders

class FontObject : public Dispatch {
  public:
    explicit FontObject(Block b) : block(std::move(b)) {}
    const MemberTable& Members() const override;
    Block block;
};

FontObject& FontSelf(Dispatch& d) {
    return static_cast<FontObject&>(d);
}

template <typename Field>
CallResult SetFont(Dispatch& self, Field field) {
    const Block& b = FontSelf(self).block;
    if (!b.live()) return HostFail(self, "The workbook is closed");
    ChangeStyle(b, [&](ui::SpreadStyle& s) {
        ui::Font f = FontOf(s);
        field(f);
        s.font = f;
    });
    return Nothing();
}

// The font's on/off properties (Bold, Italic, Strikethrough), one get and one put each.
template <bool ui::Font::*flag>
CallResult GetFontFlag(Dispatch& self, Args) {
    return Value(Variant::Bool(FontOf(TopLeftStyle(FontSelf(self).block)).*flag));
}

template <bool ui::Font::*flag>
CallResult PutFontFlag(Dispatch& self, Args a) {
    const bool on = a[0].Target().bool_value();
    return SetFont(self, [&](ui::Font& f) { f.*flag = on; });
}

const MemberTable& FontObject::Members() const {
    static const MemberTable table(
        "Excel.Font",
        {
            {1,
             "Name",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Str(FontOf(TopLeftStyle(FontSelf(self).block)).name));
             }},
            {1,
             "Name",
             kPut,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 const std::string name = a[0].Target().text();
                 return SetFont(self, [&](ui::Font& f) { f.name = name; });
             }},
            {2,
             "Size",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::R8(FontOf(TopLeftStyle(FontSelf(self).block)).size));
             }},
            {2,
             "Size",
             kPut,
             {{VarType::R8}},
             [](Dispatch& self, Args a) {
                 const double size = a[0].Target().real_value();
                 if (!(size >= 1 && size <= 409)) return HostFail(self, "Invalid font size");
                 return SetFont(self, [&](ui::Font& f) { f.size = size; });
             }},
            {3, "Bold", kGet, {}, GetFontFlag<&ui::Font::bold>},
            {3, "Bold", kPut, {{VarType::Bool}}, PutFontFlag<&ui::Font::bold>},
            {4, "Italic", kGet, {}, GetFontFlag<&ui::Font::italic>},
            {4, "Italic", kPut, {{VarType::Bool}}, PutFontFlag<&ui::Font::italic>},
            {5, "Strikethrough", kGet, {}, GetFontFlag<&ui::Font::strikethrough>},
            {5, "Strikethrough", kPut, {{VarType::Bool}}, PutFontFlag<&ui::Font::strikethrough>},
            {6,
             "Underline",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const bool on = FontOf(TopLeftStyle(FontSelf(self).block)).underline;
                 return Value(Variant::I4(on ? kUnderlineSingle : kUnderlineNone));
             }},
            {6,
             "Underline",
             kPut,
             {kAny},
             [](Dispatch& self, Args a) {
                 int style = 0;
                 bool on = false;
                 if (a[0].Target().type() == VarType::Bool)
                     on = a[0].Target().bool_value();
                 else if (ToInt(a[0].Target(), style))
                     on = style != kUnderlineNone && style != 0;
                 else
                     return self.Fail(com::hr::TypeMismatch);
                 return SetFont(self, [&](ui::Font& f) { f.underline = on; });
             }},
            {7,
             "Color",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const auto c = TopLeftStyle(FontSelf(self).block).fore_color;
                 return Value(Variant::I4(static_cast<std::int32_t>(c.value_or(0))));
             }},
            {7,
             "Color",
             kPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 const Block& b = FontSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 const auto color = static_cast<ui::Color>(a[0].Target().int_value() & 0xffffff);
                 ChangeStyle(b, [&](ui::SpreadStyle& s) { s.fore_color = color; });
                 return Nothing();
             }},
        });
    return table;
}

class InteriorObject : public Dispatch {
  public:
    explicit InteriorObject(Block b) : block(std::move(b)) {}
    const MemberTable& Members() const override {
        static const MemberTable table(
            "Excel.Interior",
            {
                {1,
                 "Color",
                 kGet,
                 {},
                 [](Dispatch& self, Args) {
                     const auto c =
                         TopLeftStyle(static_cast<InteriorObject&>(self).block).back_color;
                     return Value(Variant::I4(static_cast<std::int32_t>(c.value_or(0xffffff))));
                 }},
                {1,
                 "Color",
                 kPut,
                 {{VarType::I4}},
                 [](Dispatch& self, Args a) {
                     const Block& b = static_cast<InteriorObject&>(self).block;
                     if (!b.live()) return HostFail(self, "The workbook is closed");
                     const auto color =
                         static_cast<ui::Color>(a[0].Target().int_value() & 0xffffff);
                     ChangeStyle(b, [&](ui::SpreadStyle& s) { s.back_color = color; });
                     return Nothing();
                 }},
            });
        return table;
    }
    Block block;
};

int SideBits(int edge) {
    switch (edge) {
        case kEdgeLeft:
            return 1;
        case kEdgeRight:
            return 2;
        case kEdgeTop:
            return 4;
        case kEdgeBottom:
            return 8;
        default:
            return 0;
    }
}

int GridLine(int line_style) {
    switch (line_style) {
        case kLineDash:
            return 2;
        case kLineDot:
            return 3;
        case kLineDashDot:
            return 4;
        case kLineDashDotDot:
            return 5;
        case kLineDouble:
            return 6;
        default:
            return 1;
    }
}

int HostLine(int grid_line) {
    switch (grid_line) {
        case 2:
            return kLineDash;
        case 3:
            return kLineDot;
        case 4:
            return kLineDashDot;
        case 5:
            return kLineDashDotDot;
        case 6:
            return kLineDouble;
        default:
            return kLineContinuous;
    }
}

// One edge of a block, or all four (sides 15) for the Borders collection itself.
class BorderObject : public Dispatch {
  public:
    BorderObject(Block b, int s, const char* id) : block(std::move(b)), sides(s), prog_id(id) {}
    const MemberTable& Members() const override;
    Block block;
    int sides;
    const char* prog_id;
};

BorderObject& BorderSelf(Dispatch& d) {
    return static_cast<BorderObject&>(d);
}

CallResult BorderLineStyle(Dispatch& self) {
    const BorderObject& o = BorderSelf(self);
    const ui::SpreadStyle s = TopLeftStyle(o.block);
    if ((s.border_sides.value_or(0) & o.sides) == 0) return Value(Variant::I4(kLineNone));
    return Value(Variant::I4(HostLine(s.border_style.value_or(1))));
}

CallResult SetBorderLineStyle(Dispatch& self, Args a) {
    BorderObject& o = BorderSelf(self);
    if (!o.block.live()) return HostFail(self, "The workbook is closed");
    const int line = a[0].Target().int_value();
    ChangeStyle(o.block, [&](ui::SpreadStyle& s) {
        int sides = s.border_sides.value_or(0);
        sides = line == kLineNone ? sides & ~o.sides : sides | o.sides;
        s.border_sides = sides;
        if (line != kLineNone) s.border_style = GridLine(line);
    });
    return Nothing();
}

CallResult BorderItem(Dispatch& self, Args a);

const MemberTable& BorderObject::Members() const {
    static const MemberTable border(
        "Excel.Border",
        {
            {1, "LineStyle", kGet, {}, [](Dispatch& self, Args) { return BorderLineStyle(self); }},
            {1, "LineStyle", kPut, {{VarType::I4}}, SetBorderLineStyle},
        });
    static const MemberTable borders(
        "Excel.Borders",
        {
            {0, "Item", kMethod | kGet, {{VarType::I4}}, BorderItem},
            {1, "LineStyle", kGet, {}, [](Dispatch& self, Args) { return BorderLineStyle(self); }},
            {1, "LineStyle", kPut, {{VarType::I4}}, SetBorderLineStyle},
        });
    return sides == 15 && std::string_view(prog_id) == "Excel.Borders" ? borders : border;
}

CallResult BorderItem(Dispatch& self, Args a) {
    const int bits = SideBits(a[0].Target().int_value());
    if (bits == 0) return HostFail(self, "There is no border of that index");
    return Value(Variant::Object(
        std::make_shared<BorderObject>(BorderSelf(self).block, bits, "Excel.Border")));
}

// ---- Range

CallResult CellValueVariant(const CellValue& v) {
    switch (v.kind) {
        case CellValue::Kind::Number:
            return Value(Variant::R8(v.number));
        case CellValue::Kind::Text:
            return Value(Variant::Str(v.text));
        case CellValue::Kind::Date:
            return Value(Variant::Date(v.number));
        case CellValue::Kind::Error:
            return Value(Variant::Error(static_cast<std::int32_t>(v.number)));
        default:
            return Nothing();
    }
}

// What a value given to a cell becomes; false for one no cell holds.
bool CellOfVariant(const Variant& given, CellValue& cell) {
    const Variant& v = given.Target();
    switch (v.type()) {
        case VarType::Empty:
        case VarType::Null:
            cell = CellValue();
            return true;
        case VarType::I2:
        case VarType::I4:
            cell = CellValue::Number(v.int_value());
            return true;
        case VarType::R8:
            if (!std::isfinite(v.real_value())) return false;
            cell = CellValue::Number(v.real_value());
            return true;
        case VarType::Bool:
            cell = CellValue::Text(v.bool_value() ? "TRUE" : "FALSE");
            return true;
        case VarType::Date:
            cell = CellValue::Date(v.real_value());
            return true;
        case VarType::Error:
            if (ErrorName(v.int_value()).empty()) return false;
            cell = CellValue::Error(v.int_value());
            return true;
        case VarType::Str:
            cell = v.text().empty() ? CellValue() : CellValue::Text(v.text());
            return true;
        default:
            return false;
    }
}

class RangeObject : public Dispatch {
  public:
    explicit RangeObject(Block b) : block(std::move(b)) {}
    const MemberTable& Members() const override;
    Block block;
};

RangeObject& RangeSelf(Dispatch& d) {
    return static_cast<RangeObject&>(d);
}

CallResult RangeOf(Block b) {
    return Value(Variant::Object(std::make_shared<RangeObject>(std::move(b))));
}

int AlignOfHost(int align) {
    if (align == kAlignLeft) return 0;
    if (align == kAlignRight) return 1;
    if (align == kAlignCenter) return 2;
    return -1;
}

const MemberTable& RangeObject::Members() const {
    static const MemberTable table(
        "Excel.Range",
        {
            {0,
             "Value",
             kGet | kMethod,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 return CellValueVariant(b.sheet->Value(b.row1, b.col1));
             }},
            {0,
             "Value",
             kPut,
             {kAny},
             [](Dispatch& self, Args a) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 CellValue cell;
                 if (!CellOfVariant(a[0], cell)) return self.Fail(com::hr::TypeMismatch);
                 if (b.cells() > kMaxCellsAtOnce) return HostFail(self, "The range is too large");
                 for (int r = b.row1; r <= b.row2; ++r)
                     for (int c = b.col1; c <= b.col2; ++c)
                         b.sheet->SetValue(r, c, cell);
                 return Nothing();
             }},
            {1,
             "HorizontalAlignment",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const auto a = TopLeftStyle(RangeSelf(self).block).h_align;
                 const int host = !a        ? kAlignGeneral
                                  : *a == 0 ? kAlignLeft
                                  : *a == 1 ? kAlignRight
                                            : kAlignCenter;
                 return Value(Variant::I4(host));
             }},
            {1,
             "HorizontalAlignment",
             kPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 const int align = AlignOfHost(a[0].Target().int_value());
                 if (align < 0 && a[0].Target().int_value() != kAlignGeneral)
                     return HostFail(self, "Invalid alignment");
                 ChangeStyle(b, [&](ui::SpreadStyle& s) {
                     if (align < 0)
                         s.h_align.reset();
                     else
                         s.h_align = align;
                 });
                 return Nothing();
             }},
            {2,
             "Font",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Object(std::make_shared<FontObject>(RangeSelf(self).block)));
             }},
            {3,
             "Interior",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(
                     Variant::Object(std::make_shared<InteriorObject>(RangeSelf(self).block)));
             }},
            {4,
             "Borders",
             kGet | kMethod,
             {{VarType::I4, true}},
             [](Dispatch& self, Args a) {
                 auto all =
                     std::make_shared<BorderObject>(RangeSelf(self).block, 15, "Excel.Borders");
                 if (!a.empty() && !a[0].Target().is_missing()) return BorderItem(*all, a);
                 return Value(Variant::Object(all));
             }},
            {5,
             "ColumnWidth",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 return Value(Variant::R8(b.sheet->ColumnWidth(b.col1)));
             }},
            {5,
             "ColumnWidth",
             kPut,
             {{VarType::R8}},
             [](Dispatch& self, Args a) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 const double width = a[0].Target().real_value();
                 if (!(width >= 0 && width <= 255))
                     return HostFail(self, "Unable to set the ColumnWidth property");
                 if (b.col2 - b.col1 >= kMaxSheetCols) return HostFail(self, "Too many columns");
                 for (int c = b.col1; c <= b.col2; ++c)
                     b.sheet->SetColumnWidth(c, width);
                 return Nothing();
             }},
            {6,
             "RowHeight",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 return Value(Variant::R8(b.sheet->RowHeight(b.row1)));
             }},
            {6,
             "RowHeight",
             kPut,
             {{VarType::R8}},
             [](Dispatch& self, Args a) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 const double height = a[0].Target().real_value();
                 if (!(height >= 0 && height <= 409))
                     return HostFail(self, "Unable to set the RowHeight property");
                 if (b.row2 - b.row1 >= 65536) return HostFail(self, "Too many rows");
                 for (int r = b.row1; r <= b.row2; ++r)
                     b.sheet->SetRowHeight(r, height);
                 return Nothing();
             }},
        });
    return table;
}

// "A1", "A1:C3", "A:C" or "2:5" as a block of the sheet.
bool ParseAddress(const std::string& text, Block& b) {
    const std::string address = Upper(text);
    const std::size_t colon = address.find(':');
    const std::string first = address.substr(0, colon);
    const std::string last = colon == std::string::npos ? first : address.substr(colon + 1);
    auto all_letters = [](const std::string& s) {
        return !s.empty() && s.size() <= 3 &&
               s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    };
    auto all_digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 7 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    auto column = [](const std::string& s) {
        int c = 0;
        for (char ch : s)
            c = c * 26 + (ch - 'A' + 1);
        return c;
    };
    if (all_letters(first) && all_letters(last)) {
        b.row1 = 1, b.row2 = kMaxSheetRows;
        b.col1 = column(first), b.col2 = column(last);
    } else if (all_digits(first) && all_digits(last)) {
        b.col1 = 1, b.col2 = kMaxSheetCols;
        b.row1 = std::stoi(first), b.row2 = std::stoi(last);
    } else if (!ParseCellReference(first, b.row1, b.col1) ||
               !ParseCellReference(last, b.row2, b.col2)) {
        return false;
    }
    if (b.row1 > b.row2) std::swap(b.row1, b.row2);
    if (b.col1 > b.col2) std::swap(b.col1, b.col2);
    return b.row1 >= 1 && b.col1 >= 1 && b.row2 <= kMaxSheetRows && b.col2 <= kMaxSheetCols;
}

// Cells(row, column), Range(address), Columns(index), Rows(index) of a sheet.
CallResult SheetCells(const Dispatch& self, std::shared_ptr<HostWorkbook> book, HostSheet* sheet,
                      Args a) {
    Block b{std::move(book), sheet, 1, 1, kMaxSheetRows, kMaxSheetCols};
    if (!b.live()) return HostFail(self, "The workbook is closed");
    if (a.empty() || a[0].Target().is_missing()) return RangeOf(b);
    int row = 0, col = 0;
    std::string name;
    if (!ToInt(a[0], row)) return self.Fail(com::hr::TypeMismatch);
    if (a.size() < 2 || a[1].Target().is_missing()) return HostFail(self, "Give a row and column");
    if (a[1].Target().type() == VarType::Str) {
        int ignored = 0;
        if (!ParseCellReference(a[1].Target().text() + "1", ignored, col))
            return HostFail(self, "Invalid column");
    } else if (!ToInt(a[1], col)) {
        return self.Fail(com::hr::TypeMismatch);
    }
    if (row < 1 || row > kMaxSheetRows || col < 1 || col > kMaxSheetCols)
        return HostFail(self, "Application-defined or object-defined error");
    b.row1 = b.row2 = row;
    b.col1 = b.col2 = col;
    return RangeOf(b);
}

CallResult SheetRange(const Dispatch& self, std::shared_ptr<HostWorkbook> book, HostSheet* sheet,
                      Args a) {
    Block b{std::move(book), sheet};
    if (!b.live()) return HostFail(self, "The workbook is closed");
    std::string first, last;
    if (!ToText(a[0], first)) return self.Fail(com::hr::TypeMismatch);
    if (a.size() > 1 && !a[1].Target().is_missing()) {
        if (!ToText(a[1], last)) return self.Fail(com::hr::TypeMismatch);
        first += ":" + last;
    }
    if (!ParseAddress(first, b)) return HostFail(self, "Method 'Range' failed");
    return RangeOf(b);
}

CallResult SheetLines(const Dispatch& self, std::shared_ptr<HostWorkbook> book, HostSheet* sheet,
                      Args a, bool columns) {
    Block b{std::move(book), sheet, 1, 1, kMaxSheetRows, kMaxSheetCols};
    if (!b.live()) return HostFail(self, "The workbook is closed");
    if (a.empty() || a[0].Target().is_missing()) return RangeOf(b);
    int index = 0;
    if (a[0].Target().type() == VarType::Str) {
        const std::string text = a[0].Target().text();
        const std::string address = text.find(':') == std::string::npos ? text + ":" + text : text;
        if (!ParseAddress(address, b)) return HostFail(self, "Invalid index");
        return RangeOf(b);
    }
    if (!ToInt(a[0], index)) return self.Fail(com::hr::TypeMismatch);
    if (index < 1 || index > (columns ? kMaxSheetCols : kMaxSheetRows))
        return HostFail(self, "Invalid index");
    if (columns)
        b.col1 = b.col2 = index;
    else
        b.row1 = b.row2 = index;
    return RangeOf(b);
}

// ---- Worksheet

class SheetObject : public Dispatch {
  public:
    SheetObject(std::shared_ptr<HostApp> a, std::shared_ptr<HostWorkbook> b, HostSheet* s)
        : app(std::move(a)), book(std::move(b)), sheet(s) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    std::shared_ptr<HostWorkbook> book;
    HostSheet* sheet;
};

SheetObject& SheetSelf(Dispatch& d) {
    return static_cast<SheetObject&>(d);
}

// SaveAs of a sheet or workbook: the file format, when given, must be one the host writes.
CallResult SaveBookAs(const Dispatch& self, HostWorkbook& book, Args a) {
    if (book.closed()) return HostFail(self, "The workbook is closed");
    std::string path;
    if (!ToText(a[0], path)) return self.Fail(com::hr::TypeMismatch);
    int format = FormatWorkbook;
    if (a.size() > 1 && !a[1].Target().is_missing() && !ToInt(a[1], format))
        return self.Fail(com::hr::TypeMismatch);
    const FileOutcome saved = book.SaveAs(path, format);
    if (!saved.ok()) return HostFail(self, saved.error);
    return Nothing();
}

const MemberTable& SheetObject::Members() const {
    static const MemberTable table(
        "Excel.Worksheet",
        {
            {1,
             "Name",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Str(SheetSelf(self).sheet->name()));
             }},
            {1,
             "Name",
             kPut,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 SheetObject& o = SheetSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 const std::string name = a[0].Target().text();
                 if (!o.book->IsFreeSheetName(name, o.sheet))
                     return HostFail(self, "Cannot rename a sheet to " + name);
                 o.sheet->SetName(name);
                 o.book->RefreshTabs();
                 return Nothing();
             }},
            {2,
             "Activate",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 SheetObject& o = SheetSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 for (std::size_t i = 0; i < o.book->sheet_count(); ++i)
                     if (&o.book->sheet(i) == o.sheet) o.book->ActivateSheet(i);
                 o.app->ActivateBook(o.book);
                 return Nothing();
             }},
            {3,
             "SaveAs",
             kMethod,
             {kAny, kOptional},
             [](Dispatch& self, Args a) { return SaveBookAs(self, *SheetSelf(self).book, a); }},
            {4,
             "Cells",
             kGet | kMethod,
             {kOptional, kOptional},
             [](Dispatch& self, Args a) {
                 return SheetCells(self, SheetSelf(self).book, SheetSelf(self).sheet, a);
             }},
            {5,
             "Range",
             kGet | kMethod,
             {kAny, kOptional},
             [](Dispatch& self, Args a) {
                 return SheetRange(self, SheetSelf(self).book, SheetSelf(self).sheet, a);
             }},
            {6,
             "Columns",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 return SheetLines(self, SheetSelf(self).book, SheetSelf(self).sheet, a, true);
             }},
            {7,
             "Rows",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 return SheetLines(self, SheetSelf(self).book, SheetSelf(self).sheet, a, false);
             }},
        });
    return table;
}

CallResult SheetOf(const std::shared_ptr<HostApp>& app, const std::shared_ptr<HostWorkbook>& book,
                   std::size_t index) {
    return Value(Variant::Object(std::make_shared<SheetObject>(app, book, &book->sheet(index))));
}

// ---- Sheets of a workbook

class SheetsObject : public Dispatch {
  public:
    SheetsObject(std::shared_ptr<HostApp> a, std::shared_ptr<HostWorkbook> b)
        : app(std::move(a)), book(std::move(b)) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    std::shared_ptr<HostWorkbook> book;
};

SheetsObject& SheetsSelf(Dispatch& d) {
    return static_cast<SheetsObject&>(d);
}

const MemberTable& SheetsObject::Members() const {
    static const MemberTable table(
        "Excel.Sheets",
        {
            {0,
             "Item",
             kGet | kMethod,
             {kAny},
             [](Dispatch& self, Args a) {
                 SheetsObject& o = SheetsSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 int index = 0;
                 if (a[0].Target().type() == VarType::Str) {
                     const int found = o.book->FindSheet(a[0].Target().text());
                     if (found < 0) return self.Fail(com::hr::BadIndex);
                     return SheetOf(o.app, o.book, static_cast<std::size_t>(found));
                 }
                 if (!ToInt(a[0], index)) return self.Fail(com::hr::TypeMismatch);
                 if (index < 1 || static_cast<std::size_t>(index) > o.book->sheet_count())
                     return self.Fail(com::hr::BadIndex);
                 return SheetOf(o.app, o.book, static_cast<std::size_t>(index - 1));
             }},
            {1,
             "Count",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const SheetsObject& o = SheetsSelf(self);
                 return Value(Variant::I4(
                     o.book->closed() ? 0 : static_cast<std::int32_t>(o.book->sheet_count())));
             }},
            {2,
             "Add",
             kMethod,
             {kOptional, kOptional, kOptional, kOptional},
             [](Dispatch& self, Args) {
                 SheetsObject& o = SheetsSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 o.book->AddSheet();
                 return SheetOf(o.app, o.book, o.book->active_sheet());
             }},
        });
    return table;
}

// ---- Workbook

class WorkbookObject : public Dispatch {
  public:
    WorkbookObject(std::shared_ptr<HostApp> a, std::shared_ptr<HostWorkbook> b)
        : app(std::move(a)), book(std::move(b)) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    std::shared_ptr<HostWorkbook> book;
};

WorkbookObject& BookSelf(Dispatch& d) {
    return static_cast<WorkbookObject&>(d);
}

CallResult SheetsOf(const std::shared_ptr<HostApp>& app,
                    const std::shared_ptr<HostWorkbook>& book) {
    return Value(Variant::Object(std::make_shared<SheetsObject>(app, book)));
}

const MemberTable& WorkbookObject::Members() const {
    static const MemberTable table(
        "Excel.Workbook",
        {
            {1,
             "FullName",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Str(BookSelf(self).book->full_name()));
             }},
            {2,
             "Name",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::Str(BookSelf(self).book->name())); }},
            {3,
             "Activate",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 WorkbookObject& o = BookSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 o.app->ActivateBook(o.book);
                 return Nothing();
             }},
            {4,
             "FileFormat",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::I4(BookSelf(self).book->file_format()));
             }},
            {5,
             "Save",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 WorkbookObject& o = BookSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 const FileOutcome saved = o.book->Save();
                 if (!saved.ok()) return HostFail(self, saved.error);
                 return Nothing();
             }},
            {7,
             "Close",
             kMethod,
             {kOptional, kOptional},
             [](Dispatch& self, Args a) {
                 WorkbookObject& o = BookSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 bool save = false;
                 if (!a.empty() && !a[0].Target().is_missing() && !ToBool(a[0], save))
                     return self.Fail(com::hr::TypeMismatch);
                 if (save) {
                     std::string path;
                     if (a.size() > 1 && !a[1].Target().is_missing() && ToText(a[1], path)) {
                         const FileOutcome saved = o.book->SaveAs(path, o.book->file_format());
                         if (!saved.ok()) return HostFail(self, saved.error);
                     } else if (const FileOutcome saved = o.book->Save(); !saved.ok()) {
                         return HostFail(self, saved.error);
                     }
                 }
                 o.app->CloseBook(o.book);
                 return Nothing();
             }},
        });
    return table;
}

CallResult BookOf(const std::shared_ptr<HostApp>& app, const std::shared_ptr<HostWorkbook>& book) {
    return Value(Variant::Object(std::make_shared<WorkbookObject>(app, book)));
}

// ---- Workbooks

class WorkbooksObject : public Dispatch {
  public:
    explicit WorkbooksObject(std::shared_ptr<HostApp> a) : app(std::move(a)) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
};

std::shared_ptr<HostApp>& BooksApp(Dispatch& d) {
    return static_cast<WorkbooksObject&>(d).app;
}

const MemberTable& WorkbooksObject::Members() const {
    static const MemberTable table(
        "Excel.Workbooks", {
                               {0,
                                "Item",
                                kGet | kMethod,
                                {kAny},
                                [](Dispatch& self, Args a) {
                                    auto& app = BooksApp(self);
                                    auto& books = app->books();
                                    if (a[0].Target().type() == VarType::Str) {
                                        const std::string wanted = Upper(a[0].Target().text());
                                        for (const auto& book : books)
                                            if (Upper(book->name()) == wanted)
                                                return BookOf(app, book);
                                        return self.Fail(com::hr::BadIndex);
                                    }
                                    int index = 0;
                                    if (!ToInt(a[0], index))
                                        return self.Fail(com::hr::TypeMismatch);
                                    if (index < 1 || static_cast<std::size_t>(index) > books.size())
                                        return self.Fail(com::hr::BadIndex);
                                    return BookOf(app, books[static_cast<std::size_t>(index - 1)]);
                                }},
                               {1,
                                "Count",
                                kGet,
                                {},
                                [](Dispatch& self, Args) {
                                    return Value(Variant::I4(
                                        static_cast<std::int32_t>(BooksApp(self)->books().size())));
                                }},
                               {2,
                                "Add",
                                kMethod,
                                {kOptional},
                                [](Dispatch& self, Args) {
                                    auto& app = BooksApp(self);
                                    return BookOf(app, app->AddBook());
                                }},
                               {3,
                                "Open",
                                kMethod,
                                {kAny, kOptional, kOptional, kOptional, kOptional},
                                [](Dispatch& self, Args a) {
                                    auto& app = BooksApp(self);
                                    std::string path;
                                    if (!ToText(a[0], path))
                                        return self.Fail(com::hr::TypeMismatch);
                                    std::string error;
                                    std::shared_ptr<HostWorkbook> book = app->OpenBook(path, error);
                                    if (!book) return HostFail(self, error);
                                    return BookOf(app, book);
                                }},
                           });
    return table;
}

// ---- Application

class AppObject : public Dispatch {
  public:
    AppObject() : app(std::make_shared<HostApp>()) {}
    ~AppObject() override { app->CloseAll(); }
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    std::int32_t cookie = 0;
};

AppObject& AppSelf(Dispatch& d) {
    return static_cast<AppObject&>(d);
}

// The active sheet, or a failure when no workbook is open.
bool ActiveSheet(Dispatch& self, std::shared_ptr<HostWorkbook>& book, HostSheet*& sheet) {
    book = AppSelf(self).app->active_book();
    if (!book) return false;
    sheet = &book->sheet(book->active_sheet());
    return true;
}

CallResult NoWorkbook(const Dispatch& self) {
    return HostFail(self, "No workbook is open");
}

const MemberTable& AppObject::Members() const {
    static const MemberTable table(
        kHostProgId,
        {
            {1,
             "Caption",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::Str(AppSelf(self).app->caption)); }},
            {2,
             "WindowState",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::I4(AppSelf(self).app->window_state));
             }},
            {2,
             "WindowState",
             kPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 const int state = a[0].Target().int_value();
                 if (state != kWindowNormal && state != kWindowMinimized &&
                     state != kWindowMaximized)
                     return HostFail(self, "Unable to set the WindowState property");
                 AppSelf(self).app->window_state = state;
                 AppSelf(self).app->ShowWindows();
                 return Nothing();
             }},
            {3,
             "Visible",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::Bool(AppSelf(self).app->visible)); }},
            {3,
             "Visible",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 AppSelf(self).app->visible = a[0].Target().bool_value();
                 AppSelf(self).app->ShowWindows();
                 return Nothing();
             }},
            {4,
             "ScreenUpdating",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Bool(AppSelf(self).app->screen_updating));
             }},
            {4,
             "ScreenUpdating",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 AppSelf(self).app->screen_updating = a[0].Target().bool_value();
                 return Nothing();
             }},
            {5,
             "PromptForSummaryInfo",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Bool(AppSelf(self).app->prompt_for_summary_info));
             }},
            {5,
             "PromptForSummaryInfo",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 AppSelf(self).app->prompt_for_summary_info = a[0].Target().bool_value();
                 return Nothing();
             }},
            {6,
             "Workbooks",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 auto books = std::make_shared<WorkbooksObject>(AppSelf(self).app);
                 if (a.empty() || a[0].Target().is_missing()) return Value(Variant::Object(books));
                 return books->Call("Item", {a[0].Target()});
             }},
            {7,
             "ActiveWorkbook",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 auto book = AppSelf(self).app->active_book();
                 if (!book) return Nothing();
                 return BookOf(AppSelf(self).app, book);
             }},
            {8,
             "ActiveSheet",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 std::shared_ptr<HostWorkbook> book;
                 HostSheet* sheet = nullptr;
                 if (!ActiveSheet(self, book, sheet)) return Nothing();
                 return SheetOf(AppSelf(self).app, book, book->active_sheet());
             }},
            {9,
             "Worksheets",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 auto book = AppSelf(self).app->active_book();
                 if (!book) return NoWorkbook(self);
                 CallResult sheets = SheetsOf(AppSelf(self).app, book);
                 if (a.empty() || a[0].Target().is_missing()) return sheets;
                 return sheets.value.object()->Call("Item", {a[0].Target()});
             }},
            {10,
             "Sheets",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 auto book = AppSelf(self).app->active_book();
                 if (!book) return NoWorkbook(self);
                 CallResult sheets = SheetsOf(AppSelf(self).app, book);
                 if (a.empty() || a[0].Target().is_missing()) return sheets;
                 return sheets.value.object()->Call("Item", {a[0].Target()});
             }},
            {15,
             "Evaluate",
             kMethod,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 const std::string text = a[0].Target().text();
                 if (const int code = ErrorCode(text); code != 0)
                     return Value(Variant::Error(code));
                 double number = 0;
                 char* end = nullptr;
                 number = std::strtod(text.c_str(), &end);
                 if (!text.empty() && *end == '\0' && std::isfinite(number))
                     return Value(Variant::R8(number));
                 return HostFail(self, "Cannot evaluate " + text);
             }},
            {16,
             "Quit",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 AppObject& o = AppSelf(self);
                 o.app->CloseAll();
                 if (o.cookie != 0) {
                     const std::int32_t cookie = o.cookie;
                     o.cookie = 0;
                     com::RevokeActiveObject(cookie);
                 }
                 return Nothing();
             }},
        });
    return table;
}

}  // namespace

com::CallResult CreateHostApplication() {
    auto app = std::make_shared<AppObject>();
    app->cookie = com::RegisterActiveObject(kHostProgId, app);
    return CallResult::Value(Variant::Object(app));
}

}  // namespace quorin::excelhost
