// The least-squares work of one equation (400 observations of 10 regressors: fold the rows
// into the regression triangle, solve, form the covariance) against LAPACK's QR solver on
// the same data; and the packed symmetric inverse of order 125 against LAPACK's
// factorization and inverse. Each iteration is one equation or one inversion.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "estim/lapack_test_util.h"
#include "estim/linear_algebra.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"

namespace {

using namespace quorin;

constexpr int Rows = 400;
constexpr int Regressors = 10;

// Row-major rows of Regressors values then the dependent value.
const std::vector<double>& EquationRows() {
    static const std::vector<double> rows = [] {
        std::mt19937_64 random(400);
        std::normal_distribution<double> normal;
        std::vector<double> data;
        for (int t = 0; t < Rows; ++t) {
            double y = 0;
            data.push_back(1.0);
            for (int j = 1; j < Regressors; ++j) {
                const double x = normal(random) * j + j;
                data.push_back(x);
                y += 0.5 * j * x;
            }
            data.push_back(y + normal(random));
        }
        return data;
    }();
    return rows;
}

void BM_TriangleEquation(benchmark::State& state) {
    const std::vector<double>& rows = EquationRows();
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(Regressors)));
    std::vector<double> beta(Regressors);
    for (auto _ : state) {
        GivensClear(Regressors + 1, triangle.data());
        for (int t = 0; t < Rows; ++t)
            GivensInclude(Regressors + 1, rows.data() + t * (Regressors + 1), triangle.data(), 1.0);
        std::int32_t empty = 0, count = 0;
        GivensSolve(Regressors, empty, triangle.data(), beta.data());
        double rss = 0;
        GivensResidualSS(Regressors, 0, rss, triangle.data(), count);
        GivensCovariance(Regressors, triangle.data(), rss / (Rows - Regressors));
        benchmark::DoNotOptimize(triangle.data());
        benchmark::DoNotOptimize(beta.data());
    }
}
BENCHMARK(BM_TriangleEquation);

// dgels solves the same fit from the same rows; forming the covariance from its R factor is
// left out, so LAPACK is credited with less work than the triangle does.
void BM_LapackDgelsEquation(benchmark::State& state) {
    const std::vector<double>& rows = EquationRows();
    std::vector<double> a(Rows * Regressors), b(Rows);
    const int m = Rows, n = Regressors, nrhs = 1;
    int lwork = -1, info = 0;
    double query = 0;
    dgels_("N", &m, &n, &nrhs, a.data(), &m, b.data(), &m, &query, &lwork, &info, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    for (auto _ : state) {
        for (int t = 0; t < Rows; ++t) {
            for (int j = 0; j < Regressors; ++j)
                a[static_cast<std::size_t>(j * Rows + t)] =
                    rows[static_cast<std::size_t>(t * (Regressors + 1) + j)];
            b[static_cast<std::size_t>(t)] =
                rows[static_cast<std::size_t>(t * (Regressors + 1) + Regressors)];
        }
        dgels_("N", &m, &n, &nrhs, a.data(), &m, b.data(), &m, work.data(), &lwork, &info, 1);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_LapackDgelsEquation);

constexpr int Order = 125;

const std::vector<double>& SymmetricMatrix() {
    static const std::vector<double> a = [] {
        std::mt19937_64 random(125);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        std::vector<double> packed(Order * (Order + 1) / 2);
        for (double& x : packed)
            x = uniform(random);
        return packed;
    }();
    return a;
}

void BM_InvertSymmetricPacked(benchmark::State& state) {
    InitMemoryPools();
    CommandStatus = 1;
    std::vector<double> a;
    for (auto _ : state) {
        a = SymmetricMatrix();
        double det = 0;
        std::int32_t code = 0;
        InvertSymmetricPacked(a.data(), Order, det, code);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_InvertSymmetricPacked);

void BM_LapackDsptrfDsptri(benchmark::State& state) {
    std::vector<double> a;
    std::vector<int> ipiv(Order);
    std::vector<double> work(Order);
    const int n = Order;
    for (auto _ : state) {
        a = SymmetricMatrix();
        int info = 0;
        dsptrf_("U", &n, a.data(), ipiv.data(), &info, 1);
        dsptri_("U", &n, a.data(), ipiv.data(), work.data(), &info, 1);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_LapackDsptrfDsptri);

}  // namespace

BENCHMARK_MAIN();
