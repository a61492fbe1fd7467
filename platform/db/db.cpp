// The two database backends behind db::Connection: libpq and SQLite. Values always travel
// as bound parameters; a statement's text is never built from them here.
#include "platform/db/db.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace quorin::db {
namespace {

// Gives one Connection interface two implementations, a libpq server connection and an SQLite
// file, and Open picks one by whether the login names a server. Each statement binds its values,
// runs, and leaves its rows in a Result; a failure becomes a Report carrying the same kind of
// server number from either backend, is handed to a handler, and comes back as false. The
// PostgreSQL side holds state between calls: a statement may be sent now and received later, so
// every entry point that sends first drains what is outstanding. Both sides remember statement
// texts to avoid parsing repeated ones again.
struct SqlStateNumber {
    const char* state;
    int number;
};

// The server numbers the drivers' callers know, by SQLSTATE; a class of its own ("23")
// stands for any state of that class not listed.
constexpr SqlStateNumber kSqlStates[] = {
    {"23505", kDuplicateKey},
    {"42501", kPermissionDenied},
    {"42703", 207},
    {"42P01", 208},
    {"42601", 102},
    {"42883", 195},
    {"23502", 515},
    {"23503", 547},
    {"23514", 547},
    {"22001", 8152},
    {"22003", 220},
    {"22P02", 245},
    {"22007", 241},
    {"22008", 242},
    {"22012", 8134},
    {"40001", 1205},
    {"40P01", 1205},
    {"3D000", kDatabaseMissing},
    {"28P01", 18456},
    {"28000", 18456},
    {"57014", 3617},
    {"25P02", 3902},
    {"23", 2627},
    {"42", 102},
    {"22", 245},
    {"08", kUnableToConnect},
};

// A NULL and an empty string both come out as empty text here, so the caller has to test for
// std::monostate itself, as Texts does.
std::string ParamText(const Param& p) {
    if (const auto* i = std::get_if<long long>(&p)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&p)) {
        std::string text;
        AppendNumber(text, *d);
        return text;
    }
    if (const auto* s = std::get_if<std::string>(&p)) return *s;
    if (const auto* s = std::get_if<std::string_view>(&p)) return std::string(*s);
    return {};
}

// libpq: one server connection.
class PgConnection final : public Connection {
  public:
    // Takes ownership of conn. The notice receiver keeps the raw this pointer, so the object must
    // stay at one address for as long as the connection is open.
    PgConnection(PGconn* conn, Handlers handlers) : conn_(conn), handlers_(std::move(handlers)) {
        PQsetNoticeReceiver(conn_, &PgConnection::Notice, this);
    }
    ~PgConnection() override { PQfinish(conn_); }

    Dialect dialect() const override { return Dialect::postgres; }

    // The "$n" form goes only to libpq; prepared_ is keyed by the "?" text as the caller wrote it.
    std::string Prepare(std::string_view sql) const override { return NumberPlaceholders(sql); }

    // Settling comes first because libpq takes a new command only after the results of the last
    // one have been read to the end.
    bool Execute(std::string_view sql, const std::vector<Param>& params, Result& out) override {
        Settle();
        return Run(sql, params, out, 0);
    }

    bool ExecuteBinary(std::string_view sql, const std::vector<Param>& params,
                       Result& out) override {
        Settle();
        return Run(sql, params, out, 1);
    }

    bool ExecuteText(std::string_view sql, Result& out) override {
        Settle();
        return RunText(sql, out);
    }

