// Start values of ARMA equations: the autocovariances (missing values left out), the
// Yule-Walker AR values, Wilson's MA factorisation against closed forms, the check and clamp,
// and whole equations on the work record.
#include "estim/arma_start_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "estim/arma_residuals.h"
#include "estim/arma_test_util.h"
#include "estim/fit_options.h"
#include "estim/vectors.h"
#include "kernel/console_test_util.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/series_pool.h"

namespace quorin {
namespace {

// The invertible MA(1) root of rho = theta / (1 + theta^2).
double Ma1Root(double rho) {
    return (1.0 - std::sqrt(1.0 - 4.0 * rho * rho)) / (2.0 * rho);
}

TEST(ArmaAutocovariances, MissingValuesAreLeftOutOfTheMeanAndThePairs) {
    const std::vector<double> plain{1.0, 3.0, 2.0, 5.0, 4.0};
    const std::vector<double> c = Autocovariances(plain, 2);
    ASSERT_EQ(c.size(), 3u);
    // Mean 3; deviations -2, 0, -1, 2, 1.
    EXPECT_DOUBLE_EQ(c[0], (4 + 0 + 1 + 4 + 1) / 5.0);
    EXPECT_DOUBLE_EQ(c[1], (0 + 0 - 2 + 2) / 5.0);
    EXPECT_DOUBLE_EQ(c[2], (2 + 0 - 1) / 5.0);

    // With a missing value: mean over the four present ones (3.25) and N = 4; every pair
    // with the missing member left out.
    const std::vector<double> holed{1.0, 3.0, NA, 5.0, 4.0};
    const std::vector<double> h = Autocovariances(holed, 1);
    ASSERT_EQ(h.size(), 2u);
    const double m = 3.25;
    EXPECT_DOUBLE_EQ(
        h[0],
        ((1 - m) * (1 - m) + (3 - m) * (3 - m) + (5 - m) * (5 - m) + (4 - m) * (4 - m)) / 4.0);
    EXPECT_DOUBLE_EQ(h[1], ((1 - m) * (3 - m) + (5 - m) * (4 - m)) / 4.0);

    // N <= K: nothing.
    EXPECT_TRUE(Autocovariances(holed, 4).empty());
    EXPECT_TRUE(Autocovariances({1.0, 2.0}, 2).empty());
}

TEST(ArmaYuleWalker, ArValuesSolveTheExtendedEquations) {
    std::vector<double> phi;
    // AR(1) without MA terms: c(1) / c(0); with one MA term: c(2) / c(1).
    ASSERT_TRUE(YuleWalkerValues({2.0, 1.0, 0.25}, {1}, 0, phi));
    EXPECT_DOUBLE_EQ(phi[0], 0.5);
    ASSERT_TRUE(YuleWalkerValues({2.0, 1.0, 0.25}, {1}, 1, phi));
    EXPECT_DOUBLE_EQ(phi[0], 0.25);
    // AR(2): [[c0, c1], [c1, c0]] phi = [c1, c2].
    ASSERT_TRUE(YuleWalkerValues({1.0, 0.5, 0.1}, {1, 2}, 0, phi));
    const double det = 1.0 - 0.25;
    EXPECT_NEAR(phi[0], (0.5 - 0.5 * 0.1) / det, 1e-14);
    EXPECT_NEAR(phi[1], (0.1 - 0.5 * 0.5) / det, 1e-14);
    // A singular system is retried with a raised diagonal until it solves.
    ASSERT_TRUE(YuleWalkerValues({1.0, 1.0, 1.0}, {1, 2}, 0, phi));
    EXPECT_TRUE(std::isfinite(phi[0]) && std::isfinite(phi[1]));
}

TEST(ArmaWilson, TheFactorisationGivesTheInvertibleRoot) {
    auto inside = [](const std::vector<double>& theta) {
        if (theta.size() == 1) return std::fabs(theta[0]) < 1.0 - 1e-8;
        const double a = theta[0], b = theta[1];
        return a + b < 1.0 && b - a < 1.0 && std::fabs(b) < 1.0;
    };
    std::vector<double> theta;
    // theta / (1 + theta^2) = 0.4: the roots 0.5 and 2, and the invertible one is taken.
    ASSERT_TRUE(WilsonMaValues({1.0, 0.4}, inside, theta, SessionNotices()));
    EXPECT_NEAR(theta[0], 0.5, 1e-10);
    ASSERT_TRUE(WilsonMaValues({1.0, -0.3}, inside, theta, SessionNotices()));
    EXPECT_NEAR(theta[0], Ma1Root(-0.3), 1e-10);
    // MA(2) with theta (0.5, -0.3) and unit variance.
    const double t1 = 0.5, t2 = -0.3;
    ASSERT_TRUE(WilsonMaValues({1.0 + t1 * t1 + t2 * t2, t1 + t1 * t2, t2}, inside, theta,
                               SessionNotices()));
    EXPECT_NEAR(theta[0], t1, 1e-9);
    EXPECT_NEAR(theta[1], t2, 1e-9);
    // A negative variance fails the factorisation; the values are 0.
    EXPECT_FALSE(WilsonMaValues({-1.0, 0.4}, inside, theta, SessionNotices()));
    EXPECT_EQ(theta[0], 0.0);
}

TEST(ArmaWilson, FilteredAutocovariancesOfAnArFilter) {
    // c' with phi: sum over i, j of phi'(i) phi'(j) c(|m + l_i - l_j|), phi'(0) = -1.
    const std::vector<double> c{2.0, 1.0, 0.5, 0.25};
    const std::vector<double> f = FilteredAutocovariances(c, {0.5}, {1}, {1});
    ASSERT_EQ(f.size(), 2u);
    EXPECT_DOUBLE_EQ(f[0], c[0] - 0.5 * c[1] - 0.5 * c[1] + 0.25 * c[0]);
    EXPECT_DOUBLE_EQ(f[1], c[1] - 0.5 * c[2] - 0.5 * c[0] + 0.25 * c[1]);
    const std::vector<double> plain = FilteredAutocovariances(c, {}, {}, {2});
    EXPECT_EQ(plain, (std::vector<double>{2.0, 0.5}));
}

// An equation y = constant with AR and MA terms on owned series.
class ArmaStartRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        ResetFitOptions();
    }
    void Build(const std::vector<double>& y, std::vector<std::uint8_t> ar,
               std::vector<std::uint8_t> ma) {
        equation_ = std::make_unique<fixture::ArmaRecord>(y, std::move(ar), std::move(ma));
    }
    equation_work_record& record() { return equation_->r; }
    double At(std::int32_t place) const { return equation_->At(place); }

