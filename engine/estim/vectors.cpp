// The containers and kernels of the estimators: see vectors.h.
#include "estim/vectors.h"

#include <cassert>
#include <cmath>
#include <string>
#include <utility>

#include "estim/four_lanes.h"
#include "kernel/missing_values.h"
#include "kernel/output.h"

// The dot products take four lanes where the processor has them.
#define QUORIN_DOT_DISPATCH QUORIN_LANES_BUILT

namespace quorin {
namespace {

// Reports and returns: the allocator that called it goes on to hand out its block, and no status
// is set here.
void RefuseOrder(const char* routine, const char* what, std::int32_t n) {
    OutputLineAlways(std::string(" ** ** ERROR: ") + routine + " with " + what + "=" +
                     std::to_string(n) + " (max=" + std::to_string(MatrixLimit) + ")");
}

}  // namespace

// n is compared with the limit and used for nothing else. make_unique value-initializes the
// struct, so the matrix starts as zeros.
std::unique_ptr<column_matrix_type> new_pcolmat(std::int32_t n) {
    if (n > MatrixLimit) RefuseOrder("new_pcolmat", "order", n);
    return std::make_unique<column_matrix_type>();
}

void FreeColumnMatrix(std::unique_ptr<column_matrix_type>& matrix) {
    matrix.reset();
}

std::unique_ptr<parameter_vector_type> new_pvector(std::int32_t n) {
    if (n > MatrixLimit) RefuseOrder("new_pvector", "length", n);
    return std::make_unique<parameter_vector_type>();
}

void FreeParameterVector(std::unique_ptr<parameter_vector_type>& vector) {
    vector.reset();
}

template <typename T>
heap_block<T>::heap_block(std::int32_t n) {
    // Leaves the member defaults, a null pointer and size 0, so the block tests false.
    if (n <= 0) return;
    // Multiplied in 64 bits, so that a large n cannot wrap round and pass the test below. The
    // limit of 65520 bytes admits 8190 doubles or 16380 integers.
    const std::int64_t bytes = static_cast<std::int64_t>(n) * static_cast<std::int64_t>(sizeof(T));
    // The heap serves blocks of 16-bit sizes; a larger request cannot be met at all.
    if (bytes > 0xFFF0) FatalError(" ** Heap memory exhausted");
    void* block = nullptr;
    // The cast keeps the value because sizes above 0xFFF0 were caught by the test above.
    HeapAlloc(static_cast<std::uint16_t>(bytes), block);
    data_ = static_cast<T*>(block);
    size_ = n;
}
// The constructor is defined here and not in the header, so other units link against these two
// instantiations. A heap_block of another type that is built with a size needs its own line here.
template class heap_block<std::int32_t>;
template class heap_block<double>;

integer_block AllocIntegers(std::int32_t n) {
    return integer_block(n);
}
real_block AllocReals(std::int32_t n) {
    return real_block(n);
}
void FreeIntegers(integer_block& block) {
    block.reset();
}
void FreeReals(real_block& block) {
    block.reset();
}
// With 8190 doubles as the most one block can hold, the largest p served is 126, which takes 127 *
// 128 / 2 = 8128; p = 127 would need 8256.
real_block NewRegressionTriangle(std::int32_t p) {
    return real_block(TriangleSize(p));
}

// Copies upward, so overlapping ranges come out right when the destination starts below the
// source, but not when it starts inside it.
void CopyValues(std::int32_t n, double* destination, const double* source) {
    for (std::int32_t i = 0; i < n; ++i)
        destination[i] = source[i];
}

void AddScaledValues(std::int32_t n, double* y, const double* x, double a) {
    if (n <= 0) return;
    if (IsMissing(a)) {
        FillValues(n, y, NA);
        return;
    }
    // Written without branches so that the loop vectorizes: the symmetric factorization
    // spends nearly all its time here.
    for (std::int32_t i = 0; i < n; ++i) {
        const double yi = y[i];
        const double xi = x[i];
        // The single | evaluates both sides without a branch; fabs covers both signs, as IsMissing
        // does.
        const bool missing = (std::fabs(yi) >= NA) | (std::fabs(xi) >= NA);
        y[i] = missing ? NA : yi + a * xi;
    }
}

namespace {

// One step of both filters. The value is built up in a local and stored once, so a column that
// shares storage with x still shows the old x[t] to every term of this step.
void SubtractTermsAt(std::int32_t t, std::int32_t k, double* x, const double* b,
                     const double* const* columns) {
    // A missing target keeps its exact value, be it NA, -NA or something beyond.
    if (IsMissing(x[t])) return;
    double value = x[t];
    for (std::int32_t j = 0; j < k; ++j) {
        const double column = columns[j][t];
        if (IsMissing(b[j]) || IsMissing(column)) {
            value = NA;
            break;
        }
        NaSubtractProduct(value, b[j], column);
    }
    x[t] = value;
}

}  // namespace

void SubtractTermsForward(std::int32_t n, std::int32_t k, double* x, const double* b,
                          const double* const* columns) {
    for (std::int32_t t = 0; t < n; ++t)
        SubtractTermsAt(t, k, x, b, columns);
}

// With a column that is x shifted back by one, descending order reads each earlier value before
// this pass changes it. For a column that looks ahead in x the roles reverse: here the values read
// are already changed.
void SubtractTermsBackward(std::int32_t n, std::int32_t k, double* x, const double* b,
                           const double* const* columns) {
    for (std::int32_t t = n - 1; t >= 0; --t)
        SubtractTermsAt(t, k, x, b, columns);
}

void FillValues(std::int32_t n, double* x, double value) {
    for (std::int32_t i = 0; i < n; ++i)
        x[i] = value;
}

void SumSquaresPresent(std::int32_t n, const double* x, double& sum, std::int32_t& missing) {
    sum = 0.0;
    missing = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Only the inputs are tested. The sum itself may pass NA: a present 4e7 squares to 1.6e15,
        // which IsMissing would take for missing.
        if (IsMissing(x[i]))
            ++missing;
        else
            sum += x[i] * x[i];
    }
}

