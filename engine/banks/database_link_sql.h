// The SQL functions of database banks (statements passed through as written, rows fetched,
// static data) and the driver's description of a connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// "SUCCEED" or "FAIL"; the messages are kept for SQLMSG.
std::string DatabaseSqlExec(int slot, std::string_view statement);
// "YES" with the row kept, or "NO".
std::string DatabaseSqlGetRow(int slot);
// The static data item of code and data type (at date when given): its text; a failure
// shows the driver's message and the rc line and clears the command status.
std::string DatabaseStaticData(int slot, std::string_view code, std::string_view data_type,
                               std::optional<std::string_view> date);
// The driver's one-line description of the connection.
std::string DatabaseConnectionText(int slot);

}  // namespace quorin
