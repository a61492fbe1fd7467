// SHOW of equations fitted with coefficients inside expressions: the summary's mean and
// elasticity of each matrix-element parameter are the average derivative of the fitted value
// by the element and that average times the element over the LHS Mean, checked against the
// same figures computed here by hand from the data and the estimates.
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
