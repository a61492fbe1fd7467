/*
 * Exercises the bank rebuild against small bank files in a folder of its own: objects go in
 * through the engine's write path or are laid out block by block, RebuildBank or AutoCompressBanks
 * runs, and the result is judged twice, from the file by the fixture's reader and through the
 * engine's own search. The engine keeps its state in globals, above all the bank slots,
 * CommandStatus, the memory pools and the captured screen. The helpers therefore put CommandStatus
 * back to 1 after an expected failure, and limits or flags set by hand are taken back. Later
 * groups cover index nodes written in runs, key lists that spill to a file, the upkeep between
 * commands and at the end of a session, banks that were not closed, and damaged banks.
 */
#include "banks/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/rebuild_test_util.h"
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
using fixture::ObjectId;

// The number is padded with zeros to five digits, so key order equals number order up to 99999:
// K00009 sorts before K00010. Tests that compare the n-th key of a tree with NumberedKey(n) rest
// on this.
Key16 NumberedKey(int n, std::uint8_t type = TypeList) {
    char name[16];
    std::snprintf(name, sizeof name, "K%05d", n);
    return Key(name, type);
}

// Fills a name up to the 15 columns it takes in the count lines, so FIX gets 12 blanks. The
// subtraction is unsigned: a name longer than 15 characters would ask for a huge string and throw.
std::string Padded(const std::string& name) {
    return name + std::string(15 - name.size(), ' ');
}

// Common ground for the groups below: it starts the units with known settings and message texts,
// and offers helpers that create, open, fill and read banks by slot and name.
class RebuildTest : public fixture::BankFolderTest {
  protected:
    // Puts the engine's globals into the same state before each test, so that no result depends on
    // the test that ran before. Settings come first, then the bank units, the targets and the
    // index maintenance.
    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        // The banks here keep their series under the version NULL, not the session's A.
        Settings.session.default_versions[TypeSeries] =
            Settings.session.default_versions[TypeMatrix];
        fixture::StartBankUnits();
        InitTargetMemory();
        InitIndexMaintenance();
        CommandStatus = 1;
        CommandLoop.command_ended = 1;
        CommandLoop.current_code = CmdEXEC;
        // Several tests compare FirstErrorKey with TOOBIG, BACKSIZE or BACKFAIL. Resetting it here
        // makes sure that the key they see was raised in the same test.
        ResetMessageRecord();
        FirstErrorKey = MakeKey8("");
        // Report lines such as " ** Duplicate LIST FIX:B.V1" contain the type name and are
        // compared whole, so the names are set here. The others are blanked first to leave none
        // from elsewhere.
        Keywords.object_type_names.fill(BlankName16);
        Keywords.object_type_names[TypeVersion] = MakeName16("VERSION");
        Keywords.object_type_names[TypeSeries] = MakeName16("SERIES");
        Keywords.object_type_names[TypeList] = MakeName16("LIST");
        // Just NOCLOSE gets a text here. For other keys the source answers false, and the tests
        // for a failed rebuild look for the key BANKKEPT itself on the screen.
        SetMessageTextSourceForTest(
            [](const Key8& key, std::uint8_t, char(&text)[MessageTextSize]) {
                if (key != MakeKey8("NOCLOSE")) return false;
                std::memset(text, 0, MessageTextSize);
                std::strcpy(text, "Bank was not closed");
                return true;
            });
    }
    // Takes back what a test may have changed in the globals: the chunk limit that LimitCodeMemory
    // sets to 0, the message source installed in SetUp and the break flag.
    void TearDown() override {
        fixture::StopBankUnits();
        MemoryPools.chunks_allowed = -1;
        SetMessageTextSourceForTest(nullptr);
        BreakFlag.store(0);
    }

    // Reads the bank from its file with the fixture's own reader, so a fault shared by the
    // engine's writer and reader cannot hide. Blocks the engine still holds unwritten are not
    // seen.
    fixture::WholeBank Whole(const std::string& name) const {
        return fixture::ReadWholeBank(OnDisk(name));
    }

    // Gives the bank in a slot its name and enters it in the search order, which finding objects
    // by bank name needs. It also clears the captured screen, so a test that wants the messages of
    // opening must read them before this call. An empty slot gives null.
    bank_type* Named(int slot, const std::string& name) {
        bank_type* bank = BankAt(slot);
        if (bank == nullptr) return nullptr;
        bank->bank_name = MakeName16(name);
        JoinSearchOrder(slot);
        screen_.clear();
        return bank;
    }
    // A failed creation is recorded as a test failure but does not end the test; the result is
    // then whatever Named finds in the slot.
    bank_type* NewBank(const std::string& name, int slot) {
        EXPECT_TRUE(CreateBank(FileAt(name), slot, false, true));
        return Named(slot, name);
    }
    // Leaves the bank unnamed and the screen as it is, so that messages of opening can be looked
    // at; callers use Named afterwards. A refused file gives null, which the random test takes as
    // a normal outcome.
    bank_type* Open(const std::string& name, int slot) {
        if (!OpenBank(FileAt(name), slot, false, true, false, false, true)) return nullptr;
        return BankAt(slot);
    }

    // A LIST object of bank:name.version whose body is one text.
    void WriteList(const std::string& bank, const std::string& name, const std::string& version,
                   const std::string& body) {
        // One object goes through the engine's normal path: a target is added, all targets are
        // located, the record is begun with its label, the body is written and the last block
        // flushed. Without the flush the end of the record would stay out of the file, which the
        // test of an object cut short makes use of.
        target_node* node = nullptr;
        AddTarget(MakeName16(bank), MakeName16(name), MakeName16(version), node, false, false,
                  TypeList);
        LocateAllTargets();
        // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
        // without the object.
        ASSERT_NE(node, nullptr);
        BeginObjectWrite(*node, "label " + name);
        WriteRecordString(body);
        FlushRecordBlock(false);
        ASSERT_EQ(CommandStatus, 1);
        // The next call must start with an empty target list and fresh code memory; tests call
        // this helper up to 240 times in a row.
        ClearTargets();
        ResetCodeMemory();
    }

    // The body of a LIST object read through the engine's own search and reader; "?" when
    // it cannot be found or read.
    std::string ReadList(const std::string& bank, const std::string& name,
                         const std::string& version) {
        // Searches as a command would, by bank, name and version, and then reads the first text of
        // the body. Both ways to fail give "?", so a test compares one string whatever went wrong.
        Name16 bank_name = MakeName16(bank);
        std::int32_t first = 0;
        int slot = 0;
        if (!FindObjectInBanks(bank_name, MakeName16(name), MakeName16(version), first, slot,
                               TypeList)) {
            // The failure is an answer here, not an error of the test. Status 1 lets the caller go
            // straight on to the next object, as the damaged bank tests do with A, B and C.
            CommandStatus = 1;
            return "?";
        }
        OpenObjectAt(MakeBankKey(name, TypeList), first, slot);
        std::string body = ReadRecordString();
        // A read error shows in CommandStatus and not in the returned string, so the string counts
        // for nothing until the status has been looked at.
        if (CommandStatus == 0) {
            CommandStatus = 1;
            return "?";
        }
        return body;
    }

    // Enters count keys (K00000.. in a shuffled order) as one version's objects, without
    // records, and returns the version's object-index root.
    std::int32_t InsertKeys(int slot, const std::string& version, int count, unsigned seed) {
        // Builds the index alone, without a record behind any key, which is much quicker than
        // writing thousands of objects. Such banks suit tests of tree shape; a checking rebuild
        // would look for the records.
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int n = 0; n < count; ++n)
            order[static_cast<std::size_t>(n)] = n;
        // A shuffled order makes nodes split in many places and stay part full, which is the state
        // a rebuild is to tidy up. The same seed gives the same tree again.
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        // Root 0 stands for a tree that does not exist yet. InsertIndexKey takes the root by
        // reference and changes it as the tree grows.
        std::int32_t root = 0;
        for (int n : order) {
            bool found = false;
            std::int32_t data = 0;
            InsertIndexKey(NumberedKey(n), slot, root, found, data);
        }
        // The version is entered after its objects because the root may move with each insert:
        // only now is it final and can be set as the version's link.
        bool found = false;
        std::int32_t data = 0;
        InsertIndexKey(MakeBankKey(version, TypeVersion), slot, BankAt(slot)->index_root, found,
                       data);
        SetVersionLink(MakeBankKey(version, TypeVersion), root, slot);
        EXPECT_EQ(CommandStatus, 1);
        return root;
    }
};

// The first fault of the bank's index trees, records left aside; empty when they are sound.
std::string TreeProblem(const fixture::Bank& bank) {
    // One set of seen blocks and one problem text go through the version index and then through
    // each object index, so all the trees are judged together.
    std::set<int> seen;
    std::string problem;
    int nodes = 0;
    const auto versions =
        fixture::detail::TreeKeys(bank, fixture::ReadHeader(bank).root, seen, problem, nodes);
    for (const auto& [key, root] : versions)
        fixture::detail::TreeKeys(bank, root, seen, problem, nodes);
    return problem;
}

// Every node but the last of each level holds ten keys.
void ExpectPacked(const std::vector<std::vector<int>>& shape) {
    // The bound is written as i + 1 < size because size() is unsigned: size() - 1 would wrap round
    // for an empty level. For a level {10, 10, 3} the two tens are checked and the 3 is passed
    // over.
    for (const std::vector<int>& level : shape)
        for (std::size_t i = 0; i + 1 < level.size(); ++i)
            EXPECT_EQ(level[i], IndexNodeKeys);
}

// Reduces a bank to identity and text, leaving out block numbers, so that banks with the same
// objects in different places compare equal.
std::map<ObjectId, std::string> Bodies(const fixture::WholeBank& whole) {
    std::map<ObjectId, std::string> bodies;
    for (const auto& [id, object] : whole.objects)
        bodies[id] = object.body;
    return bodies;
}

// The version comes first here, while WriteList and ReadList take the name before the version.
ObjectId ListId(const std::string& version, const std::string& name) {
    return {version, name, TypeList};
}

// ---- Rebuilding in place -----------------------------------------------------------------

using RebuildInPlace = RebuildTest;

