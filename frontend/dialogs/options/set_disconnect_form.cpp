// SetDisconnect laid out in twips: the four boxes, the options folder in its frame with its
// Path... button, OK and Cancel below.
#include "frontend/dialogs/options/set_disconnect_form.h"

#include <array>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/options/get_path_form.h"
#include "frontend/dialogs/options/option_dialog.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options {

namespace {

// Lets the user choose what the session's stop command does and where the engine puts its options
// file. Registration stores a design callback; when the form loads, its boxes are filled from the
// profile and its folder from the engine's STOP settings. OK checks the folder first, then stores
// the stop command in the session and the boxes in the profile, and last sends the folder and
// reads it back. The form closes by hiding, which lets ShowDisconnectOptions go on and unload it.
// Session and mode are held by reference and must outlive the registered form.
constexpr const char* Caption = "Set Disconnect Options";
constexpr const char* Section = "Disconnect";
constexpr int HelpTopic = 6100;

struct box_key {
    const char* box;
    const char* key;
    int design;
};
// The order fixes each box's place on the form and must match Captions in DesignSetDisconnectForm,
// which is indexed the same way. By design only the options are saved.
constexpr std::array<box_key, 4> Boxes = {{{"chkSaveOptions", "SaveOpts", 1},
                                           {"chkSaveBanks", "SaveBanks", 0},
                                           {"chkSaveVars", "SaveVars", 0},
                                           {"chkEraseWork", "EraseWork", 0}}};

bool Ticked(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name).value() == 1;
}

void Ok(ui::Form& form, ServerSession& session) {
    const std::string folder = Trim(form.Get<ui::TextBox>("txtOptionsFile").text());
    // A folder the engine cannot write to would only show at the disconnect, when the
    // options are lost: refused before anything changes.
    if (!folder.empty() && EngineFolderMissing(session, folder)) {
        platform::ShowMessageBox(
            "The Options File Directory does not exist: " + UnquotePath(folder), Caption,
            platform::BoxOk | platform::BoxIconError);
        form.SetFocus(form.Get("txtOptionsFile"));
        return;
    }
    // All four arguments are bool, so a swapped pair would compile: the order is options, banks,
    // variables, erase.
    session.stop_command =
        StopCommandText(Ticked(form, "chkSaveOptions"), Ticked(form, "chkSaveBanks"),
                        Ticked(form, "chkSaveVars"), Ticked(form, "chkEraseWork"));
    for (const box_key& b : Boxes)
        ProfileWriteString(Section, b.key, Ticked(form, b.box) ? "1" : "0", ProfileFileName);
    // The word replacement turns OPTDIRECTORY into the engine's OPTDIR. An empty folder box skips
    // the check above but is still sent.
    std::string command =
        client::ApplyDialogWords("SET STOP OPTDIRECTORY=" + QuotePath(folder) + ";");
    std::int16_t mode = -1;
    ExecuteCommand(session, command, 0, mode);
    // Read back: a folder the engine took with another meaning is no success either.
    const bool kept =
        mode == 0 && FieldsNotTaken({{1, folder, "Options File Directory", FieldKind::Path}},
                                    GetOptionSetting(session, "STOP"))
                         .empty();
    // The dialog stays open for another try; the stop command and the profile already hold the new
    // box values by now.
    if (!kept) {
        platform::ShowMessageBox("Could not set the options file directory.", Caption,
                                 platform::BoxOk | platform::BoxIconError);
        return;
    }
    form.Hide();
}

}  // namespace

// Options is always spelled out as Yes or No, while the other parts appear only when ticked.
// Options and erase alone give "Stop Erase Options Yes;".
std::string StopCommandText(bool save_options, bool save_banks, bool save_variables,
                            bool erase_work) {
    std::string text = erase_work ? "Stop Erase" : "Stop";
    text += save_options ? " Options Yes" : " Options No";
    if (save_variables) text += " Args";
    if (save_banks) text += " Banks";
    return text + ";";
}

void DesignSetDisconnectForm(ui::Form& form, ServerSession& session, const OptionDialogMode& mode) {
    form.caption = Caption;
    form.help_context_id = HelpTopic;
    form.border_style = 3;
    form.left = 1800;
    form.top = 1800;
    form.Resize(5400, 3500);
    constexpr std::array<const char*, 4> Captions = {
        "Save Current QUORIN &Settings", "Save Current Open &Banks",
        "Save Existing Global &Variables", "&Erase Contents Of The Work Bank"};
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        // Tops run 120, 480, 840 and 1200, so the last box ends at 1530, above the frame at 1620.
        auto& box = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, Boxes[i].box, 240,
                                        120 + static_cast<int>(i) * 360, 4800, 330);
        box.caption = Captions[i];
    }
    auto& frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOptionsFile", 120, 1620, 5040, 900);
    frame.caption = "&Options File Directory";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtOptionsFile", 120, 360, 3600, 330,
                       &frame);
    auto& path = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdPath", 3840,
                                          330, 1080, 390, &frame);
    path.caption = "Pat&h...";
    // An empty result leaves the typed folder as it was.
    path.events.Click = [&form] {
        if (const std::string folder = PickPath(); !folder.empty())
            form.Get<ui::TextBox>("txtOptionsFile").SetText(folder);
    };
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 1440, 2760,
                                        1200, 400);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 2760,
                                            2760, 1200, 400);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    ok.events.Click = [&form, &session] { Ok(form, session); };
    cancel.events.Click = [&form] { form.Hide(); };
    form.events.Load = [&form, &session, &mode] {
        mode.InitForm(form);
        // Any nonzero profile number becomes 1, because Ticked accepts only 1; the design value is
        // the fallback for the read.
        for (const box_key& b : Boxes)
            form.Get<ui::CheckBox>(b.box).SetValue(
                ProfileReadInt(Section, b.key, b.design, ProfileFileName) != 0 ? 1 : 0);
        form.Get<ui::TextBox>("txtOptionsFile")
            .SetText(UnquotePath(NthField(1, GetOptionSetting(session, "STOP"), ';')));
    };
}

void RegisterSetDisconnectForm(ServerSession& session, const OptionDialogMode& mode) {
    ui::App().RegisterForm(SetDisconnectFormName, [&session, &mode](ui::Form& form) {
        DesignSetDisconnectForm(form, session, mode);
    });
}

void ShowDisconnectOptions(ServerSession&) {
    if (!ui::App().HasDesign(SetDisconnectFormName)) return;
    ui::App().LoadForm(SetDisconnectFormName).Show(true);
    // Looked up again by name, since the form may already be gone after the modal show. Unloading
    // makes the next opening run Load and read current values.
    if (ui::Form* still = ui::App().FindForm(SetDisconnectFormName)) ui::App().Unload(*still);
}

}  // namespace quorin::frontend::options
