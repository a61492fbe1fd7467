// WebPost over the runtime's HTTP port (platform/inet behind it: certificates and host names
// are always checked).
#include "utils/webpost/web_post.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>

#include "platform/inet/inet_port.h"
#include "portlib/http_port.h"

namespace quorin::utils {

namespace {

// The longest address taken.
constexpr std::size_t AddressLimit = 999;

}  // namespace

// Turns one address into a single HTTP get and reduces the outcome to a result code. WebPost has
// the scheme checked first, so an unknown one ends the call before the address is parsed or a
// connection is tried. The secure flag set by that check then decides whether the request uses
// HTTPS.
int CheckWebProtocol(const std::string& address, std::uint32_t& flags, std::string& error) {
    std::string scheme = address.substr(0, address.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (scheme == "HTTP") return 0;
    if (scheme == "HTTPS") {
        flags |= WebFlagSecure;
        return 0;
    }
    error = "Unknown Internet Protocol '" + scheme + "' in MQ Web location";
    return WebPostUnknownProtocol;
}

}  // namespace quorin::utils

extern "C" std::int32_t WebPost(const char* address) {
    using namespace quorin;
    if (address == nullptr) return utils::WebPostFailed;
    const std::string url = std::string(address).substr(0, utils::AddressLimit);
    std::uint32_t flags = utils::WebFlagReload | utils::WebFlagAscii;
    std::string error;
    if (utils::CheckWebProtocol(url, flags, error) != 0) return utils::WebPostUnknownProtocol;
    portlib::HttpRequest request;
    if (!portlib::HttpRequestOfUrl(url, request)) return utils::WebPostFailed;
    // Taken from the flag, so the letter case of the scheme in the address makes no difference.
    request.https = (flags & utils::WebFlagSecure) != 0;
    portlib::HttpSettings settings;
    settings.userAgent = utils::WebPostAgent;
    // One attempt only: a refused connection is reported at once.
    settings.connectRetries = 0;
    try {
        // The program's HTTP layer, or this library's own when the program set none.
        const portlib::HttpPort current = portlib::SetHttpPort(nullptr);
        // The setter is also the only way used here to read the port: it returns the previous one
        // and leaves none set, so the value goes straight back.
        portlib::SetHttpPort(current);
        if (current == nullptr) inet::InstallInetPort();
        const std::unique_ptr<portlib::HttpExchange> session = portlib::OpenHttpExchange(settings);
        std::string body;
        // The body is not looked at. A get that returns counts as opened, and one that throws ends
        // in the handler below.
        session->get(request, body);
    } catch (const std::exception&) {
        // The callers come through a C interface, so the exception is turned into a result here
        // and does not travel on.
        return utils::WebPostFailed;
    }
    return utils::WebPostOpened;
}
