// The statistics that end a fit, on fixed residual sets: against R's lm where the
// conventions agree, against hand formulas where they are our own, over accumulated calls,
// and at a level where one-pass sums lose every digit.
#include "estim/regression_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "estim/linear_algebra.h"
#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// A series record outside the pool: periods first .. first + n - 1.
class TestSeries {
  public:
    TestSeries(std::int32_t first, const std::vector<double>& values)
        : storage_(sizeof(series_type) / sizeof(double) + values.size()) {
        record_ = new (storage_.data()) series_type{};
        record_->offset = 1 - first;
        record_->first_held = first;
        record_->last_held = first + static_cast<std::int32_t>(values.size()) - 1;
        record_->value_count = static_cast<std::uint16_t>(values.size());
        std::copy(values.begin(), values.end(), record_->values());
    }
    series_type* get() { return record_; }

  private:
    std::vector<double> storage_;
    series_type* record_ = nullptr;
};

struct fit_run : fit_statistics_outcome {
    fit_accumulator_type sums;
    std::vector<double> t;
};

class RegressionStatistics : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        Frequency(FreqANNUAL, 100);
    }
    static void Frequency(std::uint8_t kind, std::int32_t code) {
        Settings.session.frequency_kind = kind;
        Settings.session.frequency_code = code;
    }
    // Fits y on the rows through the triangle, keeps the residuals as the record's series
    // over periods 1..n, and returns the record ready for the statistics.
    void Fit(const std::vector<std::vector<double>>& x, const std::vector<double>& y) {
        const std::int32_t k = static_cast<std::int32_t>(x[0].size());
        triangle.assign(static_cast<std::size_t>(TriangleSize(k)), 0.0);
        GivensClear(k + 1, triangle.data());
        for (std::size_t t = 0; t < y.size(); ++t) {
            std::vector<double> row = x[t];
            row.push_back(y[t]);
            ASSERT_TRUE(GivensInclude(k + 1, row.data(), triangle.data(), 1.0));
        }
        std::int32_t empty = 0;
        GivensSolve(k, empty, triangle.data(), record.coefficients.v.data());
        std::vector<double> e(y.size());
        for (std::size_t t = 0; t < y.size(); ++t) {
            e[t] = y[t];
            for (std::int32_t j = 0; j < k; ++j)
                e[t] -= record.coefficients.v[static_cast<std::size_t>(j)] *
                        x[t][static_cast<std::size_t>(j)];
        }
        Use(y, e, k);
    }
    // Residual and dependent series over periods 1..n, k coefficients.
    void Use(const std::vector<double>& y, const std::vector<double>& e, std::int32_t k) {
        dependent = std::make_unique<TestSeries>(1, y);
        residuals = std::make_unique<TestSeries>(1, e);
        record.dependent = dependent->get();
        record.residuals = residuals->get();
        record.k = k;
        record.first_period = 1;
        record.last_period = static_cast<std::int32_t>(y.size());
    }
    // One coefficient of 2 over y and e, unweighted or weighted by the weights series (all
    // ones in the tests that call it, so that only the loop the sums take differs).
    void UseWithOnes(const std::vector<double>& y, const std::vector<double>& e, bool weighted) {
        Use(y, e, 1);
        record.coefficients.v[0] = 2.0;
        record.weights = weighted ? weights->get() : nullptr;
        record.weighted = weighted ? 1 : 0;
    }
    fit_run Run(bool constant, std::int32_t lagged = 0, bool first = true, bool last = true,
                fit_run* carried = nullptr) {
        fit_run run = carried != nullptr ? *carried : fit_run{};
        run.t.assign(static_cast<std::size_t>(record.k), -1.0);
        FitStatistics(record,
                      {.first_call = first,
                       .last_call = last,
                       .triangle = triangle.data(),
                       .constant = constant,
                       .t_statistics = run.t.data(),
                       .lagged_dependent = lagged,
                       .method = FitMethod::LeastSquares},
                      run.sums, run);
        return run;
    }

    equation_work_record record;
    std::vector<double> triangle;
    std::unique_ptr<TestSeries> dependent, residuals, weights;
};

std::map<std::string, std::vector<double>> ReadLmReference() {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/../../tools/peers/lm_reference.txt");
    EXPECT_TRUE(in);
    std::map<std::string, std::vector<double>> fields;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        double v = 0;
        while (words >> v)
            fields[key].push_back(v);
    }
    return fields;
}

