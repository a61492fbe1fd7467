// The gathering of FIT's rows four at a time, the weighted column sums of the rows, and the
// fit itself called with its settings and a transcript of what it tells.
#include "estim/fit_least_squares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "estim/estimation_notices.h"
#include "estim/fit_direct_test_util.h"
#include "estim/vectors.h"
#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

// The sums grouped eight, four and up to three columns at a time give the bits of the plain
// row-by-row sum for every count of columns, with unit and other weights and a running sum
// to add to; the columns past the last are never written.
TEST(WeightedColumnSums, EveryGroupingGivesTheRowByRowBits) {
    std::mt19937_64 random(17);
    std::normal_distribution<double> normal;
    for (int m = 1; m <= 21; ++m)
        for (const bool unit : {true, false}) {
            SCOPED_TRACE(testing::Message() << "m " << m << " unit " << unit);
            const int n = 37;
            std::vector<double> values, weights;
            for (int k = 0; k < n; ++k) {
                for (int j = 0; j < m; ++j)
                    values.push_back(normal(random) * std::pow(10.0, j % 7));
                weights.push_back(unit ? 1.0 : 0.1 + std::fabs(normal(random)));
            }
            std::vector<double> expected(static_cast<std::size_t>(m) + 1, 0.0);
            for (int j = 0; j < m; ++j)
                expected[static_cast<std::size_t>(j)] = normal(random);
            expected[static_cast<std::size_t>(m)] = 123.0;  // a guard past the last column
            std::vector<double> sums = expected;
            for (int k = 0; k < n; ++k) {
                const double root = std::sqrt(weights[static_cast<std::size_t>(k)]);
                for (int j = 0; j < m; ++j)
                    expected[static_cast<std::size_t>(j)] +=
                        root * values[static_cast<std::size_t>(k * m + j)];
            }
            const std::vector<double> start = sums;
            std::vector<double> roots;
            AddWeightedColumns(m, n, values.data(), weights.data(), roots, sums.data());
            for (int j = 0; j <= m; ++j)
                EXPECT_EQ(sums[static_cast<std::size_t>(j)], expected[static_cast<std::size_t>(j)])
                    << j;
            // The rows given by columns, a stride past the rows whose spare places are NaN.
            const std::size_t stride = static_cast<std::size_t>(n) + 3;
            std::vector<double> columns(stride * static_cast<std::size_t>(m),
                                        std::numeric_limits<double>::quiet_NaN());
            for (int k = 0; k < n; ++k)
                for (int j = 0; j < m; ++j)
                    columns[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(k)] =
                        values[static_cast<std::size_t>(k * m + j)];
            std::vector<double> by_columns = start;
            AddWeightedColumnsByColumns(m, n, columns.data(), stride, weights.data(), roots,
                                        by_columns.data());
            for (int j = 0; j <= m; ++j)
                EXPECT_EQ(by_columns[static_cast<std::size_t>(j)],
                          expected[static_cast<std::size_t>(j)])
                    << "by columns " << j;
        }
}

