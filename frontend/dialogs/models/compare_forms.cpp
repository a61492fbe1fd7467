// CompareTool and its two partner dialogs: two versions of one series side by side with their
// difference, percentage difference, the engine's COMPARE statistics and a line chart. The
// solution dialog (CompareSolu) compares a model's baseline and solution; the equation dialog
// (CompareActPred) compares actual and predicted values and puts the engine's solve versions
// back when the window closes.
#include <cstdlib>
#include <memory>

#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/models/model_dialogs.h"
#include "frontend/dialogs/models/result_forms.h"
#include "frontend/dialogs/models/result_windows.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Also the least width the grid's MouseUp handler accepts for the name column.
constexpr int NameColumnWidth = 1650;
constexpr int RowHeight = 225;

// The compare window carries its mode in its caption: CompareActPredCaption means actual against
// predicted, and every other caption counts as baseline against solution. Changing the caption
// therefore changes which partner opens, the help topic and the row selection.
bool ActualMode(const ui::Form& tool) {
    return tool.caption == CompareActPredCaption;
}

const char* PartnerOf(const ui::Form& tool) {
    return ActualMode(tool) ? CompareActPredFormName : CompareSoluFormName;
}

// Both loops run over the grid's current counts, so this has to be called again whenever rows or
// columns are set anew, as FillCompareWindow does after a fetch.
void ApplyCompareLayout(ui::Grid& grid) {
    grid.SetColWidth(0, NameColumnWidth);
    for (int c = 1; c < grid.cols(); ++c) {
        grid.SetColWidth(c, 1000);
        grid.SetColAlignment(c, 1);  // right-aligned
    }
    for (int r = 0; r < grid.rows(); ++r)
        grid.SetRowHeight(r, RowHeight);
}

// The compare window's grid, label and chart filled from a fetch; `corner` goes to cell (0,0).
void FillCompareWindow(const CompareFetch& fetch, const std::string& statistics,
                       const std::string& corner, const std::string& title,
                       const std::string& legend1, const std::string& legend2) {
    ui::Form* tool = ui::App().FindForm(CompareToolFormName);
    // Without a compare window there is nothing to fill; the partner dialog still closes as
    // accepted.
    if (tool == nullptr) return;
    auto& grid = tool->Get<ui::Grid>("MyGrid");
    const std::vector<std::string> lines = SplitLines(fetch.table);
    // The clip text includes the heading row and the name column, so the fixed counts drop to 0
    // while the block from (0,0) to the last cell is selected and written. They go back to 1 only
    // once the text is in.
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    grid.SetRows(5);
    grid.SetCols(fetch.columns);
    grid.SetRow(0);
    grid.SetCol(0);
    // Row 4 is the last of the five rows; with the column selection below, the block covers the
    // whole grid. The selection must be complete before SetClip, which writes into it.
    grid.SetRowSel(4);
    grid.SetColSel(fetch.columns - 1);
    grid.SetClip(CompareGridText(fetch));
    ApplyCompareLayout(grid);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    // Replaces whatever the clip text left in the corner: the solution dialog passes the model
    // name, the equation dialog an empty string.
    grid.SetTextMatrix(0, 0, corner);
    // The column count includes the name column, so with 9 columns the periods sit in columns 1 to
    // 8 and last is 8.
    const int last = fetch.columns - 1;
    const std::string first_code = grid.TextMatrix(0, 1), last_code = grid.TextMatrix(0, last);
    // This caption is also the sign that a comparison has been shown: ShowPartner closes the
    // window while it is empty.
    tool->Get("lblCompareOutput").caption = statistics;
    chart::Chart& chart = CompareChart(*tool);
    chart.Reset();
    chart.SetSetCount(2);
    chart.SetKind(chart::ChartKind::line, 0);
    chart.SetTitle(title);
    chart.SetLegend(0, legend1);
    chart.SetLegend(1, legend2);
    std::string data;
    // Grid rows 1 and 2 become the chart's two sets, with tabs between periods and a line end
    // after each set. Three periods holding 1, 2 and 3 give "1\t2\t3\r\n". The values are the cell
    // texts, so the chart draws what the grid shows.
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= last; ++c)
            data += (c > 1 ? "\t" : "") + grid.TextMatrix(r, c);
        data += "\r\n";
    }
    chart.SetData(data);
    chart.SetBottomTitle(first_code + " - " + last_code);
    chart.Draw();
    grid.SetRow(1);
    grid.SetCol(1);
    // Leaves the period cells selected: only the first series' row when comparing actual with
    // predicted, both series' rows when comparing baseline with solution.
    grid.SetRowSel(ActualMode(*tool) ? 1 : 2);
    grid.SetColSel(last);
}

