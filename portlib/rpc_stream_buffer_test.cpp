// Messages around the packet boundaries, written and read whole, piece by piece and one socket
// byte at a time: the bytes on the wire are checked against an encoding worked out here
// independently of the stream, and the reader must take them back whatever way they arrive.
#include "portlib/rpc_stream.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Escape = 0x1B;

std::uint8_t StatusOf(RpcHandle* h) {
    std::uint8_t status = 0xEE;
    RpcQuery(h, nullptr, &status);
    return status;
}

// Characters as the stream encodes them: a run of two or more equal characters (at most 255)
// is the escape byte, the count and the character; a lone escape character is the escape byte
// and a zero; any other character is itself.
Bytes EncodeCharacters(const std::string& text) {
    Bytes payload;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t run = 1;
        while (at + run < text.size() && run < 255 && text[at + run] == text[at])
            ++run;
        const auto c = static_cast<std::uint8_t>(text[at]);
        if (run >= 2) {
            payload.insert(payload.end(), {Escape, static_cast<std::uint8_t>(run), c});
        } else if (c == Escape) {
            payload.insert(payload.end(), {Escape, 0});
        } else {
            payload.push_back(c);
        }
        at += run;
    }
    return payload;
}

// Full packets of 256 payload bytes after '#', then the final packet: '$', its length and the
// rest (an empty final packet when the payload fills its last full packet).
Bytes Packets(const Bytes& payload) {
    Bytes wire;
    std::size_t at = 0;
    while (payload.size() - at > 255) {
        wire.push_back('#');
        wire.insert(wire.end(), payload.begin() + at, payload.begin() + at + 256);
        at += 256;
    }
    wire.push_back('$');
    wire.push_back(static_cast<std::uint8_t>(payload.size() - at));
    wire.insert(wire.end(), payload.begin() + at, payload.end());
    return wire;
}

// Text without runs or escapes: every character is one payload byte.
std::string Plain(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + i % 23);
    return text;
}

// Text from a small alphabet with the escape character in it: runs and escapes fall across
// packet boundaries.
std::string Lumpy(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < size) {
        const char c = "ab\x1b\x1b"[rng() % 4];
        const std::size_t run = rng() % 5 == 0 ? 1 + rng() % 300 : 1;
        text.append(std::min(run, size - text.size()), c);
    }
    return text;
}

struct SizeCase {
    const char* name;
    std::string text;
};

std::vector<SizeCase> SizeCases() {
    return {
        {"Empty", Plain(0)},
        {"One", Plain(1)},
        {"OneShortOfAPacket", Plain(255)},
        {"OnePacket", Plain(256)},
        {"OnePacketAndOne", Plain(257)},
        {"TwoPacketsLessOne", Plain(511)},
        {"TwoPackets", Plain(512)},
        {"TwoPacketsAndOne", Plain(513)},
        {"SixtyFourKiB", Plain(65536)},
        {"SixtyFourKiBAndOne", Plain(65537)},
        {"LoneEscape", std::string(1, '\x1b')},
        {"RunsAndEscapesAcrossPackets", Lumpy(5000, 1)},
        {"RunsAndEscapesSixtyFourKiB", Lumpy(65536, 2)},
    };
}

class RpcSizeTest : public ::testing::TestWithParam<SizeCase> {
  protected:
    void SetUp() override {
        std::uint8_t started = 0xEE;
        NmpStartup(&started);
        ASSERT_EQ(started, 0);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        raw = fds[0];
        std::uint8_t status = 0xEE;
        RpcOpen(static_cast<std::uint32_t>(fds[1]), 1, 0, 0, 0, channel, &status);
        ASSERT_EQ(status, RpcOk);
    }
    void TearDown() override {
        std::uint8_t status;
        if (channel[1] != nullptr) RpcClose(channel, &status);
        if (raw >= 0) ::close(raw);
        NmpCleanup(&status);
    }

