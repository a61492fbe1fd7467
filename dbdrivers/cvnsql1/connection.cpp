// The SQL driver's library state and connections: the error and message handlers, which
// write to the messages of the connection they serve, the slots, connect and disconnect, the
// transaction steps and the helpers every other routine of the driver uses.
#include "dbdrivers/calendar.h"
#include "dbdrivers/cvnsql1/sql_driver.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace cvnsql {

// CvnConnect hands this to db::Open with each login, whichever database the login names.
extern const char* const kSqliteSchema;

namespace {

// The handle a caller holds is an index into this array. It has static storage and does not move,
// which the handlers made in CvnConnect need: they keep a reference to the messages of their slot.
std::array<Slot, kSlots>& Slots() {
    static std::array<Slot, kSlots> slots;
    return slots;
}

// Server errors become the pending code only when none is pending yet, so the result of a
// call is its first error while every report stays in the buffer.
void OnError(Messages& m, const db::Report& r) {
    if (m.pending == 0) m.pending = r.number;
    // Append stores whatever code it is given, so passing m.pending is what keeps the first error.
    // With 2627 pending, a later 229 adds its lines and leaves 2627.
    m.Appendf(m.pending, "SQL DB ERR %i severity=%i %s\n", r.number, r.severity, r.text.c_str());
    m.Append("           SQL Command will be aborted\n", m.pending);
}

void OnMessage(Messages& m, const db::Report& r) {
    // A report without a positive number and severity is a notice: it is written to the buffer and
    // leaves the code of the call as it was.
    const bool aborts = r.number > 0 && r.severity > 0;
    if (aborts && m.pending == 0) m.pending = r.number;
    m.Appendf(m.pending, "SQL MSG %i state=%i severity=%i server '%s' proc '%s' line=%i\n",
              r.number, r.state, r.severity, r.server.c_str(), r.procedure.c_str(), r.line);
    m.Appendf(m.pending, "        %s\n", r.text.c_str());
    if (aborts) m.Append("        SQL Command will be aborted\n", m.pending);
}

}  // namespace

// The code replaces the pending one unconditionally, so a caller that only wants to add a line has
// to pass the pending code back in.
void Messages::Append(std::string_view text, int code) {
    // The text is held to 9,999 characters, which with the terminator fills a caller's buffer of
    // 10,000. The inner minimum keeps the unsigned subtraction from wrapping: 9,990 characters
    // leave room for 9, a full buffer for 0.
    const std::size_t room = CVN_MESSAGE_BUFFER_SIZE - 1 -
                             std::min<std::size_t>(buffer.size(), CVN_MESSAGE_BUFFER_SIZE - 1);
    buffer.append(text.substr(0, room));
    pending = code;
}

void Messages::Appendf(int code, const char* format, ...) {
    // One formatted piece is cut to 2,047 characters by vsnprintf before it reaches the buffer.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Append(text, code);
}

// Copying leaves the buffer and the code in place, so CvnQInternalCode can give them out again
// after the call.
int Messages::CopyOut(char* err, int32_t size) const {
    PutText(err, size, buffer);
    return pending;
}

Slot* CheckConnection(int32_t connection) {
    // The range is tested before the slot is looked at, since the number comes straight from the
    // caller.
    if (connection >= 0 && connection < kSlots && Slots()[connection].in_use)
        return &Slots()[connection];
    return nullptr;
}

namespace {

// A bad handle has no slot whose messages could take the line, so a local buffer carries it to the
// caller. The 104 is CVN_BAD_HANDLE.
int InvalidHandle(int32_t connection, char* err, int32_t size) {
    Messages invalid;
    invalid.Appendf(104, "Invalid Handle %i for %s\n", connection, kDriverName);
    return invalid.CopyOut(err, size);
}

}  // namespace

// Clears the messages of the previous call, so that what a routine returns is its own. On null, rc
// and err already hold the answer; on success rc is left alone.
Slot* Enter(int32_t connection, char* err, int32_t size, int& rc) {
    Slot* slot = CheckConnection(connection);
    if (!slot) {
        rc = InvalidHandle(connection, err, size);
        return nullptr;
    }
    slot->messages.Clear();
    return slot;
}

