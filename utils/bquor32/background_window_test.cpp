// The background runner's window headless on the real engine: a text run in the background,
// opening, saving and the question at exit, the recent files, the menus' states, Copy and Paste.
#include "utils/bquor32/background_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;
using dialogs::testing::ReadAll;

// Drives the window without a display, on a live engine session opened by SetUp for each test. The
// inherited driver types, picks menu items and supplies the answers to boxes, file dialogs and
// modal forms. Those answers are set up before the step that needs them, because that step does
// not return while a dialog is open. Results are read from the window's accessors, the status
// panel, the scratch files and the stored settings.
class BackgroundWindowTest : public dialogs::testing::DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        WriteLogin(BackgroundAppName, 1);
        window_ = std::make_unique<BackgroundWindow>();
        window_->RegisterForms();
        ASSERT_NE(window_->Load(), nullptr);
        Main().Show();
    }
    void TearDown() override {
        // Some tests unload the window themselves. In the others the text is emptied first, so
        // that Closing does not ask a question that has no answer waiting.
        if (Main().loaded()) {
            window_->form()->Get<ui::TextBox>("txtCmd").SetText("");
            Main().Unload();
        }
        window_.reset();
        DialogsTest::TearDown();
    }
    ui::Form& Main() { return *window_->form(); }
    ui::TextBox& Text() { return Main().Get<ui::TextBox>("txtCmd"); }
    std::string Status() { return Main().Get("Status").caption; }
    // The menu is opened before the item is chosen because opening it is what refreshes the
    // enabled states of its items. An index picks one of the recent files, which share a name.
    void Choose(const std::string& menu, const std::string& item, int index = -1) {
        driver().ChooseMenu(Main(), menu);
        driver().ChooseMenu(Main(), item, index);
    }
    std::string Settings(const char* key) { return Login(BackgroundAppName, "Files", key); }

    std::unique_ptr<BackgroundWindow> window_;
};

TEST_F(BackgroundWindowTest, ATextRunsInTheBackgroundAndItsOutputIsKept) {
    EXPECT_EQ(Main().caption, "Background Quorin");
    EXPECT_EQ(Status(), "Enter Input Commands");
    driver().Type(Text(), "SET FREQUENCY ANNUAL; SET PERIOD 2000 2001;{ENTER}SERIES RUNX = 4, 5;");
    // The run ends by showing its output in the viewer.
    std::string viewed;
    // Registered before Run is chosen, since Run opens the viewer itself and returns only after
    // btnClose is clicked.
    driver().OnModal("frmView", [&](ui::Form& form) {
        viewed = form.Get<ui::TextBox>("txtView").text();
        driver().Click(form.Get("btnClose"));
    });
    Choose("mnuTasks", "cmdRun");
    EXPECT_NE(viewed.find(" => Obey <Echo> "), std::string::npos) << viewed;
    EXPECT_EQ(Status(), "Commands succeeded");
    EXPECT_EQ(Main().window_state(), ui::WindowNormal);
    // The flag covers the engine call alone and has to be down again once the run is over.
    EXPECT_FALSE(window_->running());
    // The scratch command file is gone; the output of the run waits for the viewer.
    EXPECT_FALSE(ScratchExists(BackgroundCommandName));
    EXPECT_NE(Scratch("BQUORIN.TMP").find(" => Obey <Echo> "), std::string::npos);
    // A PRINT on the window's own session finds the series, so the commands ran there and not in a
    // session of their own. The 5 is the second value of RUNX.
    ASSERT_EQ(DoMuteCmd(window_->session(), "PRINT RUNX;"), 0);
    EXPECT_NE(Scratch("BQUORIN.TMP").find("5"), std::string::npos);
}

