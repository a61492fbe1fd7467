// COPY of 1,000 monthly series of 400 observations from a native bank into a database bank
// and back, through whole engine sessions, on a throwaway PostgreSQL cluster and on an
// SQLite file; beside them the same series through the data-source library alone (a new
// series written for each; one search, then the values of each read), in the same run.
// Reported as series per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "dbdrivers/cvn_api.h"

namespace {

using namespace quorin;

constexpr int SeriesCount = 1000;
constexpr int Observations = 400;
constexpr int MonthlyCode = 300;
constexpr char Version[] = "M";  // the engine's default version of monthly series

std::string SeriesName(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "S%04d", i);
    return name;
}

// The session folder with a native bank of the series, the cluster and the SQLite file,
// made once for every benchmark of the run.
struct Setup {
    bench::SessionFolder folder{QUORIN_SUPPORT_DIR};
    std::string pg_state;
    std::string pg_socket;
    int pg = -1;
    int lite = -1;
    char err[CVN_MESSAGE_BUFFER_SIZE] = {};
    bool ok = false;

    Setup() {
        if (!folder.ok()) return;
        // The cluster's programs run as another user, from this folder.
        std::filesystem::permissions(
            std::filesystem::current_path(),
            std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
            std::filesystem::perm_options::add);
        pg_state = (std::filesystem::current_path() / "pg.state").string();
        const std::string start =
            std::string("sh ") + QUORIN_PG_SCRIPT + " start " + pg_state + " " + QUORIN_PG_SCHEMA;
        if (std::system(start.c_str()) != 0) return;
        std::ifstream(pg_state) >> pg_socket;
        if (CvnConnect(&pg, "cvnsql1", Login(true).c_str(), err, sizeof err) != 0 ||
            CvnConnect(&lite, "cvnsql1", Login(false).c_str(), err, sizeof err) != 0) {
            std::fprintf(stderr, "%s\n", err);
            return;
        }
        std::string input =
            "OPEN <PRIMARY> NATIVE;\nSET FREQ M;\nSET PERIOD 1990M1 2023M4;\n"
            "SERIES WORK:BASE = 1 REPEAT *;\n";
        for (int i = 1; i <= SeriesCount; ++i)
            input += "SERIES " + SeriesName(i) + " = BASE * " + std::to_string(i) + " + 0.25;\n";
        input += "STOP;\n";
        bench::RunQuietSession(input);
        std::remove("WORK.BNK");
        ok = true;
    }
    ~Setup() {
        CvnDisconnect(pg, err, sizeof err);
        CvnDisconnect(lite, err, sizeof err);
        const std::string stop = std::string("sh ") + QUORIN_PG_SCRIPT + " stop " + pg_state;
        if (std::system(stop.c_str()) != 0) std::fprintf(stderr, "cluster not stopped\n");
    }
    std::string Login(bool postgres) const {
        return postgres ? pg_socket + "\\postgres\\\\quorin" : "\\\\\\bank.db";
    }
    int Connection(bool postgres) const { return postgres ? pg : lite; }
    bool Empty(bool postgres) {
        return CvnSqlExec(Connection(postgres), "DELETE FROM SeriesObs; DELETE FROM Series", err,
                          sizeof err) == 0;
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// A whole session: every series copied from the native bank into the database, or from
// the database into a new native bank. A collection takes 500 objects unless told more.
std::string CopySession(const Setup& s, bool postgres, bool into_database) {
    const std::string open =
        "OPEN <EXTERNAL LOGIN='" + s.Login(postgres) + "' DRIVER=CvnSql1> SOURCE AS DB;\n";
    return "SET DATABANK LIMIT 25000;\n" +
           (into_database ? "OPEN NATIVE;\n" + open + "COPY NATIVE:* AS DB:*;\n"
                          : "OPEN <PRIMARY> BACK;\n" + open + "COPY DB:* AS BACK:*;\n") +
           "STOP;\n";
}

// The number of series the database holds.
int StoredSeries(Setup& s, bool postgres) {
    char pattern[CVN_NAME_SIZE] = "*";
    char version[CVN_NAME_SIZE] = "*";
    CvnNames names{pattern, version};
    std::int32_t count = 0;
    if (CvnFindObject(s.Connection(postgres), CVN_SERIES, &names, nullptr, "", 0, nullptr, nullptr,
                      &count, 0, 0, s.err, sizeof s.err) != 0)
        return -1;
    return count;
}

// The database emptied and filled by the engine; false when it does not hold every series.
bool FillDatabase(Setup& s, bool postgres) {
    if (!s.Empty(postgres)) return false;
    std::string input = CopySession(s, postgres, true);
    bench::RunQuietSession(input);
    std::remove("WORK.BNK");
    return StoredSeries(s, postgres) == SeriesCount;
}

// The setup for a benchmark on one backend, labelled with it, the database filled by the
// engine when asked; nullptr when the benchmark cannot run (it is told why).
Setup* Begin(benchmark::State& state, bool postgres, bool filled) {
    Setup& s = TheSetup();
    state.SetLabel(postgres ? "postgres" : "sqlite");
    if (!s.ok) {
        state.SkipWithError("no setup");
        return nullptr;
    }
    if (filled && !FillDatabase(s, postgres)) {
        state.SkipWithError("the database is not filled");
        return nullptr;
    }
    return &s;
}

// The engine: one session that copies every series of the native bank into the database.
void BM_EngineCopyIn(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    Setup* setup = Begin(state, postgres, false);
    if (setup == nullptr) return;
    Setup& s = *setup;
    const std::string session = CopySession(s, postgres, true);
    for (auto _ : state) {
        state.PauseTiming();
        if (!s.Empty(postgres)) state.SkipWithError(s.err);
        std::remove("WORK.BNK");
        state.ResumeTiming();
        std::string input = session;
        bench::RunQuietSession(input);
    }
    if (StoredSeries(s, postgres) != SeriesCount) state.SkipWithError("not every series stored");
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_EngineCopyIn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine: one session that copies every series of the database into a new native bank.
void BM_EngineCopyOut(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    Setup* setup = Begin(state, postgres, true);
    if (setup == nullptr) return;
    Setup& s = *setup;
    const std::string session = CopySession(s, postgres, false);
    for (auto _ : state) {
        state.PauseTiming();
        std::remove("WORK.BNK");
        std::remove("BACK.BNK");
        state.ResumeTiming();
        std::string input = session;
        bench::RunQuietSession(input);
    }
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_EngineCopyOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<double> Values(int i) {
    return std::vector<double>(Observations, i + 0.25);
}

// The library alone: the same series written as new ones.
void BM_DriverPut(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    Setup* setup = Begin(state, postgres, false);
    if (setup == nullptr) return;
    Setup& s = *setup;
    const int c = s.Connection(postgres);
    CvnTimestamp first{1990, 1, 1, 12, 0, 0};
    CvnTimestamp last{2023, 4, 1, 12, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        if (!s.Empty(postgres)) state.SkipWithError(s.err);
        state.ResumeTiming();
        for (int i = 1; i <= SeriesCount; ++i) {
            std::vector<double> values = Values(i);
            char name[CVN_NAME_SIZE] = {};
            char version[CVN_NAME_SIZE] = {};
            std::snprintf(version, sizeof version, "%s", Version);
            std::snprintf(name, sizeof name, "%s", SeriesName(i).c_str());
            CvnNames names{name, version};
            CvnNewSeriesInfo info{3, MonthlyCode};
            CvnObsData data{&first, &last, MonthlyCode, values.data(), Observations};
            if (CvnPutNewSeries(c, &names, &info, nullptr, 0, &data, s.err, sizeof s.err) != 0) {
                state.SkipWithError(s.err);
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_DriverPut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library alone: one search for every series, then the values of each.
void BM_DriverGet(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    Setup* setup = Begin(state, postgres, true);
    if (setup == nullptr) return;
    Setup& s = *setup;
    const int c = s.Connection(postgres);
    std::vector<double> values(Observations);
    for (auto _ : state) {
        char pattern[CVN_NAME_SIZE] = "*";
        char version[CVN_NAME_SIZE] = {};
        std::snprintf(version, sizeof version, "%s", Version);
        CvnNames search{pattern, version};
        if (CvnFindObject(c, CVN_SERIES, &search, nullptr, "", 0, nullptr, nullptr, nullptr, 1, 0,
                          s.err, sizeof s.err) != 0) {
            state.SkipWithError(s.err);
            break;
        }
        std::vector<std::int32_t> numbers;
        for (;;) {
            char name[CVN_NAME_SIZE] = {};
            char found_version[CVN_NAME_SIZE] = {};
            CvnNames names{name, found_version};
            std::int32_t release = 0, frequency = 0, number = 0;
            CvnTimestamp update{}, first{}, last{};
            CvnSeriesInfo info{};
            info.ReleaseNumber = &release;
            info.FrequencyCode = &frequency;
            info.update = &update;
            info.firstObs = &first;
            info.lastObs = &last;
            info.SeriesNumber = &number;
            if (CvnNextSeriesHeader(c, &names, nullptr, &info, s.err, sizeof s.err) != 0) break;
            numbers.push_back(number);
        }
        for (std::int32_t number : numbers) {
            CvnTimestamp first{1990, 1, 1, 0, 0, 0};
            CvnTimestamp last{2023, 4, 30, 23, 59, 59};
            CvnObsRequest request{&first, &last, MonthlyCode, values.data(), Observations};
            if (CvnGetSeriesObs(c, number, &request, s.err, sizeof s.err) != 0) {
                state.SkipWithError(s.err);
                break;
            }
        }
        if (numbers.size() != SeriesCount) state.SkipWithError("not every series found");
    }
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_DriverGet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
