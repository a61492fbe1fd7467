// The prior adjustment of a monthly run: the trading-day factors that seven daily weights
// give each month from the calendar, and the A tables that divide the series by the prior
// factors before the decomposition.
#pragma once

#include <array>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// The month-length divisors of the trading-day factors (29-day, 30-day, 31-day and 28-day
// months), chosen by 0 (plain months), 4 (length of month adjusted) or 8 (regression
// factors beside prior weights).
std::array<double, 4> MonthLengthDivisors(int lengthTable);

// Trading-day factors of positions from January of the year that holds `first` to last + 12
// (position 1 is January of `firstYear`, a four-digit year): 28 plus the weights of the
// days beyond the 28th over the month's divisor, times 100; additive: the plain sum of those
// weights. Multiplicative weights are first scaled in place to sum to 7 (a zero sum leaves
// them as they are).
void ComputeTradingDayFactors(std::array<double, 7>& weights, std::vector<double>& factors,
                              int firstYear, int first, int last, int lengthTable, bool additive);

// Prints the A tables and leaves the prior-adjusted series B 1 for the decomposition.
void PriorAdjustment(X11Run& run);

}  // namespace quorin::seasonal
