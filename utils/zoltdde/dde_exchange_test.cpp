// ZoltDde against the conversation test peer: execute, poke and request with their result
// files, the time-out, the request files it refuses, the window's status line, and the program
// itself run silently in a folder as the invoke objects run it.
#include "utils/zoltdde/dde_exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "invoke/dde_bridge.h"
#include "platform/dde/dde.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_test_util.h"
#include "utils/zoltdde/dde_test_peer_util.h"
#include "utils/zoltdde/dde_window.h"

namespace quorin::utils {
namespace {

using testing::PeerFolder;

std::string Header(const std::string& operation, const std::string& timeout,
                   const std::string& topic, const std::string& item) {
    return operation + "\r\n" + timeout + "\r\n" + topic + "\r\n" + item + "\r\n";
}

// The request's four header lines as the result file repeats them.
std::string FirstFourLines(const std::string& text) {
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i)
        at = text.find("\r\n", at) + 2;
    return text.substr(0, at);
}

class ZoltDde : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(peer_.ready());
        topic_ = peer_.service() + "|Test";
    }
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().Reset();
        UiTest::TearDown();
    }
    // Runs the silent exchange on the request; the result file's text ("" when none).
    std::string Run(const std::string& request, bool expect_written = true) {
        peer_.WriteRequest(request);
        EXPECT_EQ(RunSilently(peer_.work()), expect_written) << request;
        return peer_.HasResult() ? peer_.Result() : "";
    }
    std::string PeerValue(const std::string& item) {
        dde::Conversation conversation;
        std::string data;
        EXPECT_EQ(conversation.Open(peer_.service(), "Test"), 0);
        EXPECT_EQ(conversation.Request(item, data), 0) << item;
        return data;
    }

    PeerFolder peer_{"zoltdde" + std::to_string(::getpid())};
    std::string topic_;
};

TEST_F(ZoltDde, ExecutePokeAndRequestWriteTheirResults) {
    // Execute sends the data without its final line end.
    const std::string execute = Header("DDEExecute", "50", topic_, "") + "print gdp\r\n";
    EXPECT_EQ(Run(execute), Header("DDEExecute", "50", topic_, "") + "OK\r\n");
    EXPECT_EQ(PeerValue("Last"), "print gdp");

    // Poke: data lines each end with CR LF, and inner line breaks stay.
    const std::string poke = Header("DDEPoke", "50", topic_, "Block") + "1990 1.5\r\n1991 2.5\r\n";
    EXPECT_EQ(Run(poke), Header("DDEPoke", "50", topic_, "Block") + "OK\r\n");
    EXPECT_EQ(PeerValue("Block"), "1990 1.5\r\n1991 2.5\r\n");

    // A request with only the four lines: the answer without its final CR LF.
    EXPECT_EQ(Run(Header("DDERequest", "50", topic_, "Block")),
              Header("DDERequest", "50", topic_, "Block") + "1990 1.5\r\n1991 2.5\r\n");
    // An empty poke still sends a line end.
    Run(Header("DDEPoke", "50", topic_, "Empty"));
    EXPECT_EQ(PeerValue("Empty"), "\r\n");
}

TEST_F(ZoltDde, FailedStepsWriteAnEmptyResult) {
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"letters in the time-out", Header("DDEExecute", "5x", topic_, "") + "x\r\n"},
        {"letters in a request's time-out", Header("DDERequest", "abc", topic_, "Last")},
        {"a poke refused", Header("DDEPoke", "50", topic_, "ReadOnly") + "x\r\n"},
        {"an item the server lacks", Header("DDERequest", "50", topic_, "NoSuchItem")},
        {"no such program", Header("DDEExecute", "50", "NoSuchProgram|Test", "") + "x\r\n"},
        {"a topic without its bar", Header("DDEExecute", "50", "Test", "") + "x\r\n"},
        {"past the time-out", Header("DDEExecute", "3", topic_, "") + "sleep 700\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.request), FirstFourLines(c.request) + "\r\n") << c.name;
    }
}

