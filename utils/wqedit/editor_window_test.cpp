// The editor's window headless: opening with the size limit, overtype and Tab, go to line,
// saving, the question before a document is replaced, the panes, the font and header settings
// and the printed page header read back from the PDF.
#include "utils/wqedit/editor_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/zolt32t/print_preview.h"
#include "platform/profile/profile.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged, so a test can tell LF from CR LF. A file that is missing or empty
// gives an empty string, so a comparison with expected text fails in both cases.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Gives each test a folder and a settings file of its own. SetUp makes no editor: a test first
// writes the files it needs and then calls Start, which it may call again to play a second run of
// the program over the same settings.
class EditorWindowTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/wqedit_window.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        settings_ = (folder_ / "WQEDIT32.INI").string();
    }
    void TearDown() override {
        // A test may have failed before Start or unloaded the window itself, so each step is
        // checked. Unloading a changed document asks about saving; the answer No is supplied only
        // then. The editor object goes after its forms are unloaded.
        if (editor_ != nullptr && editor_->form() != nullptr && editor_->form()->loaded()) {
            if (editor_->modified()) driver().AnswerBox(platform::AnswerNo);
            editor_->form()->Unload();
        }
        ui::App().UnloadAll();
        editor_.reset();
        ui::App().Reset();
        fs::remove_all(folder_);
        UiTest::TearDown();
    }
    // The forms are registered before Load creates the window, and Text() works only after Load
    // because it goes through the editor's form. The focus is set so that keys sent to the window
    // reach the text.
    ui::Form& Start(const std::string& command_line = "") {
        editor_ = std::make_unique<CommandEditor>(settings_);
        editor_->RegisterForms();
        ui::Form& form = editor_->Load(command_line);
        form.Show();
        form.SetFocus(Text());
        return form;
    }
    // Valid only after Start; before it there is no editor to ask for its form.
    ui::Form& Main() { return *editor_->form(); }
    ui::TextBox& Text() { return Main().Get<ui::TextBox>("txtView"); }
    std::string Pane(const char* name) { return Main().Get(name).caption; }
    // Writes the bytes as given. The unnamed stream closes at the end of its statement, so the
    // file is complete when the path is returned.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The selection is cleared as well, since typing over a selection would replace it and spoil
    // the overtype checks.
    void Caret(int position) {
        Text().SetSelStart(position);
        Text().SetSelLength(0);
    }

    fs::path folder_;
    std::string settings_;
    std::unique_ptr<CommandEditor> editor_;
};

TEST_F(EditorWindowTest, TheCommandLineFileOpensWithItsTitleAndCrLfLines) {
    const fs::path file = Write("daily.cmd", "SERIES A = 1;\nPRINT A;\n");
    Start(file.string());
    EXPECT_EQ(Main().caption, "daily.cmd - WQEDIT");
    // The file has bare LF line ends and the text box holds CR LF. This conversion must not count
    // as a change by the user, which the next check confirms.
    EXPECT_EQ(Text().text(), "SERIES A = 1;\r\nPRINT A;\r\n");
    EXPECT_FALSE(editor_->modified());
    EXPECT_EQ(Pane("pnlLine"), "0001");
    EXPECT_EQ(Pane("pnlColumn"), "001");
    // Only the length is checked, because the time itself changes while the test runs.
    EXPECT_EQ(Pane("pnlClock").size(), 8u);
}

TEST_F(EditorWindowTest, OpenRefusesAFileOverTheLimitAndKeepsTheDocument) {
    Start();
    EXPECT_EQ(Main().caption, "NEW - WQEDIT");
    // The two sizes sit on either side of the boundary: a file of exactly EditorOpenLimit bytes
    // opens, and one byte more is refused.
    const fs::path at_limit = Write("limit.cmd", std::string(EditorOpenLimit, 'a'));
    const fs::path over = Write("over.cmd", std::string(EditorOpenLimit + 1, 'b'));
    // Answers are given before the menu is chosen, because the file dialog and the message box
    // come up while ChooseMenu is still running.
    driver().AnswerFile(over.string());
    driver().AnswerBox(platform::AnswerOk, "File is too large");
    driver().ChooseMenu(Main(), "cmdOpen");
    // The refused file left the new document in place, which has no path.
    EXPECT_EQ(editor_->path(), "");
    driver().AnswerFile(at_limit.string());
    driver().ChooseMenu(Main(), "cmdOpen");
    EXPECT_EQ(editor_->path(), at_limit.string());
    // The file has no line ends to convert, so the text has as many characters as the file has
    // bytes.
    EXPECT_EQ(Text().text().size(), static_cast<std::size_t>(EditorOpenLimit));
}

