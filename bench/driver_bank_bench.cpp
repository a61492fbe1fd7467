// The model driver's work through the DRIVER bank, as whole engine sessions on the disk:
// opening the quarterly sample system (SETUP, OWNMOD with its MODINFO, the simulation bank
// made from the base bank) and solving it over 40 quarters with FCSOLVE; and the change
// tool's per-row SERIES commands for 120 rows of a working copy. The time of the same
// session without that work (start, the DRIVER bank opened, STOP) is taken off; what is
// left is reported per session and per row.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int ChangeRows = 120;

double SessionSeconds(const std::string& text) {
    std::string input = text;
    std::remove("WORK.BNK");
    const auto start = std::chrono::steady_clock::now();
    bench::RunQuietSession(input);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Enters a scratch folder on the disk, with the SUPPORT and DRIVER banks along APATH and
// the quarterly sample system written into it; false when that fails.
bool EnterSampleFolder(benchmark::State& state, bench::RunFolder& folder, char* previous,
                       std::size_t size) {
    if (folder.path().empty() || getcwd(previous, size) == nullptr ||
        chdir(folder.path().c_str()) != 0) {
        state.SkipWithError("cannot enter a folder for the session");
        return false;
    }
    const std::string apath = std::string(QUORIN_SUPPORT_DIR) + ":" + QUORIN_DRIVER_DIR;
    ::setenv("APATH", apath.c_str(), 1);
    std::string sample =
        ReadFile(std::string(QUORIN_SAMPLES_DIR) + "/quarterly/make_quarterly.cmd");
    if (sample.empty()) {
        state.SkipWithError("cannot read the quarterly sample");
        return false;
    }
    bench::RunQuietSession(sample);
    return true;
}

void LeaveFolder(benchmark::State& state, const char* previous) {
    std::remove("WORK.BNK");
    if (chdir(previous) != 0) state.SkipWithError("cannot leave the folder");
}

// OWNMOD plus FCSOLVE of the quarterly system over 2000Q1 to 2009Q4, resumed (no question
// about the simulation bank), closed again by ORIGINAL.
void BM_DriverOpenAndSolveQuarterly(benchmark::State& state) {
    bench::RunFolder folder("/var/tmp");
    char previous[4096] = {};
    if (!EnterSampleFolder(state, folder, previous, sizeof previous)) return;
    const std::string base = "Open <PROTECT=YES> DRIVER;\nSTOP;\n";
    const std::string full =
        "Open <PROTECT=YES> DRIVER;\nSETUP UNIX YES;\nOWNMOD './' QBASE;\n"
        "ASSIGN COMMENTARY NONE;\nSET GOAL G_SEARCH NO; FCSOLVE;\nORIGINAL;\nSTOP;\n";
    for (auto _ : state) {
        const double without = SessionSeconds(base);
        const double with = SessionSeconds(full);
        state.SetIterationTime(std::max(with - without, 1e-9));
    }
    state.SetItemsProcessed(state.iterations());
    LeaveFolder(state, previous);
}
BENCHMARK(BM_DriverOpenAndSolveQuarterly)->UseManualTime()->Unit(benchmark::kMillisecond);

// The change tool's row commands, one SERIES command a row, on a working copy of 120
// quarters; the time is per row.
void BM_ChangeToolRowCommands(benchmark::State& state) {
    bench::RunFolder folder("/var/tmp");
    char previous[4096] = {};
    if (!EnterSampleFolder(state, folder, previous, sizeof previous)) return;
    const std::string start =
        "Open <PROTECT=YES> DRIVER;\nSET FREQUENCY QUARTERLY;\nSET PERIOD 1980Q1 2009Q4;\n"
        "SERIES WORK:_CHANGE._TEMP = 100 REPEAT *;\n";
    std::string rows;
    for (int r = 0; r < ChangeRows; ++r) {
        const int year = 1980 + r / 4;
        const int quarter = r % 4 + 1;
        rows += "Series <QUARTERLY " + std::to_string(year) + "Q" + std::to_string(quarter) +
                "> WORK:_CHANGE._TEMP = " + std::to_string(100 + r) + ".25;\n";
    }
    const std::string base = start + "STOP;\n";
    const std::string full = start + rows + "STOP;\n";
    for (auto _ : state) {
        const double without = SessionSeconds(base);
        const double with = SessionSeconds(full);
        state.SetIterationTime(std::max(with - without, 1e-9));
    }
    state.SetItemsProcessed(state.iterations() * ChangeRows);
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * ChangeRows,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    LeaveFolder(state, previous);
}
BENCHMARK(BM_ChangeToolRowCommands)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
