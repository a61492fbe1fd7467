// The command console's form name and the limits it keeps, for scripts and tests.
#pragma once

#include <cstddef>

namespace quorin::dialogs {

inline constexpr const char* CommandsForm = "frmQuorinCommands";
// The box is cleared before a command's echo when it holds more lines than this.
inline constexpr std::size_t ConsoleLineLimit = 500;
inline constexpr std::size_t ConsoleAreaSize = 16000;
inline constexpr std::size_t ConsoleAnswerSize = 255;

}  // namespace quorin::dialogs
