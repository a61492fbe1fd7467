// The least-squares driver: see least_squares.h.
#include "estim/least_squares.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "estim/four_lanes.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/missing_values.h"

// The column copies take four lanes where the processor has them.
#define QUORIN_GATHER_DISPATCH QUORIN_LANES_BUILT

namespace quorin {

namespace {

// Values this small are taken as 0: they are rounding left over from the data's making.
constexpr double Negligible = 1.0 / NA;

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

// to[i] = x[i], a value below Negligible in size as +0, and twin[i] the same where Twin;
// answers whether a value of NA or more in size (a missing one; a NaN is not) was among them.
// A pass without tests.
template <bool Twin>
bool CopyColumnFrom(const double* x, std::int32_t n, double* to, double* twin) {
    bool missing = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const double size = std::fabs(x[i]);
        const double v = size < Negligible ? 0.0 : x[i];
        to[i] = v;
        if constexpr (Twin) twin[i] = v;
        if (size >= NA) missing = true;
    }
    return missing;
}

#if QUORIN_GATHER_DISPATCH
// The same four values at a time; the missing ones are gathered in a register.
template <bool Twin>
QUORIN_FOUR_LANES bool CopyColumnAvx2(const double* x, std::int32_t n, double* to, double* twin) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d limit = _mm256_set1_pd(NA);
    const __m256d negligible = _mm256_set1_pd(Negligible);
    const __m256d zero = _mm256_setzero_pd();
    __m256d gone = zero;
    std::int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(x + i);
        const __m256d size = _mm256_andnot_pd(sign, v);
        const __m256d kept = _mm256_blendv_pd(v, zero, _mm256_cmp_pd(size, negligible, _CMP_LT_OQ));
        _mm256_storeu_pd(to + i, kept);
        if constexpr (Twin) _mm256_storeu_pd(twin + i, kept);
        gone = _mm256_or_pd(gone, _mm256_cmp_pd(size, limit, _CMP_GE_OQ));
    }
    const bool rest = CopyColumnFrom<Twin>(x + i, n - i, to + i, Twin ? twin + i : nullptr);
    return _mm256_movemask_pd(gone) != 0 || rest;
}
#endif

