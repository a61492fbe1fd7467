// Unit tests of the bank maintenance options and of how a target file is put in place.
#include "banks/bank_maintenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "banks/bank_test_util.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "kernel/command_table.h"
#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// One row of the coupling table: the two values written to the options, then the two expected once
// DefineBackupOptions has run. The name becomes the test's suffix, so it must be unique and hold
// only letters, digits or underscores.
struct CouplingCase {
    const char* name;
    bool data;      // set first
    bool document;  // then this
    bool want_data;
    bool want_document;
};

class BackupOptions : public ::testing::TestWithParam<CouplingCase> {
  protected:
    // BankMaintenance is a global shared by all the tests in this program, so each case starts
    // from the defaults; OVER, which the cases never set, is then known too.
    void SetUp() override { ResetBankMaintenanceOptions(); }
};

// Turning one of DATA and DOCUMENT off keeps the other on, whatever the order.
TEST_P(BackupOptions, DataAndDocumentAreNeverBothOff) {
    const CouplingCase& c = GetParam();
    backup_options_type& o = BankMaintenance.backup;
    o.DATA = c.data;
    o.DOCUMENT = c.document;
    settings_request_type request;
    request.kind = RequestValue;  // asks for no option: only the coupling acts
    request.wanted = MakeKey8("NONE");
    // The call sees just the final pair of values, not which was written first. A pair with one
    // option on passes through unchanged; false and false comes out as DATA false, DOCUMENT true.
    DefineBackupOptions(request);
    EXPECT_EQ(o.DATA, c.want_data);
    EXPECT_EQ(o.DOCUMENT, c.want_document);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupOptions,
    ::testing::Values(CouplingCase{"BothOn", true, true, true, true},
                      CouplingCase{"DataOff", false, true, false, true},
                      CouplingCase{"DocumentOff", true, false, true, false},
                      CouplingCase{"BothOffKeepsDocument", false, false, false, true}),
    [](const ::testing::TestParamInfo<CouplingCase>& info) { return info.param.name; });

TEST(BankMaintenanceDefaults, ResetPutsEveryOptionBack) {
    // The braces fill DATA, DOCUMENT and OVER in that order, so this turns DATA off and OVER on.
    BankMaintenance.backup = {false, true, true};
    BankMaintenance.compress.OVER = true;
    BankMaintenance.count.CHECK = true;
    ResetBankMaintenanceOptions();
    EXPECT_TRUE(BankMaintenance.backup.DATA);
    EXPECT_TRUE(BankMaintenance.backup.DOCUMENT);
    EXPECT_FALSE(BankMaintenance.backup.OVER);
    EXPECT_FALSE(BankMaintenance.compress.OVER);
    EXPECT_FALSE(BankMaintenance.count.CHECK);
}

// Drives FinishTargetBank without running a command: a test builds a target by hand, may add a
// block to it, sets the outcome, then looks at the files left on disk and at the screen text.
class TargetFiles : public fixture::BankFolderTest {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        fixture::StartBankUnits();
        // 1 is the status of a command without errors. The complete copy expects to find it still
        // there at the end, and the failed copy sets 0 instead.
        CommandStatus = 1;
        fixture::SilenceMessageTexts();
    }
    void TearDown() override {
        fixture::StopBankUnits();
        SetMessageTextSourceForTest(nullptr);
    }

    // A target being built, as OpenTargetBank leaves it, beside OLD.BNK.
    target_bank_type BuildingTarget() {
        target_bank_type target;
        target.file = FileAt("OLD");
        target.path = PathOf("OLD");
        target.temp_path = target.path + ".build";
        // True only in tests that made OLD.BNK beforehand; the empty result test does not, so its
        // target is a new file.
        target.existed = fixture::Exists(target.path);
        filename temp = FileAt("OLD");
        // The whole leaf name goes into name so that the bank is created at temp_path, the path
        // the tests later expect to be gone.
        temp.name = "OLD.BNK.build";
        temp.extension = MakeName16("");
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns the target.
        EXPECT_TRUE(CreateBank(temp, TargetBankSlot, false, true));
        target.created = true;
        // With copying set a failure gets reported, which the check for BACKKEPT relies on.
        target.copying = true;
        return target;
    }

    // Binary mode keeps the bytes unaltered, so two results can be compared for an exact match. A
    // file that cannot be opened gives an empty string.
    std::string Contents(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Grows the bank in the target slot by one block, as a copy would.
    static void AddOneBlock() {
        bank_type* bank = BankAt(TargetBankSlot);
        // The count is also the number of the last block. A newly created bank has 1, so the first
        // call writes block 2 and the bank no longer counts as empty.
        const std::int32_t block = ++bank->block_count;
        data_block data;
        data.stamp = 1;
        bool error = false;
        WriteDataBlock(TargetBankSlot, block, data, true, error);
        ASSERT_FALSE(error);
        // Written after the block, so that the header takes in the raised count once the block it
        // counts has been written.
        WriteBankHeader(TargetBankSlot);
    }
};