TEST_F(EditorWindowTest, OvertypeReplacesTheNextCharacterButInsertsAtTheEnd) {
    Start();
    driver().Type(Text(), "abcd");
    // With the caret after "a", X takes the place of b and Y that of c, so "abcd" becomes "aXYd"
    // at the same length.
    Caret(1);
    driver().Keys(Main(), "{INSERT}");
    EXPECT_TRUE(editor_->overtype());
    EXPECT_EQ(Pane("pnlOvr"), "OVR");
    driver().Keys(Main(), "XY");
    EXPECT_EQ(Text().text(), "aXYd");
    // Position 4 is the end of the text. There is no next character to replace, so Z is added and
    // the length grows to five.
    Caret(4);
    driver().Keys(Main(), "Z");
    EXPECT_EQ(Text().text(), "aXYdZ");
    // Back to inserting. Tab then puts a character in front of the text, and the focus stays in
    // the text box instead of moving to the next control.
    driver().Keys(Main(), "{INSERT}");
    Caret(0);
    driver().Keys(Main(), "{TAB}");
    EXPECT_EQ(Text().text(), " aXYdZ");
    EXPECT_EQ(Main().active_control(), &Text());
}

TEST_F(EditorWindowTest, GoToLineSelectsTheLineAndIsOffForOneLine) {
    Start();
    driver().Type(Text(), "one");
    // With a single line there is nowhere to go, so the command is off until a second line exists.
    EXPECT_FALSE(Main().Get("cmdGoTo").enabled());
    driver().Type(Text(), "{ENTER}two{ENTER}three");
    EXPECT_TRUE(Main().Get("cmdGoTo").enabled());
    // The handler is set before the shortcut is sent: the dialog is modal, and Keys returns only
    // after the dialog has closed.
    driver().OnModal(GoToFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtLine").text(), "1");
        // 0 is just below the accepted range. The message comes up and the dialog stays open, so
        // the same window can take the corrected number.
        form.Get<ui::TextBox>("txtLine").SetText("0");
        driver().AnswerBox(platform::AnswerOk, "Please enter an integer between 1 and 5000.");
        driver().Click(form.Get("cmdOK"));
        EXPECT_TRUE(form.visible());
        form.Get<ui::TextBox>("txtLine").SetText("2");
        driver().Click(form.Get("cmdOK"));
    });
    driver().Keys(Main(), "^l");
    // The whole line is selected without its line end, and the line pane follows the jump.
    EXPECT_EQ(Text().sel_text(), "two");
    EXPECT_EQ(Pane("pnlLine"), "0002");
    driver().OnModal(GoToFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtLine").text(), "2");
        // 4999 passes the range check but the text has three lines, so the jump ends on the last
        // one.
        form.Get<ui::TextBox>("txtLine").SetText("4999");
        driver().Click(form.Get("cmdOK"));
    });
    driver().ChooseMenu(Main(), "cmdGoTo");
    EXPECT_EQ(Text().sel_text(), "three");
}

