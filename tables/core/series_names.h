// The series names of a table as the engine's lists take them: the row definitions (column
// definitions of a transposed table) of one group, of every group or of a selection, and the
// command that stores them as a list. Every item that is not a plain name goes between single
// quotes with the engine's escapes, so a definition read from a table file stays one item and
// never becomes a command of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tables/core/table_document.h"
#include "tables/core/table_grid.h"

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

// The grid row (column when transposed) where names put into a table start: the active one,
// else the first of the selected block, else the first table row. The heading row (label
// column) holds no series name, so a start on it moves to the first table row.
int NamesStart(int active, int selectionFirst);

// Writes the names one a cell from start: down the label column, or across the heading row of
// a transposed table; names that would fall outside the grid are dropped.
void PlaceNames(GridCells& grid, bool transposed, int start, const std::vector<std::string>& names);

// The chosen names of the object selector, split at ",".
std::vector<std::string> ChosenNames(std::string_view chosen);

// The members of a list as the engine enumerates them: split at ",", at most 120 (50 for a
// transposed table), each without a leading and a trailing single quote.
std::vector<std::string> ListMemberNames(std::string_view members, bool transposed);

// "List " + name + "=" + names + ";".
std::string SaveListCommand(const std::string& listName, const std::string& names);

}  // namespace quorin::tables
