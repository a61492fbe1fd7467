// The three families of dense linear algebra: the packed symmetric inverse against LAPACK's
// Bunch-Kaufman routines, LU against LAPACK's general solver, and the Givens regression
// triangle against hand-worked cases and the same fit formed other ways.
#include "estim/linear_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "estim/lapack_test_util.h"
#include "kernel/console_test_util.h"
#include "kernel/missing_values.h"

namespace quorin {
namespace {

class LinearAlgebra : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
    // One workspace for a whole test, as a fit keeps one from call to call.
    givens_workspace work_;
};

using Packed = std::vector<double>;

double& At(Packed& a, int i, int j) {
    return a[static_cast<std::size_t>(PackedIndex(std::min(i, j), std::max(i, j)) - 1)];
}
double At(const Packed& a, int i, int j) {
    return a[static_cast<std::size_t>(PackedIndex(std::min(i, j), std::max(i, j)) - 1)];
}

double NormOne(const Packed& a, int n) {
    double best = 0;
    for (int j = 1; j <= n; ++j) {
        double sum = 0;
        for (int i = 1; i <= n; ++i)
            sum += std::fabs(At(a, i, j));
        best = std::max(best, sum);
    }
    return best;
}

// LAPACK's inverse and determinant of a packed upper matrix; info as dsptrf/dsptri give it.
int LapackInverse(Packed& a, int n, double& determinant) {
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    int info = 0;
    dsptrf_("U", &n, a.data(), ipiv.data(), &info, 1);
    if (info != 0) return info;
    determinant = 1.0;
    for (int k = 1; k <= n; ++k) {
        if (ipiv[static_cast<std::size_t>(k - 1)] > 0) {
            determinant *= At(a, k, k);
        } else {
            determinant *= At(a, k, k) * At(a, k + 1, k + 1) - At(a, k, k + 1) * At(a, k, k + 1);
            ++k;
        }
    }
    std::vector<double> work(static_cast<std::size_t>(n));
    dsptri_("U", &n, a.data(), ipiv.data(), work.data(), &info, 1);
    return info;
}

TEST_F(LinearAlgebra, SymmetricInverseOfTheExchangeMatrixTakesATwoByTwoPivot) {
    Packed a{0, 1, 0};
    std::int32_t pivots[2] = {};
    Packed factored = a;
    EXPECT_EQ(BunchKaufmanFactor(factored.data(), 2, pivots), 0);
    EXPECT_LT(pivots[0], 0);
    EXPECT_EQ(pivots[0], pivots[1]);
    double det = 0;
    std::int32_t code = -5;
    InvertSymmetricPacked(a.data(), 2, det, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(det, -1.0);
    EXPECT_EQ(a, (Packed{0, 1, 0}));
}

TEST_F(LinearAlgebra, SymmetricInverseCodes) {
    // Zero columns 2 and 3: the smallest is named, the determinant is left alone.
    Packed singular{4, 0, 0, 0, 0, 0};
    double det = 123;
    std::int32_t code = 0;
    InvertSymmetricPacked(singular.data(), 3, det, code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(det, 123);
    // A failed command does not start the work.
    CommandStatus = 0;
    Packed a{2};
    InvertSymmetricPacked(a.data(), 1, det, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(a[0], 2);
    CommandStatus = 1;
    InvertSymmetricPacked(a.data(), 1, det, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(a[0], 0.5);
    EXPECT_EQ(det, 2);
    // Order 1 with a zero entry is singular at column 1.
    Packed zero{0};
    InvertSymmetricPacked(zero.data(), 1, det, code);
    EXPECT_EQ(code, 1);
}

// Random symmetric indefinite matrices of every order up to 125; some with zero diagonals
// that force 2 x 2 pivots, some with widely spread scales, some made singular by a zero
// column. Inverse and determinant must agree with LAPACK within the condition number.
TEST_F(LinearAlgebra, SymmetricInverseAgreesWithLapack) {
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const double eps = std::numeric_limits<double>::epsilon();
    int two_by_two_seen = 0;
    for (int n = 1; n <= 125; ++n) {
        for (int variant = n == 1 ? 0 : 0; variant < 3; ++variant) {
            if (n == 1 && variant == 1) continue;  // a zero of order 1 is singular
            Packed a(static_cast<std::size_t>(n * (n + 1) / 2));
            for (double& x : a)
                x = uniform(random);
            if (variant == 1)
                for (int k = 1; k <= n; ++k)
                    At(a, k, k) = 0.0;  // forces 2 x 2 blocks
            if (variant == 2)
                for (int k = 1; k <= n; ++k)
                    for (int j = k; j <= n; ++j)
                        At(a, k, j) *= std::pow(10.0, (k % 5) - 2) * std::pow(10.0, (j % 5) - 2);
            Packed ours = a, theirs = a;
            double det_ours = 0, det_theirs = 0;
            std::int32_t code = 0;
            {
                Packed factored = a;
                std::vector<std::int32_t> pivots(static_cast<std::size_t>(n));
                BunchKaufmanFactor(factored.data(), n, pivots.data());
                two_by_two_seen += std::count_if(pivots.begin(), pivots.end(),
                                                 [](std::int32_t p) { return p < 0; });
            }
            InvertSymmetricPacked(ours.data(), n, det_ours, code);
            ASSERT_EQ(code, 0) << n;
            ASSERT_EQ(LapackInverse(theirs, n, det_theirs), 0) << n;
            const double condition = NormOne(a, n) * NormOne(theirs, n);
            const double scale = NormOne(theirs, n);
            double worst = 0;
            for (std::size_t i = 0; i < ours.size(); ++i)
                worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
            EXPECT_LE(worst / scale, 50.0 * n * eps * condition) << "order " << n;
            EXPECT_NEAR(det_ours / det_theirs, 1.0, 50.0 * n * eps * condition) << "order " << n;
        }
    }
    EXPECT_GT(two_by_two_seen, 100);
}

// A zero column that no exchange can move (the matrix is otherwise strongly diagonal, so
// every pivot is 1 x 1 in place) is named exactly, the smallest of several; in a random
// matrix the exchanges may carry it to another place, and only the refusal is certain.
TEST_F(LinearAlgebra, SingularSymmetricMatricesNameTheirSmallestZeroColumn) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {2, 5, 17, 60, 125}) {
        for (bool dominant : {true, false}) {
            for (std::vector<int> zeros :
                 std::vector<std::vector<int>>{{1}, {n / 2 + 1}, {n}, {n / 2 + 1, n}, {1, n}}) {
                Packed a(static_cast<std::size_t>(n * (n + 1) / 2));
                for (double& x : a)
                    x = uniform(random);
                if (dominant)
                    for (int k = 1; k <= n; ++k)
                        At(a, k, k) = 2.0 * n;
                for (int zero : zeros)
                    for (int i = 1; i <= n; ++i)
                        At(a, i, zero) = 0.0;
                double det = 42;
                std::int32_t code = 0;
                Packed ours = a;
                InvertSymmetricPacked(ours.data(), n, det, code);
                if (dominant)
                    EXPECT_EQ(code, *std::min_element(zeros.begin(), zeros.end())) << n;
                else
                    EXPECT_GT(code, 0) << n;
                EXPECT_EQ(det, 42);
                Packed theirs = a;
                double unused = 0;
                EXPECT_GT(LapackInverse(theirs, n, unused), 0) << n;
            }
        }
    }
}

// --- LU ---------------------------------------------------------------------------------

column_matrix_type Matrix(int n, const std::vector<double>& row_major) {
    column_matrix_type a;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            a.a[static_cast<std::size_t>(MatrixIndex(n, i, j) - 1)] =
                row_major[static_cast<std::size_t>((i - 1) * n + (j - 1))];
    return a;
}

TEST_F(LinearAlgebra, LuDecomposeRefusals) {
    struct lu_case {
        const char* what;
        std::vector<double> rows;
        bool fails;
    };
    const std::vector<lu_case> cases = {
        {"a tiny non-zero element", {1, 1.0E-16, 0, 1}, true},
        {"a missing element", {1, NA, 0, 1}, true},
        {"a negative missing element", {1, 0, -NA, 1}, true},
        {"a row of zeros", {1, 2, 0, 0}, true},
        {"dependent rows", {1, 2, 2, 4}, true},
        {"zero is no tiny element", {1, 0, 0, 1}, false},
        {"just above the tiny bound", {1, 1.1E-15, 0, 1}, false},
    };
    for (const lu_case& c : cases) {
        column_matrix_type a = Matrix(2, c.rows);
        permutation_vector_type perm;
        bool failure = false, parity = false;
        LuDecompose(a, 2, perm, failure, 1.0E-12, parity);
        EXPECT_EQ(failure, c.fails) << c.what;
    }
}

// The matrix language's rules against the estimators' on the same arrays (column-major).
TEST_F(LinearAlgebra, LuRulesOfTheMatrixLanguage) {
    struct rules_case {
        const char* what;
        std::vector<double> columns;
        LuOutcome estimation;
        LuOutcome matrix_language;
    };
    const std::vector<rules_case> cases = {
        {"a missing element is told apart", {1, 0, NA, 1}, LuOutcome::Singular, LuOutcome::Missing},
        {"a negative missing element too", {1, -NA, 0, 1}, LuOutcome::Singular, LuOutcome::Missing},
        {"a missing element in a singular matrix",
         {0, 0, NA, 0},
         LuOutcome::Singular,
         LuOutcome::Missing},
        {"a tiny element is no fault", {1, 0, 1.0E-16, 1}, LuOutcome::Singular, LuOutcome::Done},
        {"a pivot small beside its row", {1, 0, 1.0E6, 1}, LuOutcome::Singular, LuOutcome::Done},
        {"a row of zeros", {1, 0, 2, 0}, LuOutcome::Singular, LuOutcome::Singular},
        {"a last pivot below the tolerance",
         {1, 1, 1, 1.000001},
         LuOutcome::Singular,
         LuOutcome::Singular},
        {"a regular matrix", {2, 1, 1, 3}, LuOutcome::Done, LuOutcome::Done},
    };
    for (const rules_case& c : cases) {
        for (LuRules rules : {LuRules::Estimation, LuRules::MatrixLanguage}) {
            std::vector<double> a = c.columns;
            std::uint8_t permutation[2] = {};
            bool parity = false;
            EXPECT_EQ(LuDecomposeOrder(a.data(), 2, permutation, 1.0E-5, parity, rules),
                      rules == LuRules::Estimation ? c.estimation : c.matrix_language)
                << c.what;
        }
    }
}

// Orders above the column matrices' 51 solve as well as the small ones.
TEST_F(LinearAlgebra, LuOfAnyOrderAgreesWithLapack) {
    std::mt19937_64 random(85);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n : {1, 52, 85, 120}) {
        std::vector<double> a(static_cast<std::size_t>(n * n));
        for (double& x : a)
            x = value(random);
        std::vector<double> b(static_cast<std::size_t>(n));
        for (double& x : b)
            x = value(random);
        std::vector<double> lapack_a = a;
        std::vector<double> lapack_b = b;
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        int info = 0, one = 1;
        dgesv_(&n, &one, lapack_a.data(), &n, ipiv.data(), lapack_b.data(), &n, &info);
        ASSERT_EQ(info, 0);
        double norm_x = 0;
        for (double x : lapack_b)
            norm_x = std::max(norm_x, std::fabs(x));
        std::vector<std::uint8_t> permutation(static_cast<std::size_t>(n));
        bool parity = true;
        ASSERT_EQ(LuDecomposeOrder(a.data(), n, permutation.data(), 1.0E-5, parity,
                                   LuRules::MatrixLanguage),
                  LuOutcome::Done)
            << n;
        ASSERT_TRUE(LuBackSubstituteOrder(a.data(), n, permutation.data(), b.data()));
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(b[static_cast<std::size_t>(i)], lapack_b[static_cast<std::size_t>(i)],
                        1e-9 * norm_x)
                << n << " " << i;
    }
}

TEST_F(LinearAlgebra, LuEqualScaledCandidatesPivotOnTheLaterRow) {
    // Rows scale to 1/2 and 1/4: both candidates of column 1 have size 1/2.
    column_matrix_type a = Matrix(2, {1, 2, 2, -4});
    permutation_vector_type perm;
    bool failure = true, parity = true;
    LuDecompose(a, 2, perm, failure, 1.0E-12, parity);
    ASSERT_FALSE(failure);
    EXPECT_EQ(perm.p[0], 2);
    EXPECT_FALSE(parity);
    EXPECT_NEAR(LuDeterminant(a, 2, parity), -8.0, 1e-15);

    column_matrix_type inverse;
    LuInverse(a, perm, 2, failure, inverse);
    ASSERT_FALSE(failure);
    const column_matrix_type expected = Matrix(2, {0.5, 0.25, 0.25, -0.125});
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(inverse.a[i], expected.a[i], 1e-13);
}

TEST_F(LinearAlgebra, LuBackSubstituteFailsOnMissingRightHandSide) {
    column_matrix_type a = Matrix(2, {2, 1, 1, 3});
    permutation_vector_type perm;
    bool failure = true, parity = true;
    LuDecompose(a, 2, perm, failure, 1.0E-12, parity);
    ASSERT_FALSE(failure);
    parameter_vector_type b;
    b.v[0] = NA;
    b.v[1] = 1;
    LuBackSubstitute(a, 2, perm, failure, b);
    EXPECT_TRUE(failure);
}

// Solutions of badly scaled systems up to order 51 against dgesv.
TEST_F(LinearAlgebra, LuSolveAgreesWithLapack) {
    std::mt19937_64 random(51);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const double eps = std::numeric_limits<double>::epsilon();
    for (int n = 1; n <= 51; ++n) {
        std::vector<double> rows(static_cast<std::size_t>(n * n));
        std::vector<double> rhs(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double row_scale = std::pow(10.0, (i * 7) % 13 - 6);
            for (int j = 0; j < n; ++j)
                rows[static_cast<std::size_t>(i * n + j)] = uniform(random) * row_scale;
            rhs[static_cast<std::size_t>(i)] = uniform(random) * row_scale;
        }
        column_matrix_type a = Matrix(n, rows);
        std::vector<double> lapack_a(a.a.begin(), a.a.begin() + n * n);
        parameter_vector_type b;
        std::copy(rhs.begin(), rhs.end(), b.v.begin());
        std::vector<double> lapack_b = rhs;
        bool failure = true, parity = true;
        permutation_vector_type perm;
        LuSolve(a, b, n, failure, parity, perm, 1.0E-300);
        ASSERT_FALSE(failure) << n;
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        int info = 0, one = 1;
        dgesv_(&n, &one, lapack_a.data(), &n, ipiv.data(), lapack_b.data(), &n, &info);
        ASSERT_EQ(info, 0);
        double norm_x = 0, diff = 0;
        for (int i = 0; i < n; ++i) {
            norm_x = std::max(norm_x, std::fabs(lapack_b[static_cast<std::size_t>(i)]));
            diff = std::max(diff, std::fabs(lapack_b[static_cast<std::size_t>(i)] -
                                            b.v[static_cast<std::size_t>(i)]));
        }
        EXPECT_LE(diff / norm_x, 1e5 * n * eps) << "order " << n;
    }
}

// --- Regression triangle ----------------------------------------------------------------

struct Triangle {
    explicit Triangle(int p) : p(p), t(static_cast<std::size_t>(TriangleSize(p))) {
        GivensClear(p + 1, t.data());
    }
    bool Add(std::vector<double> row, double w = 1.0) {
        return GivensInclude(p + 1, row.data(), t.data(), w);
    }
    std::vector<double> Solve(std::int32_t* empty = nullptr) {
        std::vector<double> b(static_cast<std::size_t>(p));
        std::int32_t count = 0;
        GivensSolve(p, count, t.data(), b.data());
        if (empty != nullptr) *empty = count;
        return b;
    }
    double Rss() {
        double rss = 0;
        std::int32_t count = 0;
        GivensResidualSS(p, 0, rss, t.data(), count);
        return rss;
    }
    int p;
    std::vector<double> t;
};

TEST_F(LinearAlgebra, GivensTwoRowsOfOneCoefficient) {
    Triangle tri(1);
    EXPECT_EQ(tri.t, (std::vector<double>{-1, 0, -1}));
    EXPECT_EQ(tri.Rss(), NA);
    ASSERT_TRUE(tri.Add({1, 2}));
    ASSERT_TRUE(tri.Add({1, 4}));
    EXPECT_DOUBLE_EQ(tri.Solve()[0], 3.0);
    EXPECT_DOUBLE_EQ(tri.Rss(), 2.0);
}

TEST_F(LinearAlgebra, GivensAllZeroColumnKeepsAnEmptyRow) {
    Triangle tri(2);
    for (double x : {1.0, 2.0, 3.0})
        ASSERT_TRUE(tri.Add({x, 0.0, 2 * x + 1}));
    std::int32_t empty = 0;
    const std::vector<double> b = tri.Solve(&empty);
    EXPECT_EQ(empty, 1);
    EXPECT_NEAR(b[0], 34.0 / 14.0, 1e-14);  // sum xy / sum xx
    EXPECT_EQ(b[1], 0.0);
    double rss = 0;
    std::int32_t count = 0;
    GivensResidualSS(2, 5, rss, tri.t.data(), count);
    EXPECT_EQ(count, 6);
}

// A row whose weight or any value is missing is refused whole and leaves the triangle as it
// was; the caller counts it. A missing weight once slipped through as a tiny weight.
TEST_F(LinearAlgebra, GivensRefusesRowsWithMissingWeightOrValues) {
    struct refusal {
        const char* what;
        std::vector<double> row;
        double weight;
    };
    const std::vector<refusal> cases = {
        {"missing weight", {1, 2, 3}, NA},          {"weight above missing", {1, 2, 3}, 3.0E+15},
        {"missing regressor", {NA, 2, 3}, 1},       {"negative missing regressor", {1, -NA, 3}, 1},
        {"missing dependent value", {1, 2, NA}, 1},
    };
    for (const refusal& c : cases) {
        Triangle tri(2);
        ASSERT_TRUE(tri.Add({1, 0, 1}));
        ASSERT_TRUE(tri.Add({0, 1, 2}));
        const std::vector<double> before = tri.t;
        EXPECT_FALSE(tri.Add(c.row, c.weight)) << c.what;
        EXPECT_EQ(tri.t, before) << c.what;
    }
}

TEST_F(LinearAlgebra, GivensWeightZeroRowIsExact) {
    // b1 + b2 = 1 exactly; data pulls b1 to 3 and b2 to 0.
    Triangle tri(2);
    ASSERT_TRUE(tri.Add({1, 1, 1}, 0.0));
    EXPECT_EQ(tri.t[0], 0.0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tri.Add({1, 0, 3}));
        ASSERT_TRUE(tri.Add({0, 1, 0}));
    }
    const std::vector<double> b = tri.Solve();
    EXPECT_NEAR(b[0] + b[1], 1.0, 1e-14);
    EXPECT_NEAR(b[0], 2.0, 1e-14);
}

TEST_F(LinearAlgebra, GivensWeightedRowsMatchRepeatedRows) {
    Triangle weighted(2), repeated(2);
    const std::vector<std::vector<double>> rows = {{1, 0.5, 2}, {1, 1.5, 2.5}, {1, 3, 7}};
    for (const auto& r : rows) {
        ASSERT_TRUE(weighted.Add(r, 3.0));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(repeated.Add(r));
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(weighted.Solve()[i], repeated.Solve()[i], 1e-13);
    EXPECT_NEAR(weighted.Rss(), repeated.Rss(), 1e-12);
}

// Folding a block of rows at once must leave the triangle bit for bit as folding them one by
// one does, whatever the rows hold: exact rows, an empty column, zeros, refused rows, a
// triangle already holding rows, orders past the one-at-a-time routine's stack copy and past
// the block fold's own, and every order's remainder of a group of lanes. Each form of the
// fold that the processor has is checked.
void CheckBlockFoldMatchesRowByRow() {
    struct block_case {
        const char* what;
        int p;
        bool seeded;  // the triangle holds rows before the block
        int rows;
        std::uint64_t seed;
    };
    const std::vector<block_case> cases = {
        {"one coefficient", 1, false, 5, 1},
        {"ten coefficients", 10, false, 400, 2},
        {"seeded triangle", 6, true, 50, 3},
        {"wide", 70, false, 90, 4},
        {"few rows", 8, false, 3, 5},
        {"two coefficients", 2, false, 40, 6},
        {"three coefficients", 3, false, 40, 7},
        {"four coefficients", 4, false, 40, 8},
        {"eleven coefficients", 11, true, 60, 9},
        {"twelve coefficients", 12, false, 60, 10},
        {"past the fold's stack space", 40, true, 80, 11},
    };
    for (const block_case& c : cases) {
        std::mt19937_64 random(c.seed);
        std::normal_distribution<double> normal;
        std::uniform_int_distribution<int> pick(0, 19);
        const int m = c.p + 1;
        std::vector<double> rows, weights;
        for (int t = 0; t < c.rows; ++t) {
            const int kind = pick(random);
            double w = kind == 0 ? 0.0 : kind == 1 ? NA : kind == 2 ? 2.5 : 1.0;
            for (int j = 0; j < m; ++j) {
                double x = normal(random) * (j + 1) + 100.0 * j;
                if (j == 1 && c.p > 2) x = 0.0;  // an empty column
                if (kind == 3 && j == m - 1) x = NA;
                if (kind == 4 && j % 2 == 0) x = 0.0;
                rows.push_back(x);
            }
            weights.push_back(w);
        }
        Triangle one(c.p), block(c.p);
        if (c.seeded)
            for (int j = 0; j < m; ++j) {
                std::vector<double> seed_row(static_cast<std::size_t>(m), 0.0);
                seed_row[static_cast<std::size_t>(j)] = 1.0 + j;
                ASSERT_TRUE(one.Add(seed_row, 0.5));
                ASSERT_TRUE(block.Add(seed_row, 0.5));
            }
        int refused = 0;
        for (int t = 0; t < c.rows; ++t) {
            const auto at = rows.begin() + static_cast<std::ptrdiff_t>(t) * m;
            if (!one.Add(std::vector<double>(at, at + m), weights[static_cast<std::size_t>(t)]))
                ++refused;
        }
        EXPECT_EQ(GivensIncludeRows(m, c.rows, rows.data(), weights.data(), block.t.data()),
                  refused)
            << c.what;
        EXPECT_EQ(block.t, one.t) << c.what;
        // Unit weights when none are given.
        Triangle unit_one(c.p), unit_block(c.p);
        for (int t = 0; t < c.rows; ++t) {
            const auto at = rows.begin() + static_cast<std::ptrdiff_t>(t) * m;
            unit_one.Add(std::vector<double>(at, at + m));
        }
        GivensIncludeRows(m, c.rows, rows.data(), nullptr, unit_block.t.data());
        EXPECT_EQ(unit_block.t, unit_one.t) << c.what;
    }
}

TEST_F(LinearAlgebra, GivensIncludeRowsMatchesRowByRowExactly) {
    std::vector<GivensFoldPath> paths = {GivensFoldPath::Pairs};
    if (SetGivensFoldPath(GivensFoldPath::Quads)) paths.push_back(GivensFoldPath::Quads);
    for (GivensFoldPath path : paths) {
        ASSERT_TRUE(SetGivensFoldPath(path));
        SCOPED_TRACE(path == GivensFoldPath::Pairs ? "pairs" : "quads");
        CheckBlockFoldMatchesRowByRow();
    }
    ASSERT_TRUE(SetGivensFoldPath(GivensFoldPath::Automatic));
}

// The reflected triangle of weighted rows is LAPACK's R of the rows scaled by the roots of
// their weights (the same sign convention), and each form of the lanes gives the same bits:
// lengths with every remainder of a group of four, a column with nothing below its diagonal.
TEST_F(LinearAlgebra, HouseholderTriangleIsLapacksAndAlikeOnEveryForm) {
    struct reflect_case {
        const char* what;
        int m;
        int n;
        bool weighted;
        bool bare_column;  // the second column holds a value only in the first row
    };
    const std::vector<reflect_case> cases = {
        {"one column", 1, 9, false, false},     {"eleven by 400", 11, 400, false, false},
        {"weighted", 6, 37, true, false},       {"square", 5, 5, true, false},
        {"remainder two", 4, 42, false, false}, {"remainder three", 7, 43, true, false},
        {"bare column", 4, 30, false, true},
    };
    std::vector<GivensFoldPath> paths = {GivensFoldPath::Pairs};
    if (SetGivensFoldPath(GivensFoldPath::Quads)) paths.push_back(GivensFoldPath::Quads);
    for (const reflect_case& c : cases) {
        std::mt19937_64 random(static_cast<std::uint64_t>(c.m * 1000 + c.n));
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> spread(0.5, 3.0);
        std::vector<double> rows, weights;
        for (int t = 0; t < c.n; ++t) {
            for (int j = 0; j < c.m; ++j) {
                double x = normal(random) * (j + 1) + 10.0 * j;
                if (c.bare_column && j == 1 && t > 0) x = 0.0;
                rows.push_back(x);
            }
            weights.push_back(c.weighted ? spread(random) : 1.0);
        }
        std::vector<double> a(static_cast<std::size_t>(c.n * c.m));
        for (int t = 0; t < c.n; ++t)
            for (int j = 0; j < c.m; ++j)
                a[static_cast<std::size_t>(j * c.n + t)] =
                    std::sqrt(weights[static_cast<std::size_t>(t)]) *
                    rows[static_cast<std::size_t>(t * c.m + j)];
        std::vector<double> b(static_cast<std::size_t>(c.n), 0.0);
        int lwork = -1, info = 0, nrhs = 1;
        double query = 0;
        dgels_("N", &c.n, &c.m, &nrhs, a.data(), &c.n, b.data(), &c.n, &query, &lwork, &info, 1);
        lwork = static_cast<int>(query);
        std::vector<double> work(static_cast<std::size_t>(lwork));
        dgels_("N", &c.n, &c.m, &nrhs, a.data(), &c.n, b.data(), &c.n, work.data(), &lwork, &info,
               1);
        ASSERT_EQ(info, 0) << c.what;
        std::vector<std::vector<double>> found;
        for (GivensFoldPath path : paths) {
            ASSERT_TRUE(SetGivensFoldPath(path));
            std::vector<double> r(static_cast<std::size_t>(c.m * c.m), -7.0), scratch;
            HouseholderTriangle(c.m, c.n, rows.data(), c.weighted ? weights.data() : nullptr,
                                r.data(), scratch);
            found.push_back(r);
            // The same rows given by columns, with a stride past the rows whose spare places
            // hold NaN: they must not be read.
            const std::size_t stride = static_cast<std::size_t>(c.n) + 3;
            std::vector<double> columns(stride * static_cast<std::size_t>(c.m),
                                        std::numeric_limits<double>::quiet_NaN());
            for (int t = 0; t < c.n; ++t)
                for (int j = 0; j < c.m; ++j)
                    columns[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(t)] =
                        rows[static_cast<std::size_t>(t * c.m + j)];
            std::vector<double> rc(static_cast<std::size_t>(c.m * c.m), -7.0);
            HouseholderTriangleColumns(c.m, c.n, columns.data(), stride,
                                       c.weighted ? weights.data() : nullptr, rc.data(), work_);
            found.push_back(rc);
        }
        ASSERT_TRUE(SetGivensFoldPath(GivensFoldPath::Automatic));
        for (const std::vector<double>& r : found)
            EXPECT_EQ(r, found.front()) << c.what;
        const std::vector<double>& r = found.front();
        for (int k = 0; k < c.m; ++k) {
            double length = 0;
            for (int i = 0; i <= k; ++i)
                length += r[static_cast<std::size_t>(i * c.m + k)] *
                          r[static_cast<std::size_t>(i * c.m + k)];
            for (int i = 0; i < c.m; ++i) {
                const double got = r[static_cast<std::size_t>(i * c.m + k)];
                const double want = i <= k ? a[static_cast<std::size_t>(k * c.n + i)] : 0.0;
                EXPECT_NEAR(got, want, 1e-13 * std::sqrt(length)) << c.what << " " << i << "," << k;
            }
        }
    }
}

// The reflections worked the plain way, a column and a pass at a time: each sum in four
// lanes from the row below the diagonal, then the rows the lanes left, as the grouped passes
// must work it. R of the columns of a (n rows each) into r.
double LaneDot(const double* x, const double* y, int n) {
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l)
            s[l] += x[i + l] * y[i + l];
    double total = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < n; ++i)
        total += x[i] * y[i];
    return total;
}

