// Blocks of hand-worked models in the order given, the block table's limit, and on random
// models put into causal order: every simultaneous block is one loop group and nothing else.
#include "model/model_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/causal_order.h"

namespace quorin {
namespace {

using Graph = std::vector<std::vector<std::int32_t>>;

// The block table as count/flag pairs after its starting entry: "3R 2S" is a recursive block
// of 3 then a simultaneous one of 2.
std::string Blocks(const model_blocks_type& b) {
    std::string text;
    for (std::size_t k = 1; k < b.blocks.size(); ++k) {
        if (!text.empty()) text += ' ';
        text += std::to_string(b.blocks[k].count) + (b.blocks[k].simultaneous ? 'S' : 'R');
    }
    return text;
}

std::string Feedback(const model_blocks_type& b) {
    std::string text;
    for (std::size_t i = 0; i < b.feedback.size(); ++i)
        if (b.feedback[i]) text += (text.empty() ? "" : " ") + std::to_string(i);
    return text;
}

TEST(ModelBlocks, EntriesInTheOrderGiven) {
    struct block_case {
        const char* what;
        Graph inputs;
        const char* blocks;
        const char* feedback;
    };
    const block_case cases[] = {
        {"no entries", {}, "", ""},
        {"recursive chain", {{}, {0}, {1}}, "3R", ""},
        {"own variable in the current period", {{0}, {0, 1}}, "2R", ""},
        // 0 uses the later 2: one block from 0 up to 2, then a new recursive block.
        {"a later input", {{2}, {0}, {1}, {2}}, "3S 1R", "2"},
        // 1 reaches 3 while inside the block 0 opened: the block runs to 3.
        {"a block widened by its members", {{1}, {3}, {}, {}, {3}}, "4S 1R", "1 3"},
        {"blocks side by side", {{}, {2}, {}, {4}, {}}, "1R 2S 2S", "2 4"},
        {"inputs outside the model", {{-1, 9}, {0}}, "2R", ""},
    };
    for (const block_case& c : cases) {
        const model_blocks_type got = FindModelBlocks(c.inputs);
        ASSERT_FALSE(got.blocks.empty()) << c.what;
        EXPECT_EQ(got.blocks[0].count, 0) << c.what;
        EXPECT_TRUE(got.blocks[0].simultaneous) << c.what;
        EXPECT_EQ(Blocks(got), c.blocks) << c.what;
        EXPECT_EQ(Feedback(got), c.feedback) << c.what;
    }
}

TEST(ModelBlocks, TheTableHoldsTwoThousandBlocks) {
    // Each pair of entries that use each other is a simultaneous block of its own.
    const auto pairs = [](int count) {
        Graph g(static_cast<std::size_t>(2 * count));
        for (int k = 0; k < count; ++k) {
            g[static_cast<std::size_t>(2 * k)] = {2 * k + 1};
            g[static_cast<std::size_t>(2 * k + 1)] = {2 * k};
        }
        return g;
    };
    const model_blocks_type full = FindModelBlocks(pairs(ModelBlockTableLimit));
    EXPECT_FALSE(full.too_many);
    EXPECT_EQ(full.blocks.size(), static_cast<std::size_t>(ModelBlockTableLimit) + 1);
    const model_blocks_type over = FindModelBlocks(pairs(ModelBlockTableLimit + 1));
    EXPECT_TRUE(over.too_many);
    EXPECT_TRUE(over.blocks.empty());
}

TEST(ModelBlocks, InputsFollowTheirEntriesIntoTheNewOrder) {
    const Graph inputs = {{1, 2}, {}, {1}};
    const std::vector<std::int32_t> order = {1, 2, 0};
    const Graph expected = {{}, {0}, {0, 1}};
    EXPECT_EQ(ReorderCausalInputs(inputs, order), expected);
    // Inputs outside the entries are dropped, the others keep their order.
    const Graph outside = {{-1, 2, 3}, {0}, {}};
    const Graph renamed = {{2}, {}, {1}};
    EXPECT_EQ(ReorderCausalInputs(outside, order), renamed);
}

// In causal order the simultaneous blocks are exactly the loop groups, runs of entries
// outside loops share recursive blocks, and only members of loops are feedback variables.
TEST(ModelBlocks, AfterOrderingSimultaneousBlocksAreTheLoops) {
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 60);
        Graph g(static_cast<std::size_t>(n));
        for (int v = 0; v < n; ++v) {
            const int uses = static_cast<int>(rng() % 3);
            for (int k = 0; k < uses; ++k) {
                // Mostly earlier entries, now and then a later one that closes a loop.
                const int w = rng() % 5 == 0 ? static_cast<int>(rng() % n)
                                             : (v == 0 ? 0 : static_cast<int>(rng() % v));
                g[static_cast<std::size_t>(v)].push_back(w);
            }
        }
        const causal_order_type order = OrderCausally(g);
        const model_blocks_type got = FindModelBlocks(ReorderCausalInputs(g, order.order));
        std::vector<model_block_type> expected = {{0, true}};
        std::vector<bool> in_loop;
        for (const std::int32_t size : order.group_sizes) {
            if (size > 1) {
                expected.push_back({size, true});
            } else if (expected.back().simultaneous) {
                expected.push_back({1, false});
            } else {
                ++expected.back().count;
            }
            in_loop.insert(in_loop.end(), static_cast<std::size_t>(size), size > 1);
        }
        ASSERT_EQ(got.blocks.size(), expected.size()) << trial;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(got.blocks[k].count, expected[k].count) << trial << " block " << k;
            EXPECT_EQ(got.blocks[k].simultaneous, expected[k].simultaneous) << trial;
        }
        for (std::size_t i = 0; i < in_loop.size(); ++i)
            EXPECT_TRUE(!got.feedback[i] || in_loop[i]) << trial << " entry " << i;
    }
}

}  // namespace
}  // namespace quorin
