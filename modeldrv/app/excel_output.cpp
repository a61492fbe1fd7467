// The model driver's Excel output: grid cells, the spreadsheet link and the dialog frmExcel.
#include "modeldrv/app/excel_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/model_register.h"
#include "platform/com/registry.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

namespace {

using com::CallResult;
using com::DispatchPtr;
using com::Variant;
using com::VarType;

// Excel is reached late bound: members are called by name and refusals come back in a CallResult,
// so the helpers below turn failed results into exceptions or neutral values.
constexpr const char* ExcelProgId = "Excel.Application";
// The three window values are Excel's own numbers for its WindowState property, written out here
// because a late-bound client gets no named constants. StartExcel picks among them from the
// dialog's 0, 1 or 2.
constexpr int WindowMaximized = -4137;
constexpr int WindowMinimized = -4140;
constexpr int WindowNormal = -4143;

// A refused automation call: the reason, for the error box.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns a failed result into a Refused exception, preferring the server's own description and
// falling back to the text of the HRESULT. A good result is passed through, so the check can wrap
// a call in place.
CallResult Checked(CallResult r) {
    if (!r.ok()) throw Refused(r.description.empty() ? com::ErrorText(r.hresult) : r.description);
    return r;
}

// Also refuses a successful result that is not an object, or is an object variant with a null
// pointer. Callers can therefore chain a member call onto the returned pointer without testing it.
DispatchPtr ObjectOf(CallResult r) {
    Checked(r);
    if (r.value.type() != VarType::Object || !r.value.object()) throw Refused("Object required");
    return r.value.object();
}

// Converts to a 32-bit integer instead of demanding one, so a count that arrives in another
// convertible type is still accepted. A value that cannot be converted is refused like a failed
// call.
int IntOf(CallResult r) {
    Checked(r);
    Variant v;
    if (com::ChangeType(r.value, VarType::I4, v) != com::hr::Ok) throw Refused("Type mismatch");
    return v.int_value();
}

// Unlike ObjectOf and IntOf this never raises Refused: a failed call or an unconvertible value
// becomes an empty text. One unreadable workbook name thus does not end the loop over the others.
std::string TextOf(const CallResult& r) {
    if (!r.ok()) return {};
    Variant v;
    if (com::ChangeType(r.value, VarType::Str, v) != com::hr::Ok) return {};
    return v.text();
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which a plain char above 127 may be.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs only. Once a first kept character is found, a last one must exist too, so
// the length cannot go wrong: " a b " gives first 1, last 3 and a length of 3, "a b".
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A typed start row or column: its leading number, 1 below 1.
int StartNumber(const std::string& text) {
    // Text without a leading number parses as 0 and becomes 1, so "abc", "" and "-5" all give 1,
    // while "12x" gives 12. The upper bound of 16777216 is applied while the value is still a
    // long, which keeps the cast to int from overflowing.
    const long n = std::strtol(Trim(text).c_str(), nullptr, 10);
    return n < 1 ? 1 : static_cast<int>(std::min(n, 1L << 24));
}

}  // namespace

// ---- grid cells

bool GetCellText(const ui::Spread& grid, int col, int row, std::string& text) {
    text = grid.GetText(col, row);
    return !text.empty();
}

// Writes by coordinates without moving the selection, so a block the user marked for output
// survives.
void SetCellText(ui::Spread& grid, int col, int row, const std::string& text) {
    grid.SetText(col, row, text);
}

void GetSpreadSelection(const ui::Spread& grid, int& col, int& row, int& col2, int& row2) {
    col = grid.sel_col();
    row = grid.sel_row();
    col2 = grid.HasBlock() ? grid.sel_col2() : col;
    row2 = grid.HasBlock() ? grid.sel_row2() : row;
    // A -1 in either corner marks whole rows, and column 0 is taken in so that the headings go
    // along. This must come before the swaps below, which would otherwise sort -1 in as an
    // ordinary low corner.
    if (col == -1 || col2 == -1) {
        col = 0;
        col2 = grid.max_cols();
    }
    if (row == -1 || row2 == -1) {
        row = 0;
        row2 = grid.max_rows();
    }
    // A block may be given from any corner; after the swaps the first pair is the upper left one.
    // CopyGridToExcel relies on this, since its loops run over row2 - row and col2 - col.
    if (col > col2) std::swap(col, col2);
    if (row > row2) std::swap(row, row2);
}

void FindUsedExtent(const ui::Spread& grid, int col, int row, int last_col, int last_row,
                    int& used_col, int& used_row) {
    used_col = col;
    used_row = row;
    // The two maxima are kept independently, so the resulting corner may itself be empty: texts at
    // column 3, row 1 and column 1, row 4 give column 3, row 4. Texts outside the rectangle are
    // ignored.
    grid.ForEachText([&](int c, int r, const std::string& text) {
        if (text.empty() || c < col || c > last_col || r < row || r > last_row) return;
        used_col = std::max(used_col, c);
        used_row = std::max(used_row, r);
    });
}

// ---- the spreadsheet

void ShowExcelMessage(const std::string& text) {
    platform::ShowMessageBox(text, ExcelCaption, platform::BoxIconInformation);
}

void ShowExcelError(const std::string& text, const std::string& reason) {
    platform::ShowMessageBox(text + "\r\n" + reason, ExcelCaption, platform::BoxIconError);
}

// Connects only to an instance that already runs and leaves app_ as it was on failure. It does not
// set in_use_, so merely listing the workbooks gives ReleaseExcel nothing to do.
bool ExcelOutput::Attach() {
    const CallResult got = com::GetObject(ExcelProgId);
    if (!got.ok() || got.value.type() != VarType::Object || !got.value.object()) return false;
    app_ = got.value.object();
    return true;
}

void ExcelOutput::BringToFront() {
    // The spreadsheet's window comes forward by its caption; a refusal changes nothing.
    if (app_) app_->Get("Caption");
}

bool ExcelOutput::StartExcel(int window_state) {
    CallResult got = com::GetObject(ExcelProgId);
    // Error 429 here means that no instance is running, the one case in which a new one is
    // created. Any other failure goes straight to the error box below.
    if (!got.ok() && got.number() == 429) {
        got = com::CreateObject(ExcelProgId);
        // Set only for an instance created here and not cleared when a later call finds that
        // instance running. ReleaseExcel can therefore still tell it from the user's own.
        if (got.ok()) started_here_ = true;
    }
    if (!got.ok() || got.value.type() != VarType::Object || !got.value.object()) {
        ShowExcelError("Could not start Microsoft Excel",
                       got.description.empty() ? com::ErrorText(got.hresult) : got.description);
        return false;
    }
    app_ = got.value.object();
    const int state = window_state == 1   ? WindowMaximized
                      : window_state == 2 ? WindowMinimized
                                          : WindowNormal;
    // The results of these three settings are not examined: a refused window state does not stop
    // the output. Visible matters for a newly created instance, since Excel started through
    // automation is hidden at first.
    app_->Put("WindowState", Variant::I4(state));
    app_->Put("Visible", Variant::Bool(true));
    app_->Put("ScreenUpdating", Variant::Bool(true));
    in_use_ = true;
    return true;
}

// Refills the list from the running spreadsheet but does not start one. The returned count leaves
// out the "(none)" entry, so it is 0 while the list itself holds one line.
int ExcelOutput::ListOpenWorkbooks(ui::ComboBox& list) {
    ui::App().DoEvents();
    list.Clear();
    if (app_ || Attach()) {
        try {
            const DispatchPtr books = ObjectOf(app_->Get("Workbooks"));
            const int count = IntOf(books->Get("Count"));
            // Excel's collections count from 1, so the last valid index is count itself.
            for (int i = 1; i <= count; ++i)
                list.AddItem(
                    TextOf(ObjectOf(books->Call("Item", {Variant::I4(i)}))->Get("FullName")));
        } catch (const Refused&) {
            // What could be listed stays listed.
        }
    }
    const int listed = list.list_count();
    if (listed == 0) list.AddItem(NoWorkbook);
    // There is an entry 0 in every case, because "(none)" was added to an empty list. Selecting it
    // also runs the list's Click handler, which carries the name into the file box.
    list.SetListIndex(0);
    return listed;
}

// Holds no try block: a refusal by the spreadsheet leaves as an exception, and the caller must
// catch it, as ActivateWorkbookSheet does. An empty name or a missing link gives 0 without any
// call.
int ExcelOutput::FindOpenWorkbook(const std::string& file) {
    if (file.empty() || !app_) return 0;
    const DispatchPtr books = ObjectOf(app_->Get("Workbooks"));
    const int count = IntOf(books->Get("Count"));
    for (int i = 1; i <= count; ++i)
        if (Lower(TextOf(ObjectOf(books->Call("Item", {Variant::I4(i)}))->Get("FullName"))) ==
            Lower(file))
            return i;
    return 0;
}

bool ExcelOutput::ActivateWorkbookSheet(const std::string& file) {
    try {
        BringToFront();
        const int index = FindOpenWorkbook(file);
        // Not being open is an ordinary outcome, so it returns false without a box; the dialog
        // then opens or creates the workbook.
        if (index == 0) return false;
        const DispatchPtr books = ObjectOf(app_->Get("Workbooks"));
        // The workbook has to be activated first, because Worksheets asked of the application
        // means those of the active workbook. The added sheet becomes the active one, which is how
        // the next line gets hold of it.
        Checked(ObjectOf(books->Call("Item", {Variant::I4(index)}))->Call("Activate"));
        Checked(ObjectOf(app_->Get("Worksheets"))->Call("Add"));
        sheet_ = ObjectOf(app_->Get("ActiveSheet"));
        return true;
    } catch (const Refused& e) {
        ShowExcelError("Excel File Open failed", e.what());
        return false;
    }
}

bool ExcelOutput::OpenWorkbookSheet(const std::string& file) {
    try {
        if (!app_) throw Refused("Object required");
        BringToFront();
        // An opened workbook becomes the active one, so the Worksheets call that follows adds the
        // sheet to it.
        Checked(ObjectOf(app_->Get("Workbooks"))->Call("Open", {Variant::Str(file)}));
        Checked(ObjectOf(app_->Get("Worksheets"))->Call("Add"));
        sheet_ = ObjectOf(app_->Get("ActiveSheet"));
        return true;
    } catch (const Refused& e) {
        ShowExcelError("Excel File Open failed", e.what());
        return false;
    }
}

bool ExcelOutput::CreateExcelWorksheet() {
    try {
        if (!app_) throw Refused("Object required");
        BringToFront();
        // The new workbook becomes active and gets one sheet more than it starts with; that added
        // sheet is the target. Nothing is written to disk until SaveExcelSheet.
        Checked(ObjectOf(app_->Get("Workbooks"))->Call("Add"));
        Checked(ObjectOf(app_->Get("Worksheets"))->Call("Add"));
        sheet_ = ObjectOf(app_->Get("ActiveSheet"));
        return true;
    } catch (const Refused& e) {
        ShowExcelError("Could not create the Excel worksheet", e.what());
        return false;
    }
}

// Needs sheet_, which the three methods above set. Start values below 1 count as 1. A refusal
// midway shows the error box and returns false, and the cells written until then stay in the
// sheet.
bool ExcelOutput::CopyGridToExcel(const ui::Spread& grid, int start_row, int start_col) {
    try {
        if (!sheet_) throw Refused("Object required");
        int col = 0, row = 0, col2 = 0, row2 = 0;
        // The used extent is the default, starting at the headings in 0, 0; a selected block
        // replaces all four bounds. An empty grid gives the single cell 0, 0, which is skipped
        // below, and the copy still succeeds.
        FindUsedExtent(grid, 0, 0, grid.max_cols(), grid.max_rows(), col2, row2);
        if (grid.HasBlock()) GetSpreadSelection(grid, col, row, col2, row2);
        // The far corner follows from the start cell plus the block's size: columns 1-2 and rows
        // 2-3 sent to row 3, column 2 end at row 3 + 3 - 2 = 4 and column 2 + 2 - 1 = 3.
        const int top = std::max(start_row, 1), left = std::max(start_col, 1);
        // A block the sheet cannot hold is refused before any cell is written.
        ObjectOf(
            sheet_->Get("Cells", {Variant::I4(top + row2 - row), Variant::I4(left + col2 - col)}));
        for (int i = 0; i <= row2 - row; ++i)
            for (int j = 0; j <= col2 - col; ++j) {
                std::string text;
                // Empty grid cells are not sent, which leaves the sheet's cell untouched and saves
                // a call for each of them.
                if (!GetCellText(grid, col + j, row + i, text)) continue;
                const DispatchPtr cell =
                    ObjectOf(sheet_->Get("Cells", {Variant::I4(top + i), Variant::I4(left + j)}));
                Checked(cell->Put("Value", Variant::Str(text)));
            }
        return true;
    } catch (const Refused& e) {
        ShowExcelError("Could not create the Excel table", e.what());
        return false;
    }
}

bool ExcelOutput::SaveExcelSheet(const std::string& file) {
    try {
        if (!sheet_) throw Refused("Object required");
        BringToFront();
        Checked(sheet_->Call("SaveAs", {Variant::Str(file)}));
        return true;
    } catch (const Refused& e) {
        ShowExcelError("Excel File Save As failed.", e.what());
        return false;
    }
}

void ExcelOutput::ReleaseExcel() {
    // A link made only for listing workbooks is not in use and is left alone. After a release the
    // flags are clear, so a second call returns here.
    if (!in_use_ || !app_) return;
    BringToFront();
    // Quit must be sent while app_ still holds the link and before started_here_ is cleared.
    if (started_here_) app_->Call("Quit");
    app_.reset();
    sheet_.reset();
    in_use_ = false;
    started_here_ = false;
}

// ---- the dialog

void DriverWindow::ShowExcelDialog(ui::Spread& grid) {
    // The OK handler reads the grid through this pointer, which is valid only while the modal Show
    // below runs; it is cleared afterwards because the grid belongs to the caller.
    excel_grid_ = &grid;
    ui::App().LoadForm(ExcelFormName).Show(true);
    // The form is looked up again because the OK and Cancel handlers may already have unloaded it.
    // One that is still loaded is unloaded here, so that the next opening runs Load and lists the
    // workbooks afresh.
    if (ui::Form* shown = ui::App().FindForm(ExcelFormName); shown != nullptr && shown->loaded())
        ui::App().Unload(*shown);
    excel_grid_ = nullptr;
}

void DriverWindow::DesignExcel(ui::Form& form) {
    form.caption = ExcelCaption;
    form.border_style = 3;
    form.Resize(6360, 3480);
    CenterForm(form);
    auto& book = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraWorkbook", 120, 60, 4695, 1815);
    book.caption = "Workbook (Optional)";
    Place<ui::Label>(form, ui::ControlKind::Label, "lblWorkbooks", 120, 270, 4455, 255, &book)
        .caption = "&Select an Open Workbook:";
    auto& books = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbWorkbooks", 120, 510,
                                      4455, 315, &book);
    books.style = 2;
    Place<ui::Label>(form, ui::ControlKind::Label, "lblFile", 120, 900, 4455, 255, &book).caption =
        "&Enter a Workbook to Open:";
    auto& file =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFile", 120, 1140, 3135, 315, &book);
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFiles", 3360,
                                           1110, 1215, 375, &book);
    files.caption = "&Files...";
    auto& create = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkCreate", 120, 1500,
                                       1215, 255, &book);
    create.caption = "Cre&ate";
    auto& options =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 120, 1950, 4695, 1035);
    options.caption = "Excel Options";
    const char* states[] = {"optNormal", "optMaximized", "optMinimized"};
    const char* captions[] = {"&Normal", "&Maximized", "Mi&nimized"};
    // The order gives each button's index the window state it stands for: 0 normal, 1 maximised, 2
    // minimised. The left edges fall at 120, 1620 and 3120, leaving 120 between buttons 1380 wide.
    for (int i = 0; i < 3; ++i)
        Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, states[i], 120 + i * 1500, 270,
                                1380, 255, &options)
            .caption = captions[i];
    Place<ui::Label>(form, ui::ControlKind::Label, "lblRow", 120, 660, 615, 255, &options).caption =
        "&Row:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtRow", 780, 630, 735, 315, &options)
        .SetText("1");
    Place<ui::Label>(form, ui::ControlKind::Label, "lblCol", 1740, 660, 615, 255, &options)
        .caption = "&Col:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCol", 2400, 630, 735, 315, &options)
        .SetText("1");
    auto& ok = Button(form, "cmdOK", "OK", 5040, 120);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "cmdCancel", "Cancel", 5040, 600);
    form.SetCancelButton(&cancel);

    // The workbooks are listed once as the dialog comes up; returning from the file dialog
    // keeps what the user chose.
    form.events.Load = [this, &form, &books] {
        form.Get<ui::OptionButton>("optNormal").SetValue(true);
        excel_.ListOpenWorkbooks(books);
    };
    // The file box is the only source of the name for OK; the list merely copies its entry there.
    // The index test covers a click while nothing is selected.
    books.events.Click = [&books, &file] {
        if (books.list_index() >= 0) file.SetText(books.List(books.list_index()));
    };
    file.events.GotFocus = [&file] {
        // Selects the whole text on entry, so typing replaces the name already there.
        file.SetSelStart(0);
        file.SetSelLength(static_cast<int>(file.text().size()));
    };
    files.events.Click = [&create, &file] {
        ui::CommonDialog dialog;
        // Makes a cancelled dialog raise an error, which the handler below recognises by its code;
        // it then returns quietly and the file box keeps its text.
        dialog.cancel_error = true;
        const bool save = create.value();
        dialog.dialog_title = save ? "Create Excel Workbook" : "Open Excel Workbook";
        dialog.flags = save ? 6 : 4100;
        dialog.filter = "Excel Files (*.xls;*.xlw)|*.xls;*.xlw|All Files (*.*)|(*.*)";
        dialog.filter_index = 1;
        dialog.file_name.clear();
        dialog.default_ext = "xlw";
        try {
            if (save)
                dialog.ShowSave();
            else
                dialog.ShowOpen();
        } catch (const ui::UiError& e) {
            if (e.code() != ui::ErrorCancelled)
                platform::ShowMessageBox(std::string("Unexpected Error\r\n") + e.what(),
                                         ProgramTitle, platform::BoxIconError);
            return;
        }
        if (const std::string name = Trim(dialog.file_name); !name.empty()) file.SetText(name);
    };
    ok.events.Click = [this, &form] {
        // Without a grid handed over by ShowExcelDialog there is nothing to send, so Excel is not
        // started.
        if (excel_grid_ == nullptr) return;
        const int state = form.Get<ui::OptionButton>("optMinimized").value()   ? 2
                          : form.Get<ui::OptionButton>("optMaximized").value() ? 1
                                                                               : 0;
        // StartExcel has already shown its own error box, so the dialog just stays open for
        // another try.
        if (!excel_.StartExcel(state)) return;
        std::string name = Trim(form.Get<ui::TextBox>("txtFile").text());
        // "(none)" is the list's placeholder and not a file; clearing it leads to the branch for a
        // new, unsaved workbook.
        if (Lower(name) == Lower(NoWorkbook) || Lower(name) == "object") name.clear();
        const int row = StartNumber(form.Get<ui::TextBox>("txtRow").text());
        const int col = StartNumber(form.Get<ui::TextBox>("txtCol").text());
        const ui::Spread& grid = *excel_grid_;
        bool done = false;
        if (!name.empty()) {
            // A workbook that is open gets the new sheet; a failed copy into it is not tried
            // again elsewhere.
            const bool open = excel_.ActivateWorkbookSheet(name);
            if (open)
                done = excel_.CopyGridToExcel(grid, row, col);
            else if (!form.Get<ui::CheckBox>("chkCreate").value())
                done = excel_.OpenWorkbookSheet(name) && excel_.CopyGridToExcel(grid, row, col);
            else
                done = excel_.CreateExcelWorksheet() && excel_.CopyGridToExcel(grid, row, col) &&
                       excel_.SaveExcelSheet(name);
        } else {
            done = excel_.CreateExcelWorksheet() && excel_.CopyGridToExcel(grid, row, col);
        }
        // Each step reports its own failure, so no second box is needed. The dialog stays loaded
        // and the user can change the entries and press OK again.
        if (!done) return;
        ShowExcelMessage(ExcelCompleted);
        form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

}  // namespace quorin::modeldrv
