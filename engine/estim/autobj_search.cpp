/*
 * Tests series for unit roots, sets the rules that make an ARMA order eligible, and searches for
 * the order with the lowest criterion. ArmaSearchSpan fixes one range of periods,
 * ArmaCandidateFits holds orders to it, and the search reads criteria through the memo, which
 * calls the port only for cells holding -1. The memo must therefore go through ClearAicMemo before
 * a search on another series or span, or old criteria would pass for current ones.
 */
#include "estim/autobj_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/engine_base.h"

namespace quorin {

// A level between two steps takes the higher one: 92 gives 1.96.
double CriticalValue(std::int32_t level) {
    if (level <= 50) return 0.67;
    if (level <= 60) return 0.85;
    if (level <= 70) return 1.04;
    if (level <= 80) return 1.28;
    if (level <= 90) return 1.645;
    if (level <= 95) return 1.96;
    return 2.576;
}

double ArmaAic(std::int32_t ar_count, std::int32_t ma_count, double sum_of_squares,
               std::int32_t periods) {
    // The negated test also catches NaN, which a plain <= 0 would let through to the logarithm.
    if (!(sum_of_squares > 0.0) || sum_of_squares >= NA) return NA;
    return periods * std::log(sum_of_squares) + 2.0 * (ar_count + ma_count + 2);
}

// With 40 periods the top is 13: differencing leaves 27, enough for 26, while lag 14 would leave
// 26 where 28 are needed.
std::int32_t UnitRootLagTop(std::int32_t periods) {
    return std::clamp(periods / 3, 0, 36);
}

unit_root_test UnitRootAtLag(const std::vector<double>& w, std::int32_t from, std::int32_t to,
                             std::int32_t lag, double critical) {
    unit_root_test out;
    // An index outside the series reads as NA, so from - lag may be negative: such rows simply
    // drop out.
    const auto value = [&w](std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < w.size() ? w[static_cast<std::size_t>(i)]
                                                                : NA;
    };
    const auto present = [](double v) { return std::isfinite(v) && std::fabs(v) < NA; };
    // Two passes about the means: the slope of a trending series keeps its digits.
    double sx = 0.0, sy = 0.0;
    std::int32_t n = 0;
    for (std::int32_t t = from; t <= to; ++t) {
        const double x = value(t - lag), y = value(t);
        if (!present(x) || !present(y)) continue;
        sx += x;
        sy += y;
        ++n;
    }
    // The residual variance divides by n - 2, so two rows would divide by zero.
    if (n < 3) return out;
    const double mx = sx / n, my = sy / n;
    double sxx = 0.0, sxy = 0.0;
    for (std::int32_t t = from; t <= to; ++t) {
        const double x = value(t - lag), y = value(t);
        if (!present(x) || !present(y)) continue;
        sxx += (x - mx) * (x - mx);
        sxy += (x - mx) * (y - my);
    }
    if (!(sxx > 0.0)) return out;
    const double b = sxy / sxx;
    double ssr = 0.0;
    for (std::int32_t t = from; t <= to; ++t) {
        const double x = value(t - lag), y = value(t);
        if (!present(x) || !present(y)) continue;
        const double r = (y - my) - b * (x - mx);
        ssr += r * r;
    }
    const double se = std::sqrt(ssr / (n - 2) / sxx);
    // An exact fit has no standard error to divide by and stays untested.
    if (!(se > 0.0)) return out;
    out.tested = true;
    out.b = b;
    out.se = se;
    // With critical 1.96 and se 0.04 the bound is 0.9216: b = 0.95 is a unit root, b = 0.90 is
    // not.
    out.unit_root = b / se > critical && std::fabs(b) > 1.0 - critical * se;
    return out;
}

arma_search_span ArmaSearchSpan(std::int32_t first, std::int32_t last) {
    // For 40 usable periods top is 12: 28 remain, enough for 26; order 13 would leave 27 for 28.
    // Below two periods top is -1, which rules out every candidate.
    const std::int32_t usable = last - first + 1;
    // usable - P >= 2 (P + 1)
    const std::int32_t top = usable >= 2 ? std::min((usable - 2) / 3, ArmaOrderTop) : -1;
    return {first + std::max(top, 0), last, top};
}

bool ArmaCandidateFits(const arma_search_span& span, std::int32_t p, std::int32_t q) {
    return p >= 0 && q >= 0 && p <= span.top_ar && q <= ArmaOrderTop &&
           span.Periods() >= 2 * (p + q + 1);
}

void ClearAicMemo(aic_memo_type& memo) {
    for (auto& row : memo)
        row.fill(-1.0);
}

namespace {

bool Missing(double aic) {
    return !std::isfinite(aic) || aic >= NA;
}

// A missing criterion counts as larger than any present one; two missing ones are equal.
bool Below(double a, double b) {
    if (Missing(a)) return false;
    return Missing(b) || a < b;
}
// Holds on ties, and also when both criteria are missing, so a caller that must stop at a missing
// value tests for it separately.
bool AtMost(double a, double b) {
    return !Below(b, a);
}

class arma_search {
  public:
    arma_search(const arma_search_port& port, const arma_search_span& span, aic_memo_type& memo)
        : port_(port), span_(span), memo_(memo) {}

