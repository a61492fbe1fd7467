// The change tool's logic (change_tool.h).

#include "modeldrv/core/change_tool.h"

#include <algorithm>

#include "frontend/session/text_routines.h"
#include "modeldrv/core/model_register.h"
#include "modeldrv/core/solve_commands.h"
#include "modeldrv/core/tool_routines.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;
using frontend::UpperCase;

// Grid texts are in the locale's form, so "1,5" may be a number on one machine and not on another.
// The false result is how callers tell "NA" or stray text from a real zero.
bool ReadNumber(const std::string& text, double& value) {
    return ReadTypedNumber(Trim(text), LocaleDecimalPoint(), value);
}

// Text the engine handed back, without its closing line break.
std::string WithoutLineBreak(std::string text) {
    // The loop takes off the whole run of closing line breaks, so "4.50\r\n" becomes "4.50".
    // Without this the last value of a TAB-separated answer would carry the break into its cell.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Empty fields are kept, since callers match a part to a grid row by position: "1\t\t3" gives
// three parts with an empty second one. An empty text gives one empty part, not none.
std::vector<std::string> SplitTabs(const std::string& text) {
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

std::string Global(DriverEngine& engine, const std::string& name) {
    std::string value;
    // A global the engine cannot read looks the same to callers as an empty one.
    if (!engine.ReadGlobal(name, value)) return "";
    return Trim(value);
}

// The level of a back-transform of `value` for the one period: false when the engine refused.
bool BackTransformLevel(DriverEngine& engine, const std::string& prefix, const std::string& value,
                        int decimals, const period_range_type& period, std::string& level) {
    std::string result;
    // An empty prefix means the method or function has no back-transform, so the engine is not
    // asked and the caller keeps its level.
    if (prefix.empty()) return false;
    // The prefix already carries the opening parenthesis: "APCH(" with the value 3 becomes
    // "APCH(3)". The value must go out with a dot, whatever the locale shows in the grid.
    if (!engine.Compute(prefix + LocalNumberToDotText(value) + ")", "NA", decimals, period, result))
        return false;
    // `level` is written on success alone, so a caller never picks up a half-read answer.
    level = LocalizeNumberText(Trim(WithoutLineBreak(result)), decimals);
    return true;
}

}  // namespace

// The comparison is exact, so a lower-case name falls through to 0. That is also the index of
// REPLACE, and the result cannot tell the two apart.
int ChangeMethodIndex(const std::string& name) {
    for (std::size_t i = 0; i < ChangeMethods.size(); ++i)
        if (name == ChangeMethods[i]) return static_cast<int>(i);
    return 0;
}

// An unknown name ends at 0, which selects CAR; callers get no sign that the name was not found.
int ChangeFunctionIndex(const std::string& name) {
    for (std::size_t i = 0; i < ChangeFunctions.size(); ++i)
        if (name == ChangeFunctions[i]) return static_cast<int>(i);
    return 0;
}

std::string BackTransformPrefix(const std::string& function, const std::string& view_frequency,
                                const std::string& model_frequency) {
    // The view's frequency is looked at before the model's. An annual view of a quarterly model
    // therefore turns CAR and PCHYA into "APCH(", while a quarterly view of it gives "AQCAR(" and
    // "AQPCHYA(". A model frequency other than "Q" takes the "AM" forms.
    const bool annual = view_frequency == "A";
    const bool quarterly = model_frequency == "Q";
    if (function == "CAR") return annual ? "APCH(" : quarterly ? "AQCAR(" : "AMCAR(";
    // ADIFF is the engine's own annual difference and would shadow the driver's function, so
    // the driver names its back-transform ALDIFF.
    if (function == "DIFF") return "ALDIFF(";
    if (function == "PCH") return "APCH(";
    if (function == "PCHYA") return annual ? "APCH(" : quarterly ? "AQPCHYA(" : "AMPCHYA(";
    return "";
}

std::string FormatEntry(const std::string& text, int decimals) {
    double value = 0;
    // Text that is no number goes back untouched, including its blanks, so the user sees what was
    // typed.
    if (!ReadNumber(text, value)) return text;
    return FormatDecimals(value, decimals);
}

double CellValue(const std::string& text) {
    double value = 0;
    // The 0 for unreadable text keeps sums and charts going; code that must tell "NA" from zero
    // has to use ReadNumber instead.
    return ReadNumber(text, value) ? value : 0.0;
}

// ---- entry shortcuts

int FindEntryAbove(const change_grid_type& grid, int row) {
    // The first row has nothing above it, so it gets -1 like a row outside the grid.
    if (row <= 0 || row >= static_cast<int>(grid.rows.size())) return -1;
    int above = row - 1;
    // A locked row ends the search even when its entry is empty, so a fill never reaches up past
    // it. The caller then works from an empty anchor, which CellValue reads as 0.
    while (above > 0 && grid.rows[above].entry.empty() && !grid.rows[above].entry_locked)
        --above;
    // The loop ends at row 0 without testing it, so its entry is checked here. An empty first row
    // gives -1 even when it is locked.
    if (above == 0 && grid.rows[0].entry.empty()) return -1;
    return above;
}

int FindEntryBelow(const change_grid_type& grid, int row) {
    const int count = static_cast<int>(grid.rows.size());
    int below = row + 1;
    // Unlike the search upwards, this one does not stop at locked rows. The result can equal the
    // row count, so callers must compare it before using it as an index.
    while (below < count && grid.rows[below].entry.empty())
        ++below;
    return below;
}

int LevelFormat(const change_grid_type& grid) {
    const char point = LocaleDecimalPoint();
    for (const auto& row : grid.rows) {
        double value = 0;
        // Leading cells such as "NA" are skipped; the first cell that reads as a number settles
        // the places for the whole grid.
        if (!ReadNumber(row.base, value)) continue;
        const std::string text = Trim(row.base);
        const std::size_t at = text.find(point);
        // For "100.00" the size is 6 and the separator is at 3, so 6 - 3 - 1 gives 2 places. A
        // number without a separator has 0.
        return at == std::string::npos ? 0 : static_cast<int>(text.size() - at - 1);
    }
    return 0;
}

void ApplyEntryShortcut(change_grid_type& grid, int row, const std::string& typed) {
    const int count = static_cast<int>(grid.rows.size());
    if (row < 0 || row >= count) return;
    const std::string text = Trim(typed);
    // The text is stored before the search so that it stays as typed when there is no anchor
    // above, as with "5+" in an otherwise empty column.
    grid.rows[row].entry = text;
    const int above = FindEntryAbove(grid, row);
    if (above < 0) return;
    // From here the row counts as empty. A lone "+", an "@" with nothing below or a text like
    // "abc" therefore leaves it blank.
    grid.rows[row].entry.clear();
    const int below = FindEntryBelow(grid, row);
    const int places = LevelFormat(grid);
    const char last = text.empty() ? '\0' : text.back();
    const std::string anchor = grid.rows[above].entry;
    const double a = CellValue(anchor);
    // The last character alone decides, and the fill starts just below the anchor, not at the
    // typed row. With entries in rows 0 and 3, "=" typed in row 2 also fills row 1. A copy takes
    // the anchor's text as it is, so "7" is not re-formatted.
    if (last == '*' || last == '=') {
        const std::string fill = last == '*' ? anchor : "=";
        for (int r = above + 1; r < below; ++r)
            grid.rows[r].entry = fill;
    } else if (last == '@') {
        // Interpolation needs an entry at both ends. This check also keeps the next statement from
        // reading a row past the end of the grid.
        if (below >= count) return;
        // The step spans the row distance, so the filled line meets the entry below.
        const double step = (CellValue(grid.rows[below].entry) - a) / (below - above);
        // With 100 in row 1 and 200 in row 5 the step is 100 / 4 = 25, and rows 2 to 4 get 125.00,
        // 150.00 and 175.00.
        for (int r = above + 1, k = 1; r < below; ++r, ++k)
            grid.rows[r].entry = FormatDecimals(a + k * step, places);
    } else if (last == '+' || last == '-') {
        // A sign without a number gives no step, so nothing is filled.
        if (text.size() == 1) return;
        const double s = CellValue(text.substr(0, text.size() - 1));
        const double step = last == '+' ? s : -s;
        // Each row is worked out from the anchor and not from the formatted row above, so rounding
        // does not add up down the column. "2.5-" below 100 gives 97.50, then 95.00.
        for (int r = above + 1, k = 1; r < below; ++r, ++k)
            grid.rows[r].entry = FormatDecimals(a + k * step, places);
    } else {
        double value = 0;
        // The places come from the base column, not from the tool's decimals; ApplyChanges formats
        // the value again with those.
        if (ReadNumber(text, value)) grid.rows[row].entry = FormatDecimals(value, places);
    }
}

void ClearEntries(change_grid_type& grid, int first, int last) {
    // Both ends are included and both are cut to the grid, so a selection reaching past the last
    // row is harmless. Locked rows are emptied too.
    for (int r = std::max(first, 0); r <= last && r < static_cast<int>(grid.rows.size()); ++r)
        grid.rows[r].entry.clear();
}

// ---- commands

std::string EnginePeriod(const std::string& label, const std::string& frequency_name) {
    // The cuts below need four digits for the year and two for the period; a shorter label is
    // passed on as it is.
    if (label.size() < 6) return label;
    // An empty frequency name adds no letter, so "200103" then comes back as "200103".
    return label.substr(0, 4) + frequency_name.substr(0, 1) + label.substr(label.size() - 2);
}

std::string ChangeRowCommand(const std::string& frequency_name, const std::string& period,
                             const std::string& level) {
    // The level is held in the locale's form and has to be turned into dot form for the engine: a
    // grid showing 50.00 sends "= 50;".
    return "Series <" + frequency_name + " " + period + "> " + ChangeTempSeries + " = " +
           LocalNumberToDotText(level) + ";";
}

std::string ChangeColumnCommand(const std::string& frequency_name, const change_grid_type& grid,
                                const std::string& first_period, const std::string& last_period) {
    // The comma separates the values, so a decimal comma left in a number would split it in two.
    // Values go out in row order, which means the two periods must be those of the first and last
    // grid rows.
    std::string values;
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        if (r > 0) values += ",";
        values += LocalNumberToDotText(grid.rows[r].solution);
    }
    return "Series <" + frequency_name + " " + first_period + " " + last_period + "> " +
           ChangeTempSeries + " = " + values + ";";
}

