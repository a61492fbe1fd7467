// EqnResiDisplay: the actual, predicted and residual values of one fitted equation period by
// period (with its left-hand side and normalised values when it has a normalisation) and a
// chart of the residuals, of actual and predicted values or of the normalised values.
#include <cstdlib>
#include <memory>

#include "frontend/dialogs/common/object_selector.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/models/result_forms.h"
#include "frontend/dialogs/models/result_windows.h"
#include "frontend/editors/grid_exchange.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

constexpr int NameWidth = 1350;
constexpr int ResiRowHeight = 240;

// One instance is shared by the handlers of a window. ReadHeader fills the period range and the
// normalisation, LoadEquation turns them into grid rows, and DrawResiChart finds its rows through
// last_row.
struct ResiState {
    std::string base, shown;  // E without bank and version; the name as the title shows it
    std::string lhs;
    std::int32_t frequency = 0, first = 0, last = 0;
    bool normalised = false;
    int decimals = 2;
    // Grid row of the residuals, with predicted and actual values in the two rows above. It is 3
    // below a lone period line and 5 when left-hand side and normalised rows come in between.
    int last_row = 3;
    // Set when the first display ends without an equation. FirstDisplay does not unload the window
    // itself; the Activate handler does so once it has returned.
    bool close_request = false;
    editors::GridRange copied;
};

// The header of an equation; false when it cannot be read.
bool ReadHeader(DialogEnvironment& env, const std::string& name, ResiState& s, int& state) {
    // Only words[0], the state that Refusal judges, and words[6], where 1 marks a normalisation,
    // are used. A non-zero status returns before s or state is touched.
    std::int16_t words[10] = {};
    std::int16_t status = 0;
    std::int32_t f = 0, p1 = 0, p2 = 0;
    const std::string lhs = ServerEqnHeader(env.session, name, f, p1, p2, words, status);
    if (status != 0) return false;
    s.lhs = Trim(lhs);
    s.frequency = f;
    s.first = p1;
    s.last = p2;
    state = words[0];
    s.normalised = words[6] == 1;
    return true;
}

// Cuts up to the first colon, then from the first dot on: "B:E.3" gives "E.3" and then "E".
// Without a dot, find returns npos and substr keeps the whole rest.
std::string BaseName(const std::string& name) {
    std::string base = name;
    if (const std::size_t colon = base.find(':'); colon != std::string::npos)
        base = base.substr(colon + 1);
    return base.substr(0, base.find('.'));
}

// The refusal of an equation that cannot show residuals; empty for one that can.
std::string Refusal(int state) {
    // States 0, 1 and 3 are refused. Any other value yields the empty string, which callers take
    // as permission to load.
    switch (state) {
        case 0:
            return " has not been Fit.";
        case 1:
            return " is an Identity.";
        case 3:
            return " is Imposed.";
        default:
            return "";
    }
}

void ApplyResiLayout(ui::Grid& grid) {
    grid.SetColWidth(0, NameWidth);
    for (int c = 1; c < grid.cols(); ++c) {
        grid.SetColWidth(c, 1000);
        grid.SetColAlignment(c, 1);
    }
    for (int r = 0; r < grid.rows(); ++r)
        grid.SetRowHeight(r, ResiRowHeight);
}

// Draws from the text in the grid, not from the server, so LoadEquation must have filled the grid
// and set last_row first. The value of which matches the btnGraph index: 0 residuals, 1 actual and
// predicted, 2 left-hand side and normalised values.
void DrawResiChart(ui::Form& form, ResiState& s, int which) {
    auto& grid = form.Get<ui::Grid>("MyGrid");
    const int points = grid.cols() - 1;
    // Column 0 holds the labels, so a grid of one column has no periods to draw.
    if (points < 1) return;
    chart::Chart& chart = CompareChart(form);
    chart.Reset();
    chart.SetPointCount(points);
    const int L = s.last_row;
    std::vector<int> rows;
    if (which == 0) {
        chart.SetSetCount(1);
        chart.SetTitle(s.shown + " - Residuals");
        chart.SetKind(chart::ChartKind::bar, 0);
        rows = {L};
    } else {
        chart.SetSetCount(2);
        chart.SetKind(chart::ChartKind::line, 0);
        if (which == 1) {
            chart.SetTitle(s.shown + " - Actual & Predicted Values");
            chart.SetLegend(0, "Actual");
            chart.SetLegend(1, "Predicted");
            rows = {L - 2, L - 1};
        } else {
            chart.SetTitle(s.shown + " - LHS & Normalized Values");
            chart.SetLegend(0, "LHS");
            chart.SetLegend(1, "Normalized");
            // Rows 1 and 2 hold these two series only when last_row is 5. With last_row 3 they are
            // the actual and predicted rows, which is why LoadEquation disables this button
            // without a normalisation.
            rows = {1, 2};
        }
    }
    // One line per set, values parted by tabs: two sets of three points become
    // "1\t2\t3\r\n4\t5\t6\r\n". The order of rows must match the legends set above.
    std::string data;
    for (int r : rows) {
        for (int c = 1; c <= points; ++c)
            data += (c > 1 ? "\t" : "") + grid.TextMatrix(r, c);
        data += "\r\n";
    }
    chart.SetData(data);
    chart.SetBottomTitle(MixedCaseFrequency(grid.TextMatrix(0, 0)) + "  " + grid.TextMatrix(0, 1) +
                         " - " + grid.TextMatrix(0, points));
    chart.Draw();
}

