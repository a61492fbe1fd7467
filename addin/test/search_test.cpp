// The local bank search over real banks: two bank files the engine writes in two folders along
// APATH, scanned through the light automation object, the series gathered from both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/quorin_search_form.h"
#include "addin/test/workbook_double.h"
#include "lite/test_engine.h"
#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace addin::test {
namespace {

namespace fs = std::filesystem;
namespace com = quorin::com;
namespace ui = quorin::ui;

class SearchBanks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        econ_ = new fs::path(lite::test_engine::EngineFolder("addin_search_econ"));
        trade_ = new fs::path(lite::test_engine::EngineFolder("addin_search_trade"));
        lite::test_engine::RunScript(*econ_,
                                     "OPEN <PRIMARY> ECON 'Economy';\n"
                                     "SET FREQ ANNUAL; SET PERIOD 1981 1983;\n"
                                     "SERIES GDP 'Gross domestic product' = 1, 2, 3;\n"
                                     "SERIES CPI 'Consumer prices' = 100, 101, 102;\n"
                                     "CLOSE ECON;\n");
        lite::test_engine::RunScript(*trade_,
                                     "OPEN <PRIMARY> TRADE 'Trade';\n"
                                     "SET FREQ ANNUAL; SET PERIOD 1981 1983;\n"
                                     "SERIES GEXP 'Gross exports' = 4, 5, 6;\n"
                                     "SERIES IMP 'Imports' = 7, 8, 9;\n"
                                     "CLOSE TRADE;\n");
    }
    static void TearDownTestSuite() {
        fs::remove_all(*econ_);
        fs::remove_all(*trade_);
        delete econ_;
        delete trade_;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(*econ_ / "ECON.BNK"));
        ASSERT_TRUE(fs::exists(*trade_ / "TRADE.BNK"));
        root_ = fs::temp_directory_path() / ("addin_search_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "config");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("QUORIN_CLASSES", (root_ / "classes.ini").c_str(), 1);
        setenv("APATH", (econ_->string() + ":" + trade_->string()).c_str(), 1);
        std::string error;
        ASSERT_TRUE(WorkbookDouble::RegisterLibraries(error)) << error;
        const com::CallResult made = com::CreateObject("ZoltLite.QuorinLite");
        ASSERT_TRUE(made.ok()) << made.description;
        lite_ = made.value.object();
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // The banks along APATH are listed.
        WriteIniString(kSearchSection, "APATH", "True", OptionFileForWriting());
    }
    void TearDown() override {
        lite_.reset();
        unsetenv("QUORIN_CLASSES");
        unsetenv("APATH");
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }
    // Chooses the bank, searches with the mask and gathers everything found.
    void SearchAndGather(ui::Form& form, const std::string& bank, const std::string& mask) {
        auto& banks = form.Get<ui::ListBox>("lstBanks");
        const int at = banks.FindItem(bank);
        ASSERT_GE(at, 0) << bank;
        banks.SetListIndex(at);
        form.Get<ui::TabStrip>("tabSearch").SetTab(0);
        form.Get<ui::TextBox>("txtMask").SetText(mask);
        driver_.Click(form.Get("btnSearch"));
        auto& found = form.Get<ui::ListBox>("lstSeries");
        for (int i = 0; i < found.list_count(); ++i)
            found.SetSelected(i, true);
        driver_.Click(form.Get("picRight"));
    }

    static fs::path *econ_, *trade_;
    fs::path root_;
    com::DispatchPtr lite_;
    ui::UiDriver driver_;
};
fs::path* SearchBanks::econ_ = nullptr;
fs::path* SearchBanks::trade_ = nullptr;

TEST_F(SearchBanks, FindsAndGathersSeriesOfTwoBanksAlongApath) {
    driver_.OnModal(kQuorinSearchFormName, [&](ui::Form& form) {
        auto& banks = form.Get<ui::ListBox>("lstBanks");
        EXPECT_GE(banks.FindItem("[ECON]"), 0);
        EXPECT_GE(banks.FindItem("[TRADE]"), 0);
        SearchAndGather(form, "[TRADE]", "G*");
        EXPECT_EQ(form.Get<ui::ListBox>("lstSeries").list_count(), 1);
        // Keywords of the label find the series too.
        form.Get<ui::TextBox>("txtKeywords").SetText("consumer");
        SearchAndGather(form, "[ECON]", "*");
        EXPECT_EQ(form.Get<ui::ListBox>("lstSeries").list_count(), 1);
        driver_.Click(form.Get("btnOK"));
    });
    EXPECT_EQ(ShowQuorinSearchForm(lite_), "TRADE:GEXP.A,ECON:CPI.A");
}

}  // namespace
}  // namespace addin::test
