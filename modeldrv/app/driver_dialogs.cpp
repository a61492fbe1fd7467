// The driver's dialogs laid out in twips: the open dialog (also the editing pick), the
// simulation-bank question, the Obey dialog, the user menu designer and the small "Sorry" box
// of the typed stop.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/equation_switch.h"
#include "modeldrv/core/model_info.h"
#include "modeldrv/core/panel_file.h"
#include "modeldrv/core/save_forecast.h"
#include "modeldrv/core/session_options.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

using frontend::Trim;
using frontend::UpperCase;

namespace {

// Blue colours the frame title of the simulation-bank question. White is the background of the
// open dialog and is set on its check box too, so that the box does not stand out as a patch on
// the form.
constexpr ui::Color Blue = ui::Rgb(0, 0, 255);
constexpr ui::Color White = ui::Rgb(255, 255, 255);

}  // namespace

// ---- frmOpenModel

void DriverWindow::DesignOpenModel(ui::Form& form) {
    // The layout and the data are kept apart: the design sets sizes, captions and handlers, and
    // the Load handler fetches what is shown. One layout serves both opening a model and picking
    // one to edit, and OpenModelLoaded trims it for the second use.
    form.caption = "Open an QUORIN Model";
    form.back_color = White;
    form.border_style = 3;
    form.Resize(5295, 3900);
    auto& list =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstModels", 120, 120, 3615, 2760);
    auto& check =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkDeleteBank", 120, 3000, 4995, 300);
    check.caption = "Delete Associated &Baseline Forecast Bank";
    check.back_color = White;
    auto& ok = Button(form, "btnOK", "OK", 3960, 120);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 3960, 600);
    form.SetCancelButton(&cancel);
    auto& remove = Button(form, "btnDelete", "&Delete", 3960, 1080);
    // The handlers hold the form by reference and the window through this, so both have to outlive
    // the controls. A double click takes the same path as OK, with the same checks on the
    // selection.
    form.events.Load = [this, &form] { OpenModelLoaded(form); };
    ok.events.Click = [this, &form] { OpenModelChosen(form); };
    list.events.DblClick = [this, &form] { OpenModelChosen(form); };
    // The empty edit_model_id tells the Edit handler of the model form that nothing was picked.
    // With an id left in it, that handler would go on and fill its grid.
    cancel.events.Click = [this, &form] {
        edit_model_id.clear();
        form.Unload();
    };
    remove.events.Click = [this, &form] { OpenModelDelete(form); };
}

// Runs at each load of the dialog. The register is read again before its labels are listed, so
// systems added or removed since the last time show up. The first entry is selected when there is
// one, which lets Enter open it at once.
void DriverWindow::OpenModelLoaded(ui::Form& form) {
    CenterForm(form);
    ResetCurrentModelSystem(session_.current());
    register_.Load();
    auto& list = form.Get<ui::ListBox>("lstModels");
    list.Clear();
    for (const std::string& label : register_.GetModelLabels())
        list.AddItem(label);
    if (list.list_count() > 0) list.SetListIndex(0);
    // Deleting is not offered while picking a model to edit. The form shrinks from 3900 to 3075
    // twips: the list ends at 120 + 2760 = 2880 and still fits, while the hidden check box started
    // at 3000.
    if (for_editing) {
        form.caption = "Select a Model For Editing";
        form.Get("btnDelete").visible = false;
        form.Get("chkDeleteBank").visible = false;
        form.Resize(form.width(), 3075);
    }
}

// Records the choice and closes the dialog. An empty list and a missing selection are each
// answered with a message, and both leave the dialog open and the session's Index as it was.
void DriverWindow::OpenModelChosen(ui::Form& form) {
    auto& list = form.Get<ui::ListBox>("lstModels");
    if (list.list_count() == 0) {
        ShowInfo("No model systems are registered.", form.caption);
        return;
    }
    const int index = list.list_index();
    if (index < 0 || !list.Selected(index)) {
        ShowInfo("Select a model system.", form.caption);
        return;
    }
    // The list position doubles as an index into the register's active ids, so labels and ids must
    // stay in the same order. With the third entry selected, Index becomes 2 and, when editing,
    // edit_model_id becomes active_ids()[2], trimmed and in upper case.
    chosen_index_ = index;
    session_.current().Index = index;
    if (for_editing)
        edit_model_id = UpperCase(Trim(register_.active_ids()[static_cast<std::size_t>(index)]));
    form.Unload();
}

void DriverWindow::OpenModelDelete(ui::Form& form) {
    auto& list = form.Get<ui::ListBox>("lstModels");
    auto& check = form.Get<ui::CheckBox>("chkDeleteBank");
    const int index = list.list_count() == 0 ? 0 : list.list_index();
    if (index < 0) check.SetValue(0);
    // The session does the deleting, and the check box says whether the forecast bank goes too.
    // The list is changed after a reported success, so an entry whose deletion did not go through
    // stays visible.
    const bool deleted = session_.DeleteModelSystem(index, check.value() != 0);
    if (deleted) {
        list.RemoveItem(index);
        // Once the last entry is gone there is nothing to select, so the focus goes to OK.
        // Otherwise the list keeps the focus and starts again from its first entry.
        if (list.list_count() == 0) {
            list.SetListIndex(-1);
            form.SetFocus(form.Get("btnOK"));
        } else {
            form.SetFocus(list);
            list.SetListIndex(0);
        }
    }
    // The bank option is cleared after every attempt, successful or not, so that a tick meant for
    // one system does not carry over to the next deletion.
    check.SetValue(0);
}

// ---- ChMysim

void DriverWindow::DesignSimBank(ui::Form& form) {
    // The answer travels in the form's tag as one of SimBankNew, SimBankExisting or SimBankClose.
    // The buttons hide the form instead of unloading it, which keeps the tag readable for whoever
    // opened it.
    form.caption = "Model Driver Initialization";
    form.border_style = 3;
    form.Resize(4800, 2100);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraAction", 120, 120, 4440, 1200);
    frame.caption = "Simulation Bank Already Exists...";
    frame.fore_color = Blue;
    const char* captions[] = {"&Create New Bank", "&Use Existing Bank"};
    // Both buttons share one name and differ by index: 0 sits at top 330 and creates a bank, 1
    // sits at 330 + 390 = 720 and uses the existing one. The handlers below ask for index 0, so
    // the order of the captions matters.
    for (int i = 0; i < 2; ++i) {
        auto& option = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optAction",
                                               240, 330 + i * 390, 4000, 330, &frame, i);
        option.caption = captions[i];
    }
    auto& ok = Button(form, "btnOK", "OK", 1200, 1500);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 2520, 1500);
    form.SetCancelButton(&cancel);
    form.events.Load = [&form] {
        CenterForm(form);
        form.Get<ui::OptionButton>("optAction", 0).SetValue(true);
    };
    // Reading button 0 is enough because there are two choices: when it is off, the answer is the
    // existing bank. The Load handler switches it on, so pressing OK straight away asks for a new
    // bank.
    ok.events.Click = [&form] {
        form.tag =
            form.Get<ui::OptionButton>("optAction", 0).value() ? SimBankNew : SimBankExisting;
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = SimBankClose;
        form.Hide();
    };
}

// ---- frmObey