TEST_F(TargetFiles, AFailedCopyLeavesTheOldFileAsItWasAndNoTemporaryFile) {
    NewBanks({"OLD"});
    // The bank must be closed before its bytes are read, so that the copy in before is the final
    // state of the file.
    CloseAllBanks();
    const std::string before = Contents(PathOf("OLD"));
    target_bank_type target = BuildingTarget();
    AddOneBlock();
    CommandStatus = 0;  // the copy failed
    FinishTargetBank(target, false);
    EXPECT_EQ(Contents(PathOf("OLD")), before);
    EXPECT_FALSE(fixture::Exists(target.temp_path));
    // The slot has to be free again even after a failure, since the next target bank is made in
    // the same one.
    EXPECT_EQ(BankAt(TargetBankSlot), nullptr);
    EXPECT_NE(screen_.str().find("BACKKEPT"), std::string::npos) << screen_.str();
}

TEST_F(TargetFiles, ACompleteCopyTakesTheTargetsNameInOneStep) {
    NewBanks({"OLD"});
    CloseAllBanks();
    target_bank_type target = BuildingTarget();
    AddOneBlock();
    FinishTargetBank(target, true);
    EXPECT_EQ(CommandStatus, 1);
    EXPECT_FALSE(fixture::Exists(target.temp_path));
    // Two blocks are the one the new bank starts with and the one AddOneBlock wrote, so the built
    // file now stands under the target's name.
    EXPECT_EQ(std::filesystem::file_size(PathOf("OLD")), 2u * BankBlockSize);
    EXPECT_EQ(screen_.str().find("BACKKEPT"), std::string::npos) << screen_.str();
}

TEST_F(TargetFiles, AnEmptyResultLeavesNoFile) {
    target_bank_type target = BuildingTarget();
    // No block was added, so the bank still has one block and counts as empty: even with complete
    // set, neither the temporary file nor the target remains.
    FinishTargetBank(target, true);
    EXPECT_FALSE(fixture::Exists(target.temp_path));
    EXPECT_FALSE(fixture::Exists(PathOf("OLD")));
}

// A bank DEEP.BNK whose one version's object index is a chain of depth single-key nodes,
// each hanging right of the one above (keys O001, O002, ... in order).
void WriteDeepBank(int depth) {
    fixture::Bank bank;
    const int version_node = 2;
    const int first_object_node = 3;
    // The object nodes take blocks 3 to depth + 2, one for each level: depth 15 gives blocks 3 to
    // 17, 17 in all.
    const int blocks = first_object_node + depth - 1;
    bank.Grow(blocks);
    fixture::Node versions;
    versions.count = 1;
    versions.keys = {fixture::Key("V", TypeVersion)};
    // The version's entry leads to the top node of its object index, where the chain begins.
    versions.data = {first_object_node};
    fixture::WriteNode(bank, version_node, versions);
    for (int level = 0; level < depth; ++level) {
        fixture::Node node;
        node.count = 1;
        char name[16];
        // The zero padding makes text order equal number order (O009 before O010), so each key
        // sorts after the one above it and belongs in the right child.
        std::snprintf(name, sizeof name, "O%03d", level + 1);
        node.keys = {fixture::Key(name, TypeList)};
        node.data = {version_node};  // a positive link: nothing here reads the record
        // Level 0 in block 3 points to block 4, and so on; the last node gets no child, which ends
        // the chain.
        if (level + 1 < depth) node.child[1] = first_object_node + level + 1;
        fixture::WriteNode(bank, first_object_node + level, node);
    }
    fixture::Header header;
    header.block_count = blocks;
    header.root = version_node;
    fixture::WriteHeader(bank, header);
    bank.Save("DEEP.BNK");
}

