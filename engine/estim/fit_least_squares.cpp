// Least squares for FIT: see fit_least_squares.h.
#include "estim/fit_least_squares.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <type_traits>

#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/missing_values.h"
#include "kernel/series_pool.h"

// The column copies and residual loops take four lanes where the processor has them.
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

// Values this small are taken as 0: they are rounding left over from the data's making.
constexpr double Negligible = 1.0 / NA;

// Singular at the tolerance but not at 1e-8: some regressors are nearly collinear; singular
// at 1e-8 too: the rows below the tolerance are dropped.
void CheckCollinearity(std::int32_t total, std::vector<double>& triangle, double tolerance,
                       notice_sink& sink) {
    bool singular = false;
    GivensSingularTest(total, triangle.data(), singular, tolerance);
    if (!singular) return;
    GivensSingularTest(total, triangle.data(), singular, 0.0);
    if (singular) {
        sink.Message("MCFIX");
        GivensDropSingular(total, triangle.data(), tolerance);
    } else {
        sink.Message("MCCHK");
    }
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

// out[i] = ColumnValue(column, first + i) for i < n: the held stretch copied whole, NA around
// it.
void GatherColumn(const fit_column& column, std::int32_t first, std::int32_t n, double* out) {
    std::fill_n(out, n, NA);
    if (column.series == nullptr || n <= 0) return;
    const std::int64_t base = std::int64_t{first} + column.offset - 1;
    const std::int64_t lo = std::max<std::int64_t>(base, 0);
    const std::int64_t hi = std::min<std::int64_t>(base + n, column.series->value_count);
    if (lo < hi)
        std::copy(column.series->values() + lo, column.series->values() + hi, out + (lo - base));
}

// Whether the column's series holds every period of first .. first + n - 1.
bool HoldsSpan(const fit_column& column, std::int32_t first, std::int32_t n) {
    if (column.series == nullptr || n <= 0) return false;
    const std::int64_t base = std::int64_t{first} + column.offset - 1;
    return base >= 0 && base + n <= column.series->value_count;
}

// The column's values over first .. first + n - 1: the series' own where it holds them all,
// else a copy in spare (n places) with NA around what it holds.
const double* ColumnSpan(const fit_column& column, std::int32_t first, std::int32_t n,
                         double* spare) {
    if (HoldsSpan(column, first, n))
        return column.series->values() + (std::int64_t{first} + column.offset - 1);
    GatherColumn(column, first, n, spare);
    return spare;
}

// Points sources[j] at column j's values over first .. first + n - 1, copying into spares
// only the columns whose series do not hold the whole stretch.
void PointAtColumns(const std::vector<fit_column>& columns, std::int32_t count, std::int32_t first,
                    std::int32_t n, std::vector<const double*>& sources,
                    std::vector<double>& spares) {
    sources.resize(static_cast<std::size_t>(count));
    std::size_t copies = 0;
    for (std::int32_t j = 0; j < count; ++j)
        if (!HoldsSpan(columns[static_cast<std::size_t>(j)], first, n)) ++copies;
    spares.resize(copies * static_cast<std::size_t>(std::max(n, 0)));
    double* spare = spares.data();
    for (std::int32_t j = 0; j < count; ++j) {
        const fit_column& column = columns[static_cast<std::size_t>(j)];
        const bool copied = !HoldsSpan(column, first, n);
        sources[static_cast<std::size_t>(j)] = ColumnSpan(column, first, n, spare);
        if (copied) spare += n;
    }
}

// residuals[i] -= x_j[i] b_j over the columns j in their order, and largest[i] the largest
// |x_j[i]|: two columns a pass over the periods, so that each period's values are read and
// written half as often. The four-lane form has no fused multiply-add: both round alike.
[[gnu::always_inline]] inline void SubtractColumnsWith(std::int32_t total,
                                                       const double* const* sources,
                                                       const double* b, std::int32_t n,
                                                       double* residuals, double* largest) {
    std::int32_t j = 0;
    for (; j + 2 <= total; j += 2) {
        const double* x0 = sources[j];
        const double* x1 = sources[j + 1];
        const double b0 = b[j], b1 = b[j + 1];
        for (std::int32_t i = 0; i < n; ++i) {
            largest[i] = std::max(std::max(largest[i], std::fabs(x0[i])), std::fabs(x1[i]));
            residuals[i] = (residuals[i] - x0[i] * b0) - x1[i] * b1;
        }
    }
    for (; j < total; ++j) {
        const double* x = sources[j];
        const double bj = b[j];
        for (std::int32_t i = 0; i < n; ++i) {
            largest[i] = std::max(largest[i], std::fabs(x[i]));
            residuals[i] -= x[i] * bj;
        }
    }
}

#if QUORIN_GATHER_DISPATCH
__attribute__((target("avx2"))) void SubtractColumnsAvx2(std::int32_t total,
                                                         const double* const* sources,
                                                         const double* b, std::int32_t n,
                                                         double* residuals, double* largest) {
    SubtractColumnsWith(total, sources, b, n, residuals, largest);
}
#endif

void SubtractColumns(std::int32_t total, const double* const* sources, const double* b,
                     std::int32_t n, double* residuals, double* largest) {
#if QUORIN_GATHER_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        SubtractColumnsAvx2(total, sources, b, n, residuals, largest);
        return;
    }
#endif
    SubtractColumnsWith(total, sources, b, n, residuals, largest);
}

