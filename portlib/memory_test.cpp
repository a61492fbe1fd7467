/*
 * Pins down what a caller of the C interface gets from the memory calls and the byte-order calls.
 * Each test builds its own input in local variables, so none depends on another having run. Edge
 * cases stand beside the plain ones: flag zero, size zero, a search length that stops short of the
 * match, and bytes from 0x80 up.
 */
#include "portlib/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <string>

#include "portlib/byte_order.h"

namespace {

TEST(MemoryCalls, AllocWithFlagZeroGivesNullAndAllocatesNothing) {
    // Starts as its own address, which is not null, so a call that left the pointer untouched
    // would fail the next check.
    void* block = &block;
    MemAlloc(0, 100, &block);
    EXPECT_EQ(block, nullptr);
    MemAlloc(1, 100, &block);
    // ASSERT ends the test on a null block, before memset would write through it.
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 100);  // the whole block is usable
    MemFree(block);
    MemAlloc(1, 0, &block);
    EXPECT_NE(block, nullptr);  // an empty block is not "no memory"
    MemFree(block);
}

TEST(MemoryCalls, AvailReportsFixedFigures) {
    std::uint32_t largest = 0;
    std::uint32_t total = 0;
    MemAvail(0, &largest, &total);
    EXPECT_EQ(largest, 65536u);
    EXPECT_EQ(total, 16777216u);
}

TEST(MemoryCalls, FindGivesTheFirstOffsetOrTheLength) {
    const std::string text = "abcabc\xF0";
    EXPECT_EQ(MemFind(text.data(), 6, 'c'), 2u);
    EXPECT_EQ(MemFind(text.data(), 6, 'z'), 6u);
    EXPECT_EQ(MemFind(text.data(), 2, 'c'), 2u);  // beyond the length does not count
    EXPECT_EQ(MemFind(text.data(), 7, 0xF0), 6u);
    // Length 0 is returned before any search, although 'a' stands at offset 0.
    EXPECT_EQ(MemFind(text.data(), 0, 'a'), 0u);
}

// Bytes 0x80 to 0xFF select the upper half of the table, never memory in front of it.
TEST(MemoryCalls, XlateIndexesTheTableWithTheUnsignedByte) {
    std::array<std::uint8_t, 256> table{};
    // Entry i holds 255 - i, so 0x41 (65) becomes 190, which is 0xBE.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    std::array<std::uint8_t, 6> bytes = {0x00, 0x41, 0x7F, 0x80, 0xC9, 0xFF};
    MemXlate(bytes.data(), bytes.size(), table.data());
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 6>{0xFF, 0xBE, 0x80, 0x7F, 0x36, 0x00}));
}

TEST(ByteOrderCalls, EachCallReversesItsWidthAndIsItsOwnInverse) {
    std::array<std::uint8_t, 8> start{};
    std::iota(start.begin(), start.end(), 1);
    struct Case {
        void (*call)(void*);
        std::array<std::uint8_t, 8> once;
    };
    // The bytes past each call's width keep their starting values, which shows that the call stays
    // within it.
    const Case cases[] = {
        {MchUnvWord, {2, 1, 3, 4, 5, 6, 7, 8}},
        {MchUnvLong, {4, 3, 2, 1, 5, 6, 7, 8}},
        {MchUnvSReal, {4, 3, 2, 1, 5, 6, 7, 8}},
        {MchUnvLReal, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        auto bytes = start;
        c.call(bytes.data());
        EXPECT_EQ(bytes, c.once);
        c.call(bytes.data());
        EXPECT_EQ(bytes, start);
    }
}

TEST(ByteOrderCalls, LongBecomesBigEndian) {
    std::uint32_t value = 0x01020304;
    MchUnvLong(&value);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

}  // namespace
