// Hostile clients against a real engine with short time limits: a settings list whose counts
// reach the top of their words, logins that stall or guess, connections to the share port and
// attached clients that stop in the middle of a message, and strangers on the interrupt port.
// Each must be answered or dropped within its limit while the legitimate client is served.
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/server_link_test_util.h"
#include "server/wire_engine_test_util.h"

#ifndef QUORIN_WIRE_ENGINE
#error "QUORIN_WIRE_ENGINE must name the wire_engine test program"
#endif

namespace quorin {
namespace {

using fixture::LinkClient;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Room for an engine built with the sanitizers on a busy machine, on top of a limit.
constexpr milliseconds Slack(6000);
constexpr milliseconds MessageLimit(fixture::WireMessageLimit);

// A bare connection to a port of this machine, for clients that do not speak the protocol.
int RawConnect(const std::string& port) {
    NmpName name{};
    name.protocol = 1;
    port.copy(name.port, sizeof name.port - 1);
    NmpSocket socket = NMP_NO_SOCKET;
    std::uint8_t status = 0xEE;
    NmpOpen(&name, &socket, &status);
    return status == 0 ? static_cast<int>(socket) : -1;
}

void RawSend(int fd, const Bytes& bytes) {
    if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Waits for the engine to let the connection go (whatever it sends before); true when it did
// within the limit.
bool ClosedWithin(int fd, milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

// A full packet of 256 payload bytes: the message goes on after it.
Bytes FullPacket() {
    Bytes bytes = {'#'};
    bytes.resize(257, 7);
    return bytes;
}

// Sends a byte every 100 ms until stopped or the connection is gone: a message that never ends
// although bytes keep coming.
class Trickle {
  public:
    explicit Trickle(int fd)
        : thread_([this, fd] {
              for (int i = 0; i < 100 && !stop_; ++i) {
                  const std::uint8_t b = 5;
                  if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1) break;
                  std::this_thread::sleep_for(milliseconds(100));
              }
          }) {}
    ~Trickle() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WireLimitsTest : public fixture::EngineLinkTest {
  protected:
    void SetUp() override {
        EngineLinkTest::SetUp();
        program_ = QUORIN_WIRE_ENGINE;
    }
    bool EngineRunning() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
        pid_ = 0;
        return false;
    }
};

// ---- the settings list ----

// A count of 65535 once wrapped the 16-bit counter that ran to it and the engine spun for ever.
TEST_F(WireLimitsTest, SettingsListsWithTheLargestCountsAreAnsweredAtOnce) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    struct config_case {
        const char* what;
        std::uint16_t entries;
        std::uint16_t kind;
        std::uint16_t count;
        bool answered;  // else the channel is reset: the list ran out before its count
    };
    const std::vector<config_case> cases = {
        {"unknown kind 9 with count 65535", 2, 9, 65535, true},
        {"unknown kind 0 with count 65535", 2, 0, 65535, true},
        {"unknown kind 65535 with count 65535", 2, 65535, 65535, true},
        {"65535 entries of which two are sent", 65535, 9, 65535, false},
        {"65535 bytes of which none is sent", 2, 1, 65535, false},
    };
    for (const config_case& c : cases) {
        RpcSByte(client.channel, 24);
        RpcSWord(client.channel, c.entries);
        RpcSWord(client.channel, 77);
        RpcSWord(client.channel, c.kind);
        RpcSWord(client.channel, c.count);
        RpcSWord(client.channel, 1);
        RpcSWord(client.channel, 2);
        RpcSWord(client.channel, 1);
        RpcSWord(client.channel, 600);
        ASSERT_EQ(client.Flush(), RpcOk) << c.what;
        ASSERT_TRUE(client.ReadableWithin(MessageLimit + Slack)) << c.what << ": no answer";
        if (c.answered) {
            std::uint16_t answer = 0xEEEE;
            RpcRWord(client.channel, &answer);
            EXPECT_EQ(client.EndOfReply(), RpcOk) << c.what;
            EXPECT_EQ(answer, 0) << c.what;
        } else {
            std::uint16_t answer = 0xEEEE;
            RpcRWord(client.channel, &answer);
            EXPECT_EQ(client.EndOfReply(), RpcResetRequested) << c.what;
            std::uint8_t status = 0xEE;
            RpcReset(client.channel, &status);
            ASSERT_EQ(status, RpcOk) << c.what;
        }
    }
    EXPECT_EQ(client.Execute("TELL 'still served';").output, "still served\r\n");
}

// ---- remote logins ----

class WireLoginTest : public WireLimitsTest {
  protected:
    // Starts a listening engine on a free port and waits until it takes connections.
    void StartListening() {
        port_ = fixture::FreePort();
        StartWithArguments({"-d", port_});
        for (int i = 0; i < 200; ++i) {
            const int fd = RawConnect(port_);
            if (fd >= 0) {
                // This probe is the first abandoned login.
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        FAIL() << "the engine does not listen on " << port_;
    }
    // Logs in on a fresh connection: the answer byte, or 0xEE when the connection failed.
    static std::uint8_t Login(LinkClient& link, const std::string& port,
                              const std::string& password) {
        return link.Open(port) ? link.Login(password) : 0xEE;
    }
    std::string port_;
};

TEST_F(WireLoginTest, ListeningEngineOutlastsStalledAndRefusedLogins) {
    WriteSecret("open sesame\n");
    StartListening();
    struct hostile_case {
        const char* what;
        Bytes bytes;
        bool trickle;
    };
    const std::vector<hostile_case> cases = {
        {"connects and stays silent", {}, false},
        {"stops in the middle of its login", {'#', 0, 7, 's', 'o', 'm'}, false},
        {"stops after a full packet", FullPacket(), false},
        {"trickles its login without end", {'#'}, true},
        {"sends no protocol at all", {'G', 'E', 'T', ' ', '/', '\r', '\n'}, false},
    };
    for (const hostile_case& c : cases) {
        const int fd = RawConnect(port_);
        ASSERT_GE(fd, 0) << c.what << ": the engine stopped listening";
        RawSend(fd, c.bytes);
        {
            std::unique_ptr<Trickle> trickle;
            if (c.trickle) trickle = std::make_unique<Trickle>(fd);
            EXPECT_TRUE(
                ClosedWithin(fd, MessageLimit + milliseconds(fixture::WireLoginPauseCap) + Slack))
                << c.what;
        }
        ::close(fd);
        EXPECT_TRUE(EngineRunning()) << c.what;
    }
    LinkClient guesser;
    EXPECT_EQ(Login(guesser, port_, "open sesam"), 2) << "a wrong password is refused";
    EXPECT_TRUE(ClosedWithin(static_cast<int>(guesser.Socket()), Slack));
    guesser.Close();
    EXPECT_TRUE(EngineRunning()) << "a wrong password does not end the engine";
    ASSERT_EQ(Login(client, port_, "open sesame"), 0);
    EXPECT_NE(client.Execute("TELL 'logged in';").output.find("logged in"), std::string::npos);
    const std::string console = ConsoleText("wrong password");
    EXPECT_NE(console.find("Remote login refused: wrong password"), std::string::npos) << console;
    EXPECT_EQ(console.find("open sesam"), std::string::npos) << "no password on the console";
}

// Silent connections wait side by side, each under its own limit: the owner who comes after
// five of them is let in at once, not after their limits one by one.
TEST_F(WireLoginTest, SilentConnectionsDoNotHoldTheOwnerOut) {
    WriteSecret("open sesame\n");
    StartListening();
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(RawConnect(port_));
        ASSERT_GE(silent.back(), 0) << i;
    }
    // Past the probe's pause the engine has accepted them all.
    std::this_thread::sleep_for(milliseconds(fixture::WireLoginPause) + milliseconds(100));
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(Login(client, port_, "open sesame"), 0);
    EXPECT_LT(Clock::now() - start, MessageLimit);
    EXPECT_NE(client.Execute("TELL 'owner in';").output.find("owner in"), std::string::npos);
    for (const int fd : silent)
        ::close(fd);
}

// Guessing stays slow: each refusal doubles the pause before the next login is read.
TEST_F(WireLoginTest, EachRefusedLoginMakesTheNextOneWaitLonger) {
    WriteSecret("open sesame\n");
    StartListening();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 4; ++i) {
        LinkClient guesser;
        EXPECT_EQ(Login(guesser, port_, "guess " + std::to_string(i)), 2) << i;
    }
    // After the probe of StartListening and each guess the pause doubles: 200, 400, 800, then
    // the cap of 800 ms; the last three came before the last guess was answered.
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_GE(took.count(), 2 * fixture::WireLoginPause + 2 * fixture::WireLoginPauseCap);
    EXPECT_EQ(Login(client, port_, "open sesame"), 0);
    EXPECT_NE(client.Execute("TELL 'in at last';").output.find("in at last"), std::string::npos);
}

// ---- the share port and attached clients ----

TEST_F(WireLimitsTest, StalledConnectionsAreDroppedWhileTheFirstClientIsServed) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    enum class Stage { Key, Request };
    struct stall_case {
        const char* what;
        Stage stage;
        Bytes bytes;
        bool trickle;
    };
    const std::vector<stall_case> cases = {
        {"silent on the share port", Stage::Key, {}, false},
        {"stops in the middle of its key", Stage::Key, {'#', 0, 32, 'a', 'b'}, false},
        {"trickles its key without end", Stage::Key, {'#'}, true},
        {"attached, stops in a request", Stage::Request, {'#', 1, 0, 5}, false},
        {"attached, stops after a full packet", Stage::Request, FullPacket(), false},
        {"attached, trickles a request", Stage::Request, {'#', 2}, true},
    };
    for (const stall_case& c : cases) {
        std::string port, key;
        ASSERT_EQ(client.Share(port, key), 0) << c.what;
        LinkClient attached;
        int fd = -1;
        if (c.stage == Stage::Key) {
            fd = RawConnect(port);
        } else {
            ASSERT_TRUE(attached.Open(port)) << c.what;
            ASSERT_EQ(attached.Attach(key), 0) << c.what;
            fd = static_cast<int>(attached.Socket());
        }
        ASSERT_GE(fd, 0) << c.what;
        RawSend(fd, c.bytes);
        std::unique_ptr<Trickle> trickle;
        if (c.trickle) trickle = std::make_unique<Trickle>(fd);
        std::this_thread::sleep_for(milliseconds(100));
        const Clock::time_point asked = Clock::now();
        client.SendExecute("TELL 'served meanwhile';");
        ASSERT_TRUE(client.ReadableWithin(MessageLimit + Slack)) << c.what << ": engine frozen";
        EXPECT_EQ(client.ReceiveExecute().output, "served meanwhile\r\n") << c.what;
        EXPECT_LT(Clock::now() - asked, MessageLimit + Slack) << c.what;
        EXPECT_TRUE(ClosedWithin(fd, MessageLimit + Slack)) << c.what;
        trickle.reset();
        if (c.stage == Stage::Key) {
            ::close(fd);
        } else {
            attached.Close();
        }
        // The table has room again: the dropped connection holds no entry.
        EXPECT_EQ(client.Disconnect(), 1) << c.what;
    }
    EXPECT_EQ(client.Execute("TELL 'still served';").output, "still served\r\n");
}

// An attached client that is slow to make its first request holds nobody up.
TEST_F(WireLimitsTest, AttachedClientIsServedWhenItsFirstRequestComes) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    std::string port, key;
    ASSERT_EQ(client.Share(port, key), 0);
    LinkClient second;
    ASSERT_TRUE(second.Open(port));
    ASSERT_EQ(second.Attach(key), 0);
    client.SendExecute("TELL 'first';");
    ASSERT_TRUE(client.ReadableWithin(Slack)) << "the engine waits for the attached client";
    EXPECT_EQ(client.ReceiveExecute().output, "first\r\n");
    ASSERT_TRUE(second.SetUpSignals());
    EXPECT_EQ(second.Execute("TELL 'second';").output, "second\r\n");
    EXPECT_EQ(second.Disconnect(), 0);
}

