// PRINT of 70 daily expressions over 20 years and one full TABULATE page, each as whole
// sessions with the screen output thrown away, beside the session that only makes their
// series and beside formatting the same values with FormatRealFixed alone. Reported as values
// per second (PRINT, its session without PRINT and the formatting) and pages per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_util.h"
#include "kernel/number_text.h"

namespace {

using namespace quorin::bench;

constexpr int Elements = 70;
// Live days of 1980..1999 under the default calendar (Monday to Friday).
constexpr std::int64_t Days = 5218;

std::string DailySeries() {
    return "SET FREQ DAILY;\nSET PERIOD 1980:1:1 1999:12:31;\nSERIES X = 1.5 REPEAT *;\n"
           "SET REPORT PAGE_WID 200;\nSET REPORT PAGE_DEP 120;\n";
}

std::string PrintCommand() {
    std::string command = "PRINT 'Seventy daily elements' X";
    for (int i = 2; i <= Elements; ++i)
        command += ", X*" + std::to_string(i);
    return command + ";\n";
}

void BM_PrintDaily(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    const bool print = state.range(0) != 0;
    TimeSessions(state, DailySeries() + (print ? PrintCommand() : "") + "STOP;\n", Elements * Days);
}
BENCHMARK(BM_PrintDaily)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FormatValuesAlone(benchmark::State& state) {
    std::string text;
    bool ok = false;
    for (auto _ : state) {
        for (int e = 1; e <= Elements; ++e)
            for (std::int64_t t = 0; t < Days; ++t) {
                quorin::FormatRealFixed(10, 2, text, ok, 1.5 * e);
                benchmark::DoNotOptimize(text.data());
            }
    }
    state.SetItemsProcessed(state.iterations() * Elements * Days);
}
BENCHMARK(BM_FormatValuesAlone)->Unit(benchmark::kMillisecond);

void BM_TabulatePage(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    std::string session = "SET FREQ QUARTERLY;\nSET PERIOD 1990Q1 1991Q2;\n";
    std::string rows;
    std::string columns;
    for (int r = 1; r <= 10; ++r)
        rows += (r > 1 ? ", R" : "R") + std::to_string(r);
    for (int c = 1; c <= 10; ++c)
        columns += (c > 1 ? ", C" : "C") + std::to_string(c);
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 10; ++c)
            session += "SERIES XR" + std::to_string(r) + "C" + std::to_string(c) + " = " +
                       std::to_string(r * c) + " REPEAT *;\n";
    session += "SET REPORT PAGE_WID 200;\nSET REPORT PAGE_DEP 120;\n";
    const bool tabulate = state.range(0) != 0;
    for (int k = 0; k < 10 && tabulate; ++k)
        session += "TABULATE 'Page' X/ROWS/COLS " + rows + " " + columns + ";\n";
    TimeSessions(state, session + "STOP;\n", tabulate ? 10 : 0);
}
BENCHMARK(BM_TabulatePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
