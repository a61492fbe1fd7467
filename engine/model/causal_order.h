// The causal order of a model's entries or of a bank's transformations: strongly connected
// groups found by one depth-first search, each group after every group it uses, the members
// of a group in the order they feed each other. Pure: no engine state, no output.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quorin {

struct causal_order_type {
    std::vector<std::int32_t> order;        // node numbers in their new order
    std::vector<std::int32_t> group_sizes;  // the groups one after the other in order
};

// inputs[v] lists the nodes v uses, in the order they are followed. Unvisited nodes are taken
// as roots in number order. Each node gets a rank: its discovery number, raised after each
// input it looks at to one more than that input's rank when it is not above it already; a
// group is emitted when its root completes, its members in increasing rank and, at equal
// ranks, in discovery order. Needs no recursion, so the depth of a chain is no limit.
// Inputs outside 0..n-1 are ignored.
causal_order_type OrderCausally(std::span<const std::vector<std::int32_t>> inputs);

// The input list of node v, read where its owner keeps it (no copy of all lists is made).
using input_list_reader = std::function<std::span<const std::int32_t>(std::int32_t v)>;

// The same for n nodes whose lists inputs gives.
causal_order_type OrderCausally(std::int32_t n, const input_list_reader& inputs);

}  // namespace quorin
