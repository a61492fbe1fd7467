// The send series data layout of 100 series over 1,460 periods (the longest the window
// fetches), names across with dates, and with quotes and formatted dates.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/dialogs/transfer/send_grid.h"

namespace {

using namespace quorin::frontend::dialogs;

constexpr int Series = 100;
constexpr int Periods = 1460;

// The three texts handed to the layout: rows has a line per series (name, then values, each after
// a tab, ended by CR LF), names is the same series joined by commas, and dates is a single heading
// line that starts with NAME.
struct table {
    std::string rows, names, dates;
};

const table& Table() {
    static const table t = [] {
        table made;
        made.dates = "NAME";
        // Months of 28 days keep every date valid: period 0 gives 1000101, period 28 gives
        // 1000201, and period 336 starts again at 1000101.
        for (int p = 0; p < Periods; ++p)
            made.dates += "\t" + std::to_string(1000000 + p % 28 + 1 + (p / 28 % 12 + 1) * 100);
        made.dates += "\r\n";
        for (int s = 0; s < Series; ++s) {
            const std::string name = "series" + std::to_string(s);
            made.names += (s > 0 ? "," : "") + name;
            made.rows += name;
            // Every 97th period is NA, beginning with the first, which makes 16 in each series.
            // The other values have ten decimals: series 1 at period 1 is 2.25, written
            // 2.2500000000.
            for (int p = 0; p < Periods; ++p)
                made.rows += p % 97 == 0 ? "\tNA" : "\t" + std::to_string(s * 1.25 + p) + "0000";
            made.rows += "\r\n";
        }
        return made;
    }();
    return t;
}

// The table is fetched before the loop, so building it on the first call is never timed. Both
// benchmarks lay out the same text and differ only in the two flags.
void Layout(benchmark::State& state, bool quotes, bool format_dates) {
    const table& t = Table();
    send_layout layout;
    layout.quotes = quotes;
    layout.format_dates = format_dates;
    layout.frequency = 0;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string grid = LayoutSendGrid(t.rows, t.names, t.dates, layout);
        size = grid.size();
        benchmark::DoNotOptimize(grid.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_LayoutSendGrid(benchmark::State& state) {
    Layout(state, false, false);
}
void BM_LayoutSendGridQuotedDates(benchmark::State& state) {
    Layout(state, true, true);
}

}  // namespace

BENCHMARK(BM_LayoutSendGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSendGridQuotedDates)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
