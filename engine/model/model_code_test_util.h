// Hand-made lists of expression nodes for the model tests and fuzz targets: a list as a damaged
// file could give it, or the code of a sound equation. Owns nothing; the nodes come from the
// expression pool, which the caller has started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/expressions.h"

namespace quorin {

struct model_code_node_spec {
    std::uint8_t kind;
    std::uint8_t function = 0;
    std::int16_t count = 0;  // a function's values, or a loop's runs
    int link = -1;           // the node a jump lands on, or a function's loop head
    model_symbol_type* symbol = nullptr;
};

// Builds the list in order; every real constant takes `constant`. Links name nodes by position.
inline expr_node_type* BuildModelCode(const std::vector<model_code_node_spec>& specs,
                                      double constant = 1.0) {
    node_list_state saved;
    BeginNodeList(saved);
    std::vector<expr_node_type*> nodes;
    for (const model_code_node_spec& n : specs) {
        expr_node_type* node = nullptr;
        AllocExprNode(node, n.kind, n.function);
        node->count = n.count;
        if (n.kind == ExprReal) NodeAs<expr_constant_node>(node).value = constant;
        if (n.kind == ExprSymbol || n.kind == ExprSymbolLag)
            NodeAs<expr_symbol_node>(node).symbol = n.symbol;
        if (n.kind == ExprLoop) {
            auto& loop = NodeAs<expr_loop_node>(node);
            loop.count = n.count;
            loop.step = 1;
        }
        nodes.push_back(node);
    }
    expr_node_type* code = EndNodeList(saved);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const int link = specs[i].link;
        expr_node_type* target = link >= 0 ? nodes[static_cast<std::size_t>(link)] : nullptr;
        if (specs[i].kind == ExprThen || specs[i].kind == ExprElse)
            NodeAs<expr_jump_node>(nodes[i]).target = target;
        if (specs[i].kind == ExprFunction) NodeAs<expr_function_node>(nodes[i]).partner = target;
    }
    return code;
}

}  // namespace quorin
