// Makelink: the editor of a web link file, the settings with which the engine's web link
// reaches the data server. Reading and writing the file (scrambled passwords, the ".unl"
// companion) are the utility library's; this unit owns the window and where the file goes.
#include <memory>
#include <string>

#include "dialogs/zolt32d/engine_dialogs.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/dialogs/transfer/transfer_texts.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Builds one form whose Load event fills it from the link file named by the session's Link option,
// and whose OK button checks the boxes, writes the file and hides the form with its tag set to
// "OK". OK, Cancel and the control box only hide the form, so the caller can still read the tag
// and the file name before unloading it. A link_state shared by the event handlers carries the two
// settings that have no box from the last read to the next write. Position 0 of cmbUseProxy means
// Yes throughout, and that choice alone enables the proxy boxes and makes the proxy required.
constexpr const char* Caption = "Make Link";
constexpr int HelpContext = 10300;
// The data server the link reaches when its file names none.
constexpr const char* DefaultServer = "localhost";

struct link_box {
    const char* label;
    const char* caption;
    const char* box;
};
// Table order is screen order: DesignMakeLink puts the first row at 840 and each next one 450
// lower, so the eighth sits at 840 + 7 * 450 = 3990 and the proxy list follows at 4440. The
// control names are looked up as strings elsewhere in this unit, so a box renamed here must be
// renamed there too.
constexpr link_box Boxes[] = {
    {"lblServer", "&Server:", "txtServer"},
    {"lblUser", "&User ID (* for prompt):", "txtUser"},
    {"lblPassword", "&Password (* for prompt):", "txtPassword"},
    {"lblBilling", "&Billing ID (* for prompt, NO for none):", "txtBilling"},
    {"lblWait", "&Wait time (seconds):", "txtWait"},
    {"lblProxy", "Pr&oxy:", "txtProxy"},
    {"lblProxyUser", "Pro&xy User ID (* for prompt):", "txtProxyUser"},
    {"lblProxyPassword", "Prox&y password (* for prompt):", "txtProxyPassword"},
};

// Settings of the file that the window does not show. ReadLinkFile replaces both on each read and
// WriteAndClose puts them back, so rewriting an existing file keeps its values; the initial ones
// hold only until the first read.
struct link_state {
    std::string host_dir = "ssl/qh";
    std::string secure = "YES";
};

ui::TextBox& Box(ui::Form& form, const char* name) {
    return form.Get<ui::TextBox>(name);
}
ui::ComboBox& UseProxy(ui::Form& form) {
    return form.Get<ui::ComboBox>("cmbUseProxy");
}

// No, Registry and a list without a selection all turn the labels and boxes off. A disabled box
// keeps its text, and WriteAndClose still saves it.
void ProxyEnabled(ui::Form& form) {
    const bool on = UseProxy(form).list_index() == 0;
    for (const char* name : {"lblProxy", "txtProxy", "lblProxyUser", "txtProxyUser",
                             "lblProxyPassword", "txtProxyPassword"})
        form.Get(name).SetEnabled(on);
}

// Overwrites every box but the file name, so unsaved entries are lost. With an empty name no file
// is read and the boxes get the values of a default link_settings.
void ReadLinkFile(ui::Form& form, link_state& state) {
    const std::string name = Trim(Box(form, "txtFileName").text());
    quorin::dialogs::link_settings s;
    if (!name.empty()) s = quorin::dialogs::ReadLinkSettings(ResolveProfilePath(name));
    Box(form, "txtServer").SetText(s.server.empty() ? DefaultServer : s.server);
    Box(form, "txtUser").SetText(s.user_id);
    Box(form, "txtPassword").SetText(s.password);
    Box(form, "txtBilling").SetText(s.billing_id);
    Box(form, "txtWait").SetText(s.wait_time);
    Box(form, "txtProxy").SetText(s.proxy);
    Box(form, "txtProxyUser").SetText(s.proxy_user_id);
    Box(form, "txtProxyPassword").SetText(s.proxy_password);
    state.host_dir = s.host_dir;
    state.secure = s.secure;
    // The choice must be set before ProxyEnabled, which reads it back from the list.
    UseProxy(form).SetListIndex(s.use_proxy);
    ProxyEnabled(form);
}

// Where link and unlink files of a bare name go: [WindowsLogin] WorkDir, else the user's
// Veltran folder (there is no C:\Wquor32 here).
std::string LinkFolder() {
    const std::string work = Trim(ProfileWorkDir());
    return work.empty() ? AppDataDirectory() : work;
}

