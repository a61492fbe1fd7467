// Rewriting stored series: a bank of 100,000 series of 100 observations is written first
// (not timed); then every series is stored again, each as its own command, with values that
// differ, so that every write replaces an existing record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "banks/object_bodies.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "bench_util.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace {

using namespace quorin;

constexpr int SeriesCount = 100000;
constexpr int Observations = 100;
constexpr std::int32_t FirstPeriod = 1;
constexpr std::int32_t LastPeriod = FirstPeriod + Observations - 1;

std::string SeriesName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%06d", i);
    return name;
}

bool StartBankUnits(const std::string& folder) {
    InstallClientPort();
    InitCharTables();
    InitProductIdentity();
    InitSupportName();
    InitOutput();
    InitMessages();
    InitMemoryPools();
    InitStringMemory();
    ConnectClassSettings();
    SetAllDefaults();
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
    InitTargetMemory();
    InitSeriesPool();
    InitObjectBodies();
    CommandLoop.command_ended = 1;
    CommandLoop.current_code = CmdEXEC;
    CommandStatus = 1;
    filename file;
    file.directory = folder + "/";
    file.name = "BENCH";
    file.extension = MakeName16("BNK");
    if (!CreateBank(file, 1, false, true)) return false;
    BankAt(1)->bank_name = MakeName16("BENCH");
    BankTable.order[1] = 1;
    SetOpenBankCount(1);
    RecomputeSearchRanks();
    return true;
}

void StopBankUnits() {
    CloseAllBanks();
    ClearTargets();
    ClearSeriesPool();
    ResetCodeMemory();
    FreeAllStrings();
}

void NextCommand() {
    ClearTargets();
    ResetCodeMemory();
    AdvanceSeriesStamp();
    CommandStatus = 1;
}

// Stores every series once, as a command of its own, with values of the given round.
bool StoreAll(int round) {
    for (int i = 0; i < SeriesCount; ++i) {
        NextCommand();
        target_node* node = nullptr;
        AddTarget(BlankName16, MakeName16(SeriesName(i)), BlankName16, node, false, false,
                  TypeSeries);
        if (node == nullptr) return false;
        ReserveSeriesRange(*node, FirstPeriod, LastPeriod);
        series_type* series = SeriesRecord(node->pool_slot);
        if (series == nullptr) return false;
        for (int t = 0; t < Observations; ++t)
            series->values()[t] = round * 1000.0 + i * 0.001 + t;
        put_series(*node, FirstPeriod, LastPeriod, "bench", "a benchmark series",
                   Settings.write_modes, false);
        if (CommandStatus == 0) return false;
    }
    return true;
}

void BM_BankRewrite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        const bool ready = StartBankUnits(folder.path()) && StoreAll(0);
        state.ResumeTiming();
        const bool ok = ready && StoreAll(1);
        state.PauseTiming();
        StopBankUnits();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("rewriting failed");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BankRewrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