void Warn(const ui::Form& form, const std::string& text) {
    Box(text, form.caption, platform::BoxIconWarning);
}

// Shows the error and moves the focus to the box that needs an entry. The result is the constant
// false; the OK handlers ignore it and return by themselves.
bool Refuse(ui::Form& form, const std::string& text, const std::string& box) {
    Box(text, form.caption, platform::BoxIconError);
    Focus(form, box);
    return false;
}

int ReportDecimals(DialogEnvironment& env) {
    const SettingsList list = ReadSettingsList(env.session, "Report");
    // Two decimals apply when the engine gives no Report settings.
    return list.empty() ? 2 : list.Integer(4);
}

// General...: the decimals of the general options after their OK.
void AskDecimals(DialogEnvironment& env, int& decimals) {
    // The options dialog is reached through a port, so without the port or its slots the decimals
    // stay as they are.
    if (!env.ports.show_general_options || env.ports.slots == nullptr) return;
    env.ports.show_general_options(*env.ports.slots);
    // The answer is read from the options form itself, which must still be loaded and tagged "OK"
    // after the call. In any other case the old decimals stand. Text that does not start with a
    // number becomes 0, as atoi defines it.
    ui::Form* options = ui::App().FindForm("SetGenOptions");
    if (options != nullptr && options->loaded() && options->tag == "OK" &&
        options->Find("txtDecimals") != nullptr)
        decimals = std::atoi(Text(*options, "txtDecimals").c_str());
}

// A name box: no blanks, and 15 characters at most unless some are selected.
void LimitNameBox(ui::Form& form, const std::string& name) {
    auto& box = form.Get<ui::TextBox>(name);
    box.events.KeyPress = [&box](int& ascii) {
        // Code 8 is Backspace, which must keep working in a full box. With 15 characters and
        // nothing selected a further letter is refused; with some of them selected it is let
        // through, since typing replaces the selection.
        const bool full = box.text().size() >= 15 && box.sel_length() == 0 && ascii != 8;
        if (ascii == ' ' || full) {
            // Setting the code to 0 swallows the key before it reaches the box.
            ascii = 0;
            ui::Beep();
        }
    };
}

std::string FetchFailureText(CompareFailure failure, bool actual) {
    switch (failure) {
        case CompareFailure::Export:
            return "Error occurred retrieving requested Series.";
        case CompareFailure::TooFewLines:
            return actual ? "Required Series Not Found."
                          : "Requested Series Not Found.  Please Re-Solve the Model.";
        case CompareFailure::TooFewColumns:
            return actual ? "Insufficient data was found.\r\nAt least 2 periods are required."
                          : "Insufficient data was found for requested Series.\r\n"
                            "At least 2 periods are required.";
        case CompareFailure::Difference:
            return "Error occurred retrieving Difference values.";
        case CompareFailure::Percent:
            return "Error occurred retrieving % Difference values.";
        case CompareFailure::None:
            // The OK handlers ask for a text only after a real failure, so the empty string below
            // is not shown by them.
            break;
    }
    return "";
}

// "Set Solve Baseline", "Set Solve Solution" and "Compare": false after the first failure's box.
bool RunCompareCommands(DialogEnvironment& env, ui::Form& form, const std::string& baseline,
                        const std::string& solution, const std::string& series,
                        std::string& output) {
    // Order matters: Compare names only the series and relies on the two versions set just before
    // it. A failure at a later step leaves the earlier settings in the engine.
    if (!Run(env, "Set Solve Baseline " + baseline + ";", 0)) {
        Warn(form, "Could not Set Solve Baseline.");
        return false;
    }
    if (!Run(env, "Set Solve Solution " + solution + ";", 0)) {
        Warn(form, "Could not Set Solve Solution.");
        return false;
    }
    // Only this command's output is collected; CompareStatistics later turns it into the text of
    // the compare window.
    if (!Run(env, "Compare " + series + ";", 0, &output)) {
        Warn(form, "Compare command failed.");
        return false;
    }
    return true;
}

