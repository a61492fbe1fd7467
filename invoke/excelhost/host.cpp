// The host's automation objects: thin member tables over the model of host_model.h.
#include "invoke/excelhost/host.h"

#include <cctype>
#include <cmath>

#include "invoke/excelhost/host_commands.h"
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

// The kinds of access a table entry answers. They can be joined: an entry with kGet and kMethod
// answers both a property read and a method call, which members taking arguments need, since
// automation callers may write Cells(1, 2) or Item(3) as either. A read and a write of one
// property are two entries sharing the same id and name.
constexpr unsigned kGet = com::PropertyGet, kPut = com::PropertyPut, kMethod = com::Method;
// A parameter of any type: the table does no narrowing, so the handler has to test or convert the
// argument itself. Where an entry names a type instead, its handler reads int_value(), text() and
// the like with no test of its own, so the declared type and the accessor must be changed
// together.
const Param kAny{VarType::Variant, false};
// The true marks the parameter as one the caller may leave out. Handlers test for that in two
// ways, a list too short to hold the argument and an argument marked missing, as a caller can skip
// one in the middle and still give a later one.
const Param kOptional{VarType::Variant, true};

CallResult Value(Variant v) {
    return CallResult::Value(std::move(v));
}
CallResult Nothing() {
    return CallResult::Value(Variant());
}
// Failures that the host itself reports share the one code kHostError and differ in their text;
// wrong argument types and bad collection indexes go through self.Fail with a COM code instead.
CallResult HostFail(const Dispatch& self, std::string why) {
    return self.Fail(kHostError, std::move(why));
}

// Converts by the COM rules, so a number held as text may pass too. On failure out keeps what the
// caller put there, and ToBool and ToText below do the same; callers preset a default and call
// these when the argument is present.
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
// Used to compare names without regard to case. It works byte by byte, so the result has the same
// length and positions as the input. The cast to unsigned char is needed because toupper is
// undefined for negative values, which a plain char above 127 can have.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ---- a block of cells of one sheet; the objects below all work on one

struct Block {
    // Shared ownership, so that a range object a script still holds keeps its workbook object in
    // existence after the workbook was closed; live() then tells the two states apart.
    std::shared_ptr<HostWorkbook> book;
    // Not owned: it points at a sheet of book, so the two have to be set together and come from
    // the same workbook.
    HostSheet* sheet = nullptr;
    // Both corners count from 1 and are inclusive, with row1 <= row2 and col1 <= col2. B2:C4 is
    // row1 2, col1 2, row2 4, col2 3; a fresh block is the cell A1.
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    // Handlers that change the sheet, or that read its cells, ask this first and fail with a
    // message when it is false. It covers both a block without a workbook and one whose workbook
    // was closed.
    bool live() const { return book && !book->closed(); }
    // True when the block runs over the full height of the sheet, as A:C does. The whole sheet is
    // both whole columns and whole rows.
    bool whole_columns() const { return row1 == 1 && row2 == kMaxSheetRows; }
    bool whole_rows() const { return col1 == 1 && col2 == kMaxSheetCols; }
    // The cast comes before the multiplication, so the product is worked out in long long and a
    // block as large as the sheet does not overflow an int. For A1:C3 this is (3 - 1 + 1) * (3 - 1
    // + 1) = 9.
    long long cells() const { return static_cast<long long>(row2 - row1 + 1) * (col2 - col1 + 1); }
};

// The most cells one call sets or formats one at a time.
constexpr long long kMaxCellsAtOnce = 1 << 20;

// A style merged into the block: whole columns and rows through the grid's own rule, small
// blocks cell by cell so that each keeps its other font fields.
template <typename Change>
void ChangeStyle(const Block& b, Change change) {
    // The large case runs the change once, on a copy of the top left cell's style, and hands the
    // result to the grid for the whole block. That avoids a visit to each cell, at the price that
    // the other fields in that style come from the top left cell too.
    if (b.whole_columns() || b.whole_rows() || b.cells() > kMaxCellsAtOnce) {
        ui::SpreadStyle style = b.sheet->Style(b.row1, b.col1);
        change(style);
        // The grid takes -1 for a full extent. For the columns B:C the rows become -1 and the
        // columns stay 2 and 3; for the whole sheet all four are -1. A block that is merely large
        // keeps its real corners. Note that the grid call names columns before rows.
        const int r1 = b.whole_columns() ? -1 : b.row1, r2 = b.whole_columns() ? -1 : b.row2;
        const int c1 = b.whole_rows() ? -1 : b.col1, c2 = b.whole_rows() ? -1 : b.col2;
        b.sheet->grid().SetBlockStyle(c1, r1, c2, r2, style);
        return;
    }
    for (int r = b.row1; r <= b.row2; ++r)
        for (int c = b.col1; c <= b.col2; ++c) {
            ui::SpreadStyle style = b.sheet->Style(r, c);
            change(style);
            // Just the fields that the objects here can change are passed on; whatever else Style
            // reports for the cell is not written back. A new property set through ChangeStyle
            // must also be copied here, or it would work on whole columns and be lost on small
            // blocks.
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

// Property reads on a block answer for its top left cell and do not look whether the other cells
// agree. Reading Bold of A1:C3 gives the state of A1 alone.
ui::SpreadStyle TopLeftStyle(const Block& b) {
    return b.sheet->Style(b.row1, b.col1);
}

// A cell without a font of its own counts as Arial 10. As writes start from this value too,
// setting Bold on such a cell stores a complete font, Arial 10 bold, not just the one flag.
ui::Font FontOf(const ui::SpreadStyle& s) {
    return s.font.value_or(ui::Font{"Arial", 10});
}

// ---- Font, Interior, Border, Borders

class FontObject : public Dispatch {
  public:
    // The object keeps a copy of the block and no style, so each read or write goes to the sheet
    // as it is at that moment. Two Font objects taken from the same range therefore see each
    // other's changes.
    explicit FontObject(Block b) : block(std::move(b)) {}
    const MemberTable& Members() const override;
    Block block;
};

// An unchecked cast. It holds because a handler is reached through the member table of its own
// class, so self is of that class; a handler must not be put into the table of another one. The
// other ...Self helpers rest on the same rule.
FontObject& FontSelf(Dispatch& d) {
    return static_cast<FontObject&>(d);
}

// The common path of the font writes. The field callback changes one member of a full font, and
// ChangeStyle repeats that for each cell of a small block, so in a block of mixed fonts setting
// Size leaves each cell its own name and flags.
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
    // The flag is a member pointer given as a template argument, which makes each property a plain
    // function of its own that can stand in the table without any captured state.
    return Value(Variant::Bool(FontOf(TopLeftStyle(FontSelf(self).block)).*flag));
}

template <bool ui::Font::*flag>
CallResult PutFontFlag(Dispatch& self, Args a) {
    // The argument is read once before the cells are visited. The lambda may capture it by
    // reference, since ChangeStyle has finished with the callback by the time it returns.
    const bool on = a[0].Target().bool_value();
    return SetFont(self, [&](ui::Font& f) { f.*flag = on; });
}

// The table is built at the first call and then shared by all Font objects. That is why its
// handlers capture nothing and reach the object they serve through self.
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
                 // Written as a negated range test so that a NaN is refused as well: both
                 // comparisons are false for it, whereas size < 1 || size > 409 would let it
                 // through. Both 1 and 409 are accepted.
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
                 // The font keeps underlining as a flag only, so whichever style was set, an
                 // underlined cell reads back as kUnderlineSingle.
                 return Value(Variant::I4(on ? kUnderlineSingle : kUnderlineNone));
             }},
            {6,
             "Underline",
             kPut,
             {kAny},
             [](Dispatch& self, Args a) {
                 // The argument may be a Boolean or one of the host's style numbers, hence the
                 // untyped parameter. Numbers other than kUnderlineNone and 0 switch underlining
                 // on. The test for Bool comes first so that True and False are taken as on and
                 // off and not converted to numbers.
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
                 // A cell with no text colour of its own answers 0, which is black.
                 return Value(Variant::I4(static_cast<std::int32_t>(c.value_or(0))));
             }},
            {7,
             "Color",
             kPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 const Block& b = FontSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 // Just the low 24 bits are kept, so a negative or larger number still gives a
                 // colour: -1 becomes 0xffffff, white. No colour value is refused.
                 const auto color = static_cast<ui::Color>(a[0].Target().int_value() & 0xffffff);
                 ChangeStyle(b, [&](ui::SpreadStyle& s) { s.fore_color = color; });
                 return Nothing();
             }},
        });
    return table;
}

