// Storing and fetching series: 100,000 series of 100 observations written to a new native
// bank through put_series and read back through the series body reader, each series as its
// own command (and, as commands naming many series do, a hundred a command); the same as
// console scripts through the command loop, so that the bank upkeep runs between commands;
// beside it the same work through SQLite, each series a blob keyed by its name, written in
// one transaction and read back by name. The index depth that ascending names leave is
// reported too.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bank_bench_util.h"
#include "banks/rebuild.h"
#include "bench_util.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

// ---- The native bank ---------------------------------------------------------------------

// Reads every series back; the sum of their values, or -1 on failure.
double ReadBankSeries() {
    double sum = 0;
    for (int i = 0; i < SeriesCount; ++i) {
        NextCommand();
        target_node* node = nullptr;
        AddTarget(BlankName16, MakeName16(SeriesName(i)), BlankName16, node, true, true,
                  TypeSeries);
        if (node == nullptr) return -1;
        LocateTarget(*node);
        std::string label;
        std::string source;
        std::int32_t frequency = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
        ReadObjectHeader(*node, label, source, true, true, true, frequency, first, last);
        ReserveSeriesRange(*node, first, last);
        ReadSeriesValues(*node, first, last);
        const series_type* series = SeriesRecord(node->pool_slot);
        if (CommandStatus == 0 || series == nullptr) return -1;
        for (int t = 0; t < Observations; ++t)
            sum += series->values()[t];
    }
    return sum;
}

// Reads the series as commands naming many series do: 100 targets a command, located in
// one pass over the index, then read one after another.
double ReadBankSeriesListed() {
    constexpr int PerCommand = 100;
    double sum = 0;
    std::vector<target_node*> nodes;
    for (int i = 0; i < SeriesCount; i += PerCommand) {
        NextCommand();
        nodes.clear();
        for (int j = i; j < i + PerCommand && j < SeriesCount; ++j) {
            target_node* node = nullptr;
            AddTarget(BlankName16, MakeName16(SeriesName(j)), BlankName16, node, true, true,
                      TypeSeries);
            if (node == nullptr) return -1;
            nodes.push_back(node);
        }
        LocateAllTargets();
        for (target_node* node : nodes) {
            std::string label;
            std::string source;
            std::int32_t frequency = 0;
            std::int32_t first = 0;
            std::int32_t last = 0;
            ReadObjectHeader(*node, label, source, true, true, true, frequency, first, last);
            ReserveSeriesRange(*node, first, last);
            ReadSeriesValues(*node, first, last);
            const series_type* series = SeriesRecord(node->pool_slot);
            if (CommandStatus == 0 || series == nullptr) return -1;
            for (int t = 0; t < Observations; ++t)
                sum += series->values()[t];
        }
    }
    return sum;
}

void BM_BankWrite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        if (!StartBankUnits(folder.path())) {
            state.SkipWithError("no bank");
            break;
        }
        state.ResumeTiming();
        const bool ok = WriteBankSeries();
        state.PauseTiming();
        StopBankUnits();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("put_series failed");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BankWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Writes the series, then times reading them back with the given reader.
