// The port through which the banks tell what they did; the commands floor fills it and
// prints. Owns the installed listeners only.
#include "banks/bank_notices.h"

namespace quorin {

namespace {
bank_notice_port Notices;
}  // namespace

void SetBankNotices(bank_notice_port port) {
    Notices = std::move(port);
}

const bank_notice_port& BankNotices() {
    return Notices;
}

}  // namespace quorin
