// Placeholder until the file services are built: no code is served here yet.
#include "server/services.h"

namespace quorin {

bool RunFileService(std::uint8_t, RpcHandle*) {
    return false;
}

}  // namespace quorin
