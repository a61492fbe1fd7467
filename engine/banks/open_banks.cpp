// The open-bank table.
#include "banks/open_banks.h"

namespace quorin {

void InitBanks() {}
void CloseAllBanks() {}
void FindOpenBankFile(const filename&, bool& not_writable, bool& open) {
    not_writable = false;
    open = false;
}

}  // namespace quorin
