// A table on paper: the pages of the layout drawn on a canvas (header, cells with their fonts,
// colours and alignment, grid lines, border, footer) and a print job of them, to a printer or
// to a file. The preview draws the same pages.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/gfx/print_job.h"
#include "tables/core/table_print.h"

namespace quorin::tables {

inline constexpr const char* PrintJobName = "QUORIN Tables";
inline constexpr const char* CannotStartPrinter = "Cannot start printer";
inline constexpr const char* CannotPrint = "Cannot print";
inline constexpr const char* PrintFailed = "Print failed";
inline constexpr const char* TablePrinted = "Table printed";
// The error text of a print of a selection that holds no cells to print.
inline constexpr const char* NothingSelectedToPrint = "The selection holds no cells to print.";

// What is printed: the layout, the header and footer in print codes, the paper.
struct TablePrint {
    TablePages Pages;
    std::string HeaderCodes;
    std::string FooterCodes;
    PrintPaper Paper;
};

// Lays out the table as it prints now (stamp codes already expanded by the caller).
// nullopt with the error text when a header or footer stamp cannot be formatted.
struct PreparedPrint {
    bool ok = false;
    std::string error;
    TablePrint print;
};
// With a range only those cells print (the print of a selection).
PreparedPrint PrepareTablePrint(const TableDocument& doc, const GridCells& grid,
                                const StampTime& now, const PrintPaper& paper = {},
                                const std::optional<TextBlock>& range = {});

// Draws page (from 1; pages go down first, then across) on a canvas of its resolution.
bool DrawTablePage(gfx::Canvas& canvas, const TableDocument& doc, const GridCells& grid,
                   const TablePrint& print, int page);

struct PrintOutcome {
    bool ok = false;
    std::string message;  // "Cannot print" CR LF the job's error
};
// Pages first to last (0: the last page), copies times, into one job to the destination.
PrintOutcome PrintTablePages(const TableDocument& doc, const GridCells& grid,
                             const TablePrint& print, const gfx::PrintDestination& destination,
                             int copies, int firstPage = 1, int lastPage = 0);

// The whole print of a table, or of the selected block: stamp codes expanded, laid out,
// printed, codes put back. A selection that holds nothing to print fails with "Cannot start
// printer".
PrintOutcome PrintTable(const TableDocument& doc, GridCells& grid,
                        const gfx::PrintDestination& destination, int copies, const StampTime& now,
                        const std::optional<GridSelection>& selection = {});

}  // namespace quorin::tables
