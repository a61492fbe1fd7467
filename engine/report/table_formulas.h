// Table formulas: rows and columns whose text begins with "=" computed from other rows or
// columns of the loaded table (=R1+R2, =C3/C2*100, ranges, PC, P and I), in dependency order
// with a check for circular definitions. Works on the cell values only; the command writes
// the error line. Neither prints nor reads tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/table_model.h"

namespace quorin {

// Kinds of a row or column text.
enum TableEntryKind : int {
    EntryPlain = 0,        // a series formula, a heading code, or anything else
    EntryFormula = 1,      // "=" and a formula
    EntryFormulaTail = 2,  // "=" and a formula followed by a second "=" (ignored from there)
    EntryLabel = 3,        // begins with a blank or "*"
    EntryComment = 4,      // begins with "!", "~" or "= "
    EntryNamed = 5,        // name=expression
    EntryInvalid = 6,
};
int ClassifyEntry(std::string_view text, bool date_side, bool codes_only);

struct formula_error_type {
    std::int32_t code = 0;  // 0 none; N the entry that is invalid; 1000 + N circular
    bool columns = false;   // found in the column pass
};

// Both passes, in the order the table's columns-first and transposed flags give.
formula_error_type RunTableFormulas(loaded_table& table);
// The line that reports an error ("    Circular label definition" and the like).
std::string FormulaErrorLine(const loaded_table& table, const formula_error_type& error);

}  // namespace quorin
