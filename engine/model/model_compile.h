// COMPILE proper: the current model's equations read and compiled into equation records and
// entries, the causal inputs of each entry, the causal order (ORDER), the blocks and their
// listing, the compact mode's lags, the compiled model file and the model's lists. Part of
// the model-building group; its state is model/model_build's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/engine_types.h"
#include "model/model_settings.h"

namespace quorin {

struct expr_node_type;
struct model_symbol_type;

// What a compile goes by. The command that compiles takes it from the model classes' options
// once it has read its own, and hands it down; the compiler reads no option.
struct compile_settings {
    bool compact = false;     // variables as symbols, values through simulation files
    bool order = false;       // equations into causal order, the MODEL object renumbered
    bool correct = false;     // autoregressive error terms kept in the linear form
    bool list_blocks = true;  // each block's listing, as SOLVE's CHAT asks
    Name16 solution = MakeName16("SOL");  // the versions a plain compiled model reads and writes
    Name16 addfactor = MakeName16("ADD");
};

// The settings of COMPILE and the versions and CHAT setting of SOLVE, as a compile goes by them.
compile_settings CompileSettingsOf(const compile_options_type& compile,
                                   const solve_options_type& solve);

// Compiles the current model (ModelBuildState.model).
void CompileCurrentModel(const compile_settings& settings);

// Retrieves the current model's compiled form from its compiled model file into the code
// memory, where it stays for the rest of the group. The MODEL object must still list the
// equations compiled (MDLMATCH); its active flags hold. A model compiled without COMPACT
// takes the settings' versions. False after an error.
bool ReadCompiledModel(const compile_settings& settings);

// The name of the generated variable of an expression item: the 32-bit number in its first
// four bytes, then up to 11 characters of the text (its first 80 characters upper-cased,
// every "." left out and, after the first ".", every digit left out).
Name16 GeneratedName(std::string_view text, std::uint32_t number);
// The number a generated name starts from before its first try: the characters scanned.
std::uint32_t GeneratedNameStart(std::string_view text);

// Takes a common lag out of an item's code: when every model variable it reads is lagged by
// k >= 1 or more, each reference loses k periods and k comes back (0 when nothing is taken,
// also when raising top_lag by k would reach 100).
std::int32_t TakeCommonLag(expr_node_type* code, std::int32_t top_lag);

// Two compiled codes that do the same: node by node the same kinds, operands, lags and
// constants.
bool SameModelCode(const expr_node_type* a, const expr_node_type* b);

}  // namespace quorin
