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

// A bound value: NULL, an integer, a floating value (bound exactly) or text (bytes as given),
// owned or borrowed from the caller for the length of the call.
using Param = std::variant<std::monostate, long long, double, std::string, std::string_view>;

// A cell's text: bytes kept by its result, followed there by a NUL.
struct CellText : std::string_view {
    const char* c_str() const { return data(); }
};

// One cell of a result row: NULL or text. It refers to its result, which must outlive it
// and not change meanwhile.
class Cell {
  public:
    Cell() = default;
    explicit Cell(std::string_view text) : text_{text}, null_(false) {}
    bool has_value() const { return !null_; }
    explicit operator bool() const { return !null_; }
    const CellText& operator*() const { return text_; }
    const CellText* operator->() const { return &text_; }
    std::string_view value_or(std::string_view other) const {
        return null_ ? other : std::string_view(text_);
    }

  private:
    CellText text_{};
    bool null_ = true;
};

// The rows of a result, every cell's bytes in one buffer (or left where the database library
// put them, in a block the rows keep) so that reading a row copies nothing per cell.
class Rows {
  public:
    class Row {
      public:
        Row(const Rows& rows, std::size_t first) : rows_(&rows), first_(first) {}
        Cell operator[](std::size_t column) const { return rows_->At(first_ + column); }

      private:
        const Rows* rows_;
        std::size_t first_;
    };
    class Iterator {
      public:
        Iterator(const Rows& rows, std::size_t row) : rows_(&rows), row_(row) {}
        Row operator*() const { return (*rows_)[row_]; }
        Iterator& operator++() {
            ++row_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return row_ != other.row_; }

      private:
        const Rows* rows_;
        std::size_t row_;
    };

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Row operator[](std::size_t row) const { return Row(*this, row * columns_); }
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, count_); }

    // Filling: Start with the column count, then for each row NewRow and one Add, AddKept or
    // AddNull per column. Add copies the bytes; AddKept refers to bytes that stay where they
    // are, followed there by a NUL, in a block that Keep gave the rows (every copy of the
    // rows shares it).
    void Start(int columns) {
        columns_ = static_cast<std::size_t>(columns);
        count_ = 0;
        text_.clear();
        cells_.clear();
        kept_.reset();
    }
    void NewRow() { ++count_; }
    void Add(std::string_view bytes) {
        cells_.push_back({nullptr, text_.size(), bytes.size()});
        text_.append(bytes);
        text_.push_back('\0');
    }
    void Keep(std::shared_ptr<const void> block) { kept_ = std::move(block); }
    void AddKept(std::string_view bytes) { cells_.push_back({bytes.data(), 0, bytes.size()}); }
    void AddNull() { cells_.push_back({nullptr, 0, kNull}); }
    void Reserve(std::size_t rows) { cells_.reserve(rows * columns_); }

  private:
    static constexpr std::size_t kNull = static_cast<std::size_t>(-1);
    // A cell's bytes: kept where they are, or at begin in text_ (an offset, so that a copy
    // of the rows reads its own text).
    struct Span {
        const char* kept;
        std::size_t begin, size;
    };
    Cell At(std::size_t cell) const {
        const Span& s = cells_[cell];
        if (s.size == kNull) return Cell();
        return Cell(std::string_view(s.kept ? s.kept : text_.data() + s.begin, s.size));
    }

    std::size_t columns_ = 0;
    std::size_t count_ = 0;
    std::string text_;
    std::vector<Span> cells_;
    std::shared_ptr<const void> kept_;
};

struct Result {
    int columns = 0;
    Rows rows;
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
    // Execute with the cells of PostgreSQL's binary form: an integer or floating column as
    // its bytes in network order, a timestamp as the microseconds since 2000-01-01 00:00:00
    // in 8 such bytes. SQLite has no binary form: false, with nothing run or told.
    virtual bool ExecuteBinary(std::string_view sql, const std::vector<Param>& params,
                               Result& out) = 0;
    // ExecuteBinary in two steps on PostgreSQL, so that the server works on a statement
    // while the caller does something else: SendBinary starts it and returns at once (false
    // after the handlers were told why it could not be sent); Receive waits for its rows and
    // tells its failure as Execute would (false with nothing told when none is outstanding).
    // Meanwhile Consume takes in what has come without waiting (true once Receive would not
    // wait), and any other call first takes the outstanding rows and drops them (a failure
    // among them told as any other). SQLite has none: false, with nothing run or told.
    virtual bool SendBinary(std::string_view sql, const std::vector<Param>& params) = 0;
    virtual bool Receive(Result& out) = 0;
    virtual bool Outstanding() const = 0;
    virtual bool Consume() = 0;
    // PostgreSQL's COPY ... FROM STDIN: copy_sql names the table and its columns, data is the
    // stream in COPY's text format (a line a row, values escaped by the caller). SQLite has
    // none: false, with nothing run or told.
    virtual bool CopyIn(std::string_view copy_sql, std::string_view data, Result& out) = 0;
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

// A floating value as the shortest text that reads back as exactly that value (both
// databases read it so), appended to out.
void AppendNumber(std::string& out, double value);
// A cell's text of a floating value read back; false (value untouched) when it is none.
bool ReadNumber(std::string_view text, double& value);

// "?" placeholders outside quotes as PostgreSQL's "$1", "$2" ...
std::string NumberPlaceholders(std::string_view sql);

// The server number an SQLSTATE stands for.
int NumberOfSqlState(std::string_view sqlstate);

}  // namespace quorin::db
