/*
 * Runs the file calls against real files in a temporary folder and compares statuses, record
 * fields and the bytes left on disk. A fixture holds one file record that its helpers open, read
 * and close, so a test has one file open at a time. Table-driven tests close the record themselves
 * between cases, and written content is compared only after closing.
 */
#include "portlib/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "portlib/runtime_test_util.h"

namespace {

using quorin::test::TempFolder;

// Shares one FilRecord between the helpers and the tests. A test that opens several files must
// call TearDown before the next Open, or the earlier descriptor is overwritten and stays open.
class FilesTest : public ::testing::Test {
  protected:
    // Opens `name` in the folder; returns the status.
    std::uint8_t Open(const std::string& name, std::uint8_t kind, std::uint8_t mode,
                      std::uint16_t recordSize = 0) {
        FilRecord* out = nullptr;
        // 99 is no status of the package, so a call that forgets to set the status is noticed.
        std::uint8_t status = 99;
        FilOpen(folder.File(name).c_str(), kind, recordSize, 0, 0, mode, 0, &file, &out, &status);
        EXPECT_EQ(out, &file);
        return status;
    }
    // Also called by tests in mid-run. The framework's own call afterwards does nothing, because
    // FilClose has set the handle to -1.
    void TearDown() override {
        std::uint8_t status = 0;
        if (file.handle >= 0) FilClose(&file, &status);
    }
    // Reads text lines with buffer size `size` until a status other than 0.
    std::vector<std::string> ReadLines(std::uint32_t size, std::uint8_t* lastStatus) {
        std::vector<std::string> lines;
        for (;;) {
            // Text reads are not terminated, so the line is cut out by count; a count that is too
            // large would bring "#" characters into the result.
            std::string buffer(size, '#');
            std::uint32_t count = 0;
            FilRead(&file, buffer.data(), size, &count, lastStatus);
            if (*lastStatus != FIL_OK) return lines;
            lines.push_back(buffer.substr(0, count));
        }
    }

