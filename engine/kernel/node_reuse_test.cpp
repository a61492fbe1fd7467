// Unit tests: maps that take the nodes they gave up again, one spare or a stock of them.
#include "kernel/node_reuse.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

namespace quorin {
namespace {

using text_map = std::unordered_map<int, std::string>;

// Entries dropped and made again in any order hold only what they were given since, whether
// their node came from the stock or not; the stock holds no more than its limit.
TEST(NodeReuse, AStockedNodeComesBackAsAFreshEntryAndTheStockStaysWithinItsLimit) {
    text_map map;
    node_stock<text_map, 3> stock;
    for (int round = 0; round < 3; ++round) {
        for (int key = 0; key < 5; ++key) {
            std::string& text = EntryReusingNode(map, stock, key + round)->second;
            EXPECT_TRUE(text.empty()) << round << " " << key;
            text = "value " + std::to_string(key + round);
        }
        EXPECT_EQ(map.size(), 5U);
        for (int key = 0; key < 5; ++key)
            EXPECT_EQ(map.at(key + round), "value " + std::to_string(key + round));
        // An entry already there is found, not made again.
        EXPECT_EQ(EntryReusingNode(map, stock, round)->second, "value " + std::to_string(round));
        for (int key = 4; key >= 0; --key)
            DropKeepingNode(map, stock, key + round);
        // A key that is not there drops nothing.
        DropKeepingNode(map, stock, 99);
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(stock.size(), 3U);
    }
}

}  // namespace
}  // namespace quorin