// The 240 objects fall evenly on three versions, with bodies of 1 to 600 letters, so records of
// one block and of several are mixed. OBJ17 for instance goes to V2, as 17 % 3 is 2, with 1 + 629
// % 600 = 30 letters 'r'.
TEST_F(RebuildInPlace, KeepsEveryObjectAndWritesADensePackedIndex) {
    NewBank("FIX", 1);
    std::map<ObjectId, std::string> model;
    std::mt19937 rng(7);
    std::vector<int> order(240);
    for (int n = 0; n < 240; ++n)
        order[static_cast<std::size_t>(n)] = n;
    std::shuffle(order.begin(), order.end(), rng);
    for (int n : order) {
        const std::string version = "V" + std::to_string(n % 3);
        const std::string name = "OBJ" + std::to_string(n);
        const std::string body(static_cast<std::size_t>(1 + (n * 37) % 600), 'a' + n % 26);
        WriteList("FIX", name, version, body);
        model[ListId(version, name)] = body;
    }
    const fixture::WholeBank before = Whole("FIX");
    // Makes sure that the bank was right before the rebuild, so a later difference can be blamed
    // on the rebuild.
    ASSERT_EQ(Bodies(before), model);

    // The arguments are the source slot, the destination slot, whether to check the records and
    // whether to print counts. Equal slots mean a rebuild in place.
    RebuildBank(1, 1, true, false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), "");

    const fixture::WholeBank after = Whole("FIX");
    EXPECT_EQ(after.problem, "");
    EXPECT_EQ(Bodies(after), model);
    // Records stay where they are; only the index is new.
    for (const auto& [id, object] : after.objects)
        EXPECT_EQ(object.first, before.objects.at(id).first);
    // 80 keys a version: a root of 7 keys over 7 full nodes and one of 3 on the right.
    for (const auto& [version, root] : after.version_roots) {
        // Each full node is followed by one key that goes up to the root: 7 times 11 makes 77
        // keys, and the last 3 of the 80 form the eighth node.
        EXPECT_EQ(fixture::TreeShape(OnDisk("FIX"), root),
                  (std::vector<std::vector<int>>{{7}, {10, 10, 10, 10, 10, 10, 10, 3}}))
            << version;
    }
    EXPECT_EQ(ReadList("FIX", "OBJ17", "V2"), model[ListId("V2", "OBJ17")]);
    // A rebuild that succeeds takes the mark away and starts the rewrite count afresh; otherwise
    // the upkeep would rebuild the same bank again.
    EXPECT_FALSE(BankAt(1)->needs_check);
    EXPECT_EQ(BankAt(1)->rewrite_counter, 0);
}

// The line begun with "pending" must be ended before the counts start. The bank's line counts its
// versions, 2 here, each version's line counts its objects, and the total is the 3 objects, not a
// sum of all the lines.
TEST_F(RebuildInPlace, WritesCountLinesAndTheTotalWhenAskedTo) {
    NewBank("FIX", 1);
    WriteList("FIX", "A", "V1", "a");
    WriteList("FIX", "B", "V1", "b");
    WriteList("FIX", "C", "V2", "c");
    OutputString("pending");
    RebuildBank(1, 1, true, true);
    EXPECT_EQ(screen_.str(),
              "pending\n"
              "    " +
                  Padded("FIX") +
                  "      2\n"
                  "    " +
                  Padded("V1") +
                  "      2\n"
                  "    " +
                  Padded("V2") +
                  "      1\n"
                  "    TOTAL                3\n");
}

TEST_F(RebuildInPlace, ABankWithoutVersionsIsLeftAsItWas) {
    bank_type* bank = NewBank("FIX", 1);
    // Counter and mark get values other than those of a new bank, so a rebuild that reset them
    // without doing any work would show.
    bank->rewrite_counter = 7;
    bank->needs_check = true;
    const fixture::Bank before = OnDisk("FIX");
    RebuildBank(1, 1, false, false);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(OnDisk("FIX").bytes, before.bytes);
    EXPECT_EQ(bank->rewrite_counter, 7);
    EXPECT_TRUE(bank->needs_check);
}

TEST_F(RebuildInPlace, AVersionWithoutObjectsKeepsOneNodeWithTheEmptyVersionKey) {
    bank_type* bank = NewBank("FIX", 1);
    WriteList("FIX", "GONE", "EMPTY", "x");
    WriteList("FIX", "KEPT", "FULL", "y");
    std::int32_t root = 0;
    Name16 name = MakeName16("FIX");
    std::int32_t first = 0;
    int slot = 0;
    ASSERT_TRUE(FindObjectInBanks(name, MakeName16("GONE"), MakeName16("EMPTY"), first, slot,
                                  TypeList, &root));
    std::int32_t data = 0;
    // Takes the key out of the object index and leaves the version in the version index, now with
    // nothing under it. The returned link is compared with the block found before, to be sure that
    // the right key went.
    DeleteIndexKey(1, MakeBankKey("GONE", TypeList), root, data, TypeList);
    ASSERT_EQ(data, first);

    RebuildBank(1, 1, true, true);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_NE(screen_.str().find("    " + Padded("EMPTY") + "      0\n"), std::string::npos);
    const fixture::WholeBank whole = Whole("FIX");
    EXPECT_EQ(whole.problem, "");
    ASSERT_TRUE(whole.version_roots.count("EMPTY"));
    // An empty version still needs a node that its link can lead to. The build writes one with a
    // single blank key, data link 0 and no children, and the count line still says 0 objects.
    const fixture::Node node = fixture::ReadNode(OnDisk("FIX"), whole.version_roots.at("EMPTY"));
    EXPECT_EQ(node.count, 1);
    EXPECT_EQ(node.keys[0], Key16{});
    EXPECT_EQ(node.data[0], 0);
    EXPECT_EQ(node.child[0], 0);
    EXPECT_EQ(node.child[1], 0);
    EXPECT_EQ(ReadList("FIX", "GONE", "EMPTY"), "?");
    EXPECT_EQ(ReadList("FIX", "KEPT", "FULL"), "y");
    (void)bank;
}

struct ShapeCase {
    int keys;
    std::vector<std::vector<int>> shape;  // key counts level by level, left to right
};

class IndexShapes : public RebuildTest, public ::testing::WithParamInterface<ShapeCase> {};

// The records are not checked in this rebuild, because the keys were entered without any. The test
// then compares the order of the keys, their number and the layout of the nodes.
TEST_P(IndexShapes, NodesAreFullExceptAlongTheRightEdge) {
    NewBank("FIX", 1);
    InsertKeys(1, "V1", GetParam().keys, 3);
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    const fixture::WholeBank whole = Whole("FIX");
    // The keys have no records: only the trees are looked at.
    std::set<int> seen;
    std::string problem;
    int nodes = 0;
    const auto keys = fixture::detail::TreeKeys(OnDisk("FIX"), whole.version_roots.at("V1"), seen,
                                                problem, nodes);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(GetParam().keys));
    for (int n = 0; n < GetParam().keys; ++n)
        EXPECT_EQ(keys[static_cast<std::size_t>(n)].first, NumberedKey(n));
    const auto shape = fixture::TreeShape(OnDisk("FIX"), whole.version_roots.at("V1"));
    EXPECT_EQ(shape, GetParam().shape);
    // With 11 keys, ten fill the first node and the eleventh goes up to a root of its own. No key
    // is left for a node to its right, so the root's second child stays 0 and a reader must cope
    // with a missing right child.
    if (GetParam().keys == 11) {
        const fixture::Node root = fixture::ReadNode(OnDisk("FIX"), whole.version_roots.at("V1"));
        EXPECT_NE(root.child[0], 0);
        EXPECT_EQ(root.child[1], 0);
    }
}

// The counts lie on both sides of each edge. Ten keys fill one node and the eleventh opens a
// second level; 110 are ten full nodes with ten keys above them, the last without a node to its
// right; the 111th key starts that eleventh node.
INSTANTIATE_TEST_SUITE_P(
    Rebuild, IndexShapes,
    ::testing::Values(ShapeCase{1, {{1}}}, ShapeCase{10, {{10}}}, ShapeCase{11, {{1}, {10}}},
                      ShapeCase{110, {{10}, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}}},
                      ShapeCase{111, {{10}, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 1}}}));

// The engine's own inserts would not leave such a tree, so the bank is written by hand: block 1
// header, 2 version index, 3 the root with B, 4 its right child with B again, 5 the record.
TEST_F(RebuildInPlace, TheSecondOfTwoEqualAdjacentKeysIsReportedAndLeftOut) {
    // Root [B] with a right child that holds B again, each node sound on its own.
    fixture::Bank bank;
    fixture::Header header;
    header.block_count = 6;
    header.root = 2;
    header.stamp = 900;
    fixture::WriteHeader(bank, header);
    fixture::Node versions;
    versions.count = 1;
    versions.keys = {Key("V1", 0)};
    versions.data = {3};
    fixture::WriteNode(bank, 2, versions);
    fixture::Node root;
    root.count = 1;
    root.keys = {Key("B", TypeList)};
    root.data = {5};
    root.child[1] = 4;
    fixture::WriteNode(bank, 3, root);
    // Copies the root and changes only the links, so both nodes hold exactly the same key, with
    // data links 5 and 6.
    fixture::Node again = root;
    again.child = {};
    again.data = {6};
    fixture::WriteNode(bank, 4, again);
    fixture::RecordWriter w(bank, {5}, 11);
    w.Mark(3);
    w.Key(Key("B", TypeList));
    w.Text("label");
    w.Int32(0);
    w.Text("first");
    // The header says six blocks but the last one written is block 5. The file is filled up to six
    // so that its size agrees with the header and the second data link stays inside the bank.
    bank.Grow(6);
    bank.Save(PathOf("FIX"));
    ASSERT_NE(Open("FIX", 1), nullptr);
    Named(1, "FIX");

    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    // The duplicate is found although the records are not checked, since it shows while the keys
    // are put in order. The first one met, with link 5, is kept.
    EXPECT_EQ(screen_.str(), " ** Duplicate LIST FIX:B.V1\n");
    const fixture::WholeBank whole = Whole("FIX");
    EXPECT_EQ(whole.problem, "");
    EXPECT_EQ(Bodies(whole), (std::map<ObjectId, std::string>{{ListId("V1", "B"), "first"}}));
}

