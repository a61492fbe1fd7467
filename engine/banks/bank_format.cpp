// The native bank file format: field encodings, blocks and index nodes.
#include "banks/bank_format.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

// Index node field offsets.
constexpr std::size_t NodeCountAt = 8;
constexpr std::size_t NodeKeysAt = 12;
constexpr std::size_t NodeDataAt = NodeKeysAt + IndexNodeKeys * BankKeySize;  // 172
constexpr std::size_t NodeChildAt = NodeDataAt + IndexNodeKeys * 4;           // 212
// The eleven child links from byte 212 end at 212 + 44 = 256, so the fields fill the block
// exactly.
static_assert(NodeChildAt + (IndexNodeKeys + 1) * 4 == BankBlockSize);

// On a little-endian host an index_node in memory is laid out byte for byte as the stored
// node, so that a node, written and read on every rewrite, is one copy each way.
constexpr bool NodeIsStoredLayout =
    std::endian::native == std::endian::little && std::is_trivially_copyable_v<index_node> &&
    sizeof(index_node) == BankBlockSize && offsetof(index_node, count) == NodeCountAt &&
    offsetof(index_node, keys) == NodeKeysAt && offsetof(index_node, data) == NodeDataAt &&
    offsetof(index_node, child) == NodeChildAt;

}  // namespace

// The code itself is the index into the table, and a code past its end gives 0 instead of reading
// outside it.
int CurrentFormatVersion(std::uint8_t type_code) {
    return type_code < RecordFormatVersion.size() ? RecordFormatVersion[type_code] : 0;
}

BankKey MakeBankKey(std::string_view name, std::uint8_t type_byte) {
    BankKey key;
    key.fill(' ');
    // The loop stops at 15 characters to leave the last byte for the type; a longer name is cut
    // without notice, so two names alike in their first 15 give the same key.
    for (std::size_t i = 0; i < name.size() && i < BankKeySize - 1; ++i)
        key[i] = static_cast<std::uint8_t>(name[i]);
    key[BankKeySize - 1] = type_byte;
    return key;
}

// Splits the bytes without judging them: comparing the stamp or following the link is left to the
// caller.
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
    if constexpr (NodeIsStoredLayout) {
        // Copies whatever the block holds, so a count outside 1..10 comes through unchanged, here
        // as in the field-by-field path below.
        std::memcpy(&node, bytes.data(), sizeof node);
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
    // Runs one past the keys, because a node with 10 keys has 11 children.
    for (std::size_t i = 0; i <= IndexNodeKeys; ++i)
        node.child[i] = LoadInt32(bytes, NodeChildAt + i * 4);
    return node;
}

// Either path writes all 256 bytes, unused key slots included, so nothing of the buffer's earlier
// content remains.
void EncodeIndexNode(const index_node& node, BlockBytes& bytes) {
    if constexpr (NodeIsStoredLayout) {
        std::memcpy(bytes.data(), &node, sizeof node);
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
    // The default member values give the zero keys and links; only count must be set, as a valid
    // node has at least one key.
    node.count = 1;
    return node;
}

}  // namespace quorin
