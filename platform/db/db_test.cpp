/*
 * Checks the database layer at two levels. The conversions (login to PostgreSQL settings, SQL
 * state to error number, question marks to numbered placeholders) are called directly and need no
 * server. The fixture tests run real SQL on a SQLite file in a temporary folder made for each
 * test. Their report handlers fill one vector, so a test can prove both that an error was told and
 * that nothing else was.
 */
#include "platform/db/db.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace quorin::db {
namespace {

// Collects the settings into a map, so that the tests can look them up by key whatever order they
// come in.
std::map<std::string, std::string> Settings(const std::string& server) {
    Login login{server, "ann", "s3cret", "quorin", "CvnSql1"};
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : PostgresSettings(login))
        out[k] = v;
    return out;
}

TEST(DbPostgresSettings, RemoteHostsAreHeldToVerifiedTls) {
    // The variable changes the result, as the end of this test shows, so a value from the caller's
    // environment must not decide the cases.
    unsetenv("PGSSLMODE");
    struct Case {
        std::string server, host, port;
        bool verified;
    };
    const Case cases[] = {
        {"/tmp/socket-folder", "/tmp/socket-folder", "", false},
        {"localhost", "localhost", "", false},
        {"127.0.0.1:5433", "127.0.0.1", "5433", false},
        {"db.example.com", "db.example.com", "", true},
        {"db.example.com:6543", "db.example.com", "6543", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        auto s = Settings(c.server);
        EXPECT_EQ(s["host"], c.host);
        // Asking count first makes a missing key compare as empty text.
        EXPECT_EQ(s.count("port") ? s["port"] : "", c.port);
        EXPECT_EQ(s.count("sslmode") ? s["sslmode"] : "", c.verified ? "verify-full" : "");
        EXPECT_EQ(s["password"], "s3cret");
        EXPECT_EQ(s["user"], "ann");
        EXPECT_EQ(s["dbname"], "quorin");
        // The options are free text, so the password is searched for in the whole string.
        EXPECT_EQ(s["options"].find("s3cret"), std::string::npos);
    }
    // A mode chosen in the environment wins: the settings then leave sslmode out, and libpq reads
    // PGSSLMODE itself.
    setenv("PGSSLMODE", "require", 1);
    EXPECT_EQ(Settings("db.example.com").count("sslmode"), 0u);
    unsetenv("PGSSLMODE");
}

TEST(DbSqlStates, MapToTheNumbersTheDriversKnow) {
    // 23999 shares just the prefix 23 with 23505, yet both must give kDuplicateKey.
    const std::pair<const char*, int> cases[] = {
        {"23505", kDuplicateKey}, {"42501", kPermissionDenied}, {"3D000", kDatabaseMissing},
        {"42P01", 208},           {"23999", kDuplicateKey},     {"XX000", 50000},
    };
    for (const auto& [state, number] : cases)
        EXPECT_EQ(NumberOfSqlState(state), number) << state;
}

class DbSqlite : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // literal.
        char pattern[] = "/tmp/quorin-db.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Login login{"", "", "", dir_ + "/x.db", "test"};
        // Both handlers write to reports_, so the connection must be gone before the vector is.
        conn_ = Open(login,
                     Handlers{[&](const Report& r) { reports_.push_back(r); },
                              [&](const Report& r) { reports_.push_back(r); }},
                     "CREATE TABLE t (k integer PRIMARY KEY, v real, s text)");
        ASSERT_TRUE(conn_);
    }
    void TearDown() override {
        // Closing first releases the database file before its folder is removed.
        conn_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    std::unique_ptr<Connection> conn_;
    std::vector<Report> reports_;
};

