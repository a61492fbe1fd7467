// Symmetric packed inversion, column-matrix LU and the Givens regression triangle: see
// linear_algebra.h.
#include "estim/linear_algebra.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "estim/four_lanes.h"
#include "kernel/missing_values.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

// The block fold picks a four-lane form at run time where the processor has one.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORIN_GIVENS_DISPATCH 1
#else
#define QUORIN_GIVENS_DISPATCH 0
#endif

namespace quorin {
namespace {

// Packed element (i, j), i <= j, 1-based.
inline double& P(double* a, std::int32_t i, std::int32_t j) {
    return a[PackedIndex(i, j) - 1];
}
inline double P(const double* a, std::int32_t i, std::int32_t j) {
    return a[PackedIndex(i, j) - 1];
}
// The start (0-based) of packed column j: its element (1, j).
inline std::int32_t ColumnStart(std::int32_t j) {
    return j * (j - 1) / 2;
}

double Dot(std::int32_t n, const double* x, const double* y) {
    std::int32_t missing = 0;
    double sum = 0.0;
    DotPresent(n, x, y, missing, sum);
    return sum;
}

// Column matrix element (row, column), 1-based, of order n.
inline double& C(column_matrix_type& a, std::int32_t n, std::int32_t row, std::int32_t column) {
    return a.a[static_cast<std::size_t>(MatrixIndex(n, row, column) - 1)];
}

}  // namespace

std::int32_t BunchKaufmanFactor(double* ap, std::int32_t n, std::int32_t* kpvt) {
    const double alpha = (1.0 + std::sqrt(17.0)) / 8.0;
    std::int32_t info = 0;
    std::int32_t k = n;
    while (k > 0) {
        if (k == 1) {
            kpvt[0] = 1;
            if (ap[0] == 0.0) info = 1;
            break;
        }
        const std::int32_t ik = ColumnStart(k);
        const std::int32_t km1 = k - 1;
        const double absakk = std::fabs(P(ap, k, k));
        const std::int32_t imax = IndexOfLargest(k - 1, ap + ik);
        const double colmax = std::fabs(P(ap, imax, k));
        std::int32_t kstep = 1;
        bool swap = false;
        if (absakk < alpha * colmax) {
            double rowmax = 0.0;
            for (std::int32_t j = imax + 1; j <= k; ++j)
                rowmax = std::max(rowmax, std::fabs(P(ap, imax, j)));
            const std::int32_t im = ColumnStart(imax);
            if (imax > 1) {
                const std::int32_t jmax = IndexOfLargest(imax - 1, ap + im);
                rowmax = std::max(rowmax, std::fabs(P(ap, jmax, imax)));
            }
            if (std::fabs(P(ap, imax, imax)) >= alpha * rowmax) {
                swap = true;
            } else if (absakk >= alpha * colmax * (colmax / rowmax)) {
                swap = false;
            } else {
                kstep = 2;
                swap = imax != km1;
            }
        }
        if (std::max(absakk, colmax) == 0.0) {
            // A zero column: passed, and the smallest one ends as the answer.
            kpvt[k - 1] = k;
            info = k;
        } else if (kstep == 1) {
            if (swap) {
                SwapValues(imax, ap + ColumnStart(imax), ap + ik);
                // Row imax's part right of column imax trades places with column k's part
                // below row imax, the diagonals included.
                for (std::int32_t j = k; j >= imax; --j)
                    std::swap(P(ap, j, k), P(ap, imax, j));
            }
            const double akk = P(ap, k, k);
            for (std::int32_t j = k - 1; j >= 1; --j) {
                const double mulk = -P(ap, j, k) / akk;
                AddScaledValues(j, ap + ColumnStart(j), ap + ik, mulk);
                P(ap, j, k) = mulk;
            }
            kpvt[k - 1] = swap ? imax : k;
        } else {
            const std::int32_t ikm1 = ColumnStart(km1);
            if (swap) {
                SwapValues(imax, ap + ColumnStart(imax), ap + ikm1);
                for (std::int32_t j = km1; j >= imax; --j)
                    std::swap(P(ap, j, km1), P(ap, imax, j));
                std::swap(P(ap, km1, k), P(ap, imax, k));
            }
            if (k > 2) {
                const double akm1k = P(ap, km1, k);
                const double ak = P(ap, k, k) / akm1k;
                const double akm1 = P(ap, km1, km1) / akm1k;
                const double denom = 1.0 - ak * akm1;
                for (std::int32_t j = k - 2; j >= 1; --j) {
                    const double bk = P(ap, j, k) / akm1k;
                    const double bkm1 = P(ap, j, km1) / akm1k;
                    const double mulk = (akm1 * bk - bkm1) / denom;
                    const double mulkm1 = (ak * bkm1 - bk) / denom;
                    AddScaledValues(j, ap + ColumnStart(j), ap + ik, mulk);
                    AddScaledValues(j, ap + ColumnStart(j), ap + ikm1, mulkm1);
                    P(ap, j, k) = mulk;
                    P(ap, j, km1) = mulkm1;
                }
            }
            kpvt[k - 1] = swap ? -imax : 1 - k;
            kpvt[k - 2] = kpvt[k - 1];
        }
        k -= kstep;
    }
    return info;
}

void SymmetricDetInverse(double* ap, std::int32_t n, const std::int32_t* kpvt, double* work,
                         double& determinant) {
    double det = 1.0;
    double t = 0.0;
    for (std::int32_t k = 1; k <= n; ++k) {
        double d = P(ap, k, k);
        if (kpvt[k - 1] <= 0) {
            if (t == 0.0) {
                t = std::fabs(P(ap, k, k + 1));
                d = (d / t) * P(ap, k + 1, k + 1) - t;
            } else {
                d = t;
                t = 0.0;
            }
        }
        double product = 0.0;
        SafeMultiply(product, det, d);
        det = product;
    }
    determinant = det;

    // Column k of the inverse from the inverse of the leading block and the multipliers
    // above the pivot: B u in place of u, and u'B u added to the diagonal.
    auto fold_column = [&](std::int32_t k, std::int32_t km1) {
        double* column = ap + ColumnStart(k);
        CopyValues(km1, work, column);
        for (std::int32_t j = 1; j <= km1; ++j) {
            const double* cj = ap + ColumnStart(j);
            column[j - 1] = Dot(j, cj, work);
            AddScaledValues(j - 1, column, cj, work[j - 1]);
        }
    };
    std::int32_t k = 1;
    while (k <= n) {
        const std::int32_t km1 = k - 1;
        std::int32_t kstep = 1;
        if (kpvt[k - 1] > 0) {
            P(ap, k, k) = 1.0 / P(ap, k, k);
            if (km1 >= 1) {
                fold_column(k, km1);
                P(ap, k, k) += Dot(km1, work, ap + ColumnStart(k));
            }
        } else {
            const double tt = std::fabs(P(ap, k, k + 1));
            const double ak = P(ap, k, k) / tt;
            const double akp1 = P(ap, k + 1, k + 1) / tt;
            const double akkp1 = P(ap, k, k + 1) / tt;
            const double d = tt * (ak * akp1 - 1.0);
            P(ap, k, k) = akp1 / d;
            P(ap, k + 1, k + 1) = ak / d;
            P(ap, k, k + 1) = -akkp1 / d;
            if (km1 >= 1) {
                fold_column(k, km1);
                P(ap, k, k) += Dot(km1, work, ap + ColumnStart(k));
                // The cross term pairs the finished column k with the multipliers of k + 1.
                P(ap, k, k + 1) += Dot(km1, ap + ColumnStart(k), ap + ColumnStart(k + 1));
                fold_column(k + 1, km1);
                P(ap, k + 1, k + 1) += Dot(km1, work, ap + ColumnStart(k + 1));
            }
            kstep = 2;
        }
        // Undo the exchange recorded at this block.
        const std::int32_t ks = std::abs(kpvt[k - 1]);
        if (ks != k) {
            SwapValues(ks, ap + ColumnStart(ks), ap + ColumnStart(k));
            for (std::int32_t j = k; j >= ks; --j)
                std::swap(P(ap, j, k), P(ap, ks, j));
            if (kstep == 2) std::swap(P(ap, ks, k + 1), P(ap, k, k + 1));
        }
        k += kstep;
    }
}

void InvertSymmetricPacked(double* matrix, std::int32_t n, double& determinant,
                           std::int32_t& code) {
    if (CommandStatus == 0) {
        code = -1;
        return;
    }
    code = 0;
    // A small system keeps its pivots and work row on the stack: an estimation inverts several
    // small matrices a command, and two heap blocks each cost more than a small inversion.
    // Neither buffer is read before it is written.
    constexpr std::int32_t StackOrder = 64;
    std::array<std::int32_t, StackOrder> stack_pivots;
    std::array<double, StackOrder> stack_work;
    integer_block pivots;
    real_block work;
    const bool small = n <= StackOrder;
    if (CommandStatus != 0 && !small) pivots = AllocIntegers(n);
    if (CommandStatus != 0 && !small) work = AllocReals(n);
    std::int32_t* const pivot_data = small ? stack_pivots.data() : pivots.data();
    double* const work_data = small ? stack_work.data() : work.data();
    if (CommandStatus != 0 && (n <= 0 || (pivot_data != nullptr && work_data != nullptr))) {
        code = n <= 0 ? 0 : BunchKaufmanFactor(matrix, n, pivot_data);
        if (code == 0 && n > 0) SymmetricDetInverse(matrix, n, pivot_data, work_data, determinant);
    }
    FreeReals(work);
    FreeIntegers(pivots);
    if (CommandStatus == 0) code = 2;
}

LuOutcome LuDecomposeOrder(double* a, std::int32_t n, std::uint8_t* permutation, double tolerance,
                           bool& parity, LuRules rules) {
    assert(n <= LuOrderLimit);  // a pivot row must fit its byte
    const bool estimation = rules == LuRules::Estimation;
    auto A = [a, n](std::int32_t row, std::int32_t column) -> double& {
        return a[static_cast<std::size_t>(MatrixIndex(n, row, column) - 1)];
    };
    parity = true;
    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t i = 1; i <= n; ++i) {
            const double x = std::fabs(A(i, j));
            if (x >= NA) return estimation ? LuOutcome::Singular : LuOutcome::Missing;
            if (estimation && x != 0.0 && x < 1.0 / NA) return LuOutcome::Singular;
        }
    // On the stack: a Newton step decomposes a small matrix at every iteration, and a heap
    // block each time would cost more than the arithmetic. Entries 1..n are set before use.
    std::array<double, LuOrderLimit + 1> scale;
    for (std::int32_t i = 1; i <= n; ++i) {
        double big = 0.0;
        for (std::int32_t j = 1; j <= n; ++j)
            big = std::max(big, std::fabs(A(i, j)));
        if (estimation ? big < tolerance : big == 0.0) return LuOutcome::Singular;
        scale[static_cast<std::size_t>(i)] = 1.0 / big;
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        double* const column = &A(1, j);
        for (std::int32_t i = 1; i < j; ++i) {
            double sum = column[i - 1];
            for (std::int32_t k = 1; k < i; ++k)
                sum -= A(i, k) * column[k - 1];
            column[i - 1] = sum;
        }
        double best = 0.0;
        std::int32_t pivot = j;
        for (std::int32_t i = j; i <= n; ++i) {
            double sum = column[i - 1];
            if (estimation) {
                for (std::int32_t k = 1; k < j; ++k)
                    NaSubtractProduct(sum, A(i, k), column[k - 1]);
            } else {
                for (std::int32_t k = 1; k < j; ++k)
                    sum -= A(i, k) * column[k - 1];
            }
            if (IsMissing(sum)) return LuOutcome::Singular;
            column[i - 1] = sum;
            const double size = NaMultiply(scale[static_cast<std::size_t>(i)], std::fabs(sum));
            if (IsMissing(size)) return LuOutcome::Singular;
            // The last row with the largest size wins a tie.
            if (size >= best) {
                best = size;
                pivot = i;
            }
        }
        if (estimation && best < tolerance) return LuOutcome::Singular;
        if (pivot != j) {
            for (std::int32_t k = 1; k <= n; ++k)
                std::swap(A(pivot, k), A(j, k));
            parity = !parity;
            scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(j)];
        }
        permutation[j - 1] = static_cast<std::uint8_t>(pivot);
        if (j < n) {
            if (std::fabs(A(j, j)) < tolerance) return LuOutcome::Singular;
            const double factor = 1.0 / A(j, j);
            for (std::int32_t i = j + 1; i <= n; ++i)
                column[i - 1] *= factor;
        }
    }
    if (n >= 1 && std::fabs(A(n, n)) < tolerance) return LuOutcome::Singular;
    return LuOutcome::Done;
}

