// The containers every estimator works on (value vectors, packed symmetric matrices,
// column matrices, parameter vectors, regression triangles, the equation work record), their
// allocators, and the vector kernels that carry the missing value through. The linear
// algebra on these containers lives in estim/linear_algebra.
//
// Positions given to and returned by PackedIndex and IndexOfLargest are 1-based; a packed
// element (i, j) sits at a[PackedIndex(i, j) - 1] of a C++ array.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"

namespace quorin {

inline constexpr int MatrixLimit = 51;  // orders of column matrices, lengths of parameter vectors

inline bool IsMissing(double x) {
    return x >= NA || x <= -NA;
}

// Column-major n x n in the first n*n places; element (row, column), 1-based, at
// MatrixIndex(n, row, column) - 1. Always the full 51 x 51, whatever the order asked for.
struct column_matrix_type {
    std::array<double, MatrixLimit * MatrixLimit> a{};
};
struct parameter_vector_type {
    std::array<double, MatrixLimit> v{};
};
struct permutation_vector_type {
    std::array<std::uint8_t, MatrixLimit> p{};
};

// new_pcolmat and new_pvector write their refusal line for an order or length above 51 and
// still hand out the full-size block: a caller that ignores the refusal never overruns it.
std::unique_ptr<column_matrix_type> new_pcolmat(std::int32_t n);
void FreeColumnMatrix(std::unique_ptr<column_matrix_type>& matrix);
std::unique_ptr<parameter_vector_type> new_pvector(std::int32_t n);
void FreeParameterVector(std::unique_ptr<parameter_vector_type>& vector);

// A block of the engine heap holding n values of T, released when the owner goes. The heap
// ends the process when it is exhausted, so a block that exists is whole; an empty block is
// one never asked for (n <= 0 or the command status had already failed).
template <typename T>
class heap_block {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    heap_block() = default;
    explicit heap_block(std::int32_t n);
    heap_block(const heap_block&) = delete;
    heap_block& operator=(const heap_block&) = delete;
    heap_block(heap_block&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    heap_block& operator=(heap_block&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    ~heap_block() { reset(); }

    void reset() {
        if (data_ != nullptr) HeapFree(data_);
        data_ = nullptr;
        size_ = 0;
    }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::int32_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }
    T& operator[](std::int32_t i) { return data_[i]; }
    const T& operator[](std::int32_t i) const { return data_[i]; }

  private:
    T* data_ = nullptr;
    std::int32_t size_ = 0;
};

using integer_block = heap_block<std::int32_t>;
using real_block = heap_block<double>;

integer_block AllocIntegers(std::int32_t n);
real_block AllocReals(std::int32_t n);
void FreeIntegers(integer_block& block);
void FreeReals(real_block& block);
template <typename T>
void FreeHeapBlock(heap_block<T>& block) {
    block.reset();
}
// Room for a regression triangle of p coefficients: (p + 1)(p + 2)/2 reals.
real_block NewRegressionTriangle(std::int32_t p);
inline constexpr std::int32_t TriangleSize(std::int32_t p) {
    return (p + 1) * (p + 2) / 2;
}

// The kernels. n <= 0 does nothing.
void CopyValues(std::int32_t n, double* destination, const double* source);
void AddScaledValues(std::int32_t n, double* y, const double* x, double a);
// x[t] -= sum of b[j] * columns[j][t] over j < k, t ascending (Forward) or descending
// (Backward). A column may be a lagged or led view of x itself: ascending order then reads
// values this pass has already changed, which the recursive filters rely on.
void SubtractTermsForward(std::int32_t n, std::int32_t k, double* x, const double* b,
                          const double* const* columns);
void SubtractTermsBackward(std::int32_t n, std::int32_t k, double* x, const double* b,
                           const double* const* columns);
void FillValues(std::int32_t n, double* x, double value);
void SumSquaresPresent(std::int32_t n, const double* x, double& sum, std::int32_t& missing);
void MeanOfPresent(std::int32_t n, const double* x, double& mean);
void DotPresent(std::int32_t n, const double* x, const double* y, std::int32_t& missing,
                double& sum);
void SwapValues(std::int32_t n, double* x, double* y);
// 1-based place of the first largest |x[i]|; 0 for n = 0. No missing-value test.
std::int32_t IndexOfLargest(std::int32_t n, const double* x);
// Exchanges the reals at the 1-based places i and j of a packed matrix.
void SwapPackedEntries(double* matrix, std::int32_t i, std::int32_t j);
inline constexpr std::int32_t PackedIndex(std::int32_t i, std::int32_t j) {
    assert(1 <= i && i <= j);
    return i + j * (j - 1) / 2;
}

}  // namespace quorin
