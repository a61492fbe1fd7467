// BankOpn1, the open-banks window: the open banks with their states, bank files opened with
// the OPEN options, and banks or a list of banks closed. It stays open after each open and
// close and refreshes its list from the engine each time. The parts it shares with OpenBnks
// (bank_open_parts.h) live here too.
#include <array>
#include <memory>

#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/banks/bank_open_parts.h"
#include "frontend/dialogs/banks/bank_texts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Opens bank files with chosen options, closes banks and lists the open ones from a single window.
// DesignBankOpen places the controls and WireOpenWindow then finds them by name to attach the
// handlers. Load reads the stored settings before it fills the list, and a successful open or an
// attempted close fills it again. The visible lstBanks holds entries with their states while the
// hidden preBanks holds bare names at the same indexes, and CloseBanks depends on the two staying
// in step. The enabled state of txtList records whether a close acts on a named list or on the
// selected entry.
constexpr OpenWindowStyle BankOpenStyle = {5325, 6375, "Select <<", "List >>", false};
constexpr const char* AllEntry = "(All)";
// This text goes into both lists when there is nothing to show, so CloseBanks has to tell it from
// a bank name.
constexpr const char* NoneEntry = "(None)";
constexpr long OpenFileFlags = ui::FileHideReadOnly | ui::FileCreatePrompt | ui::FileShareAware;

ui::CheckBox& Box(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name);
}

}  // namespace

void RefreshOpenBankList(ui::Form& form, DialogEnvironment& env) {
    auto& shown = form.Get<ui::ListBox>("lstBanks");
    auto& bare = form.Get<ui::ListBox>("preBanks");
    shown.Clear();
    bare.Clear();
    // An earlier refresh that found no banks may have disabled the label and list, so both are
    // enabled before the new result is known.
    form.Get("lblBanks").SetEnabled(true);
    shown.SetEnabled(true);
    bool failed = false;
    // Two sources are combined: the output of this query supplies the states for
    // FormatOpenBankEntry, and the enumeration after it supplies the names. The flags keep this
    // internal query out of the echo and the history.
    const std::string output = env.ports.run("Q Banks;", ExecuteNoEcho | ExecuteNoHistory, failed);
    std::int16_t count = 0, preselect = 0, status = 0;
    // A failed query skips the enumeration and leaves the names empty, which leads to the "(None)"
    // branch below.
    const std::string names =
        failed ? std::string() : ServerEnumItem(env.session, 0, count, preselect, status);
    if (failed || status != 0 || names.empty() || count == 0) {
        shown.AddItem(NoneEntry);
        bare.AddItem(NoneEntry);
        form.Get("lblBanks").SetEnabled(false);
        shown.SetEnabled(false);
        return;
    }
    // Both lists get their entry in the same pass, so one index stands for the same bank in each.
    // Adding to one list alone, or sorting one, would make CloseBanks close the wrong bank.
    for (int i = 1; i <= count; ++i) {
        const std::string bank = NthField(i, names, ',');
        bare.AddItem(bank);
        shown.AddItem(FormatOpenBankEntry(bank, output));
    }
    // The entry for all appears from three banks on: two banks give two entries, three banks give
    // four.
    if (count > 2) {
        shown.AddItem(AllEntry);
        bare.AddItem(AllEntry);
    }
    // At least one bank was added on this path, so index 0 exists.
    shown.SetListIndex(0);
}

