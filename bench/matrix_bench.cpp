// MATRIX's inverse of order 85 (the largest it decomposes) against LAPACK's dgetrf and
// dgetri, and its product of two 89 x 89 matrices (the largest square product under the
// 8000-element limit) against dgemm, on the same data in the same run. Each iteration is
// one inverse or one product, the operands copied in as the language copies its operands.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "datacmd/matrix_expression.h"
#include "estim/lapack_test_util.h"

namespace {

using namespace quorin;

matrix_value_type RandomSquare(int n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    matrix_value_type a;
    a.rows = a.columns = n;
    a.values.resize(static_cast<std::size_t>(n * n));
    for (double& x : a.values)
        x = value(random);
    // A heavier diagonal keeps the matrix far from singular.
    for (int i = 0; i < n; ++i)
        a.values[static_cast<std::size_t>(i * n + i)] += n / 4.0;
    return a;
}

constexpr int InverseOrder = 85;
constexpr int ProductOrder = 89;

void BM_MatrixInverse(benchmark::State& state) {
    const matrix_value_type a = RandomSquare(InverseOrder, 85);
    matrix_value_type inverse;
    for (auto _ : state) {
        std::uint8_t error = 0;
        const bool done = MatrixInverse(a, inverse, error);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(inverse.values.data());
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_LapackInverse(benchmark::State& state) {
    const matrix_value_type a = RandomSquare(InverseOrder, 85);
    const int n = InverseOrder;
    std::vector<double> work_a;
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    const int lwork = 64 * n;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    for (auto _ : state) {
        // The same copy the language makes of its operand.
        work_a = a.values;
        int info = 0;
        dgetrf_(&n, &n, work_a.data(), &n, ipiv.data(), &info);
        dgetri_(&n, work_a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
        benchmark::DoNotOptimize(work_a.data());
    }
}
BENCHMARK(BM_LapackInverse);

void BM_MatrixProduct(benchmark::State& state) {
    const matrix_value_type a = RandomSquare(ProductOrder, 1);
    const matrix_value_type b = RandomSquare(ProductOrder, 2);
    matrix_value_type product;
    for (auto _ : state) {
        std::uint8_t error = 0;
        const bool done = MatrixProduct(a, b, product, error);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(product.values.data());
    }
}
BENCHMARK(BM_MatrixProduct);

void BM_LapackProduct(benchmark::State& state) {
    const matrix_value_type a = RandomSquare(ProductOrder, 1);
    const matrix_value_type b = RandomSquare(ProductOrder, 2);
    const int n = ProductOrder;
    std::vector<double> c(static_cast<std::size_t>(n * n));
    const double one = 1.0, zero = 0.0;
    for (auto _ : state) {
        // Row-major operands: C' = B' A' in column-major terms.
        dgemm_("N", "N", &n, &n, &n, &one, b.values.data(), &n, a.values.data(), &n, &zero,
               c.data(), &n, 1, 1);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_LapackProduct);

}  // namespace

BENCHMARK_MAIN();
