// The regression triangle on the certified linear least-squares reference sets: the
// coefficients, their standard deviations (the covariance scaled by SSR/df) and the residual
// sum of squares, each measured by its log relative error (digits that agree). Each set is
// fitted as the triangle alone and with one refinement step through the same triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "estim/linear_algebra.h"
#include "kernel/console_test_util.h"

namespace quorin {
namespace {

struct reference_set {
    std::vector<double> estimates, deviations;
    double rss = 0;
    bool intercept = false;
    int predictors = 0;                     // columns of x in the data
    std::vector<std::vector<double>> data;  // y, x1, ..., xk per observation
};

reference_set ReadReferenceSet(const std::string& name) {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/nist/linear/" + name + ".dat");
    EXPECT_TRUE(in) << name;
    reference_set set;
    std::string line;
    const std::regex parameter(R"(^\s+B(\d+)\s+(\S+)\s+(\S+)\s*$)");
    const std::regex residual(R"(^Residual\s+\d+\s+(\S+)\s+)");
    const std::regex data_head(R"(^Data:\s+y\s)");
    bool in_data = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch match;
        if (in_data) {
            std::istringstream fields(line);
            std::vector<double> row;
            double v = 0;
            while (fields >> v)
                row.push_back(v);
            if (!row.empty()) set.data.push_back(row);
        } else if (std::regex_match(line, match, parameter)) {
            if (set.estimates.empty()) set.intercept = match[1] == "0";
            set.estimates.push_back(std::stod(match[2]));
            set.deviations.push_back(std::stod(match[3]));
        } else if (std::regex_search(line, match, residual)) {
            set.rss = std::stod(match[1]);
        } else if (std::regex_search(line, data_head)) {
            in_data = true;
            std::istringstream words(line);
            std::string word;
            int count = -2;  // "Data:" and "y"
            while (words >> word)
                ++count;
            set.predictors = count;
        }
    }
    return set;
}

// The regressor row of one observation: the listed predictors, or the powers of the single
// predictor that the polynomial models take; the dependent value last.
std::vector<double> Regressors(const reference_set& set, const std::vector<double>& obs) {
    const int p = static_cast<int>(set.estimates.size());
    std::vector<double> row;
    if (set.predictors > 1) {
        if (set.intercept) row.push_back(1.0);
        for (int j = 1; j <= set.predictors; ++j)
            row.push_back(obs[static_cast<std::size_t>(j)]);
    } else {
        double power = set.intercept ? 1.0 : obs[1];
        while (static_cast<int>(row.size()) < p) {
            row.push_back(power);
            power *= obs[1];
        }
    }
    row.push_back(obs[0]);
    return row;
}

double LogRelativeError(double value, double certified) {
    if (value == certified) return 15.0;
    const double relative =
        certified == 0.0 ? std::fabs(value) : std::fabs((value - certified) / certified);
    return std::min(15.0, -std::log10(relative));
}

struct fit_quality {
    double coefficients = 15, deviations = 15, rss = 15;
    double Smallest() const { return std::min({coefficients, deviations, rss}); }
};

fit_quality FitReferenceSet(const reference_set& set, bool refine) {
    const int p = static_cast<int>(set.estimates.size());
    const int n = static_cast<int>(set.data.size());
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(p)));
    GivensClear(p + 1, triangle.data());
    std::vector<double> rows;
    for (const auto& obs : set.data) {
        const std::vector<double> row = Regressors(set, obs);
        rows.insert(rows.end(), row.begin(), row.end());
        EXPECT_TRUE(GivensInclude(p + 1, row.data(), triangle.data(), 1.0));
    }
    std::vector<double> beta(static_cast<std::size_t>(p));
    std::int32_t empty = 0;
    GivensSolve(p, empty, triangle.data(), beta.data());
    EXPECT_EQ(empty, 0);
    double rss = 0;
    std::int32_t count = 0;
    GivensResidualSS(p, 0, rss, triangle.data(), count);
    if (refine) {
        givens_workspace work;
        GivensRefineSolution(p, triangle.data(), n, rows.data(), nullptr, beta.data(), work);
        // The residual sum of squares of the refined coefficients, summed in long double.
        long double sum = 0;
        for (int t = 0; t < n; ++t) {
            const double* row = rows.data() + static_cast<std::ptrdiff_t>(t) * (p + 1);
            long double r = row[p];
            for (int j = 0; j < p; ++j)
                r -= static_cast<long double>(row[j]) * beta[static_cast<std::size_t>(j)];
            sum += r * r;
        }
        rss = static_cast<double>(sum);
    }
    GivensCovariance(p, triangle.data(), rss / (n - p));
    fit_quality quality;
    for (int i = 1; i <= p; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        quality.coefficients =
            std::min(quality.coefficients, LogRelativeError(beta[k], set.estimates[k]));
        const double deviation =
            std::sqrt(triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)]);
        quality.deviations =
            std::min(quality.deviations, LogRelativeError(deviation, set.deviations[k]));
    }
    quality.rss = LogRelativeError(rss, set.rss);
    return quality;
}

