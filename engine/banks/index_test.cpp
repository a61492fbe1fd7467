/*
 * Runs index maintenance, object writes and record chains on banks in a test folder and compares
 * the outcome with the bank file itself. A test starts from an empty bank or from one built block
 * by block, calls the engine, then loads the file again and walks it with a reader and a search
 * written here, so that a mistake in the engine's own search cannot hide itself. The open bank in
 * slot 1, BankIo, the settings and CommandStatus are shared by all steps of a test. A failure
 * leaves CommandStatus 0 and later engine calls idle, so a test that goes on after one must set it
 * back to 1.
 */
#include "banks/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/open_banks.h"
#include "banks/rebuild.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {
namespace {

using fixture::Key;
using fixture::Key16;

constexpr int kSlot = 1;

// ---- An independent look at an index tree on disk -------------------------------------------

struct TreeCheck {
    std::string problem;                               // empty when the tree is sound
    std::vector<std::pair<Key16, std::int32_t>> keys;  // every key in order, dead ones too
    // The root counts as level 1, so an empty tree has depth 0 and a lone root depth 1, the same
    // count the level constants of index.h are compared with.
    int depth = 0;
    int nodes = 0;

    // Leaves out the dead keys, whose data link is 0. Deletion may keep such a key in its node, so
    // only this view can be compared with a model, while keys also serves the order check.
    std::map<Key16, std::int32_t> Live() const {
        std::map<Key16, std::int32_t> live;
        for (const auto& [key, data] : keys)
            if (data > 0) live[key] = data;
        return live;
    }
};

// Compares all 16 bytes as unsigned values, the type byte last, so that equal names are ordered by
// type.
bool KeyBelow(const Key16& a, const Key16& b) {
    return std::memcmp(a.data(), b.data(), 16) < 0;
}

// Visits child 0, key 0, child 1, key 1 and so on to the last child, which puts the keys into
// check.keys in tree order. The first problem found ends the walk: each call returns at once when
// one is set. Links are held to limit, the open bank's block count, while a node must also lie
// within the file as it was read.
void WalkTree(const fixture::Bank& bank, int block, int limit, int level, std::set<int>& seen,
              TreeCheck& check) {
    if (!check.problem.empty()) return;
    // A block met a second time means a cycle or a subtree with two parents. Refusing it here is
    // also what ends the recursion on a damaged tree.
    if (block < 2 || block > bank.Blocks() || !seen.insert(block).second) {
        check.problem = "bad or repeated node block " + std::to_string(block);
        return;
    }
    ++check.nodes;
    check.depth = std::max(check.depth, level);
    fixture::Node node = fixture::ReadNode(bank, block);
    if (node.lead0 != 0 || node.lead1 != 0 || node.count < 1 || node.count > 10) {
        check.problem = "bad frame in node " + std::to_string(block);
        return;
    }
    // A node has count keys and data links but count + 1 children, hence the loop to count
    // inclusive and the extra test before data is read. All links are checked before the walk goes
    // down, so a bad link is reported with the node that holds it.
    for (int i = 0; i <= node.count; ++i) {
        int child = node.child[static_cast<std::size_t>(i)];
        if (child < 0 || child > limit) {
            check.problem = "child link out of range in " + std::to_string(block);
            return;
        }
        if (i < node.count && (node.data[static_cast<std::size_t>(i)] < 0 ||
                               node.data[static_cast<std::size_t>(i)] > limit)) {
            check.problem = "data link out of range in " + std::to_string(block);
            return;
        }
    }
    for (int i = 0; i <= node.count; ++i) {
        if (int child = node.child[static_cast<std::size_t>(i)]; child != 0)
            WalkTree(bank, child, limit, level + 1, seen, check);
        if (i < node.count)
            check.keys.emplace_back(node.keys[static_cast<std::size_t>(i)],
                                    node.data[static_cast<std::size_t>(i)]);
    }
}

TreeCheck CheckTree(const fixture::Bank& bank, int root, int limit) {
    TreeCheck check;
    std::set<int> seen;
    if (root != 0) WalkTree(bank, root, limit, 1, seen, check);
    // Neighbours in tree order are enough to prove the order of the whole tree, across nodes as
    // well as within them. The comparison is strict, so a key entered twice is a problem too.
    for (std::size_t i = 1; i < check.keys.size() && check.problem.empty(); ++i)
        if (!KeyBelow(check.keys[i - 1].first, check.keys[i].first))
            check.problem = "keys out of order at " + std::to_string(i);
    return check;
}

// The search of the file format, on the fixture's nodes: the data link, 0 when absent.
std::int32_t FixtureFind(const fixture::Bank& bank, int root, const Key16& key) {
    int link = root;
    // The step limit ends the search when links form a loop; a link past the end of the file ends
    // it as well, and both count as absent.
    for (int steps = 0; link > 0 && link <= bank.Blocks() && steps < 1000; ++steps) {
        fixture::Node node = fixture::ReadNode(bank, link);
        int i = 0;
        // The scan stops at the last key at the latest, so i is a valid key even when the wanted
        // one is above them all.
        while (i < node.count - 1 && KeyBelow(node.keys[static_cast<std::size_t>(i)], key))
            ++i;
        if (node.keys[static_cast<std::size_t>(i)] == key)
            return node.data[static_cast<std::size_t>(i)];
        // Only a key above the last one fails this test. In a node [10, 20, 30] key 15 stops at 20
        // and goes to child 1, while key 40 stops at 30 and goes to child 3, the one after the
        // last key.
        link = KeyBelow(key, node.keys[static_cast<std::size_t>(i)])
                   ? node.child[static_cast<std::size_t>(i)]
                   : node.child[static_cast<std::size_t>(node.count)];
    }
    return 0;
}

fixture::Node FixtureNode(const std::vector<Key16>& keys, const std::vector<std::int32_t>& data,
                          std::array<std::int32_t, 11> child = {}) {
    fixture::Node node;
    node.count = static_cast<std::int32_t>(keys.size());
    node.keys = keys;
    node.data = data;
    node.child = child;
    return node;
}

// The zeros in front make byte order agree with the order of the numbers: K00009 sorts before
// K00010. This holds up to 99999, well above the numbers used here.
Key16 NumberedKey(int n, std::uint8_t type = 2) {
    char name[16];
    std::snprintf(name, sizeof name, "K%05d", n);
    return Key(name, type);
}

// ---- The fixture -------------------------------------------------------------------------

class IndexTest : public fixture::BankFolderTest {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        // The banks here keep their series under the version NULL, not the session's A.
        Settings.session.default_versions[TypeSeries] =
            Settings.session.default_versions[TypeMatrix];
        fixture::StartBankUnits();
        InitTargetMemory();
        fixture::StartQuietCommand();
    }
    // The message source and the break flag are global and outlive the fixture, so they are put
    // back for the next test.
    void TearDown() override {
        fixture::StopBankUnits();
        SetMessageTextSourceForTest(nullptr);
        BreakFlag.store(0);
    }

    // Loads the file anew at each call, so a check sees what was really written and not the node
    // cache. A copy taken before an operation stays as it was and serves as the state to compare
    // with; after a change it has to be loaded again.
    fixture::Bank OnDisk(const std::string& name = "IDX") const {
        return fixture::Bank::Load(PathOf(name));
    }

    // A new bank in the slot, last in the search order.
    bank_type* NewBank(const std::string& name = "IDX", int slot = kSlot) {
        EXPECT_TRUE(CreateBank(FileAt(name), slot, false, true));
        bank_type* bank = BankAt(slot);
        bank->bank_name = MakeName16(name);
        JoinSearchOrder(slot);
        // Drops what opening the bank printed, since tests look for messages, or for their
        // absence, in the whole captured text.
        screen_.clear();
        return bank;
    }

    // A fixture bank of `blocks` blocks opened in the slot.
    bank_type* OpenFixture(fixture::Bank& bank, int blocks, int root, const std::string& name,
                           int slot = kSlot) {
        fixture::Header header;
        header.block_count = blocks;
        header.root = root;
        header.stamp = 900;
        fixture::WriteHeader(bank, header);
        // The file has to be as long as its header says. The blocks added behind the hand-made
        // nodes also give their data links room: a link to block 100 is in range only when the
        // bank has that many blocks.
        bank.Grow(blocks);
        bank.Save(PathOf(name));
        EXPECT_TRUE(OpenBank(FileAt(name), slot, false, true, false, false, true));
        bank_type* open = BankAt(slot);
        open->bank_name = MakeName16(name);
        JoinSearchOrder(slot);
        screen_.clear();
        return open;
    }

