// The text output object (the Txo family): builds one line of at most 255 characters and
// writes it to every destination at once (console, files, named pipes). The object lives in
// caller memory; files and sockets stay the caller's.
#pragma once

#include <cstdint>

#include "portlib/files.h"
#include "portlib/named_pipes.h"

extern "C" {

// Destination kinds of a slot.
enum : std::uint8_t { TXO_FREE = 0, TXO_CONSOLE = 1, TXO_FILE = 3, TXO_PIPE = 4 };

inline constexpr int TXO_LINE_CHARS = 255;
inline constexpr int TXO_MAX_SLOTS = 255;

struct TxoSlot {
    std::uint8_t kind;
    std::uint8_t status;  // of the last write: a file status, or a named-pipe status
    FilRecord* file;
    NmpSocket socket;
};

struct TxoObject {
    std::uint8_t slotCount;
    std::int32_t length;
    char line[TXO_LINE_CHARS + 1];
    TxoSlot slots[TXO_MAX_SLOTS];
};

// An empty line with every slot free; *handle is the object.
void TxoOpen(std::uint8_t slotCount, TxoObject* object, TxoObject** handle);

// A destination takes the first free slot (nothing when none is free); a removal frees the
// first slot of that destination (nothing when it is absent).
void TxoDirCon(TxoObject* handle);
void TxoDirFil(TxoObject* handle, FilRecord* file);
void TxoDirNmp(TxoObject* handle, NmpSocket socket);
void TxoKilCon(TxoObject* handle);
void TxoKilFil(TxoObject* handle, FilRecord* file);
void TxoKilNmp(TxoObject* handle, NmpSocket socket);

// Appends to the line, never beyond 255 characters.
void TxoWChar(TxoObject* handle, char character);
void TxoWStr(TxoObject* handle, const char* text);
void TxoWPad(TxoObject* handle, char fill, std::int32_t count);
// Numbers that do not fit in the room left are written as "*".
void TxoWInt(TxoObject* handle, std::int32_t value, std::int32_t width);
void TxoWReal(TxoObject* handle, double value, std::int32_t width, std::int32_t decimals);
void TxoWSInt(TxoObject* handle, const char* text, std::int32_t value, std::int32_t width);
void TxoWSReal(TxoObject* handle, const char* text, double value, std::int32_t width,
               std::int32_t decimals);

// Writes the line to every destination, from the last slot to the first, keeping each
// write's status in its slot, and empties the line. A named pipe gets the 16-bit length,
// least significant byte first, and the characters.
void TxoWLine(TxoObject* handle);
void TxoWSLine(TxoObject* handle, const char* text);
// A form feed to the console destination.
void TxoWPage(TxoObject* handle);

}  // extern "C"