bool ApplyChanges(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool,
                  series_view_state_type& view) {
    // A negative setting counts as 0 for the levels and back-transforms of the loop below.
    const int d = tool.decimals < 0 ? 0 : tool.decimals;
    std::string frequency;
    if (!engine.FrequencyName(tool.range.frequency, frequency)) frequency.clear();
    const std::string model_frequency = Global(engine, "#MODFREQ");
    const std::string method = ChangeMethods[static_cast<std::size_t>(tool.method)];
    const std::string function = ChangeFunctions[static_cast<std::size_t>(tool.function)];
    bool applied = false;
    // Rows must go from top to bottom, because a level sent for one row is in the working copy
    // when the engine is asked to back-transform the next. A failure returns at once, and the rows
    // below keep their entries.
    for (std::size_t r = 0; r < tool.grid.rows.size(); ++r) {
        change_row_type& row = tool.grid.rows[r];
        const std::string period = EnginePeriod(row.label, frequency);
        const std::string entry = Trim(row.entry);
        // The entry is used up as soon as its row is reached, also when the row then fails.
        row.entry.clear();
        const std::string old_level = row.solution;
        // The row number is the offset from the first period, so the grid has to be gapless: row 2
        // of a range starting at 400 is period 402 at both ends.
        const period_range_type one{tool.range.frequency,
                                    tool.range.first + static_cast<std::int32_t>(r),
                                    tool.range.first + static_cast<std::int32_t>(r)};
        // Stays false for a lone "=", which may rewrite a level but must not enable Update.
        bool counts = false;
        if (entry == "=") {
            // A lone "=" rebuilds the level from the function value the column shows; the
            // engine's refusal leaves the level as it was.
            std::string level;
            if (BackTransformLevel(
                    engine, BackTransformPrefix(function, view.ViewFrequency, model_frequency),
                    FormatEntry(Trim(row.solution_function), d), d, one, level))
                row.solution = level;
        } else {
            // A row without an entry sends no command of its own.
            if (entry.empty()) continue;
            double value = 0;
            double level = 0;
            // An entry that is no number changes nothing, whatever the method.
            if (!ReadNumber(entry, value)) {
                presenter.ShowInfo("Error Calculating " + method + " Values", ChangeToolTitle);
                return false;
            }
            // REPLACE and the back-transforms take the rounded number; the arithmetic methods use
            // the unrounded value and round the result.
            const std::string formatted = FormatDecimals(value, d);
            // When the present level is no number, INCREASE, DECREASE and TIMES have nothing to
            // work on and leave the text alone.
            const bool have_level = ReadNumber(row.solution, level);
            switch (tool.method) {
                case 0:
                    row.solution = formatted;
                    break;
                case 1:
                    if (have_level) row.solution = FormatDecimals(level + value, d);
                    break;
                case 2:
                    if (have_level) row.solution = FormatDecimals(level - value, d);
                    break;
                case MethodTimes:
                    if (have_level) row.solution = FormatDecimals(level * value, d);
                    break;
                // Methods 4 to 7 carry the same names as the display functions, which is why the
                // method name can be used to look up the back-transform.
                default: {
                    std::string back;
                    if (BackTransformLevel(
                            engine,
                            BackTransformPrefix(method, view.ViewFrequency, model_frequency),
                            formatted, d, one, back))
                        row.solution = back;
                }
            }
            counts = true;
        }
        if (engine.Execute(ChangeRowCommand(frequency, period, row.solution)).Failed()) {
            // The engine did not take the new level, so the grid goes back to the old one and
            // keeps matching the working copy.
            row.solution = old_level;
            presenter.ShowInfo("Error Calculating " + method + " Values", ChangeToolTitle);
            return false;
        }
        applied = applied || counts;
    }
    // This test relies on the order of ChangeMethods: the four level methods come first and end
    // with TIMES. For them the full column is sent once more, even if no row held an entry.
    if (tool.method <= MethodTimes &&
        engine.Execute(ChangeColumnCommand(frequency, tool.grid, view.FirstPeriod, view.LastPeriod))
            .Failed()) {
        presenter.ShowInfo("Cannot Update Solution Series", ChangeToolTitle);
        return false;
    }
    // A refusal here shows its own message but does not undo the levels, so the result still tells
    // whether an entry was applied.
    RecomputeFunctionColumns(engine, presenter, tool);
    if (applied) tool.update_enabled = true;
    return applied;
}

