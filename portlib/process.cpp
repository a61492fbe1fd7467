// Starting programs and running shell command lines. A started program gets the parent's
// standard input on a descriptor of its own whose number travels through the pipe, so that
// it can take it back (IpcPipInherit). Programs the call does not wait for are reaped by a
// thread of their own, so that none lingers as a zombie.
#include "portlib/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "portlib/breaks.h"

extern char** environ;

namespace quorin::portlib {

namespace {

constexpr auto QuickEndWait = std::chrono::milliseconds(250);

void Report(std::uint8_t* status, bool ok) {
    if (status != nullptr) *status = ok ? 0 : 1;
}

// Spawn attributes: signals back at their defaults and none blocked, whatever the engine
// set for itself.
class SpawnAttributes {
  public:
    explicit SpawnAttributes(short extra_flags) {
        posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        if ((extra_flags & POSIX_SPAWN_SETPGROUP) != 0) posix_spawnattr_setpgroup(&attr_, 0);
        posix_spawnattr_setflags(&attr_, static_cast<short>(POSIX_SPAWN_SETSIGMASK |
                                                            POSIX_SPAWN_SETSIGDEF | extra_flags));
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

  private:
    posix_spawnattr_t attr_{};
};

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

std::vector<char*> ArgumentPointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& w : words)
        pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::int16_t StatusOf(int wait_status) {
    int code = -1;
    if (WIFEXITED(wait_status)) {
        code = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        code = 128 + WTERMSIG(wait_status);
    }
    return static_cast<std::int16_t>(code & 0xFFFF);
}

// Waits without reaping: the number stays ours while breaks may still be passed on to it.
bool WaitForEnd(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return true;
        if (errno != EINTR) return false;
    }
}

int Reap(pid_t pid) {
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return wait_status;
}

// A program in the terminal's foreground group gets the interrupt key from the terminal
// itself and may read the terminal; any other gets a group of its own, so that a break can
// reach it and whatever it started.
bool NeedsOwnGroup() {
    return !(::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp());
}

}  // namespace

std::vector<std::string> SpawnArguments(const char* program, const char* arguments) {
    std::vector<std::string> words{program != nullptr ? program : ""};
    if (arguments == nullptr) return words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (const char* p = arguments; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word.push_back(c);
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

std::int16_t RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return -1;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentPointers(words);
    const bool own_group = NeedsOwnGroup();
    SpawnAttributes attributes(own_group ? POSIX_SPAWN_SETPGROUP : 0);
    // What we wrote must come before what the program writes.
    std::fflush(nullptr);
    const unsigned long breaks_before = BreakCount();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), environ) !=
        0) {
        return -1;
    }
    {
        ForegroundProgram foreground(pid, own_group, breaks_before);
        WaitForEnd(pid);
    }
    const int wait_status = Reap(pid);
    return wait_status < 0 ? std::int16_t{-1} : StatusOf(wait_status);
}

std::int16_t RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& output) {
    output.clear();
    if (program.empty()) return -1;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentPointers(words);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), ends[1], STDERR_FILENO);
    pid_t pid = 0;
    const int started =
        ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    ::close(ends[1]);
    if (started != 0) {
        ::close(ends[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    const int wait_status = Reap(pid);
    return wait_status < 0 ? std::int16_t{-1} : StatusOf(wait_status);
}

}  // namespace quorin::portlib

using namespace quorin::portlib;

extern "C" {

void IpcSpawnEx(const char* program, const char* arguments, const char* /*title*/,
                std::uint8_t show_mode, IpcPipe* pipe, std::uint8_t* status) {
    Report(status, true);
    if (program == nullptr || *program == '\0') {
        Report(status, false);
        return;
    }
    std::vector<std::string> words = SpawnArguments(program, arguments);
    std::vector<char*> argv = ArgumentPointers(words);
    SpawnAttributes attributes(show_mode == 0 ? POSIX_SPAWN_SETSID : 0);
    FileActions actions;

    // The parent's standard input, on a descriptor the program inherits by number.
    int parent_input = -1;
    if (pipe != nullptr) {
        pipe->own_end = 0;
        if (pipe->read_handle < 0 || ::fcntl(pipe->read_handle, F_GETFD) == -1) {
            Report(status, false);
            return;
        }
        parent_input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        // dup2 onto itself clears close-on-exec in the program only.
        if (parent_input >= 0)
            posix_spawn_file_actions_adddup2(actions.get(), parent_input, parent_input);
        posix_spawn_file_actions_adddup2(actions.get(), pipe->read_handle, STDIN_FILENO);
        // The program keeps only its standard input of this pipe.
        if (pipe->read_handle > STDERR_FILENO)
            posix_spawn_file_actions_addclose(actions.get(), pipe->read_handle);
        if (pipe->write_handle > STDERR_FILENO)
            posix_spawn_file_actions_addclose(actions.get(), pipe->write_handle);
    }
    auto close_parent_input = [&parent_input] {
        if (parent_input >= 0) ::close(parent_input);
        parent_input = -1;
    };

    std::fflush(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program, actions.get(), attributes.get(), argv.data(), environ) != 0) {
        close_parent_input();
        Report(status, false);
        return;
    }

    // A program that ends at once did not start properly.
    const auto deadline = std::chrono::steady_clock::now() + QuickEndWait;
    for (;;) {
        int wait_status = 0;
        const pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            close_parent_input();
            Report(status, false);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread([pid] { Reap(pid); }).detach();

    if (pipe != nullptr) {
        std::uint8_t bytes[4];
        const auto value = static_cast<std::uint32_t>(parent_input >= 0 ? parent_input : 0);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        const bool written = WriteAll(pipe->write_handle, bytes, 4);
        close_parent_input();
        if (!written) {
            Report(status, false);
            return;
        }
    }
    Report(status, true);
}

void IpcSpawn(const char* program, const char* arguments, IpcPipe* pipe, std::uint8_t* status) {
    IpcSpawnEx(program, arguments, nullptr, 2, pipe, status);
}

void SysExec(const char* command_line, std::int16_t* status) {
    const std::int16_t result =
        RunProgram("/bin/sh", {"-c", command_line != nullptr ? command_line : ""});
    if (status != nullptr) *status = result;
}

void SysAsmParms(int count, char** vector, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    int length = 0;
    for (int i = 1; i < count && vector != nullptr; ++i) {
        if (i > 1) {
            if (length >= size) break;
            buffer[length++] = ' ';
        }
        const char* argument = vector[i] != nullptr ? vector[i] : "";
        const std::size_t n = std::strlen(argument);
        if (n > static_cast<std::size_t>(size - length)) break;
        std::memcpy(buffer + length, argument, n);
        length += static_cast<int>(n);
    }
    buffer[length < size ? length : size - 1] = '\0';
}

void SysEnv(const char* name, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    std::strncpy(buffer, value != nullptr ? value : "", static_cast<std::size_t>(size));
}

void SysExit(int code) {
    std::fflush(nullptr);
    // Only 8 bits reach a waiting parent here: a larger code must not read as success.
    const int low = code & 0xFFFF;
    ::_exit(low > 255 ? 255 : low);
}

}  // extern "C"
