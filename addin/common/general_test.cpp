// The general routines on tables of marker texts and setting texts, and the INI and file
// routines in a settings folder of the test's own.
#include "addin/common/general.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace addin {
namespace {

namespace fs = std::filesystem;

// Both routines are held to one reading of the list: the count covers the whole text, and n picks
// one argument from it, with n = 0 and n past the end among the cases.
TEST(ArgumentLists, CountAndPickTopLevelArguments) {
    struct Case {
        const char* text;
        int count;
        int n;
        const char* argument;
    };
    const Case cases[] = {
        {"", 0, 1, ""},
        {"   ", 0, 1, ""},
        {"a", 1, 1, "a"},
        {"a,,b", 3, 2, ""},
        {"f(a,b),c", 2, 1, "f(a,b)"},
        {"\"a,b\",c", 2, 1, "\"a,b\""},
        {"a),b,c", 1, 1, "a),b,c"},
        {"a, (b,c) ,d", 3, 2, "(b,c)"},
        {"a, (b,c) ,d", 3, 0, ""},
        {"a, (b,c) ,d", 3, 4, ""},
        // A parenthesis inside quotes still counts, so the quoted comma after it does too.
        {"\"(\",x,y", 1, 1, "\"(\",x,y"},
        {" \" a \" , b ", 2, 1, "\" a \""},
        // The data marker's fourteen arguments, two of them empty.
        {"\"GDP,CPI\",\"Annual\",1990,2000,\"BANK1\",,\"user\",\"[pw]\",\"\",TRUE,TRUE,FALSE,"
         "\"Across\",0",
         14, 6, ""},
        {"\"GDP,CPI\",\"Annual\",1990,2000,\"BANK1\",,\"user\",\"[pw]\",\"\",TRUE,TRUE,FALSE,"
         "\"Across\",0",
         14, 13, "\"Across\""},
        {"SUM(A1:A3,B1),#P", 2, 2, "#P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CountArguments(c.text), c.count);
        EXPECT_EQ(GetArgument(c.n, c.text), c.argument);
    }
}

TEST(SettingTexts, BooleansAndIntegers) {
    struct BoolCase {
        const char* text;
        bool default_value;
        bool expected;
    };
    // "7" stands in neither word list and reaches the conversion. "maybe" comes with both
    // defaults, which shows that the default is handed back and not a fixed answer.
    const BoolCase bools[] = {
        {"yes", false, true},  {"YeS", false, true},    {"Off", true, false},  {"", true, true},
        {"  ", false, false},  {"7", false, true},      {"-1", false, true},   {"0", true, false},
        {"maybe", true, true}, {"maybe", false, false}, {"True", false, true}, {"n", true, false},
        {" on ", false, true},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseBoolean(c.text, c.default_value), c.expected);
    }
    struct IntCase {
        const char* text;
        std::int32_t expected;
    };
    // The default is 9, a value no good case yields. Halves go to the even neighbour, 2.5 to 2 and
    // 3.5 to 4, and 99999999999 exceeds the 32-bit limit of 2147483647.
    const IntCase ints[] = {{" 42 ", 42}, {"", 9},    {"12ab", 9},        {"2.5", 2},
                            {"3.5", 4},   {"-7", -7}, {"99999999999", 9}, {"x", 9}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInteger(c.text, 9), c.expected);
    }
}

// Gives a test its own folder tree and makes the work folder in it the current one, so bare names
// resolve there. Current folder and environment belong to the whole process, so these tests must
// not run side by side in threads.
class GeneralFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/quorin-addin-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "work");
        saved_cwd_ = fs::current_path();
        fs::current_path(root_ / "work");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // The folder named here is not made yet; a test that wants it creates it through Write.
        setenv("APATH", (root_ / "apath").c_str(), 1);
    }
    void TearDown() override {
        // Step out of the tree before deleting it, so the process is not left in a removed folder.
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
        unsetenv("APATH");
    }
    void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the file has its full size
        // when the next call looks at it.
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path root_, saved_cwd_;
};

TEST_F(GeneralFiles, IniValuesGoToTheSettingsFolder) {
    WriteIniString("S", "Key", "  value  ", "T.INI");
    EXPECT_TRUE(fs::exists(root_ / "config" / "Veltran" / "T.INI"));
    EXPECT_EQ(ReadIniString("S", "Key", "d", "T.INI"), "value");
    // An empty value can be written but reads back as the default, just as a missing key does.
    WriteIniString("S", "Empty", "", "T.INI");
    EXPECT_EQ(ReadIniString("S", "Empty", "d", "T.INI"), "d");
    EXPECT_EQ(ReadIniString("S", "Missing", "d", "T.INI"), "d");
    // "12x" fails at the conversion and gives 5, while " 12 " further down passes once trimmed.
    WriteIniString("S", "N", "12x", "T.INI");
    EXPECT_EQ(ReadIniInteger("S", "N", 5, "T.INI"), 5);
    WriteIniString("S", "N", " 12 ", "T.INI");
    EXPECT_EQ(ReadIniInteger("S", "N", 5, "T.INI"), 12);
    EXPECT_EQ(ReadIniInteger("S", "Gone", 5, "missing.ini"), 5);
}

