// One libcurl easy handle per session, driven through a multi handle of its own and reused
// so that a server's connection is kept between requests; every request sets its options
// afresh.
#include "platform/inet/inet.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/inet/curl_library.h"

namespace inet {

namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks of one transfer share.
struct Transfer {
    const SessionSettings* settings = nullptr;
    const StatusHook* hook = nullptr;
    std::string* body = nullptr;
    bool keepBody = true;
    bool overLimit = false;
    bool timedOut = false;
    bool overTime = false;  // the request as a whole took too long
    Clock::time_point deadline = Clock::time_point::max();
    bool connected = false;
    bool receiving = false;
    Clock::time_point lastActivity = Clock::now();

    void tell(int code) const {
        if (hook != nullptr && *hook) (*hook)(code);
    }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.receiving) {
        t.receiving = true;
        t.tell(40);
    }
    t.lastActivity = Clock::now();
    const std::string_view line(data, size * count);
    // A new status line (after a proxy's or an interim answer) decides afresh.
    if (line.starts_with("HTTP/")) {
        const auto blank = line.find(' ');
        const long code =
            blank == std::string_view::npos
                ? 0
                : std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
        t.keepBody = code >= 200 && code < 300;
        t.body->clear();
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.lastActivity = Clock::now();
    if (!t.keepBody) return n;
    if (t.body->size() + n > t.settings->pageLimit) {
        t.overLimit = true;
        return 0;  // ends the transfer
    }
    t.body->append(data, n);
    return n;
}

int onPrerequest(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    t.connected = true;
    t.lastActivity = Clock::now();
    t.tell(21);
    t.tell(30);
    t.tell(31);
    return CURL_PREREQFUNC_OK;
}

// The receive time-out: no byte for that long once the request went out; and the
// request's deadline, which a server sending a byte now and then cannot put off.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (Clock::now() >= t.deadline) {
        t.overTime = true;
        return 1;
    }
    if (!t.connected) return 0;
    const auto idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastActivity);
    if (idle.count() >= t.settings->receiveTimeoutMs) {
        t.timedOut = true;
        return 1;
    }
    return 0;
}

// A limit of 0 or less would be no time at all: the least the clock can tell instead.
Clock::time_point deadlineAfter(Clock::time_point from, long limitMs) {
    const auto room =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - from);
    const long limit = std::max(1L, limitMs);
    return limit >= room.count() ? Clock::time_point::max()
                                 : from + std::chrono::milliseconds(limit);
}

std::string hostOnly(const std::string& host) {
    if (host.starts_with("[")) return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

}  // namespace

struct Session::Handle {
    const CurlLibrary& api;
    CURLM* multi = nullptr;
    CURL* curl = nullptr;
    // The transfer in progress between start and finish, and what it was started with.
    bool active = false;
    bool added = false;
    int attempt = 0;
    Request request;
    std::string* body = nullptr;
    StatusHook hook;
    Transfer transfer;
    // When the request must have ended, and when start handed it to its caller.
    Clock::time_point deadline = Clock::time_point::max();
    Clock::time_point startReturned;
    char errorText[CURL_ERROR_SIZE] = "";
    // The request's own header lines; libcurl reads them until the next attempt.
    curl_slist* headers = nullptr;