bool LuBackSubstituteOrder(const double* a, std::int32_t n, const std::uint8_t* permutation,
                           double* b) {
    auto A = [a, n](std::int32_t row, std::int32_t column) {
        return a[static_cast<std::size_t>(MatrixIndex(n, row, column) - 1)];
    };
    auto B = [b](std::int32_t i) -> double& { return b[i - 1]; };
    std::int32_t ii = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t ip = permutation[i - 1];
        double s = B(ip);
        B(ip) = B(i);
        if (ii != 0) {
            for (std::int32_t j = ii; j < i; ++j)
                s -= A(i, j) * B(j);
        } else if (s != 0.0) {
            ii = i;
        }
        B(i) = s;
    }
    for (std::int32_t i = n; i >= 1; --i) {
        double s = B(i);
        for (std::int32_t j = i + 1; j <= n; ++j)
            NaSubtractProduct(s, A(i, j), B(j));
        if (IsMissing(s) || std::fabs(A(i, i)) < 1.0E-50) return false;
        B(i) = s / A(i, i);
    }
    return true;
}

double LuDeterminantOrder(const double* a, std::int32_t n, bool parity) {
    double d = 1.0;
    for (std::int32_t i = 1; i <= n; ++i)
        d *= a[static_cast<std::size_t>(MatrixIndex(n, i, i) - 1)];
    return parity ? d : -d;
}

void LuDecompose(column_matrix_type& a, std::int32_t n, permutation_vector_type& permutation,
                 bool& failure, double tolerance, bool& parity) {
    failure = LuDecomposeOrder(a.a.data(), n, permutation.p.data(), tolerance, parity,
                               LuRules::Estimation) != LuOutcome::Done;
}

void LuBackSubstitute(const column_matrix_type& a, std::int32_t n,
                      permutation_vector_type permutation, bool& failure,
                      parameter_vector_type& b) {
    failure = !LuBackSubstituteOrder(a.a.data(), n, permutation.p.data(), b.v.data());
}

void LuInverse(const column_matrix_type& a, const permutation_vector_type& permutation,
               std::int32_t n, bool& failure, column_matrix_type& y) {
    failure = false;
    for (std::int32_t j = 1; j <= n && !failure; ++j) {
        parameter_vector_type e{};
        e.v[static_cast<std::size_t>(j - 1)] = 1.0;
        LuBackSubstitute(a, n, permutation, failure, e);
        if (!failure)
            for (std::int32_t i = 1; i <= n; ++i)
                C(y, n, i, j) = e.v[static_cast<std::size_t>(i - 1)];
    }
}

double LuDeterminant(const column_matrix_type& a, std::int32_t n, bool parity) {
    return LuDeterminantOrder(a.a.data(), n, parity);
}

void LuSolve(column_matrix_type& a, parameter_vector_type& b, std::int32_t n, bool& failure,
             bool& parity, permutation_vector_type& permutation, double tolerance) {
    LuDecompose(a, n, permutation, failure, tolerance, parity);
    if (!failure) LuBackSubstitute(a, n, permutation, failure, b);
}

void GivensClear(std::int32_t m, double* triangle) {
    FillValues(m * (m + 1) / 2, triangle, 0.0);
    for (std::int32_t i = 1; i <= m; ++i)
        P(triangle, i, i) = -1.0;
}

bool GivensInclude(std::int32_t m, const double* row, double* triangle, double w) {
    // The row is worked on in a copy, checked as it is copied; orders up to the coefficient
    // limit stay off the heap.
    std::array<double, 64> local;
    std::vector<double> wide;
    double* x = local.data();
    if (m > static_cast<std::int32_t>(local.size())) {
        wide.resize(static_cast<std::size_t>(m));
        x = wide.data();
    }
    bool missing = std::fabs(w) >= NA;
    for (std::int32_t i = 0; i < m; ++i) {
        x[i] = row[i];
        missing |= std::fabs(row[i]) >= NA;
    }
    if (missing) return false;
    double v = w != 0.0 ? 1.0 / w : 0.0;
    for (std::int32_t i = 1; i <= m; ++i) {
        const double xi = x[i - 1];
        if (xi == 0.0) continue;
        double& diagonal = P(triangle, i, i);
        const double e = diagonal;
        // Row i's entries (i, k) lie k - 1 places apart along the packed columns.
        double* r = i < m ? triangle + PackedIndex(i, i + 1) - 1 : nullptr;
        if (e > 0.0) {
            const double f = v + xi * xi * e;
            // Two divisions rather than one reciprocal: the ill-conditioned reference sets
            // lose more than a digit through the extra rounding.
            const double c = v / f;
            const double s = xi * e / f;
            diagonal = e * c;
            v = f;
            for (std::int32_t k = i + 1; k <= m; r += k, ++k) {
                const double xk = x[k - 1];
                const double rik = *r;
                x[k - 1] = xk - xi * rik;
                *r = c * rik + s * xk;
            }
        } else if (e == 0.0) {
            for (std::int32_t k = i + 1; k <= m; r += k, ++k)
                x[k - 1] -= xi * *r;
        } else {
            diagonal = v / (xi * xi);
            for (std::int32_t k = i + 1; k <= m; r += k, ++k)
                *r = x[k - 1] / xi;
            return true;
        }
    }
    return true;
}

