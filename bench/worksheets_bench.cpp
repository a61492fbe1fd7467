// Worksheet commands through whole engine sessions, in seconds: WORKSHEET (WKS, FORMAT ROWS)
// of 975 names by 749 dates (750 positions with the description row) with INSERT of the 975 series
// and the write at the drop; EXTRACT ALL of that file. Beside them, in the same run, gnumeric's
// ssconvert reading the same file into CSV (skipped when ssconvert is absent).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int Names = 975;
// 749 monthly periods: with the description row the dates axis holds its 750 positions.
constexpr const char* Calendar = "SET FREQ MONTHLY;\nSET PERIOD 1950M1 2012M5;\n";

void Run(const std::string& commands) {
    std::string input = std::string(Calendar) + commands + "STOP;\n";
    bench::RunQuietSession(input);
}

std::string NameList() {
    std::string names = "S0";
    for (int s = 1; s < Names; ++s)
        names += (s % 20 == 0 ? ",\n S" : ", S") + std::to_string(s);
    return names;
}

// The bank of 975 series of 750 values, made once per benchmark.
bool MakeSeries() {
    std::string make = "SERIES S0 = 1.25 REPEAT *;\n";
    for (int s = 1; s < Names; ++s)
        make += "SERIES S" + std::to_string(s) + " = S0 * " + std::to_string(s) + " + 0.5;\n";
    Run(make);
    return std::filesystem::exists("WORK.BNK");
}

void BM_WorksheetInsertAndWrite(benchmark::State& state) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok() || !MakeSeries()) {
        state.SkipWithError("no SUPPORT bank");
        return;
    }
    const std::string command =
        "WORKSHEET <OVER FORMAT=ROWS> big = " + NameList() + ";\nINSERT ALL;\n";
    for (auto _ : state)
        Run(command);
    std::error_code error;
    const auto size = std::filesystem::file_size("big.WKS", error);
    if (error || size < static_cast<std::uintmax_t>(Names) * 749 * 17)
        state.SkipWithError("the worksheet holds too little");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(error ? 0 : size));
}
BENCHMARK(BM_WorksheetInsertAndWrite)->Unit(benchmark::kSecond)->Iterations(3);

// A worksheet of 975 x 750 values written once for the readers below.
bool MakeWorksheet() {
    if (!MakeSeries()) return false;
    Run("WORKSHEET <OVER FORMAT=ROWS> big = " + NameList() + ";\nINSERT ALL;\n");
    return std::filesystem::exists("big.WKS");
}

void BM_ExtractAll(benchmark::State& state) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok() || !MakeWorksheet()) {
        state.SkipWithError("no worksheet");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("WORK.BNK");
        state.ResumeTiming();
        Run("EXTRACT ALL FROM big;\n");
    }
    state.SetItemsProcessed(state.iterations() * Names);
}
BENCHMARK(BM_ExtractAll)->Unit(benchmark::kSecond)->Iterations(3);

void BM_SsconvertReadToCsv(benchmark::State& state) {
    if (std::system("command -v ssconvert > /dev/null 2>&1") != 0) {
        state.SkipWithError("ssconvert is absent");
        return;
    }
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok() || !MakeWorksheet()) {
        state.SkipWithError("no worksheet");
        return;
    }
    for (auto _ : state) {
        if (std::system("ssconvert big.WKS big.csv > /dev/null 2>&1") != 0) {
            state.SkipWithError("ssconvert failed");
            return;
        }
    }
    std::error_code error;
    if (std::filesystem::file_size("big.csv", error) < 1000000 || error)
        state.SkipWithError("ssconvert read too little");
}
BENCHMARK(BM_SsconvertReadToCsv)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
