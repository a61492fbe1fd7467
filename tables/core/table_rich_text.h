// The column-aligned text image of a table or block: every cell padded to its column's width by
// its alignment, TAB between cells and CR LF after each row, each cell keeping its font and
// colour. The image goes to the clipboard as text and RTF at once, and to ".PRI" (text) and
// ".RTF" files. Also the HTML anchor texts a data cell may hold.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/core/excel_layout.h"
#include "tables/core/table_grid.h"
#include "tables/core/table_text.h"

namespace quorin::tables {

// The block of the image. Without a selection flag the whole table (rows and columns 2 to the
// last holding text); with it the selected block (whole rows take columns from 1, whole columns
// rows from 1, the last ones lowered to the last holding text) or, with none, the active cell.
// nullopt when the block is not valid.
std::optional<TextBlock> GetExportBlock(const GridCells& grid, bool selectionFlag,
                                        const std::optional<GridSelection>& selection,
                                        int activeRow, int activeColumn);

// The font and colours of a grid cell as the grid shows it.
using CellFormatOf = std::function<TableFont(int gridRow, int gridColumn)>;
// The document's: a data cell's own format, the table font for the heading row and labels.
CellFormatOf DocumentFormats(const TableDocument& doc);

struct ImagePiece {
    std::string text;  // padded cell text with its TAB or CR LF
    TableFont format;
};
struct TextImage {
    std::vector<ImagePiece> pieces;
    std::string PlainText() const;
    // Font and colour tables, then each piece in its own group with its font, size, bold,
    // italic, underline, strikethrough and colour; TAB and CR LF as \tab and \par.
    std::string Rtf() const;
};

// The widths in characters of the block's columns: 8, or for a data column the widest of its
// definitions over the date groups (at least 8), raised by the defined cells' texts.
std::vector<int> ImageColumnWidths(const TableDocument& doc, const GridCells& grid,
                                   const TextBlock& block);
TextImage BuildTextImage(const TableDocument& doc, const GridCells& grid, const TextBlock& block,
                         const CellFormatOf& formats);

// 0 ".RTF", 1 ".PRI", 2 ".TAB", 3 ".TBL", 4 any other ending.
enum TableFileKinds { KindRtf = 0, KindPri = 1, KindTab = 2, KindTbl = 3, KindOther = 4 };
int TableFileKind(std::string_view path);

// Writes the image as RTF or text for kinds 0 and 1, replacing the file only when whole; false
// for other kinds and on any failure.
bool SaveTableText(const TextImage& image, const std::string& path);

// The anchor a data cell holds: "<A HREF="url">" around the display text, with an optional
// "<IMG BORDER=0 SRC="image">" before it.
struct HtmlAnchor {
    std::string Url;
    std::string Text;
    std::string Image;
    bool operator==(const HtmlAnchor&) const = default;
};
std::string AnchorText(const HtmlAnchor& anchor);
// The dialog's boxes from a cell's text; a part that is missing stays empty.
HtmlAnchor ParseAnchor(std::string_view cell);
inline constexpr const char* AnchorUrlMissing = "Enter the Anchor URL";
inline constexpr const char* AnchorTextMissing = "Enter the Display Text or the Display Image";
inline constexpr const char* AnchorNotForLabels =
    "Insert HTML Anchor cannot be used for Labels or Dates";
// The message OK shows for the boxes, empty when they are complete.
std::string CheckAnchor(const HtmlAnchor& anchor);

}  // namespace quorin::tables
