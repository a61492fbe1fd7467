// The least-squares driver under the estimators: a problem's constraint rows, then its data
// rows (read from columns over a range of periods, from spans of values, or handed over
// ready-made), then its ridge and prior rows, folded into a regression triangle; its singular
// columns dropped, the coefficients solved and refined, as the problem's rules say. It prints
// nothing and reads no global; what the fold left out and what the caller must tell come
// back in the solution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "estim/equation_record.h"
#include "estim/linear_algebra.h"
#include "kernel/engine_base.h"

namespace quorin {

// A column of values read by period: period t at values[t + shift]; before the first place
// the column reads before_start, past the last (or with no values) NA.
struct ls_column {
    const double* values = nullptr;
    std::int64_t size = 0;
    std::int64_t shift = 0;
    double before_start = NA;
    double At(std::int32_t t) const;
};

// Which data rows are left out of the fold. Every row left out is counted.
enum class missing_row_rule : std::uint8_t {
    // A value or weight that is not a number strictly inside (-NA, NA): NaN leaves the row
    // out as well.
    NotPresent,
    // A value or weight of magnitude NA or more, a weight not above 0 (such a row carries
    // nothing, and a weight of 0 would make it exact), or a row the fold refuses.
    MissingOrNonPositiveWeight,
    // Only a row the fold refuses (a value or weight of magnitude NA or more).
    FoldRefuses,
    // A value of magnitude NA or more, or a weight missing or below 0; a weight of 0 makes
    // the row exact, and a value below 1/NA in size is taken as 0 (rounding left over from
    // the data's making).
    MissingOrNegativeWeight,
};

// How the data rows reach the triangle. Every form gives the bits of the fold row by row,
// save Reflections, which is used only where no decision could come out otherwise.
enum class fold_rule : std::uint8_t {
    RowByRow,  // one row at a time; after_row sees the triangle after each
    Block,     // every admitted row at once, the rows the fold refuses kept for refinement
    // Spans only: Householder reflections of the columns where the triangle holds no exact
    // row, every weight is positive and every pivot is well clear of the collinearity
    // bounds; else Block.
    Reflections,
};

// What is done with a column that is a combination of those before it.
enum class singular_rule : std::uint8_t {
    Keep,
    // A column whose part not explained by the earlier ones has a sum of squares below 1e-14
    // of its own (summed over the data rows folded) is emptied and folded back.
    DropScaledBySquares,
    // GivensSingularTest, and when it questions a row GivensDropSingular, both at
    // singular_tolerance.
    GivensTest,
    // Questioned at singular_tolerance but not at 1e-8: kept, and the solution says the
    // regressors are nearly collinear; questioned at 1e-8 too: dropped at singular_tolerance.
    WarnOrDrop,
};

enum class collinearity : std::uint8_t { None, Warned, Dropped };

// How the prior rows are weighted.
enum class prior_rule : std::uint8_t {
    Given,  // by prior_weights
    // prior_weights are tightnesses t: weight s2 / t^2, s2 the residual variance of the data
    // and ridge rows (rss over rows - k - prior_df_less, less the places without weight). A
    // row whose weight cannot be formed is left out and counted.
    TightnessOverResidualVariance,
};

enum class refine_rule : std::uint8_t {
    None,
    Unweighted,  // one step over the rows folded, as if every weight were 1
    Weighted,    // one step over the rows folded, with their weights
    // Weighted, and where no place is empty the covariance factor of an ill-conditioned
    // triangle formed again from the rows taken through its inverse.
    WeightedWithFactor,
};

struct least_squares_problem {
    std::int32_t k = 0;  // coefficients; a row holds k regressors, then the dependent value

    // The data rows. With columns (k + 1 of them), rows first .. last, weighted by the
    // weight column if there is one (else 1). With spans (k + 1 of them), the row_count rows
    // of spans[j][r], weighted by span_weights (null: 1). Otherwise the row_count rows of
    // rows (row-major), weighted by row_weights (empty: 1).
    std::vector<ls_column> columns;
    std::int32_t first = 1;
    std::int32_t last = 0;
    const ls_column* weights = nullptr;
    std::span<const double* const> spans;
    const double* span_weights = nullptr;
    std::span<const double> rows;
    std::int32_t row_count = 0;
    std::span<const double> row_weights;
    fold_rule fold = fold_rule::RowByRow;
    // RowByRow only: called after each data row, folded or left out, with the row's place,
    // the rows left out so far and the triangle.
    std::function<void(std::int32_t row, std::int32_t missing, const std::vector<double>& triangle)>
        after_row;
    // More data rows left out than this: the solution stops after the data rows
    // (too_many_missing), or with limit_counts_priors after the prior rows, the prior rows
    // left out counted too.
    std::int32_t missing_limit = std::numeric_limits<std::int32_t>::max();
    bool limit_counts_priors = false;

    // The rows the triangle starts from: the active polynomial-lag constraints, then the
    // exact restrictions (the weighted ones are left to the caller).
    std::span<const lag_constraint_type> constraints;
    std::span<const restriction_row_type> restrictions;

