// The residuals of equations with MA terms: where the backcast starts and when it is lowered,
// the conditional innovations without it, the backcast worked by hand, and the rows of
// derivatives against differences of the residuals.
#include "estim/arma_residuals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "estim/arma_test_util.h"
#include "estim/fit_options.h"
#include "estim/jacobian_rows.h"
#include "estim/linear_algebra.h"
#include "estim/vectors.h"
#include "kernel/console_test_util.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

class ArmaResiduals : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        ResetFitOptions();
    }
    void TearDown() override { ResetFitOptions(); }
};

std::vector<double> Wave(std::size_t n) {
    std::vector<double> y(n);
    for (std::size_t t = 0; t < n; ++t)
        y[t] = 2.0 + std::sin(0.7 * static_cast<double>(t)) +
               0.3 * std::cos(1.9 * static_cast<double>(t));
    return y;
}

struct layout_case {
    const char* name;
    std::vector<std::uint8_t> ar, ma;
    std::int32_t first;
    std::int32_t backtrak;
    std::int32_t count;
    std::int32_t backcast_start;
    bool lowered;
};

TEST_F(ArmaResiduals, TheBackcastIsLoweredToFitBeforeTheStartAndWithin99Periods) {
    const std::vector<layout_case> cases{
        {"MA(1) from period 5", {}, {1}, 5, 10, 4, 1, true},
        {"MA(1) from period 50", {}, {1}, 50, 10, 10, 40, false},
        {"MA lag 95", {}, {95}, 200, 10, 4, 196, true},
        {"AR(2) MA(1) from period 30", {1, 2}, {1}, 30, 10, 10, 18, false},
        {"BACKTRAK 0", {}, {1}, 30, 0, 0, 30, false},
        {"no MA term", {1}, {}, 30, 10, 0, 29, false},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::ArmaRecord e(Wave(300), c.ar, c.ma, true, c.first);
        e.r.backtrak = c.backtrak;
        const backcast_layout at = BackcastLayout(e.r);
        EXPECT_EQ(at.count, c.count);
        EXPECT_EQ(at.backcast_start, c.backcast_start);
        EXPECT_EQ(at.lowered, c.lowered);
        EXPECT_EQ(at.first_innovation, c.first - c.count);
        fixture::MessageKeys keys;
        fixture::ScreenCapture screen;
        ReportBackcastCount(e.r, SessionNotices());
        bool reported = false;
        for (const auto& key : keys.looked_up)
            reported = reported || key.first == "LOWBACK";
        EXPECT_EQ(reported, c.lowered);
        if (c.lowered) {
            EXPECT_NE(screen.str().find(std::to_string(c.count)), std::string::npos);
        }
    }
}

TEST_F(ArmaResiduals, WithoutBackcastThePresampleInnovationsAreZero) {
    // y - 1 = e(t) + 0.5 e(t - 1) - ... with e before the first period 0, and an AR(1) term
    // reading the period before the first.
    const std::vector<double> y{1.5, 2.0, 0.5, 1.25, 3.0, 1.0};
    fixture::ArmaRecord e(y, {1}, {1});
    e.r.backtrak = 0;
    e.At(1) = 1.0;
    e.At(2) = 0.25;  // phi
    e.At(3) = 0.5;   // theta
    ComputeResiduals(e.r);
    double previous = 0.0, sum = 0.0;
    for (std::int32_t t = 2; t <= 6; ++t) {
        const double u = y[static_cast<std::size_t>(t - 1)] - 1.0;
        const double lagged = y[static_cast<std::size_t>(t - 2)] - 1.0;
        const double want = u - 0.25 * lagged - 0.5 * previous;
        EXPECT_NEAR(Residual(e.r, t), want, 1e-15) << t;
        previous = want;
        sum += want * want;
    }
    EXPECT_NEAR(e.r.rss, sum, 1e-14);
    EXPECT_EQ(e.r.missing, 0);
}

