// One EMF-to-JPEG conversion of a chart-like metafile at 1600 x 1200: our picture object in
// this process, the metashift program as a user runs it, and emf2svg-conv plus rsvg-convert
// (to PNG: rsvg writes no JPEG) on the same file in the same run. Wall time per conversion, and
// the programs' processor time.
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "picture/imgkit/imgkit.h"
#include "picture/imgkit/metafile_store.h"
#include "picture/imgkit/picture_store.h"
#include "platform/gfx/metafile_recorder.h"

namespace {

namespace gfx = quorin::gfx;

// Records one chart to an EMF file and times three ways of turning that file into a picture.
// Fixture() makes the file on first use, and the benchmarks then share it, so they convert the
// same input. One benchmark reads, plays and saves the metafile inside this process; the other two
// hand shell commands to RunCommand, which also measures the processor time of the child
// processes.
constexpr int kWidth = 1600, kHeight = 1200;

// A line chart with bars, grid, axis labels, a legend and a title, as the renderer draws one.
void DrawChart(gfx::Canvas& canvas) {
    gfx::TextStyle title;
    title.size_points = 24;
    title.bold = true;
    title.anchor = gfx::TextAnchor::top_center;
    canvas.SetTextStyle(title);
    canvas.Text({kWidth / 2.0, 20}, "Gross domestic product, quarterly");
    gfx::Pen grid;
    grid.color = {190, 190, 190};
    grid.dashes = {6, 4};
    canvas.SetPen(grid);
    // Eleven lines, 90 apart, from y = 150 down to the axis at 1050. The value labels below use
    // the same steps, from 200 at the top to 0.
    for (int i = 0; i <= 10; ++i)
        canvas.Line({150, 150 + i * 90.0}, {1500, 150 + i * 90.0});
    canvas.SetPen(gfx::Pen{});
    canvas.Line({150, 150}, {150, 1050});
    canvas.Line({150, 1050}, {1500, 1050});
    gfx::TextStyle label;
    label.size_points = 11;
    label.anchor = gfx::TextAnchor::middle_right;
    canvas.SetTextStyle(label);
    for (int i = 0; i <= 10; ++i)
        canvas.Text({140, 150 + i * 90.0}, std::to_string(200 - i * 20));
    label.anchor = gfx::TextAnchor::top_center;
    canvas.SetTextStyle(label);
    // A label's centre, 180 + i * 55, is the middle of its bar, which starts at 160 + i * 55 and
    // is 40 wide.
    for (int i = 0; i < 24; ++i)
        canvas.Text({180 + i * 55.0, 1060}, "Q" + std::to_string(i % 4 + 1));
    gfx::Brush bar;
    bar.color = {250, 220, 80};
    canvas.SetBrush(bar);
    for (int i = 0; i < 24; ++i) {
        // Heights run between 100 and 400. As y grows downwards, the top is 1050 - h: the first
        // bar has h = 250 and starts at 800.
        const double h = 100 + 300 * (0.5 + 0.5 * std::sin(i / 3.0));
        canvas.Rectangle({160 + i * 55.0, 1050 - h, 40, h});
    }
    const gfx::Color colours[] = {{200, 30, 30}, {30, 60, 200}, {30, 150, 60}};
    for (int s = 0; s < 3; ++s) {
        gfx::Pen line;
        line.color = colours[s];
        line.width = 3;
        canvas.SetPen(line);
        // 400 points 3.375 apart end at x = 1496.6, just inside the axis. Each series is shifted
        // by one radian and raised by 60 so that the curves stay apart.
        std::vector<gfx::Point> points;
        for (int i = 0; i < 400; ++i)
            points.push_back({150 + i * 3.375, 600 - 250 * std::sin(i / 40.0 + s) - s * 60});
        canvas.Polyline(points);
        gfx::Brush swatch;
        swatch.color = colours[s];
        canvas.SetBrush(swatch);
        canvas.Rectangle({1300, 160 + s * 30.0, 20, 20});
        label.anchor = gfx::TextAnchor::middle_left;
        canvas.SetTextStyle(label);
        canvas.Text({1330, 170 + s * 30.0}, "Series " + std::to_string(s + 1));
    }
}

// folder is declared before emf because the initializer of emf uses its path.
struct chart_fixture {
    quorin::bench::RunFolder folder;
    std::string emf = folder.path() + "/chart.emf";
    chart_fixture() {
        std::string error;
        // The size is given in centimetres, at 96 pixels to the inch: 1600 pixels make 42.33 cm
        // and 1200 make 31.75 cm.
        auto surface = gfx::OpenMetafile(gfx::MetafileFormat::emf, emf,
                                         {kWidth / 96.0 * 2.54, kHeight / 96.0 * 2.54}, error);
        if (surface) {
            DrawChart(surface->GetCanvas());
            surface->Finish();
        }
    }
};

chart_fixture& Fixture() {
    static chart_fixture fixture;
    return fixture;
}

void BM_OursInProcess(benchmark::State& state) {
    chart_fixture& f = Fixture();
    const std::string out = f.folder.path() + "/ours.jpg";
    // The document, kit and drawing surface are made afresh each time and the file is read again,
    // as a program started for each conversion would have to do.
    for (auto _ : state) {
        picture::emf::Document doc;
        picture::ImgKit kit;
        std::int32_t hdc = 0;
        if (picture::Failed(picture::ReadMetafileFile(f.emf, doc)) ||
            picture::Failed(kit.GetHDC(kWidth, kHeight, &hdc))) {
            state.SkipWithError("cannot read the metafile");
            break;
        }
        // JPEG has no transparency, so the background is painted white before the metafile is
        // played over it; the rsvg-convert command asks for white too.
        kit.FillRectangle(hdc, 0, 0, kWidth, kHeight, 0xFFFFFF);
        picture::PlayMetafileInto(*picture::DcPicture(hdc), doc, {0, 0, kWidth, kHeight});
        kit.put_jpgQuality(70);
        // The result is kept so that the surface is freed on failure as well as on success.
        const bool saved = kit.SavePicture(hdc, out, "JPG") == picture::S_OK;
        kit.FreeHDC(hdc);
        if (!saved) {
            state.SkipWithError("cannot save");
            break;
        }
    }
}
BENCHMARK(BM_OursInProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

// RUSAGE_CHILDREN covers only children that have ended and been waited for, which std::system
// does. The figure is a running total for the process, so callers take a difference; 1 s and
// 500,000 µs come out as 1500 ms.
double ChildrenCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The programs' own processor time (user and system, children included) is the counter
// "child_cpu_ms": on a loaded machine wall time is mostly waiting for a processor.
void RunCommand(benchmark::State& state, const std::string& command) {
    const double before = ChildrenCpuMs();
    for (auto _ : state)
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    // kAvgIterations divides the difference by the number of iterations, giving milliseconds per
    // conversion.
    state.counters["child_cpu_ms"] =
        benchmark::Counter(ChildrenCpuMs() - before, benchmark::Counter::kAvgIterations);
}

void BM_Metashift(benchmark::State& state) {
    chart_fixture& f = Fixture();
    // The width is written out here and has to follow kWidth if that changes.
    RunCommand(state, std::string(QUORIN_METASHIFT) + " " + f.emf + " " + f.folder.path() +
                          "/metashift.jpg -x 1600");
}
BENCHMARK(BM_Metashift)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Emf2svgThenRsvg(benchmark::State& state) {
    chart_fixture& f = Fixture();
    const std::string svg = f.folder.path() + "/chart.svg";
    // The && starts the second program only if the first succeeds, and a failure of either reaches
    // RunCommand as a nonzero status. The SVG between them goes through the disk, and that time
    // counts.
    RunCommand(state, "emf2svg-conv -i " + f.emf + " -o " + svg + " && rsvg-convert -b white -w " +
                          std::to_string(kWidth) + " -h " + std::to_string(kHeight) + " -o " +
                          f.folder.path() + "/theirs.png " + svg);
}
BENCHMARK(BM_Emf2svgThenRsvg)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
