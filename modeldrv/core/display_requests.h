// The Display Series and Compare Series requests: the record the display, compare, graph and
// change tools share, the list names and series lists they expand, the function table, and the
// command texts and export names each request sends. The request dialogs hold only the boxes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

// Chart types the display window knows.
inline constexpr int GraphTypeBar2D = 3;
inline constexpr int GraphTypeBar3D = 4;
inline constexpr int GraphTypeLine = 6;
inline constexpr int GraphTypeArea = 8;
inline constexpr int GraphTypeHighLowClose = 11;

// The view of a series the display, compare, graph and change tools share for the run.
struct series_view_state_type {
    std::string XAxisLabels;  // comma list set in Edit Graph; each request empties it
    std::string LegendTexts;  // comma list: the expressions shown, or "Forecast, Baseline"
    int GraphStyle = 0;
    int GraphType = GraphTypeLine;
    std::string ModelFrequency;  // #MODFREQ at the last fetch
    std::string FirstPeriod;     // labels of the first and last data rows
    std::string LastPeriod;
    bool GraphLevels = true;  // the change tool's graph shows levels
    std::string SolutionSeries;
    std::string ChangeKind;
    std::string ViewFrequency;  // the letter the data are shown in
    std::string SeriesName;     // the compared series; empty after a Display request
};

// Which tools run: a list name without a bank is read from the tool's list bank.
struct tool_flags_type {
    bool change = false;
    bool display = false;
};

// The name upper-cased and trimmed; without ":" it takes DPLISTS: while the display tools run,
// else CHLISTS: while the change tool runs.
std::string QualifyListName(const std::string& name, tool_flags_type tools);
// The ","-separated items, an item beginning with "#" replaced by the members of that list;
// empty items dropped.
std::string ExpandSeriesList(DriverEngine& engine, const std::string& text, tool_flags_type tools);
// The name without its bank and version, upper-cased.
std::string BareSeriesName(const std::string& text);

// The Display Series dialog's functions: the caption shown and the template whose "#" stands
// for the series.
struct display_function_type {
    const char* caption;
    const char* pattern;
};
inline constexpr std::array<display_function_type, 16> DisplayFunctions = {{
    {"Series value itself", "#"},
    {"Absolute values", "ABS(#)"},
    {"Compound Annual Growth", "CAR(#)"},
    {"Simple Difference", "DIFF(#)"},
    {"Annual Difference", "DIFFYA(#)"},
    {"Logarithmic Difference", "DLOG(#)"},
    {"Annual logarithmic difference", "DLOGYA(#)"},
    {"Exponential base E", "EXP(#)"},
    {"Natural Logarithm", "LOG(#)"},
    {"Percent Change", "PCH(#)"},
    {"Percent Change year ago", "PCHYA(#)"},
    {"Round to nearest integer", "ROUND(#)"},
    {"Simple annual growth rate", "SAR(#)"},
    {"Square Root", "SQRT(#)"},
    {"Year-to-Date average", "YTDMEAN(#)"},
    {"Year-to-Date sum of series", "YTDSUM(#)"},
}};

// Every item with every selected function (positions in the table, in the order the user
// picked them), item by item; the list itself when none is selected.
std::string ApplyDisplayFunctions(const std::string& list, const std::vector<int>& selected);
// "LIST WORK:OWNLIST = 'a','b';": each non-empty item quoted unless it begins with "'".
std::string OwnListCommand(const std::string& list);
// The letter the data are shown in: annual unless #CHANNUAL is 1 or the model is annual.
std::string ViewFrequencyOf(const std::string& model_frequency, const std::string& channual);
// The series DPVVARS made for `count` expressions, at the view frequency.
std::string DisplayExportNames(int count, const std::string& view_frequency);

// What a compare of one series needs from the engine.
struct compare_setting_type {
    std::string series;  // bare, upper-cased
    std::string bank;    // #DPBANK
    std::string frequency;
    std::string conversion;  // #DPCONV
    std::string first_year;  // #DPFY and #DPLY, read for an annual view
    std::string last_year;
    bool annual = false;
};
// True when the text holds none of ( ) + - * \ /.
bool HasExpressionChars(const std::string& text);
// The one command text that puts forecast, baseline, difference and % difference in WORK.
std::string CompareCommand(const compare_setting_type& setting);
// The four series the compare fetches.
std::string CompareExportNames(bool annual, const std::string& frequency);
// What the failed compare sends to put the banks back.
std::string CompareReopenCommand(const std::string& bank);
inline constexpr const char* CompareHeadings = "Forecast, Baseline, Difference, % Difference";

// ---- the Display Series request

// A fetched table: its rows, each the period code then one value a series, and the headings of
// the value columns.
struct display_table_type {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> headings;
    int decimals = 2;
};
// How a request ended: a message keeps the dialog open (an error box when `error_box`).
struct display_outcome_type {
    std::string message;
    bool error_box = false;
    std::string entry;  // the expanded entry as the box shows it
    display_table_type table;
    std::string series;  // the compared series, bare and upper-cased
    bool plain = false;  // the compared series is a name, not an expression
    bool Ok() const { return message.empty(); }
};
// OK of Display Series: the entry expanded and wrapped in the selected functions, the
// expressions evaluated by DPVVARS and fetched at the view frequency; `view` takes the legend,
// frequencies and period labels.
display_outcome_type RunDisplayRequest(DriverEngine& engine, const std::string& entry,
                                       const std::vector<int>& functions, tool_flags_type tools,
                                       series_view_state_type& view);
// Where Compare Series stands in its list: "&Next" steps to the next series by itself.
struct compare_state_type {
    std::string list;
    int index = 0;  // 1-based, of the series shown
    int count = 0;
};
// OK of Compare Series: the next series of the list (or the list read anew from the entry)
// compared with its baseline in the display bank, and the four series fetched.
display_outcome_type RunCompareRequest(DriverEngine& engine, const std::string& entry,
                                       compare_state_type& state, tool_flags_type tools,
                                       series_view_state_type& view);

// The table text (lines ended by CR LF, fields by TAB) checked and split; `min_columns` the
// fewest value columns that make a table.
display_outcome_type TableFromText(const std::string& text, int min_columns);
// The chart's data text: the values of each set (column) joined by TAB, sets by CR LF.
std::string ChartDataText(const display_table_type& table, int sets);

// A period label as the chart's bottom title shows it: year, view letter, period (200103 in a
// quarterly view reads 2001Q03).
std::string ChartPeriodLabel(const std::string& label, const std::string& view_frequency);

}  // namespace quorin::modeldrv