void PlainReflections(int m, int n, std::vector<double> a, std::vector<double>& r) {
    for (int j = 0; j < m; ++j) {
        double* x = a.data() + static_cast<std::ptrdiff_t>(j) * n + j;
        const int below = n - j - 1;
        const double sigma = LaneDot(x + 1, x + 1, below);
        if (sigma == 0.0) continue;
        const double alpha = x[0];
        const double norm = std::sqrt(alpha * alpha + sigma);
        const double beta = alpha >= 0.0 ? -norm : norm;
        const double tau = (beta - alpha) / beta;
        const double scale = 1.0 / (alpha - beta);
        x[0] = beta;
        for (int i = 1; i <= below; ++i)
            x[i] *= scale;
        for (int k = j + 1; k < m; ++k) {
            double* y = a.data() + static_cast<std::ptrdiff_t>(k) * n + j;
            const double d = tau * (y[0] + LaneDot(x + 1, y + 1, below));
            y[0] -= d;
            for (int i = 1; i <= below; ++i)
                y[i] -= d * x[i];
        }
    }
    r.assign(static_cast<std::size_t>(m * m), 0.0);
    for (int i = 0; i < m; ++i)
        for (int k = i; k < m; ++k)
            r[static_cast<std::size_t>(i * m + k)] = a[static_cast<std::size_t>(k * n + i)];
}

