// The display window filled from a fetched table: 400 periods of 20 series as the engine's
// export writes them, checked and split, every value put into the grid in the locale's form,
// and the chart given the sets and drawn at 800 x 600. In a point and a comma locale (the
// latter skipped where de_DE is not installed). Recorded (Release, loaded machine, median of
// three): 12.9 ms a fill in the C locale.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modeldrv/core/display_requests.h"
#include "modeldrv/core/tool_routines.h"
#include "platform/chart/chart.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {
namespace {

constexpr int kPeriods = 400;
constexpr int kSeries = 20;

const std::string& ExportText() {
    static const std::string text = [] {
        std::string out;
        char value[48];
        for (int p = 0; p < kPeriods; ++p) {
            std::snprintf(value, sizeof value, "%d%02d", 1901 + p / 4, p % 4 + 1);
            out += value;
            for (int s = 0; s < kSeries; ++s) {
                std::snprintf(value, sizeof value, "\t%.2f",
                              1000 + 50 * s + 30 * std::sin(0.1 * p + s));
                out += value;
            }
            out += "\r\n";
        }
        return out;
    }();
    return text;
}

void FillGridAndChart(benchmark::State& state) {
    const char* locale = state.range(0) == 0 ? "C" : "de_DE.UTF-8";
    if (std::setlocale(LC_NUMERIC, locale) == nullptr) {
        state.SkipWithError("locale not installed");
        return;
    }
    std::vector<std::uint32_t> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        ui::App().Reset();
        ui::Form& form = ui::App().NewForm("DisplayTool");
        auto& grid = form.Add<ui::Spread>(ui::ControlKind::Spread, "MyTable");
        chart::Chart chart;
        state.ResumeTiming();
        display_outcome_type outcome = TableFromText(ExportText(), 1);
        const display_table_type& table = outcome.table;
        grid.SetMaxCols(kSeries);
        grid.SetMaxRows(kPeriods);
        for (int r = 0; r < kPeriods; ++r) {
            const auto& row = table.rows[static_cast<std::size_t>(r)];
            grid.SetText(0, r + 1, row[0]);
            for (int c = 1; c <= kSeries; ++c)
                grid.SetText(c, r + 1, LocalizeNumberText(row[static_cast<std::size_t>(c)], 2));
        }
        chart.SetSetCount(kSeries);
        chart.SetData(ChartDataText(table, kSeries));
        chart.Render(800, 600, pixels);
        benchmark::DoNotOptimize(pixels.data());
        state.PauseTiming();
        ui::App().Reset();
        state.ResumeTiming();
    }
    std::setlocale(LC_NUMERIC, "C");
}
BENCHMARK(FillGridAndChart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin::modeldrv

BENCHMARK_MAIN();
