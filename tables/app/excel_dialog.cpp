// The Excel dialog frmExcel and the engine's workbook requests of the tables program.
#include <cmath>
#include <string>

#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/dialog_parts.h"
#include "tables/app/excel_transfer.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/spread_grid.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_print.h"

namespace quorin::tables {

namespace {

using ui::ControlKind;
using namespace dialog_parts;

void ExcelInfo(const std::string& text) {
    platform::ShowMessageBox(text, ExcelTitle, platform::BoxIconInformation);
}

// A block worth sending as the selection: it reaches past the heading row and label column,
// or covers whole rows or columns there.
bool SelectionUsable(const ui::Spread& grid) {
    // The last row and column decide, with -1 standing for whole rows or columns. Columns 1 to 3
    // in whole have row2 -1 and col2 3 and pass the first test; rows 2 to 5 in whole have col2 -1
    // and pass the second. A block ending at column 1, row 5 lies in the label column and fails
    // both, as does one with -1 for both.
    if (!grid.HasBlock()) return false;
    const int col2 = grid.sel_col2(), row2 = grid.sel_row2();
    return (col2 > 1 && (row2 > 1 || row2 == -1)) || (row2 > 1 && col2 == -1);
}

}  // namespace

void GridBook::ShowExcel() {
    // Without a bound table the dialog does not open, since it would have nothing to send.
    if (BindActive() == 0) return;
    RunDialog(ExcelFormName);
}

// The handlers keep references to the form and its controls, so they may run while those exist and
// not after. Nothing is read from the grid here; that waits for the Load handler.
void GridBook::DesignExcel(ui::Form& form) {
    FixedDialog(form, ExcelTitle, ExcelHelpContext, 6120, 2760, 4800, 240);
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraExcel", 120, 60, 4515, 2175);
    Caption(form, "lblFile", "&Excel File:", 120, 300, 1095, &frame);
    auto& file =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtFile", 1260, 270, 1935, 315, &frame);
    auto& files = Put<ui::CommandButton>(form, ControlKind::CommandButton, "cmdFiles", 3300, 240,
                                         ButtonWidth, ButtonHeight, &frame);
    files.caption = "&Files...";
    Caption(form, "lblSheet", "Sheet &Name:", 120, 750, 1095, &frame);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtSheet", 1260, 720, 1935, 315, &frame);
    Caption(form, "lblRow", "&Row:", 120, 1200, 1095, &frame);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtRow", 1260, 1170, 615, 315, &frame)
        .SetText("1");
    Caption(form, "lblColumn", "&Column:", 2040, 1200, 735, &frame);
    Put<ui::TextBox>(form, ControlKind::TextBox, "txtColumn", 2820, 1170, 615, 315, &frame)
        .SetText("1");
    auto& textOnly =
        Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkTextOnly", 120, 1680, 1455, 255, &frame);
    textOnly.caption = "&Text Only";
    textOnly.SetValue(true);
    auto& selection = Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkSelection", 1800, 1680,
                                        1455, 255, &frame);
    selection.caption = "&Selection";
    // The selection is judged on loading, when the active table is known. The slot is tested
    // before the grid is fetched, as 0 names no table. An unusable selection leaves the box both
    // unticked and disabled.
    form.events.Load = [this, &form, &selection] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        const bool usable = slot != 0 && SelectionUsable(Grid(slot));
        selection.SetValue(usable);
        selection.SetEnabled(usable);
    };
    // The whole name is selected on entry, so that typing replaces it.
    file.events.GotFocus = [&file] {
        file.SetSelStart(0);
        file.SetSelLength(static_cast<int>(file.text().size()));
    };
    files.events.Click = [&file] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Excel Workbook";
        dialog.flags = ui::FileHideReadOnly;
        dialog.filter = "Excel Files (*.xls;*.xlw)|*.xls;*.xlw|All Files (*.*)|(*.*)";
        dialog.filter_index = 1;
        dialog.default_ext = "xlw";
        dialog.ShowOpen();
        // A cancelled or blank choice returns without touching the box, which keeps the name typed
        // earlier.
        if (dialog.cancelled()) return;
        if (const std::string name = Trimmed(dialog.file_name); !name.empty()) file.SetText(name);
    };
    // The dialog closes after a successful transfer; any refusal or failure leaves it open with
    // the entries in place for another try.
    form.Get("btnOK").events.Click = [this, &form] {
        if (SendToExcel(form)) Close(form);
    };
}

