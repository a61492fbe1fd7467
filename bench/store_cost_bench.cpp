// What a command costs to store, beside programs that do the same work, each figure printed
// beside its goal. Every iteration runs each side once, in turn first, so that a change in the
// machine's load falls on all of them alike; the counters are the medians.
//
// - FIT of one equation (400 quarters, nine regressors and the constant), ESTIMATE of Klein's
//   model I by three-stage least squares, and `SERIES X = 1;` rewritten 100,000 times: a whole
//   session of the commands less one without them, per command, in memory (/dev/shm) and on
//   the disk of the build tree, beside gretl's `ols` and `estimate method=3sls` in a loop
//   (tools/peers/store_bench_reference.inp) and a script of N separate `series x = 1` lines,
//   each a run of N commands less a run of none. ratio is
//   the engine's processor time in memory over gretl's (goal 1.0); disk_ratio the engine's wall
//   time on the disk over its wall time in memory (goal 1.2).
// - New objects of 10 values, one SERIES command each, beside SQLite inserting the same rows
//   with one transaction per 1,000 rows and synchronous FULL, both in the same place: the
//   rate's ratio (goal 0.5), and the bank's size over its COMPRESS copy (goal 1.15).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "klein_script.h"
#include "process_time.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr double CommandGoal = 1.0;  // the engine's time over gretl's, in memory
constexpr double DiskGoal = 1.2;     // the engine on the disk over the engine in memory
constexpr double RateGoal = 0.5;     // the engine's objects a second over SQLite's
constexpr double SizeGoal = 1.15;    // the bank's bytes over its compressed copy's

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor and wall seconds.
struct cost {
    double cpu = 0.0;
    double wall = 0.0;
};

// A folder holding a copy of the SUPPORT bank, where sessions run with it as the current
// folder; the previous current folder comes back after each.
class SessionPlace {
  public:
    explicit SessionPlace(const std::filesystem::path& parent) : folder_(parent) {
        std::error_code error;
        if (folder_.path().empty()) return;
        std::filesystem::create_directory(folder_.path() + "/support", error);
        std::filesystem::copy_file(QUORIN_SUPPORT_DIR "/SUPPORT.BNK",
                                   folder_.path() + "/support/SUPPORT.BNK", error);
        ok_ = !error;
    }
    bool ok() const { return ok_; }
    const std::string& path() const { return folder_.path(); }

    // One whole session of text.
    cost Session(const std::string& text) {
        char previous[4096];
        if (getcwd(previous, sizeof previous) == nullptr || chdir(path().c_str()) != 0) {
            ok_ = false;
            return {};
        }
        setenv("APATH", "support", 1);
        std::string input = text;
        const double cpu = ProcessSeconds();
        const double wall = WallSeconds();
        RunQuietSession(input);
        const cost spent{ProcessSeconds() - cpu, WallSeconds() - wall};
        if (chdir(previous) != 0) std::abort();
        return spent;
    }

    // What commands cost beyond the session without them, per command.
    cost PerCommand(const std::string& prelude, const std::string& command, int count) {
        std::string with = prelude;
        with.reserve(prelude.size() + command.size() * static_cast<std::size_t>(count) + 8);
        for (int i = 0; i < count; ++i)
            with += command;
        with += "STOP;\n";
        const cost base = Session(prelude + "STOP;\n");
        const cost more = Session(with);
        return {std::max(more.cpu - base.cpu, 1e-9) / count,
                std::max(more.wall - base.wall, 1e-9) / count};
    }

  private:
    RunFolder folder_;
    bool ok_ = false;
};

