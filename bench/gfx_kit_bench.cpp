// The graphics kit against the canvas it draws on: 20 polylines of 10,000 points and 500
// texts held as kit geometry and drawn by the image driver into a 1600 x 1200 frame, beside
// the same drawing made on a canvas directly; and a selection over that scene.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/surface.h"

namespace quorin::gfx {
namespace {

// Times one scene drawn two ways, then picks points from it. Lines and TextAt give the scene in
// frame pixels, y downwards, so both sides share one source of positions. DrawDirect hands those
// pixels to a canvas as they are, while BuildScene passes them through World and stores them as
// kit segments under a driver, whose key the kit benchmarks then give to Devices. Both kit
// benchmarks build the scene before their loops, so its construction is not timed.
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kLines = 20;
constexpr int kPoints = 10000;
constexpr int kTexts = 500;
constexpr double kDpi = 72;  // the image driver's resolution
// The cast comes before the division; in integers 1600 / 1200 would give 1.
constexpr double kAspect = static_cast<double>(kWidth) / kHeight;

// Random walks across the frame in pixels, one per line, the same on every run.
const std::vector<std::vector<Point>>& Lines() {
    // Built on the first call and kept, so later callers get the same points without generating
    // them again.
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

// A grid of 25 columns and 20 rows for the 500 texts: i = 26 is column 1 of row 1, at (140, 95).
Point TextAt(int i) {
    return {80.0 + (i % 25) * 60, 40.0 + (i / 25) * 55};
}

// Pixels to the world the default camera shows on a 4:3 device.
kit::Point3 World(Point p) {
    // The frame's centre (800, 600) becomes (0, 0) and its top left corner (-4/3, 1); y changes
    // sign because pixels count downwards.
    return {static_cast<float>((p.x / kWidth * 2 - 1) * kAspect),
            static_cast<float>(1 - p.y / kHeight * 2), 0};
}

void DrawDirect(Canvas& canvas) {
    Pen pen;
    pen.color = {30, 60, 200};
    // One 96th of an inch, 0.75 pixel at 72 dpi.
    pen.width = kDpi / 96;
    canvas.SetPen(pen);
    for (const auto& line : Lines())
        canvas.Polyline(line);
    TextStyle style;
    style.size_points = 9;
    for (int i = 0; i < kTexts; ++i) {
        style.anchor = static_cast<TextAnchor>(i % 9);
        style.angle_degrees = (i % 4) * 30.0;
        canvas.SetTextStyle(style);
        canvas.Text(TextAt(i), "Label " + std::to_string(i));
    }
}

// The same scene in the kit, under an image driver; gives the driver's key.
kit::Key BuildScene(kit::Kit& k) {
    k.Reset();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3, 255);
    const kit::Key driver = k.Open("?driver/image/'temp'");
    const kit::Key image = k.InsertImage({0, 0, 0}, "rgb", kWidth, kHeight, pixels);
    // The driver is told its target by the image's key, so the image has to be inserted before
    // this option can be written.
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
        // 9 alignments and 4 angles share no factor, so the texts fall into 36 segments: i = 37
        // reopens texts/a1/r1, first opened by i = 1.
        k.Open("texts/a" + std::to_string(i % 9) + "/r" + std::to_string(i % 4));
        // Attributes are set only when the segment has no alignment of its own, which spares the
        // repeats on reopening.
        if (k.ShowLocal(kit::Attribute::text_alignment).empty()) {
            k.Set(kit::Attribute::text_alignment, kAlignments[i % 9]);
            const double turn = (i % 4) * 30.0 * 3.14159265358979 / 180;
            // The angle is given as a direction: 30 degrees becomes (0.866025,0.500000,0), which
            // the font's "follow path" rotation takes up.
            k.Set(kit::Attribute::text_path, "(" + std::to_string(std::cos(turn)) + "," +
                                                 std::to_string(std::sin(turn)) + ",0)");
            k.Set(kit::Attribute::text_font, "name = 'Arial', size = 9pt, rotation = follow path");
        }
        k.InsertText(World(TextAt(i)), "Label " + std::to_string(i));
        k.Close();
    }
    // Closes the driver segment, open since the start so that lines and texts land beneath it.
    k.Close();
    return driver;
}

void BM_CanvasDirect(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        // A new frame for each iteration, so opening it and reading its pixels back count in the
        // time.
        auto frame = OpenFrame(kWidth, kHeight, error, kDpi);
        DrawDirect(frame->GetCanvas());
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
        // Unlike World, the click runs from -1 to 1 on both axes with no aspect factor: pixel (20,
        // 60) is (-0.975, 0.9).
        hits += devices.Select(driver, at.x / kWidth * 2 - 1, 1 - at.y / kHeight * 2).size();
        ++i;
    }
    // The lower bound of 1 avoids dividing by zero when no click was made.
    state.counters["hits per click"] = static_cast<double>(hits) / std::max(i, 1);
    state.SetLabel("one click on a polyline point");
}
BENCHMARK(BM_KitSelection)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quorin::gfx

BENCHMARK_MAIN();
