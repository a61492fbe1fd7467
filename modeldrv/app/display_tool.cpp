// The display window, DisplayTool: the table page (the grid MyTable and its buttons) and the
// graph page (the chart MyGraph and its buttons), filled by the Display Series request dialog,
// frmDisplaySeries, which the window shows at once and again for "&Next".
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "frontend/session/text_routines.h"
#include "modeldrv/app/driver_window.h"
#include "modeldrv/app/form_layout.h"
#include "modeldrv/core/panel_file.h"
#include "modeldrv/core/tool_routines.h"
#include "platform/gfx/print_job.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

using frontend::Trim;

namespace {

// Both pages use this size. DesignDisplayTool makes the window 240 wider and 960 higher, which
// leaves room below the pages for the row of buttons at PageHeight + 240.
constexpr int PageWidth = 8400;
constexpr int PageHeight = 4800;

// The locale's short form of a date.
std::string ShortDate(const civil_date_type& date) {
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 is stored as 124, 2 and 5.
    std::tm when{};
    when.tm_year = date.year - 1900;
    when.tm_mon = date.month - 1;
    when.tm_mday = date.day;
    char text[64];
    // strftime returns 0 when the text does not fit the buffer, and the result is then an empty
    // string, not a cut one.
    const std::size_t written = std::strftime(text, sizeof text, "%x", &when);
    return std::string(text, written);
}

}  // namespace

// ---- the grid and the chart filled from a request

void DriverWindow::FillDisplayTable(ui::Form& tool, const display_table_type& table,
                                    bool format_dates) {
    auto& grid = tool.Get<ui::Spread>("MyTable");
    // Element 0 of each row is the period and the rest are values, so a row of four texts makes
    // three columns. The table must have at least one row, and no row may be shorter than the
    // first, whose width is used for them all.
    const int columns = static_cast<int>(table.rows.front().size()) - 1;
    const int rows = static_cast<int>(table.rows.size());
    // The old extent is cleared before the new sizes are set, headings included, as row 0 and
    // column 0 are part of the block. The lower bound of 1 keeps the block from shrinking to the
    // headings alone when the grid is empty.
    grid.ClearBlock(0, 0, std::max(grid.max_cols(), 1), std::max(grid.max_rows(), 1), false);
    grid.SetMaxCols(columns);
    grid.SetMaxRows(rows);
    for (int r = 0; r < rows; ++r) {
        const auto& row = table.rows[static_cast<std::size_t>(r)];
        // Grid row 0 is kept for the headings, so table row 0 lands in grid row 1. Column 0 takes
        // the period unchanged, while the values go through LocalizeNumberText.
        grid.SetText(0, r + 1, row[0]);
        for (int c = 1; c <= columns; ++c)
            grid.SetText(c, r + 1,
                         LocalizeNumberText(row[static_cast<std::size_t>(c)], table.decimals));
    }
    // The periods are read back before the loop below can replace column 0 with dates, so view_
    // holds the codes as they came in the table. FillDisplayChart takes its bottom title from
    // them.
    view_.FirstPeriod = grid.GetText(0, 1);
    view_.LastPeriod = grid.GetText(0, rows);
    if (format_dates) {
        const int n = PeriodsPerYear(view_.ViewFrequency);
        for (int r = 1; r <= rows; ++r) {
            civil_date_type date;
            const date_cell_outcome outcome = PeriodCodeDate(grid.GetText(0, r), n, date);
            // A failure ends the loop after one message, and rows already turned into dates stay
            // so. An outcome that is neither failed nor dated leaves its cell as it was and the
            // loop goes on.
            if (outcome == date_cell_outcome::failed) {
                ShowInfo("Could not format dates", ProgramTitle);
                break;
            }
            if (outcome == date_cell_outcome::dated) grid.SetText(0, r, ShortDate(date));
        }
    }
    grid.SetColWidth(0, grid.ColWidth(1));
    // Headings count from 0 and grid columns from 1, so column 3 takes headings[2]. Columns beyond
    // the supplied headings get an empty text.
    for (int c = 1; c <= columns; ++c)
        grid.SetText(c, 0,
                     c <= static_cast<int>(table.headings.size())
                         ? table.headings[static_cast<std::size_t>(c - 1)]
                         : std::string());
    ui::SpreadStyle heading;
    ui::Font bold;
    bold.bold = true;
    heading.font = bold;
    // Two blocks make up the bold border: row 0 across all columns, with the corner cell, then
    // column 0 from row 1 down.
    grid.SetBlockStyle(0, 0, columns, 0, heading);
    grid.SetBlockStyle(0, 1, 0, rows, heading);
}

