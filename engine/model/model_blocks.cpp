// Blocks of a model in one pass over its entries in solution order.
#include "model/model_blocks.h"

#include <algorithm>
#include <cassert>

namespace quorin {

model_blocks_type FindModelBlocks(std::span<const std::vector<std::int32_t>> inputs) {
    const auto p = static_cast<std::int32_t>(inputs.size());
    model_blocks_type out;
    out.blocks.push_back({0, true});
    out.feedback.assign(inputs.size(), false);
    std::int32_t range_end = -1;  // entries up to here belong to the current block
    for (std::int32_t i = 0; i < p; ++i) {
        std::int32_t m = i;
        for (const std::int32_t j : inputs[static_cast<std::size_t>(i)]) {
            if (j < 0 || j >= p) continue;
            m = std::max(m, j);
            if (j > i) out.feedback[static_cast<std::size_t>(j)] = true;
        }
        if (i > range_end) {
            const bool simultaneous = m != i;
            // The first entry always opens a block (entry 0 of the table is flagged).
            if (simultaneous || out.blocks.back().simultaneous) {
                if (static_cast<std::int32_t>(out.blocks.size()) > ModelBlockTableLimit) {
                    model_blocks_type refused;
                    refused.too_many = true;
                    return refused;
                }
                out.blocks.push_back({0, simultaneous});
            }
        }
        ++out.blocks.back().count;
        range_end = std::max(range_end, m);
    }
    return out;
}

std::vector<std::vector<std::int32_t>> ReorderCausalInputs(
    std::span<const std::vector<std::int32_t>> inputs, std::span<const std::int32_t> order) {
    assert(order.size() == inputs.size());
    std::vector<std::int32_t> place(inputs.size(), -1);
    for (std::size_t k = 0; k < order.size(); ++k)
        place[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    std::vector<std::vector<std::int32_t>> out(inputs.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        for (const std::int32_t j : inputs[static_cast<std::size_t>(order[k])]) {
            if (j < 0 || static_cast<std::size_t>(j) >= inputs.size()) continue;
            out[k].push_back(place[static_cast<std::size_t>(j)]);
        }
    }
    return out;
}

}  // namespace quorin
