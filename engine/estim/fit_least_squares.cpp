// Least squares for FIT: see fit_least_squares.h.
#include "estim/fit_least_squares.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "estim/four_lanes.h"
#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/missing_values.h"
#include "kernel/series_pool.h"

// The residual loops take four lanes where the processor has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORIN_GATHER_DISPATCH 1
#else
#define QUORIN_GATHER_DISPATCH 0
#endif

namespace quorin {

namespace {

bool Ok() {
    return CommandStatus == 1;
}

void RecursiveStep(fit_data_type& data, const std::vector<double>& triangle, double tolerance,
                   std::int32_t t, recursive_results& out, notice_sink& sink) {
    const std::int32_t total = data.total;
    std::vector<double> copy = triangle;
    bool singular = false;
    std::int32_t empty = 0;
    if (t < data.last - data.retain) {
        GivensSingularTest(total, copy.data(), singular, tolerance);
        if (singular) {
            GivensSingularTest(total, copy.data(), singular, 0.0);
            sink.Message(singular ? "MCCHKVS" : "MCCHKV");
            sink.Period(data.first, true);
            sink.Text(" - ");
            sink.Period(t, false);
            sink.EndLine();
            if (singular) GivensDropSingular(total, copy.data(), tolerance);
        }
    }
    std::vector<double> b(static_cast<std::size_t>(total), 0.0);
    GivensSolve(total, empty, copy.data(), b.data());
    const std::size_t index = static_cast<std::size_t>(t - out.first);
    double value = 0.0;
    bool present = empty == 0;
    for (std::int32_t j = 0; j < total; ++j) {
        const double x = ColumnValue(data.regression[static_cast<std::size_t>(j)], t);
        const double c = b[static_cast<std::size_t>(j)];
        if (IsMissing(x) || IsMissing(c)) present = false;
        if (present) value += x * c;
        out.coefficients[static_cast<std::size_t>(j)][index] = empty == 0 ? c : NA;
    }
    out.values[index] = present ? value : NA;
}

// Points sources[j] at column j's values over first .. first + n - 1, copying into spares
// only the columns whose series do not hold the whole stretch.
void PointAtColumns(const std::vector<fit_column>& columns, std::int32_t count, std::int32_t first,
                    std::int32_t n, std::vector<const double*>& sources,
                    std::vector<double>& spares) {
    sources.resize(static_cast<std::size_t>(count));
    std::size_t copies = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        // A column to copy is marked by nullptr until the spares are sized.
        sources[static_cast<std::size_t>(j)] =
            HeldSpan(columns[static_cast<std::size_t>(j)], first, n);
        if (sources[static_cast<std::size_t>(j)] == nullptr) ++copies;
    }
    if (copies == 0) return;
    spares.resize(copies * static_cast<std::size_t>(std::max(n, 0)));
    double* spare = spares.data();
    for (std::int32_t j = 0; j < count; ++j) {
        if (sources[static_cast<std::size_t>(j)] != nullptr) continue;
        GatherColumn(columns[static_cast<std::size_t>(j)], first, n, spare);
        sources[static_cast<std::size_t>(j)] = spare;
        spare += n;
    }
}

// residuals[i] -= x_j[i] b_j over the columns j in their order, two columns a pass over the
// periods, so that each period's values are read and written half as often; answers whether
// a regressor value of NA or more in size (a missing one; a NaN is not) is among them.
bool SubtractColumnsFrom(std::int32_t from, std::int32_t total, const double* const* sources,
                         const double* b, std::int32_t n, double* residuals) {
    bool missing = false;
    std::int32_t j = 0;
    for (; j + 2 <= total; j += 2) {
        const double* x0 = sources[j];
        const double* x1 = sources[j + 1];
        const double b0 = b[j], b1 = b[j + 1];
        for (std::int32_t i = from; i < n; ++i) {
            residuals[i] = (residuals[i] - x0[i] * b0) - x1[i] * b1;
            if (std::fabs(x0[i]) >= NA || std::fabs(x1[i]) >= NA) missing = true;
        }
    }
    for (; j < total; ++j) {
        const double* x = sources[j];
        const double bj = b[j];
        for (std::int32_t i = from; i < n; ++i) {
            residuals[i] -= x[i] * bj;
            if (std::fabs(x[i]) >= NA) missing = true;
        }
    }
    return missing;
}

#if QUORIN_GATHER_DISPATCH
// The same four periods at a time, the missing values gathered in a register; no fused
// multiply-add: both round alike.
QUORIN_FOUR_LANES bool SubtractColumnsAvx2(std::int32_t total, const double* const* sources,
                                           const double* b, std::int32_t n, double* residuals) {
    __m256d gone = _mm256_setzero_pd();
    const std::int32_t whole = n / 4 * 4;
    std::int32_t j = 0;
    // Four columns a pass where there are four: each period's chain of subtractions is the
    // same, and the residuals are read and written half as often again.
    for (; j + 4 <= total; j += 4) {
        const double* x0 = sources[j];
        const double* x1 = sources[j + 1];
        const double* x2 = sources[j + 2];
        const double* x3 = sources[j + 3];
        const __m256d b0 = _mm256_set1_pd(b[j]), b1 = _mm256_set1_pd(b[j + 1]);
        const __m256d b2 = _mm256_set1_pd(b[j + 2]), b3 = _mm256_set1_pd(b[j + 3]);
        for (std::int32_t i = 0; i < whole; i += 4) {
            const __m256d v0 = _mm256_loadu_pd(x0 + i), v1 = _mm256_loadu_pd(x1 + i);
            const __m256d v2 = _mm256_loadu_pd(x2 + i), v3 = _mm256_loadu_pd(x3 + i);
            __m256d r = _mm256_sub_pd(_mm256_loadu_pd(residuals + i), _mm256_mul_pd(v0, b0));
            r = _mm256_sub_pd(r, _mm256_mul_pd(v1, b1));
            r = _mm256_sub_pd(r, _mm256_mul_pd(v2, b2));
            _mm256_storeu_pd(residuals + i, _mm256_sub_pd(r, _mm256_mul_pd(v3, b3)));
            gone =
                _mm256_or_pd(gone, _mm256_or_pd(MissingInEither(v0, v1), MissingInEither(v2, v3)));
        }
    }
    for (; j + 2 <= total; j += 2) {
        const double* x0 = sources[j];
        const double* x1 = sources[j + 1];
        const __m256d b0 = _mm256_set1_pd(b[j]), b1 = _mm256_set1_pd(b[j + 1]);
        for (std::int32_t i = 0; i < whole; i += 4) {
            const __m256d v0 = _mm256_loadu_pd(x0 + i), v1 = _mm256_loadu_pd(x1 + i);
            const __m256d r = _mm256_sub_pd(_mm256_loadu_pd(residuals + i), _mm256_mul_pd(v0, b0));
            _mm256_storeu_pd(residuals + i, _mm256_sub_pd(r, _mm256_mul_pd(v1, b1)));
            gone = _mm256_or_pd(gone, MissingInEither(v0, v1));
        }
    }
    for (; j < total; ++j) {
        const double* x = sources[j];
        const __m256d bj = _mm256_set1_pd(b[j]);
        for (std::int32_t i = 0; i < whole; i += 4) {
            const __m256d v = _mm256_loadu_pd(x + i);
            _mm256_storeu_pd(residuals + i,
                             _mm256_sub_pd(_mm256_loadu_pd(residuals + i), _mm256_mul_pd(v, bj)));
            gone = _mm256_or_pd(gone, MissingInEither(v, v));
        }
    }
    // The periods past the last four, each column in the same order as above.
    const bool rest = SubtractColumnsFrom(whole, total, sources, b, n, residuals);
    return _mm256_movemask_pd(gone) != 0 || rest;
}
#endif

bool SubtractColumns(std::int32_t total, const double* const* sources, const double* b,
                     std::int32_t n, double* residuals) {
#if QUORIN_GATHER_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) return SubtractColumnsAvx2(total, sources, b, n, residuals);
#endif
    return SubtractColumnsFrom(0, total, sources, b, n, residuals);
}

#if QUORIN_GATHER_DISPATCH
QUORIN_FOUR_LANES bool NoneMissingAvx2(const double* x, std::int32_t n) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d limit = _mm256_set1_pd(NA);
    __m256d gone = _mm256_setzero_pd();
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        gone = _mm256_or_pd(
            gone, _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_loadu_pd(x + i)), limit, _CMP_GE_OQ));
    bool rest = false;
    for (; i < n; ++i)
        rest = rest || IsMissing(x[i]);
    return _mm256_movemask_pd(gone) == 0 && !rest;
}
#endif

