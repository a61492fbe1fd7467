// The execute loop. One exchange at a time: the busy flag covers the whole loop, prompts and
// dialogs included, so a command issued from a window that stayed responsive gets an empty
// text without reaching the engine.
#include "frontend/session/execute_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frontend/session/profile_store.h"
#include "frontend/session/prompt_form.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/profile/private_folder.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// The scratch log of one exchange, opened without following a link planted under its name.
class ExchangeLog {
  public:
    // A fresh file each time: emptying the old one in place makes some file systems flush it
    // at every close, which costs more than the exchange itself.
    explicit ExchangeLog(const std::string& path) {
        ::unlink(path.c_str());
        // O_EXCL makes the open fail if anything appears under the name again after the unlink,
        // rather than reuse it. fd_ is then negative and the exchange goes on without a log.
        fd_ = platform::OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    }
    ~ExchangeLog() {
        if (fd_ >= 0) ::close(fd_);
    }
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;
    // Writes straight to the descriptor without a buffer, so the text is in the file as soon as
    // the call returns, even while the log is still open. A short write continues from where it
    // stopped. An error gives up on this line without telling the caller, because a lost log line
    // must not stop the exchange.
    void PrintLine(const std::string& text) {
        if (fd_ < 0) return;
        const std::string line = text + "\r\n";
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

  private:
    int fd_ = -1;
};

// Counts CR LF pairs, moving two characters past each find. "a\r\nb\r\n" gives 2, and a last line
// without its line end is not counted.
int CountLineEnds(const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++count;
    return count;
}

// CR, LF and TAB become blanks, as the engine reads one line.
std::string CommandLine(const std::string& text) {
    std::string line = text;
    // Characters are replaced one for one, so the length stays the same: CR LF becomes two blanks.
    // Other control characters pass through, among them the '\x01' that mode 104 answers with.
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return line;
}

// The search for the NUL stops at the area's size, so an area filled to its last byte is still
// read within bounds.
std::string UntilNul(const std::vector<char>& area) {
    return std::string(area.data(), strnlen(area.data(), area.size()));
}

// The answer to a mode-1 reply: the user dialog, the prompt form, or nothing for an empty
// prompt (sending the previous text again would run the command twice).
std::string AnswerPrompt(ServerSession& session, const std::string& prompt) {
    if (prompt.empty()) return "";
    // The text after the '$' names the request for the dialog. Its answer goes back directly and
    // is not put in the history here.
    if (prompt[0] == '$') return session.handoffs.RunUserDialog(session, prompt.substr(1));
    // ExecuteCommand put up the hourglass before the loop began, and the user now has to type.
    ShowDefaultCursor();
    const std::string answer = ShowPromptForm(PromptDisplayText(prompt));
    if (PromptAnswerGoesToHistory(prompt))
        session.Host().AddCommandHistory(" " + CompactText(answer) + " ");
    return answer;
}

// The hand-off of a reply mode that continues the exchange; false for a mode that ends it.
bool AnswerReply(ServerSession& session, std::int16_t mode, const std::vector<char>& reply,
                 std::string& answer) {
    // The request ends at the first NUL. Modes 4, 257 and 255 pass the whole reply area instead,
    // so that what follows a NUL also reaches the object.
    const std::string request = UntilNul(reply);
    // Cleared first, so that a mode which has nothing to say continues the exchange with an empty
    // command.
    answer.clear();
    switch (mode) {
        case 1:
            answer = AnswerPrompt(session, request);
            return true;
        case 4:
        case 257:
            answer = session.handoffs.DrawCommandGraph(
                session, std::string(reply.data(), reply.size()), mode);
            return true;
        case 6:
        case 100:
            return true;
        case 101:
        case 102:
            if (!request.empty()) {
                const std::string code = mode == 101 ? "101" : "102";
                // With the tables program running the request goes to it under its code. Otherwise
                // the same text is taken as the name of a file to print.
                if (session.handoffs.IsTablesRunning()) {
                    session.handoffs.SendTablesRequest(session, code, request);
                } else {
                    session.handoffs.PrintTablesFile(session, request);
                }
            }
            return true;
        case 103:
            if (!request.empty()) {
                std::string path = request;
                // A bare file name is given a folder before the file is looked for. The server
                // receives only the name part. A file that does not exist is passed over without a
                // note; only a failed copy writes one.
                if (DirectoryPart(path, false).empty())
                    path = DirectoryPart(path, true) + FileNamePart(path);
                if (FileExists(path) && CopyFileToServer(session, path, FileNamePart(path)) != 0)
                    WriteOutputNote(session, "Cannot copy the Tables file to the server");
            }
            return true;
        case 104:
            if (session.handoffs.IsTablesRunning()) {
                // The single '\x01' is the answer for a running tables program. When it is not
                // running the answer stays empty and the user gets a note.
                answer = std::string(1, '\x01');
            } else {
                WriteOutputNote(session, "Start Tables for formatted printing and Excel transfer");
            }
            return true;
        case 105:
        case 106:
            // Sent without asking whether the tables program runs, and also with an empty request.
            session.handoffs.SendTablesRequest(session, mode == 105 ? "105" : "106", request);
            return true;
        case 255:
            // The main windows stay disabled while the object has control, so the user cannot
            // start commands from them until it answers.
            DisableMainWindows(session);
            answer = session.handoffs.InvokeClientObject(session,
                                                         std::string(reply.data(), reply.size()));
            EnableMainWindows(session);
            return true;
        default:
            return false;
    }
}

}  // namespace

