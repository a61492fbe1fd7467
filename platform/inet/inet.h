// HTTP GET over libcurl for the programs' web clients: one session with its time-outs,
// proxy choice and certificate checks, one request at a time. Certificates and host names
// are always checked for HTTPS (the system store, or the file SSL_CERT_FILE names);
// redirects are never followed; credentials go in headers, never in the URL.
#pragma once

#include <memory>
#include <string>

#include "portlib/http_port.h"

namespace inet {

// The records are the runtime's, so that the web link reaches this layer through its port.
using ProxyMode = quorin::portlib::HttpProxyMode;
using SessionSettings = quorin::portlib::HttpSettings;
using Request = quorin::portlib::HttpRequest;
using StatusHook = quorin::portlib::HttpStatusHook;
using Error = quorin::portlib::HttpError;

class Session final : public quorin::portlib::HttpExchange {
  public:
    explicit Session(SessionSettings settings);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionSettings& settings() const override { return settings_; }

    // Sends one GET and reads the answer's body into `body`, returning the HTTP status (or
    // the proxy's on a refused tunnel). A status other than 2xx still returns, with `body`
    // left empty; throws Error when no answer came (refused, untrusted certificate,
    // time-out, a page over the limit). The string is emptied first but keeps its room, so a
    // caller that reads every page into one string does not grow it anew each time.
    long get(const Request& request, std::string& body, const StatusHook& hook = {}) override;

    // The same GET in two steps, so that the caller can work while the server prepares its
    // answer: start sends the request (waiting only for the connection) and reports
    // nothing; finish reads the answer into `body` and returns or throws as get does. The
    // body, the request's strings and the hook are copied or must outlive the transfer;
    // a new start gives up a transfer not finished.
    void start(const Request& request, std::string& body, const StatusHook& hook = {}) override;
    long finish() override;

    // The URL of a request, without credentials.
    static std::string url(const Request& request);
    // Whether a host (with or without its port) is local: a name without a dot, which a
    // named proxy lets through directly.
    static bool localHost(const std::string& host);

  private:
    void begin();

    SessionSettings settings_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace inet
