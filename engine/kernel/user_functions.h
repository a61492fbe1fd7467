// The stored form of FUNCTION objects as the FUNCTION command makes it: the arguments' lag
// progressions worked out from a compiled body, and the one writer of the record whose
// reader is LoadFunctionObject (expressions.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorin {

struct expr_node_type;
struct target_node;

inline constexpr int MaxFunctionArguments = 10;

// One argument: its SERIES target and the progression of lags the body reads it at: count
// lags from first_lag in steps of step (count 0 when the body never reads it).
struct function_argument_type {
    target_node* target = nullptr;
    std::int16_t count = 0;
    std::int16_t first_lag = 0;
    std::int16_t step = 0;
};

// Walks a compiled body: fills the arguments' lag progressions and lists the nodes to store,
// end node included. Refuses, by key, an argument over a period range (INDIVARG), a function
// that reads other periods (LAGFUNCT), a financial function (NOSERFUN) and a call of a user
// function (RECURSIV). False after an error.
bool PrepareFunctionBody(const expr_node_type* code, std::vector<function_argument_type>& arguments,
                         std::vector<const expr_node_type*>& nodes);

// Writes the FUNCTION object's record into the target's bank: the caption as its label, the
// argument list and definition texts, the argument head and the body's nodes, argument
// references turned into their stack slots. The target is located and writable.
void WriteFunctionObject(target_node& target, std::string_view caption,
                         std::string_view argument_list, std::string_view definition,
                         const std::vector<function_argument_type>& arguments,
                         const std::vector<const expr_node_type*>& nodes);

}  // namespace quorin
