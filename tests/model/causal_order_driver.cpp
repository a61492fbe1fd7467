// Reads graphs from standard input and writes their causal order, for the independent check
// in causal_order_check.py. Input: a line "n", then n lines each listing the inputs of one
// node (numbers from 0, blank-separated, possibly empty); several graphs one after another.
// Output for each graph: a line of the order, a line of the group sizes and a line of the
// blocks the ordered entries fall into ("3R 2S": a recursive block of 3, then a simultaneous
// one of 2).
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/causal_order.h"
#include "model/model_blocks.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        const long n = std::stol(line);
        if (n < 0) return 1;
        std::vector<std::vector<std::int32_t>> inputs(static_cast<std::size_t>(n));
        for (auto& uses : inputs) {
            if (!std::getline(std::cin, line)) return 1;
            std::istringstream items(line);
            std::int32_t w = 0;
            while (items >> w)
                uses.push_back(w);
        }
        const quorin::causal_order_type got = quorin::OrderCausally(inputs);
        for (std::size_t i = 0; i < got.order.size(); ++i)
            std::cout << (i > 0 ? " " : "") << got.order[i];
        std::cout << '\n';
        for (std::size_t i = 0; i < got.group_sizes.size(); ++i)
            std::cout << (i > 0 ? " " : "") << got.group_sizes[i];
        std::cout << '\n';
        const quorin::model_blocks_type blocks =
            quorin::FindModelBlocks(quorin::ReorderCausalInputs(inputs, got.order));
        for (std::size_t k = 1; k < blocks.blocks.size(); ++k)
            std::cout << (k > 1 ? " " : "") << blocks.blocks[k].count
                      << (blocks.blocks[k].simultaneous ? 'S' : 'R');
        std::cout << '\n';
    }
    return 0;
}
