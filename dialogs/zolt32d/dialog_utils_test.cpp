// The shared utilities: texts, fields, option replies, period display, filters, boxes and the
// output font kept in the caller's profile.
#include "dialogs/zolt32d/dialog_utils.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"

namespace quorin::dialogs {
namespace {

// Checks the shared helpers in three groups: pure text and period functions run over tables of
// inputs and expected results, the font settings written to and read from a real profile file, and
// the message boxes shown to a headless driver. The table tests need no set-up. The profile tests
// share a fixture that gives each test its own temporary configuration folder, so that one test's
// settings cannot reach another.
TEST(DialogTexts, TrimmingQuotesAndObjectNames) {
    struct text_case {
        std::string in, trimmed, stripped, bare;
    };
    // Each input goes through all three functions. The rows include unmatched quotes, a lone
    // quote, blanks alone, and tabs, which do not count as blanks.
    const text_case cases[] = {
        {"  \"A B\"  ", "\"A B\"", "A B", "\"A B\""},
        {" \"A B' ", "\"A B'", "\"A B'", "\"A B'"},
        {"'x'", "'x'", "x", "'x'"},
        {"\"", "\"", "\"", "\""},
        {"BANK:NAME.EXT", "BANK:NAME.EXT", "BANK:NAME.EXT", "NAME"},
        {"  NAME  ", "NAME", "NAME", "NAME"},
        {"   ", "", "", ""},
        {"\tX\t", "\tX\t", "\tX\t", "\tX\t"},
    };
    for (const text_case& c : cases) {
        EXPECT_EQ(TrimBlanks(c.in), c.trimmed) << c.in;
        EXPECT_EQ(StripQuotes(c.in), c.stripped) << c.in;
        EXPECT_EQ(BareObjectName(c.in), c.bare) << c.in;
    }
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    // Text longer than the width must come back uncut.
    EXPECT_EQ(PadRight("abcde", 4), "abcde");
    EXPECT_EQ(PadLeft("ab", 4), "  ab");
}

TEST(DialogTexts, SplitFieldCountsSeparatorsFromFieldZero) {
    struct field_case {
        int index;
        std::string text;
        std::size_t size;
        char separator;
        std::string field;
        bool empty;
    };
    // Two leading separators make fields 0 and 1 empty, so "OK" is field 2. Index 4 lies past the
    // last field, and the sizes 2 and 4 leave room for one and three characters.
    const field_case cases[] = {
        {2, "$$OK$Saved", 254, '$', "OK", false}, {3, "$$OK$Saved", 254, '$', "Saved", false},
        {4, "$$OK$Saved", 254, '$', "", true},    {0, "$$OK$Saved", 254, '$', "", true},
        {0, "A;B", 254, ';', "A", false},         {1, "A;B", 2, ';', "B", false},
        {0, "ABCDEF", 4, ';', "ABC", false},      {1, "A;;C", 254, ';', "", true},
    };
    for (const field_case& c : cases) {
        // The old content must be gone even where no field is found.
        std::string field = "junk";
        EXPECT_EQ(SplitField(c.index, c.text, c.size, c.separator, field), c.empty)
            << c.index << " of " << c.text;
        EXPECT_EQ(field, c.field) << c.index << " of " << c.text;
    }
}

TEST(DialogTexts, OptionFieldsFallBackOnAnythingOutsideTheRange) {
    // The fallback differs from the stored value, so a result of 0 can only come from the reply.
    EXPECT_EQ(ReadOptionField(0, 0, 1, "0;1;1", 1), 0);
    // "Y" is not a number, so the fallback comes back.
    EXPECT_EQ(ReadOptionField(0, 0, 1, "Y;1", 1), 1);
    EXPECT_EQ(ReadOptionField(1, 0, 1, "0;1;1", 0), 1);
    // 7 is a number but above the upper limit of 1.
    EXPECT_EQ(ReadOptionField(2, 0, 1, "0;1;7", 0), 0);
    // The reply ends at field 2, so field 3 is missing.
    EXPECT_EQ(ReadOptionField(3, 0, 1, "0;1;1", 1), 1);
    EXPECT_EQ(ReadOptionField(0, 0, 1, "", 1), 1);
    EXPECT_EQ(ReadOptionField(0, -5, 5, "-3", 0), -3);
}

TEST(DialogTexts, PeriodCodesAndDates) {
    struct period_case {
        char letter;
        double number;
        std::string code, date;
    };
    // 950315 and 9501 have two-digit years, 199511.6 must round up to period 12, and the T rows
    // cover the first period of the year and its last two.
    const period_case cases[] = {
        {'Q', 199503, "1995Q03", "07/01/1995"},    {'D', 19950315, "03/15/1995", "03/15/1995"},
        {'W', 950315, "03/15/1995", "03/15/1995"}, {'T', 199535, "1995T35", "12/11/1995"},
        {'T', 199536, "1995T36", "12/21/1995"},    {'T', 199501, "1995T01", "01/01/1995"},
        {'A', 199501, "1995", "01/01/1995"},       {'A', 9501, "1995", "01/01/1995"},
        {'M', 199511.6, "1995M12", "12/01/1995"},  {'S', 199502, "1995S02", "07/01/1995"},
        {'B', 199502, "1995B02", "00/00/1900"},
    };
    for (const period_case& c : cases) {
        EXPECT_EQ(FormatPeriodCode(c.letter, c.number), c.code) << c.letter << c.number;
        // B has no date rule, so its row is compared by its code alone and its date is checked
        // after the loop.
        if (c.letter != 'B') {
            EXPECT_EQ(FormatPeriodDate(c.letter, c.number), c.date) << c.letter;
        }
    }
    // A letter without a date rule gives the period code of period 0.
    EXPECT_EQ(FormatPeriodDate('B', 199502), "1900B00");
}

TEST(DialogTexts, FileFilterAndIntegerTexts) {
    EXPECT_EQ(FileFilterText("Listing", "LST"), "Listing (*.LST)|*.LST|All Files (*.*)|*.*");
    EXPECT_EQ(ParseIntegerText("$00FFFFFF", 0), 0xFFFFFF);
    EXPECT_EQ(ParseIntegerText("255", 0), 255);
    // A fallback of 7 cannot be mistaken for a parsed 0.
    EXPECT_EQ(ParseIntegerText("x", 7), 7);
    EXPECT_EQ(ParseIntegerText("", 7), 7);
}

TEST(DialogTexts, CopyOutCutsToTheBufferAndSaysSo) {
    // Filled with x and left without a terminator, so the string comparison below depends on the
    // one CopyOut writes.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc" and the
    // result is false.
    EXPECT_FALSE(CopyOut("abcdef", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(CopyOut("ab", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ab");
    // With size 0 the call reports failure, as there is no room even for the terminator.
    EXPECT_FALSE(CopyOut("ab", buffer, 0));
}

// Points XDG_CONFIG_HOME at a fresh temporary folder, so the profile is written there and not
// among the user's own settings, and removes the folder afterwards.
class DialogProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array and not a string literal, because mkdtemp writes the chosen name over the X's.
        char pattern[] = "/tmp/zolt32d_utils.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        // The application name decides which profile is used, here UTILAPP.INI.
        std::snprintf(session_.AppName, sizeof session_.AppName, "UTILAPP");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_;
    ConnectType session_;
};

TEST_F(DialogProfileTest, WithoutAFontSectionTheOutputIsTerminalNineBlackOnWhite) {
    ui::Font font;
    // Starts at a value that is not the default, so the 0 expected below must have been set by the
    // read.
    ui::Color color = 123;
    ReadFontSettings(session_, font, color);
    EXPECT_EQ(font.name, "Terminal");
    EXPECT_EQ(font.size, 9);
    EXPECT_FALSE(font.bold || font.italic || font.underline || font.strikethrough);
    EXPECT_EQ(color, 0u);
    EXPECT_EQ(ReadBackgroundColor(session_), 0xFFFFFFu);
}

TEST_F(DialogProfileTest, FontSettingsComeBackAsWritten) {
    ui::Font font;
    font.name = "Courier New";
    // Two of the four flags are set and two left off, so mixed-up keys would show.
    font.size = 11;
    font.bold = true;
    font.strikethrough = true;
    WriteFontSettings(session_, font, ui::Rgb(1, 2, 3));
    // The background goes into the same section as the font under its own key, so neither write
    // may lose the other's values.
    WriteBackgroundColor(session_, ui::Rgb(10, 20, 30));
    // Reads into a second font, so that nothing of the written one can pass for a stored value.
    ui::Font read;
    ui::Color color = 0;
    ReadFontSettings(session_, read, color);
    EXPECT_EQ(read.name, "Courier New");
    EXPECT_EQ(read.size, 11);
    EXPECT_TRUE(read.bold && read.strikethrough);
    EXPECT_FALSE(read.italic || read.underline);
    EXPECT_EQ(color, ui::Rgb(1, 2, 3));
    EXPECT_EQ(ReadBackgroundColor(session_), ui::Rgb(10, 20, 30));
    // Shows that the profile really was created under the temporary folder.
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/Veltran/UTILAPP.INI"));
}

TEST(DialogBoxes, BothStylesTitleTheirBoxesErrorOrInformation) {
    ui::UiDriver driver;
    // The answers are queued before the boxes appear, one for each of the four calls below.
    for (int i = 0; i < 4; ++i)
        driver.AnswerBox(platform::AnswerOk);
    ErrorBox(true, "e1");
    ErrorBox(false, "e0");
    InfoBox(true, "i1");
    InfoBox(false, "i0");
    // Stops the test here if a box is missing, since the checks below index the list up to 3.
    ASSERT_EQ(driver.boxes().size(), 4u);
    EXPECT_EQ(driver.boxes()[0].title, "Error");
    EXPECT_EQ(driver.boxes()[1].title, "Error");
    EXPECT_EQ(driver.boxes()[2].title, "Information");
    EXPECT_EQ(driver.boxes()[3].title, "Information");
    EXPECT_NE(driver.boxes()[0].style & platform::BoxIconError, 0u);
    EXPECT_NE(driver.boxes()[3].style & platform::BoxIconInformation, 0u);
    // The plain style is a box of its own; the 3-D one belongs to the application.
    EXPECT_EQ(driver.boxes()[0].style & platform::BoxSystemModal, 0u);
    EXPECT_NE(driver.boxes()[1].style & platform::BoxSystemModal, 0u);
    EXPECT_TRUE(driver.failures().empty());
}

}  // namespace
}  // namespace quorin::dialogs
