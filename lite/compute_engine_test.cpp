// The compute engine over a small fixture bank (compute.bnk, written by test/write_banks.py):
// values with lags, leads, period references and functions, missing values, list expansion
// with its depth and cycle limits, the stack limit, and the errors of bad input.
#include "lite/compute_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace lite {
namespace {

namespace fs = std::filesystem;

// Missing results are compared with this exactly, so it must equal the value the engine returns
// for them.
constexpr double NA = 1.0e15;

// Each test gets its own source and engine. The engine holds a reference to the source, so the
// source is declared first and destroyed last.
class Compute : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(source_.Banks().OpenBank(
            (fs::path(QUORIN_LITE_FIXTURES) / "compute.bnk").string(), "COMP", true));
    }
    bool Quarters(const std::string& list, const char* from = "2001Q1", const char* to = "2001Q4") {
        return engine_.Compute("Quarterly", from, to, list);
    }
    // The row is empty when the engine has no results, which the size check in ExpectRow then
    // reports.
    std::vector<double> Row(std::int32_t expression = 0) const {
        std::vector<double> row;
        for (std::int32_t a = 0; a < engine_.PeriodCount(); ++a)
            row.push_back(engine_.Value(expression, a));
        return row;
    }

    DataSource source_;
    ComputeEngine engine_{source_};
};

void ExpectRow(const std::vector<double>& got, const std::vector<double>& want,
               const std::string& what) {
    // The fatal check leaves this function before the loop can index past a short row; the calling
    // test carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == NA)
            EXPECT_EQ(got[i], NA) << what << " at " << i;
        else
            EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, std::fabs(want[i])))
                << what << " at " << i;
    }
}

