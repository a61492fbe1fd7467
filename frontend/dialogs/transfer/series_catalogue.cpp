/*
 * Searches a SQLite catalogue of series by label words and frequency, and prepares names and
 * labels for display. Open checks the path and the table through OpenOnce and hands the connection
 * to a SeriesCatalogue, together with the report its handlers write to; Query reads that report
 * when a statement fails. CatalogueTerms splits the description both for Query, which binds the
 * words as values, and for BuildCatalogueQuery, which only produces a query text and a status
 * sentence. The remaining functions are string conversions without shared state.
 */
#include "frontend/dialogs/transfer/series_catalogue.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "frontend/session/text_routines.h"
#include "platform/db/db.h"

namespace quorin::frontend::dialogs {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kObjectTypeFields = 5;  // layouts with more fields carry ObjectType

bool AllFrequencies(const std::string& word) {
    return word == "ALL FREQUENCIES";
}

// The failure a report of the database stands for.
CatalogueFailure FailureOf(const db::Report& report) {
    // The order matters: a lock is recognised by number before the message text is looked at, and
    // a report that fits no known case keeps its own number for CatalogueOpenMessage to show.
    CatalogueFailure failure;
    failure.text = report.text;
    if (report.number == 1205)
        failure.number = kCatalogueFileLocked;
    else if (report.text.find("not a database") != std::string::npos)
        failure.number = kCatalogueNotFormat;
    else if (report.number == 208 || report.text.find("no such table") != std::string::npos)
        failure.number = kCatalogueTableMissing;
    else
        failure.number = report.number;
    return failure;
}

// One attempt at opening. On success it sets the column count and leaves failure alone; on failure
// it returns null with failure filled in.
std::unique_ptr<db::Connection> OpenOnce(const std::string& path, int& fields,
                                         std::shared_ptr<db::Report>& last,
                                         CatalogueFailure& failure) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    const fs::path folder = file.parent_path();
    // A bare file name has no parent folder and skips this check. The error_code overloads turn
    // file system errors into a false result instead of an exception.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        failure = {kCatalogueInvalidPath, "Invalid path: " + path};
        return nullptr;
    }
    // Opening a missing file would make an empty database: a catalogue is only ever read.
    if (!fs::is_regular_file(file, ec)) {
        failure = {kCatalogueFileNotFound, "File not found: " + path};
        return nullptr;
    }
    // The report is shared by both handlers and the caller's pointer, so it outlives this function
    // and still receives messages when Query runs later. Each new message replaces the one before.
    auto sink = std::make_shared<db::Report>();
    last = sink;
    db::Login login;
    login.database = path;
    auto keep = [sink](const db::Report& r) { *sink = r; };
    auto connection = db::Open(login, {keep, keep}, "");
    if (!connection) {
        failure = {kCatalogueNotFormat, sink->text};
        return nullptr;
    }
    db::Result columns;
    if (!connection->Execute("SELECT name FROM pragma_table_info(?)",
                             {std::string(kCatalogueTable)}, columns)) {
        failure = FailureOf(*sink);
        return nullptr;
    }
    if (columns.rows.empty()) {
        failure = {kCatalogueTableMissing, "Could not find table SeriesComponents."};
        return nullptr;
    }
    fields = static_cast<int>(columns.rows.size());
    return connection;
}

}  // namespace

std::vector<std::string> CatalogueTerms(const std::string& description) {
    std::vector<std::string> terms;
    const std::string text = UpperCase(Trim(description));
    // No terms means no condition on the label, so an empty description matches every series.
    if (text.empty()) return terms;
    const int count = CountFields(text, ',');
    for (int i = 1; i <= count; ++i)
        terms.push_back(UpperCase(Trim(CompactText(Trim(NthField(i, text, ','))))));
    return terms;
}

