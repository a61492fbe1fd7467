// Connecting, opening and disconnecting database banks.
#include "banks/database_link_open.h"

#include <algorithm>
#include <memory>

#include "banks/database_link_library.h"
#include "banks/database_link_search.h"
#include "banks/database_link_texts.h"
#include "banks/database_link_transaction.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"

namespace quorin {

using namespace dblink;

namespace {

// Connects the bank in slot: failed when the connection or its writeable question failed
// (the connection then closed again), read_only when the source cannot be written.
void ConnectDatabaseBank(int slot, bool& failed, bool& read_only) {
    // Set first, so that each early return below counts as a failure; it is cleared once both
    // questions to the driver have succeeded.
    failed = true;
    read_only = false;
    bank_type* bank = BankAt(slot);
    const cvn_routines* r = Routines();
    if (bank == nullptr || r == nullptr) return;
    message_buffer messages;
    std::int32_t connection = 0;
    const std::string driver = PathText(bank->driver);
    std::int32_t result = r->connect(&connection, driver.c_str(), bank->login.c_str(),
                                     messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        RcLine("CvnConnect", result);
        return;
    }
    // Both are set before the next call because DisconnectDatabaseBank, used when that call fails,
    // skips a bank not marked connected and closes the connection by this number.
    bank->connection = connection;
    bank->connected = true;
    // A fresh buffer keeps the messages of the connect from being shown a second time.
    messages = message_buffer{};
    std::int32_t value = 0;
    result = r->writeable(connection, &value, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) {
        RcLine("CvnGetWriteable", result);
        // The connection would hold a driver slot for nothing.
        DisconnectDatabaseBank(slot);
        return;
    }
    failed = false;
    // Of the answers to a successful call, 2 alone marks the source as read-only; other values
    // leave the bank writable.
    read_only = value == 2;
}

// Fills the descriptor in slot and connects it. On failure the descriptor is released and
// the error is LINKFAIL with the file name (quiet: the command fails silently).
bool OpenDatabaseBank(const filename& file, int slot, bool quiet,
                      const database_open_options& options, bool& read_only) {
    auto bank = std::make_unique<bank_type>();
    bank->file = file;
    bank->external = true;
    bank->block_count = 1;
    bank->login = options.login;
    bank->driver = options.driver;
    // Stored in the table before connecting, because ConnectDatabaseBank reaches the descriptor
    // through its slot. From here the table owns it and the local pointer is empty.
    BankTable.banks[static_cast<std::size_t>(slot)] = std::move(bank);
    bool failed = true;
    ConnectDatabaseBank(slot, failed, read_only);
    if (failed) {
        // Frees the descriptor only; the open count and the search order were changed by
        // AttachDatabaseBank, which puts them back itself.
        BankTable.banks[static_cast<std::size_t>(slot)].reset();
        if (quiet) {
            CommandStatus = 0;
        } else {
            ReportErrorFile(MakeKey8("LINKFAIL"), file);
        }
        return false;
    }
    return true;
}

void AttachDatabaseBank(const database_open_request& request,
                        const database_open_options& options) {
    if (CommandStatus == 0) return;
    if (BankTable.count >= MaxOpenBanks) {
        ReportCommandError("MANYFILE");
        return;
    }
    // The new bank takes the slot after the last: with 3 banks open it gets slot 4, and for now
    // search position 4 as well.
    const int slot = BankTable.count + 1;
    SetOpenBankCount(slot);
    BankTable.order[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(slot);
    RecomputeSearchRanks();
    bool read_only = false;
    if (!OpenDatabaseBank(request.file, slot, false, options, read_only)) {
        // Undoes the three steps above, so a failed open leaves the count and the search order as
        // they were.
        BankTable.order[static_cast<std::size_t>(slot)] = 0;
        SetOpenBankCount(slot - 1);
        RecomputeSearchRanks();
        return;
    }
    bank_type* bank = BankAt(slot);
    bank->bank_name = request.bank_name;
    // A source that cannot be written is protected even without the PROTECT option, so writes to
    // it are refused before they reach the driver.
    bank->is_protected = options.PROTECT || read_only;
    bank->AUTO = options.AUTO;
    if (options.PRIMARY) {
        SetSearchPosition(slot, 1);
    } else if (BankTable.order[1] == slot) {
        // The new bank was entered at the position equal to its slot, so it comes first only as
        // slot 1, with no other bank open; the literal 1 is that same slot.
        SetSearchPosition(1, 1);
    } else {
        // Goes right behind the first bank, which remains the one that writes naming no bank go
        // to.
        SetSearchPosition(slot, 2);
    }
}

// Compares the path texts without regard to case. The paths are not resolved, so two different
// spellings of one location count as different files.
bool SameFile(const filename& a, const filename& b) {
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), UpperCase);
        return s;
    };
    return upper(PathText(a)) == upper(PathText(b));
}

}  // namespace

