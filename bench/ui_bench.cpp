// The forms layer at the sizes the editors reach: a 400-column by 8000-row spreadsheet grid
// filled from one block text, beside a bare split of the same text into cells (the grid should
// stay within three times the split), and a million check box values set from code with a
// Click handler. The same fill into a grid shown in a Qt window (offscreen), which should stay
// within 1.5 times the fill without a window, and the time from a value set in the model to
// the widget showing it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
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

QtBackend* qt_backend = nullptr;

// A shown form with the Qt backend installed.
Form& ShownForm() {
    App().Reset();
    App().SetBackend(qt_backend);
    Form& form = App().NewForm("frmBench");
    form.Resize(9000, 6000);
    return form;
}

void Unshow() {
    App().UnloadAll();
    App().SetBackend(nullptr);
    App().Reset();
}

// The fill, then one pump: the view is told that its cells changed and paints those it shows.
void ShownSheetFromBlockText(benchmark::State& state) {
    const std::string& text = BlockText();
    double pump_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Form& form = ShownForm();
        auto& sheet = form.Add<Spread>(ControlKind::Spread, "sprd");
        sheet.width = 8800, sheet.height = 5800;
        sheet.SetMaxCols(Cols);
        sheet.SetMaxRows(Rows);
        form.Show();
        App().DoEvents();
        state.ResumeTiming();
        sheet.SetBlockText(1, 1, Cols, Rows, text);
        auto pump_start = std::chrono::steady_clock::now();
        App().DoEvents();
        pump_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             pump_start)
                       .count();
        if (qt_backend->WidgetCell(sheet, Rows, Cols) != sheet.GetText(Cols, Rows) ||
            sheet.GetText(Cols, Rows).empty())
            state.SkipWithError("the view does not show the last cell");
        state.PauseTiming();
        Unshow();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The part of it that the window adds: the view told of the change and painted.
    state.counters["pump_ms"] = pump_ms / static_cast<double>(state.iterations());
}
BENCHMARK(ShownSheetFromBlockText)->Unit(benchmark::kMillisecond);

// A check box's Value set from code until its widget shows it.
void ValueSetUntilTheWidgetShowsIt(benchmark::State& state) {
    Form& form = ShownForm();
    auto& check = form.Add<CheckBox>(ControlKind::CheckBox, "chk");
    form.Show();
    App().DoEvents();
    int value = 0;
    for (auto _ : state) {
        value = 1 - value;
        check.SetValue(value);
        App().DoEvents();
        if (qt_backend->WidgetState(check) != value) state.SkipWithError("the widget lags");
    }
    Unshow();
}
BENCHMARK(ValueSetUntilTheWidgetShowsIt)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        QtBackend backend;
        qt_backend = &backend;
        benchmark::RunSpecifiedBenchmarks();
        App().SetBackend(nullptr);
        App().Reset();
    }
    benchmark::Shutdown();
    return 0;
}
