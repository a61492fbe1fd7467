// VAR end to end on a vector autoregression of C, I and P from Klein's data (lags 1 and 2,
// the exogenous G and a constant, 1922..1941): without the prior every equation against
// least squares by R's lm and gretl's var, with it against least squares on the data
// augmented with the prior's dummy rows, built independently by tools/peers/var_reference.R.
// Coefficients and standard errors are read back from the matrices stored on the bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estim/estimation_notices.h"
#include "estim/fit_data.h"
#include "estim/fit_test_util.h"
#include "estim/var_command.h"
#include "kernel/expression_test_util.h"
#include "kernel/missing_values.h"
#include "kernel/series_pool.h"

namespace quorin {
namespace {

struct var_reference {
    std::vector<std::vector<std::string>> data;  // C P WP I K X WG G T A per year 1919..1941
    // case -> equation (1..3) -> coefficients / standard errors, in the engine's order.
    std::map<std::string, std::map<int, std::vector<double>>> b, se, stats;
    std::map<std::string, std::vector<std::string>> quarterly;  // A and B, periods 1..28
    std::vector<double> sigma;  // the prior's scale factors of C, I and P
};

const var_reference& Reference() {
    static const var_reference reference = [] {
        var_reference r;
        std::ifstream klein(std::string(QUORIN_TEST_DATA_DIR) + "/system/klein_gretl.txt");
        std::ifstream figures(std::string(QUORIN_TEST_DATA_DIR) + "/var/var_reference.txt");
        // The standard errors with the prior: least squares on the data and the dummy rows
        // together (tools/peers/var_prior_reference.py).
        std::ifstream prior(std::string(QUORIN_TEST_DATA_DIR) + "/var/var_prior_reference.txt");
        std::stringstream in;
        in << klein.rdbuf() << figures.rdbuf() << prior.rdbuf();
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag, kind;
            words >> tag >> kind;
            if (tag == "klein" && kind == "data") {
                std::vector<std::string> row;
                for (std::string v; words >> v;)
                    row.push_back(v);
                r.data.push_back(row);
                continue;
            }
            if (tag != "var") continue;
            if (kind == "sigma") {
                std::string zero, again;
                words >> zero >> again;
                for (double v; words >> v;)
                    r.sigma.push_back(v);
                continue;
            }
            if (kind == "qdata") {
                std::string zero, name;
                words >> zero >> name;
                for (std::string v; words >> v;)
                    r.quarterly[name].push_back(v);
                continue;
            }
            std::string what;
            int equation = 0;
            words >> what >> equation;
            std::vector<double> values;
            for (double v; words >> v;)
                values.push_back(v);
            if (what == "b") r.b[kind][equation] = values;
            if (what == "se") r.se[kind][equation] = values;
            if (what == "stats") r.stats[kind][equation] = values;
        }
        return r;
    }();
    return reference;
}

// C, I, P and G from 1920, the sample 1922..1941.
std::string VarData() {
    const std::pair<const char*, int> columns[] = {{"C", 0}, {"I", 3}, {"P", 1}, {"G", 7}};
    std::string out = "SET PERIOD 1920 1941;\n";
    for (const auto& [name, column] : columns) {
        out += std::string("SERIES ") + name + " = ";
        for (std::size_t i = 1; i < Reference().data.size(); ++i)
            out += (i > 1 ? ", " : "") + Reference().data[i][static_cast<std::size_t>(column)];
        out += ";\n";
    }
    return out + "SET PERIOD 1922 1941;\n";
}

const char* const Equations[] = {"C", "I", "P"};

class VarKlein : public fixture::FitSession {
  protected:
    // The stored coefficients of every equation against the case's; with standard errors
    // as well when the case has them (t-values are stored as magnitudes).
    void ExpectCase(const std::string& name, double tolerance,
                    const std::vector<std::string>& equations = {"C", "I", "P"}) {
        SCOPED_TRACE(name);
        for (std::size_t e = 1; e <= equations.size(); ++e) {
            SCOPED_TRACE(equations[e - 1]);
            const fixture::ReadMatrix b = Matrix(equations[e - 1], "COEFF");
            const fixture::ReadMatrix t = Matrix(equations[e - 1], "T_VALUE");
            const std::vector<double>& want_b = Reference().b.at(name).at(static_cast<int>(e));
            const auto k = static_cast<std::int32_t>(want_b.size());
            ASSERT_EQ(b.rows, k);
            ASSERT_EQ(t.rows, k);
            const auto se_case = Reference().se.find(name);
            for (std::int32_t i = 1; i <= k; ++i) {
                const double want = want_b[static_cast<std::size_t>(i - 1)];
                // Coefficients near 0 are held to the scale of the equation's largest.
                const double scale = std::max(
                    std::fabs(want), 1e-3 * *std::max_element(want_b.begin(), want_b.end()));
                EXPECT_NEAR(b.At(i, 1), want, tolerance * scale) << i;
                if (se_case == Reference().se.end()) continue;
                const double want_se =
                    se_case->second.at(static_cast<int>(e))[static_cast<std::size_t>(i - 1)];
                EXPECT_NEAR(std::fabs(b.At(i, 1) / t.At(i, 1)), want_se, tolerance * want_se) << i;
            }
        }
    }
};

TEST_F(VarKlein, WithoutPriorEachEquationIsLeastSquares) {
    const std::string out = Run(VarData() +
                                "VAR <COEFFS YES STATS YES> C, I, P FROM 1 TO 2 EXOG = G, "
                                "CONSTANT;\n"
                                "TELL '#(FROM EQUATION I METHOD)';\n"
                                "STOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    EXPECT_NE(out.find("Equations estimated: 3"), std::string::npos) << out;
    EXPECT_NE(out.find("\nVector autoregression"), std::string::npos) << out;
    ExpectCase("ols", 1e-8);
    ExpectCase("gretl", 1e-8);
    // The statistics matrix: the sum of squared residuals, the standard error, R squared,
    // adjusted R squared and F (rows 1, 2, 5, 6 and 7), with F's degrees of freedom.
    for (int e = 1; e <= 3; ++e) {
        SCOPED_TRACE(Equations[e - 1]);
        const fixture::ReadMatrix stats = Matrix(Equations[e - 1], "STATS");
        ASSERT_GE(stats.rows, 15);
        const std::vector<double>& want = Reference().stats.at("ols").at(e);
        const int rows[] = {1, 2, 5, 6, 7};
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(stats.At(rows[i], 1), want[i], 1e-8 * std::fabs(want[i])) << rows[i];
        EXPECT_EQ(stats.At(14, 1), 7.0);
        EXPECT_EQ(stats.At(15, 1), 12.0);
    }
    // The result series over the sample add up to the dependent variable.
    const fixture::ReadSeries residual = Series("P", "RESIDUAL");
    const fixture::ReadSeries predicted = Series("P", "PREDICT");
    ASSERT_TRUE(residual.ok);
    ASSERT_TRUE(predicted.ok);
    ASSERT_EQ(residual.values.size(), 20U);
    ASSERT_EQ(predicted.values.size(), 20U);
    for (std::size_t i = 0; i < 20; ++i) {
        const double p = std::stod(Reference().data[i + 3][1]);
        EXPECT_NEAR(residual.values[i] + predicted.values[i], p, 1e-9 * std::fabs(p)) << i;
    }
}

// A polynomial lag typed on an item is refused by its own message, before anything is fitted
// or stored, instead of being dropped without a word.
TEST_F(VarKlein, PolynomialLagOnAnItemIsRefused) {
    const char* commands[] = {
        "VAR C, I, P FROM 1 TO 2 EXOG = G FROM 0 TO 3 DEGREE 2, CONSTANT;\n",
        "VAR C, I, P FROM 1 TO 2 EXOG = CONSTANT, G FROM 0 TO 4 DEGREE 1 FAR;\n",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(VarData() + command + "STOP;\n");
        EXPECT_NE(out.find(" ** VAR fits no polynomial lags"), std::string::npos) << out;
        EXPECT_EQ(out.find("Equations estimated"), std::string::npos) << out;
        EXPECT_FALSE(Matrix("C", "COEFF").ok);
    }
    // The same lags without a polynomial are fitted.
    const std::string out =
        Run(VarData() + "VAR C, I, P FROM 1 TO 2 EXOG = G FROM 0 TO 3, CONSTANT;\nSTOP;\n");
    EXPECT_NE(out.find("Equations estimated: 3"), std::string::npos) << out;
}

// An exogenous variable entered twice is dropped the second time at any scale of its
// values: each equation's other coefficients are those of the fit with it entered once, and
// the copy's coefficient is 0.
TEST_F(VarKlein, RepeatedExogenousVariableIsDroppedAtEveryScale) {
    for (const char* scale : {"0.001", "1", "10000000000000"}) {
        SCOPED_TRACE(scale);
        std::filesystem::remove("WORK.BNK");
        const std::string data = VarData() + "SERIES GB = " + scale + "*G;\nSERIES GB2 = GB;\n";
        std::string out = Run(data +
                              "VAR <COEFFS YES> C, I, P FROM 1 TO 2 EXOG = GB, CONSTANT;\n"
                              "STOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        std::vector<fixture::ReadMatrix> once;
        for (const char* e : Equations)
            once.push_back(Matrix(e, "COEFF"));
        std::filesystem::remove("WORK.BNK");
        out = Run(data +
                  "VAR <COEFFS YES> C, I, P FROM 1 TO 2 EXOG = GB, GB2, CONSTANT;\n"
                  "STOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        for (std::size_t e = 0; e < 3; ++e) {
            SCOPED_TRACE(Equations[e]);
            const fixture::ReadMatrix twice = Matrix(Equations[e], "COEFF");
            ASSERT_TRUE(once[e].ok && twice.ok);
            ASSERT_EQ(twice.rows, once[e].rows + 1);
            // Six lags, GB, then the copy and the constant.
            EXPECT_EQ(twice.At(8, 1), 0.0);
            for (std::int32_t i = 1, j = 1; i <= twice.rows; ++i) {
                if (i == 8) continue;
                const double want = once[e].At(j++, 1);
                EXPECT_NEAR(twice.At(i, 1), want, 1e-9 * std::fabs(want)) << i;
            }
        }
    }
}

TEST_F(VarKlein, WeightsAndRetainedPeriodsAgreeWithLm) {
    struct fit_case {
        const char* name;
        const char* options;
        const char* before;
    };
    const fit_case cases[] = {
        // 1, 2, 0.5 in turn from 1920, as the reference script weights.
        {"weighted", "WEIGHT WT",
         "SET PERIOD 1920 1941;\nSERIES WT = 1, 2, 0.5, 1, 2, 0.5, 1, 2, 0.5, 1, 2, 0.5, 1, 2, "
         "0.5, 1, 2, 0.5, 1, 2, 0.5, 1;\nSET PERIOD 1922 1941;\n"},
        {"retain", "RETAIN 2", ""},
    };
    for (const fit_case& c : cases) {
        const std::string out = Run(VarData() + c.before + "VAR <COEFFS YES " + c.options +
                                    "> C, I, P FROM 1 TO 2 EXOG = G, CONSTANT;\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        ExpectCase(c.name, 1e-8);
        if (std::string(c.name) == "weighted") {
            // The residuals are those of the weighted equation, as the statistics describe
            // it; the predicted values are the fitted values of the variable itself.
            const fixture::ReadSeries residual = Series("P", "RESIDUAL");
            const fixture::ReadSeries predicted = Series("P", "PREDICT");
            ASSERT_EQ(residual.values.size(), 20U);
            ASSERT_EQ(predicted.values.size(), 20U);
            const double w[] = {1.0, 2.0, 0.5};
            for (std::size_t i = 0; i < 20; ++i) {
                const double p = std::stod(Reference().data[i + 3][1]);
                const double root = std::sqrt(w[(i + 2) % 3]);  // 1922 is the third year
                EXPECT_NEAR(predicted.values[i] + residual.values[i] / root, p, 1e-9 * std::fabs(p))
                    << i;
            }
        }
        std::remove("WORK.BNK");
    }
}

// A weight of 0 leaves its period out, as a row of weight 0 carries no information: the fit
// is that of the sample without the period. (Folded as it stands, a weight of 0 would make
// the row an exact constraint.)
TEST_F(VarKlein, ZeroWeightLeavesItsPeriodOut) {
    std::string weights = "1";
    for (int year = 1921; year <= 1941; ++year)
        weights += year == 1922 ? ", 0" : ", 1";
    const std::string out =
        Run(VarData() + "SET PERIOD 1920 1941;\nSERIES WT = " + weights +
            ";\nSET PERIOD 1922 1941;\n"
            "VAR <COEFFS YES WEIGHT WT> C, I, P FROM 1 TO 2 EXOG = G, CONSTANT;\n"
            "STOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    const fixture::ReadMatrix weighted = Matrix("C", "COEFF");
    std::remove("WORK.BNK");
    const std::string shorter = Run(VarData() +
                                    "SET PERIOD 1923 1941;\n"
                                    "VAR <COEFFS YES> C, I, P FROM 1 TO 2 EXOG = G, CONSTANT;\n"
                                    "STOP;\n");
    ASSERT_EQ(shorter.find(" ** "), std::string::npos) << shorter;
    const fixture::ReadMatrix plain = Matrix("C", "COEFF");
    ASSERT_EQ(weighted.rows, 8);
    ASSERT_EQ(plain.rows, 8);
    for (int i = 1; i <= 8; ++i)
        EXPECT_NEAR(weighted.At(i, 1), plain.At(i, 1), 1e-9 * std::fabs(plain.At(i, 1))) << i;
}

TEST_F(VarKlein, SeasonalDummiesFollowThePeriodNumber) {
    std::string commands = "SET FREQUENCY QUARTERLY;\nSET PERIOD 1901Q1 1907Q4;\n";
    for (const char* name : {"A", "B"}) {
        commands += std::string("SERIES ") + name + " = ";
        const std::vector<std::string>& values = Reference().quarterly.at(name);
        for (std::size_t i = 0; i < values.size(); ++i)
            commands += (i > 0 ? ", " : "") + values[i];
        commands += ";\n";
    }
    const std::string out =
        Run(commands +
            "SET PERIOD 1901Q2 1907Q4;\nVAR <COEFFS YES> A, B EXOG = CONSTANT, SEASONAL;\nSTOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    ExpectCase("seasonal", 1e-8, {"A", "B"});
}

// An endogenous expression: stored with the dependent name NORMALIZE, its normalization
// evaluated at each predicted value.
TEST_F(VarKlein, ExpressionVariableIsNormalized) {
    const std::string out =
        Run(VarData() +
            "VAR LC ENDO = LOG(C) NORM = EXP(?\?), I EXOG = CONSTANT;\n"
            "TELL 'dependent #(FROM EQUATION LC DEPVAR) / #(FROM EQUATION LC NORMVAR)';\n"
            "STOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    EXPECT_NE(out.find("dependent LOG(C) / NORMALIZE"), std::string::npos) << out;
    const fixture::ReadSeries predicted = Series("LC", "PREDICT");
    const fixture::ReadSeries normalized = Series("LC", "NORMALIZE");
    const fixture::ReadSeries residual = Series("LC", "RESIDUAL");
    ASSERT_TRUE(predicted.ok);
    ASSERT_TRUE(normalized.ok);
    ASSERT_TRUE(residual.ok);
    ASSERT_EQ(predicted.values.size(), 20U);  // the sample, 1922..1941
    ASSERT_EQ(normalized.values.size(), 20U);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_NEAR(normalized.values[i], std::exp(predicted.values[i]),
                    1e-12 * normalized.values[i])
            << i;
        const double c = std::log(std::stod(Reference().data[i + 3][0]));
        EXPECT_NEAR(predicted.values[i] + residual.values[i], c, 1e-12 * c) << i;
    }
}

TEST_F(VarKlein, PriorEqualsLeastSquaresOnTheAugmentedData) {
    struct prior_case {
        const char* name;
        const char* options;
        const char* before;
    };
    const prior_case cases[] = {
        {"harmonic", "TIGHTNESS 0.1 MEAN 1 HDECAY 1 RHSWEIGHT 0.5", ""},
        {"geometric", "DECAY GEOMETRIC TIGHTNESS 0.3 MEAN 0.8 GDECAY 0.5 RHSWEIGHT 0.7", ""},
        {"mvector", "MVECTOR MV MEAN 5", "MATRIX MV = [0.9, 0.5, -0.25]';\n"},
    };
    for (const prior_case& c : cases) {
        const std::string out =
            Run(VarData() + c.before + "VAR <COEFFS YES BAYESIAN YES " + c.options +
                "> C, I, P FROM 1 TO 2 EXOG = G, CONSTANT;\n"
                "TELL '#(FROM EQUATION C METHOD)';\n"
                "STOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        EXPECT_NE(out.find("\nBayesian vector autoregression"), std::string::npos) << out;
        ExpectCase(c.name, 1e-8);
        std::remove("WORK.BNK");
    }
}

// The estimator called directly: the Klein system of the cases above put into the series
// pool, periods 1..22 standing for 1920..1941 and the sample 3..22, fitted with settings
// values and a recorded sink.
class VarEstimator : public fixture::ExpressionTest {
  protected:
    // A pool series over 1..22 of Klein's column (C 0, P 1, I 3, G 7).
    static series_type* KleinSeries(std::size_t column) {
        series_type* series = RangeSeries(1, 22, NA);
        for (std::int32_t t = 1; t <= 22; ++t)
            series->values()[t + series->offset - 1] =
                std::stod(Reference().data[static_cast<std::size_t>(t)][column]);
        return series;
    }

    // C, I and P on their lags 1 and 2, G and a constant; weights when given.
    static var_system_type KleinSystem(series_type* weights = nullptr) {
        var_system_type s;
        const std::size_t columns[] = {0, 3, 1, 7};
        for (std::size_t j = 0; j < 4; ++j) {
            equation_term_type item;
            const bool endogenous = j < 3;
            item.last_lag = endogenous ? 2 : 0;
            if (!endogenous) SetLag(item.lags, 0, true);
            s.items.push_back(item);
            s.data.push_back({KleinSeries(columns[j]), 3, 22});
        }
        s.equations.resize(3);
        s.n = 3;
        s.lag_list = {1, 2};
        s.constant = true;
        s.constant_series = RangeSeries(3, 22, 1.0);
        s.k = 8;
        s.weights = weights;
        return s;
    }

    // 1, 2, 0.5 in turn from 1920, as the reference script weights.
    static series_type* CyclicWeights() {
        series_type* weights = RangeSeries(1, 22, NA);
        const double cycle[] = {1.0, 2.0, 0.5};
        for (std::int32_t t = 1; t <= 22; ++t)
            weights->values()[t + weights->offset - 1] = cycle[(t - 1) % 3];
        return weights;
    }
};

TEST_F(VarEstimator, EquationsAgreeWithTheReferenceFits) {
    struct fit_case {
        const char* name;
        bool weighted;
        void (*set)(var_settings&);
        std::int32_t method;
        std::int32_t df;  // with the prior: 20 periods and 6 dummy rows, less 8 coefficients
    };
    const fit_case cases[] = {
        {"ols", false, [](var_settings&) {}, 24, 12},
        {"weighted", true, [](var_settings&) {}, 24, 12},
        {"retain", false, [](var_settings& o) { o.RETAIN = 2; }, 24, 10},
        {"harmonic", false,
         [](var_settings& o) {
             o.BAYESIAN = true;
             o.TIGHTNESS = 0.1;
             o.HDECAY = 1.0;
             o.RHSWEIGHT = 0.5;
         },
         25, 18},
        {"geometric", false,
         [](var_settings& o) {
             o.BAYESIAN = true;
             o.DECAY = DecayGeometric;
             o.TIGHTNESS = 0.3;
             o.MEAN = 0.8;
             o.GDECAY = 0.5;
             o.RHSWEIGHT = 0.7;
         },
         25, 18},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        var_settings settings;
        c.set(settings);
        var_system_type s = KleinSystem(c.weighted ? CyclicWeights() : nullptr);
        if (settings.BAYESIAN) VarScaleFactors(s, settings);
        for (std::int32_t e = 1; e <= 3; ++e) {
            SCOPED_TRACE(Equations[e - 1]);
            recorded_notices notices;
            const var_fit_result fit = EstimateVarEquation(s, e - 1, settings, notices);
            ASSERT_TRUE(fit.ok);
            EXPECT_TRUE(notices.told.empty());
            EXPECT_EQ(fit.method, c.method);
            EXPECT_EQ(fit.df, c.df);
            EXPECT_EQ(fit.first, 3);
            EXPECT_EQ(fit.last, 22);
            const std::vector<double>& want_b = Reference().b.at(c.name).at(e);
            ASSERT_EQ(fit.coefficients.size(), want_b.size());
            ASSERT_EQ(fit.t_values.size(), want_b.size());
            const auto se = Reference().se.find(c.name);
            const double largest = *std::max_element(want_b.begin(), want_b.end());
            for (std::size_t i = 0; i < want_b.size(); ++i) {
                const double b = fit.coefficients[i];
                EXPECT_NEAR(b, want_b[i], 1e-8 * std::max(std::fabs(want_b[i]), 1e-3 * largest))
                    << i;
                if (se == Reference().se.end()) continue;
                const double want_se = se->second.at(e)[i];
                EXPECT_NEAR(std::fabs(b / fit.t_values[i]), want_se, 1e-8 * want_se) << i;
            }
        }
    }
}

TEST_F(VarEstimator, ScaleFactorsAreTheOwnLagRegressionsStandardErrors) {
    var_system_type s = KleinSystem();
    VarScaleFactors(s, var_settings{});
    const std::vector<double>& want = Reference().sigma;
    ASSERT_EQ(s.sigma.size(), 3U);
    ASSERT_EQ(want.size(), 3U);
    for (std::size_t j = 0; j < 3; ++j)
        EXPECT_NEAR(s.sigma[j], want[j], 1e-10 * want[j]) << j;
}

// Fewer periods than RETAIN leaves is told as NODATA and fits nothing.
TEST_F(VarEstimator, NoPeriodLeftIsToldAsNoData) {
    var_system_type s = KleinSystem();
    var_settings settings;
    settings.RETAIN = 20;
    recorded_notices notices;
    const var_fit_result fit = EstimateVarEquation(s, 0, settings, notices);
    EXPECT_FALSE(fit.ok);
    EXPECT_TRUE(fit.coefficients.empty());
    EXPECT_EQ(notices.keys, std::vector<std::string>{"NODATA"});
    EXPECT_EQ(CommandStatus, 0);
}

}  // namespace
}  // namespace quorin
