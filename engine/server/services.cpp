// Hands a request to the group of services that owns its code.
#include "server/services.h"

#include "server/data_services.h"
#include "server/file_services.h"
#include "server/lookup_services.h"

namespace quorin {

bool RunClientService(std::uint8_t code, RpcHandle* channel) {
    return RunLookupService(code, channel) || RunDataService(code, channel) ||
           RunFileService(code, channel);
}

}  // namespace quorin
