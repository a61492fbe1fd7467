// The restriction rows: the difference operator, how many rows each kind of polynomial-lag
// constraint adds, and that the rows held in a triangle make its fit obey them.
#include "estim/restriction_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estim/linear_algebra.h"
#include "kernel/console_test_util.h"

namespace quorin {
namespace {

// Checks the rows first as plain numbers, then through their effect on a solved fit. Pdl builds a
// constraint whose lags begin at place 1, and the tests pass it either to the counting and
// including calls or to a started triangle that then receives observations. GivensSolve finally
// gives coefficients that must satisfy the restrictions within rounding, whatever the observations
// say.
class RestrictionRows : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
};

// The lags run from 0 to lags - 1, so the constraint spans exactly lags coefficients. Leaving sum
// at NA means no sum row, and the zero sum_weight makes a given sum exact.
lag_constraint_type Pdl(std::int32_t degree, std::int32_t lags, bool near, bool far, double weight,
                        double sum = NA) {
    lag_constraint_type constraint;
    constraint.active = 1;
    constraint.degree = degree;
    constraint.first_lag = 0;
    constraint.last_lag = lags - 1;
    constraint.first_place = 1;
    constraint.near_end = near ? 1 : 0;
    constraint.far_end = far ? 1 : 0;
    constraint.weight = weight;
    constraint.sum = sum;
    constraint.sum_weight = 0.0;
    return constraint;
}

TEST_F(RestrictionRows, DifferenceRowHoldsAlternatingBinomials) {
    std::vector<double> row(8, 0.0);
    // Degree 2 gives the third difference 1, -3, 3, -1, laid on places 2 to 5, which are elements
    // 1 to 4 of the vector.
    DifferenceRow(2, 2, 1, 8, row.data());
    EXPECT_EQ(row, (std::vector<double>{0, 1, -3, 3, -1, 0, 0, 0}));
    // Places before the first lag coefficient are dropped, as zero coefficients.
    std::vector<double> cut(6, 0.0);
    // The four places are -1, 0, 1 and 2. The leading 1 and -3 fall outside, leaving 3 and -1 on
    // the first two coefficients.
    DifferenceRow(2, -1, 1, 6, cut.data());
    EXPECT_EQ(cut, (std::vector<double>{3, -1, 0, 0, 0, 0}));
}

TEST_F(RestrictionRows, RowCountsOfEachConstraintKind) {
    struct count_case {
        const char* what;
        lag_constraint_type constraint;
        std::int32_t rows;
    };
    // Each expected number is written as inner rows plus end rows plus the sum row. The inner part
    // is lags - degree - 1, and a weighted end adds degree + 1 rows where an exact end adds one.
    const std::vector<count_case> cases = {
        {"degree 2 over 6 lags, exact, both ends", Pdl(2, 6, true, true, 0.0), 3 + 1 + 1},
        {"the same with smoothness weight 1", Pdl(2, 6, true, true, 1.0), 3 + 3 + 3},
        {"no ends", Pdl(2, 6, false, false, 0.0), 3},
        {"near end only, weighted", Pdl(1, 4, true, false, 2.0), 2 + 2},
        {"sum target", Pdl(2, 6, false, false, 0.0, 1.0), 3 + 1},
        {"as many lags as the degree needs", Pdl(2, 3, false, false, 0.0), 0},
    };
    for (const count_case& c : cases) {
        // Starting at -1 shows that the call sets the count itself, even when the answer is 0.
        std::int32_t count = -1;
        LagConstraintRows(7, c.constraint, nullptr, true, count);
        EXPECT_EQ(count, c.rows) << c.what;
        // TriangleSize takes the number of coefficients, 6, while the other calls take 7, which
        // counts the right-hand side too.
        std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(6)));
        GivensClear(7, triangle.data());
        std::int32_t included = -1;
        LagConstraintRows(7, c.constraint, triangle.data(), false, included);
        EXPECT_EQ(included, c.rows) << c.what;
    }
}

