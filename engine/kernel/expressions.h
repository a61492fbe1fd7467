// The expression compiler's unit state as the command loop sees it.
#pragma once

#include <cstdint>

namespace quorin {

struct expression_context_type {
    void* list_head_a = nullptr;
    void* list_head_b = nullptr;
    std::uint8_t mode = 0;
};

struct expression_unit_type {
    expression_context_type context;
    bool new_command = false;  // set before every command
};
extern expression_unit_type Expressions;

void InitExpressions();

}  // namespace quorin