namespace {

// Two or four doubles worked on side by side; each lane rounds as the scalar operation does,
// and the file is built without contraction, so no fused multiply-add changes a bit.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// A row on its way through the triangle: its values (with a spare place past the end), the
// weight it carries and the value of the stage to come.
struct row_in_fold {
    double* x = nullptr;
    double v = 0.0;
    double next = 0.0;
    bool done = true;
};

// What stage i does to a row, decided before its divisions so that both factors of a rotation
// come from one division of a pair.
enum class stage_step : std::uint8_t { None, Rotate, Eliminate, Finish };
struct stage_plan {
    stage_step step = stage_step::None;
    double xi = 0.0;
    double e = 0.0;
    double f = 0.0;
    double* r = nullptr;  // the triangle's row i, indexed by place: r[i] is the diagonal
};

// The triangle held row by row (row i's entries (i, i..m) together from start[i - 1], the
// diagonal first) and the rows' two work copies: on the stack for the orders FIT meets.
struct fold_space {
    static constexpr std::int32_t Inline = 32;
    std::array<std::int32_t, Inline> start_local;
    std::array<double, Inline*(Inline + 1) / 2> byrow_local;
    std::array<double, 2 * (Inline + 1)> x_local;
    std::vector<std::int32_t> start_wide;
    std::vector<double> byrow_wide, x_wide;
    std::int32_t* start;
    double* byrow;
    double* x;
    explicit fold_space(std::int32_t m) {
        start = start_local.data();
        byrow = byrow_local.data();
        x = x_local.data();
        if (m > Inline) {
            start_wide.resize(static_cast<std::size_t>(m));
            byrow_wide.resize(static_cast<std::size_t>(m) * (m + 1) / 2);
            x_wide.resize(2 * (static_cast<std::size_t>(m) + 1));
            start = start_wide.data();
            byrow = byrow_wide.data();
            x = x_wide.data();
        }
    }
};

// Stage i of a row up to its divisions: the same operations in the same order as
// GivensInclude. The next stage's value is worked out first and carried in a register, so
// that the stages wait on one multiplication and one subtraction each, not on memory.
[[gnu::always_inline]] inline stage_plan PlanStage(row_in_fold& row, double* byrow,
                                                   const std::int32_t* start, std::int32_t i,
                                                   std::int32_t m) {
    stage_plan plan;
    if (row.done) return plan;
    const double* const x = row.x;
    const double xi = row.next;
    double* const r = byrow + start[i] - i;
    row.next = x[i + 1];
    if (xi == 0.0) return plan;
    const double e = r[i];
    if (e >= 0.0 && i + 1 < m) row.next = x[i + 1] - xi * r[i + 1];
    plan.xi = xi;
    plan.e = e;
    plan.r = r;
    if (e > 0.0) {
        plan.step = stage_step::Rotate;
        plan.f = row.v + xi * xi * e;
    } else {
        plan.step = e == 0.0 ? stage_step::Eliminate : stage_step::Finish;
    }
    return plan;
}

// The rest of stage i, given c = v / f and s = xi e / f for a rotation. Lanes places at a
// time, the groups ending at the last place: every stage and every row then reads a group
// within one that was stored whole, which the processor forwards without waiting for memory.
template <int Lanes>
[[gnu::always_inline]] inline void FinishStage(row_in_fold& row, const stage_plan& plan,
                                               std::int32_t i, std::int32_t m, double c, double s) {
    double* const x = row.x;
    double* const r = plan.r;
    const double xi = plan.xi;
    switch (plan.step) {
        case stage_step::None:
            return;
        case stage_step::Rotate: {
            r[i] = plan.e * c;
            row.v = plan.f;
            std::int32_t k = i + 1;
            if ((m - k) % 2 != 0) {
                const double xk = x[k];
                const double rik = r[k];
                x[k] = xk - xi * rik;
                r[k] = c * rik + s * xk;
                ++k;
            }
            if (Lanes == 4 && (m - k) % 4 != 0) {
                const Pair xi2 = {xi, xi}, c2 = {c, c}, s2 = {s, s};
                Pair xk, rik;
                std::memcpy(&xk, x + k, sizeof xk);
                std::memcpy(&rik, r + k, sizeof rik);
                const Pair xn = xk - xi2 * rik, rn = c2 * rik + s2 * xk;
                std::memcpy(x + k, &xn, sizeof xn);
                std::memcpy(r + k, &rn, sizeof rn);
                k += 2;
            }
            if constexpr (Lanes == 4) {
                const Quad xi4 = {xi, xi, xi, xi}, c4 = {c, c, c, c}, s4 = {s, s, s, s};
                for (; k < m; k += 4) {
                    Quad xk, rik;
                    std::memcpy(&xk, x + k, sizeof xk);
                    std::memcpy(&rik, r + k, sizeof rik);
                    const Quad xn = xk - xi4 * rik, rn = c4 * rik + s4 * xk;
                    std::memcpy(x + k, &xn, sizeof xn);
                    std::memcpy(r + k, &rn, sizeof rn);
                }
            } else {
                const Pair xi2 = {xi, xi}, c2 = {c, c}, s2 = {s, s};
                for (; k < m; k += 2) {
                    Pair xk, rik;
                    std::memcpy(&xk, x + k, sizeof xk);
                    std::memcpy(&rik, r + k, sizeof rik);
                    const Pair xn = xk - xi2 * rik, rn = c2 * rik + s2 * xk;
                    std::memcpy(x + k, &xn, sizeof xn);
                    std::memcpy(r + k, &rn, sizeof rn);
                }
            }
            return;
        }
        case stage_step::Eliminate:
            for (std::int32_t k = i + 1; k < m; ++k)
                x[k] -= xi * r[k];
            return;
        case stage_step::Finish:
            r[i] = row.v / (xi * xi);
            for (std::int32_t k = i + 1; k < m; ++k)
                r[k] = x[k] / xi;
            row.done = true;
            return;
    }
}

// c = v / f and s = xi e / f of one rotation by one division of a pair.
[[gnu::always_inline]] inline void DivideOne(const row_in_fold& row, const stage_plan& plan,
                                             double& c, double& s) {
    const Pair top = {row.v, plan.xi * plan.e}, bottom = {plan.f, plan.f};
    const Pair q = top / bottom;
    c = q[0];
    s = q[1];
}

// Stage i of one row on its own.
template <int Lanes>
[[gnu::always_inline]] inline void OneStage(row_in_fold& row, double* byrow,
                                            const std::int32_t* start, std::int32_t i,
                                            std::int32_t m) {
    const stage_plan plan = PlanStage(row, byrow, start, i, m);
    double c = 0.0, s = 0.0;
    if (plan.step == stage_step::Rotate) DivideOne(row, plan, c, s);
    FinishStage<Lanes>(row, plan, i, m, c, s);
}

// Stage i of the first row beside stage i - 1 of the second. The second needs only what the
// first has finished with, and the two give the processor independent work to overlap. Each
// row divides on its own: one division for both rows would tie each row's stage to the
// other's and make the pass wait on every division in turn.
template <int Lanes>
[[gnu::always_inline]] inline void PairedStage(row_in_fold& first, row_in_fold& second,
                                               double* byrow, const std::int32_t* start,
                                               std::int32_t i, std::int32_t m) {
    const stage_plan a = PlanStage(first, byrow, start, i, m);
    const stage_plan b = PlanStage(second, byrow, start, i - 1, m);
    double ca = 0.0, sa = 0.0, cb = 0.0, sb = 0.0;
    if (a.step == stage_step::Rotate) DivideOne(first, a, ca, sa);
    if (b.step == stage_step::Rotate) DivideOne(second, b, cb, sb);
    FinishStage<Lanes>(first, a, i, m, ca, sa);
    FinishStage<Lanes>(second, b, i - 1, m, cb, sb);
}

// The paired stages 1 .. M - 1 of an order known when compiled, written out one after the
// other: every loop inside a stage then has a fixed length and unrolls.
template <int Lanes, int M, int... Is>
[[gnu::always_inline]] inline void PairedStagesOf([[maybe_unused]] row_in_fold& first,
                                                  [[maybe_unused]] row_in_fold& second,
                                                  [[maybe_unused]] double* byrow,
                                                  [[maybe_unused]] const std::int32_t* start,
                                                  std::integer_sequence<int, Is...>) {
    (PairedStage<Lanes>(first, second, byrow, start, Is + 1, M), ...);
}

// The block fold over the triangle held by rows: two rows at once, the second one stage
// behind. M > 0 is the order m fixed when compiled.
template <int Lanes, int M>
[[gnu::always_inline]] inline std::int32_t FoldRowsWith(std::int32_t m_given, std::int32_t n,
                                                        const double* rows, const double* weights,
                                                        double* byrow, const std::int32_t* start,
                                                        double* x1, double* x2) {
    const std::int32_t m = M > 0 ? M : m_given;
    row_in_fold first, second;
    first.x = x1;
    second.x = x2;
    first.x[m] = 0.0;
    second.x[m] = 0.0;
    std::int32_t refused = 0;
    std::int32_t t = 0;
    // Loads the next row that is not refused; false when none is left.
    auto take = [&](row_in_fold& into) {
        for (; t < n; ++t) {
            const double* row = rows + static_cast<std::ptrdiff_t>(t) * m;
            const double w = weights != nullptr ? weights[t] : 1.0;
            bool missing = std::fabs(w) >= NA;
            for (std::int32_t i = 0; i < m; ++i) {
                into.x[i] = row[i];
                missing |= std::fabs(row[i]) >= NA;
            }
            if (missing) {
                ++refused;
                continue;
            }
            into.v = w != 0.0 ? 1.0 / w : 0.0;
            into.next = into.x[0];
            into.done = false;
            ++t;
            return true;
        }
        into.done = true;
        return false;
    };
    while (take(first)) {
        take(second);
        OneStage<Lanes>(first, byrow, start, 0, m);
        if constexpr (M > 0) {
            PairedStagesOf<Lanes, M>(first, second, byrow, start,
                                     std::make_integer_sequence<int, M - 1>{});
        } else {
            for (std::int32_t i = 1; i < m; ++i)
                PairedStage<Lanes>(first, second, byrow, start, i, m);
        }
        OneStage<Lanes>(second, byrow, start, m - 1, m);
    }
    return refused;
}

// The orders written out stage by stage: 1 .. SizedOrders, those of most equations.
constexpr int SizedOrders = 16;

using fold_function = std::int32_t (*)(std::int32_t m, std::int32_t n, const double* rows,
                                       const double* weights, double* byrow,
                                       const std::int32_t* start, double* x1, double* x2);

// One function per form and order, each compiled on its own so that each gets the registers
// to itself.
template <int M>
std::int32_t FoldRowsPlain(std::int32_t m, std::int32_t n, const double* rows,
                           const double* weights, double* byrow, const std::int32_t* start,
                           double* x1, double* x2) {
    return FoldRowsWith<2, M>(m, n, rows, weights, byrow, start, x1, x2);
}

#if QUORIN_GIVENS_DISPATCH
template <int M>
__attribute__((target("avx2"))) std::int32_t FoldRowsAvx2(std::int32_t m, std::int32_t n,
                                                          const double* rows, const double* weights,
                                                          double* byrow, const std::int32_t* start,
                                                          double* x1, double* x2) {
    return FoldRowsWith<4, M>(m, n, rows, weights, byrow, start, x1, x2);
}
#endif

// Entry m - 1 folds order m (1 .. SizedOrders), the last entry any order.
template <bool Wide, int... Ms>
constexpr std::array<fold_function, sizeof...(Ms) + 1> FoldTable(
    std::integer_sequence<int, Ms...>) {
#if QUORIN_GIVENS_DISPATCH
    if constexpr (Wide) return {&FoldRowsAvx2<Ms + 1>..., &FoldRowsAvx2<0>};
#endif
    return {&FoldRowsPlain<Ms + 1>..., &FoldRowsPlain<0>};
}

GivensFoldPath ForcedFoldPath = GivensFoldPath::Automatic;

bool FoldPathSupported(GivensFoldPath path) {
    switch (path) {
        case GivensFoldPath::Automatic:
        case GivensFoldPath::Pairs:
            return true;
        case GivensFoldPath::Quads:
#if QUORIN_GIVENS_DISPATCH
            return __builtin_cpu_supports("avx2") != 0;
#else
            return false;
#endif
    }
    return false;
}

}  // namespace

