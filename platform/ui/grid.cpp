// The plain grid's cells, current cell and selection.
#include "platform/ui/grid.h"

#include <algorithm>
#include <utility>

#include "platform/ui/block_text.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace {

// Cells outside rows by cols lose their colours, so a grid grown again starts plain.
void PruneColors(std::map<std::pair<int, int>, Color>& colors, int rows, int cols) {
    // Keys are (row, column) pairs. An entry goes as soon as either part lies outside the new
    // size.
    std::erase_if(colors, [rows, cols](const auto& entry) {
        return entry.first.first >= rows || entry.first.second >= cols;
    });
}

// Looks up with find rather than the map's index operator, so that reading an uncoloured cell adds
// no entry.
Color ColorAt(const std::map<std::pair<int, int>, Color>& colors, int row, int col) {
    const auto it = colors.find({row, col});
    return it == colors.end() ? Grid::NoCellColor : it->second;
}

// Limits rows times columns, not either one alone. SetRows and SetCols multiply in 64 bits, so a
// huge request cannot overflow and slip under the limit.
constexpr int MaxGridCells = 2000000;
constexpr int DefaultColWidth = 1215;
constexpr int DefaultRowHeight = 255;

}  // namespace

// Four empty cells with two widths, heights and alignments describe a grid of 2 by 2. These sizes
// have to agree with the starting values of rows_ and cols_, since cells are found by arithmetic
// on cols_.
Grid::Grid(Form& form, ControlKind kind, std::string name, int index)
    : Control(form, kind, std::move(name), index),
      cells_(4),
      col_widths_(2, DefaultColWidth),
      row_heights_(2, DefaultRowHeight),
      col_alignments_(2, 0) {}

// Guards the vector accesses that follow in the callers, which rely on Refuse not returning. In a
// grid of two rows, row 2 is refused as outside 0 to 1.
void Grid::CheckRow(int row, const char* property) const {
    if (row < 0 || row >= rows_)
        Refuse(ErrorSubscript, property,
               "row " + std::to_string(row) + " lies outside 0 to " + std::to_string(rows_ - 1));
}

void Grid::CheckCol(int col, const char* property) const {
    if (col < 0 || col >= cols_)
        Refuse(ErrorSubscript, property,
               "column " + std::to_string(col) + " lies outside 0 to " + std::to_string(cols_ - 1));
}

std::string& Grid::Cell(int row, int col) {
    // Cells lie row after row: with 4 columns, row 1 column 2 is at 1 * 4 + 2 = 6. Nothing is
    // checked here, so callers must have validated row and column first.
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(col)];
}

void Grid::SetRows(int rows) {
    // At least one row must remain below the fixed ones, which also rules out 0 and negative
    // counts.
    if (rows <= fixed_rows_ || static_cast<long long>(rows) * cols_ > MaxGridCells)
        Refuse(ErrorInvalidValue, "Rows", "invalid number of rows " + std::to_string(rows));
    // Changing the number of rows only adds or cuts cells at the end of the vector, so the
    // remaining cells keep their positions.
    cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols_));
    row_heights_.resize(static_cast<std::size_t>(rows), DefaultRowHeight);
    PruneColors(fore_colors_, rows, cols_);
    PruneColors(back_colors_, rows, cols_);
    std::erase_if(bold_cells_, [rows](const auto& cell) { return cell.first >= rows; });
    std::erase_if(merge_rows_, [rows](int row) { return row >= rows; });
    rows_ = rows;
    // Comes last because MoveTo can raise events, and a handler must find the new size and the
    // trimmed data. It pulls the current cell and the selection back inside a smaller grid and
    // raises nothing if they already fit.
    MoveTo(std::min(row_, rows - 1), col_, std::min(row_sel_, rows - 1), col_sel_);
}

void Grid::SetCols(int cols) {
    if (cols <= fixed_cols_ || static_cast<long long>(cols) * rows_ > MaxGridCells)
        Refuse(ErrorInvalidValue, "Cols", "invalid number of columns " + std::to_string(cols));
    // Another column count shifts every row after the first: going from 2 to 3 columns moves row 1
    // column 0 from position 2 to 3. The cells are therefore moved one by one into a new vector.
    std::vector<std::string> next(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols));
    // Cell still computes with the old cols_ here, so cols_ may only change after this loop.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < std::min(cols, cols_); ++c)
            next[static_cast<std::size_t>(r) * cols + c] = std::move(Cell(r, c));
    cells_ = std::move(next);
    col_widths_.resize(static_cast<std::size_t>(cols), DefaultColWidth);
    col_alignments_.resize(static_cast<std::size_t>(cols), 0);
    PruneColors(fore_colors_, rows_, cols);
    PruneColors(back_colors_, rows_, cols);
    std::erase_if(bold_cells_, [cols](const auto& cell) { return cell.second >= cols; });
    cols_ = cols;
    MoveTo(row_, std::min(col_, cols - 1), row_sel_, std::min(col_sel_, cols - 1));
}