// Call this after FillDisplayTable for the same table, since it reads the first and last period
// which that method puts in view_. The caller chooses the number of sets: the display request
// passes every value column, the compare request passes 2.
void DriverWindow::FillDisplayChart(const display_table_type& table, const std::string& title,
                                    bool format_dates, int sets) {
    chart::Chart& chart = display_chart_;
    chart.Reset();
    chart.SetTitle(title);
    // The labels overwrite the codes in view_, so each call needs fresh codes from
    // FillDisplayTable. With date formatting on, the codes are used in the title as they are.
    if (!format_dates) {
        view_.FirstPeriod = ChartPeriodLabel(view_.FirstPeriod, view_.ViewFrequency);
        view_.LastPeriod = ChartPeriodLabel(view_.LastPeriod, view_.ViewFrequency);
    }
    chart.SetBottomTitle(view_.FirstPeriod + " - " + view_.LastPeriod);
    chart.SetSetCount(sets);
    chart.SetPointCount(0);
    // A set without a heading still gets a legend, an empty one, so the legends stay in step with
    // the set count.
    for (int set = 0; set < sets; ++set)
        chart.SetLegend(set, set < static_cast<int>(table.headings.size())
                                 ? table.headings[static_cast<std::size_t>(set)]
                                 : std::string());
    chart.SetData(ChartDataText(table, sets));
    chart.SetLabels(chart::kLabelsY);
    ApplyGraphType();
}

// Draws the chart in the type and style held in view_. When the chart refuses the type, a line
// graph is drawn instead, but view_.GraphType keeps the refused value. Type and style must be set
// before the redraw, which comes last.
void DriverWindow::ApplyGraphType() {
    if (!display_chart_.SetGraphType(view_.GraphType)) display_chart_.SetGraphType(GraphTypeLine);
    display_chart_.SetGraphStyle(view_.GraphStyle);
    display_chart_.SetDrawMode(chart::kDrawModeRedraw);
}

// ---- frmDisplaySeries

