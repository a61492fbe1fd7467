// Short texts kept as MSG objects of the SUPPORT bank and read by the model-building code
// and the commands that share its words (the matrix language's REPEAT). Reading only: the
// messages shown to the user are kernel/messages'.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/engine_types.h"

namespace quorin {

// The text of the MSG object of key in the SUPPORT bank, in the session's language, cut to
// max_length characters (at most 80). When there is no such object the text is the key
// itself (without its trailing blanks) if fallback is set, and empty otherwise. The command
// status is left as it was.
void ReadTextObject(const Key8& key, std::int32_t max_length, bool fallback, std::string& text);

}  // namespace quorin
