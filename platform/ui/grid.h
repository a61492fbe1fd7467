// The plain grid: Rows by Cols cells, fixed rows and columns at the top left, a current cell
// (Row, Col) and a selection running from it to (RowSel, ColSel), block text with TAB between
// cells and CR LF between rows. Moving the current cell raises RowColChange, a changed
// selection SelChange.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace quorin::ui {

class Grid : public Control {
  public:
    Grid(Form& form, ControlKind kind, std::string name, int index);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Sizes keep the cells that remain; the current cell and selection move inside.
    void SetRows(int rows);
    void SetCols(int cols);
    int fixed_rows() const { return fixed_rows_; }
    int fixed_cols() const { return fixed_cols_; }
    void SetFixedRows(int n);
    void SetFixedCols(int n);

    int row() const { return row_; }
    int col() const { return col_; }
    int row_sel() const { return row_sel_; }
    int col_sel() const { return col_sel_; }
    // Setting Row or Col moves the current cell and collapses the selection onto it.
    void SetRow(int row);
    void SetCol(int col);
    void SetRowSel(int row);
    void SetColSel(int col);
    // How far the selection reaches: from the current cell to (RowSel, ColSel), or across
    // every column (whole rows) or down every row (whole columns) that this span touches; the
    // fixed cells stay out of it. Choosing a mode leaves the cells and current cell as they are.
    enum SelectionModeValue : int { SelectionFree = 0, SelectionByRow = 1, SelectionByColumn = 2 };
    int selection_mode() const { return selection_mode_; }
    void SetSelectionMode(int mode);
    // The selection as ordered bounds.
    int sel_start_row() const {
        return selection_mode_ == SelectionByColumn ? fixed_rows_ : std::min(row_, row_sel_);
    }
    int sel_end_row() const {
        return selection_mode_ == SelectionByColumn ? rows_ - 1 : std::max(row_, row_sel_);
    }
    int sel_start_col() const {
        return selection_mode_ == SelectionByRow ? fixed_cols_ : std::min(col_, col_sel_);
    }
    int sel_end_col() const {
        return selection_mode_ == SelectionByRow ? cols_ - 1 : std::max(col_, col_sel_);
    }

    const std::string& TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, const std::string& text);
    // The current cell's text.
    const std::string& text() const { return TextMatrix(row_, col_); }
    void SetText(const std::string& text) { SetTextMatrix(row_, col_, text); }
    // The selection's block text; setting fills the selection from the text's cells.
    std::string Clip() const;
    void SetClip(const std::string& text);

    int ColWidth(int col) const;
    void SetColWidth(int col, int twips);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int twips);
    int ColAlignment(int col) const;
    void SetColAlignment(int col, int alignment);
    // A cell's own text and background colours; 0xFFFFFFFF (NoCellColor) for the grid's.
    static constexpr Color NoCellColor = 0xFFFFFFFFu;
    Color CellForeColor(int row, int col) const;
    void SetCellForeColor(int row, int col, Color color);
    Color CellBackColor(int row, int col) const;
    void SetCellBackColor(int row, int col, Color color);
    // A cell's text in bold type.
    bool CellFontBold(int row, int col) const;
    void SetCellFontBold(int row, int col, bool bold);
    // A row marked for merging shows each run of equal neighbouring cells as one cell.
    bool MergeRow(int row) const;
    void SetMergeRow(int row, bool merge);

    // The user clicks a cell: the current cell moves there (Shift: the selection extends).
    void UserClickCell(int row, int col, int button = LeftButton, int shift = 0);
    // Cells the user may type into: the first character typed in a cell replaces its text,
    // the next ones follow it, Backspace takes the last one back.
    bool editable = false;
    // The first row a window shows at its top, as the user last scrolled it there.
    int top_row = 0;
    // Lines between the cells.
    bool grid_lines = true;
    // The current cell's focus rectangle while the grid has the focus: none, light (a dotted
    // line) or heavy (a solid line two pixels wide).
    enum FocusRectValue : int { FocusNone = 0, FocusLight = 1, FocusHeavy = 2 };
    int focus_rect = FocusLight;
    void HandleKey(int key_code, int shift) override;
    void HandleChar(int ascii) override;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    void CheckRow(int row, const char* property) const;
    void CheckCol(int col, const char* property) const;
    void MoveTo(int row, int col, int row_sel, int col_sel);
    std::string& Cell(int row, int col);

    int rows_ = 2, cols_ = 2, fixed_rows_ = 1, fixed_cols_ = 1;
    int row_ = 1, col_ = 1, row_sel_ = 1, col_sel_ = 1;
    int selection_mode_ = SelectionFree;
    bool typing_in_cell_ = false;     // a character was typed since the current cell moved
    std::vector<std::string> cells_;  // row by row
    std::vector<int> col_widths_, row_heights_, col_alignments_;
    // (row, col) -> colour, for the cells that have their own.
    std::map<std::pair<int, int>, Color> fore_colors_, back_colors_;
    std::set<std::pair<int, int>> bold_cells_;
    std::set<int> merge_rows_;
};

}  // namespace quorin::ui