namespace {

// Checking Multiple Access clears Protected; Primary and Protected exclude each other.
void WireOpenChecks(ui::Form& form) {
    auto& primary = Box(form, "chkPrimary");
    auto& is_protected = Box(form, "chkProtected");
    auto& multiple = Box(form, "chkMultiple");
    multiple.events.Click = [&multiple, &is_protected] {
        if (multiple.value() == 1) is_protected.SetValue(0);
    };
    primary.events.Click = [&primary, &is_protected] {
        if (primary.value() == 1) is_protected.SetValue(0);
        // The excluded box is also disabled while Primary is ticked, and it can be ticked again
        // once Primary is cleared.
        is_protected.SetEnabled(primary.value() != 1);
    };
    is_protected.events.Click = [&primary, &is_protected, &multiple] {
        if (is_protected.value() == 1) {
            primary.SetValue(0);
            // Multiple is cleared but stays enabled, so the user can still tick it, which in turn
            // clears Protected.
            multiple.SetValue(0);
        }
        primary.SetEnabled(is_protected.value() != 1);
    };
}

std::string OpenOptionText(const ui::Form& form, const OpenWindowStyle& style) {
    OptionText options;
    // The first switch has no leading space and the later ones bring their own, so the order of
    // these calls matters to the spacing.
    options.AddSwitch("Auto", Checked(form, "chkAutoSearch"));
    options.AddSwitch(" Primary", Checked(form, "chkPrimary"));
    options.AddSwitch(" Protect", Checked(form, "chkProtected"));
    options.AddSwitch(" Multiple", Checked(form, "chkMultiple"));
    // Quotes the user typed are removed before new ones are put on, so a quoted path is not quoted
    // twice. The Path option is added even when the box is empty.
    options.Add(" Path " + QuotePath(UnquotePath(BoxText(form, "txtPath"))));
    if (style.external_tab) options.Add(" External=No");
    return options.text();
}

// A label goes between quotes by the engine's reading rule unless the user quoted it.
std::string OpenLabel(const std::string& typed) {
    // Only the first character is examined. An empty label stays empty, so the caller can leave it
    // out; a label that starts with either quote mark is passed on as typed, and My bank without
    // quotes goes through QuoteUserText.
    if (typed.empty() || typed[0] == '"' || typed[0] == '\'') return typed;
    return QuoteUserText(typed);
}

void SetOpenListMode(ui::Form& form, bool on, const OpenWindowStyle& style) {
    // This state is what the List button toggles and what CloseBanks tests. The bank list stays
    // enabled, but its selection is ignored by a close while list mode is on.
    form.Get("txtList").SetEnabled(on);
    form.Resize(form.width(), on ? style.list_height : style.height);
    form.Get("btnList").caption = on ? style.list_on : style.list_off;
}

}  // namespace

void OpenBankFile(ui::Form& form, DialogEnvironment& env, const OpenWindowStyle& style) {
    const std::string title = env.session.message_title;
    auto& bank = form.Get<ui::TextBox>("txtBank");
    if (bank.text().empty()) {
        ShowMessage(title, "Enter a data bank to open.");
        if (bank.CanTakeFocus()) form.SetFocus(bank);
        return;
    }
    const std::string label = OpenLabel(BoxText(form, "txtLabel"));
    std::string options = OpenOptionText(form, style);
    // The options are stored first, and the result decides what the Open command carries. After a
    // successful Set they are in force already, so the text is emptied and the box cleared. After
    // a failure the user is told, the options stay in the command, and the open still goes ahead.
    if (Checked(form, "chkSaveOpts")) {
        bool failed = false;
        env.ports.run("Set Open " + options + ";", 0, failed);
        if (failed) {
            ShowMessage(title, "Could not set the open options.");
        } else {
            Box(form, "chkSaveOpts").SetValue(0);
            options.clear();
        }
    }
    // An empty set of slots is used when the environment has none, so the block is built in the
    // same way in both cases.
    CommandOptionSlots none;
    const std::string block =
        BuildOptionBlock(options, env.ports.slots != nullptr ? *env.ports.slots : none);
    // The block follows "Open" directly, so any space between them has to come from the block
    // itself. With an empty block, label \"Sales\" and name S the command is Open, the server
    // path, \"Sales\", then As S and the semicolon.
    std::string command = "Open" + block + " " + env.ServerPath(bank.text());
    if (!label.empty()) command += " " + label;
    const std::string name = BoxText(form, "txtPrefix");
    if (!name.empty()) command += " As " + name;
    command += ";";
    bool failed = false;
    const std::string output = env.ports.run(command, ExecuteRefresh, failed);
    // A failed open returns before the boxes are cleared, so the file, label and name can be
    // corrected and tried again.
    if (failed) {
        ShowMessage(title, "Open command failed.\r\n" + output);
        return;
    }
    RefreshOpenBankList(form, env);
    // Only the entries that belong to one file are emptied; the option boxes and the search path
    // stay for the next open.
    for (const char* box : {"txtBank", "txtLabel", "txtPrefix"})
        form.Get<ui::TextBox>(box).SetText("");
}