    TreeCheck Tree(int root, const std::string& name = "IDX", int slot = kSlot) const {
        return CheckTree(OnDisk(name), root, BankAt(slot)->block_count);
    }

    // root is taken by reference because the first insert into an empty tree sets it. Tests pass
    // the bank's index_root to build the version index, or a local variable to build a tree that
    // no version leads to.
    std::int32_t Insert(const Key16& key, std::int32_t& root, bool* found = nullptr) {
        bool was_found = false;
        std::int32_t data = 0;
        InsertIndexKey(key, kSlot, root, was_found, data);
        if (found != nullptr) *found = was_found;
        return data;
    }

    // Writes a series object through the index with a body of `values` reals.
    target_node* WriteSeries(const std::string& name, int values, double first_value = 1.0,
                             const std::string& version = "") {
        // A blank version stands for the session's default, which SetUp makes NULL for series. The
        // body is the count followed by the reals first_value, first_value + 1 and so on, so 1.5
        // with three values stores 1.5, 2.5 and 3.5. A test that writes again calls ClearTargets
        // first, or the target of the earlier write would still be there.
        target_node* node = nullptr;
        AddTarget(BlankName16, MakeName16(name), MakeName16(version), node, false, false,
                  TypeSeries);
        LocateAllTargets();
        if (node == nullptr) return nullptr;
        BeginObjectWrite(*node, "label of " + name);
        WriteRecordInt32(values);
        for (int i = 0; i < values; ++i)
            WriteRecordReal(first_value + i);
        // Completes the record. For a rewrite this is the moment from which the index may lead to
        // the new blocks; before it the old record is still the object's value.
        FlushRecordBlock(false);
        return node;
    }
};

// ---- Insertion ---------------------------------------------------------------------------

using IndexMaintenance = IndexTest;

TEST_F(IndexMaintenance, ANewTreeGetsItsRootAndTheHeaderPointsAtIt) {
    bank_type* bank = NewBank();
    std::int32_t data = Insert(Key("V1", 0), bank->index_root);
    ASSERT_EQ(CommandStatus, 1);
    // The numbers show the order of allocation: the key's data block is taken first and gets 2,
    // the root node after it gets 3.
    EXPECT_EQ(data, 2);
    EXPECT_EQ(bank->index_root, 3);

    fixture::Bank disk = OnDisk();
    EXPECT_EQ(fixture::ReadHeader(disk).root, 3);
    fixture::Node root = fixture::ReadNode(disk, 3);
    EXPECT_EQ(root.count, 1);
    EXPECT_EQ(root.keys[0], Key("V1", 0));
    EXPECT_EQ(root.data[0], 2);
    EXPECT_EQ(root.child[0], 0);
    EXPECT_EQ(root.child[1], 0);
}

// The second insert of GDP must return the link of the first. An unchanged block_count shows that
// the data block is allocated only once the search has failed to find the key.
TEST_F(IndexMaintenance, AnExistingKeyGivesItsDataLinkAndAllocatesNothing) {
    bank_type* bank = NewBank();
    std::int32_t root = 0;
    std::int32_t first = Insert(Key("GDP", 2), root);
    Insert(Key("CPI", 2), root);
    const std::int32_t blocks = bank->block_count;
    bool found = false;
    EXPECT_EQ(Insert(Key("GDP", 2), root, &found), first);
    EXPECT_TRUE(found);
    EXPECT_EQ(bank->block_count, blocks);
    EXPECT_EQ(CommandStatus, 1);
}

// The byte 0xC9 is 201 unsigned but negative as a signed char; a signed comparison would put that
// name before AB instead of after ZED.
TEST_F(IndexMaintenance, KeysAreOrderedAsUnsignedBytesWithTheTypeLast) {
    bank_type* bank = NewBank();
    std::int32_t root = 0;
    // 0xC9 sorts after every ASCII letter; the type byte breaks ties of equal names.
    const std::vector<Key16> keys = {Key("\xC9TAT", 2), Key("ZED", 2), Key("ZED", 3), Key("AB", 4),
                                     Key("ZED", 0)};
    for (const Key16& key : keys)
        Insert(key, root);
    (void)bank;
    TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    std::vector<Key16> order;
    for (const auto& [key, data] : tree.keys)
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<Key16>{Key("AB", 4), Key("ZED", 0), Key("ZED", 2), Key("ZED", 3),
                                         Key("\xC9TAT", 2)}));
}

