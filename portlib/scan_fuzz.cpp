// Scans arbitrary text under flags taken from its first two bytes: every token must end
// inside the text and reading on must reach the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "portlib/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    ScanConfig(static_cast<std::uint16_t>(data[0] | (data[1] << 8)) & 0x3FF);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* line = text.c_str();  // stops at an embedded NUL like any caller's text
    const auto length = static_cast<std::int32_t>(std::char_traits<char>::length(line));
    std::int32_t position = 0;
    for (;;) {
        ScanToken token{};
        std::int32_t start = 0;
        const std::int32_t before = position;
        Scan(line, &start, &position, &token);
        if (position > length || start < 1) std::abort();
        if (token.kind == SCAN_TEXT_END) break;
        if (position <= before) std::abort();
    }
    return 0;
}
