// The forms layer at the sizes the editors reach: a 400-column by 8000-row spreadsheet grid
// filled from one block text, beside a bare split of the same text into cells (the grid should
// stay within three times the split), and a million check box values set from code with a
// Click handler.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace {

using namespace quorin::ui;

constexpr int Cols = 400;
constexpr int Rows = 8000;

const std::string& BlockText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(static_cast<std::size_t>(Cols) * Rows * 8);
        char cell[32];
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Cols; ++c) {
                int n = std::snprintf(cell, sizeof cell, "%d.%02d", (r * 7 + c) % 1000, c % 100);
                t.append(cell, static_cast<std::size_t>(n));
                if (c + 1 < Cols) t.push_back('\t');
            }
            t += "\r\n";
        }
        return t;
    }();
    return text;
}

void SheetFromBlockText(benchmark::State& state) {
    const std::string& text = BlockText();
    for (auto _ : state) {
        state.PauseTiming();
        App().Reset();
        Form& form = App().NewForm("frmBench");
        auto& sheet = form.Add<Spread>(ControlKind::Spread, "sprd");
        sheet.SetMaxCols(Cols);
        sheet.SetMaxRows(Rows);
        state.ResumeTiming();
        sheet.SetBlockText(1, 1, Cols, Rows, text);
        benchmark::DoNotOptimize(sheet.GetText(Cols, Rows));
        state.PauseTiming();
        App().Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(SheetFromBlockText)->Unit(benchmark::kMillisecond);

// The same cells split into one vector of strings a column, with nothing else kept.
void BareSplitOfTheText(benchmark::State& state) {
    const std::string& text = BlockText();
    for (auto _ : state) {
        std::vector<std::vector<std::string>> columns(Cols, std::vector<std::string>(Rows));
        int row = 0, col = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char ch = text[i];
            if (ch == '\t' || ch == '\r') {
                columns[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)].assign(
                    std::string_view(text).substr(start, i - start));
                if (ch == '\t') {
                    ++col;
                } else {
                    ++row;
                    col = 0;
                    ++i;
                }
                start = i + 1;
            }
        }
        benchmark::DoNotOptimize(columns.back().back());
        state.PauseTiming();
        columns.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BareSplitOfTheText)->Unit(benchmark::kMillisecond);

void MillionValueSetsWithClick(benchmark::State& state) {
    App().Reset();
    Form& form = App().NewForm("frmBench");
    auto& check = form.Add<CheckBox>(ControlKind::CheckBox, "chk");
    long clicks = 0;
    check.events.Click = [&clicks] { ++clicks; };
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i)
            check.SetValue(i & 1);
    }
    benchmark::DoNotOptimize(clicks);
    state.counters["clicks"] = static_cast<double>(clicks);
    App().Reset();
}
BENCHMARK(MillionValueSetsWithClick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
