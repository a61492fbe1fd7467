// Test-only: a small client of the engine's request protocol that starts a real engine
// process and speaks to it over the runtime's channel calls, as a client program would.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/console_test_util.h"
#include "portlib/named_pipes.h"
#include "portlib/pipes.h"
#include "portlib/process.h"
#include "portlib/rpc_stream.h"

#ifndef QUORIN_ENGINE_PROCESS
#error "QUORIN_ENGINE_PROCESS must name the engine_process test program"
#endif

extern char** environ;

namespace quorin::fixture {

// One reply to request 1.
struct execute_reply {
    std::uint8_t status = 0xEE;  // channel status of the exchange
    std::string output;
    std::string request;
    std::uint16_t mode = 0xEEEE;
};

// One client channel to an engine.
class LinkClient {
  public:
    LinkClient() = default;
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;
    ~LinkClient() { Close(); }

    // Connects to a port of this machine and opens the channel.
    bool Open(const std::string& port) {
        NmpName name{};
        name.protocol = 1;
        port.copy(name.port, sizeof name.port - 1);
        NmpSocket socket = NMP_NO_SOCKET;
        std::uint8_t status = 0xEE;
        NmpOpen(&name, &socket, &status);
        if (status != 0) return false;
        ::fcntl(static_cast<int>(socket), F_SETFD, FD_CLOEXEC);
        RpcOpen(socket, 1, 0, 0, 0, channel, &status);
        return status == RpcOk;
    }
    void Adopt(RpcHandle handle) { channel[0] = channel[1] = handle; }
    // Sends the login packet of a remote client with this password: the engine's answer
    // byte, or 0xEE when the reply did not come whole.
    std::uint8_t Login(const std::string& password) {
        SendText("someone");
        SendText(password);
        RpcSWord(channel, 0);
        SendText("HOME=/tmp");
        RpcSWord(channel, 0);
        RpcSWord(channel, 0);
        SendText("squor32");
        Flush();
        std::uint8_t answer = 0xEE;
        RpcRByte(channel, &answer);
        return EndOfReply() == RpcOk ? answer : 0xEE;
    }
    void Close() {
        std::uint8_t status = 0;
        if (channel[1] != nullptr) RpcClose(channel, &status);
        if (signals_ != NMP_NO_SOCKET) NmpClose(signals_, &status);
        signals_ = NMP_NO_SOCKET;
    }

