// Store and fetch of 10,000 monthly series through database banks, beside the databases' own
// bulk tools on exactly the same rows: the engine's COPY NATIVE:* AS DB:* against
// `sqlite3 .import` and `psql \copy ... FROM` of the rows it stored, and COPY DB:* AS BACK:*
// against the export of those rows (`sqlite3` to CSV, `psql \copy ... TO`). Both sides run in
// the same run, alternated round by round; the medians and their ratio are printed next to
// the goal (1.5). The rows are checked equal by count and sum after each store and export.
// Usage: dbbank_bulk_bench [rounds] (5 when not given).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using namespace quorin;

constexpr int SeriesCount = 10000;
constexpr int Observations = 120;  // 1990M1 to 1999M12
constexpr double Goal = 1.5;

std::string SeriesName(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "S%05d", i);
    return name;
}

// A shell command's standard output; empty when it failed.
std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        if (pclose(pipe) != 0) out.clear();
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One database: how the engine logs in, and how its own tools store, export, count and empty
// the two tables of series.
struct Backend {
    std::string name;
    std::string login;
    std::function<std::string(const std::string&)> sql;  // a command that runs one statement
    std::string store;                                   // the tools' bulk load of the CSVs
    std::string fetch;                                   // the tools' export to the CSVs
};

// "count sum" of the stored observations.
std::string ValuesCheck(const Backend& b, bool postgres) {
    return Output(b.sql(postgres ? "SELECT COUNT(*) || ' ' || to_char(SUM(ObsValue), "
                                   "'FM99999999999999990.0000') FROM SeriesObs"
                                 : "SELECT printf('%d %.4f', COUNT(*), SUM(ObsValue)) FROM "
                                   "SeriesObs"));
}

// "count sum" of the exported observations file (value in the third column).
std::string FileCheck(const std::string& path) {
    return Output("awk -F, '{n++; s+=$3} END {printf \"%d %.4f\", n, s}' " + path);
}

bool Empty(const Backend& b) {
    return Shell(b.sql("DELETE FROM SeriesObs") + " >/dev/null && " + b.sql("DELETE FROM Series") +
                 " >/dev/null");
}

std::string Session(const Backend& b, bool into_database) {
    const std::string open =
        "OPEN <EXTERNAL LOGIN='" + b.login + "' DRIVER=CvnSql1> SOURCE AS DB;\n";
    return "SET DATABANK LIMIT 25000;\n" +
           (into_database ? "OPEN NATIVE;\n" + open + "COPY NATIVE:* AS DB:*;\n"
                          : "OPEN <PRIMARY> BACK;\n" + open + "COPY DB:* AS BACK:*;\n") +
           "STOP;\n";
}

void RunEngine(const std::string& text) {
    std::string input = text;
    bench::RunQuietSession(input);
    std::remove("WORK.BNK");
}

struct Figures {
    std::vector<double> engine_store, tool_store, engine_fetch, tool_fetch;
};

// Rounds of store and fetch on one backend, engine and tools alternated; false when a check
// of the rows failed (told on stderr).
bool Measure(const Backend& b, bool postgres, int rounds, Figures& f) {
    // The rows the tools load are those the engine stored, exported once.
    if (!Empty(b)) return false;
    RunEngine(Session(b, true));
    const std::string stored = ValuesCheck(b, postgres);
    if (!Shell(b.fetch)) return false;
    const std::string expected = std::to_string(SeriesCount * Observations);
    if (stored.rfind(expected + " ", 0) != 0 || FileCheck("obs.csv") != stored) {
        std::fprintf(stderr, "%s: stored %s, exported %s\n", b.name.c_str(), stored.c_str(),
                     FileCheck("obs.csv").c_str());
        return false;
    }
    Shell("cp series.csv series.in.csv && cp obs.csv obs.in.csv");
    for (int round = 0; round < rounds; ++round) {
        const bool engine_first = round % 2 == 0;
        auto engine_store = [&] {
            Empty(b);
            f.engine_store.push_back(Seconds([&] { RunEngine(Session(b, true)); }));
            return ValuesCheck(b, postgres) == stored;
        };
        auto tool_store = [&] {
            Empty(b);
            f.tool_store.push_back(Seconds([&] { Shell(b.store); }));
            return ValuesCheck(b, postgres) == stored;
        };
        bool same = true;
        if (engine_first) {
            same = engine_store() && tool_store();
        } else {
            same = tool_store() && engine_store();
        }
        auto engine_fetch = [&] {
            std::remove("BACK.BNK");
            f.engine_fetch.push_back(Seconds([&] { RunEngine(Session(b, false)); }));
        };
        auto tool_fetch = [&] {
            std::remove("obs.csv");
            f.tool_fetch.push_back(Seconds([&] { Shell(b.fetch); }));
            return FileCheck("obs.csv") == stored;
        };
        if (engine_first) {
            engine_fetch();
            same = tool_fetch() && same;
        } else {
            same = tool_fetch() && same;
            engine_fetch();
        }
        if (!same) {
            std::fprintf(stderr, "%s: round %d does not hold the same rows\n", b.name.c_str(),
                         round + 1);
            return false;
        }
    }
    return true;
}

