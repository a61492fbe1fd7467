// The spreadsheet grid as data: cells by column and row (row 0 holds the column headers,
// column 0 the row headers; -1 stands for a whole row or column), each with its text and every
// property a table needs (cell type, lock, font, colours, alignment, borders), so that a table
// is saved without a window. Block text fills without per-cell events; the user's moves raise
// LeaveCell (cancellable), EditMode, Click, RightClick, ButtonClicked and Change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/control.h"

namespace quorin::ui {

// Cell types the programs use.
enum SpreadCellType : int {
    CellEdit = 1,
    CellFloat = 2,
    CellInteger = 3,
    CellStaticText = 5,
    CellButton = 7,
    CellCombo = 8,
    CellPicture = 9,
    CellCheckBox = 10,
};

inline constexpr int SpreadMaxCols = 32000;
inline constexpr int SpreadMaxRows = 2000000;

// Properties of a cell; a range style sets only the fields it holds.
struct SpreadStyle {
    std::optional<int> cell_type;
    std::optional<bool> lock;
    std::optional<Font> font;
    std::optional<Color> back_color, fore_color;
    std::optional<int> h_align, v_align;  // 0 left/top, 1 right/bottom, 2 centre
    // Borders: which sides (bits 1 left, 2 right, 4 top, 8 bottom), style and colour.
    std::optional<int> border_sides, border_style;
    std::optional<Color> border_color;
    // Check-box caption, button text, or combo items (TAB between them).
    std::optional<std::string> type_text;
    std::optional<int> max_length;
    void Merge(const SpreadStyle& over);
};

// Events with cell arguments.
struct SpreadEvents {
    std::function<void(int col, int row)> Click, DblClick, Change;
    std::function<void(int col, int row, int new_col, int new_row, bool& cancel)> LeaveCell;
    std::function<void(int col, int row, int mode, bool change_made)> EditMode;
    std::function<void(int click_type, int col, int row, int x, int y)> RightClick;
    std::function<void(int col, int row, int button_down)> ButtonClicked;
};

class Spread : public Control {
  public:
    Spread(Form& form, ControlKind kind, std::string name, int index);
    SpreadEvents sheet_events;

    int max_rows() const { return max_rows_; }
    int max_cols() const { return max_cols_; }
    // Beyond SpreadMaxRows or SpreadMaxCols is refused; cells beyond a smaller size are
    // dropped.
    void SetMaxRows(int rows);
    void SetMaxCols(int cols);

    // Text of a cell (headers included); a cell beyond the size is refused.
    std::string GetText(int col, int row) const;
    void SetText(int col, int row, const std::string& text);
    // The block text of columns c1..c2 and rows r1..r2 (-1: the whole row or column), and
    // the block filled from a text without events.
    std::string GetBlockText(int c1, int r1, int c2, int r2) const;
    void SetBlockText(int c1, int r1, int c2, int r2, std::string_view text);
    // Clears text (and, with styles, properties) of a block.
    void ClearBlock(int c1, int r1, int c2, int r2, bool styles);

    // Sets the fields the style holds on one cell, a whole row (col -1), a whole column
    // (row -1) or the whole sheet (both -1).
    void SetStyle(int col, int row, const SpreadStyle& style);
    void SetBlockStyle(int c1, int r1, int c2, int r2, const SpreadStyle& style);
    // What a cell shows: sheet, column, row and cell settings in that order.
    SpreadStyle CellStyle(int col, int row) const;
    int CellType(int col, int row) const {
        return CellStyle(col, row).cell_type.value_or(CellEdit);
    }
    // Locked and protected: the user cannot change it (code still can).
    bool IsLocked(int col, int row) const;

    int ColWidth(int col) const;
    void SetColWidth(int col, int twips);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int twips);
    // The rows whose height was set, with it (a view sizes them without asking each row).
    const std::unordered_map<int, int>& set_row_heights() const { return row_heights_; }

    bool protect = true;
    int cols_frozen = 0, rows_frozen = 0;
    bool grid_show_horiz = true, grid_show_vert = true;
    bool display_col_headers = true, display_row_headers = true;
    // Where Enter moves the active cell: 0 nowhere, 1 up, 2 down, 3 left, 4 right, 7 stays.
    int edit_enter_action = 2;
    bool edit_mode_permanent = false;

    int active_col() const { return active_col_; }
    int active_row() const { return active_row_; }
    // Moves the active cell; LeaveCell may cancel. True when it moved.
    bool SetActiveCell(int col, int row);
    // The selected block (none: both corners equal the active cell).
    int sel_col() const { return sel_col_; }
    int sel_row() const { return sel_row_; }
    int sel_col2() const { return sel_col2_; }
    int sel_row2() const { return sel_row2_; }
    bool HasBlock() const;
    void SetSelection(int c1, int r1, int c2, int r2);
    bool edit_mode() const { return editing_; }
    // What the user has typed into the active cell while editing.
    const std::string& edit_text() const { return edit_text_; }

    // The user's acts.
    void UserClickCell(int col, int row, int shift = 0);
    void UserDoubleClickCell(int col, int row);
    void UserRightClickCell(int col, int row);
    bool TakesKey(int key_code, int shift) const override;
    void HandleKey(int key_code, int shift) override;
    void HandleChar(int ascii) override;
    // Chooses item i of the combo cell's list.
    void UserChooseComboItem(int col, int row, int i);

    // Cells that hold text, column by column and within a column row by row.
    void ForEachText(const std::function<void(int col, int row, const std::string&)>& f) const;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    void CheckCell(int col, int row, const char* property, bool allow_all) const;
    void Bounds(int& c1, int& r1, int& c2, int& r2, const char* property) const;
    std::string* Slot(int col, int row);
    std::string& MakeSlot(int col, int row);
    void EndEdit(bool commit);
    void Move(int dc, int dr);
    static std::uint64_t Key(int col, int row) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) |
               static_cast<std::uint32_t>(row);
    }

    int max_rows_ = 500, max_cols_ = 500;
    // Text by column; a column's vector grows to the highest row written.
    std::vector<std::vector<std::string>> columns_;
    SpreadStyle sheet_style_;
    std::unordered_map<int, SpreadStyle> col_styles_, row_styles_;
    std::unordered_map<std::uint64_t, SpreadStyle> cell_styles_;
    std::unordered_map<int, int> col_widths_, row_heights_;
    int active_col_ = 1, active_row_ = 1;
    int sel_col_ = 1, sel_row_ = 1, sel_col2_ = 1, sel_row2_ = 1;
    bool editing_ = false;
    std::string edit_text_;
    // Cursor of the named properties (Col, Row, Col2, Row2, Text, CellType …).
    int cursor_col_ = 1, cursor_row_ = 1, cursor_col2_ = 1, cursor_row2_ = 1;
};

}  // namespace quorin::ui