bool RecomputeFunctionColumns(DriverEngine& engine, DriverPresenter& presenter,
                              change_tool_state_type& tool) {
    const std::string function = ChangeFunctions[static_cast<std::size_t>(tool.function)];
    std::string base;
    std::string solution;
    // Both answers are fetched before the grid is touched. If either is refused, the old columns
    // and their header stay together.
    if (!engine.Compute(function + "(" + tool.baseline + ")", "NA", tool.decimals, tool.range,
                        base) ||
        !engine.Compute(function + "(" + ChangeTempSeries + ")", "NA", tool.decimals, tool.range,
                        solution)) {
        presenter.ShowInfo("Cannot Create Function Data", ChangeToolTitle);
        return false;
    }
    const auto base_values = SplitTabs(WithoutLineBreak(base));
    const auto solution_values = SplitTabs(WithoutLineBreak(solution));
    // Values are matched to rows by position. Rows beyond the end of a short answer are blanked so
    // they do not show figures of the previous function.
    for (std::size_t r = 0; r < tool.grid.rows.size(); ++r) {
        auto& row = tool.grid.rows[r];
        row.base_function =
            r < base_values.size() ? LocalizeNumberText(Trim(base_values[r]), tool.decimals) : "";
        row.solution_function = r < solution_values.size()
                                    ? LocalizeNumberText(Trim(solution_values[r]), tool.decimals)
                                    : "";
    }
    tool.grid.function_header = "  " + function;
    return true;
}

