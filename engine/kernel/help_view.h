// HELP, VIEW, PAUSE and SPECIFY; the display group runs them.
#pragma once

namespace quorin {

void HelpCommand();
void PauseCommand();
void SpecifyCommand();
void ViewCommand();

}  // namespace quorin
