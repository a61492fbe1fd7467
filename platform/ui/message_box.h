// Message boxes: a box is shown through the installed presenter when there is one (tests that
// only record boxes install one), else through the forms run time's backend: the headless
// driver's scripted queue, a toolkit's box, or without either standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorin::platform {

// Styles of a box: the buttons, the icon and the default button, added together.
enum MessageBoxStyle : std::uint32_t {
    BoxOk = 0,
    BoxOkCancel = 1,
    BoxYesNoCancel = 3,
    BoxYesNo = 4,
    BoxIconError = 0x10,
    BoxIconQuestion = 0x20,
    BoxIconWarning = 0x30,
    BoxIconInformation = 0x40,
    BoxDefaultButton2 = 0x100,
    BoxDefaultButton3 = 0x200,
    BoxSystemModal = 0x1000,
};

// The answers.
enum MessageBoxAnswer : int {
    AnswerOk = 1,
    AnswerCancel = 2,
    AnswerYes = 6,
    AnswerNo = 7,
};

using MessageBoxPresenter =
    std::function<int(const std::string& text, const std::string& title, std::uint32_t style)>;

// Shows a box and returns the button pressed.
int ShowMessageBox(const std::string& text, const std::string& title, std::uint32_t style);
// Installs a presenter (an empty one restores the run time's backend); returns the old.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);
// The answer of the box's default button (its first unless a default button is named).
int DefaultAnswer(std::uint32_t style);

}  // namespace quorin::platform
