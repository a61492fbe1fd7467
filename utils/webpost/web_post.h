// WebPost: one HTTP or HTTPS address opened, its request sent and the answer left unread; the
// result says only whether the address could be opened. The scheme check is shared with the
// web message client's routines (client_routines.h).
#pragma once

#include <cstdint>
#include <string>

namespace quorin::utils {

// Request flags: reload from the server, transfer as text, and the secure flag HTTPS adds.
inline constexpr std::uint32_t WebFlagReload = 0x80000000u;
inline constexpr std::uint32_t WebFlagAscii = 0x00000001u;
inline constexpr std::uint32_t WebFlagSecure = 0x00800000u;

inline constexpr int WebPostOpened = 0;
inline constexpr int WebPostFailed = -1;
inline constexpr int WebPostUnknownProtocol = -7;

// The scheme is the text before the first ":" (all of it without one), in any case: "HTTP"
// gives 0, "HTTPS" adds the secure flag and gives 0; another gives -7 with "Unknown Internet
// Protocol '<scheme>' in MQ Web location" in `error`.
int CheckWebProtocol(const std::string& address, std::uint32_t& flags, std::string& error);

// The agent the request names.
inline constexpr const char* WebPostAgent = "ZLQ Client";

}  // namespace quorin::utils

extern "C" {
// 0 when the address was opened (whatever the server answered), -7 for a scheme other than
// HTTP or HTTPS, -1 when no answer came (refused, unreachable, an untrusted certificate).
std::int32_t WebPost(const char* address);
}
