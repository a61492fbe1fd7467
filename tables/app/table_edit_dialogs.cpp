// The table dialogs that edit a table as a whole: the row and column editor, find and replace
// of label text, the table check, the notes, the notes browser and the display setup.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/dialog_parts.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/spread_grid.h"
#include "tables/app/tables_session.h"
#include "tables/core/table_file.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;
using ui::ControlKind;
using namespace dialog_parts;

// The last grid row and column that hold any text.
std::pair<int, int> LastDataCell(const ui::Spread& sheet) {
    // Both start at 1, so an empty grid gives {1, 1} and a search always has a valid last cell.
    int row = 1;
    int col = 1;
    sheet.ForEachText([&](int c, int r, const std::string& text) {
        if (text.empty()) return;
        row = std::max(row, r);
        col = std::max(col, c);
    });
    // The row comes first in the result, although the grid passes the column first to the
    // callback.
    return {row, col};
}

// Every grid text, for moving them as the grid moves its rows and columns.
using GridTexts = std::vector<std::vector<std::string>>;

// Copies the grid into a table indexed by row and then column. Both count from 1 as in the grid,
// so entry 0 is there but unused.
GridTexts ReadTexts(const ui::Spread& sheet) {
    GridTexts texts(GridRows + 1, std::vector<std::string>(GridColumns + 1));
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c)
            texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = sheet.GetText(c, r);
    return texts;
}

void WriteTexts(const GridTexts& texts, ui::Spread& sheet) {
    for (int r = 1; r <= GridRows; ++r)
        for (int c = 1; c <= GridColumns; ++c) {
            const std::string& text =
                texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // Setting only the texts that differ leaves the other cells untouched, so moving a few
            // lines does not write the whole grid again.
            if (sheet.GetText(c, r) != text) sheet.SetText(c, r, text);
        }
}

// The grid's own insert, delete and clear of a table row (column): its texts move with it.
void MoveTexts(GridTexts& texts, bool rows, EditAction action, int first, int count) {
    const int lines = rows ? MaxTableRows : MaxTableColumns;
    // Cuts the count to the lines left from first on; with 10 lines, first 9 and count 5 it
    // becomes 2. Without this, Clear would run past the last line.
    count = std::min(count, lines + 1 - first);
    // Turns a table line into its place in the grid: table row 3 is grid row 4. The other index is
    // a plain grid index starting at 1, so the label of a row, or the heading of a column, moves
    // along with its line.
    auto at = [&texts, rows](int line, int other) -> std::string& {
        return rows ? texts[static_cast<std::size_t>(line + 1)][static_cast<std::size_t>(other)]
                    : texts[static_cast<std::size_t>(other)][static_cast<std::size_t>(line + 1)];
    };
    const int others = rows ? GridColumns : GridRows;
    for (int n = 0; n < count; ++n) {
        if (action == EditAction::Clear) {
            for (int o = 1; o <= others; ++o)
                at(first + n, o).clear();
        } else if (action == EditAction::Delete) {
            for (int line = first; line < lines; ++line)
                for (int o = 1; o <= others; ++o)
                    at(line, o) = at(line + 1, o);
            // Nothing follows the last line to be copied into it, so it is blanked; otherwise its
            // text would stand there twice.
            for (int o = 1; o <= others; ++o)
                at(lines, o).clear();
        } else {
            // Works from the bottom up, so that each line is copied on before it is overwritten.
            // What stood in the last line drops off the table.
            for (int line = lines; line > first; --line)
                for (int o = 1; o <= others; ++o)
                    at(line, o) = at(line - 1, o);
            for (int o = 1; o <= others; ++o)
                at(first, o).clear();
        }
    }
}

}  // namespace

// ---- Row and column editor, find and replace, the table check