void Print(const std::string& name, const Figures& f) {
    const double es = Median(f.engine_store), ts = Median(f.tool_store);
    const double ef = Median(f.engine_fetch), tf = Median(f.tool_fetch);
    std::printf("%-8s store  engine %8.3f s  tools %8.3f s  ratio %5.2f  (goal %.1f)\n",
                name.c_str(), es, ts, es / ts, Goal);
    std::printf("%-8s fetch  engine %8.3f s  tools %8.3f s  ratio %5.2f  (goal %.1f)\n",
                name.c_str(), ef, tf, ef / tf, Goal);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::SessionFolder folder{QUORIN_SUPPORT_DIR};
    if (!folder.ok()) return 1;
    // The cluster's programs run as another user, from this folder.
    std::filesystem::permissions(
        std::filesystem::current_path(),
        std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
        std::filesystem::perm_options::add);
    const std::string state = (std::filesystem::current_path() / "pg.state").string();
    if (!Shell(std::string("sh ") + QUORIN_PG_SCRIPT + " start " + state + " " +
               QUORIN_PG_SCHEMA)) {
        std::fprintf(stderr, "no cluster\n");
        return 1;
    }
    std::string socket;
    std::ifstream(state) >> socket;

    // The native bank of the series, written once.
    std::string input =
        "OPEN <PRIMARY> NATIVE;\nSET FREQ M;\nSET PERIOD 1990M1 1999M12;\n"
        "SERIES WORK:BASE = 1 REPEAT *;\n";
    for (int i = 1; i <= SeriesCount; ++i)
        input += "SERIES " + SeriesName(i) + " = BASE * " + std::to_string(i) + " + 0.25;\n";
    input += "STOP;\n";
    bench::RunQuietSession(input);
    std::remove("WORK.BNK");

    // The SQLite file is made by the driver on the engine's first connection.
    Backend lite;
    lite.name = "sqlite";
    lite.login = "\\\\\\bank.db";
    lite.sql = [](const std::string& s) { return "sqlite3 -batch bank.db \"" + s + "\""; };
    lite.store =
        "sqlite3 -batch bank.db '.import --csv series.in.csv Series' "
        "'.import --csv obs.in.csv SeriesObs'";
    lite.fetch =
        "sqlite3 -batch -csv bank.db 'SELECT * FROM Series' > series.csv && "
        "sqlite3 -batch -csv bank.db 'SELECT * FROM SeriesObs' > obs.csv";
    Backend pg;
    pg.name = "postgres";
    pg.login = socket + "\\postgres\\\\quorin";
    const std::string psql =
        "psql -q -X -A -t -v ON_ERROR_STOP=1 -h " + socket + " -U postgres -d quorin";
    pg.sql = [psql](const std::string& s) { return psql + " -c \"" + s + "\""; };
    pg.store = psql +
               " -c \"\\copy Series FROM 'series.in.csv' CSV\" -c \"\\copy SeriesObs FROM "
               "'obs.in.csv' CSV\"";
    pg.fetch =
        psql + " -c \"\\copy Series TO 'series.csv' CSV\" -c \"\\copy SeriesObs TO 'obs.csv' CSV\"";

    // The SQLite file made first, by one session that only opens it.
    RunEngine("OPEN <EXTERNAL LOGIN='" + lite.login + "' DRIVER=CvnSql1> SOURCE AS DB;\nSTOP;\n");

    int status = 0;
    std::printf("%d series of %d monthly values; medians of %d alternated rounds\n", SeriesCount,
                Observations, rounds);
    for (Backend* b : {&lite, &pg}) {
        Figures f;
        if (!Measure(*b, b == &pg, rounds, f)) {
            status = 1;
            continue;
        }
        Print(b->name, f);
    }
    Shell(std::string("sh ") + QUORIN_PG_SCRIPT + " stop " + state);
    return status;
}
