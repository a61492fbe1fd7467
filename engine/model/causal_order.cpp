// Tarjan's search for strongly connected groups, run with an explicit stack of frames.
#include "model/causal_order.h"

#include <algorithm>
#include <cassert>

namespace quorin {

namespace {

struct search_frame {
    std::int32_t node;
    std::span<const std::int32_t> uses;  // the inputs of node
    std::size_t next_input;              // the next one to look at
};

}  // namespace

causal_order_type OrderCausally(std::span<const std::vector<std::int32_t>> inputs) {
    return OrderCausally(static_cast<std::int32_t>(inputs.size()), [inputs](std::int32_t v) {
        return std::span<const std::int32_t>(inputs[static_cast<std::size_t>(v)]);
    });
}

causal_order_type OrderCausally(std::int32_t n, const input_list_reader& inputs) {
    const auto count = static_cast<std::size_t>(n);
    causal_order_type result;
    result.order.reserve(count);
    std::vector<std::int32_t> discovery(count, 0);  // 0: not visited yet
    std::vector<std::int32_t> low(count, 0);
    std::vector<std::int64_t> rank(count, 0);
    std::vector<bool> open(count, false);  // on the stack of open nodes
    std::vector<std::int32_t> open_nodes;
    std::vector<std::ptrdiff_t> stack_place(count, 0);  // where a node stands in open_nodes
    std::vector<search_frame> frames;
    std::int32_t discovered = 0;

    auto visit = [&](std::int32_t v) {
        const auto at = static_cast<std::size_t>(v);
        discovery[at] = low[at] = ++discovered;
        rank[at] = discovered;
        open[at] = true;
        stack_place[at] = static_cast<std::ptrdiff_t>(open_nodes.size());
        open_nodes.push_back(v);
        frames.push_back({v, inputs(v), 0});
    };
    // After an input w of v has been looked at (and searched, when it was new).
    auto take_input = [&](std::int32_t v, std::int32_t w) {
        const auto at = static_cast<std::size_t>(v);
        const auto input = static_cast<std::size_t>(w);
        if (open[input]) low[at] = std::min(low[at], low[input]);
        if (rank[at] <= rank[input]) rank[at] = rank[input] + 1;
    };

    for (std::int32_t root = 0; root < n; ++root) {
        if (discovery[static_cast<std::size_t>(root)] != 0) continue;
        visit(root);
        while (!frames.empty()) {
            search_frame& frame = frames.back();
            const std::int32_t v = frame.node;
            const std::span<const std::int32_t> uses = frame.uses;
            if (frame.next_input < uses.size()) {
                const std::int32_t w = uses[frame.next_input++];
                if (w < 0 || w >= n) continue;
                if (discovery[static_cast<std::size_t>(w)] == 0) {
                    visit(w);  // taken up when w completes
                } else {
                    take_input(v, w);
                }
                continue;
            }
            // v is complete.
            frames.pop_back();
            const auto at = static_cast<std::size_t>(v);
            if (low[at] == discovery[at]) {
                const auto first = open_nodes.begin() + stack_place[at];
                const auto size = open_nodes.end() - first;
                for (auto member = first; member != open_nodes.end(); ++member)
                    open[static_cast<std::size_t>(*member)] = false;
                // The stack holds them in discovery order: a stable sort keeps it at equal ranks.
                // Most groups are single nodes, which need no sort (nor its buffer).
                if (size > 1)
                    std::stable_sort(first, open_nodes.end(), [&](std::int32_t a, std::int32_t b) {
                        return rank[static_cast<std::size_t>(a)] <
                               rank[static_cast<std::size_t>(b)];
                    });
                result.order.insert(result.order.end(), first, open_nodes.end());
                open_nodes.erase(first, open_nodes.end());
                result.group_sizes.push_back(static_cast<std::int32_t>(size));
            }
            if (!frames.empty()) take_input(frames.back().node, v);
        }
    }
    assert(result.order.size() == count);
    return result;
}

}  // namespace quorin