// to[i] = x[i], a value below Negligible in size as +0, and largest[i] the larger of itself
// and |x[i]|: a pass without tests, in four lanes where the processor has them.
[[gnu::always_inline]] inline void CopyColumnWith(const double* x, std::int32_t n, double* to,
                                                  double* largest) {
    for (std::int32_t i = 0; i < n; ++i) {
        const double size = std::fabs(x[i]);
        to[i] = size < Negligible ? 0.0 : x[i];
        largest[i] = largest[i] < size ? size : largest[i];
    }
}

#if QUORIN_GATHER_DISPATCH
__attribute__((target("avx2"))) void CopyColumnAvx2(const double* x, std::int32_t n, double* to,
                                                    double* largest) {
    CopyColumnWith(x, n, to, largest);
}
#endif

void CopyColumn(const double* x, std::int32_t n, double* to, double* largest) {
#if QUORIN_GATHER_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        CopyColumnAvx2(x, n, to, largest);
        return;
    }
#endif
    CopyColumnWith(x, n, to, largest);
}

double& At(std::vector<double>& triangle, std::int32_t i, std::int32_t j) {
    return triangle[static_cast<std::size_t>(PackedIndex(i, j) - 1)];
}

// How far the triangle's rounding can reach into the covariance: the largest
// sqrt(A(i,i) C(i,i)) over the coefficients, A = X'WX = U'DU and C its inverse, both read
// from the unit factor U and the weights e = 1/D. It is at least 1, and about the condition
// number of the columns scaled to unit length.
double ScaledCondition(std::int32_t p, std::vector<double>& triangle,
                       std::vector<double>& inverse) {
    // inverse: row-major U^-1.
    inverse.assign(static_cast<std::size_t>(p) * p, 0.0);
    auto t = [&](std::int32_t i, std::int32_t j) -> double& {
        return inverse[static_cast<std::size_t>((i - 1) * p + j - 1)];
    };
    for (std::int32_t j = 1; j <= p; ++j) {
        t(j, j) = 1.0;
        for (std::int32_t i = j - 1; i >= 1; --i) {
            double sum = 0.0;
            for (std::int32_t k = i + 1; k <= j; ++k)
                sum += At(triangle, i, k) * t(k, j);
            t(i, j) = -sum;
        }
    }
    double largest = 1.0;
    for (std::int32_t i = 1; i <= p; ++i) {
        double a = 0.0, c = 0.0;
        for (std::int32_t k = 1; k <= i; ++k) {
            const double u = k == i ? 1.0 : At(triangle, k, i);
            a += u * u / At(triangle, k, k);
        }
        for (std::int32_t k = i; k <= p; ++k)
            c += t(i, k) * t(i, k) * At(triangle, k, k);
        largest = std::max(largest, std::sqrt(a * c));
    }
    return largest;
}

// Above this scaled condition the folding's rounding shows in the thirteenth digit of the
// standard errors; below it the second pass would change only the last digits.
constexpr double SecondPassCondition = 100.0;

