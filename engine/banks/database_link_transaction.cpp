// One transaction a command on each database bank it writes.
#include "banks/database_link_transaction.h"

#include <cstdint>
#include <cstring>

#include "banks/database_link_headers.h"
#include "banks/database_link_library.h"
#include "banks/database_link_search.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"

namespace quorin {

using namespace dblink;

namespace {

// Reports that the bank's writes of this command were rolled back, whatever the command's
// status; the command stays failed.
void ReportUndone(const bank_type& bank) {
    CommandStatus = 1;
    ReportErrorName(MakeKey8("DBUNDONE"), bank.bank_name);
    CommandStatus = 0;
}

}  // namespace

bool JoinCommandTransaction(int slot) {
    if (CommandStatus == 0) return false;
    if (!BankIo.command_open || slot < 1 || slot > MaxOpenBanks) return true;
    auto& open = DatabaseLink.in_transaction[static_cast<std::size_t>(slot)];
    if (open) return true;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr || r->begin_transaction == nullptr) return true;
    message_buffer messages;
    const std::int32_t result =
        r->begin_transaction(bank->connection, messages.data(), messages.size());
    // A driver without transaction steps writes each call in its own.
    if (result == CVN_NOT_SUPPORTED) return true;
    if (!Succeeded("CvnBeginTransaction", result, messages)) return false;
    open = true;
    return true;
}

void EndDatabaseTransaction(int slot) {
    if (slot < 1 || slot > MaxOpenBanks) return;
    auto& open = DatabaseLink.in_transaction[static_cast<std::size_t>(slot)];
    if (!open) return;
    open = false;
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return;
    // What the command wrote stays, as in a native bank, even when the command failed for
    // its own reasons (a DATABANK LIMIT reached); a transaction that a failed call of the
    // driver doomed is rolled back by the driver instead.
    message_buffer messages;
    const std::int32_t result =
        r->commit_transaction(bank->connection, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result == 0) return;
    RcLine("CvnCommitTransaction", result);
    ReportUndone(*bank);
}

namespace {

// Whether any slot has a transaction open, its flags read eight at a time: every command ends
// with this question, and nearly always with no database bank open.
bool AnyTransactionOpen() {
    const auto& open = DatabaseLink.in_transaction;
    static_assert(sizeof(bool) == 1);
    std::uint64_t any = 0;
    std::size_t at = 0;
    for (; at + sizeof any <= open.size(); at += sizeof any) {
        std::uint64_t word = 0;
        std::memcpy(&word, open.data() + at, sizeof word);
        any |= word;
    }
    for (; at < open.size(); ++at)
        any |= open[at] ? 1U : 0U;
    return any != 0;
}

}  // namespace

void EndDatabaseCommand() {
    ForgetSeriesDirectories(0);
    if (!AnyTransactionOpen()) return;
    // A slot with no transaction open costs one test, not a call.
    for (int slot = 1; slot <= MaxOpenBanks; ++slot)
        if (DatabaseLink.in_transaction[static_cast<std::size_t>(slot)])
            EndDatabaseTransaction(slot);
}

}  // namespace quorin
