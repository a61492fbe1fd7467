// Test-only: a real engine process in console mode, for tests that kill, share or race
// engines. Included by tests only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace quorin::fixture {

// The engine built for the process tests and the SUPPORT bank its build wrote beside it, in
// program and support; why the tests cannot run when either is missing (empty when both are
// there).
inline std::string FindSharedEngine(std::string& program, std::string& support) {
#ifndef QUORIN_SHARED_ENGINE
    (void)program;
    (void)support;
    return "the engine for these tests is built with them";
#else
    program = QUORIN_SHARED_ENGINE;
    const std::filesystem::path built =
        std::filesystem::path(program).parent_path() / "support" / "SUPPORT.BNK";
    if (!std::filesystem::exists(built)) return "no SUPPORT bank built";
    support = built.string();
    return {};
#endif
}

// Puts the SUPPORT bank where a ConsoleProcess started in folder finds it (APATH=support).
inline void PlaceSupportBank(const std::string& support, const std::string& folder) {
    std::filesystem::create_directories(folder + "/support");
    std::filesystem::copy_file(support, folder + "/support/SUPPORT.BNK");
}

// One engine in console mode in a folder, its standard input a script file or a pipe, its
// output read line by line.
class ConsoleProcess {
  public:
    using Clock = std::chrono::steady_clock;

    ConsoleProcess(const std::string& program, const std::string& folder,
                   const std::string& script) {
        int out[2];
        int in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (script.empty() && ::pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (script.empty()) {
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, script.c_str(), O_RDONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> env_text = {"APATH=support"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("APATH=", 0) != 0) env_text.emplace_back(*e);
        std::vector<char*> env;
        for (std::string& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::string console = "-c";
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), console.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        from_ = out[0];
        if (in[0] >= 0) {
            ::close(in[0]);
            to_ = in[1];
        }
    }
    ~ConsoleProcess() {
        if (to_ >= 0) ::close(to_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) ::close(from_);
    }
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& Output() const { return output_; }

    void Send(const std::string& text) {
        std::size_t done = 0;
        while (to_ >= 0 && done < text.size()) {
            const ssize_t n = ::write(to_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads output until it holds text after offset from, or until the time is up.
    bool WaitFor(const std::string& text, std::size_t from, Clock::duration limit) {
        const Clock::time_point give_up = Clock::now() + limit;
        while (output_.find(text, from) == std::string::npos)
            if (!ReadSome(give_up)) return false;
        return true;
    }

    // Reads whatever comes until the time is up or the output ends.
    void ReadUntil(Clock::time_point when) {
        while (ReadSome(when)) {
        }
    }

    // Kills the engine; true when it died of the kill (it had not ended before).
    bool Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        ReadUntil(Clock::now() + std::chrono::seconds(5));
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Waits for the end of a session whose script ends it (or sends STOP to a piped one).
    int Finish() {
        if (to_ >= 0) {
            Send("STOP;\n");
            ::close(to_);
            to_ = -1;
        }
        ReadUntil(Clock::now() + std::chrono::seconds(60));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }

    // Reads what has come, waiting at most until give_up; false at the end of the output or
    // when the time is up.
    bool ReadSome(Clock::time_point give_up) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
        if (left.count() <= 0 || from_ < 0) return false;
        pollfd p{from_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(from_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

  private:
    pid_t pid_ = 0;
    int to_ = -1;
    int from_ = -1;
    std::string output_;
};

}  // namespace quorin::fixture