void Grid::SetFixedRows(int n) {
    // A count equal to the number of rows is refused, so at least one row that is not fixed
    // remains.
    if (n < 0 || n >= rows_)
        Refuse(ErrorInvalidValue, "FixedRows", "invalid value " + std::to_string(n));
    fixed_rows_ = n;
    // The current cell may not stay inside the fixed rows. It moves to the first free row and the
    // selection's row goes with it, while the columns stay.
    if (row_ < n) MoveTo(n, col_, n, col_sel_);
}

void Grid::SetFixedCols(int n) {
    if (n < 0 || n >= cols_)
        Refuse(ErrorInvalidValue, "FixedCols", "invalid value " + std::to_string(n));
    fixed_cols_ = n;
    if (col_ < n) MoveTo(row_, n, row_sel_, n);
}

// The common way to change the current cell and the selection. All four fields are set before any
// event, so handlers see the final state. A new current cell raises RowColChange and then
// SelChange; a change of the far corner alone raises only SelChange; no change raises nothing.
void Grid::MoveTo(int row, int col, int row_sel, int col_sel) {
    bool moved = row != row_ || col != col_;
    bool selection = moved || row_sel != row_sel_ || col_sel != col_sel_;
    // Leaving the cell ends the typing, so the next character typed starts a new text.
    if (moved) typing_in_cell_ = false;
    row_ = row;
    col_ = col;
    row_sel_ = row_sel;
    col_sel_ = col_sel;
    if (moved) Raise("RowColChange", events.RowColChange);
    if (selection) Raise("SelChange", events.SelChange);
}

// Only stores the mode; the current cell and the selection fields stay as they are and no event is
// raised.
void Grid::SetSelectionMode(int mode) {
    if (mode < SelectionFree || mode > SelectionByColumn)
        Refuse(ErrorInvalidValue, "SelectionMode", "invalid value " + std::to_string(mode));
    selection_mode_ = mode;
}

// Collapses the selection to the new current cell. To select a block, set Row and Col first and
// then RowSel and ColSel.
void Grid::SetRow(int row) {
    CheckRow(row, "Row");
    MoveTo(row, col_, row, col_);
}

void Grid::SetCol(int col) {
    CheckCol(col, "Col");
    MoveTo(row_, col, row_, col);
}

// Moves the far corner of the selection and leaves the current cell as its anchor.
void Grid::SetRowSel(int row) {
    CheckRow(row, "RowSel");
    MoveTo(row_, col_, row, col_sel_);
}

void Grid::SetColSel(int col) {
    CheckCol(col, "ColSel");
    MoveTo(row_, col_, row_sel_, col);
}

// Returns a reference into the cell storage, so it must not be kept across a change of Rows or
// Cols.
const std::string& Grid::TextMatrix(int row, int col) const {
    CheckRow(row, "TextMatrix");
    CheckCol(col, "TextMatrix");
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(col)];
}

// A cell that was never given a colour yields NoCellColor.
Color Grid::CellForeColor(int row, int col) const {
    CheckRow(row, "CellForeColor");
    CheckCol(col, "CellForeColor");
    return ColorAt(fore_colors_, row, col);
}

void Grid::SetCellForeColor(int row, int col, Color color) {
    CheckRow(row, "CellForeColor");
    CheckCol(col, "CellForeColor");
    fore_colors_[{row, col}] = color;
}

Color Grid::CellBackColor(int row, int col) const {
    CheckRow(row, "CellBackColor");
    CheckCol(col, "CellBackColor");
    return ColorAt(back_colors_, row, col);
}

void Grid::SetCellBackColor(int row, int col, Color color) {
    CheckRow(row, "CellBackColor");
    CheckCol(col, "CellBackColor");
    back_colors_[{row, col}] = color;
}

bool Grid::CellFontBold(int row, int col) const {
    CheckRow(row, "CellFontBold");
    CheckCol(col, "CellFontBold");
    return bold_cells_.contains({row, col});
}

// Being in the set is what makes a cell bold, so clearing removes the entry and plain cells take
// no space.
void Grid::SetCellFontBold(int row, int col, bool bold) {
    CheckRow(row, "CellFontBold");
    CheckCol(col, "CellFontBold");
    if (bold)
        bold_cells_.insert({row, col});
    else
        bold_cells_.erase({row, col});
}

