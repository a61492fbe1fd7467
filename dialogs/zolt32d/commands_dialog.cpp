// The command console DoCommands: commands typed one at a time, their echo and output in a
// scrolling box, the engine's prompts and client requests answered, earlier commands recalled,
// and the output copied, printed or saved. The engine works inside a blocking period, so the
// wait dialog keeps windows painted; graph requests are refused; no scratch file is kept.
#include "dialogs/zolt32d/commands_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "client/wait_box.h"
#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/output_actions.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/menus.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

constexpr int HelpContext = 1000;

// Counts line ends, so a last line without one is not counted.
std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Execute sends a command and keeps answering the engine until a reply ends it, with AddOutput
// turning each reply into lines of the output box. A command that succeeds joins the history,
// which the Last and Next buttons and the arrow keys walk through. The object must outlive its
// form, as the form's handlers point back to it.
class CommandsDialog {
  public:
    // The members are set in the order of their declaration, and NewDialog needs style_, so style_
    // has to stay declared ahead of form_.
    explicit CommandsDialog(ConnectType& session)
        : session_(session),
          style_(session.Style != 0),
          form_(NewDialog(CommandsForm, "QUORIN Commands", 9600, 7200, style_)) {
        ui::Form& f = form_;
        f.help_context_id = HelpContext;
        // Tool buttons: a short word on the face, the full hint beside the pointer.
        struct tool {
            const char* name;
            const char* face;
            const char* hint;
        };
        const tool tools[] = {{"btnClearCommand", "Clear", "Clear Command"},
                              {"btnLastCommand", "Last", "Last Command"},
                              {"btnNextCommand", "Next", "Next Command"},
                              {"btnCopy", "Copy", "Copy Output"},
                              {"btnPrint", "Print", "Print Output"},
                              {"btnSave", "Save", "Save Output "},
                              {"btnFont", "Font", "Set Font"},
                              {"btnColor", "Color", "Background Color"},
                              {"btnReference", "Reference", "QUORIN Reference"}};
        // Each button is 1000 wide and the step is 1040, which leaves a gap of 40. The ninth ends
        // at 120 + 8 * 1040 + 1000 = 9440, just inside the form's width of 9600; a tenth would not
        // fit.
        int x = 120;
        for (const tool& t : tools) {
            auto& b = AddButton(f, t.name, t.face, {x, 120, 1000, 375});
            b.tool_tip_text = t.hint;
            x += 1040;
        }
        AddLabel(f, "lblCommand", "Comman&d:", {120, 630, 1200, 255});
        command_ = &AddEdit(f, "txtCommand", 128, {120, 900, 7800, 315});
        output_ = &AddMemo(f, "txtOutput", {120, 1380, 7800, 5400});
        ApplyOutputSettings(session_, *output_);
        auto& execute = AddButton(f, "btnExecute", "&Execute", {8160, 900, 1200, 375});
        execute.SetDefault(true);
        auto& close = AddButton(f, "btnClose", "&Close", {8160, 1380, 1200, 375});
        close.SetCancel(true);
        auto& help = AddButton(f, "btnHelp", "&Help", {8160, 1860, 1200, 375});

        // The menu is hidden because it serves only as the pop-up for a right click on the output
        // box. Its items share their handlers with the tool buttons.
        auto& menu = ui::AddMenu(f, "mnuOutput", "Output");
        menu.visible = false;
        const tool items[] = {{"mnuCopy", "&Copy", ""},
                              {"mnuPrint", "&Print...", ""},
                              {"mnuSave", "Save &As...", ""},
                              {"mnuFont", "&Font...", ""},
                              {"mnuColor", "&Background Color...", ""},
                              {"mnuReference", "QUORIN &Reference", ""}};
        for (const tool& t : items)
            ui::AddMenu(f, t.name, t.face, "mnuOutput");

        execute.events.Click = [this] { Execute(); };
        close.events.Click = [this] { CloseWith(form_, ""); };
        help.events.Click = [] { ui::ShowHelp(HelpContext); };
        f.Get("btnClearCommand").events.Click = [this] { ClearCommand(); };
        f.Get("btnLastCommand").events.Click = [this] { LastCommand(); };
        f.Get("btnNextCommand").events.Click = [this] { NextCommand(); };
        const auto copy = [this] { CopyOutput(session_, *output_); };
        const auto print = [this] { PrintOutput(session_, *output_); };
        const auto save = [this] { SaveOutput(session_, *output_); };
        const auto font = [this] { ChooseOutputFont(session_, *output_); };
        const auto color = [this] { ChooseOutputBackground(session_, *output_); };
        // The help file is a setting of the whole application, so it is switched for this one call
        // and put back; otherwise the Help button would look up its topic in the reference.
        const auto reference = [] {
            const std::string own = ui::HelpFile();
            ui::SetHelpFile(HelpFilePath("WQUORIN"));
            ui::ShowHelp(0);
            ui::SetHelpFile(own);
        };
        f.Get("btnCopy").events.Click = f.Get("mnuCopy").events.Click = copy;
        f.Get("btnPrint").events.Click = f.Get("mnuPrint").events.Click = print;
        f.Get("btnSave").events.Click = f.Get("mnuSave").events.Click = save;
        f.Get("btnFont").events.Click = f.Get("mnuFont").events.Click = font;
        f.Get("btnColor").events.Click = f.Get("mnuColor").events.Click = color;
        f.Get("btnReference").events.Click = f.Get("mnuReference").events.Click = reference;
        output_->events.MouseUp = [this](int button, int, int, int) {
            if (button == ui::RightButton) form_.PopupMenu("mnuOutput");
        };
        // Up and Down recall earlier commands. The key is set to 0 so that the edit box does not
        // act on it as well.
        command_->events.KeyDown = [this](int& key, int) {
            if (key == ui::KeyUp) {
                key = 0;
                LastCommand();
            } else if (key == ui::KeyDown) {
                key = 0;
                NextCommand();
            }
        };
    }