// Needs base, lhs, frequency, range and decimals in s. It joins two exports and one computed
// series into a single text, pastes that into the grid and draws the residuals. The returns of
// false all come before the grid is changed.
bool LoadEquation(DialogEnvironment& env, ui::Form& form, ResiState& s) {
    const std::string& e = s.base;
    std::int16_t status = 0;
    std::int32_t f = 0, p1 = 0, p2 = 0;
    const auto d = static_cast<std::int16_t>(s.decimals);
    const std::string values = ServerExport(env.session, e + ".PREDICT," + e + ".RESIDUAL", "NA", d,
                                            234, s.frequency, s.first, s.last, f, p1, p2, status);
    if (status != 0) return false;
    int lines = 0, columns = 0;
    MeasureTextTable(values, lines, columns);
    // This export supplies one line for each of the two series, so a single line means that one of
    // them is missing.
    if (lines <= 1) {
        Box("Required " + e + ".PREDICT or " + e +
                ".RESIDUAL Series not found.  Please select another Equation.",
            form.caption, platform::BoxIconWarning);
        return false;
    }
    // One column is the label, so two columns are a single period; three columns, for two periods,
    // is the least accepted.
    if (columns <= 2) {
        Box("Insufficient data was found.\r\nAt least 2 periods are required.", form.caption,
            platform::BoxIconWarning);
        return false;
    }
    // The left-hand side is exported by name below, so the flag alone is not enough: an empty name
    // would leave a gap in the list.
    const bool normal = s.normalised && !s.lhs.empty();
    s.last_row = normal ? 5 : 3;
    // The engine refuses an empty name list, so without a normalisation the period line
    // comes from the predicted series' export, its first line alone.
    const std::string second = normal ? s.lhs + "," + e + ".NORMALIZE" : e + ".PREDICT";
    std::string head = ServerExport(env.session, second, "NA", d, 104, s.frequency, s.first, s.last,
                                    f, p1, p2, status);
    if (status != 0) return false;
    if (!normal) head = SplitLines(head).empty() ? "" : SplitLines(head).front();
    std::int32_t cf = 0, c1 = 0, c2 = 0;
    std::int16_t i1 = 0, i2 = 0, count = 0;
    // Actual values are rebuilt as predicted plus residual: 10.2 and -0.2 give 10.0. The result
    // carries no label, so "ACTUAL" is put in front of it below.
    std::string actual =
        ServerCompute(env.session, e + ".PREDICT + " + e + ".RESIDUAL", "NA", d, s.frequency,
                      s.first, s.last, cf, c1, c2, i1, i2, count, status);
    // A line end left here would add to the one appended below and make an empty row, pushing the
    // predicted and residual rows out of the places last_row counts on.
    DropTrailingNewline(actual);
    std::string text;
    for (const std::string& line : SplitLines(head))
        text += line + "\r\n";
    text += "ACTUAL\t" + actual + "\r\n";
    const std::vector<std::string> rows = SplitLines(values);
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += rows[i] + (i + 1 < rows.size() ? "\r\n" : "");
    auto& grid = form.Get<ui::Grid>("MyGrid");
    // The paste fills the selected cells, and the text includes the period line and the labels.
    // The fixed row and column are therefore released first and set again once the cells are
    // filled.
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    grid.SetRows(s.last_row + 1);
    grid.SetCols(columns);
    grid.SetRow(0);
    grid.SetCol(0);
    grid.SetRowSel(s.last_row);
    grid.SetColSel(columns - 1);
    grid.SetClip(text);
    // The last two labels arrive as series names, so "E.PREDICT" becomes "PREDICT". In a label
    // without a dot, npos + 1 wraps to 0 and the label stays whole.
    for (int r : {s.last_row - 1, s.last_row}) {
        const std::string label = grid.TextMatrix(r, 0);
        grid.SetTextMatrix(r, 0, label.substr(label.find('.') + 1));
    }
    if (normal) grid.SetTextMatrix(2, 0, "NORMALIZE");
    ApplyResiLayout(grid);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    // The corner cell must be set before DrawResiChart runs, since the chart's bottom title takes
    // the frequency from it.
    grid.SetTextMatrix(0, 0, MixedCaseFrequency(ServerFrequency(env.session, s.frequency, status)));
    grid.SetRow(1);
    grid.SetCol(1);
    form.Get("lblEquationName").caption = s.shown;
    form.Get("btnGraph", 2).SetEnabled(normal);
    DrawResiChart(form, s, 0);
    return true;
}

