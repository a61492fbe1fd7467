// The open-bank table.
#include "banks/open_banks.h"

namespace quorin {

void InitBanks() {}
void CloseAllBanks() {}

}  // namespace quorin
