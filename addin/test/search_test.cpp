// The local bank search over real banks: two bank files the engine writes in two folders along
// APATH, scanned through the light automation object, the series gathered from both. The web
// bank search over the test web service, through the object's web session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/quorin_search_form.h"
#include "addin/fastfetch/quorin_search_web_form.h"
#include "addin/test/workbook_double.h"
#include "lite/test_engine.h"
#include "lite/web_test_service.h"
#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace addin::test {
namespace {

namespace fs = std::filesystem;
namespace com = quorin::com;
namespace ui = quorin::ui;

// Fixture whose two banks are written once for the whole suite, while each test gets its own
// scratch folder, classes file, light automation object and UI driver. The banks sit in separate
// folders, so finding both takes both entries of APATH.
class SearchBanks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        econ_ = new fs::path(lite::test_engine::EngineFolder("addin_search_econ"));
        trade_ = new fs::path(lite::test_engine::EngineFolder("addin_search_trade"));
        // Only the label of CPI contains "consumer", which the keyword search in the first test
        // relies on.
        lite::test_engine::RunScript(*econ_,
                                     "OPEN <PRIMARY> ECON 'Economy';\n"
                                     "SET FREQ ANNUAL; SET PERIOD 1981 1983;\n"
                                     "SERIES GDP 'Gross domestic product' = 1, 2, 3;\n"
                                     "SERIES CPI 'Consumer prices' = 100, 101, 102;\n"
                                     "CLOSE ECON;\n");
        // GEXP is the one name in this bank that starts with G, so the mask G* has to find exactly
        // one series.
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
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a bank that was not
        // written shows up here and not as an empty search.
        ASSERT_TRUE(fs::exists(*econ_ / "ECON.BNK"));
        ASSERT_TRUE(fs::exists(*trade_ / "TRADE.BNK"));
        // The process id keeps test processes that run side by side out of each other's folder.
        // TearDown removes the folder, so the next test in this process can take the same name.
        root_ = fs::temp_directory_path() / ("addin_search_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "config");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // Must be set before RegisterLibraries, which records the libraries in the file this
        // variable names, and before the object is created by its ProgID.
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
        // The object is released first, while its environment and folders still exist.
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
        // A failed ASSERT returns from this helper alone; the calling handler goes on with its
        // next statement.
        ASSERT_GE(at, 0) << bank;
        banks.SetListIndex(at);
        form.Get<ui::TabStrip>("tabSearch").SetTab(0);
        // Only the mask is replaced here. Text already in txtKeywords stays and narrows the search
        // as well.
        form.Get<ui::TextBox>("txtMask").SetText(mask);
        driver_.Click(form.Get("btnSearch"));
        auto& found = form.Get<ui::ListBox>("lstSeries");
        // The click has filled the list by now, so its rows can be selected by index. With nothing
        // found the loop does not run and picRight is clicked without a selection.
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
    // The handler is registered before the form is shown because it runs inside the modal
    // ShowQuorinSearchForm call below, which returns the gathered text once btnOK is clicked.
    driver_.OnModal(kQuorinSearchFormName, [&](ui::Form& form) {
        auto& banks = form.Get<ui::ListBox>("lstBanks");
        EXPECT_GE(banks.FindItem("[ECON]"), 0);
        EXPECT_GE(banks.FindItem("[TRADE]"), 0);
        SearchAndGather(form, "[TRADE]", "G*");
        EXPECT_EQ(form.Get<ui::ListBox>("lstSeries").list_count(), 1);
        // Keywords of the label find the series too.
        form.Get<ui::TextBox>("txtKeywords").SetText("consumer");
        // The mask * admits both GDP and CPI, so the single find comes from the keyword, which
        // matches "Consumer prices" regardless of case.
        SearchAndGather(form, "[ECON]", "*");
        EXPECT_EQ(form.Get<ui::ListBox>("lstSeries").list_count(), 1);
        driver_.Click(form.Get("btnOK"));
    });
    // The entries follow the order of gathering, not that of APATH: TRADE was searched first. The
    // find of the first search also survives the second.
    EXPECT_EQ(ShowQuorinSearchForm(lite_), "TRADE:GEXP.A,ECON:CPI.A");
}

// The service's banks listed in the grid and kept for the day; a search on one of them finds
// its series by the label's keywords.
TEST_F(SearchBanks, WebSearchListsTheServicesBanksAndFindsSeries) {
    lite::test::WebTestFolder web("addin_web_search");
    lite::test::WebTestService service(web.path() / "service", {"--tls"});
    ASSERT_GT(service.port(), 0);
    // Points OpenSSL at the test service's own CA file, as the service runs with TLS here.
    setenv("SSL_CERT_FILE", service.ca().c_str(), 1);
    const fs::path run = web.path() / "run";
    fs::create_directories(run);
    // A runtime directory has to be accessible to its owner alone, so other permissions are
    // replaced, not added to.
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // Replaces the configuration folder chosen in SetUp; TearDown unsets the variable for both
    // cases.
    setenv("XDG_CONFIG_HOME", (web.path() / "config").c_str(), 1);
    // The server has to be in the settings before remoteLink, which opens the web session that
    // both form openings then use through the same object.
    web.WriteSettings("[Remote]\nserver=" + service.host() + "\n");
    const com::CallResult linked = lite_->Call(
        "remoteLink",
        {com::Variant::Str("Guest"), com::Variant::Str("Lanterns"), com::Variant::Str("")});
    ASSERT_TRUE(linked.ok()) << linked.description;

    int frequency = 3;
    for (int opening = 0; opening < 2; ++opening) {
        driver_.OnModal(kQuorinSearchWebFormName, [&](ui::Form& form) {
            auto& grid = form.Get<ui::Grid>("gridBanks");
            ASSERT_TRUE(grid.visible);
            // Row 0 is the category, so the banks take rows 1 to 4 and MACRO in row 2 is the
            // second of them.
            ASSERT_EQ(grid.rows(), 5);  // one category, four banks
            EXPECT_EQ(grid.TextMatrix(0, 1), "Economy");
            EXPECT_EQ(grid.TextMatrix(2, 1), "MACRO");
            EXPECT_EQ(grid.TextMatrix(2, 2), "The macro bank");
            EXPECT_EQ(grid.TextMatrix(2, 3), "Series of macro & more");
            EXPECT_EQ(grid.CellForeColor(2, 1), ui::Rgb(0, 0, 128));  // not the own source
            driver_.ClickCell(grid, 2, 1);
            form.Get<ui::TextBox>("txtKeywords").SetText("domestic");
            driver_.Click(form.Get("btnSearch"));
            auto& found = form.Get<ui::ListBox>("lstSeries");
            ASSERT_EQ(found.list_count(), 1);
            // zzzSeries holds the labels in step with lstSeries: index 0 here belongs to the
            // series found at index 0 there.
            EXPECT_EQ(form.Get<ui::ListBox>("zzzSeries").List(0), "Gross domestic product");
            found.SetSelected(0, true);
            // Nothing is moved with picRight in this form's run; btnOK takes the selected row
            // itself.
            driver_.Click(form.Get("btnOK"));
        });
        EXPECT_EQ(ShowQuorinSearchWebForm(lite_, frequency), "MACRO:GDP.Q");
    }
    // Neither opening may alter the frequency that was passed in.
    EXPECT_EQ(frequency, 3);
    // The second opening of the day took the banks from the cache.
    int bank_lists = 0;
    // Each request line adds 0 or 1, and either spelling of the page name counts.
    for (const std::string& line : service.requests())
        bank_lists += line.find("GetBanks.asp") != std::string::npos ||
                      line.find("getbanks.asp") != std::string::npos;
    EXPECT_EQ(bank_lists, 1);
    // TearDown does not clear these two variables, so they are unset here before a later test
    // could inherit paths into this test's folder.
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace addin::test
