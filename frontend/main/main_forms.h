// The forms of the main window's program besides WQuorin: the Commands window, Obey and
// InputRec (console.cpp); the large output viewer and CustomErrorBox (viewer.cpp); the logo and
// the about box (about.cpp). Each registers its designs with the forms run time.
#pragma once

#include <string>

namespace quorin::ui {
class TextBox;
}

namespace quorin::frontend {

class MainWindow;

void RegisterConsoleForms(MainWindow& main);
void RegisterViewerForms(MainWindow& main);

// The output or Commands window settings of WQUORIN.INI ([WindowSet] `prefix`BackColor …)
// applied to a text box, key by key.
void ApplyTextBoxSettings(ui::TextBox& box, const std::string& prefix);

// The height of a form's menu bar, which the window system places above the form's controls.
inline constexpr int MenuBarHeight = 330;

// The console's limits.
inline constexpr std::size_t CommandsTextLimit = 16000;
inline constexpr std::size_t CommandsTypingLimit = 15999;

// ReadLastOutput: the last-output file's lines as the transfer dialogs show them.
void ReadLastOutput(std::string& text);
// CustomErrorBox with the output (the caller's variable is emptied), caption and status.
void ShowCustomError(const std::string& caption, std::string& output, const std::string& status);

}  // namespace quorin::frontend
