// frmHtmIndex: its option block, the alignment check of an opened outline, the lines it saves,
// and the dialog driven headless through a save, a build and an open.
#include "invoke/htm_index_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::invoke {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as it is on disk, so line ends are compared too. A file that cannot be
// opened gives an empty string, not a failure.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HtmIndexOptions, GetIntAndTheOptionBlockRoundTrip) {
    EXPECT_EQ(GetInt("2", 0, 0, 2), 2);
    EXPECT_EQ(GetInt(" 1 ", 0, 0, 2), 1);
    // A number outside the range is not clamped to the nearest end: 7 in 0..2 gives the fallback
    // 0, not 2. Both ends count as inside, as the 2 above shows.
    EXPECT_EQ(GetInt("7", 0, 0, 2), 0);
    EXPECT_EQ(GetInt("x", 5, 0, 9), 5);
    EXPECT_EQ(GetInt("", 5, 0, 9), 5);
    EXPECT_EQ(GetInt("1.5", 5, 0, 9), 5);

    // The values set here differ from a new index's defaults, so an option lost on the way through
    // the block would show up in the round trip below.
    QuorinHtmIndex o = NewIndexOptions("/work");
    o.option_files = false;
    o.option_style = 2;
    o.option_title = "My Index";
    o.font_name = "Arial";
    o.font_size = 14;
    o.font_italic = true;
    o.fore_color = 0x0000FF;
    o.back_color = 0x00FF00;
    o.button_back = "Up";
    const std::vector<std::string> block = OptionBlock(o);
    // Twenty option lines between two marker lines. The fixed indices below depend on the order in
    // which the block is written.
    ASSERT_EQ(block.size(), 22u);
    EXPECT_EQ(block.front(), kOptionMarker);
    EXPECT_EQ(block.back(), kOptionMarker);
    EXPECT_EQ(block[1], "!HTML OptionFiles=0");
    // Booleans have two spellings in the block: OptionFiles is written as 0 or 1, the font flags
    // as True or False. Colours are decimal, so 0x0000FF becomes 255.
    EXPECT_EQ(block[12], "!HTML FontItalic=True");
    EXPECT_EQ(block[15], "!HTML ForeColor=255");
    // Starts with another folder than "/work", so the target folder too must come from the block.
    // The marker lines go through ApplyOptionLine as well and must change nothing.
    QuorinHtmIndex read = NewIndexOptions("");
    for (const std::string& line : block)
        ApplyOptionLine(line, read);
    EXPECT_EQ(OptionBlock(read), block);

    struct Case {
        const char* line;
        std::string (*field)(const QuorinHtmIndex&);
        const char* value;
    };
    // A bad value resets its option to the default instead of keeping the current one: the style
    // was 2 and becomes 0, the size was 14 and becomes 10. A value ends at a second "=", so "a=b"
    // gives "a". Keys are case-sensitive, so "optionhome" is unknown.
    const std::vector<Case> cases = {
        {"!HTML OptionStyle=7",
         [](const QuorinHtmIndex& i) { return std::to_string(i.option_style); }, "0"},
        {"!HTML FontSize=big", [](const QuorinHtmIndex& i) { return std::to_string(i.font_size); },
         "10"},
        {"!HTML FontBold=yes",
         [](const QuorinHtmIndex& i) { return std::string(i.font_bold ? "T" : "F"); }, "F"},
        {"!HTML ForeColor=red",
         [](const QuorinHtmIndex& i) { return std::to_string(i.fore_color); }, "0"},
        {"!HTML BackColor=", [](const QuorinHtmIndex& i) { return std::to_string(i.back_color); },
         "16777215"},
        {"!HTML OptionHome=a=b", [](const QuorinHtmIndex& i) { return i.option_home; }, "a"},
        {"!HTML optionhome=x", [](const QuorinHtmIndex& i) { return i.option_home; }, "a"},
    };
    // One object goes through all the cases in order. The last case relies on this: its "a" is
    // what the case before it stored.
    QuorinHtmIndex applied = read;
    for (const auto& c : cases) {
        ApplyOptionLine(c.line, applied);
        EXPECT_EQ(c.field(applied), c.value) << c.line;
    }
}

