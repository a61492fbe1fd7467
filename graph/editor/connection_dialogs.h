// The connection dialog frmConnectionProperties (every connection setting, connect and
// disconnect at once) and the password dialog frmSessionPassword. Both exist only while shown.
#pragma once

#include <string>

namespace quorin::chart {

class QuorinConnection;

inline constexpr const char* ConnectionDialogName = "frmConnectionProperties";
inline constexpr const char* PasswordDialogName = "frmSessionPassword";
inline constexpr const char* TerminateQuestion =
    "This change can only be made by terminating the current connection.";

void RegisterConnectionDialogs();
// Edits the connection in the dialog, shown modally.
void ShowConnectionProperties(QuorinConnection& connection);
// The password dialog with "user@host" in its panel: true with the typed password (blanks
// trimmed) when the user chose OK and typed more than blanks.
bool AskSessionPassword(const std::string& user_at_host, std::string& password);

}  // namespace quorin::chart
