// Unit tests: what the bank commands leave in the bank files, read back with the
// independent fixture reader after whole console sessions. The sessions run without the
// SUPPORT bank, so the commands use their positional forms only.
#include "banks/bank_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "banks/bank_fixture_test_util.h"
#include "kernel/console_test_util.h"

namespace quorin {
namespace {

using fixture::Key16;

std::string Trimmed(const Key16& key) {
    std::string name(key.begin(), key.begin() + 15);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// Every live key of one index tree with its data link, read node by node.
void CollectKeys(const fixture::Bank& bank, int block, std::map<Key16, int>& keys, int depth) {
    ASSERT_LT(depth, 60) << "index cycle";
    ASSERT_GE(block, 2);
    ASSERT_LE(block, bank.Blocks());
    const fixture::Node node = fixture::ReadNode(bank, block);
    ASSERT_GE(node.count, 1);
    ASSERT_LE(node.count, 10);
    for (int i = 0; i <= node.count; ++i) {
        if (node.child[static_cast<std::size_t>(i)] != 0)
            CollectKeys(bank, node.child[static_cast<std::size_t>(i)], keys, depth + 1);
        if (i < node.count && node.data[static_cast<std::size_t>(i)] > 0)
            keys[node.keys[static_cast<std::size_t>(i)]] = node.data[static_cast<std::size_t>(i)];
    }
}

// Version name -> object key -> first block of the record.
using bank_contents = std::map<std::string, std::map<Key16, int>>;

bank_contents Contents(const fixture::Bank& bank) {
    bank_contents contents;
    const fixture::Header header = fixture::ReadHeader(bank);
    if (header.root == 0) return contents;
    std::map<Key16, int> versions;
    CollectKeys(bank, header.root, versions, 0);
    for (const auto& [key, root] : versions) {
        EXPECT_EQ(key[15], 0) << "a version key of another type";
        CollectKeys(bank, root, contents[Trimmed(key)], 0);
    }
    return contents;
}

std::set<std::string> Names(const bank_contents& contents, const std::string& version) {
    std::set<std::string> names;
    auto it = contents.find(version);
    if (it == contents.end()) return names;
    for (const auto& [key, block] : it->second)
        names.insert(Trimmed(key));
    return names;
}

// The bytes of a record chain, block data after block data, and the stamp of each block.
std::string ChainBytes(const fixture::Bank& bank, int first, std::vector<int>& stamps) {
    std::string bytes;
    stamps.clear();
    for (int at = first; at != 0 && stamps.size() < 4000;) {
        if (at < 1 || at > bank.Blocks()) break;
        stamps.push_back(bank.Stamp(at));
        bytes.append(reinterpret_cast<const char*>(bank.Data(at)), fixture::kData);
        at = bank.Link(at);
    }
    return bytes;
}

class BankCommandFiles : public ::testing::Test {
  protected:
    std::string Run(const std::string& input) {
        fixture::InFolder here(folder_.Path());
        return fixture::RunSession(input);
    }
    fixture::Bank Load(const std::string& leaf) const {
        return fixture::Bank::Load(folder_.File(leaf));
    }
    fixture::TempFolder folder_;
};

std::string ManySeries(int count) {
    std::string lines;
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%02d", i);
        lines += std::string("SERIES ") + name + " = " + std::to_string(i) + ";\n";
    }
    return lines;
}

TEST_F(BankCommandFiles, DeleteRemovesOnlyTheNamedObjectsAndKeepsTheRestReachable) {
    // Enough series for a tree of several levels, deleted in a pattern and a range.
    Run(ManySeries(40) + "DELETE S1?, S25 - S32, S40;\nSTOP;\n");
    const bank_contents contents = Contents(Load("WORK.BNK"));
    std::set<std::string> expected;
    for (int i = 1; i <= 40; ++i) {
        if ((i >= 10 && i <= 19) || (i >= 25 && i <= 32) || i == 40) continue;
        char name[16];
        std::snprintf(name, sizeof name, "S%02d", i);
        expected.insert(name);
    }
    EXPECT_EQ(Names(contents, "A"), expected);
}

TEST_F(BankCommandFiles, RenameMovesTheKeyAndRewritesItInTheRecord) {
    Run("SERIES GDP = 1, 2, 3;\nSERIES OTHER = 4;\nRENAME GDP GNP;\nSTOP;\n");
    const fixture::Bank bank = Load("WORK.BNK");
    const bank_contents contents = Contents(bank);
    EXPECT_EQ(Names(contents, "A"), (std::set<std::string>{"GNP", "OTHER"}));
    const int first = contents.at("A").at(fixture::Key("GNP", 2));
    fixture::RecordReader record(bank, first);
    record.Byte();
    EXPECT_EQ(record.Byte(), 255);
    EXPECT_EQ(record.Key(), fixture::Key("GNP", 2));
    EXPECT_TRUE(record.ok);
}

TEST_F(BankCommandFiles, RenameVersionTakesItsObjectsAlong) {
    Run("SERIES X.V1 = 1;\nSERIES Y.V1 = 2;\nSERIES Z = 3;\nRENAME VERSION V1 V2;\nSTOP;\n");
    const bank_contents contents = Contents(Load("WORK.BNK"));
    EXPECT_EQ(contents.count("V1"), 0u);
    EXPECT_EQ(Names(contents, "V2"), (std::set<std::string>{"X", "Y"}));
    EXPECT_EQ(Names(contents, "A"), (std::set<std::string>{"Z"}));
}

TEST_F(BankCommandFiles, CopyCopiesTheRecordBlockByBlockUnderTheNewKey) {
    std::string values = "1";
    for (int i = 2; i <= 60; ++i)
        values += ", " + std::to_string(i);
    // Without a new name the copy goes to the primary bank under the same name.
    Run("SET PERIOD 1 60;\nOPEN OTHER;\nSERIES OTHER:LONG = " + values +
        ";\nSERIES SHORT = 1;\nCOPY OTHER:LONG;\nSTOP;\n");
    const fixture::Bank other = Load("OTHER.BNK");
    const fixture::Bank work = Load("WORK.BNK");
    const int source = Contents(other).at("A").at(fixture::Key("LONG", 2));
    const bank_contents copied = Contents(work);
    ASSERT_EQ(Names(copied, "A"), (std::set<std::string>{"LONG", "SHORT"}));
    const int target = copied.at("A").at(fixture::Key("LONG", 2));

    std::vector<int> source_stamps;
    std::vector<int> target_stamps;
    const std::string from = ChainBytes(other, source, source_stamps);
    const std::string to = ChainBytes(work, target, target_stamps);
    ASSERT_GT(source_stamps.size(), 1u);
    ASSERT_EQ(target_stamps.size(), source_stamps.size());
    // Every block of the copy keeps the source's owner stamp and bytes.
    EXPECT_EQ(std::set<int>(target_stamps.begin(), target_stamps.end()),
              std::set<int>{source_stamps.front()});
    EXPECT_EQ(from, to);
}

// COPY at the DATABANK LIMIT, in sessions with the SUPPORT bank's syntax and texts.
class CopyAtTheLimit : public fixture::SupportSessionTest {};

// The collection stops at LIMIT: what it collected is copied, and when an object was left
// out the command fails with a line naming how many were copied and the first left out.
TEST_F(CopyAtTheLimit, ACopyCutByTheLimitFailsNamingTheFirstObjectLeftOut) {
    struct Case {
        const char* command;
        int limit;
        std::set<std::string> copied;
        const char* left_out;  // nullptr: nothing left out, no failure
    };
    const Case cases[] = {
        {"COPY S* AS OTHER1:*", 5, {"S01", "S02", "S03", "S04", "S05"}, "S06"},
        // Exactly LIMIT objects: nothing is left out.
        {"COPY S* AS OTHER2:*",
         8,
         {"S01", "S02", "S03", "S04", "S05", "S06", "S07", "S08"},
         nullptr},
        // The first left out is in a later operand than the last one copied.
        {"COPY S01 - S03, S07, S08 AS OTHER3:*", 4, {"S01", "S02", "S03", "S07"}, "S08"},
        // An object named again after the limit was collected already: it is not left out.
        {"COPY S01 - S04, S02 AS OTHER4:*", 4, {"S01", "S02", "S03", "S04"}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string bank =
            std::string(c.command).substr(std::string(c.command).find("OTHER"), 6);
        const std::string out = Run(ManySeries(8) + "OPEN " + bank + ";\nSET DATABANK LIMIT " +
                                    std::to_string(c.limit) + ";\n" + c.command + ";\nSTOP;\n");
        EXPECT_EQ(Names(Contents(fixture::Bank::Load(bank + ".BNK")), "A"), c.copied)
            << c.command << "\n"
            << out;
        const std::size_t at = out.find("the first left out:");
        if (c.left_out == nullptr) {
            EXPECT_EQ(at, std::string::npos) << c.command << "\n" << out;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.command << "\n" << out;
        const std::size_t start = out.rfind('\n', at) + 1;
        const std::string line = out.substr(start, out.find('\n', at) - start);
        EXPECT_NE(line.find(" ** "), std::string::npos) << line;
        EXPECT_NE(line.find(" after " + std::to_string(c.copied.size()) + " objects"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(std::string("SERIES   ") + c.left_out + " "), std::string::npos)
            << line;
    }
}

TEST_F(CopyAtTheLimit, ASourceThatACopyWroteOverIsNotCopiedAgain) {
    // S01 goes over XS01, which the same command names later: XS01 is not copied on to XXS01.
    const std::string out =
        Run(ManySeries(2) + "COPY S02 AS XS01;\nCOPY S01, XS01 AS X*;\nSTOP;\n");
    EXPECT_EQ(Names(Contents(fixture::Bank::Load("WORK.BNK")), "A"),
              (std::set<std::string>{"S01", "S02", "XS01"}))
        << out;
}

// A series read before a COPY replaces it is read again afterwards: the copy, not the values
// the session held from the earlier read.
TEST_F(CopyAtTheLimit, ACopyOverASeriesReadBeforeIsWhatIsReadAfter) {
    const std::string out =
        Run("SET PERIOD 2001 2003;\nSERIES OLD = 7, 7, 7;\nSERIES NEW = 1, 2, 3;\n"
            "SERIES BEFORE = OLD * 10;\nCOPY NEW AS OLD;\nSERIES AFTER = OLD * 10;\n"
            "PRINT BEFORE, AFTER;\nSTOP;\n");
    // Each year's line of the listing: the year, BEFORE, AFTER.
    std::map<std::string, std::pair<std::string, std::string>> rows;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream line(text);
        std::string year, before, after, more;
        if (line >> year >> before >> after && !(line >> more)) rows[year] = {before, after};
    }
    const std::pair<const char*, const char*> expected[] = {
        {"2001", "10.00"}, {"2002", "20.00"}, {"2003", "30.00"}};
    for (const auto& [year, after] : expected) {
        ASSERT_EQ(rows.count(year), 1u) << year << "\n" << out;
        EXPECT_EQ(rows[year].first, "70.00") << out;
        EXPECT_EQ(rows[year].second, after) << out;
    }
}

TEST_F(BankCommandFiles, ClearLeavesOnlyWhatIsWrittenAfterIt) {
    Run("OPEN A;\nSERIES A:X = 1, 2;\nSERIES A:W = 3;\nCLEAR A;\nSERIES A:Z = 5;\nSTOP;\n");
    const fixture::Bank bank = Load("A.BNK");
    EXPECT_EQ(Names(Contents(bank), "A"), (std::set<std::string>{"Z"}));
    EXPECT_EQ(fixture::ReadHeader(bank).block_count, bank.Blocks());
    EXPECT_LE(bank.Blocks(), 4);
}

TEST_F(BankCommandFiles, ClearWithoutANameEmptiesWorkToItsHeader) {
    const std::string out = Run("SERIES X = 1;\nCLEAR;\nSERIES Y = X;\nSTOP;\n");
    EXPECT_NE(out.find("CANTFIND"), std::string::npos) << out;
    // An empty WORK bank of this session is not kept.
    EXPECT_FALSE(fixture::Exists(folder_.File("WORK.BNK")));
}

TEST_F(BankCommandFiles, OpenWritesTheLabelOfABank) {
    Run("OPEN A 'Quarterly data';\nSERIES A:X = 1;\nSTOP;\n");
    const fixture::Bank bank = Load("A.BNK");
    const fixture::Header header = fixture::ReadHeader(bank);
    ASSERT_GT(header.label_block, 1);
    fixture::RecordReader label(bank, header.label_block);
    const std::string text = label.Bytes(4 + 14);
    EXPECT_NE(text.find("Quarterly data"), std::string::npos);
}

// A bank holding the series GDP and its documentation, written by the fixture.
void WriteDocumentedBank(const std::string& path) {
    fixture::Bank bank;
    fixture::Header header;
    header.root = 2;
    header.block_count = 5;
    header.stamp = 7;
    fixture::WriteHeader(bank, header);
    fixture::Node versions;
    versions.count = 1;
    versions.keys = {fixture::Key("A", 0)};
    versions.data = {3};
    fixture::WriteNode(bank, 2, versions);
    fixture::Node objects;
    objects.count = 2;
    objects.keys = {fixture::Key("GDP", 2), fixture::Key("GDP", 3)};
    objects.data = {4, 5};
    fixture::WriteNode(bank, 3, objects);
    for (int block : {4, 5}) {
        fixture::RecordWriter record(bank, {block}, 5 + block);
        record.Mark(1);
        record.Key(fixture::Key("GDP", static_cast<std::uint8_t>(block == 4 ? 2 : 3)));
        record.Text(block == 4 ? "the series" : "its documentation");
    }
    bank.Save(path);
}

TEST_F(BankCommandFiles, ObjectsAndTheirDocumentationAreCopiedRenamedAndDeletedTogether) {
    WriteDocumentedBank(folder_.File("DOCS.BNK"));
    const std::string out =
        Run("OPEN DOCS;\nCOPY DOCS:GDP;\nRENAME DOCS:GDP GNP;\nSERIES KEEP = 1;\nDELETE GDP;\n"
            "STOP;\n");
    // The primary bank holds no STRUCTURE for the documents of series.
    EXPECT_NE(out.find("COPY2"), std::string::npos) << out;
    EXPECT_NE(out.find("NOSTR"), std::string::npos) << out;
    EXPECT_NE(out.find("DELETE2"), std::string::npos) << out;
    const bank_contents docs = Contents(Load("DOCS.BNK"));
    ASSERT_EQ(docs.at("A").size(), 2u);
    EXPECT_EQ(docs.at("A").count(fixture::Key("GNP", 2)), 1u);
    EXPECT_EQ(docs.at("A").count(fixture::Key("GNP", 3)), 1u);
    EXPECT_EQ(Names(Contents(Load("WORK.BNK")), "A"), (std::set<std::string>{"KEEP"}));
}

}  // namespace
}  // namespace quorin
