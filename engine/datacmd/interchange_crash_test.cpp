// An EXPORT killed with SIGKILL while it writes: the file it was to replace stays whole. A
// real engine process writes a long XOF file over an old one and is killed at a few points
// of the writing.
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

// The size of the replacement being written beside the old file, 0 while there is none.
std::uintmax_t ReplacementSize() {
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind(".quorin-", 0) == 0) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(entry.path(), error);
            return error ? 0 : size;
        }
    return 0;
}

class InterchangeCrash : public fixture::SessionFolderTest {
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

    // Starts the engine on a script; its output goes to a file.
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

    // Waits for the engine's end; false when it ran past the limit.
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

TEST_F(InterchangeCrash, KilledExportLeavesTheOldFileWhole) {
    // Sixty daily series of some 8000 values: an XOF file of several megabytes.
    std::string make =
        "SET FREQ DAILY;\nSET PERIOD 1990:1:1 2020:6:30;\nSERIES S1 = 1.5 REPEAT *;\n";
    for (int i = 2; i <= 60; ++i)
        make += "SERIES S" + std::to_string(i) + " = S1 * " + std::to_string(i) + ";\n";
    make += "STOP;\n";
    fixture::RunSession(make);
    const std::string old_text = "SERIES OLD\nPERIOD 1\nSTART 80\nDATA\n 1 ;\n";
    const std::string export_script =
        "SET FREQ DAILY;\nSET PERIOD 1990:1:1 2020:6:30;\nEXPORT <FORMAT=XOF> S* big;\nSTOP;\n";
    // Kill points: as soon as the replacement exists, and after it has grown.
    for (const std::uintmax_t kill_at :
         {std::uintmax_t{1}, std::uintmax_t{200000}, std::uintmax_t{1000000}}) {
        SCOPED_TRACE(kill_at);
        { std::ofstream("big.XOF", std::ios::binary) << old_text; }
        Start(export_script);
        const auto end = Clock::now() + std::chrono::seconds(10);
        bool killed = false;
        while (Clock::now() < end) {
            if (ReplacementSize() >= kill_at) {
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
        ASSERT_TRUE(killed) << "the export ended before the kill point: "
                            << ReadWhole("engine.out");
        EXPECT_EQ(ReadWhole("big.XOF"), old_text);
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().filename().string().rfind(".quorin-", 0) == 0)
                fs::remove(entry.path());
    }
    // Left to run, the same export replaces the file.
    Start(export_script);
    ASSERT_TRUE(Wait(std::chrono::seconds(60)));
    const std::string written = ReadWhole("big.XOF");
    EXPECT_EQ(written.rfind("SERIES S1 ", 0), 0u) << written.substr(0, 100);
}

}  // namespace
}  // namespace quorin
