// The stage solves of a system fill one solution kept from equation to equation: each answer
// must be the one a fresh solution gives, bit for bit, whatever the last equation left in it.
#include "estim/system_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "estim/linear_algebra.h"

namespace quorin {
namespace {

constexpr std::size_t Rows = 12;

// Columns of made-up data, one after another in values; with singular, the last column is
// zero, so that every matrix of products with it is singular.
stage_columns MakeColumns(std::vector<double>& values, int count, double seed, bool singular) {
    values.assign(static_cast<std::size_t>(count) * Rows, 0.0);
    stage_columns columns;
    for (int c = 0; c < count; ++c) {
        const std::span<double> column(values.data() + static_cast<std::size_t>(c) * Rows, Rows);
        for (std::size_t r = 0; r < Rows; ++r)
            column[r] = singular && c == count - 1
                            ? 0.0
                            : std::sin(seed + (0.7 + 0.37 * c) * static_cast<double>(r)) + 0.1 * c;
        columns.push_back(column);
    }
    return columns;
}

enum class solve_kind { LeastSquares, TwoStage };

struct solve_step {
    solve_kind kind;
    int k;            // regressors
    int instruments;  // K, for the two-stage solve
    bool singular;
};

// One equation's solve into the solution given.
void Solve(const solve_step& step, double seed, stage_solution& out) {
    std::vector<double> x_values, y_values, z_values;
    const stage_columns x = MakeColumns(x_values, step.k, seed, step.singular);
    const stage_columns y = MakeColumns(y_values, 1, seed + 0.5, false);
    if (step.kind == solve_kind::LeastSquares) {
        std::vector<double> xx, xy;
        ASSERT_TRUE(PackedMoments(x, xx));
        ASSERT_TRUE(CrossProducts(x, y[0], xy));
        LeastSquaresSolve(xx, xy, step.k, 1e-12, out);
        return;
    }
    const stage_columns z = MakeColumns(z_values, step.instruments, seed + 0.25, false);
    std::vector<double> w, zx, zy;
    ASSERT_TRUE(PackedMoments(z, w));
    double determinant = 0.0;
    std::int32_t code = 0;
    InvertSymmetricPacked(w.data(), step.instruments, determinant, code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(CrossProducts(z, x, zx));
    ASSERT_TRUE(CrossProducts(z, y[0], zy));
    TwoStageSolve(w, step.instruments, zx, zy, step.k, 1e-12, out);
}

TEST(SystemStages, ASolutionKeptFromEquationToEquationAnswersAsAFreshOne) {
    // Larger, smaller and larger again; a failure between successes; both kinds in turn.
    const solve_step steps[] = {
        {solve_kind::LeastSquares, 4, 0, false}, {solve_kind::LeastSquares, 2, 0, false},
        {solve_kind::TwoStage, 3, 6, false},     {solve_kind::TwoStage, 5, 7, false},
        {solve_kind::TwoStage, 2, 4, false},     {solve_kind::TwoStage, 3, 6, true},
        {solve_kind::LeastSquares, 3, 0, false}, {solve_kind::LeastSquares, 4, 0, true},
        {solve_kind::TwoStage, 4, 8, false},
    };
    stage_solution kept;
    double seed = 0.0;
    for (const solve_step& step : steps) {
        seed += 1.0;
        SCOPED_TRACE(testing::Message() << "k " << step.k << ", K " << step.instruments
                                        << (step.singular ? ", singular" : ""));
        stage_solution fresh;
        Solve(step, seed, fresh);
        Solve(step, seed, kept);
        EXPECT_EQ(kept.ok, !step.singular);
        EXPECT_EQ(kept.ok, fresh.ok);
        if (!fresh.ok) continue;
        EXPECT_EQ(kept.coefficients, fresh.coefficients);
        EXPECT_EQ(kept.inverse, fresh.inverse);
        EXPECT_EQ(kept.weighted, fresh.weighted);
        EXPECT_EQ(kept.coefficients.size(), static_cast<std::size_t>(step.k));
    }
}

TEST(SystemStages, PackedTimesSizesItsAnswerToTheVector) {
    // The inverse of diag(2, 4) packed, times (1, 1); the answer held three values before.
    const std::vector<double> inverse = {0.5, 0.0, 0.25};
    std::vector<double> b = {9.0, 9.0, 9.0};
    PackedTimes(inverse, {1.0, 1.0}, b);
    EXPECT_EQ(b, (std::vector<double>{0.5, 0.25}));
}

}  // namespace
}  // namespace quorin
