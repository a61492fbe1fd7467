// The light automation object's HTTP channel: one connection to one server, GET requests of
// a path with its query, the whole reply kept in memory, and the readers that pick tags and
// values out of it. A proxy that asks for credentials gets the stored ones of ZOLTLITE.INI,
// then once those of the proxy login prompt. Certificates are always checked: a server that
// cannot be trusted fails the request.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lite/lite_settings.h"

namespace inet {
class Session;
}

namespace lite {

// Shows one message of the web client; none installed: standard error. Returns the one before.
using MessagePresenter = std::function<void(const std::string& text)>;
MessagePresenter SetWebMessagePresenter(MessagePresenter presenter);
void ShowWebMessage(const std::string& text);

// Asks the user for a proxy's user name and password, filled in beforehand with the stored
// ones; true once the user confirms. None installed: no one can answer. Returns the one before.
using ProxyLoginPrompt = std::function<bool(ProxyCredentials& credentials)>;
ProxyLoginPrompt SetProxyLoginPrompt(ProxyLoginPrompt prompt);

// The text of an HTTP status, "Unknown HTML error %d" for one not in the table.
std::string HttpStatusText(long code);

class HttpChannel {
  public:
    // Opens the channel to server (a host name, optionally ending in ":port"): reads the
    // debug switch and the proxy from ZOLTLITE.INI and starts the HTTP session.
    HttpChannel(std::string agent, std::string server, bool secure);
    ~HttpChannel();
    HttpChannel(const HttpChannel&) = delete;
    HttpChannel& operator=(const HttpChannel&) = delete;

    bool Opened() const { return session_ != nullptr; }
    bool Secure() const { return secure_; }
    bool Debug() const { return debug_; }

    // The service's user and password, sent as the HTTP authentication of every request and
    // only over TLS; never part of a path.
    void SetLogin(std::string user, std::string password);

    // One GET of path (page and query, already escaped); true when a reply with status 200
    // was read whole.
    bool Get(std::string_view path);

    const std::string& Reply() const { return reply_; }
    bool ReplyReady() const { return ready_; }
    // Makes text the reply to search, from its start.
    void Load(std::string text);

    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = position; }
    void ResetPosition() { position_ = 0; }

    // The text between the next "<" and the ">" after it; "" when no complete tag follows
    // (and for "<>").
    std::string NextTag();
    // The next tag whose first word is name (case counts); "" when the tags run out.
    std::string FindTag(std::string_view name);
    // The text up to the next "</name>", trimmed and decoded; "" (position kept) when there
    // is no such closing tag.
    std::string TextToClosingTag(std::string_view name);

    // Word n (from 0) of a tag split at blanks, line ends and tabs; "" when none.
    static std::string TagWord(std::string_view tag, int n);
    // The text after the tag's first blank, trimmed; "" when it has none.
    static std::string TagRest(std::string_view tag);
    // The entities and line ends of a reply's text as the user reads them.
    static std::string DecodeText(std::string_view text);

  private:
    long Send(bool withProxyCredentials, const ProxyCredentials& proxy);

    std::string agent_;
    bool debug_ = false;
    std::string proxy_;
    std::string server_;
    bool secure_ = false;
    std::string user_;
    std::string password_;
    std::unique_ptr<inet::Session> session_;
    std::string path_;  // of the request being sent
    std::string body_;  // the answer as it came
    std::string reply_;
    std::size_t position_ = 0;
    bool ready_ = false;
};

}  // namespace lite
