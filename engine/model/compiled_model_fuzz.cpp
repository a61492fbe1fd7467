// Fuzz target of the compiled model's records: a sound model file (an identity with IF, a rate
// over a loop and a mean, a linear equation) is damaged by the input's edits and read back.
// Whatever the edits, reading ends in a key with nothing kept, or in a model that SOLVE can
// run: every equation evaluates to a value or to missing, never to a crash or an overrun.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "banks/bank_format.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/function_table.h"
#include "kernel/memory_pools.h"
#include "model/compiled_model.h"
#include "model/model_code_test_util.h"
#include "model/model_image.h"
#include "model/model_solver.h"

namespace {

using namespace quorin;

// Every real constant of the sound model is 2.
expr_node_type* Build(const std::vector<model_code_node_spec>& specs) {
    return BuildModelCode(specs, 2.0);
}

// The sound model's file, in chunks small enough that edits reach every kind of record.
std::vector<std::uint8_t> SoundFile() {
    model_symbol_type* x = nullptr;
    model_symbol_type* y = nullptr;
    model_symbol_type* z = nullptr;
    model_symbol_type* w = nullptr;
    AddSymbolName(MakeName16("X"), 0, true, x);
    AddSymbolName(MakeName16("Y"), 0, true, y);
    AddSymbolName(MakeName16("Z"), 0, true, z);
    AddSymbolName(MakeName16("W"), 0, true, w);
    y->current_index = 1;
    z->current_index = 2;
    w->current_index = 3;
    compiled_model_type m;
    m.model.name = MakeName16("FUZZ");
    m.mode = 1;
    m.members = 3;
    m.symbols = Expressions.context.list_head_b;
    model_equation_type e1;  // Y = IF X > 2 THEN X * 2 ELSE LOG(X)
    e1.number = 1;
    e1.explained = y;
    e1.code = Build({{ExprSymbol, 0, 0, -1, x},
                     {ExprReal},
                     {ExprGreater},
                     {ExprThen, 0, 0, 8},
                     {ExprSymbol, 0, 0, -1, x},
                     {ExprReal},
                     {ExprMultiply},
                     {ExprElse, 0, 0, 10},
                     {ExprSymbol, 0, 0, -1, x},
                     {ExprFunction, FnLOG},
                     {ExprEnd}});
    model_equation_type e2;  // Z = DIFF(Y) + MEAN(X, Y)
    e2.number = 2;
    e2.explained = z;
    e2.code = Build({{ExprLoop, 0, 2},
                     {ExprSymbol, 0, 0, -1, y},
                     {ExprLoopEnd},
                     {ExprFunction, FnDIFF, 2, 0},
                     {ExprSymbol, 0, 0, -1, x},
                     {ExprSymbolLag, 0, 0, -1, y},
                     {ExprFunction, FnMEAN, 2},
                     {ExprAdd},
                     {ExprEnd}});
    model_equation_type e3;  // W = 0.5 X + 3
    e3.number = 3;
    e3.explained = w;
    e3.linear = true;
    e3.constant = true;
    e3.terms = {{0, x, 0.5}};
    e3.extra = {3.0};
    m.equations = {e1, e2, e3};
    m.entries = {{1, {}, {1}, 1, y}, {2, {0}, {2}, 2, z}, {3, {}, {3}, 3, w}};
    m.blocks = {{0, true}, {3, false}};
    model_image_type image;
    Key8 failure = BlankKey8;
    if (!EncodeCompiledModel(m, 1, 96, image, failure)) std::abort();
    return EncodeModelImage(image);
}

struct silent_notices final : solver_notices {
    void Iterations(std::int32_t, std::int32_t, std::int32_t, bool) override {}
    void Monitor(std::int32_t, std::int32_t, std::int32_t, double) override {}
    void ActualUsed(std::int32_t, std::int32_t, bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InitMemoryPools();
    InitExpressions();
    CommandStatus = 1;
    std::vector<std::uint8_t> file = SoundFile();
    // Each edit: two bytes of place, a byte of kind, then a byte or a reference to a place.
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::size_t at = (data[i] | static_cast<std::size_t>(data[i + 1]) << 8) % file.size();
        const std::uint8_t value = data[i + 3];
        if ((data[i + 2] & 1) == 0 || at + 4 > file.size()) {
            file[at] = value;
        } else {
            // A reference into the first chunks, where the records lie.
            StoreWord32(file, at, ModelChunkBase(value >> 6, 96) + (value & 63) * 3u / 2u);
        }
    }
    // Read unchecked, so that the edits reach the records.
    StoreInt16(file, ModelCheckLowOffset, 0);
    StoreInt16(file, ModelCheckHighOffset, 0);
    model_image_type image;
    compiled_model_type model;
    if (DecodeModelImage(file, 65024, image) != BlankKey8) return 0;
    if (DecodeCompiledModel(image, model) != BlankKey8) {
        if (!model.equations.empty() || !model.entries.empty()) std::abort();
        return 0;
    }
    CheckActiveEquations(model);
    solver_problem problem(model);
    problem.first = 10;
    problem.last = 12;
    model_value_store store;
    const std::int32_t longest = std::min(problem.LongestLag(), 200);
    store.Reset(static_cast<std::int32_t>(problem.symbols.size()), problem.first - longest,
                problem.last, false);
    for (std::int32_t s = 0; s < store.symbols(); ++s)
        for (std::int32_t t = store.base(); t <= store.last(); ++t)
            store.at(s, t) = 1.5;
    solver_settings settings;
    settings.limit = 5;
    silent_notices notices;
    SolveModel(problem, store, settings, notices);
    CommandStatus = 1;
    return 0;
}
