// The message table of the runtime packages and Message, which turns a status into text.
#include "portlib/message_table.h"

#include "portlib/number_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace quorin::portlib {
namespace {

// A text's position is its code, so a line inserted in the middle would shift the message of every
// later code. The array takes its length from the list: codes 0 to 18 have texts, and 19 is the
// first to get the numbered form.
constexpr std::array NamedPipeTexts = {
    "No error.",
    "End of data on named pipe.",
    "Program interrupt terminated named pipe operation.",
    "Named pipe is broken.",
    "Can't start named pipe system.",
    "Named pipe network subsystem is not ready.",
    "Named pipe network subsystem is down.",
    "Named pipe network subsystem is currently unreachable.",
    "Unknown host name for named pipe.",
    "Unknown service name for named pipe.",
    "Specified protocol is not supported on named pipe.",
    "Invalid name for named pipe.",
    "Local named pipe name is already in use.",
    "Too many named pipes.",
    "Named pipe connection attempt was rejected.",
    "Named pipe connection attempt timed out.",
    "Signal was received on named pipe.",
    "Signal was not received on named pipe.",
    "Unread data on named pipe had to be discarded.",
};

constexpr std::array FileTexts = {
    "No error.",
    "File not found.",
    "File already exists.",
    "No read access to file.",
    "No write access to file.",
    "Operation invalid for kind of file.",
    "End of file.",
    "File system error.",
};

constexpr std::array TextInputTexts = {
    "No error.",
    "Too many levels of input.",
    "Input exhausted.",
    "Wrong token type encountered.",
    "Unknown token type encountered.",
    "I/O error reading text from file.",
    "I/O error reading text from named pipe.",
};

constexpr std::array RpcTexts = {
    "No error.",
    "Reset requested on RPC channel.",
    "End of RPC data reached.",
    "RPC send/receive kind mismatch.",
    "More RPC data remains to be read.",
    "Named pipe I/O error on RPC channel.",
};

// Code 1 has no text of its own.
constexpr std::array<const char*, 8> IpcTexts = {
    "No error.",
    nullptr,
    "Invalid name for IPC resource.",
    "Too many pipes.",
    "Pipe is broken.",
    "Too many semaphores.",
    "Semaphore set already exists.",
    "Semaphore set not found or name invalid.",
};

// A template because each table's length is part of its type. Null stands both for a code past the
// end and for a gap inside the table, such as IPC code 1, so the caller handles the two alike.
template <typename Table>
const char* Lookup(const Table& table, std::uint32_t code) {
    return code < table.size() ? table[code] : nullptr;
}

// Null means the package has no wording here, and Message then names it by number. Package 0 has a
// prefix but no table, so its codes always come out numbered, even code 0.
const char* PackagePrefix(std::uint8_t package) {
    switch (package) {
        case 0:
            return "Error, code ";
        case 1:
            return "Named pipe error, code ";
        case 2:
            return "File error, code ";
        case 3:
            return "Text input error, code ";
        case 4:
            return "RPC error, code ";
        case 5:
            return "IPC error, code ";
        default:
            return nullptr;
    }
}

// A number right-aligned in 5 characters; a longer one stands unpadded.
std::string NumberField(std::uint32_t value) {
    // The longest 32-bit number, 4294967295, takes 10 digits and a terminator.
    char digits[16];
    if (value <= static_cast<std::uint32_t>(INT32_MAX)) {
        EncInt(static_cast<std::int32_t>(value), 5, digits, sizeof digits);
    } else {
        // Beyond EncInt's signed range: still the unsigned code, never a negative number.
        std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    }
    return digits;
}

// Appends text to a terminated buffer of size bytes, cut to the room left before the last byte.
class BoundedText {
  public:
    // Keeps the caller's pointer, so the buffer must outlive this object. Terminating at once
    // leaves a valid empty string even if nothing is appended; with size 0 not a single byte is
    // written.
    BoundedText(char* buffer, std::uint32_t size) : buffer_(buffer), size_(size) {
        if (size_ > 0) buffer_[0] = '\0';
    }
    void Append(std::string_view piece) {
        if (size_ == 0) return;
        // Cannot wrap, because length_ never passes size_ - 1. With size 27, the 23 characters of
        // "Named pipe error, code " leave room for 3, so of "   99" only the three blanks are
        // copied.
        std::size_t room = size_ - 1 - length_;
        std::size_t taken = piece.size() < room ? piece.size() : room;
        std::memcpy(buffer_ + length_, piece.data(), taken);
        length_ += taken;
        buffer_[length_] = '\0';
    }
    bool HasRoomFor(std::size_t characters) const {
        // The size test comes first because size_ - 1 would wrap at 0. After 28 characters, size
        // 29 has no room for one more, while size 30 does.
        return size_ > 0 && length_ + characters <= size_ - 1;
    }

  private:
    char* buffer_;
    std::size_t size_;
    // Characters written so far, without the terminator, and so also the offset where the next
    // piece starts.
    std::size_t length_ = 0;
};

}  // namespace

// Null covers a package without a table as well as a code without a text; Message falls back to
// the numbered form for both.
const char* MessageTableText(std::uint8_t package, std::uint32_t code) {
    switch (package) {
        case 1:
            return Lookup(NamedPipeTexts, code);
        case 2:
            return Lookup(FileTexts, code);
        case 3:
            return Lookup(TextInputTexts, code);
        case 4:
            return Lookup(RpcTexts, code);
        case 5:
            return Lookup(IpcTexts, code);
        default:
            return nullptr;
    }
}

}  // namespace quorin::portlib

extern "C" void Message(std::uint8_t package, std::uint32_t code, char* buffer,
                        std::uint32_t size) {
    using namespace quorin::portlib;
    if (buffer == nullptr) return;
    BoundedText text(buffer, size);
    if (const char* known = MessageTableText(package, code)) {
        // Cut rather than overrun a buffer shorter than the longest text.
        text.Append(known);
        // Table texts bring their own full stop, so they must not reach the one added at the end.
        return;
    }
    if (const char* prefix = PackagePrefix(package)) {
        text.Append(prefix);
    } else {
        // Packages without a prefix, 6 and up, show their number in the same padded field as the
        // code: package 9 with code 3 gives "Error from package #    9, code     3."
        text.Append("Error from package #");
        text.Append(NumberField(package));
        text.Append(", code ");
    }
    text.Append(NumberField(code));
    if (text.HasRoomFor(1)) text.Append(".");
}
