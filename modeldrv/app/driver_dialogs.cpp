// The driver's dialogs laid out in twips: the open dialog (also the editing pick), the
// simulation-bank question, the Obey dialog, the user menu designer and the small "Sorry" box
// of the typed stop.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/core/save_forecast.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

using frontend::Trim;
using frontend::UpperCase;

namespace {

constexpr ui::Color Blue = ui::Rgb(0, 0, 255);
constexpr ui::Color White = ui::Rgb(255, 255, 255);

template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

ui::CommandButton& Button(ui::Form& form, const std::string& name, const std::string& caption,
                          int left, int top, int width = 1095) {
    auto& button =
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left, top, width, 375);
    button.caption = caption;
    return button;
}

// Centred across and a quarter of the free height down.
void CenterForm(ui::Form& form) {
    const int screen_width = ui::App().screen_width() * 15;
    const int screen_height = ui::App().screen_height() * 15;
    form.left = std::max(0, (screen_width - form.width()) / 2);
    form.top = std::max(0, (screen_height - form.height()) / 4);
}

}  // namespace

// ---- frmOpenModel

void DriverWindow::DesignOpenModel(ui::Form& form) {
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
    form.events.Load = [this, &form] { OpenModelLoaded(form); };
    ok.events.Click = [this, &form] { OpenModelChosen(form); };
    list.events.DblClick = [this, &form] { OpenModelChosen(form); };
    cancel.events.Click = [this, &form] {
        edit_model_id.clear();
        form.Unload();
    };
    remove.events.Click = [this, &form] { OpenModelDelete(form); };
}

void DriverWindow::OpenModelLoaded(ui::Form& form) {
    CenterForm(form);
    ResetCurrentModelSystem(session_.current());
    register_.Load();
    auto& list = form.Get<ui::ListBox>("lstModels");
    list.Clear();
    for (const std::string& label : register_.GetModelLabels())
        list.AddItem(label);
    if (list.list_count() > 0) list.SetListIndex(0);
    if (for_editing) {
        form.caption = "Select a Model For Editing";
        form.Get("btnDelete").visible = false;
        form.Get("chkDeleteBank").visible = false;
        form.Resize(form.width(), 3075);
    }
}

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
    const bool deleted = session_.DeleteModelSystem(index, check.value() != 0);
    if (deleted) {
        list.RemoveItem(index);
        if (list.list_count() == 0) {
            list.SetListIndex(-1);
            form.SetFocus(form.Get("btnOK"));
        } else {
            form.SetFocus(list);
            list.SetListIndex(0);
        }
    }
    check.SetValue(0);
}

// ---- ChMysim

void DriverWindow::DesignSimBank(ui::Form& form) {
    form.caption = "Model Driver Initialization";
    form.border_style = 3;
    form.Resize(4800, 2100);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraAction", 120, 120, 4440, 1200);
    frame.caption = "Simulation Bank Already Exists...";
    frame.fore_color = Blue;
    const char* captions[] = {"&Create New Bank", "&Use Existing Bank"};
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
        if (name.empty()) {
            ShowInfo("Required OBEY filename is missing", ProgramTitle);
            return;
        }
        const std::string command =
            "obey " + frontend::MapPathForServer(name, session_.windows_engine) + ";";
        const bool minimize = form.Get<ui::CheckBox>("chkMinimize").value() != 0;
        ui::Form* main = main_form();
        if (minimize) {
            form.Hide();
            if (main != nullptr) main->SetWindowState(ui::WindowMinimized);
        }
        const exchange_outcome_type outcome = engine_.Execute(command);
        ShowInfo(
            outcome.Failed() ? "Error during Model Driver OBEY" : "Model Driver OBEY completed",
            ProgramTitle);
        WriteCommandOutput("Obey " + name, outcome.output);
        if (minimize && main != nullptr) main->SetWindowState(ui::WindowNormal);
        form.Unload();
    };
    cancel.events.Click = [&form] { form.Unload(); };
}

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
    Button(form, "btnOptions", "&Options...", 3900, 1140).SetEnabled(false);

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

void DriverWindow::SolveLoaded(ui::Form& form) {
    CenterForm(form);
    RefreshCurrentModelSystem(session_.current(), engine_);
    const current_model_system_type& current = session_.current();
    solve_load_ = LoadSolveSettings(engine_, current.FrequencyName == "Annual",
                                    std::atoi(current.ModelCount.c_str()));
    form.Get<ui::TextBox>("txtCHFF").SetText(solve_load_.form.from);
    form.Get<ui::TextBox>("txtCHLF").SetText(solve_load_.form.to);
    auto& models = form.Get<ui::ComboBox>("cmbFCMODELS");
    models.Clear();
    for (const std::string& model : solve_load_.models)
        models.AddItem(model);
    models.SetListIndex(solve_load_.form.model_item);
    form.Get<ui::CheckBox>("chkFCACTIVE").SetValue(solve_load_.form.implicit_addfactors ? 1 : 0);
    form.Get<ui::CheckBox>("chkFCCALRES").SetValue(solve_load_.form.historical_residuals ? 1 : 0);
    form.Get<ui::CheckBox>("chkFCUSEACT").SetValue(solve_load_.form.exclude_endogenous ? 1 : 0);
}

