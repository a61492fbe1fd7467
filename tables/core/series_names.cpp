// Series names of a table as list items.
#include "tables/core/series_names.h"

#include <algorithm>
#include <cctype>

#include "portlib/quoted_text.h"

namespace quorin::tables {
namespace {

// Turns a table's definitions into the comma-joined items of a list, and turns a list back into
// names placed in the grid. SeriesListItem decides for each definition whether it is dropped, kept
// or quoted, and the group, all-group and selection functions join its results. In the other
// direction ChosenNames splits a text, ListMemberNames also limits and unquotes it, and PlaceNames
// writes the names from a start that NamesStart can supply.
constexpr int FileCodePage = 1252;

// A bank, name and version the engine's reader takes without quotes: letters, digits and "_",
// with at most a bank before ":" and a version after ".".
bool IsPlainName(std::string_view item) {
    // The first character must be a letter, so an item such as "1GDP" is quoted.
    if (item.empty() || !std::isalpha(static_cast<unsigned char>(item.front()))) return false;
    return std::all_of(item.begin(), item.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':';
    });
}

int GroupCount(const TableDocument& doc) {
    return doc.Options.Transpose ? doc.Header.DateGroupCount : doc.Header.LabelGroupCount;
}

const std::string& Definition(const TableDocument& doc, int group, int index) {
    return doc.Options.Transpose ? doc.Column(group, index).Expression
                                 : doc.Row(group, index).Expression;
}

void Append(std::string& list, const std::string& item) {
    // Dropped definitions come in as empty items; skipping them keeps ",," out of the list.
    if (item.empty()) return;
    if (!list.empty()) list += ',';
    list += item;
}

// Does not check its bounds, so callers keep first and last within the table; first past last
// gives an empty list.
std::string Names(const TableDocument& doc, int group, int first, int last) {
    std::string list;
    for (int i = first; i <= last; ++i)
        Append(list, SeriesListItem(Definition(doc, group, i)));
    return list;
}

int Lines(const TableDocument& doc) {
    return doc.Options.Transpose ? MaxTableColumns : MaxTableRows;
}

}  // namespace

std::string SeriesListItem(std::string_view expression) {
    const std::string item = Trimmed(expression);
    if (item.empty() || item.front() == '$' || item.front() == '=') return {};
    if (IsPlainName(item)) return item;
    return "'" + portlib::EscapeQuotedText(item, FileCodePage) + "'";
}

std::string GroupSeriesNames(const TableDocument& doc, int group) {
    // The group is checked before any definition is looked up.
    if (group < 1 || group > GroupCount(doc)) return {};
    return Names(doc, group, 1, Lines(doc));
}

std::string AllSeriesNames(const TableDocument& doc) {
    std::string list;
    for (int g = 1; g <= GroupCount(doc); ++g)
        Append(list, GroupSeriesNames(doc, g));
    return list;
}

std::string SelectedSeriesNames(const TableDocument& doc, int first, int last, bool whole) {
    const int group = doc.Options.Transpose ? doc.CurrentDateGroup : doc.CurrentLabelGroup;
    if (whole) return Names(doc, group, 1, Lines(doc));
    // Limits the selection to the table: 0 to 200 becomes 1 to 120 for rows.
    return Names(doc, group, std::max(first, 1), std::min(last, Lines(doc)));
}

int NamesStart(int active, int selectionFirst) {
    const int start = active > 0 ? active : selectionFirst;
    // Row 1 of the grid (column 1 when transposed) holds the headings, so names start at 2 at the
    // earliest.
    return std::max(start, 2);
}

void PlaceNames(GridCells& grid, bool transposed, int start,
                const std::vector<std::string>& names) {
    const int last = transposed ? GridColumns : GridRows;
    int at = std::max(start, 1);
    for (const std::string& name : names) {
        if (at > last) break;
        if (transposed)
            grid.SetText(1, at, name);
        else
            grid.SetText(at, 1, name);
        ++at;
    }
}

std::vector<std::string> ChosenNames(std::string_view chosen) {
    std::vector<std::string> names;
    // Without this a blank text would come back as one blank name.
    if (Trimmed(chosen).empty()) return names;
    for (std::size_t start = 0;;) {
        const std::size_t comma = chosen.find(',', start);
        // The last piece is added before the loop ends, so "A,,B" gives three names with an empty
        // one in the middle. Pieces are not trimmed.
        names.emplace_back(
            chosen.substr(start, comma == chosen.npos ? chosen.npos : comma - start));
        if (comma == chosen.npos) break;
        start = comma + 1;
    }
    return names;
}

std::vector<std::string> ListMemberNames(std::string_view members, bool transposed) {
    const std::size_t most = transposed ? MaxTableColumns : MaxTableRows;
    std::vector<std::string> names = ChosenNames(members);
    if (names.size() > most) names.resize(most);
    for (std::string& name : names) {
        // A name that is a single quote is empty after this line, which is why the next one checks
        // again.
        if (!name.empty() && name.front() == '\'') name.erase(0, 1);
        if (!name.empty() && name.back() == '\'') name.pop_back();
    }
    return names;
}

// Adds no quotes of its own, so names must already be joined list items.
std::string SaveListCommand(const std::string& listName, const std::string& names) {
    return "List " + listName + "=" + names + ";";
}

}  // namespace quorin::tables