void DriverWindow::DesignDisplaySeries(ui::Form& form) {
    // The form answers through its tag: "OK" after a request that filled the window, empty after
    // Cancel or the close box. It hides itself instead of unloading, so that DisplayTool can still
    // read the tag once Show returns.
    form.caption = "Display Series";
    form.border_style = 3;
    form.Resize(7200, 5160);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSeries", 120, 120, 5535, 4455);
    frame.caption = "&Series / #ListName";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSeries", 120, 300, 5295, 315, &frame);
    // The four buttons share one row, 1215 wide with gaps of 120, so each left edge is 1335 after
    // the one before: 120, 1455, 2790, 4125.
    const auto frame_button = [&](const char* name, const char* caption, int left) {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left,
                                                750, 1215, 375, &frame);
        button.caption = caption;
        return &button;
    };
    ui::CommandButton* index = frame_button("btnIndex", "&Index...", 120);
    ui::CommandButton* search = frame_button("btnSearch", "S&earch...", 1455);
    ui::CommandButton* save_list = frame_button("btnSaveList", "Save &List...", 2790);
    ui::CommandButton* panel = frame_button("btnPanel", "&Panel...", 4125);
    search->events.Click = [this, &form] {
        // A search that returns nothing leaves the typed entry alone; a result replaces the whole
        // entry and is not appended to it.
        const std::string found = ShowLabelSearch();
        if (!found.empty()) form.Get<ui::TextBox>("txtSeries").SetText(found);
    };
    index->events.Click = [this, &form] { PickDisplaySeries(form); };
    // The button works only when the application has a design for the form that saves lists.
    save_list->SetEnabled(ui::App().HasDesign("frmSaveList"));
    auto& dates = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkFormatDates", 120, 1260,
                                      2415, 300, &frame);
    dates.caption = "Format &Dates";
    auto& functions_label = Place<ui::Label>(form, ui::ControlKind::Label, "lblFunctions", 120,
                                             1650, 2415, 255, &frame);
    functions_label.caption = "&Functions:";
    auto& functions = Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstFunctions", 120, 1920,
                                         5295, 2355, &frame);
    functions.multi_select = ui::SelectSimple;
    auto& ok = Button(form, "btnOK", "OK", 5880, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 5880, 660);
    form.SetCancelButton(&cancel);
    auto& options = Button(form, "btnOptions", "&Options...", 5880, 1140);

    // The list is refilled in the order of DisplayFunctions, so a row number in the list is also
    // the function's index there. picked_functions_ holds such row numbers and is emptied along
    // with the old rows.
    form.events.Load = [this, &form] {
        CenterForm(form);
        form.tag.clear();
        auto& list = form.Get<ui::ListBox>("lstFunctions");
        list.Clear();
        for (const display_function_type& function : DisplayFunctions)
            list.AddItem(function.caption);
        picked_functions_.clear();
    };
    // The functions in the order they were picked: the expressions follow it.
    functions.events.Click = [this, &functions] {
        // The first loop keeps earlier picks that are still selected, in their old order; the
        // second appends new ones in list order. With picks 2, 0 and a click on row 1 the result
        // is 2, 0, 1; deselecting row 2 then leaves 0, 1.
        std::vector<int> kept;
        for (int k : picked_functions_)
            if (k < functions.list_count() && functions.Selected(k)) kept.push_back(k);
        for (int k = 0; k < functions.list_count(); ++k)
            if (functions.Selected(k) && std::find(kept.begin(), kept.end(), k) == kept.end())
                kept.push_back(k);
        picked_functions_ = kept;
    };
    form.events.QueryUnload = [&form](bool& stop, int mode) {
        // Only the close box is turned into a cancel that hides the form. Other ways of unloading
        // go through, which DisplayTool relies on when its own Unload handler removes this form.
        if (mode != ui::UnloadFromControlMenu) return;
        stop = true;
        form.tag.clear();
        form.Get<ui::TextBox>("txtSeries").SetText("");
        form.Hide();
    };
    save_list->events.Click = [this, &form] {
        const std::string names = Trim(form.Get<ui::TextBox>("txtSeries").text());
        if (names.empty()) {
            ShowInfo("No Series Specified", ProgramTitle);
            return;
        }
        SaveNameList(names);
    };
    panel->events.Click = [this, &form] { ShowPanels(form, DisplayPanelId); };
    options.events.Click = [this] {
        // The mode is set before the options form is loaded, so it is already in place when that
        // form starts up.
        options_mode_ = options_mode::display;
        ui::App().LoadForm(OptionsFormName).Show(true);
        // The form is looked up again by name because it may have been unloaded while it was
        // shown, and the earlier reference would then be stale.
        if (ui::Form* shown = ui::App().FindForm(OptionsFormName)) ui::App().Unload(*shown);
    };
    ok.events.Click = [this, &form, &functions] {
        // The click handler is run by hand so that picked_functions_ matches the list's present
        // selection before the request uses it.
        functions.events.Click();
        auto& series = form.Get<ui::TextBox>("txtSeries");
        const display_outcome_type outcome =
            RunDisplayRequest(engine_, series.text(), picked_functions_, DisplayTools(), view_);
        // The request may hand back its own wording of the entry, which is shown even when it
        // failed. An empty one leaves the typed text in place.
        if (!outcome.entry.empty()) series.SetText(outcome.entry);
        // After a failure the form stays up with its entry, so the user can correct it and press
        // OK again. Neither the table nor the chart has been touched at this point.
        if (!outcome.Ok()) {
            if (outcome.error_box)
                ShowError(outcome.message, ProgramTitle);
            else
                ShowInfo(outcome.message, ProgramTitle);
            return;
        }
        ui::Form* tool = ui::App().FindForm(DisplayToolFormName);
        if (tool == nullptr) return;
        const bool dates = form.Get<ui::CheckBox>("chkFormatDates").value() == 1;
        // The table must be filled before the chart, because it sets the periods used in the
        // chart's title.
        FillDisplayTable(*tool, outcome.table, dates);
        FillDisplayChart(outcome.table, session_.current().Label, dates,
                         static_cast<int>(outcome.table.rows.front().size()) - 1);
        // The caption also carries state: the toggle button tests its first letter, and a 'C'
        // means a comparison. A caption for this request must therefore not begin with that
        // letter.
        tool->caption = "Display Series";
        tool->help_context_id = 4700;
        view_.SeriesName.clear();
        tool->Get("gpbTableIndex").SetEnabled(false);
        series.SetText("");
        // The tag is set before the form is hidden, since DisplayTool's Load handler reads it as
        // soon as Show returns and treats anything but "OK" as a cancel.
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Get<ui::TextBox>("txtSeries").SetText("");
        form.Hide();
    };
}

// ---- frmCompareSeries

