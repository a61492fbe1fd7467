// UPDATE of 1,500 chained transformations (each series computed from the one before, named
// so that name order is not the chain's order) over 40 periods, as whole sessions on a bank
// made once; an empty session's time is taken off. Beside it the same UPDATE with EXECUTE
// NO (collecting, ordering and the map alone) and GENERATE of the same series in name
// order (computing them again without collecting or ordering).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int Chain = 1500;

std::string ChainInput() {
    std::string input = "SET DATE 2020:6:1;\nSET PERIOD 1 40;\nSERIES X = 1;\n";
    input += "SERIES T0 = X + 1;\n";
    for (int i = 1; i < Chain; ++i)
        input += "SERIES T" + std::to_string(i) + " = T" + std::to_string(i - 1) + " * 0.5 + X;\n";
    input += "SERIES X = 2;\nSTOP;\n";
    return input;
}

void ChainSession(benchmark::State& state, const std::string& command) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    bench::SessionSeconds(ChainInput());
    const std::string empty = "SET PERIOD 1 40;\nSTOP;\n";
    const std::string run = "SET PERIOD 1 40;\n" + command + "\nSTOP;\n";
    for (auto _ : state) {
        const double without = bench::SessionSeconds(empty);
        const double with = bench::SessionSeconds(run);
        state.SetIterationTime(std::max(with - without, 1e-9));
    }
    state.SetItemsProcessed(state.iterations() * Chain);
}

void UpdateChain(benchmark::State& state) {
    ChainSession(state, "UPDATE <XFILE=NO> BANK=WORK;");
}
void UpdateOrderAndMap(benchmark::State& state) {
    ChainSession(state, "UPDATE <EXECUTE NO> BANK=WORK;");
}
void GenerateChain(benchmark::State& state) {
    ChainSession(state, "GENERATE T*;");
}

BENCHMARK(UpdateChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(UpdateOrderAndMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GenerateChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
