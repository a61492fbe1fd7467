// FIT on the NIST StRD nonlinear regression problems, end to end: the data imported from
// PRN text, the model typed as an expression whose coefficients are elements of an INCLUDEd
// matrix, fitted by Marquardt's method from both of NIST's starts, and the matrix written
// back and the stored covariance read from the bank and compared with the certified values.
// The NIST files are read as they are distributed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "estim/fit_test_util.h"

namespace quorin {
namespace {

// The models in the expression language: the coefficients are B[1] .. B[p]; exp(z) is
// written as e ** z.
struct nonlinear_problem {
    const char* name;
    const char* model;
    // The smallest LRE (of coefficients and standard deviations) each start must keep
    // reaching: what it reaches now, less a few tenths. The standard deviations come from
    // forward differences and stop near 7 digits at best; from NIST's first start
    // Ratkowsky3, Eckerle4 and MGH09 end far from the solution (R's nls fails on MGH09's too).
    double goal_start1;
    double goal_start2;
};

#define EXP "2.718281828459045 ** "
const nonlinear_problem Problems[] = {
    {"Misra1a", "B[1] * (1 - " EXP "(-B[2] * X))", 6.3, 6.3},
    {"Chwirut2", EXP "(-B[1] * X) / (B[2] + B[3] * X)", 6.5, 6.5},
    {"Lanczos3",
     "B[1] * " EXP "(-B[2] * X) + B[3] * " EXP "(-B[4] * X) + B[5] * " EXP "(-B[6] * X)", 4.5, 4.5},
    {"Gauss1",
     "B[1] * " EXP "(-B[2] * X) + B[3] * " EXP "(-(X - B[4]) ** 2 / B[5] ** 2) + B[6] * " EXP
     "(-(X - B[7]) ** 2 / B[8] ** 2)",
     6.5, 6.5},
    {"Misra1b", "B[1] * (1 - (1 + B[2] * X / 2) ** (-2))", 6.2, 6.2},
    {"Kirby2", "(B[1] + B[2] * X + B[3] * X ** 2) / (1 + B[4] * X + B[5] * X ** 2)", 4.9, 4.9},
    {"Hahn1",
     "(B[1] + B[2] * X + B[3] * X ** 2 + B[4] * X ** 3) / (1 + B[5] * X + B[6] * X ** 2 + B[7] * X "
     "** 3)",
     2.1, 2.1},
    {"Ratkowsky2", "B[1] / (1 + " EXP "(B[2] - B[3] * X))", 6.3, 6.3},
    {"Ratkowsky3", "B[1] / ((1 + " EXP "(B[2] - B[3] * X)) ** (1 / B[4]))", 0.0, 5.4},
    {"Eckerle4", "(B[1] / B[2]) * " EXP "(-0.5 * ((X - B[3]) / B[2]) ** 2)", 0.0, 6.7},
    {"MGH09", "B[1] * (X ** 2 + X * B[2]) / (X ** 2 + X * B[3] + B[4])", 0.0, 5.5},
    {"Thurber",
     "(B[1] + B[2] * X + B[3] * X ** 2 + B[4] * X ** 3) / (1 + B[5] * X + B[6] * X ** 2 + B[7] * X "
     "** 3)",
     5.2, 5.3},
    {"Bennett5", "B[1] * (B[2] + X) ** (-1 / B[3])", 5.0, 5.0},
};
#undef EXP

struct nist_file {
    std::vector<double> start1, start2, certified, deviations;
    double rss = 0.0;
    std::vector<double> y, x;
};

// A value in plain decimals with 15 significant digits (every NIST value has fewer), as the command
// language reads them.
std::string Plain(double v) {
    if (v == 0.0) return "0";
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    std::ostringstream out;
    out << std::fixed << std::setprecision(std::max(0, 15 - magnitude)) << v;
    std::string text = out.str();
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

nist_file ReadNist(const std::string& name) {
    nist_file f;
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/nist/nonlinear/" + name + ".dat");
    std::string line;
    bool data = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (data) {
            double y = 0.0, x = 0.0;
            std::istringstream values(line);
            if (values >> y >> x) {
                f.y.push_back(y);
                f.x.push_back(x);
            }
        } else if (first.size() >= 2 && first[0] == 'b' &&
                   std::isdigit(static_cast<unsigned char>(first[1]))) {
            std::string equals;
            double s1 = 0.0, s2 = 0.0, c = 0.0, d = 0.0;
            words >> equals >> s1 >> s2 >> c >> d;
            f.start1.push_back(s1);
            f.start2.push_back(s2);
            f.certified.push_back(c);
            f.deviations.push_back(d);
        } else if (line.rfind("Residual Sum of Squares:", 0) == 0) {
            f.rss = std::strtod(line.substr(24).c_str(), nullptr);
        } else if (first == "Data:" && line.find("y") != std::string::npos &&
                   line.find("Response") == std::string::npos) {
            data = true;
        }
    }
    return f;
}

double Lre(double value, double certified) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return 0.0;
    const double error = std::fabs(value - certified) / std::fabs(certified);
    if (error == 0.0) return 15.0;
    return std::clamp(-std::log10(error), 0.0, 15.0);
}

// Quarters from 1901Q1: room for every problem's observations within the years a period
// may name.
std::string LastQuarter(std::size_t n) {
    const std::size_t i = n - 1;
    return std::to_string(1901 + i / 4) + "Q" + std::to_string(i % 4 + 1);
}

class FitNistNonlinear : public fixture::FitSession {};

TEST_F(FitNistNonlinear, EveryProblemReachesItsAccuracy) {
    std::cout << std::fixed << std::setprecision(1);
    for (const nonlinear_problem& problem : Problems) {
        const nist_file f = ReadNist(problem.name);
        ASSERT_FALSE(f.y.empty()) << problem.name;
        ASSERT_FALSE(f.certified.empty()) << problem.name;
        std::string prn = "Y X\n";
        for (std::size_t i = 0; i < f.y.size(); ++i)
            prn += Plain(f.y[i]) + " " + Plain(f.x[i]) + "\n";
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(std::string(problem.name) + " start " + std::to_string(start));
            std::filesystem::remove("WORK.BNK");
            WriteFile("set.prn", prn);
            const std::vector<double>& s = start == 1 ? f.start1 : f.start2;
            std::string b;
            for (std::size_t i = 0; i < s.size(); ++i)
                b += (i > 0 ? ", " : "") + Plain(s[i]);
            const std::string commands =
                "SET EQUATION AUTOFIT NO;\nSET FREQUENCY QUARTERLY;\nSET PERIOD 1901Q1 " +
                LastQuarter(f.y.size()) + ";\nIMPORT set;\nMATRIX B = [" + b +
                "]';\nEQUATION <CONSTANT NO> E Y = " + problem.model +
                ";\nSET NONLINEAR CONVERGE 0.000000000001 JRATIO 0.0000001 JMIN 0.0000000001;\n"
                "FIT <LIMIT 1000 COVAR YES STATS YES> INCLUDE B;\nSTOP;\n";
            const std::string out = Run(commands);
            const fixture::ReadMatrix coeff = Matrix("B", "NULL");
            const fixture::ReadMatrix covar = Matrix("E", "COVAR");
            const std::size_t k = f.certified.size();
            double lre_b = 0.0, lre_sd = 0.0;
            std::string ending = "converged";
            for (const char* key :
                 {"DIVERGED", "LAMBDMAX", "CONVLR", "ELIMIT", "at the iteration limit"})
                if (out.find(key) != std::string::npos) ending = key;
            if (coeff.ok && coeff.rows == static_cast<std::int32_t>(k)) {
                lre_b = 15.0;
                for (std::size_t i = 0; i < k; ++i)
                    lre_b = std::min(
                        lre_b, Lre(coeff.At(static_cast<std::int32_t>(i) + 1, 1), f.certified[i]));
            }
            if (covar.ok && covar.rows >= static_cast<std::int32_t>(k)) {
                lre_sd = 15.0;
                const std::int32_t skip = covar.rows - static_cast<std::int32_t>(k);
                for (std::size_t i = 0; i < k; ++i) {
                    const std::int32_t place = skip + static_cast<std::int32_t>(i) + 1;
                    lre_sd =
                        std::min(lre_sd, Lre(std::sqrt(covar.At(place, place)), f.deviations[i]));
                }
            }
            std::cout << "    " << std::setw(11) << std::left << problem.name << std::right
                      << " start " << start << "  coefficients " << std::setw(4) << lre_b
                      << "  deviations " << std::setw(4) << lre_sd << "  " << ending << "\n";
            const double goal = start == 1 ? problem.goal_start1 : problem.goal_start2;
            EXPECT_GE(std::min(lre_b, lre_sd), goal) << out;
        }
    }
}

}  // namespace
}  // namespace quorin
