// The pool estimator called directly on Grunfeld's ten firms put into the series pool (periods
// 1..20 standing for 1935..1954): invest on value, kstock and a constant, every coefficient
// common, with and without an AR(1) error, against gretl's and plm's figures; what it tells
// through its sink, and its faults.
#include "estim/pool_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "estim/estimation_notices.h"
#include "estim/fit_data.h"
#include "estim/pool_test_util.h"
#include "kernel/expression_test_util.h"
#include "kernel/missing_values.h"
#include "kernel/series_pool.h"

namespace quorin {
namespace {

using fixture::Grunfeld;

class PoolEstimator : public fixture::ExpressionTest {
  protected:
    static series_type* FirmSeries(const std::string& kind, int firm) {
        series_type* series = RangeSeries(1, 20, NA);
        const std::vector<std::string>& values = Grunfeld().data.at(kind).at(firm);
        for (std::int32_t t = 1; t <= 20; ++t)
            series->values()[t + series->offset - 1] =
                std::stod(values[static_cast<std::size_t>(t - 1)]);
        return series;
    }

    // The common pool, with an AR(1) error when ar; the rows of a firm start after the
    // largest AR lag, as the command's samples do.
    static pool_type GrunfeldPool(bool ar, bool pw = false) {
        pool_type pool;
        for (int j = 0; j < 3; ++j) {
            pool_item item;
            SetLag(item.term.lags, 0, true);
            pool.items.push_back(item);
            pool.items.back().lags = ItemLags(pool, static_cast<std::size_t>(j));
        }
        pool.constant = true;
        pool.s = 3;
        pool.p = ar ? 4 : 3;
        if (ar) {
            SetLag(pool.ar_lags, 1, true);
            pool.ar_lag_list = {1};
            pool.largest_ar = 1;
            pool.pw = pw;
        }
        pool.n = 10;
        for (int firm = 1; firm <= 10; ++firm) {
            pool_section section;
            section.name_text = "I" + std::to_string(firm);
            section.series = {FirmSeries("invest", firm), FirmSeries("value", firm),
                              FirmSeries("kstock", firm)};
            section.index.fill(-1);
            section.index[1] = 0;
            section.index[2] = 1;
            section.index[static_cast<std::size_t>(ConstantItem(pool) - 1)] = 2;
            if (ar) section.index[static_cast<std::size_t>(ArItem(pool) - 1)] = 3;
            section.first = 1 + pool.largest_ar;
            section.last = 20;
            section.residuals = RangeSeries(section.first - pool.largest_ar, 20, NA);
            section.structural = RangeSeries(section.first - pool.largest_ar, 20, NA);
            pool.sections.push_back(section);
        }
        return pool;
    }

    // The pooled coefficients and their standard errors (t-values are magnitudes).
    static void ExpectFigure(const pool_type& pool, const std::string& source,
                             const std::string& figure) {
        SCOPED_TRACE(source + " " + figure);
        const std::vector<double>& want_b = Grunfeld().figures.at(source).at(figure + " b");
        const std::vector<double>& want_se = Grunfeld().figures.at(source).at(figure + " se");
        ASSERT_EQ(pool.coefficients.size(), want_b.size());
        for (std::size_t i = 0; i < want_b.size(); ++i) {
            const double b = pool.coefficients[i];
            EXPECT_NEAR(b, want_b[i], 1e-8 * std::fabs(want_b[i])) << i;
            EXPECT_NEAR(std::fabs(b / pool.t_values[i]), want_se[i], 1e-8 * want_se[i]) << i;
        }
    }

