// MatrixEdit and MatrixDetail (matrix_edit.h).
#include "frontend/editors/matrix_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "client/srvlink.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/editors/series_values.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/dde/form_links.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

constexpr int HelpContext = 16800;
constexpr int RowHeight = 240;
constexpr int HeaderWidth = 510;
constexpr int CellWidth = 1000;
constexpr int AlignCentre = 2;
constexpr int AlignRight = 1;
constexpr int MatrixKind = 4;
constexpr int SelectorSingleWithBankAndVersion = 14;
constexpr int NameLimit = 15;
// The box's Change handler recognises the active control by this tag, so the tag must stay unique
// to the cell box on the editor form.
constexpr const char* CellBoxTag = "CellValue";
constexpr int KeyPageUp = 33, KeyPageDown = 34;

// The comparison is exact because these are marker values, not measurements; a number merely close
// to a marker counts as real data. Both signs of both markers are treated as missing.
bool IsMissingValue(double value) {
    return value == MissingWide || value == MissingNarrow || value == -MissingWide ||
           value == -MissingNarrow;
}

// The shortest plain decimal (no exponent) that reads back as the same double; the full
// precision text when none of up to 20 decimals does.
std::string ExactText(double value) {
    // The longest text is that of the largest double with 20 decimals: 309 digits, a sign, a
    // point, 20 decimals and the terminator make 332 characters, so 400 is enough.
    char buffer[400];
    // For 0.5, no decimals gives "0", which reads back as 0 and is rejected; one decimal gives
    // "0.5", which matches and is returned. A tiny value such as 1e-30 fails at each step up to 20
    // and drops to the full precision text.
    for (int places = 0; places <= 20; ++places) {
        std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
        if (std::strtod(buffer, nullptr) == value) return buffer;
    }
    return FullPrecisionText(value);
}

// Text that does not start with a number, including an empty box, reads as 0. Callers that need a
// usable size raise the result to at least 1.
int CountValue(const ui::TextBox& box) {
    return static_cast<int>(std::strtol(box.text().c_str(), nullptr, 10));
}

}  // namespace

// ---- what the editor computes

std::string MatrixValueText(const std::vector<std::string>& cells, int rows, int columns) {
    // Cells arrive row by row, so row r, column c sits at r * columns + c, and the vector must
    // hold at least rows * columns entries. For two rows and two columns with the cells "1",
    // blank, "3" and "4", the result is "[1,M]||[3,4];". A blank cell is written as the missing
    // value M.
    std::string text = "[";
    for (int r = 0; r < rows; ++r) {
        if (r > 0) text += "]||[";
        for (int c = 0; c < columns; ++c) {
            if (c > 0) text += ",";
            const std::string& cell = cells[static_cast<std::size_t>(r * columns + c)];
            text += Trim(cell).empty() ? "M" : Trim(cell);
        }
    }
    return text + "];";
}

// Decides by the caret position and the text already in the box. A sign is accepted only at the
// very start, and so is M. A lone unselected M blocks digits, signs and separators, since M stands
// for the whole cell; once it is selected, typing replaces it. For example, "5" is refused after
// "M" but accepted over a selected "M".
bool CellBoxAccepts(char typed, const std::string& text, int caret, int selected) {
    const bool only_m = text == "M" && selected == 0;
    if (typed == '+' || typed == '-') return caret == 0 && !only_m;
    if (typed == ',' || typed == '.' || (typed >= '0' && typed <= '9')) return !only_m;
    if (typed == 'M' || typed == 'm') return caret == 0;
    return false;
}

// ---- the editor

MatrixEditor::MatrixEditor(dialogs::DialogEnvironment& env, std::function<bool()> toolbar_visible)
    : env_(env), toolbar_visible_(std::move(toolbar_visible)) {}

MatrixEditor::~MatrixEditor() = default;

ui::Form& MatrixEditor::form() const {
    return ui::App().LoadForm(MatrixEditFormName);
}

ui::Grid& MatrixEditor::grid() const {
    return form().Get<ui::Grid>("MyGrid");
}

int MatrixEditor::Box(const std::string& text, std::uint32_t style) const {
    return platform::ShowMessageBox(text, MatrixEditCaption, style);
}

// Does nothing while the form is hidden, so handlers can end with it without checking visibility
// first.
void MatrixEditor::FocusGrid() {
    ui::Form& f = form();
    if (f.visible()) f.SetFocus(grid());
}

