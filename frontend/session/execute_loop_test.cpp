// The execute loop against the real engine: the flags, the reply modes the engine sends
// (prompts, errors, a full output area), the prompt form, the scratch log and the large-output
// label.
#include "frontend/session/execute_loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "frontend/session/prompt_form.h"
#include "frontend/session/session_test_util.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::SessionTest;

// Runs each test on a locally connected session. The recording host keeps what the loop writes,
// and the driver answers the modal forms and boxes that would otherwise wait for a user.
class ExecuteTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before connecting.
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        // A new recorder after connecting, so that nothing written during the connection counts in
        // a test.
        host_ = testing::RecordingHost();
    }
    // Answers the next prompt form with `answer`, checking what it showed.
    void AnswerPrompt(const std::string& answer, std::string* shown = nullptr,
                      char* mask = nullptr) {
        // The handler runs later, inside Run, so it holds its own copy of the answer. The shown
        // and mask pointers are copied as pointers, and their targets must live until the prompt
        // has been answered.
        driver_->OnModal(PromptFormName, [=, this](ui::Form& form) {
            if (shown != nullptr) *shown = form.Get<ui::Label>("lblPromptString").caption;
            if (mask != nullptr) *mask = form.Get<ui::TextBox>("txtAnswer").password_char;
            EXPECT_EQ(form.caption, "QUORIN Prompt");
            form.Get<ui::TextBox>("txtAnswer").SetText(answer);
            driver_->Click(form.Get("cmdOK"));
        });
    }
};

TEST_F(ExecuteTest, FlagsDecideEchoHistoryOutputAndRefresh) {
    struct flag_case {
        int flags;
        bool echo, history, output, refresh;
    };
    // Each flag is tried alone, then two of them together and then all four, which shows that one
    // bit does not disturb another.
    const flag_case cases[] = {
        {0, true, true, true, false},
        {1, false, true, true, false},
        {2, true, false, true, false},
        {4, true, true, false, false},
        {8, true, true, true, true},
        {1 | 2, false, false, true, false},
        {1 | 2 | 4 | 8, false, false, false, true},
    };
    for (const flag_case& c : cases) {
        host_ = testing::RecordingHost();
        const std::string out = Run("TELL 'flagged';", c.flags);
        EXPECT_EQ(out, c.output ? "flagged\r\n" : "") << c.flags;
        EXPECT_EQ(last_mode_, 0);
        EXPECT_EQ(host_.history, c.history ? "TELL 'flagged';\r\n" : "") << c.flags;
        EXPECT_EQ(host_.output, c.echo ? "\r\n => TELL 'flagged';" : "") << c.flags;
        // The step is "flagged" with its own line end, and the echo adds a second one.
        EXPECT_EQ(host_.echoed, c.echo ? "flagged\r\n\r\n" : "") << c.flags;
        EXPECT_EQ(host_.refreshes, c.refresh ? 1 : 0) << c.flags;
        // Whatever the flags, the loop's state is left for the next caller.
        EXPECT_FALSE(session_.echo);
        EXPECT_FALSE(session_.history);
        EXPECT_FALSE(session_.return_output);
        // Refresh is left on while the other three are left off, whatever the command asked for.
        EXPECT_TRUE(session_.refresh);
    }
}

// NOSUCH ends with mode 2, so its text comes back although the flag suppresses normal output. The
// second command shows that the session is still usable.
TEST_F(ExecuteTest, CommandEndingInErrorGivesItsCleanedTextEvenWithFlagFour) {
    EXPECT_EQ(Run("NOSUCH;", ExecuteNoOutput), "Cannot find: PROCEDURE NOSUCH \r\n");
    EXPECT_EQ(last_mode_, 2);
    EXPECT_EQ(Run("TELL 'next';"), "next\r\n");
}

