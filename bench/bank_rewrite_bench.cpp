// Rewriting stored series: a bank of 100,000 series of 100 observations is written first
// (not timed); then every series is stored again, each as its own command, with values that
// differ, so that every write replaces an existing record.
#include <benchmark/benchmark.h>

#include "bank_bench_util.h"
#include "bench_util.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

void BM_BankRewrite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        const bool ready = StartBankUnits(folder.path()) && WriteBankSeries();
        state.ResumeTiming();
        const bool ok = ready && WriteBankSeries(1000);
        state.PauseTiming();
        StopBankUnits();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("rewriting failed");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BankRewrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
