// The remote host link's procedures shared by the link windows, and the windows of one remote
// command and of one file to or from the host. Every action is an engine command run through
// the dialog environment's runner.
#include <string>

#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/dialogs/transfer/transfer_texts.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Composes the text commands that link, unlink and query a remote host and exchange files with it,
// and sends them through Run, which reports a missing runner as a failure. The windows check their
// boxes, send one command and unload only if it succeeds; otherwise they show its output and keep
// the entries. The link and unlink procedures first set the file name and stop if that is refused.
// When a later command of theirs fails, they collect its output, may drop the communication port,
// and report through CustomError.
constexpr const char* LinkErrorCaption = "QUORIN Communications Error";

// Without a runner the result is an empty output with failed set. Otherwise failed is cleared
// before the call, so a value left by an earlier command cannot leak into this one.
std::string Run(DialogEnvironment& env, const std::string& command, int flags, bool& failed) {
    failed = true;
    if (!env.ports.run) return "";
    failed = false;
    return env.ports.run(command, flags, failed);
}

// The port's reader wins over the output the command returned, which serves only when no reader is
// set. Callers must ask before they run another command.
std::string LastOutput(const TransferPorts& ports, const std::string& own) {
    if (!ports.read_last_output) return own;
    std::string text;
    ports.read_last_output(text);
    return text;
}

// The output is taken by value because the port receives it as a modifiable reference and may
// change it; the caller's string stays as it was.
void CustomError(const TransferPorts& ports, std::string output, const std::string& status) {
    if (ports.show_custom_error) {
        ports.show_custom_error(LinkErrorCaption, output, status);
        return;
    }
    platform::ShowMessageBox(output + "\r\n" + status, LinkErrorCaption, platform::BoxIconWarning);
}

// Without slots the block is built from default ones. It can come out empty, and LinkRemoteHost
// then sends "Link ;" as its first Link command.
std::string OptionBlock(DialogEnvironment& env) {
    std::string empty;
    CommandOptionSlots none;
    return BuildOptionBlock(empty, env.ports.slots != nullptr ? *env.ports.slots : none);
}

// The box of a failed object or file command: its output above the fixed line.
void CommandFailed(const std::string& output, const std::string& line, const char* caption) {
    platform::ShowMessageBox(output + "\r\n" + line, caption, platform::BoxIconWarning);
}

// ---- Remote

struct remote_choice {
    const char* item;
    const char* label;  // nullptr: no text box
};
// Positions matter: the list is filled in this order and its index is used on this table.
// RunRemote takes 2 for System and FollowRemoteChoice takes 0 for Index, so a new row must not
// shift these.
constexpr remote_choice RemoteChoices[] = {
    {"Index", "&Name(s) or Wildcard:"}, {"Query Banks", nullptr}, {"System", "&System Command:"}};

void FollowRemoteChoice(ui::Form& form) {
    const int k = form.Get<ui::ComboBox>("cmbCommand").list_index();
    if (k < 0) return;
    const remote_choice& c = RemoteChoices[k];
    form.Get("lblText").visible = c.label != nullptr;
    form.Get("txtText").visible = c.label != nullptr;
    if (c.label != nullptr) form.Get("lblText").caption = c.label;
    // Each change of choice replaces the text, so the wildcard of Index cannot be carried over
    // into a system command.
    form.Get<ui::TextBox>("txtText").SetText(k == 0 ? "*.*" : "");
}

void RunRemote(ui::Form& form, DialogEnvironment& env) {
    const int k = form.Get<ui::ComboBox>("cmbCommand").list_index();
    if (k < 0) return;
    auto& box = form.Get<ui::TextBox>("txtText");
    // A hidden box adds no text, so Query Banks goes out as "Remote Query Banks ;", with the space
    // before the semicolon.
    std::string text = box.visible ? box.text() : "";
    if (k == 2) {
        if (Trim(text).empty()) {
            platform::ShowMessageBox("Enter System Command.", form.caption,
                                     platform::BoxIconWarning);
            form.SetFocus(box);
            return;
        }
        // Text that starts with either quote is sent as typed and anything else is wrapped, so ls
        // -l becomes 'ls -l' while 'dir' stays as it is. The check above has ruled out empty text,
        // which front() requires.
        if (text.front() != '"' && text.front() != '\'') text = "'" + text + "'";
    }
    bool failed = false;
    const std::string out =
        Run(env, std::string("Remote ") + RemoteChoices[k].item + " " + text + ";", 0, failed);
    if (failed) {
        CommandFailed(out, "Execution of Remote Command failed.", form.caption.c_str());
        return;
    }
    // Reached on success only; after a failure the window stays with its choice and text for
    // another try.
    ui::App().Unload(form);
}