void GridBook::DesignEdit(ui::Form& form) {
    // One form serves both rows and columns. The texts set here are for rows, and EditLines
    // replaces the caption, the help number and the count label each time before it shows the
    // form.
    FixedDialog(form, "Edit Row", 1200, 5400, 2760, 4080, 240);
    auto& edit = Put<ui::ComboBox>(form, ControlKind::ComboBox, "cmbEdit", 120, 240, 3795, 315);
    edit.style = 2;
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraAction", 120, 660, 1935, 1335);
    const char* names[] = {"optClear", "optDelete", "optInsert"};
    const char* captions[] = {"&Clear", "&Delete", "&Insert Before"};
    // The three choices stand 330 apart, at 240, 570 and 900, and share a frame so that they form
    // one group.
    for (int i = 0; i < 3; ++i)
        Put<ui::OptionButton>(form, ControlKind::OptionButton, names[i], 120, 240 + i * 330, 1695,
                              255, &frame)
            .caption = captions[i];
    form.Get<ui::OptionButton>("optClear").SetValue(true);
    Caption(form, "lblCount", "&Number of Rows:", 2175, 720, 1740);
    auto& count = Put<ui::ComboBox>(form, ControlKind::ComboBox, "cmbCount", 2175, 990, 1095, 315);
    count.style = 2;
    // OK only closes the form. EditLines is waiting in Show, and it reads the choices and does the
    // edit once the form is gone from the screen.
    form.Get("btnOK").events.Click = [&form] { Close(form); };
    // Closing the window acts as Cancel and keeps the form loaded for its caller.
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        if (mode != 0) return;
        cancel = true;
        form.tag = "CANCEL";
        form.Hide();
    };
    form.events.Load = [&form] { StyleDialog(form); };
}

// Edits table rows or columns in two parallel copies: EditRows or EditColumns changes the document
// with its references, and MoveTexts makes the same move on the texts of the grid. Both must get
// the same action, line and count, or the grid and the document would no longer match.
void GridBook::EditLines(bool rows) {
    const int slot = BindActive();
    if (slot == 0) return;
    ui::Spread& sheet = Grid(slot);
    if ((rows ? sheet.active_row() : sheet.active_col()) < 2) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    // Takes what was typed into the grid over into the document, so that the list below and the
    // edit work on current contents.
    StoreFromSpread(doc, sheet);
    edit_rows_ = rows;
    ui::Form& form = ui::App().LoadForm(EditFormName);
    form.caption = rows ? "Edit Row" : "Edit Column";
    form.help_context_id = rows ? 1200 : 1300;
    form.Get<ui::Label>("lblCount").caption = rows ? "&Number of Rows:" : "&Number of Columns:";
    const int lines = rows ? MaxTableRows : MaxTableColumns;
    int first = rows ? sheet.active_row() : sheet.active_col();
    int count = 1;
    if (sheet.HasBlock()) {
        const int a = rows ? sheet.sel_row() : sheet.sel_col();
        const int z = rows ? sheet.sel_row2() : sheet.sel_col2();
        // A limit of -1 means that the selection has no bounds in this direction, so all table
        // lines are taken.
        if (a == -1 || z == -1) {
            first = 2;
            count = lines;
        } else {
            // A block that reaches into the headings is cut to the table lines: grid rows 1 to 4
            // give first 2 and count 3.
            first = std::max(a, 2);
            count = std::max(z, 2) - first + 1;
        }
    }
    first = std::max(first, 2);
    auto& edit = form.Get<ui::ComboBox>("cmbEdit");
    auto& counts = form.Get<ui::ComboBox>("cmbCount");
    edit.Clear();
    counts.Clear();
    // The lists are filled anew each time, because rows and columns differ in number and their
    // texts may have changed since the last visit.
    for (int n = 1; n <= lines; ++n) {
        edit.AddItem(EditItemText(doc, rows, n));
        counts.AddItem(std::to_string(n));
    }
    edit.SetListIndex(first - 2);
    counts.SetListIndex(std::clamp(count, 1, lines) - 1);
    // Clears the answer of an earlier visit, which would otherwise be taken for this one's.
    form.tag.clear();
    form.Show(true);
    // The form may have been unloaded while it was shown, so it is looked up again before any of
    // its controls is read. Anything but an OK tag counts as Cancel and leaves the table as it
    // was.
    ui::Form* after = ui::App().FindForm(EditFormName);
    if (after == nullptr || after->tag != "OK") {
        if (after != nullptr && after->loaded()) ui::App().Unload(*after);
        return;
    }
    EditAction action = EditAction::Clear;
    if (after->Get<ui::OptionButton>("optDelete").value()) action = EditAction::Delete;
    if (after->Get<ui::OptionButton>("optInsert").value()) action = EditAction::InsertBefore;
    const int at = edit.list_index() + 1;
    const int howMany = counts.list_index() + 1;
    // The list positions were read just before, because the controls cannot be used once the form
    // is unloaded.
    ui::App().Unload(*after);
    // A list without a selection has index -1, which gives 0 here and is no line.
    if (at < 1 || howMany < 1) return;
    GridTexts texts = ReadTexts(sheet);
    const EditOutcome outcome =
        rows ? EditRows(doc, action, at, howMany) : EditColumns(doc, action, at, howMany);
    MoveTexts(texts, rows, action, at, howMany);
    // The moved texts go into the grid before RefreshTable, so that the refresh works on a grid
    // whose lines already match the document.
    WriteTexts(texts, sheet);
    MarkModified(slot);
    RefreshTable(slot);
    // A reference that would point outside the table after the edit keeps its old number, and the
    // user is told which lines hold one. With row 1 deleted, r1 would become r0 and stays r1.
    if (!outcome.KeptReferences.empty())
        InfoBox(KeptReferencesMessage(rows, outcome.KeptReferences));
}