// Expected values worked out from the fixture's formulas (GDP 2001Q1..Q4 is 112, 116, 120,
// 124; GDP 2002Q2 is missing; BIG moves by 1 around 1e9).
TEST_F(Compute, ExpressionsOverTheRange) {
    struct Case {
        const char* list;
        const char* from;
        const char* to;
        std::vector<double> want;
    };
    // GDP is 112 in both 2000Q4 and 2001Q1, which is why the first Diff, Dlog and Car are 0.
    // Pch(4, GDP) starts from 100 a year earlier, hence 12. Around the gap in 2002Q2, Diff loses
    // two quarters, the gap and the one after it, while Mean skips the gap and gives (124 + 132 +
    // 136) / 3 in all four.
    const Case cases[] = {
        {"GDP", "2001Q1", "2001Q4", {112, 116, 120, 124}},
        {"gdp.q", "2001Q1", "2001Q4", {112, 116, 120, 124}},
        {"COMP:GDP.Q", "2001Q1", "2001Q4", {112, 116, 120, 124}},
        {"GDP.1", "2001Q1", "2001Q4", {112, 112, 116, 120}},
        {"GDP[-1]", "2001Q1", "2001Q4", {112, 112, 116, 120}},
        {"GDP{-1}", "2001Q1", "2001Q4", {112, 112, 116, 120}},
        {"GDP[+1]", "2001Q1", "2001Q4", {116, 120, 124, 124}},
        {"Diff(GDP)", "2001Q1", "2001Q4", {0, 4, 4, 4}},
        {"Pch(4, GDP)",
         "2001Q1",
         "2001Q4",
         {12, 11.538461538461542, 11.111111111111116, 10.71428571428572}},
        {"Dlog(GDP)",
         "2001Q1",
         "2001Q4",
         {0, 0.03509131981127019, 0.033901551675681416, 0.03278982282299097}},
        {"Car(GDP)",
         "2001Q1",
         "2001Q4",
         {0, 15.0694046751354, 14.523082056495262, 14.014938271604983}},
        {"Movavg(3, GDP)", "2001Q1", "2001Q4", {110.66666666666667, 113.33333333333333, 116, 120}},
        {"Carn(2, GDP)",
         "2001Q1",
         "2001Q4",
         {7.544581618655677, 7.270408163265318, 14.795918367346928, 14.268727705112937}},
        {"Sarn(2, GDP)",
         "2001Q1",
         "2001Q4",
         {7.407407407407396, 7.142857142857162, 14.28571428571428, 13.793103448275845}},
        {"Diffya(GDP)", "2001Q1", "2001Q4", {12, 12, 12, 12}},
        {"Dlogya(GDP) - Log(GDP / GDP.4)", "2001Q1", "2001Q2", {0, 0}},
        {"Sum2(GDP, 1) - GDP ** 2", "2001Q1", "2001Q2", {1, 1}},
        {"Randu(GDP) * 0", "2001Q1", "2001Q1", {0}},
        {"Mean(GDP)", "2001Q1", "2001Q4", {118, 118, 118, 118}},
        {"Mean(GDP[2001Q1-2001Q4])", "2000Q1", "2000Q2", {118, 118}},
        {"GDP[2001Q2]", "2000Q1", "2000Q2", {116, 116}},
        {"Median(GDP, POP, 7)", "2001Q1", "2001Q1", {52}},
        {"2*3", "2001Q1", "2001Q2", {6, 6}},
        {"-GDP*2+1", "2001Q1", "2001Q1", {-223}},
        {"Switch(GDP-114, 1, 2)", "2001Q1", "2001Q2", {1, 2}},
        {"Step(2001, 2)", "2001Q1", "2001Q3", {0, 1, 1}},
        {"Spike(101, 2)", "2001Q1", "2001Q3", {0, 1, 0}},
        {"Round(2.5) + Mod(-7, 3)", "2001Q1", "2001Q1", {2}},
        // Missing values: inside the window, and through lags around it.
        {"GDP", "2002Q1", "2002Q4", {124, NA, 132, 136}},
        {"Diff(GDP)", "2002Q1", "2002Q4", {0, NA, NA, 4}},
        {"Mean(GDP)", "2002Q1", "2002Q4", {392.0 / 3, 392.0 / 3, 392.0 / 3, 392.0 / 3}},
        {"EDGE", "2000Q1", "2001Q1", {NA, 1, 2, 3, NA}},
        {"Sum(EDGE)", "2000Q1", "2001Q1", {6, 6, 6, 6, 6}},
        {"1/0", "2001Q1", "2001Q2", {NA, NA}},
        {"Log(0)", "2001Q1", "2001Q1", {NA}},
        {"Sqrt(-1)", "2001Q1", "2001Q1", {NA}},
        // A level of 1e9 that moves by 1: the sums of squares keep their digits.
        {"Std(BIG)",
         "2000Q1",
         "2000Q4",
         {0.9574271077563381, 0.9574271077563381, 0.9574271077563381, 0.9574271077563381}},
        {"Variance(BIG)", "2000Q1", "2000Q4", {0.6875, 0.6875, 0.6875, 0.6875}},
        {"Std(BIG, BIG[-1], BIG[-2])", "2001Q1", "2001Q2", {1, 1}},
    };
    // One engine serves all the rows, so a lag window or cached aggregate left over from an
    // earlier list would show up as a wrong value in a later one.
    for (const Case& c : cases) {
        ASSERT_TRUE(Quarters(c.list, c.from, c.to)) << c.list << ": " << engine_.ErrorText();
        EXPECT_EQ(engine_.ErrorCode(), 0);
        ExpectRow(Row(), c.want, c.list);
    }
}

