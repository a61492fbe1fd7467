// The texts of the client stub's result codes: its own string table (7000 + code), the text
// of a code's range when the code has none of its own, and the engine's processing error.
#include <algorithm>
#include <cstring>
#include <map>

#include "client/srvlink.h"

namespace {

// Turns a result code into readable text in the caller's buffer. SrvCommError looks for the code's
// own string first, then for the string of its range, and Place cuts the text to the buffer and
// terminates it. SrvError puts one fixed text through the same Place. The table is a
// function-local static, built on first use and only read after that, so the routines can be
// called in either order.
const std::map<int, const char*>& StringTable() {
    static const std::map<int, const char*> table = {
        {6999, "Client/server communications error."},
        {7000, "Remote procedure call error."},
        {7016, "Network error."},
        {7019, "The host connection has been broken."},
        {7020, "Can't start network support."},
        {7021, "Network subsystem is not ready."},
        {7022, "Network subsystem is down."},
        {7023, "Network subsystem is currently unreachable."},
        {7024, "Unknown or invalid host name."},
        {7025, "Unknown or invalid service name."},
        {7026, "Requested network protocol not supported."},
        {7027, "Host/service not available."},
        {7028, "Service name is already in use."},
        {7029, "No more network connections can be made."},
        {7030, "Service provider is busy or not available."},
        {7031, "Connection attempt failed due to timeout."},
        {7064, "Server connection error."},
        {7065, "User Name does not exist on the host."},
        {7066, "Wrong Password was specified for User Name."},
        {7067, "Working Directory does not exist or is invalid."},
        {7068, "Could not set an environment variable."},
        {7069, "Could not create spool file."},
        {7070, "Could not start server program - pipe error."},
        {7071, "Could not start server program - fork error."},
        {7072, "The program does not exist."},
        {7073, "The user is not permitted to execute this program."},
        {7074, "The program is not an executable file."},
        {7075, "The host has insufficient memory to run this program."},
        {7076, "Could not run server program."},
        {7077, "Can not communicate with server program."},
        {7096, "Server sharing error."},
        {7097, "Maximum number of clients already share this server session."},
        {7104, "Server attachment error."},
        {7105, "Wrong attachment key was specified for this server location."},
        {7112, "Server disconnect rejected."},
        {7113, "You must STOP the server session before disconnecting."},
        {7128, "Error during server communications."},
    };
    return table;
}

// The string of the code's range.
int RangeString(int code) {
    // Codes that no range holds (below 0, 120 to 127, above 191) end at 6999. Code 40 has no
    // string of its own, so it comes here and gets 7016, "Network error."
    if (code >= 0 && code <= 15) return 7000;
    if (code >= 16 && code <= 63) return 7016;
    if (code >= 64 && code <= 95) return 7064;
    if (code >= 96 && code <= 103) return 7096;
    if (code >= 104 && code <= 111) return 7104;
    if (code >= 112 && code <= 119) return 7112;
    if (code >= 128 && code <= 191) return 7128;
    return 6999;
}

// Places text cut to size bytes with its terminating 0; the characters placed.
std::int16_t Place(const char* text, std::int16_t size, char* buffer) {
    // This test has to come first: with size 0, the size - 1 below would turn into a huge unsigned
    // number and no longer limit the copy.
    if (buffer == nullptr || size <= 0) return 0;
    // One byte is kept for the terminator. With size 8, the 14 characters of "Network error." are
    // cut to n = 7: "Network" is copied and buffer[7] gets the 0.
    const std::size_t n =
        std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    // n is at most size - 1, so at most 32766, and the cast loses nothing.
    return static_cast<std::int16_t>(n);
}

}  // namespace

extern "C" {

std::int16_t SrvCommError(std::int16_t code, std::int16_t size, char* buffer) {
    const auto& table = StringTable();
    // The sum is an int, so no 16-bit code overflows it. Code 19 finds 7019; code -1 finds 6999
    // directly, without the range step.
    auto found = table.find(7000 + code);
    if (found == table.end()) found = table.find(RangeString(code));
    // Guards the dereference below in case RangeString and the table ever disagree on a key. The 0
    // returned here doesn't count the general text that was placed.
    if (found == table.end()) {
        Place("Communications error.", size, buffer);
        return 0;
    }
    return Place(found->second, size, buffer);
}

// The code is ignored: the same text is placed for each value, and the result is the number of
// characters that fitted.
std::int16_t SrvError(std::int16_t, std::int16_t size, char* buffer) {
    return Place("Server processing error.", size, buffer);
}

}  // extern "C"
