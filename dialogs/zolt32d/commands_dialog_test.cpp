// The command console headless: scripted engine replies for prompts, graph refusals, failures
// and the line limit; the history keys; the output actions; and one session on a real engine.
#include "dialogs/zolt32d/commands_dialog.h"

#include <gtest/gtest.h>

#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/clipboard.h"

namespace quorin::dialogs {
namespace {

using namespace testing;

// Drives the console dialog without a window: a test queues what it will do in the form with
// OnModal, then calls DoCommands, which runs those steps while the form is open. Run types a
// command and presses Execute, and Output and Command read the two boxes back. In most tests a
// ScriptedEngine hands out its replies in order and records the commands it was sent, so both
// sides of the exchange can be compared. Answers to boxes, prompts and menus must be queued before
// the action that raises them. The last fixture starts a real engine instead.
class CommandsTest : public DialogsTest {
  protected:
    ConnectType& Offline() {
        offline_.Style = 1;
        std::snprintf(offline_.AppName, sizeof offline_.AppName, "CONSOLE");
        return offline_;
    }
    // Types the command into the console and presses Execute.
    void Run(ui::Form& form, const std::string& command) {
        // A refused or failed command stays in the box, so the box is emptied first; otherwise the
        // new command would meet the old text.
        auto& edit = form.Get<ui::TextBox>("txtCommand");
        edit.SetText("");
        driver().Type(edit, command);
        driver().Click(form.Get("btnExecute"));
    }
    static std::string Output(ui::Form& form) { return form.Get<ui::TextBox>("txtOutput").text(); }
    static std::string Command(ui::Form& form) {
        return form.Get<ui::TextBox>("txtCommand").text();
    }
    ConnectType offline_;
};

TEST_F(CommandsTest, OutputLinesPromptsAndTheHistory) {
    // The replies are used one per send. The line broken off as "first li" is completed by the
    // next reply's "ne", and the bell character after it must not reach the output box.
    ScriptedEngine engine({
        {"first li", "", 6},
        {"ne\x07\nsecond\npart", "Bank?", 1},
        {"", "Version?", 1},
        {"", "", 0},
        {"done\n", "", 0},
    });
    int prompts = 0;
    driver().OnModal(CommandsForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Commands");
        auto& edit = form.Get<ui::TextBox>("txtCommand");
        // Up on an empty history does nothing; blanks alone ask for a command.
        driver().Keys(form, "{UP}");
        EXPECT_EQ(Command(form), "");
        driver().AnswerBox(platform::AnswerOk, "Enter a command.");
        Run(form, "   ");
        EXPECT_EQ(Output(form), "");
        // The refused blanks are left as typed and nothing is echoed.
        EXPECT_EQ(Command(form), "   ");
        for (const char* answer : {"A", "B"}) {
            // The answer is captured by value because the handler runs later, inside Run, when the
            // loop variable is gone; the counter is shared by reference.
            driver().OnModal(PromptForm, [&, answer](ui::Form& prompt) {
                ++prompts;
                driver().Type(prompt.Get("txtValue"), std::string("  ") + answer);
                driver().Click(prompt.Get("btnOK"));
            });
        }
        Run(form, "  ASK;  ");
        EXPECT_EQ(Output(form), "\r\n => ASK;\r\nfirst line\r\nsecond\r\npart\r\n");
        EXPECT_EQ(Command(form), "");
        Run(form, "PRINT X;");
        driver().Focus(edit);
        driver().Keys(form, "{UP}");
        EXPECT_EQ(Command(form), "PRINT X;");
        driver().Keys(form, "{UP}");
        // The history keeps the trimmed command with the trimmed prompt answers joined on: "ASK;"
        // answered by "  A" and "  B" is recalled as "ASK; A B".
        EXPECT_EQ(Command(form), "ASK; A B");
        // A further Up at the oldest entry stays there.
        driver().Keys(form, "{UP}");
        EXPECT_EQ(Command(form), "ASK; A B");
        driver().Keys(form, "{DOWN}");
        EXPECT_EQ(Command(form), "PRINT X;");
        // Down past the newest entry empties the command box, and another Down leaves it empty.
        driver().Keys(form, "{DOWN}");
        EXPECT_EQ(Command(form), "");
        driver().Keys(form, "{DOWN}");
        EXPECT_EQ(Command(form), "");
        driver().Keys(form, "{UP}");
        driver().Click(form.Get("btnClearCommand"));
        EXPECT_EQ(Command(form), "");
        // The button brings back the newest command even after the box was cleared in the middle
        // of browsing.
        driver().Click(form.Get("btnLastCommand"));
        EXPECT_EQ(Command(form), "PRINT X;");
        driver().Click(form.Get("btnClose"));
    });
    ConnectType& s = Offline();
    DoCommands(&s);
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(engine.done());
    // The empty second command fetches the rest of the unfinished reply. Prompt answers go to the
    // engine with their leading blanks, unlike in the history.
    EXPECT_EQ(engine.commands, (std::vector<std::string>{"ASK;", "", "  A", "  B", "PRINT X;"}));
    EXPECT_EQ(engine.output_sizes.front(), ConsoleAreaSize);
}

TEST_F(CommandsTest, GraphsAreRefusedAndAFailureKeepsTheCommand) {
    // The first two replies serve GRAPH X;, the last two PRINT Y;, where the fourth value of the
    // final reply, 5, makes the call fail.
    ScriptedEngine engine({
        {"before\n", "GRAPH REQUEST", 4},
        {"after\n", "", 0},
        {"partial", "", 6},
        {"", "", 0, 5},
    });
    driver().OnModal(CommandsForm, [&](ui::Form& form) {
        driver().AnswerBox(platform::AnswerOk, "Graph is not allowed");
        Run(form, "GRAPH X;");
        EXPECT_EQ(Output(form), "\r\n => GRAPH X;\r\nbefore\r\nafter\r\n");
        Run(form, "PRINT Y;");
        // The output so far stays, the unfinished line is not added, the command stays.
        EXPECT_EQ(Output(form), "\r\n => GRAPH X;\r\nbefore\r\nafter\r\n\r\n => PRINT Y;\r\n");
        EXPECT_EQ(Command(form), "PRINT Y;");
        driver().Focus(form.Get("txtCommand"));
        // The failed PRINT Y; was not entered in the history, so Up goes straight to the graph
        // command.
        driver().Keys(form, "{UP}");
        EXPECT_EQ(Command(form), "GRAPH X;");
        driver().Click(form.Get("btnClose"));
    });
    ConnectType& s = Offline();
    DoCommands(&s);
    // The graph refusal is the single box of the session; the failure raises none here.
    ASSERT_EQ(driver().boxes().size(), 1u);
    // The refused graph request is answered with an empty command, after which the engine goes on
    // and delivers "after".
    EXPECT_EQ(engine.commands, (std::vector<std::string>{"GRAPH X;", "", "PRINT Y;", ""}));
}

TEST_F(CommandsTest, TheBoxIsClearedPastFiveHundredLines) {
    std::string lines;
    // 498 is the limit of 500 less the empty line and the echo that the console adds itself.
    for (int i = 0; i < 498; ++i)
        lines += "x\n";
    ScriptedEngine engine({{lines, "", 0}, {"y\n", "", 0}, {"z\n", "", 0}});
    driver().OnModal(CommandsForm, [&](ui::Form& form) {
        Run(form, "ONE;");
        // An empty line, the echo and 498 lines: 500 lines, kept.
        Run(form, "TWO;");
        // The 12 characters are the first echo with its line ends, 2 + 8 + 2, which shows that
        // TWO; did not clear the box.
        EXPECT_EQ(Output(form).substr(0, 12), "\r\n => ONE;\r\n");
        // TWO; added an empty line, its echo and "y", making 503 lines, so this command clears the
        // box first. After a clear the echo starts without the empty line.
        Run(form, "THREE;");
        EXPECT_EQ(Output(form), " => THREE;\r\nz\r\n");
        driver().Click(form.Get("btnClose"));
    });
    ConnectType& s = Offline();
    DoCommands(&s);
}

TEST_F(CommandsTest, TheOutputIsCopiedSavedAndStyledFromItsMenu) {
    ScriptedEngine engine({{"value 1\n", "", 0}});
    driver().OnModal(CommandsForm, [&](ui::Form& form) {
        Run(form, "PRINT A;");
        auto& box = form.Get<ui::TextBox>("txtOutput");
        // The menu choice and the box's answer are queued first, because the right click below
        // opens the menu and runs the copy before it returns.
        driver().AnswerPopup("mnuCopy");
        driver().AnswerBox(platform::AnswerOk, "Copy to Clipboard completed.");
        driver().Mouse(box, ui::RightButton, 0, 10, 10);
        EXPECT_EQ(ui::TheClipboard().GetText(), "\r\n => PRINT A;\r\nvalue 1\r\n");
        driver().AnswerFile((work_ / "console.lst").string());
        driver().AnswerBox(platform::AnswerOk, "File saved.");
        driver().Click(form.Get("btnSave"));
        ui::Font font;
        font.name = "Courier New";
        font.size = 12;
        driver().AnswerFont(font, ui::Rgb(0, 128, 0));
        driver().Click(form.Get("btnFont"));
        EXPECT_EQ(box.font.name, "Courier New");
        // A folder in the file's place cannot be written.
        std::filesystem::create_directories(work_ / "taken.lst");
        driver().AnswerFile((work_ / "taken.lst").string());
        driver().AnswerBox(platform::AnswerOk, "Cannot create file.");
        driver().Click(form.Get("btnSave"));
        driver().Click(form.Get("btnClose"));
    });
    ConnectType& s = Offline();
    DoCommands(&s);
    // The refused save to the folder left the earlier file as it was, with the box's CR LF line
    // ends.
    EXPECT_EQ(ReadAll(work_ / "console.lst"), "\r\n => PRINT A;\r\nvalue 1\r\n");
    // The next console takes the font from the profile.
    ScriptedEngine none({});
    driver().OnModal(CommandsForm, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtOutput").font.name, "Courier New");
        EXPECT_EQ(form.Get<ui::TextBox>("txtOutput").fore_color, ui::Rgb(0, 128, 0));
        driver().Click(form.Get("btnClose"));
    });
    DoCommands(&s);
}

// Runs the console against a started engine; session_ then takes the place of the hand-made
// offline session.
class EngineCommandsTest : public DialogsTest {
  protected:
    void SetUp() override {
        // The base fixture is set up before the engine is started.
        DialogsTest::SetUp();
        StartEngine();
    }
};

TEST_F(EngineCommandsTest, CommandsRunOnTheEngine) {
    std::string shown;
    driver().OnModal(CommandsForm, [&](ui::Form& form) {
        auto& edit = form.Get<ui::TextBox>("txtCommand");
        driver().Type(edit, "SET FREQ A; SET PERIOD 2001 2002; SERIES CX = 3, 4; PRINT CX;");
        // Enter in the command box runs the line just as the Execute button does.
        driver().Keys(form, "{ENTER}");
        // The text is copied out while the form is still open, for the checks after DoCommands has
        // returned.
        shown = form.Get<ui::TextBox>("txtOutput").text();
        driver().Click(form.Get("btnClose"));
    });
    DoCommands(session_);
    EXPECT_NE(shown.find(" => SET FREQ A;"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2002"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace quorin::dialogs
