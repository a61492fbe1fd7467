#include "seasonal/extremes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorin::seasonal {
namespace {

// Irregulars about the centre: full years of alternating +-deviation from `first`, and the
// given deviations before it.
std::vector<double> Irregular(int n1, int first, int n2, double centre, double deviation,
                              const std::vector<double>& before) {
    std::vector<double> x(static_cast<std::size_t>(n2) + 1, 0.0);
    for (int t = n1; t < first; ++t)
        x[t] = centre + before.at(static_cast<std::size_t>(t - n1));
    for (int t = first; t <= n2; ++t)
        x[t] = centre + (t % 2 == 0 ? deviation : -deviation);
    return x;
}

TEST(ExtremeValues, MonthlyWeightsAtAndBetweenTheLimits) {
    // July to December before five full years of +-1: sigma 1 from the full years applies to
    // the partial year too, so its distances are exactly the deviations.
    const std::vector<double> deviations{2.5, 1.5, 2.0, -3.0, 1.0, -2.25};
    for (bool additive : {false, true}) {
        const double centre = additive ? 0 : 100;
        const std::vector<double> x = Irregular(7, 13, 72, centre, 1.0, deviations);
        std::vector<double> w(x.size(), -1.0), sigmas;
        const int extremes = ExtremeValueWeights(x, w, sigmas, 7, 72, {1.5f, 2.5f}, additive);
        EXPECT_EQ(w[7], 0.0);    // at the upper limit
        EXPECT_EQ(w[8], 100.0);  // at the lower limit
        EXPECT_DOUBLE_EQ(w[9], 50.0);
        EXPECT_EQ(w[10], 0.0);
        EXPECT_EQ(w[11], 100.0);
        EXPECT_DOUBLE_EQ(w[12], 25.0);
        for (int t = 13; t <= 72; ++t)
            EXPECT_EQ(w[t], 100.0) << t;
        EXPECT_EQ(extremes, 2);
        ASSERT_EQ(sigmas.size(), 8u);  // 6 years, 1-based, and the repeated last
        for (int k = 1; k <= 7; ++k)
            EXPECT_DOUBLE_EQ(sigmas[k], 1.0) << k;

        // Equal limits: full weight or none.
        ExtremeValueWeights(x, w, sigmas, 7, 72, {2.0f, 2.0f}, additive);
        EXPECT_EQ(w[7], 0.0);
        EXPECT_EQ(w[8], 100.0);
        EXPECT_EQ(w[9], 0.0);
        EXPECT_EQ(w[12], 0.0);
        EXPECT_EQ(w[11], 100.0);
    }
}

TEST(ExtremeValues, MonthlySpikeMarkedInTheFirstPassAndZeroSigma) {
    std::vector<double> x = Irregular(1, 1, 60, 100, 1.0, {});
    x[30] = 100 + 8.0;
    std::vector<double> w(x.size()), sigmas;
    EXPECT_EQ(ExtremeValueWeights(x, w, sigmas, 1, 60, {1.5f, 2.5f}, false), 1);
    EXPECT_EQ(w[30], 0.0);
    EXPECT_DOUBLE_EQ(sigmas[1], 1.0);  // the marked value is left out of the second pass
    for (int t = 1; t <= 60; ++t) {
        if (t != 30) {
            EXPECT_EQ(w[t], 100.0) << t;
        }
    }

    // Every counted value at the centre: sigma 0 gives full weight, nothing divides by it.
    std::vector<double> flat(61, 100.0);
    flat[3] = 140;
    EXPECT_EQ(ExtremeValueWeights(flat, w, sigmas, 1, 60, {1.5f, 2.5f}, false), 0);
    for (int t = 1; t <= 60; ++t)
        EXPECT_EQ(w[t], 100.0) << t;
}

TEST(ExtremeValues, MonthlySpansServeTheirMiddleYears) {
    // Ten years, year k at +-k: spans of five years from each January up to the sixth.
    std::vector<double> x(121, 0.0);
    for (int t = 1; t <= 120; ++t) {
        const int year = (t - 1) / 12 + 1;
        x[t] = 100 + (t % 2 == 0 ? year : -year);
    }
    auto spanSigma = [](int firstYear) {
        double sum = 0;
        for (int k = firstYear; k < firstYear + 5; ++k)
            sum += k * k;
        return std::sqrt(sum / 5);
    };
    std::vector<double> w(x.size()), sigmas;
    ExtremeValueWeights(x, w, sigmas, 1, 120, {3.0f, 4.0f}, false);
    const std::vector<int> spanOfYear{0, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6};
    for (int year = 1; year <= 10; ++year)
        EXPECT_DOUBLE_EQ(sigmas[year], spanSigma(spanOfYear[year])) << year;
    EXPECT_DOUBLE_EQ(sigmas[11], sigmas[10]);
}

TEST(ExtremeValues, MonthlyReplacementWithFullWeightNeighbours) {
    // Eight Januaries of 10, 20, ... 80; other months untouched.
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> weights;  // year, weight
        int year;
        double si;
        double want;
    };
    const std::vector<Case> cases{
        {"third year needs four",
         {{3, 50}},
         3,
         100,
         (50 * 100 + 100 * (20 + 40 + 10 + 50.0)) / 450},
        {"second year needs three", {{2, 0}}, 2, 20, (10 + 30 + 40) / 3.0},
        {"first year takes all after", {{1, 0}}, 1, 10, (20 + 30 + 40) / 3.0},
        {"next to last year needs three", {{7, 0}}, 7, 70, (60 + 80 + 50) / 3.0},
        {"neighbours not at full weight are skipped",
         {{4, 0}, {3, 99}},
         4,
         40,
         (20 + 50 + 10 + 60) / 4.0},
    };
    for (const Case& c : cases) {
        std::vector<double> si(97, 1.0), w(97, 100.0), table(97, 0.0);
        for (int k = 1; k <= 8; ++k)
            si[1 + 12 * (k - 1)] = 10.0 * k;
        si[1 + 12 * (c.year - 1)] = c.si;
        for (auto [year, weight] : c.weights)
            w[1 + 12 * (year - 1)] = weight;
        ReplaceExtremeValues(si, w, table, 1, 96);
        const int t = 1 + 12 * (c.year - 1);
        EXPECT_NEAR(si[t], c.want, 1e-12) << c.what;
        EXPECT_EQ(table[t], si[t]) << c.what;
        EXPECT_EQ(table[2], kMonthlyNotReplaced) << c.what;
        EXPECT_EQ(si[2], 1.0) << c.what;
    }
    // Fewer than three full-weight values: the month's plain mean, taken before replacing.
    std::vector<double> si(37, 1.0), w(37, 100.0), table(37, 0.0);
    si[1] = 10, si[13] = 20, si[25] = 90;
    w[1] = 0, w[25] = 0;
    ReplaceExtremeValues(si, w, table, 1, 36);
    EXPECT_DOUBLE_EQ(si[1], 40.0);
    EXPECT_DOUBLE_EQ(si[25], 40.0);
    EXPECT_EQ(table[13], kMonthlyNotReplaced);
}

