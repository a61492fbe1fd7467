// The SQL data-source driver through the dispatching library, on a throwaway PostgreSQL
// cluster and an SQLite file in one run, beside bare baselines on the same tables: a COPY
// (PostgreSQL) or prepared inserts in one transaction (SQLite) of the same rows, and a
// prepared select of the same headers.
#include "dbdrivers/calendar.h"
#include "dbdrivers/cvn_api.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kObs = 10000;
constexpr int kCode = 462;  // Monday to Friday
constexpr int kSeries = 100000;

// Owns the work folder, the cluster and four connections: for each backend one through the driver
// and one bare, on the same tables. A failed step of the driver's setup aborts the run, so the
// benchmarks use the connections without testing them. The one err buffer is shared by every
// driver call and holds the text for SkipWithError.
struct Setup {
    std::string folder;  // work folder: the SQLite file and the cluster's state
    std::string pg_socket;
    int pg = -1, lite = -1;
    PGconn* pg_bare = nullptr;
    sqlite3* lite_bare = nullptr;
    char err[CVN_MESSAGE_BUFFER_SIZE];

    Setup() {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/quorin-dbbench.XXXXXX";
        folder = mkdtemp(pattern);
        const std::string state = folder + "/pg.state";
        const std::string start =
            std::string("sh ") + QUORIN_PG_SCRIPT + " start " + state + " " + QUORIN_PG_SCHEMA;
        if (std::system(start.c_str()) != 0) std::abort();
        std::ifstream(state) >> pg_socket;
        // Once the C++ escapes are read, the logins are <socket>\postgres\\quorin for the cluster
        // and \\\<folder>/bank.db for the file. A nonzero return is a failure, with its reason in
        // err.
        if (CvnConnect(&pg, "cvnsql1", (pg_socket + "\\postgres\\\\quorin").c_str(), err,
                       sizeof err) ||
            CvnConnect(&lite, "cvnsql1", ("\\\\\\" + folder + "/bank.db").c_str(), err,
                       sizeof err)) {
            std::fprintf(stderr, "%s\n", err);
            std::abort();
        }
        // The bare handles open the same database and the same file as the driver, so rows written
        // bare can be deleted through the driver afterwards.
        pg_bare = PQconnectdb(("host=" + pg_socket + " user=postgres dbname=quorin").c_str());
        sqlite3_open((folder + "/bank.db").c_str(), &lite_bare);
        // The lookup tables: 100,000 series named S000001 to S100000.
        Exec(pg,
             "INSERT INTO Series (ObjectName, VersionName, FrequencyCode, FirstObsTimestamp, "
             "LastObsTimestamp) SELECT 'S' || lpad(i::text, 6, '0'), 'V1', 300, '1990-01-01', "
             "'1990-12-01' FROM generate_series(1, 100000) i; ANALYZE");
        // SQLite counts with a recursive query and pads by keeping the last six characters: 42
        // becomes 00000042, then 000042, giving S000042 as lpad does above. ANALYZE gives each
        // planner statistics on the new rows before any lookup is timed.
        Exec(lite,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
             "INSERT INTO Series (ObjectName, VersionName, FrequencyCode, FirstObsTimestamp, "
             "LastObsTimestamp) SELECT 'S' || substr('000000' || i, -6), 'V1', 300, "
             "'1990-01-01 00:00:00', '1990-12-01 00:00:00' FROM n; ANALYZE");
    }
    // The connections close before the cluster stops, and the folder goes last because the stop
    // command is still given the state file in it.
    ~Setup() {
        CvnDisconnect(pg, err, sizeof err);
        CvnDisconnect(lite, err, sizeof err);
        PQfinish(pg_bare);
        sqlite3_close(lite_bare);
        const std::string stop =
            std::string("sh ") + QUORIN_PG_SCRIPT + " stop " + folder + "/pg.state";
        if (std::system(stop.c_str()) != 0) std::fprintf(stderr, "cluster not stopped\n");
        std::filesystem::remove_all(folder);
    }
    // Runs SQL through the driver, several statements separated by semicolons if need be, and
    // aborts on failure. The benchmarks call it only after their loops or with the timer paused.
    void Exec(int connection, const std::string& sql) {
        if (CvnSqlExec(connection, sql.c_str(), err, sizeof err) != 0) {
            std::fprintf(stderr, "%s\n", err);
            std::abort();
        }
    }
    int Connection(bool postgres) const { return postgres ? pg : lite; }
};

