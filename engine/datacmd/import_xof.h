// The reader of XOF and XNC files for IMPORT. It reads the file's lines held in the state and
// stores each series through the shared rules of interchange.h; false status after an error.
#pragma once

#include "datacmd/interchange.h"

namespace quorin {

void ImportXof(import_state_type& state);

}  // namespace quorin
