/*
 * Tests the numerical routines against a reference table, closed forms and hand-made edge cases.
 * The table is read once by reference() into three lists, for probabilities, linear systems and
 * variance shares, and the tests that use it first check the size of their list or of its last
 * entry. The remaining tests build their inputs in place and concentrate on cut-offs, singular
 * systems, span limits and series without variance. Arrays of a series are 1-based, with a filler
 * at element 0, while matrices are in column order from 0.
 */
#include "seasonal/numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::seasonal {
namespace {

// The reference tables written by tools/fixtures/gen_x11_numerics_fixture.R.
struct ProbabilityCase {
    double f;
    int m, n;
    double probability;
};
// One system with its expected solution; the file gives the matrix by rows and reference() turns
// it round.
struct SystemCase {
    int n;
    std::vector<double> matrix;  // column order, leading dimension n
    std::vector<double> rhs, solution;
};
struct SharesCase {
    int periods;
    bool additive;
    int first, last;
    std::vector<double> trend, seasonal, irregular, original;  // 1-based
    std::vector<double> shares;                                // I C S TOTAL
};
struct Reference {
    std::vector<ProbabilityCase> probabilities;
    std::vector<SystemCase> systems;
    std::vector<SharesCase> shares;
};

// Returns count numbers, after a filler 0 when oneBased is set. x is reset before each read, so a
// table that ends early yields zeros at full length; the comparisons then fail instead of reading
// past the end.
std::vector<double> numbers_of(std::istream& in, int count, bool oneBased = false) {
    std::vector<double> v(oneBased ? 1 : 0, 0.0);
    for (int i = 0; i < count; ++i) {
        double x = 0;
        in >> x;
        v.push_back(x);
    }
    return v;
}

// The table is parsed on the first call and kept for the life of the program, so references into
// it stay valid across tests.
const Reference& reference() {
    static const Reference ref = [] {
        Reference r;
        std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/numerics.txt");
        std::string tag;
        while (in >> tag) {
            if (tag[0] == '#') {
                // Skips the rest of a remark line, with tag serving as a throwaway buffer.
                std::getline(in, tag);
            } else if (tag == "P") {
                ProbabilityCase c{};
                in >> c.f >> c.m >> c.n >> c.probability;
                r.probabilities.push_back(c);
            } else if (tag == "S") {
                SystemCase c;
                in >> c.n;
                const std::vector<double> rows = numbers_of(in, c.n * c.n);
                c.matrix.resize(rows.size());
                // From row order to column order: the rows 1 2 / 3 4 become 1 3 2 4.
                for (int i = 0; i < c.n; ++i)
                    for (int j = 0; j < c.n; ++j)
                        c.matrix[j * c.n + i] = rows[i * c.n + j];
                c.rhs = numbers_of(in, c.n);
                c.solution = numbers_of(in, c.n);
                r.systems.push_back(std::move(c));
            } else if (tag == "V") {
                SharesCase c;
                int additive = 0;
                in >> c.periods >> additive >> c.first >> c.last;
                c.additive = additive != 0;
                // Each series holds values from position 1 to last even when first is larger, so
                // an index is the same position in all four.
                c.trend = numbers_of(in, c.last, true);
                c.seasonal = numbers_of(in, c.last, true);
                c.irregular = numbers_of(in, c.last, true);
                c.original = numbers_of(in, c.last, true);
                c.shares = numbers_of(in, 4);
                r.shares.push_back(std::move(c));
            }
        }
        return r;
    }();
    return ref;
}

TEST(Numerics, FProbabilityAgreesWithTheReferenceOutsideItsCutOffs) {
    const auto& cases = reference().probabilities;
    ASSERT_EQ(cases.size(), 1690u);
    int compared = 0;
    for (const auto& c : cases) {
        // FProbability may reset its argument, so it gets a copy and the table entry stays as
        // read.
        double f = c.f;
        const double p = FProbability(f, c.m, c.n);
        SCOPED_TRACE("F " + std::to_string(c.f) + " m " + std::to_string(c.m) + " n " +
                     std::to_string(c.n));
        // Beyond the cut-offs the routine returns exactly 0 whatever the table says; these cases
        // are checked for that and left out of the count.
        if (c.f > 90 || (c.f > 40 && c.n > 150)) {
            EXPECT_EQ(p, 0);
            continue;
        }
        // The allowance is relative for ordinary probabilities, with a small absolute part because
        // 1 - lower loses relative precision far in the tail. At p = 0.05 it is 5.1e-11.
        EXPECT_NEAR(p, c.probability, 1e-12 + 1e-9 * c.probability);
        EXPECT_EQ(f, c.f);
        ++compared;
    }
    // Makes sure the cut-off branch has not swallowed most of the table.
    EXPECT_GT(compared, 1500);
}

TEST(Numerics, FProbabilityClosedFormsAndCutOffs) {
    for (double f : {0.05, 0.7, 1.0, 3.2, 15.0, 60.0}) {
        // One copy serves the three calls because F stays unchanged for these positive values.
        double g = f;
        EXPECT_NEAR(FProbability(g, 2, 2), 1 / (1 + f), 1e-14) << f;
        EXPECT_NEAR(FProbability(g, 2, 4), std::pow(1 + f / 2, -2), 1e-14) << f;
        // With m = 1 and n = 3 this is the routine's own x = m F / n; the expected value is the
        // arctangent start plus one denominator step.
        const double x = f / 3;
        EXPECT_NEAR(FProbability(g, 1, 3),
                    1 - 2 / std::numbers::pi * (std::atan(std::sqrt(x)) + std::sqrt(x) / (1 + x)),
                    1e-13)
            << f;
    }
    struct Case {
        double f;
        int m, n;
        double probability;  // < 0: computed, strictly between 0 and 1
        double fAfter;
    };
    // The rows come in pairs around the limits: n = 150 is still computed at F = 45 and n = 151 is
    // cut off. In the last two rows F is positive but is reported back as 0.
    const Case cases[] = {
        {0, 3, 10, 1, 0},
        {-2.5, 11, 120, 1, 0},
        {95, 1, 1, 0, 95},
        {95, 11, 24, 0, 95},
        {90.5, 2, 2, 0, 90.5},
        {45, 3, 200, 0, 45},
        {45, 1, 151, 0, 45},
        {45, 1, 100, -1, 45},
        {45, 1, 150, -1, 45},
        {1e-300, 12, 131, 1, 0},  // 1 - t vanishes; the lower tail cancels to 0
        {4.9e-324, 1, 3, 1, 0},        // m F / n underflows to 0
    };
    for (const auto& c : cases) {
        double f = c.f;
        const double p = FProbability(f, c.m, c.n);
        // A negative expected value marks cases where only the size is checked: positive, so not
        // cut off, yet below 0.001.
        if (c.probability < 0) {
            EXPECT_GT(p, 0) << c.f << " " << c.n;
            EXPECT_LT(p, 1e-3) << c.f << " " << c.n;
        } else {
            EXPECT_EQ(p, c.probability) << c.f << " " << c.m << " " << c.n;
        }
        EXPECT_EQ(f, c.fAfter) << c.f;
    }
}

TEST(Numerics, SolveLinearSystemAgreesWithTheReference) {
    const auto& systems = reference().systems;
    ASSERT_EQ(systems.size(), 8u);
    // One tolerance per system in the order of the file, so a system added or moved there needs
    // this list changed as well.
    const double tolerance[] = {1e-15, 1e-15, 1e-15, 1e-14, 1e-8, 1e-13, 1e-11, 1e-6};
    for (std::size_t s = 0; s < systems.size(); ++s) {
        const auto& c = systems[s];
        std::vector<double> x;
        ASSERT_EQ(SolveLinearSystem(c.n, c.matrix, c.rhs, c.n, x), kSolved) << s;
        // The 1 + |solution| scale makes the check relative for large unknowns and absolute for
        // those near 0.
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(x[i], c.solution[i], tolerance[s] * (1 + std::abs(c.solution[i])))
                << "system " << s << " unknown " << i;
    }
}

// The Longley regression is a well-known test of least-squares accuracy, because its columns are
// nearly dependent and forming normal equations makes that worse. It must stay the last system in
// the file; the size check of 7 guards that.
TEST(Numerics, LongleyNormalEquationsKeepSevenDigitsOfTheCertifiedEstimates) {
    const auto& c = reference().systems.back();
    ASSERT_EQ(c.n, 7);
    const double certified[] = {-3482258.63459582, 15.0618722713733,  -0.358191792925910E-01,
                                -2.02022980381683, -1.03322686717359, -0.511041056535807E-01,
                                1829.15146461355};
    std::vector<double> x;
    ASSERT_EQ(SolveLinearSystem(7, c.matrix, c.rhs, 7, x), kSolved);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(x[i], certified[i], 1e-7 * std::abs(certified[i])) << "B" << i;
}

TEST(Numerics, SolveLinearSystemReportsSingularSystems) {
    struct Case {
        const char* what;
        int n, leading;
        std::vector<double> matrix;  // column order
    };
    // The cases reach different exits: the row-of-zeros test, the pivot test inside the
    // elimination, the test of the last pivot and the check of the leading dimension.
    const Case cases[] = {
        {"second row a multiple of the first", 2, 2, {1, 3, 2, 6}},
        {"a row of zeros", 3, 3, {1, 0, 2, 4, 0, 1, 3, 0, 7}},
        {"zero 1 by 1", 1, 1, {0}},
        {"zero last pivot", 3, 3, {1, 0, 1, 0, 1, 1, 1, 1, 2}},
        {"dependent columns in a wider leading dimension", 2, 31,
         [] {
             // The 9s fill the rows that must be ignored. The columns start at 0 and 31 and hold
             // (2, 4) and (1, 2), the first being twice the second.
             std::vector<double> m(62, 9);
             m[0] = 2, m[1] = 4, m[31] = 1, m[32] = 2;
             return m;
         }()},
        {"leading dimension below the order", 3, 2, std::vector<double>(9, 1)},
    };
    for (const auto& c : cases) {
        // The 42 is a marker: a singular return must leave the solution vector untouched, in size
        // as well as in value.
        std::vector<double> x{42};
        EXPECT_EQ(SolveLinearSystem(c.n, c.matrix, std::vector<double>(c.n, 1), c.leading, x),
                  kSingular)
            << c.what;
        EXPECT_EQ(x, std::vector<double>{42}) << c.what;
    }
    // The leading dimension is honoured: a 2 by 2 system inside a 31-row array.
    std::vector<double> m(62, 1e9);
    // The system is 2x + y = 3, x + 3y = 5, with the solution 0.8 and 1.4. Reading any of the 1e9
    // fillers would spoil it.
    m[0] = 2, m[1] = 1, m[31] = 1, m[32] = 3;
    std::vector<double> x;
    ASSERT_EQ(SolveLinearSystem(2, m, {3, 5}, 31, x), kSolved);
    EXPECT_NEAR(x[0], 0.8, 1e-15);
    EXPECT_NEAR(x[1], 1.4, 1e-15);
}

TEST(Numerics, SumsOfSquaresInEachMode) {
    EXPECT_EQ(SumOfFirstIntegers(12), 78);
    EXPECT_EQ(SumOfFirstSquares(12), 650);
    EXPECT_EQ(SumOfFirstSquares(0), 0);
    // The product is compared with a tolerance because the routine multiplies by a rounded 1/6.
    EXPECT_NEAR(SumOfFirstSquares(360), 360.0 * 361 * 721 / 6, 1e-6);

    const std::vector<double> hundreds{0, 100, 100, 100, 100};
    // Element 0 is 0, whose logarithm is minus infinity, so a span that started one too early
    // would show in the multiplicative sums.
    const std::vector<double> v{0, 90, 110, 100, 120};
    struct Case {
        const std::vector<double>* values;
        int first, last, mode;
        bool additive;
        double expected;
    };
    const double logs[] = {std::log(90.0), std::log(110.0), std::log(100.0)};
    const double logMean = (logs[0] + logs[1] + logs[2]) / 3;
    const Case cases[] = {
        {&hundreds, 1, 4, 1, false, 0},
        {&hundreds, 1, 4, 0, false, 0},
        {&v, 1, 3, 1, false, std::pow(std::log(0.9), 2) + std::pow(std::log(1.1), 2)},
        {&v, 1, 3, 0, false,
         std::pow(logs[0] - logMean, 2) + std::pow(logs[1] - logMean, 2) +
             std::pow(logs[2] - logMean, 2)},
        {&v, 1, 4, 0, true, 100 + 100 + 0 + 400 - 0},  // mean 105: 225+25+25+225
        {&v, 2, 4, 1, true, 110.0 * 110 + 100 * 100 + 120 * 120},
        {&v, 1, 4, 2, true, 100 + 100 + 0 + 400},
        {&hundreds, 1, 4, 2, true, 0},
    };
    const double expected4 = 225 + 25 + 25 + 225;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Case 4 takes its value from expected4, the squares about the mean 105: 15, 5, 5 and 15
        // squared add to 500. The number in its row is the sum about 100, which is 600.
        const double want = i == 4 ? expected4 : c.expected;
        EXPECT_NEAR(SumOfSquares(*c.values, c.first, c.last, c.mode, c.additive), want, 1e-12)
            << "case " << i;
    }