TEST_F(RegressionStatistics, AgreeWithRsLinearModel) {
    auto ref = ReadLmReference();
    const std::vector<double>& data = ref["data"];
    ASSERT_EQ(data.size(), 72u);
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        x.push_back({1.0, data[i], data[i + 1]});
        y.push_back(data[i + 2]);
    }
    Fit(x, y);
    const fit_run run = Run(true);
    auto near = [](double ours, double theirs, const char* what) {
        EXPECT_NEAR(ours, theirs, 1e-11 * std::fabs(theirs)) << what;
    };
    for (int i = 0; i < 3; ++i) {
        near(record.coefficients.v[static_cast<std::size_t>(i)],
             ref["coefficients"][static_cast<std::size_t>(i)], "coefficient");
        near(run.t[static_cast<std::size_t>(i)],
             std::fabs(ref["t_values"][static_cast<std::size_t>(i)]), "t value");
        near(std::sqrt(triangle[static_cast<std::size_t>(PackedIndex(i + 1, i + 1) - 1)]),
             ref["std_errors"][static_cast<std::size_t>(i)], "standard error");
    }
    near(run.summary.std_error, ref["sigma"][0], "sigma");
    near(run.summary.r2, ref["r_squared"][0], "R squared");
    near(run.summary.adjusted_r2, ref["adj_r_squared"][0], "adjusted R squared");
    near(run.summary.f, ref["f"][0], "F");
    near(run.summary.durbin_watson, ref["durbin_watson"][0], "Durbin-Watson");
    EXPECT_EQ(run.df, 21);
    EXPECT_EQ(run.summary.f_numerator_df, 2);
    EXPECT_FALSE(run.sums.no_f_test);
}

// Our own conventions, on residuals that average well away from zero: without a constant the
// standard error is taken about zero, as the coefficients' deviations are; R squared is
// centred though there is no constant, and the F test then counts every parameter in its
// numerator.
TEST_F(RegressionStatistics, OwnConventionsFollowTheirHandFormulas) {
    const std::vector<double> y = {10, 12, 9, 11, 13, 10, 12, 11};
    const std::vector<double> e = {0.5, 0.7, 0.2, 0.9, 0.4, 0.8, 0.3, 0.6};
    Use(y, e, 1);
    record.coefficients.v[0] = 2.0;
    // A triangle of one coefficient whose covariance (before scaling) is 1/40.
    triangle.assign(3, 0.0);
    GivensClear(2, triangle.data());
    std::vector<double> row = {std::sqrt(40.0), 1.0};
    ASSERT_TRUE(GivensInclude(2, row.data(), triangle.data(), 1.0));
    const fit_run run = Run(false);

    double ssr = 0, se1 = 0, sy = 0, sy2 = 0, say = 0, sre = 0, sdw = 0;
    for (std::size_t t = 0; t < y.size(); ++t) {
        ssr += e[t] * e[t];
        se1 += e[t];
        sy += y[t];
        sy2 += y[t] * y[t];
        say += std::fabs(y[t]);
        sre += (e[t] / y[t]) * (e[t] / y[t]);
        if (t > 0) sdw += (e[t] - e[t - 1]) * (e[t] - e[t - 1]);
    }
    const double n = 8, k = 1, df = n - k;
    const double tss = sy2 - sy * sy / n;
    const double r2 = 1 - ssr / tss;
    const double s = std::sqrt(ssr / df);
    EXPECT_NEAR(run.summary.std_error, s, 1e-14);
    EXPECT_NEAR(run.summary.mean_residual, se1 / n, 1e-15);
    EXPECT_NEAR(run.summary.mean_y, sy / n, 1e-14);
    EXPECT_NEAR(run.summary.mean_abs_y, say / n, 1e-14);
    EXPECT_NEAR(run.summary.tss, tss, 1e-12);
    EXPECT_NEAR(run.summary.r2, r2, 1e-14);
    EXPECT_NEAR(run.summary.adjusted_r2, 1 - (n - 1) / df * (1 - r2), 1e-14);
    EXPECT_NEAR(run.summary.percent_rmse, 100 * std::sqrt(sre / n), 1e-12);
    EXPECT_NEAR(run.summary.durbin_watson, sdw / ssr, 1e-14);
    // The mean residual is far above 1e-4 of the mean |y|: K numerator degrees of freedom.
    EXPECT_EQ(run.summary.f_numerator_df, 1);
    EXPECT_NEAR(run.summary.f, df / 1 * r2 / (1 - r2), 1e-12);
    // The covariance is scaled by SSR/df, not by the square of the standard error.
    EXPECT_NEAR(run.t[0], 2.0 / std::sqrt(ssr / df / 40.0), 1e-12);

    // With a constant the standard error takes out the squared mean residual (0 but for
    // rounding in a real fit), and the numerator leaves one parameter out, and then there is
    // none left.
    const fit_run with_constant = Run(true);
    EXPECT_NEAR(with_constant.summary.std_error, std::sqrt((ssr - se1 * se1 / n) / df), 1e-14);
    EXPECT_EQ(with_constant.summary.f_numerator_df, 0);
    EXPECT_EQ(with_constant.summary.f, NA);
    EXPECT_TRUE(with_constant.sums.no_f_test);
}

TEST_F(RegressionStatistics, ZeroDependentValueLosesOnlyThePercentError) {
    Use({3, 0, 4, 5, 6}, {0.1, -0.2, 0.3, -0.1, 0.2}, 1);
    triangle = {1.0 / 55, 0, 0};
    record.coefficients.v[0] = 1.0;
    const fit_run run = Run(true);
    EXPECT_EQ(run.summary.percent_rmse, NA);
    EXPECT_NE(run.summary.std_error, NA);
    EXPECT_NE(run.summary.r2, NA);
    EXPECT_NE(run.summary.durbin_watson, NA);
}

