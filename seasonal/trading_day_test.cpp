// The trading-day regression's numbers against R (tools/fixtures/gen_x11_trading_day_fixture.R):
// month types from R's calendar, both exclusions, and lm's coefficients, standard errors
// and F on the same regressors.
#include "seasonal/trading_day.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_run.h"
#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::Words;

// Checks the typing of months, the two exclusions of extreme irregulars and the trading-day fit,
// mostly against reference numbers from a text fixture. Cases turns each case line into a Case and
// gathers the arrays that follow it under their line names. The first test passes one vector of
// types through typing, exclusion and regression in that order, since each step reads what the one
// before left in it. Series arrays count from 1; weights, coefficients and F values count from 0.
// The other tests need no fixture.
struct Case {
    std::string name;
    bool additive = false;
    bool prior = false;
    int year = 0, start = 0, last = 0;
    double sigma = 0;
    std::map<std::string, std::vector<double>> lines;  // 1-based arrays get a 0 in front
};

// A case line must come before its arrays, because array lines go to the last case read. A file
// that cannot be opened yields an empty vector, which the count check in the first test catches.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/trading_day.txt");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.at(0) == "case") {
            Case c;
            c.name = w.at(1);
            c.additive = w.at(2) == "additive";
            c.prior = w.at(3) == "1";
            c.year = std::stoi(w.at(4));
            c.start = std::stoi(w.at(5));
            c.last = std::stoi(w.at(6));
            c.sigma = std::stod(w.at(7));
            cases.push_back(c);
            continue;
        }
        // A name that occurs again within a case appends to its array, so an array may span lines.
        // The three padded ones may not: each of their lines would add another 0 and shift the
        // positions after it.
        std::vector<double>& v = cases.back().lines[w[0]];
        if (w[0] == "I" || w[0] == "FACTORS" || w[0] == "TYPES") v.push_back(0);
        for (std::size_t k = 1; k < w.size(); ++k)
            v.push_back(std::stod(w[k]));
    }
    return cases;
}

TEST(TradingDay, RegressionAgreesWithLm) {
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(cases.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double>& irregular = c.lines.at("I");
        const std::vector<double>& want = c.lines.at("TYPES");
        std::vector<int> types = MonthTypes(c.year, c.start, c.last);
        ASSERT_EQ(types.size(), want.size());
        // Before any exclusion, the types are the calendar's.
        for (int t = c.start; t <= c.last; ++t) {
            const int w = static_cast<int>(want[static_cast<std::size_t>(t)]);
            // An excluded month has kMonthTypes added to its type. Type 8 becomes 8 + kMonthTypes,
            // and the remainder of 7 + kMonthTypes, plus 1, gives 8 again. Subtracting 1 first
            // keeps the highest type from turning into 0.
            EXPECT_EQ(types[static_cast<std::size_t>(t)], (w - 1) % kMonthTypes + 1) << t;
        }
        ExcludedIrregulars excluded;
        ExcludeAgainstTypeMeans(types, irregular, c.start, c.last, c.sigma, c.additive ? 0 : 100,
                                excluded);
        if (c.lines.contains("FACTORS"))
            ExcludeAgainstFactors(types, irregular, c.lines.at("FACTORS"), c.start, c.last, c.sigma,
                                  excluded);
        int dropped = 0;
        for (int t = c.start; t <= c.last; ++t) {
            const auto i = static_cast<std::size_t>(t);
            EXPECT_EQ(types[i], static_cast<int>(want[i])) << t;
            const bool out = types[i] > kMonthTypes;
            dropped += out;
            EXPECT_EQ(excluded[i], out ? irregular[i] : kBlankCell) << t;
        }
        EXPECT_GT(dropped, 0);

        TradingDayRegressionSettings settings;
        settings.additive = c.additive;
        settings.priorWeights = c.prior;
        for (std::size_t k = 0; k < 7; ++k)
            settings.priorDailyWeights[k] = c.lines.at("W")[k];
        const TradingDayRegressionResult r =
            FitTradingDayRegression(types, irregular, c.start, c.last, settings);
        ASSERT_EQ(r.failure, TradingDayFailure::None);
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_NEAR(r.coefficients[k], c.lines.at("B")[k], 1e-10) << k;
            EXPECT_NEAR(r.standardErrors[k], c.lines.at("SE")[k], 1e-10) << k;
        }
        const std::vector<double>& f = c.lines.at("F");
        EXPECT_NEAR(r.f, f[0], 1e-9 * f[0]);
        EXPECT_EQ(r.months, static_cast<int>(f[2]));
        EXPECT_NEAR(r.probability, f[1], 1e-6);
        EXPECT_TRUE(r.significant);
        EXPECT_NEAR(r.regressionSquares + r.errorSquares, r.totalSquares, 1e-9 * r.totalSquares);
        // The factors' standard errors from the leading blocks of the inverse.
        const auto block = [&](std::size_t n) {
            double sum = 0;
            // The sum over the leading n by n block, times the error mean square, is the variance
            // of the sum of the first n coefficients. A 31-day month has 31 - 28 = 3 weekdays that
            // occur five times, hence block(3); 30 and 29 days give 2 and 1.
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < n; ++k)
                    sum += r.inverse[j * 6 + k];
            return 100 * std::sqrt(r.errorMeanSquare * sum);
        };
        EXPECT_NEAR(r.factorError31, block(3) / 31, 1e-12);
        EXPECT_NEAR(r.factorError30, block(2) / 30, 1e-12);
        EXPECT_NEAR(r.factorError29, block(1) / 29, 1e-12);
        EXPECT_NEAR(r.standardErrors[0], std::sqrt(r.errorMeanSquare * r.inverse[0]), 1e-12);
    }
}