// Builds the controls and wires their events. Typing in the grid moves to the cell box, whose
// Change handler copies the text back into the current grid cell; leaving the box, Enter or an
// arrow key commits it. The grid holds the displayed text, while record_ holds the name, bank,
// label and modified flag, and events_on_ mutes cursor tracking while code moves the grid cursor
// itself.
void MatrixEditor::DesignEditor(ui::Form& form) {
    form.caption = MatrixEditCaption;
    form.link_topic = MatrixTopic;
    form.Resize(8400, 6300);
    Place<ui::Label>(form, ControlKind::Label, "lblMatrix", 120, 165, 700, 255, "M&atrix:");
    Place<ui::Label>(form, ControlKind::Label, "lblMatrixName", 840, 165, 3000, 255, "(UnNamed)");
    auto& cell =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtCellValue", 120, 480, 3700, 330);
    cell.tag = CellBoxTag;
    Place<ui::Label>(form, ControlKind::Label, "lblRows", 4000, 165, 800, 255, "&Rows:");
    auto& row_box = Place<ui::TextBox>(form, ControlKind::TextBox, "txtRows", 4000, 480, 700, 330);
    auto& row_spin =
        Place<ui::SpinButton>(form, ControlKind::SpinButton, "spnRows", 4700, 480, 240, 330);
    Place<ui::Label>(form, ControlKind::Label, "lblColumns", 5100, 165, 900, 255, "Colu&mns:");
    auto& column_box =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtColumns", 5100, 480, 700, 330);
    auto& column_spin =
        Place<ui::SpinButton>(form, ControlKind::SpinButton, "spnColumns", 5800, 480, 240, 330);
    auto& g = Place<ui::Grid>(form, ControlKind::Grid, "MyGrid", 120, 960, 6600, 4800);
    (void)g;
    struct button_type {
        const char* name;
        const char* caption;
        int top;
        std::function<void()> click;
    };
    // The handlers run long after this table has gone out of scope, so they capture only the
    // editor itself, and each click function is copied into its button below.
    const button_type buttons[] = {
        {"btnIndex", "&Index...", 960, [this] { ChooseMatrix(); }},
        {"btnNew", "&New...", 1380, [this] { NewMatrix(); }},
        {"btnDetail", "De&tail...", 1800, [this] { ShowDetail(); }},
        {"btnUpdate", "&Update", 2220, [this] { Update(); }},
        {"btnGenOptions", "&General...", 2640,
         [this] {
             // The options dialog needs both the callback and the slots it edits. Without either
             // one the click only returns focus to the grid.
             if (env_.ports.show_general_options && env_.ports.slots != nullptr)
                 env_.ports.show_general_options(*env_.ports.slots);
             FocusGrid();
         }},
        {"btnGridCopy", "&Copy", 3300, [this] { CopyCells(); }},
        {"btnGridPaste", "&Paste", 3720, [this] { PasteCells(); }},
        {"btnGridLink", "&Link", 4140, [this] { LinkCells(); }},
        {"btnClose", "Close", 5400, [this] { ui::App().Unload(this->form()); }},
    };
    for (const button_type& b : buttons) {
        auto& button = Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, 6960,
                                                b.top, 1215, 375, b.caption);
        button.events.Click = b.click;
    }
    // Escape then closes the editor, except while the cell box has focus: its GotFocus and
    // LostFocus handlers switch this off and on so that Escape can undo a cell edit instead.
    form.Get<ui::CommandButton>("btnClose").SetCancel(true);
    // Each of these buttons gets a picture twin at the same position. The Resize handler shows one
    // of the two sets, so exactly one button of a pair is visible after it has run.
    for (const char* twin : {"btnGridCopy", "btnGridPaste", "btnGridLink"}) {
        ui::Control& captioned = form.Get(twin);
        // Skipping the first three characters swaps the prefix, so "btnGridCopy" becomes
        // "gpbGridCopy". The Resize handler builds the same name, so the two must change together.
        const std::string name = std::string("gpb") + (twin + 3);
        auto& picture = Place<ui::CommandButton>(form, ControlKind::PictureButton, name,
                                                 captioned.left, captioned.top, 420, 375);
        picture.picture = name;
        // Shown by its caption where the picture is missing.
        picture.caption = captioned.caption;
        picture.width = captioned.width;
        picture.tool_tip_text = captioned.caption;
        picture.visible = false;
        const std::string twin_name = twin;
        // The twin looks up and runs the captioned button's own handler at click time, so an
        // action is defined once and a handler replaced later is followed too.
        picture.events.Click = [this, twin_name] {
            if (auto& handler = this->form().Get(twin_name).events.Click) handler();
        };
    }
    // This hidden box carries the copied cells as text for programs linked to the grid. Its tag is
    // the item name of that exchange, and CommitCellValue refreshes its content after an edit.
    auto& data = Place<ui::TextBox>(form, ControlKind::TextBox, "GridData", 0, 0, 100, 100);
    data.visible = false;
    data.multi_line = true;
    data.tag = GridDataItem;
    // This hidden box is the receiving end of a link into the grid. New data changes its text, and
    // the Change event passes it on to LinkedDataArrived.
    auto& client = Place<ui::TextBox>(form, ControlKind::TextBox, "txtGridClient", 0, 0, 100, 100);
    client.visible = false;
    client.multi_line = true;
    client.events.Change = [this] { LinkedDataArrived(); };
    client.events.LinkClose = [this] { client_link_ = false; };

    // The grid: keys go to the cell box, the cursor and selection are remembered.
    auto& gr = form.Get<ui::Grid>("MyGrid");
    gr.events.KeyPress = [this](int& ascii) { GridKeyPress(ascii); };
    gr.events.KeyDown = [this](int& key, int) { GridKeyDown(key); };
    // The cell box is reloaded here only for moves started from the keyboard, which GridKeyDown
    // and CellBoxKeyDown announce through navigation_. A mouse click reloads it in the Click
    // handler instead. The flag is cleared after use so that one key press accounts for one move.
    gr.events.RowColChange = [this] {
        if (!events_on_) return;
        previous_row_ = current_row_;
        previous_col_ = current_col_;
        current_row_ = grid().row();
        current_col_ = grid().col();
        if (navigation_) {
            TakeCurrentCell();
            navigation_ = false;
        }
    };
    // The selection is kept outside the grid so that RestoreGridSelection can put it back after an
    // operation disturbs it. Selections made while events_on_ is false are ignored, or they would
    // overwrite the one to be restored.
    gr.events.SelChange = [this] {
        if (!events_on_) return;
        previous_selection_ = selection_;
        const ui::Grid& g2 = grid();
        selection_ = {static_cast<std::int16_t>(g2.sel_start_row()),
                      static_cast<std::int16_t>(g2.sel_start_col()),
                      static_cast<std::int16_t>(g2.sel_end_row()),
                      static_cast<std::int16_t>(g2.sel_end_col())};
    };
    gr.events.Click = [this] {
        TakeCurrentCell();
        RestoreGridSelection();
    };
    gr.events.DblClick = [this] { ShowDetail(); };
    // Undoes header dragging: a row header column made narrower than its standard width is widened
    // again, and a row whose height changed is reset. It stops at the first correction, since one
    // drag resizes one row or column. Widths of the data columns are left as the user set them.
    gr.events.MouseUp = [this](int, int, int, int) {
        ui::Grid& g2 = grid();
        if (g2.ColWidth(0) < HeaderWidth) {
            g2.SetColWidth(0, HeaderWidth);
            return;
        }
        for (int r = 0; r <= rows_; ++r) {
            if (g2.RowHeight(r) != RowHeight) {
                g2.SetRowHeight(r, RowHeight);
                return;
            }
        }
    };

    cell.events.KeyPress = [this](int& ascii) { CellBoxKeyPress(ascii); };
    cell.events.KeyDown = [this](int& key, int shift) { CellBoxKeyDown(key, shift); };
    // Text reaches the grid only while the cell box is the active control. When TakeCurrentCell
    // fills the box with focus elsewhere, the text came from the grid and is not written back.
    cell.events.Change = [this, &cell] {
        ui::Control* active = this->form().active_control();
        if (active != nullptr && active->tag == CellBoxTag) grid().SetText(cell.text());
    };
    cell.events.GotFocus = [this] {
        this->form().Get<ui::CommandButton>("btnClose").SetCancel(false);
    };
    // CommitCellValue and the Escape branch both make before_edit_ and the box equal before focus
    // moves, so this handler does not commit a second time or mark an undone edit as a change.
    cell.events.LostFocus = [this, &cell] {
        if (cell.text() != before_edit_) CommitCellValue();
        this->form().Get<ui::CommandButton>("btnClose").SetCancel(true);
    };

    // Both size boxes share the digit filter. The grid itself is not resized while typing but when
    // the box loses focus, so that an intermediate "1" on the way to "12" does not remove rows.
    for (ui::TextBox* box : {&row_box, &column_box}) {
        box->events.KeyPress = [this, box](int& ascii) { CountKeyPress(*box, ascii, false); };
    }
    row_box.events.LostFocus = [this] { CountLostFocus(true); };
    column_box.events.LostFocus = [this] { CountLostFocus(false); };
    row_spin.events.SpinUp = [this] { Spin(true, true); };
    row_spin.events.SpinDown = [this] { Spin(true, false); };
    column_spin.events.SpinUp = [this] { Spin(false, true); };
    column_spin.events.SpinDown = [this] { Spin(false, false); };

    form.events.Load = [this, &form] { LoadEditor(form); };
    // The choice between pictures and captions is made again at each resize. Without a
    // toolbar_visible_ callback the captioned buttons are shown.
    form.events.Resize = [this, &form] {
        const bool pictures = toolbar_visible_ && toolbar_visible_();
        for (const char* twin : {"btnGridCopy", "btnGridPaste", "btnGridLink"}) {
            form.Get(std::string("gpb") + (twin + 3)).visible = pictures;
            form.Get(twin).visible = !pictures;
        }
    };
    // Closing is refused when the user cancels or when the matrix to be saved has no name. Once
    // closing is agreed, record_ is emptied, so a repeated query finds nothing modified and does
    // not ask again.
    form.events.QueryUnload = [this](bool& cancel, int) {
        if (!ConfirmMatrixUpdate()) {
            cancel = true;
            FocusGrid();
            return;
        }
        record_ = MatrixRecord{};
    };
    form.events.Unload = [this](bool&) { UnloadEditor(); };
}

