// String memory (the in-use and free lists of text chunks) and the routines that write, read
// and free texts; also the counted-string helpers. The chunks' memory belongs to pool 2.
#include "kernel/texts.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"

namespace quorin {

// The one set of lists and counters that every text shares. A text_type is only a pointer into
// these chunks, so resetting or freeing here affects every holder of a temporary text.
string_memory_type StringMemory;

namespace {

// The stamp starts at 1 and only goes up, so the 0 of a detached chunk never matches. A chunk
// freed in bulk may still carry an older stamp, which does not match either.
bool InUse(const string_chunk_type* chunk) {
    return chunk->stamp == StringMemory.stamp;
}

// A clean chunk from the free list, else a fresh block of pool 2; fatal when neither exists.
string_chunk_type* TakeChunk() {
    string_memory_type& m = StringMemory;
    string_chunk_type* chunk = m.free_list;
    if (chunk != nullptr) {
        m.free_list = chunk->list_next;
        chunk->next = nullptr;
        chunk->list_next = nullptr;
        // A chunk freed by FreeAllStrings arrives with its old stamp, links and characters.
        // Clearing the text matters because a text whose writer has not yet put its 0 is ended by
        // these zero bytes; leftovers would be read as part of it.
        chunk->stamp = 0;
        std::memset(chunk->text, 0, sizeof chunk->text);
        return chunk;
    }
    void* block = nullptr;
    if (!PoolAlloc(PoolRecords, sizeof(string_chunk_type), block)) {
        // Marked before the fatal call, which is not expected to come back with a chunk.
        m.usable = false;
        FatalError(" ** String memory exhausted");
    }
    // Counts fresh blocks only. Recycled chunks leave it alone, so it stays equal to the number of
    // chunks in existence since InitStringMemory.
    ++m.chunks_taken;
    return new (block) string_chunk_type{};
}

// The in-use entry just before the chunk; nullptr when the chunk heads the list. found is
// false when the chunk is not in the list at all.
string_chunk_type* InUsePredecessor(const string_chunk_type* chunk, bool& found) {
    string_chunk_type* previous = nullptr;
    for (string_chunk_type* p = StringMemory.first_in_use; p != nullptr; p = p->list_next) {
        if (p == chunk) {
            found = true;
            return previous;
        }
        previous = p;
    }
    found = false;
    return nullptr;
}

// Unlinks the run of in-use chunks from first to last (list order).
void UnlinkInUse(string_chunk_type* previous, string_chunk_type* last) {
    string_memory_type& m = StringMemory;
    if (previous == nullptr)
        m.first_in_use = last->list_next;
    else
        previous->list_next = last->list_next;
    // When the run ended the list, the entry before it becomes the tail. With no entry before it
    // the list is now empty and both ends become nullptr.
    if (m.last_in_use == last) m.last_in_use = previous;
}

// Frees the first remaining chunk of a text being read once.
void FreeLeadingChunk(string_chunk_type* chunk) {
    // Earlier chunks of the text are already free, so this one has no chunk of its own text before
    // it and can be unlinked alone. A permanent text's chunk is in no in-use list and goes
    // straight to the free list.
    if (InUse(chunk)) {
        bool found = false;
        string_chunk_type* previous = InUsePredecessor(chunk, found);
        if (found) UnlinkInUse(previous, chunk);
    }
    chunk->stamp = 0;
    chunk->next = nullptr;
    chunk->list_next = StringMemory.free_list;
    StringMemory.free_list = chunk;
}

}  // namespace

void InitStringMemory() {
    string_memory_type& m = StringMemory;
    m.blank_line.assign(TextChunkSize, ' ');
    m.first_in_use = nullptr;
    m.last_in_use = nullptr;
    m.free_list = nullptr;
    m.chunks_taken = 0;
    // The lists are dropped without visiting their chunks, so a new stamp is what makes chunks
    // from before the reset read as not in use.
    ++m.stamp;
    m.usable = true;
}

void FreeAllStrings() {
    string_memory_type& m = StringMemory;
    if (m.first_in_use != nullptr) {
        // The whole in-use list is put in front of the free list by joining its tail to the old
        // head. This is why last_in_use must be exact: a stale tail would lose or cross-link
        // chunks.
        m.last_in_use->list_next = m.free_list;
        m.free_list = m.first_in_use;
        m.first_in_use = nullptr;
        m.last_in_use = nullptr;
    }
    // Every chunk stamped with the old value now reads as not in use.
    ++m.stamp;
    m.usable = true;
}

void NextStringChunk(text_cursor& cursor) {
    // Inside an existing text the cursor just steps on, so writing there overwrites the following
    // chunk instead of inserting one.
    if (cursor.chunk != nullptr && cursor.chunk->next != nullptr) {
        cursor.chunk = cursor.chunk->next;
        cursor.index = 0;
        return;
    }
    string_memory_type& m = StringMemory;
    string_chunk_type* chunk = TakeChunk();
    string_chunk_type* after = cursor.chunk;
    // A new text goes to the head of the in-use list; it becomes the tail as well only when the
    // list was empty.
    if (after == nullptr) {
        chunk->stamp = m.stamp;
        chunk->list_next = m.first_in_use;
        m.first_in_use = chunk;
        if (m.last_in_use == nullptr) m.last_in_use = chunk;
    } else if (InUse(after)) {
        // The chunk is placed directly behind the one it continues, not at the tail. That keeps
        // the chunks of one text side by side, which DetachText needs to cut them out as a single
        // run.
        chunk->stamp = m.stamp;
        chunk->list_next = after->list_next;
        after->list_next = chunk;
        after->next = chunk;
        if (m.last_in_use == after) m.last_in_use = chunk;
    } else {
        // A permanent text grows with permanent chunks: in the in-use list the chunk would be
        // freed between commands while the text still links it.
        after->next = chunk;
        after->list_next = chunk;
    }
    cursor.chunk = chunk;
    cursor.index = 0;
}

void DetachText(text_type first) {
    if (first == nullptr || !InUse(first)) return;
    bool found = false;
    string_chunk_type* previous = InUsePredecessor(first, found);
    if (!found) return;
    string_chunk_type* last = first;
    while (last->next != nullptr) {
        // The chunks of a temporary text stand next to each other in the in-use list.
        assert(last->list_next == last->next);
        last = last->next;
    }
    UnlinkInUse(previous, last);
    // A permanent text has its list links follow its own chunks, and stamp 0 keeps FreeAllStrings
    // and InUse from treating them as temporary.
    for (string_chunk_type* c = first; c != nullptr; c = c->next) {
        c->stamp = 0;
        c->list_next = c->next;
    }
}

void ReleaseText(text_type& text) {
    if (text == nullptr) return;
    // The loop below overwrites list_next, which for a temporary text is still the in-use list's
    // link, so the chunks must leave that list first.
    if (InUse(text)) DetachText(text);
    // Relinking along the text keeps the free list whole even if the list links went stale.
    string_memory_type& m = StringMemory;
    for (string_chunk_type* c = text; c != nullptr;) {
        string_chunk_type* next = c->next;
        c->stamp = 0;
        // The last chunk is hooked onto the old free list, so the text's chunks become its new
        // front in text order.
        c->list_next = next != nullptr ? next : m.free_list;
        c = next;
    }
    m.free_list = text;
    text = nullptr;
}

void FreeText(text_type& text) {
    DetachText(text);
    ReleaseText(text);
}

char GetTextChar(text_cursor& cursor) {
    if (cursor.chunk == nullptr) return 0;
    if (cursor.index >= TextChunkSize) {
        // At the end of a full last chunk the cursor stays where it is, so repeated calls keep
        // answering 0.
        if (cursor.chunk->next == nullptr) return 0;
        cursor.chunk = cursor.chunk->next;
        cursor.index = 0;
    }
    if (cursor.index < 0) cursor.index = 0;
    return cursor.chunk->text[cursor.index++];
}

char TakeTextChar(text_cursor& cursor) {
    if (cursor.chunk == nullptr) return 0;
    if (cursor.index >= TextChunkSize) {
        // Reading must begin at the first chunk of the text: only chunks from the cursor onward
        // are freed, and earlier ones would keep a link into the free list.
        string_chunk_type* left = cursor.chunk;
        if (left->next == nullptr) {
            // A text that fills its last chunk without a 0 ends there.
            text_type rest = left;
            FreeText(rest);
            cursor = {};
            return 0;
        }
        // The cursor moves on before the old chunk is freed, because freeing clears its next link.
        cursor.chunk = left->next;
        cursor.index = 0;
        FreeLeadingChunk(left);
    }
    if (cursor.index < 0) cursor.index = 0;
    char byte = cursor.chunk->text[cursor.index++];
    if (byte == 0) {
        // The byte was copied out before the free. The chunk under the cursor is now the first of
        // what remains, so freeing from it covers any chunks behind the 0 too.
        text_type rest = cursor.chunk;
        FreeText(rest);
        cursor = {};
    }
    return byte;
}

void PutTextChar(text_cursor& cursor, char byte) {
    // A chunk is taken only when a byte needs it: after 80 characters index is 80, and the 81st
    // write, often the final 0, moves to the next chunk.
    if (cursor.chunk == nullptr || cursor.index >= TextChunkSize) NextStringChunk(cursor);
    if (cursor.index < 0) cursor.index = 0;
    cursor.chunk->text[cursor.index++] = byte;
}

void PutTextString(text_cursor& cursor, std::string_view s) {
    for (char c : s)
        PutTextChar(cursor, c);
    PutTextChar(cursor, 0);
}

std::int32_t TextLength(text_type text) {
    std::int64_t length = 0;
    for (const string_chunk_type* c = text; c != nullptr; c = c->next) {
        const void* zero = std::memchr(c->text, 0, sizeof c->text);
        length += zero != nullptr ? static_cast<const char*>(zero) - c->text : TextChunkSize;
        // The test is strictly greater, so 160000 characters, 2000 full chunks and then a 0, pass
        // without a warning. Stopping here also bounds the walk over a longer text.
        if (length > MaxTextLength) {
            WriteConsoleLine("    Long LIST or string truncated");
            return MaxTextLength;
        }
        if (zero != nullptr) break;
    }
    return static_cast<std::int32_t>(length);
}

void SetPermanentText(text_type& text, std::string_view s) {
    // Writing in place needs room for the 0: 79 characters put it in text[79], while 80 would need
    // a second chunk. A temporary text is excluded because it would stay temporary and vanish at
    // the next FreeAllStrings.
    if (text != nullptr && text->next == nullptr && !InUse(text) &&
        s.size() < static_cast<std::size_t>(TextChunkSize)) {
        std::copy(s.begin(), s.end(), text->text);
        text->text[s.size()] = 0;
        return;
    }
    ReleaseText(text);
    text = StringToText(s);
    // StringToText makes a temporary text, so it is detached before the caller keeps it.
    DetachText(text);
}

text_type StringToText(std::string_view s) {
    text_cursor cursor;
    NextStringChunk(cursor);
    // Kept before writing, since the cursor ends on the last chunk. An empty string still gets one
    // chunk, holding just the 0.
    text_type first = cursor.chunk;
    PutTextString(cursor, s);
    return first;
}

std::string TextToString(text_type text) {
    std::size_t left = static_cast<std::size_t>(TextLength(text));
    std::string out;
    out.reserve(left);
    for (const string_chunk_type* c = text; c != nullptr && left > 0; c = c->next) {
        // Whole chunks are copied until the remainder fits one: 85 characters come as 80 and then
        // 5. The count from TextLength already has the cap applied.
        std::size_t n = std::min<std::size_t>(left, TextChunkSize);
        out.append(c->text, n);
        left -= n;
    }
    return out;
}

const std::string& BlankLine80() {
    return StringMemory.blank_line;
}

std::string CharToString(char c) {
    return std::string(1, c);
}

std::string Name8ToString(const Key8& name) {
    return std::string(name.data(), name.size());
}

std::string Name16ToString(const Name16& name) {
    return std::string(name.data(), name.size());
}

std::string TrimmedCopy(std::string_view s) {
    std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    std::size_t last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

void TrimLeftInPlace(std::string& s) {
    // A string of blanks gives npos, which min turns into the full size, so everything is erased.
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
}

void TrimRightInPlace(std::string& s) {
    std::size_t last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimInPlace(std::string& s) {
    // Trimming the right end first leaves fewer characters for the left erase to shift.
    TrimRightInPlace(s);
    TrimLeftInPlace(s);
}

void CutAtChar(std::string& s, char c) {
    std::size_t at = s.find(c);
    if (at != std::string::npos) s.erase(at);
}

bool DeleteChars(std::string& s, std::size_t position, std::size_t count) {
    // The middle test keeps the subtraction from wrapping. In a string of 5, position 4 leaves 2
    // characters, so a count of 3 is refused, while position 6 with count 0 is accepted.
    if (position < 1 || position - 1 > s.size() || count > s.size() - (position - 1)) return false;
    s.erase(position - 1, count);
    return true;
}

bool InsertChars(std::string_view insert, std::string& s, std::size_t position) {
    // For "abc", position 9 is clamped to 4 and becomes offset 3, which appends; position 0 counts
    // as 1 and inserts at the front.
    std::size_t at = std::min(std::max<std::size_t>(position, 1), s.size() + 1) - 1;
    s.insert(at, insert);
    return true;
}

std::size_t FindCharFrom(char c, std::string_view s, std::size_t start) {
    std::size_t from = std::max<std::size_t>(start, 1) - 1;
    // Offsets count from 0 and answers from 1, which leaves 0 free to mean not found.
    if (from >= s.size()) return 0;
    std::size_t at = s.find(c, from);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t FindOtherChar(char c, std::string_view s, std::size_t start) {
    std::size_t from = std::max<std::size_t>(start, 1) - 1;
    if (from >= s.size()) return 0;
    std::size_t at = s.find_first_not_of(c, from);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string CopyRange(std::string_view s, std::size_t first, std::size_t last) {
    first = std::max<std::size_t>(first, 1);
    // The range is not shortened to fit: in a string of 5, 2..6 gives nothing. After this test
    // first is within the string, so substr cannot throw.
    if (last < first || last > s.size()) return {};
    return std::string(s.substr(first - 1, last - first + 1));
}

std::string LeftString(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, std::min(n, s.size())));
}

}  // namespace quorin
