// The table printer of the seasonal adjustment programs: the catalogue of monthly table
// titles and notes, the year-by-period body with its row summary, the summary rows and
// totals, the one-year-ahead and D 9A blocks, and the quarterly printer's layouts. Which
// tables are printed at which printout level is the callers' decision.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// What follows the body of a monthly table.
enum TableKind : int {
    kTableNoSummary = 1,      // totals with mean and standard deviation
    kTableAverages = 2,       // "AVGE" row, full totals
    kTableDeviations = 3,     // "S.D." row, full totals
    kTableTotalOnly = 4,      // total only
    kTableAveragesTotal = 5,  // "AVGE" row, total only
    kTableBodyOnly = 6,
    kTableSameAsA4 = 18,  // table 18: title and note only
    kTableSameAs16 = 19,
};

// The last column of each year row.
enum RowSummary : int {
    kRowTotal = 1,
    kRowDeviation = 5,  // root mean square deviation from the neutral value
    kRowExtra = 6,      // one value of the extra array per row
    kRowAverage = 7,    // the row mean; also marks series tables for the decimals rule
};

// The lowest printout level (0 short .. 3 full) at which a monthly table of part B, C, D, E
// or F is printed; 4 for a table that is never printed, -1 for the A tables and tables 14
// and 15 of parts B and C, which the prior and trading-day steps decide.
int MinimumPrintLevel(char part, int number);

// The 80-column title of a monthly table of the current part.
std::string MonthlyTableTitle(const X11Run& run, int number);

// Prints one monthly table: heading, notes, body, summary row and totals by kind, year
// ahead or D 9A block; then offers it to table storage. `number` may change while the
// table prints (A 6 is printed as A 2) and is set back before it returns.
void PrintTable(X11Run& run, int& number, const std::vector<double>& values, int& first, int& last,
                int kind, int rowSummary, std::span<const double> extra = {});

// The decimals of a quarterly table: OUTDEC, or 2 for a ratio table (factors, SI ratios,
// irregulars, changes) of a multiplicative run when OUTDEC is 0.
int QuarterlyDecimals(const X11Run& run, bool ratios);

// Prints one quarterly table with the quarterly layouts.
void PrintQuarterlyTable(X11Run& run, const std::vector<double>& values, int& first, int& last,
                         int titleType, int number, int decimals, int rowSummary);

// The quarterly D 9A block: the year-to-year changes by quarter, the overall moving
// seasonality ratio and the recommended moving average.
void PrintQuarterlyD9A(X11Run& run);

}  // namespace quorin::seasonal