void DriverWindow::DesignObey(ui::Form& form) {
    form.caption = "Obey Commands";
    form.border_style = 3;
    form.Resize(5760, 1650);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraObey", 120, 120, 4140, 1335);
    frame.caption = "&Obey File";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtObey", 120, 300, 3900, 330, &frame);
    auto& minimize = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkMinimize", 120, 780,
                                         1500, 300, &frame);
    minimize.caption = "&Minimize";
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnFiles", 2820,
                                           720, 1095, 375, &frame);
    files.caption = "&Files...";
    auto& ok = Button(form, "btnOK", "OK", 4440, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 4440, 660);
    form.SetCancelButton(&cancel);
    form.events.Load = [&form] { CenterForm(form); };
    files.events.Click = [this, &form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Select Command File";
        dialog.file_name = "*.cmd";
        dialog.default_ext = "cmd";
        dialog.filter = "Command Files (*.cmd)|*.cmd|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = 6148;
        // A failing file dialog is reported here and goes no further. The text box keeps what it
        // held, as it does after a cancel, and the Obey dialog remains open.
        try {
            dialog.ShowOpen();
        } catch (const std::exception& error) {
            ShowError(std::string("Unexpected Error\r\n") + error.what(), ProgramTitle);
            return;
        }
        if (dialog.cancelled()) return;
        form.Get<ui::TextBox>("txtObey").SetText(Trim(dialog.file_name));
    };
    ok.events.Click = [this, &form] {
        const std::string name = Trim(form.Get<ui::TextBox>("txtObey").text());
        // A blank name, or one made of spaces, is refused before anything is hidden or sent to the
        // engine, so the user can correct it in place.
        if (name.empty()) {
            ShowInfo("Required OBEY filename is missing", ProgramTitle);
            return;
        }
        // The path is rewritten for the engine's side before it goes into the command, since the
        // engine may see files under other names than this program does. The command is the word
        // obey, a space, the mapped path and a closing semicolon.
        const std::string command =
            "obey " + frontend::MapPathForServer(name, session_.windows_engine) + ";";
        const bool minimize = form.Get<ui::CheckBox>("chkMinimize").value() != 0;
        ui::Form* main = main_form();
        // The dialog is hidden before the main window is minimized, so that it does not stay on
        // the screen while the commands run. The main form may be null, hence the test here and
        // again when the window is restored.
        if (minimize) {
            form.Hide();
            if (main != nullptr) main->SetWindowState(ui::WindowMinimized);
        }
        // Failure and success take the same way from here: a message, the output written under the
        // typed name, the window restored and the dialog unloaded. A failed run therefore does not
        // keep the dialog open for another try.
        const exchange_outcome_type outcome = engine_.Execute(command);
        ShowInfo(
            outcome.Failed() ? "Error during Model Driver OBEY" : "Model Driver OBEY completed",
            ProgramTitle);
        // The heading carries the name as typed, not the path mapped for the engine, so the user
        // recognises it in the output.
        WriteCommandOutput("Obey " + name, outcome.output);
        if (minimize && main != nullptr) main->SetWindowState(ui::WindowNormal);
        form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

// Shows the dialog modally and then cleans up. Its buttons unload the form themselves, so it is
// looked up again by name instead of being used through the earlier reference, and it is unloaded
// just when it is still there. The other Show methods follow the same pattern.
void DriverWindow::ShowObeyDialog() {
    ui::App().LoadForm(ObeyFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(ObeyFormName)) ui::App().Unload(*form);
}

// ---- frmSolve

void DriverWindow::DesignSolve(ui::Form& form) {
    form.caption = "Solve";
    form.border_style = 3;
    form.Resize(5160, 3120);
    auto& range = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSolve", 120, 120, 3615, 1455);
    range.caption = "Solve";
    // Labels start 60 twips below their field and are 60 lower in height, so both end on the same
    // line. With top 240 the label runs from 300 to 555 and the box from 240 to 555.
    const auto label = [&](const char* name, const char* caption, int top) {
        auto& text =
            Place<ui::Label>(form, ui::ControlKind::Label, name, 120, top + 60, 1335, 255, &range);
        text.caption = caption;
    };
    label("lblModels", "&Solve Models:", 240);
    auto& models = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbFCMODELS", 1560, 240,
                                       1935, 315, &range);
    models.style = 2;
    label("lblFrom", "&From:", 630);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCHFF", 1560, 630, 1215, 315, &range);
    label("lblTo", "&To:", 1020);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCHLF", 1560, 1020, 1215, 315, &range);

    auto& options =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 120, 1680, 3615, 1275);
    options.caption = "Options";
    // Positions count from the frame that holds the control, not from the form. The box at top 270
    // therefore lies 270 twips below the top of the options frame, which itself starts at 1680.
    const auto check = [&](const char* name, const char* caption, int top) -> ui::CheckBox& {
        auto& box = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, 120, top, 3375, 300,
                                        &options);
        box.caption = caption;
        return box;
    };
    auto& active = check("chkFCACTIVE", "Calculate Implicit &AddFactors", 270);
    auto& residuals = check("chkFCCALRES", "&Calculate Historical Residuals", 600);
    check("chkFCUSEACT", "&Exclude Existing Endogenous", 930);

    auto& ok = Button(form, "btnOK", "OK", 3900, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 3900, 660);
    form.SetCancelButton(&cancel);
    auto& more = Button(form, "btnOptions", "&Options...", 3900, 1140);
    // The options dialog opens on top of this one and stores its settings by itself. Afterwards
    // the focus goes to OK, so that Enter continues with the solve.
    more.events.Click = [this, &form] {
        ShowSolveOptionsDialog();
        form.SetFocus(form.Get("btnOK"));
    };

    // The two first switches exclude each other.
    active.events.Click = [&active, &residuals] {
        if (active.value() != 0) residuals.SetValue(0);
    };
    residuals.events.Click = [&active, &residuals] {
        if (residuals.value() != 0) active.SetValue(0);
    };
    form.events.Load = [this, &form] { SolveLoaded(form); };
    ok.events.Click = [this, &form] { SolveChosen(form); };
    cancel.events.Click = [&form] { form.Unload(); };
}

// Fills the dialog from the engine's present state. The loaded settings stay in solve_load_,
// because SolveChosen needs them again as the starting point for what the user typed.
void DriverWindow::SolveLoaded(ui::Form& form) {
    CenterForm(form);
    // The refresh has to come first: the frequency and the model count read just below belong to
    // the system it brings up to date.
    RefreshCurrentModelSystem(session_.current(), engine_);
    const current_model_system_type& current = session_.current();
    // The model count is held as text. atoi turns "3" into 3 and gives 0 for empty or non-numeric
    // text, so a missing count does not raise an error here.
    solve_load_ = LoadSolveSettings(engine_, current.FrequencyName == "Annual",
                                    std::atoi(current.ModelCount.c_str()));
    form.Get<ui::TextBox>("txtCHFF").SetText(solve_load_.form.from);
    form.Get<ui::TextBox>("txtCHLF").SetText(solve_load_.form.to);
    auto& models = form.Get<ui::ComboBox>("cmbFCMODELS");
    // The list is emptied before it is filled, and the item is selected last, since the index
    // refers to the finished list.
    models.Clear();
    for (const std::string& model : solve_load_.models)
        models.AddItem(model);
    models.SetListIndex(solve_load_.form.model_item);
    form.Get<ui::CheckBox>("chkFCACTIVE").SetValue(solve_load_.form.implicit_addfactors ? 1 : 0);
    form.Get<ui::CheckBox>("chkFCCALRES").SetValue(solve_load_.form.historical_residuals ? 1 : 0);
    form.Get<ui::CheckBox>("chkFCUSEACT").SetValue(solve_load_.form.exclude_endogenous ? 1 : 0);
}

void DriverWindow::SolveChosen(ui::Form& form) {
    // Starting from the loaded form instead of an empty one keeps any setting that has no control
    // in this dialog at the value it was loaded with.
    solve_form_type chosen = solve_load_.form;
    chosen.from = form.Get<ui::TextBox>("txtCHFF").text();
    chosen.to = form.Get<ui::TextBox>("txtCHLF").text();
    // A combo box without a selection reports a negative index. Raising it to 0 makes the first
    // item the choice, so -1 becomes 0 while 2 stays 2.
    chosen.model_item = std::max(0, form.Get<ui::ComboBox>("cmbFCMODELS").list_index());
    chosen.implicit_addfactors = form.Get<ui::CheckBox>("chkFCACTIVE").value() != 0;
    chosen.historical_residuals = form.Get<ui::CheckBox>("chkFCCALRES").value() != 0;
    chosen.exclude_endogenous = form.Get<ui::CheckBox>("chkFCUSEACT").value() != 0;
    // The question about historical residuals is handed over as a function, so RunSolve decides
    // whether and when it is asked. If it is, that dialog opens while this one is still on the
    // screen.
    const std::string output = RunSolve(engine_, *this, chosen, solve_load_.kept,
                                        [this] { return AskHistoricalResiduals(); });
    // The output is written and the dialog closed whatever RunSolve returned. No result is tested
    // here, so messages about a failed solve have to come from RunSolve through the window passed
    // to it.
    WriteCommandOutput("Solve", output);
    form.Unload();
}

// The status line shows the running action while the modal dialog is open and goes back to ready
// afterwards, also when the user cancelled.
void DriverWindow::ShowSolveDialog() {
    ShowStatus("Solve...");
    ui::App().LoadForm(SolveFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(SolveFormName)) ui::App().Unload(*form);
    ShowStatus("Ready...");
}

// ---- frmModel

namespace {

// Grid rows and array elements share their numbers, so element 1 goes to row 1. Row 0 holds the
// headings and element 0 is not shown. Column 0, with the captions, is left alone.
void FillModelGrid(ui::Grid& grid, const model_info_grid_type& rows) {
    for (int row = 1; row <= ModelInfoRowCount; ++row)
        grid.SetTextMatrix(row, 1, rows[static_cast<std::size_t>(row)]);
}

}  // namespace

