// The peer of the lagged expression (A[-1] + LOG(B))*2 - (C + C[-1] + C[-2])/3: the same sum
// as a plain C++ loop over arrays, shared by the benchmarks that set the engine beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/engine_base.h"

namespace quorin::bench {

// A, B and C rising from 1, 2 and -100, as the expression benchmarks fill them.
struct lagged_expression_arrays {
    explicit lagged_expression_arrays(std::int32_t periods)
        : a(static_cast<std::size_t>(periods)),
          b(static_cast<std::size_t>(periods)),
          c(static_cast<std::size_t>(periods)),
          x(static_cast<std::size_t>(periods)) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = 1.0 + 0.5 * static_cast<double>(i);
            b[i] = 2.0 + 0.25 * static_cast<double>(i);
            c[i] = -100.0 + 0.125 * static_cast<double>(i);
        }
    }
    std::vector<double> a, b, c, x;
};

// One pass of the loop; the first two periods, whose lags are not there, are missing.
inline void RunLaggedExpressionLoop(lagged_expression_arrays& arrays) {
    const std::vector<double>& a = arrays.a;
    const std::vector<double>& b = arrays.b;
    const std::vector<double>& c = arrays.c;
    std::vector<double>& x = arrays.x;
    x[0] = x[1] = NA;
    for (std::size_t t = 2; t < x.size(); ++t)
        x[t] = (a[t - 1] + std::log(b[t])) * 2 - (c[t] + c[t - 1] + c[t - 2]) / 3;
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
}

}  // namespace quorin::bench
