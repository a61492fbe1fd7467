// The light automation object's operations: each forwards to the bank list, the data source,
// the calendar, the compute engine, the converter or the bank scan, and turns the outcome into
// the member's result.
#include "lite/quorin_lite.h"

#include <cmath>
#include <cstdio>

#include "lite/bank_scanner.h"
#include "lite/comma_list.h"

namespace lite {

namespace {

std::int32_t Truth(bool value) {
    return value ? True : False;
}

}  // namespace

LiteContext::LiteContext(std::string folders) : source_(std::move(folders)) {}

// ---- Banks ---------------------------------------------------------------------------------

std::string LiteContext::BankCaption(std::int32_t index) {
    // At gives null for a position past the end, which becomes an empty text here and in the other
    // members that take an index.
    BankFile* bank = source_.Banks().At(index);
    return bank ? bank->Header().label : std::string();
}

// "*" closes all banks; any other text is taken as the name of one bank.
std::int32_t LiteContext::BankClose(std::string_view prefix) {
    BankList& banks = source_.Banks();
    return Truth(EqualNoCase(prefix, "*") ? banks.CloseAll() : banks.CloseByName(prefix));
}

std::int32_t LiteContext::BankCount() {
    return source_.Banks().Count();
}

std::string LiteContext::BankFilePath(std::int32_t index) {
    BankFile* bank = source_.Banks().At(index);
    return bank ? bank->Path() : std::string();
}

// Given only a file or only a prefix, an open bank that matches is reused. Given both, the call
// goes straight to OpenBank, which checks the name against the file.
std::int32_t LiteContext::BankOpen(std::string_view bank, std::string_view prefix,
                                   std::int32_t auto_search, std::string_view search_path) {
    BankList& banks = source_.Banks();
    const bool searched = auto_search != 0;
    std::int32_t found = -1;
    if (!bank.empty() && prefix.empty()) found = banks.Find(bank);
    if (bank.empty() && !prefix.empty()) found = banks.Find(prefix);
    if (found >= 0) {
        // The flag is set before the move because found is the position before it: a bank at 2
        // stands at 0 afterwards.
        banks.SetSearched(found, searched);
        banks.MoveToFront(found);
        return True;
    }
    BankPath path(bank);
    // Locate settles the full path inside the BankPath, so path.Path() is read only after it has
    // succeeded.
    if (!path.Locate("BNK", search_path)) return False;
    return Truth(banks.OpenBank(path.Path(), prefix, searched));
}

std::string LiteContext::BankPrefix(std::int32_t index) {
    BankFile* bank = source_.Banks().At(index);
    return bank ? bank->Name() : std::string();
}

std::int32_t LiteContext::BankSearch(std::int32_t index) {
    BankFile* bank = source_.Banks().At(index);
    return Truth(bank != nullptr && bank->IsSearched());
}

std::int32_t LiteContext::BankIndex(std::string_view text) {
    return source_.Banks().Find(text);
}

// ---- Compute and convert -------------------------------------------------------------------

std::int32_t LiteContext::Compute(std::string_view expressions) {
    // The range comes from start_ and end_, set beforehand through SetFrequency and SetPeriod; the
    // frequency is taken from start_ alone.
    return Truth(engine_.Compute(FrequencyName(start_.Frequency()), start_.Text(), end_.Text(),
                                 expressions));
}

std::int32_t LiteContext::Convert(std::string_view expressions, std::string_view method,
                                  std::string_view shift) {
    return Truth(converter_.Convert(FrequencyName(start_.Frequency()), start_.Text(), end_.Text(),
                                    expressions, method, shift));
}

// ---- Calendar and formatting ---------------------------------------------------------------

std::int32_t LiteContext::DateCycle(std::int32_t frequency, std::int32_t period) {
    return Period(frequency, period).PeriodInYear();
}

std::int32_t LiteContext::DateCycles(std::int32_t frequency, std::int32_t period) {
    return Period(frequency, period).PeriodsPerYear();
}

// Part 0 is the day, 1 the month and any other value the year less 1900, so 2024 gives 124. A
// period without a date gives 0.
std::int32_t LiteContext::DatePart(std::int32_t frequency, std::int32_t period,
                                   std::int32_t initial, int part) {
    const std::optional<DateTime> date = Period(frequency, period).DateOfPeriod(initial != 0);
    if (!date) return 0;
    switch (part) {
        case 0:
            return date->day;
        case 1:
            return date->month;
        default:
            return date->year - 1900;
    }
}

std::string LiteContext::FormatData(double data, std::int32_t decimals, std::string_view missing) {
    // The missing value is caught before formatting, so the caller's text stands in for it
    // whatever the number of decimals.
    if (IsMissing(data)) return std::string(missing);
    char text[400];
    // With decimals 2, 2.5 gives "2.50". Zero or a negative count gives a whole number, and
    // std::round goes first because "%.0f" alone normally takes an exact half to the even
    // neighbour: 2.5 would give "2" instead of "3".
    if (decimals > 0) {
        std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 340), data);
    } else {
        // A whole number, rounded half away from zero.
        std::snprintf(text, sizeof text, "%.0f", std::round(data));
    }
    return text;
}

