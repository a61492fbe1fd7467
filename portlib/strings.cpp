// Bounded string routines on NUL-terminated texts in caller memory.

#include "portlib/strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Null counts as an empty text, so range checks against this length also reject a null pointer
// before it is read.
std::int32_t Length(const char* text) {
    return text == nullptr ? 0 : static_cast<std::int32_t>(std::strlen(text));
}

}  // namespace

extern "C" {

std::int32_t SzLength(const char* text) {
    return Length(text);
}

char SzChr(const char* text, std::int32_t position) {
    if (position < 1 || position > Length(text)) return '\0';
    return text[position - 1];
}

void SzSetChr(char* text, std::int32_t position, char character) {
    // The terminator's own place counts as outside: in "abc" position 4 is refused, so the NUL is
    // never overwritten.
    if (position < 1 || position > Length(text)) return;
    text[position - 1] = character;
}

std::int32_t SzCompare(const char* a, const char* b) {
    // Null compares equal to "" and sorts before a non-empty text.
    return std::strcmp(a == nullptr ? "" : a, b == nullptr ? "" : b);
}

// No size is passed, so the destination needs the source's length plus one byte. A null source
// leaves it empty, and memmove allows the two to overlap.
void SzCopy(char* destination, const char* source) {
    if (destination == nullptr) return;
    const std::int32_t length = Length(source);
    if (length > 0) std::memmove(destination, source, static_cast<std::size_t>(length));
    destination[length] = '\0';
}

void SzAppend(char* destination, std::int32_t size, const char* source) {
    if (destination == nullptr) return;
    const std::int32_t have = Length(destination);
    // One byte stays reserved for the NUL. A text already holding size - 1 characters or more is
    // left alone, which also keeps the room computed next above zero.
    if (have >= size - 1) return;
    const std::int32_t added = std::min(Length(source), size - 1 - have);
    std::memmove(destination + have, source, static_cast<std::size_t>(added));
    destination[have + added] = '\0';
}

void SzAppChr(char* destination, std::int32_t size, char character) {
    if (destination == nullptr) return;
    const std::int32_t have = Length(destination);
    if (have >= size - 1) return;
    destination[have] = character;
    destination[have + 1] = '\0';
}

void SzRemove(char* text, std::int32_t position, std::int32_t count) {
    const std::int32_t length = Length(text);
    if (position < 1 || position > length || count <= 0) return;
    const std::int32_t removed = std::min(count, length - position + 1);
    char* at = text + position - 1;
    // The tail moves down together with its NUL, hence the last + 1. Removing 2 characters at
    // position 2 of "abcdef" moves 6 - 2 + 1 - 2 + 1 = 4 bytes, "def" and the NUL, which leaves
    // "adef".
    std::memmove(at, at + removed, static_cast<std::size_t>(length - position + 1 - removed + 1));
}

void SzSubstr(char* destination, const char* source, std::int32_t position, std::int32_t count) {
    if (destination == nullptr) return;
    const std::int32_t length = Length(source);
    if (position < 1 || position > length || count <= 0) {
        destination[0] = '\0';
        return;
    }
    const std::int32_t taken = std::min(count, length - position + 1);
    std::memmove(destination, source + position - 1, static_cast<std::size_t>(taken));
    destination[taken] = '\0';
}

void SzPad(char* text, std::int32_t width, char fill) {
    if (text == nullptr || width < 0) return;
    const std::int32_t length = Length(text);
    // Does nothing for a longer text; there the NUL written at width does the cutting. The buffer
    // must hold width + 1 bytes.
    for (std::int32_t i = length; i < width; ++i)
        text[i] = fill;
    text[width] = '\0';
}

std::int32_t SzStrip(char* text, char character) {
    std::int32_t length = Length(text);
    while (length > 0 && text[length - 1] == character)
        --length;
    if (text != nullptr) text[length] = '\0';
    return length;
}

void SzLStrip(char* text, char character) {
    const std::int32_t length = Length(text);
    std::int32_t skip = 0;
    while (skip < length && text[skip] == character)
        ++skip;
    // The + 1 carries the NUL along, so a text made up only of the character becomes empty.
    if (skip > 0) std::memmove(text, text + skip, static_cast<std::size_t>(length - skip + 1));
}

void SzUpper(char* text) {
    // Fixed ranges keep the result independent of the locale and leave bytes above 127 alone.
    for (; text != nullptr && *text != '\0'; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

void SzLower(char* text) {
    for (; text != nullptr && *text != '\0'; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

}  // extern "C"
