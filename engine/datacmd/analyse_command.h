// ANALYSE: summary statistics of expressions over the period range, their correlation
// matrix, and the matrices that keep them. Sums of squares and cross-products are taken
// about the mean in a second pass, so that data far from zero keep their digits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorin {

struct settings_request_type;

inline constexpr int MaxAnalyseItems = 51;
inline constexpr int MaxAnalyseLag = 24;

struct analyse_options_type {
    bool MATRIX = false;
    std::int32_t LAG = 0;
    bool SAVESTAT = false;
    bool SAVEACF = false;
};
extern analyse_options_type AnalyseOptions;

void DefineAnalyseOptions(settings_request_type& request);

// What AnalyseSeries finds over a window; positions count from 0 at the window's start.
struct series_statistics {
    std::int32_t present = 0;
    double mean = 0.0;
    double deviation = 0.0;  // standard deviation, 0 when the values do not vary
    double maximum = 0.0;
    double minimum = 0.0;
    std::int32_t maximum_at = 0;
    std::int32_t minimum_at = 0;
};

// The statistics of values (missing ones at or above NA are left out). Of equal extremes the
// latest is taken.
series_statistics DescribeValues(std::span<const double> values);

// Correlations of the columns over the rows where every column is present, packed as the
// lower triangle with diagonal (element (r, c), c <= r, at c + r(r - 1)/2 counting from 1).
// used: the rows counted; constant: per column, whether it does not vary (its correlations
// are 0).
void CorrelateColumns(const std::vector<std::span<const double>>& columns,
                      std::vector<double>& packed, std::int32_t& used, std::vector<bool>& constant);

void RunAnalyseCommand();

}  // namespace quorin