TEST_F(DbSqlite, ValuesTravelBoundAndComeBackExactly) {
    Result r;
    // Quotes, a question mark, a comment mark and a byte that is not valid UTF-8 would damage the
    // statement or the value if it were pasted into the SQL.
    const std::string text = "it's \"x\" ?; -- \\ \xe9";
    ASSERT_TRUE(conn_->Execute("INSERT INTO t VALUES (?, ?, ?)", {1LL, 0.1, text}, r));
    EXPECT_EQ(r.affected, 1);
    ASSERT_TRUE(
        conn_->Execute("INSERT INTO t VALUES (?, ?, ?)", {2LL, Param{}, std::string("?")}, r));
    ASSERT_TRUE(conn_->Execute("SELECT v, s FROM t WHERE k = ? OR s = ? ORDER BY k",
                               {1LL, std::string("?")}, r));
    ASSERT_EQ(r.rows.size(), 2u);
    // The cell is text; parsing it must give exactly the double that was bound, hence no
    // tolerance.
    EXPECT_EQ(std::strtod(r.rows[0][0]->c_str(), nullptr), 0.1);
    EXPECT_EQ(*r.rows[0][1], text);
    EXPECT_FALSE(r.rows[1][0].has_value());
    EXPECT_TRUE(reports_.empty());

    // Key 1 is already taken by the first insert, so this breaks the primary key.
    EXPECT_FALSE(conn_->Execute("INSERT INTO t VALUES (?, ?, ?)", {1LL, 1.0, text}, r));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].number, kDuplicateKey);
    EXPECT_GT(reports_[0].severity, 0);
}

// Cells of many rows share one buffer: each must keep its own bytes, an empty text must
// differ from NULL, and a borrowed text must be bound as given.
TEST_F(DbSqlite, CellsKeepTheirBytesAcrossRows) {
    // The length of 4 keeps the zero byte; without it the string would end after "b".
    const std::string borrowed("b\0c\xff", 4);
    struct Case {
        long long key;
        Param text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {1, std::string("first"), "first"},
        {2, std::string(), ""},
        {3, Param{}, std::nullopt},
        {4, std::string_view(borrowed), borrowed},
        {5, std::string(300, 'x'), std::string(300, 'x')},
    };
    Result r;
    for (const Case& c : cases)
        ASSERT_TRUE(conn_->Execute("INSERT INTO t VALUES (?, ?, ?)", {c.key, 1.5, c.text}, r));
    ASSERT_TRUE(conn_->Execute("SELECT k, s, v FROM t ORDER BY k", {}, r));
    // The cells are read after the move, so they must stay valid when the result changes its
    // place.
    const Result kept = std::move(r);
    ASSERT_EQ(kept.rows.size(), cases.size());
    std::size_t at = 0;
    for (const auto& row : kept.rows) {
        const Case& c = cases[at++];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(std::atoll(row[0]->c_str()), c.key);
        ASSERT_EQ(row[1].has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*row[1], *c.expected);
            // Callers pass c_str() to functions such as atoll, so a zero byte must follow the
            // cell's own bytes.
            EXPECT_EQ(row[1]->c_str()[row[1]->size()], '\0');
        }
        EXPECT_EQ(row[1].value_or("none"), c.expected.value_or("none"));
        EXPECT_EQ(*row[2], "1.5");
    }
    EXPECT_TRUE(reports_.empty());
}

TEST_F(DbSqlite, TextRunsEveryStatementAndKeepsTheLastRows) {
    Result r;
    // The SELECT in the middle gives the one row; the UPDATE after it has no rows and must not
    // clear it.
    ASSERT_TRUE(conn_->ExecuteText(
        "INSERT INTO t VALUES (5, 1, 'a'); SELECT s FROM t; UPDATE t SET v = 2", r));
    EXPECT_EQ(r.statements, 3);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(*r.rows[0][0], "a");
    ASSERT_TRUE(conn_->ExecuteText("  -- nothing\n", r));
    EXPECT_EQ(r.statements, 0);
    // Extensions stay off.
    EXPECT_FALSE(conn_->ExecuteText("SELECT load_extension('/nonexistent')", r));
}

TEST(DbPlaceholders, BecomeNumberedOutsideQuotes) {
    // The backslash does not escape the quote after it, so that literal ends there. Quoted
    // question marks use up no number: the second real one becomes $2.
    EXPECT_EQ(NumberPlaceholders("SELECT ? , '?', \"a?\", x LIKE ? ESCAPE '\\'"),
              "SELECT $1 , '?', \"a?\", x LIKE $2 ESCAPE '\\'");
}

TEST(DbOpen, AnUnreachableServerIsReportedOnce) {
    Login login{"/nonexistent-socket-folder", "", "", "x", "test"};
    int errors = 0;
    // Both handlers raise the same counter, so a failure told through both would count as 2.
    auto conn = Open(
        login, Handlers{[&](const Report&) { ++errors; }, [&](const Report&) { ++errors; }}, "");
    EXPECT_FALSE(conn);
    EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace quorin::db
