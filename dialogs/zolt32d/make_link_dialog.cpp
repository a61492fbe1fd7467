// DoMakeLink: the editor of web link files, the settings with which the engine's
// communication link reaches the web data service. It reads a file into its fields and writes
// them back with the ".unl" companion that tells the link the file is new.
#include <string>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/profile_path.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

constexpr int HelpContext = 1500;
constexpr int ValueSize = 127;
// Shown when no support file of this name is found; otherwise Run replaces it with the path found.
constexpr const char* DefaultLinkFile = "QUORIN.LIN";

// One row of the form. The box name is also the key by which Read, ProxyEnabled and Write find the
// control, so a rename must be made in all of them.
struct link_field {
    const char* label;
    const char* caption;
    const char* box;
};
// The order here is the order on the form from top to bottom. Each "&" marks the access key of its
// label.
constexpr link_field Fields[] = {
    {"lblServer", "&Server:", "txtServer"},
    {"lblUserId", "&User ID (* for prompt):", "txtUserId"},
    {"lblPassword", "&Password (* for prompt):", "txtPassword"},
    {"lblBillingId", "&Billing ID (* for prompt, NO for none):", "txtBillingId"},
    {"lblWaitTime", "&Wait time (seconds):", "txtWaitTime"},
    {"lblProxy", "Pr&oxy:", "txtProxy"},
    {"lblProxyUserId", "Pro&xy User ID (* for prompt):", "txtProxyUserId"},
    {"lblProxyPassword", "Prox&y password (* for prompt):", "txtProxyPassword"},
};

// The form's controls hold the settings while the dialog is open; the two values without a control
// wait in members. Run fills the form, and the tag left by Write or Cancel tells it how the dialog
// ended.
class MakeLinkDialog {
  public:
    explicit MakeLinkDialog(ConnectType& session)
        : session_(session),
          form_(NewDialog(MakeLinkForm, "Make Link", 7200, 5760, session.Style != 0)) {
        ui::Form& f = form_;
        f.help_context_id = HelpContext;
        auto& group =
            AddControl<ui::Frame>(f, ui::ControlKind::Frame, "fraLink", {120, 120, 6960, 4920});
        AddLabel(f, "lblFile", "&File:", {240, 390, 3000, 255}, &group);
        AddEdit(f, "txtFile", ValueSize, {3300, 360, 2200, 315}, &group).SetText(DefaultLinkFile);
        AddButton(f, "btnFiles", "F&iles...", {5640, 330, 1200, 375}, &group).events.Click =
            [this] { ChooseFile(); };
        // Rows start at 840 and step by 450, so the eight fields end with top at 4440, where the
        // proxy choice is placed. Another field would push that choice down towards the frame's
        // lower edge.
        int top = 840;
        for (const link_field& field : Fields) {
            AddLabel(f, field.label, field.caption, {240, top + 30, 3000, 255}, &group);
            AddEdit(f, field.box, ValueSize, {3300, top, 3500, 315}, &group);
            top += 450;
        }
        Edit("txtPassword").password_char = '*';
        Edit("txtProxyPassword").password_char = '*';
        AddLabel(f, "lblUseProxy", "Us&e Proxy:", {240, top + 30, 3000, 255}, &group);
        auto& use = AddControl<ui::ComboBox>(f, ui::ControlKind::ComboBox, "cboUseProxy",
                                             {3300, top, 1800, 315}, "", &group);
        use.style = 2;
        use.events.Click = [this] { ProxyEnabled(); };
        use.events.Change = [this] { ProxyEnabled(); };
        auto& ok = AddButton(f, "btnOK", "OK", {2280, 5160, 1200, 375});
        ok.SetDefault(true);
        ok.events.Click = [this] { Write(); };
        auto& cancel = AddButton(f, "btnCancel", "Cancel", {3600, 5160, 1200, 375});
        cancel.SetCancel(true);
        // The empty tag makes Run report that nothing was written.
        cancel.events.Click = [this] { CloseWith(form_, ""); };
        AddButton(f, "btnHelp", "&Help", {4920, 5160, 1200, 375}).events.Click = [] {
            ui::ShowHelp(HelpContext);
        };
    }

    // The proxy choices must be added before Read, which selects one of them by index.
    bool Run() {
        if (const std::string found = FindSupportFile(DefaultLinkFile); !found.empty())
            Edit("txtFile").SetText(found);
        auto& use = List();
        // The position is the stored value: 0 for Yes, 1 for No and 2 for Registry. Reordering
        // them would change the meaning of existing files.
        for (const char* item : {"Yes", "No", "Registry"})
            use.AddItem(item);
        Read(Edit("txtFile").text());
        ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
        form_.Show(true);
        // The tag is read before the form is unloaded, while it still holds the outcome.
        const bool written = form_.tag == "OK";
        if (form_.loaded()) ui::App().Unload(form_);
        // The help file is set only while the dialog is shown and cleared again on every normal
        // return.
        ui::SetHelpFile("");
        return written;
    }

