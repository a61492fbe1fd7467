// BankClose, BankClear and Backup: the dialogs that act on whole banks.
#include <array>
#include <memory>
#include <tuple>

#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Lets the user close, clear or back up banks by turning the state of a window's controls into one
// engine command. RegisterBankForms gives the application a designer for each window; the designer
// places the controls and attaches the handlers, Load fills the bank list, and OK composes the
// command text. Close and Clear send theirs through RunBankCommand and keep the window up when it
// fails, while Backup hands its text to the shared PatternForm. ShowWhenBanksListed loads a window
// first and shows it only if its Load put something into lstBank.
constexpr int CloseHeight = 2250;
// The list row starts between 2380 and 2430 and ends at 2755 at the latest, so it lies past the
// short height of 2250 and inside 3120. Moving the row or changing a height has to keep both true.
constexpr int CloseListHeight = 3120;
// Load adds this entry and OK recognises it by its text to send "*", so both have to use this
// constant.
constexpr const char* AllBanks = "(All)";

void Warn(const ui::Form& form, const std::string& text) {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | platform::BoxIconWarning);
}

// Runs a command of a window without options; the failure box shows the output and the line.
bool RunBankCommand(DialogEnvironment& env, const ui::Form& form, const std::string& command,
                    int flags, const std::string& failure_line) {
    // The run reports failure through this variable, and the return value is its opposite. Callers
    // leave their window open on false, so the selection is still there for another try.
    bool failed = false;
    const std::string output = env.ports.run(command, flags, failed);
    if (failed) Warn(form, output + "\r\n" + failure_line);
    return !failed;
}

// ---- BankClose

void SetCloseListMode(ui::Form& form, bool on) {
    // The enabled state of txtList is also the record of the mode: btnList toggles from it and OK
    // reads it to choose between the list name and the selected banks.
    form.Get("txtList").SetEnabled(on);
    form.Get("btnListIndex").SetEnabled(on);
    form.Get("lblBank").SetEnabled(!on);
    form.Get("lstBank").SetEnabled(!on);
    form.Resize(form.width(), on ? CloseListHeight : CloseHeight);
    form.Get("btnList").caption = on ? "&Select <<" : "&List >>";
    // The focus moves after the enabled states have been exchanged, so the control asked here is
    // the one the new mode uses.
    ui::Control& focus = form.Get(on ? "txtList" : "lstBank");
    if (focus.CanTakeFocus()) form.SetFocus(focus);
}

