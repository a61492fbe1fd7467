// Endpoints over real loopback sockets: addresses, listening, connecting, reads and writes,
// the wait over a socket list, the poll hook, the interrupt channel, and peers in other
// processes that signal or die.
#include "portlib/named_pipes.h"

#include "portlib/breaks.h"
#include "portlib/pipes.h"
#include "portlib/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quorin::portlib::ResolveNmpHost;
using quorin::portlib::ResolveNmpPort;

// Texts too long for their fields are cut to 31 and 15 characters, because copy writes no more
// than the count it is given and adds no final 0 of its own.
NmpName MakeName(const char* host, const char* port) {
    NmpName name{};
    // The record starts zeroed, so each field keeps its final 0.
    std::string_view(host).copy(name.host, sizeof name.host - 1);
    std::string_view(port).copy(name.port, sizeof name.port - 1);
    name.protocol = 1;
    return name;
}

sockaddr_in Bound(NmpSocket socket) {
    sockaddr_in bound{};
    // getsockname reads size as the room available and writes back the length it filled, so it
    // must be set before the call.
    socklen_t size = sizeof bound;
    ::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&bound), &size);
    return bound;
}

std::uint16_t BoundPort(NmpSocket socket) {
    // The kernel keeps port and address in network byte order; both helpers convert, so tests can
    // compare with plain numbers such as 0x7f000001 for 127.0.0.1.
    return ntohs(Bound(socket).sin_port);
}

std::uint32_t BoundAddress(NmpSocket socket) {
    return ntohl(Bound(socket).sin_addr.s_addr);
}

// Needs an open socket: a failing fcntl returns -1, which has every bit set and would read as
// true.
bool IsNonBlocking(NmpSocket socket) {
    return (::fcntl(static_cast<int>(socket), F_GETFL) & O_NONBLOCK) != 0;
}

// Starts each test with the socket layer up and no poll; closes what the test made.
class NamedPipesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 99 is none of the status codes, so a call that forgets to write its status cannot pass
        // for one that succeeded.
        std::uint8_t status = 99;
        NmpStartup(&status);
        ASSERT_EQ(status, NMP_OK);
    }

    void TearDown() override {
        // A plain close does not depend on the socket layer, so sockets go whatever state the test
        // left the layer in.
        for (NmpSocket socket : made_)
            ::close(static_cast<int>(socket));
        std::uint8_t status = 99;
        NmpSetBlockingPoll(nullptr, &status);
        // Matches the start-up in SetUp. It succeeds only if the test's own clean-ups did not
        // outnumber its start-ups, so a test that starts the layer again must also clean it up.
        NmpCleanup(&status);
        EXPECT_EQ(status, NMP_OK);
    }

    // Registers a socket for closing in TearDown and passes it through unchanged, so the call can
    // wrap an expression.
    NmpSocket Keep(NmpSocket socket) {
        made_.push_back(socket);
        return socket;
    }

    // A listening endpoint on a fresh port; its port text is left in name.
    NmpSocket Listen(NmpName& name) {
        // Only the port field of name is filled in for the caller; the host keeps its text but has
        // no influence on the binding.
        NmpSocket listening = NMP_NO_SOCKET;
        std::uint8_t status = 99;
        NmpOriginate(&name, &listening, &status);
        EXPECT_EQ(status, NMP_OK);
        return Keep(listening);
    }

    struct Connection {
        NmpSocket client = NMP_NO_SOCKET;
        NmpSocket server = NMP_NO_SOCKET;
    };

    // A client connected to a server endpoint over loopback TCP.
    Connection Connect() {
        NmpName name = MakeName("", "");
        NmpSocket listening = Listen(name);
        Connection connection;
        std::uint8_t status = 99;
        // Opening before accepting lets one thread do both: the kernel completes the connection
        // and queues it on the listening socket. The other way round, NmpConnect would block for a
        // client that never comes.
        NmpOpen(&name, &connection.client, &status);
        EXPECT_EQ(status, NMP_OK);
        Keep(connection.client);
        // NmpConnect takes the listening socket from this variable and overwrites it with the
        // accepted one. The listening socket is not lost, since Listen has already registered it
        // for TearDown.
        connection.server = listening;
        NmpConnect(&name, &connection.server, &status);
        EXPECT_EQ(status, NMP_OK);
        Keep(connection.server);
        return connection;
    }

    // The length is passed as a signed 32-bit number, so data must stay below 2 GiB; the largest
    // here is 8 MiB.
    std::uint8_t Write(NmpSocket socket, const std::string& data) {
        std::uint8_t status = 99;
        NmpWrite(socket, data.data(), static_cast<std::int32_t>(data.size()), &status);
        return status;
    }

    // Reads until size bytes came or a read fails.
    std::string ReadExactly(NmpSocket socket, std::size_t size) {
        std::string got;
        char buffer[4096];
        // One read may bring fewer bytes than were sent in one write, hence the loop. It may also
        // bring more than is missing: asked for 2 bytes with 5 waiting, this returns all 5, so
        // callers should expect nothing beyond size to be on its way.
        while (got.size() < size) {
            std::int32_t count = 0;
            std::uint8_t status = 99;
            NmpRead(socket, buffer, sizeof buffer, &count, &status);
            // End of data stops the loop too. The caller then gets a short string and its
            // comparison fails, where another read would never make progress.
            if (status != NMP_OK) break;
            got.append(buffer, static_cast<std::size_t>(count));
        }
        return got;
    }

  private:
    // Closed by TearDown even when a fatal assertion cuts the test body short.
    std::vector<NmpSocket> made_;
};

