// The recursion of PREDICT against a transcription of the textbook form written apart from
// it (tests/predict_recursion.py, which made the table): AR 1, MA 1, AR 1 with MA 1, an AR
// set with a gap and a lagged dependent variable, static and dynamic.
#include "datacmd/predict_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kernel/engine_base.h"

namespace quorin {
namespace {

struct path_case {
    const char* name;
    std::vector<std::int32_t> dependent_lags;
    std::vector<double> dependent_coefficients;
    std::vector<std::int32_t> ar_lags;
    std::vector<double> ar_coefficients;
    std::vector<std::int32_t> ma_lags;
    std::vector<double> ma_coefficients;
    std::int32_t first;
    std::int32_t start;
    bool dynamic;
    std::vector<double> prediction;
};

#include "datacmd/predict_path_test_table.inc"

predict_path_input Input(const path_case& c) {
    predict_path_input in;
    in.exogenous = PathExogenous;
    in.dependent = PathDependent;
    in.dependent_lags = c.dependent_lags;
    in.dependent_coefficients = c.dependent_coefficients;
    in.ar_lags = c.ar_lags;
    in.ar_coefficients = c.ar_coefficients;
    in.ma_lags = c.ma_lags;
    in.ma_coefficients = c.ma_coefficients;
    in.first = c.first;
    in.start = c.start;
    in.dynamic = c.dynamic;
    return in;
}

TEST(PredictPath, MatchesTheTextbookRecursion) {
    for (const path_case& c : PathCases) {
        SCOPED_TRACE(c.name);
        const predict_path_result r = PredictPath(Input(c));
        ASSERT_EQ(r.prediction.size(), static_cast<std::size_t>(PathLength));
        for (std::int32_t t = 0; t < PathLength; ++t) {
            const double want = c.prediction[static_cast<std::size_t>(t)];
            const double got = r.prediction[static_cast<std::size_t>(t)];
            if (want == NA) {
                EXPECT_EQ(got, NA) << t;
            } else {
                EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << t;
            }
        }
    }
}

TEST(PredictPath, StaticAndDynamicAgreeOnTheFirstPeriodOnly) {
    path_case c = PathCases[8];  // lagged dependent variable with AR 1, dynamic from 4
    c.start = c.first;
    const predict_path_result dynamic = PredictPath(Input(c));
    c.dynamic = false;
    const predict_path_result fixed = PredictPath(Input(c));
    EXPECT_EQ(dynamic.prediction[2], fixed.prediction[2]);
    for (std::size_t t = 3; t < dynamic.prediction.size(); ++t)
        EXPECT_NE(dynamic.prediction[t], fixed.prediction[t]) << t;
    // Only static periods have residuals: the dynamic path has none after its first period.
    EXPECT_EQ(dynamic.count, 0);
    EXPECT_EQ(fixed.count, PathLength - 2);
}

TEST(PredictPath, ACorrectionDecaysOverTheDynamicPeriods) {
    // A zero fit and no data after the start: the AR 1 forecast is rho^h times the last error.
    predict_path_input in;
    in.exogenous.assign(8, 0.0);
    in.dependent = {0.0, 2.0, NA, NA, NA, NA, NA, NA};
    in.ar_lags = {1};
    in.ar_coefficients = {0.5};
    in.first = 2;
    in.start = 2;
    in.dynamic = true;
    const predict_path_result r = PredictPath(in);
    for (std::size_t t = 2; t < 8; ++t)
        EXPECT_DOUBLE_EQ(r.prediction[t], 2.0 * std::pow(0.5, static_cast<double>(t - 1))) << t;
    // A missing exogenous value gives no prediction there, and the dynamic path reads NA on.
    in.exogenous[4] = NA;
    const predict_path_result gap = PredictPath(in);
    EXPECT_EQ(gap.prediction[4], NA);
    EXPECT_DOUBLE_EQ(gap.prediction[3], 0.5);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

TEST(PredictPath, ANormalizationTurnsPredictionsIntoTheVariableAndResidualsReadItsData) {
    // log y = 0.5 log y[-1] + x: the recursion runs on the logs, the output is the level, and
    // the residuals compare levels.
    predict_path_input in;
    in.exogenous = {0.1, 0.2, 0.3, 0.4};
    in.actual = {2.0, 3.0, 4.0, 5.0};
    for (const double level : in.actual)
        in.dependent.push_back(std::log(level));
    in.dependent_lags = {1};
    in.dependent_coefficients = {0.5};
    in.first = 1;
    std::vector<std::pair<std::int32_t, bool>> calls;
    in.normalize = [&calls](std::int32_t t, double prediction, bool dynamic) {
        calls.emplace_back(t, dynamic);
        return prediction == NA ? NA : std::exp(prediction);
    };
    for (const bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic);
        calls.clear();
        in.dynamic = dynamic;
        in.start = 2;
        const predict_path_result r = PredictPath(in);
        const double log1 = 0.5 * std::log(2.0) + 0.2;
        EXPECT_NEAR(r.prediction[1], std::exp(log1), 1e-14);
        EXPECT_NEAR(r.residual[1], 3.0 - std::exp(log1), 1e-14);
        // The first dynamic period still reads the data; the next one reads its prediction.
        const double log2 = 0.5 * std::log(3.0) + 0.3;
        EXPECT_NEAR(r.prediction[2], std::exp(log2), 1e-14);
        EXPECT_EQ(r.residual[2] == NA, dynamic);
        const double log3 = 0.5 * (dynamic ? log2 : std::log(4.0)) + 0.4;
        EXPECT_NEAR(r.prediction[3], std::exp(log3), 1e-14);
        EXPECT_EQ(r.count, dynamic ? 1 : 3);
        ASSERT_EQ(calls.size(), 3U);
        EXPECT_EQ(calls[0], std::make_pair(1, false));
        EXPECT_EQ(calls[2], std::make_pair(3, dynamic));
    }
}

TEST(CheckResiduals, DeviationKeepsItsDigitsFarFromZero) {
    // The one-pass form sqrt((sum r^2 - n mean^2) / (n - 1)) gives 0 or noise here.
    const struct {
        double base;
        double deviation;
    } cases[] = {{0.0, std::sqrt(2.5)}, {1e9, std::sqrt(2.5)}, {-3e12, std::sqrt(2.5)}};
    for (const auto& c : cases) {
        const std::vector<double> r = {c.base + 1, NA,         c.base + 2, c.base + 3,
                                       c.base + 4, c.base + 5, NA};
        const residual_statistics s = DescribeResiduals(r);
        EXPECT_EQ(s.count, 5);
        EXPECT_NEAR(s.mean, c.base + 3, 1e-15 * std::max(1.0, std::fabs(c.base)));
        EXPECT_NEAR(s.deviation, c.deviation, 1e-12) << c.base;
        EXPECT_EQ(s.maximum, c.base + 5);
        EXPECT_EQ(s.maximum_at, 5);
        EXPECT_EQ(s.minimum, c.base + 1);
        EXPECT_EQ(s.minimum_at, 0);
    }
    EXPECT_EQ(DescribeResiduals({NA, NA}).count, 0);
    EXPECT_EQ(DescribeResiduals({2.0}).deviation, 0.0);
}

}  // namespace
}  // namespace quorin