TEST_F(EditorWindowTest, SaveWritesLinuxLinesAndNewAsksAboutChanges) {
    Start();
    driver().Type(Text(), "SERIES A = 1;{ENTER}PRINT A;");
    EXPECT_TRUE(editor_->modified());
    const fs::path file = folder_ / "saved.cmd";
    // A new document has no path yet, so Save has to ask for a file name.
    driver().AnswerFile(file.string());
    driver().ChooseMenu(Main(), "cmdSave");
    // CR LF in the text box becomes LF in the file, and no line end is added after the last line.
    EXPECT_EQ(ReadAll(file), "SERIES A = 1;\nPRINT A;");
    EXPECT_EQ(Main().caption, "saved.cmd - WQEDIT");
    EXPECT_FALSE(editor_->modified());
    driver().Type(Text(), " more");
    // Cancel stops the close: the window and its document are still there for the next step.
    driver().AnswerBox(platform::AnswerCancel, "Save changes to saved.cmd?");
    driver().ChooseMenu(Main(), "cmdClose");
    EXPECT_EQ(editor_->path(), file.string());
    // No drops the change. The text is cleared, and the file keeps what the earlier save wrote,
    // without " more".
    driver().AnswerBox(platform::AnswerNo, "Save changes to saved.cmd?");
    driver().ChooseMenu(Main(), "cmdNew");
    EXPECT_EQ(Text().text(), "");
    EXPECT_EQ(Main().caption, "NEW - WQEDIT");
    EXPECT_EQ(ReadAll(file), "SERIES A = 1;\nPRINT A;");
}

TEST_F(EditorWindowTest, FontHeaderAndRecentFilesAreKeptInTheSettingsFile) {
    const fs::path file = Write("kept.cmd", "PRINT A;\n");
    Start(file.string());
    // The header is off with a fresh settings file, so one choice turns it on.
    driver().ChooseMenu(Main(), "cmdHeader");
    EXPECT_TRUE(Main().Get<ui::Menu>("cmdHeader").checked);
    ui::Font font;
    font.name = "DejaVu Sans Mono";
    font.size = 12;
    font.bold = true;
    driver().AnswerFont(font);
    driver().ChooseMenu(Main(), "cmdFont");
    EXPECT_EQ(Text().font.name, "DejaVu Sans Mono");
    // The values are read straight from the file once the window is gone, as the next start would
    // find them.
    Main().Unload();
    char value[300] = {};
    platform::GetPrivateProfileString("Font", "Height", "", value, sizeof value, settings_.c_str());
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels; by the Windows font convention
    // the minus sign marks a character height rather than a cell height. The weight 700 below is
    // bold.
    EXPECT_STREQ(value, "-16");
    platform::GetPrivateProfileString("Font", "Weight", "", value, sizeof value, settings_.c_str());
    EXPECT_STREQ(value, "700");
    platform::GetPrivateProfileString("Options", "Header", "", value, sizeof value,
                                      settings_.c_str());
    EXPECT_STREQ(value, "1");
    platform::GetPrivateProfileString("Recent File List", "File1", "", value, sizeof value,
                                      settings_.c_str());
    EXPECT_EQ(std::string(value), file.string());

    // Everything in memory is dropped and Start makes a new editor, so the font, header and recent
    // file checked below can only come from the settings file.
    ui::App().UnloadAll();
    ui::App().Reset();
    Start();
    EXPECT_EQ(Text().font.name, "DejaVu Sans Mono");
    EXPECT_TRUE(Text().font.bold);
    EXPECT_TRUE(editor_->print_header());
    // The menu shows the file name without its folder, with 1 as the access key, while the
    // settings file holds the full path.
    EXPECT_EQ(Main().Get("cmdRecent", 0).caption, "&1 kept.cmd");
    EXPECT_TRUE(Main().Get("cmdRecent", 0).visible);
}