// ---- CompareSolu

struct SoluState {
    // The baseline and solution start as the engine's current ones and are replaced once OK finds
    // every box filled; Cancel writes them back into the boxes.
    std::string model_text, baseline, solution;
    // Stays -1 until an OK passes the entry checks, so that Cancel has no list entry to reselect
    // before then.
    int series_index = -1;
    int decimals = 2;
    // Lets LostFocus skip the engine call when the model box was left without a change.
    bool model_changed = false;
};

// Refills the series list from the engine for the model in the box. The list is emptied first, so
// a failed call or a model with no endogenous series leaves it empty rather than showing another
// model's names.
void FillEndogenousList(DialogEnvironment& env, ui::Form& form) {
    auto& list = form.Get<ui::ComboBox>("cboSeries");
    list.Clear();
    SplitModelBox(form, "txtModel", "txtVersion");
    const std::string model = Text(form, "txtModel");
    std::int16_t count = 0, status = 0;
    const std::string text = ServerEnumList(env.session, model + ".ENDOGENOUS", count, status);
    // A failed call is passed over without a message; the box below is only for a model the engine
    // answered for with a count of 0.
    if (status != 0) return;
    if (count == 0) {
        Box("Model " + model + " contains no Endogenous Series.\r\nPlease select another Model.",
            form.caption, platform::BoxIconError);
        return;
    }
    for (const std::string& name : SplitNames(text))
        list.AddItem(name);
    if (list.list_count() > 0) list.SetListIndex(0);
}

// Checks the entries, fetches the values, runs the engine commands, fills the compare window and
// hides the dialog, in that order. Each failure shows its box and returns with the dialog still
// open, so the user can correct the entry and press OK again.
void CompareSoluOk(DialogEnvironment& env, ui::Form& form, SoluState& state) {
    // The dot is added even when both boxes are blank, so the emptiness test below has to look at
    // the box and not at this text.
    state.model_text = Text(form, "txtModel") + "." + Text(form, "txtVersion");
    if (Text(form, "txtModel").empty()) {
        Refuse(form, "Please enter a Model Name.", "txtModel");
        return;
    }
    auto& list = form.Get<ui::ComboBox>("cboSeries");
    if (Trim(list.text()).empty()) {
        Refuse(form, "A Series Name is required.", "cboSeries");
        return;
    }
    if (Text(form, "txtBaseline").empty()) {
        Refuse(form, "Baseline Version Name is required.", "txtBaseline");
        return;
    }
    if (Text(form, "txtSolution").empty()) {
        Refuse(form, "Solution Version Name is required.", "txtSolution");
        return;
    }
    const std::string s = UpperCase(Trim(list.text()));
    const std::string b = UpperCase(Text(form, "txtBaseline"));
    const std::string l = UpperCase(Text(form, "txtSolution"));
    // Kept from here on for Cancel, even if the fetch below fails.
    state.series_index = list.list_index();
    state.baseline = b;
    state.solution = l;
    // For series GDP with versions BASE and SIM this is "GDP.BASE-GDP.SIM", and the percentage is
    // "100.0 * (GDP.BASE-GDP.SIM) / GDP.BASE". A baseline of 200 and a solution of 190 give 10 and
    // 5 percent: positive means the solution lies below the baseline.
    const std::string diff = s + "." + b + "-" + s + "." + l;
    CompareFetch fetch;
    const CompareFailure failure =
        FetchCompare(env.session, s + "." + b, s + "." + l, diff,
                     "100.0 * (" + diff + ") / " + s + "." + b, state.decimals, fetch);
    if (failure != CompareFailure::None) {
        Warn(form, FetchFailureText(failure, false));
        return;
    }
    std::string output;
    // Runs only after a successful fetch, so a series that cannot be fetched leaves the engine's
    // solve versions untouched.
    if (!RunCompareCommands(env, form, b, l, s, output)) return;
    const std::string model = state.model_text;
    FillCompareWindow(fetch, CompareStatistics(output), "Model:" + model,
                      "Model: " + model + "  -  " + s + "." + b + "  &  " + s + "." + l, b, l);
    // Hiding instead of unloading keeps the entries and the state for the next time Next is
    // pressed, and hands control back to ShowPartner.
    form.tag = "OK";
    form.Hide();
}

