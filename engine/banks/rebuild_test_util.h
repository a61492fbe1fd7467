// Test-only: walks a whole bank file with the independent fixture reader (header, version
// index, every object index, every record chain) and reports what it holds and the first
// fault it meets, without any engine code. Also the shape of one index tree. Included by
// tests only.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "banks/bank_fixture_test_util.h"

namespace quorin::fixture {

inline std::string KeyText(const Key16& key) {
    std::string name(key.begin(), key.begin() + 15);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// One object as the file holds it; body is the record's first text after its head.
struct StoredObject {
    std::string label;
    std::string body;
    int first = 0;
};

// (version name, object name, type byte)
using ObjectId = std::tuple<std::string, std::string, int>;

struct WholeBank {
    std::string problem;  // empty when every node and every chain is sound
    Header header;
    std::map<ObjectId, StoredObject> objects;
    std::set<std::string> versions;
    std::map<std::string, int> version_roots;
    int nodes = 0;
};

namespace detail {

inline bool Below(const Key16& a, const Key16& b) {
    return std::memcmp(a.data(), b.data(), 16) < 0;
}

// In-order keys of one tree with their data links, dead keys left out; problem set on a
// bad frame, a link out of range, a node met twice or keys out of order.
inline void WalkNodes(const Bank& bank, int block, int level, std::set<int>& seen,
                      std::vector<std::pair<Key16, int>>& keys, std::string& problem, int& nodes) {
    if (!problem.empty()) return;
    if (block < 2 || block > bank.Blocks() || !seen.insert(block).second || level > 200) {
        problem = "bad or repeated node " + std::to_string(block);
        return;
    }
    ++nodes;
    const Node node = ReadNode(bank, block);
    if (node.lead0 != 0 || node.lead1 != 0 || node.count < 1 || node.count > 10) {
        problem = "bad node frame at " + std::to_string(block);
        return;
    }
    for (int i = 0; i <= node.count; ++i) {
        const int child = node.child[static_cast<std::size_t>(i)];
        if (child < 0 || child > bank.Blocks()) {
            problem = "child link out of range at " + std::to_string(block);
            return;
        }
        if (child != 0) WalkNodes(bank, child, level + 1, seen, keys, problem, nodes);
        if (i == node.count) break;
        const int data = node.data[static_cast<std::size_t>(i)];
        if (data < 0 || data > bank.Blocks()) {
            problem = "data link out of range at " + std::to_string(block);
            return;
        }
        if (data > 0) keys.emplace_back(node.keys[static_cast<std::size_t>(i)], data);
    }
}

inline std::vector<std::pair<Key16, int>> TreeKeys(const Bank& bank, int root, std::set<int>& seen,
                                                   std::string& problem, int& nodes) {
    std::vector<std::pair<Key16, int>> keys;
    if (root != 0) WalkNodes(bank, root, 1, seen, keys, problem, nodes);
    for (std::size_t i = 1; i < keys.size() && problem.empty(); ++i)
        if (!Below(keys[i - 1].first, keys[i].first)) problem = "keys out of order";
    return keys;
}

// A text whose stored length cannot be trusted: at most what a chain can hold is read.
inline std::string BoundedText(RecordReader& r) {
    const std::int32_t length = r.Int32();
    if (length < 0 || length > 4000 * kData) {
        r.ok = false;
        return {};
    }
    return r.Bytes(length);
}

}  // namespace detail

// Reads every object whose record is a format mark, its key, a label, a date and one text.
inline WholeBank ReadWholeBank(const Bank& bank) {
    WholeBank whole;
    if (bank.Blocks() < 1) {
        whole.problem = "no header";
        return whole;
    }
    whole.header = ReadHeader(bank);
    if (whole.header.block_count != bank.Blocks()) whole.problem = "header block count";
    std::set<int> seen;
    std::string problem;
    auto versions = detail::TreeKeys(bank, whole.header.root, seen, problem, whole.nodes);
    for (const auto& [version_key, object_root] : versions) {
        const std::string version = KeyText(version_key);
        whole.versions.insert(version);
        whole.version_roots[version] = object_root;
        auto objects = detail::TreeKeys(bank, object_root, seen, problem, whole.nodes);
        for (const auto& [key, first] : objects) {
            RecordReader r(bank, first);
            StoredObject object;
            object.first = first;
            const int mark = r.Byte();
            const int marker = r.Byte();
            const Key16 stored = r.Key();
            object.label = detail::BoundedText(r);
            r.Int32();
            object.body = detail::BoundedText(r);
            if (!r.ok || marker != 255 || mark < 0 || stored != key || bank.Stamp(first) <= 0) {
                if (problem.empty()) problem = "broken record " + KeyText(key);
                continue;
            }
            whole.objects[{version, KeyText(key), key[15]}] = object;
        }
    }
    if (whole.problem.empty()) whole.problem = problem;
    return whole;
}

// Node key counts level by level (level 1 first), each level left to right.
inline void TreeLevels(const Bank& bank, int block, std::size_t level,
                       std::vector<std::vector<int>>& levels) {
    if (block <= 0 || block > bank.Blocks() || level > 100) return;
    const Node node = ReadNode(bank, block);
    if (levels.size() <= level) levels.resize(level + 1);
    levels[level].push_back(node.count);
    for (int i = 0; i <= node.count && i <= 10; ++i)
        TreeLevels(bank, node.child[static_cast<std::size_t>(i)], level + 1, levels);
}

inline std::vector<std::vector<int>> TreeShape(const Bank& bank, int root) {
    std::vector<std::vector<int>> levels;
    TreeLevels(bank, root, 0, levels);
    return levels;
}

}  // namespace quorin::fixture
