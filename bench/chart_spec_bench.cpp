// The graph editor's document core: writing and reading a full graph file (20 groups, 20
// series, 18 frill records, 29 messages) and one hand-off, the temporary file written and
// read back and deleted, as it runs after every edit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graph/editor/spec/graph_file.h"

namespace {

using namespace quorin::chart;

// The same font names feed the defaults of the spec that is written and both reading benchmarks,
// so writer and reader work from one table.
GraphDefaultsSource Source() {
    GraphDefaultsSource s;
    s.fontTableNames = {"Courier New",        "Arial",  "Times New Roman",
                        "Wingdings",          "Symbol", "Clarendon Condensed",
                        "Albertus Extra Bold"};
    return s;
}

// Starts from the defaults and then overwrites them, so a field not set below keeps its default.
// Series groups are filled from index 1, the other arrays from 0: g = 19 writes seriesGroups[20],
// which therefore needs at least 21 entries.
GraphSpecType FullGraph() {
    GraphSpecType spec;
    setGraphSpecDefaults(spec, Source());
    DataSpecType& d = spec.data;
    d.plotGroupCount = d.seriesGroupCount = 20;
    d.seriesCount = d.styleCount = 20;
    for (int g = 0; g < 20; ++g) {
        const auto k = static_cast<std::size_t>(g);
        // The first field cycles through 0 to 3 and the sixth alternates 0 and -1, so neighbouring
        // groups differ: g = 5 gives 1 and -1.
        d.plotGroups[k] = PlotGroupType{
            static_cast<std::int16_t>(g % 4), 3, 0, 1, 0, static_cast<std::int16_t>(g % 2 ? -1 : 0),
            static_cast<std::int16_t>(g),     1};
        d.seriesGroups[k + 1] =
            SeriesGroupType{describePlotGroup(d.plotGroups[k]), static_cast<std::int16_t>(g), 1};
        d.series[k] = SeriesSpecType{-1, "log(gdp" + std::to_string(g) + ".q)",
                                     "Gross domestic product, series " + std::to_string(g)};
        // Styles differ only in line colour. Sixteen colour indexes serve twenty styles, so they
        // repeat: style 17 gets index 1, the same as style 1.
        d.styles[k] = d.styles[0];
        d.styles[k].lineColor = colorOfIndex(g % 16);
    }
    FrillsType& f = spec.frills;
    f.messageCount = MaxMessages;
    for (int i = 0; i < MaxMessages; ++i) {
        TextFrillType& m = f.messages[static_cast<std::size_t>(i)];
        // Must come before the assignments below, which replace parts of what it sets up.
        initTextFrill(m);
        m.text.text = "Message " + std::to_string(i) + "\r\nsecond line";
        m.text.justify = static_cast<std::int16_t>(i < 15 ? 1 : 0);
        m.anchor.xWindow = OptionalSingleType{-1, 0.1f};
        m.anchor.yWindow = OptionalSingleType{-1, 0.9f};
    }
    f.lineCount = f.boxCount = f.circleCount = 6;
    for (int i = 0; i < 6; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Both anchors start value-initialised and get only their window pair; all six records of
        // a kind are identical, since only their number matters here.
        AnchorPointType a{}, b{};
        a.xWindow = OptionalSingleType{-1, 0.2f};
        a.yWindow = OptionalSingleType{-1, 0.3f};
        b.xWindow = OptionalSingleType{-1, 0.7f};
        b.yWindow = OptionalSingleType{-1, 0.8f};
        f.lines[k] = LineFrillType{-1, 1, a, b, 0xFF, 1, 1, -1};
        f.boxes[k] = BoxFrillType{-1, 1, a, b, 1, 0, 0, 1, 0xFFFFFF, 1, 0, 0};
        f.circles[k] = CircleFrillType{-1, 1, a, b, 1, 0, 0, 0, 0, 0};
    }
    return spec;
}

// The spec is built once outside the timed loop, but the byte vector is new in each pass, so its
// growth is part of the time.
void BM_WriteGraphFile(benchmark::State& state) {
    const GraphSpecType spec = FullGraph();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes;
        benchmark::DoNotOptimize(encodeGraphFile(spec, bytes));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_WriteGraphFile);

// Encoding happens once, before timing. Each pass decodes into a new GraphSpecType, whose
// construction and destruction are timed too.
void BM_ReadGraphFile(benchmark::State& state) {
    std::vector<std::uint8_t> bytes;
    encodeGraphFile(FullGraph(), bytes);
    const GraphDefaultsSource source = Source();
    for (auto _ : state) {
        GraphSpecType spec;
        benchmark::DoNotOptimize(decodeGraphFile(bytes, spec, false, source));
    }
}
BENCHMARK(BM_ReadGraphFile);

// The hand-off after an edit: the temporary graph file written, read by the other side and
// deleted. The editor's own reader stands in for the renderer's until it reads graph files.
void BM_HandOff(benchmark::State& state) {
    const GraphSpecType spec = FullGraph();
    const GraphDefaultsSource source = Source();
    // The process id keeps two runs at the same time from sharing one file: process 4242 uses
    // /tmp/CHX4242.gra.
    const std::string path = "/tmp/CHX" + std::to_string(::getpid()) + ".gra";
    for (auto _ : state) {
        writeGraphFile(path, spec);
        GraphSpecType read;
        benchmark::DoNotOptimize(readGraphFile(path, read, false, source));
        // Deleting inside the loop makes each pass create the file anew instead of overwriting it.
        std::remove(path.c_str());
    }
}
BENCHMARK(BM_HandOff)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
