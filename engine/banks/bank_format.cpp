// The native bank file format: field encodings, blocks and index nodes.
#include "banks/bank_format.h"

#include <bit>
#include <cassert>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

bool FieldInside(std::size_t size, std::size_t offset, std::size_t width) {
    bool inside = offset <= size && width <= size - offset;
    assert(inside);
    return inside;
}

std::uint64_t LoadLittle(std::span<const std::uint8_t> bytes, std::size_t offset, int width) {
    if (!FieldInside(bytes.size(), offset, static_cast<std::size_t>(width))) return 0;
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

void StoreLittle(std::span<std::uint8_t> bytes, std::size_t offset, int width,
                 std::uint64_t value) {
    if (!FieldInside(bytes.size(), offset, static_cast<std::size_t>(width))) return;
    for (int i = 0; i < width; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// Index node field offsets.
constexpr std::size_t NodeCountAt = 8;
constexpr std::size_t NodeKeysAt = 12;
constexpr std::size_t NodeDataAt = NodeKeysAt + IndexNodeKeys * BankKeySize;  // 172
constexpr std::size_t NodeChildAt = NodeDataAt + IndexNodeKeys * 4;           // 212
static_assert(NodeChildAt + (IndexNodeKeys + 1) * 4 == BankBlockSize);

}  // namespace

int CurrentFormatVersion(std::uint8_t type_code) {
    return type_code < RecordFormatVersion.size() ? RecordFormatVersion[type_code] : 0;
}

BankKey MakeBankKey(std::string_view name, std::uint8_t type_byte) {
    BankKey key;
    key.fill(' ');
    for (std::size_t i = 0; i < name.size() && i < BankKeySize - 1; ++i)
        key[i] = static_cast<std::uint8_t>(name[i]);
    key[BankKeySize - 1] = type_byte;
    return key;
}

std::uint8_t LoadByte(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(LoadLittle(bytes, offset, 1));
}
std::int16_t LoadInt16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(LoadLittle(bytes, offset, 2)));
}
std::int32_t LoadInt32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(LoadWord32(bytes, offset));
}
std::uint32_t LoadWord32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(LoadLittle(bytes, offset, 4));
}
double LoadReal(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<double>(LoadLittle(bytes, offset, 8));
}

void StoreByte(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t value) {
    StoreLittle(bytes, offset, 1, value);
}
void StoreInt16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
    StoreLittle(bytes, offset, 2, static_cast<std::uint16_t>(value));
}
void StoreInt32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    StoreWord32(bytes, offset, static_cast<std::uint32_t>(value));
}
void StoreWord32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    StoreLittle(bytes, offset, 4, value);
}
void StoreReal(std::span<std::uint8_t> bytes, std::size_t offset, double value) {
    StoreLittle(bytes, offset, 8, std::bit_cast<std::uint64_t>(value));
}

data_block DecodeDataBlock(const BlockBytes& bytes) {
    data_block block;
    block.stamp = LoadInt32(bytes, 0);
    block.link = LoadInt32(bytes, 4);
    std::copy(bytes.begin() + BlockHeadSize, bytes.end(), block.data.begin());
    return block;
}

void EncodeDataBlock(const data_block& block, BlockBytes& bytes) {
    StoreInt32(bytes, 0, block.stamp);
    StoreInt32(bytes, 4, block.link);
    std::copy(block.data.begin(), block.data.end(), bytes.begin() + BlockHeadSize);
}

index_node DecodeIndexNode(const BlockBytes& bytes) {
    index_node node;
    node.lead[0] = LoadInt32(bytes, 0);
    node.lead[1] = LoadInt32(bytes, 4);
    node.count = LoadInt32(bytes, NodeCountAt);
    for (std::size_t i = 0; i < IndexNodeKeys; ++i) {
        auto from = bytes.begin() + static_cast<std::ptrdiff_t>(NodeKeysAt + i * BankKeySize);
        std::copy(from, from + BankKeySize, node.keys[i].begin());
        node.data[i] = LoadInt32(bytes, NodeDataAt + i * 4);
    }
    for (std::size_t i = 0; i <= IndexNodeKeys; ++i)
        node.child[i] = LoadInt32(bytes, NodeChildAt + i * 4);
    return node;
}

void EncodeIndexNode(const index_node& node, BlockBytes& bytes) {
    StoreInt32(bytes, 0, node.lead[0]);
    StoreInt32(bytes, 4, node.lead[1]);
    StoreInt32(bytes, NodeCountAt, node.count);
    for (std::size_t i = 0; i < IndexNodeKeys; ++i) {
        std::copy(node.keys[i].begin(), node.keys[i].end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(NodeKeysAt + i * BankKeySize));
        StoreInt32(bytes, NodeDataAt + i * 4, node.data[i]);
    }
    for (std::size_t i = 0; i <= IndexNodeKeys; ++i)
        StoreInt32(bytes, NodeChildAt + i * 4, node.child[i]);
}

index_node EmptyIndexNode() {
    index_node node;
    node.count = 1;
    return node;
}

}  // namespace quorin
