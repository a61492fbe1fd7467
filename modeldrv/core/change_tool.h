// The change tool's logic: the five-column grid of baseline and working copy, the change entries
// and their fill shortcuts, the back-transforms that turn a function value into a level, and
// the command texts of Change, Update, Reset and Close. The working copy lives in the engine
// (WORK:_CHANGE._TEMP); the window only shows the grid and passes the user's choices in.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "modeldrv/core/display_requests.h"
#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

inline constexpr const char* ChangeTempSeries = "WORK:_CHANGE._TEMP";
inline constexpr const char* ChangeToolTitle = "Change Series";

// The change methods, in the order of the method box.
inline constexpr std::array<const char*, 8> ChangeMethods = {
    "REPLACE", "INCREASE", "DECREASE", "TIMES", "CAR", "DIFF", "PCH", "PCHYA"};
// The display functions, in the order of the function box.
inline constexpr std::array<const char*, 4> ChangeFunctions = {"CAR", "DIFF", "PCH", "PCHYA"};
inline constexpr int MethodReplace = 0;
inline constexpr int MethodTimes = 3;

// The position of a method or function name (upper case) in its box; 0 for any other.
int ChangeMethodIndex(const std::string& name);
int ChangeFunctionIndex(const std::string& name);

// The driver bank's function that turns values of `function` back into levels, with its opening
// parenthesis; empty when `function` is none of the four.
std::string BackTransformPrefix(const std::string& function, const std::string& view_frequency,
                                const std::string& model_frequency);

// The number with `decimals` places in the locale's form; a text that is no number as typed.
std::string FormatEntry(const std::string& text, int decimals);
// A grid text read in the locale's form; 0 when it is no number.
double CellValue(const std::string& text);

// One period of the grid: the label as the engine exports it (year's four digits, period's two).
struct change_row_type {
    std::string label;
    std::string base;
    std::string base_function;
    std::string solution;
    std::string solution_function;
    std::string entry;
    bool entry_locked = false;  // an overlap row, or a leading row without a solution value
    bool overlap = false;       // shown yellow with red text and locked in every column
};

struct change_grid_type {
    std::vector<change_row_type> rows;
    std::string function_header;  // over the two function columns
    std::string method_header;    // over the entry column
};

// The nearest row above `row` (0-based) that holds an entry; the search stops at the first row
// or at a locked row. -1 when it ends at the first row and that holds no entry either.
int FindEntryAbove(const change_grid_type& grid, int row);
// The nearest row below `row` that holds an entry; one past the last row when there is none.
int FindEntryBelow(const change_grid_type& grid, int row);
// The places the first numeric base value shows after the locale's separator.
int LevelFormat(const change_grid_type& grid);
// The end of editing the entry of `row`: the typed text and its last character ("*" copy,
// "=" recompute, "@" interpolate, "+"/"-" step, else a number re-formatted) fill the rows
// between the entry above and the entry below.
void ApplyEntryShortcut(change_grid_type& grid, int row, const std::string& typed);
// Escape: the entries of rows `first` to `last` emptied.
void ClearEntries(change_grid_type& grid, int first, int last);

// What the change tool holds between the set-up of a series and its update.
struct change_tool_state_type {
    change_grid_type grid;
    std::string series;    // upper case
    std::string baseline;  // the series feeding the base column
    std::string solution;  // the series feeding the solution column
    int decimals = 0;
    period_range_type range;  // of the grid's rows
    int method = MethodReplace;
    int function = 0;
    std::string caption;      // "Change Stochastic Y"
    std::string kind_button;  // "&AddFactors", "&Stochastic", or empty when hidden
    bool exclude_shown = false;
    bool exclude = false;   // a stochastic series leaves its equation
    bool original = false;  // ... with its original values
    bool update_enabled = false;
    bool any_update = false;
    bool delete_temp_on_close = false;
};

// The engine period of a row label: "200103" at "QUARTERLY" becomes "2001Q03".
std::string EnginePeriod(const std::string& label, const std::string& frequency_name);
// "Series <QUARTERLY 2001Q03> WORK:_CHANGE._TEMP = 1.5;"
std::string ChangeRowCommand(const std::string& frequency_name, const std::string& period,
                             const std::string& level);
// The whole solution column as one command.
std::string ChangeColumnCommand(const std::string& frequency_name, const change_grid_type& grid,
                                const std::string& first_period, const std::string& last_period);

// Change: every entry applied to the working copy row by row, top to bottom. True when at least
// one entry (other than a lone "=") changed a level; Update is then enabled.
bool ApplyChanges(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool,
                  series_view_state_type& view);
// The two function columns computed from the baseline and the working copy; false (with its
// message) when the engine refused.
bool RecomputeFunctionColumns(DriverEngine& engine, DriverPresenter& presenter,
                              change_tool_state_type& tool);

// Update: the working copy copied into the solution and the driver told. True on success.
bool UpdateChange(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool,
                  const series_view_state_type& view);
// The old-series copy the driver compares against; false (with its message) on failure.
bool SaveOldSeries(DriverEngine& engine, DriverPresenter& presenter, const std::string& series);
// The working copy made again from the solution series: 0, or 1 (delete) or 2 (copy) failed.
int RecreateTempSeries(DriverEngine& engine, DriverPresenter& presenter,
                       const std::string& solution_series);
// Reset: the solution column read back from a fresh working copy; entries not yet applied stay.
bool ResetChange(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool,
                 const series_view_state_type& view);
// Close: the working copy deleted after an update, the driver told whether anything changed.
void CloseChange(DriverEngine& engine, DriverPresenter& presenter, change_tool_state_type& tool);

// The chart's data: the base and solution columns (levels) or the function columns, each a
// line of TAB-separated values; unreadable cells count as 0.
std::string ChangeGraphData(const change_grid_type& grid, bool levels);
std::string ChangeGraphTitle(const std::string& series, const std::string& function, bool levels);

}  // namespace quorin::modeldrv