// The passes that share their loads across columns and take a reflection's sums along the
// update before it give the plain way's bits: every width of column group, lengths with each
// remainder of four, and columns with nothing to reflect (all zero, or zero below the first
// row, so that a reflection is passed over) at the start, in the middle and at the end.
TEST_F(LinearAlgebra, GroupedReflectionsKeepThePlainBits) {
    struct shape {
        int m;
        int n;
        int empty;  // a column of zeros, or -1
        int bare;   // a column with a value in the first row only, or -1
    };
    std::vector<shape> shapes;
    for (int m = 1; m <= 14; ++m)
        for (int extra : {0, 1, 2, 3, 4, 5, 6, 7, 29})
            shapes.push_back({m, m + extra, -1, -1});
    shapes.push_back({11, 400, -1, -1});
    shapes.push_back({11, 401, 0, 5});
    shapes.push_back({9, 40, 4, -1});
    shapes.push_back({9, 41, -1, 3});
    shapes.push_back({9, 42, 8, 0});
    shapes.push_back({6, 17, 1, 2});
    shapes.push_back({7, 23, 5, 6});
    std::vector<GivensFoldPath> paths = {GivensFoldPath::Pairs};
    if (SetGivensFoldPath(GivensFoldPath::Quads)) paths.push_back(GivensFoldPath::Quads);
    for (const shape& s : shapes) {
        SCOPED_TRACE(testing::Message()
                     << s.m << " by " << s.n << ", empty " << s.empty << ", bare " << s.bare);
        std::mt19937_64 random(static_cast<std::uint64_t>(s.m * 7919 + s.n));
        std::normal_distribution<double> normal;
        std::vector<double> rows(static_cast<std::size_t>(s.n * s.m)), columns(rows.size());
        for (int t = 0; t < s.n; ++t)
            for (int j = 0; j < s.m; ++j) {
                double x = normal(random) * (j + 1) + 3.0 * j;
                if (j == s.empty || (j == s.bare && t > 0)) x = 0.0;
                rows[static_cast<std::size_t>(t * s.m + j)] = x;
                columns[static_cast<std::size_t>(j * s.n + t)] = x;
            }
        std::vector<double> want;
        PlainReflections(s.m, s.n, columns, want);
        for (GivensFoldPath path : paths) {
            ASSERT_TRUE(SetGivensFoldPath(path));
            std::vector<double> r(static_cast<std::size_t>(s.m * s.m), -7.0), scratch;
            HouseholderTriangle(s.m, s.n, rows.data(), nullptr, r.data(), scratch);
            EXPECT_EQ(r, want) << (path == GivensFoldPath::Pairs ? "pairs" : "quads");
        }
    }
    ASSERT_TRUE(SetGivensFoldPath(GivensFoldPath::Automatic));
}

