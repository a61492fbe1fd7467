#include "banks/block_places.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace quorin {
namespace {

// The table must answer as a plain map does after any mix of additions, removals and
// clearing: removals from runs that wrap round the end of the table and from runs of blocks
// whose homes collide are where an open-addressed table goes wrong.
void ExpectSame(const block_places& table,
                const std::unordered_map<std::int32_t, std::uint32_t>& map, std::int32_t highest) {
    ASSERT_EQ(table.size(), map.size());
    for (std::int32_t block = 2; block <= highest; ++block) {
        const std::uint32_t* place = table.find(block);
        auto it = map.find(block);
        if (it == map.end()) {
            EXPECT_EQ(place, nullptr) << block;
        } else {
            ASSERT_NE(place, nullptr) << block;
            EXPECT_EQ(*place, it->second) << block;
        }
    }
}

TEST(BlockPlaces, AgreesWithAMapUnderEveryMixOfChanges) {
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
    for (const mix& m : mixes) {
        SCOPED_TRACE(m.what);
        std::mt19937 random(12345);
        block_places table;
        std::unordered_map<std::int32_t, std::uint32_t> map;
        std::uniform_int_distribution<std::int32_t> blocks(2, m.highest);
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
            if (share(random) < m.erase_share) {
                table.erase(block);
                map.erase(block);
            } else {
                bool added = false;
                std::uint32_t& place = table.emplace(block, added);
                EXPECT_EQ(added, map.count(block) == 0) << block;
                if (added) {
                    EXPECT_EQ(place, 0U);
                }
                place = static_cast<std::uint32_t>(step);
                map[block] = static_cast<std::uint32_t>(step);
            }
            if (step % 997 == 0) ExpectSame(table, map, m.highest);
        }
        ExpectSame(table, map, m.highest);
    }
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
