// Blocks of a model in one pass over its entries in solution order.
#include "model/model_blocks.h"

#include <algorithm>
#include <cassert>

namespace quorin {

// Splits a model's entries into recursive and simultaneous blocks in one forward pass, and
// renumbers their inputs for a new entry order. This overload only wraps the lists in a reader for
// the pass itself. ReorderCausalInputs takes the place table from CausalPlaces and has
// RenameCausalInputs rewrite each list; its result can go straight into FindModelBlocks.
model_blocks_type FindModelBlocks(std::span<const std::vector<std::int32_t>> inputs) {
    return FindModelBlocks(static_cast<std::int32_t>(inputs.size()), [inputs](std::int32_t i) {
        return std::span<const std::int32_t>(inputs[static_cast<std::size_t>(i)]);
    });
}

model_blocks_type FindModelBlocks(std::int32_t p, const input_list_reader& inputs) {
    model_blocks_type out;
    out.blocks.push_back({0, true});
    out.feedback.assign(static_cast<std::size_t>(p), false);
    std::int32_t range_end = -1;  // entries up to here belong to the current block
    for (std::int32_t i = 0; i < p; ++i) {
        std::int32_t m = i;
        for (const std::int32_t j : inputs(i)) {
            if (j < 0 || j >= p) continue;
            m = std::max(m, j);
            if (j > i) out.feedback[static_cast<std::size_t>(j)] = true;
        }
        // Entries up to range_end join the open block. With inputs {1}, {3}, {}, {}, {3}, entry 0
        // sets range_end to 1, entry 1 widens it to 3, and entry 4 opens a recursive block.
        if (i > range_end) {
            const bool simultaneous = m != i;
            // The first entry always opens a block (entry 0 of the table is flagged).
            if (simultaneous || out.blocks.back().simultaneous) {
                // The starting entry takes one slot, so a size of 2001 means 2000 real blocks are
                // in and the next is refused.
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
    const std::vector<std::int32_t> place = CausalPlaces(order);
    std::vector<std::vector<std::int32_t>> out(inputs.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        out[k] = inputs[static_cast<std::size_t>(order[k])];
        RenameCausalInputs(out[k], place);
    }
    return out;
}

std::vector<std::int32_t> CausalPlaces(std::span<const std::int32_t> order) {
    std::vector<std::int32_t> place(order.size(), -1);
    // The values in order index place unchecked, so each must lie in 0..order.size()-1.
    for (std::size_t k = 0; k < order.size(); ++k)
        place[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    return place;
}

void RenameCausalInputs(std::vector<std::int32_t>& inputs, std::span<const std::int32_t> place) {
    // Dropping comes first because the loop below indexes place with whatever is left.
    std::erase_if(inputs, [&](std::int32_t j) {
        return j < 0 || static_cast<std::size_t>(j) >= place.size();
    });
    for (std::int32_t& j : inputs)
        j = place[static_cast<std::size_t>(j)];
}

}  // namespace quorin