// Exact constraints of degree 2 over six lags: whatever the data, the fitted lag
// coefficients lie on a quadratic; with a sum target of 1 they add up to 1.
TEST_F(RestrictionRows, ExactRowsHoldTheFittedLagsOnThePolynomial) {
    const std::int32_t k = 6;
    lag_constraint_type constraint = Pdl(2, 6, false, false, 0.0, 1.0);
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(k)));
    // The 7.0 is there to be overwritten: the check below would fail if the start left the
    // coefficient row alone.
    std::vector<double> coefficients(k + 1, 7.0);
    StartRestrictedTriangle(k + 1, 0, nullptr, triangle.data(), coefficients.data(), &constraint,
                            1);
    EXPECT_EQ(coefficients, std::vector<double>(k + 1, 0.0));
    for (int t = 0; t < 30; ++t) {
        std::vector<double> row(k + 1);
        // By the addition formula for sines, these six columns are combinations of one sine, one
        // cosine and a constant, so the data alone could not determine six coefficients. The exact
        // rows have to take part in the solution.
        for (int j = 0; j < k; ++j)
            row[static_cast<std::size_t>(j)] = std::sin(0.37 * t + j) + 0.1 * j;
        row[k] = std::cos(0.5 * t) + 0.2 * t;
        ASSERT_TRUE(GivensInclude(k + 1, row.data(), triangle.data(), 1.0));
    }
    std::vector<double> beta(k);
    std::int32_t empty = 0;
    GivensSolve(k, empty, triangle.data(), beta.data());
    double sum = 0;
    for (double b : beta)
        sum += b;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // The three values of s repeat the three inner difference rows, now applied to the solved
    // coefficients.
    for (int s = 0; s + 3 < k; ++s) {
        const double third = beta[s] - 3 * beta[s + 1] + 3 * beta[s + 2] - beta[s + 3];
        EXPECT_NEAR(third, 0.0, 1e-12) << s;
    }
}

TEST_F(RestrictionRows, OnlyExactRestrictionsAreIncludedAndCounted) {
    equation_work_record record;
    record.k = 2;
    restriction_row_type exact, weighted;
    // The row reads b1 - b2 = 0, with element 2 as the right-hand side. The weight of exact is
    // left at its default, which has to be 0 for the count of 1 below.
    exact.row.v[0] = 1;
    exact.row.v[1] = -1;
    exact.row.v[2] = 0;  // b1 = b2
    weighted = exact;
    weighted.weight = 5;
    record.restrictions = {exact, weighted};
    record.restriction_count = 2;
    std::int32_t rows = 0;
    CountRestrictionRows(record, rows);
    EXPECT_EQ(rows, 1);
    // Two lags of degree 1 have no inner row, so the near end alone adds one. The second
    // constraint is identical but inactive and adds nothing, which makes 1 + 1 = 2.
    record.lag_constraints.push_back(Pdl(1, 2, true, false, 0.0));
    record.lag_constraints.push_back(Pdl(1, 2, true, false, 0.0));
    record.lag_constraints.back().active = 0;
    CountRestrictionRows(record, rows);
    EXPECT_EQ(rows, 2);

    // Without the lag constraints, the triangle starts with nothing but the one exact restriction
    // in it.
    record.lag_constraints.clear();
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(2)));
    StartEquationTriangle(3, record, triangle.data());
    EXPECT_EQ(triangle[0], 0.0);   // one exact row
    EXPECT_EQ(triangle[2], -1.0);  // the weighted one was left to the caller
    for (double x : {1.0, 2.0, 3.0}) {
        // The data follow y = 2x exactly, so a free fit would give 2 and 0. Under b1 = b2 both
        // become 40/29, about 1.38, so equality can come from the restriction alone.
        std::vector<double> row = {x, 1.0, 2 * x};
        ASSERT_TRUE(GivensInclude(3, row.data(), triangle.data(), 1.0));
    }
    std::vector<double> beta(2);
    std::int32_t empty = 0;
    GivensSolve(2, empty, triangle.data(), beta.data());
    EXPECT_NEAR(beta[0], beta[1], 1e-14);
}

}  // namespace
}  // namespace quorin
