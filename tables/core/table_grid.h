// The exchange between a table document and the text of its grid: what the grid shows of the
// definitions, values and texts, and what the user typed back into the document. The grid is
// reached through GridCells, which the document window fills with its spreadsheet control.
#pragma once

#include <string>
#include <vector>

#include "tables/core/table_document.h"

namespace quorin::tables {

// Grid cells count from 1: grid row 1 is the heading row, grid column 1 the label column.
class GridCells {
  public:
    virtual ~GridCells() = default;
    virtual std::string Text(int gridRow, int gridColumn) const = 0;
    virtual void SetText(int gridRow, int gridColumn, const std::string& text) = 0;
};

// The display text of a value: up to ten optional digit places, then, with decimals above 0,
// a point and that many fixed digits; 0 shows as nothing and 0.5 with two decimals as ".50".
std::string FormatValue(double value, int decimals);

// The group summary of the corner cell.
std::string CornerText(const TableDocument& doc);

// A cell of a row or column whose expression is "=" in one of the table's groups.
bool IsEntryCell(const TableDocument& doc, int row, int column);

// Empties, in the grid and in the document, every code cell whose text was not entered: what
// the engine produced goes before new data comes in.
void ClearProducedTexts(TableDocument& doc, GridCells& grid);

// Fills the grid from the document: expressions of the current groups, values, texts (a text
// wins over a value) and the corner summary.
void ShowTable(const TableDocument& doc, GridCells& grid);

// Takes what the grid holds back into the document: changed expressions (recording the group
// that was current), typed numbers of entry cells and entered texts; values and produced texts
// from the engine are dropped.
void StoreGrid(TableDocument& doc, const GridCells& grid);

// Puts every text of the table's cells back into its grid cell, over what the engine sent.
void ShowCellTexts(const TableDocument& doc, GridCells& grid);

// The grid as lines of plain text, for a printout that needs no grid control: every row and
// column up to the last holding text, each column as wide as its longest text, labels (grid
// column 1) to the left and the other columns to the right, two blanks between columns.
std::vector<std::string> GridTextLines(const GridCells& grid);

}  // namespace quorin::tables