void DesignCompareSolu(ui::Form& form, DialogEnvironment& env) {
    // The handlers hold shared copies of the state, so it lives as long as they do, across
    // repeated hiding and showing of the dialog.
    auto state = std::make_shared<SoluState>();
    form.caption = CompareSoluCaption;
    form.border_style = 3;
    form.Resize(6000, 3900);
    auto& model = EqFrame(form, "fraModel", "Model", 120, 60, 5700, 1200);
    EqBox(form, "txtModel", "&Name:", 120, 300, 1800, &model, 900);
    EqBox(form, "txtVersion", "&Version:", 120, 720, 1800, &model, 900);
    EqButton(form, "btnIndex", "&Index...", 4200, 300, &model);
    Place<ui::Label>(form, ControlKind::Label, "lblSeries", 120, 1440, 1800, 285, "&Series Name:");
    Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboSeries", 2000, 1400, 2000, 315);
    EqBox(form, "txtBaseline", "&Baseline Version:", 120, 1880, 2000, nullptr, 1800);
    EqBox(form, "txtSolution", "Sol&ution Version:", 120, 2320, 2000, nullptr, 1800);
    auto& ok = EqButton(form, "btnOK", "OK", 4560, 1400);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 4560, 1880);
    cancel.SetCancel(true);
    auto& general = EqButton(form, "btnGenOptions", " &General...", 4560, 2360);
    for (const char* box : {"txtModel", "txtBaseline", "txtSolution"})
        LimitNameBox(form, box);
    form.Get("txtModel").events.Change = [state] { state->model_changed = true; };
    form.Get("txtModel").events.LostFocus = [&form, &env, state] {
        SplitModelBox(form, "txtModel", "txtVersion");
        if (!state->model_changed) return;
        // Cleared before the list is filled, so that losing the focus again meanwhile, as when the
        // message box opens, does not start a second fill.
        state->model_changed = false;
        if (Text(form, "txtModel").empty())
            form.Get<ui::ComboBox>("cboSeries").Clear();
        else
            FillEndogenousList(env, form);
    };
    form.Get("btnIndex").events.Click = [&form, &env] {
        // Starts from a fresh request, so no setting of an earlier selection carries over.
        env.selector = SelectorRequest{};
        env.selector.kind = 6;
        env.selector.bank_scope = 0;
        env.selector.flags = 12;
        // An empty name stands for both a missing picker and a choice not made; either way the box
        // and the list stay as they are.
        const std::string name = env.pick ? env.pick(env.selector) : "";
        if (!name.empty()) {
            SetText(form, "txtModel", name);
            FillEndogenousList(env, form);
        }
        Focus(form, "txtModel");
    };
    general.events.Click = [&env, state] { AskDecimals(env, state->decimals); };
    ok.events.Click = [&form, &env, state] { CompareSoluOk(env, form, *state); };
    // The dialog is hidden first and its boxes are put back afterwards, so the next showing starts
    // from the stored entries.
    cancel.events.Click = [&form, state] {
        Focus(form, "txtModel");
        form.tag = "Cancel";
        form.Hide();
        SetText(form, "txtModel", state->model_text);
        auto& list = form.Get<ui::ComboBox>("cboSeries");
        // The list may have been refilled for another model since the last OK, so the stored index
        // is checked against the present count.
        if (list.list_count() > 0 && state->series_index >= 0 &&
            state->series_index < list.list_count())
            list.SetListIndex(state->series_index);
        SetText(form, "txtBaseline", state->baseline);
        SetText(form, "txtSolution", state->solution);
        // Comes last because writing the model box above can itself raise Change and set the flag.
        state->model_changed = false;
    };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = 17700;
        state->decimals = ReportDecimals(env);
        const SettingsList model_list = ReadSettingsList(env.session, "Model");
        // The model settings supply the starting name and version; with no settings the boxes stay
        // blank and no series list is requested.
        if (!model_list.empty()) {
            SetText(form, "txtModel", Trim(model_list.Text(3)));
            SetText(form, "txtVersion", Trim(model_list.Text(2)));
            SplitModelBox(form, "txtModel", "txtVersion");
        }
        if (!Text(form, "txtModel").empty()) FillEndogenousList(env, form);
        // Filling the box from the settings is not an edit by the user, so the first LostFocus
        // should not ask the engine again.
        state->model_changed = false;
        std::int16_t status = 0;
        // The engine's current solve versions are the proposed entries. An answer with a failing
        // status is dropped, which leaves the box blank for the user to fill in. The state gets
        // the same values, so Cancel returns to them.
        state->baseline = AskEngine(env, "CURRENT SOLVE BASELINE", status);
        if (status != 0) state->baseline.clear();
        state->solution = AskEngine(env, "CURRENT SOLVE SOLUTION", status);
        if (status != 0) state->solution.clear();
        SetText(form, "txtBaseline", state->baseline);
        SetText(form, "txtSolution", state->solution);
    };
}

