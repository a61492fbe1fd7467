// The request services that the request loop hands a request to: lookups, data, files and
// system requests. The loop owns the channel; a service reads its request items, checks the
// end of the message and writes its reply.
#pragma once

#include <cstdint>

#include "portlib/rpc_stream.h"

namespace quorin {

// Serves request code (2 to 35 but 16, 23 and 35) on the channel. False when the engine has
// no service for the code: the loop then resets the channel, as for an unknown code.
bool RunClientService(std::uint8_t code, RpcHandle* channel);

}  // namespace quorin