class InteriorObject : public Dispatch {
  public:
    // Works like the Font object, on the same kind of block, but touches the background colour
    // alone.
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
                     // A cell without a background answers white, 0xffffff, where the font's
                     // colour answers black; a script reading an unformatted cell thus sees the
                     // colours it is shown with.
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

// Turns the host's border index into the bits that a style's border_sides holds: left 1, right 2,
// top 4, bottom 8. The edge and the side constants of one direction give the same bit. As bits can
// be joined, 5 stands for left and top; 0 means that the index names no side known here.
int SideBits(int edge) {
    switch (edge) {
        case kEdgeLeft:
        case kSideLeft:
            return 1;
        case kEdgeRight:
        case kSideRight:
            return 2;
        case kEdgeTop:
        case kSideTop:
            return 4;
        case kEdgeBottom:
        case kSideBottom:
            return 8;
        default:
            return 0;
    }
}

// Line styles of the host to the numbers the grid uses, the inverse of HostLine below; a style
// added here needs its line there too. Anything not listed is drawn as 1, the continuous line, so
// an unknown style is not an error. kLineNone is handled by the caller, because no line is a
// matter of the sides and not of the style.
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

// The grid's number back to the host's constant. What GridLine folded into 1 reads back as
// kLineContinuous, so a style it did not know does not survive a round trip.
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
    // One class serves the collection and a single border, as both read and set LineStyle in the
    // same way and differ in the sides they cover and in whether they have Item.
    BorderObject(Block b, int s, const char* id) : block(std::move(b)), sides(s), prog_id(id) {}
    const MemberTable& Members() const override;
    Block block;
    // The bits of SideBits that this object reads and sets: 15, which is 1 + 2 + 4 + 8, for the
    // collection and a single bit for a border taken from it.
    int sides;
    // A plain pointer, not a copy, so the name must outlive the object; the constructor is given
    // string literals.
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
        // Adds or removes just this object's bits and leaves the other sides as they were. With
        // left and top set, 5, a line on the right gives 5 | 2 = 7, and taking away the left then
        // gives 7 & ~1 = 6.
        sides = line == kLineNone ? sides & ~o.sides : sides | o.sides;
        s.border_sides = sides;
        // A cell has one line style for all its sides, so setting the style of one side also
        // changes how the sides already drawn look. When a line is removed the stored style stays,
        // as the remaining sides still use it.
        if (line != kLineNone) s.border_style = GridLine(line);
    });
    return Nothing();
}

// Declared ahead because the table below names it, while its body builds further BorderObject
// values.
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
    // The name is compared by content through string_view; comparing the two char pointers would
    // depend on whether equal literals share one address. The collection's table differs by its
    // Item member, id 0, which in COM is the default member and lets a script write
    // Borders(index).
    return sides == 15 && std::string_view(prog_id) == "Excel.Borders" ? borders : border;
}

// The new object works on the same block as the collection it came from. SideBits returns one bit
// at most, so a border taken from here never has all four sides and gets the table without Item.
CallResult BorderItem(Dispatch& self, Args a) {
    const int bits = SideBits(a[0].Target().int_value());
    if (bits == 0) return HostFail(self, "There is no border of that index");
    return Value(Variant::Object(
        std::make_shared<BorderObject>(BorderSelf(self).block, bits, "Excel.Border")));
}

// ---- Range