    TempFolder folder;
    // The 9s are leftovers that FilOpen has to replace, while handle -1 keeps TearDown from
    // closing a descriptor when nothing was opened.
    FilRecord file{9, 9, 9, 9, -1};
};

TEST_F(FilesTest, OpenModesFollowTheTable) {
    struct Case {
        std::uint8_t mode;
        bool exists;
        std::uint8_t status;
        const char* contentAfter;  // null: the file stays missing
    };
    // Each mode is tried with and without an existing file. Mode 5 is outside the table and must
    // be refused before the file system is touched, so "old" survives and no file appears.
    const Case cases[] = {
        {FIL_MODE_READ, true, FIL_OK, "old"},
        {FIL_MODE_READ, false, FIL_NOT_FOUND, nullptr},
        {FIL_MODE_CREATE_NEW, true, FIL_EXISTS, "old"},
        {FIL_MODE_CREATE_NEW, false, FIL_OK, ""},
        {FIL_MODE_REPLACE, true, FIL_OK, ""},
        {FIL_MODE_REPLACE, false, FIL_OK, ""},
        {FIL_MODE_UPDATE, true, FIL_OK, "old"},
        {FIL_MODE_UPDATE, false, FIL_OK, ""},
        {FIL_MODE_APPEND, true, FIL_OK, "old"},
        {FIL_MODE_APPEND, false, FIL_OK, ""},
        {5, true, FIL_SYSTEM_ERROR, "old"},
        {5, false, FIL_SYSTEM_ERROR, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " exists " << c.exists);
        // A new name per case keeps a file made by one case from counting as existing in the next.
        const std::string name = "f" + std::to_string(n++) + ".txt";
        if (c.exists) folder.Write(name, "old");
        EXPECT_EQ(Open(name, FIL_KIND_BYTE, c.mode), c.status);
        // writable follows the requested mode even when the open fails, since the record is filled
        // in first.
        EXPECT_EQ(file.writable, c.mode != FIL_MODE_READ ? 1 : 0);
        EXPECT_EQ(file.reserved, 0);
        EXPECT_EQ(file.handle >= 0, c.status == FIL_OK);
        TearDown();
        if (c.contentAfter == nullptr)
            EXPECT_FALSE(std::filesystem::exists(folder.File(name)));
        else
            EXPECT_EQ(folder.Read(name), c.contentAfter);
    }
}

TEST_F(FilesTest, RecordSizeIsKeptOnlyForRecordFiles) {
    // The same size 10 is given to both kinds; only the record file keeps it, and the byte file
    // gets 1.
    EXPECT_EQ(Open("r.dat", FIL_KIND_RECORD, FIL_MODE_REPLACE, 10), FIL_OK);
    EXPECT_EQ(file.recordSize, 10);
    TearDown();
    EXPECT_EQ(Open("b.dat", FIL_KIND_BYTE, FIL_MODE_REPLACE, 10), FIL_OK);
    EXPECT_EQ(file.recordSize, 1);
}

TEST_F(FilesTest, ReadingAnUnreadableFileIsNoReadAccess) {
    // Permission bits do not stop root from opening a file, so the expected refusals would not
    // come.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    folder.Write("secret", "x");
    std::filesystem::permissions(folder.File("secret"), std::filesystem::perms::none);
    // The same refusal by the system gives two statuses, depending on whether the mode asked for
    // writing.
    EXPECT_EQ(Open("secret", FIL_KIND_BYTE, FIL_MODE_READ), FIL_NO_READ_ACCESS);
    EXPECT_EQ(Open("secret", FIL_KIND_BYTE, FIL_MODE_UPDATE), FIL_NO_WRITE_ACCESS);
}

// Lines end in CR LF or in LF alone; neither loses a character of the next line.
TEST_F(FilesTest, TextLinesReadAlikeWithEitherLineEnd) {
    struct Case {
        const char* bytes;
        std::uint32_t size;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"AB\r\nC", 80, {"AB", "C"}},
        {"AB\nC", 80, {"AB", "C"}},
        {"first\nsecond\r\nthird\n", 80, {"first", "second", "third"}},
        {"\n\r\nx\n", 80, {"", "", "x"}},
        {"A\rB\n", 80, {"A\rB"}},         // a lone CR is text
        {"ABCD\r\nE", 4, {"ABCD", "E"}},  // exactly size characters, then CR LF
        {"ABCD\nE", 4, {"ABCD", "E"}},
        {"ABCDEF\nG", 4, {"ABCD", "EF", "G"}},  // longer lines come in pieces
        {"", 80, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        const std::string name = "t" + std::to_string(n++) + ".txt";
        folder.Write(name, c.bytes);
        ASSERT_EQ(Open(name, FIL_KIND_TEXT, FIL_MODE_READ), FIL_OK);
        std::uint8_t last = 0;
        // The last status matters as much as the lines: a failed step back past a line end would
        // give a system error instead of the end of the file.
        EXPECT_EQ(ReadLines(c.size, &last), c.lines);
        EXPECT_EQ(last, FIL_END_OF_FILE);
        TearDown();
    }
}

TEST_F(FilesTest, TextWritesEndEachCallWithALineFeed) {
    ASSERT_EQ(Open("w.txt", FIL_KIND_TEXT, FIL_MODE_REPLACE), FIL_OK);
    std::uint8_t status = 99;
    FilWrite(&file, "AB", 2, &status);
    EXPECT_EQ(status, FIL_OK);
    // An empty write still makes a line, which is the second line feed in the expected
    // "AB\n\nC\n".
    FilWrite(&file, "", 0, &status);
    FilWrite(&file, "C", 1, &status);
    TearDown();
    EXPECT_EQ(folder.Read("w.txt"), "AB\n\nC\n");
}

TEST_F(FilesTest, RecordFilesSeekByRecordSize) {
    // 36 bytes: three full records of 10 and a last one of only 6.
    folder.Write("r.dat", "0123456789abcdefghijklmnopqrstABCDEF");
    ASSERT_EQ(Open("r.dat", FIL_KIND_RECORD, FIL_MODE_UPDATE, 10), FIL_OK);
    std::uint8_t status = 99;
    // Record numbers start at 0, so record 3 is the short one at byte 30.
    FilSeek(&file, 3, &status);
    EXPECT_EQ(status, FIL_OK);
    char buffer[10];
    std::uint32_t count = 0;
    FilRead(&file, buffer, 10, &count, &status);
    EXPECT_EQ(status, FIL_OK);
    EXPECT_EQ(std::string(buffer, count), "ABCDEF");  // bytes 30 to 35
    // The short read left the position at byte 36, the end, so this read finds nothing and resets
    // count from 6 to 0.
    FilRead(&file, buffer, 10, &count, &status);
    EXPECT_EQ(status, FIL_END_OF_FILE);
    EXPECT_EQ(count, 0u);
    // Record 1 starts at byte 10, so "XY" replaces "ab"; bytes 8 to 13 then read "89XYcd", which
    // shows that the neighbours are untouched.
    FilSeek(&file, 1, &status);
    FilWrite(&file, "XY", 2, &status);
    EXPECT_EQ(status, FIL_OK);
    TearDown();
    EXPECT_EQ(folder.Read("r.dat").substr(8, 6), "89XYcd");
}

TEST_F(FilesTest, AppendModeWritesAtTheEndEvenAfterASeek) {
    folder.Write("a.dat", "0123456789");
    ASSERT_EQ(Open("a.dat", FIL_KIND_BYTE, FIL_MODE_APPEND), FIL_OK);
    std::uint8_t status = 99;
    // The seek itself is accepted; without append mode the write would replace "23".
    FilSeek(&file, 2, &status);
    FilWrite(&file, "XY", 2, &status);
    EXPECT_EQ(status, FIL_OK);
    TearDown();
    EXPECT_EQ(folder.Read("a.dat"), "0123456789XY");
}

TEST_F(FilesTest, FailuresOnAClosedOrReadOnlyFileAreSystemErrors) {
    folder.Write("x.txt", "abc");
    ASSERT_EQ(Open("x.txt", FIL_KIND_TEXT, FIL_MODE_READ), FIL_OK);
    std::uint8_t status = 99;
    // The refusal comes from write() on a read-only descriptor; FilWrite does not look at the
    // writable field.
    FilWrite(&file, "no", 2, &status);
    EXPECT_EQ(status, FIL_SYSTEM_ERROR);
    FilClose(&file, &status);
    EXPECT_EQ(status, FIL_OK);
    FilClose(&file, &status);  // a second close must not close another descriptor
    EXPECT_EQ(status, FIL_SYSTEM_ERROR);
    char buffer[4];
    // Starts at 7 to show that a refused read still sets the count to 0.
    std::uint32_t count = 7;
    FilRead(&file, buffer, 4, &count, &status);
    EXPECT_EQ(status, FIL_SYSTEM_ERROR);
    EXPECT_EQ(count, 0u);
    FilSeek(&file, 0, &status);
    EXPECT_EQ(status, FIL_SYSTEM_ERROR);
}

TEST(FilesCalls, LocateCopiesTheNameButAlwaysReportsNotFound) {
    char path[6];
    std::uint8_t status = 99;
    FilLocate("abc", 0, path, sizeof path, &status);
    EXPECT_STREQ(path, "abc");
    EXPECT_EQ(status, FIL_NOT_FOUND);
    // Six bytes hold five characters and the terminator, so the name is cut after "e".
    FilLocate("abcdefgh", 0, path, sizeof path, &status);
    EXPECT_STREQ(path, "abcde");
    EXPECT_EQ(status, FIL_NOT_FOUND);
    FilResize(0, 0, 0, &status);
    EXPECT_EQ(status, FIL_SYSTEM_ERROR);
}

}  // namespace
