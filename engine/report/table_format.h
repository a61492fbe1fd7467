// Cell text formatting of the loaded table: which cells are numbers, each number laid out in
// its column's width (decimals, thousands, currency, signs, zero dash, missing and special
// values, decimal comma, attribute marks, alignment) and written into the grid; the date,
// time and count texts of headings, title items and page texts. Neither prints nor reads
// tokens.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/engine_types.h"
#include "report/table_model.h"

namespace quorin {

// Whether cell (line, column) of row group row_group and column group column_group holds a
// number.
bool IsNumberCell(const loaded_table& table, int line, int column, int row_group, int column_group);
// The text of one numeric cell (width + 1 characters) from its value and format, before it
// is written into the grid; attribute marks and alignment are applied by FormatCell.
std::string NumberCellText(const loaded_table& table, int line, int column_group, int row_group,
                           int column);
// Formats one numeric cell into the grid.
void FormatCell(loaded_table& table, int line, int column_group, int row_group, int column);
// Every numeric cell of every group pair: formatted, or blanked when clear (keeping the
// attribute marks when keep_marks).
void FormatAllCells(loaded_table& table, bool clear, bool keep_marks);
// FormatAllCells(false, ...) before the table is computed from missing values and formatted
// again in the computed layout, leaving out the cells that formatting provably rewrites.
void FormatCellsBeforeComputing(loaded_table& table, const column_layout& computed);

// Date styles 1 to 6 (comma: the table's decimal comma, whose dates put the day first) and
// time styles 1 to 3; any other style gives an empty text.
std::string FormatDate(const period_date_type& date, int style, bool comma);
std::string FormatTime(int hour, int minute, int style);
// The number right-aligned in width characters.
std::string FormatCount(std::int64_t number, int width);

}  // namespace quorin