TEST(HtmIndexOptions, AnOpenedOutlineMarksLinesBetweenTwoLevels) {
    AlignmentCheck check;
    // "Top" and "    Deep" open levels 0 and 4, so an indentation of 2 falls between them and is
    // marked. A comment line is not checked, even at 3. "Next" returns to level 0 and drops level
    // 4, so "  Child" at 2 is then a proper new level.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Top", "Top"},
        {"    Deep", "    Deep"},
        {"  Between", std::string("  Between") + kAlignmentMark},
        {"", ""},
        {"   ! a comment", "   ! a comment"},
        // The deeper level stays the last in use: the same indentation is marked again.
        {"  Again", std::string("  Again") + kAlignmentMark},
        {"    ;", ""},
        {"Next", "Next"},
        {"  Child", "  Child"},
    };
    for (const auto& [line, shown] : lines)
        EXPECT_EQ(check.Check(line), shown) << line;
    // The flag stays set once a line was marked, although the last lines are well aligned.
    EXPECT_TRUE(check.errors());
}

TEST(HtmIndexOptions, SavedLinesKeepTheNestingOfBlankLinesAndDropTheTail) {
    const std::string text =
        std::string("A\r\n  A1") + kAlignmentMark + "\r\n\r\n  A2\r\n\r\nB\r\n\r\n! note\r\n\r\n";
    const QuorinHtmIndex o = NewIndexOptions("");
    std::vector<std::string> lines = IndexFileLines(text, o);
    // Stops the test here when there are too few lines, because the range built below would
    // otherwise run past the end.
    ASSERT_GE(lines.size(), 7u);
    const std::vector<std::string> outline(lines.begin(), lines.begin() + 7);
    // Each placeholder takes the indentation of the line below it: two spaces above "  A2", none
    // above "B". The blank and comment lines after "B" are gone, and the final empty string is the
    // separator before the option block.
    EXPECT_EQ(outline, (std::vector<std::string>{"A", "  A1", "  ;", "  A2", ";", "B", ""}));
    EXPECT_EQ(lines[7], kOptionMarker);
    EXPECT_EQ(lines.size(), 7u + 22u);
}

// Gives each dialog test its own temporary folder and a headless driver. The handlers and answers
// must be given to the driver before the call that opens the dialog or box.
class HtmIndexDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/htm_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Points the user configuration into the test's folder, so that settings kept there
        // neither come from nor reach the real user's.
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        unsetenv("XDG_CONFIG_HOME");
    }
    fs::path folder_;
    ui::UiDriver driver_;
};

