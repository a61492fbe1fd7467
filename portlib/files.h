// Record, byte and text files of the runtime (the Fil family). Owns the open modes, the
// statuses of the file package and the line reading of text files; the caller owns the
// file record, which lives from FilOpen to FilClose.
#pragma once

#include <cstdint>

extern "C" {

// Kinds of FilRecord::kind; any other value is a byte file.
enum : std::uint8_t { FIL_KIND_TEXT = 0, FIL_KIND_RECORD = 1, FIL_KIND_BYTE = 2 };

// Open modes of FilOpen.
enum : std::uint8_t {
    FIL_MODE_READ = 0,        // read only; the file must exist
    FIL_MODE_CREATE_NEW = 1,  // read and write; the file must not exist
    FIL_MODE_REPLACE = 2,     // read and write; emptied or created
    FIL_MODE_UPDATE = 3,      // read and write; opened or created
    FIL_MODE_APPEND = 4,      // write only, every write at the end; opened or created
};

// Statuses of the file package.
enum : std::uint8_t {
    FIL_OK = 0,
    FIL_NOT_FOUND = 1,
    FIL_EXISTS = 2,
    FIL_NO_READ_ACCESS = 3,
    FIL_NO_WRITE_ACCESS = 4,
    FIL_INVALID_FOR_KIND = 5,
    FIL_END_OF_FILE = 6,
    FIL_SYSTEM_ERROR = 7,
};

// The file record, in caller memory.
struct FilRecord {
    std::uint8_t kind;         // FIL_KIND_*
    std::uint8_t writable;     // 1 when opened with a mode other than read
    std::uint16_t recordSize;  // the given size for a record file, else 1
    std::uint16_t reserved;    // always 0
    std::int32_t handle;       // the descriptor; -1 once closed
};

// Opens `name` into `file` and sets *outFile to `file`. Share kinds are accepted and not
// enforced: POSIX has no mandatory sharing. Text files read lines ending in CR LF or LF
// alike and are written with LF line ends.
void FilOpen(const char* name, std::uint8_t kind, std::uint16_t recordSize, std::int32_t ignored1,
             std::int32_t ignored2, std::uint8_t mode, std::uint8_t share, FilRecord* file,
             FilRecord** outFile, std::uint8_t* status);

// Record and byte files: one read of at most `size` bytes (status 6 when none is left).
// Text files: one line without its line end, not terminated; a line longer than `size`
// comes in pieces of `size` bytes.
void FilRead(FilRecord* file, void* buffer, std::uint32_t size, std::uint32_t* count,
             std::uint8_t* status);

// Writes the bytes; a text file gets a line feed after them, so each call writes a line.
void FilWrite(FilRecord* file, const void* data, std::uint32_t length, std::uint8_t* status);

// Positions at record x record size bytes from the start.
void FilSeek(FilRecord* file, std::uint32_t record, std::uint8_t* status);

// Closes the file: status 0 or 7.
void FilClose(FilRecord* file, std::uint8_t* status);

// There is no search: copies the name (at most size - 1 characters) and reports status 1.
void FilLocate(const char* name, std::int32_t ignored, char* path, std::uint32_t size,
               std::uint8_t* status);

// Not supported: always status 7.
void FilResize(std::int32_t ignored1, std::int32_t ignored2, std::int32_t ignored3,
               std::uint8_t* status);

}  // extern "C"
