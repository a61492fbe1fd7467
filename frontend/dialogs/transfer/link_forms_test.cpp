// Send and Receive headless: against the real engine with no host behind it (not linked), and
// with a runner standing in for a linked engine, so that the rows reach their commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/transfer/series_selector.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "platform/db/db.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"

namespace quorin::frontend::dialogs {
namespace {

constexpr const char* BankListing =
    "Remote banks\r\n   WORK    open\r\n   US      read\r\n   EU      read\r\n SUPPORT\r\n";

class LinkFormsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterTransferDialogs(*env_, {});
    }
    // From here on the engine seems linked: every command succeeds, the bank query lists two.
    void FakeLinked() {
        env_->ports.run = [this](const std::string& command, int flags, bool& failed) {
            sent_.push_back(command);
            flags_.push_back(flags);
            failed = false;
            return command == "Remote Q Banks;" ? std::string(BankListing) : std::string();
        };
    }
    std::vector<std::string> Sent() const { return sent_; }
};

TEST_F(LinkFormsTest, NotLinkedShowsTheStateAndLinksFirst) {
    ui::Form& form = ui::App().LoadForm(SendFormName);
    EXPECT_EQ(form.caption, "Send Objects");
    EXPECT_EQ(form.Get("pnlLink").caption, "Not Linked");
    EXPECT_EQ(form.Get("pnlSend").caption, "Send will Link");
    EXPECT_FALSE(form.Get("btnSendFile").visible);
    EXPECT_FALSE(form.Get("btnRemote").visible);
    EXPECT_EQ(FlagsOf("Remote Q Banks;"), 3);
    // The block size follows the engine's kind of system.
    const std::string block = IsWindowsServer(session_) ? "1750" : "150";
    EXPECT_EQ(FlagsOf("set communicate blksize " + block + ";"), 3);
    EXPECT_EQ(
        form.Get<ui::ComboBox>("cmbType").List(form.Get<ui::ComboBox>("cmbType").list_index()),
        "Series");
    form.Show();
    // Neither data nor documentation can be left out both.
    form.Get<ui::CheckBox>("chkData").SetValue(1);
    form.Get<ui::CheckBox>("chkDocu").SetValue(1);
    Click(form, "chkData");
    Click(form, "chkDocu");
    EXPECT_EQ(form.Get<ui::CheckBox>("chkData").value(), 1);

    Type(form, "txtLink", "");
    driver_->AnswerBox(platform::AnswerOk, "Enter Link File.");
    Click(form, "btnSend");
    Type(form, "txtUnlink", "");
    driver_->AnswerBox(platform::AnswerOk, "Enter Unlink File.");
    Click(form, "btnUnlink");
    // Closing while not linked only names the unlink file.
    Type(form, "txtUnlink", "host.unl");
    Click(form, "chkUnlink");
    sent_.clear();
    Click(form, "btnClose");
    EXPECT_EQ(Sent(), std::vector<std::string>{"Set Unlink Filename " +
                                               env_->ServerPath("host.unl") + ";"});
    EXPECT_FALSE(Loaded(SendFormName));
}

TEST_F(LinkFormsTest, LinkedRowsBecomeCommands) {
    FakeLinked();
    ui::Form& form = Show(ReceiveFormName);
    EXPECT_EQ(form.Get("pnlLink").caption, "Linked");
    EXPECT_EQ(form.Get<ui::TextBox>("txtBanks").text(), "US,EU");
    EXPECT_TRUE(form.Get("btnReceiveFile").visible);
    Type(form, "txtLink", "host.lin");
    auto& sheet = form.Get<ui::Spread>("Spread");
    sheet.SetText(1, 1, "gdp");
    sheet.SetText(2, 2, "ignored");
    sheet.SetText(1, 3, "cpi");
    sheet.SetText(2, 3, "prices");
    Choose(form, "cmbCollapse", "Average");
    sent_.clear();
    Click(form, "btnReceive");
    const std::string link = "Set Link Filename " + env_->ServerPath("host.lin") + ";";
    EXPECT_EQ(Sent(), (std::vector<std::string>{link, "Link ;", "Link US,EU;", "Remote Q Banks;",
                                                "Set Calendar Collapse Average;",
                                                "Receive <Label Data Document No Convert No> "
                                                "Series gdp ;",
                                                "Receive <Label Data Document No Convert No> "
                                                "Series cpi As prices;"}));
    EXPECT_EQ(form.Get("pnlReceive").caption, "Received 2 Object(s)");
    EXPECT_EQ(driver_->beeps(), 1);

    // Saved options go to the engine once, then the commands carry none.
    Click(form, "chkSave");
    sent_.clear();
    Click(form, "btnReceive");
    EXPECT_EQ(Sent()[4], "Set Receive Label Data Document No Convert No;");
    EXPECT_EQ(Sent().back(), "Receive Series cpi As prices;");
    EXPECT_EQ(form.Get<ui::CheckBox>("chkSave").value(), 0);
}

