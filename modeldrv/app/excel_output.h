// The model driver's Excel output: a display grid's cells, or its selected block, written into
// a new worksheet of an open workbook, of a workbook file the spreadsheet opens, or of a new
// workbook saved under a name; late bound through ProgID Excel.Application. Also the single
// cell access of the grids that leaves their selected block as it was.
#pragma once

#include <string>

#include "platform/com/dispatch.h"

namespace quorin::ui {
class ComboBox;
class Spread;
}  // namespace quorin::ui

namespace quorin::modeldrv {

inline constexpr const char* ExcelFormName = "frmExcel";
inline constexpr const char* ExcelCaption = "QUORIN Data to Excel";
inline constexpr const char* ExcelCompleted = "QUORIN Tables to Excel completed.";
inline constexpr const char* NoWorkbook = "(none)";

// ---- grid cells (columns and rows from 0, the headings)

// The cell's text; true when it is not empty.
bool GetCellText(const ui::Spread& grid, int col, int row, std::string& text);
void SetCellText(ui::Spread& grid, int col, int row, const std::string& text);
// The selected block; whole rows (column -1) span columns 0 to the column count, whole
// columns (row -1) rows 0 to the row count. Without a block both corners are the first cell.
void GetSpreadSelection(const ui::Spread& grid, int& col, int& row, int& col2, int& row2);
// The highest column and row within the rectangle holding text; the start when none does.
void FindUsedExtent(const ui::Spread& grid, int col, int row, int last_col, int last_row,
                    int& used_col, int& used_row);

// The program's link to the spreadsheet, kept from the first use to the program's end.
class ExcelOutput {
  public:
    // Attaches to a running spreadsheet, else starts one (window state 0 normal, 1 maximised,
    // 2 minimised); false after the error box.
    bool StartExcel(int window_state);
    // The open workbooks' full names into the list, "(none)" when there is none; the count.
    int ListOpenWorkbooks(ui::ComboBox& list);
    // 1-based index of the open workbook of that full name (any case); 0 for none.
    int FindOpenWorkbook(const std::string& file);
    // Each makes a new worksheet the target sheet.
    bool ActivateWorkbookSheet(const std::string& file);
    bool OpenWorkbookSheet(const std::string& file);
    bool CreateExcelWorksheet();
    // The grid's selected block (else every used cell, headings included) from the start cell.
    bool CopyGridToExcel(const ui::Spread& grid, int start_row, int start_col);
    bool SaveExcelSheet(const std::string& file);
    // The program's end: a spreadsheet started here quits, a user's own comes to the front.
    void ReleaseExcel();

    bool in_use() const { return in_use_; }
    bool started_here() const { return started_here_; }

  private:
    bool Attach();
    void BringToFront();
    com::DispatchPtr app_;
    com::DispatchPtr sheet_;
    bool started_here_ = false;
    bool in_use_ = false;
};

void ShowExcelMessage(const std::string& text);
// The text, a line break and the reason of the failure.
void ShowExcelError(const std::string& text, const std::string& reason);

}  // namespace quorin::modeldrv