// The order of the two replacements matters. "c:~\data" first becomes "c:~", a line break and
// "data", and then the "~" with its break turns back into one backslash. Done the other way round,
// the restored backslash would itself become a line break.
std::string PromptDisplayText(const std::string& prompt) {
    return ReplaceAll(ReplaceAll(prompt, "\\", "\r\n"), "~\r\n", "\\");
}

// The words are looked for anywhere in the prompt and in any case, so "Enter userid:" keeps its
// answer out of the history.
bool PromptAnswerGoesToHistory(const std::string& prompt) {
    const std::string upper = UpperCase(prompt);
    return upper.find("ABORT, SUSPEND, CONTINUE") == std::string::npos &&
           upper.find("USERID") == std::string::npos && upper.find("PASSWORD") == std::string::npos;
}

std::string ExecuteLoop(ServerSession& session, const std::string& text, std::int16_t& mode,
                        SrvResultCode& result) {
    // A refused call leaves mode and result as the caller set them. ExecuteCommand has both at 0
    // by then.
    if (session.busy) return "";
    session.busy = true;
    SessionHost& host = session.Host();

    std::string command = CommandLine(text);
    std::string result_text;
    session.line_count = 0;
    // The path is worked out once and kept in the session for later commands.
    if (session.log_path.empty()) session.log_path = TempFilePath(LastCommandLog);
    const std::string log_path = session.log_path;
    ExchangeLog log(log_path);
    bool answered_invoke = false;
    result = 0;
    mode = 0;

    std::vector<char> own_area;
    // Each turn is one exchange with the engine. It ends on a link failure, on mode 0 or 2, or on
    // a mode that AnswerReply does not know; otherwise the answer becomes the next command.
    while (true) {
        // A new area filled with zeros each turn, so nothing of the last reply can be read as part
        // of this one. The extra byte keeps a NUL behind a full area.
        std::vector<char> reply(ReplyAreaSize + 1u, '\0');
        // Every step writes at the start of the session's output area.
        char* output = session.block.text;
        if (output == nullptr) {
            own_area.assign(StepOutputSize + 1u, '\0');
            output = own_area.data();
        }
        // If the call writes nothing, the step reads as empty and not as the text of the step
        // before.
        output[0] = '\0';
        // no_wait holds for one engine call only. It is cleared below, so later turns of the same
        // command wait as usual.
        const bool wait = !session.no_wait;
        if (wait) BeginBlockingWait();
        result = SrvExecute(&session.handle, command.c_str(), StepOutputSize, output, ReplyAreaSize,
                            reply.data(), &mode);
        if (wait) EndBlockingWait();
        session.no_wait = false;
        const std::string step(output, strnlen(output, StepOutputSize));

        if (session.echo) {
            // The extra 1 stands for the line end that PrintLine adds after the step.
            session.line_count += CountLineEnds(step) + 1;
            log.PrintLine(step);
        }
        // An empty step right after an answered mode 255 is not echoed, as it would only add a
        // blank line.
        if (!(step.empty() && answered_invoke)) host.EchoOutput(session, step);
        if (result != 0) {
            // Whatever the stub left in the mode, the command did not complete.
            mode = ModeNotRun;
            break;
        }

        if (mode == 0 || mode == 2) {
            session.last_output_path = log_path;
            // One more line is counted at the end. With echo, 99 output lines in one step count 99
            // + 1 + 1 = 101 and show the label, while 98 lines give 100 and do not. Without echo
            // the count is just 1.
            session.line_count += 1;
            host.ShowLargeOutputLabel(session.line_count >= LargeOutputLines);
            // result_text holds at most the step before this one. 5000 and 3000 characters are
            // joined to 8000; with 5000 and 4000 the sum passes 8192 and only the last step is
            // returned.
            if (result_text.size() + step.size() <= StepOutputSize) {
                result_text += step;
            } else {
                result_text = step;
            }
            break;
        }
        result_text = step;
        std::string answer;
        if (!AnswerReply(session, mode, reply, answer)) break;
        answered_invoke = mode == 255;
        // Objects may answer with a lone NUL for nothing, which is cut here to an empty command.
        command = CommandLine(CutAtNul(answer));
    }

    if (session.refresh) host.RefreshStatusPanels();
    session.busy = false;
    return result_text;
}