void MeanOfPresent(std::int32_t n, const double* x, double& mean) {
    double sum = 0.0;
    std::int32_t present = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (IsMissing(x[i])) continue;
        sum += x[i];
        ++present;
    }
    // Divides by the count of present values, not by n; with none present the answer is NA instead
    // of 0 / 0.
    mean = present == 0 ? NA : sum / present;
}

#if QUORIN_DOT_DISPATCH
namespace {

// The four partial sums of DotPresent in one register, lane by lane as the plain loop takes
// them (a product passed over adds +0, as there); answers the pairs taken, a multiple of 4.
QUORIN_FOUR_LANES std::int32_t DotPresentLanes(std::int32_t n, const double* x, const double* y,
                                               double* partial, std::int32_t& absent) {
    __m256d sums = _mm256_setzero_pd();
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d xi = _mm256_loadu_pd(x + i);
        const __m256d yi = _mm256_loadu_pd(y + i);
        const __m256d gone = MissingInEither(xi, yi);
        // The mask has one bit for each lane, so a pair missing on both sides counts once.
        absent += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_pd(gone)));
        sums = _mm256_add_pd(sums, _mm256_andnot_pd(gone, _mm256_mul_pd(xi, yi)));
    }
    _mm256_storeu_pd(partial, sums);
    return i;
}

}  // namespace
#endif

void DotPresent(std::int32_t n, const double* x, const double* y, std::int32_t& missing,
                double& sum) {
    // Four partial sums, so that the products of neighbouring pairs are independent.
    double partial[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t absent = 0;
    std::int32_t i = 0;
#if QUORIN_DOT_DISPATCH
    // The processor is asked on the first call and the answer is kept for later ones.
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    // Below four values the lanes would add nothing: the partial sums stay zero either way.
    if (wide && n >= 4) i = DotPresentLanes(n, x, y, partial, absent);
#endif
    // Carries on from i: after the lanes fewer than four pairs are left and this loop does
    // nothing; without them it takes every whole group.
    for (; i + 4 <= n; i += 4)
        for (std::int32_t lane = 0; lane < 4; ++lane) {
            const double xi = x[i + lane];
            const double yi = y[i + lane];
            const bool gone = (std::fabs(xi) >= NA) | (std::fabs(yi) >= NA);
            absent += gone ? 1 : 0;
            partial[lane] += gone ? 0.0 : xi * yi;
        }
    // The tail goes to the first partial sum: for n = 6, pairs 4 and 5 join partial[0].
    for (; i < n; ++i) {
        const bool gone = (std::fabs(x[i]) >= NA) | (std::fabs(y[i]) >= NA);
        absent += gone ? 1 : 0;
        partial[0] += gone ? 0.0 : x[i] * y[i];
    }
    // The grouping is part of the result, since another order of additions could round differently
    // in the last bits.
    sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
    missing = absent;
}

void SwapValues(std::int32_t n, double* x, double* y) {
    for (std::int32_t i = 0; i < n; ++i)
        std::swap(x[i], y[i]);
}

std::int32_t IndexOfLargest(std::int32_t n, const double* x) {
    std::int32_t best = 0;
    // Starts below any magnitude, so that a first value of 0 still gets place 1. The strict
    // comparison below keeps the first of equals, and a NaN never wins it.
    double largest = -1.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double size = x[i] < 0.0 ? -x[i] : x[i];
        if (size > largest) {
            largest = size;
            best = i + 1;
        }
    }
    return best;
}

// Takes places as PackedIndex and IndexOfLargest give them; the 0 that IndexOfLargest returns for
// an empty vector fails the assertion.
void SwapPackedEntries(double* matrix, std::int32_t i, std::int32_t j) {
    assert(i >= 1 && j >= 1);
    std::swap(matrix[i - 1], matrix[j - 1]);
}

}  // namespace quorin
