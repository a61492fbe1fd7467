// The ARMA order search on criteria laid out by hand: which cells it computes (each once),
// the search points and local minima it announces and the order it chooses.
#include "estim/autobj_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/engine_base.h"

namespace quorin {
namespace {

struct search_run {
    arma_order order;
    std::vector<std::string> lines;
    std::map<std::pair<int, int>, int> asked;
    std::vector<std::pair<int, int>> spans;  // the span each criterion was asked over
    aic_memo_type memo;
};

// A long series unless a span is given: every cell of the memo a candidate.
search_run Search(const std::function<double(int, int)>& aic,
                  const arma_search_span& span = ArmaSearchSpan(1, 1000)) {
    search_run run;
    ClearAicMemo(run.memo);
    arma_search_port port;
    port.criterion = [&run, &aic](std::int32_t p, std::int32_t q, const arma_search_span& s) {
        ++run.asked[{p, q}];
        run.spans.emplace_back(s.first, s.last);
        return aic(p, q);
    };
    port.line = [&run](const std::string& line) { run.lines.push_back(line); };
    run.order = DetermineBestArmaOrder(port, span, run.memo);
    return run;
}

double Bowl(int p, int q, int p0, int q0) {
    return 100.0 + (p - p0) * (p - p0) + (q - q0) * (q - q0);
}

TEST(AutobjSearch, FindsTheBowlFromTheAntiDiagonal) {
    const search_run run = Search([](int p, int q) { return Bowl(p, q, 2, 1); });
    EXPECT_EQ(run.order.p, 2);
    EXPECT_EQ(run.order.q, 1);
    const std::vector<std::string> want = {
        "    Search point 1 established at (2,0)", "    Search point 2 established at (1,1)",
        "    Local minimum established at (2,1)", "    Local minimum established at (2,1)"};
    EXPECT_EQ(run.lines, want);
    for (const auto& [cell, count] : run.asked)
        EXPECT_EQ(count, 1) << cell.first << "," << cell.second;
    EXPECT_EQ(run.memo[2][1], 100.0);
    EXPECT_EQ(run.memo[20][20], -1.0);  // never computed
}

TEST(AutobjSearch, NeverMovesOntoEqualOrders) {
    // The lowest cell is (1,1): the descent never looks at it, so the two search points of
    // the anti-diagonal of order 1 stay where they are and the first one wins the tie.
    const search_run run = Search([](int p, int q) { return Bowl(p, q, 1, 1); });
    EXPECT_EQ(run.order.p, 1);
    EXPECT_EQ(run.order.q, 0);
    const std::vector<std::string> want = {
        "    Search point 1 established at (1,0)", "    Search point 2 established at (0,1)",
        "    Local minimum established at (1,0)", "    Local minimum established at (0,1)"};
    EXPECT_EQ(run.lines, want);
    EXPECT_EQ(run.asked.count({1, 1}), 0U);
}

TEST(AutobjSearch, StopsAtWhiteNoise) {
    // AIC(1,0) above AIC(0,0): ARMA(0,0) after two criteria and no line.
    const search_run run = Search([](int p, int q) { return 50.0 + p + q; });
    EXPECT_EQ(run.order.p, 0);
    EXPECT_EQ(run.order.q, 0);
    EXPECT_TRUE(run.lines.empty());
    EXPECT_EQ(run.asked.size(), 2U);
}

TEST(AutobjSearch, MissingCriteriaCountAsLargest) {
    // A criterion that cannot be formed ends the pure AR search at order 1; the descent
    // then goes round the missing cell to the bottom at (3,0).
    const search_run stop =
        Search([](int p, int q) { return p == 2 && q == 0 ? NA : Bowl(p, q, 3, 0); });
    ASSERT_FALSE(stop.lines.empty());
    EXPECT_EQ(stop.lines[0], "    Search point 1 established at (1,0)");
    EXPECT_EQ(stop.order.p, 3);
    EXPECT_EQ(stop.order.q, 0);
    EXPECT_EQ(stop.memo[2][0], NA);
    // NA everywhere but on the AR axis: the descent stays on the axis.
    const search_run axis =
        Search([](int p, int q) { return q == 0 ? 100.0 - p * (p <= 3) + (p > 3) * p : NA; });
    EXPECT_EQ(axis.order.q, 0);
    EXPECT_EQ(axis.order.p, 3);
    // Even the AR(0) criterion missing: a present AR(1) is below it.
    const search_run missing0 = Search([](int p, int q) { return p == 0 ? NA : Bowl(p, q, 1, 0); });
    EXPECT_EQ(missing0.order.p, 1);
}

TEST(AutobjSearch, CandidatesShareOneSpanWithTwicePeriodsAsCoefficients) {
    struct span_case {
        std::int32_t first, last;  // the usable periods
        std::int32_t span_first;
        std::int32_t top_ar;
    };
    // usable - P >= 2 (P + 1) for the largest AR order P, at most 24; the span starts after
    // its presample.
    const span_case spans[] = {
        {1, 144, 25, 24}, {1, 40, 13, 12}, {11, 22, 14, 3}, {5, 7, 5, 0}, {5, 5, 5, -1},
    };
    for (const span_case& c : spans) {
        SCOPED_TRACE(c.last - c.first + 1);
        const arma_search_span span = ArmaSearchSpan(c.first, c.last);
        EXPECT_EQ(span.first, c.span_first);
        EXPECT_EQ(span.last, c.last);
        EXPECT_EQ(span.top_ar, c.top_ar);
    }
    // A criterion that keeps falling with the order (as N ln S does when each order is judged
    // on a sample of its own): the search is held to the candidates of its span, and every
    // criterion is asked over that one span.
    const arma_search_span span = ArmaSearchSpan(1, 40);  // 28 periods from 13, AR up to 12
    const search_run run = Search([](int p, int q) { return 100.0 - 2.0 * (p + q); }, span);
    ASSERT_FALSE(run.asked.empty());
    for (const auto& [cell, count] : run.asked) {
        EXPECT_LE(cell.first, 12);
        EXPECT_GE(28, 2 * (cell.first + cell.second + 1)) << cell.first << "," << cell.second;
    }
    for (const auto& s : run.spans)
        EXPECT_EQ(s, std::make_pair(13, 40));
    EXPECT_EQ(run.order.p + run.order.q, 13);  // 2 (13 + 1) = 28
    EXPECT_EQ(run.memo[13][0], NA);            // beyond the span: not computable, never asked
    EXPECT_FALSE(ArmaCandidateFits(span, 12, 2));
    EXPECT_TRUE(ArmaCandidateFits(span, 0, 13));
    EXPECT_FALSE(ArmaCandidateFits(span, 0, 14));
    // Too short for even a constant: white noise, nothing asked.
    const search_run tiny = Search([](int, int) { return 1.0; }, ArmaSearchSpan(5, 5));
    EXPECT_TRUE(tiny.asked.empty());
    EXPECT_EQ(tiny.order.p, 0);
    EXPECT_EQ(tiny.order.q, 0);
}

TEST(AutobjSearch, UnitRootLagsKeepTwiceTheirLagInPeriods) {
    const std::pair<int, int> tops[] = {{144, 36}, {108, 36}, {40, 13}, {39, 13}, {8, 2}, {2, 0}};
    for (const auto& [periods, top] : tops)
        EXPECT_EQ(UnitRootLagTop(periods), top) << periods;
}

struct unit_root_case {
    std::vector<double> w;
    std::int32_t lag;
    double b;
    double se;
};
#include "estim/autobj_search_test_table.inc"

TEST(AutobjSearch, UnitRootRegressionAgreesWithR) {
    for (const unit_root_case* c : {&RandomWalk, &Seasonal}) {
        const auto last = static_cast<std::int32_t>(c->w.size()) - 1;
        const unit_root_test test = UnitRootAtLag(c->w, c->lag, last, c->lag, 1.96);
        ASSERT_TRUE(test.tested);
        EXPECT_NEAR(test.b, c->b, 1e-12 * std::fabs(c->b));
        EXPECT_NEAR(test.se, c->se, 1e-10 * c->se);
    }
    // The walk has its root at lag 1; the seasonal series at lag 4 (b near -1 at lag 2).
    EXPECT_TRUE(UnitRootAtLag(RandomWalk.w, 1, 59, 1, 1.96).unit_root);
    EXPECT_TRUE(UnitRootAtLag(Seasonal.w, 4, 59, 4, 1.96).unit_root);
    EXPECT_FALSE(UnitRootAtLag(Seasonal.w, 2, 59, 2, 1.96).unit_root);
}

TEST(AutobjSearch, UnitRootRegressionWithoutEnoughRows) {
    const std::vector<double> w = {1.0, 2.0, NA, 4.0, 5.0};
    EXPECT_FALSE(UnitRootAtLag(w, 1, 4, 1, 1.96).tested);                     // two rows left
    EXPECT_FALSE(UnitRootAtLag({3.0, 3.0, 3.0, 3.0}, 1, 3, 1, 1.96).tested);  // no spread
    EXPECT_FALSE(UnitRootAtLag(w, 4, 3, 1, 1.96).tested);                     // empty range
}

TEST(AutobjSearch, CriticalValuesAndTheCriterion) {
    const std::pair<int, double> levels[] = {{50, 0.67}, {51, 0.85},  {60, 0.85},
                                             {70, 1.04}, {80, 1.28},  {81, 1.645},
                                             {95, 1.96}, {96, 2.576}, {99, 2.576}};
    for (const auto& [level, value] : levels)
        EXPECT_EQ(CriticalValue(level), value) << level;
    EXPECT_DOUBLE_EQ(ArmaAic(1, 2, std::exp(2.0), 10), 20.0 + 10.0);
    EXPECT_EQ(ArmaAic(0, 0, 0.0, 10), NA);
    EXPECT_EQ(ArmaAic(0, 0, -1.0, 10), NA);
    EXPECT_EQ(ArmaAic(0, 0, NA, 10), NA);
}

}  // namespace
}  // namespace quorin
