#include "banks/block_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace quorin {
namespace {

// The table must answer as a plain map does after any mix of additions, removals and
// clearing: removals from runs that wrap round the end of the table and from runs of blocks
// whose homes collide are where an open-addressed table goes wrong. Node keys add the slot:
// one block number in several banks.
template <typename Table, typename Key, typename Place>
void ExpectSame(const Table& table, const std::unordered_map<Key, Place>& map,
                const std::vector<Key>& keys) {
    ASSERT_EQ(table.size(), map.size());
    for (const Key key : keys) {
        const Place* place = table.find(key);
        auto it = map.find(key);
        if (it == map.end()) {
            EXPECT_EQ(place, nullptr) << key;
        } else {
            ASSERT_NE(place, nullptr) << key;
            EXPECT_EQ(*place, it->second) << key;
        }
    }
}

struct mix {
    const char* what;
    std::int32_t highest;  // blocks 2..highest
    int steps;
    int erase_share;  // in 100: how many steps remove a block
    int clear_every;  // 0: never
};
const mix mixes[] = {
    {"few blocks, many removals", 40, 4000, 45, 0},
    {"runs of blocks in order", 3000, 20000, 10, 0},
    {"a full table emptied again", 600, 20000, 60, 0},
    {"cleared now and then", 500, 20000, 20, 3000},
};

// slots: how many banks the keys spread over (0: plain block numbers).
template <typename Table, typename Key, typename Place>
void RunMixes(int slots) {
    const auto key_of = [slots](std::int32_t block, int slot) {
        if (slots == 0) return static_cast<Key>(block);
        return static_cast<Key>((static_cast<std::uint64_t>(slot) << 32) |
                                static_cast<std::uint32_t>(block));
    };
    for (const mix& m : mixes) {
        SCOPED_TRACE(m.what);
        std::mt19937 random(12345);
        Table table;
        std::unordered_map<Key, Place> map;
        std::vector<Key> keys;
        for (int slot = 1; slot <= std::max(slots, 1); ++slot)
            for (std::int32_t block = 2; block <= m.highest; ++block)
                keys.push_back(key_of(block, slot));
        std::uniform_int_distribution<std::int32_t> blocks(2, m.highest);
        std::uniform_int_distribution<int> banks(1, std::max(slots, 1));
        std::uniform_int_distribution<int> share(0, 99);
        std::int32_t next_in_order = 2;
        for (int step = 1; step <= m.steps; ++step) {
            if (m.clear_every != 0 && step % m.clear_every == 0) {
                table.clear();
                map.clear();
                EXPECT_TRUE(table.empty());
                continue;
            }
            std::int32_t block = blocks(random);
            if (m.highest >= 3000) {
                block = next_in_order;
                next_in_order = next_in_order >= m.highest ? 2 : next_in_order + 1;
            }
            const Key key = key_of(block, banks(random));
            if (share(random) < m.erase_share) {
                table.erase(key);
                map.erase(key);
            } else {
                bool added = false;
                Place& place = table.emplace(key, added);
                EXPECT_EQ(added, map.count(key) == 0) << key;
                if (added) {
                    EXPECT_EQ(place, Place{0});
                }
                place = static_cast<Place>(step);
                map[key] = static_cast<Place>(step);
            }
            if (step % 997 == 0) ExpectSame(table, map, keys);
        }
        ExpectSame(table, map, keys);
    }
}

TEST(BlockPlaces, AgreesWithAMapUnderEveryMixOfChanges) {
    RunMixes<block_places, std::int32_t, std::uint32_t>(0);
}

TEST(BlockPlaces, NodeKeysOfSeveralBanksAgreeWithAMapUnderEveryMixOfChanges) {
    RunMixes<node_places, std::uint64_t, std::int32_t>(3);
}

TEST(BlockPlaces, RemovingWhatIsNotThereChangesNothing) {
    block_places table;
    table.erase(7);
    EXPECT_EQ(table.find(7), nullptr);
    EXPECT_EQ(table.find(0), nullptr);
    bool added = false;
    table.emplace(9, added) = 4;
    table.erase(0);
    table.erase(10);
    ASSERT_NE(table.find(9), nullptr);
    EXPECT_EQ(*table.find(9), 4U);
    EXPECT_EQ(table.size(), 1U);
}

}  // namespace
}  // namespace quorin
