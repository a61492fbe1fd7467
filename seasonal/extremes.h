// Extreme irregular values: weights graded by the distance from the irregular's centre in
// moving standard deviations, and the replacement of SI values that lack full weight by an
// average with full-weight neighbours of the same calendar period. Nothing here prints.
#pragma once

#include <vector>

namespace quorin::seasonal {

struct SigmaLimits {
    float lower = 1.5f;
    float upper = 2.5f;
};

// The monthly program's weights (0..100) of irregular(n1..n2). `yearSigmas` gets the sigma
// that applied to each year's first position, and one more repeating the last. A span whose
// sigma is 0 gives full weight. Returns the count of extreme values.
int ExtremeValueWeights(const std::vector<double>& irregular, std::vector<double>& weights,
                        std::vector<double>& yearSigmas, int n1, int n2, SigmaLimits limits,
                        bool additive);

// The quarterly program's weights (0..1); `sigmas` gets the sigma of each position.
int QuarterlyExtremeValueWeights(const std::vector<double>& irregular, std::vector<double>& weights,
                                 std::vector<double>& sigmas, int n1, int n2, SigmaLimits limits,
                                 bool additive);

// The value of a replacement table where nothing was replaced.
inline constexpr double kMonthlyNotReplaced = 1410065408.0;
inline constexpr double kQuarterlyNotReplaced = 1e10;

// Replaces the SI values of each month whose weight is below 100 and writes the replacement
// table (kMonthlyNotReplaced where nothing was replaced).
void ReplaceExtremeValues(std::vector<double>& si, const std::vector<double>& weights,
                          std::vector<double>& replacements, int n1, int n2);

// One quarter's values year by year (0-based) and their weights: the values with the
// replacements in place.
std::vector<double> ReplaceExtremeQuarterValues(const std::vector<double>& values,
                                                const std::vector<double>& weights);

}  // namespace quorin::seasonal