    bool SendBinary(std::string_view sql, const std::vector<Param>& params) override {
        // This must come before PreparedName, which may itself talk to the server through
        // PQprepare or DEALLOCATE ALL and needs a free connection for that.
        Settle();
        Result scratch;
        const Texts texts(params);
        const std::optional<std::string> name = PreparedName(sql, texts.count(), scratch);
        if (!name) return false;
        // An empty name means the first run of this text, sent with its full text; later runs send
        // only the name and the values. The final 1 asks for binary cells, while the values still
        // go out as text.
        const int sent = name->empty()
                             ? PQsendQueryParams(conn_, Prepare(sql).c_str(), texts.count(),
                                                 nullptr, texts.values(), nullptr, nullptr, 1)
                             : PQsendQueryPrepared(conn_, name->c_str(), texts.count(),
                                                   texts.values(), nullptr, nullptr, 1);
        if (!sent) return Take(nullptr, scratch);  // the connection is told as lost
        outstanding_ = true;
        return true;
    }

    bool Receive(Result& out) override {
        out = Result{};
        if (!outstanding_) return false;
        // The flag drops before the results are read, because TakeFirstResult drains the
        // connection whether the statement worked or failed, and nothing is outstanding after
        // that.
        outstanding_ = false;
        return TakeFirstResult(out);
    }

    bool Outstanding() const override { return outstanding_; }

    bool Consume() override {
        if (!outstanding_) return false;
        // Rows read are parsed at once, so that the input buffer stays small; a connection
        // lost is told by Receive.
        if (!PQconsumeInput(conn_)) return true;
        // PQisBusy reads nothing from the socket itself, so its answer only moves on after
        // PQconsumeInput. Zero means PQgetResult has something to hand over without waiting.
        return PQisBusy(conn_) == 0;
    }

    bool CopyIn(std::string_view copy_sql, std::string_view data, Result& out) override {
        Settle();
        out = Result{};
        // The COPY is started like any statement; only the PGRES_COPY_IN status means the server
        // now waits for data, and data must not be put before that.
        PGresult* start = PQexec(conn_, std::string(copy_sql).c_str());
        if (PQresultStatus(start) != PGRES_COPY_IN) {
            Take(start, out);  // why it did not start is told
            return false;
        }
        PQclear(start);
        // Pieces of 1 MiB keep each length well inside the int libpq takes. 2,500,000 bytes go as
        // 1,048,576, 1,048,576 and 402,848. A piece may end in the middle of a row, since COPY
        // reads one continuous stream. Empty data sends no piece and the COPY ends with no rows.
        constexpr std::size_t kChunk = 1 << 20;
        bool sent = true;
        for (std::size_t at = 0; at < data.size() && sent; at += kChunk) {
            const std::size_t n = std::min(kChunk, data.size() - at);
            sent = PQputCopyData(conn_, data.data() + at, static_cast<int>(n)) == 1;
        }
        // Without every row sent the server is told to fail the COPY, which the result says.
        PQputCopyEnd(conn_, sent ? nullptr : "the rows could not all be sent");
        // The end of the COPY brings a result of its own, where the server reports bad rows;
        // reading it also frees the connection for the next statement.
        const bool ok = TakeFirstResult(out);
        return ok && sent;
    }

    // The bound values of a statement as libpq takes them: text, or null for NULL.
    class Texts {
      public:
        explicit Texts(const std::vector<Param>& params) {
            // Every string is in place before the first pointer is taken below. Growing texts_
            // afterwards could move the strings and leave values_ pointing at freed memory. For
            // the same reason a copy of a Texts would still point into the original.
            texts_.reserve(params.size());
            for (const Param& p : params)
                texts_.push_back(ParamText(p));
            for (std::size_t i = 0; i < params.size(); ++i)
                values_.push_back(std::holds_alternative<std::monostate>(params[i])
                                      ? nullptr
                                      : texts_[i].c_str());
        }
        // The count and the array go to libpq together; the pointers hold only while this object
        // lives, so it has to outlast the call that uses them.
        int count() const { return static_cast<int>(values_.size()); }
        const char* const* values() const { return values_.data(); }

      private:
        std::vector<std::string> texts_;
        std::vector<const char*> values_;
    };

