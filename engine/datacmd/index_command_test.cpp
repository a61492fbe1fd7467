// INDEX and RANK: the packed since date, the ranked order, and the lists INDEX stores, read
// back by the independent fixture reader.
#include "datacmd/index_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datacmd/document_test_util.h"

namespace quorin {
namespace {

// The formula would give 33 for 1 January 1980, but that day must give 0, so 34 (1 x 32 + 2, for 2
// January) is the smallest date that filters.
TEST(IndexSinceDate, PackedFromNineteenEightyAndNoFilterUpToItsFirstDay) {
    struct Case {
        int year, month, day;
        std::int32_t packed;
    };
    const Case cases[] = {
        {1975, 6, 1, 0},
        {1980, 1, 1, 0},
        {1980, 1, 2, 34},
        {1980, 2, 1, 65},
        {1996, 1, 10, 16 * 512 + 32 + 10},
        {2024, 12, 31, 44 * 512 + 12 * 32 + 31},
    };
    for (const Case& c : cases) {
        period_date_type date =
            MakeDate(static_cast<std::int16_t>(c.year), static_cast<std::int16_t>(c.month),
                     static_cast<std::int16_t>(c.day));
        EXPECT_EQ(PackedSinceDate(date), c.packed) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(RankOrder, AscendingWithTiesInTargetOrder) {
    const std::vector<double> values{3.0, -1.0, 3.0, 0.5, -1.0};
    // The result holds item numbers, not ranks: the two -1.0 values are items 2 and 5, then 0.5 is
    // item 4, and the two 3.0 values are items 1 and 3.
    EXPECT_EQ(RankItems(values), (std::vector<std::uint16_t>{2, 5, 4, 1, 3}));
}

// The sort used to be a quicksort with the last element as pivot: sorted input made it
// quadratic. The ranking of the largest target list, already sorted and reversed, must
// still come out right (its time is the RANK benchmark's).
TEST(RankOrder, LargestListSortedAndReversed) {
    std::vector<double> up(MaxRankTargets);
    for (std::size_t i = 0; i < up.size(); ++i)
        up[i] = static_cast<double>(i);
    std::vector<std::uint16_t> items = RankItems(up);
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i], i + 1);
    // The smallest value now stands last, so the order must start at item 25000 and count down to
    // 1.
    std::vector<double> down(up.rbegin(), up.rend());
    items = RankItems(down);
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i], MaxRankTargets - i);
    // With all values equal only the tie rule decides, so a sort that is not stable fails here.
    std::vector<double> same(MaxRankTargets, 1.0);
    items = RankItems(same);
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i], i + 1);
}

class IndexSession : public fixture::DocumentSessionTest {
  protected:
    // Only the text comes back, not the found flag; a test that a list is absent must call Stored
    // itself.
    static std::string List(const std::string& name) { return Stored(name, 12, "NULL").list; }
};

// GDP has six values and QALL fills all 24 quarters, while GNP has three values and GDPQ one. The
// closing SET commands return to frequency A and 80 to 85, the range the later commands work in.
const char* const SeveralFrequencies =
    "SET DATE 1995:3:15;\nSERIES GDP = 1, 2, 3, 4, 5, 6;\nSERIES GNP = 4, 5, 6;\n"
    "SET FREQ Q;\nSET PERIOD 80Q1 85Q4;\nSERIES GDPQ = 1;\nSERIES QALL = 1 REPEAT *;\n"
    "SET FREQ A;\nSET PERIOD 80 85;\n";

TEST_F(IndexSession, SelectionListsAsListObjects) {
    const std::string out =
        Run(std::string(SeveralFrequencies) +
            "Index <SELECT=S1 REJECT=R1 EXIST=E1 MISSING=M1 ALL=A1 CURRENT BANK> Series *.*, "
            "NOPE;\nIndex <VERSION REJECT=R2> Series GDP;\n");
    // CURRENT keeps the series that cover the whole period, each at its own frequency: quarterly
    // QALL passes beside GDP, while GNP and GDPQ fall short and go to REJECT.
    EXPECT_EQ(List("S1"), "WORK:GDP,WORK:QALL") << out;
    EXPECT_EQ(List("R1"), "WORK:GNP,WORK:GDPQ");
    EXPECT_EQ(List("E1"), "WORK:GDP,WORK:GNP,WORK:GDPQ,WORK:QALL");
    EXPECT_EQ(List("M1"), "NOPE");
    EXPECT_EQ(List("A1"), "WORK:GDP,WORK:GNP,WORK:GDPQ,WORK:QALL,NOPE");
    // Without CURRENT nothing rejects GDP; the empty list is still stored, with the text null.
    EXPECT_EQ(List("R2"), "null");
    // NOPE matches no series, so it is in the MISSING and ALL lists but not in this count.
    EXPECT_NE(out.find("INDEX: 4"), std::string::npos) << out;
    EXPECT_NE(out.find("SELECT: 2"), std::string::npos) << out;
}