// Lays out a two-column grid of settings and wires it as an editor. The texts live in the grid
// itself: Load or Edit fills column 1, the key handler changes it, and OK reads it back for
// SaveModelSystem. There is no second copy to keep in step.
void DriverWindow::DesignModelInfo(ui::Form& form) {
    form.caption = ModelInfoCaption;
    form.border_style = 3;
    form.Resize(8400, 4560);
    auto& grid = Place<ui::Grid>(form, ui::ControlKind::Grid, "grdInfo", 0, 0, 7830, 2655);
    // One row more than there are settings, because row 0 carries the headings. The fixed row and
    // column keep headings and captions in view while the settings scroll.
    grid.SetRows(ModelInfoRowCount + 1);
    grid.SetCols(2);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    // Column 1 is half the grid less 90 twips; column 0 is 900 twips wider.
    const int setting_width = 7830 / 2 - 90 - 600;
    // The sum above gives 7830 / 2 - 90 - 600 = 3225 for the settings and 3225 + 900 = 4125 for
    // the captions. With the 30 + 300 added below, the grid becomes 7680 twips wide in place of
    // the 7830 it was created with.
    grid.SetColWidth(1, setting_width);
    grid.SetColWidth(0, setting_width + 900);
    // Room for the vertical scroll bar, so that both columns show without scrolling across.
    grid.width = grid.ColWidth(0) + grid.ColWidth(1) + 30 + 300;
    // The integer division gives 2655 / 12 = 221 twips for a row, so the grid shows about a dozen
    // rows at once and scrolls for the rest.
    for (int row = 0; row <= ModelInfoRowCount; ++row)
        grid.SetRowHeight(row, 2655 / 12);
    grid.SetTextMatrix(0, 0, "VARIABLE");
    grid.SetTextMatrix(0, 1, "SETTING");
    grid.SetColAlignment(0, 0);
    for (int row = 1; row <= ModelInfoRowCount; ++row)
        grid.SetTextMatrix(row, 0, ModelInfoRows()[static_cast<std::size_t>(row)].caption);
    // Centres the grid once its final width is known: (8400 - 120 - 7680) / 2 = 300. The top works
    // out as 4160 / 2 - 400 - 1327 = 353, and the lower bound of 120 would hold it on the form if
    // the sizes changed.
    grid.left = ((form.width() - 120) - grid.width) / 2;
    grid.top = std::max(120, (form.height() - 400) / 2 - 400 - grid.height / 2);
    auto& tips = Place<ui::Label>(form, ui::ControlKind::Label, "lblTips", grid.left,
                                  grid.top + grid.height + 60, grid.width, 285);
    tips.alignment = 2;
    tips.visible = false;
    const int buttons_top = tips.top + tips.height + 180;
    // The three buttons are created at left 0 and get their real places in the Load handler, since
    // their number depends on whether a model system is open.
    auto& ok = Button(form, "btnOK", "OK", 0, buttons_top);
    // Enter moves down the grid: OK is no default button here.

    auto& cancel = Button(form, "btnCancel", "Cancel", 0, buttons_top);
    form.SetCancelButton(&cancel);
    auto& edit = Button(form, "btnEdit", "&Edit...", 0, buttons_top);

    // Moves the cursor to a row of the settings column and shrinks the selection to that one cell.
    // Rows below 1 are ignored, which also means that the focus is not moved for them. The
    // handlers below copy this function, because they run long after the design has returned.
    const auto select_row = [&form](int row) {
        auto& g = form.Get<ui::Grid>("grdInfo");
        if (row < 1) return;
        g.SetRow(row);
        g.SetCol(1);
        g.SetRowSel(row);
        g.SetColSel(1);
        form.SetFocus(g);
    };
    form.events.Load = [this, &form] {
        CenterForm(form);
        auto& g = form.Get<ui::Grid>("grdInfo");
        // An open system is shown from the session, and picking another one to edit is not offered
        // then. With none open the grid starts without settings, and Edit can fill it from a
        // registered system.
        const bool open = session_.current().IsOpen;
        auto& edit_button = form.Get("btnEdit");
        edit_button.visible = !open;
        edit_button.SetEnabled(!open);
        // The buttons stand side by side, centred under the grid.
        std::vector<ui::Control*> row{&form.Get("btnOK"), &form.Get("btnCancel")};
        if (!open) row.push_back(&edit_button);
        // The span counts 1095 twips for each button and 240 for each gap. Three buttons need 3 *
        // 1095 + 2 * 240 = 3765 and start at (8280 - 3765) / 2 = 2257. Two need 2430 and start at
        // 2925.
        const int span =
            static_cast<int>(row.size()) * 1095 + (static_cast<int>(row.size()) - 1) * 240;
        int left = ((form.width() - 120) - span) / 2;
        for (ui::Control* button : row) {
            button->left = left;
            left += 1095 + 240;
        }
        // The session is refreshed before the grid is filled from it. Each failure gets its own
        // beep and message after the fill, so the settings that could be read are in the grid by
        // then.
        if (open) {
            RefreshCurrentModelSystem(session_.current(), engine_);
            const model_info_fill_type fill = FillModelInfoFromSession(engine_, session_.current());
            FillModelGrid(g, fill.grid);
            for (const std::string& failure : fill.failures) {
                Beep();
                ShowError(failure, form.caption);
            }
        }
        g.SetRow(1);
        g.SetCol(1);
    };
    // The id has to last until SaveModelSystem has read it in the OK handler, and it must not
    // survive the dialog. Otherwise the next system entered here would be saved under the id of
    // the one edited before.
    form.events.Unload = [this](bool&) { edit_model_id.clear(); };
    // Shows the tip that belongs to the current row. The row is clamped because the cursor may
    // stand on the heading: row 0 gives the tip of row 1 and does not read the unused first
    // element.
    grid.events.RowColChange = [&form] {
        auto& g = form.Get<ui::Grid>("grdInfo");
        form.Get<ui::Label>("lblTips").caption =
            ModelInfoRows()[static_cast<std::size_t>(std::clamp(g.row(), 1, ModelInfoRowCount))]
                .tip;
    };
    // The tip is tied to the focus, so it disappears while one of the buttons is active.
    grid.events.GotFocus = [&form] { form.Get("lblTips").visible = true; };
    grid.events.LostFocus = [&form] { form.Get("lblTips").visible = false; };
    // Replaces the text editing that the grid lacks. It first forces cursor and selection into
    // column 1, so that cutting, pasting and clearing cannot reach the captions.
    grid.events.KeyPress = [this, &form, select_row](int& ascii) {
        auto& g = form.Get<ui::Grid>("grdInfo");
        g.SetCol(1);
        g.SetColSel(1);
        const int row = g.row();
        if (ascii == 3) {  // Ctrl+C
            ui::TheClipboard().Clear();
            ui::TheClipboard().SetText(g.Clip());
        } else if (ascii == 24) {  // Ctrl+X
            ui::TheClipboard().Clear();
            ui::TheClipboard().SetText(g.Clip());
            for (int r = g.sel_start_row(); r <= g.sel_end_row(); ++r)
                g.SetTextMatrix(r, 1, "");
            select_row(1);
        } else if (ascii == 22) {  // Ctrl+V
            // Pasting hands the clipboard text to the grid, which spreads it over the selection.
            // It replaces the cell contents, whereas typed characters are added at the end.
            g.SetClip(ui::TheClipboard().GetText());
        } else if (ascii == 27) {
            // Clears the selected settings like a cut but leaves the clipboard alone and the
            // cursor where it is.
            for (int r = g.sel_start_row(); r <= g.sel_end_row(); ++r)
                g.SetTextMatrix(r, 1, "");
        } else if (ascii == 13) {
            // Enter steps to the next setting and stops at the last one with a beep. It does not
            // wrap round to the top, and it does not press OK.
            if (row >= ModelInfoRowCount) {
                Beep();
            } else {
                select_row(row + 1);
            }
        } else if (ascii == 8) {
            // Takes the last character off the current cell. The test for empty text is needed
            // because pop_back on an empty string is undefined behaviour.
            std::string text = g.TextMatrix(row, 1);
            if (text.empty()) {
                Beep();
            } else {
                text.pop_back();
                g.SetTextMatrix(row, 1, text);
            }
        } else if (ascii > 27) {
            // A printable character is appended to the current cell, so "ab" and a typed c make
            // "abc". Codes below 27 that have no branch above fall through and change nothing.
            g.SetTextMatrix(row, 1, g.TextMatrix(row, 1) + static_cast<char>(ascii));
        }
        // Setting the code to 0 swallows the key in every branch, so that the character is not
        // handled a second time after this handler.
        ascii = 0;
    };
    // Four of the settings are file names and can be picked instead of typed. The titles are
    // indexed by row - 8: row 8 takes the first, "Select Base Bank", and row 11 the fourth,
    // "Select Compilation File". The range test keeps that index between 0 and 3.
    grid.events.DblClick = [this, &form] {
        auto& g = form.Get<ui::Grid>("grdInfo");
        const int row = g.row();
        if (row < 8 || row > 11) return;
        static const char* titles[] = {"Select Base Bank", "Select Model Bank",
                                       "Select Utility Bank", "Select Compilation File"};
        ui::CommonDialog dialog;
        dialog.dialog_title = titles[row - 8];
        dialog.filter = row == 11 ? "Command Files (*.cmd)|*.cmd|All Files (*.*)|*.*"
                                  : "Banks (*.bnk)|*.bnk|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileHideReadOnly | ui::FileMustExist;
        try {
            dialog.ShowOpen();
        } catch (const std::exception& error) {
            ShowError(std::string("Unexpected Error\r\n") + error.what(), form.caption);
            return;
        }
        // A cancelled dialog or a blank name leaves the cell as it was. The focus returns to the
        // grid either way, which brings the tip back.
        if (!dialog.cancelled() && !Trim(dialog.file_name).empty())
            g.SetTextMatrix(row, 1, Trim(dialog.file_name));
        form.SetFocus(g);
    };
    edit.events.Click = [this, &form] {
        // The flag has to be set before the open dialog loads, because its Load and OK handlers
        // read it, and it is dropped after the dialog has closed. Left on, it would turn the next
        // ordinary open into a pick for editing.
        for_editing = true;
        ui::Form& pick = ui::App().LoadForm(OpenModelFormName);
        pick.Show(true);
        if (pick.loaded()) ui::App().Unload(pick);
        ui::App().DoEvents();
        ui::App().DoEvents();
        for_editing = false;
        // An empty id means that the pick was cancelled, and the grid keeps its present contents.
        if (edit_model_id.empty()) return;
        // The grid is filled first and the problems are reported after, so a partly readable
        // system can still be edited. A system in the older format brings a notice as well and is
        // not refused.
        const model_info_fill_type fill = FillModelInfoFromSettings(edit_model_id);
        FillModelGrid(form.Get<ui::Grid>("grdInfo"), fill.grid);
        for (const std::string& failure : fill.failures)
            ShowError(failure, "Model Driver");
        if (fill.older_format) ShowInfo(OlderFormatNotice(fill.label), "Model Driver");
    };
    ok.events.Click = [this, &form, select_row] {
        // Collects the texts under the same row numbers that FillModelGrid uses. Element 0 stays
        // unset by this loop, as row 0 is the heading.
        model_info_grid_type rows;
        auto& g = form.Get<ui::Grid>("grdInfo");
        for (int row = 1; row <= ModelInfoRowCount; ++row)
            rows[static_cast<std::size_t>(row)] = g.TextMatrix(row, 1);
        // Hands over the typed rows together with edit_model_id, which is empty unless a system
        // was picked through Edit. The result carries both the verdict and the row to return to.
        const model_info_save_type saved =
            SaveModelSystem(engine_, *this, register_, session_.current(), edit_model_id, rows,
                            LocaleDecimalPoint());
        if (saved.result == 0) {
            // The register is read again after a save, so that the window works with the entry
            // just written. The unload that follows clears edit_model_id through the Unload
            // handler.
            register_.Load();
            form.Unload();
            return;
        }
        // A refused save keeps the dialog open and puts the cursor on the row at fault. Row 0
        // stands for no particular row: select_row ignores it, so the focus has to be set
        // separately.
        select_row(saved.row);
        if (saved.row == 0) form.SetFocus(g);
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

void DriverWindow::ShowModelInfoDialog() {
    ui::App().LoadForm(ModelInfoFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(ModelInfoFormName)) ui::App().Unload(*form);
}

// ---- frmOptions

void DriverWindow::DesignOptions(ui::Form& form) {
    // The same form serves several modes, and options_mode_ chooses the caption, the data and the
    // way OK works. Whoever opens it has to set the mode first.
    form.caption = OptionsCaption(options_mode_);
    form.border_style = 3;
    form.Resize(6960, 4440);
    auto& display =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraDisplay", 120, 120, 3255, 1935);
    display.caption = "Display";
    // Builds a label and its combo box as a pair. The frame is a parameter because the display and
    // change groups both use it, with positions counted from the frame given.
    const auto list = [&](ui::Frame& frame, const char* label_name, const char* caption,
                          const char* name, int top) {
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label, label_name, 120, top + 60,
                                       1215, 255, &frame);
        label.caption = caption;
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, 1380, top, 1695, 315, &frame)
            .style = 2;
    };
    list(display, "lblFrequency", "&Frequency:", "cmbFrequency", 270);
    list(display, "lblConversion", "&Conversion:", "cmbConversion", 675);
    list(display, "lblInterpolate", "&Interpolate:", "cmbInterpolate", 1080);
    list(display, "lblDecimals", "&Decimals:", "cmbDecimals", 1485);
    auto& change =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraChange", 3495, 120, 3255, 1125);
    change.caption = "Change ";
    list(change, "lblFunction", "F&unction:", "cmbFunction", 270);
    list(change, "lblMethod", "&Method:", "cmbMethod", 675);
    auto& range = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraRange", 120, 2160, 3255, 735);
    range.caption = "&Range";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtDPF", 120, 270, 1215, 315, &range);
    auto& to = Place<ui::Label>(form, ui::ControlKind::Label, "lblTo", 1440, 330, 375, 255, &range);
    to.caption = "&To";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtDPL", 1860, 270, 1215, 315, &range);
    auto& bank = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraBank", 120, 3000, 6390, 855);
    bank.caption = "&Basebank";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtBaseBank", 120, 300, 4935, 315, &bank);
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnFiles", 5160,
                                           270, 1095, 375, &bank);
    files.caption = "Fi&les...";
    auto& ok = Button(form, "btnOK", "OK", 4140, 1500);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 5460, 1500);
    form.SetCancelButton(&cancel);

    form.events.Load = [this, &form] {
        CenterForm(form);
        // The caption is set again here, so that it follows the mode in force at this load and not
        // the one at design time.
        form.caption = OptionsCaption(options_mode_);
        const bool annual_system = session_.current().FrequencyName == "Annual";
        const options_load_type load = LoadOptions(engine_, options_mode_, annual_system);
        // Bank and folder are remembered from loading until OK, where RunOptionsOk gets them next
        // to the typed text and can tell what was there before.
        options_bank_ = load.bank;
        options_folder_ = load.folder;
        // Refills one combo box and selects an item. A disabled box is left empty, so it does not
        // show a value that has no meaning for the system.
        const auto fill = [&form](const char* name, const std::vector<std::string>& items, int item,
                                  bool enabled) {
            auto& box = form.Get<ui::ComboBox>(name);
            box.Clear();
            if (enabled)
                for (const std::string& text : items)
                    box.AddItem(text);
            // The index is forced into the list: for the seven decimals entries, 9 becomes 6 and
            // -1 becomes 0. The test for an empty list must stay, because clamp needs its upper
            // bound to be no lower than its lower one.
            if (enabled && box.list_count() > 0)
                box.SetListIndex(std::clamp(item, 0, box.list_count() - 1));
            box.SetEnabled(enabled);
        };
        const auto items = [](const auto& array) {
            return std::vector<std::string>(std::begin(array), std::end(array));
        };
        // For an annual system the frequency, conversion and interpolation choices are switched
        // off together with their labels. Decimals, function and method stay available whatever
        // the frequency.
        fill("cmbFrequency", load.frequencies, load.frequency_item, !load.annual);
        fill("cmbConversion", items(ConversionItems), load.conversion_item, !load.annual);
        fill("cmbInterpolate", items(InterpolateItems), load.interpolate_item, !load.annual);
        for (const char* label : {"lblFrequency", "lblConversion", "lblInterpolate"})
            form.Get(label).SetEnabled(!load.annual);
        fill("cmbDecimals", {"0", "1", "2", "3", "4", "5", "6"}, load.decimals_item, true);
        fill("cmbFunction", items(FunctionItems), load.function_item, true);
        fill("cmbMethod", items(MethodItems), load.method_item, true);
        form.Get<ui::TextBox>("txtDPF").SetText(load.first);
        form.Get<ui::TextBox>("txtDPL").SetText(load.last);
        form.Get<ui::TextBox>("txtBaseBank").SetText(load.bank_text);
        form.Get<ui::Frame>("fraBank").caption = load.bank_caption;
    };
    files.events.Click = [this, &form] {
        ui::CommonDialog dialog;
        // The mode changes just the title here. Filter, flags and the handling of the chosen name
        // are the same for both uses.
        dialog.dialog_title = options_mode_ == options_mode::display
                                  ? "Select Display/Comparison Bank"
                                  : "Select Alternate Basebank";
        dialog.default_ext = "bnk";
        dialog.file_name = "*.bnk";
        dialog.filter = "Banks (*.bnk)|*.bnk|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileHideReadOnly | ui::FilePathMustExist | ui::FileMustExist;
        try {
            dialog.ShowOpen();
        } catch (const std::exception& error) {
            ShowError(std::string("Unexpected Error\r\n") + error.what(), ProgramTitle);
            return;
        }
        if (dialog.cancelled()) return;
        form.Get<ui::TextBox>("txtBaseBank").SetText(Trim(dialog.file_name));
    };
    ok.events.Click = [this, &form] {
        options_form_type typed;
        typed.bank_text = form.Get<ui::TextBox>("txtBaseBank").text();
        typed.first = form.Get<ui::TextBox>("txtDPF").text();
        typed.last = form.Get<ui::TextBox>("txtDPL").text();
        // A disabled box yields an empty string, which keeps it apart from a real choice. For an
        // annual system the frequency, conversion and interpolate texts therefore all reach
        // RunOptionsOk empty.
        const auto chosen = [&form](const char* name) {
            const auto& box = form.Get<ui::ComboBox>(name);
            return box.enabled() ? box.text() : std::string();
        };
        typed.frequency = chosen("cmbFrequency");
        // The position goes along with the text. For a box that was left empty the index is
        // negative and is raised to 0, so the text has to be looked at to see whether anything was
        // chosen.
        typed.frequency_item = std::max(0, form.Get<ui::ComboBox>("cmbFrequency").list_index());
        typed.conversion = chosen("cmbConversion");
        typed.interpolate = chosen("cmbInterpolate");
        typed.decimals = chosen("cmbDecimals");
        typed.function = chosen("cmbFunction");
        typed.method = chosen("cmbMethod");
        const bool annual_system = session_.current().FrequencyName == "Annual";
        // The dialog closes when the options were accepted. On a false result it stays open with
        // everything the user typed.
        if (RunOptionsOk(engine_, *this, options_mode_, annual_system, typed, options_bank_,
                         options_folder_))
            form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

// Sets the mode before the form is loaded, since both the design and the Load handler read it.
void DriverWindow::ShowSessionOptionsDialog() {
    options_mode_ = options_mode::session;
    ui::App().LoadForm(OptionsFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(OptionsFormName)) ui::App().Unload(*form);
}

// ---- frmSolveOptions

void DriverWindow::DesignSolveOptions(ui::Form& form) {
    form.caption = "Solve Options";
    form.border_style = 3;
    form.Resize(7800, 3720);
    auto& options =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 120, 120, 3495, 3135);
    options.caption = "Options";
    const auto box = [&](const char* label_name, const char* caption, const char* name,
                         const char* text, int top) {
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label, label_name, 120, top + 60,
                                       2175, 255, &options);
        label.caption = caption;
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, 2400, top, 975, 315, &options)
            .SetText(text);
    };
    // The texts given here are starting values. The Load handler overwrites all five with what
    // LoadSolveOptions returns.
    box("lblFloor", "&Minimum Iterations:", "txtFloor", "2", 300);
    box("lblLimit", "Maximum &Iterations:", "txtLimit", "25", 750);
    box("lblAccuracy", "&Relative Convergence:", "txtAccuracy", "4", 1200);
    box("lblAbsolute", "&Absolute Convergence:", "txtAbsolute", "0.1", 1650);
    box("lblOmega", "&Omega Accelerator:", "txtOmega", "0.2", 2100);
    auto& commentary_label = Place<ui::Label>(form, ui::ControlKind::Label, "lblCommentary", 120,
                                              2610, 2175, 255, &options);
    commentary_label.caption = "&Commentary Level:";
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbCommentary", 2400, 2550, 975, 315,
                        &options)
        .style = 2;

    auto& monitor =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraMonitor", 3735, 120, 2655, 3135);
    monitor.caption = "Forecast Monitoring";
    auto& model_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblModel", 120, 300, 2415, 255, &monitor);
    model_label.caption = "Mo&del";
    auto& model = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbModel", 120, 570, 2415,
                                      315, &monitor);
    model.style = 2;
    auto& variables_label = Place<ui::Label>(form, ui::ControlKind::Label, "lblStochastic", 120,
                                             990, 2415, 255, &monitor);
    variables_label.caption = "&Endogenous Variables";
    auto& variables = Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstStochastic", 120, 1260,
                                         2415, 1740, &monitor);
    variables.multi_select = ui::SelectSimple;

    auto& ok = Button(form, "btnOK", "OK", 6540, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 6540, 660);
    form.SetCancelButton(&cancel);

    form.events.Load = [this, &form] {
        CenterForm(form);
        // While this flag is up, the Click handler of the model list returns at once. This
        // prevents half-filled lists from sending requests to the engine.
        solve_options_loading_ = true;
        const solve_options_load_type load = LoadSolveOptions(engine_);
        form.Get<ui::TextBox>("txtAbsolute").SetText(load.form.absolute);
        form.Get<ui::TextBox>("txtAccuracy").SetText(load.form.relative);
        form.Get<ui::TextBox>("txtFloor").SetText(load.form.minimum);
        form.Get<ui::TextBox>("txtLimit").SetText(load.form.maximum);
        form.Get<ui::TextBox>("txtOmega").SetText(load.form.omega);
        auto& commentary = form.Get<ui::ComboBox>("cmbCommentary");
        commentary.Clear();
        for (const char* item : CommentaryItems)
            commentary.AddItem(item);
        commentary.SetListIndex(load.commentary_item);
        // The monitored names are kept in the window because the Click handler needs them each
        // time another model is chosen, to mark its variables.
        monitored_ = load.monitored;
        auto& models = form.Get<ui::ComboBox>("cmbModel");
        models.Clear();
        for (const std::string& name : load.models)
            models.AddItem(name);
        // The flag is dropped just before the first model is selected, so that a Click raised by
        // the selection passes the guard and fills the variable list.
        solve_options_loading_ = false;
        if (models.list_count() > 0) models.SetListIndex(0);
    };
    model.events.Click = [this, &form] {
        if (solve_options_loading_) return;
        auto& variables = form.Get<ui::ListBox>("lstStochastic");
        // The old variables are removed before the new ones are requested. If that brings a
        // warning, the list stays empty and does not show the variables of another model.
        variables.Clear();
        const endogenous_list_type list =
            LoadEndogenousList(engine_, session_.current().ModelBank,
                               form.Get<ui::ComboBox>("cmbModel").text(), monitored_);
        if (!list.warning.empty()) {
            ShowWarning(list.warning, form.caption);
            return;
        }
        // Names and marks run in parallel, so element k of one belongs to element k of the other.
        // new_index gives the place where the entry really landed, which holds even if the list
        // orders its entries itself.
        for (std::size_t k = 0; k < list.names.size(); ++k) {
            variables.AddItem(list.names[k]);
            variables.SetListIndex(variables.new_index());
            if (list.selected[k]) variables.SetSelected(variables.new_index(), true);
        }
    };
    // Double-clicking shows the label of a variable. The text is there in both cases, and found
    // decides between an information box and a warning.
    variables.events.DblClick = [this, &form, &variables] {
        if (variables.list_index() < 0) return;
        const variable_label_type label =
            VariableLabel(engine_, variables.List(variables.list_index()));
        if (label.found)
            ShowInfo(label.text, form.caption);
        else
            ShowWarning(label.text, form.caption);
    };
    ok.events.Click = [this, &form] {
        solve_options_form_type typed;
        typed.absolute = form.Get<ui::TextBox>("txtAbsolute").text();
        typed.relative = form.Get<ui::TextBox>("txtAccuracy").text();
        typed.minimum = form.Get<ui::TextBox>("txtFloor").text();
        typed.maximum = form.Get<ui::TextBox>("txtLimit").text();
        typed.omega = form.Get<ui::TextBox>("txtOmega").text();
        typed.commentary = form.Get<ui::ComboBox>("cmbCommentary").text();
        // Checks the typed values and builds the command in one step. The decimal point of the
        // locale goes along so that numbers can be read the way the user writes them. A refused
        // value leaves the dialog open and nothing is sent.
        const dialog_command_type verdict = SolveOptionsCommand(typed, LocaleDecimalPoint());
        if (!verdict.Accepted()) {
            ShowInfo(verdict.message, ProgramTitle);
            return;
        }
        if (engine_.Execute(verdict.command).Failed()) {
            ShowInfo("Cannot Set Solve Options", ProgramTitle);
            return;
        }
        const std::string model = Trim(form.Get<ui::ComboBox>("cmbModel").text());
        // The monitor list is stored after the options were accepted, and for the model now shown
        // in the box. Choosing another model rebuilds the variable list, so marks made for an
        // earlier one are not part of this.
        if (!model.empty()) {
            const auto& variables = form.Get<ui::ListBox>("lstStochastic");
            std::vector<std::string> selected;
            for (int k = 0; k < variables.list_count(); ++k)
                if (variables.Selected(k)) selected.push_back(variables.List(k));
            const std::string command = MonitorListCommand(model, selected);
            const bool stored = engine_.Execute(command).Failed() == false;
            // A failed command is reported when it was one that creates a list, which is
            // recognised by its first five characters. Failures of other commands pass silently,
            // and the dialog closes in each case because the options themselves are already set.
            if (!stored && command.rfind("LIST ", 0) == 0)
                ShowWarning("Could not create the Forecast Monitor list.", form.caption);
        }
        form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

// Opened both from the solve dialog and from the goal search. It stores its settings in the engine
// itself, so nothing is handed back to either of them.
void DriverWindow::ShowSolveOptionsDialog() {
    ui::App().LoadForm(SolveOptionsFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(SolveOptionsFormName)) ui::App().Unload(*form);
}

// ---- frmGoal

void DriverWindow::DesignGoal(ui::Form& form) {
    form.caption = "Goal Search";
    form.border_style = 3;
    form.Resize(7440, 5400);
    auto& series =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSeries", 120, 120, 5655, 2055);
    series.caption = "Series";
    // Returns the text box so that the caller can preset it, as the convergence fields do with
    // 0.1, 10 and -1.0. The width can be given because those fields are 1095 wide and not 2415.
    const auto row = [&](ui::Frame& frame, const char* label_name, const char* caption,
                         const char* name, int top, int width = 2415) -> ui::TextBox& {
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label, label_name, 120, top + 60,
                                       1815, 255, &frame);
        label.caption = caption;
        return Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, 1980, top, width, 315,
                                  &frame);
    };
    row(series, "lblSeries", "&Goal Series:", "txtSeries", 270);
    row(series, "lblTarget", "&Target Endogenous:", "txtTarget", 690);
    row(series, "lblLever", "&Lever Variable:", "txtLever", 1110);
    const auto index = [&](const char* name, const char* caption, int top) -> ui::CommandButton& {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, 4515,
                                                top - 30, 1020, 375, &series);
        button.caption = caption;
        return button;
    };
    auto& index_series = index("btnIndexSeries", " &Index...", 270);
    auto& index_target = index("btnIndexTarget", "I&ndex...", 690);
    auto& index_lever = index("btnIndexLever", "Inde&x...", 1110);
    // The goal series is picked with the front end's object selector, when the program lends it.
    index_series.SetEnabled(dialogs != nullptr);
    index_series.events.Click = [this, &form] {
        // Tested again although the button is disabled without a lender, because that was decided
        // when the form was designed. The request is a reference into the lent environment, so the
        // values set below change the shared object.
        if (dialogs == nullptr) return;
        frontend::dialogs::SelectorRequest& request = dialogs->selector;
        request.kind = 2;
        request.bank_scope = 0;
        request.flags = 12;
        const std::string name = frontend::dialogs::PickObjectName(*dialogs, request);
        // An empty name means that nothing was picked and leaves the field as it was. The target
        // and lever pickers work the same way.
        if (!name.empty()) form.Get<ui::TextBox>("txtSeries").SetText(name);
    };
    index_target.events.Click = [this, &form] {
        const std::string chosen = PickSingleSeries(EndogenousListName);
        if (!chosen.empty()) form.Get<ui::TextBox>("txtTarget").SetText(chosen);
    };
    index_lever.events.Click = [this, &form] {
        // The list offered depends on the option button at the moment of the click: endogenous
        // variables when an addfactor is the lever, exogenous ones otherwise. Changing the option
        // later does not clear a lever already picked.
        const bool addfactor = form.Get<ui::OptionButton>("optUseAdd").value();
        const std::string chosen =
            PickSingleSeries(addfactor ? EndogenousListName : ExogenousListName);
        if (!chosen.empty()) form.Get<ui::TextBox>("txtLever").SetText(chosen);
    };
    auto& use_add = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optUseAdd", 240,
                                            1560, 2535, 300, &series);
    use_add.caption = "Use &Addfactor Series";
    auto& use_sol = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optUseSol", 2895,
                                            1560, 2535, 300, &series);
    use_sol.caption = "&Use Exogenous Series";
    use_add.SetValue(true);

    auto& convergence =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraConvergence", 120, 2280, 5655, 1695);
    convergence.caption = "Convergence";
    row(convergence, "lblTolerance", "&Criteria:", "txtTolerance", 270, 1095).SetText("0.1");
    auto& relative = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optRelative",
                                             3240, 300, 1095, 300, &convergence);
    relative.caption = "&Relative";
    auto& absolute = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optAbsolute",
                                             4395, 300, 1155, 300, &convergence);
    absolute.caption = "A&bsolute ";
    absolute.SetValue(true);
    row(convergence, "lblMaximum", "It&erations:", "txtMaximum", 690, 1095).SetText("10");
    row(convergence, "lblMultiplier", "&Multiplier:", "txtMultiplier", 1110, 1095).SetText("-1.0");
    auto& echo_label = Place<ui::Label>(form, ui::ControlKind::Label, "lblEcho", 3240, 750, 735,
                                        255, &convergence);
    echo_label.caption = "Ec&ho:";
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbEcho", 4035, 690, 1515, 315,
                        &convergence)
        .style = 2;

    auto& solve = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSolve", 120, 4080, 5655, 975);
    solve.caption = "Solve";
    const auto solve_label = [&](const char* name, const char* caption, int left, int width) {
        auto& label =
            Place<ui::Label>(form, ui::ControlKind::Label, name, left, 330, width, 255, &solve);
        label.caption = caption;
    };
    solve_label("lblModels", "Mo&dels:", 120, 735);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbFCMODELS", 855, 270, 1815, 315, &solve)
        .style = 2;
    solve_label("lblFrom", "&From:", 2790, 555);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCHFF", 3345, 270, 915, 315, &solve);
    solve_label("lblTo", "T&o:", 4380, 315);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCHLF", 4695, 270, 855, 315, &solve);

    auto& ok = Button(form, "btnOK", "OK", 6000, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 6000, 660);
    form.SetCancelButton(&cancel);
    auto& more = Button(form, "btnOptions", "Option&s...", 6000, 1140);
    auto& panel = Button(form, "btnPanel", "&Panel...", 6000, 1620);
    panel.events.Click = [this, &form] { ShowPanels(form, GoalPanelId); };

    form.events.Load = [this, &form] {
        CenterForm(form);
        // The search object lives from here until the Unload handler. OK uses it without a test,
        // which holds as long as the form is loaded when the button is pressed.
        goal_flow_ = std::make_unique<GoalSearchFlow>(engine_, *this);
        RefreshCurrentModelSystem(session_.current(), engine_);
        const current_model_system_type& current = session_.current();
        goal_load_ = LoadSolveSettings(engine_, current.FrequencyName == "Annual",
                                       std::atoi(current.ModelCount.c_str()));
        form.Get<ui::TextBox>("txtCHFF").SetText(goal_load_.form.from);
        form.Get<ui::TextBox>("txtCHLF").SetText(goal_load_.form.to);
        auto& models = form.Get<ui::ComboBox>("cmbFCMODELS");
        models.Clear();
        for (const std::string& model : goal_load_.models)
            models.AddItem(model);
        models.SetListIndex(goal_load_.form.model_item);
        auto& echo = form.Get<ui::ComboBox>("cmbEcho");
        echo.Clear();
        for (const char* item : {"None", "Some", "All"})
            echo.AddItem(item);
        const std::string settings = engine_.ReadOptionSetting("Goal");
        // Without stored goal settings the values from the design remain: tolerance 0.1, 10
        // iterations, multiplier -1.0, the addfactor lever and absolute convergence. The models
        // and the range are filled by then.
        if (settings.empty()) return;
        const goal_form_type goal = GoalFormFromSettings(settings);
        form.Get<ui::TextBox>("txtSeries").SetText(goal.series);
        form.Get<ui::TextBox>("txtTarget").SetText(goal.target);
        form.Get<ui::TextBox>("txtLever").SetText(goal.lever);
        // Just the chosen button of each pair is switched on. Each pair stands in a frame of its
        // own, the lever choice with the series and the other with the convergence fields.
        form.Get<ui::OptionButton>(goal.use_addfactor ? "optUseAdd" : "optUseSol").SetValue(true);
        form.Get<ui::OptionButton>(goal.relative ? "optRelative" : "optAbsolute").SetValue(true);
        form.Get<ui::TextBox>("txtTolerance").SetText(goal.tolerance);
        form.Get<ui::TextBox>("txtMultiplier").SetText(goal.multiplier);
        form.Get<ui::TextBox>("txtMaximum").SetText(goal.maximum);
        // The index follows the order in which the items were added: 0 for None, 1 for Some and 2
        // for All.
        echo.SetListIndex(goal.echo);
    };
    // The display banks are closed on every unload, whether the search ran or was cancelled. The
    // object has to exist for that, so it is destroyed after the call. The test covers a form that
    // is unloaded without one.
    form.events.Unload = [this](bool&) {
        if (goal_flow_) goal_flow_->CloseDisplayBanks();
        goal_flow_.reset();
    };
    more.events.Click = [this] { ShowSolveOptionsDialog(); };
    ok.events.Click = [this, &form] {
        goal_form_type goal;
        goal.series = form.Get<ui::TextBox>("txtSeries").text();
        goal.target = form.Get<ui::TextBox>("txtTarget").text();
        goal.lever = form.Get<ui::TextBox>("txtLever").text();
        goal.use_addfactor = form.Get<ui::OptionButton>("optUseAdd").value();
        goal.relative = form.Get<ui::OptionButton>("optRelative").value();
        goal.tolerance = form.Get<ui::TextBox>("txtTolerance").text();
        goal.multiplier = form.Get<ui::TextBox>("txtMultiplier").text();
        goal.maximum = form.Get<ui::TextBox>("txtMaximum").text();
        goal.echo = form.Get<ui::ComboBox>("cmbEcho").list_index();
        // As in SolveChosen, the loaded settings are the base, and the range and the model are
        // replaced. The solve switches have no control here and keep their loaded values.
        solve_form_type solve = goal_load_.form;
        solve.from = form.Get<ui::TextBox>("txtCHFF").text();
        solve.to = form.Get<ui::TextBox>("txtCHLF").text();
        solve.model_item = std::max(0, form.Get<ui::ComboBox>("cmbFCMODELS").list_index());
        std::string output;
        // A false result leaves the dialog open with its contents and writes no output, so the
        // user can correct the entries and try again.
        if (!goal_flow_->Ok(goal, solve, output)) return;
        WriteCommandOutput("Solve", output);
        form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

// The display setup has to succeed before the dialog opens, otherwise it is not shown at all. The
// matching shutdown is left to the form's Unload handler.
void DriverWindow::ShowGoalDialog() {
    ShowStatus("Goal Search...");
    if (engine_.Execute("DPSETUP;DPSERLIST;").Failed()) {
        ShowInfo("Display Setup Problem", ProgramTitle);
        ShowStatus("Ready...");
        return;
    }
    ui::App().LoadForm(GoalFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(GoalFormName)) ui::App().Unload(*form);
    ShowStatus("Ready...");
}

// ---- frmInclude, frmExclude, frmSelectEquations

void DriverWindow::DesignEquationSwitch(ui::Form& form, bool include) {
    // One design builds both the include and the exclude form. The flag selects the words and the
    // name of the text box, and the handlers copy both values because they outlive this function.
    const equation_switch_words_type& words = EquationSwitchWords(include);
    const std::string box_name = include ? "txtInclude" : "txtExclude";
    form.caption = words.caption;
    form.border_style = 3;
    form.Resize(5760, 2520);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSwitch", 120, 120, 4140, 1335);
    frame.caption = std::string("&") + words.caption;
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, box_name, 120, 300, 3870, 330, &frame);
    auto& save_list = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnSaveList",
                                               120, 780, 1335, 375, &frame);
    save_list.caption = "&Save List...";
    // The form for saving a list belongs to the front end. When the program runs without that
    // design, the button is greyed out and does not lead to a form that cannot be loaded.
    save_list.SetEnabled(ui::App().HasDesign(frontend::dialogs::SaveListFormName));
    save_list.events.Click = [this, &form, box_name] {
        const std::string names = Trim(form.Get<ui::TextBox>(box_name).text());
        if (names.empty()) {
            ShowInfo("Nothing Specified", ProgramTitle);
            return;
        }
        SaveNameList(names);
    };
    auto& index = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnIndex", 1575,
                                           780, 1095, 375, &frame);
    index.caption = "&Index...";
    auto& model_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblModel", 120, 1680, 735, 255);
    model_label.caption = "&Model:";
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbModel", 960, 1620, 2415, 315).style =
        2;
    auto& ok = Button(form, "btnOK", "OK", 4440, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 4440, 660);
    form.SetCancelButton(&cancel);

    form.events.Load = [this, &form] {
        CenterForm(form);
        // The model count used for the names below comes from the refreshed system, so this call
        // must come first.
        RefreshCurrentModelSystem(session_.current(), engine_);
        auto& models = form.Get<ui::ComboBox>("cmbModel");
        models.Clear();
        for (const std::string& model :
             SwitchModelNames(engine_, std::atoi(session_.current().ModelCount.c_str())))
            models.AddItem(model);
        if (models.list_count() > 0) models.SetListIndex(0);
        // The model bank is opened once the list of models stands. ShowEquationSwitchDialog closes
        // the display banks again after the form has gone.
        OpenModelBankForSwitch(engine_, *this);
    };
    index.events.Click = [this, &form, include, box_name] {
        const std::string model = form.Get<ui::ComboBox>("cmbModel").text();
        if (Trim(model).empty()) {
            ShowInfo("Select a Model", ProgramTitle);
            return;
        }
        // Model and selection code are passed through members, because the Load handler of the
        // selection form takes no arguments. They have to be set before that form is loaded.
        select_model_ = model;
        select_code_ = EquationSwitchWords(include).selection_code;
        ui::Form& pick = ui::App().LoadForm(SelectEquationsFormName);
        pick.Show(true);
        // The selection form is hidden by its buttons and still holds its list, so the marked
        // names can be read here. They are copied after an OK, the text box is then replaced and
        // not added to, and the form is unloaded in both cases.
        if (ui::Form* shown = ui::App().FindForm(SelectEquationsFormName)) {
            if (shown->tag == "OK") {
                const auto& list = shown->Get<ui::ListBox>("lstEquations");
                std::vector<std::string> chosen;
                for (int k = 0; k < list.list_count(); ++k)
                    if (list.Selected(k)) chosen.push_back(list.List(k));
                form.Get<ui::TextBox>(box_name).SetText(JoinedSelection(chosen));
            }
            ui::App().Unload(*shown);
        }
    };
    ok.events.Click = [this, &form, include, box_name] {
        // The dialog closes when the engine accepted the change. Otherwise it stays open, and the
        // names remain in the box for correction.
        if (RunEquationSwitch(engine_, *this, include, form.Get<ui::ComboBox>("cmbModel").text(),
                              form.Get<ui::TextBox>(box_name).text()))
            form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

// A helper form for the Index button of the include and exclude dialogs. It hands its result back
// through its tag and the marks in its list, which is why none of its own handlers unloads it.
void DriverWindow::DesignSelectEquations(ui::Form& form) {
    form.caption = "Select Equations";
    form.border_style = 3;
    form.Resize(4320, 3840);
    Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstEquations", 120, 120, 2775, 3135)
        .multi_select = ui::SelectSimple;
    auto& ok = Button(form, "btnOK", "OK", 3060, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 3060, 660);
    form.SetCancelButton(&cancel);
    form.events.Load = [this, &form] {
        CenterForm(form);
        // The tag is emptied at every load, so an OK from an earlier use cannot be taken for a new
        // answer.
        form.tag.clear();
        auto& list = form.Get<ui::ListBox>("lstEquations");
        list.Clear();
        for (const std::string& name :
             SelectEquationCandidates(engine_, select_model_, select_code_))
            list.AddItem(name);
        // With no candidates the user is told, but the form still opens with an empty list. OK
        // then returns an empty selection.
        if (list.list_count() > 0) {
            list.SetListIndex(0);
        } else {
            ShowInfo("No Equations Found", ProgramTitle);
        }
    };
    // Closed from its window menu it is hidden, not unloaded: the opener unloads it.
    form.events.QueryUnload = [&form](bool& stop, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        stop = true;
        form.tag.clear();
        form.Hide();
    };
    ok.events.Click = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Hide();
    };
}

