// Bounded string routines of the runtime (the Sz family) on NUL-terminated texts in caller
// memory. Positions are 1-based; sizes "with terminator" count the terminator's byte. None
// of them fails: a position or count outside the text changes nothing or is cut to it.
#pragma once

#include <cstdint>

extern "C" {

std::int32_t SzLength(const char* text);
// The character at the position; NUL outside the text.
char SzChr(const char* text, std::int32_t position);
// Sets the character at a position inside the text; anything else is ignored.
void SzSetChr(char* text, std::int32_t position, char character);
// Byte-wise comparison of unsigned bytes: negative, 0 or positive.
std::int32_t SzCompare(const char* a, const char* b);
void SzCopy(char* destination, const char* source);
// Appends as much of the source as fits in `size` bytes with the terminator.
void SzAppend(char* destination, std::int32_t size, const char* source);
// Appends the character when it fits in `size` bytes with the terminator.
void SzAppChr(char* destination, std::int32_t size, char character);
// Removes `count` characters at the position, cut at the end of the text.
void SzRemove(char* text, std::int32_t position, std::int32_t count);
// At most `count` characters from the position; empty when it lies outside the source.
void SzSubstr(char* destination, const char* source, std::int32_t position, std::int32_t count);
// Pads with `fill` to `width`; a longer text is cut to `width`.
void SzPad(char* text, std::int32_t width, char fill);
// Removes trailing occurrences of the character; returns the new length.
std::int32_t SzStrip(char* text, char character);
// Removes leading occurrences of the character.
void SzLStrip(char* text, char character);
void SzUpper(char* text);  // ASCII letters only
void SzLower(char* text);

}  // extern "C"
