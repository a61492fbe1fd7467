/*
 * Fetches text replies over HTTP through one session and lets callers walk through the tags in
 * them. Get sends the request, deals with a proxy that asks for credentials, and turns the raw
 * body into the reply; Load puts a given text in its place. The tag readers then share one
 * position in that reply and move it forward as they find things, so the order of their calls
 * matters. Failures are shown through a message presenter which, like the proxy login prompt, is
 * shared by all channels of the process.
 */
#include "lite/http_channel.h"

#include <cstdio>
#include <utility>

#include "lite/comma_list.h"
#include "platform/inet/inet.h"
#include "platform/ui/message_box.h"

namespace lite {
namespace {

// A static inside a function is built on first use, so a presenter can be installed even while
// other static objects are still being set up.
MessagePresenter& Presenter() {
    static MessagePresenter presenter;
    return presenter;
}

ProxyLoginPrompt& Prompt() {
    static ProxyLoginPrompt prompt;
    return prompt;
}

std::string Formatted(const char* call, long code) {
    return std::string(call) + ": " + std::to_string(code);
}

// Every occurrence of from replaced by to, from left to right.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text. Otherwise replacing "\n" by "\r\n" would find
    // its own line feed again and never end. The text searched for must not be empty, since that
    // matches everywhere.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

// The caller gets the earlier presenter back and can reinstall it later.
MessagePresenter SetWebMessagePresenter(MessagePresenter presenter) {
    return std::exchange(Presenter(), std::move(presenter));
}

void ShowWebMessage(const std::string& text) {
    // Calling an empty std::function throws, so an uninstalled presenter has to be tested for
    // first.
    if (Presenter()) {
        Presenter()(text);
    } else {
        // A plain OK box; without a window system it goes to standard error.
        quorin::platform::ShowMessageBox(text, "", quorin::platform::BoxOk);
    }
}

ProxyLoginPrompt SetProxyLoginPrompt(ProxyLoginPrompt prompt) {
    return std::exchange(Prompt(), std::move(prompt));
}

std::string HttpStatusText(long code) {
    struct Entry {
        long code;
        const char* text;
    };
    static constexpr Entry table[] = {
        {100, "The request can be continued"},
        {101, "The server has switched protocols in an upgrade header"},
        {200, "The request completed successfully"},
        {201, "The request has been fulfilled and resulted in the creation of a new resource"},
        {202,
         "The request has been accepted for processing, but the processing has not been "
         "completed"},
        {203,
         "The returned meta information in the entity-header is not the definitive set "
         "available from the origin server"},
        {204, "The server has fulfilled the request, but there is no new information to send back"},
        {205,
         "The request has been completed, and the client program should reset the document "
         "view that caused the request to be sent to allow the user to easily initiate another "
         "input action"},
        {206, "The server has fulfilled the partial GET request for the resource"},
        {300, "The server couldn't decide what to return"},
        {301,
         "The requested resource has been assigned to a new permanent URI (Uniform Resource "
         "Identifier), and any future references to this resource should be done using one of "
         "the returned URIs"},
        {302,
         "The requested resource resides temporarily under a different URI (Uniform Resource "
         "Identifier)"},
        {303,
         "The response to the request can be found under a different URI (Uniform Resource "
         "Identifier) and should be retrieved using a GET method on that resource"},
        {304, "The requested resource has not been modified"},
        {305,
         "The requested resource must be accessed through the proxy given by the location "
         "field"},
        {307, "The redirected request keeps the same verb. HTTP/1.1 behavior"},
        {400, "The request could not be processed by the server due to invalid syntax"},
        {401, "The requested resource requires user authentication"},
        {402, "Not currently implemented in the HTTP protocol"},
        {403, "The server understood the request, but is refusing to fulfill it"},
        {404,
         "The server has not found anything matching the requested URI (Uniform Resource "
         "Identifier)"},
        {405, "The method used is not allowed"},
        {406, "No responses acceptable to the client were found"},
        {407, "Proxy authentication required"},
        {408, "The server timed out waiting for the request"},
        {409,
         "The request could not be completed due to a conflict with the current state of the "
         "resource. The user should resubmit with more information"},
        {410,
         "The requested resource is no longer available at the server, and no forwarding "
         "address is known"},
        {411, "The server refuses to accept the request without a defined content length"},
        {412,
         "The precondition given in one or more of the request header fields evaluated to false "
         "when it was tested on the server"},
        {413,
         "The server is refusing to process a request because the request entity is larger "
         "than the server is willing or able to process"},
        {414,
         "The server is refusing to service the request because the request URI (Uniform "
         "Resource Identifier) is longer than the server is willing to interpret"},
        {415,
         "The server is refusing to service the request because the entity of the request is "
         "in a format not supported by the requested resource for the requested method"},
        {449, "The request should be retried after doing the appropriate action"},
        {500,
         "The server encountered an unexpected condition that prevented it from fulfilling the "
         "request"},
        {501, "The server does not support the functionality required to fulfill the request"},
        {502,
         "The server, while acting as a gateway or proxy, received an invalid response from "
         "the upstream server it accessed in attempting to fulfill the request"},
        {503, "The service is temporarily overloaded"},
        {504, "The request was timed out waiting for a gateway"},
        {505,
         "The server does not support, or refuses to support, the HTTP protocol version that "
         "was used in the request message"},
    };
    // A code without an entry, such as 306, falls through to the numbered text below, so the
    // result is never empty.
    for (const Entry& e : table) {
        if (e.code == code) return e.text;
    }
    return "Unknown HTML error " + std::to_string(code);
}

HttpChannel::HttpChannel(std::string agent, std::string server, bool secure)
    : agent_(std::move(agent)),
      debug_(ReadDebugSwitch()),
      proxy_(ReadProxyServer()),
      server_(std::move(server)),
      secure_(secure) {
    inet::SessionSettings settings;
    settings.userAgent = agent_;
    // A named proxy lets local hosts through directly; none means the environment's own.
    settings.proxyMode = proxy_.empty() ? inet::ProxyMode::System : inet::ProxyMode::Named;
    // This is empty in system mode, where no proxy is named.
    settings.proxy = proxy_;
    try {
        // If the session cannot be built, session_ stays null: the channel object still exists,
        // Opened reports false and Get fails at once.
        session_ = std::make_unique<inet::Session>(std::move(settings));
    } catch (const inet::Error& e) {
        ShowWebMessage(Formatted("InternetOpen", e.systemError()));
    }
}

// The header only declares inet::Session. The destructor is defined here, where the type is
// complete, because unique_ptr needs that to delete it.
HttpChannel::~HttpChannel() = default;

// The login is only stored here and is read again for each request, so a change takes effect with
// the next one.
void HttpChannel::SetLogin(std::string user, std::string password) {
    user_ = std::move(user);
    password_ = std::move(password);
}

// Makes one attempt with the current path_ and returns the status. The session must exist, which
// Get checks. An inet::Error passes through to Get, which handles it for all attempts together.
long HttpChannel::Send(bool withProxyCredentials, const ProxyCredentials& proxy) {
    inet::Request request;
    request.https = secure_;
    request.host = server_;
    request.path = path_.empty() ? "/" : path_;  // a bare host asks for its root
    // A channel without TLS leaves the login out even if one was set, so the password does not
    // travel in clear text.
    if (secure_) {
        request.user = user_;
        request.password = password_;
    }
    request.http10 = true;
    request.accept = "text/*";
    request.proxyCredentials = withProxyCredentials;
    if (withProxyCredentials) {
        request.proxyUser = proxy.user;
        request.proxyPassword = proxy.password;
    }
    return session_->get(request, body_);
}

bool HttpChannel::Get(std::string_view path) {
    if (debug_) ShowWebMessage(std::string(path));
    // The old reply is dropped before anything can fail, so after a failed Get the tag readers
    // find nothing rather than the previous answer.
    position_ = 0;
    reply_.clear();
    ready_ = false;
    if (!session_) return false;
    path_ = std::string(path);
    long status = -1;
    bool prompted = false;
    ProxyCredentials proxy;
    try {
        // The first attempt carries no proxy credentials; only a 407 answer brings them in.
        status = Send(false, proxy);
        bool storedTried = false;
        // There are at most three attempts. If the plain request gets 407, a complete stored pair
        // is tried; if that gets 407 too, the user is asked once; a third 407 ends the loop.
        while (status == 407) {
            if (!storedTried) {
                storedTried = true;
                proxy = ReadProxyCredentials();
                // An incomplete pair is not sent, but it stays in proxy and fills in the prompt.
                if (!proxy.user.empty() && !proxy.password.empty()) {
                    status = Send(true, proxy);
                    continue;
                }
            }
            // Leaving the loop here or on a cancelled prompt keeps the status at 407, which is
            // then reported as the failure.
            if (prompted || !Prompt()) break;
            prompted = true;
            if (!Prompt()(proxy)) break;
            status = Send(true, proxy);
        }
    } catch (const inet::Error& e) {
        // No answer came: refused, an untrusted certificate, a time-out. Never retried with
        // weaker checks.
        ShowWebMessage(std::string(e.what()) + ": " + std::to_string(e.systemError()));
        // Every exception joins the failure path below, since -1 can never equal 200.
        status = -1;
    }
    // Only 200 counts as success; other 2xx answers such as 204 or 206 are reported and their body
    // is thrown away.
    if (status != 200) {
        ShowWebMessage(HttpStatusText(status));
        body_.clear();
        return false;
    }
    // Credentials are saved only when the user typed them and the request then succeeded, so a
    // mistyped password does not replace the stored one.
    if (prompted) WriteProxyCredentials(proxy);
    // A reply is text: each chunk ends at its first zero byte.
    constexpr std::size_t Chunk = 4096;
    // The body's size is an upper bound, because the loop below can only leave bytes out.
    reply_.reserve(body_.size());
    for (std::size_t at = 0; at < body_.size(); at += Chunk) {
        const std::string_view chunk = std::string_view(body_).substr(at, Chunk);
        // Without a zero byte find returns npos and the whole chunk is kept. For a body of 5000
        // bytes with one zero at 100, bytes 0 to 99 are kept, the rest of the first chunk is
        // skipped, and the 904 bytes from 4096 on are appended.
        reply_.append(chunk.substr(0, chunk.find('\0')));
    }
    // The chunks are views into body_, so it can be released only after the loop.
    body_.clear();
    ready_ = true;
    if (debug_) ShowWebMessage(reply_.substr(0, 1024));
    return true;
}

// This works without a session, so a text from elsewhere can be read with the same tag readers.
void HttpChannel::Load(std::string text) {
    reply_ = std::move(text);
    position_ = 0;
    ready_ = true;
}

std::string HttpChannel::NextTag() {
    // The position moves only when a complete tag is found. On "<a b>x" the result is "a b" and
    // the position becomes 5, at the x; an unclosed "<" leaves it where it was.
    if (!ready_ || position_ >= reply_.size()) return {};
    const std::size_t open = reply_.find('<', position_);
    if (open == std::string::npos) return {};
    const std::size_t close = reply_.find('>', open + 1);
    if (close == std::string::npos) return {};
    position_ = close + 1;
    return reply_.substr(open + 1, close - open - 1);
}

// Tags passed over on the way are used up, even when the name is never found. A caller that wants
// to look for another name from the same place must save Position first and set it back.
std::string HttpChannel::FindTag(std::string_view name) {
    for (;;) {
        std::string tag = NextTag();
        // An empty tag "<>" looks the same as the end of the tags, so it also ends the search.
        if (tag.empty()) return {};
        const std::size_t blank = tag.find(' ');
        // A tag that has no blank, or begins with one, is compared as a whole. A closing tag keeps
        // its slash, so "/b" does not match "b".
        const std::string_view first = blank == std::string::npos || blank == 0
                                           ? std::string_view(tag)
                                           : std::string_view(tag).substr(0, blank);
        if (first == name) return tag;
    }
}

// Meant to follow FindTag, which leaves the position just behind the opening tag. With "<b> x &lt;
// y </b>", FindTag("b") and then this call give "x < y". The closing tag must match exactly,
// including case, and tags in between stay in the text.
std::string HttpChannel::TextToClosingTag(std::string_view name) {
    if (!ready_) return {};
    const std::string closing = "</" + std::string(name) + ">";
    const std::size_t at = reply_.find(closing, position_);
    if (at == std::string::npos) return {};
    std::string text = reply_.substr(position_, at - position_);
    position_ = at + closing.size();
    // Trimming is done on the raw text, so whatever decoding produces at either end is kept.
    return DecodeText(TrimBlanks(text));
}

std::string HttpChannel::TagWord(std::string_view tag, int n) {
    return WordSplitter(tag).Piece(n);
}

std::string HttpChannel::TagRest(std::string_view tag) {
    // Only a space ends the first word here: "input a b" gives "a b".
    const std::size_t blank = tag.find(' ');
    if (blank == std::string_view::npos) return {};
    return TrimBlanks(tag.substr(blank + 1));
}

std::string HttpChannel::DecodeText(std::string_view text) {
    std::string s(text);
    // The angle brackets are decoded before the ampersand, so "&amp;lt;" becomes the literal text
    // "&lt;" and not "<".
    ReplaceAll(s, "&lt;", "<");
    ReplaceAll(s, "&gt;", ">");
    ReplaceAll(s, "&amp;", "&");
    ReplaceAll(s, "&quot;", "\"");
    ReplaceAll(s, "&apos;", "'");
    // Carriage returns go first; otherwise an existing "\r\n" would become "\r\r\n" in the next
    // step.
    ReplaceAll(s, "\r", "");
    ReplaceAll(s, "\n", "\r\n");
    // A backslash in a reply stands for a line break. It is replaced after the line feeds so that
    // the ones it brings in are not expanded again.
    ReplaceAll(s, "\\", "\r\n");
    return s;
}

}  // namespace lite
