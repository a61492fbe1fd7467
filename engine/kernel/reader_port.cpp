// The reader port's one instance; filled by the input reader.
#include "kernel/reader_port.h"

namespace quorin {

reader_port_type ReaderPort;

}  // namespace quorin
