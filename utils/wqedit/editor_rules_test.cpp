// The editor's rules without a window: the panes, go to line, the open check and the font
// settings.
#include "utils/wqedit/editor_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/profile/profile.h"

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;

// Covers the pane texts, go to line, the open check, the stored settings, the search and the help
// topics, mostly as tables of input and expected result. Only the tests of files and settings
// write to the disk, below /tmp, and they remove what they made. The help test reads the real
// page, so it also fails when a keyword in the code has no topic there.
TEST(EditorPanes, LineAndColumnOfTheSelectionsEndWithTheirLimits) {
    // The lines start at 0, 4, 9 and 11 and the text is 12 long. Position 2 is the CR, hence
    // column 3, and 99 is taken as 12, just after the "f".
    const std::string text = "ab\r\ncde\r\n\r\nf";
    const struct {
        int position;
        const char* line;
        const char* column;
    } cases[] = {
        {0, "0001", "001"}, {2, "0001", "003"},  {4, "0002", "001"},  {7, "0002", "004"},
        {9, "0003", "001"}, {11, "0004", "001"}, {12, "0004", "002"}, {99, "0004", "002"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinePaneText(text, c.position), c.line) << c.position;
        EXPECT_EQ(ColumnPaneText(text, c.position), c.column) << c.position;
    }
    std::string many;
    for (int i = 0; i < 10005; ++i)
        many += "x\r\n";
    // The text has 10006 lines with the empty last one, so the limit and not the count is shown.
    EXPECT_EQ(LinePaneText(many, static_cast<int>(many.size())), "9999");
    const std::string wide(1500, 'w');
    // The true column would be 1501.
    EXPECT_EQ(ColumnPaneText(wide, 1500), "999");
}

TEST(EditorPanes, TheClockInTwelveHours) {
    const struct {
        int hour, minute;
        // The rows sit on both sides of midnight and noon, where the hour is 12 and the half of
        // the day changes.
        const char* shown;
    } cases[] = {{0, 0, "12:00 AM"},   {0, 59, "12:59 AM"}, {9, 5, "09:05 AM"},
                 {11, 59, "11:59 AM"}, {12, 0, "12:00 PM"}, {13, 5, "01:05 PM"},
                 {23, 59, "11:59 PM"}};
    for (const auto& c : cases)
        EXPECT_EQ(ClockPaneText(c.hour, c.minute), c.shown) << c.hour << ":" << c.minute;
}

TEST(GoToLine, SelectsTheLineWithoutItsEndAndStopsAtTheLast) {
    const std::string text = "one\r\ntwo\r\nthree";
    EXPECT_EQ(CountLines(text), 3);
    const struct {
        // The lines start at 0, 5 and 10. Numbers above 3 select the last line and 0 selects the
        // first.
        int n, start, length;
    } cases[] = {{1, 0, 3}, {2, 5, 3}, {3, 10, 5}, {4, 10, 5}, {5000, 10, 5}, {0, 0, 3}};
    for (const auto& c : cases) {
        const text_range r = GoToLineSelection(text, c.n);
        EXPECT_EQ(r.start, c.start) << c.n;
        EXPECT_EQ(r.length, c.length) << c.n;
    }
    const text_range empty_last = GoToLineSelection("a\r\n", 2);
    EXPECT_EQ(empty_last.start, 3);
    EXPECT_EQ(empty_last.length, 0);
}

// Gives each test a folder of its own, so settings and files start out absent.
class EditorFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wqedit_rules.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(EditorFilesTest, OpenTakesFilesUpToTheLimitAndNoMore) {
    const fs::path at_limit = folder_ / "limit.cmd";
    const fs::path over = folder_ / "over.cmd";
    std::ofstream(at_limit, std::ios::binary) << std::string(EditorOpenLimit, 'a');
    // One byte over, to show that the limit itself is still accepted.
    std::ofstream(over, std::ios::binary) << std::string(EditorOpenLimit + 1, 'a');
    EXPECT_EQ(CheckFileToOpen(at_limit.string()), OpenCheck::ok);
    EXPECT_EQ(CheckFileToOpen(over.string()), OpenCheck::too_large);
    EXPECT_EQ(CheckFileToOpen((folder_ / "none.cmd").string()), OpenCheck::cannot_open);
    // A folder is refused as unopenable, not judged by a size.
    EXPECT_EQ(CheckFileToOpen(folder_.string()), OpenCheck::cannot_open);
}

TEST_F(EditorFilesTest, TheFontIsKeptAndAZeroHeightKeepsTheDefault) {
    const std::string settings = (folder_ / "WQEDIT32.INI").string();
    // The settings file does not exist yet, so these are the defaults for missing entries.
    const editor_font fresh = ReadEditorFont(settings);
    EXPECT_EQ(fresh.height, 0);
    EXPECT_EQ(fresh.face_name, "System");
    WriteEditorFont(settings, fresh);
    char value[64] = {};
    platform::GetPrivateProfileString("Font", "Height", "", value, sizeof value, settings.c_str());
    EXPECT_STREQ(value, "0");
    platform::GetPrivateProfileString("Font", "Weight", "none", value, sizeof value,
                                      settings.c_str());
    // "none" is the default passed in, so getting it back proves that a height of 0 left the
    // weight unwritten.
    EXPECT_STREQ(value, "none");

    editor_font chosen;
    // Negative on purpose: the sign has to survive being written as text and read back.
    chosen.height = -16;
    chosen.weight = 700;
    chosen.italic = 1;
    chosen.face_name = "DejaVu Sans Mono with a face name longer than thirty-one";
    WriteEditorFont(settings, chosen);
    const editor_font back = ReadEditorFont(settings);
    EXPECT_EQ(back.height, -16);
    EXPECT_EQ(back.weight, 700);
    EXPECT_EQ(back.italic, 1);
    // The name is cut to 31 characters on writing, so the comparison is with its beginning.
    EXPECT_EQ(back.face_name, chosen.face_name.substr(0, 31));

    // By now the file exists but has no header entry, which reads as off.
    EXPECT_FALSE(ReadPrintHeader(settings));
    WritePrintHeader(settings, true);
    EXPECT_TRUE(ReadPrintHeader(settings));
}