bool SetGivensFoldPath(GivensFoldPath path) {
    if (!FoldPathSupported(path)) return false;
    ForcedFoldPath = path;
    return true;
}

std::int32_t GivensIncludeRows(std::int32_t m, std::int32_t n, const double* rows,
                               const double* weights, double* triangle) {
    if (m <= 0) return 0;
    fold_space space(m);
    for (std::int32_t i = 1, at = 0; i <= m; at += m - i + 1, ++i) {
        space.start[i - 1] = at;
        for (std::int32_t k = i; k <= m; ++k)
            space.byrow[at + k - i] = P(triangle, i, k);
    }
    double* const x1 = space.x;
    double* const x2 = space.x + m + 1;
    static const bool has_quads = FoldPathSupported(GivensFoldPath::Quads);
    const bool wide = ForcedFoldPath == GivensFoldPath::Automatic
                          ? has_quads
                          : ForcedFoldPath == GivensFoldPath::Quads;
    std::int32_t refused = 0;
    static constexpr std::array<fold_function, SizedOrders + 1> plain =
        FoldTable<false>(std::make_integer_sequence<int, SizedOrders>{});
    static constexpr std::array<fold_function, SizedOrders + 1> quads =
        FoldTable<true>(std::make_integer_sequence<int, SizedOrders>{});
    const std::array<fold_function, SizedOrders + 1>& table = wide ? quads : plain;
    const fold_function fold = table[static_cast<std::size_t>(std::min(m, SizedOrders + 1) - 1)];
    refused = fold(m, n, rows, weights, space.byrow, space.start, x1, x2);
    for (std::int32_t i = 1; i <= m; ++i) {
        const std::int32_t at = space.start[i - 1];
        for (std::int32_t k = i; k <= m; ++k)
            P(triangle, i, k) = space.byrow[at + k - i];
    }
    return refused;
}

namespace {

// The loops over the C columns below are unrolled whole: at -O2 GCC keeps a loop of four
// columns, and their sums then go through memory at every row.

// The dots from their four lanes and the rows from `from` on that the lanes left.
template <int C>
[[gnu::always_inline]] inline void FinishLaneDots(const Quad* sum, const double* x,
                                                  const double* const* y, std::int32_t from,
                                                  std::int32_t n, double* out) {
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
        double total = (sum[c][0] + sum[c][1]) + (sum[c][2] + sum[c][3]);
        for (std::int32_t k = from; k < n; ++k)
            total += x[k] * y[c][k];
        out[c] = total;
    }
}

// Sums of products in four lanes (rows 4q .. 4q + 3), then single rows, added up in one fixed
// order: each lane rounds as the scalar operation does, so the bits are the same whether a
// processor runs the lanes two or four at a time. C columns y[0] .. y[C - 1] share the loads
// of x; each column's sum is worked exactly as if it were alone.
template <int C>
[[gnu::always_inline]] inline void LaneDots(const double* x, const double* const* y, std::int32_t n,
                                            double* out) {
    Quad sum[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        sum[c] = Quad{0.0, 0.0, 0.0, 0.0};
    std::int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        Quad a;
        std::memcpy(&a, x + i, sizeof a);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            Quad b;
            std::memcpy(&b, y[c] + i, sizeof b);
            sum[c] += a * b;
        }
    }
    FinishLaneDots<C>(sum, x, y, i, n, out);
}

// x[i] *= scale, then the sums of products of the scaled x with the columns y as LaneDots
// works them, in the same pass: each scaled value is the one stored, so the bits are those
// of scaling first and summing after.
template <int C>
[[gnu::always_inline]] inline void ScaleAndDots(double* x, double scale, const double* const* y,
                                                std::int32_t n, double* out) {
    Quad sum[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        sum[c] = Quad{0.0, 0.0, 0.0, 0.0};
    const Quad s4 = {scale, scale, scale, scale};
    std::int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= n; i += 4) {
        Quad a;
        std::memcpy(&a, x + i, sizeof a);
        a *= s4;
        std::memcpy(x + i, &a, sizeof a);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            Quad b;
            std::memcpy(&b, y[c] + i, sizeof b);
            sum[c] += a * b;
        }
    }
    for (std::int32_t k = i; k < n; ++k)
        x[k] *= scale;
    FinishLaneDots<C>(sum, x, y, i, n, out);
}

// y[c][i] -= d[c] x[i] for i = 1 .. below, C columns sharing the loads of x. Where next is
// given, it takes the sum of squares of the first column's new values from row 2 on, worked
// in the lanes and order of LaneDots over them, so that the next reflection need not read
// that column again for its length.
template <int C>
[[gnu::always_inline]] inline void UpdateColumns(const double* x, double* const* y, const double* d,
                                                 std::int32_t below, double* next) {
    if (below < 1) {
        if (next != nullptr) *next = 0.0;
        return;
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        y[c][1] -= d[c] * x[1];
    const std::int32_t count = below - 1;  // the rows 2 .. below
    const double* xs = x + 2;
    Quad sum = {0.0, 0.0, 0.0, 0.0};
    std::int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= count; i += 4) {
        Quad a;
        std::memcpy(&a, xs + i, sizeof a);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            Quad b;
            std::memcpy(&b, y[c] + 2 + i, sizeof b);
            const Quad dc = {d[c], d[c], d[c], d[c]};
            b -= dc * a;
            std::memcpy(y[c] + 2 + i, &b, sizeof b);
            if (c == 0) sum += b * b;
        }
    }
    double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    for (; i < count; ++i)
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            y[c][2 + i] -= d[c] * xs[i];
            if (c == 0) total += y[0][2 + i] * y[0][2 + i];
        }
    if (next != nullptr) *next = total;
}

// As UpdateColumns, and in the same pass the sums of the next reflection: its column xn (from
// its diagonal, one row below x's) with the updated columns from the row below xn's diagonal
// on, in the lanes and order of LaneDots over them. With Scale, xn's part below its diagonal
// is scaled first and stored, as ScaleAndDots does. Every product and sum has the operands and
// order of the two passes it stands for, so the bits are theirs.
template <int C, bool Scale>
[[gnu::always_inline]] inline void UpdateColumnsAndDots(const double* x, double* const* y,
                                                        const double* d, std::int32_t below,
                                                        double* xn, double scale, double* dots) {
    if (below < 1) {
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c)
            dots[c] = 0.0;
        return;
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        y[c][1] -= d[c] * x[1];
    const std::int32_t count = below - 1;  // the rows 2 .. below
    const double* xs = x + 2;
    double* zs = xn + 1;
    Quad sum[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        sum[c] = Quad{0.0, 0.0, 0.0, 0.0};
    const Quad s4 = {scale, scale, scale, scale};
    std::int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 4 <= count; i += 4) {
        Quad a, z;
        std::memcpy(&a, xs + i, sizeof a);
        std::memcpy(&z, zs + i, sizeof z);
        if constexpr (Scale) {
            z *= s4;
            std::memcpy(zs + i, &z, sizeof z);
        }
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            Quad b;
            std::memcpy(&b, y[c] + 2 + i, sizeof b);
            const Quad dc = {d[c], d[c], d[c], d[c]};
            b -= dc * a;
            std::memcpy(y[c] + 2 + i, &b, sizeof b);
            sum[c] += z * b;
        }
    }
    for (std::int32_t k = i; k < count; ++k)
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c)
            y[c][2 + k] -= d[c] * xs[k];
    if constexpr (Scale)
        for (std::int32_t k = i; k < count; ++k)
            zs[k] *= scale;
    const double* ys[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        ys[c] = y[c] + 2;
    FinishLaneDots<C>(sum, zs, ys, i, count, dots);
}

