// The client port's one instance; filled by the host.
#include "kernel/client_port.h"

namespace quorin {

client_port_type ClientPort;

}  // namespace quorin
