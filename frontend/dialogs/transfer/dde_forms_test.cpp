// OtherDDE headless against a peer process serving conversations the way our programs do: the
// block poked to the item, and the refusals by topic and by item.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/session/server_session.h"
#include "platform/dde/dde.h"
#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

// Drives the three DDE windows through a UI driver while a forked child process plays the other
// program. SetUp points the runtime directory at a private folder before any conversation, and the
// child inherits that setting, so both sides meet there. StartPeer returns once the child reports
// that it serves; the child writes an accepted poke to the file "poked", which the tests read
// back. Answers to message boxes are queued before the action that raises them. Cases that need
// the service to be missing must run before StartPeer, because the child stays until TearDown.
class OtherDdeTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("other_dde_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The conversation sockets of this test alone.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        env_ = std::make_unique<DialogEnvironment>(session_);
        RegisterTransferDialogs(*env_, {});
    }
    void TearDown() override {
        // Guards the kill: 0 would signal the test's own process group, and the -1 of a failed
        // fork would signal every process it may reach.
        if (peer_ > 0) {
            kill(peer_, SIGKILL);
            int status = 0;
            // Collects the killed child, so no zombie is left and nothing writes to the folder
            // when it is removed below.
            waitpid(peer_, &status, 0);
        }
        // The windows' handlers refer to the environment, so they have to go before it is
        // destroyed.
        ui::App().UnloadAll();
        env_.reset();
        fs::remove_all(dir_);
        UiTest::TearDown();
    }
    // A program serving "CALC", topic "Sheet1", whose item R1C1 takes pokes (written to a
    // file) and every other item refuses them.
    void StartPeer() { StartPeer("CALC", "Sheet1", "R1C1", ""); }
    // `topics`: what the SYSTEM topic answers for TOPICS (none when empty).
    void StartPeer(const std::string& service, const std::string& sheet, const std::string& cell,
                   const std::string& topics) {
        // The child sends one byte through this pipe when it is ready. Without that wait a test
        // could open a conversation before the service exists and take the missing answer for a
        // result.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const std::string poked = (dir_ / "poked").string();
        peer_ = fork();
        if (peer_ == 0) {
            close(ready[0]);
            std::string error;
            // Leaves by _exit, so the child runs none of the test program's exit handlers. Its end
            // of the pipe closes with it, and the parent's read fails instead of waiting.
            if (!dde::Dde().StartServer(service, error)) _exit(2);
            dde::TopicHandlers topic;
            topic.poke = [poked, cell](const std::string& item, const std::string& data) {
                // False refuses the poke, which OtherDDE shows as the item not being accepted.
                // Nothing is written then, so the file holds accepted blocks only.
                if (item != cell) return false;
                std::ofstream(poked, std::ios::binary) << data;
                return true;
            };
            dde::Dde().SetTopic(sheet, topic);
            if (!topics.empty()) {
                dde::TopicHandlers system;
                system.request = [topics](const std::string& item, std::string& data) {
                    // The text is filled in for any item, but only TOPICS is reported as answered.
                    data = topics;
                    return item == "TOPICS";
                };
                dde::Dde().SetTopic("SYSTEM", system);
            }
            // Sent after the service and its topics are set up, so the parent goes on only when a
            // conversation can succeed.
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(3);
            // The child never leaves this loop and so never returns into the test code; TearDown's
            // kill ends it.
            for (;;)
                dde::Dde().Pump(50);
        }
        // The parent must drop its own writing end, or the read below would never see the pipe
        // close when the child dies early.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
    }
    // Loads and shows a fresh window with its three boxes filled. The reference is good only until
    // the form is unloaded, which a successful send does by itself.
    ui::Form& Open(const std::string& application, const std::string& topic,
                   const std::string& item) {
        ui::Form& form = ui::App().LoadForm(OtherDdeFormName);
        form.Show();
        form.Get<ui::TextBox>("txtApplication").SetText(application);
        form.Get<ui::TextBox>("txtTopic").SetText(topic);
        form.Get<ui::TextBox>("txtItem").SetText(item);
        return form;
    }
    std::string LastBox() { return driver().boxes().empty() ? "" : driver().boxes().back().text; }

    ServerSession session_;
    std::unique_ptr<DialogEnvironment> env_;
    fs::path dir_;
    // 0 means no peer was started, so TearDown has nothing to kill.
    pid_t peer_ = 0;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(OtherDdeTest, PokesTheBlockAndNamesEachRefusal) {
    StartPeer();
    SendSelection() = {"1.50\t2.00\r\nNA\t3.00\r\n", false};
    struct send_case {
        const char* application;
        const char* topic;
        const char* item;
        const char* box;
        // Whether the window must still be loaded after OK: true for every refusal, false for the
        // completed send.
        bool stays;
    };
    // The refusals poke nothing, so the file read after the loop comes from the last case. "calc"
    // reaches the service started as "CALC", so case does not matter in the name, and the two
    // paths cover both kinds of separator.
    const send_case cases[] = {
        {"/opt/tools/calc.exe", "Sheet1", "R9C9", "Item not accepted by Application calc .", true},
        {"calc", "Other", "R1C1", "Application calc is Not running or did not accept Topic Other.",
         true},
        {"nosuch", "Sheet1", "R1C1",
         "Application nosuch is Not running or did not accept Topic Sheet1.", true},
        {"", "Sheet1", "R1C1", "Enter Name of Application to Send Data to.", true},
        {"calc", "", "R1C1", "Enter the DDE Topic.", true},
        {"calc", "Sheet1", "", "Enter the DDE Item.", true},
        {"C:\\TOOLS\\CALC.EXE", "Sheet1", "R1C1", "DDE Send to CALC completed.", false},
    };
    for (const send_case& c : cases) {
        ui::Form& form = Open(c.application, c.topic, c.item);
        EXPECT_EQ(form.caption, "Send DDE Data To An Application");
        // Queued first, because the box appears while the click is still being handled.
        driver().AnswerBox(platform::AnswerOk, c.box);
        driver().Click(form.Get("btnOK"));
        EXPECT_EQ(LastBox(), c.box);
        // Looked up again by name instead of through the earlier reference, which is dangling once
        // the send has unloaded the window.
        ui::Form* still = ui::App().FindForm(OtherDdeFormName);
        EXPECT_EQ(still != nullptr && still->loaded(), c.stays) << c.box;
        if (still != nullptr && still->loaded()) ui::App().Unload(*still);
    }
    // The tabs and line ends must arrive byte for byte as they stood in the selection.
    EXPECT_EQ(ReadAll(dir_ / "poked"), "1.50\t2.00\r\nNA\t3.00\r\n");

    // The same send with the single cell flag set, which changes only the wording of the box.
    SendSelection() = {"1.50\r\n", true};
    ui::Form& form = Open("calc", "Sheet1", "R1C1");
    driver().AnswerBox(platform::AnswerOk, "Single cell DDE Send to calc completed.");
    driver().Click(form.Get("btnOK"));
}