// For "gdp,real", "Quarterly" and 6 fields the conditions are Label LIKE '*GDP*', Label LIKE
// '*REAL*', Frequency LIKE 'Q*' and ObjectType= 'SERIES', joined by AND. The status reads
// "Searching on series containing GDP && REAL with QUARTERLY frequency."
CatalogueQueryText BuildCatalogueQuery(const std::string& description, const std::string& frequency,
                                       int field_count) {
    CatalogueQueryText q;
    q.sql.assign("Select Label, Name FROM SeriesComponents ");
    q.status.assign("Searching on series ");
    const std::string words = UpperCase(Trim(description));
    const bool described = !words.empty();
    if (described) {
        q.sql.append("WHERE ");
        for (const std::string& term : CatalogueTerms(words))
            q.sql.append("(Label LIKE '*").append(term).append("*') AND ");
        // Removes the "AND " left after the last term; its length is the 4. The blank before it
        // stays, so the next condition can follow directly.
        q.sql.erase(q.sql.size() - 4);
        q.status.append("containing ").append(ReplaceAll(words, ",", " && ")).append(" ");
    }
    const std::string word = UpperCase(Trim(frequency));
    const bool typed = field_count > kObjectTypeFields;
    if (!AllFrequencies(word)) {
        // The first condition needs WHERE and later ones AND; whether a description was given
        // decides which this is.
        q.sql.append(described ? "AND " : "WHERE ");
        q.sql.append("(Frequency LIKE '").append(word.substr(0, 1)).append("*') ");
        if (typed) q.sql.append("AND (ObjectType= 'SERIES') ");
        q.status.append("with ").append(word).append(" frequency ");
    } else {
        if (typed)
            q.sql.append(described ? "AND (ObjectType= 'SERIES') "
                                   : "WHERE (ObjectType= 'SERIES') ");
        q.status.append("of any frequency");
    }
    // Each piece ends in a blank or may do so, so both texts are trimmed before their closing
    // mark.
    q.status = Trim(q.status) + ".";
    q.sql = Trim(q.sql) + ";";
    return q;
}

// Takes over the connection. The report must be the one this connection's handlers write to, or
// Query would report a stale failure.
SeriesCatalogue::SeriesCatalogue(std::unique_ptr<db::Connection> connection,
                                 std::shared_ptr<db::Report> last_report, int field_count)
    : connection_(std::move(connection)),
      last_report_(std::move(last_report)),
      field_count_(field_count) {}

SeriesCatalogue::~SeriesCatalogue() = default;

std::unique_ptr<SeriesCatalogue> SeriesCatalogue::Open(const std::string& path,
                                                       CatalogueFailure& failure) {
    int fields = 0;
    std::shared_ptr<db::Report> last;
    auto connection = OpenOnce(path, fields, last, failure);
    // A locked file gets exactly one more try, at once. If that succeeds, failure still holds the
    // first attempt's values, so callers must go by the returned pointer.
    if (!connection && failure.number == kCatalogueFileLocked)
        connection = OpenOnce(path, fields, last, failure);
    if (!connection) return nullptr;
    return std::unique_ptr<SeriesCatalogue>(
        new SeriesCatalogue(std::move(connection), std::move(last), fields));
}

bool SeriesCatalogue::Query(const std::string& description, const std::string& frequency,
                            CatalogueRows& out, CatalogueFailure& failure) const {
    // Cleared first, so a failed query leaves no rows of an earlier one behind.
    out = {};
    // The statement's shape comes from the number of terms; every word is a bound value,
    // matched as it stands (an apostrophe or a '*' is just a character of the label).
    std::string sql("SELECT Label, Name FROM SeriesComponents WHERE 1");
    std::vector<db::Param> params;
    // The terms are already in upper case, which the upper() on the label relies on. Parameters
    // must be added in the order of their question marks: terms, frequency, limit.
    for (const std::string& term : CatalogueTerms(description)) {
        sql.append(" AND instr(upper(Label), ?) > 0");
        params.emplace_back(term);
    }
    const std::string word = UpperCase(Trim(frequency));
    if (!AllFrequencies(word)) {
        sql.append(" AND upper(substr(Frequency, 1, 1)) = ?");
        // Only the first letter counts, so "Quarterly" compares as "Q".
        params.emplace_back(word.substr(0, 1));
    }
    if (field_count_ > kObjectTypeFields) sql.append(" AND upper(ObjectType) = 'SERIES'");
    sql.append(" LIMIT ?");
    // One row more than is kept; if it arrives, there are further matches, and the more flag below
    // is set without a separate count.
    params.emplace_back(static_cast<long long>(kCatalogueRowLimit + 1));

    db::Result result;
    if (!connection_->Execute(sql, params, result)) {
        failure = FailureOf(*last_report_);
        return false;
    }
    // Finding nothing is reported as a failure with its own number, so true means at least one
    // row.
    if (result.rows.empty()) {
        failure = {kCatalogueNoCurrentRecord, "No current record."};
        return false;
    }
    const std::size_t keep =
        std::min<std::size_t>(result.rows.size(), static_cast<std::size_t>(kCatalogueRowLimit));
    out.labels.reserve(keep);
    out.names.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        const auto row = result.rows[i];
        // A NULL label or name becomes an empty string, which keeps both lists the same length and
        // matched by index.
        out.labels.push_back(CleanCatalogueLabel(std::string(row[0].value_or(""))));
        out.names.emplace_back(row[1].value_or(""));
    }
    out.more = result.rows.size() > keep;
    return true;
}