// The covariance is the inverse of the triangle, and the triangle of an ill-conditioned
// regression carries the rounding of its folding, about the condition number times the
// machine precision. A second pass folds the rows taken through the first triangle's
// inverse, z = x U^-1 (formed in extended precision): their columns are nearly orthogonal,
// so their triangle U2, D2 is exact to rounding, and X'WX = (U2 U)' D2 (U2 U) is the refined
// factor. The dependent column and the solution are not touched. Only a triangle without
// exact or dropped rows is refined: every weight must be positive.
// value(r, j) is value j (0-based) of row r of the count rows, which have the given weights.
template <class RowValue>
void RefineCovarianceFactor(std::int32_t p, std::vector<double>& triangle, std::int32_t count,
                            const double* weights, RowValue value, fit_workspace& work) {
    const std::int32_t m = p + 1;
    for (std::int32_t i = 1; i <= p; ++i)
        if (!(At(triangle, i, i) > 0.0)) return;
    if (ScaledCondition(p, triangle, work.inverse) <= SecondPassCondition) return;
    std::vector<double> second(static_cast<std::size_t>(TriangleSize(p)), 0.0);
    GivensClear(m, second.data());
    // U^-1 in extended precision, row-major; z_j = x_j + sum over k < j of x_k U^-1(k, j),
    // each z_j a sum of its own.
    std::vector<long double> inverse(static_cast<std::size_t>(p) * p, 0.0L);
    auto t = [&](std::int32_t i, std::int32_t j) -> long double& {
        return inverse[static_cast<std::size_t>((i - 1) * p + j - 1)];
    };
    for (std::int32_t j = 1; j <= p; ++j) {
        t(j, j) = 1.0L;
        for (std::int32_t i = j - 1; i >= 1; --i) {
            long double sum = 0.0L;
            for (std::int32_t k = i + 1; k <= j; ++k)
                sum += At(triangle, i, k) * t(k, j);
            t(i, j) = -sum;
        }
    }
    // The dependent column of the taken rows stays 0.
    std::vector<double> taken(static_cast<std::size_t>(count) * m, 0.0);
    for (std::int32_t r = 0; r < count; ++r) {
        double* row = taken.data() + static_cast<std::ptrdiff_t>(r) * m;
        for (std::int32_t j = 1; j <= p; ++j) {
            long double v = value(r, j - 1);
            for (std::int32_t k = 1; k < j; ++k)
                v += value(r, k - 1) * t(k, j);
            row[j - 1] = static_cast<double>(v);
        }
    }
    GivensIncludeRows(m, count, taken.data(), weights, second.data());
    for (std::int32_t i = 1; i <= p; ++i)
        if (!(At(second, i, i) > 0.0)) return;
    // U2 U in place, top row first: row i of the product needs its own entries and the rows
    // below it, which still hold U.
    for (std::int32_t i = 1; i <= p; ++i) {
        for (std::int32_t j = p; j > i; --j) {
            long double sum = At(triangle, i, j);
            for (std::int32_t k = i + 1; k < j; ++k)
                sum += static_cast<long double>(At(second, i, k)) * At(triangle, k, j);
            At(triangle, i, j) = static_cast<double>(sum + At(second, i, j));
        }
        At(triangle, i, i) = At(second, i, i);
    }
}

// A pivot of the reflected triangle must hold this share of its column's length, and clear
// the collinearity test's bound by this factor, for the reflections to stand in for the fold
// row by row: the two round differently, and where a column is nearly the sum of others the
// rounding could turn a decision about dropping a regressor, or leave an empty row where the
// other has a tiny one. Above the share each pivot is known to about 1e-10 of itself, so the
// factor leaves room to spare.
constexpr double PivotMargin = 10.0;
constexpr double RelativePivot = 1.0E-12;
// The reflected pivot's share of its column is the share the collinearity test weighs: a
// triangle whose every share clears RelativePivot is decided alike on either road.
static_assert(RelativePivot >= 1.0E6 * CollinearShare);

