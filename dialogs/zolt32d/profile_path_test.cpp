// The profile rule, the stored attachment in WQUORIN.INI and the forwarders to the command
// dialogs' library, with the library present (a stand-in) and missing.
#include "dialogs/zolt32d/profile_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/zolt32d/zolt32d.h"
#include "platform/profile/profile.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"

namespace quorin::dialogs {
namespace {

namespace fs = std::filesystem;

// Runs the path rule, the attachment and the forwarders in a temporary folder of each test's own.
// SetUp makes the folder, moves into its "work" part and points XDG_CONFIG_HOME at its "config"
// part, so bare profile names end up there and not in the real user's settings. Profile and
// Sharing read back through the exported ProfileFile. The forwarder tests answer message boxes
// through a UiDriver.
class ProfilePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array is needed, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/zolt32d_profile.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = fs::current_path();
        fs::create_directories(folder_ / "work");
        // The current folder is the first place FindSupportFile looks, so a library copied into
        // "work" is the one that gets loaded.
        fs::current_path(folder_ / "work");
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    void TearDown() override {
        // Goes back before deleting, so the process isn't left standing in a folder that no longer
        // exists.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    std::string Profile(const std::string& name) {
        // ProfileFile is told no size and counts on PATH_MAX characters.
        char path[PATH_MAX] = {};
        ProfileFile(name.c_str(), path);
        return path;
    }
    std::string Sharing(const char* key) {
        char value[256] = {};
        platform::GetPrivateProfileString("Sharing", key, "<none>", value, sizeof value,
                                          Profile("WQUORIN.INI").c_str());
        return value;
    }
    fs::path folder_;
    fs::path previous_;
};

TEST_F(ProfilePathTest, NamesWithAFolderOrDriveStayAsTheyAre) {
    // The four names cover a drive with folders, a backslash, a forward slash and a drive letter
    // alone.
    for (const char* name : {"C:\\X\\A.INI", "SUB\\A.INI", "sub/a.ini", "C:A.INI"})
        EXPECT_EQ(Profile(name), name);
}

TEST_F(ProfilePathTest, ABareNameLivesInTheUsersVeltranFolder) {
    EXPECT_EQ(Profile("A.INI"), (folder_ / "config" / "Veltran" / "A.INI").string());
    EXPECT_TRUE(fs::is_directory(folder_ / "config" / "Veltran"));
}

TEST_F(ProfilePathTest, AProfileBesideTheLibraryIsCopiedTheFirstTimeOnly) {
    // The library's folder is shared by test processes, unlike the temporary one, so the process
    // id keeps their files apart.
    const std::string name = "ZOLTCOPY" + std::to_string(::getpid()) + ".INI";
    const fs::path original = fs::path(LibraryFolder()) / name;
    ASSERT_FALSE(LibraryFolder().empty());
    std::ofstream(original) << "[S]\nK=installed\n";
    const std::string path = Profile(name);
    // Removed before the assertion that can end the test, so a failure there leaves nothing beside
    // the library.
    fs::remove(original);
    ASSERT_EQ(path, (folder_ / "config" / "Veltran" / name).string());
    char value[64] = {};
    platform::GetPrivateProfileString("S", "K", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "installed");
    platform::WritePrivateProfileString("S", "K", "mine", path.c_str());
    // A changed original is put back beside the library to show that a second call returns the
    // same path but doesn't copy again: K must still read "mine".
    std::ofstream(original) << "[S]\nK=installed again\n";
    EXPECT_EQ(Profile(name), path);
    fs::remove(original);
    platform::GetPrivateProfileString("S", "K", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "mine") << "an existing profile is never overwritten";
}

TEST_F(ProfilePathTest, AnAttachmentIsTakenOnceAndOnlyWithAProtocol) {
    std::int16_t protocol = -1;
    char host[128] = {}, location[128] = {}, key[128] = {};
    EXPECT_EQ(GetAttachment(&protocol, host, location, key), 1) << "nothing stored";

    // A protocol of 0 is stored with its texts, yet reading reports nothing to take and so doesn't
    // reach the removal of the section.
    ASSERT_EQ(SetAttachment(0, "h", "1234", "k"), 0);
    EXPECT_EQ(GetAttachment(&protocol, host, location, key), 1);
    EXPECT_EQ(Sharing("Host"), "h") << "a protocol of 0 leaves the section as it is";
    EXPECT_EQ(Sharing("Key"), "k");

    // Forty characters are more than the 32 that GetAttachment allows for a host, so 31 and the
    // closing zero come back. The key has 32 characters and must survive whole.
    const std::string long_host(40, 'h');
    // The engine's key: 32 hexadecimal digits, kept whole.
    const std::string engine_key = "0123456789abcdef0123456789ABCDEF";
    ASSERT_EQ(SetAttachment(1, long_host.c_str(), "40123", engine_key.c_str()), 0);
    EXPECT_EQ(Sharing("Protocol"), "1");
    ASSERT_EQ(GetAttachment(&protocol, host, location, key), 0);
    EXPECT_EQ(protocol, 1);
    EXPECT_EQ(std::string(host), long_host.substr(0, 31));
    EXPECT_STREQ(location, "40123");
    EXPECT_EQ(std::string(key), engine_key);
    EXPECT_EQ(Sharing("Protocol"), "<none>") << "the whole section goes with the reading";
    EXPECT_EQ(Sharing("Key"), "<none>");
    // The first successful reading removed the section, so the same call now finds no protocol and
    // returns 1.
    EXPECT_EQ(GetAttachment(&protocol, host, location, key), 1);
}

TEST_F(ProfilePathTest, ForwardersWithoutTheDialogsLibraryShowTheirTexts) {
    ui::UiDriver driver;
    ConnectType session;
    session.Style = 1;
    struct forwarder_case {
        std::int16_t (*call)(ConnectType*);
        const char* text;
    };
    // DoEdit and DoSaveList take a second argument and don't fit this function pointer, so they
    // are called on their own after the loop.
    const forwarder_case cases[] = {
        {DoBackupBanks, "Cannot find Backup Banks."},
        {DoChange, "Cannot find Change."},
        {DoCheck, "Cannot find Check."},
        {DoClearBank, "Cannot find Clear Bank."},
        {DoCloseBanks, "Cannot find Close Banks."},
        {DoCollapse, "Cannot find Collapse."},
        {DoCopy, "Cannot find Copy."},
        {DoCountBanks, "Cannot find Count Banks."},
        {DoDelete, "Cannot find Delete."},
        {DoDump, "Cannot find Dump."},
        {DoExclude, "Cannot find Exclude."},
        {DoInclude, "Cannot find Include."},
        {DoInterpolate, "Cannot find Interpolate."},
        {DoModel, "Cannot find Model."},
        {DoOpenBanks, "Cannot find Open Banks."},
        {DoPredict, "Cannot find Predict."},
        {DoRename, "Cannot find Rename."},
        {DoSetEqn, "Cannot find Set Equation."},
        {DoSetModel, "Cannot find Set Model."},
        {DoSetPeriod, "Cannot find Set Period."},
        {DoSmooth, "Cannot find Smooth."},
    };
    for (const forwarder_case& c : cases) {
        // The answer is queued before the call, because the box opens and has to be answered while
        // the forwarder is still running.
        driver.AnswerBox(platform::AnswerOk);
        EXPECT_EQ(c.call(&session), 1) << c.text;
        // Ends the test if no box was shown, since back() on an empty list is undefined.
        ASSERT_FALSE(driver.boxes().empty());
        EXPECT_EQ(driver.boxes().back().text, c.text);
        EXPECT_EQ(driver.boxes().back().title, "Information");
    }
    driver.AnswerBox(platform::AnswerOk, "Cannot find Edit.");
    EXPECT_EQ(DoEdit(&session, 5), 1);
    driver.AnswerBox(platform::AnswerOk, "Cannot find Save List.");
    EXPECT_EQ(DoSaveList(&session, 5), 1);
    EXPECT_TRUE(driver.failures().empty());
}

TEST_F(ProfilePathTest, ForwardersCallTheDialogsLibraryFoundInTheCurrentFolder) {
    fs::copy_file(QUORIN_ZOLT32C_STAND_IN, folder_ / "work" / "libzolt32c.so");
    ui::UiDriver driver;
    ConnectType session;
    // The 7 and the 8 differ from the 1 that Forward returns on failure, so they show that the
    // library's own results come through.
    EXPECT_EQ(DoCountBanks(&session), 7);
    EXPECT_EQ(DoEdit(&session, 123456), 8);
    // An export the library lacks counts as a missing library.
    driver.AnswerBox(platform::AnswerOk, "Cannot find Copy.");
    EXPECT_EQ(DoCopy(&session), 1);
    EXPECT_TRUE(driver.failures().empty());
    EXPECT_EQ(FindSupportFile("libzolt32c.so"), (folder_ / "work" / "libzolt32c.so").string());
    // A name found in none of the folders gives an empty string, which Forward takes as a missing
    // library.
    EXPECT_EQ(FindSupportFile("NOSUCH.HLP"), "");
}

}  // namespace
}  // namespace quorin::dialogs
