// The port's ask entry: an empty port has no client to ask, a filled one passes the text, the
// mode and the client's answer through, and the console host answers that no client is there.
#include "kernel/client_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/console_test_util.h"

namespace quorin {
namespace {

// What the fake client last received; the mode starts at -1, a value none of the cases sends, so
// an entry that was not called shows.
struct asked_record {
    std::string text;
    std::int32_t mode = -1;
    int calls = 0;
};
asked_record Asked;

// Stands in for a client: a null text is recorded as "(none)", the text "fail" gets an error line
// as its answer, and other texts get ";1;2". It returns true even for "fail", since an error line
// is still an answer.
bool AnswerFromFakeClient(text_type text, std::string& answer, std::int32_t mode) {
    Asked.text = text == nullptr ? "(none)" : TextToString(text);
    Asked.mode = mode;
    ++Asked.calls;
    answer = Asked.text == "fail" ? " ** cannot draw" : ";1;2";
    return true;
}

class ClientPortAskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        // The port is one global, so each test's changes to its entries are undone in TearDown.
        saved_ = ClientPort;
        Asked = asked_record{};
    }
    void TearDown() override { ClientPort = saved_; }

  private:
    client_port_type saved_;
};

TEST_F(ClientPortAskTest, AnEmptyEntryHasNoClientToAskAndLeavesNoStaleAnswer) {
    ClientPort.ask = nullptr;
    // Filled beforehand to show that AskClientPort clears the answer even when it has no entry to
    // call.
    std::string answer = "left over";
    text_lease text(StringToText("GRAPH"));
    DetachText(text.get());
    EXPECT_FALSE(AskClientPort(text.get(), answer, 4));
    EXPECT_EQ(answer, "");
}

TEST_F(ClientPortAskTest, AFilledEntryCarriesTextModeAndAnswer) {
    ClientPort.ask = AnswerFromFakeClient;
    struct ask_case {
        const char* text;  // nullptr: no text at all
        std::int32_t mode;
        std::string expected_text;
        std::string expected_answer;
    };
    const ask_case cases[] = {
        {"GRAPH\tone", 4, "GRAPH\tone", ";1;2"},
        {"fail", 100, "fail", " ** cannot draw"},
        {nullptr, 106, "(none)", ";1;2"},
    };
    for (const ask_case& c : cases) {
        text_lease text(c.text == nullptr ? nullptr : StringToText(c.text));
        DetachText(text.get());
        std::string answer = "left over";
        EXPECT_TRUE(AskClientPort(text.get(), answer, c.mode)) << c.expected_text;
        EXPECT_EQ(Asked.text, c.expected_text);
        EXPECT_EQ(Asked.mode, c.mode);
        EXPECT_EQ(answer, c.expected_answer);
        // The two sides must differ: for "fail" they are false and true, for the null text true
        // and false.
        EXPECT_NE(text.get() == nullptr, c.text != nullptr) << "the caller keeps its text";
    }
    EXPECT_EQ(Asked.calls, 3);
}

TEST_F(ClientPortAskTest, TheConsoleHostFillsTheEntryAndHasNoClientToAsk) {
    InstallClientPort();
    ASSERT_NE(ClientPort.ask, nullptr);
    // TearDown restores only the port, so this test puts the console state back itself.
    const client_console_type saved = ClientConsole;
    ClientConsole.mode = ServerConsole;
    text_lease text(StringToText("GRAPH"));
    DetachText(text.get());
    std::string answer = "left over";
    // Here the entry is set, so the false comes from the host's own function and not from the null
    // check.
    EXPECT_FALSE(AskClientPort(text.get(), answer, 4));
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(ClientOverLink());
    ClientConsole = saved;
}

TEST_F(ClientPortAskTest, WithoutTheEntryNoClientIsOverTheLink) {
    ClientPort.over_link = nullptr;
    EXPECT_FALSE(ClientOverLink());
    // A lambda without captures converts to the plain function pointer the entry holds.
    ClientPort.over_link = [] { return true; };
    EXPECT_TRUE(ClientOverLink());
}

}  // namespace
}  // namespace quorin
