// The spreadsheet grid's cells, styles, active cell, block and the user's editing.
#include "platform/ui/spread.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "platform/ui/block_text.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace {

// Sizes are in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so these come to 81 and 17
// pixels. ColWidth and RowHeight fall back on them when a column or row has no entry of its own.
constexpr int DefaultColWidth = 1215;
constexpr int DefaultRowHeight = 255;

// An empty optional means the layer says nothing about the field, so the value below shows
// through. The test is for presence, not truth: a set false or 0 still overrides.
template <typename T>
void Over(std::optional<T>& field, const std::optional<T>& over) {
    if (over) field = over;
}

// SetStyle asks this before it stores a type. The CellType property itself lets through any number
// from 0 to 99, so a new cell type must be listed here to be accepted.
bool ValidCellType(int type) {
    switch (type) {
        case CellEdit:
        case CellFloat:
        case CellInteger:
        case CellStaticText:
        case CellButton:
        case CellCombo:
        case CellPicture:
        case CellCheckBox:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The argument wins field by field, so the order of Merge calls decides precedence. A field added
// to SpreadStyle needs a line here and another in the clear_fields step of SetStyle.
void SpreadStyle::Merge(const SpreadStyle& o) {
    Over(cell_type, o.cell_type);
    Over(lock, o.lock);
    Over(font, o.font);
    Over(back_color, o.back_color);
    Over(fore_color, o.fore_color);
    Over(h_align, o.h_align);
    Over(v_align, o.v_align);
    Over(border_sides, o.border_sides);
    Over(border_style, o.border_style);
    Over(border_color, o.border_color);
    Over(type_text, o.type_text);
    Over(max_length, o.max_length);
}

Spread::Spread(Form& form, ControlKind kind, std::string name, int index)
    : Control(form, kind, std::move(name), index) {
    // Cells start out locked at the widest level, but IsLocked ignores this until protect is on.
    // From then on a cell can be edited only if a column, row or cell style sets lock to false.
    sheet_style_.lock = true;
}

// Index 0 is the header column or row and is valid here; 1 to the maximum are the data cells. With
// allow_all, -1 is accepted too and stands for a whole column or row. The callers go straight on
// to use the indexes, so they depend on Refuse not returning.
void Spread::CheckCell(int col, int row, const char* property, bool allow_all) const {
    int low = allow_all ? -1 : 0;
    if (col < low || col > max_cols_ || row < low || row > max_rows_)
        Refuse(ErrorInvalidValue, property,
               "cell (" + std::to_string(col) + ", " + std::to_string(row) +
                   ") lies outside the sheet of " + std::to_string(max_cols_) + " columns and " +
                   std::to_string(max_rows_) + " rows");
}

// Rewrites the caller's corners in place. A -1 at either end widens that axis to all data cells
// and leaves out header 0: with 5 columns, (-1, 3) to (-1, 3) becomes columns 1 to 5 of row 3.
void Spread::Bounds(int& c1, int& r1, int& c2, int& r2, const char* property) const {
    CheckCell(c1, r1, property, true);
    CheckCell(c2, r2, property, true);
    if (c1 == -1 || c2 == -1) {
        c1 = 1;
        c2 = max_cols_;
    }
    if (r1 == -1 || r2 == -1) {
        r1 = 1;
        r2 = max_rows_;
    }
    if (c1 > c2) std::swap(c1, c2);
    if (r1 > r2) std::swap(r1, r2);
    // The block's corners in order: its callers walk c1..c2 and r1..r2.
    assert(c1 >= 0 && c1 <= c2 && r1 >= 0 && r1 <= r2);
}

void Spread::SetMaxRows(int rows) {
    if (rows < 0 || rows > SpreadMaxRows)
        Refuse(ErrorInvalidValue, "MaxRows",
               std::to_string(rows) + " rows is beyond the maximum of " +
                   std::to_string(SpreadMaxRows));
    // Growing only raises the limit; storage follows when a cell is written. Shrinking discards
    // the text and cell styles beyond the new edge, so raising the limit again does not bring them
    // back.
    max_rows_ = rows;
    // Row numbers index the vector directly and the header takes slot 0, hence rows + 1: a limit
    // of 10 rows keeps up to 11 strings.
    for (auto& column : columns_)
        if (static_cast<int>(column.size()) > rows + 1)
            column.resize(static_cast<std::size_t>(rows) + 1);
    // A cell style's key holds the column in its upper 32 bits and the row in the lower 32, so the
    // cast to uint32_t cuts it down to the row.
    std::erase_if(cell_styles_, [rows](const auto& e) {
        return static_cast<int>(static_cast<std::uint32_t>(e.first)) > rows;
    });
    // The active cell and selection are pulled back inside the sheet without raising events. The
    // lower limit of 1 keeps them off the header even when the sheet has no rows.
    active_row_ = std::min(active_row_, std::max(rows, 1));
    sel_row_ = std::min(sel_row_, std::max(rows, 1));
    sel_row2_ = std::min(sel_row2_, std::max(rows, 1));
}

void Spread::SetMaxCols(int cols) {
    if (cols < 0 || cols > SpreadMaxCols)
        Refuse(ErrorInvalidValue, "MaxCols",
               std::to_string(cols) + " columns is beyond the maximum of " +
                   std::to_string(SpreadMaxCols));
    max_cols_ = cols;
    // Dropping a column's vector drops its texts with it, so unlike SetMaxRows no pass over the
    // remaining columns is needed.
    if (static_cast<int>(columns_.size()) > cols + 1)
        columns_.resize(static_cast<std::size_t>(cols) + 1);
    std::erase_if(cell_styles_,
                  [cols](const auto& e) { return static_cast<int>(e.first >> 32) > cols; });
    active_col_ = std::min(active_col_, std::max(cols, 1));
    sel_col_ = std::min(sel_col_, std::max(cols, 1));
    sel_col2_ = std::min(sel_col2_, std::max(cols, 1));
}

// Storage is ragged and may end well before max_cols_ or max_rows_; nullptr means the cell was
// never allocated and reads as empty. Callers must rule out negative indexes first, as the casts
// would turn them into huge ones. The pointer holds only until the storage is next resized.
std::string* Spread::Slot(int col, int row) {
    if (col >= static_cast<int>(columns_.size())) return nullptr;
    auto& column = columns_[static_cast<std::size_t>(col)];
    if (row >= static_cast<int>(column.size())) return nullptr;
    return &column[static_cast<std::size_t>(row)];
}

// Allocates just enough to reach the cell. On an empty sheet, (3, 10) creates columns 0 to 3, but
// only column 3 receives strings, 11 of them. The same index checks as for Slot must come first.
std::string& Spread::MakeSlot(int col, int row) {
    if (col >= static_cast<int>(columns_.size()))
        columns_.resize(static_cast<std::size_t>(col) + 1);
    auto& column = columns_[static_cast<std::size_t>(col)];
    if (row >= static_cast<int>(column.size())) column.resize(static_cast<std::size_t>(row) + 1);
    return column[static_cast<std::size_t>(row)];
}

std::string Spread::GetText(int col, int row) const {
    CheckCell(col, row, "Text", false);
    // Slot is not const because it hands out a writable pointer, but it changes nothing itself, so
    // the cast leaves the object as it was.
    const std::string* slot = const_cast<Spread*>(this)->Slot(col, row);
    return slot != nullptr ? *slot : std::string();
}

// Stores the text without raising events; the user paths such as EndEdit and UserChooseComboItem
// raise Change themselves.
void Spread::SetText(int col, int row, const std::string& text) {
    CheckCell(col, row, "Text", false);
    // Empty text equals an unallocated cell, so it clears an existing slot but never grows storage
    // for one.
    if (text.empty()) {
        if (std::string* slot = Slot(col, row)) slot->clear();
        return;
    }
    MakeSlot(col, row) = text;
}

// Tabs part the columns and CRLF parts the rows, with nothing after the last: a 2 by 2 block gives
// "a\tb\r\nc\td". An unallocated cell still gets its separators, so the later cells keep their
// positions.
std::string Spread::GetBlockText(int c1, int r1, int c2, int r2) const {
    Bounds(c1, r1, c2, r2, "Clip");
    std::string block;
    for (int r = r1; r <= r2; ++r) {
        if (r > r1) block += "\r\n";
        for (int c = c1; c <= c2; ++c) {
            if (c > c1) block += '\t';
            if (const std::string* slot = const_cast<Spread*>(this)->Slot(c, r)) block += *slot;
        }
    }
    return block;
}

// Writes only the cells that the text supplies: pieces falling outside the block are dropped, and
// block cells the text does not reach keep what they had.
void Spread::SetBlockText(int c1, int r1, int c2, int r2, std::string_view text) {
    Bounds(c1, r1, c2, r2, "Clip");
    // Columns are sized once for the rows the text can reach, so the fill does not regrow them.
    int rows_in_text = 1;
    for (char ch : text)
        if (ch == '\n') ++rows_in_text;
    // With r1 = 2, r2 = 10 and two newlines in the text, rows_in_text is 3 and last_row is min(10,
    // 4) = 4, so rows 5 to 10 are not allocated for nothing.
    int last_row = std::min(r2, r1 + rows_in_text - 1);
    if (static_cast<int>(columns_.size()) <= c2) columns_.resize(static_cast<std::size_t>(c2) + 1);
    for (int c = c1; c <= c2; ++c) {
        auto& column = columns_[static_cast<std::size_t>(c)];
        if (static_cast<int>(column.size()) <= last_row)
            column.resize(static_cast<std::size_t>(last_row) + 1);
    }
    // The callback's row and column are offsets from the block's top left corner. Indexing
    // columns_ needs no check there, because it was resized to reach c2 beforehand.
    ForEachBlockCell(text, [&](int r, int c, std::string_view cell) {
        int col = c1 + c, row = r1 + r;
        if (col > c2 || row > r2) return;
        auto& column = columns_[static_cast<std::size_t>(col)];
        // The row count above is only an estimate for sizing; this keeps the write in range should
        // the splitter report a row beyond it.
        if (row >= static_cast<int>(column.size()))
            column.resize(static_cast<std::size_t>(row) + 1);
        column[static_cast<std::size_t>(row)].assign(cell);
    });
}

void Spread::ClearBlock(int c1, int r1, int c2, int r2, bool styles) {
    Bounds(c1, r1, c2, r2, "ClearRange");
    // The loops stop at the allocated storage, so clearing a whole sheet costs no more than what
    // it holds. Strings are emptied in place and the columns keep their length.
    for (int c = c1; c <= std::min(c2, static_cast<int>(columns_.size()) - 1); ++c) {
        auto& column = columns_[static_cast<std::size_t>(c)];
        for (int r = r1; r <= std::min(r2, static_cast<int>(column.size()) - 1); ++r)
            column[static_cast<std::size_t>(r)].clear();
    }
    // Only styles set on single cells go. Sheet, column and row styles stay and still show through
    // in the cleared block.
    if (styles)
        std::erase_if(cell_styles_, [&](const auto& e) {
            int c = static_cast<int>(e.first >> 32);
            int r = static_cast<int>(static_cast<std::uint32_t>(e.first));
            return c >= c1 && c <= c2 && r >= r1 && r <= r2;
        });
}

// The -1 arguments choose the level: both give the sheet, a -1 column gives the whole row, a -1
// row gives the whole column, and two real indexes give one cell. The checks come before any
// change, so a refused call leaves the styles as they were.
void Spread::SetStyle(int col, int row, const SpreadStyle& style) {
    CheckCell(col, row, "Style", true);
    if (style.cell_type && !ValidCellType(*style.cell_type))
        Refuse(ErrorInvalidValue, "CellType", "no cell type " + std::to_string(*style.cell_type));
    // A wider setting overrides what narrower ones in its range said about the same fields.
    auto clear_fields = [&style](SpreadStyle& s) {
        // Only the fields that the new style sets are reset. If it carries just lock, a cell's own
        // font and colours survive and only its lock gives way.
        SpreadStyle cleared = s;
        if (style.cell_type) cleared.cell_type.reset();
        if (style.lock) cleared.lock.reset();
        if (style.font) cleared.font.reset();
        if (style.back_color) cleared.back_color.reset();
        if (style.fore_color) cleared.fore_color.reset();
        if (style.h_align) cleared.h_align.reset();
        if (style.v_align) cleared.v_align.reset();
        if (style.border_sides) cleared.border_sides.reset();
        if (style.border_style) cleared.border_style.reset();
        if (style.border_color) cleared.border_color.reset();
        if (style.type_text) cleared.type_text.reset();
        if (style.max_length) cleared.max_length.reset();
        s = cleared;
    };
    if (col == -1 && row == -1) {
        for (auto& [k, s] : cell_styles_)
            clear_fields(s);
        for (auto& [k, s] : col_styles_)
            clear_fields(s);
        for (auto& [k, s] : row_styles_)
            clear_fields(s);
        // The narrower levels were cleared first; otherwise an old cell, column or row value would
        // still win in CellStyle and hide the new one.
        sheet_style_.Merge(style);
    } else if (col == -1) {
        for (auto& [k, s] : cell_styles_)
            if (static_cast<int>(static_cast<std::uint32_t>(k)) == row) clear_fields(s);
        row_styles_[row].Merge(style);
    } else if (row == -1) {
        for (auto& [k, s] : cell_styles_)
            if (static_cast<int>(k >> 32) == col) clear_fields(s);
        for (auto& [k, s] : row_styles_)
            (void)s;
        col_styles_[col].Merge(style);
    } else {
        cell_styles_[Key(col, row)].Merge(style);
    }
}

// A -1 in the first corner passes that corner to SetStyle, which makes one entry for the sheet,
// row or column. With four ordinary indexes the corners may come in either order and each cell
// gets its own entry, so 10 columns by 20 rows means 200 calls.
void Spread::SetBlockStyle(int c1, int r1, int c2, int r2, const SpreadStyle& style) {
    CheckCell(c1, r1, "Style", true);
    CheckCell(c2, r2, "Style", true);
    if (c1 == -1 || r1 == -1) {
        SetStyle(c1, r1, style);
        return;
    }
    for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c)
        for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
            SetStyle(c, r, style);
}

// Layers run from sheet through column and row to cell, and the later one wins: if column 2 says
// lock false and row 3 says lock true, cell (2, 3) is locked unless its own style differs. Fields
// no layer sets stay empty, and the caller supplies the default with value_or.
SpreadStyle Spread::CellStyle(int col, int row) const {
    CheckCell(col, row, "Style", false);
    SpreadStyle style = sheet_style_;
    if (auto it = col_styles_.find(col); it != col_styles_.end()) style.Merge(it->second);
    if (auto it = row_styles_.find(row); it != row_styles_.end()) style.Merge(it->second);
    if (auto it = cell_styles_.find(Key(col, row)); it != cell_styles_.end())
        style.Merge(it->second);
    return style;
}

bool Spread::IsLocked(int col, int row) const {
    return protect && CellStyle(col, row).lock.value_or(false);
}

int Spread::ColWidth(int col) const {
    // Row 0 is in range whatever the sheet's size, so this really tests the column alone. The row
    // height methods do the same with column 0.
    CheckCell(col, 0, "ColWidth", false);
    auto it = col_widths_.find(col);
    return it == col_widths_.end() ? DefaultColWidth : it->second;
}

void Spread::SetColWidth(int col, int twips) {
    CheckCell(col, 0, "ColWidth", true);
    if (twips < 0) Refuse(ErrorInvalidValue, "ColWidth", "a width cannot be negative");
    // Writes an entry for each present column, header included, rather than a new default. A
    // column added later without an entry therefore gets DefaultColWidth.
    if (col == -1) {
        for (int c = 0; c <= max_cols_; ++c)
            col_widths_[c] = twips;
        return;
    }
    col_widths_[col] = twips;
}

int Spread::RowHeight(int row) const {
    CheckCell(0, row, "RowHeight", false);
    auto it = row_heights_.find(row);
    return it == row_heights_.end() ? DefaultRowHeight : it->second;
}

// Unlike SetColWidth, this takes no -1 for all rows. Zero is allowed; only negative heights are
// refused.
void Spread::SetRowHeight(int row, int twips) {
    CheckCell(0, row, "RowHeight", false);
    if (twips < 0) Refuse(ErrorInvalidValue, "RowHeight", "a height cannot be negative");
    row_heights_[row] = twips;
}

bool Spread::HasBlock() const {
    return sel_col_ != sel_col2_ || sel_row_ != sel_row2_;
}

// Moves the active cell and shrinks the selection to it. Returns false only when a LeaveCell
// handler cancels; header cells and cells outside the sheet are refused.
bool Spread::SetActiveCell(int col, int row) {
    if (col < 1 || col > max_cols_ || row < 1 || row > max_rows_)
        Refuse(ErrorInvalidValue, "ActiveCell",
               "cell (" + std::to_string(col) + ", " + std::to_string(row) +
                   ") lies outside the sheet");
    // Staying put raises no LeaveCell, leaves an open edit open and keeps a wider selection.
    if (col == active_col_ && row == active_row_) return true;
    // The edit must end before the move, because EndEdit writes to the cell that is active at that
    // moment. It also comes before LeaveCell, so the handler sees the new text, and a cancelled
    // move does not undo the commit.
    if (editing_) EndEdit(true);
    bool cancel = false;
    form().app().Trace(form(), this, "LeaveCell");
    if (sheet_events.LeaveCell) sheet_events.LeaveCell(active_col_, active_row_, col, row, cancel);
    if (cancel) return false;
    active_col_ = col;
    active_row_ = row;
    sel_col_ = sel_col2_ = col;
    sel_row_ = sel_row2_ = row;
    return true;
}

// Marks a block without moving the active cell. Corners are put in order before the comparison, so
// naming the same block from its opposite corners raises no SelChange.
void Spread::SetSelection(int c1, int r1, int c2, int r2) {
    Bounds(c1, r1, c2, r2, "Selection");
    if (c1 == sel_col_ && r1 == sel_row_ && c2 == sel_col2_ && r2 == sel_row2_) return;
    sel_col_ = c1;
    sel_row_ = r1;
    sel_col2_ = c2;
    sel_row2_ = r2;
    Raise("SelChange", events.SelChange);
}

void Spread::EndEdit(bool commit) {
    if (!editing_) return;
    // The flag is cleared before any handler runs, so a handler that moves the active cell does
    // not end the same edit twice. The position is copied for the same reason: Change must name
    // the edited cell even if the EditMode handler has moved on.
    editing_ = false;
    int col = active_col_, row = active_row_;
    // Retyping the same text is no change: "12" over "12" raises EditMode with false and no
    // Change. The text is stored before the events, so handlers read the new value.
    bool changed = commit && edit_text_ != GetText(col, row);
    if (changed) SetText(col, row, edit_text_);
    form().app().Trace(form(), this, "EditMode");
    if (sheet_events.EditMode) sheet_events.EditMode(col, row, 0, changed);
    if (changed) {
        form().app().Trace(form(), this, "Change");
        if (sheet_events.Change) sheet_events.Change(col, row);
    }
}

void Spread::Move(int dc, int dr) {
    // At an edge the clamp yields the current cell, and SetActiveCell then does nothing. The inner
    // max keeps the upper limit at 1 or more, since std::clamp requires low not to exceed high.
    int col = std::clamp(active_col_ + dc, 1, std::max(1, max_cols_));
    int row = std::clamp(active_row_ + dr, 1, std::max(1, max_rows_));
    SetActiveCell(col, row);
}

void Spread::UserClickCell(int col, int row, int shift) {
    CheckCell(col, row, "Click", false);
    if (row >= 1 && col >= 1) {
        // Shift extends a block from the active cell, which stays where it is. A plain click moves
        // it, and if LeaveCell cancels, no Click follows.
        if ((shift & ShiftKey) != 0) {
            SetSelection(active_col_, active_row_, col, row);
        } else if (!SetActiveCell(col, row)) {
            return;
        }
    }
    form().app().Trace(form(), this, "Click");
    if (sheet_events.Click) sheet_events.Click(col, row);
    // Header clicks end here, having raised only Click. The lock is tested after the Click
    // handler, so a handler that changes protect or the cell's lock affects this very click.
    if (row < 1 || col < 1 || IsLocked(col, row)) return;
    int type = CellType(col, row);
    if (type == CellCheckBox || type == CellButton) {
        // A check box cell toggles; a button cell reports the press (a two-state button keeps
        // its state in the text as "1" or "0").
        int down = 1;
        if (type == CellCheckBox) {
            // Any text other than "1", including none, counts as unchecked, so the first click on
            // an empty check box stores "1". ButtonClicked then carries the new state.
            down = GetText(col, row) == "1" ? 0 : 1;
            SetText(col, row, down ? "1" : "0");
        }
        form().app().Trace(form(), this, "ButtonClicked");
        if (sheet_events.ButtonClicked) sheet_events.ButtonClicked(col, row, down);
    }
}

void Spread::UserDoubleClickCell(int col, int row) {
    // A double click begins as a full single click, with its range check, move, toggle and events,
    // before DblClick is raised.
    UserClickCell(col, row);
    form().app().Trace(form(), this, "DblClick");
    if (sheet_events.DblClick) sheet_events.DblClick(col, row);
}

void Spread::UserRightClickCell(int col, int row) {
    // Header cells are accepted, and the active cell and selection stay as they are.
    CheckCell(col, row, "RightClick", false);
    form().app().Trace(form(), this, "RightClick");
    if (sheet_events.RightClick) sheet_events.RightClick(1, col, row, 0, 0);
}

void Spread::UserChooseComboItem(int col, int row, int i) {
    CheckCell(col, row, "TypeComboBoxList", false);
    if (CellType(col, row) != CellCombo)
        Refuse(ErrorInvalidValue, "TypeComboBoxList", "the cell is not a combo box");
    std::string list = CellStyle(col, row).type_text.value_or("");
    std::vector<std::string> items;
    // The list is cut by the same splitter as clipboard blocks, and i counts the pieces from 0 in
    // the order it reports them.
    ForEachBlockCell(list, [&](int, int, std::string_view item) { items.emplace_back(item); });
    if (i < 0 || i >= static_cast<int>(items.size()))
        Refuse(ErrorInvalidIndex, "TypeComboBoxList", "no item " + std::to_string(i));
    // The cell type and index are checked before this move, so a refused choice leaves the active
    // cell and any open edit alone.
    if (!SetActiveCell(col, row) || IsLocked(col, row)) return;
    // Read only after the move, because ending an edit or running LeaveCell may have altered this
    // cell's text.
    std::string before = GetText(col, row);
    SetText(col, row, items[static_cast<std::size_t>(i)]);
    if (before != items[static_cast<std::size_t>(i)]) {
        form().app().Trace(form(), this, "Change");
        if (sheet_events.Change) sheet_events.Change(col, row);
    }
}

// Return is claimed at all times, Escape only while there is an edit to abandon.
bool Spread::TakesKey(int key_code, int) const {
    return key_code == KeyReturn || (key_code == KeyEscape && editing_);
}

void Spread::HandleKey(int key_code, int shift) {
    switch (key_code) {
        case KeyReturn:
            EndEdit(true);
            // With the edit already committed, 1 to 4 move up, down, left and right; any other
            // value stays on the cell.
            switch (edit_enter_action) {
                case 1:
                    Move(0, -1);
                    break;
                case 2:
                    Move(0, 1);
                    break;
                case 3:
                    Move(-1, 0);
                    break;
                case 4:
                    Move(1, 0);
                    break;
                default:
                    break;
            }
            break;
        case KeyEscape: {
            bool was = editing_;
            // Typing goes to edit_text_ and not to the cell, so dropping the flag is enough to
            // restore the old text. The event reports no change.
            editing_ = false;
            if (was) {
                form().app().Trace(form(), this, "EditMode");
                if (sheet_events.EditMode)
                    sheet_events.EditMode(active_col_, active_row_, 0, false);
            }
            break;
        }
        case KeyUp:
            Move(0, -1);
            break;
        case KeyDown:
            Move(0, 1);
            break;
        case KeyLeft:
            Move(-1, 0);
            break;
        case KeyRight:
        case KeyTab:
            // Shift reverses Tab only; with the right arrow it has no effect. Like the arrows, Tab
            // commits an open edit through SetActiveCell, provided the cell really changes.
            Move((shift & ShiftKey) != 0 && key_code == KeyTab ? -1 : 1, 0);
            break;
        default:
            break;
    }
}

void Spread::HandleChar(int ascii) {
    // Return, Escape and Tab belong to HandleKey and must not end up as text. Backspace passes, as
    // it is handled further down.
    if (ascii <= 0 || ascii > 255 || ascii == KeyReturn || ascii == KeyEscape || ascii == KeyTab)
        return;
    int col = active_col_, row = active_row_;
    if (IsLocked(col, row)) return;
    int type = CellType(col, row);
    if (type == CellStaticText || type == CellPicture || type == CellButton) return;
    if (type == CellCheckBox) {
        // Space goes through the click path, so it raises Click as well as ButtonClicked.
        if (ascii == KeySpace) UserClickCell(col, row);
        return;
    }
    // The first key opens the edit on an empty buffer. Backspace does so too: on a cell holding
    // "abc", Backspace then Return commits "" and raises Change.
    if (!editing_) {
        editing_ = true;
        // Typing replaces the cell's text, as a spreadsheet does.
        edit_text_.clear();
        form().app().Trace(form(), this, "EditMode");
        if (sheet_events.EditMode) sheet_events.EditMode(col, row, 1, false);
    }
    if (ascii == KeyBack) {
        if (!edit_text_.empty()) edit_text_.pop_back();
        return;
    }
    char ch = static_cast<char>(ascii);
    // The filter judges one character at a time, not the number they form. The cast to unsigned
    // char matters because std::isdigit is undefined for negative values, which characters above
    // 127 can become.
    if (type == CellInteger && !(std::isdigit(static_cast<unsigned char>(ch)) || ch == '-')) return;
    if (type == CellFloat && !(std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' ||
                               ch == '.' || ch == 'E' || ch == 'e' || ch == '+'))
        return;
    // Zero or unset means no limit; with 3, a fourth character is dropped. Backspace has returned
    // by now, so a full text can still be shortened.
    int limit = CellStyle(col, row).max_length.value_or(0);
    if (limit > 0 && static_cast<int>(edit_text_.size()) >= limit) return;
    edit_text_.push_back(ch);
}

// Visits columns in order and each from its top row down, headers included, skipping empty cells.
// The callback gets a reference into the storage, so it must not resize the grid.
void Spread::ForEachText(const std::function<void(int, int, const std::string&)>& f) const {
    for (std::size_t c = 0; c < columns_.size(); ++c)
        for (std::size_t r = 0; r < columns_[c].size(); ++r)
            if (!columns_[c][r].empty())
                f(static_cast<int>(c), static_cast<int>(r), columns_[c][r]);
}

// Reads or writes a property by its upper-case name: a non-null set means write, otherwise get
// must be valid. Returns true once handled, and unknown names go to Control.
bool Spread::Property(const std::string& n, const std::string* set, std::string* get) {
    // Dereferences set, so it may be called only when writing. Both limits are inclusive, and the
    // ranges passed here fit an int.
    auto number = [&](long long lo, long long hi) {
        long long v = 0;
        if (!ParseInt(*set, v) || v < lo || v > hi)
            Refuse(ErrorInvalidValue, n, "invalid property value \"" + *set + "\"");
        return static_cast<int>(v);
    };
    auto flag = [&](bool& field) {
        if (set) {
            if (!ParseBool(*set, field)) Refuse(ErrorInvalidValue, n, "invalid property value");
        } else {
            *get = BoolText(field);
        }
        return true;
    };
    if (n == "MAXROWS") {
        if (set)
            SetMaxRows(number(0, 2147483647LL));
        else
            *get = std::to_string(max_rows_);
        return true;
    }
    if (n == "MAXCOLS") {
        if (set)
            SetMaxCols(number(0, 2147483647LL));
        else
            *get = std::to_string(max_cols_);
        return true;
    }
    // Col, Row, Col2 and Row2 form a cursor that tells the text, clip and style properties where
    // to act, so they must be set first. It is separate from the active cell: setting it moves
    // nothing and raises no event. Here -1 selects a whole column or row.
    struct cursor_type {
        const char* name;
        int* field;
        bool is_col;
    } cursors[] = {{"COL", &cursor_col_, true},
                   {"ROW", &cursor_row_, false},
                   {"COL2", &cursor_col2_, true},
                   {"ROW2", &cursor_row2_, false}};
    for (auto& cursor : cursors) {
        if (n != cursor.name) continue;
        if (set)
            *cursor.field = number(-1, cursor.is_col ? max_cols_ : max_rows_);
        else
            *get = std::to_string(*cursor.field);
        return true;
    }
    // A cursor of -1 is refused here, since GetText and SetText need a single cell.
    if (n == "TEXT" || n == "VALUE") {
        if (set)
            SetText(cursor_col_, cursor_row_, *set);
        else
            *get = GetText(cursor_col_, cursor_row_);
        return true;
    }
    if (n == "CLIP") {
        if (set)
            SetBlockText(cursor_col_, cursor_row_, cursor_col2_, cursor_row2_, *set);
        else
            *get = GetBlockText(cursor_col_, cursor_row_, cursor_col2_, cursor_row2_);
        return true;
    }
    if (n == "CELLTYPE" || n == "LOCK" || n == "TYPEHALIGN" || n == "TYPECHECKTEXT" ||
        n == "TYPEBUTTONTEXT" || n == "TYPECOMBOBOXLIST" || n == "TYPEMAXEDITLEN") {
        if (set) {
            // Only the named field is set, so the cell's other settings survive the merge. With
            // Col -1 and Row 3, Lock goes to the style of row 3.
            SpreadStyle style;
            if (n == "CELLTYPE")
                style.cell_type = number(0, 99);
            else if (n == "LOCK") {
                bool on = false;
                if (!ParseBool(*set, on)) Refuse(ErrorInvalidValue, n, "invalid property value");
                style.lock = on;
            } else if (n == "TYPEHALIGN")
                style.h_align = number(0, 2);
            else if (n == "TYPEMAXEDITLEN")
                style.max_length = number(0, 32767);
            else
                style.type_text = *set;
            // The check, button and combo texts share type_text, so writing one replaces what the
            // other two read back.
            SetStyle(cursor_col_, cursor_row_, style);
        } else {
            // CellStyle needs a real cell, so a -1 is read through header index 0: (-1, 3) reads
            // cell (0, 3), where the style of row 3 applies.
            SpreadStyle style = CellStyle(std::max(cursor_col_, 0), std::max(cursor_row_, 0));
            if (n == "CELLTYPE")
                *get = std::to_string(style.cell_type.value_or(CellEdit));
            else if (n == "LOCK")
                *get = BoolText(style.lock.value_or(false));
            else if (n == "TYPEHALIGN")
                *get = std::to_string(style.h_align.value_or(0));
            else if (n == "TYPEMAXEDITLEN")
                *get = std::to_string(style.max_length.value_or(0));
            else
                *get = style.type_text.value_or("");
        }
        return true;
    }
    if (n == "PROTECT") return flag(protect);
    if (n == "GRIDSHOWHORIZ") return flag(grid_show_horiz);
    if (n == "GRIDSHOWVERT") return flag(grid_show_vert);
    if (n == "DISPLAYCOLHEADERS") return flag(display_col_headers);
    if (n == "DISPLAYROWHEADERS") return flag(display_row_headers);
    if (n == "EDITMODEPERMANENT") return flag(edit_mode_permanent);
    if (n == "COLSFROZEN" || n == "ROWSFROZEN" || n == "EDITENTERACTION") {
        // The frozen counts are checked against the sheet's size at the time they are set, so
        // MaxCols and MaxRows should come first.
        int& field = n == "COLSFROZEN"   ? cols_frozen
                     : n == "ROWSFROZEN" ? rows_frozen
                                         : edit_enter_action;
        if (set)
            field =
                number(0, n == "EDITENTERACTION" ? 8 : (n == "COLSFROZEN" ? max_cols_ : max_rows_));
        else
            *get = std::to_string(field);
        return true;
    }
    if (n == "ACTIVECOL" || n == "ACTIVEROW") {
        // A move has to pass through SetActiveCell, which commits the edit and lets LeaveCell
        // cancel; a plain assignment would skip both.
        if (set) Refuse(ErrorReadOnly, n, "the property is read-only; use SetActiveCell");
        *get = std::to_string(n == "ACTIVECOL" ? active_col_ : active_row_);
        return true;
    }
    return Control::Property(n, set, get);
}

void Spread::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    // These are the mixed-case spellings of names that Property matches in upper case. Value is
    // not listed, being a second name for Text. A property added there needs an entry here to be
    // listed.
    names.insert(names.end(), {"MaxRows",
                               "MaxCols",
                               "Col",
                               "Row",
                               "Col2",
                               "Row2",
                               "Text",
                               "Clip",
                               "CellType",
                               "Lock",
                               "TypeHAlign",
                               "TypeCheckText",
                               "TypeButtonText",
                               "TypeComboBoxList",
                               "TypeMaxEditLen",
                               "Protect",
                               "GridShowHoriz",
                               "GridShowVert",
                               "DisplayColHeaders",
                               "DisplayRowHeaders",
                               "EditModePermanent",
                               "ColsFrozen",
                               "RowsFrozen",
                               "EditEnterAction",
                               "ActiveCol",
                               "ActiveRow"});
}

}  // namespace quorin::ui