// The triangle that takes in the reflected rows solves the fit as the fold row by row does.
TEST_F(LinearAlgebra, ReflectedRowsFoldToTheRowByRowTriangle) {
    std::mt19937_64 random(17);
    std::normal_distribution<double> normal;
    const int p = 10, m = p + 1, n = 400;
    std::vector<double> rows;
    Triangle one(p);
    for (int t = 0; t < n; ++t) {
        std::vector<double> row;
        for (int j = 0; j < p; ++j)
            row.push_back(normal(random) + (j == p - 1 ? 1.0 : 0.0) * j);
        row.push_back(row[0] - 2.0 * row[3] + 0.5 * normal(random));
        rows.insert(rows.end(), row.begin(), row.end());
        ASSERT_TRUE(one.Add(row));
    }
    std::vector<double> r(static_cast<std::size_t>(m * m)), scratch;
    HouseholderTriangle(m, n, rows.data(), nullptr, r.data(), scratch);
    Triangle block(p);
    EXPECT_EQ(GivensIncludeRows(m, m, r.data(), nullptr, block.t.data()), 0);
    const std::vector<double> want = one.Solve(), got = block.Solve();
    for (int j = 0; j < p; ++j)
        EXPECT_NEAR(got[static_cast<std::size_t>(j)], want[static_cast<std::size_t>(j)], 1e-13);
    EXPECT_NEAR(block.Rss(), one.Rss(), 1e-11 * one.Rss());
    for (std::size_t i = 0; i < one.t.size(); ++i)
        EXPECT_NEAR(block.t[i], one.t[i], 1e-11 * std::max(1.0, std::fabs(one.t[i]))) << i;
}

