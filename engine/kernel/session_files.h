// OBEY files, options files and STOP.
#pragma once

#include <string_view>

#include "kernel/engine_types.h"

namespace quorin {

// Pushes the file as an OBEY source when it is found; a missing file is skipped silently.
void OpenObeyFile(std::string_view name, std::string_view extension, const Key8& key);

}  // namespace quorin
