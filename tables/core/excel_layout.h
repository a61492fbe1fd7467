// How a table's grid lands on a worksheet: the block that is sent, the column given as a
// letter or a number, and the grid's alignment, border and size values as the spreadsheet's
// own enumeration values. No automation here: tables/app drives the spreadsheet with these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tables/core/table_document.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {

// The spreadsheet's window states, alignments, underline kinds, border sides and line styles.
inline constexpr int ExcelMaximized = -4137;
inline constexpr int ExcelMinimized = -4140;
inline constexpr int ExcelNormal = -4143;
inline constexpr int ExcelAlignLeft = -4131;
inline constexpr int ExcelAlignRight = -4152;
inline constexpr int ExcelAlignCenter = -4108;
inline constexpr int ExcelUnderlineSingle = 2;
inline constexpr int ExcelUnderlineNone = -4142;
inline constexpr int ExcelSideLeft = -4131;
inline constexpr int ExcelSideRight = -4152;
inline constexpr int ExcelSideTop = -4160;
inline constexpr int ExcelSideBottom = -4107;
inline constexpr int ExcelLineNone = -4142;
inline constexpr int ExcelLineContinuous = 1;
inline constexpr int ExcelLineDash = -4115;
inline constexpr int ExcelLineDot = -4118;
inline constexpr int ExcelLineDashDot = 4;
inline constexpr int ExcelLineDashDotDot = 5;
// The widest column the dialog's column box names (IV).
inline constexpr int ExcelLastColumn = 256;

// The window state of a transfer's window mode: 1 maximised, 2 minimised, else normal.
int ExcelWindowState(int mode);

// The column box's text as a column number, 0 or less when it names none. The text is trimmed
// and upper-cased; a number above 256 becomes 256 and letters keep only the first two, and the
// text is rewritten to what was taken.
int ParseExcelColumn(std::string& text);

// A sheet column's letters (1 "A", 27 "AA") and a block's address ("B3:K22", or "B3" for one
// cell), for the range that formats a whole block at once.
std::string ExcelColumnName(int column);
std::string ExcelAddress(int row1, int column1, int row2, int column2);

// A grid cell's alignment (0 left, 1 right, 2 centre) as the sheet's; nullopt for any other.
std::optional<int> ExcelAlignment(int alignment);

// A border of a cell: the sheet's side index and its line style.
struct ExcelBorder {
    int Side = 0;
    int LineStyle = ExcelLineNone;
    bool operator==(const ExcelBorder&) const = default;
};
// The line style of a border style number (0 none .. 5 dash-dot-dot; others none).
int ExcelLineStyle(int style);
// The sides the border-side bits select (1 left, 2 right, 4 top, 8 bottom), each with the
// style's line, in that order. The same values the table file's border record keeps.
std::vector<ExcelBorder> ExcelBorders(int sides, int style);
inline std::vector<ExcelBorder> ExcelBorders(const CellBorder& border) {
    return ExcelBorders(border.Type, border.Style);
}

// A grid colour (0x00BBGGRR) as the sheet's colour; nullopt for a value that names no colour
// (system colours and anything past 24 bits), which the sheet is not given.
std::optional<std::int32_t> ExcelColor(std::int64_t colour);

// Column width in characters and row height in points from grid twips; nullopt outside the
// sheet's open range 0 to 255.
std::optional<double> ExcelColumnWidth(int twips);
std::optional<double> ExcelRowHeight(int twips);

// The grid block that is sent (grid coordinates, inclusive).
struct ExcelBlock {
    int Row1 = 2, Col1 = 2, Row2 = 1, Col2 = 1;
    bool empty() const { return Row2 < Row1 || Col2 < Col1; }
    int rows() const { return Row2 - Row1 + 1; }
    int columns() const { return Col2 - Col1 + 1; }
};
// A grid selection; -1 bounds mean whole rows or columns.
struct GridSelection {
    int Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
};
// The data area up to the last row and column that hold text (heading row and label column
// left out), or the selection within it: its first row and column at least 2, a last row or
// column above 1 and below the extent's lowering it.
ExcelBlock ExcelBlockOf(const GridCells& grid, const std::optional<GridSelection>& selection);

// True when numbers read with a decimal comma on this system, so that cell texts must go as
// text (a leading apostrophe) unless the table uses the European format itself.
bool SendTextsAsText(const TableDocument& doc);

}  // namespace quorin::tables
