// The output window's cutting and the viewer's line window over files of 300 and 1,000,000
// lines, without forms.
#include "frontend/main/output_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;

// Checks the cutting of appended output against a table of sizes, and the line window and file
// readers against small files written for each test. The fixture gives every test its own
// temporary folder, and Numbered fills a file whose line n reads "line n", so a page's text shows
// which lines were loaded. The window tests run Load and Scroll in sequence on one object, and
// each step starts from the cache the step before it left.
struct append_case {
    std::size_t held, added, kept;
    const char* why;
};

TEST(OutputTextTest, AppendingCutsTheWindowAsItHolds) {
    const append_case cases[] = {
        {20000, 5000, 13000, "the last 8,000 old characters and the new text"},
        {5000, 20000, 13000, "only the last 13,000 characters of the new text"},
        {23000, 1000, 24000, "24,000 characters are below the limit"},
        {24000, 1, 12001, "24,001 characters are not"},
        {0, 30000, 18000, "a long text alone is cut too"},
        {12000, 12001, 12001, "exactly 12,000 old characters all go"},
    };
    for (const append_case& c : cases) {
        const std::string old_text(c.held, 'o');
        std::string added(c.added, 'n');
        // The last character differs from the filler, so a cut at the wrong end of the new text
        // would show.
        if (!added.empty()) added.back() = 'E';
        const std::string result = AppendOutputText(old_text, added);
        EXPECT_EQ(result.size(), c.kept) << c.why;
        if (!added.empty()) {
            EXPECT_EQ(result.back(), 'E') << c.why << ": the new text ends it";
        }
        // Only in this case does the new text survive whole, behind what remains of the old. With
        // 20,000 held it starts at 8,000, and with 12,000 held at 0.
        if (c.held + c.added >= OutputWindowLimit && c.held >= OutputWindowDrop) {
            EXPECT_EQ(result.substr(c.held - OutputWindowDrop), added) << c.why;
        }
    }
}

class LineWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/line_window.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The stream is destroyed on return, which flushes the file before a window opens it. The name
    // holds the line count, so two calls with one count write the same file.
    std::string Numbered(int lines) {
        const std::string path = (folder_ / ("lines" + std::to_string(lines))).string();
        std::ofstream out(path, std::ios::binary);
        for (int i = 1; i <= lines; ++i)
            out << "line " << i << "\r\n";
        return path;
    }
    fs::path folder_;
};

TEST_F(LineWindowTest, ThreeHundredLinesAreReadOnce) {
    LineWindow window(Numbered(300), 300);
    ASSERT_TRUE(window.Load(1));
    EXPECT_EQ(window.ScrollMax(20), 281);
    std::string page;
    for (int v : {1, 140, 281, 1})
        ASSERT_TRUE(window.Scroll(v, 20, page));
    EXPECT_EQ(window.opens(), 1);
    EXPECT_EQ(window.lines_read(), 300);
    window.Scroll(281, 20, page);
    EXPECT_EQ(page.substr(0, 9), "line 281\r");
    EXPECT_EQ(page.substr(page.size() - 8), "line 300");
}

TEST_F(LineWindowTest, ScrollCasesOverAMillionLines) {
    const int count = 1000000;
    LineWindow window(Numbered(count), count);
    ASSERT_TRUE(window.Load(1));
    EXPECT_EQ(window.ScrollMax(20), -1) << "beyond the scroll bar's 32,000";
    std::string page;
    // Forward past the cache: refilled from V - 125.
    ASSERT_TRUE(window.Scroll(1125, 20, page));
    EXPECT_EQ(window.first(), 1000);
    EXPECT_EQ(window.last(), 1499);
    // Back to 900 while 1,000 to 1,499 are held: refilled from 650.
    ASSERT_TRUE(window.Scroll(900, 20, page));
    EXPECT_EQ(window.first(), 650);
    EXPECT_EQ(window.last(), 1149);
    EXPECT_EQ(page.substr(0, 10), "line 900\r\n");
    EXPECT_EQ(window.CachedLine(1000), "line 1000");
    EXPECT_EQ(window.CachedLine(650), "line 650");
    // Near the start: from line 1.
    ASSERT_TRUE(window.Scroll(200, 20, page));
    EXPECT_EQ(window.first(), 1);
    // The scroll bar's last value.
    ASSERT_TRUE(window.Scroll(32000, 20, page));
    EXPECT_EQ(window.first(), 32000 - 125);
    EXPECT_EQ(page.substr(page.size() - 10), "line 32019");
    // A value beyond the scroll bar's range changes nothing.
    ASSERT_TRUE(window.Scroll(40000, 20, page));
    EXPECT_EQ(page, "");
    EXPECT_EQ(window.first(), 32000 - 125);
    // The file's end, as far as the window goes: the last lines, back to the start again.
    ASSERT_TRUE(window.Load(count - 499));
    // Load is called directly because no scroll value reaches this far; 999,501 to 1,000,000 is
    // exactly 500 lines.
    EXPECT_EQ(window.CachedLine(count), "line 1000000");
    ASSERT_TRUE(window.Load(1));
    EXPECT_EQ(window.CachedLine(1), "line 1");
}

TEST_F(LineWindowTest, LinesBeyondTheFileAreEmptyAndAMissingFileFails) {
    const std::string path = Numbered(10);
    LineWindow longer(path, 12);
    ASSERT_TRUE(longer.Load(1));
    EXPECT_EQ(longer.last(), 12);
    EXPECT_EQ(longer.CachedLine(10), "line 10");
    EXPECT_EQ(longer.CachedLine(12), "");
    LineWindow missing((folder_ / "gone").string(), 5);
    EXPECT_FALSE(missing.Load(1));
    EXPECT_NE(missing.Error().find("gone"), std::string::npos);
}

TEST_F(LineWindowTest, CloseAndReopenKeepTheCache) {
    LineWindow window(Numbered(2000), 2000);
    std::string page;
    ASSERT_TRUE(window.Load(1));
    ASSERT_TRUE(window.Scroll(700, 20, page));
    window.Close();
    ASSERT_TRUE(window.Reopen());
    // The cache held 575 to 1074 from the scroll to 700. This scroll needs 1175 to 1674, so its
    // page has to come from the reopened file.
    ASSERT_TRUE(window.Scroll(1300, 20, page));
    EXPECT_EQ(page.substr(0, 11), "line 1300\r\n");
}

TEST_F(LineWindowTest, LastOutputReadingLeavesTheLastLineOut) {
    const std::string path = (folder_ / "last").string();
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary) << "  one  \r\ntwo\r\nthree\r\n";
    std::string text, error;
    ASSERT_TRUE(ReadLastOutputFile(path, text, error));
    EXPECT_EQ(text, "one\r\ntwo\r\n");
    std::string head;
    ASSERT_TRUE(ReadFileHead(path, head));
    // Unlike the reading above, the head keeps the blanks and includes the last line, without a
    // line end after it.
    EXPECT_EQ(head, "  one  \r\ntwo\r\nthree");
    EXPECT_FALSE(ReadLastOutputFile((folder_ / "none").string(), text, error));
}

}  // namespace
}  // namespace quorin::frontend
