// The command window: the result text kept within its size at a line end, the history of
// commands, and the window as a console on a real engine driven headless.
#include "graph/editor/execute_spooler.h"

#include "graph/editor/chart_test_util.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

using testing::ChartSessionTest;

// Calls the function directly, with no form or engine. The table covers the exact boundaries and
// the long text below covers a cut in the middle of many lines.
TEST(AppendSpooledText, KeepsTheEndOfTheOldTextFromALineStart) {
    const std::string lines = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "line " + std::to_string(10000 + i) + "\r\n";  // 12 characters a line
        return text;
    }();
    struct append_case {
        const char* what;
        std::string old_text;
        std::string text;
        std::string expected;
    };
    // With CR LF and "new" taking 5 characters, 27995 old ones make exactly 28000 and all stay.
    // One more is over the limit, and since that text has no line end to cut at, the whole old
    // text goes.
    const append_case cases[] = {
        {"empty text", "\r\nold", "", "\r\nold"},
        {"room enough", "\r\nold", "new", "\r\nold\r\nnew"},
        {"exactly full", std::string(27995, 'a'), "new", std::string(27995, 'a') + "\r\nnew"},
        {"no line end to cut at", std::string(27996, 'a'), "new", "\r\nnew"},
        {"cut after a line end", "ab\ncd\nef", "", "ab\ncd\nef"},
    };
    for (const append_case& c : cases)
        EXPECT_EQ(AppendSpooledText(c.old_text, c.text), c.expected) << c.what;

    // At most 27995 of the 30000 characters may stay, so the earliest cut is at offset 2005. The
    // next line starts at 2016, which keeps 27984 characters, or 2332 whole lines.
    const std::string long_text = lines.substr(0, 30000);  // 2500 whole lines
    const std::string after = AppendSpooledText(long_text, "new");
    EXPECT_LE(after.size(), LongestSpoolText);
    EXPECT_EQ(after.substr(after.size() - 5), "\r\nnew");
    // What is kept begins at a line start and ends as the old text did.
    const std::string kept = after.substr(0, after.size() - 5);
    // A backward search from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(kept.rfind("line ", 0), 0u) << kept.substr(0, 20);
    // The kept part must be an unchanged tail of the old text, not merely something of the right
    // shape.
    EXPECT_EQ(long_text.substr(long_text.size() - kept.size()), kept);
    EXPECT_GT(kept.size(), LongestSpoolText - 5 - 12) << "no more than one line too many goes";
}

// Drives the spooler's own window headless. Combo and Window look the controls up through the
// spooler on each call, so they work before, during and after the modal run.
class SpoolerTest : public ChartSessionTest {
  protected:
    ui::ComboBox& Combo() { return spooler_->form().Get<ui::ComboBox>("cboCommand"); }
    ui::Form& Window() { return spooler_->form(); }

    // Opens the window as a console and types each command into it.
    void TypeCommands(const std::vector<std::string>& commands) {
        // The handler has to be registered before Execute, which shows the window modally and
        // returns only once it is closed. All typing and the closing click therefore happen inside
        // the handler.
        driver_->OnModal(SpoolerFormName, [&](ui::Form& form) {
            EXPECT_TRUE(form.Get("cboCommand").enabled());
            for (const std::string& command : commands) {
                Combo().SetText(command);
                driver_->Click(form.Get("btnExecute"));
            }
            // The button reads "Cancel" until a command has run and "Close" from then on.
            EXPECT_EQ(form.Get("btnCancel").caption, commands.empty() ? "Cancel" : "Close");
            driver_->Click(form.Get("btnCancel"));
        });
        spooler_->Execute(*connection_);
    }
};

TEST_F(SpoolerTest, TypedCommandIsEchoedWithItsOutputAndTheWindowHidesOnClose) {
    ConnectLocal();
    EXPECT_FALSE(Window().Get("cboCommand").enabled()) << "not a console yet";
    TypeCommands({"TELL 'typed here';"});
    EXPECT_NE(Spooled().find("\r\n==> TELL 'typed here';\r\ntyped here\r\n"), std::string::npos)
        << Spooled();
    // Closing only hides the window. The console controls go back to their disabled state and the
    // caption is reset, while the command history stays.
    EXPECT_FALSE(Window().visible());
    EXPECT_TRUE(Window().loaded());
    EXPECT_FALSE(Window().Get("cboCommand").enabled());
    EXPECT_FALSE(Window().Get("btnExecute").enabled());
    EXPECT_EQ(Window().Get("btnCancel").caption, "Cancel");
    EXPECT_EQ(Combo().List(0), "TELL 'typed here';");
}

TEST_F(SpoolerTest, ExecuteIsEnabledOnlyWithTextToRun) {
    ConnectLocal();
    driver_->OnModal(SpoolerFormName, [&](ui::Form& form) {
        Combo().SetText("");
        EXPECT_FALSE(form.Get("btnExecute").enabled());
        Combo().SetText("T");
        EXPECT_TRUE(form.Get("btnExecute").enabled());
        driver_->Click(form.Get("btnCancel"));
    });
    spooler_->Execute(*connection_);
}

// One command more than HistoryLength is typed, so "command 1" must fall out and index 19 must
// hold "command 2".
TEST_F(SpoolerTest, HistoryKeepsTheTwentyNewestCommandsNewestFirst) {
    ConnectLocal();
    std::vector<std::string> commands;
    for (int i = 1; i <= 21; ++i)
        commands.push_back("TELL 'command " + std::to_string(i) + "';");
    TypeCommands(commands);
    ASSERT_EQ(Combo().list_count(), HistoryLength);
    EXPECT_EQ(Combo().List(0), "TELL 'command 21';");
    EXPECT_EQ(Combo().List(HistoryLength - 1), "TELL 'command 2';");
    EXPECT_EQ(Combo().FindItem("Q QUORIN;"), -1) << "the oldest went first";
}

TEST_F(SpoolerTest, LongSessionIsCutAtALineEndToItsSize) {
    ConnectLocal();
    // More output than one exchange carries: the window asks once whether to go on.
    driver_->AnswerBox(platform::AnswerYes, "Continue output?");
    // Each output line is 31 characters with its CR LF, so 1200 of them make 37200 and cannot fit
    // in 28000.
    TypeCommands(
        {"FOR I = 1 TO 1200; TELL 'a line of output, one of many'; END;", "TELL 'the last';"});
    const std::string text = Spooled();
    EXPECT_LE(text.size(), LongestSpoolText);
    // The lower bound catches a cut that throws away much more than one line.
    EXPECT_GT(text.size(), LongestSpoolText - 200);
    EXPECT_EQ(text.substr(text.size() - 10), "the last\r\n");
    // The kept text begins at a line start: a whole line of the long output.
    EXPECT_EQ(text.rfind("a line of output, one of many\r\n", 0), 0u) << text.substr(0, 60);
}

// Leaves by the window's own close command, not the button, and must end in the same hidden but
// loaded state.
TEST_F(SpoolerTest, ClosingFromTheControlMenuKeepsTheWindowLoaded) {
    ConnectLocal();
    driver_->OnModal(SpoolerFormName, [&](ui::Form& form) { driver_->Close(form); });
    spooler_->Execute(*connection_);
    EXPECT_TRUE(Window().loaded());
    EXPECT_FALSE(Window().visible());
}

}  // namespace
}  // namespace quorin::chart