    // The name a statement's text is prepared under, or empty while it runs unprepared: it is
    // prepared on its second run, so that one-off texts cost nothing extra. None when the
    // server refused to prepare it (told into out).
    std::optional<std::string> PreparedName(std::string_view sql, int n, Result& out) {
        // For one text, the first run stores an empty name and returns it, the second prepares the
        // statement as, say, "q1" and stores that, and the third finds "q1" at once.
        std::string key(sql);
        auto it = prepared_.find(key);
        if (it == prepared_.end()) {
            // Bounds what the session keeps on the server: with 256 texts remembered, a new one
            // drops all the prepared statements and the map together, so that no entry names a
            // statement already gone.
            if (prepared_.size() >= 256) {
                PQclear(PQexec(conn_, "DEALLOCATE ALL"));
                prepared_.clear();
            }
            prepared_.emplace(std::move(key), std::string());
            return std::string();
        }
        if (it->second.empty()) {
            // The counter only grows and is not reset when the map is cleared, so a name is not
            // used twice on a connection, even after its statement was discarded.
            const std::string name = "q" + std::to_string(++statements_);
            PGresult* p = PQprepare(conn_, name.c_str(), Prepare(sql).c_str(), n, nullptr);
            if (PQresultStatus(p) != PGRES_COMMAND_OK) {
                // The entry keeps its empty name, so the next run of the same text tries to
                // prepare it again.
                Take(p, out);  // the text cannot run: tell why
                return std::nullopt;
            }
            PQclear(p);
            it->second = name;
        }
        return it->second;
    }

    // One statement, its rows in the result format given (0 text, 1 binary).
    bool Run(std::string_view sql, const std::vector<Param>& params, Result& out, int format) {
        // The texts are built before anything is sent and stay alive through both the prepared and
        // the unprepared attempt below.
        const Texts texts(params);
        const int n = texts.count();
        PGresult* r = nullptr;
        const std::optional<std::string> name = PreparedName(sql, n, out);
        if (!name) return false;
        if (!name->empty()) {
            r = PQexecPrepared(conn_, name->c_str(), n, texts.values(), nullptr, nullptr, format);
            // State 26000 says the server knows no statement of that name. It is not told to the
            // handlers: clearing the map forgets every stale name, and the null r sends the full
            // text through PQexecParams below. The next run of this text then counts as its first.
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            if (state && std::strcmp(state, "26000") == 0) {
                // A user's own text discarded the prepared statements.
                PQclear(r);
                r = nullptr;
                prepared_.clear();
            }
        }
        if (!r)
            r = PQexecParams(conn_, Prepare(sql).c_str(), n, nullptr, texts.values(), nullptr,
                             nullptr, format);
        return Take(r, out);
    }

    // The rows of a statement sent and not received yet are taken and dropped, so that the
    // connection takes another.
    void Settle() {
        // Nothing to do in the common case. Otherwise Receive reads everything up to the end, and
        // a failure among the dropped results still reaches the handlers.
        if (!outstanding_) return;
        Result dropped;
        Receive(dropped);
    }

    // ExecuteText's work.
    bool RunText(std::string_view sql, Result& out) {
        out = Result{};
        // PQsendQuery takes several statements in one text and yields a result for each, which is
        // why this path binds nothing and reads results in a loop.
        if (!PQsendQuery(conn_, std::string(sql).c_str())) return Take(nullptr, out);
        bool ok = true;
        int statements = 0;
        while (PGresult* r = PQgetResult(conn_)) {
            Result one;
            // Blanks or a comment alone give this status. Skipping it leaves the count at 0, which
            // is how a caller sees that nothing ran.
            if (PQresultStatus(r) == PGRES_EMPTY_QUERY) {
                PQclear(r);
                continue;
            }
            ++statements;
            // A failure does not end the loop: the results have to be read until PQgetResult
            // returns null before the connection takes another command.
            if (!Take(r, one)) {
                ok = false;
            } else if (one.columns > 0 || out.columns == 0) {
                // Rows win over a bare command, and later rows over earlier ones. A SELECT
                // followed by an UPDATE keeps the SELECT's rows; two UPDATEs keep the second one's
                // affected count.
                out = std::move(one);
            }
        }
        // Set last, because Take wrote 1 into each single result and the move above brought that
        // along.
        out.statements = statements;
        return ok;
    }

