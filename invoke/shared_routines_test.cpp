// The invoke objects' shared routines as tables of cases: parameters in request texts, comma
// lists, paths and the file search, numbers, column names and period texts.
#include "invoke/shared_routines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace quorin::invoke {
namespace {

namespace fs = std::filesystem;

// Checks the shared routines, mostly through tables that pair an input with the expected result
// and are run in a loop. The tests of texts, numbers and periods need no set-up, apart from one
// stretch that swaps the process's locale for one with a decimal comma, supplied by this facet,
// and puts it back. The file tests run in a fixture that makes a temporary folder and redirects
// the environment variables, so that what the machine holds on its own PATH does not decide the
// outcome.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(RequestParameters, KeysAreFoundAtTheStartOrAfterABlankWhateverTheirCase) {
    struct Case {
        const char* key;
        std::string text;
        const char* want;
    };
    // The table covers both quote kinds, a blank before the sign, a key that is only the tail of a
    // longer word, repeated keys, a missing closing quote and a key that stands after a NUL. The
    // explicit length of 13 keeps the text behind that NUL in the string.
    const std::vector<Case> cases = {
        {"Title", R"(Command=MSGBOX Title='My box' Text="a, b")", "My box"},
        {"Text", R"(Command=MSGBOX Title='My box' Text="a, b")", "a, b"},
        {"Buttons", R"(Command=MSGBOX Title='My box' Text="a, b")", ""},
        {"File", R"(Command=FILEREAD file = c:\a.txt)", R"(c:\a.txt)"},
        {"File", "Profile=x", ""},
        {"File", "XFile=a File=b", "b"},
        {"File", "File=a File=b", "a"},
        {"Text", R"(Text="never closed)", "never closed"},
        {"Text", "Text='it''s", "it"},
        {"Command", "command =MSGBOX", "MSGBOX"},
        {"Command", std::string("A=1\0Command=x", 13), ""},
        {"Command", "Command=", ""},
        {"", "Command=x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.text);
        EXPECT_EQ(FindParameterValue(c.key, c.text), c.want);
        // The same table serves GetParameter: wherever the plain lookup gives an empty text, the
        // default has to appear.
        EXPECT_EQ(GetParameter(c.key, c.text, "dflt"), *c.want ? c.want : "dflt");
    }
}

TEST(RequestParameters, IntegersRoundHalfToEvenAndBooleansTakeTheirWords) {
    // 2.5 goes to 2 and 3.5 to 4, which half-up rounding would not give. -7 is the default, so it
    // marks the inputs that are refused, 32768 being the first above the range.
    const std::vector<std::pair<const char*, int>> integers = {
        {"N=12", 12},       {"N=2.5", 2},    {"N=3.5", 4},  {"N=-2.5", -2},
        {"N=32767", 32767}, {"N=32768", -7}, {"N=abc", -7}, {"N=", -7},
    };
    for (const auto& [text, want] : integers)
        EXPECT_EQ(GetIntegerParameter("n", text, -7), want) << text;
    // An empty optional means that the text decides nothing and the default must come back.
    const std::vector<std::pair<const char*, std::optional<bool>>> booleans = {
        {"B=yes", true}, {"B=On", true},  {"B=t", true},    {"B=2", true},
        {"B=-1", true},  {"B=no", false}, {"B=OFF", false}, {"B=false", false},
        {"B=0", false},  {"B=maybe", {}}, {"X=1", {}},
    };
    // Each text runs with both defaults; with one alone, a result that merely echoed the default
    // could pass as a decision.
    for (const auto& [text, want] : booleans) {
        EXPECT_EQ(GetBooleanParameter("b", text, true), want.value_or(true)) << text;
        EXPECT_EQ(GetBooleanParameter("b", text, false), want.value_or(false)) << text;
    }
}

TEST(TextsAndLists, CommasInsideParenthesesBelongToTheItem) {
    EXPECT_EQ(ListItemCount("A,B(1,2),C"), 3);
    EXPECT_EQ(ListItemAt(2, "A,B(1,2),C"), "B(1,2)");
    EXPECT_EQ(ListItemAt(3, " A , B ,  C  "), "C");
    EXPECT_EQ(ListItemAt(4, "A,B"), "");
    EXPECT_EQ(ListItemAt(0, "A,B"), "");
    EXPECT_EQ(ListItemCount("   "), 0);
    EXPECT_EQ(ListItemCount("A,,B"), 3);
    EXPECT_EQ(ListItemCount("A),B,C"), 1);  // a stray ')' leaves every later comma inside
    // The length of 5 passes the NUL and the c after it, which must not show in the result.
    EXPECT_EQ(ExpandLineBreaks(std::string("a\\b\0c", 5)), "a\r\nb");
    EXPECT_TRUE(IsNullReply("null"));
    EXPECT_TRUE(IsNullReply(std::string("NULL\0x", 6)));
    EXPECT_FALSE(IsNullReply("NULLS"));
    EXPECT_FALSE(IsNullReply("A,B"));
    EXPECT_EQ(ApostrophesToBlanks("it's 'x'"), "it s  x ");
}

TEST(NumbersAndNames, ColumnsNamesScientificTextsAndValues) {
    // The last text is all digits but too large for an int, so it gives 0 like the texts that are
    // no column.
    const std::vector<std::pair<const char*, int>> columns = {
        {"ab", 28}, {"12", 12},  {"ABC", 0}, {"A", 1},  {"z", 26},
        {"AA", 27}, {"ZZ", 702}, {"", 0},    {"A1", 0}, {"99999999999", 0},
    };
    for (const auto& [text, want] : columns)
        EXPECT_EQ(ColumnNumber(text), want) << text;
    EXPECT_EQ(ColumnLetter(1), "A");
    EXPECT_EQ(ColumnLetter(26), "Z");
    EXPECT_EQ(ColumnLetter(27), "27");

    EXPECT_TRUE(IsValidName("GDP.Q@1"));
    EXPECT_FALSE(IsValidName("12"));
    EXPECT_FALSE(IsValidName("A B"));
    EXPECT_FALSE(IsValidName(""));
    EXPECT_TRUE(IsScientificText("1.5E+3"));
    EXPECT_FALSE(IsScientificText("15E+3"));
    EXPECT_FALSE(IsScientificText("1E3.5"));
    EXPECT_EQ(TextToInteger("7.5"), 8);
    EXPECT_EQ(TextToInteger("x"), 0);

    // The decimal point is '.' whatever the locale says of it.
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    // setlocale returns null where this locale is not installed; the checks then run with the C++
    // locale's comma alone.
    const char* c_locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(TextToValue("1.5E+3"), 1500);
    EXPECT_EQ(TextToValue("2.25"), 2.25);
    // Both locales are process-wide, so they go back before the FormatValue checks, whose '.'
    // comes from the C locale.
    if (c_locale) std::setlocale(LC_ALL, "C");
    std::locale::global(saved);
    EXPECT_EQ(TextToValue("word"), kMissingValue);
    EXPECT_EQ(TextToValue(""), kMissingValue);
    // The double nearest to 2.345 lies slightly above it, so two places give 2.35.
    EXPECT_EQ(FormatValue(2.345, 2), "2.35");
    EXPECT_EQ(FormatValue(-0.4, 0), "-0");
    EXPECT_EQ(FormatValue(1.0e15, 2), "NA");
    EXPECT_EQ(FormatValue(-2.0e15, 2), "NA");
    EXPECT_TRUE(IsMissingValue(-1.0e15));
    EXPECT_FALSE(IsMissingValue(9.9e14));
}

TEST(NumbersAndNames, PeriodTextsAndDates) {
    struct Case {
        char letter;
        std::int32_t period;
        bool calendar;
        const char* want;
    };
    // 199003 appears with and without the calendar flag to show both forms of one code. 1990 has
    // no February 29 but 1992 has, and quarter 5 does not exist, so the first and the last of
    // these give an empty text.
    const std::vector<Case> cases = {
        {'Q', 199003, false, "1990Q3"},
        {'Q', 199003, true, "7/1/1990"},
        {'M', 9001, false, "1990M1"},
        {'A', 199001, false, "1990"},
        {'A', 199001, true, "1/1/1990"},
        {'S', 199002, true, "7/1/1990"},
        {'B', 199004, true, "7/1/1990"},
        {'M', 199012, true, "12/1/1990"},
        {'T', 199002, true, "1/11/1990"},
        {'T', 199036, true, "12/21/1990"},
        {'T', 199002, false, "1990T2"},
        {'D', 19900229, false, ""},
        {'D', 19920229, false, "2/29/1992"},
        {'W', 900105, false, "1/5/1990"},
        {'Q', 199005, true, ""},
        {'q', 199001, false, "1990Q1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeriodToText(c.letter, c.period, c.calendar), c.want)
            << c.letter << " " << c.period << " " << c.calendar;
}

// Gives each file test its own temporary folder, with environment variables set for the test and
// saved values put back after it.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/invoke_files.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // A variable that is not set gets no entry, which keeps "unset" apart from "empty".
        for (const char* name : {"PATH", "APATH", "XDG_CONFIG_HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        // This folder is never created, so PATH yields no file until a test sets it.
        setenv("PATH", (folder_ / "nothing").c_str(), 1);
        unsetenv("APATH");
    }
    void TearDown() override {
        // Comes before the restore, since APATH has no saved entry when it was not set at the
        // start.
        unsetenv("APATH");
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(folder_);
    }
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before a search asks for its size.
    void Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    fs::path folder_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(FilesTest, PathPiecesAndFolders) {
    EXPECT_EQ(PathFolder(R"(c:\data\a.txt)"), R"(c:\data\)");
    EXPECT_EQ(PathFileName(R"(c:\data\a.txt)"), "a.txt");
    EXPECT_EQ(PathFolder("/home/u/a.b/x"), "/home/u/a.b/");
    EXPECT_EQ(PathFileName("plain"), "plain");
    // The dot belongs to the folder a.b and not to the file name, so there is no extension.
    EXPECT_EQ(PathExtension("/home/u/a.b/x"), "");
    EXPECT_EQ(PathExtension("report.lst"), "LST");
    EXPECT_EQ(PathExtension("report."), "");
    // The outer blanks go first, then the quotes, and then the separator is added.
    EXPECT_EQ(FolderWithSlash(" \"/tmp/x\" "), "/tmp/x/");
    EXPECT_EQ(FolderWithSlash("''"), "");
    EXPECT_EQ(FolderWithSlash("/tmp/"), "/tmp/");
    EXPECT_EQ(FolderWithSlash(R"(c:\x\)"), R"(c:\x\)");
    EXPECT_TRUE(HasFolderPart("a/b"));
    EXPECT_FALSE(HasFolderPart("ab"));
}

TEST_F(FilesTest, SearchFindsNonEmptyFilesAlongTheFoldersInOrder) {
    Write(folder_ / "empty" / "DATA.TXT", "");
    Write(folder_ / "apath" / "DATA.TXT", "x");
    Write(folder_ / "path" / "DATA.TXT", "y");
    // An empty file counts as absent, even named with its folder.
    EXPECT_EQ(SearchFile((folder_ / "empty" / "DATA.TXT").string()), "");
    setenv("APATH", ((folder_ / "empty").string() + ";;" + (folder_ / "apath").string()).c_str(),
           1);
    // The first entry holds an empty file and the second is blank; the search must pass over both
    // to reach the third.
    EXPECT_EQ(SearchFile("DATA.TXT"), (folder_ / "apath" / "DATA.TXT").string());
    setenv("PATH", ((folder_ / "nothing").string() + ":" + (folder_ / "path").string()).c_str(), 1);
    // Both variables now lead to a file, and PATH is searched before APATH.
    EXPECT_EQ(SearchFile("DATA.TXT"), (folder_ / "path" / "DATA.TXT").string());
    // A name with a folder is taken as it is or not at all.
    EXPECT_EQ(SearchFile((folder_ / "none" / "DATA.TXT").string()), "");
    EXPECT_EQ(SearchFile("MISSING.TXT"), "");
    // In the current folder it comes back with that folder.
    const fs::path here = fs::current_path();
    fs::current_path(folder_ / "apath");
    // PATH still leads to the other copy, so this result shows that the current folder comes
    // first.
    EXPECT_EQ(SearchFile("DATA.TXT"), (folder_ / "apath" / "DATA.TXT").string());
    // The current folder belongs to the whole process and lies inside the folder that TearDown
    // removes, so it is put back here.
    fs::current_path(here);
    EXPECT_TRUE(DeleteFileQuietly((folder_ / "path" / "DATA.TXT").string()));
    // The file is gone after the first call, and deleting it again reports false.
    EXPECT_FALSE(DeleteFileQuietly((folder_ / "path" / "DATA.TXT").string()));
}

}  // namespace
}  // namespace quorin::invoke