void DriverWindow::DesignCompareSeries(ui::Form& form) {
    // This form works through a list of series one at a time. compare_state_ holds the position in
    // the list between showings, while the tag, hiding and close box follow the same rules as in
    // the Display Series form.
    form.caption = "Compare Series";
    form.border_style = 3;
    form.Resize(7200, 2640);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraSeries", 120, 120, 5535, 1935);
    frame.caption = "&Series / #ListName";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSeries", 120, 300, 5295, 315, &frame);
    const auto frame_button = [&](const char* name, const char* caption, int left) {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left,
                                                750, 1215, 375, &frame);
        button.caption = caption;
        return &button;
    };
    frame_button("btnIndex", "&Index...", 120)->events.Click = [this, &form] {
        PickDisplaySeries(form);
    };
    frame_button("btnSearch", "S&earch...", 1455)->events.Click = [this, &form] {
        const std::string found = ShowLabelSearch();
        if (!found.empty()) form.Get<ui::TextBox>("txtSeries").SetText(found);
    };
    ui::CommandButton* save_list = frame_button("btnSaveList", "Save &List...", 2790);
    save_list->SetEnabled(ui::App().HasDesign("frmSaveList"));
    auto& dates = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkFormatDates", 120, 1320,
                                      2415, 300, &frame);
    dates.caption = "Format &Dates";
    auto& ok = Button(form, "btnOK", "OK", 5880, 180);
    form.SetDefaultButton(&ok);
    auto& cancel = Button(form, "btnCancel", "Cancel", 5880, 660);
    form.SetCancelButton(&cancel);
    auto& options = Button(form, "btnOptions", "&Options...", 5880, 1140);

    form.events.Load = [this, &form] {
        CenterForm(form);
        form.tag.clear();
        // A newly loaded form begins a new list. Later showings only hide and show the form, so
        // the position survives from one "&Next" to the next until the window unloads it.
        compare_state_ = compare_state_type{};
    };
    // Each "&Next" shows the next series of the list without asking.
    form.events.Activate = [this, &ok] {
        // With a count of 3 and an index of 1, OK is pressed for the user and the next series
        // appears. At index 3 the list is used up and the form waits for a new entry.
        if (compare_state_.index >= compare_state_.count) return;
        // Waiting events are handled first, so the form can be painted before the request keeps
        // the thread busy.
        ui::App().DoEvents();
        ui::App().DoEvents();
        ok.events.Click();
    };
    form.events.QueryUnload = [&form](bool& stop, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        stop = true;
        form.tag.clear();
        form.Get<ui::TextBox>("txtSeries").SetText("");
        form.Hide();
    };
    save_list->events.Click = [this, &form] {
        const std::string names = Trim(form.Get<ui::TextBox>("txtSeries").text());
        if (names.empty()) {
            ShowInfo("No Series Specified", ProgramTitle);
            return;
        }
        SaveNameList(names);
    };
    options.events.Click = [this] {
        options_mode_ = options_mode::display;
        ui::App().LoadForm(OptionsFormName).Show(true);
        if (ui::Form* shown = ui::App().FindForm(OptionsFormName)) ui::App().Unload(*shown);
    };
    ok.events.Click = [this, &form] {
        auto& series = form.Get<ui::TextBox>("txtSeries");
        const display_outcome_type outcome =
            RunCompareRequest(engine_, series.text(), compare_state_, DisplayTools(), view_);
        if (!outcome.entry.empty()) series.SetText(outcome.entry);
        // A failure leaves the form on screen, also when OK was pressed by the Activate handler,
        // so the user can see the message and then change the entry or cancel.
        if (!outcome.Ok()) {
            ShowInfo(outcome.message, ProgramTitle);
            return;
        }
        ui::Form* tool = ui::App().FindForm(DisplayToolFormName);
        if (tool == nullptr) return;
        const bool dates = form.Get<ui::CheckBox>("chkFormatDates").value() == 1;
        FillDisplayTable(*tool, outcome.table, dates);
        // The chart is given two sets however many value columns the table has.
        FillDisplayChart(outcome.table, outcome.series, dates, 2);
        // The leading 'C' is what the toggle button looks for when it picks the help topics for a
        // comparison.
        tool->caption = "Compare Series " + outcome.series;
        tool->help_context_id = 4500;
        // The index button is of use only while view_ names a series. The display request clears
        // that name and disables the button.
        tool->Get("gpbTableIndex").SetEnabled(!view_.SeriesName.empty());
        series.SetText("");
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Get<ui::TextBox>("txtSeries").SetText("");
        form.Hide();
    };
}

// ---- DisplayTool

