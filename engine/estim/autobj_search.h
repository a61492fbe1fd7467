// The choice of an ARMA order by Akaike's criterion: the pure AR order first, then search
// points on the anti-diagonal of that order, a local descent from each and the best local
// minimum. Each criterion is asked for at most once (the memo); the caller computes it
// (from start values) over the one span of periods the search names, and prints the
// search's lines through the port.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorin {

inline constexpr std::int32_t ArmaOrderTop = 24;

// The critical value of a confidence level in percent.
double CriticalValue(std::int32_t level);
// N ln S + 2 (p + q + 2) when S > 0, else NA.
double ArmaAic(std::int32_t ar_count, std::int32_t ma_count, double sum_of_squares,
               std::int32_t periods);

// The largest lag the unit-root regressions try on a series of that many usable periods: a
// difference at lag i leaves the periods after its first i, which must hold at least twice i.
std::int32_t UnitRootLagTop(std::int32_t periods);

// The unit-root regression of w(t) on w(t - lag) and a constant over indexes from..to (rows
// with a missing value left out): the coefficient b, its standard error, and whether the
// series has a unit root at that lag (b / se > c and |b| > 1 - c se). Not tested (no unit
// root) with fewer than three rows or no spread.
struct unit_root_test {
    bool tested = false;
    bool unit_root = false;
    double b = 0.0;
    double se = 0.0;
};
unit_root_test UnitRootAtLag(const std::vector<double>& w, std::int32_t from, std::int32_t to,
                             std::int32_t lag, double critical);

// AIC by AR order p (rows) and MA order q (columns), 0..24 each: -1 not yet computed, NA
// not computable.
using aic_memo_type = std::array<std::array<double, ArmaOrderTop + 1>, ArmaOrderTop + 1>;
void ClearAicMemo(aic_memo_type& memo);

// The periods every candidate of one search is fitted and judged on: those the largest AR
// order can use. That order is the largest whose model (its AR terms and the constant) still
// has twice as many periods as coefficients; criteria over periods of their own would favour
// the higher orders, whose samples are shorter.
struct arma_search_span {
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::int32_t top_ar = -1;  // the largest AR order a candidate may have; -1 none
    std::int32_t Periods() const { return last - first + 1; }
};
// From the usable periods first..last of the series modelled.
arma_search_span ArmaSearchSpan(std::int32_t first, std::int32_t last);
// Whether ARMA(p, q) with a constant is a candidate over the span: its AR presample within
// the usable periods and at least twice as many periods as coefficients.
bool ArmaCandidateFits(const arma_search_span& span, std::int32_t p, std::int32_t q);

struct arma_search_port {
    // The criterion of ARMA(p, q) over the span, NA when it cannot be formed; asked once per
    // cell and only for the candidates the span fits.
    std::function<double(std::int32_t p, std::int32_t q, const arma_search_span& span)> criterion;
    // One line of the search (search points and local minima).
    std::function<void(const std::string&)> line;
};

struct arma_order {
    std::int32_t p = 0;
    std::int32_t q = 0;
};

// The order chosen; the memo holds every criterion computed (NA for the cells the span does
// not fit).
arma_order DetermineBestArmaOrder(const arma_search_port& port, const arma_search_span& span,
                                  aic_memo_type& memo);

}  // namespace quorin
