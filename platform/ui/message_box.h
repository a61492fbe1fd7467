// Message boxes without a window system: a box is shown through the installed presenter
// (the front end's toolkit installs its own); without one the text goes to standard error.
// Tests install a presenter that records the boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorin::platform {

// Styles of a box, as the callers name them.
enum MessageBoxStyle : std::uint32_t {
    BoxOk = 0,
    BoxIconError = 0x10,
    BoxIconInformation = 0x40,
    BoxSystemModal = 0x1000,
};

using MessageBoxPresenter =
    std::function<int(const std::string& text, const std::string& title, std::uint32_t style)>;

// Shows a box; the answer is the presenter's (1 for OK without one).
int ShowMessageBox(const std::string& text, const std::string& title, std::uint32_t style);
// Installs a presenter (an empty one restores the standard-error default); returns the old.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace quorin::platform
