// The correlogram: autocorrelations and partial autocorrelations of a series over a range,
// the modified Box-Pierce (Ljung-Box) statistics at one and two years of lags, their table,
// and the vector callers keep them in. The chart of the correlogram is drawn on the
// character canvas by its own routine.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kernel/engine_base.h"
#include "kernel/engine_types.h"

namespace quorin {

struct series_type;

inline constexpr int CorrelogramLagLimit = 36;
inline constexpr int CorrelogramResultSize = 74;

struct correlogram_values {
    std::int32_t lags = 0;                            // L
    std::int32_t periods = 0;                         // N, the periods of the range
    std::int32_t present = 0;                         // the periods with a value
    double d = 0.0;                                   // the sum of squares about the mean
    std::array<double, CorrelogramLagLimit + 1> r{};  // r[1..L]
    std::array<double, CorrelogramLagLimit + 1> p{};  // p[1..L]
    // Q at s and 2s lags, s the periods per year; NA unless 2s < L.
    double q_year = NA;
    double q_two_years = NA;
};

// The figures of the values (one per period of the range, NA for a missing one) with at
// most largest_lag lags. The mean and the sum of squares are taken over the present values
// in two passes; a pair with a missing member is left out of every product; the Box-Pierce
// statistics count the present values.
correlogram_values CorrelogramOf(std::span<const double> values, std::int32_t largest_lag,
                                 std::int32_t periods_per_year);

// The correlogram of the pool series over first..last at the session frequency: with any
// flag its heading, with plot the chart of 15 rows (autocorrelations X, partial ones *, the
// zero line in row 8), with box_pierce the statistics line, with table the table of lags;
// result, when given (74 reals), receives r(k) at k and p(k) at 37 + k, lags beyond L 0.
void ComputeCorrelogram(const series_type& series, std::int32_t largest_lag, double* result,
                        bool plot, bool table, bool box_pierce, std::int32_t last,
                        std::int32_t first, correlogram_values* values = nullptr);

// The same over values the caller holds, one per period of the range (NA when missing).
void DrawCorrelogramValues(std::span<const double> values, std::int32_t largest_lag, double* result,
                           bool plot, bool table, bool box_pierce,
                           correlogram_values* out = nullptr);

// The correlogram of a series as SHOW ACF, ANALYSE and the identification call it: the
// argument order of the callers, the work of ComputeCorrelogram.
void DrawCorrelogram(const series_type& series, std::int32_t largest_lag, std::int32_t first,
                     double* result, bool plot, bool table, bool box_pierce, std::int32_t last);

}  // namespace quorin