TEST_F(RebuildInPlace, OldIndexBlocksAreReusedUpToTheSizeOfTheFreeStack) {
    bank_type* bank = NewBank("FIX", 1);
    InsertKeys(1, "V1", 3000, 11);
    int old_nodes = 0;
    {
        std::set<int> seen;
        std::string problem;
        fixture::detail::TreeKeys(OnDisk("FIX"), fixture::ReadHeader(OnDisk("FIX")).root, seen,
                                  problem, old_nodes);
        // The loop runs over a member of a temporary object. Binding the range to that member
        // keeps the whole object alive until the loop ends, which a member function returning a
        // reference would not do.
        for (const auto& [version, root] : Whole("FIX").version_roots)
            fixture::detail::TreeKeys(OnDisk("FIX"), root, seen, problem, old_nodes);
        ASSERT_EQ(problem, "");
    }
    // The test needs more old nodes than the free stack can hold. With fewer, the stack would not
    // fill up and its limit would go untried.
    ASSERT_GT(old_nodes, FreeStackSize + 1);
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(bank->free_top, FreeStackSize);
    // Read after the first rebuild, which may still have made the bank larger. From here on the
    // stack holds enough blocks for a whole new index.
    const std::int32_t blocks = bank->block_count;
    // A second rebuild needs no new blocks: it takes the ones the first gave back.
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(bank->block_count, blocks);
    EXPECT_EQ(fixture::ReadHeader(OnDisk("FIX")).root, bank->index_root);
}

// A RENAME stopped between its steps leaves two keys at one record that names one of them;
// the check keeps the key the record names and drops the other without a word.
TEST_F(RebuildInPlace, CheckingFinishesARenameStoppedHalfway) {
    // Builds a 16-byte key by hand: the name, blanks after it and the type in the last byte.
    const auto key = [](const std::string& name, std::uint8_t type) {
        BankKey k;
        k.fill(' ');
        std::copy(name.begin(), name.end(), k.begin());
        k[BankKeySize - 1] = type;
        return k;
    };
    // Both stopping points of the rename are tried, each in a bank with its own file name. They
    // use slot 1 in turn, so the first bank is closed at the end of its round.
    for (const bool record_renamed : {false, true}) {
        SCOPED_TRACE(record_renamed ? "the record names the new key"
                                    : "the record names the old key");
        const std::string bank = record_renamed ? "FIXR" : "FIX";
        NewBank(bank, 1);
        WriteList(bank, "A", "V1", "alpha");
        WriteList(bank, "B", "V1", std::string(600, 'b'));
        WriteList(bank, "C", "V1", "gamma");
        index_node node;
        index_path path;
        // The search gives back the data link of a key. For a version that is the root of its
        // object index, for an object the first block of its record, so the second search starts
        // where the first one ended.
        const std::int32_t root =
            SearchIndexTree(1, key("V1", TypeVersion), BankAt(1)->index_root, node, path);
        const std::int32_t first = SearchIndexTree(1, key("B", TypeList), root, node, path);
        ASSERT_GT(first, 0);
        std::int32_t search = root;
        int position = 0;
        std::int32_t node_block = 0;
        // Finds the place in the tree where R belongs and enters it there with B's first block as
        // its link, not a new one. Now B and R both lead to the same record.
        FindIndexKey(key("R", TypeList), 1, search, position, node, node_block);
        InsertKeyAt(key("R", TypeList), 1, first, position, node, node_block);
        ASSERT_EQ(CommandStatus, 1);
        if (record_renamed) {
            data_block block;
            bool error = false;
            ReadDataBlock(1, first, block, true, error);
            const BankKey renamed = key("R", TypeList);
            // The record starts with its key, or with two mark bytes and then the key when the
            // second byte is FormatMarkByte. Writing at the wrong offset would damage the record
            // instead of renaming it.
            std::copy(renamed.begin(), renamed.end(),
                      block.data.begin() + (block.data[1] == FormatMarkByte ? 2 : 0));
            WriteDataBlock(1, first, block, true, error);
            ASSERT_FALSE(error);
        }
        // Changes to nodes and blocks that are still held in memory go to the file first, and
        // whatever they printed is cleared, so the screen compared below holds the rebuild's lines
        // alone.
        WritePendingBlocks();
        screen_.clear();

        RebuildBank(1, 1, true, false);
        ASSERT_EQ(CommandStatus, 1);
        // Losing one of the two keys is the right end of the rename, not damage, so nothing may be
        // reported.
        EXPECT_EQ(screen_.str(), "");
        const fixture::WholeBank whole = Whole(bank);
        EXPECT_EQ(whole.problem, "");
        EXPECT_EQ(Bodies(whole),
                  (std::map<ObjectId, std::string>{
                      {ListId("V1", "A"), "alpha"},
                      {ListId("V1", record_renamed ? "R" : "B"), std::string(600, 'b')},
                      {ListId("V1", "C"), "gamma"}}));
        CloseBankSlot(1);
    }
}

TEST_F(RebuildInPlace, CheckingLeavesABrokenChainOutAndSaysSo) {
    NewBank("FIX", 1);
    WriteList("FIX", "A", "V1", "alpha");
    WriteList("FIX", "B", "V1", std::string(600, 'b'));
    WriteList("FIX", "C", "V1", "gamma");
    fixture::Bank disk = OnDisk("FIX");
    // B's 600 letters need more than one block. The link in the first one leads to the second,
    // whose opening stamp is then changed so that it no longer belongs to the chain.
    const int second = disk.Link(Whole("FIX").objects.at(ListId("V1", "B")).first);
    fixture::Put32(disk.At(second), 12345);  // another record's stamp
    disk.Save(PathOf("FIX"));

    // Without the check the broken chain is not noticed and B's key stays in the index: the
    // checking rebuild further down still finds it and names it.
    RebuildBank(1, 1, false, false);
    EXPECT_EQ(screen_.str(), "");
    EXPECT_EQ(Whole("FIX").objects.size(), 2u);  // the fixture reader refuses B too

    RebuildBank(1, 1, true, false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), " ** Data is corrupt LIST FIX:B.V1\n");
    const fixture::WholeBank whole = Whole("FIX");
    EXPECT_EQ(whole.problem, "");
    EXPECT_EQ(Bodies(whole), (std::map<ObjectId, std::string>{{ListId("V1", "A"), "alpha"},
                                                              {ListId("V1", "C"), "gamma"}}));
}

// ---- Copying into another bank -----------------------------------------------------------

TEST_F(RebuildTest, CopyingGivesAnotherBankEveryRecordAndTheLabelAndLeavesTheSourceAlone) {
    // As 17 and 40 have no common factor, (n * 17) % 40 gives each number from 0 to 39 once, in a
    // mixed order. Bodies run from 1 to 1210 letters, so chains of many lengths are copied. N5
    // comes from n = 5, as 85 % 40 is 5, and is in ODD.
    NewBank("SRC", 1);
    std::map<ObjectId, std::string> model;
    for (int n = 0; n < 40; ++n) {
        const std::string name = "N" + std::to_string((n * 17) % 40);
        const std::string body(static_cast<std::size_t>(1 + n * 31), 'k');
        WriteList("SRC", name, n % 2 == 0 ? "EVEN" : "ODD", body);
        model[ListId(n % 2 == 0 ? "EVEN" : "ODD", name)] = body;
    }
    bank_type* source = BankAt(1);
    // The write slot tells AllocateBlock and the write chain which bank they work on, so it must
    // be set before both.
    BankIo.write_slot = 1;
    const std::int32_t label = AllocateBlock();
    StartWriteChain(label);
    WriteRecordString("the label");
    FlushRecordBlock(false);
    // The header gets the label's block after the chain has been flushed, so the file does not
    // name a label that is not yet written. The copy taken below then includes both.
    source->label_block = label;
    WriteBankHeader(1);
    const fixture::Bank source_before = OnDisk("SRC");

    bank_type* target = NewBank("DST", 2);
    RebuildBank(1, 2, true, false);
    ASSERT_EQ(CommandStatus, 1);
    // Compares the whole file, header included: copying reads from the source and writes nothing
    // back, not even a new counter.
    EXPECT_EQ(OnDisk("SRC").bytes, source_before.bytes);
    const fixture::WholeBank copy = Whole("DST");
    EXPECT_EQ(copy.problem, "");
    EXPECT_EQ(Bodies(copy), model);
    ASSERT_GT(copy.header.label_block, 0);
    const fixture::Bank disk = OnDisk("DST");
    fixture::RecordReader r(disk, copy.header.label_block);
    EXPECT_EQ(r.Text(), "the label");
    // A bank without free blocks takes each chain in consecutive blocks.
    for (const auto& [id, object] : copy.objects) {
        // Reading a record to its end collects the numbers of its blocks on the way. The 18 bytes
        // skipped are the two mark bytes and the 16 of the key; the label, a number and the body
        // follow.
        fixture::RecordReader chain(disk, object.first);
        chain.Bytes(2 + 16);
        chain.Text();
        chain.Int32();
        chain.Text();
        for (std::size_t i = 1; i < chain.blocks.size(); ++i)
            EXPECT_EQ(chain.blocks[i], chain.blocks[i - 1] + 1);
    }
    EXPECT_EQ(target->index_root, copy.header.root);
    EXPECT_EQ(ReadList("DST", "N5", "ODD"), model[ListId("ODD", "N5")]);
}