namespace {

void CloseBanks(ui::Form& form, DialogEnvironment& env) {
    auto& list = form.Get<ui::TextBox>("txtList");
    std::string target;
    // List mode takes precedence over any entry selected in lstBanks. An empty list name ends
    // here, before any command or refresh.
    if (list.enabled()) {
        if (list.text().empty()) {
            platform::ShowMessageBox("No List of Banks to Close was specified.", form.caption,
                                     platform::BoxOk | platform::BoxIconError);
            form.SetFocus(list);
            return;
        }
        target = "#" + list.text();
    } else {
        auto& shown = form.Get<ui::ListBox>("lstBanks");
        const auto& bare = form.Get<ui::ListBox>("preBanks");
        // The all-entry is tested before the bare names are consulted, because it stands in both
        // lists and would otherwise be taken for a bank.
        if (shown.list_index() >= 0 && shown.List(shown.list_index()) == AllEntry) {
            target = "*";
        } else if (shown.list_index() >= 0 && shown.list_index() < bare.list_count()) {
            // The visible entry also carries the state, so the name for the command is read from
            // preBanks at the same index.
            const std::string name = bare.List(shown.list_index());
            // WORK and the "(None)" entry leave the target empty, so no Close command is sent for
            // them and only the list is refreshed.
            if (name != "WORK" && name != NoneEntry) target = name;
        }
    }
    if (!target.empty()) {
        bool failed = false;
        const std::string output = env.ports.run("Close " + target + ";", ExecuteRefresh, failed);
        if (failed)
            platform::ShowMessageBox(output + "\r\nClose command failed.", form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
    }
    // Runs after a failed close and when no command was sent too, so the list shows what the
    // engine reports rather than what was asked for.
    RefreshOpenBankList(form, env);
}

}  // namespace

void LoadOpenSettings(ui::Form& form, DialogEnvironment& env) {
    const SettingsList settings = ReadSettingsList(env.session, "Open");
    // Each number is a position in the stored Open settings and is paired with the box that
    // receives it.
    static constexpr std::array<SettingField, 4> checks = {
        {{1, "chkAutoSearch", SettingTarget::CheckBox},
         {2, "chkPrimary", SettingTarget::CheckBox},
         {3, "chkProtected", SettingTarget::CheckBox},
         {4, "chkMultiple", SettingTarget::CheckBox}}};
    ApplySettingsList(form, settings, checks);
    // Only a window that has this box takes part. It copies chkAutoSearch, so it must come after
    // the settings have been applied.
    if (auto* external = dynamic_cast<ui::CheckBox*>(form.Find("chkExternalAutoSearch")))
        external->SetValue(Box(form, "chkAutoSearch").value());
    const std::string path = OpenSettingsPath(settings.text());
    // When the settings hold no path, the text already in the box is kept.
    if (!path.empty()) form.Get<ui::TextBox>("txtPath").SetText(path);
    // The bank listing's round needs no wait box: the window is not up yet.
    env.session.no_wait = true;
    RefreshOpenBankList(form, env);
}

// The controls are fetched by name here, so a designer has to place them all before calling this.
void WireOpenWindow(ui::Form& form, DialogEnvironment& env, const OpenWindowStyle& style) {
    WireOpenChecks(form);
    // Opened from the general options window (its button hidden), the slots are that window's.
    form.events.Unload = [&form, &env](bool&) {
        if (!form.Get("btnGenOptions").visible) return;
        // The slots are emptied as the window goes, so general options chosen here do not pass to
        // the next command. Both the slots and the unload function may be absent, hence the two
        // tests.
        if (env.ports.slots != nullptr) env.ports.slots->Clear();
        if (env.ports.unload_general_options) env.ports.unload_general_options();
    };
    form.Get("lstBanks").events.DblClick = [&form] {
        const std::string entry = SelectedItem(form, "lstBanks");
        // The state begins at the first \" (\", so an entry such as SALES (state) puts SALES into
        // the box. An entry without that pair of characters, or with it at the very start, is
        // copied whole.
        const std::size_t paren = entry.find(" (");
        form.Get<ui::TextBox>("txtBank").SetText(
            paren == std::string::npos || paren == 0 ? entry : entry.substr(0, paren));
    };
    form.Get("btnFiles").events.Click = [&form] {
        ChooseFileInto(form, "txtBank", OpenFileFlags, "Open Bank File",
                       "Bank Files (*.BNK)|*.bnk|All Files (*.*)|*.*");
    };
    form.Get("btnClose").events.Click = [&form, &env] { CloseBanks(form, env); };
    form.Get("btnCancel").events.Click = [&form] { ui::App().Unload(form); };
    form.Get("btnGenOptions").events.Click = [&env] {
        // The options window is loaded ahead of being shown so that its btnOpen is already
        // disabled when it appears. A program that has not registered the window skips this step.
        if (ui::App().HasDesign("SetGenOptions")) {
            ui::Form& options = ui::App().LoadForm("SetGenOptions");
            if (ui::Control* open_button = options.Find("btnOpen")) open_button->SetEnabled(false);
        }
        // Both the function and the slots it fills are needed; if either is missing the options
        // are not shown.
        if (env.ports.show_general_options && env.ports.slots != nullptr)
            env.ports.show_general_options(*env.ports.slots);
    };
    // The style is captured by copy, so this handler does not depend on the caller's object still
    // existing when the button is pressed.
    form.Get("btnList").events.Click = [&form, style] {
        SetOpenListMode(form, !form.Get("txtList").enabled(), style);
    };
    form.Get("btnList_Index").events.Click = [&form, &env] {
        // The selector in env is shared, so all three fields are set on each press before it is
        // used.
        env.selector.kind = 12;
        env.selector.bank_scope = 0;
        env.selector.flags = 14;
        FillNamesFromSelector(form, "txtList", env.selector, env.pick);
    };
}

namespace {

// Positions of controls given the options frame count from that frame, so a box at 300 lies inside
// it although the frame itself starts at 1410. Moving the frame moves them with it.
void DesignBankOpen(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Open Banks";
    form.border_style = 3;
    form.Resize(7600, BankOpenStyle.height);
    const int box_left = 1440;
    Place<ui::Label>(form, ControlKind::Label, "lblBank", 120, 150, 1260, 300, "Open &Bank:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtBank", box_left, 120, 3000, 330);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFiles", 4560, 120, 1215, 345,
                             "&Files...");
    Place<ui::Label>(form, ControlKind::Label, "lblLabel", 120, 570, 1260, 300, "With &Label:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtLabel", box_left, 540, 4335, 330);
    Place<ui::Label>(form, ControlKind::Label, "lblPrefix", 120, 990, 1260, 300, "As &Name:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtPrefix", box_left, 960, 1800, 330);