// ---- Update, Reset, Close

bool SaveOldSeries(DriverEngine& engine, DriverPresenter& presenter, const std::string& series) {
    // The delete has to come first, since its wildcard would otherwise remove the copy made below.
    if (engine.Execute("DELETE WORK:OLDSERIES.*;").Failed()) {
        presenter.ShowInfo("Error Deleting Work:OLDSERIES.*", ChangeToolTitle);
        return false;
    }
    if (engine
            .Execute("SERIES <#CHFFY|:#CHFFP #CHLFY|:#CHLFP> WORK:OLDSERIES.#MODFREQ = MYSIM:" +
                     series + ".#MODFREQ;")
            .Failed()) {
        presenter.ShowInfo("Set Old Series Failed", ChangeToolTitle);
        return false;
    }
    return true;
}

bool UpdateChange(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool,
                  const series_view_state_type& view) {
    const std::string& name = view.SeriesName;
    const bool add_factor = view.ChangeKind == "Add Factor";
    // Set by the two driver procedures alone; the failed copy and the failed exogenous list show
    // their message and return on the spot.
    std::string reason;
    // "Modify=Update" is the dialogs' word for the engine's overlay of a stored series.
    if (engine
            .ExecuteWords("Copy <#CHFFY|:|#CHFFP #CHLFY|:|#CHLFP Data Respect Yes Databank "
                          "Modify=Update> Series WORK:_CHANGE._TEMP AS " +
                          view.SolutionSeries + ";")
            .Failed()) {
        presenter.ShowInfo("Error Updating " + name + "\r\nCopy Failed", ChangeToolTitle);
        return false;
    }
    // This test precedes the kind, so an annual view of a finer model goes through DEANNUAL for
    // exogenous series as well. A model that is itself annual takes the other branches.
    if (view.ViewFrequency == "A" && view.ModelFrequency != "A") {
        if (engine.Execute("DEANNUAL " + name + (add_factor ? " YES;" : " NO;")).Failed())
            reason = "Interpolate Failed";
    } else if (add_factor || view.ChangeKind == "Stochastic") {
        // The words after the name are exclude, original and add factor, in that order: a
        // stochastic series with both options set sends "PUTCHSTF Y YES 1 NO;".
        if (engine
                .Execute("PUTCHSTF " + name + (tool.exclude ? " YES" : " NO") +
                         (tool.original ? " 1" : " 0") + (add_factor ? " YES;" : " NO;"))
                .Failed())
            reason = "Update Failed";
    } else if (engine
                   .Execute("IF ('#SIZE'=='LARGE'); LIST WORK:CHEXOG.LOAD = #WORK:CHEXOG.LOAD + " +
                            name + "; END;")
                   .Failed()) {
        presenter.ShowInfo("Error Updating " + name + "\r\nExogenous List Failed", ChangeToolTitle);
        return false;
    }
    if (!reason.empty()) {
        // The driver's procedures explain their own failures unless the interpolation broke.
        if (Global(engine, "#INTERPERR") == "1")
            presenter.ShowInfo("Error Updating " + name + "\r\n" + reason, ChangeToolTitle);
        // The flags are untouched, so Update stays enabled and can be tried again.
        return false;
    }
    // CloseChange reads the next two flags: one makes it delete the working copy, the other picks
    // the YES or NO it sends to the driver.
    tool.update_enabled = false;
    tool.delete_temp_on_close = true;
    tool.any_update = true;
    presenter.ShowInfo("Series " + name + " Updated", ChangeToolTitle);
    // The update already counts as done, so a failure here shows its own box without changing the
    // result.
    SaveOldSeries(engine, presenter, name);
    return true;
}

