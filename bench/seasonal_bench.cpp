// One execution of the monthly seasonal adjustment program on a series of 360 months: the
// command and data files read, the options checked, the series found among other series'
// records and printed at the full level.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "seasonal/run_driver.h"

namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string data_file() {
    std::string text;
    for (const char* ident : {"OTHER1", "CONST "}) {
        for (int y = 1960; y <= 1989; ++y) {
            std::string record;
            for (int m = 1; m <= 12; ++m) {
                const std::string v = std::to_string(1000 + 37 * ((y * 12 + m) % 97));
                record += std::string(6 - v.size(), ' ') + v;
            }
            text += record + std::to_string(y % 100) + ident + "\n";
        }
    }
    return text;
}

void BM_MonthlyRunOf360MonthsAtFullPrintout(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("seasonal_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    write(folder / "msadj.opt",
          "FMT\n1\nSER\nCONST CONTRACTS\nINDEC\n1\nBEGYR\n1960\nLSTYR\n1989\nPRTOUT\nF\n");
    write(folder / "msadj.dat", data_file());
    std::ostringstream console;
    for (auto _ : state) {
        console.str("");
        const int status = quorin::seasonal::RunSeasonalProgram(
            quorin::seasonal::ProgramTraits::monthly_program(), folder, console);
        if (status != 0) state.SkipWithError("the run did not complete");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MonthlyRunOf360MonthsAtFullPrintout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