TEST(TradingDay, MonthTypesFollowTheCalendar) {
    struct Expect {
        int year, start, position, type;
    };
    // A position counts months from January of the given year, not from start: 26 is 24 + 2, the
    // February two years on.
    const Expect cases[] = {
        {1990, 1, 1, 8},     // January 1990: 31 days from Monday
        {1990, 1, 26, 21},   // February 1992: 29 days from Saturday
        {1990, 1, 2, 15},    // February 1990: 28 days
        {1992, 3, 3, 14},    // March 1992 begins on Sunday: the leap day counts
        {1992, 3, 4, 3},     // April 1992: 30 days from Wednesday
        {2099, 1, 14, 15},   // February 2100 is no leap month
        {1999, 12, 12, 10},  // December 1999 begins on Wednesday
    };
    for (const Expect& e : cases) {
        const std::vector<int> types = MonthTypes(e.year, e.start, e.position);
        EXPECT_EQ(types[static_cast<std::size_t>(e.position)], e.type)
            << e.year << " " << e.position;
        // Positions before the first month hold 0: index 0 when the span starts in January, index
        // 11 when it starts in December.
        EXPECT_EQ(types[static_cast<std::size_t>(e.start - 1)], 0);
    }
}

// A fit without enough months or without some weekday among the extra days gives no
// weights rather than infinities.
TEST(TradingDay, AFitThatCannotBeMadeSaysWhy) {
    std::vector<double> irregular(40, 100.5);
    TradingDayRegressionSettings settings;
    const std::vector<int> six = MonthTypes(1990, 1, 6);
    EXPECT_EQ(FitTradingDayRegression(six, irregular, 1, 6, settings).failure,
              TradingDayFailure::TooFewMonths);
    // Type 15 is a 28-day month, in which each weekday falls four times. Thirty of them are enough
    // months, but they have no extra days to tell the weekdays apart.
    std::vector<int> februaries(40, 15);
    const TradingDayRegressionResult r =
        FitTradingDayRegression(februaries, irregular, 1, 30, settings);
    EXPECT_EQ(r.failure, TradingDayFailure::ZeroPivot);
    for (double b : r.coefficients)
        EXPECT_EQ(b, 0.0);
    // Every month excluded: nothing to fit.
    std::vector<int> excluded = MonthTypes(1990, 1, 30);
    // Marks the months as the exclusions do, so thirty positions count as no months at all.
    for (std::size_t t = 1; t <= 30; ++t)
        excluded[t] += kMonthTypes;
    EXPECT_EQ(FitTradingDayRegression(excluded, irregular, 1, 30, settings).failure,
              TradingDayFailure::TooFewMonths);
}

}  // namespace
}  // namespace quorin::seasonal
