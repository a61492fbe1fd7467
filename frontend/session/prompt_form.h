// frmPrompt: the form with which the front end answers the engine's prompts. A value prompt
// shows the prompt and an answer box (masked for a user id or password); the engine's error
// question shows the three actions instead. Lives for one prompt.
#pragma once

#include <string>

namespace quorin::ui {
class Form;
}

namespace quorin::frontend {

inline constexpr const char* PromptFormName = "frmPrompt";
inline constexpr const char* ErrorActionPrompt = "ERROR ACTION (ABORT, SUSPEND, CONTINUE):";

// Registers the form's design with the forms run time (done by ShowPromptForm as needed).
void RegisterPromptForm();
void DesignPromptForm(ui::Form& form);
// Shows the form modally with the prompt in its Tag; the answer ("" for Cancel).
std::string ShowPromptForm(const std::string& prompt);

}  // namespace quorin::frontend
