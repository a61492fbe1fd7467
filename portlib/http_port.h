// The runtime's way out to HTTP: the records of one GET and the exchange that sends it, an
// abstract class the program fills at its start with the HTTP layer of platform/
// (platform/inet/inet_port.h). The runtime includes no platform layer, so the web link asks
// this port for its session; a program that fills no port has a web link that fails at once,
// as one whose HTTP library cannot start.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorin::portlib {

enum class HttpProxyMode {
    Direct,  // no proxy, whatever the environment says
    Named,   // the proxy the settings name
    System,  // the environment's http_proxy, https_proxy and no_proxy
};

struct HttpSettings {
    std::string userAgent;
    long connectTimeoutMs = 300000;
    // The longest silence of the server once the request went out.
    long receiveTimeoutMs = 300000;
    // The longest a whole request may take, however steadily the server trickles its answer
    // (connecting and its retries included; the time a caller spends between start and
    // finish is not counted).
    long totalTimeoutMs = 1800000;
    int connectRetries = 3;
    HttpProxyMode proxyMode = HttpProxyMode::Direct;
    std::string proxy;  // host[:port] for HttpProxyMode::Named
    std::size_t pageLimit = std::size_t{64} << 20;
};

struct HttpRequest {
    bool https = true;
    std::string host;  // a name or address, optionally ending in ":port"
    std::string path;  // begins with "/"; already escaped
    std::string user;
    std::string password;
    bool proxyCredentials = false;  // send the proxy user and password below
    std::string proxyUser;
    std::string proxyPassword;
    bool http10 = false;  // sent as HTTP/1.0 rather than the library's choice
    std::string accept;   // the Accept header's value; none when empty
};

// The traffic of one request: 20 contacting, 21 connected, 30 sending, 31 sent,
// 40 receiving, 41 received.
using HttpStatusHook = std::function<void(int code)>;

// A transport failure: the HTTP library's text, and the operating system's error number (0
// when none) of the failed call.
class HttpError : public std::runtime_error {
  public:
    HttpError(const std::string& text, int systemError)
        : std::runtime_error(text), systemError_(systemError) {}
    int systemError() const { return systemError_; }

  private:
    int systemError_;
};

// One session with a server's connection kept between its requests, one request at a time.
class HttpExchange {
  public:
    virtual ~HttpExchange() = default;
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    virtual const HttpSettings& settings() const = 0;

    // Sends one GET and reads the answer's body into `body`, returning the HTTP status (or
    // the proxy's on a refused tunnel). A status other than 2xx still returns, with `body`
    // left empty; throws HttpError when no answer came (refused, untrusted certificate,
    // time-out, a page over the limit). The string is emptied first but keeps its room.
    virtual long get(const HttpRequest& request, std::string& body,
                     const HttpStatusHook& hook = {}) = 0;

    // The same GET in two steps, so that the caller can work while the server prepares its
    // answer: start sends the request (waiting only for the connection) and reports
    // nothing; finish reads the answer into `body` and returns or throws as get does. The
    // body, the request's strings and the hook are copied or must outlive the transfer;
    // a new start gives up a transfer not finished.
    virtual void start(const HttpRequest& request, std::string& body,
                       const HttpStatusHook& hook = {}) = 0;
    virtual long finish() = 0;

  protected:
    HttpExchange() = default;
};

// The request of an http:// or https:// URL (the scheme in any case); a URL without "://" is
// taken as http. False for another scheme, an empty host, or a user or password written in the
// URL: credentials travel in the request's header, never in the URL.
bool HttpRequestOfUrl(const std::string& url, HttpRequest& request);

// Makes a session with `settings`; throws HttpError when it cannot be had.
using HttpPort = std::unique_ptr<HttpExchange> (*)(const HttpSettings& settings);

// Fills the process's port (nullptr empties it); returns the one before.
HttpPort SetHttpPort(HttpPort port);

// A session through the process's port. Throws HttpError "Cannot start the HTTP library"
// when no port is filled, as the HTTP layer does when its library cannot start.
std::unique_ptr<HttpExchange> OpenHttpExchange(const HttpSettings& settings);

}  // namespace quorin::portlib
