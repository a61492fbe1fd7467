// The output box's text as the driver appends to it, and the typed-command history.
#include "modeldrv/core/main_window_text.h"

#include <gtest/gtest.h>

namespace quorin::modeldrv {
namespace {

// Checks the text and caret of an output box append against a table of cases, then drives the
// command history through adding, recall in both directions and clearing. Boxes and histories are
// built afresh, so no state passes between tests. The expected entries depend on recall starting
// at position 1, which makes the first Up show entry 2.
TEST(WriteCommandOutputTest, BlocksAppendUntilTheBoxWouldPass8192Characters) {
    struct case_type {
        const char* what;
        std::string before;
        std::string command;
        std::string output;
        std::string after;
        std::size_t caret;
    };
    // 8000 + 300 + 2 = 8302 is past the limit, so the case built on these two texts keeps the new
    // block alone.
    const std::string full(8000, 'x');
    const std::string big(300, 'y');
    const std::string edge(8192 - 2 - 3, 'e');  // 3 + 2 + 8187 = 8192: still fits
    const case_type cases[] = {
        {"into an empty box", "", "print a;", "1", " => print a;\r\n1", 0},
        {"output alone", "", "", "hello", "hello", 0},
        {"after earlier text", "old", "print a;", "1", "old\r\n => print a;\r\n1", 6},
        {"8000 then 300", full, "", big, big, 0},
        {"exactly at the limit", "abc", "", edge, "abc\r\n" + edge, 6},
        {"one past the limit", "abcd", "", edge, edge, 0},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.what);
        output_box_type box{c.before, 0};
        WriteCommandOutput(box, c.command, c.output);
        EXPECT_EQ(box.text, c.after);
        EXPECT_EQ(box.caret, c.caret);
        EXPECT_LE(box.text.size(), OutputBoxLimit);
    }
}

// cmd1 and cmd2 fall off the end, which leaves cmd12 as entry 1 and cmd3 as entry 10.
TEST(CommandHistoryTest, TwelveCommandsKeepTheLastTen) {
    CommandHistory history;
    for (int i = 1; i <= 12; ++i)
        history.Add("cmd" + std::to_string(i) + ";");
    EXPECT_EQ(history.Entry(1), "cmd12;");
    EXPECT_EQ(history.Entry(10), "cmd3;");
    std::string shown;
    // Nine steps take the position from 1 to 10.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(history.RecallOlder(shown));
    EXPECT_EQ(shown, "cmd3;");
    EXPECT_EQ(history.position(), 10);
    // Up at the oldest shows it again.
    ASSERT_TRUE(history.RecallOlder(shown));
    EXPECT_EQ(shown, "cmd3;");
    ASSERT_TRUE(history.RecallNewer(shown));
    EXPECT_EQ(shown, "cmd4;");
}

TEST(CommandHistoryTest, RecallStopsAtTheFirstEmptyEntry) {
    CommandHistory history;
    std::string shown = "untouched";
    // With no commands stored, both directions report that there is nothing to show.
    EXPECT_FALSE(history.RecallOlder(shown));
    EXPECT_FALSE(history.RecallNewer(shown));
    history.Add("a;");
    history.Add("b;");
    EXPECT_TRUE(history.RecallOlder(shown));
    EXPECT_EQ(shown, "a;");
    // Entry 3 is empty, so the step is refused and the position stays at 2.
    EXPECT_FALSE(history.RecallOlder(shown));
    EXPECT_EQ(history.position(), 2);
    EXPECT_TRUE(history.RecallNewer(shown));
    EXPECT_EQ(shown, "b;");
    EXPECT_TRUE(history.RecallNewer(shown));  // at 1: shows entry 1 again
    EXPECT_EQ(shown, "b;");
    history.Clear();
    EXPECT_EQ(history.Entry(1), "");
    EXPECT_EQ(history.position(), 1);
}

TEST(CommandHistoryTest, ACommandIsRecalledAsItWasTyped) {
    const char* typed[] = {
        "PRINT 'Gross Domestic Product';",
        "OBEY /home/Ann/Models/Run.CMD;",
        "ASSIGN <GLOBAL> X LITERAL 'MixedCase';",
    };
    for (const char* command : typed) {
        CommandHistory history;
        history.Add(command);
        // The second command pushes the typed one to entry 2, where the first Up finds it.
        history.Add("next;");
        std::string shown;
        ASSERT_TRUE(history.RecallOlder(shown));
        EXPECT_EQ(shown, command);
    }
}

}  // namespace
}  // namespace quorin::modeldrv