void DriverWindow::SolveChosen(ui::Form& form) {
    solve_form_type chosen = solve_load_.form;
    chosen.from = form.Get<ui::TextBox>("txtCHFF").text();
    chosen.to = form.Get<ui::TextBox>("txtCHLF").text();
    chosen.model_item = std::max(0, form.Get<ui::ComboBox>("cmbFCMODELS").list_index());
    chosen.implicit_addfactors = form.Get<ui::CheckBox>("chkFCACTIVE").value() != 0;
    chosen.historical_residuals = form.Get<ui::CheckBox>("chkFCCALRES").value() != 0;
    chosen.exclude_endogenous = form.Get<ui::CheckBox>("chkFCUSEACT").value() != 0;
    // The historical-residuals dialog is not built yet: its question is answered as cancelled,
    // which ends the waiting solve without solving.
    const std::string output =
        RunSolve(engine_, *this, chosen, solve_load_.kept, [] { return residual_choice_type{}; });
    WriteCommandOutput("Solve", output);
    form.Unload();
}

void DriverWindow::ShowSolveDialog() {
    ShowStatus("Solve...");
    ui::App().LoadForm(SolveFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(SolveFormName)) ui::App().Unload(*form);
    ShowStatus("Ready...");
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
        form.Get<ui::TextBox>("txtBank").SetText(typed.bank);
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

    auto show = [this, &form] {
        auto& list = form.Get<ui::ListBox>("lstItem");
        for (int n = 0; n < UserMenuEntries; ++n)
            list.SetList(n, design_.item(n));
        if (list.list_index() != design_.current) list.SetListIndex(design_.current);
        auto& item = form.Get<ui::TextBox>("txtMenuItem");
        item.SetText(design_.item(design_.current));
        form.Get<ui::TextBox>("txtCommand").SetText(design_.command(design_.current));
    };
    form.events.Load = [this, &form, show] {
        CenterForm(form);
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
        design_.current = n;
        auto& item = form.Get<ui::TextBox>("txtMenuItem");
        item.SetText(design_.item(n));
        item.SetSelStart(0);
        item.SetSelLength(static_cast<int>(item.text().size()));
        form.Get<ui::TextBox>("txtCommand").SetText(design_.command(n));
    };
    list.events.KeyPress = [&form](int& ascii) {
        auto& item = form.Get<ui::TextBox>("txtMenuItem");
        form.SetFocus(item);
        item.HandleChar(ascii);
        ascii = 0;
    };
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
    auto no_default = [&form] { form.SetDefaultButton(nullptr); };
    auto with_default = [&form, &ok_button] { form.SetDefaultButton(&ok_button); };
    for (ui::Control* c : {static_cast<ui::Control*>(&command), static_cast<ui::Control*>(&up),
                           static_cast<ui::Control*>(&down)}) {
        c->events.GotFocus = no_default;
        c->events.LostFocus = with_default;
    }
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
        if (design_.Insert(*this, form.caption)) show();
    };
    remove.events.Click = [this, show] {
        design_.Delete();
        show();
    };
    test.events.Click = [this, &form] {
        auto& box = form.Get<ui::TextBox>("txtCommand");
        TestUserMenuCommand(box.text(), engine_, *this, form.caption);
        form.SetFocus(box);
    };
    ok.events.Click = [this, &form, show] {
        const UserMenuDesign::check_type check = design_.Check();
        if (!check.ok) {
            design_.current = check.entry;
            show();
            Beep();
            ShowError(check.message, form.caption);
            form.SetFocus(form.Get(check.command_missing ? "txtCommand" : "txtMenuItem"));
            return;
        }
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
        LoadUserMenu();
        const bool view = form.Get<ui::CheckBox>("chkMenuOn").value() != 0;
        if (view != options_.UserMenuOn) {
            options_.UserMenuOn = view;
            if (ui::Form* main = main_form()) main->Get<ui::Menu>("mnuViewUser").checked = view;
            LoadUserMenu();
        }
    }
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
    form.SetCancelButton(&ok);
    ok.events.Click = [&form] { form.Unload(); };
}

}  // namespace quorin::modeldrv
