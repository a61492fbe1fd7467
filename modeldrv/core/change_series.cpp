// The Change Series dialog's logic (change_series.h).

#include "modeldrv/core/change_series.h"

#include <cstdlib>
#include <vector>

#include "client/srv_dialog_words.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/tool_routines.h"

namespace quorin::modeldrv {

namespace {

using frontend::CountFields;
using frontend::NthField;
using frontend::Trim;
using frontend::UpperCase;

// Prepares a series for the change tool: it chooses the series, settles its kind, has the engine
// provide baseline and solution, and fills the grid. SetUpNextSeries runs the steps in a fixed
// order, because the later ones use the settings, names and period range found by the earlier
// ones. The form carries the list, position and kind from one call to the next, and
// PrepareAutomaticOk reads them to decide whether to go on without the user. The tool's grid is
// replaced only after all engine texts have arrived, though the form, the view and the kind button
// may change before a later step fails.
std::string Global(DriverEngine& engine, const std::string& name) {
    std::string value;
    if (!engine.ReadGlobal(name, value)) return "";
    return Trim(value);
}

// Text without a leading number gives 0, so an unreadable global means no decimals or no overlap
// rows.
int IntegerOf(const std::string& text) {
    return std::atoi(Trim(text).c_str());
}

// The lines of an engine text, without their line breaks; a closing line break ends the last.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool closed = end != std::string::npos;
        if (!closed) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // Steps past the line break. "a\r\nb\n" gives "a" and "b" with no empty last line, while
        // empty lines in between are kept because row numbers depend on them.
        start = end + 1;
    }
    return lines;
}