TEST_F(ArmaResiduals, TheBackcastForecastsThePresampleBackwards) {
    // MA(1), theta 0.5, no constant, fit range 3 .. 8 and BACKTRAK 2: U's presample (periods 1
    // and 2) starts at the mean of U over 3 .. 8; the backward innovations run from 7 down
    // (W(8) = 0); the presample of U becomes theta W(t + 1) with W there 0; the innovations
    // then start at period 1.
    const std::vector<double> y{9.0, 9.0, 1.0, -2.0, 0.5, 3.0, -1.0, 2.0};
    fixture::ArmaRecord e(y, {}, {1}, false, 3);
    e.r.backtrak = 2;
    e.At(1) = 0.5;
    ComputeResiduals(e.r);
    const double theta = 0.5;
    double mean = 0.0;
    for (int t = 3; t <= 8; ++t)
        mean += y[static_cast<std::size_t>(t - 1)];
    mean /= 6.0;
    double u[9], w[9];
    for (int t = 1; t <= 8; ++t)
        u[t] = t >= 3 ? y[static_cast<std::size_t>(t - 1)] : mean;
    w[8] = 0.0;
    for (int t = 7; t >= 1; --t)
        w[t] = u[t] - theta * w[t + 1];
    for (int t = 2; t >= 1; --t) {
        w[t] = 0.0;
        u[t] = theta * w[t + 1];
    }
    double previous = 0.0, sum = 0.0;
    for (int t = 1; t <= 8; ++t) {
        const double want = u[t] - theta * previous;
        EXPECT_NEAR(Residual(e.r, t), want, 1e-14) << t;
        if (t >= 3) {
            sum += want * want;
            // The sample's own values are never overwritten.
            EXPECT_EQ(RecordValue(e.r.regression_residuals, e.r.regression_residuals->offset, t),
                      y[static_cast<std::size_t>(t - 1)]);
        }
        previous = want;
    }
    EXPECT_NEAR(e.r.rss, sum, 1e-13);
}

// The Gauss-Newton step from the rows BuildJacobianRows folds, and from rows of central
// differences of the innovations: without the backcast the rows are the exact derivatives.
TEST_F(ArmaResiduals, TheRowsAreTheDerivativesOfTheInnovations) {
    fixture::ArmaRecord e(Wave(60), {1, 2}, {1, 3});
    e.r.backtrak = 0;
    const std::vector<double> start{1.9, 0.3, -0.2, 0.4, 0.1};
    for (std::size_t i = 0; i < start.size(); ++i)
        e.At(static_cast<std::int32_t>(i) + 1) = start[i];
    const std::int32_t k = e.r.k;
    ASSERT_EQ(k, 5);
    ComputeResiduals(e.r);
    std::vector<double> rows;
    BuildJacobianRows(e.r, rows, false, FitUnit.nonlinear, SessionNotices());
    EXPECT_EQ(e.r.missing, 0);
    std::vector<double> analytic(static_cast<std::size_t>(k));
    std::int32_t empty = 0;
    GivensSolve(k, empty, rows.data(), analytic.data());

    const std::int32_t first = e.r.first_period, last = e.r.last_period;
    std::vector<std::vector<double>> derivative(static_cast<std::size_t>(k));
    for (std::int32_t c = 1; c <= k; ++c) {
        const double h = 1e-6;
        const double keep = e.At(c);
        std::vector<double> up, down;
        e.At(c) = keep + h;
        ComputeResiduals(e.r);
        for (std::int32_t t = first; t <= last; ++t)
            up.push_back(Residual(e.r, t));
        e.At(c) = keep - h;
        ComputeResiduals(e.r);
        for (std::int32_t t = first; t <= last; ++t)
            down.push_back(Residual(e.r, t));
        e.At(c) = keep;
        for (std::size_t i = 0; i < up.size(); ++i)
            derivative[static_cast<std::size_t>(c - 1)].push_back((up[i] - down[i]) / (2 * h));
    }
    ComputeResiduals(e.r);
    std::vector<double> numeric_rows(static_cast<std::size_t>(TriangleSize(k)), 0.0);
    GivensClear(k + 1, numeric_rows.data());
    std::vector<double> row(static_cast<std::size_t>(k + 1));
    for (std::int32_t t = first; t <= last; ++t) {
        for (std::int32_t c = 0; c < k; ++c)
            row[static_cast<std::size_t>(c)] =
                -derivative[static_cast<std::size_t>(c)][static_cast<std::size_t>(t - first)];
        row[static_cast<std::size_t>(k)] = Residual(e.r, t);
        GivensInclude(k + 1, row.data(), numeric_rows.data(), 1.0);
    }
    std::vector<double> numeric(static_cast<std::size_t>(k));
    GivensSolve(k, empty, numeric_rows.data(), numeric.data());
    for (std::int32_t c = 0; c < k; ++c)
        EXPECT_NEAR(analytic[static_cast<std::size_t>(c)], numeric[static_cast<std::size_t>(c)],
                    1e-6 * (1.0 + std::fabs(numeric[static_cast<std::size_t>(c)])))
            << c;
}

