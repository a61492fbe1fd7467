// The HTTP side of the web link: the link file and its settings, the session and the
// connection to the current server, the prepared request, the exchange with the servers
// and the reply page. The datagram channel, the worker and the operations live elsewhere
// and drive this object; it never reads or writes datagrams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "portlib/http_port.h"
#include "portlib/web_internet_messages.h"
#include "portlib/web_page.h"

// The values dialog 201 asks for, and whether its proxy fields are shown.
struct WebLinkData {
    std::string userId;
    std::string password;
    std::string billingId;
    std::string proxyUserId;
    std::string proxyPassword;
    bool proxyInUse = false;
};

// Asks the user for the values that hold "*" (see webLinkDialogFields for which fields are
// shown and emptied). Fills `data` and answers true once the user confirms; false when no
// one can answer, which fails the link.
using WebLinkDialog = std::function<bool(WebLinkData& data)>;

// Installs the process's dialog presenter (empty: none); returns the one before.
WebLinkDialog webSetLinkDialog(WebLinkDialog dialog);

// Dialog 201's fields as the presenter shows them at start: the ones hidden and the ones
// emptied, and which field has the focus.
struct WebLinkDialogFields {
    bool showBilling = true;
    bool showProxy = false;
    bool askUserId = false;
    bool askPassword = false;
    bool askBillingId = false;
    bool askProxyUserId = false;
    bool askProxyPassword = false;
    int focus = 0;  // control number of the field with the focus, 0 when none asked
};
WebLinkDialogFields webLinkDialogFields(const WebLinkData& data);

// The traffic of the session, for a status display. Codes as the session status table:
// 10 resolving, 20 contacting, 21 connected, 30 sending, 31 sent, 40 receiving,
// 41 received, 70 closing a handle.
class WebSessionListener {
  public:
    virtual ~WebSessionListener() = default;
    virtual void sessionStarted() {}
    virtual void status(int code) { (void)code; }
    virtual void sessionEnded() {}
};

// The stored form of a link file's passwords: "[" + a keyed substitution + "]". Reading
// a value that is not wrapped so gives it back as plain text.
std::string webScramblePassword(std::string_view plain);
std::string webUnscramblePassword(std::string_view stored);

// Percent-encodes every byte of a query value that is not unreserved (letters, digits,
// "-", ".", "_", "~").
std::string webQueryEscape(std::string_view value);

class CInternetObject {
  public:
    static constexpr const char* kUserAgent = "QUORIN 5.4";
    static constexpr std::size_t kLongestPage = std::size_t{64} << 20;
    static constexpr const char* kPages[3] = {"/link.asp?", "/receive.asp?", "/remotex.asp?"};

    // Link settings as read, defaults applied and passwords in plain text.
    struct Settings {
        std::string secure;
        std::string hostDir;
        std::vector<std::string> servers;
        std::string userId;
        std::string password;
        std::string billingId;
        std::string useProxy;
        std::string proxy;
        std::string proxyUserId;
        std::string proxyPassword;
        std::string waitTime;
        // Seconds a whole request may take (TOTAL_TIME); WAIT_TIME only limits a silence.
        std::string totalTime;
    };

    CInternetObject();
    ~CInternetObject();
    CInternetObject(const CInternetObject&) = delete;
    CInternetObject& operator=(const CInternetObject&) = delete;

    // Not owned; must outlive the object (or be replaced by nullptr first).
    void setListener(WebSessionListener* listener) { listener_ = listener; }

    // Installs `callback` as the message routine, reads the link file, asks the dialog for
    // the values holding "*" and makes the session. Failures go to the callback; false
    // then, with no session.
    bool SetLinkFileName(std::string_view fileName, WebMessageCallback callback);
    // Opens the connection to the current server; the code is 0 when done, -1 when not.
    std::int32_t StartSession();
    // Asks the current server (then the others) for the link page; the code is 0 when the
    // server accepted the user, else the exchange's nonzero result.
    std::int32_t Connect(WebPage& tree);

    bool CreateSession();
    bool CreateConnection();
    // Moves to the next server and connects to it; false with fewer than two servers.
    bool SwitchToNextServer();
    // The current server's name; throws WebFailure "No server name specified!" when none.
    const std::string& CurrentServer() const;

    // Prepares a request of page `pageIndex` (0 to 2) with the operation's query text
    // (its values escaped by the caller with webQueryEscape).
    void PrepareRequest(int pageIndex, std::string_view operationQuery);
    // Sends the prepared request; status() is 0 when a page with status 200 was read.
    void Go();
    // One exchange: asks each server at most once until one gives a page whose reply status
    // is 0; the page is then parsed in `tree`. Returns the result (0 success, -1 failed
    // with its message given, or the server's own nonzero code). Waits `retryPause`
    // milliseconds between attempts.
    std::int32_t InteractWithServer(WebPage& tree, int pageIndex, std::string_view operationQuery);
    // The same exchange in two steps, so that the last page can be read while the server
    // prepares the next: BeginInteraction sends the first request and tells nothing, the
    // last reply and its tree staying as they are; FinishInteraction then goes on as
    // InteractWithServer does once its first request is sent, with every message in the
    // same place.
    void BeginInteraction(int pageIndex, std::string_view operationQuery);
    std::int32_t FinishInteraction(WebPage& tree);

    std::int32_t status() const { return status_; }
    const Settings& settings() const { return settings_; }
    std::size_t currentServerIndex() const { return current_; }
    const std::string& page() const { return page_; }
    const std::string& query() const { return query_; }
    // The body of the last answer; the tree's tokens point into it.
    const std::string& reply() const { return reply_; }
    // The request path of the last Go (host folder, page and query; never a password).
    const std::string& lastPath() const { return lastPath_; }

    // The session's time-outs in milliseconds (0 before CreateSession).
    long connectTimeoutMs() const;
    long receiveTimeoutMs() const;
    long totalTimeoutMs() const;

    // The pause between attempts of an exchange (1000 ms; tests shorten it).
    void setRetryPause(int milliseconds) { retryPauseMs_ = milliseconds; }

  private:
    // Go in two steps: start sends the prepared request into `body` and keeps what went
    // wrong; finish reads the answer and tells it.
    void start(std::string& body);
    void finish();
    std::int32_t attempts(WebPage& tree);
    bool readLinkFile(std::string_view fileName);
    bool askLinkData();
    bool proxyInUse();
    void endSession();

    Settings settings_;
    std::int32_t status_ = -1;
    std::size_t current_ = 0;
    bool connected_ = false;
    std::unique_ptr<quorin::portlib::HttpExchange> session_;
    std::string page_;
    std::string query_;
    std::string reply_;
    // Where a begun exchange reads its answer while the last one is still read.
    std::string spare_;
    bool begun_ = false;
    // The request sent by start and not yet finished, its body and what kept it from going.
    quorin::portlib::HttpRequest request_;
    std::string* body_ = nullptr;
    bool started_ = false;
    std::exception_ptr failure_;
    std::function<void(int)> hook_ = [this](int code) {
        if (listener_ != nullptr) listener_->status(code);
    };
    std::string lastPath_;
    WebSessionListener* listener_ = nullptr;
    int retryPauseMs_ = 1000;
};
