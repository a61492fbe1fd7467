// The open-bank table: WORK, SUPPORT and the banks a session opens.
#pragma once

namespace quorin {

void InitBanks();
void CloseAllBanks();

}  // namespace quorin