TEST(ExtremeValues, QuarterlyWeightsOverOneSpanFromAnyQuarter) {
    // Under six years: one span whose sigma counts every position, the partial years too
    // (the last three quarters lie at the centre and lower it).
    for (int n1 : {1, 2, 3, 4}) {
        std::vector<double> x(24, 100.0);
        for (int t = n1; t <= 20; ++t)
            x[t] = 100 + (t % 2 == 0 ? 1.0 : -1.0);
        x[10] = 110;
        std::vector<double> w(x.size(), -1.0), sigmas;
        EXPECT_EQ(QuarterlyExtremeValueWeights(x, w, sigmas, n1, 23, {1.5f, 2.5f}, false), 1);
        const int counted = 23 - n1;  // all but the spike
        const double sigma = std::sqrt((counted - 3.0) / counted);
        for (int t = n1; t <= 23; ++t) {
            EXPECT_DOUBLE_EQ(sigmas[t], sigma) << n1 << " " << t;
            EXPECT_EQ(w[t], t == 10 ? 0.0 : 1.0) << n1 << " " << t;
        }
    }
    // Graduated weights on 0..1; beyond the upper limit none; sigma 0 full weight.
    std::vector<double> x(25, 0.0);
    for (int t = 1; t <= 24; ++t)
        x[t] = t % 2 == 0 ? 1.0 : -1.0;
    x[5] = 2.0;  // additive; its span 1..20 has sigma^2 = (19 + 4) / 20 in both passes
    std::vector<double> w(x.size()), sigmas;
    QuarterlyExtremeValueWeights(x, w, sigmas, 1, 24, {1.5f, 2.5f}, true);
    const double d = 2.0 / std::sqrt(23.0 / 20);
    EXPECT_DOUBLE_EQ(w[5], (2.5 - d) / 1.0);
    QuarterlyExtremeValueWeights(x, w, sigmas, 1, 24, {1.0f, 1.5f}, true);
    EXPECT_EQ(w[5], 0.0);
    // Every value exactly at equal limits (sigma 1): full weight here, none in the monthly
    // program.
    std::vector<double> unit(25, 0.0);
    for (int t = 1; t <= 24; ++t)
        unit[t] = t % 2 == 0 ? 1.0 : -1.0;
    QuarterlyExtremeValueWeights(unit, w, sigmas, 1, 24, {1.0f, 1.0f}, true);
    for (int t = 1; t <= 24; ++t)
        EXPECT_EQ(w[t], 1.0) << t;
    std::vector<double> monthly(61, 0.0);
    for (int t = 1; t <= 60; ++t)
        monthly[t] = t % 2 == 0 ? 1.0 : -1.0;
    std::vector<double> years;
    w.assign(monthly.size(), -1.0);
    ExtremeValueWeights(monthly, w, years, 1, 60, {1.0f, 1.0f}, true);
    for (int t = 1; t <= 60; ++t)
        EXPECT_EQ(w[t], 0.0) << t;
    std::vector<double> flat(25, 0.0);
    QuarterlyExtremeValueWeights(flat, w, sigmas, 1, 24, {1.5f, 2.5f}, true);
    for (int t = 1; t <= 24; ++t)
        EXPECT_EQ(w[t], 1.0);
}

