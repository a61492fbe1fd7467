// The Excel transfer of the tables program: the link, the transfer of a grid and the dialog.
#include "tables/app/excel_transfer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/spread_grid.h"
#include "tables/core/engine_exchange.h"

namespace quorin::tables {

namespace {

using com::CallResult;
using com::DispatchPtr;
using com::Variant;
using com::VarType;

// A refused automation call ends the transfer where it stands.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Hands a successful result straight on, so a call can be checked in the middle of an expression.
// A refusal becomes an exception that names the call and carries the description the server gave.
CallResult Checked(CallResult r, const char* what) {
    if (!r.ok()) throw Refused(std::string(what) + ": " + r.description);
    return r;
}

// Checked receives a copy here, so r can still be read below. A call that succeeds but yields no
// object, or a null one, counts as refused, and callers may use the pointer untested.
DispatchPtr ObjectOf(CallResult r, const char* what) {
    Checked(r, what);
    if (r.value.type() != VarType::Object || !r.value.object()) throw Refused(what);
    return r.value.object();
}

int IntOf(CallResult r, const char* what) {
    Checked(r, what);
    Variant v;
    // Converted rather than read directly, because a server may return a count in another numeric
    // type.
    if (com::ChangeType(r.value, VarType::I4, v) != com::hr::Ok) throw Refused(what);
    return v.int_value();
}

// Unlike IntOf this never throws on a refusal: it gives an empty text, so a workbook or sheet
// whose name cannot be read simply fails to match and the search goes on.
std::string TextOf(const CallResult& r) {
    if (!r.ok()) return {};
    Variant v;
    if (com::ChangeType(r.value, VarType::Str, v) != com::hr::Ok) return {};
    return v.text();
}

// Folds byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char above 127 can have.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void Put(const DispatchPtr& object, const char* member, Variant value) {
    Checked(object->Put(member, std::move(value)), member);
}

// The font fields of a range, all or only those that differ from `base`.
void PutFont(const DispatchPtr& range, const ui::Font& font, const ui::Font* base) {
    // The Font object is fetched once and takes the puts below. With a base of size 10, plain, and
    // a cell font that differs only in being bold, just Bold is sent, which spares a call for each
    // equal field.
    const DispatchPtr f = ObjectOf(range->Get("Font"), "Font");
    if (base == nullptr || font.name != base->name) Put(f, "Name", Variant::Str(font.name));
    if (base == nullptr || font.size != base->size) Put(f, "Size", Variant::R8(font.size));
    if (base == nullptr || font.bold != base->bold) Put(f, "Bold", Variant::Bool(font.bold));
    if (base == nullptr || font.italic != base->italic)
        Put(f, "Italic", Variant::Bool(font.italic));
    if (base == nullptr || font.strikethrough != base->strikethrough)
        Put(f, "Strikethrough", Variant::Bool(font.strikethrough));
    if (base == nullptr || font.underline != base->underline)
        Put(f, "Underline",
            Variant::I4(font.underline ? ExcelUnderlineSingle : ExcelUnderlineNone));
}

// Brings the document's font into the type of a cell style's font, so that PutFont can compare the
// two field by field.
ui::Font FontOfTable(const TableFont& t) {
    ui::Font f;
    f.name = t.Name;
    f.size = t.Size;
    f.bold = t.Bold;
    f.italic = t.Italic;
    f.underline = t.Underline;
    f.strikethrough = t.Strikethru;
    return f;
}

}  // namespace

// Runs at the start of each TableToExcel and looks the application up anew, so a spreadsheet
// closed since the last transfer is replaced by a new one.
bool ExcelLink::ConnectExcel(int windowMode) {
    CallResult got = com::GetObject(ExcelProgId);
    // 429 is the automation error for having no running object; any other error goes to the
    // message box without an attempt to start one.
    if (!got.ok() && got.number() == 429) {
        got = com::CreateObject(ExcelProgId);
        // Set only here and not cleared when a later lookup finds the same instance running, so
        // QuitExcel still knows that it has to end it.
        if (got.ok()) started_ = true;
    }
    if (!got.ok() || got.value.type() != VarType::Object || !got.value.object()) {
        platform::ShowMessageBox("Could not start Microsoft Excel\r\n" + got.description,
                                 ExcelTitle, platform::BoxIconError);
        return false;
    }
    app_ = got.value.object();
    // The window's look is the application's business: refusals change nothing here.
    app_->Put("WindowState", Variant::I4(ExcelWindowState(windowMode)));
    app_->Put("Visible", Variant::Bool(true));
    app_->Put("ScreenUpdating", Variant::Bool(true));
    connected_ = true;
    return true;
}

