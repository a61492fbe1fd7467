// The filter toolkit of the decomposition: moving averages given as tables of weights, the
// seasonal and Henderson tables, the rules that choose among them, the seasonal factors with
// their centring and the trend-cycle with its I/C ratio. Series are the run's 1-based work
// arrays; positions n1..n2 hold the data. Nothing here prints.
#pragma once

#include <array>
#include <vector>

namespace quorin::seasonal {

// A moving average of `length` terms: rows 1..length/2 serve the values counted from either
// end (weight k multiplies the k-th value inward), and for an odd length the last row is
// the symmetric one. Weights are single-precision constants applied in double precision.
struct FilterTable {
    int length = 0;  // 0: the stable mean of all values
    std::vector<std::vector<float>> rows;
    bool stable() const { return length == 0; }
};

// out(n1..n2) from in(n1..n2). With `normalised` each weighted sum is divided by the sum of
// the row's weights (the quarterly program's form). The span must hold at least `length`
// values; an even length serves a span of exactly that many.
void ApplyFilter(std::vector<double>& out, const std::vector<double>& in, int n1, int n2,
                 const FilterTable& table, bool normalised = false);

// out(t) = a(t) / b(t) * 100, or a(t) - b(t) in the additive mode; out may be a or b.
void RatioOrDifference(std::vector<double>& out, const std::vector<double>& a,
                       const std::vector<double>& b, int n1, int n2, bool additive);
// The same without the factor 100.
void PlainRatioOrDifference(std::vector<double>& out, const std::vector<double>& a,
                            const std::vector<double>& b, int n1, int n2, bool additive);

enum class SeasonalFamily { ThreeTerm, ThreeByThree, ThreeByFive, ThreeByNine };

// A family's full table, or its short table for `years` values (fewer than full length).
FilterTable SeasonalTable(SeasonalFamily family);
FilterTable ShortSeasonalTable(SeasonalFamily family, int years);
// The filter of one calendar period with `years` values: choice 0 program's default (3x3 at
// stage 1, 3x5 at stage 2), 1 3-term, 2 3x3, 3 3x5, 4 3x9, 5 or more stable.
FilterTable ChooseSeasonalFilter(int choice, int stage, int years);

// Henderson tables: 5, 7 (quarterly), 9, 13 and 23 terms.
FilterTable HendersonTable(int length);

// The moving seasonality ratio of one period from its values year by year.
struct SeasonalityRatio {
    double seasonalChange = 0;
    double irregularChange = 0;
    double msr = 0;
    // Neither the irregular nor the seasonal changes beyond rounding: no ratio, msr left 0.
    bool undefined = false;
};
SeasonalityRatio MovingSeasonalityRatio(const std::vector<double>& values, bool additive,
                                        double level = 0);

struct SeasonalSettings {
    int periods = 12;
    bool additive = false;
    std::array<int, 12> filterChoice{};  // per calendar period
    int stage = 1;
    bool computeRatios = false;  // the D 9A values (second estimate of the D iteration)
    // The largest magnitude of the series adjusted: in the additive mode the SI values
    // hold no level of their own to tell rounding from change by.
    double level = 0;
};

// The D 9A values, one per calendar period.
struct SeasonalityRatios {
    std::array<double, 12> seasonalChange{};
    std::array<double, 12> irregularChange{};
    std::array<double, 12> msr{};
    std::array<bool, 12> undefined{};
};

// Seasonal factors(n1..n2) from the SI values: each period filtered year by year, then
// centred on the 2x12 (2x4) average. A zero centring value in the multiplicative mode keeps
// the uncentred value. `ratios` is filled when the settings ask for it.
void EstimateSeasonalFactors(std::vector<double>& factors, const std::vector<double>& si, int n1,
                             int n2, const SeasonalSettings& settings,
                             SeasonalityRatios* ratios = nullptr);

// The trend choice kept between estimates: the last Henderson length (999 before each
// estimate of the B iteration) and the last I/C ratio.
struct TrendState {
    int trendTerm = 999;
    double finalICRatio = 0;
    // Neither the irregular nor the trend changes beyond rounding: no ratio, left at 0.
    bool icRatioUndefined = false;
};

// The Henderson length for an I/C ratio. Monthly options: 1 9-term, 2 13, 3 23, other the
// program's choice; quarterly: 1 5-term, 2 7, other the program's choice. A ratio that could
// not be taken (constant preliminary trend) is given as infinity and picks the longest.
int ChooseHendersonLength(int periods, int option, double icRatio, int trendTerm);

// Trend-cycle(n1..n2) of the input with the Henderson filter the I/C ratio picks; updates
// the state. The ratio is stored finite (capped at 999.99).
void EstimateTrendCycle(std::vector<double>& trend, const std::vector<double>& input, int n1,
                        int n2, int periods, int option, bool additive, TrendState& state);

}  // namespace quorin::seasonal
