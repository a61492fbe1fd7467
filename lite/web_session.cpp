/*
 * Talks to a remote data server over HTTP: it builds requests from the remote settings, sends them
 * through one channel and picks the answers out of tagged replies. That channel holds the current
 * reply and a reading position, so a new request or a cache loaded into it replaces what was being
 * read; a method has to finish with one reply before it causes the next. Lists of series are cut
 * into batches by bank, and results go back by position in the caller's list. Raw replies are kept
 * in receiveCache_ and indexCache_, which Header reads before it asks the server. The open banks
 * live in banks_ and flags_, two lists that must change together, with the latest bank in front.
 */
#include "lite/web_session.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "lite/calendar.h"
#include "lite/comma_list.h"
#include "portlib/web_internet.h"

namespace lite {
namespace {

// Only the beginning is compared, and case counts. "Bank" therefore also matches a "Banks" tag, so
// callers must test the longer name first.
bool Begins(std::string_view tag, std::string_view name) {
    return tag.starts_with(name);
}

// A tag's field as an integer; -1 when empty or not a number.
std::int32_t FieldNumber(std::string_view word) {
    std::int32_t value = -1;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be digits: "200" gives 200, but "200x", "+200" and a number too large
    // for 32 bits give -1.
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) return -1;
    return value;
}

// No padding with zeros: 9 April 2004 becomes 2004/4/9, the same order of fields that WebReplyDate
// reads.
std::string DateArgument(const DateTime& date) {
    return std::to_string(date.year) + "/" + std::to_string(date.month) + "/" +
           std::to_string(date.day);
}

std::string Joined(const std::vector<std::string>& items, char separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

// The value of attribute name in a tag: the word after it, without its quotes.
std::string TagAttribute(std::string_view tag, std::string_view name) {
    // The equals sign separates words just as blanks do, so Bank ID="B1" splits into Bank, ID and
    // "B1", and asking for ID gives B1.
    const WordSplitter words(tag, "= \r\n\t");
    for (std::int32_t i = 0; i < words.Count(); ++i) {
        if (!EqualNoCase(words.Piece(i), name)) continue;
        std::string value = words.Piece(i + 1);
        if (!value.empty() && value.front() == '"') value.erase(0, 1);
        if (!value.empty() && value.back() == '"') value.pop_back();
        return TrimBlanks(value);
    }
    return {};
}

// Entities decoded, line ends left alone (a search hit's caption is one line).
std::string DecodeEntities(std::string text) {
    // One pass per entity, in this order. Each search goes on behind the text just put in, so a
    // character made by a replacement is not read again in the same pass: "&amp;amp;" becomes
    // "&amp;".
    const std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// The name a request asks for: the name part, with "." and the version when there is one.
std::string VersionedName(const QualifiedName& q) {
    return q.version.empty() ? q.name : q.name + "." + q.version;
}

// Whatever is not a complete number becomes the missing value, so one bad word costs one
// observation and not the whole vector. The plus sign is removed first because from_chars does not
// accept it.
double ObservationValue(std::string_view word) {
    if (word.empty() || EqualNoCase(word, "NA")) return MissingValue;
    if (word.front() == '+') word.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return MissingValue;
    return value;
}

// The words of a tag, split at blanks, line ends and tabs, empty ones dropped: a vector tag
// holds thousands, read without a copy of each.
std::vector<std::string_view> TagWords(std::string_view tag) {
    // The views point into the tag's own text, so the tag must outlive the result.
    std::vector<std::string_view> words;
    std::size_t at = 0;
    for (;;) {
        at = tag.find_first_not_of(" \r\n\t", at);
        if (at == std::string_view::npos) break;
        // The last word has no separator behind it; the search then gives npos, which min turns
        // into the end of the tag.
        const std::size_t end = std::min(tag.find_first_of(" \r\n\t", at), tag.size());
        words.push_back(tag.substr(at, end - at));
        at = end;
    }
    return words;
}

}  // namespace

// Reads year/month/day; parts after the third are ignored. A short year counts from 1900, so
// 104/4/9 is 9 April 2004. Month and day need only be positive here; ReadHeader checks the
// resulting period itself.
std::optional<DateTime> WebReplyDate(std::string_view text) {
    const WordSplitter parts(text, "/");
    if (parts.Count() < 3) return std::nullopt;
    std::int32_t year = FieldNumber(TrimBlanks(parts.Piece(0)));
    const std::int32_t month = FieldNumber(TrimBlanks(parts.Piece(1)));
    const std::int32_t day = FieldNumber(TrimBlanks(parts.Piece(2)));
    if (year <= 0 || month <= 0 || day <= 0) return std::nullopt;
    if (year <= 1900) year += 1900;
    DateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    return date;
}

// Brings the two ways of writing a version, a letter or a frequency number, to one letter: "q" and
// "200" both give Q. Several numbers share a letter, such as 401 to 464 for W. An empty or unknown
// version gives '?', and two of those count as equal in WebMatchByLetter.
char WebVersionLetter(std::string_view version) {
    const std::string v = UpperCase(TrimBlanks(version));
    if (v.size() == 1 && std::string_view("AQMWDSBT").find(v[0]) != std::string_view::npos) {
        return v[0];
    }
    switch (FieldNumber(v)) {
        case 100:
            return 'A';
        case 200:
            return 'Q';
        case 300:
            return 'M';
        case 401:
        case 402:
        case 404:
        case 408:
        case 416:
        case 432:
        case 464:
            return 'W';
        case 462:
        case 463:
        case 527:
            return 'D';
        case 600:
            return 'S';
        case 700:
        case 701:
            return 'B';
        case 800:
            return 'T';
        default:
            return '?';
    }
}

// For matching a reply to what was asked when one side may carry a number and the other a letter:
// GDP.200 matches GDP.Q. A bare GDP does not match GDP.Q, since '?' differs from Q. The bank part
// is not compared.
bool WebMatchByLetter(std::string_view a, std::string_view b) {
    const QualifiedName x = QualifiedName::Split(a);
    const QualifiedName y = QualifiedName::Split(b);
    return x.name == y.name && WebVersionLetter(x.version) == WebVersionLetter(y.version);
}

// Looser and stricter than matching by letter: a version missing on either side matches whatever
// the other has, so GDP finds GDP.Q, but two given versions must be the same text, so GDP.200 does
// not find GDP.Q.
bool WebMatchByVersion(std::string_view a, std::string_view b) {
    const QualifiedName x = QualifiedName::Split(a);
    const QualifiedName y = QualifiedName::Split(b);
    return x.name == y.name && (x.version.empty() || y.version.empty() || x.version == y.version);
}

// The channel is built from agent_ and remote_, not from the parameter, which has been moved from.
// Members are initialised in the order the class declares them, so both must be declared before
// channel_.
WebSession::WebSession(std::string agent, std::string user, std::string password,
                       std::string billing)
    : agent_(std::move(agent)),
      user_(std::move(user)),
      password_(std::move(password)),
      billing_(std::move(billing)),
      remote_(ReadRemoteSettings()),
      channel_(agent_, remote_.server, remote_.Secure()) {
    // The login has to be on the channel before the first request, which the next line sends. The
    // empty bank list makes that request check the user alone.
    channel_.SetLogin(user_, password_);
    linked_ = Authorise("");
}

// Joins the pairs as ?first=value&second=value. Only the values are escaped, so the keys must be
// plain text already. After it returns true, the reply is in channel_ for the caller to read.
bool WebSession::Request(std::string_view page, const Arguments& arguments) {
    std::string request = remote_.path + std::string(page);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        request += i == 0 ? '?' : '&';
        request += arguments[i].first;
        request += '=';
        request += webQueryEscape(arguments[i].second);
    }
    return channel_.Get(request);
}

// Only the number 0 is a yes; a word that is no number reads as -1 and counts as a refusal. The
// search moves the reading position, so callers reset it before they read the reply.
bool WebSession::AuthorisedReply() {
    channel_.ResetPosition();
    const std::string tag = channel_.FindTag("ZLQAUTHCODE");
    return FieldNumber(HttpChannel::TagWord(tag, 1)) == 0;
}

// Checks the user and, when a bank is given, that bank too. Only the first bank tag of the reply
// is read, so pass one bank at a time, as OpenBank does.
bool WebSession::Authorise(std::string_view banks) {
    if (!Request(remote_.link, {{"userid", user_}, {"banklist", std::string(banks)}})) {
        return false;
    }
    channel_.ResetPosition();
    const std::string tag = channel_.FindTag("ZLQAUTHCODE");
    // A reply without the code tag is no answer to this request but a page of some kind, so its
    // text is shown to the user.
    if (tag.empty()) {
        ShowWebMessage(channel_.Reply());
        return false;
    }
    if (FieldNumber(HttpChannel::TagWord(tag, 1)) != 0) return false;
    if (banks.empty()) return true;
    // The search continues behind the user's code, so the bank's tag must follow it in the reply.
    // The code is word 2 here, not word 1.
    const std::string bankTag = channel_.FindTag("ZLQBANKAUTHCODE");
    return FieldNumber(HttpChannel::TagWord(bankTag, 2)) == 0;
}

// Answers -1 for success and 0 for failure. The server is asked first, so a refused bank leaves
// the list as it was, even if it was open before.
std::int32_t WebSession::OpenBank(std::string_view bank, std::int32_t autoSearch) {
    const std::string name = TrimBlanks(bank);
    if (name.empty() || !Authorise(UpperCase(name))) return 0;
    // Opening a bank again moves it to the front with its new flag. The loop runs from the end, so
    // an erase does not shift the entries still to be visited.
    for (std::size_t i = banks_.size(); i-- > 0;) {
        if (EqualNoCase(banks_[i], name)) {
            banks_.erase(banks_.begin() + static_cast<std::ptrdiff_t>(i));
            flags_.erase(flags_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    banks_.insert(banks_.begin(), name);
    flags_.insert(flags_.begin(), autoSearch != 0);
    return -1;
}

// Changes the local lists only; the server is not told. "*" succeeds even when no bank is open,
// while an unknown name answers false.
bool WebSession::CloseBank(std::string_view name) {
    if (EqualNoCase(TrimBlanks(name), "*")) {
        banks_.clear();
        flags_.clear();
        return true;
    }
    const std::int32_t at = BankPosition(name);
    if (at < 0) return false;
    banks_.erase(banks_.begin() + at);
    flags_.erase(flags_.begin() + at);
    return true;
}

std::int32_t WebSession::BankCount() const {
    return static_cast<std::int32_t>(banks_.size());
}

// A position outside the list gives an empty name, and SearchFlagAt answers false for it, so
// callers may pass a position unchecked.
std::string WebSession::BankAt(std::int32_t position) const {
    if (position < 0 || position >= BankCount()) return {};
    return banks_[static_cast<std::size_t>(position)];
}

bool WebSession::SearchFlagAt(std::int32_t position) const {
    return position >= 0 && position < BankCount() && flags_[static_cast<std::size_t>(position)];
}

// Finds a bank regardless of case and outer blanks. OpenBank removes older entries of the same
// name, so at most one can match.
std::int32_t WebSession::BankPosition(std::string_view name) const {
    const std::string wanted = TrimBlanks(name);
    for (std::size_t i = 0; i < banks_.size(); ++i) {
        if (EqualNoCase(banks_[i], wanted)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::string WebSession::OpenBanks() const {
    return Joined(banks_, ',');
}

// A named bank is used as it is, open or not. Without one, the open banks whose flag is set are
// joined: with A and C flagged and B not, the result is "A,C". An empty result means that there is
// nowhere to look, and the callers fail on it before sending a request.
std::string WebSession::BankArgument(std::string_view bank) const {
    if (!bank.empty()) return std::string(bank);
    std::vector<std::string> searched;
    for (std::size_t i = 0; i < banks_.size(); ++i) {
        if (flags_[i]) searched.push_back(banks_[i]);
    }
    return Joined(searched, ',');
}

// Walks the reply with two flags for where it stands. A tag in the wrong place ends the walk, and
// the banks gathered until then are still returned; a failed request gives an empty text.
std::string WebSession::BankList(std::int32_t maximum) {
    if (!Request(remote_.banks, {{"User", user_}})) return {};
    channel_.ResetPosition();
    bool insideBanks = false;
    bool insideBank = false;
    std::int32_t count = 0;
    std::string id, source, category, label, tip;
    std::vector<std::string> entries;
    for (;;) {
        const std::string tag = channel_.NextTag();
        if (tag.empty()) break;
        // Banks and its closing tag are tested before Bank, since Begins would take them for the
        // shorter name.
        if (Begins(tag, "Banks")) {
            insideBanks = true;
        } else if (Begins(tag, "/Banks")) {
            break;
        } else if (Begins(tag, "Bank")) {
            if (!insideBanks) break;
            id = TagAttribute(tag, "ID");
            source = TagAttribute(tag, "Source");
            // Cleared for each bank, so that one without a label or tip does not take over those
            // of the bank before it.
            category.clear();
            label.clear();
            tip.clear();
            insideBank = !id.empty();
        } else if (Begins(tag, "/Bank")) {
            if (!insideBank) break;
            if (++count >= maximum) break;
            // Five fields per bank, and Joined puts the same separator between banks, so a reader
            // has to count in fives: fields 0 to 4 are the first bank, 5 to 9 the second.
            entries.push_back(id + WebFieldSeparator + category + WebFieldSeparator + label +
                              WebFieldSeparator + tip + WebFieldSeparator + source);
            insideBank = false;
        } else if (Begins(tag, "Category") || Begins(tag, "Label") || Begins(tag, "Tip")) {
            if (!insideBank) break;
            const std::string name = HttpChannel::TagWord(tag, 0);
            std::string& field = name == "Category" ? category : name == "Label" ? label : tip;
            field = channel_.TextToClosingTag(name);
        }
    }
    return Joined(entries, WebFieldSeparator);
}

// Returns the hits as one text separated by commas, empty on failure or without hits. The server
// may answer with a plain list of names or with full objects, and the code handles each form
// separately.
std::string WebSession::SeriesSearch(std::string_view banks, std::string_view version,
                                     std::string_view mask, std::string_view keys,
                                     std::string_view date1, std::string_view date2,
                                     std::int32_t maximum) {
    const std::string bankText = UpperCase(TrimBlanks(banks));
    const std::string versionText = UpperCase(TrimBlanks(version));
    std::string maskText = UpperCase(TrimBlanks(mask));
    const std::string keysText = UpperCase(TrimBlanks(keys));
    if (maskText.empty()) maskText = "*";
    // Without a bank or a version no request is sent; an empty mask, by contrast, stands for
    // everything.
    if (bankText.empty() || versionText.empty()) return {};
    Arguments arguments = {{"User", user_},
                           {"Limit", std::to_string(maximum)},
                           {"Banks", bankText},
                           {"Version", versionText},
                           {"Mask", maskText}};
    if (!keysText.empty()) arguments.emplace_back("Keywords", keysText);
    // A date the calendar cannot read fails the search rather than widening it unasked.
    const std::pair<const char*, std::string_view> dates[] = {{"UpdatedFrom", date1},
                                                              {"UpdatedTo", date2}};
    for (const auto& [key, text] : dates) {
        // A blank date leaves its argument out, so that side of the range stays open.
        if (TrimBlanks(text).empty()) continue;
        const std::int32_t index = ParsePeriod(TrimBlanks(text), 527, true);
        const std::optional<DateTime> date =
            index == 0 ? std::nullopt : Period(527, index).DateOfPeriod(true);
        if (!date) return {};
        arguments.emplace_back(key, DateArgument(*date));
    }
    if (!Request(remote_.series, arguments)) return {};

    // Looks ahead for the form of the reply: an object tag before any List tag means full objects.
    // "List" also matches "Lists", so the search ends at the opening of a plain list. The position
    // is then reset, because both readers start from the top.
    bool objects = false;
    channel_.ResetPosition();
    for (std::string tag = channel_.NextTag(); !tag.empty(); tag = channel_.NextTag()) {
        if (Begins(tag, "ZOLTFLD_TS_OBJECT")) {
            objects = true;
            break;
        }
        if (Begins(tag, "List")) break;
    }
    channel_.ResetPosition();
    if (!objects) {
        bool begun = false;
        for (std::string tag = channel_.NextTag(); !tag.empty(); tag = channel_.NextTag()) {
            if (Begins(tag, "Lists")) {
                begun = true;
            } else if (Begins(tag, "/Lists") || Begins(tag, "/List")) {
                return {};
            } else if (Begins(tag, "List")) {
                if (!begun) return {};
                std::string text = channel_.TextToClosingTag("List");
                std::erase_if(
                    text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
                std::size_t cut = std::string::npos;
                // Finds the comma behind the last name allowed. With "A,B,C" and a maximum of 2
                // the commas are at 1 and 3, so the text is cut at 3 and "A,B" remains. With fewer
                // names the search ends in npos and nothing is cut. At least one name is let
                // through.
                for (std::int32_t c = 0, from = 0; c < std::max(maximum, 1); ++c) {
                    cut = text.find(',', static_cast<std::size_t>(from));
                    if (cut == std::string::npos) break;
                    from = static_cast<std::int32_t>(cut) + 1;
                }
                if (cut != std::string::npos) text.erase(cut);
                return text;
            }
        }
        return {};
    }

    // The full reply replaces the cache, so a Header call for one of the hits can be answered
    // without a request. The plain list carries no headers and leaves the cache alone.
    indexCache_ = channel_.Reply();
    std::string result, bank, name, caption;
    std::int32_t count = 0;
    for (std::string tag = channel_.NextTag(); !tag.empty(); tag = channel_.NextTag()) {
        const std::string field = HttpChannel::TagWord(tag, 0);
        if (field == "ZOLTFLD_DBNAME") {
            bank = HttpChannel::TagWord(tag, 1);
        } else if (field == "ZOLTFLD_TSNAME") {
            name = HttpChannel::TagWord(tag, 1);
        } else if (field == "ZOLTFLD_LONGNAME") {
            caption = HttpChannel::TagRest(tag);
            // Commas separate the hits in the result, so a caption must not contain one.
            std::replace(caption.begin(), caption.end(), ',', ' ');
            caption = DecodeEntities(caption);
        } else if (field == "/ZOLTFLD_TS_OBJECT") {
            // An object counts towards the maximum only when it has both a bank and a name. The
            // fields are cleared after it, so nothing passes into the next object.
            if (!bank.empty() && !name.empty()) {
                if (++count > maximum) break;
                if (!result.empty()) result += ',';
                result += bank + ":" + name;
                if (!caption.empty()) result += WebFieldSeparator + caption;
            }
            bank.clear();
            name.clear();
            caption.clear();
        }
    }
    return result;
}

// Puts neighbouring items of the same bank into one request and remembers each item's place in the
// list. Only the last batch is compared: A:X, A:Y, B:Z, A:W gives three batches, not two. The size
// is checked before a name is added, so the joined text may pass BatchCharacters by the last name.
std::vector<WebSession::Batch> WebSession::Batches(std::string_view series, bool byFrequency,
                                                   std::int32_t frequency) const {
    std::vector<Batch> batches;
    const std::int32_t count = ListCount(series);
    for (std::int32_t i = 0; i < count; ++i) {
        const QualifiedName q = QualifiedName::Split(ListItem(series, i));
        // From server version 2 on, a request by frequency replaces the item's own version with
        // the number: GDP.Q at 200 is asked for as GDP.200. Otherwise the name goes out as it was
        // written.
        const std::string name = byFrequency && remote_.version >= 2
                                     ? q.name + "." + std::to_string(frequency)
                                     : VersionedName(q);
        if (batches.empty() || !EqualNoCase(batches.back().bank, q.bank) ||
            batches.back().joined.size() >= BatchCharacters) {
            batches.push_back(Batch{q.bank, {}, {}, {}});
        }
        // Taken after the push_back, which may move the batches in memory.
        Batch& batch = batches.back();
        if (!batch.joined.empty()) batch.joined += ',';
        batch.joined += name;
        batch.members.push_back(i);
        batch.names.push_back(name);
    }
    return batches;
}

// Asks for the headers of one batch and leaves the reply in channel_. With a null found the caller
// reads the reply itself, as Header does.
bool WebSession::SendIndexBatch(const Batch& batch, std::vector<std::uint8_t>* found) {
    const std::string banks = BankArgument(batch.bank);
    if (banks.empty()) return false;
    if (!Request(remote_.index, {{"userid", user_},
                                 {"banklist", banks},
                                 {"series", batch.joined},
                                 {"label", "YES"},
                                 {"otype", "SERIES"},
                                 {"since", "ALL"},
                                 {"ilimit", std::to_string(batch.names.size())},
                                 {"seriesinfo", "YES"}}) ||
        !AuthorisedReply()) {
        return false;
    }
    if (found == nullptr) return true;
    channel_.ResetPosition();
    for (std::string tag = channel_.FindTag("ZOLTFLD_TSNAME"); !tag.empty();
         tag = channel_.FindTag("ZOLTFLD_TSNAME")) {
        const std::string name = HttpChannel::TagWord(tag, 1);
        for (std::size_t k = 0; k < batch.names.size(); ++k) {
            // found is indexed by place in the whole list, not in the batch, hence the way through
            // members. A reply name marks the first matching item not yet marked, so a name asked
            // for twice needs two replies to mark both.
            std::uint8_t& flag = (*found)[static_cast<std::size_t>(batch.members[k])];
            if (!flag && WebMatchByLetter(batch.names[k], name)) {
                flag = 1;
                break;
            }
        }
    }
    return true;
}

// Fills indexCache_ with the replies of the batches that succeeded. A failed batch does not stop
// the others, but makes the result false. A true result does not mean that each series exists;
// found tells that.
bool WebSession::FetchHeaders(std::string_view series, std::vector<std::uint8_t>& found) {
    indexCache_.clear();
    found.assign(static_cast<std::size_t>(ListCount(series)), 0);
    bool all = true;
    for (const Batch& batch : Batches(series, false, 0)) {
        if (SendIndexBatch(batch, &found)) {
            indexCache_ += channel_.Reply();
        } else {
            all = false;
        }
    }
    return all;
}

// Reads one object from the current position to its closing tag. On false the entry may be partly
// filled and must not be used. Name and version come from the request, not from the reply.
bool WebSession::ReadHeader(const QualifiedName& wanted, const std::string& wantedName,
                            ObjectEntry& entry) {
    entry = ObjectEntry{};
    entry.type = TypeSeries;
    entry.name = wanted.name;
    entry.version = wanted.version;
    // Without a name tag, as in an empty reply, there is no header, and the method fails at the
    // end.
    bool named = false;
    for (std::string tag = channel_.NextTag(); !tag.empty(); tag = channel_.NextTag()) {
        const std::string field = HttpChannel::TagWord(tag, 0);
        const std::string value = HttpChannel::TagWord(tag, 1);
        if (Begins(tag, "/ZOLTFLD_TS_OBJECT")) break;
        if (field == "ZOLTFLD_DBNAME") {
            if (value.empty()) return false;
            entry.bank = value;
        } else if (field == "ZOLTFLD_TSNAME") {
            if (!WebMatchByVersion(wantedName, value)) return false;
            named = true;
        } else if (field == "ZOLTFLD_FREQ_CODE") {
            entry.frequency = FieldNumber(value);
            if (entry.frequency < 0) return false;
        } else if (field == "ZOLTFLD_START_DATE" || field == "ZOLTFLD_END_DATE") {
            const std::optional<DateTime> date = WebReplyDate(value);
            if (!date) return false;
            // The dates are turned into period indexes by the frequency read so far, so the
            // frequency tag must come before them. At frequency 200, the date 2001/4/1 gives 405.
            const Period period(entry.frequency, date->year, date->month, date->day, true);
            if (!period.IsValidPeriod()) return false;
            (field == "ZOLTFLD_START_DATE" ? entry.first : entry.last) = period.Index();
        } else if (field == "ZOLTFLD_UPDATE") {
            // An unreadable update date is tolerated and leaves a default date, unlike a bad start
            // or end date, which fails the header.
            entry.updated = WebReplyDate(value).value_or(DateTime{});
        } else if (field == "ZOLTFLD_LABEL_ARRAY") {
            entry.caption = channel_.TextToClosingTag("ZOLTFLD_LABEL_ARRAY");
        } else if (field == "ZOLTFLD_IMAGE") {
            entry.source = HttpChannel::TagRest(tag);
        }
    }
    return named;
}

// Loads the cached text into the shared channel, replacing the reply there. An empty bank in the
// request accepts an object of whichever bank comes first. The first match decides: if its header
// cannot be read, no later object is tried.
bool WebSession::FindInCache(const std::string& cache, const QualifiedName& wanted,
                             const std::string& wantedName, ObjectEntry& entry) {
    if (cache.empty()) return false;
    channel_.Load(cache);
    while (!channel_.FindTag("ZOLTFLD_TS_OBJECT").empty()) {
        // Bank and name are read ahead to test the object, which moves the position past them.
        // Going back to this point lets ReadHeader see the object's fields from the start.
        const std::size_t start = channel_.Position();
        const std::string bank = HttpChannel::TagWord(channel_.FindTag("ZOLTFLD_DBNAME"), 1);
        if (!wanted.bank.empty() && !EqualNoCase(bank, wanted.bank)) continue;
        const std::string name = HttpChannel::TagWord(channel_.FindTag("ZOLTFLD_TSNAME"), 1);
        if (!WebMatchByVersion(wantedName, name)) continue;
        channel_.SetPosition(start);
        return ReadHeader(wanted, wantedName, entry);
    }
    return false;
}

// Tries the last observations first, then the last index or search reply, and only then asks the
// server. The reply to that request is not added to a cache, so a repeated call for the same name
// asks again.
bool WebSession::Header(std::string_view name, ObjectEntry& entry) {
    const QualifiedName wanted = QualifiedName::Split(name);
    const std::string wantedName = VersionedName(wanted);
    if (wanted.name.empty()) return false;
    if (FindInCache(receiveCache_, wanted, wantedName, entry) ||
        FindInCache(indexCache_, wanted, wantedName, entry)) {
        return true;
    }
    // A batch of one, with the bank left empty if the name has none; SendIndexBatch then fills in
    // the searched banks.
    const Batch single{wanted.bank, {0}, {wantedName}, wantedName};
    if (!SendIndexBatch(single, nullptr)) return false;
    channel_.ResetPosition();
    return ReadHeader(wanted, wantedName, entry);
}

// 0 stands for a series that was not found or could not be read.
std::int32_t WebSession::Frequency(std::string_view name) {
    ObjectEntry entry;
    return Header(name, entry) ? entry.frequency : 0;
}

// Fetches one batch and writes each series into its own row of values, n numbers long and starting
// at member * n: with n = 4, the third item of the list fills 8 to 11. On false, rows read before
// the trouble keep their values and their found flags.
bool WebSession::SendReceiveBatch(const Batch& batch, std::int32_t frequency, std::int32_t first,
                                  std::int32_t last, std::vector<double>& values,
                                  std::vector<std::uint8_t>& found) {
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    for (const std::int32_t member : batch.members)
        found[static_cast<std::size_t>(member)] = 0;
    const Period from(frequency, first);
    const Period to(frequency, last);
    const std::optional<DateTime> start = from.IsValidPeriod() ? from.StartDate() : std::nullopt;
    const std::optional<DateTime> end = to.IsValidPeriod() ? to.StartDate() : std::nullopt;
    const std::string banks = BankArgument(batch.bank);
    if (!start || !end || banks.empty()) return false;
    if (!Request(remote_.receive, {{"userid", user_},
                                   {"billingid", billing_},
                                   {"banklist", banks},
                                   {"series", batch.joined},
                                   {"label", "YES"},
                                   {"otype", "SERIES"},
                                   {"data", "YES"},
                                   {"document", "NO"},
                                   {"startdate", DateArgument(*start)},
                                   {"enddate", DateArgument(*end)}}) ||
        !AuthorisedReply()) {
        return false;
    }
    channel_.ResetPosition();
    // The member whose values come next; `none` between members. (A plain index rather than an
    // optional: GCC's optimiser takes the optional's value for uninitialised.)
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t current = none;
    for (std::string tag = channel_.NextTag(); !tag.empty(); tag = channel_.NextTag()) {
        const std::string field = HttpChannel::TagWord(tag, 0);
        if (field == "ZOLTFLD_TSNAME") {
            const std::string name = HttpChannel::TagWord(tag, 1);
            // A name asked for twice gets its values twice: the first match still empty.
            current = none;
            for (std::size_t k = 0; k < batch.names.size(); ++k) {
                if (!WebMatchByLetter(batch.names[k], name)) continue;
                // Remembers the first match in case every matching item is filled already; then
                // the vector is written over that one again.
                if (current == none) current = k;
                if (!found[static_cast<std::size_t>(batch.members[k])]) {
                    current = k;
                    break;
                }
            }
            // A name that was not asked for, or a frequency other than the requested one, means
            // that the reply does not fit the request, so the rest is not read.
            if (current == none) return false;
        } else if (field == "ZOLTFLD_FREQ_CODE") {
            if (FieldNumber(HttpChannel::TagWord(tag, 1)) != frequency) return false;
        } else if (field == "ZOLTFLD_VECTOR") {
            if (current == none) return false;
            const std::size_t member = static_cast<std::size_t>(batch.members[current]);
            const auto row = values.begin() + static_cast<std::ptrdiff_t>(member * n);
            const std::vector<std::string_view> words = TagWords(tag);
            // Word 0 is the tag's name, word 1 the count and the values start at word 2. The count
            // must equal n, because otherwise the values could not be assigned to periods; the row
            // is then filled as missing and found stays 0. If the count fits but words are lacking
            // at the end, only those periods are missing.
            if (words.size() > 1 && FieldNumber(words[1]) == static_cast<std::int32_t>(n)) {
                for (std::size_t j = 0; j < n; ++j) {
                    row[static_cast<std::ptrdiff_t>(j)] =
                        j + 2 < words.size() ? ObservationValue(words[j + 2]) : MissingValue;
                }
                found[member] = 1;
            } else {
                std::fill(row, row + static_cast<std::ptrdiff_t>(n), MissingValue);
            }
            // The next vector needs a name tag of its own; without one the reply is refused.
            current = none;
        }
    }
    // Only a reply read to its end gets here, so the cache holds none that was refused. It is
    // appended because Observations clears the cache once and then sends several batches.
    receiveCache_ += channel_.Reply();
    return true;
}

// The result has one row per list item, filled as missing beforehand, so a failed batch leaves
// missing values and not old ones. True means that each batch was answered; a single series may
// still be absent, which found shows.
bool WebSession::Observations(std::string_view series, std::int32_t frequency, std::int32_t first,
                              std::int32_t last, std::vector<double>& values,
                              std::vector<std::uint8_t>& found) {
    receiveCache_.clear();
    const std::size_t count = static_cast<std::size_t>(ListCount(series));
    found.assign(count, 0);
    // This has to come before n is worked out: a negative length would turn into a huge unsigned
    // one. The values are left untouched in this case.
    if (last < first) return false;
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    values.assign(count * n, MissingValue);
    bool all = true;
    for (const Batch& batch : Batches(series, true, frequency)) {
        if (!SendReceiveBatch(batch, frequency, first, last, values, found)) all = false;
    }
    return all;
}

}  // namespace lite
