// Texts: chains of 80-character chunks ending with a 0 byte, temporary unless made
// permanent, all temporaries freed between commands. Also the small counted-string helpers.
// Chunks are carved from memory pool 2 and never given back to it; string memory recycles
// them through its own free list.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/engine_types.h"

namespace quorin {

inline constexpr int TextChunkSize = 80;
inline constexpr std::int32_t MaxTextLength = 160000;

struct string_chunk_type {
    string_chunk_type* next = nullptr;       // next chunk of the same text
    string_chunk_type* list_next = nullptr;  // next chunk of the in-use list or the free list
    // Equal to StringMemory.stamp while the chunk is in the in-use list; 0 for a chunk of a
    // permanent text or of the free list. Bumping the memory's stamp frees every temporary
    // chunk at once without touching them.
    std::uint64_t stamp = 0;
    char text[TextChunkSize] = {};  // positions 1..80 are text[0..79]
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

struct string_memory_type {
    string_chunk_type* first_in_use = nullptr;  // chunks of temporary texts, each text in order
    string_chunk_type* last_in_use = nullptr;
    string_chunk_type* free_list = nullptr;  // chained through list_next
    std::int32_t chunks_taken = 0;           // blocks taken from pool 2
    bool usable = false;
    std::uint64_t stamp = 1;  // marks the chunks of the current in-use list
    std::string blank_line = std::string(TextChunkSize, ' ');
};
extern string_memory_type StringMemory;

void InitStringMemory();
// Frees every temporary text in constant time; references to them must not be kept.
void FreeAllStrings();
// Moves the cursor to the next chunk of its text, taking a new chunk at the end of the text
// (a new text when the cursor has none). A chunk added to a permanent text is permanent too,
// so FreeAllStrings never takes it from under its text. Fatal when pool 2 is exhausted.
void NextStringChunk(text_cursor& cursor);
// Makes a temporary text permanent; nothing for none or for a text already permanent.
void DetachText(text_type first);
// Gives every chunk of the text back to the free list and sets the text to none. Meant for
// permanent texts; a temporary one is detached first, so either kind is safe.
void ReleaseText(text_type& text);
// Sets a permanent text to s: written over in place when the text is one chunk that s fits,
// else released and made afresh, so that a text set again and again (an option slot's help)
// takes no chunk from the free list.
void SetPermanentText(text_type& text, std::string_view s);
void FreeText(text_type& text);
// Owns a permanent text until it is handed on: the text is released at the end of the scope
// unless release() gave it to a longer-lived owner first. Never for a temporary text, whose
// chunks FreeAllStrings takes back between commands.
class text_lease {
  public:
    text_lease() = default;
    explicit text_lease(text_type text) : text_(text) {}
    text_lease(text_lease&& other) noexcept : text_(other.release()) {}
    text_lease& operator=(text_lease&& other) noexcept {
        if (this != &other) {
            ReleaseText(text_);
            text_ = other.release();
        }
        return *this;
    }
    text_lease(const text_lease&) = delete;
    text_lease& operator=(const text_lease&) = delete;
    ~text_lease() {
        // By its end a leased text has been made permanent.
        assert(text_ == nullptr || text_->stamp == 0);
        ReleaseText(text_);
    }

    text_type get() const { return text_; }
    text_type release() { return std::exchange(text_, nullptr); }

  private:
    text_type text_ = nullptr;
};

// Next byte of the text; 0 past the last chunk or for a cursor without a chunk.
char GetTextChar(text_cursor& cursor);
// As GetTextChar, freeing each chunk the cursor leaves and the rest of the text at its 0 byte
// (the cursor is then left without a chunk).
char TakeTextChar(text_cursor& cursor);
void PutTextChar(text_cursor& cursor, char byte);
// Bytes before the first 0, at most MaxTextLength; a longer text writes a warning line.
std::int32_t TextLength(text_type text);
text_type StringToText(std::string_view s);
std::string TextToString(text_type text);
// Appends the characters and a final 0 to the text under the cursor (our helper).
void PutTextString(text_cursor& cursor, std::string_view s);
const std::string& BlankLine80();

// Counted strings (positions count from 1).
inline constexpr std::int32_t MaxStringLength = 2147483647;

std::string CharToString(char c);
std::string Name8ToString(const Key8& name);     // all 8 characters, blanks kept
std::string Name16ToString(const Name16& name);  // all 16 characters, blanks kept
std::string TrimmedCopy(std::string_view s);
void TrimLeftInPlace(std::string& s);
void TrimRightInPlace(std::string& s);
void TrimInPlace(std::string& s);
void CutAtChar(std::string& s, char c);
// Deletes count characters at position when the string reaches position + count - 1;
// otherwise leaves it and answers false.
bool DeleteChars(std::string& s, std::size_t position, std::size_t count);
// Inserts at position (clamped to 1..length + 1); always true.
bool InsertChars(std::string_view insert, std::string& s, std::size_t position);
// Position of the first c (or first character other than c) at or after start; 0 when there
// is none. A start of 0 counts as 1.
std::size_t FindCharFrom(char c, std::string_view s, std::size_t start);
std::size_t FindOtherChar(char c, std::string_view s, std::size_t start);
// Characters first..last; empty when last < first or last > length. A first of 0 counts as 1.
std::string CopyRange(std::string_view s, std::size_t first, std::size_t last);
std::string LeftString(std::string_view s, std::size_t n);

}  // namespace quorin
