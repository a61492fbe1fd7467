// The steps every command dialog shares, as logic a form calls: the settings list read by
// position, the option text built token by token, user texts put between quotes so that the
// engine reads them back unchanged, Save Command Options, the option block, the command text,
// the run and the failure box. Owns no window and no session: the commands go out through the
// runner the program gives (the main window's Execute), the general options live in the
// program's option slots.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "frontend/session/server_session.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {

// ---- texts in commands

// The text between single quotes, with a "~" before every character the engine's reader would
// otherwise act on, so "Men's wages" reads back as typed. Every dialog writes labels,
// headings, messages and login texts through it.
std::string QuoteUserText(std::string_view text);

// The option text of a dialog: the first token without its leading blank, every later one with
// exactly one.
class OptionText {
  public:
    // A token as a dialog's table writes it (" Document", " Retain=4").
    void Add(std::string_view token);
    // " Key" when on, " Key No" when off.
    void AddSwitch(std::string_view key, bool on);
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// ---- the settings list

// The engine's current option values of one command, read by position (field 1 first).
class SettingsList {
  public:
    SettingsList() = default;
    explicit SettingsList(std::string text) : text_(std::move(text)) {}
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }
    int FieldCount() const;
    // The field as it stands.
    std::string Text(int field) const;
    // The number at the start of the field; 0 when there is none.
    int Integer(int field) const;
    // A check box's value: 1 checks it.
    bool Checked(int field) const { return Integer(field) == 1; }

  private:
    std::string text_;
};

// The settings list of a command word; empty (after the session's own box) when the engine
// could not answer, so the dialog keeps its design values.
SettingsList ReadSettingsList(ServerSession& session, const std::string& command_word);

// ---- composing and running the command

// Runs one command text with ExecuteCommand's flags; `failed` is the error flag.
using CommandRunner =
    std::function<std::string(const std::string& command, int flags, bool& failed)>;

// Command word + option block + arguments + ";".
std::string ComposeCommand(const std::string& command_word, const std::string& option_block,
                           const std::string& arguments);

struct CommandDialogSetup {
    std::string command_word;
    // The window's caption, the title of its boxes.
    std::string caption;
    // ExecuteCommand's flags for the command itself.
    int flags = 0;
    // Whether OK ends when Save Command Options could not set the options.
    bool stops_on_set_failure = false;
    // The last line of the failure box; "" for the command word and " command failed.".
    std::string failure_line;
    // When not empty, the boxes are plain ones (no icon) with this title, the program's.
    std::string plain_title;
};

enum class OkOutcome {
    // The command succeeded: the window unloads.
    Done,
    // The command failed: the box was shown, the window stays with every entry.
    CommandFailed,
    // Setting the options failed in a dialog that stops then: nothing was sent; the focus
    // goes to Save Command Options.
    SetFailed,
};

// What the program lends every command dialog: the runner, its option slots, and the general
// options window (shown modally to fill the slots; unloaded with the dialog). The window is a
// hook, so a program without one leaves the slots as they are.
struct DialogPorts {
    CommandRunner run;
    CommandOptionSlots* slots = nullptr;
    std::function<void(CommandOptionSlots&)> show_general_options;
    std::function<void()> unload_general_options;
};

// One open command dialog's share of the pattern. The general options the user sets through
// ShowGeneralOptions stay in the slots for every OK of this window, until it unloads.
class CommandDialog {
  public:
    CommandDialog(DialogPorts ports, CommandDialogSetup setup);
    CommandDialog(const CommandDialog&) = delete;
    CommandDialog& operator=(const CommandDialog&) = delete;
    // Unloading clears the general options, so they never reach another dialog.
    ~CommandDialog();

    const CommandDialogSetup& setup() const { return setup_; }

    // A failed validation: the dialog's text, the error icon, the caption as title.
    void ShowValidationError(const std::string& text) const;

    // OK after the validations: Save Command Options (cleared after a successful Set), the
    // option block, the command, its run and, on failure, the box that shows the output first.
    OkOutcome RunOk(std::string option_text, const std::string& arguments, bool& save_options);
    // The command text of the last OK that reached the command.
    const std::string& last_command() const { return last_command_; }

    // The General... button: the option dialog the program installs fills the slots.
    void ShowGeneralOptions();

  private:
    // A warning box with the caption as title, or the plain box of the program.
    void ShowBox(const std::string& text) const;

    DialogPorts ports_;
    CommandDialogSetup setup_;
    std::string last_command_;
};

}  // namespace quorin::frontend::dialogs
