/*
 * Tests the TCP host device in two halves. The log-in tests connect to a small service on
 * loopback, whose own thread collects the fields sent and returns one answer byte. The datagram
 * tests skip the log-in: the device adopts one end of a socket pair, and the test plays the host
 * on the other end, queueing bytes before a call and looking at what the device wrote after it.
 * Further tests cover the type numbers accepted by the layer calls and the monitor callback.
 */
#include "portlib/tcp_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "portlib/host_layers.h"

namespace {

// A remote-execution service on loopback that takes one log-in and answers with one byte.
class RexecService {
  public:
    // The port is left 0 in the bind, so the system picks a free one; getsockname then reads it
    // back for the settings text.
    RexecService() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // The thread uses both sockets, so it is joined before they are closed. Once Answer has been
    // called, a client must connect, or the join waits in accept.
    ~RexecService() {
        if (thread_.joinable()) thread_.join();
        if (peer_ >= 0) ::close(peer_);
        ::close(listener_);
    }
    std::string Port() const { return std::to_string(port_); }

    // Accepts, reads the port field and three NUL-ended fields, then answers.
    void Answer(char reply) {
        // Runs on its own thread because the log-in call blocks until the answer byte arrives;
        // Answer must therefore come before dvcStart.
        thread_ = std::thread([this, reply] {
            peer_ = ::accept(listener_, nullptr, nullptr);
            int nuls = 0;
            char c = 0;
            while (nuls < 4 && ::read(peer_, &c, 1) == 1) {
                received_.push_back(c);
                if (c == '\0') ++nuls;
            }
            ::write(peer_, &reply, 1);
        });
    }
    // Joining first makes the thread's writes to received_ complete and visible here.
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    // A connection not yet accepted makes the listener readable, and the zero timeout only looks
    // without waiting.
    bool ConnectionWaiting() const {
        pollfd p{listener_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

  private:
    int listener_ = -1;
    int peer_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    std::string received_;
};

TEST(TcpHostLogIn, AcceptedLogInSendsTheFieldsWithNuls) {
    RexecService service;
    service.Answer('\0');
    std::uint8_t ok = 0;
    const std::string settings = "127.0.0.1;" + service.Port() + ";ann;secret;hostprog -x";
    dvcStart(3, settings.c_str(), &ok);
    EXPECT_EQ(ok, 1);
    // The length is given because the literal contains NULs: 2 + 4 + 7 + 12 = 25 bytes, without
    // the literal's own closing NUL.
    EXPECT_EQ(service.Received(), std::string("0\0ann\0secret\0hostprog -x\0", 25));
    std::uint8_t type = 0;
    dvcQuery(&type, nullptr);
    EXPECT_EQ(type, 3);
    dvcStop();
}

TEST(TcpHostLogIn, RefusedLogInFails) {
    RexecService service;
    // A non-zero answer byte means refusal.
    service.Answer('\1');
    std::uint8_t ok = 1;
    const std::string settings = "127.0.0.1;" + service.Port() + ";ann;wrong;prog";
    dvcStart(3, settings.c_str(), &ok);
    EXPECT_EQ(ok, 0);
    service.Received();
}

TEST(TcpHostLogIn, FourFieldsFailBeforeAnyConnection) {
    RexecService service;
    std::uint8_t ok = 1;
    // Only three semicolons: the parser needs four and gives up before it opens a socket.
    const std::string settings = "127.0.0.1;" + service.Port() + ";ann;secret";
    dvcStart(3, settings.c_str(), &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_FALSE(service.ConnectionWaiting());
}

TEST(HostLayers, TypesWithoutATableStartNothing) {
    std::uint8_t ok = 1;
    dvcStart(1, "", &ok);
    EXPECT_EQ(ok, 0);
    std::uint8_t type = 0;
    dvcQuery(&type, nullptr);
    EXPECT_EQ(type, 1);
    for (std::uint8_t t : {1, 2, 3, 6}) {
        // Set back to 1 on each pass, so a 0 must come from this call and not from the one before.
        ok = 1;
        dtgSetup(t, &ok);
        EXPECT_EQ(ok, 0) << int(t);
    }
    dtgSetup(4, &ok);
    EXPECT_EQ(ok, 1);
    drvStart(5, &ok);
    EXPECT_EQ(ok, 0);
    // The web link's driver row starts, and does nothing.
    drvStart(4, &ok);
    EXPECT_EQ(ok, 1);
    drvStop();
}

std::vector<std::string> Shown;
// Kind 4 is recorded by its first byte alone and kind 1 as a NUL-terminated text; other kinds
// record just their number.
void Watch(std::int32_t kind, const char* text, std::int32_t) {
    Shown.push_back(std::to_string(kind) + ":" + std::string(text, kind == 4 ? 1 : 0) +
                    (kind == 1 ? text : ""));
}

TEST(HostLayers, MonitorCallbackCanBeSetAndCleared) {
    Shown.clear();
    drvMonSetCallback(Watch);
    drvMonitorEvent(1, "abc");
    drvMonitorEvent(4, "x");
    drvMonitorEvent(2, "");
    drvMonClearCallback();
    drvMonitorEvent(7, "ignored by the default");
    EXPECT_EQ(Shown, (std::vector<std::string>{"1:abc", "4:x", "2:"}));
}

// The datagram exchange over a socket pair standing for a logged-in host.
class TcpDatagrams : public ::testing::Test {
  protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        // The device now owns this end and closes it in tcpDvcStop; the fixture closes only host_.
        quorin::portlib::TcpHostAdoptSocket(static_cast<NmpSocket>(ends[0]));
        host_ = ends[1];
        DtgSettings settings;
        settings.time_limit = 2000;
        tcpDtgSet(0, &settings);
        std::uint8_t ok = 0;
        tcpDtgStart(&ok);
        ASSERT_EQ(ok, 1);
    }
    void TearDown() override {
        tcpDvcStop();
        ::close(host_);
    }
    void Host(const std::string& bytes, bool end = true) {
        ASSERT_EQ(::write(host_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Shutting down only the write side gives the device an end of stream after these bytes,
        // while its own output can still be read in Sent.
        if (end) ::shutdown(host_, SHUT_WR);
    }
    // Drains what is already queued without waiting, so a second call shows only newer bytes. This
    // works because the device writes before its calls return.
    std::string Sent() {
        std::string out;
        char buffer[512];
        for (;;) {
            const ssize_t n = ::recv(host_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // One receive call: its characters, whether the line ended, whether it succeeded.
    struct Piece {
        std::string text;
        bool last;
        bool success;
    };
    // The size may not exceed the 128 bytes of the local buffer.
    Piece Receive(std::int32_t size) {
        char buffer[128] = {};
        std::uint8_t last = 0;
        std::int32_t count = 0;
        std::uint8_t success = 0;
        tcpRecv(1, size, buffer, &last, &count, &success);
        return {std::string(buffer, static_cast<std::size_t>(count)), last != 0, success != 0};
    }

    int host_ = -1;
};

TEST_F(TcpDatagrams, RestartKeepsWhatTheHostAlreadySent) {
    // Reply and prompt go out in one write, so the first receive leaves '.' in the read-ahead.
    // Were the restart to drop it, the send would wait for a prompt until its time limit and fail.
    Host("^reply\n.", false);
    Piece piece = Receive(80);
    EXPECT_EQ(piece.text, "^reply");
    std::uint8_t ok = 0;
    tcpDtgStop();
    tcpDtgStart(&ok);
    std::uint8_t success = 0;
    std::uint8_t collide = 1;
    tcpSend(1, 1, 2, "^H", &success, &collide);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(Sent(), "^H\n");
}

TEST_F(TcpDatagrams, PromptWaitSkipsLineEnds) {
    Host("\r\n.");
    std::uint8_t success = 0;
    std::uint8_t collide = 1;
    tcpSend(1, 1, 3, "abc", &success, &collide);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(collide, 0);
    EXPECT_EQ(Sent(), "abc\n");
}

TEST_F(TcpDatagrams, AnotherCharacterThanThePromptCollidesAndIsReadNext) {
    Host("XY\n");
    std::uint8_t success = 1;
    std::uint8_t collide = 0;
    tcpSend(1, 1, 3, "abc", &success, &collide);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(collide, 1);
    EXPECT_EQ(Sent(), "");  // no line end after a collision
    // 'X' was taken while looking for the prompt and put in the push-back slot; the receive gets
    // it from there, then 'Y' from the read-ahead.
    const Piece piece = Receive(10);
    EXPECT_EQ(piece.text, "XY");
    EXPECT_TRUE(piece.last);
}

TEST_F(TcpDatagrams, LongLinesComeInPiecesWithoutUnprintableCharacters) {
    // The literal is split because 'd', 'e' and 'f' are hex digits and would otherwise extend
    // \x01.
    Host(
        "abc\xe9\x01"
        "defgh\r\n");
    std::vector<std::string> pieces;
    for (int i = 0; i < 5; ++i) {
        // With "abc" full, the receive skips the two unprintable bytes, meets 'd' and pushes it
        // back, so the next piece starts with it. The '\r' is skipped as well, and the line end
        // sets last on the third piece.
        const Piece piece = Receive(3);
        ASSERT_TRUE(piece.success);
        pieces.push_back(piece.text);
        if (piece.last) break;
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "gh"}));
}

TEST_F(TcpDatagrams, FailedReceiveAndSendTellTheHostWithALineEnd) {
    Host("partial");
    // The stream ends before a line end does, so the characters already read do not make the call
    // succeed.
    const Piece piece = Receive(80);
    EXPECT_FALSE(piece.success);
    EXPECT_EQ(Sent(), "\n");
    std::uint8_t success = 1;
    std::uint8_t collide = 1;
    tcpSend(1, 1, 2, "ab", &success, &collide);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(collide, 0);
    EXPECT_EQ(Sent(), "\n");
}

TEST_F(TcpDatagrams, ATimeLimitEndsTheWait) {
    DtgSettings settings;
    settings.time_limit = 30;
    tcpDtgSet(0, &settings);
    // Sends nothing and keeps the stream open, so only the 30 limit can end the wait.
    Host("", false);
    const Piece piece = Receive(80);
    EXPECT_FALSE(piece.success);
}

}  // namespace