// Whether none of the n values is missing (a NaN is not), four at a time where the processor
// has them.
bool NoneMissing(const double* x, std::int32_t n) {
#if QUORIN_GATHER_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) return NoneMissingAvx2(x, n);
#endif
    for (std::int32_t i = 0; i < n; ++i)
        if (IsMissing(x[i])) return false;
    return true;
}

// Writes the residuals of the whole range into the data's residual series (NA where a row
// was passed over) and answers their sum of squares up to end.
double ResidualSumOfSquares(fit_data_type& data, const equation_work_record& record,
                            std::int32_t end, fit_workspace& work) {
    const std::int32_t total = data.total;
    const double* const record_b = record.coefficients.v.data();
    std::vector<const double*>& sources = work.sources;
    // Residuals, from the actual regressors (not the first-stage series).
    // Column by column over the whole range, each period's sum in the order of the terms.
    const std::int32_t n = std::max(data.last - data.first + 1, 0);
    PointAtColumns(data.coefficients, total + 1, data.first, n, sources, work.spares);
    std::vector<double>& residuals = work.residuals;
    const double* const y_values = sources[static_cast<std::size_t>(total)];
    residuals.assign(y_values, y_values + n);
    const double* w_values = nullptr;
    if (data.weighted) {
        work.weight_spare.resize(static_cast<std::size_t>(n));
        w_values = ColumnSpan(data.weight, data.first, n, work.weight_spare.data());
    }
    const bool regressor_missing =
        SubtractColumns(total, sources.data(), record_b, n, residuals.data());
    // The largest regressor size of each period tells a missing one, taken only when there is
    // one: a pass that keeps the arithmetic free of tests.
    std::vector<double>& largest = work.largest;
    largest.assign(regressor_missing ? static_cast<std::size_t>(n) : 0, 0.0);
    for (std::int32_t j = 0; j < total && regressor_missing; ++j)
        for (std::int32_t i = 0; i < n; ++i)
            largest[static_cast<std::size_t>(i)] =
                std::max(largest[static_cast<std::size_t>(i)], std::fabs(sources[j][i]));
    // Raw pointers through the loop: the work memory is reached through the workspace, which
    // the compiler would look up again each period.
    const double* const sizes = regressor_missing ? largest.data() : nullptr;
    const double* const e_values = residuals.data();
    series_type* r = data.residuals;
    double* const r_values = r != nullptr ? r->values() : nullptr;
    const std::int64_t r_offset = r != nullptr ? std::int64_t{r->offset} - 1 : 0;
    const std::int64_t r_count = r != nullptr ? r->value_count : 0;
    const std::int64_t base = std::int64_t{data.first} + r_offset;
    // The series takes the range's residuals straight where it holds the whole range.
    double* const whole = r_values != nullptr && n > 0 && base >= 0 && base + n <= r_count
                              ? r_values + base
                              : nullptr;
    const std::int32_t last_summed = std::min(end, data.last) - data.first;
    // One pass from the last period back, the way the sum has always run (its rounding stays
    // the same): a period is kept when its value, its weight and every regressor are present
    // and the weight is positive; a kept residual is weighted, stored and summed, the others
    // stored as NA.
    double sum = 0.0;
    if (whole != nullptr && sizes == nullptr && w_values == nullptr) {
        // The usual fit, unweighted with every regressor present, takes a loop without the
        // other cases' tests. With every dependent value present too, every residual is kept:
        // they are stored in one copy, and the sum is the chain alone.
        if (NoneMissing(y_values, n)) {
            std::copy_n(e_values, n, whole);
#pragma GCC unroll 2
            for (std::int32_t i = last_summed; i >= 0; --i)
                sum += e_values[i] * e_values[i];
            return sum;
        }
        // The periods past the sum first.
        std::int32_t i = n - 1;
        for (; i >= 0 && i > last_summed; --i)
            whole[i] = IsMissing(y_values[i]) ? NA : e_values[i];
        for (; i >= 0; --i) {
            const double e = e_values[i];
            const bool kept = !IsMissing(y_values[i]);
            if (kept) sum += e * e;
            whole[i] = kept ? e : NA;
        }
        return sum;
    }
    for (std::int32_t i = n - 1; i >= 0; --i) {
        bool kept = !IsMissing(y_values[i]);
        kept &= sizes == nullptr || !(sizes[i] >= NA);
        double e = e_values[i];
        if (w_values != nullptr) {
            const double w = w_values[i];
            kept &= !IsMissing(w);
            kept &= w > 0.0;
            if (kept) e *= std::sqrt(w);
        }
        if (kept && i <= last_summed) sum += e * e;
        const double stored = kept ? e : NA;
        if (whole != nullptr) {
            whole[i] = stored;
        } else if (r_values != nullptr && base + i >= 0 && base + i < r_count) {
            r_values[base + i] = stored;
        }
    }
    return sum;
}

}  // namespace

