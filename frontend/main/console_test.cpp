// The Commands window headless against the real engine: Enter runs the caret's line, the
// console's size guards, the keys passed on to the main window, Obey and input recording.
#include <filesystem>
#include <fstream>

#include "frontend/main/main_test_util.h"
#include "platform/ui/clipboard.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;

// Drives the console, the Obey dialog and input recording through keys, clicks and menus, and
// checks box texts, command output, stored settings and message boxes. Answers to message boxes
// and handlers for modal dialogs are registered before the key or click that opens them, because
// that call does not return until the box or dialog is done. TraceMenus records menu clicks of the
// main window in clicks_, which Clicked searches; names pile up there until a test clears them.
class ConsoleTest : public testing::MainWindowTest {
  protected:
    // The Click events of the main window's menus, in order.
    void TraceMenus() {
        ui::App().SetEventTrace(
            [this](const ui::Form& form, const ui::Control* control, std::string_view event) {
                // Clicks in other forms and on controls that are not menus are left out. The null
                // check has to come before kind().
                if (form.name() == MainFormName && control != nullptr && event == "Click" &&
                    control->kind() == ui::ControlKind::Menu)
                    clicks_.push_back(control->name());
            });
    }
    bool Clicked(const std::string& menu) const {
        return std::find(clicks_.begin(), clicks_.end(), menu) != clicks_.end();
    }
    std::vector<std::string> clicks_;
};

// Covers the branch where Enter stays in place and adds its own line break.
TEST_F(ConsoleTest, EnterOnTheLastLineRunsItAndOpensANewLine) {
    ASSERT_NE(StartConnected(), nullptr);
    // The console may already hold text from starting and connecting, so the check compares with
    // what was there before.
    const std::string before = CommandsText().text();
    driver_->Type(CommandsText(), "SERIES X = 1, 2, 3;{ENTER}");
    EXPECT_NE(Output().find(" => SERIES X = 1, 2, 3;"), std::string::npos) << Output();
    EXPECT_EQ(CommandsText().text(), before + "SERIES X = 1, 2, 3;\r\n")
        << "the line is not added to the history again";
    driver_->Type(CommandsText(), "TELL 'console';{ENTER}");
    EXPECT_NE(Output().find("console\r\n"), std::string::npos) << Output();
}

