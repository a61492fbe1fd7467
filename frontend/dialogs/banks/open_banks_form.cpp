// OpenBnks, the open-banks window of a start with "/S": BankOpn1's bank files on its first tab,
// and on the second, database banks opened through the logins stored in the profile (edited
// in the Login window). Opening a database bank never shows its command, which holds the
// password, in the output window or the command history.
#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/banks/bank_open_parts.h"
#include "frontend/dialogs/banks/login_store.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// The two heights belong to the window without and with the list row. That row starts at 6120, so
// it falls below 6015 and fits inside 6945. The captions are those btnList takes as list mode goes
// on and off.
constexpr OpenWindowStyle OpenBanksStyle = {6015, 6945, "Select<<", "List>>", true};
// These numbers are both the order of the captions in tabs.tabs and the tab_page of each frame, so
// moving a tab means changing all three together.
constexpr int FileTab = 0;
constexpr int ExternalTab = 1;

ui::ComboBox& Databases(ui::Form& form) {
    return form.Get<ui::ComboBox>("cmbDatabase");
}

// Used on Load and again after the Login window closes. It selects the first login whenever there
// is one, so a caller that wants the earlier choice back must restore it afterwards, as EditLogins
// does.
void FillDatabases(ui::Form& form) {
    auto& databases = Databases(form);
    FillLoginList(databases, ProfileFileName);
    if (databases.list_count() > 0) databases.SetListIndex(0);
}

// The frames of the tab shown are enabled, the others not (the tab strip shows each page's).
void ShowTab(ui::Form& form, int tab) {
    // The frames of both pages start at the same position, 120 by 420, so exactly one pair may be
    // active at a time. Both loops run on each call, which makes the result independent of the tab
    // shown before.
    for (const char* frame : {"fraBank", "fraOptions"})
        form.Get(frame).SetEnabled(tab == FileTab);
    for (const char* frame : {"fraDatabase", "fraExternalOptions"})
        form.Get(frame).SetEnabled(tab == ExternalTab);
}

// Goes from the description in the list to its profile key, from the key to the stored value and
// from that to a LoginSpec, which becomes the open command. Each step that fails shows its own
// message and returns before anything is run.
void OpenExternalBank(ui::Form& form, DialogEnvironment& env) {
    auto& databases = Databases(form);
    const auto tell = [&form](const std::string& text, std::uint32_t icon) {
        platform::ShowMessageBox(text, form.caption, platform::BoxOk | icon);
    };
    // Tested before the selection, because an empty list has no selection either and the user then
    // needs to be sent to Edit, not told to select something.
    if (databases.list_count() == 0) {
        tell(
            "No database login specifications available.  Use the Edit facility to define a "
            "login.",
            platform::BoxIconInformation);
        return;
    }
    if (databases.list_index() < 0) {
        tell("Select a database login specification.", platform::BoxIconInformation);
        return;
    }
    const std::string description = Trim(databases.List(databases.list_index()));
    // The list holds only descriptions, so the key has to be looked up for the one selected. An
    // empty key means there was no match.
    const std::string key = FindLoginKey(description, ProfileFileName);
    LoginSpec login;
    // The empty key is tested first, so the profile is not read without a key. login is used
    // further down only after ParseLoginValue has returned true.
    if (key.empty() || !ParseLoginValue(ReadLoginValue(key, ProfileFileName), login)) {
        tell("Could not retrieve specifications for '" + description + "'.",
             platform::BoxIconWarning);
        return;
    }
    const bool auto_search = form.Get<ui::CheckBox>("chkExternalAutoSearch").value() == 1;
    bool failed = false;
    // Both ExecuteNoEcho and ExecuteNoHistory are needed: the first concerns the output window,
    // the second the command history, and the command text carries the password. Dropping either
    // flag would let it appear in that place.
    const std::string output =
        env.ports.run(ExternalOpenCommand(login, auto_search),
                      ExecuteNoEcho | ExecuteNoHistory | ExecuteRefresh, failed);
    // The output is shown only on failure, as the reason. The bank list is left alone, since
    // nothing was opened.
    if (failed) {
        ShowMessage(env.session.message_title, "Open command failed.\r\n" + output);
        return;
    }
    RefreshOpenBankList(form, env);
}

