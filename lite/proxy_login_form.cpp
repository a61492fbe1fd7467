// The form laid out in twips, made afresh for each question and unloaded after it.
#include "lite/proxy_login_form.h"

#include "lite/http_channel.h"
#include "platform/ui/control.h"
#include "platform/ui/ui_app.h"

namespace lite {

namespace ui = quorin::ui;

// Builds the form, blocks in the modal Show and then reads the result from the form's tag. The
// credentials are written only on OK; otherwise the caller's values stay as they were.
bool ShowProxyLoginForm(const std::string& proxy, ProxyCredentials& credentials) {
    ui::Application& app = ui::App();
    // A form left under this name is unloaded first, so that the name stands for the new one
    // alone.
    if (ui::Form* stale = app.FindForm(ProxyLoginFormName)) app.Unload(*stale);
    ui::Form& form = app.NewForm(ProxyLoginFormName);
    form.caption = "Proxy Login";
    form.border_style = 3;
    form.Resize(5400, 2400);
    // Half of the space left over on each axis centres the form, so Resize has to come before.
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    auto& prompt = form.Add<ui::Label>(ui::ControlKind::Label, "lblPrompt");
    prompt.caption = "The proxy server " + proxy + " asks for a user name and password.";
    prompt.word_wrap = true;
    prompt.left = 120, prompt.top = 120, prompt.width = 3900, prompt.height = 600;
    auto& user_label = form.Add<ui::Label>(ui::ControlKind::Label, "lblUser");
    user_label.caption = "&User name:";
    user_label.left = 120, user_label.top = 900, user_label.width = 1200, user_label.height = 255;
    auto& user = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtUser");
    user.left = 1380, user.top = 860, user.width = 2640, user.height = 315;
    user.SetText(credentials.user);
    auto& password_label = form.Add<ui::Label>(ui::ControlKind::Label, "lblPassword");
    password_label.caption = "&Password:";
    password_label.left = 120, password_label.top = 1380, password_label.width = 1200;
    password_label.height = 255;
    auto& password = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtPassword");
    password.left = 1380, password.top = 1340, password.width = 2640, password.height = 315;
    password.password_char = '*';
    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnOK");
    ok.caption = "OK";
    ok.left = 4200, ok.top = 120, ok.width = 960, ok.height = 375;
    ok.SetDefault(true);
    auto& cancel = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnCancel");
    cancel.caption = "Cancel";
    cancel.left = 4200, cancel.top = 600, cancel.width = 960, cancel.height = 375;
    cancel.SetCancel(true);
    // The handlers hide the form and do not unload it, because the tag and the text boxes are
    // still read after Show returns. Capturing the form by reference holds as long as Unload comes
    // last.
    ok.events.Click = [&form] {
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "";
        form.Hide();
    };
    // The password is asked for: the user name is usually known.
    user.SetTabIndex(credentials.user.empty() ? 0 : 1);
    // The boxes swap places: with a stored user name the password has index 0, without one the
    // user name has.
    password.SetTabIndex(credentials.user.empty() ? 1 : 0);
    form.Show(true);
    // Only the OK handler writes "OK", so closing the window counts as a refusal, like Cancel.
    const bool confirmed = form.tag == "OK";
    if (confirmed) {
        credentials.user = user.text();
        credentials.password = password.text();
    }
    app.Unload(form);
    return confirmed;
}

void InstallProxyLoginForm() {
    // Setting a prompt returns the one it replaces, so an empty one is set to learn what was
    // installed. The last line of the function puts that prompt, or the form, in place.
    ProxyLoginPrompt before = SetProxyLoginPrompt({});
    if (!before) {
        before = [](ProxyCredentials& credentials) {
            // The proxy server is read when the question comes up, not at installation.
            return ShowProxyLoginForm(ReadProxyServer(), credentials);
        };
    }
    SetProxyLoginPrompt(std::move(before));
}

}  // namespace lite