// Built on the first call, by whichever benchmark runs first, then shared by all of them until the
// program exits. Rows that one benchmark leaves behind are therefore seen by the next.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Even positions hold whole numbers and odd ones end in .5 (0, 0.5, 1, 1.5, ...).
// BM_ModifyHalfStored picks out the odd periods by this, so another formula here would break its
// DELETE.
std::vector<double> Values() {
    std::vector<double> v(kObs);
    for (int i = 0; i < kObs; ++i)
        v[i] = i * 0.5;
    return v;
}

CvnTimestamp First() {
    return CvnTimestamp{1990, 1, 1, 12, 0, 0};
}
// The last period is included, hence the - 1: 10,000 weekdays are 2,000 full weeks, from Monday
// 1990-01-01 to Friday 2028-04-28.
CvnTimestamp Last() {
    return cvn::per2day(cvn::day2per(First(), kCode) + kObs - 1, kCode);
}

// Writes one series under version V1 and returns the driver's status, 0 for success, with the
// message left in the setup's err. The name is cut at 16 characters; the zeroed 17th byte keeps it
// terminated.
int Put(int connection, const std::string& name, std::vector<double>& values) {
    char n[17] = {}, v[17] = "V1";
    std::strncpy(n, name.c_str(), 16);
    CvnNames names{n, v};
    CvnNewSeriesInfo info{3, kCode};
    CvnTimestamp first = First(), last = Last();
    CvnObsData data{&first, &last, kCode, values.data(), kObs};
    return CvnPutNewSeries(connection, &names, &info, nullptr, 0, &data, TheSetup().err,
                           sizeof TheSetup().err);
}

void BM_PutNewSeries(benchmark::State& state) {
    Setup& s = TheSetup();
    const bool postgres = state.range(0) == 1;
    auto values = Values();
    // Numbers the names NEW1, NEW2 and so on, so each iteration stores a new series. The count
    // starts again at 0 whenever the library calls this function anew, which works because the
    // rows are deleted after the loop.
    int k = 0;
    for (auto _ : state) {
        if (Put(s.Connection(postgres), "NEW" + std::to_string(++k), values) != 0)
            state.SkipWithError(s.err);
    }
    // Observations go first, since their series numbers are looked up in the Series rows that the
    // second statement removes.
    s.Exec(s.Connection(postgres),
           "DELETE FROM SeriesObs WHERE SeriesNumber IN (SELECT SeriesNumber FROM "
           "Series WHERE ObjectName LIKE 'NEW%'); DELETE FROM Series WHERE ObjectName LIKE 'NEW%'");
    state.SetLabel(postgres ? "postgres" : "sqlite");
}