class GivensReference : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
};

// The floors sit a little below what the triangle reaches on this machine, so that a change
// that loses digits fails while a change of compiler or rounding does not.
TEST_F(GivensReference, CertifiedLinearSetsKeepTheirDigits) {
    struct expectation {
        const char* name;
        double plain, refined;
    };
    const std::vector<expectation> sets = {
        {"Norris", 11.7, 13.2},  {"Pontius", 11.5, 13.0},  {"NoInt1", 14.0, 14.2},
        {"NoInt2", 14.2, 14.4},  {"Filip", 6.5, 7.2},      {"Longley", 10.7, 12.4},
        {"Wampler1", 9.1, 10.7}, {"Wampler2", 12.7, 12.7}, {"Wampler3", 9.4, 13.1},
        {"Wampler4", 9.3, 10.8}, {"Wampler5", 7.0, 9.7},
    };
    std::ostringstream table;
    table << std::fixed << std::setprecision(1);
    for (const expectation& e : sets) {
        const reference_set set = ReadReferenceSet(e.name);
        ASSERT_FALSE(set.data.empty()) << e.name;
        ASSERT_EQ(set.estimates.size(), set.deviations.size()) << e.name;
        const fit_quality plain = FitReferenceSet(set, false);
        const fit_quality refined = FitReferenceSet(set, true);
        table << e.name << ": plain " << plain.coefficients << " " << plain.deviations << " "
              << plain.rss << " (" << plain.Smallest() << "), refined " << refined.coefficients
              << " " << refined.deviations << " " << refined.rss << " (" << refined.Smallest()
              << ")\n";
        EXPECT_GE(plain.Smallest(), e.plain) << e.name;
        EXPECT_GE(refined.Smallest(), e.refined) << e.name;
    }
    std::cout << table.str();
}

// The triangle of the rows (m values each) folded one at a time, or through the reflected
// triangle as long ranges are.
std::vector<double> FoldedTriangle(const std::vector<double>& rows, int m, bool reflected) {
    const int n = static_cast<int>(rows.size()) / m;
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(m - 1)));
    GivensClear(m, triangle.data());
    if (reflected) {
        std::vector<double> r(static_cast<std::size_t>(m) * m), work;
        HouseholderTriangle(m, n, rows.data(), nullptr, r.data(), work);
        EXPECT_EQ(GivensIncludeRows(m, m, r.data(), nullptr, triangle.data()), 0);
    } else {
        EXPECT_EQ(GivensIncludeRows(m, n, rows.data(), nullptr, triangle.data()), 0);
    }
    return triangle;
}

double SmallestShare(const std::vector<double>& triangle, int p) {
    double smallest = 1.0;
    for (int i = 1; i <= p; ++i)
        smallest = std::min(smallest, GivensPivotShare(triangle.data(), i));
    return smallest;
}

