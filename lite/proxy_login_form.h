// The proxy login form: what a person sees when a proxy asks the web client for credentials
// the settings file does not hold (or holds wrong). It shows the proxy's host, a user name
// filled in with the stored one and a hidden password; OK hands them to the request.
#pragma once

#include <string>

#include "lite/lite_settings.h"

namespace lite {

inline constexpr const char* ProxyLoginFormName = "frmProxyLogin";

// Shows the form modally for proxy; true (with the entered values) on OK.
bool ShowProxyLoginForm(const std::string& proxy, ProxyCredentials& credentials);

// Makes the form the HTTP channel's proxy login prompt, unless a prompt is installed already.
void InstallProxyLoginForm();

}  // namespace lite
