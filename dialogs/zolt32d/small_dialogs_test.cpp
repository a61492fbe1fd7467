// The small dialogs headless: pick-one lists, the text and file prompts, the viewer of the
// last bridged command, the status box, the about box and the list editor on a real engine.
#include "dialogs/zolt32d/small_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/clipboard.h"

namespace quorin::dialogs {
namespace {

using namespace testing;

// Each test scripts the user through driver(): a handler registered with OnModal for a form name
// runs while that form is shown, and the Do call after it does not return until the handler has
// closed the form. Handlers and queued answers must therefore be in place before the call that
// needs them. Handlers copy what they see into local variables, which the test compares once the
// dialog has returned.
class SmallDialogsTest : public DialogsTest {};

TEST_F(SmallDialogsTest, PickOneListsSkipEmptyItemsAndAnswerTheChosenIndex) {
    struct pick_case {
        bool combo;
        std::int16_t incoming;
        int choose;  // -1: no choice by the user
        bool ok;
        std::int16_t result;
        int selected_at_open;
    };
    // An incoming index outside the two items, such as 5, opens with nothing selected, and OK then
    // answers -1. Cancel answers -1 too, even when the incoming 1 was selected at opening.
    const pick_case cases[] = {
        {true, 5, -1, true, -1, -1}, {true, 1, -1, true, 1, 1},    {true, 0, 1, true, 1, 0},
        {true, 1, -1, false, -1, 1}, {false, 5, -1, true, -1, -1}, {false, 0, 1, true, 1, 0},
    };
    for (const pick_case& c : cases) {
        const char* form_name = c.combo ? ComboBoxForm : ListBoxForm;
        const char* list_name = c.combo ? "cboItems" : "lstItems";
        std::vector<std::string> shown;
        // Starts at a value no case expects, so a handler that did not run fails the comparison
        // below instead of passing as "nothing selected".
        int selected = -2;
        driver().OnModal(form_name, [&](ui::Form& form) {
            auto& list = form.Get<ui::ListBox>(list_name);
            for (int i = 0; i < list.list_count(); ++i)
                shown.push_back(list.List(i));
            selected = list.list_index();
            if (c.choose >= 0) driver().Choose(list, c.choose);
            driver().Click(form.Get(c.ok ? "btnOK" : "btnCancel"));
        });
        std::int16_t index = c.incoming;
        if (c.combo) {
            // Of the text ",A,,B," only A and B reach the list, so the answered index counts the
            // items shown: B is 1, although it is the fourth piece of the text.
            DoComboBox(1, "Pick", ",A,,B,", &index);
        } else {
            DoListBox(1, "Pick", ",A,,B,", &index);
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(selected, c.selected_at_open) << c.combo << c.incoming;
        EXPECT_EQ(index, c.result) << c.combo << c.incoming << c.choose;
    }
}

TEST_F(SmallDialogsTest, TheTextPromptTrimsOnOkAndKeepsTheTextOnCancel) {
    // Both runs share this buffer. Cancel must return 1 and leave "before" in place despite the
    // typing; OK must return 0 and replace it with the trimmed text.
    char text[255] = "before";
    driver().OnModal(TextBoxForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Name");
        EXPECT_EQ(form.Get("lblPrompt").caption, "Series name:");
        driver().Type(form.Get("txtText"), "  GDP Real  ");
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(DoTextBox(1, "Name", "Series name:", text), 1);
    EXPECT_STREQ(text, "before");
    driver().OnModal(TextBoxForm, [&](ui::Form& form) {
        driver().Type(form.Get("txtText"), "  GDP Real  ");
        // Enter has to act as the OK button here, since the handler clicks nothing else to close
        // the form.
        driver().Keys(form, "{ENTER}");
    });
    EXPECT_EQ(DoTextBox(1, "Name", "Series name:", text), 0);
    EXPECT_STREQ(text, "GDP Real");
}

TEST_F(SmallDialogsTest, FilePromptsAskForANameAndTakeOneFromTheFileDialog) {
    char path[255] = {};
    driver().OnModal(FileOpenForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Open Listing");
        // Blanks alone count as no name: the prompt complains and stays open, which the visible()
        // check confirms.
        driver().Type(form.Get("txtName"), "   ");
        // The answer is queued before the click because the message box opens inside the click.
        driver().AnswerBox(platform::AnswerOk, "Enter a file name.");
        driver().Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        driver().AnswerFile((work_ / "out.lst").string());
        driver().Click(form.Get("btnFiles"));
        driver().Click(form.Get("btnOK"));
    });
    // The handler above is only registered so far. It runs inside DoFileOpen, so the file exists
    // by the time OK is clicked.
    std::ofstream(work_ / "out.lst") << "x\n";
    EXPECT_EQ(DoFileOpen(1, "Open Listing", "Listing", "LST", path), 0);
    EXPECT_EQ(std::string(path), (work_ / "out.lst").string());
    // Only btnFiles opens the file dialog, hence one request, and that dialog carries the prompt's
    // own title.
    ASSERT_EQ(driver().file_requests().size(), 1u);
    EXPECT_EQ(driver().file_requests()[0].title, "Open Listing");

    driver().OnModal(FileSaveForm, [&](ui::Form& form) {
        // The empty title passed to DoFileSave below is replaced by this default caption.
        EXPECT_EQ(form.caption, "File Save As");
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(DoFileSave(1, "", "Listing", "LST", path), 1);
}

TEST_F(SmallDialogsTest, TheStatusBoxTellsHowTheSessionIsConnected) {
    ConnectType s;
    std::snprintf(s.AppName, sizeof s.AppName, "TABLES");
    std::snprintf(s.ProgramName, sizeof s.ProgramName, "/opt/squor32");
    std::snprintf(s.WorkDir, sizeof s.WorkDir, "/data");
    struct status_case {
        std::uint8_t attached;
        std::int16_t protocol;
        std::vector<std::string> lines;
    };
    // An attached session puts its name on the second line and the kind of server, chosen by
    // Protocol, on the third, leaving the outer lines blank. A detached one uses all four lines
    // and starts with the name.
    const status_case cases[] = {
        {1, 1, {"", "TABLES", "Connected to a remote server", ""}},
        {1, 0, {"", "TABLES", "Connected to a local server", ""}},
        {0, 0, {"TABLES", "/opt/squor32", "Path /data", "Connected to Windows"}},
    };
    for (const status_case& c : cases) {
        s.Attached = c.attached;
        s.Protocol = c.protocol;
        std::vector<std::string> shown;
        driver().OnModal(StatusForm, [&](ui::Form& form) {
            EXPECT_EQ(form.caption, "Connect Status");
            // The labels are numbered from 1, so lblLine1 lands in shown[0] and the vector lines
            // up with the expected lines.
            for (int i = 1; i <= 4; ++i)
                shown.push_back(form.Get("lblLine" + std::to_string(i)).caption);
            driver().Click(form.Get("btnOK"));
        });
        DoStatus(&s);
        EXPECT_EQ(shown, c.lines);
    }
}

TEST_F(SmallDialogsTest, TheAboutBoxShowsTheProductAndTheMemory) {
    std::string caption, text;
    driver().OnModal(AboutForm, [&](ui::Form& form) {
        caption = form.caption;
        text = form.Get("lblAbout").caption;
        driver().Keys(form, "{ENTER}");
    });
    DoAbout(1, "Background Quorin");
    EXPECT_EQ(caption, "About Background Quorin");
    // The memory figures differ between machines, so only the fixed text around them is compared:
    // 44 underscores, a blank line, then the headings.
    EXPECT_NE(text.find(std::string(44, '_') + "\n\nTotal Memory "), std::string::npos) << text;
    EXPECT_NE(text.find(" KB\nMemory Load "), std::string::npos) << text;
    EXPECT_EQ(text.back(), '%');
}

TEST_F(SmallDialogsTest, TheViewerShowsAFileOrRefusesIt) {
    ConnectType s;
    s.Style = 1;
    std::snprintf(s.AppName, sizeof s.AppName, "VIEWER");
    // No form handler is registered for the missing file: DoView has to report it in a message box
    // without opening the viewer.
    driver().AnswerBox(platform::AnswerOk, "Cannot find view file.");
    DoView(&s, (work_ / "none.lst").c_str());
    // Binary mode keeps the mixed line ends as written: a bare \n after the first line and \r\n
    // after the second. The viewer must show both as \r\n, and the copied and saved texts must
    // match what it shows.
    std::ofstream(work_ / "some.lst", std::ios::binary) << "line one\nline two\r\n";
    std::string shown;
    driver().OnModal(ViewForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "VIEWER");
        auto& box = form.Get<ui::TextBox>("txtView");
        shown = box.text();
        // Copy with no selection takes the whole box.
        driver().AnswerBox(platform::AnswerOk, "Copy to Clipboard completed.");
        driver().Click(form.Get("btnCopy"));
        driver().AnswerFile((work_ / "saved.lst").string());
        // Saving asks for a path first and confirms afterwards, so both answers are queued before
        // the one click.
        driver().AnswerBox(platform::AnswerOk, "File saved.");
        driver().Click(form.Get("btnSave"));
        driver().AnswerColor(ui::Rgb(0, 0, 128));
        driver().Click(form.Get("btnColor"));
        EXPECT_EQ(box.back_color, ui::Rgb(0, 0, 128));
        driver().Click(form.Get("btnClose"));
    });
    DoView(&s, (work_ / "some.lst").c_str());
    EXPECT_EQ(shown, "line one\r\nline two\r\n");
    EXPECT_EQ(ui::TheClipboard().GetText(), shown);
    EXPECT_EQ(ReadAll(work_ / "saved.lst"), "line one\r\nline two\r\n");
    // The colour picked in the viewer outlives the form and can be read back for the same session.
    EXPECT_EQ(ReadBackgroundColor(s), ui::Rgb(0, 0, 128));
}

TEST(ListCommandText, LabelsAndLinesMakeTheListCommand) {
    struct list_case {
        const char* label;
        std::vector<std::string> lines;
        const char* command;
    };
    // Blank lines vanish from the list, and a list with none left becomes null. A blank label is
    // left out together with its quotes; a label already in single quotes loses them before the
    // double ones are added. So 'quoted' with the line " C " gives LIST L "quoted"  = C;
    const list_case cases[] = {
        {"Two words", {"A", "", "B"}, "LIST L \"Two words\"  = A,B;"},
        {"", {}, "LIST L = null;"},
        {"  ", {"", "  "}, "LIST L = null;"},
        {"'quoted'", {" C "}, "LIST L \"quoted\"  = C;"},
    };
    for (const list_case& c : cases)
        EXPECT_EQ(ListCommand("L", c.label, c.lines), c.command) << c.label;
}

// Adds a started engine to the common set-up. The base SetUp runs first, and the tests then use
// session_ for calls that need the engine.
class EngineSmallDialogsTest : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        StartEngine();
    }
};

TEST_F(EngineSmallDialogsTest, TheViewerShowsTheLastBridgedCommand) {
    char reply[64] = {};
    ASSERT_EQ(DialogCmd(session_, "TELL 'seen in the viewer';", sizeof reply, reply, 0), 0);
    std::string shown;
    driver().OnModal(ViewForm, [&](ui::Form& form) {
        shown = form.Get<ui::TextBox>("txtView").text();
        driver().Click(form.Get("btnClose"));
    });
    // With an empty path the viewer shows the last bridged command and its output instead of a
    // file.
    DoView(session_, "");
    EXPECT_NE(shown.find(" => TELL 'seen in the viewer';\r\n"), std::string::npos) << shown;
    // The echoed command ends in "';" before its line end, so this text can only match the output
    // line, not the echo.
    EXPECT_NE(shown.find("seen in the viewer\r\n"), std::string::npos) << shown;
}

TEST_F(EngineSmallDialogsTest, TheListEditorSavesLoadsAndRefuses) {
    driver().OnModal(ListForm, [&](ui::Form& form) {
        auto& name = form.Get<ui::TextBox>("txtName");
        auto& label = form.Get<ui::TextBox>("txtLabel");
        auto& list = form.Get<ui::TextBox>("txtList");
        driver().AnswerBox(platform::AnswerOk, "Enter a list name.");
        driver().Click(form.Get("btnSave"));
        driver().Type(name, "MYLIST");
        driver().Type(label, "Two words");
        // The blank line between the names is dropped on saving, which is why loading gives back
        // two adjacent lines and the count at the end is 2.
        list.SetText("GDP\r\n\r\nCPI\r\n");
        driver().AnswerBox(platform::AnswerOk, "List saved.");
        driver().Click(form.Get("btnSave"));
        EXPECT_EQ(form.Get("lblStatus").caption, "Saved");
        driver().Click(form.Get("btnReset"));
        EXPECT_EQ(form.Get("lblStatus").caption, "Not Saved");
        driver().Type(name, "MYLIST");
        driver().Click(form.Get("btnLoad"));
        EXPECT_EQ(list.text(), "GDP\r\nCPI\r\n");
        EXPECT_EQ(label.text(), "Two words");
        name.SetText("NOSUCHLIST");
        driver().AnswerBox(platform::AnswerOk, "Cannot find list.");
        driver().Click(form.Get("btnLoad"));
        // A list longer than a command can carry is refused whole, never stored cut short.
        name.SetText("LONGLIST");
        // The names alone take 18,890 characters (12,000 for the prefixes, 6,890 for the digits),
        // and 1,999 commas bring the list to 20,889.
        std::string many;
        for (int i = 0; i < 2000; ++i)
            many += "SERIES" + std::to_string(i) + "\r\n";
        list.SetText(many);
        driver().AnswerBox(platform::AnswerOk, "List command failed.");
        driver().Click(form.Get("btnSave"));
        // A list the engine refuses to store.
        name.SetText("BAD NAME");
        list.SetText("A");
        driver().AnswerBox(platform::AnswerOk, "List command failed.");
        driver().Click(form.Get("btnSave"));
        EXPECT_EQ(form.Get("lblStatus").caption, "Not Saved");
        driver().Click(form.Get("btnClose"));
    });
    // Closing the editor returns 0 even though its last save was refused.
    EXPECT_EQ(DoList(session_), 0);
    char text[128] = {};
    std::int16_t count = 0;
    // Asks the engine directly, so the check does not rely on what the editor displayed. The
    // refused LONGLIST must be absent altogether, not present in part.
    ASSERT_EQ(GetList(session_, "MYLIST", sizeof text, text, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GetList(session_, "LONGLIST", sizeof text, text, &count), 1);
}

}  // namespace
}  // namespace quorin::dialogs
