// Saving a full graph as a picture: the picture saver's SavePicture of a graph of ten daily
// line plots with titles and a legend as EMF, EPS and JPEG, beside the same graph drawn on a
// 6 x 4 in frame at screen resolution and written as a plain PNG, in the same run. Each
// iteration draws the graph afresh, paints it and writes its file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "graph/editor/picture_output.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/surface.h"
#include "platform/ui/message_box.h"

namespace quorin::graph {
namespace {

constexpr int kPlots = 10;
constexpr int kMonths = 2000;
constexpr int kMonthlyCode = 527;  // daily, every day of the week
constexpr std::uint32_t kFrameId = 0x50530001;

std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

struct Graph {
    GraHandle session = 0, spec = 0, data = 0;

    Graph() {
        graBegin(&session);
        graCreateSpec(session, &spec);
        graCreateData(session, &data);
        GraSpec& s = *TheHandles().Specs.Find(spec);
        s.Titles.Main.Text = "Ten monthly series";
        GroupDefinition& lines = s.GroupDefinitions.Lookup("lines");
        lines.PlotKind = 3;
        GroupSpec& group = s.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        GraData& d = *TheHandles().Data.Find(data);
        const GraFrequency monthly = GraFrequency::FromCode(kMonthlyCode);
        d.Frequency = monthly;
        d.StartPosition = GraPeriod::OfDate(monthly, GraDate{1990, 1, 1}, 0);
        d.EndPosition = d.StartPosition.Plus(kMonths - 1);
        std::mt19937 random(7);
        std::normal_distribution<double> step(0, 1);
        for (int p = 0; p < kPlots; ++p) {
            lines.AddPlotStyle().Line.Colour.Set(0x202020 * (p % 7));
            const std::string name = "S" + std::to_string(p);
            group.InsertNewPlot(p).Expression = GraString(std::string_view(name));
            std::vector<double> values;
            double v = 100 + 20 * p;
            for (int i = 0; i < kMonths; ++i)
                values.push_back(v += step(random));
            auto r = std::make_unique<GraRequirement>();
            r->Expression = GraString(std::string_view(name));
            r->Series.Set(kMonthlyCode, static_cast<std::int32_t>(d.StartPosition.Number()),
                          kMonths, values.data());
            d.Requirements.push_back(std::move(r));
        }
    }
    ~Graph() {
        graDeleteData(session, data);
        graDeleteSpec(session, spec);
        graEnd(session);
    }
};

// Kinds 1 EMF, 2 EPS, 6 JPEG through the picture saver.
void BM_SavePicture(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string path = Scratch(kind == 1   ? "picture_save_bench.emf"
                                     : kind == 2 ? "picture_save_bench.eps"
                                                 : "picture_save_bench.jpg");
    int boxes = 0;
    std::string said;
    auto old = platform::SetMessageBoxPresenter(
        [&boxes, &said](const std::string& text, const std::string&, std::uint32_t) {
            ++boxes;
            said = text;
            return 1;
        });
    {
        Graph graph;
        chart::MetafileSaver saver;
        saver.SetSession(graph.session);
        for (auto _ : state)
            saver.SavePicture(graph.spec, graph.data, 6, 4, kind, path);
        saver.SetSession(0);
    }
    platform::SetMessageBoxPresenter(old);
    if (boxes != 0 || !std::filesystem::exists(path))
        state.SkipWithError(("nothing was saved: " + said).c_str());
    std::filesystem::remove(path);
}
BENCHMARK(BM_SavePicture)->Arg(1)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

// The same graph on a frame of 6 x 4 in at 96 pixels an inch, written as PNG.
void BM_PlainPng(benchmark::State& state) {
    const std::string path = Scratch("picture_save_bench.png");
    Graph graph;
    std::string error;
    auto frame = gfx::OpenFrame(576, 384, error);
    if (!frame || !gfx::kit::TheDevices().RegisterCanvas(kFrameId, frame->GetCanvas(),
                                                         gfx::PageSize{6 * 2.54, 4 * 2.54})) {
        state.SkipWithError("no frame");
        return;
    }
    GraHandle page = 0, view = 0;
    graCreatePage(graph.session, 0, &page);
    const bool viewed = graCreateView(graph.session, page, kFrameId, 0, &view) == 0 &&
                        graAttachView(graph.session, page, view, 0) == 0;
    // The renderer fills the page; the refresh paints it on the frame, as a window shows it.
    for (auto _ : state) {
        if (!viewed || graDraw(graph.session, page, graph.spec, graph.data, 0) != 0 ||
            graRefresh(graph.session, view, 1) != 0 || !frame->WritePng(path)) {
            state.SkipWithError("the graph was not drawn");
            break;
        }
    }
    // A blank frame would time the encoding of white paper, not the graph.
    bool inked = false;
    frame->ReadRows([&inked](int, const std::uint32_t* row) {
        for (int x = 0; x < 576 && !inked; ++x)
            inked = (row[x] & 0xFFFFFF) != 0xFFFFFF;
    });
    if (!inked) state.SkipWithError("the frame shows no graph");
    graDetachView(graph.session, page, view, 0);
    graDeleteView(graph.session, view);
    graDeletePage(graph.session, page);
    gfx::kit::TheDevices().Unregister(kFrameId);
    std::filesystem::remove(path);
}
BENCHMARK(BM_PlainPng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin::graph

BENCHMARK_MAIN();