void DriverWindow::DesignDisplayTool(ui::Form& form) {
    form.caption = "Display Series";
    form.border_style = 3;
    form.Resize(PageWidth + 240, PageHeight + 960);
    auto& table_page = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnlTable", 120, 120,
                                        PageWidth, PageHeight);
    auto& grid = Place<ui::Spread>(form, ui::ControlKind::Spread, "MyTable", 120, 120,
                                   PageWidth - 1455, PageHeight - 600, &table_page);
    grid.protect = true;
    PageStatus(form, table_page, "lblTable", PageHeight - 420, PageWidth);
    const table_page_buttons table = TablePageButtons(form, table_page, PageWidth);
    auto& copy = table.copy;
    auto& print = table.print;
    auto& save = table.save;
    auto& excel = table.excel;
    auto& index = table.index;
    auto& mail = table.mail;
    excel.events.Click = [this, &grid] { ShowExcelDialog(grid); };
    index.events.Click = [] {
        ui::App().LoadForm(IndexFormName).Show(true);
        if (ui::Form* shown = ui::App().FindForm(IndexFormName)) ui::App().Unload(*shown);
    };
    print.events.Click = [this, &grid] { PrintTable(grid); };
    mail.SetEnabled(mail_available);
    mail.events.Click = [this, &grid] { MailGridSelection(grid); };

    // The chosen type and style are stored in view_ before drawing, so they also apply to later
    // requests until the window is loaded again.
    auto graph = GraphPage(form, "pnlGraph", PageWidth, PageHeight, [this](int type, int style) {
        view_.GraphType = type;
        view_.GraphStyle = style;
        ApplyGraphType();
    });
    auto& picture = graph.picture;
    auto& graph_copy = graph.copy;
    auto& graph_print = graph.print;
    auto& graph_save = graph.save;
    auto& graph_edit = graph.edit;
    graph_print.events.Click = [this] {
        // Printing is a draw mode of the chart, and a false result leaves the reason in Error().
        if (!display_chart_.SetDrawMode(chart::kDrawModePrint))
            ShowError("Error During Print\r\n" + display_chart_.Error(), ProgramTitle);
    };
    graph_save.events.Click = [this] { SaveGraphFile(display_chart_); };
    graph_edit.events.Click = [this] { EditGraph(display_chart_); };

    auto& toggle = Button(form, "btnToggle", "&Graph", 120, PageHeight + 240);
    auto& next = Button(form, "btnNext", "&Next", 1335, PageHeight + 240);
    auto& close = Button(form, "btnClose", "&Close", PageWidth - 975, PageHeight + 240);
    form.SetCancelButton(&close);

    form.events.Load = [this, &form, &picture] {
        CenterForm(form);
        view_.GraphType = GraphTypeLine;
        view_.GraphStyle = 0;
        // The chart must be bound to its picture before the request form is shown, because
        // pressing OK there already fills and draws it.
        display_chart_.Bind(&picture);
        display_cancelled_ = false;
        // The request runs inside this handler, so the table and chart are filled before loading
        // ends. Show must not return until the request form is hidden, as the tag is read right
        // after it.
        ui::Form& request = ui::App().LoadForm(display_request_);
        request.Show(true);
        // The window is still loading here, so a cancel is only noted. close_when_cancelled
        // unloads the window once the grid or the picture gets the focus.
        if (request.tag != "OK") display_cancelled_ = true;
        form.Get<ui::Label>("lblTable").caption.clear();
        form.Get<ui::Label>("lblGraph").caption.clear();
    };
    form.events.Unload = [this](bool&) {
        // The chart is a member of DriverWindow and outlives this form, so it must let go of the
        // picture before the picture is destroyed. The request form, only hidden so far, is
        // unloaded here too.
        display_chart_.Bind(nullptr);
        if (ui::Form* request = ui::App().FindForm(display_request_)) ui::App().Unload(*request);
    };
    const auto close_when_cancelled = [this, &form] {
        if (display_cancelled_) form.Unload();
    };
    grid.events.GotFocus = close_when_cancelled;
    picture.events.GotFocus = close_when_cancelled;
    toggle.events.Click = [&form, &toggle] {
        auto& table = form.Get("pnlTable");
        auto& graph = form.Get("pnlGraph");
        // The table's visibility is the only record of which page is up, and the two pages are
        // always set to opposite values. The button's caption names the page that the next click
        // brings.
        const bool to_graph = table.visible;
        table.visible = !to_graph;
        graph.visible = to_graph;
        const bool compare = !form.caption.empty() && form.caption[0] == 'C';
        toggle.caption = to_graph ? "&Table" : "&Graph";
        // The help topics are 4500 and 4600 for a comparison's table and graph, 4700 and 4800 for
        // those of a display request.
        form.help_context_id = to_graph ? (compare ? 4600 : 4800) : (compare ? 4500 : 4700);
    };
    next.events.Click = [this, &form] {
        auto& table = form.Get("pnlTable");
        auto& graph = form.Get("pnlGraph");
        // Both pages are hidden while the request form is up, and the one that was showing comes
        // back afterwards. The tag is not tested: a cancelled request changes neither table nor
        // chart, so the earlier result simply reappears.
        const bool table_shown = table.visible;
        table.visible = false;
        graph.visible = false;
        ui::App().LoadForm(display_request_).Show(true);
        table.visible = table_shown;
        graph.visible = !table_shown;
    };
    close.events.Click = [&form] { form.Unload(); };
    copy.events.Click = [this, &grid] {
        if (!grid.HasBlock()) grid.SetSelection(0, 0, grid.max_cols(), grid.max_rows());
        const grid_block_type block = SelectedBlock(grid);
        ui::TheClipboard().SetText(
            grid.GetBlockText(block.col1, block.row1, block.col2, block.row2));
        ShowInfo("Selected Table Cells Copied to the Clipboard", ProgramTitle);
    };
    save.events.Click = [this, &grid] { SaveTableFile(grid); };
    graph_copy.events.Click = [this] {
        display_chart_.SetDrawMode(chart::kDrawModeCopy);
        ShowInfo("Graph Copied to the Clipboard", ProgramTitle);
    };
}

