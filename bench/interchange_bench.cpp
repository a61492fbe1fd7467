// IMPORT and EXPORT of PRN files through whole engine sessions, reported as series per second
// and bytes per second: EXPORT of 1,000 series of 500 monthly periods with the series in rows
// and of 200 series of 500 periods in columns. A PRN line that IMPORT reads holds at most 1000
// columns, so the imports read 1,000 series of 100 periods in rows and 100 series of 500
// periods in columns. Beside them, in the same run, the floor under an import: a bare
// std::from_chars parse of the same file, and that parse with put_series of the values.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bank_bench_util.h"
#include "banks/series_store.h"
#include "bench_util.h"
#include "datacmd/interchange.h"

namespace {

using namespace quorin;

constexpr int Periods = 500;
// The widest row is that of S999: six characters of quoted name and 100 values of at most nine
// characters with their blanks, 906 in all. The heading takes 6 + 100 * 7 = 706.
constexpr int RowPeriods = 100;  // what fits a line of 1000 columns
constexpr int RowSeries = 1000;
// With 100 names the heading is 596 characters long; with 200 it would be 1296 and no longer fit.
// A line of values stays within 806.
constexpr int ColumnSeries = 100;  // the same
constexpr int ExportColumnSeries = 200;
// 1960M1 to 2001M8 is 41 * 12 + 8 = 500 months, so this range has to change together with Periods.
constexpr const char* Calendar = "SET FREQ MONTHLY;\nSET PERIOD 1960M1 2001M8;\n";

// The values are computed rather than random, so each run parses the same text. Series 0 at period
// 8 gives 10 + 2 - 1.125 = 10.875. The results are multiples of 0.125, which the two decimals in
// the files round.
double BenchValue(int series, int period) {
    return (series + 1) * 10.0 + period * 0.25 - (period % 7) * 1.125;
}

std::string Name(int series) {
    char text[16];
    std::snprintf(text, sizeof text, "S%d", series);
    return text;
}

// The period counts from 0 at January 1960: 0 gives 196001, and 499 gives 1960 + 41 and month 7 +
// 1, so 200108, the last month of the calendar.
std::string MonthDate(int period) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d", 1960 + period / 12, period % 12 + 1);
    return text;
}

// Each blank is written in front of its item, so no line ends in one. The heading's dates run from
// 196001 to 196804.
std::string RowsFile() {
    std::string text = "\"NAME\"";
    for (int t = 0; t < RowPeriods; ++t) {
        text.push_back(' ');
        text += MonthDate(t);
    }
    text += "\n";
    char value[32];
    for (int s = 0; s < RowSeries; ++s) {
        text.push_back('"');
        text += Name(s);
        text.push_back('"');
        for (int t = 0; t < RowPeriods; ++t) {
            std::snprintf(value, sizeof value, " %.2f", BenchValue(s, t));
            text += value;
        }
        text += "\n";
    }
    return text;
}

// The same values turned round: a line holds one date and then that period's value of each series,
// so a number's place in the line ties it to its name in the heading.
std::string ColumnsFile() {
    std::string text = "\"DATE\"";
    for (int s = 0; s < ColumnSeries; ++s) {
        text += " \"";
        text += Name(s);
        text.push_back('"');
    }
    text += "\n";
    char value[32];
    for (int t = 0; t < Periods; ++t) {
        text += MonthDate(t);
        for (int s = 0; s < ColumnSeries; ++s) {
            std::snprintf(value, sizeof value, " %.2f", BenchValue(s, t));
            text += value;
        }
        text += "\n";
    }
    return text;
}

// Each call is a whole session that sets the calendar first and ends at STOP, so the timed figures
// include starting and ending the session.
void Run(const std::string& commands) {
    std::string input = std::string(Calendar) + commands + "STOP;\n";
    bench::RunQuietSession(input);
}

void Import(benchmark::State& state, const std::string& text, int series) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no SUPPORT bank");
        return;
    }
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before the first import opens it.
    std::ofstream("in.prn", std::ios::binary) << text;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, later iterations would import into a bank that already holds the series.
        // The bank of the last iteration stays for the size check below.
        std::remove("WORK.BNK");
        state.ResumeTiming();
        Run("IMPORT in.prn;\n");
    }
    // The bank must hold the values: eight bytes each at least.
    std::error_code error;
    const auto bank = std::filesystem::file_size("WORK.BNK", error);
    // A value takes at most nine characters of text but eight bytes in the bank, so half the text
    // size is a limit that a full import clears. The error is tested first because file_size
    // returns the largest possible number on failure.
    if (error || bank < static_cast<std::uintmax_t>(text.size()) / 2)
        state.SkipWithError("the import stored too little");
    state.SetItemsProcessed(state.iterations() * series);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Export(benchmark::State& state, int series, const char* options) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no SUPPORT bank");
        return;
    }
    // S0 has to come first, since the other series are computed from it: S2 is 1.25 * 2 + 0.5 =
    // 3.0 in each period.
    std::string make = "SERIES S0 = 1.25 REPEAT *;\n";
    for (int s = 1; s < series; ++s)
        make += "SERIES " + Name(s) + " = S0 * " + std::to_string(s) + " + 0.5;\n";
    // This session is not timed. The series must outlast it, because each timed export runs in a
    // session of its own and finds them by S*.
    Run(make);
    const std::string command = std::string("EXPORT ") + options + " S* out;\n";
    for (auto _ : state)
        Run(command);
    std::error_code error;
    const auto size = std::filesystem::file_size("out.PRN", error);
    if (error) state.SkipWithError("nothing exported");
    state.SetItemsProcessed(state.iterations() * series);
    // Iterations write to the same file name, so the size left by the last one stands for each. On
    // error the size is replaced by 0, as file_size then returns a huge number.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(error ? 0 : size));
}

