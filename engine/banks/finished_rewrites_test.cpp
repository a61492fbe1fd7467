// Rewrites inside a command: each new record is complete on the disk when its write ends, and
// the index links of all of them move together after one sync, at the end of the command or
// before an index node that would carry one of them is written. Until then the index reads
// as if they had moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "banks/index.h"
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

using Values = std::vector<double>;

class FinishedRewrites : public BodiesTest {
  protected:
    void SetUp() override {
        BodiesTest::SetUp();
        NewBanks({"WORK", "OTHER"});
        old_x_ = Store("X", {1, 2, 3});
        old_y_ = Store("Y", {4, 5, 6});
        target_node* z = PoolSeries("OTHER", "Z", 10, {7, 8, 9});
        if (z != nullptr) Put(*z);
        EndCommand();
    }

    // Stores the series over periods 10..12 with put_series; the first block of its record.
    std::int32_t Store(const std::string& name, const Values& values) {
        target_node* node = PoolSeries("", name, 10, values);
        return node == nullptr ? 0 : Put(*node);
    }

    std::int32_t Put(target_node& node) {
        StorePoolSeries(node, 10, 12, std::nullopt, std::nullopt, Settings.write_modes, false);
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
        return node.record;
    }

    void EndCommand() {
        EndCommandBlocks();
        NextCommand();
    }

    // Where the index on the disk leads for the series.
    int LinkOnDisk(const std::string& name) {
        return fixture::FindObject(OnDisk("WORK"), name, TypeSeries);
    }

    Values ValuesOnDisk(int block) { return fixture::ReadSeriesAt(OnDisk("WORK"), block).values; }

    std::int32_t old_x_ = 0;
    std::int32_t old_y_ = 0;
};

TEST_F(FinishedRewrites, TwoRewritesInACommandMoveTheirLinksTogetherAtItsEnd) {
    BeginCommandBlocks();
    // As a command does, the targets are located first, then written.
    target_node* x = PoolSeries("", "X", 10, {10, 20, 30});
    target_node* y = PoolSeries("", "Y", 10, {40, 50, 60});
    ASSERT_TRUE(x != nullptr && y != nullptr);
    const std::int32_t new_x = Put(*x);
    const std::int32_t new_y = Put(*y);
    ASSERT_NE(new_x, old_x_);
    ASSERT_NE(new_y, old_y_);
    // The new records are whole on the disk; the index still leads to the old ones.
    EXPECT_EQ(ValuesOnDisk(new_x), (Values{10, 20, 30}));
    EXPECT_EQ(ValuesOnDisk(new_y), (Values{40, 50, 60}));
    EXPECT_EQ(LinkOnDisk("X"), old_x_);
    EXPECT_EQ(LinkOnDisk("Y"), old_y_);
    EXPECT_EQ(BankIo.finished_rewrites.size(), 2u);

    EndCommand();
    EXPECT_TRUE(BankIo.finished_rewrites.empty());
    EXPECT_EQ(LinkOnDisk("X"), new_x);
    EXPECT_EQ(LinkOnDisk("Y"), new_y);
    // The old records are free only after the next sync, which makes these links durable.
    const bank_type& bank = *BankAt(1);
    EXPECT_EQ(bank.released, (std::vector<std::int32_t>{old_x_, old_y_}));
    const auto free_end = bank.free_stack.begin() + bank.free_top;
    EXPECT_EQ(std::find(bank.free_stack.begin(), free_end, old_x_), free_end);

    BeginCommandBlocks();
    Store("X", {7, 8, 9});
    EndCommand();
    EXPECT_EQ(ValuesOnDisk(LinkOnDisk("X")), (Values{7, 8, 9}));
    const auto now_free_end = bank.free_stack.begin() + bank.free_top;
    EXPECT_NE(std::find(bank.free_stack.begin(), now_free_end, old_y_), now_free_end);
}

