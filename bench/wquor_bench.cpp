// The front end's output paths: the main window's WriteOutput of 100,000 lines of 80
// characters into its output window shown in a Qt window (offscreen), where every append cuts
// the window to what it holds; and a page of the large output viewer at the start, the middle
// and the end of a 1,000,000-line last-output file once the file is open (aim: any page within
// 20 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frontend/main/main_window.h"
#include "frontend/main/output_text.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

namespace {

using namespace quorin;

constexpr int OutputLines = 100000;
constexpr int FileLines = 1000000;

ui::QtBackend& Qt() {
    static std::unique_ptr<ui::QtBackend> backend = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<ui::QtBackend>();
    }();
    return *backend;
}

// arg 0: the number of lines.
void WriteOutputLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    ui::QtBackend& qt = Qt();
    const std::string line = std::string(78, 'x') + "\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        ui::App().Reset();
        ui::App().SetBackend(&qt);
        // The main window's output window alone: WriteOutput works on it by name.
        frontend::MainWindow main;
        ui::Form& form = ui::App().NewForm(frontend::MainFormName);
        form.Resize(10800, 7200);
        auto& output = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtOutput");
        output.multi_line = true;
        output.width = 10800;
        output.height = 6000;
        form.Show();
        qt.Pump();
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i)
            main.WriteOutput(line);
        qt.Pump();
        state.PauseTiming();
        ui::App().UnloadAll();
        ui::App().CollectUnloaded();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
}
BENCHMARK(WriteOutputLines)
    ->Arg(1000)
    ->Arg(OutputLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

const std::string& MillionLineFile() {
    static const std::string path = [] {
        const std::string p = std::filesystem::temp_directory_path() /
                              ("wquor_bench_" + std::to_string(::getpid()) + ".out");
        std::ofstream out(p, std::ios::binary);
        const std::string tail(60, '.');
        for (int i = 1; i <= FileLines; ++i)
            out << "line " << i << ' ' << tail << "\r\n";
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(MillionLineFile(), ignored);
        });
        return p;
    }();
    return path;
}

// arg 0: the first line of the page.
void ViewerPage(benchmark::State& state) {
    const int first = static_cast<int>(state.range(0));
    frontend::LineWindow window(MillionLineFile(), FileLines);
    window.Load(1);  // the viewer opens the file at its first page
    const int other = first == 1 ? FileLines / 2 : 1;
    for (auto _ : state) {
        // Alternate with a far page, so that every page is read anew.
        state.PauseTiming();
        window.Load(other);
        state.ResumeTiming();
        window.Load(first);
        std::string page;
        for (int l = first; l < first + 22; ++l)
            page += window.CachedLine(l) + "\r\n";
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(ViewerPage)
    ->Arg(1)
    ->Arg(FileLines / 2)
    ->Arg(FileLines - 499)
    ->Unit(benchmark::kMillisecond);

void ViewerOpen(benchmark::State& state) {
    for (auto _ : state) {
        frontend::LineWindow window(MillionLineFile(), FileLines);
        window.Load(1);
        benchmark::DoNotOptimize(window.last());
    }
}
BENCHMARK(ViewerOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
