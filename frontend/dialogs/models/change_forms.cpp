// ChangeTool and its dialog ChangeSolu: one variable of a solved model changed period by
// period against its baseline, kept in the temporary series _CHANGE._TEMP while the user
// works, and written back by Update with a re-solve or as an add-factor series.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "client/srv_dialog_words.h"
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

// Also the floor that the grid's MouseUp handler enforces for column 0: a label column dragged
// narrower than this is put back to it.
constexpr int LabelWidth = 1740;
// The height FillTool gives each of the six rows, and the value MouseUp compares against to find a
// row the user has dragged.
constexpr int ChangeRowHeight = 225;
// Page Up and Page Down, navigation keys of the grid the layer itself does not act on.
constexpr int KeyPageUp = 33;
constexpr int KeyPageDown = 34;
// Indexed by ChangeChoice::type, so the order must stay 0, 1, 2 as returned by TypeOf. The option
// button names in DesignChangeSolu follow the same order, because Cancel picks the button to set
// by this number.
constexpr const char* TypeLabels[] = {"Endogenous", "Exogenous", "Add Factor"};

// What the dialog remembers between shows and hands the tool after an accepted choice.
struct ChangeChoice {
    // Built by AcceptChoice from the two model boxes. It stays empty until a choice has been
    // accepted, and the Cancel handler takes empty to mean there is no series list to refill.
    std::string model_text;  // "NAME.VERSION", upper case
    std::string series, baseline, change;
    // Default versions asked from the engine when the dialog loads and overwritten by accepted
    // choices. An add-factor choice replaces only add_version and the other types replace only the
    // solve pair, so switching the type brings back the versions that belong to it.
    std::string solve_baseline, solve_solution, add_version;
    int type = 0;  // 0 endogenous, 1 exogenous, 2 add factor
    // series_index is -1 when the name was typed and no list entry is selected. transform and
    // method are positions in TransformWords and ChangeMethodWords; the combo boxes are filled
    // from those arrays in order, so a list index can be stored here directly.
    int series_index = -1, transform = 0, method = 0;
    // Set by each change of the model box and tested when the box loses focus, so the engine is
    // asked for the series list once per edit and not on each visit to the box.
    bool model_changed = false;
    // Of the last accepted choice: the frequency and range of the baseline export.
    std::int32_t frequency = 0, first = 0, last = 0;
    // Texts as the server returned them, cut into grid cells only by FillTool. baseline_table
    // holds the period line and the baseline line; the other three hold one row each.
    std::string baseline_table, change_line, baseline_transform, change_transform;
};

// The tool's own state.
struct ChangeState {
    // The dialog writes into this same object through ToolState, so an accepted choice replaces at
    // once what Update, FillTool and the chart read.
    ChangeChoice choice;
    int decimals = 2;
    // The current and the previous cell; the grid's reports move them while tracking is on.
    int row = 5, column = 1;
    // Where the cell was before its last tracked move. A click on a header moves the current cell
    // too, and the MouseDown handler needs this pair to go back.
    int prev_row = 5, prev_col = 1;
    // Off while code moves the grid itself. RowColChange then returns at once, so half-finished
    // moves, such as after SetRow but before SetCol, never reach row and column.
    bool tracking = false;
    bool navigating = false;  // the key that moved the grid was a navigation key
    // The edit box is compared with this text to decide whether there is anything to apply. It has
    // to be brought up to date before focus leaves the box, or LostFocus would apply the same
    // value a second time.
    std::string committed;    // the change value as last committed in the edit box
    // True once the engine has accepted a command that writes the temporary series. CloseTool and
    // the Unload handler delete the series only while this is set, and clear it so the second of
    // them does nothing.
    bool temp_exists = false;
    // False until the first FillTool. The edit, reset and grid handlers check it, since before
    // that the grid has neither series values nor a range behind its columns.
    bool filled = false;
};

// The index needs no range check because AcceptChoice turns -1 into 0 and the tool's list handler
// ignores negative indexes. Transform below rests on the same rule.
std::string Method(const ChangeState& s) {
    return ChangeMethodWords[static_cast<std::size_t>(s.choice.method)];
}
std::string Transform(const ChangeState& s) {
    return TransformWords[static_cast<std::size_t>(s.choice.transform)];
}

void Warn(const ui::Form& form, const std::string& text) {
    Box(text, form.caption, platform::BoxIconWarning);
}

// Returns the numbering of ChangeChoice::type. Endogenous is the fallback, so a form with no
// option set counts as type 0.
int TypeOf(const ui::Form& dialog) {
    if (dialog.Get<ui::OptionButton>("optExog").value()) return 1;
    if (dialog.Get<ui::OptionButton>("optAddF").value()) return 2;
    return 0;
}

// Refills the series list for the model and type now on the form and puts that type's default
// versions in the two version boxes. When the lookup fails or finds nothing, the list is left
// empty and disabled and the version boxes keep their text.
void FillModelSeriesList(DialogEnvironment& env, ui::Form& dialog, const ChangeChoice& c) {
    auto& list = dialog.Get<ui::ComboBox>("cboSeries");
    list.Clear();
    const int type = TypeOf(dialog);
    // Add factors belong to endogenous variables here: type 2 lists the same names as type 0 and
    // differs only in the versions offered below.
    const std::string word = type == 1 ? "Exogenous" : "Endogenous";
    std::string model = Text(dialog, "txtModel");
    // Bank prefix and version are both cut off before the lookup. For example, "BANK:US.1" becomes
    // "US.1" after the colon and "US" before the dot, which gives "US.Endogenous". Without a dot,
    // find returns npos and substr keeps the whole name.
    if (const std::size_t colon = model.find(':'); colon != std::string::npos)
        model = model.substr(colon + 1);
    const std::string name = model.substr(0, model.find('.')) + "." + word;
    std::int16_t count = 0, status = 0;
    const std::string text = ServerEnumList(env.session, name, count, status);
    if (status != 0) {
        list.SetEnabled(false);
        Warn(dialog, "Cannot find " + name);
        return;
    }
    if (count == 0) {
        list.SetEnabled(false);
        Warn(dialog, "Model " + name + " does not contain any " + word +
                         " Variables.\r\nPlease select another Model or Series Type.");
        return;
    }
    list.SetEnabled(true);
    for (const std::string& member : SplitNames(text))
        list.AddItem(member);
    if (list.list_count() > 0) list.SetListIndex(0);
    SetText(dialog, "txtBaseline", type == 2 ? c.add_version : c.solve_baseline);
    SetText(dialog, "txtSolution", type == 2 ? c.add_version : c.solve_solution);
}