CallResult CellValueVariant(const CellValue& v) {
    // The kind of the cell decides the type the caller sees. The number field serves three of
    // them: the value itself, the serial number of a date, and the code of an error. An empty cell
    // falls to the default and gives an empty Variant, not an empty text.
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
        // Clearing a cell is done by giving it Empty or Null; the empty text in the Str case below
        // has the same effect.
        case VarType::Null:
            cell = CellValue();
            return true;
        case VarType::I2:
        case VarType::I4:
            cell = CellValue::Number(v.int_value());
            return true;
        case VarType::R8:
            // Infinities and NaN have no form in a cell, so the caller gets a type mismatch and
            // the cell keeps its value.
            if (!std::isfinite(v.real_value())) return false;
            cell = CellValue::Number(v.real_value());
            return true;
        case VarType::Bool:
            // Cells have no Boolean kind here. True is kept as the text TRUE, so reading the value
            // back gives a text and not a Boolean.
            cell = CellValue::Text(v.bool_value() ? "TRUE" : "FALSE");
            return true;
        case VarType::Date:
            cell = CellValue::Date(v.real_value());
            return true;
        case VarType::Error:
            // An error is accepted only if ErrorName knows its code, since a cell has to show it
            // by name.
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

// These two are declared ahead because a range is returned by functions that stand before the
// Range class, and a range leads back to its sheet, whose class comes later still.
CallResult RangeOf(Block b);
CallResult RangeSheet(const Dispatch& self, const Block& b);

// A formula of the add-in code's functions is kept and, while calculation is automatic,
// calculated at once; any other text is the cell's value.
CallResult PutFormula(const Dispatch& self, const Block& b, Args a) {
    if (!b.live()) return HostFail(self, "The workbook is closed");
    // Unlike Value, which fills a block with one value, a formula is refused for more than one
    // cell, as nothing here shifts its references from cell to cell.
    if (b.cells() != 1) return HostFail(self, "Formulas go into one cell at a time");
    const std::string text = a[0].Target().text();
    // A lone = is no formula; with a size of 1 it goes on to the lower part and is stored as text.
    if (text.size() > 1 && text[0] == '=') {
        b.sheet->SetFormula(b.row1, b.col1, text);
        // The cell shows an empty text until the formula is calculated, so no value from before
        // the formula stays visible. Under manual calculation it remains like this until something
        // calculates the cell. The formula is stored first, so it is in place when CalculateCell
        // runs.
        b.sheet->SetValue(b.row1, b.col1, CellValue::Text(""));
        // Calculating needs the application and three agreements: a workbook that still has an
        // owner, automatic mode in the application, and calculation enabled on this sheet. If one
        // is lacking the formula is just kept.
        HostApp* app = b.book->owner;
        if (app != nullptr && app->calculation == kCalculationAutomatic &&
            b.sheet->enable_calculation)
            app->CalculateCell(b.book, *b.sheet, b.row1, b.col1);
        return Nothing();
    }
    // An empty formula text removes the one the cell had. Without this the old formula would be
    // reported by Formula again and could overwrite the new value at the next calculation.
    b.sheet->SetFormula(b.row1, b.col1, "");
    char* end = nullptr;
    // The text counts as a number only if strtod used all of it: 12.5 becomes a number, while 12
    // apples stops at the blank and stays text. The test for an empty text is needed because
    // strtod uses nothing of it and end then points at the closing zero as well. Texts such as inf
    // parse but fail isfinite and stay text.
    const double number = std::strtod(text.c_str(), &end);
    if (!text.empty() && *end == '\0' && std::isfinite(number))
        b.sheet->SetValue(b.row1, b.col1, CellValue::Number(number));
    else
        b.sheet->SetValue(b.row1, b.col1, text.empty() ? CellValue() : CellValue::Text(text));
    return Nothing();
}

// Address(RowAbsolute, ColumnAbsolute, ReferenceStyle): A1 form with "$" signs by default,
// R1C1 form for style -4150.
CallResult RangeAddress(const Dispatch& self, const Block& b, Args a) {
    // Preset to the defaults of the call. An argument left out, whether the list is short or the
    // argument is marked missing, leaves its variable alone; one that cannot be converted fails
    // the call.
    bool row_absolute = true, col_absolute = true;
    int style = 1;
    if (!a.empty() && !a[0].Target().is_missing() && !ToBool(a[0], row_absolute))
        return self.Fail(com::hr::TypeMismatch);
    if (a.size() > 1 && !a[1].Target().is_missing() && !ToBool(a[1], col_absolute))
        return self.Fail(com::hr::TypeMismatch);
    if (a.size() > 2 && !a[2].Target().is_missing() && !ToInt(a[2], style))
        return self.Fail(com::hr::TypeMismatch);
    // Writes one corner. For the block of rows 2 to 4 and columns 2 to 3 the whole text is
    // $B$2:$C$4 by default, B2:C4 with both flags false, and R2C2:R4C3 in the R1C1 form.
    auto cell = [&](int row, int col) {
        if (style == -4150) return "R" + std::to_string(row) + "C" + std::to_string(col);
        return std::string(col_absolute ? "$" : "") + ColumnName(col) + (row_absolute ? "$" : "") +
               std::to_string(row);
    };
    std::string text = cell(b.row1, b.col1);
    // A single cell is given without the colon part. The other blocks name both corners, whole
    // columns included, whose row numbers are written out from 1 to the last row.
    if (b.row2 != b.row1 || b.col2 != b.col1) text += ":" + cell(b.row2, b.col2);
    return Value(Variant::Str(text));
}

// The After argument of a find: a cell of the same sheet.
bool AfterCell(const Variant& given, const Block& b, int& row, int& col);

// The next cell of the block after (row, col), by rows, coming round to the start, whose
// formula (or shown text) holds `what` in any case; nothing when none does.
CallResult FindAfter(const Block& b, const std::string& what, int row, int col) {
    // The candidates are gathered first, keyed by row and then column. The map's order is thus the
    // order of a search by rows, and cells without text or formula cost nothing.
    std::map<std::pair<int, int>, std::string> texts;
    // The grid reports the column before the row, while the keys here have the row first.
    b.sheet->grid().ForEachText([&](int c, int r, const std::string& text) {
        if (r >= b.row1 && r <= b.row2 && c >= b.col1 && c <= b.col2) texts[{r, c}] = text;
    });
    // Formulas go in second and replace the shown text of the same cell, so a cell with a formula
    // is searched by what was typed into it and not by its result.
    for (const auto& [at, formula] : b.sheet->formulas())
        if (at.first >= b.row1 && at.first <= b.row2 && at.second >= b.col1 && at.second <= b.col2)
            texts[at] = formula;
    const std::string wanted = Upper(what);
    // Matches a part of the text: looking for tot finds Total and Subtotal. An empty wanted text
    // is contained in every text and so matches the first candidate.
    auto holds = [&](const std::string& text) {
        return Upper(text).find(wanted) != std::string::npos;
    };
    // The search starts strictly after this cell, which itself need not be in the map. With
    // matches in A1 and A3 and a start after A1, the first loop finds A3; a further search after
    // A3 finds nothing below and the second loop comes round to A1.
    const std::pair<int, int> after{row, col};
    for (auto it = texts.upper_bound(after); it != texts.end(); ++it)
        if (holds(it->second)) {
            Block found = b;
            found.row1 = found.row2 = it->first.first;
            found.col1 = found.col2 = it->first.second;
            return RangeOf(found);
        }
    // The second loop goes up to and including the start cell, so that cell is looked at last. If
    // it holds the only match it is found again, which is why a script that repeats the search has
    // to compare addresses to know when to stop.
    for (auto it = texts.begin(); it != texts.end() && it->first <= after; ++it)
        if (holds(it->second)) {
            Block found = b;
            found.row1 = found.row2 = it->first.first;
            found.col1 = found.col2 = it->first.second;
            return RangeOf(found);
        }
    return Nothing();
}

CallResult ActivateCell(const Dispatch& self, const Block& b) {
    if (!b.live()) return HostFail(self, "The workbook is closed");
    // The cell is recorded on its sheet first, then the sheet is made active in its workbook, then
    // the workbook in the application, so the outer steps already find the right cell when they
    // run. For a block of several cells its top left cell becomes the active one.
    b.sheet->active_row = b.row1;
    b.sheet->active_col = b.col1;
    // A block knows its sheet by pointer while ActivateSheet wants a position, so the position is
    // found by comparing addresses.
    for (std::size_t i = 0; i < b.book->sheet_count(); ++i)
        if (&b.book->sheet(i) == b.sheet) b.book->ActivateSheet(i);
    // A workbook that no application owns has nothing to be activated in; its sheet and cell are
    // still set.
    if (b.book->owner != nullptr) b.book->owner->ActivateBook(b.book);
    return Nothing();
}

class RangeObject : public Dispatch {
  public:
    // Each range is a new object around its own copy of the block. Ranges of the same cells are
    // thus separate objects, to be compared by Address and not by identity.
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

bool AfterCell(const Variant& given, const Block& b, int& row, int& col) {
    const Variant& v = given.Target();
    // With no start cell given this succeeds and leaves row and col alone, so the caller has to
    // preset them.
    if (v.is_missing() || v.is_empty()) return true;
    if (v.type() != VarType::Object || !v.object()) return false;
    // The object comes from the script and can be of any class, so here a checked cast is needed,
    // unlike in the ...Self helpers. A range of another sheet is refused as well, because its row
    // and column would mean nothing in this search.
    auto* range = dynamic_cast<RangeObject*>(v.object().get());
    if (range == nullptr || range->block.sheet != b.sheet) return false;
    row = range->block.row1;
    col = range->block.col1;
    return true;
}

// The host's alignment to the grid's number: left 0, right 1, centre 2. The result -1 covers both
// kAlignGeneral and values that are not alignments, so the caller has to tell these two apart.
int AlignOfHost(int align) {
    if (align == kAlignLeft) return 0;
    if (align == kAlignRight) return 1;
    if (align == kAlignCenter) return 2;
    return -1;
}

// Id 0, COM's default member, is Value, which is what lets a script use a range where a value is
// wanted. Members that describe one cell, such as Value, Formula, ColumnWidth and NumberFormat,
// read from the top left cell, while their writes, apart from Formula, go to the whole block.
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
                 // The value is converted and the size of the block checked before the first cell
                 // is written, so a refused value or a block that is too large leaves the sheet as
                 // it was. All the cells then get the same value.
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
                 // The inverse of AlignOfHost: no stored alignment means general, and the numbers
                 // 0, 1 and the rest mean left, right and centre.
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
                 // AlignOfHost gives -1 for general as well as for unknown values; looking at the
                 // argument again lets the first through and refuses the second.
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
                 // With an index the collection is made all the same and its Item handler called
                 // directly, so Borders(index) and Borders.Item(index) take one path and fail
                 // alike. BorderItem copies the block, so the new border does not depend on the
                 // collection object.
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
                 // The negated form refuses NaN along with values outside 0 to 255. Zero is a
                 // valid width.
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
                 // The same form of test as for ColumnWidth, so NaN is refused here too; heights
                 // run from 0 to 409.
                 if (!(height >= 0 && height <= 409))
                     return HostFail(self, "Unable to set the RowHeight property");
                 // The difference is one less than the number of rows, so a block of 65536 rows,
                 // 65535 apart, still passes and one row more does not. This limits the loop
                 // below, which visits each row.
                 if (b.row2 - b.row1 >= 65536) return HostFail(self, "Too many rows");
                 for (int r = b.row1; r <= b.row2; ++r)
                     b.sheet->SetRowHeight(r, height);
                 return Nothing();
             }},
            {7,
             "Formula",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 const std::string formula = b.sheet->Formula(b.row1, b.col1);
                 // A cell with a formula gives it as typed. Any other gives its value as shown
                 // text, so Formula reads as a text whatever the cell holds, and an empty cell
                 // reads as the empty text.
                 if (!formula.empty()) return Value(Variant::Str(formula));
                 const CellValue v = b.sheet->Value(b.row1, b.col1);
                 return Value(Variant::Str(v.kind == CellValue::Kind::Empty ? "" : ShownText(v)));
             }},
            {7,
             "Formula",
             kPut,
             {{VarType::Str}},
             [](Dispatch& self, Args a) { return PutFormula(self, RangeSelf(self).block, a); }},
            {8,
             "Address",
             kGet | kMethod,
             {kOptional, kOptional, kOptional},
             [](Dispatch& self, Args a) { return RangeAddress(self, RangeSelf(self).block, a); }},
            {9,
             "Find",
             kMethod,
             {kAny, kOptional, kOptional, kOptional, kOptional, kOptional, kOptional},
             [](Dispatch& self, Args a) {
                 Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 std::string what;
                 if (!ToText(a[0], what)) return self.Fail(com::hr::TypeMismatch);
                 // The text and the searched block are remembered on the sheet, not in this range
                 // object, so that FindNext can continue from any range of the sheet. A new Find
                 // replaces them, even if nothing is found; there is one running search for each
                 // sheet.
                 b.sheet->last_find = what;
                 b.sheet->find_row1 = b.row1, b.sheet->find_col1 = b.col1;
                 b.sheet->find_row2 = b.row2, b.sheet->find_col2 = b.col2;
                 // Without an After argument the search starts behind the block's top left cell,
                 // which is therefore looked at last and not first.
                 int after_row = b.row1, after_col = b.col1;
                 if (a.size() > 1 && !AfterCell(a[1], b, after_row, after_col))
                     return self.Fail(com::hr::TypeMismatch);
                 return FindAfter(b, what, after_row, after_col);
             }},
            {10,
             "FindNext",
             kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 // A copy, unlike in Find, because its corners are replaced below and the range
                 // object itself must keep its own cells.
                 Block b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 HostSheet& sheet = *b.sheet;
                 // An empty remembered text means that no search is running. After a Find for the
                 // empty text FindNext finds nothing for the same reason.
                 if (sheet.last_find.empty()) return Nothing();
                 // The start comes from this range or from the After argument, while the block to
                 // search comes from the last Find. The range's own corner must therefore be read
                 // before the lines below overwrite it.
                 int after_row = b.row1, after_col = b.col1;
                 if (!a.empty() && !AfterCell(a[0], b, after_row, after_col))
                     return self.Fail(com::hr::TypeMismatch);
                 b.row1 = sheet.find_row1, b.col1 = sheet.find_col1;
                 b.row2 = sheet.find_row2, b.col2 = sheet.find_col2;
                 return FindAfter(b, sheet.last_find, after_row, after_col);
             }},
            {11,
             "Activate",
             kMethod,
             {},
             [](Dispatch& self, Args) { return ActivateCell(self, RangeSelf(self).block); }},
            {12,
             "Select",
             kMethod,
             {},
             [](Dispatch& self, Args) { return ActivateCell(self, RangeSelf(self).block); }},
            {13,
             "Row",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::I4(RangeSelf(self).block.row1)); }},
            {14,
             "Column",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::I4(RangeSelf(self).block.col1)); }},
            {15,
             "Worksheet",
             kGet,
             {},
             [](Dispatch& self, Args) { return RangeSheet(self, RangeSelf(self).block); }},
            {16,
             "NumberFormat",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 const auto found = b.sheet->number_formats.find({b.row1, b.col1});
                 // Formats are stored just for the cells that were given one; the others answer
                 // General.
                 return Value(Variant::Str(found == b.sheet->number_formats.end() ? "General"
                                                                                  : found->second));
             }},
            {16,
             "NumberFormat",
             kPut,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 // Each cell gets an entry of its own in the sheet's map, so the limit also keeps
                 // one call on whole columns from filling it without bound.
                 if (b.cells() > kMaxCellsAtOnce) return HostFail(self, "The range is too large");
                 for (int r = b.row1; r <= b.row2; ++r)
                     for (int c = b.col1; c <= b.col2; ++c)
                         b.sheet->number_formats[{r, c}] = a[0].Target().text();
                 return Nothing();
             }},
            {17,
             "Left",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 return Value(Variant::R8(b.sheet->ColumnLeft(b.col1)));
             }},
            {18,
             "Top",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 return Value(Variant::R8(b.sheet->RowTop(b.row1)));
             }},
            {19,
             "Width",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 // The distance from the left edge of the block to the left edge of the column
                 // after it, which includes the last column itself. For B:C this is ColumnLeft(4)
                 // - ColumnLeft(2). For a block ending at the last column it asks ColumnLeft for
                 // one column more than the sheet has.
                 return Value(
                     Variant::R8(b.sheet->ColumnLeft(b.col2 + 1) - b.sheet->ColumnLeft(b.col1)));
             }},
            {20,
             "Height",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const Block& b = RangeSelf(self).block;
                 if (!b.live()) return HostFail(self, "The workbook is closed");
                 // Worked out as Width is: for rows 2 to 4 it is RowTop(5) - RowTop(2), the
                 // heights of the three rows together.
                 return Value(Variant::R8(b.sheet->RowTop(b.row2 + 1) - b.sheet->RowTop(b.row1)));
             }},
        });
    return table;
}

