// The lines the analyst sees of what the banks did on their own (the OPEN listing, a new,
// unclosed or nearly full bank, a MULTIPLE bank closed, start-up's banks, COMPRESS counts),
// written for the banks' notice port. Owns their wording and layout only.
#pragma once

namespace quorin {

// Fills the banks' notice port with the writers below; start-up does it before the banks
// open.
void InstallBankNoticeLines();

}  // namespace quorin
