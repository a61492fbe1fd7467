// A real engine process interrupted as by the interrupt key: SIGINT sent to it alone stops
// the shell command it waits for, the command stops with a break, and the session goes on;
// at the prompt the break stops nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/console_test_util.h"

#ifndef QUORIN_ENGINE_PROCESS
#error "QUORIN_ENGINE_PROCESS must name the engine_process test program"
#endif

extern char** environ;

namespace quorin {
namespace {

using Clock = std::chrono::steady_clock;

class EngineProcess : public fixture::SessionFolderTest {
  protected:
    void Start() {
        int in[2];
        int out[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        std::string program = QUORIN_ENGINE_PROCESS;
        std::string console = "-c";
        std::vector<char*> argv = {program.data(), console.data(), nullptr};
        const int rc =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int ignored = 0;
            ::waitpid(pid_, &ignored, 0);
        }
        SessionFolderTest::TearDown();
    }
    void Send(const std::string& lines) {
        ASSERT_EQ(::write(input_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    void EndInput() {
        ::close(input_);
        input_ = -1;
    }
    // Reads what the engine wrote for up to the given time, or until the text appears.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (seen_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{output_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) return seen_.find(text) != std::string::npos;
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // The exit status, once the engine has ended within the limit; -1 otherwise.
    int WaitForEnd(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            ReadUntil("\x01", std::chrono::milliseconds(50));
        }
        return -1;
    }

    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string seen_;
};

TEST_F(EngineProcess, InterruptStopsALongSystemCommandPromptly) {
    Start();
    Send("SYSTEM 'echo started; sleep 60; echo slept';\nSYSTEM 'echo after';\n");
    ASSERT_TRUE(ReadUntil("started", std::chrono::seconds(20))) << seen_;
    const auto interrupted = Clock::now();
    // Sent again until the command has stopped: the first may come before the shell runs.
    bool stopped = false;
    for (int i = 0; i < 40 && !stopped; ++i) {
        ASSERT_EQ(::kill(pid_, SIGINT), 0);
        stopped = ReadUntil("after", std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(stopped) << seen_;
    EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(30));
    EndInput();
    EXPECT_EQ(WaitForEnd(std::chrono::seconds(20)), 0) << "the break did not end the engine";
    EXPECT_EQ(seen_.find("slept"), std::string::npos) << seen_;
    EXPECT_NE(seen_.find("130"), std::string::npos) << "the shell's status\n" << seen_;
    EXPECT_NE(seen_.find("BREAKIN"), std::string::npos) << seen_;
}

// The engine process with the SUPPORT bank the build wrote beside the test program, so that
// the loops' commands read their options.
class SupportedEngineProcess : public EngineProcess {
  protected:
    void SetUp() override {
        EngineProcess::SetUp();
        const std::filesystem::path bank = fixture::BuiltSupportBank();
        if (!fixture::PlaceSupportBank(bank)) GTEST_SKIP() << "no SUPPORT bank at " << bank;
        ::setenv("APATH", "support", 1);
    }
    void TearDown() override {
        ::unsetenv("APATH");
        EngineProcess::TearDown();
    }
};

// Nested loops that would run for hours stop within a second of the interrupt key, and the
// session goes on with the next line.
TEST_F(SupportedEngineProcess, InterruptStopsALongLoopWithinASecond) {
    Start();
    Send("TELL 'ready';\n");
    ASSERT_TRUE(ReadUntil("ready", std::chrono::seconds(20))) << seen_;
    Send(
        "SET PERIOD 1 3;\nFOR I = 1 TO 30000;\n  FOR J = 1 TO 30000;\n"
        "    SERIES S = #J;\n  END;\n  TELL 'row done';\nEND;\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto interrupted = Clock::now();
    ASSERT_EQ(::kill(pid_, SIGINT), 0);
    Send("SERIES T = S + 1;\nTELL 'after';\n");
    EXPECT_TRUE(ReadUntil("after\n", std::chrono::seconds(20))) << seen_;
    EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(1)) << seen_;
    EndInput();
    EXPECT_EQ(WaitForEnd(std::chrono::seconds(20)), 0) << "the break ended the engine";
    EXPECT_EQ(seen_.find("row done"), std::string::npos) << seen_;
    EXPECT_NE(seen_.find("by a break"), std::string::npos) << seen_;
    EXPECT_EQ(seen_.find("** ", seen_.find("by a break") + 1), std::string::npos)
        << "the series the loop wrote reads whole after it\n"
        << seen_;
}

TEST_F(EngineProcess, InterruptAtThePromptIsDroppedLikeTheLineBeingTyped) {
    Start();
    Send("TELL 'ready';\n");
    // The engine writes what it has before it waits for the next line.
    ASSERT_TRUE(ReadUntil("ready", std::chrono::seconds(20))) << seen_;
    ASSERT_EQ(::kill(pid_, SIGINT), 0);
    // Time for the break to reach the engine while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Send("TELL 'next';\n");
    EXPECT_TRUE(ReadUntil("next\n", std::chrono::seconds(20))) << seen_;
    EndInput();
    EXPECT_EQ(WaitForEnd(std::chrono::seconds(20)), 0) << "the break ended the engine";
    EXPECT_EQ(seen_.find("ABORTED"), std::string::npos) << seen_;
    EXPECT_EQ(seen_.find("BREAKIN"), std::string::npos) << seen_;
}

}  // namespace
}  // namespace quorin