// ---- the interrupt channel ----

TEST_F(WireLimitsTest, InterruptPortTakesOnlyTheConnectionWithTheKey) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    std::string port, key;
    ASSERT_EQ(client.SignalSetup(port, key), 0);
    ASSERT_EQ(key.size(), 32u) << "128 random bits";
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    std::string near_miss = key;
    near_miss.back() = near_miss.back() == '0' ? '1' : '0';
    // Strangers reach the port first.
    for (const std::string& wrong : {std::string(), near_miss, key + "0"}) {
        LinkClient stranger;
        ASSERT_TRUE(stranger.Open(port)) << "the port stays open after a refusal";
        EXPECT_EQ(stranger.Attach(wrong), 1) << wrong;
        EXPECT_TRUE(ClosedWithin(static_cast<int>(stranger.Socket()), Slack)) << wrong;
    }
    struct raw_case {
        const char* what;
        Bytes bytes;
    };
    const std::vector<raw_case> raw = {
        {"a bare interrupt byte", {2}},
        {"silent", {}},
        {"stops in the middle of a key", {'#', 0, 32, 'a'}},
    };
    for (const raw_case& r : raw) {
        const int fd = RawConnect(port);
        ASSERT_GE(fd, 0) << r.what;
        RawSend(fd, r.bytes);
        EXPECT_TRUE(ClosedWithin(fd, MessageLimit + Slack)) << r.what;
        ::close(fd);
    }
    LinkClient owner;
    ASSERT_TRUE(owner.Open(port));
    ASSERT_EQ(owner.Attach(key), 0);
    const NmpSocket signals = owner.Release();
    // The channel that stands is the owner's: its byte stops a long command.
    client.SendExecute("SYSTEM 'sleep 60';");
    std::this_thread::sleep_for(milliseconds(500));
    std::uint8_t status = 0xEE;
    NmpSignal(signals, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(client.ReadableWithin(std::chrono::seconds(20)));
    const fixture::execute_reply r = client.ReceiveExecute();
    EXPECT_NE(r.output.find("130"), std::string::npos) << r.output;
    NmpClose(signals, &status);
    EXPECT_EQ(client.Execute("TELL 'going on';").output, "going on\r\n");
}

}  // namespace
}  // namespace quorin
