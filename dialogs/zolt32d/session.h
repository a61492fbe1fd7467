// The session's forms: the Connect dialog and the logo. Their names, for scripts.
#pragma once

namespace quorin::dialogs {

inline constexpr const char* ConnectForm = "frmConnect";
inline constexpr const char* LogoForm = "frmLogo";
// How long the logo stays, in milliseconds of the forms' clock.
inline constexpr int LogoMilliseconds = 5000;

}  // namespace quorin::dialogs