// Lays out both the Find and the Replace form. The flag is copied into the handlers, so each form
// keeps to its own half of the shared find_state_.
void GridBook::DesignFind(ui::Form& form, bool replace) {
    FixedDialog(form, replace ? "Replace Label Text" : "Find Label Text", replace ? 3900 : 3800,
                5160, replace ? 3480 : 2040, 3840, 180);
    auto& findFrame = Put<ui::Frame>(form, ControlKind::Frame, "fraFind", 120, 60, 3555, 1335);
    findFrame.caption = "&Find";
    auto& text =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtFind", 120, 300, 3315, 315, &findFrame);
    Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkMatchCase", 120, 720, 1600, 255, &findFrame)
        .caption = "&Match Case";
    Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkBackward", 1560, 720, 1875, 255, &findFrame)
        .caption = "&Search Backward";
    if (replace) {
        auto& withFrame =
            Put<ui::Frame>(form, ControlKind::Frame, "fraReplace", 120, 1500, 3555, 1335);
        withFrame.caption = "&Replace";
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtReplace", 120, 300, 3315, 315, &withFrame);
        Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkReplaceAll", 120, 720, 1600, 255,
                          &withFrame)
            .caption = "Replace &All";
        Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkConfirm", 1800, 720, 1635, 255,
                          &withFrame)
            .caption = "&Confirm";
    }
    // Selecting the whole text on entry lets the user type over the old search text at once.
    text.events.GotFocus = [&text] {
        text.SetSelStart(0);
        text.SetSelLength(static_cast<int>(text.text().size()));
    };
    form.events.Load = [this, &form, &text, replace] {
        StyleDialog(form);
        FindState& s = find_state_;
        const auto tick = [&form](const char* box, bool on) {
            form.Get<ui::CheckBox>(box).SetValue(on ? 1 : 0);
        };
        if (replace) {
            // The flag is reset at each load and has to be set again through OK. When the dialog
            // is cancelled or closed it stays false, and ReplaceLabel stops there.
            s.ReplaceConfirmed = false;
            text.SetText(s.ReplaceFind);
            form.Get<ui::TextBox>("txtReplace").SetText(s.ReplaceWith);
            tick("chkMatchCase", s.ReplaceMatchCase);
            tick("chkBackward", s.ReplaceBackward);
            tick("chkReplaceAll", s.ReplaceAll);
            tick("chkConfirm", s.Confirm);
        } else {
            s.FindConfirmed = false;
            text.SetText(s.FindText);
            tick("chkMatchCase", s.FindMatchCase);
            tick("chkBackward", s.FindBackward);
        }
        text.SetSelStart(0);
        text.SetSelLength(static_cast<int>(text.text().size()));
    };
    form.Get("btnOK").events.Click = [this, &form, &text, replace] {
        // An empty search text is refused and the dialog stays open, with the focus back in the
        // box.
        if (text.text().empty()) {
            InfoBox(EnterFindText);
            form.SetFocus(text);
            return;
        }
        const auto ticked = [&form](const char* box) {
            return form.Get<ui::CheckBox>(box).value() == 1;
        };
        // The entries go into find_state_ before the form closes, since FindLabel and ReplaceLabel
        // read them from there and not from the controls.
        if (replace)
            ConfirmReplace(find_state_, text.text(), form.Get<ui::TextBox>("txtReplace").text(),
                           ticked("chkMatchCase"), ticked("chkBackward"), ticked("chkReplaceAll"),
                           ticked("chkConfirm"));
        else
            ConfirmFind(find_state_, text.text(), ticked("chkMatchCase"), ticked("chkBackward"));
        Close(form);
    };
}

