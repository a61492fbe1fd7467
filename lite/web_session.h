// The light automation object's client of the web data service: the login, the web banks the
// user opened (most recent first, each with its automatic-search flag), the bank list and the
// series search, series headers, and observations batched by bank. Every request is one GET
// on the session's HTTP channel; the user and password travel as the channel's HTTP
// authentication over TLS and never in a request's query. Operations answer false, 0, -1 or
// "" on failure; the channel shows its own messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lite/bank_file.h"
#include "lite/http_channel.h"
#include "lite/lite_settings.h"

namespace lite {

// The separator of a bank list's fields and entries, and of a search hit's caption.
inline constexpr char WebFieldSeparator = '\xFF';

// A reply's date (year/month/day; a year up to 1900 counted from 1900); none when a part is
// missing or 0.
std::optional<DateTime> WebReplyDate(std::string_view text);

// The frequency letter a series version compares by: a code of the table, or a letter itself;
// "?" for anything else.
char WebVersionLetter(std::string_view version);
// Name parts equal and versions of the same letter.
bool WebMatchByLetter(std::string_view a, std::string_view b);
// Name parts equal and versions equal, an empty version taking the other's.
bool WebMatchByVersion(std::string_view a, std::string_view b);

class WebSession {
  public:
    // Batches of series names are sent once their names reach this many characters.
    static constexpr std::size_t BatchCharacters = 1750;

    // Reads [Remote] of ZOLTLITE.INI, opens the channel and logs in with no bank list.
    WebSession(std::string agent, std::string user, std::string password, std::string billing);

    bool Linked() const { return linked_; }
    HttpChannel& Channel() { return channel_; }
    const RemoteSettings& Settings() const { return remote_; }

    // One link request for the banks (comma list); true when authorised.
    bool Authorise(std::string_view banks);

    // remoteOpen: -1 when opened, 0 when not.
    std::int32_t OpenBank(std::string_view bank, std::int32_t autoSearch);
    // remoteClose: "*" closes all.
    bool CloseBank(std::string_view name);
    std::int32_t BankCount() const;
    std::string BankAt(std::int32_t position) const;
    bool SearchFlagAt(std::int32_t position) const;
    std::int32_t BankPosition(std::string_view name) const;
    // The open web banks joined by commas.
    std::string OpenBanks() const;

    std::string BankList(std::int32_t maximum);
    std::string SeriesSearch(std::string_view banks, std::string_view version,
                             std::string_view mask, std::string_view keys, std::string_view date1,
                             std::string_view date2, std::int32_t maximum);

    // remoteIndexSeries: one found flag per series of the list.
    bool FetchHeaders(std::string_view series, std::vector<std::uint8_t>& found);
    bool Header(std::string_view name, ObjectEntry& entry);
    std::int32_t Frequency(std::string_view name);
    // n = last - first + 1 values per series, row after row; a row not found holds the
    // missing value.
    bool Observations(std::string_view series, std::int32_t frequency, std::int32_t first,
                      std::int32_t last, std::vector<double>& values,
                      std::vector<std::uint8_t>& found);

  private:
    using Arguments = std::vector<std::pair<std::string, std::string>>;
    struct Batch {
        std::string bank;
        std::vector<std::int32_t> members;  // positions in the caller's list
        std::vector<std::string> names;     // as requested
        std::string joined;
    };

    bool Request(std::string_view page, const Arguments& arguments);
    // The bank argument of index and receive requests; "" when there is none to give.
    std::string BankArgument(std::string_view bank) const;
    bool AuthorisedReply();
    std::vector<Batch> Batches(std::string_view series, bool byFrequency,
                               std::int32_t frequency) const;
    bool SendIndexBatch(const Batch& batch, std::vector<std::uint8_t>* found);
    bool SendReceiveBatch(const Batch& batch, std::int32_t frequency, std::int32_t first,
                          std::int32_t last, std::vector<double>& values,
                          std::vector<std::uint8_t>& found);
    bool FindInCache(const std::string& cache, const QualifiedName& wanted,
                     const std::string& wantedName, ObjectEntry& entry);
    bool ReadHeader(const QualifiedName& wanted, const std::string& wantedName, ObjectEntry& entry);

    std::string agent_;
    std::string user_;
    std::string password_;
    std::string billing_;
    std::vector<std::string> banks_;  // most recently opened first
    std::vector<bool> flags_;         // automatic search, one per bank
    std::string receiveCache_;
    std::string indexCache_;
    RemoteSettings remote_;
    HttpChannel channel_;
    bool linked_ = false;
};

}  // namespace lite
