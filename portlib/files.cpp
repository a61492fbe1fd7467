// Record, byte and text files of the runtime over POSIX descriptors. Owns the mapping of
// open modes and system errors to file statuses and the line reading of text files.

#include "portlib/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Lets every call accept a null status. It returns void, so callers can report and leave in one
// return statement.
void SetStatus(std::uint8_t* status, std::uint8_t value) {
    if (status != nullptr) *status = value;
}

// A handle of -1 marks a record as closed; FilOpen sets it before trying to open, and FilClose
// sets it again.
bool IsOpen(const FilRecord* file) {
    return file != nullptr && file->handle >= 0;
}

// read() that survives signals; returns -1 on failure.
ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Writes every byte or fails.
bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t put = ::write(fd, data, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() may take only part of the data, so the loop goes on from the first byte not yet
        // written.
        data += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

std::uint8_t OpenFailureStatus(int error, std::uint8_t mode) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FIL_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            // The system gives one error for either kind of refusal, so the mode decides: EACCES
            // gives status 3 for FIL_MODE_READ and status 4 for the other modes.
            return mode == FIL_MODE_READ ? FIL_NO_READ_ACCESS : FIL_NO_WRITE_ACCESS;
        case EEXIST:
            return FIL_EXISTS;
        default:
            return FIL_SYSTEM_ERROR;
    }
}

// One line of a text file. Reads up to two bytes beyond `size` so that a line of exactly
// `size` characters still finds its CR LF, then steps past the line end, whichever of CR LF
// or LF it is.
void ReadTextLine(FilRecord* file, char* buffer, std::uint32_t size, std::uint32_t* count,
                  std::uint8_t* status) {
    // The position before the read is kept because the read usually goes past the line end and has
    // to be taken back. It is -1 when the descriptor cannot seek.
    const off_t start = ::lseek(file->handle, 0, SEEK_CUR);
    std::vector<char> raw(static_cast<std::size_t>(size) + 2);
    const ssize_t got = ReadSome(file->handle, raw.data(), raw.size());
    if (got < 0) return SetStatus(status, FIL_SYSTEM_ERROR);
    if (got == 0) return SetStatus(status, FIL_END_OF_FILE);
    const auto n = static_cast<std::size_t>(got);
    const char* begin = raw.data();
    const char* end = begin + n;
    const char* lf = std::find(begin, end, '\n');
    std::size_t content = 0;
    std::size_t consumed = 0;
    // For "AB\r\nC" with size 80, the read gets 5 bytes and the line feed is at index 3. The CR
    // before it is cut off, so content is 2, and consumed is 4, which leaves "C" for the next
    // call.
    if (lf != end) {
        const auto at = static_cast<std::size_t>(lf - raw.data());
        content = (at > 0 && raw[at - 1] == '\r') ? at - 1 : at;
        consumed = at + 1;
    }
    // Either no line end was seen or the line is too long, so a piece is returned and nothing is
    // skipped. "ABCDEF\nG" with size 4 reads "ABCDEF", returns "ABCD" and leaves the position at
    // "E". A last line without a line feed also ends here, with all its bytes.
    if (lf == end || content > size) {
        content = std::min<std::size_t>(n, size);
        consumed = content;
    }
    std::memcpy(buffer, raw.data(), content);
    *count = static_cast<std::uint32_t>(content);
    // Seeks only when bytes were read beyond the line. Input that cannot seek therefore works as
    // long as a read ends exactly at the line end, and otherwise gives a system error.
    if (consumed != n) {
        if (start < 0 || ::lseek(file->handle, start + static_cast<off_t>(consumed), SEEK_SET) < 0)
            return SetStatus(status, FIL_SYSTEM_ERROR);
    }
    SetStatus(status, FIL_OK);
}

}  // namespace

