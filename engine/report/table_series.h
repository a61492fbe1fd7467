// Series cells of the loaded table: the date specifications of the date side, the series
// expressions of the formula side evaluated into their cells (converted to the table's
// frequency where needed), headings and stubs written into the grid, and the table
// formulas run around them.
#pragma once

namespace quorin {

// Computes the table: with prefill every cell starts missing and the table formulas run
// after the series cells; without, they run first. Formats every numeric cell. False when
// the command failed (its error reported).
bool ComputeTable(bool prefill);

}  // namespace quorin