    // With ridge > 0, one row sqrt(ridge) e_i for each coefficient, weight 1, after the data.
    double ridge = 0.0;
    // Rows folded after the data and ridge rows (row-major, k + 1 values each), each with its
    // weight as the prior rule says; a row whose weight is missing, or that the fold refuses,
    // is left out and counted apart.
    std::span<const double> prior_rows;
    std::span<const double> prior_weights;
    prior_rule priors = prior_rule::Given;
    std::int32_t prior_df_less = 0;
    // With more data rows than coefficients only: else too_few_rows and no solution.
    bool need_more_rows = false;

    missing_row_rule missing = missing_row_rule::NotPresent;
    singular_rule singular = singular_rule::Keep;
    double singular_tolerance = 0.0;
    refine_rule refine = refine_rule::None;
    // The solution hands back the rows folded (data rows, then prior rows) and their weights.
    bool keep_rows = false;
    // Diagonal entries below 0 (dropped or never reached columns) are set to 0 at the end.
    bool zero_negative_pivots = false;
    // ssr, tss and r2 of the data rows, about the solution.
    bool fit_sums = false;
    // The sums of sqrt(w) x of each column over the data rows folded.
    bool column_sums = false;
};

struct least_squares_solution {
    std::vector<double> coefficients;  // k values
    std::vector<double> triangle;      // order k + 1
    std::int32_t rows = 0;             // data rows folded
    std::int32_t missing = 0;          // data rows left out
    // The places of the data rows left out: t - first, or the index of a given row.
    std::vector<std::int32_t> left_out;
    std::int32_t prior_missing = 0;  // prior rows left out
    std::int32_t held = 0;           // places held by exact rows before any data row
    std::int32_t dropped = 0;        // places with no weight left after the solution
    std::int32_t empty = 0;          // places the solution left empty
    collinearity collinear = collinearity::None;
    bool too_many_missing = false;  // past missing_limit: nothing solved
    bool too_few_rows = false;      // need_more_rows unmet: nothing solved
    // The degrees of freedom before the places without weight: data rows - k - prior rows
    // left out. residual_df is GivensResidualSS's count of them after the data and ridge
    // rows, prior_residual_df after the prior rows (0 without any).
    std::int32_t df = 0;
    std::int32_t residual_df = 0;
    std::int32_t prior_residual_df = 0;
    std::vector<double> kept_rows;  // with keep_rows: row-major, k + 1 values each
    std::vector<double> kept_weights;
    std::vector<double> column_sums;  // with column_sums: k + 1 values
    double ssr = NA;
    double tss = NA;
    double r2 = NA;
};

// The memory the driver works in, owned by a caller that solves many problems and kept from
// one to the next, so that a solution allocates little once the first has sized it. One
// call at a time uses it; its contents between calls mean nothing.
struct least_squares_workspace {
    std::vector<double> row;
    std::vector<double> columns, column_weights;  // the spans' rows by columns, and the extra rows
    std::vector<unsigned char> passed;
    std::vector<double> gather_largest, roots;
    std::vector<double> block_r, block_triangle;  // the reflections' triangle and its fold
    std::vector<double> inverse;                  // the unit factor's inverse
    givens_workspace givens;                      // the reflections' and the refinement's scratch
};

least_squares_solution SolveLeastSquares(const least_squares_problem& problem,
                                         least_squares_workspace& work);
least_squares_solution SolveLeastSquares(const least_squares_problem& problem);

// The Theil-Goldberger weight of a prior row: the prior's standard deviation is its
// tightness t, the residual variance s2 that of the data rows, so the row enters with weight
// s2 / t^2. NA when either is missing or t is 0.
double PriorWeight(double s2, double tightness);

// sums[j] += sqrt(w[k]) rows[k][j] for the n rows (row-major, m values each) in their order,
// each column's sum on its own; roots is work memory.
void AddWeightedColumns(std::int32_t m, std::int32_t n, const double* values, const double* weights,
                        std::vector<double>& roots, double* sums);

// As AddWeightedColumns, the rows given by columns (column j at columns + j * stride): the
// same bits.
void AddWeightedColumnsByColumns(std::int32_t m, std::int32_t n, const double* columns,
                                 std::size_t stride, const double* weights,
                                 std::vector<double>& roots, double* sums);

// The n rows of the m columns (sources[j], weights from weight_source or 1 where it is null)
// into columns (column j at columns + j * stride) and weights, the rows to be passed over (a
// value or weight missing, a weight negative) left out and the others packed in their order,
// each value below 1/NA in size taken as 0: the values the fit gathers row by row. The
// places of the columns past the rows kept, up to n, may be written. passed and largest are
// work memory. Where twin is given, the same values go there in the same pass, column j at
// twin + j * n: it holds the gathered columns when every row is kept. Answers the rows kept.
std::int32_t GatherColumns(std::int32_t m, std::int32_t n, const double* const* sources,
                           const double* weight_source, std::size_t stride, double* columns,
                           double* weights, std::vector<unsigned char>& passed,
                           std::vector<double>& largest, double* twin = nullptr);

}  // namespace quorin