// OK of the dialog: the values fetched and the choice accepted; false with its box.
bool AcceptChoice(DialogEnvironment& env, ui::Form& dialog, ChangeChoice& c, int decimals) {
    // Focus moves to the offending box only if it is enabled, because FillModelSeriesList may have
    // disabled the series list.
    auto refuse = [&dialog](const std::string& text, const char* box) {
        Box(text, dialog.caption, platform::BoxIconError);
        if (dialog.Get(box).enabled()) Focus(dialog, box);
        return false;
    };
    if (Text(dialog, "txtModel").empty()) return refuse("Please enter a Model Name.", "txtModel");
    auto& list = dialog.Get<ui::ComboBox>("cboSeries");
    if (Trim(list.text()).empty()) return refuse("A Series Name is required.", "cboSeries");
    if (Text(dialog, "txtBaseline").empty())
        return refuse("Baseline Version Name is required.", "txtBaseline");
    if (Text(dialog, "txtSolution").empty())
        return refuse("Change Version Name is required.", "txtSolution");
    const std::string s = UpperCase(Trim(list.text()));
    const std::string b = UpperCase(Text(dialog, "txtBaseline"));
    const std::string ch = UpperCase(Text(dialog, "txtSolution"));
    const auto d = static_cast<std::int16_t>(decimals);
    std::int16_t status = 0;
    // Both exports below write these three, and the baseline's comes last. Its frequency and range
    // therefore drive the two transformations and are the ones stored in the choice, matching the
    // grid columns, which also come from the baseline table.
    std::int32_t f = 0, p1 = 0, p2 = 0;
    std::string change_line =
        ServerExport(env.session, s + "." + ch, "NA", d, 234, 0, 0, 0, f, p1, p2, status);
    if (status != 0) {
        Warn(dialog, "Cannot find " + s + "." + ch);
        return false;
    }
    const std::string table =
        ServerExport(env.session, s + "." + b, "NA", d, 232, 0, 0, 0, f, p1, p2, status);
    if (status != 0) {
        Warn(dialog, "Cannot find " + s + "." + b);
        return false;
    }
    int lines = 0, columns = 0;
    MeasureTextTable(table, lines, columns);
    // One line for the periods and one for the values are the least a usable table has. FillTool
    // reads both with at() and relies on this check having passed.
    if (lines < 2) {
        Warn(dialog, "Series " + s + "." + b + " Not Found in the currently open banks.");
        return false;
    }
    // Column 0 is the label, so three columns mean two periods: a table with a label and a single
    // value measures 2 and is refused.
    if (columns < 3) {
        Warn(dialog, "Insufficient data was found for Series " + s + "." + b +
                         " .\r\nAt least 2 periods are required.");
        return false;
    }
    const int transform = dialog.Get<ui::ComboBox>("cboTransform").list_index();
    const std::string t = TransformWords[static_cast<std::size_t>(transform < 0 ? 0 : transform)];
    std::string computed[2];
    // The transformation words are the dialogs' (CAR, PCH …): the engine reads its own.
    const std::string expressions[2] = {client::ApplyDialogWords(t + "(" + s + "." + b + ")"),
                                        client::ApplyDialogWords(t + "(" + s + "." + ch + ")")};
    for (int i = 0; i < 2; ++i) {
        std::int32_t cf = 0, c1 = 0, c2 = 0;
        std::int16_t i1 = 0, i2 = 0, count = 0;
        computed[i] = ServerCompute(env.session, expressions[i], "NA", d, f, p1, p2, cf, c1, c2, i1,
                                    i2, count, status);
        if (status != 0) {
            Warn(dialog, "Cannot compute " + expressions[i]);
            return false;
        }
        DropTrailingNewline(computed[i]);
    }
    // Nothing in the choice is written above this point. A refused entry or a failed server call
    // therefore leaves the previous choice whole, and the series on display in the tool keeps
    // working with it.
    c.model_text = UpperCase(Text(dialog, "txtModel") + "." + Text(dialog, "txtVersion"));
    c.series = s;
    c.baseline = b;
    c.change = ch;
    c.series_index = list.list_index();
    c.type = TypeOf(dialog);
    if (c.type == 2) {
        c.add_version = b;
    } else {
        c.solve_baseline = b;
        c.solve_solution = ch;
    }
    c.transform = transform < 0 ? 0 : transform;
    const int method = dialog.Get<ui::ComboBox>("cboChange").list_index();
    c.method = method < 0 ? 0 : method;
    c.frequency = f;
    c.first = p1;
    c.last = p2;
    c.baseline_table = table;
    c.change_line = DropTrailingNewline(change_line);
    c.baseline_transform = computed[0];
    c.change_transform = computed[1];
    return true;
}

// ---- the tool

std::vector<std::string> RowCells(const ui::Grid& grid, int row) {
    std::vector<std::string> cells;
    for (int c = 1; c < grid.cols(); ++c)
        cells.push_back(grid.TextMatrix(row, c));
    return cells;
}

// Tab-separated values of one row without its label, the form in which the chart takes a data set.
// A tab goes before each value but the first, so three periods give two tabs.
std::string RowData(const ui::Grid& grid, int row) {
    std::string data;
    for (int c = 1; c < grid.cols(); ++c)
        data += (c > 1 ? "\t" : "") + grid.TextMatrix(row, c);
    return data;
}

// ok is false both on a server error and on a blank name. Callers that build a command from the
// name without testing ok depend on the engine refusing the command.
std::string FrequencyName(DialogEnvironment& env, const ChangeState& s, bool& ok) {
    std::int16_t status = 0;
    const std::string name = Trim(ServerFrequency(env.session, s.choice.frequency, status));
    ok = status == 0 && !name.empty();
    return UpperCase(name);
}

// Rebuilds the whole chart from grid rows 1 and 3, so those rows must be up to date before the
// call. Nothing is carried over from the chart drawn before.
void DrawChangeChart(ui::Form& tool, const ChangeState& s) {
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    chart::Chart& chart = CompareChart(tool);
    chart.Reset();
    chart.SetSetCount(2);
    chart.SetKind(chart::ChartKind::line, 0);
    chart.SetData(RowData(grid, 1) + "\r\n" + RowData(grid, 3) + "\r\n");
    chart.SetTitle(s.choice.series + "  (" + TypeLabels[s.choice.type] + ")");
    chart.SetLegend(0, "." + s.choice.baseline);
    // If a version is changed against itself, both legends would read the same. The mark is then
    // the only thing that tells the edited line from the baseline.
    chart.SetLegend(
        1, "." + s.choice.change + (s.choice.change == s.choice.baseline ? ChangedMark : ""));
    chart.SetBottomTitle(grid.TextMatrix(0, 1) + " - " + grid.TextMatrix(0, grid.cols() - 1));
    chart.Draw();
}