    explicit Handle(const CurlLibrary& library)
        : api(library), multi(api.multiInit()), curl(api.easyInit()) {}
    ~Handle() {
        detach();
        if (curl != nullptr) api.easyCleanup(curl);
        freeHeaders();
        if (multi != nullptr) api.multiCleanup(multi);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void freeHeaders() {
        if (headers != nullptr) api.slistFreeAll(headers);
        headers = nullptr;
    }
    void detach() {
        if (added) api.multiRemoveHandle(multi, curl);
        added = false;
    }
};

Session::Session(SessionSettings settings) : settings_(std::move(settings)) {
    const CurlLibrary* library = loadCurl();
    if (library == nullptr) throw Error("Cannot start the HTTP library", 0);
    handle_ = std::make_unique<Handle>(*library);
    if (handle_->curl == nullptr || handle_->multi == nullptr)
        throw Error("Cannot start the HTTP library", 0);
}

Session::~Session() = default;

std::string Session::url(const Request& request) {
    return (request.https ? "https://" : "http://") + request.host + request.path;
}

bool Session::localHost(const std::string& host) {
    const std::string name = hostOnly(host);
    return !name.empty() && name.find('.') == std::string::npos && !name.starts_with("[");
}

long Session::get(const Request& request, std::string& body, const StatusHook& hook) {
    start(request, body, hook);
    return finish();
}

void Session::start(const Request& request, std::string& body, const StatusHook& hook) {
    Handle& h = *handle_;
    // A transfer never finished (its caller gave up) goes first.
    h.detach();
    h.active = true;
    h.attempt = 0;
    h.request = request;
    h.body = &body;
    h.hook = hook;
    body.clear();
    h.deadline = deadlineAfter(Clock::now(), settings_.totalTimeoutMs);
    begin();
    // Until the request has gone out (or the transfer ended): the caller may then be busy
    // for a while, and only the server's answer should wait for it.
    int running = 1;
    // A multi handle that fails leaves the transfer to finish, which tells it.
    while (!h.transfer.connected && running > 0) {
        if (h.api.multiPerform(h.multi, &running) != CURLM_OK) break;
        if (!h.transfer.connected && running > 0 &&
            h.api.multiPoll(h.multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    h.startReturned = Clock::now();
}

// Sets the options of one attempt afresh and hands it to the multi handle.
void Session::begin() {
    Handle& h = *handle_;
    CURL* curl = h.curl;
    const auto setopt = h.api.easySetopt;
    const Request& request = h.request;
    h.detach();
    h.api.easyReset(curl);
    h.freeHeaders();
    h.body->clear();
    h.transfer = Transfer{};
    Transfer& t = h.transfer;
    t.settings = &settings_;
    t.hook = &h.hook;
    t.body = h.body;
    t.deadline = h.deadline;
    h.errorText[0] = '\0';
    const std::string address = url(request);
    setopt(curl, CURLOPT_URL, address.c_str());
    setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(curl, CURLOPT_HTTPGET, 1L);
    setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    setopt(curl, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    if (request.http10)
        setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    if (!request.accept.empty()) {
        h.headers = h.api.slistAppend(nullptr, ("Accept: " + request.accept).c_str());
        setopt(curl, CURLOPT_HTTPHEADER, h.headers);
    }
    setopt(curl, CURLOPT_ERRORBUFFER, h.errorText);
    setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // 0 would mean libcurl's own default, not "no time at all".
    setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, settings_.connectTimeoutMs));
    setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.pageLimit));
    setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (const char* store = std::getenv("SSL_CERT_FILE"); store != nullptr && *store) {
        setopt(curl, CURLOPT_CAINFO, store);
        setopt(curl, CURLOPT_PROXY_CAINFO, store);
    }
    if (!request.user.empty() || !request.password.empty()) {
        setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        setopt(curl, CURLOPT_USERNAME, request.user.c_str());
        setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
    }
    switch (settings_.proxyMode) {
        case ProxyMode::Direct:
            setopt(curl, CURLOPT_PROXY, "");
            break;
        case ProxyMode::Named:
            setopt(curl, CURLOPT_PROXY, localHost(request.host) ? "" : settings_.proxy.c_str());
            setopt(curl, CURLOPT_NOPROXY, "");
            break;
        case ProxyMode::System:
            break;  // libcurl reads the environment
    }
    if (request.proxyCredentials) {
        setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        setopt(curl, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
        setopt(curl, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    }
    setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    setopt(curl, CURLOPT_HEADERDATA, &t);
    setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    setopt(curl, CURLOPT_WRITEDATA, &t);
    setopt(curl, CURLOPT_PREREQFUNCTION, onPrerequest);
    setopt(curl, CURLOPT_PREREQDATA, &t);
    setopt(curl, CURLOPT_NOPROGRESS, 0L);
    setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    setopt(curl, CURLOPT_XFERINFODATA, &t);

    t.tell(20);
    if (h.api.multiAddHandle(h.multi, curl) != CURLM_OK)
        throw Error("Cannot start the HTTP library", 0);
    h.added = true;
}

long Session::finish() {
    Handle& h = *handle_;
    if (!h.active) throw Error("No request was started", 0);
    std::string& body = *h.body;
    // Whatever a failed transfer left in the body goes.
    struct Emptied {
        Handle& h;
        std::string& body;
        bool keep = false;
        ~Emptied() {
            h.detach();
            h.active = false;
            if (!keep) body.clear();
        }
    } emptied{h, body};
    // The time the caller spent away from the transfer does not count against its deadline.
    if (h.deadline != Clock::time_point::max()) {
        const auto away = Clock::now() - h.startReturned;
        h.deadline = Clock::time_point::max() - h.deadline > away ? h.deadline + away
                                                                  : Clock::time_point::max();
        h.transfer.deadline = h.deadline;
    }
    for (;;) {
        Transfer& t = h.transfer;
        // The time the caller spent away from the transfer is not the server's silence.
        t.lastActivity = Clock::now();
        int running = 1;
        CURLcode code = CURLE_GOT_NOTHING;
        for (;;) {
            if (h.api.multiPerform(h.multi, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            bool done = false;
            while (CURLMsg* message = h.api.multiInfoRead(h.multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == h.curl) {
                    code = message->data.result;
                    done = true;
                }
            }
            if (done || running == 0) break;
            if (h.api.multiPoll(h.multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
        }
        h.detach();
        long status = 0;
        long tunnel = 0;
        long systemError = 0;
        CURL* curl = h.curl;
        h.api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        h.api.easyGetinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        h.api.easyGetinfo(curl, CURLINFO_OS_ERRNO, &systemError);
        if (code == CURLE_OK) {
            t.tell(41);
            emptied.keep = status >= 200 && status < 300;
            return status;
        }
        // A proxy that refused the tunnel answered; its status decides as a server's would.
        if (tunnel >= 300) return tunnel;
        if (t.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
            throw Error("The server sent back a page larger than " +
                            std::to_string(settings_.pageLimit >> 20) + " MiB!",
                        0);
        }
        if (t.overTime) {
            throw Error("The server took more than " + std::to_string(settings_.totalTimeoutMs) +
                            " milliseconds over the request",
                        0);
        }
        if (t.timedOut) {
            throw Error("No data came from the server for " +
                            std::to_string(settings_.receiveTimeoutMs) + " milliseconds",
                        0);
        }
        if (code == CURLE_COULDNT_CONNECT && h.attempt < settings_.connectRetries) {
            ++h.attempt;
            begin();
            continue;
        }
        throw Error(*h.errorText != '\0' ? h.errorText : h.api.easyStrerror(code),
                    static_cast<int>(systemError));
    }
}

}  // namespace inet
