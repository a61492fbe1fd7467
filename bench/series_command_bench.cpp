// 10,000 SERIES commands through the command loop, read in console mode from memory,
// reported as commands per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_util.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "server/server.h"

namespace {

using namespace quorin;

constexpr int Commands = 10000;

void BM_SeriesCommands(benchmark::State& state) {
    // mkdtemp replaces the X's in place, so from here on the array holds the real folder name that
    // chdir and rmdir use.
    char pattern[] = "/tmp/quorin-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    char previous[4096] = {};
    // WORK.BNK is removed by a relative name, so the process has to be inside the folder; the
    // previous directory is kept for the way back.
    if (getcwd(previous, sizeof previous) == nullptr || chdir(pattern) != 0) {
        state.SkipWithError("cannot enter the temporary folder");
        return;
    }
    // Y comes first because both commands read it. Even turns write X and odd turns read it, so X
    // exists before the first Z.
    std::string input = "SERIES Y = 1, 2, 3, 4, 5, 6;\n";
    for (int i = 0; i < Commands; ++i)
        input += (i % 2 == 0) ? "SERIES X = Y*2 + 1;\n" : "SERIES Z = X[-1] / Y;\n";
    input += "STOP;\n";
    for (auto _ : state) {
        // Each session starts without the bank of the one before. The removal is part of the
        // measured time.
        std::remove("WORK.BNK");
        bench::RunQuietSession(input);
    }
    state.SetItemsProcessed(state.iterations() * Commands);
    // rmdir takes only an empty folder, so the bank is deleted first.
    std::remove("WORK.BNK");
    if (chdir(previous) != 0) state.SkipWithError("cannot leave the temporary folder");
    rmdir(pattern);
}
BENCHMARK(BM_SeriesCommands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
