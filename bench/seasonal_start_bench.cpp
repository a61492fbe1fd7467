// The start of msadj and qsadj: a run refused at once (an argument it does not know), so that
// what is measured is what every run pays before any work, against the goal of 5 ms of
// processor time. Beside it, in the same run and in turn with it, /bin/true: what this
// machine charges any process for being started at all.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "process_time.h"

namespace {

using namespace quorin;

constexpr double GoalMs = 5.0;

void EmptyRun(benchmark::State& state, const char* program) {
    bench::RunFolder folder;
    const bench::program_run ours{{program, "--no-such-option"}, folder.path(), {}, {}};
    const bench::program_run floor{{"/bin/true"}, folder.path(), {}, {}};
    std::vector<double> our_ms;
    std::vector<double> floor_ms;
    for (auto _ : state) {
        int status = 0;
        const double ms = bench::RunProgramCpuMs(ours, status);
        // The refusal's own status: the run must have got as far as reading its arguments.
        if (ms < 0 || status != 1) {
            state.SkipWithError("the program did not refuse the argument");
            return;
        }
        our_ms.push_back(ms);
        floor_ms.push_back(bench::RunProgramCpuMs(floor, status));
    }
    const double median = bench::Median(our_ms);
    state.counters["cpu_ms"] = median;
    state.counters["goal_ms"] = GoalMs;
    state.counters["ratio_to_goal"] = median / GoalMs;
    state.counters["bin_true_cpu_ms"] = bench::Median(floor_ms);
}

void BM_MsadjEmptyRun(benchmark::State& state) {
    EmptyRun(state, QUORIN_MSADJ);
}
BENCHMARK(BM_MsadjEmptyRun)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QsadjEmptyRun(benchmark::State& state) {
    EmptyRun(state, QUORIN_QSADJ);
}
BENCHMARK(BM_QsadjEmptyRun)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
