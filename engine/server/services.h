// The request services that the request loop hands a request to: lookups and descriptions
// (lookup_services), data (data_services), and files and system requests (file_services). The
// loop owns the channel; a service reads its request items, checks the end of the message,
// runs, and writes its reply.
#pragma once

#include <cstdint>

#include "portlib/request_codes.h"
#include "portlib/rpc_stream.h"

namespace quorin {

// Serves the request whose code byte (a RequestCode) was read from the channel; the loop
// serves Disconn, Execute, Share, Config and SignalSetup itself. False when the engine has no
// service for the code: the loop then resets the channel, as for an unknown code. True once the
// service took the request, even when the exchange failed (the loop sees the channel status and
// resets or closes the client).
bool RunClientService(std::uint8_t code, RpcHandle* channel);

}  // namespace quorin