    // Show(true) returns when the dialog is closed. The form is unloaded here, while the object
    // its handlers use still exists, and the caller's help file is restored last.
    void Run() {
        const std::string previous_help = ui::HelpFile();
        ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
        form_.Show(true);
        ui::App().Unload(form_);
        ui::SetHelpFile(previous_help);
    }

  private:
    // A position equal to the size of the history stands for the empty line after the newest
    // entry. With two entries at position 2, Last shows the second one, and Next then returns to
    // the empty line.
    void ShowEntry() {
        command_->SetText(position_ < history_.size() ? history_[position_] : std::string());
    }
    void LastCommand() {
        if (position_ == 0) return;
        --position_;
        ShowEntry();
    }
    void NextCommand() {
        if (position_ >= history_.size()) return;
        ++position_;
        ShowEntry();
    }
    void ClearCommand() {
        // Moves behind the newest entry, so the next Last starts from there again.
        position_ = history_.size();
        command_->SetText("");
    }

    // Only complete lines reach the box; the rest waits in partial_ for the next reply. "ab\r\ncd"
    // adds the line "ab" and keeps "cd", and a following "e\n" adds "cde".
    void AddOutput(const char* text) {
        std::string added;
        for (const char* c = text; *c != '\0'; ++c) {
            if (*c == '\n') {
                added += partial_ + "\r\n";
                // The test on unsigned values drops control characters, the carriage return among
                // them, but keeps characters from 128 up, which a signed char would make negative.
                partial_.clear();
            } else if (static_cast<unsigned char>(*c) >= 32) {
                partial_ += *c;
            }
        }
        if (!added.empty()) output_->SetText(output_->text() + added);
    }

