// The conversation with the DDE bridge program: a request file it reads, an answer file it
// writes, both in the folder it is started in.
#pragma once

#include <string>

namespace quorin::invoke {

inline constexpr const char* kDdeBridge = "zoltdde";
inline constexpr const char* kDdeRequestFile = "ZOLTDDE.DAT";
inline constexpr const char* kDdeResultFile = "ZOLTDDE.LST";

// Writes the request (operation, time-out in tenths, topic, item, data), runs the bridge in a
// private folder of this request's own and waits for it, and reads its answer: true with the
// result when the answer repeats the four request lines and holds a non-empty result.
bool RunDdeRequest(const std::string& operation, int timeout, const std::string& topic,
                   const std::string& item, const std::string& data, std::string& result);

}  // namespace quorin::invoke