struct PortCase {
    const char* text;
    std::uint8_t status;
    std::uint16_t port;
};

TEST(NmpAddressTest, PortTextIsDecimalLow16BitsElseAServiceName) {
    // The wrapped rows work out as 70000 - 65536 = 4464 and 4294972296 - 4294967296 = 5000. The
    // "ftp" row needs the system's service table to know that name.
    const PortCase cases[] = {
        {"5000", NMP_OK, 5000},
        {"70000", NMP_OK, 4464},        // low 16 bits of the decimal value
        {"4294972296", NMP_OK, 5000},   // accumulated in 32 bits: wraps to 5000
        {"ftp", NMP_OK, 21},            // a service name
        {"0", NMP_UNKNOWN_SERVICE, 0},  // low bits 0: looked up as a service name
        {"65536", NMP_UNKNOWN_SERVICE, 0},
        {"", NMP_UNKNOWN_SERVICE, 0},
        {"50x0", NMP_UNKNOWN_SERVICE, 0},
        {"no-such-service", NMP_UNKNOWN_SERVICE, 0},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint16_t port = 0;
        EXPECT_EQ(ResolveNmpPort(c.text, &port), c.status);
        // The port is compared only on success; nothing is promised about the variable after a
        // failure.
        if (c.status == NMP_OK) {
            EXPECT_EQ(port, c.port);
        }
    }
}

struct HostCase {
    const char* text;
    std::uint8_t status;
    std::uint32_t address;
};