// With next set, repeats the last search without a dialog; otherwise asks first and goes on only
// after OK.
void GridBook::FindLabel(bool next) {
    const int slot = BindActive();
    if (slot == 0) return;
    if (!next) {
        RunDialog(FindFormName);
        if (!find_state_.FindConfirmed) return;
    }
    // Find Next can be chosen before anything was searched for, and then nothing happens.
    if (find_state_.FindText.empty()) return;
    ui::Spread& sheet = Grid(slot);
    TableDocument& doc = *slots_.Slot(slot).Table;
    StoreFromSpread(doc, sheet);
    const auto [lastRow, lastCol] = LastDataCell(sheet);
    // The search gets the active cell to start from and the last filled cell as its limit, all in
    // grid numbers with the row first.
    const SearchPlace place{sheet.active_row(), sheet.active_col(), lastRow, lastCol};
    // The last argument tells a repeated search from a new one, so that it does not stop again at
    // the match it stands on. The result is row and column, while SetActiveCell takes the column
    // first, so the two are swapped.
    if (const auto found = FindLabelText(doc, find_state_, place, next ? 1 : 0))
        sheet.SetActiveCell(found->second, found->first);
    else
        InfoBox("Cannot find " + find_state_.FindText);
}

// Runs like FindLabel, but on the replace half of find_state_. ReplaceLabelText does the work on
// the document, and the grid shows the new texts after RefreshTable.
void GridBook::ReplaceLabel(bool next) {
    const int slot = BindActive();
    if (slot == 0) return;
    if (!next) {
        RunDialog(ReplaceFormName);
        if (!find_state_.ReplaceConfirmed) return;
    }
    if (find_state_.ReplaceFind.empty()) return;
    ui::Spread& sheet = Grid(slot);
    TableDocument& doc = *slots_.Slot(slot).Table;
    StoreFromSpread(doc, sheet);
    const auto [lastRow, lastCol] = LastDataCell(sheet);
    const SearchPlace place{sheet.active_row(), sheet.active_col(), lastRow, lastCol};
    // The port carries what the replacing needs from the window: moving the active cell, asking
    // about a match and showing a message. ReplaceLabelText itself needs neither the grid nor the
    // message box.
    ReplacePort port;
    port.MakeActive = [&sheet](int row, int col) { sheet.SetActiveCell(col, row); };
    port.Confirm = [] {
        const int answer = platform::ShowMessageBox(
            ReplaceLabelPrompt, TablesTitle, platform::BoxYesNoCancel | platform::BoxIconQuestion);
        if (answer == platform::AnswerYes) return ReplaceAnswer::Yes;
        if (answer == platform::AnswerNo) return ReplaceAnswer::No;
        // Any answer other than Yes or No counts as Cancel.
        return ReplaceAnswer::Cancel;
    };
    port.Info = [](const std::string& text) { InfoBox(text); };
    // The table is marked as modified only when the call reports a change, so a search without a
    // match or a refused replacement does not ask for saving.
    if (ReplaceLabelText(doc, find_state_, place, next ? 1 : 0, port)) MarkModified(slot);
    // The replacing may have moved the active cell. Its place is noted before the refresh and set
    // again afterwards, so the user stays at the last match.
    const int row = sheet.active_row();
    const int col = sheet.active_col();
    RefreshTable(slot);
    sheet.SetActiveCell(col, row);
}

