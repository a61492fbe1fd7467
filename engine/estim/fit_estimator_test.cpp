// FIT's estimators for autoregressive errors called with their settings and a transcript of
// what they tell: the Cochrane-Orcutt iteration and the grid search over the AR coefficient,
// their coefficients checked against least squares worked out apart from the engine.
#include "estim/fit_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "estim/estimation_notices.h"
#include "estim/fit_direct_test_util.h"
#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

// y = 1 + 0.5 x + u over periods 1 .. n, u AR(1) with rho 0.6 on a wavy innovation.
struct ar1_equation {
    explicit ar1_equation(int n) {
        double u = 0.0;
        for (int t = 1; t <= n; ++t) {
            x.push_back(t + 2.0 * std::sin(0.8 * t));
            u = 0.6 * u + std::sin(1.9 * t) + 0.5 * std::cos(4.3 * t);
            y.push_back(1.0 + 0.5 * x.back() + u);
        }
        const std::vector<double> one(y.size(), 1.0), empty(y.size(), NA);
        for (const std::vector<double>& values : {x, one, y, empty, empty, empty})
            owned.push_back(std::make_unique<fixture::OwnedSeries>(1, values));
        r.regressors = {owned[0]->get(), owned[1]->get()};
        r.regressor_offsets = {owned[0]->get()->offset, owned[1]->get()->offset};
        r.dependent = owned[2]->get();
        r.dependent_offset = owned[2]->get()->offset;
        r.residuals = owned[3]->get();
        r.regression_residuals = owned[4]->get();
        r.backward = owned[5]->get();
        r.n1 = 1;
        r.n2 = 1;
        r.ar_lags = {1};
        r.p = 1;
        r.presample = 1;
        r.first_period = 2;
        r.last_period = n;
    }

    // The coefficients of x and the constant on the data transformed by rho over the fit
    // range, and their sum of squares.
    std::vector<double> Transformed(double rho, double* rss = nullptr) const {
        std::vector<std::vector<double>> rows;
        std::vector<double> z;
        for (std::size_t t = 1; t < y.size(); ++t) {
            rows.push_back({x[t] - rho * x[t - 1], 1.0 - rho});
            z.push_back(y[t] - rho * y[t - 1]);
        }
        const std::vector<double> unit(z.size(), 1.0);
        const std::vector<double> b = fixture::NormalEquations(rows, z, unit);
        if (rss != nullptr) *rss = fixture::SumOfSquares(rows, z, unit, b);
        return b;
    }

    // The AR coefficient of the regression residuals at b on their first lag.
    double Rho(const std::vector<double>& b) const {
        long double cross = 0.0L, square = 0.0L;
        for (std::size_t t = 1; t < y.size(); ++t) {
            const long double u = y[t] - b[0] * x[t] - b[1];
            const long double lagged = y[t - 1] - b[0] * x[t - 1] - b[1];
            cross += u * lagged;
            square += lagged * lagged;
        }
        return static_cast<double>(cross / square);
    }

    std::vector<double> x, y;
    std::vector<std::unique_ptr<fixture::OwnedSeries>> owned;
    equation_work_record r;
    fit_data_type data;
};

class DirectArFit : public ::testing::Test {
  protected:
    // The pools the solver's work blocks come from; nothing is written to an output.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
    void TearDown() override { CommandStatus = 1; }
    fit_outcome Fit(ar1_equation& e) {
        return EstimateFitCoefficients(e.data, e.r, fit_estimate_request{}, fit_, nl_, told_);
    }
    fit_settings fit_;
    nonlinear_settings nl_;
    recorded_notices told_;
};