// Row 5 is derived from row 3 by the current method, so it has to run after any change to row 3
// and after a change of method. The row label carries the method's name as well.
void FillMethodRow(ui::Form& tool, ChangeState& s) {
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    const std::vector<std::string> row = MethodRow(Method(s), RowCells(grid, 3), s.decimals);
    for (std::size_t i = 0; i < row.size(); ++i)
        grid.SetTextMatrix(5, static_cast<int>(i) + 1, row[i]);
    grid.SetTextMatrix(5, 0, Method(s) + " Values");
}

// The temporary series made again from row 3; false with its box.
bool CreateChangeTempSeries(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    bool ok = false;
    const std::string frequency = FrequencyName(env, s, ok);
    // The test of ok comes first and short-circuits, so no command is sent without a frequency
    // name. On failure temp_exists keeps its value, because a series made earlier may still be in
    // the engine.
    if (!ok ||
        !Run(env, TempSeriesCommand(frequency, RowCells(tool.Get<ui::Grid>("MyGrid"), 3)), 3)) {
        Warn(tool, "Could not create temporary series for Change values.");
        return false;
    }
    s.temp_exists = true;
    return true;
}

// The remembered current cell made the current and only selected cell again; tracking on.
void RestoreGridCell(ui::Form& tool, ChangeState& s) {
    // Returns before touching tracking, so a caller that had switched it off gets it back only for
    // a valid cell. A cell beyond the present grid is not applied, but tracking is switched on all
    // the same.
    if (s.row < 1 || s.column < 1) return;
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    s.tracking = false;
    if (s.row < grid.rows() && s.column < grid.cols()) {
        grid.SetRow(s.row);
        grid.SetCol(s.column);
    }
    s.tracking = true;
}

// The edit box follows the current cell: enabled on the change row only, holding its text.
void FollowCell(ui::Form& tool, ChangeState& s) {
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    // Works from the grid's own position, not from the remembered one; callers that changed row or
    // column call RestoreGridCell first. Only the column is copied back to the state, since edits
    // always go to row 5.
    tool.Get("txtCellValue").SetEnabled(grid.row() == 5);
    s.committed = grid.TextMatrix(grid.row(), grid.col());
    SetText(tool, "txtCellValue", s.committed);
    s.column = grid.col();
}

// Lays out six rows that the rest of the tool addresses by number: 0 periods, 1 baseline, 2 its
// transformation, 3 the changed series, 4 its transformation, 5 the values of the change method.
// Period columns start at 1. It then makes the temporary series from row 3 and puts the cell on
// the first change value.
void FillTool(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    const ChangeChoice& c = s.choice;
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    const std::vector<std::string> lines = SplitLines(c.baseline_table);
    // The period line alone decides the width. Longer rows are cut to it, and shorter ones leave
    // their last cells unwritten by the loop below.
    const int columns = static_cast<int>(SplitCells(lines.at(0)).size());
    // The fixed header row and column are lifted while the grid is resized and filled, and set
    // again once all cells are written.
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    grid.SetRows(6);
    grid.SetCols(columns);
    const std::string t = Transform(s);
    // The transformation lines come from the server without a label, so one is put in front with a
    // tab. Every row then has its label in cell 0 and its first period in cell 1.
    const std::string rows[5] = {lines.at(0), lines.at(1), "  " + t + "\t" + c.baseline_transform,
                                 c.change_line, "  " + t + "\t" + c.change_transform};
    for (int r = 0; r < 5; ++r) {
        const std::vector<std::string> cells = SplitCells(rows[r]);
        for (int col = 0; col < columns && col < static_cast<int>(cells.size()); ++col)
            grid.SetTextMatrix(r, col, cells[static_cast<std::size_t>(col)]);
    }
    grid.SetColWidth(0, LabelWidth);
    for (int col = 1; col < columns; ++col) {
        grid.SetColWidth(col, 1000);
        grid.SetColAlignment(col, 1);
    }
    for (int r = 0; r < 6; ++r)
        grid.SetRowHeight(r, ChangeRowHeight);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    grid.SetTextMatrix(3, 0, ChangeRowLabel(c.series, c.baseline, c.change));
    grid.SetTextMatrix(0, 0, "Model:" + c.model_text);
    // Needs row 3 in place, and must come before the cell is selected below, because FollowCell
    // copies the row 5 text into the edit box.
    FillMethodRow(tool, s);
    auto& transform = tool.Get<ui::ComboBox>("lstTransform");
    transform.SetListIndex(c.transform);
    tool.Get<ui::ComboBox>("lstChange").SetListIndex(c.method);
    tool.Get("lblSeriesType").caption = TypeLabels[c.type];
    // IsChecked alone is not enough for Update after this: the box keeps its tick while hidden for
    // an exogenous series, which is why Update also tests visible.
    tool.Get("chk3dFeedback").visible = c.type != 1;
    DrawChangeChart(tool, s);
    s.filled = true;
    s.tracking = false;
    // Without the temporary series there is nothing for an edit to go into, so the cell is placed
    // and the edit box prepared only when it was made.
    if (CreateChangeTempSeries(env, tool, s)) {
        grid.SetRow(5);
        grid.SetCol(1);
        s.row = s.prev_row = 5;
        s.column = s.prev_col = 1;
        FollowCell(tool, s);
    }
    s.tracking = true;
}