// The sums of the reflection of column x with the C columns from k, sharing the loads of x;
// x is scaled by the first group (scaled tells whether that is done). Each column's sum is
// worked as if it were alone, so the bits do not depend on how the columns are grouped.
template <int C>
[[gnu::always_inline]] inline void GroupDots(double* a, std::int32_t n, std::int32_t j,
                                             std::int32_t k, double* x, double scale, bool& scaled,
                                             double* dots) {
    const std::int32_t below = n - j - 1;
    const double* ys[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
        ys[c] = a + static_cast<std::ptrdiff_t>(k + c) * n + j + 1;
    if (scaled)
        LaneDots<C>(x + 1, ys, below, dots + k);
    else
        ScaleAndDots<C>(x + 1, scale, ys, below, dots + k);
    scaled = true;
}

// The reflection of column x (tau, its sums with the columns in dots) applied to the C
// columns from k, which share the loads of x. With Next, the sums of the next reflection (its
// column xn, scaled by the first group as scaled tells) go along into dots.
template <int C, bool Next>
[[gnu::always_inline]] inline void ReflectGroup(double* a, std::int32_t n, std::int32_t j,
                                                std::int32_t k, const double* x, double tau,
                                                double* dots, double* xn, double scale,
                                                bool& scaled) {
    const std::int32_t below = n - j - 1;
    double* y[C];
    double d[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
        y[c] = a + static_cast<std::ptrdiff_t>(k + c) * n + j;
        d[c] = tau * (y[c][0] + dots[k + c]);
        y[c][0] -= d[c];
    }
    if constexpr (Next) {
        if (scaled)
            UpdateColumnsAndDots<C, false>(x, y, d, below, xn, scale, dots + k);
        else
            UpdateColumnsAndDots<C, true>(x, y, d, below, xn, scale, dots + k);
        scaled = true;
    } else {
        UpdateColumns<C>(x, y, d, below, nullptr);
    }
}

// The columns from k to m in groups of four, three, two or one.
template <bool Next>
[[gnu::always_inline]] inline void ReflectGroups(double* a, std::int32_t m, std::int32_t n,
                                                 std::int32_t j, std::int32_t k, const double* x,
                                                 double tau, double* dots, double* xn, double scale,
                                                 bool& scaled) {
    for (; k + 4 <= m; k += 4)
        ReflectGroup<4, Next>(a, n, j, k, x, tau, dots, xn, scale, scaled);
    switch (m - k) {
        case 3:
            ReflectGroup<3, Next>(a, n, j, k, x, tau, dots, xn, scale, scaled);
            break;
        case 2:
            ReflectGroup<2, Next>(a, n, j, k, x, tau, dots, xn, scale, scaled);
            break;
        case 1:
            ReflectGroup<1, Next>(a, n, j, k, x, tau, dots, xn, scale, scaled);
            break;
        default:
            break;
    }
}

// x[i] *= scale for i < n, four at a time: each product is the scalar one.
[[gnu::always_inline]] inline void ScaleValues(double* x, std::int32_t n, double scale) {
    const Quad s4 = {scale, scale, scale, scale};
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Quad a;
        std::memcpy(&a, x + i, sizeof a);
        a *= s4;
        std::memcpy(x + i, &a, sizeof a);
    }
    for (; i < n; ++i)
        x[i] *= scale;
}

// The reflection that takes out the part of column x (from its diagonal; below places under
// it) below the diagonal, sigma the sum of their squares: x[0] becomes beta, and tau and the
// scale for that part are answered.
[[gnu::always_inline]] inline void StartReflection(double* x, double sigma, double& tau,
                                                   double& scale) {
    const double alpha = x[0];
    const double norm = std::sqrt(alpha * alpha + sigma);
    const double beta = alpha >= 0.0 ? -norm : norm;
    tau = (beta - alpha) / beta;
    scale = 1.0 / (alpha - beta);
    x[0] = beta;
}

// The reflections on the columns of a (n rows, m columns, column by column); R is left in
// the upper triangle of a's first m rows; dots (m places) is scratch. The first column right
// of a reflection is updated alone and brings along the length of the next reflection, which
// is then formed at once, so that the update of the other columns brings along its sums too:
// each column is read twice a reflection, not three times.
[[gnu::always_inline]] inline void ReflectColumns(std::int32_t m, std::int32_t n, double* a,
                                                  double* dots) {
    // Whether reflection j is formed already (x[0] beta, the part below scaled) with its sums
    // in dots; else carried holds its length, or 0 where there is nothing below its diagonal.
    bool formed = false;
    double carried = 0.0;
    bool have_carried = false;
    double tau = 0.0, scale = 0.0;
    for (std::int32_t j = 0; j < m; ++j) {
        double* x = a + static_cast<std::ptrdiff_t>(j) * n + j;
        const std::int32_t below = n - j - 1;
        if (!formed) {
            double sigma = 0.0;
            if (have_carried) {
                sigma = carried;
            } else {
                const double* self = x + 1;
                LaneDots<1>(x + 1, &self, below, &sigma);
            }
            have_carried = false;
            if (sigma == 0.0) continue;  // nothing below the diagonal to take out
            StartReflection(x, sigma, tau, scale);
            // The scaling of the reflection's column goes along the first sums that read it.
            bool scaled = false;
            std::int32_t k = j + 1;
            for (; k + 4 <= m; k += 4)
                GroupDots<4>(a, n, j, k, x, scale, scaled, dots);
            switch (m - k) {
                case 3:
                    GroupDots<3>(a, n, j, k, x, scale, scaled, dots);
                    break;
                case 2:
                    GroupDots<2>(a, n, j, k, x, scale, scaled, dots);
                    break;
                case 1:
                    GroupDots<1>(a, n, j, k, x, scale, scaled, dots);
                    break;
                default:
                    break;
            }
            if (!scaled) ScaleValues(x + 1, below, scale);
        }
        formed = false;
        if (j + 1 >= m) continue;
        // The first column right of the reflection, alone: it brings the next one's length.
        double* y = a + static_cast<std::ptrdiff_t>(j + 1) * n + j;
        const double d = tau * (y[0] + dots[j + 1]);
        y[0] -= d;
        UpdateColumns<1>(x, &y, &d, below, &carried);
        have_carried = true;
        bool scaled = false;
        if (carried == 0.0) {
            ReflectGroups<false>(a, m, n, j, j + 2, x, tau, dots, nullptr, 0.0, scaled);
            continue;
        }
        // The next reflection, formed before the other columns take this one.
        double* xn = y + 1;
        const double this_tau = tau;
        StartReflection(xn, carried, tau, scale);
        ReflectGroups<true>(a, m, n, j, j + 2, x, this_tau, dots, xn, scale, scaled);
        if (!scaled) ScaleValues(xn + 1, below - 1, scale);
        formed = true;
        have_carried = false;
    }
}

void ReflectColumnsPlain(std::int32_t m, std::int32_t n, double* a, double* dots) {
    ReflectColumns(m, n, a, dots);
}

#if QUORIN_GIVENS_DISPATCH
__attribute__((target("avx2"))) void ReflectColumnsAvx2(std::int32_t m, std::int32_t n, double* a,
                                                        double* dots) {
    ReflectColumns(m, n, a, dots);
}
#endif

}  // namespace

namespace {

// The reflections on a (n rows, m columns, column by column), R taken out into r, which holds
// the reflections' sums until then.
void ReflectAndTake(std::int32_t m, std::int32_t n, double* a, double* r) {
    static const bool has_quads = FoldPathSupported(GivensFoldPath::Quads);
    const bool wide = ForcedFoldPath == GivensFoldPath::Automatic
                          ? has_quads
                          : ForcedFoldPath == GivensFoldPath::Quads;
#if QUORIN_GIVENS_DISPATCH
    if (wide)
        ReflectColumnsAvx2(m, n, a, r);
    else
        ReflectColumnsPlain(m, n, a, r);
#else
    (void)wide;
    ReflectColumnsPlain(m, n, a, r);
#endif
    for (std::int32_t i = 0; i < m; ++i)
        for (std::int32_t k = 0; k < m; ++k)
            r[static_cast<std::ptrdiff_t>(i) * m + k] =
                k >= i ? a[static_cast<std::ptrdiff_t>(k) * n + i] : 0.0;
}

}  // namespace

void HouseholderTriangle(std::int32_t m, std::int32_t n, const double* rows, const double* weights,
                         double* r, std::vector<double>& work) {
    if (m <= 0) return;
    assert(n >= m);
    work.resize(static_cast<std::size_t>(n) * m);
    double* const a = work.data();
    for (std::int32_t t = 0; t < n; ++t) {
        const double* row = rows + static_cast<std::ptrdiff_t>(t) * m;
        const double root = weights != nullptr ? std::sqrt(weights[t]) : 1.0;
        for (std::int32_t j = 0; j < m; ++j)
            a[static_cast<std::ptrdiff_t>(j) * n + t] = root * row[j];
    }
    ReflectAndTake(m, n, a, r);
}

void HouseholderTriangleColumns(std::int32_t m, std::int32_t n, const double* columns,
                                std::size_t stride, const double* weights, double* r,
                                givens_workspace& work) {
    if (m <= 0) return;
    assert(n >= m && stride >= static_cast<std::size_t>(n));
    work.reflected.resize(static_cast<std::size_t>(n) * m);
    double* const a = work.reflected.data();
    if (weights == nullptr) {
        for (std::int32_t j = 0; j < m; ++j)
            std::copy_n(columns + static_cast<std::size_t>(j) * stride, n,
                        a + static_cast<std::ptrdiff_t>(j) * n);
    } else {
        // The roots once, then each column scaled by them along memory.
        std::vector<double>& roots = work.roots;
        roots.resize(static_cast<std::size_t>(std::max(n, 0)));
        for (std::int32_t t = 0; t < n; ++t)
            roots[static_cast<std::size_t>(t)] = std::sqrt(weights[t]);
        for (std::int32_t j = 0; j < m; ++j) {
            const double* x = columns + static_cast<std::size_t>(j) * stride;
            double* to = a + static_cast<std::ptrdiff_t>(j) * n;
            for (std::int32_t t = 0; t < n; ++t)
                to[t] = roots[static_cast<std::size_t>(t)] * x[t];
        }
    }
    ReflectAndTake(m, n, a, r);
}

