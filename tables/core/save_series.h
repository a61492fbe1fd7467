// Save Series without a window: which row definitions (column definitions of a transposed
// table) name a single series, the numbers the grid shows read back into the table's cell
// values, and the definitions that are not to be saved turned into comments for the engine
// and given back afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tables/core/table_document.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {

inline constexpr double NotCalculatedValue = 1.0E+16;
inline constexpr double UndefinedValue = 1.0E+17;

// Letters, digits and "@$%&_:." only (upper-cased first).
bool IsSeriesName(std::string_view text);
// Not empty, no "$" code, and a single series name (the text after an "=" past the first
// character when there is one).
bool IsSavableDefinition(std::string_view expression);

// A listed definition: its group, its row (column when transposed) and its text when listed.
struct SavableSeries {
    int Group = 0;
    int Line = 0;
    std::string Text;
};
std::vector<SavableSeries> ListSavableSeries(const TableDocument& doc);

// A grid text as a number of the table's line: missing, not calculated, undefined, "--" as 0
// where the zero format shows it, parentheses as a minus sign where the line writes negatives
// so, separators by the table's European format.
double ParseCellNumber(const TableDocument& doc, int line, std::string_view text);

// Comments out every listed definition that is not selected ("*" + its text); the count of
// selected ones.
int MarkUnselected(TableDocument& doc, const std::vector<SavableSeries>& listed,
                   const std::vector<bool>& selected);
void RestoreUnselected(TableDocument& doc, const std::vector<SavableSeries>& listed,
                       const std::vector<bool>& selected);

// Every cell value missing, then the savable lines' grid numbers into their cells; false with
// "No data for " + the definition when a line has no number at all.
bool ComputeSeriesValues(TableDocument& doc, const GridCells& grid, std::string& failure);

}  // namespace quorin::tables
