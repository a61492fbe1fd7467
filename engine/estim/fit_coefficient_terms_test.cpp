// FIT of an equation whose expression term reads a coefficient from an INCLUDEd matrix beside
// ordinary terms: the term is evaluated again at every move of Marquardt's search, and the
// result agrees with R's nls (plinear) on the same data; the matrix is written back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "estim/fit_options.h"
#include "estim/fit_test_util.h"
#include "estim/marquardt_expression.h"

namespace quorin {
namespace {

struct terms_reference {
    std::vector<double> b, t;
    double ssq = 0.0;
};

terms_reference Reference() {
    terms_reference r;
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/fit/coefficient_terms_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<double> values;
        for (double v; words >> v;)
            values.push_back(v);
        if (kind == "b") r.b = values;
        if (kind == "t") r.t = values;
        if (kind == "ssq" && !values.empty()) r.ssq = values[0];
    }
    return r;
}

class FitCoefficientTerms : public fixture::FitSession {};

// The forward-difference step: JRATIO of the coefficient, at least JMIN.
TEST(FitDifferenceStep, AZeroCoefficientMovesByJminAndFiveByItsRatio) {
    nonlinear_settings nl;
    EXPECT_DOUBLE_EQ(DifferenceStep(0.0, nl), 1e-6);
    EXPECT_DOUBLE_EQ(DifferenceStep(5.0, nl), 0.05);
    EXPECT_DOUBLE_EQ(DifferenceStep(-5.0, nl), 0.05);
    nl.JRATIO = 1e-7;
    nl.JMIN = 1e-10;
    EXPECT_DOUBLE_EQ(DifferenceStep(5.0, nl), 5e-7);
    EXPECT_DOUBLE_EQ(DifferenceStep(0.0, nl), 1e-10);
}

TEST_F(FitCoefficientTerms, AnExpressionTermBesideOthersAgreesWithR) {
    const terms_reference want = Reference();
    ASSERT_EQ(want.b.size(), 4u);
    const std::string out =
        Run("SET PERIOD 1 12;\nSET EQUATION AUTOFIT NO;\n"
            "SERIES X = 1.0, 0.5, 0.2, 0.9, 0.4, 0.1, 0.8, 0.6, 0.3, 0.7, 0.2, 0.5;\n"
            "SERIES Z = 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11;\n"
            "SERIES Y = 5.1, 4.2, 6.9, 7.0, 8.3, 7.1, 10.2, 9.0, 10.9, 10.8, 12.1, 11.9;\n"
            "MATRIX P = [0.8]';\nEQUATION E Y = X, Z ** P[1];\n"
            "SET NONLINEAR CONVERGE 0.000000000001 JRATIO 0.0000001 JMIN 0.0000000001;\n"
            "FIT <COEFFS YES STATS YES> INCLUDE P;\nSTOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    const fixture::ReadMatrix coeff = Matrix("E", "COEFF");
    ASSERT_EQ(coeff.rows, 4) << out;
    for (std::int32_t i = 1; i <= 4; ++i)
        EXPECT_NEAR(coeff.At(i, 1), want.b[static_cast<std::size_t>(i - 1)],
                    1e-6 * std::fabs(want.b[static_cast<std::size_t>(i - 1)]))
            << i;
    const fixture::ReadMatrix p = Matrix("P", "NULL");
    ASSERT_EQ(p.rows, 1) << out;
    EXPECT_NEAR(p.At(1, 1), want.b[3], 1e-6 * want.b[3]);
    const fixture::ReadMatrix stats = Matrix("E", "STATS");
    EXPECT_NEAR(stats.At(1, 1), want.ssq, 1e-9 * want.ssq);
    // The t-values from the rows of forward differences at the solution.
    const fixture::ReadMatrix t = Matrix("E", "T_VALUE");
    ASSERT_EQ(t.rows, 4) << out;
    for (std::int32_t i = 1; i <= 4; ++i)
        EXPECT_NEAR(t.At(i, 1), want.t[static_cast<std::size_t>(i - 1)],
                    1e-4 * want.t[static_cast<std::size_t>(i - 1)])
            << i;
}

}  // namespace
}  // namespace quorin