// The receive window's Data Dictionary button: the names picked in the series catalogue fill
// the object column, replacing the rows or appended after the rows kept, as far as rows last.
TEST_F(LinkFormsTest, DataDictionaryFillsTheObjectColumn) {
    const std::string catalogue = (folder_ / "CAT.MDB").string();
    {
        db::Login login;
        login.database = catalogue;
        auto c = db::Open(login, {},
                          "CREATE TABLE SeriesComponents (Name TEXT, SourceBank TEXT, Frequency "
                          "TEXT, Label TEXT, Source TEXT, ObjectType TEXT, UniqueIdentifier "
                          "TEXT);");
        ASSERT_TRUE(c);
        for (const char* name : {"GDP", "CPI", "IP"}) {
            db::Result out;
            ASSERT_TRUE(
                c->Execute("INSERT INTO SeriesComponents VALUES "
                           "(?,'MYBANK','Q','SERIES OF THE BANK',' ','SERIES',?)",
                           {std::string("MYBANK:") + name + ".Q", std::string(name)}, out));
        }
    }
    SaveCatalogueSetting(catalogue);
    RegisterSeriesSelector({});
    ui::Form& form = Show(ReceiveFormName);
    auto& sheet = form.Get<ui::Spread>("Spread");
    // Picks every series of the catalogue, bare names.
    auto pick_all = [this] {
        driver_->OnModal(SeriesSelectorFormName, [this](ui::Form& selector) {
            driver_->Type(selector.Get("txtDescription"), "bank");
            driver_->Click(selector.Get("btnQuery"));
            driver_->Click(selector.Get("btnShow"));
            selector.Get<ui::CheckBox>("chkIncludeBankName").SetValue(0);
            selector.Get<ui::CheckBox>("chkIncludeVersionQualifier").SetValue(0);
            auto& names = selector.Get<ui::ListBox>("lstSeriesNames");
            for (int i = 0; i < names.list_count(); ++i)
                names.SetSelected(i, true);
            driver_->Click(selector.Get("btnOK"));
        });
    };
    auto column = [&sheet](int col) {
        std::vector<std::string> cells;
        for (int row = 1; row <= 5; ++row)
            cells.push_back(sheet.GetText(col, row));
        return cells;
    };
    using Cells = std::vector<std::string>;

    // Not appending: the picked names replace every row.
    sheet.SetText(1, 2, "old");
    sheet.SetText(2, 2, "kept");
    pick_all();
    Click(form, "btnDataDictionary");
    EXPECT_EQ(column(1), (Cells{"GDP", "CPI", "IP", "", ""}));
    EXPECT_EQ(column(2), (Cells{"", "", "", "", ""}));

    // Appending: the rows in use close up, the names follow them.
    sheet.ClearBlock(1, 1, 2, sheet.max_rows(), false);
    sheet.SetText(1, 3, "old");
    sheet.SetText(2, 3, "new");
    Click(form, "chkAppendObjects");
    pick_all();
    Click(form, "btnDataDictionary");
    EXPECT_EQ(column(1), (Cells{"old", "GDP", "CPI", "IP", ""}));
    EXPECT_EQ(column(2), (Cells{"new", "", "", "", ""}));

    // Two rows left for three names: cut to two, and said so.
    sheet.ClearBlock(1, 1, 2, sheet.max_rows(), false);
    for (int row = 1; row <= sheet.max_rows() - 2; ++row)
        sheet.SetText(1, row, "S" + std::to_string(row));
    pick_all();
    driver_->AnswerBox(platform::AnswerOk,
                       "Number of selected objects is greater than available cells.  Truncating "
                       "selection to 2 objects.");
    Click(form, "btnDataDictionary");
    EXPECT_EQ(sheet.GetText(1, sheet.max_rows() - 1), "GDP");
    EXPECT_EQ(sheet.GetText(1, sheet.max_rows()), "CPI");

    // A full sheet: the catalogue is not opened at all.
    driver_->AnswerBox(platform::AnswerOk,
                       "There are no rows available for appending selected objects.");
    Click(form, "btnDataDictionary");
    EXPECT_EQ(sheet.GetText(1, sheet.max_rows()), "CPI");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