TEST_F(IndexSession, DialogFormFillsItsListAndIgnoresTheSelectionLists) {
    const std::string out =
        Run(std::string(SeveralFrequencies) +
            "Index <SELECT=S1 Current No Bank Version No> Series *.* gdplist 'GDP series';\n");
    const fixture::StoredBody list = Stored("GDPLIST", 12, "NULL");
    ASSERT_TRUE(list.found) << out;
    // The quoted text after the list name becomes the label of the stored list.
    EXPECT_EQ(list.label, "GDP series");
    // "Bank" stands alone, so it is on: the entries carry the bank.
    EXPECT_EQ(list.list, "WORK:GDP,WORK:GNP,WORK:GDPQ,WORK:QALL");
    // A list named in the command itself takes the result, so SELECT=S1 must store nothing.
    EXPECT_FALSE(Stored("S1", 12, "NULL").found);
}

TEST_F(IndexSession, CurrentLeavesTheSessionFrequencyAsItWas) {
    const std::string out = Run(std::string(SeveralFrequencies) +
                                "Index <CURRENT SELECT=S1> Series *.*;\n"
                                "SERIES AFTER = 1 REPEAT *;\n");
    // Without BANK the entries carry no bank prefix.
    EXPECT_EQ(List("S1"), "GDP,QALL") << out;
    fixture::Bank bank = fixture::Bank::Load("WORK.BNK");
    const fixture::ReadSeries after =
        fixture::ReadSeriesAt(bank, fixture::FindObject(bank, "AFTER", 2, "A"));
    EXPECT_EQ(after.frequency, 100);
    // REPEAT * fills the session's period: 80 to 85 gives 6 values, where a session left quarterly
    // by the check of QALL would give 24.
    EXPECT_EQ(after.values.size(), 6u);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

const char* const RankSeries =
    "SERIES A = 1, 2, 3, 4, 5, 6;\nSERIES B = 6, 5, 4, 3, 2, 1;\n"
    "SERIES C = 10, 20, 30, 40, 50, 60;\nSERIES D = -1, -2, -3, -4, -5, -6;\nSERIES E = 1;\n";

class RankSession : public IndexSession {};

TEST_F(RankSession, OrdersThresholdsAndLimitsOfTheList) {
    struct Case {
        const char* command;
        const char* list;
        const char* key;  // an error or message key the output holds, "" for none
    };
    // Ties keep the command's order in both directions: DECREASE gives C,A,B,D, not the reversed
    // C,B,A,D. THRESHOLD 3.5 keeps A and B, which lie exactly on it. For $$$ - $$$[-1] the steps
    // are 1, -1, 10 and -1, hence B,D,A,C. With $$$[+5] only A reaches five periods ahead; E has a
    // single value and is reported.
    const Case cases[] = {
        {"Rank <Decrease Threshold=0 Limit=3 Dummy=$$$> a,b,c,d Using $$$ As top 'Top three';",
         "C,A,B", ""},
        {"RANK A, B, C, D USING $$$ AS TOP;", "D,A,B,C", ""},
        {"RANK <DECREASE> A, B, C, D USING $$$ AS TOP;", "C,A,B,D", ""},
        {"RANK <THRESHOLD 3.5> A, B, C, D USING $$$ AS TOP;", "A,B,C", ""},
        {"RANK <LIMIT 2> A, B, C, D USING $$$ AS TOP;", "D,A", ""},
        {"RANK <LIMIT 0> A, B, C, D USING $$$ AS TOP;", "null", ""},
        {"RANK A, B, C, D USING $$$ - $$$[-1] AS TOP;", "B,D,A,C", ""},
        {"RANK <DUMMY=@> A, B, C USING 0 - @ AS TOP;", "C,A,B", ""},
        {"RANK A, E USING $$$[+5] AS TOP;", "A", "NEEDDATA: SERIES   E"},
        {"RANK A, B USING X AS TOP;", "", "NODUMMY"},
        {"RANK A, E USING $$$ / 0 AS TOP;", "", "NOHITS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case starts without a bank, so a TOP list left by the case before cannot pass for
        // this one's result.
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(std::string(RankSeries) + c.command + "\n");
        const fixture::StoredBody top = Stored("TOP", 12, "NULL");
        // An empty expectation means that no TOP may be stored at all, unlike null, which is a
        // stored list without entries.
        if (std::string(c.list).empty()) {
            EXPECT_FALSE(top.found) << out;
        } else {
            EXPECT_EQ(top.list, c.list) << out;
        }
        if (std::string(c.key).empty()) {
            EXPECT_EQ(out.find(" ** "), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(c.key), std::string::npos) << out;
        }
    }
    // This run defines no series: it relies on A to D still being in the bank of the last case,
    // which stored no TOP of its own.
    const std::string out = Run(
        "Rank <Decrease Threshold=0 Limit=3 Dummy=$$$> a,b,c,d Using $$$ As top 'Top three';\n");
    EXPECT_EQ(Stored("TOP", 12, "NULL").label, "Top three") << out;
}

}  // namespace
}  // namespace quorin
