#include "portlib/http_port.h"

#include <atomic>

namespace quorin::portlib {

namespace {

std::atomic<HttpPort> installedPort{nullptr};

}  // namespace

HttpPort SetHttpPort(HttpPort port) {
    return installedPort.exchange(port);
}

std::unique_ptr<HttpExchange> OpenHttpExchange(const HttpSettings& settings) {
    const HttpPort port = installedPort.load();
    if (port == nullptr) throw HttpError("Cannot start the HTTP library", 0);
    return port(settings);
}

}  // namespace quorin::portlib
