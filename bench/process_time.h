// Whole programs started as a user starts them, timed by the processor time each one used
// (user and system, as the kernel counts it at its end): on a loaded machine the wall time of
// a short process is mostly waiting for a processor. Sides are run in turn, so that a change
// in the machine's load falls on all of them alike, and each side is reported by its median.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

extern char** environ;

namespace quorin::bench {

// One program to run: its arguments (the first is the program's path), the folder it runs
// in, the variables it gets beside this process's, and what it reads on standard input.
struct program_run {
    std::vector<std::string> arguments;
    std::string folder;
    std::vector<std::string> environment;  // NAME=VALUE, ahead of the inherited ones
    std::string input;
};

// The processor time of one run in milliseconds, or -1 when it could not be started or was
// ended by a signal; its output is thrown away and its exit status put in `status`.
inline double RunProgramCpuMs(const program_run& run, int& status) {
    // A program that ends before reading all its input must not end the benchmark too.
    std::signal(SIGPIPE, SIG_IGN);
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return -1;
    std::vector<char*> argv;
    for (const std::string& a : run.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text = run.environment;
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The folder change of the child alone (glibc 2.29 and later).
    if (!run.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[0]);
    if (failed == 0) {
        std::size_t done = 0;
        while (done < run.input.size()) {
            const ssize_t n =
                ::write(pipe_ends[1], run.input.data() + done, run.input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(pipe_ends[1]);
    if (failed != 0) return -1;
    int wait_status = 0;
    rusage usage{};
    if (::wait4(child, &wait_status, 0, &usage) != child || !WIFEXITED(wait_status)) return -1;
    status = WEXITSTATUS(wait_status);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace quorin::bench