TEST_F(HtmIndexDialogTest, ASavedIndexBuildsItsPagesAndOpensAgainWithItsOptions) {
    const std::string index = (folder_ / "outline.txt").string();
    driver_.OnModal(kHtmIndexForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Build HTML Index");
        EXPECT_EQ(form.Get<ui::TextBox>("txtAbout").text(), "About.htm");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboStyle").list_index(), 0);
        EXPECT_EQ(form.Get<ui::CheckBox>("chkFiles").value(), 1);
        form.Get<ui::TextBox>("txtIndex")
            .SetText("Prices;prices\r\n\r\nGroup\r\n  Wages;wages\r\n");
        form.Get<ui::TextBox>("txtDirectory").SetText(folder_.string());
        form.Get<ui::TextBox>("txtTitle").SetText("Data");
        // With the file check on, the build would fail, as no prices.htm or wages.htm exists in
        // the folder.
        form.Get<ui::CheckBox>("chkFiles").SetValue(0);
        driver_.Choose(form.Get("tabIndex"), 1);
        driver_.Choose(form.Get("cboStyle"), "Drill Down");
        // Never saved: Build asks for a name; cancelling ends the build without a word.
        driver_.CancelFileDialog();
        driver_.Click(form.Get("cmdBuild"));
        EXPECT_FALSE(fs::exists(index));
        driver_.AnswerFile(index);
        driver_.AnswerBox(1, "Build completed for " + index);
        driver_.Click(form.Get("cmdBuild"));
    });
    ASSERT_TRUE(ShowHtmIndexDialog());
    EXPECT_TRUE(fs::exists(folder_ / "Index.htm"));
    // In the Drill Down style each branch gets a page of its own; "Group" is the only branch here.
    EXPECT_TRUE(fs::exists(folder_ / "Index1.htm"));
    const std::string saved = Contents(index);
    // The part before the first marker is the outline as saved: the blank line has become ";" and
    // an empty line precedes the option block.
    EXPECT_EQ(saved.substr(0, saved.find(kOptionMarker)),
              "Prices;prices\r\n;\r\nGroup\r\n  Wages;wages\r\n\r\n");
    EXPECT_NE(saved.find("!HTML OptionStyle=1\r\n"), std::string::npos);

    // Opened again: the outline with its placeholder shown empty, the options restored.
    driver_.OnModal(kHtmIndexForm, [&](ui::Form& form) {
        driver_.AnswerFile(index);
        driver_.Click(form.Get("cmdOpen"));
        // The text has one CR LF more than was typed: the separator line before the option block
        // is read back as part of the outline.
        EXPECT_EQ(form.Get<ui::TextBox>("txtIndex").text(),
                  "Prices;prices\r\n\r\nGroup\r\n  Wages;wages\r\n\r\n");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboStyle").list_index(), 1);
        EXPECT_EQ(form.Get<ui::TextBox>("txtTitle").text(), "Data");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkFiles").value(), 0);
        driver_.Click(form.Get("cmdClose"));
    });
    ASSERT_TRUE(ShowHtmIndexDialog());
}

TEST_F(HtmIndexDialogTest, OpeningMarksAlignmentErrorsAndFailuresAreShown) {
    const fs::path index = folder_ / "levels.txt";
    std::ofstream(index) << "Top\n    Deep\n  Between\n";
    driver_.OnModal(kHtmIndexForm, [&](ui::Form& form) {
        driver_.AnswerFile(index.string());
        driver_.AnswerBox(1, "The index file contains alignment errors");
        driver_.Click(form.Get("cmdOpen"));
        // The file has bare LF line ends, but the text box gets CR LF. The mark is only in the box
        // until the text is saved.
        EXPECT_EQ(form.Get<ui::TextBox>("txtIndex").text(),
                  std::string("Top\r\n    Deep\r\n  Between") + kAlignmentMark + "\r\n");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboStyle").list_index(), 0) << "default options";
        // Changed text: opening another file asks to save; No keeps the file as it was.
        form.Get<ui::TextBox>("txtIndex").SetText("Other\r\n");
        // The save question comes first and the file dialog second. Cancelling the latter leaves
        // the dialog open for the steps below.
        driver_.AnswerBox(platform::AnswerNo, "Save the current file?");
        driver_.CancelFileDialog();
        driver_.Click(form.Get("cmdOpen"));
        // A build whose check finds no page: the builder's reason, the dialog stays.
        form.Get<ui::TextBox>("txtDirectory").SetText(folder_.string());
        form.Get<ui::TextBox>("txtIndex").SetText("Top;top\r\n");
        // Saving under a name first means that the build below needs no file dialog and goes
        // straight to its check of the linked pages.
        driver_.AnswerFile((folder_ / "new.txt").string());
        driver_.Click(form.Get("cmdSaveAs"));
        driver_.AnswerBox(1, "Cannot find top.htm");
        driver_.Click(form.Get("cmdBuild"));
        EXPECT_TRUE(form.visible());
        driver_.Click(form.Get("cmdClose"));
    });
    ASSERT_TRUE(ShowHtmIndexDialog());
    // Still the original bytes, bare LF and no mark: neither opening the file nor answering No has
    // written to it.
    EXPECT_EQ(Contents(index), "Top\n    Deep\n  Between\n");
    std::string text;
    QuorinHtmIndex options;
    bool errors = false;
    EXPECT_FALSE(ReadIndexFile((folder_ / "absent.txt").string(), "", text, options, errors));
}

}  // namespace
}  // namespace quorin::invoke