TEST_F(EditorWindowTest, ThePrintedPagesCarryThePathAndPageNumber) {
    // A stand-in `lp` first on PATH keeps the PDF it is handed.
    fs::create_directories(folder_ / "bin");
    const fs::path lp = folder_ / "bin" / "lp";
    // The loop leaves the last argument in `last`, which is the file to print, and the script
    // copies it. Streaming a path puts it in double quotes, so the shell sees the target as one
    // word.
    std::ofstream(lp) << "#!/bin/sh\nfor last; do :; done\ncp \"$last\" " << (folder_ / "out.pdf")
                      << "\n";
    // The script needs the execute permission to be found and run as a command.
    fs::permissions(lp, fs::perms::owner_all);
    // Copied into a string before PATH is changed, because the pointer from getenv may no longer
    // be valid after setenv. PATH is put back right after printing.
    const std::string saved_path = std::getenv("PATH");
    ::setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path).c_str(), 1);
    // 80 lines do not fit on one page, so the page header has to appear a second time.
    std::string lines;
    for (int i = 1; i <= 80; ++i)
        lines += "PRINT LINE" + std::to_string(i) + ";\n";
    const fs::path file = Write("printed.cmd", lines);
    Start(file.string());
    driver().ChooseMenu(Main(), "cmdHeader");
    driver().ChooseMenu(Main(), "cmdPrint");
    ::setenv("PATH", saved_path.c_str(), 1);
    // Stops here when nothing reached the `lp` script, since the conversion below needs the PDF.
    ASSERT_TRUE(fs::exists(folder_ / "out.pdf"));
    const std::string command = "pdftotext -layout " + (folder_ / "out.pdf").string() + " " +
                                (folder_ / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = ReadAll(folder_ / "out.txt");
    // Each page opens with the file's path and its number; every line is printed once.
    EXPECT_NE(text.find(file.string()), std::string::npos);
    EXPECT_NE(text.find("2\n"), std::string::npos);
    EXPECT_NE(text.find("PRINT LINE1;"), std::string::npos);
    EXPECT_NE(text.find("PRINT LINE80;"), std::string::npos);
    // The header prints the path once a page, so counting the path counts the pages. The step past
    // each hit keeps find from returning the same one again.
    std::size_t pages = 0;
    for (std::size_t at = 0; (at = text.find(file.string(), at)) != std::string::npos; ++at)
        ++pages;
    EXPECT_EQ(pages, 2u);
}

TEST_F(EditorWindowTest, FindAndReplaceWorkOnTheSelection) {
    Start();
    // "obey a;" has 7 characters and the line end 2, so "Obey" starts at 9 and "obeyed" at 18.
    driver().Type(Text(), "obey a;{ENTER}Obey b;{ENTER}obeyed;");
    Caret(0);
    driver().ChooseMenu(Main(), "cmdFind");
    ui::Form& find = *ui::App().FindForm(FindFormName);
    EXPECT_FALSE(find.Get("cmdFindNext").enabled());  // nothing to look for yet
    driver().Type(find.Get("txtFind"), "obey");
    driver().Click(find.Get("chkWholeWord"));
    // The search begins at the caret, so the word at position 0 is itself the first match.
    driver().Click(find.Get("cmdFindNext"));
    EXPECT_EQ(Text().sel_start(), 0);
    EXPECT_EQ(Text().sel_length(), 4);
    // The next search goes on behind the selected match. Case is ignored here, so "Obey" at 9
    // counts.
    driver().Click(find.Get("cmdFindNext"));
    EXPECT_EQ(Text().sel_start(), 9);
    // "obeyed" is no whole word: the search ends with its box.
    driver().AnswerBox(platform::AnswerOk, "Text not found");
    driver().Click(find.Get("cmdFindNext"));
    // A failed search leaves the last match selected.
    EXPECT_EQ(Text().sel_start(), 9);
    driver().Click(find.Get("cmdCancel"));
    // Cancel unloads the form, but the options stay in the editor, where Find Next and the Replace
    // form pick them up.
    EXPECT_EQ(ui::App().FindForm(FindFormName), nullptr);
    EXPECT_TRUE(editor_->last_find().whole_word);

    // F3 repeats the last search from the caret.
    Caret(static_cast<int>(Text().text().size()));
    driver().AnswerBox(platform::AnswerOk, "Text not found");
    driver().ChooseMenu(Main(), "cmdFindNext");

    Caret(0);
    driver().ChooseMenu(Main(), "cmdReplace");
    ui::Form& replace = *ui::App().FindForm(ReplaceFormName);
    EXPECT_EQ(replace.Get<ui::TextBox>("txtFind").text(), "obey");
    // The box came up ticked from the Find form, so this click clears it and "obeyed" becomes a
    // match.
    driver().Click(replace.Get("chkWholeWord"));  // off again
    driver().Type(replace.Get("txtReplace"), "run");
    // Nothing is selected yet, so the first click only finds and the text is unchanged.
    driver().Click(replace.Get("cmdReplace"));  // selects the first match
    EXPECT_EQ(Text().sel_start(), 0);
    // Now "obey" is selected and is replaced. "run" is one character shorter, so the next match
    // moves from 9 to 8.
    driver().Click(replace.Get("cmdReplace"));  // replaces it and selects the next
    EXPECT_EQ(Text().text(), "run a;\r\nObey b;\r\nobeyed;");
    EXPECT_EQ(Text().sel_start(), 8);
    // The rest goes in one step: "Obey" becomes "run" in the case typed in the form, and "obeyed"
    // becomes "runed" because whole word is off.
    driver().Click(replace.Get("cmdReplaceAll"));
    EXPECT_EQ(Text().text(), "run a;\r\nrun b;\r\nruned;");
    EXPECT_TRUE(editor_->modified());
    // No match is left, so the message comes up and the text stays as it is.
    driver().AnswerBox(platform::AnswerOk, "Text not found");
    driver().Click(replace.Get("cmdReplaceAll"));
    EXPECT_EQ(Text().text(), "run a;\r\nrun b;\r\nruned;");
}

