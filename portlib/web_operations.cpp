// The web link's operations: request fields in, HTTP exchanges, reply fields out.
#include "portlib/web_operations.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "portlib/web_calendar.h"
#include "portlib/web_internet.h"
#include "portlib/web_status.h"

namespace {

// A plain decimal from `at` on, up to the first character that is neither a digit nor its
// point: up to 15 digits and 22 decimals read exactly, since the digits and the power of
// ten are both exact doubles and one division rounds once, as strtod does. Gives where the
// number stopped, or null when it has no digits or too many, which the caller reads the
// long way.
inline const char* plainDecimal(const char* at, const char* const end, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::size_t kMostDigits = 15;
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    std::uint64_t digits = 0;
    // The digits from `at` on into `digits`.
    const auto take = [&digits, end](const char* from) {
        for (; from != end; ++from) {
            const unsigned digit = static_cast<unsigned char>(*from) - unsigned{'0'};
            if (digit > 9) break;
            digits = digits * 10 + digit;
        }
        return from;
    };
    const char* const whole = at;
    at = take(at);
    std::size_t count = static_cast<std::size_t>(at - whole);
    std::size_t decimals = 0;
    if (at != end && *at == '.') {
        const char* const fraction = ++at;
        at = take(at);
        decimals = static_cast<std::size_t>(at - fraction);
        count += decimals;
    }
    // Up to 15 digits cannot overflow and stay below 2^53.
    if (count == 0 || count > kMostDigits) return nullptr;
    const double magnitude = static_cast<double>(digits) / kPowers[decimals];
    value = negative ? -magnitude : magnitude;
    return at;
}

// The value of a number on a page, as strtod reads it. Plain decimals take the exact short
// way above, then from_chars, which gives the same correctly rounded value; anything else (a
// sign, blanks, trailing text, a value beyond the normal doubles) goes to strtod.
double pageNumber(std::string_view text) {
    double value = 0;
    const char* const end = text.data() + text.size();
    if (plainDecimal(text.data(), end, value) == end) return value;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && stop == end) return value;
    const std::string copy(text);
    const int saved = errno;
    value = std::strtod(copy.c_str(), nullptr);
    errno = saved;
    return value;
}

// The observation of the word at `at` (up to the next blank or `end`): "NA" is missing,
// anything else a number as pageNumber reads it. Gives the word's end. A plain decimal ends
// the word where its reading stopped, so its characters are gone over once.
const char* pageObservation(const char* at, const char* const end, double& value) {
    const char* stop = plainDecimal(at, end, value);
    if (stop != nullptr && (stop == end || webBlank(*stop))) return stop;
    if (stop == nullptr) stop = at;
    while (stop != end && !webBlank(*stop))
        ++stop;
    const std::string_view word(at, static_cast<std::size_t>(stop - at));
    value = word == "NA" ? kWebMissingValue : pageNumber(word);
    return stop;
}

// A series' observations from the text of its vector: the words after the count, the first
// of them at `period`, those from `first` on, `wanted` at most.
void readObservations(const WebPage& page, const WebNode& vector, std::int64_t period,
                      std::int64_t first, std::int64_t wanted, std::vector<double>& values) {
    values.reserve(static_cast<std::size_t>(wanted));
    bool counted = false;
    // Read a piece of the vector's text at a time.
    page.eachPiece(vector, [&](std::string_view piece) {
        const char* at = piece.data();
        const char* const end = at + piece.size();
        const auto nextWord = [&] {
            while (at != end && !webBlank(*at))
                ++at;
            while (at != end && webBlank(*at))
                ++at;
        };
        if (!counted) {
            counted = true;
            nextWord();
        }
        for (; at != end && period < first; ++period)
            nextWord();
        for (; at != end; ++period) {
            double value = 0;
            at = pageObservation(at, end, value);
            values.push_back(value);
            if (static_cast<std::int64_t>(values.size()) >= wanted) return false;
            while (at != end && webBlank(*at))
                ++at;
        }
        return true;
    });
}

constexpr std::pair<char, std::int32_t> kFeatures[] = {{'O', 3}, {'C', 2}, {'S', 8}, {'R', 0},
                                                       {'H', 0}, {'B', 1}, {'I', 3}, {'D', 0},
                                                       {'U', 0}, {'X', 0}, {'F', 0}};

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string aliasOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

std::string nameOf(const std::string& entry) {
    const std::size_t cut = entry.find('=');
    return cut == std::string::npos ? std::string() : entry.substr(cut + 1);
}

// Just the alias when it names the bank itself, else the whole entry.
std::string normalForm(const std::string& entry) {
    const std::string alias = aliasOf(entry);
    return upper(alias) == upper(nameOf(entry)) ? alias : entry;
}