// Stops at the first empty required box, in table order, moves the focus there and leaves the
// window open. Nothing is written until all checks pass, and only a successful write sets the tag.
void WriteAndClose(ui::Form& form, const link_state& state) {
    struct required {
        const char* box;
        const char* message;
    };
    constexpr required Checks[] = {
        {"txtFileName", "Please enter the file name"}, {"txtServer", "Please enter the server"},
        {"txtUser", "Please enter the user id"},       {"txtPassword", "Please enter the password"},
        {"txtWait", "Please enter the wait time"},     {"txtProxy", "Please enter the proxy"}};
    const bool proxy = UseProxy(form).list_index() == 0;
    for (const required& r : Checks) {
        // With No or Registry the proxy box is disabled, so an empty one must not block OK.
        if (std::string(r.box) == "txtProxy" && !proxy) continue;
        if (!Box(form, r.box).text().empty()) continue;
        platform::ShowMessageBox(r.message, Caption, platform::BoxIconInformation);
        form.SetFocus(Box(form, r.box));
        return;
    }
    quorin::dialogs::link_settings s;
    s.server = Box(form, "txtServer").text();
    s.user_id = Box(form, "txtUser").text();
    s.password = Box(form, "txtPassword").text();
    s.billing_id = Box(form, "txtBilling").text();
    s.wait_time = Box(form, "txtWait").text();
    s.host_dir = state.host_dir;
    s.secure = state.secure;
    s.proxy = Box(form, "txtProxy").text();
    s.proxy_user_id = Box(form, "txtProxyUser").text();
    s.proxy_password = Box(form, "txtProxyPassword").text();
    // A list without a selection reports a negative index; 1, the position of No, is stored in its
    // place.
    s.use_proxy = UseProxy(form).list_index() >= 0 ? UseProxy(form).list_index() : 1;
    const std::string typed = Box(form, "txtFileName").text();
    // A bare name such as mylink becomes mylink.lin in the link folder. A typed path keeps its own
    // folder, and host.old.lin there becomes host.lin.
    const std::string path = LinkFilePath(LinkFolder(), typed, "lin");
    if (!quorin::dialogs::WriteLinkFile(path, s)) {
        platform::ShowMessageBox("Could not write the link file " + path + " .", Caption,
                                 platform::BoxIconWarning);
        return;
    }
    // The box is left with the name without its extension, and the tag is set before Hide, so both
    // results are in place when the caller gets to read them.
    Box(form, "txtFileName").SetText(LinkFileStem(Trim(typed)));
    form.tag = "OK";
    form.Hide();
}

// A save dialog is used, so a file that does not exist yet can be named. Picking an existing one
// loads its settings over whatever stands in the boxes.
void ChooseFile(ui::Form& form, link_state& state) {
    ui::CommonDialog dialog;
    dialog.dialog_title = "Make Link File";
    dialog.filter = "Link Files (*.LIN)|*.lin|All Files (*.*)|*.*";
    dialog.filter_index = 1;
    dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly | ui::FilePathMustExist;
    dialog.file_name.clear();
    dialog.ShowSave();
    // Leaves the boxes and the kept settings untouched.
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    Box(form, "txtFileName").SetText(dialog.file_name);
    ReadLinkFile(form, state);
    form.SetFocus(Box(form, "txtFileName"));
}

void DesignMakeLink(ui::Form& form, DialogEnvironment& env) {
    // The handlers hold copies of this pointer, which keep the state alive after this function
    // returns. The form and env are captured by reference and must outlive the handlers.
    auto state = std::make_shared<link_state>();
    form.caption = Caption;
    form.border_style = 3;
    form.Resize(7200, 6000);
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraLink", 120, 120, 6960, 5100);
    Place<ui::Label>(form, ControlKind::Label, "lblFileName", 240, 390, 3200, 255,
                     "&File:", &frame);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtFileName", 3500, 360, 2000, 315, "", &frame);
    auto& files = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFiles", 5640, 330,
                                           1200, 375, "F&iles...", &frame);
    int top = 840;
    for (const link_box& b : Boxes) {
        Place<ui::Label>(form, ControlKind::Label, b.label, 240, top + 30, 3200, 255, b.caption,
                         &frame);
        Place<ui::TextBox>(form, ControlKind::TextBox, b.box, 3500, top, 3300, 315, "", &frame);
        top += 450;
    }
    Box(form, "txtPassword").password_char = '*';
    Box(form, "txtProxyPassword").password_char = '*';
    Place<ui::Label>(form, ControlKind::Label, "lblUseProxy", 240, top + 30, 3000, 255,
                     "Us&e Proxy:", &frame);
    auto& use = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbUseProxy", 3500, top, 1800,
                                    315, "", &frame);
    use.style = 2;
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 2280, 5400, 1200,
                                        375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 3600,
                                            5400, 1200, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    use.events.Click = [&form] { ProxyEnabled(form); };
    files.events.Click = [&form, state] { ChooseFile(form, *state); };
    ok.events.Click = [&form, state] { WriteAndClose(form, *state); };
    // The tag stays as Load set it, empty, which is how a caller tells Cancel from OK.
    cancel.events.Click = [&form] { form.Hide(); };
    form.events.QueryUnload = [&form](bool& cancel_unload, int mode) {
        // Closed from its control box: hidden, the caller unloads it.
        if (mode == ui::UnloadFromControlMenu) {
            // Other unload modes pass through, so the caller's own unload is not stopped.
            cancel_unload = true;
            form.Hide();
        }
    };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = HelpContext;
        form.tag = "";
        std::string name = Trim(GetOptionSetting(env.session, "Link"));
        if (!name.empty()) {
            // A name that is not found on the path is kept as the option gave it, and ReadLinkFile
            // then tries it as it stands.
            const std::string found = FindFileOnPath(name, false);
            if (!found.empty()) name = found;
        }
        Box(form, "txtFileName").SetText(name);
        // The items must be in place before ReadLinkFile selects one by position. Their order
        // gives use_proxy its meaning: 0 is Yes, 1 No, 2 Registry. Clear keeps a repeated Load
        // from listing them twice.
        auto& list = UseProxy(form);
        list.Clear();
        for (const char* item : {"Yes", "No", "Registry"})
            list.AddItem(item);
        ReadLinkFile(form, *state);
    };
}

}  // namespace

void RegisterMakeLinkForm(DialogEnvironment& env);
void RegisterMakeLinkForm(DialogEnvironment& env) {
    // The registered function keeps a reference to env, so env must live as long as the form can
    // be created.
    ui::App().RegisterForm(MakeLinkFormName, [&env](ui::Form& form) { DesignMakeLink(form, env); });
}

}  // namespace quorin::frontend::dialogs
