// The request services that the request loop hands a request to: lookups and descriptions,
// data, and files and system requests. The loop owns the channel; a service reads its request
// items, checks the end of the message, runs, and writes its reply.
#pragma once

#include <cstdint>

#include "portlib/rpc_stream.h"

namespace quorin {

// Serves request code (2 to 35 but 16, 23, 24 and 35, which the loop serves itself) on the
// channel. False when the engine has no service for the code: the loop then resets the
// channel, as for an unknown code. True once the service took the request, even when the
// exchange failed (the loop sees the channel status and resets or closes the client).
bool RunClientService(std::uint8_t code, RpcHandle* channel);

// The three groups; each answers false for a code that is not its own.
// Lookups and descriptions: 2, 3, 4, 6, 9, 10, 11, 12, 13, 14, 15, 17.
bool RunLookupService(std::uint8_t code, RpcHandle* channel);
// Data: 5, 7, 8, 18, 19, 20, 32, 33, 34.
bool RunDataService(std::uint8_t code, RpcHandle* channel);
// Files and system: 21, 22, 25, 26, 27, 28, 29, 30, 31.
bool RunFileService(std::uint8_t code, RpcHandle* channel);
// Closes the binary files that the client of this channel opened and left open.
void CloseClientFiles(RpcChannel* client);

}  // namespace quorin