// Commits the edit box's value at the current column: rows 5, 3 and 4, the chart and the
// temporary series. Applies whatever the dialog's last outcome, so the series on display
// keeps taking edits after a cancelled Next.
void ApplyChangeValue(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    if (!s.filled) return;
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    // The column comes from the state and not from the grid, so the value goes to the cell it was
    // typed for even if the grid has moved in the meantime.
    const int col = s.column;
    if (col < 1 || col >= grid.cols()) return;
    const std::string committed = CommitText(Text(tool, "txtCellValue"), s.decimals);
    // Stored before the box is rewritten and before focus can move. The LostFocus handler then
    // finds box and committed text equal and does not apply the value again.
    s.committed = committed;
    s.tracking = false;
    SetText(tool, "txtCellValue", committed);
    grid.SetTextMatrix(5, col, committed);
    // Always computed from the baseline in row 1, never from the present row 3. Changes do not
    // pile up: entering the same number twice gives the same result as entering it once.
    const std::string value =
        ApplyChangeMethod(Method(s), grid.TextMatrix(1, col), committed, s.decimals);
    grid.SetTextMatrix(3, col, value);
    DrawChangeChart(tool, s);
    bool ok = false;
    const std::string frequency = FrequencyName(env, s, ok);
    const std::string date = ChangeDateText(grid.TextMatrix(0, col), frequency);
    // A missing result is sent as the engine's missing value.
    if (!Run(env, OneValueCommand(frequency, date, value == "NA" ? "M" : value) + ";", 3)) {
        RestoreGridCell(tool, s);
        return;
    }
    s.temp_exists = true;
    // Columns count from 1 and the first column is the first period of the range, hence the minus
    // 1. With first = 80, column 1 is period 80 and column 3 is 80 + 3 - 1 = 82.
    const std::int32_t period = s.choice.first + col - 1;
    std::int32_t cf = 0, c1 = 0, c2 = 0;
    std::int16_t i1 = 0, i2 = 0, count = 0, status = 0;
    std::string computed = ServerCompute(
        env.session, client::ApplyDialogWords(Transform(s) + "(" + ChangeTempName + ");"), "NA",
        static_cast<std::int16_t>(s.decimals), s.choice.frequency, period, period, cf, c1, c2, i1,
        i2, count, status);
    if (status != 0) {
        RestoreGridCell(tool, s);
        return;
    }
    grid.SetTextMatrix(4, col, DropTrailingNewline(computed));
    // An enabled Update button doubles as the mark for unsaved edits: Next and CloseTool ask their
    // question only while it is enabled. Update, Reset and a newly accepted choice disable it
    // again.
    tool.Get("btnUpdate").SetEnabled(true);
    RestoreGridCell(tool, s);
}

// Copies the temporary series over the target first, because both ways of going on need the
// changed values in the engine. With feedback the model is solved again; otherwise an add-factor
// series is made from the baseline and the target. Each failure returns with the button still
// enabled, so the edits still count as unsaved.
bool Update(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    const ChangeChoice& c = s.choice;
    // The copy target is the change series itself; row 3's label may carry " (changed)".
    const std::string target = ChangeTarget(c.series, c.change);
    if (!Run(env, CopyChangeCommand(target), 3)) {
        Warn(tool, "Could not Update Series " + target + " .");
        return false;
    }
    std::string note;
    // Both conditions are needed because FillTool hides the box for exogenous series without
    // clearing it.
    const bool feedback = tool.Get("chk3dFeedback").visible && IsChecked(tool, "chk3dFeedback");
    if (feedback) {
        if (!Run(env, ResolveCommand, 0)) {
            Warn(tool, "Could not Solve Model.");
            return false;
        }
        note = "Model re-solved with Feedback.";
    } else {
        bool ok = false;
        const std::string frequency = FrequencyName(env, s, ok);
        const std::string add = AddFactorName(c.series, c.add_version);
        // Without an add-factor version the target would be the series itself, written over
        // with the difference: refused, nothing is written.
        if (!ok || c.add_version.empty() ||
            !Run(env, AddFactorCommand(frequency, add, c.series + "." + c.baseline, target), 0)) {
            Warn(tool, "Could not create AddFactor Series " + add + " .");
            return false;
        }
        note = "Add Factor Series was created.";
    }
    Box("Series " + target + " Updated/Created.\r\n" + note, tool.caption,
        platform::BoxIconInformation);
    tool.Get("btnUpdate").SetEnabled(false);
    return true;
}

// Yes updates, No goes on, Cancel stops: false for Cancel.
bool ConfirmUpdateChanges(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    const int answer = Box("Do you want to Update/Create the changed Solution Series?",
                           tool.caption, platform::BoxYesNoCancel | platform::BoxIconQuestion);
    // Cancel leaves everything as it is, including the enabled Update button, so the question
    // comes again at the next Next or Close.
    if (answer == platform::AnswerCancel) return false;
    if (answer == platform::AnswerYes) Update(env, tool, s);
    return true;
}

void Next(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    // The question has to come before the dialog opens. An accepted dialog overwrites s.choice,
    // and Update takes its target, baseline and add-factor version from there, so asking later
    // would write the old edits under the new names.
    if (tool.Get("btnUpdate").enabled() && !ConfirmUpdateChanges(env, tool, s)) return;
    ui::Form& dialog = ui::App().LoadForm(ChangeSoluFormName);
    dialog.Show(true);
    // The modal dialog reports through its tag. Anything but "OK" leaves grid, choice and
    // temporary series as they were, and editing goes on with the series on display.
    if (dialog.tag == "OK") {
        tool.Get("btnUpdate").SetEnabled(false);
        FillTool(env, tool, s);
    }
}

void Reset(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    if (!s.filled) return;
    tool.Get("btnUpdate").SetEnabled(false);
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    // Takes the changed rows back to the baseline without asking the engine: row 3 gets row 1 and
    // row 4 gets row 2, both already on display. Labels stay, as the loop starts at column 1.
    for (int col = 1; col < grid.cols(); ++col) {
        grid.SetTextMatrix(3, col, grid.TextMatrix(1, col));
        grid.SetTextMatrix(4, col, grid.TextMatrix(2, col));
    }
    DrawChangeChart(tool, s);
    // After the loop, because the method values are worked out from the row 3 just restored.
    FillMethodRow(tool, s);
    // The temporary series follows the grid, so a later Update carries no earlier edit.
    CreateChangeTempSeries(env, tool, s);
    // This order matters: FollowCell reads the grid's current cell, so the remembered cell must be
    // current again before the edit box is loaded from it.
    RestoreGridCell(tool, s);
    FollowCell(tool, s);
}

void CloseTool(DialogEnvironment& env, ui::Form& tool, ChangeState& s) {
    if (tool.Get("btnUpdate").enabled() && !ConfirmUpdateChanges(env, tool, s)) return;
    if (s.temp_exists) {
        if (!Run(env, DeleteTempCommand, 3))
            Box("Could not delete temporary series _CHANGE._TEMP.", tool.caption,
                platform::BoxIconInformation);
        if (!Run(env, DeleteScratchCommand, 3))
            Box("Could not delete WQCOMPUTE.NULL.", tool.caption, platform::BoxIconInformation);
        // Cleared before Unload, whose handler would otherwise send both delete commands again. A
        // failed delete is reported once and does not keep the tool open.
        s.temp_exists = false;
    }
    ui::App().Unload(tool);
}

