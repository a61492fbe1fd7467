// The numbers of the X-11 decomposition: parts B, C and D from the prior-adjusted series to
// the final factors with the year ahead (D10), the adjusted series (D11), the trend-cycle
// (D12) and the irregular (D13), with an optional trading-day step. Nothing here prints:
// every table computed is handed back under its name ("B 1", "C17", "D10" ...), and each is
// also shown to an optional sink at the moment it is complete, in the order of the run.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "seasonal/extremes.h"
#include "seasonal/filters.h"

namespace quorin::seasonal {

struct DecompositionSettings {
    int periods = 12;
    bool additive = false;
    std::array<int, 12> seasonalFilter{};  // per calendar period, as in SeasonalSettings
    int trendFilter = 0;
    SigmaLimits limits;
    bool noSeasonalAdjustment = false;
    // The trading-day step of parts B and C, run on table 13: it may adjust the irregular
    // and returns the factors that divide adjustmentBase into the adjusted series (table
    // 19) from then on, or none to leave the series as it is.
    std::function<const std::vector<double>*(char part, std::vector<double>& irregular)> tradingDay;
    const std::vector<double>* adjustmentBase = nullptr;
};

struct Decomposition {
    // Tables by name, each a 1-based array over the series' positions (factor tables also
    // one year ahead).
    std::map<std::string, std::vector<double>> tables;
    SeasonalityRatios ratios;  // D 9A
    TrendState trend;          // after D12
    // Monthly: the sigma of each year (index 1 the year of the step's first position);
    // quarterly: the sigma of each position.
    std::vector<double> yearSigmas;
};

// One table as it is completed: its values over first..last (factor tables of part D also
// one year ahead) and the state of the run at that moment.
struct DecompositionTable {
    char part;
    int number;
    const std::vector<double>& values;
    int first;
    int last;
    const Decomposition& state;
};
using DecompositionSink = std::function<void(const DecompositionTable&)>;

// The table name of part letter and number as printed: "B 1", "C10", "D13".
std::string TableName(char part, int number);

// Decomposes series(first..last), a 1-based array. The series must pass the run's checks
// (positive in the multiplicative mode, at least three years).
Decomposition DecomposeSeriesValues(const std::vector<double>& series, int first, int last,
                                    const DecompositionSettings& settings,
                                    const DecompositionSink& sink = {});

}  // namespace quorin::seasonal
