// The light reader beside the engine's own reader on the same banks, both written by the
// engine: one series looked up in a bank of 100,000 objects, and 500 daily series of 8,000
// periods (the longest the engine stores) read whole. The machine is shared: compare medians of
// alternated runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bank_bench_util.h"
#include "bench_util.h"
#include "kernel/dates.h"
#include "lite/bank_file.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr int DailySeries = 500;
// The engine stores no series longer than 8,000 periods: the daily series are that long.
constexpr std::int32_t DailyPeriods = 8000;
constexpr std::int32_t DailyFirst = 25000;
constexpr std::int32_t DailyLast = DailyFirst + DailyPeriods - 1;
constexpr std::int32_t DailyCode = 462;

std::string DailyName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%d", i);
    return name;
}

constexpr std::int32_t DailyHalf = DailyPeriods;

// The engine reads its command syntax from the SUPPORT bank the build wrote.
void UseBuiltSupportBank() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const std::string support =
        (program.parent_path().parent_path() / "engine" / "support").string();
    ::setenv("APATH", support.c_str(), 1);
}

std::string DayText(std::int32_t index) {
    const std::optional<lite::DateTime> day = lite::Period(DailyCode, index).DateOfPeriod(true);
    return day ? std::to_string(day->year) + ":" + std::to_string(day->month) + ":" +
                     std::to_string(day->day)
               : "";
}

bool WriteDailySeries(const std::string& folder) {
    UseBuiltSupportBank();
    std::string input = "OPEN <PRIMARY> BENCH;\nSET FREQ DAILY;\n";
    for (std::int32_t from = DailyFirst; from <= DailyLast; from += DailyHalf) {
        input += "SET PERIOD " + DayText(from) + " " + DayText(from + DailyHalf - 1) + ";\n";
        input += "FOR I = 0 TO " + std::to_string(DailySeries - 1) +
                 ";\nSERIES D#I = #I REPEAT *;\nEND;\n";
    }
    input += "CLOSE BENCH;\nSTOP;\n";
    char previous[4096] = {};
    if (getcwd(previous, sizeof previous) == nullptr || chdir(folder.c_str()) != 0) return false;
    RunQuietSession(input);
    const bool ok = CommandLoop.failures == 0;
    if (chdir(previous) != 0) std::perror("chdir");
    return ok;
}

// The two banks, written once for every benchmark of the program.
struct Banks {
    RunFolder big;
    RunFolder daily;
    bool ok = false;
    Banks() {
        ok = StartBankUnits(big.path()) && WriteBankSeries();
        StopBankUnits();
        ok = ok && WriteDailySeries(daily.path());
        SetFrequency(100);
    }
    std::string BigFile() const { return big.path() + "/BENCH.BNK"; }
    std::string DailyFile() const { return daily.path() + "/BENCH.BNK"; }
};

const Banks& TheBanks() {
    static const Banks banks;
    return banks;
}

// The engine's units with the bank in folder open as the primary bank.
bool OpenEngineBank(const std::string& folder, std::int32_t frequency) {
    if (!StartBankUnits(RunFolder().path())) return false;  // the units, and a scratch bank
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
    CommandStatus = 1;
    filename file;
    file.directory = folder + "/";
    file.name = "BENCH";
    file.extension = MakeName16("BNK");
    if (!OpenBank(file, 1, true, true, false, false, false)) return false;
    BankAt(1)->bank_name = MakeName16("BENCH");
    BankTable.order[1] = 1;
    SetOpenBankCount(1);
    RecomputeSearchRanks();
    SetFrequency(frequency);
    return true;
}

// The engine's lookup of one series: its target located and its header read.
bool EngineSeriesHeader(const std::string& name, std::int32_t& first, std::int32_t& last) {
    NextCommand();
    target_node* node = nullptr;
    AddTarget(BlankName16, MakeName16(name), BlankName16, node, true, true, TypeSeries);
    if (node == nullptr) return false;
    LocateTarget(*node);
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    ReadObjectHeader(*node, label, source, true, true, true, frequency, first, last);
    return CommandStatus != 0;
}

void BM_LiteLookup(benchmark::State& state) {
    if (!TheBanks().ok) return state.SkipWithError("no banks");
    lite::BankFile bank(TheBanks().BigFile(), "", true);
    if (!bank.Open()) return state.SkipWithError("not opened");
    lite::ObjectEntry entry;
    std::int64_t k = 0;
    for (auto _ : state) {
        const std::string name = SeriesName(static_cast<int>((k++ * 7919) % SeriesCount)) + ".A";
        if (!bank.ReadSeriesHeader(name, entry)) return state.SkipWithError("not found");
        benchmark::DoNotOptimize(entry.last);
    }
}
BENCHMARK(BM_LiteLookup)->Unit(benchmark::kMicrosecond);

void BM_EngineLookup(benchmark::State& state) {
    if (!TheBanks().ok || !OpenEngineBank(TheBanks().big.path(), 100))
        return state.SkipWithError("no bank");
    std::int64_t k = 0;
    for (auto _ : state) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!EngineSeriesHeader(SeriesName(static_cast<int>((k++ * 7919) % SeriesCount)), first,
                                last)) {
            state.SkipWithError("not found");
            break;
        }
        benchmark::DoNotOptimize(last);
    }
    StopBankUnits();
}
BENCHMARK(BM_EngineLookup)->Unit(benchmark::kMicrosecond);

void BM_LiteDailyRead(benchmark::State& state) {
    if (!TheBanks().ok) return state.SkipWithError("no banks");
    lite::BankFile bank(TheBanks().DailyFile(), "", true);
    if (!bank.Open()) return state.SkipWithError("not opened");
    lite::ObjectEntry entry;
    std::vector<double> row(DailyPeriods);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < DailySeries; ++i) {
            if (!bank.ReadSeriesData(DailyName(i) + ".D", DailyCode, DailyFirst, DailyLast, entry,
                                     row)) {
                return state.SkipWithError("not read");
            }
            sum += row.back();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LiteDailyRead)->Unit(benchmark::kMillisecond);

void BM_EngineDailyRead(benchmark::State& state) {
    if (!TheBanks().ok || !OpenEngineBank(TheBanks().daily.path(), DailyCode)) {
        return state.SkipWithError("no bank");
    }
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < DailySeries; ++i) {
            NextCommand();
            target_node* node = nullptr;
            AddTarget(BlankName16, MakeName16(DailyName(i)), MakeName16("D"), node, true, true,
                      TypeSeries);
            if (node == nullptr) break;
            LocateTarget(*node);
            std::string label;
            std::string source;
            std::int32_t frequency = 0;
            std::int32_t first = 0;
            std::int32_t last = 0;
            ReadObjectHeader(*node, label, source, true, true, true, frequency, first, last);
            if (first != DailyFirst || last != DailyLast) {
                CommandStatus = 0;
                break;
            }
            for (std::int32_t from = first; from <= last && CommandStatus != 0; from += DailyHalf) {
                ReserveSeriesRange(*node, from, from + DailyHalf - 1);
                ReadSeriesValues(*node, from, from + DailyHalf - 1);
                const series_type* series = SeriesRecord(node->pool_slot);
                if (series == nullptr) CommandStatus = 0;
                if (CommandStatus != 0) sum += series->values()[DailyHalf - 1];
            }
            if (CommandStatus == 0) break;
        }
        if (CommandStatus == 0) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
    StopBankUnits();
}
BENCHMARK(BM_EngineDailyRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
