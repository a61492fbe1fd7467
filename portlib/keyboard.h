// The console keyboard of a terminal window: key presses read from a raw terminal and
// turned into the terminal key codes of the serial line's driver (the key family). Owns
// the terminal mode it changes between keyStart and keyStop.
#pragma once

#include <cstdint>

#include "portlib/timing.h"

extern "C" {

// Remembers the terminal's input mode and turns off line editing and echo.
void keyStart();
// One key: either a character (is_character 1) or a key code of the driver's table; a
// failed read gives code 99, a sequence the table does not know code 255.
void keyGet(std::uint8_t* is_character, char* character, std::uint8_t* code);
void keyEvtHandle(EvtHandle* handle);
// Restores the remembered input mode.
void keyStop();
void keyMneCode(const void* ignored, const void* ignored2, std::uint8_t* status);

}  // extern "C"

namespace quorin::portlib {

// The terminal the keyboard reads (standard input unless a test names another).
void KeyboardUseDescriptor(int fd);

}  // namespace quorin::portlib