int RecreateTempSeries(DriverEngine& engine, DriverPresenter& presenter,
                       const std::string& solution_series) {
    // The delete comes before the copy, so after a result of 2 the former working copy is gone,
    // while a result of 1 means that no copy was tried.
    if (engine.Execute("Delete <Data> Series WORK:_CHANGE._TEMP;Compress Work;").Failed()) {
        presenter.ShowInfo("Error Deleting Temporary Series", ChangeToolTitle);
        return 1;
    }
    if (engine
            .Execute("Copy <Data Respect No> Series " + solution_series + " As " +
                     ChangeTempSeries + ";")
            .Failed()) {
        presenter.ShowInfo("Error Creating Temporary Series", ChangeToolTitle);
        return 2;
    }
    return 0;
}

bool ResetChange(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool,
                 const series_view_state_type& view) {
    // Switched off before the first command, so Update is disabled even when a later step of the
    // reset fails.
    tool.update_enabled = false;
    if (RecreateTempSeries(engine, presenter, view.SolutionSeries) != 0) return false;
    // ExportRange takes the range by a changeable reference; the copy keeps the tool's own range
    // as it is.
    period_range_type range = tool.range;
    std::string text;
    if (!engine.ExportRange(ChangeTempSeries, "NA", tool.decimals, 254, range, text)) {
        presenter.ShowInfo("Cannot Reset Solution Data", ChangeToolTitle);
        return false;
    }
    text = WithoutLineBreak(text);
    std::size_t start = 0;
    for (auto& row : tool.grid.rows) {
        // `start` passes the end after the last line: for "100\r\n101", 8 characters long, it is 9
        // after the second row. Rows without a line keep the solution they had.
        if (start > text.size()) break;
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string value = text.substr(start, end - start);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        row.solution = LocalizeNumberText(Trim(value), tool.decimals);
        start = end + 1;
    }
    RecomputeFunctionColumns(engine, presenter, tool);
    tool.grid.method_header = ChangeMethods[static_cast<std::size_t>(tool.method)];
    return true;
}

