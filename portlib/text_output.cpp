// The text output object: one line built in caller memory and written to every destination.

#include "portlib/text_output.h"

#include <algorithm>
#include <cstring>

#include "portlib/console.h"
#include "portlib/number_text.h"

namespace {

// A file is recognised by the address of its record and a pipe by its socket number. The console
// has nothing to tell one slot from another, so the kind alone decides.
bool Matches(const TxoSlot& slot, std::uint8_t kind, const FilRecord* file, NmpSocket socket) {
    if (slot.kind != kind) return false;
    if (kind == TXO_FILE) return slot.file == file;
    if (kind == TXO_PIPE) return slot.socket == socket;
    return true;
}

// Does not look for an earlier slot with the same destination: directing the console twice takes
// two slots and prints each line twice. A full table is not reported to the caller.
void Direct(TxoObject* h, std::uint8_t kind, FilRecord* file, NmpSocket socket) {
    if (h == nullptr) return;
    for (int i = 0; i < h->slotCount; ++i) {
        TxoSlot& slot = h->slots[i];
        if (slot.kind != TXO_FREE) continue;
        slot = {kind, 0, file, socket};
        return;
    }
}

// Frees one slot per call, so a destination directed twice needs two removals. The other slots are
// not moved up, which keeps their index, and with it the place of their status, stable.
void Kill(TxoObject* h, std::uint8_t kind, const FilRecord* file, NmpSocket socket) {
    if (h == nullptr) return;
    for (int i = 0; i < h->slotCount; ++i) {
        TxoSlot& slot = h->slots[i];
        if (!Matches(slot, kind, file, socket)) continue;
        slot = {TXO_FREE, 0, nullptr, NMP_NO_SOCKET};
        return;
    }
}

// Stays between 0 and 255, because each append is limited by it.
std::int32_t Room(const TxoObject* h) {
    return TXO_LINE_CHARS - h->length;
}

// Copies what fits and drops the rest: with 250 characters in the line, a text of 10 adds 5. The
// line array has one element more than the limit, so the terminator fits even at length 255.
void Append(TxoObject* h, const char* text, std::size_t length) {
    const auto n = std::min<std::size_t>(length, static_cast<std::size_t>(Room(h)));
    std::memcpy(h->line + h->length, text, n);
    h->length += static_cast<std::int32_t>(n);
    h->line[h->length] = '\0';
}

}  // namespace