TEST_F(EditorWindowTest, HelpOpensTheTopicOfTheWindowInUse) {
    std::vector<int> contexts;
    // The service records the context numbers in order instead of opening help. It holds a
    // reference to the local vector, so the previous service is put back before the test ends.
    const ui::HelpService previous =
        ui::SetHelpService([&](const std::string&, int context) { contexts.push_back(context); });
    Start();
    driver().Type(Text(), "one");
    driver().Type(Text(), "{F1}");
    driver().ChooseMenu(Main(), "cmdFind");
    ui::Form& find = *ui::App().FindForm(FindFormName);
    driver().Type(find.Get("txtFind"), "{F1}");
    driver().ChooseMenu(Main(), "cmdUsingHelp");
    driver().ChooseMenu(Main(), "cmdContents");
    ui::SetHelpService(previous);
    // In order: F1 in the text, F1 in the Find form, Using Help and Contents. ASSERT stops the
    // test on a mismatch, before the vector is indexed below.
    ASSERT_EQ(contexts, (std::vector<int>{0, 57636, 57668, 0}));
    EXPECT_EQ(EditorHelpKeyword(contexts[1]), "EDIT FIND");
}

TEST_F(EditorWindowTest, ADroppedFileOpensWithoutTheSizeCheckOfOpen) {
    const fs::path large = Write("large.cmd", std::string(40001, 'x'));
    const fs::path small = Write("small.cmd", "PRINT GDP;\n");
    Start();
    // Two files are dropped at once and the first becomes the document. The new document is
    // unchanged, so no question comes up.
    driver().DropFiles(Main(), {large.string(), small.string()});
    EXPECT_EQ(editor_->path(), large.string());
    EXPECT_EQ(Text().text().size(), 40001u);
    // One typed character marks the document as changed, which brings up the question at the next
    // drop.
    driver().Type(Text(), "y");
    // A changed document is offered for saving first; Cancel keeps it.
    driver().AnswerBox(platform::AnswerCancel);
    driver().DropFiles(Main(), {small.string()});
    EXPECT_EQ(editor_->path(), large.string());
    driver().AnswerBox(platform::AnswerNo);
    driver().DropFiles(Main(), {small.string()});
    EXPECT_EQ(editor_->path(), small.string());
    // The missing file brings the message and small.cmd stays open. Nothing was typed since it
    // opened, so there is no save question before it.
    driver().AnswerBox(platform::AnswerOk, "Cannot open file");
    driver().DropFiles(Main(), {(folder_ / "missing.cmd").string()});
    EXPECT_EQ(editor_->path(), small.string());
}

