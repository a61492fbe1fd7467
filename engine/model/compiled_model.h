// A compiled model: its equation records (linear forms or compiled expressions), its entries
// in solution order with their causal inputs, its blocks and its variables, which are model
// symbols of the expression compiler in both compile modes. Expression code and symbols live
// in the code memory; the tables here point into it. Turning a compiled model into the code
// image of its file and back (every reference relocated by chunk) lives here too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/engine_types.h"
#include "model/model_blocks.h"
#include "model/model_image.h"

namespace quorin {

struct expr_node_type;
struct model_symbol_type;
struct model_member_type;

// Kind bits of a model variable's symbol.
inline constexpr std::uint8_t SymbolGenerated = 1;  // made from an expression item
inline constexpr std::uint8_t SymbolFeedback = 2;   // used by an earlier entry, closing a loop

// Lag bytes of a linear term: 0..99 a lag of its variable; 100 the term carrying the
// equation's own residual; 100 + k the autoregressive term of lag k.
inline constexpr std::uint8_t OwnResidualLag = 100;

struct linear_term_type {
    std::uint8_t lag = 0;
    model_symbol_type* variable = nullptr;
    double coefficient = 0.0;
};

struct model_equation_type {
    Name16 name = MakeName16("");  // the EQUATION object; blank for a generated equation
    Name16 version = MakeName16("");
    bool active = true;
    bool generated = false;
    std::int32_t number = 0;                // 1..n, generated ones after n
    expr_node_type* code = nullptr;         // not in linear form
    expr_node_type* normalizing = nullptr;  // turns the right-hand side into the variable
    bool linear = false;
    bool constant = false;
    bool seasonal = false;
    std::vector<linear_term_type> terms;
    std::vector<double> extra;  // the constant's coefficient, then one per season but the first
    model_symbol_type* explained = nullptr;
};

struct model_entry_type {
    std::int32_t equation = 0;            // number of the equation in force, 0 none
    std::vector<std::int32_t> inputs;     // causal inputs: positions from 0
    std::vector<std::int32_t> equations;  // up to 4 numbers; the first is in force
    std::int32_t number = 0;              // the equation number used in messages
    model_symbol_type* variable = nullptr;
};

struct compiled_model_type {
    object_name_type model;
    std::uint8_t mode = 1;     // 1 ordinary, 2 compact
    std::int32_t members = 0;  // n, the equations of the MODEL object
    Name16 solution = MakeName16("");
    Name16 addfactor = MakeName16("");
    std::vector<model_equation_type> equations;  // by number - 1
    std::vector<model_entry_type> entries;       // in solution order
    std::vector<model_block_type> blocks;        // entry 0 only starts the table
    model_symbol_type* symbols = nullptr;        // sorted by key
};

// The version of generated variables.
inline constexpr char GeneratedVersion[] = "***************";

// A symbol's name as a Name16 (its key's first 15 characters and a blank).
Name16 SymbolName(const model_symbol_type& symbol);
bool IsGeneratedSymbol(const model_symbol_type& symbol);

// Builds the file image of a compiled model: header fields, tables and the records laid in
// chunks of usable bytes each, chunk 1 starting with the signature. False (with NOMOVE)
// when the code holds a node the image cannot carry.
bool EncodeCompiledModel(const compiled_model_type& model, std::uint16_t date, std::uint32_t usable,
                         model_image_type& image, Key8& failure);

// Rebuilds a compiled model from a decoded image: symbols and expression code are made
// afresh in the code memory, every stored reference found in its chunk (both ends of a chunk
// included). A reference in no chunk, or a record running past its chunk, gives CODERELO;
// a record that makes no sense gives BADMODEL. On failure model is left empty.
Key8 DecodeCompiledModel(const model_image_type& image, compiled_model_type& model);

// The compiled model checked against its MODEL object: the same number of equations, and
// every member an equation of the compiled model. The active flags are taken from members.
Key8 MatchModelMembers(std::span<const model_member_type> members, compiled_model_type& model);

// Nodes that a compiled model can hold: the failure key of the first that it cannot (NOMOVE,
// NOFORECA, FFCALLFF, MODIFNES), or the blank key.
Key8 CheckModelCode(const expr_node_type* code);

// Whether code read from a file can run as the evaluator runs it: only nodes a model holds,
// ending in one end node; every jump forward to a node of its own loop body or list; every
// loop closed; no node taking more values than the stack holds at that point or pushing it
// past its size; one value left at the end. Whatever the links and counts say.
bool ModelCodeRuns(const expr_node_type* code);

}  // namespace quorin
