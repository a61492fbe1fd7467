/*
 * Reads the client's settings from the profile file and writes the proxy credentials back to it.
 * Texts go through one reader that puts a default in place of a missing or empty value; numbers
 * come straight from the profile call with their own default. The server name is also brought to
 * the current domain. The proxy password is stored scrambled with the user name as key, so reading
 * and writing must use the same name.
 */
#include "lite/lite_settings.h"

#include <cctype>
#include <vector>

#include "lite/password_scrambler.h"
#include "platform/profile/profile.h"

namespace lite {
namespace {

namespace profile = quorin::platform;

// The value of key, or fallback when the file has none or an empty one.
std::string ReadText(const char* section, const char* key, const char* fallback,
                     std::uint32_t size) {
    // The size is both the buffer's length and the limit given to the profile call; the zero fill
    // keeps the text terminated.
    std::vector<char> buffer(size, '\0');
    profile::GetPrivateProfileString(section, key, "", buffer.data(), size, SettingsFile);
    std::string value = buffer.data();
    return value.empty() ? std::string(fallback) : value;
}

constexpr std::uint32_t RemoteSize = 255;
constexpr std::uint32_t ProxySize = 1024;

}  // namespace

std::string CurrentServerName(std::string host) {
    // The search below compares exact characters, so lower-casing comes first:
    // "Data.VeltranData.com:8443" matches at 5 and becomes "data.veltran.com:8443", port kept. The
    // cast is needed because tolower is undefined for negative values.
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string former = FormerDomain;
    const std::size_t at = host.find(former);
    if (at != std::string::npos) host.replace(at, former.size(), CurrentDomain);
    return host;
}

RemoteSettings ReadRemoteSettings() {
    RemoteSettings s;
    // The defaults are the struct's own initial values, passed as the fallback, so they stand in
    // one place.
    s.index = ReadText("Remote", "index", s.index.c_str(), RemoteSize);
    s.link = ReadText("Remote", "link", s.link.c_str(), RemoteSize);
    s.receive = ReadText("Remote", "receive", s.receive.c_str(), RemoteSize);
    s.banks = ReadText("Remote", "banks", s.banks.c_str(), RemoteSize);
    s.series = ReadText("Remote", "series", s.series.c_str(), RemoteSize);
    s.connect = ReadText("Remote", "connect", s.connect.c_str(), RemoteSize);
    s.path = ReadText("Remote", "path", s.path.c_str(), RemoteSize);
    s.version = profile::GetPrivateProfileInt("Remote", "version", s.version, SettingsFile);
    s.server = CurrentServerName(ReadText("Remote", "server", s.server.c_str(), RemoteSize));
    return s;
}

bool ReadDebugSwitch() {
    return profile::GetPrivateProfileInt("Options", "Debug", 0, SettingsFile) != 0;
}

std::string ReadProxyServer() {
    return ReadText("Proxy", "Proxy", "", ProxySize);
}

ProxyCredentials ReadProxyCredentials() {
    ProxyCredentials c;
    // The name must be read first, as it is the key for the password.
    c.user = ReadText("Proxy", "Username", "", ProxySize);
    c.password = UnprotectPassword(ReadText("Proxy", "Password", "", ProxySize), c.user);
    return c;
}

bool WriteProxyCredentials(const ProxyCredentials& credentials) {
    // Having nothing complete to store counts as success and leaves the file as it was.
    if (credentials.user.empty() || credentials.password.empty()) return true;
    const std::string stored = ProtectPassword(credentials.password, credentials.user);
    return profile::WritePrivateProfileString("Proxy", "Username", credentials.user.c_str(),
                                              SettingsFile) &&
           profile::WritePrivateProfileString("Proxy", "Password", stored.c_str(), SettingsFile);
}

}  // namespace lite