// The single slot through which the dialog, a separate form, reaches the tool's state. It is
// filled when the tool is designed and emptied when it unloads, so dialog handlers must expect
// null. Designing a second tool would replace the state the dialog sees.
std::shared_ptr<ChangeState>& ToolState() {
    static std::shared_ptr<ChangeState> state;
    return state;
}

void DesignChangeSolu(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Change Solution Series";
    form.border_style = 3;
    form.Resize(6600, 5400);
    auto& model = EqFrame(form, "fraModel", "Model", 120, 60, 6300, 1200);
    EqBox(form, "txtModel", "&Name:", 120, 300, 1800, &model, 900);
    EqBox(form, "txtVersion", "&Version:", 120, 720, 1800, &model, 900);
    EqButton(form, "btnIndex", " &Index...", 4800, 300, &model);
    auto& series = EqFrame(form, "fraSeries", "Series To Change", 120, 1320, 6300, 2200);
    // Same order as the type numbers 0, 1, 2, since Cancel uses the stored type as an index into
    // it. It is static so the handlers below can use it after this function has returned.
    static constexpr const char* options[] = {"optEndog", "optExog", "optAddF"};
    const char* captions[] = {"&Endogenous", "E&xogenous", "&Add Factor"};
    for (int i = 0; i < 3; ++i)
        Place<ui::OptionButton>(form, ControlKind::OptionButton, options[i], 120 + i * 2000, 300,
                                1900, 300, captions[i], &series);
    // Set while the form is being built, before the Click handlers are attached, so it cannot
    // start a series lookup.
    form.Get<ui::OptionButton>("optEndog").SetValue(true);
    Place<ui::Label>(form, ControlKind::Label, "lblSeries", 120, 760, 1800, 285,
                     "&Series Name:", &series);
    Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboSeries", 2000, 720, 2000, 315, "",
                        &series);
    EqBox(form, "txtBaseline", "&Baseline Version:", 120, 1200, 2000, &series, 1800);
    EqBox(form, "txtSolution", "&Change Version:", 120, 1640, 2000, &series, 1800);
    auto& initial = EqFrame(form, "fraInitial", "Initial Settings", 120, 3600, 4800, 1200);
    Place<ui::Label>(form, ControlKind::Label, "lblTransform", 120, 330, 1500, 285,
                     "&Transformation:", &initial);
    auto& transform = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboTransform", 1700, 300,
                                          1200, 315, "", &initial);
    Place<ui::Label>(form, ControlKind::Label, "lblChange", 120, 750, 1500, 285,
                     "C&hange Method:", &initial);
    auto& method = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboChange", 1700, 720, 1200,
                                       315, "", &initial);
    for (const char* w : TransformWords)
        transform.AddItem(w);
    for (const char* w : ChangeMethodWords)
        method.AddItem(w);
    transform.SetListIndex(0);
    method.SetListIndex(0);
    EqButton(form, "btnGenOptions", "&General...", 3300, 480, &initial);
    auto& ok = EqButton(form, "btnOK", "OK", 5160, 3660);
    ok.SetDefault(true);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 5160, 4140);
    cancel.SetCancel(true);
    for (const char* box : {"txtModel", "txtBaseline", "txtSolution"})
        RefuseBlanks(form, box);
    // Looked up anew on each call instead of being captured once, because the state may be gone or
    // replaced by the time an event arrives.
    auto choice = [] { return ToolState() ? &ToolState()->choice : nullptr; };
    form.Get("txtModel").events.Change = [choice] {
        if (ChangeChoice* c = choice()) c->model_changed = true;
    };
    form.Get("txtModel").events.LostFocus = [&form, &env, choice] {
        SplitModelBox(form, "txtModel", "txtVersion");
        ChangeChoice* c = choice();
        if (c == nullptr || !c->model_changed) return;
        // Cleared before the list is filled, so a lookup that ends in a warning is not repeated
        // each time the box is left; only a new edit of the model asks again.
        c->model_changed = false;
        if (Text(form, "txtModel").empty())
            form.Get<ui::ComboBox>("cboSeries").Clear();
        else
            FillModelSeriesList(env, form, *c);
    };
    for (const char* option : options)
        form.Get(option).events.Click = [&form, &env, choice] {
            ChangeChoice* c = choice();
            if (c != nullptr && !Text(form, "txtModel").empty()) FillModelSeriesList(env, form, *c);
        };
    form.Get("btnIndex").events.Click = [&form, &env, choice] {
        env.selector = SelectorRequest{};
        env.selector.kind = 6;
        env.selector.bank_scope = 0;
        env.selector.flags = 14;
        // The picker is optional: without one, or when nothing is picked, name is empty and the
        // model box keeps its text.
        const std::string name = env.pick ? env.pick(env.selector) : "";
        if (!name.empty()) {
            SetText(form, "txtModel", name);
            // Can run before the box is split into name and version, since FillModelSeriesList
            // cuts off bank and version itself.
            if (ChangeChoice* c = choice()) FillModelSeriesList(env, form, *c);
        }
        Focus(form, "txtModel");
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    form.Get("btnGenOptions").events.Click = [&env] {
        if (!env.ports.show_general_options || !env.ports.slots || !ToolState()) return;
        env.ports.show_general_options(*env.ports.slots);
        ui::Form* options = ui::App().FindForm("SetGenOptions");
        if (options && options->loaded() && options->tag == "OK")
            ToolState()->decimals = std::atoi(Text(*options, "txtDecimals").c_str());
    };
    ok.events.Click = [&form, &env] {
        auto state = ToolState();
        if (!state) return;
        if (!AcceptChoice(env, form, state->choice, state->decimals)) return;
        // The tag is set before Hide, because hiding ends the modal Show and the caller reads the
        // tag straight after. Hiding instead of unloading keeps the entries for the next Next.
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form, &env, choice] {
        Focus(form, "txtModel");
        if (ChangeChoice* c = choice()) {
            // Puts the last accepted choice back into the boxes, so abandoned entries do not show
            // up at the next opening.
            SetText(form, "txtModel", c->model_text);
            form.Get<ui::OptionButton>(options[c->type]).SetValue(true);
            if (!c->model_text.empty()) FillModelSeriesList(env, form, *c);
            // After the list has been filled, which writes the default versions into these same
            // two boxes and would overwrite the accepted ones.
            SetText(form, "txtBaseline", c->type == 2 ? c->add_version : c->baseline);
            SetText(form, "txtSolution", c->type == 2 ? c->add_version : c->change);
            auto& list = form.Get<ui::ComboBox>("cboSeries");
            // The list has just been read again and may be shorter than before, and -1 stands for
            // a typed name. In both cases the selection made by the refill stays.
            if (c->series_index >= 0 && c->series_index < list.list_count())
                list.SetListIndex(c->series_index);
            form.Get<ui::ComboBox>("cboTransform").SetListIndex(c->transform);
            form.Get<ui::ComboBox>("cboChange").SetListIndex(c->method);
        }
        form.tag = "Cancel";
        form.Hide();
    };
    form.events.Load = [&form, &env, choice] {
        env.InitAppearance(form);
        form.help_context_id = 1200;
        ChangeChoice* c = choice();
        if (c == nullptr) return;
        std::int16_t status = 0;
        c->solve_baseline = AskEngine(env, "CURRENT SOLVE BASELINE", status);
        // A version the engine cannot name becomes empty, so the box starts blank and AcceptChoice
        // asks for an entry. An empty add_version also makes Update refuse to create an add
        // factor.
        if (status != 0) c->solve_baseline.clear();
        c->solve_solution = AskEngine(env, "CURRENT SOLVE SOLUTION", status);
        if (status != 0) c->solve_solution.clear();
        c->add_version = AskEngine(env, "CURRENT SOLVE ADDFACTOR", status);
        if (status != 0) c->add_version.clear();
        const SettingsList model_list = ReadSettingsList(env.session, "Model");
        if (!model_list.empty()) {
            SetText(form, "txtModel", Trim(model_list.Text(3)));
            SetText(form, "txtVersion", Trim(model_list.Text(2)));
            SplitModelBox(form, "txtModel", "txtVersion");
        }
        if (!Text(form, "txtModel").empty()) FillModelSeriesList(env, form, *c);
        // The box was filled by code here and the list already matches it, so the mark left by
        // that change is dropped before the user's first edit.
        c->model_changed = false;
        // Repeated although FillModelSeriesList sets them too: it is skipped for an empty model
        // and returns early when the lookup fails.
        SetText(form, "txtBaseline", c->solve_baseline);
        SetText(form, "txtSolution", c->solve_solution);
    };
}

