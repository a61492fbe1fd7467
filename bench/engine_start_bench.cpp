// What an engine session costs around its work, against the engine of an earlier build: an
// empty session, an IMPORT of a PRN file of 50 series of 8,000 daily periods, and a script of
// 200 SERIES commands, each run as a whole squor32 -c process. Each side runs in turn with
// the other and is reported by the median of its processor time; the goal is a ratio of at
// most 1. The earlier engine is the program QUORIN_OLD_SQUOR32 names, with the SUPPORT bank
// of QUORIN_OLD_SUPPORT_DIR (by default the folder "support" beside it), built alike
// (Release); without it only this build's figures are given.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "process_time.h"

namespace {

using namespace quorin;

constexpr int Series = 50;
constexpr int Commands = 200;
// 8,000 weekdays from Monday 1 January 1990.
constexpr const char* Calendar = "SET FREQ DAILY;\nSET PERIOD 1990:1:1 2020:8:28;\n";

std::string SeriesScript() {
    std::string input = std::string(Calendar) +
                        "SERIES A = 1 REPEAT *;\n"
                        "SERIES A = A[-1] + 0.5;\n"
                        "SERIES B = 2 REPEAT *;\n"
                        "SERIES B = B[-1] + 0.25;\n"
                        "SERIES C = -100 REPEAT *;\n"
                        "SERIES C = C[-1] + 0.125;\n";
    for (int i = 0; i < Commands; ++i)
        input += "SERIES X = (A[-1] + LOG(B))*2 - (C + C[-1] + C[-2])/3;\n";
    return input + "STOP;\n";
}

// The script that writes the PRN file the imports read, with this build's engine.
std::string ExportScript() {
    std::string input = std::string(Calendar) +
                        "SERIES S0 = 1 REPEAT *;\n"
                        "SERIES S0 = S0[-1] + 0.37;\n";
    std::string names = "S0";
    for (int s = 1; s < Series; ++s) {
        input += "SERIES S" + std::to_string(s) + " = S0 * " + std::to_string(s) + ".5 - " +
                 std::to_string(s % 7) + ";\n";
        names += ", S" + std::to_string(s);
    }
    return input + "EXPORT " + names + " in;\nSTOP;\n";
}

struct engine_side {
    std::string program;
    std::string support_dir;
};

engine_side NewEngine() {
    return {QUORIN_SQUOR32, QUORIN_SUPPORT_DIR};
}

// The earlier engine, or an empty program when none is named.
engine_side OldEngine() {
    const char* program = std::getenv("QUORIN_OLD_SQUOR32");
    if (program == nullptr || *program == '\0') return {};
    const char* support = std::getenv("QUORIN_OLD_SUPPORT_DIR");
    return {program, support != nullptr && *support != '\0'
                         ? std::string(support)
                         : (std::filesystem::path(program).parent_path() / "support").string()};
}

// One session of `input` by an engine in `folder`, on a fresh WORK bank; -1 when it failed.
double SessionCpuMs(const engine_side& side, const std::string& folder, const std::string& input) {
    std::filesystem::remove(std::filesystem::path(folder) / "WORK.BNK");
    const bench::program_run run{
        {side.program, "-c"}, folder, {"APATH=" + side.support_dir}, input};
    int status = 0;
    const double ms = bench::RunProgramCpuMs(run, status);
    return status == 0 ? ms : -1;
}

// Sessions of `input` by both engines in turn, each in a folder of its own holding the files
// the sessions read.
void CompareSessions(benchmark::State& state, const std::string& input,
                     const std::vector<std::string>& files = {}) {
    const engine_side sides[] = {NewEngine(), OldEngine()};
    const bool with_old = !sides[1].program.empty();
    bench::RunFolder folders[2];
    for (int i = 0; i < 2; ++i)
        for (const std::string& file : files)
            std::filesystem::copy_file(file, std::filesystem::path(folders[i].path()) /
                                                 std::filesystem::path(file).filename());
    std::vector<double> ms[2];
    for (auto _ : state) {
        for (int i = 0; i < (with_old ? 2 : 1); ++i) {
            const double spent = SessionCpuMs(sides[i], folders[i].path(), input);
            if (spent < 0) {
                state.SkipWithError(i == 0 ? "the session failed"
                                           : "the old engine's session failed");
                return;
            }
            ms[i].push_back(spent);
        }
    }
    state.counters["cpu_ms"] = bench::Median(ms[0]);
    if (!with_old) return;
    state.counters["old_cpu_ms"] = bench::Median(ms[1]);
    state.counters["ratio"] = bench::Median(ms[0]) / bench::Median(ms[1]);
    state.counters["goal_ratio"] = 1.0;
}

void BM_EmptySession(benchmark::State& state) {
    CompareSessions(state, "STOP;\n");
}
BENCHMARK(BM_EmptySession)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Import8000x50(benchmark::State& state) {
    bench::RunFolder source;
    if (SessionCpuMs(NewEngine(), source.path(), ExportScript()) < 0) {
        state.SkipWithError("cannot write the PRN file");
        return;
    }
    const std::string prn = source.path() + "/in.PRN";
    CompareSessions(state, std::string(Calendar) + "IMPORT in.PRN;\nSTOP;\n", {prn});
}
BENCHMARK(BM_Import8000x50)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SeriesScript200(benchmark::State& state) {
    CompareSessions(state, SeriesScript());
}
BENCHMARK(BM_SeriesScript200)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
