// The RPC stream over a local socket pair: wire bytes of messages in both directions, runs and
// packets, flushes, statuses, reset and abort, the channel record, and random messages.
#include "portlib/rpc_stream.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One item of a message: its kind and its value bits (reals as their IEEE bits).
struct Item {
    std::uint8_t kind;
    // Holds the value right-aligned with the unused upper bits zero, so two items can be compared
    // as plain integers whatever their kind.
    std::uint64_t value;
};

Item Boolean(bool v) {
    return {RpcKindBoolean, v ? 1u : 0u};
}
Item Byte(std::uint8_t v) {
    return {RpcKindByte, v};
}
Item Char(std::uint8_t v) {
    return {RpcKindChar, v};
}
Item Word(std::uint16_t v) {
    return {RpcKindWord, v};
}
Item LInt(std::int32_t v) {
    // The cast through uint32_t stops sign extension: -2 is kept as 0xFFFFFFFE, not as 64 set
    // bits. ReceiveItem widens its result the same way, so the two can be compared.
    return {RpcKindLInt, static_cast<std::uint32_t>(v)};
}
Item SReal(float v) {
    // Copying the bits keeps values apart that compare equal as reals, such as +0.0 and -0.0, and
    // lets a NaN be compared at all.
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return {RpcKindSReal, bits};
}
Item LReal(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return {RpcKindLReal, bits};
}
std::vector<Item> Repeat(Item item, int n) {
    return std::vector<Item>(n, item);
}
std::vector<Item> Text(const std::string& s) {
    std::vector<Item> items;
    for (char c : s)
        items.push_back(Char(static_cast<std::uint8_t>(c)));
    return items;
}
// Lets a case mix kinds: a one-item list for a number, Text for characters and Repeat for runs,
// joined in sending order.
std::vector<Item> Join(std::initializer_list<std::vector<Item>> parts) {
    std::vector<Item> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Makes the one typed call that fits the item, turning its stored bits back into the argument
// type. Characters take the default branch, so an unknown kind would go out as a character.
void SendItem(RpcHandle* h, const Item& item) {
    switch (item.kind) {
        case RpcKindBoolean:
            RpcSBoolean(h, static_cast<std::uint8_t>(item.value));
            break;
        case RpcKindByte:
            RpcSByte(h, static_cast<std::uint8_t>(item.value));
            break;
        case RpcKindWord:
            RpcSWord(h, static_cast<std::uint16_t>(item.value));
            break;
        case RpcKindLInt:
            RpcSLInt(h, static_cast<std::int32_t>(item.value));
            break;
        case RpcKindSReal: {
            float v;
            auto bits = static_cast<std::uint32_t>(item.value);
            std::memcpy(&v, &bits, sizeof v);
            RpcSSReal(h, v);
            break;
        }
        case RpcKindLReal: {
            double v;
            std::memcpy(&v, &item.value, sizeof v);
            RpcSLReal(h, v);
            break;
        }
        default:
            RpcSChar(h, static_cast<std::uint8_t>(item.value));
            break;
    }
}

// Reads one item of the kind and gives its value bits.
std::uint64_t ReceiveItem(RpcHandle* h, std::uint8_t kind) {
    switch (kind) {
        case RpcKindBoolean: {
            // Neither 0 nor 1, so a read that delivers nothing can't pass for a Boolean.
            std::uint8_t v = 0xEE;
            RpcRBoolean(h, &v);
            return v;
        }
        case RpcKindByte: {
            std::uint8_t v = 0;
            RpcRByte(h, &v);
            return v;
        }
        case RpcKindWord: {
            std::uint16_t v = 0;
            RpcRWord(h, &v);
            return v;
        }
        case RpcKindLInt: {
            std::int32_t v = 0;
            RpcRLInt(h, &v);
            // Widens without sign extension, to match the form LInt stores.
            return static_cast<std::uint32_t>(v);
        }
        case RpcKindSReal: {
            float v = 0;
            RpcRSReal(h, &v);
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            return bits;
        }
        case RpcKindLReal: {
            double v = 0;
            RpcRLReal(h, &v);
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            return bits;
        }
        default: {
            std::uint8_t v = 0;
            RpcRChar(h, &v);
            return v;
        }
    }
}

// Turns bytes into text so that a failed comparison prints both sides in the notation the wire
// cases use.
std::string Hex(const Bytes& bytes) {
    std::string out;
    // Two hex digits, a space and the terminating zero fill it exactly.
    char piece[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(piece, sizeof piece, "%02X ", b);
        out += piece;
    }
    return out;
}

std::uint8_t StatusOf(RpcHandle* h) {
    // Starts from a value the tests expect from no call, so a query that leaves the status alone
    // shows up. Many tests preset 0xEE for this reason.
    std::uint8_t status = 0xEE;
    RpcQuery(h, nullptr, &status);
    return status;
}

// A connected socket pair with a channel on each end, and the raw sockets to peek past them.
class RpcPairTest : public ::testing::Test {
  protected:
    // Each test gets a new pair, and the tests that loop over cases call TearDown and SetUp again
    // for each one. The assertions return from SetUp alone, which is why it must stay a void
    // function.
    void SetUp() override {
        std::uint8_t started = 0xEE;
        NmpStartup(&started);
        ASSERT_EQ(started, 0);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        clientSocket = fds[0];
        serverSocket = fds[1];
    }

    // Closes channels before raw sockets, and closes a raw socket only when no channel took it
    // over; otherwise the same number would be closed twice. All members go back to their starting
    // values, so SetUp can follow directly within one test.
    void TearDown() override {
        std::uint8_t status;
        // RpcClose leaves the second handle null, so a channel that a test has closed itself is
        // skipped here.
        if (client[1] != nullptr) RpcClose(client, &status);
        if (server[1] != nullptr) RpcClose(server, &status);
        if (clientSocket >= 0 && !clientOwned) ::close(clientSocket);
        if (serverSocket >= 0 && !serverOwned) ::close(serverSocket);
        client[0] = client[1] = server[0] = server[1] = nullptr;
        clientSocket = serverSocket = -1;
        clientOwned = serverOwned = false;
        NmpCleanup(&status);
    }

    // The channel takes over the socket; the test keeps the number to read and write raw.
    void OpenClient() {
        std::uint8_t status = 0xEE;
        // Role 1 starts in send mode, while the role 0 that OpenServer passes starts in receive
        // mode. The two ends can therefore begin a conversation without any further setup.
        RpcOpen(static_cast<std::uint32_t>(clientSocket), 1, 0, 0, 0, client, &status);
        ASSERT_EQ(status, RpcOk);
        // Set only after the open succeeded; when the assertion above returns early, TearDown
        // still closes the socket.
        clientOwned = true;
    }
    void OpenServer() {
        std::uint8_t status = 0xEE;
        RpcOpen(static_cast<std::uint32_t>(serverSocket), 0, 0, 0, 0, server, &status);
        ASSERT_EQ(status, RpcOk);
        serverOwned = true;
    }
    void OpenBoth() {
        OpenClient();
        OpenServer();
    }

    // Every byte waiting on the socket now.
    static Bytes Pending(int fd) {
        Bytes bytes;
        pollfd entry{fd, POLLIN, 0};
        std::uint8_t buffer[4096];
        // The zero timeout makes this a snapshot that doesn't block: it returns what has already
        // arrived and takes it off the socket. A second call therefore shows only what was sent in
        // between, which the reset tests depend on.
        while (::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // A closed peer also reports POLLIN, with zero bytes to receive; without this exit the
            // loop would spin.
            if (got <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }
    static void Put(int fd, const Bytes& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Calls take the whole pair. After an open both entries point to the same channel, and a null
    // second entry means that none is open.
    RpcHandle client[2] = {nullptr, nullptr};
    RpcHandle server[2] = {nullptr, nullptr};
    int clientSocket = -1;
    int serverSocket = -1;
    // True once a channel has taken over the socket and closing it is no longer the test's job. A
    // test that calls RpcOpen directly must set the flag itself.
    bool clientOwned = false;
    bool serverOwned = false;
};

// ---- wire bytes ----

struct WireCase {
    const char* name;
    std::vector<Item> items;
    // The complete bytes, headers and lengths included. The same case is used in both directions:
    // as what the writer must produce and as what the reader must accept.
    Bytes wire;
};

// A full packet is the header '#' and exactly 256 payload bytes, with no length byte. The last
// packet of a message has the header '$' and a length, and it follows even when nothing is left to
// send.
Bytes FullPacketThen(const Bytes& payload256, const Bytes& rest) {
    Bytes wire{'#'};
    wire.insert(wire.end(), payload256.begin(), payload256.end());
    wire.insert(wire.end(), rest.begin(), rest.end());
    return wire;
}

// Neighbouring values differ and neither is the escape byte 0x1B, so nothing is shortened or
// escaped: n values become exactly n payload bytes. Tests rely on this to place packet boundaries;
// 300 values make one full packet and leave 44 bytes over.
Bytes Sequence(int n) {
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 0x10 : 0x20));
    return b;
}
std::vector<Item> SequenceItems(int n) {
    std::vector<Item> items;
    for (std::uint8_t b : Sequence(n))
        items.push_back(Byte(b));
    return items;
}

// Numbers travel with the high byte first. A payload byte 0x1B that starts a value is followed by
// 0 when it stands for itself, or by a count when it opens a run: 1B 02 4C is "LL". Booleans pack
// up to eight values into one byte, the first in the lowest bit, so true, false, true gives 1B 03
// 05.
std::vector<WireCase> WireCases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t nanBits;
    std::memcpy(&nanBits, &nan, sizeof nanBits);
    // The NaN's bytes are taken from this platform's own bit pattern, high byte first, so the case
    // doesn't depend on which quiet NaN the library supplies.
    Bytes nanWire;
    for (int i = 7; i >= 0; --i)
        nanWire.push_back(static_cast<std::uint8_t>(nanBits >> (8 * i)));
    // Length 16 is two values of eight bytes in full: a NaN isn't equal to itself, so the second
    // can't join a run with the first.
    Bytes twoNans{'$', 16};
    twoNans.insert(twoNans.end(), nanWire.begin(), nanWire.end());
    twoNans.insert(twoNans.end(), nanWire.begin(), nanWire.end());

    // Several cases sit on a limit. A run count stops at 255, so 300 equal bytes become runs of
    // 255 and 45 (FF and 2D). Nine Booleans are a group of eight, with bits 0, 1, 2 and 7 set for
    // 0x87, and a single 01. A message of exactly 256 bytes still ends with an empty final packet,
    // 24 00.
    return {
        {"WordAndHello",
         Join({{Word(5)}, Text("HELLO")}),
         {0x24, 0x08, 0x00, 0x05, 0x48, 0x45, 0x1B, 0x02, 0x4C, 0x4F}},
        {"OneZeroByte", {Byte(0)}, {0x24, 0x01, 0x00}},
        {"EmptyMessage", {}, {0x24, 0x00}},
        {"BooleansTrueFalseTrue",
         {Boolean(true), Boolean(false), Boolean(true)},
         {0x24, 0x03, 0x1B, 0x03, 0x05}},
        {"SingleBoolean", {Boolean(true)}, {0x24, 0x01, 0x01}},
        {"NineBooleansAreAGroupAndASingle",
         Join({Repeat(Boolean(true), 3), Repeat(Boolean(false), 4), Repeat(Boolean(true), 2)}),
         {0x24, 0x04, 0x1B, 0x08, 0x87, 0x01}},
        {"EscapeByteAlone", {Byte(0x1B)}, {0x24, 0x02, 0x1B, 0x00}},
        {"WordStartingWithEscape", {Word(0x1B00)}, {0x24, 0x03, 0x1B, 0x00, 0x00}},
        {"LongRealStartingWithEscape",
         {LReal(std::bit_cast<double>(0x1B00000000000001ull))},
         {0x24, 0x09, 0x1B, 0x00, 0x00, 0, 0, 0, 0, 0, 0x01}},
        {"RunOfTwoEscapeBytes", {Byte(0x1B), Byte(0x1B)}, {0x24, 0x03, 0x1B, 0x02, 0x1B}},
        {"RunCountOfEscapeNeedsNoEscape", Repeat(Byte(5), 0x1B), {0x24, 0x03, 0x1B, 0x1B, 0x05}},
        {"ThreeLongInts", Repeat(LInt(7), 3), {0x24, 0x06, 0x1B, 0x03, 0, 0, 0, 0x07}},
        {"NegativeLongInt", {LInt(-2)}, {0x24, 0x04, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"ThreeHundredBytes",
         Repeat(Byte(0x41), 300),
         {0x24, 0x06, 0x1B, 0xFF, 0x41, 0x1B, 0x2D, 0x41}},
        {"RunStopsAt255", Repeat(Byte(0x41), 255), {0x24, 0x03, 0x1B, 0xFF, 0x41}},
        {"The256thStartsASingle", Repeat(Byte(0x41), 256), {0x24, 0x04, 0x1B, 0xFF, 0x41, 0x41}},
        {"LongRealOne", {LReal(1.0)}, {0x24, 0x08, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"ShortRealOne", {SReal(1.0f)}, {0x24, 0x04, 0x3F, 0x80, 0, 0}},
        {"PlusAndMinusZeroFormOneRun",
         {LReal(0.0), LReal(-0.0)},
         {0x24, 0x0A, 0x1B, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"NaNNeverContinuesARun", {LReal(nan), LReal(nan)}, twoNans},
        {"ByteThenCharOfTheSameValueAreTwoValues",
         {Byte(0x41), Char(0x41)},
         {0x24, 0x02, 0x41, 0x41}},
        {"ExactlyOnePacket", SequenceItems(256), FullPacketThen(Sequence(256), {0x24, 0x00})},
        {"OnePacketAndOneByte", Join({SequenceItems(256), {Byte(0x99)}}),
         FullPacketThen(Sequence(256), {0x24, 0x01, 0x99})},
    };
}

// Combines the socket pair with one WireCase per run, so both tests below go through the whole
// table.
class RpcWireTest : public RpcPairTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(RpcWireTest, WriterPutsTheseBytesOnTheWire) {
    OpenClient();
    for (const Item& item : GetParam().items)
        SendItem(client, item);
    std::uint8_t status = 0xEE;
    RpcSFlush(client, &status);
    EXPECT_EQ(status, RpcOk);
    // No channel is open on the server's socket, so the raw bytes are still there to be taken.
    EXPECT_EQ(Hex(Pending(serverSocket)), Hex(GetParam().wire));
    RpcQueryInfo info{};
    RpcQuery(client, &info, &status);
    EXPECT_EQ(info.direction, 0) << "a flush turns to receive mode";
}

TEST_P(RpcWireTest, ReaderTakesTheseBytesBackAsTheItems) {
    OpenServer();
    Put(clientSocket, GetParam().wire);
    const auto& items = GetParam().items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Works on a copy, because the expected bits may differ from those that were sent. Two
        // NaNs compare unequal, so the adjustment below leaves them alone.
        Item expected = items[i];
        // A run of reals carries the first value: -0.0 after +0.0 arrives as +0.0.
        if (i > 0 && expected.kind == RpcKindLReal && items[i - 1].kind == RpcKindLReal &&
            std::bit_cast<double>(expected.value) == std::bit_cast<double>(items[i - 1].value)) {
            expected.value = items[i - 1].value;
        }
        EXPECT_EQ(ReceiveItem(server, expected.kind), expected.value) << "item " << i;
    }
    std::uint8_t status = 0xEE;
    // For EmptyMessage the loop above makes no read call, so the flush alone has to accept 24 00
    // as a whole message.
    RpcRFlush(server, &status);
    EXPECT_EQ(status, RpcOk);
    RpcQueryInfo info{};
    RpcQuery(server, &info, &status);
    EXPECT_EQ(info.direction, 1) << "a read flush turns to send mode";
}

// The case name becomes part of the test's name, so names must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Vectors, RpcWireTest, ::testing::ValuesIn(WireCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One thread can play both ends because each message is small enough to wait in the socket until
// the other side reads it. Each flush passes the turn: the writer goes to receive mode and the
// reader to send mode.
TEST_F(RpcPairTest, WorkedExchangeBetweenClientAndEngine) {
    OpenBoth();
    std::uint8_t status = 0xEE;
    RpcSWord(client, 5);
    RpcSStr(client, "HELLO", 5);
    RpcSFlush(client, &status);
    ASSERT_EQ(status, RpcOk);

    std::uint16_t word = 0;
    char text[5] = {};
    RpcRWord(server, &word);
    RpcRStr(server, text, 5);
    RpcRFlush(server, &status);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(std::string(text, 5), "HELLO");
    EXPECT_EQ(status, RpcOk);

    RpcSByte(server, 0);
    RpcSFlush(server, &status);
    ASSERT_EQ(status, RpcOk);
    std::uint8_t reply = 0xEE;
    RpcRByte(client, &reply);
    RpcRFlush(client, &status);
    EXPECT_EQ(reply, 0);
    EXPECT_EQ(status, RpcOk);
}

// The five calls send the characters aaabbbbc, and the reads split them 2, 1 and 5. Both splits
// cut through runs of equal letters, so neither a run nor a read may depend on how the sender
// grouped its calls.
TEST_F(RpcPairTest, StringAndCharacterCallsMixFreelyAndRunsCrossThem) {
    OpenBoth();
    std::uint8_t status;
    RpcSChar(client, 'a');
    RpcSStr(client, "aab", 3);
    RpcSStr(client, "", 0);
    RpcSChar(client, 'b');
    RpcSStr(client, "bbc", 3);
    RpcSFlush(client, &status);
    char first[2] = {};
    std::uint8_t single = 0;
    char rest[5] = {};
    RpcRStr(server, first, 2);
    RpcRChar(server, &single);
    RpcRStr(server, rest, 5);
    RpcRFlush(server, &status);
    EXPECT_EQ(std::string(first, 2), "aa");
    EXPECT_EQ(single, 'a');
    EXPECT_EQ(std::string(rest, 5), "bbbbc");
    EXPECT_EQ(status, RpcOk);
}

TEST_F(RpcPairTest, NonzeroBooleanIsTrueWithoutTouchingItsNeighbours) {
    OpenClient();
    std::uint8_t status;
    RpcSBoolean(client, 0);
    // Has to count as one true bit. Shifted into the group as it stands, 0x80 would disturb other
    // bits; the expected group 0x02 has only the middle of the three values set.
    RpcSBoolean(client, 0x80);
    RpcSBoolean(client, 0);
    RpcSFlush(client, &status);
    EXPECT_EQ(Hex(Pending(serverSocket)), Hex({0x24, 0x03, 0x1B, 0x03, 0x02}));
}

// ---- statuses of the reader ----

TEST_F(RpcPairTest, ReadingAnotherKindWhileARunIsPendingIsAMismatchAndKeepsTheRun) {
    OpenServer();
    // A run of two bytes of value 7. The first read takes one of them, so the other is still owed
    // when the word is asked for.
    Put(clientSocket, {0x24, 0x03, 0x1B, 0x02, 0x07});
    std::uint8_t byte = 0;
    RpcRByte(server, &byte);
    EXPECT_EQ(byte, 7);
    std::uint16_t word = 0x1234;
    RpcRWord(server, &word);
    EXPECT_EQ(word, 0x1234) << "nothing is delivered";
    EXPECT_EQ(StatusOf(server), RpcKindMismatch);
    std::uint8_t status = 0;
    RpcRFlush(server, &status);
    EXPECT_EQ(status, RpcKindMismatch) << "a flush returns a standing status";
}

TEST_F(RpcPairTest, ReaderStatusAtTheFlush) {
    // In each case the wire bytes are sent first, then bytesRead single bytes are read, and the
    // flush must give flushStatus. Reading too little is reported by the flush itself, whereas
    // reading too much or meeting another header has already set the status that the flush passes
    // on.
    struct Case {
        const char* name;
        Bytes wire;
        int bytesRead;
        std::uint8_t flushStatus;
    };
    const Case cases[] = {
        {"ReadToTheEnd", {0x24, 0x02, 0x01, 0x02}, 2, RpcOk},
        {"TooLittleRead", {0x24, 0x02, 0x01, 0x02}, 1, RpcMoreData},
        {"RunLeftPending", {0x24, 0x03, 0x1B, 0x03, 0x01}, 2, RpcMoreData},
        {"TooMuchRead", {0x24, 0x01, 0x01}, 2, RpcEndOfData},
        {"DanglingEscapeIsMoreData", {0x24, 0x02, 0x01, 0x1B}, 1, RpcMoreData},
        {"ResetHeader", {'\''}, 1, RpcResetRequested},
        {"ErrorHeader", {'!'}, 1, RpcPeerError},
        {"UnknownHeader", {'x'}, 1, RpcSocketError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp, so the loop tears down first. Each case needs a new
        // channel and socket, as a status stays with the channel and unread bytes stay in the
        // socket.
        TearDown();
        SetUp();
        OpenServer();
        Put(clientSocket, c.wire);
        for (int i = 0; i < c.bytesRead; ++i) {
            std::uint8_t b;
            RpcRByte(server, &b);
        }
        std::uint8_t status = 0xEE;
        RpcRFlush(server, &status);
        EXPECT_EQ(status, c.flushStatus);
    }
}

// The bytes that arrived before the close are still delivered, and the error belongs to the read
// that finds nothing more. With three of four reads served, bytes[3] has no defined value and
// isn't checked.
TEST_F(RpcPairTest, PeerClosedIsASocketErrorWithTheClosedSocketStatus) {
    OpenServer();
    Put(clientSocket, {'#', 1, 2, 3});  // a packet cut short
    ::close(clientSocket);
    // Keeps TearDown from closing the number again, which by then could belong to another
    // descriptor.
    clientSocket = -1;
    std::uint8_t bytes[4];
    for (auto& b : bytes)
        RpcRByte(server, &b);
    RpcQueryInfo info{};
    std::uint8_t status = 0;
    RpcQuery(server, &info, &status);
    EXPECT_EQ(status, RpcSocketError);
    EXPECT_EQ(info.socketStatus, 1);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[2], 3);
}

// By default, writing to a socket whose peer has closed raises SIGPIPE, which would end the whole
// test program. Getting as far as the checks already shows that the channel's write doesn't raise
// it.
TEST_F(RpcPairTest, WritingToAClosedPeerIsASocketErrorAndNoSignal) {
    OpenClient();
    ::close(serverSocket);
    serverSocket = -1;
    std::uint8_t status = 0xEE;
    RpcSByte(client, 1);
    RpcSFlush(client, &status);
    EXPECT_EQ(status, RpcSocketError);
    RpcQueryInfo info{};
    RpcQuery(client, &info, &status);
    EXPECT_EQ(info.direction, 1) << "a failed flush leaves the mode";
    EXPECT_NE(info.socketStatus, 0);
}

TEST_F(RpcPairTest, FullPacketFailureFreezesTheWriter) {
    OpenClient();
    ::close(serverSocket);
    serverSocket = -1;
    // 600 bytes without runs fill two packets and part of a third. The first full packet has to be
    // sent during these calls, so the error stands before the flush below is made.
    for (std::uint8_t b : Sequence(600))
        RpcSByte(client, b);
    EXPECT_EQ(StatusOf(client), RpcSocketError);
    std::uint8_t status = 0;
    RpcSFlush(client, &status);
    EXPECT_EQ(status, RpcSocketError);
}

TEST_F(RpcPairTest, FrozenReaderMakesNoSocketCall) {
    OpenServer();
    Put(clientSocket, {'!', 0x24, 0x01, 0x05});
    std::uint8_t b = 0;
    RpcRByte(server, &b);
    EXPECT_EQ(StatusOf(server), RpcPeerError);
    for (int i = 0; i < 10; ++i)
        RpcRByte(server, &b);
    std::uint8_t left[8];
    // Of the four bytes sent, the reader took the header '!' and nothing beyond it. The ten
    // further reads leave the other three in the socket, and MSG_PEEK counts them without taking
    // them.
    EXPECT_EQ(::recv(serverSocket, left, sizeof left, MSG_PEEK | MSG_DONTWAIT), 3);
}

// The flush sets RpcMoreData because one value of the run is unread. The word and string reads
// after it are of the wrong kind, but the first status stays, so the original cause is what gets
// reported.
TEST_F(RpcPairTest, MismatchDoesNotReplaceAStandingStatus) {
    OpenServer();
    Put(clientSocket, {0x24, 0x03, 0x1B, 0x02, 0x07});
    std::uint8_t b = 0;
    RpcRByte(server, &b);
    std::uint8_t status = 0xEE;
    RpcRFlush(server, &status);
    ASSERT_EQ(status, RpcMoreData);
    std::uint16_t w = 0;
    RpcRWord(server, &w);
    char c = 0;
    RpcRStr(server, &c, 1);
    EXPECT_EQ(StatusOf(server), RpcMoreData);
}

TEST_F(RpcPairTest, QueryReportsTheChannel) {
    std::uint8_t status = 0xEE;
    RpcOpen(static_cast<std::uint32_t>(clientSocket), 7, 11, 22, 0, client, &status);
    ASSERT_EQ(status, RpcOk);
    clientOwned = true;
    // Both handles are the same channel, so code that replaces a channel must set both.
    EXPECT_EQ(client[0], client[1]);
    RpcQueryInfo info{};
    RpcQuery(client, &info, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(info.role, 7);
    EXPECT_EQ(info.direction, 1);
    EXPECT_EQ(info.byteOrder, 0);
    EXPECT_EQ(info.socketStatus, 0);
    RpcPrivate(client, 99, &status);
    EXPECT_EQ(status, RpcOk);
    RpcClose(client, &status);
    EXPECT_EQ(status, RpcOk);
    // The null handle is what TearDown checks, so the channel isn't closed a second time.
    EXPECT_EQ(client[1], nullptr);
}

// ---- reset and abort ----

TEST_F(RpcPairTest, ClientResetBeforeAFullPacketSendsNothingAndRestarts) {
    OpenClient();
    RpcSLInt(client, 12345);
    RpcSStr(client, "partial", 7);
    std::uint8_t status = 0xEE;
    RpcReset(client, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(Hex(Pending(serverSocket)), "");
    RpcSByte(client, 9);
    RpcSFlush(client, &status);
    EXPECT_EQ(Hex(Pending(serverSocket)), Hex({0x24, 0x01, 0x09}));
}

TEST_F(RpcPairTest, ClientResetAfterAFullPacketSendsResetAndWaitsForTheAnswer) {
    OpenClient();
    for (std::uint8_t b : Sequence(300))
        RpcSByte(client, b);
    // The header '#' and 256 payload bytes. Taking them here also empties the socket, so the later
    // check sees only what the reset itself sends; the 44 bytes still in the buffer are dropped.
    EXPECT_EQ(Pending(serverSocket).size(), 257u);
    // The answer is put in place before the reset, because the reset waits for it and this single
    // thread couldn't supply it afterwards.
    Put(serverSocket, {'\''});
    std::uint8_t status = 0xEE;
    RpcReset(client, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(Hex(Pending(serverSocket)), Hex({'\''}));
    RpcQueryInfo info{};
    RpcQuery(client, &info, &status);
    EXPECT_EQ(info.direction, 1);
}

TEST_F(RpcPairTest, ClientResetAnsweredByAnythingElseIsThePeerErrorStatus) {
    OpenClient();
    for (std::uint8_t b : Sequence(300))
        RpcSByte(client, b);
    Put(serverSocket, {'$'});
    std::uint8_t status = 0xEE;
    RpcReset(client, &status);
    EXPECT_EQ(status, RpcPeerError);
}

// After one byte is read, three of the message are left. The reset has to take those before it
// answers; if it didn't, 02 would be read as the next message's header and the 7 sent below
// wouldn't arrive.
TEST_F(RpcPairTest, EngineResetAfterAShortReadDrainsTheMessageAndAnswersReset) {
    OpenServer();
    Put(clientSocket, {0x24, 0x04, 0x01, 0x02, 0x03, 0x04});
    std::uint8_t b = 0;
    RpcRByte(server, &b);
    std::uint8_t status = 0xEE;
    RpcRFlush(server, &status);
    EXPECT_EQ(status, RpcMoreData);
    RpcReset(server, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(Hex(Pending(clientSocket)), Hex({'\''}));
    Put(clientSocket, {0x24, 0x01, 0x07});
    RpcRByte(server, &b);
    RpcRFlush(server, &status);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(status, RpcOk);
}

// A kind mismatch in the middle of a packet that has not all arrived: the drain must go on from
// where the peer's bytes really stand, not from the end of the packet.
TEST_F(RpcPairTest, DrainAfterAMismatchInAPartPacketFindsTheNextMessage) {
    OpenServer();
    // The payload opens with 1B 02 07, a run of two, and is sent only up to its tenth byte. The
    // first read takes one 7 and the word read then fails with most of the packet still to come.
    Bytes payload = Sequence(256);
    payload[0] = 0x1B;
    payload[1] = 0x02;
    payload[2] = 0x07;
    Put(clientSocket, Bytes{'#'});
    Put(clientSocket, Bytes(payload.begin(), payload.begin() + 10));
    std::uint8_t b = 0;
    RpcRByte(server, &b);
    std::uint16_t w = 0;
    RpcRWord(server, &w);
    ASSERT_EQ(StatusOf(server), RpcKindMismatch);
    // The remaining 246 bytes must be in the socket before the reset, which reads to the end of
    // the message and would otherwise wait in this single thread.
    Put(clientSocket, Bytes(payload.begin() + 10, payload.end()));
    // The final packet holds 1B and 24 as data. The second looks like a '$' header, so a drain
    // that lost its place could take it for the start of a packet.
    Put(clientSocket, {0x24, 0x02, 0x1B, 0x24});
    std::uint8_t status = 0xEE;
    RpcReset(server, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(Hex(Pending(clientSocket)), Hex({'\''}));
    Put(clientSocket, {0x24, 0x01, 0x33});
    RpcRByte(server, &b);
    RpcRFlush(server, &status);
    EXPECT_EQ(b, 0x33);
    EXPECT_EQ(status, RpcOk);
}

TEST_F(RpcPairTest, ResetConversationBetweenBothEnds) {
    OpenBoth();
    for (std::uint8_t b : Sequence(300))
        RpcSByte(client, b);  // one full packet went out
    std::uint8_t clientStatus = 0xEE;
    // Needs its own thread because the client's reset sends its request and then waits for the
    // server's answer. That answer comes only when the main thread has read up to the request and
    // reset in turn.
    std::thread clientSide([&] { RpcReset(client, &clientStatus); });
    std::uint8_t b = 0;
    // The first 256 reads use up the full packet. The 257th finds the reset header where the next
    // packet would begin.
    for (int i = 0; i < 257; ++i)
        RpcRByte(server, &b);
    EXPECT_EQ(StatusOf(server), RpcResetRequested);
    std::uint8_t status = 0xEE;
    RpcReset(server, &status);
    // Must come before clientStatus is read, as the other thread writes it.
    clientSide.join();
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(clientStatus, RpcOk);

    RpcSWord(client, 0xBEEF);
    RpcSFlush(client, &status);
    std::uint16_t w = 0;
    RpcRWord(server, &w);
    RpcRFlush(server, &status);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(status, RpcOk);
}

// Here the server gives up during its reply while the client is receiving. Everything runs on one
// thread, so the client's own reset has to finish without waiting for an answer; after it the
// client sends and the server receives again.
TEST_F(RpcPairTest, EngineResetWhileTheClientWaitsMakesTheClientRestart) {
    OpenBoth();
    std::uint8_t status = 0xEE;
    RpcSFlush(client, &status);
    RpcRFlush(server, &status);
    ASSERT_EQ(status, RpcOk);
    RpcSLInt(server, 5);  // part of a reply, abandoned
    RpcReset(server, &status);
    EXPECT_EQ(status, RpcOk);

    std::int32_t v = 0;
    RpcRLInt(client, &v);
    RpcRFlush(client, &status);
    EXPECT_EQ(status, RpcResetRequested);
    RpcReset(client, &status);
    EXPECT_EQ(status, RpcOk);
    RpcSByte(client, 1);
    RpcSFlush(client, &status);
    std::uint8_t b = 0;
    RpcRByte(server, &b);
    RpcRFlush(server, &status);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(status, RpcOk);
}

// A reset clears other statuses and starts the conversation afresh, but that needs a working
// connection. After a socket error the status must stay, or the caller would go on using a dead
// channel.
TEST_F(RpcPairTest, ResetOnABrokenConnectionKeepsTheSocketError) {
    OpenBoth();
    std::uint8_t status;
    RpcClose(server, &status);
    for (std::uint8_t b : Sequence(300))
        RpcSByte(client, b);
    RpcSFlush(client, &status);
    ASSERT_EQ(status, RpcSocketError);
    RpcReset(client, &status);
    EXPECT_EQ(status, RpcSocketError);
}

// Aborting in the middle of a message returns the server to receive mode with its status cleared.
// The two unread bytes play no part in these checks, which look only at the channel's mode and
// status.
TEST_F(RpcPairTest, EngineAbortTurnsToFreshReceiveAtOnceAndLeavesTheSocketAlone) {
    OpenServer();
    Put(clientSocket, {0x24, 0x03, 0x01, 0x02, 0x03});
    std::uint8_t b;
    RpcRByte(server, &b);
    std::uint8_t status = 0xEE;
    RpcAbort(server, &status);
    EXPECT_EQ(status, RpcOk);
    RpcQueryInfo info{};
    RpcQuery(server, &info, &status);
    EXPECT_EQ(info.direction, 0);
    EXPECT_EQ(info.status, RpcOk);
}

TEST_F(RpcPairTest, ClientAbortDiscardsWhatArrivesUntilTheLineIsIdle) {
    OpenClient();
    std::uint8_t status = 0xEE;
    RpcSFlush(client, &status);
    ASSERT_EQ(Hex(Pending(serverSocket)), Hex({0x24, 0x00}));
    // The reply announces five bytes and only two arrive with it. The other three come 300 ms
    // later, so the abort's idle wait must be longer than that gap for them to be discarded too.
    Put(serverSocket, {0x24, 0x05, 1, 2});
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Put(serverSocket, {3, 4, 5});
    });
    RpcAbort(client, &status);
    late.join();
    EXPECT_EQ(status, RpcOk);
    std::uint8_t left[4];
    // -1 means that nothing is left to read. A leftover byte would be taken as the header of the
    // next reply.
    EXPECT_EQ(::recv(clientSocket, left, sizeof left, MSG_PEEK | MSG_DONTWAIT), -1);
    RpcQueryInfo info{};
    RpcQuery(client, &info, &status);
    EXPECT_EQ(info.direction, 1);
    RpcSByte(client, 2);
    RpcSFlush(client, &status);
    EXPECT_EQ(Hex(Pending(serverSocket)), Hex({0x24, 0x01, 0x02}));
}

// ---- the channel record ----

std::vector<std::uint8_t> Record(const RpcChannel& ch) {
    std::uint8_t record[quorin::rpc::ChannelRecordSize];
    quorin::rpc::SaveChannelRecord(ch, record);
    return {record, record + sizeof record};
}

TEST_F(RpcPairTest, ChannelRecordHoldsItsFieldsAtFixedOffsets) {
    std::uint8_t status;
    RpcOpen(static_cast<std::uint32_t>(clientSocket), 1, 0x01020304, 0x0A0B0C0D, 0, client,
            &status);
    clientOwned = true;
    // The letters end up in the packet buffer, but the two equal bytes after them are still held
    // as an open run. So the fill count at 280 is 3 (1 + 2 letters), while 288, 292 and 296 hold
    // the run's kind, its count 2 and its value 7.
    RpcSStr(client, "ab", 2);
    RpcSByte(client, 7);
    RpcSByte(client, 7);
    Bytes r = Record(*client[0]);
    ASSERT_EQ(r.size(), 304u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 0);
    // The two numbers given to RpcOpen are stored with the low byte first, so 0x01020304 appears
    // as 04 03 02 01. This is the opposite of the order used on the wire.
    EXPECT_EQ(Hex({r.begin() + 4, r.begin() + 12}), Hex({4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(r[12], clientSocket & 0xff);
    EXPECT_EQ(r[18], '$');
    EXPECT_EQ(Hex({r.begin() + 19, r.begin() + 21}), Hex({'a', 'b'}));
    EXPECT_EQ(r[280], 3) << "fill count is 1 + buffered bytes";
    EXPECT_EQ(r[288], RpcKindByte);
    EXPECT_EQ(r[292], 2);
    EXPECT_EQ(r[296], 7);
}

TEST_F(RpcPairTest, ChannelLoadedFromItsRecordGoesOnWhereTheOldOneStopped) {
    OpenBoth();
    std::uint8_t status;
    for (std::uint8_t b : Sequence(300))
        RpcSByte(client, b);
    RpcSStr(client, "xyz", 3);
    RpcSFlush(client, &status);
    std::uint8_t b = 0;
    // Stops 24 bytes into the second packet, so the record has to carry a partly read buffer and
    // not merely a fresh channel.
    for (int i = 0; i < 280; ++i)
        RpcRByte(server, &b);

    std::uint8_t record[quorin::rpc::ChannelRecordSize];
    quorin::rpc::SaveChannelRecord(*server[0], record);
    // Preset to true so that the check below shows the load really clears it.
    bool noMemory = true;
    quorin::rpc::ChannelPtr loaded = quorin::rpc::LoadChannelRecord(record, &noMemory);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(noMemory);
    EXPECT_EQ(Record(*loaded), Record(*server[0]));
    // Frees the old channel object directly instead of calling RpcClose, because the loaded
    // channel names the same socket and goes on using it. Both handles must then be set to the new
    // channel, which TearDown will close.
    quorin::rpc::ChannelDeleter{}(server[0]);
    server[0] = server[1] = loaded.release();

    for (int i = 280; i < 300; ++i)
        RpcRByte(server, &b);
    EXPECT_EQ(b, Sequence(300)[299]);
    char rest[3] = {};
    RpcRStr(server, rest, 3);
    RpcRFlush(server, &status);
    EXPECT_EQ(std::string(rest, 3), "xyz");
    EXPECT_EQ(status, RpcOk);
}

// A record may hold any bytes, so each count and code in it must be checked before use. Each case
// changes a single field of a record that loads, so a refusal can be put down to that field.
TEST(RpcChannelRecord, DamagedRecordsAreRefused) {
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        int width;
    };
    // Starting from a sound receive-mode record holding a final packet of 10 bytes.
    const Case cases[] = {
        {"ByteOrderFlag", 3, 1, 1},
        {"Direction", 1, 2, 1},
        {"ExpectedBeyondAPacket", 284, 257, 4},
        {"ReceivedBeyondAPacket", 280, 257, 4},
        {"ReadPositionBeyondAPacket", 276, 257, 4},
        {"UnknownHeader", 17, 'x', 1},
        {"UnknownRunKind", 288, 8, 1},
        {"RunCountTooLarge", 292, 256, 4},
        {"HugeCount", 280, 0xFFFFFFFF, 4},
    };
    // The zero at offset 1 means receive mode. The final packet has 10 bytes, all of them
    // received, and reading has reached position 4; a run of three Booleans is still open.
    std::uint8_t sound[quorin::rpc::ChannelRecordSize] = {};
    sound[17] = '$';
    sound[18] = 10;
    sound[276] = 4;
    sound[280] = 10;
    sound[284] = 10;
    sound[288] = RpcKindBoolean;
    sound[292] = 3;
    bool noMemory = true;
    // Proves the starting record is accepted; without this, the refusals below could come from
    // some other flaw in it.
    EXPECT_NE(quorin::rpc::LoadChannelRecord(sound, &noMemory), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t record[quorin::rpc::ChannelRecordSize];
        std::memcpy(record, sound, sizeof record);
        for (int i = 0; i < c.width; ++i) {
            // Stores the value with its low byte first over the field's width. HugeCount becomes
            // four bytes of FF, which would pass an upper limit if they were read as the signed
            // number -1.
            record[c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        }
        EXPECT_EQ(quorin::rpc::LoadChannelRecord(record, &noMemory), nullptr);
        // Tells a refusal apart from a failed allocation, since both give a null channel.
        EXPECT_FALSE(noMemory);
    }
    std::uint8_t send[quorin::rpc::ChannelRecordSize] = {};
    send[1] = 1;
    // The count includes one for itself, so 257 would mean 256 bytes still buffered, a packet that
    // should already have gone out. 0x10001 keeps only 1 in its low 16 bits and would look like an
    // empty buffer if it were cut to that width before the check.
    for (std::uint32_t fill : {257u, 0x10001u}) {
        send[280] = static_cast<std::uint8_t>(fill);
        send[281] = static_cast<std::uint8_t>(fill >> 8);
        send[282] = static_cast<std::uint8_t>(fill >> 16);
        EXPECT_EQ(quorin::rpc::LoadChannelRecord(send, &noMemory), nullptr) << fill;
    }
}

// ---- random messages ----

// A random message: runs of equal values and strings, of every kind, with values chosen so that
// escapes, packet boundaries and full runs turn up often.
struct RandomMessage {
    std::vector<Item> items;
    // Entry k here goes with entry k of stringLengths. Starts are in ascending order, so
    // SendMessage can walk both lists with a single counter.
    std::vector<std::size_t> stringStarts;  // items sent and read as one string call
    std::vector<std::size_t> stringLengths;
};

// Adds whole runs until the target is reached, so a message can exceed it by up to 299 items. The
// generator is passed in with a fixed seed by the callers, which makes a failure repeatable with
// the same standard library.
RandomMessage MakeMessage(std::mt19937& rng, std::size_t maxItems) {
    RandomMessage m;
    // Relies on the kinds being numbered 1 to 7, which leaves 8 free to stand for a string.
    std::uniform_int_distribution<int> kindOf(1, 8);  // 8: a string
    std::uniform_int_distribution<int> runOf(1, 300);
    std::uniform_int_distribution<int> coin(0, 3);
    std::uniform_int_distribution<std::uint32_t> any;
    const std::size_t target = std::uniform_int_distribution<std::size_t>(0, maxItems)(rng);
    while (m.items.size() < target) {
        int kind = kindOf(rng);
        // One run in four is 1 to 300 long, which sometimes passes the limit of 255; the others
        // are 1 to 4 long, so that single values and short runs stay common.
        int run = coin(rng) == 0 ? runOf(rng) : 1 + coin(rng);
        if (kind == 8) {
            m.stringStarts.push_back(m.items.size());
            m.stringLengths.push_back(static_cast<std::size_t>(run));
            for (int i = 0; i < run; ++i) {
                m.items.push_back(Char(coin(rng) == 0 ? 0x1B : 'a' + coin(rng)));
            }
            continue;
        }
        std::uint64_t bits = any(rng);
        if (coin(rng) == 0) bits = 0x1B;
        switch (kind) {
            case RpcKindBoolean:
                bits &= 1;
                break;
            case RpcKindByte:
            case RpcKindChar:
                bits &= 0xff;
                break;
            case RpcKindWord:
                bits &= 0xffff;
                // Puts the escape byte in the high half, which goes on the wire first. 0x1B00 is
                // then sent as 1B 00 00. The long integer below gets the same treatment in its top
                // byte.
                if (coin(rng) == 0) bits = 0x1B00 | (bits & 0xff);
                break;
            case RpcKindLInt:
                if (coin(rng) == 0) bits = 0x1B000000 | (bits & 0xff);
                break;
            case RpcKindSReal:
                // Eighths from 0 to 124.875 can be held exactly. With no NaN and no negative zero
                // among the reals, equal values also have equal bits, so a run that carries only
                // its first value can't alter what SameItems compares.
                bits = std::bit_cast<std::uint32_t>(static_cast<float>(any(rng) % 1000) / 8);
                break;
            case RpcKindLReal:
                bits = std::bit_cast<std::uint64_t>(coin(rng) == 0 ? 1.0E15 : any(rng) / 3.0);
                break;
        }
        for (int i = 0; i < run; ++i)
            m.items.push_back({static_cast<std::uint8_t>(kind), bits});
    }
    return m;
}

// Sends the items in order and ends with the flush whose status it returns. Strings go out in one
// call and the rest one by one. A string has at least one character, so the index moves forward on
// every pass.
void SendMessage(RpcHandle* h, const RandomMessage& m, std::uint8_t* status) {
    std::size_t s = 0;
    for (std::size_t i = 0; i < m.items.size();) {
        if (s < m.stringStarts.size() && m.stringStarts[s] == i) {
            std::string text;
            for (std::size_t k = 0; k < m.stringLengths[s]; ++k) {
                text += static_cast<char>(m.items[i + k].value);
            }
            RpcSStr(h, text.data(), static_cast<std::uint32_t>(text.size()));
            i += m.stringLengths[s++];
            continue;
        }
        SendItem(h, m.items[i++]);
    }
    RpcSFlush(h, status);
}

// Reads the message back; characters come through string reads of other lengths than written.
std::vector<Item> ReceiveMessage(RpcHandle* h, const RandomMessage& m, std::mt19937& rng,
                                 std::uint8_t* status) {
    // Uses the sent message only for its kinds and its length; the values come from the channel.
    // Reading exactly as many items as were sent matters, because the closing flush would report
    // any difference.
    std::vector<Item> got;
    std::uniform_int_distribution<std::size_t> chunk(1, 40);
    for (std::size_t i = 0; i < m.items.size();) {
        std::uint8_t kind = m.items[i].kind;
        if (kind == RpcKindChar) {
            std::size_t n = 1;
            while (i + n < m.items.size() && m.items[i + n].kind == RpcKindChar)
                ++n;
            // Reads 1 to 40 characters but no more than stand together. A neighbour of another
            // kind would make the string read fail, while borders between separate strings may be
            // crossed freely.
            n = std::min(n, chunk(rng));
            std::string text(n, '\0');
            RpcRStr(h, text.data(), static_cast<std::uint32_t>(n));
            for (char c : text)
                got.push_back(Char(static_cast<std::uint8_t>(c)));
            i += n;
            continue;
        }
        got.push_back({kind, ReceiveItem(h, kind)});
        ++i;
    }
    RpcRFlush(h, status);
    return got;
}

// Compares bits and not real values, so a changed sign of zero would count as a difference.
bool SameItems(const std::vector<Item>& a, const std::vector<Item>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].value != b[i].value) return false;
    }
    return true;
}

// Client and server alternate: request r, then reply r. Two threads are needed because a long
// message may not fit in the socket's buffer, and its writer would then wait for the other end to
// read.
TEST_F(RpcPairTest, RandomMessagesOfEveryKindComeBackEqualBothWays) {
    OpenBoth();
    std::mt19937 rng(20261213);
    std::vector<RandomMessage> requests, replies;
    for (int round = 0; round < 60; ++round) {
        // Every tenth request and every seventh reply may reach 5000 items, enough for many
        // packets; the shorter ones keep the test quick.
        requests.push_back(MakeMessage(rng, round % 10 == 0 ? 5000 : 400));
        replies.push_back(MakeMessage(rng, round % 7 == 0 ? 5000 : 400));
    }
    std::vector<std::vector<Item>> repliesRead;
    std::vector<std::uint8_t> clientStatuses;
    std::thread clientSide([&] {
        // The client thread has its own generator because the main thread goes on drawing from
        // rng. Requests and replies are only read from here on, and the results this thread
        // collects are looked at after the join.
        std::mt19937 clientRng(7);
        for (std::size_t r = 0; r < requests.size(); ++r) {
            std::uint8_t status = 0xEE;
            SendMessage(client, requests[r], &status);
            clientStatuses.push_back(status);
            repliesRead.push_back(ReceiveMessage(client, replies[r], clientRng, &status));
            clientStatuses.push_back(status);
        }
    });
    for (std::size_t r = 0; r < requests.size(); ++r) {
        std::uint8_t status = 0xEE;
        std::vector<Item> got = ReceiveMessage(server, requests[r], rng, &status);
        EXPECT_EQ(status, RpcOk) << "request " << r;
        EXPECT_TRUE(SameItems(got, requests[r].items)) << "request " << r;
        SendMessage(server, replies[r], &status);
        EXPECT_EQ(status, RpcOk) << "reply " << r;
    }
    clientSide.join();
    for (std::size_t r = 0; r < replies.size(); ++r) {
        EXPECT_TRUE(SameItems(repliesRead[r], replies[r].items)) << "reply " << r;
    }
    for (std::uint8_t status : clientStatuses)
        EXPECT_EQ(status, RpcOk);
}

TEST_F(RpcPairTest, MessageDeliveredAFewBytesAtATimeReadsBackEqual) {
    OpenClient();
    OpenServer();
    std::mt19937 rng(99);
    RandomMessage m = MakeMessage(rng, 3000);
    // Only ever lengthens the message, so the recorded string positions stay valid. The added
    // escape bytes form runs whose value is itself 0x1B.
    m.items.resize(std::max<std::size_t>(m.items.size(), 1000), Byte(0x1B));
    // Capture the wire by writing to a separate pair, then trickle it to the reader.
    int side[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, side), 0);
    RpcHandle writer[2];
    std::uint8_t status;
    RpcOpen(static_cast<std::uint32_t>(side[0]), 1, 0, 0, 0, writer, &status);
    std::thread drain;
    Bytes wire;
    // Runs beside the writer, which could otherwise block once the socket's buffer is full.
    drain = std::thread([&] {
        std::uint8_t buffer[4096];
        ssize_t got;
        while ((got = ::recv(side[1], buffer, sizeof buffer, 0)) > 0) {
            wire.insert(wire.end(), buffer, buffer + got);
        }
    });
    SendMessage(writer, m, &status);
    // Closing the writer is what ends the drain loop, since its receive then returns 0. The wire
    // bytes are complete, and may be used by this thread, only after the join that follows.
    RpcClose(writer, &status);
    drain.join();
    ::close(side[1]);

    // The raw end of the reader's pair is the client socket here: no client channel writes.
    std::thread trickle([&] {
        std::mt19937 pieces(5);
        std::size_t at = 0;
        while (at < wire.size()) {
            // Pieces of 1 to 7 bytes split lengths, escapes and values at arbitrary places, so the
            // reader must cope with any part arriving alone.
            std::size_t n = std::min(wire.size() - at, std::size_t{1} + pieces() % 7);
            ::send(clientSocket, wire.data() + at, n, MSG_NOSIGNAL);
            at += n;
            if (pieces() % 4 == 0) std::this_thread::yield();
        }
    });
    std::vector<Item> got = ReceiveMessage(server, m, rng, &status);
    trickle.join();
    EXPECT_EQ(status, RpcOk);
    EXPECT_TRUE(SameItems(got, m.items));
}

// ---- message limit ----

// A receiving end under a message limit lets go of a peer that does not finish its message in
// time, however it stalls; the time before a message begins is not counted, and a message that
// ends in time reads as always.
TEST_F(RpcPairTest, MessageLimitCutsOffAPeerThatDoesNotFinishItsMessage) {
    using Clock = std::chrono::steady_clock;
    constexpr auto Limit = std::chrono::milliseconds(300);
    struct Case {
        const char* what;
        Bytes sent;          // sent at once
        int trickled;        // then this many bytes, one every 20 ms
        // Larger than what arrives in time, so the reader is left waiting and the limit has to end
        // it. In the full-packet case 256 bytes are delivered and the wait is for the next header.
        std::size_t wanted;  // bytes the reader asks for
    };
    Bytes full = {'#'};
    const Bytes payload = Sequence(256);
    full.insert(full.end(), payload.begin(), payload.end());
    // The last case announces 200 bytes and sends one every 20 ms for about 1.2 s. No single gap
    // comes near 300 ms, so the limit must cover the message as a whole and not each wait.
    const std::vector<Case> cases = {
        {"stops in a packet", {'#', 1, 2, 3}, 0, 4},
        {"stops between packets", full, 0, 300},
        {"stops before the end", {0x24, 0x03, 0x07}, 0, 3},
        {"trickles past the limit", {0x24, 200}, 60, 60},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        OpenServer();
        quorin::rpc::SetMessageLimit(server, static_cast<std::int32_t>(Limit.count()));
        Put(clientSocket, c.sent);
        std::thread trickle([&] {
            for (int i = 0; i < c.trickled; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const std::uint8_t b = 5;
                // Sending may fail once the receiving end has given up, and there is then no use
                // in going on.
                if (::send(clientSocket, &b, 1, MSG_NOSIGNAL) != 1) break;
            }
        });
        const Clock::time_point start = Clock::now();
        std::uint8_t b = 0;
        for (std::size_t i = 0; i < c.wanted; ++i)
            RpcRByte(server, &b);
        std::uint8_t status = 0xEE;
        RpcRFlush(server, &status);
        const auto took = Clock::now() - start;
        RpcQueryInfo info{};
        RpcQuery(server, &info, &status);
        EXPECT_EQ(status, RpcSocketError) << c.what;
        // Differs from the 1 that a closed peer gives, so a caller can tell the two apart.
        EXPECT_EQ(info.socketStatus, 15) << c.what;
        // The small allowance covers differences in timing between the test's clock and the limit.
        // The upper bound is wide so that a busy machine doesn't fail the test, yet it still
        // catches a reader that waits without end.
        EXPECT_GE(took, Limit - std::chrono::milliseconds(20)) << c.what;
        EXPECT_LT(took, Limit + std::chrono::seconds(2)) << c.what;
        // The reset drains nothing more: the peer is let go at once.
        const Clock::time_point reset = Clock::now();
        RpcReset(server, &status);
        EXPECT_EQ(status, RpcSocketError) << c.what;
        EXPECT_LT(Clock::now() - reset, std::chrono::seconds(1)) << c.what;
        // The thread still uses clientSocket and the current case, so it must end before the next
        // pass tears the pair down.
        trickle.join();
    }
}

TEST_F(RpcPairTest, MessageLimitCountsOnlyFromTheStartOfEachMessage) {
    OpenBoth();
    quorin::rpc::SetMessageLimit(server, 200);
    // The second round shows that the time starts anew: a deadline kept from the first message
    // would have passed long before.
    for (int round = 0; round < 2; ++round) {
        RpcSByte(client, 7);
        std::uint8_t sent = 0xEE;
        RpcSFlush(client, &sent);
        ASSERT_EQ(sent, RpcOk);
        // The message waits longer than the limit before its reader begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // The limit of 200 ms starts to count around this read, and the whole message is already
        // waiting, so the 400 ms of sleep must not count against it.
        std::uint8_t b = 0;
        RpcRByte(server, &b);
        std::uint8_t status = 0xEE;
        RpcRFlush(server, &status);
        EXPECT_EQ(status, RpcOk) << round;
        EXPECT_EQ(b, 7) << round;
        RpcSByte(server, 1);
        RpcSFlush(server, &status);
        ASSERT_EQ(status, RpcOk);
        // The client has to take the reply and flush, which returns it to send mode for the next
        // round.
        RpcRByte(client, &b);
        RpcRFlush(client, &status);
        ASSERT_EQ(status, RpcOk);
    }
}

}  // namespace
