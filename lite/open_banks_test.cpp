// The open-bank list: ordering, the bank-name rules of OpenBank, banks opened for one lookup
// along the folder list, and the data source's search mode and crucial flag.
#include "lite/open_banks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lite {
namespace {

namespace fs = std::filesystem;

// A folder with copies of the test bank under several names.
class BankFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("lite_open_banks_" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* name : {"MAIN.BNK", "SECOND.BNK", "far.bnk"}) {
            fs::copy_file(fs::path(QUORIN_LITE_FIXTURES) / "good.bnk", folder_ / name);
        }
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string File(const char* name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

TEST_F(BankFolder, OpensToTheFrontAndChecksTheBankName) {
    BankList list;
    ASSERT_TRUE(list.OpenBank(File("MAIN.BNK"), "", true));
    ASSERT_TRUE(list.OpenBank(File("SECOND.BNK"), "X", true));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0)->Name(), "X");
    EXPECT_EQ(list.At(1)->Name(), "MAIN");
    EXPECT_EQ(list.At(2), nullptr);
    // Opened again under its own name or none: to the front, with the new search flag.
    EXPECT_TRUE(list.OpenBank(File("MAIN.BNK"), "main", false));
    EXPECT_EQ(list.At(0)->Name(), "MAIN");
    EXPECT_FALSE(list.At(0)->IsSearched());
    EXPECT_TRUE(list.OpenBank(File("main.bnk"), "", true));  // the path without regard to case
    EXPECT_FALSE(list.OpenBank(File("MAIN.BNK"), "OTHER", true));  // another name for it
    EXPECT_FALSE(list.OpenBank("", "X", true));                    // the name is another file's
    EXPECT_FALSE(list.OpenBank(File("NONE.BNK"), "", true));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find("x"), list.FindByName("X"));
    EXPECT_EQ(list.Find(File("SECOND.BNK")), list.FindByName("X"));
    EXPECT_TRUE(list.CloseByName("x"));
    EXPECT_FALSE(list.CloseByName("x"));
    EXPECT_FALSE(list.CloseAt(5));
    EXPECT_TRUE(list.CloseAll());
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(BankFolder, LookupsGoFrontToBackAndOpenNamedBanksForOneLookup) {
    BankList list(folder_.string() + ";/nowhere");
    ObjectEntry entry;
    EXPECT_FALSE(list.ReadSeriesHeader("GDP.Q", entry));
    // A bank named in the name is opened for the lookup only, found without regard to case.
    ASSERT_TRUE(list.ReadSeriesHeader("FAR:GDP.Q", entry));
    EXPECT_EQ(entry.bank, "FAR");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.ReadSeriesHeader("MISSING:GDP.Q", entry));
    EXPECT_EQ(list.OpenNamedBanks("MISSING:GDP.Q"), 0);
    EXPECT_EQ(list.OpenNamedBanks("FAR:A, MAIN:B, FAR:C, D"), 2);
    list.CloseFirst(2);

    ASSERT_TRUE(list.OpenBank(File("MAIN.BNK"), "", true));
    ASSERT_TRUE(list.OpenBank(File("SECOND.BNK"), "", false));
    ASSERT_TRUE(list.ReadSeriesHeader("GDP.Q", entry));
    EXPECT_EQ(entry.bank, "MAIN");  // SECOND is in front but not searched
    EXPECT_EQ(list.ReadSeriesFrequency("SECOND:CPI.A"), 300);
    EXPECT_TRUE(list.ReadMatrix("M", entry));
    EXPECT_TRUE(list.ReadList("COLOURS", entry));
    EXPECT_TRUE(list.ReadStructure("SERIES", entry));
    EXPECT_TRUE(list.ReadDocument("GDP.Q", 3, entry));
    EXPECT_TRUE(list.FindObjectHeader("GDP.V2", TypeSeries, entry));
}

TEST_F(BankFolder, DataSourceLoadsRowsAndNamesWhatItCannotFind) {
    DataSource source(folder_.string());
    ASSERT_TRUE(source.Banks().OpenBank(File("MAIN.BNK"), "", true));
    std::vector<double> block(3 * 2, -1.0);
    EXPECT_EQ(source.LoadSeries("GDP.Q, NOPE.Q, FAR:GDP.V2", 200, 404, 405, block, 0), "NOPE.Q");
    EXPECT_EQ(block, (std::vector<double>{0.5, 1.5, -1.0, -1.0, 7.0, 8.0}));
    source.SetCrucial(0);
    EXPECT_EQ(source.LoadSeries("NOPE.Q", 200, 404, 405, block, 1), "");
    EXPECT_TRUE(source.LoadOneSeries("NOPE.Q", 200, 404, 405, block));
    source.SetCrucial(1);
    EXPECT_FALSE(source.LoadOneSeries("NOPE.Q", 200, 404, 405, block));
    EXPECT_TRUE(source.LoadOneSeries("GDP.Q", 200, 404, 405, block));
    EXPECT_EQ(source.LoadSeries("", 200, 404, 405, block, 0), "");

    EXPECT_EQ(source.SeriesFrequency("GDP.Q"), 200);
    EXPECT_EQ(source.SeriesFrequency("US:GDP.A"), 100);  // no bank US is opened for it
    EXPECT_EQ(source.SeriesFrequency("CPI.A"), 100);
    EXPECT_EQ(source.SeriesFrequency("GDP.V2"), 200);  // looked up
    EXPECT_EQ(source.SeriesFrequency("GDP.W"), 0);
    EXPECT_EQ(source.ListText("COLOURS"), "RED,WHITE,\"Sky blue\"");
    ObjectEntry entry;
    EXPECT_TRUE(source.SeriesHeader("GDP.Q", entry));

    // Web only: the local banks are never asked; the web half is not linked yet.
    source.SetSearchMode(DataSource::WebOnly);
    EXPECT_EQ(source.LoadSeries("GDP.Q", 200, 404, 405, block, 0), "GDP.Q");
    EXPECT_EQ(source.SeriesFrequency("GDP.V2"), 0);
    EXPECT_FALSE(source.SeriesHeader("GDP.Q", entry));
    EXPECT_EQ(source.ListText("COLOURS"), "");
    EXPECT_FALSE(source.Link("AGENT", "user", "password", ""));
    EXPECT_TRUE(source.Unlink());
}

}  // namespace
}  // namespace lite
