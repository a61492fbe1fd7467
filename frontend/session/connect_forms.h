// The connection forms: frmConnect (the kind of engine, its program and folder, the host login
// texts, the idle time-out), frmPassword, frmWorkDir and frmServerInfo, and the connect command
// that shows them. They read and write the login settings of WQUORIN.INI and the session.
#pragma once

#include <string>

#include "frontend/session/server_session.h"

namespace quorin::ui {
class Form;
}

namespace quorin::frontend {

inline constexpr const char* ConnectFormName = "frmConnect";
inline constexpr const char* PasswordFormName = "frmPassword";
inline constexpr const char* WorkDirFormName = "frmWorkDir";
inline constexpr const char* ServerInfoFormName = "frmServerInfo";
inline constexpr int LongestTimeoutMinutes = 500;

// Registers the four designs with the forms run time; the forms work on `session`.
void RegisterConnectForms(ServerSession& session);
// Fills frmConnect's boxes from the profile for the state of its Windows-only check box.
void LoadConnectSettings(ServerSession& session, ui::Form& form);
// frmConnect, then frmPassword for a host login; true when both answered "OK".
bool ShowConnectForms(ServerSession& session);
// The connect command of the main window: an attachment, else the forms and a connect.
void RunConnectCommand(ServerSession& session);
// The marker of a server type in the session information ("[WIN]", "[AIX]" ...).
std::string ServerTypeMarker(const ServerSession& session);

}  // namespace quorin::frontend
