/*
 * Checks the conversion of old markup to tagged text, first on plain strings and then on message
 * files. The file tests write into a folder of their own, which the fixture makes before a test
 * and removes after it.
 */
#include "graph/renderer/file/gra_markup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorin::graph {
namespace {

TEST(GraMarkup, OldTextsBecomeTaggedText) {
    const struct {
        const char* Old;
        const char* Tagged;
    } cases[] = {
        {"", ""},
        {"Plain", "Plain"},
        {"A & B <c>", "A &amp; B &lt;c&gt;"},
        {"one\\two", "one<br>two"},
        {"one\\", "one<br>"},
        {"\\\\", "<br><br>"},
        {"(^30)Big", "<font size=2>Big</font>"},
        {"(^20)x\\(^15)y\\z", "<font size=1.33333>x</font><br><font size=1>y</font><br>z"},
        {"(^7)", "<font size=0.466667></font>"},
        {"(^3)\\&", "<font size=0.2></font><br>&amp;"},
        // Only a whole group of digits closed by ")" at the start of a line opens a size.
        {"(^)x", "(^)x"},
        {"(^1x)", "(^1x)"},
        {"a(^30)b", "a(^30)b"},
        {"(^30", "(^30"},
        {"(^99999999999999999999)", "<font size=6.66667e+18></font>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertMarkup(c.Old), c.Tagged) << c.Old;
}

class MessageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps two runs at the same time out of each other's files.
        root_ =
            std::filesystem::temp_directory_path() / ("gra_markup." + std::to_string(::getpid()));
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = (root_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path root_;
};

TEST_F(MessageFiles, LinesOfTheFileBecomeTheText) {
    EXPECT_EQ(ConvertMarkup("!" + Write("m1", "(^30)Head\nA & B\n")),
              "<font size=2>Head</font><br>A &amp; B");
    // An empty first line adds no break; a line longer than 254 characters goes on as the next.
    EXPECT_EQ(ReadMessageFile(Write("m2", "\nx\n\ny")), "x\\\\y");
    // 300 characters are read as a line of 254 and a line of 46, joined like two lines of the
    // file.
    EXPECT_EQ(ReadMessageFile(Write("m3", std::string(300, 'a'))),
              std::string(254, 'a') + "\\" + std::string(46, 'a'));
    EXPECT_EQ(ReadMessageFile(Write("m4", "")), "");
    // A file of exactly the limit is still read. Its lines are all empty, and a break is added
    // only once the text has something in it, so the result is empty too.
    EXPECT_EQ(ReadMessageFile(Write("m5", std::string(kMessageFileLimit, '\n'))), "");
}

TEST_F(MessageFiles, WhatCantBeReadIsABadMessageFile) {
    const std::string fifo = (root_ / "fifo").string();
    // Nothing opens this FIFO for writing, so a blocking open in the reader would hang the test
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string cases[] = {
        (root_ / "missing").string(),
        root_.string(),  // a folder
        fifo,            // would wait for a writer for ever
        "/dev/zero",     // would never end
        Write("big", std::string(kMessageFileLimit + 1, 'x')),
    };
    for (const std::string& path : cases) {
        EXPECT_EQ(ReadMessageFile(path), kBadMessageFile) << path;
        // The error text has no markup characters in it, so it comes through the conversion
        // unchanged.
        EXPECT_EQ(ConvertMarkup("!" + path), kBadMessageFile) << path;
    }
}

}  // namespace
}  // namespace quorin::graph