TEST_F(RebuildTest, ACopyLeavesOutAVersionTooDeepToWalkAndInPlaceItKeepsItsOldIndex) {
    // V1 holds A; V2's object index is a chain of 76 one-key nodes.
    fixture::Bank bank;
    // Block 1 is the header, 2 the version index, 3 V1's only node, 4 to 79 the chain of 76 nodes
    // and 80 A's record. One node more than MaxIndexLevels is the shortest chain that goes too
    // deep.
    const int chain_start = 4;
    const int nodes = MaxIndexLevels + 1;
    const int record = chain_start + nodes;
    fixture::Header header;
    header.block_count = record;
    header.root = 2;
    header.stamp = 900;
    fixture::WriteHeader(bank, header);
    fixture::Node versions;
    versions.count = 2;
    versions.keys = {Key("V1", 0), Key("V2", 0)};
    versions.data = {3, chain_start};
    fixture::WriteNode(bank, 2, versions);
    fixture::Node v1;
    v1.count = 1;
    v1.keys = {Key("A", TypeList)};
    v1.data = {record};
    fixture::WriteNode(bank, 3, v1);
    for (int i = 0; i < nodes; ++i) {
        fixture::Node link;
        link.count = 1;
        link.keys = {NumberedKey(i)};
        link.data = {0};
        // Each node hangs to the right of the one before and the keys rise with i, so the order is
        // right and nothing but the depth is wrong. The last node gets 0 and ends the chain.
        link.child[1] = i + 1 < nodes ? chain_start + i + 1 : 0;
        fixture::WriteNode(bank, chain_start + i, link);
    }
    fixture::RecordWriter w(bank, {record}, 11);
    w.Mark(3);
    w.Key(Key("A", TypeList));
    w.Text("label");
    w.Int32(0);
    w.Text("alpha");
    bank.Save(PathOf("FIX"));
    ASSERT_NE(Open("FIX", 1), nullptr);
    Named(1, "FIX");
    NewBank("DST", 2);

    // In a copy the version must be left out whole: its old index lies in blocks of the source
    // bank, and a link to it would mean nothing in the new one.
    RebuildBank(1, 2, true, false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), " ** Index is too deep FIX:*.V2\n");
    const fixture::WholeBank copy = Whole("DST");
    EXPECT_EQ(copy.problem, "");
    EXPECT_EQ(copy.versions, (std::set<std::string>{"V1"}));
    EXPECT_EQ(Bodies(copy), (std::map<ObjectId, std::string>{{ListId("V1", "A"), "alpha"}}));

    screen_.clear();
    // In place the old index of V2 is in the same bank and can stay linked, so its objects are not
    // given up. V1 is still rebuilt, which its new root shows.
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), " ** Index is too deep FIX:*.V2\n");
    const fixture::WholeBank in_place = Whole("FIX");
    EXPECT_EQ(in_place.version_roots.at("V2"), chain_start);
    EXPECT_NE(in_place.version_roots.at("V1"), 3);
}

// ---- MULTIPLE banks ----------------------------------------------------------------------

TEST_F(RebuildTest, AMultipleBankKeepsItsLockedAreaAndGetsAPrivateIndexAboveIt) {
    bank_type* bank = NewBank("FIX", 1);
    for (int n = 0; n < 30; ++n)
        WriteList("FIX", "M" + std::to_string(n), "V1", "body " + std::to_string(n));
    WriteBankHeader(1);
    const fixture::Bank before = OnDisk("FIX");
    // The size at the moment of sharing is the limit: blocks up to it belong to all users of the
    // bank, those above it to this session alone.
    const std::int32_t limit = bank->block_count;
    BeginSharedUse(*bank);

    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    fixture::Bank after = OnDisk("FIX");
    // Nothing written at or below the limit but the header, whose shared items stay.
    EXPECT_EQ(fixture::SharedAreaChange(before, after, limit), "");
    EXPECT_GT(bank->index_root, limit);
    // The old index lies in the shared area, so none of its blocks may go to the free stack, where
    // they would be overwritten later.
    EXPECT_EQ(bank->free_top, 0);
    EXPECT_EQ(ReadList("FIX", "M7", "V1"), "body 7");

    // Rebuilt again, the private index gives its blocks back; the locked ones stay put.
    const std::int32_t first_private_root = bank->index_root;
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    // This time the old index is the private one from the first rebuild. Its blocks lie above the
    // limit and may be used again.
    EXPECT_GT(bank->free_top, 0);
    for (int i = 0; i < bank->free_top; ++i)
        EXPECT_GT(bank->free_stack[static_cast<std::size_t>(i)], limit);
    EXPECT_NE(bank->index_root, first_private_root);
    after = OnDisk("FIX");
    EXPECT_EQ(fixture::SharedAreaChange(before, after, limit), "");
    EXPECT_EQ(ReadList("FIX", "M29", "V1"), "body 29");
    // The marks of shared use are taken off by hand, so that the bank is closed as an ordinary
    // one.
    bank->multiple = false;
    bank->lock_limit = 0;
}

// ---- Blocks ------------------------------------------------------------------------------

TEST_F(RebuildTest, TakingABlockPopsTheFreeStackThenGrowsTheBankUntilItCannot) {
    bank_type* bank = NewBank("FIX", 1);
    // The stack is taken from the top: with free_top 2, entry 1 goes first, giving 4 and then 9.
    // Once it is empty the bank grows by one block, from 20 to 21.
    bank->free_stack[0] = 9;
    bank->free_stack[1] = 4;
    bank->free_top = 2;
    bank->block_count = 20;
    EXPECT_EQ(TakeFreeBlock(1), 4);
    EXPECT_EQ(TakeFreeBlock(1), 9);
    EXPECT_EQ(TakeFreeBlock(1), 21);
    // At the highest block number there is neither a free block nor room to grow. The answer is
    // block 0, which no bank block has, together with the error TOOBIG.
    bank->block_count = MaxBlockNumber;
    EXPECT_EQ(TakeFreeBlock(1), 0);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("TOOBIG"));
    // The made-up size is taken back before the bank is closed.
    bank->block_count = 1;
}

TEST_F(RebuildTest, AnInPlaceRebuildThatFailsLeavesTheBankWholeAndSaysSo) {
    bank_type* bank = NewBank("FIX", 1);
    for (int n = 0; n < 30; ++n)
        WriteList("FIX", "L" + std::to_string(n), n % 2 == 0 ? "V1" : "V2",
                  "body " + std::to_string(n));
    WriteBankHeader(1);
    // The true size and root are kept: the size to undo the faked one below, the root to prove
    // that the failed rebuild did not switch to a new index.
    const std::int32_t blocks = bank->block_count;
    const std::int32_t root = bank->index_root;
    screen_.clear();
    // Nothing can be allocated: the first new node fails.
    bank->free_top = 0;
    bank->block_count = MaxBlockNumber;
    RebuildBank(1, 1, true, false);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(bank->index_root, root);
    EXPECT_NE(screen_.str().find("BANKKEPT"), std::string::npos) << screen_.str();
    // Before reading again, the bank gets its true size back and the status of the failed rebuild
    // is cleared. All 30 objects must then be found through the old index.
    bank->block_count = blocks;
    CommandStatus = 1;
    const fixture::WholeBank whole = Whole("FIX");
    EXPECT_EQ(whole.problem, "");
    EXPECT_EQ(whole.objects.size(), 30u);
    for (int n = 0; n < 30; ++n)
        EXPECT_EQ(ReadList("FIX", "L" + std::to_string(n), n % 2 == 0 ? "V1" : "V2"),
                  "body " + std::to_string(n));
}

// ---- Index nodes written in runs ---------------------------------------------------------

class RebuildRuns : public RebuildTest {
  protected:
    // Three blocks past the end of the bank made free, so that the first nodes of a build go
    // to blocks that are not next to each other, and the rest to the bank's end.
    static void ScatterFreeBlocks(bank_type& bank) {
        // The stack gives back the last entry first, so new nodes go to end + 11, end + 5 and end
        // + 2, and after that the bank grows from end + 13. Raising block_count by 12 beforehand
        // keeps the three blocks inside the bank.
        const std::int32_t end = bank.block_count;
        bank.block_count += 12;
        bank.free_top = 0;
        for (std::int32_t block : {end + 2, end + 5, end + 11})
            bank.free_stack[static_cast<std::size_t>(bank.free_top++)] = block;
    }

    // Builds an index of keys K00000.. into the bank in slot, run_nodes nodes to a run. The
    // keys have no records: their data links only vary inside the bank.
    std::int32_t Build(int slot, int keys, std::size_t run_nodes, bool& built) {
        // The list is started, filled in rising key order, handed to the build and then ended,
        // also when the build fails. The links run from 1 to 8, so they stay inside the banks the
        // tests prepare.
        key_list list;
        StartKeyList(list, MakeBankKey("V1", TypeVersion), folder_.Path(), slot);
        for (int n = 0; n < keys; ++n)
            AddToKeyList(NumberedKey(n), 1 + n % 8, false, list);
        const std::int32_t root = BuildIndexFromList(list, slot, built, run_nodes);
        EndKeyList(list);
        return root;
    }
};

class RunSizes : public RebuildRuns, public ::testing::WithParamInterface<int> {};

TEST_P(RunSizes, AnIndexWrittenInRunsIsTheSameOnDiskAsOneWrittenNodeByNode) {
    const int keys = GetParam();
    // A run of one node is the plain way of writing and serves as the standard. Seven is a small
    // run that the scattered blocks break up, and IndexRunNodes is the constant the banks code
    // provides.
    const std::vector<std::size_t> runs = {1, 7, IndexRunNodes};
    std::vector<std::int32_t> roots;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "B" + std::to_string(i);
        bank_type* bank = NewBank(name, static_cast<int>(i) + 1);
        ASSERT_NE(bank, nullptr);
        // Each bank gets the same free blocks in the same order, so the builds hand out equal
        // block numbers and the files can be compared byte by byte.
        ScatterFreeBlocks(*bank);
        bool built = false;
        roots.push_back(Build(static_cast<int>(i) + 1, keys, runs[i], built));
        ASSERT_TRUE(built) << screen_.str();
        // The header as a rebuild leaves it: the new root and the size the bank grew to.
        bank->index_root = roots.back();
        WriteBankHeader(static_cast<int>(i) + 1);
        ASSERT_EQ(CommandStatus, 1);
    }
    const fixture::Bank node_by_node = OnDisk("B0");
    for (std::size_t i = 1; i < runs.size(); ++i) {
        // Equal roots show that writing in runs does not change the order in which blocks are
        // handed out.
        EXPECT_EQ(roots[i], roots[0]);
        const fixture::Bank in_runs = OnDisk("B" + std::to_string(i));
        ASSERT_EQ(in_runs.Blocks(), node_by_node.Blocks()) << "runs of " << runs[i];
        // The header names its own bank; the blocks after it must match.
        EXPECT_EQ(fixture::ReadHeader(in_runs).block_count,
                  fixture::ReadHeader(node_by_node).block_count);
        EXPECT_EQ(fixture::ReadHeader(in_runs).root, roots[0]);
        for (int block = 2; block <= node_by_node.Blocks(); ++block)
            EXPECT_EQ(std::memcmp(in_runs.At(block), node_by_node.At(block), fixture::kBlock), 0)
                << "block " << block << ", runs of " << runs[i];
    }
    // Three equal files could still be equally wrong, so the tree written node by node is also
    // walked and its keys are compared one by one.
    std::set<int> seen;
    std::string problem;
    int nodes = 0;
    const auto found = fixture::detail::TreeKeys(node_by_node, roots[0], seen, problem, nodes);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(found.size(), static_cast<std::size_t>(keys));
    for (int n = 0; n < keys; ++n)
        EXPECT_EQ(found[static_cast<std::size_t>(n)].first, NumberedKey(n));
}