TEST_F(ExecuteTest, CommandOverSeveralLinesReachesTheEngineAsOne) {
    EXPECT_EQ(Run("TELL\r\n'joined'\t;\r\n"), "joined\r\n");
    // The cleaning turns the tab into a blank and drops the last break, and the history then adds
    // its own line end. The inner break only becomes blanks later, in the loop.
    EXPECT_EQ(host_.history, "TELL\r\n'joined' ;\r\n") << "the history keeps the inner breaks";
    host_ = testing::RecordingHost();
    EXPECT_EQ(Run(" \r\n \t\r\n"), "");
    EXPECT_EQ(host_.history, "") << "nothing is sent";
}

TEST_F(ExecuteTest, PromptIsAnsweredThroughThePromptFormAndRecorded) {
    std::string shown;
    // Starts as a character the form would not show, so the 0 expected below proves that the
    // handler really read the box.
    char mask = 'x';
    AnswerPrompt("MixedCase", &shown, &mask);
    EXPECT_EQ(Run("ACCEPT TYPE LABEL X PROMPT 'Label please?';"), "");
    EXPECT_EQ(last_mode_, 0);
    EXPECT_NE(shown.find("Label please?"), std::string::npos) << shown;
    EXPECT_EQ(mask, 0);
    // The answer is recorded in the case it was typed, with a blank on either side.
    EXPECT_NE(host_.history.find(" MixedCase "), std::string::npos) << host_.history;
    // Asking the engine for its arguments proves that the answer arrived there and not only in the
    // history.
    EXPECT_NE(Run("QUERY ARGS;").find("MixedCase"), std::string::npos);
}

TEST_F(ExecuteTest, PasswordPromptIsMaskedAndKeptOutOfTheHistory) {
    // Starts at 0, the value of an unmasked box, so '*' can only come from the form.
    char mask = 0;
    AnswerPrompt("hush-hush", nullptr, &mask);
    // The odd capitals check that the word is found in any case.
    Run("ACCEPT TYPE LABEL X PROMPT 'Your PassWord?';");
    EXPECT_EQ(mask, '*');
    EXPECT_EQ(host_.history.find("hush-hush"), std::string::npos) << host_.history;
}