void EditLogins(ui::Form& form) {
    auto& databases = Databases(form);
    // Taken before the Login window opens, because FillDatabases rebuilds the list and loses the
    // selection. Upper case lets the entry be found again even if its letter case is edited, for
    // example "Sales" as "SALES".
    const std::string remembered =
        databases.list_index() >= 0 ? UpperCase(Trim(databases.List(databases.list_index()))) : "";
    ui::Form& login = ui::App().LoadForm(LoginFormName);
    // The tag hands the selected login to the Login window, so it is set after loading and before
    // showing.
    login.tag = remembered;
    login.Show(true);
    // The logins may have been changed, so the list is read again. This relies on Show(true)
    // returning only when the Login window is finished.
    FillDatabases(form);
    // Selects the remembered login again. If it was renamed or removed, or none was selected
    // before, there is no match and the first entry chosen by FillDatabases stays.
    for (int i = 0; i < databases.list_count(); ++i) {
        if (UpperCase(databases.List(i)) != remembered) continue;
        databases.SetListIndex(i);
        break;
    }
}

void DesignOpenBanks(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Open Banks";
    form.border_style = 3;
    form.Resize(7600, OpenBanksStyle.height);
    auto& tabs =
        Place<ui::TabStrip>(form, ControlKind::TabStrip, "tbBankType", 120, 120, 5895, 3405);
    tabs.tabs = {"&QUORIN", "E&xternal"};

    // Tab 0: a bank file and its options.
    auto& bank =
        Place<ui::Frame>(form, ControlKind::Frame, "fraBank", 120, 420, 5655, 1335, "Bank", &tabs);
    const int box_left = 1320;
    Place<ui::Label>(form, ControlKind::Label, "lblBank", 120, 270, 1200, 300,
                     "Open &Bank:", &bank);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtBank", box_left, 240, 2895, 330, "", &bank);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFiles", 4320, 240, 1215, 345,
                             "&Files...", &bank);
    Place<ui::Label>(form, ControlKind::Label, "lblLabel", 120, 660, 1200, 300,
                     "With &Label:", &bank);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtLabel", box_left, 630, 4215, 330, "", &bank);
    Place<ui::Label>(form, ControlKind::Label, "lblPrefix", 120, 1035, 1200, 300,
                     "As &Name:", &bank);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtPrefix", box_left, 1005, 1800, 330, "",
                       &bank);
    auto& options = Place<ui::Frame>(form, ControlKind::Frame, "fraOptions", 120, 1815, 5655, 1500,
                                     "Options", &tabs);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkAutoSearch", 120, 270, 2600, 330,
                        "&Auto Search Bank", &options)
        .SetValue(1);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkPrimary", 2880, 270, 2600, 330,
                        "Open As &Primary", &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkProtected", 120, 630, 2600, 330,
                        "Open P&rotected", &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkMultiple", 2880, 630, 2600, 330,
                        "Multipl&e Access", &options);
    Place<ui::Label>(form, ControlKind::Label, "lblPath", 120, 1065, 1200, 300,
                     "&Search Path:", &options);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtPath", box_left, 1035, 4215, 330, "",
                       &options);

    // Tab 1: a stored database login.
    auto& database = Place<ui::Frame>(form, ControlKind::Frame, "fraDatabase", 120, 420, 5655, 900,
                                      "&Database", &tabs);
    auto& databases = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbDatabase", 120, 330,
                                          3975, 330, "", &database);
    databases.style = 2;
    auto& edit = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnEdit", 4320, 300,
                                          1215, 375, "&Edit...", &database);
    auto& external = Place<ui::Frame>(form, ControlKind::Frame, "fraExternalOptions", 120, 1440,
                                      5655, 735, "Options", &tabs);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkExternalAutoSearch", 120, 300, 3000, 330,
                        "External &Auto Search", &external)
        .SetValue(1);

    // The frames overlap on the same tab strip, and this number ties each one to its page. A new
    // frame needs it as well as an entry in ShowTab.
    bank.tab_page = FileTab;
    options.tab_page = FileTab;
    database.tab_page = ExternalTab;
    external.tab_page = ExternalTab;
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 120, 3600, 3000, 330,
                        "Sa&ve Command Options");
    Place<ui::Label>(form, ControlKind::Label, "lblBanks", 120, 3990, 2000, 300, "&Open Banks:");
    Place<ui::ListBox>(form, ControlKind::ListBox, "lstBanks", 120, 4290, 5895, 900);
    // Takes exactly the same place as lstBanks and starts hidden, so only one of the two lists is
    // seen.
    Place<ui::ListBox>(form, ControlKind::ListBox, "preBanks", 120, 4290, 5895, 900).visible =
        false;
    // The list row lies below the window's height until list mode makes the window taller.
    Place<ui::Label>(form, ControlKind::Label, "lblList", 120, 6150, 1260, 300, "&List Name:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtList", 1440, 6120, 3000, 330)
        .SetEnabled(false);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnList_Index", 4800, 6120, 1215,
                             345, "Index");

    // The tab strip ends at 120 + 5895 = 6015, and the buttons end at 6240 + 1215 = 7455, inside
    // the window's width of 7600.
    const int buttons = 6240;
    auto& open = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOpen", buttons, 240,
                                          1215, 375, "&Open");
    // Enter presses Open and Escape presses Cancel from anywhere in the window; Close has neither
    // role.
    open.SetDefault(true);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnClose", buttons, 720, 1215, 375,
                             "Close");
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", buttons, 1200, 1215,
                             375, "&Cancel")
        .SetCancel(true);
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnGenOptions", buttons, 1680, 1215,
                             375, " &General...");
    Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnList", buttons, 4290, 1215, 375,
                             "List>>");
    // The position in this list is the tab index, from 0 for the tab strip to 21 for btnList. The
    // controls of both pages are numbered in one run, so a new control goes in at its place and
    // the later ones move up.
    int order = 0;
    for (const char* name : {"tbBankType",
                             "txtBank",
                             "btnFiles",
                             "txtLabel",
                             "txtPrefix",
                             "chkAutoSearch",
                             "chkPrimary",
                             "chkProtected",
                             "chkMultiple",
                             "txtPath",
                             "cmbDatabase",
                             "btnEdit",
                             "chkExternalAutoSearch",
                             "chkSaveOpts",
                             "lstBanks",
                             "txtList",
                             "btnList_Index",
                             "btnOpen",
                             "btnClose",
                             "btnCancel",
                             "btnGenOptions",
                             "btnList"})
        form.Get(name).SetTabIndex(order++);

    tabs.events.Click = [&form, &tabs] { ShowTab(form, tabs.tab()); };
    // One Open button serves both pages, so the tab shown at the moment of the click decides which
    // way the bank is opened.
    open.events.Click = [&form, &env, &tabs] {
        if (tabs.tab() == ExternalTab) {
            OpenExternalBank(form, env);
        } else {
            OpenBankFile(form, env, OpenBanksStyle);
        }
    };
    edit.events.Click = [&form] { EditLogins(form); };
    form.events.Load = [&form, &env, &tabs] {
        env.InitAppearance(form);
        // Height and btnList's caption are set together, so that the window starts with list mode
        // off and the button says so.
        form.Resize(form.width(), OpenBanksStyle.height);
        form.help_context_id = 4400;
        const std::string list_off = OpenBanksStyle.list_off;
        form.Get("btnList").caption = list_off;
        // The settings list first, then the file tab and the logins; LoadOpenSettings ends
        // with the bank list.
        tabs.SetTab(FileTab);
        // Called directly, so the frames match the first tab whether or not SetTab raises a Click.
        ShowTab(form, FileTab);
        FillDatabases(form);
        LoadOpenSettings(form, env);
    };
    // Comes last, when every control placed above exists, and takes the same style as OpenBankFile
    // so that both work with the same heights and captions.
    WireOpenWindow(form, env, OpenBanksStyle);
}

}  // namespace

// env is held by reference in the builder and in the handlers it attaches, so it must outlive the
// registered form.
void RegisterOpenBanksForm(DialogEnvironment& env) {
    ui::App().RegisterForm(OpenBanksFormName, [&env](ui::Form& f) { DesignOpenBanks(f, env); });
}

}  // namespace quorin::frontend::dialogs
