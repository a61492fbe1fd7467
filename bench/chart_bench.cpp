// The chart control at its largest: 10 sets of 380 points (3,800 values, the most the series
// editor draws) as lines, symbols, bars and areas onto an 800 x 600 RGB frame, from reading
// the data text to the finished frame. Aim: under 20 ms a chart.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/chart/chart.h"

namespace quorin::chart {
namespace {

constexpr int kSets = 10;
constexpr int kPoints = 380;

const std::string& DataText() {
    static const std::string text = [] {
        std::string out;
        char value[32];
        for (int s = 0; s < kSets; ++s) {
            for (int p = 0; p < kPoints; ++p) {
                std::snprintf(value, sizeof value, "%s%.4f", p ? "\t" : "",
                              100 + 10 * s + 20 * std::sin(0.05 * p + s));
                out += value;
            }
            out += "\r\n";
        }
        return out;
    }();
    return text;
}

void BM_DrawChart(benchmark::State& state) {
    const auto kind = static_cast<ChartKind>(state.range(0));
    const int style = static_cast<int>(state.range(1));
    std::vector<std::uint32_t> pixels;
    for (auto _ : state) {
        Chart chart;
        chart.SetSetCount(kSets);
        chart.SetKind(kind, style);
        chart.SetData(DataText());
        for (int s = 0; s < kSets; ++s) chart.SetLegend(s, "SERIES" + std::to_string(s + 1));
        chart.SetBottomTitle("M  1990M01 - 2021M08");
        if (!chart.Render(800, 600, pixels)) state.SkipWithError(chart.Error().c_str());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel("aim: under 20 ms a chart");
}
BENCHMARK(BM_DrawChart)
    ->ArgNames({"kind", "style"})
    ->Args({static_cast<int>(ChartKind::line), 0})
    ->Args({static_cast<int>(ChartKind::line), 1})
    ->Args({static_cast<int>(ChartKind::bar), 0})
    ->Args({static_cast<int>(ChartKind::area), 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin::chart

BENCHMARK_MAIN();
