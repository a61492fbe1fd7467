// Bank writes where they meet the disk: whole console sessions run once in a folder on the
// disk the build tree is on and once in memory (/dev/shm), each figure beside its peer in the
// same run, by the wall clock (the waits for the disk are the point):
// - SERIES X = 1; repeated, every command a rewrite of the same series;
// - ESTIMATE of Klein's Model I (three stochastic equations, four identities), repeated;
// - FIT of one equation of 400 observations and 10 coefficients, repeated;
// - new objects of 10 values, one command each with ascending names, to a bank that is then
//   compressed into a new file: the rate, and the bank's size against its compressed copy;
//   beside it the same rows through SQLite, each committed on its own with the write-ahead
//   log and no sync, as the bank keeps a new object once its command ends without a sync;
// - ascending keys entered straight into one object index, without records or sessions: what
//   the upkeep that keeps the tree shallow writes again per key, which must not grow with the
//   tree, counted rather than timed, as the machine's load cannot change it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bank_bench_util.h"
#include "banks/index.h"
#include "bench_util.h"
#include "klein_script.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

// Where a session runs: 0 on the disk of the build tree, 1 in memory.
std::string ParentOf(int where) {
    return where == 0 ? std::string(QUORIN_BENCH_DISK_DIR) : std::string("/dev/shm");
}

const char* PlaceLabel(int where) {
    return where == 0 ? "disk" : "memory";
}

// Runs setup once in a fresh session (not timed), then times sessions that repeat the
// command on the bank it left, each starting with prelude (the settings a session loses). Reports
// the commands a second.
void TimeRepeated(benchmark::State& state, const std::string& prelude, const std::string& setup,
                  const std::string& command, int repeats) {
    const int where = static_cast<int>(state.range(0));
    state.SetLabel(PlaceLabel(where));
    SessionFolder session(QUORIN_SUPPORT_DIR, ParentOf(where));
    if (!session.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    std::string first = setup + "STOP;\n";
    RunQuietSession(first);
    std::string repeated = prelude;
    for (int i = 0; i < repeats; ++i)
        repeated += command;
    repeated += "STOP;\n";
    // The session's start and end are timed too: net_us is a command's share once a session
    // with the prelude alone is taken away.
    const std::string empty = prelude + "STOP;\n";
    double empty_seconds = 0;
    double full_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        std::string none = empty;
        RunQuietSession(none);
        empty_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string input = repeated;
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        RunQuietSession(input);
        full_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double sessions = static_cast<double>(state.iterations());
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(repeats) * sessions, benchmark::Counter::kIsRate);
    state.counters["net_us"] = 1e6 * (full_seconds - empty_seconds) / (sessions * repeats);
}

void BM_SeriesRewrite(benchmark::State& state) {
    TimeRepeated(state, "", "SERIES X = 1;\n", "SERIES X = 1;\n", 2000);
}
BENCHMARK(BM_SeriesRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* KleinEstimate = "ESTIMATE CONS, INV, WAGE, PROF, WTOT, OUT, CAP;\n";

void BM_EstimateKlein(benchmark::State& state) {
    TimeRepeated(state, "SET EQUATION AUTOFIT NO;\nSET PERIOD 1919 1941;\n",
                 KleinSetup() + KleinEstimate, KleinEstimate, 200);
}
BENCHMARK(BM_EstimateKlein)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* FitSettings =
    "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\nSET EQUATION AUTOFIT NO;\n";
constexpr const char* FitEquation = "EQUATION E Y = X0, X1, X2, X3, X4, X5, X6, X7, X8;\n";

// 400 quarters, nine regressors and the constant.
std::string FitSetup() {
    std::mt19937_64 random(400);
    std::normal_distribution<double> normal;
    constexpr int Rows = 400;
    constexpr int Regressors = 9;
    std::vector<std::vector<double>> columns(Regressors + 1, std::vector<double>(Rows));
    double u = 0;
    for (int t = 0; t < Rows; ++t) {
        double y = 1;
        for (int j = 0; j < Regressors; ++j) {
            const double x = normal(random) * (j + 1) + j;
            columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)] = x;
            y += 0.5 * (j + 1) * x;
        }
        u = 0.6 * u + normal(random);
        columns[Regressors][static_cast<std::size_t>(t)] = y + u;
    }
    std::string input;
    for (int j = 0; j <= Regressors; ++j) {
        input += j == Regressors ? "SERIES Y =" : "SERIES X" + std::to_string(j) + " =";
        input += SeriesValuesText(columns[static_cast<std::size_t>(j)]) + ";\n";
    }
    return input;
}

