// The port through which the banks tell what they did on their own (a listing, a new, unclosed
// or nearly full bank, start-up's banks, rebuild counts). The banks never print: the commands
// floor fills the port at start-up and writes the lines; until then the banks tell nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "kernel/engine_types.h"

namespace quorin {

enum class StartupFailure : std::uint8_t {
    NoSupportBank,      // start-up goes on without it
    WorkBankProtected,  // the rest are fatal
    WorkBankNotCreated,
    WorkBankNotOpened,
};

struct bank_notice_port {
    // A bank opened with a listing, its label when it has one (before its size is judged).
    std::function<void(int slot, bool labelled, std::string_view label)> listed;
    std::function<void(const filename& file)> created;
    // A writable bank whose header does not match its file: it was not closed last time.
    std::function<void(int slot)> not_closed;
    // A writable bank whose journal was not applied whole when it opened: an entry did not
    // read whole, or its records were not whole on the bank (foreign: the journal belongs to
    // another file of that name and none of it was applied).
    std::function<void(int slot, bool foreign)> journal_stopped;
    // A bank at 75% of the largest possible size or more.
    std::function<void(const filename& file, std::int64_t percent)> nearly_full;
    std::function<void(const Name16& bank)> multiple_closed;
    std::function<void()> work_opened;
    std::function<void(StartupFailure failure)> startup_failed;
    // A start-up file in the current folder that another user could have written, not taken.
    std::function<void(const filename& file)> not_owned;
    // A rebuild asked to count: once before the first count, then a count for each index
    // (the versions', then each version's, headed by its name), then the objects' total.
    std::function<void()> counting;
    std::function<void(std::string_view head, std::int64_t count)> counted;
    std::function<void(std::int64_t objects)> totalled;
    // A line of what a database driver said, lead included (not an error).
    std::function<void(std::string_view line)> database_line;
    // A rebuild in place that stopped short left the bank's old index in force.
    std::function<void(std::string_view bank)> kept;
};

void SetBankNotices(bank_notice_port port);
const bank_notice_port& BankNotices();

// Tells one notice, when someone listens for it.
template <typename Notice, typename... Args>
void TellBankNotice(Notice bank_notice_port::*notice, Args&&... args) {
    const auto& listener = BankNotices().*notice;
    if (listener) listener(std::forward<Args>(args)...);
}

}  // namespace quorin
