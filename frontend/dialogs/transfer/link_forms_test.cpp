// Send and Receive headless: against the real engine with no host behind it (not linked), and
// with a runner standing in for a linked engine, so that the rows reach their commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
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

}  // namespace
}  // namespace quorin::frontend::dialogs