TEST_F(RegressionStatistics, NoDegreesOfFreedomLeavesEveryTStatisticMissing) {
    Fit({{1, 0}, {1, 1}}, {1, 3});
    const fit_run run = Run(true);
    EXPECT_EQ(run.df, 0);
    EXPECT_EQ(run.summary.std_error, NA);
    EXPECT_EQ(run.t, (std::vector<double>{NA, NA}));
    EXPECT_TRUE(run.sums.no_degrees_of_freedom);
}

// Seasonal Durbin-Watson over the periods per year: 12 for monthly data, 2 for annual data,
// none for daily data.
TEST_F(RegressionStatistics, SeasonalDurbinWatsonLagFollowsTheFrequency) {
    std::vector<double> e(30), y(30, 5.0);
    for (int t = 0; t < 30; ++t)
        e[static_cast<std::size_t>(t)] = std::sin(t * 0.7) + 0.1 * t;
    struct frequency_case {
        std::uint8_t kind;
        std::int32_t code;
        int lag;  // 0: no seasonal test
    };
    for (const frequency_case& c : std::vector<frequency_case>{{FreqMONTHLY, 300, 12},
                                                               {FreqANNUAL, 100, 2},
                                                               {FreqQUARTERLY, 200, 4},
                                                               {FreqDAILY, 805, 0},
                                                               {FreqWEEKLY, 405, 0}}) {
        Frequency(c.kind, c.code);
        Use(y, e, 1);
        triangle = {0.01, 0, 0};
        const fit_run run = Run(true);
        if (c.lag == 0) {
            EXPECT_EQ(run.summary.seasonal_durbin_watson, NA) << int(c.kind);
            continue;
        }
        double ssr = 0, seasonal = 0;
        for (int t = 0; t < 30; ++t) {
            ssr += e[static_cast<std::size_t>(t)] * e[static_cast<std::size_t>(t)];
            if (t >= c.lag) {
                const double d =
                    e[static_cast<std::size_t>(t)] - e[static_cast<std::size_t>(t - c.lag)];
                seasonal += d * d;
            }
        }
        EXPECT_NEAR(run.summary.seasonal_durbin_watson, seasonal / ssr, 1e-13) << int(c.kind);
    }
    // A range shorter than the seasonal lag cuts the lag to the range: nothing pairs up.
    Frequency(FreqMONTHLY, 300);
    Use({1, 2, 3, 4, 5}, {0.1, 0.2, -0.1, 0.3, 0.0}, 1);
    triangle = {0.01, 0, 0};
    const fit_run short_run = Run(true);
    EXPECT_EQ(short_run.sums.seasonal_lag, 5);
    EXPECT_EQ(short_run.summary.seasonal_durbin_watson, 0.0);
}

// Two members gathered in two calls give what one call over both gives, but for the residual
// pairs that would straddle the two members.
TEST_F(RegressionStatistics, AccumulatedCallsEqualOneCallOverBothMembers) {
    std::vector<double> y, e;
    for (int t = 0; t < 20; ++t) {
        y.push_back(100 + 3 * std::cos(t));
        e.push_back(0.2 * std::sin(3 * t) + (t == 7 ? NA : 0.0));
    }
    Use(y, e, 2);
    record.coefficients.v[0] = 1.0;
    record.coefficients.v[1] = -1.0;
    const std::vector<double> base_triangle = {0.01, 0.002, 0.03, 0, 0, 0};
    triangle = base_triangle;
    const fit_run whole = Run(true);

    triangle = base_triangle;
    record.last_period = 12;
    fit_run first = Run(true, 0, true, false);
    record.first_period = 13;
    record.last_period = 20;
    const fit_run both = Run(true, 0, false, true, &first);

    EXPECT_EQ(both.summary.observations, whole.summary.observations);
    EXPECT_EQ(both.summary.observations, 19);
    EXPECT_EQ(both.sums.ny, 19);  // the period without a residual describes no y
    EXPECT_DOUBLE_EQ(both.sums.ssr, whole.sums.ssr);
    EXPECT_NEAR(both.summary.tss, whole.summary.tss, 1e-12);
    EXPECT_NEAR(both.summary.r2, whole.summary.r2, 1e-14);
    EXPECT_NEAR(both.summary.std_error, whole.summary.std_error, 1e-14);
    EXPECT_NEAR(both.summary.mean_y, whole.summary.mean_y, 1e-13);
    EXPECT_EQ(both.summary.first_period, 1);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(both.t[i], whole.t[i], 1e-12);
}

