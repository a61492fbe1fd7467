// Storing and fetching series: 100,000 series of 100 observations written to a new native
// bank through put_series and read back through the series body reader, each series as its
// own command (and, as commands naming many series do, a hundred a command); beside it the
// same work through SQLite, each series a blob keyed by its name, written in one transaction
// and read back by name.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_bench_util.h"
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
bool WriteSqliteSeries(const Database& db) {
    if (!db.Exec("CREATE TABLE series (name TEXT PRIMARY KEY, label TEXT, source TEXT, "
                 "frequency INTEGER, first INTEGER, last INTEGER, vals BLOB)") ||
        !db.Exec("BEGIN"))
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
    return db.Exec("COMMIT");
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

void BM_SqliteWrite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::RunFolder folder;
        bool ok = false;
        {
            Database db(folder.path() + "/bench.db");
            state.ResumeTiming();
            ok = WriteSqliteSeries(db);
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
BENCHMARK(BM_SqliteWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
