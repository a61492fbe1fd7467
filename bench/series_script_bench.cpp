// A console script of 200 SERIES commands, each X = (A[-1] + LOG(B))*2 - (C + C[-1] + C[-2])/3
// over 8,000 daily periods, run as a whole engine session on a bank file on the disk
// (command reading, loading, evaluation, the stored record and its sync all included). The
// time of the same session without the 200 commands is taken off, and what is left is
// reported as nanoseconds per period, beside the hand-written loop of the same expression
// measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_util.h"
#include "lagged_expression_loop.h"

namespace {

using namespace quorin;

constexpr int Commands = 200;
constexpr std::int32_t Periods = 8000;

// 8,000 weekdays from Monday 1 January 1990.
std::string ScriptInput(int commands) {
    std::string input =
        "SET FREQ DAILY;\n"
        "SET PERIOD 1990:1:1 2020:8:28;\n"
        "SERIES A = 1 REPEAT *;\n"
        "SERIES A = A[-1] + 0.5;\n"
        "SERIES B = 2 REPEAT *;\n"
        "SERIES B = B[-1] + 0.25;\n"
        "SERIES C = -100 REPEAT *;\n"
        "SERIES C = C[-1] + 0.125;\n";
    for (int i = 0; i < commands; ++i)
        input += "SERIES X = (A[-1] + LOG(B))*2 - (C + C[-1] + C[-2])/3;\n";
    input += "STOP;\n";
    return input;
}

double SessionSeconds(std::string& input) {
    std::remove("WORK.BNK");
    const auto start = std::chrono::steady_clock::now();
    bench::RunQuietSession(input);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

void CountPerPeriod(benchmark::State& state, std::int64_t periods_per_iteration) {
    state.SetItemsProcessed(state.iterations() * periods_per_iteration);
    state.counters["ns_per_period"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(periods_per_iteration),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The session runs in a folder under `where`: on the disk (/var/tmp) the syncs of the bank
// file are part of the cost; in memory (/dev/shm) a sync costs nothing, which shows the work
// of the engine itself beside peers that keep their data in memory and never sync.
void SeriesScriptPerPeriod(benchmark::State& state, const char* where) {
    bench::RunFolder folder(where);
    char previous[4096] = {};
    if (folder.path().empty() || getcwd(previous, sizeof previous) == nullptr ||
        chdir(folder.path().c_str()) != 0) {
        state.SkipWithError("cannot enter a folder for the session");
        return;
    }
    // The engine finds its SUPPORT bank along APATH, in the folder the build writes it to.
    ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
    std::string base = ScriptInput(0);
    std::string full = ScriptInput(Commands);
    for (auto _ : state) {
        const double without = SessionSeconds(base);
        const double with = SessionSeconds(full);
        state.SetIterationTime(std::max(with - without, 1e-9));
    }
    CountPerPeriod(state, std::int64_t{Commands} * Periods);
    std::remove("WORK.BNK");
    if (chdir(previous) != 0) state.SkipWithError("cannot leave the folder");
}
void BM_SeriesScriptPerPeriod(benchmark::State& state) {
    SeriesScriptPerPeriod(state, "/var/tmp");
}
BENCHMARK(BM_SeriesScriptPerPeriod)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SeriesScriptPerPeriodInMemory(benchmark::State& state) {
    SeriesScriptPerPeriod(state, "/dev/shm");
}
BENCHMARK(BM_SeriesScriptPerPeriodInMemory)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer, in the same run: the expression as a plain loop over arrays.
void BM_LaggedExpressionHandLoop(benchmark::State& state) {
    bench::lagged_expression_arrays arrays(Periods);
    for (auto _ : state)
        bench::RunLaggedExpressionLoop(arrays);
    CountPerPeriod(state, Periods);
}
BENCHMARK(BM_LaggedExpressionHandLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
