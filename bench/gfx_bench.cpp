// The canvas at the size a chart window or page has: 20 polylines of 10,000 points and 500
// texts onto a 1600 x 1200 frame, with and without writing it as PNG; beside it, gnuplot's
// pngcairo terminal drawing the same polylines into a PNG of the same size (a whole gnuplot
// run, from reading its data to writing the file) as the yardstick. Then the graphics kit:
// the same polylines and texts held as kit geometry and drawn by its image driver, beside
// the same drawing made on a canvas directly, and a selection over that scene.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"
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

// `width` 1 is one pixel at 96 an inch, as the kit's line weight 1 is.
void DrawLines(Canvas& canvas, double width = 1) {
    Pen pen;
    pen.color = {30, 60, 200};
    pen.width = width;
    canvas.SetPen(pen);
    for (const auto& line : Lines())
        canvas.Polyline(line);
}

Point TextAt(int i) {
    return {80.0 + (i % 25) * 60, 40.0 + (i / 25) * 55};
}

void DrawTexts(Canvas& canvas) {
    TextStyle style;
    style.size_points = 9;
    for (int i = 0; i < kTexts; ++i) {
        style.anchor = static_cast<TextAnchor>(i % 9);
        style.angle_degrees = (i % 4) * 30.0;
        canvas.SetTextStyle(style);
        canvas.Text(TextAt(i), "Label " + std::to_string(i));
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

constexpr double kDpi = 72;  // the image driver's resolution
constexpr double kAspect = static_cast<double>(kWidth) / kHeight;

// Pixels to the world the default camera shows on a 4:3 device.
kit::Point3 World(Point p) {
    return {static_cast<float>((p.x / kWidth * 2 - 1) * kAspect),
            static_cast<float>(1 - p.y / kHeight * 2), 0};
}

// The same scene in the kit, under an image driver; gives the driver's key.
kit::Key BuildScene(kit::Kit& k) {
    k.Reset();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3, 255);
    const kit::Key driver = k.Open("?driver/image/'temp'");
    const kit::Key image = k.InsertImage({0, 0, 0}, "rgb", kWidth, kHeight, pixels);
    k.Set(kit::Attribute::driver_options, "use window id = " + std::to_string(image));
    k.Set(kit::Attribute::window_frame, "off");
    k.Open("lines");
    k.SetColorByValue("lines", "RGB", 30 / 255.f, 60 / 255.f, 200 / 255.f);
    for (const auto& line : Lines()) {
        std::vector<kit::Point3> points;
        for (const Point p : line)
            points.push_back(World(p));
        k.InsertPolyline(kPoints, points);
    }
    k.Close();
    static constexpr const char* kAlignments[] = {"<^", "^", ">^", "<", ">", "<v", "v", ">v", "**"};
    for (int i = 0; i < kTexts; ++i) {
        k.Open("texts/a" + std::to_string(i % 9) + "/r" + std::to_string(i % 4));
        if (k.ShowLocal(kit::Attribute::text_alignment).empty()) {
            k.Set(kit::Attribute::text_alignment, kAlignments[i % 9]);
            const double turn = (i % 4) * 30.0 * 3.14159265358979 / 180;
            k.Set(kit::Attribute::text_path, "(" + std::to_string(std::cos(turn)) + "," +
                                                 std::to_string(std::sin(turn)) + ",0)");
            k.Set(kit::Attribute::text_font, "name = 'Arial', size = 9pt, rotation = follow path");
        }
        k.InsertText(World(TextAt(i)), "Label " + std::to_string(i));
        k.Close();
    }
    k.Close();
    return driver;
}

void BM_CanvasDirect(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        auto frame = OpenFrame(kWidth, kHeight, error, kDpi);
        DrawLines(frame->GetCanvas(), kDpi / 96);
        DrawTexts(frame->GetCanvas());
        benchmark::DoNotOptimize(frame->RgbFrame());
    }
    state.SetLabel("canvas: 20 polylines x 10,000 points, 500 texts");
}
BENCHMARK(BM_CanvasDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitImageDriver(benchmark::State& state) {
    kit::Kit k;
    kit::Devices devices(k);
    const kit::Key driver = BuildScene(k);
    for (auto _ : state) {
        if (!devices.Update(driver)) state.SkipWithError(devices.Error().c_str());
    }
    state.SetLabel("kit image driver: the same scene");
}
BENCHMARK(BM_KitImageDriver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitSelection(benchmark::State& state) {
    kit::Kit k;
    kit::Devices devices(k);
    const kit::Key driver = BuildScene(k);
    int i = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const Point at = Lines()[i % kLines][(i * 997) % kPoints];
        hits += devices.Select(driver, at.x / kWidth * 2 - 1, 1 - at.y / kHeight * 2).size();
        ++i;
    }
    state.counters["hits per click"] = static_cast<double>(hits) / std::max(i, 1);
    state.SetLabel("one click on a polyline point");
}
BENCHMARK(BM_KitSelection)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quorin::gfx

BENCHMARK_MAIN();
