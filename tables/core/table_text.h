// A table's visible content as text files: the export to tab-delimited or fixed-width lines and
// the import of tab-delimited text into the grid, each on the data area or the selected block.
// A file is replaced only once its new content is whole, so a failed export keeps the old one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tables/core/excel_layout.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {

inline constexpr const char* ExportedMessage = "Table/data exported into file :";
inline constexpr const char* ExportErrorMessage = "Error while Exporting into file :";
inline constexpr const char* NotTextMessage = "File is not a text file";
inline constexpr const char* NotTabbedMessage = "File is not tab delimited.";
inline constexpr const char* ImportErrorMessage = "Error while importing from file";

// Grid rows and columns, both ends included.
struct TextBlock {
    int FirstRow = 2;
    int LastRow = 2;
    int FirstColumn = 2;
    int LastColumn = 2;
    bool operator==(const TextBlock&) const = default;
};

// What an export writes: without a selection the data area up to the last row and column that
// hold text; a selection covering whole rows (column bounds below 1) or whole columns (row
// bounds below 1) takes the data area's columns or rows, any other its own bounds.
TextBlock ExportBlockOf(const GridCells& grid, const std::optional<GridSelection>& selection);

// The lines of the block, each ended by CR LF: tab-delimited, or in fields as wide as the
// table's columns (labels and the first data column from the field's start, the others
// right-aligned and cut to the field).
std::string ExportText(const TableDocument& doc, const GridCells& grid, const TextBlock& block,
                       bool tabs);

// The file box's name: ".PRI" added to a name without a dot; nullopt for an empty name or one
// with more than one dot (OK then does nothing).
std::optional<std::string> ExportFileName(std::string_view typed);

struct TextFileOutcome {
    bool ok = false;
    std::string message;  // the box to show: the success note or the error
};
// Writes the export and replaces the file only when the text is whole on disk.
TextFileOutcome ExportTable(const std::string& path, const TableDocument& doc,
                            const GridCells& grid, const std::optional<GridSelection>& selection,
                            bool tabs);

// Where an import goes: rows 2..121 and columns 2..51, or the selected block with whole rows
// or whole columns taking the data area's full extent.
TextBlock ImportBlockOf(const std::optional<GridSelection>& selection);

// Places TAB-separated fields into consecutive columns and lines (CR LF, LF or CR) into
// consecutive rows from the block's first cell; nothing is written outside the block.
void PasteTextIntoBlock(std::string_view text, GridCells& grid, const TextBlock& block);

// Reads path whole and pastes it into the block. With check, a file holding control
// characters other than TAB, LF and CR, or one without a TAB for a block wider than one
// column, is refused before any cell changes.
// beforePaste runs once the file is accepted, before the first cell changes.
TextFileOutcome ImportTextFile(const std::string& path, GridCells& grid,
                               const std::optional<GridSelection>& selection, bool check,
                               const std::function<void()>& beforePaste = {});

}  // namespace quorin::tables