// ---- frmSelectSeries

void DriverWindow::DesignSelectSeries(ui::Form& form) {
    // display_tool_active_ is read when the loader runs, not when the form is designed, so the
    // list follows the tool in use at that moment.
    DesignPickList(form, true,
                   [this] { return LoadSeriesPickList(engine_, display_tool_active_); });
}

// Lets the user pick series and writes them into the request's entry, joined by commas: picking
// GDP and CPI gives "GDP,CPI". The old entry is replaced, and OK with nothing selected empties it.
// Without OK the entry is left as it was.
void DriverWindow::PickDisplaySeries(ui::Form& request) {
    ui::Form& pick = ui::App().LoadForm(SelectSeriesFormName);
    pick.Show(true);
    if (pick.tag == "OK") {
        const auto& list = pick.Get<ui::ListBox>("lstSeries");
        std::string chosen;
        for (int k = 0; k < list.list_count(); ++k)
            if (list.Selected(k)) chosen += (chosen.empty() ? "" : ",") + list.List(k);
        request.Get<ui::TextBox>("txtSeries").SetText(chosen);
    }
    if (ui::Form* shown = ui::App().FindForm(SelectSeriesFormName)) ui::App().Unload(*shown);
}

void DriverWindow::ShowDisplayTool() {
    ShowStatus("Display Series...");
    RunDisplayTool("DPSETUP;DPSERLIST;", DisplaySeriesFormName);
}

void DriverWindow::ShowCompareTool() {
    ShowStatus("Compare Series...");
    // The adjacent literals join into one command text, executed in order, so MYSIM and DRIVER are
    // opened before DPSETUP runs. Unlike the display tool's setup, this one first closes what is
    // open and clears WORK.
    RunDisplayTool(
        "Close *;Clear WORK;Open <Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> "
        "MYSIM;Open <Auto=Yes Pri=No Protect=No Multiple=No Path=''> "
        "DRIVER;DPSETUP;DPSERLIST;",
        CompareSeriesFormName);
}

// Covers the tool's whole life: setup, the window, then the clean-up. When the setup fails, it
// returns before display_tool_active_ is set and runs none of the closing commands.
void DriverWindow::RunDisplayTool(const std::string& setup, const char* request) {
    if (engine_.Execute(setup).Failed()) {
        ShowInfo("Display Setup Problem", ProgramTitle);
        ShowStatus("Ready...");
        return;
    }
    // Both members must be set before the window is loaded: its Load handler opens the form named
    // by display_request_, and the pick list and DisplayTools read the flag.
    display_request_ = request;
    display_tool_active_ = true;
    ui::App().LoadForm(DisplayToolFormName).Show(true);
    if (ui::Form* form = ui::App().FindForm(DisplayToolFormName)) ui::App().Unload(*form);
    display_tool_active_ = false;
    // The outcomes of these commands are ignored, so the status line returns to ready even if one
    // of them fails.
    engine_.Execute("CLEAR WORK; CLOSE #LISTBANK,#MODBANK;");
    engine_.Execute("CLOSE #DPBANK ;");
    ShowStatus("Ready...");
}

tool_flags_type DriverWindow::DisplayTools() const {
    tool_flags_type tools;
    tools.display = display_tool_active_;
    return tools;
}

// ---- saving a grid

grid_block_type DriverWindow::SelectedBlock(ui::Spread& grid) {
    // With nothing selected, the whole grid is selected, headings included, and this selection
    // stays visible to the user afterwards.
    if (!grid.HasBlock()) grid.SetSelection(0, 0, grid.max_cols(), grid.max_rows());
    grid_block_type block{grid.sel_col(), grid.sel_row(), grid.sel_col2(), grid.sel_row2()};
    // A -1 in either row means that the selection has no row limits, so it is widened to every row
    // with the heading row. In a grid of 10 rows, columns 2 to 3 with row -1 become rows 0 to 10.
    // Columns are treated alike below.
    if (block.row1 == -1 || block.row2 == -1) {
        block.row1 = 0;
        block.row2 = grid.max_rows();
    }
    if (block.col1 == -1 || block.col2 == -1) {
        block.col1 = 0;
        block.col2 = grid.max_cols();
    }
    return block;
}

// Returns the trimmed name, or an empty string when the user cancels. cancel_error makes the
// dialog report a cancel as an exception, which is caught here, so callers need only test for
// empty. A name of blanks counts as a cancel too.
std::string DriverWindow::AskSaveFileName(const std::string& title, const std::string& extension) {
    ui::CommonDialog dialog;
    dialog.cancel_error = true;
    dialog.default_ext = extension;
    dialog.dialog_title = title;
    dialog.file_name.clear();
    dialog.filter = SaveFileFilter(extension);
    dialog.filter_index = 1;
    dialog.flags = SaveFileFlags;
    try {
        dialog.ShowSave();
    } catch (const std::exception&) {
        return "";
    }
    return Trim(dialog.file_name);
}

