// The reader against banks that the real engine writes while the test runs (squor32 in
// console mode): series of every frequency with missing values, versions, a matrix, a list, a
// structure, documentation, labels with line breaks, a bank with an index of several levels,
// and a bank that a running engine holds open for writing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lite/bank_file.h"
#include "lite/calendar.h"
#include "lite/test_engine.h"

namespace lite {
namespace {

namespace fs = std::filesystem;
using namespace test_engine;

// These tests have the engine write banks from command scripts and read them back through
// BankFile, so the reader is held to what the engine stores. The EngineBank fixture runs one
// script for the whole suite and opens the resulting bank anew for each test. The two tests after
// it make their own folders: one looks up thousands of series, the other reads while the engine
// process is still alive. When a bank doesn't open, the failure message carries the engine's own
// output.
class EngineBank : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = EngineFolder("written");
        RunScript(folder_, ReadText(fs::path(QUORIN_LITE_FIXTURES) / "engine_bank.cmd"));
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }
    // A failed assertion here makes the framework skip the test body, so no test reads from a bank
    // that isn't open.
    void SetUp() override { ASSERT_TRUE(bank_.Open()) << ReadText(folder_ / "engine.out"); }

    static fs::path folder_;
    // The path is built with each fixture object, which happens after SetUpTestSuite has set
    // folder_.
    BankFile bank_{(folder_ / "LITE.BNK").string(), "", true};
};
fs::path EngineBank::folder_;

TEST_F(EngineBank, ReadsTheBankHeaderAndLabel) {
    EXPECT_EQ(bank_.Name(), "LITE");
    // Compared to the second with a fixed date, so the engine's clock must not supply the current
    // time.
    EXPECT_EQ(bank_.Header().created, (DateTime{2020, 6, 1, 8, 0, 0}));
    EXPECT_EQ(bank_.Header().label, "Written by the engine\r\nfor the light reader");
}