// Folds the rows into the triangle through the upper triangle of Householder reflections,
// whose rows the triangle then takes in: much faster than a row at a time on long ranges.
// Only done where nothing could come out otherwise than by the fold row by row: the
// triangle holds no exact rows yet, every weight is positive and finite, and every pivot
// is well clear of the collinearity bounds. False, the triangle untouched, where it is not.
bool FoldByReflections(std::int32_t m, double tolerance, std::int32_t n, const double* columns,
                       std::size_t stride, const double* weights, bool unit,
                       std::vector<double>& triangle, fit_workspace& work) {
    if (n < m) return false;
    for (std::int32_t i = 1; i <= m; ++i)
        if (!(At(triangle, i, i) < 0.0)) return false;
    for (std::int32_t k = 0; k < n; ++k)
        if (!(weights[k] > 0.0 && weights[k] < NA)) return false;
    std::vector<double>& r = work.block_r;
    r.resize(static_cast<std::size_t>(m) * m);
    // Unit weights have unit roots, which change no value.
    HouseholderTriangleColumns(m, n, columns, stride, unit ? nullptr : weights, r.data(),
                               work.givens);
    const double bound = PivotMargin * std::max(tolerance, 1.0E-8);
    for (std::int32_t i = 0; i < m; ++i) {
        double length = 0.0;
        for (std::int32_t l = 0; l <= i; ++l) {
            const double v = r[static_cast<std::size_t>(l * m + i)];
            length += v * v;
        }
        const double pivot = r[static_cast<std::size_t>(i * m + i)];
        const double d = pivot * pivot;
        if (!std::isfinite(length) || !(d > RelativePivot * length)) return false;
        if (i < m - 1 && !(d > bound)) return false;
    }
    std::vector<double>& folded = work.block_triangle;
    folded = triangle;
    if (GivensIncludeRows(m, m, r.data(), nullptr, folded.data()) != 0) return false;
    for (std::int32_t i = 1; i <= m; ++i)
        if (!(At(folded, i, i) > 0.0)) return false;
    triangle.swap(folded);
    return true;
}

// The rows the triangle takes besides the data's, kept for the refinement in whichever
// layout holds the data's rows: after them in the columns, or added to the folded rows.
struct extra_rows {
    bool by_columns;
    std::int32_t m;
    std::size_t stride;
    std::int32_t count;  // the rows kept so far, the data's first
    fit_workspace& work;

    void Keep(const double* values, double w) {
        if (by_columns) {
            for (std::int32_t j = 0; j < m; ++j)
                work.columns[static_cast<std::size_t>(j) * stride + count] = values[j];
            work.column_weights[static_cast<std::size_t>(count)] = w;
        } else {
            work.rows.Add(values, w);
        }
        ++count;
    }
};

// One row sqrt(ridge) e_i for each coefficient, folded and kept.
void AddRidgeRows(double ridge, std::int32_t total, fit_data_type& data, std::vector<double>& row,
                  extra_rows& extra) {
    const std::int32_t m = total + 1;
    const double root = std::sqrt(ridge);
    for (std::int32_t i = 0; i < total; ++i) {
        std::fill(row.begin(), row.end(), 0.0);
        row[static_cast<std::size_t>(i)] = root;
        GivensInclude(m, row.data(), data.triangle.data(), 1.0);
        extra.Keep(row.data(), 1.0);
    }
}

// The prior rows, each weighted by the residual variance of the data rows over its
// tightness; a row that cannot be weighted or folded counts as missing. With any prior the
// degrees of freedom and the residual sum are formed again (BADNDF told when none is left).
void AddPriorRows(const equation_work_record& record, std::int32_t total, fit_data_type& data,
                  std::vector<double>& row, extra_rows& extra, std::int32_t& df, double& rss,
                  std::int32_t& effective, notice_sink& sink) {
    const std::int32_t m = total + 1;
    bool priors = false;
    for (std::int32_t i = 0; i < record.restriction_count; ++i)
        if (record.restrictions[static_cast<std::size_t>(i)].weight != 0.0) priors = true;
    if (!priors) return;
    const double s2 = effective >= 1 ? NaDivide(rss, effective) : NA;
    for (std::int32_t i = 0; i < record.restriction_count; ++i) {
        const restriction_row_type& prior = record.restrictions[static_cast<std::size_t>(i)];
        if (prior.weight == 0.0) continue;
        const double w = PriorWeight(s2, prior.weight);
        assert(static_cast<std::size_t>(m) <= prior.row.v.size());
        std::copy_n(prior.row.v.begin(), m, row.begin());
        if (IsMissing(w) || !GivensInclude(m, row.data(), data.triangle.data(), w)) {
            ++data.missing;
            continue;
        }
        extra.Keep(row.data(), w);
    }
    df = (data.last - data.first + 1) - total - data.retain - data.missing;
    GivensResidualSS(total, df, rss, data.triangle.data(), effective);
    if (effective < 1) {
        sink.Message("BADNDF");
    }
}