void DesignRemote(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Remote Command";
    form.border_style = 3;
    form.Resize(6000, 2200);
    Place<ui::Label>(form, ControlKind::Label, "lblCommand", 120, 180, 1400, 255, "&Command:");
    auto& list =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbCommand", 1600, 150, 2600, 315);
    list.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblText", 120, 660, 2600, 255, "");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtText", 120, 960, 4100, 315);
    auto& ok = PlaceOkCancel(form, 4560, 150).ok;
    list.events.Click = [&form] { FollowRemoteChoice(form); };
    ok.events.Click = [&form, &env] { RunRemote(form, env); };
    form.events.Load = [&form, &env, &list] {
        env.InitAppearance(form);
        form.help_context_id = 5100;
        for (const remote_choice& c : RemoteChoices)
            list.AddItem(c.item);
        list.SetListIndex(0);
        // Called directly, so the label and the wildcard are right at the start whether or not
        // selecting from code raises Click.
        FollowRemoteChoice(form);
    };
}

// ---- SendFile and ReceiveFile

void RunFileTransfer(ui::Form& form, DialogEnvironment& env, bool send) {
    auto& file = form.Get<ui::TextBox>("txtFile");
    const std::string name = Trim(file.text());
    if (name.empty()) {
        platform::ShowMessageBox("Enter the File Name.", form.caption, platform::BoxIconWarning);
        form.SetFocus(file);
        return;
    }
    const std::string as = Trim(form.Get<ui::TextBox>("txtAs").text());
    const bool binary = form.Get<ui::CheckBox>("chkBinary").value() != 0;
    // Built as the verb, an optional Binary, the file and an optional As clause. Receiving
    // HOST.DAT as /data/x.prn gives "Receive File HOST.DAT As " followed by the server's form of
    // the local path.
    std::string command = send ? "Send" : "Receive";
    command += binary ? " Binary File" : " File";
    // The local file is named as the engine sees it; the host's as typed.
    command += " " + (send ? env.ServerPath(name) : name);
    // The As name belongs to the other side from the first one, so the path translation switches
    // over with the direction. An empty name leaves the clause out.
    if (!as.empty()) command += " As " + (send ? as : env.ServerPath(as));
    command += ";";
    bool failed = false;
    const std::string out = Run(env, command, 0, failed);
    if (failed) {
        CommandFailed(out, send ? "Send command failed." : "Receive command failed.",
                      form.caption.c_str());
        return;
    }
    ui::App().Unload(form);
}

// Both directions share this layout. The flag is captured by value, so each form keeps its own
// direction after this function returns.
void DesignFileTransfer(ui::Form& form, DialogEnvironment& env, bool send) {
    form.caption = send ? "Send File" : "Receive File";
    form.border_style = 3;
    form.Resize(6000, 2300);
    Place<ui::Label>(form, ControlKind::Label, "lblFile", 120, 180, 900, 255, "&File:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtFile", 1080, 150, 3200, 315);
    Place<ui::Label>(form, ControlKind::Label, "lblAs", 120, 630, 900, 255, "&As:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtAs", 1080, 600, 3200, 315);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkBinary", 1080, 1080, 2400, 300,
                        "&Binary File");
    auto& ok = PlaceOkCancel(form, 4560, 150).ok;
    ok.events.Click = [&form, &env, send] { RunFileTransfer(form, env, send); };
    form.events.Load = [&form, &env, send] {
        env.InitAppearance(form);
        form.help_context_id = send ? 5510 : 5010;
    };
}

}  // namespace

// ---- the link procedures

bool SetLinkFile(DialogEnvironment& env, const std::string& file) {
    bool failed = false;
    Run(env, "Set Link Filename " + env.ServerPath(file) + ";", 3, failed);
    if (failed)
        platform::ShowMessageBox("Set Link Filename failed.", "QUORIN Link",
                                 platform::BoxIconWarning);
    return !failed;
}