  private:
    // Called by libpq while it processes input, so a notice can arrive in the middle of any call
    // above. The result r belongs to libpq and is not cleared here. Number and severity stay 0,
    // which marks the report as a notice that aborts nothing.
    static void Notice(void* self, const PGresult* r) {
        auto* me = static_cast<PgConnection*>(self);
        if (!me->handlers_.message) return;
        Report report;
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        report.text = primary ? primary : PQresultErrorMessage(r);
        report.server = me->Server();
        me->handlers_.message(report);
    }

    // PQhost may return null, which a std::string cannot be built from.
    std::string Server() const {
        const char* host = PQhost(conn_);
        return host ? host : "";
    }

    // The first result of what was sent is the answer; the rest are read and dropped so the
    // connection is free again. No result at all is told as a lost connection.
    bool TakeFirstResult(Result& out) {
        bool ok = false;
        bool first = true;
        // Reading goes on until null even after the answer is in hand; stopping earlier would make
        // libpq refuse the next command.
        while (PGresult* r = PQgetResult(conn_)) {
            if (first)
                ok = Take(r, out);
            else
                PQclear(r);
            first = false;
        }
        if (first) Take(nullptr, out);
        return ok;
    }

    // A statement's result into out, or its failure told; r is taken (null when none came).
    bool Take(PGresult* r, Result& out) {
        // The cells stay in the result, which the rows keep (libpq ends every value with a
        // NUL, binary ones too): nothing is copied per cell.
        const std::shared_ptr<PGresult> owned(r, [](PGresult* p) { PQclear(p); });
        // A null r counts as a fatal error. The deleter above runs for a null pointer too, which
        // PQclear accepts.
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            out.columns = PQnfields(r);
            // Start drops any block the rows held before, so it has to come ahead of Keep.
            out.rows.Start(out.columns);
            const int n = PQntuples(r);
            // The rows share ownership of the PGresult their cells point into. With no rows there
            // is nothing to point at, and the result is freed when Take returns.
            if (n > 0) out.rows.Keep(owned);
            out.rows.Reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                out.rows.NewRow();
                for (int j = 0; j < out.columns; ++j) {
                    // A NULL has length 0: only an empty cell is asked whether it is one.
                    const int length = PQgetlength(r, i, j);
                    if (length == 0 && PQgetisnull(r, i, j))
                        out.rows.AddNull();
                    else
                        out.rows.AddKept(std::string_view(PQgetvalue(r, i, j),
                                                          static_cast<std::size_t>(length)));
                }
            }
            out.statements = 1;
            // libpq gives an empty string for a command that has no row count, such as CREATE
            // TABLE, and that becomes -1. An UPDATE of three rows gives "3" and so 3.
            const char* tuples = PQcmdTuples(r);
            out.affected = tuples && *tuples ? std::atoll(tuples) : -1;
            return true;
        }
        Report report;
        report.server = Server();
        // From here on the statement has failed and out is left as it was. A SQLSTATE decides the
        // route: with one, the message handler is told; without one, the error handler is told
        // that the connection is lost.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        report.text = primary ? primary : PQerrorMessage(conn_);
        // libpq ends its messages with a newline, which the report does not carry.
        while (!report.text.empty() && report.text.back() == '\n')
            report.text.pop_back();
        if (state) {
            // The nonlocalized severity is compared because the plain one follows the server's
            // language. ERROR gives 16, as does a missing severity; FATAL or PANIC gives 20.
            const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
            report.number = NumberOfSqlState(state);
            report.state = 1;
            report.severity = severity && std::strcmp(severity, "ERROR") != 0 ? 20 : 16;
            report.line = 1;
            if (handlers_.message) handlers_.message(report);
        } else {
            report.number = kUnableToConnect;
            report.severity = 9;
            if (handlers_.error) handlers_.error(report);
        }
        return false;
    }

    // Owned: PQfinish in the destructor ends it.
    PGconn* conn_;
    Handlers handlers_;
    // Statement text with its "?" placeholders, to the name it is prepared under on the server; an
    // empty name means it has run once and is not prepared yet.
    std::map<std::string, std::string> prepared_;
    long long statements_ = 0;
    bool outstanding_ = false;  // a statement sent whose rows were not received yet
};