TEST_F(OtherDdeTest, WordDocumentsBookmarksAndTheServiceMissing) {
    // No word processor serving: the question, and no program to start.
    driver().AnswerBox(platform::AnswerYes, "WinWord is Not currently running.\r\nStart it now?");
    // The second of two queued answers: Yes to the question leads to the failed start, and the
    // window then unloads during Show.
    driver().AnswerBox(platform::AnswerOk, "Could not Start WinWord.");
    ui::App().LoadForm(WordDdeFormName).Show();
    EXPECT_EQ(ui::App().FindForm(WordDdeFormName), nullptr);

    // The peer takes pokes at "\EndofDoc" only, while the window preselects "\StartofDoc". The
    // first OK must therefore fail and leave the window open for the second.
    StartPeer("WINWORD", "Report.doc", "\\EndofDoc",
              "SYSTEM\tReport.doc\tNormal.dot\tLetter.DOT\tNotes.doc");
    SendSelection() = {"GDP\t1.50\r\n", false};
    ui::Form& form = ui::App().LoadForm(WordDdeFormName);
    form.Show();
    auto& documents = form.Get<ui::ComboBox>("lstDocument");
    // Two of the five topics remain: SYSTEM and the two templates are dropped, whatever the case
    // of their ending.
    ASSERT_EQ(documents.list_count(), 2);
    EXPECT_EQ(documents.List(0), "Report.doc");
    EXPECT_EQ(documents.List(1), "Notes.doc");
    auto& bookmarks = form.Get<ui::ComboBox>("cboBookmark");
    EXPECT_EQ(bookmarks.text(), "\\StartofDoc");
    // The peer takes pokes at the end of the document only.
    driver().AnswerBox(platform::AnswerOk, "DDE Link to WinWord failed.");
    driver().Click(form.Get("btnOK"));
    driver().Choose(bookmarks, "\\EndofDoc");
    driver().AnswerBox(platform::AnswerOk, "DDE Send to WinWord completed.");
    driver().Click(form.Get("btnOK"));
    EXPECT_EQ(ui::App().FindForm(WordDdeFormName), nullptr);
    EXPECT_EQ(ReadAll(dir_ / "poked"), "GDP\t1.50\r\n");
}

