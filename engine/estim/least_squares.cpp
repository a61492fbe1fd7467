// The least-squares driver: see least_squares.h.
#include "estim/least_squares.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>

#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"

namespace quorin {

namespace {

bool Present(double x) {
    return x < NA && x > -NA;
}

// Drops the regressors whose part not explained by the regressors before them has a norm
// below 1e-7 of their own (a sum of squares below 1e-14 of theirs). A bound on the raw sum
// of squares would drop a well-determined constant beside trending regressors in the
// hundred thousands, which the fit itself and every reference keep. The dropped row is
// folded back with its weight, as the fit's own check does.
constexpr double RelativeSingular = 1.0e-14;

void DropSingularScaled(std::int32_t k, double* triangle, const std::vector<double>& squares) {
    const std::int32_t m = k + 1;
    std::vector<double> work(static_cast<std::size_t>(m) + 1, 0.0);
    for (std::int32_t i = 1; i <= k; ++i) {
        double& e = triangle[PackedIndex(i, i) - 1];
        const double own = squares[static_cast<std::size_t>(i - 1)];
        if (!(e > 0.0) || !(RelativeSingular * own * e > 1.0)) continue;
        const double weight = 1.0 / e;
        e = -1.0;
        std::fill(work.begin(), work.end(), 0.0);
        for (std::int32_t j = i + 1; j <= m; ++j) {
            double& entry = triangle[PackedIndex(i, j) - 1];
            work[static_cast<std::size_t>(j - 1)] = entry;
            entry = 0.0;
        }
        GivensInclude(m, work.data(), triangle, weight);
    }
}

// Whether the rule lets the row (m values) and its weight reach the fold.
bool Admitted(missing_row_rule rule, const double* row, std::int32_t m, double w) {
    switch (rule) {
        case missing_row_rule::NotPresent:
            if (!Present(w)) return false;
            for (std::int32_t j = 0; j < m; ++j)
                if (!Present(row[j])) return false;
            return true;
        case missing_row_rule::MissingOrNonPositiveWeight:
            if (IsMissing(w) || !(w > 0.0)) return false;
            for (std::int32_t j = 0; j < m; ++j)
                if (IsMissing(row[j])) return false;
            return true;
        case missing_row_rule::FoldRefuses:
            return true;
    }
    return true;
}

// The residual and total sums of squares of the data rows about b, each about the rows' own
// values in two passes: the centred sum of a series with a large mean loses every digit when
// taken from raw sums.
void FitSums(std::int32_t k, std::int32_t rows, const std::vector<double>& kept,
             const std::vector<double>& b, least_squares_solution& out) {
    if (rows == 0) return;
    const std::int32_t m = k + 1;
    long double ssr = 0.0L, sum = 0.0L;
    for (std::int32_t r = 0; r < rows; ++r) {
        const double* x = kept.data() + static_cast<std::ptrdiff_t>(r) * m;
        long double u = x[k];
        for (std::int32_t j = 0; j < k; ++j)
            u -= static_cast<long double>(b[static_cast<std::size_t>(j)]) * x[j];
        ssr += u * u;
        sum += x[k];
    }
    const long double mean = sum / rows;
    long double tss = 0.0L;
    for (std::int32_t r = 0; r < rows; ++r) {
        const long double d = kept[static_cast<std::size_t>(r) * m + k] - mean;
        tss += d * d;
    }
    out.ssr = static_cast<double>(ssr);
    out.tss = static_cast<double>(tss);
    out.r2 = tss > 0.0L ? static_cast<double>(1.0L - ssr / tss) : NA;
}

// Folds the data rows in order, counting and placing those left out; with keep the rows
// folded are kept with their weights, and squares sums each column's squares when the
// singular rule needs them.
void FoldDataRows(const least_squares_problem& problem, bool keep, std::vector<double>& squares,
                  least_squares_solution& out) {
    const std::int32_t m = problem.k + 1;
    const bool squares_wanted = problem.singular == singular_rule::DropScaledBySquares;
    std::vector<double> row(static_cast<std::size_t>(m));
    const bool by_columns = !problem.columns.empty();
    const std::int32_t count = by_columns ? problem.last - problem.first + 1 : problem.row_count;
    for (std::int32_t r = 0; r < count; ++r) {
        double w = 1.0;
        const double* values = row.data();
        if (by_columns) {
            const std::int32_t t = problem.first + r;
            if (problem.weights != nullptr) w = problem.weights->At(t);
            for (std::int32_t j = 0; j < m; ++j)
                row[static_cast<std::size_t>(j)] =
                    problem.columns[static_cast<std::size_t>(j)].At(t);
        } else {
            values = problem.rows.data() + static_cast<std::ptrdiff_t>(r) * m;
            if (!problem.row_weights.empty()) w = problem.row_weights[static_cast<std::size_t>(r)];
        }
        if (!Admitted(problem.missing, values, m, w) ||
            !GivensInclude(m, values, out.triangle.data(), w)) {
            ++out.missing;
            out.left_out.push_back(r);
            continue;
        }
        if (squares_wanted)
            for (std::int32_t j = 0; j < m; ++j)
                squares[static_cast<std::size_t>(j)] += values[j] * values[j];
        if (keep) {
            out.kept_rows.insert(out.kept_rows.end(), values, values + m);
            out.kept_weights.push_back(w);
        }
        ++out.rows;
    }
}

void FoldPriorRows(const least_squares_problem& problem, bool keep, least_squares_solution& out) {
    const std::int32_t m = problem.k + 1;
    const std::size_t priors = problem.prior_weights.size();
    for (std::size_t r = 0; r < priors; ++r) {
        const double* values = problem.prior_rows.data() + r * static_cast<std::size_t>(m);
        const double w = problem.prior_weights[r];
        if (IsMissing(w) || !GivensInclude(m, values, out.triangle.data(), w)) {
            ++out.prior_missing;
            continue;
        }
        if (keep) {
            out.kept_rows.insert(out.kept_rows.end(), values, values + m);
            out.kept_weights.push_back(w);
        }
    }
}

void DropSingularColumns(const least_squares_problem& problem, const std::vector<double>& squares,
                         double* triangle) {
    const std::int32_t k = problem.k;
    switch (problem.singular) {
        case singular_rule::Keep:
            break;
        case singular_rule::DropScaledBySquares:
            DropSingularScaled(k, triangle, squares);
            break;
        case singular_rule::GivensTest: {
            bool singular = false;
            GivensSingularTest(k, triangle, singular, problem.singular_tolerance);
            if (singular) GivensDropSingular(k, triangle, problem.singular_tolerance);
            break;
        }
    }
}

}  // namespace

double ls_column::At(std::int32_t t) const {
    const std::int64_t index = std::int64_t{t} + shift;
    if (index < 0) return before_start;
    if (values == nullptr || index >= size) return NA;
    return values[index];
}

least_squares_solution SolveLeastSquares(const least_squares_problem& problem,
                                         givens_workspace& work) {
    least_squares_solution out;
    const std::int32_t k = problem.k;
    const std::int32_t m = k + 1;
    assert(k >= 0);
    assert(problem.columns.empty() || std::ssize(problem.columns) == m);
    assert(!problem.columns.empty() ||
           std::ssize(problem.rows) >= static_cast<std::ptrdiff_t>(problem.row_count) * m);
    assert(problem.row_weights.empty() || std::ssize(problem.row_weights) >= problem.row_count);
    assert(problem.prior_rows.size() == problem.prior_weights.size() * static_cast<std::size_t>(m));
    out.triangle.assign(static_cast<std::size_t>(TriangleSize(k)), 0.0);
    std::vector<double> start(static_cast<std::size_t>(m), 0.0);
    StartRestrictedTriangle(m, static_cast<std::int32_t>(problem.restrictions.size()),
                            problem.restrictions.data(), out.triangle.data(), start.data(),
                            problem.constraints.data(),
                            static_cast<std::int32_t>(problem.constraints.size()));
    for (std::int32_t i = 1; i <= k; ++i)
        if (out.triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)] == 0.0) ++out.held;

    const bool keep = problem.keep_rows || problem.refine != refine_rule::None || problem.fit_sums;
    std::vector<double> squares(static_cast<std::size_t>(m), 0.0);
    FoldDataRows(problem, keep, squares, out);
    FoldPriorRows(problem, keep, out);
    DropSingularColumns(problem, squares, out.triangle.data());
    std::vector<double> b(static_cast<std::size_t>(std::max(k, 1)), 0.0);
    std::int32_t empty = 0;
    GivensSolve(k, empty, out.triangle.data(), b.data());
    const auto kept = static_cast<std::int32_t>(out.kept_weights.size());
    if (problem.refine == refine_rule::Unweighted)
        GivensRefineSolution(k, out.triangle.data(), kept, out.kept_rows.data(), nullptr, b.data(),
                             work);
    else if (problem.refine == refine_rule::Weighted)
        GivensRefineSolution(k, out.triangle.data(), kept, out.kept_rows.data(),
                             out.kept_weights.data(), b.data(), work);
    for (std::int32_t i = 1; i <= k; ++i) {
        double& pivot = out.triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)];
        if (!(pivot > 0.0)) ++out.dropped;
        if (problem.zero_negative_pivots && pivot < 0.0) pivot = 0.0;
    }
    if (problem.fit_sums) FitSums(k, out.rows, out.kept_rows, b, out);
    b.resize(static_cast<std::size_t>(k));
    out.coefficients = std::move(b);
    if (!problem.keep_rows) {
        out.kept_rows = {};
        out.kept_weights = {};
    }
    return out;
}

least_squares_solution SolveLeastSquares(const least_squares_problem& problem) {
    givens_workspace work;
    return SolveLeastSquares(problem, work);
}

}  // namespace quorin