void DesignChangeTool(ui::Form& tool, DialogEnvironment& env) {
    auto state = std::make_shared<ChangeState>();
    // Stored as soon as the tool is designed, because the dialog opened from Activate finds the
    // tool's state only through this slot. The handlers below hold their own shared pointer, so
    // they stay usable after the slot is emptied.
    ToolState() = state;
    tool.caption = "Change Solution Series";
    tool.tag = "ChangeTool";
    tool.Resize(10200, 7500);
    auto& grid = Place<ui::Grid>(tool, ControlKind::Grid, "MyGrid", 120, 120, 9900, 1700);
    grid.SetRows(6);
    // Only a placeholder width until FillTool sets one column per period plus the label.
    grid.SetCols(8);
    grid.SetColWidth(0, LabelWidth);
    for (int c = 1; c < 8; ++c) {
        grid.SetColWidth(c, 1000);
        grid.SetColAlignment(c, 1);
    }
    Place<ui::Label>(tool, ControlKind::Label, "lblTransform", 120, 1960, 2000, 285,
                     "&Transformation Type:");
    auto& transform =
        Place<ui::ComboBox>(tool, ControlKind::ComboBox, "lstTransform", 2160, 1920, 1200, 315);
    Place<ui::Label>(tool, ControlKind::Label, "lblChange", 3600, 1960, 1500, 285,
                     "Change &Method:");
    auto& method =
        Place<ui::ComboBox>(tool, ControlKind::ComboBox, "lstChange", 5160, 1920, 1400, 315);
    for (const char* w : TransformWords)
        transform.AddItem(w);
    for (const char* w : ChangeMethodWords)
        method.AddItem(w);
    auto& cell =
        Place<ui::TextBox>(tool, ControlKind::TextBox, "txtCellValue", 6800, 1920, 1400, 315);
    Place<ui::Label>(tool, ControlKind::Label, "lblSeriesType", 8400, 1960, 1600, 285);
    EqCheck(tool, "chk3dFeedback", "&Feedback", 8400, 2400, 1500);
    for (const char* hidden :
         {"txtSeries", "txtAddVersion", "txtFreqCode", "txtPer1", "txtPer2", "txtDecimals"})
        Place<ui::TextBox>(tool, ControlKind::TextBox, hidden, 0, 0, 100, 100).visible = false;
    auto& picture =
        Place<ui::PictureBox>(tool, ControlKind::PictureBox, "MyGraph", 120, 2880, 8100, 4400);
    picture.back_color = ui::Rgb(255, 255, 255);
    // Ties a chart to this form for CompareChart; the Unload handler undoes it with
    // ForgetResultChart.
    BindResultChart(tool, picture);
    auto& update = EqButton(tool, "btnUpdate", "&Update", 8400, 2880);
    update.SetEnabled(false);
    EqButton(tool, "btnReset", "&Reset", 8400, 3300);
    EqButton(tool, "btnNext", "&Next...", 8400, 3720);
    EqButton(tool, "btnGenOptions", "&General...", 8400, 4140);
    EqButton(tool, "btnClose", "Close", 8400, 4560).SetCancel(true);
    AddChartButtons(tool, env, 8400, 5160, [&tool] { Focus(tool, "MyGrid"); });
    method.events.Click = [&tool, state, &method] {
        if (!state->filled || method.list_index() < 0) return;
        state->choice.method = method.list_index();
        FillMethodRow(tool, *state);
        // Row 5 is refreshed in any case, but the cell, the edit box and the focus are touched
        // only when the tool is the active form, so it does not take focus from another window.
        if (ui::App().active_form() != &tool) return;
        RestoreGridCell(tool, *state);
        FollowCell(tool, *state);
        Focus(tool, "MyGrid");
    };
    transform.events.Click = [&tool, &env, state, &transform] {
        if (!state->filled || transform.list_index() < 0) return;
        if (ui::App().active_form() != nullptr && ui::App().active_form()->tag != tool.tag) return;
        state->choice.transform = transform.list_index();
        auto& g = tool.Get<ui::Grid>("MyGrid");
        const std::string t = Transform(*state);
        // The baseline is named by the label in row 1, so that cell must keep a name the engine
        // can compute. The change side uses the temporary series, which holds the user's edits,
        // and not the stored change version.
        const std::string expressions[2] = {
            client::ApplyDialogWords(t + "(" + g.TextMatrix(1, 0) + ")"),
            client::ApplyDialogWords(t + "(" + std::string(ChangeTempName) + ")")};
        for (int i = 0; i < 2; ++i) {
            std::int32_t cf = 0, c1 = 0, c2 = 0;
            std::int16_t i1 = 0, i2 = 0, count = 0, status = 0;
            std::string values = ServerCompute(
                env.session, expressions[i], "NA", static_cast<std::int16_t>(state->decimals),
                state->choice.frequency, state->choice.first, state->choice.last, cf, c1, c2, i1,
                i2, count, status);
            if (status != 0) {
                RestoreGridCell(tool, *state);
                return;
            }
            const std::vector<std::string> cells = SplitCells(DropTrailingNewline(values));
            // The server's values carry no label: cell 0 of the result is the first period and
            // goes to column 1. Both limits are tested, so a short or long result cannot run past
            // either side.
            for (int col = 1; col < g.cols() && col <= static_cast<int>(cells.size()); ++col)
                g.SetTextMatrix(i == 0 ? 2 : 4, col, cells[static_cast<std::size_t>(col - 1)]);
            g.SetTextMatrix(i == 0 ? 2 : 4, 0, "  " + t);
        }
        RestoreGridCell(tool, *state);
        FollowCell(tool, *state);
        Focus(tool, "MyGrid");
    };
    grid.events.RowColChange = [&tool, state, &grid] {
        if (!state->tracking) return;
        state->prev_row = state->row;
        state->prev_col = state->column;
        state->row = grid.row();
        state->column = grid.col();
        // The key handler sets this before the grid moves. Moves by mouse leave the edit box to
        // the Click handler, so the box is not loaded twice for one action.
        if (state->navigating) {
            FollowCell(tool, *state);
            state->navigating = false;
        }
    };
    grid.events.Click = [&tool, state] {
        if (!state->filled) return;
        // The column is taken over from the grid first, then the remembered cell is selected
        // alone, which collapses a range the mouse may have dragged.
        FollowCell(tool, *state);
        RestoreGridCell(tool, *state);
    };
    grid.events.KeyDown = [&tool, state, &grid](int& key, int shift) {
        // With Shift held the key extends a selection; the navigating flag stays as it was and the
        // grid handles the key.
        if (shift == ui::ShiftKey) return;
        switch (key) {
            case KeyPageUp:
            case KeyPageDown:
            case ui::KeyEnd:
            case ui::KeyHome:
            case ui::KeyLeft:
            case ui::KeyUp:
            case ui::KeyRight:
            case ui::KeyDown:
                state->navigating = true;
                return;
            case ui::KeyDelete:
                state->navigating = false;
                if (grid.row() == 5 && state->filled) {
                    // Empties the edit box but commits nothing yet. The value is applied when the
                    // user presses Enter, moves on with an arrow key or leaves the box.
                    Focus(tool, "txtCellValue");
                    SetText(tool, "txtCellValue", "");
                } else {
                    ui::Beep();
                }
                return;
            default:
                state->navigating = false;
        }
    };
    grid.events.KeyPress = [&tool, state, &grid](int& ascii) {
        const int typed = ascii;
        // The key is kept in typed and taken from the grid, since all typing goes to the edit box.
        ascii = 0;
        if (grid.row() != 5 || !state->filled) {
            ui::Beep();
            return;
        }
        if (typed == ui::KeyBack) {
            Focus(tool, "txtCellValue");
            SetText(tool, "txtCellValue", "");
            return;
        }
        const bool digit = typed >= '0' && typed <= '9';
        if (!digit && typed != '+' && typed != ',' && typed != '-' && typed != '.') {
            ui::Beep();
            return;
        }
        // Focus comes first so that the box is tagged as being edited when its text changes, and
        // the Change handler can show the typing in row 5. Typing 7 replaces the old text with "7"
        // and puts the caret at 1, ready for the next digit.
        Focus(tool, "txtCellValue");
        auto& box = tool.Get<ui::TextBox>("txtCellValue");
        box.SetText(std::string(1, static_cast<char>(typed)));
        box.SetSelStart(1);
    };
    // A click on a fixed header selects a whole row or column: the previous cell is taken back.
    grid.events.MouseDown = [&tool, state, &grid](int, int shift, int, int) {
        if (shift == ui::ShiftKey || !state->filled) return;
        const int last_col = grid.cols() - 1, last_row = grid.rows() - 1;
        // The last comparison rules out a grid with a single data column, where an ordinary cell
        // already spans from the first to the last one. With one fixed column and 8 columns, a
        // selection from 1 to 7 counts as a whole row because 7 > 1. The column test below works
        // the same way on rows.
        const bool whole_row = grid.row() == grid.row_sel() &&
                               grid.sel_start_col() <= grid.fixed_cols() &&
                               grid.sel_end_col() == last_col && last_col > grid.fixed_cols();
        const bool whole_col = grid.col() == grid.col_sel() &&
                               grid.sel_start_row() <= grid.fixed_rows() &&
                               grid.sel_end_row() == last_row && last_row > grid.fixed_rows();
        if (!whole_row && !whole_col) return;
        state->row = state->prev_row;
        state->column = state->prev_col;
        RestoreGridCell(tool, *state);
    };
    // The label column and the rows keep their sizes when the user drags them.
    grid.events.MouseUp = [&grid](int, int, int, int) {
        // Only a narrowed label column is put back; one dragged wider stays wide. A drag changes a
        // single size, so the handler stops at the first difference it repairs.
        if (grid.ColWidth(0) < LabelWidth) {
            grid.SetColWidth(0, LabelWidth);
            return;
        }
        for (int r = 0; r < 6 && r < grid.rows(); ++r) {
            if (grid.RowHeight(r) == ChangeRowHeight) continue;
            grid.SetRowHeight(r, ChangeRowHeight);
            return;
        }
    };
    cell.events.GotFocus = [&tool, &cell] {
        // Marks the box as being edited by the user. The Change handler looks for this tag, so
        // text that FollowCell loads while the focus is elsewhere is not written back into the
        // grid.
        cell.tag = "CellValue";
        // Escape belongs to the edit box while it has the focus.
        tool.Get<ui::CommandButton>("btnClose").SetCancel(false);
    };
    cell.events.LostFocus = [&tool, &env, state, &cell] {
        cell.tag.clear();
        tool.Get<ui::CommandButton>("btnClose").SetCancel(true);
        // Leaving the box applies the edit, but only if the text differs from the last committed
        // one and the tool is still the active form. Switching to another window does not send
        // anything to the engine.
        if (cell.text() != state->committed && ui::App().active_form() == &tool)
            ApplyChangeValue(env, tool, *state);
    };
    cell.events.Change = [&cell, &grid] {
        if (cell.tag != "CellValue" || grid.row() != 5) return;
        grid.SetTextMatrix(grid.row(), grid.col(), cell.text());
    };
    cell.events.KeyPress = [&tool, &env, state, &cell](int& ascii) {
        const int typed = ascii;
        ascii = 0;
        if (typed == ui::KeyReturn) {
            ApplyChangeValue(env, tool, *state);
            // Moving the focus raises LostFocus, which finds nothing left to apply because the
            // call above has already stored the committed text.
            Focus(tool, "MyGrid");
            return;
        }
        if (typed == ui::KeyEscape) {
            // Puts the committed text back before the focus moves, so LostFocus sees no difference
            // and the typed value is dropped.
            SetText(tool, "txtCellValue", state->committed);
            Focus(tool, "MyGrid");
            return;
        }
        const bool digit = typed >= '0' && typed <= '9';
        // A sign is accepted only with the caret at the start, so "-5" can be typed but "5-"
        // cannot. Every key not let through below stays at 0 and is swallowed.
        const bool sign = (typed == '+' || typed == '-') && cell.sel_start() == 0;
        if (digit || sign || typed == ',' || typed == '.' || typed == ui::KeyBack) {
            ascii = typed;
            return;
        }
        ui::Beep();
    };
    // Left at the first position, Right at the end, Up and Down commit and move one cell.
    cell.events.KeyDown = [&tool, &env, state, &cell, &grid](int& key, int shift) {
        if (shift != 0) return;
        const int end = static_cast<int>(cell.text().size());
        int dr = 0, dc = 0;
        // The caret keys leave the cell only at the ends of the text; elsewhere they keep moving
        // the caret. In "12.5", four characters long, Right moves to the next period only when the
        // caret is at 4. Left also needs an empty selection, as selected text can start at 0.
        if (key == ui::KeyLeft && cell.sel_start() == 0 && cell.sel_length() == 0) dc = -1;
        if (key == ui::KeyRight && cell.sel_start() == end) dc = 1;
        if (key == ui::KeyUp) dr = -1;
        if (key == ui::KeyDown) dr = 1;
        if (dr == 0 && dc == 0) return;
        // The key is used up here, so the box or the grid, which gets the focus below, does not
        // act on it as well.
        key = 0;
        if (cell.text() != state->committed) ApplyChangeValue(env, tool, *state);
        Focus(tool, "MyGrid");
        state->prev_row = state->row;
        state->prev_col = state->column;
        // Kept within the data cells. From row 5, Down stays at 5 and Up gives row 4, where
        // FollowCell disables the edit box; Left in column 1 stays in column 1.
        state->row = std::clamp(grid.row() + dr, grid.fixed_rows(), grid.rows() - 1);
        state->column = std::clamp(grid.col() + dc, grid.fixed_cols(), grid.cols() - 1);
        RestoreGridCell(tool, *state);
        FollowCell(tool, *state);
    };
    update.events.Click = [&tool, &env, state] {
        Update(env, tool, *state);
        Focus(tool, "MyGrid");
    };
    tool.Get("btnReset").events.Click = [&tool, &env, state] { Reset(env, tool, *state); };
    tool.Get("btnNext").events.Click = [&tool, &env, state] { Next(env, tool, *state); };
    tool.Get("btnClose").events.Click = [&tool, &env, state] { CloseTool(env, tool, *state); };
    tool.Get("btnGenOptions").events.Click = [&tool, &env, state] {
        if (env.ports.show_general_options && env.ports.slots) {
            env.ports.show_general_options(*env.ports.slots);
            ui::Form* options = ui::App().FindForm("SetGenOptions");
            // Read only after the options were accepted. The new number of decimals applies to
            // values computed from then on; those already in the grid are not reformatted. atoi
            // turns text that is not a number into 0.
            if (options && options->loaded() && options->tag == "OK")
                state->decimals = std::atoi(Text(*options, "txtDecimals").c_str());
        }
        Focus(tool, "MyGrid");
    };
    tool.events.Load = [&tool, &env, state] {
        env.InitAppearance(tool);
        tool.help_context_id = 1200;
        const SettingsList report = ReadSettingsList(env.session, "Report");
        // Two decimals are used when the server has no report settings; otherwise the fifth entry
        // of the list decides.
        state->decimals = report.empty() ? 2 : report.Integer(4);
    };
    tool.events.Activate = [&tool, &env, state] {
        // Activate can come again, for instance when the modal dialog closes while nothing is
        // filled yet. The tag on the Next button makes sure the first choice is asked for only
        // once in the life of the tool.
        if (state->filled || tool.Get("btnNext").tag == "asked") return;
        tool.Get("btnNext").tag = "asked";
        ui::Form& dialog = ui::App().LoadForm(ChangeSoluFormName);
        dialog.Show(true);
        if (dialog.tag != "OK") {
            // Cancelling the very first choice closes the tool, since it has no series to show.
            // Nothing may touch the form after this, hence the immediate return.
            ui::App().Unload(tool);
            return;
        }
        ApplyResultGraphSettings(tool, env);
        FillTool(env, tool, *state);
    };
    tool.events.Unload = [&tool, &env, state](bool&) {
        // Closing from the window menu still removes what the tool left in the engine.
        if (state->temp_exists) {
            Run(env, DeleteTempCommand, 3);
            Run(env, DeleteScratchCommand, 3);
            state->temp_exists = false;
        }
        // Form slots, dialog and chart are let go before the state. The dialog's handlers look up
        // ToolState, so it is emptied last, after the dialog is gone.
        if (env.ports.slots) env.ports.slots->Clear();
        if (ui::Form* dialog = ui::App().FindForm(ChangeSoluFormName); dialog && dialog->loaded())
            ui::App().Unload(*dialog);
        ForgetResultChart(tool);
        ToolState().reset();
    };
}

}  // namespace

// The two design functions run later, when a form is loaded, and they and their handlers keep a
// reference to env. It must therefore outlive both registrations and any form made from them.
void RegisterChangeForms(DialogEnvironment& env) {
    ui::App().RegisterForm(ChangeToolFormName,
                           [&env](ui::Form& form) { DesignChangeTool(form, env); });
    ui::App().RegisterForm(ChangeSoluFormName,
                           [&env](ui::Form& form) { DesignChangeSolu(form, env); });
}

}  // namespace quorin::frontend::dialogs
