// The driver's settings at start and exit, the one-copy lock and the clean-up of damaged banks.
#include "modeldrv/core/driver_startup.h"

#include <gtest/gtest.h>

#include "frontend/session/profile_store.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;

// Checks the driver's start-up helpers against real files in a folder made fresh for each test.
// The fixture base points XDG_CONFIG_HOME and XDG_RUNTIME_DIR at that folder before a test body
// runs, so the settings file and the lock file both land there, and it removes the folder
// afterwards. Tests put raw INI text in place or call the savers, then look at the result through
// the readers or Value. What a user would be told is read from a RecordingPresenter.
class DriverStartupTest : public testing::SettingsFolderTest {};

TEST_F(DriverStartupTest, AnEmptySettingsFileGivesTheDefaults) {
    EXPECT_EQ(LocateSettingsFile(), settings_);
    const driver_options_type o = ReadDriverOptions(settings_);
    EXPECT_TRUE(o.CmdsOn);
    EXPECT_TRUE(o.StatOn);
    EXPECT_TRUE(o.TipsOn);
    EXPECT_TRUE(o.ToolOn);
    EXPECT_FALSE(o.UserMenuOn);
    frontend::ServerSession s;
    // Starts as true so that the check below proves the flag is written even when its key is
    // absent.
    bool auto_start = true;
    ReadDriverLogin(settings_, s, auto_start);
    EXPECT_FALSE(auto_start);
    EXPECT_FALSE(s.windows_login);
    EXPECT_TRUE(s.password_prompt);
    EXPECT_EQ(s.host, "");
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(s.spool, "quorin.out");
    EXPECT_EQ(s.program, "quorin");
    EXPECT_EQ(s.folder, "quorin");
    EXPECT_EQ(s.timeout, 60);
    EXPECT_EQ(s.service, "quorin");
    EXPECT_EQ(s.message_title, "QUORIN Model Driver");
}

TEST_F(DriverStartupTest, AnUnreadableSettingsFileGivesTheDefaultsAndIsKept) {
    // The explicit length keeps the leading zero byte; built from a plain literal, the string
    // would end there.
    const std::string garbage =
        std::string("\x00\xff[[Options\r\nCmdsOn\r\n==\x01", 21) + "\r\n[Options\r\nStatOn=0\r\n";
    WriteSettings(SettingsFileName, garbage);
    const driver_options_type o = ReadDriverOptions(settings_);
    EXPECT_TRUE(o.CmdsOn);
    EXPECT_TRUE(o.TipsOn);
    EXPECT_FALSE(o.UserMenuOn);
    // Compared byte for byte: reading options must not rewrite a file it cannot make sense of.
    EXPECT_EQ(ReadSettings(SettingsFileName), garbage);
    // A folder where the file should be: every key has its default, nothing breaks.
    std::filesystem::remove(settings_);
    // The file has to be removed first, since a directory cannot be created where a regular file
    // holds the name.
    std::filesystem::create_directories(settings_);
    frontend::ServerSession s;
    bool auto_start = true;
    ReadDriverLogin(settings_, s, auto_start);
    EXPECT_FALSE(auto_start);
    EXPECT_EQ(s.timeout, 60);
    EXPECT_TRUE(ReadDriverOptions(settings_).StatOn);
}

TEST_F(DriverStartupTest, LoginKeysChooseTheLoginAndItsSection) {
    // Both login sections are filled so that a read from the wrong one would show: "elsewhere"
    // must not reach the host, which comes out as "dos".
    WriteSettings(
        SettingsFileName,
        "[Login]\r\nAutoStart=-1\r\nLocalDaemon=1\r\nLocalServer=-1\r\n"
        "[WindowsLogin]\r\nProgramName=/opt/q/squor32\r\nWorkDir=/data\r\nTimeOut=9000\r\n"
        "[UnixLogin]\r\nHostName=elsewhere\r\n");
    frontend::ServerSession s;
    bool auto_start = false;
    ReadDriverLogin(settings_, s, auto_start);
    EXPECT_TRUE(auto_start);
    EXPECT_FALSE(s.password_prompt);
    EXPECT_TRUE(s.windows_login);
    EXPECT_EQ(s.host, "dos");
    EXPECT_EQ(s.user, "dos");
    EXPECT_EQ(s.program, "/opt/q/squor32");
    EXPECT_EQ(s.folder, "/data");
    // The file asks for 9000 and the session gets 500: a large timeout is cut to a ceiling, not
    // replaced by the default of 60.
    EXPECT_EQ(s.timeout, 500);
}