TEST_F(ExecuteTest, PromptTextTurnsBackslashesIntoLineBreaks) {
    struct text_case {
        const char* prompt;
        const char* shown;
    };
    // The middle case holds the escaped form: "~\" must come out as one backslash and not as a
    // line break.
    const text_case cases[] = {
        {"one\\two", "one\r\ntwo"},
        {"dir c:~\\data", "dir c:\\data"},
        {"plain", "plain"},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(PromptDisplayText(c.prompt), c.shown) << c.prompt;
    const struct {
        const char* prompt;
        bool recorded;
    } history_cases[] = {{"Value?", true},
                         {"Enter userid:", false},
                         {"password", false},
                         {"Error action (abort, suspend, continue):", false}};
    for (const auto& c : history_cases)
        EXPECT_EQ(PromptAnswerGoesToHistory(c.prompt), c.recorded) << c.prompt;
}

TEST_F(ExecuteTest, ErrorInsideAProcedureAsksForTheActionAndAbortEndsIt) {
    // The engine asks for each line of the procedure in turn.
    for (const char* line : {"TELL 'before';", "NOSUCH;", "END;"})
        AnswerPrompt(line);
    Run("PROCEDURE FAILS;");
    EXPECT_EQ(last_mode_, 0);
    bool error_form = false;
    // For the error question the form shows the action choices in place of the text box and hides
    // Cancel. The first choice is already selected and has put ABORT in the hidden box, so OK
    // alone sends it.
    driver_->OnModal(PromptFormName, [&](ui::Form& form) {
        error_form = form.caption == "QUORIN Error - See Output For Details" &&
                     form.Get("fraAction").visible && !form.Get("txtAnswer").visible &&
                     !form.Get("cmdCancel").visible &&
                     form.Get<ui::OptionButton>("optAction", 0).value();
        EXPECT_EQ(form.Get<ui::TextBox>("txtAnswer").text(), "ABORT");
        driver_->Click(form.Get("cmdOK"));
    });
    const std::string out = Run("FAILS;");
    EXPECT_TRUE(error_form);
    EXPECT_EQ(last_mode_, 2);
    // The question names the three actions, which keeps its answer out of the history.
    EXPECT_EQ(host_.history.find("ABORT"), std::string::npos);
    // The output written before the error was echoed in its own step, so it is looked for in the
    // echo and not in the returned text.
    EXPECT_NE(host_.echoed.find("before"), std::string::npos) << host_.echoed;
    (void)out;
    EXPECT_EQ(Run("TELL 'next';"), "next\r\n");
}

TEST_F(ExecuteTest, NestedCallWhileBusyGetsAnEmptyText) {
    // A value the loop cannot return, so that the empty text below proves the nested call came
    // back.
    std::string nested = "unset";
    driver_->OnModal(PromptFormName, [&](ui::Form& form) {
        // The outer command is waiting in its prompt here with busy set, so the nested one is
        // turned away. The outer one then gets its answer and ends normally.
        nested = Run("TELL 'nested';");
        form.Get<ui::TextBox>("txtAnswer").SetText("x");
        driver_->Click(form.Get("cmdOK"));
    });
    Run("ACCEPT TYPE LABEL X PROMPT 'Label please?';");
    EXPECT_EQ(nested, "");
    EXPECT_FALSE(session_.busy);
    EXPECT_EQ(Run("TELL 'after';"), "after\r\n");
}

TEST_F(ExecuteTest, LongOutputComesInStepsAndTheResultKeepsTheLastWithinTheCap) {
    // Each line is 25 characters and a line end, so 400 lines make 10800 characters, more than the
    // 8192 that one step can carry.
    const std::string command = "FOR I = 1 TO 400; TELL 'a line of the long output'; END;";
    const std::string out = Run(command);
    EXPECT_EQ(last_mode_, 0);
    EXPECT_GT(host_.echo_calls, 1) << "the output came in several steps";
    EXPECT_GT(host_.echoed.size(), std::size_t{StepOutputSize});
    EXPECT_LE(out.size(), std::size_t{StepOutputSize});
    EXPECT_FALSE(out.empty());
    // Only the last step is returned: the echo ends with it.
    const std::string tail = out + "\r\n";
    // Checked as fatal because the subtraction below would wrap round if the echo were shorter
    // than the tail.
    ASSERT_GE(host_.echoed.size(), tail.size());
    EXPECT_EQ(host_.echoed.substr(host_.echoed.size() - tail.size()), tail);
    ASSERT_FALSE(host_.labels.empty());
    EXPECT_TRUE(host_.labels.back());

    // The scratch log holds every step's output in order, in the user's own folder.
    EXPECT_EQ(session_.last_output_path, TempFilePath(LastCommandLog));
    // The log and the recorded echo both add one line end after each step, so they can be compared
    // whole.
    const std::string log = ReadWhole(session_.last_output_path);
    EXPECT_TRUE(log == host_.echoed) << "the log holds every step in order";
    struct stat st {};
    ASSERT_EQ(::stat(TempDirectory().c_str(), &st), 0);
    // Only the owner may read, write or enter the folder that holds the log.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ExecuteTest, OutputLabelShowsFromAHundredAndOneLines) {
    struct label_case {
        int lines;
        int flags;
        bool shown;
    };
    // The count is the lines plus 2: 99 gives 101 and shows the label, 98 gives 100 and does not.
    // Without echo no lines are counted, so even 150 stay below the limit.
    const label_case cases[] = {{99, 0, true}, {98, 0, false}, {150, ExecuteNoEcho, false}};
    for (const label_case& c : cases) {
        host_ = testing::RecordingHost();
        Run("FOR I = 1 TO " + std::to_string(c.lines) + "; TELL 'x'; END;", c.flags);
        // The label is set once for each command, also when it is to be hidden.
        ASSERT_EQ(host_.labels.size(), 1u);
        EXPECT_EQ(host_.labels[0], c.shown) << c.lines;
    }
}

TEST_F(ExecuteTest, ScratchLogPlantedAsALinkIsNotFollowed) {
    const std::string log = TempFilePath(LastCommandLog);
    const fs::path victim = folder_ / "victim.txt";
    { std::ofstream(victim) << "keep me"; }
    // The form with an error code does not throw, so it does not matter whether an earlier test
    // left a log behind.
    std::error_code ignored;
    fs::remove(log, ignored);
    fs::create_symlink(victim, log);
    // Removing the name takes away the link and not the file it points to, so the log becomes a
    // new file and the victim keeps its text.
    EXPECT_EQ(Run("TELL 'logged';"), "logged\r\n");
    EXPECT_EQ(ReadWhole(victim.string()), "keep me");
    fs::remove(log, ignored);
}

TEST_F(ExecuteTest, NotConnectedRefusesWithItsBox) {
    // A session of its own that was never connected; the fixture's session is connected and would
    // run the command.
    ServerSession idle;
    std::string command = "TELL 'x';";
    std::int16_t mode = -1;
    driver_->AnswerBox(platform::AnswerOk, "No Server is Connected.");
    EXPECT_EQ(ExecuteCommand(idle, command, 0, mode), "");
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].text, "Command can not be executed.\r\nNo Server is Connected.");
    EXPECT_EQ(driver_->boxes()[0].style, platform::BoxOk | platform::BoxIconError);
    // ExecuteCommand first sets the mode to 0, so this value comes from the refusal and not from
    // the start value above.
    EXPECT_EQ(mode, ModeNotRun) << "a command that never ran is no success";
}

