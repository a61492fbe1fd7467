// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/texts.h"

namespace quorin {

void InitStringMemory() {}
void FreeAllStrings() {}
void NextStringChunk(text_cursor& cursor) {}
void DetachText(text_type first) {}
void ReleaseText(text_type& text) {}
void FreeText(text_type& text) {}
char GetTextChar(text_cursor& cursor) {
    return {};
}
char TakeTextChar(text_cursor& cursor) {
    return {};
}
void PutTextChar(text_cursor& cursor, char byte) {}
std::int32_t TextLength(text_type text) {
    return {};
}
text_type StringToText(std::string_view s) {
    return {};
}
std::string TextToString(text_type text) {
    return {};
}
void PutTextString(text_cursor& cursor, std::string_view s) {}
const std::string& BlankLine80() {
    static const std::string value{};
    return value;
}
std::string CharToString(char c) {
    return {};
}
std::string TrimmedCopy(std::string_view s) {
    return {};
}
void TrimLeftInPlace(std::string& s) {}
void TrimRightInPlace(std::string& s) {}
void TrimInPlace(std::string& s) {}
void CutAtChar(std::string& s, char c) {}
bool DeleteChars(std::string& s, std::size_t position, std::size_t count) {
    return {};
}
bool InsertChars(std::string_view insert, std::string& s, std::size_t position) {
    return {};
}
std::size_t FindCharFrom(char c, std::string_view s, std::size_t start) {
    return {};
}
std::size_t FindOtherChar(char c, std::string_view s, std::size_t start) {
    return {};
}
std::string CopyRange(std::string_view s, std::size_t first, std::size_t last) {
    return {};
}
std::string LeftString(std::string_view s, std::size_t n) {
    return {};
}

}  // namespace quorin