// The handlers hold references to the form, its controls and env, so they may run only while those
// exist. Layout is done once here, while the bank names are fetched at Load.
void DesignBankClose(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Close Banks";
    form.border_style = 3;
    form.Resize(5200, CloseHeight);
    Place<ui::Label>(form, ControlKind::Label, "lblBank", 120, 120, 2600, 300, "Select &Bank(s):");
    auto& banks = Place<ui::ListBox>(form, ControlKind::ListBox, "lstBank", 120, 420, 3360, 1260);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 3720, 420, 1215,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 3720,
                                            900, 1215, 375, "Cancel");
    cancel.SetCancel(true);
    auto& list_mode = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnList", 3720,
                                               1380, 1215, 375, "&List >>");
    // The list row lies below the window's height until list mode makes the window taller.
    Place<ui::Label>(form, ControlKind::Label, "lblList", 120, 2430, 1200, 300, "List &Name:");
    auto& list = Place<ui::TextBox>(form, ControlKind::TextBox, "txtList", 1380, 2400, 2100, 330);
    list.SetEnabled(false);
    auto& list_index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnListIndex",
                                                3720, 2380, 1215, 375, "&Index...");
    list_index.SetEnabled(false);
    int order = 0;
    for (const char* name : {"lstBank", "btnOK", "btnCancel", "btnList", "txtList", "btnListIndex"})
        form.Get(name).SetTabIndex(order++);

    form.events.Load = [&form, &env, &banks] {
        env.InitAppearance(form);
        form.Resize(form.width(), CloseHeight);
        form.help_context_id = 1500;
        std::int16_t count = 0, preselect = 0, status = 0;
        const std::string names = ServerEnumItem(env.session, 2, count, preselect, status);
        // On an error, as on a count of zero below, the list stays empty after the warning, and
        // ShowWhenBanksListed then unloads the window without showing it.
        if (status != 0) {
            Warn(form, "Error occurred retrieving list\r\nof Closeable Banks.");
            return;
        }
        if (count == 0) {
            Warn(form, "No Closeable Banks are open.");
            return;
        }
        // The names arrive as one comma-separated string, and the fields are counted from 1, hence
        // the loop from 1 up to and including count.
        for (int i = 1; i <= count; ++i)
            banks.AddItem(NthField(i, names, ','));
        // A single bank is selected at once and needs no entry for all. Three banks give four
        // entries with "(All)" last, and none is selected here.
        if (count == 1) {
            banks.SetListIndex(0);
        } else {
            banks.AddItem(AllBanks);
        }
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    list_mode.events.Click = [&form, &list] { SetCloseListMode(form, !list.enabled()); };
    list_index.events.Click = [&form, &env] {
        // The selector belongs to env and is shared with other dialogs, so kind, scope and flags
        // are set anew before each use rather than taken as found.
        env.selector.kind = 12;
        env.selector.bank_scope = 0;
        env.selector.flags = 14;
        FillNamesFromSelector(form, "txtList", env.selector, env.pick);
    };
    ok.events.Click = [&form, &env, &banks, &list] {
        // The target takes one of three forms: "#" and a list name in list mode, "*" for the
        // all-entry, or the chosen banks joined by commas. Choosing A and B gives "Close A, B;".
        std::string target;
        if (list.enabled()) {
            if (list.text().empty()) {
                platform::ShowMessageBox("No List of Banks to Close was specified.", form.caption,
                                         platform::BoxOk | platform::BoxIconError);
                // No CanTakeFocus test is made here, since this branch is reached only when the
                // list box is enabled.
                form.SetFocus(list);
                return;
            }
            target = "#" + list.text();
        } else if (banks.list_index() >= 0 && banks.List(banks.list_index()) == AllBanks) {
            target = "*";
        } else {
            for (int i = 0; i < banks.list_count(); ++i) {
                // In a single-selection list the chosen row is the one at list_index; otherwise
                // each row is asked whether it is selected.
                const bool chosen = banks.multi_select == ui::SelectSingle ? i == banks.list_index()
                                                                           : banks.Selected(i);
                if (!chosen) continue;
                if (!target.empty()) target += ", ";
                target += banks.List(i);
            }
        }
        // An empty target, as when no bank is chosen, skips the command and the window simply
        // unloads. After a failed command the return keeps the window open.
        if (!target.empty() && !RunBankCommand(env, form, "Close " + target + ";", ExecuteRefresh,
                                               "Close command failed."))
            return;
        ui::App().Unload(form);
    };
}

// ---- BankClear

void ClearBank(ui::Form& form, DialogEnvironment& env) {
    // OK and a double click on the list both end here, so the confirmation below cannot be passed
    // by either way in.
    auto& banks = form.Get<ui::ListBox>("lstBank");
    // Without a selection nothing happens and the window stays.
    if (banks.list_index() < 0) return;
    const std::string bank = banks.List(banks.list_index());
    ui::Beep();
    const int answer = platform::ShowMessageBox(
        "All Objects in Bank " + bank + " will be Deleted. Clear the Bank?", form.caption,
        platform::BoxYesNo | platform::BoxIconQuestion);
    // Whatever the answer, unless it is Yes, the bank is left alone and the user is back at the
    // list with the window still open.
    if (answer != platform::AnswerYes) {
        if (banks.CanTakeFocus()) form.SetFocus(banks);
        return;
    }
    // The window goes away only after the command has succeeded; on failure RunBankCommand has
    // already shown the output.
    if (RunBankCommand(env, form, "Clear " + bank + ";", 0, "Clear command failed."))
        ui::App().Unload(form);
}

void DesignBankClear(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Clear A Bank";
    form.border_style = 3;
    form.Resize(5200, 2250);
    Place<ui::Label>(form, ControlKind::Label, "lblBank", 120, 120, 2600, 300, "Select &Bank:");
    auto& banks = Place<ui::ListBox>(form, ControlKind::ListBox, "lstBank", 120, 420, 3360, 1260);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 3720, 420, 1215,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 3720,
                                            900, 1215, 375, "Cancel");
    cancel.SetCancel(true);
    banks.SetTabIndex(0);
    ok.SetTabIndex(1);
    cancel.SetTabIndex(2);
    form.events.Load = [&form, &env, &banks] {
        env.InitAppearance(form);
        form.help_context_id = 1400;
        std::int16_t count = 0, preselect = 0, status = 0;
        const std::string names = ServerEnumItem(env.session, 1, count, preselect, status);
        if (status != 0) {
            Warn(form, "Error occurred retrieving list\r\nof Clearable Banks.");
            return;
        }
        for (int i = 1; i <= count; ++i)
            banks.AddItem(NthField(i, names, ','));
        // The first bank is preselected, so the default OK button leads straight to the question.
        // An empty list raises no message here, and ClearBank then returns at once.
        if (banks.list_count() > 0) banks.SetListIndex(0);
    };
    ok.events.Click = [&form, &env] { ClearBank(form, env); };
    banks.events.DblClick = [&form, &env] { ClearBank(form, env); };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
}

