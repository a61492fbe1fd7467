// ReadTextObject: see text_objects.h.
#include "model/text_objects.h"

#include <algorithm>
#include <cstring>

#include "banks/open_banks.h"
#include "kernel/messages.h"
#include "kernel/texts.h"

namespace quorin {

void ReadTextObject(const Key8& key, std::int32_t max_length, bool fallback, std::string& text) {
    text.clear();
    char found[MessageTextSize] = {};
    const std::size_t limit =
        static_cast<std::size_t>(std::clamp<std::int32_t>(max_length, 0, MessageTextSize));
    if (ReadSupportMessageText(key, ObjectTypeMsg, found)) {
        // strnlen stops at the end of the array, so a text that fills it and leaves no terminating
        // zero is still read within bounds.
        text.assign(found, strnlen(found, MessageTextSize));
    } else if (fallback) {
        text.assign(key.begin(), key.end());
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    // Cuts the fallback key too: REPEAT with length 3 gives REP; a negative length, clamped to 0,
    // empties the text.
    if (text.size() > limit) text.resize(limit);
}

}  // namespace quorin