TEST_F(BackgroundWindowTest, ViewOutputAndAboutOpenTheLibrarysDialogs) {
    char reply[64] = {};
    ASSERT_EQ(DialogCmd(window_->session(), "TELL 'last output';", sizeof reply, reply, 0), 0);
    // The viewer does not need this text, but View Output is greyed while the box is empty.
    driver().Type(Text(), "PRINT A;");
    std::string viewed, about;
    driver().OnModal("frmView", [&](ui::Form& form) {
        viewed = form.Get<ui::TextBox>("txtView").text();
        driver().Click(form.Get("btnClose"));
    });
    Choose("mnuTasks", "cmdView");
    // The text comes from the command sent directly before, not from a run: the viewer shows the
    // session's latest output.
    EXPECT_NE(viewed.find("last output"), std::string::npos) << viewed;
    driver().OnModal("frmAbout", [&](ui::Form& form) {
        about = form.caption;
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(Main(), "mnuHelp");
    driver().ChooseMenu(Main(), "cmdAbout");
    EXPECT_EQ(about, "About Background Quorin");
}

// Three blanks are enough to enable Run, which then trims them to nothing, shows its message and
// returns before the status changes to "Running".
TEST_F(BackgroundWindowTest, BlanksAloneAskForCommandsAndNothingIsSent) {
    driver().Type(Text(), "   ");
    driver().AnswerBox(platform::AnswerOk, "Enter input commands");
    Choose("mnuTasks", "cmdRun");
    EXPECT_EQ(Status(), "Enter Input Commands");
    EXPECT_EQ(Scratch("BQUORIN.TMP").find("Obey"), std::string::npos);
}

// The states are refreshed only when a menu opens, so the test opens the menu again after each
// change and before it looks.
TEST_F(BackgroundWindowTest, MenusFollowTheTextTheFileAndTheSelection) {
    const auto enabled = [this](const char* item) { return Main().Get(item).enabled(); };
    driver().ChooseMenu(Main(), "mnuFile");
    EXPECT_FALSE(enabled("cmdSave"));
    EXPECT_FALSE(enabled("cmdSaveAs"));
    EXPECT_FALSE(enabled("cmdPrint"));
    driver().Type(Text(), "PRINT A;");
    driver().ChooseMenu(Main(), "mnuFile");
    EXPECT_FALSE(enabled("cmdSave"));  // no file yet
    EXPECT_TRUE(enabled("cmdSaveAs"));
    driver().ChooseMenu(Main(), "mnuEdit");
    EXPECT_FALSE(enabled("cmdCopy"));
    EXPECT_TRUE(enabled("cmdSelectAll"));
    // Selecting everything is what enables Copy: the length of the selection goes from 0 to the 8
    // characters of "PRINT A;".
    driver().ChooseMenu(Main(), "cmdSelectAll");
    driver().ChooseMenu(Main(), "mnuEdit");
    EXPECT_TRUE(enabled("cmdCopy"));
    driver().ChooseMenu(Main(), "cmdCopy");
    EXPECT_EQ(Status(), "Copy completed");
    EXPECT_EQ(ui::TheClipboard().GetText(), "PRINT A;");
    driver().ChooseMenu(Main(), "mnuTasks");
    EXPECT_TRUE(enabled("cmdRun"));
    EXPECT_TRUE(enabled("cmdView"));
}

TEST_F(BackgroundWindowTest, SaveAsWritesTheFileAndListsItFirst) {
    const fs::path file = work_ / "weekly.cmd";
    driver().Type(Text(), "PRINT A;");
    // Stands in for the name picked in the file dialog that Save As opens.
    driver().AnswerFile(file.string());
    Choose("mnuFile", "cmdSaveAs");
    EXPECT_EQ(Status(), "Save completed");
    EXPECT_EQ(ReadAll(file), "PRINT A;\n");
    EXPECT_EQ(window_->current_file(), file.string());
    EXPECT_FALSE(window_->dirty());
    EXPECT_EQ(Main().Get("cmdFileList", 0).caption, "&1 weekly.cmd");
    EXPECT_TRUE(Main().Get("cmdFileList", 0).visible);
    EXPECT_FALSE(Main().Get("cmdFileList", 1).visible);
    EXPECT_TRUE(Main().Get("sepFileList").visible);
    // The list reaches the settings file when the window closes, so the entries are read after
    // this. The text was saved, so no question comes up.
    Main().Unload();
    EXPECT_EQ(Settings("File1"), file.string());
    // Unused slots read back as empty.
    EXPECT_EQ(Settings("File2"), "");
}

TEST_F(BackgroundWindowTest, AFailedSaveKeepsTheQuestionAtExit) {
    // A folder stands under the name: the dialog asks to replace it, the write cannot.
    const fs::path file = work_ / "job.cmd";
    // The folder makes the write fail whatever the user's rights are, which a write-protected file
    // would not do.
    fs::create_directories(file);
    driver().Type(Text(), "PRINT A;");
    driver().AnswerFile(file.string());
    Choose("mnuFile", "cmdSaveAs");
    EXPECT_EQ(Status(), "Save failed");
    EXPECT_EQ(window_->current_file(), file.string());
    // The failed name becomes the current file, yet the text stays marked as changed; that mark is
    // what brings up the question at closing.
    EXPECT_TRUE(window_->dirty());
    driver().AnswerBox(platform::AnswerNo, "Save to file?");
    driver().Close(Main());
    EXPECT_FALSE(Main().loaded());
    // The question at closing was the one box shown. The failed save was reported in the status
    // panel alone.
    ASSERT_EQ(driver().boxes().size(), 1u);
}

TEST_F(BackgroundWindowTest, AnUnreadableFileKeepsTheTextButBecomesTheCurrentFile) {
    const fs::path gone = work_ / "gone.cmd";
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the window reads it.
    std::ofstream(gone) << "PRINT GONE;\n";
    const fs::path other = work_ / "other.cmd";
    std::ofstream(other) << "PRINT OTHER;\n";
    // Opened in this order, other.cmd ends up first in the list and gone.cmd second, at index 1.
    for (const fs::path& path : {gone, other}) {
        driver().AnswerFile(path.string());
        Choose("mnuFile", "cmdOpen");
    }
    fs::remove(gone);
    driver().Type(Text(), " KEPT");
    Choose("mnuFile", "cmdFileList", 1);
    EXPECT_EQ(Status(), "Open failed");
    // The typed words went in front of the loaded text, and the failed read has replaced none of
    // it.
    EXPECT_EQ(Text().text(), " KEPTPRINT OTHER;\r\n");
    EXPECT_EQ(window_->current_file(), gone.string());
    EXPECT_EQ(window_->recent().entries[0], gone.string());
    // The failed path still moved to the front, pushing other.cmd down to the second slot.
    EXPECT_EQ(window_->recent().entries[1], other.string());
}

TEST_F(BackgroundWindowTest, ARecentFileOpensWithoutAskingAndMovesFirst) {
    std::ofstream(work_ / "one.cmd") << "PRINT ONE;\n";
    std::ofstream(work_ / "two.cmd") << "PRINT TWO;\n";
    for (const char* name : {"one.cmd", "two.cmd"}) {
        driver().AnswerFile((work_ / name).string());
        Choose("mnuFile", "cmdOpen");
    }
    EXPECT_EQ(Main().Get("cmdFileList", 0).caption, "&1 two.cmd");
    driver().Type(Text(), " changed");
    // Index 1 is one.cmd, opened before two.cmd. The typed " changed" is discarded without a box,
    // unlike with Open, which asks first.
    Choose("mnuFile", "cmdFileList", 1);
    EXPECT_TRUE(driver().boxes().empty());
    EXPECT_EQ(Text().text(), "PRINT ONE;\r\n");
    EXPECT_FALSE(window_->dirty());
    EXPECT_EQ(Main().Get("cmdFileList", 0).caption, "&1 one.cmd");
    EXPECT_EQ(Main().Get("cmdFileList", 1).caption, "&2 two.cmd");
}

TEST_F(BackgroundWindowTest, PasteAsksFirstAndReplacesTheWholeText) {
    driver().Type(Text(), "PRINT OLD;");
    // Only the five letters of "PRINT" are selected, to show that the selection does not limit
    // what Paste replaces: the result is not "PRINT NEW; OLD;".
    Text().SetSelStart(0);
    Text().SetSelLength(5);
    ui::TheClipboard().SetText("PRINT NEW;");
    driver().AnswerBox(platform::AnswerNo, "Save to file?");
    Choose("mnuEdit", "cmdPaste");
    EXPECT_EQ(Text().text(), "PRINT NEW;");
    // Text from the clipboard has not been saved anywhere, so it counts as changed even though the
    // old text was just asked about.
    EXPECT_TRUE(window_->dirty());
}

// SetUp stored AutoStart as 1, so Load shows the item ticked, and one choice must turn both the
// tick and the stored value off.
TEST_F(BackgroundWindowTest, AutoStartTogglesTheStoredSetting) {
    EXPECT_TRUE(Main().Get<ui::Menu>("cmdAutoStart").checked);
    Choose("mnuFile", "cmdAutoStart");
    EXPECT_FALSE(Main().Get<ui::Menu>("cmdAutoStart").checked);
    EXPECT_EQ(Login(BackgroundAppName, "Login", "AutoStart"), "0");
}

}  // namespace
}  // namespace quorin::utils
