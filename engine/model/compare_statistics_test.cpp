// COMPARE's statistics against exact sums (tools/fixtures/gen_compare_fixture.py): a level of 1e7
// where one-pass sums lose every digit, a baseline 0, a constant solution, a missing pair.
#include "model/compare_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorin {
namespace {

// One row of the table: the two series handed to CompareStatistics and the figures expected back.
// A negative percent_rmse marks a row whose %RMSE cannot be known, and the test then checks the
// flag instead of the number.
struct compare_case {
    const char* name;
    std::vector<double> p;
    std::vector<double> a;
    std::int32_t used;
    std::int32_t skipped;
    double u, rmse, mean_difference, percent_rmse, um, ur, ud;
};

const compare_case Cases[] = {
#include "model/compare_statistics_test_table.inc"
};

// The tolerance is relative with a small fixed part, so that an expected 0 can still be met: for
// 200 it is 2e-4 + 1e-10, for 0 it is 1e-10.
void ExpectClose(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-6 * std::abs(want) + 1e-10) << what;
}

TEST(CompareStatistics, MatchExactSums) {
    for (const compare_case& c : Cases) {
        const compare_statistics_type s = CompareStatistics(c.p, c.a);
        const std::string name = c.name;
        // A case that fails here ends the whole test, since the figures compared below mean
        // nothing without it.
        ASSERT_TRUE(s.computable) << name;
        EXPECT_EQ(s.used, c.used) << name;
        EXPECT_EQ(s.skipped, c.skipped) << name;
        ExpectClose(s.u, c.u, name + " U");
        ExpectClose(s.rmse, c.rmse, name + " RMSE");
        ExpectClose(s.mean_difference, c.mean_difference, name + " %mean");
        EXPECT_EQ(s.percent_rmse_known, c.percent_rmse >= 0.0) << name;
        if (c.percent_rmse >= 0.0) ExpectClose(s.percent_rmse, c.percent_rmse, name + " %RMSE");
        ExpectClose(s.um, c.um, name + " UM");
        ExpectClose(s.ur, c.ur, name + " UR");
        ExpectClose(s.ud, c.ud, name + " UD");
        // The three shares split the mean squared error, so they add up to 1 whatever the table
        // says.
        EXPECT_NEAR(s.um + s.ur + s.ud, 1.0, 1e-9) << name;
    }
}

TEST(CompareStatistics, WhatCannotBeCalculated) {
    const std::vector<double> a = {1.0, 2.0, 3.0};
    EXPECT_FALSE(CompareStatistics(a, a).computable);  // MSE 0
    // One pair is refused although its squared error is 1, not 0.
    EXPECT_FALSE(CompareStatistics(std::vector<double>{1.0}, std::vector<double>{2.0}).computable);
    EXPECT_FALSE(CompareStatistics(std::vector<double>{1.0, 2.0}, std::vector<double>{4.0, 4.0})
                     .computable);  // no spread in the baseline
    EXPECT_FALSE(CompareStatistics(std::vector<double>{1.0, 2.0}, std::vector<double>{-1.0, 1.0})
                     .computable);  // baseline sums to 0
}

}  // namespace
}  // namespace quorin
