// LOAD and UNLOAD of a simulation data file of 8,191 series over 400 quarterly periods, in
// bytes of values moved per second (each iteration moves the file's values out and back in),
// beside a plain sequential write and read of a file of the same size in the same run; and
// ANALYSE of 51 expressions over 7,999 weekly periods with MATRIX on, with an empty session of
// the same calendar beside it for what a session itself costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int SimSeries = 8191;
constexpr int SimPeriods = 400;
constexpr const char* Quarterly = "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\n";
constexpr const char* Weekly = "SET FREQ WEEKLY;\nSET PERIOD 1901W1 2054W16;\n";
constexpr int AnalysePeriods = 7999;
constexpr int AnalyseItems = 51;

void Run(const char* calendar, const std::string& commands) {
    std::string input = std::string(calendar) + commands + "STOP;\n";
    bench::RunQuietSession(input);
}

// Fills every value of a file DATAFILE made: series k at period t.
bool FillFile(const char* path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[20] = {};
    if (!file.read(reinterpret_cast<char*>(head), 20)) return false;
    const int n = head[6] | head[7] << 8;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::memcpy(&first, head + 12, 4);
    std::memcpy(&last, head + 16, 4);
    std::vector<double> row(static_cast<std::size_t>(n));
    file.seekp(20 + 24 * static_cast<std::streamoff>(n));
    for (std::int32_t t = first; t <= last; ++t) {
        for (int k = 0; k < n; ++k)
            row[static_cast<std::size_t>(k)] = 100.0 + k * 0.5 + (t - first) * 0.25 + (t * k % 13);
        file.write(reinterpret_cast<const char*>(row.data()),
                   static_cast<std::streamsize>(row.size() * 8));
    }
    return static_cast<bool>(file);
}

std::string Names(const char* prefix, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        if (k > 0) text += (k % 10 == 0) ? ",\n" : ", ";
        text += prefix;
        text += std::to_string(k);
    }
    return text;
}

void BM_LoadThenUnload(benchmark::State& state) {
    bench::SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no SUPPORT bank");
        return;
    }
    Run(Quarterly, "DATAFILE BENCH = " + Names("S", SimSeries) + ";\n");
    if (!FillFile("BENCH.SIM")) {
        state.SkipWithError("no simulation file");
        return;
    }
    Run(Quarterly, "UNLOAD * FROM BENCH;\n");
    for (auto _ : state)
        Run(Quarterly, "LOAD * INTO BENCH;\nUNLOAD * FROM BENCH;\n");
    const std::int64_t bytes = std::int64_t{8} * SimSeries * SimPeriods;
    state.SetBytesProcessed(state.iterations() * 2 * bytes);
}
BENCHMARK(BM_LoadThenUnload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same bytes written to a file in one sequential pass, synced, and read back.
void BM_SequentialWriteRead(benchmark::State& state) {
    bench::RunFolder folder;
    const std::string path = folder.path() + "/plain.bin";
    const std::size_t bytes = std::size_t{8} * SimSeries * SimPeriods;
    std::vector<char> buffer(bytes, 'x');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        bool ok = fd >= 0 && ::write(fd, buffer.data(), bytes) == static_cast<ssize_t>(bytes);
        ok = fd >= 0 && ::fsync(fd) == 0 && ok;
        if (fd >= 0) ::close(fd);
        const int in = ::open(path.c_str(), O_RDONLY);
        ok = in >= 0 && ::read(in, buffer.data(), bytes) == static_cast<ssize_t>(bytes) && ok;
        if (in >= 0) ::close(in);
        if (!ok) state.SkipWithError("plain file failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SequentialWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

class AnalyseSetup {
  public:
    bool Prepare() {
        if (!folder_.ok()) return false;
        Run(Weekly, "DATAFILE W = " + Names("A", AnalyseItems) + ";\n");
        if (!FillFile("W.SIM")) return false;
        Run(Weekly, "UNLOAD * FROM W;\n");
        command_ = "ANALYSE <MATRIX> " + Names("A", AnalyseItems) + ";\n";
        return true;
    }
    const std::string& command() const { return command_; }

  private:
    bench::SessionFolder folder_{QUORIN_SUPPORT_DIR};
    std::string command_;
};

void BM_Analyse51Expressions(benchmark::State& state) {
    AnalyseSetup setup;
    if (!setup.Prepare()) {
        state.SkipWithError("no data");
        return;
    }
    for (auto _ : state)
        Run(Weekly, setup.command());
    state.SetItemsProcessed(state.iterations() * AnalyseItems * AnalysePeriods);
}
BENCHMARK(BM_Analyse51Expressions)->Unit(benchmark::kMillisecond);

void BM_EmptyWeeklySession(benchmark::State& state) {
    AnalyseSetup setup;
    if (!setup.Prepare()) {
        state.SkipWithError("no data");
        return;
    }
    for (auto _ : state)
        Run(Weekly, "");
}
BENCHMARK(BM_EmptyWeeklySession)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
