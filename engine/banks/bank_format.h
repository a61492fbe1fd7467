// The native bank file format: 256-byte blocks, record chains, index nodes and keys, and the
// one little-endian byte reader/writer through which every stored field passes. Owns no
// state and touches no file; the block layer (record_io) does the I/O.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace quorin {

inline constexpr int BankBlockSize = 256;
inline constexpr int BlockHeadSize = 8;                              // owner stamp and next link
inline constexpr int BlockDataSize = BankBlockSize - BlockHeadSize;  // 248
inline constexpr int MaxChainBlocks = 4000;
inline constexpr int IndexNodeKeys = 10;
inline constexpr int BankKeySize = 16;
inline constexpr std::int32_t MaxBlockNumber = 2147483647;
inline constexpr std::int32_t MaxOwnerStamp = 2147483647;
inline constexpr std::uint8_t FormatMarkByte = 255;
inline constexpr int CurrentBankFormat = 3;  // written by this engine; 0..3 are readable

// Object type codes. Odd codes are the documentation of the even type below them.
inline constexpr std::uint8_t TypeVersion = 0;
inline constexpr std::uint8_t TypeSeries = 2;
inline constexpr std::uint8_t TypeMatrix = 4;
inline constexpr std::uint8_t TypeModel = 6;
inline constexpr std::uint8_t TypeEquation = 8;
inline constexpr std::uint8_t TypeMetric = 10;
inline constexpr std::uint8_t TypeList = 12;
inline constexpr std::uint8_t TypeProcedure = 14;
inline constexpr std::uint8_t TypeFunction = 16;
inline constexpr std::uint8_t TypeTemplate = 18;
inline constexpr std::uint8_t TypeSyntax = 20;
inline constexpr std::uint8_t TypeError = 22;
inline constexpr std::uint8_t TypeHelp = 24;
inline constexpr std::uint8_t TypeMsg = 26;
inline constexpr std::uint8_t TypeStructure = 28;
inline constexpr std::uint8_t TypeAny = 30;              // never stored live; any type in searches
inline constexpr std::uint8_t DeadVersionKeyByte = 255;  // read as TypeAny

// Highest record format version a reader accepts for a type code (0..30); also what
// writers store. 0 for codes outside the table.
int CurrentFormatVersion(std::uint8_t type_code);

using BlockBytes = std::array<std::uint8_t, BankBlockSize>;

// An index or object key: 15 name characters, blank padded, then the type byte. Keys
// compare as unsigned bytes, all 16 of them (std::array's ordering does exactly that).
using BankKey = std::array<std::uint8_t, BankKeySize>;

// Upper-cases nothing: the name is stored as given, cut to 15 characters and blank padded.
BankKey MakeBankKey(std::string_view name, std::uint8_t type_byte);
inline std::uint8_t KeyTypeByte(const BankKey& key) {
    return key[BankKeySize - 1];
}

// ---- Little-endian fields ----------------------------------------------------------------
// The only place where stored integers and reals are encoded. Each call requires the field
// to lie inside the span; a field that does not is read as 0 and never written.

// Defined here so that the callers' loops over a block's fields compile to plain loads and
// stores.

namespace bank_fields {

inline bool FieldInside(std::size_t size, std::size_t offset, std::size_t width) {
    assert(width >= 1 && width <= 8);  // one std::uint64_t holds a field
    bool inside = offset <= size && width <= size - offset;
    assert(inside);
    return inside;
}

// On a little-endian host the field's bytes are the low bytes of its value in memory, so
// that a field is one load or store rather than a loop over its bytes.
inline std::uint64_t LoadLittle(std::span<const std::uint8_t> bytes, std::size_t offset,
                                int width) {
    if (!FieldInside(bytes.size(), offset, static_cast<std::size_t>(width))) return 0;
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes.data() + offset, static_cast<std::size_t>(width));
        return value;
    }
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

inline void StoreLittle(std::span<std::uint8_t> bytes, std::size_t offset, int width,
                        std::uint64_t value) {
    if (!FieldInside(bytes.size(), offset, static_cast<std::size_t>(width))) return;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes.data() + offset, &value, static_cast<std::size_t>(width));
        return;
    }
    for (int i = 0; i < width; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

}  // namespace bank_fields

inline std::uint8_t LoadByte(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bank_fields::LoadLittle(bytes, offset, 1));
}
inline std::int16_t LoadInt16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bank_fields::LoadLittle(bytes, offset, 2)));
}
inline std::uint32_t LoadWord32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bank_fields::LoadLittle(bytes, offset, 4));
}
inline std::int32_t LoadInt32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(LoadWord32(bytes, offset));
}
inline double LoadReal(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<double>(bank_fields::LoadLittle(bytes, offset, 8));
}

inline void StoreByte(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t value) {
    bank_fields::StoreLittle(bytes, offset, 1, value);
}
inline void StoreInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
    bank_fields::StoreLittle(bytes, offset, 2, static_cast<std::uint16_t>(value));
}
inline void StoreWord32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    bank_fields::StoreLittle(bytes, offset, 4, value);
}
inline void StoreInt32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    StoreWord32(bytes, offset, static_cast<std::uint32_t>(value));
}
inline void StoreReal(std::span<std::uint8_t> bytes, std::size_t offset, double value) {
    bank_fields::StoreLittle(bytes, offset, 8, std::bit_cast<std::uint64_t>(value));
}

// ---- Blocks ------------------------------------------------------------------------------

// One block of a record chain.
struct data_block {
    std::int32_t stamp = 0;  // owner stamp, the same in every block of one record
    std::int32_t link = 0;   // next block of the chain, 0 in the last
    std::array<std::uint8_t, BlockDataSize> data{};
};

data_block DecodeDataBlock(const BlockBytes& bytes);
void EncodeDataBlock(const data_block& block, BlockBytes& bytes);

// One node of either index level. Keys, data links and child links are held 0-based here:
// keys[i] and data[i] are the node's key i+1; child[i] leads to the keys between key i and
// key i+1 (child[0] below key 1, child[count] above the last key).
struct index_node {
    std::int32_t lead[2] = {0, 0};  // 0 in a valid node
    std::int32_t count = 0;         // 1..10 in a valid node
    std::array<BankKey, IndexNodeKeys> keys{};
    std::array<std::int32_t, IndexNodeKeys> data{};
    std::array<std::int32_t, IndexNodeKeys + 1> child{};
};

index_node DecodeIndexNode(const BlockBytes& bytes);
void EncodeIndexNode(const index_node& node, BlockBytes& bytes);
// The node a bad node is reset to: one zero key with no links.
index_node EmptyIndexNode();

// ---- Field placement ---------------------------------------------------------------------

// Whether an item of width bytes (2, 4, 8 or 16) still fits at this data position; items
// never straddle two blocks. A byte fits while the position is below 248.
inline bool ItemFits(int position, int width) {
    return position + width <= BlockDataSize;
}

// ---- Other encodings ---------------------------------------------------------------------

// (year - 1980) * 512 + month * 32 + day, stored as an int32.
inline std::int32_t PackDate(int year, int month, int day) {
    return (year - 1980) * 512 + month * 32 + day;
}

// The owner stamp after this one: stamps are positive and wrap to 1.
inline std::int32_t NextOwnerStamp(std::int32_t stamp) {
    return stamp >= 1 && stamp < MaxOwnerStamp ? stamp + 1 : 1;
}

}  // namespace quorin
