// The blocks of a compiled model: its entries in solution order divided into recursive runs
// and simultaneous blocks, the feedback variables that close loops, and the renumbering of
// the causal inputs when the entries are put into causal order. Pure: no engine state, no
// output.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/causal_order.h"

namespace quorin {

inline constexpr std::int32_t ModelBlockTableLimit = 2000;

struct model_block_type {
    std::int32_t count = 0;  // entries in the block
    bool simultaneous = false;
};

struct model_blocks_type {
    // Entry 0 only starts the table (flag set, no entries); the blocks cover the entries in
    // solution order one after the other.
    std::vector<model_block_type> blocks;
    std::vector<bool> feedback;  // by position: a variable an earlier entry uses
    bool too_many = false;       // more than ModelBlockTableLimit blocks: nothing else filled
};

// inputs[i] lists the positions (from 0) whose variables entry i uses in the current period.
// An entry that uses a later one opens a simultaneous block that runs up to the latest entry
// it or any entry of the block uses; the others run in recursive blocks, a new one after each
// simultaneous block. An entry that uses itself stays recursive. Inputs outside 0..p-1 are
// ignored.
model_blocks_type FindModelBlocks(std::span<const std::vector<std::int32_t>> inputs);

// The same for p entries whose lists inputs gives.
model_blocks_type FindModelBlocks(std::int32_t p, const input_list_reader& inputs);

// The causal inputs of entries moved into order (order[k] is the old position of the entry
// that comes k-th), in their new order, each input renamed by its new position.
std::vector<std::vector<std::int32_t>> ReorderCausalInputs(
    std::span<const std::vector<std::int32_t>> inputs, std::span<const std::int32_t> order);

// The new position of every old one: place[order[k]] is k.
std::vector<std::int32_t> CausalPlaces(std::span<const std::int32_t> order);

// One entry's inputs renamed where they are by their new positions; those outside
// 0..place.size()-1 are dropped.
void RenameCausalInputs(std::vector<std::int32_t>& inputs, std::span<const std::int32_t> place);

}  // namespace quorin
