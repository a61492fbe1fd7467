// The series catalogue behind the series selector: a file database whose table
// SeriesComponents lists objects with their names, frequencies and labels. The catalogue is
// read only; a query matches words of the labels and a frequency letter, both bound as values
// so that nothing the user types becomes part of a statement. Failures carry the numbers the
// selector's boxes are keyed on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Connection;
struct Report;
}  // namespace quorin::db

namespace quorin::frontend::dialogs {

// Failure numbers of the catalogue, as the selector's boxes know them.
inline constexpr int kCatalogueNotFormat = 0;           // the file is no catalogue database
inline constexpr int kCatalogueTableMissing = 3011;     // no table SeriesComponents
inline constexpr int kCatalogueNoCurrentRecord = 3021;  // a query found nothing
inline constexpr int kCatalogueFileNotFound = 3024;
inline constexpr int kCatalogueDiskError = 3043;
inline constexpr int kCatalogueInvalidPath = 3044;
inline constexpr int kCatalogueFileLocked = 3050;

// Rows a query keeps; the selector says so when more matched.
inline constexpr int kCatalogueRowLimit = 250;

inline constexpr std::string_view kCatalogueTable = "SeriesComponents";

struct CatalogueFailure {
    int number = kCatalogueNotFormat;
    std::string text;
};

// The statement text and the status line of a query, as the selector shows them. The text
// is what the user reads; the query that runs binds the same words as values.
struct CatalogueQueryText {
    std::string sql;
    std::string status;
};

// description: the comma-separated words as typed; frequency: the frequency list's item;
// field_count: the table's fields (above 5 the object type must be SERIES).
CatalogueQueryText BuildCatalogueQuery(const std::string& description, const std::string& frequency,
                                       int field_count);

// The words of a description: each comma-separated term compacted, trimmed and upper-cased.
std::vector<std::string> CatalogueTerms(const std::string& description);

struct CatalogueRows {
    std::vector<std::string> labels;  // cleaned for the list
    std::vector<std::string> names;   // as stored
    bool more = false;                // rows remained after the limit
};

class SeriesCatalogue {
  public:
    ~SeriesCatalogue();
    SeriesCatalogue(const SeriesCatalogue&) = delete;
    SeriesCatalogue& operator=(const SeriesCatalogue&) = delete;

    // Opens the catalogue at path (never making one); null with failure set when it cannot.
    // A locked file is tried once more before the failure is told.
    static std::unique_ptr<SeriesCatalogue> Open(const std::string& path,
                                                 CatalogueFailure& failure);

    int field_count() const { return field_count_; }

    // Rows in table order whose label holds every term (case-insensitive) and, unless the
    // frequency is "All Frequencies", whose frequency begins with its first letter; with
    // more than 5 fields only objects of type SERIES. At most kCatalogueRowLimit rows are
    // kept. False with kCatalogueNoCurrentRecord when nothing matched, or another failure.
    bool Query(const std::string& description, const std::string& frequency, CatalogueRows& out,
               CatalogueFailure& failure) const;

  private:
    SeriesCatalogue(std::unique_ptr<db::Connection> connection,
                    std::shared_ptr<db::Report> last_report, int field_count);
    std::unique_ptr<db::Connection> connection_;
    std::shared_ptr<db::Report> last_report_;  // the connection's last failure
    int field_count_ = 0;
};

// The message box text of a failed open of path, per its number (empty for a locked file,
// which is retried without a word).
std::string CatalogueOpenMessage(const CatalogueFailure& failure, const std::string& path);

// A label for the list: trimmed; CR becomes "-"; LF and quotes dropped; runs of blanks and of
// '&' kept to one; '\' becomes a line break.
std::string CleanCatalogueLabel(const std::string& label);
// The view box's text: trimmed, every '-' a line break.
std::string FormatCatalogueView(const std::string& text);
// The view of one row: the name, an empty line and the label (both trimmed, upper case).
// from_names: the row was clicked in the names list, where an empty label reads so.
std::string CatalogueRowView(const std::string& name, const std::string& label, bool from_names);

std::string StripCatalogueBank(const std::string& name);
std::string StripCatalogueVersion(const std::string& name);
// The selected stored names as the selector returns them: trimmed, upper-cased, bank and
// version dropped unless kept, joined by "," (or CR LF when line_breaks).
std::string JoinCatalogueNames(const std::vector<std::string>& names, bool include_bank,
                               bool include_version, bool line_breaks);

}  // namespace quorin::frontend::dialogs