// Needs the display setup, like the goal search, but closes the display banks itself. When the
// setup fails neither the dialog nor the shutdown runs, and the status line is reset on both
// paths.
void DriverWindow::ShowEquationSwitchDialog(bool include) {
    ShowStatus(include ? "Include Equations..." : "Exclude Equations...");
    if (engine_.Execute("DPSETUP;DPSERLIST;").Failed()) {
        ShowInfo("Display Setup Problem", ProgramTitle);
    } else {
        const char* name = include ? IncludeFormName : ExcludeFormName;
        ui::App().LoadForm(name).Show(true);
        if (ui::Form* form = ui::App().FindForm(name)) ui::App().Unload(*form);
        // The shutdown follows every use of the dialog, including a cancelled one, because the
        // setup command has already run by then.
        if (engine_.Execute(CloseDisplayBanksCommand).Failed())
            ShowInfo("Display Shutdown Problem", ProgramTitle);
    }
    ShowStatus("Ready...");
}

// ---- HistResd

void DriverWindow::DesignHistResd(ui::Form& form) {
    form.caption = "Historical Residuals - ";
    form.border_style = 3;
    form.Resize(4920, 1680);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraStart", 120, 120, 3375, 1215);
    const auto list = [&](const char* label_name, const char* caption, const char* name, int top) {
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label, label_name, 120, top + 60,
                                       1575, 255, &frame);
        label.caption = caption;
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, name, 1800, top, 1335, 315, &frame)
            .style = 2;
    };
    list("lblYear", "Starting &Year:", "cmbYear", 270);
    list("lblPeriod", "Starting &Period:", "cmbPeriod", 720);
    auto& ok = Button(form, "btnOK", "OK", 3660, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 3660, 660);
    form.SetCancelButton(&cancel);
    form.events.Load = [this, &form] {
        CenterForm(form);
        // Cleared so that the answer counts as a refusal until OK has set the tag, just as in the
        // equation selection.
        form.tag.clear();
        const residual_lists_type lists = LoadResidualLists(engine_);
        form.caption = lists.caption;
        auto& periods = form.Get<ui::ComboBox>("cmbPeriod");
        periods.Clear();
        for (const std::string& period : lists.periods)
            periods.AddItem(period);
        periods.SetListIndex(0);
        auto& years = form.Get<ui::ComboBox>("cmbYear");
        years.Clear();
        for (const std::string& year : lists.years)
            years.AddItem(year);
        // A negative item means that no starting year is proposed. The box is then left without a
        // selection.
        if (lists.year_item >= 0) years.SetListIndex(lists.year_item);
    };
    ok.events.Click = [this, &form] {
        // The check supplies a message and the name of the control to correct. An empty message
        // means that the choice is accepted, and then the tag is set and the form hidden.
        const dialog_message_type verdict = CheckResidualChoice(
            form.Get<ui::ComboBox>("cmbYear").text(), form.Get<ui::ComboBox>("cmbPeriod").text());
        if (!verdict.message.empty()) {
            ShowInfo(verdict.message, form.caption);
            form.SetFocus(form.Get(verdict.focus));
            return;
        }
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Hide();
    };
}