    double Aic(std::int32_t p, std::int32_t q) {
        // The indexes are unchecked: callers keep p and q within 0..ArmaOrderTop.
        double& cell = memo_[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)];
        if (cell == -1.0) {
            const double value = ArmaCandidateFits(span_, p, q) ? port_.criterion(p, q, span_) : NA;
            // Every unusable result is stored as NA, so the cell no longer reads as uncomputed and
            // the port is not asked again.
            cell = Missing(value) ? NA : value;
        }
        return cell;
    }

    // Moves to the best neighbour examined until none is lower. Each move strictly lowers the
    // criterion, so ties cannot make it cycle.
    arma_order LocalMinimum(arma_order at) {
        double best = Aic(at.p, at.q);
        for (;;) {
            // The scan needs a fixed centre because at changes while neighbours are compared.
            const arma_order centre = at;
            for (std::int32_t i = centre.p - 1; i <= centre.p + 1; ++i)
                for (std::int32_t j = centre.q - 1; j <= centre.q + 1; ++j) {
                    if (i < 0 || j < 0 || i > ArmaOrderTop || j > ArmaOrderTop || i == j) continue;
                    const double value = Aic(i, j);
                    if (!Missing(value) && Below(value, best)) {
                        best = value;
                        at = {i, j};
                    }
                }
            if (at.p == centre.p && at.q == centre.q) break;
        }
        port_.line("    Local minimum established at (" + std::to_string(at.p) + "," +
                   std::to_string(at.q) + ")");
        return at;
    }

  private:
    const arma_search_port& port_;
    const arma_search_span span_;
    aic_memo_type& memo_;
};

}  // namespace

arma_order DetermineBestArmaOrder(const arma_search_port& port, const arma_search_span& span,
                                  aic_memo_type& memo) {
    arma_search search(port, span, memo);
    std::int32_t p = 0;
    while (p <= ArmaOrderTop - 1) {
        // The climb stops at the first order that is missing or worse than the one before; a tie
        // climbs on.
        const double next = search.Aic(p + 1, 0);
        if (Missing(next) || !AtMost(next, search.Aic(p, 0))) break;
        ++p;
    }
    if (p == 0) return {0, 0};
    // Each point is announced as it is found, among the criteria its test computes.
    std::vector<arma_order> points;
    const auto add_point = [&points, &port](arma_order point) {
        points.push_back(point);
        port.line("    Search point " + std::to_string(points.size()) + " established at (" +
                  std::to_string(point.p) + "," + std::to_string(point.q) + ")");
    };
    // For p = 3 this compares (3,0) with (2,1), (2,1) with (1,2), and (1,2) with (0,3).
    for (std::int32_t r = p; r >= 1; --r) {
        const std::int32_t i = p - r;
        if (AtMost(search.Aic(r, i), search.Aic(r - 1, i + 1))) add_point({r, i});
    }
    // The pure MA end has no next cell, so it is compared with the one before it.
    if (AtMost(search.Aic(0, p), search.Aic(1, p - 1))) add_point({0, p});
    // Without a search point the pure AR order stands.
    if (points.empty()) return {p, 0};
    arma_order best{};
    double best_aic = NA;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const arma_order minimum = search.LocalMinimum(points[k]);
        const double value = search.Aic(minimum.p, minimum.q);
        // A later minimum must be strictly lower, so a tie keeps the one reached from the point
        // with more AR terms.
        if (k == 0 || Below(value, best_aic)) {
            best = minimum;
            best_aic = value;
        }
    }
    return best;
}

}  // namespace quorin
