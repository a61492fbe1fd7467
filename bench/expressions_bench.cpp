// The evaluator's period loop over 8,000 periods, reported as nanoseconds per period:
// SERIES X = (A[-1] + LOG(B)) * 2 - MOVAVG(3, C), and the same sum written out with lags
// beside a hand-written C++ loop over plain arrays measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "banks/targets.h"
#include "evaluator_setup.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_functions.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "lagged_expression_loop.h"
#include "server/client_console.h"
#include "server/server.h"

namespace {

using namespace quorin;

constexpr std::int32_t Periods = 8000;

void StartUnits() {
    bench::StartEvaluatorUnits(Periods);
}

void Fill(target_node* target, double start, double step) {
    bench::FillEvaluatorSeries(target, start, step, Periods);
}

target_node* Named(const char* name) {
    return bench::NamedTarget(name);
}

void CountPerPeriod(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * Periods);
    state.counters["ns_per_period"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Periods,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Evaluates the expression over A, B and C, whose first two periods' lags are missing.
void RunExpressionPerPeriod(benchmark::State& state, const char* expression) {
    StartUnits();
    expr_node_type* code = nullptr;
    CompileExpressionText(code, StringToText(expression), 0, 0);
    if (code == nullptr) {
        state.SkipWithError("the expression did not compile");
        return;
    }
    Fill(Named("A"), 1.0, 0.5);
    Fill(Named("B"), 2.0, 0.25);
    Fill(Named("C"), -100.0, 0.125);
    series_type* result = NewSeriesFor(1, Periods);
    result->offset = 0;
    result->first_held = 1;
    result->last_held = Periods;
    std::int32_t missing = 0;
    for (auto _ : state) {
        EvaluateIntoSeries(code, result, 1, missing, Periods);
        benchmark::DoNotOptimize(result->values());
    }
    CountPerPeriod(state);
    if (missing != 2 || std::abs(result->values()[Periods - 1]) >= NA)
        state.SkipWithError("unexpected result");
}

void BM_SeriesExpressionPerPeriod(benchmark::State& state) {
    RunExpressionPerPeriod(state, "(A[-1] + LOG(B)) * 2 - MOVAVG(3, C)");
}
BENCHMARK(BM_SeriesExpressionPerPeriod)->Unit(benchmark::kMicrosecond);

void BM_LaggedExpressionPerPeriod(benchmark::State& state) {
    RunExpressionPerPeriod(state, "(A[-1] + LOG(B))*2 - (C + C[-1] + C[-2])/3");
}
BENCHMARK(BM_LaggedExpressionPerPeriod)->Unit(benchmark::kMicrosecond);

// The peer: the same expression as a plain loop over arrays, the first two periods missing.
void BM_LaggedExpressionHandLoop(benchmark::State& state) {
    bench::lagged_expression_arrays arrays(Periods);
    for (auto _ : state)
        bench::RunLaggedExpressionLoop(arrays);
    CountPerPeriod(state);
}
BENCHMARK(BM_LaggedExpressionHandLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