template <double (*Read)()>
void BM_BankReadWith(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        const bool written = StartBankUnits(folder.path()) && WriteBankSeries();
        state.ResumeTiming();
        const double sum = written ? Read() : -1;
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        StopBankUnits();
        state.ResumeTiming();
        if (sum < 0) {
            state.SkipWithError("reading failed");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
// One series a command, then 100 series a command with one index pass.
BENCHMARK(BM_BankReadWith<ReadBankSeries>)
    ->Name("BM_BankRead")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_BankReadWith<ReadBankSeriesListed>)
    ->Name("BM_BankReadListed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// ---- Index depth -------------------------------------------------------------------------

// How deep the keys of the object indexes lie (the root's keys at depth 1).
struct index_depth {
    std::int64_t keys = 0;
    std::int64_t depth_sum = 0;
    int deepest = 0;
    double Average() const {
        return keys == 0 ? 0 : static_cast<double>(depth_sum) / static_cast<double>(keys);
    }
};

void AddKeyDepths(int slot, std::int32_t block, int depth, index_depth& into) {
    if (block <= 0 || depth > MaxIndexLevels || CommandStatus == 0) return;
    index_node node;
    ReadIndexNode(block, slot, node);
    if (CommandStatus == 0) return;
    for (int i = 0; i < node.count; ++i) {
        if (node.data[i] <= 0) continue;
        ++into.keys;
        into.depth_sum += depth;
        if (depth > into.deepest) into.deepest = depth;
    }
    for (int i = 0; i <= node.count; ++i)
        AddKeyDepths(slot, node.child[i], depth + 1, into);
}

// The object keys of every version of the bank in slot.
index_depth ObjectIndexDepth(int slot) {
    index_depth depth;
    index_depth versions;
    std::vector<std::int32_t> roots;
    const std::function<void(std::int32_t)> collect = [&](std::int32_t block) {
        if (block <= 0 || CommandStatus == 0) return;
        index_node node;
        ReadIndexNode(block, slot, node);
        if (CommandStatus == 0) return;
        for (int i = 0; i < node.count; ++i)
            if (node.data[i] > 0) roots.push_back(node.data[i]);
        for (int i = 0; i <= node.count; ++i)
            collect(node.child[i]);
    };
    collect(BankAt(slot)->index_root);
    for (std::int32_t root : roots)
        AddKeyDepths(slot, root, 1, depth);
    return depth;
}

// Ascending names stored one a command; with argument 1 the bank upkeep runs after every
// fifth command as the command loop runs it. The depth is sampled every 1,000 series (the
// deepest sample is what a reader between commands meets at worst) and after the last.
void BM_IndexDepthAscending(benchmark::State& state) {
    const bool upkeep = state.range(0) == 1;
    state.SetLabel(upkeep ? "with the upkeep" : "inserts alone");
    index_depth last;
    int deepest_sample = 0;
    for (auto _ : state) {
        bench::RunFolder folder;
        if (!StartBankUnits(folder.path())) {
            state.SkipWithError("no bank");
            break;
        }
        bool ok = true;
        for (int i = 0; i < SeriesCount && ok; ++i) {
            ok = WriteOneBankSeries(i, 0);
            if (upkeep && i % 5 == 4) AutoCompressBanks(false);
            if (i % 1000 == 999) {
                CommandStatus = 1;
                const index_depth sample = ObjectIndexDepth(1);
                if (sample.deepest > deepest_sample) deepest_sample = sample.deepest;
            }
        }
        CommandStatus = 1;
        if (ok) last = ObjectIndexDepth(1);
        StopBankUnits();
        if (!ok || last.keys != SeriesCount) {
            state.SkipWithError("storing failed");
            break;
        }
    }
    state.counters["avg_depth"] = last.Average();
    state.counters["max_depth"] = last.deepest;
    state.counters["max_depth_sampled"] = deepest_sample;
}
BENCHMARK(BM_IndexDepthAscending)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// ---- Through the command loop --------------------------------------------------------------

// The engine reads its command syntax from the SUPPORT bank the build wrote.
void UseBuiltSupportBank() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const std::string support =
        (program.parent_path().parent_path() / "engine" / "support").string();
    ::setenv("APATH", support.c_str(), 1);
}

// One SERIES command a series, with its 100 values.
std::string WriteScript() {
    std::string input = "SET PERIOD 1901 2000;\n";
    input.reserve(static_cast<std::size_t>(SeriesCount) * 1100);
    char number[32];
    for (int i = 0; i < SeriesCount; ++i) {
        input += "SERIES ";
        input += SeriesName(i);
        input += " = ";
        for (int t = 0; t < Observations; ++t) {
            std::snprintf(number, sizeof number, t == 0 ? "%.3f" : ", %.3f", Value(i, t));
            input += number;
        }
        input += ";\n";
    }
    input += "STOP;\n";
    return input;
}

// One command a series that loads it (all 100 periods) and takes its last value. ASSIGN
// runs inside the command reader, where the pool's use stamp does not advance: a run of
// them alone would fill the pool's 25,000 slots and fail every read after that, so an
// ordinary command follows every thousandth read and lets the pool recycle the older copies.
std::string ReadScript() {
    std::string input = "SET PERIOD 1901 2000;\n";
    for (int i = 0; i < SeriesCount; ++i) {
        input += "ASSIGN A VALUE ";
        input += SeriesName(i);
        input += "[2000];\n";
        if (i % 1000 == 999) input += "SERIES X = 1;\n";
    }
    input += "STOP;\n";
    return input;
}

// Runs a whole console session in folder; the work bank is left there. False when the
// session could not run or a command of it failed.
bool RunSessionIn(const std::string& folder, std::string& input) {
    char previous[4096] = {};
    if (getcwd(previous, sizeof previous) == nullptr || chdir(folder.c_str()) != 0) return false;
    bench::RunQuietSession(input);
    const bool ok = CommandLoop.failures == 0;
    if (chdir(previous) != 0) std::perror("chdir");
    return ok;
}

// The number of series the work bank in folder holds, and how deep their keys lie.
index_depth WorkBankDepth(const std::string& folder) {
    index_depth depth;
    CloseAllBanks();
    InitRecordIo();
    BankTable = bank_table_type{};
    CommandStatus = 1;
    filename file;
    file.directory = folder + "/";
    file.name = "WORK";
    file.extension = MakeName16("BNK");
    if (OpenBank(file, 1, true, true, false, false, false)) depth = ObjectIndexDepth(1);
    CloseAllBanks();
    return depth;
}

void BM_ConsoleWrite(benchmark::State& state) {
    UseBuiltSupportBank();
    std::string input = WriteScript();
    index_depth depth;
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        state.ResumeTiming();
        const bool ok = RunSessionIn(folder.path(), input);
        state.PauseTiming();
        depth = WorkBankDepth(folder.path());
        state.ResumeTiming();
        if (!ok || depth.keys != SeriesCount) {
            state.SkipWithError("the series were not all stored");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["avg_depth_at_end"] = depth.Average();
    state.counters["max_depth_at_end"] = depth.deepest;
}
BENCHMARK(BM_ConsoleWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ConsoleRead(benchmark::State& state) {
    UseBuiltSupportBank();
    std::string write = WriteScript();
    std::string read = ReadScript();
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        const bool written = RunSessionIn(folder.path(), write);
        state.ResumeTiming();
        if (!written || !RunSessionIn(folder.path(), read)) {
            state.SkipWithError("a command of the session failed");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConsoleRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- SQLite ------------------------------------------------------------------------------

// One database file, closed when the run ends.
class Database {
  public:
    explicit Database(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Close();
    }
    ~Database() { Close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* get() const { return db_; }
    bool Exec(const char* sql) const {
        return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    void Close() {
        if (db_ != nullptr) sqlite3_close(db_);
        db_ = nullptr;
    }
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    Statement(const Database& db, const char* sql) {
        if (db.get() != nullptr) sqlite3_prepare_v2(db.get(), sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The same record as the bank holds: name, label, source, frequency, range and the values.
// In one transaction, or each row committed on its own (as a command's series is on the
// file when the command ends).
bool WriteSqliteSeries(const Database& db, bool one_transaction = true) {
    if (!db.Exec("CREATE TABLE series (name TEXT PRIMARY KEY, label TEXT, source TEXT, "
                 "frequency INTEGER, first INTEGER, last INTEGER, vals BLOB)") ||
        (one_transaction && !db.Exec("BEGIN")))
        return false;
    Statement insert(db, "INSERT INTO series VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (insert.get() == nullptr) return false;
    std::vector<double> values(Observations);
    for (int i = 0; i < SeriesCount; ++i) {
        const std::string name = SeriesName(i);
        for (int t = 0; t < Observations; ++t)
            values[static_cast<std::size_t>(t)] = Value(i, t);
        sqlite3_stmt* s = insert.get();
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, "a benchmark series", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, "bench", -1, SQLITE_STATIC);
        sqlite3_bind_int(s, 4, 100);
        sqlite3_bind_int(s, 5, FirstPeriod);
        sqlite3_bind_int(s, 6, LastPeriod);
        sqlite3_bind_blob(s, 7, values.data(), static_cast<int>(values.size() * sizeof(double)),
                          SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) return false;
        sqlite3_reset(s);
    }
    return !one_transaction || db.Exec("COMMIT");
}

double ReadSqliteSeries(const Database& db) {
    Statement select(db,
                     "SELECT label, source, frequency, first, last, vals FROM series "
                     "WHERE name = ?1");
    if (select.get() == nullptr || !db.Exec("BEGIN")) return -1;
    double sum = 0;
    std::vector<double> values(Observations);
    for (int i = 0; i < SeriesCount; ++i) {
        const std::string name = SeriesName(i);
        sqlite3_stmt* s = select.get();
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_ROW) return -1;
        const std::string label(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        const std::string source(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
        benchmark::DoNotOptimize(label);
        benchmark::DoNotOptimize(source);
        const int bytes = sqlite3_column_bytes(s, 5);
        if (bytes != static_cast<int>(values.size() * sizeof(double))) return -1;
        std::memcpy(values.data(), sqlite3_column_blob(s, 5), static_cast<std::size_t>(bytes));
        for (double v : values)
            sum += v;
        sqlite3_reset(s);
    }
    db.Exec("COMMIT");
    return sum;
}

// Times writing the rows into a fresh database; journal, when given, is the journal mode
// to set, with syncing off.
void TimeSqliteWrite(benchmark::State& state, const char* journal, bool one_transaction) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        bool ok = false;
        {
            Database db(folder.path() + "/bench.db");
            ok = journal == nullptr || (db.Exec(journal) && db.Exec("PRAGMA synchronous=OFF"));
            state.ResumeTiming();
            ok = ok && WriteSqliteSeries(db, one_transaction);
            state.PauseTiming();
        }
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("sqlite write failed");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_SqliteWrite(benchmark::State& state) {
    TimeSqliteWrite(state, nullptr, true);
}
BENCHMARK(BM_SqliteWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same rows, each committed on its own without a sync, as the bank keeps what a command
// wrote once the command ends: argument 0 with the rollback journal, 1 with the write-ahead
// log.
void BM_SqliteWriteEachCommitted(benchmark::State& state) {
    TimeSqliteWrite(state,
                    state.range(0) == 0 ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL",
                    false);
}
BENCHMARK(BM_SqliteWriteEachCommitted)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_SqliteRead(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        double sum = -1;
        {
            Database db(folder.path() + "/bench.db");
            const bool written = WriteSqliteSeries(db);
            state.ResumeTiming();
            sum = written ? ReadSqliteSeries(db) : -1;
            benchmark::DoNotOptimize(sum);
            state.PauseTiming();
        }
        state.ResumeTiming();
        if (sum < 0) {
            state.SkipWithError("sqlite read failed");
            break;
        }
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(SeriesCount) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SqliteRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
