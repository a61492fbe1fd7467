/*
 * Hands the runtime a factory that builds a new Session per call, which throws Error when libcurl
 * cannot be loaded.
 */
#include "platform/inet/inet_port.h"

#include <memory>

#include "platform/inet/inet.h"
#include "portlib/http_port.h"

namespace inet {

namespace {

std::unique_ptr<quorin::portlib::HttpExchange> OpenSession(const SessionSettings& settings) {
    return std::make_unique<Session>(settings);
}

}  // namespace

void InstallInetPort() {
    quorin::portlib::SetHttpPort(OpenSession);
}

}  // namespace inet