// ---- CompareActPred

struct ActPredState {
    // What Cancel writes back: the values proposed at load, then those of the latest OK that found
    // every box filled.
    std::string series, actual, predicted;
    std::string solve_baseline, solve_solution;  // the engine's, put back at unload
    int decimals = 2;
};

// Follows the same steps as CompareSoluOk but has no model to check, and it passes an empty corner
// text. The actual version takes the baseline's place and the predicted one the solution's, both
// in the fetch and in the engine commands.
void CompareActPredOk(DialogEnvironment& env, ui::Form& form, ActPredState& state) {
    if (Text(form, "txtSeries").empty()) {
        Refuse(form, "A Series Name is required.", "txtSeries");
        return;
    }
    if (Text(form, "txtBaseline").empty()) {
        Refuse(form, "Actual Version Name is required.", "txtBaseline");
        return;
    }
    if (Text(form, "txtSolution").empty()) {
        Refuse(form, "Predicted Version Name is required.", "txtSolution");
        return;
    }
    const std::string s = UpperCase(Text(form, "txtSeries"));
    const std::string a = UpperCase(Text(form, "txtBaseline"));
    const std::string p = UpperCase(Text(form, "txtSolution"));
    state.series = s;
    state.actual = a;
    state.predicted = p;
    // Actual minus predicted: 50 against 45 gives 5, and 10 percent of the actual value. A
    // prediction that is too high shows as negative.
    const std::string diff = s + "." + a + "-" + s + "." + p;
    CompareFetch fetch;
    const CompareFailure failure =
        FetchCompare(env.session, s + "." + a, s + "." + p, diff,
                     "(" + diff + ") * 100.0 / " + s + "." + a, state.decimals, fetch);
    if (failure != CompareFailure::None) {
        Warn(form, FetchFailureText(failure, true));
        return;
    }
    std::string output;
    if (!RunCompareCommands(env, form, a, p, s, output)) return;
    FillCompareWindow(fetch, CompareStatistics(output), "", s + "." + a + "  &  " + s + "." + p, a,
                      p);
    form.tag = "OK";
    form.Hide();
}

