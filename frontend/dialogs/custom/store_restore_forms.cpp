// Store and Restore: the dialogs around the engine's STORE and RESTORE commands.
#include <cstdlib>

#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/dialogs/custom/store_restore.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

namespace {

// Builds the Store and Restore dialogs in code and connects their buttons to RunStore and
// RunRestore. A registered designer places the controls and attaches the handlers. Pressing OK
// collects the entries, hands them over with an executor that sends commands through
// CustomPorts::Run, and passes the outcome to Finish, whose answer decides whether the form
// unloads. The handlers hold the form and the ports by reference, so both must outlive them.
constexpr const char* OptionFilter = "Option Files (*.OPT)|*.opt|All Files (*.*)|*.*";

// Creates a control and sets its position, size and caption in one step. A null container puts the
// control directly on the form.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, const std::string& caption = "", ui::Control* container = nullptr) {
    auto& control = form.Add<T>(kind, name, -1, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.caption = caption;
    return control;
}

// Adapts CustomPorts::Run to the callback that RunStore and RunRestore take, with the flags fixed
// at 0. The lambda keeps a reference, so ports must live as long as the executor does.
StoreExecutor Executor(const CustomPorts& ports) {
    return [&ports](const std::string& command, bool& failed) {
        return ports.Run(command, 0, failed);
    };
}

// An unset callback counts as false, so callers need no test of their own.
bool WindowsEngine(const CustomPorts& ports) {
    return ports.windows_engine && ports.windows_engine();
}

void PickOptionFile(ui::Form& form, const std::string& title, bool hide_read_only) {
    ui::CommonDialog dialog;
    dialog.dialog_title = title;
    dialog.filter = OptionFilter;
    dialog.flags = hide_read_only ? static_cast<long>(ui::FileHideReadOnly) : 0L;
    dialog.ShowOpen();
    // Leaving before the text box is touched keeps a name typed earlier when the choice is
    // cancelled or empty.
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    form.Get<ui::TextBox>("txtFileName").SetText(dialog.file_name);
}

// The file box, its Files... button, OK and Cancel: what both dialogs share.
void PlaceFileAndButtons(ui::Form& form, const std::string& files_caption, int buttons_top) {
    Place<ui::Label>(form, ui::ControlKind::Label, "lblFileName", 120, 150, 1000, 255,
                     "File &Name:");
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtFileName", 1140, 120, 3000, 315);
    Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFiles", 4260, 90, 1215, 375,
                             files_caption);
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 1560,
                                        buttons_top, 1215, 375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 2880,
                                            buttons_top, 1215, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    // Cancel does the same in both dialogs, so it is connected here. The handlers of cmdFiles and
    // cmdOK differ, and the designers attach them after finding the buttons by name.
    cancel.events.Click = [&form] { form.Unload(); };
}

