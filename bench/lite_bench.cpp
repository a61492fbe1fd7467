// The light reader beside the engine's own reader on the same banks, both written by the
// engine: one series looked up in a bank of 100,000 objects, and 500 daily series of 8,000
// periods (the longest the engine stores) read whole. The light compute engine beside the
// engine's evaluator on 100 expressions with lags and Movavg(12, ...) over 20,000 periods, and
// keyword scans of the 100,000 keys. The machine is shared: compare medians of alternated runs.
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
#include "evaluator_setup.h"
#include "kernel/dates.h"
#include "lite/bank_file.h"
#include "lite/bank_scanner.h"
#include "lite/compute_engine.h"
#include "lite_bank_writer.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

// Times the light reader and compute engine against the engine on like work. The lookup,
// daily-read and keyword benchmarks share two bank files that TheBanks writes at its first call;
// the light side opens them with BankFile, while the engine side loads them into its global units
// through OpenEngineBank and stops those units after its loop. The compute pair runs the same 100
// formulas, one over a bank from LiteBankWriter, the other over series filled in memory. Failures
// go to SkipWithError, so a broken run reports an error instead of a time.
constexpr int DailySeries = 500;
// The engine stores no series longer than 8,000 periods: the daily series are that long.
constexpr std::int32_t DailyPeriods = 8000;
constexpr std::int32_t DailyFirst = 25000;
// Inclusive: 25000 + 8000 - 1 = 32999.
constexpr std::int32_t DailyLast = DailyFirst + DailyPeriods - 1;
constexpr std::int32_t DailyCode = 462;

// Must give the names the FOR loop in WriteDailySeries creates, D0 to D499.
std::string DailyName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%d", i);
    return name;
}

// Step in which the daily series are written and read by the engine. It equals DailyPeriods, so
// those loops run once, from 25000 to 32999. A smaller step has to divide DailyPeriods exactly,
// because a chunk always ends at from + DailyHalf - 1, which could otherwise pass DailyLast.
constexpr std::int32_t DailyHalf = DailyPeriods;

// The engine reads its command syntax from the SUPPORT bank the build wrote.
void UseBuiltSupportBank() {
    // Two parent_path calls drop the program's name and its folder, so build/bench/program leads
    // to build/engine/support. The program must therefore stay one folder below the build root.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const std::string support =
        (program.parent_path().parent_path() / "engine" / "support").string();
    ::setenv("APATH", support.c_str(), 1);
}

// Gives the day as year:month:day without zero padding, as SET PERIOD takes it here; an index with
// no date gives an empty text.
std::string DayText(std::int32_t index) {
    const std::optional<lite::DateTime> day = lite::Period(DailyCode, index).DateOfPeriod(true);
    return day ? std::to_string(day->year) + ":" + std::to_string(day->month) + ":" +
                     std::to_string(day->day)
               : "";
}

// Composes a whole engine session as text and runs it inside the folder, since OPEN names the bank
// without a path and DailyFile later looks for BENCH.BNK there.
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
    // The old directory is saved before the change; if either call fails, no session runs and no
    // bank is written elsewhere.
    if (getcwd(previous, sizeof previous) == nullptr || chdir(folder.c_str()) != 0) return false;
    RunQuietSession(input);
    // The outcome is taken from the session alone; failing to return to the old directory is
    // printed but does not change it.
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
        // The units are stopped even when writing failed, and before the daily session starts.
        // That session is skipped if the first bank is not there.
        ok = StartBankUnits(big.path()) && WriteBankSeries();
        StopBankUnits();
        ok = ok && WriteDailySeries(daily.path());
        // The daily session set the frequency to daily; this puts back 100, the frequency
        // BM_EngineLookup works in.
        SetFrequency(100);
    }
    // Both banks are called BENCH.BNK, which is why they live in separate folders.
    std::string BigFile() const { return big.path() + "/BENCH.BNK"; }
    std::string DailyFile() const { return daily.path() + "/BENCH.BNK"; }
};

// The static is built at the first call, which the benchmarks make before their timed loops. A
// failed build is not tried again: ok stays false and the benchmarks that need it skip.
const Banks& TheBanks() {
    static const Banks banks;
    return banks;
}