TEST(NmpAddressTest, HostTextIsLoopbackWhenEmptyElseDottedElseResolved) {
    const HostCase cases[] = {
        {"", NMP_OK, 0x7f000001},
        {"10.1.2.3", NMP_OK, 0x0a010203},
        {"localhost", NMP_OK, 0x7f000001},
        {"no-such-host.invalid", NMP_UNKNOWN_HOST, 0},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t address = 0;
        EXPECT_EQ(ResolveNmpHost(c.text, &address), c.status);
        if (c.status == NMP_OK) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST_F(NamedPipesTest, ListeningEndpointsBindLoopbackWhateverTheHost) {
    // This address is reserved for documentation, so binding to it would normally fail. Success,
    // with the loopback address found on the socket, shows that the host was not used.
    NmpName chosen = MakeName("192.0.2.7", "");
    NmpSocket originated = Listen(chosen);
    EXPECT_EQ(BoundAddress(originated), 0x7f000001u);
    // Compares the text written into the name with the port the kernel reports, so it checks both
    // the number and its decimal form.
    EXPECT_EQ(std::to_string(BoundPort(originated)), chosen.port);

    // Reuse a port the system just handed out, with a host that is not even resolvable.
    std::string port = chosen.port;
    ::close(static_cast<int>(originated));
    // If NmpCreate looked the host up, it would fail with status 8 here.
    NmpName name = MakeName("no-such-host.invalid", port.c_str());
    NmpSocket created = NMP_NO_SOCKET;
    std::uint8_t status = 99;
    NmpCreate(&name, 0, &created, &status);
    ASSERT_EQ(status, NMP_OK);
    Keep(created);
    EXPECT_EQ(BoundAddress(created), 0x7f000001u);
    EXPECT_EQ(std::to_string(BoundPort(created)), port);

    // The first endpoint is still listening on the port, so the second bind must be refused and
    // must leave no socket value behind.
    NmpSocket second = NMP_NO_SOCKET;
    NmpCreate(&name, 0, &second, &status);
    EXPECT_EQ(status, NMP_NAME_IN_USE);
    EXPECT_EQ(second, NMP_NO_SOCKET);
}

TEST_F(NamedPipesTest, OpenFailuresGiveTheirStatusAndNoSocket) {
    NmpName closed = MakeName("", "");
    ::close(static_cast<int>(Listen(closed)));  // nobody listens on this port now
    // Each row has one fault only: the first has a usable port, the second a usable host, and the
    // third names an address where nothing listens. The status therefore tells which step failed.
    struct {
        NmpName name;
        std::uint8_t status;
    } cases[] = {
        {MakeName("no-such-host.invalid", "5000"), NMP_UNKNOWN_HOST},
        {MakeName("", "no-such-service"), NMP_UNKNOWN_SERVICE},
        {closed, NMP_REJECTED},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name.host + std::string(":") + c.name.port);
        NmpSocket socket = NMP_NO_SOCKET;
        std::uint8_t status = 99;
        NmpOpen(&c.name, &socket, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(socket, NMP_NO_SOCKET);
    }
}

TEST_F(NamedPipesTest, AcceptOnASocketThatDoesNotListenLeavesTheInvalidValue) {
    Connection connection = Connect();
    // A copy, because NmpConnect overwrites its variable; the connected client socket itself stays
    // registered for closing.
    NmpSocket variable = connection.client;
    std::uint8_t status = 99;
    // The name is null, so the failure has to be reported without reading it. The socket is
    // connected rather than listening, which makes the accept fail at once instead of blocking.
    NmpConnect(nullptr, &variable, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    EXPECT_EQ(variable, NMP_INVALID_SOCKET);
}

TEST_F(NamedPipesTest, EndpointsMadeWhileAPollIsInstalledAreNonBlocking) {
    Connection before = Connect();
    // Both ends must be marked close-on-exec, so that programs started by this process do not keep
    // the connection open.
    for (NmpSocket socket : {before.client, before.server}) {
        EXPECT_NE(::fcntl(static_cast<int>(socket), F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_FALSE(IsNonBlocking(before.client));
    EXPECT_FALSE(IsNonBlocking(before.server));

    std::uint8_t status = 99;
    // The poll does nothing, as only its being installed matters for the mode of new sockets. A
    // lambda without captures converts to the plain function pointer the call expects.
    NmpSetBlockingPoll([](const NmpSocket*, std::uint8_t, std::uint32_t, std::uint16_t*,
                          std::uint8_t*, std::uint8_t*) {},
                       &status);
    EXPECT_EQ(status, NMP_OK);
    Connection during = Connect();
    EXPECT_TRUE(IsNonBlocking(during.client));
    EXPECT_TRUE(IsNonBlocking(during.server));
    EXPECT_FALSE(IsNonBlocking(before.client));  // made earlier: keeps its mode

    // The extra start-up is paired with a clean-up, so the layer stays up for the Connect below
    // and for the clean-up in TearDown.
    NmpStartup(&status);  // start-up removes the poll
    NmpCleanup(&status);
    Connection after = Connect();
    EXPECT_FALSE(IsNonBlocking(after.client));
}

TEST_F(NamedPipesTest, DataWrittenOnOneEndIsReadOnTheOtherInOrder) {
    Connection connection = Connect();
    std::string payload(1 << 20, '\0');
    // The i / 251 term breaks the 256-byte period of i * 7: byte 0 is 0, while byte 256 is 1792 +
    // 1, whose low byte is 1. A lost, repeated or swapped block of 256 bytes therefore shows up in
    // the comparison.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + i / 251);
    std::uint8_t write_status = 99;
    // Larger than the socket buffers: the writer must wait for the reader.
    std::thread writer([&] { write_status = Write(connection.client, payload); });
    std::string got = ReadExactly(connection.server, payload.size());
    // The join must come before write_status is read: it is a plain variable set on the writer's
    // thread, and the join makes that write visible here.
    writer.join();
    EXPECT_EQ(write_status, NMP_OK);
    EXPECT_EQ(got, payload);

    EXPECT_EQ(Write(connection.server, "back"), NMP_OK);
    EXPECT_EQ(ReadExactly(connection.client, 4), "back");
}

TEST_F(NamedPipesTest, ReadAfterPeerClosedGivesEndOfDataAndCountZero) {
    Connection connection = Connect();
    // The shutdown below ends only the sending direction and leaves the descriptor open, so
    // TearDown can still close it.
    ASSERT_EQ(Write(connection.client, "xy"), NMP_OK);
    ::shutdown(static_cast<int>(connection.client), SHUT_WR);
    // Bytes sent before the close are delivered first. Both are taken here, so the next read meets
    // the end of the stream.
    EXPECT_EQ(ReadExactly(connection.server, 2), "xy");
    char buffer[8];
    // Starts at 77 so that the final 0 must have been written by the call.
    std::int32_t count = 77;
    std::uint8_t status = 99;
    NmpRead(connection.server, buffer, sizeof buffer, &count, &status);
    EXPECT_EQ(status, NMP_END_OF_DATA);
    EXPECT_EQ(count, 0);
}

TEST_F(NamedPipesTest, WriteToResetPeerFailsWithStatusNotSigpipe) {
    Connection connection = Connect();
    linger abort_on_close{1, 0};  // closing sends a reset
    ::setsockopt(static_cast<int>(connection.server), SOL_SOCKET, SO_LINGER, &abort_on_close,
                 sizeof abort_on_close);
    ::close(static_cast<int>(connection.server));
    // Gives the reset time to reach the client's end.
    std::this_thread::sleep_for(50ms);
    std::string chunk(65536, 'z');
    std::uint8_t status = NMP_OK;
    // A write can still succeed until the reset is noticed, so the test repeats it, at most 100
    // times. An unsuppressed SIGPIPE would by default end the whole test program, so reaching the
    // check below is part of the result.
    for (int attempt = 0; attempt < 100 && status == NMP_OK; ++attempt) {
        status = Write(connection.client, chunk);
    }
    EXPECT_EQ(status, NMP_OTHER_ERROR);
}

TEST_F(NamedPipesTest, BadReadAndWriteArgumentsAreRefused) {
    Connection connection = Connect();
    std::int32_t count = 5;
    std::uint8_t status = 99;
    char buffer[4];
    // Count starts at 5, so the -1 below shows that even a refused call writes it.
    NmpRead(connection.server, buffer, -1, &count, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    EXPECT_EQ(count, -1);
    NmpRead(connection.server, nullptr, 4, &count, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    // As a signed 32-bit number this is -16, which can be no open descriptor.
    NmpRead(0xfffffff0u, buffer, 4, &count, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    EXPECT_EQ(count, -1);
    NmpWrite(connection.client, nullptr, 4, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    NmpWrite(connection.client, buffer, -2, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    // A length of zero is valid and succeeds, unlike the negative length and the null data above.
    NmpWrite(connection.client, buffer, 0, &status);
    EXPECT_EQ(status, NMP_OK);
}

TEST_F(NamedPipesTest, SelectGivesTheIndexOfTheFirstReadySocket) {
    Connection a = Connect();
    Connection b = Connect();
    const NmpSocket list[] = {a.server, b.server, NMP_NO_SOCKET};
    std::uint16_t index = 77;
    std::uint8_t status = 99;
    // A limit of 0 looks once and does not wait; with both sockets quiet, that is a time-out.
    NmpSelect(list, 0, &index, &status);
    EXPECT_EQ(status, NMP_TIMED_OUT);

    ASSERT_EQ(Write(b.client, "x"), NMP_OK);
    NmpSelect(list, 5000, &index, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(index, 1);

    // A closed peer makes its socket readable; the read then reports the end.
    ::shutdown(static_cast<int>(a.client), SHUT_WR);
    // The "x" sent to b has not been read, so both sockets are ready now. The answer 0 shows that
    // the lowest position in the list wins.
    NmpSelect(list, 5000, &index, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(index, 0);
}

TEST_F(NamedPipesTest, SelectWithNegativeTimeWaitsUntilDataArrives) {
    Connection connection = Connect();
    const NmpSocket list[] = {connection.server, NMP_NO_SOCKET};
    // The delay lets NmpSelect begin waiting before the data comes, so a negative limit treated as
    // zero would give a time-out here.
    std::thread late([&] {
        std::this_thread::sleep_for(100ms);
        Write(connection.client, "late");
    });
    std::uint16_t index = 77;
    std::uint8_t status = 99;
    NmpSelect(list, -1, &index, &status);
    // Joined before the checks; a thread still joinable when it is destroyed would terminate the
    // program.
    late.join();
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(index, 0);
}

TEST_F(NamedPipesTest, UrgentDataIsAnExceptionEvenWhenAlsoReadable) {
    Connection quiet = Connect();
    Connection urgent = Connect();
    ASSERT_EQ(Write(urgent.client, "data"), NMP_OK);
    // MSG_OOB marks this byte as urgent, which the wait sees as an exception. The ordinary "data"
    // makes the same socket readable as well, so the status shows which of the two takes
    // precedence.
    ASSERT_EQ(::send(static_cast<int>(urgent.client), "!", 1, MSG_OOB), 1);
    const NmpSocket list[] = {quiet.server, urgent.server, NMP_NO_SOCKET};
    std::uint16_t index = 77;
    std::uint8_t status = 99;
    NmpSelect(list, 5000, &index, &status);
    EXPECT_EQ(status, NMP_BROKEN);
    EXPECT_EQ(index, 1);
}

TEST_F(NamedPipesTest, SelectWatchesOnlyTheFirst64Sockets) {
    Connection idle = Connect();
    Connection ready = Connect();
    ASSERT_EQ(Write(ready.client, "x"), NMP_OK);
    // Fills positions 0 to 62 with one idle socket, so the next one lands on 63, the last watched
    // position. The same socket may stand in the list more than once.
    std::vector<NmpSocket> list(63, idle.server);
    list.push_back(ready.server);  // position 63: watched
    list.push_back(NMP_NO_SOCKET);
    std::uint16_t index = 77;
    std::uint8_t status = 99;
    NmpSelect(list.data(), 5000, &index, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(index, 63);

    // The idle socket now fills positions 0 to 63 and pushes the ready one to 64. Its data is
    // still unread, so a time-out means that it was not looked at.
    list.insert(list.begin(), idle.server);  // position 64: past the watched ones
    NmpSelect(list.data(), 0, &index, &status);
    EXPECT_EQ(status, NMP_TIMED_OUT);
}

TEST_F(NamedPipesTest, SelectOverNothingOrABadSocketFailsAtOnce) {
    const NmpSocket empty[] = {NMP_NO_SOCKET};
    // 0xfff0 differs from the end marker 0xffff, so it counts as a list entry, but no such
    // descriptor is expected to be open.
    const NmpSocket bad[] = {0xfff0u, NMP_NO_SOCKET};
    std::uint16_t index = 0;
    std::uint8_t status = 99;
    // With no time limit and nothing to watch, a wait would never end; the call has to fail
    // instead.
    NmpSelect(empty, -1, &index, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    NmpSelect(bad, -1, &index, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
}

// What the poll of the tests saw and how it answers.
struct PollScript {
    // One entry is added per call, so the size of this list is also the number of calls.
    std::vector<std::uint8_t> directions;
    std::vector<std::uint32_t> limits;
    std::vector<NmpSocket> first_sockets;
    std::uint8_t answer = 0;
    // Counted from 1. The default -1 never matches, so no data is sent unless a test asks for it.
    int calls_before_data = -1;  // on this call, data is written to feed
    NmpSocket feed = NMP_NO_SOCKET;
};
// Global because the hook is a bare function pointer with no argument for the caller's own data.
PollScript Script;

void ScriptedPoll(const NmpSocket* sockets, std::uint8_t direction, std::uint32_t milliseconds,
                  std::uint16_t*, std::uint8_t*, std::uint8_t* code) {
    Script.directions.push_back(direction);
    Script.limits.push_back(milliseconds);
    Script.first_sockets.push_back(sockets[0]);
    // The current call is already recorded here, so with calls_before_data = 3 the bytes go out
    // during the third call. They are sent directly with send, so feeding the data cannot lead
    // back into the poll.
    if (static_cast<int>(Script.directions.size()) == Script.calls_before_data) {
        ::send(static_cast<int>(Script.feed), "hi", 2, MSG_NOSIGNAL);
    }
    *code = Script.answer;
    // Slows down the caller's retry loop, which would otherwise spin.
    std::this_thread::sleep_for(1ms);
}

class NamedPipesPollTest : public NamedPipesTest {
  protected:
    // Clears the whole script, so calls_before_data and feed must be set after this. Connections
    // made before it stay blocking; those made after it are non-blocking.
    void Install(std::uint8_t answer) {
        Script = PollScript{};
        Script.answer = answer;
        std::uint8_t status = 99;
        NmpSetBlockingPoll(ScriptedPoll, &status);
        ASSERT_EQ(status, NMP_OK);
    }
};

TEST_F(NamedPipesPollTest, CancelDuringSelectGivesStatus2) {
    Connection connection = Connect();
    Install(NMP_POLL_CANCEL);
    const NmpSocket list[] = {connection.server, NMP_NO_SOCKET};
    std::uint16_t index = 0;
    std::uint8_t status = 99;
    // The sockets were made before the poll was installed and are blocking, yet the wait still
    // consults the poll. The negative limit reaches it as NMP_POLL_NO_LIMIT.
    NmpSelect(list, -1, &index, &status);
    EXPECT_EQ(status, NMP_INTERRUPTED);
    ASSERT_EQ(Script.directions.size(), 1u);
    EXPECT_EQ(Script.directions[0], NMP_POLL_RECEIVE);
    EXPECT_EQ(Script.limits[0], NMP_POLL_NO_LIMIT);
    EXPECT_EQ(Script.first_sockets[0], connection.server);
}

TEST_F(NamedPipesPollTest, SelectEndsOnThePollsTimeOutOrItsOwnTimeLimit) {
    Connection connection = Connect();
    const NmpSocket list[] = {connection.server, NMP_NO_SOCKET};
    std::uint16_t index = 0;
    std::uint8_t status = 99;
    Install(NMP_POLL_TIMEOUT);
    // The call has no limit of its own, so the time-out can only come from the poll's answer.
    NmpSelect(list, -1, &index, &status);
    EXPECT_EQ(status, NMP_TIMED_OUT);
    EXPECT_EQ(Script.directions.size(), 1u);

    Install(0);  // try again: the select's own limit ends it
    NmpSelect(list, 30, &index, &status);
    EXPECT_EQ(status, NMP_TIMED_OUT);
    ASSERT_FALSE(Script.limits.empty());
    // The poll is told at most the 30 ms of the call; NMP_POLL_NO_LIMIT would fail this check.
    EXPECT_LE(Script.limits[0], 30u);
}

TEST_F(NamedPipesPollTest, SelectFindsDataThatArrivesWhileThePollRuns) {
    Connection connection = Connect();
    Install(0);
    Script.calls_before_data = 3;
    Script.feed = connection.client;
    const NmpSocket list[] = {connection.server, NMP_NO_SOCKET};
    std::uint16_t index = 77;
    std::uint8_t status = 99;
    NmpSelect(list, -1, &index, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(index, 0);
    // The data is sent during the third call, so the sockets must be looked at again before a
    // fourth one is made.
    EXPECT_EQ(Script.directions.size(), 3u);
}

TEST_F(NamedPipesPollTest, TimeOutCodeDuringABlockedReceiveDoesNotEndIt) {
    // Comes before Connect, unlike in the select tests: a read consults the poll only when its
    // socket is non-blocking.
    Install(NMP_POLL_TIMEOUT);
    Connection connection = Connect();  // non-blocking: made with the poll installed
    Script.calls_before_data = 3;
    Script.feed = connection.client;
    char buffer[8];
    std::int32_t count = 0;
    std::uint8_t status = 99;
    NmpRead(connection.server, buffer, sizeof buffer, &count, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "hi");
    // The first two time-out answers were ignored and the third call brought the data. The count
    // includes everything since Install, so it also requires that Connect made no poll call.
    ASSERT_EQ(Script.directions.size(), 3u);
    EXPECT_EQ(Script.directions[0], NMP_POLL_RECEIVE);
    EXPECT_EQ(Script.limits[0], NMP_POLL_NO_LIMIT);
    EXPECT_EQ(Script.first_sockets[0], connection.server);
}

TEST_F(NamedPipesPollTest, CancelDuringABlockedReceiveOrSendGivesStatus2) {
    Install(NMP_POLL_CANCEL);
    Connection connection = Connect();
    char buffer[8];
    std::int32_t count = 0;
    std::uint8_t status = 99;
    NmpRead(connection.server, buffer, sizeof buffer, &count, &status);
    EXPECT_EQ(status, NMP_INTERRUPTED);
    EXPECT_EQ(count, -1);

    // Nobody reads: the send blocks once the buffers are full.
    std::string flood(8 << 20, 'f');
    EXPECT_EQ(Write(connection.client, flood), NMP_INTERRUPTED);
    ASSERT_FALSE(Script.directions.empty());
    // The last entry is checked, not the first, because the cancelled read above has already
    // recorded a receive.
    EXPECT_EQ(Script.directions.back(), NMP_POLL_SEND);
}

TEST_F(NamedPipesTest, PlaceholderSignalCallsGiveFixedStatuses) {
    std::uint8_t status = 99;
    NmpSigClear(3, 0, &status);
    EXPECT_EQ(status, NMP_NO_SIGNAL);
    // Reset before each of the next calls, so that a status left over from the one before cannot
    // pass for theirs.
    status = 99;
    NmpSigThrow(3, &status);
    EXPECT_EQ(status, NMP_OK);
    status = 99;
    NmpPrivate(0, 0, &status);
    EXPECT_EQ(status, NMP_OK);
}

TEST_F(NamedPipesTest, SignalSendsTheSingleByteTwo) {
    Connection connection = Connect();
    std::uint8_t status = 99;
    NmpSignal(connection.client, &status);
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(ReadExactly(connection.server, 1), std::string(1, '\x02'));
}

// Atomic because the count rises while a catcher thread is at work and is read on the test's
// thread.
std::atomic<int> BreaksSeen{0};

void CountBreak() {
    BreaksSeen.fetch_add(1);
}

// Looks every 10 ms, up to 1000 times, so it gives up after about 10 seconds. More than the wanted
// count also passes.
bool WaitFor(const std::atomic<int>& value, int wanted) {
    for (int i = 0; i < 1000 && value.load() < wanted; ++i)
        std::this_thread::sleep_for(10ms);
    return value.load() >= wanted;
}

TEST_F(NamedPipesTest, CatcherTurnsEveryByteIntoABreakOfThisProcess) {
    // The counter is shared by several tests, so each one clears it before installing the handler.
    BreaksSeen.store(0);
    SysSetBreak(CountBreak);
    Connection connection = Connect();
    std::uint8_t status = 99;
    NmpSigCatch(connection.server, &status);
    EXPECT_EQ(status, NMP_OK);
    NmpSignal(connection.client, &status);
    ASSERT_EQ(status, NMP_OK);
    // The explicit length 2 keeps the zero byte, which would otherwise end the text. With the
    // signal byte that makes 1 + 2 = 3 breaks.
    ASSERT_EQ(Write(connection.client, std::string("\x07\x00", 2)), NMP_OK);  // any value counts
    EXPECT_TRUE(WaitFor(BreaksSeen, 3)) << BreaksSeen.load();
    ::shutdown(static_cast<int>(connection.client), SHUT_RDWR);  // ends the catcher
}

void TryAgainPoll(const NmpSocket*, std::uint8_t, std::uint32_t, std::uint16_t*, std::uint8_t*,
                  std::uint8_t* code) {
    *code = 0;
}

TEST_F(NamedPipesTest, CatcherKeepsReadingItsOwnConnectionAfterTheOwnerClosesTheSocket) {
    BreaksSeen.store(0);
    SysSetBreak(CountBreak);
    // With a poll installed the sockets are non-blocking, so the catcher waits between reads
    // and looks at its descriptor again after the owner has closed it.
    std::uint8_t status = 99;
    NmpSetBlockingPoll(TryAgainPoll, &status);
    Connection connection = Connect();
    // The sockets keep their non-blocking mode after the poll is removed, so the catcher has to
    // wait without one.
    NmpSetBlockingPoll(nullptr, &status);
    NmpSigCatch(connection.server, &status);
    ASSERT_EQ(status, NMP_OK);
    NmpClose(connection.server, &status);
    // The number is free again; a file that takes it must not be read by the catcher.
    int reused[2] = {-1, -1};
    // New descriptors take the lowest free numbers, so the pipe normally picks up the one just
    // closed.
    ASSERT_EQ(::pipe(reused), 0);
    // The bytes are in place before the signal is sent: a catcher that still read by the old
    // number would swallow them and count them as breaks.
    ASSERT_EQ(::write(reused[1], "kept", 4), 4);
    NmpSignal(connection.client, &status);
    ASSERT_EQ(status, NMP_OK);
    EXPECT_TRUE(WaitFor(BreaksSeen, 1)) << BreaksSeen.load();
    char buffer[8] = {};
    // All four bytes are still in the pipe, while the break above shows that the catcher went on
    // reading its own connection.
    EXPECT_EQ(::read(reused[0], buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "kept");
    ::close(reused[0]);
    ::close(reused[1]);
    ::shutdown(static_cast<int>(connection.client), SHUT_RDWR);  // ends the catcher
}

TEST_F(NamedPipesTest, EndowedSocketIsInheritedThroughAPipe) {
    Connection connection = Connect();
    IpcPipe pipe;
    std::uint8_t status = 99;
    IpcPipCreate(&pipe, nullptr, &status);
    ASSERT_EQ(status, 0);
    // Writing and then reading the pipe on one thread does not block, since the 4 bytes fit in its
    // buffer.
    NmpEndow(&pipe, connection.server, &status);
    EXPECT_EQ(status, 0);
    NmpSocket inherited = NMP_NO_SOCKET;
    NmpInherit(&pipe, &inherited, &status);
    EXPECT_EQ(status, 0);
    // The pipe carries only the number, so within one process the inherited socket is the same
    // descriptor and not a second one to close.
    EXPECT_EQ(inherited, connection.server);
    EXPECT_NE(::fcntl(static_cast<int>(inherited), F_GETFD) & FD_CLOEXEC, 0);

    // A value that names no socket here, and a value cut short, are refused.
    NmpEndow(&pipe, static_cast<NmpSocket>(pipe.read_handle), &status);
    // The value just written is the pipe's own read end: open, but no socket. The variable is
    // reset because it still holds the socket inherited before.
    inherited = NMP_NO_SOCKET;
    NmpInherit(&pipe, &inherited, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(inherited, NMP_NO_SOCKET);
    // Only two of the four bytes are written. Closing the write end afterwards makes the read meet
    // the end of the pipe, where it would otherwise wait for the rest.
    ASSERT_EQ(::write(pipe.write_handle, "\x03\x00", 2), 2);
    ::close(pipe.write_handle);
    NmpInherit(&pipe, &inherited, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(inherited, NMP_NO_SOCKET);
    ::close(pipe.read_handle);
}

TEST_F(NamedPipesTest, PairIsConnectedBothWays) {
    NmpSocket a = NMP_NO_SOCKET;
    NmpSocket b = NMP_NO_SOCKET;
    std::uint8_t status = 99;
    NmpPair(&a, &b, &status);
    ASSERT_EQ(status, NMP_OK);
    Keep(a);
    Keep(b);
    EXPECT_NE(a, b);
    // Only A, the end for a started program, stays open across exec.
    EXPECT_EQ(::fcntl(static_cast<int>(a), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(static_cast<int>(b), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(Write(a, "to b"), NMP_OK);
    EXPECT_EQ(ReadExactly(b, 4), "to b");
    EXPECT_EQ(Write(b, "to a"), NMP_OK);
    EXPECT_EQ(ReadExactly(a, 4), "to a");
}

// Uses TEST without the fixture, whose SetUp would already have started the layer.
TEST(NmpLayerTest, CallsBeforeStartUpOrAfterCleanUpFail) {
    std::uint8_t status = 99;
    NmpCleanup(&status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    NmpName name = MakeName("", "5000");
    NmpSocket socket = NMP_NO_SOCKET;
    NmpCreate(&name, 0, &socket, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    NmpOriginate(&name, &socket, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    NmpOpen(&name, &socket, &status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
    EXPECT_EQ(socket, NMP_NO_SOCKET);
    // Reports 1 and not 19, because the pair call knows only the statuses 0 and 1.
    NmpPair(&socket, &socket, &status);
    EXPECT_EQ(status, 1);

    NmpStartup(&status);
    EXPECT_EQ(status, NMP_OK);
    // The start-ups are counted: 1, then 2 here, and back to 1 after the next clean-up, so
    // NmpOriginate still works. The second clean-up reaches 0 and the third has nothing left to
    // match.
    NmpStartup(&status);  // start-ups and clean-ups pair up
    NmpCleanup(&status);
    NmpOriginate(&name, &socket, &status);
    EXPECT_EQ(status, NMP_OK);
    NmpClose(socket, &status);
    EXPECT_EQ(status, NMP_OK);
    NmpCleanup(&status);
    EXPECT_EQ(status, NMP_OK);
    NmpCleanup(&status);
    EXPECT_EQ(status, NMP_OTHER_ERROR);
}

// A started peer that took its channel through the pipe on its standard input, as a started
// engine does; channel is this process's end.
class NamedPipesPeerTest : public NamedPipesTest {
  protected:
    NmpSocket StartPeer(const char* mode) {
        NmpSocket ours = NMP_NO_SOCKET;
        NmpSocket theirs = NMP_NO_SOCKET;
        std::uint8_t status = 99;
        // The peer gets the A end because that is the one that stays open across exec. Ours is the
        // B end, so the peer holds no copy of it.
        NmpPair(&theirs, &ours, &status);
        EXPECT_EQ(status, NMP_OK);
        Keep(ours);
        IpcPipe pipe;
        IpcPipCreate(&pipe, nullptr, &status);
        EXPECT_EQ(status, 0);
        // The peer starts before its socket value is written; it blocks reading the pipe until
        // NmpEndow delivers it. The number is valid there because a descriptor keeps its value
        // across the start.
        IpcSpawn(QUORIN_NAMED_PIPES_PEER, mode, &pipe, &status);
        EXPECT_EQ(status, 0);
        NmpEndow(&pipe, theirs, &status);
        EXPECT_EQ(status, 0);
        // Only the peer may hold its end now, or its death would go unnoticed here.
        ::close(static_cast<int>(theirs));
        ::close(pipe.read_handle);
        ::close(pipe.write_handle);
        return ours;
    }

    // Reads one byte at a time, so nothing after the newline is taken from the channel. If the
    // peer goes away, the text so far is returned, possibly empty.
    std::string ReadLine(NmpSocket socket) {
        std::string line;
        for (;;) {
            char c = 0;
            std::int32_t count = 0;
            std::uint8_t status = 99;
            NmpRead(socket, &c, 1, &count, &status);
            if (status != NMP_OK || c == '\n') return line;
            line.push_back(c);
        }
    }
};

TEST_F(NamedPipesPeerTest, InterruptChannelSetsThePeersBreakAndNoOneElses) {
    BreaksSeen.store(0);
    SysSetBreak(CountBreak);  // a break sent to our process group would land here
    NmpSocket channel = StartPeer("engine");
    std::string port = ReadLine(channel);
    ASSERT_FALSE(port.empty());

    NmpName name = MakeName("", port.c_str());
    NmpSocket interrupt = NMP_NO_SOCKET;
    std::uint8_t status = 99;
    // The peer sends its port only once it is listening, so this succeeds even if it has not
    // reached its accept yet.
    NmpOpen(&name, &interrupt, &status);
    ASSERT_EQ(status, NMP_OK);
    Keep(interrupt);
    NmpSigThrow(interrupt, &status);
    EXPECT_EQ(status, NMP_OK);
    NmpSignal(interrupt, &status);
    EXPECT_EQ(status, NMP_OK);

    // The peer sends this line only after its own break handler has run, so it proves that the
    // signal arrived there.
    EXPECT_EQ(ReadLine(channel), "break");
    // Leaves time for a stray break to reach this process before the count is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BreaksSeen.load(), 0);
}

TEST_F(NamedPipesPeerTest, KilledPeerEndsABlockedReadWithEndOfDataAndWritesFail) {
    NmpSocket channel = StartPeer("hold");
    std::string ready = ReadLine(channel);
    // Fatal on a mismatch, because the substr and stol below need the 6 characters of "ready "
    // followed by a number.
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    pid_t peer = static_cast<pid_t>(std::stol(ready.substr(6)));
    std::thread killer([peer] {
        std::this_thread::sleep_for(100ms);
        ::kill(peer, SIGKILL);
    });
    char buffer[16];
    std::int32_t count = 77;
    std::uint8_t status = 99;
    NmpRead(channel, buffer, sizeof buffer, &count, &status);  // blocks until the kill
    killer.join();
    ::waitpid(peer, nullptr, 0);
    // The system closes a killed process's sockets. The peer had no unread data, so the connection
    // ends in the normal way and the read sees the end, not an error.
    EXPECT_EQ(status, NMP_END_OF_DATA);
    EXPECT_EQ(count, 0);

    const NmpSocket list[] = {channel, NMP_NO_SOCKET};
    std::uint16_t index = 77;
    NmpSelect(list, 5000, &index, &status);
    // A socket whose peer has closed stays readable, even after a read has already reported the
    // end.
    EXPECT_EQ(status, NMP_OK);
    EXPECT_EQ(index, 0);

    std::string chunk(65536, 'w');
    status = NMP_OK;
    // The first write may still be accepted locally; the peer's system then answers with a reset,
    // and a later write fails.
    for (int attempt = 0; attempt < 100 && status == NMP_OK; ++attempt) {
        status = Write(channel, chunk);
    }
    EXPECT_EQ(status, NMP_OTHER_ERROR);
}

}  // namespace