TEST_F(ZoltDde, RequestFilesItRefusesLeaveNoResult) {
    Run(Header("DDEExecute", "50", topic_, "") + "first\r\n");
    ASSERT_TRUE(peer_.HasResult());
    // An earlier result goes first, whatever happens next.
    for (const std::string& request :
         {Header("ddeexecute", "50", topic_, "") + "x\r\n", std::string("DDEExecute\r\n50\r\n"),
          Header("DDEAdvise", "50", topic_, "Last")}) {
        EXPECT_EQ(Run(request, false), "") << request;
        EXPECT_FALSE(peer_.HasResult());
    }
    EXPECT_EQ(PeerValue("Last"), "first") << "nothing was sent";
}

TEST_F(ZoltDde, TheWindowReportsOnItsStatusLine) {
    DdeWindow window(peer_.work());
    window.RegisterForms();
    ui::Form& form = window.Load();
    form.Show();
    EXPECT_EQ(form.caption, "Quorin DDE Interface");
    EXPECT_EQ(form.Get("lblStatus").caption, "Ready");
    EXPECT_EQ(form.left, (form.app().screen_width() - 5100) / 2);
    EXPECT_EQ(form.top, (form.app().screen_height() - 3780) / 4);
    driver().Type(form.Get("txtDDE"), "typed");
    EXPECT_EQ(form.Get<ui::TextBox>("txtDDE").text(), "") << "typed keys are dropped";

    peer_.WriteRequest(Header("DDERequest", "50", topic_, "NoSuchItem"));
    driver().Click(form.Get("btnExecute"));
    EXPECT_EQ(form.Get("lblStatus").caption, "DDE completed") << "a failed step still writes";
    peer_.WriteRequest("DDERequest\r\n");
    driver().Click(form.Get("btnExecute"));
    EXPECT_EQ(form.Get("lblStatus").caption, "DDE failed");
    driver().Click(form.Get("btnClose"));
    EXPECT_FALSE(form.loaded());
}

TEST(ZoltDdeRuns, OnlyDashSStartsTheWindow) {
    const struct {
        const char* line;
        bool interactive;
    } cases[] = {{"-s", true}, {" -S ", true}, {"", false}, {"-s x", false}, {"s", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsInteractiveRun(c.line), c.interactive) << c.line;
}

TEST(ZoltDdeProgram, ASilentRunServesTheRequestOfItsFolder) {
    PeerFolder peer("zoltddeprog" + std::to_string(::getpid()));
    ASSERT_TRUE(peer.ready());
    const std::string topic = peer.service() + "|Test";
    peer.WriteRequest(Header("DDEExecute", "50", topic, "") + "from the program\r\n");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, peer.work().c_str());
    char* argv[] = {const_cast<char*>(QUORIN_ZOLTDDE), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, QUORIN_ZOLTDDE, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(peer.Result(), Header("DDEExecute", "50", topic, "") + "OK\r\n");
}

// What the invoke objects' DDE commands do: a request file in a private folder, the bridge
// found along PATH and waited for, its answer read back.
TEST(ZoltDdeProgram, ServesTheInvokeObjectsRequests) {
    PeerFolder peer("zoltddeinv" + std::to_string(::getpid()));
    ASSERT_TRUE(peer.ready());
    const std::string topic = peer.service() + "|Test";
    const std::string program = QUORIN_ZOLTDDE;
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (program.substr(0, program.rfind('/')) + ":" + saved_path).c_str(), 1);
    std::string result;
    EXPECT_TRUE(invoke::RunDdeRequest("DDEPoke", 50, topic, "Rows", "a\r\nb", result));
    EXPECT_EQ(result, "OK");
    EXPECT_TRUE(invoke::RunDdeRequest("DDERequest", 50, topic, "Rows", "", result));
    EXPECT_EQ(result, "a\r\nb");
    EXPECT_FALSE(invoke::RunDdeRequest("DDERequest", 50, topic, "NoSuchItem", "", result));
    ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
}  // namespace quorin::utils