TEST_F(Compute, RanduStaysWithinZeroAndOne) {
    ASSERT_TRUE(Quarters("Randu(GDP)", "2000Q1", "2005Q4"));
    for (double v : Row()) {
        if (v == NA) continue;  // GDP is missing in 2002Q2
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST_F(Compute, SeveralExpressionsShareOneLoadAndKeepTheirTexts) {
    // GDP gains the version Q and appears in all three expressions, yet takes one slot; the two
    // series are numbered in order of first use.
    ASSERT_TRUE(Quarters("GDP, Diff(GDP), POP.Q/GDP"));
    EXPECT_EQ(engine_.ExpressionCount(), 3);
    EXPECT_EQ(engine_.ExpressionAt(1), "Diff(GDP)");
    EXPECT_EQ(engine_.ExpressionAt(3), "");
    EXPECT_EQ(engine_.SeriesCount(), 2);
    EXPECT_EQ(engine_.SeriesName(0), "GDP.Q");
    EXPECT_EQ(engine_.SeriesName(1), "POP.Q");
    EXPECT_EQ(engine_.Frequency(), 200);
    // Period numbers count quarters from 1900: 4 * 101 gives 404 for 2001Q1. Offset 4 lies past
    // the range and gives 0.
    EXPECT_EQ(engine_.PeriodAt(0), 404);
    EXPECT_EQ(engine_.PeriodAt(3), 407);
    EXPECT_EQ(engine_.PeriodAt(4), 0);
    // Exact equality works here because the engine performs the same single division.
    EXPECT_EQ(engine_.Value(2, 0), 52.0 / 112.0);
    EXPECT_EQ(engine_.Value(3, 0), NA);
    EXPECT_EQ(engine_.Value(0, 4), NA);
}

TEST_F(Compute, ListsExpandAndRefuseCyclesAndDepth) {
    ASSERT_TRUE(Quarters("#NAMES, 1"));
    EXPECT_EQ(engine_.ExpressionCount(), 4);
    EXPECT_EQ(engine_.ExpressionAt(0), "GDP.Q");
    EXPECT_EQ(engine_.ExpressionAt(2), "BIG.Q");
    EXPECT_EQ(engine_.ExpressionAt(3), "1");
    // Ten levels are accepted. D1 below goes past the limit, and the message names the list at
    // which it was reached, not the one asked for, so only the prefix #D is looked for.
    ASSERT_TRUE(Quarters("#D2"));  // ten lists deep
    EXPECT_EQ(engine_.ExpressionAt(0), "GDP.Q");

    std::string expanded, error;
    // An unknown list, a bare # and a list without text pass through as written; the blank item is
    // dropped.
    EXPECT_TRUE(ExpandList("#NONE, , #, #EMPTY", source_, expanded, error));
    EXPECT_EQ(expanded, "#NONE,#,#EMPTY");

    struct Case {
        const char* list;
        const char* named;
    };
    for (const Case& c : {Case{"#LOOP", "#LOOP"}, Case{"GDP, #PING", "#PING"}, Case{"#D1", "#D"}}) {
        EXPECT_FALSE(Quarters(c.list)) << c.list;
        EXPECT_EQ(engine_.ErrorCode(), 1) << c.list;
        EXPECT_NE(engine_.ErrorText().find(c.named), std::string::npos) << engine_.ErrorText();
        EXPECT_EQ(engine_.ExpressionCount(), 0);
        // Nothing of the refused call remains for the next.
        ASSERT_TRUE(Quarters("GDP")) << engine_.ErrorText();
        ExpectRow(Row(), {112, 116, 120, 124}, c.list);
    }
}

TEST_F(Compute, BadInputGivesCodeAndText) {
    // The hundred arguments of Sum are still on the stack when Max adds its thousand, so the
    // nested lists need 1100 slots at once, although a thousand alone would fit.
    std::string deep = "Sum(";
    for (int i = 0; i < 100; ++i)
        deep += "1,";
    deep += "Max(";
    for (int i = 0; i < 999; ++i)
        deep += "1,";
    deep += "1))";
    struct Case {
        std::string list;
        const char* from;
        const char* to;
        std::int32_t code;
        std::string text;
    };
    // All the missing series are named in one message, in the order of their slots. Diff(4, GDP)
    // from 1901Q1, which is period 4, would need period 0, and the engine takes nothing below 1.
    const Case cases[] = {
        {"", "2001Q1", "2001Q4", 1, "There are no series to compute"},
        {" , ", "2001Q1", "2001Q4", 1, "There are no series to compute"},
        {"GDP, Foo(GDP)", "2001Q1", "2001Q4", 5, "Invalid function name\r\nFoo(GDP)"},
        {"GDP +", "2001Q1", "2001Q4", 4, "Invalid term\r\n"},
        {"NOSUCH + GDP + CPI", "2001Q1", "2001Q4", 6, "Cannot find NOSUCH.Q,CPI.Q"},
        {"GDP", "2001Q4", "2001Q1", 4, "Invalid period"},
        {"GDP", "2001X1", "2001Q1", 4, "Invalid period"},
        {"Diff(4, GDP)", "1901Q1", "1901Q4", 4, "Invalid period"},
        {"Movavg(2000, GDP)", "2001Q1", "2001Q4", ExprParser::ErrorStackDepth,
         "Expression too large to evaluate"},
        {deep, "2001Q1", "2001Q1", ExprParser::ErrorStackDepth, "Expression too large to evaluate"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Quarters(c.list, c.from, c.to)) << c.list;
        EXPECT_EQ(engine_.ErrorCode(), c.code) << c.list;
        // Only the beginning is compared, since a message may go on with the text that failed to
        // parse.
        EXPECT_EQ(engine_.ErrorText().substr(0, c.text.size()), c.text) << c.list;
    }
    // Just inside the stack: a thousand values and one more.
    std::string full = "1+Max(";
    for (int i = 0; i < 999; ++i)
        full += "1,";
    full += "2)";
    ASSERT_TRUE(Quarters(full, "2001Q1", "2001Q1")) << engine_.ErrorText();
    EXPECT_EQ(engine_.Value(0, 0), 3);
    // 2251Q1 is period 1404, so a window of a thousand quarters reaches back to 405 and remains a
    // valid range. This checks that the call is accepted, not what it returns.
    ASSERT_TRUE(Quarters("Movavg(1000, POP)", "2251Q1", "2251Q1")) << engine_.ErrorText();
}

// With the flag cleared, an unknown series no longer fails the call: its row stays missing and the
// other expression is computed as usual.
TEST_F(Compute, CrucialFlagClearedGivesMissingValuesWithoutError) {
    source_.SetCrucial(0);
    ASSERT_TRUE(Quarters("NOSUCH, GDP"));
    ExpectRow(Row(0), {NA, NA, NA, NA}, "NOSUCH");
    ExpectRow(Row(1), {112, 116, 120, 124}, "GDP");
}

TEST_F(Compute, PrepareListsEverySeriesWithoutVersions) {
    // POP and BIG stand with period references, which Compute would leave out of the series list,
    // but Prepare registers them. No frequency is set, so GDP gains no version, and the constant 2
    // adds no series.
    ASSERT_TRUE(engine_.Prepare("GDP + CPI.M, Mean(POP[2001Q1-2001Q4]), COMP:BIG.Q[2001Q1], 2"));
    ASSERT_EQ(engine_.SeriesCount(), 4);
    EXPECT_EQ(engine_.SeriesName(0), "GDP");
    EXPECT_EQ(engine_.SeriesName(1), "CPI.M");
    EXPECT_EQ(engine_.SeriesName(2), "POP");
    EXPECT_EQ(engine_.SeriesName(3), "COMP:BIG.Q");
    EXPECT_EQ(engine_.PeriodCount(), 0);
    // The failed call has already cleared the four names from before, and parsing stops before a
    // new one is registered.
    EXPECT_FALSE(engine_.Prepare("Abs(GDP"));
    EXPECT_EQ(engine_.ErrorCode(), 7);
    EXPECT_EQ(engine_.SeriesCount(), 0);
}

TEST(Statistics, CentredSumsKeepTheDigitsOfAHighLevel) {
    const std::vector<double> values{1e9, 1e9 + 1, 1e9 + 2, 1e9};
    // Σx² − (Σx)²/k loses every digit here; the centred sum gives 2.75 exactly.
    EXPECT_DOUBLE_EQ(CentredSumOfSquares(values), 2.75);
    // The mean of five equal values can be off by a rounding step at this level; the corrected sum
    // must still not fall below zero, or the square root in Std would fail.
    const std::vector<double> same(5, 1e12 + 0.1);
    EXPECT_GE(CentredSumOfSquares(same), 0.0);
    // A lone present value has no spread and gives 0, NaN counts as missing like NA, and the
    // median of the four present values is the average of 2 and 3. Abs is not an aggregate and
    // gives missing.
    EXPECT_EQ(AggregateOf(FnStd, std::vector<double>{NA, 5.0}), 0.0);
    EXPECT_EQ(AggregateOf(FnMean, std::vector<double>{NA, NAN}), NA);
    EXPECT_EQ(AggregateOf(FnMedian, std::vector<double>{4, 1, NA, 3, 2}), 2.5);
    EXPECT_EQ(AggregateOf(FnAbs, std::vector<double>{1}), NA);
}

}  // namespace
}  // namespace lite
