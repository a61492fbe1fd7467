// The closing tables of a run: the E tables (the series, the adjusted series and the
// irregular with extremes replaced, annual totals, period-to-period changes), F 1 (the
// moving average over the months of cyclical dominance), the F 2 summary measures and the
// quality statistics of F 3. Reads the work arrays as the decomposition left them.
#pragma once

#include <array>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// Months for cyclical dominance from the I/C ratios of spans 1..12: one more than the
// longest span whose ratio is at least 1, at most 12; 1 when none is.
int MonthsForCyclicalDominance(const std::array<double, 12>& icRatios);

// Quarters for cyclical dominance from the I/C ratios of spans 1..3: one more than the
// longest span whose ratio is above 0.995 (single precision); 1 when none is.
int QuartersForCyclicalDominance(const std::array<double, 12>& icRatios);

// The equal-weight average of `values` over `mcd` terms for positions first + mcd / 2 ..
// last - (mcd - 1) / 2 (an even count takes one more term before t than after it).
std::vector<double> CyclicalDominanceAverage(const std::vector<double>& values, int first, int last,
                                             int mcd, int& from, int& to);

// Prints the E and F tables of a run. Returns false when the variance shares met a
// singular system (the caller then stops the run).
bool PrintSummaryTables(X11Run& run);

}  // namespace quorin::seasonal