// The same rows as a new series' observations, written the fastest bare way.
void BM_BareWrite(benchmark::State& state) {
    Setup& s = TheSetup();
    const bool postgres = state.range(0) == 1;
    const auto values = Values();
    // The timestamps are formatted before the loop, so the baseline's time does not include the
    // calendar work.
    std::vector<std::string> times;
    const int p0 = cvn::day2per(First(), kCode);
    for (int i = 0; i < kObs; ++i) {
        const CvnTimestamp t = cvn::per2day(p0 + i, kCode);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", t.year, t.month, t.day);
        times.emplace_back(text);
    }
    // Raised before use, so the first number written is 10000001. No Series row is made for these
    // observations; the cleanup finds them by number alone, as everything above 9999999.
    long long number = 10000000;
    for (auto _ : state) {
        ++number;
        if (postgres) {
            // This puts the connection into copy mode; the rows then go as one buffer of
            // tab-separated lines. %.17g is enough digits to give back the same double.
            PQclear(PQexec(s.pg_bare, "COPY SeriesObs FROM STDIN"));
            std::string buffer;
            for (int i = 0; i < kObs; ++i) {
                char line[96];
                std::snprintf(line, sizeof line, "%lld\t%s\t%.17g\n", number, times[i].c_str(),
                              values[i]);
                buffer += line;
            }
            PQputCopyData(s.pg_bare, buffer.data(), static_cast<int>(buffer.size()));
            PQputCopyEnd(s.pg_bare, nullptr);
            // Waits for the server's result of the COPY, so the measured time includes the load
            // itself and not just the sending.
            PQclear(PQgetResult(s.pg_bare));
        } else {
            // One transaction around all rows; without it SQLite would commit each insert
            // separately, at far greater cost.
            sqlite3_exec(s.lite_bare, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(s.lite_bare, "INSERT INTO SeriesObs VALUES (?, ?, ?)", -1, &stmt,
                               nullptr);
            for (int i = 0; i < kObs; ++i) {
                sqlite3_bind_int64(stmt, 1, number);
                // SQLITE_STATIC lets SQLite use the text without copying it, which holds because
                // times outlives the statement.
                sqlite3_bind_text(stmt, 2, times[i].data(), static_cast<int>(times[i].size()),
                                  SQLITE_STATIC);
                sqlite3_bind_double(stmt, 3, values[i]);
                sqlite3_step(stmt);
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
            sqlite3_exec(s.lite_bare, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    s.Exec(s.Connection(postgres), "DELETE FROM SeriesObs WHERE SeriesNumber > 9999999");
    state.SetLabel(postgres ? "postgres COPY" : "sqlite prepared inserts");
}

// A change of 10,000 values of which every other period is stored: half inserts, half
// replacements.
void BM_ModifyHalfStored(benchmark::State& state) {
    Setup& s = TheSetup();
    const bool postgres = state.range(0) == 1;
    const int c = s.Connection(postgres);
    auto values = Values();
    auto half = values;
    for (int i = 1; i < kObs; i += 2)
        half[i] = CVN_MISSING;
    Put(c, "HALF", half);
    char n[17] = "HALF", v[17] = "V1";
    CvnNames names{n, v};
    CvnTimestamp first = First(), last = Last();
    CvnObsData data{&first, &last, kCode, values.data(), kObs};
    for (auto _ : state) {
        // Restores the half-stored state, untimed, as the previous iteration filled every period.
        // The cast finds the halves on both backends although they convert differently: 1.5
        // becomes 2 in PostgreSQL and 1 in SQLite, unequal either way, while whole values stay
        // equal.
        state.PauseTiming();
        // The odd periods (values ending in .5) go again: half the periods stored.
        s.Exec(c,
               "DELETE FROM SeriesObs WHERE SeriesNumber = (SELECT SeriesNumber FROM Series WHERE "
               "ObjectName = 'HALF') AND ObsValue <> CAST(ObsValue AS INTEGER)");
        state.ResumeTiming();
        if (CvnModifySeries(c, &names, nullptr, 0, &data, 2, s.err, sizeof s.err) != 0)
            state.SkipWithError(s.err);
    }
    state.SetLabel(postgres ? "postgres" : "sqlite");
}

// Passed as the second benchmark argument and cast back from state.range(1).
enum Lookup { kExact, kWildcard, kRange };

void BM_Find(benchmark::State& state) {
    Setup& s = TheSetup();
    const bool postgres = state.range(0) == 1;
    const auto kind = static_cast<Lookup>(state.range(1));
    const int c = s.Connection(postgres);
    char lo[17] = {}, hi[17] = "S050099", v[17] = "V1";
    std::strcpy(lo, kind == kExact ? "S050000" : kind == kWildcard ? "S0500??" : "S050000");
    CvnNames names{lo, v}, upper{hi, v};
    int rows = 0;
    for (auto _ : state) {
        CvnFindObject(c, CVN_SERIES, &names, kind == kRange ? &upper : nullptr, "", kind == kRange,
                      nullptr, nullptr, nullptr, 1, 0, s.err, sizeof s.err);
        char on[17], ov[17], label[80];
        CvnNames out{on, ov};
        int32_t number, freq, release;
        CvnTimestamp update, first, last;
        CvnSeriesText text{};
        text.label = label;
        text.labelSize = sizeof label;
        CvnSeriesInfo info{&release, &freq, &update, &first, &last, &number};
        rows = 0;
        // Any nonzero return ends the loop, be it the end of the rows or an error; the count
        // checked after the benchmark loop tells a short result from a full one. These buffers are
        // overwritten by each header.
        while (CvnNextSeriesHeader(c, &out, &text, &info, s.err, sizeof s.err) == 0)
            ++rows;
    }
    if (rows != (kind == kExact ? 1 : 100)) state.SkipWithError("wrong rows");
    state.SetLabel(std::string(postgres ? "postgres " : "sqlite ") + (kind == kExact ? "exact"
                                                                      : kind == kWildcard
                                                                          ? "wildcard"
                                                                          : "range"));
}

// The same headers by a bare prepared select.
void BM_BareSelect(benchmark::State& state) {
    Setup& s = TheSetup();
    const bool postgres = state.range(0) == 1;
    // One range statement serves both cases: equal bounds give one row, S050000 to S050099 give
    // 100. No pattern is matched here, even for kWildcard.
    const bool one = state.range(1) == kExact;
    const char* sql_pg =
        "SELECT ObjectName, VersionName, ReleaseNumber, LabelString, UpdateTimestamp, "
        "CompactMethodCode, "
        "InterpolateMethodCode, LineupMethodCode, DecimalPlaces, UnitsName, SourceName, "
        "SeriesImageString, "
        "FrequencyCode, FirstObsTimestamp, LastObsTimestamp, SeriesNumber FROM Series WHERE "
        "ObjectName >= $1 "
        "AND ObjectName <= $2 AND VersionName = $3";
    // The placeholders appear in the text in the order $1, $2, $3, so after the replacement the
    // SQLite bind positions 1, 2 and 3 mean the same parameters.
    std::string sql_lite = sql_pg;
    for (auto p : {"$1", "$2", "$3"})
        sql_lite.replace(sql_lite.find(p), 2, "?");
    const char* lo = "S050000";
    const char* hi = one ? "S050000" : "S050099";
    int rows = 0;
    if (postgres) {
        PQclear(PQprepare(s.pg_bare, "bare", sql_pg, 3, nullptr));
        const char* params[] = {lo, hi, "V1"};
        for (auto _ : state) {
            PGresult* r = PQexecPrepared(s.pg_bare, "bare", 3, params, nullptr, nullptr, 0);
            rows = PQntuples(r);
            // Reads all 16 selected columns of each row, and DoNotOptimize keeps the compiler from
            // dropping reads whose results are unused.
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < 16; ++j)
                    benchmark::DoNotOptimize(PQgetvalue(r, i, j));
            PQclear(r);
        }
        // The connection outlives this benchmark, and preparing the name again for the next
        // argument set would fail while the old statement exists.
        PQclear(PQexec(s.pg_bare, "DEALLOCATE bare"));
    } else {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(s.lite_bare, sql_lite.c_str(), -1, &stmt, nullptr);
        for (auto _ : state) {
            sqlite3_bind_text(stmt, 1, lo, -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, hi, -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 3, "V1", -1, SQLITE_STATIC);
            rows = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                ++rows;
                for (int j = 0; j < 16; ++j)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, j));
            }
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    if (rows != (one ? 1 : 100)) state.SkipWithError("wrong rows");
    state.SetLabel(std::string(postgres ? "postgres " : "sqlite ") +
                   (one ? "one row" : "100 rows"));
}

}  // namespace

BENCHMARK(BM_PutNewSeries)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifyHalfStored)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// Two backends by three kinds of lookup make six runs; in the first argument 1 is PostgreSQL and 0
// is SQLite.
BENCHMARK(BM_Find)
    ->ArgsProduct({{1, 0}, {kExact, kWildcard, kRange}})
    ->Unit(benchmark::kMicrosecond);
// kRange is left out because it would only repeat the 100-row case.
BENCHMARK(BM_BareSelect)->ArgsProduct({{1, 0}, {kExact, kWildcard}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
