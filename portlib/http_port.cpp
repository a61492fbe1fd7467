#include "portlib/http_port.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace quorin::portlib {

namespace {

std::atomic<HttpPort> installedPort{nullptr};

}  // namespace

HttpPort SetHttpPort(HttpPort port) {
    return installedPort.exchange(port);
}

bool HttpRequestOfUrl(const std::string& url, HttpRequest& request) {
    std::string rest = url;
    request.https = false;
    const std::size_t scheme_end = url.find("://");
    if (scheme_end != std::string::npos) {
        std::string scheme = url.substr(0, scheme_end);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (scheme != "HTTP" && scheme != "HTTPS") return false;
        request.https = scheme == "HTTPS";
        rest = url.substr(scheme_end + 3);
    }
    const std::size_t slash = rest.find('/');
    request.host = rest.substr(0, slash);
    request.path = slash == std::string::npos ? "/" : rest.substr(slash);
    return !request.host.empty() && request.host.find('@') == std::string::npos;
}

std::unique_ptr<HttpExchange> OpenHttpExchange(const HttpSettings& settings) {
    const HttpPort port = installedPort.load();
    if (port == nullptr) throw HttpError("Cannot start the HTTP library", 0);
    return port(settings);
}

}  // namespace quorin::portlib
