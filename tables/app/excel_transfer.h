// The tables program's link to the spreadsheet (late bound, ProgID Excel.Application): a table
// grid, or its selected block, written into a worksheet of a workbook with or without the
// cells' formats, for the Excel dialog and for the engine's workbook requests. The link is
// taken on the first transfer and kept; an Excel this program started is quit at the end.
#pragma once

#include <optional>
#include <string>

#include "platform/com/dispatch.h"
#include "tables/core/excel_layout.h"
#include "tables/core/table_document.h"

namespace quorin::ui {
class Spread;
}

namespace quorin::tables {

inline constexpr const char* ExcelFormName = "frmExcel";
inline constexpr const char* ExcelTitle = "QUORIN Tables to Excel";
inline constexpr const char* ExcelProgId = "Excel.Application";
inline constexpr int ExcelHelpContext = 3100;

// One transfer: the workbook file and sheet, values only or with formats, the block (nullopt:
// the whole data area), the offsets of the first target cell, the window mode (0 normal,
// 1 maximised, 2 minimised) and whether a workbook this transfer opened is closed again.
struct ExcelTransfer {
    std::string File;
    std::string Sheet;
    bool TextOnly = true;
    std::optional<GridSelection> Selection;
    int RowOffset = 0;
    int ColumnOffset = 0;
    int WindowMode = 0;
    bool CloseAfter = false;
};

class ExcelLink {
  public:
    // True when an application object is at hand: the running one, else a new one (then
    // quit by QuitExcel). Without either, the error box "Could not start Microsoft Excel".
    bool ConnectExcel(int windowMode);
    // The table shown in grid written into the transfer's sheet and the workbook saved; false
    // on any failure, without a message of its own. Nothing is saved after a failure.
    bool TableToExcel(const TableDocument& doc, const ui::Spread& grid, const ExcelTransfer& t);
    // Into the current worksheet; false when the block is empty or a cell is refused.
    bool WriteTableToSheet(const TableDocument& doc, const ui::Spread& grid,
                           const ExcelTransfer& t);
    // Quits an Excel this program started; a user's own stays open.
    void QuitExcel();
    // Forgets the connection (the program's start).
    void Reset();

    bool connected() const { return connected_; }
    bool started_here() const { return started_; }
    // The wait after formats and after each row, so that the spreadsheet's window keeps up.
    int pause_milliseconds = 100;

  private:
    void Pause();
    com::DispatchPtr app_;
    com::DispatchPtr sheet_;
    bool started_ = false;
    bool connected_ = false;
};

}  // namespace quorin::tables
