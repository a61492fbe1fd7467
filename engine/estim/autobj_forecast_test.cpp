// The forecast arithmetic of ARIMA models against R (tools/peers/autobj_forecast_reference.R made
// the table): psi weights from ARMAtoMA, forecasts and standard errors from predict on an
// arima with fixed coefficients, and the cases whose values follow by hand.
#include "estim/autobj_forecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/engine_base.h"

namespace quorin {
namespace {

#include "estim/autobj_forecast_test_table.inc"

void ExpectClose(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << i;
}

TEST(AutobjForecast, DifferencingPolynomialMultipliesThePairs) {
    struct poly_case {
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        std::vector<std::pair<std::int32_t, std::int32_t>> nonzero;  // (i, a(i))
        std::int32_t degree;
    };
    const poly_case cases[] = {
        {{}, {{0, 1}}, 0},
        {{{1, 1}}, {{0, 1}, {1, -1}}, 1},
        {{{2, 1}}, {{0, 1}, {1, -2}, {2, 1}}, 2},
        {{{1, 1}, {1, 12}}, {{0, 1}, {1, -1}, {12, -1}, {13, 1}}, 13},
        // A lag above 99 changes nothing; degree 99 at lag 1 is cut at 99.
        {{{1, 100}}, {{0, 1}}, 0},
        {{{1, 60}, {1, 60}}, {{0, 1}, {60, -2}}, 60},
    };
    for (const poly_case& c : cases) {
        const differencing_polynomial a = DifferencingPolynomial(c.pairs);
        differencing_polynomial want{};
        for (const auto& [i, v] : c.nonzero)
            want[static_cast<std::size_t>(i)] = v;
        EXPECT_EQ(a, want) << c.degree;
        EXPECT_EQ(PolynomialDegree(a), c.degree);
    }
}

// The middle coefficient of (1 - B)^d is d choose d/2: 33 fits in 32 bits, 34 does not, nor
// does a product of differences that reaches it. Overflow is told, never wrapped round.
TEST(AutobjForecast, DifferencingTooDeepForItsCoefficientsIsTold) {
    struct depth_case {
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        bool overflow;
        std::int32_t middle;  // a(middle place) when it fits
    };
    const depth_case cases[] = {
        {{{33, 1}}, false, 1166803110}, {{{34, 1}}, true, 0},      {{{20, 1}, {14, 1}}, true, 0},
        {{{99, 1}}, true, 0},           {{{10, 12}}, false, -252},  // (1 - B^12)^10: a(60) = -252
    };
    for (const depth_case& c : cases) {
        bool overflow = !c.overflow;
        const differencing_polynomial a = DifferencingPolynomial(c.pairs, &overflow);
        EXPECT_EQ(overflow, c.overflow) << c.pairs.front().first;
        if (!c.overflow) {
            EXPECT_EQ(a[c.pairs.front().second == 1 ? 16 : 60], c.middle);
        }
    }
}

TEST(AutobjForecast, PsiWeightsAgreeWithR) {
    ExpectClose(PsiWeights({{1, 0.5}, {4, 0.3}}, {{1, 0.4}, {12, -0.2}}, 30), PsiArma, 1e-14);
    const differencing_polynomial first = DifferencingPolynomial({{1, 1}});
    ExpectClose(PsiWeights({{1, 0.6}}, {}, 30, &first), PsiAri, 1e-13);
    const differencing_polynomial airline = DifferencingPolynomial({{1, 1}, {1, 12}});
    ExpectClose(PsiWeights({}, {{1, -0.4}, {12, -0.6}}, 40, &airline), PsiAirline, 1e-14);
}

TEST(AutobjForecast, PsiWeightsOfSmallModels) {
    // No terms: only psi(0); MA(1): theta then nothing; a missing coefficient carries on.
    EXPECT_EQ(PsiWeights({}, {}, 4), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(PsiWeights({}, {{1, 0.7}}, 4), (std::vector<double>{1, 0.7, 0, 0}));
    EXPECT_TRUE(PsiWeights({}, {}, 0).empty());
    const std::vector<double> missing = PsiWeights({{2, NA}}, {}, 4);
    // psi(3) = phi(2) psi(1) reads the missing coefficient too.
    EXPECT_EQ(missing, (std::vector<double>{1, 0, NA, NA}));
    EXPECT_EQ(PsiWeights({{1, NA}}, {}, 3), (std::vector<double>{1, NA, NA}));
}

TEST(AutobjForecast, ForecastsStartFromTheObservedValues) {
    // AR(2) about 10 with fixed coefficients: R's forecasts and the ratios of its standard
    // errors, which are those of the bands.
    const std::vector<double>& x = Ar2Data;
    const auto n = static_cast<std::int32_t>(x.size());
    std::vector<double> e(x.size(), 0.0);
    const std::vector<double> predicted =
        ArmaPredictions(x, e, n, n + 8, 10.0, {{1, 0.5}, {2, -0.3}}, {});
    ExpectClose(std::vector<double>(predicted.begin() + n, predicted.end()), Ar2Forecast, 1e-10);
    const std::vector<double> half =
        BandHalfWidths(1.0, 1.96, PsiWeights({{1, 0.5}, {2, -0.3}}, {}, 8), 8);
    for (std::size_t h = 0; h < 8; ++h)
        EXPECT_NEAR(half[h] / half[0], Ar2Se[h] / Ar2Se[0], 1e-12) << h;
    const differencing_polynomial first = DifferencingPolynomial({{1, 1}});
    const std::vector<double> level =
        BandHalfWidths(2.0, 1.0, PsiWeights({{1, 0.6}}, {}, 8, &first), 8);
    for (std::size_t h = 0; h < 8; ++h)
        EXPECT_NEAR(level[h] / level[0], AriSe[h] / AriSe[0], 1e-12) << h;
}

TEST(AutobjForecast, HandCasesOfTheRecursion) {
    // In sample the fitted value is w - e; AR(1) forecasts c + phi^h (w(r) - c); MA(1) has
    // c + theta e(r) at horizon 1 and c after; without terms the constant.
    const std::vector<double> w = {3.0, 5.0, 4.0};
    const std::vector<double> e = {0.5, -1.0, 2.0};
    const std::vector<double> ar = ArmaPredictions(w, e, 3, 6, 1.0, {{1, 0.5}}, {});
    EXPECT_EQ(ar, (std::vector<double>{2.5, 6.0, 2.0, 2.5, 1.75, 1.375}));
    const std::vector<double> ma = ArmaPredictions(w, e, 3, 5, 1.0, {}, {{1, 0.4}});
    EXPECT_EQ(ma, (std::vector<double>{2.5, 6.0, 2.0, 1.8, 1.0}));
    EXPECT_EQ(ArmaPredictions(w, e, 3, 4, 0.0, {}, {})[3], 0.0);
    // A lag before the first period and a missing value carry NA on.
    EXPECT_EQ(ArmaPredictions(w, e, 3, 5, 0.0, {{4, 0.5}}, {})[3], NA);
    EXPECT_EQ(ArmaPredictions({3.0, NA, 4.0}, e, 3, 5, 0.0, {{2, 0.5}}, {})[3], NA);
    // No forecast periods: only the fitted values.
    EXPECT_EQ(ArmaPredictions(w, e, 3, 3, 1.0, {{1, 0.5}}, {}).size(), 3U);
}

TEST(AutobjForecast, HalfWidthsGrowWithTheWeights) {
    const std::vector<double> flat = BandHalfWidths(4.0, 1.96, {1.0, 0.0, 0.0}, 3);
    EXPECT_EQ(flat, (std::vector<double>{3.92, 3.92, 3.92}));
    const std::vector<double> ar = BandHalfWidths(1.0, 1.0, PsiWeights({{1, 0.5}}, {}, 3), 3);
    EXPECT_DOUBLE_EQ(ar[2], std::sqrt(1.0 + 0.25 + 0.0625));
    EXPECT_EQ(BandHalfWidths(NA, 1.96, {1.0}, 1)[0], NA);
}

}  // namespace
}  // namespace quorin
