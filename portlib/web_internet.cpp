// Reading the link file, the HTTP session and connection, and the exchange of one
// request with the configured servers.
#include "portlib/web_internet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace {

// Guards the dialog that linkDialog returns; callers hold it while they touch the reference.
std::mutex dialogLock;
// The dialog is built on first use, so it can be set from another file's static initializer
// without depending on initialization order.
WebLinkDialog& linkDialog() {
    static WebLinkDialog dialog;
    return dialog;
}

constexpr std::size_t kLongestLine = 1023;

// An asterisk anywhere in a link file value means that the user is to be asked for it.
bool asks(const std::string& value) {
    return value.find('*') != std::string::npos;
}

// The cast matters: std::toupper is undefined for a negative char, which bytes above 127 are where
// char is signed.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The scrambling key and the printable range it turns within (no blank: the link file
// reader removes white space).
constexpr std::string_view kScrambleKey = "Qz7#mK2@vR9!pL4$";
// The range runs from 33 to 126, "!" to "~".
constexpr int kFirst = 33;
constexpr int kRange = 94;

// Turns each printable character within the range by an amount that depends on its position and
// the key; direction 1 scrambles and -1 undoes it. With a shift of 5, "~" (offset 93) becomes (93
// + 5) % 94 = 4, the character "%"; back again, 4 - 5 = -1 is lifted to 93 by the added kRange,
// since % keeps the sign in C++.
std::string substitute(std::string_view text, int direction) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int c = static_cast<unsigned char>(out[i]);
        // Bytes outside the range stay as they are, and moved ones stay inside it, so both
        // directions skip the same positions and the index keeps the shifts aligned.
        if (c < kFirst || c >= kFirst + kRange) continue;
        const int shift =
            static_cast<unsigned char>(kScrambleKey[i % kScrambleKey.size()]) + static_cast<int>(i);
        const int moved = ((c - kFirst + direction * (shift % kRange)) % kRange + kRange) % kRange;
        out[i] = static_cast<char>(kFirst + moved);
    }
    return out;
}

// The proxy the environment names for the scheme, as libcurl reads it.
std::string environmentProxy(bool https) {
    // The order is the priority: the first variable with a value wins, and the scheme's own name
    // comes before the general one.
    static constexpr const char* kForHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                "ALL_PROXY"};
    static constexpr const char* kForHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
    const auto names =
        https ? std::span<const char* const>(kForHttps) : std::span<const char* const>(kForHttp);
    for (const char* name : names) {
        // A variable that is set but empty counts as unset, and the search goes on to the next
        // name.
        if (const char* value = std::getenv(name); value != nullptr && *value) return value;
    }
    return "";
}

}  // namespace

// Hands back the dialog that was in place, so that a caller can restore it later.
WebLinkDialog webSetLinkDialog(WebLinkDialog dialog) {
    std::lock_guard lock(dialogLock);
    std::swap(linkDialog(), dialog);
    return dialog;
}

// Works out which fields the dialog shows and which it has to ask for. Later checks overwrite
// `focus`, so their order is the priority, lowest first: with both the password and the user id
// asked for, 203 is replaced by 201. With nothing to ask, focus keeps its initial value.
WebLinkDialogFields webLinkDialogFields(const WebLinkData& data) {
    WebLinkDialogFields fields;
    fields.showBilling = upper(data.billingId) != "NO";
    fields.showProxy = data.proxyInUse;
    // Proxy fields are not asked for when no proxy is in use, even if they hold an asterisk.
    if (data.proxyInUse) {
        fields.askProxyUserId = asks(data.proxyUserId);
        if (fields.askProxyUserId) fields.focus = 208;
        fields.askProxyPassword = asks(data.proxyPassword);
        if (fields.askProxyPassword) fields.focus = 207;
    }
    fields.askBillingId = asks(data.billingId);
    if (fields.askBillingId) fields.focus = 202;
    fields.askPassword = asks(data.password);
    if (fields.askPassword) fields.focus = 203;
    fields.askUserId = asks(data.userId);
    if (fields.askUserId) fields.focus = 201;
    return fields;
}