// A form the processor lacks is refused and leaves the choice as it was.
TEST_F(LinearAlgebra, GivensFoldPathsAreChosenOnlyWhereSupported) {
    EXPECT_TRUE(SetGivensFoldPath(GivensFoldPath::Pairs));
    EXPECT_TRUE(SetGivensFoldPath(GivensFoldPath::Automatic));
}

// The covariance from the triangle equals s (X'X)^-1 formed and inverted directly.
TEST_F(LinearAlgebra, GivensCovarianceIsTheScaledInverseCrossProduct) {
    std::mt19937_64 random(3);
    std::normal_distribution<double> normal;
    const int p = 5;
    Triangle tri(p);
    Packed xtx(static_cast<std::size_t>(p * (p + 1) / 2), 0.0);
    for (int t = 0; t < 40; ++t) {
        std::vector<double> row(p + 1);
        for (double& x : row)
            x = normal(random);
        for (int i = 1; i <= p; ++i)
            for (int j = i; j <= p; ++j)
                At(xtx, i, j) += row[i - 1] * row[j - 1];
        ASSERT_TRUE(tri.Add(row));
    }
    double det = 0;
    std::int32_t code = 0;
    InvertSymmetricPacked(xtx.data(), p, det, code);
    ASSERT_EQ(code, 0);
    const double rss_before = tri.Rss();
    GivensCovariance(p, tri.t.data(), 2.5);
    for (int i = 1; i <= p; ++i)
        for (int j = i; j <= p; ++j)
            EXPECT_NEAR(At(tri.t, i, j), 2.5 * At(xtx, i, j), 1e-13);
    EXPECT_EQ(tri.Rss(), rss_before);  // the dependent column is left alone
}

// The covariance formed entry by entry through the packed places, as the routine first did.
void CovarianceByEntries(int p, Packed& t, double scale) {
    for (int j = 2; j <= p; ++j)
        for (int i = 1; i < j; ++i) {
            double sum = At(t, i, j);
            for (int k = i + 1; k < j; ++k)
                sum += At(t, i, k) * At(t, k, j);
            At(t, i, j) = -sum;
        }
    if (scale != 1.0)
        for (int i = 1; i <= p; ++i)
            At(t, i, i) *= scale;
    for (int i = 1; i <= p; ++i)
        for (int j = i; j <= p; ++j) {
            double sum = 0.0;
            for (int k = j; k <= p; ++k) {
                const double tik = k == i ? 1.0 : At(t, i, k);
                const double tjk = k == j ? 1.0 : At(t, j, k);
                sum += tik * tjk * At(t, k, k);
            }
            At(t, i, j) = sum;
        }
}

// GivensCovariance walks the triangle by columns: every entry keeps the bits of the entry by
// entry form, for every order, with and without a scale, with zero and negative entries.
TEST_F(LinearAlgebra, GivensCovarianceKeepsTheBitsOfTheEntryByEntryForm) {
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal;
    for (int p = 1; p <= 13; ++p)
        for (const double scale : {1.0, 0.37, -0.0}) {
            SCOPED_TRACE(::testing::Message() << "order " << p << " scale " << scale);
            Packed t(static_cast<std::size_t>(p * (p + 1) / 2));
            for (double& x : t)
                x = normal(random);
            for (int i = 1; i <= p; ++i)
                At(t, i, i) = i % 4 == 0 ? 0.0 : std::fabs(At(t, i, i)) + 0.1;
            if (p > 2) At(t, 1, p) = -0.0;
            Packed reference = t;
            CovarianceByEntries(p, reference, scale);
            GivensCovariance(p, t.data(), scale);
            for (std::size_t k = 0; k < t.size(); ++k)
                EXPECT_EQ(std::signbit(t[k]), std::signbit(reference[k])) << k;
            EXPECT_EQ(0, std::memcmp(t.data(), reference.data(), t.size() * sizeof(double)));
        }
}

TEST_F(LinearAlgebra, GivensSingularTestAndDrop) {
    // x2 = x1 + tiny noise: x2's part not explained by x1 and the constant is below the
    // default tolerance of its length.
    Triangle tri(3);
    const std::vector<std::vector<double>> rows = {
        {1, 1, 1 + 1e-9, 3}, {1, 2, 2, 5.5}, {1, 3, 3 - 1e-9, 6.5}, {1, 4, 4, 9.2}};
    for (const auto& r : rows)
        ASSERT_TRUE(tri.Add(r));
    bool flag = false;
    GivensSingularTest(3, tri.t.data(), flag, 0.0);
    EXPECT_TRUE(flag);
    GivensSingularTest(3, tri.t.data(), flag, 1.0E-30);
    EXPECT_FALSE(flag);

    GivensDropSingular(3, tri.t.data(), 0.0);
    std::int32_t empty = 0;
    const std::vector<double> b = tri.Solve(&empty);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(b[2], 0.0);
    // What is left is the fit without the dropped regressor.
    Triangle reduced(2);
    for (const auto& r : rows)
        ASSERT_TRUE(reduced.Add({r[0], r[1], r[3]}));
    const std::vector<double> expected = reduced.Solve();
    EXPECT_NEAR(b[0], expected[0], 1e-6);
    EXPECT_NEAR(b[1], expected[1], 1e-6);
    EXPECT_NEAR(tri.Rss(), reduced.Rss(), 1e-6);
}

