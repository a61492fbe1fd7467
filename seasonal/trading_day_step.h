// The trading-day step of parts B and C of a monthly decomposition: the regression on the
// irregular with its tables and report, the factors it gives, whether they adjust the
// irregular, and the combined factors that adjust the series for the rest of the run.
#pragma once

#include <array>
#include <vector>

#include "seasonal/trading_day.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// How table 18 of part B or C is shown under the current adjustment code: 0 not at all,
// kTableSameAsA4, kTableSameAs16, or kTableTotalOnly with the combined factors.
int Table18Kind(const X11Run& run, char part);

class TradingDayStep {
  public:
    explicit TradingDayStep(X11Run& run) : run_(run) {}

    // Runs after table 13 of part B or C on that irregular; returns the combined factors
    // that divide the prior-adjusted original from now on, or none when no trading-day
    // factors are in force.
    const std::vector<double>* operator()(char part, std::vector<double>& irregular);

  private:
    void Regression(char part, const std::vector<double>& irregular);
    void Report(char part, const TradingDayRegressionResult& r);
    std::array<double, 7> PriorWeights() const;

    X11Run& run_;
    std::vector<int> types_;
    ExcludedIrregulars excluded_;
    bool estimated_ = false;
    bool significant_ = false;
};

}  // namespace quorin::seasonal