// The rows of the range folded one at a time into the triangle, each step looking at the
// triangle so far for the recursive results; answers the rows kept, the rest counted missing.
std::int32_t FoldRowsStepwise(fit_data_type& data, const double* const* sources,
                              const double* weight_source, std::int32_t end, double tolerance,
                              fit_workspace::folded_rows& rows, recursive_results& recursive,
                              notice_sink& sink) {
    const std::int32_t total = data.total;
    const std::int32_t m = total + 1;
    std::int32_t kept = 0;
    // With recursive results the rows are folded one at a time, each step looking at the
    // triangle so far.
    for (std::int32_t t = data.first; t <= end; ++t) {
        const std::int32_t at = t - data.first;
        const double w = weight_source != nullptr ? weight_source[at] : 1.0;
        double* to = rows.values.data() + static_cast<std::ptrdiff_t>(kept) * m;
        // Whether any value is missing, kept as a flag: a running largest size would chain
        // each value's step on the one before.
        bool huge = false;
        for (std::int32_t j = 0; j < m; ++j) {
            const double x = sources[j][at];
            const double size = std::fabs(x);
            huge |= size >= NA;
            to[j] = size < Negligible ? 0.0 : x;
        }
        if (IsMissing(w) || w < 0.0 || huge) {
            ++data.missing;
        } else {
            rows.weights[static_cast<std::size_t>(kept)] = w;
            GivensInclude(m, to, data.triangle.data(), w);
            ++kept;
        }
        if (t - data.missing >= data.first + total && t >= recursive.first && t <= data.last)
            RecursiveStep(data, data.triangle, tolerance, t, recursive, sink);
    }
    return kept;
}

// One step of refinement of the solution b from the rows the triangle took, and of the
// covariance factor where refine_factor (no row was dropped as empty).
void RefineSolution(std::int32_t total, std::vector<double>& triangle, extra_rows& extra, double* b,
                    bool refine_factor) {
    std::vector<double>& columns = extra.work.columns;
    const std::vector<double>& column_weights = extra.work.column_weights;
    const fit_workspace::folded_rows& rows = extra.work.rows;
    const std::size_t stride = extra.stride;
    const std::int32_t m = extra.m;
    if (extra.by_columns) {
        // The gathering left out the rows with a missing value or weight, and the ridge and
        // prior rows kept are those the triangle took.
        GivensRefineColumns(total, triangle.data(), extra.count, columns.data(), stride,
                            column_weights.data(), b, extra.work.givens, true);
        if (refine_factor)
            RefineCovarianceFactor(
                total, triangle, extra.count, column_weights.data(),
                [&](std::int32_t r, std::int32_t j) {
                    return columns[static_cast<std::size_t>(j) * stride +
                                   static_cast<std::size_t>(r)];
                },
                extra.work);
    } else {
        GivensRefineSolution(total, triangle.data(), rows.Count(), rows.values.data(),
                             rows.weights.data(), b, extra.work.givens);
        if (refine_factor)
            RefineCovarianceFactor(
                total, triangle, rows.Count(), rows.weights.data(),
                [&](std::int32_t r, std::int32_t j) {
                    return rows
                        .values[static_cast<std::size_t>(r) * m + static_cast<std::size_t>(j)];
                },
                extra.work);
    }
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
    std::vector<double>& weights = work.weights;
    std::vector<unsigned char>& present = work.present;
    residuals.assign(sources[static_cast<std::size_t>(total)],
                     sources[static_cast<std::size_t>(total)] + n);
    if (data.weighted) {
        work.weight_spare.resize(static_cast<std::size_t>(n));
        const double* w = ColumnSpan(data.weight, data.first, n, work.weight_spare.data());
        weights.assign(w, w + n);
    } else {
        weights.assign(static_cast<std::size_t>(n), 1.0);
    }
    present.resize(static_cast<std::size_t>(n));
    // Raw pointers through the loops: the work memory is reached through the workspace, which
    // the compiler would look up again each period.
    unsigned char* const kept_rows = present.data();
    const double* const y_values = residuals.data();
    const double* const w_values = weights.data();
    for (std::int32_t i = 0; i < n; ++i)
        kept_rows[i] = !IsMissing(y_values[i]) && !IsMissing(w_values[i]) && w_values[i] > 0.0;
    // The largest regressor size of each period tells a missing one: a pass that keeps the
    // arithmetic free of tests.
    std::vector<double>& largest = work.largest;
    largest.assign(static_cast<std::size_t>(n), 0.0);
    SubtractColumns(total, sources.data(), record_b, n, residuals.data(), largest.data());
    const double* const sizes = largest.data();
    for (std::int32_t i = 0; i < n; ++i)
        if (sizes[i] >= NA) kept_rows[i] = 0;
    series_type* r = data.residuals;
    double* const r_values = r != nullptr ? r->values() : nullptr;
    const std::int64_t r_offset = r != nullptr ? std::int64_t{r->offset} - 1 : 0;
    const std::int64_t r_count = r != nullptr ? r->value_count : 0;
    const bool weighted = data.weighted;
    const double* const e_values = residuals.data();
    double sum = 0.0;
    for (std::int32_t t = data.last; t >= data.first; --t) {
        const std::int32_t i = t - data.first;
        const bool kept_row = kept_rows[i] != 0;
        double e = e_values[i];
        if (kept_row && weighted) e *= std::sqrt(w_values[i]);
        if (r_values != nullptr) {
            const std::int64_t index = std::int64_t{t} + r_offset;
            if (index >= 0 && index < r_count) r_values[index] = kept_row ? e : NA;
        }
        if (kept_row && t <= end) sum += e * e;
    }
    return sum;
}

}  // namespace