// Four rows gathered at once are the rows gathered one at a time: tiny values taken as 0 in
// any column, the last partial group of columns written without touching the next row; and
// a block holding a missing value in any column, a missing or negative weight, is refused.
TEST(GatherColumns, ColumnsHoldTheRowsGatheredOneAtATime) {
    struct gather_case {
        int m;
        int n;
        bool weighted;
        std::vector<int> bad_rows;
        int bad_column;  // the column of the missing values; -1: the weight
        double bad;      // the missing value or weight
    };
    const std::vector<gather_case> cases = {
        {1, 1, false, {}, 0, 0.0},        {3, 9, true, {}, 0, 0.0},
        {11, 400, false, {}, 0, 0.0},     {11, 401, true, {}, 0, 0.0},
        {4, 12, false, {0}, 3, NA},       {5, 12, true, {11}, 0, -NA},
        {6, 13, true, {2, 3, 7}, -1, NA}, {6, 13, true, {5}, -1, -0.5},
        {2, 8, false, {1, 6}, 1, 2 * NA}, {7, 5, true, {0, 1, 2, 3, 4}, -1, NA},
    };
    std::mt19937_64 random(43);
    std::normal_distribution<double> normal;
    for (const gather_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " n " << c.n);
        std::vector<std::vector<double>> sources_data(static_cast<std::size_t>(c.m));
        for (int j = 0; j < c.m; ++j)
            for (int t = 0; t < c.n; ++t) {
                double x = normal(random) * 100.0;
                if ((t + j) % 5 == 0) x = 1e-16 * (j % 2 == 0 ? 1.0 : -1.0);  // below 1/NA
                sources_data[static_cast<std::size_t>(j)].push_back(x);
            }
        std::vector<double> weight_column;
        for (int t = 0; t < c.n; ++t)
            weight_column.push_back(0.5 + std::fabs(normal(random)));
        for (const int t : c.bad_rows) {
            if (c.bad_column < 0)
                weight_column[static_cast<std::size_t>(t)] = c.bad;
            else
                sources_data[static_cast<std::size_t>(c.bad_column)][static_cast<std::size_t>(t)] =
                    c.bad;
        }
        std::vector<const double*> sources;
        for (const std::vector<double>& column : sources_data)
            sources.push_back(column.data());
        const double* w = c.weighted || c.bad_column < 0 ? weight_column.data() : nullptr;
        const std::size_t stride = static_cast<std::size_t>(c.n) + 2;
        std::vector<double> columns(stride * static_cast<std::size_t>(c.m), -7.0);
        std::vector<double> weights(stride, -7.0);
        std::vector<unsigned char> passed;
        std::vector<double> largest;
        const int kept = GatherColumns(c.m, c.n, sources.data(), w, stride, columns.data(),
                                       weights.data(), passed, largest);
        EXPECT_EQ(kept, c.n - static_cast<int>(c.bad_rows.size()));
        int k = 0;
        for (int t = 0; t < c.n; ++t) {
            if (std::find(c.bad_rows.begin(), c.bad_rows.end(), t) != c.bad_rows.end()) continue;
            EXPECT_EQ(weights[static_cast<std::size_t>(k)], w != nullptr ? w[t] : 1.0) << t;
            for (int j = 0; j < c.m; ++j) {
                const double x =
                    sources_data[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)];
                const double expected = std::fabs(x) < 1.0 / NA ? 0.0 : x;
                const double got =
                    columns[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(k)];
                EXPECT_EQ(got, expected) << t << " " << j;
                EXPECT_FALSE(std::signbit(got) && expected == 0.0) << t << " " << j;
            }
            ++k;
        }
        for (std::size_t i = static_cast<std::size_t>(kept); i < stride; ++i)
            EXPECT_EQ(weights[i], -7.0) << i;
        for (std::size_t i = static_cast<std::size_t>(c.n); i < stride; ++i) {
            for (int j = 0; j < c.m; ++j)
                EXPECT_EQ(columns[static_cast<std::size_t>(j) * stride + i], -7.0) << i;
        }
    }
}

// The columns of a small regression: a trending x, a second regressor and a wavy error.
std::vector<double> Regressor(int n, double scale, double step) {
    std::vector<double> x;
    for (int t = 1; t <= n; ++t)
        x.push_back(scale * (t + 0.3 * std::sin(step * t)));
    return x;
}

std::vector<double> Dependent(const std::vector<double>& x1, const std::vector<double>& x2) {
    std::vector<double> y;
    for (std::size_t i = 0; i < x1.size(); ++i) {
        const double t = static_cast<double>(i + 1);
        y.push_back(2.0 + 0.5 * x1[i] - 0.25 * x2[i] + 0.7 * std::sin(1.7 * t) +
                    0.2 * std::cos(3.1 * t));
    }
    return y;
}

std::vector<std::vector<double>> Rows(const std::vector<std::vector<double>>& columns) {
    std::vector<std::vector<double>> rows(columns[0].size());
    for (const std::vector<double>& column : columns)
        for (std::size_t t = 0; t < column.size(); ++t)
            rows[t].push_back(column[t]);
    return rows;
}

class DirectLeastSquares : public ::testing::Test {
  protected:
    // The pools the solver's work blocks come from; nothing is written to an output.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
    void TearDown() override { CommandStatus = 1; }
    fit_outcome Fit(fixture::DirectFitData& fit, const least_squares_settings& settings) {
        return LeastSquaresFit(fit.data, fit.record, settings, nullptr, work_, told_);
    }
    static void ExpectCoefficients(const equation_work_record& record,
                                   const std::vector<double>& expected) {
        for (std::size_t j = 0; j < expected.size(); ++j)
            EXPECT_NEAR(record.coefficients.v[j], expected[j],
                        1e-10 * std::max(1.0, std::fabs(expected[j])))
                << "coefficient " << j;
    }
    fit_workspace work_;
    recorded_notices told_;
};