void HouseholderTriangleInPlace(std::int32_t m, std::int32_t n, double* a, double* r) {
    if (m <= 0) return;
    assert(n >= m);
    ReflectAndTake(m, n, a, r);
}

void GivensSolve(std::int32_t p, std::int32_t& empty, const double* triangle,
                 double* coefficients) {
    const std::int32_t m = p + 1;
    empty = 0;
    for (std::int32_t i = p; i >= 1; --i) {
        if (P(triangle, i, i) < 0.0) ++empty;
        double beta = P(triangle, i, m);
        for (std::int32_t k = i + 1; k <= p; ++k)
            beta -= P(triangle, i, k) * coefficients[k - 1];
        coefficients[i - 1] = beta;
    }
}

void GivensResidualSS(std::int32_t p, std::int32_t base, double& rss, const double* triangle,
                      std::int32_t& count) {
    const std::int32_t m = p + 1;
    count = base;
    for (std::int32_t i = 1; i <= p; ++i)
        if (!(P(triangle, i, i) > 0.0)) ++count;
    const double entry = P(triangle, m, m);
    rss = entry <= 1.0E-25 ? NA : 1.0 / entry;
}

void GivensCovariance(std::int32_t p, double* triangle, double scale) {
    // Column j of the packed triangle: row i at column(j)[i - 1].
    const auto column = [triangle](std::int32_t j) { return triangle + PackedIndex(1, j) - 1; };
    // The unit upper factor is inverted in place, column by column, top down: an entry is
    // overwritten only after every later use of the factor's value in its place.
    for (std::int32_t j = 2; j <= p; ++j) {
        double* const cj = column(j);
        for (std::int32_t i = 1; i < j; ++i) {
            double sum = cj[i - 1];
            // Column k + 1 starts k places after column k.
            const double* ck = column(i + 1);
            for (std::int32_t k = i + 1; k < j; ck += k, ++k)
                sum += ck[i - 1] * cj[k - 1];
            cj[i - 1] = -sum;
        }
    }
    if (scale != 1.0)
        for (std::int32_t i = 1; i <= p; ++i)
            column(i)[i - 1] *= scale;
    // Row by row, left to right: (i, j) needs the inverse factor's entries (i, k) and (j, k)
    // and the weights k >= j, none of which is overwritten yet. The first term (k = j) holds
    // the unit entry (j, j), and (i, i) too when i = j: a product with 1 is exact, so it is the
    // product of all three.
    for (std::int32_t i = 1; i <= p; ++i)
        for (std::int32_t j = i; j <= p; ++j) {
            double* const cj = column(j);
            const double tij = j == i ? 1.0 : cj[i - 1];
            double sum = 0.0;
            sum += tij * cj[j - 1];
            const double* ck = cj + j;
            for (std::int32_t k = j + 1; k <= p; ck += k, ++k)
                sum += ck[i - 1] * ck[j - 1] * ck[k - 1];
            cj[i - 1] = sum;
        }
}

double GivensPivotShare(const double* triangle, std::int32_t i) {
    const double e = P(triangle, i, i);
    if (e < 0.0) return 0.0;
    if (e == 0.0) return 1.0;
    // The column's length over the row's own weight: 1 + e * sum over the weighted rows
    // above of d_k rbar_ki^2. Each term is positive, so the sum is good to rounding.
    double above = 0.0;
    for (std::int32_t k = 1; k < i; ++k) {
        const double ek = P(triangle, k, k);
        if (!(ek > 0.0)) continue;
        const double r = P(triangle, k, i);
        above += r * r / ek;
    }
    return 1.0 / (1.0 + e * above);
}

namespace {

// How a row is judged: by its share of its column (a regression), or also by its weight in
// the units of the coefficients (a search's derivatives).
enum class judged : std::uint8_t { ByShare, ByWeight };

// Exact rows are never questioned, empty ones have nothing to question.
bool Questioned(const double* triangle, std::int32_t i, double tolerance, judged how) {
    const double e = P(triangle, i, i);
    if (how == judged::ByWeight)
        return tolerance * std::fabs(e) > 1.0 ||
               (e > 0.0 && GivensPivotShare(triangle, i) <= CollinearShare);
    return e > 0.0 && GivensPivotShare(triangle, i) <= QuestionedShare(tolerance);
}

void TestRows(std::int32_t p, const double* triangle, bool& flag, double tolerance, judged how) {
    if (tolerance == 0.0) tolerance = 1.0E-8;
    flag = false;
    for (std::int32_t i = 1; i <= p; ++i)
        if (Questioned(triangle, i, tolerance, how)) flag = true;
}

void DropRows(std::int32_t p, double* triangle, double tolerance, judged how) {
    if (tolerance == 0.0) tolerance = 1.0E-8;
    const std::int32_t m = p + 1;
    real_block work = AllocReals(m + 1);
    if (!work) return;
    for (std::int32_t i = 1; i <= p; ++i) {
        if (!Questioned(triangle, i, tolerance, how)) continue;
        const double e = P(triangle, i, i);
        P(triangle, i, i) = -1.0;
        // The row carried weight 1/e; folded back with that weight, the later coefficients
        // keep exactly the information it held about them. It goes in scaled by the root of
        // its weight, with unit weight: the same information, but a row dropped for holding
        // almost none has a tiny weight and entries so large that the fold would refuse them
        // as missing values, losing what the later coefficients need. Scaled, each entry is
        // no larger than its column's length.
        const double root = e > 0.0 ? std::sqrt(1.0 / e) : 1.0;
        FillValues(m + 1, work.data(), 0.0);
        for (std::int32_t k = i + 1; k <= m; ++k) {
            work[k - 1] = root * P(triangle, i, k);
            P(triangle, i, k) = 0.0;
        }
        GivensInclude(m, work.data(), triangle, e > 0.0 ? 1.0 : 1.0 / e);
    }
}

}  // namespace

double QuestionedShare(double tolerance) {
    if (tolerance == 0.0) tolerance = 1.0E-8;
    return std::max(tolerance * tolerance, CollinearShare);
}

void GivensSingularTest(std::int32_t p, const double* triangle, bool& flag, double tolerance) {
    TestRows(p, triangle, flag, tolerance, judged::ByShare);
}

void GivensDropSingular(std::int32_t p, double* triangle, double tolerance) {
    DropRows(p, triangle, tolerance, judged::ByShare);
}

void GivensFlatTest(std::int32_t p, const double* triangle, bool& flag, double tolerance) {
    TestRows(p, triangle, flag, tolerance, judged::ByWeight);
}

void GivensDropFlat(std::int32_t p, double* triangle, double tolerance) {
    DropRows(p, triangle, tolerance, judged::ByWeight);
}

void GivensIncludeDense(std::int32_t p, std::int32_t r, double* x, double* theta, double* rbar,
                        double* d, double* y) {
    double w = 1.0;
    for (std::int32_t i = 1; i <= p && w != 0.0; ++i) {
        const double xi = x[i - 1];
        if (xi == 0.0) continue;
        const double di = d[i - 1];
        const double dp = di + w * xi * xi;
        const double c = di / dp;
        const double s = w * xi / dp;
        w *= c;
        d[i - 1] = dp;
        double* row = rbar + (i - 1) * (2 * p - i) / 2 - 1;  // (i, k) at row[k - i]
        for (std::int32_t k = i + 1; k <= p; ++k) {
            double& rik = row[k - i];
            const double xk = x[k - 1];
            x[k - 1] = xk - xi * rik;
            rik = c * rik + s * xk;
        }
        double* th = theta + (i - 1) * DenseSides;
        for (std::int32_t j = 0; j < r; ++j) {
            const double yj = y[j];
            y[j] = yj - xi * th[j];
            th[j] = c * th[j] + s * yj;
        }
    }
}

void GivensSolveDense(std::int32_t p, const double* rbar, const double* theta, std::int32_t c,
                      double* beta) {
    for (std::int32_t i = p; i >= 1; --i) {
        const double* row = rbar + (i - 1) * (2 * p - i) / 2 - 1;
        double b = theta[(i - 1) * DenseSides + c - 1];
        for (std::int32_t k = i + 1; k <= p; ++k)
            b -= row[k - i] * beta[k - 1];
        beta[i - 1] = b;
    }
}

namespace {

// The refinement's sums in double-double arithmetic: each value is a pair hi + lo of
// doubles, a product split exactly into two by a fused multiply-add, a sum by TwoSum with
// its rounding error carried along. The rows are laid out by columns and taken in lanes of
// four: a row's residual is its own chain over the columns, and lane l of a column's sum
// X'Wr takes the rows l, l + 4, l + 8, ... in their order (a row passed over for a missing
// value keeps its place as a row of zeros), the four lanes then summed in order. Every form, four
// lanes at once or one after the other, does the same operations on the same values in the same
// order, so all give the same bits.
constexpr std::size_t RefineLanes = 4;

RefinePath ForcedRefinePath = RefinePath::Automatic;

bool RefinePathSupported(RefinePath path) {
    switch (path) {
        case RefinePath::Automatic:
        case RefinePath::Single:
            return true;
        case RefinePath::Lanes:
#if QUORIN_GIVENS_DISPATCH
            return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
#else
            return false;
#endif
    }
    return false;
}

// s + e = a + b exactly.
inline void TwoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}

// The rows taking part, by columns (column j of the rows at x + j * stride, the dependent
// value as column p), their weights, and what the sums give.
struct refine_layout {
    std::int32_t p = 0;
    std::size_t stride = 0;  // a multiple of the lanes; rows past the present ones hold 0
    std::size_t padded = 0;  // the present rows rounded up to the lanes
    const double* x = nullptr;
    const double* w = nullptr;
    const double* nb = nullptr;  // the coefficients negated
    double* rh = nullptr;        // the weighted residuals, hi and lo
    double* rl = nullptr;
    double* gh = nullptr;  // X'Wr, hi and lo, a column each
    double* gl = nullptr;
};