// ---- Backup

const std::array<SettingField, 3> BackupSettings = {{{1, "chkData", SettingTarget::CheckBox},
                                                     {2, "chkDocument", SettingTarget::CheckBox},
                                                     {3, "chkOver", SettingTarget::CheckBox}}};

// Held by a shared pointer that Load and the bank list's Click handler both capture, so it
// outlasts the designer function and lets the handler tell a new bank from the same one clicked
// again.
struct backup_state {
    // The bank last selected; none at load.
    int remembered = -1;
};

void DesignBackup(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Backup Bank Objects";
    form.border_style = 3;
    form.Resize(7500, 4300);
    // The setup copies form.caption, so the caption has to be assigned before this line. The call
    // also places the buttons that are fetched by name further down.
    auto pattern = AddPatternButtons(form, env, DialogSetup("Backup", form.caption), 6000, 120);
    auto state = std::make_shared<backup_state>();
    const int left = 2520;
    Place<ui::Label>(form, ControlKind::Label, "lblBank", 120, 150, 2340, 300, "&Backup Bank:");
    auto& bank = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstBank", left, 120, 1920, 330);
    bank.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblTarget", 120, 570, 2340, 300, "To &New Bank:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtTarget", left, 540, 1920, 330);
    auto& files = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFiles", 4560, 540,
                                           1215, 345, "&Files...");
    Place<ui::Label>(form, ControlKind::Label, "lblObjType", 120, 990, 2340, 300, "Object &Type:");
    AddTypeList(form, "lstObjType", left, 960, 1920, "All");
    Place<ui::Label>(form, ControlKind::Label, "lblNames", 120, 1410, 2340, 300,
                     "Subset &Wildcard (Or Name):");
    auto& names = Place<ui::TextBox>(form, ControlKind::TextBox, "txtNames", left, 1380, 1920, 330);
    names.SetText("*.*");
    auto& index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndex", 4560, 1380,
                                           1215, 345, "&Index...");
    int top = 1920;
    // These are starting values only. Load applies the stored Backup settings to the first three
    // boxes; chkSaveOpts is not in BackupSettings and is not touched by that table. The rows fall
    // at 1920, 2280, 2640 and 3000.
    for (const auto& [name, caption, value] :
         {std::tuple{"chkData", "Inc&lude Data Objects", 1},
          std::tuple{"chkDocument", "Incl&ude Documentation", 1},
          std::tuple{"chkOver", "Overwrite &Exisiting Bank", 0},
          std::tuple{"chkSaveOpts", "Save Command &Options", 0}}) {
        Place<ui::CheckBox>(form, ControlKind::CheckBox, name, 120, top, 4300, 330, caption)
            .SetValue(value);
        top += 360;
    }
    KeepDataOrDocument(form);
    int order = 0;
    for (const char* name :
         {"lstBank", "txtTarget", "btnFiles", "lstObjType", "txtNames", "btnIndex", "chkData",
          "chkDocument", "chkOver", "chkSaveOpts", "btnOK", "btnCancel"})
        form.Get(name).SetTabIndex(order++);

    bank.events.Click = [&bank, &names, state] {
        // Clicking the bank that is already selected keeps the subset the user typed; a different
        // bank puts it back to "*.*".
        if (bank.list_index() == state->remembered) return;
        state->remembered = bank.list_index();
        names.SetText("*.*");
    };
    // The type list drives env.selector.kind, and a change of kind resets the subset just as a
    // change of bank does.
    TrackObjectKind(form, "lstObjType", env.selector.kind, [&names] { names.SetText("*.*"); });
    files.events.Click = [&form] {
        ChooseFileInto(form, "txtTarget", ui::FileHideReadOnly, "New Databank",
                       "Bank Files (*.BNK)|*.bnk|All Files (*.*)|*.*");
    };
    index.events.Click = [&form, &env, &bank, &names] {
        // The kind is not set here because it follows the type list through TrackObjectKind; only
        // the scope and flags need setting before the pick.
        env.selector.bank_scope = 0;
        env.selector.flags = 14;
        const std::string result = PickObjectName(env, env.selector);
        if (!result.empty()) {
            // A pick may carry its bank in front: "SALES:GDP" selects SALES in the list and leaves
            // GDP as the name. Without a colon the whole result is the name. An empty result
            // changes nothing but the focus.
            const std::size_t colon = result.find(':');
            if (colon != std::string::npos) {
                const std::string part = result.substr(0, colon);
                // The bank is looked for only when it differs from the present selection, so an
                // unchanged bank is not selected a second time.
                if (SelectedItem(form, "lstBank") != part) {
                    const int at = [&] {
                        for (int i = 0; i < bank.list_count(); ++i)
                            if (bank.List(i) == part) return i;
                        return -1;
                    }();
                    // A bank that is not in the list gives -1, and the current selection then
                    // stays.
                    if (at >= 0) bank.SetListIndex(at);
                }
            }
            if (env.selector.kind == 30)
                form.Get<ui::ListBox>("lstObjType").SetListIndex(env.selector.bank_scope);
            // The name is written last because selecting another bank or type can reset this box
            // to "*.*" through their handlers.
            names.SetText(colon == std::string::npos ? result : result.substr(colon + 1));
        }
        if (names.CanTakeFocus()) form.SetFocus(names);
    };
    form.events.Load = [&form, &env, pattern, state] {
        env.InitAppearance(form);
        form.help_context_id = 1100;
        // Unload dropped the previous pattern, so each loading starts with a new one.
        pattern->Begin();
        // With -1 remembered, the first bank selected after this counts as a change.
        state->remembered = -1;
        StartTypeList(form, "lstObjType", env.selector.kind, false);
        FillBankList(env.session, form, "lstBank", 0,
                     "Error occurred retrieving list of\r\nOpen Banks to Backup.");
        // The numbers 1 to 3 in BackupSettings say which field of the stored list goes to which
        // box, so they must follow the order of the engine's list.
        ApplySettingsList(form, ReadSettingsList(env.session, "Backup"), BackupSettings);
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        const std::string target = BoxText(form, "txtTarget");
        // The new bank's name is the one entry checked here; the message leaves the window open
        // with the focus on that box.
        if (target.empty()) {
            pattern->ShowValidationError(form, "Enter name of the New Bank.", "txtTarget");
            return;
        }
        OptionText options;
        AddDataDocumentTokens(form, options);
        // The leading space keeps this switch apart from the data and document tokens in front of
        // it.
        options.AddSwitch(" Over", Checked(form, "chkOver"));
        const std::string type = SelectedTypeWord(form, "lstObjType");
        const std::string subset = BoxText(form, "txtNames");
        // Each part brings its own leading space. Type Series, bank SALES and subset "*.*" give "
        // Series SALES:*.* As " and the server path; for the all-entry the type word is missing,
        // and an empty subset also drops the colon.
        std::string arguments = type.empty() ? "" : " " + type;
        arguments += " " + SelectedItem(form, "lstBank");
        if (!subset.empty()) arguments += ":" + subset;
        arguments += " As " + env.ServerPath(target);
        // Ok unloads the window on success by its default argument, so nothing may use the
        // controls after this call.
        pattern->Ok(form, options.text(), arguments);
    };
}

}  // namespace

