// The canvas at the size a chart window or page has: 20 polylines of 10,000 points and 500
// texts onto a 1600 x 1200 frame, with and without writing it as PNG; beside it, gnuplot's
// pngcairo terminal drawing the same polylines into a PNG of the same size (a whole gnuplot
// run, from reading its data to writing the file) as the yardstick.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/gfx/surface.h"
#include "portlib/process.h"

namespace quorin::gfx {
namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kLines = 20;
constexpr int kPoints = 10000;
constexpr int kTexts = 500;

// Random walks across the frame, one per line, the same on every run.
const std::vector<std::vector<Point>>& Lines() {
    static const std::vector<std::vector<Point>> lines = [] {
        std::mt19937 random(42);
        std::normal_distribution<double> step(0, 3);
        std::vector<std::vector<Point>> all(kLines);
        for (int l = 0; l < kLines; ++l) {
            double y = 60.0 + l * 55;
            for (int i = 0; i < kPoints; ++i) {
                y += step(random);
                all[l].push_back({20 + i * (kWidth - 40.0) / kPoints, y});
            }
        }
        return all;
    }();
    return lines;
}

void DrawLines(Canvas& canvas) {
    Pen pen;
    pen.color = {30, 60, 200};
    canvas.SetPen(pen);
    for (const auto& line : Lines())
        canvas.Polyline(line);
}

void DrawTexts(Canvas& canvas) {
    TextStyle style;
    style.size_points = 9;
    for (int i = 0; i < kTexts; ++i) {
        style.anchor = static_cast<TextAnchor>(i % 9);
        style.angle_degrees = (i % 4) * 30.0;
        canvas.SetTextStyle(style);
        canvas.Text({80.0 + (i % 25) * 60, 40.0 + (i / 25) * 55}, "Label " + std::to_string(i));
    }
}

void BM_CanvasToFrame(benchmark::State& state) {
    const bool texts = state.range(0) != 0;
    for (auto _ : state) {
        std::string error;
        auto frame = OpenFrame(kWidth, kHeight, error);
        DrawLines(frame->GetCanvas());
        if (texts) DrawTexts(frame->GetCanvas());
        frame->Finish();
        benchmark::DoNotOptimize(frame->RgbFrame());
    }
    state.SetLabel(texts ? "20 polylines and 500 texts" : "20 polylines");
}
BENCHMARK(BM_CanvasToFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasToPng(benchmark::State& state) {
    const bool texts = state.range(0) != 0;
    bench::RunFolder folder;
    const std::string png = folder.path() + "/lines.png";
    for (auto _ : state) {
        std::string error;
        auto frame = OpenFrame(kWidth, kHeight, error);
        DrawLines(frame->GetCanvas());
        if (texts) DrawTexts(frame->GetCanvas());
        frame->Finish();
        if (!frame->WritePng(png)) state.SkipWithError(frame->Error().c_str());
    }
    state.SetLabel(texts ? "20 polylines and 500 texts" : "20 polylines");
}
BENCHMARK(BM_CanvasToPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuplotPngcairo(benchmark::State& state) {
    bench::RunFolder folder;
    const std::string data = folder.path() + "/lines.dat";
    const std::string script = folder.path() + "/lines.gp";
    {
        std::ofstream out(data);
        // Canvas y grows downward; gnuplot's upward: flip so the pictures match.
        for (const auto& line : Lines()) {
            for (const Point& p : line)
                out << p.x << ' ' << kHeight - p.y << '\n';
            out << '\n';
        }
        std::ofstream gp(script);
        gp << "set terminal pngcairo size " << kWidth << "," << kHeight << "\n"
           << "set output '" << folder.path() + "/gnuplot.png"
           << "'\n"
           << "unset key; unset border; unset tics\n"
           << "set margins 0,0,0,0\n"
           << "set xrange [0:" << kWidth << "]; set yrange [0:" << kHeight << "]\n"
           << "plot '" << data << "' with lines lc rgb '#1e3cc8' lw 1\n";
    }
    for (auto _ : state) {
        if (portlib::RunProgram("gnuplot", {script}) != 0)
            state.SkipWithError("gnuplot did not run");
    }
    state.SetLabel("20 polylines, whole run");
}
// gnuplot runs in a process of its own: only wall time tells its cost.
BENCHMARK(BM_GnuplotPngcairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorin::gfx

BENCHMARK_MAIN();
