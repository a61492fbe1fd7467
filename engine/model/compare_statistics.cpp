// COMPARE's statistics. Every sum of squares is taken about a mean or of a difference, never
// as a difference of two large sums, and a constant solution (no spread) has no correlation.
#include "model/compare_statistics.h"

#include <cmath>
#include <vector>

namespace quorin {

namespace {

// Pairs up two series and measures how far p lies from a. Usable pairs are first copied into ps
// and as, then one pass gives the sums and means, and a second pass, which needs those means,
// gives the squared deviations. The ratios are formed only after a check that their divisors are
// not close to zero; otherwise the result carries just the pair counts, with computable left
// false.
constexpr double MissingValue = 1.0E+15;
constexpr double Tiny = 1.0E-10;

bool Present(double v) {
    return std::isfinite(v) && std::abs(v) < MissingValue;
}

}  // namespace

compare_statistics_type CompareStatistics(std::span<const double> p, std::span<const double> a) {
    compare_statistics_type s;
    std::vector<double> ps, as;
    // Values beyond the end of the shorter span count as neither used nor skipped.
    const std::size_t count = std::min(p.size(), a.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (Present(p[i]) && Present(a[i])) {
            ps.push_back(p[i]);
            as.push_back(a[i]);
        } else {
            ++s.skipped;
        }
    }
    s.used = static_cast<std::int32_t>(ps.size());
    if (s.used < 2) return s;
    const double n = static_cast<double>(s.used);
    double sum_a = 0.0, sum_p = 0.0, sum_p2 = 0.0, sum_a2 = 0.0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        sum_a += as[i];
        sum_p += ps[i];
        sum_p2 += ps[i] * ps[i];
        sum_a2 += as[i] * as[i];
    }
    const double mean_a = sum_a / n;
    const double mean_p = sum_p / n;
    double d2 = 0.0, d = 0.0, ca2 = 0.0, cp2 = 0.0, cpa = 0.0, rel2 = 0.0;
    bool zero_a = false;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const double diff = ps[i] - as[i];
        d += diff;
        d2 += diff * diff;
        const double da = as[i] - mean_a;
        const double dp = ps[i] - mean_p;
        ca2 += da * da;
        cp2 += dp * dp;
        cpa += da * dp;
        // A single zero in a withholds the percentage error for the whole series, as the relative
        // difference has no value there.
        if (as[i] == 0.0) {
            zero_a = true;
        } else {
            rel2 += (diff / as[i]) * (diff / as[i]);
        }
    }
    const double mse = d2 / n;
    // Guards the divisions below: mse divides the shares, sum_a the mean difference, and ca2 above
    // zero keeps sd_a and sum_a2 above zero too. Identical series stop here because their mse is
    // 0.
    if (mse <= Tiny || std::abs(sum_a) <= Tiny || sum_p2 <= Tiny || ca2 <= Tiny) return s;
    s.computable = true;
    const double sd_a = std::sqrt(ca2 / n);
    const double sd_p = std::sqrt(cp2 / n);
    const double r = sd_p > 0.0 ? (cpa / n) / (sd_a * sd_p) : 0.0;
    s.u = std::sqrt(mse / (sum_a2 / n));
    s.rmse = std::sqrt(mse);
    s.mean_difference = 100.0 * d / sum_a;
    s.percent_rmse_known = !zero_a;
    if (!zero_a) s.percent_rmse = 100.0 * std::sqrt(rel2 / n);
    const double bias = d / n;
    // The three shares split mse exactly, apart from rounding. With p = 1, 3 and a = 1, 2, mse is
    // 0.5, bias 0.5, sd_p 1, sd_a 0.5 and r 1, giving um 0.5, ur 0.5 and ud 0.
    s.um = bias * bias / mse;
    s.ur = (sd_p - r * sd_a) * (sd_p - r * sd_a) / mse;
    s.ud = sd_a * sd_a * (1.0 - r * r) / mse;
    return s;
}

}  // namespace quorin