// The engine's units with the bank in folder open as the primary bank.
bool OpenEngineBank(const std::string& folder, std::int32_t frequency) {
    if (!StartBankUnits(RunFolder().path())) return false;  // the units, and a scratch bank
    CloseAllBanks();
    InitRecordIo();
    // Starts from an empty bank table and a good status; a CommandStatus of 0 means failure
    // throughout these benchmarks.
    BankTable = bank_table_type{};
    CommandStatus = 1;
    filename file;
    file.directory = folder + "/";
    file.name = "BENCH";
    file.extension = MakeName16("BNK");
    if (!OpenBank(file, 1, true, true, false, false, false)) return false;
    // OpenBank was given slot 1; the name, search order and count are then filled in by hand, and
    // the ranks are recomputed after them because they depend on those entries.
    BankAt(1)->bank_name = MakeName16("BENCH");
    BankTable.order[1] = 1;
    SetOpenBankCount(1);
    RecomputeSearchRanks();
    SetFrequency(frequency);
    return true;
}

// The engine's lookup of one series: its target located and its header read.
bool EngineSeriesHeader(const std::string& name, std::int32_t& first, std::int32_t& last) {
    // Each lookup runs as a command of its own. The node must be checked before LocateTarget
    // dereferences it; later failures show in CommandStatus, which decides the result.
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
    // The bank is opened once, outside the loop, so the timing covers finding a series and reading
    // its header, not opening the file.
    lite::BankFile bank(TheBanks().BigFile(), "", true);
    if (!bank.Open()) return state.SkipWithError("not opened");
    lite::ObjectEntry entry;
    std::int64_t k = 0;
    for (auto _ : state) {
        // Stepping by the prime 7919 scatters the lookups over the bank: 0, 7919, 15838 and so on.
        // With 100,000 names, the step for k = 13 wraps to 2947, and no name repeats until all
        // have been used. The product is 64-bit and is narrowed only after the remainder.
        const std::string name = SeriesName(static_cast<int>((k++ * 7919) % SeriesCount)) + ".A";
        if (!bank.ReadSeriesHeader(name, entry)) return state.SkipWithError("not found");
        benchmark::DoNotOptimize(entry.last);
    }
}
BENCHMARK(BM_LiteLookup)->Unit(benchmark::kMicrosecond);

