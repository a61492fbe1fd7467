// SHOW of equations fitted with MA terms and with coefficients inside expressions. The
// residual listing of an ARMA(1,1) fit, over a display period that starts after the fit, holds
// the innovations the fit itself stored (with the backcast of the fit,
// whatever BACKTRAK says now); the summary's mean and elasticity of each matrix-element parameter
// are the average derivative of the fitted value by the element and that average times the element
// over the LHS Mean, checked against the same figures computed here by hand from the data and the
// estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "estim/fit_test_util.h"

namespace quorin {
namespace {

class ShowParameters : public fixture::FitSession {};
class ShowMovingAverage : public fixture::FitSession {};

// The residuals a listing prints, by period number within the display period.
std::vector<double> ListedResiduals(const std::string& out) {
    std::istringstream in(out);
    std::vector<double> residuals;
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(" : ");
        if (colon == std::string::npos || line.empty() || line[0] < '0' || line[0] > '9' ||
            line.find("Observation") != std::string::npos)
            continue;
        std::istringstream values(line.substr(colon + 3));
        double actual = 0.0, predicted = 0.0, residual = 0.0;
        if (values >> actual >> predicted >> residual) residuals.push_back(residual);
    }
    return residuals;
}

TEST_F(ShowMovingAverage, TheListingHoldsTheInnovationsTheFitStored) {
    // An ARMA(1,1) regression on 40 annual periods, fitted over 15 .. 40 so that the backcast
    // reaches into the data before the fit.
    const std::string y =
        "2.0, 4.91, 4.74, 5.04, 3.62, 1.45, 2.13, 1.99, 2.04, 3.93, 6.38, 6.67, 6.29, 3.71, 1.44, "
        "0.1, -1.07, -1.16, -0.23, 2.36, 4.33, 4.5, 3.82, 1.28, 0.36, 1.15, 3.22, 4.03, 5.02, 4.1, "
        "3.79, 1.46, -0.54, 0.95, -0.15, 2.04, 5.01, 6.43, 7.66, 7.93";
    const std::string x =
        "0.0, 2.03, 3.16, 2.89, 1.4, -0.55, -2.01, -2.25, -1.09, 0.95, 2.97, 4.06, 3.76, 2.26, "
        "0.3, -1.14, -1.34, -0.15, 1.9, 3.91, 4.97, 4.64, 3.11, 1.15, -0.26, -0.43, 0.79, 2.85, "
        "4.85, 5.88, 5.51, 3.96, 2.01, 0.61, 0.48, 1.73, 3.8, 5.78, 6.78, 6.38";
    const struct {
        const char* name;
        const char* backtrak;
    } cases[] = {{"backcast of 10 periods", "10"}, {"no backcast", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Run(
            "SET PERIOD 1 40;\nSET EQUATION AUTOFIT NO;\nSERIES Y = " + y + ";\nSERIES X = " + x +
            ";\nSET PERIOD 15 40;\nEQUATION A Y = X, CONSTANT AR FROM 1 TO 1 MA MAFROM 1 "
            "MATO 1;\nSET NONLINEAR CONVERGE 0.000000000001;\nSET GLOBAL PLACES 9 WIDTH "
            "15;\nSET FIT BACKTRAK " +
            c.backtrak +
            ";\nFIT <SERIES YES>;\nSET FIT BACKTRAK 5;\nSET PERIOD 18 28;\nSHOW "
            "<RESIDUAL>;\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const fixture::ReadSeries stored = Series("A", "RESIDUAL");
        ASSERT_EQ(stored.values.size(), 26u) << out;
        const std::vector<double> listed = ListedResiduals(out);
        ASSERT_EQ(listed.size(), 11u) << out;
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_NEAR(listed[i], stored.values[3 + i], 2e-9) << i;
    }
}

const std::vector<double> X = {1.0, 0.5, 0.2, 0.9, 0.4, 0.1, 0.8, 0.6, 0.3, 0.7, 0.2, 0.5};
const std::vector<double> Z = {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11};
const std::vector<double> Y = {5.1, 4.2, 6.9, 7.0, 8.3, 7.1, 10.2, 9.0, 10.9, 10.8, 12.1, 11.9};

std::string List(const std::vector<double>& values) {
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i > 0 ? ", " : "") << values[i];
    return out.str();
}

double Mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

// The mean and the elasticity a summary row of a parameter prints: label 18, then " " and
// 12 places for the coefficient and the T-value, " " and 5 for the P-value, " " and 12 for
// the mean and for the elasticity.
struct parameter_row {
    bool found = false;
    double mean = 0.0;
    double elasticity = 0.0;
};
parameter_row FindRow(const std::string& out, const std::string& label) {
    std::istringstream in(out);
    parameter_row row;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(label, 0) != 0 || line.size() < 76) continue;
        row.found = true;
        row.mean = std::strtod(line.substr(51, 12).c_str(), nullptr);
        row.elasticity = std::strtod(line.substr(64, 12).c_str(), nullptr);
    }
    return row;
}