// The object selector until a usable equation is chosen; false when it is cancelled.
bool ChooseEquation(DialogEnvironment& env, ui::Form& form, ResiState& s) {
    // Only a refused equation leads to another round. Cancelling or an unreadable header ends the
    // choice, and s may by then hold the header of a refused equation.
    for (;;) {
        env.selector = SelectorRequest{};
        env.selector.kind = 8;
        env.selector.bank_scope = 0;
        env.selector.flags = 14;
        const std::string name = env.pick ? env.pick(env.selector) : "";
        if (name.empty()) return false;
        int state = 0;
        if (!ReadHeader(env, name, s, state)) return false;
        s.base = BaseName(name);
        // The title keeps the version but not the bank: "B:E.3" is shown as "E.3" while base is
        // "E".
        const std::size_t dot = name.find('.');
        s.shown = s.base + (dot == std::string::npos ? "" : name.substr(dot));
        const std::string refusal = Refusal(state);
        if (refusal.empty()) return true;
        Box("Equation " + s.base + refusal + "\r\nPlease select another Equation.", form.caption,
            platform::BoxIconError);
    }
}

// Starts with the session's current equation and falls back to the selector when there is none,
// its header cannot be read or it is refused. Close is disabled until this is over.
void FirstDisplay(DialogEnvironment& env, ui::Form& form, ResiState& s) {
    form.Get("btnClose").SetEnabled(false);
    const SettingsList eq = ReadSettingsList(env.session, "Equation");
    std::string name = eq.empty() ? "" : Trim(eq.Text(5));
    std::string version = eq.empty() ? "" : Trim(eq.Text(4));
    // The engine names the absence of a version "NULL"; the name then stays as it is.
    if (UpperCase(version) == "NULL") version.clear();
    // Name "E" with version "3" becomes "E.3"; a name that already has a dot keeps its own
    // version.
    if (!name.empty() && !version.empty() && name.find('.') == std::string::npos)
        name += "." + version;
    // The size test keeps at least one character of the name: "E.NULL" has six and becomes "E".
    if (name.size() > 5 && UpperCase(name.substr(name.size() - 5)) == ".NULL")
        name.resize(name.size() - 5);
    if (!name.empty()) {
        int state = 0;
        if (!ReadHeader(env, name, s, state)) {
            name.clear();
        } else {
            s.base = BaseName(name);
            s.shown = name;
            const std::string refusal = Refusal(state);
            if (!refusal.empty()) {
                Box("Current Equation " + s.base + refusal + "\r\nPlease select another Equation.",
                    form.caption, platform::BoxIconError);
                name.clear();
            }
        }
    }
    // The decimals must be known before LoadEquation, which passes them with its server requests.
    const SettingsList report = ReadSettingsList(env.session, "Report");
    s.decimals = report.empty() ? 2 : report.Integer(4);
    if (!name.empty())
        LoadEquation(env, form, s);
    else if (ChooseEquation(env, form, s))
        LoadEquation(env, form, s);
    else
        s.close_request = true;
    form.Get("btnClose").SetEnabled(true);
}