void OpenExternalBanks(const std::vector<database_open_request>& requests,
                       const database_open_options& options) {
    if (CommandStatus == 0 || requests.empty()) return;
    // Writing the headers can itself fail the command, hence the second test of the status.
    FlushBankHeaders();
    if (CommandStatus == 0) return;
    if (options.PRIMARY && options.PROTECT) {
        ReportCommandError("BADCOMBO");
        return;
    }
    if (options.PRIMARY && requests.size() > 1) {
        ReportCommandError("ONEPRIMA");
        return;
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const database_open_request& request = requests[i];
        for (int reserved = 1; reserved <= 2; ++reserved) {
            const bank_type* bank = BankAt(reserved);
            // WORK and SUPPORT are never given up to a database bank of their name.
            if (bank != nullptr && (SameFile(bank->file, request.file) ||
                                    FindBankSlot(request.bank_name) == reserved)) {
                ReportCommandError("RSVDFILE");
                return;
            }
        }
        // Compares with earlier requests alone, which covers each pair once: for three requests, 1
        // with 0, then 2 with 0 and 1.
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(requests[j].file, request.file) ||
                requests[j].bank_name == request.bank_name) {
                ReportCommandError("SAMEPREF");
                return;
            }
        }
    }
    // An open bank of the same name is replaced. This follows the checks above, so a request they
    // refuse closes nothing, and precedes the count check because each bank removed gives back a
    // slot.
    for (const database_open_request& request : requests)
        RemoveBankByName(request.bank_name);
    if (BankTable.count + static_cast<int>(requests.size()) > MaxOpenBanks) {
        ReportCommandError("MANYFILE");
        return;
    }
    // Opened last to first because each bank is placed at position 2 and pushes the earlier ones
    // back: A, B, C are opened as C, B, A and end in the order A, B, C behind the first bank. The
    // first failure stops the loop.
    for (auto it = requests.rbegin(); it != requests.rend() && CommandStatus == 1; ++it)
        AttachDatabaseBank(*it, options);
    RecomputeSearchRanks();
}

void DisconnectDatabaseBank(int slot) {
    bank_type* bank = BankAt(slot);
    // Ignores banks that are not databases and ones already disconnected, so calling it twice, or
    // for any slot, does no harm.
    if (bank == nullptr || !bank->external || !bank->connected) return;
    ForgetSeriesDirectories(slot);
    // The transaction has to end while the connection is still open.
    EndDatabaseTransaction(slot);
    // Cleared before the driver is called, so a disconnect that fails is not tried again.
    bank->connected = false;
    const cvn_routines* r = Routines();
    if (r == nullptr) return;
    message_buffer messages;
    const std::int32_t result = r->disconnect(bank->connection, messages.data(), messages.size());
    ShowMessages(result, messages);
    if (result != 0) RcLine("CvnDisconnect", result);
}

bool RemoveBankByName(const Name16& name) {
    const int slot = FindBankSlot(name);
    // Slots 1 and 2 are reserved and are not closed by name.
    if (slot <= 2) return false;
    // Must come before the slot is closed, as it needs the connection number kept in the
    // descriptor.
    DisconnectDatabaseBank(slot);
    CloseBankSlot(slot);
    return true;
}

}  // namespace quorin
