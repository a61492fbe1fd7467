// The print layout of a table without a grid control: the page breaks the user lists, the date
// and time codes that cells show only on paper, the margins, pages and copies the Print Setup
// dialog reads, and the one routine that cuts the printed range into pages. The page count of
// the dialog, the preview's arrangement of pages and the pages drawn all come from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/core/table_codes.h"
#include "tables/core/table_grid.h"
#include "tables/core/table_text.h"

namespace quorin::tables {

inline constexpr int TwipsPerInch = 1440;
// Paper sizes in twips.
inline constexpr std::int32_t A4WidthTwips = 11906;
inline constexpr std::int32_t A4HeightTwips = 16838;
inline constexpr std::int32_t LetterWidthTwips = 12240;
inline constexpr std::int32_t LetterHeightTwips = 15840;
// The gap the layout keeps after every row or column and at the top of a page.
inline constexpr std::int32_t PrintGapTwips = 15;

// True when one comma-separated item v of list (a number, blanks around it allowed, rounded to
// the nearest integer) satisfies v + 1 = gridIndex; an item that is not a number never matches.
bool IsRowPageBreak(int gridRow, std::string_view list);
bool IsColumnPageBreak(int gridColumn, std::string_view list);

// A cell whose stamp code was replaced by the date or time for printing.
struct StampedCell {
    int GridColumn = 0;
    int GridRow = 0;
    int Kind = 0;  // 0 date, 1 time
    char Variant = '1';
};
using StampedCells = std::vector<StampedCell>;

// Every cell of grid rows 2..lastRow and columns 2..lastColumn whose trimmed, upper-cased text
// is a stamp code ("$DATE" and "$D" count as "$D1", "$TIME" and "$T" as "$T1") shows the date or
// time instead; the cells replaced are returned for RestoreDateTimeCodes. A code that cannot be
// formatted stays as it was.
StampedCells ExpandDateTimeCodes(GridCells& grid, int lastRow, int lastColumn, bool european,
                                 const StampTime& now);
// Puts "$D" or "$T" and the variant back into every replaced cell and empties the list.
void RestoreDateTimeCodes(GridCells& grid, StampedCells& cells);

// One direction of the layout: the sizes (twips, already scaled) of the printed rows or
// columns from first on, the room a page offers and the break list.
struct PageAxis {
    int First = 2;                      // grid index of sizes[0]
    std::vector<std::int32_t> Sizes;    // one per printed row or column
    std::int32_t Available = 0;         // page size less both margins
    std::int32_t Base = PrintGapTwips;  // what a page spends before its first row (header, footer)
    std::string Breaks;                 // the user's page-break list
    bool Rows = true;                   // IsRowPageBreak, else IsColumnPageBreak
};
// A page's run of grid indexes, both ends included.
struct PageBand {
    int First = 0;
    int Last = 0;
};
// The pages along one direction: a page ends where the next row or column would reach the
// available room, or before a listed break. A row taller than a page gets a page of its own.
std::vector<PageBand> CutPages(const PageAxis& axis);

// Pages across and down of the preview when the layout gives nothing better: one page, or a
// grid of pages by the count.
struct PreviewArrangement {
    int Across = 1;
    int Down = 1;
};
PreviewArrangement PreviewPagesFor(int pageCount);
// The exact layout when it fits: across x down equal to the count, both at most 10; otherwise
// the arrangement by count.
PreviewArrangement PreviewArrangementFor(int across, int down, int pageCount);

// The Print Setup dialog's boxes.
std::int32_t GetMargin(std::string_view text, bool centimetres);
std::string PutMargin(std::int32_t twips, bool centimetres);
int GetPage(std::string_view text, int min, int max);
int GetCopies(std::string_view text);

// The scale list: 0 "Smart Print", 1 "Print 100%" .. 10 "Adjust 10%".
inline constexpr int ScaleEntryCount = 11;
extern const char* const ScaleEntries[ScaleEntryCount];
int ScaleEntryFor(const PageSetup& page);
// The factor and smart flag an entry stands for; no entry (below 0) is Smart Print.
void ApplyScaleEntry(int entry, PageSetup& page);

// The paper of a print: its size in twips for the orientation and the height of one printed
// header or footer line.
struct PrintPaper {
    std::int32_t Width = A4WidthTwips;
    std::int32_t Height = A4HeightTwips;
    std::int32_t LineTwips = 240;
};
// The last grid row and column (from 1) whose cell holds text; 1 when none does.
struct DataExtent {
    int LastRow = 1;
    int LastColumn = 1;
};
DataExtent LastDataCell(const GridCells& grid);

// The pages of a table: bands down (rows) and across (columns); they print down first.
struct TablePages {
    std::vector<PageBand> Down;
    std::vector<PageBand> Across;
    int Count() const { return static_cast<int>(Down.size() * Across.size()); }
};
// The size a row (rows true) or column needs for its text, for Smart Print; empty: the grid's.
using NeededSize = std::function<std::int32_t(bool rows, int gridIndex)>;
// Lays out the table as the grid holds it: rows and columns from 1 with dates and labels
// printed, else from 2, to the last ones holding text; sizes times the scale (Smart Print: the
// size the text needs, factor 1); the header and footer each take one line and a gap when not
// empty; the margins and orientation of the table's grid settings.
// With a range (the print of a selection) only its rows and columns print.
TablePages LayoutTablePages(const TableDocument& doc, const GridCells& grid,
                            const PrintPaper& paper, const NeededSize& needed = {},
                            const std::optional<TextBlock>& range = {});

// The block the print of a selection takes: whole rows (column bounds below 1) take the printed
// columns, whole columns the printed rows; the heading row and the label column only when dates
// and labels print; the last ones lowered to the last holding text. nullopt when nothing is
// left.
std::optional<TextBlock> PrintRangeOf(const TableDocument& doc, const GridCells& grid,
                                      const GridSelection& selection);

// A header or footer in the grid's print codes, read for drawing: its font and its lines, each
// with a left, centred and right part; "/p" becomes the page number.
struct PrintLine {
    std::string Left;
    std::string Centre;
    std::string Right;
};
struct PrintBand {
    TableFont Font;
    std::vector<PrintLine> Lines;
};
PrintBand ReadPrintCodes(std::string_view codes, int page);

// The page-count label: " 2 Pages Down, 3 Pages Across".
std::string PageCountLabel(int down, int across);

}  // namespace quorin::tables