TEST_F(EditorWindowTest, ToolbarButtonsRunTheirCommandsAndTheBarCanBeHidden) {
    const fs::path file = Write("short.cmd", "PRINT GDP;\r\n");
    Start(file.string());
    // The buttons are one control array; the tests pick them by index: 2 Save, 3 Cut, 5 Paste, 8
    // context help.
    auto tool = [this](int i) -> ui::Control& { return Main().Get("imgTool", i); };
    EXPECT_EQ(tool(2).tool_tip_text, "Save");
    EXPECT_EQ(Text().top, Main().Get("pnlToolbar").height);
    // Select All, then Cut and Paste by the buttons.
    driver().ChooseMenu(Main(), "cmdSelectAll");
    driver().Click(tool(3));
    EXPECT_EQ(Text().text(), "");
    // Paste brings back all that Cut took, the line end included, and leaves the caret behind it.
    // The X typed next therefore starts the second line, as the saved file shows.
    driver().Click(tool(5));
    EXPECT_EQ(Text().text(), "PRINT GDP;\r\n");
    driver().Type(Text(), "X");
    driver().Click(tool(2));
    EXPECT_FALSE(editor_->modified());
    EXPECT_EQ(ReadAll(file), "PRINT GDP;\nX");
    driver().ChooseMenu(Main(), "cmdToolbar");
    EXPECT_FALSE(Main().Get("pnlToolbar").visible);
    EXPECT_FALSE(Main().Get<ui::Menu>("cmdToolbar").checked);
    // The text moves up into the freed space, and the status panes still begin where the text box
    // ends.
    EXPECT_EQ(Text().top, 0);
    EXPECT_EQ(Main().Get("pnlLine").top, Text().height);
}

TEST_F(EditorWindowTest, ContextHelpShowsAButtonsTopicInsteadOfRunningIt) {
    std::vector<int> contexts;
    const ui::HelpService previous =
        ui::SetHelpService([&](const std::string&, int context) { contexts.push_back(context); });
    Start();
    driver().Type(Text(), "unsaved");
    const std::size_t help_button = 8;
    driver().Click(Main().Get("imgTool", static_cast<int>(help_button)));
    EXPECT_TRUE(editor_->context_help());
    // The document has no path, so a real Save would open the file dialog. Here the click shows
    // the topic, uses up the help mode and leaves the document unsaved.
    driver().Click(Main().Get("imgTool", 2));  // Save: its topic, no file dialog
    EXPECT_FALSE(editor_->context_help());
    EXPECT_TRUE(editor_->modified());
    driver().Click(Main().Get("imgTool", static_cast<int>(help_button)));
    // A click in the text uses the help mode too and reports context 0.
    driver().Mouse(Text(), ui::LeftButton, 0, 10, 10);
    ui::SetHelpService(previous);
    ASSERT_EQ(contexts, (std::vector<int>{57603, 0}));
    EXPECT_EQ(EditorHelpKeyword(contexts[0]), "FILE SAVE");
}

TEST_F(EditorWindowTest, PrintPreviewKeepsThePagesShownInTheSettings) {
    std::string text;
    // 200 lines take more than one page, so Next is enabled and the two-page view has a pair to
    // show.
    for (int i = 0; i < 200; ++i)
        text += "PRINT S" + std::to_string(i) + ";\r\n";
    const fs::path file = Write("long.cmd", text);
    Start(file.string());
    // Set before the menu is chosen, because the preview is modal and the handler has to close it.
    driver().OnModal(dialogs::PrintPreviewFormName, [this](ui::Form& preview) {
        EXPECT_EQ(preview.caption, editor_->path() + " - Print Preview");
        EXPECT_EQ(preview.Get("lblPage").caption, "Page 1");
        EXPECT_TRUE(preview.Get("cmdNext").enabled()) << "200 lines take more than a page";
        driver().Click(preview.Get("cmdTwoPage"));
        driver().Click(preview.Get("cmdClose"));
    });
    driver().ChooseMenu(Main(), "cmdPreview");
    Main().Unload();
    // The default of 0 tells a missing key apart from a stored page count.
    EXPECT_EQ(platform::GetPrivateProfileInt("Settings", "PreviewPages", 0, settings_.c_str()), 2);
    // A new editor over the same settings file opens the preview with two pages at once, without a
    // click on the button.
    Start(file.string());
    driver().OnModal(dialogs::PrintPreviewFormName, [this](ui::Form& preview) {
        EXPECT_EQ(preview.Get("lblPage").caption, "Pages 1-2");
        driver().Click(preview.Get("cmdClose"));
    });
    driver().ChooseMenu(Main(), "cmdPreview");
}

}  // namespace
}  // namespace quorin::utils