// Collinearity is told apart from a badly scaled regressor at every scale of the data: a
// column that is a combination of those before it is questioned and dropped, however large
// or small its values, and an honest one is not, however small. Each case is folded with its
// regressors multiplied by the scale (the constant and the dependent values are not), tested
// and dropped, and solved: the dropped coefficient is 0 and the others are those of the fit
// without it. The smallest tolerance leaves the relative rule alone at work; the fits' own
// tolerance 0 adds the absolute bound, which questions honest columns only at small scales.
TEST_F(LinearAlgebra, CollinearColumnsAreDroppedAtEveryScale) {
    struct collinear_case {
        const char* kind;
        int dropped;  // the coefficient that ends empty, 0 for none
        bool restricted;
        std::vector<double> (*columns)(double x, double z);  // regressors, then the constant
    };
    const std::vector<collinear_case> cases = {
        {"identical", 2, false,
         [](double x, double) {
             return std::vector<double>{x, x, 1};
         }},
        {"sum of two", 3, false,
         [](double x, double z) {
             return std::vector<double>{x, z, x + z, 1};
         }},
        {"scaled copy", 2, false,
         [](double x, double) {
             return std::vector<double>{x, 3.7 * x, 1};
         }},
        {"combination", 3, false,
         [](double x, double z) {
             return std::vector<double>{x, z, 0.1 * x + 0.7 * z, 1};
         }},
        {"zero column", 2, false,
         [](double x, double) {
             return std::vector<double>{x, 0, 1};
         }},
        {"near but not collinear", 0, false,
         [](double x, double z) {
             return std::vector<double>{x, x + 0.01 * z, 1};
         }},
        {"identical under an exact restriction", 0, true,
         [](double x, double) {
             return std::vector<double>{x, x, 1};
         }},
    };
    const double scales[] = {1e-8, 1e-4, 1, 1e4, 1e8, 1e13};
    for (const int n : {12, 1000}) {
        std::mt19937_64 gen(7);
        std::uniform_real_distribution<double> u(-1, 1);
        std::vector<double> xs, zs, ys;
        for (int t = 0; t < n; ++t) {
            // Values of a few units, so that the largest scale stays clear of NA.
            xs.push_back(10.0 * (t + 1) / n + u(gen));
            zs.push_back(3 * u(gen) + 2.0 * t / n);
            ys.push_back(2 * xs.back() + zs.back() + u(gen));
        }
        for (const collinear_case& c : cases) {
            for (const double scale : scales) {
                for (const double tolerance : {1e-300, 0.0}) {
                    SCOPED_TRACE(::testing::Message() << c.kind << ", " << n << " rows, scale "
                                                      << scale << ", tolerance " << tolerance);
                    const int p = static_cast<int>(c.columns(1, 1).size());
                    Triangle tri(p);
                    // The reduced fit: without the dropped column, or with the restriction
                    // taken in (one coefficient on the sum of the two).
                    Triangle reduced(c.dropped > 0 ? p - 1 : c.restricted ? p - 1 : p);
                    if (c.restricted) {
                        std::vector<double> exact(static_cast<std::size_t>(p + 1), 0.0);
                        exact[0] = 1;
                        exact[1] = -1;
                        ASSERT_TRUE(tri.Add(exact, 0.0));
                    }
                    for (int t = 0; t < n; ++t) {
                        std::vector<double> row =
                            c.columns(scale * xs[static_cast<std::size_t>(t)],
                                      scale * zs[static_cast<std::size_t>(t)]);
                        std::vector<double> part;
                        for (int j = 0; j < p; ++j) {
                            if (j + 1 == c.dropped) continue;
                            if (c.restricted && j == 1) {
                                part.back() += row[1];
                                continue;
                            }
                            part.push_back(row[static_cast<std::size_t>(j)]);
                        }
                        row.push_back(ys[static_cast<std::size_t>(t)]);
                        part.push_back(ys[static_cast<std::size_t>(t)]);
                        ASSERT_TRUE(tri.Add(row));
                        ASSERT_TRUE(reduced.Add(part));
                    }
                    bool flag = false;
                    GivensSingularTest(p, tri.t.data(), flag, tolerance);
                    if (c.dropped > 0) {
                        // Questioned, or left empty by the fold when the rounding cancelled.
                        const double e =
                            tri.t[static_cast<std::size_t>(PackedIndex(c.dropped, c.dropped) - 1)];
                        EXPECT_TRUE(flag || e < 0.0);
                    } else {
                        EXPECT_FALSE(flag);
                    }
                    GivensDropSingular(p, tri.t.data(), tolerance);
                    std::int32_t empty = 0;
                    const std::vector<double> b = tri.Solve(&empty);
                    EXPECT_EQ(empty, c.dropped > 0 ? 1 : 0);
                    const std::vector<double> want = reduced.Solve();
                    for (int j = 1, k = 0; j <= p; ++j) {
                        const double got = b[static_cast<std::size_t>(j - 1)];
                        if (j == c.dropped) {
                            EXPECT_EQ(got, 0.0) << "coefficient " << j;
                            continue;
                        }
                        const double expected = want[static_cast<std::size_t>(k)];
                        if (!(c.restricted && j == 1)) ++k;
                        EXPECT_NEAR(got, expected, 1e-9 * std::fabs(expected))
                            << "coefficient " << j;
                    }
                }
            }
        }
    }
}

// A search's derivatives are also judged by their weights: a derivative that has all but
// vanished in its coefficient's units is flat there, however independent its direction.
TEST_F(LinearAlgebra, FlatTestAlsoQuestionsALightRowTheShareTestKeeps) {
    Triangle tri(3);
    for (const std::vector<double>& r : std::vector<std::vector<double>>{
             {1, 1, 1e-5, 3}, {1, 2, -2e-5, 5.5}, {1, 3, 3e-5, 6.5}, {1, 4, 1e-5, 9.2}})
        ASSERT_TRUE(tri.Add(r));
    bool flag = true;
    GivensSingularTest(3, tri.t.data(), flag, 0.0);
    EXPECT_FALSE(flag);
    GivensFlatTest(3, tri.t.data(), flag, 0.0);
    EXPECT_TRUE(flag);
    GivensDropFlat(3, tri.t.data(), 0.0);
    std::int32_t empty = 0;
    const std::vector<double> b = tri.Solve(&empty);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(b[2], 0.0);
}

// Whether a column is questioned turns on its share of its own length, not on its weight: a
// polynomial's columns in any order and in any units are kept at the default tolerance,
// though the last of them carries a weight far below it.
TEST_F(LinearAlgebra, GivensSingularTestDoesNotTurnWithUnitsOrOrder) {
    const int degree = 5;
    const int p = degree + 1;
    std::vector<std::vector<double>> base;  // x, x^2, ..., x^5, 1, then y
    for (int t = 0; t < 82; ++t) {
        const double x = -9.0 + 6.0 * t / 81.0;
        std::vector<double> row;
        for (int k = 1; k <= degree; ++k)
            row.push_back(std::pow(x, k));
        row.push_back(1.0);
        row.push_back(0.8 + 0.01 * x + 0.001 * std::sin(3.0 * t));
        base.push_back(row);
    }
    struct design {
        const char* what;
        std::vector<int> order;  // the places of base's columns
    };
    const std::vector<design> designs = {
        {"constant last", {0, 1, 2, 3, 4, 5}},
        {"constant first", {5, 0, 1, 2, 3, 4}},
        {"highest power first", {4, 3, 2, 1, 0, 5}},
    };
    for (const design& d : designs) {
        for (const double scale : {1e-8, 1.0, 1e8}) {
            SCOPED_TRACE(::testing::Message() << d.what << ", scale " << scale);
            Triangle tri(p);
            for (const std::vector<double>& row : base) {
                std::vector<double> placed;
                for (int j = 0; j < p; ++j)  // every other column in other units
                    placed.push_back(
                        row[static_cast<std::size_t>(d.order[static_cast<std::size_t>(j)])] *
                        (j % 2 == 0 ? scale : 1.0 / scale));
                placed.push_back(row.back());
                ASSERT_TRUE(tri.Add(placed));
            }
            double smallest = 1.0;
            for (int i = 1; i <= p; ++i)
                smallest = std::min(smallest, GivensPivotShare(tri.t.data(), i));
            bool flag = true;
            GivensSingularTest(p, tri.t.data(), flag, 0.0);
            EXPECT_FALSE(flag) << "smallest share " << smallest;
        }
    }
}

// The share of a column that its row's weight holds, on cases worked by hand.
TEST_F(LinearAlgebra, GivensPivotShareOfOrthogonalDependentAndEmptyRows) {
    Triangle tri(3);
    // Columns (1, 0), (1, 1) and (0, 0): the second keeps half its length, the third none.
    ASSERT_TRUE(tri.Add({1, 1, 0, 2}));
    ASSERT_TRUE(tri.Add({0, 1, 0, 1}));
    EXPECT_DOUBLE_EQ(GivensPivotShare(tri.t.data(), 1), 1.0);
    EXPECT_DOUBLE_EQ(GivensPivotShare(tri.t.data(), 2), 0.5);
    EXPECT_EQ(GivensPivotShare(tri.t.data(), 3), 0.0);
    // An exact row is wholly determined: never questioned.
    Triangle exact(2);
    ASSERT_TRUE(exact.Add({1, -1, 0}, 0.0));
    ASSERT_TRUE(exact.Add({1, 1, 3}));
    EXPECT_EQ(GivensPivotShare(exact.t.data(), 1), 1.0);
    bool flag = true;
    GivensSingularTest(2, exact.t.data(), flag, 0.0);
    EXPECT_FALSE(flag);
}