// SQLite: one database file; prepared statements are kept for reuse.
class SqliteConnection final : public Connection {
  public:
    SqliteConnection(sqlite3* db, Handlers handlers) : db_(db), handlers_(std::move(handlers)) {}
    // The statements are finalized before the close, since sqlite3_close_v2 keeps the database
    // open behind the scenes while any statement of it remains.
    ~SqliteConnection() override {
        for (auto& [text, stmt] : cache_)
            sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }

    Dialect dialect() const override { return Dialect::sqlite; }
    std::string Prepare(std::string_view sql) const override { return std::string(sql); }

    bool Execute(std::string_view sql, const std::vector<Param>& params, Result& out) override {
        // The statement belongs to cache_ and must not be finalized here; it is only reset for its
        // next use.
        sqlite3_stmt* stmt = Statement(sql);
        if (!stmt) return Fail();
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1, so params[0] is bound at 1.
            const int at = static_cast<int>(i) + 1;
            const Param& p = params[i];
            if (const auto* v = std::get_if<long long>(&p))
                sqlite3_bind_int64(stmt, at, *v);
            else if (const auto* d = std::get_if<double>(&p))
                sqlite3_bind_double(stmt, at, *d);
            else if (const auto* s = std::get_if<std::string>(&p))
                // params outlive the run; the bindings are cleared before returning
                sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            else if (const auto* s = std::get_if<std::string_view>(&p))
                sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(stmt, at);
        }
        const bool ok = Run(stmt, out, true);
        // Without the reset the cached statement could not be bound again, and an unfinished one
        // could keep its lock on the file. Run has already told any failure, so the error text was
        // read before these calls.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return ok;
    }

    bool ExecuteBinary(std::string_view, const std::vector<Param>&, Result&) override {
        return false;
    }
    bool CopyIn(std::string_view, std::string_view, Result&) override { return false; }
    bool SendBinary(std::string_view, const std::vector<Param>&) override { return false; }
    bool Receive(Result&) override { return false; }
    bool Outstanding() const override { return false; }
    bool Consume() override { return false; }

    bool ExecuteText(std::string_view sql, Result& out) override {
        out = Result{};
        const char* rest = sql.data();
        const char* end = sql.data() + sql.size();
        int statements = 0;
        while (rest < end) {
            sqlite3_stmt* stmt = nullptr;
            const char* tail = nullptr;
            // SQLite compiles only the first statement of the text and points tail at what
            // follows. Each statement runs before the next is compiled, so a later one may use a
            // table an earlier one made. The first failure ends the loop, and what ran before it
            // is not undone here.
            if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &stmt, &tail) !=
                SQLITE_OK)
                return Fail();
            rest = tail;
            if (!stmt) continue;  // blanks or a comment
            Result one;
            // A failing Run reports before it returns, so finalizing afterwards cannot disturb the
            // message.
            const bool ok = Run(stmt, one, false);
            sqlite3_finalize(stmt);
            if (!ok) return false;
            ++statements;
            // The same rule as on PostgreSQL: the last statement that returned columns is kept, or
            // the last one of all when none did.
            if (one.columns > 0 || out.columns == 0) out = std::move(one);
            out.statements = statements;
        }
        return true;
    }

  private:
    // Returns a statement owned by the cache, or null when the text does not compile; the error is
    // then still on db_ for the caller's Fail to read.
    sqlite3_stmt* Statement(std::string_view sql) {
        // Only text that is the same byte for byte is a hit, so values put into the text instead
        // of bound would fill the cache with one-off entries.
        if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
        std::string key(sql);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        // With 65 statements held, the next new text finalizes them all and starts over. The new
        // statement is not in the map yet and so survives the sweep.
        if (cache_.size() > 64) {
            for (auto& [text, old] : cache_)
                sqlite3_finalize(old);
            cache_.clear();
        }
        cache_.emplace(std::move(key), stmt);
        return stmt;
    }

    // A floating cell's text is the shortest that reads back the same value, or with shortest
    // false the 17 digits a user's own statement has always shown.
    bool Run(sqlite3_stmt* stmt, Result& out, bool shortest) {
        std::string number;
        out.statements = 1;
        // The column count is known before the first step, so a query that finds no rows still
        // tells its columns.
        out.columns = sqlite3_column_count(stmt);
        out.rows.Start(out.columns);
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            // Any code other than a row or the end is a failure. Rows already added stay in out,
            // but the false return says they are not a whole result.
            if (rc != SQLITE_ROW) return Fail();
            out.rows.NewRow();
            for (int j = 0; j < out.columns; ++j) {
                // The type is asked before the value is read, because reading may convert the cell
                // and its type is then no longer defined.
                switch (sqlite3_column_type(stmt, j)) {
                    case SQLITE_NULL:
                        out.rows.AddNull();
                        break;
                    case SQLITE_FLOAT: {
                        const double value = sqlite3_column_double(stmt, j);
                        // For the value 0.1 the shortest form is "0.1", while the 17-digit form
                        // below is "0.10000000000000001".
                        if (shortest) {
                            number.clear();
                            AppendNumber(number, value);
                            out.rows.Add(number);
                            break;
                        }
                        char text[40];
                        const int n = std::snprintf(text, sizeof text, "%.17g", value);
                        out.rows.Add(std::string_view(text, static_cast<std::size_t>(n)));
                        break;
                    }
                    default: {
                        // Reading the blob turns an integer into text first, so the byte count
                        // must be asked after it: 42 becomes "42" with 2 bytes. An empty blob
                        // comes back as a null pointer, hence the "" in its place, which keeps it
                        // an empty cell and not a NULL.
                        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, j));
                        out.rows.Add(std::string_view(
                            bytes ? bytes : "",
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, j))));
                    }
                }
            }
        }
        // A change count is given only for a statement without result columns; one that returns
        // columns tells -1.
        out.affected = out.columns == 0 ? sqlite3_changes(db_) : -1;
        return true;
    }

    // Reads the last error kept on db_, so it must run before any other call on that handle. It
    // returns false so that callers can return it directly.
    bool Fail() {
        const int code = sqlite3_extended_errcode(db_);
        Report report;
        report.text = sqlite3_errmsg(db_);
        report.server = "sqlite";
        report.state = 1;
        report.severity = 16;
        report.line = 1;
        // The low byte of an extended code is its primary code. SQLITE_CONSTRAINT_NOTNULL is 1299,
        // or 5 * 256 + 19, and 19 is SQLITE_CONSTRAINT; the full code is then looked at to tell
        // the constraints apart.
        switch (code & 0xFF) {
            case SQLITE_CONSTRAINT:
                report.number = code == SQLITE_CONSTRAINT_NOTNULL ? 515
                                : code == SQLITE_CONSTRAINT_CHECK ? 547
                                                                  : kDuplicateKey;
                break;
            case SQLITE_READONLY:
            case SQLITE_AUTH:
            case SQLITE_PERM:
                report.number = kPermissionDenied;
                break;
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                // The number kSqlStates gives for 40001 and 40P01, so a caller handles contention
                // alike on both databases.
                report.number = 1205;
                break;
            default:
                // SQLite has one general error code for these cases, so only the start of the
                // message tells them apart. rfind with position 0 tests for a prefix.
                if (report.text.rfind("no such table", 0) == 0)
                    report.number = 208;
                else if (report.text.rfind("no such column", 0) == 0)
                    report.number = 207;
                else
                    report.number = 102;
        }
        if (handlers_.message) handlers_.message(report);
        return false;
    }

    // Owned: the destructor closes it after finalizing the statements in cache_.
    sqlite3* db_;
    Handlers handlers_;
    // std::less<> lets find take a string_view, so a cache hit builds no std::string.
    std::map<std::string, sqlite3_stmt*, std::less<>> cache_;
};