TEST_F(GeneralFiles, FilesAndFolders) {
    Write(root_ / "work" / "empty.txt", "");
    EXPECT_FALSE(FileExists("empty.txt"));
    Write(root_ / "work" / "full.txt", "x");
    EXPECT_TRUE(FileExists("full.txt"));
    EXPECT_FALSE(FileExists((root_ / "work").string()));

    EXPECT_TRUE(HasFolderPart("a\\b"));
    EXPECT_TRUE(HasFolderPart("c:x"));
    EXPECT_TRUE(HasFolderPart("a/b"));
    EXPECT_FALSE(HasFolderPart("plain.txt"));

    EXPECT_EQ(FolderWithBackslash(" \"/data/x\" "), "/data/x/");
    EXPECT_EQ(FolderWithBackslash("''"), "");
    EXPECT_EQ(FolderWithBackslash("  "), "");
    EXPECT_EQ(FolderWithBackslash("/data/"), "/data/");
}

// Copies are added from the last place searched towards the first, so a new copy has to win over
// the older ones: the APATH folder, then the settings folder, then the working folder.
TEST_F(GeneralFiles, LocateFileSearchesInOrder) {
    EXPECT_EQ(LocateFile("nowhere.opt"), "");
    EXPECT_EQ(LocateFile((root_ / "no" / "such.opt").string()), "");
    Write(root_ / "apath" / "s.opt", "a");
    EXPECT_EQ(LocateFile("s.opt"), (root_ / "apath" / "s.opt").string());
    Write(root_ / "config" / "Veltran" / "s.opt", "c");
    EXPECT_EQ(LocateFile("s.opt"), (root_ / "config" / "Veltran" / "s.opt").string());
    Write(root_ / "work" / "s.opt", "w");
    EXPECT_EQ(LocateFile("s.opt"), (root_ / "work" / "s.opt").string());
    // An empty copy counts as none.
    Write(root_ / "work" / "e.opt", "");
    EXPECT_EQ(LocateFile("e.opt"), "");
}

TEST_F(GeneralFiles, QuorinFileWritesLinesWithCrLf) {
    QuorinFile file;
    EXPECT_FALSE(file.FilePrint("before"));
    ASSERT_TRUE(file.FileOpen("out.txt"));
    EXPECT_TRUE(file.FilePrint("one"));
    EXPECT_TRUE(file.FilePrint("two"));
    EXPECT_TRUE(file.FileClose());
    // Binary mode shows the bytes as written, CR included.
    std::ifstream in("out.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "one\r\ntwo\r\n");
    // The parent folder is missing, so the open fails; the name is kept all the same, and printing
    // is refused as it was before the first open.
    EXPECT_FALSE(file.FileOpen((root_ / "missing" / "x.txt").string()));
    EXPECT_EQ(file.file(), (root_ / "missing" / "x.txt").string());
    EXPECT_FALSE(file.FilePrint("lost"));
}

TEST(Carriers, ParmsKeepTheFirstValueAndStringsCountFromOne) {
    QuorinParms parms;
    parms.Add("Rate", quorin::com::Variant::Str("1"));
    parms.Add("RATE", quorin::com::Variant::Str("2"));
    // "RATE" matches "Rate" and is dropped, so the count stays 1 and the value stays "1".
    ASSERT_EQ(parms.Count(), 1);
    ASSERT_NE(parms.Item("rAtE"), nullptr);
    EXPECT_EQ(parms.Item("rAtE")->Parm.text(), "1");
    EXPECT_EQ(parms.Item(1)->name, "Rate");
    EXPECT_EQ(parms.Item(2), nullptr);
    EXPECT_EQ(parms.Item("other"), nullptr);
    parms.Clear();
    EXPECT_EQ(parms.Count(), 0);

    QuorinStrings strings;
    strings.Add("a");
    strings.Add("b");
    strings.Add("a");
    EXPECT_EQ(strings.Item(0), "");
    EXPECT_EQ(strings.Item(4), "");
    // Texts compare with regard to case here, unlike the names above.
    EXPECT_EQ(strings.Find("A"), 0);
    EXPECT_EQ(strings.Find("a"), 1);
    // The first "a" goes, leaving "b" and "a", so the old third text now stands at position 2.
    strings.Remove("a");
    EXPECT_EQ(strings.Count(), 2);
    EXPECT_EQ(strings.Item(2), "a");
}

}  // namespace
}  // namespace addin