TEST_F(ArmaResiduals, StationarityOfOrderTwoAndMarginsOfASingleValue) {
    struct stationarity_case {
        std::vector<std::uint8_t> ar, ma;
        std::vector<double> values;
        double margin;
        bool passes;
    };
    const std::vector<stationarity_case> cases{
        {{1, 2}, {}, {0.5, 0.3}, 0.0, true},   {{1, 2}, {}, {0.5, 0.6}, 0.0, false},
        {{1}, {}, {0.99}, 0.02, false},        {{1}, {}, {0.99}, 0.0, true},
        {{}, {1, 2}, {0.2, -0.99}, 0.0, true}, {{}, {1, 2}, {0.2, -0.99}, 0.02, false},
    };
    for (const stationarity_case& c : cases) {
        fixture::ArmaRecord e(Wave(10), c.ar, c.ma);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            e.At(e.r.ar_start + static_cast<std::int32_t>(i)) = c.values[i];
        EXPECT_EQ(StationarityCheck(e.r, true, c.margin), c.passes) << c.values[0];
    }
}

// An empty range leaves nothing to compute and nothing to fold.
TEST_F(ArmaResiduals, AnEmptyRangeWithMaTermsIsHarmless) {
    fixture::ArmaRecord e(Wave(20), {1}, {1}, true, 8);
    e.r.last_period = 3;
    e.At(1) = 2.0;
    e.At(2) = 0.3;
    e.At(3) = 0.4;
    for (std::int32_t backtrak : {0, 10}) {
        e.r.backtrak = backtrak;
        ComputeResiduals(e.r);
        EXPECT_EQ(e.r.rss, 0.0);
        EXPECT_EQ(e.r.missing, 0);
        std::vector<double> rows;
        BuildJacobianRows(e.r, rows, false, FitUnit.nonlinear, SessionNotices());
        EXPECT_EQ(e.r.missing, 0);
    }
}

// Grid items name their MA term by its place in the full MA list: the test reads the lag
// there, so that lags 2 and 3 are not taken for lags 1 and 2.
TEST_F(ArmaResiduals, GridItemsOfMaTermsAreCheckedAtTheirLags) {
    fixture::ArmaRecord e(Wave(10), {}, {2, 3});
    e.r.full_ma_lags = std::make_unique<std::array<std::uint8_t, LagListLength>>();
    e.r.full_ma_lags->fill(0);
    (*e.r.full_ma_lags)[0] = 2;
    (*e.r.full_ma_lags)[1] = 3;
    grid_item_type first, second;
    first.kind = second.kind = 3;
    first.index = 1;
    second.index = 2;
    first.value = 0.5;
    second.value = 0.6;
    e.r.grid_items = {first, second};
    e.r.g = 2;
    EXPECT_EQ(GridMaLag(e.r, first), 2);
    EXPECT_EQ(GridMaLag(e.r, second), 3);
    // (0.5, 0.6) at lags 1 and 2 would fail; at lags 2 and 3 the layout is not tested.
    EXPECT_TRUE(StationarityCheck(e.r, false, 0.0));
    (*e.r.full_ma_lags)[0] = 1;
    (*e.r.full_ma_lags)[1] = 2;
    EXPECT_FALSE(StationarityCheck(e.r, false, 0.0));
}

}  // namespace
}  // namespace quorin