    std::vector<double> triangle_;
    std::unique_ptr<fixture::ArmaRecord> equation_;
};

// y(t) = 3 + e(t) + 0.5 e(t - 1) from a fixed pseudo-random sequence.
std::vector<double> Ma1Series(std::size_t n) {
    std::vector<double> e(n + 1);
    std::uint32_t state = 12345;
    for (double& v : e) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    }
    std::vector<double> y(n);
    for (std::size_t t = 0; t < n; ++t)
        y[t] = 3.0 + e[t + 1] + 0.5 * e[t];
    return y;
}

TEST_F(ArmaStartRecord, Ma1StartsAtTheInvertibleRootOfTheResidualAutocorrelation) {
    const std::vector<double> y = Ma1Series(120);
    Build(y, {}, {1});
    bool failed = true;
    ArmaStartValues(record(), triangle_, 0, failed, SessionNotices());
    ASSERT_FALSE(failed);
    double mean = 0.0;
    for (double v : y)
        mean += v;
    mean /= static_cast<double>(y.size());
    EXPECT_NEAR(At(1), mean, 1e-12);
    std::vector<double> deviations;
    for (double v : y)
        deviations.push_back(v - mean);
    const std::vector<double> c = Autocovariances(deviations, 1);
    EXPECT_NEAR(At(2), Ma1Root(c[1] / c[0]), 1e-9);
    EXPECT_GT(At(2), 0.2);
    EXPECT_EQ(record().missing, 0);
}