// Switches the overflow marks on or off. The slot's CheckTable flag says whether the document
// holds marks now, and so which way this run goes.
void GridBook::CheckTable() {
    const int slot = BindActive();
    if (slot == 0) return;
    DocumentSlot& document = slots_.Slot(slot);
    TableDocument& doc = *document.Table;
    ui::Spread& sheet = Grid(slot);
    StoreFromSpread(doc, sheet);
    // Kept aside because the flag changes below, and the message at the end depends on how the run
    // began.
    const bool removing = document.CheckTable;
    if (removing) {
        RemoveOverflowMarks(doc);
        document.CheckTable = false;
    } else {
        // The flag is set only when something was marked. A table without overflow stays
        // unflagged, so the next run checks it again instead of removing marks.
        document.CheckTable = MarkOverflow(doc);
    }
    // Brings the marked or restored texts into the grid, one row and column further on: table cell
    // (2, 2) is grid cell (3, 3). Only entered texts that differ are written.
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c < MaxTableColumns; ++c)
            if (const TableCell& cell = doc.Cell(r, c);
                cell.TextEntered && sheet.GetText(c + 1, r + 1) != cell.Text)
                sheet.SetText(c + 1, r + 1, cell.Text);
    RefreshTable(slot);
    // After removing marks the flag is off too, so it alone would not do: the message must come
    // only from a check that found nothing.
    if (!removing && !document.CheckTable) InfoBox(NoErrorsDetected);
}

// ---- Notes, the notes browser and the display setup

void GridBook::ShowNotes() {
    // The dialog works on the active table, so it is not opened without one.
    if (BindActive() != 0) RunDialog(NotesFormName);
}

void GridBook::DesignNotes(ui::Form& form) {
    FixedDialog(form, "Notes", 2300, 6480, 3240, 5160, 120);
    auto& text = Put<ui::TextBox>(form, ControlKind::TextBox, "txtNotes", 120, 120, 4920, 2535);
    text.multi_line = true;
    text.events.GotFocus = [&text] {
        text.SetSelStart(0);
        text.SetSelLength(static_cast<int>(text.text().size()));
    };
    form.events.Load = [this, &form, &text] {
        StyleDialog(form);
        // The slot is looked up when the form loads and again on OK. The handlers are set when the
        // form is designed, so a number captured there could belong to another table by now.
        const int slot = ActiveSlot();
        if (slot != 0) text.SetText(slots_.Slot(slot).Table->Header.Notes);
    };
    form.Get("btnOK").events.Click = [this, &form, &text] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        slots_.Slot(slot).Table->Header.Notes = text.text();
        MarkModified(slot);
        Close(form);
    };
}

// The dialog leaves the full name of the chosen file in browse_result_, and an empty name means
// that nothing was chosen. The table is opened after the dialog has ended.
void GridBook::BrowseNotes() {
    browse_result_.clear();
    RunDialog(BrowseFormName);
    if (!browse_result_.empty()) OpenTableFile(browse_result_);
}

