// Texts of the status codes of every runtime package: named pipes (1), files (2), text input
// (3), RPC (4) and IPC (5). Owns only the table and Message; the codes belong to their families.
#pragma once

#include <cstdint>

extern "C" {

// Writes the text of a package's status code into buffer (size bytes with the terminator): the
// table's text, or a prefix, the number right-aligned in 5 characters and a full stop. A buffer
// of 55 bytes holds every text whole; a smaller one gets the text cut to fit.
void Message(std::uint8_t package, std::uint32_t code, char* buffer, std::uint32_t size);

}  // extern "C"

namespace quorin::portlib {

// The table's text of a code, or null when the package has none for it.
const char* MessageTableText(std::uint8_t package, std::uint32_t code);

}  // namespace quorin::portlib
