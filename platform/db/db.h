// SQL access for the database drivers: a server connection on PostgreSQL (libpq) or an
// embedded SQLite file, statements with every value bound, and the server's errors and
// notices handed to the caller's handlers with the numbers the drivers know. What the
// statements say, and what the driver does with a failure, is the driver's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorin::db {

enum class Dialect { postgres, sqlite };

// Numbers a report may carry, besides any other server number.
inline constexpr int kDuplicateKey = 2627;
inline constexpr int kPermissionDenied = 229;
inline constexpr int kNoSuchColumn = 10042;
inline constexpr int kDatabaseMissing = 911;
inline constexpr int kUnableToConnect = 20009;

// One error or notice. An error is told through the error handler when it comes from the
// client library (no server reached) and through the message handler when the server
// raised it; severity above 0 aborts the statement.
struct Report {
    int number = 0;
    int state = 0;
    int severity = 0;
    std::string text;
    std::string server;
    std::string procedure;
    int line = 0;
};

struct Handlers {
    std::function<void(const Report&)> error;
    std::function<void(const Report&)> message;
};

// How to reach the database: an empty server selects the SQLite file database names, made
// with schema when missing; any other server is a libpq host (a folder for a local socket,
// "host" or "host:port").
struct Login {
    std::string server;
    std::string user;
    std::string password;
    std::string database;
    std::string application;
};

// A bound value: NULL, an integer, a floating value (bound exactly) or text (bytes as given).
using Param = std::variant<std::monostate, long long, double, std::string>;

struct Result {
    int columns = 0;
    std::vector<std::vector<std::optional<std::string>>> rows;
    long long affected = -1;  // rows changed, when the statement tells
    int statements = 0;       // statements run (text of blanks and comments runs none)
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    // Runs one statement with "?" placeholders bound to params in order. False after the
    // handlers were told of a failure; the caller then rolls back if it began a transaction.
    virtual bool Execute(std::string_view sql, const std::vector<Param>& params, Result& out) = 0;
    // Runs text holding any number of statements as written, nothing bound, and keeps the
    // rows of the last one that returned any.
    virtual bool ExecuteText(std::string_view sql, Result& out) = 0;
    // A statement's text as the dialect wants it: "?" placeholders become "$n" on PostgreSQL.
    virtual std::string Prepare(std::string_view sql) const = 0;
};

// Opens a connection; null after the handlers were told why. schema_sql makes a new SQLite
// file (it is never applied to an existing database).
std::unique_ptr<Connection> Open(const Login& login, const Handlers& handlers,
                                 std::string_view schema_sql);

// The libpq settings a login becomes: the password travels as a setting of its own, and a
// TCP host other than the loopback is held to a verified TLS connection unless PGSSLMODE
// says otherwise.
std::vector<std::pair<std::string, std::string>> PostgresSettings(const Login& login);

// "?" placeholders outside quotes as PostgreSQL's "$1", "$2" ...
std::string NumberPlaceholders(std::string_view sql);

// The server number an SQLSTATE stands for.
int NumberOfSqlState(std::string_view sqlstate);

}  // namespace quorin::db