void GridBook::DesignBrowse(ui::Form& form) {
    form.caption = "Browse Notes";
    form.border_style = 3;
    form.help_context_id = 3700;
    form.Resize(6240, 4680);
    form.font.name = "MS Sans Serif";
    form.font.size = 8.25;
    form.font.bold = true;
    auto& frame = Put<ui::Frame>(form, ControlKind::Frame, "fraFiles", 120, 60, 4575, 2895);
    Caption(form, "lblPath", "&Directory:", 120, 240, 1200, &frame);
    auto& path =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtPath", 120, 480, 3015, 315, &frame);
    auto& load = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnLoad", 3255, 450,
                                        ButtonWidth, ButtonHeight, &frame);
    load.caption = "&Load";
    // Enter loads the typed directory; a table is opened with the Open button or a double click.
    form.SetDefaultButton(&load);
    Caption(form, "lblTables", "&Tables:", 120, 900, 1200, &frame);
    auto& files =
        Put<ui::ListBox>(form, ControlKind::ListBox, "lstFiles", 120, 1140, 4335, 1620, &frame);
    auto& open = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnOpen", 4920, 180,
                                        ButtonWidth, ButtonHeight);
    open.caption = "Open";
    auto& cancel = Put<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 4920, 660,
                                          ButtonWidth, ButtonHeight);
    cancel.caption = "Cancel";
    form.SetCancelButton(&cancel);
    auto& notes = Put<ui::Label>(form, ControlKind::Label, "lblNotes", 120, 3060, 5895, 1095);
    notes.alignment = 2;
    notes.fore_color = 0xFF0000;
    // Holds the directory that was last listed. The handlers share it and outlive this function,
    // so it cannot be a plain local variable.
    auto loaded = std::make_shared<std::string>();
    // Makes a directory ready for a file name to be added: "/data" becomes "/data/", while one
    // that ends in either slash, or is empty, stays as it is.
    const auto withSlash = [](std::string folder) {
        folder = Trimmed(folder);
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        return folder;
    };
    load.events.Click = [&path, &files, &open, &notes, loaded] {
        const std::string folder = Trimmed(path.text());
        std::error_code error;
        // The call with an error code reports an unreadable path as not a directory instead of
        // throwing. The early return leaves the old list and its directory in place.
        if (folder.empty() || !fs::is_directory(folder, error)) {
            notes.caption = "Invalid path";
            return;
        }
        *loaded = folder;
        files.Clear();
        for (const std::string& name : ui::FilesMatching(folder, "*.TAB;*.TBL"))
            files.AddItem(name);
        // Open is disabled for a directory without tables, as there is nothing it could act on.
        open.SetEnabled(files.list_count() > 0);
        notes.caption.clear();
    };
    files.events.Click = [&path, &files, &notes, withSlash] {
        if (files.list_index() < 0) return;
        notes.caption = ReadTableNotes(withSlash(path.text()) + files.List(files.list_index()));
    };
    // Uses the directory that was listed and not the text box, which may have been edited since
    // without pressing Load.
    open.events.Click = [this, &form, &files, loaded, withSlash] {
        if (files.list_index() < 0) return;
        browse_result_ = withSlash(*loaded) + files.List(files.list_index());
        Close(form);
    };
    // Calls the Open handler itself, so a double click has the same check for a selection and the
    // same result.
    files.events.DblClick = [&open] { open.events.Click(); };
    // The result is cleared so that BrowseNotes opens nothing. The form is hidden here and not
    // unloaded.
    cancel.events.Click = [this, &form] {
        browse_result_.clear();
        form.tag = "CANCEL";
        form.Hide();
    };
    // Starts in the current directory and runs the Load handler once, so the dialog opens with its
    // list filled. If that directory cannot be found the path is empty, and the handler answers
    // with its message.
    form.events.Load = [this, &form, &path, &load] {
        StyleDialog(form);
        browse_result_.clear();
        std::error_code error;
        path.SetText(fs::current_path(error).string());
        path.SetSelStart(0);
        path.SetSelLength(static_cast<int>(path.text().size()));
        load.events.Click();
    };
}