    // The -1 at both ends lies outside the span 1..3; a logarithm taken there would give NaN and
    // fail the two exact checks.
    std::vector<double> w{-1, 1, 2.5, 100, -1};
    LogInPlace(w, 1, 3);
    ExpInPlace(w, 1, 3);
    EXPECT_EQ(w[0], -1);
    EXPECT_EQ(w[4], -1);
    EXPECT_NEAR(w[2], 2.5, 1e-15);
    EXPECT_NEAR(w[3], 100, 1e-13);
}

TEST(Numerics, VarianceSharesAgreeWithTheReferenceTrendFit) {
    const auto& cases = reference().shares;
    ASSERT_EQ(cases.size(), 8u);
    for (const auto& c : cases) {
        SCOPED_TRACE("periods " + std::to_string(c.periods) + " additive " +
                     std::to_string(c.additive) + " first " + std::to_string(c.first));
        VarianceInputs in;
        in.periods = c.periods;
        in.additive = c.additive;
        in.firstObs = c.first;
        in.lastObs = c.last;
        in.trendCycle = &c.trend;
        in.seasonalFactors = &c.seasonal;
        in.irregular = &c.irregular;
        in.modifiedOriginal = &c.original;
        // Kept to show that a multiplicative run takes logarithms of its own copy and not of the
        // caller's trend.
        const std::vector<double> trendBefore = c.trend;
        const VarianceShares s = StationaryVarianceShares(in);
        ASSERT_FALSE(s.singular);
        ASSERT_FALSE(s.noVariance);
        // Put in the order of the table: irregular, cycle, seasonal, total.
        const double got[] = {s.irregular, s.cycle, s.seasonal, s.total};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.shares[i], 1e-9 * c.shares[i]) << i;
        // No prior factors and no trading-day squares were given, so both shares must be exactly 0
        // and the total holds three components only.
        EXPECT_EQ(s.prior, 0);
        EXPECT_EQ(s.tradingDay, 0);
        EXPECT_EQ(c.trend, trendBefore);
    }
}

