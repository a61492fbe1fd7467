// The descent of the last lookup that found an object key missing from the index of a bank
// that can be written: a command that stores a new object looks its name up and then enters
// it, and the insert takes the path the lookup walked instead of descending again.
#pragma once

#include <array>
#include <cstdint>

#include "banks/bank_format.h"

namespace quorin {

// Descents deeper than this are not kept (the insert then descends itself).
inline constexpr int MissedDescentLevels = 20;

// One node of the path: its block, where the scan for the key ended in it (0-based), whether
// the key sorts after the key there, and how many keys it holds.
struct missed_descent_level {
    std::int32_t block = 0;
    std::int8_t position = 0;
    bool greater = false;
    std::int8_t count = 0;
};

struct missed_descent {
    std::uint8_t slot = 0;  // 0: none kept
    std::int32_t root = 0;
    BankKey key{};
    // The command it was found in and IndexChanges then: valid only while both are the same.
    std::int32_t command_stamp = 0;
    std::uint64_t index_changes = 0;
    int levels = 0;
    std::array<missed_descent_level, MissedDescentLevels> path{};
    // The version key that leads to root, found by the same lookup in the version index
    // under version_index_root (set once that lookup has returned).
    bool has_version = false;
    BankKey version{};
    std::int32_t version_index_root = 0;
    // The first key after the subtree of the last node, from the nodes above it (limited
    // false: none, the subtree ends the tree), and the key the scan ended at in the last node
    // when the key sorts before it (last_limited). The insert keeps them with its path.
    bool limited = false;
    BankKey limit{};
    bool last_limited = false;
    BankKey last_limit{};
};
extern missed_descent LastMissedDescent;

// The path down to the node the last new key was entered in (its node: the node that gained
// the key, or the node hung under a full one for it), kept from command to command. Keys
// entered in rising order go into the same node again and again: a lookup of a key after this
// one and before limit starts at that node, since a descent from the same root through the
// same unchanged nodes above takes the same turns. Kept only after an insert that changed no
// node above its key's node (no fold, no rebuild), and forgotten as soon as any of those
// nodes is written, dropped or the node cache emptied.
struct inserted_descent {
    std::uint8_t slot = 0;  // 0: none kept
    std::int32_t root = 0;
    BankKey key{};
    bool limited = false;  // false: the key's node reaches the end of the tree
    BankKey limit{};
    std::int32_t block = 0;  // the key's node
    int levels = 0;          // the nodes above it, path[0] the root
    std::array<missed_descent_level, MissedDescentLevels> path{};
    // The lowest and highest block of path, for a quick look at every write.
    std::int32_t low = 0;
    std::int32_t high = -1;
};
extern inserted_descent LastInsertedDescent;

// Where the last lookup of a version in a bank that can be written found it in the version
// index: its object-index root and the nodes from the root down to the one holding its key.
// Every new object of a command looks its version up: a lookup of the same version under the
// same root takes this answer, which a descent through the same unchanged nodes would give.
// Forgotten as soon as any of those nodes is written, dropped or the node cache emptied.
struct found_version {
    std::uint8_t slot = 0;  // 0: none kept
    std::int32_t root = 0;
    BankKey key{};
    std::int32_t data = 0;  // the version's object-index root
    int levels = 0;         // the nodes above the one holding the key
    // blocks[0] the root, blocks[levels] the node holding the key.
    std::array<std::int32_t, MissedDescentLevels + 1> blocks{};
    std::int32_t low = 0;
    std::int32_t high = -1;
};
extern found_version LastFoundVersion;

// Forgets LastInsertedDescent when blocks first to first + count - 1 (of any bank: a write to
// another bank's block of the same number forgets it too, which costs only a descent) hold a
// node above its key's node, and LastFoundVersion when they hold a node of its path.
inline void ForgetInsertedDescentOver(std::int32_t first, std::int32_t count) {
    found_version& version = LastFoundVersion;
    if (version.slot != 0 && first <= version.high && first + count > version.low) {
        for (int k = 0; k <= version.levels; ++k) {
            const std::int32_t block = version.blocks[static_cast<std::size_t>(k)];
            if (block >= first && block < first + count) {
                version.slot = 0;
                break;
            }
        }
    }
    inserted_descent& kept = LastInsertedDescent;
    if (kept.slot == 0 || first > kept.high || first + count <= kept.low) return;
    for (int k = 0; k < kept.levels; ++k) {
        const std::int32_t block = kept.path[static_cast<std::size_t>(k)].block;
        if (block >= first && block < first + count) {
            kept.slot = 0;
            return;
        }
    }
}

// Counts every change of what index nodes read: a node written or dropped, the node cache
// emptied. A kept descent made before the last change is not used.
extern std::uint64_t IndexChanges;

// Counts every change that can move a key to another index node or free a node: a node
// written with other keys, count or children than its cached copy held, a node dropped from
// the cache, the cache emptied. A rewrite's link written back into the node it was found in
// leaves it alone, so a link's spot found by a lookup stays usable across other links' moves
// (pending_rewrite::link_block).
extern std::uint64_t IndexReshapes;

}  // namespace quorin