void unknownAlias(const std::string& alias) {
    webMessage(alias + " is not a known alias to a linked bank!");
    webMessage("Run REMOTE Q BANKS to see the list of linked banks...");
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t cut = text.find(separator, start);
        if (cut == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    return parts;
}

// Runs of line breaks become one "\"; a "\" at the very end goes.
std::string labelText(const std::string& raw) {
    std::string label;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' || raw[i] == '\n') {
            while (i + 1 < raw.size() && (raw[i + 1] == '\r' || raw[i + 1] == '\n'))
                ++i;
            label.push_back('\\');
        } else {
            label.push_back(raw[i]);
        }
    }
    if (!label.empty() && label.back() == '\\') label.pop_back();
    return label;
}

WebCalendarDate calendarDate(const WebDate& date) {
    return {date.year, date.month, date.day, 0, 0, 0};
}

// The elements of a series object, looked up in one walk.
enum SeriesField : std::size_t {
    DbName,
    TsName,
    Update,
    FreqCode,
    StartDate,
    EndDate,
    LabelArray,
    Image,
    TsStartDate,
    Vector,
};
constexpr std::string_view kSeriesFields[] = {
    "ZOLTFLD_DBNAME",        "ZOLTFLD_TSNAME",   "ZOLTFLD_UPDATE",      "ZOLTFLD_FREQ_CODE",
    "ZOLTFLD_START_DATE",    "ZOLTFLD_END_DATE", "ZOLTFLD_LABEL_ARRAY", "ZOLTFLD_IMAGE",
    "ZOLTFLD_TS_START_DATE", "ZOLTFLD_VECTOR"};

class Reader {
  public:
    Reader(WebDatagram& fields, WebByteSource& in) : fields_(fields), in_(in) {}
    std::int32_t integer(std::int32_t width) {
        fields_.setWidth(width);
        return fields_.readInt(in_);
    }
    std::string text() { return fields_.readText(in_); }
    std::string longText() {
        fields_.setLongLength();
        return fields_.readText(in_);
    }
    char character() { return in_.get(); }
    void skip(std::int32_t count) { WebDatagram::skip(in_, count); }
    void skipText() { fields_.skipText(in_); }
    void skipLongText() {
        fields_.setLongLength();
        fields_.skipText(in_);
    }

  private:
    WebDatagram& fields_;
    WebByteSource& in_;
};

class Writer {
  public:
    Writer(WebDatagram& fields, WebByteSink& out) : fields_(fields), out_(out) {}
    void integer(std::int32_t width, std::int32_t value) {
        fields_.setWidth(width);
        fields_.writeInt(out_, value);
    }
    void text(std::string_view value) { fields_.writeText(out_, value); }
    void longText(std::string_view value) {
        fields_.setLongLength();
        fields_.writeText(out_, value);
    }
    void character(char c) { out_.put(c); }
    void number(double value) {
        fields_.setWidth(5);
        fields_.writeDouble(out_, value);
    }
    void numbers(std::span<const double> values) {
        fields_.setWidth(5);
        fields_.writeDoubles(out_, values);
    }

  private:
    WebDatagram& fields_;
    WebByteSink& out_;
};

// One series record of a receive reply.
void writeSeriesRecord(Writer& w, const WebSeriesRecord& record) {
    w.integer(1, 3);
    w.text(record.bank);
    w.text(record.name);
    w.text(record.extension);
    w.integer(1, 2);
    w.longText(record.label);
    w.integer(3, record.update);
    w.longText(record.image);
    w.integer(3, record.frequency);
    w.integer(3, record.first);
    w.integer(3, record.last);
    w.integer(1, 0);
    w.numbers(record.values);
}

