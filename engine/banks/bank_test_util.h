// Test-only: the set-up that bank unit tests share: the units they stand on started afresh,
// and a fixture base that keeps bank files in a temporary folder per test and captures the
// screen. What each test adds on top (keywords, message texts, more units) stays with it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "banks/bank_fixture_test_util.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/startup.h"
#include "kernel/texts.h"

namespace quorin::fixture {

// The units below the banks, started in start-up order.
inline void StartBaseUnits() {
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
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
}

// Messages show their keys only: no message file is read.
inline void SilenceMessageTexts() {
    SetMessageTextSourceForTest(
        [](const Key8&, std::uint8_t, char(&)[MessageTextSize]) { return false; });
}

// Closes the banks and frees what the last command held.
inline void StopBankUnits() {
    CloseAllBanks();
    ClearTargets();
    ResetCodeMemory();
    FreeAllStrings();
}

// A test whose bank files live in its own temporary folder, with the screen captured.
class BankFolderTest : public ::testing::Test {
  protected:
    filename FileAt(const std::string& name) const {
        filename file;
        file.directory = folder_.Path() + "/";
        file.name = name;
        file.extension = MakeName16("BNK");
        return file;
    }
    std::string PathOf(const std::string& name) const { return folder_.File(name + ".BNK"); }
    Bank OnDisk(const std::string& name) const { return Bank::Load(PathOf(name)); }

    // The open bank in the slot joins the search order, last.
    static void JoinSearchOrder(int slot) {
        int count = BankTable.count + 1;
        BankTable.order[static_cast<std::size_t>(count)] = static_cast<std::uint8_t>(slot);
        SetOpenBankCount(count);
        RecomputeSearchRanks();
    }

    // New banks in the next slots, in that search order; the first of all is primary.
    void NewBanks(std::initializer_list<const char*> names) {
        int slot = BankTable.count;
        for (const char* name : names) {
            ++slot;
            ASSERT_TRUE(CreateBank(FileAt(name), slot, false, true));
            BankAt(slot)->bank_name = MakeName16(name);
            JoinSearchOrder(slot);
        }
        screen_.clear();
    }

    TempFolder folder_;
    ScreenCapture screen_;
};

}  // namespace quorin::fixture
