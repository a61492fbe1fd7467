// Placeholder until the lookup services are built: no code is served here yet.
#include "server/services.h"

namespace quorin {

bool RunLookupService(std::uint8_t, RpcHandle*) {
    return false;
}

}  // namespace quorin
