// The headline of a client-link result code's range, as every client program titles its
// reports of a failed call. The code is taken as a signed 16-bit number.
#pragma once

#include <cstdint>

namespace quorin::client {

inline const char* SrvErrorRangeTitle(int code) {
    const int c = static_cast<std::int16_t>(code);
    if (c >= 0 && c <= 15) return "Remote Procedure Call Error";
    if (c >= 16 && c <= 63) return "Network Error";
    if (c >= 64 && c <= 95) return "Server Connection Error";
    if (c >= 96 && c <= 103) return "Server Sharing Error";
    if (c >= 104 && c <= 111) return "Server Attachment Error";
    if (c >= 112 && c <= 119) return "Server Disconnect Rejected";
    if (c >= 128 && c <= 191) return "Error During Server Communications";
    return "Error During Communications";
}

}  // namespace quorin::client