// Resets the editor to an unnamed, unmodified 2 by 2 matrix each time the form loads, since this
// object outlives the form and would otherwise carry over the previous state.
void MatrixEditor::LoadEditor(ui::Form& form) {
    env_.InitAppearance(form);
    form.help_context_id = HelpContext;
    // The decimals shown come from the fourth semicolon-separated field of the option: "a;b;c;3"
    // gives 3. An empty option gives 2, and a field that is not a number gives 0. The range is
    // limited later, in Fetch, where the value is used.
    const std::string report = GetOptionSetting(session(), "Report");
    decimals_ =
        report.empty()
            ? 2
            : static_cast<int>(std::strtol(Trim(NthField(4, report, ';')).c_str(), nullptr, 10));
    rows_ = columns_ = 2;
    record_ = MatrixRecord{};
    fetched_.clear();
    fetched_texts_.clear();
    form.Get("lblMatrixName").caption = "(UnNamed)";
    form.Get("btnUpdate").SetEnabled(false);
    FillMatrixGrid("");
    // The detail dialog is loaded together with the editor so that its bank list is filled once;
    // NewMatrix and ShowDetail then reuse the same form. If the server reports a status other than
    // 0, the list stays empty and a bank can still be typed.
    ui::Form& detail = ui::App().LoadForm(MatrixDetailFormName);
    auto& banks = detail.Get<ui::ComboBox>("cboBankName");
    banks.Clear();
    std::int16_t count = 0, first_is_user = 0, status = 0;
    const std::string names = ServerEnumItem(session(), 1, count, first_is_user, status);
    if (status == 0) {
        for (int i = 1; i <= count; ++i)
            banks.AddItem(Trim(NthField(i, names, ',')));
    }
    source_link_ = client_link_ = navigation_ = false;
    // The editor offers its grid to other programs only when the application is serving links.
    // source_link_ follows the opening and closing of such a link and tells CommitCellValue
    // whether the shared copy needs refreshing.
    if (dde::Dde().serving()) {
        source_ = std::make_unique<dde::FormSource>(form);
        source_->LinkOpen = [this](bool&) { source_link_ = true; };
        source_->LinkClose = [this] { source_link_ = false; };
        source_->SetMode(1);
    }
}

// Ends the links first, then resets the option slots and unloads the detail dialog. An error while
// closing the client link is swallowed so that the remaining steps still run.
void MatrixEditor::UnloadEditor() {
    try {
        form().Get<ui::TextBox>("txtGridClient").SetLinkMode(0);
    } catch (const ui::UiError&) {
    }
    if (source_) {
        source_->SetMode(0);
        source_.reset();
    }
    client_link_ = false;
    if (env_.ports.unload_general_options) env_.ports.unload_general_options();
    if (env_.ports.slots != nullptr) *env_.ports.slots = CommandOptionSlots{};
    // FindForm is used here rather than LoadForm because the dialog may already be gone, and
    // closing must not create it again.
    if (ui::Form* detail = ui::App().FindForm(MatrixDetailFormName)) ui::App().Unload(*detail);
}

// Rebuilds the grid from rows_ and columns_, which the caller must set first, and fills it from
// text with tabs between cells and line breaks between rows. Empty text leaves blank cells. It
// also resets the cursor, the selection and the three text boxes, so callers need not do so, but
// it leaves record_ alone.
void MatrixEditor::FillMatrixGrid(const std::string& text) {
    ui::Grid& g = grid();
    g.visible = false;
    // Tracking stays off until the grid is complete, otherwise each cursor move below would be
    // recorded as one made by the user.
    events_on_ = false;
    // One extra row and column hold the headings, so data cells are numbered from 1 while row 0
    // and column 0 carry the numbers.
    g.SetRows(rows_ + 1);
    g.SetCols(columns_ + 1);
    g.SetFixedRows(1);
    g.SetFixedCols(1);
    g.SetColAlignment(0, AlignCentre);
    for (int r = 1; r <= rows_; ++r)
        for (int c = 1; c <= columns_; ++c)
            g.SetTextMatrix(r, c, "");
    if (!text.empty()) {
        // The clip text goes into the selected block, so the selection has to cover the whole data
        // area before the text is set.
        g.SetRow(1);
        g.SetCol(1);
        g.SetRowSel(rows_);
        g.SetColSel(columns_);
        g.SetClip(text);
    }
    g.SetRowHeight(0, RowHeight);
    for (int r = 1; r <= rows_; ++r) {
        g.SetRowHeight(r, RowHeight);
        g.SetTextMatrix(r, 0, std::to_string(r));
    }
    g.SetColWidth(0, HeaderWidth);
    for (int c = 1; c <= columns_; ++c) {
        g.SetColAlignment(c, AlignRight);
        g.SetColWidth(c, CellWidth);
        g.SetTextMatrix(0, c, std::to_string(c));
    }
    g.SetRow(1);
    g.SetCol(1);
    g.visible = true;
    // The handlers were muted above, so the remembered positions are set by hand to match the
    // cursor just placed on cell 1, 1.
    current_row_ = current_col_ = previous_row_ = previous_col_ = 1;
    selection_ = previous_selection_ = {1, 1, 1, 1};
    events_on_ = true;
    ui::Form& f = form();
    before_edit_ = g.TextMatrix(1, 1);
    f.Get<ui::TextBox>("txtCellValue").SetText(before_edit_);
    f.Get<ui::TextBox>("txtRows").SetText(std::to_string(rows_));
    f.Get<ui::TextBox>("txtColumns").SetText(std::to_string(columns_));
}

// Puts the remembered cursor and selection back and turns grid events on again; the methods that
// add or remove rows and columns mute events and rely on this call to end that. Positions are
// clamped because the grid may have shrunk. The clamp needs rows_ and columns_ to be at least 1,
// which the resizing, loading and fetching code maintains.
void MatrixEditor::RestoreGridSelection() {
    ui::Grid& g = grid();
    events_on_ = false;
    g.SetRow(std::clamp(current_row_, 1, rows_));
    g.SetCol(std::clamp(current_col_, 1, columns_));
    const bool single =
        selection_.start_row == selection_.end_row && selection_.start_col == selection_.end_col;
    // For a block, the starting corner is set first and the opposite corner after it. A single
    // cell needs only the cursor position set above.
    if (!single) {
        g.SetRow(std::clamp<int>(selection_.start_row, 1, rows_));
        g.SetCol(std::clamp<int>(selection_.start_col, 1, columns_));
        g.SetRowSel(std::clamp<int>(selection_.end_row, 1, rows_));
        g.SetColSel(std::clamp<int>(selection_.end_col, 1, columns_));
    }
    events_on_ = true;
}

// Makes the current grid cell the starting point for the next edit. The box and before_edit_
// receive the same text, so leaving the box without typing commits nothing and Escape can return
// to this text.
void MatrixEditor::TakeCurrentCell() {
    before_edit_ = grid().text();
    ui::Form& f = form();
    auto& cell = f.Get<ui::TextBox>("txtCellValue");
    // The box follows the cell; that is no edit of the cell.
    const bool on = events_on_;
    cell.SetText(before_edit_);
    events_on_ = on;
}

// Acts only on the change from unmodified to modified. A caller that must be sure the Update
// button is enabled clears the flag first, as PasteCells and LinkCells do.
void MatrixEditor::MarkModified() {
    if (!record_.modified) {
        record_.modified = true;
        form().Get("btnUpdate").SetEnabled(true);
    }
}

// Takes the box text as the new baseline before anything else, so the LostFocus event that follows
// a focus change sees no difference. While another program is linked to the grid, the copied range
// is also rewritten into GridData, and the cursor and selection are put back afterwards.
void MatrixEditor::CommitCellValue() {
    ui::Form& f = form();
    before_edit_ = f.Get<ui::TextBox>("txtCellValue").text();
    grid().SetText(before_edit_);
    MarkModified();
    if (source_link_) {
        RefreshGridLinkData(grid(), f.Get<ui::TextBox>("GridData"), copied_range_);
        RestoreGridSelection();
    }
}

// True means the caller may replace or drop the current matrix. No abandons the edits and Cancel
// stops the caller. Yes runs Update, but an unnamed matrix cannot be written, so the result is
// then false and its cells are kept.
bool MatrixEditor::ConfirmMatrixUpdate() {
    if (!record_.modified) return true;
    const int answer = Box("Do you want to Update Matrix " + record_.DisplayName() + "?",
                           platform::BoxYesNoCancel | platform::BoxIconQuestion);
    if (answer == platform::AnswerCancel) return false;
    if (answer == platform::AnswerNo) return true;
    Update();
    return !record_.name.empty();
}

void MatrixEditor::GridKeyPress(int& ascii) {
    // The key is always consumed, because the grid does not edit in place; whatever is accepted is
    // passed to the cell box instead.
    const int typed = ascii;
    ascii = 0;
    ui::Form& f = form();
    auto& cell = f.Get<ui::TextBox>("txtCellValue");
    // Focus moves before the text is set because the box's Change handler writes to the grid only
    // while the box is active. The caret goes to the end so that the next key continues the entry:
    // typing 1 and then 2 gives "12", replacing the old cell content.
    auto start = [&](const std::string& text) {
        f.SetFocus(cell);
        cell.SetText(text);
        cell.SetSelStart(static_cast<int>(text.size()));
    };
    if (typed == ui::KeyBack) {
        start("");
    } else if (typed == ' ') {
        return;
    } else if (typed == '+' || typed == ',' || typed == '-' || typed == '.' ||
               (typed >= '0' && typed <= '9')) {
        start(std::string(1, static_cast<char>(typed)));
    } else if (typed == 'M' || typed == 'm') {
        start("M");
    } else {
        ui::Beep();
    }
}

// Cursor keys only raise navigation_; the grid then moves on its own, and RowColChange loads the
// new cell into the box. Delete empties the cell by way of the box, giving it focus first so that
// the change reaches the grid. Any other key drops a flag left over from a cursor key that moved
// nothing.
void MatrixEditor::GridKeyDown(int key) {
    if (key == KeyPageUp || key == KeyPageDown || key == ui::KeyEnd || key == ui::KeyHome ||
        (key >= ui::KeyLeft && key <= ui::KeyDown)) {
        navigation_ = true;
    } else if (key == ui::KeyDelete) {
        ui::Form& f = form();
        auto& cell = f.Get<ui::TextBox>("txtCellValue");
        f.SetFocus(cell);
        cell.SetText("");
    } else {
        navigation_ = false;
    }
}

void MatrixEditor::CellBoxKeyPress(int& ascii) {
    ui::Form& f = form();
    auto& cell = f.Get<ui::TextBox>("txtCellValue");
    if (ascii == ui::KeyBack) return;
    // Enter commits before moving focus. Zeroing the key in this and the next branch stops the
    // text box from handling it as well.
    if (ascii == ui::KeyReturn) {
        ascii = 0;
        CommitCellValue();
        f.SetFocus(grid());
        return;
    }
    if (ascii == ui::KeyEscape) {
        ascii = 0;
        // The box has been writing each change into the grid, so undoing an edit must restore both
        // the box and the cell.
        cell.SetText(before_edit_);
        grid().SetText(before_edit_);
        f.SetFocus(grid());
        return;
    }
    if (!CellBoxAccepts(static_cast<char>(ascii), cell.text(), cell.sel_start(),
                        cell.sel_length())) {
        ui::Beep();
        ascii = 0;
        return;
    }
    // Missing values are stored in capitals, which CellBoxAccepts relies on when it compares the
    // text with "M".
    if (ascii == 'm') ascii = 'M';
}

void MatrixEditor::CellBoxKeyDown(int& key, int shift) {
    if (shift != 0) return;
    ui::Form& f = form();
    const auto& cell = f.Get<ui::TextBox>("txtCellValue");
    // Left leaves the cell only from the start of the text and Right only from its end, so within
    // the text they move the caret as usual. Up and Down leave at once. With a modifier key held,
    // the box keeps the key, for instance for selecting text.
    const bool leave =
        (key == ui::KeyLeft && cell.sel_start() == 0) ||
        (key == ui::KeyRight && cell.sel_start() == static_cast<int>(cell.text().size())) ||
        key == ui::KeyUp || key == ui::KeyDown;
    if (!leave) return;
    // The key is saved and cleared so that the text box does not act on it, then replayed on the
    // grid once the value is committed and the grid has focus. At the edge of the grid no move
    // takes place, so navigation_ is lowered by hand and the cell is read again in either case.
    const int arrow = key;
    key = 0;
    CommitCellValue();
    f.SetFocus(grid());
    navigation_ = true;
    grid().HandleKey(arrow, 0);
    navigation_ = false;
    TakeCurrentCell();
}

// Keeps typed sizes to digits without a leading zero. A box holding four characters takes no more
// unless some are selected; the detail dialog makes an exception for a 0 typed after the first
// character, so 1000 can become 10000. The element limit is checked later, not here.
void MatrixEditor::CountKeyPress(ui::TextBox& box, int& ascii, bool detail) {
    if (ascii == ui::KeyBack) return;
    if (ascii < '0' || ascii > '9') {
        ui::Beep();
        ascii = 0;
        return;
    }
    const bool whole_selected =
        box.sel_length() > 0 && box.sel_length() == static_cast<int>(box.text().size());
    if (box.text().size() >= 4 && box.sel_length() == 0) {
        if (!(detail && ascii == '0' && box.sel_start() > 0)) {
            ui::Beep();
            ascii = 0;
        }
        return;
    }
    // Replacing the whole number with 0 would give a size of zero, so 1 is entered instead. A 0 at
    // the start of a number that is not fully selected is refused.
    if (ascii == '0') {
        if (whole_selected) {
            ascii = '1';
        } else if (box.sel_start() == 0) {
            ui::Beep();
            ascii = 0;
        }
    }
}

void MatrixEditor::ShowLimit(const ui::Form& on) const {
    platform::ShowMessageBox("Maximum of" + std::string(" ") + std::to_string(MaxMatrixElements) +
                                 " Matrix Elements Allowed.",
                             on.caption, platform::BoxOk | platform::BoxIconError);
}

// Applies a typed size to the grid when its box loses focus. Blank text counts as 1. The
// difference from the current count decides whether rows or columns are added or removed, and
// equal values change nothing.
void MatrixEditor::CountLostFocus(bool rows) {
    ui::Form& f = form();
    auto& box = f.Get<ui::TextBox>(rows ? "txtRows" : "txtColumns");
    if (Trim(box.text()).empty()) box.SetText("1");
    const int value = std::max(1, CountValue(box));
    const int other = rows ? columns_ : rows_;
    if (value * other > MaxMatrixElements) {
        ShowLimit(f);
        // The box gets the largest size that still fits with the other dimension: if the limit
        // were 100 and there were 3 columns, it would show 33 rows. The grid is unchanged until
        // the box loses focus again.
        box.SetText(std::to_string(MaxMatrixElements / other));
        f.SetFocus(box);
        return;
    }
    int& count = rows ? rows_ : columns_;
    if (value > count) {
        rows ? AddMatrixRows(value - count) : AddMatrixColumns(value - count);
    } else if (value < count) {
        // The removal takes n by reference and sets it to 0 when the user declines, in which case
        // the box goes back to the size the grid still has.
        int n = count - value;
        rows ? RemoveMatrixRows(n) : RemoveMatrixColumns(n);
        if (n == 0) box.SetText(std::to_string(count));
    }
}

// Changes the size by one step and keeps the box in line with the grid. Going up is checked
// against the element limit first; going down stops at 1, and the number is lowered only if the
// removal was not declined.
void MatrixEditor::Spin(bool rows, bool up) {
    ui::Form& f = form();
    auto& box = f.Get<ui::TextBox>(rows ? "txtRows" : "txtColumns");
    const int value = CountValue(box);
    const int other = rows ? columns_ : rows_;
    if (up) {
        if ((value + 1) * other <= MaxMatrixElements) {
            rows ? AddMatrixRows(1) : AddMatrixColumns(1);
            box.SetText(std::to_string(value + 1));
        } else {
            ShowLimit(f);
        }
    } else if (value > 1) {
        int n = 1;
        rows ? RemoveMatrixRows(n) : RemoveMatrixColumns(n);
        if (n == 1) {
            box.SetText(std::to_string(value - 1));
            box.SetSelStart(static_cast<int>(box.text().size()));
        }
    }
    f.SetFocus(box);
}

// Adds rows at the bottom and leaves existing cells as they are. The loop needs the old rows_ to
// find the new rows: with 3 rows and n = 2 it prepares rows 4 and 5. The count must be raised
// before RestoreGridSelection, which clamps against it.
void MatrixEditor::AddMatrixRows(int n) {
    ui::App().SetMousePointer(ui::PointerHourglass);
    events_on_ = false;
    ui::Grid& g = grid();
    g.SetRows(g.rows() + n);
    for (int r = rows_ + 1; r <= rows_ + n; ++r) {
        g.SetRowHeight(r, RowHeight);
        g.SetTextMatrix(r, 0, std::to_string(r));
    }
    rows_ += n;
    RestoreGridSelection();
    ui::App().SetMousePointer(ui::PointerDefault);
}

// Works like AddMatrixRows but at the right edge; new columns also need their alignment and width,
// as FillMatrixGrid gives them.
void MatrixEditor::AddMatrixColumns(int n) {
    ui::App().SetMousePointer(ui::PointerHourglass);
    events_on_ = false;
    ui::Grid& g = grid();
    g.SetCols(g.cols() + n);
    for (int c = columns_ + 1; c <= columns_ + n; ++c) {
        g.SetColAlignment(c, AlignRight);
        g.SetColWidth(c, CellWidth);
        g.SetTextMatrix(0, c, std::to_string(c));
    }
    columns_ += n;
    RestoreGridSelection();
    ui::App().SetMousePointer(ui::PointerDefault);
}

// Removes the last n rows, asking first if any of their cells holds text. With 5 rows and n = 2 it
// inspects rows 4 and 5 and asks "Delete Rows 4 - 5?". On refusal n becomes 0, which is how the
// caller learns that nothing was removed. Callers keep n below rows_, so at least one row remains.
void MatrixEditor::RemoveMatrixRows(int& n) {
    events_on_ = false;
    ui::Grid& g = grid();
    bool empty = true;
    for (int r = rows_ - n + 1; r <= rows_; ++r)
        for (int c = 1; c <= columns_; ++c)
            empty = empty && g.TextMatrix(r, c).empty();
    bool go = empty;
    if (!empty) {
        const std::string question = n == 1 ? "Delete Row " + std::to_string(rows_) + "?"
                                            : "Delete Rows " + std::to_string(rows_ - n + 1) +
                                                  " - " + std::to_string(rows_) + "?";
        go = Box(question, platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerYes;
    }
    if (go) {
        g.SetRows(g.rows() - n);
        rows_ -= n;
        // The remembered cursor and selection may lie in the rows just removed, so they are pulled
        // back to the last remaining row.
        current_row_ = std::min(current_row_, rows_);
        selection_.start_row =
            static_cast<std::int16_t>(std::min<int>(selection_.start_row, rows_));
        selection_.end_row = static_cast<std::int16_t>(std::min<int>(selection_.end_row, rows_));
    } else {
        n = 0;
    }
    RestoreGridSelection();
}

// The counterpart of RemoveMatrixRows for the rightmost columns, with the same question, the same
// use of n and the same correction of remembered positions.
void MatrixEditor::RemoveMatrixColumns(int& n) {
    events_on_ = false;
    ui::Grid& g = grid();
    bool empty = true;
    for (int c = columns_ - n + 1; c <= columns_; ++c)
        for (int r = 1; r <= rows_; ++r)
            empty = empty && g.TextMatrix(r, c).empty();
    bool go = empty;
    if (!empty) {
        const std::string question = n == 1 ? "Delete Column " + std::to_string(columns_) + "?"
                                            : "Delete Columns " + std::to_string(columns_ - n + 1) +
                                                  " - " + std::to_string(columns_) + "?";
        go = Box(question, platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerYes;
    }
    if (go) {
        g.SetCols(g.cols() - n);
        columns_ -= n;
        current_col_ = std::min(current_col_, columns_);
        selection_.start_col =
            static_cast<std::int16_t>(std::min<int>(selection_.start_col, columns_));
        selection_.end_col = static_cast<std::int16_t>(std::min<int>(selection_.end_col, columns_));
    } else {
        n = 0;
    }
    RestoreGridSelection();
}

bool MatrixEditor::Fetch(const std::string& name) {
    // Room for the largest matrix the editor takes, and the shape checked against it, so that
    // a matrix arrives whole or not at all.
    std::vector<double> values(MaxMatrixElements);
    std::int16_t r = 0, c = 0, status = 0;
    const SrvResultCode result = SrvMatrix(&session().handle, name.c_str(), MaxMatrixElements,
                                           values.data(), &r, &c, &status);
    // Members are assigned only after this check and the next, so a failed fetch leaves the matrix
    // in the editor as it was.
    if (result != 0 || status != 0) return false;
    // The product is formed in long, and a shape with no rows or columns is refused too, because
    // the grid code needs at least one of each.
    if (r < 1 || c < 1 || static_cast<long>(r) * c > MaxMatrixElements) {
        ShowLimit(form());
        return false;
    }
    rows_ = r;
    columns_ = c;
    // Each cell starts out as missing and shows "M"; the loop replaces those that hold a number.
    // fetched_ keeps the full value and fetched_texts_ its rounded display text, and WrittenCell
    // compares against the latter to detect edits.
    fetched_.assign(static_cast<std::size_t>(r * c), std::nullopt);
    fetched_texts_.assign(static_cast<std::size_t>(r * c), "M");
    fetched_columns_ = c;
    std::string text;
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            // Values are read row by row. In a matrix with 3 columns, the second row starts at
            // index 3.
            const auto k = static_cast<std::size_t>(i * c + j);
            const double v = values[k];
            if (!IsMissingValue(v)) {
                fetched_[k] = v;
                fetched_texts_[k] = DisplayText(v, std::clamp(decimals_, 0, MaxDecimals));
            }
            // Tabs and line breaks form the block text that FillMatrixGrid hands to the grid. The
            // last row gets no line break, so no extra empty row follows it.
            if (j > 0) text += '\t';
            text += fetched_texts_[k];
        }
        if (i + 1 < r) text += "\r\n";
    }
    std::int16_t label_status = 0;
    record_.label = Trim(ServerLabel(session(), MatrixKind, name, 250, label_status));
    FillMatrixGrid(text);
    record_.name = UpperCase(BaseObjectName(name));
    record_.version = UpperCase(VersionPart(name));
    record_.bank = UpperCase(BankPart(name));
    std::int16_t bank_status = 0;
    // The bank's state is stored with the record because Update uses it to decide whether the
    // command may name the bank.
    record_.bank_state = ServerBank(session(), record_.bank, bank_status);
    record_.modified = false;
    ui::Form& f = form();
    f.Get("lblMatrixName").caption = record_.DisplayName();
    f.Get("btnUpdate").SetEnabled(false);
    return true;
}

// The question about unsaved edits comes after a matrix has been picked, so cancelling the
// selector costs nothing. A missing pick callback is treated like a cancelled selection.
void MatrixEditor::ChooseMatrix() {
    env_.selector.kind = MatrixKind;
    env_.selector.bank_scope = 0;
    env_.selector.flags = SelectorSingleWithBankAndVersion;
    const std::string picked = env_.pick ? env_.pick(env_.selector) : std::string();
    if (!picked.empty() && ConfirmMatrixUpdate()) Fetch(picked);
    FocusGrid();
}

// Keeps rounding for display from changing stored data. If 1.23456 was fetched and is shown as
// "1.23", an untouched cell is written as 1.23456; a cell edited to "1.24" is written as "1.24".
// Missing, blank and newly added cells are written as shown.
std::string MatrixEditor::WrittenCell(int row, int col) const {
    const std::string& shown = grid().TextMatrix(row, col);
    if (col <= fetched_columns_ && !fetched_.empty()) {
        // The index uses the column count at the time of the fetch, not columns_, since columns
        // may have been added or removed since then. The size check that follows covers rows added
        // later.
        const auto k = static_cast<std::size_t>((row - 1) * fetched_columns_ + (col - 1));
        if (k < fetched_.size() && fetched_[k] && shown == fetched_texts_[k])
            return ExactText(*fetched_[k]);
    }
    return shown;
}

// Builds one command from the options, target name, label and cell values, and runs it. The
// modified flag and the button are cleared only on success, so after a failure the edits still
// count as unsaved and can be sent again.
void MatrixEditor::Update() {
    if (record_.name.empty()) {
        Box("A Matrix Name Is Required.", platform::BoxOk | platform::BoxIconError);
        return;
    }
    std::string options = "Pack No Unpack No";
    static const CommandOptionSlots no_slots;
    const std::string block =
        BuildOptionBlock(options, env_.ports.slots != nullptr ? *env_.ports.slots : no_slots);
    std::string command = "Matrix" + block + " ";
    const std::string full = record_.DisplayName();
    if (!record_.bank.empty()) {
        // Only a bank in state 1 is named in the command. Otherwise the user is asked whether to
        // write to the primary bank instead: yes leaves out the bank prefix, and no ends the
        // update with nothing sent.
        if (record_.bank_state == 1) {
            command += record_.bank + ":";
        } else {
            const std::string state = record_.bank_state == -1 ? " is Not Open." : " is Protected.";
            if (Box("Bank " + record_.bank + state + "\r\nCreate Matrix " + full +
                        " In Primary Bank?",
                    platform::BoxYesNo | platform::BoxIconQuestion) != platform::AnswerYes) {
                FocusGrid();
                return;
            }
        }
    }
    command += full;
    if (!record_.label.empty()) command += " '" + record_.label + "'";
    command += " = ";
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(rows_ * columns_));
    for (int r = 1; r <= rows_; ++r)
        for (int c = 1; c <= columns_; ++c)
            cells.push_back(WrittenCell(r, c));
    command += MatrixValueText(cells, rows_, columns_);
    // The text is recorded before the length check, so last_command_ also holds a command that was
    // too long to send.
    last_command_ = command;
    // The link carries no longer command; sent anyway it would fail without the engine's
    // word, and the matrix would pass for written.
    if (command.size() > MaxCommandLength) {
        Box("Matrix " + full + " is too large to be written in one command.",
            platform::BoxOk | platform::BoxIconWarning);
        RestoreGridSelection();
        FocusGrid();
        return;
    }
    bool failed = false;
    const std::string output = env_.ports.run(command, 0, failed);
    if (failed) {
        Box(output + "\r\nCould not create Matrix " + full + " .",
            platform::BoxOk | platform::BoxIconWarning);
    } else {
        form().Get("btnUpdate").SetEnabled(false);
        record_.modified = false;
        Box("Matrix " + full + " has been updated", platform::BoxOk | platform::BoxIconInformation);
    }
    RestoreGridSelection();
    FocusGrid();
}

// ---- the detail dialog

void MatrixEditor::DesignDetail(ui::Form& form) {
    form.caption = "Matrix Detail";
    form.border_style = 3;
    form.Resize(5200, 3600);
    // One table drives the name, version, bank and label fields; the bank differs in being a combo
    // box, which is why the loop tests for its name.
    struct field_type {
        const char* label_name;
        const char* label;
        const char* name;
        int top;
    };
    const field_type fields[] = {{"lblName", "&Name:", "txtName", 120},
                                 {"lblVersion", "&Version:", "txtVersion", 540},
                                 {"lblBank", "&Bank:", "cboBankName", 960},
                                 {"lblLabel", "&Label:", "txtLabel", 1380}};
    for (const field_type& f : fields) {
        Place<ui::Label>(form, ControlKind::Label, f.label_name, 120, f.top + 45, 900, 255,
                         f.label);
        ui::Control* control = nullptr;
        if (std::string(f.name) == "cboBankName") {
            control =
                &Place<ui::ComboBox>(form, ControlKind::ComboBox, f.name, 1100, f.top, 2200, 330);
            // Picking from the list and typing both count as changes, so the combo box gets a
            // Click handler besides the Change handler below. Both ignore events while
            // detail_active_ is false, when the fields are being filled by code.
            control->events.Click = [this] {
                if (detail_active_) detail_changed_ = true;
            };
        } else {
            control = &Place<ui::TextBox>(form, ControlKind::TextBox, f.name, 1100, f.top,
                                          std::string(f.name) == "txtLabel" ? 3900 : 2200, 330);
        }
        control->events.Change = [this] {
            if (detail_active_) detail_changed_ = true;
        };
    }
    for (const char* name : {"txtName", "txtVersion"}) {
        auto& box = form.Get<ui::TextBox>(name);
        box.events.KeyPress = [&box](int& ascii) {
            // Spaces are refused in names and versions. At 15 characters further printable keys
            // are refused as well, unless text is selected and would be replaced; Backspace and
            // other control keys pass.
            const bool refused =
                ascii == ' ' ||
                (ascii != ui::KeyBack && ascii >= 32 &&
                 static_cast<int>(box.text().size()) >= NameLimit && box.sel_length() == 0);
            if (refused) {
                ui::Beep();
                ascii = 0;
            }
        };
    }
    // The size fields start hidden, and NewMatrix shows them only while it uses the dialog. Label
    // and spin button names come from the text box name: "txtRows" gives "lblRows" and "spnRows".
    const std::pair<const char*, const char*> sizes[] = {{"txtRows", "&Rows:"},
                                                         {"txtColumns", "&Columns:"}};
    int left = 120;
    for (const auto& [name, caption] : sizes) {
        const std::string n = name;
        Place<ui::Label>(form, ControlKind::Label, "lbl" + n.substr(3), left, 1845, 900, 255,
                         caption)
            .visible = false;
        auto& box = Place<ui::TextBox>(form, ControlKind::TextBox, n, left + 900, 1800, 700, 330);
        box.visible = false;
        box.events.KeyPress = [this, &box](int& ascii) { CountKeyPress(box, ascii, true); };
        auto& spin = Place<ui::SpinButton>(form, ControlKind::SpinButton, "spn" + n.substr(3),
                                           left + 1600, 1800, 240, 330);
        spin.visible = false;
        // The spin buttons keep each size between 1 and the element limit on its own. The product
        // of both is checked in NewMatrix, after the dialog has closed.
        spin.events.SpinUp = [&box] {
            box.SetText(std::to_string(std::min(MaxMatrixElements, CountValue(box) + 1)));
        };
        spin.events.SpinDown = [&box] {
            box.SetText(std::to_string(std::max(1, CountValue(box) - 1)));
        };
        left += 2500;
    }
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 1200, 2500, 1095,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 2700,
                                            2500, 1095, 375, "Cancel");
    cancel.SetCancel(true);
    ok.events.Click = [this, &form] {
        auto& name = form.Get<ui::TextBox>("txtName");
        if (Trim(name.text()).empty()) {
            platform::ShowMessageBox("A Matrix Name Is Required.", form.caption,
                                     platform::BoxOk | platform::BoxIconError);
            form.SetFocus(name);
            return;
        }
        // The tag is how the dialog reports its result. OK without a change leaves it empty, so
        // the caller treats it like a cancelled dialog and keeps the record. The form is hidden
        // rather than unloaded because the caller still reads its fields.
        form.tag = detail_changed_ ? "OK" : "";
        detail_changed_ = false;
        form.Hide();
    };
    cancel.events.Click = [this, &form] {
        detail_changed_ = false;
        form.tag = "Cancel";
        form.Hide();
    };
    form.events.Load = [this, &form] {
        env_.InitAppearance(form);
        form.help_context_id = HelpContext;
    };
}