// "A1", "A1:C3", "A:C" or "2:5" as a block of the sheet.
bool ParseAddress(const std::string& text, Block& b) {
    // Changed to capitals first, so a1:c3 reads like A1:C3 and the letter arithmetic below can
    // count from A.
    const std::string address = Upper(text);
    const std::size_t colon = address.find(':');
    // Without a colon find gives npos, for which substr returns the whole text. Both ends are then
    // the same, so B2 is a block of one cell, and a bare B or 5 stands for the whole column or
    // row.
    const std::string first = address.substr(0, colon);
    const std::string last = colon == std::string::npos ? first : address.substr(colon + 1);
    auto all_letters = [](const std::string& s) {
        return !s.empty() && s.size() <= 3 &&
               s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    };
    // At most 7 digits are let through, so stoi cannot overflow an int below; numbers past the
    // last row are caught by the range test at the end.
    auto all_digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 7 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Letters as digits of a number in base 26 that runs from 1 to 26. AB is 1 * 26 + 2 = 28.
    // Three letters at most give 18278 for ZZZ, far from any overflow.
    auto column = [](const std::string& s) {
        int c = 0;
        for (char ch : s)
            c = c * 26 + (ch - 'A' + 1);
        return c;
    };
    // The kind of both ends must agree. A mixed text such as A:5 is neither all letters nor all
    // digits and goes on to be read as two cell references. Full columns get the rows 1 to
    // kMaxSheetRows, which is what whole_columns() later recognizes.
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
    // The ends may be given in any order, and rows and columns are put right separately: C1:A3
    // becomes A1:C3. The rest of the code relies on row1 <= row2 and col1 <= col2.
    if (b.row1 > b.row2) std::swap(b.row1, b.row2);
    if (b.col1 > b.col2) std::swap(b.col1, b.col2);
    // This can fail after the block was already changed, for instance for row 0 or a column past
    // the last one. A caller must drop the block when false comes back.
    return b.row1 >= 1 && b.col1 >= 1 && b.row2 <= kMaxSheetRows && b.col2 <= kMaxSheetCols;
}

// Cells(row, column), Range(address), Columns(index), Rows(index) of a sheet.
CallResult SheetCells(const Dispatch& self, std::shared_ptr<HostWorkbook> book, HostSheet* sheet,
                      Args a) {
    // Starts as the whole sheet, which is the answer when no arguments are given, and is narrowed
    // to one cell below.
    Block b{std::move(book), sheet, 1, 1, kMaxSheetRows, kMaxSheetCols};
    if (!b.live()) return HostFail(self, "The workbook is closed");
    if (a.empty() || a[0].Target().is_missing()) return RangeOf(b);
    int row = 0, col = 0;
    std::string name;
    if (!ToInt(a[0], row)) return self.Fail(com::hr::TypeMismatch);
    if (a.size() < 2 || a[1].Target().is_missing()) return HostFail(self, "Give a row and column");
    // A column may be given by its letters. Adding a row number makes a cell reference of them, so
    // AB is parsed as AB1 and gives 28; the row that comes with it is thrown away.
    if (a[1].Target().type() == VarType::Str) {
        int ignored = 0;
        if (!ParseCellReference(a[1].Target().text() + "1", ignored, col))
            return HostFail(self, "Invalid column");
    } else if (!ToInt(a[1], col)) {
        return self.Fail(com::hr::TypeMismatch);
    }
    // The conversions above accept any integer, so the limits are checked here, before a block
    // outside the sheet can be made.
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
        // Two arguments are joined to one address, so Range("A1", "C3") is parsed as A1:C3 and
        // follows the same rules, including the exchange of corners given in reverse.
        first += ":" + last;
    }
    if (!ParseAddress(first, b)) return HostFail(self, "Method 'Range' failed");
    return RangeOf(b);
}

