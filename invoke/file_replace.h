// Writing to a descriptor the caller owns (an appended file, a request file made new).
// Files of the user that are replaced go through platform::FileReplacement, whole or not at all.
#pragma once

#include <cstddef>

namespace quorin::invoke {

// Writes every byte, taking up again after an interrupted write; false on any failure.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace quorin::invoke
