// One execution of each seasonal adjustment program on its longest series (360 months, 120
// quarters): the command and data files read, the options checked, the series found among
// other series' records, decomposed and every table printed at the full level; the monthly
// program also with its calendar adjustments and stored tables.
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

// Thirty years of quarters with a seasonal pattern and a trend, after another series.
std::string quarterly_data_file() {
    std::string text;
    for (const char* ident : {"OTHER1", "HOUSIN"}) {
        for (int y = 1960; y <= 1989; ++y) {
            std::string record;
            for (int q = 1; q <= 4; ++q) {
                const int t = (y - 1960) * 4 + q;
                const std::string v = std::to_string(500 + 3 * t +
                                                     (q == 1   ? 80
                                                      : q == 3 ? -60
                                                               : 0) +
                                                     (t * 37) % 23);
                record += std::string(18 - v.size(), ' ') + v;
            }
            const std::string year = std::to_string(y % 100);
            text += record + year + ident + "\n";
        }
    }
    return text;
}

// Runs the program in a folder of its own; the last printout must hold every text of
// `must_print`, so that the figure is that of the work it names.
void run_program(benchmark::State& state, const quorin::seasonal::ProgramTraits& program,
                 const std::string& commands, const std::string& data,
                 std::initializer_list<const char*> must_print = {}) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("seasonal_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string name = program.monthly() ? "msadj" : "qsadj";
    write(folder / (name + ".opt"), commands);
    write(folder / (name + ".dat"), data);
    std::ostringstream console;
    for (auto _ : state) {
        console.str("");
        if (quorin::seasonal::RunSeasonalProgram(program, folder, console) != 0)
            state.SkipWithError("the run did not complete");
    }
    std::stringstream printout;
    printout << std::ifstream(folder / (name + ".out"), std::ios::binary).rdbuf();
    for (const char* text : must_print) {
        if (printout.str().find(text) == std::string::npos)
            state.SkipWithError("the printout lacks a table it should hold");
    }
    std::filesystem::remove_all(folder);
}

void BM_MonthlyRunOf360MonthsAtFullPrintout(benchmark::State& state) {
    run_program(state, quorin::seasonal::ProgramTraits::monthly_program(),
                "FMT\n1\nSER\nCONST CONTRACTS\nINDEC\n1\nBEGYR\n1960\nLSTYR\n1989\nPRTOUT\nF\n",
                data_file());
}
BENCHMARK(BM_MonthlyRunOf360MonthsAtFullPrintout)->Unit(benchmark::kMillisecond);

// Trading-day regression, holiday pass and four stored tables besides the full printout.
void BM_MonthlyRunOf360MonthsWithEveryCalendarOption(benchmark::State& state) {
    run_program(state, quorin::seasonal::ProgramTraits::monthly_program(),
                "FMT\n1\nSER\nCONST CONTRACTS\nINDEC\n1\nBEGYR\n1960\nLSTYR\n1989\nPRTOUT\nF\n"
                "TD\nA\nHOLDAY\nA\nNUMTBL\n4\nTBL(1)\nD10\nTBL(2)\nD11\nTBL(3)\nD13\nTBL(4)\nH 1\n"
                "TBLFMT\n(6F12.2)\n",
                data_file());
}
BENCHMARK(BM_MonthlyRunOf360MonthsWithEveryCalendarOption)->Unit(benchmark::kMillisecond);

void BM_QuarterlyRunOf120QuartersAtFullPrintout(benchmark::State& state) {
    run_program(state, quorin::seasonal::ProgramTraits::quarterly_program(),
                "FMT\n1\nSER\nHOUSING STARTS\nBEGYR\n1960\nLSTOB\n4\nLSTYR\n1989\nPRTOUT\nF\n",
                quarterly_data_file());
}
BENCHMARK(BM_QuarterlyRunOf120QuartersAtFullPrintout)->Unit(benchmark::kMillisecond);

// The calendar run with all charts, adjusted again on four sliding spans and compared.
void BM_MonthlyRunOf360MonthsWithFourSlidingSpans(benchmark::State& state) {
    run_program(state, quorin::seasonal::ProgramTraits::monthly_program(),
                "FMT\n1\nSER\nCONST CONTRACTS\nINDEC\n1\nBEGYR\n1960\nLSTYR\n1989\nPRTOUT\nF\n"
                "TD\nA\nHOLDAY\nA\nCHART\nA\nSSPAN\nA\n",
                data_file(),
                {"NUMBER OF SPANS :     4", "D8. FINAL UNMODIFIED SI RATIOS", "E0. ORIGINAL",
                 "G 1. 10 * LOG(SPECTRUM)", "G 2. 10 * LOG(SPECTRUM)", " S 7.A"});
}
BENCHMARK(BM_MonthlyRunOf360MonthsWithFourSlidingSpans)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