// Plain, weighted, restricted and prior fits give the coefficients the normal equations give,
// and tell nothing. The exact restriction b1 + b2 = 1 is the fit of y - x2 on x1 - x2; the
// prior b1 = 0.3 with tightness t enters as a row of weight s2 / t^2, s2 the residual variance
// of the fit without it.
TEST_F(DirectLeastSquares, CoefficientsAreThoseOfTheNormalEquations) {
    const int n = 24;
    const std::vector<double> x1 = Regressor(n, 1.0, 0.9), x2 = Regressor(n, 0.1, 2.3);
    const std::vector<double> one(n, 1.0), y = Dependent(x1, x2);
    std::vector<double> w, unit(n, 1.0);
    for (int t = 1; t <= n; ++t)
        w.push_back(0.5 + 0.04 * t);
    std::vector<double> x12, y2;
    for (int i = 0; i < n; ++i) {
        x12.push_back(x1[static_cast<std::size_t>(i)] - x2[static_cast<std::size_t>(i)]);
        y2.push_back(y[static_cast<std::size_t>(i)] - x2[static_cast<std::size_t>(i)]);
    }
    const std::vector<double> plain = fixture::NormalEquations(Rows({x1, x2, one}), y, unit);
    const double tightness = 0.01;
    const double s2 = fixture::SumOfSquares(Rows({x1, x2, one}), y, unit, plain) / (n - 3);
    std::vector<std::vector<double>> prior_rows = Rows({x1, x2, one});
    std::vector<double> prior_y = y, prior_w = unit;
    prior_rows.push_back({1.0, 0.0, 0.0});
    prior_y.push_back(0.3);
    prior_w.push_back(s2 / (tightness * tightness));
    const std::vector<double> restricted = fixture::NormalEquations(Rows({x12, one}), y2, unit);

    struct fit_case {
        const char* title;
        std::vector<double> weights;
        double restriction_weight;  // of b1 + b2 = 1 (0: exact), or NA for none
        bool prior;
        std::vector<double> expected;
    };
    const std::vector<fit_case> cases = {
        {"plain", {}, NA, false, plain},
        {"weighted", w, NA, false, fixture::NormalEquations(Rows({x1, x2, one}), y, w)},
        {"exact restriction", {}, 0.0, false, {restricted[0], 1.0 - restricted[0], restricted[1]}},
        {"prior", {}, NA, true, fixture::NormalEquations(prior_rows, prior_y, prior_w)},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.title);
        told_ = recorded_notices{};
        fixture::DirectFitData fit({x1, x2, one}, y, c.weights);
        restriction_row_type row;
        if (!IsMissing(c.restriction_weight)) {
            row.row.v[0] = 1.0;
            row.row.v[1] = 1.0;
            row.row.v[3] = 1.0;
            row.weight = c.restriction_weight;
            fit.record.restrictions.push_back(row);
        }
        if (c.prior) {
            row.row.v[0] = 1.0;
            row.row.v[3] = 0.3;
            row.weight = tightness;
            fit.record.restrictions.push_back(row);
        }
        fit.record.restriction_count = static_cast<std::uint8_t>(fit.record.restrictions.size());
        const fit_outcome out = Fit(fit, least_squares_settings{});
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.missing, 0);
        ExpectCoefficients(fit.record, c.expected);
        EXPECT_TRUE(told_.told.empty());
    }
}

// Rows with a missing value are passed over up to TOLERATE, the fit made on the others; one
// more ends the fit with LOTSMISS and the count on the error line.
TEST_F(DirectLeastSquares, MissingRowsBeyondTolerateEndTheFitWithTheirCount) {
    const int n = 20;
    const std::vector<double> x = Regressor(n, 1.0, 0.7), one(n, 1.0);
    std::vector<double> y = Dependent(x, one);
    for (const int t : {3, 9, 16})
        y[static_cast<std::size_t>(t)] = NA;
    std::vector<std::vector<double>> rows;
    std::vector<double> kept_y;
    for (int t = 0; t < n; ++t)
        if (!IsMissing(y[static_cast<std::size_t>(t)])) {
            rows.push_back({x[static_cast<std::size_t>(t)], 1.0});
            kept_y.push_back(y[static_cast<std::size_t>(t)]);
        }
    const std::vector<double> expected =
        fixture::NormalEquations(rows, kept_y, std::vector<double>(rows.size(), 1.0));
    for (const std::int32_t tolerate : {2, 3}) {
        SCOPED_TRACE(tolerate);
        CommandStatus = 1;
        told_ = recorded_notices{};
        fixture::DirectFitData fit({x, one}, y);
        least_squares_settings settings;
        settings.tolerate = tolerate;
        const fit_outcome out = Fit(fit, settings);
        EXPECT_EQ(out.missing, 3);
        if (tolerate < 3) {
            EXPECT_FALSE(out.ok);
            EXPECT_EQ(CommandStatus, 0);
            EXPECT_EQ(told_.told, (std::vector<std::string>{"ERROR LOTSMISS", "ERRORLINE",
                                                            "INTEGER 3 -7", "ENDLINE"}));
        } else {
            EXPECT_TRUE(out.ok);
            EXPECT_TRUE(told_.told.empty());
            ExpectCoefficients(fit.record, expected);
        }
    }
}

