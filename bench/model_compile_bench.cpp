// COMPILE <ORDER YES> of models of 1,000, 10,000 and 24,000 fitted equations, a third of them
// with an expression item (drawn from 500 texts, so that generated variables are made and
// reused), mostly recursive with a loop every 50 equations; beside it DISPLAY of the same
// model, which reads every equation record once. Both run as whole sessions on a bank made
// once per size; an empty session's time is taken off both. The ratio of the two is the
// counter "times_reading" of the COMPILE runs (target: at most 3); "cpu_times_reading" is the
// same ratio of the process's CPU time, which a machine loaded by other work disturbs less.
//
// 25,000 equations do not fit with generated variables: the equation table holds the
// model's equations and the generated ones together, at most 25,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include "bench_util.h"

namespace {

using namespace quorin;

std::string ModelInput(int n) {
    std::string input = "SET DATE 2020:6:1;\nSET EQUATION AUTOFIT NO;\n";
    for (int i = 0; i < n; ++i) {
        const std::string v = "V" + std::to_string(i);
        const std::string before = i > 0 ? "V" + std::to_string(i - 1) : "Z";
        // Every 50th equation takes the next one's variable: a loop of two.
        const std::string other = i % 50 == 0 && i + 1 < n ? "V" + std::to_string(i + 1) : "W";
        const std::string item =
            i % 3 == 0 ? "(V" + std::to_string((i * 7) % 500) + " + Z)" : other;
        input += "EQUATION E" + std::to_string(i) + " " + v + " = " + before + ", " + item +
                 ";\nIMPOSE 0.5, 0.25, 1.0;\n";
    }
    input += "MODEL <AUTO NO> BIG = E*;\nSTOP;\n";
    return input;
}

const std::string Empty = "SET MODEL MODNAME BIG;\nSTOP;\n";
const std::string Compile = "SET MODEL MODNAME BIG;\nCOMPILE <ORDER YES>;\nSTOP;\n";
const std::string Display = "SET MODEL MODNAME BIG;\nDISPLAY BIG;\nSTOP;\n";

// Seconds of reading the records alone, by size, measured by the DISPLAY runs: wall, CPU.
std::map<int, std::pair<double, double>> ReadingSeconds;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU seconds of one whole session.
double SessionCpuSeconds(const std::string& text, double& wall) {
    const double start = CpuSeconds();
    wall = bench::SessionSeconds(text);
    return CpuSeconds() - start;
}

void ModelSession(benchmark::State& state, bool compile) {
    const int n = static_cast<int>(state.range(0));
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    bench::SessionSeconds(ModelInput(n));
    double total = 0.0;
    double total_cpu = 0.0;
    for (auto _ : state) {
        double without = 0.0;
        double with = 0.0;
        const double cpu_without = SessionCpuSeconds(Empty, without);
        // The ordering rewrites the MODEL object; the next compile starts from that order.
        const double cpu_with = SessionCpuSeconds(compile ? Compile : Display, with);
        const double spent = std::max(with - without, 1e-9);
        total += spent;
        total_cpu += std::max(cpu_with - cpu_without, 1e-9);
        state.SetIterationTime(spent);
    }
    const double runs = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    const double mean = total / runs;
    const double mean_cpu = total_cpu / runs;
    state.counters["cpu_ms"] = mean_cpu * 1e3;
    if (!compile) ReadingSeconds[n] = {mean, mean_cpu};
    if (compile && ReadingSeconds.contains(n)) {
        state.counters["times_reading"] = mean / ReadingSeconds[n].first;
        state.counters["cpu_times_reading"] = mean_cpu / ReadingSeconds[n].second;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void ReadRecords(benchmark::State& state) {
    ModelSession(state, false);
}
void CompileOrdered(benchmark::State& state) {
    ModelSession(state, true);
}

BENCHMARK(ReadRecords)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(24000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(CompileOrdered)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(24000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