// r = w (y - x b) for one row, by the chain over the columns.
void ResidualOfRow(const refine_layout& a, std::size_t k) {
    double s = a.x[static_cast<std::size_t>(a.p) * a.stride + k];
    double c = 0.0;
    for (std::int32_t j = 0; j < a.p; ++j) {
        const double v = a.x[static_cast<std::size_t>(j) * a.stride + k];
        const double h = v * a.nb[j];
        const double l = std::fma(v, a.nb[j], -h);
        double e = 0.0;
        TwoSum(s, h, s, e);
        c = c + (e + l);
    }
    double hi = 0.0, lo = 0.0;
    TwoSum(s, c, hi, lo);
    const double ph = hi * a.w[k];
    a.rh[k] = ph;
    a.rl[k] = std::fma(lo, a.w[k], std::fma(hi, a.w[k], -ph));
}

// The four lanes' sums of a column, summed in lane order.
void JoinLanes(const double* s, const double* c, double& hi, double& lo) {
    hi = s[0];
    lo = c[0];
    for (std::size_t l = 1; l < RefineLanes; ++l) {
        double e = 0.0;
        TwoSum(hi, s[l], hi, e);
        lo = lo + (e + c[l]);
    }
}

void RefineSumsSingle(const refine_layout& a) {
    for (std::size_t k = 0; k < a.padded; ++k)
        ResidualOfRow(a, k);
    for (std::int32_t j = 0; j < a.p; ++j) {
        const double* x = a.x + static_cast<std::size_t>(j) * a.stride;
        double s[RefineLanes] = {}, c[RefineLanes] = {};
        for (std::size_t l = 0; l < RefineLanes; ++l)
            for (std::size_t k = l; k < a.padded; k += RefineLanes) {
                const double h = x[k] * a.rh[k];
                const double q = std::fma(x[k], a.rl[k], std::fma(x[k], a.rh[k], -h));
                double e = 0.0;
                TwoSum(s[l], h, s[l], e);
                c[l] = c[l] + (e + q);
            }
        JoinLanes(s, c, a.gh[j], a.gl[j]);
    }
}

#if QUORIN_GIVENS_DISPATCH
using Lanes4 = __m256d;

[[gnu::always_inline]] inline __attribute__((target("avx2,fma"))) void TwoSum4(Lanes4 a, Lanes4 b,
                                                                               Lanes4& s,
                                                                               Lanes4& e) {
    s = _mm256_add_pd(a, b);
    const Lanes4 z = _mm256_sub_pd(s, a);
    e = _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, z)), _mm256_sub_pd(b, z));
}

// G groups of four rows from k side by side, each row's residual as ResidualOfRow gives it:
// the groups share the load of each coefficient and the steps of the loop over the columns.
template <int G>
[[gnu::always_inline]] inline __attribute__((target("avx2,fma"))) void ResidualsOfLanes(
    const refine_layout& a, std::size_t k) {
    const double* column = a.x + k;
    const double* const y = column + static_cast<std::size_t>(a.p) * a.stride;
    Lanes4 s[G], c[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        s[g] = _mm256_loadu_pd(y + 4 * g);
        c[g] = _mm256_setzero_pd();
    }
    for (std::int32_t j = 0; j < a.p; ++j, column += a.stride) {
        const Lanes4 b = _mm256_set1_pd(a.nb[j]);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const Lanes4 v = _mm256_loadu_pd(column + 4 * g);
            const Lanes4 h = _mm256_mul_pd(v, b);
            const Lanes4 l = _mm256_fmsub_pd(v, b, h);
            Lanes4 e;
            TwoSum4(s[g], h, s[g], e);
            c[g] = _mm256_add_pd(c[g], _mm256_add_pd(e, l));
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        Lanes4 hi, lo;
        TwoSum4(s[g], c[g], hi, lo);
        const std::size_t at = k + 4 * static_cast<std::size_t>(g);
        const Lanes4 w = _mm256_loadu_pd(a.w + at);
        const Lanes4 ph = _mm256_mul_pd(hi, w);
        _mm256_storeu_pd(a.rh + at, ph);
        _mm256_storeu_pd(a.rl + at, _mm256_fmadd_pd(lo, w, _mm256_fmsub_pd(hi, w, ph)));
    }
}

// One step of a column's lanes over rows k .. k + 3.
[[gnu::always_inline]] inline __attribute__((target("avx2,fma"))) void LaneStep(
    const double* x, const refine_layout& a, std::size_t k, Lanes4& s, Lanes4& c) {
    const Lanes4 v = _mm256_loadu_pd(x + k);
    const Lanes4 rh = _mm256_loadu_pd(a.rh + k);
    const Lanes4 h = _mm256_mul_pd(v, rh);
    const Lanes4 q = _mm256_fmadd_pd(v, _mm256_loadu_pd(a.rl + k), _mm256_fmsub_pd(v, rh, h));
    Lanes4 e;
    TwoSum4(s, h, s, e);
    c = _mm256_add_pd(c, _mm256_add_pd(e, q));
}

[[gnu::always_inline]] inline __attribute__((target("avx2,fma"))) void JoinLanes4(Lanes4 s,
                                                                                  Lanes4 c,
                                                                                  double& hi,
                                                                                  double& lo) {
    alignas(32) double sv[RefineLanes], cv[RefineLanes];
    _mm256_store_pd(sv, s);
    _mm256_store_pd(cv, c);
    JoinLanes(sv, cv, hi, lo);
}

// Rows t .. t + 3 of every block of four into the columns (column j at to + j * stride),
// four columns at a time through registers; answers the rows done.
__attribute__((target("avx2,fma"))) std::int32_t ColumnsOfBlocksLanes(
    std::int32_t m, std::int32_t n, const double* rows, std::size_t stride, double* to) {
    std::int32_t t = 0;
    for (; t + 4 <= n; t += 4) {
        const double* r0 = rows + static_cast<std::ptrdiff_t>(t) * m;
        const double* r1 = r0 + m;
        const double* r2 = r1 + m;
        const double* r3 = r2 + m;
        std::int32_t j = 0;
        for (; j + 4 <= m; j += 4) {
            const Lanes4 a = _mm256_loadu_pd(r0 + j), b = _mm256_loadu_pd(r1 + j);
            const Lanes4 c = _mm256_loadu_pd(r2 + j), d = _mm256_loadu_pd(r3 + j);
            const Lanes4 ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
            const Lanes4 cd0 = _mm256_unpacklo_pd(c, d), cd1 = _mm256_unpackhi_pd(c, d);
            double* column = to + static_cast<std::size_t>(j) * stride + t;
            _mm256_storeu_pd(column, _mm256_permute2f128_pd(ab0, cd0, 0x20));
            _mm256_storeu_pd(column + stride, _mm256_permute2f128_pd(ab1, cd1, 0x20));
            _mm256_storeu_pd(column + 2 * stride, _mm256_permute2f128_pd(ab0, cd0, 0x31));
            _mm256_storeu_pd(column + 3 * stride, _mm256_permute2f128_pd(ab1, cd1, 0x31));
        }
        for (; j < m; ++j)
            _mm256_storeu_pd(to + static_cast<std::size_t>(j) * stride + t,
                             _mm256_set_pd(r3[j], r2[j], r1[j], r0[j]));
    }
    return t;
}

__attribute__((target("avx2,fma"))) void RefineSumsLanes(const refine_layout& a) {
    std::size_t k = 0;
    // Four groups of rows side by side, so that no chain waits on another.
    for (; k + 4 * RefineLanes <= a.padded; k += 4 * RefineLanes)
        ResidualsOfLanes<4>(a, k);
    for (; k < a.padded; k += RefineLanes)
        ResidualsOfLanes<1>(a, k);
    std::int32_t j = 0;
    for (; j + 4 <= a.p; j += 4) {
        const double* x0 = a.x + static_cast<std::size_t>(j) * a.stride;
        const double* x1 = x0 + a.stride;
        const double* x2 = x1 + a.stride;
        const double* x3 = x2 + a.stride;
        Lanes4 s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
        Lanes4 c0 = s0, c1 = s0, c2 = s0, c3 = s0;
#pragma GCC unroll 2
        for (std::size_t r = 0; r < a.padded; r += RefineLanes) {
            LaneStep(x0, a, r, s0, c0);
            LaneStep(x1, a, r, s1, c1);
            LaneStep(x2, a, r, s2, c2);
            LaneStep(x3, a, r, s3, c3);
        }
        JoinLanes4(s0, c0, a.gh[j], a.gl[j]);
        JoinLanes4(s1, c1, a.gh[j + 1], a.gl[j + 1]);
        JoinLanes4(s2, c2, a.gh[j + 2], a.gl[j + 2]);
        JoinLanes4(s3, c3, a.gh[j + 3], a.gl[j + 3]);
    }
    if (j + 2 <= a.p) {
        const double* x0 = a.x + static_cast<std::size_t>(j) * a.stride;
        const double* x1 = x0 + a.stride;
        Lanes4 s0 = _mm256_setzero_pd(), s1 = s0, c0 = s0, c1 = s0;
#pragma GCC unroll 2
        for (std::size_t r = 0; r < a.padded; r += RefineLanes) {
            LaneStep(x0, a, r, s0, c0);
            LaneStep(x1, a, r, s1, c1);
        }
        JoinLanes4(s0, c0, a.gh[j], a.gl[j]);
        JoinLanes4(s1, c1, a.gh[j + 1], a.gl[j + 1]);
        j += 2;
    }
    for (; j < a.p; ++j) {
        const double* x = a.x + static_cast<std::size_t>(j) * a.stride;
        Lanes4 s = _mm256_setzero_pd(), c = s;
        for (std::size_t r = 0; r < a.padded; r += RefineLanes)
            LaneStep(x, a, r, s, c);
        JoinLanes4(s, c, a.gh[j], a.gl[j]);
    }
}
#endif

}  // namespace

