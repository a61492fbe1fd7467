// An INSERT killed with SIGKILL while it writes a worksheet back: the worksheet stays as it
// was, since the update is written to a temporary file beside it and renamed over it only
// once whole. A real engine process is killed at a few points of the writing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/console_test_util.h"

#ifndef QUORIN_ENGINE_PROCESS
#error "QUORIN_ENGINE_PROCESS must name the engine_process test program"
#endif

extern char** environ;

namespace quorin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsTemporary(const fs::path& path) {
    return path.filename().string().rfind(".big.WKS.", 0) == 0;
}

// The size of the update being written beside the worksheet, 0 while there is none.
std::uintmax_t UpdateSize() {
    for (const auto& entry : fs::directory_iterator("."))
        if (IsTemporary(entry.path())) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(entry.path(), error);
            return error ? 0 : size;
        }
    return 0;
}

class WorksheetCrash : public fixture::SessionFolderTest {
  protected:
    void SetUp() override {
        fixture::SessionFolderTest::SetUp();
        const fs::path bank =
            fs::read_symlink("/proc/self/exe").parent_path() / "support" / "SUPPORT.BNK";
        if (!fs::exists(bank)) GTEST_SKIP() << "no SUPPORT bank at " << bank;
        fs::create_directory("support");
        fs::copy_file(bank, "support/SUPPORT.BNK");
        const char* apath = std::getenv("APATH");
        had_apath_ = apath != nullptr;
        if (had_apath_) saved_apath_ = apath;
        setenv("APATH", "support", 1);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int ignored = 0;
            ::waitpid(pid_, &ignored, 0);
        }
        if (had_apath_) {
            setenv("APATH", saved_apath_.c_str(), 1);
        } else {
            unsetenv("APATH");
        }
        fixture::SessionFolderTest::TearDown();
    }

    void Start(const std::string& script) {
        { std::ofstream("script.cmd") << script; }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "script.cmd", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "engine.out",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string program = QUORIN_ENGINE_PROCESS;
        std::string console = "-c";
        std::vector<char*> argv = {program.data(), console.data(), nullptr};
        const int rc =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
    }

    bool Wait(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void Kill() {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;

  private:
    bool had_apath_ = false;
    std::string saved_apath_;
};

TEST_F(WorksheetCrash, KilledInsertLeavesTheWorksheetWhole) {
    // 300 daily series over some 700 working days: an update of several megabytes.
    const std::string period = "SET FREQ DAILY;\nSET PERIOD 1990:1:1 1992:9:30;\n";
    std::string make = period + "SERIES S1 = 1.5 REPEAT *;\n";
    std::string names = "S1";
    for (int i = 2; i <= 300; ++i) {
        make += "SERIES S" + std::to_string(i) + " = S1 * " + std::to_string(i) + ";\n";
        names += ", S" + std::to_string(i);
    }
    make += "WORKSHEET big = " + names + ";\nSTOP;\n";
    fixture::RunSession(make);
    const std::string old_sheet = ReadWhole("big.WKS");
    ASSERT_GT(old_sheet.size(), 1000u) << ReadWhole("engine.out");
    const std::string insert = period + "INSERT ALL INTO big;\nSTOP;\n";
    for (const std::uintmax_t kill_at :
         {std::uintmax_t{1}, std::uintmax_t{300000}, std::uintmax_t{1500000}}) {
        SCOPED_TRACE(kill_at);
        Start(insert);
        const auto end = Clock::now() + std::chrono::seconds(10);
        bool killed = false;
        while (Clock::now() < end) {
            if (UpdateSize() >= kill_at) {
                Kill();
                killed = true;
                break;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(killed) << "the insert ended before the kill point: "
                            << ReadWhole("engine.out");
        EXPECT_EQ(ReadWhole("big.WKS"), old_sheet);
        for (const auto& entry : fs::directory_iterator("."))
            if (IsTemporary(entry.path())) fs::remove(entry.path());
    }
    // Left to run, the same insert replaces the worksheet.
    Start(insert);
    ASSERT_TRUE(Wait(std::chrono::seconds(60)));
    const std::string written = ReadWhole("big.WKS");
    EXPECT_GT(written.size(), old_sheet.size() + 1000000) << ReadWhole("engine.out");
    EXPECT_EQ(written.substr(0, old_sheet.size() - 4), old_sheet.substr(0, old_sheet.size() - 4));
}

}  // namespace
}  // namespace quorin