TEST(EditorSettings, ThePathComesFromTheDialogLibrarysProfileRule) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable is changed, since the pointer from getenv may not hold
    // afterwards.
    const std::string old = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/wqedit_settings_rule", 1);
    // The full path proves that the library was loaded and its routine called; otherwise the bare
    // file name would come back.
    EXPECT_EQ(EditorSettingsPath(), "/tmp/wqedit_settings_rule/Veltran/WQEDIT32.INI");
    if (saved != nullptr)
        ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all("/tmp/wqedit_settings_rule");
}

}  // namespace
}  // namespace quorin::utils

namespace quorin::utils {
namespace {

TEST(EditorSearch, FindNextMatchFromTheSelectionWithoutWrapping) {
    // "obey" in any case stands at 0, 9, 18 and 26, the third as the beginning of "obeyed".
    const std::string text = "Obey a;\r\nobey B;\r\nobeyed; OBEY";
    const struct {
        text_range selection;
        // The values after the text are match_case, whole_word and down, in that order.
        find_options find;
        text_range found;
    } cases[] = {
        {{0, 0}, {"obey", false, false, true}, {0, 4}},
        {{0, 4}, {"obey", false, false, true}, {9, 4}},   // past the selection that matches
        {{0, 2}, {"obey", false, false, true}, {0, 4}},   // a partial selection is searched
        {{0, 0}, {"obey", true, false, true}, {9, 4}},    // case counts
        {{10, 0}, {"obey", false, true, true}, {26, 4}},  // "obeyed" is no whole word
        {{26, 4}, {"obey", false, false, true}, {0, 0}},  // no wrap at the end
        {{26, 4}, {"obey", false, false, false}, {18, 4}},
        {{9, 4}, {"obey", false, false, false}, {0, 4}},
        {{0, 4}, {"obey", false, false, false}, {0, 0}},  // nothing before the start
        {{0, 0}, {"", false, false, true}, {0, 0}},
        {{0, 0}, {"b;\r\no", false, false, true}, {14, 5}},
    };
    for (const auto& c : cases) {
        const text_range found = FindNextMatch(text, c.selection, c.find);
        EXPECT_EQ(found.start, c.found.start) << c.find.what << " from " << c.selection.start;
        // The length has to be checked too: a match at 0 and no match both have a start of 0.
        EXPECT_EQ(found.length, c.found.length) << c.find.what << " from " << c.selection.start;
    }
    EXPECT_TRUE(SelectionMatches(text, {0, 4}, {"OBEY", false, false, true}));
    EXPECT_FALSE(SelectionMatches(text, {0, 4}, {"OBEY", true, false, true}));
    // The three selected characters agree with the text looked for, but the selection is too short
    // to be a match.
    EXPECT_FALSE(SelectionMatches(text, {0, 3}, {"obey", false, false, true}));
}

}  // namespace
}  // namespace quorin::utils

namespace quorin::utils {
namespace {

TEST(EditorHelp, KeywordsOfContextsAndTheirTopicsInThePage) {
    EXPECT_EQ(EditorHelpKeyword(57636), "EDIT FIND");
    EXPECT_EQ(EditorHelpKeyword(1501), "EDIT GOTO LINE");
    // 0 has no entry in the table, and an empty keyword makes the help open at its contents.
    EXPECT_EQ(EditorHelpKeyword(0), "");  // the contents
    EXPECT_EQ(EditorHelpKeyword(12345), "");
    EXPECT_EQ(HelpAnchor("FILE PRINT PREVIEW"), "file-print-preview");
    std::ifstream in(QUORIN_WQEDIT_HELP_PAGE);
    // The extra parentheses keep this from being read as the declaration of a function; the {} is
    // the iterator that marks the end.
    const std::string page((std::istreambuf_iterator<char>(in)), {});
    // Stops here when the page cannot be read, or each topic would be reported as missing.
    ASSERT_FALSE(page.empty());
    // Collects the keywords without a topic, so one run names them all and does not stop at the
    // first.
    std::string missing;
    // The range reaches past 59393, the highest context in the table, so each entry is tried
    // without repeating the table here.
    for (int context = 0; context < 60000; ++context) {
        const std::string keyword = EditorHelpKeyword(context);
        if (!keyword.empty() &&
            page.find("id=\"" + HelpAnchor(keyword) + "\"") == std::string::npos)
            missing += keyword + "\n";
    }
    // "TOOLBAR" and "STATUS BAR" are not keywords of the table, which has them only with "VIEW" in
    // front, so the loop above cannot reach these topics.
    for (const char* window : {"TOOLBAR", "STATUS BAR", "HELP CONTENTS"})
        if (page.find("id=\"" + HelpAnchor(window) + "\"") == std::string::npos)
            missing += std::string(window) + "\n";
    EXPECT_EQ(missing, "");
}

}  // namespace
}  // namespace quorin::utils