bool CopyColumn(const double* x, std::int32_t n, double* to, double* twin) {
#if QUORIN_GATHER_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide)
        return twin != nullptr ? CopyColumnAvx2<true>(x, n, to, twin)
                               : CopyColumnAvx2<false>(x, n, to, nullptr);
#endif
    return twin != nullptr ? CopyColumnFrom<true>(x, n, to, twin)
                           : CopyColumnFrom<false>(x, n, to, nullptr);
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
    // inverse: row-major U^-1, row i at inv + (i - 1) * p. Column j of the packed triangle
    // holds (k, j) at column(j)[k - 1]; column k + 1 starts k places after column k.
    inverse.assign(static_cast<std::size_t>(p) * p, 0.0);
    double* const inv = inverse.data();
    const double* const packed = triangle.data();
    const auto column = [packed](std::int32_t j) { return packed + PackedIndex(1, j) - 1; };
    const auto row = [inv, p](std::int32_t i) {
        return inv + static_cast<std::ptrdiff_t>(i - 1) * p;
    };
    for (std::int32_t j = 1; j <= p; ++j) {
        row(j)[j - 1] = 1.0;
        for (std::int32_t i = j - 1; i >= 1; --i) {
            double sum = 0.0;
            const double* ck = column(i + 1);
            const double* tk = row(i + 1) + (j - 1);
            for (std::int32_t k = i + 1; k <= j; ck += k, tk += p, ++k)
                sum += ck[i - 1] * *tk;
            row(i)[j - 1] = -sum;
        }
    }
    double largest = 1.0;
    for (std::int32_t i = 1; i <= p; ++i) {
        double a = 0.0, c = 0.0;
        const double* ci = column(i);
        const double* ck = column(1);
        for (std::int32_t k = 1; k <= i; ck += k, ++k) {
            const double u = k == i ? 1.0 : ci[k - 1];
            a += u * u / ck[k - 1];
        }
        const double* ti = row(i);
        ck = ci;
        for (std::int32_t k = i; k <= p; ck += k, ++k)
            c += ti[k - 1] * ti[k - 1] * ck[k - 1];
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
                            const double* weights, RowValue value, least_squares_workspace& work) {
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
// With copied, the unit-weight columns are in work.givens.reflected already, one after another.
bool FoldByReflections(std::int32_t m, double tolerance, std::int32_t n, const double* columns,
                       std::size_t stride, const double* weights, bool unit, bool copied,
                       std::vector<double>& triangle, least_squares_workspace& work) {
    if (n < m) return false;
    for (std::int32_t i = 1; i <= m; ++i)
        if (!(At(triangle, i, i) < 0.0)) return false;
    for (std::int32_t k = 0; k < n; ++k)
        if (!(weights[k] > 0.0 && weights[k] < NA)) return false;
    std::vector<double>& r = work.block_r;
    r.resize(static_cast<std::size_t>(m) * m);
    // Unit weights have unit roots, which change no value.
    if (copied)
        HouseholderTriangleInPlace(m, n, work.givens.reflected.data(), r.data());
    else
        HouseholderTriangleColumns(m, n, columns, stride, unit ? nullptr : weights, r.data(),
                                   work.givens);
    // The larger of the shares the fit tests at: its tolerance and 1e-8.
    const double bound = PivotMargin * QuestionedShare(std::max(tolerance, 1.0E-8));
    for (std::int32_t i = 0; i < m; ++i) {
        double length = 0.0;
        for (std::int32_t l = 0; l <= i; ++l) {
            const double v = r[static_cast<std::size_t>(l * m + i)];
            length += v * v;
        }
        const double pivot = r[static_cast<std::size_t>(i * m + i)];
        const double d = pivot * pivot;
        if (!std::isfinite(length) || !(d > RelativePivot * length)) return false;
        if (i < m - 1 && !(d > bound * length)) return false;
    }
    std::vector<double>& folded = work.block_triangle;
    folded = triangle;
    if (GivensIncludeRows(m, m, r.data(), nullptr, folded.data()) != 0) return false;
    for (std::int32_t i = 1; i <= m; ++i)
        if (!(At(folded, i, i) > 0.0)) return false;
    triangle.swap(folded);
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
        case missing_row_rule::MissingOrNegativeWeight: {
            // Whether any value is missing, kept as a flag: a running largest size would chain
            // each value's step on the one before.
            bool huge = false;
            for (std::int32_t j = 0; j < m; ++j)
                huge |= std::fabs(row[j]) >= NA;
            return !(IsMissing(w) || w < 0.0 || huge);
        }
    }
    return true;
}

// The driver's state while it works: the problem, the solution it fills and where the rows
// the triangle took are kept for the refinement (by columns after a gathering of spans,
// else row-major in the solution).
struct fold_state {
    const least_squares_problem& problem;
    least_squares_solution& out;
    least_squares_workspace& work;
    std::int32_t k, m;
    bool keep;
    bool by_columns = false;
    std::size_t stride = 0;
    std::int32_t count = 0;  // rows kept so far, in the columns
    bool direct = false;     // the rows folded are the problem's own ready rows, all of them

    void Keep(const double* values, double w) {
        if (by_columns) {
            for (std::int32_t j = 0; j < m; ++j)
                work.columns[static_cast<std::size_t>(j) * stride +
                             static_cast<std::size_t>(count)] = values[j];
            work.column_weights[static_cast<std::size_t>(count)] = w;
            ++count;
        } else if (keep) {
            out.kept_rows.insert(out.kept_rows.end(), values, values + m);
            out.kept_weights.push_back(w);
        }
    }
};

// The data row r: read into row from the columns or spans, or pointed at in the rows; its
// weight into w.
const double* ReadValues(const least_squares_problem& problem, std::int32_t r,
                         std::vector<double>& row, double& w) {
    const std::int32_t m = problem.k + 1;
    w = 1.0;
    if (!problem.columns.empty()) {
        const std::int32_t t = problem.first + r;
        if (problem.weights != nullptr) w = problem.weights->At(t);
        for (std::int32_t j = 0; j < m; ++j)
            row[static_cast<std::size_t>(j)] = problem.columns[static_cast<std::size_t>(j)].At(t);
        return row.data();
    }
    if (!problem.spans.empty()) {
        if (problem.span_weights != nullptr) w = problem.span_weights[r];
        for (std::int32_t j = 0; j < m; ++j)
            row[static_cast<std::size_t>(j)] = problem.spans[static_cast<std::size_t>(j)][r];
        return row.data();
    }
    if (!problem.row_weights.empty()) w = problem.row_weights[static_cast<std::size_t>(r)];
    return problem.rows.data() + static_cast<std::ptrdiff_t>(r) * m;
}

// As ReadValues; under the rule that takes small values as 0 the row is always a copy in
// row, with them taken as 0.
const double* ReadRow(const least_squares_problem& problem, std::int32_t r,
                      std::vector<double>& row, double& w) {
    const double* values = ReadValues(problem, r, row, w);
    if (problem.missing != missing_row_rule::MissingOrNegativeWeight) return values;
    if (values != row.data()) std::copy_n(values, problem.k + 1, row.begin());
    for (double& x : row)
        if (std::fabs(x) < Negligible) x = 0.0;
    return row.data();
}

std::int32_t DataRowCount(const least_squares_problem& problem) {
    return problem.columns.empty() ? problem.row_count : problem.last - problem.first + 1;
}

// Folds the data rows one at a time, counting and placing those left out; squares sums each
// column's squares when the singular rule needs them.
void FoldRowByRow(fold_state& s, std::vector<double>& squares) {
    const least_squares_problem& problem = s.problem;
    least_squares_solution& out = s.out;
    const std::int32_t m = s.m;
    const bool squares_wanted = problem.singular == singular_rule::DropScaledBySquares;
    std::vector<double>& row = s.work.row;
    const std::int32_t count = DataRowCount(problem);
    for (std::int32_t r = 0; r < count; ++r) {
        double w = 1.0;
        const double* values = ReadRow(problem, r, row, w);
        if (!Admitted(problem.missing, values, m, w) ||
            !GivensInclude(m, values, out.triangle.data(), w)) {
            ++out.missing;
            out.left_out.push_back(r);
        } else {
            if (squares_wanted)
                for (std::int32_t j = 0; j < m; ++j)
                    squares[static_cast<std::size_t>(j)] += values[j] * values[j];
            s.Keep(values, w);
            ++out.rows;
        }
        if (problem.after_row) problem.after_row(r, out.missing, out.triangle);
    }
}

// Gathers the admitted data rows and folds them as one block; the rows the fold refuses stay
// among those kept, which the refinement passes as the fold did.
void FoldBlock(fold_state& s) {
    const least_squares_problem& problem = s.problem;
    least_squares_solution& out = s.out;
    const std::int32_t m = s.m;
    const std::int32_t count = DataRowCount(problem);
    // Ready rows of which the fold alone refuses any, with no rows to follow them: folded and
    // refined where they stand, without a copy.
    if (problem.columns.empty() && problem.spans.empty() &&
        problem.missing == missing_row_rule::FoldRefuses && !(problem.ridge > 0.0) &&
        problem.prior_weights.empty() && !problem.keep_rows &&
        (problem.row_weights.empty() ||
         std::none_of(problem.row_weights.begin(), problem.row_weights.begin() + count,
                      [](double w) { return IsMissing(w); }))) {
        s.direct = true;
        const double* weights = problem.row_weights.empty() ? nullptr : problem.row_weights.data();
        const std::int32_t refused =
            GivensIncludeRows(m, count, problem.rows.data(), weights, out.triangle.data());
        out.missing = refused;
        out.rows = count - refused;
        return;
    }
    std::vector<double>& row = s.work.row;
    for (std::int32_t r = 0; r < count; ++r) {
        double w = 1.0;
        const double* values = ReadRow(problem, r, row, w);
        if (!Admitted(problem.missing, values, m, w) ||
            (problem.missing == missing_row_rule::FoldRefuses && IsMissing(w))) {
            ++out.missing;
            out.left_out.push_back(r);
            continue;
        }
        out.kept_rows.insert(out.kept_rows.end(), values, values + m);
        out.kept_weights.push_back(w);
    }
    const auto gathered = static_cast<std::int32_t>(out.kept_weights.size());
    const std::int32_t refused = GivensIncludeRows(m, gathered, out.kept_rows.data(),
                                                   out.kept_weights.data(), out.triangle.data());
    out.missing += refused;
    out.rows = gathered - refused;
}

// The spans' rows gathered by columns, then folded through reflections where they stand in
// for the fold row by row, else as one block.
void FoldSpansByColumns(fold_state& s) {
    const least_squares_problem& problem = s.problem;
    least_squares_solution& out = s.out;
    least_squares_workspace& work = s.work;
    const std::int32_t m = s.m;
    const std::int32_t n = std::max(problem.row_count, 0);
    const std::size_t extra =
        (problem.ridge > 0.0 ? static_cast<std::size_t>(s.k) : 0) + problem.prior_weights.size();
    s.by_columns = true;
    s.stride = (static_cast<std::size_t>(n) + extra + 3) / 4 * 4;
    work.columns.resize(s.stride * static_cast<std::size_t>(m));
    work.column_weights.resize(s.stride);
    // Unit weights leave the values as they are: the reflections' copy is written along.
    const bool unit = problem.span_weights == nullptr;
    double* twin = nullptr;
    if (unit) {
        work.givens.reflected.resize(static_cast<std::size_t>(n) * m);
        twin = work.givens.reflected.data();
    }
    const std::int32_t kept = GatherColumns(
        m, n, problem.spans.data(), problem.span_weights, s.stride, work.columns.data(),
        work.column_weights.data(), work.passed, work.gather_largest, twin);
    out.missing = n - kept;
    out.rows = kept;
    s.count = kept;
    if (problem.column_sums)
        AddWeightedColumnsByColumns(m, kept, work.columns.data(), s.stride,
                                    work.column_weights.data(), work.roots, out.column_sums.data());
    if (FoldByReflections(m, problem.singular_tolerance, kept, work.columns.data(), s.stride,
                          work.column_weights.data(), unit, unit && kept == n, out.triangle, work))
        return;
    // The fold row by row takes the rows in their own layout.
    std::vector<double>& rows = work.block_r;
    rows.resize(static_cast<std::size_t>(kept) * m);
    for (std::int32_t r = 0; r < kept; ++r)
        for (std::int32_t j = 0; j < m; ++j)
            rows[static_cast<std::size_t>(r) * m + j] =
                work.columns[static_cast<std::size_t>(j) * s.stride + r];
    GivensIncludeRows(m, kept, rows.data(), work.column_weights.data(), out.triangle.data());
}

void AddRidgeRows(fold_state& s) {
    const std::int32_t k = s.k;
    std::vector<double>& row = s.work.row;
    const double root = std::sqrt(s.problem.ridge);
    for (std::int32_t i = 0; i < k; ++i) {
        std::fill(row.begin(), row.end(), 0.0);
        row[static_cast<std::size_t>(i)] = root;
        GivensInclude(s.m, row.data(), s.out.triangle.data(), 1.0);
        s.Keep(row.data(), 1.0);
    }
}

// The residual degrees of freedom of the triangle so far (GivensResidualSS's count) and the
// residual variance they give, NA where none is left.
double ResidualVariance(fold_state& s, std::int32_t& count) {
    double rss = NA;
    GivensResidualSS(s.k, s.out.df, rss, s.out.triangle.data(), count);
    return count >= 1 ? NaDivide(rss, count) : NA;
}

void FoldPriorRows(fold_state& s, double s2) {
    const least_squares_problem& problem = s.problem;
    least_squares_solution& out = s.out;
    const std::int32_t m = s.m;
    const std::size_t priors = problem.prior_weights.size();
    std::vector<double>& row = s.work.row;
    for (std::size_t r = 0; r < priors; ++r) {
        std::copy_n(problem.prior_rows.data() + r * static_cast<std::size_t>(m), m, row.begin());
        const double given = problem.prior_weights[r];
        const double w = problem.priors == prior_rule::Given ? given : PriorWeight(s2, given);
        if (IsMissing(w) || !GivensInclude(m, row.data(), out.triangle.data(), w)) {
            ++out.prior_missing;
            continue;
        }
        s.Keep(row.data(), w);
    }
}

void DropSingularColumns(const least_squares_problem& problem, const std::vector<double>& squares,
                         double* triangle, least_squares_solution& out) {
    const std::int32_t k = problem.k;
    bool singular = false;
    switch (problem.singular) {
        case singular_rule::Keep:
            break;
        case singular_rule::DropScaledBySquares:
            DropSingularScaled(k, triangle, squares);
            break;
        case singular_rule::GivensTest:
            GivensSingularTest(k, triangle, singular, problem.singular_tolerance);
            if (singular) GivensDropSingular(k, triangle, problem.singular_tolerance);
            break;
        case singular_rule::WarnOrDrop:
            GivensSingularTest(k, triangle, singular, problem.singular_tolerance);
            if (!singular) break;
            GivensSingularTest(k, triangle, singular, 0.0);
            out.collinear = singular ? collinearity::Dropped : collinearity::Warned;
            if (singular) GivensDropSingular(k, triangle, problem.singular_tolerance);
            break;
    }
}

// One step of refinement of b from the rows the triangle took, and of the covariance factor
// where the rule asks and no place is empty.
void Refine(fold_state& s, double* b) {
    const least_squares_problem& problem = s.problem;
    least_squares_solution& out = s.out;
    least_squares_workspace& work = s.work;
    const std::int32_t k = s.k;
    if (problem.refine == refine_rule::None) return;
    const bool factor = problem.refine == refine_rule::WeightedWithFactor && out.empty == 0;
    if (s.by_columns) {
        assert(problem.refine != refine_rule::Unweighted);
        // The gathering left out the rows with a missing value or weight, and the ridge and
        // prior rows kept are those the triangle took.
        GivensRefineColumns(k, out.triangle.data(), s.count, work.columns.data(), s.stride,
                            work.column_weights.data(), b, work.givens, true);
        if (factor) {
            const double* columns = work.columns.data();
            const std::size_t stride = s.stride;
            RefineCovarianceFactor(
                k, out.triangle, s.count, work.column_weights.data(),
                [columns, stride](std::int32_t r, std::int32_t j) {
                    return columns[static_cast<std::size_t>(j) * stride +
                                   static_cast<std::size_t>(r)];
                },
                work);
        }
        return;
    }
    if (s.direct) {
        assert(problem.refine != refine_rule::WeightedWithFactor);
        const double* weights =
            problem.refine == refine_rule::Unweighted || problem.row_weights.empty()
                ? nullptr
                : problem.row_weights.data();
        GivensRefineSolution(k, out.triangle.data(), problem.row_count, problem.rows.data(),
                             weights, b, work.givens);
        return;
    }
    const auto kept = static_cast<std::int32_t>(out.kept_weights.size());
    const double* weights =
        problem.refine == refine_rule::Unweighted ? nullptr : out.kept_weights.data();
    GivensRefineSolution(k, out.triangle.data(), kept, out.kept_rows.data(), weights, b,
                         work.givens);
    if (factor) {
        const double* rows = out.kept_rows.data();
        const std::int32_t m = s.m;
        RefineCovarianceFactor(
            k, out.triangle, kept, out.kept_weights.data(),
            [rows, m](std::int32_t r, std::int32_t j) {
                return rows[static_cast<std::size_t>(r) * m + static_cast<std::size_t>(j)];
            },
            work);
    }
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

#if QUORIN_GATHER_DISPATCH
namespace {

// root[k] times row; with Unit every root is 1, whose product is the row itself, bit for bit.
template <bool Unit>
QUORIN_FOUR_LANES inline __m256d Rooted(const double* root, std::int32_t k, __m256d row) {
    if constexpr (Unit)
        return row;
    else
        return _mm256_mul_pd(_mm256_set1_pd(root[k]), row);
}

// a + r[i] row i of the 4x4 block of columns x[0..3] at rows k..k+3, row by row in their
// order: each lane's sum takes the same products in the same order as one column alone.
template <bool Unit>
QUORIN_FOUR_LANES inline __m256d AddBlockRows(__m256d a, const double* const* x, std::int32_t k,
                                              const double* root) {
    const __m256d c0 = _mm256_loadu_pd(x[0] + k), c1 = _mm256_loadu_pd(x[1] + k);
    const __m256d c2 = _mm256_loadu_pd(x[2] + k), c3 = _mm256_loadu_pd(x[3] + k);
    // The block turned: row i of the four columns in one register.
    const __m256d even01 = _mm256_unpacklo_pd(c0, c1), odd01 = _mm256_unpackhi_pd(c0, c1);
    const __m256d even23 = _mm256_unpacklo_pd(c2, c3), odd23 = _mm256_unpackhi_pd(c2, c3);
    const __m256d row0 = _mm256_permute2f128_pd(even01, even23, 0x20);
    const __m256d row1 = _mm256_permute2f128_pd(odd01, odd23, 0x20);
    const __m256d row2 = _mm256_permute2f128_pd(even01, even23, 0x31);
    const __m256d row3 = _mm256_permute2f128_pd(odd01, odd23, 0x31);
    a = _mm256_add_pd(a, Rooted<Unit>(root, k, row0));
    a = _mm256_add_pd(a, Rooted<Unit>(root, k + 1, row1));
    a = _mm256_add_pd(a, Rooted<Unit>(root, k + 2, row2));
    return _mm256_add_pd(a, Rooted<Unit>(root, k + 3, row3));
}

template <bool Unit>
QUORIN_FOUR_LANES inline __m256d AddOneRow(__m256d a, const double* const* x, std::int32_t k,
                                           const double* root) {
    const __m256d row = _mm256_set_pd(x[3][k], x[2][k], x[1][k], x[0][k]);
    return _mm256_add_pd(a, Rooted<Unit>(root, k, row));
}

// Eight columns at a time in two registers (the places past the last column repeat it and
// are not kept), four rows at a time turned from four loads along the columns.
template <bool Unit>
QUORIN_FOUR_LANES void AddRootedColumnsAvx2(std::int32_t m, std::int32_t n, const double* columns,
                                            std::size_t stride, const double* root, double* sums) {
    for (std::int32_t j = 0; j < m; j += 8) {
        const double* x[8];
        alignas(32) double a[8];
        for (std::int32_t l = 0; l < 8; ++l) {
            const std::int32_t c = std::min(j + l, m - 1);
            x[l] = columns + static_cast<std::size_t>(c) * stride;
            a[l] = sums[c];
        }
        __m256d low = _mm256_load_pd(a), high = _mm256_load_pd(a + 4);
        const bool two = m - j > 4;
        std::int32_t k = 0;
        for (; k + 4 <= n; k += 4) {
            low = AddBlockRows<Unit>(low, x, k, root);
            if (two) high = AddBlockRows<Unit>(high, x + 4, k, root);
        }
        for (; k < n; ++k) {
            low = AddOneRow<Unit>(low, x, k, root);
            if (two) high = AddOneRow<Unit>(high, x + 4, k, root);
        }
        _mm256_store_pd(a, low);
        _mm256_store_pd(a + 4, high);
        std::copy_n(a, std::min(8, m - j), sums + j);
    }
}

}  // namespace
#endif

void AddWeightedColumnsByColumns(std::int32_t m, std::int32_t n, const double* columns,
                                 std::size_t stride, const double* weights,
                                 std::vector<double>& roots, double* sums) {
    assert(n <= 0 || stride >= static_cast<std::size_t>(n));
    roots.resize(static_cast<std::size_t>(std::max(n, 0)));
    bool unit = true;
    for (std::int32_t k = 0; k < n; ++k) {
        const double w = weights[k];
        roots[static_cast<std::size_t>(k)] = w == 1.0 ? 1.0 : std::sqrt(w);
        if (w != 1.0) unit = false;
    }
    const double* const root = roots.data();
#if QUORIN_GATHER_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        if (unit)
            AddRootedColumnsAvx2<true>(m, n, columns, stride, root, sums);
        else
            AddRootedColumnsAvx2<false>(m, n, columns, stride, root, sums);
        return;
    }
#else
    (void)unit;
#endif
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
                           std::vector<double>& largest, double* twin) {
    if (n <= 0) return 0;
    assert(stride >= static_cast<std::size_t>(n));
    // Each column copied in one pass: rows are almost never missing, so they are written in
    // place first and closed up only if one is.
    bool any_missing = false;
    for (std::int32_t j = 0; j < m; ++j) {
        const bool gone =
            CopyColumn(sources[j], n, columns + static_cast<std::size_t>(j) * stride,
                       twin != nullptr ? twin + static_cast<std::size_t>(j) * n : nullptr);
        any_missing = any_missing || gone;
    }
    if (!any_missing && weight_source == nullptr) {
        std::fill_n(weights, n, 1.0);
        return n;
    }
    // A row to pass over may be among them: each row's largest size tells a missing value.
    largest.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t j = 0; j < m && any_missing; ++j)
        for (std::int32_t i = 0; i < n; ++i)
            largest[static_cast<std::size_t>(i)] =
                std::max(largest[static_cast<std::size_t>(i)], std::fabs(sources[j][i]));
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

double ls_column::At(std::int32_t t) const {
    const std::int64_t index = std::int64_t{t} + shift;
    if (index < 0) return before_start;
    if (values == nullptr || index >= size) return NA;
    return values[index];
}

least_squares_solution SolveLeastSquares(const least_squares_problem& problem,
                                         least_squares_workspace& work) {
    least_squares_solution out;
    const std::int32_t k = problem.k;
    const std::int32_t m = k + 1;
    assert(k >= 0);
    assert(problem.columns.empty() || std::ssize(problem.columns) == m);
    assert(problem.spans.empty() || std::ssize(problem.spans) == m);
    assert(!problem.columns.empty() || !problem.spans.empty() ||
           std::ssize(problem.rows) >= static_cast<std::ptrdiff_t>(problem.row_count) * m);
    assert(problem.row_weights.empty() || std::ssize(problem.row_weights) >= problem.row_count);
    assert(problem.prior_rows.size() == problem.prior_weights.size() * static_cast<std::size_t>(m));
    assert(problem.fold != fold_rule::Reflections ||
           (!problem.spans.empty() &&
            problem.missing == missing_row_rule::MissingOrNegativeWeight && !problem.fit_sums &&
            !problem.keep_rows && problem.singular != singular_rule::DropScaledBySquares));
    assert(problem.fold != fold_rule::Block || (!problem.fit_sums && !problem.column_sums));
    out.triangle.assign(static_cast<std::size_t>(TriangleSize(k)), 0.0);
    std::vector<double> start(static_cast<std::size_t>(m), 0.0);
    StartRestrictedTriangle(m, static_cast<std::int32_t>(problem.restrictions.size()),
                            problem.restrictions.data(), out.triangle.data(), start.data(),
                            problem.constraints.data(),
                            static_cast<std::int32_t>(problem.constraints.size()));
    for (std::int32_t i = 1; i <= k; ++i)
        if (out.triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)] == 0.0) ++out.held;

    fold_state s{problem,
                 out,
                 work,
                 k,
                 m,
                 problem.keep_rows || problem.refine != refine_rule::None || problem.fit_sums ||
                     problem.column_sums};
    work.row.resize(static_cast<std::size_t>(m));
    if (problem.column_sums) out.column_sums.assign(static_cast<std::size_t>(m), 0.0);
    std::vector<double> squares(static_cast<std::size_t>(m), 0.0);
    switch (problem.fold) {
        case fold_rule::RowByRow:
            FoldRowByRow(s, squares);
            break;
        case fold_rule::Block:
            FoldBlock(s);
            break;
        case fold_rule::Reflections:
            FoldSpansByColumns(s);
            break;
    }
    if (problem.column_sums && !s.by_columns)
        AddWeightedColumns(m, out.rows, out.kept_rows.data(), out.kept_weights.data(), work.roots,
                           out.column_sums.data());
    if (out.missing > problem.missing_limit && !problem.limit_counts_priors) {
        out.too_many_missing = true;
        return out;
    }
    if (problem.ridge > 0.0) AddRidgeRows(s);
    out.df = out.rows - k - problem.prior_df_less;
    const double s2 = ResidualVariance(s, out.residual_df);
    if (!problem.prior_weights.empty()) {
        FoldPriorRows(s, s2);
        out.df -= out.prior_missing;
        ResidualVariance(s, out.prior_residual_df);
    }
    if (problem.limit_counts_priors && out.missing + out.prior_missing > problem.missing_limit) {
        out.too_many_missing = true;
        return out;
    }
    if (problem.need_more_rows && !(k < out.rows)) {
        out.too_few_rows = true;
        return out;
    }
    DropSingularColumns(problem, squares, out.triangle.data(), out);
    std::vector<double> b(static_cast<std::size_t>(std::max(k, 1)), 0.0);
    GivensSolve(k, out.empty, out.triangle.data(), b.data());
    Refine(s, b.data());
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
    least_squares_workspace work;
    return SolveLeastSquares(problem, work);
}

}  // namespace quorin
