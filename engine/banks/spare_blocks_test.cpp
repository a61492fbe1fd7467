// The index blocks a rebuild of a too-deep subtree gives up are held in memory by their bank
// and taken again for its next writes, so the file does not grow while they wait. They belong
// to that bank's file alone: another bank opening or closing leaves them; only the bank's own
// file closing or opening again forgets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "banks/bank_maintenance.h"
#include "banks/object_bodies.h"
#include "banks/object_bodies_test_util.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

class SpareBlocks : public BodiesTest {
  public:
    using BodiesTest::FileAt;
    using BodiesTest::FixtureBank;
    using BodiesTest::NewBanks;
    using BodiesTest::PathOf;

  protected:
    void SetUp() override {
        BodiesTest::SetUp();
        NewBanks({"WORK"});
    }

    static std::string Name(int n) {
        char name[16];
        std::snprintf(name, sizeof name, "S%06d", n);
        return name;
    }

    // One command storing a new series of the next ascending name.
    void StoreNext() {
        const std::string name = Name(next_++);
        BeginCommandBlocks();
        target_node* node = Add("WORK", name, false);
        LocateAllTargets();
        ASSERT_NE(node, nullptr);
        ReserveSeriesRange(*node, 10, 12);
        series_type* record = SeriesRecord(node->pool_slot);
        ASSERT_NE(record, nullptr);
        for (int i = 0; i < 3; ++i)
            record->values()[i] = next_ + i;
        StorePoolSeries(*node, 10, 12, std::nullopt, std::nullopt, Settings.write_modes, false);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        EndCommandBlocks();
        NextCommand();
    }

    // Ascending names grow the index down its right edge until a subtree is rebuilt; stops
    // at the first command that leaves WORK with blocks set aside.
    std::vector<std::int32_t> WriteUntilSpare() {
        const bank_type& work = *BankAt(1);
        for (int n = 0; n < 20000 && !HasSpare(work); ++n) {
            StoreNext();
            if (HasFatalFailure()) return {};
        }
        std::vector<std::int32_t> spare = Spare(work);
        EXPECT_FALSE(spare.empty()) << "no subtree was rebuilt";
        return spare;
    }

    static bool HasSpare(const bank_type& bank) {
        return !bank.spare_blocks.empty() || !bank.spare_unsynced.empty();
    }

    static std::vector<std::int32_t> Spare(const bank_type& bank) {
        std::vector<std::int32_t> all = bank.spare_blocks;
        all.insert(all.end(), bank.spare_unsynced.begin(), bank.spare_unsynced.end());
        std::sort(all.begin(), all.end());
        return all;
    }

    int next_ = 0;
};

// What happens in the session between the rebuild and WORK's next write.
struct BetweenCase {
    const char* what;
    bool kept;
    void (*run)(SpareBlocks& test);
};

TEST_F(SpareBlocks, AreKeptThroughOtherBanksFilesAndForgottenWithTheirOwn) {
    const BetweenCase cases[] = {
        {"another bank opened and closed", true,
         [](SpareBlocks& t) {
             const int slot =
                 t.FixtureBank("OTHER", {fixture::Series("Z", 100, 10, {7, 8, 9}, "", "")});
             ASSERT_EQ(slot, 2);
             CloseBankSlot(slot);
         }},
        {"a new bank created and closed", true,
         [](SpareBlocks& t) {
             t.NewBanks({"FRESH"});
             CloseBankSlot(BankTable.count);
             std::remove(t.PathOf("FRESH").c_str());
         }},
        {"a compress target made and finished", true,
         [](SpareBlocks& t) {
             target_bank_type target;
             target.path = t.PathOf("PACKED");
             target.temp_path = t.PathOf("BUILDING");
             ASSERT_TRUE(CreateBank(t.FileAt("BUILDING"), TargetBankSlot, false, true));
             target.created = true;
             FinishTargetBank(target, true);
             ASSERT_EQ(CommandStatus, 1);
         }},
        {"its own file closed and opened again", false,
         [](SpareBlocks&) {
             const filename file = BankAt(1)->file;
             if (BankAt(1)->changed) WriteBankHeader(1);
             bool error = false;
             CloseBankFile(1, error, true);
             ASSERT_FALSE(error);
             OpenBankFile(1, file, true, true, error, false);
             ASSERT_FALSE(error);
         }},
    };
    for (const BetweenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::int32_t> spare = WriteUntilSpare();
        ASSERT_FALSE(spare.empty());
        c.run(*this);
        ASSERT_FALSE(HasFatalFailure());
        NextCommand();
        const bank_type& work = *BankAt(1);
        const std::int32_t blocks = work.block_count;
        if (!c.kept) {
            EXPECT_FALSE(HasSpare(work));
            continue;
        }
        EXPECT_EQ(Spare(work), spare);
        // The next object takes blocks set aside instead of growing the file.
        StoreNext();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(work.block_count, blocks);
        const int record = fixture::FindObject(OnDisk("WORK"), Name(next_ - 1), TypeSeries);
        EXPECT_TRUE(std::binary_search(spare.begin(), spare.end(), record)) << record;
    }
    // Every object written is on the disk with its values.
    fixture::Bank disk = OnDisk("WORK");
    for (int n = 0; n < next_; ++n) {
        const fixture::ReadSeries s =
            fixture::ReadSeriesAt(disk, fixture::FindObject(disk, Name(n), TypeSeries));
        ASSERT_TRUE(s.ok) << Name(n);
        EXPECT_EQ(s.values, (std::vector<double>{n + 1.0, n + 2.0, n + 3.0})) << Name(n);
    }
}

}  // namespace
}  // namespace quorin