// Ends the rows of the previous statement but leaves held-back observations unsent, unlike
// EnterFresh. Unless the caller says it reads, the listed series and the values asked for ahead go
// too, because a write could make them stale.
Slot* EnterHolding(int32_t connection, char* err, int32_t size, int& rc, bool reads) {
    Slot* slot = Enter(connection, err, size, rc);
    if (slot) slot->DropRows();
    if (slot && !reads) {
        DropComing(*slot);
        slot->DropListed();
    }
    return slot;
}

void DropComing(Slot& slot) {
    if (slot.conn && slot.conn->Outstanding()) {
        // The outstanding result has to be taken off the connection before another statement can
        // run. An error in it belongs to a fetch nobody waits for any more, so the messages are
        // put back as they were.
        const Messages kept = slot.messages;
        db::Result dropped;
        slot.conn->Receive(dropped);
        slot.messages = kept;
    }
    // The series whose values were on the way are marked as not fetched, so that a later read does
    // not count on rows just thrown away. A number no longer listed is skipped.
    for (int32_t number : slot.coming)
        if (const auto at = slot.listed_at.find(number); at != slot.listed_at.end())
            slot.listed[at->second].fetched = false;
    slot.coming.clear();
}

// Sends the held-back observations before the routine's own statements, which therefore see them
// as written. If the send fails the routine gets null and must return rc without running.
Slot* EnterFresh(int32_t connection, char* err, int32_t size, int& rc, bool reads) {
    Slot* slot = EnterHolding(connection, err, size, rc, reads);
    if (slot && !SendHeldObservations(*slot)) {
        rc = slot->messages.CopyOut(err, size);
        return nullptr;
    }
    return slot;
}

bool SendHeldObservations(Slot& slot) {
    if (slot.held_observations.empty()) return true;
    // The rows leave the slot before they are sent, so a batch that fails is not sent a second
    // time. The explicit clear is needed because a moved-from string has no specified content.
    const std::string rows = std::move(slot.held_observations);
    slot.held_observations.clear();
    DropComing(slot);
    db::Result r;
    if (slot.conn->CopyIn("COPY SeriesObs (SeriesNumber, ObsTimestamp, ObsValue) FROM STDIN", rows,
                          r))
        return true;
    Messages& m = slot.messages;
    // A server error keeps its number as the code; a failure without one becomes -1. Inside a
    // caller's transaction it also dooms the commit.
    m.Append("obs dbsqlexec failure\n", m.pending ? m.pending : -1);
    if (slot.in_transaction) slot.transaction_failed = true;
    return false;
}

// Enters, sends what is held back and runs one query. Null means that rc and err are complete and
// the caller has only to return rc.
Slot* ReadRows(int32_t connection, std::string_view sql, const std::vector<db::Param>& params,
               db::Result& rows, char* err, int32_t size, int& rc) {
    Slot* slot = EnterFresh(connection, err, size, rc);
    if (slot && !Run(*slot, sql, params, &rows)) {
        rc = slot->messages.CopyOut(err, size);
        return nullptr;
    }
    return slot;
}

// The driver's statements in these routines pass through here, because two things must go with
// them: results asked for ahead are dropped first, and a failure inside a caller's transaction is
// remembered. A null out discards the rows.
bool Run(Slot& slot, std::string_view sql, const std::vector<db::Param>& params, db::Result* out,
         bool binary) {
    db::Result scratch;
    db::Result& rows = out ? *out : scratch;
    DropComing(slot);
    const bool ok = binary ? slot.conn->ExecuteBinary(sql, params, rows)
                           : slot.conn->Execute(sql, params, rows);
    if (!ok && slot.in_transaction) slot.transaction_failed = true;
    return ok;
}

