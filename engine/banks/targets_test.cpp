#include "banks/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/index.h"
#include "banks/key_order.h"
#include "banks/missed_descent.h"
#include "banks/open_banks.h"
#include "banks/rebuild.h"
#include "banks/record_io.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {
namespace {

using fixture::Key;

Name16 N(std::string_view text) {
    return MakeName16(text);
}

class Targets : public fixture::BankFolderTest {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        // The banks here keep their series under the version NULL, not the session's A.
        Settings.session.default_versions[TypeSeries] =
            Settings.session.default_versions[TypeMatrix];
        Keywords.object_type_names.fill(BlankName16);
        Keywords.object_type_names[TypeSeries] = N("SERIES");
        Keywords.object_type_names[TypeSeries + 1] = N("DOCUMENT");
        Keywords.object_type_names[TypeMatrix] = N("MATRIX");
        fixture::StartBankUnits();
        InitTargetMemory();
        fixture::StartQuietCommand();
    }
    void TearDown() override {
        fixture::StopBankUnits();
        SetMessageTextSourceForTest(nullptr);
        SetSyntaxReader(nullptr);
        MemoryPools.chunks_allowed = -1;
        BreakFlag.store(0);
    }

    // No bank open and no report made, for the next case of a table.
    void FreshBanks() {
        fixture::StopBankUnits();
        BankTable = bank_table_type{};
        fixture::StartBankUnits();
        InitTargetMemory();
        CommandStatus = 1;
        BankIo.last_report = BankReport::None;
    }

    // A new command: the targets of the last one are gone.
    void NextCommand() {
        ClearTargets();
        ResetCodeMemory();
        ResetMessageRecord();
        CommandStatus = 1;
    }

    // Writes an object (its body one int32) as its own command; its first block.
    std::int32_t Write(const std::string& bank, const std::string& name, std::int32_t value,
                       std::uint8_t type = TypeSeries, const std::string& version = "") {
        NextCommand();
        target_node* node = nullptr;
        AddTarget(N(bank), N(name), N(version), node, false, false, type);
        LocateAllTargets();
        if (node == nullptr) return 0;
        BeginObjectWrite(*node, "");
        WriteRecordInt32(value);
        FlushRecordBlock(false);
        std::int32_t first = node->record;
        NextCommand();
        return first;
    }

    // The int32 body of a located object.
    std::int32_t BodyOf(const target_node& node) {
        OpenObjectNoLabel(node);
        return ReadRecordInt32();
    }

    target_node* Add(const std::string& bank, const std::string& name, bool read_only,
                     bool must_exist = false, std::uint8_t type = TypeSeries,
                     const std::string& version = "") {
        target_node* node = nullptr;
        AddTarget(N(bank), N(name), N(version), node, read_only, must_exist, type);
        return node;
    }

    static std::string NameOf(const target_node& node) {
        std::string name(node.key.begin(), node.key.begin() + 15);
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }
};

// ---- Entering targets --------------------------------------------------------------------

TEST_F(Targets, ReadAndWriteRequestsOfOneObjectInOneBankShareANode) {
    NewBanks({"WORK", "DATA"});
    target_node* read = Add("DATA", "GDP", true);
    target_node* write = Add("data", "gdp", false, true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read, write);
    EXPECT_EQ(read->read_only, 0);
    EXPECT_EQ(read->must_exist, 1);
    EXPECT_EQ(read->bank_slot, 2);
    EXPECT_EQ(TargetMemory.node_count, 2u);  // its version node and itself
    // Read-only again does not make it read-only.
    Add("DATA", "GDP", true);
    EXPECT_EQ(read->read_only, 0);
}

TEST_F(Targets, AnUnboundReadReturnsTheBoundWritableNode) {
    NewBanks({"WORK", "DATA"});
    target_node* write = Add("", "GDP", false);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->bank_slot, 1);
    EXPECT_EQ(write->must_exist, 0);
    target_node* read = Add("", "GDP", true, true);
    EXPECT_EQ(read, write);
    EXPECT_EQ(write->must_exist, 1);
    EXPECT_EQ(TargetMemory.node_count, 2u);
    // A read-only bound node is not taken.
    target_node* bound_read = Add("DATA", "CPI", true);
    EXPECT_NE(Add("", "CPI", true), bound_read);
}

TEST_F(Targets, UnboundReadsFindEachBoundWritableNodeAmongManyKeysAndVersions) {
    NewBanks({"WORK", "DATA"});
    // Names that differ only past the eighth character or only in a byte above 127, under
    // versions on either side of one another, entered out of key order.
    const std::vector<std::string> names{"LONGNAME9",  "LONGNAME1", "\xC9TAT",  "ETAT",
                                         "LONGNAME10", "A",         "LONGNAMEX"};
    const std::vector<std::string> versions{"V2", "V1", "\xC9V"};
    std::map<std::pair<std::string, std::string>, target_node*> written;
    for (const std::string& version : versions)
        for (const std::string& name : names)
            written[{version, name}] = Add("", name, false, false, TypeSeries, version);
    // A read-only bound node of the same key in another bank is not taken.
    Add("DATA", "LONGNAME1", true, false, TypeSeries, "V1");
    for (const auto& [which, node] : written) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Add("", which.second, true, false, TypeSeries, which.first), node)
            << which.first << " " << which.second;
    }
    // Keys that no write named make nodes of their own.
    EXPECT_EQ(Add("", "LONGNAME2", true, false, TypeSeries, "V1")->bank_slot, 0);
    EXPECT_EQ(Add("", "ETAT", true, false, TypeSeries, "V3")->bank_slot, 0);
}

struct WriteBindingCase {
    const char* name;
    std::uint8_t command;
    int slot;
};

class WriteBinding : public Targets, public ::testing::WithParamInterface<WriteBindingCase> {};