// Every number of the file through std::from_chars; quoted names and dates are passed over.
double ParseNumbers(const std::string& text, std::vector<double>& values) {
    // clear keeps the capacity, so after the first pass the parse runs without growing the vector.
    values.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    // Skipping the heading drops the dates of a rows file. In a columns file each line still
    // starts with its date, which is stored as a value. The builders end the heading with a
    // newline and close each quoted name, and the memchr calls depend on both.
    p = static_cast<const char*>(std::memchr(p, '\n', text.size())) + 1;  // the heading
    while (p < end) {
        // std::from_chars does not skip leading white space, so blanks and line ends have to be
        // passed here.
        while (p < end && (*p == ' ' || *p == '\n'))
            ++p;
        if (p >= end) break;
        if (*p == '"') {
            p = static_cast<const char*>(std::memchr(p + 1, '"', end - p - 1)) + 1;
            continue;
        }
        double v = 0;
        const auto [next, error] = std::from_chars(p, end, v);
        // The callers discard this result; a parse that stops early shows in the count of values
        // they check after the loop.
        if (error != std::errc{}) return -1;
        values.push_back(v);
        p = next;
    }
    return values.empty() ? 0 : values.back();
}

void BM_ImportPrnRows(benchmark::State& state) {
    Import(state, RowsFile(), RowSeries);
}
BENCHMARK(BM_ImportPrnRows)->Unit(benchmark::kMillisecond);

void BM_ImportPrnColumns(benchmark::State& state) {
    Import(state, ColumnsFile(), ColumnSeries);
}
BENCHMARK(BM_ImportPrnColumns)->Unit(benchmark::kMillisecond);

void BM_ExportPrnRows(benchmark::State& state) {
    Export(state, RowSeries, "<ROWS>");
}
BENCHMARK(BM_ExportPrnRows)->Unit(benchmark::kMillisecond);

void BM_ExportPrnColumns(benchmark::State& state) {
    Export(state, ExportColumnSeries, "");
}
BENCHMARK(BM_ExportPrnColumns)->Unit(benchmark::kMillisecond);

void BM_BareParseRows(benchmark::State& state) {
    const std::string text = RowsFile();
    std::vector<double> values;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseNumbers(text, values));
    // The vector still holds the last pass: 1000 * 100 = 100,000 values.
    if (values.size() != static_cast<std::size_t>(RowSeries) * RowPeriods)
        state.SkipWithError("the parse missed values");
    state.SetItemsProcessed(state.iterations() * RowSeries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BareParseRows)->Unit(benchmark::kMillisecond);

void BM_BareParseColumns(benchmark::State& state) {
    const std::string text = ColumnsFile();
    std::vector<double> values;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseNumbers(text, values));
    // The dates are numbers to this parse.
    if (values.size() != static_cast<std::size_t>(ColumnSeries + 1) * Periods)
        state.SkipWithError("the parse missed values");
    state.SetItemsProcessed(state.iterations() * ColumnSeries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BareParseColumns)->Unit(benchmark::kMillisecond);

// The bare parse, then every series stored by put_series into a new bank.
void BM_BareParsePutSeriesRows(benchmark::State& state) {
    const std::string text = RowsFile();
    std::vector<double> values;
    bench::RunFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        // The bank is deleted while the units are stopped, with the clock paused, so each
        // iteration times the parse and the storing but not the setup.
        std::filesystem::remove(folder.path() + "/BENCH.BNK");
        if (!bench::StartBankUnits(folder.path())) {
            state.SkipWithError("no bank");
            return;
        }
        state.ResumeTiming();
        ParseNumbers(text, values);
        for (int s = 0; s < RowSeries; ++s) {
            bench::NextCommand();
            target_node* node = nullptr;
            AddTarget(BlankName16, MakeName16(Name(s)), BlankName16, node, false, false,
                      TypeSeries);
            // break leaves only the loop over the series, so the bank units are still stopped
            // below.
            if (node == nullptr) break;
            // The range is reserved before the record is fetched and filled. Periods count from 1
            // here and both ends are included, so 1 to RowPeriods covers the 100 values.
            ReserveSeriesRange(*node, 1, RowPeriods);
            series_type* series = SeriesRecord(node->pool_slot);
            if (series == nullptr) break;
            // The values lie row after row with no dates between them, so series 2 takes elements
            // 200 to 299.
            std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(s) * RowPeriods, RowPeriods,
                        series->values());
            StorePoolSeries(*node, 1, RowPeriods, std::nullopt, std::nullopt, Settings.write_modes,
                            false);
        }
        state.PauseTiming();
        bench::StopBankUnits();
        // The clock must run again before the iteration ends, because the next one begins with
        // PauseTiming, which expects a running timer.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RowSeries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BareParsePutSeriesRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
