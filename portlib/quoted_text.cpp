// The input reader's escape rule for quoted texts.
#include "portlib/quoted_text.h"

namespace quorin::portlib {

bool IsCodePageLeadByte(int code_page, std::uint8_t byte) {
    switch (code_page) {
        case 932:  // Shift-JIS
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:  // GBK
        case 949:  // Unified Hangul
        case 950:  // Big5
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return false;
    }
}

bool NeedsInputEscape(char c, char previous, int code_page) {
    // A plain char may be signed, and 252 to 254 would then compare as negative numbers.
    const auto b = static_cast<unsigned char>(c);
    const bool special = c == '"' || c == '\'' || c == '~' || c == '!' || c == '#' || c == '^' ||
                         c == '|' || b == 252 || b == 253 || b == 254;
    // In page 932 the pair 0x83 0x7C is one character: its second byte equals '|', but 0x83 is a
    // lead byte, so no "~" is wanted.
    return special && !IsCodePageLeadByte(code_page, static_cast<std::uint8_t>(previous));
}

std::string EscapeQuotedText(std::string_view text, int code_page) {
    std::string out;
    out.reserve(text.size() + 8);
    // Zero leads nothing in any page, so the first character is judged by itself.
    char previous = 0;
    for (char c : text) {
        if (NeedsInputEscape(c, previous, code_page)) out += '~';
        out += c;
        // Remembers the source character, never the inserted "~".
        previous = c;
    }
    return out;
}

}  // namespace quorin::portlib