    void SendText(std::string_view text) {
        RpcSWord(channel, static_cast<std::uint16_t>(text.size()));
        RpcSStr(channel, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    std::string ReceiveText() {
        std::uint16_t n = 0;
        RpcRWord(channel, &n);
        std::string text(n, '\0');
        if (n > 0) RpcRStr(channel, text.data(), n);
        return text;
    }
    std::uint8_t Flush() {
        std::uint8_t status = 0xEE;
        RpcSFlush(channel, &status);
        return status;
    }
    std::uint8_t EndOfReply() {
        std::uint8_t status = 0xEE;
        RpcRFlush(channel, &status);
        return status;
    }

    void SendExecute(std::string_view command, std::uint16_t size1 = 64000,
                     std::uint16_t size2 = 16384) {
        RpcSByte(channel, 1);
        SendText(command);
        RpcSWord(channel, size1);
        RpcSWord(channel, size2);
        Flush();
    }
    execute_reply ReceiveExecute() {
        execute_reply r;
        r.output = ReceiveText();
        r.request = ReceiveText();
        RpcRWord(channel, &r.mode);
        r.status = EndOfReply();
        return r;
    }
    execute_reply Execute(std::string_view command, std::uint16_t size1 = 64000,
                          std::uint16_t size2 = 16384) {
        SendExecute(command, size1, size2);
        return ReceiveExecute();
    }

    // Request 0: the answer byte, or 0xEE when the exchange failed.
    std::uint8_t Disconnect() {
        RpcSByte(channel, 0);
        Flush();
        std::uint8_t answer = 0xEE;
        RpcRByte(channel, &answer);
        return EndOfReply() == RpcOk ? answer : 0xEE;
    }

    // Request 23: the share port and key; the answer byte.
    std::uint8_t Share(std::string& port, std::string& key) {
        RpcSByte(channel, 23);
        Flush();
        port = ReceiveText();
        key = ReceiveText();
        std::uint8_t answer = 0xEE;
        RpcRByte(channel, &answer);
        return EndOfReply() == RpcOk ? answer : 0xEE;
    }

    // The attach exchange on a freshly opened channel: the answer byte.
    std::uint8_t Attach(std::string_view key) {
        SendText(key);
        Flush();
        std::uint8_t answer = 0xEE;
        RpcRByte(channel, &answer);
        return EndOfReply() == RpcOk ? answer : 0xEE;
    }

    // Request 35: the port and key of the interrupt endpoint; the answer byte.
    std::uint8_t SignalSetup(std::string& port, std::string& key) {
        RpcSByte(channel, 35);
        Flush();
        port = ReceiveText();
        key = ReceiveText();
        std::uint8_t answer = 0xEE;
        RpcRByte(channel, &answer);
        return EndOfReply() == RpcOk ? answer : 0xEE;
    }
    // Request 35 and the connection of the interrupt channel, proved with its key; true when
    // it stands.
    bool SetUpSignals() {
        std::string port, key;
        if (SignalSetup(port, key) != 0) return false;
        LinkClient signals;
        if (!signals.Open(port) || signals.Attach(key) != 0) return false;
        // The channel record goes; its socket stays as the interrupt channel.
        signals_ = signals.Release();
        std::uint8_t status = 0xEE;
        NmpSigThrow(signals_, &status);
        return true;
    }
    // Gives up the channel record and hands over its socket, which stays open.
    NmpSocket Release() {
        RpcQueryInfo info{};
        std::uint8_t status = 0xEE;
        RpcQuery(channel, &info, &status);
        rpc::ChannelPtr record(channel[0]);
        channel[0] = channel[1] = nullptr;
        return info.socket;
    }
    // The socket under the channel, for waits with a time limit.
    NmpSocket Socket() {
        RpcQueryInfo info{};
        std::uint8_t status = 0xEE;
        RpcQuery(channel, &info, &status);
        return info.socket;
    }
    // True when something (a reply, or the end of the connection) can be read within the time.
    bool ReadableWithin(std::chrono::milliseconds limit) {
        pollfd p{static_cast<int>(Socket()), POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
    }
    bool Interrupt() {
        std::uint8_t status = 0xEE;
        NmpSignal(signals_, &status);
        return status == 0;
    }

    // Request 24 with the idle limit in seconds; the reply word.
    std::uint16_t SetIdleLimit(std::uint16_t seconds) {
        RpcSByte(channel, 24);
        RpcSWord(channel, 1);
        RpcSWord(channel, 1);
        RpcSWord(channel, 2);
        RpcSWord(channel, 1);
        RpcSWord(channel, seconds);
        Flush();
        std::uint16_t w = 0xEEEE;
        RpcRWord(channel, &w);
        return EndOfReply() == RpcOk ? w : 0xEEEE;
    }

    RpcHandle channel[2] = {nullptr, nullptr};

  private:
    NmpSocket signals_ = NMP_NO_SOCKET;
};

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

// A test in a folder of its own with the SUPPORT bank found along APATH and a configuration
// folder of its own, that starts engines as their client.
class EngineLinkTest : public SessionFolderTest {
  protected:
    void SetUp() override {
        SessionFolderTest::SetUp();
        folder_ = std::filesystem::current_path();
        const std::filesystem::path bank = BuiltSupportBank();
        if (!PlaceSupportBank(bank)) GTEST_SKIP() << "no SUPPORT bank at " << bank;
        setenv("APATH", "support", 1);
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        std::uint8_t status = 0xEE;
        NmpStartup(&status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        client.Close();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
        std::uint8_t status = 0;
        NmpCleanup(&status);
        SessionFolderTest::TearDown();
    }

    // Writes the remote-login secret into this test's configuration folder with the mode.
    void WriteSecret(const std::string& secret, mode_t mode = 0600) {
        std::filesystem::create_directories(folder_ / "config" / "Veltran");
        const std::string path = (folder_ / "config" / "Veltran" / "SQUOR32.KEY").string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, secret.data(), secret.size()), static_cast<ssize_t>(secret.size()));
        ::close(fd);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    // Starts an engine that inherits its channel from this test, as a client starts a local
    // engine, and takes its ready byte.
    void StartInherited() {
        std::uint8_t status = 0xEE;
        NmpSocket engine_end = NMP_NO_SOCKET, client_end = NMP_NO_SOCKET;
        NmpPair(&engine_end, &client_end, &status);
        ASSERT_EQ(status, 0);
        ::fcntl(static_cast<int>(client_end), F_SETFD, FD_CLOEXEC);
        RpcHandle engine[2];
        RpcOpen(engine_end, 0, 0, 0, 0, engine, &status);
        ASSERT_EQ(status, RpcOk);
        RpcOpen(client_end, 1, 0, 0, 0, client.channel, &status);
        ASSERT_EQ(status, RpcOk);
        ASSERT_EQ(client.Flush(), RpcOk);
        RpcRFlush(engine, &status);
        ASSERT_EQ(status, RpcOk);
        // The engine is started here rather than by the runtime, so that its exit status
        // and its console can be seen: standard input is the hand-over pipe, which first
        // names the descriptor that becomes the engine's own standard input again.
        int hand[2];
        ASSERT_EQ(::pipe2(hand, O_CLOEXEC), 0);
        Spawn({}, hand[0]);
        ::close(hand[0]);
        const std::uint8_t parent_input[4] = {ReplacementInput, 0, 0, 0};
        ASSERT_EQ(::write(hand[1], parent_input, 4), 4);
        IpcPipe pipe;
        pipe.read_handle = -1;
        pipe.write_handle = hand[1];
        RpcEndow(&pipe, engine, &status);
        ASSERT_EQ(status, RpcOk);
        ::close(hand[1]);
        std::uint8_t ready = 0xEE;
        RpcRByte(client.channel, &ready);
        ASSERT_EQ(client.EndOfReply(), RpcOk);
        ASSERT_EQ(ready, 0);
    }

    // Starts the engine with the arguments; its console (standard output and error) is read
    // through ConsoleText.
    void StartWithArguments(const std::vector<std::string>& arguments) { Spawn(arguments, -1); }

    static constexpr int ReplacementInput = 10;

    void Spawn(const std::vector<std::string>& arguments, int hand_over) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (hand_over >= 0) {
            posix_spawn_file_actions_adddup2(&actions, hand_over, STDIN_FILENO);
            posix_spawn_file_actions_addopen(&actions, ReplacementInput, "/dev/null", O_RDONLY, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        std::string program = program_;
        std::vector<std::string> words = arguments;
        std::vector<char*> argv = {program.data()};
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const int rc =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
        ASSERT_EQ(rc, 0);
    }

    // What the engine wrote on its console so far, waiting up to the limit for the text.
    std::string ConsoleText(const std::string& wanted = "\x01",
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (console_.find(wanted) == std::string::npos && output_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{output_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) break;
            console_.append(buffer, static_cast<std::size_t>(n));
        }
        return console_;
    }

    // The exit status of the engine (started by either way), once it has ended within the
    // limit; -1 otherwise.
    int WaitForEngine(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (pid_ <= 0) return -1;
            const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended > 0) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            if (output_ >= 0) ConsoleText("\x01", std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::filesystem::path folder_;
    // The engine program that Spawn starts.
    std::string program_ = QUORIN_ENGINE_PROCESS;
    LinkClient client;
    pid_t pid_ = 0;
    int output_ = -1;
    std::string console_;
};

}  // namespace quorin::fixture