// A command the link refuses to carry (longer than a counted text holds) fails in the link
// call itself: the caller must see a failure, not the mode 0 of a command that succeeded, and
// the session goes on.
TEST_F(ExecuteTest, FailedLinkCallIsAFailureTheCallerSees) {
    const std::string too_long = "TELL '" + std::string(70000, 'x') + "';";
    driver_->AnswerBox(platform::AnswerOk, "Server Error occurred executing command.");
    EXPECT_EQ(Run(too_long), "");
    EXPECT_EQ(last_mode_, ModeNotRun);
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].style, platform::BoxOk | platform::BoxIconWarning);

    // Both start as success, so the values checked below must have been set by the loop. Called
    // directly, the loop shows no box; that is left to ExecuteCommand.
    std::int16_t mode = 0;
    SrvResultCode result = 0;
    EXPECT_EQ(ExecuteLoop(session_, too_long, mode, result), "");
    EXPECT_NE(result, 0);
    EXPECT_EQ(mode, ModeNotRun);
    // The failure leaves the loop through the same end as a success, which frees the session for
    // the next command.
    EXPECT_FALSE(session_.busy);

    EXPECT_EQ(Run("TELL 'still here';"), "still here\r\n");
    EXPECT_EQ(last_mode_, 0);
}

TEST_F(ExecuteTest, OverLongPromptAnswerLeavesTheSessionUsable) {
    driver_->OnModal(PromptFormName, [&](ui::Form& form) {
        // 20000 characters are more than either the output or the reply area holds. What the
        // engine makes of them is left open; the test only asks that the session can go on.
        form.Get<ui::TextBox>("txtAnswer").SetText(std::string(20000, 'z'));
        driver_->Click(form.Get("cmdOK"));
    });
    Run("ACCEPT TYPE LABEL X PROMPT 'Label please?';");
    EXPECT_FALSE(session_.busy);
    EXPECT_TRUE(session_.connected);
    EXPECT_EQ(Run("TELL 'still here';"), "still here\r\n");
}

}  // namespace
}  // namespace quorin::frontend
