// The spans the seasonal routines take: positions n1..n2 of a run's 1-based work array
// (index 0 unused). The routines state their spans as a contract and check them with these
// in asserts at their doors; the checks cost nothing in an optimised build.
#pragma once

#include <cstddef>
#include <vector>

namespace quorin::seasonal {

// Whether n1..n2 holds at least one position and every one of them is inside `values`.
template <typename T>
constexpr bool SpanInside(const std::vector<T>& values, int n1, int n2) {
    return 1 <= n1 && n1 <= n2 && static_cast<std::size_t>(n2) < values.size();
}

// Whether every position of n1..n2 is inside `values`; an empty span (n2 < n1) is.
template <typename T>
constexpr bool SpanFits(const std::vector<T>& values, int n1, int n2) {
    return n2 < n1 || SpanInside(values, n1, n2);
}

}  // namespace quorin::seasonal