// Inside a caller's transaction this sends nothing and reports success, so a writing routine can
// use the same Begin, Commit and Rollback steps in both cases. For the same reason in_transaction
// may be set only after the real BEGIN.
bool Begin(Slot& slot) {
    if (slot.in_transaction) return true;
    const bool ok =
        Run(slot, slot.conn->dialect() == db::Dialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN", {});
    if (!ok) {
        Messages& m = slot.messages;
        m.Append("Begin Transaction Failed\n", m.pending ? m.pending : -1);
    }
    return ok;
}

// Sends COMMIT only when in_transaction is clear, so CvnCommitTransaction must clear the flag
// before it calls this.
bool Commit(Slot& slot) {
    if (slot.in_transaction) return true;
    if (Run(slot, "COMMIT", {})) return true;
    Messages& m = slot.messages;
    m.Appendf(m.pending ? m.pending : -1, "Commit Transaction Failed (dbresults rc=%i)\n", 0);
    return false;
}

// Undoes a routine's own transaction, or dooms the caller's when one is open. The first failure
// stays the result even if ROLLBACK fails as well.
void Rollback(Slot& slot) {
    Messages& m = slot.messages;
    const int failure = m.pending;
    const int code = failure ? failure : -1;
    m.Append("Rolling back transaction(s)...\n", code);
    if (slot.in_transaction) {
        // Statements of the caller's transaction may stand before this routine's: all of it
        // goes when the caller ends it.
        slot.transaction_failed = true;
    } else if (!Run(slot, "ROLLBACK", {})) {
        m.Append("Rollback Transaction Failed\n", code);
    }
    // The code ends up nonzero in either case: the pending one, or -1 when nothing was pending. A
    // routine that rolls back therefore cannot report success.
    m.pending = code;
}

// strnlen stops at max, so a full field without a terminator is not read past its end. Null gives
// an empty text.
std::string FixedText(const char* text, std::size_t max) {
    if (!text) return {};
    return std::string(text, strnlen(text, max));
}

// Takes at most 16 characters and drops trailing blanks, so "GDP   " and "GDP" name the same
// object.
std::string StoredName(const char* name) {
    std::string s = FixedText(name, CVN_NAME_SIZE - 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Cuts the text to fit and terminates it: a size of 8 takes seven characters. A null buffer or a
// size below 1 writes nothing.
void PutText(char* buffer, int64_t size, std::string_view text) {
    if (!buffer || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Four-digit years and two-digit parts make the order of the texts the order of the times, and
// give the layout ParseTime reads.
std::string TimeText(const CvnTimestamp& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

bool ParseTime(std::string_view text, CvnTimestamp& t) {
    // Both databases give "YYYY-MM-DD HH:MM:SS"; read it by position, as headers come by
    // the hundred.
    static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    // Text after the first 19 characters is ignored. The length test comes first because the
    // others index up to position 16 and the digit loop up to 18.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return false;
    for (int at : kDigits)
        if (text[at] < '0' || text[at] > '9') return false;
    // Reads n digits from a position already known to hold digits: "04" at 5 gives 0, then 0 * 10
    // + 4 = 4.
    auto number = [&](int at, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i)
            v = v * 10 + (text[at + i] - '0');
        return v;
    };
    const CvnTimestamp r{number(0, 4),  number(5, 2),  number(8, 2),
                         number(11, 2), number(14, 2), number(17, 2)};
    // Digits in the right places can still name no day, such as 1990-02-30. On false, t keeps its
    // old value.
    if (!ValidTime(r)) return false;
    t = r;
    return true;
}

// The month is tested before the day, so DaysInMonth is asked only about months 1 to 12.
bool ValidTime(const CvnTimestamp& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= cvn::DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 &&
           t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Counts the periods from first to last, both included. May 1990 is monthly period 1084 and
// February 1081, so a range from May back to February gives 1081 - 1084 + 1 = -2.
int CountObs(Messages& m, const CvnTimestamp& first, const CvnTimestamp& last, int code) {
    const int p1 = cvn::day2per(first, code);
    const int p2 = cvn::day2per(last, code);
    const int count = p2 - p1 + 1;
    // The lines are added under the code already pending, so the caller has to turn a negative
    // count into a failure itself.
    if (count < 0) {
        m.Appendf(m.pending, "CountObs failure, result = %i\n", count);
        m.Appendf(m.pending, "#1 day2per %i/%i/%i freq=%i per=%i\n", first.month, first.day,
                  first.year, code, p1);
        m.Appendf(m.pending, "#2 day2per %i/%i/%i freq=%i per=%i\n", last.month, last.day,
                  last.year, code, p2);
    }
    return count;
}

// Both forms give local time in whole seconds; without 'localtime' SQLite would answer in UTC.
std::string NowExpression(db::Dialect dialect) {
    return dialect == db::Dialect::sqlite ? "datetime('now', 'localtime')" : "LOCALTIMESTAMP(0)";
}

namespace {

constexpr std::size_t kLoginPartLength = CVN_LOGIN_PART_SIZE - 1;

// Splits "server\user\password\database": the database runs to the first blank after the
// third backslash. Empty when it could; else why not: fewer than three backslashes, or a part
// longer than 99 characters, which cut would name another server or database.
std::string SplitLogin(const char* text, db::Login& login) {
    const std::string expecting =
        std::string(kDriverName) + " login error: expecting sid\\uid\\pw\\db";
    if (!text) return expecting;
    std::string s(text);
    std::string parts[3];
    std::size_t at = 0;
    // Takes the text before each of the first three backslashes, so "srv\me\pw\main extra" gives
    // srv, me, pw and then main. Parts may be empty, and a later backslash stays in the database.
    for (auto& part : parts) {
        const std::size_t slash = s.find('\\', at);
        if (slash == std::string::npos) return expecting;
        part = s.substr(at, slash - at);
        at = slash + 1;
    }
    std::string database = s.substr(at);
    if (auto blank = database.find(' '); blank != std::string::npos) database.resize(blank);
    for (const std::string* part : {&parts[0], &parts[1], &parts[2], &database})
        if (part->size() > kLoginPartLength)
            return std::string(kDriverName) + " login error: a part of the login is longer than " +
                   std::to_string(kLoginPartLength) + " characters";
    login.server = parts[0];
    login.user = parts[1];
    login.password = parts[2];
    login.database = database;
    login.application = kDriverName;
    return {};
}

bool AnyInUse() {
    for (const Slot& s : Slots())
        if (s.in_use) return true;
    return false;
}

}  // namespace

}  // namespace cvnsql

using namespace cvnsql;

extern "C" {

CVN_EXPORT int32_t CvnConnect(int32_t* connection, const char*, const char* connectString,
                              char* errBuff, int32_t errBuffSize) {
    // Until a slot is found there are no messages to write to, so the refusals below go straight
    // to the caller's buffer.
    PutText(errBuff, errBuffSize, "");
    db::Login login;
    if (const std::string refused = SplitLogin(connectString, login); !refused.empty()) {
        PutText(errBuff, errBuffSize, refused);
        return CVN_BAD_LOGIN;
    }
    Slot* slot = nullptr;
    int index = 0;
    // Takes the lowest free slot, so a handle is given out again after its connection is closed.
    for (; index < kSlots; ++index) {
        if (!Slots()[index].in_use) {
            slot = &Slots()[index];
            break;
        }
    }
    if (!slot) {
        PutText(errBuff, errBuffSize,
                std::string(kDriverName) + " error: no more SQL logins available");
        return CVN_NO_FREE_SLOT;
    }
    Messages& m = slot->messages;
    m.Clear();
    // The handlers write to this connection's messages whatever routine runs on it.
    const db::Handlers handlers{[&m](const db::Report& r) { OnError(m, r); },
                                [&m](const db::Report& r) { OnMessage(m, r); }};
    slot->conn = db::Open(login, handlers, kSqliteSchema);
    if (!slot->conn) {
        int rc = m.CopyOut(errBuff, errBuffSize);
        if (rc == db::kDatabaseMissing) {
            m.Appendf(rc, "Invalid db '%s'\n", login.database.c_str());
            rc = m.CopyOut(errBuff, errBuffSize);
        } else {
            // An open that failed without a server number still has to answer with something other
            // than 0.
            if (rc == 0) m.pending = rc = CVN_FAILED;
            m.Append("dbopen() failure\n", rc);
        }
        return rc;
    }
    // Marked in use only after the open succeeded, so a failed connect leaves the slot free. The
    // resets after it remove what an earlier connection left in the slot.
    slot->in_use = true;
    slot->in_transaction = false;
    slot->transaction_failed = false;
    slot->held_observations.clear();
    slot->server = login.server;
    slot->user = login.user;
    slot->database = login.database;
    slot->DropRows();
    slot->DropListed();
    if (connection) *connection = index;
    // Passing 0 makes the result a success, whatever notices arrived during the open.
    m.Appendf(0, "Connected to SQL Server '%s' db='%s' userid='%s'\n", login.server.c_str(),
              login.database.c_str(), login.user.c_str());
    return m.CopyOut(errBuff, errBuffSize);
}

// Held-back observations are discarded here, not sent: they belong to a transaction that closing
// undoes.
CVN_EXPORT int32_t CvnDisconnect(int32_t connection, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = Enter(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    // Closing the connection rolls back a transaction still open on it.
    slot->held_observations.clear();
    slot->conn.reset();
    slot->in_use = false;
    slot->in_transaction = false;
    slot->DropRows();
    slot->DropListed();
    (void)AnyInUse();
    // The slot keeps its messages and its login names after it is released, which is what the
    // closing line is built from.
    Messages& m = slot->messages;
    m.Appendf(m.pending, "Disconnected from SQL Server '%s' db='%s' userid='%s'\n",
              slot->server.c_str(), slot->database.c_str(), slot->user.c_str());
    return m.CopyOut(errBuff, errBuffSize);
}

// Drops unread rows and the listed series. A transaction stays open and its held-back observations
// stay held.
CVN_EXPORT int32_t CvnResetConnection(int32_t connection, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = Enter(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    DropComing(*slot);
    slot->DropRows();
    slot->DropListed();
    return slot->messages.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnQConnection(int32_t connection, char* description, int32_t size,
                                  char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = Enter(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    // The password is shown as an asterisk. The text can be asked for in the middle of a search,
    // since Enter leaves unread rows alone.
    const std::string text = std::string(CVNSQL_BUILD == 3 ? "CvnSql3:" : "CvnSql1(beta):") +
                             slot->server + "\\" + slot->user + "\\*\\" + slot->database;
    PutText(description, size, text);
    return slot->messages.CopyOut(errBuff, errBuffSize);
}

// The messages of the routine called last on this connection, and its code.
CVN_EXPORT int32_t CvnQInternalCode(int32_t connection, char* errBuff, int32_t errBuffSize) {
    // Looks the slot up without Enter, which would clear the very messages asked for.
    const Slot* slot = CheckConnection(connection);
    if (!slot) {
        InvalidHandle(connection, errBuff, errBuffSize);
        return 0;
    }
    return slot->messages.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnBeginTransaction(int32_t connection, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (slot->in_transaction) {
        m.Append("A transaction is already open on this connection\n", -1);
    } else if (Begin(*slot)) {
        // The flag is set after Begin, which sends no statement once it is set. A second begin is
        // refused with -1 and leaves the open transaction as it was.
        slot->in_transaction = true;
        slot->transaction_failed = false;
    }
    return m.CopyOut(errBuff, errBuffSize);
}

}  // extern "C"

namespace {

// The connection of a call that ends its open transaction, the transaction marked as ended;
// null with the call's answer in rc when the handle is bad or no transaction is open.
Slot* EndTransaction(int32_t connection, char* errBuff, int32_t errBuffSize, int& rc, bool commit) {
    // EnterFresh would send the held-back rows even for a rollback, so the entry here leaves them
    // and the commit branch below sends them.
    Slot* slot = EnterHolding(connection, errBuff, errBuffSize, rc);
    if (!slot) return nullptr;
    if (!slot->in_transaction) {
        slot->messages.Append("No transaction is open on this connection\n", -1);
        rc = slot->messages.CopyOut(errBuff, errBuffSize);
        return nullptr;
    }
    // A commit sends what is held back first: its failure dooms the transaction.
    if (commit && !slot->transaction_failed) SendHeldObservations(*slot);
    slot->held_observations.clear();
    // Cleared after the send, whose failure is recorded only while the flag is set, and before
    // Commit or Rollback, which send nothing while it is set.
    slot->in_transaction = false;
    return slot;
}

}  // namespace

extern "C" {

// A doomed transaction is rolled back and answers -1; so does a good one whose COMMIT fails,
// unless the server gave a number.
CVN_EXPORT int32_t CvnCommitTransaction(int32_t connection, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EndTransaction(connection, errBuff, errBuffSize, rc, true);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (slot->transaction_failed) {
        m.Append("A statement of the transaction failed\n", -1);
        Rollback(*slot);
    } else if (!Commit(*slot)) {
        Rollback(*slot);
    }
    return m.CopyOut(errBuff, errBuffSize);
}

// Undoing a doomed transaction is a success: the earlier failure was reported by its own call, and
// the code here tells of the ROLLBACK alone.
CVN_EXPORT int32_t CvnRollbackTransaction(int32_t connection, char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EndTransaction(connection, errBuff, errBuffSize, rc, false);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (!Run(*slot, "ROLLBACK", {}))
        m.Append("Rollback Transaction Failed\n", m.pending ? m.pending : -1);
    return m.CopyOut(errBuff, errBuffSize);
}

}  // extern "C"