// With ten keys to a node, h levels hold at most 11 to the power h, less 1: 10, 120, 1330, 14640.
// The counts therefore give trees of one, two, three and, for 25000, five levels.
INSTANTIATE_TEST_SUITE_P(Rebuild, RunSizes, ::testing::Values(1, 10, 11, 111, 1234, 25000));

TEST_F(RebuildRuns, ARefusedRunWritesNoneOfItsNodesAndFailsTheBuild) {
    bank_type* bank = NewBank("FIX", 1);
    const std::int32_t end = bank->block_count;
    // 111 keys make 12 nodes. The first eight go to free blocks past the end in two runs of
    // four; the ninth gets a block outside the bank, so the third run is refused whole.
    bank->block_count += 8;
    bank->free_top = 0;
    // The block outside the bank is put at the bottom of the stack, so it comes out ninth, after
    // end + 8 down to end + 1. That makes it the first node of the third run.
    bank->free_stack[static_cast<std::size_t>(bank->free_top++)] = end + 1000;
    for (std::int32_t block = end + 1; block <= end + 8; ++block)
        bank->free_stack[static_cast<std::size_t>(bank->free_top++)] = block;
    // Starts as true, so a failing build has to set it to false itself.
    bool built = true;
    Build(1, 111, 4, built);
    EXPECT_FALSE(built);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_NE(screen_.str().find("Write error"), std::string::npos) << screen_.str();
    const fixture::Bank after = OnDisk("FIX");
    // Nothing of the refused run reached the file: it ends with the second run.
    EXPECT_EQ(after.Blocks(), end + 8);
    // The smaller bound keeps the loop from reading past a file that came out too short; the
    // comparison before it has then already reported that.
    for (std::int32_t block = end + 1; block <= std::min(end + 8, after.Blocks()); ++block)
        EXPECT_EQ(fixture::ReadNode(after, block).count, IndexNodeKeys) << "block " << block;
}

TEST_F(RebuildRuns, ARefusedWriteInAnInPlaceRebuildLeavesTheHeaderNamingTheOldIndex) {
    bank_type* bank = NewBank("FIX", 1);
    for (int n = 0; n < 30; ++n)
        WriteList("FIX", "L" + std::to_string(n), n % 2 == 0 ? "V1" : "V2",
                  "body " + std::to_string(n));
    WriteBankHeader(1);
    // The root is compared with the one in the file before anything goes wrong, so the later
    // comparison of both speaks about the rebuild alone.
    const std::int32_t root = bank->index_root;
    ASSERT_EQ(fixture::ReadHeader(OnDisk("FIX")).root, root);
    screen_.clear();
    // The first version's new index fits in the three free blocks; a later node gets a block
    // outside the bank and its write is refused.
    const std::int32_t end = bank->block_count;
    // Each version has 15 objects, which need three nodes: one of ten keys, one of four and a root
    // of one. V1 uses up the three free blocks, and the first node of V2 gets the block outside
    // the bank.
    bank->block_count += 3;
    bank->free_top = 0;
    bank->free_stack[static_cast<std::size_t>(bank->free_top++)] = end + 1000;
    for (std::int32_t block = end + 1; block <= end + 3; ++block)
        bank->free_stack[static_cast<std::size_t>(bank->free_top++)] = block;
    RebuildBank(1, 1, false, false);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(bank->index_root, root);
    EXPECT_NE(screen_.str().find("BANKKEPT"), std::string::npos) << screen_.str();
    // New nodes have already reached the file by then, but the header still names the old root, so
    // they belong to no tree. Writing the header last is what keeps the old index in force until
    // the new one is complete.
    EXPECT_EQ(fixture::ReadHeader(OnDisk("FIX")).root, root);
    // The header as it is written when the bank is closed: the size it has grown to and the
    // old index.
    CommandStatus = 1;
    WriteBankHeader(1);
    EXPECT_EQ(fixture::ReadHeader(OnDisk("FIX")).root, root);
    const fixture::WholeBank whole = Whole("FIX");
    EXPECT_EQ(whole.problem, "");
    EXPECT_EQ(whole.objects.size(), 30u);
    for (int n = 0; n < 30; ++n)
        EXPECT_EQ(ReadList("FIX", "L" + std::to_string(n), n % 2 == 0 ? "V1" : "V2"),
                  "body " + std::to_string(n));
}

// ---- Key lists and their run file --------------------------------------------------------

class KeyLists : public RebuildTest {
  protected:
    // Code memory that cannot grow: a list fills what is left of one chunk and then spills.
    void LimitCodeMemory() {
        // The allocation comes before the limit: it makes sure that there is a chunk with some
        // room left, which the list can fill before it has to spill. TearDown lifts the limit
        // again.
        void* block = nullptr;
        CodeAlloc(64, block);
        MemoryPools.chunks_allowed = 0;
    }
    // Lists the folder by file name, to show that a run file cannot be seen there while it is in
    // use.
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            files.push_back(entry.path().filename().string());
        return files;
    }
};

TEST_F(KeyLists, AListThatOutgrowsCodeMemoryIsReadBackInOrderFromItsRun) {
    LimitCodeMemory();
    constexpr int kKeys = 6000;
    {
        // The inner block ends the list's life before the last check of the test, which asks
        // whether the list's code memory has been given back.
        key_list list;
        StartKeyList(list, MakeBankKey("V1", 0), folder_.Path(), 1);
        for (int n = 0; n < kKeys; ++n)
            AddToKeyList(NumberedKey(n), n + 2, false, list);
        ASSERT_EQ(CommandStatus, 1);
        EXPECT_TRUE(list.spilled);
        // The keys arrive in rising order, so whatever is spilled can be added to the end of the
        // same run and no second one is needed.
        EXPECT_EQ(list.runs, 1);
        EXPECT_EQ(list.count, kKeys);
        // The run is never visible in the folder, so nothing is left behind by a crash.
        EXPECT_TRUE(FolderFiles().empty());
        for (int n = 0; n < kKeys; ++n) {
            BankKey key;
            std::int32_t value = 0;
            TakeFromKeyList(list, key, value);
            // ASSERT ends the test at the first wrong entry. EXPECT would go on and report
            // thousands of entries after one slip.
            ASSERT_EQ(key, NumberedKey(n));
            ASSERT_EQ(value, n + 2);
        }
        BankKey key;
        // The 7 is there to be overwritten: past the last entry the list must give EndListKey and
        // set the value to 0, without raising an error.
        std::int32_t value = 7;
        TakeFromKeyList(list, key, value);
        EXPECT_EQ(key, EndListKey);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(CommandStatus, 1);
    }
    // Its code memory went back: a new list has room again.
    EXPECT_TRUE(CodeSpaceFor(sizeof(key_entry)));
}

