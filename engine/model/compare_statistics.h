// Theil's inequality statistics of a solution series P against its baseline A, as COMPARE
// prints them. Pure: sums taken about the means in two passes, so that series at a level of
// 1e7 with differences of 1e-3 keep their digits.
#pragma once

#include <cstdint>
#include <span>

namespace quorin {

struct compare_statistics_type {
    std::int32_t used = 0;     // pairs with both values present
    std::int32_t skipped = 0;  // pairs with a value missing
    bool computable = false;   // false: "Cannot calculate U statistics"
    double u = 0.0;            // Theil's U: sqrt(MSE / mean of A squared)
    double rmse = 0.0;
    double mean_difference = 0.0;     // percent of the sum of A
    bool percent_rmse_known = false;  // false when some A is 0
    double percent_rmse = 0.0;
    double um = 0.0;  // bias, variance and covariance shares of MSE (summing to 1)
    double ur = 0.0;
    double ud = 0.0;
};

// The statistics over the pairs (p[i], a[i]); a value at or above the missing value, or not
// finite, drops its pair.
compare_statistics_type CompareStatistics(std::span<const double> p, std::span<const double> a);

}  // namespace quorin
