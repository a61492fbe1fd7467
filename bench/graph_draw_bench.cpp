// Drawing one graph: graDraw of 10 line plots of 8,000 daily observations each, plain and
// smoothed, on a page captured to a 6 x 4 in JPEG output, beside gnuplot's pngcairo terminal
// drawing the same series to a picture of the same size in the same run. The renderer's side is
// timed in this process (draw and capture, the JPEG written); gnuplot's by the processor time of
// its whole run (start, reading the data, drawing, the PNG written), as a user would run it.
// Each side reports its peak resident set ("peak_rss_mb"). gnuplot's side is skipped when it is
// not installed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"

extern char** environ;

namespace quorin::graph {
namespace {

constexpr int kPlots = 10;
constexpr int kDays = 8000;
constexpr int kDailyCode = 527;  // every day of the week
constexpr const char* kGnuplot = "/usr/bin/gnuplot";

std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Random walks, the same on every run: series p starts at 100 + 20 p.
std::vector<std::vector<double>> Walks() {
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 1);
    std::vector<std::vector<double>> walks(kPlots);
    for (int p = 0; p < kPlots; ++p) {
        double v = 100 + 20 * p;
        for (int i = 0; i < kDays; ++i)
            walks[static_cast<std::size_t>(p)].push_back(v += step(random));
    }
    return walks;
}

double PeakRssMb(const rusage& usage) {
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// A graph of one line group of kPlots plots over kDays days from 1 January 1990, with its data.
struct Graph {
    GraHandle session = 0, page = 0, spec = 0, data = 0, jpeg = 0;
    std::string path = Scratch("graph_draw_bench.jpg");

    explicit Graph(bool smoothed) {
        graBegin(&session);
        graCreatePage(session, 0, &page);
        graCreateSpec(session, &spec);
        graCreateData(session, &data);
        GraSpec& s = *TheHandles().Specs.Find(spec);
        GroupDefinition& lines = s.GroupDefinitions.Lookup("lines");
        lines.PlotKind = smoothed ? 4 : 3;
        GroupSpec& group = s.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        GraData& d = *TheHandles().Data.Find(data);
        const GraFrequency daily = GraFrequency::FromCode(kDailyCode);
        d.Frequency = daily;
        d.StartPosition = GraPeriod::OfDate(daily, GraDate{1990, 1, 1}, 0);
        d.EndPosition = d.StartPosition.Plus(kDays - 1);
        const auto walks = Walks();
        for (int p = 0; p < kPlots; ++p) {
            lines.AddPlotStyle().Line.Colour.Set(0x202020 * (p % 7));
            const std::string name = "S" + std::to_string(p);
            group.InsertNewPlot(p).Expression = GraString(std::string_view(name));
            auto r = std::make_unique<GraRequirement>();
            r->Expression = GraString(std::string_view(name));
            r->Series.Set(kDailyCode, static_cast<std::int32_t>(d.StartPosition.Number()), kDays,
                          walks[static_cast<std::size_t>(p)].data());
            d.Requirements.push_back(std::move(r));
        }
        graCreateJPEGFile(session, path.c_str(), 6, 4, 80, &jpeg);
        graAttach(session, page, jpeg);
    }
    ~Graph() {
        graDetach(session, page, jpeg);
        graDeleteFile(session, jpeg);
        graDeleteData(session, data);
        graDeleteSpec(session, spec);
        graDeletePage(session, page);
        graEnd(session);
        std::filesystem::remove(path);
    }
};

void BM_GraDrawJpeg(benchmark::State& state) {
    Graph graph(state.range(0) != 0);
    for (auto _ : state) {
        if (graDraw(graph.session, graph.page, graph.spec, graph.data, 0) != 0 ||
            graCapture(graph.session, graph.jpeg, 0) != 0)
            state.SkipWithError("the graph was not drawn");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = PeakRssMb(usage);
}

// gnuplot's run on the same series: one data file of kPlots columns and a script plotting each
// column with lines on a 432 x 288 pngcairo picture (6 x 4 in at 72 pixels an inch).
void BM_GnuplotPngcairo(benchmark::State& state) {
    if (::access(kGnuplot, X_OK) != 0) {
        state.SkipWithError("gnuplot is not installed");
        return;
    }
    const std::string data = Scratch("graph_draw_bench.dat");
    const std::string script = Scratch("graph_draw_bench.gp");
    const std::string picture = Scratch("graph_draw_bench.png");
    {
        const auto walks = Walks();
        std::ofstream out(data);
        for (int i = 0; i < kDays; ++i) {
            out << i;
            for (int p = 0; p < kPlots; ++p)
                out << ' ' << walks[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
            out << '\n';
        }
        std::ofstream gp(script);
        gp << "set terminal pngcairo size 432,288\nset output '" << picture
           << "'\nunset key\nplot for [c=2:" << kPlots + 1 << "] '" << data
           << "' using 1:c with lines\n";
    }
    double peak = 0;
    for (auto _ : state) {
        std::vector<char*> argv = {const_cast<char*>(kGnuplot), const_cast<char*>(script.c_str()),
                                   nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, kGnuplot, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("gnuplot does not start");
            break;
        }
        int status = 0;
        rusage usage{};
        if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("gnuplot failed");
            break;
        }
        state.SetIterationTime((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
        peak = std::max(peak, PeakRssMb(usage));
    }
    state.counters["peak_rss_mb"] = peak;
    std::filesystem::remove(data);
    std::filesystem::remove(script);
    std::filesystem::remove(picture);
}

BENCHMARK(BM_GraDrawJpeg)->Arg(0)->Arg(1)->ArgName("smoothed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuplotPngcairo)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin::graph
BENCHMARK_MAIN();
