// The series names of a table as the engine's lists take them: the row definitions (column
// definitions of a transposed table) of one group, of every group or of a selection, and the
// command that stores them as a list. Every item that is not a plain name goes between single
// quotes with the engine's escapes, so a definition read from a table file stays one item and
// never becomes a command of its own.
#pragma once

#include <string>
#include <string_view>

#include "tables/core/table_document.h"

namespace quorin::tables {

// A definition as a list item: empty for blanks, codes ("$") and entry rows ("="); a plain
// name as it stands; anything else quoted.
std::string SeriesListItem(std::string_view expression);

// The items of group g joined by ","; empty for a group the table does not have.
std::string GroupSeriesNames(const TableDocument& doc, int group);
// Every group's names, the non-empty ones joined by ",".
std::string AllSeriesNames(const TableDocument& doc);
// Table rows (columns when transposed) first..last of the current group; whole: all of them.
std::string SelectedSeriesNames(const TableDocument& doc, int first, int last, bool whole);

// "List " + name + "=" + names + ";".
std::string SaveListCommand(const std::string& listName, const std::string& names);

}  // namespace quorin::tables
