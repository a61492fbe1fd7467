// Test-only: a fixture base for bank unit tests that keeps bank files in a temporary folder
// per test and captures the screen. Starting the units is in bank_units_test_util.h; what
// each test adds on top (keywords, message texts, more units) stays with it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_units_test_util.h"
#include "banks/open_banks.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin::fixture {

// A test whose bank files live in its own temporary folder, with the screen captured.
class BankFolderTest : public ::testing::Test {
  protected:
    filename FileAt(const std::string& name) const { return BankFileIn(folder_.Path(), name); }
    std::string PathOf(const std::string& name) const { return folder_.File(name + ".BNK"); }
    Bank OnDisk(const std::string& name) const { return Bank::Load(PathOf(name)); }

    static void JoinSearchOrder(int slot) { fixture::JoinSearchOrder(slot); }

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