// Cochrane-Orcutt ends where the coefficients are least squares on the data transformed by
// the AR coefficient, and that coefficient is the residuals' own on their lag; the trace
// tells each pass.
TEST_F(DirectArFit, CochraneOrcuttEndsAtItsFixedPoint) {
    ar1_equation e(40);
    fit_.DELRHO = 1e-11;
    nl_.TRACE = true;
    const fit_outcome out = Fit(e);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.method, FitMethod::CochraneOrcutt);
    EXPECT_FALSE(out.covariance_placed);
    EXPECT_EQ(out.df, 39 - 3);
    const double rho = e.r.coefficients.v[2];
    const std::vector<double> b = e.Transformed(rho);
    EXPECT_NEAR(e.r.coefficients.v[0], b[0], 1e-10);
    EXPECT_NEAR(e.r.coefficients.v[1], b[1], 1e-9);
    EXPECT_NEAR(rho, e.Rho(b), 1e-9);
    ASSERT_GE(told_.keys.size(), 3u);
    EXPECT_EQ(told_.keys.front(), "COSTART");
    EXPECT_EQ(told_.keys.back(), "COEND");
    for (std::size_t i = 1; i + 1 < told_.keys.size(); ++i)
        EXPECT_EQ(told_.keys[i], "MITER") << i;
    EXPECT_EQ(told_.told[1], "MESSAGE MITER");
    EXPECT_EQ(told_.told[2], "INTEGER 1 3");
}

// A missing value beyond TOLERATE ends the fit with LOTSMISS and the count, before any pass.
TEST_F(DirectArFit, MissingRowsBeyondTolerateEndTheFitWithTheirCount) {
    ar1_equation e(30);
    e.r.dependent->values()[10] = NA;
    const fit_outcome out = Fit(e);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(told_.told,
              (std::vector<std::string>{"ERROR LOTSMISS", "ERRORLINE", "INTEGER 1 -7", "ENDLINE"}));
}

// The grid over the AR coefficient visits every value of its column in order, lists each with
// COEFFS, and keeps the one of the least sum of squares with the transformed regression's
// coefficients there.
TEST_F(DirectArFit, TheGridKeepsThePointOfTheLeastSumOfSquares) {
    ar1_equation e(40);
    const std::vector<double> values{0.2, 0.4, 0.6, 0.8};
    fixture::OwnedSeries grid(1, values);
    grid.get()->rows = static_cast<std::int32_t>(values.size());
    grid.get()->columns = 1;
    grid_item_type item;
    item.kind = 1;
    item.index = 1;
    item.matrix = grid.get();
    e.r.grid_items = {item};
    e.r.g = 1;
    fit_.TRACE = true;
    nl_.COEFFS = true;
    double best_rss = NA, best = NA;
    for (const double rho : values) {
        double rss = 0.0;
        e.Transformed(rho, &rss);
        if (IsMissing(best_rss) || rss < best_rss) {
            best_rss = rss;
            best = rho;
        }
    }
    const fit_outcome out = Fit(e);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.method, FitMethod::GridTransformed);
    EXPECT_EQ(e.r.coefficients.v[2], best);
    const std::vector<double> b = e.Transformed(best);
    EXPECT_NEAR(e.r.coefficients.v[0], b[0], 1e-10);
    EXPECT_NEAR(e.r.coefficients.v[1], b[1], 1e-9);
    std::vector<std::string> keys{"HLSTART"};
    for (std::size_t i = 0; i < values.size(); ++i)
        keys.insert(keys.end(), {"GRDITER", "GRDVAL", "INDENT", "GRDITEND"});
    keys.push_back("HLEND");
    EXPECT_EQ(told_.keys, keys);
    const std::vector<std::string> first_listing{"MESSAGE GRDVAL", "ENDLINE",     "MESSAGE INDENT",
                                                 "TEXT AR_",       "INTEGER 1 0", "CHAR ="};
    ASSERT_GE(told_.told.size(), 2 + first_listing.size());
    EXPECT_EQ(std::vector<std::string>(
                  told_.told.begin() + 2,
                  told_.told.begin() + 2 + static_cast<std::ptrdiff_t>(first_listing.size())),
              first_listing);
}

}  // namespace
}  // namespace quorin
