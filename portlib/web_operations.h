// The operations the web link answers for the engine's remote conversation: link and
// unlink banks, receive series, index query, feature exchange, list linked banks and hang
// up. Each reads its request fields, asks the data service through a `WebService` and
// writes its reply fields afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portlib/web_datagram.h"
#include "portlib/web_page.h"

// The HTTP side the operations talk through.
class WebService {
  public:
    enum Page : std::int32_t { LinkPage = 0, ReceivePage = 1, IndexPage = 2 };
    virtual ~WebService() = default;
    // Installs the message callback, reads the link file and opens the session; failures
    // go out as messages.
    virtual void setLinkFileName(const std::string& name, void (*callback)(const char*)) = 0;
    // 0 done, -1 failed.
    virtual std::int32_t startSession() = 0;
    // 0 when the server accepted the user, else the exchange's nonzero result.
    virtual std::int32_t connect() = 0;
    // One exchange: 0 on success, its failure already told as a message. `reply` then
    // holds the page's tree.
    virtual std::int32_t interact(Page page, const std::string& query) = 0;
    virtual const WebPage& reply() const = 0;
    // The same exchange in two steps, so that the last reply can be read while the server
    // prepares the next: `begin` sends the request and tells nothing, reply() still holding
    // the last page; `finish` gives what interact would. By default begin only notes the
    // exchange and finish runs it. The page reply() held before a `finish`, its text and
    // tree, stays whole and where it is until the next `begin` or `interact`, so that other
    // threads can go on reading it while the next page comes.
    virtual void begin(Page page, const std::string& query) {
        begunPage_ = page;
        begunQuery_ = query;
    }
    virtual std::int32_t finish() { return interact(begunPage_, begunQuery_); }

  private:
    Page begunPage_ = LinkPage;
    std::string begunQuery_;
};

struct WebSeriesRecord {
    std::string bank;
    std::string name;
    std::string extension;
    std::string label;
    std::string image;
    std::string versions;  // the index of versions: the element's text
    std::int32_t update = 0;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::vector<double> values;
    std::string alias;  // of the bank, for versions
};

// The missing value of a received observation.
inline constexpr double kWebMissingValue = 1.0E+15;
// A query and its batch of items stay within this many characters.
inline constexpr std::int32_t kWebQueryRoom = 1024;
// Observations one series may carry: the engine's largest series.
inline constexpr std::int64_t kWebLongestSeries = 1000000;

class WebOperations {
  public:
    explicit WebOperations(WebService& service);
    ~WebOperations();
    WebOperations(const WebOperations&) = delete;
    WebOperations& operator=(const WebOperations&) = delete;

    // Reads the request of `letter` (already read) and runs its exchanges.
    void request(char letter, WebByteSource& in);
    // Writes the reply of `letter`.
    void reply(char letter, WebByteSink& out);

    // The result of the last exchange (0 = success); kept across operations.
    std::int32_t result() const { return result_; }
    void setResult(std::int32_t result) { result_ = result; }
    const std::vector<std::string>& linkedBanks() const { return linked_; }
    const std::vector<WebSeriesRecord>& records() const { return records_; }

    // A value placed in a query: every character that is not unreserved percent-encoded.
    static std::string escape(std::string_view value);
    // The update date as (year - 1980) x 512 + month x 32 + day.
    static std::int32_t packUpdate(const WebDate& date);

  private:
    void linkBanks(WebByteSource& in);
    void unlinkBanks(WebByteSource& in);
    void receiveSeries(WebByteSource& in);
    void indexQuery(WebByteSource& in);
    void featureExchange(WebByteSource& in);

    void replyLink(WebByteSink& out);
    void replyUnlink(WebByteSink& out);
    void replySeries(WebByteSink& out);
    void replyIndex(WebByteSink& out);
    void replyFeatures(WebByteSink& out);
    void replyBanks(WebByteSink& out);

    std::int32_t exchange(WebService::Page page, const std::string& query);
    // The bank name of an alias, escaped; empty with two messages when unknown, or, given
    // `untold`, with the alias added there for the caller to tell later.
    std::string resolve(const std::string& alias, const std::string** entry = nullptr,
                        std::vector<std::string>* untold = nullptr);
    std::string allNames() const;
    // The observations of a record read from the last reply, still to be taken from the
    // text of its vector: the words after the count, the first at `period`, those from
    // `first` on, `wanted` at most.
    struct PendingValues {
        const WebNode* vector = nullptr;
        std::int64_t period = 0;
        std::int64_t first = 0;
        std::int64_t wanted = 0;
    };
    class Helper;
    struct Shares;

    // Reads series or index records from the last reply; false when the page lacks
    // the list. A series record's observations are left in pendingValues_.
    void readObjects(bool needVector, bool countOnly);
    void clearRecords();
    // Takes the observations of the records the last page added and writes their reply
    // fields. The work is cut into shares, a part of the reply each: `startNewRecords`
    // hands them to the helpers, which begin at once; `endNewRecords` takes those left on
    // this thread and waits for the helpers. In between, until the next `begin` or
    // `interact`, this thread may finish the next exchange, but must leave the records be;
    // after a receive's last page, it may begin the reply.
    void startNewRecords();
    void endNewRecords();
    // endNewRecords, its failure told: false then.
    bool settleNewRecords();
    // Takes shares until none is left.
    void takeShares();
    // Both for the records from `from` up to `to` of `page`, into the part `part` of the reply.
    void completeRecords(const WebPage& page, std::size_t from, std::size_t to, std::size_t part);
    // `found` holds the series object's elements in the order of the operations' table.
    bool readObject(const WebNode* const* found, bool needVector, WebSeriesRecord& record,
                    PendingValues& pending);

    WebService& service_;
    WebDatagram fields_;
    std::int32_t result_ = 0;
    std::vector<std::string> linked_;  // alias=NAME, newest first

    std::int32_t unlinkCount_ = 0;
    std::vector<std::int32_t> unlinkCodes_;
    std::int32_t featureValue_ = 0;

    std::vector<WebSeriesRecord> records_;
    std::vector<PendingValues> pendingValues_;  // of the last records, in their order
    std::vector<std::unique_ptr<Helper>> helpers_;
    // The shares of the page being completed, while they are.
    std::unique_ptr<Shares> shares_;
    // The reply fields of the first encodedRecords_ records, in the first encodedParts_
    // parts, one a share of a page. The parts after those keep their room for the shares of
    // the next receive, which then writes into memory already in use.
    std::vector<std::string> encoded_;
    std::size_t encodedParts_ = 0;
    std::size_t encodedRecords_ = 0;

    std::int32_t indexCount_ = 0;
    std::int32_t indexType_ = 0;
    std::int32_t indexTotal_ = 0;
    bool indexFailed_ = false;
    bool seriesInfo_ = false;
    bool fullFlag_ = false;
    bool bankFlag_ = false;
    bool extensionFlag_ = false;
};