void BM_Fit400x10(benchmark::State& state) {
    TimeRepeated(state, std::string(FitSettings) + FitEquation,
                 FitSettings + FitSetup() + FitEquation + "FIT;\n", "FIT;\n", 500);
}
BENCHMARK(BM_Fit400x10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// New objects of 10 values, one command each with ascending names, then COMPRESS into a new
// file: objects a second (the compression not timed), the bank's bytes and its copy's.
void BM_WriteNewObjects(benchmark::State& state) {
    const int where = static_cast<int>(state.range(0));
    const int objects = static_cast<int>(state.range(1));
    state.SetLabel(PlaceLabel(where));
    SessionFolder session(QUORIN_SUPPORT_DIR, ParentOf(where));
    if (!session.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    std::string input = "SET PERIOD 1 10;\n";
    input.reserve(static_cast<std::size_t>(objects) * 48);
    for (int i = 0; i < objects; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "SERIES S%07d = 1, 2, 3, 4, 5, 6, 7, 8, 9, %d;\n", i, i);
        input += line;
    }
    input += "STOP;\n";
    double bank_bytes = 0;
    double packed_bytes = 0;
    std::int64_t rebuilt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("WORK.BNK");
        std::remove("PACKED.BNK");
        std::string copy = input;
        const std::int64_t before = IndexUpkeepCounts.rebuilt_entries;
        state.ResumeTiming();
        RunQuietSession(copy);
        state.PauseTiming();
        rebuilt = IndexUpkeepCounts.rebuilt_entries - before;
        std::string compress = "COMPRESS WORK AS PACKED;\nSTOP;\n";
        RunQuietSession(compress);
        std::error_code error;
        bank_bytes = static_cast<double>(std::filesystem::file_size("WORK.BNK", error));
        packed_bytes = static_cast<double>(std::filesystem::file_size("PACKED.BNK", error));
        state.ResumeTiming();
    }
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(objects) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bank_MB"] = bank_bytes / 1e6;
    state.counters["compressed_MB"] = packed_bytes / 1e6;
    state.counters["size_ratio"] = packed_bytes > 0 ? bank_bytes / packed_bytes : 0;
    state.counters["rebuilt_per_object"] = static_cast<double>(rebuilt) / objects;
}
BENCHMARK(BM_WriteNewObjects)
    ->ArgsProduct({{0, 1}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Adds the depth of every key under block (the top's at depth 1) to sum.
void AddKeyDepths(std::int32_t block, int depth, std::int64_t& keys, std::int64_t& sum,
                  int& deepest) {
    if (block <= 0 || depth > DeepIndexLevels || CommandStatus == 0) return;
    index_node node;
    ReadIndexNode(block, 1, node);
    if (CommandStatus == 0) return;
    keys += node.count;
    sum += static_cast<std::int64_t>(depth) * node.count;
    deepest = std::max(deepest, depth);
    for (int i = 0; i <= node.count; ++i)
        AddKeyDepths(node.child[i], depth + 1, keys, sum, deepest);
}

BankKey AscendingKey(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%07d", i);
    BankKey key;
    key.fill(' ');
    std::copy(name, name + 8, key.begin());
    key[BankKeySize - 1] = TypeToKeyByte[TypeSeries];
    return key;
}

// The keys rewritten by the upkeep per key entered, the shape the tree is left in, and every
// key searched once afterwards (the nodes cached), as a reader of the bank would.
void BM_AscendingIndexUpkeep(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    double search_seconds = 0;
    index_upkeep_counts done;
    double blocks = 0;
    std::int64_t found_keys = 0;
    std::int64_t depth_sum = 0;
    int deepest = 0;
    for (auto _ : state) {
        RunFolder folder(QUORIN_BENCH_DISK_DIR);
        if (!StartBankUnits(folder.path())) {
            state.SkipWithError("no bank");
            break;
        }
        const index_upkeep_counts before = IndexUpkeepCounts;
        std::int32_t root = 0;
        bool ok = true;
        for (int i = 0; i < keys && ok; ++i) {
            bool found = false;
            std::int32_t data = 0;
            InsertIndexKey(AscendingKey(i), 1, root, found, data);
            ok = CommandStatus != 0 && !found;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < keys && ok; ++i) {
            index_node node;
            index_path path;
            ok = SearchIndexTree(1, AscendingKey(i), root, node, path) > 0;
        }
        search_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done.rebuilds = IndexUpkeepCounts.rebuilds - before.rebuilds;
        done.rebuilt_entries = IndexUpkeepCounts.rebuilt_entries - before.rebuilt_entries;
        blocks = BankAt(1)->block_count;
        found_keys = 0;
        depth_sum = 0;
        deepest = 0;
        if (ok) AddKeyDepths(root, 1, found_keys, depth_sum, deepest);
        StopBankUnits();
        if (!ok || found_keys != keys) {
            state.SkipWithError("inserting failed");
            break;
        }
    }
    state.counters["rebuilt_per_key"] =
        static_cast<double>(done.rebuilt_entries) / static_cast<double>(keys);
    state.counters["keys_per_rebuild"] =
        done.rebuilds > 0 ? static_cast<double>(keys) / static_cast<double>(done.rebuilds) : 0;
    state.counters["blocks_per_key"] = blocks / static_cast<double>(keys);
    state.counters["avg_depth"] =
        found_keys > 0 ? static_cast<double>(depth_sum) / static_cast<double>(found_keys) : 0;
    state.counters["max_depth"] = deepest;
    state.counters["searches/s"] = search_seconds > 0 ? keys / search_seconds : 0;
}
BENCHMARK(BM_AscendingIndexUpkeep)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_SqliteNewRows(benchmark::State& state) {
    const int where = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    state.SetLabel(PlaceLabel(where));
    RunFolder folder(ParentOf(where));
    double file_bytes = 0;
    for (auto _ : state) {
        const std::string path = folder.path() + "/bench.db";
        std::remove(path.c_str());
        std::remove((path + "-wal").c_str());
        sqlite3* db = nullptr;
        bool ok =
            sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "CREATE TABLE s (name TEXT PRIMARY KEY, v BLOB)", nullptr, nullptr,
                         nullptr) == SQLITE_OK;
        sqlite3_stmt* insert = nullptr;
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO s VALUES (?, ?)", -1, &insert, nullptr) ==
                       SQLITE_OK;
        double values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
        for (int i = 0; i < rows && ok; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "S%07d", i);
            values[9] = i;
            sqlite3_bind_text(insert, 1, name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, values, sizeof values, SQLITE_TRANSIENT);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
        std::error_code error;
        file_bytes = static_cast<double>(std::filesystem::file_size(path, error));
        if (!ok) {
            state.SkipWithError("sqlite write failed");
            break;
        }
    }
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["file_MB"] = file_bytes / 1e6;
}
BENCHMARK(BM_SqliteNewRows)
    ->ArgsProduct({{0, 1}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