CallResult SheetLines(const Dispatch& self, std::shared_ptr<HostWorkbook> book, HostSheet* sheet,
                      Args a, bool columns) {
    // As with Cells, the block starts as the whole sheet. A numeric index then narrows one
    // direction and leaves the other at full extent, so the result counts as whole columns or
    // whole rows in ChangeStyle.
    Block b{std::move(book), sheet, 1, 1, kMaxSheetRows, kMaxSheetCols};
    if (!b.live()) return HostFail(self, "The workbook is closed");
    if (a.empty() || a[0].Target().is_missing()) return RangeOf(b);
    int index = 0;
    if (a[0].Target().type() == VarType::Str) {
        const std::string text = a[0].Target().text();
        // A single name is doubled, B to B:B, to give a full column; B:D goes through as it is.
        // For a text its own form decides between columns and rows, and the columns flag is used
        // for numeric indexes only.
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

// ---- Shapes of a sheet: the lines automation draws

using SheetLine = std::shared_ptr<HostSheet::Line>;

class ColorFormatObject : public Dispatch {
  public:
    // Shares the line itself with the sheet and with the other objects made from it, so a colour
    // set here is the colour of the drawn line, with no step to write it back.
    explicit ColorFormatObject(SheetLine l) : line(std::move(l)) {}
    const MemberTable& Members() const override {
        static const MemberTable table(
            "Excel.ColorFormat",
            {
                {1,
                 "RGB",
                 kGet,
                 {},
                 [](Dispatch& self, Args) {
                     return Value(Variant::I4(static_cast<ColorFormatObject&>(self).line->color));
                 }},
                {1,
                 "RGB",
                 kPut,
                 {{VarType::I4}},
                 [](Dispatch& self, Args a) {
                     static_cast<ColorFormatObject&>(self).line->color = a[0].Target().int_value();
                     return Nothing();
                 }},
            });
        return table;
    }
    SheetLine line;
};

class LineFormatObject : public Dispatch {
  public:
    // The middle step from a shape to its colour: dash style and weight are set here, the colour
    // through a ColorFormat on the same shared line.
    explicit LineFormatObject(SheetLine l) : line(std::move(l)) {}
    const MemberTable& Members() const override {
        static const MemberTable table(
            "Excel.LineFormat",
            {
                {1,
                 "ForeColor",
                 kGet,
                 {},
                 [](Dispatch& self, Args) {
                     return Value(Variant::Object(std::make_shared<ColorFormatObject>(
                         static_cast<LineFormatObject&>(self).line)));
                 }},
                {2,
                 "DashStyle",
                 kGet,
                 {},
                 [](Dispatch& self, Args) {
                     return Value(
                         Variant::I4(static_cast<LineFormatObject&>(self).line->dash_style));
                 }},
                {2,
                 "DashStyle",
                 kPut,
                 {{VarType::I4}},
                 [](Dispatch& self, Args a) {
                     static_cast<LineFormatObject&>(self).line->dash_style =
                         a[0].Target().int_value();
                     return Nothing();
                 }},
                {3,
                 "Weight",
                 kGet,
                 {},
                 [](Dispatch& self, Args) {
                     return Value(Variant::R8(static_cast<LineFormatObject&>(self).line->weight));
                 }},
                {3,
                 "Weight",
                 kPut,
                 {{VarType::R8}},
                 [](Dispatch& self, Args a) {
                     static_cast<LineFormatObject&>(self).line->weight = a[0].Target().real_value();
                     return Nothing();
                 }},
            });
        return table;
    }
    SheetLine line;
};

class ShapeObject : public Dispatch {
  public:
    // Needs both: the line for its properties, and the block to reach the list it must be taken
    // out of when it is deleted.
    ShapeObject(Block b, SheetLine l) : block(std::move(b)), line(std::move(l)) {}
    const MemberTable& Members() const override {
        static const MemberTable table(
            "Excel.Shape", {
                               {1,
                                "Type",
                                kGet,
                                {},
                                [](Dispatch&, Args) {
                                    return Value(Variant::I4(9));  // a line
                                }},
                               {2,
                                "Line",
                                kGet,
                                {},
                                [](Dispatch& self, Args) {
                                    return Value(Variant::Object(std::make_shared<LineFormatObject>(
                                        static_cast<ShapeObject&>(self).line)));
                                }},
                               {3,
                                "Delete",
                                kMethod,
                                {},
                                [](Dispatch& self, Args) {
                                    auto& o = static_cast<ShapeObject&>(self);
                                    if (!o.block.live())
                                        return HostFail(self, "The workbook is closed");
                                    // Removes the line by identity of the pointer, so lines with
                                    // equal coordinates are not confused, and a second Delete
                                    // finds nothing and does no harm. This object still shares the
                                    // line, so its properties can be read and set afterwards
                                    // without touching the sheet.
                                    std::erase(o.block.sheet->lines, o.line);
                                    return Nothing();
                                }},
                           });
        return table;
    }
    Block block;
    SheetLine line;
};

class ShapesObject : public Dispatch {
  public:
    // Uses just the workbook and sheet of the block; its corners stay at A1 and mean nothing here.
    explicit ShapesObject(Block b) : block(std::move(b)) {}
    const MemberTable& Members() const override {
        static const MemberTable table(
            "Excel.Shapes",
            {
                {1,
                 "Count",
                 kGet,
                 {},
                 [](Dispatch& self, Args) {
                     const Block& b = static_cast<ShapesObject&>(self).block;
                     if (!b.live()) return HostFail(self, "The workbook is closed");
                     return Value(Variant::I4(static_cast<std::int32_t>(b.sheet->lines.size())));
                 }},
                {0,
                 "Item",
                 kGet | kMethod,
                 {{VarType::I4}},
                 [](Dispatch& self, Args a) {
                     const Block& b = static_cast<ShapesObject&>(self).block;
                     if (!b.live()) return HostFail(self, "The workbook is closed");
                     const int i = a[0].Target().int_value();
                     // Scripts count from 1 and the vector from 0, so index 1 is lines[0]. The
                     // range is checked before the subtraction, as 0 would otherwise become a huge
                     // unsigned position.
                     if (i < 1 || i > static_cast<int>(b.sheet->lines.size()))
                         return HostFail(self, "The index is out of range");
                     return Value(Variant::Object(std::make_shared<ShapeObject>(
                         b, b.sheet->lines[static_cast<std::size_t>(i - 1)])));
                 }},
                {2,
                 "AddLine",
                 kMethod,
                 {{VarType::R8}, {VarType::R8}, {VarType::R8}, {VarType::R8}},
                 [](Dispatch& self, Args a) {
                     const Block& b = static_cast<ShapesObject&>(self).block;
                     if (!b.live()) return HostFail(self, "The workbook is closed");
                     // The line goes into the sheet's list and into the returned shape as the same
                     // object, so formatting done after AddLine shows on the line just added.
                     auto line = std::make_shared<HostSheet::Line>();
                     line->x1 = a[0].Target().real_value();
                     line->y1 = a[1].Target().real_value();
                     line->x2 = a[2].Target().real_value();
                     line->y2 = a[3].Target().real_value();
                     b.sheet->lines.push_back(line);
                     return Value(Variant::Object(std::make_shared<ShapeObject>(b, line)));
                 }},
            });
        return table;
    }
    Block block;
};

// ---- Worksheet

class SheetObject : public Dispatch {
  public:
    // The sheet pointer has to belong to the workbook given with it, whose shared ownership is
    // held here. The application is kept too, for activating, calculating and for the Parent
    // workbook.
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
    // Shared by the sheet's and the workbook's wish to save under a name; for a sheet, too, it is
    // the whole workbook that is written. Without a format argument FormatWorkbook is used, not
    // the format the workbook had.
    std::string path;
    if (!ToText(a[0], path)) return self.Fail(com::hr::TypeMismatch);
    int format = FormatWorkbook;
    if (a.size() > 1 && !a[1].Target().is_missing() && !ToInt(a[1], format))
        return self.Fail(com::hr::TypeMismatch);
    // The model reports a failed write through its result; here it becomes an automation error
    // with the same text.
    const FileOutcome saved = book.SaveAs(path, format);
    if (!saved.ok()) return HostFail(self, saved.error);
    return Nothing();
}

CallResult BookOf(const std::shared_ptr<HostApp>& app, const std::shared_ptr<HostWorkbook>& book);

// The file a formula links to: the text before its first "!", quotes removed; "" for none.
std::string LinkOfFormula(const std::string& formula) {
    // The shortest formula that could matter has an = and something after it. Other texts name no
    // link.
    if (formula.size() < 2 || formula[0] != '=') return "";
    const std::size_t bang = formula.find('!');
    if (bang == std::string::npos) return "";
    // What stands between the = and the first exclamation mark. For ='/a/F.XLA'!G(1) the mark is
    // at 11, so 10 characters from position 1 are taken, quotes included, and the next step leaves
    // /a/F.XLA.
    std::string link = formula.substr(1, bang - 1);
    if (link.size() >= 2 && link.front() == '\'' && link.back() == '\'')
        link = link.substr(1, link.size() - 2);
    // Sheets of this workbook use the same mark, so a name counts as a file only if it has a path
    // separator or contains .XLA in any case. =Sheet1!A1 therefore gives no link.
    if (link.find_first_of("/\\") == std::string::npos &&
        Upper(link).find(".XLA") == std::string::npos)
        return "";  // a sheet of the same workbook
    return link;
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
                 // The sheet being renamed is passed along with the name. A name that is not free
                 // leaves the sheet and its tab as they were; otherwise the name is set first and
                 // the tabs are redrawn from it.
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
                 // The position is looked up by address, as in ActivateCell, and the sheet is made
                 // active before its workbook comes to the front. The active cell of the sheet is
                 // left alone.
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
            {8,
             "EnableCalculation",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Bool(SheetSelf(self).sheet->enable_calculation));
             }},
            {8,
             "EnableCalculation",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 SheetObject& o = SheetSelf(self);
                 // The state before the write is needed to tell a real change from off to on from
                 // setting True again, which calculates nothing.
                 const bool was = o.sheet->enable_calculation;
                 o.sheet->enable_calculation = a[0].Target().bool_value();
                 // Switching calculation back on calculates the sheet.
                 if (!was && o.sheet->enable_calculation && !o.book->closed()) {
                     // The cells are copied out before any is calculated, so that a calculation
                     // which changes formulas cannot disturb a walk over the formula map.
                     std::vector<std::pair<int, int>> cells;
                     for (const auto& [cell, formula] : o.sheet->formulas())
                         cells.push_back(cell);
                     for (const auto& [row, col] : cells)
                         o.app->CalculateCell(o.book, *o.sheet, row, col);
                 }
                 return Nothing();
             }},
            {9,
             "Index",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 SheetObject& o = SheetSelf(self);
                 // Positions are not stored, so Index follows the present order of the sheets,
                 // counted from 1. The 0 below is the answer for a sheet that is no longer among
                 // them.
                 for (std::size_t i = 0; i < o.book->sheet_count(); ++i)
                     if (&o.book->sheet(i) == o.sheet)
                         return Value(Variant::I4(static_cast<std::int32_t>(i + 1)));
                 return Value(Variant::I4(0));
             }},
            {10,
             "Parent",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 SheetObject& o = SheetSelf(self);
                 return BookOf(o.app, o.book);
             }},
            {11,
             "Shapes",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 SheetObject& o = SheetSelf(self);
                 // The block gives just a workbook and a sheet; its corners keep their default of
                 // 1.
                 return Value(
                     Variant::Object(std::make_shared<ShapesObject>(Block{o.book, o.sheet})));
             }},
        });
    return table;
}