std::string LiteContext::FormatDate(std::int32_t period, std::int32_t style) {
    return Period(527, period).FormatDate(true, style);
}

std::string LiteContext::FormatPeriod(std::int32_t frequency, std::int32_t period,
                                      std::int32_t initial, std::int32_t style) {
    const Period p(frequency, period);
    // Style 0 gives the period's own text, and initial plays no part in it.
    return style == 0 ? p.Text() : p.FormatDate(initial != 0, style);
}

std::int32_t LiteContext::UpdatedIndex(const ObjectEntry& entry) {
    // A zero year marks an entry without an update date; it gives 0 and is not converted.
    if (entry.updated.year == 0) return 0;
    return Period("Daily Mon-Sun", entry.updated, true).Index();
}

// ---- Object lookups ------------------------------------------------------------------------

std::string LiteContext::QualifySeriesName(std::string_view name) const {
    // Only a missing version is filled in. With the default version "Q", "US:GDP" becomes
    // "US:GDP.Q", while "US:GDP.A" keeps its own; with an empty default no dot is added.
    QualifiedName q = QualifiedName::Split(name);
    if (q.version.empty()) q.version = QuerySeriesVersion();
    std::string joined = q.bank.empty() ? q.name : q.bank + ":" + q.name;
    if (!q.version.empty()) joined += "." + q.version;
    return joined;
}

std::string LiteContext::QualifyObjectName(std::string_view name, std::int32_t type) const {
    // Types 2 and 3 follow the series rule with its default version. Other types get the literal
    // version "NULL", so "COLOURS" becomes "COLOURS.NULL".
    if (type == 2 || type == 3) return QualifySeriesName(name);
    QualifiedName q = QualifiedName::Split(name);
    if (q.version.empty()) q.version = "NULL";
    std::string joined = q.bank.empty() ? q.name : q.bank + ":" + q.name;
    return joined + "." + q.version;
}

std::int32_t LiteContext::Index(std::string_view name, std::int32_t type) {
    // Cleared before the type is checked, so that a refused call does not leave the previous
    // object behind.
    index_ = ObjectEntry{};
    // The range is checked before the cast to eight bits, where 256 would turn into 0 and look up
    // another type.
    if (type < 0 || type > 255) return False;
    return Truth(source_.Banks().FindObjectHeader(QualifyObjectName(name, type),
                                                  static_cast<std::uint8_t>(type), index_));
}

std::int32_t LiteContext::Document(std::string_view name, std::int32_t type) {
    document_ = ObjectEntry{};
    if (type < 0 || type > 254) return False;
    // An even type is raised to the odd one after it: 2 becomes 3, and 3 stays. The largest type
    // accepted, 254, gives 255, which still fits in eight bits.
    const std::int32_t code = type % 2 == 0 ? type + 1 : type;
    if (!source_.Banks().ReadDocument(QualifyObjectName(name, code),
                                      static_cast<std::uint8_t>(code), document_)) {
        // Drops whatever the failed read has put into the entry, so that False goes with an empty
        // object. Matrix, Structure and Series do the same.
        document_ = ObjectEntry{};
        return False;
    }
    return True;
}

// Fills the entry that MatrixData reads. After a failure its values are empty, and MatrixData
// answers MissingValue for each cell.
std::int32_t LiteContext::Matrix(std::string_view name) {
    matrix_ = ObjectEntry{};
    if (!source_.Banks().ReadMatrix(QualifyObjectName(name, TypeMatrix), matrix_)) {
        matrix_ = ObjectEntry{};
        return False;
    }
    return True;
}

