// The large output viewer's paging over a long output file, and the mail texts.

#include "modeldrv/core/large_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorin::modeldrv {
namespace {

// Pages through a generated file of 2000 numbered lines and compares each page with text built
// separately from the line numbers. The fixture writes the file before each test and removes its
// folder afterwards. The mail test needs no file but changes PATH for the whole process while it
// runs.
class LargeOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test runs going on at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("simdrive_output_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        file_ = (folder_ / "$LASTCMD.OUT").string();
        std::ofstream out(file_, std::ios::binary);
        for (int k = 1; k <= 2000; ++k)
            out << "line " << k << "\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    static std::string Page(int from, int page, int count) {
        std::string text;
        for (int k = from; k < from + page && k <= count; ++k)
            text += (k == from ? "" : "\r\n") + std::string("line ") + std::to_string(k);
        return text;
    }
    std::filesystem::path folder_;
    std::string file_;
};

TEST_F(LargeOutputTest, PagingDownAndBackShowsEveryLineInOrder) {
    output_line_window window(file_, 2000);
    constexpr int page = 22;
    ASSERT_TRUE(window.Load(1));
    EXPECT_EQ(window.first(), 1);
    EXPECT_EQ(window.last(), 500);
    const int maximum = window.ScrollMaximum(page);
    EXPECT_EQ(maximum, 1979);
    std::string text;
    // Single steps cross each edge where the window is loaded anew, so a lost or doubled line
    // would show.
    for (int value = 1; value <= maximum; ++value) {
        ASSERT_TRUE(window.Scroll(value, page, text));
        ASSERT_EQ(text, Page(value, page, 2000)) << value;
        ASSERT_LE(window.last() - window.first() + 1, LineWindowSize);
    }
    for (int value = maximum; value >= 1; value -= 7) {
        ASSERT_TRUE(window.Scroll(value, page, text));
        ASSERT_EQ(text, Page(value, page, 2000)) << value;
    }
    // Jumps far both ways.
    for (int value : {1500, 3, 1979, 700, 1}) {
        ASSERT_TRUE(window.Scroll(value, page, text));
        EXPECT_EQ(text, Page(value, page, 2000)) << value;
    }
    // The file copied while paging: paging goes on from where it was.
    window.Close();
    std::filesystem::copy_file(file_, folder_ / "saved.txt");
    ASSERT_TRUE(window.Reopen());
    ASSERT_TRUE(window.Scroll(600, page, text));
    EXPECT_EQ(text, Page(600, page, 2000));
}

TEST_F(LargeOutputTest, ShortOutputAndAMissingFile) {
    // The given count of 10 sets the limit, though the file holds more lines.
    output_line_window shorter(file_, 10);
    EXPECT_EQ(shorter.ScrollMaximum(22), 1);
    std::string text;
    ASSERT_TRUE(shorter.Load(1));
    ASSERT_TRUE(shorter.Scroll(1, 22, text));
    EXPECT_EQ(text, Page(1, 22, 10));
    output_line_window missing((folder_ / "none.out").string(), 40);
    // The constructor does not touch the file; a missing one shows at the first load.
    EXPECT_FALSE(missing.Load(1));
}

TEST(GridMail, TextsArgumentsAndResults) {
    EXPECT_EQ(MapiErrorText(1), "The operation was cancelled by the user");
    EXPECT_EQ(MapiErrorText(26), "MAPI: Not Supported");
    EXPECT_EQ(MapiErrorText(2), "MAPI failure");
    EXPECT_EQ(MapiErrorText(99), "MAPI failure");
    EXPECT_EQ(MailArguments("a\tb"),
              (std::vector<std::string>{"xdg-email", "--subject", "QUORIN Model Driver Data",
                                        "--body", "a\tb"}));
    EXPECT_EQ(MailResultOf(0), 0);
    EXPECT_EQ(MailResultOf(1), 2);
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    // A check that does not end the test on failure, so PATH is restored below in either case.
    EXPECT_FALSE(CheckMailAvailable());
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace quorin::modeldrv