// A dependent variable at a level of 1e7 with a spread of 0.1: one-pass sums of squares
// would lose every digit of the total sum of squares.
TEST_F(RegressionStatistics, HighLevelDependentVariableKeepsItsRSquared) {
    std::vector<double> y, e;
    long double mean = 0;
    for (int t = 0; t < 40; ++t) {
        y.push_back(1.0E7 + 0.1 * std::sin(0.9 * t));
        e.push_back(0.01 * std::cos(2.3 * t));
        mean += y.back();
    }
    mean /= 40;
    long double tss = 0, ssr = 0;
    for (int t = 0; t < 40; ++t) {
        tss += (y[static_cast<std::size_t>(t)] - mean) * (y[static_cast<std::size_t>(t)] - mean);
        ssr += static_cast<long double>(e[static_cast<std::size_t>(t)]) *
               e[static_cast<std::size_t>(t)];
    }
    Use(y, e, 1);
    triangle = {0.01, 0, 0};
    const fit_run run = Run(true);
    EXPECT_NEAR(run.summary.r2, static_cast<double>(1 - ssr / tss), 1e-10);
    EXPECT_NEAR(run.summary.tss, static_cast<double>(tss), 1e-10 * static_cast<double>(tss));
}

TEST_F(RegressionStatistics, DurbinHOnlyForALaggedDependentFirstTerm) {
    std::vector<double> y, e;
    for (int t = 0; t < 25; ++t) {
        y.push_back(10 + t);
        e.push_back(0.3 * std::sin(1.1 * t));
    }
    Use(y, e, 2);
    record.coefficients.v[0] = 0.5;
    record.coefficients.v[1] = 1.0;
    const std::vector<double> base = {0.004, 0.0, 0.02, 0, 0, 0};
    triangle = base;
    fit_run run = Run(true, 1);
    double ssr = 0, slag = 0;
    for (int t = 0; t < 25; ++t) {
        ssr += e[static_cast<std::size_t>(t)] * e[static_cast<std::size_t>(t)];
        if (t > 0) slag += e[static_cast<std::size_t>(t)] * e[static_cast<std::size_t>(t - 1)];
    }
    const double elast2 = e[24] * e[24];
    const double v11 = 0.004 * ssr / 23;
    EXPECT_NEAR(run.durbin_h, std::sqrt(25 / (1 - 25 * v11)) * slag / (ssr - elast2), 1e-12);
    triangle = base;
    EXPECT_EQ(Run(true, 2).durbin_h, NA);  // a later term
    triangle = {40.0, 0.0, 0.02, 0, 0, 0};
    EXPECT_EQ(Run(true, 1).durbin_h, NA);  // NE v11 >= 1
}

// A caller that forms the variances itself (a system's stage) asks for no triangle: the
// summary is the one the full statistics give, the triangle is left as it was and no Durbin h
// is formed.
TEST_F(RegressionStatistics, WithoutCoefficientStatisticsTheSummaryStaysAndTheTriangleIsLeft) {
    std::vector<double> y, e;
    for (int t = 0; t < 25; ++t) {
        y.push_back(10 + t + std::cos(0.7 * t));
        e.push_back(0.3 * std::sin(1.1 * t));
    }
    Use(y, e, 2);
    record.coefficients.v[0] = 0.5;
    record.coefficients.v[1] = 1.0;
    const std::vector<double> base = {0.004, 0.0, 0.02, 0, 0, 0};
    triangle = base;
    const fit_run full = Run(true, 1);
    ASSERT_NE(full.durbin_h, NA);
    triangle = base;
    fit_run bare;
    FitStatistics(record,
                  {.constant = true,
                   .lagged_dependent = 1,
                   .method = FitMethod::LeastSquares,
                   .coefficient_statistics = false},
                  bare.sums, bare);
    EXPECT_EQ(bare.durbin_h, NA);
    EXPECT_EQ(bare.df, full.df);
    EXPECT_EQ(triangle, base);
    const fit_summary_type& got = bare.summary;
    const fit_summary_type& want = full.summary;
    EXPECT_EQ(got.observations, want.observations);
    for (const auto& [field, a, b] :
         {std::tuple{"ssr", got.ssr, want.ssr}, std::tuple{"tss", got.tss, want.tss},
          std::tuple{"mean_y", got.mean_y, want.mean_y},
          std::tuple{"std_error", got.std_error, want.std_error}, std::tuple{"r2", got.r2, want.r2},
          std::tuple{"f", got.f, want.f},
          std::tuple{"durbin_watson", got.durbin_watson, want.durbin_watson},
          std::tuple{"percent_rmse", got.percent_rmse, want.percent_rmse}})
        EXPECT_EQ(a, b) << field;
}