// The index counts from 0 here and must be in range; the callers turn the script's count from 1
// into it and check it first.
CallResult SheetOf(const std::shared_ptr<HostApp>& app, const std::shared_ptr<HostWorkbook>& book,
                   std::size_t index) {
    return Value(Variant::Object(std::make_shared<SheetObject>(app, book, &book->sheet(index))));
}

CallResult RangeSheet(const Dispatch& self, const Block& b) {
    // A block carries no application, so it is reached through the workbook's owner. The owner is
    // a plain pointer, and shared_from_this turns it into the shared ownership that a sheet object
    // keeps.
    if (!b.live() || b.book->owner == nullptr) return HostFail(self, "The workbook is closed");
    return Value(Variant::Object(
        std::make_shared<SheetObject>(b.book->owner->shared_from_this(), b.book, b.sheet)));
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
                     // A text is a sheet name and is never read as a number, so "2" looks for a
                     // sheet called 2. A negative result of FindSheet means that there is none.
                     const int found = o.book->FindSheet(a[0].Target().text());
                     if (found < 0) return self.Fail(com::hr::BadIndex);
                     return SheetOf(o.app, o.book, static_cast<std::size_t>(found));
                 }
                 if (!ToInt(a[0], index)) return self.Fail(com::hr::TypeMismatch);
                 // The test for less than 1 comes first; only then is the cast to an unsigned type
                 // harmless. Index 1 is the sheet at position 0.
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
                 // Count on a closed workbook answers 0 and does not fail, so a loop over the
                 // sheets simply does nothing.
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
                 // The sheet returned is the active one, so this relies on AddSheet making the new
                 // sheet active.
                 return SheetOf(o.app, o.book, o.book->active_sheet());
             }},
        });
    return table;
}

// ---- Workbook