bool SetUnlinkFile(DialogEnvironment& env, const std::string& file) {
    bool failed = false;
    Run(env, "Set Unlink Filename " + env.ServerPath(file) + ";", 3, failed);
    if (failed)
        platform::ShowMessageBox("Set Unlink Filename failed.", "QUORIN Unlink",
                                 platform::BoxIconWarning);
    return !failed;
}

// Runs in three steps: set the link file, send Link without bank names, then send Link with them.
// The first failure ends it. Only a failure of the plain Link drops the port; when the banks
// cannot be reached, no COMM DROP is sent.
bool LinkRemoteHost(DialogEnvironment& env, const TransferPorts& ports, const std::string& banks,
                    const std::string& link_file) {
    if (!SetLinkFile(env, link_file)) return false;
    const std::string block = OptionBlock(env);
    bool failed = false;
    std::string out = Run(env, "Link " + block + ";", 0, failed);
    if (failed) {
        // Read before COMM DROP runs, so that the report carries the output of Link and not that
        // of the drop.
        const std::string output = LastOutput(ports, out);
        bool drop_failed = false;
        Run(env, "COMM DROP;", 0, drop_failed);
        // The drop can fail as well, and the text says the port is closed only when it did not.
        CustomError(ports, output,
                    drop_failed ? "Link command failed.  Close communication port and "
                                  "re-attempt connection."
                                : "Link command failed.  Communication port closed. Re-attempt "
                                  "connection.");
        return false;
    }
    // The command gets the names trimmed and in upper case: with an empty option block, " us " is
    // sent as "Link US;". The error text shows them as the caller gave them.
    const std::string wanted = UpperCase(Trim(banks));
    out = Run(env, "Link" + block + " " + wanted + ";", 0, failed);
    if (failed) {
        CustomError(ports, LastOutput(ports, out), "Could not connect to " + banks + ".");
        return false;
    }
    return true;
}

bool UnlinkRemoteHost(DialogEnvironment& env, const TransferPorts& ports, const std::string& banks,
                      const std::string& unlink_file) {
    if (!SetUnlinkFile(env, unlink_file)) return false;
    bool failed = false;
    const std::string wanted = UpperCase(Trim(banks));
    const std::string out = Run(env, "Unlink" + OptionBlock(env) + " " + wanted + ";", 0, failed);
    if (!failed) return true;
    const std::string output = LastOutput(ports, out);
    // Starts out true. Only an unlink without bank names tries COMM DROP, which can clear it; when
    // banks were named the port is left alone and the message asks the user to close it.
    bool last_failed = failed;
    if (wanted.empty()) Run(env, "COMM DROP;", 0, last_failed);
    CustomError(ports, output,
                last_failed ? "Unlink command failed.  Close communications port and re-attempt "
                              "disconnection."
                            : "Unlink command failed.  Communication port closed.  Re-attempt "
                              "disconnection.");
    return false;
}

// An empty result has two meanings, and failed tells them apart: the query was refused, or it ran
// and no names were found in its output. No box is shown here.
std::string QueryRemoteBanks(DialogEnvironment& env, bool& failed) {
    failed = false;
    const std::string out = Run(env, "Remote Q Banks;", 3, failed);
    if (failed) return "";
    return RemoteBankNames(out);
}

void CloseCommLinks(DialogEnvironment& env) {
    // The windows go first, so none of them stays open over a link that is about to end. A name
    // that is unknown or not loaded is skipped.
    for (const char* name : {"Receive", "Search", "Send"})
        if (ui::Form* form = ui::App().FindForm(name); form != nullptr && form->loaded())
            ui::App().Unload(*form);
    bool failed = false;
    // The outcome is dropped on purpose of the signature only: a refused Unlink raises no box and
    // the caller is not told.
    Run(env, "Unlink;", 3, failed);
}

void RegisterRemoteForms(DialogEnvironment& env);
void RegisterRemoteForms(DialogEnvironment& env) {
    ui::App().RegisterForm(RemoteFormName, [&env](ui::Form& form) { DesignRemote(form, env); });
    // Send and receive differ only in the last argument passed to the shared design function.
    ui::App().RegisterForm(SendFileFormName,
                           [&env](ui::Form& form) { DesignFileTransfer(form, env, true); });
    ui::App().RegisterForm(ReceiveFileFormName,
                           [&env](ui::Form& form) { DesignFileTransfer(form, env, false); });
}

}  // namespace quorin::frontend::dialogs