extern "C" {

void TxoOpen(std::uint8_t slotCount, TxoObject* object, TxoObject** handle) {
    if (handle != nullptr) *handle = object;
    if (object == nullptr) return;
    // The count is a byte, so it cannot exceed the 255 slots of the array, and loops up to it stay
    // inside.
    object->slotCount = slotCount;
    object->length = 0;
    object->line[0] = '\0';
    // Clears the whole array and not just the slots in use, so no slot holds leftover caller
    // memory.
    for (TxoSlot& slot : object->slots)
        slot = {TXO_FREE, 0, nullptr, NMP_NO_SOCKET};
}

void TxoDirCon(TxoObject* handle) {
    Direct(handle, TXO_CONSOLE, nullptr, NMP_NO_SOCKET);
}
// Only the pointer is stored, so the record must stay at its address for as long as the slot holds
// it.
void TxoDirFil(TxoObject* handle, FilRecord* file) {
    Direct(handle, TXO_FILE, file, NMP_NO_SOCKET);
}
void TxoDirNmp(TxoObject* handle, NmpSocket socket) {
    Direct(handle, TXO_PIPE, nullptr, socket);
}
void TxoKilCon(TxoObject* handle) {
    Kill(handle, TXO_CONSOLE, nullptr, NMP_NO_SOCKET);
}
void TxoKilFil(TxoObject* handle, FilRecord* file) {
    Kill(handle, TXO_FILE, file, NMP_NO_SOCKET);
}
void TxoKilNmp(TxoObject* handle, NmpSocket socket) {
    Kill(handle, TXO_PIPE, nullptr, socket);
}

void TxoWChar(TxoObject* handle, char character) {
    if (handle != nullptr) Append(handle, &character, 1);
}

void TxoWStr(TxoObject* handle, const char* text) {
    if (handle != nullptr && text != nullptr) Append(handle, text, std::strlen(text));
}

void TxoWPad(TxoObject* handle, char fill, std::int32_t count) {
    // A negative count has to stop here; as a size for memset it would turn into a huge number.
    if (handle == nullptr || count <= 0) return;
    const std::int32_t n = std::min(count, Room(handle));
    std::memset(handle->line + handle->length, fill, static_cast<std::size_t>(n));
    handle->length += n;
    handle->line[handle->length] = '\0';
}

void TxoWInt(TxoObject* handle, std::int32_t value, std::int32_t width) {
    if (handle == nullptr) return;
    char text[TXO_LINE_CHARS + 1];
    // The limit is the room plus one for the terminator, at most 256, which is the size of the
    // buffer. Giving the encoder the real room lets it write stars, where Append would cut digits
    // off.
    EncInt(value, width, text, Room(handle) + 1);
    TxoWStr(handle, text);
}

void TxoWReal(TxoObject* handle, double value, std::int32_t width, std::int32_t decimals) {
    if (handle == nullptr) return;
    char text[TXO_LINE_CHARS + 1];
    EncReal(value, width, decimals, text, Room(handle) + 1);
    TxoWStr(handle, text);
}

void TxoWSInt(TxoObject* handle, const char* text, std::int32_t value, std::int32_t width) {
    // The text goes first, so the number is fitted into the room that is left after it.
    TxoWStr(handle, text);
    TxoWInt(handle, value, width);
}

void TxoWSReal(TxoObject* handle, const char* text, double value, std::int32_t width,
               std::int32_t decimals) {
    TxoWStr(handle, text);
    TxoWReal(handle, value, width, decimals);
}

// A failed write is only noted in its slot and the loop goes on, so one bad destination does not
// hold back the others. The status lasts until the next line overwrites it.
void TxoWLine(TxoObject* handle) {
    if (handle == nullptr) return;
    for (int i = handle->slotCount - 1; i >= 0; --i) {
        TxoSlot& slot = handle->slots[i];
        switch (slot.kind) {
            case TXO_CONSOLE:
                // The console gets no length and relies on the terminator kept behind the line.
                ConWritLine(handle->line);
                slot.status = 0;
                break;
            case TXO_FILE:
                FilWrite(slot.file, handle->line, static_cast<std::uint32_t>(handle->length),
                         &slot.status);
                break;
            case TXO_PIPE: {
                // Length and characters in one send, so the peer never waits on a lone prefix.
                char frame[TXO_LINE_CHARS + 2];
                // The length is at most 255, so the second byte is 0 here. "AB" is sent as 02 00
                // 41 42.
                frame[0] = static_cast<char>(handle->length & 0xFF);
                frame[1] = static_cast<char>(handle->length >> 8);
                std::memcpy(frame + 2, handle->line, static_cast<std::size_t>(handle->length));
                NmpWrite(slot.socket, frame, handle->length + 2, &slot.status);
                break;
            }
            default:
                break;
        }
    }
    // Emptied only after the loop, since all destinations read the same buffer. A line whose write
    // failed is not kept for another try.
    handle->length = 0;
    handle->line[0] = '\0';
}

void TxoWSLine(TxoObject* handle, const char* text) {
    TxoWStr(handle, text);
    TxoWLine(handle);
}

void TxoWPage(TxoObject* handle) {
    if (handle == nullptr) return;
    for (int i = 0; i < handle->slotCount; ++i) {
        // Returns after the first console slot, so the page is sent once however often the console
        // is directed. The line being built is left alone.
        if (handle->slots[i].kind != TXO_CONSOLE) continue;
        ConPage();
        return;
    }
}

}  // extern "C"
