// A COPY into a database bank killed part-way leaves the database as it was before the
// command or as the whole command left it, never a mix: real engine processes killed by
// SIGKILL at random moments inside COPY NATIVE:* AS DB:*, on an SQLite file and on a
// throwaway PostgreSQL cluster (dbdrivers/testdata/pg_cluster.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "banks/bank_fixture_test_util.h"
#include "banks/console_process_test_util.h"

namespace quorin {
namespace {

using Clock = std::chrono::steady_clock;
using Session = fixture::ConsoleProcess;

constexpr int SeriesCount = 300;
constexpr int Observations = 24;
constexpr int Kills = 4;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A shell command's first line of output; "?" when it failed.
std::string Ask(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        if (pclose(pipe) != 0) return "?";
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string SourceRoot() {
    return std::filesystem::path(QUORIN_TEST_DATA_DIR).parent_path().parent_path().string();
}

// One database the engine copies into: its login, and a statement run by its own client.
struct database_side {
    std::string login;
    std::string client;  // the command before the quoted statement
    std::string Run(const std::string& sql) const { return Ask(client + " \"" + sql + "\""); }
};

class DatabaseCopyKill : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = fixture::FindSharedEngine(program_, support_);
        if (!missing.empty()) GTEST_SKIP() << missing;
        // The engine finds the data-source library of the build along the library path.
        const std::filesystem::path libraries =
            std::filesystem::path(program_).parent_path().parent_path() / "dbdrivers" / "lib";
        if (!std::filesystem::exists(libraries / "libcorvane.so"))
            GTEST_SKIP() << "no data-source library built";
        setenv("LD_LIBRARY_PATH", libraries.c_str(), 1);
        fixture::PlaceSupportBank(support_, folder_.Path());
        std::string script = "OPEN <PRIMARY> NATIVE;\nSET FREQ M;\nSET PERIOD 2000M1 2001M12;\n";
        for (int i = 1; i <= SeriesCount; ++i)
            script += "SERIES S" + std::to_string(i) + " = " + std::to_string(i) + " REPEAT *;\n";
        script += "CLOSE NATIVE;\nSTOP;\n";
        const std::string out = RunScript(script);
        ASSERT_FALSE(Has(out, " ** ")) << out;
    }

    std::string RunScript(const std::string& text) {
        const std::string path = folder_.File("script.cmd");
        std::ofstream(path) << text;
        Session session(program_, folder_.Path(), path);
        EXPECT_TRUE(session.Started());
        session.Finish();
        return session.Output();
    }

    static std::string CopyScript(const database_side& db) {
        return "OPEN NATIVE;\nOPEN <EXTERNAL LOGIN='" + db.login +
               "' DRIVER=CvnSql1> SOURCE AS DB;\nTELL \"start\";\nCOPY NATIVE:* AS DB:*;\n"
               "TELL \"done\";\nSTOP;\n";
    }

    // "series observations" the database holds.
    static std::string Held(const database_side& db) {
        return db.Run("SELECT COUNT(*) FROM Series") + " " +
               db.Run("SELECT COUNT(*) FROM SeriesObs");
    }

    // Copies once to the end (the new state), timing the COPY alone, then kills copies at
    // random moments of that time after it began: each kill leaves none of the series or all
    // of them with every value.
    void KillCopies(const database_side& db) {
        const std::string none = "0 0";
        const std::string all =
            std::to_string(SeriesCount) + " " + std::to_string(SeriesCount * Observations);
        Clock::duration whole{};
        {
            Session first(program_, folder_.Path(), "");
            ASSERT_TRUE(first.Started());
            first.Send(CopyScript(db));
            ASSERT_TRUE(first.WaitFor("start", 0, std::chrono::seconds(60))) << first.Output();
            const Clock::time_point began = Clock::now();
            ASSERT_TRUE(first.WaitFor("done", 0, std::chrono::seconds(120))) << first.Output();
            whole = Clock::now() - began;
            first.Finish();
            ASSERT_FALSE(Has(first.Output(), " ** ")) << first.Output();
        }
        ASSERT_EQ(Held(db), all);

        std::mt19937 rng(20261216);
        int cut_short = 0;
        for (int round = 0; round < Kills; ++round) {
            db.Run("DELETE FROM SeriesObs");
            db.Run("DELETE FROM Series");
            ASSERT_EQ(Held(db), none);
            Session writer(program_, folder_.Path(), "");
            ASSERT_TRUE(writer.Started());
            writer.Send(CopyScript(db));
            ASSERT_TRUE(writer.WaitFor("start", 0, std::chrono::seconds(60))) << writer.Output();
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(whole) *
                              (10 + static_cast<int>(rng() % 80)) / 100;
            writer.ReadUntil(Clock::now() + wait);
            const bool killed = writer.Kill();
            const bool done = Has(writer.Output(), "done");
            if (killed && !done) ++cut_short;
            ASSERT_FALSE(Has(writer.Output(), " ** ")) << writer.Output();
            const std::string held = Held(db);
            if (done) {
                EXPECT_EQ(held, all) << "round " << round;
            } else {
                EXPECT_TRUE(held == none || held == all) << "round " << round << ": " << held;
            }
        }
        EXPECT_GT(cut_short, 0) << "no kill landed inside the COPY";
    }

    fixture::TempFolder folder_;
    std::string program_;
    std::string support_;
};

TEST_F(DatabaseCopyKill, AKilledCopyIntoAnSqliteFileLeavesAllOrNothing) {
    database_side db;
    db.login = "\\\\\\bank.db";
    db.client = "sqlite3 -batch " + folder_.File("bank.db");
    KillCopies(db);
}

TEST_F(DatabaseCopyKill, AKilledCopyIntoPostgresLeavesAllOrNothing) {
    if (Ask("command -v pg_config") == "?") GTEST_SKIP() << "no PostgreSQL";
    const std::string script = SourceRoot() + "/dbdrivers/testdata/pg_cluster.sh";
    const std::string schema = SourceRoot() + "/dbdrivers/cvnsql1/schema_postgres.sql";
    const std::string state = folder_.File("pg.state");
    // The cluster's programs run as another user, from this folder.
    std::filesystem::permissions(
        folder_.Path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
        std::filesystem::perm_options::add);
    // Stopped however the test ends.
    struct cluster_stop {
        std::string command;
        ~cluster_stop() {
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cluster not stopped\n");
        }
    } stop{"sh " + script + " stop " + state};
    ASSERT_EQ(std::system(("sh " + script + " start " + state + " " + schema).c_str()), 0);
    std::string socket;
    std::ifstream(state) >> socket;
    database_side db;
    db.login = socket + "\\postgres\\\\quorin";
    db.client = "psql -q -X -A -t -h " + socket + " -U postgres -d quorin -c";
    KillCopies(db);
}

}  // namespace
}  // namespace quorin
