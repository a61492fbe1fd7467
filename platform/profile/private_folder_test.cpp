// The owner-only folder on a runtime folder of the test's own: made 0700, and refused when it
// is open to others or a link; link-refusing opens.
#include "platform/profile/private_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorin::platform {
namespace {

namespace fs = std::filesystem;

// Each test runs on a fresh folder that stands in for XDG_RUNTIME_DIR, so OwnerOnlyFolder takes
// its runtime branch and adds no uid to the name. SetUp saves the variable and TearDown puts back
// its value or its absence before removing the folder. The tests place good, open and linked
// entries there and check which are accepted.
class PrivateFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/private_folder_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* saved = std::getenv("XDG_RUNTIME_DIR")) saved_ = saved;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(runtime_);
    }
    fs::path runtime_;
    std::optional<std::string> saved_;
};

TEST_F(PrivateFolderTest, FolderIsMadeOwnerOnlyAndFoundAgain) {
    std::string folder, error;
    ASSERT_TRUE(PrivateTempFolder(folder, error)) << error;
    EXPECT_EQ(folder, (runtime_ / "veltran-tmp").string());
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The second call meets EEXIST from mkdir and must still succeed.
    EXPECT_TRUE(PrivateTempFolder(folder, error)) << error;
}

TEST_F(PrivateFolderTest, FolderOpenToOthersOrALinkIsRefused) {
    const fs::path open_folder = runtime_ / "open";
    fs::create_directory(open_folder);
    // create_directory's modes depend on the umask; chmod sets exactly the 0755 to be refused.
    chmod(open_folder.c_str(), 0755);
    std::string folder, error;
    EXPECT_FALSE(OwnerOnlyFolder("open", folder, error));
    EXPECT_NE(error.find("refused"), std::string::npos);

    fs::create_directory(runtime_ / "real");
    // The link's target would pass by itself, so the refusal can only come from the link.
    chmod((runtime_ / "real").c_str(), 0700);
    fs::create_directory_symlink(runtime_ / "real", runtime_ / "link");
    EXPECT_FALSE(OwnerOnlyFolder("link", folder, error));
}

TEST_F(PrivateFolderTest, OpenRefusesALinkAndMakesOwnerOnlyFiles) {
    const fs::path file = runtime_ / "scratch.lst";
    const int fd = OpenNoFollow(file.string(), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the group and other bits are checked, since the umask could take owner bits from 0600.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    fs::create_symlink(file, runtime_ / "planted.lst");
    // Cleared so that the ELOOP below is known to come from this open.
    errno = 0;
    EXPECT_EQ(OpenNoFollow((runtime_ / "planted.lst").string(), O_WRONLY | O_TRUNC), -1);
    EXPECT_EQ(errno, ELOOP);
}

}  // namespace
}  // namespace quorin::platform