fit_outcome LeastSquaresFit(fit_data_type& data, equation_work_record& record,
                            const least_squares_settings& settings, recursive_results* recursive,
                            fit_workspace& work, notice_sink& sink) {
    fit_outcome outcome;
    if (!Ok()) {
        outcome.ok = false;
        return outcome;
    }
    double tolerance = 1.0;
    for (std::int32_t i = 0; i < settings.accuracy; ++i)
        tolerance /= 10.0;
    const std::int32_t total = data.total;
    const std::int32_t m = total + 1;
    // The fit data were held to the coefficient limit: a row of m values fits a vector.
    assert(total >= 0 && static_cast<std::size_t>(m) <= record.coefficients.v.size());
    record.coefficients.v.fill(0.0);
    const std::int32_t end = data.last - data.retain;
    if (recursive != nullptr) {
        recursive->first = data.first + total;
        const std::size_t n =
            static_cast<std::size_t>(std::max(data.last - recursive->first + 1, 0));
        recursive->values.assign(n, NA);
        recursive->coefficients.assign(static_cast<std::size_t>(total), std::vector<double>(n, NA));
    }
    const std::int32_t span = std::max(end - data.first + 1, 0);
    PointAtColumns(data.regression, m, data.first, span, work.sources, work.spares);
    const double* weight_source = nullptr;
    if (data.weighted) {
        work.weight_spare.resize(static_cast<std::size_t>(span));
        weight_source = ColumnSpan(data.weight, data.first, span, work.weight_spare.data());
    }

    least_squares_problem problem;
    problem.k = total;
    problem.spans = work.sources;
    problem.row_count = span;
    problem.span_weights = weight_source;
    problem.missing = missing_row_rule::MissingOrNegativeWeight;
    problem.missing_limit = settings.tolerate;
    // Without recursive results no one looks at the triangle between rows: they are folded
    // together once gathered.
    if (recursive != nullptr && settings.recursive) {
        problem.fold = fold_rule::RowByRow;
        problem.after_row = [&](std::int32_t r, std::int32_t missing,
                                const std::vector<double>& triangle) {
            const std::int32_t t = data.first + r;
            if (t - missing >= data.first + total && t >= recursive->first && t <= data.last)
                RecursiveStep(data, triangle, tolerance, t, *recursive, sink);
        };
    } else {
        problem.fold = fold_rule::Reflections;
    }
    const auto listed = std::min<std::int32_t>(
        record.restriction_count, static_cast<std::int32_t>(record.restrictions.size()));
    problem.restrictions = std::span(record.restrictions.data(), static_cast<std::size_t>(listed));
    problem.constraints = record.lag_constraints;
    problem.ridge = settings.ridge;
    std::vector<double>& prior_rows = work.prior_rows;
    std::vector<double>& tightness = work.tightness;
    prior_rows.clear();
    tightness.clear();
    for (const restriction_row_type& prior : problem.restrictions) {
        if (prior.weight == 0.0) continue;
        assert(static_cast<std::size_t>(m) <= prior.row.v.size());
        prior_rows.insert(prior_rows.end(), prior.row.v.begin(), prior.row.v.begin() + m);
        tightness.push_back(prior.weight);
    }
    problem.prior_rows = prior_rows;
    problem.prior_weights = tightness;
    problem.priors = prior_rule::TightnessOverResidualVariance;
    problem.singular = singular_rule::WarnOrDrop;
    problem.singular_tolerance = tolerance;
    problem.refine = refine_rule::WeightedWithFactor;
    // A row dropped for collinearity carries no variance: its coefficient is held at 0.
    problem.zero_negative_pivots = true;
    least_squares_solution solution = SolveLeastSquares(problem, work.solver);

    data.triangle = std::move(solution.triangle);
    data.empty = settings.ar_or_ma ? 0 : solution.empty;
    data.missing = solution.missing;
    outcome.missing = data.missing;
    if (solution.too_many_missing) {
        ReportTooManyMissing(sink, data.missing);
        outcome.ok = false;
        return outcome;
    }
    if (solution.residual_df < 1) sink.Message("BADNDF");
    if (!tightness.empty()) {
        data.missing += solution.prior_missing;
        outcome.missing = data.missing;
        if (solution.prior_residual_df < 1) sink.Message("BADNDF");
    }
    if (solution.collinear == collinearity::Dropped) sink.Message("MCFIX");
    if (solution.collinear == collinearity::Warned) sink.Message("MCCHK");
    std::copy(solution.coefficients.begin(), solution.coefficients.end(),
              record.coefficients.v.begin());
    if (solution.empty > 0 && !settings.ar_or_ma) {
        sink.Message("CONSTRAI");
        sink.Integer(solution.empty, 3);
        sink.Message("CONSTRAI");
        double rss = NA;
        std::int32_t effective = 0;
        GivensResidualSS(total, solution.df, rss, data.triangle.data(), effective);
        if (effective < 1) {
            sink.Error("BADNDF");
            outcome.ok = false;
            return outcome;
        }
    }
    record.rss = ResidualSumOfSquares(data, record, end, work);
    return outcome;
}

}  // namespace quorin
