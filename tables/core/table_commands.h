// The tables program's commands that change a table or its grid text without a window: the
// Dates and Functions items a label cell takes, Clear, the row height and column width steps,
// the Select ranges and the text of the row-and-column panel. The windows call these and only
// move what they return into the spreadsheet control.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tables/core/table_document.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {

// An item of the Dates or Functions pop-up: what it says and the code it puts into a cell.
struct CodeItem {
    const char* Text;
    const char* Tag;  // empty for "(None)"
};

inline constexpr int CodeItemCount = 12;
extern const std::array<CodeItem, CodeItemCount> DateItems;
extern const std::array<CodeItem, CodeItemCount> FunctionItems;

// The item's caption: its text, then " (" tag ")" when it has a tag.
std::string CodeItemCaption(const CodeItem& item);

// True when text is exactly the tag of one of the Functions items.
bool IsFunctionName(std::string_view text);

// The label cell's text with the function of FunctionItems[item] around it: the text is
// trimmed and upper-cased, a function already around the whole of it is taken off first, and
// item 0 leaves the bare text. An empty cell stays empty.
std::string ApplyFunctionToLabel(std::string_view cellText, int item);

// A text the table check left in a cell that was too narrow.
bool IsOverflowText(std::string_view text);

// Blanks every data cell's grid text except entry cells and texts the user entered.
void ClearData(const TableDocument& doc, GridCells& grid);

// The row height buttons: every row of every label group, and the heading row, a tenth taller
// (or a tenth shorter), integer tenths.
void StepRowHeights(TableDocument& doc, bool increase);
// The column width buttons: every column of every date group, and the label column, one
// character wider up to 128 (or narrower down to 1).
void StepColumnWidths(TableDocument& doc, bool increase);

// The grid cells Edit > Select marks, 1-based, inclusive.
struct GridBlock {
    int Col1, Row1, Col2, Row2;
};
enum class SelectKind { Data, All, RowLabels, ColumnLabels };
GridBlock SelectBlock(SelectKind kind);

// The row-and-column panel for grid cell (col, row): "Row 4 Column 2"; only the column part
// in the heading row, the row part and a blank in the label column, nothing in the corner.
std::string PositionText(int col, int row);

// A grid column width in twips as the characters the table keeps it in: twips divided by the
// table font's average character width, rounded; never below 1.
int CharactersOfWidth(int twips, int averageCharTwips);

}  // namespace quorin::tables
