// The stored form of FUNCTION objects: their loader, which the expression compiler reaches
// through its function loader port, the arguments' lag progressions worked out from a
// compiled body, and the one writer of the record the loader reads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct expr_node_type;
struct loaded_function_type;
struct target_node;

// Locates and reads a FUNCTION object (once per command), making its series targets of the
// command. CANTFIND, OLDOBJCT, NEWOBJCT; nullptr on failure.
loaded_function_type* LoadFunctionObject(const Name16& bank, const Name16& name,
                                         const Name16& version);
// Reads the code of a FUNCTION object already located by its target.
loaded_function_type* ReadFunctionObject(target_node& target);
// Makes LoadFunctionObject the expression compiler's function loader.
void InstallFunctionLoader();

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
