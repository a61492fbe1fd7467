// What the SQL driver's routines share: the message buffer and pending code each connection
// keeps, the twenty connection slots, the rows a search or a pass-through leaves on a connection,
// and the statement helpers that keep every value bound. Not exported.
#pragma once

#include "dbdrivers/cvn_api.h"
#include "platform/db/db.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#ifndef CVNSQL_BUILD
#define CVNSQL_BUILD 1
#endif

namespace cvnsql {

namespace db = quorin::db;

inline constexpr const char* kDriverName = CVNSQL_BUILD == 3 ? "CvnSql3" : "CvnSql1";
inline constexpr int kSlots = 20;

// A message buffer and its pending code: each connection keeps its own, which the server's
// reports on that connection go to, so that a routine on one connection never shows or
// clears another's lines.
struct Messages {
    std::string buffer;
    int pending = 0;

    void Clear() {
        buffer.clear();
        pending = 0;
    }
    // Adds text (cut where the buffer is full) and makes code the pending code.
    void Append(std::string_view text, int code);
    // printf-style Append.
    void Appendf(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Puts the buffer into the caller's text, cut to size; gives the pending code.
    int CopyOut(char* err, int32_t size) const;
};

enum class RowsKind { none, search, passthrough };

// A series a series search listed: its number, the periods its header spans, and whether its
// values were fetched already.
struct ListedSeries {
    int32_t number = 0;
    int32_t periods = 0;
    bool fetched = false;
};

// A binary timestamp of PostgreSQL (microseconds since 2000-01-01) converted: whether it is a
// time of the contract and which, and that time's period of the frequency code last asked
// for (0 before any).
struct ConvertedTime {
    long long micros = 0;
    bool used = false;
    bool ok = false;
    CvnTimestamp time{};
    int code = 0;
    int period = 0;
};

struct Slot {
    std::unique_ptr<db::Connection> conn;
    bool in_use = false;
    std::string server, user, database;
    RowsKind kind = RowsKind::none;
    int search_type = 0;
    db::Result rows;
    std::size_t next_row = 0;
    Messages messages;  // of the last routine called on this connection
    // A transaction the caller opened over many calls (CvnBeginTransaction): the routines'
    // own transaction steps then do nothing, and a failed statement dooms it.
    bool in_transaction = false;
    bool transaction_failed = false;
    // On PostgreSQL inside the caller's transaction: the observations of new series held
    // back, lines of COPY's text format, sent by one COPY before the first statement of a
    // routine that may touch them and at the commit; dropped with the transaction.
    std::string held_observations;

    // On PostgreSQL, where each statement costs a round trip: the series the last series
    // search listed, in its order, and the values of several of them fetched by one statement
    // when the first is read (rows of SeriesNumber, ObsTimestamp, ObsValue; where each series'
    // rows lie in ahead_order), each handed out once. Any routine but a read drops them.
    std::vector<ListedSeries> listed;
    std::unordered_map<int32_t, std::size_t> listed_at;
    db::Result ahead;
    std::vector<std::size_t> ahead_order;  // ahead's rows by series, then time
    std::unordered_map<int32_t, std::pair<std::size_t, std::size_t>> ahead_rows;  // in order
    // Outside the caller's transaction, the listed series whose values were asked for by a
    // statement sent when the values before them came, and not received yet: the server
    // works on them while the engine takes in those before.
    std::vector<int32_t> coming;
    // The rows of the coming series once they have all come, taken in while the engine still
    // reads those before them so that the series after them are asked for at once: the
    // server works on the next while the engine reads.
    db::Result arrived;
    std::vector<int32_t> arrived_numbers;
    // The binary timestamps of values fetched ahead converted lately, by their microseconds
    // (as many as fit, each in its place): the series a command reads mostly share their
    // periods, and a conversion costs a dozen divisions.
    std::vector<ConvertedTime> converted;
    // A read's values from those fetched ahead, by their places, before they are handed out.
    std::vector<std::pair<int, std::uint64_t>> picked;

