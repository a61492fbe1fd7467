// Texts: chains of 80-character chunks ending with a 0 byte, temporary unless made
// permanent, all temporaries freed between commands. Also the small counted-string helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin {

inline constexpr int TextChunkSize = 80;
inline constexpr std::int32_t MaxTextLength = 160000;

struct string_chunk_type {
    string_chunk_type* next = nullptr;       // next chunk of the same text
    string_chunk_type* list_next = nullptr;  // next chunk of the in-use list or the free list
    char text[TextChunkSize] = {};           // positions 1..80 are text[0..79]
};

// A text is a reference to its first chunk (nullptr: never written). Chunks belong to
// string memory, never to the holder of the reference.
using text_type = string_chunk_type*;

// index is the position of the last byte read or written: 0 means the next access takes
// position 1; 80 means the next access first moves to the next chunk.
struct text_cursor {
    string_chunk_type* chunk = nullptr;
    int index = 0;
};

void InitStringMemory();
void FreeAllStrings();
void NextStringChunk(text_cursor& cursor);
void DetachText(text_type first);
void ReleaseText(text_type& text);
void FreeText(text_type& text);
char GetTextChar(text_cursor& cursor);
char TakeTextChar(text_cursor& cursor);
void PutTextChar(text_cursor& cursor, char byte);
std::int32_t TextLength(text_type text);
text_type StringToText(std::string_view s);
std::string TextToString(text_type text);
// Appends the characters and a final 0 to the text under the cursor (our helper).
void PutTextString(text_cursor& cursor, std::string_view s);
const std::string& BlankLine80();

// Counted strings (positions count from 1).
std::string CharToString(char c);
std::string TrimmedCopy(std::string_view s);
void TrimLeftInPlace(std::string& s);
void TrimRightInPlace(std::string& s);
void TrimInPlace(std::string& s);
void CutAtChar(std::string& s, char c);
bool DeleteChars(std::string& s, std::size_t position, std::size_t count);
bool InsertChars(std::string_view insert, std::string& s, std::size_t position);
std::size_t FindCharFrom(char c, std::string_view s, std::size_t start);
std::size_t FindOtherChar(char c, std::string_view s, std::size_t start);
std::string CopyRange(std::string_view s, std::size_t first, std::size_t last);
std::string LeftString(std::string_view s, std::size_t n);

}  // namespace quorin
