// The missing-value tests and safe operations over a period loop, as the evaluator runs them.
#include <benchmark/benchmark.h>

#include <vector>

#include "kernel/missing_values.h"

namespace {

using namespace quorin;

// Builds evenly spaced inputs for benchmarks that run one kernel operation over whole arrays,
// mostly of 8,000 values. The start and step passed by each benchmark decide which path the
// operation takes, so they must suit its domain. Fault codes are gathered with OR and handed to
// DoNotOptimize with the results, so the compiler cannot drop the work.
std::vector<double> Values(std::size_t n, double start, double step) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = start + step * static_cast<double>(i);
    return v;
}

void BM_AllPresent(benchmark::State& state) {
    std::vector<double> v = Values(static_cast<std::size_t>(state.range(0)), 1.0, 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(AllPresent(v.data(), static_cast<int>(v.size())));
    // Counts values rather than calls, so the rates for 8 and 250 values can be compared.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AllPresent)->Arg(8)->Arg(250);

void BM_NaAddProduct(benchmark::State& state) {
    // The second factor falls from 2.0 to -997.875, so the products change sign along the way.
    std::vector<double> a = Values(8000, 1.0, 0.25), b = Values(8000, 2.0, -0.125);
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            NaAddProduct(sum, a[i], b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_NaAddProduct);

// The operation is a template argument, so its target is known at compile time and the loop does
// not pay for a call through a variable pointer.
template <std::uint8_t (*Op)(double&, double, double)>
void BM_SafeBinary(benchmark::State& state) {
    // The second operand starts at 3.0 and rises, so SafeDivide meets no zero divisor here.
    std::vector<double> a = Values(8000, 1.0, 0.25), b = Values(8000, 3.0, 0.5);
    std::vector<double> out(8000);
    for (auto _ : state) {
        unsigned faults = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            faults |= Op(out[i], a[i], b[i]);
        benchmark::DoNotOptimize(faults);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK_TEMPLATE(BM_SafeBinary, SafeAdd);
BENCHMARK_TEMPLATE(BM_SafeBinary, SafeMultiply);
BENCHMARK_TEMPLATE(BM_SafeBinary, SafeDivide);

// Every operation faults: the cost of the out-of-line path.
void BM_SafeDivideByZero(benchmark::State& state) {
    // The dividends are those of the SafeDivide run above, which makes the two times comparable.
    std::vector<double> a = Values(8000, 1.0, 0.25), out(8000);
    for (auto _ : state) {
        unsigned faults = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            faults |= SafeDivide(out[i], a[i], 0.0);
        benchmark::DoNotOptimize(faults);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_SafeDivideByZero);

template <std::uint8_t (*Op)(double&, double)>
void BM_SafeFunction(benchmark::State& state) {
    // Values go from 0.5 to 80.49: above zero for the logarithm and the square root, and small
    // enough that the exponential stays far below the limit of a double.
    std::vector<double> a = Values(8000, 0.5, 0.01), out(8000);
    for (auto _ : state) {
        unsigned faults = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            faults |= Op(out[i], a[i]);
        benchmark::DoNotOptimize(faults);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK_TEMPLATE(BM_SafeFunction, SafeLn);
BENCHMARK_TEMPLATE(BM_SafeFunction, SafeExp);
BENCHMARK_TEMPLATE(BM_SafeFunction, SafeSqrt);

void BM_SafeRound(benchmark::State& state) {
    // Runs from -1000.3 to about 1959.3, so both signs are rounded and the results fit easily in
    // 32 bits.
    std::vector<double> a = Values(8000, -1000.3, 0.37);
    std::vector<std::int32_t> out(8000);
    for (auto _ : state) {
        unsigned faults = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            faults |= SafeRound(out[i], a[i]);
        benchmark::DoNotOptimize(faults);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_SafeRound);

}  // namespace

BENCHMARK_MAIN();