bool Grid::MergeRow(int row) const {
    CheckRow(row, "MergeRow");
    return merge_rows_.contains(row);
}

void Grid::SetMergeRow(int row, bool merge) {
    CheckRow(row, "MergeRow");
    if (merge)
        merge_rows_.insert(row);
    else
        merge_rows_.erase(row);
}

void Grid::SetTextMatrix(int row, int col, const std::string& text) {
    CheckRow(row, "TextMatrix");
    CheckCol(col, "TextMatrix");
    Cell(row, col) = text;
}

// Joins the selected cells with TAB between columns and CR LF between rows, without a separator at
// the end. A block of a, b over c, d gives "a TAB b CR LF c TAB d", and a single cell gives just
// its text.
std::string Grid::Clip() const {
    std::string block;
    for (int r = sel_start_row(); r <= sel_end_row(); ++r) {
        if (r > sel_start_row()) block += "\r\n";
        for (int c = sel_start_col(); c <= sel_end_col(); ++c) {
            if (c > sel_start_col()) block += '\t';
            block += TextMatrix(r, c);
        }
    }
    return block;
}

// Writes a block of text from the top left of the selection. Selected cells that the text does not
// reach keep their contents.
void Grid::SetClip(const std::string& text) {
    int r0 = sel_start_row(), c0 = sel_start_col();
    int r1 = sel_end_row(), c1 = sel_end_col();
    ForEachBlockCell(text, [&](int r, int c, std::string_view cell) {
        // Anything beyond the selection is dropped: with rows 1 to 2 selected, the third row of
        // the text would land on row 3 and is ignored. This also keeps the unchecked Cell access
        // within the grid.
        if (r0 + r > r1 || c0 + c > c1) return;
        Cell(r0 + r, c0 + c).assign(cell);
    });
}

int Grid::ColWidth(int col) const {
    CheckCol(col, "ColWidth");
    return col_widths_[static_cast<std::size_t>(col)];
}

void Grid::SetColWidth(int col, int twips) {
    CheckCol(col, "ColWidth");
    // Zero is accepted; only negative widths are refused.
    if (twips < 0) Refuse(ErrorInvalidValue, "ColWidth", "a width cannot be negative");
    col_widths_[static_cast<std::size_t>(col)] = twips;
}

int Grid::RowHeight(int row) const {
    CheckRow(row, "RowHeight");
    return row_heights_[static_cast<std::size_t>(row)];
}

void Grid::SetRowHeight(int row, int twips) {
    CheckRow(row, "RowHeight");
    if (twips < 0) Refuse(ErrorInvalidValue, "RowHeight", "a height cannot be negative");
    row_heights_[static_cast<std::size_t>(row)] = twips;
}

int Grid::ColAlignment(int col) const {
    CheckCol(col, "ColAlignment");
    return col_alignments_[static_cast<std::size_t>(col)];
}

void Grid::SetColAlignment(int col, int alignment) {
    CheckCol(col, "ColAlignment");
    if (alignment < 0 || alignment > 2)
        Refuse(ErrorInvalidValue, "ColAlignment", "alignment is 0, 1 or 2");
    col_alignments_[static_cast<std::size_t>(col)] = alignment;
}

// Plays one click as MouseDown, move, MouseUp and Click. The MouseDown handler therefore still
// sees the old current cell, while MouseUp and Click see the new one. Handlers get 0, 0 as the
// position.
void Grid::UserClickCell(int row, int col, int button, int shift) {
    CheckRow(row, "Row");
    CheckCol(col, "Col");
    form().app().Trace(form(), this, "MouseDown");
    if (events.MouseDown) events.MouseDown(button, shift, 0, 0);
    // Fixed cells and the other buttons never move the current cell, though their mouse events are
    // still raised.
    if (button == LeftButton && row >= fixed_rows_ && col >= fixed_cols_) {
        // With Shift the current cell stays as the anchor and the selection stretches to the
        // clicked cell.
        if ((shift & ShiftKey) != 0)
            MoveTo(row_, col_, row, col);
        else
            MoveTo(row, col, row, col);
    }
    form().app().Trace(form(), this, "MouseUp");
    if (events.MouseUp) events.MouseUp(button, shift, 0, 0);
    if (button == LeftButton) Raise("Click", events.Click);
}