TEST_F(DriverStartupTest, OptionsAndAutoStartAreSavedAsFlagTexts) {
    driver_options_type o;
    // These two flags are moved off their defaults, so a save or a read that fell back to defaults
    // would fail below.
    o.TipsOn = false;
    o.UserMenuOn = true;
    SaveDriverOptions(settings_, o);
    SaveAutoStartFlag(settings_, true);
    // Flags are stored as "0" for false and "-1" for true; CmdsOn, left at its default, is written
    // as well.
    EXPECT_EQ(Value(settings_, "Options", "TipsOn"), "0");
    EXPECT_EQ(Value(settings_, "Options", "UserMenuOn"), "-1");
    EXPECT_EQ(Value(settings_, "Options", "CmdsOn"), "-1");
    EXPECT_EQ(Value(settings_, "Login", "AutoStart"), "-1");
    const driver_options_type back = ReadDriverOptions(settings_);
    EXPECT_FALSE(back.TipsOn);
    EXPECT_TRUE(back.UserMenuOn);
}

TEST_F(DriverStartupTest, ClientLocationIsRewrittenAtEveryStart) {
    WriteClientLocation(settings_, "/opt/quorin/bin/");
    EXPECT_EQ(Value(settings_, "WindowsLogin", "ClientLocation"), "/OPT/QUORIN/BIN");
    // This path has no trailing separator, so nothing may be cut from its end, and the earlier
    // value must be gone.
    WriteClientLocation(settings_, "/usr/lib/q");
    EXPECT_EQ(Value(settings_, "WindowsLogin", "ClientLocation"), "/USR/LIB/Q");
}

TEST_F(DriverStartupTest, OnlyABankShorterThanABlockIsErased) {
    // Sizes sit on both sides of each limit: 1 and 255 are the ends of the erased range, 0 and 256
    // lie just outside it, and 1024 is four whole blocks.
    const std::pair<int, bool> cases[] = {{100, true}, {1, true},    {255, true},
                                          {0, false},  {256, false}, {1024, false}};
    const std::string start = (folder_ / "work").string();
    for (const auto& [size, erased] : cases) {
        const std::string path = start + "/MYSIM.BNK";
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(size), 'b');
        RecordingPresenter presenter;
        EXPECT_EQ(EraseBadBank(start, "MYSIM.BNK", presenter), erased) << size;
        EXPECT_EQ(std::filesystem::exists(path), !erased) << size;
        if (erased) {
            // ASSERT rather than EXPECT, because the next line reads the first box and must not
            // run on an empty list.
            ASSERT_EQ(presenter.boxes.size(), 1u);
            EXPECT_EQ(presenter.boxes[0].text, "Erasing Bad " + path);
        } else {
            EXPECT_TRUE(presenter.boxes.empty());
        }
        // Clears a bank that was kept, so the next size starts without a file; removing one
        // already erased is no error.
        std::filesystem::remove(path);
    }
    RecordingPresenter presenter;
    // A bank that does not exist counts as nothing to erase, here with a start folder that already
    // ends in a separator.
    EXPECT_FALSE(EraseBadBank(start + "/", "NONE.BNK", presenter));
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(DriverStartupTest, ASecondCopyFindsTheLockTaken) {
    EXPECT_EQ(SingleInstanceLock::LockFolder(), folder_.string());
    {
        // The inner scope matters: the lock is given up when this object is destroyed at the
        // closing brace, which is what lets the last Acquire succeed.
        SingleInstanceLock first;
        RecordingPresenter presenter;
        ASSERT_TRUE(EnsureSingleInstance(first, presenter));
        // Both locks live in one process, so the refusal must hold between two objects and not
        // just between two processes.
        SingleInstanceLock second;
        EXPECT_FALSE(EnsureSingleInstance(second, presenter));
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, "QUORIN Model Driver is already running");
        EXPECT_EQ(presenter.boxes[0].title, "QUORIN Model Driver");
        // The first copy keeps its lock.
        EXPECT_TRUE(first.Acquire());
    }
    SingleInstanceLock after;
    EXPECT_TRUE(after.Acquire());
}

}  // namespace
}  // namespace quorin::modeldrv
