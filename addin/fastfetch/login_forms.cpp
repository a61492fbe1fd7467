// Both forms are laid out in twips, a label above each box.
#include "addin/fastfetch/login_forms.h"

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "lite/password_scrambler.h"
#include "platform/ui/control.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace addin {

namespace ui = quorin::ui;

namespace {

constexpr const char* kProxySection = "Proxy";

// `label_name` and `box` are the names the controls are looked up by later; `label` and `tip` are
// texts the user sees.
struct Field {
    const char *label_name, *label, *box, *tip;
    bool masked;
};

// A form of labelled boxes, one under the other, with OK and Cancel at the right.
ui::Form& FieldsForm(const char* name, const char* caption, std::initializer_list<Field> fields,
                     int top) {
    ui::Application& app = ui::App();
    // A form of this name left from an earlier showing is unloaded first, so the controls are
    // added to a new form.
    if (ui::Form* stale = app.FindForm(name)) app.Unload(*stale);
    ui::Form& form = app.NewForm(name);
    form.caption = caption;
    form.border_style = 3;
    for (const Field& f : fields) {
        auto& label = form.Add<ui::Label>(ui::ControlKind::Label, f.label_name);
        label.caption = f.label;
        label.left = 240, label.top = top, label.width = 3000, label.height = 255;
        auto& box = form.Add<ui::TextBox>(ui::ControlKind::TextBox, f.box);
        box.left = 240, box.top = top + 270, box.width = 3000, box.height = 315;
        box.tool_tip_text = f.tip;
        if (f.masked) box.password_char = '*';
        // Each field takes 720 twips: the label starts at `top`, the box 270 below it and 315
        // high, which leaves 135 before the next label.
        top += 720;
    }
    // `top` now lies one step below the last field. Three fields starting at 600 end with 2760 and
    // a height of 3240; starting at 240 they give 2400 and 2880.
    form.Resize(4920, top + 480);
    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnOK");
    ok.caption = "OK";
    ok.left = 3480, ok.top = 240, ok.width = 1140, ok.height = 375;
    ok.SetDefault(true);
    auto& cancel = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "btnCancel");
    cancel.caption = "Cancel";
    cancel.left = 3480, cancel.top = 720, cancel.width = 1140, cancel.height = 375;
    cancel.SetCancel(true);
    // Centring uses the form's own size, so it has to come after Resize.
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    return form;
}

// Because of the trimming, a box holding only blanks counts as empty in the checks of both forms.
std::string BoxText(ui::Form& form, const char* name) {
    return Trim(form.Get<ui::TextBox>(name).text());
}

}  // namespace

