// Breaks: the interrupt key and breaks raised inside the process reach the installed
// handler on the runtime's thread, reach the program a command waits for, and reach no
// other process.
#include "portlib/breaks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "portlib/ipc_test_util.h"
#include "portlib/process.h"

extern char** environ;

namespace quorin::portlib {
namespace {

using testing::ChildProgram;
using testing::TempFolder;
using testing::WaitForLine;

std::atomic<int> HandlerCalls{0};
std::atomic<bool> CalledOnOtherThread{false};
std::thread::id MainThread;

void CountingHandler() {
    if (std::this_thread::get_id() != MainThread) CalledOnOtherThread = true;
    ++HandlerCalls;
}

bool WaitForCalls(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (HandlerCalls.load() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return HandlerCalls.load() >= n;
}

class BreakTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MainThread = std::this_thread::get_id();
        HandlerCalls = 0;
        CalledOnOtherThread = false;
        SysSetBreak(CountingHandler);
    }
};

TEST_F(BreakTest, InterruptSignalCallsTheHandlerOnTheBreakThread) {
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_TRUE(CalledOnOtherThread.load());
}

TEST_F(BreakTest, RaisedBreakCallsOnlyThisProcessesHandler) {
    // A child of ours in the same process group, waiting for a break of its own.
    TempFolder folder;
    const std::string out = folder.File("bystander.txt");
    std::string mode = "break";
    std::vector<char*> argv = {const_cast<char*>(ChildProgram), mode.data(),
                               const_cast<char*>(out.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, ChildProgram, nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_NE(WaitForLine(out, "ready").find("ready"), std::string::npos);

    SysRaiseBreak();
    SysRaiseBreak();
    ASSERT_TRUE(WaitForCalls(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(testing::FileText(out), "ready\n") << "the other process got no break";
    ::kill(child, SIGKILL);
    int ignored = 0;
    ::waitpid(child, &ignored, 0);
}

TEST_F(BreakTest, BreakStopsTheProgramACommandWaitsFor) {
    const auto started = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [] {
        return RunProgram("/bin/sh", {"-c", "sleep 60; exit 0"});
    });
    // Raised until the program has gone: the first may come before it started.
    while (run.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
        SysRaiseBreak();
    EXPECT_EQ(run.get(), 128 + SIGINT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The program is stopped before the handler runs on the break thread.
    EXPECT_TRUE(WaitForCalls(1));
}

// A real process: SIGINT sent to it alone stops the shell command it waits for in SysExec.
TEST(BreakProcess, InterruptSignalStopsTheShellCommandOfAnotherProcess) {
    TempFolder folder;
    const std::string out = folder.File("exec.txt");
    std::string mode = "exec-break";
    std::vector<char*> argv = {const_cast<char*>(ChildProgram), mode.data(),
                               const_cast<char*>(out.c_str()), nullptr};
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, ChildProgram, nullptr, nullptr, argv.data(), environ), 0);
    const std::string started_file = out + ".started";
    while (testing::FileText(started_file).empty() &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text;
    for (int i = 0; i < 40 && text.find("done\n") == std::string::npos; ++i) {
        ::kill(child, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        text = testing::FileText(out);
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
        << "the break did not end the process itself";
    EXPECT_EQ(text, "status 130\ndone\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
}  // namespace quorin::portlib