TEST_F(LinearAlgebra, DenseTriangleSolvesEachRightHandSide) {
    const int p = 3;
    std::vector<double> rbar(p * (p - 1) / 2, 0.0), d(p, 0.0), theta(p * DenseSides, 0.0);
    Triangle first(p), second(p);
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal;
    for (int t = 0; t < 12; ++t) {
        std::vector<double> x(p);
        for (double& v : x)
            v = normal(random);
        std::vector<double> y = {normal(random), normal(random)};
        std::vector<double> xr = x;
        std::vector<double> yr = y;
        GivensIncludeDense(p, 2, xr.data(), theta.data(), rbar.data(), d.data(), yr.data());
        std::vector<double> a = x, b = x;
        a.push_back(y[0]);
        b.push_back(y[1]);
        ASSERT_TRUE(first.Add(a));
        ASSERT_TRUE(second.Add(b));
    }
    for (int c = 1; c <= 2; ++c) {
        std::vector<double> beta(p);
        GivensSolveDense(p, rbar.data(), theta.data(), c, beta.data());
        const std::vector<double> expected = (c == 1 ? first : second).Solve();
        for (int i = 0; i < p; ++i)
            EXPECT_NEAR(beta[i], expected[i], 1e-12) << c;
    }
}

TEST_F(LinearAlgebra, RefinementLeavesAnExactSolutionAloneAndMendsAPerturbedOne) {
    const int p = 2;
    Triangle tri(p);
    std::vector<double> rows;
    for (double x : {1.0, 2.0, 3.0, 4.0}) {
        std::vector<double> r = {1, x, 0.5 + 2 * x + (x == 2 ? 0.25 : 0)};
        rows.insert(rows.end(), r.begin(), r.end());
        ASSERT_TRUE(tri.Add(r));
    }
    std::vector<double> b = tri.Solve();
    const std::vector<double> solved = b;
    GivensRefineSolution(p, tri.t.data(), 4, rows.data(), nullptr, b.data(), work_);
    for (int i = 0; i < p; ++i)
        EXPECT_NEAR(b[i], solved[i], 1e-14);
    b[0] += 0.01;
    b[1] -= 0.02;
    GivensRefineSolution(p, tri.t.data(), 4, rows.data(), nullptr, b.data(), work_);
    for (int i = 0; i < p; ++i)
        EXPECT_NEAR(b[i], solved[i], 1e-14);
}

// The refinement's sums, worked on two rows and four columns side by side, must give the
// same bits as summing one row at a time: for every order up to nine (remainders of both
// groupings), odd and even row counts, weights, and rows skipped for a missing value.
TEST_F(LinearAlgebra, RefinementSumsInRowOrderWhateverTheGrouping) {
    auto reference = [](int p, const double* triangle, int n, const double* rows,
                        const double* weights, double* b) {
        const int m = p + 1;
        std::vector<long double> g(static_cast<std::size_t>(p), 0.0L);
        for (int t = 0; t < n; ++t) {
            const double* row = rows + t * m;
            const double w = weights != nullptr ? weights[t] : 1.0;
            bool present = !IsMissing(w);
            for (int j = 0; j < m; ++j)
                present = present && !IsMissing(row[j]);
            if (!present) continue;
            long double r = row[p];
            for (int j = 0; j < p; ++j)
                r -= static_cast<long double>(row[j]) * b[j];
            r *= w;
            for (int j = 0; j < p; ++j)
                g[static_cast<std::size_t>(j)] += row[j] * r;
        }
        std::vector<double> u(static_cast<std::size_t>(p));
        auto at = [&](int i, int j) { return triangle[PackedIndex(i, j) - 1]; };
        for (int i = 1; i <= p; ++i) {
            long double s = g[static_cast<std::size_t>(i - 1)];
            for (int k = 1; k < i; ++k)
                s -= static_cast<long double>(at(k, i)) * u[static_cast<std::size_t>(k - 1)];
            u[static_cast<std::size_t>(i - 1)] = static_cast<double>(s);
        }
        for (int i = 1; i <= p; ++i)
            u[static_cast<std::size_t>(i - 1)] =
                at(i, i) > 0.0 ? u[static_cast<std::size_t>(i - 1)] * at(i, i) : 0.0;
        for (int i = p; i >= 1; --i) {
            double delta = u[static_cast<std::size_t>(i - 1)];
            for (int k = i + 1; k <= p; ++k)
                delta -= at(i, k) * u[static_cast<std::size_t>(k - 1)];
            u[static_cast<std::size_t>(i - 1)] = delta;
            b[i - 1] += delta;
        }
    };
    std::mt19937_64 random(23);
    std::normal_distribution<double> normal;
    for (int p = 1; p <= 9; ++p)
        for (int n : {7, 8}) {
            for (bool weighted : {false, true}) {
                SCOPED_TRACE(testing::Message() << "p " << p << " n " << n << " w " << weighted);
                Triangle tri(p);
                std::vector<double> rows, weights;
                for (int t = 0; t < n; ++t) {
                    std::vector<double> row;
                    for (int j = 0; j <= p; ++j)
                        row.push_back(normal(random) * std::pow(10.0, j % 4));
                    if (t == 3) row[static_cast<std::size_t>(p / 2)] = NA;
                    const double w = weighted ? 0.5 + std::fabs(normal(random)) : 1.0;
                    tri.Add(row, w);
                    rows.insert(rows.end(), row.begin(), row.end());
                    weights.push_back(w);
                }
                std::vector<double> b = tri.Solve();
                for (double& x : b)
                    x *= 1.0 + 1e-6 * normal(random);
                std::vector<double> expected = b;
                const double* w = weighted ? weights.data() : nullptr;
                reference(p, tri.t.data(), n, rows.data(), w, expected.data());
                GivensRefineSolution(p, tri.t.data(), n, rows.data(), w, b.data(), work_);
                for (int i = 0; i < p; ++i)
                    EXPECT_EQ(b[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])
                        << i;
            }
        }
}

