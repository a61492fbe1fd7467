// Trivial commands through the real command loop, read in console mode from memory with the
// output thrown away, reported as commands per second; beside them a hand-written loop that
// reads the same lines and writes one line for each, measured in the same run, so that the
// ratio survives a noisy machine.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int Commands = 20000;

// The commands measured: one that only writes a line, two that write a message text of the
// SUPPORT bank (the sample of the session, as after every stored series in the console), and
// an assignment of a variable.
constexpr std::array<std::string_view, 4> TrivialCommands = {"TELL \"x\";", "QUERY PERIOD;",
                                                             "SERIES X = 1;", "ASSIGN A VALUE 1;"};

std::string CommandInput(std::string_view command) {
    std::string input;
    input.reserve((command.size() + 1) * Commands + 8);
    for (int i = 0; i < Commands; ++i) {
        input += command;
        input += '\n';
    }
    input += "STOP;\n";
    return input;
}

// The engine finds its SUPPORT bank along APATH, in the folder the build writes it to.
void UseBuiltSupportBank() {
    ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
}

void BM_TrivialCommands(benchmark::State& state) {
    const std::string_view command = TrivialCommands.at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(std::string(command));
    bench::RunFolder folder;
    char previous[4096] = {};
    if (folder.path().empty() || getcwd(previous, sizeof previous) == nullptr ||
        chdir(folder.path().c_str()) != 0) {
        state.SkipWithError("cannot enter a temporary folder");
        return;
    }
    UseBuiltSupportBank();
    std::string input = CommandInput(command);
    for (auto _ : state) {
        std::remove("WORK.BNK");
        bench::RunQuietSession(input);
    }
    state.SetItemsProcessed(state.iterations() * Commands);
    std::remove("WORK.BNK");
    if (chdir(previous) != 0) state.SkipWithError("cannot leave the temporary folder");
}
BENCHMARK(BM_TrivialCommands)
    ->DenseRange(0, TrivialCommands.size() - 1)
    ->Unit(benchmark::kMillisecond);

// The peer: the same input read line by line from memory, one line written for each to the
// null device, through the same C streams the console uses; with argument 1 the output is
// flushed before each line is read, as a console does so that what it wrote is seen before
// it waits for input.
void BM_HandWrittenLoop(benchmark::State& state) {
    const bool flush_each_line = state.range(0) == 1;
    state.SetLabel(flush_each_line ? "flushed before each read" : "buffered");
    std::string input = CommandInput(TrivialCommands[0]);
    for (auto _ : state) {
        std::FILE* in = fmemopen(input.data(), input.size(), "r");
        std::FILE* out = std::fopen("/dev/null", "w");
        char line[256];
        long written = 0;
        for (;;) {
            if (flush_each_line) std::fflush(out);
            if (std::fgets(line, sizeof line, in) == nullptr) break;
            std::string_view text(line);
            if (text.substr(0, 5) == "STOP;") break;
            std::size_t open = text.find('"');
            std::size_t close = text.rfind('"');
            if (open != std::string_view::npos && close > open) {
                std::fwrite(line + open + 1, 1, close - open - 1, out);
                std::fputc('\n', out);
                ++written;
            }
        }
        benchmark::DoNotOptimize(written);
        std::fclose(out);
        std::fclose(in);
    }
    state.SetItemsProcessed(state.iterations() * Commands);
}
BENCHMARK(BM_HandWrittenLoop)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
