// The lines the analyst sees of what the banks did on their own: the OPEN listing, a bank
// created or nearly full, a MULTIPLE bank closed, start-up short of its banks, the counts of
// COMPRESS. The banks tell it through their notice port; this unit writes it.
#pragma once

namespace quorin {

// Fills the banks' notice port with the writers below; start-up does it before the banks
// open.
void InstallBankNoticeLines();

}  // namespace quorin