bool IsLoopback(const std::string& host) {
    return host.empty() || host.front() == '/' || host == "localhost" || host == "127.0.0.1" ||
           host == "::1";
}

std::unique_ptr<Connection> OpenPostgres(const Login& login, const Handlers& handlers) {
    // The arrays below hold pointers into these strings, so settings must stay alive and unchanged
    // until the connect call returns.
    const auto settings = PostgresSettings(login);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [k, v] : settings) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    // libpq finds the end of both arrays by a null key.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (conn && PQstatus(conn) == CONNECTION_OK)
        return std::make_unique<PgConnection>(conn, handlers);
    Report report;
    report.server = login.server;
    // The message is copied into the report because PQfinish below frees the connection's own
    // text.
    report.text = conn ? PQerrorMessage(conn) : "out of memory";
    while (!report.text.empty() && report.text.back() == '\n')
        report.text.pop_back();
    // libpq gives no SQLSTATE for a failed connect; its text names the refused database.
    const bool no_database = report.text.find("database \"") != std::string::npos &&
                             report.text.find("does not exist") != std::string::npos;
    const bool refused_login = report.text.find("authentication failed") != std::string::npos ||
                               report.text.find("role \"") != std::string::npos;
    PQfinish(conn);  // a failed connect keeps nothing open
    // A refusal by the server goes to the message handler with a number of its own; any other
    // failure, such as an unreachable host, goes to the error handler as kUnableToConnect.
    if (no_database || refused_login) {
        report.number = no_database ? kDatabaseMissing : 18456;
        report.state = 1;
        report.severity = no_database ? 16 : 14;
        report.line = 1;
        if (handlers.message) handlers.message(report);
    } else {
        report.number = kUnableToConnect;
        report.severity = 9;
        if (handlers.error) handlers.error(report);
    }
    return nullptr;
}