TEST_F(ArmaStartRecord, AMissingResidualStaysOutOfTheAutocovariances) {
    std::vector<double> y = Ma1Series(120);
    y[40] = NA;
    Build(y, {}, {1});
    bool failed = true;
    ArmaStartValues(record(), triangle_, 3, failed, SessionNotices());
    ASSERT_FALSE(failed);
    std::vector<double> residuals;
    for (std::int32_t t = 1; t <= 120; ++t)
        residuals.push_back(Residual(record(), t));
    // The linear part's residuals were already replaced by the innovations: recompute them.
    std::vector<double> structural;
    for (double v : y)
        structural.push_back(IsMissing(v) ? NA : v - At(1));
    const std::vector<double> c = Autocovariances(structural, 1);
    EXPECT_NEAR(At(2), Ma1Root(c[1] / c[0]), 1e-9);
    EXPECT_LT(std::fabs(At(2)), 1.0);
}

TEST_F(ArmaStartRecord, TooFewResidualsGiveZeroStartValues) {
    Build({1.0, 2.0, 4.0}, {1}, {1, 2});
    bool failed = true;
    ArmaStartValues(record(), triangle_, 0, failed, SessionNotices());
    EXPECT_FALSE(failed);
    EXPECT_EQ(At(2), 0.0);
    EXPECT_EQ(At(3), 0.0);
    EXPECT_EQ(At(4), 0.0);
}

TEST_F(ArmaStartRecord, APureArEquationStartsItsArValuesAtZeroUnlessAskedForYuleWalker) {
    std::vector<double> y(50);
    for (std::size_t t = 0; t < y.size(); ++t)
        y[t] = std::sin(0.3 * static_cast<double>(t)) + 0.1 * static_cast<double>(t % 3);
    Build(y, {1}, {});
    bool failed = true;
    ArmaStartValues(record(), triangle_, 0, failed, SessionNotices());
    EXPECT_FALSE(failed);
    EXPECT_EQ(At(2), 0.0);
    ArmaStartValues(record(), triangle_, 0, failed, SessionNotices(), true);
    EXPECT_FALSE(failed);
    EXPECT_GT(At(2), 0.5);
}

struct check_case {
    std::vector<std::uint8_t> ar;
    std::vector<std::uint8_t> ma;
    std::vector<double> values;  // AR then MA
    bool passes;                 // the check gives true
    bool listed;                 // ARIMAIUN was written
    std::vector<double> after;
};

TEST_F(ArmaStartRecord, TheCheckClampsASingleValueAndFailsAPair) {
    const std::vector<check_case> cases{
        {{1}, {}, {1.2}, true, true, {0.99999999}},
        {{1}, {1}, {-1.5, 0.3}, true, true, {-0.99999999, 0.3}},
        {{}, {1}, {1.0}, true, true, {0.99999999}},
        {{1, 2}, {}, {0.5, 0.6}, false, true, {0.5, 0.6}},
        {{1, 2}, {}, {0.5, 0.3}, true, false, {0.5, 0.3}},
        {{1}, {1, 2}, {0.2, 0.5, 0.6}, false, true, {0.2, 0.5, 0.6}},
    };
    for (const check_case& c : cases) {
        Build(std::vector<double>(20, 1.0), c.ar, c.ma);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            record().coefficients.v[static_cast<std::size_t>(record().ar_start - 1) + i] =
                c.values[i];
        fixture::MessageKeys keys;
        fixture::ScreenCapture screen;
        EXPECT_EQ(CheckStartValues(record(), SessionNotices()), c.passes) << c.values[0];
        bool listed = false;
        for (const auto& key : keys.looked_up)
            listed = listed || key.first == "ARIMAIUN";
        EXPECT_EQ(listed, c.listed) << c.values[0];
        if (c.listed) {
            EXPECT_NE(screen.str().find(c.ar.empty() ? "MA_1 = " : "AR_1 = "), std::string::npos);
        }
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_DOUBLE_EQ(
                record().coefficients.v[static_cast<std::size_t>(record().ar_start - 1) + i],
                c.after[i]);
    }
}

}  // namespace
}  // namespace quorin