// The results are dropped, so a busy or refusing application does not end the transfer. DoEvents
// lets this program's own event handlers run between two rows.
void ExcelLink::Pause() {
    if (!app_) return;
    app_->Get("Caption");
    if (pause_milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_milliseconds));
    ui::App().DoEvents();
}

bool ExcelLink::TableToExcel(const TableDocument& doc, const ui::Spread& grid,
                             const ExcelTransfer& t) {
    // Outside the try block: ConnectExcel has already shown its box, and there is no workbook to
    // clean up yet.
    if (!ConnectExcel(t.WindowMode)) return false;
    DispatchPtr book;
    bool madeHere = false;
    bool added = false;
    try {
        app_->Get("Caption");
        const DispatchPtr books = ObjectOf(app_->Get("Workbooks"), "Workbooks");
        const int count = IntOf(books->Get("Count"), "Count");
        const std::string wanted = Lower(t.File);
        // Automation collections count from 1. The file may match by full path or by bare name, in
        // any letter case, and the first match ends the loop.
        for (int i = 1; i <= count && !book; ++i) {
            DispatchPtr one = ObjectOf(books->Call("Item", {Variant::I4(i)}), "Workbooks");
            if (Lower(TextOf(one->Get("FullName"))) == wanted ||
                Lower(TextOf(one->Get("Name"))) == wanted)
                book = one;
        }
        if (book) {
            Checked(book->Call("Activate"), "Activate");
        } else {
            madeHere = true;
            // This choice also decides the saving below: an added workbook has no file yet and
            // needs SaveAs, an opened one takes Save.
            added = !LocalFileExists(t.File);
            Checked(added ? books->Call("Add") : books->Call("Open", {Variant::Str(t.File)}),
                    added ? "Add" : "Open");
            // Add and Open make their workbook the active one, which is how it is picked up here.
            // Until this line succeeds book stays null, and the handler below then closes nothing.
            book = ObjectOf(app_->Get("ActiveWorkbook"), "ActiveWorkbook");
        }
        const DispatchPtr sheets = ObjectOf(book->Get("Worksheets"), "Worksheets");
        const int sheetCount = IntOf(sheets->Get("Count"), "Count");
        bool found = false;
        for (int i = 1; i <= sheetCount && !found; ++i) {
            const DispatchPtr one = ObjectOf(sheets->Call("Item", {Variant::I4(i)}), "Worksheets");
            if (Lower(TextOf(one->Get("Name"))) == Lower(t.Sheet)) {
                Checked(one->Call("Activate"), "Activate");
                found = true;
            }
        }
        if (!found) {
            Checked(sheets->Call("Add"), "Add");
            // The added sheet is now the active one, so naming the active sheet gives it the
            // requested name.
            Put(ObjectOf(app_->Get("ActiveSheet"), "ActiveSheet"), "Name", Variant::Str(t.Sheet));
        }
        sheet_ = ObjectOf(app_->Get("ActiveSheet"), "ActiveSheet");
        // WriteTableToSheet reports failure by its return value; throwing again skips the saving
        // and reaches the cleanup in the handler.
        if (!WriteTableToSheet(doc, grid, t)) throw Refused("the table was not written");
        if (added) {
            Put(app_, "PromptForSummaryInfo", Variant::Bool(false));
            Checked(sheet_->Call("SaveAs", {Variant::Str(t.File)}), "SaveAs");
        } else {
            Checked(book->Call("Save"), "Save");
        }
    } catch (const Refused&) {
        // A workbook this request opened goes again unsaved, so that no later transfer saves
        // its half-written sheet; one the user had open keeps what was written, unsaved.
        if (book && madeHere && t.CloseAfter) book->Call("Close", {Variant::Bool(false)});
        return false;
    }
    // The workbook has just been saved, so closing it without saving loses nothing.
    if (madeHere && t.CloseAfter) book->Call("Close", {Variant::Bool(false)});
    return true;
}

