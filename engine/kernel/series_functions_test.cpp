/*
 * Checks the built-in series functions in three ways: against a table of expected values, against
 * small cases worked by hand, and by direct calls to the value functions. Before each test the
 * fixture opens a session over the table's range and loads its series; tests of another calendar
 * then open their own session. Most tests pass expression text through Evaluate and compare the
 * values. Those that look at nodes take the steps singly: Compile, then Load, then binding or
 * evaluation.
 */
#include "kernel/series_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kernel/expression_test_util.h"

namespace quorin {
namespace {

struct fixture_series {
    const char* name;
    std::int32_t first;
    std::vector<double> values;
};
// One expected value per period, starting at FixtureFirst; an entry at or beyond NA stands for a
// missing result.
struct fixture_case {
    const char* text;
    std::vector<double> expected;
};

#include "kernel/series_functions_test_table.inc"

using fixture::ExpressionTest;

class BuiltInFunctions : public ExpressionTest {
  protected:
    void SetUp() override {
        ExpressionTest::SetUp();
        Session(FixtureFrequency, FixtureFirst, FixtureLast);
        for (const fixture_series& s : FixtureSeries)
            Data(s.name, s.first, s.values, FixtureFrequency);
    }

    // The value of an expression at one period (the first of the PERIOD unless given).
    double One(const std::string& text, std::int32_t period = FixtureFirst) {
        NextCommand();
        fixture::evaluation_result r = Evaluate(text, period, period);
        // An evaluation that yields no values gives -1.0, so a test expecting NA fails unless a
        // missing value was really computed.
        return r.values.empty() ? -1.0 : r.values[0];
    }
};

TEST_F(BuiltInFunctions, EveryFunctionMatchesItsIndependentlyComputedValues) {
    std::set<std::string> words;
    for (const fixture_case& c : FixtureCases) {
        NextCommand();
        // Restarting the generator for each case keeps its values independent of the cases run
        // before it.
        InitRandomState();
        fixture::evaluation_result r = Evaluate(c.text, FixtureFirst, FixtureLast);
        ASSERT_EQ(r.values.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < r.values.size(); ++i) {
            const double e = c.expected[i];
            const std::int32_t t = FixtureFirst + static_cast<std::int32_t>(i);
            if (e >= NA) {
                EXPECT_EQ(r.values[i], NA) << c.text << " at " << t;
            } else {
                // The tolerance is relative above 1 and absolute below: 5e-6 for an expected 5000,
                // but 1e-9 for 0.02.
                EXPECT_NEAR(r.values[i], e, 1e-9 * std::max(1.0, std::abs(e)))
                    << c.text << " at " << t;
            }
        }
        const std::string text = c.text;
        // Only the word before the first parenthesis counts as covered, so a function nested
        // inside another's arguments needs a case of its own.
        words.insert(text.substr(0, text.find('(')));
    }
    // A function name added to the keywords fails here until the table has a case beginning with
    // it.
    for (const Name16& word : Keywords.function_names)
        EXPECT_EQ(words.count(std::string(TrimRightName(word))), 1u) << TrimRightName(word);
}

TEST_F(BuiltInFunctions, HandCheckedValues) {
    struct value_case {
        const char* text;
        double value;
    };
    // VARIANCE divides by n and STD by n - 1: for 2 and 4 the squared deviations sum to 2, giving
    // 1 and the root of 2. A single value must give 0 for both. MOD rounds its operands first, so
    // 7.6 and 2.4 become 8 and 2, remainder 0. RND takes halves away from zero and must also
    // handle 3.0E+9, which is beyond a 32-bit integer.
    const value_case cases[] = {
        {"DOT(IF TIMEPOINT(0) == 360 THEN -5 ELSE -10)", 50.0},
        {"MEAN(1, 1.0E+15, 3)", 2.0},
        {"VARIANCE(2, 4)", 1.0},
        {"STD(2, 4)", std::sqrt(2.0)},
        {"VARIANCE(5) + STD(5)", 0.0},
        {"STD(0.1, 0.1, 0.1)", 0.0},
        {"MEDIAN(3, 1, 2, 10)", 2.5},
        {"MEDIAN(3, 1, 2)", 2.0},
        {"SWITCH(0, 1, 2)", 2.0},
        {"SWITCH(-1, 1, 2)", 1.0},
        {"MOD(7, 3)", 1.0},
        {"MOD(-7, 3)", -1.0},
        {"MOD(7.6, 2.4)", 0.0},
        {"RND(2.5)", 3.0},
        {"RND(-2.5)", -3.0},
        {"RND(3.0E+9)", 3.0e9},
        {"SUM2(3, 4)", 25.0},
        {"MIN(4, -2, 7)", -2.0},
        {"ABS(-3.5)", 3.5},
        {"SQRT(16)", 4.0},
        {"EXP(0) + LOG(1)", 1.0},
    };
    for (const value_case& c : cases)
        EXPECT_NEAR(One(c.text), c.value, 1e-12) << c.text;
}

TEST_F(BuiltInFunctions, AllMissingStatisticsAreMissingWithoutAMessage) {
    EXPECT_EQ(One("MAX(1.0E+15, 1.0E+15)"), NA);
    EXPECT_EQ(One("MEAN(2.0E+15)"), NA);
    // This must come before the MOD call, which does leave a message.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(One("MOD(1, 0)"), NA);
    EXPECT_EQ(messages, std::vector<std::string>{"ZERODIV"});
}

TEST_F(BuiltInFunctions, YearToDateSumsFromTheFirstPeriodOfTheYear) {
    Session(300, 90 * 12, 90 * 12 + 11);
    // The data start a year early, so a sum reaching back past January would pick up the ones of
    // 1989.
    Data("M", 89 * 12, {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,   1,   1,  // 1989
                        10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120},
         300);
    NextCommand();
    // Dividing the mean by 1000 lets one number check both functions: March gives 60.02, a sum of
    // 60 and a mean of 20.
    fixture::evaluation_result r = Evaluate("YTDSUM(M) + YTDMEAN(M) / 1000", 90 * 12, 90 * 12 + 3);
    EXPECT_NEAR(r.values[2], 60 + 20.0 / 1000, 1e-12);  // March: January to March
    EXPECT_NEAR(r.values[0], 10 + 10.0 / 1000, 1e-12);
    EXPECT_NEAR(r.values[3], 100 + 25.0 / 1000, 1e-12);
    // Missing values in the previous year are not among the periods summed: the year starts
    // afresh, and a missing value of this year still makes its periods missing.
    Data("G", 89 * 12, {1,  NA, 1,  1,  1,  1,  1,  1,  1,  1,   NA,  1,  // 1989
                        10, 20, NA, 40, 50, 60, 70, 80, 90, 100, 110, 120},
         300);
    NextCommand();
    r = Evaluate("YTDSUM(G)", 90 * 12, 90 * 12 + 3);
    ASSERT_EQ(r.values.size(), 4u);
    EXPECT_EQ(r.values[0], 10);
    EXPECT_EQ(r.values[1], 30);
    EXPECT_EQ(r.values[2], NA);
    EXPECT_EQ(r.values[3], NA);
    NextCommand();
    // Evaluation starts in February, yet January must still be counted: (10 + 20) / 2 = 15.
    r = Evaluate("YTDMEAN(G)", 90 * 12 + 1, 90 * 12 + 1);
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0], 15);
}