// sums[j] += sqrt(w) x[j] over the rows in their order, each column's sum on its own: the
// columns taken eight, four and then up to three at a time, their sums held in registers
// across the rows instead of going through memory row after row.
void AddWeightedColumns(std::int32_t m, std::int32_t n, const double* values, const double* weights,
                        std::vector<double>& roots, double* sums) {
    // Unit weights have unit roots: no square root is taken for them.
    roots.resize(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) {
        const double w = weights[k];
        roots[static_cast<std::size_t>(k)] = w == 1.0 ? 1.0 : std::sqrt(w);
    }
    std::int32_t j = 0;
    for (; j + 8 <= m; j += 8) {
        std::array<double, 8> a{};
        std::copy_n(sums + j, 8, a.begin());
        for (std::int32_t k = 0; k < n; ++k) {
            const double r = roots[static_cast<std::size_t>(k)];
            const double* x = values + static_cast<std::ptrdiff_t>(k) * m + j;
            for (std::size_t l = 0; l < 8; ++l)
                a[l] += r * x[l];
        }
        std::copy_n(a.begin(), 8, sums + j);
    }
    for (; j + 4 <= m; j += 4) {
        std::array<double, 4> a{};
        std::copy_n(sums + j, 4, a.begin());
        for (std::int32_t k = 0; k < n; ++k) {
            const double r = roots[static_cast<std::size_t>(k)];
            const double* x = values + static_cast<std::ptrdiff_t>(k) * m + j;
            for (std::size_t l = 0; l < 4; ++l)
                a[l] += r * x[l];
        }
        std::copy_n(a.begin(), 4, sums + j);
    }
    if (j < m) {
        // One to three columns left: the places past the last repeat it and are not kept.
        const std::int32_t c1 = std::min(j + 1, m - 1), c2 = std::min(j + 2, m - 1);
        double a0 = sums[j], a1 = sums[c1], a2 = sums[c2];
        for (std::int32_t k = 0; k < n; ++k) {
            const double r = roots[static_cast<std::size_t>(k)];
            const double* x = values + static_cast<std::ptrdiff_t>(k) * m;
            a0 += r * x[j];
            a1 += r * x[c1];
            a2 += r * x[c2];
        }
        sums[j] = a0;
        if (c1 > j) sums[c1] = a1;
        if (c2 > c1) sums[c2] = a2;
    }
}

