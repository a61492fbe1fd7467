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
};
extern missed_descent LastMissedDescent;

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
