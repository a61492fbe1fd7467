// The graph renderer's captures: a page of 20 polylines of 8,000 points captured to a 6 x 4 in
// JPEG output (drawn by the image driver and written as a file) and refreshed on a 6 x 4 in
// window view, each beside the graphics kit drawing the same scene directly through the same
// driver kind (and, for the JPEG, the same writer), so the renderer's own cost shows as the
// ratio of the pairs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "picture/plotjpeg/plotjpeg.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheDevices;
using gfx::kit::TheKit;

constexpr int kLines = 20;
constexpr int kPoints = 8000;
constexpr std::uint32_t kWindow = 77;

std::string Scratch(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Random walks across the content's -1.5..1.5 x -1..1, the same on every run.
void DrawLines(const GraSegment& content) {
    std::mt19937 random(42);
    std::normal_distribution<float> step(0, 0.004f);
    for (int l = 0; l < kLines; ++l) {
        const GraSegment s = GraSegment::OpenChild(content, "line" + std::to_string(l));
        s.SetColor("lines", 0x0000FF);
        std::vector<Point3> points;
        float y = -0.9f + 0.09f * static_cast<float>(l);
        for (int i = 0; i < kPoints; ++i) {
            y += step(random);
            points.push_back({-1.45f + 2.9f * static_cast<float>(i) / kPoints, y, 0});
        }
        s.InsertPolyline(points);
    }
}

struct Scene {
    GraHandle session = 0;
    GraHandle page = 0;
    Scene() {
        graBegin(&session);
        graCreatePage(session, 0, &page);
        DrawLines(GraSegment(TheHandles().Pages.Find(page)->ContentKey));
    }
    ~Scene() {
        graDeletePage(session, page);
        graEnd(session);
    }
    Key Content() const { return TheHandles().Pages.Find(page)->ContentKey; }
};

void BM_RendererCaptureJpeg(benchmark::State& state) {
    Scene scene;
    GraHandle jpeg = 0;
    const std::string path = Scratch("graph_bench.jpg");
    graCreateJPEGFile(scene.session, path.c_str(), 6, 4, 80, &jpeg);
    graAttach(scene.session, scene.page, jpeg);
    for (auto _ : state)
        if (graCapture(scene.session, jpeg, 0) != 0) state.SkipWithError("capture failed");
    graDetach(scene.session, scene.page, jpeg);
    graDeleteFile(scene.session, jpeg);
    std::filesystem::remove(path);
}

// The same picture by the kit alone: an image driver including the content, drawn, the
// image's pixels written by the same writer.
void BM_KitImageAndJpeg(benchmark::State& state) {
    Scene scene;
    const std::string path = Scratch("graph_bench_kit.jpg");
    std::vector<std::uint8_t> pixels(432 * 288 * 3, 0);
    auto& kit = TheKit();
    const Key driver = kit.Open("?driver/image/'kit'");
    const Key image = kit.InsertImage({0, 0, 0}, "rgb", 432, 288, pixels);
    kit.Set(gfx::kit::Attribute::driver_options, "use window id = " + std::to_string(image));
    kit.Set(gfx::kit::Attribute::line_weight, "0.1");  // as a file output draws its lines
    kit.Include(scene.Content());
    kit.Close();
    for (auto _ : state) {
        TheDevices().Update(driver);
        const auto* item = kit.FindItem(image);
        std::copy(item->image->Rgb().begin(), item->image->Rgb().end(), pixels.begin());
        plotjpeg::WriteJpegFile(path, 80, 432, 288, pixels.data());
    }
    kit.Delete(driver);
    std::filesystem::remove(path);
}

void BM_RendererRefreshView(benchmark::State& state) {
    Scene scene;
    TheDevices().RegisterWindow(
        kWindow, 576, 384, [](const auto& rgb, int, int) { benchmark::DoNotOptimize(rgb.data()); });
    GraHandle view = 0;
    graCreateView(scene.session, scene.page, kWindow, 0, &view);
    graAttachView(scene.session, scene.page, view, 0);
    for (auto _ : state)
        if (graRefresh(scene.session, view, 1) != 0) state.SkipWithError("refresh failed");
    graDetachView(scene.session, scene.page, view, 0);
    graDeleteView(scene.session, view);
    TheDevices().Unregister(kWindow);
}

void BM_KitWindowDriver(benchmark::State& state) {
    Scene scene;
    TheDevices().RegisterWindow(
        kWindow, 576, 384, [](const auto& rgb, int, int) { benchmark::DoNotOptimize(rgb.data()); });
    auto& kit = TheKit();
    const Key driver = kit.Open("?driver/msw/kit");
    kit.Set(gfx::kit::Attribute::driver_options, "use window ID = " + std::to_string(kWindow));
    kit.Include(scene.Content());
    kit.Close();
    for (auto _ : state)
        TheDevices().Update(driver);
    kit.Delete(driver);
    TheDevices().Unregister(kWindow);
}

// Alternated, so the busy machine's slow spells fall on both sides of each pair.
BENCHMARK(BM_RendererCaptureJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitImageAndJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererRefreshView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWindowDriver)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin::graph

BENCHMARK_MAIN();
