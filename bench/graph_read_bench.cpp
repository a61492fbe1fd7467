// The graph file reader and the batch request reader: a minor-15 graph file of 20 groups, 20
// plots, 18 frills and 50 messages, and a "1.50" file of twelve old series turned into groups
// and plots, each read from memory and from disk (files per second); a batch graph request of
// twelve series read alone and with its graph file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph/renderer/file/gra_batch.h"
#include "graph/renderer/file/gra_read.h"

namespace {

using namespace quorin::graph;

// Times the parsing of two fixed graph files and of one generated request. The BM_ functions only
// choose a file or a flag; ReadFromMemory, ReadFromDisk and BatchRequest hold the loops. Each
// iteration starts with an empty GraSpec, so building and destroying it is part of the time. A
// nonzero result from a reader marks the run as failed.
const std::string kNewest = QUORIN_GRA_BENCH_DIR "/bench_v15.gra";
// The directory macro must be a string literal, since it is joined to the file name by adjacency.
const std::string kOldest = QUORIN_GRA_BENCH_DIR "/bench_v150.gra";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ReadFromMemory(benchmark::State& state, const std::string& path) {
    // Loaded once before the loop, so only parsing is timed, not file access.
    const std::vector<std::uint8_t> bytes = Load(path);
    const GraReadSettings settings;
    for (auto _ : state) {
        GraSpec spec;
        if (ReadGraphBytes(spec, bytes, settings) != 0) state.SkipWithError("read failed");
        // Makes the group count count as used, so the compiler cannot drop it as a dead result.
        benchmark::DoNotOptimize(spec.DataArea.Groups.size());
    }
    // Set after the loop, when the iteration count is final; kIsRate divides it by the measured
    // time, so 1,000 reads in half a second show as 2,000.
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void ReadFromDisk(benchmark::State& state, const std::string& path) {
    const GraReadSettings settings;
    for (auto _ : state) {
        GraSpec spec;
        // Opens and reads the file anew each time. Nothing empties the system's file cache in
        // between, so this need not reflect the speed of the disk.
        if (ReadGraphFile(spec, path, settings) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(spec.DataArea.Groups.size());
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadNewestFromMemory(benchmark::State& state) {
    ReadFromMemory(state, kNewest);
}
void BM_ReadNewestFromDisk(benchmark::State& state) {
    ReadFromDisk(state, kNewest);
}
void BM_ReadOldSeriesFromMemory(benchmark::State& state) {
    ReadFromMemory(state, kOldest);
}
void BM_ReadOldSeriesFromDisk(benchmark::State& state) {
    ReadFromDisk(state, kOldest);
}

// Each clause ends with a blank to keep it apart from the next. For i = 3 the loop adds ELEMENT
// 'SERIES3 * 1.5' CAPTION 'Series 3'.
std::string TwelveElements() {
    std::string request =
        "SCREEN 1;0;0;5 GRAPH 0;2;11;11;11;0;0;0;QUORIN.GRA;0;1;0;0 "
        "TITLE 'Twelve series' XAXIS 'Year' YAXIS 'Level' ";
    for (int i = 0; i < 12; ++i)
        request += "ELEMENT 'SERIES" + std::to_string(i) + " * 1.5' CAPTION 'Series " +
                   std::to_string(i) + "' ";
    return request;
}

void BatchRequest(benchmark::State& state, bool with_file) {
    // Built before the loop, so joining the text is not timed.
    const std::string request = TwelveElements();
    const GraReadSettings settings;
    for (auto _ : state) {
        GraSpec spec;
        GraBatchOutput out;
        const int r = ReadBatchRequest(
            spec, request,
            [&](GraSpec& target, const std::string&) {
                // The callback ignores the file name it is handed and reads kNewest instead.
                // Without a file it returns 0, the success value, and leaves the target as it was.
                return with_file ? ReadGraphFile(target, kNewest, settings) : 0;
            },
            out);
        if (r != 0) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(spec.DataArea.Groups.size());
    }
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BatchRequestAlone(benchmark::State& state) {
    BatchRequest(state, false);
}
void BM_BatchRequestWithFile(benchmark::State& state) {
    BatchRequest(state, true);
}

// The unit changes only how times are printed, not how long a case runs.
BENCHMARK(BM_ReadNewestFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadNewestFromDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadOldSeriesFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadOldSeriesFromDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatchRequestAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatchRequestWithFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
