// The open-bank table: WORK, SUPPORT and the banks a session opens.
#pragma once

#include "kernel/engine_types.h"

namespace quorin {

void InitBanks();
void CloseAllBanks();

// Whether the file is the file of an open bank, and if so whether it cannot be written.
void FindOpenBankFile(const filename& file, bool& not_writable, bool& open);

}  // namespace quorin