// The collinearity bound against the certified sets, the polynomial of degree ten among them:
// ill-conditioned, but no column is a combination of the others, so none may be questioned,
// with the constant first or last (FIT puts it last), folded either way. A column appended as
// a combination of the last two, or a copy of the last, is questioned and dropped, and what
// is left is the set's own fit.
TEST_F(GivensReference, CollinearityBoundSeparatesCertifiedSetsFromCombinations) {
    const char* names[] = {"Norris",   "Pontius",  "NoInt1",   "NoInt2",   "Filip",   "Longley",
                           "Wampler1", "Wampler2", "Wampler3", "Wampler4", "Wampler5"};
    std::ostringstream table;
    table << std::scientific << std::setprecision(2);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const reference_set set = ReadReferenceSet(name);
        ASSERT_FALSE(set.data.empty());
        const int p = static_cast<int>(set.estimates.size());
        const int m = p + 1;
        std::vector<double> first, last, sum, copy;
        for (const auto& obs : set.data) {
            const std::vector<double> row = Regressors(set, obs);
            first.insert(first.end(), row.begin(), row.end());
            std::vector<double> moved(row);
            if (set.intercept) {
                moved.erase(moved.begin());
                moved.insert(moved.end() - 1, 1.0);
            }
            last.insert(last.end(), moved.begin(), moved.end());
            const double a = row[static_cast<std::size_t>(p - 1)];
            const double b = row[static_cast<std::size_t>(std::max(p - 2, 0))];
            std::vector<double> more(row);
            more.insert(more.end() - 1, 0.3 * a + 0.7 * b);
            sum.insert(sum.end(), more.begin(), more.end());
            more[static_cast<std::size_t>(p)] = a;
            copy.insert(copy.end(), more.begin(), more.end());
        }
        table << "    " << std::setw(9) << std::left << name << std::right;
        for (const std::vector<double>* rows : {&first, &last}) {
            for (const bool reflected : {false, true}) {
                const std::vector<double> triangle = FoldedTriangle(*rows, m, reflected);
                const double share = SmallestShare(triangle, p);
                table << " " << share;
                EXPECT_GE(share, 1.0E5 * CollinearShare) << reflected;
                // The smallest tolerance leaves the relative rule alone at work (the absolute
                // bound questions a row of the polynomial set with the constant first).
                bool flag = true;
                GivensSingularTest(p, triangle.data(), flag, 1.0E-300);
                EXPECT_FALSE(flag) << reflected;
            }
        }
        const double own = FitReferenceSet(set, false).coefficients;
        for (const std::vector<double>* rows : {&sum, &copy}) {
            std::vector<double> triangle = FoldedTriangle(*rows, m + 1, false);
            const double share = GivensPivotShare(triangle.data(), m);
            table << "  appended " << share;
            EXPECT_LE(share, 1.0E-5 * CollinearShare);
            // Questioned, or left empty where the fold's rounding cancelled exactly.
            bool flag = false;
            GivensSingularTest(m, triangle.data(), flag, 1.0E-300);
            EXPECT_TRUE(flag || triangle[static_cast<std::size_t>(PackedIndex(m, m) - 1)] < 0.0);
            GivensDropSingular(m, triangle.data(), 0.0);
            std::vector<double> beta(static_cast<std::size_t>(m));
            std::int32_t empty = 0;
            GivensSolve(m, empty, triangle.data(), beta.data());
            EXPECT_EQ(empty, 1);
            EXPECT_EQ(beta[static_cast<std::size_t>(p)], 0.0);
            double digits = 15;
            for (int k = 0; k < p; ++k)
                digits =
                    std::min(digits, LogRelativeError(beta[static_cast<std::size_t>(k)],
                                                      set.estimates[static_cast<std::size_t>(k)]));
            EXPECT_GE(digits, own - 0.5);
            table << " (" << std::fixed << std::setprecision(1) << digits << std::scientific
                  << std::setprecision(2) << ")";
        }
        table << "\n";
    }
    std::cout << "    smallest share: constant first, reflected; last, reflected; appended "
                 "combination and copy (digits of the coefficients left)\n"
              << table.str();
}

}  // namespace
}  // namespace quorin
