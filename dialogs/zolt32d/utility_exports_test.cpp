// The client utility exports: lists, missing values, flags and scratch paths as tables; file
// transfers, dates and queries against a real engine; the clipboard and the file dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/clipboard.h"

namespace quorin::dialogs {
namespace {

using namespace testing;

// Counting and fetching treat empty items differently: the count includes them, while fetching one
// answers 1. The tables hold both sides of that, along with null lists and indexes out of range.
TEST(UtilityLists, CountsAndItems) {
    struct count_case {
        const char* list;
        std::int32_t count;
    };
    const count_case counts[] = {{"A,B,,C", 4}, {"NULL", 0}, {"null", 0}, {"", 0},
                                 {"A", 1},      {",", 2},    {nullptr, 0}};
    for (const count_case& c : counts)
        EXPECT_EQ(GetListCount(c.list), c.count) << (c.list ? c.list : "(null)");

    struct item_case {
        std::int32_t index;
        const char* list;
        std::int16_t size;
        const char* item;
        std::int16_t result;
    };
    // A size of 3 holds two characters and the terminator, so ABCDE comes back as AB, and the cut
    // still answers 0.
    const item_case items[] = {
        {0, "A,B,,C", 254, "A", 0}, {2, "A,B,,C", 254, "", 1}, {3, "A,B,,C", 254, "C", 0},
        {4, "A,B,,C", 254, "", 1},  {0, "ABCDE", 3, "AB", 0},  {-1, "A", 254, "", 1},
    };
    for (const item_case& c : items) {
        // Filled with junk so that the empty results prove that the buffer is written on failure
        // too.
        char item[300] = "junk";
        EXPECT_EQ(GetListItem(c.index, c.list, c.size, item), c.result) << c.index << c.list;
        EXPECT_STREQ(item, c.item) << c.index << c.list;
    }
}

TEST(UtilityValues, MissingValidAndFlags) {
    struct missing_case {
        double value;
        std::int16_t missing;
    };
    // The limit itself counts as missing on both sides of zero, and 9.99e14 lies just below it. A
    // 0 in the second column means yes.
    const missing_case cases[] = {{-1.0e15, 0}, {1.0e15, 0}, {9.99e14, 1}, {0, 1}, {1e300, 0}};
    for (const missing_case& c : cases) {
        EXPECT_EQ(IsMissing(c.value), c.missing) << c.value;
        EXPECT_EQ(IsValid(c.value), 1 - c.missing) << c.value;
    }
    // A fresh ConnectType is not attached and has server type -1, which the checks below rely on.
    ConnectType s;
    s.Windows = 1;
    EXPECT_EQ(IsWindows(&s), 0);
    EXPECT_EQ(IsUnix(&s), 1);
    EXPECT_EQ(IsAttached(&s), 1);
    s.Attached = 1;
    EXPECT_EQ(IsAttached(&s), 0);
    EXPECT_EQ(IsModuleActive(), 1);
    EXPECT_EQ(GetServerType(&s), -1);
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(GetHandles(100, &a, &b), 104);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 104);
    // The style word outlives this test, so the old value is read first and put back afterwards.
    const std::int16_t old = GetStyle();
    EXPECT_EQ(PutStyle(0), 0);
    EXPECT_EQ(GetStyle(), 0);
    PutStyle(old);
    char path[64] = {};
    EXPECT_EQ(GetNetFile(&s, "/data/x.prn", sizeof path, path), 0);
    EXPECT_STREQ(path, "/data/x.prn");
    // The path has 11 characters and cannot fit in 5 bytes. The buffer still holds the earlier
    // answer, so finding it empty shows that it was cleared.
    EXPECT_EQ(GetNetFile(&s, "/data/x.prn", 5, path), 1);
    EXPECT_STREQ(path, "");
}

class UtilityTest : public DialogsTest {};

TEST_F(UtilityTest, ScratchPathsAreInAnOwnerOnlyFolderAndCutAtTheSizeLimit) {
    char folder[256] = {};
    ASSERT_EQ(GetTempDir(sizeof folder, folder), 0);
    const std::string expected = (folder_ / "run" / "veltran-tmp").string() + "/";
    EXPECT_EQ(std::string(folder), expected);
    struct stat st {};
    ASSERT_EQ(::stat(expected.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may do everything,
    // group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string name = "APP.LST";
    // The 1 is for the terminator, making this the smallest size that fits. One byte less cuts the
    // last letter of APP.LST and turns the answer to 1.
    const std::int16_t exact = static_cast<std::int16_t>(expected.size() + name.size() + 1);
    char path[512] = {};
    EXPECT_EQ(GetTempFile(name.c_str(), exact, path), 0);
    EXPECT_EQ(std::string(path), expected + name);
    EXPECT_EQ(GetTempFile(name.c_str(), exact - 1, path), 1);
    EXPECT_EQ(std::string(path), expected + "APP.LS");

    // A link planted at a scratch name is refused, not followed.
    fs::create_symlink(folder_ / "victim", expected + "LINKED.TMP");
    EXPECT_FALSE(WriteScratchFile(expected + "LINKED.TMP", "x", false));
    // The link's target did not exist beforehand, so its absence shows that nothing was created
    // through the link.
    EXPECT_FALSE(fs::exists(folder_ / "victim"));
}

TEST_F(UtilityTest, ClipboardFilesAndTheirFailures) {
    std::ofstream(work_ / "copy.txt") << "line 1\r\nline 2\r\n";
    EXPECT_EQ(ClipCopyFile("copy.txt"), 0);
    EXPECT_EQ(ui::TheClipboard().GetText(), "line 1\r\nline 2\r\n");
    EXPECT_EQ(ClipCopyFile(""), 1);
    EXPECT_EQ(ClipCopyFile("missing.txt"), 1);
    EXPECT_TRUE(driver().boxes().empty()) << "no box for an empty name or a missing file";
    // A folder passes the existence test but is not a regular file, which is how the error box of
    // ClipCopyFile is reached.
    fs::create_directory(work_ / "dir.txt");
    driver().AnswerBox(platform::AnswerOk, "Cannot open file.");
    EXPECT_EQ(ClipCopyFile("dir.txt"), 1);

    // Mixes LF, CR LF and a last line with no ending. Each of the three must come out with CR LF.
    ui::TheClipboard().SetText("a\nb\r\nc");
    EXPECT_EQ(ClipPasteFile("paste.txt"), 0);
    EXPECT_EQ(ReadAll(work_ / "paste.txt"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(ClipPasteFile(""), 1);
    // The answer is queued before the call, because the box is raised and answered inside it.
    driver().AnswerBox(platform::AnswerOk, "Cannot create file.");
    EXPECT_EQ(ClipPasteFile("no/such/folder/x.txt"), 1);
    // With no text on the clipboard the export gives up before it opens the file, and no box is
    // expected.
    ui::TheClipboard().Clear();
    EXPECT_EQ(ClipPasteFile("paste.txt"), 1);
}

TEST_F(UtilityTest, FileDialogsOfferTheExtensionThenAllFiles) {
    std::ofstream(work_ / "DATA.PRN") << "x";
    driver().AnswerFile((work_ / "DATA.PRN").string());
    char path[256] = "junk";
    EXPECT_EQ(CommonDialogOpen("Open data", "PRN", sizeof path, path), 0);
    EXPECT_EQ(std::string(path), (work_ / "DATA.PRN").string());
    // The buffer still holds the path from the open dialog, so the empty string checked below
    // proves that a cancel clears it.
    driver().CancelFileDialog();
    EXPECT_EQ(CommonDialogSave("", "", sizeof path, path), 1);
    EXPECT_STREQ(path, "");
    // An assertion that stops the test, since the lines below index both requests. They are kept
    // in call order: open first, then save.
    ASSERT_EQ(driver().file_requests().size(), 2u);
    EXPECT_EQ(driver().file_requests()[0].title, "Open data");
    EXPECT_EQ(driver().file_requests()[0].filter, "PRN Files|*.PRN|All Files|*.*");
    EXPECT_FALSE(driver().file_requests()[0].save);
    EXPECT_EQ(driver().file_requests()[1].filter, "All Files|*.*");
    EXPECT_TRUE(driver().file_requests()[1].save);
}

// ---- against a real engine

class EngineUtilityTest : public DialogsTest {
  protected:
    void SetUp() override {
        // The override replaces the base version, so the base set-up must be called explicitly,
        // and before the engine is started on top of it.
        DialogsTest::SetUp();
        StartEngine();
    }
    static std::string RandomBytes(std::size_t n) {
        // The fixed seed gives the same bytes on each run, so a failing transfer can be repeated.
        std::mt19937 random(42);
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        return bytes;
    }
};

TEST_F(EngineUtilityTest, BinaryAndTextTransfersCopyTheBytes) {
    struct transfer_case {
        std::string name;
        std::string bytes;
        std::int16_t text_mode;
    };
    // Covers a megabyte of arbitrary bytes, an empty file, a round 2048 bytes, and text with mixed
    // line ends, the one case sent in text mode.
    const transfer_case cases[] = {
        {"MEGA.BIN", RandomBytes(1 << 20), 0},
        {"EMPTY.BIN", "", 0},
        {"EXACT.BIN", std::string(2048, 'x'), 0},
        {"LINES.TXT", "one\ntwo\r\nthree\n", 1},
    };
    for (const transfer_case& c : cases) {
        // The stream is a temporary that is destroyed at the end of the statement, so the file is
        // flushed and closed before it is sent.
        std::ofstream(work_ / ("up-" + c.name), std::ios::binary) << c.bytes;
        const std::string up = "up-" + c.name, down = "down-" + c.name;
        ASSERT_EQ(PutServerFile(session_, up.c_str(), c.name.c_str(), c.text_mode), 0) << c.name;
        ASSERT_EQ(GetServerFile(session_, down.c_str(), c.name.c_str(), c.text_mode), 0) << c.name;
        // Every session of this library runs on an engine that keeps the bytes as they are.
        EXPECT_EQ(ReadAll(work_ / down), c.bytes) << c.name;
        EXPECT_EQ(ReadAll(work_ / c.name), c.bytes) << c.name;
    }
    EXPECT_EQ(EraseServerFile(session_, "EMPTY.BIN"), 0);
    EXPECT_FALSE(fs::exists(work_ / "EMPTY.BIN"));
    EXPECT_EQ(EraseClientFile("up-EMPTY.BIN"), 0);
    // The first call removed the file, so the same call now has nothing to remove and answers 1.
    EXPECT_EQ(EraseClientFile("up-EMPTY.BIN"), 1);
}

// Covers two failures, a missing engine file and one that cannot be read. In both the client's old
// content must survive, so a fetch may not write straight over its target.
TEST_F(EngineUtilityTest, AFailedFetchLeavesTheClientFileAsItWas) {
    std::ofstream(work_ / "keep.txt") << "precious";
    EXPECT_EQ(GetServerFile(session_, "keep.txt", "NOSUCH.BIN", 0), 1);
    EXPECT_EQ(ReadAll(work_ / "keep.txt"), "precious");
    // A read that fails after the open: the engine's "file" is a folder.
    fs::create_directory(work_ / "AFOLDER");
    EXPECT_EQ(GetServerFile(session_, "keep.txt", "AFOLDER", 0), 1);
    EXPECT_EQ(ReadAll(work_ / "keep.txt"), "precious");
    // Searching backwards from position 0 is a test for a prefix: no name in the folder may begin
    // with keep.txt and a dot.
    for (const auto& entry : fs::directory_iterator(work_))
        EXPECT_EQ(entry.path().filename().string().rfind("keep.txt.", 0), std::string::npos)
            << "a partial copy was left: " << entry.path();
}

TEST_F(EngineUtilityTest, DatesOfTheCurrentPeriodByFrequency) {
    struct date_case {
        const char* setting;
        std::int16_t offset;
        char letter;
        std::int16_t year, month, day, period;
        const char* formatted;  // by "yyyy-mm-dd"
    };
    // Offsets step in periods of the set frequency: 1 after 1995Q3 is Q4, which starts in month
    // 10, and -2 from 1995M11 is M9. For daily data the period is expected to be 0.
    const date_case cases[] = {
        {"SET FREQ Q; SET PERIOD 1995Q3 1996Q4;", 0, 'Q', 95, 7, 1, 3, "1995-07-01"},
        {"SET FREQ Q; SET PERIOD 1995Q3 1996Q4;", 1, 'Q', 95, 10, 1, 4, "1995-10-01"},
        {"SET FREQ A; SET PERIOD 1995 2000;", 0, 'A', 95, 1, 1, 1, "1995-01-01"},
        {"SET FREQ M; SET PERIOD 1995M11 1996M2;", -2, 'M', 95, 9, 1, 9, "1995-09-01"},
        {"SET FREQ D; SET PERIOD 1995:03:15 1995:04:01;", 1, 'D', 95, 3, 16, 0, "1995-03-16"},
        {"SET FREQ T; SET PERIOD 1995T8 1996T2;", 0, 'T', 95, 3, 11, 8, "1995-03-11"},
        {"SET FREQ S; SET PERIOD 1995S2 1996S2;", 0, 'S', 95, 7, 1, 2, "1995-07-01"},
        {"SET FREQ B; SET PERIOD 1995B2 1996B2;", 0, 'B', 95, 3, 1, 2, "1995-03-01"},
    };
    for (const date_case& c : cases) {
        ASSERT_EQ(DoMuteCmd(session_, c.setting), 0) << c.setting;
        char letter = 0;
        // Starting period at -1 shows that the expected 0 for daily data was really written.
        std::int16_t year = 0, month = 0, day = 0, period = -1;
        EXPECT_EQ(GetDate(session_, c.offset, &letter, &year, &month, &day, &period), 0)
            << c.setting;
        EXPECT_EQ(letter, c.letter) << c.setting;
        EXPECT_EQ(year, c.year) << c.setting;
        EXPECT_EQ(month, c.month) << c.setting;
        EXPECT_EQ(day, c.day) << c.setting;
        EXPECT_EQ(period, c.period) << c.setting;
        char text[32] = {};
        EXPECT_EQ(GetDateFmt(session_, c.offset, "yyyy-mm-dd", sizeof text, text), 0);
        EXPECT_STREQ(text, c.formatted) << c.setting;
        EXPECT_EQ(GetDateFmt(session_, c.offset, "yyyy-mm-dd", 10, text), 1) << "no room";
    }
    char text[64] = {};
    ASSERT_EQ(DoMuteCmd(session_, "SET FREQ Q; SET PERIOD 1995Q3 1996Q4;"), 0);
    EXPECT_EQ(GetDateFmt(session_, 0, "d mmmm yy", sizeof text, text), 0);
    EXPECT_STREQ(text, "1 July 95");
    // The range runs from 1995Q3 to 1996Q4, which is two quarters of the first year and four of
    // the second.
    EXPECT_EQ(GetDimension(session_), 6);
}

TEST_F(EngineUtilityTest, ListsSeriesAndQueries) {
    ASSERT_EQ(DoMuteCmd(session_, "LIST L = A,B,C;"), 0);
    ASSERT_EQ(DoMuteCmd(session_, "LIST E = NULL;"), 0);
    char text[128] = {};
    // Starts at -1 so that a count left unwritten would be noticed.
    std::int16_t count = -1;
    ASSERT_EQ(GetList(session_, "L", sizeof text, text, &count), 0);
    EXPECT_EQ(count, GetListCount(text)) << text;
    ASSERT_EQ(GetList(session_, "E", sizeof text, text, &count), 0) << text;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetList(session_, "NOSUCH", sizeof text, text, &count), 1);
    EXPECT_EQ(count, 0);

    // Four annual periods, to match the four values stored next.
    ASSERT_EQ(DoMuteCmd(session_, "SET FREQ A; SET PERIOD 2001 2004;"), 0);
    const double values[4] = {1, 2, 3, 4};
    ASSERT_EQ(PutSeries(session_, "S1", "", "", 4, values), 0);
    double got[8] = {};
    std::int32_t n = 0;
    ASSERT_EQ(GetSeries(session_, "S1*2", 8, got, &n), 0);
    // Must stop the test on failure, because got[3] is meaningful only if four values came back.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(got[3], 8);
    EXPECT_EQ(GetSeries(session_, "NOSUCHSERIES+", 8, got, &n), 1);
    // n held 4 from the call before, so 0 shows that a failed compute resets the count.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(GetAssign(session_, "CURRENT FREQUENCY", sizeof text, text), 0);
    // The reply is a whole word, and GetDate takes its first letter as the frequency.
    EXPECT_STREQ(text, "ANNUAL");
    // The dialogs' own words for a setting reach the engine in its words.
    ASSERT_EQ(DoMuteCmd(session_, "SET DATABANK MODIFY REPLACE;"), 0);
    EXPECT_EQ(GetAssign(session_, "Current Databank Modify", sizeof text, text), 0);
    EXPECT_STREQ(text, "REPLACE");
    EXPECT_EQ(GetServerType(session_), session_->ServerType);
}

}  // namespace
}  // namespace quorin::dialogs