    void DropRows() {
        kind = RowsKind::none;
        rows = db::Result{};
        next_row = 0;
    }
    void DropListed() {
        listed.clear();
        listed_at.clear();
        ahead = db::Result{};
        ahead_order.clear();
        ahead_rows.clear();
        coming.clear();
        arrived = db::Result{};
        arrived_numbers.clear();
    }
};

// The slot of a connection in use, or null.
Slot* CheckConnection(int32_t connection);
// Checks the connection and clears its messages; for a connection not in use copies out
// "Invalid Handle" with 104 and sets rc.
Slot* Enter(int32_t connection, char* err, int32_t size, int& rc);

// Enter for a routine that sends statements: the rows a search or pass-through left on the
// connection are dropped, and unless the routine only reads, the listed series and the values
// fetched ahead for them; the observations held back are sent first. Null, with the reason
// copied out into rc, when they could not be.
Slot* EnterFresh(int32_t connection, char* err, int32_t size, int& rc, bool reads = false);
// EnterFresh for the routines that touch no stored observation: what is held back stays.
Slot* EnterHolding(int32_t connection, char* err, int32_t size, int& rc, bool reads = false);
// Takes the rows of the statement sent for the coming series and drops them, so that the
// connection runs another; those series are fetched again when read. A failure among them
// is not told: the statement was sent outside any transaction, so it changed nothing, and
// a read of one of them runs its own select, which tells what failed.
void DropComing(Slot& slot);
// Sends the observations held back by one COPY; false after the server's lines (the caller's
// transaction is then doomed).
bool SendHeldObservations(Slot& slot);
// The first steps of a reader: the connection checked, its rows dropped, the select run.
// Null after the reason was copied out into rc.
Slot* ReadRows(int32_t connection, std::string_view sql, const std::vector<db::Param>& params,
               db::Result& rows, char* err, int32_t size, int& rc);

// Runs a statement (binary: its cells in PostgreSQL's binary form); false after the handlers
// appended the server's lines (inside the caller's transaction, which the failure dooms).
bool Run(Slot& slot, std::string_view sql, const std::vector<db::Param>& params,
         db::Result* out = nullptr, bool binary = false);
// A routine's own transaction: begun, committed or rolled back, unless the caller's
// transaction holds the routine's statements (then Begin and Commit do nothing and Rollback
// only dooms the caller's transaction, which its end rolls back).
bool Begin(Slot& slot);
bool Commit(Slot& slot);
void Rollback(Slot& slot);

// Texts of the contract's buffers: at most max characters, to the first NUL.
std::string FixedText(const char* text, std::size_t max);
// A name as stored: at most 16 characters, trailing blanks dropped.
std::string StoredName(const char* name);
// Copies text into a caller's buffer of size bytes, cut to size - 1 and NUL-ended.
void PutText(char* buffer, int64_t size, std::string_view text);

std::string TimeText(const CvnTimestamp& t);
bool ParseTime(std::string_view text, CvnTimestamp& t);
bool ValidTime(const CvnTimestamp& t);
// Periods from first to last with the contract's messages for a negative count.
int CountObs(Messages& m, const CvnTimestamp& first, const CvnTimestamp& last, int code);

// Header and contents tables of an object type (1 to 5).
struct ObjectTables {
    const char* header;
    const char* contents;
    const char* key;
};
const ObjectTables* TablesOf(int type);
// The number of the named object (0 when none); false on a failure.
bool LookUpNumber(Slot& slot, int type, const std::string& name, const std::string& version,
                  const std::string* type_name, long long& number);

// A LIKE pattern's text with the escape character, "_" and "%" escaped.
std::string EscapeLike(std::string_view text);
// The condition that a name or version column meets the engine's name pattern; values go
// into params. Sets wildcard when the pattern holds one.
std::string NameCondition(db::Dialect dialect, const std::string& column, const char* pattern,
                          std::vector<db::Param>& params, bool* wildcard = nullptr);

std::string NowExpression(db::Dialect dialect);

}  // namespace cvnsql
