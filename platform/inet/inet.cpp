// One libcurl easy handle per session, reused so that a server's connection is kept
// between requests; every request sets its options afresh.
#include "platform/inet/inet.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace inet {

namespace {

using Clock = std::chrono::steady_clock;

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one transfer share.
struct Transfer {
    const SessionSettings* settings = nullptr;
    const StatusHook* hook = nullptr;
    std::string* body = nullptr;
    bool keepBody = true;
    bool overLimit = false;
    bool timedOut = false;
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

// The receive time-out: no byte for that long once the request went out.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.connected) return 0;
    const auto idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastActivity);
    if (idle.count() >= t.settings->receiveTimeoutMs) {
        t.timedOut = true;
        return 1;
    }
    return 0;
}

std::string hostOnly(const std::string& host) {
    if (host.starts_with("[")) return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

}  // namespace

struct Session::Handle {
    CURL* curl = nullptr;
    Handle() : curl(curl_easy_init()) {}
    ~Handle() {
        if (curl != nullptr) curl_easy_cleanup(curl);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

Session::Session(SessionSettings settings) : settings_(std::move(settings)) {
    initialiseCurl();
    handle_ = std::make_unique<Handle>();
    if (handle_->curl == nullptr) throw Error("Cannot start the HTTP library", 0);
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
    CURL* curl = handle_->curl;
    body.clear();
    // Whatever a failed transfer left in the body goes.
    struct Emptied {
        std::string& body;
        bool keep = false;
        ~Emptied() {
            if (!keep) body.clear();
        }
    } emptied{body};
    for (int attempt = 0;; ++attempt) {
        curl_easy_reset(curl);
        body.clear();
        Transfer t;
        t.settings = &settings_;
        t.hook = &hook;
        t.body = &body;
        char errorText[CURL_ERROR_SIZE] = "";
        const std::string address = url(request);
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.userAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // 0 would mean libcurl's own default, not "no time at all".
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, settings_.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(settings_.pageLimit));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
        if (const char* store = std::getenv("SSL_CERT_FILE"); store != nullptr && *store) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, store);
            curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, store);
        }
        if (!request.user.empty() || !request.password.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
        }
        switch (settings_.proxyMode) {
            case ProxyMode::Direct:
                curl_easy_setopt(curl, CURLOPT_PROXY, "");
                break;
            case ProxyMode::Named:
                curl_easy_setopt(curl, CURLOPT_PROXY,
                                 localHost(request.host) ? "" : settings_.proxy.c_str());
                curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
                break;
            case ProxyMode::System:
                break;  // libcurl reads the environment
        }
        if (request.proxyCredentials) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onPrerequest);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

        t.tell(20);
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        long tunnel = 0;
        long systemError = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &systemError);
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
        if (t.timedOut) {
            throw Error("No data came from the server for " +
                            std::to_string(settings_.receiveTimeoutMs) + " milliseconds",
                        0);
        }
        if (code == CURLE_COULDNT_CONNECT && attempt < settings_.connectRetries) continue;
        throw Error(*errorText != '\0' ? errorText : curl_easy_strerror(code),
                    static_cast<int>(systemError));
    }
}

}  // namespace inet