TEST_F(RegressionStatistics, PostSampleTestAndRestrictedMethod) {
    std::vector<double> y(12, 4.0),
        e = {0.1, -0.1, 0.2, -0.2, 0.1, 0.0, -0.1, 0.1, 0.0, 0.0, 1.0, 2.0};
    Use(y, e, 3);
    record.last_period = 10;
    record.retain = 2;
    record.coefficients.v = {};
    lag_constraint_type pdl;
    pdl.active = 1;
    pdl.degree = 1;
    pdl.first_lag = 0;
    pdl.last_lag = 2;
    pdl.first_place = 1;
    record.lag_constraints.push_back(pdl);  // one interior row: 3 lags, degree 1
    triangle.assign(10, 0.0);
    for (int i = 1; i <= 3; ++i)
        triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)] = 0.1;
    const fit_run run = Run(true);
    EXPECT_EQ(run.summary.restrictions, 1);
    EXPECT_EQ(run.method, FitMethod::RestrictedLeastSquares);
    EXPECT_EQ(run.sums.given_method, FitMethod::LeastSquares);
    EXPECT_EQ(run.summary.parameters, 2);
    EXPECT_EQ(run.df, 8);
    EXPECT_EQ(run.summary.post_sample, 2);
    EXPECT_NEAR(run.summary.post_sample_test, 5.0 / (run.summary.std_error * run.summary.std_error),
                1e-12);
}

// A pooled system counts the restriction rows but keeps the method it was given.
TEST_F(RegressionStatistics, ASystemKeepsItsMethodUnderRestrictions) {
    Use(std::vector<double>(8, 4.0), {0.1, -0.1, 0.2, -0.2, 0.1, 0.0, -0.1, 0.1}, 3);
    lag_constraint_type pdl;
    pdl.active = 1;
    pdl.degree = 1;
    pdl.last_lag = 2;
    pdl.first_place = 1;
    record.lag_constraints.push_back(pdl);
    triangle.assign(10, 0.1);
    system_estimate_type system;
    std::vector<double> ignored(1, NA);
    fit_run run;
    FitStatistics(record,
                  {.system = &system,
                   .triangle = triangle.data(),
                   .constant = true,
                   .t_statistics = ignored.data(),
                   .method = FitMethod::PooledLeastSquares},
                  run.sums, run);
    EXPECT_EQ(run.summary.restrictions, 1);
    EXPECT_EQ(run.method, FitMethod::PooledLeastSquares);
    EXPECT_EQ(run.sums.given_method, FitMethod::Specified);
}

TEST(FitMethodCounterparts, RestrictedAndInstrumentedMethods) {
    const struct {
        FitMethod method, restricted, instrumented;
    } cases[] = {
        {FitMethod::LeastSquares, FitMethod::RestrictedLeastSquares, FitMethod::TwoStage},
        {FitMethod::TwoStage, FitMethod::RestrictedTwoStage, FitMethod::TwoStage},
        {FitMethod::CochraneOrcutt, FitMethod::RestrictedCochraneOrcutt, FitMethod::CochraneOrcutt},
        {FitMethod::GridTransformed, FitMethod::RestrictedGridTransformed,
         FitMethod::GridTransformed},
        {FitMethod::PraisWinsten, FitMethod::RestrictedPraisWinsten, FitMethod::PraisWinsten},
        {FitMethod::Ridge, FitMethod::Ridge, FitMethod::RidgeTwoStage},
        {FitMethod::Prior, FitMethod::Prior, FitMethod::PriorTwoStage},
        // Instruments leave a fit without coefficients what it is: nothing was estimated.
        {FitMethod::NoCoefficients, FitMethod::NoCoefficients, FitMethod::NoCoefficients},
        {FitMethod::Var, FitMethod::Var, FitMethod::Var},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RestrictedMethod(c.method), c.restricted) << FitCode(c.method);
        EXPECT_EQ(InstrumentedMethod(c.method), c.instrumented) << FitCode(c.method);
    }
}

TEST_F(RegressionStatistics, WeightsScaleTheDependentValueAndSpoilItWhenBad) {
    Use({4, 9, 16, 25, 36}, {0.1, -0.1, 0.2, 0.0, -0.2}, 1);
    weights = std::make_unique<TestSeries>(1, std::vector<double>{1, 4, -1, NA, 0.25});
    record.weights = weights->get();
    record.weighted = 1;
    triangle = {0.5, 0, 0};
    const fit_run run = Run(true);
    // sqrt(w) y: 4, 18, (negative weight), (missing weight), 18.
    EXPECT_EQ(run.sums.ny, 3);
    EXPECT_DOUBLE_EQ(run.sums.sy, 4 + 18 + 18);
    EXPECT_DOUBLE_EQ(run.sums.sy2, 16 + 324 + 324);
    EXPECT_EQ(run.sums.ne, 5);
}