void ShowProxyForm() {
    ui::Form& form =
        FieldsForm(kProxyFormName, "Proxy Server",
                   {{"lblProxyURL", "Proxy &Server:", "txtProxyURL", "Required", false},
                    {"lblUsername", "&User ID:", "txtUsername", "Optional", false},
                    {"lblPassword", "&Password:", "txtPassword", "Optional", true}},
                   600);
    auto& use = form.Add<ui::CheckBox>(ui::ControlKind::CheckBox, "chkProxy");
    use.caption = "Use a Pro&xy Server";
    use.left = 240, use.top = 240, use.width = 3000, use.height = 255;
    // Captures nothing but the form's reference, so the copy stored as the Click handler below
    // works like this one.
    auto enable = [&form] {
        const bool on = form.Get<ui::CheckBox>("chkProxy").value() != 0;
        for (const char* name : {"txtProxyURL", "lblProxyURL", "txtUsername", "lblUsername",
                                 "txtPassword", "lblPassword"})
            form.Get(name).SetEnabled(on);
    };
    // Read ahead of the boxes because the user name is also needed to unscramble the password.
    const std::string user = ReadIniString(kProxySection, "Username", "", kLiteSettingsFile);
    form.Get<ui::TextBox>("txtProxyURL")
        .SetText(ReadIniString(kProxySection, "ProxyURL", "", kLiteSettingsFile));
    form.Get<ui::TextBox>("txtUsername").SetText(user);
    form.Get<ui::TextBox>("txtPassword")
        .SetText(lite::UnprotectPassword(
            ReadIniString(kProxySection, "Password", "", kLiteSettingsFile), user));
    // Only whether the "Proxy" entry is empty matters here; the server shown comes from
    // "ProxyURL".
    use.SetValue(ReadIniString(kProxySection, "Proxy", "", kLiteSettingsFile).empty() ? 0 : 1);
    // Called directly for the first state, since the Click handler is attached only afterwards.
    enable();
    use.events.Click = enable;
    form.Get("btnOK").events.Click = [&form] {
        const std::string server = BoxText(form, "txtProxyURL");
        const bool on = form.Get<ui::CheckBox>("chkProxy").value() != 0;
        // A blank server is refused only while the box is ticked. The return comes before the
        // first write, so a refused OK leaves the stored settings as they were and the form open.
        if (server.empty() && on) {
            quorin::platform::ShowMessageBox("Enter the Proxy Server", "", 0);
            form.SetFocus(form.Get("txtProxyURL"));
            return;
        }
        // The same trimmed name is stored and used to scramble the password. The next load
        // unscrambles with the stored name, so the two must not differ.
        const std::string id = BoxText(form, "txtUsername");
        WriteIniString(kProxySection, "ProxyURL", server, kLiteSettingsFile);
        WriteIniString(kProxySection, "Username", id, kLiteSettingsFile);
        WriteIniString(kProxySection, "Password",
                       lite::ProtectPassword(BoxText(form, "txtPassword"), id), kLiteSettingsFile);
        // "ProxyURL" keeps the server even when the box is unticked, while "Proxy" holds it only
        // when ticked. Unticking therefore turns the proxy off without losing the address.
        WriteIniString(kProxySection, "Proxy", on ? server : "", kLiteSettingsFile);
        form.Unload();
    };
    form.Get("btnCancel").events.Click = [&form] { form.Unload(); };
    form.Show(true);
    // Both buttons unload the form themselves; this covers a modal run that ends with the form
    // still loaded.
    if (form.loaded()) ui::App().Unload(form, ui::UnloadFromCode);
}

// The handlers only hide the form and leave the answer in its tag. The boxes must still exist when
// Show returns, because their texts are read after that; the unload comes last.
bool ShowLoginForm(std::string& user, std::string& password, std::string& billing) {
    ui::Form& form = FieldsForm(kLoginFormName, "Veltran Web Databank Login",
                                {{"lblUser", "&User ID:", "txtUser", "", false},
                                 {"lblPassword", "&Password:", "txtPassword", "", true},
                                 {"lblBilling", "&Billing (optional):", "txtBilling", "", true}},
                                240);
    // With an empty tag at the start, a showing that ends without either button counts as not
    // confirmed.
    form.tag.clear();
    form.Get<ui::TextBox>("txtUser").SetText(user);
    form.Get<ui::TextBox>("txtPassword").SetText(password);
    form.Get<ui::TextBox>("txtBilling").SetText(billing);
    form.Get("btnOK").events.Click = [&form] {
        // Checked in this order, and the first blank box ends the click, so one message appears at
        // a time. Billing is optional and is not checked.
        for (const auto& [box, message] : {std::pair{"txtUser", "Enter the user name"},
                                           std::pair{"txtPassword", "Enter the password"}})
            if (BoxText(form, box).empty()) {
                quorin::platform::ShowMessageBox(message, form.caption, 0);
                form.SetFocus(form.Get(box));
                return;
            }
        form.tag = "OK";
        form.Hide();
    };
    form.Get("btnCancel").events.Click = [&form] {
        form.tag = "Cancel";
        form.Hide();
    };
    // Closing the window is turned into Cancel: the form is hidden and the unload refused, so the
    // code after Show still has a form to read. The unload at the end of the function comes with
    // UnloadFromCode and must pass, hence the early return.
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        if (mode == ui::UnloadFromCode) return;
        form.tag = "Cancel";
        form.Hide();
        cancel = true;
    };
    form.Show(true);
    const bool confirmed = form.tag == "OK";
    // The caller's strings are written only here, which is what leaves them unchanged after Cancel
    // or a closed window.
    if (confirmed) {
        user = BoxText(form, "txtUser");
        password = BoxText(form, "txtPassword");
        billing = BoxText(form, "txtBilling");
    }
    ui::App().Unload(form, ui::UnloadFromCode);
    return confirmed;
}

}  // namespace addin
