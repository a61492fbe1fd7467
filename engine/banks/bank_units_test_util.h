// Test-only: starting and stopping the units that bank tests and bank fuzzers stand on, and
// naming and ordering the banks they open. Free of any test framework, so that the fuzzers
// share it too. Included by tests and fuzzers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "banks/bank_notice_lines.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin::fixture {

// The units below the banks, started in start-up order.
inline void StartBaseUnits() {
    InstallClientPort();
    InstallWordTables();
    InitCharTables();
    InitProductIdentity();
    InitSupportName();
    InitOutput();
    InitMessages();
    InitMemoryPools();
    InitStringMemory();
}

// No bank open, the bank table empty and record I/O afresh.
inline void StartBankUnits() {
    InstallBankNoticeLines();
    SetMessageTextSource(ReadSupportMessageText);
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
}

// Messages show their keys only: no message file is read.
inline void SilenceMessageTexts() {
    SetMessageTextSourceForTest(
        [](const Key8&, std::uint8_t, char(&)[MessageTextSize]) { return false; });
}

// A command under way, as the command loop starts one, that shows message keys only.
inline void StartQuietCommand() {
    CommandStatus = 1;
    CommandLoop.command_ended = 1;
    CommandLoop.current_code = CmdEXEC;
    ResetMessageRecord();
    SilenceMessageTexts();
}

// Closes the banks and frees what the last command held.
inline void StopBankUnits() {
    CloseAllBanks();
    ClearTargets();
    ResetCodeMemory();
    FreeAllStrings();
}

// The bank file of the name in the folder.
inline filename BankFileIn(const std::string& folder, const std::string& name) {
    filename file;
    file.directory = folder + "/";
    file.name = name;
    file.extension = MakeName16("BNK");
    return file;
}

// The open bank in the slot joins the search order, last.
inline void JoinSearchOrder(int slot) {
    const int count = BankTable.count + 1;
    BankTable.order[static_cast<std::size_t>(count)] = static_cast<std::uint8_t>(slot);
    SetOpenBankCount(count);
    RecomputeSearchRanks();
}

}  // namespace quorin::fixture