class WorkbookObject : public Dispatch {
  public:
    // Holds shared ownership of the workbook, so a script's variable stays usable after Close;
    // members that act on the contents then fail with a message.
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
                 // The result has to be looked at, because a failed write does not throw; its text
                 // is passed on to the script.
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
                 // The default is not to save: without a first argument nothing is written and no
                 // question is asked, and the workbook is closed at once.
                 bool save = false;
                 if (!a.empty() && !a[0].Target().is_missing() && !ToBool(a[0], save))
                     return self.Fail(com::hr::TypeMismatch);
                 if (save) {
                     std::string path;
                     // With a file name the workbook is written there in the format it already
                     // has, otherwise to its own file. A failed write returns before CloseBook is
                     // reached, so the workbook stays open and its contents are not lost.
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
            {8,
             "IsAddin",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Bool(BookSelf(self).book->is_addin));
             }},
            {8,
             "IsAddin",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 BookSelf(self).book->is_addin = a[0].Target().bool_value();
                 return Nothing();
             }},
            {9,
             "Saved",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::Bool(BookSelf(self).book->saved)); }},
            {9,
             "Saved",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 // Takes the script's word for it: the flag is set and nothing is written to a
                 // file.
                 BookSelf(self).book->saved = a[0].Target().bool_value();
                 return Nothing();
             }},
            // Links to other workbooks: the files that formulas name before a "!", as in
            // ='/addins/FF.XLA'!QuorinData(...). Kind 1 (workbooks) only.
            {11,
             "LinkSources",
             kMethod,
             {kOptional},
             [](Dispatch& self, Args) {
                 WorkbookObject& o = BookSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 std::vector<std::string> links;
                 for (std::size_t i = 0; i < o.book->sheet_count(); ++i)
                     for (const auto& [at, formula] : o.book->sheet(i).formulas()) {
                         const std::string link = LinkOfFormula(formula);
                         // Each file is listed once, in the order in which formulas first name it.
                         // The comparison is exact, so two spellings that differ in case are two
                         // entries.
                         if (!link.empty() &&
                             std::find(links.begin(), links.end(), link) == links.end())
                             links.push_back(link);
                     }
                 // Without links the result is an empty Variant and not an array of no elements,
                 // so a script tests for Empty before it loops.
                 if (links.empty()) return Nothing();
                 // The array counts from 1 for the script, while elements is filled from 0: the
                 // first link is element 0 in here and index 1 outside.
                 auto array = com::SafeArray::Make({{1, static_cast<std::int32_t>(links.size())}});
                 for (std::size_t i = 0; i < links.size(); ++i)
                     array->elements[i] = Variant::Str(links[i]);
                 return Value(Variant::Array(array));
             }},
            {12,
             "ChangeLink",
             kMethod,
             {{VarType::Str}, {VarType::Str}, kOptional},
             [](Dispatch& self, Args a) {
                 WorkbookObject& o = BookSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 // Compared in capitals, so the old name may be given in any case. The new name is
                 // put into the formulas as it was given.
                 const std::string from = Upper(a[0].Target().text());
                 const std::string to = a[1].Target().text();
                 bool changed = false;
                 for (std::size_t i = 0; i < o.book->sheet_count(); ++i) {
                     HostSheet& sheet = o.book->sheet(i);
                     // The new formulas are collected first and set afterwards, because SetFormula
                     // changes the map that the loop above is walking through.
                     std::vector<std::pair<std::pair<int, int>, std::string>> renamed;
                     for (const auto& [at, formula] : sheet.formulas()) {
                         const std::string link = LinkOfFormula(formula);
                         if (link.empty() || Upper(link) != from) continue;
                         const std::size_t bang = formula.find('!');
                         // All from the exclamation mark on is kept and the new name is put in
                         // quotes, whether the old one had them or not. With /b/H.XLA as the new
                         // name, ='/a/F.XLA'!G(1) becomes ='/b/H.XLA'!G(1).
                         renamed.push_back({at, "='" + to + "'" + formula.substr(bang)});
                     }
                     for (auto& [at, formula] : renamed) {
                         sheet.SetFormula(at.first, at.second, formula);
                         changed = true;
                     }
                 }
                 // Changing nothing counts as a failure, so a script learns that no formula links
                 // to the file it named.
                 if (!changed) return HostFail(self, "Method 'ChangeLink' failed");
                 return Nothing();
             }},
            {10,
             "Worksheets",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 WorkbookObject& o = BookSelf(self);
                 if (o.book->closed()) return HostFail(self, "The workbook is closed");
                 CallResult sheets = SheetsOf(o.app, o.book);
                 if (a.empty() || a[0].Target().is_missing()) return sheets;
                 // Goes through the Item member of the collection by name, so Worksheets(1) and
                 // Worksheets.Item(1) accept the same arguments and fail in the same way.
                 return sheets.value.object()->Call("Item", {a[0].Target()});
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
                                        // Workbooks are found by their name without regard to
                                        // case, and the first match wins. A text is not tried as a
                                        // number.
                                        const std::string wanted = Upper(a[0].Target().text());
                                        for (const auto& book : books)
                                            if (Upper(book->name()) == wanted)
                                                return BookOf(app, book);
                                        return self.Fail(com::hr::BadIndex);
                                    }
                                    int index = 0;
                                    if (!ToInt(a[0], index))
                                        return self.Fail(com::hr::TypeMismatch);
                                    // Positions follow the list of open workbooks, counted from 1,
                                    // so they shift when an earlier workbook is closed.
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
                                    // The object is made before the event so that the sinks and
                                    // the caller get the same one. By the time the event fires the
                                    // workbook is already in the application, and the caller
                                    // receives it after the sinks have run.
                                    CallResult book = BookOf(app, app->AddBook());
                                    app->events.Fire("NewWorkbook", {book.value});
                                    return book;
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
                                    // A failed opening gives no workbook and the reason in error;
                                    // the event is then not fired.
                                    std::shared_ptr<HostWorkbook> book = app->OpenBook(path, error);
                                    if (!book) return HostFail(self, error);
                                    CallResult opened = BookOf(app, book);
                                    app->events.Fire("WorkbookOpen", {opened.value});
                                    return opened;
                                }},
                           });
    return table;
}

// ---- Application

class AppObject : public Dispatch {
  public:
    // The application object creates the model and shares it with the objects it hands out, so
    // these can outlive it.
    AppObject() : app(std::make_shared<HostApp>()) {}
    // Closes the workbooks even when a script lets go of the application without calling Quit.
    ~AppObject() override { app->CloseAll(); }
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    // The registration in the table of running objects, set by CreateHostApplication; 0 means that
    // there is none to revoke.
    std::int32_t cookie = 0;
};

AppObject& AppSelf(Dispatch& d) {
    return static_cast<AppObject&>(d);
}

// The active sheet, or a failure when no workbook is open.
bool ActiveSheet(Dispatch& self, std::shared_ptr<HostWorkbook>& book, HostSheet*& sheet) {
    // Both outputs are set together: on success the sheet is one of the workbook returned beside
    // it, and on failure book is empty and sheet is left alone.
    book = AppSelf(self).app->active_book();
    if (!book) return false;
    sheet = &book->sheet(book->active_sheet());
    return true;
}

CallResult NoWorkbook(const Dispatch& self) {
    return HostFail(self, "No workbook is open");
}