// Two sessions rebuilding at once in one folder each get a run of their own.
TEST_F(KeyLists, TwoRunsInOneFolderKeepTheirOwnEntries) {
    RunFile first;
    RunFile second;
    ASSERT_TRUE(first.Create(folder_.Path()));
    ASSERT_TRUE(second.Create(folder_.Path()));
    constexpr int kEntries = 3000;
    for (int n = 0; n < kEntries; ++n) {
        ASSERT_TRUE(first.Append(NumberedKey(n), n));
        // The second run differs in the key's type and in the sign of the value, and the entries
        // are written in turn. If the runs shared a file or a position, the first entries read
        // back would already be wrong.
        ASSERT_TRUE(second.Append(NumberedKey(n, TypeSeries), -n));
    }
    // Between writing and reading, each run has to be set back to its start.
    ASSERT_TRUE(first.Rewind());
    ASSERT_TRUE(second.Rewind());
    for (int n = 0; n < kEntries; ++n) {
        BankKey key;
        std::int32_t value = 0;
        bool failed = false;
        ASSERT_TRUE(first.Next(key, value, failed));
        ASSERT_EQ(key, NumberedKey(n));
        ASSERT_EQ(value, n);
        ASSERT_TRUE(second.Next(key, value, failed));
        ASSERT_EQ(key, NumberedKey(n, TypeSeries));
        ASSERT_EQ(value, -n);
    }
    BankKey key;
    std::int32_t value = 0;
    bool failed = false;
    // Next answers false both at the end and after a read error. The failed flag tells them apart,
    // and here it must stay false.
    EXPECT_FALSE(first.Next(key, value, failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(FolderFiles().empty());
}

TEST_F(KeyLists, AKeyBelowTheRunAfterASpillIsBacksize) {
    LimitCodeMemory();
    key_list list;
    StartKeyList(list, MakeBankKey("V1", 0), folder_.Path(), 1);
    // Counting starts at 1000 to leave room for a lower key: once the list has spilled, K00001
    // sorts before everything in the run.
    int n = 1000;
    while (!list.spilled && CommandStatus == 1)
        AddToKeyList(NumberedKey(n++), 5, false, list);
    // The low key need not be refused at once, since it may first wait in memory. The loop goes on
    // adding until an error comes up, and the bound of 20000 ends it if none does.
    AddToKeyList(NumberedKey(1), 5, false, list);
    while (CommandStatus == 1 && n < 20000)
        AddToKeyList(NumberedKey(n++), 5, false, list);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("BACKSIZE"));
}

TEST_F(KeyLists, InMemoryInsertsSortAndAnEqualKeyIsADuplicateOrAnUpdate) {
    key_list list;
    StartKeyList(list, MakeBankKey("V1", 0), folder_.Path(), 1);
    for (int n : {5, 1, 9, 3, 7})
        AddToKeyList(NumberedKey(n), n, false, list);
    // An equal key without the update flag is reported, but the entry is not doubled: the count
    // stays at 5 and the newer value, 33, takes the place of 3.
    AddToKeyList(NumberedKey(3), 33, false, list);
    EXPECT_EQ(screen_.str(), " ** Duplicate LIST K00003\n");
    // With the update flag the same thing happens without a word: K00009 changes from 9 to 99.
    AddToKeyList(NumberedKey(9), 99, true, list);
    EXPECT_EQ(list.count, 5);
    std::vector<std::pair<Key16, std::int32_t>> read;
    // The list has no separate sign for its end; reading stops at EndListKey, which is not stored
    // as an entry.
    for (;;) {
        BankKey key;
        std::int32_t value = 0;
        TakeFromKeyList(list, key, value);
        if (key == EndListKey) break;
        read.emplace_back(key, value);
    }
    EXPECT_EQ(read, (std::vector<std::pair<Key16, std::int32_t>>{{NumberedKey(1), 1},
                                                                 {NumberedKey(3), 33},
                                                                 {NumberedKey(5), 5},
                                                                 {NumberedKey(7), 7},
                                                                 {NumberedKey(9), 99}}));
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(KeyLists, UpdatingAKeyThatIsNotThereIsBackfail) {
    key_list list;
    StartKeyList(list, MakeBankKey("V1", 0), folder_.Path(), 1);
    AddToKeyList(NumberedKey(1), 1, false, list);
    // An update must find its key. K00002 was not entered before, so this is an error, and the key
    // is not added in its place.
    AddToKeyList(NumberedKey(2), 2, true, list);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("BACKFAIL"));
    EXPECT_EQ(list.count, 1);
}

TEST_F(KeyLists, AnObjectIndexBuiltFromARunHoldsEveryKey) {
    NewBank("FIX", 1);
    InsertKeys(1, "V1", 5000, 5);
    ClearIndexCache();
    // The limit is set after the bank has been filled, so it bears on the rebuild alone, whose key
    // list is meant to run out of memory and take its keys back from the run file.
    LimitCodeMemory();
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    std::set<int> seen;
    std::string problem;
    int nodes = 0;
    const fixture::WholeBank whole = Whole("FIX");
    const auto keys = fixture::detail::TreeKeys(OnDisk("FIX"), whole.version_roots.at("V1"), seen,
                                                problem, nodes);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(keys.size(), 5000u);
    EXPECT_EQ(keys.front().first, NumberedKey(0));
    EXPECT_EQ(keys.back().first, NumberedKey(4999));
    // The way through the run file must give the same dense nodes as a list kept in memory.
    ExpectPacked(fixture::TreeShape(OnDisk("FIX"), whole.version_roots.at("V1")));
}

// Object lists may spill, but the list of versions must fit in memory. Here it does not, and the
// bank as a whole is given up before any block is written.
TEST_F(KeyLists, AListOfVersionsThatSpillsFailsTheBankLevelAndWritesNothing) {
    bank_type* bank = NewBank("FIX", 1);
    for (int v = 0; v < 8; ++v)
        WriteList("FIX", "A", "V" + std::to_string(v), "x");
    const fixture::Bank before = OnDisk("FIX");
    void* block = nullptr;
    CodeAlloc(64, block);
    MemoryPools.chunks_allowed = 0;
    // Leave room for fewer entries than there are versions.
    while (CodeSpaceFor(4 * sizeof(key_entry)))
        CodeAlloc(sizeof(key_entry), block);
    // The mark is set to show that it goes even though nothing was rebuilt, unlike in a bank
    // without versions, where RebuildBank leaves it.
    bank->needs_check = true;
    RebuildBank(1, 1, false, false);
    EXPECT_EQ(screen_.str(), " ** Index is too deep FIX\n");
    EXPECT_EQ(OnDisk("FIX").bytes, before.bytes);
    EXPECT_FALSE(bank->needs_check);
}

// ---- Bank upkeep between commands --------------------------------------------------------

struct UpkeepCase {
    // Handed to AutoCompressBanks: true at the end of a session, when more than 50 rewrites are
    // enough, and false between commands, when it takes more than 150.
    bool stopping;
    std::int32_t rewrites;
    // Whether the count is above the limit for that moment, and so whether a bank that is not
    // compact gets a new index.
    bool rebuilt;
};

class BankUpkeep : public RebuildTest, public ::testing::WithParamInterface<UpkeepCase> {};

TEST_P(BankUpkeep, RebuildsABankRewrittenMoreThanTheLimit) {
    bank_type* bank = NewBank("FIX", 1);
    // Keys inserted one by one split nodes that then stay part full: more nodes than a build
    // makes of them.
    for (int n = 0; n < 40; ++n)
        WriteList("FIX", "A" + std::to_string(n), "V1", "a");
    // At the end of a session a compact bank is passed over whatever its counter says, so the
    // cases with stopping set need an index that is not compact.
    ASSERT_FALSE(IndexAlreadyCompact(1));
    const std::int32_t root = bank->index_root;
    bank->rewrite_counter = GetParam().rewrites;
    AutoCompressBanks(GetParam().stopping);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(bank->index_root != root, GetParam().rebuilt);
    // A rebuild sets the counter to 0. Otherwise it keeps its value, so rewrites add up from one
    // command to the next.
    EXPECT_EQ(bank->rewrite_counter, GetParam().rebuilt ? 0 : GetParam().rewrites);
    // Either way the header on disk is current.
    EXPECT_EQ(fixture::ReadHeader(OnDisk("FIX")).root, bank->index_root);
    EXPECT_EQ(fixture::ReadHeader(OnDisk("FIX")).block_count, bank->block_count);
}

// Two cases for each limit, one exactly on it and one just above: 150 and 50 rewrites do nothing,
// 151 and 51 cause a rebuild.
INSTANTIATE_TEST_SUITE_P(Rebuild, BankUpkeep,
                         ::testing::Values(UpkeepCase{false, 150, false},
                                           UpkeepCase{false, 151, true},
                                           UpkeepCase{true, 50, false},
                                           UpkeepCase{true, 51, true}));

TEST_P(BankUpkeep, ACompactBankIsLeftAsItIsWhenTheSessionEnds) {
    bank_type* bank = NewBank("FIX", 1);
    for (int n = 0; n < 11; ++n)
        WriteList("FIX", "A" + std::to_string(n), "V1", "a");
    RebuildBank(1, 1, false, false);
    ASSERT_TRUE(IndexAlreadyCompact(1));
    // Writing A3 again changes its record but adds no key, so the index keeps the shape the
    // rebuild gave it.
    WriteList("FIX", "A3", "V1", "b");
    EndCommandBlocks();
    const std::int32_t root = bank->index_root;
    const fixture::Bank before = OnDisk("FIX");
    bank->rewrite_counter = GetParam().rewrites;
    AutoCompressBanks(GetParam().stopping);
    ASSERT_EQ(CommandStatus, 1);
    // The counter goes to 0 above the limit even when the compact index is left alone. Looking at
    // the index counts as dealing with the bank.
    EXPECT_EQ(bank->rewrite_counter, GetParam().rebuilt ? 0 : GetParam().rewrites);
    // Between commands the rebuild still runs; at the end not a block moves, only the header
    // may be written again.
    const bool rebuilt = GetParam().rebuilt && !GetParam().stopping;
    // Of the four cases only the one with 151 rewrites between commands moves the root; 51 at the
    // end of a session is above the limit but finds nothing to gain.
    EXPECT_EQ(bank->index_root != root, rebuilt);
    const fixture::Bank after = OnDisk("FIX");
    if (!rebuilt) {
        ASSERT_EQ(after.bytes.size(), before.bytes.size());
        // The comparison leaves out the first block, the header, and takes in all index and record
        // blocks after it.
        EXPECT_TRUE(std::equal(before.bytes.begin() + BankBlockSize, before.bytes.end(),
                               after.bytes.begin() + BankBlockSize));
    }
    EXPECT_EQ(fixture::ReadHeader(after).root, bank->index_root);
    EXPECT_EQ(ReadList("FIX", "A3", "V1"), "b");
}

struct CompactCase {
    int keys;
    bool inserted_compact;  // whether the tree the inserts leave is compact already
};

class CompactIndexes : public RebuildTest, public ::testing::WithParamInterface<CompactCase> {};

// V2 has three keys in a single node and is compact from the start, so the answer for the bank
// depends on V1. After a rebuild the answer must be yes for any size.
TEST_P(CompactIndexes, AreWhatARebuildWritesAndSeldomWhatInsertsLeave) {
    NewBank("FIX", 1);
    InsertKeys(1, "V1", GetParam().keys, 5);
    InsertKeys(1, "V2", 3, 9);
    EXPECT_EQ(IndexAlreadyCompact(1), GetParam().inserted_compact);
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_TRUE(IndexAlreadyCompact(1));
    EXPECT_EQ(CommandStatus, 1);
}

// One and ten keys fit in a single node. At eleven the first split has taken place and the tree
// still counts as compact, so part full nodes alone do not decide it; from 110 keys on the trees
// left by inserts do not pass.
INSTANTIATE_TEST_SUITE_P(Rebuild, CompactIndexes,
                         ::testing::Values(CompactCase{1, true}, CompactCase{10, true},
                                           CompactCase{11, true}, CompactCase{110, false},
                                           CompactCase{111, false}, CompactCase{1500, false}));

struct SessionEndCase {
    const char* name;
    std::vector<std::pair<std::string, int>> versions;  // each version with its count of keys
};

class SessionEndRebuild : public RebuildTest,
                          public ::testing::WithParamInterface<SessionEndCase> {};

// The rebuild at the end of a session takes the first object index from the walk that found
// it not compact; a rebuild that walks every tree itself must write the same file.
TEST_P(SessionEndRebuild, WritesWhatARebuildWalkingEveryTreeWrites) {
    NewBank("FIX", 1);
    unsigned seed = 5;
    // Each version gets its own seed, so two versions of a bank do not split in the same pattern.
    for (const auto& [version, keys] : GetParam().versions)
        InsertKeys(1, version, keys, seed++);
    // The bank is closed before its file is read, so both runs start from a file that is complete
    // and does not get the mark on opening.
    CloseAllBanks();
    const fixture::Bank closed = OnDisk("FIX");
    // Keys entered without records can lead nowhere: both runs must report the same.
    std::vector<std::uint8_t> written[2];
    std::string reported[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Puts the same starting bytes back before each run; the first run has by then changed the
        // file.
        closed.Save(PathOf("FIX"));
        CommandStatus = 1;
        bank_type* bank = Open("FIX", 1);
        ASSERT_NE(bank, nullptr);
        Named(1, "FIX");
        // With the mark set, the upkeep would rebuild because of it and check the records, which
        // these keys do not have.
        ASSERT_FALSE(bank->needs_check);
        if (run == 0) {
            // One more than the limit of 50 that holds at the end of a session, so run 0 goes
            // through the upkeep while run 1 calls the rebuild directly.
            bank->rewrite_counter = 51;
            AutoCompressBanks(true);
        } else {
            RebuildBank(1, 1, false, false);
        }
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        reported[run] = screen_.str();
        EXPECT_TRUE(IndexAlreadyCompact(1));
        CloseAllBanks();
        // Read after closing, so the last header is in the file as well. The two files are
        // compared whole, and so are the lines reported.
        written[run] = OnDisk("FIX").bytes;
        EXPECT_EQ(TreeProblem(OnDisk("FIX")), "");
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(reported[0], reported[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Rebuild, SessionEndRebuild,
    ::testing::Values(SessionEndCase{"OneVersion", {{"V1", 1500}}},
                      SessionEndCase{"FirstOfTwoNotCompact", {{"V1", 1500}, {"V2", 3}}},
                      SessionEndCase{"SecondOfTwoNotCompact", {{"V1", 3}, {"V2", 1500}}},
                      SessionEndCase{"NeitherCompact", {{"V1", 200}, {"V2", 1500}}}),
    [](const ::testing::TestParamInfo<SessionEndCase>& info) {
        // googletest builds the test's name from this text and accepts only letters and digits
        // here, so a new case must not use blanks or signs in its name.
        return std::string(info.param.name);
    });

TEST_F(RebuildTest, AnIndexWithAVersionWithoutObjectsIsLeftToTheRebuild) {
    NewBank("FIX", 1);
    WriteList("FIX", "GONE", "EMPTY", "x");
    WriteList("FIX", "KEPT", "FULL", "y");
    RebuildBank(1, 1, false, false);
    ASSERT_TRUE(IndexAlreadyCompact(1));
    std::int32_t root = 0;
    Name16 name = MakeName16("FIX");
    std::int32_t first = 0;
    int slot = 0;
    ASSERT_TRUE(FindObjectInBanks(name, MakeName16("GONE"), MakeName16("EMPTY"), first, slot,
                                  TypeList, &root));
    std::int32_t data = 0;
    // Takes the only object out of EMPTY and leaves the version without one. The index was compact
    // a moment ago, so it is this one change that turns the answer.
    DeleteIndexKey(1, MakeBankKey("GONE", TypeList), root, data, TypeList);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_FALSE(IndexAlreadyCompact(1));
    RebuildBank(1, 1, false, false);
    ASSERT_EQ(CommandStatus, 1);
    // The build gives the empty version its blank key; such a tree is rebuilt every time.
    EXPECT_FALSE(IndexAlreadyCompact(1));
    EXPECT_EQ(ReadList("FIX", "KEPT", "FULL"), "y");
}

TEST_F(RebuildTest, BankUpkeepPassesOverProtectedMultipleAndOneBlockBanks) {
    bank_type* locked = NewBank("LOCKED", 1);
    WriteList("LOCKED", "A", "V1", "a");
    bank_type* shared = NewBank("SHARED", 2);
    WriteList("SHARED", "A", "V1", "a");
    bank_type* empty = NewBank("EMPTY", 3);
    // Each bank gets both reasons for a rebuild, the mark and a counter far above either limit, so
    // a bank that is left alone is left for its own kind.
    for (bank_type* bank : {locked, shared, empty}) {
        bank->needs_check = true;
        bank->rewrite_counter = 500;
    }
    locked->is_protected = true;
    shared->multiple = true;
    const std::int32_t locked_root = locked->index_root;
    const std::int32_t shared_root = shared->index_root;
    AutoCompressBanks(true);
    EXPECT_EQ(locked->index_root, locked_root);
    EXPECT_EQ(shared->index_root, shared_root);
    // The counter of the bank with a single block is not touched; only its mark is taken away.
    EXPECT_EQ(empty->rewrite_counter, 500);
    EXPECT_FALSE(empty->needs_check);  // a bank of one block is never rebuilt; the mark goes
    // Both flags were set by hand and are taken back, so that the banks are closed as ordinary
    // ones.
    locked->is_protected = false;
    shared->multiple = false;
}

// ---- Banks that were not closed ----------------------------------------------------------

class Unclosed : public RebuildTest {
  protected:
    // The file of a bank as a killed session would have left it: a copy taken while the
    // bank is open, opened in another slot.
    bank_type* Snapshot(int slot) {
        // An open bank's header does not yet have its final state in the file, which is just what
        // a killed session leaves behind. LIVE stays open while DEAD, the copy, is worked on in
        // the other slot.
        std::filesystem::copy_file(PathOf("LIVE"), PathOf("DEAD"),
                                   std::filesystem::copy_options::overwrite_existing);
        screen_.clear();
        bank_type* bank = Open("DEAD", slot);
        if (bank == nullptr) return nullptr;
        return Named(slot, "DEAD") == nullptr ? nullptr : bank;
    }
};

TEST_F(Unclosed, IsMarkedOnOpeningAndRebuiltAndCheckedByTheNextUpkeep) {
    NewBank("LIVE", 1);
    std::map<ObjectId, std::string> model;
    for (int n = 0; n < 25; ++n) {
        const std::string name = "U" + std::to_string(n);
        WriteList("LIVE", name, "V1", std::string(static_cast<std::size_t>(n * 20 + 1), 'u'));
        model[ListId("V1", name)] = std::string(static_cast<std::size_t>(n * 20 + 1), 'u');
    }
    // The copy is made here and not through Snapshot, because Snapshot names the bank and so
    // clears the message of opening that is compared next.
    std::filesystem::copy_file(PathOf("LIVE"), PathOf("DEAD"));
    screen_.clear();
    ASSERT_NE(Open("DEAD", 2), nullptr);
    EXPECT_EQ(screen_.str(), "    Bank was not closed\n");
    bank_type* dead = Named(2, "DEAD");
    EXPECT_TRUE(dead->needs_check);

    // The counter plays no part here: the mark alone makes the upkeep rebuild the bank, and with
    // the records checked.
    AutoCompressBanks(false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_FALSE(dead->needs_check);
    const fixture::WholeBank whole = Whole("DEAD");
    EXPECT_EQ(whole.problem, "");  // the header's block count agrees with the file again
    EXPECT_EQ(Bodies(whole), model);

    // Closing and opening again shows that the repaired bank now counts as closed: no message and
    // no mark.
    CloseAllBanks();
    CommandStatus = 1;
    screen_.clear();
    ASSERT_NE(Open("DEAD", 1), nullptr);
    EXPECT_EQ(screen_.str(), "");
    EXPECT_FALSE(BankAt(1)->needs_check);
    Named(1, "DEAD");
    EXPECT_EQ(ReadList("DEAD", "U24", "V1"), model[ListId("V1", "U24")]);
}

TEST_F(Unclosed, AKeyWhoseRecordWasNeverWrittenCostsNoOtherObject) {
    NewBank("LIVE", 1);
    for (int n = 0; n < 6; ++n)
        WriteList("LIVE", "K" + std::to_string(n), "V1", "kept " + std::to_string(n));
    // The next object's key is in its node, its record block not yet in the file.
    Name16 bank_name = MakeName16("LIVE");
    std::int32_t first = 0;
    int slot = 0;
    std::int32_t root = 0;
    ASSERT_TRUE(FindObjectInBanks(bank_name, MakeName16("K0"), MakeName16("V1"), first, slot,
                                  TypeList, &root));
    bool found = false;
    std::int32_t data = 0;
    // The insert hands out a block number for the new object's record, but nothing is written to
    // that block.
    InsertIndexKey(MakeBankKey("K9", TypeList), 1, root, found, data);
    ASSERT_EQ(CommandStatus, 1);
    // Blocks are counted from 1, so block number data ends at data times the block size. An end
    // beyond the file means that the record is not in it.
    ASSERT_GT(static_cast<std::int64_t>(data) * BankBlockSize,
              static_cast<std::int64_t>(OnDisk("LIVE").bytes.size()));

    bank_type* dead = Snapshot(2);
    ASSERT_NE(dead, nullptr);
    // Before the rebuild, only that key is dropped: its neighbours read at once.
    EXPECT_EQ(ReadList("DEAD", "K3", "V1"), "kept 3");
    EXPECT_EQ(BankIo.last_report, BankReport::None);
    screen_.clear();
    AutoCompressBanks(false);
    ASSERT_EQ(CommandStatus, 1);
    // The key is dropped without a report, since no part of its object had reached the file.
    EXPECT_EQ(screen_.str(), "");
    const fixture::WholeBank whole = Whole("DEAD");
    EXPECT_EQ(whole.problem, "");
    EXPECT_EQ(whole.objects.size(), 6u);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(ReadList("DEAD", "K" + std::to_string(n), "V1"), "kept " + std::to_string(n));
}

TEST_F(Unclosed, AnObjectCutShortIsReportedAndLeftOut) {
    NewBank("LIVE", 1);
    WriteList("LIVE", "DONE", "V1", "complete");
    target_node* node = nullptr;
    AddTarget(MakeName16("LIVE"), MakeName16("CUT"), MakeName16("V1"), node, false, false,
              TypeList);
    LocateAllTargets();
    ASSERT_NE(node, nullptr);
    BeginObjectWrite(*node, "label");
    WriteRecordString(std::string(1000, 'c'));  // every block written but the last
    ASSERT_EQ(CommandStatus, 1);

    // The write is never finished: the session is gone.
    bank_type* dead = Snapshot(2);
    ASSERT_NE(dead, nullptr);
    // The unfinished write in LIVE is dropped after the copy has been made; earlier, the copy
    // might not show the state in the middle of a write.
    ClearTargets();
    ResetCodeMemory();
    screen_.clear();
    AutoCompressBanks(false);
    ASSERT_EQ(CommandStatus, 1);
    // Unlike a key without any record, this object had its first blocks in the file. Something is
    // lost, so it is reported by name.
    EXPECT_EQ(screen_.str(), " ** Data is corrupt LIST DEAD:CUT.V1\n");
    const fixture::WholeBank whole = Whole("DEAD");
    EXPECT_EQ(whole.problem, "");
    EXPECT_EQ(Bodies(whole), (std::map<ObjectId, std::string>{{ListId("V1", "DONE"), "complete"}}));
}

TEST_F(Unclosed, WithNoVersionsTheHeaderStillGetsTheRealSize) {
    NewBank("LIVE", 1);
    BankIo.write_slot = 1;
    // A record chain that no key leads to: the file grows by a block while the bank still has no
    // version, so there is no index to rebuild.
    StartWriteChain(AllocateBlock());
    WriteRecordString("orphan");
    FlushRecordBlock(false);
    bank_type* dead = Snapshot(2);
    ASSERT_NE(dead, nullptr);
    EXPECT_TRUE(dead->needs_check);
    AutoCompressBanks(false);
    ASSERT_EQ(CommandStatus, 1);
    // The two blocks are the header and the orphan. The count comes from the size of the file, not
    // from what the index can reach.
    EXPECT_EQ(fixture::ReadHeader(OnDisk("DEAD")).block_count, 2);
    EXPECT_EQ(dead->index_root, 0);
}

// ---- Damaged banks -----------------------------------------------------------------------

// A bank of three LIST objects in version V1:
//   1 header, 2 version index [V1 -> 3], 3 object root [B] over 4 [A] and 5 [C],
//   6 A's record, 7 C's record, 8-9 B's record.
fixture::Bank ThreeObjectBank() {
    fixture::Bank bank;
    fixture::Header header;
    header.block_count = 9;
    header.root = 2;
    header.stamp = 900;
    fixture::WriteHeader(bank, header);
    // Makes a node with one key. Version keys have type 0 and object keys TypeList, so the name V1
    // decides the type; child holds the left link and then the right one.
    auto node = [&](int block, const std::string& name, int data,
                    std::array<std::int32_t, 11> child) {
        fixture::Node n;
        n.count = 1;
        n.keys = {Key(name, name == "V1" ? 0 : TypeList)};
        n.data = {data};
        n.child = child;
        fixture::WriteNode(bank, block, n);
    };
    node(2, "V1", 3, {});
    node(3, "B", 8, {4, 5});
    node(4, "A", 6, {});
    node(5, "C", 7, {});
    auto record = [&](std::vector<int> blocks, int stamp, const std::string& name,
                      const std::string& body) {
        fixture::RecordWriter w(bank, std::move(blocks), stamp);
        // The key stands behind the 8 bytes that open a block and the two mark bytes. The case
        // WrongKeyInARecord changes the byte at 8 + 2, the key's first letter.
        w.Mark(3);
        w.Key(Key(name, TypeList));
        w.Text("label " + name);
        w.Int32(0);
        w.Text(body);
    };
    record({6}, 11, "A", "alpha");
    record({7}, 13, "C", "gamma");
    // The 300 letters do not fit in one block of 256 bytes, so B is the one object with a chain
    // that can be cut or bent into a ring.
    record({8, 9}, 12, "B", std::string(300, 'b'));
    return bank;
}

struct DamageCase {
    const char* name;
    // Changes the image of the sound bank before it is saved and opened, so the engine meets the
    // damage for the first time on opening.
    void (*damage)(fixture::Bank& bank);
    bool unclosed;      // the file no longer matches its header
    const char* lines;  // what the checking rebuild reports
    // The names of the objects that must be left, with their full bodies; the others must be gone
    // from the new index.
    std::vector<std::string> kept;
};

class DamagedBanks : public RebuildTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBanks, AreReportedAndRebuiltWithEveryObjectThatCanStillBeRead) {
    fixture::Bank bank = ThreeObjectBank();
    GetParam().damage(bank);
    bank.Save(PathOf("FIX"));
    ASSERT_NE(Open("FIX", 1), nullptr);
    bank_type* open = Named(1, "FIX");
    ASSERT_EQ(open->needs_check, GetParam().unclosed);
    // Reading before the rebuild gives the object or a damage report, nothing worse.
    for (const char* name : {"A", "B", "C"})
        ReadList("FIX", name, "V1");
    screen_.clear();
    // A file that does not match its header was marked on opening, so the upkeep is enough to
    // repair it. Other damage is not noticed on opening and needs a checking rebuild asked for
    // directly.
    if (GetParam().unclosed) {
        AutoCompressBanks(false);
    } else {
        RebuildBank(1, 1, true, false);
    }
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), GetParam().lines);
    const fixture::WholeBank whole = Whole("FIX");
    EXPECT_EQ(whole.problem, "");
    std::map<ObjectId, std::string> expected;
    const std::map<std::string, std::string> bodies = {
        {"A", "alpha"}, {"B", std::string(300, 'b')}, {"C", "gamma"}};
    for (const std::string& name : GetParam().kept)
        expected[ListId("V1", name)] = bodies.at(name);
    EXPECT_EQ(Bodies(whole), expected);
    for (const std::string& name : GetParam().kept)
        EXPECT_EQ(ReadList("FIX", name, "V1"), bodies.at(name));
}

// Blocks have 256 bytes and count from 1, so 8 * 256 + 100 bytes end inside block 9, the second of
// B's record. CycleInAChain makes block 9 lead back to 8, and CycleInTheIndex makes C's node lead
// back to the root in block 3. That second ring costs no object, since all three keys have been
// met by then, while a zeroed node takes its own key with it.
INSTANTIATE_TEST_SUITE_P(
    Rebuild, DamagedBanks,
    ::testing::Values(DamageCase{"Undamaged", [](fixture::Bank&) {}, false, "", {"A", "B", "C"}},
                      DamageCase{"TruncatedInsideAChain",
                                 [](fixture::Bank& b) { b.bytes.resize(8 * 256 + 100); },
                                 true,
                                 " ** Data is corrupt LIST FIX:B.V1\n",
                                 {"A", "C"}},
                      DamageCase{"ZeroedIndexNode",
                                 [](fixture::Bank& b) { std::memset(b.At(5), 0, 256); },
                                 false,
                                 " ** Index is corrupt FIX:*.V1\n",
                                 {"A", "B"}},
                      DamageCase{"ZeroedRecordBlock",
                                 [](fixture::Bank& b) { std::memset(b.At(7), 0, 256); },
                                 false,
                                 " ** Data is corrupt LIST FIX:C.V1\n",
                                 {"A", "B"}},
                      DamageCase{"CycleInAChain",
                                 [](fixture::Bank& b) { fixture::Put32(b.At(9) + 4, 8); },
                                 false,
                                 " ** Data is corrupt LIST FIX:B.V1\n",
                                 {"A", "C"}},
                      DamageCase{"CycleInTheIndex",
                                 [](fixture::Bank& b) { fixture::Put32(b.At(5) + 212, 3); },
                                 false,
                                 " ** Index is corrupt FIX:*.V1\n",
                                 {"A", "B", "C"}},
                      DamageCase{"IndexKeyOutOfOrder",
                                 [](fixture::Bank& b) {
                                     // The added key "0" sorts before "A" but stands after it. A
                                     // node out of order is given up whole, so A is lost with it,
                                     // although its own record is sound.
                                     fixture::Node n = fixture::ReadNode(b, 4);
                                     n.count = 2;
                                     n.keys[1] = Key("0", TypeList);
                                     n.data[1] = 7;
                                     fixture::WriteNode(b, 4, n);
                                 },
                                 false,
                                 " ** Index is corrupt FIX:*.V1\n",
                                 {"B", "C"}},
                      DamageCase{"DataLinkBeyondTheEnd",
                                 [](fixture::Bank& b) {
                                     // The node itself stays in order and only the link of D, to
                                     // block 40 of a bank of nine, is bad. So D alone is dropped
                                     // and C, in the same node, is kept.
                                     fixture::Node n = fixture::ReadNode(b, 5);
                                     n.count = 2;
                                     n.keys[1] = Key("D", TypeList);
                                     n.data[1] = 40;
                                     fixture::WriteNode(b, 5, n);
                                 },
                                 false,
                                 " ** Index is corrupt FIX:*.V1\n",
                                 {"A", "B", "C"}},
                      DamageCase{"WrongKeyInARecord",
                                 [](fixture::Bank& b) { b.At(6)[8 + 2] = 'Z'; },
                                 false,
                                 " ** Data is corrupt LIST FIX:A.V1\n",
                                 {"B", "C"}}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(RebuildTest, RandomBytesNeverCrashAndANewIndexIsAlwaysSound) {
    // The seed is fixed and the numbers are used through % alone, so a failing round, named by the
    // trace, comes out the same on each run.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        fixture::Bank bank = ThreeObjectBank();
        // Every fourth round makes a file of 1 to 12 blocks from random bytes alone. The others
        // spoil one stretch of a sound bank, which gets much further into the rebuild before the
        // damage is met.
        if (round % 4 == 0) {
            bank.bytes.resize(256 * (1 + rng() % 12));
            for (auto& byte : bank.bytes)
                byte = static_cast<std::uint8_t>(rng());
        } else {
            // Picks one of the blocks 2 to 9 and leaves the header as it is. The stretch stays
            // inside its block: starting at byte 250, for instance, it has 1 to 6 bytes.
            const int block = 2 + static_cast<int>(rng() % 8);
            const int from = static_cast<int>(rng() % 256);
            const int length = 1 + static_cast<int>(rng() % (256 - from));
            for (int i = 0; i < length; ++i)
                bank.At(block)[from + i] = static_cast<std::uint8_t>(rng());
        }
        bank.Save(PathOf("FIX"));
        CommandStatus = 1;
        // Refusing to open the file is a proper outcome. The status is put back to 1, so the next
        // round does not start with an error.
        if (Open("FIX", 1) == nullptr) {
            CommandStatus = 1;
            continue;
        }
        bank_type* open = Named(1, "FIX");
        const std::int32_t root = open->index_root;
        RebuildBank(1, 1, true, true);
        // The trees are judged only if a new index was put in place. With the root unchanged, the
        // bank still has its old index, which may well be damaged.
        if (CommandStatus == 1 && open->index_root != root) {
            EXPECT_EQ(TreeProblem(OnDisk("FIX")), "");
        }
        CommandStatus = 1;
        // The upkeep runs on whatever the rebuild left, and nothing is expected of it but to come
        // back. Closing the banks then frees slot 1 and the file for the next round.
        AutoCompressBanks(true);
        CloseAllBanks();
    }
}

}  // namespace
}  // namespace quorin
