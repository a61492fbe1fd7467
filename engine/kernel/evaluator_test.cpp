/*
 * Checks the expression evaluator from source text down to the numbers it stores. Many tests hand
 * over data and call Evaluate, which compiles the text, loads the series it names and runs the
 * code over a range; others take these steps one by one to reach binding, range finding, pool
 * reuse or a single period. The state is global: CommandStatus is 1 while the command is good, a
 * set BreakFlag stops evaluation, and errors and messages hold the keys reported since the last
 * NextCommand. After NextCommand a text must be compiled again, while data given earlier stays
 * known. Period 80 is 1980 in expression texts.
 */
#include "kernel/evaluator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/expression_test_util.h"
#include "kernel/missing_values.h"

namespace quorin {
namespace {

using fixture::ExpressionTest;

// GoogleTest builds a new object for each test, so the recorded keys and the data map start empty,
// and SetUp restarts the global units.
class ExpressionEvaluator : public ExpressionTest {
  protected:
    bool SaidMessage(const std::string& key) const {
        for (const std::string& m : messages)
            if (m == key) return true;
        return false;
    }
};

TEST_F(ExpressionEvaluator, ArithmeticFollowsTheSeriesPeriodByPeriod) {
    // A starts one period early so that A[-1] and A.1, two ways to write a lag of one, have a
    // value at 80. There A[-1] is 1, B is 10 and C is 4, giving (1 + 10) * 2 - 1 + 1 = 22; the
    // power binds before the sum.
    Data("A", 79, {1, 2, 3, 4, 5, 6, 7});
    Data("B", 80, {10, 20, 30, 40, 50, 60});
    Data("C", 80, {4, 8, 12, 16, 20, 24});
    fixture::evaluation_result r = Evaluate("(A[-1] + B) * 2 - C / 4 + A.1 ** 2", 80, 85);
    ASSERT_EQ(r.values.size(), 6u);
    for (int t = 80; t <= 85; ++t) {
        const double a1 = t - 79 + 0;  // A at t - 1: A(t) = t - 78
        const double b = 10.0 * (t - 79);
        const double c = 4.0 * (t - 79);
        EXPECT_DOUBLE_EQ(r.values[t - 80], (a1 + b) * 2 - c / 4 + a1 * a1) << t;
    }
    EXPECT_EQ(r.missing, 0);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(ExpressionEvaluator, LagsBeforeTheDataGiveMissingValuesSilently) {
    Data("X", 81, {1, 2, 3, 4, 5});
    fixture::evaluation_result r = Evaluate("X - X[-2]", 80, 85);
    // At 80 X itself has no value; at 81 and 82 the lag falls on 79 and 80. The first full period
    // is 83, with 3 - 1 = 2. The comparison is >= because values above NA count as missing too.
    EXPECT_GE(r.values[0], NA);
    EXPECT_GE(r.values[1], NA);
    EXPECT_GE(r.values[2], NA);
    EXPECT_EQ(r.values[3], 2.0);
    EXPECT_EQ(r.values[5], 2.0);
    EXPECT_EQ(r.missing, 3);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExpressionEvaluator, DivisionByZeroIsMissingWithItsMessage) {
    Data("X", 80, {1, 2, 3});
    Data("Y", 80, {1, 0, 2});
    fixture::evaluation_result r = Evaluate("X / Y", 80, 82);
    EXPECT_EQ(r.values[0], 1.0);
    EXPECT_EQ(r.values[1], NA);
    EXPECT_EQ(r.values[2], 1.5);
    EXPECT_EQ(r.missing, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"ZERODIV"});
    // The message on the screen names the period of the fault, 81, as a year.
    EXPECT_NE(screen.str().find("1981"), std::string::npos) << screen.str();
    EXPECT_EQ(CommandStatus, 1);

    NextCommand();
    // With MESSAGE off the key is not reported at all, yet the value is still NA and still
    // counted. SetUp turns the setting on again for the next test.
    Output.settings.MESSAGE = false;
    r = Evaluate("X / Y", 80, 82);
    EXPECT_EQ(r.values[1], NA);
    EXPECT_EQ(r.missing, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExpressionEvaluator, NumericFaultsGiveTheirKeys) {
    Data("X", 80, {-1, 2});
    struct fault_case {
        const char* text;
        const char* key;
    };
    // Evaluation is at 80, where X is -1, so EXP gets 1000 and MOD a divisor of -1 - (-1) = 0. In
    // the first RANGE case 1.0E+38 ** 8 is 1e304, and one more factor of 1e38 leaves the range of
    // a double. The second stays near 2e15, which a double holds easily, so the evaluator's own
    // limit on results is tighter.
    const fault_case cases[] = {
        {"LOG(X)", "BADLOG"},
        {"SQRT(X)", "BADSQRT"},
        {"EXP(-X * 1000)", "BADEXP"},
        {"X ** 0.5", "BADPOWER"},
        {"X * 1.0E+38 ** 8 * 1.0E+38", "RANGE"},
        {"2.0E+15 + X", "RANGE"},
        {"DOT(0)", "ZERODIV"},
        {"MOD(3, X - X)", "ZERODIV"},
    };
    for (const fault_case& c : cases) {
        // The message list is emptied for each case, so the exact comparison below also shows that
        // one fault writes one key.
        NextCommand();
        fixture::evaluation_result r = Evaluate(c.text, 80, 80);
        ASSERT_EQ(r.values.size(), 1u) << c.text;
        EXPECT_EQ(r.values[0], NA) << c.text;
        EXPECT_EQ(r.missing, 1) << c.text;
        EXPECT_EQ(messages, std::vector<std::string>{c.key}) << c.text;
    }
}

TEST_F(ExpressionEvaluator, MissingOperandsNeverWriteAMessage) {
    Data("X", 80, {NA, 2});
    Data("Y", 80, {1, 1});
    fixture::evaluation_result r = Evaluate("X + Y", 80, 81);
    // NA + 1 is stored as exactly NA, not as a slightly larger number, and is counted like a fault
    // although no key is reported.
    EXPECT_EQ(r.values[0], NA);
    EXPECT_EQ(r.values[1], 3.0);
    EXPECT_EQ(r.missing, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExpressionEvaluator, PowersByRepeatedSquaring) {
    struct power_case {
        double base, exponent, result;
        std::uint8_t code;
    };
    // A code of 0 means the result is usable. Zero to a negative power counts as such and gives 0,
    // and 0.5 ** 2000000000 sinks to 0 without a fault, while 10 ** 400 overflows. A fractional
    // exponent works for 9 but is invalid for -8.
    const power_case cases[] = {
        {2, 10, 1024, 0},
        {2, -2, 0.25, 0},
        {0, 0, 1, 0},
        {0, -1, 0, 0},
        {-2, 3, -8, 0},
        {9, 0.5, 3, 0},
        {-8, 0.5, 0, MathInvalid},
        {10, 400, 0, MathOverflow},
        {0.5, 2000000000, 0, 0},
        {1.5, -3, 1 / 3.375, 0},
    };
    for (const power_case& c : cases) {
        double r = -1;
        const std::uint8_t code = EvaluatePower(r, c.base, c.exponent);
        EXPECT_EQ(code, c.code) << c.base << "**" << c.exponent;
        // After a fault the content of r is left unchecked, so the 0 in those rows is a filler.
        if (c.code == 0) {
            EXPECT_DOUBLE_EQ(r, c.result) << c.base << "**" << c.exponent;
        }
    }
    // A huge integer exponent takes about 31 squarings, not two thousand million steps.
    double r = 0;
    EXPECT_EQ(EvaluatePower(r, 1.0000001, 2000000000), 0);
    // The logarithms are compared because rounding in the repeated products grows with the
    // exponent. The expected logarithm is about 200, so the power itself, near 7e86, still fits a
    // double.
    EXPECT_NEAR(std::log(r), 2000000000 * std::log(1.0000001), 1e-5);
    // The exponent is odd, so the sign must survive: squaring gives 1 and the one left-over factor
    // gives -1.
    EXPECT_EQ(EvaluatePower(r, -1, 2000000001), 0);
    EXPECT_EQ(r, -1);
}

TEST_F(ExpressionEvaluator, PowersInExpressions) {
    // The terms are 1024, 0.25 and 1, all exact in binary, so plain equality is enough.
    fixture::evaluation_result r = Evaluate("2 ** 10 + 2 ** (-2) + 0 ** 0", 80, 80);
    EXPECT_EQ(r.values[0], 1025.25);
    NextCommand();
    r = Evaluate("(-8) ** 0.5", 80, 80);
    EXPECT_EQ(r.values[0], NA);
    EXPECT_EQ(messages, std::vector<std::string>{"BADPOWER"});
}

TEST_F(ExpressionEvaluator, ComparisonsLogicAndConditions) {
    Data("X", 80, {1, 2, 3, 4, 5});
    // A chain means 1 < X and X < 4. Read from left to right as (1 < X) < 4 it would compare 0 or
    // 1 with 4 and give 1 at every period.
    fixture::evaluation_result r = Evaluate("1 < X < 4", 80, 84);
    EXPECT_EQ(r.values, (std::vector<double>{0, 1, 1, 0, 0}));
    NextCommand();
    // NOT covers the whole comparison X == 4, so X = 3 and X = 5 take the THEN branch while X = 4
    // yields -4.
    r = Evaluate("IF X > 2 AND NOT X == 4 THEN X ELSE -X", 80, 84);
    EXPECT_EQ(r.values, (std::vector<double>{-1, -2, 3, -4, 5}));
    NextCommand();
    // Each comparison gets its own decimal digit, so a wrong one shows in the result. For X = 1
    // the last three hold, giving 10 + 100 + 1000 = 1110; for X = 3 the first alone holds, giving
    // 1.
    r = Evaluate("(X >= 3) + (X <= 2) * 10 + (X <> 3) * 100 + (X == 5 OR X == 1) * 1000", 80, 84);
    EXPECT_EQ(r.values, (std::vector<double>{1110, 110, 1, 101, 1101}));
}

TEST_F(ExpressionEvaluator, TheResultOperandIsThePreviousPeriodsResult) {
    fixture::evaluation_result r = Evaluate("IF MISSING(\x3f?) THEN 1 ELSE \x3f? * 2", 80, 84);
    EXPECT_EQ(r.values, (std::vector<double>{1, 2, 4, 8, 16}));
    EXPECT_EQ(r.missing, 0);
}

TEST_F(ExpressionEvaluator, MissingTurnsAMissingValueIntoATest) {
    Data("X", 80, {1, NA, 3, NA});
    // At 80 LOG(-1) fails, giving 0 + 10; at 81 and 83 both tests hold, giving 11; at 82 LOG(1) is
    // a good value, giving 0. Inside MISSING the failed LOG reports no BADLOG, unlike the same
    // fault outside it.
    fixture::evaluation_result r = Evaluate("MISSING(X) + MISSING(LOG(X - 2)) * 10", 80, 83);
    EXPECT_EQ(r.values, (std::vector<double>{10, 11, 0, 11}));
    EXPECT_EQ(r.missing, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExpressionEvaluator, RangeMissingValuesAreToleratedUpToG_MAX) {
    Data("X", 80, {2, NA, 4, 6});
    fixture::evaluation_result r = Evaluate("MEAN(X[1980-1982])", 80, 80);
    EXPECT_EQ(r.values[0], NA);
    EXPECT_TRUE(messages.empty());
    NextCommand();
    // One missing value per range is now allowed and left out: the mean is (2 + 4) / 2 = 3 and the
    // sum 2 + 4 + 6 = 12.
    Expressions.G_MAX = 1;
    r = Evaluate("MEAN(X[1980-1982]) + SUM(X[*])", 80, 80);
    EXPECT_EQ(r.values[0], 3.0 + 12.0);
    NextCommand();
    // The allowance is for ranges; a single fixed period that is missing stays missing even with
    // G_MAX at 1.
    r = Evaluate("X[1981]", 80, 80);
    EXPECT_EQ(r.values[0], NA);
}

TEST_F(ExpressionEvaluator, RangesAreClippedToTheHeldData) {
    Data("X", 82, {1, 2, 3});
    Session(100, 80, 85);
    // The sum is 6 and the mean 2, both over 82..84. The result is 8 at 80 and 81 too, since a
    // range does not depend on the period being evaluated, even one before the data.
    fixture::evaluation_result r = Evaluate("SUM(X[1975-1990]) + MEAN(X)", 80, 81);
    EXPECT_EQ(r.values, (std::vector<double>{8, 8}));
}

TEST_F(ExpressionEvaluator, BindingChecksFixedReferences) {
    struct bind_case {
        const char* text;
        const char* key;
    };
    // X holds 80..83 and M is 2 by 3. The second case lies inside the data but uses a range where
    // a single value is needed; the third range is wholly outside the data, so clipping leaves
    // nothing; the last two pass the row and the column limit by one.
    const bind_case cases[] = {
        {"X[1970]", "BADPREF"}, {"X[1981-1983] + 1", "BADIREF"}, {"SUM(X[1960-1970])", "BADIREF"},
        {"M[3,1]", "BADMREF"},  {"M[1,4]", "BADMREF"},
    };
    for (const bind_case& c : cases) {
        NextCommand();
        Data("X", 80, {1, 2, 3, 4});
        Matrix("M", 2, 3, {1, 2, 3, 4, 5, 6});
        expr_node_type* code = Compile(c.text);
        ASSERT_NE(code, nullptr) << c.text;
        // Binding looks at the data behind each target, so the records must be in the pool before
        // it runs.
        Load();
        BindExpressionSeries(code);
        EXPECT_EQ(FirstError(), c.key) << c.text;
    }
    NextCommand();
    // The same reference that gave BADPREF under CmdSERIES binds without an error under CmdTABLE.
    // X needs no new Data call, because NextCommand keeps the data map.
    CommandLoop.current_code = CmdTABLE;
    expr_node_type* code = Compile("X[1970]");
    Load();
    BindExpressionSeries(code);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(ExpressionEvaluator, MatrixElementsAreHeldRowAfterRow) {
    Matrix("M", 2, 3, {1, 2, 3, 4, 5, 6});
    // M[2,3] is the sixth value, 6, and M[1,2] the second. A single index picks the row: M[2] is
    // row 2, column 1, which is 4, and not the second value held.
    fixture::evaluation_result r = Evaluate("M[2,3] * 10 + M[1,2] + M[2]", 80, 80);
    EXPECT_EQ(r.values[0], 60 + 2 + 4);
}

TEST_F(ExpressionEvaluator, ForecastExtendsItsSeriesPastTheData) {
    Data("X", 80, {1, 2, 3});
    // The held values are used up to 82. From 83 on X[-1] reads what the forecast has just
    // produced: 3 * 2 = 6, then 12, then 24.
    fixture::evaluation_result r = Evaluate("FORECAST(X, X[-1] * 2)", 80, 85);
    EXPECT_EQ(r.values, (std::vector<double>{1, 2, 3, 6, 12, 24}));

    NextCommand();
    // The third argument starts the forecast at 1981, so the held 2 and 3 are passed over: 1, 11,
    // 21 and so on, each raised by the final + 1.
    r = Evaluate("FORECAST(X, X[-1] + 10, 1981) + 1", 80, 85);
    EXPECT_EQ(r.values, (std::vector<double>{2, 12, 22, 32, 42, 52}));

    NextCommand();
    // Y already has data up to 85, the end of the session's PERIOD, so no period is left to
    // forecast and binding refuses it.
    Data("Y", 80, {1, 2, 3, 4, 5, 6});
    expr_node_type* code = Compile("FORECAST(Y, Y[-1])");
    Load();
    BindExpressionSeries(code);
    EXPECT_EQ(FirstError(), "BADPREF");
}

TEST_F(ExpressionEvaluator, ExpressionRangeIsWhereEveryOperandHasData) {
    Data("X", 78, {1, 2, 3, 4, 5, 6, 7, 8, 9});  // 78..86
    Data("Y", 81, {1, 2, 3, 4, 5, 6});           // 81..86
    expr_node_type* code = Compile("X[-3] + Y[+2] + DIFF(2, X)");
    ASSERT_NE(code, nullptr);
    Load();
    std::int32_t frequency = 0;
    // first and last go in as the widest range wanted and come back narrowed. In the call last
    // stands before first.
    std::int32_t first = 70;
    std::int32_t last = 95;
    ExpressionRange(code, frequency, last, first);
    EXPECT_EQ(frequency, 100);
    EXPECT_EQ(first, 81);  // X[-3] needs 78 at 81; Y needs 81; DIFF(2, X) needs 78 at 80
    EXPECT_EQ(last, 84);   // Y[+2] has data up to 84

    NextCommand();
    // Q has frequency code 200 against 100 for X, and series of two frequencies share no range.
    Data("Q", 320, {1, 2, 3}, 200);
    code = Compile("X + Q");
    Load();
    first = 80;
    last = 85;
    ExpressionRange(code, frequency, last, first);
    EXPECT_EQ(FirstError(), "MIXFREQ");
}

// Filling X from the code: X read only at earlier periods does not bound the last period,
// since those values are written before they are read; any other use of X does.
TEST_F(ExpressionEvaluator, SeriesBeingWrittenBoundsTheRangeOnlyWhereItIsReadAsItIs) {
    struct range_case {
        const char* text;
        std::int32_t first;
        std::int32_t last;
    };
    // With X held over 80..82, X[-2] needs a start of 82, but 95 stays open since each new period
    // feeds the next. X[+1] must find its value already held, so it ends the range at 81. DIFF(X)
    // reads X at the period itself and ends it at 82.
    const range_case cases[] = {
        {"X[-1] + 1", 81, 95}, {"X[-2] + X[-1]", 82, 95},    {"DIFF(X[-1])", 82, 95},
        {"X[-1] + Y", 81, 86}, {"X[-1] + X[+1]", 81, 81},    {"X[-1] + X", 81, 82},
        {"DIFF(X)", 81, 82},   {"MOVAVG(2, X[-1])", 82, 95},
    };
    for (const range_case& c : cases) {
        NextCommand();
        Data("X", 80, {1, 2, 3});           // 80..82
        Data("Y", 81, {1, 2, 3, 4, 5, 6});  // 81..86
        expr_node_type* code = Compile(c.text);
        ASSERT_NE(code, nullptr) << c.text;
        Load();
        std::int32_t frequency = 0;
        std::int32_t first = 70;
        std::int32_t last = 95;
        // The last argument names the pool slot being written; this is how the range finder knows
        // which reads of X may run past its data.
        ExpressionRange(code, frequency, last, first, Target("X")->pool_slot);
        EXPECT_EQ(CommandStatus, 1) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(last, c.last) << c.text;
    }

    // Written elsewhere, X bounds the range by its data as any operand does.
    NextCommand();
    // Without the slot argument X[-1] ends one period after the data, at 82 + 1 = 83.
    Data("X", 80, {1, 2, 3});
    expr_node_type* code = Compile("X[-1] + 1");
    Load();
    std::int32_t frequency = 0;
    std::int32_t first = 70;
    std::int32_t last = 95;
    ExpressionRange(code, frequency, last, first);
    EXPECT_EQ(first, 81);
    EXPECT_EQ(last, 83);
}

TEST_F(ExpressionEvaluator, EvaluateToPoolReusesAPlainReference) {
    Data("X", 80, {1, 2, 3, 4, 5, 6});
    expr_node_type* plain = Compile("X");
    Load();
    int slot = 0;
    std::int32_t frequency = 0;
    EvaluateToPool(plain, slot, 80, frequency, 85);
    EXPECT_EQ(slot, Target("X")->pool_slot);
    EXPECT_EQ(frequency, 100);
    // The slot belongs to the target X, so releasing the expression's result must leave the record
    // in place; freeing it would take the data away from other users of X.
    ReleaseExprSeries(plain, slot);
    EXPECT_NE(SeriesRecord(slot), nullptr);

    expr_node_type* computed = Compile("X[-1] * 2");
    Load();
    int made = 0;
    EvaluateToPool(computed, made, 80, frequency, 85);
    ASSERT_NE(made, 0);
    ASSERT_NE(made, slot);
    const series_type* record = SeriesRecord(made);
    ASSERT_NE(record, nullptr);
    // The range asked for starts at 80, but X[-1] has no value there, so the new series starts at
    // 81. Its first value is 1 * 2 and its fifth, at 85, is 5 * 2.
    EXPECT_EQ(record->first_held, 81);
    EXPECT_EQ(record->last_held, 85);
    EXPECT_EQ(record->values()[0], 2.0);
    EXPECT_EQ(record->values()[4], 10.0);
    // This record was made for the expression, so here the release does free the slot.
    ReleaseExprSeries(computed, made);
    EXPECT_EQ(SeriesRecord(made), nullptr);
}

// The first value of a code found without running it over the range must be what running it
// gives: the same value, the same failure and the same messages, or no short cut at all.
TEST_F(ExpressionEvaluator, FixedValueAtFirstAgreesWithTheWholeRange) {
    // What one way of finding the value leaves behind; the full run and the short cut each fill
    // one, and the two are compared field by field.
    struct road {
        bool shortcut = false;
        double value = 0;
        int status = 0;
        std::vector<std::string> errors, messages;
    };
    struct fixed_case {
        const char* text;
        std::int32_t first, last;  // the caller's range
        bool shortcut;             // whether the value comes without the range being run
    };
    const fixed_case cases[] = {
        {"X[1982]", 80, 85, true},          // inside the data, range around it
        {"X[1980]", 84, 85, true},          // a period before the range
        {"X[1985]", 70, 75, true},          // a range before the data
        {"X[1985]", 80, 80, true},          // a range of one period
        {"X[1981]", 80, 85, false},         // a missing value: left to the whole range
        {"X[1983]", 80, 85, false},         // a value past the missing limit
        {"X[1984]", 80, 85, false},         // a value that is not a number
        {"X[1979]", 80, 85, true},          // before the data: BADPREF
        {"X[1986]", 80, 85, true},          // past the data: BADPREF
        {"NOSUCH[1982]", 80, 85, true},     // no series: NODATA
        {"X[1982]", 85, 80, false},         // an empty range
        {"X[1982] + 0", 80, 85, false},     // not the value alone
        {"X[1982] / 0", 80, 85, false},     // a fault at every period
        {"X[1981-1982]", 80, 85, false},    // a range of periods
        {"X[-1]", 80, 85, false},           // a lag
        {"X[1982]", 80, 85 + 8000, false},  // a range longer than a series: MANYOBS
    };
    auto prepare = [&](const char* text) {
        NextCommand();
        // In order from 1980: a plain value, a missing one, a plain one, one above NA, one that is
        // not a number, and a plain one.
        Data("X", 80, {1, NA, 3, 2 * NA, std::nan(""), 6});
        expr_node_type* code = Compile(text);
        // The lambda returns a value, so a fatal ASSERT cannot be used here; the caller tests for
        // nullptr instead.
        EXPECT_NE(code, nullptr) << text;
        Load();
        return code;
    };
    auto finish = [&](road& r) {
        r.status = CommandStatus;
        r.errors = errors;
        r.messages = messages;
    };
    for (const fixed_case& c : cases) {
        road whole;
        expr_node_type* code = prepare(c.text);
        if (code == nullptr) continue;
        int slot = 0;
        std::int32_t frequency = 0;
        EvaluateToPool(code, slot, c.first, frequency, c.last);
        // NA stands for no value when the command failed, since the slot may then hold no record
        // to read.
        whole.value = NA;
        if (const series_type* record = CommandStatus == 1 ? SeriesRecord(slot) : nullptr)
            whole.value = record->values()[0];
        finish(whole);
        ReleaseExprSeries(code, slot);

        road quick;
        // The text is prepared again so that both ways start from a good command with no recorded
        // keys.
        code = prepare(c.text);
        quick.value = NA;
        quick.shortcut = FixedValueAtFirst(code, c.first, c.last, quick.value);
        if (!quick.shortcut) {
            // A refusal must leave no trace: the value is untouched and nothing is reported, so
            // the full run that follows does not report twice.
            EXPECT_EQ(quick.value, NA) << c.text;
            EXPECT_TRUE(errors.empty() && messages.empty()) << c.text;
            slot = 0;
            EvaluateToPool(code, slot, c.first, frequency, c.last);
            if (const series_type* record = CommandStatus == 1 ? SeriesRecord(slot) : nullptr)
                quick.value = record->values()[0];
            ReleaseExprSeries(code, slot);
        } else if (CommandStatus != 1) {
            // The short cut may also return true after reporting an error such as BADPREF. The
            // value then has no meaning and is set to NA, as for the full run.
            quick.value = NA;
        }
        finish(quick);
        EXPECT_EQ(quick.shortcut, c.shortcut) << c.text << " " << Describe(code);
        // NaN is unequal to itself, so it needs its own check.
        if (std::isnan(whole.value))
            EXPECT_TRUE(std::isnan(quick.value)) << c.text;
        else
            EXPECT_EQ(quick.value, whole.value) << c.text;
        EXPECT_EQ(quick.status, whole.status) << c.text;
        EXPECT_EQ(quick.errors, whole.errors) << c.text;
        EXPECT_EQ(quick.messages, whole.messages) << c.text;
    }

    // A break waiting when the value is asked for stops the command as the range would.
    BreakFlag.store(1);
    double value = NA;
    // The short cut refuses and leaves the value alone, so that the full run meets the break and
    // reports it.
    EXPECT_FALSE(FixedValueAtFirst(prepare("X[1982]"), 80, 85, value));
    EXPECT_EQ(value, NA);
    BreakFlag.store(0);
}

TEST_F(ExpressionEvaluator, EvaluateAtPeriodLeavesTheCommandGood) {
    Data("X", 80, {4, 0});
    expr_node_type* code = Compile("8 / X");
    Load();
    BindExpressionSeries(code);
    std::int32_t missing = 0;
    double value = 0;
    EvaluateAtPeriod(code, value, 80, missing);
    EXPECT_EQ(value, 2.0);
    // 8 / 0 yields NA and counts one missing value, but a numeric fault does not end the command.
    EvaluateAtPeriod(code, value, 81, missing);
    EXPECT_EQ(value, NA);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(CommandStatus, 1);
    // Once a command has failed the call does nothing: the 5 put in beforehand must still be
    // there.
    CommandStatus = 0;
    value = 5;
    EvaluateAtPeriod(code, value, 80, missing);
    EXPECT_EQ(value, 5.0);
    EXPECT_EQ(CommandStatus, 0);
}

TEST_F(ExpressionEvaluator, ABreakStopsTheEvaluation) {
    Data("X", 80, {1, 2, 3, 4, 5, 6});
    expr_node_type* code = Compile("X * 2");
    Load();
    series_type* record = NewSeriesFor(80, 85);
    // The offset is 1 - 80, which makes 80 the first position of the record; Evaluate sets the
    // same three fields.
    record->offset = -79;
    record->first_held = 80;
    record->last_held = 85;
    BreakFlag.store(1);
    std::int32_t missing = 0;
    EvaluateIntoSeries(code, record, 80, missing, 85);
    EXPECT_EQ(FirstError(), "ABORTED");
    // The stored value is NA, not 2, so a reader of the stopped series finds no half-made result.
    EXPECT_EQ(record->values()[0], NA);
}

TEST_F(ExpressionEvaluator, ABreakEndsTheLoopsOfAPeriod) {
    // Data over 70..89 covers the three lags needed at 85, so the NA below comes from the break
    // and not from lack of data.
    Data("X", 70, std::vector<double>(20, 1.0));
    expr_node_type* code = Compile("DIFF(DIFF(DIFF(X)))");
    Load();
    BindExpressionSeries(code);
    BreakFlag.store(1);
    std::int32_t missing = 0;
    double value = 0;
    EvaluateAtPeriod(code, value, 85, missing);
    EXPECT_EQ(value, NA);
    EXPECT_EQ(missing, 1);
    BreakFlag.store(0);
    // The same code runs again after the break is withdrawn; differences of a constant series are
    // 0.
    EvaluateAtPeriod(code, value, 85, missing);
    EXPECT_EQ(value, 0.0);
}

TEST_F(ExpressionEvaluator, AFullStackStopsThePeriod) {
    Data("X", 1, std::vector<double>(700, 1.0));
    Session(100, 1, 700);
    // At 650 the average reaches back to 51, inside the data, so the missing values come from the
    // stack and not from the series. Each of the 51 periods fails by itself.
    fixture::evaluation_result r = Evaluate("MOVAVG(600, X)", 650, 700);
    ASSERT_EQ(r.values.size(), 51u);
    EXPECT_EQ(r.values[0], NA);
    EXPECT_EQ(r.missing, 51);
    // Only the first ten are written.
    EXPECT_EQ(messages.size(), 10u);
    NextCommand();
    // 500 terms still fit the stack, so its limit lies between the two lengths tried.
    r = Evaluate("MOVAVG(500, X)", 650, 650);
    EXPECT_EQ(r.values[0], 1.0);
}

TEST_F(ExpressionEvaluator, ModelSymbolsReadTheSolversValues) {
    SetCompileMode(CompileModel);
    expr_node_type* code = Compile("X + Y[-1] * 10 + DIFF(X) * 100");
    // The mode is global and is put back before the ASSERT, which would leave the test at once on
    // failure.
    SetCompileMode(CompileDefault);
    ASSERT_NE(code, nullptr);
    // The compiler lists the model's symbols in order of appearance, X and then Y. No Load is
    // needed, since the values come from ModelValues and not from the pool.
    model_symbol_type* x = Expressions.context.list_head_b;
    model_symbol_type* y = x->next;
    x->current_index = 0;
    x->past_index = 0;
    y->current_index = 1;
    y->past_index = 3;
    // Each index points at the symbol's place in these arrays: Y[-1] is past[3] = 70 and X[-1] is
    // past[0] = 4. The result is 5 + 700 + 100 = 805.
    const double current[] = {5, 7};
    const double past[] = {4, 3, 2, 70, 60, 50};  // X at t-1..t-3, Y at t-1..t-3
    ModelValues = model_values_type{current, 2, past, 6, 90};
    std::int32_t missing = 0;
    double value = 0;
    EvaluateAtPeriod(code, value, 90, missing);
    EXPECT_EQ(value, 5 + 70 * 10 + (5 - 4) * 100);
    // ModelValues points into arrays local to this test, so it must be emptied before they go out
    // of scope.
    ModelValues = model_values_type{};
}

}  // namespace
}  // namespace quorin