std::int32_t LiteContext::Structure(std::string_view name) {
    structure_ = ObjectEntry{};
    if (!source_.Banks().ReadStructure(QualifyObjectName(name, TypeStructure), structure_)) {
        structure_ = ObjectEntry{};
        return False;
    }
    return True;
}

std::int32_t LiteContext::Series(std::string_view name) {
    series_ = ObjectEntry{};
    // Series asks the data source, so the search mode applies. Index, Document, Matrix and
    // Structure go to the local bank list directly.
    if (!source_.SeriesHeader(QualifySeriesName(name), series_)) {
        series_ = ObjectEntry{};
        return False;
    }
    return True;
}

std::string LiteContext::List(std::string_view name) {
    // Lists come from the local banks, so the web-only mode answers with an empty text.
    if (source_.SearchMode() == DataSource::WebOnly) return {};
    return source_.ListText(name);
}

double LiteContext::MatrixData(std::int32_t row, std::int32_t column) const {
    if (row < 0 || column < 0 || row >= matrix_.rows || column >= matrix_.columns)
        return MissingValue;
    // The values lie row by row, counted from 0: in a matrix of 4 columns, row 1 and column 2 give
    // 1 * 4 + 2 = 6. Widening before the multiplication keeps a large matrix from overflowing 32
    // bits.
    const std::size_t at =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(matrix_.columns) +
        static_cast<std::size_t>(column);
    // Guards against an entry that holds fewer values than its rows and columns promise.
    if (at >= matrix_.values.size()) return MissingValue;
    const double v = matrix_.values[at];
    return IsMissing(v) ? MissingValue : v;
}

// ---- Lists of expressions ------------------------------------------------------------------

std::int32_t LiteContext::ListFrequency(std::string_view expressions) {
    // Gives the frequency shared by all series in the expressions, or 0 when they cannot be
    // prepared or the series differ. Expressions without a series take the query frequency.
    if (!lister_.Prepare(expressions)) return 0;
    if (lister_.SeriesCount() == 0) return QueryFrequency();
    std::int32_t frequency = 0;
    for (std::int32_t i = 0; i < lister_.SeriesCount(); ++i) {
        const std::int32_t code = source_.SeriesFrequency(lister_.SeriesName(i));
        // The first series has nothing to be compared with. After it, "GDP.Q" with 200 followed by
        // "GDP.A" with 100 ends in 0.
        if (i > 0 && code != frequency) return 0;
        frequency = code;
    }
    return frequency;
}

std::string LiteContext::ListSeries(std::string_view expressions) {
    // Prepare replaces the contents of lister_, which ListFrequency uses too, so each call has to
    // prepare its own expressions.
    if (!lister_.Prepare(expressions)) return {};
    std::string names;
    for (std::int32_t i = 0; i < lister_.SeriesCount(); ++i) {
        if (i > 0) names += ',';
        names += lister_.SeriesName(i);
    }
    return names;
}

// ---- Period range --------------------------------------------------------------------------

std::int32_t LiteContext::SetFrequency(std::string_view frequency) {
    // Works on copies so that a failed conversion of either end leaves both periods as they were.
    Period start = start_;
    Period end = end_;
    if (!start.ConvertTo(frequency, true) || !end.ConvertTo(frequency, false)) return False;
    start_ = start;
    end_ = end;
    return True;
}

std::int32_t LiteContext::SetPeriod(std::string_view start_text, std::string_view end_text) {
    Period start = start_;
    Period end = end_;
    // The end may equal the start but not lie before it. As in SetFrequency, the members change
    // only after every check has passed.
    if (!start.SetFromText(start_text, true) || !end.SetFromText(end_text, false) ||
        end.IsBefore(start))
        return False;
    start_ = start;
    end_ = end;
    return True;
}

// ---- Scans ---------------------------------------------------------------------------------

std::string LiteContext::ScanBank(std::string_view prefix, bool versions, std::string_view version,
                                  std::string_view mask, std::string_view keys,
                                  std::string_view date1, std::string_view date2, std::int32_t type,
                                  std::int32_t maximum) {
    BankList& banks = source_.Banks();
    // Opens the bank for this scan if needed and keeps the count, so that CloseFirst removes just
    // those banks from the front and leaves the rest open.
    const std::int32_t opened = banks.OpenNamedBanks(std::string(prefix) + ":*.bnk");
    std::string result;
    if (BankFile* bank = banks.At(banks.FindByName(prefix))) {
        // The scanner works on the bank itself, so its block ends before CloseFirst may close that
        // bank.
        BankScanner scanner(*bank);
        result = versions ? scanner.ScanVersions(maximum)
                          : scanner.Scan(version, mask, keys, date1, date2, type, maximum);
    }
    banks.CloseFirst(opened);
    return result;
}