void Grid::HandleChar(int ascii) {
    if (!editable) return;
    // The first key after arriving in a cell replaces its text and later ones extend it: typing
    // "x" and "y" over "abc" gives "x" and then "xy". Backspace as the first key empties the cell.
    std::string text = typing_in_cell_ ? TextMatrix(row_, col_) : std::string();
    if (ascii == KeyBack) {
        if (!text.empty()) text.pop_back();
    } else if (ascii >= 32 && ascii != 127) {
        text += static_cast<char>(ascii);
    } else {
        // Other control characters change neither the text nor the typing state.
        return;
    }
    typing_in_cell_ = true;
    SetTextMatrix(row_, col_, text);
}

void Grid::HandleKey(int key_code, int shift) {
    int dr = key_code == KeyDown ? 1 : key_code == KeyUp ? -1 : 0;
    int dc = key_code == KeyRight ? 1 : key_code == KeyLeft ? -1 : 0;
    if (dr == 0 && dc == 0) return;
    if ((shift & ShiftKey) != 0) {
        // Shift with an arrow moves only the far corner. The clamp keeps it off the fixed rows and
        // inside the grid, so at an edge nothing changes and no event is raised.
        int r = std::clamp(row_sel_ + dr, fixed_rows_, rows_ - 1);
        int c = std::clamp(col_sel_ + dc, fixed_cols_, cols_ - 1);
        MoveTo(row_, col_, r, c);
    } else {
        int r = std::clamp(row_ + dr, fixed_rows_, rows_ - 1);
        int c = std::clamp(col_ + dc, fixed_cols_, cols_ - 1);
        // A plain arrow also collapses the selection, even at an edge where the current cell
        // cannot move.
        MoveTo(r, c, r, c);
    }
}

// Handles one property by name, writing when `set` is given and reading into `get` otherwise.
// Names must arrive in capitals. Returns true once the name was handled here.
bool Grid::Property(const std::string& n, const std::string* set, std::string* get) {
    // Pairs each whole-number property with its setter and getter, so that one loop serves them
    // all and the setters keep their own range checks and events.
    struct field_type {
        const char* name;
        void (Grid::*setter)(int);
        int (Grid::*getter)() const;
    } fields[] = {{"ROWS", &Grid::SetRows, &Grid::rows},
                  {"COLS", &Grid::SetCols, &Grid::cols},
                  {"FIXEDROWS", &Grid::SetFixedRows, &Grid::fixed_rows},
                  {"FIXEDCOLS", &Grid::SetFixedCols, &Grid::fixed_cols},
                  {"ROW", &Grid::SetRow, &Grid::row},
                  {"COL", &Grid::SetCol, &Grid::col},
                  {"ROWSEL", &Grid::SetRowSel, &Grid::row_sel},
                  {"COLSEL", &Grid::SetColSel, &Grid::col_sel}};
    for (auto& f : fields) {
        if (n != f.name) continue;
        if (set) {
            long long v = 0;
            // Only keeps the value within int for the cast below. Negative numbers pass on
            // purpose, so that the setter refuses them with its own message.
            if (!ParseInt(*set, v) || v < -2147483648LL || v > MaxGridCells)
                Refuse(ErrorInvalidValue, n, "invalid property value \"" + *set + "\"");
            (this->*f.setter)(static_cast<int>(v));
        } else {
            *get = std::to_string((this->*f.getter)());
        }
        return true;
    }
    // Both accept 0 to 2 and so share the parsing; `mode` tells which of them is meant.
    if (n == "SELECTIONMODE" || n == "FOCUSRECT") {
        const bool mode = n == "SELECTIONMODE";
        if (set) {
            long long v = 0;
            if (!ParseInt(*set, v) || v < 0 || v > 2)
                Refuse(ErrorInvalidValue, n, "invalid property value \"" + *set + "\"");
            if (mode)
                SetSelectionMode(static_cast<int>(v));
            else
                focus_rect = static_cast<int>(v);
        } else {
            *get = std::to_string(mode ? selection_mode_ : focus_rect);
        }
        return true;
    }
    if (n == "TEXT") {
        if (set)
            SetText(*set);
        else
            *get = text();
        return true;
    }
    if (n == "CLIP") {
        if (set)
            SetClip(*set);
        else
            *get = Clip();
        return true;
    }
    // Names the grid does not know itself are left to the base class.
    return Control::Property(n, set, get);
}

void Grid::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    // The order matters when a dump is read back. Rows and Cols come first, since a position
    // outside the grid is refused; Row and Col precede RowSel and ColSel because they collapse the
    // selection; Clip is last because it fills the selection set before it.
    names.insert(names.end(), {"Rows", "Cols", "FixedRows", "FixedCols", "Row", "Col", "RowSel",
                               "ColSel", "SelectionMode", "FocusRect", "Text", "Clip"});
}

}  // namespace quorin::ui
