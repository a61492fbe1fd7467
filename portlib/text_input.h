// The text input object (the Txi family): reads tokens and lines through the runtime's
// scanner from a stack of sources (console, file, named pipe, string) and offers typed
// readers. The object lives in caller memory; files and sockets belong to the caller until a
// source that reached its end is popped, which closes them.
#pragma once

#include <cstdint>

#include "portlib/files.h"
#include "portlib/named_pipes.h"
#include "portlib/scan.h"

extern "C" {

// Statuses of the text input package.
enum : std::uint8_t {
    TXI_OK = 0,
    TXI_TOO_MANY_LEVELS = 1,
    TXI_EXHAUSTED = 2,
    TXI_WRONG_TOKEN = 3,
    TXI_UNKNOWN_TOKEN = 4,
    TXI_FILE_ERROR = 5,
    TXI_PIPE_ERROR = 6,
};

// Source kinds.
enum : std::uint8_t { TXI_CONSOLE = 1, TXI_FILE = 2, TXI_PIPE = 3, TXI_STRING = 4 };

// Marker kinds: none, a marker at the start of a token ends the line, a line is cut at it.
enum : std::uint8_t { TXI_MARKER_NONE = 0, TXI_MARKER_TOKEN = 1, TXI_MARKER_CUT = 2 };

inline constexpr int TXI_LINE_CHARS = 255;
inline constexpr int TXI_PROMPT_CHARS = 20;
inline constexpr int TXI_MARKER_CHARS = 3;
inline constexpr int TXI_MAX_LEVELS = 255;

struct TxiSource {
    char line[TXI_LINE_CHARS + 1];
    std::int32_t length;
    std::int32_t start;     // 1-based start of the last token; 0 = no line loaded
    std::int32_t position;  // characters consumed
    std::uint8_t ended;
    std::uint8_t kind;       // TXI_CONSOLE ...
    std::uint8_t lineEnd;    // report each line end as a token of kind 17
    std::uint8_t sourceEnd;  // report the end as a token of kind 0; the console keeps prompting
    std::uint16_t scanFlags;
    char prompt[TXI_PROMPT_CHARS + 1];
    FilRecord* file;
    NmpSocket socket;
};

struct TxiObject {
    std::uint8_t markerKind;
    char marker[TXI_MARKER_CHARS + 1];
    std::uint8_t markerLength;
    std::uint8_t depth;
    std::uint8_t maxDepth;
    TxiSource sources[TXI_MAX_LEVELS];
};

struct TxiStatusRecord {
    std::uint8_t depth;
    std::uint8_t files;
    std::uint8_t pipes;
    std::uint8_t topKind;  // 0 when empty
    std::uint16_t scanFlags;
    std::uint8_t markerKind;
    char marker[TXI_MARKER_CHARS + 1];
};

struct TxiSettings {
    std::uint8_t markerKind;
    char marker[TXI_MARKER_CHARS + 1];
    std::uint16_t scanFlags;
};

struct TxiObjectName {
    char bank[20];
    char name[20];
    char qualifier[20];
};

struct TxiWildObjectName {
    TxiObjectName parts;
    std::uint16_t bankOrNameWild;
    std::uint8_t qualifierWild;
};

// An empty object; *handle is the object.
void TxiOpen(std::uint8_t maxDepth, TxiObject* object, TxiObject** handle);

// Pushes a source; status 1 when the maximum depth is reached. The source takes the
// scanner flags in force.
void TxiCnxCon(TxiObject* handle, const char* prompt, std::uint8_t lineEnd, std::uint8_t sourceEnd,
               std::uint8_t* status);
void TxiCnxFil(TxiObject* handle, FilRecord* file, std::uint8_t lineEnd, std::uint8_t sourceEnd,
               std::uint8_t* status);
// Lines come as a 16-bit length, least significant byte first, then the characters; a line
// of more than 255 characters keeps its first 255.
void TxiCnxNmp(TxiObject* handle, NmpSocket socket, std::uint8_t lineEnd, std::uint8_t sourceEnd,
               std::uint8_t* status);
void TxiCnxStr(TxiObject* handle, const char* text, std::uint8_t lineEnd, std::uint8_t* status);

// Pops the top source (status 2 when none); the new top source's scanner flags apply again.
// With `close` its file (failure: status 5) or socket (failure: status 6) is closed.
void TxiDscnx(TxiObject* handle, std::uint8_t close, std::uint8_t* status);

void TxiStatus(TxiObject* handle, TxiStatusRecord* record);
// Sets the marker and the scanner flags (also kept for the top source).
void TxiConfig(TxiObject* handle, const TxiSettings* settings);

// The next token; kind 17 at a line end with the line-end flag, kind 0 at a source end with
// the source-end flag; status 2 when every source is used up.
void TxiRToken(TxiObject* handle, ScanToken* token, std::uint8_t* status);
// The next read starts at the last token's first character again.
void TxiPToken(TxiObject* handle);

// The rest of the current line after the position (at most `size` characters, terminated);
// the next read starts on a new line.
void TxiRSLine(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* status);
// The next read starts at the first character of the last line.
void TxiPSLine(TxiObject* handle);

// Typed readers: status 3 when the token does not fit (the token is consumed). Buffers hold
// `size` characters and the terminator.
void TxiRWhite(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* status);
void TxiRDelim(TxiObject* handle, char character, std::uint8_t* status);
void TxiRIdent(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* status);
void TxiRWild(TxiObject* handle, char* buffer, std::int32_t size, std::uint8_t* wild,
              std::uint8_t* status);
void TxiRObject(TxiObject* handle, TxiObjectName* object, std::uint8_t* status);
void TxiRWildObj(TxiObject* handle, TxiWildObjectName* object, std::uint8_t* wild,
                 std::uint8_t* status);
// Path kind 0: backslash paths; 1: slash paths. No case conversion.
void TxiRFile(TxiObject* handle, std::uint8_t pathKind, char* buffer, std::int32_t size,
              std::uint8_t* status);
void TxiRWildFile(TxiObject* handle, std::uint8_t pathKind, char* buffer, std::int32_t size,
                  std::uint8_t* wild, std::uint8_t* status);
// A quoted text; without the line-end flag an open quote is continued over further lines of
// the same source, joined without separators.
void TxiRQuoted(TxiObject* handle, char* quote, char* buffer, std::int32_t size,
                std::uint8_t* status);
void TxiRCard(TxiObject* handle, std::int32_t* value, std::uint8_t* status);  // 0 to 65535
void TxiRInt(TxiObject* handle, std::int32_t* value, std::uint8_t* status);   // "-" allowed
void TxiRReal(TxiObject* handle, double* value, std::uint8_t* status);
void TxiRPeriod(TxiObject* handle, ScanPeriod* period, std::uint8_t* status);
void TxiRDate(TxiObject* handle, ScanDate* date, std::uint8_t* status);
void TxiRTime(TxiObject* handle, ScanTime* time, std::uint8_t* status);
void TxiRStamp(TxiObject* handle, ScanStamp* stamp, std::uint8_t* status);

}  // extern "C"
