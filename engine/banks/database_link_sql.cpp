// SQL passed through to a database bank's driver, and its description of the connection.
#include "banks/database_link_sql.h"

#include <vector>

#include "banks/database_link_headers.h"
#include "banks/database_link_library.h"
#include "banks/database_link_search.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"

namespace quorin {

using namespace dblink;

// Sends the user's SQL, static data requests and a request for a connection description to a
// database bank's driver, and turns its result codes into answers. Each function looks up the bank
// first and the routine table second, so an empty slot and an unavailable driver take the same
// early return. The statement and row functions leave their texts in DatabaseLink for later
// questions, each call replacing the messages of the one before; the other two return the text
// itself.
std::string DatabaseSqlExec(int slot, std::string_view statement) {
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return "FAIL";
    // A view need not end in a NUL, and the driver takes a C string.
    const std::string text(statement);
    // The user's statement may add, remove or rename series, in any bank of that database.
    ForgetSeriesDirectories(0);
    message_buffer messages;
    const std::int32_t result =
        r->sql_exec(bank->connection, text.c_str(), messages.data(), messages.size());
    // The result passed is 0 even when the statement failed: the failure is told by FAIL and the
    // kept messages, and the command goes on.
    ShowMessages(0, messages);
    DatabaseLink.sql_messages.assign(messages.ended());
    return result == 0 ? "SUCCEED" : "FAIL";
}

std::string DatabaseSqlGetRow(int slot) {
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    // Cleared before the checks, so that an answer of NO never leaves an earlier row behind.
    DatabaseLink.sql_row.clear();
    if (r == nullptr) return "NO";
    std::vector<char> row(DatabaseMessageSize, '\0');
    message_buffer messages;
    const std::int32_t result = r->sql_row(bank->connection, row.data(), DatabaseMessageSize,
                                           messages.data(), messages.size());
    DatabaseLink.sql_messages.assign(messages.ended());
    if (result != 0) return "NO";
    // A row that fills the whole buffer may carry no NUL; this one keeps the assign below inside
    // it.
    row.back() = '\0';
    DatabaseLink.sql_row.assign(row.data());
    return "YES";
}

std::string DatabaseStaticData(int slot, std::string_view code, std::string_view data_type,
                               std::optional<std::string_view> date) {
    // A command that has already failed asks the driver nothing and gets an empty text.
    if (CommandStatus == 0) return {};
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) {
        ReportCommandError("NODBLINK");
        return {};
    }
    const std::string code_text(code);
    const std::string type_text(data_type);
    std::vector<char> result(DatabaseMessageSize, '\0');
    message_buffer messages;
    std::int32_t rc = 0;
    if (date.has_value()) {
        const std::string date_text(*date);
        rc = r->static_data_dated(bank->connection, result.data(), DatabaseMessageSize,
                                  code_text.c_str(), type_text.c_str(), date_text.c_str(),
                                  messages.data(), messages.size());
    } else {
        rc = r->static_data(bank->connection, result.data(), DatabaseMessageSize, code_text.c_str(),
                            type_text.c_str(), messages.data(), messages.size());
    }
    if (rc != 0) {
        ShowMessages(rc, messages);
        Fail(date.has_value() ? "CvnGetStaticDataDated" : "CvnGetStaticData", rc);
        return {};
    }
    // The length is bounded by the buffer, so a text without a NUL ends at its last byte.
    return std::string(result.data(), TextLengthToNul(result.data(), result.size()));
}

std::string DatabaseConnectionText(int slot) {
    const bank_type* bank = DatabaseBank(slot);
    const cvn_routines* r = bank != nullptr ? Routines() : nullptr;
    if (r == nullptr) return {};
    std::vector<char> text(DatabaseMessageSize, '\0');
    message_buffer messages;
    const std::int32_t result = r->describe(bank->connection, text.data(), DatabaseMessageSize,
                                            messages.data(), messages.size());
    // A failure is shown but does not end the function: what the driver wrote, or an empty text,
    // is still returned.
    ShowMessages(result, messages);
    return std::string(text.data(), TextLengthToNul(text.data(), text.size()));
}

}  // namespace quorin