void DesignEqnResiDisplay(ui::Form& form, DialogEnvironment& env) {
    // The handlers hold copies of this pointer, so the state outlives this function for as long as
    // they exist.
    auto s = std::make_shared<ResiState>();
    form.caption = "Equation Residual Display";
    form.Resize(9900, 6900);
    Place<ui::Label>(form, ControlKind::Label, "lblEquation", 120, 150, 900, 285, "Equation:");
    Place<ui::Label>(form, ControlKind::Label, "lblEquationName", 1080, 150, 3000, 285);
    EqButton(form, "btnIndex", "&Index...", 4200, 90);
    EqButton(form, "btnGenOptions", "&General...", 5520, 90);
    EqButton(form, "btnClose", "Close", 8520, 90).SetCancel(true);
    auto& rows = Place<ui::Control>(form, ControlKind::Frame, "pnlRows", 120, 600, 9600, 1700);
    auto& grid_panel =
        Place<ui::Control>(form, ControlKind::Frame, "pnlGridDisplay", 0, 0, 8200, 1700, "", &rows);
    auto& grid =
        Place<ui::Grid>(form, ControlKind::Grid, "MyGrid", 0, 0, 8200, 1700, "", &grid_panel);
    // Provisional size until LoadEquation sets the real rows and columns.
    grid.SetRows(6);
    grid.SetCols(8);
    ApplyResiLayout(grid);
    auto& copy = EqButton(form, "btnGridCopy", "&Copy", 8400, 0, &rows);
    Place<ui::TextBox>(form, ControlKind::TextBox, "GridData", 0, 0, 100, 100).visible = false;
    auto& tool =
        Place<ui::Control>(form, ControlKind::Frame, "pnlGraphTool", 120, 2400, 9600, 4300);
    auto& graph_panel = Place<ui::Control>(form, ControlKind::Frame, "pnlGraphDisplay", 0, 0, 8200,
                                           4300, "", &tool);
    auto& picture = Place<ui::PictureBox>(form, ControlKind::PictureBox, "MyGraph", 0, 0, 8200,
                                          4300, "", &graph_panel);
    picture.back_color = ui::Rgb(255, 255, 255);
    BindResultChart(form, picture);
    const char* graphs[] = {"&Residual", "&Actual", "&Normalize"};
    for (int i = 0; i < 3; ++i) {
        auto& b = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnGraph", 8400,
                                           2400 + i * 480, 1215, 380, graphs[i], nullptr, i);
        b.events.Click = [&form, s, i] {
            DrawResiChart(form, *s, i);
            Focus(form, "MyGrid");
        };
    }
    AddChartButtons(form, env, 8400, 4000, [&form] { Focus(form, "MyGrid"); });
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };
    form.Get("btnIndex").events.Click = [&form, &env, s] {
        // The choice is made on a copy because ChooseEquation writes to its state even when it
        // then returns false. Cancelling thus leaves the displayed equation's state as it was.
        ResiState chosen = *s;
        if (ChooseEquation(env, form, chosen)) {
            *s = chosen;
            LoadEquation(env, form, *s);
        }
        Focus(form, "MyGrid");
    };
    form.Get("btnGenOptions").events.Click = [&form, &env, s] {
        if (env.ports.show_general_options && env.ports.slots) {
            env.ports.show_general_options(*env.ports.slots);
            ui::Form* options = ui::App().FindForm("SetGenOptions");
            // The count is taken only if the options form is still loaded and was closed with OK.
            // It is just stored here; the grid shows it after the next LoadEquation.
            if (options && options->loaded() && options->tag == "OK")
                s->decimals = std::atoi(Text(*options, "txtDecimals").c_str());
        }
        Focus(form, "MyGrid");
    };
    copy.events.Click = [&form, s] {
        editors::CopyGridToClipboard(editors::NoLinkTopic, form.Get<ui::Grid>("MyGrid"),
                                     form.Get<ui::TextBox>("GridData"), s->copied, form.caption);
    };
    grid.events.GotFocus = [&form, s] {
        if (s->close_request) ui::App().Unload(form);
    };
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = 17600;
        ApplyResultGraphSettings(form, env);
    };
    form.events.Activate = [&form, &env, s] {
        // Activation can occur many times, but the first display must run once. The tag is set
        // beforehand because the dialogs FirstDisplay opens can make this form activate again.
        if (form.tag == "shown") return;
        form.tag = "shown";
        FirstDisplay(env, form, *s);
        if (s->close_request) ui::App().Unload(form);
    };
    form.events.Unload = [&form, &env](bool&) {
        if (env.ports.slots) env.ports.slots->Clear();
        ForgetResultChart(form);
    };
}

}  // namespace

// The design function runs later, when a form is created, and holds env by reference, so env must
// outlive the registration.
void RegisterResidualForms(DialogEnvironment& env) {
    ui::App().RegisterForm(EqnResiDisplayFormName,
                           [&env](ui::Form& form) { DesignEqnResiDisplay(form, env); });
}

}  // namespace quorin::frontend::dialogs