// Returns at least one part, even for empty text, so callers may read element 0. Empty fields
// count: "a\t\tb" gives three parts.
std::vector<std::string> Tabs(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = text.find('\t', start);
        parts.push_back(text.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

std::string FirstLine(const std::string& text) {
    const auto lines = Lines(text);
    return lines.empty() ? std::string() : lines.front();
}

// A failed step's message in the dialog's information box; the set-up stops.
bool Refuse(DriverPresenter& presenter, const std::string& text) {
    // The constant false lets a failing step show its message and leave in one return statement.
    presenter.ShowInfo(text, ChangeToolTitle);
    return false;
}

// When HISTPER fails, neither settings nor view is touched, so view keeps the frequencies of the
// series before.
bool ReadChangeSettings(DriverEngine& engine, DriverPresenter& presenter,
                        change_settings_type& settings, series_view_state_type& view) {
    if (engine.Execute("DRIVER:HISTPER;").Failed()) {
        presenter.ShowInfo("Retrieval of historical data lock failed.", ChangeToolTitle);
        return false;
    }
    settings.base_bank = Global(engine, "#BASEBANK");
    settings.model_frequency = Global(engine, "#MODFREQ");
    settings.annual = Global(engine, "#CHANNUAL");
    settings.decimals = IntegerOf(Global(engine, "#CHDECI"));
    // Both conditions must hold: "0" with model frequency "Q" gives an annual change, while "1",
    // or a model that is already "A", does not.
    settings.annual_change = settings.annual != "1" && settings.model_frequency != "A";
    view.ModelFrequency = settings.model_frequency;
    view.ViewFrequency = settings.annual_change ? "A" : settings.model_frequency;
    settings.display_function = UpperCase(Global(engine, "#CHTRMETH"));
    settings.default_method = UpperCase(Global(engine, "#CHCHMETH"));
    settings.first_display_year = Global(engine, "#CHFDY");
    settings.first_display_period = Global(engine, "#CHFDP");
    settings.last_forecast_year = Global(engine, "#CHLFY");
    settings.last_forecast_period = Global(engine, "#CHLFP");
    settings.first_forecast_year = Global(engine, "#CHFFY");
    settings.first_forecast_period = Global(engine, "#CHFFP");
    settings.overlap_rows = IntegerOf(Global(engine, "#OVERPER"));
    return true;
}

// Decides which two engine names feed the grid and creates those that are work copies. Without an
// annual change, series GDP from bank HIST at "Q" is read directly as HIST:GDP.Q and MYSIM:GDP.Q.
bool PrepareBaseAndSolution(DriverEngine& engine, DriverPresenter& presenter,
                            const change_settings_type& settings, change_kind kind,
                            const std::string& series, change_names_type& names) {
    const std::string version = kind == change_kind::add_factor ? "ADD" : settings.model_frequency;
    if (!settings.annual_change) {
        if (kind == change_kind::add_factor) {
            // Has to succeed before the two WORK names are handed out, since the later exports
            // read from them.
            if (engine.Execute("GETADDFACTORS " + series + ";").Failed())
                return Refuse(presenter, "Add Factor Setup Failed");
            names.baseline = "WORK:BASE." + version;
            names.solution = "WORK:SOLU." + version;
        } else {
            names.baseline = settings.base_bank + ":" + series + "." + version;
            names.solution = "MYSIM:" + series + "." + version;
        }
        return true;
    }
    // The same two names serve each annual change, so their contents belong to the latest series
    // only.
    names.baseline = "WORK:BASE.A";
    names.solution = "WORK:SOLU.A";
    const std::string options = AnnualCollapseOptions(settings.model_frequency);
    // The option block is written in the dialogs' words; the engine gets its own.
    if (engine
            .Execute(client::ApplyDialogWords("COLLAPSE " + options +
                                              " WORK:BASE.A = " + settings.base_bank + ":" +
                                              series + "." + version + " #CHCONV ;"))
            .Failed())
        return Refuse(presenter, "Baseline Annualize Failed ");
    if (engine
            .Execute(client::ApplyDialogWords("COLLAPSE " + options + " WORK:SOLU.A = MYSIM:" +
                                              series + "." + version + " #CHCONV ;"))
            .Failed())
        return Refuse(presenter, "Solution Annualize Failed");
    return true;
}

// The engine's raw texts, in two layouts: the exports have one line per period, the function
// values stand side by side on one line, split by tabs. The range is the one reported for the
// baseline.
struct fetched_type {
    std::string baseline;
    std::string baseline_function;
    std::string solution;
    std::string solution_function;
    period_range_type range;
};

bool Fetch(DriverEngine& engine, DriverPresenter& presenter, const change_settings_type& settings,
           const change_names_type& names, fetched_type& fetched) {
    const int d = settings.decimals;
    fetched.range = period_range_type{};
    // The baseline goes first because the range it brings back is used for the other three
    // requests, which keeps the rows of all four texts on the same periods.
    if (!engine.ExportRange(names.baseline, "NA", d, 124, fetched.range, fetched.baseline))
        return Refuse(presenter, "Cannot find " + names.baseline);
    const std::string function = settings.display_function;
    const std::string base_expression = function + "(" + names.baseline + ")";
    if (!engine.Compute(base_expression, "NA", d, fetched.range, fetched.baseline_function))
        return Refuse(presenter, "Cannot compute " + base_expression);
    // A copy, because ExportRange overwrites its range argument; the solution's own range must not
    // replace the baseline's, which the last Compute and the tool still need.
    period_range_type range = fetched.range;
    if (!engine.ExportRange(names.solution, "NA", d, 254, range, fetched.solution))
        return Refuse(presenter, "Cannot Find " + names.solution);
    const std::string solution_expression = function + "(" + names.solution + ")";
    if (!engine.Compute(solution_expression, "NA", d, fetched.range, fetched.solution_function))
        return Refuse(presenter, "Cannot compute " + solution_expression);
    return true;
}

// The grid and the tool's boxes for the series; false when the baseline holds too little.
bool FillChangeTool(DriverEngine& engine, DriverPresenter& presenter,
                    const change_settings_type& settings, const change_names_type& names,
                    const fetched_type& fetched, change_kind kind, const std::string& series,
                    change_tool_state_type& tool, series_view_state_type& view) {
    const auto base_lines = Lines(fetched.baseline);
    // A baseline of a single line is refused too, so the grid has two rows or more from here on.
    if (base_lines.size() <= 1) return Refuse(presenter, "Cannot Find " + series);
    // Only the first line is tested for a label and a value. A later line without a value gives an
    // empty cell.
    if (Tabs(base_lines.front()).size() < 2)
        return Refuse(presenter, "Insufficient Data For " + series);
    const int d = settings.decimals;
    const auto base_functions = Tabs(FirstLine(fetched.baseline_function));
    const auto solutions = Lines(fetched.solution);
    const auto solution_functions = Tabs(FirstLine(fetched.solution_function));
    // An index past the end gives an empty text, so a solution or function text shorter than the
    // baseline leaves blank cells.
    const auto cell = [](const std::vector<std::string>& values, std::size_t r) {
        return r < values.size() ? Trim(values[r]) : std::string();
    };

    change_grid_type grid;
    for (std::size_t r = 0; r < base_lines.size(); ++r) {
        const auto fields = Tabs(base_lines[r]);
        change_row_type row;
        row.label = Trim(fields[0]);
        // Row r draws on different places: the label and base from the tab fields of baseline line
        // r, the solution from the whole of line r, and both function values from field r of their
        // single line.
        row.base = LocalizeNumberText(cell(fields, 1), d);
        row.base_function = LocalizeNumberText(cell(base_functions, r), d);
        row.solution = LocalizeNumberText(cell(solutions, r), d);
        row.solution_function = LocalizeNumberText(cell(solution_functions, r), d);
        // With overlap_rows 2, rows 0 and 1 are overlap and locked against entry; with 0, none
        // are.
        row.overlap = static_cast<int>(r) < settings.overlap_rows;
        row.entry_locked = row.overlap;
        grid.rows.push_back(row);
    }
    // Leading periods without a solution show the baseline and take no entry.
    for (auto& row : grid.rows) {
        // Stops at the first real solution, so a later "NA" stays visible. For NA, NA, 5, NA only
        // the first two rows take the baseline and are locked.
        if (row.solution != "NA") break;
        row.solution = row.base;
        row.entry_locked = true;
    }
    // The index is used directly as a subscript, so ChangeFunctionIndex has to map every name, an
    // empty one included, to an entry of ChangeFunctions.
    grid.function_header = "  " + std::string(ChangeFunctions[static_cast<std::size_t>(
                                      ChangeFunctionIndex(settings.display_function))]);
    tool.method = ChangeMethodIndex(settings.default_method);
    tool.function = ChangeFunctionIndex(settings.display_function);
    grid.method_header = ChangeMethods[static_cast<std::size_t>(tool.method)];
    // The local grid is given away here, so the period labels further down are read from
    // tool.grid.
    tool.grid = std::move(grid);
    tool.series = series;
    tool.baseline = names.baseline;
    tool.solution = names.solution;
    tool.decimals = d;
    tool.range = fetched.range;
    view.ChangeKind = ChangeKindName(kind);
    tool.exclude_shown = kind == change_kind::stochastic;
    // The engine is asked only for the stochastic kind; for the others the exclude mark is simply
    // false.
    const bool inactive = tool.exclude_shown && IsChangeListMember(engine, "_INACTIVE_", series);
    tool.exclude = inactive;
    tool.original = inactive;
    tool.caption = "Change " + view.ChangeKind + " " + series;
    // The graph's period labels carry the frequency the change is seen in.
    const auto label = [&view](const std::string& text) {
        // Keeps the first four and the last two characters and puts the view's frequency between
        // them: "2020:01" seen at "Q" becomes "2020Q01". Texts under six characters pass
        // unchanged.
        return text.size() < 6
                   ? text
                   : text.substr(0, 4) + view.ViewFrequency + text.substr(text.size() - 2);
    };
    view.FirstPeriod = label(tool.grid.rows.front().label);
    view.LastPeriod = label(tool.grid.rows.back().label);
    view.LegendTexts = "Base, Solution";
    view.XAxisLabels.clear();
    return true;
}

}  // namespace

// Stochastic leaves the switch and shares the final return, so a value outside the enum also gets
// a name, never a null pointer.
const char* ChangeKindName(change_kind kind) {
    switch (kind) {
        case change_kind::exogenous:
            return "Exogenous";
        case change_kind::add_factor:
            return "Add Factor";
        case change_kind::stochastic:
            break;
    }
    return "Stochastic";
}

// Combines the list with the one series into the scratch list WORK:_CHANGE_, then prints that
// list's element 0 and looks for a 1 in the output. Each call overwrites the scratch list.
bool IsChangeListMember(DriverEngine& engine, const std::string& list, const std::string& series) {
    if (engine.Execute("LIST WORK:_CHANGE_ = #WORK:" + list + " * " + series + ";").Failed())
        return false;
    const auto told = engine.Execute("TELL '#_CHANGE_[0]';");
    return !told.Failed() && told.output.find('1') != std::string::npos;
}

// To be called before SetUpNextSeries, which clears the switch request. This function leaves the
// request set, because it is also what keeps the same series selected.
bool PrepareAutomaticOk(change_series_form_type& form) {
    if (form.switch_kind_request) {
        // The state tells the kind now on the grid, not the one wanted: 1, stochastic, leads to
        // add factor, and 2, add factor, leads back to stochastic.
        form.kind = form.switch_kind_state == 1   ? change_kind::add_factor
                    : form.switch_kind_state == 2 ? change_kind::stochastic
                                                  : change_kind::exogenous;
        return true;
    }
    // The index counts from 1 and names the series in hand: 1 of 3 goes on, 3 of 3 waits for the
    // user.
    return form.series_index < form.series_count;
}

// Starts one year before the first display year. Only "M" gets MISSING 11; every other frequency
// gets 3. The blanks at both ends keep the block apart from the words around it.
std::string AnnualCollapseOptions(const std::string& model_frequency) {
    return std::string(" <ANNUAL #CHFDY-1 #CHLFY ") +
           (model_frequency == "M" ? " CALCULATIONS MISSING 11" : " CALCULATIONS MISSING 3") +
           " DATABANK MODIFY REPLACE PARTIAL> ";
}

bool SetUpNextSeries(DriverEngine& engine, DriverPresenter& presenter,
                     change_series_form_type& form, change_tool_state_type& tool,
                     series_view_state_type& view) {
    if (form.switch_kind_request) {
        // Cleared at once and without moving the index, so the request serves for one set-up of
        // the same series.
        form.switch_kind_request = false;
    } else if (form.series_index < form.series_count) {
        // Moves on before the series is tested. If B in "A,B,C" is refused, the next call takes C.
        ++form.series_index;
    } else {
        form.series_list =
            UpperCase(ExpandSeriesList(engine, Trim(form.series_text), {true, false}));
        form.series_text = form.series_list;
        // An empty list counts as 0 while the index becomes 1. The set-up then ends with "No
        // Series Specified", and the next call reads the series box afresh.
        form.series_count = form.series_list.empty() ? 0 : CountFields(form.series_list, ',');
        form.series_index = 1;
    }
    const std::string item = Trim(NthField(form.series_index, form.series_list, ','));
    if (item.empty()) return Refuse(presenter, "No Series Specified");
    const std::string series = UpperCase(BareSeriesName(item));
    form.current_series = series;

    if (IsChangeListMember(engine, "_STOCHASTIC_", series)) {
        // Membership overrides the chosen kind. A stochastic series may stay an add factor but
        // cannot be exogenous, and a series found only in the exogenous list is always exogenous.
        if (form.kind == change_kind::exogenous) form.kind = change_kind::stochastic;
    } else if (IsChangeListMember(engine, "_EXOGENOUS_", series)) {
        form.kind = change_kind::exogenous;
    } else {
        return Refuse(presenter, series + " is an Identity or not found");
    }
    // The button offers the other kind while switch_kind_state records the present one;
    // PrepareAutomaticOk relies on this pairing. Exogenous series have no other kind, so their
    // button text is empty.
    switch (form.kind) {
        case change_kind::stochastic:
            tool.kind_button = "&AddFactors";
            form.switch_kind_state = 1;
            break;
        case change_kind::exogenous:
            tool.kind_button.clear();
            form.switch_kind_state = 0;
            break;
        case change_kind::add_factor:
            tool.kind_button = "&Stochastic";
            form.switch_kind_state = 2;
            break;
    }

    change_settings_type settings;
    // A failed history lock leaves the settings unread; the set-up goes on with them.
    ReadChangeSettings(engine, presenter, settings, view);
    // Comes before the steps that refill the WORK names and the grid, while the tool still holds
    // the previous series.
    if (!SaveOldSeries(engine, presenter, series)) return false;
    change_names_type names;
    if (!PrepareBaseAndSolution(engine, presenter, settings, form.kind, series, names))
        return false;
    // Only an annual change of add factors starts at the first forecast period; all other cases
    // start at the first display period.
    const bool from_forecast = form.kind == change_kind::add_factor && settings.annual_change;
    const std::string first_year =
        from_forecast ? settings.first_forecast_year : settings.first_display_year;
    const std::string first_period =
        from_forecast ? settings.first_forecast_period : settings.first_display_period;
    // Builds, for example, "SET PERIOD 2020:1 2030:4;". The engine keeps this period after the
    // set-up, and RestoreForecastPeriod sets another when the dialog goes.
    if (engine
            .Execute("SET PERIOD " + first_year + ":" + first_period + " " +
                     settings.last_forecast_year + ":" + settings.last_forecast_period + ";")
            .Failed())
        return Refuse(presenter, "Set Change Period Failed");
    fetched_type fetched;
    if (!Fetch(engine, presenter, settings, names, fetched)) return false;
    if (!FillChangeTool(engine, presenter, settings, names, fetched, form.kind, series, tool, view))
        return false;
    // Set only now, so after a failed set-up the view still names the previous series, although
    // its frequencies may already be new.
    view.SolutionSeries = UpperCase(names.solution);
    view.SeriesName = series;
    // Emptied only on success; after a refusal the box keeps its text for another try. The rest of
    // the list is worked through from series_list, so clearing the box loses nothing.
    form.series_text.clear();
    // The row exists because FillChangeTool refuses a baseline of fewer than two lines.
    form.first_grid_cell = Trim(tool.grid.rows.front().base);
    return true;
}

// Both arguments are complete period texts, put into the command as they come. A failure is only
// shown, since there is no result for the caller to test.
void RestoreForecastPeriod(DriverEngine& engine, DriverPresenter& presenter,
                           const std::string& change_first, const std::string& change_last) {
    if (engine.Execute("SET PERIOD " + change_first + " " + change_last + " ;").Failed())
        presenter.ShowInfo("Set Forecast Period Failed", ChangeToolTitle);
}

}  // namespace quorin::modeldrv