// Needs an active table, because the settings are those of its grid.
void GridBook::ShowDisplaySetup() {
    if (BindActive() != 0) RunDialog(DisplaySetupFormName);
}

void GridBook::DesignDisplaySetup(ui::Form& form) {
    FixedDialog(form, "Display Setup", 3500, 4680, 2280, 3360, 120);
    auto& frozen = Put<ui::Frame>(form, ControlKind::Frame, "fraFrozen", 120, 60, 1455, 1455);
    frozen.caption = "Frozen";
    Caption(form, "lblCols", "&Cols:", 120, 330, 600, &frozen);
    auto& cols =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtCols", 720, 300, 615, 315, &frozen);
    Caption(form, "lblRows", "&Rows:", 120, 810, 600, &frozen);
    auto& rows =
        Put<ui::TextBox>(form, ControlKind::TextBox, "txtRows", 720, 780, 615, 315, &frozen);
    auto& display = Put<ui::Frame>(form, ControlKind::Frame, "fraDisplay", 1695, 60, 1575, 1455);
    display.caption = "Display";
    auto& lines = Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkGridLines", 120, 330, 1335,
                                    255, &display);
    lines.caption = "&Grid Lines";
    auto& solid = Put<ui::CheckBox>(form, ControlKind::CheckBox, "chkSolidGrid", 120, 810, 1335,
                                    255, &display);
    solid.caption = "&Solid Grid";
    // Solid lines make sense only when lines are drawn, so the second box follows the first.
    lines.events.Click = [&lines, &solid] { solid.SetEnabled(lines.value() == 1); };
    form.events.Load = [this, &form, &cols, &rows, &lines, &solid] {
        StyleDialog(form);
        const int slot = ActiveSlot();
        if (slot == 0) return;
        const ui::Spread& sheet = Grid(slot);
        // The label column and the heading row are always frozen; the boxes count the rest.
        cols.SetText(std::to_string(std::max(sheet.cols_frozen - 1, 0)));
        // Grid and box differ by one, so 3 frozen rows show as 2. The limit keeps a grid with
        // nothing frozen at 0 instead of -1.
        rows.SetText(std::to_string(std::max(sheet.rows_frozen - 1, 0)));
        lines.SetValue(sheet.grid_show_vert ? 1 : 0);
        solid.SetValue(slots_.Slot(slot).Table->Grid.SolidGridLines ? 1 : 0);
        // Set directly, so that the state is right at the start even if setting the value raises
        // no click.
        solid.SetEnabled(lines.value() == 1);
    };
    form.Get("btnOK").events.Click = [this, &form, &cols, &rows, &lines, &solid] {
        const int slot = ActiveSlot();
        if (slot == 0) return;
        // Adds the label column before rounding, so 2 becomes 3 and 1.6 also becomes 3. Valid
        // entries run from 0 to one less than the number of grid columns.
        const long frozenCols = std::lround(TypedNumber(cols.text()) + 1);
        if (frozenCols < 1 || frozenCols > GridColumns) {
            InfoBox("Frozen Columns Out of Range");
            return;
        }
        const long frozenRows = std::lround(TypedNumber(rows.text()) + 1);
        if (frozenRows < 1 || frozenRows > GridRows) {
            InfoBox("Frozen Rows Out of Range");
            return;
        }
        // The grid is touched only from here on, after both numbers have passed, so a refused
        // entry leaves all settings as they were.
        ui::Spread& sheet = Grid(slot);
        sheet.cols_frozen = static_cast<int>(frozenCols);
        sheet.rows_frozen = static_cast<int>(frozenRows);
        // One box stands for both directions; Load reads back only the vertical setting, so the
        // two have to be kept equal.
        sheet.grid_show_horiz = sheet.grid_show_vert = lines.value() == 1;
        slots_.Slot(slot).Table->Grid.SolidGridLines = solid.value() == 1;
        MarkModified(slot);
        Close(form);
    };
}

}  // namespace quorin::tables
