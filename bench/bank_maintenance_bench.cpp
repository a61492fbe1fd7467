// Bank maintenance on a bank of 100,000 series: COMPRESS in place,
// COMPRESS into a new file and BACKUP, each run as a whole console session of the engine
// (OPEN, the command, STOP) on a fresh copy of the bank. The counters give the bank's size
// before and the size of the file the command leaves.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "bench_util.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "server/server.h"

namespace {

using namespace quorin;

constexpr int SeriesCount = 100000;

// A whole engine session in console mode in folder, its output thrown away.
bool RunSession(const std::string& folder, std::string input) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    bench::RunQuietSession(input);
    std::filesystem::current_path(before);
    return true;
}

// The bank every run starts from: 100,000 SERIES commands, every tenth series then written
// again over a longer period, so that the file has the shape of a bank in use.
class PristineBank {
  public:
    PristineBank() {
        // The engine reads its command syntax from the SUPPORT bank the build wrote.
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
        const std::string support =
            (program.parent_path().parent_path() / "engine" / "support").string();
        ::setenv("APATH", support.c_str(), 1);
        std::string input = "OPEN <PRIMARY> BENCH;\n";
        for (int i = 0; i < SeriesCount; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "SERIES S%06d = %d;\n", i, i);
            input += line;
        }
        for (int i = 0; i < SeriesCount; i += 10) {
            char line[64];
            std::snprintf(line, sizeof line, "SERIES <70 85> S%06d = %d;\n", i, i + 1);
            input += line;
        }
        input += "STOP;\n";
        RunSession(folder_.path(), input);
    }
    const std::string& folder() const { return folder_.path(); }
    std::string Bank() const { return folder_.path() + "/BENCH.BNK"; }

  private:
    bench::RunFolder folder_;
};

const PristineBank& Pristine() {
    static const PristineBank bank;
    return bank;
}

void RunMaintenance(benchmark::State& state, const std::string& command,
                    const std::string& result) {
    const PristineBank& pristine = Pristine();
    const auto before = std::filesystem::file_size(pristine.Bank());
    std::uintmax_t after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder run;
        std::filesystem::copy_file(pristine.Bank(), run.path() + "/BENCH.BNK");
        state.ResumeTiming();
        RunSession(run.path(), "OPEN BENCH;\n" + command + "\nSTOP;\n");
        state.PauseTiming();
        std::error_code missing;
        after = std::filesystem::file_size(run.path() + "/" + result, missing);
        if (missing) state.SkipWithError("the command left no file");
        state.ResumeTiming();
    }
    state.counters["bytes_before"] = static_cast<double>(before);
    state.counters["bytes_after"] = static_cast<double>(after);
    state.counters["objects"] = SeriesCount;
}

void BM_CompressInPlace(benchmark::State& state) {
    RunMaintenance(state, "COMPRESS BENCH;", "BENCH.BNK");
}

void BM_CompressIntoFile(benchmark::State& state) {
    RunMaintenance(state, "COMPRESS BENCH AS PACKED;", "PACKED.BNK");
}

void BM_Backup(benchmark::State& state) {
    RunMaintenance(state, "BACKUP BENCH AS SAVED;", "SAVED.BNK");
}

BENCHMARK(BM_CompressInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressIntoFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