bool SetRefinePath(RefinePath path) {
    if (!RefinePathSupported(path)) return false;
    ForcedRefinePath = path;
    return true;
}

namespace {

// largest[k] the larger of itself and |x[k]|, in four lanes where the processor has them.
[[gnu::always_inline]] inline void TakeLargestWith(const double* x, std::size_t n,
                                                   double* largest) {
    for (std::size_t k = 0; k < n; ++k) {
        const double size = std::fabs(x[k]);
        largest[k] = largest[k] < size ? size : largest[k];
    }
}

#if QUORIN_GIVENS_DISPATCH
QUORIN_FOUR_LANES void TakeLargestAvx2(const double* x, std::size_t n, double* largest) {
    TakeLargestWith(x, n, largest);
}
#endif

void TakeLargest(const double* x, std::size_t n, double* largest) {
#if QUORIN_GIVENS_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        TakeLargestAvx2(x, n, largest);
        return;
    }
#endif
    TakeLargestWith(x, n, largest);
}

// The refinement's sums and its correction from the rows laid out by columns (column j at
// x + j * stride, n rows, zeros with weight 0 up to the next multiple of the lanes).
void RefineFromColumns(std::int32_t p, const double* triangle, std::int32_t n, const double* x,
                       std::size_t stride, const double* present_weights, bool lanes,
                       double* coefficients, givens_workspace& work) {
    std::vector<double>& nb = work.negated;
    std::vector<double>& rh = work.residual_high;
    std::vector<double>& rl = work.residual_low;
    std::vector<double>& gh = work.sum_high;
    std::vector<double>& gl = work.sum_low;
    std::vector<long double>& g = work.sums;
    std::vector<double>& u = work.correction;
    const std::size_t padded =
        (static_cast<std::size_t>(std::max(n, 0)) + RefineLanes - 1) / RefineLanes * RefineLanes;
    nb.resize(static_cast<std::size_t>(p));
    for (std::int32_t j = 0; j < p; ++j)
        nb[static_cast<std::size_t>(j)] = -coefficients[j];
    rh.resize(padded);
    rl.resize(padded);
    gh.assign(static_cast<std::size_t>(p), 0.0);
    gl.assign(static_cast<std::size_t>(p), 0.0);
    refine_layout layout;
    layout.p = p;
    layout.stride = stride;
    layout.padded = padded;
    layout.x = x;
    layout.w = present_weights;
    layout.nb = nb.data();
    layout.rh = rh.data();
    layout.rl = rl.data();
    layout.gh = gh.data();
    layout.gl = gl.data();
#if QUORIN_GIVENS_DISPATCH
    if (lanes)
        RefineSumsLanes(layout);
    else
        RefineSumsSingle(layout);
#else
    (void)lanes;
    RefineSumsSingle(layout);
#endif
    g.resize(static_cast<std::size_t>(p));
    for (std::size_t j = 0; j < g.size(); ++j)
        g[j] = static_cast<long double>(gh[j]) + gl[j];
    // X'WX = R'DR: R'u = g forward, then D, then R delta = D^-1 u backward.
    u.assign(static_cast<std::size_t>(std::max(p, 0)), 0.0);
    for (std::int32_t i = 1; i <= p; ++i) {
        long double s = g[static_cast<std::size_t>(i - 1)];
        for (std::int32_t k = 1; k < i; ++k)
            s -= static_cast<long double>(P(triangle, k, i)) * u[static_cast<std::size_t>(k - 1)];
        u[static_cast<std::size_t>(i - 1)] = static_cast<double>(s);
    }
    for (std::int32_t i = 1; i <= p; ++i) {
        const double e = P(triangle, i, i);
        u[static_cast<std::size_t>(i - 1)] = e > 0.0 ? u[static_cast<std::size_t>(i - 1)] * e : 0.0;
    }
    for (std::int32_t i = p; i >= 1; --i) {
        double delta = u[static_cast<std::size_t>(i - 1)];
        for (std::int32_t k = i + 1; k <= p; ++k)
            delta -= P(triangle, i, k) * u[static_cast<std::size_t>(k - 1)];
        u[static_cast<std::size_t>(i - 1)] = delta;
        coefficients[i - 1] += delta;
    }
}

}  // namespace

void GivensRefineSolution(std::int32_t p, const double* triangle, std::int32_t n,
                          const double* rows, const double* weights, double* coefficients,
                          givens_workspace& work) {
    const std::int32_t m = p + 1;
    if (p <= 0) return;
    std::vector<double>& columns = work.columns;
    std::vector<double>& present_weights = work.present_weights;
    const std::size_t stride =
        (static_cast<std::size_t>(std::max(n, 0)) + RefineLanes - 1) / RefineLanes * RefineLanes;
    columns.resize(stride * static_cast<std::size_t>(m));
    present_weights.resize(stride);
    // The rows moved into columns, four at a time so that each column takes four adjacent
    // values; a row holding a missing value, and the rows that round n up to the lanes, are
    // held as zeros with weight 0 and add nothing. Tested without a branch a value: rows are
    // almost never missing.
    double* const to = columns.data();
    double* const to_weights = present_weights.data();
    static const bool has_lanes = RefinePathSupported(RefinePath::Lanes);
    const bool lanes = ForcedRefinePath == RefinePath::Automatic
                           ? has_lanes
                           : ForcedRefinePath == RefinePath::Lanes;
    std::int32_t t = 0;
#if QUORIN_GIVENS_DISPATCH
    if (lanes) t = ColumnsOfBlocksLanes(m, n, rows, stride, to);
#endif
    for (; t + static_cast<std::int32_t>(RefineLanes) <= n;
         t += static_cast<std::int32_t>(RefineLanes)) {
        const double* block = rows + static_cast<std::ptrdiff_t>(t) * m;
        for (std::int32_t j = 0; j < m; ++j) {
            double* column = to + static_cast<std::size_t>(j) * stride + t;
            for (std::size_t l = 0; l < RefineLanes; ++l)
                column[l] = block[static_cast<std::ptrdiff_t>(l) * m + j];
        }
    }
    for (; t < n; ++t)
        for (std::int32_t j = 0; j < m; ++j)
            to[static_cast<std::size_t>(j) * stride + t] =
                rows[static_cast<std::ptrdiff_t>(t) * m + j];
    for (std::size_t k = static_cast<std::size_t>(n); k < stride; ++k)
        for (std::int32_t j = 0; j < m; ++j)
            to[static_cast<std::size_t>(j) * stride + k] = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const double* row = rows + static_cast<std::ptrdiff_t>(k) * m;
        const double w = weights != nullptr ? weights[k] : 1.0;
        bool missing = IsMissing(w);
        for (std::int32_t j = 0; j < m; ++j)
            missing |= std::fabs(row[j]) >= NA;
        to_weights[k] = missing ? 0.0 : w;
        if (missing)
            for (std::int32_t j = 0; j < m; ++j)
                to[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(k)] = 0.0;
    }
    std::fill(present_weights.begin() + n, present_weights.end(), 0.0);
    RefineFromColumns(p, triangle, n, columns.data(), stride, present_weights.data(), lanes,
                      coefficients, work);
}

void GivensRefineColumns(std::int32_t p, const double* triangle, std::int32_t n, double* columns,
                         std::size_t stride, const double* weights, double* coefficients,
                         givens_workspace& work, bool screened) {
    const std::int32_t m = p + 1;
    if (p <= 0) return;
    std::vector<double>& present_weights = work.present_weights;
    std::vector<double>& largest = work.largest;
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    const std::size_t padded = (count + RefineLanes - 1) / RefineLanes * RefineLanes;
    assert(stride >= padded);  // the padding places are written
    present_weights.resize(padded);
    for (std::int32_t j = 0; j < m; ++j) {
        double* x = columns + static_cast<std::size_t>(j) * stride;
        std::fill(x + count, x + padded, 0.0);
    }
    if (screened) {
        if (weights != nullptr)
            std::copy_n(weights, count, present_weights.begin());
        else
            std::fill_n(present_weights.begin(), count, 1.0);
    }
    // Each row's largest size, a column at a time along memory without tests: a row holding
    // a missing value is rare.
    largest.assign(screened ? 0 : count, 0.0);
    for (std::int32_t j = 0; j < m && !screened; ++j)
        TakeLargest(columns + static_cast<std::size_t>(j) * stride, count, largest.data());
    for (std::size_t k = 0; k < count && !screened; ++k) {
        const double w = weights != nullptr ? weights[k] : 1.0;
        const bool missing = IsMissing(w) || largest[k] >= NA;
        present_weights[k] = missing ? 0.0 : w;
        if (missing)
            for (std::int32_t j = 0; j < m; ++j)
                columns[static_cast<std::size_t>(j) * stride + k] = 0.0;
    }
    std::fill(present_weights.begin() + static_cast<std::ptrdiff_t>(count), present_weights.end(),
              0.0);
    static const bool has_lanes = RefinePathSupported(RefinePath::Lanes);
    const bool lanes = ForcedRefinePath == RefinePath::Automatic
                           ? has_lanes
                           : ForcedRefinePath == RefinePath::Lanes;
    RefineFromColumns(p, triangle, n, columns, stride, present_weights.data(), lanes, coefficients,
                      work);
}

}  // namespace quorin