// Copies the dialog fields into record_. Name, version and bank are trimmed and put in capitals,
// while the label is kept as typed. The bank state is asked for again because the bank may have
// changed and Update depends on it.
void MatrixEditor::AcceptDetail(ui::Form& detail, bool keep_sizes) {
    record_.name = UpperCase(Trim(detail.Get<ui::TextBox>("txtName").text()));
    record_.version = UpperCase(Trim(detail.Get<ui::TextBox>("txtVersion").text()));
    record_.bank = UpperCase(Trim(detail.Get<ui::ComboBox>("cboBankName").text()));
    std::int16_t status = 0;
    record_.bank_state = ServerBank(session(), record_.bank, status);
    record_.label = detail.Get<ui::TextBox>("txtLabel").text();
    ui::Form& f = form();
    f.Get("lblMatrixName").caption = record_.DisplayName();
    f.Get("btnUpdate").SetEnabled(true);
    (void)keep_sizes;
}

// Opens the detail dialog with empty names and the editor's current sizes, then starts a blank
// matrix if the user confirms. The size fields are hidden again at the end because ShowDetail uses
// the same form.
void MatrixEditor::NewMatrix() {
    ui::Form& detail = ui::App().LoadForm(MatrixDetailFormName);
    for (const char* box : {"txtName", "txtVersion", "txtLabel"})
        detail.Get<ui::TextBox>(box).SetText("");
    detail.Get<ui::ComboBox>("cboBankName").SetText("");
    ui::Form& f = form();
    detail.Get<ui::TextBox>("txtRows").SetText(f.Get<ui::TextBox>("txtRows").text());
    detail.Get<ui::TextBox>("txtColumns").SetText(f.Get<ui::TextBox>("txtColumns").text());
    for (const char* name :
         {"lblRows", "txtRows", "spnRows", "lblColumns", "txtColumns", "spnColumns"})
        detail.Get(name).visible = true;
    detail.caption = "New Matrix";
    detail_changed_ = false;
    // Set after the fields are filled, so that filling them does not count as a change by the
    // user.
    detail_active_ = true;
    detail.Show(true);
    detail_active_ = false;
    // The question about unsaved edits is asked while record_ and the grid still describe the old
    // matrix, so Yes writes the old one. Nothing may be taken from the dialog before this point.
    if (detail.tag == "OK" && ConfirmMatrixUpdate()) {
        int r = std::max(1, CountValue(detail.Get<ui::TextBox>("txtRows")));
        int c = std::max(1, CountValue(detail.Get<ui::TextBox>("txtColumns")));
        // If the two sizes together exceed the limit, the new matrix is still created, but with
        // the size the editor has now.
        if (r * c > MaxMatrixElements) {
            ShowLimit(detail);
            r = rows_;
            c = columns_;
        }
        rows_ = r;
        columns_ = c;
        // With the fetched values cleared, WrittenCell uses only what the grid shows; values of
        // the previous matrix cannot reappear in the new one.
        fetched_.clear();
        fetched_texts_.clear();
        fetched_columns_ = 0;
        FillMatrixGrid("");
        AcceptDetail(detail, true);
        // Set after AcceptDetail so that a new matrix counts as unsaved from the start, even with
        // no cell filled in.
        record_.modified = true;
    }
    for (const char* name :
         {"lblRows", "txtRows", "spnRows", "lblColumns", "txtColumns", "spnColumns"})
        detail.Get(name).visible = false;
    detail.caption = "Matrix Detail";
    FocusGrid();
}

void MatrixEditor::ShowDetail() {
    ui::Form& detail = ui::App().LoadForm(MatrixDetailFormName);
    detail.Get<ui::TextBox>("txtName").SetText(record_.name);
    detail.Get<ui::TextBox>("txtVersion").SetText(record_.version);
    detail.Get<ui::ComboBox>("cboBankName").SetText(record_.bank);
    detail.Get<ui::TextBox>("txtLabel").SetText(record_.label);
    auto& ok = detail.Get("btnOK");
    auto& cancel = detail.Get("btnCancel");
    const int ok_left = ok.left, cancel_left = cancel.left;
    // The buttons are moved for this use of the dialog only. At a width of 5200 and a button width
    // of 1095, OK goes to 1485 and Cancel to 1485 + 1368 = 2853. The old positions are put back
    // afterwards because NewMatrix shares the form.
    ok.left = static_cast<int>(detail.width() / 3.5);
    cancel.left = ok.left + static_cast<int>(1.25 * ok.width);
    detail_changed_ = false;
    detail_active_ = true;
    detail.Show(true);
    detail_active_ = false;
    ok.left = ok_left;
    cancel.left = cancel_left;
    if (detail.tag == "OK") AcceptDetail(detail, false);
    FocusGrid();
}

// ---- grid data exchange

void MatrixEditor::CopyCells() {
    ui::Form& f = form();
    CopyGridToClipboard(MatrixTopic, grid(), f.Get<ui::TextBox>("GridData"), copied_range_,
                        session().message_title);
    RestoreGridSelection();
}

void MatrixEditor::PasteCells() {
    bool pasted = false;
    PasteClipboardToGrid(grid(), pasted, session().message_title);
    if (pasted) {
        // Clearing the flag first makes MarkModified run its full course and enable the Update
        // button even if the matrix was already modified.
        record_.modified = false;
        MarkModified();
    }
    RestoreGridSelection();
}

// Ties a range of the grid to data from another program. linked_range_ is kept because
// LinkedDataArrived needs it to place later updates in the same cells.
void MatrixEditor::LinkCells() {
    bool linked = false;
    LinkGridToClipboard(grid(), form().Get<ui::TextBox>("txtGridClient"), linked_range_, linked,
                        session().message_title);
    if (linked) {
        client_link_ = true;
        record_.modified = false;
        MarkModified();
    }
    RestoreGridSelection();
}

// Runs whenever the text of the hidden client box changes. Pasting can disturb the grid's cursor
// and selection, so the user's own are restored afterwards.
void MatrixEditor::LinkedDataArrived() {
    PasteLinkedGridData(grid(), form().Get<ui::TextBox>("txtGridClient"), linked_range_,
                        client_link_);
    RestoreGridSelection();
}

std::shared_ptr<MatrixEditor> RegisterMatrixEditor(dialogs::DialogEnvironment& env,
                                                   std::function<bool()> toolbar_visible) {
    // Both form builders hold a share of the editor, so it stays alive as long as either
    // registration does, and the event handlers that capture a plain pointer to it remain valid
    // for that time.
    auto editor = std::make_shared<MatrixEditor>(env, std::move(toolbar_visible));
    ui::App().RegisterForm(MatrixEditFormName,
                           [editor](ui::Form& form) { editor->DesignEditor(form); });
    ui::App().RegisterForm(MatrixDetailFormName,
                           [editor](ui::Form& form) { editor->DesignDetail(form); });
    return editor;
}

}  // namespace quorin::frontend::editors