extern "C" {

void FilOpen(const char* name, std::uint8_t kind, std::uint16_t recordSize, std::int32_t,
             std::int32_t, std::uint8_t mode, std::uint8_t, FilRecord* file, FilRecord** outFile,
             std::uint8_t* status) {
    // Success is reported up front; each failure below overwrites it, and the successful path sets
    // no status of its own.
    SetStatus(status, FIL_OK);
    if (outFile != nullptr) *outFile = file;
    if (file == nullptr) return SetStatus(status, FIL_SYSTEM_ERROR);
    // The record is filled in before the mode and name are checked, so after a failed open its
    // handle is -1 and the other calls refuse it.
    file->kind = kind;
    file->writable = mode != FIL_MODE_READ ? 1 : 0;
    file->recordSize = kind == FIL_KIND_RECORD ? recordSize : 1;
    file->reserved = 0;
    file->handle = -1;
    // Keeps the descriptor from being inherited by programs that this process starts with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
        case FIL_MODE_READ:
            flags |= O_RDONLY;
            break;
        case FIL_MODE_CREATE_NEW:
            // O_EXCL makes the existence check and the creation one step: an existing file fails
            // with EEXIST, which becomes FIL_EXISTS.
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case FIL_MODE_REPLACE:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case FIL_MODE_UPDATE:
            flags |= O_RDWR | O_CREAT;
            break;
        case FIL_MODE_APPEND:
            // With O_APPEND the system moves to the end before each write, so an earlier FilSeek
            // does not change where data lands.
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
        default:
            return SetStatus(status, FIL_SYSTEM_ERROR);
    }
    if (name == nullptr) return SetStatus(status, FIL_NOT_FOUND);
    // The permission bits apply only when the file is created, and the process's umask reduces
    // them.
    const int fd = ::open(name, flags, 0666);
    if (fd < 0) return SetStatus(status, OpenFailureStatus(errno, mode));
    file->handle = fd;
}

void FilRead(FilRecord* file, void* buffer, std::uint32_t size, std::uint32_t* count,
             std::uint8_t* status) {
    std::uint32_t ignored = 0;
    if (count == nullptr) count = &ignored;
    *count = 0;
    if (!IsOpen(file) || (buffer == nullptr && size > 0))
        return SetStatus(status, FIL_SYSTEM_ERROR);
    if (file->kind == FIL_KIND_TEXT)
        return ReadTextLine(file, static_cast<char*>(buffer), size, count, status);
    const ssize_t got = ReadSome(file->handle, buffer, size);
    if (got < 0) return SetStatus(status, FIL_SYSTEM_ERROR);
    // A read of size 0 also gets 0 bytes, but that is no sign of the end, so it is reported as a
    // success.
    if (got == 0 && size > 0) return SetStatus(status, FIL_END_OF_FILE);
    *count = static_cast<std::uint32_t>(got);
    SetStatus(status, FIL_OK);
}

void FilWrite(FilRecord* file, const void* data, std::uint32_t length, std::uint8_t* status) {
    if (!IsOpen(file) || (data == nullptr && length > 0))
        return SetStatus(status, FIL_SYSTEM_ERROR);
    if (!WriteAll(file->handle, static_cast<const char*>(data), length))
        return SetStatus(status, FIL_SYSTEM_ERROR);
    // The line feed is a separate write after the data. A call with length 0 therefore writes an
    // empty line.
    if (file->kind == FIL_KIND_TEXT && !WriteAll(file->handle, "\n", 1))
        return SetStatus(status, FIL_SYSTEM_ERROR);
    SetStatus(status, FIL_OK);
}

void FilSeek(FilRecord* file, std::uint32_t record, std::uint8_t* status) {
    if (!IsOpen(file)) return SetStatus(status, FIL_SYSTEM_ERROR);
    // Both factors are widened before multiplying. Record 3 of size 10 starts at byte 30; text and
    // byte files have record size 1, so there the number is a plain byte offset.
    const auto offset = static_cast<off_t>(record) * static_cast<off_t>(file->recordSize);
    if (::lseek(file->handle, offset, SEEK_SET) < 0) return SetStatus(status, FIL_SYSTEM_ERROR);
    SetStatus(status, FIL_OK);
}

void FilClose(FilRecord* file, std::uint8_t* status) {
    if (!IsOpen(file)) return SetStatus(status, FIL_SYSTEM_ERROR);
    // The descriptor is gone after close() whatever it reports, so a second FilClose must
    // not close a descriptor that has been handed out again.
    const int result = ::close(file->handle);
    file->handle = -1;
    SetStatus(status, result == 0 ? FIL_OK : FIL_SYSTEM_ERROR);
}

void FilLocate(const char* name, std::int32_t, char* path, std::uint32_t size,
               std::uint8_t* status) {
    if (path != nullptr && size > 0) {
        const std::size_t length = name == nullptr ? 0 : std::strlen(name);
        // One byte is kept for the terminator: with size 6, "abcdefgh" becomes "abcde". The check
        // for size above 0 keeps size - 1 from wrapping round.
        const std::size_t copied = std::min<std::size_t>(length, size - 1);
        if (copied > 0) std::memcpy(path, name, copied);
        path[copied] = '\0';
    }
    SetStatus(status, FIL_NOT_FOUND);
}

void FilResize(std::int32_t, std::int32_t, std::int32_t, std::uint8_t* status) {
    SetStatus(status, FIL_SYSTEM_ERROR);
}

}  // extern "C"