// The registered functions keep a reference to env and run when a form is designed, so env has to
// live as long as these registrations.
void RegisterBankForms(DialogEnvironment& env) {
    ui::Application& app = ui::App();
    app.RegisterForm(BankCloseFormName, [&env](ui::Form& f) { DesignBankClose(f, env); });
    app.RegisterForm(BankClearFormName, [&env](ui::Form& f) { DesignBankClear(f, env); });
    app.RegisterForm(BackupFormName, [&env](ui::Form& f) { DesignBackup(f, env); });
}

void RegisterBankDialogs(DialogEnvironment& env) {
    RegisterBankOpenForm(env);
    RegisterOpenBanksForm(env);
    RegisterLoginForm(env);
    RegisterBankForms(env);
    RegisterObjectForms(env);
}

bool ShowWhenBanksListed(const std::string& form_name) {
    if (!ui::App().HasDesign(form_name)) return false;
    // Loading runs the form's Load handler, which fills lstBank, so the count tested below already
    // tells whether there is anything to choose from.
    ui::Form& dialog = ui::App().LoadForm(form_name);
    auto* list = dynamic_cast<ui::ListBox*>(dialog.Find("lstBank"));
    if (dialog.loaded() && list != nullptr && list->list_count() > 0) {
        dialog.Show(true);
        // The form is looked up again by name because its own handlers may have unloaded it while
        // it was shown; the earlier reference is not relied on here.
        if (ui::Form* still = ui::App().FindForm(form_name); still && still->loaded())
            ui::App().Unload(*still);
        return true;
    }
    // A window with nothing to list was loaded only for the test, so it is unloaded before false
    // is returned.
    if (dialog.loaded()) ui::App().Unload(dialog);
    return false;
}

}  // namespace quorin::frontend::dialogs