TEST_F(EngineBank, ReadsSeriesOfEveryFrequencyWithMissingValues) {
    constexpr double M = MissingValue;
    // Several of the series cross a year end, where an error in period numbering would show. SQ.Q
    // and SQ.V2 share frequency and start but differ in values, so a mix-up of the two would be
    // noticed.
    const struct {
        const char* name;
        const char* frequency;
        const char* first;
        std::vector<double> values;
    } cases[] = {
        {"SA.A", "Annual", "1998", {1, M, 3, 4}},
        {"SS.S", "Semiannual", "1999S2", {1.25, M, 3}},
        {"SQ.Q", "Quarterly", "1999Q3", {-1.5, 0, 1234567.25, M}},
        {"SQ.V2", "Quarterly", "1999Q3", {7, 8, 9, 10}},
        {"SB.B", "Bimonthly January", "1999B5", {1, 2, 3, 4}},
        {"SB2.B", "Bimonthly February", "1999B5", {1, 2, 3, 4}},
        {"SM.M", "Monthly", "1999M11", {1, 2, M, 4}},
        {"ST.T", "Tenday", "1999T35", {1, 2, 3, 4}},
        {"SW.W", "Weekly Wednesday", "1999W51", {1, 2, 3, 4}},
        {"SD.D", "Daily", "1999:12:30", {1, 2, 3, 4}},
        {"SD7.D", "Daily Monday-Sunday", "1999:12:30", {1, 2, 3, 4, 5, 6}},
        {"SP.P", "Periodic 13", "1999P12", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        const std::int32_t code = ParseFrequency(c.frequency);
        const std::int32_t first = ParsePeriod(c.first, code, true);
        // SA.A starts in 1998, period 98, and has four values, so its last period is 98 + 4 - 1 =
        // 101.
        const std::int32_t last = first + static_cast<std::int32_t>(c.values.size()) - 1;
        ObjectEntry entry;
        ASSERT_TRUE(bank_.ReadSeriesHeader(c.name, entry)) << c.name;
        EXPECT_EQ(entry.frequency, code) << c.name;
        EXPECT_EQ(entry.first, first) << c.name << " " << Period(code, entry.first).Text();
        EXPECT_EQ(entry.last, last) << c.name;
        EXPECT_EQ(entry.updated, (DateTime{2020, 6, 1, 8, 0, 0})) << c.name;
        ObjectEntry data;
        // Asks for one period more on each side than the series has; the reader has to fill these
        // with missing values. For SA.A periods 97 to 102 give M, 1, M, 3, 4, M.
        ASSERT_TRUE(bank_.ReadSeriesData(c.name, code, first - 1, last + 1, data)) << c.name;
        std::vector<double> want{M};
        want.insert(want.end(), c.values.begin(), c.values.end());
        want.push_back(M);
        EXPECT_EQ(data.observations, want) << c.name;
    }
    ObjectEntry entry;
    ASSERT_TRUE(bank_.ReadSeriesHeader("SA.A", entry));
    // Line breaks in a label come back as carriage return and line feed.
    EXPECT_EQ(entry.caption, "Annual, with a label\r\non two lines");
    EXPECT_EQ(entry.source, "and a source text");
    ASSERT_TRUE(bank_.ReadSeriesHeader("SQ.V2", entry));
    EXPECT_EQ(entry.caption, "Second version");
}

// One entry serves all four reads, so each has to replace the fields checked after it.
TEST_F(EngineBank, ReadsMatrixListStructureAndDocumentation) {
    ObjectEntry entry;
    ASSERT_TRUE(bank_.ReadMatrix("MA", entry));
    EXPECT_EQ(entry.caption, "A matrix");
    EXPECT_EQ(entry.rows, 3);
    EXPECT_EQ(entry.columns, 2);
    EXPECT_EQ(entry.values, (std::vector<double>{1.5, 2, MissingValue, -4.25, 0.25, 123456.5}));
    ASSERT_TRUE(bank_.ReadList("COLOURS", entry));
    EXPECT_EQ(entry.caption, "Colours of the flag");
    // The list is returned as raw text, with the quotes around an item that contains a blank.
    EXPECT_EQ(entry.text, "RED,WHITE,\"Sky blue\",/");
    ASSERT_TRUE(bank_.ReadStructure("SERIES", entry));
    ASSERT_EQ(entry.ItemCount(), 12);
    EXPECT_EQ(entry.Item(0), "UNIT            ");  // the engine keeps names blank-padded
    EXPECT_EQ(entry.Item(1), "Unit of measure");
    ASSERT_TRUE(bank_.ReadDocument("SA.A", 3, entry));
    EXPECT_GE(entry.ItemCount(), 1);
}

TEST(EngineBankLarge, FindsEveryObjectOfAnIndexOfSeveralLevels) {
    const fs::path folder = EngineFolder("large");
    RunScript(folder,
              "OPEN <PRIMARY> BIG;\nSET FREQ ANNUAL; SET PERIOD 2000 2001;\n"
              "FOR I = 1 TO 30000;\nSERIES S#I = #I, M;\nEND;\nCLOSE BIG;\n");
    BankFile bank((folder / "BIG.BNK").string(), "", true);
    ASSERT_TRUE(bank.Open()) << ReadText(folder / "engine.out");
    ObjectEntry entry;
    // Each series holds its own number, so a lookup that lands on a neighbouring entry fails on
    // the value even if it finds something. Periods 100 and 101 are the years 2000 and 2001.
    for (int i = 1; i <= 30000; i += 1) {
        const std::string name = "S" + std::to_string(i) + ".A";
        ASSERT_TRUE(bank.ReadSeriesData(name, 100, 100, 101, entry)) << name;
        ASSERT_EQ(entry.observations, (std::vector<double>{static_cast<double>(i), MissingValue}))
            << name;
    }
    // Names just outside the stored numbers must be reported as absent and not matched to the
    // nearest entry.
    EXPECT_FALSE(bank.ReadSeriesHeader("S30001.A", entry));
    EXPECT_FALSE(bank.ReadSeriesHeader("S0.A", entry));
    fs::remove_all(folder);
}

// The order matters: the engine stores X and reports it, the reader opens the bank while the
// engine is still running, and only then does the engine write Y and close.
TEST(EngineBankShared, ReadsABankThatARunningEngineHoldsOpen) {
    const fs::path folder = EngineFolder("shared");
    Engine engine(folder);
    ASSERT_GT(engine.pid, 0);
    engine.Send(
        "OPEN <PRIMARY> SHARED;\nSET FREQ QUARTERLY; SET PERIOD 2004Q1 2004Q2;\n"
        "SERIES X 'Stored first' = 1, 2;\n");
    // The engine keeps a command's index and header images in its journal until a
    // checkpoint; a program that SYSTEM starts finds what was stored, as the reader does.
    engine.Send("SYSTEM 'true';\nTELL \"stored\";\n");
    BankFile bank((folder / "SHARED.BNK").string(), "", true);
    bool opened = false;
    // Waits up to 100 times 50 ms, about five seconds. Open is tried only once the output contains
    // "stored"; the search is case-sensitive, so the label 'Stored first' can't satisfy it.
    for (int i = 0; i < 100 && !opened; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        opened = ReadText(folder / "engine.out").find("stored") != std::string::npos && bank.Open();
    }
    ASSERT_TRUE(opened) << ReadText(folder / "engine.out");
    ObjectEntry entry;
    // 416 is 2004Q1, from (2004 - 1900) * 4, and 417 is the quarter after it.
    ASSERT_TRUE(bank.ReadSeriesData("X.Q", 200, 416, 417, entry));
    EXPECT_EQ(entry.observations, (std::vector<double>{1, 2}));
    EXPECT_EQ(entry.caption, "Stored first");
    engine.Send("SERIES Y = 3, 4;\nCLOSE SHARED;\n");
    // Waiting for the engine to end makes sure that Y is written before it is read.
    EXPECT_EQ(engine.Finish(), 0);
    // The reader never changed the file: the engine's later writes are all there.
    ASSERT_TRUE(bank.ReadSeriesData("Y.Q", 200, 416, 417, entry));
    EXPECT_EQ(entry.observations, (std::vector<double>{3, 4}));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace lite
