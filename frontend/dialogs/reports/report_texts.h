// The texts the index, search, export and import dialogs compose from their boxes, apart from
// the windows: the names pattern of Index and its list tokens, Search's criteria, name patterns,
// result members and copied names, and the format rules of Export and Import. Plain functions
// over 8-bit texts; no session, no window.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace quorin::frontend::dialogs {

// ---- Index

// The names text Index shows for the banks and version chosen. `version` is the chosen entry
// of the version list after its first ("" for "(All Versions)"); `banks` the banks of the
// list, `selected` the chosen ones (both without "(All Banks)").
std::string IndexNamesText(bool version_type, const std::string& version, bool all_banks,
                           const std::vector<std::string>& banks,
                           const std::vector<std::string>& selected);

// The five lists Index can fill, in their option order.
struct IndexLists {
    bool files = false;
    std::array<std::string, 5> names;
};
inline constexpr std::array<const char*, 5> IndexListKeys = {
    "SELECT=", "REJECT=", "EXIST=", "MISSING=", "ALL="};
// " FILE" when files are chosen, then KEY=name for every name neither empty nor exactly "NULL".
std::string IndexListTokens(const IndexLists& lists);

// The arguments after Index's option block: the type (unless all types), the names, the list
// and its label in quotes.
std::string IndexArguments(const std::string& type_word, const std::string& names,
                           const std::string& list, const std::string& label);

// The versions of every bank in one sorted run, equal neighbours removed.
std::vector<std::string> MergeVersions(std::vector<std::string> versions);

// ---- Search

inline constexpr int SearchRows = 250;
inline constexpr const char* SearchResultList = "SEARCH.NULL";

// "($label > 'k1') And ($label > 'k2')" from the boxes' trimmed texts in box order.
std::string SearchCriteria(const std::array<std::string, 5>& keywords);
// The option text of a search: the labels or the documentation, the 250 objects at most.
std::string SearchOptionText(bool search_data);
// "Set Search ..." of Save Options.
std::string SearchSetCommand(bool search_data, bool with_bank, bool with_version);

// One row of the result grid.
struct SearchRow {
    std::string bank, name, version;
    std::string FullName() const { return bank + ":" + name + "." + version; }
};
// A member "BANK:NAME.VERSION" split at its first ':' and first '.'; false when either is
// missing or the '.' comes first.
bool SplitSearchMember(const std::string& member, SearchRow& row);
// The names the next search runs on: the result's full names when there is one, else the
// version pattern over the chosen banks.
std::string SearchNamePatterns(const std::vector<SearchRow>& result, const std::string& version,
                               bool all_banks, const std::vector<std::string>& selected);
// "Search Results, N Object(s)".
std::string SearchResultStatus(int rows);
std::string SearchIdleStatus();
// The index entry as the dialog shows it: '\' becomes a line break, the rest upper case.
std::string SearchIndexText(const std::string& entry);
// A row's name as Copy List and Save List hand it on.
std::string SearchListName(const SearchRow& row, bool with_bank, bool with_version);
// The clipboard text of Copy List: ",", or CR LF after every name, the last one too.
std::string CopyListText(const std::vector<std::string>& names, bool comma);
// LIST of Save List; a label that does not begin with a quote is put between quotes.
std::string SaveListCommand(const std::string& list, const std::string& label,
                            const std::vector<std::string>& names);

// ---- Tabulate, Write and Tell

struct TabulateChoice {
    std::string name, rows, columns, heading, footnote, base_date, deflator;
};
std::string TabulateArguments(const TabulateChoice& choice);

// " (text)" of a trimmed text, its own parentheses kept; "" for an empty one.
std::string WriteClause(const std::string& text);
struct WriteChoice {
    std::string type_word, names, compare, format, header, footnote;
    // The output file as the engine must see it; "" for the output window.
    std::string file;
};
std::string WriteArguments(const WriteChoice& choice);

struct TellChoice {
    std::string message, indent;
    bool center = false;
    bool carriage_return = true;
};
std::string TellCommand(const TellChoice& choice);

// ---- Picture conversion

// A size box: empty is 0; else the text read as a number rounded to a whole one, which must lie
// between 100 and `most`. False for anything else.
bool MetaShiftSize(const std::string& text, int most, int& size);
struct MetaShiftChoice {
    std::string source, target, quality = "70", width, height;
};
// The source or target with ".EMF" or ".JPG" when its name has no '.'.
std::string MetaShiftFile(const std::string& file, const std::string& extension);
// "MetaShift "source" "target" JPG quality width height;" (empty sizes as 0).
std::string MetaShiftCommand(const MetaShiftChoice& choice);
// The converter's arguments: source, target when given, method, quality, and the sizes that
// are not 0.
std::vector<std::string> MetaShiftArguments(const MetaShiftChoice& choice);

// ---- Export and Import

// The formats offered, in list order (Import offers the first four).
inline constexpr std::array<const char*, 5> ExportFormats = {"DIF", "PRN", "TSD", "XOF", "XNC"};
inline constexpr int ImportFormatCount = 4;
// "F Files (*.F)|*.F|All files (*.*)|*.*".
std::string FormatFilter(const std::string& format, const std::string& all_files = "All files");

struct ExportChoice {
    std::string format;
    // "Na&mes Across": the names run along the rows (each series a row).
    bool names_across = false;
    bool no_date = false, no_name = false, tabs = false;
    std::string missing;
};
// Which boxes the format enables.
bool OrientationEnabled(const std::string& format);
bool PrnOptionsEnabled(const std::string& format);
bool MissingEnabled(const std::string& format);
std::string ExportOptionText(const ExportChoice& choice);
// Whether field 2 of the Export settings (ROWS) selects "Na&mes Across": the engine's ROWS
// writes the dates along the rows, so "1" selects "&Dates Across".
bool NamesAcrossFromSetting(int rows_field);
// The file name with ".XNC" appended for XNC when it has no '.'.
std::string ExportFileName(const std::string& format, const std::string& file);

struct ImportChoice {
    std::string format;
    bool no_dates = false;
    std::string missing;
};
std::string ImportOptionText(const ImportChoice& choice);

}  // namespace quorin::frontend::dialogs
