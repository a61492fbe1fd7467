// The web client's settings file ZOLTLITE.INI: the service's pages and server, the debug
// switch and the proxy with its credentials. Every value is read from the file when it is
// needed and nothing is kept. A bare file name resolves to the user's configuration folder,
// the same file the add-in's proxy form writes; the file is replaced whole, owner-only.
#pragma once

#include <cstdint>
#include <string>

namespace lite {

inline constexpr const char* SettingsFile = "ZOLTLITE.INI";

// The web data service's host, and the former domain a stored host name may still carry.
inline constexpr const char* DefaultDataServer = "data.veltran.com";
inline constexpr const char* FormerDomain = "veltrandata.com";
inline constexpr const char* CurrentDomain = "veltran.com";

// Section [Remote], read each time a web session is created.
struct RemoteSettings {
    std::string index = "/remotex.asp";
    std::string link = "/link.asp";
    std::string receive = "/receive.asp";
    std::string banks = "/GetBanks.asp";
    std::string series = "/GetSeries.asp";
    std::string connect = "https";
    std::string path = "/ssl/FF2";
    std::int32_t version = 2;
    std::string server = DefaultDataServer;

    // Secure exactly when connect is "https" as written (case counts).
    bool Secure() const { return connect == "https"; }
};
RemoteSettings ReadRemoteSettings();

// A host name lower-cased, the former domain replaced by the current one.
std::string CurrentServerName(std::string host);

// [Options] Debug not 0.
bool ReadDebugSwitch();

// [Proxy] Proxy: the proxy of every request; empty for the environment's own settings.
std::string ReadProxyServer();

struct ProxyCredentials {
    std::string user;
    std::string password;  // unscrambled; a plain stored value stays as it is
};
ProxyCredentials ReadProxyCredentials();
// Stores both (the password scrambled) when neither is empty; false when the file cannot be
// written.
bool WriteProxyCredentials(const ProxyCredentials& credentials);

}  // namespace lite