// The fields are checked from top to bottom, and the first bad one ends the attempt: refuse shows
// its message, puts the focus on the box concerned and gives the false that keeps the dialog open.
bool GridBook::SendToExcel(ui::Form& form) {
    auto refuse = [&form](const char* text, const char* box) {
        ExcelInfo(text);
        form.SetFocus(form.Get(box));
        return false;
    };
    ExcelTransfer t;
    t.File = Trimmed(form.Get<ui::TextBox>("txtFile").text());
    if (t.File.empty()) return refuse("Enter a file name.", "txtFile");
    t.Sheet = Trimmed(form.Get<ui::TextBox>("txtSheet").text());
    if (t.Sheet.empty()) return refuse("Enter a sheet name.", "txtSheet");
    // Text without a number counts as 0 and is refused. Fractions are rounded first, so 2.6 means
    // row 3 and 0.4 is refused as row 0. The negated test also turns away a value that is not a
    // number, and the upper limit keeps the later conversion to int in range.
    const double row = std::round(TypedNumber(Trimmed(form.Get<ui::TextBox>("txtRow").text())));
    if (!(row > 0) || row > 1.0e9) return refuse("Invalid row number.", "txtRow");
    auto& columnBox = form.Get<ui::TextBox>("txtColumn");
    std::string columnText = Trimmed(columnBox.text());
    const int column = ParseExcelColumn(columnText);
    if (column <= 0) return refuse("Invalid column number.", "txtColumn");
    columnBox.SetText(columnText);
    // The table is bound after the entries have passed, and the slot it gives serves both the grid
    // and the document below.
    const int slot = BindActive();
    if (slot == 0) return false;
    ui::Spread& grid = Grid(slot);
    const auto& selection = form.Get<ui::CheckBox>("chkSelection");
    // The box must be enabled as well as ticked. The bounds are passed on as the grid gives them,
    // so -1 for whole rows or columns is still in them, unlike in SelectionBlock. Otherwise
    // t.Selection is left unset.
    if (selection.enabled() && selection.value())
        t.Selection =
            GridSelection{grid.sel_row(), grid.sel_col(), grid.sel_row2(), grid.sel_col2()};
    t.TextOnly = form.Get<ui::CheckBox>("chkTextOnly").value();
    // The dialog counts from 1 and the transfer from 0: row 5, column 3 becomes the offsets 4 and
    // 2.
    t.RowOffset = static_cast<int>(row) - 1;
    t.ColumnOffset = column - 1;
    t.WindowMode = 0;
    t.CloseAfter = false;
    return excel_.TableToExcel(*slots_.Slot(slot).Table, grid, t);
}

bool GridBook::TableFilesToExcel(const std::string& dataFile, const std::string& tableFile,
                                 const std::string& workbook, const std::string& sheet, int row,
                                 int column, bool plain) {
    // The work runs inside the callback, where the request's table has a slot and its cells can be
    // changed. Row and column count from 1 and are not checked here.
    return WithRequestTable(dataFile, tableFile, [&](int slot, SpreadCells& cells) {
        // The workbook gets today's date and time where the table shows a stamp code, as a
        // printout does; the codes are back in the cells afterwards.
        const TableDocument& doc = *slots_.Slot(slot).Table;
        // This must come before the transfer, which is to find the expanded texts in the grid. The
        // returned record is what puts the codes back.
        StampedCells stamped = ExpandDateTimeCodes(
            cells, GridRows, GridColumns, doc.Options.EuropeanFormat != 0, LocalStampTime());
        ExcelTransfer t;
        t.File = workbook;
        t.Sheet = sheet;
        t.TextOnly = plain;
        t.RowOffset = row - 1;
        t.ColumnOffset = column - 1;
        t.WindowMode = 2;
        t.CloseAfter = true;
        // The result is held rather than returned at once, so that the codes are restored after a
        // failed transfer as well.
        const bool sent = excel_.TableToExcel(doc, Grid(slot), t);
        RestoreDateTimeCodes(cells, stamped);
        return sent;
    });
}

}  // namespace quorin::tables