std::string LiteContext::Scan(std::string_view prefix, std::string_view version,
                              std::string_view mask, std::string_view keys, std::string_view date1,
                              std::string_view date2, std::int32_t type, std::int32_t maximum) {
    return ScanBank(prefix, false, version, mask, keys, date1, date2, type, maximum);
}

std::string LiteContext::ScanVersions(std::string_view prefix, std::int32_t maximum) {
    // The empty filters and type 0 are placeholders: with versions true, ScanBank uses only the
    // maximum.
    return ScanBank(prefix, true, {}, {}, {}, {}, {}, 0, maximum);
}

// ---- Web -----------------------------------------------------------------------------------

std::int32_t LiteContext::RemoteLink(std::string_view user, std::string_view password,
                                     std::string_view billing) {
    // The old session ends before the new link is tried, so a failed link leaves no earlier
    // session in use.
    source_.Unlink();
    return Truth(source_.Link(agent_, user, password, billing));
}

std::int32_t LiteContext::RemoteUnlink() {
    source_.Unlink();
    // Succeeds whether or not there was a session to end.
    return True;
}

std::string LiteContext::RemoteBank(std::int32_t index) {
    // Web() is asked anew in each Remote member because the session comes and goes with link and
    // unlink. When it is null, they answer with an empty text, 0, -1 or False.
    WebSession* web = source_.Web();
    return web ? web->BankAt(index) : std::string();
}

std::int32_t LiteContext::RemoteClose(std::string_view bank) {
    WebSession* web = source_.Web();
    // Without a session, closing all banks counts as done, while closing a named one fails.
    if (!web) return Truth(TrimBlanks(bank) == "*");
    return Truth(web->CloseBank(bank));
}

std::int32_t LiteContext::RemoteCount() {
    WebSession* web = source_.Web();
    return web ? web->BankCount() : 0;
}

std::int32_t LiteContext::RemoteOpen(std::string_view bank, std::int32_t auto_search) {
    WebSession* web = source_.Web();
    return web ? web->OpenBank(bank, auto_search) : False;
}

std::int32_t LiteContext::RemoteSearch(std::int32_t index) {
    WebSession* web = source_.Web();
    return Truth(web && web->SearchFlagAt(index));
}

std::int32_t LiteContext::RemoteIndex(std::string_view bank) {
    WebSession* web = source_.Web();
    return web ? web->BankPosition(bank) : -1;
}

std::string LiteContext::RemoteBanks(std::int32_t maximum) {
    WebSession* web = source_.Web();
    return web ? web->BankList(maximum) : std::string();
}

std::string LiteContext::RemoteSeries(std::string_view banks, std::string_view version,
                                      std::string_view mask, std::string_view keys,
                                      std::string_view date1, std::string_view date2,
                                      std::int32_t maximum) {
    WebSession* web = source_.Web();
    return web ? web->SeriesSearch(banks, version, mask, keys, date1, date2, maximum)
               : std::string();
}

void LiteContext::RemoteIndexSeries(std::string_view series) {
    WebSession* web = source_.Web();
    // A blank list returns before any request is made.
    if (!web || TrimBlanks(series).empty()) return;
    std::vector<std::uint8_t> found;
    // The bytes received are dropped on return; the call gives its caller no result.
    web->FetchHeaders(series, found);
}

// Splits the address by hand: "h:80/echo" gives the host "h:80" and the path "/echo". A failed
// request gives an empty text.
std::string LiteContext::GetURL(std::string_view url) const {
    bool secure = false;
    std::string_view rest = url;
    const std::size_t slashes = rest.find("//");
    if (slashes != std::string_view::npos) {
        // The scheme is tested before the next line cuts it off; an address without "//" is
        // fetched unsecured.
        secure = rest.starts_with("https://");
        rest = rest.substr(slashes + 2);
    }
    const std::size_t slash = rest.find('/');
    // Without a slash the count is npos, so substr takes the whole rest as the host and the path
    // stays empty.
    const std::string host(rest.substr(0, slash));
    const std::string path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
    HttpChannel channel(agent_, host, secure);
    return channel.Get(path) ? channel.Reply() : std::string();
}

}  // namespace lite