    auto& options =
        Place<ui::Frame>(form, ControlKind::Frame, "fraOptions", 120, 1410, 5655, 1560, "Options");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkAutoSearch", 120, 300, 2600, 330,
                        "&Auto Search Bank", &options)
        .SetValue(1);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkPrimary", 2880, 300, 2600, 330,
                        "Open As &Primary", &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkProtected", 120, 660, 2600, 330,
                        "Open P&rotected", &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkMultiple", 2880, 660, 2600, 330,
                        "Multipl&e Access", &options);
    Place<ui::Label>(form, ControlKind::Label, "lblPath", 120, 1110, 1260, 300,
                     "&Search Path:", &options);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtPath", 1320, 1080, 4215, 330, "", &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 120, 3060, 3000, 330,
                        "Sa&ve Command Options");

    Place<ui::Label>(form, ControlKind::Label, "lblBanks", 120, 3480, 2000, 300, "&Open Banks:");
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstBanks", 120, 3780, 5655, 900);
    // It takes the same place as lstBanks but is hidden, serving only as the store of bare names.
    Place<ui::ListBox>(form, ControlKind::ListBox, "preBanks", 120, 3780, 5655, 900).visible =
        false;
    // The list row lies below the window's height until list mode makes the window taller.
    Place<ui::Label>(form, ControlKind::Label, "lblList", 120, 5490, 1260, 300, "&List Name:");
    auto& list =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtList", box_left, 5460, 3000, 330);
    list.SetEnabled(false);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnList_Index", 4560, 5460, 1215,
                             345, "Index...");

    const int buttons = 6120;
    auto& open = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOpen", buttons, 120,
                                          1215, 375, "&Open");
    open.SetDefault(true);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnClose", buttons, 600, 1215, 375,
                             "Close");
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", buttons,
                                            1080, 1215, 375, "&Cancel");
    cancel.SetCancel(true);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnGenOptions", buttons, 1560, 1215,
                             375, " &General...");
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnList", buttons, 3780, 1215, 375,
                             "List>>");
    int order = 0;
    // Get is used for each name, so every control listed here must have been placed above; the
    // position in this list becomes its tab index.
    for (const char* name :
         {"txtBank", "btnFiles", "txtLabel", "txtPrefix", "chkAutoSearch", "chkPrimary",
          "chkProtected", "chkMultiple", "txtPath", "chkSaveOpts", "lstBanks", "txtList",
          "btnList_Index", "btnOpen", "btnClose", "btnCancel", "btnGenOptions", "btnList"})
        form.Get(name).SetTabIndex(order++);
    open.events.Click = [&form, &env] { OpenBankFile(form, env, BankOpenStyle); };
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.Resize(form.width(), BankOpenStyle.height);
        form.help_context_id = 4400;
        // Comes last in Load because it applies the stored options and fills the bank list on a
        // window that already has its appearance and size.
        LoadOpenSettings(form, env);
    };
    WireOpenWindow(form, env, BankOpenStyle);
}

}  // namespace

void RegisterBankOpenForm(DialogEnvironment& env) {
    ui::App().RegisterForm(BankOpenFormName, [&env](ui::Form& f) { DesignBankOpen(f, env); });
}

}  // namespace quorin::frontend::dialogs
