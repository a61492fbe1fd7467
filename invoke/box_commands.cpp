// The clipboard and box commands: CLIPGETTEXT, CLIPSETTEXT, GETCHR, INPUTBOX, LISTBOX, MULTBOX,
// MSGBOX.
#include <string>

#include "invoke/client_command_words.h"
#include "invoke/list_box_forms.h"
#include "invoke/shared_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input_box.h"
#include "platform/ui/message_box.h"

namespace quorin::invoke {

namespace {

// Puts the command first and reads from its whole request; the default comes back through
// GetParameter.
std::string Parameter(const ClientCommand& command, const char* key, const char* default_value) {
    return GetParameter(key, command.request, default_value);
}

// The word of the button a box answered with.
const char* ButtonWord(int answer) {
    // The numbers match the Windows dialog results, IDOK as 1 to IDNO as 7. Any other answer
    // becomes an empty word, which is still assigned as the result.
    switch (answer) {
        case 1:
            return "OK";
        case 2:
            return "CANCEL";
        case 3:
            return "ABORT";
        case 4:
            return "RETRY";
        case 5:
            return "IGNORE";
        case 6:
            return "YES";
        case 7:
            return "NO";
        default:
            return "";
    }
}

}  // namespace

// Without text on the clipboard the result is assigned as an empty text, so the variable is
// written in either case.
void RunClipGetText(ClientCommand& command) {
    std::string text;
    ui::Clipboard& clipboard = ui::TheClipboard();
    if (clipboard.HasFormat(ui::ClipText)) {
        text = clipboard.GetText(ui::ClipText);
        // Cut before cleaning, so the limit applies to the raw text; the two steps after it never
        // lengthen it.
        if (text.size() > kResultTextLimit) text.resize(kResultTextLimit);
        text = StripTrailingNewLine(BlankSpecialCharacters(std::move(text)));
    }
    AssignResultText(command, text);
}

void RunClipSetText(ClientCommand& command) {
    const std::string text = Parameter(command, "Text", "");
    // Returns before the clipboard is cleared, so an empty Text leaves its present contents alone.
    if (text.empty()) return AssignResultNumber(command, StatusNoText);
    ui::Clipboard& clipboard = ui::TheClipboard();
    clipboard.Clear();
    clipboard.SetText(EnsureTrailingNewLine(text), ui::ClipText);
    AssignResultOk(command);
}

void RunGetChr(ClientCommand& command) {
    // The default of 256 lies just outside the accepted range, so a missing Code ends in the empty
    // text like any other bad one. Code 65 gives "A", and 0 gives a text of one NUL byte.
    const std::int16_t code = GetIntegerParameter("Code", command.request, 256);
    if (code < 0 || code > 255) return AssignResultText(command, "");
    AssignResultText(command, std::string(1, static_cast<char>(code)));
}

void RunInputBox(ClientCommand& command) {
    bool cancelled = false;
    const std::string typed =
        ui::InputBox({Parameter(command, "Prompt", ""), Parameter(command, "Title", kBoxTitle),
                      Parameter(command, "Default", "")},
                     cancelled);
    // The text itself is the whole result; no separate status is assigned.
    AssignResultText(command, typed);
}

void RunListBox(ClientCommand& command) {
    // The list is handed over unparsed; splitting it is left to ShowListBox.
    AssignResultText(command, ShowListBox(Parameter(command, "List", ""),
                                          Parameter(command, "Title", kBoxTitle)));
}

void RunMultBox(ClientCommand& command) {
    AssignResultText(command, ShowMultBox(Parameter(command, "List", ""),
                                          Parameter(command, "Title", kBoxTitle)));
}

void RunMsgBox(ClientCommand& command) {
    const std::int16_t style = GetIntegerParameter("Buttons", command.request, 0);
    const int answer = platform::ShowMessageBox(Parameter(command, "Text", ""),
                                                Parameter(command, "Title", kBoxTitle),
                                                static_cast<std::uint16_t>(style));
    // The script receives a word such as YES rather than the number.
    AssignResultText(command, ButtonWord(answer));
}

}  // namespace quorin::invoke