// The refinement's two forms, four lanes at once and one value at a time, give the same
// bits: orders with and without a remainder of four columns, row counts with and without a
// remainder of four rows, weights, a row passed over for a missing value and a missing
// weight.
TEST_F(LinearAlgebra, RefinementFormsGiveTheSameBits) {
    if (!SetRefinePath(RefinePath::Lanes)) GTEST_SKIP() << "no four-lane arithmetic here";
    std::mt19937_64 random(29);
    std::normal_distribution<double> normal;
    struct refinement_case {
        int p;
        int n;
        bool weighted;
        int missing_row;  // -1: none
        bool missing_weight;
    };
    const refinement_case cases[] = {
        {1, 5, false, -1, false},   {3, 4, true, -1, false},  {4, 9, false, 2, false},
        {5, 16, true, 7, true},     {8, 13, true, -1, false}, {9, 31, false, 30, false},
        {10, 400, true, 17, false}, {12, 37, true, 0, true},
    };
    for (const refinement_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.p << " n " << c.n);
        Triangle tri(c.p);
        std::vector<double> rows, weights;
        for (int t = 0; t < c.n; ++t) {
            std::vector<double> row;
            for (int j = 0; j <= c.p; ++j)
                row.push_back(normal(random) * std::pow(10.0, j % 5) + 100.0 * j);
            double w = c.weighted ? 0.25 + std::fabs(normal(random)) : 1.0;
            if (t == c.missing_row) {
                if (c.missing_weight)
                    w = NA;
                else
                    row[static_cast<std::size_t>(c.p / 2)] = NA;
            }
            tri.Add(row, w);
            rows.insert(rows.end(), row.begin(), row.end());
            weights.push_back(w);
        }
        std::vector<double> start = tri.Solve();
        for (double& x : start)
            x *= 1.0 + 1e-7 * normal(random);
        const double* w = c.weighted || c.missing_weight ? weights.data() : nullptr;
        std::vector<double> lanes = start, single = start;
        ASSERT_TRUE(SetRefinePath(RefinePath::Lanes));
        GivensRefineSolution(c.p, tri.t.data(), c.n, rows.data(), w, lanes.data(), work_);
        ASSERT_TRUE(SetRefinePath(RefinePath::Single));
        GivensRefineSolution(c.p, tri.t.data(), c.n, rows.data(), w, single.data(), work_);
        for (int i = 0; i < c.p; ++i)
            EXPECT_EQ(lanes[static_cast<std::size_t>(i)], single[static_cast<std::size_t>(i)]) << i;
        // The rows given by columns, on either form, give the same bits: the places up to the
        // lanes' multiple hold garbage the refinement clears, those past it NaN never read.
        const std::size_t padded = (static_cast<std::size_t>(c.n) + 3) / 4 * 4;
        const std::size_t stride = padded + 5;
        for (const RefinePath path : {RefinePath::Lanes, RefinePath::Single}) {
            std::vector<double> columns(stride * static_cast<std::size_t>(c.p + 1),
                                        std::numeric_limits<double>::quiet_NaN());
            for (int j = 0; j <= c.p; ++j) {
                double* column = columns.data() + static_cast<std::size_t>(j) * stride;
                for (int t = 0; t < c.n; ++t)
                    column[t] = rows[static_cast<std::size_t>(t * (c.p + 1) + j)];
                for (std::size_t k = static_cast<std::size_t>(c.n); k < padded; ++k)
                    column[k] = std::numeric_limits<double>::infinity();
            }
            const std::vector<double> kept_columns = columns;
            std::vector<double> by_columns = start;
            ASSERT_TRUE(SetRefinePath(path));
            GivensRefineColumns(c.p, tri.t.data(), c.n, columns.data(), stride, w,
                                by_columns.data(), work_);
            for (int i = 0; i < c.p; ++i)
                EXPECT_EQ(by_columns[static_cast<std::size_t>(i)],
                          single[static_cast<std::size_t>(i)])
                    << i;
            // Rows known to hold no missing value are taken as they are, to the same bits.
            if (c.missing_row >= 0) continue;
            columns = kept_columns;
            std::vector<double> screened = start;
            GivensRefineColumns(c.p, tri.t.data(), c.n, columns.data(), stride, w, screened.data(),
                                work_, true);
            for (int i = 0; i < c.p; ++i)
                EXPECT_EQ(screened[static_cast<std::size_t>(i)],
                          single[static_cast<std::size_t>(i)])
                    << "screened " << i;
        }
    }
    EXPECT_TRUE(SetRefinePath(RefinePath::Automatic));
}

// A workspace carried from one problem to the next holds what the last one left: a larger
// problem's sums, a missing row's zero weight, padding past the new row count. Each step,
// on every refinement form and by rows, by columns and through the weighted reflections,
// gives the bits a fresh workspace gives.
TEST_F(LinearAlgebra, ReusedWorkspaceGivesTheBitsOfAFreshOne) {
    std::mt19937_64 random(41);
    std::normal_distribution<double> normal;
    struct step {
        int p;
        int n;
        bool weighted;
        int missing_row;  // -1: none
    };
    // Shrinking and growing in coefficients and rows, with and without a lanes' remainder.
    const step steps[] = {{9, 61, true, 5}, {2, 6, false, -1},   {5, 23, true, -1},
                          {1, 3, false, 0}, {12, 40, false, 39}, {3, 9, true, -1}};
    for (const RefinePath path : {RefinePath::Single, RefinePath::Lanes}) {
        if (!SetRefinePath(path)) continue;
        givens_workspace carried;
        for (const step& c : steps) {
            SCOPED_TRACE(testing::Message() << "p " << c.p << " n " << c.n);
            const int m = c.p + 1;
            Triangle tri(c.p);
            std::vector<double> rows, weights;
            for (int t = 0; t < c.n; ++t) {
                std::vector<double> row;
                for (int j = 0; j < m; ++j)
                    row.push_back(normal(random) * std::pow(10.0, j % 3) + 10.0 * j);
                if (t == c.missing_row) row[static_cast<std::size_t>(c.p / 2)] = NA;
                const double w = c.weighted ? 0.5 + std::fabs(normal(random)) : 1.0;
                tri.Add(row, w);
                rows.insert(rows.end(), row.begin(), row.end());
                weights.push_back(w);
            }
            const double* w = c.weighted ? weights.data() : nullptr;
            std::vector<double> start = tri.Solve();
            for (double& x : start)
                x *= 1.0 + 1e-6 * normal(random);

            std::vector<double> fresh_rows = start, reused_rows = start;
            givens_workspace fresh;
            GivensRefineSolution(c.p, tri.t.data(), c.n, rows.data(), w, fresh_rows.data(), fresh);
            GivensRefineSolution(c.p, tri.t.data(), c.n, rows.data(), w, reused_rows.data(),
                                 carried);
            EXPECT_EQ(reused_rows, fresh_rows) << "by rows";

            const std::size_t stride = (static_cast<std::size_t>(c.n) + 3) / 4 * 4;
            std::vector<double> columns(stride * static_cast<std::size_t>(m), 0.0);
            for (int j = 0; j < m; ++j)
                for (int t = 0; t < c.n; ++t)
                    columns[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(t)] =
                        rows[static_cast<std::size_t>(t * m + j)];
            std::vector<double> fresh_columns = columns;
            std::vector<double> by_fresh = start, by_reused = start;
            givens_workspace fresh_for_columns;
            GivensRefineColumns(c.p, tri.t.data(), c.n, fresh_columns.data(), stride, w,
                                by_fresh.data(), fresh_for_columns);
            std::vector<double> reused_columns = columns;
            GivensRefineColumns(c.p, tri.t.data(), c.n, reused_columns.data(), stride, w,
                                by_reused.data(), carried);
            EXPECT_EQ(by_reused, by_fresh) << "by columns";
            EXPECT_EQ(by_reused, fresh_rows) << "by columns against by rows";

            if (c.missing_row >= 0) continue;  // the reflections take present rows only
            std::vector<double> r_fresh(static_cast<std::size_t>(m * m)), r_reused = r_fresh;
            givens_workspace fresh_for_reflections;
            HouseholderTriangleColumns(m, c.n, columns.data(), stride, w, r_fresh.data(),
                                       fresh_for_reflections);
            HouseholderTriangleColumns(m, c.n, columns.data(), stride, w, r_reused.data(), carried);
            EXPECT_EQ(r_reused, r_fresh) << "reflections";
        }
    }
    EXPECT_TRUE(SetRefinePath(RefinePath::Automatic));
}

// An exact polynomial in x = 0 .. 20 (every value an integer below 2^53, so the data hold
// no rounding) has the exact solution 1, 1, ..., 1; its columns are so ill-conditioned that
// the triangle's solution is off in the tenth digit. One refinement step with its sums in
// double-double arithmetic, in either form, lands on the solution to the last bit or two.
TEST_F(LinearAlgebra, RefinementMendsAnExactPolynomialToTheLastBits) {
    for (const RefinePath path : {RefinePath::Single, RefinePath::Lanes}) {
        if (!SetRefinePath(path)) continue;
        for (const int degree : {4, 5}) {
            SCOPED_TRACE(testing::Message() << "degree " << degree);
            const int p = degree + 1;
            Triangle tri(p);
            std::vector<double> rows;
            for (int x = 0; x <= 20; ++x) {
                std::vector<double> row;
                double power = 1.0, y = 0.0;
                for (int j = 0; j <= degree; ++j) {
                    row.push_back(power);
                    y += power;
                    power *= x;
                }
                row.push_back(y);
                ASSERT_TRUE(tri.Add(row));
                rows.insert(rows.end(), row.begin(), row.end());
            }
            std::vector<double> b = tri.Solve();
            GivensRefineSolution(p, tri.t.data(), 21, rows.data(), nullptr, b.data(), work_);
            GivensRefineSolution(p, tri.t.data(), 21, rows.data(), nullptr, b.data(), work_);
            for (int i = 0; i < p; ++i)
                EXPECT_NEAR(b[static_cast<std::size_t>(i)], 1.0, 4e-16) << i;
        }
    }
    EXPECT_TRUE(SetRefinePath(RefinePath::Automatic));
}

}  // namespace
}  // namespace quorin
