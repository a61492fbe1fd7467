// File search paths and file access.
#include "kernel/file_search.h"

namespace quorin {

void InitDriveTable() {}

}  // namespace quorin