TEST(Numerics, VarianceSharesOfSeriesWithoutVarianceAreZero) {
    // A constant series and one that is exactly a piecewise-linear trend leave nothing to
    // share out: every share stays 0, never a division by zero.
    for (bool additive : {false, true}) {
        for (bool ramp : {false, true}) {
            std::vector<double> trend(49, 0), seasonal(49, additive ? 0 : 100),
                irregular(49, additive ? 0 : 100);
            // The ramp climbs from 201 to 212 during the first year and then stays at 212, which
            // the constant and the first ramp of the fit can reproduce.
            for (int t = 1; t <= 48; ++t)
                trend[t] = ramp ? 200 + (t <= 12 ? t : 12) : 150;
            VarianceInputs in;
            in.additive = additive;
            in.firstObs = 1;
            in.lastObs = 48;
            in.trendCycle = &trend;
            in.seasonalFactors = &seasonal;
            in.irregular = &irregular;
            // Trend and original are the same array, so after detrending only rounding remains.
            in.modifiedOriginal = &trend;
            // A nonzero amount that would turn into a huge share if it were divided by the
            // leftover rounding; the check below expects 0.
            in.tradingDaySquares = 5;
            const VarianceShares s = StationaryVarianceShares(in);
            EXPECT_FALSE(s.singular);
            if (!additive && ramp) continue;  // the log of a ramp is not piecewise linear
            EXPECT_TRUE(s.noVariance) << additive << ramp;
            EXPECT_EQ(s.total, 0);
            EXPECT_EQ(s.tradingDay, 0);
        }
    }
}

}  // namespace
}  // namespace quorin::seasonal
