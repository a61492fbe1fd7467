// The tail probabilities: each follows its closed-form approximation to rounding, stays within
// the known error of that approximation against exact tails, and is undefined where the
// distribution is.
#include "estim/distribution_tails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kernel/engine_base.h"

namespace quorin {
namespace {

// The approximations written out afresh from their textbook forms.
double PolynomialNormalTail(double x) {
    const double a = std::fabs(x);
    const double bracket = 1.0 + 0.0498673470 * a + 0.0211410061 * a * a +
                           0.0032776263 * std::pow(a, 3) + 0.0000380036 * std::pow(a, 4) +
                           0.0000488906 * std::pow(a, 5) + 0.0000053830 * std::pow(a, 6);
    const double upper = 0.5 / std::pow(bracket, 16);
    return x >= 0 ? upper : 1.0 - upper;
}

double CubeRootFTail(int n1, int n2, double x) {
    const double e = 2.0 / (9.0 * n2);
    const double f = 2.0 / (9.0 * n1);
    const double z = (std::pow(x, 1.0 / 3.0) * (1.0 - e) - (1.0 - f)) /
                     std::sqrt(f + e * std::pow(x, 2.0 / 3.0));
    return PolynomialNormalTail(z);
}

TEST(DistributionTails, FollowTheirStatedFormulas) {
    bool defined = false;
    for (double x : {-4.0, -1.5, -0.1, 0.0, 0.3, 1.0, 2.5, 7.0}) {
        EXPECT_NEAR(NormalTail(x, defined), PolynomialNormalTail(x), 1e-14) << x;
        EXPECT_TRUE(defined);
    }
    struct f_case {
        int n1, n2;
        double x;
    };
    for (const f_case& c :
         {f_case{1, 1, 3.0}, f_case{2, 7, 0.4}, f_case{5, 30, 2.2}, f_case{40, 3, 11.0}}) {
        EXPECT_NEAR(FDistTail(c.n1, c.n2, c.x, defined), CubeRootFTail(c.n1, c.n2, c.x), 1e-14);
        EXPECT_TRUE(defined);
    }
    // t is two-sided: the F(1, n) tail at the square.
    EXPECT_NEAR(TDistTail(9, -2.1, defined), CubeRootFTail(1, 9, 2.1 * 2.1), 1e-14);
    EXPECT_TRUE(defined);
}

// Exact tails computed once with arbitrary precision (incomplete beta and gamma functions).
struct normal_case {
    double x, exact;
};
constexpr normal_case ExactNormal[] = {
    {-3, 9.986501019684e-01},    {-1.96, 9.750021048518e-01}, {-0.5, 6.914624612740e-01},
    {0, 5.000000000000e-01},     {0.5, 3.085375387260e-01},   {1, 1.586552539315e-01},
    {1.645, 4.998490553912e-02}, {1.96, 2.499789514822e-02},  {2.576, 4.997532315735e-03},
    {3, 1.349898031630e-03},     {5, 2.866515718792e-07},
};

struct t_case {
    int n;
    double x, exact, bound;
};
// The F(1, n) cube-root form is coarse for one numerator degree of freedom: a few
// thousandths.
constexpr t_case ExactT[] = {
    {1, 1.0, 5.000000000000e-01, 0.005},    {2, 2.0, 1.835034190723e-01, 0.005},
    {3, 0.5, 6.514479648482e-01, 0.005},    {5, 2.015, 1.000061723268e-01, 0.005},
    {10, 2.228, 5.001177181711e-02, 0.005}, {30, 2.042, 5.002867065620e-02, 0.005},
    {120, 1.98, 4.999207557754e-02, 0.005}, {10, -2.228, 5.001177181711e-02, 0.005},
};

struct f_exact_case {
    int n1, n2;
    double x, exact, bound;
};
// Good to a few thousandths once the denominator has three degrees of freedom; with one it
// is off by several hundredths.
constexpr f_exact_case ExactF[] = {
    {1, 1, 161.4, 5.000734813956e-02, 0.05},    {4, 3, 9.12, 4.997927188400e-02, 0.005},
    {1, 10, 4.96, 5.008765056647e-02, 0.005},   {2, 20, 3.49, 5.010493502466e-02, 0.005},
    {5, 5, 5.05, 5.000625652490e-02, 0.005},    {3, 30, 2.92, 5.012048322295e-02, 0.005},
    {10, 100, 1.93, 4.955605270495e-02, 0.005}, {8, 8, 0.5, 8.267032464563e-01, 0.005},
};

struct chi_case {
    int n;
    double x, exact, bound;
};
// Exact sums up to 30 degrees of freedom (only the normal tail's own error), Wilson and
// Hilferty to 100, Fisher's square root beyond.
constexpr chi_case ExactChiSquare[] = {
    {1, 0.5, 4.795001221870e-01, 1e-6},        {1, 3.841, 5.001368376396e-02, 1e-6},
    {2, 5.991, 5.001161502658e-02, 1e-9},      {3, 7.815, 4.999390297488e-02, 1e-6},
    {4, 1.0, 9.097959895690e-01, 1e-9},        {10, 18.307, 5.000058909140e-02, 1e-9},
    {29, 42.557, 4.999966164685e-02, 1e-6},    {30, 43.773, 4.999970778837e-02, 1e-9},
    {31, 44.985, 5.000351518861e-02, 1e-4},    {50, 67.505, 4.999836447055e-02, 1e-4},
    {100, 124.342, 5.000071576997e-02, 1e-4},  {101, 125.458, 5.000263583933e-02, 0.003},
    {200, 233.994, 5.000124935720e-02, 0.003}, {500, 450.0, 9.469403127719e-01, 0.003},
};

TEST(DistributionTails, StayWithinTheKnownErrorOfTheirApproximations) {
    bool defined = false;
    for (const normal_case& c : ExactNormal)
        EXPECT_NEAR(NormalTail(c.x, defined), c.exact, 1.5e-7) << c.x;
    for (const t_case& c : ExactT)
        EXPECT_NEAR(TDistTail(c.n, c.x, defined), c.exact, c.bound) << c.n << " " << c.x;
    for (const f_exact_case& c : ExactF)
        EXPECT_NEAR(FDistTail(c.n1, c.n2, c.x, defined), c.exact, c.bound)
            << c.n1 << " " << c.n2 << " " << c.x;
    for (const chi_case& c : ExactChiSquare)
        EXPECT_NEAR(ChiSquareTail(c.n, c.x, defined), c.exact, c.bound) << c.n << " " << c.x;
}

TEST(DistributionTails, UndefinedWhereTheDistributionIs) {
    struct undefined_case {
        const char* what;
        double value;
        bool defined;
    };
    bool d[8] = {};
    const undefined_case cases[] = {
        {"t with no degrees of freedom", TDistTail(0, 1.0, d[0]), d[0]},
        {"chi-square below 0", ChiSquareTail(3, -0.1, d[1]), d[1]},
        {"chi-square with no degrees of freedom", ChiSquareTail(0, 1.0, d[2]), d[2]},
        {"F below 0", FDistTail(2, 3, -1.0, d[3]), d[3]},
        {"F with no numerator degrees", FDistTail(0, 3, 1.0, d[4]), d[4]},
        {"F with no denominator degrees", FDistTail(2, -1, 1.0, d[5]), d[5]},
    };
    for (const undefined_case& c : cases) {
        EXPECT_FALSE(c.defined) << c.what;
        EXPECT_EQ(c.value, NA) << c.what;
    }
}

TEST(DistributionTails, ZeroIsTheWholeTail) {
    bool defined = false;
    EXPECT_EQ(ChiSquareTail(4, 0.0, defined), 1.0);
    EXPECT_TRUE(defined);
    EXPECT_EQ(FDistTail(3, 5, 0.0, defined), 1.0);
    EXPECT_TRUE(defined);
    EXPECT_EQ(TDistTail(7, 0.0, defined), 1.0);
    EXPECT_TRUE(defined);
    // Far tails stay probabilities.
    EXPECT_GE(ChiSquareTail(3, 1.0e6, defined), 0.0);
    EXPECT_LE(NormalTail(-40.0, defined), 1.0);
}

// The recipe written out independently in Python
// (tools/fixtures/gen_distribution_tail_fixtures.py), across the changes of method, far tails on
// both sides and the refused arguments. The two follow the same steps in the same doubles; 1e-12
// leaves room for another C library.
struct recipe_case {
    char distribution;
    std::int32_t n1, n2;
    double x;
    bool valid;
    double p;
};
constexpr recipe_case Recipe[] = {
#include "estim/distribution_tails_test_table.inc"
};

double RecipeTail(const recipe_case& c, bool& valid) {
    switch (c.distribution) {
        case 'N':
            return NormalTail(c.x, valid);
        case 'T':
            return TDistTail(c.n1, c.x, valid);
        case 'C':
            return ChiSquareTail(c.n1, c.x, valid);
        default:
            return FDistTail(c.n1, c.n2, c.x, valid);
    }
}

TEST(DistributionTails, FollowTheRecipeToTheLastDigits) {
    for (const recipe_case& c : Recipe) {
        bool valid = !c.valid;
        const double p = RecipeTail(c, valid);
        EXPECT_EQ(valid, c.valid) << c.distribution << " " << c.n1 << " " << c.n2 << " " << c.x;
        EXPECT_LE(std::fabs(p - c.p), 1e-12 * std::fabs(c.p))
            << c.distribution << " " << c.n1 << " " << c.n2 << " " << c.x << ": " << p
            << " against " << c.p;
        // Where no 1 - (1 - p) cancels digits the two agree to a few units in the last
        // place, which pins the short 2 pi of the even series.
        if (c.p >= 0.01) {
            EXPECT_LE(std::fabs(p - c.p), 1e-14 * c.p)
                << c.distribution << " " << c.n1 << " " << c.n2 << " " << c.x;
        }
    }
}

TEST(DistributionTails, KeepTheirExactPoints) {
    bool valid = false;
    EXPECT_EQ(NormalTail(0.0, valid), 0.5);
    EXPECT_EQ(TDistTail(10, 0.0, valid), 1.0);
    for (double x : {0.1, 1.0, 7.5, 40.0}) {
        // Two-sided: the sign of t does not matter.
        EXPECT_EQ(TDistTail(12, -x, valid), TDistTail(12, x, valid)) << x;
        // Two degrees of freedom: exp(-x/2), up to the eleven-decimal 2 pi and the rounding
        // of 1 - (1 - p), which the tail takes from its distribution function.
        const double exact = std::exp(-x / 2.0);
        EXPECT_NEAR(ChiSquareTail(2, x, valid), exact, 1e-12 * exact + 0x1p-52) << x;
    }
}

// The short series carry the normal tail's error and would pass 1 near x = 0 (by 2.6e-7 at 9
// degrees of freedom and x = 0.007, which PVALUE shows with 8 places).
TEST(DistributionTails, ChiSquareSeriesStayProbabilities) {
    bool valid = false;
    for (std::int32_t n = 1; n <= 30; ++n) {
        for (double x : {1e-12, 1e-9, 1e-6, 1e-4, 0.002, 0.007, 0.05, 0.5, 3.0, 30.0, 300.0}) {
            const double p = ChiSquareTail(n, x, valid);
            EXPECT_GE(p, 0.0) << n << " " << x;
            EXPECT_LE(p, 1.0) << n << " " << x;
        }
    }
    EXPECT_EQ(ChiSquareTail(9, 0.007, valid), 1.0);
}

TEST(DistributionTails, PowerOfSplitsThePowerOfTwo) {
    struct power_case {
        double base, exponent, expected, tolerance;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const power_case cases[] = {
        {0.0, 5.0, 0.0, 0.0},
        {0.0, -16.0, 0.0, 0.0},
        {2.0, 10.0, 1024.0, 0.0},
        {0.5, -3.0, 8.0, 0.0},
        {8.0, 0.3333333333333333, 2.0, 1e-15},
        {3.0, 2.5, 15.588457268119896, 1e-14},
        {1e300, -16.0, 0.0, 0.0},
        {10.0, 400.0, infinity, 0.0},
        {1e-5, 3.0, 1e-15, 1e-28},
    };
    for (const power_case& c : cases) {
        const double p = PowerOf(c.base, c.exponent);
        if (c.tolerance == 0.0)
            EXPECT_EQ(p, c.expected) << c.base << "^" << c.exponent;
        else
            EXPECT_NEAR(p, c.expected, c.tolerance) << c.base << "^" << c.exponent;
    }
}

TEST(ProbabilityTexts, RoundThousandthsHalvesToEven) {
    struct text_case {
        bool valid;
        double p, statistic;
        const char* text;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const text_case cases[] = {
        {true, 0.0004, 1.0, " .000"}, {true, 0.0005, 1.0, " .000"},  // 0.5 goes to the even 0
        {true, 0.0015, 1.0, " .002"},                                // 1.5 goes to the even 2
        {true, 0.0025, 1.0, " .002"}, {true, 0.007, 1.0, " .007"},
        {true, 0.042, 1.0, " .042"},  {true, 0.5, -3.0, " .500"},
        {true, 0.9985, 1.0, " .998"},  // 998.5 goes to the even 998
        {true, 0.9994, 1.0, " .999"}, {true, 1.0, 1.0, " .999"},
        {true, -0.001, 1.0, " .000"}, {true, 0.3, NA, "  N/A"},
        {false, 0.3, 1.0, "  N/A"},   {true, std::nan(""), infinity, "  N/A"},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(FormatPValue(c.valid, c.p, c.statistic), c.text) << c.p << " " << c.statistic;
}

TEST(ProbabilityTexts, ShowTheTailOfTheirDistribution) {
    struct text_case {
        std::string text;
        const char* expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const text_case cases[] = {
        {TPValueText(10, 2.228), " .048"},        {TPValueText(10, -2.228), " .048"},
        {TPValueText(10, 0.0), " .999"},          {TPValueText(0, 2.0), "  N/A"},
        {TPValueText(10, NA), "  N/A"},           {TPValueText(10, infinity), "  N/A"},
        {FPValueText(2, 20, 3.49), " .049"},      {FPValueText(2, 0, 1.0), "  N/A"},
        {FPValueText(2, 20, -1.0), "  N/A"},      {FPValueText(2, 20, NA), "  N/A"},
        {ChiSquarePValueText(1, 3.841), " .050"}, {ChiSquarePValueText(40, 100.0), " .000"},
        {ChiSquarePValueText(3, -1.0), "  N/A"},  {ChiSquarePValueText(0, 5.0), "  N/A"},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace quorin