// Called back from RunSolve during a solve. It blocks until the dialog is answered and returns the
// year and the period as text, with confirmed telling whether they may be used.
residual_choice_type DriverWindow::AskHistoricalResiduals() {
    ui::Form& form = ui::App().LoadForm(HistResdFormName);
    form.Show(true);
    residual_choice_type choice;
    // Closed from its close box the dialog is gone: the question counts as cancelled.
    if (ui::Form* shown = ui::App().FindForm(HistResdFormName)) {
        // The fields are read before the form is unloaded, as the controls go with it. Year and
        // period are filled after a cancel as well, so the caller has to look at confirmed first.
        choice.confirmed = shown->tag == "OK";
        choice.year = shown->Get<ui::ComboBox>("cmbYear").text();
        choice.period = shown->Get<ui::ComboBox>("cmbPeriod").text();
        ui::App().Unload(*shown);
    }
    return choice;
}

// ---- SaveFcst

void DriverWindow::DesignSaveForecast(ui::Form& form) {
    form.caption = SaveForecastCaption;
    form.border_style = 3;
    form.Resize(5760, 2400);
    auto& bank_frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraBank", 120, 120, 4140, 975);
    bank_frame.caption = "Forecast &Bank";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtBank", 120, 300, 2655, 330, &bank_frame);
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnFiles", 2895,
                                           270, 1095, 375, &bank_frame);
    files.caption = "&Files...";
    auto& label_frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraLabel", 120, 1200, 4140, 855);
    label_frame.caption = "Forecast &Label";
    auto& label = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtLabel", 120, 300, 3870,
                                     330, &label_frame);
    // The box itself limits the label, so a longer text cannot be typed and does not have to be
    // cut off when saving.
    label.max_length = static_cast<int>(MaxLabelLength);
    auto& ok = Button(form, "btnOK", "OK", 4440, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 4440, 660);
    form.SetCancelButton(&cancel);
    form.events.Load = [&form] { CenterForm(form); };
    files.events.Click = [this, &form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Forecast Bank";
        dialog.default_ext = "bnk";
        dialog.filter = "Banks (*.bnk)|*.bnk|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist |
                       ui::FileMustExist;
        try {
            dialog.ShowSave();
        } catch (const std::exception& error) {
            ShowError(std::string("Unexpected Error\r\n") + error.what(), ProgramTitle);
            return;
        }
        if (dialog.cancelled()) return;
        form.Get<ui::TextBox>("txtBank").SetText(Trim(dialog.file_name));
    };
    ok.events.Click = [this, &form] {
        save_forecast_form_type typed{form.Get<ui::TextBox>("txtBank").text(),
                                      form.Get<ui::TextBox>("txtLabel").text()};
        SaveForecastDialog dialog(register_, session_.current(), engine_, *this,
                                  frontend::ProfileWorkDir());
        const save_forecast_outcome_type outcome = dialog.Ok(typed);
        // The bank name is written back because Ok receives the typed values as an object it can
        // change. The user then sees the name that was actually worked with, also after a refusal.
        form.Get<ui::TextBox>("txtBank").SetText(typed.bank);
        // A save changes the register, so it is read again before the dialog closes. Without a
        // save the dialog stays open and the focus goes to the field named in the outcome, or
        // stays put when none is named.
        if (outcome.saved) {
            register_.Load();
            form.Unload();
        } else if (outcome.focus == save_forecast_focus::bank) {
            form.SetFocus(form.Get("txtBank"));
        } else if (outcome.focus == save_forecast_focus::label) {
            form.SetFocus(form.Get("txtLabel"));
        }
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

// A saved forecast becomes a model system of its own and needs a free id. This is checked before
// the dialog opens, so that nobody fills it in for nothing.
void DriverWindow::ShowSaveForecastDialog() {
    if (register_.CountFreeModelIds() == 0) {
        ShowWarning("The limit of " + std::to_string(MaxModelSystems) +
                        " model systems has been reached.  Delete one or more model systems.",
                    ProgramTitle);
        return;
    }
    ui::App().DoEvents();
    ui::App().DoEvents();
    ui::App().LoadForm(SaveForecastFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(SaveForecastFormName)) ui::App().Unload(*form);
    ShowStatus("Ready...");
}

// ---- UserMenuDesign

void DriverWindow::DesignUserMenuDesign(ui::Form& form) {
    form.caption = "User Menu Design";
    form.help_context_id = 1500;
    form.border_style = 3;
    form.Resize(6720, 5160);
    auto& item_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblMenuItem", 120, 120, 2400, 255);
    item_label.caption = "&Menu Item Text:";
    auto& item =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtMenuItem", 120, 375, 3495, 330);
    auto& command_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblCommand", 120, 795, 2400, 255);
    command_label.caption = "QUORIN &Command(s):";
    auto& command =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtCommand", 120, 1050, 6360, 330);
    auto& panel = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlMove", 120, 1500, 6360, 495);
    // The buttons are placed on the panel, so their left and top count from its corner and not
    // from that of the form.
    auto& up = Place<ui::CommandButton>(form, ui::ControlKind::Command3D, "btn3dMoveUp", 60, 60,
                                        495, 375, &panel);
    up.caption = "^";
    auto& down = Place<ui::CommandButton>(form, ui::ControlKind::Command3D, "btn3dMoveDown", 600,
                                          60, 495, 375, &panel);
    down.caption = "v";
    auto& insert = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnInsert", 1260,
                                            60, 1095, 375, &panel);
    insert.caption = "&Insert";
    auto& remove = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnDelete", 2460,
                                            60, 1095, 375, &panel);
    remove.caption = " &Delete";
    auto& list =
        Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstItem", 120, 2100, 4935, 2550);
    auto& view =
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkMenuOn", 120, 4700, 2000, 300);
    view.caption = "&View Menu";
    auto& test = Button(form, "btnTest", "&Test", 5280, 2100);
    auto& ok = Button(form, "btnOK", "OK", 5280, 2580);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 5280, 3060);
    form.SetCancelButton(&cancel);

    // Brings all controls in line with design_ after an entry was moved, inserted or deleted. It
    // is captured by value in the handlers, because this local variable is gone when they run.
    auto show = [this, &form] {
        auto& list = form.Get<ui::ListBox>("lstItem");
        for (int n = 0; n < UserMenuEntries; ++n)
            list.SetList(n, design_.item(n));
        // The selection is set just when it differs, which saves a needless round through the
        // list's Click handler.
        if (list.list_index() != design_.current) list.SetListIndex(design_.current);
        auto& item = form.Get<ui::TextBox>("txtMenuItem");
        item.SetText(design_.item(design_.current));
        form.Get<ui::TextBox>("txtCommand").SetText(design_.command(design_.current));
    };
    form.events.Load = [this, &form, show] {
        CenterForm(form);
        // The design is read from the settings file at each load, so changes left behind by a
        // cancelled session are dropped.
        design_.Load(UserMenuSettingsFile());
        auto& list = form.Get<ui::ListBox>("lstItem");
        list.Clear();
        for (int n = 0; n < UserMenuEntries; ++n)
            list.AddItem(design_.item(n));
        list.SetListIndex(0);
        show();
        form.Get<ui::CheckBox>("chkMenuOn").SetValue(options_.UserMenuOn ? 1 : 0);
    };
    list.events.Click = [this, &form] {
        const int n = form.Get<ui::ListBox>("lstItem").list_index();
        if (n < 0) return;
        // The current entry has to change before the text is set. The Change handlers write into
        // the entry that is current, so in the other order the text of the new entry would
        // overwrite the old one.
        design_.current = n;
        auto& item = form.Get<ui::TextBox>("txtMenuItem");
        item.SetText(design_.item(n));
        // The whole text is selected, so that the next character typed replaces it.
        item.SetSelStart(0);
        item.SetSelLength(static_cast<int>(item.text().size()));
        form.Get<ui::TextBox>("txtCommand").SetText(design_.command(n));
    };
    // Lets the user type while the list has the focus. The character goes to the item box, which
    // receives the focus for the rest of the text, and is then swallowed so that the list does not
    // act on it too.
    list.events.KeyPress = [&form](int& ascii) {
        auto& item = form.Get<ui::TextBox>("txtMenuItem");
        form.SetFocus(item);
        item.HandleChar(ascii);
        ascii = 0;
    };
    // Each keystroke goes straight into the design and the list, so no separate step is needed to
    // accept an entry. The file is not touched until OK.
    item.events.Change = [this, &form] {
        const std::string text = form.Get<ui::TextBox>("txtMenuItem").text();
        design_.item(design_.current) = text;
        form.Get<ui::ListBox>("lstItem").SetList(design_.current, text);
    };
    command.events.Change = [this, &form] {
        design_.command(design_.current) = form.Get<ui::TextBox>("txtCommand").text();
    };
    // Enter in the command box inserts rather than pressing OK.
    auto& ok_button = ok;
    // The default button is taken away while the command box or one of the move buttons has the
    // focus and is given back when they lose it. Without this, Enter there would press OK and
    // close the dialog.
    auto no_default = [&form] { form.SetDefaultButton(nullptr); };
    auto with_default = [&form, &ok_button] { form.SetDefaultButton(&ok_button); };
    for (ui::Control* c : {static_cast<ui::Control*>(&command), static_cast<ui::Control*>(&up),
                           static_cast<ui::Control*>(&down)}) {
        c->events.GotFocus = no_default;
        c->events.LostFocus = with_default;
    }
    // Enter is turned into a click on Insert and swallowed, so the box does not receive it as a
    // character. Other keys pass through unchanged.
    command.events.KeyPress = [&insert](int& ascii) {
        if (ascii != ui::KeyReturn) return;
        ascii = 0;
        insert.UserClick();
    };
    up.events.Click = [this, show] {
        design_.MoveUp();
        show();
    };
    down.events.Click = [this, show] {
        design_.MoveDown();
        show();
    };
    insert.events.Click = [this, &form, show] {
        // The controls are redrawn after a successful insertion. On a false result the design is
        // taken as unchanged, and the display stays as it is.
        if (design_.Insert(*this, form.caption)) show();
    };
    remove.events.Click = [this, show] {
        design_.Delete();
        show();
    };
    // Runs the text as it stands in the box, saved or not, and returns the focus there so that the
    // command can be adjusted and tried again.
    test.events.Click = [this, &form] {
        auto& box = form.Get<ui::TextBox>("txtCommand");
        TestUserMenuCommand(box.text(), engine_, *this, form.caption);
        form.SetFocus(box);
    };
    ok.events.Click = [this, &form, show] {
        // On a faulty design the entry concerned is made current and shown before the message
        // appears, so the user sees what is meant. The focus then goes to the missing part, either
        // the command or the item text, and nothing is saved.
        const UserMenuDesign::check_type check = design_.Check();
        if (!check.ok) {
            design_.current = check.entry;
            show();
            Beep();
            ShowError(check.message, form.caption);
            form.SetFocus(form.Get(check.command_missing ? "txtCommand" : "txtMenuItem"));
            return;
        }
        // The file is written before the form is hidden, because ShowUserMenuDesign reloads the
        // menu as soon as the dialog returns.
        design_.Save(UserMenuSettingsFile());
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "Cancel";
        form.Hide();
    };
}

