/*
 * Drives the selector window headless, from an empty start to the names handed back. The fixture
 * gives each test a fresh folder that holds both the configuration and a small catalogue database,
 * so the remembered path and the rows are known before the window loads. SelectCatalogueSeries
 * blocks until the window closes, so a test first registers a modal handler that plays the user,
 * and only then makes the call. What outlives the window is checked afterwards: the returned
 * string, the boxes shown and the stored path.
 */
#include "frontend/dialogs/transfer/series_selector.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/dialogs/transfer/series_catalogue.h"
#include "platform/db/db.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

// The selector headless, with a configuration folder of its own and a catalogue of 7 fields.
class SeriesSelectorTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The process id in the folder name keeps test processes running at the same time out of
        // each other's files.
        dir_ = fs::temp_directory_path() / ("series_selector_test." + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        // Read before the override below. An unset variable and an empty one are both kept as "",
        // and TearDown unsets the variable in either case.
        old_config_ = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        catalogue_ = (dir_ / "CAT.MDB").string();
        db::Login login;
        login.database = catalogue_;
        auto c =
            db::Open(login, {},
                     "CREATE TABLE SeriesComponents (Name TEXT, SourceBank TEXT, Frequency "
                     "TEXT, Label TEXT, Source TEXT, ObjectType TEXT, UniqueIdentifier TEXT);");
        ASSERT_TRUE(c);
        // Each row is name, frequency, label and object type. One row is quarterly and two are
        // monthly, which the counts in the tests rest on.
        const std::vector<std::vector<std::string>> rows = {
            {"MYBANK:GDP.Q", "Q", "REAL GDP\r\nCHAINED", "SERIES"},
            {"MYBANK:CPI.M", "M", "CONSUMER PRICES", "SERIES"},
            {"MYBANK:EMPTY.M", "M", "<EMPTY>", "SERIES"},
        };
        for (const auto& r : rows) {
            db::Result out;
            // Five parameters fill seven columns, as bank and source are literals. The last one
            // joins name and type, for example "MYBANK:GDP.Q.SERIES".
            ASSERT_TRUE(c->Execute("INSERT INTO SeriesComponents VALUES (?,'MYBANK',?,?,' ',?,?)",
                                   {r[0], r[1], r[2], r[3], r[0] + "." + r[3]}, out));
        }
        RegisterSeriesSelector({});
    }
    void TearDown() override {
        // Windows go first, while their configuration folder and catalogue still exist.
        ui::App().UnloadAll();
        if (old_config_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
        fs::remove_all(dir_);
        UiTest::TearDown();
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& b : driver().boxes())
            texts.push_back(b.text);
        return texts;
    }
    // Boxes() is const but needs the base fixture's accessor, so constness is cast away here. That
    // is sound because gtest creates fixtures as non-const objects.
    ui::UiDriver& driver() const { return const_cast<SeriesSelectorTest*>(this)->UiTest::driver(); }

    fs::path dir_;
    std::string old_config_;
    std::string catalogue_;
};

