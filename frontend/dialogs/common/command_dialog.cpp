// The shared steps of the command dialogs: quoting, options, settings lists, the OK sequence.
#include "frontend/dialogs/common/command_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_codec.h"
#include "portlib/quoted_text.h"

namespace quorin::frontend::dialogs {

// Builds one engine command from a dialog's entries and runs it. A form gathers tokens in an
// OptionText; RunOk turns them into an option block, joins command word, block and arguments, and
// hands the text to the runner in the ports. When options are to be saved, a Set command goes
// first, and its success empties the option text. SettingsList works the other way, splitting the
// engine's settings text at semicolons for a form to read. The option slots are borrowed from the
// program, so they outlive a dialog, and its destructor clears them.
std::string QuoteUserText(std::string_view text) {
    return "'" + portlib::EscapeQuotedText(text, ui::ModelCodePage()) + "'";
}

void OptionText::Add(std::string_view token) {
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    // An empty or all-blank token adds nothing, not even a separator, so a table may hold empty
    // entries.
    if (token.empty()) return;
    if (!text_.empty()) text_ += ' ';
    text_ += token;
}

void OptionText::AddSwitch(std::string_view key, bool on) {
    std::string token(key);
    if (!on) token += " No";
    Add(token);
}

int SettingsList::FieldCount() const {
    // Each value is followed by ";", so the last ";" closes a field rather than opening one.
    const std::string trimmed = Trim(text_);
    if (trimmed.empty()) return 0;
    // "1;0;x;" has three closed fields, and "1;0;x" two plus an open one, so both count 3. Quotes
    // are not looked at: a quoted ";" counts too.
    const auto closed = static_cast<int>(std::count(trimmed.begin(), trimmed.end(), ';'));
    return trimmed.back() == ';' ? closed : closed + 1;
}

std::string SettingsList::Text(int field) const {
    return NthField(field, text_, ';');
}

int SettingsList::Integer(int field) const {
    const std::string value = Trim(Text(field));
    // Measures an optional sign and the digits after it: "3abc" yields 3, while "NULL" or a lone
    // "-" has no digits and yields 0.
    std::size_t end = 0;
    if (end < value.size() && (value[end] == '-' || value[end] == '+')) ++end;
    const std::size_t digits = end;
    while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end])))
        ++end;
    if (end == digits) return 0;
    return std::atoi(value.substr(0, end).c_str());
}

SettingsList ReadSettingsList(ServerSession& session, const std::string& command_word) {
    return SettingsList(GetOptionSetting(session, command_word));
}

std::string ComposeCommand(const std::string& command_word, const std::string& option_block,
                           const std::string& arguments) {
    return command_word + option_block + arguments + ";";
}

CommandDialog::CommandDialog(DialogPorts ports, CommandDialogSetup setup)
    : ports_(std::move(ports)), setup_(std::move(setup)) {}

CommandDialog::~CommandDialog() {
    // Both ports are optional, but a slots pointer that is given must stay valid until this point.
    if (ports_.slots != nullptr) ports_.slots->Clear();
    if (ports_.unload_general_options) ports_.unload_general_options();
}

void CommandDialog::ShowValidationError(const std::string& text) const {
    platform::ShowMessageBox(text, setup_.caption, platform::BoxOk | platform::BoxIconError);
}

OkOutcome CommandDialog::RunOk(std::string option_text, const std::string& arguments,
                               bool& save_options) {
    if (save_options && !option_text.empty()) {
        bool failed = false;
        ports_.run("Set " + setup_.command_word + " " + option_text + ";", 0, failed);
        if (failed) {
            ShowBox("Could not Set " + setup_.command_word + " Options.");
            // Returns before last_command_ changes and with save_options still true. Dialogs that
            // go on send the options inside the command instead.
            if (setup_.stops_on_set_failure) return OkOutcome::SetFailed;
        } else {
            // The engine holds these values now; the command goes without them.
            option_text.clear();
            save_options = false;
        }
    }
    // Empty slots stand in for a missing pointer, since the block builder needs an object.
    CommandOptionSlots none;
    const std::string block =
        BuildOptionBlock(option_text, ports_.slots != nullptr ? *ports_.slots : none);
    // Stored before the run, so a failed command can be read back as well.
    last_command_ = ComposeCommand(setup_.command_word, block, arguments);
    bool failed = false;
    const std::string output = ports_.run(last_command_, setup_.flags, failed);
    if (!failed) return OkOutcome::Done;
    const std::string line = setup_.failure_line.empty() ? setup_.command_word + " command failed."
                                                         : setup_.failure_line;
    ShowBox(output + "\r\n" + line);
    return OkOutcome::CommandFailed;
}

void CommandDialog::ShowBox(const std::string& text) const {
    if (setup_.plain_title.empty()) {
        platform::ShowMessageBox(text, setup_.caption, platform::BoxOk | platform::BoxIconWarning);
    } else {
        ShowMessage(setup_.plain_title, text);
    }
}

void CommandDialog::ShowGeneralOptions() {
    // Does nothing without the window hook or the slots.
    if (ports_.show_general_options && ports_.slots != nullptr)
        ports_.show_general_options(*ports_.slots);
}

}  // namespace quorin::frontend::dialogs
