// SEARCH, INDEX and RANK over a bank of 25,000 documented series, each command run in a
// whole console session with its output thrown away; beside them the same session with a
// command that does nothing, whose time the three include.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int Series = 25000;

std::string SeriesName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%05d", i);
    return name;
}

// The bank every benchmark reads: 25,000 annual series, half of them over the whole PERIOD
// and half over its first three years (so that CURRENT keeps half), each with a document of
// two fields.
class BenchBank {
  public:
    BenchBank() {
        if (folder_.path().empty() || getcwd(previous_, sizeof previous_) == nullptr ||
            chdir(folder_.path().c_str()) != 0)
            return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        std::string input = "SET DATABANK LIMIT 25000;\nSET GLOBAL LIMIT 25000;\n";
        for (int i = 1; i <= Series; ++i) {
            input += "SERIES " + SeriesName(i) + " = " + std::to_string(i % 97) + ", 2, 3";
            input += i % 2 == 0 ? ", 4, " + std::to_string(i % 13) + ", 6;\n" : ";\n";
        }
        input += "STRUCTURE SERIES SOURCE 'Source' 20 A, DECIMALS 'Decimals' 3 I;\n";
        input += "DOCUMENT SERIES S*.* (SOURCE='National accounts', DECIMALS=1);\n";
        input += "STOP;\n";
        bench::RunQuietSession(input);
        ready_ = std::filesystem::exists("WORK.BNK");
    }
    ~BenchBank() {
        if (previous_[0] != '\0' && chdir(previous_) != 0) std::perror("chdir");
    }
    bool ready() const { return ready_; }

  private:
    bench::RunFolder folder_;
    char previous_[4096] = {};
    bool ready_ = false;
};

BenchBank& Bank() {
    static BenchBank bank;
    return bank;
}

void RunCommand(benchmark::State& state, std::string command) {
    if (!Bank().ready()) {
        state.SkipWithError("the bank of 25,000 series could not be written");
        return;
    }
    std::string input =
        "SET DATABANK LIMIT 25000;\nSET GLOBAL LIMIT 25000;\n" + command + "\nSTOP;\n";
    for (auto _ : state)
        bench::RunQuietSession(input);
}

void BM_SessionAlone(benchmark::State& state) {
    RunCommand(state, "QUERY PERIOD;");
}
BENCHMARK(BM_SessionAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchTwoTerms(benchmark::State& state) {
    RunCommand(state, "SEARCH (SOURCE > 'accounts') AND (DECIMALS >= 1) S*.*;");
}
BENCHMARK(BM_SearchTwoTerms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexCurrent(benchmark::State& state) {
    RunCommand(state, "INDEX <CURRENT SELECT=FULL> SERIES S*.*;");
}
BENCHMARK(BM_IndexCurrent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RankByMean(benchmark::State& state) {
    std::string command = "RANK";
    for (int i = 1; i <= Series; ++i) {
        if (i > 1) command += (i - 1) % 10 == 0 ? ",\n" : ",";
        command += " " + SeriesName(i);
    }
    command += " USING $$$ AS TOP;";
    RunCommand(state, command);
}
BENCHMARK(BM_RankByMean)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
