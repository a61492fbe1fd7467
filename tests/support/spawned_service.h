// A test service run as a child program (a Python page server on 127.0.0.1): started with an
// argument vector and no shell, its port read from the "PORT n" line it prints once listening,
// stopped by its process id when the object ends. Tests and benchmarks share it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorin::test {

class SpawnedService {
  public:
    // program: the interpreter's path; args: what follows it. port() stays 0 when the service
    // did not start or printed no port.
    SpawnedService(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(out[0]);
        if (line.starts_with("PORT ")) port_ = std::atoi(line.c_str() + 5);
    }
    ~SpawnedService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SpawnedService(const SpawnedService&) = delete;
    SpawnedService& operator=(const SpawnedService&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    // The lines of a log file the service keeps, empty when it has none yet.
    static std::vector<std::string> LogLines(const std::filesystem::path& file) {
        std::vector<std::string> lines;
        std::ifstream log(file);
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace quorin::test