// Needs sheet_, which TableToExcel sets beforehand. Refusals are caught inside, and cells written
// before one stay in the sheet.
bool ExcelLink::WriteTableToSheet(const TableDocument& doc, const ui::Spread& grid,
                                  const ExcelTransfer& t) {
    if (!sheet_) return false;
    const SpreadCells cells(grid);
    const ExcelBlock block = ExcelBlockOf(cells, t.Selection);
    if (block.empty()) return false;
    try {
        // Offsets count from 0, sheet cells from 1. With RowOffset 2, ColumnOffset 1 and a block
        // of 3 rows and 4 columns, the target runs from row 3, column 2 to row 5, column 5.
        const int top = t.RowOffset + 1, left = t.ColumnOffset + 1;
        const int bottom = t.RowOffset + block.rows(), right = t.ColumnOffset + block.columns();
        // A block the sheet cannot hold is refused before any cell is written.
        ObjectOf(sheet_->Get("Cells", {Variant::I4(top), Variant::I4(left)}), "Cells");
        // The far corner is the one that can overrun: on a sheet of 1048576 rows, RowOffset
        // 1048570 with 10 rows asks for row 1048580.
        ObjectOf(sheet_->Get("Cells", {Variant::I4(bottom), Variant::I4(right)}), "Cells");
        const ui::Font tableFont = FontOfTable(doc.Font);
        if (!t.TextOnly) {
            for (int j = 0; j < block.columns(); ++j)
                if (const auto width = ExcelColumnWidth(grid.ColWidth(block.Col1 + j)))
                    Put(ObjectOf(sheet_->Get("Columns", {Variant::I4(left + j)}), "Columns"),
                        "ColumnWidth", Variant::R8(*width));
            for (int i = 0; i < block.rows(); ++i)
                if (const auto height = ExcelRowHeight(grid.RowHeight(block.Row1 + i)))
                    Put(ObjectOf(sheet_->Get("Rows", {Variant::I4(top + i)}), "Rows"), "RowHeight",
                        Variant::R8(*height));
            const DispatchPtr whole = ObjectOf(
                sheet_->Get("Range", {Variant::Str(ExcelAddress(top, left, bottom, right))}),
                "Range");
            // The table's font goes to the whole block in one go; the cell loop then sends only
            // what differs from it.
            PutFont(whole, tableFont, nullptr);
            Pause();
        }
        // A leading apostrophe makes Excel keep an entry as text, so "007" does not turn into the
        // number 7.
        const std::string mark = SendTextsAsText(doc) ? "'" : "";
        for (int i = 0; i < block.rows(); ++i) {
            for (int j = 0; j < block.columns(); ++j) {
                // Grid coordinates, while top + i and left + j are the sheet's. For a block
                // starting at grid column 3, row 4 and zero offsets, grid column 4, row 5 lands in
                // sheet row 2, column 2.
                const int r = block.Row1 + i, c = block.Col1 + j;
                const std::string text = grid.GetText(c, r);
                const ui::SpreadStyle style = grid.CellStyle(c, r);
                const DispatchPtr cell = ObjectOf(
                    sheet_->Get("Cells", {Variant::I4(top + i), Variant::I4(left + j)}), "Cells");
                // An empty grid cell sends no value, so whatever the sheet already holds there
                // stays. Alignment is sent in text-only mode too.
                if (!text.empty()) {
                    if (const auto align = ExcelAlignment(style.h_align.value_or(-1)))
                        Put(cell, "HorizontalAlignment", Variant::I4(*align));
                    Put(cell, "Value", Variant::Str(mark + text));
                    if (!t.TextOnly && style.font) PutFont(cell, *style.font, &tableFont);
                }
                // Colours and borders are sent for empty cells as well, since they show without a
                // text.
                if (t.TextOnly) continue;
                if (style.fore_color)
                    if (const auto colour = ExcelColor(*style.fore_color))
                        Put(ObjectOf(cell->Get("Font"), "Font"), "Color", Variant::I4(*colour));
                if (style.back_color)
                    if (const auto colour = ExcelColor(*style.back_color))
                        Put(ObjectOf(cell->Get("Interior"), "Interior"), "Color",
                            Variant::I4(*colour));
                const auto borders =
                    ExcelBorders(style.border_sides.value_or(0), style.border_style.value_or(0));
                if (!borders.empty()) {
                    const DispatchPtr all = ObjectOf(cell->Get("Borders"), "Borders");
                    for (const ExcelBorder& b : borders)
                        Put(ObjectOf(all->Call("Item", {Variant::I4(b.Side)}), "Borders"),
                            "LineStyle", Variant::I4(b.LineStyle));
                }
            }
            Pause();
        }
    } catch (const Refused&) {
        return false;
    }
    return true;
}

void ExcelLink::QuitExcel() {
    if (!app_) return;
    app_->Get("Caption");
    // Quit comes before Reset, which drops the reference it is called through. A user's own
    // instance is neither quit nor let go here.
    if (started_) app_->Call("Quit");
    if (started_) Reset();
}

// Drops the references without quitting anything. As started_ is cleared too, an instance still
// running is treated as the user's at the next connection.
void ExcelLink::Reset() {
    app_.reset();
    sheet_.reset();
    started_ = false;
    connected_ = false;
}

}  // namespace quorin::tables