void CloseChange(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool) {
    if (tool.delete_temp_on_close) {
        // Cleared before the command, so closing again does not repeat the delete even if this one
        // fails.
        tool.delete_temp_on_close = false;
        if (engine.Execute("Delete <Data> Series WORK:_CHANGE._TEMP;").Failed())
            presenter.ShowInfo("Error Deleting Temporary Series", ChangeToolTitle);
    }
    // Sent whether or not the delete worked, because the driver has to be told that the change has
    // ended.
    if (engine.Execute(tool.any_update ? "CHSERSTOP YES;" : "CHSERSTOP NO;").Failed())
        presenter.ShowInfo("Error Ending Change", ChangeToolTitle);
}

// ---- graph

std::string ChangeGraphData(const change_grid_type& grid, bool levels) {
    std::string first;
    std::string second;
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        const auto& row = grid.rows[r];
        // The separator goes before each value but the first, so neither line ends in a TAB.
        if (r > 0) {
            first += "\t";
            second += "\t";
        }
        // Unreadable cells become 0 and are not left out, which keeps both lines at one value for
        // each row.
        first +=
            StoredNumberText(static_cast<float>(CellValue(levels ? row.base : row.base_function)));
        second += StoredNumberText(
            static_cast<float>(CellValue(levels ? row.solution : row.solution_function)));
    }
    return first + "\r\n" + second + "\r\n";
}

std::string ChangeGraphTitle(const std::string& series, const std::string& function, bool levels) {
    return levels ? series : function + "(" + series + ")";
}

}  // namespace quorin::modeldrv