// A full root is not split: key 11 is above its ten keys and goes into a new node under child 10.
// At depth 2 the tree is far from the shallow bound, so no rebuild changes this shape.
TEST_F(IndexMaintenance, AscendingKeysFillTheRootThenHangOneKeyNodesToTheRight) {
    NewBank();
    std::int32_t root = 0;
    for (int n = 1; n <= 11; ++n)
        Insert(NumberedKey(n), root);
    fixture::Bank disk = OnDisk();
    fixture::Node top = fixture::ReadNode(disk, root);
    ASSERT_EQ(top.count, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(top.keys[static_cast<std::size_t>(i)], NumberedKey(i + 1));
    ASSERT_NE(top.child[10], 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(top.child[static_cast<std::size_t>(i)], 0);
    fixture::Node hung = fixture::ReadNode(disk, top.child[10]);
    EXPECT_EQ(hung.count, 1);
    EXPECT_EQ(hung.keys[0], NumberedKey(11));

    // Key 12 takes the same way down and finds room in the node made for 11, so no third node
    // appears. The link read before this insert is still good because the root was not moved.
    Insert(NumberedKey(12), root);
    EXPECT_EQ(fixture::ReadNode(OnDisk(), top.child[10]).count, 2);
}

struct RunCase {
    const char* name;
    bool ascending;
};

class IndexRuns : public IndexTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(IndexRuns, LongRunsStayOrderedFindableAndShallow) {
    bank_type* bank = NewBank();
    std::int32_t root = 0;
    std::map<Key16, std::int32_t> model;
    constexpr int kKeys = 3000;
    for (int n = 0; n < kKeys; ++n) {
        // Ascending runs from K00000 to K02999, descending from K03000 down to K00001. The loop
        // that deletes has to derive its keys by the same formula, or it would ask for keys the
        // model does not hold.
        Key16 key = NumberedKey(GetParam().ascending ? n : kKeys - n);
        model[key] = Insert(key, root);
        ASSERT_EQ(CommandStatus, 1) << "insert " << n;
    }
    TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    EXPECT_EQ(tree.Live(), model);
    fixture::Bank disk = OnDisk();
    // Every key is looked up again because a tree can hold all its keys in order and still send a
    // search the wrong way at a node; this search follows only the links in the file.
    for (const auto& [key, data] : model)
        ASSERT_EQ(FixtureFind(disk, root, key), data);
    EXPECT_LE(tree.depth, DeepIndexLevels);
    EXPECT_FALSE(bank->needs_check);

    // Deleting every third key of the folded tree keeps the rest reachable.
    for (int n = 0; n < kKeys; n += 3) {
        Key16 key = NumberedKey(GetParam().ascending ? n : kKeys - n);
        std::int32_t data = 0;
        // Removes 1000 of the 3000 keys. The link handed back must be the one the insert gave,
        // since the caller needs it to reach the record, which deletion leaves alone.
        DeleteIndexKey(kSlot, key, root, data, 2);
        ASSERT_EQ(data, model[key]);
        model.erase(key);
    }
    ASSERT_EQ(CommandStatus, 1);
    tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    EXPECT_EQ(tree.Live(), model);
    disk = OnDisk();
    for (const auto& [key, data] : model)
        ASSERT_EQ(FixtureFind(disk, root, key), data);
}

INSTANTIATE_TEST_SUITE_P(Runs, IndexRuns,
                         ::testing::Values(RunCase{"Ascending", true},
                                           RunCase{"Descending", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexMaintenance, ATreeDeeperThanTwentyLevelsMarksItsBankForRebuilding) {
    // A chain of 22 one-key nodes, each the right child of the one before.
    fixture::Bank disk;
    constexpr int kDepth = 22;
    for (int level = 0; level < kDepth; ++level) {
        std::array<std::int32_t, 11> child{};
        // Level 0 is in block 2 and each node leads to the next block, so the chain fills blocks 2
        // to 23 and the last node has no child.
        if (level + 1 < kDepth) child[1] = 3 + level;
        fixture::WriteNode(disk, 2 + level, FixtureNode({NumberedKey(level)}, {100}, child));
    }
    bank_type* bank = OpenFixture(disk, 120, 2, "IDX");
    std::int32_t root = 2;
    // The key is above all others and ends in block 23, which has room for it, at level 22. That
    // is past the limit of 20, which marks the bank even though the insert itself succeeds.
    Insert(NumberedKey(500), root);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_TRUE(bank->needs_check);
    TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    EXPECT_EQ(tree.keys.back().first, NumberedKey(500));
}

// ---- Shallow trees between commands ------------------------------------------------------

enum class InsertOrder { Ascending, Descending, Random, Interleaved };

// The numbers 0..count-1 in the order of the case: interleaved takes the lowest and the
// highest left in turn, so that both edges grow at once.
std::vector<int> NumbersInOrder(InsertOrder order, int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        numbers[static_cast<std::size_t>(n)] = n;
    switch (order) {
        case InsertOrder::Ascending:
            break;
        case InsertOrder::Descending:
            std::reverse(numbers.begin(), numbers.end());
            break;
        case InsertOrder::Random: {
            // The seed is fixed so that a failing order comes up again on the next run.
            std::mt19937 random(20261214);
            std::shuffle(numbers.begin(), numbers.end(), random);
            break;
        }
        case InsertOrder::Interleaved:
            for (int n = 0; n < count; ++n)
                numbers[static_cast<std::size_t>(n)] = n % 2 == 0 ? n / 2 : count - 1 - n / 2;
            break;
    }
    return numbers;
}

struct ShallowCase {
    const char* name;
    InsertOrder order;
};

class ShallowTrees : public IndexTest, public ::testing::WithParamInterface<ShallowCase> {};

// Whatever the order the keys come in, the tree stays near the depth of a dense tree of its
// size, with no rebuild between: every key stays where a search finds it, and the rebuild
// reads the whole tree.
TEST_P(ShallowTrees, EveryInsertOrderStaysShallowAndWhole) {
    NewBank();
    constexpr int kKeys = 3000;
    const std::vector<int> numbers = NumbersInOrder(GetParam().order, kKeys);
    std::int32_t root = 0;
    std::map<Key16, std::int32_t> model;
    int deepest = 0;
    for (int n = 0; n < kKeys; ++n) {
        const Key16 key = NumberedKey(numbers[static_cast<std::size_t>(n)]);
        model[key] = Insert(key, root);
        ASSERT_EQ(CommandStatus, 1) << "insert " << n;
        // A check reads the whole file and walks the whole tree, so it is made after every 250th
        // insert only, twelve times in all. The last one falls on the last insert.
        if (n % 250 != 249) continue;
        const TreeCheck tree = Tree(root);
        ASSERT_EQ(tree.problem, "") << "after insert " << n;
        deepest = std::max(deepest, tree.depth);
    }
    EXPECT_LE(deepest, ShallowIndexLevels);
    const TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    EXPECT_EQ(tree.Live(), model);
    fixture::Bank disk = OnDisk();
    for (const auto& [key, data] : model)
        ASSERT_EQ(FixtureFind(disk, root, key), data);
    EXPECT_FALSE(BankAt(kSlot)->needs_check);

    // The tree is the object index of a version, and a rebuild that counts what it reads
    // finds every key once and nothing amiss.
    bool found = false;
    // The tree so far hangs on a local root that no version leads to, so a rebuild of the bank
    // would not meet it. The version key is entered with a data block as its link, and
    // SetVersionLink then puts the root of the tree in its place.
    std::int32_t version_data = 0;
    InsertIndexKey(Key("NULL", 0), kSlot, BankAt(kSlot)->index_root, found, version_data);
    ASSERT_EQ(CommandStatus, 1);
    screen_.clear();
    SetVersionLink(Key("NULL", 0), root, kSlot);
    ASSERT_EQ(CommandStatus, 1);
    RebuildBank(kSlot, kSlot, false, true);
    ASSERT_EQ(CommandStatus, 1);
    // Error messages carry the mark " ** ", as the one for a damaged bank does. The number of keys
    // must stand at the end of a line, which shows that the rebuild counted each of the 3000 once.
    EXPECT_EQ(screen_.str().find(" ** "), std::string::npos) << screen_.str();
    EXPECT_NE(screen_.str().find(std::to_string(kKeys) + "\n"), std::string::npos) << screen_.str();
    // The rebuild writes the index to other blocks, so the root has to be looked up again from the
    // bank's new index root. The data links of the model still hold, since the records the keys
    // point to stay where they are.
    const std::int32_t rebuilt = FixtureFind(OnDisk(), BankAt(kSlot)->index_root, Key("NULL", 0));
    const TreeCheck after = Tree(rebuilt);
    ASSERT_EQ(after.problem, "");
    EXPECT_EQ(after.Live(), model);
}

INSTANTIATE_TEST_SUITE_P(Orders, ShallowTrees,
                         ::testing::Values(ShallowCase{"Ascending", InsertOrder::Ascending},
                                           ShallowCase{"Descending", InsertOrder::Descending},
                                           ShallowCase{"Random", InsertOrder::Random},
                                           ShallowCase{"Interleaved", InsertOrder::Interleaved}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Runs past the shallow bound ----------------------------------------------------------

// The blocks a bank has set aside or put on its free-block stack.
std::set<int> GivenBack(const bank_type& bank) {
    std::set<int> blocks(bank.spare_blocks.begin(), bank.spare_blocks.end());
    blocks.insert(bank.spare_unsynced.begin(), bank.spare_unsynced.end());
    // Only the entries below free_top are on the stack; what lies above them in the array is left
    // over and must not be counted.
    blocks.insert(bank.free_stack.begin(), bank.free_stack.begin() + bank.free_top);
    return blocks;
}

// The node blocks of the tree under root.
std::set<int> NodeBlocks(const fixture::Bank& disk, int root) {
    std::set<int> blocks;
    std::vector<int> open{root};
    while (!open.empty()) {
        const int block = open.back();
        open.pop_back();
        // Links of 0 are pushed like the others and dropped here, together with blocks already
        // met, so the loop ends even when a node is linked twice.
        if (block <= 0 || !blocks.insert(block).second) continue;
        const fixture::Node node = fixture::ReadNode(disk, block);
        for (int i = 0; i <= node.count; ++i)
            open.push_back(node.child[static_cast<std::size_t>(i)]);
    }
    return blocks;
}

struct EdgeCase {
    const char* name;
    bool right;
};

class RunEdges : public IndexTest, public ::testing::WithParamInterface<EdgeCase> {
  protected:
    // Key n of the right-hand run, mirrored for the left-hand one.
    Key16 RunKey(int n) const { return NumberedKey(GetParam().right ? n : 1000 - n); }

    // A node of the right-hand run's keys (ascending) whose descent goes on at child `down`
    // (counted from the run's edge's far side), mirrored for the left-hand run.
    fixture::Node RunNode(const std::vector<int>& numbers, int down, int next_block) const {
        std::vector<Key16> keys;
        std::vector<std::int32_t> data;
        for (int n : numbers) {
            keys.push_back(RunKey(n));
            data.push_back(100 + n);
        }
        const int count = static_cast<int>(numbers.size());
        std::array<std::int32_t, 11> child{};
        // The left run uses the keys 1000 - n, which fall as n rises, so keys and data are turned
        // round together to keep the node ascending. The way down changes sides as well: child 10
        // of a full node becomes child 0, and child 5 of a node with five keys becomes child 0
        // too.
        if (!GetParam().right) {
            std::reverse(keys.begin(), keys.end());
            std::reverse(data.begin(), data.end());
            down = count - down;
        }
        if (next_block != 0) child[static_cast<std::size_t>(down)] = next_block;
        return FixtureNode(keys, data, child);
    }
};

// A run grows its edge one full node under another down to the deepest level allowed. The
// next key of the run would hang a node below that: instead the two full nodes at the bottom,
// with the new key, are split in two beside each other under the nearest node with room,
// which takes the key between them. Nothing above that node is written, the tree keeps every
// key in order, and the three replaced nodes are set aside, none lost.
TEST_P(RunEdges, ASubtreeThatOutgrowsTheBoundIsSplitIntoItsParent) {
    fixture::Bank disk;
    // Depths 1 to 5: one key each; depth 6: five keys; depths 7 and 8: full.
    for (int depth = 1; depth <= 5; ++depth)
        fixture::WriteNode(disk, 1 + depth, RunNode({depth}, 1, 2 + depth));
    fixture::WriteNode(disk, 7, RunNode({10, 11, 12, 13, 14}, 5, 8));
    // Both nodes at the bottom are full, so key 50 would need a new node at depth 9, one past the
    // bound of 8. The nearest node above them with room is block 7 with its five keys.
    fixture::WriteNode(disk, 8, RunNode({20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 10, 9));
    fixture::WriteNode(disk, 9, RunNode({30, 31, 32, 33, 34, 35, 36, 37, 38, 39}, 10, 0));
    bank_type* bank = OpenFixture(disk, 400, 2, "IDX");
    std::map<Key16, std::int32_t> model = Tree(2).Live();
    ASSERT_EQ(model.size(), 30u);

    std::int32_t root = 2;
    model[RunKey(50)] = Insert(RunKey(50), root);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(root, 2);
    const TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    EXPECT_EQ(tree.Live(), model);
    EXPECT_EQ(tree.depth, 7);
    EXPECT_FALSE(bank->needs_check);

    const fixture::Bank after = OnDisk();
    const fixture::Node parent = fixture::ReadNode(after, 7);
    // The two full nodes and the new key make 21 keys: ten for each half and one between them for
    // the parent. Counted from either end the eleventh is 30, so both runs send the same key up.
    // The halves hang under depth 6, which gives the depth of 7 checked above.
    ASSERT_EQ(parent.count, 6);
    EXPECT_NE(std::find(parent.keys.begin(), parent.keys.end(), RunKey(30)), parent.keys.end());
    for (int block = 2; block <= 6; ++block)
        EXPECT_EQ(fixture::ReadNode(after, block).count, 1) << "block " << block;

    std::set<int> used = NodeBlocks(after, root);
    EXPECT_EQ(used.count(8) + used.count(9), 0u);
    // The data block of the new key belongs to the bank's used blocks but is no node, so
    // NodeBlocks cannot know it.
    used.insert(model[RunKey(50)]);
    const std::set<int> given_back = GivenBack(*bank);
    // The fixture's nodes and every block taken since are in the tree, the new key's data
    // block or given back, and only one of these.
    for (int block = 2; block <= bank->block_count; ++block) {
        // The fixture's bank has 400 blocks but only blocks 2 to 9 were written; the data links
        // 101 to 139 are mere numbers. What the insert allocates starts at 401, so the loop judges
        // blocks 2 to 9 and those from 401 on.
        if (block > 9 && block <= 400) continue;  // never used
        EXPECT_EQ(used.count(block) + given_back.count(block), 1u) << "block " << block;
    }
}

// The same tree, damaged: the full node above the bottom one links the bottom subtree twice,
// once beside the run's path (met before the path on a right run, after it on a left run).
// The split into the parent a level up takes what the level below collected, and must still
// see the subtree met twice: the upkeep gives up, the insert stands, and nothing else is
// written or given back.
TEST_P(RunEdges, ASubtreeLinkedTwiceAboveTheBottomStopsTheSplit) {
    fixture::Bank disk;
    for (int depth = 1; depth <= 5; ++depth)
        fixture::WriteNode(disk, 1 + depth, RunNode({depth}, 1, 2 + depth));
    fixture::WriteNode(disk, 7, RunNode({10, 11, 12, 13, 14}, 5, 8));
    fixture::Node shared = RunNode({20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 10, 9);
    // The run itself goes down by child 10 on the right and by child 0 on the left, so the second
    // link to block 9 goes into the child at the opposite end of the node.
    shared.child[GetParam().right ? 0 : 10] = 9;
    fixture::WriteNode(disk, 8, shared);
    fixture::WriteNode(disk, 9, RunNode({30, 31, 32, 33, 34, 35, 36, 37, 38, 39}, 10, 0));
    bank_type* bank = OpenFixture(disk, 400, 2, "IDX");
    const fixture::Bank before = OnDisk();
    // The counts add up over the whole process, so only the difference from this copy says whether
    // this insert rebuilt anything.
    const index_upkeep_counts counts = IndexUpkeepCounts;

    std::int32_t root = 2;
    const std::int32_t data = Insert(RunKey(50), root);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(root, 2);
    EXPECT_EQ(IndexUpkeepCounts.rebuilds, counts.rebuilds);
    EXPECT_TRUE(GivenBack(*bank).empty());
    const fixture::Bank after = OnDisk();
    // Block 9 is left out because the insert does change it: the node is full and receives the
    // link to a new node holding key 50.
    for (int block = 2; block <= 8; ++block) {
        const fixture::Node was = fixture::ReadNode(before, block);
        const fixture::Node is = fixture::ReadNode(after, block);
        EXPECT_EQ(is.count, was.count) << "block " << block;
        EXPECT_EQ(is.keys, was.keys) << "block " << block;
        EXPECT_EQ(is.child, was.child) << "block " << block;
    }
    // Looked up by search alone, since CheckTree would stop at block 9, which the damage makes it
    // meet twice.
    EXPECT_EQ(FixtureFind(after, root, RunKey(50)), data);
}

// Long runs mend their edge many times over (splits into parents, rebuilds in place and the
// lifting of what the folding pushed down): every key stays findable in order, the tree stays
// within the depth that marks a bank for rebuilding, and every node block that left the tree
// was given back rather than lost.
TEST_P(RunEdges, LongRunsKeepEveryKeyAndGiveBackEveryReplacedNode) {
    bank_type* bank = NewBank();
    constexpr int kKeys = 20000;
    const index_upkeep_counts before = IndexUpkeepCounts;
    std::int32_t root = 0;
    std::map<Key16, std::int32_t> model;
    for (int n = 0; n < kKeys; ++n) {
        const Key16 key = NumberedKey(GetParam().right ? n : kKeys - n);
        model[key] = Insert(key, root);
        ASSERT_EQ(CommandStatus, 1) << "insert " << n;
    }
    // Shows that the run really reached the upkeep; otherwise the checks on replaced nodes below
    // would pass with nothing replaced.
    EXPECT_GT(IndexUpkeepCounts.rebuilds, before.rebuilds);
    const TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    EXPECT_EQ(tree.Live(), model);
    EXPECT_LE(tree.depth, DeepIndexLevels);
    EXPECT_FALSE(bank->needs_check);
    const fixture::Bank disk = OnDisk();
    for (const auto& [key, data] : model)
        ASSERT_EQ(FixtureFind(disk, root, key), data);

    std::set<int> used = NodeBlocks(disk, root);
    // The insertion into used fails for a block that is already a node or the data block of
    // another key, so this also proves that no block was handed out twice.
    for (const auto& entry : model)
        EXPECT_TRUE(used.insert(entry.second).second) << "block " << entry.second;
    const std::set<int> given_back = GivenBack(*bank);
    // A sum of 0 would be a block lost to the bank, and a sum of 2 a block that is free and in use
    // at once, which a later write would overwrite.
    for (int block = 2; block <= bank->block_count; ++block)
        EXPECT_EQ(used.count(block) + given_back.count(block), 1u) << "block " << block;
}

INSTANTIATE_TEST_SUITE_P(Edges, RunEdges,
                         ::testing::Values(EdgeCase{"Right", true}, EdgeCase{"Left", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The node cache ---------------------------------------------------------------------

// A bank's index of hundreds of nodes stays in memory: searched twice, every node is read
// from the disk once.
TEST_F(IndexMaintenance, AnIndexOfHundredsOfNodesIsReadFromTheDiskOnce) {
    NewBank();
    constexpr int kKeys = 3000;
    std::int32_t root = 0;
    std::vector<int> numbers = NumbersInOrder(InsertOrder::Random, kKeys);
    for (int n : numbers)
        Insert(NumberedKey(n), root);
    ASSERT_EQ(CommandStatus, 1);
    const TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    // At most ten keys fit a node, so 3000 keys need at least 300 nodes; the test says something
    // about a large cache only while the tree is this big.
    ASSERT_GT(tree.nodes, 200);

    // The inserts have already filled the cache, so it is emptied to make the two passes below
    // start from the disk.
    ClearIndexCache();
    index_node node;
    index_path path;
    for (int pass = 0; pass < 2; ++pass)
        for (int n = 0; n < kKeys; ++n)
            ASSERT_GT(SearchIndexTree(kSlot, NumberedKey(n), root, node, path), 0);
    // Each node holds at least one key, so searching every key visits every node. As many entries
    // as nodes means that none was dropped for another, and the hits show that the entries served
    // later searches.
    EXPECT_EQ(BankIo.cache_used, tree.nodes);
    for (int i = 0; i < BankIo.cache_used; ++i)
        EXPECT_GE(BankIo.cache_hits[static_cast<std::size_t>(i)], 2) << "entry " << i;
}

// ---- Insertion and deletion against a model -----------------------------------------------

TEST_F(IndexMaintenance, AThousandRandomInsertsAndDeletesAgreeWithAModel) {
    NewBank();
    std::mt19937 random(20240607);
    std::int32_t root = 0;
    std::map<Key16, std::int32_t> model;
    std::set<Key16> deleted;
    const std::uint8_t types[] = {0, 2, 3, 4, 12};
    // Gives 300 numbers with 5 types, 1500 keys in all, few enough that a thousand steps meet the
    // same key again, both live and deleted. Type 0 brings version keys into the mix, which are
    // marked differently when they die.
    auto random_key = [&] {
        return NumberedKey(static_cast<int>(random() % 300), types[random() % 5]);
    };
    // Besides the live keys it looks up the deleted ones, which may still stand in a node as dead
    // keys and must not be found. A failed ASSERT leaves only this lambda, not the test around it.
    auto verify = [&](int step) {
        TreeCheck tree = Tree(root);
        ASSERT_EQ(tree.problem, "") << "after step " << step;
        ASSERT_EQ(tree.Live(), model) << "after step " << step;
        fixture::Bank disk = OnDisk();
        for (const auto& [key, data] : model)
            ASSERT_EQ(FixtureFind(disk, root, key), data) << "after step " << step;
        for (const Key16& key : deleted)
            ASSERT_EQ(FixtureFind(disk, root, key), 0) << "after step " << step;
    };
    for (int step = 0; step < 1000; ++step) {
        // Six steps in ten insert, so the tree grows on the whole while deletions keep cutting
        // into it; an empty model inserts, since there is no key to pick for deletion.
        if (model.empty() || random() % 10 < 6) {
            Key16 key = random_key();
            bool found = false;
            std::int32_t data = Insert(key, root, &found);
            auto it = model.find(key);
            ASSERT_EQ(found, it != model.end()) << "step " << step;
            if (found) {
                ASSERT_EQ(data, it->second);
            } else {
                model[key] = data;
                // A key entered again is live once more and must leave the list of those that
                // searches may not find.
                deleted.erase(key);
            }
        } else {
            // Mostly keys that are there, sometimes one that is not.
            Key16 key = random_key();
            if (random() % 4 != 0) {
                auto it = model.begin();
                std::advance(it, static_cast<long>(random() % model.size()));
                key = it->first;
            }
            // Starts at -1 so that the 0 expected for a missing key can only have been set by the
            // deletion itself.
            std::int32_t data = -1;
            DeleteIndexKey(kSlot, key, root, data, KeyTypeByte(key));
            auto it = model.find(key);
            ASSERT_EQ(data, it == model.end() ? 0 : it->second) << "step " << step;
            if (it != model.end()) {
                model.erase(it);
                deleted.insert(key);
            }
        }
        ASSERT_EQ(CommandStatus, 1) << "step " << step;
        if (step % 25 == 24) verify(step);
    }
    verify(1000);
}

// ---- Deletion ----------------------------------------------------------------------------

struct DeadKeyCase {
    const char* name;
    std::uint8_t type;
    // The type byte left in the dead key, which must differ from that of the live one so that a
    // search passes it by. A version key has type 0 itself and is marked by 255; an object key is
    // marked by 0.
    std::uint8_t dead_type_byte;
};

class DeadKeys : public IndexTest, public ::testing::WithParamInterface<DeadKeyCase> {};

// DeleteIndexKey takes the root by value and so cannot tell its caller that the tree has become
// empty. The last key of a root therefore stays in its node as a dead one, with data link 0, and
// the root block remains valid for the next insert.
TEST_P(DeadKeys, DeletingTheOnlyKeyOfARootLeavesItDead) {
    NewBank();
    std::int32_t root = 0;
    const Key16 key = Key("ONLY", GetParam().type);
    std::int32_t stored = Insert(key, root);
    std::int32_t data = 0;
    DeleteIndexKey(kSlot, key, root, data, GetParam().type);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(data, stored);

    fixture::Node node = fixture::ReadNode(OnDisk(), root);
    EXPECT_EQ(node.count, 1);
    EXPECT_EQ(node.data[0], 0);
    EXPECT_EQ(node.keys[0], Key("ONLY", GetParam().dead_type_byte));

    index_node buffer;
    index_path path;
    EXPECT_EQ(SearchIndexTree(kSlot, key, root, buffer, path), 0);
    // Entered again, the name is a live key beside the dead one.
    bool found = true;
    // The dead key keeps the name, and only the type byte sets the two apart: the live object key
    // sorts after its dead one (2 after 0), the live version key before it (0 before 255).
    std::int32_t again = Insert(key, root, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(SearchIndexTree(kSlot, key, root, buffer, path), again);
    EXPECT_EQ(CommandStatus, 1);
}

INSTANTIATE_TEST_SUITE_P(Types, DeadKeys,
                         ::testing::Values(DeadKeyCase{"VersionKey", 0, 255},
                                           DeadKeyCase{"ObjectKey", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every key of the left subtree is below every key of the right one, so C and F fit only at the
// right subtree's lowest place, child 0 of [P]. The root must stay in block 2, since the caller
// keeps that number; the right child is therefore copied into it and its old block 4 is freed.
TEST_F(IndexMaintenance, DeletingAKeyWithBothChildrenHangsTheLeftSubtreeUnderTheRight) {
    // Root [M] with left child [C, F] and right child [S]; [S] has left child [P].
    fixture::Bank disk;
    fixture::WriteNode(disk, 2, FixtureNode({Key("M", 2)}, {20}, {3, 4}));
    fixture::WriteNode(disk, 3, FixtureNode({Key("C", 2), Key("F", 2)}, {21, 22}));
    fixture::WriteNode(disk, 4, FixtureNode({Key("S", 2)}, {23}, {5, 0}));
    fixture::WriteNode(disk, 5, FixtureNode({Key("P", 2)}, {24}));
    OpenFixture(disk, 30, 2, "IDX");

    std::int32_t data = 0;
    DeleteIndexKey(kSlot, Key("M", 2), 2, data, 2);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(data, 20);

    fixture::Bank after = OnDisk();
    // The root's block now holds its right child, and [C, F] hangs under [P].
    fixture::Node root = fixture::ReadNode(after, 2);
    EXPECT_EQ(root.count, 1);
    EXPECT_EQ(root.keys[0], Key("S", 2));
    EXPECT_EQ(fixture::ReadNode(after, 5).child[0], 3);
    EXPECT_EQ(BankAt(kSlot)->free_top, 1);
    EXPECT_EQ(BankAt(kSlot)->free_stack[0], 4);
    TreeCheck tree = Tree(2);
    ASSERT_EQ(tree.problem, "");
    EXPECT_EQ(tree.Live(),
              (std::map<Key16, std::int32_t>{
                  {Key("C", 2), 21}, {Key("F", 2), 22}, {Key("P", 2), 24}, {Key("S", 2), 23}}));
}

// Unlike a root, a lower node may vanish when its only key goes. P lies between M and T, so the
// link to clear is child 1 of the root; left in place it would lead into a block that can be
// handed out again.
TEST_F(IndexMaintenance, DeletingTheOnlyKeyOfALeafFreesItAndClearsTheParentsLink) {
    fixture::Bank disk;
    fixture::WriteNode(disk, 2, FixtureNode({Key("M", 2), Key("T", 2)}, {20, 21}, {0, 3, 0}));
    fixture::WriteNode(disk, 3, FixtureNode({Key("P", 2)}, {22}));
    OpenFixture(disk, 30, 2, "IDX");
    std::int32_t data = 0;
    DeleteIndexKey(kSlot, Key("P", 2), 2, data, 2);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(data, 22);
    EXPECT_EQ(fixture::ReadNode(OnDisk(), 2).child[1], 0);
    EXPECT_EQ(BankAt(kSlot)->free_top, 1);
    EXPECT_EQ(BankAt(kSlot)->free_stack[0], 3);
    // The freed node is not served from the cache any more.
    index_node node;
    index_path path;
    EXPECT_EQ(SearchIndexTree(kSlot, Key("P", 2), 2, node, path), 0);
}

// The tree holds the even numbers 0 to 78, so 7 is missing from between two keys and the search
// goes the full way down. Equal bytes show that not even the header was written.
TEST_F(IndexMaintenance, DeletingAKeyThatIsNotThereChangesNothing) {
    NewBank();
    std::int32_t root = 0;
    for (int n = 0; n < 40; ++n)
        Insert(NumberedKey(n * 2), root);
    fixture::Bank before = OnDisk();
    std::int32_t data = -1;
    DeleteIndexKey(kSlot, NumberedKey(7), root, data, 2);
    EXPECT_EQ(data, 0);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(OnDisk().bytes, before.bytes);
}

// ---- Plain insertion and links ------------------------------------------------------------

TEST_F(IndexMaintenance, APlainSearchEndsWhereInsertKeyAtEntersTheKey) {
    NewBank();
    std::int32_t root = 0;
    // The keys 10 to 100 fill the root. Key 55 therefore goes into a new node between 50 and 60,
    // key 5 into another to the left of 10, and key 3 joins 5 there, while the root keeps its ten
    // keys.
    for (int n = 1; n <= 10; ++n)
        Insert(NumberedKey(n * 10), root);
    struct Case {
        int key;
        std::int32_t data;
    };
    // One into a node with room, one below a full root, one beside it in the new node.
    for (Case c : {Case{55, 7}, Case{5, 8}, Case{3, 9}}) {
        // The search overwrites link with its result, so it has to start from root again for each
        // key. Position, node and block describe the tree as it is now and are good for the one
        // insert that follows directly.
        std::int32_t link = root;
        int position = 0;
        index_node node;
        std::int32_t block = 0;
        FindIndexKey(NumberedKey(c.key), kSlot, link, position, node, block);
        ASSERT_EQ(link, 0);
        InsertKeyAt(NumberedKey(c.key), kSlot, c.data, position, node, block);
        ASSERT_EQ(CommandStatus, 1);
    }
    TreeCheck tree = Tree(root);
    ASSERT_EQ(tree.problem, "");
    std::map<Key16, std::int32_t> live = tree.Live();
    EXPECT_EQ(live.size(), 13u);
    EXPECT_EQ(live[NumberedKey(55)], 7);
    EXPECT_EQ(live[NumberedKey(5)], 8);
    EXPECT_EQ(live[NumberedKey(3)], 9);
    EXPECT_EQ(fixture::ReadNode(OnDisk(), root).count, 10);

    // A search that finds its key gives the data link.
    std::int32_t link = root;
    int position = 0;
    index_node node;
    std::int32_t block = 0;
    FindIndexKey(NumberedKey(55), kSlot, link, position, node, block);
    EXPECT_EQ(link, 7);
}

TEST_F(IndexMaintenance, SetIndexLinkRewritesTheObjectsLinkOrReportsCantfind) {
    NewBank();
    target_node* node = WriteSeries("GDP", 1);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(CommandStatus, 1);
    // Any block of the bank will do as a link.
    SetIndexLink(*node, 2);
    ASSERT_EQ(CommandStatus, 1);
    fixture::Bank disk = OnDisk();
    std::int32_t version_root = FixtureFind(disk, BankAt(kSlot)->index_root, Key("NULL", 0));
    EXPECT_EQ(FixtureFind(disk, version_root, Key("GDP", 2)), 2);

    // A copy, so that the target kept by the target memory does not change. The version exists and
    // only the object is missing, which must fail with CANTFIND rather than enter the key.
    target_node missing = *node;
    missing.key = Key("CPI", 2);
    SetIndexLink(missing, 2);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("CANTFIND"));
}

// ---- Damage ------------------------------------------------------------------------------

enum class Damage { CountZero, CountEleven, LeadWord, LinkBeyondBank, CycleToRoot };
// The ways into the tree that have to notice damage; each is run against each kind of it.
enum class Operation { Insert, Delete, Search, FindKey };

struct DamageCase {
    const char* name;
    Damage damage;
    Operation operation;
};

class DamagedIndex : public IndexTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedIndex, IsReportedAndNothingIsWritten) {
    // Root [M] whose right child [T] is the damaged node.
    fixture::Bank disk;
    fixture::WriteNode(disk, 2, FixtureNode({Key("M", 2)}, {10}, {0, 3}));
    fixture::Node child = FixtureNode({Key("T", 2)}, {11});
    switch (GetParam().damage) {
        case Damage::CountZero:
            child.count = 0;
            break;
        case Damage::CountEleven:
            child.count = 11;
            break;
        case Damage::LeadWord:
            child.lead1 = 7;
            break;
        case Damage::LinkBeyondBank:
            // The bank has 20 blocks, so this link points far outside it.
            child.child[1] = 5000;
            break;
        case Damage::CycleToRoot:
            // Block 2 leads to 3 and 3 back to 2: each node is sound by itself, and only a search
            // that limits or remembers its way can end.
            child.child[1] = 2;
            break;
    }
    fixture::WriteNode(disk, 3, child);
    OpenFixture(disk, 20, 2, "IDX");
    fixture::Bank before = OnDisk();

    // Z is above M and T, so the way leads through the root into the damaged node and, where the
    // node itself is sound, on through its child 1, the link that two of the cases damage.
    const Key16 key = Key("Z", 2);
    std::int32_t root = 2;
    std::int32_t data = 0;
    index_node node;
    index_path path;
    switch (GetParam().operation) {
        case Operation::Insert: {
            bool found = false;
            InsertIndexKey(key, kSlot, root, found, data);
            break;
        }
        case Operation::Delete:
            DeleteIndexKey(kSlot, key, root, data, 2);
            break;
        case Operation::Search:
            data = SearchIndexTree(kSlot, key, root, node, path);
            break;
        case Operation::FindKey: {
            int position = 0;
            std::int32_t block = 0;
            FindIndexKey(key, kSlot, root, position, node, block);
            // The search returns its result in root, so after a failure root itself must read 0
            // here, which callers cannot tell from a missing key without looking at CommandStatus.
            data = root;
            break;
        }
    }
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    EXPECT_EQ(data, 0);
    EXPECT_NE(screen_.str().find(" ** BACKUP damaged data bank"), std::string::npos);
    fixture::Bank after = OnDisk();
    // Cut to the old length so that blocks added at the end of the file do not count; every block
    // that was there before must be unchanged.
    after.bytes.resize(before.bytes.size());
    EXPECT_EQ(after.bytes, before.bytes);
}

std::vector<DamageCase> DamageCases() {
    std::vector<DamageCase> cases;
    const std::pair<const char*, Damage> damages[] = {{"CountZero", Damage::CountZero},
                                                      {"CountEleven", Damage::CountEleven},
                                                      {"LeadWord", Damage::LeadWord},
                                                      {"LinkBeyondBank", Damage::LinkBeyondBank},
                                                      {"CycleToRoot", Damage::CycleToRoot}};
    const std::pair<const char*, Operation> operations[] = {{"Insert", Operation::Insert},
                                                            {"Delete", Operation::Delete},
                                                            {"Search", Operation::Search},
                                                            {"FindKey", Operation::FindKey}};
    static std::vector<std::string> names;
    // The cases keep bare pointers into these strings, so the vector is static and must not grow
    // past what is reserved: a reallocation would move the strings and leave the pointers
    // dangling. Five kinds of damage by four operations make the 20; a new kind or operation needs
    // a larger number here.
    names.reserve(20);
    for (const auto& [damage_name, damage] : damages)
        for (const auto& [operation_name, operation] : operations) {
            names.push_back(std::string(damage_name) + operation_name);
            cases.push_back({names.back().c_str(), damage, operation});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedIndex, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Object writes -----------------------------------------------------------------------

using ObjectWrites = IndexTest;

TEST_F(ObjectWrites, ANewObjectInANewVersionIsFoundThroughBothIndexes) {
    NewBank();
    target_node* node = WriteSeries("GDP", 3, 1.5);
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bank_slot, kSlot);

    fixture::Bank disk = OnDisk();
    // An object is reached in two steps: the bank's index gives the root of the version's own
    // tree, and that tree gives the first block of the record.
    std::int32_t version_root = FixtureFind(disk, BankAt(kSlot)->index_root, Key("NULL", 0));
    ASSERT_GT(version_root, 0);
    std::int32_t first = FixtureFind(disk, version_root, Key("GDP", 2));
    ASSERT_GT(first, 0);
    EXPECT_EQ(first, node->record);
    fixture::RecordReader r(disk, first);
    // The record is read back in the order it was written: two lead bytes, the key, the label,
    // today's date, then the count and the reals from WriteSeries.
    EXPECT_EQ(r.Byte(), 3);
    EXPECT_EQ(r.Byte(), 255);
    EXPECT_EQ(r.Key(), Key("GDP", 2));
    EXPECT_EQ(r.Text(), "label of GDP");
    EXPECT_EQ(r.Int32(), Today.packed);
    EXPECT_EQ(r.Int32(), 3);
    EXPECT_EQ(r.Real(), 1.5);
    EXPECT_EQ(r.Real(), 2.5);
    EXPECT_EQ(r.Real(), 3.5);
    EXPECT_TRUE(r.ok);
    // The counter also rises for an object that is new: 1 after this first write, 2 after the
    // rewrite in a later test.
    EXPECT_EQ(BankAt(kSlot)->rewrite_counter, 1);
}

TEST_F(ObjectWrites, ObjectsOfOneVersionShareItsIndexAndVersionsAreApart) {
    NewBank();
    WriteSeries("GDP", 1);
    ClearTargets();
    WriteSeries("CPI", 1);
    ClearTargets();
    WriteSeries("GDP", 1, 9.0, "V2");
    ASSERT_EQ(CommandStatus, 1);

    fixture::Bank disk = OnDisk();
    TreeCheck versions = Tree(BankAt(kSlot)->index_root);
    ASSERT_EQ(versions.problem, "");
    // Two versions, though three objects were written: the second write finds NULL in the index
    // and adds CPI to its tree. GDP of V2 lives in a tree of its own and so does not count as a
    // rewrite of the other GDP.
    EXPECT_EQ(versions.Live().size(), 2u);
    std::int32_t null_root = FixtureFind(disk, BankAt(kSlot)->index_root, Key("NULL", 0));
    std::int32_t v2_root = FixtureFind(disk, BankAt(kSlot)->index_root, Key("V2", 0));
    TreeCheck null_objects = Tree(null_root);
    EXPECT_EQ(null_objects.Live().size(), 2u);
    EXPECT_GT(FixtureFind(disk, null_root, Key("CPI", 2)), 0);
    std::int32_t v2_gdp = FixtureFind(disk, v2_root, Key("GDP", 2));
    ASSERT_GT(v2_gdp, 0);
    EXPECT_NE(v2_gdp, FixtureFind(disk, null_root, Key("GDP", 2)));
    fixture::RecordReader r(disk, v2_gdp);
    // Steps over the lead bytes, key, label, date and count, since the value is what tells the two
    // GDP records apart.
    r.Bytes(2);
    r.Key();
    r.Text();
    r.Int32();
    r.Int32();
    EXPECT_EQ(r.Real(), 9.0);
}

// A rewrite never writes over the record it replaces: the new record goes to other blocks and
// the index leads to it once it is whole, so that a crash at any moment leaves the old value
// or the new one. The old blocks are given back once the next rewrite has made that link
// durable, and it then takes them.
TEST_F(ObjectWrites, ARewriteWritesNewBlocksAndGivesTheOldOnesBackAfterTheLinkMoved) {
    NewBank();
    target_node* node = WriteSeries("GDP", 80);  // three blocks
    ASSERT_EQ(CommandStatus, 1);
    const std::int32_t first = node->record;
    std::vector<int> old_chain;
    {
        fixture::Bank stored1 = OnDisk();
        fixture::RecordReader r(stored1, first);
        r.Bytes(2 + 16);
        r.Text();
        r.Int32();
        r.Int32();
        // The reader notes the blocks it passes through, so the record has to be read to its end
        // before r.blocks is the whole chain.
        for (int i = 0; i < 80; ++i)
            r.Real();
        ASSERT_EQ(r.blocks.size(), 3u);
        old_chain = r.blocks;
    }
    const fixture::Bank before = OnDisk();
    ClearTargets();
    target_node* again = WriteSeries("GDP", 2, 50.0);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_NE(again->record, first);
    fixture::Bank disk = OnDisk();
    for (int block : old_chain)
        EXPECT_TRUE(std::equal(disk.At(block), disk.At(block) + fixture::kBlock, before.At(block)))
            << "block " << block << " of the old record was written";
    std::int32_t version_root = FixtureFind(disk, BankAt(kSlot)->index_root, Key("NULL", 0));
    EXPECT_EQ(FixtureFind(disk, version_root, Key("GDP", 2)), again->record);
    {
        fixture::RecordReader r(disk, again->record);
        r.Bytes(2 + 16);
        r.Text();
        r.Int32();
        EXPECT_EQ(r.Int32(), 2);
        EXPECT_EQ(r.Real(), 50.0);
        EXPECT_EQ(r.Real(), 51.0);
        EXPECT_EQ(disk.Link(again->record), 0);
    }
    EXPECT_EQ(BankAt(kSlot)->rewrite_counter, 2);
    // The old blocks are set aside but not yet free: the moved link may not have reached the disk,
    // and until it has, the file there still leads to them.
    EXPECT_EQ(BankAt(kSlot)->free_top, 0);

    // The next rewrite frees the three blocks once its flush has made that link durable, and
    // the one after it starts in the last one freed: the file stops growing.
    ClearTargets();
    WriteSeries("GDP", 1, 70.0);
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_EQ(BankAt(kSlot)->free_top, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BankAt(kSlot)->free_stack[static_cast<std::size_t>(i)], old_chain[i]);
    const std::int32_t blocks = BankAt(kSlot)->block_count;
    ClearTargets();
    target_node* fourth = WriteSeries("GDP", 1, 80.0);
    ASSERT_EQ(CommandStatus, 1);
    // The stack gives out the block pushed last first, and the chain was pushed in its order, so
    // the third old block is reused before the other two.
    EXPECT_EQ(fourth->record, old_chain[2]);
    EXPECT_EQ(BankAt(kSlot)->block_count, blocks);
}

TEST_F(ObjectWrites, ARewriteIsRefusedWhenOverwriteIsOff) {
    NewBank();
    WriteSeries("GDP", 1);
    ClearTargets();
    fixture::Bank before = OnDisk();
    // Only a rewrite is affected, which is why the first write is made before. WriteSeries goes on
    // to write values after the refusal, and the equal bytes below show that these calls do
    // nothing while the status is 0.
    Settings.write_modes.OVERWRIT = false;
    WriteSeries("GDP", 1, 42.0);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("EXISTS"));
    EXPECT_NE(screen_.str().find("GDP"), std::string::npos);
    EXPECT_EQ(OnDisk().bytes, before.bytes);
}

TEST_F(ObjectWrites, AnObjectInTheIndexThatWasNotLocatedIsReplacedAsAnyRewrite) {
    NewBank();
    target_node* node = WriteSeries("GDP", 1);
    const std::int32_t first = node->record;
    ClearTargets();
    const fixture::Bank before = OnDisk();
    target_node* unlocated = nullptr;
    AddTarget(BlankName16, MakeName16("GDP"), BlankName16, unlocated, false, false, TypeSeries);
    // LocateAllTargets was left out on purpose here: the target says the object is not there while
    // the index holds it. The write has to look for itself and treat the object as a rewrite, or
    // the old record's blocks would be written over or lost.
    ASSERT_EQ(unlocated->found, 0);
    BeginObjectWrite(*unlocated, "again");
    WriteRecordInt32(0);
    // Until the record is complete the index still leads to the old one, which is whole.
    {
        fixture::Bank during = OnDisk();
        std::int32_t version_root = FixtureFind(during, BankAt(kSlot)->index_root, Key("NULL", 0));
        EXPECT_EQ(FixtureFind(during, version_root, Key("GDP", 2)), first);
        EXPECT_TRUE(
            std::equal(during.At(first), during.At(first) + fixture::kBlock, before.At(first)));
    }
    // Until this call the record is incomplete; from here on the index may lead to it, which the
    // checks below expect.
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_NE(unlocated->record, first);
    fixture::Bank stored2 = OnDisk();
    std::int32_t version_root = FixtureFind(stored2, BankAt(kSlot)->index_root, Key("NULL", 0));
    EXPECT_EQ(FixtureFind(stored2, version_root, Key("GDP", 2)), unlocated->record);
    fixture::RecordReader r(stored2, unlocated->record);
    r.Bytes(2 + 16);
    EXPECT_EQ(r.Text(), "again");
}

TEST_F(ObjectWrites, ARecordInTheLockedAreaOfAMultipleBankMovesAboveIt) {
    NewBank();
    target_node* node = WriteSeries("GDP", 1, 7.0);
    ASSERT_EQ(CommandStatus, 1);
    const std::int32_t old_first = node->record;
    bank_type* bank = BankAt(kSlot);
    bank->multiple = true;
    // Puts everything written so far, index and record alike, inside the locked area. The index
    // must then move above the limit before an object can be rewritten, because the new link has
    // to be written into one of its nodes.
    bank->lock_limit = bank->block_count;
    const std::int32_t limit = bank->lock_limit;
    // As a MULTIPLE open does: the index moves above the limit, the records stay.
    RebuildBank(kSlot, kSlot, false, false);
    ASSERT_EQ(CommandStatus, 1);
    fixture::Bank before = OnDisk();
    ClearTargets();

    target_node* again = WriteSeries("GDP", 1, 8.0);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_GT(again->record, limit);
    fixture::Bank disk = OnDisk();
    // The old record is untouched; the index leads to the new one above the limit.
    EXPECT_TRUE(
        std::equal(disk.At(old_first), disk.At(old_first) + fixture::kBlock, before.At(old_first)));
    std::int32_t version_root = FixtureFind(disk, bank->index_root, Key("NULL", 0));
    EXPECT_EQ(FixtureFind(disk, version_root, Key("GDP", 2)), again->record);
    fixture::RecordReader r(disk, again->record);
    r.Bytes(2 + 16);
    r.Text();
    r.Int32();
    r.Int32();
    EXPECT_EQ(r.Real(), 8.0);
    // Undone before TearDown stops the bank units, which still have this bank open.
    bank->multiple = false;
    bank->lock_limit = 0;
}

TEST_F(ObjectWrites, AWriteToAProtectedBankIsRefusedAndChangesNothing) {
    NewBank();
    WriteSeries("GDP", 1);
    ClearTargets();
    target_node* node = nullptr;
    AddTarget(BlankName16, MakeName16("GDP"), BlankName16, node, true, false, TypeSeries);
    LocateAllTargets();
    ASSERT_EQ(node->found, 1);
    fixture::Bank before = OnDisk();
    // Set only after the target has been located, so that the refusal comes from the start of the
    // write and not from the search.
    BankAt(kSlot)->is_protected = true;
    BeginObjectWrite(*node, "x");
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::WriteError);
    EXPECT_EQ(OnDisk().bytes, before.bytes);
    BankAt(kSlot)->is_protected = false;
}

// ---- Record chains -----------------------------------------------------------------------

using RecordChains = IndexTest;

TEST_F(RecordChains, CopyChainCopiesEveryBlockWithItsStamp) {
    NewBank();
    target_node* node = WriteSeries("GDP", 80, 3.0);
    ASSERT_EQ(CommandStatus, 1);
    std::int32_t copy = 0;
    CopyChain(kSlot, kSlot, node->record, copy);
    ASSERT_EQ(CommandStatus, 1);
    ASSERT_GT(copy, 0);
    fixture::Bank disk = OnDisk();
    fixture::RecordReader original(disk, node->record);
    fixture::RecordReader copied(disk, copy);
    // The 42 bytes before the reals: two lead bytes, the 16-byte key, the label as 4 bytes and its
    // 12 characters, the date and the count. A label of another length would change the sum.
    for (int i = 0; i < 2 + 16 + 4 + 12 + 4 + 4; ++i)
        ASSERT_EQ(copied.Byte(), original.Byte());
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(copied.Real(), original.Real());
    EXPECT_TRUE(copied.ok);
    EXPECT_EQ(copied.blocks.size(), 3u);
    EXPECT_EQ(disk.Stamp(copy), disk.Stamp(node->record));
    // Sharing even one block would let the freeing of one record destroy the other, so no block of
    // the copy may belong to the original.
    for (int block : copied.blocks)
        EXPECT_EQ(std::count(original.blocks.begin(), original.blocks.end(), block), 0);
}

TEST_F(RecordChains, FreeChainGivesEveryBlockBack) {
    NewBank();
    target_node* node = WriteSeries("GDP", 80);
    std::vector<int> chain;
    {
        fixture::Bank stored3 = OnDisk();
        fixture::RecordReader r(stored3, node->record);
        // The record has 42 bytes before its reals and 640 of reals, 682 together; reading 700 is
        // sure to have passed through its last block.
        for (int i = 0; i < 80 * 8 + 60; ++i)
            r.Byte();
        chain = r.blocks;
    }
    ASSERT_EQ(chain.size(), 3u);
    FreeChain(kSlot, node->record);
    ASSERT_EQ(CommandStatus, 1);
    bank_type* bank = BankAt(kSlot);
    std::vector<int> freed(bank->free_stack.begin(), bank->free_stack.begin() + bank->free_top);
    // Freed directly, the blocks go onto the stack at once and in the order of the chain, unlike
    // those of a rewritten record, which are first set aside.
    EXPECT_EQ(freed, chain);
}

TEST_F(RecordChains, ADamagedChainIsReportedAndFreesNothing) {
    // A two-block record whose second block carries another stamp.
    fixture::Bank disk;
    fixture::RecordWriter w(disk, {2, 3}, 40);
    w.Bytes(std::string(300, 'x'));
    // The stamp is the first word of a block; 41 in place of 40 makes block 3 part of another
    // record. Block 2 is sound, yet it must stay in use as well, because the whole chain is
    // checked before the first block is given back.
    fixture::Put32(disk.At(3), 41);
    OpenFixture(disk, 3, 0, "IDX");
    FreeChain(kSlot, 2);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    EXPECT_EQ(BankAt(kSlot)->free_top, 0);
}

struct ChainWalkCase {
    const char* what;
    std::vector<int> blocks;  // the chain in its order
    int back;                 // the block the last one links to (0: the chain ends there)
};

// A chain is walked by its links alone: climbing, falling or zigzag, it is given back whole,
// and a link back into it, wherever it closes, is damage that frees nothing; alike whether
// its blocks come from the file or from the copies kept of them.
TEST_F(RecordChains, AChainIsWalkedByItsLinksAndALoopIsDamage) {
    std::vector<int> long_climb;
    // Blocks 2 to 43, so the 20th of the 42 is block 21, the one the last case links back to.
    for (int b = 2; b < 44; ++b)
        long_climb.push_back(b);
    const ChainWalkCase cases[] = {
        {"climbing", {2, 3, 4, 5, 6}, 0},
        {"falling", {6, 5, 4, 3, 2}, 0},
        {"zigzag", {2, 5, 3, 6, 4}, 0},
        {"one block", {4}, 0},
        {"one block, to itself", {4}, 4},
        {"climbing, back to the first", {2, 3, 4, 5, 6}, 2},
        {"climbing, back to the last", {2, 3, 4, 5, 6}, 6},
        {"falling, back to the first", {6, 5, 4, 3, 2}, 6},
        {"zigzag, back to the middle", {2, 5, 3, 6, 4}, 3},
        {"42 climbing", long_climb, 0},
        {"42 climbing, back to the 20th", long_climb, 21},
    };
    for (const bool kept : {false, true}) {
        for (const ChainWalkCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kept ? ", kept" : ", from the file"));
            // Each case opens the same file name in the same slot, so the bank of the case before
            // must be closed first. Status and last report are put back too: after a damaged case
            // the status would stop the next one, and an old Damaged report could pass for a new
            // one.
            CloseAllBanks();
            CommandStatus = 1;
            BankIo.last_report = BankReport::None;
            fixture::Bank disk;
            {
                fixture::RecordWriter w(disk, c.blocks, 40);
                // Fills every block but the last and puts one byte into that, so a chain of 5 gets
                // four full blocks and one byte and uses exactly the blocks listed.
                w.Bytes(std::string(fixture::kData * (c.blocks.size() - 1) + 1, 'x'));
                ASSERT_EQ(w.UsedBlocks(), static_cast<int>(c.blocks.size()));
            }
            // The link to the next block follows the stamp, at byte 4. Giving the last block a
            // link turns the end of the chain into a loop while every stamp stays right, so stamps
            // alone cannot reveal it.
            if (c.back > 0) fixture::Put32(disk.At(c.blocks.back()) + 4, c.back);
            OpenFixture(disk, 50, 0, "IDX");
            // Reading each block first leaves copies for FreeChain to walk, so the same chains are
            // also tried without the file as their source.
            for (const int block : kept ? c.blocks : std::vector<int>{}) {
                data_block copy;
                bool error = false;
                ReadDataBlock(kSlot, block, copy, true, error);
                ASSERT_FALSE(error);
            }
            FreeChain(kSlot, c.blocks.front());
            const bank_type* bank = BankAt(kSlot);
            const std::vector<int> freed(bank->free_stack.begin(),
                                         bank->free_stack.begin() + bank->free_top);
            if (c.back == 0) {
                EXPECT_EQ(CommandStatus, 1) << screen_.str();
                // The order is that of the links and not of the block numbers: the falling chain
                // comes back as 6, 5, 4, 3, 2.
                EXPECT_EQ(freed, c.blocks);
            } else {
                EXPECT_EQ(CommandStatus, 0);
                EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
                EXPECT_TRUE(freed.empty());
            }
        }
    }
}

}  // namespace
}  // namespace quorin