  private:
    ui::TextBox& Edit(const char* name) { return form_.Get<ui::TextBox>(name); }
    ui::ComboBox& List() { return form_.Get<ui::ComboBox>("cboUseProxy"); }

    // Replaces every field with the file's settings, so unsaved typing is lost. It runs at the
    // start and after a file is picked, not when a name is typed into the file box.
    void Read(const std::string& file) {
        const link_settings s = ReadLinkSettings(file);
        Edit("txtServer").SetText(s.server);
        Edit("txtUserId").SetText(s.user_id);
        Edit("txtPassword").SetText(s.password);
        Edit("txtBillingId").SetText(s.billing_id);
        Edit("txtWaitTime").SetText(s.wait_time);
        Edit("txtProxy").SetText(s.proxy);
        Edit("txtProxyUserId").SetText(s.proxy_user_id);
        Edit("txtProxyPassword").SetText(s.proxy_password);
        // These two have no control on the form; they are kept so that Write can put them back
        // unchanged.
        host_dir_ = s.host_dir;
        secure_ = s.secure;
        List().SetListIndex(s.use_proxy);
        ProxyEnabled();
    }

    // Only Yes opens the proxy fields; No and Registry disable them. Disabled boxes keep their
    // text, and Write still stores it.
    void ProxyEnabled() {
        const bool on = List().list_index() == 0;
        for (const char* name : {"lblProxy", "txtProxy", "lblProxyUserId", "txtProxyUserId",
                                 "lblProxyPassword", "txtProxyPassword"})
            form_.Get(name).SetEnabled(on);
    }

    void ChooseFile() {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Make Link File";
        dialog.filter = FileFilterText("Link Files", "LIN");
        dialog.default_ext = "LIN";
        dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly;
        // A save dialog is used because the file may not exist yet. Picking an existing one loads
        // its settings into the form.
        dialog.ShowSave();
        // Cancelling leaves the file name and all fields as they were.
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        Edit("txtFile").SetText(dialog.file_name);
        form_.SetFocus(Edit("txtFile"));
        Read(dialog.file_name);
    }

    // Checks the fields, writes the file and closes the form. On a missing value or a failed write
    // it returns with the form still open, so the entries can be corrected.
    void Write() {
        const bool style = session_.Style != 0;
        struct required {
            const char* box;
            const char* message;
        };
        // Checked in this order, and only the first empty box is reported. The billing ID and the
        // proxy's user ID and password may be left empty.
        const required checks[] = {
            {"txtFile", "Enter the file name."},     {"txtServer", "Enter the server."},
            {"txtUserId", "Enter the user id."},     {"txtPassword", "Enter the password."},
            {"txtWaitTime", "Enter the wait time."}, {"txtProxy", "Enter the proxy server."}};
        const bool proxy = List().list_index() == 0;
        for (const required& r : checks) {
            // The proxy server is required only when Yes is chosen.
            if (std::string(r.box) == "txtProxy" && !proxy) continue;
            if (!Edit(r.box).text().empty()) continue;
            InfoBox(style, r.message);
            form_.SetFocus(Edit(r.box));
            return;
        }
        link_settings s;
        s.server = Edit("txtServer").text();
        s.user_id = Edit("txtUserId").text();
        s.password = Edit("txtPassword").text();
        s.billing_id = Edit("txtBillingId").text();
        s.wait_time = Edit("txtWaitTime").text();
        s.host_dir = host_dir_;
        s.secure = secure_;
        s.proxy = Edit("txtProxy").text();
        s.proxy_user_id = Edit("txtProxyUserId").text();
        s.proxy_password = Edit("txtProxyPassword").text();
        // With nothing selected the index is negative, and 1, the value for No, is stored instead.
        s.use_proxy = List().list_index() >= 0 ? List().list_index() : 1;
        if (!WriteLinkFile(LinkFilePath(Edit("txtFile").text()), s)) {
            InfoBox(style, "Cannot create file.");
            return;
        }
        InfoBox(style, "Link file created.");
        // This tag is the one Run tests for, and it is set only after the file has been written.
        CloseWith(form_, "OK");
    }

    ConnectType& session_;
    ui::Form& form_;
    std::string host_dir_, secure_;
};

}  // namespace

}  // namespace quorin::dialogs

// Returns 0 when a link file was written, and 1 when the dialog was cancelled or the session is
// null. The null check comes first because the dialog holds the session by reference.
extern "C" std::int16_t DoMakeLink(ConnectType* session) {
    if (session == nullptr) return 1;
    quorin::dialogs::MakeLinkDialog dialog(*session);
    return dialog.Run() ? 0 : 1;
}
