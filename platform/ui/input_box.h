// The input box: a prompt, a text box holding a default, OK and Cancel, shown modally in the
// middle of the screen. What programs ask a user for one line of text with.
#pragma once

#include <string>

namespace quorin::ui {

struct InputBoxRequest {
    std::string prompt;
    std::string title;
    std::string default_text;
    std::string form_name = "frmInputBox";  // the form's name, by which a driver finds it
};

// What the user typed; `cancelled` tells Cancel (or closing the box) from OK, the text then
// being empty.
std::string InputBox(const InputBoxRequest& request, bool& cancelled);

}  // namespace quorin::ui