void DriverWindow::ShowUserMenuDesign() {
    ui::Form& form = ui::App().LoadForm(UserMenuDesignFormName);
    form.Show(true);
    if (form.tag == "OK") {
        // The menu is rebuilt after every OK, since its entries may have changed even when the
        // view switch did not.
        LoadUserMenu();
        const bool view = form.Get<ui::CheckBox>("chkMenuOn").value() != 0;
        // A changed switch updates the option and the check mark in the main menu, and then the
        // menu is loaded a second time, because the first load still ran with the old value.
        if (view != options_.UserMenuOn) {
            options_.UserMenuOn = view;
            if (ui::Form* main = main_form()) main->Get<ui::Menu>("mnuViewUser").checked = view;
            LoadUserMenu();
        }
    }
    // Done last, because the tag and the check box are read from the hidden form above. The test
    // covers a form that has been unloaded in the meantime.
    if (form.loaded()) ui::App().Unload(form);
}

// ---- Sorry

void DriverWindow::DesignSorry(ui::Form& form) {
    form.caption = "Set General Options";
    form.border_style = 3;
    form.Resize(3600, 1800);
    auto& label = Place<ui::Label>(form, ui::ControlKind::Label, "lblSorry", 240, 240, 3000, 300);
    label.caption = "Sorry, not implemented.";
    auto& ok = Button(form, "btnOK", "OK", 1200, 780);
    form.SetDefaultButton(&ok);
    // OK is the cancel button as well as the default one, so both Enter and Esc close the box.
    form.SetCancelButton(&ok);
    ok.events.Click = [&form] { form.Unload(); };
}

}  // namespace quorin::modeldrv
