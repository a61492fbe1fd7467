// Test-only: what the client stub's tests share: a fresh working folder with the SUPPORT bank
// along APATH and a configuration folder of its own, engines started through the stub or
// listening for a login, and the command exchange as one call.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/srvlink.h"

#ifndef QUORIN_SQUOR32
#error "QUORIN_SQUOR32 must name the engine program"
#endif

extern char** environ;

namespace quorin::fixture {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr const char* Engine = QUORIN_SQUOR32;
inline constexpr const char* Secret = "open sesame";
inline constexpr std::uint16_t WholeArea = 64000;

// One reply to SrvExecute.
struct execute_result {
    SrvResultCode result = 0xEEEE;
    std::string output;
    std::string request;
    std::int16_t mode = -99;
};

inline execute_result Execute(SrvHandle** handle, const char* command,
                              std::uint16_t size1 = WholeArea, std::uint16_t size2 = 16384) {
    // Marked bytes where the stub may write, a terminator beyond them.
    std::vector<char> output(size1 + 1u, '\0');
    std::vector<char> request(size2 + 1u, '\0');
    std::fill_n(output.begin(), size1, '\x7f');
    std::fill_n(request.begin(), size2, '\x7f');
    execute_result r;
    r.result = SrvExecute(handle, command, size1, output.data(), size2, request.data(), &r.mode);
    if (r.result == 0) {
        r.output = output.data();
        r.request = request.data();
    }
    return r;
}

// A session given up without a disconnect, as when its program dies: the engine sees its
// client vanish.
inline void Abandon(SrvHandle*& handle) {
    if (handle == nullptr) return;
    RpcQueryInfo info{};
    std::uint8_t status = 0;
    RpcQuery(handle->channel, &info, &status);
    if (handle->signal_socket != NMP_NO_SOCKET && handle->signal_socket != info.socket)
        NmpClose(handle->signal_socket, &status);
    RpcClose(handle->channel, &status);
    delete handle;
    handle = nullptr;
}

// A port of this machine that was free a moment ago.
inline std::string FreePort() {
    NmpName name{};
    name.protocol = 1;
    NmpSocket socket = NMP_NO_SOCKET;
    std::uint8_t status = 0xEE;
    NmpOriginate(&name, &socket, &status);
    NmpClose(socket, &status);
    return name.port;
}

// A test in a fresh working folder with the SUPPORT bank along APATH and configuration and
// private temporary folders of its own (tests running side by side would otherwise share the
// fixed-name logs there); the sessions it opens are given up at its end.
class SrvLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/srvlink_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(folder_);
        setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) saved_runtime_ = runtime;
        fs::create_directory(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        ASSERT_EQ(SrvStartup(), 0);
    }
    void TearDown() override {
        std::uint8_t status = 0;
        NmpSetBlockingPoll(nullptr, &status);
        for (SrvHandle*& handle : {std::ref(a_), std::ref(b_), std::ref(c_)})
            Abandon(handle);
        StopListeningEngine();
        SrvCleanup();
        if (saved_runtime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void WriteSecret(const std::string& secret) {
        fs::create_directories(folder_ / "config" / "Veltran");
        const fs::path path = folder_ / "config" / "Veltran" / "SQUOR32.KEY";
        std::ofstream(path) << secret << "\n";
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    }

    // Starts "squor32 -d port" in the working folder.
    void StartListeningEngine(const std::string& port) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = Engine;
        std::string option = "-d";
        std::string service = port;
        char* argv[] = {program.data(), option.data(), service.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&engine_pid_, Engine, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    void StopListeningEngine() {
        if (engine_pid_ <= 0) return;
        ::kill(engine_pid_, SIGKILL);
        ::waitpid(engine_pid_, nullptr, 0);
        engine_pid_ = 0;
    }

    // Logs in to a listening engine at the port, trying again while it is not yet listening.
    SrvResultCode LogIn(const std::string& port, const char* password, SrvHandle** handle) {
        static const char environment[] = "HOME=/tmp\0LANG=C\0";
        SrvResultCode result = 0xEEEE;
        for (int i = 0; i < 200; ++i) {
            result = SrvConnect("127.0.0.1", port.c_str(), "someone", password, nullptr,
                                environment, "quorin.out", "squor32", handle);
            // A refused connection is the transport's; anything else is the engine's answer.
            if (result < 17 || result > 63) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return result;
    }

    // A local engine on an inherited pair.
    SrvResultCode StartLocal(SrvHandle** handle) {
        return SrvConnect("dos", "", "someone", "", nullptr, nullptr, nullptr, Engine, handle);
    }

    // The first exchange of a session: its start-up lines and mode 0.
    void Greet(SrvHandle** handle) {
        const execute_result r = Execute(handle, "Query QUORIN;");
        ASSERT_EQ(r.result, 0);
        ASSERT_EQ(r.mode, 0) << r.output;
    }

    bool WaitForGone(const fs::path& path, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (fs::exists(path) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !fs::exists(path);
    }

    fs::path folder_;
    fs::path previous_;
    std::string saved_runtime_;
    pid_t engine_pid_ = 0;
    SrvHandle* a_ = nullptr;
    SrvHandle* b_ = nullptr;
    SrvHandle* c_ = nullptr;
};

}  // namespace quorin::fixture