// Covers the branch where Enter is cancelled and the caret jumps to the next line.
TEST_F(ConsoleTest, EnterOnAnEarlierLineRerunsItWithoutANewLine) {
    ASSERT_NE(StartConnected(), nullptr);
    ui::TextBox& box = CommandsText();
    box.SetText("TELL 'first';\r\nTELL 'second';\r\n");
    driver_->Focus(box);
    // Position 4 lies in the middle of the first line, so the test also shows that the whole line
    // runs and not just the part behind the caret.
    box.SetSelStart(4);
    // Emptied so that the searches below see just the output of this one Enter.
    Main().Get<ui::TextBox>("txtOutput").SetText("");
    driver_->Keys(Commands(), "{ENTER}");
    EXPECT_EQ(box.text(), "TELL 'first';\r\nTELL 'second';\r\n") << "no line break is put in";
    // The first line has 13 characters at 0 to 12, its break takes 13 and 14, and the next line
    // starts at 15.
    EXPECT_EQ(box.sel_start(), 15) << "the caret moves to the start of the next line";
    EXPECT_NE(Output().find(" => TELL 'first';"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("second"), std::string::npos) << Output();
}

TEST_F(ConsoleTest, AFullConsoleRefusesEveryKeyButBackspace) {
    ASSERT_NE(StartConnected(), nullptr);
    ui::TextBox& box = CommandsText();
    // 15999 characters are where typing is refused; with 15998 the "z" further down is still
    // accepted and brings the text back to 15999.
    box.SetText(std::string(15999, 'x'));
    driver_->Focus(box);
    box.SetSelStart(15999);
    driver_->AnswerBox(platform::AnswerOk,
                       "Too much Command Window text. Reduce amount of text in the window.");
    driver_->Keys(Commands(), "y");
    EXPECT_EQ(box.text().size(), 15999u);
    EXPECT_EQ(driver_->beeps(), 1);
    EXPECT_EQ(driver_->boxes().back().title, "QUORIN Commands");
    driver_->Keys(Commands(), "{BS}");
    EXPECT_EQ(box.text().size(), 15998u) << "Backspace still works";
    driver_->Keys(Commands(), "z");
    EXPECT_EQ(box.text().size(), 15999u) << "below the limit a key is typed again";
}

// Covers the guard in AddCommandHistory, which takes a text whole or leaves the console unchanged.
TEST_F(ConsoleTest, HistoryThatWouldFillTheConsoleIsRefused) {
    ASSERT_NE(StartConnected(), nullptr);
    CommandsText().SetText(std::string(15990, 'x'));
    // The two spaces after "text." tell this message from the one shown for a refused key, which
    // has one.
    driver_->AnswerBox(platform::AnswerOk, "Too much Command Window text.  Reduce amount");
    // The command has 19 characters, so together with the 15990 there it would reach at least
    // 16009.
    Run("TELL 'long enough';");
    EXPECT_EQ(CommandsText().text().size(), 15990u);
    EXPECT_EQ(driver_->boxes().back().title, "QUORIN Commands");
}

TEST_F(ConsoleTest, PastingMoreThanTheConsoleHoldsWarns) {
    ASSERT_NE(StartConnected(), nullptr);
    CommandsText().SetText(std::string(15000, 'x'));
    // 15000 and 1001 make 16001 characters, enough to set the paste flag at key down.
    ui::TheClipboard().SetText(std::string(1001, 'y'));
    driver_->Focus(CommandsText());
    driver_->AnswerBox(platform::AnswerOk, "Cannot Paste Clipboard contents.");
    driver_->Keys(Commands(), "^v");
    // How much of the clipboard text gets in is left open; the test just requires that the limit
    // holds.
    EXPECT_LE(CommandsText().text().size(), CommandsTextLimit);
    // One box, although both Ctrl and V are released: the flag is cleared by the first release.
    EXPECT_EQ(driver_->boxes().size(), 1u);
}

TEST_F(ConsoleTest, AltWithAMenuLetterOpensTheMainMenuOnlyWhenItIsUsable) {
    AutoConnectLocally();
    Profile("Login", "AutoStart", "0");
    LetLogoGo();
    // Cancelling the connect dialog leaves the main window open without a session, the state the
    // first half needs.
    driver_->OnModal(ConnectFormName,
                     [&](ui::Form& form) { driver_->Click(form.Get("cmdCancel")); });
    ASSERT_NE(Start(), nullptr);
    ASSERT_FALSE(main_->session().connected);
    TraceMenus();
    driver_->Focus(CommandsText());
    // D belongs to the letters that need a session, V below to those that do not.
    driver_->Keys(Commands(), "%d");
    EXPECT_FALSE(Clicked("mnuData")) << "Data needs a session";
    driver_->Keys(Commands(), "%v");
    EXPECT_TRUE(Clicked("mnuView"));

    driver_->OnModal(ConnectFormName, [&](ui::Form& form) { driver_->Click(form.Get("cmdOK")); });
    driver_->ChooseMenu(Main(), "mnuFileConnect");
    ASSERT_TRUE(main_->session().connected);
    // Forgets the clicks of the first half and of connecting, so that a hit below stems from the
    // second Alt+D.
    clicks_.clear();
    driver_->Focus(CommandsText());
    driver_->Keys(Commands(), "%d");
    EXPECT_TRUE(Clicked("mnuData"));
    EXPECT_EQ(ui::App().active_form(), &Main()) << "the main window has the focus";
    EXPECT_EQ(CommandsText().text().find('d'), std::string::npos) << "the key was passed on";
}

// The function keys are passed on by the state of their window flag, not by the session.
TEST_F(ConsoleTest, F5AndF6ArePassedOnWhileTheirWindowIsOn) {
    ASSERT_NE(StartConnected(), nullptr);
    TraceMenus();
    driver_->Focus(CommandsText());
    driver_->Keys(Commands(), "{F5}");
    EXPECT_TRUE(Clicked("mnuWindowCommands"));
    EXPECT_TRUE(Commands().visible());
    clicks_.clear();
    // Called directly with the codes of F6 and F5, so that the return value itself is checked:
    // false means the key stays where it was pressed.
    EXPECT_FALSE(main_->ForwardToolWindowKey(117, 0)) << "the User Tools window is off";
    EXPECT_FALSE(main_->ForwardToolWindowKey(116, ui::ShiftKey)) << "only F5 alone";
    EXPECT_TRUE(clicks_.empty());
}

// Covers the way through OpenCommandsWindow with a printable key.
TEST_F(ConsoleTest, TypingInTheOutputWindowContinuesInTheConsole) {
    ASSERT_NE(StartConnected(), nullptr);
    driver_->ChooseMenu(Main(), "mnuViewCommands");
    EXPECT_EQ(ui::App().FindForm(CommandsFormName), nullptr) << "switched off, it unloads";
    EXPECT_EQ(Stored("WindowSet", "CommandsOn"), "0");
    const std::string output = Output();
    // The key must end up in the newly loaded console, whose text is then exactly that one
    // character.
    driver_->Type(Main().Get("txtOutput"), "p");
    ASSERT_NE(ui::App().FindForm(CommandsFormName), nullptr);
    EXPECT_EQ(CommandsText().text(), "p");
    EXPECT_EQ(Output(), output) << "the output window is not typed into";
    EXPECT_TRUE(MenuItem("mnuViewCommands").checked);
    // The setting is stored as -1 for on and 0 for off.
    EXPECT_EQ(Stored("WindowSet", "CommandsOn"), "-1");
}

TEST_F(ConsoleTest, ObeyRunsACommandFileAndAMissingFileIsReported) {
    ASSERT_NE(StartConnected(), nullptr);
    // The stream is a temporary, so the file is closed and written by the end of this statement,
    // before Obey reads it.
    std::ofstream(folder_ / "daily.cmd") << "TELL 'from the file';\n";
    driver_->OnModal(ObeyFormName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtFileName").SetText((folder_ / "daily.cmd").string());
        // Registered inside the handler, before the click that runs the command and shows the box.
        driver_->AnswerBox(platform::AnswerOk, "Obey command completed.");
        driver_->Click(form.Get("btnOK"));
    });
    driver_->ChooseMenu(Main(), "mnuToolsObey");
    EXPECT_NE(Output().find("from the file"), std::string::npos) << Output();
    EXPECT_EQ(ui::App().FindForm(ObeyFormName), nullptr);

    // One dialog goes through both refusals: the empty name keeps it open, and the missing file
    // then gets as far as the command and closes it.
    driver_->OnModal(ObeyFormName, [&](ui::Form& form) {
        driver_->AnswerBox(platform::AnswerOk, "Enter File Name to Obey.");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible()) << "an empty name keeps the dialog";
        form.Get<ui::TextBox>("txtFileName").SetText((folder_ / "missing.cmd").string());
        driver_->AnswerBox(platform::AnswerOk, "Error occurred Obeying Command File.");
        driver_->Click(form.Get("btnOK"));
    });
    driver_->ChooseMenu(Main(), "mnuToolsObey");
    EXPECT_EQ(ui::App().FindForm(ObeyFormName), nullptr);
    // After the failed Obey the session must still run commands normally.
    EXPECT_EQ(Run("TELL 'usable';"), "usable\r\n");
}