// Links that share an index node go to the file in one write of it: when that write fails,
// every rewrite whose link it carried fails, and none gives its old record up.
TEST_F(FinishedRewrites, LinksThatShareANodeFailTogetherAndKeepTheirOldRecords) {
    BeginCommandBlocks();
    const std::int32_t new_x = Store("X", {10, 20, 30});
    const std::int32_t new_y = Store("Y", {40, 50, 60});
    ASSERT_EQ(BankIo.finished_rewrites.size(), 2u);
    bank_type& bank = *BankAt(1);
    // From here the index nodes of the bank are refused.
    bank.is_protected = true;
    EndCommandBlocks();
    EXPECT_EQ(CommandStatus, 0);
    bank.is_protected = false;
    CommandStatus = 1;
    EXPECT_TRUE(BankIo.finished_rewrites.empty());
    EXPECT_EQ(LinkOnDisk("X"), old_x_);
    EXPECT_EQ(LinkOnDisk("Y"), old_y_);
    EXPECT_TRUE(bank.released.empty());
    const auto free_end = bank.free_stack.begin() + bank.free_top;
    EXPECT_EQ(std::find(bank.free_stack.begin(), free_end, old_x_), free_end);
    EXPECT_EQ(std::find(bank.free_stack.begin(), free_end, old_y_), free_end);
    EXPECT_EQ(ValuesOnDisk(old_x_), (Values{1, 2, 3}));
    EXPECT_EQ(ValuesOnDisk(old_y_), (Values{4, 5, 6}));
    EXPECT_NE(new_x, new_y);
    NextCommand();
}

TEST_F(FinishedRewrites, AnIndexReadInTheCommandFindsTheNewRecordsWhileTheLinksWait) {
    BeginCommandBlocks();
    const std::int32_t fresh = Store("X", {10, 20, 30});
    // A new list of targets in the same command, located through the index.
    ClearTargets();
    ResetCodeMemory();
    target_node* again = Add("WORK", "X", true);
    LocateAllTargets();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->record, fresh);
    // Reading costs no sync: the file still leads to the old record.
    EXPECT_EQ(LinkOnDisk("X"), old_x_);
    EXPECT_EQ(BankIo.finished_rewrites.size(), 1u);
    EndCommand();
    EXPECT_EQ(LinkOnDisk("X"), fresh);
}

TEST_F(FinishedRewrites, ANodeWrittenWithAWaitingLinkMovesTheLinksFirst) {
    BeginCommandBlocks();
    const std::int32_t fresh = Store("X", {10, 20, 30});
    // A new object enters the node that holds X's key: that node goes to the file with X's
    // new link, which must not be there before X's record is synced.
    const std::int32_t w = Store("W", {1, 1, 1});
    EXPECT_TRUE(BankIo.finished_rewrites.empty());
    EXPECT_EQ(LinkOnDisk("X"), fresh);
    EXPECT_EQ(LinkOnDisk("W"), w);
    EXPECT_EQ(LinkOnDisk("Y"), old_y_);
    EndCommand();
    EXPECT_EQ(ValuesOnDisk(LinkOnDisk("X")), (Values{10, 20, 30}));
    EXPECT_EQ(ValuesOnDisk(LinkOnDisk("W")), (Values{1, 1, 1}));
}

TEST_F(FinishedRewrites, AnObjectRewrittenTwiceInACommandEndsWithItsLastRecord) {
    BeginCommandBlocks();
    const std::int32_t first = Store("X", {10, 20, 30});
    const std::int32_t second = Store("X", {11, 21, 31});
    ASSERT_NE(first, second);
    ClearTargets();
    ResetCodeMemory();
    target_node* again = Add("WORK", "X", true);
    LocateAllTargets();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->record, second);
    EXPECT_EQ(LinkOnDisk("X"), old_x_);
    EndCommand();
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(LinkOnDisk("X"), second);
    EXPECT_EQ(ValuesOnDisk(second), (Values{11, 21, 31}));
    // Both records it replaced are given back after the next sync.
    std::vector<std::int32_t> released = BankAt(1)->released;
    std::sort(released.begin(), released.end());
    std::vector<std::int32_t> replaced{old_x_, first};
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(released, replaced);
}

