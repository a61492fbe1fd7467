// Two small forms of the dialogs library: "Proxy Server", the proxy the light automation object
// sends its web requests through (section Proxy of ZOLTLITE.INI, the password scrambled), and
// "Veltran Web Databank Login", the web databank login. Passwords are shown masked.
#pragma once

#include <string>

namespace addin {

inline constexpr const char* kProxyFormName = "frmProxy";
inline constexpr const char* kLoginFormName = "frmQuorinLink";

// Shows the proxy form modally; its OK stores the settings, Cancel nothing.
void ShowProxyForm();
// Shows the login form filled with the three texts; on OK they receive the form's texts,
// trimmed, and the result is true; otherwise they are left as they came.
bool ShowLoginForm(std::string& user, std::string& password, std::string& billing);

}  // namespace addin
