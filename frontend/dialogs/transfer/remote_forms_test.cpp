// The remote host link's procedures and the remote command and file windows, headless against
// the real engine with no host behind it: the commands as composed, the refusals and the boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::dialogs {
namespace {

// Checks the exact commands and messages of the remote windows and link procedures against an
// engine with no host behind it, so the remote commands are refused. The fixture's custom error
// port records caption and status in errors_ and empties the output, which means link failures
// raise no message box. Failures in the windows do raise one, and LastBox returns its text. SetUp
// fills ports_ before registering the dialogs with it, and the link test hands the same ports_ to
// LinkRemoteHost directly.
class RemoteFormsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        ports_.show_custom_error = [this](const std::string& caption, std::string& output,
                                          const std::string& status) {
            errors_.push_back(caption + "|" + status);
            output.clear();
        };
        RegisterTransferDialogs(*env_, ports_);
    }
    std::string LastBox() const {
        return driver_->boxes().empty() ? "" : driver_->boxes().back().text;
    }
    TransferPorts ports_;
    std::vector<std::string> errors_;
};

TEST_F(RemoteFormsTest, RemoteCommandsAsComposed) {
    struct remote_case {
        const char* item;
        const char* text;
        const char* command;
    };
    const remote_case cases[] = {
        {"Index", nullptr, "Remote Index *.*;"},
        {"Query Banks", nullptr, "Remote Query Banks ;"},
        {"System", "ls -l", "Remote System 'ls -l';"},
        {"System", "'dir'", "Remote System 'dir';"},
    };
    for (const remote_case& c : cases) {
        ui::Form& form = Show(RemoteFormName);
        EXPECT_EQ(form.caption, "Remote Command");
        Choose(form, "cmbCommand", c.item);
        EXPECT_EQ(form.Get("txtText").visible, std::string(c.item) != "Query Banks");
        // A null text leaves what the window itself put in the box: *.* for Index, nothing for
        // Query Banks.
        if (c.text != nullptr) Type(form, "txtText", c.text);
        // Not linked: the engine refuses, the box shows its output and the window stays.
        driver_->AnswerBox(platform::AnswerOk);
        Click(form, "btnOK");
        // Comparing the whole list also shows that one click sends a single command.
        EXPECT_EQ(Commands(), std::vector<std::string>{c.command});
        EXPECT_EQ(FlagsOf(c.command), 0);
        // The search starts at the line break, so the engine's own wording in front of it does not
        // matter.
        EXPECT_NE(LastBox().find("\r\nExecution of Remote Command failed."), std::string::npos)
            << LastBox();
        EXPECT_TRUE(Loaded(RemoteFormName));
        // The failed command left the window loaded, so it is unloaded before the next case shows
        // it again.
        ui::App().Unload(form);
    }
    ui::Form& form = Show(RemoteFormName);
    Choose(form, "cmbCommand", "System");
    EXPECT_EQ(form.Get("lblText").caption, "&System Command:");
    // Choosing System emptied the text, so OK meets the check for a missing command and nothing is
    // sent.
    driver_->AnswerBox(platform::AnswerOk, "Enter System Command.");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(RemoteFormsTest, FileTransfersAsComposed) {
    // Taken from env_ so that the expected commands carry the same translated path as the
    // window's.
    const std::string local = env_->ServerPath("/data/x.prn");
    struct file_case {
        const char* form;
        const char* file;
        const char* as;
        bool binary;
        std::string command;
        const char* failure;
    };
    // Sending translates the File name and leaves As alone, and receiving does the reverse. The
    // second case has no As name, so its command must lack the clause.
    const file_case cases[] = {
        {SendFileFormName, "/data/x.prn", "x.prn", false, "Send File " + local + " As x.prn;",
         "Send command failed."},
        {SendFileFormName, "/data/x.prn", "", true, "Send Binary File " + local + ";",
         "Send command failed."},
        {ReceiveFileFormName, "HOST.DAT", "/data/x.prn", false,
         "Receive File HOST.DAT As " + local + ";", "Receive command failed."},
    };
    for (const file_case& c : cases) {
        ui::Form& form = Show(c.form);
        Type(form, "txtFile", c.file);
        Type(form, "txtAs", c.as);
        if (c.binary) Click(form, "chkBinary");
        driver_->AnswerBox(platform::AnswerOk);
        Click(form, "btnOK");
        EXPECT_EQ(Commands(), std::vector<std::string>{c.command});
        EXPECT_NE(LastBox().find(std::string("\r\n") + c.failure), std::string::npos) << LastBox();
        ui::App().Unload(form);
    }
    ui::Form& form = Show(SendFileFormName);
    driver_->AnswerBox(platform::AnswerOk, "Enter the File Name.");
    Click(form, "btnOK");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(RemoteFormsTest, LinkWithoutAHostDropsThePortAndSaysSo) {
    // Drops commands sent earlier, so the indexes below count from the link call.
    sent_.clear();
    EXPECT_FALSE(LinkRemoteHost(*env_, ports_, " us ", "host.lin"));
    ASSERT_GE(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "Set Link Filename " + env_->ServerPath("host.lin") + ";");
    // Three commands mean that the Link with the bank name was not sent after the plain one
    // failed. The assertion also guards the two indexed reads that follow.
    ASSERT_EQ(sent_.size(), 3u) << sent_.back();
    EXPECT_EQ(sent_[1], "Link ;");
    EXPECT_EQ(sent_[2], "COMM DROP;");
    ASSERT_EQ(errors_.size(), 1u);
    // The caption has 27 characters and the separator is the 28th. The status after it is left
    // unchecked, as its wording depends on whether the drop succeeded.
    EXPECT_EQ(errors_[0].substr(0, 28), "QUORIN Communications Error|");
    bool failed = false;
    EXPECT_EQ(QueryRemoteBanks(*env_, failed), "");
    EXPECT_TRUE(failed);
    sent_.clear();
    // None of the windows it looks for has been opened here, so Unlink is the only command
    // expected.
    CloseCommLinks(*env_);
    EXPECT_EQ(sent_, std::vector<std::string>{"Unlink;"});
    EXPECT_EQ(FlagsOf("Unlink;"), 3);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
