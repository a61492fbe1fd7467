// Frames: texts of any bytes up to the limit kept exactly, damage found in any frame.
#include "platform/dde/wire.h"

#include <gtest/gtest.h>

#include <random>

namespace quorin::dde {
namespace {

TEST(DdeFrames, RoundTripKeepsEveryByte) {
    Frame f;
    f.kind = FrameKind::Poke;
    f.transaction = 0xA1B2C3D4;
    f.fields = {"R1C1", std::string("a\0\xff\r\n", 5), ""};
    std::string bytes;
    ASSERT_TRUE(EncodeFrame(f, bytes));
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x04\xA1\xB2\xC3\xD4", 5));  // big-endian
    std::string two = bytes + bytes;
    Frame g;
    ASSERT_EQ(DecodeFrame(two, g), DecodeResult::Frame);
    EXPECT_EQ(g.kind, FrameKind::Poke);
    EXPECT_EQ(g.transaction, f.transaction);
    EXPECT_EQ(g.fields, f.fields);
    EXPECT_EQ(two, bytes);
    // Arriving a byte at a time it waits for the whole frame.
    std::string partial;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        partial.push_back(bytes[i]);
        ASSERT_EQ(DecodeFrame(partial, g), DecodeResult::NeedMore) << i;
    }
}

TEST(DdeFrames, LargestTextPassesAndALargerOneIsRefused) {
    Frame f;
    f.kind = FrameKind::Ack;
    f.fields = {std::string(MaxText, 'x')};
    f.fields[0][MaxText / 2] = '\0';
    std::string bytes;
    ASSERT_TRUE(EncodeFrame(f, bytes));
    Frame g;
    ASSERT_EQ(DecodeFrame(bytes, g), DecodeResult::Frame);
    EXPECT_EQ(g.fields[0], f.fields[0]);
    f.fields[0].push_back('y');
    std::string none;
    EXPECT_FALSE(EncodeFrame(f, none));
    EXPECT_TRUE(none.empty());
}

TEST(DdeFrames, DamageIsFound) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unknown kind", std::string("\x63\0\0\0\1\0\0\0\0", 9)},
        {"body past the limit", std::string("\x02\0\0\0\1\x7f\xff\xff\xff", 9)},
        {"field longer than the body", std::string("\x02\0\0\0\1\0\0\0\5\0\0\0\x09x", 14)},
        {"field length cut short", std::string("\x02\0\0\0\1\0\0\0\2\0\0", 11)},
    };
    for (const auto& c : cases) {
        std::string b = c.bytes;
        Frame f;
        EXPECT_EQ(DecodeFrame(b, f), DecodeResult::Damaged) << c.what;
    }
    // Random bytes give frames, damage or a wait, never a crash or a read past the buffer.
    std::mt19937 rng(66);
    for (int round = 0; round < 3000; ++round) {
        std::string b(rng() % 64, '\0');
        for (char& c : b)
            c = static_cast<char>(rng());
        if (!b.empty() && round % 2) b[0] = static_cast<char>(1 + rng() % 9);
        Frame f;
        for (int i = 0; i < 8 && DecodeFrame(b, f) == DecodeResult::Frame; ++i) {
        }
    }
}

}  // namespace
}  // namespace quorin::dde