TEST(ExtremeValues, QuarterReplacementSearches) {
    const std::vector<double> y{10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        const char* what;
        std::vector<double> weights;
        int index;
        double want;
    };
    const std::vector<Case> cases{
        {"first value: three forward", {0, 1, 1, 1, 1, 1, 1, 1}, 0, 30},
        {"last value: three backward", {1, 1, 1, 1, 1, 1, 1, 0.5}, 7, (0.5 * 80 + 180) / 3.5},
        {"middle: two ahead, two behind", {1, 1, 1, 0, 1, 1, 1, 1}, 3, 40},
        {"middle: one ahead, three behind", {1, 1, 1, 1, 1, 0, 1, 0}, 5, (70 + 50 + 40 + 30) / 4.0},
        {"middle: short behind, forward again",
         {1, 0, 0, 1, 1, 1, 1, 1},
         2,
         (40 + 50 + 10 + 60) / 4.0},
        {"too few full values: the mean", {0, 0, 1, 0, 1, 0, 0, 0}, 3, 45},
    };
    for (const Case& c : cases) {
        const std::vector<double> out = ReplaceExtremeQuarterValues(y, c.weights);
        EXPECT_NEAR(out[c.index], c.want, 1e-12) << c.what;
        for (std::size_t i = 0; i < y.size(); ++i) {
            if (c.weights[i] >= 1) {
                EXPECT_EQ(out[i], y[i]) << c.what;
            }
        }
    }
}

}  // namespace
}  // namespace quorin::seasonal