TEST_F(SeriesSelectorTest, OpensQueriesAndReturnsNames) {
    std::string typed = (dir_ / "CAT").string();  // no extension: ".MDB" is added
    // The handler runs inside the SelectCatalogueSeries call further down, so its references to
    // locals of this test are still valid then.
    driver().OnModal(SeriesSelectorFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Zolt Series Selector");
        EXPECT_TRUE(form.Get("fraOpen").visible);
        EXPECT_FALSE(form.Get("btnOK").enabled());
        EXPECT_EQ(form.help_context_id, 1510);
        // The query page needs a catalogue first.
        driver().AnswerBox(platform::AnswerOk, "Specify a database.");
        // Without an open catalogue the click brings up the box answered above, and the open page
        // stays on view.
        driver().Click(form.Get("lblQuery"));
        EXPECT_TRUE(form.Get("fraOpen").visible);
        driver().Type(form.Get("txtSQLDatabase"), typed);
        driver().Click(form.Get("btnOpen"));
        EXPECT_EQ(form.Get<ui::TextBox>("txtSQLDatabase").text(), typed + ".MDB");
        EXPECT_EQ(form.Get("pnlStatus").caption, typed + ".MDB database opened.  Ready...");
        EXPECT_TRUE(form.Get("fraQuery").visible);
        // The three panels stand 180 apart, at 90, 270 and 450, with the query panel furthest
        // right while its page is on view.
        EXPECT_EQ(form.Get("pnlQuery").left, 450);
        EXPECT_EQ(form.Get("pnlQuery").top, 1620);
        EXPECT_EQ(form.Get("pnlOutput").left, 270);
        EXPECT_EQ(form.Get("pnlSQLPath").left, 90);

        driver().Type(form.Get("txtDescription"), "zzz");
        driver().AnswerBox(platform::AnswerOk, "No series match criteria specifications.");
        driver().Click(form.Get("btnQuery"));
        EXPECT_EQ(form.Get<ui::ListBox>("lstSeriesNames").list_count(), 0);

        // Clearing the words leaves frequency as the only criterion. "Monthly" selects the rows
        // stored with "M", CPI.M and EMPTY.M, hence 2 objects.
        form.Get<ui::TextBox>("txtDescription").SetText("");
        driver().Choose(form.Get("cmbFrequency"), "Monthly");
        driver().Click(form.Get("btnQuery"));
        EXPECT_EQ(form.Get("pnlStatus").caption, "2 objects found.");
        EXPECT_TRUE(form.Get("fraOutput").visible);
        EXPECT_TRUE(form.Get("btnOK").enabled());
        EXPECT_EQ(form.Get("btnShow").caption, "&Show Names");
        // The results open on the labels, starting with the first row: its name, a blank line,
        // then its label.
        EXPECT_EQ(form.Get<ui::TextBox>("txtSeriesLabels").text(),
                  "MYBANK:CPI.M\r\n\r\nCONSUMER PRICES");
        // Names on view; the empty label reads so there.
        driver().Click(form.Get("btnShow"));
        EXPECT_EQ(form.help_context_id, 1540);
        EXPECT_TRUE(form.Get("lstSeriesNames").visible);
        auto& names = form.Get<ui::ListBox>("lstSeriesNames");
        // Index 1 is the second row found, MYBANK:EMPTY.M. Its stored label "<EMPTY>" is replaced
        // by a readable sentence.
        driver().Choose(names, 1);
        EXPECT_EQ(form.Get<ui::TextBox>("txtSeriesLabels").text(),
                  "MYBANK:EMPTY.M\r\n\r\nNo descriptive text for series.");
        // With both boxes cleared the names lose the bank before the colon and the frequency after
        // the dot, so "MYBANK:CPI.M" comes back as "CPI".
        form.Get<ui::CheckBox>("chkIncludeBankName").SetValue(0);
        form.Get<ui::CheckBox>("chkIncludeVersionQualifier").SetValue(0);
        // Adds the first row to the one chosen above. The result follows list order, not the order
        // of selection: CPI before EMPTY.
        names.SetSelected(0, true);
        driver().Click(form.Get("btnOK"));
    });
    EXPECT_EQ(SelectCatalogueSeries(-1, 0), "CPI,EMPTY");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Specify a database.",
                                                 "No series match criteria specifications."}));
    // The path is remembered with the extension that was added, not as it was typed.
    EXPECT_EQ(ReadCatalogueSetting(), typed + ".MDB");
}

TEST_F(SeriesSelectorTest, RemembersTheCatalogueAndForgetsAVanishedOne) {
    SaveCatalogueSetting(catalogue_);
    driver().OnModal(SeriesSelectorFormName, [&](ui::Form& form) {
        // Straight to the query page with the remembered catalogue.
        EXPECT_TRUE(form.Get("fraQuery").visible);
        // Lower case on purpose: "gdp" must find the label "REAL GDP". The line break inside that
        // label must also survive into the text box.
        driver().Type(form.Get("txtDescription"), "gdp");
        driver().Click(form.Get("btnQuery"));
        EXPECT_EQ(form.Get<ui::TextBox>("txtSeriesLabels").text(),
                  "MYBANK:GDP.Q\r\n\r\nREAL GDP\r\nCHAINED");
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(SelectCatalogueSeries(-1, 0), "");

    // The setting still names the file, so the next call starts from a remembered path that leads
    // nowhere.
    fs::remove(catalogue_);
    driver().OnModal(SeriesSelectorFormName, [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("fraOpen").visible);
        EXPECT_EQ(form.Get<ui::TextBox>("txtSQLDatabase").text(), "");
        EXPECT_FALSE(form.Get("btnOK").enabled());
        driver().Click(form.Get("btnCancel"));
    });
    // Nothing the handler does would raise this box, so its answer is queued before the call.
    driver().AnswerBox(platform::AnswerOk, "Could not find file " + catalogue_ + ".");
    EXPECT_EQ(SelectCatalogueSeries(-1, 0), "");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Could not find file " + catalogue_ + "."}));
    // The dead path is cleared from the setting even though the window was cancelled.
    EXPECT_EQ(ReadCatalogueSetting(), "");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