void DriverWindow::SaveTableFile(ui::Spread& grid) {
    // The name is asked for first, so a cancel leaves the grid's selection unchanged;
    // SelectedBlock may alter it.
    const std::string file = AskSaveFileName("Save Table File", "PRI");
    if (file.empty()) return;
    const grid_block_type block = SelectedBlock(grid);
    cell_block_type cells;
    for (int row = block.row1; row <= block.row2; ++row) {
        std::vector<std::string>& line = cells.emplace_back();
        for (int col = block.col1; col <= block.col2; ++col)
            line.push_back(grid.GetText(col, row));
    }
    if (!WriteFileWhole(file, TableFileText(cells))) {
        ShowError("Cannot Save Table " + file, ProgramTitle);
        return;
    }
    ShowInfo("Saved " + file, ProgramTitle);
}

void DriverWindow::SaveGraphFile(chart::Chart& chart) {
    const std::string file = AskSaveFileName("Save Graph File", "WMF");
    if (file.empty()) return;
    // The metafile is written beside the old file and renamed over it only when whole.
    chart.SetImageFile(file);
    // Setting this draw mode is what writes the file, so the file name has to be given to the
    // chart beforehand.
    if (!chart.SetDrawMode(chart::kDrawModeImageFile)) {
        ShowError("Cannot Save Graph " + file, ProgramTitle);
        return;
    }
    ShowInfo("Saved " + file, ProgramTitle);
}

// ---- printing a grid

namespace {

constexpr gfx::PageSize A4{21.0, 29.7};
constexpr double PrintMargin = 72;  // an inch at 96 a inch

// The cells of a printed table: rows of texts, the heading row first, the heading column
// first in each row.
using print_rows = std::vector<std::vector<std::string>>;

// The rows in pages of `per_page` body rows, each page led by the heading row.
std::vector<print_rows> PagesOf(const print_rows& rows, std::size_t per_page) {
    // Row 0 is the heading and is repeated on each page. Eight rows with per_page 3 give pages of
    // 3, 3 and 1 body rows. The test for no pages yields one page even when only the heading
    // exists. rows must not be empty, and per_page must be at least 1 or the loop would not
    // advance.
    std::vector<print_rows> pages;
    for (std::size_t next = 1; next < rows.size() || pages.empty(); next += per_page) {
        print_rows& page = pages.emplace_back();
        page.push_back(rows.front());
        for (std::size_t r = next; r < std::min(rows.size(), next + per_page); ++r)
            page.push_back(rows[r]);
    }
    return pages;
}

// Returns false with the job's message in error as soon as a step fails. rows needs at least its
// heading row, because PagesOf takes the first row without a check.
bool PrintRows(const std::string& document, const std::string& header, const print_rows& rows,
               int first_page, int last_page, const gfx::PrintDestination& destination,
               std::string& error) {
    gfx::PrintJob job;
    const auto failed = [&job, &error] {
        error = job.Error();
        return false;
    };
    // The first page is opened before the layout is worked out, because measuring text needs a
    // page's canvas. The page loop below therefore starts no page on its first round.
    if (!job.StartDocument(document, destination) || !job.StartPage(A4)) return failed();
    gfx::Canvas* canvas = job.PageCanvas();
    gfx::TextStyle style;
    style.face = "Arial";
    style.size_points = 9;
    const double page_width = A4.width_cm / 2.54 * gfx::kScreenDpi - 2 * PrintMargin;
    const double page_height = A4.height_cm / 2.54 * gfx::kScreenDpi - 2 * PrintMargin;
    // Column widths from the widest text of each column, shrunk to fit the page's width.
    gfx::TextStyle bold = style;
    bold.bold = true;
    // All cells are measured in bold, the style of the headings, so one width serves both headings
    // and values in a column.
    canvas->SetTextStyle(bold);
    std::vector<double> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Rows may differ in length, so the widths grow to match the longest row seen.
            if (widths.size() <= c) widths.resize(c + 1, 0);
            widths[c] =
                std::max(widths[c], canvas->MeasureText(ui::FromModelText(row[c])).width + 12);
        }
    double total = 0;
    for (double w : widths)
        total += w;
    // A table 1.25 times the page's width is scaled by 0.8, which turns 9 points into 7.2. The
    // scale never goes below 0.5, that is 4.5 points, and a table that already fits is not
    // enlarged.
    const double scale = total > page_width ? std::max(0.5, page_width / total) : 1.0;
    style.size_points *= scale;
    bold.size_points *= scale;
    const double line = style.size_points * gfx::kScreenDpi / 72 * 1.4;
    // Three lines are set aside: two for the header and its gap, one for the heading row. If 50.6
    // lines fit the page, 47 body rows are used. The minimum of 1 is what PagesOf needs to
    // advance.
    const auto per_page = static_cast<std::size_t>(std::max(1.0, page_height / line - 3));
    const std::vector<print_rows> pages = PagesOf(rows, per_page);
    // The asked range is fitted to the pages that exist. With five pages, 0 to 1000 becomes 1 to
    // 5, and 4 to 2 becomes page 4 alone, since the end cannot come before the start.
    const int from = std::clamp(first_page, 1, static_cast<int>(pages.size()));
    const int to = std::clamp(last_page, from, static_cast<int>(pages.size()));
    for (int p = from; p <= to; ++p) {
        if (p != from && !job.StartPage(A4)) return failed();
        // The canvas is fetched anew for each page and the style set again on it, so nothing
        // depends on the previous page's canvas.
        canvas = job.PageCanvas();
        double y = PrintMargin;
        canvas->SetTextStyle(bold);
        canvas->Text({PrintMargin, y}, ui::FromModelText(header));
        y += 2 * line;
        bool heading = true;
        for (const auto& row : pages[static_cast<std::size_t>(p - 1)]) {
            double x = PrintMargin;
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Headings to the left in bold, values to the right.
                const bool label = heading || c == 0;
                gfx::TextStyle cell = label ? bold : style;
                cell.anchor = label ? gfx::TextAnchor::top_left : gfx::TextAnchor::top_right;
                canvas->SetTextStyle(cell);
                const double w = widths[c] * scale;
                // Labels are anchored at the left edge of their column and values at its right
                // edge, each 3 in from the border; the widths above include 12 for such spacing.
                canvas->Text({label ? x + 3 : x + w - 3, y}, ui::FromModelText(row[c]));
                x += w;
            }
            heading = false;
            y += line;
        }
        if (!job.EndPage()) return failed();
    }
    if (!job.EndDocument()) return failed();
    return true;
}

}  // namespace

