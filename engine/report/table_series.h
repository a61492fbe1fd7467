// Series cells of the loaded table: the date specifications of the date side, the series
// expressions of the formula side evaluated into their cells (converted to the table's
// frequency where needed), headings and stubs written into the grid, and the table
// formulas run around them.
#pragma once

#include <string>

#include "report/table_model.h"
#include "report/table_options.h"

namespace quorin {

// What computing a table came to.
enum class table_computed {
    whole,          // every cell computed
    formula_error,  // a table formula failed: its line was written and its cells left missing
    failed,         // the command failed (its error reported)
};

// Computes the table: with prefill every cell starts missing and the table formulas run
// after the series cells; without, they run first. Formats every numeric cell, also after a
// formula error, so that the rest of the table can still be shown; the caller decides what
// a formula error does to the command. In store mode (the table's fsseries flag, without
// prefill) the typed-in values of every entry naming a series (a name, or name=expression)
// are stored instead, and each stored entry is marked; settings are the TABLE class's as the
// command took them (SOURCE: a stored series takes the table's source text).
table_computed ComputeTable(loaded_table& table, const cc_table_type& settings, bool prefill);

// A stored entry becomes a comment, so that no later pass stores it again: '!' in front, or
// '~' for an assignment (its text names an expression, not only the stored series).
void MarkStoredEntry(std::string& text, bool assignment);
// Before store mode: every formula-side text beginning with '!' (stored by an earlier run)
// loses it and gets a blank at its end.
void RemoveStoreMarks(loaded_table& table);

}  // namespace quorin