std::string ExecuteCommand(ServerSession& session, std::string& command, int flags,
                           std::int16_t& mode) {
    mode = 0;
    // The caller's own variable is changed. An empty command returns with mode 0 before the
    // connection is looked at, so it shows no box.
    command = NormalizeCommand(command);
    if (command.empty()) return "";
    if (!session.connected) {
        mode = ModeNotRun;
        platform::ShowMessageBox("Command can not be executed.\r\nNo Server is Connected.",
                                 session.message_title, platform::BoxOk | platform::BoxIconError);
        return "";
    }
    // Only the first four characters are compared, in any case. A command that holds "stop;" in
    // small letters skips the disconnect options and goes straight to the question.
    if (UpperCase(command.substr(0, 4)) == "STOP") {
        // The typed text is not sent: the session's stop command is, after the question.
        if (command.find("stop;") == std::string::npos && session.disconnect_options)
            session.disconnect_options(session);
        ConfirmDisconnect(session);
        return "";
    }

    SessionHost& host = session.Host();
    session.echo = (flags & ExecuteNoEcho) == 0;
    session.history = (flags & ExecuteNoHistory) == 0;
    session.return_output = (flags & ExecuteNoOutput) == 0;
    session.refresh = (flags & ExecuteRefresh) != 0;
    ShowHourglass();
    if (session.history) host.AddCommandHistory(command + "\r\n");
    if (session.echo) host.WriteOutput("\r\n => " + command);

    SrvResultCode result = 0;
    std::string output = ExecuteLoop(session, command, mode, result);
    std::string answer;
    if (result != 0) {
        ShowDefaultCursor();
        platform::ShowMessageBox("Server Error occurred executing command.", session.message_title,
                                 platform::BoxOk | platform::BoxIconWarning);
    } else if (mode != 0) {
        // A command that ended in an error gives its cleaned text even under ExecuteNoOutput, so
        // the caller can always show the reason.
        answer = CleanErrorText(output);
    } else if (session.return_output) {
        answer = output;
    }
    // What remains is the setting for code that calls ExecuteLoop directly: no echo, no history,
    // but the status panels are refreshed.
    session.echo = false;
    session.history = false;
    session.return_output = false;
    session.refresh = true;
    ShowDefaultCursor();
    return answer;
}

void DisableMainWindows(ServerSession& session) {
    if (session.main_form != nullptr) session.main_form->SetEnabled(false);
    for (const char* name : {"Commands", "UserTools"})
        if (ui::Form* form = ui::App().FindForm(name)) form->SetEnabled(false);
}

void EnableMainWindows(ServerSession& session) {
    if (session.main_form != nullptr) session.main_form->SetEnabled(true);
    for (const char* name : {"Commands", "UserTools"})
        if (ui::Form* form = ui::App().FindForm(name)) form->SetEnabled(true);
}

// The two tool windows come back only when no other form is open: the first form that is neither
// the main one nor one of the two ends the search with nothing shown.
void RestoreToolWindows(ServerSession& session) {
    for (ui::Form* form : ui::App().Forms()) {
        if (form == session.main_form || form->name() == "Commands" || form->name() == "UserTools")
            continue;
        return;
    }
    session.Host().ShowUserToolsWindow();
    session.Host().ShowCommandsWindow();
}

void WriteOutputNote(ServerSession& session, const std::string& text) {
    session.Host().WriteOutput("\r\n    " + text);
}

}  // namespace quorin::frontend