// One chain depth with what COUNT must print for it: whether the depth message and the abort
// message appear, and the exact line with the number of LIST objects.
struct DeepCase {
    const char* name;
    int depth;
    bool too_deep;
    bool aborted;
    const char* count_line;
};

class DeepIndexCount : public fixture::SessionFolderTest,
                       public ::testing::WithParamInterface<DeepCase> {};

// COUNT says once that an index is deep and goes on; far deeper it stops.
TEST_P(DeepIndexCount, SaysSoOnceAndStopsOnlyFarDown) {
    const DeepCase& c = GetParam();
    WriteDeepBank(c.depth);
    const std::string out = fixture::RunSession("OPEN DEEP;\nCOUNT DEEP;\nSTOP;\n");
    const auto first = out.find(" ** Index is too deep DEEP");
    EXPECT_EQ(first != std::string::npos, c.too_deep) << out;
    if (first != std::string::npos) {
        // The search resumes one character past the first hit, so a second message anywhere later
        // in the output fails the test.
        EXPECT_EQ(out.find(" ** Index is too deep DEEP", first + 1), std::string::npos) << out;
    }
    EXPECT_EQ(out.find(" ** Aborting DEEP") != std::string::npos, c.aborted) << out;
    EXPECT_NE(out.find(c.count_line), std::string::npos) << out;
}

// The depths sit on both sides of the two limits: 15 is silent and 16 gives the message, 50 is
// still counted in full and 51 aborts. The count of 50 for 51 levels shows that the objects found
// before the stop are still reported.
INSTANTIATE_TEST_SUITE_P(
    Depths, DeepIndexCount,
    ::testing::Values(DeepCase{"Fifteen", 15, false, false, "    LIST                 15"},
                      DeepCase{"Sixteen", 16, true, false, "    LIST                 16"},
                      DeepCase{"Fifty", 50, true, false, "    LIST                 50"},
                      DeepCase{"FiftyOne", 51, true, true, "    LIST                 50"}),
    [](const ::testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

struct OrderCase {
    const char* name;
    // Must give each number from 0 to count - 1 exactly once. A repeated name would set the same
    // series again, and the final count would fall short.
    int (*number)(int n, int count);  // the name stored n-th
};

class CountAfterInsertOrders : public fixture::SessionFolderTest,
                               public ::testing::WithParamInterface<OrderCase> {};

// Whatever order the names come in, one a command, COUNT afterwards finds every one of them
// and no deep index.
TEST_P(CountAfterInsertOrders, FindsEveryNameAndNoDeepIndex) {
    constexpr int kNames = 1500;
    std::string input;
    for (int n = 0; n < kNames; ++n) {
        char line[48];
        // Five padded digits keep the names in number order, so Ascending really inserts in key
        // order. The value is the step n, not the number in the name.
        std::snprintf(line, sizeof line, "SERIES K%05d = %d;\n", GetParam().number(n, kNames), n);
        input += line;
    }
    input += "COUNT;\nSTOP;\n";
    const std::string out = fixture::RunSession(input);
    char series_line[64];
    // The line breaks at both ends pin the whole line, so 1500 must be the complete number in its
    // column and not part of a longer one.
    std::snprintf(series_line, sizeof series_line, "\n    %-16s%7d\n", "SERIES", kNames);
    // A failure prints just the second half of the long output, where the COUNT result stands.
    EXPECT_NE(out.find(series_line), std::string::npos) << out.substr(out.size() / 2);
    EXPECT_EQ(out.find("too deep"), std::string::npos);
    EXPECT_EQ(out.find("corrupt"), std::string::npos);
}

// With 1500 names, Scrambled starts 3, 10, 17 and wraps at n = 214, where 1501 becomes 1.
// Interleaved closes in from both ends: 0, 1499, 1, 1498, finishing with 749 and 750.
INSTANTIATE_TEST_SUITE_P(
    Orders, CountAfterInsertOrders,
    ::testing::Values(OrderCase{"Ascending", [](int n, int) { return n; }},
                      OrderCase{"Descending", [](int n, int count) { return count - 1 - n; }},
                      // A fixed scramble: 7 is prime to the count, so every name comes once.
                      OrderCase{"Scrambled", [](int n, int count) { return (n * 7 + 3) % count; }},
                      OrderCase{
                          "Interleaved",
                          [](int n, int count) { return n % 2 == 0 ? n / 2 : count - 1 - n / 2; }}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorin
