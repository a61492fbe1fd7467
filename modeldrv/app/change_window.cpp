// The change tool, ChangeTool: the table page (the grid MyGrid with the baseline, the working
// copy and the change entries) and the graph page (the chart MyGraph), filled by the Change
// Series dialog, frmChangeSeries, which the tool shows at once and for every "&Next...". Also
// the change candidates' pick list, frmSelectChange, and the index viewer, frmIndex.
#include <algorithm>

#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/tool_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

using frontend::Trim;

namespace {

// Both pages share this size. The form adds 240 to the width and 960 to the height, giving 9840 by
// 6360, which leaves a 120 margin on each side and room below for the Graph, Next and Close
// buttons.
constexpr int PageWidth = 9600;
constexpr int PageHeight = 5400;
// The last grid column, holding the entries. Columns 0 to 4 hold the label, base, base function,
// solution and solution function, so this number also serves as the column count.
constexpr int EntryCol = 5;
constexpr ui::Color White = ui::Rgb(255, 255, 255);
constexpr ui::Color Black = ui::Rgb(0, 0, 0);
constexpr ui::Color Cyan = ui::Rgb(0, 255, 255);
constexpr ui::Color Yellow = ui::Rgb(255, 255, 0);
constexpr ui::Color Red = ui::Rgb(255, 0, 0);
constexpr int KeyEscape = 27;

}  // namespace

// ---- the grid shown from the tool's state

void DriverWindow::ShowChangeGrid(ui::Form& tool) {
    // Rebuilds the whole grid from change_.grid, entry column included. Text typed but not yet
    // taken by TakeChangeEntries is overwritten, so handlers that may follow typing call that
    // first.
    auto& grid = tool.Get<ui::Spread>("MyGrid");
    const change_grid_type& data = change_.grid;
    const int rows = static_cast<int>(data.rows.size());
    // Clearing comes before the grid is resized and covers the larger of the old and new column
    // counts, so a longer earlier series leaves no text or colours behind.
    grid.ClearBlock(0, 0, std::max(grid.max_cols(), EntryCol), std::max(grid.max_rows(), 1), true);
    grid.SetMaxCols(EntryCol);
    grid.SetMaxRows(rows);
    // Data rows count from 0 and grid rows from 1, because grid row 0 is the heading: data.rows[0]
    // goes to grid row 1.
    for (int r = 0; r < rows; ++r) {
        const change_row_type& row = data.rows[static_cast<std::size_t>(r)];
        // The order here is the column order, 0 to EntryCol. A new column needs a cell here, a
        // heading below and a new EntryCol.
        const std::string cells[] = {
            row.label, row.base, row.base_function, row.solution, row.solution_function, row.entry};
        for (int c = 0; c <= EntryCol; ++c)
            grid.SetText(c, r + 1, cells[c]);
    }
    grid.SetText(1, 0, "Base");
    grid.SetText(2, 0, data.function_header);
    grid.SetText(3, 0, "Solution");
    grid.SetText(4, 0, data.function_header);
    grid.SetText(EntryCol, 0, data.method_header);
    ui::SpreadStyle plain;
    plain.back_color = White;
    plain.fore_color = Black;
    plain.lock = true;
    ui::Font normal;
    plain.font = normal;
    // Without rows the block would run from row 1 back to row 0 and reach the heading, hence the
    // guard here and on the later blocks.
    if (rows > 0) grid.SetBlockStyle(1, 1, 4, rows, plain);
    ui::SpreadStyle entry = plain;
    entry.back_color = Cyan;
    entry.lock = false;
    if (rows > 0) grid.SetBlockStyle(EntryCol, 1, EntryCol, rows, entry);
    // Overlap rows are yellow with red text and locked across columns 1 to 5. The row styles are
    // set after the column styles so that they replace them.
    ui::SpreadStyle overlap;
    overlap.back_color = Yellow;
    overlap.fore_color = Red;
    overlap.lock = true;
    // An entry cell that is locked without an overlap loses its cyan and looks like the plain
    // columns, so cyan marks the cells open for typing.
    ui::SpreadStyle closed = plain;
    for (int r = 0; r < rows; ++r) {
        const change_row_type& row = data.rows[static_cast<std::size_t>(r)];
        if (row.overlap)
            grid.SetBlockStyle(1, r + 1, EntryCol, r + 1, overlap);
        else if (row.entry_locked)
            grid.SetStyle(EntryCol, r + 1, closed);
    }
    ui::SpreadStyle heading;
    ui::Font bold;
    bold.bold = true;
    heading.font = bold;
    grid.SetBlockStyle(0, 0, EntryCol, 0, heading);
    if (rows > 0) grid.SetBlockStyle(0, 1, 0, rows, heading);
    grid.SetColWidth(0, grid.ColWidth(1));
}

// The entries typed into the grid, taken into the tool's state.
void DriverWindow::TakeChangeEntries(ui::Form& tool) {
    // Walks the rows of the state, not those of the grid, so it relies on the grid having been
    // filled by ShowChangeGrid from the same state.
    auto& grid = tool.Get<ui::Spread>("MyGrid");
    for (std::size_t r = 0; r < change_.grid.rows.size(); ++r)
        change_.grid.rows[r].entry = grid.GetText(EntryCol, static_cast<int>(r) + 1);
}

// Draws from change_.grid and the view settings alone, without asking the engine, so the state
// must be up to date before the call. The chart is reset and set up anew each time.
void DriverWindow::DrawChangeGraph() {
    chart::Chart& chart = change_chart_;
    chart.Reset();
    const bool levels = view_.GraphLevels;
    // change_.function is used as an index here, so it must never be negative; the handlers turn a
    // combo index of -1 into 0 or return before storing it.
    chart.SetTitle(ChangeGraphTitle(
        change_.series, ChangeFunctions[static_cast<std::size_t>(change_.function)], levels));
    chart.SetBottomTitle(view_.FirstPeriod + " - " + view_.LastPeriod);
    chart.SetSetCount(2);
    chart.SetPointCount(0);
    chart.SetLegend(0, "Base");
    chart.SetLegend(1, "Solution");
    chart.SetData(ChangeGraphData(change_.grid, levels));
    chart.SetLabels(chart::kLabelsY);
    // If the chart refuses the chosen type the graph falls back to a line. view_.GraphType keeps
    // the choice, so the next drawing tries it again.
    if (!chart.SetGraphType(view_.GraphType)) chart.SetGraphType(GraphTypeLine);
    chart.SetGraphStyle(view_.GraphStyle);
    if (!chart.SetDrawMode(chart::kDrawModeRedraw))
        ShowError("Cannot Draw Graph\r\n" + chart.Error(), ChangeToolTitle);
}

// ---- ChangeTool

void DriverWindow::DesignChangeTool(ui::Form& form) {
    // Places the controls and wires their handlers. The handlers call one another through
    // events.Click, as Activate and AddFactors do with Next, so a handler can run without a click
    // by the user.
    form.caption = "Change Series";
    form.border_style = 3;
    form.Resize(PageWidth + 240, PageHeight + 960);
    auto& table_page = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlTableTool", 120, 120,
                                        PageWidth, PageHeight);
    auto& grid = Place<ui::Spread>(form, ui::ControlKind::Spread, "MyGrid", 120, 120,
                                   PageWidth - 1455, PageHeight - 1500, &table_page);
    // Protection goes with the lock flags ShowChangeGrid sets: columns 1 to 4 are locked, and the
    // entry column is open except in overlap and entry_locked rows.
    grid.protect = true;
    const auto label = [&](const char* name, const char* caption, int left, int top) {
        auto& text =
            Place<ui::Label>(form, ui::ControlKind::Label, name, left, top, 975, 255, &table_page);
        text.caption = caption;
    };
    label("lblMethod", "&Method:", 120, PageHeight - 1290);
    auto& method = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbMethod", 1095,
                                       PageHeight - 1335, 1695, 315, &table_page);
    label("lblFunction", "&Function:", 2940, PageHeight - 1290);
    auto& function = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbFunction", 3915,
                                         PageHeight - 1335, 1695, 315, &table_page);
    auto& exclude = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chk3dExclude", 5760,
                                        PageHeight - 1320, 1215, 300, &table_page);
    exclude.caption = "&Exclude";
    auto& original = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chk3dExclVal", 5760,
                                         PageHeight - 960, 1215, 300, &table_page);
    original.caption = "&Original";
    // Though hidden, the box still carries a value: Next sets it from change_.original, and Change
    // and Update read it back.
    original.visible = false;
    const auto page_button = [&](const char* name, const char* caption, int left) -> auto& {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left,
                                                PageHeight - 840, 1095, 375, &table_page);
        button.caption = caption;
        return button;
    };
    auto& change = page_button("btnChange", "C&hange", 120);
    auto& update = page_button("btnUpdate", "&Update", 1335);
    // The enabled state of this button doubles as the sign of a change not yet written:
    // AskToUpdate asks its question only while the button is enabled.
    update.SetEnabled(false);
    auto& reset = page_button("btnReset", "&Reset", 2550);
    auto& adds = page_button("btnChangeAdds", "&AddFactors", 3765);
    PageStatus(form, table_page, "lblTable", PageHeight - 360, PageWidth);
    const table_page_buttons table = TablePageButtons(form, table_page, PageWidth);
    auto& copy = table.copy;
    auto& print = table.print;
    auto& save = table.save;
    auto& excel = table.excel;
    auto& index = table.index;
    auto& mail = table.mail;
    excel.events.Click = [this, &grid] { ShowExcelDialog(grid); };

    // The type and style picked on the graph page are kept in view_, so later redraws for other
    // series use them until the tool is loaded again.
    auto graph =
        GraphPage(form, "pnlGraphTool", PageWidth, PageHeight, [this](int type, int style) {
            view_.GraphType = type;
            view_.GraphStyle = style;
            DrawChangeGraph();
        });
    auto& picture = graph.picture;
    auto& graph_copy = graph.copy;
    auto& graph_print = graph.print;
    auto& graph_save = graph.save;
    auto& graph_edit = graph.edit;
    auto& graph_toggle = PageButton(form, graph.page, "gpbGraphToggle", "Function",
                                    graph.next_index, "Graph Function", "lblGraph", PageWidth);
    // The text names the view a click would lead to, not the one on show, so it is worked out at
    // each mouse move from the current GraphLevels.
    graph_toggle.events.MouseMove = [this, &form](int, int, int, int) {
        form.Get<ui::Label>("lblGraph").caption =
            view_.GraphLevels ? "Graph Function" : "Graph Series";
    };
    graph_copy.events.Click = [this] {
        change_chart_.SetDrawMode(chart::kDrawModeCopy);
        ShowInfo("Graph Copied to the Clipboard", ChangeToolTitle);
    };
    graph_print.events.Click = [this] {
        if (!change_chart_.SetDrawMode(chart::kDrawModePrint))
            ShowError("Error During Print\r\n" + change_chart_.Error(), ChangeToolTitle);
    };
    graph_save.events.Click = [this] { SaveGraphFile(change_chart_); };
    graph_edit.events.Click = [this] { EditGraph(change_chart_); };
    // The state already holds both the series and the function values, so switching needs a redraw
    // but no new calculation.
    graph_toggle.events.Click = [this] {
        view_.GraphLevels = !view_.GraphLevels;
        DrawChangeGraph();
    };

    auto& toggle = Button(form, "btnToggle", "&Graph", 120, PageHeight + 240);
    auto& next = Button(form, "btnNext", "&Next...", 1335, PageHeight + 240);
    auto& close = Button(form, "btnClose", "&Close", PageWidth - 975, PageHeight + 240);

    form.events.Load = [this, &picture, &table_page] {
        // The pages show once the first series is on them.
        table_page.visible = false;
        view_.GraphType = GraphTypeLine;
        view_.GraphStyle = 0;
        change_close_on_focus_ = false;
        // Lets the first Activate after each load run the set-up again, even if the tool was used
        // earlier in the session.
        change_initialised_ = false;
        // An empty first cell means no series has been set up yet; Next uses this to tell a
        // cancelled start from a later cancel.
        change_form_.first_grid_cell.clear();
        change_chart_.Bind(&picture);
    };
    // The first showing sets the tool up and asks for the first series.
    form.events.Activate = [this, &form, &method, &function, &index, &mail, &next] {
        // Activate can come more than once, and Resize calls it too. The flag is set before the
        // dialog opens, so a repeated call returns at once instead of opening a second dialog.
        if (change_initialised_) return;
        change_initialised_ = true;
        CenterForm(form);
        change_ = change_tool_state_type{};
        // Filling the lists or setting their index can raise Click; while this flag is set, the
        // Click handlers of both combos do nothing.
        change_filling_combos_ = true;
        method.Clear();
        for (const char* name : ChangeMethods)
            method.AddItem(name);
        function.Clear();
        for (const char* name : ChangeFunctions)
            function.AddItem(name);
        change_filling_combos_ = false;
        // Without the temporary list no series is asked for. The tool isn't closed from here; the
        // flag makes the next focus on the grid or the picture click Close.
        if (engine_.Execute("CHSERLIST;").Failed()) {
            ShowInfo("Cannot create temporary variable list", ChangeToolTitle);
            change_close_on_focus_ = true;
            return;
        }
        // Runs the dialog for the first series. The Index button is set afterwards because it
        // depends on the series name that this step may fill in.
        next.events.Click();
        index.SetEnabled(!view_.SeriesName.empty());
        mail.SetEnabled(mail_available);
        form.Get<ui::Label>("lblTable").caption.clear();
        form.Get<ui::Label>("lblGraph").caption.clear();
    };
    form.events.Resize = [&form] {
        if (form.events.Activate) form.events.Activate();
    };
    // Closing from the control menu is turned into a click on Close, so the update question and
    // CloseChange aren't bypassed. Other kinds of unload pass through.
    form.events.QueryUnload = [this, &close](bool& stop, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        stop = true;
        close.events.Click();
    };
    // The chart belongs to the window and outlives this form, so it must let go of the picture.
    // The Change Series dialog merely hides itself between uses and is unloaded here, which runs
    // its own Unload handler and restores the forecast period.
    form.events.Unload = [this](bool&) {
        change_chart_.Bind(nullptr);
        if (ui::Form* dialog = ui::App().FindForm(ChangeSeriesFormName)) ui::App().Unload(*dialog);
    };
    const auto close_when_failed = [this, &close] {
        if (change_close_on_focus_) close.events.Click();
    };
    grid.events.GotFocus = close_when_failed;
    picture.events.GotFocus = close_when_failed;

    // Everything on the page goes into the state first, then ApplyChanges works on the state, then
    // grid and graph are shown from it. A combo with nothing selected, index -1, counts as the
    // first item.
    change.events.Click = [this, &form, &update, &method, &function] {
        TakeChangeEntries(form);
        change_.method = std::max(0, method.list_index());
        change_.function = std::max(0, function.list_index());
        change_.exclude = form.Get<ui::CheckBox>("chk3dExclude").value() == 1;
        change_.original = form.Get<ui::CheckBox>("chk3dExclVal").value() == 1;
        ApplyChanges(engine_, *this, change_, view_);
        update.SetEnabled(change_.update_enabled);
        ShowChangeGrid(form);
        DrawChangeGraph();
    };
    // Takes both check boxes afresh, as they may have been changed since the last Change. The grid
    // and graph aren't redrawn.
    update.events.Click = [this, &form, &update] {
        change_.exclude = form.Get<ui::CheckBox>("chk3dExclude").value() == 1;
        change_.original = form.Get<ui::CheckBox>("chk3dExclVal").value() == 1;
        UpdateChange(engine_, *this, change_, view_);
        update.SetEnabled(change_.update_enabled);
    };
    // Takes the entries and the method but leaves the function and the check boxes as the state
    // has them.
    reset.events.Click = [this, &form, &update, &method] {
        TakeChangeEntries(form);
        change_.method = std::max(0, method.list_index());
        ResetChange(engine_, *this, change_, view_);
        update.SetEnabled(change_.update_enabled);
        ShowChangeGrid(form);
        DrawChangeGraph();
    };
    // Asks for the other kind of the series through the normal Next path. The dialog's Load
    // handler clears change_form_, this request included, so it relies on the dialog still being
    // loaded from an earlier Next.
    adds.events.Click = [this, &next] {
        change_form_.switch_kind_request = true;
        next.events.Click();
    };
    // The table page's visibility decides the direction, and the two pages are always set to
    // opposite values. The button's caption names the page the next click will show.
    toggle.events.Click = [&form, &toggle] {
        auto& table = form.Get("pnlTableTool");
        auto& graph = form.Get("pnlGraphTool");
        const bool to_graph = table.visible;
        table.visible = !to_graph;
        graph.visible = to_graph;
        toggle.caption = to_graph ? "&Table" : "&Graph";
        form.help_context_id = to_graph ? 4400 : 4300;
    };
    // Entries are taken before the grid is rebuilt so that typing survives. The graph is redrawn
    // only when it shows function values, since the levels don't depend on the function.
    function.events.Click = [this, &form, &function] {
        if (change_filling_combos_ || function.list_index() < 0) return;
        change_.function = function.list_index();
        TakeChangeEntries(form);
        RecomputeFunctionColumns(engine_, *this, change_);
        ShowChangeGrid(form);
        if (!view_.GraphLevels) DrawChangeGraph();
    };
    // Changes the heading of the entry column and the stored method; the figures stay as they are
    // until Change is clicked.
    method.events.Click = [this, &grid, &method] {
        if (change_filling_combos_ || method.list_index() < 0) return;
        change_.method = method.list_index();
        change_.grid.method_header = ChangeMethods[static_cast<std::size_t>(change_.method)];
        grid.SetText(EntryCol, 0, change_.grid.method_header);
    };
    // Acts when the mode is 0 on an entry cell. Grid row 3 is passed as data row 2. The whole
    // column is written back, because a shortcut can fill more entries than the one typed.
    grid.sheet_events.EditMode = [this, &form, &grid](int col, int row, int mode, bool) {
        if (mode != 0 || col != EntryCol || row < 1) return;
        TakeChangeEntries(form);
        ApplyEntryShortcut(change_.grid, row - 1, grid.GetText(col, row));
        for (std::size_t r = 0; r < change_.grid.rows.size(); ++r)
            grid.SetText(EntryCol, static_cast<int>(r) + 1, change_.grid.rows[r].entry);
    };
    // Escape empties the selected entries in both grid and state, or the next ShowChangeGrid would
    // bring them back. With rows 2 to 4 selected, grid rows 2 to 4 and data rows 1 to 3 are
    // cleared.
    grid.events.KeyDown = [this, &grid](int& key, int) {
        if (key != KeyEscape || grid.active_col() != EntryCol) return;
        const grid_block_type block = SelectedBlock(grid);
        for (int r = std::max(1, block.row1); r <= block.row2 && r <= grid.max_rows(); ++r)
            grid.SetText(EntryCol, r, "");
        ClearEntries(change_.grid, block.row1 - 1, block.row2 - 1);
    };
    // Moves to another series: settles a pending update, hides both pages, runs the dialog, then
    // fills the page from the state the dialog's OK handler left. Cancel at the update question
    // ends it before anything changes.
    next.events.Click = [this, &form, &update, &close, &method, &function, &grid] {
        if (!AskToUpdate(form, update)) return;
        update.SetEnabled(false);
        auto& table = form.Get("pnlTableTool");
        auto& graph = form.Get("pnlGraphTool");
        // Remembers the page to bring back. On the first run neither page is visible, and the
        // table is chosen.
        const bool table_shown = table.visible || !graph.visible;
        table.visible = false;
        graph.visible = false;
        ui::Form& dialog = ui::App().LoadForm(ChangeSeriesFormName);
        dialog.Show(true);
        // The dialog was left with no series ever set up, so there is nothing to show and the tool
        // closes. Update was disabled above, so Close asks no question.
        if (change_form_.first_grid_cell.empty()) {
            change_close_on_focus_ = true;
            close.events.Click();
            return;
        }
        table.visible = table_shown;
        graph.visible = !table_shown;
        ui::App().backend().FormChanged(form);
        // The dialog is hidden, not unloaded, so its tag can still be read. Without OK the earlier
        // series stays on the pages just made visible again.
        if (dialog.tag != "OK") return;
        form.caption = change_.caption;
        auto& adds = form.Get("btnChangeAdds");
        adds.visible = !change_.kind_button.empty();
        if (!change_.kind_button.empty())
            form.Get<ui::CommandButton>("btnChangeAdds").caption = change_.kind_button;
        auto& exclude = form.Get<ui::CheckBox>("chk3dExclude");
        exclude.visible = change_.exclude_shown;
        exclude.SetValue(change_.exclude ? 1 : 0);
        form.Get<ui::CheckBox>("chk3dExclVal").SetValue(change_.original ? 1 : 0);
        // The combos are set from the state, not by the user; without the flag their Click
        // handlers would recompute and redraw before the grid holds the new series.
        change_filling_combos_ = true;
        method.SetListIndex(change_.method);
        function.SetListIndex(change_.function);
        change_filling_combos_ = false;
        form.Get("gpbTableIndex").SetEnabled(!view_.SeriesName.empty());
        ShowChangeGrid(form);
        DrawChangeGraph();
        // By now the grid and graph are already shown; a result other than 0 skips just the move
        // to the first entry cell and the repaint.
        if (RecreateTempSeries(engine_, *this, view_.SolutionSeries) != 0) return;
        grid.SetActiveCell(EntryCol, 1);
        ui::App().backend().FormChanged(form);
    };
    // Hides the form rather than unloading it, since this runs inside one of its own handlers;
    // ShowChangeTool unloads it once Show has returned.
    close.events.Click = [this, &form, &update] {
        if (!AskToUpdate(form, update)) return;
        CloseChange(engine_, *this, change_);
        form.Hide();
    };
    copy.events.Click = [this, &grid] {
        // With nothing selected the whole grid is copied, from cell 0,0, so the headings and row
        // labels go along.
        if (!grid.HasBlock()) grid.SetSelection(0, 0, grid.max_cols(), grid.max_rows());
        const grid_block_type block = SelectedBlock(grid);
        ui::TheClipboard().SetText(
            grid.GetBlockText(block.col1, block.row1, block.col2, block.row2));
        ShowInfo("Selected Table Cells Copied to the Clipboard", ChangeToolTitle);
    };
    print.events.Click = [this, &grid] { PrintTable(grid); };
    save.events.Click = [this, &grid] { SaveTableFile(grid); };
    mail.events.Click = [this, &grid] { MailGridSelection(grid); };
    index.events.Click = [] {
        // The viewer reads the series name in its Load handler, so it is unloaded after each
        // showing to give the next one fresh text.
        ui::App().LoadForm(IndexFormName).Show(true);
        if (ui::Form* shown = ui::App().FindForm(IndexFormName)) ui::App().Unload(*shown);
    };
}

// Returns false for Cancel alone, and the caller must then stop. No returns true and leaves the
// change unwritten; Yes writes it first. With Update disabled it returns true without asking.
bool DriverWindow::AskToUpdate(ui::Form& tool, ui::Control& update) {
    if (!update.enabled()) return true;
    const int answer =
        platform::ShowMessageBox("Do you want to Update " + view_.SeriesName + "?", tool.caption,
                                 platform::BoxYesNoCancel | platform::BoxIconQuestion);
    if (answer == platform::AnswerCancel) return false;
    if (answer == platform::AnswerYes) {
        UpdateChange(engine_, *this, change_, view_);
        update.SetEnabled(change_.update_enabled);
    }
    return true;
}

// ---- frmChangeSeries

void DriverWindow::DesignChangeSeries(ui::Form& form) {
    form.caption = "Change Series";
    form.border_style = 3;
    form.Resize(7200, 2760);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSeries", 120, 120, 5535, 2055);
    frame.caption = "&Series / #ListName";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSeries", 120, 300, 5295, 315, &frame);
    const auto frame_button = [&](const char* name, const char* caption, int left) -> auto& {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left,
                                                750, 1215, 375, &frame);
        button.caption = caption;
        return button;
    };
    auto& index = frame_button("btnIndex", "&Index...", 120);
    frame_button("btnSearch", "S&earch...", 1455).events.Click = [this, &form] {
        const std::string found = ShowLabelSearch();
        if (!found.empty()) form.Get<ui::TextBox>("txtSeries").SetText(found);
    };
    auto& save_list = frame_button("btnSaveList", "Save &List...", 2790);
    // The button works only in a program that has the list saving form registered.
    save_list.SetEnabled(ui::App().HasDesign("frmSaveList"));
    auto& type = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbType", 120, 1320, 2415,
                                     315, &frame);
    auto& dates = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkFormatDates", 2790, 1320,
                                      2415, 300, &frame);
    dates.caption = "&Format Dates";
    dates.visible = false;
    auto& ok = Button(form, "btnOK", "OK", 5880, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 5880, 660);
    form.SetCancelButton(&cancel);
    auto& options = Button(form, "btnOptions", "&Options...", 5880, 1140);

    const auto show_kind = [&type](change_kind kind) { type.SetListIndex(static_cast<int>(kind)); };
    form.events.Load = [this, &form, &type] {
        CenterForm(form);
        form.tag.clear();
        type.Clear();
        // The list order must match the values of change_kind, because list indexes are cast to
        // the enum and back throughout this dialog.
        for (change_kind kind :
             {change_kind::stochastic, change_kind::exogenous, change_kind::add_factor})
            type.AddItem(ChangeKindName(kind));
        type.SetListIndex(0);
        // The dialog's state starts afresh except for the first cell, which records for Next
        // whether the tool already has a series.
        const std::string first_cell = change_form_.first_grid_cell;
        change_form_ = change_series_form_type{};
        change_form_.first_grid_cell = first_cell;
    };
    // Runs at each showing. PrepareAutomaticOk can decide that the dialog needs no answer; the
    // combo must then show its kind before OK is clicked, because the OK handler normally reads
    // the kind from the combo.
    form.events.Activate = [this, &ok, &type, show_kind] {
        ui::App().DoEvents();
        change_form_.kind = static_cast<change_kind>(std::max(0, type.list_index()));
        if (!PrepareAutomaticOk(change_form_)) return;
        show_kind(change_form_.kind);
        ok.events.Click();
    };
    // Closing from the control menu hides the dialog with an empty tag, so Next takes it as not
    // confirmed and can still read the form.
    form.events.QueryUnload = [&form](bool& stop, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        stop = true;
        form.tag.clear();
        form.Get<ui::TextBox>("txtSeries").SetText("");
        form.Hide();
    };
    form.events.Unload = [this](bool&) {
        RestoreForecastPeriod(engine_, *this, session_.current().ChangeFirst,
                              session_.current().ChangeLast);
    };
    // SetUpNextSeries may change both the kind and the text, so both are written back before its
    // result is tested. On failure the dialog stays open for another try.
    ok.events.Click = [this, &form, &type, show_kind] {
        auto& series = form.Get<ui::TextBox>("txtSeries");
        change_form_.series_text = series.text();
        // For a switch request the kind already in change_form_ stands; reading the combo would
        // overwrite it.
        if (!change_form_.switch_kind_request)
            change_form_.kind = static_cast<change_kind>(std::max(0, type.list_index()));
        const bool ok_now = SetUpNextSeries(engine_, *this, change_form_, change_, view_);
        show_kind(change_form_.kind);
        series.SetText(change_form_.series_text);
        if (!ok_now) return;
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [this, &form] {
        form.tag.clear();
        form.Get<ui::TextBox>("txtSeries").SetText("");
        // Once a series is in the grid, its first base value is noted as the first cell, so Next
        // goes back to the tool instead of closing it.
        if (!change_.grid.rows.empty())
            change_form_.first_grid_cell = Trim(change_.grid.rows.front().base);
        form.Hide();
    };
    options.events.Click = [this] {
        // The mode is set before the options form is loaded so that its design and Load handlers
        // can already rely on it.
        options_mode_ = options_mode::change;
        ui::App().LoadForm(OptionsFormName).Show(true);
        if (ui::Form* shown = ui::App().FindForm(OptionsFormName)) ui::App().Unload(*shown);
    };
    save_list.events.Click = [this, &form] {
        const std::string names = Trim(form.Get<ui::TextBox>("txtSeries").text());
        if (names.empty()) {
            ShowInfo("No Series Specified", ChangeToolTitle);
            return;
        }
        SaveNameList(names);
    };
    index.events.Click = [this, &form, &type] {
        // The name must be set before the form is loaded, as the pick list is read through it. Add
        // factors share the list of the stochastic series.
        pick_list_name_ = type.list_index() == static_cast<int>(change_kind::exogenous)
                              ? ExogenousListName
                              : "_STOCHASTIC_";
        ui::Form& pick = ui::App().LoadForm(SelectChangeFormName);
        pick.Show(true);
        if (pick.tag == "OK") {
            const auto& list = pick.Get<ui::ListBox>("lstSeries");
            std::string chosen;
            // The selected names are joined with commas and no spaces: picking GDP and CPI gives
            // GDP,CPI. They are read before the pick form is unloaded, as the list box belongs to
            // it.
            for (int k = 0; k < list.list_count(); ++k)
                if (list.Selected(k)) chosen += (chosen.empty() ? "" : ",") + list.List(k);
            form.Get<ui::TextBox>("txtSeries").SetText(chosen);
        }
        if (ui::Form* shown = ui::App().FindForm(SelectChangeFormName)) ui::App().Unload(*shown);
    };
}

void DriverWindow::DesignSelectChange(ui::Form& form) {
    // The function looks up pick_list_name_ when it is called, not when the form is designed, so
    // one design serves both lists.
    DesignPickList(form, true, [this] { return LoadChangePickList(engine_, pick_list_name_); });
}

// ---- frmIndex

void DriverWindow::DesignIndex(ui::Form& form) {
    form.caption = "Index Series";
    form.border_style = 3;
    form.Resize(5400, 3360);
    auto& text =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtIndex", 120, 120, 3855, 2655);
    text.multi_line = true;
    text.locked = true;
    auto& ok = Button(form, "btnOK", "OK", 4140, 180);
    form.SetDefaultButton(&ok);
    // OK is the cancel button too, so Enter and Escape both close the viewer.
    form.SetCancelButton(&ok);
    form.events.Load = [this, &text, &form] {
        CenterForm(form);
        text.SetText(SeriesIndexViewerText(engine_, view_.SeriesName));
    };
    ok.events.Click = [&form] { form.Unload(); };
}

// ---- the menu item

void DriverWindow::ShowChangeTool() {
    ShowStatus("Change Series...");
    // The engine's set-up must succeed before the tool is loaded. On failure the status line is
    // put back, as no later step would do so.
    if (engine_.Execute("CHSETUP;").Failed()) {
        ShowInfo("Change Setup Problem", ProgramTitle);
        ShowStatus("Ready...");
        return;
    }
    // The flag is set for exactly as long as the tool is shown; Show returns when the tool hides
    // itself.
    change_tool_active_ = true;
    ui::App().LoadForm(ChangeToolFormName).Show(true);
    change_tool_active_ = false;
    // Close only hides the tool. Unloading it here releases the chart and the dialog, and makes
    // the next use start with a new Load.
    if (ui::Form* form = ui::App().FindForm(ChangeToolFormName)) ui::App().Unload(*form);
    ShowStatus("Ready...");
}

}  // namespace quorin::modeldrv