// The brackets mark the text as scrambled; webUnscramblePassword looks for them to decide whether
// there is anything to undo.
std::string webScramblePassword(std::string_view plain) {
    return "[" + substitute(plain, 1) + "]";
}

// A value without both brackets is returned unchanged, so a link file may hold a password in plain
// text. The size check comes first because front and back need a non-empty view and size - 2 must
// not wrap; "[]" gives an empty password.
std::string webUnscramblePassword(std::string_view stored) {
    if (stored.size() < 2 || stored.front() != '[' || stored.back() != ']')
        return std::string(stored);
    return substitute(stored.substr(1, stored.size() - 2), -1);
}

// Percent-encodes byte by byte, leaving letters, digits and - . _ ~ as they are: "a b&c" becomes
// "a%20b%26c". Without it, an "&" in a user id would start a new query parameter.
std::string webQueryEscape(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // The high four bits come first, then the low four: "&" is 0x26 and gives "%26".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

CInternetObject::CInternetObject() = default;

CInternetObject::~CInternetObject() {
    endSession();
}

// Safe to repeat: the listener is told only while a session exists, and the reset comes after
// that, so one session is not reported as ended twice. The connected mark goes too, as start needs
// both.
void CInternetObject::endSession() {
    if (listener_ != nullptr && session_) listener_->sessionEnded();
    connected_ = false;
    session_.reset();
}

// Runs the three steps in the order they depend on each other: settings from the file, answers for
// the values marked with an asterisk, then a session built from the result. Exceptions end here as
// a reported failure and false.
bool CInternetObject::SetLinkFileName(std::string_view fileName, WebMessageCallback callback) {
    WebTraceScope trace("CWebConnection::SetLinkFileName");
    webSetMessageCallback(callback);
    try {
        readLinkFile(fileName);
        if (!askLinkData()) return false;
        return CreateSession();
    } catch (...) {
        webReportFailure(std::current_exception());
        return false;
    }
}

// Every white-space character of a line goes; the key runs to the first "=", the value is
// the rest. A line longer than the reader takes is cut there and its rest skipped, so that
// the tail of one line is never read as a line of its own.
bool CInternetObject::readLinkFile(std::string_view fileName) {
    std::ifstream file{std::string(fileName)};
    if (!file) throw WebFailure("Cannot open file!", errno);
    // Filled from empty, so a key missing from this file gets its default below and not the value
    // of a link file read earlier.
    Settings read;
    std::string servers;
    std::string line;
    while (std::getline(file, line)) {
        if (line.size() > kLongestLine) line.resize(kLongestLine);
        // Blanks inside a value go as well, so "USERID = my name" yields "myname"; so does the
        // carriage return of a file with Windows line ends.
        std::erase_if(line, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        const auto equals = line.find('=');
        // Skips lines without "=", with an empty key or with an empty value; "PASSWORD=" therefore
        // counts as not given.
        if (equals == std::string::npos || equals == 0 || equals + 1 == line.size()) continue;
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        // Keys match exactly, capitals included, and unknown ones are ignored. A repeated key
        // replaces the earlier value, SERVER too: several servers belong on one line.
        if (key == "SERVER")
            servers = std::move(value);
        else if (key == "SECURE")
            read.secure = std::move(value);
        else if (key == "HOSTDIR")
            read.hostDir = std::move(value);
        else if (key == "USERID")
            read.userId = std::move(value);
        else if (key == "PASSWORD")
            read.password = std::move(value);
        else if (key == "BILLINGID")
            read.billingId = std::move(value);
        else if (key == "USE_PROXY")
            read.useProxy = std::move(value);
        else if (key == "PROXY")
            read.proxy = std::move(value);
        else if (key == "PROXY_USERID")
            read.proxyUserId = std::move(value);
        else if (key == "PROXY_PASSWORD")
            read.proxyPassword = std::move(value);
        else if (key == "WAIT_TIME")
            read.waitTime = std::move(value);
        else if (key == "TOTAL_TIME")
            read.totalTime = std::move(value);
    }
    std::size_t start = 0;
    // Splits at ";" or "," and drops empty pieces: "A;;B" gives "a" and "b". When no separator is
    // left, end becomes the size and start steps past it, which ends the loop.
    while (start <= servers.size()) {
        auto end = servers.find_first_of(";,", start);
        if (end == std::string::npos) end = servers.size();
        if (end > start) read.servers.push_back(lower(servers.substr(start, end - start)));
        start = end + 1;
    }
    settings_ = std::move(read);
    // The index belonged to the previous list and could lie beyond the end of this one.
    current_ = 0;
    if (settings_.servers.empty()) throw WebFailure("No servers specified in the link file!");

    // Fills in only what the file left empty. HOSTDIR, PROXY_USERID and PROXY_PASSWORD get no
    // default and may stay empty.
    auto byDefault = [](std::string& value, const char* fallback) {
        if (value.empty()) value = fallback;
    };
    byDefault(settings_.secure, "YES");
    byDefault(settings_.userId, "Guest");
    byDefault(settings_.password, "Lanterns");
    byDefault(settings_.billingId, "NO");
    byDefault(settings_.useProxy, "NO");
    byDefault(settings_.proxy, "Proxy name missing");
    byDefault(settings_.waitTime, "300");
    byDefault(settings_.totalTime, "1800");
    // Later checks compare with "YES", "NO" and "REGISTRY" in capitals, so these two are
    // normalized once here. For SECURE, anything but "NO" means https.
    settings_.useProxy = upper(settings_.useProxy);
    settings_.secure = upper(settings_.secure);
    // The directory directly follows the host in the request, so "app" becomes "/app". An empty
    // one stays empty, because the page brings its own slash.
    if (!settings_.hostDir.empty() && settings_.hostDir.front() != '/')
        settings_.hostDir.insert(0, "/");
    // From here on the settings hold plain passwords, which is what askLinkData searches for an
    // asterisk and start puts into the request.
    settings_.password = webUnscramblePassword(settings_.password);
    settings_.proxyPassword = webUnscramblePassword(settings_.proxyPassword);
    return true;
}

// REGISTRY is answered from the proxy variables of the environment for the scheme in use, so the
// result can change between calls with the same link file.
bool CInternetObject::proxyInUse() {
    if (settings_.useProxy == "YES") return true;
    if (settings_.useProxy == "REGISTRY")
        return !environmentProxy(settings_.secure != "NO").empty();
    return false;
}

// Gives the dialog a copy of the link data and takes its answers over only when it returns true; a
// refusal leaves the settings as they were. Returns true at once when nothing is marked with an
// asterisk.
bool CInternetObject::askLinkData() {
    WebLinkData data{settings_.userId,      settings_.password,      settings_.billingId,
                     settings_.proxyUserId, settings_.proxyPassword, proxyInUse()};
    const bool ask = asks(data.userId) || asks(data.billingId) || asks(data.password) ||
                     (data.proxyInUse && (asks(data.proxyUserId) || asks(data.proxyPassword)));
    if (!ask) return true;
    WebLinkDialog dialog;
    {
        // The dialog is copied under the lock and called after it is released: it may wait long
        // for a user, and if it called webSetLinkDialog while the lock was held, it would block on
        // a mutex its own thread owns.
        std::lock_guard lock(dialogLock);
        dialog = linkDialog();
    }
    if (!dialog || !dialog(data)) {
        webMessage("The link file asks for link data, but no one can answer!");
        return false;
    }
    settings_.userId = data.userId;
    settings_.password = data.password;
    settings_.billingId = data.billingId;
    settings_.proxyUserId = data.proxyUserId;
    settings_.proxyPassword = data.proxyPassword;
    return true;
}

// Turns the settings into a new HTTP session and replaces the current one. Needs readLinkFile to
// have run, since it relies on the defaults and the capitals set there.
bool CInternetObject::CreateSession() {
    WebTraceScope trace("CInternetObject::CreateSession");
    try {
        quorin::portlib::HttpSettings session;
        session.userAgent = kUserAgent;
        if (settings_.useProxy == "YES") {
            webMessage("'" + settings_.proxy + "' proxy is intermediating the connection.");
            session.proxyMode = quorin::portlib::HttpProxyMode::Named;
            session.proxy = settings_.proxy;
        } else if (settings_.useProxy != "REGISTRY") {
            webMessage("Link file specifies no proxy, hence direct connection used.");
            session.proxyMode = quorin::portlib::HttpProxyMode::Direct;
        } else {
            webMessage(
                "As specified in the link file, the connection settings are read from "
                "Registry.");
            webMessage("Loading WININET.DLL to check the Registry.");
            // Looked up for the message alone; the session gets the System mode and no proxy name.
            const std::string proxy = environmentProxy(settings_.secure != "NO");
            if (proxy.empty())
                webMessage("Registry settings specify no proxy, hence direct connection used.");
            else
                webMessage("Proxy: " + proxy);
            session.proxyMode = quorin::portlib::HttpProxyMode::System;
        }
        // A time that is not a number would mean "no limit" to the library: 1 ms instead.
        const long waitMs = std::max(1L, 1000L * webDecimal(settings_.waitTime));
        // WAIT_TIME is in seconds and limits both connecting and receiving: the default 300
        // becomes 300000 ms.
        session.connectTimeoutMs = waitMs;
        session.receiveTimeoutMs = waitMs;
        // WAIT_TIME only limits a silence; a server that sends a byte now and then is held
        // to the total.
        session.totalTimeoutMs = std::max(1L, 1000L * webDecimal(settings_.totalTime));
        session.connectRetries = 3;
        session.pageLimit = kLongestPage;
        // Ends the old session before the new one is opened, so the listener hears the end before
        // the next start. If opening then throws, no session is left and CreateConnection returns
        // false.
        endSession();
        session_ = quorin::portlib::OpenHttpExchange(session);
        // Told only after the session was opened, so that a start is matched by the end that
        // endSession reports.
        if (listener_ != nullptr) listener_->sessionStarted();
        webMessage(std::string("User agent \"") + kUserAgent + "\" started");
        return true;
    } catch (...) {
        webReportFailure(std::current_exception());
        return false;
    }
}

// Throws when the server list is empty. The reference points into settings_ and does not survive
// the next reading of a link file.
const std::string& CInternetObject::CurrentServer() const {
    if (current_ >= settings_.servers.size()) throw WebFailure("No server name specified!");
    return settings_.servers[current_];
}

// Sends nothing: it checks that there is a server and a session and marks the connection as
// usable, which start requires. status_ is 0 afterwards on success and -1 otherwise.
bool CInternetObject::CreateConnection() {
    WebTraceScope trace("CInternetObject::CreateConnection");
    status_ = -1;
    connected_ = false;
    try {
        // Called for its exception alone, which turns a missing server into a reported failure.
        CurrentServer();
        if (!session_) return false;
        connected_ = true;
        status_ = 0;
        return true;
    } catch (...) {
        webReportFailure(std::current_exception());
        return false;
    }
}

std::int32_t CInternetObject::StartSession() {
    WebTraceScope trace("CWebConnection::StartSession");
    return CreateConnection() ? status_ : -1;
}

// This and the next two report the limits of the open session, not of the link file last read; 0
// means there is no session.
long CInternetObject::connectTimeoutMs() const {
    return session_ ? session_->settings().connectTimeoutMs : 0;
}

long CInternetObject::receiveTimeoutMs() const {
    return session_ ? session_->settings().receiveTimeoutMs : 0;
}

long CInternetObject::totalTimeoutMs() const {
    return session_ ? session_->settings().totalTimeoutMs : 0;
}

// False means there is no other server to go to, and the connection is then left alone. True says
// that the index moved, even if CreateConnection failed; the next start then records that failure.
// With three servers the index goes 0, 1, 2, 0.
bool CInternetObject::SwitchToNextServer() {
    if (settings_.servers.size() < 2) return false;
    current_ = (current_ + 1) % settings_.servers.size();
    connected_ = false;
    CreateConnection();
    return true;
}

// An index outside 0 to 2 falls back to page 0. The operation query is appended as it stands, so
// it must bring its own leading "&" and be escaped already. Clearing begun_ makes attempts send
// this request instead of waiting for one begun before.
void CInternetObject::PrepareRequest(int pageIndex, std::string_view operationQuery) {
    page_ = kPages[pageIndex >= 0 && pageIndex < 3 ? pageIndex : 0];
    query_ = "&protocol=0";
    query_ += operationQuery;
    reply_.clear();
    begun_ = false;
}

// One complete exchange into reply_. Request failures do not come out as exceptions: start keeps
// them, finish reports them, and status_ tells the outcome.
void CInternetObject::Go() {
    WebTraceScope trace("CInternetObject::Go");
    start(reply_);
    finish();
}

// Sends the prepared request into `body`; what goes wrong is told by finish.
void CInternetObject::start(std::string& body) {
    status_ = -1;
    started_ = false;
    failure_ = nullptr;
    try {
        // Trims blanks around the page and gives it a leading "/" and a closing "?", as the
        // parameters follow directly: " info " becomes "/info?", and a page of blanks "/?".
        std::string page = page_;
        const auto first = page.find_first_not_of(' ');
        page = first == std::string::npos
                   ? ""
                   : page.substr(first, page.find_last_not_of(' ') - first + 1);
        if (!page.starts_with("/")) page.insert(0, "/");
        if (!page.ends_with("?")) page += "?";
        // The password goes as the connection's authentication, never into the URL.
        lastPath_ = settings_.hostDir + page + "userid=" + webQueryEscape(settings_.userId) +
                    "&billingid=" + webQueryEscape(settings_.billingId) + query_;
        if (!connected_ || !session_) throw WebFailure("Cannot open the request object!");
        // A fresh request also clears proxyCredentials, which finish may have set for the previous
        // one.
        request_ = quorin::portlib::HttpRequest{};
        request_.https = settings_.secure != "NO";
        request_.host = CurrentServer();
        request_.path = lastPath_;
        request_.user = settings_.userId;
        request_.password = settings_.password;
        request_.proxyUser = settings_.proxyUserId;
        request_.proxyPassword = settings_.proxyPassword;
        webTrace("GET %s%s\n", request_.https ? "https://" : "http://", request_.host.c_str());
        webTrace("%s\n", lastPath_.c_str());
        // finish writes through this pointer, so the string must stay where it is until then;
        // callers pass the members reply_ or spare_.
        body_ = &body;
        session_->start(request_, body, hook_);
        started_ = true;
    } catch (...) {
        // Kept and not reported here, because a begun request may be finished much later; finish
        // rethrows it, so the failure shows up where the answer is awaited.
        failure_ = std::current_exception();
    }
}

// Reads the answer of the request start sent; status() is 0 when a page with status 200
// was read into the body.
void CInternetObject::finish() {
    status_ = -1;
    try {
        // The exchange empties failure_ while rethrowing, so one failure is reported once.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        if (!started_) throw WebFailure("Cannot open the request object!");
        started_ = false;
        std::string& body = *body_;
        long answer = session_->finish();
        // A proxy that asks for its credentials is sent them, twice at most.
        for (int send = 1; send < 3 && answer == 407; ++send) {
            // The flag stays on for the second resend. Answers of 407, 407 and 200 still succeed;
            // a third 407 ends the loop and counts as a failure.
            request_.proxyCredentials = true;
            answer = session_->get(request_, body, hook_);
        }
        if (answer != 200) {
            // The text of an error page must not be left in the string that otherwise holds a
            // reply.
            body.clear();
            throw CWeblinkException(static_cast<std::int32_t>(answer));
        }
        status_ = 0;
    } catch (...) {
        webReportFailure(std::current_exception());
    }
}

std::int32_t CInternetObject::InteractWithServer(WebPage& tree, int pageIndex,
                                                 std::string_view operationQuery) {
    WebTraceScope trace("CWebConnection::InteractWithServer");
    PrepareRequest(pageIndex, operationQuery);
    return attempts(tree);
}

void CInternetObject::BeginInteraction(int pageIndex, std::string_view operationQuery) {
    WebTraceScope trace("CWebConnection::BeginInteraction");
    // Sets the page and query as PrepareRequest does but leaves reply_ untouched. Both are kept in
    // members because a retry in attempts sends them again through Go.
    page_ = kPages[pageIndex >= 0 && pageIndex < 3 ? pageIndex : 0];
    query_ = "&protocol=0";
    query_ += operationQuery;
    // The page being read stays where it is; the answer goes to the spare string.
    start(spare_);
    // Set even when start failed, so that FinishInteraction picks up the stored failure and then
    // goes on to the next server.
    begun_ = true;
}

// Without a begun request this sends the page and query last set, since attempts then goes through
// Go.
std::int32_t CInternetObject::FinishInteraction(WebPage& tree) {
    WebTraceScope trace("CWebConnection::FinishInteraction");
    return attempts(tree);
}

// The attempts of an exchange: the first one's request already sent when it was begun.
std::int32_t CInternetObject::attempts(WebPage& tree) {
    std::int32_t result = -1;
    const auto tell = [](const std::string& text) { webMessage(text); };
    // One try per configured server. After a full round of failures the index is back at the
    // server it began with; after a success it stays on the one that answered.
    for (std::size_t attempt = 0; attempt < settings_.servers.size();) {
        tree.clear();
        // Only the first try can use the begun request; the exchange clears the mark, so later
        // tries send their own.
        if (std::exchange(begun_, false)) {
            WebTraceScope go("CInternetObject::Go");
            finish();
            // The answer went to the spare string: it becomes the reply, and the last page
            // (its tree just cleared) the spare.
            reply_.swap(spare_);
        } else {
            Go();
        }
        if (status_ != -1) {
            // A page that cannot be parsed becomes -4; otherwise the reply's own status decides,
            // and anything but 0 leads to the next server.
            if (tree.parse(reply_)) {
                result = tree.replyStatus(tell);
            } else {
                webMessage(tree.error());
                result = -4;
            }
            if (result == 0) return 0;
        } else {
            result = -1;
        }
        webTrace("Retry number %d\n", 1);
        if (retryPauseMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(retryPauseMs_));
        if (!SwitchToNextServer()) break;
        webMessage("Switched to " + CurrentServer());
        ++attempt;
    }
    // Describes the last try only. The codes -4 to -1 are told apart by their message and all
    // return -1, while other codes reach the caller unchanged.
    switch (result) {
        case -4:
            webMessage("Connection is OK but the server sent back a bodyless page!");
            return -1;
        case -3:
            webMessage("Webserver cannot connect to database!");
            return -1;
        case -2:
            webMessage("Server is under construction!");
            return -1;
        case -1:
            webMessage("User authorization failed!");
            return -1;
        default:
            return result;
    }
}

std::int32_t CInternetObject::Connect(WebPage& tree) {
    WebTraceScope trace("CWebConnection::Connect");
    try {
        webMessage("Trying to connect to " + CurrentServer());
        const std::int32_t result = InteractWithServer(tree, 0, "");
        // The server is asked for again because attempts may have switched: after a failover the
        // message names the one that answered.
        webMessage("Connection to " + CurrentServer() + (result != 0 ? " failed" : " succeeded"));
        return result;
    } catch (...) {
        webReportFailure(std::current_exception());
        return -1;
    }
}
