// Send and Receive against the simulated remote host on 127.0.0.1: the real engine links over
// TCP (its password asked through the session's prompt window), sends and receives a series,
// lists the host's banks and unlinks; the host's transcript shows what crossed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/session/prompt_form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"

extern char** environ;

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

class LinkHostTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        ports_.show_custom_error = [this](const std::string& caption, std::string& output,
                                          const std::string& status) {
            errors_.push_back(caption + "|" + status + "|" + output);
            output.clear();
        };
        RegisterTransferDialogs(*env_, ports_);
        StartHost();
    }
    void TearDown() override {
        DialogTest::TearDown();
        if (host_ > 0) {
            kill(host_, SIGTERM);
            int status = 0;
            waitpid(host_, &status, 0);
        }
    }

    // The simulated host with its default user and password; its port goes to the profile
    // HOST.TCP that the engine's communications settings name.
    void StartHost() {
        const fs::path address = folder_ / "host.address";
        transcript_ = folder_ / "host.transcript";
        std::vector<std::string> args = {
            QUORIN_PYTHON,        QUORIN_SIMHOST,  "tcp", address.string(),
            transcript_.string(), "--max-seconds", "120"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&host_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        std::string port;
        for (int i = 0; i < 1000 && port.empty(); ++i) {
            std::ifstream in(address);
            if (!(in >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(port.empty()) << "the simulated host did not start";
        std::ofstream(folder_ / "HOST.TCP")
            << "[Connect]\nHost=127.0.0.1\nService=" << port
            << "\nUser=analyst\n[Prompt]\nPassword=Password for the host:\n";
        Engine("SET COMMUNICATE DRIVER=TCPIP PROFILE=HOST ERRCHECK=ON;");
    }
    // The next prompt of the engine gets this answer.
    void AnswerPrompt(const std::string& answer) {
        driver_->OnModal(PromptFormName, [this, answer](ui::Form& form) {
            prompts_.push_back(form.tag);
            form.Get<ui::TextBox>("txtAnswer").SetText(answer);
            driver_->Click(form.Get("cmdOK"));
        });
    }
    std::string Transcript() const { return testing::ReadWhole(transcript_.string()); }
    // The transcript once the host has logged the hang-up, which it does after the engine has
    // moved on: waited for, up to ten seconds.
    std::string TranscriptAfterHangUp() const {
        std::string text = Transcript();
        for (int i = 0; i < 1000 && text.find("# hang-up\n") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            text = Transcript();
        }
        return text;
    }

    TransferPorts ports_;
    std::vector<std::string> errors_;
    std::vector<std::string> prompts_;
    pid_t host_ = 0;
    fs::path transcript_;
};

TEST_F(LinkHostTest, SendAndReceiveLinkTransferAndUnlink) {
    Engine("SET FREQ ANNUAL;");
    Engine("SET PERIOD 1990 1992;");
    Engine("SERIES GDP = 1, 2, 3;");

    ui::Form& send = Show(SendFormName);
    EXPECT_EQ(send.Get("pnlLink").caption, "Not Linked");
    Type(send, "txtLink", "host.lin");
    Type(send, "txtBanks", "prices");
    send.Get<ui::Spread>("Spread").SetText(1, 1, "GDP");
    AnswerPrompt("s3cret");
    Click(send, "btnSend");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_NE(prompts_[0].find("Password"), std::string::npos) << prompts_[0];
    EXPECT_EQ(send.Get("pnlLink").caption, "Linked");
    EXPECT_EQ(send.Get("pnlSend").caption, "Sent 1 Object(s)");
    // The bank list names the host's banks, each the first word of its line.
    EXPECT_EQ(send.Get<ui::TextBox>("txtBanks").text(), "PRICES,XRATES");
    EXPECT_TRUE(send.Get("btnSendFile").visible);
    ui::App().Unload(send);

    // Linked already: no second password, the series comes back under another name.
    ui::Form& receive = Show(ReceiveFormName);
    EXPECT_EQ(receive.Get("pnlLink").caption, "Linked");
    auto& sheet = receive.Get<ui::Spread>("Spread");
    sheet.SetText(1, 1, "GDP");
    sheet.SetText(2, 1, "BACK");
    Click(receive, "btnReceive");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(receive.Get("pnlReceive").caption, "Received 1 Object(s)");
    EXPECT_EQ(Run("PRINT BACK;").find("ERROR"), std::string::npos);

    // Closing with "Unlink" ticked ends the link to the host.
    Type(receive, "txtUnlink", "host.unl");
    receive.Get<ui::CheckBox>("chkUnlink").SetValue(1);
    sent_.clear();
    Click(receive, "btnClose");
    const std::string unlink_file = "Set Unlink Filename " + env_->ServerPath("host.unl") + ";";
    EXPECT_EQ(sent_, (std::vector<std::string>{unlink_file, unlink_file, "Unlink ;"}));
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_FALSE(Loaded(ReceiveFormName));

    const std::string transcript = TranscriptAfterHangUp();
    EXPECT_EQ(transcript.find("s3cret"), std::string::npos);
    // The host stored the series sent, sent it back, and was told goodbye; the second link
    // asked for both of the host's banks.
    for (const char* line :
         {"# link PRICES.BNK as PRICES mode 0\n", "#   100 90..92 text '': 1 2 3\n",
          "# link XRATES.BNK as XRATES mode 0\n", "# S sends 1 of 1 objects\n", "# hang-up\n"})
        EXPECT_NE(transcript.find(line), std::string::npos) << line << transcript;
    bool failed = false;
    EXPECT_EQ(QueryRemoteBanks(*env_, failed), "");
    EXPECT_TRUE(failed);
}

TEST_F(LinkHostTest, AWrongPasswordDropsThePortAndSaysSo) {
    ui::Form& send = Show(SendFormName);
    Type(send, "txtLink", "host.lin");
    send.Get<ui::Spread>("Spread").SetText(1, 1, "GDP");
    AnswerPrompt("wrong");
    sent_.clear();
    Click(send, "btnSend");
    EXPECT_EQ(send.Get("pnlLink").caption, "Not Linked");
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].substr(0, 28), "QUORIN Communications Error|") << errors_[0];
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"Set Link Filename " + env_->ServerPath("host.lin") + ";",
                                        "Link ;", "COMM DROP;", "Remote Q Banks;"}));
    EXPECT_NE(Transcript().find("# log-in refused"), std::string::npos) << Transcript();
}

}  // namespace
}  // namespace quorin::frontend::dialogs