std::string CatalogueOpenMessage(const CatalogueFailure& failure, const std::string& path) {
    switch (failure.number) {
        case kCatalogueNotFormat:
            return path + " is not a valid MS Access format.";
        case kCatalogueTableMissing:
            return "'SeriesComponents' table was not found in " + path + ".";
        case kCatalogueFileNotFound:
        case kCatalogueInvalidPath:
            return "Could not find file " + path + ".";
        case kCatalogueDiskError:
            return failure.text +
                   "\r\nCheck drive/network/CD-ROM specification.\r\nCould not access " + path +
                   " .";
        // A lock yields an empty message, so callers must be ready for a failure without text.
        case kCatalogueFileLocked:
            return {};
        default:
            return failure.text + "\r\n" + std::to_string(failure.number);
    }
}

std::string CleanCatalogueLabel(const std::string& label) {
    const std::string text = Trim(label);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (c) {
            // CR becomes '-' and LF is dropped, so a CR LF pair leaves a single '-', which
            // FormatCatalogueView turns back into a line break.
            case '\r':
                out.push_back('-');
                break;
            case '\n':
            case '"':
            case '\'':
                break;
            case ' ':
                // Drops a blank when another follows, so a run shrinks to its last one; '&' is
                // treated alike, and "A && B" becomes "A & B".
                if (next != ' ') out.push_back(c);
                break;
            case '&':
                if (next != '&') out.push_back(c);
                break;
            case '\\':
                // Goes straight to the output, which is not scanned again, so this CR is not
                // turned into '-'.
                out.append(kCrLf);
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string FormatCatalogueView(const std::string& text) {
    return ReplaceAll(Trim(text), "-", std::string(kCrLf));
}

std::string CatalogueRowView(const std::string& name, const std::string& label, bool from_names) {
    std::string shown = UpperCase(Trim(label));
    // Compared after upper-casing, so "<empty>" matches too, and the replacement keeps its mixed
    // case.
    if (from_names && shown == "<EMPTY>") shown.assign("No descriptive text for series.");
    return UpperCase(Trim(name)) + "\r\n\r\n" + shown;
}

std::string StripCatalogueBank(const std::string& name) {
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string StripCatalogueVersion(const std::string& name) {
    const auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string JoinCatalogueNames(const std::vector<std::string>& names, bool include_bank,
                               bool include_version, bool line_breaks) {
    const std::string separator = line_breaks ? std::string(kCrLf) : std::string(",");
    std::string out;
    for (const std::string& stored : names) {
        std::string name = UpperCase(Trim(stored));
        // The bank goes first: "B1.X:GDP.Q" becomes "GDP.Q" and then "GDP". Cutting at the dot
        // first would leave only "B1".
        if (!include_bank) name = StripCatalogueBank(name);
        if (!include_version) name = StripCatalogueVersion(name);
        out.append(separator).append(name);
    }
    // Every name was added with a separator in front, so the first one is surplus. With no names
    // the text is empty and nothing is erased.
    if (out.rfind(separator, 0) == 0) out.erase(0, separator.size());
    return out;
}

}  // namespace quorin::frontend::dialogs