// A refusal or a failed command: the dialog stays.
bool Finish(ui::Form& form, const store_outcome& out) {
    // An error is a flat no: the focus goes back to the file name for correction and done is not
    // consulted.
    if (!out.error.empty()) {
        platform::ShowMessageBox(out.error, form.caption, platform::BoxOk | platform::BoxIconError);
        form.SetFocus(form.Get("txtFileName"));
        return false;
    }
    // A warning does not settle the result by itself. It is shown first, and done then tells the
    // caller whether to unload.
    if (!out.warning.empty())
        platform::ShowMessageBox(out.warning, form.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
    return out.done;
}

void DesignStoreForm(ui::Form& form, CustomPorts& ports) {
    form.caption = "Store Current QUORIN Settings";
    form.help_context_id = 6200;
    form.border_style = 3;
    form.Resize(5700, 3450);
    PlaceFileAndButtons(form, " &Files...", 2520);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptions", 120, 600, 5355, 1800,
                                   "Command Options");
    struct box_type {
        const char* name;
        const char* caption;
        int left, top;
    };
    const box_type boxes[] = {{"chkOptions", "Store Option &Settings", 120, 300},
                              {"chkArgs", "Store Temp. &Variables", 120, 660},
                              {"chkBanks", "Store Open &Banks", 120, 1020},
                              {"chkSaveOpts", "Save Command &Options", 2760, 300}};
    for (const box_type& b : boxes)
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, b.name, b.left, b.top, 2520, 315,
                            b.caption, &frame);
    // This is the starting state when no Store setting is saved; the Load handler overwrites it
    // otherwise.
    form.Get<ui::CheckBox>("chkOptions").SetValue(1);
    auto& general = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdGeneral",
                                             2760, 1020, 1455, 375, " &General...", &frame);
    general.events.Click = [&ports] {
        if (ports.general_options) ports.general_options();
    };
    form.Get("cmdFiles").events.Click = [&form] {
        PickOptionFile(form, "Store Settings In File", true);
    };
    // The choices are read from the controls at the moment of the click, so nothing has to track
    // changes to the boxes in between.
    form.Get("cmdOK").events.Click = [&form, &ports] {
        auto ticked = [&form](const char* name) {
            return form.Get<ui::CheckBox>(name).value() != 0;
        };
        store_choices choices;
        choices.file = form.Get<ui::TextBox>("txtFileName").text();
        choices.options = ticked("chkOptions");
        choices.arguments = ticked("chkArgs");
        choices.banks = ticked("chkBanks");
        choices.save_options = ticked("chkSaveOpts");
        // RunStore takes the slots by reference, so a default-constructed set is passed when the
        // ports supply none. Being static, it is built once and outlives the call.
        static const CommandOptionSlots no_slots;
        const store_outcome out =
            RunStore(choices, ports.command_slots ? *ports.command_slots : no_slots,
                     WindowsEngine(ports), Executor(ports));
        // The box is unticked before Finish runs, so it already shows the new state if the dialog
        // stays open.
        if (out.clear_save_options) form.Get<ui::CheckBox>("chkSaveOpts").SetValue(0);
        if (Finish(form, out)) form.Unload();
    };
    form.events.Load = [&form, &ports] {
        ports.InitAppearance(form);
        const std::string setting = ports.option_setting ? ports.option_setting("Store") : "";
        // A blank setting keeps the ticks given by the design.
        if (Trim(setting).empty()) return;
        const char* names[] = {"chkOptions", "chkArgs", "chkBanks"};
        // The setting holds numbers separated by semicolons, in the order of names. For example
        // "1;0;1" ticks chkOptions and chkBanks and unticks chkArgs. An empty or non-numeric field
        // becomes 0 through atoi, which unticks its box. chkSaveOpts is not part of the setting.
        for (int i = 0; i < 3; ++i)
            form.Get<ui::CheckBox>(names[i]).SetValue(
                std::atoi(Trim(NthField(i + 1, setting, ';')).c_str()) != 0 ? 1 : 0);
    };
    // Both OK and Cancel end in form.Unload(), so clearing the command options here covers the two
    // ways out.
    form.events.Unload = [&ports](bool&) {
        if (ports.clear_command_options) ports.clear_command_options();
    };
}

void DesignRestoreForm(ui::Form& form, CustomPorts& ports) {
    form.caption = "Restore Option Settings";
    form.help_context_id = 5300;
    form.border_style = 3;
    form.Resize(5700, 1560);
    PlaceFileAndButtons(form, "&Files...", 660);
    form.Get("cmdFiles").events.Click = [&form] {
        PickOptionFile(form, "Restore Options From File", false);
    };
    // The text goes to RunRestore as typed; checking the name is left to that function, whose
    // error text Finish shows.
    form.Get("cmdOK").events.Click = [&form, &ports] {
        const store_outcome out = RunRestore(form.Get<ui::TextBox>("txtFileName").text(),
                                             WindowsEngine(ports), Executor(ports));
        if (Finish(form, out)) form.Unload();
    };
    form.events.Load = [&form, &ports] { ports.InitAppearance(form); };
}

}  // namespace

// Registration stores a designer under each form name. No control exists until the application
// calls that designer with a form.
void RegisterStoreRestoreForms(CustomPorts& ports) {
    ui::App().RegisterForm(StoreFormName,
                           [&ports](ui::Form& form) { DesignStoreForm(form, ports); });
    ui::App().RegisterForm(RestoreFormName,
                           [&ports](ui::Form& form) { DesignRestoreForm(form, ports); });
}

std::string CustomPorts::Run(const std::string& command, int flags, bool& failed) const {
    // The flag starts as true so that an unset run callback is reported as a failure. The callback
    // receives the same flag and must clear it to report success.
    failed = true;
    if (!run) return "";
    return run(command, flags, failed);
}

// The toolbar, user menu, Store and Restore designers capture ports by reference, so the object
// passed here has to outlive the registered forms.
void RegisterCustomForms(CustomPorts& ports) {
    RegisterPanelsForm(ports);
    RegisterStoreRestoreForms(ports);
    RegisterUserMenuForm(ports);
    RegisterToolbarCustomForm(ports);
    RegisterUserToolForms(ports);
}

}  // namespace quorin::frontend::dialogs
