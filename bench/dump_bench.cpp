// DUMP and OBEY of the dump through whole engine sessions, reported as objects per second:
// 10,000 series of 100 monthly periods written as SERIES commands, and the same file run on
// an empty WORK bank. Beside them, in the same run, their peer: EXPORT of the same series as
// PRN rows, the other way series leave the engine as text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int SeriesCount = 10000;
// A command selects at most LIMIT objects; every series is wanted here.
constexpr const char* Calendar =
    "SET DATABANK LIMIT 25000;\nSET FREQ MONTHLY;\nSET PERIOD 1960M1 1968M4;\n";

void Run(const std::string& commands) {
    std::string input = std::string(Calendar) + commands + "STOP;\n";
    bench::RunQuietSession(input);
}

// WORK holding S0 .. S9999, each 100 values with a label; S0 has missing values.
void MakeSeries() {
    std::string make = "SERIES S0 'bench series' = 1.25, MISSING, 2.5, 3.75 REPEAT *;\n";
    for (int s = 1; s < SeriesCount; ++s) {
        make += "SERIES S" + std::to_string(s) + " 'bench series " + std::to_string(s) +
                "' = S0 * " + std::to_string(s) + " + 0.5;\n";
    }
    Run(make);
}

std::uintmax_t SizeOf(const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

void BM_DumpSeries(benchmark::State& state) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no SUPPORT bank");
        return;
    }
    MakeSeries();
    for (auto _ : state)
        Run("DUMP SERIES S* out;\n");
    const auto size = SizeOf("out.CMD");
    if (size < static_cast<std::uintmax_t>(SeriesCount) * 100 * 12)
        state.SkipWithError("the dump holds too little");
    state.SetItemsProcessed(state.iterations() * SeriesCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_DumpSeries)->Unit(benchmark::kMillisecond);

void BM_ObeyDump(benchmark::State& state) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no SUPPORT bank");
        return;
    }
    MakeSeries();
    Run("DUMP SERIES S* out;\n");
    std::filesystem::rename("WORK.BNK", "ORIGINAL.BNK");
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("WORK.BNK");
        state.ResumeTiming();
        Run("OBEY out;\n");
    }
    // Eight bytes a value at least.
    if (SizeOf("WORK.BNK") < static_cast<std::uintmax_t>(SeriesCount) * 100 * 8)
        state.SkipWithError("the dump re-created too little");
    state.SetItemsProcessed(state.iterations() * SeriesCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SizeOf("out.CMD")));
}
BENCHMARK(BM_ObeyDump)->Unit(benchmark::kMillisecond);

void BM_ExportPrnRowsPeer(benchmark::State& state) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no SUPPORT bank");
        return;
    }
    MakeSeries();
    for (auto _ : state)
        Run("EXPORT <ROWS> S* out;\n");
    const auto size = SizeOf("out.PRN");
    if (size == 0) state.SkipWithError("nothing exported");
    state.SetItemsProcessed(state.iterations() * SeriesCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_ExportPrnRowsPeer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
