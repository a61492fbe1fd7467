// The RPC stream over a local socket pair: wire bytes of messages in both directions, runs and
// packets, flushes, statuses, reset and abort, the channel record, and random messages.
#include "portlib/rpc_stream.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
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
    return {RpcKindLInt, static_cast<std::uint32_t>(v)};
}
Item SReal(float v) {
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
std::vector<Item> Join(std::initializer_list<std::vector<Item>> parts) {
    std::vector<Item> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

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

std::string Hex(const Bytes& bytes) {
    std::string out;
    char piece[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(piece, sizeof piece, "%02X ", b);
        out += piece;
    }
    return out;
}

std::uint8_t StatusOf(RpcHandle* h) {
    std::uint8_t status = 0xEE;
    RpcQuery(h, nullptr, &status);
    return status;
}

// A connected socket pair with a channel on each end, and the raw sockets to peek past them.
class RpcPairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        clientSocket = fds[0];
        serverSocket = fds[1];
    }

    void TearDown() override {
        std::uint8_t status;
        if (client[1] != nullptr) RpcClose(client, &status);
        if (server[1] != nullptr) RpcClose(server, &status);
        if (clientSocket >= 0 && !clientOwned) ::close(clientSocket);
        if (serverSocket >= 0 && !serverOwned) ::close(serverSocket);
        client[0] = client[1] = server[0] = server[1] = nullptr;
        clientSocket = serverSocket = -1;
        clientOwned = serverOwned = false;
    }

    // The channel takes over the socket; the test keeps the number to read and write raw.
    void OpenClient() {
        std::uint8_t status = 0xEE;
        RpcOpen(static_cast<std::uint32_t>(clientSocket), 1, 0, 0, 0, client, &status);
        ASSERT_EQ(status, RpcOk);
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
        while (::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }
    static void Put(int fd, const Bytes& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    RpcHandle client[2] = {nullptr, nullptr};
    RpcHandle server[2] = {nullptr, nullptr};
    int clientSocket = -1;
    int serverSocket = -1;
    bool clientOwned = false;
    bool serverOwned = false;
};

// ---- wire bytes ----

struct WireCase {
    const char* name;
    std::vector<Item> items;
    Bytes wire;
};

Bytes FullPacketThen(const Bytes& payload256, const Bytes& rest) {
    Bytes wire{'#'};
    wire.insert(wire.end(), payload256.begin(), payload256.end());
    wire.insert(wire.end(), rest.begin(), rest.end());
    return wire;
}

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

std::vector<WireCase> WireCases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t nanBits;
    std::memcpy(&nanBits, &nan, sizeof nanBits);
    Bytes nanWire;
    for (int i = 7; i >= 0; --i)
        nanWire.push_back(static_cast<std::uint8_t>(nanBits >> (8 * i)));
    Bytes twoNans{'$', 16};
    twoNans.insert(twoNans.end(), nanWire.begin(), nanWire.end());
    twoNans.insert(twoNans.end(), nanWire.begin(), nanWire.end());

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

class RpcWireTest : public RpcPairTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(RpcWireTest, WriterPutsTheseBytesOnTheWire) {
    OpenClient();
    for (const Item& item : GetParam().items)
        SendItem(client, item);
    std::uint8_t status = 0xEE;
    RpcSFlush(client, &status);
    EXPECT_EQ(status, RpcOk);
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
        Item expected = items[i];
        // A run of reals carries the first value: -0.0 after +0.0 arrives as +0.0.
        if (i > 0 && expected.kind == RpcKindLReal && items[i - 1].kind == RpcKindLReal &&
            std::bit_cast<double>(expected.value) == std::bit_cast<double>(items[i - 1].value)) {
            expected.value = items[i - 1].value;
        }
        EXPECT_EQ(ReceiveItem(server, expected.kind), expected.value) << "item " << i;
    }
    std::uint8_t status = 0xEE;
    RpcRFlush(server, &status);
    EXPECT_EQ(status, RpcOk);
    RpcQueryInfo info{};
    RpcQuery(server, &info, &status);
    EXPECT_EQ(info.direction, 1) << "a read flush turns to send mode";
}

INSTANTIATE_TEST_SUITE_P(Vectors, RpcWireTest, ::testing::ValuesIn(WireCases()),
                         [](const auto& info) { return std::string(info.param.name); });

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
    RpcSBoolean(client, 0x80);
    RpcSBoolean(client, 0);
    RpcSFlush(client, &status);
    EXPECT_EQ(Hex(Pending(serverSocket)), Hex({0x24, 0x03, 0x1B, 0x03, 0x02}));
}

// ---- statuses of the reader ----

TEST_F(RpcPairTest, ReadingAnotherKindWhileARunIsPendingIsAMismatchAndKeepsTheRun) {
    OpenServer();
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

TEST_F(RpcPairTest, PeerClosedIsASocketErrorWithTheClosedSocketStatus) {
    OpenServer();
    Put(clientSocket, {'#', 1, 2, 3});  // a packet cut short
    ::close(clientSocket);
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
    EXPECT_EQ(::recv(serverSocket, left, sizeof left, MSG_PEEK | MSG_DONTWAIT), 3);
}

TEST_F(RpcPairTest, QueryReportsTheChannel) {
    std::uint8_t status = 0xEE;
    RpcOpen(static_cast<std::uint32_t>(clientSocket), 7, 11, 22, 0, client, &status);
    ASSERT_EQ(status, RpcOk);
    clientOwned = true;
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
    EXPECT_EQ(client[1], nullptr);
}

}  // namespace
