// The least-squares driver under the estimators: a problem's constraint rows, then its data
// rows (read from columns over a range of periods, or handed over ready-made), then its prior
// rows, folded into a regression triangle; its singular columns dropped, the coefficients
// solved and refined, as the problem's rules say. It prints nothing and reads no global; what
// the fold left out comes back counted for the caller to tell.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "estim/equation_record.h"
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
};

enum class refine_rule : std::uint8_t {
    None,
    Unweighted,  // one step over the rows folded, as if every weight were 1
    Weighted,    // one step over the rows folded, with their weights
};

struct least_squares_problem {
    std::int32_t k = 0;  // coefficients; a row holds k regressors, then the dependent value

    // The data rows. With columns (k + 1 of them), rows first .. last, weighted by the
    // weight column if there is one (else 1). Without columns, the row_count rows of rows
    // (row-major), weighted by row_weights (empty: 1).
    std::vector<ls_column> columns;
    std::int32_t first = 1;
    std::int32_t last = 0;
    const ls_column* weights = nullptr;
    std::span<const double> rows;
    std::int32_t row_count = 0;
    std::span<const double> row_weights;

    // The rows the triangle starts from: the active polynomial-lag constraints, then the
    // exact restrictions (the weighted ones are left to the caller).
    std::span<const lag_constraint_type> constraints;
    std::span<const restriction_row_type> restrictions;

    // Rows folded after the data (row-major, k + 1 values each), each with its weight; a row
    // whose weight is missing, or that the fold refuses, is left out and counted apart.
    std::span<const double> prior_rows;
    std::span<const double> prior_weights;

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
    std::vector<double> kept_rows;   // with keep_rows: row-major, k + 1 values each
    std::vector<double> kept_weights;
    double ssr = NA;
    double tss = NA;
    double r2 = NA;
};

struct givens_workspace;

// The refinement works in work, which a caller solving many problems keeps from one to the
// next; the form without it keeps its own for the one call.
least_squares_solution SolveLeastSquares(const least_squares_problem& problem,
                                         givens_workspace& work);
least_squares_solution SolveLeastSquares(const least_squares_problem& problem);

}  // namespace quorin