    // The whole wire of one message, read from the raw end while the channel writes it.
    Bytes Capture(void (*write)(RpcHandle*, const std::string&)) {
        Bytes wire;
        const std::size_t want = Packets(EncodeCharacters(GetParam().text)).size();
        std::thread reader([&] {
            std::uint8_t buffer[8192];
            while (wire.size() < want) {
                pollfd entry{raw, POLLIN, 0};
                if (::poll(&entry, 1, 5000) != 1) break;
                const ssize_t got = ::recv(raw, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                wire.insert(wire.end(), buffer, buffer + got);
            }
        });
        write(channel, GetParam().text);
        std::uint8_t status = 0xEE;
        RpcSFlush(channel, &status);
        reader.join();
        EXPECT_EQ(status, RpcOk);
        return wire;
    }

    // Sends the wire from the raw end, at once or one byte per send, while the channel reads
    // the text back; the channel starts on the receiving side.
    std::string ReadBack(const Bytes& wire, bool byteAtATime, std::uint8_t* status) {
        std::uint8_t ignored;
        RpcSFlush(channel, &ignored);  // an empty first message turns the client to receive
        Bytes first(2);
        EXPECT_EQ(::recv(raw, first.data(), 2, 0), 2);
        std::thread writer([&] {
            if (!byteAtATime) {
                EXPECT_EQ(::send(raw, wire.data(), wire.size(), MSG_NOSIGNAL),
                          static_cast<ssize_t>(wire.size()));
                return;
            }
            for (std::uint8_t b : wire) {
                if (::send(raw, &b, 1, MSG_NOSIGNAL) != 1) break;
            }
        });
        std::string text(GetParam().text.size(), '?');
        RpcRStr(channel, text.data(), static_cast<std::uint32_t>(text.size()));
        RpcRFlush(channel, status);
        writer.join();
        return text;
    }

    RpcHandle channel[2] = {nullptr, nullptr};
    int raw = -1;
};

TEST_P(RpcSizeTest, OneStringCallPutsTheseBytesOnTheWire) {
    const Bytes wire = Capture([](RpcHandle* h, const std::string& text) {
        RpcSStr(h, text.data(), static_cast<std::uint32_t>(text.size()));
    });
    EXPECT_EQ(wire, Packets(EncodeCharacters(GetParam().text)));
}

TEST_P(RpcSizeTest, OneCharacterAtATimePutsTheSameBytesOnTheWire) {
    const Bytes wire = Capture([](RpcHandle* h, const std::string& text) {
        for (char c : text)
            RpcSChar(h, static_cast<std::uint8_t>(c));
    });
    EXPECT_EQ(wire, Packets(EncodeCharacters(GetParam().text)));
}

TEST_P(RpcSizeTest, StringsCutAnywherePutTheSameBytesOnTheWire) {
    const Bytes wire = Capture([](RpcHandle* h, const std::string& text) {
        std::size_t at = 0;
        for (std::size_t piece = 1; at < text.size(); piece = piece % 13 + 1) {
            const std::size_t n = std::min(piece, text.size() - at);
            RpcSStr(h, text.data() + at, static_cast<std::uint32_t>(n));
            at += n;
        }
    });
    EXPECT_EQ(wire, Packets(EncodeCharacters(GetParam().text)));
}

TEST_P(RpcSizeTest, ReaderTakesTheMessageBackWhenItComesAtOnce) {
    std::uint8_t status = 0xEE;
    const std::string text = ReadBack(Packets(EncodeCharacters(GetParam().text)), false, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_TRUE(text == GetParam().text);
}

TEST_P(RpcSizeTest, ReaderTakesTheMessageBackWhenItComesOneByteAtATime) {
    std::uint8_t status = 0xEE;
    const std::string text = ReadBack(Packets(EncodeCharacters(GetParam().text)), true, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_TRUE(text == GetParam().text);
}

TEST_P(RpcSizeTest, MessageRightBehindItIsReadNext) {
    std::uint8_t status = 0xEE;
    Bytes wire = Packets(EncodeCharacters(GetParam().text));
    const Bytes next = {'$', 1, 7};
    wire.insert(wire.end(), next.begin(), next.end());
    const std::string text = ReadBack(wire, false, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_TRUE(text == GetParam().text);
    // The peer's next message came right behind this one: after the reader's turn to write
    // it must come next, neither lost nor mixed into the message before.
    RpcSFlush(channel, &status);
    Bytes reply(2);
    EXPECT_EQ(::recv(raw, reply.data(), 2, 0), 2);
    std::uint8_t b = 0;
    RpcRByte(channel, &b);
    RpcRFlush(channel, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(b, 7);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RpcSizeTest, ::testing::ValuesIn(SizeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the string paths against the character path ----

// A raw socket pair with a channel on one end.
struct Line {
    Line() {
        int fds[2];
        ok = ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0;
        if (!ok) return;
        raw = fds[0];
        std::uint8_t status = 0xEE;
        RpcOpen(static_cast<std::uint32_t>(fds[1]), 1, 0, 0, 0, channel, &status);
        ok = status == RpcOk;
    }
    ~Line() {
        std::uint8_t status;
        if (channel[1] != nullptr) RpcClose(channel, &status);
        if (raw >= 0) ::close(raw);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Bytes Waiting() const {
        Bytes bytes;
        std::uint8_t buffer[8192];
        pollfd entry{raw, POLLIN, 0};
        while (::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0) {
            const ssize_t got = ::recv(raw, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    // The channel's record without its socket number, which differs between lines.
    Bytes Record() const {
        std::uint8_t record[quorin::rpc::ChannelRecordSize];
        quorin::rpc::SaveChannelRecord(*channel[0], record);
        Bytes bytes(record, record + sizeof record);
        std::fill(bytes.begin() + 12, bytes.begin() + 16, 0);
        return bytes;
    }

    RpcHandle channel[2] = {nullptr, nullptr};
    int raw = -1;
    bool ok = false;
};

// Pieces of a random message: strings with long plain stretches, runs and escape characters,
// between bytes of the same values and long integers that end the runs.
struct Piece {
    bool text;
    std::string characters;
    std::uint8_t byte;
};

std::vector<Piece> RandomPieces(std::mt19937& rng) {
    std::vector<Piece> pieces;
    const std::size_t count = 1 + rng() % 12;
    for (std::size_t p = 0; p < count; ++p) {
        if (rng() % 4 == 0) {
            pieces.push_back({false, {}, static_cast<std::uint8_t>("ab\x1b"[rng() % 3])});
            continue;
        }
        std::string text;
        const std::size_t length = rng() % 3 == 0 ? rng() % 2000 : rng() % 40;
        while (text.size() < length) {
            switch (rng() % 4) {
                case 0:
                    text.append(1 + rng() % 300, "ab\x1b"[rng() % 3]);
                    break;
                case 1:
                    text += '\x1b';
                    break;
                default:
                    for (std::size_t i = rng() % 600; i > 0; --i)
                        text += static_cast<char>('c' + (text.size() * 7 + i) % 19);
            }
        }
        text.resize(length);
        pieces.push_back({true, text, 0});
    }
    return pieces;
}

TEST(RpcStringPaths, StringCallsWriteWhatCharacterCallsWrite) {
    std::uint8_t started = 0xEE;
    NmpStartup(&started);
    std::mt19937 rng(20261214);
    for (int round = 0; round < 150; ++round) {
        Line strings, characters;
        ASSERT_TRUE(strings.ok && characters.ok);
        for (const Piece& piece : RandomPieces(rng)) {
            if (!piece.text) {
                RpcSByte(strings.channel, piece.byte);
                RpcSByte(characters.channel, piece.byte);
                RpcSLInt(strings.channel, piece.byte);
                RpcSLInt(characters.channel, piece.byte);
                continue;
            }
            RpcSStr(strings.channel, piece.characters.data(),
                    static_cast<std::uint32_t>(piece.characters.size()));
            for (char c : piece.characters)
                RpcSChar(characters.channel, static_cast<std::uint8_t>(c));
            ASSERT_EQ(strings.Record(), characters.Record()) << "round " << round;
        }
        std::uint8_t a = 0xEE, b = 0xEE;
        RpcSFlush(strings.channel, &a);
        RpcSFlush(characters.channel, &b);
        EXPECT_EQ(a, RpcOk);
        EXPECT_EQ(b, RpcOk);
        const Bytes wire = strings.Waiting();
        EXPECT_EQ(wire, characters.Waiting()) << "round " << round;
    }
    NmpCleanup(&started);
}

TEST(RpcStringPaths, StringReadsLeaveTheChannelAsCharacterReadsDo) {
    std::uint8_t started = 0xEE;
    NmpStartup(&started);
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        // The message, written once through a channel of its own.
        const std::vector<Piece> pieces = RandomPieces(rng);
        Bytes wire;
        {
            Line writer;
            ASSERT_TRUE(writer.ok);
            std::uint8_t status;
            for (const Piece& piece : pieces) {
                if (piece.text) {
                    RpcSStr(writer.channel, piece.characters.data(),
                            static_cast<std::uint32_t>(piece.characters.size()));
                } else {
                    RpcSByte(writer.channel, piece.byte);
                    RpcSLInt(writer.channel, piece.byte);
                }
            }
            RpcSFlush(writer.channel, &status);
            wire = writer.Waiting();
        }
        Line strings, characters;
        ASSERT_TRUE(strings.ok && characters.ok);
        for (Line* line : {&strings, &characters}) {
            std::uint8_t status;
            RpcSFlush(line->channel, &status);
            line->Waiting();
            ASSERT_EQ(::send(line->raw, wire.data(), wire.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(wire.size()));
        }
        for (const Piece& piece : pieces) {
            if (!piece.text) {
                std::uint8_t x = 0, y = 0;
                std::int32_t i = 0, j = 0;
                RpcRByte(strings.channel, &x);
                RpcRByte(characters.channel, &y);
                RpcRLInt(strings.channel, &i);
                RpcRLInt(characters.channel, &j);
                EXPECT_EQ(x, piece.byte);
                EXPECT_EQ(y, piece.byte);
                EXPECT_EQ(i, piece.byte);
                EXPECT_EQ(j, piece.byte);
                continue;
            }
            // Read in pieces of other lengths than written.
            std::size_t at = 0;
            while (at < piece.characters.size()) {
                const std::size_t n =
                    std::min<std::size_t>(1 + rng() % 700, piece.characters.size() - at);
                std::string got(n, '?'), one(n, '?');
                RpcRStr(strings.channel, got.data(), static_cast<std::uint32_t>(n));
                for (std::size_t i = 0; i < n; ++i) {
                    std::uint8_t c = 0;
                    RpcRChar(characters.channel, &c);
                    one[i] = static_cast<char>(c);
                }
                ASSERT_TRUE(got == piece.characters.substr(at, n)) << "round " << round;
                ASSERT_TRUE(one == got) << "round " << round;
                ASSERT_EQ(strings.Record(), characters.Record()) << "round " << round;
                at += n;
            }
        }
        std::uint8_t a = 0xEE, b = 0xEE;
        RpcRFlush(strings.channel, &a);
        RpcRFlush(characters.channel, &b);
        EXPECT_EQ(a, RpcOk);
        EXPECT_EQ(b, RpcOk);
    }
    NmpCleanup(&started);
}

// ---- packets that wait, bytes read ahead ----

// Full packets of the pattern the writer below produces: the n-th payload byte is 0x10 or 0x20.
Bytes FullPackets(int packets) {
    Bytes payload;
    for (int i = 0; i < packets * 256; ++i)
        payload.push_back(i % 2 == 0 ? 0x10 : 0x20);
    Bytes wire = Packets(payload);
    wire.resize(wire.size() - 2);  // no final packet yet
    return wire;
}

// Fills the packets; one byte more, as the pending run, makes the last of them go.
void WriteFullPackets(RpcHandle* channel, int packets) {
    for (int i = 0; i < packets * 256 + 1; ++i)
        RpcSByte(channel, i % 2 == 0 ? 0x10 : 0x20);
}

class RpcQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::uint8_t started = 0xEE;
        NmpStartup(&started);
        ASSERT_EQ(started, 0);
        line = std::make_unique<Line>();
        ASSERT_TRUE(line->ok);
    }
    void TearDown() override {
        line.reset();
        std::uint8_t status;
        NmpCleanup(&status);
    }
    std::unique_ptr<Line> line;
};

// Whatever ends or inspects a message part-way sends every packet that has filled, so the peer
// sees the bytes it would have seen had each gone out as it filled.
TEST_F(RpcQueueTest, PacketsThatFilledGoOutBeforeAnythingElse) {
    struct Case {
        const char* what;
        void (*act)(RpcHandle*);
        Bytes after;  // bytes behind the full packets
    };
    const std::vector<Case> cases = {
        {"query", [](RpcHandle* h) { EXPECT_EQ(StatusOf(h), RpcOk); }, {}},
        {"client reset",
         [](RpcHandle* h) {
             std::uint8_t status = 0xEE;
             RpcReset(h, &status);
             EXPECT_EQ(status, RpcOk);
         },
         {'\''}},
        {"close",
         [](RpcHandle* h) {
             std::uint8_t status = 0xEE;
             RpcClose(h, &status);
             EXPECT_EQ(status, RpcOk);
         },
         {}},
        {"flush",
         [](RpcHandle* h) {
             std::uint8_t status = 0xEE;
             RpcSFlush(h, &status);
             EXPECT_EQ(status, RpcOk);
         },
         {'$', 1, 0x10}},
    };
    for (const Case& c : cases) {
        for (int packets : {1, 2, 3, 5, 9, 300}) {
            TearDown();
            SetUp();
            std::thread answer;
            Bytes wire;
            // The peer reads as the packets come and answers a reset.
            answer = std::thread([&] {
                const std::size_t want = FullPackets(packets).size() + c.after.size();
                std::uint8_t buffer[8192];
                while (wire.size() < want) {
                    pollfd entry{line->raw, POLLIN, 0};
                    if (::poll(&entry, 1, 5000) != 1) break;
                    const ssize_t got = ::recv(line->raw, buffer, sizeof buffer, 0);
                    if (got <= 0) break;
                    wire.insert(wire.end(), buffer, buffer + got);
                }
                if (!c.after.empty() && c.after[0] == '\'') {
                    const std::uint8_t reset = '\'';
                    ::send(line->raw, &reset, 1, MSG_NOSIGNAL);
                }
            });
            WriteFullPackets(line->channel, packets);
            c.act(line->channel);
            answer.join();
            Bytes expected = FullPackets(packets);
            expected.insert(expected.end(), c.after.begin(), c.after.end());
            EXPECT_EQ(wire, expected) << c.what << ", " << packets << " packets";
        }
    }
}

TEST_F(RpcQueueTest, APeerGoneAfterTheFirstPacketFailsTheMessage) {
    WriteFullPackets(line->channel, 1);
    ::close(line->raw);
    line->raw = -1;
    WriteFullPackets(line->channel, 40);
    std::uint8_t status = 0xEE;
    RpcSFlush(line->channel, &status);
    EXPECT_EQ(status, RpcSocketError);
    RpcQueryInfo info{};
    RpcQuery(line->channel, &info, &status);
    EXPECT_EQ(status, RpcSocketError);
    EXPECT_NE(info.socketStatus, 0);
    EXPECT_EQ(info.direction, 1) << "a failed flush leaves the mode";
}

// Under a message limit, bytes that are read ahead have arrived: taking them later is no
// wait. A read that has to go to the socket still ends when the time is up.
TEST_F(RpcQueueTest, MessageLimitWithBytesReadAhead) {
    using Clock = std::chrono::steady_clock;
    constexpr auto Limit = std::chrono::milliseconds(200);
    std::uint8_t status = 0xEE;
    RpcSFlush(line->channel, &status);  // the channel turns to receive
    line->Waiting();
    quorin::rpc::SetMessageLimit(line->channel, static_cast<std::int32_t>(Limit.count()));

    // The whole message is there before the reader starts; the reader dawdles past the limit.
    Bytes message = FullPackets(3);
    message.insert(message.end(), {'$', 1, 0x55});
    ASSERT_EQ(::send(line->raw, message.data(), message.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size()));
    std::uint8_t b = 0;
    RpcRByte(line->channel, &b);
    std::this_thread::sleep_for(Limit + std::chrono::milliseconds(100));
    for (int i = 1; i < 3 * 256 + 1; ++i)
        RpcRByte(line->channel, &b);
    RpcRFlush(line->channel, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(b, 0x55);

    // The next message stops after two full packets: the reader takes them and is let go.
    RpcSFlush(line->channel, &status);
    line->Waiting();
    const Bytes part = FullPackets(2);
    ASSERT_EQ(::send(line->raw, part.data(), part.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(part.size()));
    const Clock::time_point start = Clock::now();
    int read = 0;
    for (; read < 3 * 256 && StatusOf(line->channel) == RpcOk; ++read)
        RpcRByte(line->channel, &b);
    const auto took = Clock::now() - start;
    RpcQueryInfo info{};
    RpcQuery(line->channel, &info, &status);
    EXPECT_EQ(status, RpcSocketError);
    EXPECT_EQ(info.socketStatus, 15);
    EXPECT_EQ(read, 2 * 256 + 1) << "every byte that came is read before the cut";
    EXPECT_GE(took, Limit - std::chrono::milliseconds(20));
    EXPECT_LT(took, Limit + std::chrono::seconds(1));
}

// Only the packet in hand travels to a child; a channel holding bytes read beyond it stays
// here, whole, and reads on.
TEST_F(RpcQueueTest, ChannelWithBytesReadAheadIsNotHandedOver) {
    std::uint8_t status = 0xEE;
    RpcSFlush(line->channel, &status);
    line->Waiting();
    Bytes message = FullPackets(1);
    message.insert(message.end(), {'$', 1, 0x55});
    ASSERT_EQ(::send(line->raw, message.data(), message.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size()));
    std::uint8_t b = 0;
    RpcRByte(line->channel, &b);
    EXPECT_EQ(b, 0x10);

    IpcPipe pipe;
    IpcPipCreate(&pipe, nullptr, &status);
    ASSERT_EQ(status, 0);
    RpcEndow(&pipe, line->channel, &status);
    EXPECT_EQ(status, 1);
    ASSERT_NE(line->channel[1], nullptr) << "the channel stays";
    IpcPipClose(&pipe, &status);

    for (int i = 1; i < 257; ++i)
        RpcRByte(line->channel, &b);
    RpcRFlush(line->channel, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(b, 0x55);
}

}  // namespace
