// Replacing a file whole: the new text in place with the old file's modes, and a failure that
// leaves the old file as it was and no temporary file behind.
#include "platform/profile/file_replace.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quorin::platform {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/file_replace.XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(FileReplace, NewTextKeepsTheModesAndAFailureKeepsTheOldFile) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path& folder = scratch.path();
    const fs::path file = folder / "table.prn";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    EXPECT_TRUE(ReplaceFileWhole(file.string(), "new\r\n"));
    EXPECT_EQ(Read(file), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    if (::geteuid() != 0) {
        // A folder the user cannot write: no temporary file can be made beside the old one.
        ::chmod(folder.c_str(), 0500);
        EXPECT_FALSE(ReplaceFileWhole(file.string(), "lost"));
        ::chmod(folder.c_str(), 0700);
        EXPECT_EQ(Read(file), "new\r\n");
    }
    EXPECT_FALSE(ReplaceFileWhole((folder / "missing" / "x.prn").string(), "x"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A new file gets the modes any new file would under the process's umask, which is left as it
// was (other threads may be making files meanwhile).
TEST(FileReplace, ANewFileTakesTheUmasksModes) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path& folder = scratch.path();
    const mode_t before = ::umask(027);
    EXPECT_TRUE(ReplaceFileWhole((folder / "new.prn").string(), "text"));
    const mode_t during = ::umask(before);
    EXPECT_EQ(during, 027u);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "new.prn").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Read(folder / "new.prn"), "text");
}

// A replacement dropped before its commit leaves the old file and nothing beside it; one whose
// descriptor a library took and closed is still put on disk and in place by the commit.
TEST(FileReplace, DroppedLeavesTheOldFileAndAGivenAwayDescriptorStillCommits) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path& folder = scratch.path();
    const fs::path file = folder / "picture.jpg";
    std::ofstream(file) << "old";
    {
        FileReplacement dropped(file.string());
        ASSERT_TRUE(dropped.IsOpen());
        EXPECT_TRUE(dropped.WriteAll(std::string_view("half")));
    }
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    FileReplacement given(file.string());
    std::FILE* stream = ::fdopen(given.ReleaseFd(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(given.Fd(), -1);
    std::fputs("new", stream);
    ASSERT_EQ(std::fclose(stream), 0);
    EXPECT_TRUE(given.Commit());
    EXPECT_EQ(Read(file), "new");
    EXPECT_FALSE(given.Commit());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quorin::platform
