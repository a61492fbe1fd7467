// The prior's decay and dummy rows: the decay forms at their edges, the order of the rows
// (the equation's own variable first), where each row puts its value, and rows that cannot
// be formed.
#include "estim/var_prior.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/engine_types.h"
#include "kernel/missing_values.h"

namespace quorin {
namespace {

TEST(VarPrior, DecayFormsAtTheirEdges) {
    struct decay_case {
        bool geometric;
        double hdecay, gdecay;
        std::int32_t lag;
        double want;  // NA: no decay can be formed
    };
    const decay_case cases[] = {
        {false, 0.0, 1.0, 1, 1.0},                                    // HDECAY 0: every lag alike
        {false, 0.0, 1.0, 7, 1.0},       {false, 1.0, 1.0, 4, 0.25},  // 1 / b
        {false, 2.0, 1.0, 3, 1.0 / 9.0},                              // b to the power -2
        {true, 0.0, 1.0, 9, 1.0},                                     // GDECAY 1: every lag alike
        {true, 0.0, 0.5, 1, 1.0},     // the first lag keeps its scale
        {true, 0.0, 0.5, 4, 0.125},   // 0.5 cubed
        {true, 0.0, 0.0, 1, NA},      // the logarithm of 0
        {false, -30.0, 1.0, 99, NA},  // an exponent of 50 or more
    };
    for (const decay_case& c : cases) {
        var_prior_settings settings;
        settings.geometric = c.geometric;
        settings.hdecay = c.hdecay;
        settings.gdecay = c.gdecay;
        const double got = PriorDecay(settings, c.lag);
        if (c.want == NA) {
            EXPECT_EQ(got, NA) << c.lag;
        } else {
            EXPECT_NEAR(got, c.want, 1e-15 * c.want) << c.lag;
        }
    }
}

TEST(VarPrior, RowsFollowTheEquationsOwnVariableFirst) {
    // Equation 1 (0-based) of three variables with lags 1 and 3; k = 6 lag coefficients
    // and a constant.
    var_prior_settings settings;
    settings.tightness = 0.5;
    settings.hdecay = 1.0;
    settings.rhs_weight = 0.25;
    const std::int32_t lags[] = {1, 3};
    const double sigma[] = {2.0, 3.0, 5.0};
    const prior_rows_type rows = VarPriorRows(1, lags, sigma, 0.9, settings, 7);
    ASSERT_EQ(rows.weights.size(), 6U);
    ASSERT_EQ(rows.values.size(), 6U * 8U);
    // Variable 1, then 0, then 2; each at lags 1 and 3.
    const double variable_sigma[] = {3.0, 3.0, 2.0, 2.0, 5.0, 5.0};
    const double weight[] = {1.0, 1.0, 0.25, 0.25, 0.25, 0.25};
    const double lag[] = {1.0, 3.0, 1.0, 3.0, 1.0, 3.0};
    for (std::size_t r = 0; r < 6; ++r) {
        EXPECT_EQ(rows.weights[r], 1.0);
        const double x = variable_sigma[r] / (weight[r] * (1.0 / lag[r]) * 0.5);
        for (std::size_t c = 0; c < 7; ++c)
            EXPECT_DOUBLE_EQ(rows.values[r * 8 + c], c == r ? x : 0.0) << r << " " << c;
        // Only the first own lag is pulled toward a mean that is not 0.
        EXPECT_DOUBLE_EQ(rows.values[r * 8 + 7], r == 0 ? 0.9 * x : 0.0) << r;
    }
}

TEST(VarPrior, RowsThatCannotBeFormedAreMissing) {
    var_prior_settings settings;
    const std::int32_t lags[] = {1};
    // A scale factor that could not be had, and a weight of 0 for the other variables.
    settings.rhs_weight = 0.0;
    const double sigma[] = {NA, 1.0};
    const prior_rows_type rows = VarPriorRows(0, lags, sigma, 1.0, settings, 2);
    ASSERT_EQ(rows.weights.size(), 2U);
    EXPECT_EQ(rows.weights[0], NA);
    EXPECT_EQ(rows.weights[1], NA);
    // A missing prior mean spoils only the first row.
    settings.rhs_weight = 1.0;
    const double present[] = {1.0, 1.0};
    const prior_rows_type mean_missing = VarPriorRows(0, lags, present, NA, settings, 2);
    EXPECT_EQ(mean_missing.weights[0], NA);
    EXPECT_EQ(mean_missing.weights[1], 1.0);
}

}  // namespace
}  // namespace quorin
