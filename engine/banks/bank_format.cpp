// The native bank file format: field encodings, blocks and index nodes.
#include "banks/bank_format.h"

#include <bit>
#include <cstring>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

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

// The keys lie side by side in the node as in the block, and on a little-endian host so do the
// counts and links: a node moves in four copies instead of field by field (a node is written
// once for every new object).
constexpr bool NativeLittle = std::endian::native == std::endian::little;
static_assert(sizeof(index_node::lead) == NodeCountAt && sizeof(index_node::count) == 4);
static_assert(sizeof(index_node::keys) == IndexNodeKeys * BankKeySize);
static_assert(sizeof(index_node::data) == IndexNodeKeys * 4);
static_assert(sizeof(index_node::child) == (IndexNodeKeys + 1) * 4);

index_node DecodeIndexNode(const BlockBytes& bytes) {
    index_node node;
    if constexpr (NativeLittle) {
        std::memcpy(node.lead, bytes.data(), sizeof node.lead);
        std::memcpy(&node.count, bytes.data() + NodeCountAt, sizeof node.count);
        std::memcpy(node.keys.data(), bytes.data() + NodeKeysAt, sizeof node.keys);
        std::memcpy(node.data.data(), bytes.data() + NodeDataAt, sizeof node.data);
        std::memcpy(node.child.data(), bytes.data() + NodeChildAt, sizeof node.child);
        return node;
    }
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
    if constexpr (NativeLittle) {
        std::memcpy(bytes.data(), node.lead, sizeof node.lead);
        std::memcpy(bytes.data() + NodeCountAt, &node.count, sizeof node.count);
        std::memcpy(bytes.data() + NodeKeysAt, node.keys.data(), sizeof node.keys);
        std::memcpy(bytes.data() + NodeDataAt, node.data.data(), sizeof node.data);
        std::memcpy(bytes.data() + NodeChildAt, node.child.data(), sizeof node.child);
        return;
    }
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