TEST_F(FinishedRewrites, AnObjectDeletedAfterItsRewriteInTheCommandIsGone) {
    BeginCommandBlocks();
    const std::int32_t fresh = Store("X", {10, 20, 30});
    ClearTargets();
    ResetCodeMemory();
    target_node* x = Add("WORK", "X", true);
    LocateAllTargets();
    ASSERT_TRUE(x != nullptr && x->version != nullptr);
    index_node node;
    index_path path;
    const std::int32_t root =
        SearchIndexTree(1, x->version->key, BankAt(1)->index_root, node, path);
    std::int32_t data = 0;
    DeleteIndexKey(1, x->key, root, data, TypeSeries);
    EXPECT_EQ(data, fresh);
    EXPECT_TRUE(BankIo.finished_rewrites.empty());
    EndCommand();
    EXPECT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(LinkOnDisk("X"), 0);
    EXPECT_EQ(LinkOnDisk("Y"), old_y_);
}

TEST_F(FinishedRewrites, AnIndexReadInAnotherBankLeavesTheLinksWaiting) {
    BeginCommandBlocks();
    const std::int32_t fresh = Store("X", {10, 20, 30});
    ClearTargets();
    ResetCodeMemory();
    target_node* other = Add("OTHER", "Z", true);
    LocateAllTargets();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->found, 1);
    EXPECT_EQ(LinkOnDisk("X"), old_x_);
    EXPECT_EQ(BankIo.finished_rewrites.size(), 1u);
    EndCommand();
    EXPECT_EQ(LinkOnDisk("X"), fresh);
}

// The waiting links are looked up by reads of the index as they come: those moved for one
// bank leave the others waiting, and a rewrite after a read is found by the next one.
TEST_F(FinishedRewrites, ARewriteAfterAReadAndAMoveOfAnotherBanksLinksIsFoundByTheNextRead) {
    BeginCommandBlocks();
    const std::int32_t fresh_x = Store("X", {10, 20, 30});
    target_node* z = PoolSeries("OTHER", "Z", 10, {70, 80, 90});
    ASSERT_NE(z, nullptr);
    const std::int32_t fresh_z = Put(*z);
    const auto located = [this](const std::string& bank, const std::string& name) {
        ClearTargets();
        ResetCodeMemory();
        target_node* node = Add(bank, name, true);
        LocateAllTargets();
        return node == nullptr ? 0 : node->record;
    };
    EXPECT_EQ(located("WORK", "X"), fresh_x);
    // A new object beside Z writes the node that holds Z's link: OTHER's links move, WORK's
    // wait.
    target_node* w = PoolSeries("OTHER", "W", 10, {1, 1, 1});
    ASSERT_NE(w, nullptr);
    Put(*w);
    EXPECT_EQ(fixture::FindObject(OnDisk("OTHER"), "Z", TypeSeries), fresh_z);
    ASSERT_EQ(BankIo.finished_rewrites.size(), 1u);
    const std::int32_t fresh_y = Store("Y", {40, 50, 60});
    EXPECT_EQ(located("WORK", "Y"), fresh_y);
    EXPECT_EQ(located("WORK", "X"), fresh_x);
    EXPECT_EQ(located("OTHER", "Z"), fresh_z);
    EXPECT_EQ(LinkOnDisk("X"), old_x_);
    EXPECT_EQ(LinkOnDisk("Y"), old_y_);
    EndCommand();
    EXPECT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(ValuesOnDisk(LinkOnDisk("X")), (Values{10, 20, 30}));
    EXPECT_EQ(ValuesOnDisk(LinkOnDisk("Y")), (Values{40, 50, 60}));
}

// What ends the wait other than the end of the command, or none at all outside a command.
struct MoveCase {
    const char* what;
    bool in_command;
    void (*after)();
};

TEST_F(FinishedRewrites, LinksMoveWhenABankOpensOrClosesAndAtOnceOutsideACommand) {
    const MoveCase cases[] = {
        {"outside a command", false, [] {}},
        {"a bank opened or closed", true, [] { ClearIndexCache(); }},
        {"the command failed afterwards", true,
         [] {
             CommandStatus = 0;
             EndCommandBlocks();
             EXPECT_EQ(CommandStatus, 0);
             CommandStatus = 1;
         }},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.in_command) BeginCommandBlocks();
        const Values values{static_cast<double>(&c - cases), 0, 1};
        const std::int32_t fresh = Store("X", values);
        c.after();
        EXPECT_TRUE(BankIo.finished_rewrites.empty());
        EXPECT_EQ(LinkOnDisk("X"), fresh);
        EXPECT_EQ(ValuesOnDisk(LinkOnDisk("X")), values);
        EndCommand();
    }
}

}  // namespace
}  // namespace quorin
