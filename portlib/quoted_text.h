// Quoted texts for the engine's input reader: the rule that says which characters of a text
// need a "~" before them so that the reader, reading the text back between double quotes,
// gives exactly the text. The engine writes STORE and DUMP files with it; client programs
// write the command texts they send with it. Knows nothing of either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::portlib {

// Whether the byte leads a two-byte character in the double-byte code page (932, 936, 949,
// 950); in every other page no byte does.
bool IsCodePageLeadByte(int code_page, std::uint8_t byte);

// A character that the reader or the quoted-text reader acts on (either quote, "~", "!", "#",
// "^", "|" and the bytes 252 to 254) needs a "~" before it, unless it is the trail byte of a
// two-byte character (the previous byte leads one), which the reader never acts on.
bool NeedsInputEscape(char c, char previous, int code_page);

// The text with that "~" put before every such character, ready to stand between quotes.
std::string EscapeQuotedText(std::string_view text, int code_page);

}  // namespace quorin::portlib
