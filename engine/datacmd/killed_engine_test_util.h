// Test-only: a real engine process run on a script in a session folder holding the SUPPORT
// bank, for tests that kill it while it writes a file. Included by tests only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

namespace quorin::fixture {

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The size of the replacement engine `engine` is writing in the current folder, 0 while there
// is none: a hidden file beside the old one (`hidden` tells its name), or a file without a name
// that only the engine's descriptors reach.
inline std::uintmax_t ReplacementSize(
    pid_t engine, const std::function<bool(const std::filesystem::path&)>& hidden) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("."))
        if (hidden(entry.path())) {
            const std::uintmax_t size = fs::file_size(entry.path(), error);
            return error ? 0 : size;
        }
    const fs::path folder = fs::current_path();
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(engine) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || target.parent_path() != folder ||
            target.filename().string().find("(deleted)") == std::string::npos)
            continue;
        const std::uintmax_t size = fs::file_size(entry.path(), error);
        return error ? 0 : size;
    }
    return 0;
}

class KilledEngineTest : public SessionFolderTest {
  protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        SessionFolderTest::SetUp();
        namespace fs = std::filesystem;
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
        if (pid_ > 0) Kill();
        if (had_apath_) {
            setenv("APATH", saved_apath_.c_str(), 1);
        } else {
            unsetenv("APATH");
        }
        SessionFolderTest::TearDown();
    }

    // Starts the engine on a script; its output goes to the file engine.out.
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

    // Kills the engine as soon as reached() holds; false when it ended first or the limit
    // passed.
    template <typename Condition>
    // The limit only bounds a failing run: a loaded machine can take many seconds to reach
    // the kill point under the sanitizers. A writer still running at the limit is killed.
    bool KillWhen(Condition reached, std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (reached()) {
                Kill();
                return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        Kill();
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

}  // namespace quorin::fixture
