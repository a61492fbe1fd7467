// Dragging on an editable page: a graph of 10 line plots of 8,000 daily observations with a
// main title, drawn on an editable page in a 6 x 4 in window view; its title is hit and dragged
// back and forth. Timed: one graDrag (the outline moved in the overlay), one graDrag with the
// view's redraw that shows it (graRefresh), which is what a user waits for per mouse move: the
// outline drawn over the kept picture of the graph ("quick moves"), and, for comparison, the
// same with the kept picture dropped first (the window unregistered and registered again), so the
// whole graph is drawn again under the outline.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {
namespace {

constexpr int kPlots = 10;
constexpr int kDays = 8000;
constexpr int kDailyCode = 527;
constexpr std::uint32_t kWindow = 77;

struct EditedGraph {
    GraHandle session = 0, page = 0, spec = 0, data = 0, view = 0, locator = 0;
    short x = 0, y = 0;  // the title's middle, view pixels

    EditedGraph() {
        gfx::kit::TheDevices().RegisterWindow(kWindow, 576, 384,
                                              [](const std::vector<std::uint8_t>&, int, int) {});
        graBegin(&session);
        graCreatePage(session, 1, &page);
        graCreateView(session, page, kWindow, 1, &view);
        graAttachView(session, page, view, 1);
        graCreateSpec(session, &spec);
        graCreateData(session, &data);
        graCreateLocator(session, &locator);
        GraSpec& s = *TheHandles().Specs.Find(spec);
        s.Titles.Main.Text = "Ten random walks";
        GroupDefinition& lines = s.GroupDefinitions.Lookup("lines");
        lines.PlotKind = 3;
        GroupSpec& group = s.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        GraData& d = *TheHandles().Data.Find(data);
        const GraFrequency daily = GraFrequency::FromCode(kDailyCode);
        d.Frequency = daily;
        d.StartPosition = GraPeriod::OfDate(daily, GraDate{1990, 1, 1}, 0);
        d.EndPosition = d.StartPosition.Plus(kDays - 1);
        std::mt19937 random(7);
        std::normal_distribution<double> step(0, 1);
        for (int p = 0; p < kPlots; ++p) {
            lines.AddPlotStyle();
            const std::string name = "S" + std::to_string(p);
            group.InsertNewPlot(p).Expression = GraString(std::string_view(name));
            std::vector<double> walk;
            double v = 100 + 20 * p;
            for (int i = 0; i < kDays; ++i)
                walk.push_back(v += step(random));
            auto r = std::make_unique<GraRequirement>();
            r->Expression = GraString(std::string_view(name));
            r->Series.Set(kDailyCode, static_cast<std::int32_t>(d.StartPosition.Number()), kDays,
                          walk.data());
            d.Requirements.push_back(std::move(r));
        }
        graDraw(session, page, spec, data, locator);
        graRefresh(session, view, 1);
        auto* editable = static_cast<GraEditablePage*>(TheHandles().Pages.Find(page));
        const Key title = gfx::kit::TheKit().Find(
            gfx::kit::TheKit().FullName(editable->ContentKey) + "/graph/title/titlemain");
        if (const PageElement* e = editable->Elements().FindElement(title)) {
            const auto p = gfx::kit::TheDevices().Convert(
                TheHandles().Outputs.Find(view)->DriverKey, gfx::kit::CoordinateSystem::world,
                {(e->Rect[0] + e->Rect[2]) / 2, (e->Rect[1] + e->Rect[3]) / 2, 0},
                gfx::kit::CoordinateSystem::outer_pixels);
            if (p) x = static_cast<short>(p->x), y = static_cast<short>(p->y);
        }
    }
    ~EditedGraph() {
        graUnhit(session, page, view);
        graDetachView(session, page, view, 1);
        graDeleteView(session, view);
        graDeleteLocator(session, locator);
        graDeleteData(session, data);
        graDeleteSpec(session, spec);
        graDeletePage(session, page);
        graEnd(session);
        gfx::kit::TheDevices().Unregister(kWindow);
    }
    bool Hit() {
        short element = 0, first = 0, second = 0;
        std::int32_t hit = 0;
        return graHit(session, page, view, x, y, &element, &first, &second, &hit) == 0 && hit == 1;
    }
};

void BM_GraDrag(benchmark::State& state) {
    EditedGraph g;
    const bool refresh = state.range(0) != 0;
    const bool whole = state.range(0) == 2;
    const std::uint64_t reused = gfx::kit::TheDevices().QuickMoveReuses();
    if (!g.Hit()) {
        state.SkipWithError("the title was not hit");
        return;
    }
    short dx = 0;
    for (auto _ : state) {
        dx = static_cast<short>((dx + 7) % 60);
        graDrag(g.session, g.page, g.view, static_cast<short>(g.x + dx), g.y);
        if (whole) {
            gfx::kit::TheDevices().Unregister(kWindow);
            gfx::kit::TheDevices().RegisterWindow(
                kWindow, 576, 384, [](const std::vector<std::uint8_t>&, int, int) {});
        }
        if (refresh) graRefresh(g.session, g.view, 1);
    }
    if (refresh && !whole && gfx::kit::TheDevices().QuickMoveReuses() == reused)
        state.SkipWithError("no redraw started from the kept picture");
}
BENCHMARK(BM_GraDrag)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin::graph

BENCHMARK_MAIN();
