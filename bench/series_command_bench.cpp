// 10,000 SERIES commands through the command loop, read in console mode from memory,
// reported as commands per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/command_loop.h"
#include "kernel/machine.h"
#include "kernel/startup.h"
#include "server/server.h"

namespace {

using namespace quorin;

constexpr int Commands = 10000;

// One whole session in a fresh folder; what it writes is thrown away.
void RunSession(std::string& input) {
    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    ClientConsole.input = in;
    ClientConsole.output = out;
    StartAllUnits();
    RunCommandLoop();
    StopAllUnits();
    std::fclose(out);
    std::fclose(in);
    ClientConsole.input = stdin;
    ClientConsole.output = stdout;
}

void BM_SeriesCommands(benchmark::State& state) {
    char pattern[] = "/tmp/quorin-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    char previous[4096] = {};
    if (getcwd(previous, sizeof previous) == nullptr || chdir(pattern) != 0) {
        state.SkipWithError("cannot enter the temporary folder");
        return;
    }
    std::string input = "SERIES Y = 1, 2, 3, 4, 5, 6;\n";
    for (int i = 0; i < Commands; ++i)
        input += (i % 2 == 0) ? "SERIES X = Y*2 + 1;\n" : "SERIES Z = X[-1] / Y;\n";
    input += "STOP;\n";
    for (auto _ : state) {
        std::remove("WORK.BNK");
        RunSession(input);
    }
    state.SetItemsProcessed(state.iterations() * Commands);
    std::remove("WORK.BNK");
    if (chdir(previous) != 0) state.SkipWithError("cannot leave the temporary folder");
    rmdir(pattern);
}
BENCHMARK(BM_SeriesCommands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