    // The values told after each message of key, as integers.
    static std::vector<std::int64_t> IntegersAfter(const recorded_notices& notices,
                                                   const std::string& key) {
        std::vector<std::int64_t> values;
        for (std::size_t i = 0; i + 1 < notices.told.size(); ++i)
            if (notices.told[i] == "MESSAGE " + key &&
                notices.told[i + 1].rfind("INTEGER ", 0) == 0)
                values.push_back(std::stoll(notices.told[i + 1].substr(8)));
        return values;
    }
};

TEST_F(PoolEstimator, CommonCoefficientsAgreeWithGretlAndPlm) {
    pool_type pool = GrunfeldPool(false);
    recorded_notices notices;
    const pool_fit_result fit = EstimatePool(pool, false, nonlinear_settings{}, notices);
    ASSERT_TRUE(fit.ok);
    EXPECT_TRUE(notices.told.empty());
    EXPECT_EQ(fit.method, 21);
    EXPECT_EQ(fit.df, 197);
    EXPECT_EQ(pool.rows_used, 200);
    ExpectFigure(pool, "gretl", "common");
    ExpectFigure(pool, "plm", "common");
    const double ssr = Grunfeld().figures.at("gretl").at("common ssr")[0];
    EXPECT_NEAR(pool.summary.ssr, ssr, 1e-8 * ssr);
}

// The AR(1) iteration with and without Prais-Winsten's first year runs the passes of the R
// script, each told under the NONLINEAR trace; without the trace only its start and end.
TEST_F(PoolEstimator, ArIterationRunsTheReferencePasses) {
    struct ar_case {
        const char* figure;
        bool pw;
        std::int32_t method;
    };
    const ar_case cases[] = {{"ar1", false, 30}, {"ar1pw", true, 31}};
    for (const ar_case& c : cases) {
        SCOPED_TRACE(c.figure);
        const auto passes = static_cast<std::int64_t>(
            Grunfeld().figures.at("plm").at(std::string(c.figure) + " passes")[0]);
        for (const bool trace : {false, true}) {
            SCOPED_TRACE(trace);
            CommandStatus = 1;
            pool_type pool = GrunfeldPool(true, c.pw);
            nonlinear_settings nonlinear;
            nonlinear.TRACE = trace;
            recorded_notices notices;
            const pool_fit_result fit = EstimatePool(pool, false, nonlinear, notices);
            ASSERT_TRUE(fit.ok);
            EXPECT_EQ(fit.method, c.method);
            EXPECT_EQ(fit.df, 186);
            ExpectFigure(pool, "plm", c.figure);
            if (!trace) {
                EXPECT_EQ(notices.keys, (std::vector<std::string>{"PCOSTART", "PCOEND"}));
                continue;
            }
            std::vector<std::int64_t> counted;
            for (std::int64_t pass = 1; pass <= passes; ++pass)
                counted.push_back(pass);
            EXPECT_EQ(IntegersAfter(notices, "MITER"), counted);
            // Every firm is told in its AR group (all ten share one), then each pass's rho.
            EXPECT_EQ(IntegersAfter(notices, "PCOGROUP"), std::vector<std::int64_t>(10, 1));
            EXPECT_EQ(IntegersAfter(notices, "POOLITAR"),
                      std::vector<std::int64_t>(static_cast<std::size_t>(passes), 1));
            ASSERT_FALSE(notices.keys.empty());
            EXPECT_EQ(notices.keys.front(), "POOLLINC");
            EXPECT_EQ(notices.keys.back(), "PCOEND");
        }
    }
}

// A firm's row with a missing value is passed over and counted under the firm's name.
TEST_F(PoolEstimator, RowsPassedOverAreToldPerCrossSection) {
    pool_type pool = GrunfeldPool(false);
    series_type* invest = pool.sections[2].series[0];
    invest->values()[5 + invest->offset - 1] = NA;
    invest->values()[9 + invest->offset - 1] = NA;
    recorded_notices notices;
    const pool_fit_result fit = EstimatePool(pool, false, nonlinear_settings{}, notices);
    ASSERT_TRUE(fit.ok);
    EXPECT_EQ(pool.rows_used, 198);
    EXPECT_EQ(pool.rows_skipped, 2);
    EXPECT_EQ(notices.told,
              (std::vector<std::string>{"MESSAGE SOMEMISS", "TEXT I3", "MESSAGE SOMEMISS",
                                        "INTEGER 2 4", "ENDLINE"}));
}

TEST_F(PoolEstimator, FaultsAreToldAndEndTheEstimation) {
    struct fault_case {
        const char* name;
        void (*spoil)(pool_type&);
        const char* key;
    };
    const fault_case cases[] = {
        {"no structural coefficient", [](pool_type& pool) { pool.s = 0; }, "POOLRHS"},
        {"no complete row",
         [](pool_type& pool) {
             for (pool_section& section : pool.sections) {
                 series_type* y = section.series[0];
                 for (std::int32_t t = 1; t <= 20; ++t)
                     y->values()[t + y->offset - 1] = NA;
             }
         },
         "NODATA"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandStatus = 1;
        pool_type pool = GrunfeldPool(false);
        c.spoil(pool);
        recorded_notices notices;
        const pool_fit_result fit = EstimatePool(pool, false, nonlinear_settings{}, notices);
        EXPECT_FALSE(fit.ok);
        EXPECT_EQ(CommandStatus, 0);
        ASSERT_FALSE(notices.keys.empty());
        EXPECT_EQ(notices.keys.back(), c.key);
    }
}

}  // namespace
}  // namespace quorin