void DesignCompareActPred(ui::Form& form, DialogEnvironment& env) {
    auto state = std::make_shared<ActPredState>();
    form.caption = CompareActPredCaption;
    form.border_style = 3;
    form.Resize(5700, 2400);
    EqBox(form, "txtSeries", "&Series Name:", 120, 180, 1900, nullptr, 1800);
    EqButton(form, "btnIndex", "&Index...", 4200, 1560);
    EqBox(form, "txtBaseline", "&Actual Version:", 120, 620, 1900, nullptr, 1800);
    EqBox(form, "txtSolution", "&Predicted Version:", 120, 1060, 1900, nullptr, 1800);
    auto& ok = EqButton(form, "btnOK", "OK", 4200, 120);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 4200, 600);
    cancel.SetCancel(true);
    auto& general = EqButton(form, "btnGenOptions", " &General...", 4200, 1080);
    for (const char* box : {"txtSeries", "txtBaseline", "txtSolution"})
        LimitNameBox(form, box);
    form.Get("btnIndex").events.Click = [&form, &env] {
        env.selector = SelectorRequest{};
        env.selector.kind = 2;
        env.selector.bank_scope = 0;
        env.selector.flags = 8;
        const std::string name = env.pick ? env.pick(env.selector) : "";
        if (!name.empty()) SetText(form, "txtSeries", name);
        Focus(form, "txtSeries");
    };
    general.events.Click = [&env, state] { AskDecimals(env, state->decimals); };
    ok.events.Click = [&form, &env, state] { CompareActPredOk(env, form, *state); };
    cancel.events.Click = [&form, state] {
        Focus(form, "txtSeries");
        form.tag = "Cancel";
        form.Hide();
        SetText(form, "txtSeries", state->series);
        SetText(form, "txtBaseline", state->actual);
        SetText(form, "txtSolution", state->predicted);
    };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = 17800;
        state->decimals = ReportDecimals(env);
        std::int16_t status = 0;
        std::string equation = AskEngine(env, "CURRENT EQUATION NAME", status);
        if (status != 0) equation.clear();
        // Only the part before the first dot is the series name: "SALES.FIT" gives "SALES". With
        // no dot, find returns npos and substr keeps the whole name.
        state->series = Trim(equation.substr(0, equation.find('.')));
        // A fixed proposal for the predicted version; the user can overwrite it.
        state->predicted = "PREDICT";
        state->actual = AskEngine(env, "CURRENT SERIES VERSION", status);
        if (status != 0) state->actual.clear();
        SetText(form, "txtSeries", state->series);
        SetText(form, "txtBaseline", state->actual);
        SetText(form, "txtSolution", state->predicted);
        // Read at load, before OK can run the Set Solve commands, so these are the versions in
        // force before this dialog changed anything.
        state->solve_baseline = AskEngine(env, "CURRENT SOLVE BASELINE", status);
        if (status != 0) state->solve_baseline.clear();
        state->solve_solution = AskEngine(env, "CURRENT SOLVE SOLUTION", status);
        if (status != 0) state->solve_solution.clear();
    };
    // Hiding the dialog does not bring this about; it runs when the compare window unloads its
    // partners. So the engine keeps the compared versions between two comparisons and gets its own
    // back at the end.
    form.events.Unload = [&form, &env, state](bool&) {
        // An empty name means the engine gave none at load, so there is nothing to put back. A
        // failed restore only warns: the second one is still tried and the unload goes on.
        if (!state->solve_baseline.empty() &&
            !Run(env, "SET SOLVE BASELINE " + state->solve_baseline + ";", 3))
            Warn(form, "Could not Restore Solve Baseline.");
        if (!state->solve_solution.empty() &&
            !Run(env, "SET SOLVE SOLUTION " + state->solve_solution + ";", 3))
            Warn(form, "Could not Restore Solve Solution.");
        if (env.ports.slots != nullptr) env.ports.slots->Clear();
    };
}

// ---- CompareTool

void ShowPartner(ui::Form& tool) {
    // The partner stays loaded between calls, so pressing Next finds the earlier entries still in
    // place.
    ui::Form& partner = ui::App().LoadForm(PartnerOf(tool));
    partner.Show(true);
    // Still empty after the partner closes means that no comparison has been filled in, so
    // cancelling the first request closes the window too. After an earlier success the old
    // statistics are still there, and cancelling just returns to the old comparison.
    if (tool.Get("lblCompareOutput").caption.empty()) {
        ui::App().Unload(tool);
        return;
    }
    Focus(tool, "MyGrid");
}