void AddWeightedColumnsByColumns(std::int32_t m, std::int32_t n, const double* columns,
                                 std::size_t stride, const double* weights,
                                 std::vector<double>& roots, double* sums) {
    assert(n <= 0 || stride >= static_cast<std::size_t>(n));
    roots.resize(static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t k = 0; k < n; ++k) {
        const double w = weights[k];
        roots[static_cast<std::size_t>(k)] = w == 1.0 ? 1.0 : std::sqrt(w);
    }
    const double* const root = roots.data();
    // W columns from j side by side, each its own chain in row order, so that no sum waits on
    // the one before it; places past the last column repeat it and are not kept.
    auto group = [&]<std::int32_t W>(std::integral_constant<std::int32_t, W>, std::int32_t j) {
        const double* x[W];
        double a[W];
        for (std::int32_t l = 0; l < W; ++l) {
            const std::int32_t c = std::min(j + l, m - 1);
            x[l] = columns + static_cast<std::size_t>(c) * stride;
            a[l] = sums[c];
        }
        for (std::int32_t k = 0; k < n; ++k) {
            const double r = root[k];
            for (std::int32_t l = 0; l < W; ++l)
                a[l] += r * x[l][k];
        }
        std::copy_n(a, std::min(W, m - j), sums + j);
    };
    std::int32_t j = 0;
    for (; j + 8 <= m; j += 8)
        group(std::integral_constant<std::int32_t, 8>{}, j);
    // The last few in one group no wider than they need.
    if (m - j > 4)
        group(std::integral_constant<std::int32_t, 8>{}, j);
    else if (m - j > 0)
        group(std::integral_constant<std::int32_t, 4>{}, j);
}

std::int32_t GatherColumns(std::int32_t m, std::int32_t n, const double* const* sources,
                           const double* weight_source, std::size_t stride, double* columns,
                           double* weights, std::vector<unsigned char>& passed,
                           std::vector<double>& largest) {
    if (n <= 0) return 0;
    assert(stride >= static_cast<std::size_t>(n));
    // Each column copied in one pass, taking each row's largest size along: rows are almost
    // never missing, so they are written in place first and closed up only if one is.
    largest.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t j = 0; j < m; ++j)
        CopyColumn(sources[j], n, columns + static_cast<std::size_t>(j) * stride, largest.data());
    passed.resize(static_cast<std::size_t>(n));
    std::int32_t skipped = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        bool skip = largest[static_cast<std::size_t>(i)] >= NA;
        if (weight_source != nullptr) {
            const double w = weight_source[i];
            skip = skip || IsMissing(w) || w < 0.0;
        }
        passed[static_cast<std::size_t>(i)] = skip ? 1 : 0;
        skipped += skip ? 1 : 0;
    }
    if (skipped == 0) {
        if (weight_source != nullptr)
            std::copy_n(weight_source, n, weights);
        else
            std::fill_n(weights, n, 1.0);
        return n;
    }
    for (std::int32_t j = 0; j < m; ++j) {
        double* to = columns + static_cast<std::size_t>(j) * stride;
        std::int32_t k = 0;
        for (std::int32_t i = 0; i < n; ++i)
            if (passed[static_cast<std::size_t>(i)] == 0) to[k++] = to[i];
    }
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < n; ++i)
        if (passed[static_cast<std::size_t>(i)] == 0)
            weights[k++] = weight_source != nullptr ? weight_source[i] : 1.0;
    return n - skipped;
}