// FIT keeps one set of sums from fit to fit: an earlier fit, longer or shorter, weighted or
// not, leaves no trace in a later fit's figures, and a later fit no longer than the earlier
// one takes no new memory.
TEST_F(RegressionStatistics, SumsKeptFromFitToFitGiveTheFiguresOfFreshSums) {
    struct fit_shape {
        std::int32_t n;
        bool weighted;
    };
    struct kept_case {
        const char* name;
        fit_shape earlier, later;
    };
    const kept_case cases[] = {
        {"a longer weighted fit before", {30, true}, {12, false}},
        {"a shorter fit before", {5, false}, {12, true}},
        {"a weighted fit of the same length before", {12, true}, {12, false}},
    };
    auto prepare = [&](const fit_shape& shape) {
        std::vector<double> y, e, w;
        for (std::int32_t t = 1; t <= shape.n; ++t) {
            y.push_back(50.0 + t + std::sin(t));
            e.push_back(t == 3 ? NA : 0.3 * std::cos(2.0 * t));
            w.push_back(1.0 + t % 3);
        }
        Use(y, e, 1);
        record.coefficients.v[0] = 2.0;
        weights = std::make_unique<TestSeries>(1, w);
        record.weights = shape.weighted ? weights->get() : nullptr;
        record.weighted = shape.weighted ? 1 : 0;
        triangle = {0.5, 0, 0};
    };
    auto fit = [&](fit_accumulator_type& sums, fit_statistics_outcome& outcome,
                   std::vector<double>& t) {
        t.assign(1, -1.0);
        FitStatistics(record,
                      {.triangle = triangle.data(),
                       .constant = true,
                       .t_statistics = t.data(),
                       .method = FitMethod::LeastSquares},
                      sums, outcome);
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.name);
        fit_accumulator_type kept;
        fit_statistics_outcome outcome;
        std::vector<double> t;
        prepare(c.earlier);
        fit(kept, outcome, t);
        const double* const earlier_memory = kept.work.e_span.data();

        prepare(c.later);
        fit_accumulator_type fresh;
        fit_statistics_outcome expected;
        std::vector<double> expected_t;
        fit(fresh, expected, expected_t);
        prepare(c.later);
        fit(kept, outcome, t);

        const fit_summary_type& got = outcome.summary;
        const fit_summary_type& want = expected.summary;
        EXPECT_EQ(got.observations, want.observations);
        EXPECT_EQ(kept.ny, fresh.ny);
        for (const auto& [field, a, b] :
             {std::tuple{"ssr", got.ssr, want.ssr}, std::tuple{"tss", got.tss, want.tss},
              std::tuple{"mean_y", got.mean_y, want.mean_y},
              std::tuple{"mean_abs_y", got.mean_abs_y, want.mean_abs_y},
              std::tuple{"std_error", got.std_error, want.std_error},
              std::tuple{"r2", got.r2, want.r2}, std::tuple{"f", got.f, want.f},
              std::tuple{"durbin_watson", got.durbin_watson, want.durbin_watson},
              std::tuple{"seasonal", got.seasonal_durbin_watson, want.seasonal_durbin_watson},
              std::tuple{"t", t[0], expected_t[0]}})
            EXPECT_EQ(a, b) << field;
        if (c.later.n <= c.earlier.n) {
            EXPECT_EQ(kept.work.e_span.data(), earlier_memory);
        }
    }
}