// The path of a program found along PATH, empty when it is nowhere.
std::string ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin";
    while (!rest.empty()) {
        const std::size_t cut = rest.find(':');
        const std::string folder = rest.substr(0, cut);
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// gretl's script of count separate `series x = 1` lines, each read and run on its own as the
// engine's session reads each of its commands (a gretl `loop` compiles its body once), written
// beside the data file; empty when it could not be written.
std::string GretlSetScript(int count, const std::string& data) {
    const std::string path = std::filesystem::path(data)
                                 .replace_filename("set_" + std::to_string(count) + ".inp")
                                 .string();
    std::ofstream out(path);
    out << "set messages off\nset echo off\nnulldata 400 --preserve\n";
    for (int i = 0; i < count; ++i)
        out << "series x = 1\n";
    return out ? path : std::string();
}

// One gretl run doing work count times: the peer script for "ols" and "3sls", a script of
// count lines for "set".
cost GretlRun(const std::string& work, int count, const std::string& data, bool& ran) {
    program_run run;
    const std::string script = work == "set" ? GretlSetScript(count, data)
                                             : QUORIN_TOOLS_DIR "/peers/store_bench_reference.inp";
    if (script.empty()) ran = false;
    run.arguments = {ProgramOnPath("gretlcli"), "-b", script};
    run.environment = {"QUORIN_WORK=" + work, "QUORIN_COUNT=" + std::to_string(count),
                       "QUORIN_DATA=" + data};
    int status = 1;
    const double wall = WallSeconds();
    const double cpu_ms = run.arguments[0].empty() ? -1 : RunProgramCpuMs(run, status);
    const double spent = WallSeconds() - wall;
    if (work == "set") std::remove(script.c_str());
    if (cpu_ms < 0 || status != 0) ran = false;
    return {cpu_ms / 1e3, spent};
}

// gretl's cost of one command: a run of count less a run of none.
cost GretlPerCommand(const std::string& work, int count, const std::string& data, bool& ran) {
    const cost base = GretlRun(work, 0, data, ran);
    const cost more = GretlRun(work, count, data, ran);
    return {std::max(more.cpu - base.cpu, 1e-9) / count,
            std::max(more.wall - base.wall, 1e-9) / count};
}

constexpr int FitRows = 400;
constexpr int FitRegressors = 9;

// The columns of x0..x8 and then y: regressor j normal with spread j + 1 around j, y their
// weighted sum plus AR(1) noise.
std::vector<std::vector<double>> FitColumns() {
    std::mt19937_64 random(400);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> columns(FitRegressors + 1, std::vector<double>(FitRows));
    double u = 0;
    for (std::size_t t = 0; t < FitRows; ++t) {
        double y = 1;
        for (std::size_t j = 0; j < FitRegressors; ++j) {
            const double x = normal(random) * static_cast<double>(j + 1) + static_cast<double>(j);
            columns[j][t] = x;
            y += 0.5 * static_cast<double>(j + 1) * x;
        }
        u = 0.6 * u + normal(random);
        columns[FitRegressors][t] = y + u;
    }
    return columns;
}

std::string FitSetup() {
    const auto columns = FitColumns();
    std::string input;
    for (std::size_t j = 0; j <= FitRegressors; ++j) {
        input += j == FitRegressors ? "SERIES Y =" : "SERIES X" + std::to_string(j) + " =";
        input += SeriesValuesText(columns[j]) + ";\n";
    }
    return input;
}

// The same values as a CSV file for gretl.
bool WriteFitData(const std::string& path) {
    const auto columns = FitColumns();
    std::ofstream out(path);
    for (std::size_t j = 0; j < FitRegressors; ++j)
        out << "x" << j << ",";
    out << "y\n";
    for (std::size_t t = 0; t < FitRows; ++t) {
        for (std::size_t j = 0; j <= FitRegressors; ++j) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", columns[j][t]);
            out << text << (j == FitRegressors ? "\n" : ",");
        }
    }
    return static_cast<bool>(out);
}

// One kind of command: the engine's session and gretl's work of the same.
struct command_work {
    const char* label;
    std::string setup;    // run once in each place
    std::string prelude;  // what each session starts with
    std::string command;
    int engine_count;
    const char* gretl_work;
    int gretl_count;
};

command_work Work(int which) {
    constexpr const char* FitSettings =
        "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\nSET EQUATION AUTOFIT NO;\n";
    constexpr const char* FitEquation = "EQUATION E Y = X0, X1, X2, X3, X4, X5, X6, X7, X8;\n";
    constexpr const char* KleinEstimate = "ESTIMATE CONS, INV, WAGE, PROF, WTOT, OUT, CAP;\n";
    switch (which) {
        case 0:
            return {"FIT 400x10",
                    std::string(FitSettings) + FitSetup() + FitEquation + "FIT;\nSTOP;\n",
                    std::string(FitSettings) + FitEquation,
                    "FIT;\n",
                    500,
                    "ols",
                    2000};
        case 1:
            return {"ESTIMATE Klein 3SLS",
                    KleinSetup() + KleinEstimate + "STOP;\n",
                    "SET EQUATION AUTOFIT NO;\nSET PERIOD 1919 1941;\n",
                    KleinEstimate,
                    200,
                    "3sls",
                    1000};
        default:
            return {"SERIES X = 1 rewritten",
                    "SERIES X = 1;\nSTOP;\n",
                    "",
                    "SERIES X = 1;\n",
                    100000,
                    "set",
                    100000};
    }
}

double MedianOf(const std::vector<cost>& costs, bool cpu) {
    std::vector<double> values;
    for (const cost& c : costs)
        values.push_back(cpu ? c.cpu : c.wall);
    return Median(values);
}