std::int32_t clampCount(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// A thread that takes one share of a page's work while the link's thread does another. Its
// thread starts with the first page that has enough to share.
class WebOperations::Helper {
  public:
    Helper() = default;
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // Hands `job` to the thread; false, the job not taken, when no thread can start.
    bool start(std::function<void()> job) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { loop(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        job_ = std::move(job);
        done_ = false;
        changed_.notify_all();
        return true;
    }
    // Waits for the job to end; what it threw is thrown here.
    void wait() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return done_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    void loop() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] { return quit_ || job_ != nullptr; });
            if (quit_) return;
            const std::function<void()> job = std::exchange(job_, nullptr);
            hold.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            hold.lock();
            failure_ = failure;
            done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool done_ = true;
    bool quit_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// The shares of a page's records: share k holds the records from bounds[k] up to
// bounds[k + 1], about as many observations as each other share, and writes the part
// firstPart + k of the reply. Helpers and the link's thread take them in turn.
struct WebOperations::Shares {
    const WebPage* page = nullptr;
    std::vector<std::size_t> bounds;
    std::size_t firstPart = 0;
    std::atomic<std::size_t> next = 0;
    std::vector<Helper*> started;

    // Waits for every started helper; the first failure among them is given back.
    std::exception_ptr wait() {
        std::exception_ptr failure;
        for (Helper* helper : std::exchange(started, {})) {
            try {
                helper->wait();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        return failure;
    }
};

WebOperations::WebOperations(WebService& service) : service_(service) {
    // One helper, or two where the machine has the threads for them.
    const unsigned threads = std::thread::hardware_concurrency();
    for (unsigned k = 0; k < (threads >= 3 ? 2u : 1u); ++k)
        helpers_.push_back(std::make_unique<Helper>());
}

WebOperations::~WebOperations() {
    // The helpers may still be completing the last page of a receive whose reply was never
    // asked for: they use the records.
    if (shares_) shares_->wait();
}

std::string WebOperations::escape(std::string_view value) {
    return webQueryEscape(value);
}

std::int32_t WebOperations::packUpdate(const WebDate& date) {
    const std::int64_t packed = (static_cast<std::int64_t>(date.year) - 1980) * 512 +
                                static_cast<std::int64_t>(date.month) * 32 + date.day;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(packed, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

void WebOperations::request(char letter, WebByteSource& in) {
    settleNewRecords();
    fields_.reset();
    switch (letter) {
        case 'O':
            linkBanks(in);
            break;
        case 'C':
            unlinkBanks(in);
            break;
        case 'S':
            receiveSeries(in);
            break;
        case 'I':
            indexQuery(in);
            break;
        case 'F':
            featureExchange(in);
            break;
        case 'B':
            WebDatagram::skip(in, 1);
            break;
        case 'H':
            webMessage("Disconnecting...");
            break;
        default:
            break;
    }
}

void WebOperations::reply(char letter, WebByteSink& out) {
    if (letter != 'S') settleNewRecords();
    fields_.reset();
    switch (letter) {
        case 'O':
            replyLink(out);
            break;
        case 'C':
            replyUnlink(out);
            break;
        case 'S':
            replySeries(out);
            break;
        case 'I':
            replyIndex(out);
            break;
        case 'F':
            replyFeatures(out);
            break;
        case 'B':
            replyBanks(out);
            break;
        default:
            break;
    }
}

std::int32_t WebOperations::exchange(WebService::Page page, const std::string& query) {
    result_ = service_.interact(page, query);
    return result_;
}

std::string WebOperations::resolve(const std::string& alias, const std::string** entry,
                                   std::vector<std::string>* untold) {
    for (const std::string& linked : linked_) {
        if (aliasOf(linked) == alias) {
            if (entry != nullptr) *entry = &linked;
            return escape(nameOf(linked));
        }
    }
    if (untold != nullptr)
        untold->push_back(alias);
    else
        unknownAlias(alias);
    return std::string();
}

std::string WebOperations::allNames() const {
    std::string names;
    for (const std::string& entry : linked_) {
        if (!names.empty()) names.push_back(',');
        names += escape(nameOf(entry));
    }
    return names;
}

void WebOperations::linkBanks(WebByteSource& in) {
    Reader r(fields_, in);
    r.integer(1);
    r.integer(1);
    std::int32_t count = r.integer(1);
    const std::int32_t entries = count;
    std::vector<std::string> pieces;  // newest first
    for (std::int32_t i = 0; i < entries; ++i) {
        r.skip(1);
        r.skipText();
        const std::string name = r.text();
        r.text();
        const std::string alias = r.text();
        r.skip(1);
        r.skipText();
        const std::string piece = alias + "=" + name;
        if (std::find(linked_.begin(), linked_.end(), piece) != linked_.end()) {
            webMessage(alias + " bank is already linked!");
            --count;
        } else {
            pieces.insert(pieces.begin(), upper(piece));
        }
    }
    if (count <= 0 || pieces.empty()) return;
    std::string names;
    for (const std::string& piece : pieces) {
        if (!names.empty()) names.push_back(',');
        names += escape(nameOf(piece));
    }
    if (exchange(WebService::LinkPage, "&banklist=" + names) != 0) return;
    webMessage("Linkage report");
    const WebPage& page = service_.reply();
    const WebNode* code = page.find("ZLQBANKAUTHCODE");
    for (const std::string& piece : pieces) {
        std::string rest;
        bool granted = false;
        // A reply with fewer codes than banks fails the banks left over.
        std::string element;
        if (code != nullptr && WebPage::is(*code, "ZLQBANKAUTHCODE")) {
            const WebNode* first = page.at(code->firstChild);
            element = first != nullptr ? webDecodeEntities(first->text) : std::string();
            std::size_t at = element.find_first_not_of(" \t\r\n");
            at = element.find_first_of(" \t\r\n", at);
            std::size_t codeStart = element.find_first_not_of(" \t\r\n", at);
            std::size_t codeEnd = element.find_first_of(" \t\r\n", codeStart);
            if (codeStart != std::string::npos) {
                granted = webDecimal(element.substr(codeStart, codeEnd - codeStart)) == 0;
                const std::size_t restStart = element.find_first_not_of(" \t\r\n", codeEnd);
                if (restStart != std::string::npos) rest = element.substr(restStart);
            }
            code = page.at(code->next);
        } else {
            code = nullptr;
        }
        std::string message = normalForm(piece) + ".BNK ";
        if (!rest.empty()) message += "[" + rest + "] ";
        message += granted ? "OK" : "FAILED";
        webMessage(message);
        if (granted) linked_.insert(linked_.begin(), piece);
    }
}

void WebOperations::unlinkBanks(WebByteSource& in) {
    Reader r(fields_, in);
    std::int32_t count = r.integer(1);
    std::int32_t version = 1;
    if (count == 0) {
        version = r.integer(1);
        count = r.integer(1);
    }
    unlinkCount_ = count;
    std::vector<std::string> aliases;  // newest first
    for (std::int32_t i = 0; i < count; ++i) {
        aliases.insert(aliases.begin(), r.text());
        if (version < 2) continue;
        for (int k = 0; k < 3; ++k)
            if (r.character() == 'T') r.skipText();
    }
    unlinkCodes_.assign(aliases.size(), 1);
    for (std::size_t i = 0; i < aliases.size(); ++i) {
        const auto found = std::find_if(linked_.begin(), linked_.end(), [&](const std::string& e) {
            return aliasOf(e) == aliases[i];
        });
        if (found == linked_.end()) {
            unknownAlias(aliases[i]);
            continue;
        }
        linked_.erase(found);
        webMessage(aliases[i] + " removed from linked banks list");
        unlinkCodes_[i] = 0;
    }
}

void WebOperations::receiveSeries(WebByteSource& in) {
    clearRecords();
    // A failure of an earlier operation must not keep every later one from the server.
    result_ = 0;
    Reader r(fields_, in);
    r.integer(1);
    const std::int32_t type = r.integer(1);
    const char data = r.character();
    const char document = r.character();
    const std::int32_t label = r.integer(1);
    std::string query = std::string("&data=") + (data == 'T' ? "YES" : "NO") +
                        "&document=" + (document == 'T' ? "YES" : "NO") +
                        "&label=" + (label != 0 ? "YES" : "NO");
    if (type == 2) {
        query += "&otype=SERIES";
        const std::int32_t frequency = r.integer(3);
        const std::int32_t first = r.integer(3);
        const std::int32_t last = r.integer(3);
        query += "&startdate=" + webDateText(webPeriodToDay(first, frequency, false));
        query += "&enddate=" + webDateText(webPeriodToDay(last, frequency, true));
        if (r.character() == 'T') {
            r.skip(7 + 24);
            r.integer(3);
        }
    } else {
        query += "&otype=NOTSUPPORTED";
    }
    fields_.setWidth(3);
    const bool longList = r.character() == 'T';
    const std::string banks = longList ? r.longText() : r.text();
    const std::string defaultExtension = r.text();
    const std::int32_t n = r.integer(3);
    std::string bankList;
    for (const std::string& bank : split(banks, ','))
        bankList += (bankList.empty() ? "" : ",") + escape(bank);
    query += "&banklist=" + (banks.empty() ? allNames() : bankList);
    if (n > 0) {
        query += "&series=";
        const auto queryLength = static_cast<std::int64_t>(query.size());
        std::int32_t left = n;
        // An item read that did not fit in the last batch: it starts the next one.
        std::string held;
        // Reads items into a batch until one does not fit (it is held for the next batch) or
        // none are left. The aliases found unknown are noted for the caller to tell.
        auto fill = [&](std::string& batch, std::vector<std::string>& unknown) {
            std::int64_t room = kWebQueryRoom - queryLength;
            if (!held.empty()) {
                room -= static_cast<std::int64_t>(held.size()) + 1;
                batch = std::move(held) + ",";
                held.clear();
            }
            for (; left > 0; --left) {
                const std::string alias = r.text();
                const std::string name = r.text();
                const std::string extension = r.text();
                if (type != 2) continue;
                std::string item;
                if (!alias.empty()) {
                    const std::string bank = resolve(alias, nullptr, &unknown);
                    if (bank.empty()) continue;
                    item = bank + ":";
                }
                item +=
                    escape(name) + "." + escape(extension.empty() ? defaultExtension : extension);
                const auto length = static_cast<std::int64_t>(item.size()) + 1;
                // An item longer than a whole batch's room goes alone.
                if (length > room && !batch.empty()) {
                    held = std::move(item);
                    --left;
                    return;
                }
                batch += item + ",";
                room -= length;
            }
        };
        auto tell = [](std::vector<std::string>& unknown) {
            for (const std::string& alias : unknown)
                unknownAlias(alias);
            unknown.clear();
        };
        std::vector<std::string> unknown;
        std::string batch;
        fill(batch, unknown);
        tell(unknown);
        std::string next;
        if (!batch.empty()) {
            batch.pop_back();
            // The first page comes while the second batch's items are read.
            service_.begin(WebService::ReceivePage, query + batch);
            fill(next, unknown);
            result_ = service_.finish();
        }
        // Each page is read while the server prepares the next batch's, which is asked for
        // only once the page's own exchange succeeded, as it would be after the reading
        // (reading a page changes neither the result nor a later query). The items of the
        // batch after it are read from the request while that page comes, so that it can be
        // asked for as soon as the page is in; the unknown aliases of a batch are still told
        // after the messages of the page before it, where they would come.
        // The helpers complete a page's records while the next page comes; they are waited
        // for before the records change. Those of the last page go on while the reply begins
        // (it waits for them), unless the loop ends by a failure.
        struct Waited {
            WebOperations& operations;
            int failures = std::uncaught_exceptions();
            ~Waited() {
                if (std::uncaught_exceptions() == failures) return;
                if (operations.shares_) operations.shares_->wait();
                operations.shares_.reset();
            }
        } waited{*this};
        while (result_ == 0 && !batch.empty()) {
            if (!next.empty()) {
                next.pop_back();
                service_.begin(WebService::ReceivePage, query + next);
            }
            readObjects(true, false);
            startNewRecords();
            tell(unknown);
            batch = std::move(next);
            next.clear();
            if (batch.empty()) break;
            fill(next, unknown);
            result_ = service_.finish();
            endNewRecords();
        }
        tell(unknown);
        // After a failed exchange the rest of the items are read and sent nowhere.
        while (left > 0 || !held.empty()) {
            std::string dropped;
            fill(dropped, unknown);
            tell(unknown);
        }
    } else {
        r.skipLongText();
    }
    for (std::int32_t k = r.integer(1); k > 0; --k) {
        for (std::int32_t m = r.integer(3); m > 0; --m)
            r.skipText();
    }
}

void WebOperations::indexQuery(WebByteSource& in) {
    clearRecords();
    indexTotal_ = 0;
    indexFailed_ = false;
    result_ = 0;
    Reader r(fields_, in);
    const std::int32_t since = r.integer(1);
    std::int32_t type = r.integer(1);
    if (type == 30) type = 2;
    indexType_ = type;
    std::string mask = r.text();
    if (mask.empty() || mask == "NULL") mask = "*";
    const std::int32_t limit = r.integer(3);
    std::string query = std::string("&otype=") +
                        (type == 0   ? "VERSION"
                         : type == 2 ? "SERIES"
                                     : "NOTSUPPORTED") +
                        "&ilimit=" + std::to_string(limit);
    const std::int32_t packed = since > 0 ? r.integer(3) : 0;
    // A packed date without a month is no date: the engine sends 0 for "since ever".
    if (packed > 0 && (packed % 512) / 32 != 0) {
        const WebCalendarDate date{packed / 512 + 1980, (packed % 512) / 32, packed % 32, 0, 0, 0};
        query += "&since=" + webDateText(date);
    } else {
        query += "&since=ALL";
    }
    const std::int32_t n = r.integer(3);
    std::int32_t count = n;
    if (limit < n) {
        char text[64];
        std::snprintf(text, sizeof text, "Operation truncated to %d by limit", limit);
        webMessage(text);
        count = limit;
    }
    count = std::max(count, 0);
    std::vector<std::string> items;
    std::vector<std::string> aliases;  // of the banks versions are asked for
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string alias = r.text();
        std::string name;
        std::string extension;
        if (type != 0) {
            name = r.text();
            extension = r.text();
        }
        if (i >= count) continue;
        std::string bank;
        const std::string* entry = nullptr;
        if (!alias.empty()) {
            bank = resolve(alias, &entry);
            if (bank.empty()) {
                --count;
                continue;
            }
        }
        if (type == 0) {
            if (bank.empty()) continue;
            items.push_back(bank);
            aliases.push_back(aliasOf(*entry));
        } else {
            items.push_back((bank.empty() ? std::string() : bank + ":") +
                            (name.empty() ? std::string("*") : escape(name)) + "." +
                            escape(extension.empty() ? mask : extension));
        }
    }
    indexCount_ = count;
    const char info = r.character();
    seriesInfo_ = info == 'T';
    fullFlag_ = bankFlag_ = extensionFlag_ = false;
    if (seriesInfo_) {
        fullFlag_ = r.character() == 'T';
        bankFlag_ = r.character() == 'T';
        extensionFlag_ = r.character() == 'T';
    }
    query += std::string("&seriesInfo=") + (seriesInfo_ ? "YES" : "NO") +
             "&label=" + (fullFlag_ ? "YES" : "NO");
    if (type != 0) {
        query += "&banklist=" + allNames() + "&series=";
    } else {
        query += "&banklist=";
        if (items.empty()) {
            for (const std::string& entry : linked_)
                items.push_back(escape(nameOf(entry)));
        }
    }
    if (count <= 0) return;
    const auto room = kWebQueryRoom - static_cast<std::int64_t>(query.size());
    std::vector<std::string> batches;
    for (const std::string& item : items) {
        if (batches.empty() ||
            (!batches.back().empty() &&
             static_cast<std::int64_t>(batches.back().size() + 1 + item.size()) > room)) {
            batches.push_back(item);
        } else {
            batches.back() += (batches.back().empty() ? "" : ",") + item;
        }
    }
    std::size_t nextAlias = 0;
    for (const std::string& batch : batches) {
        if (exchange(WebService::IndexPage, query + batch) != 0) {
            indexFailed_ = true;
            return;
        }
        if (type != 0) {
            readObjects(false, !seriesInfo_);
            continue;
        }
        const WebPage& page = service_.reply();
        for (const WebNode* list = page.find("ZOLTMSG_MESSAGE_LIST"); list != nullptr;
             list = page.at(list->next)) {
            for (const WebNode* child = page.at(list->firstChild); child != nullptr;
                 child = page.at(child->next)) {
                if (!WebPage::is(*child, "ZOLTFLD_VLIST")) continue;
                WebSeriesRecord record;
                const WebNode* text = page.at(child->firstChild);
                record.versions = text != nullptr ? webDecodeEntities(text->text) : "";
                if (!aliases.empty())
                    record.alias = aliases[std::min(nextAlias, aliases.size() - 1)];
                ++nextAlias;
                records_.push_back(std::move(record));
            }
        }
    }
}

void WebOperations::featureExchange(WebByteSource& in) {
    Reader r(fields_, in);
    r.skip(1);
    r.integer(5);
    featureValue_ = r.integer(3);
    r.skip(2);
    for (std::int32_t n = r.integer(1); n > 0; --n) {
        r.integer(1);
        r.integer(1);
    }
    r.skip(7);
}

void WebOperations::clearRecords() {
    encodedParts_ = 0;
    encodedRecords_ = 0;
    records_.clear();
    pendingValues_.clear();
}

// The observations and reply fields of the records the last page added, while its page
// is fresh in the cache; the reply then only copies them out. A page of many observations
// is cut into shares that the helpers start on at once.
void WebOperations::startNewRecords() {
    const std::size_t from = encodedRecords_;
    const std::size_t to = records_.size();
    shares_ = std::make_unique<Shares>();
    Shares& shares = *shares_;
    shares.page = &service_.reply();
    shares.bounds = {from};
    if (from == to) return;
    const std::size_t pendingFrom = to - pendingValues_.size();
    const auto wantedOf = [&](std::size_t i) -> std::int64_t {
        if (i < pendingFrom) return 0;
        const PendingValues& pending = pendingValues_[i - pendingFrom];
        return pending.vector != nullptr ? pending.wanted : 0;
    };
    std::int64_t total = 0;
    for (std::size_t i = from; i < to; ++i)
        total += wantedOf(i);
    // Shared only when each share is worth a thread's waking; a few shares for each thread,
    // so that one slowed down leaves its last ones to the others.
    constexpr std::int64_t kShare = 8192;
    const auto threads = static_cast<std::int64_t>(helpers_.size()) + 1;
    auto count = std::clamp<std::int64_t>(total / kShare, 1, 3 * threads);
    // As many for each thread, so that the last page, with no fetch beside it, ends evenly.
    if (count > threads) count -= count % threads;
    std::int64_t sum = 0;
    for (std::size_t i = from; i + 1 < to && std::ssize(shares.bounds) < count; ++i) {
        sum += wantedOf(i);
        if (sum * static_cast<std::int64_t>(count) >=
            total * static_cast<std::int64_t>(shares.bounds.size()))
            shares.bounds.push_back(i + 1);
    }
    shares.bounds.push_back(to);
    const std::size_t parts = shares.bounds.size() - 1;
    while (encoded_.size() < encodedParts_ + parts)
        encoded_.emplace_back();
    shares.firstPart = encodedParts_;
    if (parts < 2) return;
    // Room first: a helper once started is always waited for.
    const std::size_t helpers = std::min(helpers_.size(), parts - 1);
    shares.started.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k)
        if (helpers_[k]->start([this] { takeShares(); }))
            shares.started.push_back(helpers_[k].get());
}

void WebOperations::endNewRecords() {
    if (!shares_) return;
    Shares& shares = *shares_;
    std::exception_ptr failure;
    try {
        takeShares();
    } catch (...) {
        failure = std::current_exception();
    }
    // The helpers read the records and the page until they have ended, whatever happened
    // here.
    if (std::exception_ptr theirs = shares.wait(); !failure) failure = theirs;
    const std::size_t parts = shares.bounds.size() - 1;
    const std::size_t to = shares.bounds.back();
    shares_.reset();
    if (failure) std::rethrow_exception(failure);
    encodedParts_ += parts;
    encodedRecords_ = to;
    pendingValues_.clear();
}

bool WebOperations::settleNewRecords() {
    try {
        endNewRecords();
        return true;
    } catch (...) {
        webReportFailure(std::current_exception());
        return false;
    }
}

void WebOperations::takeShares() {
    Shares& shares = *shares_;
    const std::size_t count = shares.bounds.size() - 1;
    for (std::size_t k = shares.next++; k < count; k = shares.next++)
        completeRecords(*shares.page, shares.bounds[k], shares.bounds[k + 1], shares.firstPart + k);
}

void WebOperations::completeRecords(const WebPage& page, std::size_t from, std::size_t to,
                                    std::size_t part) {
    const std::size_t pendingFrom = records_.size() - pendingValues_.size();
    for (std::size_t i = std::max(from, pendingFrom); i < to; ++i) {
        const PendingValues& pending = pendingValues_[i - pendingFrom];
        if (pending.vector != nullptr)
            readObservations(page, *pending.vector, pending.period, pending.first, pending.wanted,
                             records_[i].values);
    }
    WebDatagram fields;
    WebStringSink out;
    out.text = std::move(encoded_[part]);
    out.text.clear();
    // Room for the observations (ten characters each) and the other fields.
    std::size_t room = 0;
    for (std::size_t i = from; i < to; ++i)
        room += 10 * records_[i].values.size() + 64 + records_[i].label.size();
    out.text.reserve(room);
    Writer w(fields, out);
    for (std::size_t i = from; i < to; ++i)
        writeSeriesRecord(w, records_[i]);
    encoded_[part] = std::move(out.text);
}

void WebOperations::readObjects(bool needVector, bool countOnly) {
    pendingValues_.clear();
    const WebPage& page = service_.reply();
    const WebNode* list = page.find("ZOLTMSG_MESSAGE_LIST");
    if (list == nullptr) {
        webMessage("The reply holds no list of objects.");
        return;
    }
    for (const WebNode* group = page.at(list->firstChild); group != nullptr;
         group = page.at(group->next)) {
        if (group->kind != WebTokenKind::StartTag) continue;
        if (countOnly) {
            if (auto count = page.integer("ZLQCOUNT", *group)) {
                indexTotal_ = clampCount(static_cast<std::int64_t>(indexTotal_) + *count);
            }
            continue;
        }
        for (const WebNode* child = page.at(group->firstChild); child != nullptr;
             child = page.at(child->next)) {
            if (WebPage::is(*child, "ZLQRECEIVE_TS_ERROR")) {
                const WebNode* first = page.at(child->firstChild);
                std::string text = first != nullptr ? webDecodeEntities(first->text) : "";
                text.erase(0, text.find_first_not_of("0123456789 -"));
                webMessage(text);
                continue;
            }
            if (!WebPage::is(*child, "ZOLTFLD_TS_OBJECT")) continue;
            const WebNode* found[std::size(kSeriesFields)];
            page.findEach(*child, kSeriesFields, found);
            if (needVector && found[Vector] == nullptr) continue;
            WebSeriesRecord record;
            PendingValues pending;
            if (readObject(found, needVector, record, pending)) {
                records_.push_back(std::move(record));
                pendingValues_.push_back(pending);
            }
        }
    }
}

// One series element into a record; false, with a message, when it lacks a required
// element, holds a date outside the calendar or a count beyond the longest series.
bool WebOperations::readObject(const WebNode* const* found, bool needVector,
                               WebSeriesRecord& record, PendingValues& pending) {
    const WebPage& page = service_.reply();
    const auto bank = page.elementText(found[DbName]);
    const auto fullName = page.elementText(found[TsName]);
    const std::string shown = bank.value_or("?") + ":" + fullName.value_or("?");
    auto fail = [&](const std::string& why) {
        webMessage(shown + " was dropped: " + why);
        return false;
    };
    const auto update = page.elementDate(found[Update]);
    const auto frequency = page.elementInteger(found[FreqCode]);
    const auto start = page.elementDate(found[StartDate]);
    const auto end = page.elementDate(found[EndDate]);
    if (!bank || !fullName || !update || !frequency || !start || !end)
        return fail("the reply lacks one of its elements.");
    record.bank = *bank;
    const std::size_t dot = fullName->find('.');
    record.name = fullName->substr(0, dot);
    record.extension = dot == std::string::npos ? std::string() : fullName->substr(dot + 1);
    record.label = labelText(page.elementText(found[LabelArray]).value_or(""));
    record.image = page.elementText(found[Image]).value_or("");
    record.frequency = *frequency;
    const WebCalendarDate updated = calendarDate(*update);
    if (!webValidDate(updated)) return fail("its update date is not a date.");
    record.update = packUpdate(*update);
    for (const WebDate* date : {&*start, &*end})
        if (!webValidDate(calendarDate(*date))) return fail("its dates lie outside the calendar.");
    const std::int32_t s = webDateToPeriod(calendarDate(*start), *frequency);
    const std::int32_t e = webDateToPeriod(calendarDate(*end), *frequency);
    if (!needVector) {
        record.first = s;
        record.last = e;
        return true;
    }
    const auto origin = page.elementDate(found[TsStartDate]);
    const WebNode* vector = found[Vector];
    if (!origin || vector == nullptr) return fail("the reply lacks one of its elements.");
    if (!webValidDate(calendarDate(*origin))) return fail("its dates lie outside the calendar.");
    const std::int32_t t = webDateToPeriod(calendarDate(*origin), *frequency);
    const std::int64_t n = page.elementInteger(vector).value_or(0);
    if (n < 0 || n > kWebLongestSeries) return fail("its count of observations is out of range.");
    const std::int64_t first = std::max<std::int64_t>(s, t);
    const std::int64_t last = std::min<std::int64_t>(t + n - 1, e);
    if (last - first + 1 > kWebLongestSeries)
        return fail("its range of observations is out of range.");
    if (last < first) {
        webMessage(record.bank + ":" + record.name + "." + record.extension +
                   " was found, but it doesn't contain observations for the requested period. "
                   "It was excluded from the found objects list.");
        webMessage("Run 'Q PER' command to check your period settings...");
        return false;
    }
    record.first = static_cast<std::int32_t>(first);
    record.last = static_cast<std::int32_t>(last);
    pending = {vector, t, first, last - first + 1};
    return true;
}

void WebOperations::replyLink(WebByteSink& out) {
    Writer w(fields_, out);
    w.character('O');
    w.integer(1, static_cast<std::int32_t>(linked_.size()));
    for (std::size_t i = 0; i < linked_.size(); ++i) {
        w.text("X");
        w.integer(1, 0);
    }
}

void WebOperations::replyUnlink(WebByteSink& out) {
    Writer w(fields_, out);
    w.character('C');
    w.integer(1, unlinkCount_);
    for (std::int32_t code : unlinkCodes_) {
        w.text("X");
        w.integer(1, code);
    }
    webMessage("Number of banks still linked " + std::to_string(linked_.size()));
}

void WebOperations::replySeries(WebByteSink& out) {
    Writer w(fields_, out);
    w.character('S');
    if (result_ != 0 || records_.empty()) {
        const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(result_));
        w.integer(1, clampCount(magnitude));
        w.integer(3, 0);
        return;
    }
    w.integer(1, 0);
    w.integer(3, static_cast<std::int32_t>(records_.size()));
    // The pages completed go out while the last one is completed.
    if ((shares_ ? shares_->bounds.back() : encodedRecords_) == records_.size()) {
        const std::size_t ready = encodedParts_;
        for (std::size_t part = 0; part < ready; ++part)
            out.write(encoded_[part]);
        if (settleNewRecords()) {
            for (std::size_t part = ready; part < encodedParts_; ++part)
                out.write(encoded_[part]);
        } else {
            // The last page's records as far as they were read, as a failed reading of a
            // page before it leaves its records.
            for (std::size_t i = encodedRecords_; i < records_.size(); ++i)
                writeSeriesRecord(w, records_[i]);
        }
        return;
    }
    settleNewRecords();
    for (const WebSeriesRecord& record : records_)
        writeSeriesRecord(w, record);
}

void WebOperations::replyIndex(WebByteSink& out) {
    Writer w(fields_, out);
    w.character('I');
    if (indexCount_ <= 0 || indexFailed_ || result_ != 0) {
        w.integer(3, 0);
        return;
    }
    const bool listed = seriesInfo_ || indexType_ == 0;
    w.integer(3, listed ? static_cast<std::int32_t>(records_.size()) : indexTotal_);
    if (!listed) return;
    for (const WebSeriesRecord& record : records_) {
        if (indexType_ == 0) {
            w.text(record.alias);
            const std::vector<std::string> words = split(record.versions, ' ');
            bool first = true;
            for (const std::string& word : words) {
                if (word.empty()) continue;
                if (first) {
                    first = false;
                    continue;
                }
                w.text(word);
            }
            w.text("");
            continue;
        }
        if (fullFlag_) w.integer(1, indexType_);
        if (fullFlag_ || bankFlag_) w.text(record.bank);
        w.text(record.name);
        if (fullFlag_ || extensionFlag_) w.text(record.extension);
        if (fullFlag_) {
            w.integer(3, record.update);
            w.integer(3, record.frequency);
            w.integer(3, record.first);
            w.integer(3, record.last);
            w.longText(record.label);
            w.longText(record.image);
        }
    }
    if (indexType_ == 0) w.text("");
}

void WebOperations::replyFeatures(WebByteSink& out) {
    Writer w(fields_, out);
    w.character('F');
    w.integer(5, 12345);
    w.integer(3, featureValue_);
    w.integer(1, static_cast<std::int32_t>(std::size(kFeatures)));
    for (const auto& [letter, level] : kFeatures) {
        w.character(letter);
        w.integer(1, level);
    }
    for (std::int32_t value : {0, 1, 1, 1, 0})
        w.integer(1, value);
}

void WebOperations::replyBanks(WebByteSink& out) {
    Writer w(fields_, out);
    w.character('B');
    w.integer(1, static_cast<std::int32_t>(linked_.size()));
    for (const std::string& entry : linked_) {
        w.text(aliasOf(entry));
        w.character(' ');
        w.text("");
        w.text(nameOf(entry));
        w.text("BNK");
        for (char c : {'F', 'F', 'T', 'F'})
            w.character(c);
    }
}