TEST_F(ConsoleTest, StartAndStopRecordingLeaveTheCaptureFile) {
    ASSERT_NE(StartConnected(), nullptr);
    driver_->OnModal(InputRecFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtFileName").text(), "offline.cmd");
        // The blanks and the missing extension are on purpose: the capture must turn up as
        // daily.cmd below.
        form.Get<ui::TextBox>("txtFileName").SetText("  daily  ");
        driver_->Click(form.Get("btnOK"));
    });
    driver_->ChooseMenu(Main(), "mnuToolsStartRecording");
    EXPECT_EQ(ui::App().FindForm(InputRecFormName), nullptr) << Output();
    // Typed between start and stop, so it must be in the capture; the command typed after the stop
    // must not.
    driver_->Type(CommandsText(), "TELL 'recorded';{ENTER}");
    driver_->ChooseMenu(Main(), "mnuToolsStopRecording");
    driver_->Type(CommandsText(), "TELL 'not recorded';{ENTER}");
    // Read after recording has stopped and the later command has run, so that one check of the
    // text covers both.
    const std::string capture = testing::ReadWhole((folder_ / "daily.cmd").string());
    EXPECT_NE(capture.find("TELL 'recorded'"), std::string::npos) << capture << Output();
    EXPECT_EQ(capture.find("not recorded"), std::string::npos) << capture;
}

}  // namespace
}  // namespace quorin::frontend