void BM_CommandBesideGretl(benchmark::State& state) {
    const command_work work = Work(static_cast<int>(state.range(0)));
    state.SetLabel(work.label);
    SessionPlace memory("/dev/shm");
    SessionPlace disk(QUORIN_BENCH_DISK_DIR);
    const std::string data = memory.path() + "/fit.csv";
    if (!memory.ok() || !disk.ok() || !WriteFitData(data)) {
        state.SkipWithError("no session folder");
        return;
    }
    memory.Session(work.setup);
    disk.Session(work.setup);
    std::vector<cost> in_memory;
    std::vector<cost> on_disk;
    std::vector<cost> gretl;
    bool ran = true;
    bool gretl_first = false;
    for (auto _ : state) {
        if (gretl_first)
            gretl.push_back(GretlPerCommand(work.gretl_work, work.gretl_count, data, ran));
        in_memory.push_back(memory.PerCommand(work.prelude, work.command, work.engine_count));
        on_disk.push_back(disk.PerCommand(work.prelude, work.command, work.engine_count));
        if (!gretl_first)
            gretl.push_back(GretlPerCommand(work.gretl_work, work.gretl_count, data, ran));
        gretl_first = !gretl_first;
        state.SetIterationTime(in_memory.back().cpu);
    }
    if (!ran) state.SkipWithError("gretl did not run");
    const double engine_us = 1e6 * MedianOf(in_memory, true);
    const double gretl_us = 1e6 * MedianOf(gretl, true);
    const double memory_wall_us = 1e6 * MedianOf(in_memory, false);
    const double disk_wall_us = 1e6 * MedianOf(on_disk, false);
    state.counters["engine_us"] = engine_us;
    state.counters["gretl_us"] = gretl_us;
    state.counters["ratio"] = gretl_us > 0 ? engine_us / gretl_us : 0.0;
    state.counters["goal"] = CommandGoal;
    state.counters["engine_wall_us"] = memory_wall_us;
    state.counters["gretl_wall_us"] = 1e6 * MedianOf(gretl, false);
    state.counters["disk_wall_us"] = disk_wall_us;
    state.counters["disk_ratio"] = memory_wall_us > 0 ? disk_wall_us / memory_wall_us : 0.0;
    state.counters["disk_goal"] = DiskGoal;
}
BENCHMARK(BM_CommandBesideGretl)
    ->DenseRange(0, 2)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Where the objects go: 0 on the disk of the build tree, 1 in memory.
std::filesystem::path ParentOf(int where) {
    return where == 0 ? std::filesystem::path(QUORIN_BENCH_DISK_DIR)
                      : std::filesystem::path("/dev/shm");
}

// The engine's session of objects new objects, one SERIES command each, with ascending names.
std::string NewObjectsSession(int objects) {
    std::string input = "SET PERIOD 1 10;\n";
    input.reserve(static_cast<std::size_t>(objects) * 48);
    for (int i = 0; i < objects; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "SERIES S%07d = 1, 2, 3, 4, 5, 6, 7, 8, 9, %d;\n", i, i);
        input += line;
    }
    return input + "STOP;\n";
}

// The same rows into a new SQLite file: one transaction per 1,000 rows, synchronous FULL.
// False when any step failed.
bool SqliteRows(const std::string& path, int rows) {
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "CREATE TABLE s (name TEXT PRIMARY KEY, v BLOB)", nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db, "INSERT INTO s VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    double values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    for (int i = 0; i < rows && ok; ++i) {
        if (i % 1000 == 0) ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        char name[16];
        std::snprintf(name, sizeof name, "S%07d", i);
        values[9] = i;
        sqlite3_bind_text(insert, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, values, sizeof values, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (ok && (i % 1000 == 999 || i + 1 == rows))
            ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

void BM_NewObjectsBesideSqlite(benchmark::State& state) {
    const int where = static_cast<int>(state.range(0));
    const int objects = static_cast<int>(state.range(1));
    state.SetLabel(where == 0 ? "disk" : "memory");
    SessionPlace place(ParentOf(where));
    if (!place.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    const std::string session = NewObjectsSession(objects);
    const std::string bank = place.path() + "/WORK.BNK";
    const std::string packed = place.path() + "/PACKED.BNK";
    const std::string database = place.path() + "/rows.db";
    std::vector<double> engine_seconds;
    std::vector<double> sqlite_seconds;
    double size_ratio = 0.0;
    bool sqlite_first = false;
    bool ok = true;
    for (auto _ : state) {
        const auto sqlite_run = [&] {
            const double start = WallSeconds();
            ok = SqliteRows(database, objects) && ok;
            sqlite_seconds.push_back(WallSeconds() - start);
            std::remove(database.c_str());
        };
        if (sqlite_first) sqlite_run();
        std::remove(bank.c_str());
        std::remove(packed.c_str());
        const cost engine = place.Session(session);
        engine_seconds.push_back(engine.wall);
        place.Session("COMPRESS WORK AS PACKED;\nSTOP;\n");
        std::error_code error;
        const double bank_bytes = static_cast<double>(std::filesystem::file_size(bank, error));
        const double packed_bytes = static_cast<double>(std::filesystem::file_size(packed, error));
        size_ratio = !error && packed_bytes > 0 ? bank_bytes / packed_bytes : 0.0;
        if (!sqlite_first) sqlite_run();
        sqlite_first = !sqlite_first;
        state.SetIterationTime(engine.wall);
    }
    if (!ok) state.SkipWithError("sqlite write failed");
    const double engine_rate = objects / Median(engine_seconds);
    const double sqlite_rate = objects / Median(sqlite_seconds);
    state.counters["engine_objects/s"] = engine_rate;
    state.counters["sqlite_objects/s"] = sqlite_rate;
    state.counters["rate_ratio"] = engine_rate / sqlite_rate;
    state.counters["rate_goal"] = RateGoal;
    state.counters["size_ratio"] = size_ratio;
    state.counters["size_goal"] = SizeGoal;
}
BENCHMARK(BM_NewObjectsBesideSqlite)
    ->ArgsProduct({{0, 1}, {100000, 1000000}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