TEST_F(BuiltInFunctions, RanduGivesNewValuesInsideTheUnitInterval) {
    InitRandomState();
    const double first = NextRandom(0);
    const double second = NextRandom(0);
    EXPECT_NE(first, second);
    for (double v : {first, second}) {
        EXPECT_GT(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
    // A seed argument restarts the sequence from it.
    const double from_seed = NextRandom(0.5);
    EXPECT_EQ(NextRandom(0.5), from_seed);
    EXPECT_EQ(NextRandom(-3), NextRandom(-4));  // both clamp to the smallest seed
}

TEST_F(BuiltInFunctions, CalendarOfEachFrequency) {
    Session(300, 90 * 12, 90 * 12 + 11);
    // The result is year * 100 + place in the year: period 1082 is 90 * 12 + 2, the third month,
    // hence 9003.
    EXPECT_EQ(One("CALENDAR(0)", 90 * 12 + 2), 9003.0);
    Session(100, 80, 85);
    EXPECT_EQ(One("CALENDAR(0)", 81), 8101.0);
    // Daily, Monday to Friday: the first live day of 1990 is Monday 1 January.
    Session(462, 1, 10);
    period_date_type jan1 = MakeDate(1990, 1, 1);
    const std::int32_t p = DateToPeriod(jan1, true);
    Session(462, p, p + 10);
    NextCommand();
    fixture::evaluation_result r = Evaluate("CALENDAR(0) + TIMEPOINT(0) * 0", p, p + 1);
    EXPECT_EQ(r.values[0], 900101.0);
    EXPECT_EQ(r.values[1], 900102.0);
}

TEST_F(BuiltInFunctions, DiscountFactorsThatCannotBeHadAreMissing) {
    EXPECT_NEAR(DiscountFactor(8, 4, 4), std::pow(1.02, -4), 1e-15);
    EXPECT_EQ(DiscountFactor(NA, 1, 4), NA);
    EXPECT_EQ(DiscountFactor(-400, 1, 1), NA);  // base 0
    EXPECT_EQ(DiscountFactor(-90, 80, 1), NA);  // e ** 184
    // The discount is 2 to the 60th, about e ** 41.6 and so under the limit. At that size
    // neighbouring doubles are 256 apart, which makes 1e3 a tight tolerance.
    EXPECT_NEAR(DiscountFactor(-50, 60, 1), std::pow(0.5, -60), 1e3);
}

TEST_F(BuiltInFunctions, InternalRateOfMissingFlowsIsMissing) {
    EXPECT_EQ(One("IRR(CM, B)"), NA);
    EXPECT_EQ(One("CIRR(CM, B)"), NA);
}

TEST_F(BuiltInFunctions, FinancialResultsAreFoldedUnlessTheyDependOnThePeriod) {
    NextCommand();
    expr_node_type* code = Compile("NPV(C, B, 8) + PAYBACK(C, B, 8)");
    ASSERT_NE(code, nullptr);
    Load();
    series_type* record = NewSeriesFor(FixtureFirst, FixtureLast);
    // With this offset, period FixtureFirst falls on element 1.
    record->offset = 1 - FixtureFirst;
    record->first_held = FixtureFirst;
    record->last_held = FixtureLast;
    std::int32_t missing = 0;
    // Counted after the result record is allocated, so that record is included in the allowance.
    const std::int32_t slots_before = SeriesPool.slots_in_use;
    EvaluateIntoSeries(code, record, FixtureFirst, missing, FixtureLast);
    EXPECT_EQ(code->kind, ExprFolded);
    const std::string described = Describe(code);
    EXPECT_EQ(described.substr(0, 7), "FOLDED(");
    EXPECT_NE(described.find("RANGE C ENDLOOP B ENDLOOP 8 ENDLOOP PAYBACK/3 + END"),
              std::string::npos)
        << described;
    // Every temporary series is given back.
    int used = 0;
    for (int s = 1; s <= SeriesPool.slots_in_use; ++s)
        used += SeriesRecord(s) != nullptr ? 1 : 0;
    EXPECT_LE(used, slots_before);
    for (expr_node_type* n = code; n->kind != ExprEnd; n = NextExprNode(n)) {
        if (n->kind == ExprRange) {
            // Pool slots count from 1, so 0 means none held; a number left behind could refer to a
            // slot since given to another series.
            for (std::int16_t slot : NodeAs<expr_range_node>(n).slots)
                EXPECT_EQ(slot, 0);
        }
    }
}

TEST_F(BuiltInFunctions, GrowthRatesTakeTheYearOfTheirSeries) {
    Data("MON", 90 * 12, {1, 2, 3, 4}, 300);
    NextCommand();
    expr_node_type* code = Compile("ZCAR(MON) + CARN(3, MON) + SARN(2, Y)");
    ASSERT_NE(code, nullptr);
    Load();
    BindExpressionSeries(code);
    ASSERT_EQ(CommandStatus, 1) << FirstError();
    std::vector<double> exponents;
    for (expr_node_type* n = code; n->kind != ExprEnd; n = NextExprNode(n))
        if (n->kind == ExprFunction) exponents.push_back(NodeAs<expr_function_node>(n).real);
    // The exponent is periods per year over the span: 12 for monthly MON, 12 / 3 = 4 for CARN, and
    // 2 for SARN over two periods of Y.
    EXPECT_EQ(exponents, (std::vector<double>{12.0, 4.0, 2.0}));

    NextCommand();
    // MON and Y differ in frequency, so no single exponent fits and binding must report it.
    code = Compile("ZSAR(MON + Y)");
    Load();
    BindExpressionSeries(code);
    EXPECT_EQ(FirstError(), "MIXFREQ");
}

}  // namespace
}  // namespace quorin
