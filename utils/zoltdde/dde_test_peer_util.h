// The conversation test peer for ZoltDde's tests: a private runtime folder (where the owner-only
// sockets live), a scratch folder for the request and result files, and `dde_test_peer server
// SERVICE` started in it and stopped when the object ends.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Starts a helper process for a test and talks to it through files and a pipe. The constructor
// builds the folders and points XDG_RUNTIME_DIR at the private one before it calls Start, because
// the child takes its environment from environ at that moment. Start then waits for the child's
// greeting and keeps the outcome for ready(), which a test checks first. The destructor stops the
// child before it restores the variable and removes the folders.
extern char** environ;

namespace quorin::utils::testing {

namespace fs = std::filesystem;

class PeerFolder {
  public:
    explicit PeerFolder(const std::string& service) : service_(service) {
        char pattern[] = "/tmp/zoltdde_test.XXXXXX";
        if (::mkdtemp(pattern) != nullptr) root_ = pattern;
        fs::create_directories(root_ / "runtime");
        fs::create_directories(root_ / "work");
        ::chmod((root_ / "runtime").c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied, not kept as a pointer: the setenv that follows may invalidate the text getenv
        // returned.
        if (old != nullptr) saved_runtime_ = old;
        ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        Start();
    }
    ~PeerFolder() {
        if (peer_ > 0) {
            ::kill(peer_, SIGTERM);
            ::waitpid(peer_, nullptr, 0);
        }
        if (saved_runtime_.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
        fs::remove_all(root_);
    }
    PeerFolder(const PeerFolder&) = delete;
    PeerFolder& operator=(const PeerFolder&) = delete;

    bool ready() const { return ready_; }
    const std::string& service() const { return service_; }
    std::string work() const { return (root_ / "work").string(); }
    void WriteRequest(const std::string& bytes) const {
        std::ofstream(root_ / "work" / "ZOLTDDE.DAT", std::ios::binary) << bytes;
    }
    bool HasResult() const { return fs::exists(root_ / "work" / "ZOLTDDE.LST"); }
    std::string Result() const {
        std::ifstream in(root_ / "work" / "ZOLTDDE.LST", std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    void Start() {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(QUORIN_DDE_PEER), const_cast<char*>("server"),
                        service_.data(), nullptr};
        const bool spawned =
            ::posix_spawn(&peer_, QUORIN_DDE_PEER, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now, so a child that exits early leaves no writer:
        // poll wakes on the hang-up and read gives 0, without the full wait.
        char buffer[16] = {};
        pollfd p{out[0], POLLIN, 0};
        // Waits at most 20 seconds. The last byte of the zeroed buffer is held back from read, so
        // the text is terminated whatever arrives, and it must be exactly "ready\n".
        ready_ = spawned && ::poll(&p, 1, 20000) == 1 &&
                 ::read(out[0], buffer, sizeof buffer - 1) > 0 && std::string(buffer) == "ready\n";
        ::close(out[0]);
    }

    std::string service_;
    fs::path root_;
    std::string saved_runtime_;
    pid_t peer_ = -1;
    bool ready_ = false;
};

}  // namespace quorin::utils::testing
