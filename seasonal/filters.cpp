/*
 * Smooths 1-based series with tables of weights to get seasonal factors and a trend-cycle. The
 * table builders pad rows to one length, ApplyFilter runs them over a span, and the choosers pick
 * a table from the years of data or from a ratio of irregular to trend change.
 * EstimateSeasonalFactors smooths each calendar period across the years, then divides out or
 * subtracts a centred average. EstimateTrendCycle needs a preliminary trend first, because its
 * ratio can decide the length of the final filter. The caller's TrendState carries that length
 * into the next call.
 */
#include "seasonal/filters.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "seasonal/spans.h"

namespace quorin::seasonal {

namespace {

using Row = std::vector<float>;

// The ratios' cap and the choice thresholds, compared as single-precision values.
constexpr float kRatioCap = 999.99f;
// Widened to double for the comparison, 0.995f lies just above 0.995, so a ratio of 0.995 still
// counts as short; 3.495f lies just below 3.495, so 3.495 counts as long.
constexpr float kShortTrendBelow = 0.995f;
constexpr float kLongTrendFrom = 3.495f;

// Mean relative changes (and additive changes as a share of the largest value) below this
// are rounding left by the filters, not movement.
constexpr double kNoChange = 1e-6;

double LargestMagnitude(const std::vector<double>& v, int from, int to) {
    double largest = 0;
    for (int t = from; t <= to; ++t)
        largest = std::max(largest, std::fabs(v[t]));
    return largest;
}

// Pads each row with zeros so that ApplyFilter can run over length weights in any row: the five
// weights of the first 9-term row gain four zeros.
FilterTable Table(int length, std::vector<Row> rows) {
    for (Row& row : rows)
        row.resize(static_cast<std::size_t>(length), 0.0f);
    return FilterTable{length, std::move(rows)};
}

// Gives 1/n to three decimals, like the tables. The array ends at n = 10, which is enough because
// a short table has fewer terms than the longest family's 11; a larger n makes at() throw.
float FlatWeight(int n) {
    static constexpr std::array<float, 11> kFlat{0.0f,   1.0f,   0.5f,   0.333f, 0.250f, 0.200f,
                                                 0.167f, 0.143f, 0.125f, 0.111f, 0.100f};
    return kFlat.at(static_cast<std::size_t>(n));
}

struct Family {
    std::vector<Row> ends;
    Row symmetric;
};

const Family& FamilyOf(SeasonalFamily family) {
    static const Family kThreeTerm{{{0.610f, 0.390f}}, {0.333f, 0.333f, 0.333f}};
    static const Family kThreeByThree{{{0.407f, 0.407f, 0.185f}, {0.259f, 0.370f, 0.259f, 0.111f}},
                                      {0.111f, 0.222f, 0.333f, 0.222f, 0.111f}};
    // The symmetric pattern is 1, 2, 3, 3, 3, 2, 1 over 15. From the outermost to the symmetric,
    // the rounded rows sum to 0.999, 1.000, 1.001 and 1.000, so without normalising, the years of
    // a constant series would differ.
    static const Family kThreeByFive{{{0.283f, 0.283f, 0.283f, 0.150f},
                                      {0.250f, 0.250f, 0.250f, 0.183f, 0.067f},
                                      {0.150f, 0.217f, 0.217f, 0.217f, 0.133f, 0.067f}},
                                     {0.067f, 0.133f, 0.200f, 0.200f, 0.200f, 0.133f, 0.067f}};
    static const Family kThreeByNine{
        {{0.246f, 0.221f, 0.197f, 0.173f, 0.112f, 0.051f},
         {0.208f, 0.192f, 0.176f, 0.160f, 0.144f, 0.092f, 0.028f},
         {0.173f, 0.163f, 0.154f, 0.143f, 0.133f, 0.123f, 0.079f, 0.032f},
         {0.141f, 0.137f, 0.132f, 0.128f, 0.123f, 0.117f, 0.113f, 0.075f, 0.034f},
         {0.084f, 0.120f, 0.118f, 0.117f, 0.116f, 0.114f, 0.113f, 0.111f, 0.073f, 0.034f}},
        {0.037f, 0.074f, 0.111f, 0.111f, 0.111f, 0.111f, 0.111f, 0.111f, 0.111f, 0.074f, 0.037f}};
    switch (family) {
        case SeasonalFamily::ThreeTerm:
            return kThreeTerm;
        case SeasonalFamily::ThreeByThree:
            return kThreeByThree;
        case SeasonalFamily::ThreeByFive:
            return kThreeByFive;
        case SeasonalFamily::ThreeByNine:
            break;
    }
    return kThreeByNine;
}

// Short tables exist between these year counts; below, the stable mean; above, the full one.
struct Rule {
    SeasonalFamily family;
    // Both bounds are inclusive, and fullFrom equals the family's full length in the three rules
    // below: 3x5 takes the stable mean up to 3 years, its short table for 4 to 6 and the full one
    // from 7.
    int stableUpTo;
    int fullFrom;
};

FilterTable ByRule(const Rule& rule, int years) {
    if (years <= rule.stableUpTo) return FilterTable{};
    if (years >= rule.fullFrom) return SeasonalTable(rule.family);
    return ShortSeasonalTable(rule.family, years);
}

constexpr Rule kThreeByThreeRule{SeasonalFamily::ThreeByThree, 2, 5};
constexpr Rule kThreeByFiveRule{SeasonalFamily::ThreeByFive, 3, 7};
constexpr Rule kThreeByNineRule{SeasonalFamily::ThreeByNine, 5, 11};

double Ratio(double a, double b, bool additive) {
    return additive ? a - b : a / b * 100.0;
}

// Sum of |v(t+1) - v(t)| for t = from..to-1, each term relative to v(t) when multiplicative;
// a zero earlier value adds nothing.
double Change(const std::vector<double>& v, int from, int to, bool additive) {
    double sum = 0;
    for (int t = from; t < to; ++t) {
        const double step = std::fabs(v[t + 1] - v[t]);
        if (additive)
            sum += step;
        else if (v[t] != 0)
            sum += step / v[t];
    }
    return sum;
}

}  // namespace

// out and in must be different vectors, since later rows read values at positions that earlier
// rows have already written. Row i serves the i-th value from the left and, mirrored, the i-th
// from the right: with 5 terms on positions 1..12, row 1 gives 1 and 12, row 2 gives 2 and 11, and
// the symmetric row gives 3..10.
void ApplyFilter(std::vector<double>& out, const std::vector<double>& in, int n1, int n2,
                 const FilterTable& table, bool normalised) {
    const int length = table.length;
    const int half = length / 2;
    // A row of `length` weights for each end position and, for an odd length, the symmetric
    // one; the span holds the terms, exactly as many for an even length.
    assert(length >= 1 && table.rows.size() == static_cast<std::size_t>(half + length % 2));
    assert(std::all_of(table.rows.begin(), table.rows.end(), [&](const Row& row) {
        return row.size() == static_cast<std::size_t>(length);
    }));
    assert(SpanInside(in, n1, n2) && SpanInside(out, n1, n2));
    // An even length has no symmetric row, so a longer span would leave its middle positions
    // unwritten; that is why the span must then match exactly.
    assert(n2 - n1 + 1 >= length && (length % 2 == 1 || n2 - n1 + 1 == length));
    auto weighted = [&](const Row& row, auto&& value) {
        double sum = 0;
        double weights = 0;
        for (int k = 1; k <= length; ++k) {
            sum += static_cast<double>(row[k - 1]) * value(k);
            // Zero padding adds nothing to either sum, so dividing by weights gives the mean under
            // the row's real weights. A row summing to 0.999 then returns 100 for a constant 100
            // instead of 99.9.
            weights += static_cast<double>(row[k - 1]);
        }
        return normalised && weights != 0 ? sum / weights : sum;
    };
    for (int i = 1; i <= half; ++i) {
        const Row& row = table.rows[i - 1];
        out[n1 + i - 1] = weighted(row, [&](int k) { return in[n1 + k - 1]; });
        out[n2 - i + 1] = weighted(row, [&](int k) { return in[n2 - k + 1]; });
    }
    if (length % 2 == 0) return;
    const Row& symmetric = table.rows[half];
    for (int t = n1 + half; t <= n2 - half; ++t)
        out[t] = weighted(symmetric, [&](int k) { return in[t - half - 1 + k]; });
}

void RatioOrDifference(std::vector<double>& out, const std::vector<double>& a,
                       const std::vector<double>& b, int n1, int n2, bool additive) {
    assert(SpanFits(out, n1, n2) && SpanFits(a, n1, n2) && SpanFits(b, n1, n2));
    for (int t = n1; t <= n2; ++t)
        out[t] = Ratio(a[t], b[t], additive);
}

void PlainRatioOrDifference(std::vector<double>& out, const std::vector<double>& a,
                            const std::vector<double>& b, int n1, int n2, bool additive) {
    assert(SpanFits(out, n1, n2) && SpanFits(a, n1, n2) && SpanFits(b, n1, n2));
    for (int t = n1; t <= n2; ++t)
        out[t] = additive ? a[t] - b[t] : a[t] / b[t];
}

FilterTable SeasonalTable(SeasonalFamily family) {
    const Family& f = FamilyOf(family);
    const int length = static_cast<int>(f.symmetric.size());
    std::vector<Row> rows = f.ends;
    rows.push_back(f.symmetric);
    return Table(length, std::move(rows));
}

// Fits a table to exactly this many years. An end row of the family is kept when its weights fit
// into them; the other rows become the plain mean. For 3x9 with 7 years the rows of 6 and 7
// weights stay, while the third, with 8, and the middle one become seven times 0.143.
FilterTable ShortSeasonalTable(SeasonalFamily family, int years) {
    const Family& f = FamilyOf(family);
    assert(years >= 1 && years < static_cast<int>(f.symmetric.size()));
    const Row flat(static_cast<std::size_t>(years), FlatWeight(years));
    std::vector<Row> rows;
    for (int i = 1; i <= years / 2; ++i) {
        const bool fits =
            i <= static_cast<int>(f.ends.size()) && static_cast<int>(f.ends[i - 1].size()) <= years;
        rows.push_back(fits ? f.ends[i - 1] : flat);
    }
    if (years % 2 == 1) rows.push_back(flat);
    return Table(years, std::move(rows));
}

FilterTable ChooseSeasonalFilter(int choice, int stage, int years) {
    switch (choice) {
        case 0:
            return ByRule(stage == 1 ? kThreeByThreeRule : kThreeByFiveRule, years);
        case 1:
            return years >= 3 ? SeasonalTable(SeasonalFamily::ThreeTerm) : FilterTable{};
        case 2:
            return ByRule(kThreeByThreeRule, years);
        case 3:
            return ByRule(kThreeByFiveRule, years);
        case 4:
            return ByRule(kThreeByNineRule, years);
        default:
            return FilterTable{};
    }
}

// In the 9-, 13- and 23-term tables row i has length / 2 + i weights: the value it serves has i -
// 1 values behind it and looks length / 2 positions inward. The first 13-term row thus has 7
// weights and the last 13. Negative weights let a smoothed value lie outside the range of its
// inputs.
FilterTable HendersonTable(int length) {
    switch (length) {
        case 5:
            return Table(5, {{0.670f, 0.403f, -0.073f},
                             {0.257f, 0.522f, 0.294f, -0.073f},
                             {-0.073f, 0.294f, 0.558f, 0.294f, -0.073f}});
        // The first three rows repeat the 5-term table, its symmetric row included, so the first
        // three and last three trend values come out the same with either quarterly length.
        case 7:
            return Table(7, {{0.670f, 0.403f, -0.073f},
                             {0.257f, 0.522f, 0.294f, -0.073f},
                             {-0.073f, 0.294f, 0.558f, 0.294f, -0.073f},
                             {-0.059f, 0.059f, 0.294f, 0.413f, 0.294f, 0.059f, -0.059f}});
        case 9:
            return Table(
                9, {{0.581f, 0.424f, 0.185f, -0.034f, -0.156f},
                    {0.298f, 0.354f, 0.282f, 0.126f, -0.011f, -0.049f},
                    {0.086f, 0.242f, 0.315f, 0.259f, 0.120f, 0.000f, -0.022f},
                    {-0.029f, 0.102f, 0.255f, 0.324f, 0.263f, 0.120f, -0.004f, -0.031f},
                    {-0.041f, -0.010f, 0.119f, 0.267f, 0.330f, 0.267f, 0.119f, -0.010f, -0.041f}});
        case 13:
            return Table(
                13,
                {{0.421f, 0.353f, 0.244f, 0.120f, 0.012f, -0.058f, -0.092f},
                 {0.279f, 0.292f, 0.254f, 0.174f, 0.080f, 0.002f, -0.038f, -0.043f},
                 {0.148f, 0.216f, 0.241f, 0.216f, 0.149f, 0.068f, 0.003f, -0.025f, -0.016f},
                 {0.046f, 0.131f, 0.201f, 0.230f, 0.208f, 0.145f, 0.066f, 0.004f, -0.022f, -0.009f},
                 {-0.018f, 0.050f, 0.136f, 0.205f, 0.235f, 0.210f, 0.145f, 0.067f, 0.003f, -0.022f,
                  -0.011f},
                 {-0.034f, -0.006f, 0.061f, 0.144f, 0.212f, 0.238f, 0.213f, 0.147f, 0.066f, 0.001f,
                  -0.025f, -0.017f},
                 {-0.019f, -0.028f, 0.000f, 0.066f, 0.147f, 0.214f, 0.240f, 0.214f, 0.147f, 0.066f,
                  0.000f, -0.028f, -0.019f}});
        case 23:
            return Table(
                23,
                {{0.288f, 0.263f, 0.227f, 0.182f, 0.133f, 0.084f, 0.039f, 0.002f, -0.028f, -0.049f,
                  -0.064f, -0.077f},
                 {0.224f, 0.219f, 0.203f, 0.176f, 0.141f, 0.101f, 0.061f, 0.025f, -0.004f, -0.024f,
                  -0.035f, -0.041f, -0.046f},
                 {0.166f, 0.176f, 0.177f, 0.166f, 0.146f, 0.116f, 0.082f, 0.049f, 0.018f, -0.005f,
                  -0.019f, -0.025f, -0.025f, -0.022f},
                 {0.112f, 0.134f, 0.150f, 0.154f, 0.147f, 0.129f, 0.103f, 0.073f, 0.042f, 0.015f,
                  -0.004f, -0.015f, -0.018f, -0.014f, -0.008f},
                 {0.066f, 0.095f, 0.119f, 0.136f, 0.142f, 0.137f, 0.121f, 0.098f, 0.068f, 0.040f,
                  0.015f, -0.003f, -0.012f, -0.013f, -0.008f, -0.001f},
                 {0.027f, 0.059f, 0.088f, 0.114f, 0.131f, 0.139f, 0.134f, 0.119f, 0.095f, 0.067f,
                  0.039f, 0.015f, -0.002f, -0.011f, -0.011f, -0.006f, 0.003f},
                 {0.001f, 0.027f, 0.059f, 0.089f, 0.114f, 0.132f, 0.138f, 0.134f, 0.118f, 0.096f,
                  0.068f, 0.039f, 0.015f, -0.003f, -0.011f, -0.012f, -0.006f, 0.002f},
                 {-0.015f, 0.005f, 0.031f, 0.060f, 0.090f, 0.116f, 0.133f, 0.140f, 0.135f, 0.120f,
                  0.096f, 0.068f, 0.039f, 0.015f, -0.003f, -0.011f, -0.013f, -0.007f, 0.001f},
                 {-0.021f, -0.010f, 0.008f,  0.034f,  0.064f,  0.094f, 0.118f,
                  0.136f,  0.140f,  0.137f,  0.120f,  0.097f,  0.068f, 0.039f,
                  0.014f,  -0.003f, -0.013f, -0.013f, -0.007f, -0.002f},
                 {-0.019f, -0.017f, -0.007f, 0.011f,  0.037f,  0.067f,  0.095f,
                  0.120f,  0.137f,  0.143f,  0.138f,  0.122f,  0.097f,  0.069f,
                  0.040f,  0.014f,  -0.005f, -0.014f, -0.015f, -0.010f, -0.003f},
                 {-0.011f, -0.016f, -0.015f, -0.005f, 0.013f,  0.039f, 0.068f, 0.097f,
                  0.122f,  0.138f,  0.144f,  0.138f,  0.122f,  0.097f, 0.068f, 0.039f,
                  0.013f,  -0.005f, -0.015f, -0.016f, -0.011f, -0.004f},
                 {-0.004f, -0.011f, -0.016f, -0.015f, -0.005f, 0.013f,  0.039f, 0.068f,
                  0.097f,  0.122f,  0.138f,  0.148f,  0.138f,  0.122f,  0.097f, 0.068f,
                  0.039f,  0.013f,  -0.005f, -0.015f, -0.016f, -0.011f, -0.004f}});
        default:
            throw std::invalid_argument("no Henderson table of this length");
    }
}

// Smooths the yearly values with a 7-term mean, takes what is left as the irregular, and divides
// the mean year-to-year change of the irregular by that of the smoothed values. For 1, 2, 3, 4, 5
// in additive mode these are 0.643 and 0.357, so the ratio is 1.8.
SeasonalityRatio MovingSeasonalityRatio(const std::vector<double>& values, bool additive,
                                        double level) {
    const int n = static_cast<int>(values.size());
    SeasonalityRatio r;
    if (n < 3) {
        r.msr = kRatioCap;
        return r;
    }
    // Three values beyond each end, each the mean of the three nearest.
    std::vector<double> extended(static_cast<std::size_t>(n) + 6);
    const double head = (values[0] + values[1] + values[2]) / 3.0;
    const double tail = (values[n - 3] + values[n - 2] + values[n - 1]) / 3.0;
    for (int k = 0; k < 3; ++k) {
        extended[k] = head;
        extended[n + 3 + k] = tail;
    }
    for (int k = 0; k < n; ++k)
        extended[k + 3] = values[k];
    std::vector<double> z(static_cast<std::size_t>(n));
    std::vector<double> irregular(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        double sum = 0;
        for (int j = 0; j < 7; ++j)
            sum += extended[k + j];
        z[k] = sum / 7.0;
        irregular[k] = z[k] == 0 && !additive ? 100.0 : Ratio(values[k], z[k], additive);
    }
    // The step is relative to the later value here, while Change divides by the earlier one. A
    // pair whose later value is 0 adds nothing but still counts in the n - 1 of the mean.
    auto change = [&](const std::vector<double>& v) {
        double sum = 0;
        for (int k = 0; k + 1 < n; ++k) {
            const double step = std::fabs(v[k] - v[k + 1]);
            if (additive)
                sum += step;
            else if (v[k + 1] != 0)
                sum += step / v[k + 1] * 100.0;
        }
        return sum / (n - 1);
    };
    r.seasonalChange = change(z);
    r.irregularChange = change(irregular);
    // Changes in per cent in the multiplicative mode, in the series' units otherwise.
    const double still =
        kNoChange * (additive ? std::max(level, LargestMagnitude(values, 0, n - 1)) : 100.0);
    // Both changes must be still: a constant seasonal part beside a moving irregular gets the cap
    // below instead. In the multiplicative mode the bound is 0.000001 x 100 = 0.0001 per cent.
    if (r.seasonalChange <= still && r.irregularChange <= still) {
        r.undefined = true;
        return r;
    }
    // Comparing with the cap times the seasonal change settles the case before dividing, so a
    // seasonal change of 0 ends at the cap and never becomes a divisor.
    r.msr = r.irregularChange < static_cast<double>(kRatioCap) * r.seasonalChange
                ? r.irregularChange / r.seasonalChange
                : static_cast<double>(kRatioCap);
    return r;
}

// Works in three passes: smooth the years of each period into filtered, average filtered over a
// full year into centre, then relate the two. si is read in the first pass and factors written in
// the last, so they may be the same vector.
void EstimateSeasonalFactors(std::vector<double>& factors, const std::vector<double>& si, int n1,
                             int n2, const SeasonalSettings& settings, SeasonalityRatios* ratios) {
    const int periods = settings.periods;
    assert(periods == 4 || periods == 12);
    assert(SpanInside(si, n1, n2) && SpanInside(factors, n1, n2));
    std::vector<double> filtered(si.size(), 0.0);
    for (int s = n1; s < n1 + periods && s <= n2; ++s) {
        // The period comes from the absolute position, not from the distance to n1: a span
        // starting at 15 begins with p = 2 and uses that month's filter choice.
        const int p = (s - 1) % periods;
        std::vector<double> y{0.0};  // 1-based
        for (int t = s; t <= n2; t += periods)
            y.push_back(si[t]);
        const int years = static_cast<int>(y.size()) - 1;
        if (settings.computeRatios && ratios) {
            const SeasonalityRatio r = MovingSeasonalityRatio(
                std::vector<double>(y.begin() + 1, y.end()), settings.additive, settings.level);
            ratios->seasonalChange[p] = r.seasonalChange;
            ratios->irregularChange[p] = r.irregularChange;
            ratios->msr[p] = r.msr;
            ratios->undefined[p] = r.undefined;
        }
        FilterTable table = ChooseSeasonalFilter(settings.filterChoice[p], settings.stage, years);
        std::vector<double> out(y.size(), 0.0);
        if (table.stable() || table.length > years) {
            double sum = 0;
            for (int k = 1; k <= years; ++k)
                sum += y[k];
            for (int k = 1; k <= years; ++k)
                out[k] = sum / years;
        } else {
            // The three-decimal rows sum to 0.999 or 1.001 as often as to 1; taken as they
            // stand they would give a constant series factors of 99.9 and 100.1.
            ApplyFilter(out, y, 1, years, table, true);
        }
        for (int k = 1; k <= years; ++k)
            filtered[s + (k - 1) * periods] = out[k];
    }
    // Centre on the 2x12 (2x4) average; the ends take the nearest centred value.
    const int half = periods / 2;
    std::vector<double> centre(si.size(), 0.0);
    for (int t = n1 + half; t <= n2 - half; ++t) {
        // The window spans periods + 1 positions whose two ends are the same calendar period. The
        // ends count once and the 11 (3) positions between them twice, 24 (8) in all, so the
        // periods weigh the same.
        double sum = filtered[t - half] + filtered[t + half];
        for (int j = -half + 1; j <= half - 1; ++j)
            sum += 2.0 * filtered[t + j];
        centre[t] = sum / (2.0 * periods);
    }
    // These copies read centre values that the loop above has filled, so they must follow it, and
    // such a value exists when the span is longer than one year.
    for (int t = n1; t < n1 + half; ++t)
        centre[t] = centre[n1 + half];
    for (int t = n2 - half + 1; t <= n2; ++t)
        centre[t] = centre[n2 - half];
    for (int t = n1; t <= n2; ++t) {
        if (!settings.additive && centre[t] == 0)
            factors[t] = filtered[t];
        else
            factors[t] = Ratio(filtered[t], centre[t], settings.additive);
    }
}

// The quarterly ratio is tripled before the comparison, which puts the switch from 5 to 7 terms
// near 1.165: 1.1 gives 3.3 and 5 terms, 1.2 gives 3.6 and 7. trendTerm plays no part there.
int ChooseHendersonLength(int periods, int option, double icRatio, int trendTerm) {
    if (periods == 4) {
        if (option == 1) return 5;
        if (option == 2) return 7;
        return 3.0 * icRatio > static_cast<double>(kLongTrendFrom) ? 7 : 5;
    }
    if (option == 1) return 9;
    if (option == 2) return 13;
    if (option == 3) return 23;
    // This test stands before the one for 999, so an estimate that starts from 999 can still get 9
    // terms; what 999 rules out is the automatic 23.
    if (icRatio < static_cast<double>(kShortTrendBelow)) return 9;
    if (trendTerm == 999) return 13;
    if (icRatio < static_cast<double>(kLongTrendFrom)) return 13;
    return 23;
}

// Compares how much a preliminary trend and its irregular change, then filters the input itself,
// not the preliminary trend, with the length chosen. Two calls with one state can differ: an
// infinite monthly ratio yields 13 from the initial 999 and 23 the next time.
void EstimateTrendCycle(std::vector<double>& trend, const std::vector<double>& input, int n1,
                        int n2, int periods, int option, bool additive, TrendState& state) {
    assert(periods == 4 || periods == 12);
    assert(SpanInside(input, n1, n2) && SpanInside(trend, n1, n2));
    const bool quarterly = periods == 4;
    // The preliminary trend's symmetric Henderson weights from the centre outward.
    static const std::vector<float> kMonthly{0.240057f, 0.214337f,  0.147357f, 0.065492f,
                                             0.0f,      -0.027864f, -0.019350f};
    static const std::vector<float> kQuarterly{0.559441f, 0.293706f, -0.073427f};
    const std::vector<float>& centre = quarterly ? kQuarterly : kMonthly;
    const int half = static_cast<int>(centre.size()) - 1;
    std::vector<double> preliminary(input.size(), 0.0);
    std::vector<double> irregular(input.size(), 0.0);
    // This preliminary trend has no end weights, so its first and last half positions stay 0 and
    // are kept out of the changes below.
    for (int t = n1 + half; t <= n2 - half; ++t) {
        double sum = static_cast<double>(centre[0]) * input[t];
        for (int j = 1; j <= half; ++j)
            sum += static_cast<double>(centre[j]) * (input[t - j] + input[t + j]);
        preliminary[t] = sum;
        irregular[t] = !additive && sum == 0 ? 100.0 : Ratio(input[t], sum, additive);
    }
    const double trendChange = Change(preliminary, n1 + half, n2 - half, additive);
    const double irregularChange = Change(irregular, n1 + half, n2 - half, additive);
    // Change returns sums, not means, so the tolerance grows with the number of steps: 143 - 12 =
    // 131 for 144 months. The lower bound of 1 keeps a short span from turning it negative.
    const double steps = std::max(n2 - n1 - 2 * half, 1);
    const double still =
        kNoChange * steps * (additive ? LargestMagnitude(input, n1 + half, n2 - half) : 1.0);
    state.icRatioUndefined = trendChange <= still && irregularChange <= still;
    // Infinity passes through the chooser's comparisons as a very large ratio. The stored value is
    // cut at the cap, while the choice sees the ratio uncut.
    const double ratio =
        trendChange > 0 ? irregularChange / trendChange : std::numeric_limits<double>::infinity();
    state.finalICRatio =
        state.icRatioUndefined ? 0.0 : std::min(ratio, static_cast<double>(kRatioCap));
    state.trendTerm = ChooseHendersonLength(periods, option, ratio, state.trendTerm);
    ApplyFilter(trend, input, n1, n2, HendersonTable(state.trendTerm), quarterly);
}

}  // namespace quorin::seasonal