    void Execute() {
        const std::string command = TrimBlanks(command_->text());
        if (command.empty()) {
            InfoBox(style_, "Enter a command.");
            return;
        }
        std::string shown = output_->text();
        // Past the limit the whole box is emptied, not just its oldest lines; otherwise an empty
        // line parts this command from the one before.
        if (CountLines(shown) > ConsoleLineLimit) {
            shown.clear();
        } else {
            shown += "\r\n";
        }
        output_->SetText(shown + " => " + command + "\r\n");
        // Collects the command and the answers given to its prompts, so a recalled entry shows
        // them together.
        std::string entry = command;
        partial_.clear();

        // What the next exchange sends: first the command, then an answer, or an empty text when
        // the engine only needs to go on.
        std::string next = command;
        // One character beyond the size passed to the engine leaves room for the terminator set
        // after each exchange.
        std::vector<char> output(ConsoleAreaSize + 1, '\0');
        std::vector<char> request(ConsoleAreaSize + 1, '\0');
        bool failed = false;
        for (bool done = false; !done;) {
            std::int16_t mode = 0;
            // Without this, a reply that writes nothing would show the output of the round before
            // again.
            std::fill(output.begin(), output.end(), '\0');
            // The blocking period covers the exchange alone and has ended before a prompt, a
            // message or a file request can open a window of its own.
            SrvBeginBlocking(&form_);
            const SrvResultCode code =
                ExchangeWithEngine(session_, next.c_str(), ConsoleAreaSize, output.data(),
                                   ConsoleAreaSize, request.data(), &mode);
            SrvEndBlocking();
            output[ConsoleAreaSize] = '\0';
            request[ConsoleAreaSize] = '\0';
            const std::string asked = request.data();
            if (code != 0) {
                failed = true;
                done = true;
            } else {
                switch (mode) {
                    case 0:
                        done = true;
                        break;
                    case 1:
                        // The answer is both sent to the engine and added, trimmed, to the history
                        // entry.
                        next = AnswerPrompt(session_, asked, ConsoleAnswerSize);
                        entry += " " + TrimBlanks(next);
                        break;
                    case 4:
                    case 257:
                        // The engine still waits after a refused graph, so an empty command
                        // follows and the loop goes on.
                        InfoBox(style_, "Graph is not allowed");
                        next.clear();
                        break;
                    case 6:
                        next.clear();
                        break;
                    case 255:
                        next = ServeInvokeRequest(session_, asked);
                        break;
                    default:
                        // Table requests are served by the bridge and need no answer text; a mode
                        // that matches nothing here ends the command as failed.
                        if (mode >= 100 && mode <= 106) {
                            ServeTablesRequest(session_, mode, asked);
                            next.clear();
                        } else {
                            failed = true;
                            done = true;
                        }
                }
            }
            // Runs for the last reply and for a failed one too, so the output that came with them
            // is shown.
            AddOutput(output.data());
        }
        // After a failure the command stays in its box and the history is unchanged, so it can be
        // corrected and sent again.
        if (failed) return;
        // The last line may lack its line end and would otherwise stay in partial_ unseen.
        if (!partial_.empty()) output_->SetText(output_->text() + partial_ + "\r\n");
        partial_.clear();
        history_.push_back(entry);
        // Set behind the new entry, so the first Up brings back the command just run.
        position_ = history_.size();
        command_->SetText("");
    }

    ConnectType& session_;
    bool style_;
    ui::Form& form_;
    ui::TextBox* command_ = nullptr;
    ui::TextBox* output_ = nullptr;
    std::vector<std::string> history_;
    // Ranges from 0 to the size of history_, both included.
    std::size_t position_ = 0;
    std::string partial_;
};

}  // namespace

}  // namespace quorin::dialogs

extern "C" void DoCommands(ConnectType* session) {
    // Without a session there is nothing to talk to, so no dialog opens. Otherwise the call
    // returns once the user has closed the dialog.
    if (session == nullptr) return;
    quorin::dialogs::CommandsDialog(*session).Run();
}
