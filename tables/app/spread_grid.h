// The document window's grid: a table shown in the spreadsheet control and taken back from it.
// Texts travel through GridCells; the cell formats, borders, sizes, frozen panes and grid lines
// live in the control while the table is open, so what the user changes there is saved.
#pragma once

#include <string>

#include "platform/ui/spread.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {

// The spreadsheet control as grid cells: grid row r, column c is the control's cell (c, r).
class SpreadCells : public GridCells {
  public:
    explicit SpreadCells(ui::Spread& sheet) : sheet_(sheet), writable_(&sheet) {}
    // Reads only: SetText is refused.
    explicit SpreadCells(const ui::Spread& sheet) : sheet_(sheet) {}
    std::string Text(int gridRow, int gridColumn) const override;
    void SetText(int gridRow, int gridColumn, const std::string& text) override;

  private:
    const ui::Spread& sheet_;
    ui::Spread* writable_ = nullptr;
};

// Sizes the control to the table, puts the table's formats, borders, sizes, panes and grid
// lines into it, then its texts (ShowTable).
void ShowInSpread(const TableDocument& doc, ui::Spread& sheet);

// The table's look and definitions after a change of options, groups or formats: formats,
// borders, sizes, panes and grid lines, the label column and heading row of the current groups
// and the corner, leaving the data cells' texts (the engine's values among them) as they are.
void ShowLayoutInSpread(const TableDocument& doc, ui::Spread& sheet);

// Takes the texts back (StoreGrid), then the formats, borders, sizes, panes and grid lines.
void StoreFromSpread(TableDocument& doc, const ui::Spread& sheet);

}  // namespace quorin::tables