TEST_F(OtherDdeTest, ExcelWorksheetsRangeAndLetters) {
    // The Windows profile of this test alone.
    const char* old_config = getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv that follows may make the pointer from getenv invalid.
    const std::string kept = old_config != nullptr ? old_config : "";
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    fs::create_directories(dir_ / "config" / "Veltran");
    auto write_profile = [this](const std::string& text) {
        std::ofstream(dir_ / "config" / "Veltran" / "WIN.INI") << text;
    };
    // Written before the first load, since the window reads its language while loading. A named
    // language also keeps the English defaults box away.
    write_profile("[intl]\nsLanguage=enu\n");

    // A block of 3 rows and 4 columns.
    SendSelection() = {"1\t2\t3\t4\r\n5\t6\t7\t8\r\n9\t10\t11\t12\r\n", false};
    // No spreadsheet serving: the question, and no program to start.
    driver().AnswerBox(platform::AnswerYes, "Excel is Not currently running.\r\nStart it now?");
    driver().AnswerBox(platform::AnswerOk, "Could not start Excel.");
    ui::App().LoadForm(ExcelDdeFormName).Show();
    EXPECT_EQ(ui::App().FindForm(ExcelDdeFormName), nullptr);

    // The peer accepts one range only, so the test proves the exact item text: rows 5 to 7 and
    // columns 2 to 5 for the block of three by four.
    StartPeer("EXCEL", "Sheet1", "R5C2:R7C5", "SYSTEM\t[:Book1]\tSheet1\t:\tSheet2");
    ui::Form& form = ui::App().LoadForm(ExcelDdeFormName);
    EXPECT_EQ(form.caption, "Send DDE Data To Excel");
    form.Show();
    auto& sheets = form.Get<ui::ListBox>("lstWorksheet");
    ASSERT_EQ(sheets.list_count(), 2);
    EXPECT_EQ(sheets.List(0), "Sheet1");
    EXPECT_EQ(sheets.List(1), "Sheet2");
    EXPECT_EQ(sheets.list_index(), 0);
    auto& column = form.Get<ui::ScrollBar>("hsbCol");
    auto& row = form.Get<ui::ScrollBar>("vsbRow");
    // The block ends within column IV and row 16384.
    EXPECT_EQ(column.max, 253);
    EXPECT_EQ(row.max, 16382);
    column.SetValue(253);
    // Column 253 + 4 - 1 = 256 is IV, and row 1 + 3 - 1 = 3.
    EXPECT_EQ(form.Get("lblToCell").caption, "IV3");
    // The picture: the block from the first row to the last column.
    auto& picture = form.Get<ui::Grid>("MyGrid");
    EXPECT_EQ(picture.sel_start_row(), 1);
    EXPECT_EQ(picture.sel_end_row(), 3);
    EXPECT_EQ(picture.sel_start_col(), 2);
    EXPECT_EQ(picture.sel_end_col(), 4);
    column.SetValue(2);
    // One row too low on purpose: the range becomes R6C2:R8C5 and the peer refuses it.
    row.SetValue(6);
    // The peer takes the block at R5C2 only.
    driver().AnswerBox(platform::AnswerOk, "DDE Link to Excel failed.");
    driver().Click(form.Get("btnOK"));
    // Stops the test if the window is gone, as the lines below still use references to its
    // controls.
    ASSERT_NE(ui::App().FindForm(ExcelDdeFormName), nullptr);
    row.SetValue(5);
    EXPECT_EQ(form.Get("lblFromCell").caption, "B5");
    EXPECT_EQ(form.Get("lblToCell").caption, "E7");
    EXPECT_EQ(form.Get("lblColVal").caption, "B");
    EXPECT_EQ(form.Get("lblRowVal").caption, "5");
    // Takes the selection away, which empties the row letter; the send must stop at the box
    // without poking.
    form.Get<ui::ComboBox>("cboRowLetter").SetListIndex(-1);
    driver().AnswerBox(platform::AnswerOk, "Error in Row/Column Letter value");
    driver().Click(form.Get("btnOK"));
    form.Get<ui::ComboBox>("cboRowLetter").SetListIndex('R' - 'A');
    driver().AnswerBox(platform::AnswerOk, "DDE Send to Excel completed.");
    driver().Click(form.Get("btnOK"));
    EXPECT_EQ(ui::App().FindForm(ExcelDdeFormName), nullptr);
    EXPECT_EQ(ReadAll(dir_ / "poked"), SendSelection().text);

    // The letters of the R1C1 notation follow the profile's language.
    struct letters_case {
        const char* profile;
        const char* row;
        const char* column;
        bool box;
    };
    const letters_case cases[] = {{"[intl]\nsLanguage=fra\n", "L", "C", false},
                                  {"[intl]\nsLanguage=Deutsch\n", "R", "S", false},
                                  {"[intl]\nsLanguage=\n", "R", "C", true}};
    for (const letters_case& c : cases) {
        write_profile(c.profile);
        if (c.box) driver().AnswerBox(platform::AnswerOk, "English defaults used for RC Format");
        // Loaded but never shown, so the letters are set while the measuring and listing, which
        // wait for activation, do not run.
        ui::Form& loaded = ui::App().LoadForm(ExcelDdeFormName);
        EXPECT_EQ(loaded.Get<ui::ComboBox>("cboRowLetter").text(), c.row) << c.profile;
        EXPECT_EQ(loaded.Get<ui::ComboBox>("cboColLetter").text(), c.column) << c.profile;
        ui::App().Unload(loaded);
    }

    // A block of no rows is refused.
    SendSelection() = {"", false};
    // Names a language again after the empty entry of the last case; otherwise the English
    // defaults box would come up before the one expected here.
    write_profile("[intl]\nsLanguage=enu\n");
    driver().AnswerBox(platform::AnswerOk, "Selected Data is in invalid format.");
    ui::App().LoadForm(ExcelDdeFormName).Show();
    EXPECT_EQ(ui::App().FindForm(ExcelDdeFormName), nullptr);
    // An empty copy stands for a variable that was not set, so it is removed rather than set to
    // nothing.
    if (kept.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