// A regressor that is a multiple of another is dropped (MCFIX, then the one constrained
// coefficient told): its coefficient is 0 and the other carries the fit of the pair, with the
// residuals of the fit without it.
TEST_F(DirectLeastSquares, AnExactlyCollinearPairIsFixedByDroppingOne) {
    const int n = 16;
    const std::vector<double> x = Regressor(n, 1.0, 1.3), one(n, 1.0);
    std::vector<double> twice;
    for (const double v : x)
        twice.push_back(2.0 * v);
    const std::vector<double> y = Dependent(x, one);
    const std::vector<double> unit(n, 1.0);
    const std::vector<double> alone = fixture::NormalEquations(Rows({x, one}), y, unit);
    fixture::DirectFitData fit({x, twice, one}, y);
    const fit_outcome out = Fit(fit, least_squares_settings{});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(told_.told, (std::vector<std::string>{"MESSAGE MCFIX", "MESSAGE CONSTRAI",
                                                    "INTEGER 1 3", "MESSAGE CONSTRAI"}));
    EXPECT_EQ(fit.record.coefficients.v[1], 0.0);
    ExpectCoefficients(fit.record, {alone[0], 0.0, alone[1]});
    EXPECT_NEAR(fit.record.rss, fixture::SumOfSquares(Rows({x, one}), y, unit, alone), 1e-9);
}

// The residual series holds y - Xb over the whole range, worked column by column in the
// order of the terms, NA where the dependent value is missing; the residual sum of squares
// runs from the last period fitted back to the first over the periods kept, the periods
// held back past the fit stored but not summed.
TEST_F(DirectLeastSquares, ResidualsAreStoredOverTheRangeAndSummedOverTheFit) {
    const int n = 23;
    const std::vector<double> x1 = Regressor(n, 1.0, 0.9), x2 = Regressor(n, 0.1, 2.3);
    const std::vector<double> one(n, 1.0);
    struct residual_case {
        const char* title;
        std::vector<int> missing;  // periods (0-based) whose dependent value is missing
        std::int32_t retain;
    };
    const std::vector<residual_case> cases = {
        {"every value present", {}, 0},
        {"held back", {}, 3},
        {"missing dependent values", {0, 7, 22}, 0},
        {"missing and held back", {5, 21}, 4},
    };
    for (const residual_case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<double> y = Dependent(x1, x2);
        for (const int t : c.missing)
            y[static_cast<std::size_t>(t)] = NA;
        told_ = recorded_notices{};
        fixture::DirectFitData fit({x1, x2, one}, y);
        fit.data.retain = c.retain;
        least_squares_settings settings;
        settings.tolerate = 10;
        const fit_outcome out = Fit(fit, settings);
        ASSERT_TRUE(out.ok);
        const double* b = fit.record.coefficients.v.data();
        const double* stored = fit.data.residuals->values() + fit.data.residuals->offset;
        std::vector<double> want(static_cast<std::size_t>(n));
        for (int t = 0; t < n; ++t) {
            const auto i = static_cast<std::size_t>(t);
            double e = y[i];
            e -= x1[i] * b[0];
            e -= x2[i] * b[1];
            e -= one[i] * b[2];
            want[i] = IsMissing(y[i]) ? NA : e;
            EXPECT_EQ(stored[t], want[i]) << "period " << t;
        }
        double rss = 0.0;
        for (int t = n - 1 - c.retain; t >= 0; --t)
            if (!IsMissing(want[static_cast<std::size_t>(t)]))
                rss += want[static_cast<std::size_t>(t)] * want[static_cast<std::size_t>(t)];
        EXPECT_EQ(fit.record.rss, rss);
    }
}

}  // namespace
}  // namespace quorin
