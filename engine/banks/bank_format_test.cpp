/*
 * Checks the engine's encoding of bank fields, blocks, index nodes and keys against known bytes
 * and against the separate fixture code. The layout tests encode with the engine, read the bytes
 * back with the fixture's readers, and then decode with the engine again, so a mistake made alike
 * in its encoder and decoder still shows. The key tests compare MakeBankKey with the fixture's
 * Key, and the descents' comparison functions with the array's own ordering. The rest cover owner
 * stamps, format versions and packed dates. The tests share no state of their own; each builds its
 * data afresh.
 */
#include "banks/bank_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/key_order.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

TEST(BankFormatFields, IntegersAreLittleEndianTwosComplement) {
    std::array<std::uint8_t, 16> bytes{};
    StoreInt32(bytes, 0, -2);
    StoreInt16(bytes, 4, 0x1234);
    // Offset 6 is not a multiple of 4: fields may start at any byte.
    StoreWord32(bytes, 6, 0xA1B2C3D4u);
    EXPECT_EQ(
        (std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10)),
        (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(LoadInt32(bytes, 0), -2);
    EXPECT_EQ(LoadInt16(bytes, 4), 0x1234);
    EXPECT_EQ(LoadWord32(bytes, 6), 0xA1B2C3D4u);
    // Replaces only bytes 0 and 1 with FF FF; the load must extend the sign to give -1 and not
    // 65535.
    StoreInt16(bytes, 0, -1);
    EXPECT_EQ(LoadInt16(bytes, 0), -1);
}

TEST(BankFormatFields, RealsAreIeeeDoublesAndKeepTheMissingValue) {
    std::array<std::uint8_t, 8> bytes{};
    // Exact equality is right here, since the bits are carried over and never recalculated.
    for (double value : {0.0, -1.5, 1.0e15, 3.141592653589793}) {
        StoreReal(bytes, 0, value);
        EXPECT_EQ(fixture::GetReal(bytes.data()), value);
        EXPECT_EQ(LoadReal(bytes, 0), value);
    }
    StoreReal(bytes, 0, 1.0);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(BankFormatBlocks, DataBlockLayout) {
    data_block block;
    block.stamp = 77;
    block.link = 12;
    block.data[0] = 0xAA;
    // The first and last data bytes must land at 8 and 255 of the block, which fixes both ends of
    // the data area.
    block.data[247] = 0xBB;
    BlockBytes bytes{};
    EncodeDataBlock(block, bytes);
    EXPECT_EQ(fixture::Get32(bytes.data()), 77);
    EXPECT_EQ(fixture::Get32(bytes.data() + 4), 12);
    EXPECT_EQ(bytes[8], 0xAA);
    EXPECT_EQ(bytes[255], 0xBB);
    data_block back = DecodeDataBlock(bytes);
    EXPECT_EQ(back.stamp, 77);
    EXPECT_EQ(back.link, 12);
    EXPECT_EQ(back.data, block.data);
}

TEST(BankFormatBlocks, IndexNodeFieldsLieAtTheirOffsets) {
    index_node node;
    // Lead words other than 0 (a bad node) and a negative link are carried byte for byte.
    node.lead[0] = 0x01020304;
    node.lead[1] = -2;
    node.count = 3;
    for (int i = 0; i < 3; ++i) {
        node.keys[i] = MakeBankKey(std::string(1, static_cast<char>('A' + i)), TypeSeries);
        node.data[i] = 10 + i;
    }
    for (int i = 0; i <= 10; ++i)
        node.child[i] = 100 + i;
    // The last child link fills bytes 252 to 255, so a node laid out too long or too short would
    // lose it.
    node.child[10] = -100;
    BlockBytes bytes{};
    EncodeIndexNode(node, bytes);

    fixture::Bank bank;
    // At(2) grows the empty bank to two blocks, and the node goes into the second, from byte 256.
    std::copy(bytes.begin(), bytes.end(), bank.At(2));
    fixture::Node read = fixture::ReadNode(bank, 2);
    EXPECT_EQ(read.lead0, 0x01020304);
    EXPECT_EQ(read.lead1, -2);
    EXPECT_EQ(read.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.keys[i], fixture::Key(std::string(1, static_cast<char>('A' + i)), 2));
        EXPECT_EQ(read.data[i], 10 + i);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(read.child[i], 100 + i);
    EXPECT_EQ(read.child[10], -100);

    index_node back = DecodeIndexNode(bytes);
    EXPECT_EQ(back.lead[0], 0x01020304);
    EXPECT_EQ(back.lead[1], -2);
    EXPECT_EQ(back.count, 3);
    EXPECT_EQ(back.keys, node.keys);
    EXPECT_EQ(back.data, node.data);
    EXPECT_EQ(back.child, node.child);
}

// Every byte of a node block, whatever it holds, is read into its field and written back.
TEST(BankFormatBlocks, AnIndexNodeBlockReadsAndWritesBackByteForByte) {
    BlockBytes bytes{};
    // As 7 is odd, the 256 positions get 256 different values, so a byte moved to any other place
    // changes the result. The subtraction wraps below zero: position 37 gives 252.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(255 - 7 * i);
    const index_node node = DecodeIndexNode(bytes);
    EXPECT_EQ(node.lead[0], LoadInt32(bytes, 0));
    EXPECT_EQ(node.lead[1], LoadInt32(bytes, 4));
    EXPECT_EQ(node.count, LoadInt32(bytes, 8));
    for (std::size_t i = 0; i < IndexNodeKeys; ++i) {
        EXPECT_TRUE(std::equal(node.keys[i].begin(), node.keys[i].end(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(12 + 16 * i)));
        EXPECT_EQ(node.data[i], LoadInt32(bytes, 172 + 4 * i));
    }
    for (std::size_t i = 0; i <= IndexNodeKeys; ++i)
        EXPECT_EQ(node.child[i], LoadInt32(bytes, 212 + 4 * i));
    BlockBytes back{};
    EncodeIndexNode(node, back);
    EXPECT_EQ(back, bytes);
}

TEST(BankFormatKeys, NamesArePaddedWithBlanksAndCutAtFifteen) {
    BankKey key = MakeBankKey("GDP", TypeSeries);
    EXPECT_EQ(key, fixture::Key("GDP", 2));
    // Of these 17 characters P and Q are dropped, and the type still goes into byte 15.
    BankKey long_key = MakeBankKey("ABCDEFGHIJKLMNOPQ", TypeList);
    EXPECT_EQ(long_key, fixture::Key("ABCDEFGHIJKLMNO", 12));
    EXPECT_EQ(KeyTypeByte(long_key), TypeList);
}

TEST(BankFormatKeys, OrderIsUnsignedBytesNameFirstThenType) {
    // The accented bytes are above 127, so a comparison of signed characters would put that key
    // first instead of last.
    std::vector<BankKey> keys = {
        MakeBankKey("\xE9T\xC9", TypeSeries), MakeBankKey("GDP", TypeSeries + 1),
        MakeBankKey("GDP", TypeSeries),       MakeBankKey("GD", TypeMatrix),
        MakeBankKey("ZZ", TypeSeries),
    };
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys[0], MakeBankKey("GD", TypeMatrix));  // blank (32) sorts below 'P'
    EXPECT_EQ(keys[1], MakeBankKey("GDP", TypeSeries));
    EXPECT_EQ(keys[2], MakeBankKey("GDP", TypeSeries + 1));  // documentation right after
    EXPECT_EQ(keys[3], MakeBankKey("ZZ", TypeSeries));
    EXPECT_EQ(keys[4], MakeBankKey("\xE9T\xC9", TypeSeries));  // 0xE9 above every ASCII
}

// The descents' comparison must order keys exactly as the keys' own ordering: a pair that
// differs at any one byte, in either half, with bytes above 127, and equal keys.
TEST(BankFormatKeys, TheDescentsComparisonKeepsTheKeysOrder) {
    // The second key is 15 blanks and a type of 0, the key of an empty name.
    std::vector<BankKey> keys = {MakeBankKey("GDP", TypeSeries), MakeBankKey("", 0)};
    // Each of the 16 positions, the type byte included, gets 7 values, none equal to the byte it
    // replaces. With the two keys above that makes 114 keys.
    for (int at = 0; at < BankKeySize; ++at) {
        for (const std::uint8_t byte : {0x00, 0x01, 0x20, 0x7F, 0x80, 0xE9, 0xFF}) {
            BankKey key = MakeBankKey("S0000123ABCDEFG", TypeSeries);
            key[static_cast<std::size_t>(at)] = byte;
            keys.push_back(key);
        }
    }
    for (const BankKey& a : keys) {
        // Takes every pair in both orders, and each key with itself, so the sign of the result and
        // the equal case are covered.
        for (const BankKey& b : keys) {
            // Built from the array's less-than alone, and CompareKeys must return exactly -1, 0 or
            // 1, not just the right sign.
            const int expected = a < b ? -1 : (b < a ? 1 : 0);
            EXPECT_EQ(CompareKeys(a, b), expected);
            EXPECT_EQ(KeyBefore(a, b), a < b);
            EXPECT_EQ(SameKey(a, b), a == b);
        }
    }
}

TEST(BankFormatStamps, OwnerStampsArePositiveAndWrapToOne) {
    // 0 and negative values are not valid stamps, and they lead to 1 just as the largest stamp
    // does.
    EXPECT_EQ(NextOwnerStamp(0), 1);
    EXPECT_EQ(NextOwnerStamp(41), 42);
    EXPECT_EQ(NextOwnerStamp(MaxOwnerStamp), 1);
    EXPECT_EQ(NextOwnerStamp(-7), 1);
}

TEST(BankFormatVersions, CurrentVersionsByType) {
    InitCharTables();
    EXPECT_EQ(CurrentFormatVersion(TypeSeries), 3);
    // A documentation type has its own entry in the table, here equal to that of its object.
    EXPECT_EQ(CurrentFormatVersion(TypeSeries + 1), 3);
    EXPECT_EQ(CurrentFormatVersion(TypeEquation), 5);
    EXPECT_EQ(CurrentFormatVersion(TypeProcedure), 4);
    EXPECT_EQ(CurrentFormatVersion(TypeFunction), 7);
    EXPECT_EQ(CurrentFormatVersion(TypeSyntax), 4);
    // Type codes end at 30, so 31 is the first code outside the table.
    EXPECT_EQ(CurrentFormatVersion(31), 0);
    EXPECT_EQ(CurrentFormatVersion(255), 0);
}

TEST(BankFormatDates, PackedDate) {
    // The year adds nothing in 1980, which leaves 1 * 32 + 1 = 33.
    EXPECT_EQ(PackDate(1980, 1, 1), 33);
    // 2024 is 44 years after 1980, so the packed value is 22528 + 64 + 29 = 22621.
    EXPECT_EQ(PackDate(2024, 2, 29), 44 * 512 + 2 * 32 + 29);
}

}  // namespace
}  // namespace quorin
