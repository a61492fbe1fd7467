// The option class dialogs other than Set Report Options, as rows of one table on one window
// pattern: each row names its window, the class whose settings reply it reads, the slot its
// OK fills for a command dialog and its failure text, and gives its controls, how the reply
// fills them, the option text OK builds and the fields that text must set. The pattern loads
// the reply, builds the text on OK and either stores it in the slot or sends it as one SET,
// reads the reply again and names each field that did not keep what was sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/dialogs/options/option_dialog.h"

namespace quorin::frontend::options {

// OK's option text, or why OK refuses to build one: the box's text and icon and the control
// that gets the focus. Nothing is sent or stored on a refusal.
struct built_text {
    std::string text;
    std::string refusal;
    std::uint32_t icon = 0;
    std::string focus;
};
built_text Built(std::string text);
built_text Refused(std::string why, std::uint32_t icon, std::string focus);

struct ClassDialog {
    const char* form_name;
    const char* caption;
    int help_topic;
    const char* class_word;
    int slot;
    const char* failure_text;
    bool error_icon;
    // The command word OK puts before the option text.
    const char* set_word;
    int width, height;
    void (*design)(ui::Form& form);
    // Called with a non-empty settings reply.
    void (*show)(ui::Form& form, const std::string& reply);
    built_text (*text)(ui::Form& form, const ServerSession& session);
    std::vector<expected_field> (*expected)(ui::Form& form);
    // After a successful send or after storing the slot; may be empty.
    void (*after_ok)(ui::Form& form);
};

std::span<const ClassDialog> ClassDialogs();
const ClassDialog* FindClassDialog(std::string_view form_name);

// Registers every row's design; the dialogs work on this session and mode.
void RegisterClassDialogs(ServerSession& session, OptionDialogMode& mode);

}  // namespace quorin::frontend::options