void DriverWindow::PrintTable(ui::Spread& grid) {
    ui::CommonDialog dialog;
    dialog.cancel_error = true;
    dialog.flags = 0;
    dialog.print.max_page = 20;
    try {
        dialog.ShowPrinter();
    } catch (const std::exception&) {
        return;
    }
    gfx::PrintDestination destination;
    if (dialog.print.to_file) {
        ui::CommonDialog save;
        save.dialog_title = "Print to File";
        save.filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
        save.default_ext = "pdf";
        save.flags = ui::FileOverwritePrompt | ui::FilePathMustExist;
        save.ShowSave();
        // For this second dialog a cancel is read from cancelled() after the call, and the print
        // is then dropped without a message.
        if (save.cancelled() || save.file_name.empty()) return;
        destination.file = save.file_name;
    } else {
        destination.queue = dialog.print.destination;
    }
    // Only up to the last cell that holds data.
    int last_col = 0, last_row = 0;
    // Headings are left out of the search, so a column with only a heading does not count. If no
    // cell holds data, both limits stay 0 and the printed table is just the corner cell.
    for (int row = 1; row <= grid.max_rows(); ++row)
        for (int col = 1; col <= grid.max_cols(); ++col)
            if (!grid.GetText(col, row).empty()) {
                last_col = std::max(last_col, col);
                last_row = std::max(last_row, row);
            }
    grid_block_type block{1, 1, last_col, last_row};
    // The large last page stands for "to the end", as PrintRows lowers it to the real page count.
    int first_page = 1, last_page = 1 << 20;
    // Range 1 prints the selection and range 2 a span of pages. When range 1 is asked for with
    // nothing selected, neither branch applies and all the data is printed.
    if (dialog.print.range == 1 && grid.HasBlock()) {
        block = SelectedBlock(grid);
        // The heading row and column are added to the output in any case, so a selection that
        // includes them is moved to start at 1 to avoid printing them twice.
        block.col1 = std::max(1, block.col1);
        block.row1 = std::max(1, block.row1);
    } else if (dialog.print.range == 2) {
        first_page = dialog.print.from_page;
        last_page = dialog.print.to_page;
    }
    print_rows rows;
    // Row 0 always goes first, because PrintRows takes the first row as the heading of each page.
    // A selection of rows 5 to 7 yields rows 0, 5, 6 and 7, each led by its cell from column 0.
    for (int row = 0; row <= block.row2; ++row) {
        if (row != 0 && row < block.row1) continue;
        auto& line = rows.emplace_back();
        line.push_back(grid.GetText(0, row));
        for (int col = block.col1; col <= block.col2; ++col)
            line.push_back(grid.GetText(col, row));
    }
    std::string error;
    if (!PrintRows("Display Series", session_.current().Label, rows, first_page, last_page,
                   destination, error))
        ShowError("Error During Print\r\n" + error, ProgramTitle);
}

}  // namespace quorin::modeldrv
