// AUTOBJ with every automatic step (identification, estimation, the coefficient check and the
// Box-Cox grid at step 0.1) on one monthly series of 240 observations
// (tests/data/autobj/bench240.txt), in whole sessions. A session makes the series once and
// runs the command several times; the session without AUTOBJ is measured beside it, so the
// cost of one series is the difference divided by the commands. forecast::auto.arima is timed
// on the same series by tools/peers/autobj_bench_reference.R.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace quorin {
namespace {

using bench::TimeSessions;
using bench::SessionFolder;

constexpr int CommandsPerSession = 3;

std::string AutobjSession(int commands) {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/autobj/bench240.txt");
    std::string input = "SET FREQ MONTHLY;\nSET PERIOD 2001M1 2020M12;\nSERIES X =";
    int count = 0;
    for (double v; in >> v; ++count) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", v);
        input += std::string(count == 0 ? " " : count % 8 == 0 ? ",\n" : ", ") + text;
    }
    input += ";\n";
    for (int i = 0; i < commands; ++i)
        input += "AUTOBJ <AUTO YES BCSTEP 0.1 NFORE 12> X;\n";
    return count == 240 ? input + "STOP;\n" : std::string();
}

void RunSessions(benchmark::State& state, int commands) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    const std::string session = AutobjSession(commands);
    if (session.empty()) {
        state.SkipWithError("the series file was not read");
        return;
    }
    TimeSessions(state, session, commands);
}

void BM_AutobjSessionWithoutCommands(benchmark::State& state) {
    RunSessions(state, 0);
}
BENCHMARK(BM_AutobjSessionWithoutCommands)->Unit(benchmark::kMillisecond);

void BM_AutobjMonthly240(benchmark::State& state) {
    RunSessions(state, CommandsPerSession);
}
BENCHMARK(BM_AutobjMonthly240)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
