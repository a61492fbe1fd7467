// Placeholder for the request services: none is built yet, so every such request is refused
// by a reset of the channel, which the client sees as a failed call.
#include "server/services.h"

namespace quorin {

bool RunClientService(std::uint8_t, RpcHandle*) {
    return false;
}

}  // namespace quorin