void BM_EngineLookup(benchmark::State& state) {
    // TheBanks must come first: building it starts and stops the same global units that
    // OpenEngineBank then sets up for this run.
    if (!TheBanks().ok || !OpenEngineBank(TheBanks().big.path(), 100))
        return state.SkipWithError("no bank");
    std::int64_t k = 0;
    for (auto _ : state) {
        std::int32_t first = 0;
        std::int32_t last = 0;
        if (!EngineSeriesHeader(SeriesName(static_cast<int>((k++ * 7919) % SeriesCount)), first,
                                last)) {
            state.SkipWithError("not found");
            // Leaves the loop rather than the function, so that StopBankUnits still runs.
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
    // One row serves all reads. An iteration covers 500 series of 8,000 periods, 4,000,000 values;
    // the last value of each goes into the sum to keep the result in use.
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
            // The header must show the full range, since the chunk loop below takes its limits
            // from it. Setting the status to 0 marks the failure for the checks after the inner
            // loops.
            if (first != DailyFirst || last != DailyLast) {
                CommandStatus = 0;
                break;
            }
            for (std::int32_t from = first; from <= last && CommandStatus != 0; from += DailyHalf) {
                ReserveSeriesRange(*node, from, from + DailyHalf - 1);
                ReadSeriesValues(*node, from, from + DailyHalf - 1);
                const series_type* series = SeriesRecord(node->pool_slot);
                if (series == nullptr) CommandStatus = 0;
                // The last value of the chunk, at index 7999, is the one BM_LiteDailyRead takes
                // with row.back().
                if (CommandStatus != 0) sum += series->values()[DailyHalf - 1];
            }
            if (CommandStatus == 0) break;
        }
        // A status of 0 has already ended the chunk and series loops; this ends the timed loop too
        // and lets StopBankUnits run.
        if (CommandStatus == 0) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
    StopBankUnits();
}
BENCHMARK(BM_EngineDailyRead)->Unit(benchmark::kMillisecond);

constexpr std::int32_t ComputePeriods = 20000;
// The engine holds no series longer than this: its evaluator runs over this many periods.
constexpr std::int32_t EnginePeriods = 8000;
constexpr int ComputeExpressions = 100;

// Expression k in the light language and in the engine's: lags of 1 to 7 and a moving average
// of 12 periods over a lagged series.
std::string LiteExpression(int k) {
    // Lags cycle by 7 and by 3: k = 0 gives A[-1] and C[-0], k = 8 gives A[-2] and C[-2]. The
    // pattern repeats after 21, so the 100 expressions hold 21 distinct ones.
    return "(A[-" + std::to_string(k % 7 + 1) + "] + Log(B)) * 2 - Movavg(12, C[-" +
           std::to_string(k % 3) + "])";
}
// Must stay in step with LiteExpression apart from the capitals of the function names, or the two
// engines would be timed on different work.
std::string EngineExpression(int k) {
    return "(A[-" + std::to_string(k % 7 + 1) + "] + LOG(B)) * 2 - MOVAVG(12, C[-" +
           std::to_string(k % 3) + "])";
}

void CountPerPeriodAndExpression(benchmark::State& state, std::int32_t periods) {
    // For 8,000 periods an iteration counts 800,000 cells. The rate is cells per second and
    // kInvert turns it into seconds per cell, so 4 ms an iteration comes out as 5e-9, or 5 ns.
    const double cells = static_cast<double>(periods) * ComputeExpressions;
    state.counters["ns_per_period_expression"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * cells,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A bank of daily series A, B and C over 20,000 days from 1950, filled as the engine's
// evaluator benchmark fills its pool series.
struct ComputeBank {
    RunFolder folder;
    lite::Period first{"Daily Mon-Sun", lite::DateTime{1950, 1, 2}, true};
    lite::Period last;
    bool ok = false;
    ComputeBank() {
        last = lite::Period(first.Frequency(), first.Index() + ComputePeriods - 1);
        bench::LiteBankWriter writer;
        const std::pair<const char*, std::pair<double, double>> fills[] = {
            {"A", {1.0, 0.5}}, {"B", {2.0, 0.25}}, {"C", {-100.0, 0.125}}};
        for (const auto& [name, fill] : fills) {
            // Twenty days before the range: the lags read them.
            std::vector<double> values(ComputePeriods + 20);
            // The fill starts at the earliest lag day, so A is 1 there and 1 + 0.5 * 20 = 11 on
            // the first day of the range. B stays positive, as its logarithm needs.
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = fill.first + fill.second * static_cast<double>(i);
            writer.AddSeries(name, first.Frequency(), first.Index() - 20, values);
        }
        ok = writer.Save(folder.path() + "/COMPUTE.BNK", "D");
    }
};

void BM_LiteCompute(benchmark::State& state) {
    // Static, so the bank is written once and serves both period counts.
    static const ComputeBank bank;
    if (!bank.ok) return state.SkipWithError("no bank");
    lite::DataSource source;
    if (!source.Banks().OpenBank(bank.folder.path() + "/COMPUTE.BNK", "", true))
        return state.SkipWithError("not opened");
    // All 100 expressions go to Compute as one comma-separated list. The text is passed again in
    // each iteration, so its parsing falls inside the timing, while BM_EngineEvaluate compiles
    // before its loop.
    std::string list;
    for (int k = 0; k < ComputeExpressions; ++k) {
        if (k > 0) list.push_back(',');
        list.append(LiteExpression(k));
    }
    lite::ComputeEngine engine(source);
    const std::string frequency = lite::FrequencyName(bank.first.Frequency());
    const std::int32_t periods = static_cast<std::int32_t>(state.range(0));
    // The end is inclusive: 8,000 periods end at index first + 7999. Values are then read by
    // position, from 0.
    const lite::Period last(bank.first.Frequency(), bank.first.Index() + periods - 1);
    for (auto _ : state) {
        if (!engine.Compute(frequency, bank.first.Text(), last.Text(), list))
            return state.SkipWithError(engine.ErrorText().c_str());
        benchmark::DoNotOptimize(engine.Value(ComputeExpressions - 1, periods - 1));
    }
    // Expression 99 reads A two days back, so a value at position 0 shows that the days stored
    // before the range were found.
    if (engine.PeriodCount() != periods || lite::IsMissing(engine.Value(99, 0)))
        state.SkipWithError("unexpected result");
    CountPerPeriodAndExpression(state, periods);
}
// The shorter run matches the engine's length and is the one to set beside BM_EngineEvaluate; the
// longer uses the full range of the bank.
BENCHMARK(BM_LiteCompute)->Arg(EnginePeriods)->Arg(ComputePeriods)->Unit(benchmark::kMillisecond);

void BM_EngineEvaluate(benchmark::State& state) {
    bench::StartEvaluatorUnits(EnginePeriods);
    std::vector<expr_node_type*> codes;
    for (int k = 0; k < ComputeExpressions; ++k) {
        expr_node_type* code = nullptr;
        CompileExpressionText(code, StringToText(EngineExpression(k)), 0, 0);
        if (code == nullptr) return state.SkipWithError("the expression did not compile");
        codes.push_back(code);
    }
    // The targets are checked once everything is compiled, before their pointers are passed on to
    // be filled.
    for (const char* name : {"A", "B", "C"})
        if (bench::NamedTarget(name) == nullptr) return state.SkipWithError("no target");
    bench::FillEvaluatorSeries(bench::NamedTarget("A"), 1.0, 0.5, EnginePeriods);
    bench::FillEvaluatorSeries(bench::NamedTarget("B"), 2.0, 0.25, EnginePeriods);
    bench::FillEvaluatorSeries(bench::NamedTarget("C"), -100.0, 0.125, EnginePeriods);
    // One result series covering periods 1 to 8000 takes all the expressions in turn; each
    // overwrites the one before, so after the loop it holds expression 99.
    series_type* result = NewSeriesFor(1, EnginePeriods);
    result->offset = 0;
    result->first_held = 1;
    result->last_held = EnginePeriods;
    for (auto _ : state) {
        for (expr_node_type* code : codes) {
            std::int32_t missing = 0;
            EvaluateIntoSeries(code, result, 1, missing, EnginePeriods);
        }
        benchmark::DoNotOptimize(result->values());
    }
    // A magnitude of NA or more counts as missing. The last period is tested because its lags lie
    // inside the data, while at period 1 expression 99 would need A at period -1.
    if (std::abs(result->values()[EnginePeriods - 1]) >= NA) state.SkipWithError("unexpected");
    CountPerPeriodAndExpression(state, EnginePeriods);
}
BENCHMARK(BM_EngineEvaluate)->Unit(benchmark::kMillisecond);

// The keyword every caption holds, with a limit of 2,000 names; and one no caption holds, so
// that every one of the 100,000 headers is read.
void RunKeywordScan(benchmark::State& state, const char* keys, std::int32_t expected) {
    if (!TheBanks().ok) return state.SkipWithError("no banks");
    lite::BankFile bank(TheBanks().BigFile(), "", true);
    if (!bank.Open()) return state.SkipWithError("not opened");
    lite::BankScanner scanner(bank);
    std::string names;
    for (auto _ : state) {
        names = scanner.Scan("A", "*", keys, "", "", lite::BankScanner::AnyType, 2000);
        benchmark::DoNotOptimize(names.data());
    }
    // Names come back separated by commas, so the count is commas plus one: 1,999 commas make
    // 2,000 names. Empty text is handled apart, as it would otherwise count as one. Only the last
    // scan is checked.
    const std::int32_t found =
        names.empty() ? 0
                      : static_cast<std::int32_t>(std::count(names.begin(), names.end(), ',') + 1);
    if (found != expected) state.SkipWithError("unexpected names");
}

void BM_LiteKeywordScanLimit(benchmark::State& state) {
    RunKeywordScan(state, "benchmark", 2000);
}
BENCHMARK(BM_LiteKeywordScanLimit)->Unit(benchmark::kMillisecond);

void BM_LiteKeywordScanAll(benchmark::State& state) {
    RunKeywordScan(state, "absent", 0);
}
BENCHMARK(BM_LiteKeywordScanAll)->Unit(benchmark::kMillisecond);

}  // namespace

// A benchmark picked alone with the library's filter still gets its data, since the banks are
// built on demand and not by an earlier benchmark.
BENCHMARK_MAIN();