void DesignCompareTool(ui::Form& form, DialogEnvironment& env) {
    // Solution mode is the default; for the equation comparison the caption has to be changed
    // before the window is first activated, because Activate picks the partner from it.
    form.caption = CompareSoluCaption;
    form.Resize(9600, 7200);
    auto& frame = EqFrame(form, "fraCompareStats", "", 120, 60, 9300, 2000);
    Place<ui::Label>(form, ControlKind::Label, "lblCompareOutput", 120, 240, 9060, 1680, "",
                     &frame);
    auto& grid_panel =
        Place<ui::Control>(form, ControlKind::Frame, "pnlGrid", 120, 2120, 9300, 1400);
    auto& grid =
        Place<ui::Grid>(form, ControlKind::Grid, "MyGrid", 0, 0, 9300, 1400, "", &grid_panel);
    grid.SetRows(5);
    grid.SetCols(8);
    ApplyCompareLayout(grid);
    // Undoes resizing by mouse. A name column dragged to 1200 goes back to 1650, while one widened
    // to 2000 stays. Rows return to the standard height whichever way they were dragged. One
    // repair per release is enough, as one drag changes one size.
    grid.events.MouseUp = [&grid](int, int, int, int) {
        if (grid.ColWidth(0) < NameColumnWidth) {
            grid.SetColWidth(0, NameColumnWidth);
            return;
        }
        for (int r = 0; r < grid.rows(); ++r)
            if (grid.RowHeight(r) != RowHeight) {
                grid.SetRowHeight(r, RowHeight);
                return;
            }
    };
    auto& graph_panel =
        Place<ui::Control>(form, ControlKind::Frame, "pnlGraphDisplay", 120, 3580, 7600, 3300);
    auto& picture = Place<ui::PictureBox>(form, ControlKind::PictureBox, "MyGraph", 0, 0, 7600,
                                          3300, "", &graph_panel);
    picture.back_color = ui::Rgb(255, 255, 255);
    // Ties the chart to this picture for as long as the form is loaded; the Unload handler drops
    // it again with ForgetResultChart.
    BindResultChart(form, picture);
    auto& next = EqButton(form, "btnNext", "&Next...", 7900, 3600);
    next.SetDefault(true);
    auto& close = EqButton(form, "btnClose", "Close", 7900, 4080);
    close.SetCancel(true);
    AddChartButtons(form, env, 7900, 4800, [&form] { Focus(form, "MyGrid"); });
    next.events.Click = [&form] { ShowPartner(form); };
    close.events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        ApplyResultGraphSettings(form, env);
    };
    form.events.Activate = [&form] {
        // The first display: the partner asks at once; cancelling it closes the window.
        if (form.tag == "shown") return;
        // Set before the partner is shown, because the window is activated again when the partner
        // closes and would otherwise ask a second time.
        form.tag = "shown";
        // Chosen here and not while the form is built, since the mode is known only once the
        // caption is final. The numbers match those the two partner dialogs set for themselves.
        form.help_context_id = ActualMode(form) ? 17800 : 17700;
        ShowPartner(form);
    };
    form.events.Unload = [&form](bool&) {
        // The partners are merely hidden after OK or Cancel, so they must be unloaded here. For
        // the equation dialog this is also what triggers the restoring of the engine's solve
        // versions.
        for (const char* name : {CompareSoluFormName, CompareActPredFormName})
            if (ui::Form* partner = ui::App().FindForm(name); partner && partner->loaded())
                ui::App().Unload(*partner);
        ForgetResultChart(form);
    };
}

}  // namespace

// Stores only the builders, each of which runs when its form is created. They and the handlers
// they install hold the environment by reference, so it must outlive the forms.
void RegisterCompareForms(DialogEnvironment& env) {
    ui::App().RegisterForm(CompareToolFormName,
                           [&env](ui::Form& form) { DesignCompareTool(form, env); });
    ui::App().RegisterForm(CompareSoluFormName,
                           [&env](ui::Form& form) { DesignCompareSolu(form, env); });
    ui::App().RegisterForm(CompareActPredFormName,
                           [&env](ui::Form& form) { DesignCompareActPred(form, env); });
}

}  // namespace quorin::frontend::dialogs
