// The engine session of the graph editor: settings, connect, the execute exchange with its
// reply modes, the answers to graph and invoke requests, disconnect.
#include "graph/editor/quorin_connection.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "graph/editor/connection_dialogs.h"
#include "graph/editor/srv_stub.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"
#include "portlib/web_internet.h"

namespace quorin::chart {

namespace {

using frontend::ProfileFileName;

constexpr std::uint16_t SmallestOutput = 8192;
constexpr int TextRoom = 256;

// Flags are stored as numbers: any value but 0 reads as true, and WriteFlag writes them back as
// "1" or "0".
bool ReadFlag(const char* section, const char* key, bool default_value) {
    return frontend::ProfileReadInt(section, key, default_value ? 1 : 0, ProfileFileName) != 0;
}

// The value is clamped before it is narrowed to 16 bits, so a stored 40000 becomes 32767 instead
// of wrapping round to -25536.
std::int16_t ReadNumber(const char* section, const char* key, int default_value) {
    const int value = frontend::ProfileReadInt(section, key, default_value, ProfileFileName);
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

std::string ReadText(const char* section, const char* key, const char* default_value) {
    std::string value;
    frontend::ProfileReadString(section, key, default_value, value, TextRoom, ProfileFileName);
    return value;
}

void WriteText(const char* section, const char* key, const std::string& value) {
    frontend::ProfileWriteString(section, key, value, ProfileFileName);
}

void WriteFlag(const char* section, const char* key, bool on) {
    WriteText(section, key, on ? "1" : "0");
}

// The stored line of the environment list: entries joined by ";", quoted so that the profile
// gives the line back as it was.
std::string EnvVarsLine(const std::string& list) {
    // The two NULs that end the list are dropped first, so that they do not turn into trailing
    // separators: "A=1", NUL, "B=2", NUL, NUL becomes A=1;B=2 and is stored as "A=1;B=2" in double
    // quotes. A text shorter than two characters has no such ending and is left alone.
    std::string entries = list;
    if (entries.size() >= 2) entries.resize(entries.size() - 2);
    std::replace(entries.begin(), entries.end(), '\0', ';');
    const bool has_double = entries.find('"') != std::string::npos;
    const bool has_single = entries.find('\'') != std::string::npos;
    // With both kinds of quote inside, neither can enclose the line, so it is stored bare.
    // Otherwise the kind that does not occur in the entries is used.
    if (has_double && has_single) return entries;
    if (has_double) return "'" + entries + "'";
    return "\"" + entries + "\"";
}

// Reverses EnvVarsLine after the profile has taken the quotes off: each ";" becomes a NUL and two
// more end the list. An empty line gives just the two NULs, which is the empty list.
std::string EnvVarsList(std::string line) {
    std::replace(line.begin(), line.end(), ';', '\0');
    line.push_back('\0');
    line.push_back('\0');
    return line;
}

// The search for the NUL is bounded by the buffer size, so a buffer filled to its last byte still
// gives a string and is not read past its end.
std::string CutAtNul(const std::vector<char>& buffer) {
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// Wraps a failure as a command, because the answer to a suspended request is itself sent to the
// engine as the next text.
std::string ResumeError(const std::string& text) {
    return "RESUME ERROR \"" + text + "\";";
}

// A failure after which the engine can no longer be reached: the stub has reset the channel.
// A busy handle, a refused text and a cancelled wait leave the session as it was.
bool LinkIsBroken(SrvResultCode code) {
    // The code is judged as a signed 16-bit number: 0xFFFE becomes -2 and so does not count as a
    // broken link.
    const auto signed_code = static_cast<std::int16_t>(code);
    return signed_code > 0 && code != 16 && code != 128;
}

}  // namespace

// Follows the Linux link to the running executable, so the result does not depend on the current
// directory. An unreadable link gives an empty string, not an exception.
std::string ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// If the client link fails to start, connectable_ stays false: Connect then does nothing, the
// destructor skips SrvCleanup, and the settings keep their initial member values because the
// profile is not read.
QuorinConnection::QuorinConnection() {
    ui::App().SetMousePointer(ui::PointerHourglass);
    const SrvResultCode started = SrvStartup();
    ui::App().SetMousePointer(ui::PointerDefault);
    if (started != 0) {
        showServerError(started);
        return;
    }
    connectable_ = true;
    ReadProperties();
}

// The order matters: Disconnect still uses the spooler and the notifyee, so they are cleared after
// it, and the client link is stopped last because the disconnect runs over it. Forced means that
// no stop question is put up here.
QuorinConnection::~QuorinConnection() {
    if (connected_) Disconnect(true);
    spooler_ = nullptr;
    notifyee_ = nullptr;
    batch_graph_.reset();
    if (connectable_) SrvCleanup();
}

// Shared and local decide how a session is opened and which settings belong to it, so a change
// during an open session is silently ignored.
void QuorinConnection::SetIsShared(bool on) {
    if (!connected_) shared_ = on;
}
void QuorinConnection::SetIsLocal(bool on) {
    if (!connected_) local_ = on;
}
// The local settings are locked only while a local session is open; during a remote one they can
// be edited for the next connect. A refused change gives no sign, so a caller that must know has
// to read the value back.
void QuorinConnection::SetLocalProgram(const std::string& text) {
    if (LocalSettingsFree()) local_program_ = text;
}
void QuorinConnection::SetLocalTimeout(std::int16_t minutes) {
    if (LocalSettingsFree()) local_timeout_ = minutes;
}
// From here to SetTimeout the lock is the mirror image: these values are refused during a remote
// session and accepted during a local one.
void QuorinConnection::SetHost(const std::string& text) {
    if (RemoteSettingsFree()) host_ = text;
}
void QuorinConnection::SetService(const std::string& text) {
    if (RemoteSettingsFree()) service_ = text;
}
void QuorinConnection::SetUser(const std::string& text) {
    if (RemoteSettingsFree()) user_ = text;
}
void QuorinConnection::SetWorkDir(const std::string& text) {
    if (RemoteSettingsFree()) work_dir_ = text;
}
void QuorinConnection::SetEnvVars(const std::string& text) {
    if (RemoteSettingsFree()) env_vars_ = text;
}
void QuorinConnection::SetSpoolFile(const std::string& text) {
    if (RemoteSettingsFree()) spool_file_ = text;
}
void QuorinConnection::SetProgram(const std::string& text) {
    if (RemoteSettingsFree()) program_ = text;
}
void QuorinConnection::SetTimeout(std::int16_t minutes) {
    if (RemoteSettingsFree()) timeout_ = minutes;
}

void QuorinConnection::SetGraphSession(std::int32_t session) {
    // A new renderer session needs a batch graph object of its own.
    if (graph_session_ != 0) batch_graph_.reset();
    graph_session_ = session;
}

// Fills the members directly, without the locks of the setters. Both protocols are fixed at 1 and
// have no profile key. The defaults given here apply when a key is missing, so they must agree
// with what a first run expects.
void QuorinConnection::ReadProperties() {
    auto_connect_ = ReadFlag("Login", "AutoStart", false);
    stop_prompted_ = ReadFlag("Login", "PromptBeforeStop", true);
    save_on_stop_ = ReadFlag("Login", "SaveOnStop", false);
    local_ = ReadFlag("Login", "LocalServer", true);
    local_protocol_ = 1;
    remote_protocol_ = 1;
    local_program_ = ReadText("WindowsLogin", "ProgramName", "squor32.exe");
    local_timeout_ = ReadNumber("WindowsLogin", "TimeOut", 60);
    host_ = ReadText("UnixLogin", "HostName", "");
    user_ = ReadText("UnixLogin", "UserName", "");
    // Stored scrambled; a value written before that was done reads as it stands.
    password_ = webUnscramblePassword(ReadText("UnixLogin", "Password", ""));
    service_ = ReadText("UnixLogin", "ServerName", "quorin");
    program_ = ReadText("UnixLogin", "ProgramName", "quorin");
    work_dir_ = ReadText("UnixLogin", "WorkDir", "quorin");
    env_vars_ = EnvVarsList(ReadText("UnixLogin", "EnvVars", ""));
    spool_file_ = ReadText("UnixLogin", "SpoolFile", "quorin.out");
    timeout_ = ReadNumber("UnixLogin", "TimeOut", 60);
}

// Writes the keys that ReadProperties reads, so a key added to one belongs in the other. The
// shared flag is not stored. An empty password is written as empty text and not scrambled, which
// lets Connect still recognise it as missing after a reload.
void QuorinConnection::WriteProperties() const {
    WriteFlag("Login", "AutoStart", auto_connect_);
    WriteFlag("Login", "PromptBeforeStop", stop_prompted_);
    WriteFlag("Login", "SaveOnStop", save_on_stop_);
    WriteFlag("Login", "LocalServer", local_);
    WriteText("WindowsLogin", "ProgramName", local_program_);
    WriteText("WindowsLogin", "TimeOut", std::to_string(local_timeout_));
    WriteText("UnixLogin", "HostName", host_);
    WriteText("UnixLogin", "UserName", user_);
    WriteText("UnixLogin", "Password", password_.empty() ? "" : webScramblePassword(password_));
    WriteText("UnixLogin", "ServerName", service_);
    WriteText("UnixLogin", "ProgramName", program_);
    WriteText("UnixLogin", "WorkDir", work_dir_);
    WriteText("UnixLogin", "EnvVars", EnvVarsLine(env_vars_));
    WriteText("UnixLogin", "SpoolFile", spool_file_);
    WriteText("UnixLogin", "TimeOut", std::to_string(timeout_));
}

void QuorinConnection::ShowProperties() {
    ShowConnectionProperties(*this);
}

// The member is set before the notifyee is told, so a notifyee that asks IsConnected from its
// callback sees the new state.
void QuorinConnection::NoteConnected(bool connected) {
    connected_ = connected;
    if (notifyee_ != nullptr) notifyee_->SetIsConnected(connected);
}

// Without force, the call opens a session only if automatic connecting is on. An open session
// makes it return at once, so repeated calls do not replace the handle.
void QuorinConnection::Connect(bool is_forced) {
    if (!connectable_ || connected_ || !(is_forced || auto_connect_)) return;

    if (shared_) {
        std::int16_t protocol = 0;
        std::string host, location, key;
        // Attaching to an engine already running is tried first. A failure is not shown to the
        // user: the handle is cleared and control falls through to an ordinary start. A successful
        // attach returns early, without setting a timeout or running the opening query.
        if (frontend::LoadSharingAttachment(protocol, host, location, key) == 0) {
            beginServerWait();
            const SrvResultCode attached =
                SrvAttachEx(protocol, host.c_str(), location.c_str(), key.c_str(), &handle_);
            endServerWait();
            if (attached == 0) {
                connected_ = true;
                registerSharing(protocol, host);
                NoteConnected(true);
                return;
            }
            handle_ = nullptr;
        }
    }

    std::int16_t protocol = local_protocol_;
    std::string host, program, password;
    std::int16_t minutes = local_timeout_;
    if (local_) {
        // The default program names the engine of this installation, wherever it was put.
        program = frontend::FindFileOnPath(local_program_, false);
        // When the search finds nothing, the configured name is passed on as it stands, so the
        // connect itself reports the failure.
        if (program.empty()) program = local_program_;
    } else {
        protocol = remote_protocol_;
        host = host_;
        program = program_;
        minutes = timeout_;
        password = password_;
        // The typed password goes into the local copy only, so password_ stays empty and the next
        // connect asks again. Cancelling the dialog ends the connect without a message.
        if (password.empty() && !AskSessionPassword(user_ + "@" + host_, password)) return;
    }

    beginServerWait();
    const SrvResultCode result = SrvConnectEx(
        protocol, host.c_str(), service_.c_str(), user_.c_str(), password.c_str(),
        work_dir_.c_str(), env_vars_.c_str(), spool_file_.c_str(), program.c_str(), &handle_);
    endServerWait();
    // Overwrites the local copy as soon as the connect call is over, on success and on failure
    // alike; a password held in password_ is untouched.
    std::fill(password.begin(), password.end(), '\0');
    if (result != 0) {
        handle_ = nullptr;
        showServerError(result);
        return;
    }
    connected_ = true;
    beginServerWait();
    // Minutes become seconds, held within a signed 16-bit value: 60 gives 3600, while 547 would
    // give 32820 and is cut to 32767. Zero or negative minutes are sent as 0.
    const int seconds = std::clamp(minutes > 0 ? minutes * 60 : 0, 0, 32767);
    (void)SrvConfig(&handle_, static_cast<std::int16_t>(seconds));
    endServerWait();
    if (shared_) registerSharing(protocol, host);
    NoteConnected(true);
    // This runs after NoteConnected, so the notifyee knows of the session before the first command
    // is spooled.
    std::string answer;
    Execute("Q QUORIN;", answer, true);
}

// Needs an open handle. It is called after an attach as well as after a start, because loading an
// attachment uses up the stored one and the next client needs a fresh one. A failure is reported
// but leaves the session open.
void QuorinConnection::registerSharing(std::int16_t protocol, const std::string& host) {
    char location[SrvLocationSize] = {};
    char key[SrvKeySize] = {};
    beginServerWait();
    const SrvResultCode shared = SrvShare(&handle_, location, key);
    endServerWait();
    if (shared != 0) {
        showServerError(shared);
        return;
    }
    if (frontend::SaveSharingAttachment(protocol, host, location, key) != 0)
        platform::ShowMessageBox("Could not register server sharing information", ProgramTitle,
                                 platform::BoxOk | platform::BoxIconWarning);
}

// A plain disconnect is tried first. Code 113 means that the engine refuses because this is its
// last client, and only then is it stopped by command. Force suppresses the question, not the
// stop.
void QuorinConnection::Disconnect(bool is_forced) {
    if (!connected_) return;
    beginServerWait();
    SrvResultCode result = SrvDisconn(&handle_);
    endServerWait();
    if (result == 113) {
        if (!is_forced && stop_prompted_ &&
            platform::ShowMessageBox("Stop the server and disconnect?", ProgramTitle,
                                     platform::BoxYesNo | platform::BoxIconQuestion |
                                         platform::BoxDefaultButton2) != platform::AnswerYes)
            return;
        // The loaded values are not used. The load is made for its side effect of removing the
        // stored attachment, which would otherwise point at an engine about to stop.
        std::int16_t protocol = 0;
        std::string host, location, key;
        (void)frontend::LoadSharingAttachment(protocol, host, location, key);
        std::string answer;
        Execute(save_on_stop_ ? "STOP OPTIONS ARGS BANKS;" : "STOP;", answer, true);
        // If the stop command broke the link, Execute has already gone through DropBrokenSession
        // and the handle is null, so there is nothing left to disconnect.
        if (handle_ != nullptr) {
            beginServerWait();
            (void)SrvDisconn(&handle_);
            endServerWait();
        }
    } else if (result != 0) {
        showServerError(result);
        // Codes 112 to 119 are refusals that leave the session open, so handle and state are kept.
        // After other errors the session is given up.
        if (result >= 112 && result <= 119) return;
    }
    handle_ = nullptr;
    // The check keeps the notifyee from being told twice when DropBrokenSession has already
    // reported the close.
    if (connected_) NoteConnected(false);
}

// The result of the disconnect is ignored because the link is already known to be broken. Clearing
// the handle makes a later Connect start from nothing.
void QuorinConnection::DropBrokenSession() {
    if (handle_ != nullptr) (void)SrvDisconn(&handle_);
    handle_ = nullptr;
    NoteConnected(false);
}

// Sends the command, then keeps exchanging until the engine reports an end. Each reply carries
// output and a mode that decides what goes out next. Output is gathered in the result whether it
// is shown or not, and what arrived before a failure stays there.
bool QuorinConnection::Execute(const std::string& command, std::string& result, bool is_spooled) {
    result.clear();
    if (command.size() > LongestCommand) {
        // Cutting it would run another command than the one typed.
        platform::ShowMessageBox("The command is " + std::to_string(command.size()) +
                                     " characters long; the link to the engine carries at most " +
                                     std::to_string(LongestCommand) + ". It was not sent.",
                                 ProgramTitle, platform::BoxOk | platform::BoxIconWarning);
        return false;
    }
    if (!connected_ || handle_ == nullptr) return false;
    if (is_spooled && spooler_ != nullptr) spooler_->SpoolCommand(command);
    // The output area is at least 8192 bytes and grows to the spooler's limit if that is larger.
    // The limit is a signed 16-bit number, so it fits the unsigned size.
    std::uint16_t output_size = SmallestOutput;
    if (spooler_ != nullptr && spooler_->ResultLimit() > SmallestOutput)
        output_size = static_cast<std::uint16_t>(spooler_->ResultLimit());
    bool show_output = is_spooled;
    std::string send = command;
    bool waiting = false;
    for (;;) {
        // Both buffers are new and zeroed for each exchange and one byte longer than the size
        // announced, so a completely filled area still ends in a NUL.
        std::vector<char> output(output_size + 1u, '\0');
        std::vector<char> reply(ReplyAreaSize + 1u, '\0');
        // The wait spans consecutive exchanges and is closed only when the user or an object has
        // to act. The waiting flag keeps begin and end paired, so a branch that calls
        // endServerWait and loops again must clear it.
        if (!waiting) {
            beginServerWait();
            waiting = true;
        }
        std::int16_t mode = 0;
        const SrvResultCode code =
            exchange_port_ ? exchange_port_(send.c_str(), output_size, output.data(), ReplyAreaSize,
                                            reply.data(), &mode)
                           : SrvExecute(&handle_, send.c_str(), output_size, output.data(),
                                        ReplyAreaSize, reply.data(), &mode);
        if (code != 0) {
            endServerWait();
            showServerError(code, false);
            if (LinkIsBroken(code)) DropBrokenSession();
            return false;
        }
        const std::string out = CutAtNul(output);
        std::string request = CutAtNul(reply);
        result += out;
        if (show_output && spooler_ != nullptr) spooler_->SpoolResult(out);
        // An empty text is the default answer and simply lets the engine go on; the branches below
        // fill it where an answer is due.
        send.clear();
        switch (mode) {
            case 0:
            case 2:
                endServerWait();
                return true;
            case 1: {
                endServerWait();
                waiting = false;
                std::string prompt;
                // The engine marks a line break in a prompt with a backslash: Label\please? is
                // shown on two lines.
                for (const char c : request) {
                    if (c == '\\')
                        prompt += "\r\n";
                    else
                        prompt += c;
                }
                if (spooler_ != nullptr) spooler_->Prompt(prompt, send);
                break;
            }
            case 4:
            case 257:
                endServerWait();
                waiting = false;
                // Mode 4 asks for a single graph and 257 for one on a page of several, which
                // changes the form of a failure answer.
                send = answerBatchGraphRequest(request, mode == 257);
                break;
            case 6:
                // The output area was full and more follows. Once the user declines, show_output
                // stays false, so the question is not repeated, yet the loop continues until the
                // command has ended.
                if (show_output) {
                    endServerWait();
                    waiting = false;
                    show_output = spooler_ != nullptr && spooler_->ContinueResult();
                }
                break;
            case 255:
                endServerWait();
                waiting = false;
                send = answerInvokeRequest(request);
                break;
            default:
                if (spooler_ != nullptr) spooler_->SpoolResult(request);
                break;
        }
        if (send.size() > LongestCommand) {
            // An answer the link cannot carry whole goes as nothing rather than cut.
            send.clear();
        }
    }
}

std::string QuorinConnection::answerBatchGraphRequest(const std::string& request,
                                                      bool is_multiple) {
    std::string failure;
    // The object is created at the first request and kept for later ones. The session number and
    // help path are set only at creation, and only when a renderer session is known.
    if (!batch_graph_) {
        com::CallResult created = com::CreateObject(BatchGraphProgId);
        if (!created.ok() || created.value.type() != com::VarType::Object ||
            !created.value.object()) {
            failure = "Cannot create Batch GRAPH handler:\\" + created.description;
        } else {
            batch_graph_ = created.value.object();
            if (graph_session_ != 0) {
                (void)batch_graph_->Put("Session", com::Variant::I4(graph_session_));
                (void)batch_graph_->Put("HelpPath", com::Variant::Str(ProgramFolder()));
            }
        }
    }
    if (failure.empty()) {
        // The object gets the engine handle as a 32-bit token, valid just for this call: it is
        // released before the result is looked at, so failures release it too.
        const std::int32_t hsrv = com::HandleOf<SrvHandle*>(&handle_);
        com::CallResult drawn = batch_graph_->Call(
            "Draw",
            {com::Variant::Str(request), com::Variant::Bool(is_multiple), com::Variant::I4(hsrv)});
        com::ReleaseHandle(hsrv);
        if (drawn.ok()) return drawn.value.text();
        failure = "Error from Batch GRAPH handler:\\" + drawn.description;
    }
    // For a page the failure goes back as a RESUME ERROR command; for a single graph the bare text
    // is the answer.
    return is_multiple ? ResumeError(failure) : failure;
}

std::string QuorinConnection::answerInvokeRequest(const std::string& request) {
    const std::string trimmed = frontend::Trim(request);
    // The first blank splits the class name from its argument: "QuorinTest.Fake some words" gives
    // "some words". Without a blank the whole text is the name and the argument is empty.
    const std::size_t blank = trimmed.find(' ');
    const std::string prog_id = trimmed.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : trimmed.substr(blank + 1);
    if (prog_id.empty()) return ResumeError("No SUSPEND INVOKE object specified");
    // Only classes registered with platform/com can be made: an engine naming anything else
    // gets the creation failure, never a program of its choosing.
    com::CallResult created = com::CreateObject(prog_id);
    if (!created.ok() || created.value.type() != com::VarType::Object || !created.value.object())
        return ResumeError("Cannot create SUSPEND INVOKE object:\\" + created.description);
    com::DispatchPtr object = created.value.object();
    // The argument is passed by reference to this local, which therefore has to outlive the call.
    // The object is released straight after it, so each request gets an object of its own.
    com::Variant text = com::Variant::Str(rest);
    com::CallResult answered = object->Call("DoObject", {com::Variant::Ref(text)});
    object.reset();
    if (!answered.ok())
        return ResumeError("Error from SUSPEND INVOKE object:\\" + answered.description);
    return answered.value.text();
}

}  // namespace quorin::chart
