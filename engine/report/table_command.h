// The TABLE and EXPTABLE commands. EXPTABLE loads a table file, applies its options, computes
// and formats the cells and writes the table as a PRI, TXT, CSV, RTF or HTM file. TABLE
// prints or saves it as text. Each command owns the table it loads.
#pragma once

#include <string_view>

#include "kernel/engine_types.h"
#include "report/table_model.h"

namespace quorin {

void RunExptableCommand();
// The TABLE command: prints or saves a table file's table.
void RunTableOnce();
// Every column group takes the widths of group 1, laid end to end from position 1.
void AlignColumnGroups(loaded_table& table);
// Formats the loaded table's cells and, when align, lays its column groups out as group 1,
// before the table is computed from missing values.
void FormatLoadedTable(loaded_table& table, bool align);
// The output file of an EXPTABLE without FILE: the table file's folder and its own name up
// to its first '.', with the format's extension.
filename DefaultExportName(const filename& table_file, std::string_view extension);

}  // namespace quorin