// A range with every residual and dependent value present takes a loop without the tests for
// missing values; weights of exactly 1 send the same range through the general loop. Every
// sum must come out the same to the bit, after a first call and after a later one.
TEST_F(RegressionStatistics, RangeWithEveryValuePresentSumsAsTheGeneralLoopDoes) {
    // Whatever a case leaves, the next test takes the processor's own form.
    struct automatic_after {
        ~automatic_after() { SetSumsPath(SumsPath::Automatic); }
    } restore;
    struct present_case {
        const char* name;
        std::uint8_t kind;
        std::int32_t code;
        std::int32_t n;
        std::int32_t zero_y_at;  // -1: none
        std::int32_t retain;
    };
    const present_case cases[] = {
        {"annual", FreqANNUAL, 100, 25, -1, 0},
        {"quarterly at a high level", FreqQUARTERLY, 200, 40, -1, 0},
        {"daily: no seasonal test", FreqDAILY, 805, 17, -1, 0},
        {"a zero dependent value stops the percent error", FreqMONTHLY, 300, 30, 11, 0},
        {"retained periods after the range", FreqANNUAL, 100, 20, -1, 3},
        {"a range shorter than the seasonal lag", FreqMONTHLY, 300, 7, -1, 0},
        {"one period", FreqANNUAL, 100, 1, -1, 0},
        {"three periods", FreqQUARTERLY, 200, 3, -1, 0},
        {"a range of whole blocks of four", FreqQUARTERLY, 200, 16, -1, 0},
        {"a zero in the first block of four", FreqQUARTERLY, 200, 14, 2, 0},
        {"a zero at the end of a block of four", FreqANNUAL, 100, 13, 7, 0},
        {"a zero in the last periods", FreqMONTHLY, 300, 22, 21, 0},
        {"a seasonal lag past the first block", FreqMONTHLY, 300, 19, -1, 2},
    };
    for (const present_case& c : cases) {
        SCOPED_TRACE(c.name);
        Frequency(c.kind, c.code);
        std::vector<double> y, e;
        for (std::int32_t t = 0; t < c.n + c.retain; ++t) {
            const double level = c.code == 200 ? 1e6 : 20.0;
            y.push_back(t == c.zero_y_at ? 0.0 : level + 3 * std::sin(0.9 * t) + 0.1 * t);
            e.push_back(0.4 * std::cos(1.7 * t) - 0.05 * t);
        }
        const std::vector<double> ones(y.size(), 1.0);
        weights = std::make_unique<TestSeries>(1, ones);
        triangle = {0.5, 0, 0};
        auto run = [&](bool weighted) {
            UseWithOnes(y, e, weighted);
            record.last_period = c.n;
            record.retain = c.retain;
            // A first call over the range, then a second call over it added to the first.
            fit_run first = Run(true, 0, true, false);
            return Run(true, 0, false, true, &first);
        };
        // The general loop one period at a time; the quicker one in each form, which must
        // give the same bits.
        ASSERT_TRUE(SetSumsPath(SumsPath::Single));
        const fit_run general = run(true);
        for (const SumsPath path : {SumsPath::Single, SumsPath::Lanes}) {
            if (!SetSumsPath(path)) continue;
            SCOPED_TRACE(path == SumsPath::Lanes ? "four lanes" : "one period at a time");
            const fit_run plain = run(false);
            SetSumsPath(SumsPath::Automatic);
            const fit_accumulator_type& a = plain.sums;
            const fit_accumulator_type& b = general.sums;
            for (const auto& [field, x, z] :
                 {std::tuple{"ssr", a.ssr, b.ssr},
                  std::tuple{"se1", a.se1, b.se1},
                  std::tuple{"sy2", a.sy2, b.sy2},
                  std::tuple{"sy", a.sy, b.sy},
                  std::tuple{"say", a.say, b.say},
                  std::tuple{"sre", a.sre, b.sre},
                  std::tuple{"slag", a.slag, b.slag},
                  std::tuple{"sdw", a.sdw, b.sdw},
                  std::tuple{"sseas", a.sseas, b.sseas},
                  std::tuple{"elast2", a.elast2, b.elast2},
                  std::tuple{"spost", a.spost, b.spost},
                  std::tuple{"shift_y", a.shift_y, b.shift_y},
                  std::tuple{"mean_y", a.mean_y, b.mean_y},
                  std::tuple{"centred_y", a.centred_y, b.centred_y},
                  std::tuple{"shift_e", a.shift_e, b.shift_e},
                  std::tuple{"mean_e", a.mean_e, b.mean_e},
                  std::tuple{"centred_e", a.centred_e, b.centred_e},
                  std::tuple{"r2", plain.summary.r2, general.summary.r2},
                  std::tuple{"std_error", plain.summary.std_error, general.summary.std_error},
                  std::tuple{"percent_rmse", plain.summary.percent_rmse,
                             general.summary.percent_rmse}})
                EXPECT_EQ(x, z) << field;
            EXPECT_EQ(a.ny, b.ny);
            EXPECT_EQ(a.ne, b.ne);
            EXPECT_EQ(a.ne, 2 * c.n);
            EXPECT_EQ(a.zero_y_seen, c.zero_y_at >= 0);
        }
    }
}

// The unweighted sums take their quicker loop only when no value of the range is missing: a
// missing residual or dependent value (NA or -NA) in any place of ranges up to three lanes
// long and past them must lead to the sums of the general loop, which a weight of 1 forces.
// A NaN is no missing value to either loop.
TEST_F(RegressionStatistics, AMissingValueInAnyPlaceLeadsToTheSumsOfTheGeneralLoop) {
    const double nan = std::nan("");
    const auto same = [](double x, double z) { return (std::isnan(x) && std::isnan(z)) || x == z; };
    for (std::int32_t n = 1; n <= 13; ++n)
        for (std::int32_t place = 0; place < n; ++place)
            for (const double marker : {NA, -NA, nan})
                for (const bool in_residual : {true, false}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "n " << n << " place " << place << " marker " << marker
                                 << " in " << (in_residual ? "e" : "y"));
                    std::vector<double> y, e;
                    for (std::int32_t t = 0; t < n; ++t) {
                        y.push_back(20.0 + 3 * std::sin(0.9 * t));
                        e.push_back(0.4 * std::cos(1.7 * t));
                    }
                    (in_residual ? e : y)[static_cast<std::size_t>(place)] = marker;
                    weights = std::make_unique<TestSeries>(1, std::vector<double>(y.size(), 1.0));
                    triangle = {0.5, 0, 0};
                    auto run = [&](bool weighted) {
                        UseWithOnes(y, e, weighted);
                        return Run(true);
                    };
                    const fit_run plain = run(false);
                    const fit_run general = run(true);
                    EXPECT_TRUE(same(plain.sums.ssr, general.sums.ssr));
                    EXPECT_TRUE(same(plain.sums.sy2, general.sums.sy2));
                    EXPECT_TRUE(same(plain.sums.sdw, general.sums.sdw));
                    EXPECT_TRUE(same(plain.sums.centred_e, general.sums.centred_e));
                    EXPECT_EQ(plain.sums.ne, general.sums.ne);
                    EXPECT_EQ(plain.sums.ny, general.sums.ny);
                    EXPECT_EQ(plain.sums.ne, std::isnan(marker) || !in_residual ? n : n - 1);
                }
}

