// The causal order on small graphs whose groups and orders are worked out by hand, and on a
// chain too deep for a recursive search.
#include "model/causal_order.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quorin {
namespace {

using Graph = std::vector<std::vector<std::int32_t>>;

struct order_case {
    std::string what;
    Graph inputs;
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> groups;
};

TEST(CausalOrder, GroupsComeAfterWhatTheyUseAndFeedersFirstInside) {
    const std::vector<order_case> cases = {
        {"nothing", {}, {}, {}},
        {"recursive chain given backwards", {{1}, {2}, {}}, {2, 1, 0}, {1, 1, 1}},
        {"own variable in the current period", {{0}}, {0}, {1}},
        // 0 uses 1 and 1 uses 0: 1 is found from 0 and ranks above it until 0 takes its
        // input's rank; the one that the other feeds on comes first.
        {"loop of two", {{1}, {0}}, {1, 0}, {2}},
        // 0 <- 1 <- 2 <- 0 with 3 using the loop, 2 using plain data 4.
        {"loop with a user and an input", {{1}, {2}, {0, 4}, {0}, {}}, {4, 2, 1, 0, 3}, {1, 3, 1}},
        {"two separate loops", {{1}, {0}, {3}, {2}}, {1, 0, 3, 2}, {2, 2}},
        {"inputs outside the graph are ignored", {{-1, 7, 1}, {}}, {1, 0}, {1, 1}},
    };
    for (const order_case& c : cases) {
        const causal_order_type got = OrderCausally(c.inputs);
        EXPECT_EQ(got.order, c.order) << c.what;
        EXPECT_EQ(got.group_sizes, c.groups) << c.what;
    }
}

// Random graphs against reachability worked out by brute force: the groups are exactly the
// sets of nodes that reach each other, and every input outside a node's group stands in an
// earlier group.
TEST(CausalOrder, GroupsAreTheMutuallyReachableSetsInAnOrderThatRespectsInputs) {
    std::mt19937 random(43);
    for (int round = 0; round < 200; ++round) {
        const auto n = static_cast<std::int32_t>(1 + random() % 40);
        Graph inputs(static_cast<std::size_t>(n));
        const std::uint32_t density = 1 + random() % 8;
        for (std::int32_t v = 0; v < n; ++v)
            for (std::int32_t w = 0; w < n; ++w)
                if (random() % (4 * static_cast<std::uint32_t>(n)) < density)
                    inputs[static_cast<std::size_t>(v)].push_back(w);
        std::vector<std::vector<bool>> reach(static_cast<std::size_t>(n),
                                             std::vector<bool>(static_cast<std::size_t>(n)));
        for (std::int32_t v = 0; v < n; ++v) {
            reach[v][v] = true;
            for (std::int32_t w : inputs[static_cast<std::size_t>(v)])
                reach[v][w] = true;
        }
        for (std::int32_t k = 0; k < n; ++k)
            for (std::int32_t i = 0; i < n; ++i)
                for (std::int32_t j = 0; j < n; ++j)
                    if (reach[i][k] && reach[k][j]) reach[i][j] = true;

        const causal_order_type got = OrderCausally(inputs);
        ASSERT_EQ(got.order.size(), static_cast<std::size_t>(n));
        std::vector<std::int32_t> group_of(static_cast<std::size_t>(n), -1);
        std::size_t at = 0;
        for (std::size_t g = 0; g < got.group_sizes.size(); ++g)
            for (std::int32_t k = 0; k < got.group_sizes[g]; ++k)
                group_of[static_cast<std::size_t>(got.order[at++])] = static_cast<std::int32_t>(g);
        ASSERT_EQ(at, got.order.size());
        for (std::int32_t v = 0; v < n; ++v) {
            ASSERT_NE(group_of[v], -1) << "round " << round;
            for (std::int32_t w = 0; w < n; ++w)
                EXPECT_EQ(group_of[v] == group_of[w], reach[v][w] && reach[w][v])
                    << "round " << round << ": " << v << " " << w;
            for (std::int32_t w : inputs[static_cast<std::size_t>(v)])
                EXPECT_LE(group_of[w], group_of[v]) << "round " << round;
        }
    }
}

TEST(CausalOrder, AChainOfAHundredThousandNeedsNoRecursion) {
    constexpr std::int32_t n = 100000;
    Graph inputs(n);
    for (std::int32_t v = 0; v + 1 < n; ++v)
        inputs[static_cast<std::size_t>(v)].push_back(v + 1);
    inputs[n - 1].push_back(0);  // one loop through all of them
    const causal_order_type got = OrderCausally(inputs);
    ASSERT_EQ(got.group_sizes, std::vector<std::int32_t>{n});
    // Each one feeds the one before it: the last comes first.
    EXPECT_EQ(got.order.front(), n - 1);
    EXPECT_EQ(got.order.back(), 0);
}

}  // namespace
}  // namespace quorin
