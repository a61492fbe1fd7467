// A page of nine full graphs, three by three under a heading, drawn with graDrawPage onto a PDF
// of US letter and written out (graCapture): each graph has five line plots of 400 monthly
// observations with labels, grids and a legend. Timed: one page drawn and written.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {
namespace {

// Builds the whole page once, outside the timed loop, and then redraws it from the same handles in
// each iteration. The NinePages constructor opens a session, creates the page, its spec and its
// data, fills the last two in place through the handle tables, and attaches an output. The
// benchmark draws, then captures, going on only while the result is zero. The destructor undoes
// the setup, the session last.
constexpr int kPlots = 5;
constexpr int kMonths = 400;

// A handle of 0 stands for none; only file is tested for it, because the PDF output may fail to
// open.
struct NinePages {
    GraHandle session = 0, page = 0, page_spec = 0, page_data = 0, file = 0;
    // The process id keeps two runs at the same time from writing to one file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("graph_page_bench_" + std::to_string(::getpid()) + ".pdf");

    NinePages() {
        graBegin(&session);
        graCreatePage(session, 0, &page);
        graCreatePageSpec(session, &page_spec);
        graCreatePageData(session, &page_data);
        GraPageSpec& s = *TheHandles().PageSpecs.Find(page_spec);
        GraPageData& pd = *TheHandles().PageData.Find(page_data);
        s.Header.Text = "Nine graphs^Monthly^Page 1";
        s.Footer.Text = "Random walks";
        const GraFrequency monthly = GraFrequency::FromLetter('M');
        // The fixed seed gives the same walks in every run, so timings compare like with like.
        std::mt19937 random(7);
        std::normal_distribution<double> step(0, 1);
        for (int g = 0; g < 9; ++g) {
            auto graph = std::make_unique<GraPageGraph>();
            // Columns and rows both run from 3 to 5: graph 5 gets Horizontal 3 + 2 = 5 and
            // Vertical 3 + 1 = 4.
            graph->Horizontal = 3 + g % 3;
            graph->Vertical = 3 + g / 3;
            GraSpec& spec = graph->Spec;
            spec.Titles.Main.Text = GraString(std::string_view("Graph " + std::to_string(g)));
            GroupDefinition& lines = spec.GroupDefinitions.Lookup("lines");
            lines.PlotKind = 3;
            GroupSpec& group = spec.DataArea.InsertNewGroup(0);
            group.Definition = "lines";
            auto data = std::make_unique<GraData>();
            data->Frequency = monthly;
            data->StartPosition = GraPeriod::OfDate(monthly, GraDate{1990, 1, 1}, 0);
            // The end is inclusive, hence the minus one: 400 months from January 1990 end in April
            // 2023.
            data->EndPosition = data->StartPosition.Plus(kMonths - 1);
            for (int p = 0; p < kPlots; ++p) {
                lines.AddPlotStyle();
                const std::string name = "S" + std::to_string(p);
                // The plot and its requirement below carry the same text, S0 to S4. The names can
                // repeat from graph to graph because each has its own GraData.
                group.InsertNewPlot(p).Expression = GraString(std::string_view(name));
                std::vector<double> walk;
                // The plots start 20 apart, at 100 to 180; the step is added before storing, so
                // the start itself is not in the data.
                double v = 100 + 20 * p;
                for (int i = 0; i < kMonths; ++i)
                    walk.push_back(v += step(random));
                auto r = std::make_unique<GraRequirement>();
                r->Expression = GraString(std::string_view(name));
                r->Series.Set(monthly.code, static_cast<std::int32_t>(data->StartPosition.Number()),
                              kMonths, walk.data());
                data->Requirements.push_back(std::move(r));
            }
            // Spec and data are pushed in the same pass, so graph g and its data share an index.
            s.Graphs.push_back(std::move(graph));
            pd.Graphs.push_back(std::move(data));
        }
        // No graph output kind writes PDF: the kit's PDF driver gets an output handle.
        auto output = std::make_unique<GraOutput>(*TheHandles().Sessions.Find(session),
                                                  "pdf/'" + path.string() + "'");
        // A trial open: file stays 0 unless the output has a driver key and the kit opens it.
        if (output->DriverKey != kNoKey &&
            gfx::kit::TheKit().OpenByKey(output->DriverKey) != kNoKey) {
            // Landscape letter in centimetres: 11 by 8.5 inches. It is set while the driver is
            // open, before Close.
            gfx::kit::TheKit().Set(gfx::kit::Attribute::driver_options,
                                   "physical size = (27.94,21.59)");
            gfx::kit::TheKit().Close();
            file = TheHandles().Outputs.Add(std::move(output));
        }
        if (file != 0) graAttach(session, page, file);
    }
    ~NinePages() {
        // Detach comes before deletion, so the page does not keep a deleted output.
        if (file != 0) {
            graDetach(session, page, file);
            graDeleteFile(session, file);
        }
        graDeletePageData(session, page_data);
        graDeletePageSpec(session, page_spec);
        graDeletePage(session, page);
        graEnd(session);
        std::error_code error;
        // The error_code overload does not throw when the file is missing, which matters in a
        // destructor.
        std::filesystem::remove(path, error);
    }
};

void BM_GraDrawPage(benchmark::State& state) {
    NinePages p;
    if (p.file == 0) {
        state.SkipWithError("no PDF output");
        return;
    }
    for (auto _ : state) {
        const short drawn = graDrawPage(p.session, p.page, p.page_spec, p.page_data, 0);
        // A failed draw skips the capture and passes its own code on, so one test covers both
        // calls.
        const short written = drawn == 0 ? graCapture(p.session, p.file, 0) : drawn;
        if (written != 0) {
            state.SkipWithError(
                ("the page was not drawn: " + std::to_string(drawn) + " " + std::to_string(written))
                    .c_str());
            // SkipWithError does not leave a range loop by itself; the return does, and still runs
            // the destructor of p.
            return;
        }
    }
}
BENCHMARK(BM_GraDrawPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin::graph

BENCHMARK_MAIN();