// Evaluate: error names, numbers, TRUE and FALSE, quoted texts, and references to cells of
// the active workbook (a block gives an array by rows and columns); any other name is
// undefined (#NAME?).
CallResult Evaluate(Dispatch& self, std::string text) {
    // Blanks around the text and one leading = are dropped. The order of the tests that follow
    // matters: each one takes what it recognizes, and what is left over is tried as an address.
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.front() == '=') text.erase(0, 1);
    if (const int code = ErrorCode(text); code != 0) return Value(Variant::Error(code));
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // Taken as a number only if all of the text was used, as in PutFormula. A bare 5 is therefore
    // the number, while 5:7 stops at the colon and goes on to be read as three rows.
    if (!text.empty() && *end == '\0' && std::isfinite(number)) return Value(Variant::R8(number));
    if (Upper(text) == "TRUE" || Upper(text) == "FALSE")
        return Value(Variant::Bool(Upper(text) == "TRUE"));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string inner;
        // Walks over the characters between the outer quotes and takes a doubled quote as one: for
        // "a""b" it adds a, then a quote, skips its twin, and adds b, giving a"b.
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            inner += text[i];
            if (text[i] == '"' && text[i + 1] == '"') ++i;
        }
        return Value(Variant::Str(inner));
    }
    constexpr std::int32_t kNameError = 2029;
    std::shared_ptr<HostWorkbook> book = AppSelf(self).app->active_book();
    // A reference needs a workbook to look in. Without one the result is the error value for an
    // unknown name, not a failed call.
    if (!book) return Value(Variant::Error(kNameError));
    HostSheet* sheet = &book->sheet(book->active_sheet());
    std::string address = text;
    // The last exclamation mark separates the sheet from the address, so one within the sheet's
    // name stays part of that name. Data!$B$2 gives the sheet Data and the address $B$2; without a
    // mark the active sheet is used.
    if (const std::size_t bang = text.rfind('!'); bang != std::string::npos) {
        std::string name = text.substr(0, bang);
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
            name = name.substr(1, name.size() - 2);
        const int index = book->FindSheet(name);
        if (index < 0) return Value(Variant::Error(2023));  // #REF!
        sheet = &book->sheet(static_cast<std::size_t>(index));
        address = text.substr(bang + 1);
    }
    // Absolute and relative references mean the same here, so $B$2 becomes B2 before it is parsed.
    address.erase(std::remove(address.begin(), address.end(), '$'), address.end());
    Block b{book, sheet};
    // ParseAddress would take a bare name of up to three letters for a whole column, so ABC would
    // give a column and not an unknown name. Requiring a digit prevents that, and thereby also
    // answers A:C with the name error.
    if (address.find_first_of("0123456789") == std::string::npos || !ParseAddress(address, b))
        return Value(Variant::Error(kNameError));
    if (b.cells() == 1) return CellValueVariant(sheet->Value(b.row1, b.col1));
    // Checked before the array is made, so a reference to many whole rows fails with a message and
    // does not allocate an element for each cell.
    if (b.cells() > kMaxCellsAtOnce) return HostFail(self, "The range is too large");
    const int rows = b.row2 - b.row1 + 1, cols = b.col2 - b.col1 + 1;
    // Both dimensions count from 1. For B2:C4 the array is 3 by 2 and the value of B2 stands at
    // (1, 1), that of C4 at (3, 2).
    auto array = com::SafeArray::Make({{1, rows}, {1, cols}});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            *array->At({r + 1, c + 1}) =
                CellValueVariant(sheet->Value(b.row1 + r, b.col1 + c)).value;
    return Value(Variant::Array(array));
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
                 // Checked before anything is stored, so a wrong number leaves both the state and
                 // the windows unchanged. After a valid one ShowWindows brings the windows in line
                 // with the model.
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
                 // An argument is handed on to the collection's Item, so Workbooks("Name") needs
                 // no lookup of its own. The other collections of the application below do the
                 // same.
                 return books->Call("Item", {a[0].Target()});
             }},
            {7,
             "ActiveWorkbook",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 auto book = AppSelf(self).app->active_book();
                 // With no workbook open this, like ActiveSheet and ActiveCell, gives an empty
                 // result, while Worksheets and Sheets fail, since there is no collection they
                 // could return.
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
             [](Dispatch& self, Args a) { return Evaluate(self, a[0].Target().text()); }},
            {16,
             "Quit",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 AppObject& o = AppSelf(self);
                 o.app->CloseAll();
                 // The cookie is cleared before the registration is revoked, so a second Quit, or
                 // one that arrives while revoking, finds 0 and does not revoke again. The object
                 // itself remains and can still be called by those who hold it.
                 if (o.cookie != 0) {
                     const std::int32_t cookie = o.cookie;
                     o.cookie = 0;
                     com::RevokeActiveObject(cookie);
                 }
                 return Nothing();
             }},
            {17,
             "StatusBar",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const std::string& text = AppSelf(self).app->status_bar;
                 // An empty text means that the host has the bar, and is reported as False; so a
                 // script can save the value, show its own text, and give the saved value back
                 // later.
                 if (text.empty()) return Value(Variant::Bool(false));
                 return Value(Variant::Str(text));
             }},
            {17,
             "StatusBar",
             kPut,
             {kAny},
             [](Dispatch& self, Args a) {
                 // False gives the bar back to the host.
                 const Variant& v = a[0].Target();
                 std::string text;
                 // Only False clears the bar. The other values are converted to text and shown,
                 // and since empty means the host's own bar, setting an empty text has the same
                 // effect as False.
                 if (v.type() == VarType::Bool && !v.bool_value())
                     text.clear();
                 else if (!ToText(v, text))
                     return self.Fail(com::hr::TypeMismatch);
                 AppSelf(self).app->status_bar = text;
                 return Nothing();
             }},
            {18,
             "DisplayStatusBar",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Bool(AppSelf(self).app->display_status_bar));
             }},
            {18,
             "DisplayStatusBar",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 AppSelf(self).app->display_status_bar = a[0].Target().bool_value();
                 return Nothing();
             }},
            {19,
             "Calculation",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::I4(AppSelf(self).app->calculation));
             }},
            {19,
             "Calculation",
             kPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 const int mode = a[0].Target().int_value();
                 // Just the two modes are known; another number is refused before the current mode
                 // is touched.
                 if (mode != kCalculationAutomatic && mode != kCalculationManual)
                     return HostFail(self, "Unable to set the Calculation property");
                 AppSelf(self).app->calculation = mode;
                 // Going to automatic catches up on formulas entered while the mode was manual.
                 // The mode is stored first, so code run by the calculation already sees the new
                 // one.
                 if (mode == kCalculationAutomatic) AppSelf(self).app->Calculate();
                 return Nothing();
             }},
            {20,
             "Calculate",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 AppSelf(self).app->Calculate();
                 return Nothing();
             }},
            {21,
             "OnKey",
             kMethod,
             {{VarType::Str}, {VarType::Str, true}},
             [](Dispatch& self, Args a) {
                 auto& keys = AppSelf(self).app->keys;
                 const std::string key = a[0].Target().text();
                 // An existing entry for the key goes first, in any case of letters, so a key has
                 // at most one macro. Without a second argument this is all that happens and the
                 // key is free again; an empty text, by contrast, is kept as an entry.
                 std::erase_if(keys, [&](const auto& k) { return Upper(k.first) == Upper(key); });
                 if (a.size() > 1 && !a[1].Target().is_missing())
                     keys.emplace_back(key, a[1].Target().text());
                 return Nothing();
             }},
            {22,
             "Run",
             kMethod,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 return RunMacro(*AppSelf(self).app, a[0].Target().text());
             }},
            {23,
             "CommandBars",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 com::DispatchPtr bars = CommandBarsObjectOf(AppSelf(self).app);
                 if (a.empty() || a[0].Target().is_missing()) return Value(Variant::Object(bars));
                 return bars->Call("Item", {a[0].Target()});
             }},
            {24,
             "AddIns",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 com::DispatchPtr list = AddInsObjectOf(AppSelf(self).app);
                 if (a.empty() || a[0].Target().is_missing()) return Value(Variant::Object(list));
                 return list->Call("Item", {a[0].Target()});
             }},
            {25,
             "Caller",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 HostApp& app = *AppSelf(self).app;
                 // Without a calling cell the result is an error value that a script can test, and
                 // not a failed call. Otherwise the caller's row and column fill both corners,
                 // making a range of one cell.
                 if (app.caller_sheet == nullptr) return Value(Variant::Error(2015));
                 Block b{app.caller_book, app.caller_sheet, app.caller_row,
                         app.caller_col,  app.caller_row,   app.caller_col};
                 return RangeOf(b);
             }},
            {26,
             "ActiveCell",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 std::shared_ptr<HostWorkbook> book;
                 HostSheet* sheet = nullptr;
                 if (!ActiveSheet(self, book, sheet)) return Nothing();
                 // The cell comes from the active sheet's own record, which Activate and Select on
                 // a range set; each sheet keeps its own.
                 Block b{book,
                         sheet,
                         sheet->active_row,
                         sheet->active_col,
                         sheet->active_row,
                         sheet->active_col};
                 return RangeOf(b);
             }},
            // The stand-in's own: the macros and worksheet functions of the add-in workbooks,
            // one object whose members carry their names.
            {27,
             "AddInCode",
             kPut,
             {kAny},
             [](Dispatch& self, Args a) {
                 const Variant& v = a[0].Target();
                 // Anything but an object takes the code away again, so a script can set Empty to
                 // disconnect it. A value of the wrong type is therefore not an error.
                 AppSelf(self).app->code = v.type() == VarType::Object ? v.object() : nullptr;
                 return Nothing();
             }},
            // Connecting a sink to the application's events, and disconnecting it.
            {28,
             "ConnectEvents",
             kMethod,
             {kAny},
             [](Dispatch& self, Args a) {
                 const Variant& v = a[0].Target();
                 // An object type may still hold no object, so both are checked before the sink is
                 // stored. The number returned is the one DisconnectEvents needs to end this
                 // connection.
                 if (v.type() != VarType::Object || !v.object())
                     return self.Fail(com::hr::TypeMismatch);
                 return Value(Variant::I4(AppSelf(self).app->events.Advise(v.object())));
             }},
            {29,
             "DisconnectEvents",
             kMethod,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 AppSelf(self).app->events.Unadvise(a[0].Target().int_value());
                 return Nothing();
             }},
            // A key pressed in the host's window: the macro OnKey gave it runs.
            {30,
             "PressKey",
             kMethod,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 HostApp& app = *AppSelf(self).app;
                 // Keys are compared in capitals, as OnKey does when it replaces an entry. The
                 // result is that of the macro; a key without an entry gives an empty result and
                 // no error.
                 const std::string key = Upper(a[0].Target().text());
                 for (const auto& [k, macro] : app.keys)
                     if (Upper(k) == key) return RunMacro(app, macro);
                 return Nothing();
             }},
        });
    return table;
}

}  // namespace

com::CallResult CreateHostApplication() {
    // Made as a shared object before it is registered, since the registration needs that shared
    // pointer. The cookie is then kept in the object, where Quit finds it to take the application
    // off the list of running ones.
    auto app = std::make_shared<AppObject>();
    app->cookie = com::RegisterActiveObject(kHostProgId, app);
    return CallResult::Value(Variant::Object(app));
}

}  // namespace quorin::excelhost
