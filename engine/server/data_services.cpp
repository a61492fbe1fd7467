// Placeholder until the data services are built: no code is served here yet.
#include "server/services.h"

namespace quorin {

bool RunDataService(std::uint8_t, RpcHandle*) {
    return false;
}

}  // namespace quorin