TEST_F(RegressionStatistics, ArTransformedFitDescribesTheTransformedDependentVariable) {
    Use({1, 2, 4, 8, 16, 32}, {0.1, -0.1, 0.2, -0.2, 0.1, 0.0}, 2);
    record.p = 1;
    record.ar_start = 2;
    record.ar_lags = {1};
    record.coefficients.v[0] = 3.0;
    record.coefficients.v[1] = 0.5;  // rho
    // The covariance is already in place: it is read, not formed again.
    triangle = {0.04, 0.0, 0.01, 0, 0, 0};
    fit_run run = fit_run{};
    run.t.assign(2, -1.0);
    FitStatistics(record,
                  {.triangle = triangle.data(),
                   .constant = true,
                   .t_statistics = run.t.data(),
                   .ar_transformed = true,
                   .method = FitMethod::LeastSquares},
                  run.sums, run);
    // y - 0.5 y[-1]: missing first (no y[0]), then 1.5, 3, 6, 12, 24.
    EXPECT_EQ(run.sums.ny, 5);
    EXPECT_DOUBLE_EQ(run.sums.sy, 1.5 + 3 + 6 + 12 + 24);
    EXPECT_EQ(run.summary.parameters, 1);  // the AR coefficient is not counted
    EXPECT_EQ(run.df, 5);
    EXPECT_DOUBLE_EQ(run.t[0], 3.0 / 0.2);
    EXPECT_DOUBLE_EQ(run.t[1], 0.5 / 0.1);
}

TEST_F(RegressionStatistics, FixedFirstCoefficientIsNotEstimated) {
    Use({5, 6, 7, 8, 9, 10}, {0.1, -0.1, 0.2, -0.2, 0.1, 0.0}, 2);
    record.coefficients.v[0] = 1.0;  // the offset term
    record.coefficients.v[1] = 2.0;
    triangle = {0.25, 0, 0};  // one estimated coefficient
    fit_run run = fit_run{};
    run.t.assign(2, -1.0);
    FitStatistics(record,
                  {.triangle = triangle.data(),
                   .constant = true,
                   .t_statistics = run.t.data(),
                   .lagged_dependent = 1,
                   .fixed_first = true,
                   .method = FitMethod::LeastSquares},
                  run.sums, run);
    EXPECT_EQ(run.lagged_dependent, 0);
    EXPECT_EQ(run.summary.parameters, 1);
    EXPECT_EQ(run.df, 5);
    EXPECT_EQ(run.t[0], NA);
    const double ssr = 0.01 + 0.01 + 0.04 + 0.04 + 0.01;
    EXPECT_NEAR(run.t[1], 2.0 / std::sqrt(0.25 * ssr / 5), 1e-12);
}

// A system of two equations sharing one covariance triangle: each block of an equation finds
// its coefficients through the block table.
TEST_F(RegressionStatistics, SystemTStatisticsWalkTheBlocksOfEveryEquation) {
    // Equation 1: term 1 lags 1..2 (places 1, 2), constant (3). Equation 2: the same at
    // system places 4..6.
    std::vector<double> b1 = {1.0, -2.0, 3.0}, b2 = {4.0, 5.0, -6.0};
    std::vector<double> t1(3, -1.0), t2(3, -1.0);
    std::vector<double> covariance(21, 0.0);
    const double variances[] = {1, 4, 9, 16, 25, 0};  // the last is not positive
    for (int i = 1; i <= 6; ++i)
        covariance[static_cast<std::size_t>(PackedIndex(i, i) - 1)] = variances[i - 1];
    system_estimate_type system;
    system.covariance = covariance.data();
    for (int e = 0; e < 2; ++e) {
        system_equation_type eq;
        eq.block_start[0] = 1;
        eq.block_start[ConstantBlock - 1] = 3;
        eq.coefficients = e == 0 ? b1.data() : b2.data();
        eq.t_statistics = e == 0 ? t1.data() : t2.data();
        eq.system_offset = 3 * e;
        system.equations.push_back(eq);
    }
    std::array<std::uint8_t, 13> lags{};
    lags[0] = 0b111;  // lags 0, 1, 2 of the first term: lag 0 is the variable itself
    system.term_lags = {lags};
    system.constant = true;
    SystemTStatistics(system);
    EXPECT_EQ(t1, (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_EQ(t2, (std::vector<double>{1.0, 1.0, NA}));

    // A block whose flag is clear and whose name is blank reaches the first equation only.
    std::fill(t1.begin(), t1.end(), -1.0);
    std::fill(t2.begin(), t2.end(), -1.0);
    BlockTStatistics(ConstantBlock, 1, false, true, system);
    EXPECT_EQ(t1[2], 1.0);
    EXPECT_EQ(t2[2], -1.0);
}

}  // namespace
}  // namespace quorin