std::unique_ptr<Connection> OpenSqlite(const Login& login, const Handlers& handlers,
                                       std::string_view schema_sql) {
    std::error_code ec;
    // Asked before the open, which may itself create the file; afterwards a new database could not
    // be told from an existing one.
    const bool fresh = !std::filesystem::exists(login.database, ec);
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE is given only when the file was not found. SQLITE_OPEN_NOMUTEX leaves out
    // SQLite's own locking, so a connection must not be used by two threads at once.
    const int flags =
        SQLITE_OPEN_READWRITE | (fresh ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(login.database.c_str(), &db, flags, nullptr);
    // Tells the failure and closes db, which it captures by reference and so sees as it stands at
    // the time of the call. The text is copied into the report before the close, since it may
    // belong to db. Closing a null handle does nothing.
    auto fail = [&](const char* text) {
        Report report;
        report.number = kDatabaseMissing;
        report.state = 1;
        report.severity = 16;
        report.text = text;
        report.server = "sqlite";
        report.line = 1;
        if (handlers.message) handlers.message(report);
        sqlite3_close_v2(db);
        return nullptr;
    };
    if (rc != SQLITE_OK) return fail(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // A locked file is retried for up to 5 seconds before a statement fails as busy, which Fail
    // then reports as 1205.
    sqlite3_busy_timeout(db, 5000);
    // Names compare by case in every search, as on the server.
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    if (fresh) {
        const std::string schema(schema_sql);
        if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            // The message is copied before the close frees it, and db is set to null so that fail
            // does not close it a second time. Removing the file lets the next open find it
            // missing and apply the schema afresh, instead of taking a half-made database for an
            // existing one.
            const std::string why = sqlite3_errmsg(db);
            sqlite3_close_v2(db);
            db = nullptr;
            std::filesystem::remove(login.database, ec);
            return fail(why.c_str());
        }
    }
    return std::make_unique<SqliteConnection>(db, handlers);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PostgresSettings(const Login& login) {
    std::string host = login.server;
    std::string port;
    if (!host.empty() && host.front() != '/') {
        // Only a single colon separates a port. "db1:5433" becomes host "db1" and port "5433",
        // while "::1" has two colons and stays whole as an IPv6 address.
        if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
            port = host.substr(colon + 1);
            host.resize(colon);
        }
    }
    std::vector<std::pair<std::string, std::string>> settings = {
        {"host", host},
        {"dbname", login.database},
        {"application_name", login.application},
        {"client_encoding", "LATIN1"},
        {"options", "-c datestyle=ISO,YMD"},
        {"connect_timeout", "30"},
    };
    // Empty values are left out so that libpq falls back to its own defaults for them.
    if (!port.empty()) settings.emplace_back("port", port);
    if (!login.user.empty()) settings.emplace_back("user", login.user);
    if (!login.password.empty()) settings.emplace_back("password", login.password);
    // The port was cut off above, so "localhost:5433" is recognized here as "localhost".
    if (!IsLoopback(host) && !std::getenv("PGSSLMODE"))
        settings.emplace_back("sslmode", "verify-full");
    return settings;
}

void AppendNumber(std::string& out, double value) {
    char text[40];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    // The printf form is the fallback should to_chars fail; its 17 digits also read back as the
    // same value, though they are not the shortest.
    if (error == std::errc{}) {
        out.append(text, end);
        return;
    }
    const int n = std::snprintf(text, sizeof text, "%.17g", value);
    out.append(text, static_cast<std::size_t>(std::max(n, 0)));
}

bool ReadNumber(std::string_view text, double& value) {
    double read = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    // The whole text has to be used up: "1.5x" reads as 1.5 but stops before its end, so it is not
    // accepted here, and strtod below stops at the same place.
    if (error == std::errc{} && end == text.data() + text.size()) {
        value = read;
        return true;
    }
    // Spellings from_chars does not take ("Infinity", a leading "+"), as the C library reads.
    const std::string copy(text);
    char* stop = nullptr;
    read = std::strtod(copy.c_str(), &stop);
    // The empty text is refused separately because strtod would stop at its end and seem to have
    // read it all. Leading blanks pass, as strtod skips them, but trailing ones do not.
    if (copy.empty() || stop != copy.c_str() + copy.size()) return false;
    value = read;
    return true;
}

// One pass that remembers which quote it is inside. "a = ? and b = '?'" becomes "a = $1 and b =
// '?'". The numbers follow the order of the placeholders, which is the order of params.
std::string NumberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            // Only the same kind of quote closes the text, so a double quote inside single quotes
            // changes nothing. A doubled quote, as in 'it''s ?', closes and reopens at once, and
            // the "?" after it stays text.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++n);
            continue;
        }
        out += c;
    }
    return out;
}

int NumberOfSqlState(std::string_view sqlstate) {
    // Listed states go first, so "42703" gives 207 although its class "42" stands for 102. "42704"
    // is not listed and falls to its class, 102; "XX000" matches neither and gives 50000.
    for (const auto& s : kSqlStates)
        if (sqlstate == s.state) return s.number;
    for (const auto& s : kSqlStates)
        if (std::strlen(s.state) == 2 && sqlstate.substr(0, 2) == s.state) return s.number;
    return 50000;
}

std::unique_ptr<Connection> Open(const Login& login, const Handlers& handlers,
                                 std::string_view schema_sql) {
    // schema_sql serves SQLite only. A server database has to exist already, and a missing one is
    // told as kDatabaseMissing.
    if (login.server.empty()) return OpenSqlite(login, handlers, schema_sql);
    return OpenPostgres(login, handlers);
}

}  // namespace quorin::db