double PriorWeight(double s2, double tightness) {
    if (IsMissing(s2) || IsMissing(tightness) || tightness == 0.0) return NA;
    return s2 / (tightness * tightness);
}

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
    data.triangle.assign(static_cast<std::size_t>(TriangleSize(total)), 0.0);
    StartEquationTriangle(m, record, data.triangle.data());
    data.missing = 0;
    data.weighted_sums.assign(static_cast<std::size_t>(m), 0.0);
    fit_workspace::folded_rows& rows = work.rows;
    rows.m = m;
    const std::int32_t expected = std::max(data.last - data.first + 1, 0) + total + 10;
    rows.values.reserve(static_cast<std::size_t>(expected) * m);
    rows.weights.reserve(static_cast<std::size_t>(expected));
    const std::int32_t end = data.last - data.retain;
    if (recursive != nullptr) {
        recursive->first = data.first + total;
        const std::size_t n =
            static_cast<std::size_t>(std::max(data.last - recursive->first + 1, 0));
        recursive->values.assign(n, NA);
        recursive->coefficients.assign(static_cast<std::size_t>(total), std::vector<double>(n, NA));
    }
    // Without recursive results no one looks at the triangle between rows: they are folded
    // together once gathered.
    const bool stepwise = recursive != nullptr && settings.recursive;
    std::vector<double>& row = work.row;
    row.resize(static_cast<std::size_t>(m));
    // The range's rows in one pass: each row is written into the next free place, and a row
    // that holds a missing value is overwritten by the one after it.
    const std::int32_t span = std::max(end - data.first + 1, 0);
    rows.values.resize(static_cast<std::size_t>(span) * m);
    rows.weights.resize(static_cast<std::size_t>(span));
    std::vector<const double*>& sources = work.sources;
    PointAtColumns(data.regression, m, data.first, span, sources, work.spares);
    const double* weight_source = nullptr;
    if (data.weighted) {
        work.weight_spare.resize(static_cast<std::size_t>(span));
        weight_source = ColumnSpan(data.weight, data.first, span, work.weight_spare.data());
    }
    double* const sums = data.weighted_sums.data();
    std::int32_t kept = 0;
    // Without recursive results the rows are gathered by columns, the layout the reflections
    // and the refinement work in; the ridge and prior rows are added after them.
    const bool by_columns = !stepwise;
    std::vector<double>& columns = work.columns;
    std::vector<double>& column_weights = work.column_weights;
    std::size_t stride = 0;
    if (by_columns) {
        const std::int32_t extra =
            (settings.ridge > 0.0 ? total : 0) + std::int32_t{record.restriction_count};
        stride = (static_cast<std::size_t>(span + extra) + 3) / 4 * 4;
        columns.resize(stride * static_cast<std::size_t>(m));
        column_weights.resize(stride);
        kept = GatherColumns(m, span, sources.data(), weight_source, stride, columns.data(),
                             column_weights.data(), work.passed, work.gather_largest);
        data.missing = span - kept;
    }
    if (stepwise)
        kept = FoldRowsStepwise(data, sources.data(), weight_source, end, tolerance, rows,
                                *recursive, sink);
    if (by_columns) {
        AddWeightedColumnsByColumns(m, kept, columns.data(), stride, column_weights.data(),
                                    work.roots, sums);
        if (!FoldByReflections(m, tolerance, kept, columns.data(), stride, column_weights.data(),
                               !data.weighted, data.triangle, work)) {
            // The fold row by row takes the rows in their own layout.
            rows.values.resize(static_cast<std::size_t>(kept) * m);
            rows.weights.assign(column_weights.begin(), column_weights.begin() + kept);
            for (std::int32_t k = 0; k < kept; ++k)
                for (std::int32_t j = 0; j < m; ++j)
                    rows.values[static_cast<std::size_t>(k) * m + j] =
                        columns[static_cast<std::size_t>(j) * stride + k];
            GivensIncludeRows(m, kept, rows.values.data(), rows.weights.data(),
                              data.triangle.data());
        }
    } else {
        rows.values.resize(static_cast<std::size_t>(kept) * m);
        rows.weights.resize(static_cast<std::size_t>(kept));
        AddWeightedColumns(m, rows.Count(), rows.values.data(), rows.weights.data(), work.roots,
                           sums);
    }
    extra_rows extra{by_columns, m, stride, kept, work};
    if (data.missing > settings.tolerate) {
        ReportTooManyMissing(sink, data.missing);
        outcome.ok = false;
        outcome.missing = data.missing;
        return outcome;
    }
    if (settings.ridge > 0.0) AddRidgeRows(settings.ridge, total, data, row, extra);
    std::int32_t df = (data.last - data.first + 1) - total - data.retain - data.missing;
    double rss = NA;
    std::int32_t effective = 0;
    GivensResidualSS(total, df, rss, data.triangle.data(), effective);
    if (effective < 1) {
        sink.Message("BADNDF");
    }
    AddPriorRows(record, total, data, row, extra, df, rss, effective, sink);
    CheckCollinearity(total, data.triangle, tolerance, sink);
    std::int32_t empty = 0;
    double* b = record.coefficients.v.data();
    GivensSolve(total, empty, data.triangle.data(), b);
    RefineSolution(total, data.triangle, extra, b, empty == 0);
    if (empty > 0 && !settings.ar_or_ma) {
        sink.Message("CONSTRAI");
        sink.Integer(empty, 3);
        sink.Message("CONSTRAI");
        GivensResidualSS(total, df, rss, data.triangle.data(), effective);
        if (effective < 1) {
            sink.Error("BADNDF");
            outcome.ok = false;
            outcome.missing = data.missing;
            return outcome;
        }
    }

    // A row dropped for collinearity carries no variance: its coefficient is held at 0.
    for (std::int32_t i = 1; i <= total; ++i) {
        double& pivot = data.triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)];
        if (pivot < 0.0) pivot = 0.0;
    }

    record.rss = ResidualSumOfSquares(data, record, end, work);
    outcome.missing = data.missing;
    return outcome;
}

}  // namespace quorin