TEST_P(WriteBinding, AWriteWithoutBankGoesToThePrimaryBankExceptInFourCommands) {
    NewBanks({"WORK", "DATA"});
    SetSearchPosition(2, 1);  // DATA is primary
    CommandLoop.current_code = GetParam().command;
    target_node* node = Add("", "GDP", false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bank_slot, GetParam().slot);
    EXPECT_EQ(node->version->bank_slot, GetParam().slot);
    EXPECT_EQ(node->any_bank, GetParam().slot == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, WriteBinding,
                         ::testing::Values(WriteBindingCase{"Exec", CmdEXEC, 2},
                                           WriteBindingCase{"Store", CmdSTORE, 2},
                                           WriteBindingCase{"Compile", CmdCOMPILE, 0},
                                           WriteBindingCase{"Series", CmdSERIES, 0},
                                           WriteBindingCase{"Solve", CmdSOLVE, 0},
                                           WriteBindingCase{"Trace", CmdTRACE, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Targets, ANamedBankMustBeOpenAndWritableForWriting) {
    NewBanks({"WORK", "DATA"});
    BankAt(2)->is_protected = true;
    EXPECT_NE(Add("DATA", "GDP", true), nullptr);
    EXPECT_EQ(CommandStatus, 1);

    EXPECT_EQ(Add("DATA", "GDP", false), nullptr);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("BADWRITE"));

    NextCommand();
    EXPECT_EQ(Add("ELSEWHERE", "GDP", true), nullptr);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("NOTOPEN"));
    EXPECT_NE(screen_.str().find("ELSEWHERE"), std::string::npos);
}

TEST_F(Targets, ABlankVersionIsTheDefaultOfTheTypeAndDocumentsTakeTheirObjectsDefault) {
    NewBanks({"WORK"});
    Settings.session.default_versions[TypeSeries] = N("HIST");
    Settings.session.default_versions[TypeMatrix] = N("MAT");
    struct Case {
        std::uint8_t type;
        const char* version;
    };
    for (Case c : {Case{TypeSeries, "HIST"}, Case{TypeSeries + 1, "HIST"}, Case{TypeMatrix, "MAT"},
                   Case{TypeList, "NULL"}}) {
        target_node* node = Add("", "X", true, false, c.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->version->key, Key(c.version, 0)) << int(c.type);
        EXPECT_EQ(node->key, Key("X", c.type));
    }
    EXPECT_EQ(Add("", "X", true, false, TypeSeries, "v2")->version->key, Key("V2", 0));
}

TEST_F(Targets, ListsAreOrderedByKeyThenBySearchRankAndNumberedInEntryOrder) {
    NewBanks({"WORK", "B2", "B3"});
    SetSearchPosition(3, 2);  // order: WORK, B3, B2
    target_node* e = Add("", "\xC9TAT", true);
    target_node* z2 = Add("B2", "ZED", true);
    target_node* z0 = Add("", "ZED", true);
    target_node* z3 = Add("B3", "ZED", true);
    target_node* z1 = Add("WORK", "ZED", true);
    target_node* zdoc = Add("", "ZED", true, false, TypeSeries + 1);
    target_node* a = Add("", "ABC", true);

    std::vector<target_node*> unbound;
    for (target_node* t = TargetMemory.root->child; t != nullptr; t = t->next)
        unbound.push_back(t);
    // The unbound version node comes first (rank 0), then WORK, B3, B2.
    std::vector<int> version_slots;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next)
        version_slots.push_back(v->bank_slot);
    EXPECT_EQ(version_slots, (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(unbound, (std::vector<target_node*>{a, z0, zdoc, e}));
    EXPECT_EQ(z1->version->next, z3->version);
    EXPECT_EQ(z3->version->next, z2->version);
    EXPECT_EQ(e->sequence, 1);
    EXPECT_EQ(z2->sequence, 2);
    EXPECT_EQ(a->sequence, 7);
    EXPECT_EQ(TargetMemory.root->sequence, 0);
    EXPECT_TRUE(TargetMemory.has_targets[0]);
    EXPECT_TRUE(TargetMemory.has_targets[2]);

    // The same key in one list: one node per slot, kept in rank order.
    target_node* list = nullptr;
    target_node* s2 = InsertTargetNode(Key("K", 2), TypeSeries, false, list, 2, true);
    target_node* s1 = InsertTargetNode(Key("K", 2), TypeSeries, false, list, 1, true);
    target_node* s3 = InsertTargetNode(Key("K", 2), TypeSeries, true, list, 3, true);
    EXPECT_EQ(InsertTargetNode(Key("K", 2), TypeSeries, false, list, 3, false), s3);
    EXPECT_EQ(s3->read_only, 0);
    EXPECT_EQ(s3->must_exist, 1);
    EXPECT_EQ(list, s1);
    EXPECT_EQ(s1->next, s3);
    EXPECT_EQ(s3->next, s2);
}

// Binding an unbound write to a bank leaves the list as entering its bound twin and dropping
// it would: the same nodes in the same places with the same fields, the same flags and
// counts, and the same report when the bank refuses the write.
using AddFn = std::function<target_node*(const char*, const char*, bool, bool, const char*)>;

struct BindCase {
    const char* name;
    // Enters the command's targets; returns the unbound write to bind.
    target_node* (*enter)(const AddFn& add);
    bool protect;
};

class BindTargetCases : public Targets, public ::testing::WithParamInterface<BindCase> {
  protected:
    // Every node of the list with the fields a later step reads, the flags and counts, and
    // where the bound node stands.
    static std::string Picture(const target_node* bound) {
        std::string out;
        int place = 0;
        for (const target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
            out += "[" + NameOf(*v) + " slot " + std::to_string(v->bank_slot) + " any " +
                   std::to_string(v->any_bank) + " ro " + std::to_string(v->read_only) + " must " +
                   std::to_string(v->must_exist) + " seq " + std::to_string(v->sequence) + "]";
            const target_node* last = nullptr;
            for (const target_node* t = v->child; t != nullptr; t = t->next, ++place) {
                out += " " + NameOf(*t) + "/" + std::to_string(t->type) + " slot " +
                       std::to_string(t->bank_slot) + " any " + std::to_string(t->any_bank) +
                       " ro " + std::to_string(t->read_only) + " must " +
                       std::to_string(t->must_exist) + " seq " + std::to_string(t->sequence) +
                       " lags " + std::to_string(t->lag_low) + ".." + std::to_string(t->lag_high) +
                       (t->version == v ? "" : " version?") + (t == bound ? " <bound>" : "");
                last = t;
            }
            if (v->last_child != last) out += " last_child?";
            out += "\n";
        }
        for (std::size_t slot = 0; slot < std::size(TargetMemory.has_targets); ++slot)
            if (TargetMemory.has_targets[slot]) out += "has " + std::to_string(slot) + " ";
        out += "sequence " + std::to_string(TargetMemory.sequence) + " nodes " +
               std::to_string(TargetMemory.node_count) + " status " +
               std::to_string(CommandStatus) + " error " +
               std::string(FirstErrorKey.data(), FirstErrorKey.size());
        return out;
    }

    // One command of the case under SERIES, whose unbound writes stay unbound, bound one
    // way or the other; the picture and the screen.
    std::string Run(bool in_place) {
        NextCommand();
        ResetMessageRecord();
        CommandLoop.current_code = CmdSERIES;
        BankAt(1)->is_protected = GetParam().protect;
        const auto add = [this](const char* bank, const char* name, bool read_only, bool must_exist,
                                const char* version) {
            return Add(bank, name, read_only, must_exist, TypeSeries, version);
        };
        target_node* node = GetParam().enter(add);
        EXPECT_NE(node, nullptr);
        if (node == nullptr) return {};
        EXPECT_EQ(node->bank_slot, 0);
        if (in_place) {
            BindTarget(N("WORK"), node, TypeSeries);
        } else {
            target_node* bound = nullptr;
            const Name16 version =
                node->version != nullptr ? TargetKeyName(node->version->key) : BlankName16;
            AddTarget(N("WORK"), TargetKeyName(node->key), version, bound, false, false,
                      TypeSeries);
            if (bound != nullptr && bound != node) {
                DropTarget(*node);
                node = bound;
            }
        }
        const std::string picture = Picture(node) + "\n" + screen_.str();
        screen_.clear();
        BankAt(1)->is_protected = false;
        return picture;
    }
};

TEST_P(BindTargetCases, LeavesTheListAsEnteringTheBoundTwinAndDroppingTheNodeDoes) {
    NewBanks({"WORK", "DATA"});
    const std::string dropped = Run(false);
    const std::string moved = Run(true);
    EXPECT_EQ(moved, dropped);
    EXPECT_NE(dropped.find("<bound>"), std::string::npos) << dropped;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BindTargetCases,
    ::testing::Values(
        BindCase{"Alone", [](const AddFn& add) { return add("", "X", false, false, ""); }, false},
        BindCase{"AloneUnderItsVersionAmongOthers",
                 [](const AddFn& add) {
                     add("", "Y", true, true, "V1");
                     add("", "Y", true, true, "V3");
                     add("DATA", "Z", true, true, "V4");
                     return add("", "X", false, false, "V2");
                 },
                 false},
        BindCase{"BesideOtherObjectsOfItsVersion",
                 [](const AddFn& add) {
                     add("", "A", true, true, "");
                     target_node* x = add("", "X", false, false, "");
                     add("", "Z", true, true, "");
                     return x;
                 },
                 false},
        BindCase{"ItsVersionBoundToTheBankBeside",
                 [](const AddFn& add) {
                     add("WORK", "Y", true, true, "");
                     return add("", "X", false, false, "");
                 },
                 false},
        BindCase{"ItsVersionBoundToAnotherBankBeside",
                 [](const AddFn& add) {
                     add("DATA", "Y", true, true, "");
                     return add("", "X", false, false, "");
                 },
                 false},
        BindCase{"ItsBoundTwinListedAlready",
                 [](const AddFn& add) {
                     target_node* read = add("WORK", "X", true, true, "");
                     read->lag_low = -2;
                     read->lag_high = 0;
                     return add("", "X", false, false, "");
                 },
                 false},
        BindCase{"SharedWithARead",
                 [](const AddFn& add) {
                     target_node* x = add("", "X", false, false, "");
                     add("", "X", true, true, "");
                     return x;
                 },
                 false},
        BindCase{"LaggedAndAlone",
                 [](const AddFn& add) {
                     target_node* x = add("", "X", false, false, "");
                     x->lag_low = -1;
                     x->lag_high = 0;
                     x->found = 1;
                     return x;
                 },
                 false},
        BindCase{"IntoAProtectedBank",
                 [](const AddFn& add) { return add("", "X", false, false, ""); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Locating ----------------------------------------------------------------------------

TEST_F(Targets, LocatingGivesEachTargetItsRecordBankAndVersionRoot) {
    NewBanks({"WORK", "DATA"});
    std::int32_t gdp = Write("DATA", "GDP", 11);
    std::int32_t cpi = Write("DATA", "CPI", 12);
    std::int32_t old = Write("DATA", "GDP", 13, TypeSeries, "OLD");
    ASSERT_EQ(CommandStatus, 1);

    target_node* t_gdp = Add("", "GDP", true, true);
    target_node* t_cpi = Add("DATA", "CPI", true, true);
    target_node* t_old = Add("", "GDP", true, true, TypeSeries, "OLD");
    LocateAllTargets();
    ASSERT_EQ(CommandStatus, 1);
    for (auto [node, block, value] :
         {std::tuple{t_gdp, gdp, 11}, std::tuple{t_cpi, cpi, 12}, std::tuple{t_old, old, 13}}) {
        EXPECT_EQ(node->found, 1);
        EXPECT_EQ(node->record, block);
        EXPECT_EQ(node->bank_slot, 2);
        EXPECT_EQ(BodyOf(*node), value);
    }
    // The version node holds the root of its object index in the bank.
    fixture::Bank disk = OnDisk("DATA");
    fixture::Node versions = fixture::ReadNode(disk, BankAt(2)->index_root);
    EXPECT_EQ(t_gdp->version->record, versions.data[0]);
}

TEST_F(Targets, TheFirstBankInSearchOrderWins) {
    NewBanks({"WORK", "B2", "B3"});
    Write("B2", "GDP", 2);
    Write("B3", "GDP", 3);
    for (auto [first, slot] : {std::pair{2, 2}, std::pair{3, 3}}) {
        SetSearchPosition(first, 1);
        NextCommand();
        target_node* node = Add("", "GDP", true, true);
        LocateAllTargets();
        ASSERT_EQ(CommandStatus, 1);
        EXPECT_EQ(node->bank_slot, slot);
        EXPECT_EQ(BodyOf(*node), slot);
    }
}

TEST_F(Targets, ABoundTargetIsLookedForOnlyInItsBankAndABankOutOfTheSearchIsSkipped) {
    NewBanks({"WORK", "B2", "B3"});
    Write("B2", "GDP", 2);
    Write("B3", "CPI", 3);
    BankAt(2)->AUTO = false;
    target_node* unbound = Add("", "GDP", true);
    target_node* bound = Add("B2", "GDP", true);
    target_node* elsewhere = Add("B3", "GDP", true);
    target_node* cpi = Add("", "CPI", true);
    LocateAllTargets();
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(unbound->found, 0);
    EXPECT_EQ(bound->found, 1);
    EXPECT_EQ(elsewhere->found, 0);
    EXPECT_EQ(elsewhere->record, 0);
    EXPECT_EQ(cpi->found, 1);
    EXPECT_EQ(cpi->bank_slot, 3);
}

struct MissingCase {
    const char* name;
    std::uint8_t type;
    const char* key;
    const char* lines;
};

class MissingTargets : public Targets, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingTargets, AreListedAndTheCommandFailsSilently) {
    NewBanks({"WORK", "DATA"});
    Write("DATA", "HERE", 1, GetParam().type);
    target_node* here = Add("", "HERE", true, true, GetParam().type);
    Add("", "GONE", true, true, GetParam().type);
    Add("", "MAYBE", true, false, GetParam().type);
    Add("DATA", "ALSO", true, true, GetParam().type);
    screen_.clear();
    LocateAllTargets();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, BlankKey8);
    EXPECT_EQ(here->found, 1);
    EXPECT_EQ(screen_.str(), GetParam().lines);
    // The default series version is back.
    EXPECT_EQ(Settings.session.default_versions[TypeSeries], DefaultVersion(TypeMatrix));
}

// Series are listed with their version; a bank other than WORK is named.
INSTANTIATE_TEST_SUITE_P(Types, MissingTargets,
                         ::testing::Values(MissingCase{"Series", TypeSeries, "CANTFIND",
                                                       " CANTFIND \nSERIES   GONE.NULL \n"
                                                       " CANTFIND \nSERIES   DATA:ALSO.NULL \n"},
                                           MissingCase{"Document", TypeSeries + 1, "NODOC",
                                                       " NODOC    \nDOCUMENT   GONE \n"
                                                       " NODOC    \nDOCUMENT   DATA:ALSO \n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Targets, EachIndexNodeIsReadOnceForAllTargetsOfABank) {
    NewBanks({"WORK"});
    char name[16];
    for (int n = 0; n < 60; ++n) {
        std::snprintf(name, sizeof name, "S%02d", (n * 37) % 60);
        Write("WORK", name, n);
    }
    ASSERT_EQ(CommandStatus, 1);
    std::vector<target_node*> nodes;
    for (int n = 0; n < 60; n += 2) {
        std::snprintf(name, sizeof name, "S%02d", n);
        nodes.push_back(Add("", name, true, true));
    }
    Add("", "S999", true);
    ClearIndexCache();
    LocateAllTargets();
    ASSERT_EQ(CommandStatus, 1);
    for (target_node* node : nodes)
        EXPECT_EQ(node->found, 1) << NameOf(*node);
    ASSERT_GT(BankIo.cache_used, 2);
    for (int i = 0; i < BankIo.cache_used; ++i)
        EXPECT_EQ(BankIo.cache_hits[static_cast<std::size_t>(i)], 1) << "node " << i;
}

// An object named for reading in any bank and for writing in the primary bank, as a command
// that stores it names it, is two targets under two version targets of one key. Both get
// the answer each would get looked for alone, and the version's index is descended once:
// present names, absent ones before, between and after them, and a name present only in a
// bank later in the search, where the write target is not looked for.
TEST_F(Targets, AnObjectNamedForReadingAndWritingGetsTheAnswersOfTwoDescentsFromOne) {
    NewBanks({"WORK", "DATA"});
    for (int n = 0; n < 300; n += 2)
        Write("WORK", "S" + std::to_string(1000 + n), n);
    Write("DATA", "ELSEWHERE", 7);
    ASSERT_EQ(CommandStatus, 1);
    struct answer {
        std::int32_t record;
        std::uint8_t found;
        std::uint8_t bank_slot;
        bool operator==(const answer&) const = default;
    };
    const auto answer_of = [](const target_node& node) {
        return answer{node.record, node.found, node.bank_slot};
    };
    for (const std::string name :
         {"S1000", "S1150", "S1298", "A", "S1001", "S1151", "S1299", "Z", "ELSEWHERE"}) {
        // Each looked for alone, in a command of its own.
        NextCommand();
        target_node* read_alone = Add("", name, true);
        LocateAllTargets();
        const answer read_answer = answer_of(*read_alone);
        NextCommand();
        target_node* write_alone = Add("", name, false);
        LocateAllTargets();
        const answer write_answer = answer_of(*write_alone);
        ASSERT_EQ(CommandStatus, 1) << name;
        ASSERT_EQ(write_alone->bank_slot, 1) << name;

        NextCommand();
        target_node* read = Add("", name, true);
        target_node* write = Add("", name, false);
        ASSERT_NE(read, write) << name;
        ASSERT_EQ(read->version->key, write->version->key) << name;
        ClearIndexCache();
        LocateAllTargets();
        ASSERT_EQ(CommandStatus, 1) << name;
        EXPECT_EQ(answer_of(*read), read_answer) << name;
        EXPECT_EQ(answer_of(*write), write_answer) << name;
        // Every node of the work bank was read once: by the one descent.
        for (int i = 0; i < BankIo.cache_used; ++i) {
            if (BankIo.cache[static_cast<std::size_t>(i)].slot == 1) {
                EXPECT_EQ(BankIo.cache_hits[static_cast<std::size_t>(i)], 1) << name << i;
            }
        }
    }
    NextCommand();
}

// Many targets over a deep index, entered in each order: every present name is found with
// its own record, every absent one is not, and the list stays sorted.
TEST_F(Targets, ManyTargetsInAnyEntryOrderAreEachFoundOnce) {
    NewBanks({"WORK"});
    constexpr int Stored = 1500;
    char name[16];
    for (int n = 0; n < Stored; ++n) {
        const int k = (n * 7919) % Stored;
        std::snprintf(name, sizeof name, "S%05d", 2 * k);
        Write("WORK", name, 2 * k);
    }
    ASSERT_EQ(CommandStatus, 1);
    std::vector<int> wanted;  // even numbers are stored, odd ones are not
    for (int k = 0; k < 2 * Stored; k += 3)
        wanted.push_back(k);
    std::vector<std::vector<int>> orders{wanted, wanted, wanted};
    std::reverse(orders[1].begin(), orders[1].end());
    std::mt19937 random(7);
    std::shuffle(orders[2].begin(), orders[2].end(), random);
    for (const std::vector<int>& order : orders) {
        NextCommand();
        std::vector<std::pair<int, target_node*>> nodes;
        for (int k : order) {
            std::snprintf(name, sizeof name, "S%05d", k);
            nodes.emplace_back(k, Add("", name, true));
        }
        LocateAllTargets();
        ASSERT_EQ(CommandStatus, 1);
        for (auto& [k, node] : nodes) {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->found, k % 2 == 0 ? 1 : 0) << NameOf(*node);
            if (node->found == 1) {
                EXPECT_EQ(BodyOf(*node), k) << NameOf(*node);
            }
        }
        const target_node* version = TargetMemory.root;
        ASSERT_NE(version, nullptr);
        int listed = 0;
        for (const target_node* t = version->child; t != nullptr; t = t->next, ++listed)
            if (t->next != nullptr) {
                EXPECT_TRUE(t->key < t->next->key) << NameOf(*t);
            }
        EXPECT_EQ(listed, static_cast<int>(order.size()));
    }
}

TEST_F(Targets, ADamagedIndexMetWhileLocatingIsReported) {
    // Version index [NULL] leads to the object index [A], whose right child is itself.
    fixture::Bank disk;
    fixture::Header header;
    header.block_count = 12;
    header.root = 2;
    fixture::WriteHeader(disk, header);
    fixture::Node versions;
    versions.count = 1;
    versions.keys = {Key("NULL", 0)};
    versions.data = {3};
    fixture::WriteNode(disk, 2, versions);
    fixture::Node objects;
    objects.count = 1;
    objects.keys = {Key("A", 2)};
    objects.data = {10};
    objects.child[1] = 3;
    fixture::WriteNode(disk, 3, objects);
    disk.Grow(12);
    disk.Save(PathOf("BAD"));
    ASSERT_TRUE(OpenBank(FileAt("BAD"), 1, false, true, false, false, true));
    BankAt(1)->bank_name = N("BAD");
    JoinSearchOrder(1);
    target_node* a = Add("", "A", true);
    Add("", "Z", true);
    LocateAllTargets();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    EXPECT_EQ(a->found, 1);
}

// A bank of 300 blocks whose one version, NULL, has its object index at object_root; the
// version index is block 2.
void WriteVersionIndex(fixture::Bank& disk, int object_root) {
    fixture::Header header;
    header.block_count = 300;
    header.root = 2;
    fixture::WriteHeader(disk, header);
    disk.Grow(300);
    fixture::Node versions;
    versions.count = 1;
    versions.keys = {Key("NULL", 0)};
    versions.data = {object_root};
    fixture::WriteNode(disk, 2, versions);
}

// An object index of 127 nodes of one key each, seven levels of a balanced binary tree over
// the keys K0002, K0004, ... K0254, under the version NULL; every key's record is block 300.
// Block 2 is the version index, the object nodes take blocks 3 on, in key order.
struct WideIndex {
    static constexpr int Keys = 127;
    fixture::Bank disk;
    std::vector<int> level_of_block = std::vector<int>(Keys + 3, -1);
    std::vector<int> block_of_key = std::vector<int>(Keys, 0);  // by key number 0..126

    WideIndex() { WriteVersionIndex(disk, Build(0, Keys, 0)); }

    static std::string KeyName(int k) {
        std::string name = std::to_string(2 * (k + 1));
        name.insert(0, name.size() < 4 ? 4 - name.size() : 0, '0');
        return "K" + name;
    }

    // The subtree over keys lo..hi-1 at level; its root block.
    int Build(int lo, int hi, int level) {
        if (lo >= hi) return 0;
        const int mid = (lo + hi) / 2;
        const int block = mid + 3;
        level_of_block[static_cast<std::size_t>(block)] = level;
        block_of_key[static_cast<std::size_t>(mid)] = block;
        fixture::Node node;
        node.count = 1;
        node.keys = {Key(KeyName(mid), 2)};
        node.data = {300};
        node.child[0] = Build(lo, mid, level + 1);
        node.child[1] = Build(mid + 1, hi, level + 1);
        fixture::WriteNode(disk, block, node);
        return block;
    }

    // The leaf of key k links on to block, as its right child.
    void LinkLeaf(int k, int block) {
        const int leaf = block_of_key[static_cast<std::size_t>(k)];
        fixture::Node node = fixture::ReadNode(disk, leaf);
        node.child[1] = block;
        fixture::WriteNode(disk, leaf, node);
    }
};

struct LoopedIndexCase {
    const char* what;
    int leaf;    // the key whose leaf links on (-1: the index is sound)
    int target;  // the key whose node it links to
};

// However many nodes a descent has met before it meets one again at another level (a few, or
// more than it looks through without a hash map), the bank is reported; a sound index of as
// many nodes finds every object.
TEST_F(Targets, AnIndexNodeMetAgainAtAnotherLevelIsReportedHoweverManyWereMetBefore) {
    const LoopedIndexCase cases[] = {
        {"sound", -1, 0},
        {"the first leaf back to the root", 0, 63},
        {"the first leaf to a node one level up", 0, 1},
        {"the middle leaf back to the root", 62, 63},
        {"the last leaf back to the root", 126, 63},
        {"the last leaf to another leaf", 126, 0},
        {"the last leaf to a node two levels up", 126, 123},
    };
    for (const LoopedIndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBanks();
        WideIndex index;
        if (c.leaf >= 0)
            index.LinkLeaf(c.leaf, index.block_of_key[static_cast<std::size_t>(c.target)]);
        index.disk.Save(PathOf("WIDE"));
        ASSERT_TRUE(OpenBank(FileAt("WIDE"), 1, true, true, false, false, false));
        BankAt(1)->bank_name = N("WIDE");
        JoinSearchOrder(1);
        // Every key, and past every key one that is not there, whose descent ends below a leaf.
        std::vector<target_node*> stored;
        for (int k = 0; k < WideIndex::Keys; ++k) {
            stored.push_back(Add("", WideIndex::KeyName(k), true));
            char past[8];
            std::snprintf(past, sizeof past, "K%04dX", 2 * (k + 1));
            Add("", past, true);
        }
        screen_.clear();
        LocateAllTargets();
        if (c.leaf < 0) {
            ASSERT_EQ(CommandStatus, 1) << screen_.str();
            for (const target_node* node : stored)
                EXPECT_EQ(node->found, 1) << NameOf(*node);
            continue;
        }
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
        EXPECT_NE(screen_.str().find("BACKUP damaged data bank"), std::string::npos);
        ClearTargets();
        ResetCodeMemory();
    }
}

// An object index that is one chain: a node of one key each, its right child the next, so
// that a search for a key past them all reads every node. Looped back, however long the chain
// read before, the search stops and the bank is reported; sound, the last key is found.
TEST_F(Targets, AnIndexSearchThatComesRoundAgainIsReportedHoweverLongTheChain) {
    struct chain_case {
        const char* what;
        int nodes;
        int back_to;  // the node the last one links on to, -1 for none
    };
    const chain_case cases[] = {
        {"sound, 40 nodes deep", 40, -1},      {"3 nodes back to the first", 3, 0},
        {"20 nodes back to the first", 20, 0}, {"40 nodes back to the 30th", 40, 29},
        {"40 nodes back to the last", 40, 39},
    };
    const auto name_of = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "K%04d", i);
        return std::string(name);
    };
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBanks();
        fixture::Bank disk;
        WriteVersionIndex(disk, 3);
        for (int i = 0; i < c.nodes; ++i) {
            fixture::Node node;
            node.count = 1;
            node.keys = {Key(name_of(i), 2)};
            node.data = {300};
            node.child[1] = i + 1 < c.nodes ? i + 4 : (c.back_to >= 0 ? c.back_to + 3 : 0);
            fixture::WriteNode(disk, i + 3, node);
        }
        disk.Save(PathOf("CHAIN"));
        ASSERT_TRUE(OpenBank(FileAt("CHAIN"), 1, true, true, false, false, false));
        BankAt(1)->bank_name = N("CHAIN");
        JoinSearchOrder(1);
        screen_.clear();
        Name16 bank = BlankName16;
        std::int32_t first = 0;
        int slot = 0;
        const bool found =
            FindObjectInBanks(bank, N(name_of(c.nodes - 1)), BlankName16, first, slot, TypeSeries);
        if (c.back_to < 0) {
            EXPECT_TRUE(found) << screen_.str();
            EXPECT_EQ(first, 300);
            EXPECT_FALSE(FindObjectInBanks(bank, N("ZZZ"), BlankName16, first, slot, TypeSeries));
            EXPECT_EQ(CommandStatus, 1) << screen_.str();
            continue;
        }
        EXPECT_TRUE(found);  // on the way down, before the loop
        EXPECT_FALSE(FindObjectInBanks(bank, N("ZZZ"), BlankName16, first, slot, TypeSeries));
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
        EXPECT_NE(screen_.str().find("BACKUP damaged data bank"), std::string::npos);
    }
}

// WORK holding GDP, then LOOP in the search order: a bank whose index leads round in a loop,
// which only a search for a name WORK does not hold meets.
class LoopBank : public Targets {
  protected:
    void SetUp() override {
        Targets::SetUp();
        NewBanks({"WORK"});
        Write("WORK", "GDP", 1);
        fixture::Bank disk;
        WriteVersionIndex(disk, 3);
        fixture::Node loop;
        loop.count = 1;
        loop.keys = {Key("K", 2)};
        loop.data = {300};
        loop.child[1] = 3;  // itself
        fixture::WriteNode(disk, 3, loop);
        disk.Save(PathOf("LOOP"));
        ASSERT_TRUE(OpenBank(FileAt("LOOP"), 2, true, true, false, false, false));
        BankAt(2)->bank_name = N("LOOP");
        JoinSearchOrder(2);
    }
};

// A bank later in the search order is not read once every object the command names was
// found before it.
TEST_F(LoopBank, ABankIsNotSearchedOnceEveryObjectWasFoundBeforeIt) {
    NextCommand();
    target_node* gdp = Add("", "GDP", true, true);
    target_node* bound = Add("WORK", "GDP", false);
    LocateAllTargets();
    EXPECT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(gdp->bank_slot, 1);
    EXPECT_EQ(bound->found, 1);
    EXPECT_EQ(BankIo.last_report, BankReport::None);

    NextCommand();
    Add("", "GDP", true, true);
    Add("", "ZZZ", true);
    LocateAllTargets();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
}

// A dropped target is looked for nowhere: its list closes up round it, and a version it
// leaves empty goes too, so that no later bank is searched for it.
TEST_F(LoopBank, ADroppedTargetIsLookedForNowhere) {
    NextCommand();
    target_node* first = Add("", "AAA", true);
    target_node* middle = Add("", "GDP", true);
    target_node* last = Add("", "ZZZ", true);
    target_node* bound = Add("WORK", "ZZZ", false);
    ASSERT_NE(last, bound);
    target_node* unbound_version = first->version;
    DropTarget(*first);
    DropTarget(*last);
    EXPECT_EQ(unbound_version->child, middle);
    EXPECT_EQ(unbound_version->last_child, middle);
    EXPECT_EQ(middle->next, nullptr);
    // A key above the last one left is appended after it.
    target_node* after = Add("", "ZZY", true);
    EXPECT_EQ(middle->next, after);
    DropTarget(*after);
    LocateAllTargets();
    EXPECT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(middle->found, 1);
    EXPECT_EQ(bound->found, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::None);

    DropTarget(*middle);
    EXPECT_EQ(TargetMemory.root, bound->version);
    EXPECT_EQ(bound->version->next, nullptr);
    EXPECT_FALSE(TargetMemory.has_targets[0]);
    EXPECT_TRUE(TargetMemory.has_targets[1]);
    LocateAllTargets();
    EXPECT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(BankIo.last_report, BankReport::None);
}

// Keys fold 'a'..'z' to upper case as UpperCase does, and no other byte, wherever it stands.
TEST_F(Targets, KeysFoldTheCaseOfEachNameByteAsUpperCaseDoes) {
    for (int byte = 0; byte < 256; ++byte) {
        for (int at = 0; at < 15; ++at) {
            Name16 name = N("abcdefghijklmno");
            name[static_cast<std::size_t>(at)] = static_cast<char>(byte);
            const target_key key = MakeTargetKey(name, TypeSeries);
            for (int i = 0; i < 15; ++i)
                ASSERT_EQ(key[static_cast<std::size_t>(i)],
                          static_cast<std::uint8_t>(UpperCase(name[static_cast<std::size_t>(i)])))
                    << "byte " << byte << " at " << at << ", position " << i;
            ASSERT_EQ(key[15], TypeToKeyByte[TypeSeries]);
        }
    }
}

TEST_F(Targets, CrossLinkingJoinsUnboundObjectsToTheirBoundEquals) {
    NewBanks({"WORK", "DATA"});
    Write("DATA", "GDP", 1);
    target_node* unbound = Add("", "GDP", true);
    target_node* other = Add("", "CPI", true);
    target_node* bound = Add("DATA", "GDP", true);
    LocateAllTargets();
    ASSERT_EQ(unbound->bank_slot, 2);
    CrossLinkTargets();
    EXPECT_EQ(unbound->child, bound);
    EXPECT_EQ(other->child, nullptr);
}

// ---- Pages -------------------------------------------------------------------------------

TEST_F(Targets, PagesOf250TargetsHold100And100And50ThenNone) {
    NewBanks({"WORK"});
    char name[16];
    for (int n = 0; n < 250; ++n) {
        std::snprintf(name, sizeof name, "X%03d", 249 - n);
        Add("", name, true);
    }
    std::int32_t position = 0;
    target_page page;
    int count = -1;
    std::vector<int> counts;
    std::uint16_t last = 0;
    for (int call = 0; call < 4; ++call) {
        PageTargets(TargetMemory.root, TypeSeries, position, true, true, page, count);
        counts.push_back(count);
        for (int i = 0; i < count; ++i) {
            ASSERT_GT(page[static_cast<std::size_t>(i)]->sequence, last);
            last = page[static_cast<std::size_t>(i)]->sequence;
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{100, 100, 50, 0}));
}

TEST_F(Targets, PagesFilterByTypeAndFoundAndSkipEmptyWindows) {
    NewBanks({"WORK"});
    Write("WORK", "M150", 1, TypeMatrix);
    char name[16];
    for (int n = 0; n < 160; ++n) {
        std::snprintf(name, sizeof name, "M%03d", n);
        Add("", name, true, false, n < 150 ? TypeSeries : TypeMatrix);
    }
    Add("", "V", true, false, TypeSeries, "OTHER");
    LocateAllTargets();

    std::int32_t position = 0;
    target_page page;
    int count = 0;
    // The matrices are numbered 151..160: the first window is empty and passed over.
    PageTargets(TargetMemory.root, TypeMatrix, position, true, true, page, count);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(position, 200);
    EXPECT_EQ(NameOf(*page[0]), "M150");

    position = 0;
    PageTargets(TargetMemory.root, TypeAny, position, true, false, page, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(NameOf(*page[0]), "M150");

    position = 0;
    PageTargets(TargetMemory.root, TypeAny, position, false, true, page, count);
    EXPECT_EQ(count, 100);

    position = 0;
    PageTargets(TargetMemory.root, 0, position, true, true, page, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(page[0]->key, Key("NULL", 0));
    EXPECT_EQ(page[1]->key, Key("OTHER", 0));
}

TEST_F(Targets, TargetsInOrderGathersEveryPageAndFiltersAsThePagesDo) {
    NewBanks({"WORK"});
    Write("WORK", "M150", 1, TypeMatrix);
    char name[16];
    for (int n = 0; n < 260; ++n) {
        std::snprintf(name, sizeof name, "M%03d", n);
        Add("", name, true, false, n < 150 || n >= 160 ? TypeSeries : TypeMatrix);
    }
    LocateAllTargets();

    const std::vector<target_node*> series = TargetsInOrder(TypeSeries, true, true);
    ASSERT_EQ(series.size(), 250u);
    for (std::size_t i = 1; i < series.size(); ++i)
        ASSERT_GT(series[i]->sequence, series[i - 1]->sequence);

    // The matrices stand past an empty first window.
    const std::vector<target_node*> matrices = TargetsInOrder(TypeMatrix, true, true);
    ASSERT_EQ(matrices.size(), 10u);
    EXPECT_EQ(NameOf(*matrices.front()), "M150");
    EXPECT_EQ(NameOf(*matrices.back()), "M159");

    const std::vector<target_node*> found = TargetsInOrder(TypeAny, true, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(NameOf(*found[0]), "M150");
    EXPECT_EQ(TargetsInOrder(TypeAny, false, true).size(), 259u);
}

// What the pages give, window after window: the reference TargetsInOrder must agree with.
std::vector<target_node*> PagedTargets(std::uint8_t type_filter, bool select_found,
                                       bool select_not_found) {
    std::vector<target_node*> targets;
    std::int32_t position = 0;
    target_page page{};
    for (;;) {
        int count = 0;
        PageTargets(TargetMemory.root, type_filter, position, select_found, select_not_found, page,
                    count);
        if (count == 0) return targets;
        targets.insert(targets.end(), page.begin(), page.begin() + count);
    }
}

struct InOrderCase {
    const char* what;
    int objects;           // entered in descending name order, so key order is against entry
    int stride;            // every stride-th object is a matrix, the rest series
    int found_every;       // every found_every-th object is marked found (0: none)
    int zero_every;        // every zero_every-th object gets sequence 0 (0: none)
    int shared_every;      // every shared_every-th object takes the sequence of the one before
    const char* versions;  // versions the objects spread over, in turn
};

class TargetsInOrderCases : public Targets, public ::testing::WithParamInterface<InOrderCase> {};

TEST_P(TargetsInOrderCases, GivesWhatThePagesGiveForEveryFilterAndSelection) {
    const InOrderCase& c = GetParam();
    NewBanks({"WORK"});
    std::vector<std::string> versions;
    for (std::string_view rest = c.versions; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        versions.emplace_back(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    std::vector<target_node*> nodes;
    char name[16];
    for (int n = 0; n < c.objects; ++n) {
        std::snprintf(name, sizeof name, "X%04d", c.objects - n);
        const std::uint8_t type = c.stride > 0 && n % c.stride == 0 ? TypeMatrix : TypeSeries;
        target_node* node = Add("", name, true, false, type,
                                versions[static_cast<std::size_t>(n) % versions.size()]);
        ASSERT_NE(node, nullptr);
        nodes.push_back(node);
    }
    for (int n = 0; n < c.objects; ++n) {
        target_node& node = *nodes[static_cast<std::size_t>(n)];
        if (c.found_every > 0 && n % c.found_every == 0) node.found = 1;
        if (c.zero_every > 0 && n % c.zero_every == 0) node.sequence = 0;
        if (c.shared_every > 0 && n > 0 && n % c.shared_every == 0)
            node.sequence = nodes[static_cast<std::size_t>(n - 1)]->sequence;
    }
    for (const std::uint8_t filter : {std::uint8_t{0}, TypeSeries, TypeMatrix, TypeAny}) {
        for (const auto& [found, not_found] : {std::pair{true, true}, std::pair{true, false},
                                               std::pair{false, true}, std::pair{false, false}}) {
            SCOPED_TRACE(::testing::Message() << "filter " << int{filter} << " found " << found
                                              << " not found " << not_found);
            EXPECT_EQ(TargetsInOrder(filter, found, not_found),
                      PagedTargets(filter, found, not_found));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetsInOrderCases,
    ::testing::Values(InOrderCase{"none", 0, 0, 0, 0, 0, "A"},
                      InOrderCase{"one", 1, 0, 1, 0, 0, "A"},
                      InOrderCase{"few against key order", 7, 3, 2, 0, 0, "A"},
                      InOrderCase{"few over versions", 9, 2, 3, 0, 0, "A,OLS,TWO"},
                      InOrderCase{"at the insertion sort's end", 32, 5, 4, 0, 0, "A,B"},
                      InOrderCase{"past it", 33, 5, 4, 0, 0, "A,B"},
                      InOrderCase{"over pages", 250, 7, 3, 0, 0, "A,B,C"},
                      InOrderCase{"numbered 0", 40, 4, 3, 5, 0, "A,B"},
                      InOrderCase{"shared numbers", 20, 0, 2, 0, 3, "A,B"},
                      InOrderCase{"shared numbers over pages", 230, 6, 2, 9, 4, "A,B,C"}),
    [](const ::testing::TestParamInfo<InOrderCase>& info) {
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// ---- One-off lookups and nesting ---------------------------------------------------------

TEST_F(Targets, LookupObjectFindsAndLeavesTheCommandsTargetsAsTheyWere) {
    NewBanks({"WORK", "DATA"});
    Write("DATA", "GDP", 5);
    target_node* mine = Add("", "CPI", true);
    const std::uint32_t sequence = TargetMemory.sequence;
    target_node* found = nullptr;
    EXPECT_TRUE(LookupObject(N("DATA"), N("GDP"), BlankName16, found, TypeSeries));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bank_slot, 2);
    EXPECT_EQ(BodyOf(*found), 5);
    EXPECT_EQ(TargetMemory.root, mine->version);
    EXPECT_EQ(mine->version->next, nullptr);
    EXPECT_EQ(TargetMemory.sequence, sequence);

    EXPECT_FALSE(LookupObject(BlankName16, N("NONE"), BlankName16, found, TypeSeries));
    // A bank that is not open holds nothing, and that is no error.
    EXPECT_FALSE(LookupObject(N("SUPPORT"), N("GDP"), BlankName16, found, TypeSeries));
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_EQ(screen_.str(), "");
}

// Whether the trees under two roots hold the same nodes in the same blocks.
bool SameTrees(int slot_a, std::int32_t a, int slot_b, std::int32_t b, std::string& where) {
    if (a != b) {
        where = "block " + std::to_string(a) + " against " + std::to_string(b);
        return false;
    }
    if (a == 0) return true;
    index_node node_a;
    index_node node_b;
    ReadIndexNode(a, slot_a, node_a);
    ReadIndexNode(b, slot_b, node_b);
    if (node_a.count != node_b.count || node_a.keys != node_b.keys || node_a.data != node_b.data ||
        node_a.child != node_b.child) {
        where = "node " + std::to_string(a);
        return false;
    }
    for (int i = 0; i <= node_a.count; ++i)
        if (!SameTrees(slot_a, node_a.child[i], slot_b, node_b.child[i], where)) return false;
    return true;
}

// A new object's insert follows the path its lookup walked when nothing was written in
// between: the index comes out node for node as when the insert descends itself, through runs
// of rising and falling names (folded near the top) and scattered ones.
TEST_F(Targets, AnInsertThatFollowsItsLookupBuildsTheSameIndexAsOneThatDescends) {
    NewBanks({"WORK", "FOLLOWS", "DESCENDS"});
    std::vector<int> numbers;
    for (int n = 0; n < 1200; ++n)
        numbers.push_back(n);
    for (int n = 2999; n >= 2000; --n)
        numbers.push_back(n);
    std::vector<int> scattered(800);
    std::iota(scattered.begin(), scattered.end(), 1200);
    std::shuffle(scattered.begin(), scattered.end(), std::mt19937(80));
    numbers.insert(numbers.end(), scattered.begin(), scattered.end());
    int followed = 0;
    for (const int n : numbers) {
        const std::string name = "S" + std::to_string(10000 + n);
        for (const int slot : {2, 3}) {
            NextCommand();
            target_node* node = nullptr;
            AddTarget(N(slot == 2 ? "FOLLOWS" : "DESCENDS"), N(name), BlankName16, node, false,
                      false, TypeSeries);
            LocateAllTargets();
            ASSERT_NE(node, nullptr);
            // The lookup keeps the version it went through too, which the insert then takes.
            if (slot == 2 && LastMissedDescent.slot == 2 && LastMissedDescent.key == node->key &&
                LastMissedDescent.index_changes == IndexChanges && LastMissedDescent.has_version &&
                LastMissedDescent.version == node->version->key &&
                LastMissedDescent.root == node->version->record)
                ++followed;
            if (slot == 3) ++IndexChanges;  // as if something had been written since
            BeginObjectWrite(*node, "");
            WriteRecordInt32(n);
            FlushRecordBlock(false);
            ASSERT_EQ(CommandStatus, 1) << name << screen_.str();
        }
    }
    NextCommand();
    // Every object but the first (whose version is new too) followed its lookup.
    EXPECT_EQ(followed, static_cast<int>(numbers.size()) - 1);
    std::string where;
    EXPECT_TRUE(SameTrees(2, BankAt(2)->index_root, 3, BankAt(3)->index_root, where)) << where;
    EXPECT_EQ(BankAt(2)->block_count, BankAt(3)->block_count);
}

// The lookup of a key after the last one entered starts at the node that key went into: it
// finds what a descent from the root finds, and the inserts build the index node for node as
// when every lookup descends from the root, through rising runs, rising runs into the gaps of
// earlier ones, falling runs and scattered keys. After each insert the next name up is looked
// for too, found or not.
TEST_F(Targets, ALookupAfterTheLastNewKeyFindsWhatADescentFromTheRootFinds) {
    NewBanks({"WORK", "STARTS", "DESCENDS"});
    std::vector<int> numbers;
    for (int n = 0; n < 3000; n += 2)
        numbers.push_back(n);
    for (int n = 1; n < 3000; n += 2)
        numbers.push_back(n);
    for (int n = 4999; n >= 4000; --n)
        numbers.push_back(n);
    std::vector<int> scattered(800);
    std::iota(scattered.begin(), scattered.end(), 3000);
    std::shuffle(scattered.begin(), scattered.end(), std::mt19937(80));
    numbers.insert(numbers.end(), scattered.begin(), scattered.end());
    int started_below = 0;
    for (const int slot : {2, 3}) {
        LastInsertedDescent.slot = 0;
        std::set<int> stored;
        for (const int n : numbers) {
            const std::string name = "S" + std::to_string(10000 + n);
            NextCommand();
            if (slot == 3) LastInsertedDescent.slot = 0;  // every lookup from the root
            const BankKey key = MakeTargetKey(N(name), TypeSeries);
            const inserted_descent& inserted = LastInsertedDescent;
            if (inserted.slot == 2 && KeyBefore(inserted.key, key) &&
                (!inserted.limited || KeyBefore(key, inserted.limit)))
                ++started_below;
            target_node* node = Add(slot == 2 ? "STARTS" : "DESCENDS", name, false);
            LocateAllTargets();
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(node->found, 0) << name;
            BeginObjectWrite(*node, "");
            WriteRecordInt32(n);
            FlushRecordBlock(false);
            ASSERT_EQ(CommandStatus, 1) << name << screen_.str();
            stored.insert(n);
            NextCommand();
            if (slot == 3) LastInsertedDescent.slot = 0;
            const std::string next = "S" + std::to_string(10000 + n + 1);
            target_node* seen = Add(slot == 2 ? "STARTS" : "DESCENDS", next, true);
            LocateAllTargets();
            ASSERT_EQ(CommandStatus, 1) << next << screen_.str();
            ASSERT_NE(seen, nullptr);
            if (stored.count(n + 1) != 0) {
                ASSERT_EQ(seen->found, 1) << next;
                EXPECT_EQ(BodyOf(*seen), n + 1) << next;
            } else {
                EXPECT_EQ(seen->found, 0) << next;
            }
        }
    }
    NextCommand();
    // Most of the first rising run starts below the root. A key between two of a full node
    // hangs a node of its own, which the next odd key lies past, and falling runs go the
    // other way: these descend from the root.
    EXPECT_GT(started_below, 1200);
    std::string where;
    EXPECT_TRUE(SameTrees(2, BankAt(2)->index_root, 3, BankAt(3)->index_root, where)) << where;
    EXPECT_EQ(BankAt(2)->block_count, BankAt(3)->block_count);
}

// Any write of a node above the kept one, and any drop of it from the node cache, forgets the
// kept path; a key deleted from a node above is then not found by the next lookup.
TEST_F(Targets, TheKeptPathOfTheLastNewKeyIsForgottenWhenANodeAboveItChanges) {
    NewBanks({"WORK", "WRITTEN", "DROPPED", "DELETED"});
    std::int32_t root = 0;
    const auto keep_path = [&](const std::string& bank, int slot) {
        for (int n = 0; n < 40; ++n)
            Write(bank, "S" + std::to_string(100 + n), n);
        ASSERT_EQ(LastInsertedDescent.slot, slot);
        ASSERT_GE(LastInsertedDescent.levels, 1);
        root = LastInsertedDescent.root;
    };
    keep_path("WRITTEN", 2);
    index_node top;
    ReadIndexNode(root, 2, top);
    BankIo.write_slot = 2;
    WriteIndexNode(root, top);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(LastInsertedDescent.slot, 0);

    keep_path("DROPPED", 3);
    DropCachedIndexNode(3, LastInsertedDescent.path[0].block);
    EXPECT_EQ(LastInsertedDescent.slot, 0);

    keep_path("DELETED", 4);
    ReadIndexNode(root, 4, top);
    const BankKey first = top.keys[0];
    std::int32_t data = 0;
    DeleteIndexKey(4, first, root, data, TypeSeries);
    ASSERT_GT(data, 0);
    EXPECT_EQ(LastInsertedDescent.slot, 0);
    NextCommand();
    const Name16 name = TargetKeyName(first);
    std::string text(name.begin(), name.end());
    text.erase(text.find_last_not_of(' ') + 1);
    target_node* gone = Add("DELETED", text, true);
    LocateAllTargets();
    EXPECT_EQ(gone->found, 0);
}

// A version's lookup takes the answer of the last lookup of it while the nodes that one read
// stand unchanged: as versions and objects are entered in scattered order (the version index
// splitting as it grows), every object is found as when each lookup descends from the root,
// and the inserts build the same indexes block for block.
TEST_F(Targets, AVersionTakenFromItsLastLookupFindsWhatADescentFindsAsTheIndexGrows) {
    NewBanks({"WORK", "KEEPS", "DESCENDS"});
    int taken = 0;
    for (int n = 0; n < 600; ++n) {
        const std::string version = "V" + std::to_string(n * 7 % 31);
        const std::string name = "S" + std::to_string(10000 + n);
        const int earlier = n / 2;
        const std::string earlier_version = "V" + std::to_string(earlier * 7 % 31);
        const std::string earlier_name = "S" + std::to_string(10000 + earlier);
        for (const int slot : {2, 3}) {
            const std::string bank = slot == 2 ? "KEEPS" : "DESCENDS";
            if (slot == 3) LastFoundVersion.slot = 0;  // every version looked up from the root
            Write(bank, name, n, TypeSeries, version);
            ASSERT_EQ(CommandStatus, 1) << name << screen_.str();
            if (slot == 3) LastFoundVersion.slot = 0;
            target_node* seen = Add(bank, earlier_name, true, true, TypeSeries, earlier_version);
            LocateAllTargets();
            ASSERT_EQ(CommandStatus, 1) << earlier_name << screen_.str();
            ASSERT_EQ(seen->found, 1) << earlier_name << " in " << bank;
            EXPECT_EQ(BodyOf(*seen), earlier) << earlier_name << " in " << bank;
            NextCommand();
            // An object of the version just looked up that is not there is not found either.
            if (slot == 3) LastFoundVersion.slot = 0;
            const BankKey version_key = MakeTargetKey(N(earlier_version), ObjectTypeVersion);
            if (slot == 2 && LastFoundVersion.slot == 2 && LastFoundVersion.key == version_key &&
                LastFoundVersion.root == BankAt(2)->index_root)
                ++taken;
            target_node* none = Add(bank, "NONE", true, false, TypeSeries, earlier_version);
            LocateAllTargets();
            ASSERT_EQ(CommandStatus, 1) << screen_.str();
            EXPECT_EQ(none->found, 0);
            NextCommand();
        }
    }
    EXPECT_GT(taken, 500);
    std::string where;
    EXPECT_TRUE(SameTrees(2, BankAt(2)->index_root, 3, BankAt(3)->index_root, where)) << where;
    EXPECT_EQ(BankAt(2)->block_count, BankAt(3)->block_count);
}

// The version kept by a lookup is forgotten by any write or drop of a node on its path and
// by the emptying of the node cache; a write elsewhere leaves it.
TEST_F(Targets, TheVersionKeptByALookupIsForgottenWhenANodeOfItsPathChanges) {
    NewBanks({"WORK", "DATA"});
    for (int n = 0; n < 40; ++n)
        Write("DATA", "S" + std::to_string(n), n, TypeSeries, "V" + std::to_string(100 + n));
    // A version held below the root of the version index: forty take more than one node.
    std::string version;
    std::string name;
    const auto look_up = [&] {
        NextCommand();
        target_node* node = Add("DATA", name, true, true, TypeSeries, version);
        LocateAllTargets();
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        ASSERT_EQ(node->found, 1);
        ASSERT_EQ(LastFoundVersion.slot, 2);
        ASSERT_EQ(LastFoundVersion.key, MakeTargetKey(N(version), ObjectTypeVersion));
        ASSERT_EQ(LastFoundVersion.data, node->version->record);
        NextCommand();
    };
    for (int n = 0; n < 40; ++n) {
        version = "V" + std::to_string(100 + n);
        name = "S" + std::to_string(n);
        look_up();
        if (LastFoundVersion.levels >= 1) break;
    }
    ASSERT_GE(LastFoundVersion.levels, 1);
    const std::int32_t top = LastFoundVersion.blocks[0];
    const std::int32_t holder =
        LastFoundVersion.blocks[static_cast<std::size_t>(LastFoundVersion.levels)];
    index_node node;
    const auto on_path = [](std::int32_t block) {
        const std::int32_t* begin = LastFoundVersion.blocks.data();
        const std::int32_t* end = begin + LastFoundVersion.levels + 1;
        return std::find(begin, end, block) != end;
    };
    // A node of the version index off the path: forty keys take more nodes than it has.
    std::int32_t elsewhere = 0;
    std::vector<std::int32_t> nodes{top};
    while (!nodes.empty() && elsewhere == 0) {
        const std::int32_t at = nodes.back();
        nodes.pop_back();
        if (!on_path(at)) elsewhere = at;
        ReadIndexNode(at, 2, node);
        for (int i = 0; i <= node.count; ++i)
            if (node.child[i] > 0) nodes.push_back(node.child[i]);
    }
    ASSERT_GT(elsewhere, 0);
    BankIo.write_slot = 2;
    ReadIndexNode(elsewhere, 2, node);
    WriteIndexNode(elsewhere, node);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(LastFoundVersion.slot, 2);

    ReadIndexNode(top, 2, node);
    WriteIndexNode(top, node);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(LastFoundVersion.slot, 0);

    look_up();
    DropCachedIndexNode(2, holder);
    EXPECT_EQ(LastFoundVersion.slot, 0);

    look_up();
    ClearIndexCache();
    EXPECT_EQ(LastFoundVersion.slot, 0);

    // A version deleted from its node is no longer found through the kept answer.
    look_up();
    std::int32_t root = BankAt(2)->index_root;
    std::int32_t data = 0;
    BankIo.write_slot = 2;
    DeleteIndexKey(2, MakeTargetKey(N(version), ObjectTypeVersion), root, data, ObjectTypeVersion);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_GT(data, 0);
    EXPECT_EQ(LastFoundVersion.slot, 0);
    NextCommand();
    target_node* gone = Add("DATA", name, true, false, TypeSeries, version);
    LocateAllTargets();
    EXPECT_EQ(gone->found, 0);
}

// A lookup made stale by a write before the insert is not followed: the key entered in
// between took the place the lookup found, and the insert finds its own.
TEST_F(Targets, AnInsertAfterAWriteSinceItsLookupDescendsItself) {
    NewBanks({"WORK", "DATA"});
    Write("DATA", "A", 1);
    Write("DATA", "Z", 2);
    target_node* late = Add("DATA", "M", false);
    LocateAllTargets();
    ASSERT_EQ(LastMissedDescent.slot, 2);
    std::int32_t root = late->version->record;
    bool found = false;
    std::int32_t data = 0;
    InsertIndexKey(MakeTargetKey(N("L"), TypeSeries), 2, root, found, data);
    ASSERT_EQ(CommandStatus, 1);
    BeginObjectWrite(*late, "");
    WriteRecordInt32(3);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    NextCommand();
    index_node node;
    ReadIndexNode(root, 2, node);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    ASSERT_EQ(node.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(node.keys[i], MakeTargetKey(N(std::string(1, "ALMZ"[i])), TypeSeries)) << i;
    target_node* again = Add("DATA", "M", true, true);
    LocateAllTargets();
    ASSERT_EQ(again->found, 1);
    EXPECT_EQ(BodyOf(*again), 3);
}

// A kept descent whose last node does not read as the lookup left it is not followed.
TEST_F(Targets, AnInsertWhoseKeptDescentNoLongerFitsItsNodeDescendsItself) {
    NewBanks({"WORK", "DATA"});
    Write("DATA", "A", 1);
    Write("DATA", "Z", 2);
    target_node* late = Add("DATA", "M", false);
    LocateAllTargets();
    ASSERT_EQ(LastMissedDescent.slot, 2);
    ASSERT_EQ(LastMissedDescent.levels, 1);
    LastMissedDescent.path[0].position = 0;  // would enter M before A
    BeginObjectWrite(*late, "");
    WriteRecordInt32(3);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    const std::int32_t root = late->version->record;
    NextCommand();
    index_node node;
    ReadIndexNode(root, 2, node);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    ASSERT_EQ(node.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(node.keys[i], MakeTargetKey(N(std::string(1, "AMZ"[i])), TypeSeries)) << i;
}

// A rewrite sets its object's new link in the index node where the lookup found the old one,
// unless an index node may have changed its keys since (entries made in between, which split
// the node): the index comes out node for node as when the link is looked up again, and the
// object reads its new value.
TEST_F(Targets, ARewritesLinkIsSetWhereItsLookupFoundItAsALookupAgainWouldSetIt) {
    struct between_case {
        const char* what;
        int entries;  // keys entered between the lookup and the rewrite
    };
    const between_case cases[] = {
        {"nothing in between", 0}, {"one entry beside it", 1}, {"entries that split its node", 40}};
    int run = 0;
    for (const between_case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBanks();
        // Files of their own for each case.
        const std::string kept = "KEPT" + std::to_string(run);
        const std::string looked = "LOOKED" + std::to_string(run);
        ++run;
        NewBanks({("WORK" + std::to_string(run)).c_str(), kept.c_str(), looked.c_str()});
        for (int n = 0; n < 300; n += 2) {
            Write(kept, "S" + std::to_string(1000 + n), n);
            Write(looked, "S" + std::to_string(1000 + n), n);
        }
        for (const int slot : {2, 3}) {
            NextCommand();
            target_node* node = Add(slot == 2 ? kept : looked, "S1150", false);
            LocateAllTargets();
            ASSERT_EQ(node->found, 1);
            std::int32_t root = node->version->record;
            for (int k = 0; k < c.entries; ++k) {
                bool found = false;
                std::int32_t data = 0;
                InsertIndexKey(MakeTargetKey(N("S" + std::to_string(1151 + 2 * k)), TypeSeries),
                               slot, root, found, data);
                ASSERT_EQ(CommandStatus, 1) << screen_.str();
            }
            if (slot == 3) ++IndexReshapes;  // as if a node had changed: the link is looked up
            BeginObjectWrite(*node, "");
            WriteRecordInt32(-1);
            FlushRecordBlock(false);
            ASSERT_EQ(CommandStatus, 1) << screen_.str();
        }
        NextCommand();
        std::string where;
        EXPECT_TRUE(SameTrees(2, BankAt(2)->index_root, 3, BankAt(3)->index_root, where)) << where;
        for (const std::string& bank : {kept, looked}) {
            target_node* again = Add(bank, "S1150", true, true);
            LocateAllTargets();
            ASSERT_EQ(again->found, 1) << bank;
            EXPECT_EQ(BodyOf(*again), -1) << bank;
            NextCommand();
        }
    }
}

TEST_F(Targets, FindObjectInBanksNamesTheBankThatHoldsTheObject) {
    NewBanks({"WORK", "DATA"});
    std::int32_t block = Write("DATA", "GDP", 5);
    Name16 bank = BlankName16;
    std::int32_t first = 0;
    int slot = 0;
    std::int32_t version_root = 0;
    ASSERT_TRUE(
        FindObjectInBanks(bank, N("gdp"), BlankName16, first, slot, TypeSeries, &version_root));
    EXPECT_EQ(bank, N("DATA"));
    EXPECT_EQ(first, block);
    EXPECT_EQ(slot, 2);
    EXPECT_GT(version_root, 0);
    bank = N("WORK");
    EXPECT_FALSE(FindObjectInBanks(bank, N("GDP"), BlankName16, first, slot, TypeSeries));
    EXPECT_EQ(first, 0);
}

TEST_F(Targets, SavedTargetsComeBackAndNodesMadeInBetweenAreGivenBack) {
    NewBanks({"WORK"});
    target_node* mine = Add("", "GDP", true);
    target_save save;
    SaveTargets(save);
    EXPECT_EQ(TargetMemory.root, nullptr);
    EXPECT_FALSE(TargetMemory.has_targets[0]);
    void* mark = CodeMark();
    Add("", "NESTED", true);
    EXPECT_NE(CodeMark(), mark);
    RestoreTargets(save);
    EXPECT_EQ(CodeMark(), mark);
    EXPECT_EQ(TargetMemory.root, mine->version);
    EXPECT_TRUE(TargetMemory.has_targets[0]);
    EXPECT_EQ(TargetMemory.node_count, 2u);
    EXPECT_EQ(Add("", "CPI", true)->sequence, 2);
}

TEST_F(Targets, ExhaustedCodeMemoryIsReportedAndTheCallerStillGetsANode) {
    NewBanks({"WORK"});
    InitMemoryPools();
    InitStringMemory();
    EmptySeriesPool();
    void* records = nullptr;
    ASSERT_TRUE(PoolAlloc(PoolRecords, 8, records));
    MemoryPools.chunks_allowed = 0;
    target_node* node = Add("", "GDP", true);
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_NE(screen_.str().find(" ** Target memory exhausted."), std::string::npos);
    MemoryPools.chunks_allowed = -1;
}

// ---- SUPPORT objects ---------------------------------------------------------------------

class SupportObjects : public Targets {
  protected:
    void SetUp() override {
        Targets::SetUp();
        SetSyntaxReader(ReadSyntaxObject);
        LanguageDefaults();
        NewBanks({"WORK", "SUPPORT"});
    }

    void WriteMessage(const std::string& key, std::uint8_t type, const std::string& text) {
        NextCommand();
        target_node* node = Add("SUPPORT", key, false, false, type, "ENGLISH");
        ASSERT_NE(node, nullptr);
        LocateAllTargets();
        // The text is the label; the body names further help.
        BeginObjectWrite(*node, text);
        WriteRecordName(N(""));
        FlushRecordBlock(false);
        ASSERT_EQ(CommandStatus, 1);
        NextCommand();
    }
};

TEST_F(SupportObjects, MessageTextsComeFromTheSupportBank) {
    WriteMessage("NOTOPEN", TypeError, "Bank $ is not open");
    WriteMessage("WORK", TypeMsg, "Work bank ready");
    SetMessageTextSourceForTest(nullptr);
    screen_.clear();
    ReportMessage("WORK");
    EXPECT_EQ(screen_.str(), "    Work bank ready\n");
    screen_.clear();
    ReportErrorName(MakeKey8("NOTOPEN"), N("XYZ"));
    EXPECT_EQ(screen_.str().substr(0, 9), " ** Bank ");
    EXPECT_NE(screen_.str().find("XYZ"), std::string::npos);
    EXPECT_EQ(FirstErrorKey, MakeKey8("NOTOPEN"));

    NextCommand();
    screen_.clear();
    ReportMessage("MISSING");
    EXPECT_EQ(screen_.str(), " MISSING  \n");
}

TEST_F(SupportObjects, AMessageReadLeavesTheRecordBeingReadWhereItWas) {
    WriteMessage("WORK", TypeMsg, "Work bank ready");
    // A record of 300 characters read half way, then a message, then the rest.
    std::string long_text(300, 'a');
    for (std::size_t i = 0; i < long_text.size(); ++i)
        long_text[i] = static_cast<char>('a' + i % 26);
    target_node* node = Add("", "LONG", false, false, TypeList);
    LocateAllTargets();
    BeginObjectWrite(*node, "");
    WriteRecordString(long_text);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);

    OpenObjectNoLabel(*node);
    ASSERT_EQ(ReadRecordInt32(), 300);
    std::vector<std::uint8_t> first(250);
    ReadRecordBytes(first);
    target_node* message = nullptr;
    ASSERT_TRUE(LookupObject(N("SUPPORT"), N("WORK"), N("ENGLISH"), message, TypeMsg));
    char text[80];
    ASSERT_TRUE(ReadMessageObjectText(*message, text));
    EXPECT_STREQ(text, "Work bank ready");
    std::vector<std::uint8_t> rest(50);
    ReadRecordBytes(rest);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), long_text.substr(250));
    EXPECT_EQ(BankIo.read_header.key, Key("LONG", TypeList));
}

TEST_F(SupportObjects, AMessageTextIsTheFirst80CharactersOfTheLabel) {
    std::string long_text(100, 'x');
    long_text.replace(0, 4, "Long");
    WriteMessage("LONGMSG", TypeMsg, long_text);
    target_node* node = nullptr;
    ASSERT_TRUE(LookupObject(N("SUPPORT"), N("LONGMSG"), N("ENGLISH"), node, TypeMsg));
    char text[80];
    ASSERT_TRUE(ReadMessageObjectText(*node, text));
    EXPECT_EQ(std::string(text, 80), long_text.substr(0, 80));
}

TEST_F(SupportObjects, OnlyErrorAndMsgObjectsHaveMessageTexts) {
    Write("SUPPORT", "NOTMSG", 1, TypeList, "ENGLISH");
    target_node* node = nullptr;
    ASSERT_TRUE(LookupObject(N("SUPPORT"), N("NOTMSG"), N("ENGLISH"), node, TypeList));
    char text[80];
    EXPECT_FALSE(ReadMessageObjectText(*node, text));
    EXPECT_EQ(text[0], '\0');
}

// The options of a SYNTAX object as the engine writes them (format 4: a 2-byte count).
void WriteSyntaxBody(const std::vector<syntax_option_record>& options) {
    WriteRecordShort(static_cast<std::int16_t>(options.size()));
    for (const syntax_option_record& option : options) {
        WriteRecordKey(option.key);
        WriteRecordName(option.word);
        WriteRecordByte(option.minimum_length);
        WriteRecordString(option.help);
        WriteRecordByte(option.prompt_level);
    }
}

syntax_option_record Option(const char* key, const char* word, int minimum, const char* help,
                            int prompt) {
    syntax_option_record record;
    record.key = MakeKey8(key);
    record.word = MakeName16(word);
    record.minimum_length = static_cast<std::uint8_t>(minimum);
    record.help = help;
    record.prompt_level = static_cast<std::uint8_t>(prompt);
    return record;
}

bool SameOptions(const std::vector<syntax_option_record>& a,
                 const std::vector<syntax_option_record>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].word != b[i].word ||
            a[i].minimum_length != b[i].minimum_length || a[i].help != b[i].help ||
            a[i].prompt_level != b[i].prompt_level)
            return false;
    return true;
}

TEST_F(SupportObjects, SyntaxOptionsAreReadThroughTheKeywordUnitsReader) {
    std::vector<syntax_option_record> options;
    for (int i = 0; i < 12; ++i)
        options.push_back(Option(("OPT" + std::to_string(i)).c_str(),
                                 ("OPTION" + std::to_string(i)).c_str(), i % 4,
                                 std::string(30 * i, 'h').c_str(), i % 3));
    target_node* node = Add("SUPPORT", "PRINT", false, false, TypeSyntax, "ENGLISH");
    LocateAllTargets();
    BeginObjectWrite(*node, "");
    WriteSyntaxBody(options);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(BankIo.write_header.format_version, 4);

    std::vector<syntax_option_record> read;
    ASSERT_TRUE(ReadSyntaxRecords(node->record, node->bank_slot, read));
    EXPECT_TRUE(SameOptions(read, options));
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(SupportObjects, AnOlderSyntaxObjectCountsItsOptionsInOneByte) {
    CloseAllBanks();
    BankTable = bank_table_type{};
    fixture::Bank disk;
    fixture::Header header;
    header.block_count = 4;
    fixture::WriteHeader(disk, header);
    fixture::RecordWriter w(disk, {4}, 77);
    w.Mark(3);
    w.Key(Key("OLD", TypeSyntax));
    w.Text("");
    w.Int32(0);
    w.Byte(2);
    for (const char* word : {"FIRST", "SECOND"}) {
        w.Bytes(std::string(word).substr(0, 3) + "     ");
        w.Name(word);
        w.Byte(2);
        w.Text(std::string("help ") + word);
        w.Byte(1);
    }
    disk.Grow(4);
    disk.Save(PathOf("OLDSUP"));
    ASSERT_TRUE(OpenBank(FileAt("OLDSUP"), 1, true, true, false, false, false));
    std::vector<syntax_option_record> read;
    ASSERT_TRUE(ReadSyntaxObject(4, 1, read));
    EXPECT_TRUE(SameOptions(read, {Option("FIR", "FIRST", 2, "help FIRST", 1),
                                   Option("SEC", "SECOND", 2, "help SECOND", 1)}));
}

TEST_F(SupportObjects, ABlockThatHoldsNoSyntaxObjectReadsAsNone) {
    std::int32_t block = Write("SUPPORT", "LIST", 1, TypeList, "ENGLISH");
    std::vector<syntax_option_record> read;
    EXPECT_FALSE(ReadSyntaxObject(block, 2, read));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    NextCommand();
    EXPECT_FALSE(ReadSyntaxObject(block, 9, read));
    EXPECT_EQ(CommandStatus, 1);
}

// SUPPORT as the session holds it: opened read only in slot 2, kept out of the node cache.
class HeldSupport : public SupportObjects {
  protected:
    // Closes slot 2 and opens SUPPORT there again, read only or writable.
    void ReopenSupport(bool read_only) {
        CloseBankSlot(2);
        ASSERT_TRUE(OpenBank(FileAt("SUPPORT"), 2, read_only, true, false, false, !read_only));
        BankAt(2)->bank_name = N("SUPPORT");
        JoinSearchOrder(2);
        BankTable.cache_excluded = 2;
        NextCommand();
    }

    // One command that looks a name up in every bank of the search list, then one that reads
    // a message text from SUPPORT; gives the text ("" when there is none).
    std::string TwoCommands(const std::string& key) {
        NextCommand();
        Add("", "GDP", true);
        LocateAllTargets();
        EndCommandBlocks();
        NextCommand();
        target_node* node = nullptr;
        char text[80] = {};
        const bool found = LookupObject(N("SUPPORT"), N(key), N("ENGLISH"), node, TypeMsg) &&
                           ReadMessageObjectText(*node, text);
        EndCommandBlocks();
        EXPECT_EQ(CommandStatus, 1);
        return found ? std::string(text) : std::string();
    }

    // Index nodes read from files while the commands run.
    std::uint64_t NodeReadsOf(int commands, const std::string& key, const std::string& text) {
        const std::uint64_t before = BankIo.index_node_reads;
        for (int i = 0; i < commands; ++i)
            EXPECT_EQ(TwoCommands(key), text);
        return BankIo.index_node_reads - before;
    }
};

TEST_F(HeldSupport, ASupportHeldReadOnlyIsReadOnceUntilItsSlotChanges) {
    WriteMessage("WORK", TypeMsg, "Work bank ready");
    WriteMessage("NOTOPEN", TypeError, "Bank $ is not open");
    Write("", "GDP", 5);
    ReopenSupport(true);
    const fixture::Bank older = OnDisk("SUPPORT");
    // WORK's nodes are cached and SUPPORT's held: the first command reads each node once.
    const std::uint64_t first = NodeReadsOf(1, "WORK", "Work bank ready");
    EXPECT_GT(first, 0u);
    EXPECT_EQ(NodeReadsOf(20, "WORK", "Work bank ready"), 0u);

    // Opened again, SUPPORT is read afresh: a text changed meanwhile is seen.
    ReopenSupport(false);
    EXPECT_GT(NodeReadsOf(1, "WORK", "Work bank ready"), 0u);
    // Writable, its nodes are read from the file every time.
    EXPECT_GT(NodeReadsOf(1, "WORK", "Work bank ready"), 0u);
    WriteMessage("WORK", TypeMsg, "Work bank changed");
    ReopenSupport(true);
    EXPECT_GT(NodeReadsOf(1, "WORK", "Work bank changed"), 0u);
    EXPECT_EQ(NodeReadsOf(5, "WORK", "Work bank changed"), 0u);

    // Any other bank opening or closing lets go of them as well.
    NewBanks({"OTHER"});
    EXPECT_GT(NodeReadsOf(1, "WORK", "Work bank changed"), 0u);
    EXPECT_EQ(NodeReadsOf(5, "WORK", "Work bank changed"), 0u);

    // Another file in slot 2 is read for itself: an older copy of SUPPORT, whose nodes lead
    // to the text as it was then.
    older.Save(PathOf("OLDSUP"));
    CloseBankSlot(3);
    CloseBankSlot(2);
    ASSERT_TRUE(OpenBank(FileAt("OLDSUP"), 2, true, true, false, false, false));
    BankAt(2)->bank_name = N("SUPPORT");
    JoinSearchOrder(2);
    BankTable.cache_excluded = 2;
    EXPECT_GT(NodeReadsOf(1, "WORK", "Work bank ready"), 0u);
    EXPECT_EQ(NodeReadsOf(5, "WORK", "Work bank ready"), 0u);
}

TEST_F(HeldSupport, AMadeWritableOrSharedSupportIsNotHeld) {
    WriteMessage("WORK", TypeMsg, "Work bank ready");
    ReopenSupport(true);
    EXPECT_GT(NodeReadsOf(1, "WORK", "Work bank ready"), 0u);
    ASSERT_EQ(NodeReadsOf(3, "WORK", "Work bank ready"), 0u);
    // The descriptor changed without the file being opened again: nothing held is used.
    const auto change = [](bank_type& bank) { bank.multiple = true; };
    change(*BankAt(2));
    EXPECT_GE(NodeReadsOf(3, "WORK", "Work bank ready"), 3u);
    BankAt(2)->multiple = false;
    EXPECT_GT(NodeReadsOf(1, "WORK", "Work bank ready"), 0u);
    EXPECT_EQ(NodeReadsOf(3, "WORK", "Work bank ready"), 0u);
}

TEST_F(HeldSupport, ABadSupportNodeIsReportedEveryTimeItIsRead) {
    WriteMessage("WORK", TypeMsg, "Work bank ready");
    const std::int32_t root = BankAt(2)->index_root;
    CloseBankSlot(2);
    // The version index's root (block root) gets a key count no node can have.
    fixture::Bank disk = OnDisk("SUPPORT");
    fixture::Node node = fixture::ReadNode(disk, root);
    node.count = 11;
    fixture::WriteNode(disk, root, node);
    disk.Save(PathOf("SUPPORT"));
    ASSERT_TRUE(OpenBank(FileAt("SUPPORT"), 2, true, true, false, false, false));
    BankAt(2)->bank_name = N("SUPPORT");
    JoinSearchOrder(2);
    BankTable.cache_excluded = 2;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        NextCommand();
        screen_.clear();
        Add("", "GDP", true);
        LocateAllTargets();
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
        EXPECT_NE(screen_.str().find("BACKUP damaged data bank"), std::string::npos);
        EndCommandBlocks();
    }
}

// ---- Bank upkeep -------------------------------------------------------------------------

TEST_F(Targets, BankUpkeepWritesChangedHeaders) {
    NewBanks({"WORK", "DATA", "SHUT"});
    Write("WORK", "GDP", 1);
    Write("DATA", "GDP", 1);
    // The headers were last written when the version index was started.
    ASSERT_NE(fixture::ReadHeader(OnDisk("WORK")).block_count, BankAt(1)->block_count);
    const fixture::Header data_before = fixture::ReadHeader(OnDisk("DATA"));
    BankAt(2)->is_protected = true;
    BankAt(3)->needs_check = true;
    AutoCompressBanks(true);
    ASSERT_EQ(CommandStatus, 1);
    fixture::Header work = fixture::ReadHeader(OnDisk("WORK"));
    EXPECT_EQ(work.root, BankAt(1)->index_root);
    EXPECT_EQ(work.block_count, BankAt(1)->block_count);
    EXPECT_EQ(fixture::ReadHeader(OnDisk("DATA")).block_count, data_before.block_count);
    // A bank of one block is never due for a rebuild; its mark goes.
    EXPECT_FALSE(BankAt(3)->needs_check);
    BankAt(2)->is_protected = false;
}

}  // namespace
}  // namespace quorin