struct parameter_case {
    const char* name;
    const char* matrix;  // MATRIX B = ...
    const char* equation;
    const char* label;
    std::int32_t element;  // row of B
    // The derivative of the fitted value at period i by the element, from the estimates.
    double (*derivative)(const std::vector<double>& b, std::size_t i);
};

TEST_F(ShowParameters, MeanAndElasticityOfMatrixElementsAgreeWithHandValues) {
    const parameter_case cases[] = {
        // Linear in the elements: the derivatives are the series themselves.
        {"first element of a linear form", "[1, 1]'", "<CONSTANT NO> E Y = B[1] * X + B[2] * Z",
         "B[1,1]", 1, [](const std::vector<double>&, std::size_t i) { return X[i]; }},
        {"second element of a linear form", "[1, 1]'", "<CONSTANT NO> E Y = B[1] * X + B[2] * Z",
         "B[2,1]", 2, [](const std::vector<double>&, std::size_t i) { return Z[i]; }},
        // A power: d/dp of c Z^p is c Z^p log Z, c the coefficient element.
        {"exponent of a power", "[1, 0.8]'", "<CONSTANT NO> E Y = B[1] * Z ** B[2]", "B[2,1]", 2,
         [](const std::vector<double>& b, std::size_t i) {
             return b[0] * std::pow(Z[i], b[1]) * std::log(Z[i]);
         }},
    };
    for (const parameter_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out =
            Run(std::string("SET PERIOD 1 12;\nSET EQUATION AUTOFIT NO;\nSERIES X = ") + List(X) +
                ";\nSERIES Z = " + List(Z) + ";\nSERIES Y = " + List(Y) +
                ";\nMATRIX B = " + c.matrix + ";\nEQUATION " + c.equation +
                ";\nSET NONLINEAR CONVERGE 0.000000000001 JRATIO 0.0000001 JMIN "
                "0.0000000001;\nFIT INCLUDE B;\nSHOW <SUMMARY>;\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const fixture::ReadMatrix b = Matrix("B", "NULL");
        ASSERT_EQ(b.rows, 2) << out;
        const std::vector<double> estimates = {b.At(1, 1), b.At(2, 1)};
        double sum = 0.0;
        for (std::size_t i = 0; i < Y.size(); ++i)
            sum += c.derivative(estimates, i);
        const double mean = sum / static_cast<double>(Y.size());
        const double elasticity =
            estimates[static_cast<std::size_t>(c.element - 1)] * mean / Mean(Y);
        const parameter_row row = FindRow(out, c.label);
        ASSERT_TRUE(row.found) << out;
        // The summary prints four significant digits.
        EXPECT_NEAR(row.mean, mean, 1e-3 * std::fabs(mean)) << out;
        EXPECT_NEAR(row.elasticity, elasticity, 1e-3 * std::fabs(elasticity)) << out;
    }
}

}  // namespace
}  // namespace quorin
