// HTTP GET over libcurl for the programs' web clients: one session with its time-outs,
// proxy choice and certificate checks, one request at a time. Certificates and host names
// are always checked for HTTPS (the system store, or the file SSL_CERT_FILE names);
// redirects are never followed; credentials go in headers, never in the URL.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace inet {

enum class ProxyMode {
    Direct,  // no proxy, whatever the environment says
    Named,   // the proxy the settings name
    System,  // the environment's http_proxy, https_proxy and no_proxy
};

struct SessionSettings {
    std::string userAgent;
    long connectTimeoutMs = 300000;
    // The longest silence of the server once the request went out.
    long receiveTimeoutMs = 300000;
    // The longest a whole request may take, however steadily the server trickles its answer
    // (connecting and its retries included; the time a caller spends between start and
    // finish is not counted).
    long totalTimeoutMs = 1800000;
    int connectRetries = 3;
    ProxyMode proxyMode = ProxyMode::Direct;
    std::string proxy;  // host[:port] for ProxyMode::Named
    std::size_t pageLimit = std::size_t{64} << 20;
};

struct Request {
    bool https = true;
    std::string host;  // a name or address, optionally ending in ":port"
    std::string path;  // begins with "/"; already escaped
    std::string user;
    std::string password;
    bool proxyCredentials = false;  // send the proxy user and password below
    std::string proxyUser;
    std::string proxyPassword;
};

// The traffic of one request: 20 contacting, 21 connected, 30 sending, 31 sent,
// 40 receiving, 41 received.
using StatusHook = std::function<void(int code)>;

// A transport failure: libcurl's text, and the operating system's error number (0 when
// none) of the failed call.
class Error : public std::runtime_error {
  public:
    Error(const std::string& text, int systemError)
        : std::runtime_error(text), systemError_(systemError) {}
    int systemError() const { return systemError_; }

  private:
    int systemError_;
};

class Session {
  public:
    explicit Session(SessionSettings settings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionSettings& settings() const { return settings_; }

    // Sends one GET and reads the answer's body into `body`, returning the HTTP status (or
    // the proxy's on a refused tunnel). A status other than 2xx still returns, with `body`
    // left empty; throws Error when no answer came (refused, untrusted certificate,
    // time-out, a page over the limit). The string is emptied first but keeps its room, so a
    // caller that reads every page into one string does not grow it anew each time.
    long get(const Request& request, std::string& body, const StatusHook& hook = {});

    // The same GET in two steps, so that the caller can work while the server prepares its
    // answer: start sends the request (waiting only for the connection) and reports
    // nothing; finish reads the answer into `body` and returns or throws as get does. The
    // body, the request's strings and the hook are copied or must outlive the transfer;
    // a new start gives up a transfer not finished.
    void start(const Request& request, std::string& body, const StatusHook& hook = {});
    long finish();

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
