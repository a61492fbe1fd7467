// Evaluation a block of periods at a time against the stack machine run period by period:
// which code takes the block road, and, over random expressions with missing values, lags,
// faults and every built-in function, bit-identical values, counts and messages.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/evaluator.h"
#include "kernel/expression_test_util.h"
#include "kernel/missing_values.h"

namespace quorin {
namespace {

using fixture::ExpressionTest;

// A has a value at each period from 300 to 1000 unless a test puts something odd in, which makes
// 701 values. A vector built for this range holds period t at index t - DataFirst, so period 400
// is index 100.
constexpr std::int32_t DataFirst = 300;
constexpr std::int32_t DataLast = 1000;
constexpr std::int32_t ShortLast = 900;  // D ends early, so that it can be forecast
// The window 320..980 is 661 periods and stays 20 inside the data at both ends. The lags up to 4
// and the lead of 1 that the random leaves use therefore still find data: A[-4] at 320 reads 316,
// and A[+1] at 980 reads 981.
constexpr std::int32_t EvalFirst = 320;
constexpr std::int32_t EvalLast = 980;

// Everything the two ways of running a text are compared on, plus in_blocks, which BothWays sets
// for the first way alone and which ExpectSame therefore leaves out.
struct run_result {
    std::vector<double> values;
    std::int32_t missing = 0;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::string screen;
    int status = 0;
    bool in_blocks = false;
};

// Both ends are included, so the result has last - first + 1 values. Each is computed from start
// and not from its neighbour, so rounding cannot build up: Ramp(300, 1000, 1.0, 0.5) gives 1.0 at
// 300, 11.0 at 320 and 351.0 at 1000.
std::vector<double> Ramp(std::int32_t first, std::int32_t last, double start, double step) {
    std::vector<double> values;
    for (std::int32_t t = first; t <= last; ++t)
        values.push_back(start + step * (t - first));
    return values;
}

// Runs one text through both evaluators under equal starting conditions. Fresh makes the record to
// fill, Collect takes down what a run left behind, and BothWays puts the two together.
class BlockEvaluation : public ExpressionTest {
  protected:
    void SetUp() override {
        ExpressionTest::SetUp();
        Session(200, EvalFirst, EvalLast);
    }

    // An empty record for the evaluation window, or nullptr when none could be made, which the
    // callers check before they use it.
    series_type* Fresh() {
        series_type* record = NewSeriesFor(EvalFirst, EvalLast);
        if (record == nullptr) return nullptr;
        // The offset makes period + offset count from 1: 320 gives 1 and 980 gives 661. The tests
        // index values() from 0, with t - EvalFirst.
        record->offset = 1 - EvalFirst;
        record->first_held = EvalFirst;
        record->last_held = EvalLast;
        return record;
    }

    // Takes a copy of the values and texts, because the next way clears the pool and fills the
    // same message lists again.
    run_result Collect(const series_type* record, std::int32_t missing) {
        run_result r;
        for (std::int32_t t = EvalFirst; t <= EvalLast; ++t)
            r.values.push_back(record->values()[t - EvalFirst]);
        r.missing = missing;
        r.messages = messages;
        r.errors = errors;
        r.screen = screen.str();
        r.status = CommandStatus;
        // The first way's messages and errors must be gone before the second way runs, or the
        // second result would hold both sets and the comparison would fail.
        messages.clear();
        errors.clear();
        screen.clear();
        return r;
    }

    // The period a fixed-period reference names, as the compiled code holds it.
    std::int32_t FixedPeriodOf(const std::string& text) {
        NextCommand();
        ClearSeriesPool();
        Data("A", DataFirst, Ramp(DataFirst, DataLast, 1.0, 0.5), 200);
        expr_node_type* code = Compile(text);
        // The 0 stands for a text that did not compile to a fixed-period node. It lies below
        // DataFirst, so the caller's range check stops the test before the period is used as an
        // index.
        if (code == nullptr || code->kind != ExprFixedPeriod) return 0;
        return NodeAs<expr_series_node>(code).first;
    }

    // The text compiled and evaluated the usual way (blocks where it can), then compiled
    // afresh and evaluated period by period through the stack machine alone, from the same
    // data: the code itself keeps state (folded financial results, forecasts). False when
    // the text does not compile.
    bool BothWays(const std::string& text, run_result& blocks, run_result& periods) {
        // Way 0 goes through EvaluateIntoSeries and way 1 drives the stack machine by hand. Both
        // start from a new command, an emptied pool and a new compilation, so nothing the first
        // way folded or forecast can reach the second.
        for (int way = 0; way < 2; ++way) {
            NextCommand();
            ClearSeriesPool();
            screen.clear();
            // RANDU draws from this state, so both ways must start it afresh to see the same
            // numbers; otherwise texts with RANDU would differ without any error in the evaluator.
            InitRandomState();
            expr_node_type* code = Compile(text);
            if (code == nullptr) return false;
            Load();
            series_type* record = Fresh();
            EXPECT_NE(record, nullptr);
            if (record == nullptr) return false;
            std::int32_t missing = 0;
            if (way == 0) {
                EvaluateIntoSeries(code, record, EvalFirst, missing, EvalLast);
                blocks = Collect(record, missing);
                // Asked after the evaluation because RunsInBlocks wants bound code, and
                // EvaluateIntoSeries does the binding. No written series is given: the record is a
                // new one that the text has no name for.
                blocks.in_blocks = RunsInBlocks(code, nullptr);
                continue;
            }
            // EvaluateAtPeriod expects bound code, so the binding that EvaluateIntoSeries does by
            // itself is done by hand here. When it fails, no period is run and the untouched
            // record and the errors are what gets compared.
            BindExpressionSeries(code);
            if (CommandStatus != 0) {
                // The value passed in is the default that code can read (kind 46). Each period
                // gets the result of the one before, so 321 starts from the result of 320, and the
                // first period starts from NA.
                double previous = NA;
                for (std::int32_t t = EvalFirst; t <= EvalLast; ++t) {
                    double value = previous;
                    EvaluateAtPeriod(code, value, t, missing);
                    record->values()[t - EvalFirst] = value;
                    previous = value;
                }
                ReleaseExpressionTemporaries(code);
            }
            periods = Collect(record, missing);
        }
        return true;
    }
};

// The first differing value ends the comparison, so one fault does not give hundreds of messages.
// The ASSERT leaves this function but not the calling test, which has to look at HasFailure if it
// wants to stop.
void ExpectSame(const run_result& blocks, const run_result& periods, const std::string& text) {
    ASSERT_EQ(blocks.values.size(), periods.values.size()) << text;
    for (std::size_t i = 0; i < blocks.values.size(); ++i) {
        // The bits are compared because == would be wrong in two ways: a NaN would differ from
        // itself, and 0.0 would pass for -0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(blocks.values[i]),
                  std::bit_cast<std::uint64_t>(periods.values[i]))
            << text << " at " << EvalFirst + static_cast<std::int32_t>(i) << ": "
            << blocks.values[i] << " against " << periods.values[i];
    }
    EXPECT_EQ(blocks.missing, periods.missing) << text;
    EXPECT_EQ(blocks.messages, periods.messages) << text;
    EXPECT_EQ(blocks.errors, periods.errors) << text;
    EXPECT_EQ(blocks.screen, periods.screen) << text;
    EXPECT_EQ(blocks.status, periods.status) << text;
}

TEST_F(BlockEvaluation, CodeOfPureOperationsTakesTheBlockRoad) {
    struct road_case {
        const char* text;
        bool blocks;
    };
    const road_case cases[] = {
        {"(A[-1] + LOG(B))*2 - (C + C[-1] + C[-2])/3", true},
        {"A", true},
        {"7", true},
        {"-A ** 2 + SQRT(ABS(B)) - EXP(A / 100)", true},
        {"1 < A < 4", true},
        {"(A >= 3) AND NOT (B <> 2) OR A == B", true},
        {"MOVAVG(3, A) + MAX(A, B, 5) + MEDIAN(A, B, 3, 7) + STD(A, B)", true},
        {"SWITCH(A - 3, B, 100) + MISSING(LOG(A))", true},
        {"X[-1] + A", false},  // reads the series it writes
        {"RANDU(0) + A", false},
        {"IF A > 2 THEN A ELSE B", true},
        {"(IF A THEN 1 ELSE IF B > 3 THEN LOG(B) ELSE 3) * 2", true},
        {"DIFF(A) + DLOG(2, A) + ZCAR(B) + SARN(2, B) + RND(A / 3) + MOD(A, 3)", true},
        {"STEP(1991, 2) + SPIKE(0, 3) + CALENDAR(0) + MOVAVG(3, TIMEPOINT(0))", true},
        {"YTDSUM(A)", false},
        {"NPV(A, B, 8)", false},
        {"A[1990Q1] + B", true},   // the fixed period is one value for every period
        {"X[1990Q1] + B", false},  // the series being written may change there
    };
    // This test looks at the choice of road alone and computes no values, so each text is compiled
    // and bound in an emptied pool and then let go.
    for (const road_case& c : cases) {
        NextCommand();
        ClearSeriesPool();
        // The ramps have no gaps, which matters for A[1990Q1]: a fixed period can take the block
        // road only when a value is present there.
        Data("A", DataFirst, Ramp(DataFirst, DataLast, 1.0, 0.5), 200);
        Data("B", DataFirst, Ramp(DataFirst, DataLast, 2.0, 0.25), 200);
        Data("C", DataFirst, Ramp(DataFirst, DataLast, -100.0, 0.125), 200);
        Data("X", DataFirst, Ramp(DataFirst, DataLast, 3.0, 1.0), 200);
        expr_node_type* code = Compile(c.text);
        ASSERT_NE(code, nullptr) << c.text << " " << FirstError();
        Load();
        // RunsInBlocks works on bound code, so the binding comes first and must leave the status
        // good (1).
        BindExpressionSeries(code);
        ASSERT_EQ(CommandStatus, 1) << c.text;
        // X plays the series being written. A text that does not name X may have no target for it,
        // and then nullptr says that no operand is being written.
        const target_node* x = Target("X");
        const series_type* written = x != nullptr ? SeriesRecord(x->pool_slot) : nullptr;
        EXPECT_EQ(RunsInBlocks(code, written), c.blocks) << c.text;
        ReleaseExpressionTemporaries(code);
    }
}

TEST_F(BlockEvaluation, FaultsAndMissingValuesInABlockGiveThePeriodByPeriodResults) {
    // One block of clean data, one with a missing value, one with each kind of fault.
    std::vector<double> a = Ramp(DataFirst, DataLast, 1.0, 0.5);
    // B rises by 0.25 a period and is positive throughout until the two values below are put in,
    // so the faults of LOG, SQRT and division come at chosen periods.
    std::vector<double> b = Ramp(DataFirst, DataLast, 2.0, 0.25);
    a[400 - DataFirst] = NA;
    b[650 - DataFirst] = 0.0;
    // The negative value is there for LOG, SQRT and the power 0.5. A / B is an ordinary quotient
    // at 900, so it adds nothing to the count checked at the end.
    b[900 - DataFirst] = -3.0;
    // B is 164.5 at 950, so A / B is about 6.1e297 there. That is still finite as a double, yet
    // the evaluation counts it as missing.
    a[950 - DataFirst] = 1e300;
    const char* texts[] = {
        "A / B",
        "LOG(B) + A",
        "SQRT(B) * 2",
        "A * A",
        "EXP(A)",
        "MISSING(A / B) + B",
        "B ** 0.5",
        "DLOG(B)",
        "DOT(2, B)",
        "MOD(A, B)",
        "ZCAR(B)",
        "DIFF(A) + RND(B)",
        "IF B > 0 THEN LOG(B) ELSE A",
    };
    for (const char* text : texts) {
        // The data outlive the emptying of the pool, so setting them once here serves both ways of
        // BothWays.
        Data("A", DataFirst, a, 200);
        Data("B", DataFirst, b, 200);
        run_result blocks;
        run_result periods;
        ASSERT_TRUE(BothWays(text, blocks, periods)) << text << " " << FirstError();
        // Without this check a text that fell back to the stack machine would be compared with
        // itself and prove nothing.
        EXPECT_TRUE(blocks.in_blocks) << text;
        ExpectSame(blocks, periods, text);
    }
    // The counts themselves, for the first text: a missing operand and a division by zero.
    Data("A", DataFirst, a, 200);
    Data("B", DataFirst, b, 200);
    run_result blocks;
    run_result periods;
    ASSERT_TRUE(BothWays("A / B", blocks, periods));
    EXPECT_EQ(blocks.missing, 3);  // A missing at 400, B zero at 650, A / B overflowing at 950
    EXPECT_EQ(blocks.values[400 - EvalFirst], NA);
    EXPECT_EQ(blocks.values[650 - EvalFirst], NA);
    // The period right after a missing value must be untouched by it: 51.5 / 27.25 at 401.
    EXPECT_EQ(blocks.values[401 - EvalFirst], a[401 - DataFirst] / b[401 - DataFirst]);
}

// A fixed period is a constant column only while its value is present; a missing, huge or
// NaN value there, or a period outside the data, leaves the evaluation to the stack machine.
TEST_F(BlockEvaluation, AFixedPeriodGivesThePeriodByPeriodResults) {
    const std::int32_t fixed = FixedPeriodOf("A[1990Q1]");
    // The period becomes an index into A's vector below, so it must lie inside the data before any
    // value is replaced.
    ASSERT_GE(fixed, DataFirst);
    ASSERT_LE(fixed, DataLast);
    struct fixed_case {
        double value;  // of A at the fixed period
        // Whether the block road is expected while A holds this value at the fixed period. Minus
        // zero counts as present, so B / A[1990Q1] is still expected to run in blocks although the
        // division faults at each period.
        bool blocks;
    };
    const fixed_case values[] = {
        {4.5, true},    {-0.0, true},    {NA, false},
        {-NA, false},   {1e300, false},  // at or beyond NA in size: missing
        {-1e40, false}, {-9.9e14, true}, {std::numeric_limits<double>::quiet_NaN(), false},
    };
    // The IF text uses both branches within the window: B is exactly 100 at 692, so the ELSE side
    // runs up to there and the fixed period is read from 693 on.
    const char* texts[] = {"A[1990Q1] + B",
                           "B / A[1990Q1]",
                           "LOG(A[1990Q1]) * B",
                           "IF B > 100 THEN A[1990Q1] ELSE B",
                           "A[1990Q1]",
                           "B[1970Q1] + A",
                           "MOVAVG(3, B + A[1990Q1])"};
    for (const fixed_case& v : values) {
        std::vector<double> a = Ramp(DataFirst, DataLast, 1.0, 0.5);
        a[static_cast<std::size_t>(fixed - DataFirst)] = v.value;
        for (const char* text : texts) {
            Data("A", DataFirst, a, 200);
            Data("B", DataFirst, Ramp(DataFirst, DataLast, 2.0, 0.25), 200);
            run_result blocks;
            run_result periods;
            ASSERT_TRUE(BothWays(text, blocks, periods)) << text << " " << FirstError();
            ExpectSame(blocks, periods, text);
            // The text with B[1970Q1] does not read A's fixed period, so the road it takes says
            // nothing about v.blocks. Its results are still compared.
            if (std::string(text).find("1970") == std::string::npos) {
                EXPECT_EQ(blocks.in_blocks, v.blocks) << text << " with " << v.value;
            }
        }
    }
}

TEST_F(BlockEvaluation, ABreakStopsTheEvaluationWithOneMessage) {
    Data("A", DataFirst, Ramp(DataFirst, DataLast, 1.0, 0.5), 200);
    // The second text reads before the data at 320..324, since 320 - 25 is 295. Those five periods
    // would count as missing if they were run, so a count of 0 shows that the break came first.
    for (const char* text : {"A * 2 + 1", "A[-25] + A"}) {
        NextCommand();
        ClearSeriesPool();
        expr_node_type* code = Compile(text);
        ASSERT_NE(code, nullptr) << text;
        Load();
        series_type* record = Fresh();
        ASSERT_NE(record, nullptr);
        // Raised after compiling and loading, so that the evaluation is what meets it, and lowered
        // before the checks, because a failing ASSERT would otherwise leave it set for later
        // tests.
        BreakFlag.store(1);
        std::int32_t missing = 0;
        EvaluateIntoSeries(code, record, EvalFirst, missing, EvalLast);
        BreakFlag.store(0);
        EXPECT_EQ(errors, std::vector<std::string>{"ABORTED"}) << text;
        EXPECT_EQ(missing, 0) << text;
        for (std::int32_t t = EvalFirst; t <= EvalLast; ++t)
            ASSERT_EQ(record->values()[t - EvalFirst], NA) << text << " at " << t;
    }
}

// ---- Random expressions ------------------------------------------------------------------

class expression_maker {
  public:
    explicit expression_maker(std::uint32_t seed) : random_(seed) {}

    // A quarter of the calls above depth 0 end in a leaf. The others are 35% binary operations, 5%
    // negations, 3% each of NOT, chained comparison and IF, and 51% functions. Each level passes
    // on depth - 1, which bounds the nesting, and the parentheses keep the tree as built whatever
    // the precedence of the operators.
    std::string Make(int depth) {
        if (depth <= 0 || Chance(0.25)) return Leaf();
        const int choice = Pick(100);
        if (choice < 35)
            return "(" + Make(depth - 1) + " " + Binary() + " " + Make(depth - 1) + ")";
        if (choice < 40) return "(-" + Make(depth - 1) + ")";
        if (choice < 43) return "(NOT " + Make(depth - 1) + ")";
        if (choice < 46)
            return "(" + Make(depth - 1) + " < " + Make(depth - 1) + " <= " + Make(depth - 1) + ")";
        if (choice < 49)
            return "(IF " + Make(depth - 1) + " THEN " + Make(depth - 1) + " ELSE " +
                   Make(depth - 1) + ")";
        return Function(depth - 1);
    }

  private:
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    // Gives 0..n - 1, since the distribution includes both its bounds. The argument must match the
    // length of the table it indexes, here and in the callers.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // These names must be the series the random test supplies. D ends at 900, so it brings missing
    // operands into the last 80 periods of the window.
    std::string Series() {
        static const char* const names[] = {"A", "B", "C", "D"};
        return names[Pick(4)];
    }
    // Three leaves in ten are constants; 0 and 1000000000 are among them to provoke faults in LOG,
    // EXP and division. Of the series references two in five are plain, and the rest are a lag of
    // 1, a lag of 2 to 4, or a lead of 1.
    std::string Leaf() {
        if (Chance(0.3)) {
            static const char* const constants[] = {"2",  "0.5",        "3",  "0",
                                                    "10", "1000000000", "1.5"};
            return constants[Pick(7)];
        }
        std::string name = Series();
        switch (Pick(5)) {
            case 0:
                return name + "[-1]";
            case 1:
                return name + "[-" + std::to_string(2 + Pick(3)) + "]";
            case 2:
                return name + "[+1]";
            default:
                return name;
        }
    }
    std::string Binary() {
        static const char* const operators[] = {"+",  "-",  "*",  "/",  "**",  "<",  ">",
                                                "<=", ">=", "<>", "==", "AND", "OR", "+"};
        return operators[Pick(14)];
    }

    // The depth has already been lowered by Make, so arguments nest as deep as operands do.
    // Numbers 52 to 59 have no case of their own and give a binary operation, so a new function
    // can take one of them without a change to Pick(60).
    std::string Function(int depth) {
        // A lambda, so that a subexpression is built just where a case asks for one. The plain
        // names s and t serve the functions that are given a series and not an expression.
        auto e = [&] { return Make(depth); };
        const std::string s = Series();
        const std::string t = Series();
        switch (Pick(60)) {
            case 0:
                return "LOG(" + e() + ")";
            case 1:
                return "EXP(" + e() + ")";
            case 2:
                return "DIFF(" + s + ")";
            case 3:
                return "DIFF(2, " + e() + ")";
            case 4:
                return "DOT(" + s + ")";
            case 5:
                return "DLOG(" + s + ")";
            case 6:
                return "ADIFF(" + s + ")";
            case 7:
                return "ADOT(" + s + ")";
            case 8:
                return "ADLOG(" + s + ")";
            case 9:
                return "ABS(" + e() + ")";
            case 10:
                return "RND(" + e() + ")";
            case 11:
                return "SQRT(" + e() + ")";
            case 12:
                return "MAX(" + e() + ", " + e() + ", 5)";
            case 13:
                return "MEAN(" + e() + ", " + e() + ")";
            case 14:
                return "MIN(" + e() + ", " + e() + ")";
            case 15:
                return "SUM(" + e() + ", " + e() + ", 1)";
            case 16:
                return "SUM2(" + e() + ", " + e() + ")";
            case 17:
                return "VARIANCE(" + e() + ", " + e() + ", 2)";
            case 18:
                return "STD(" + e() + ", " + e() + ")";
            case 19:
                return "MEDIAN(" + e() + ", " + e() + ", 3, 7)";
            case 20:
                return "DATEWDAY(1990:3:15)";
            case 21:
                return "DATEYEAR(2003:7:4)";
            case 22:
                return "DATEMONTH(1991Q3)";
            case 23:
                return "DATEDAY(1990:12:25)";
            case 24:
                return "IRR(" + s + ", " + t + ")";
            case 25:
                return "CIRR(" + s + ", " + t + ")";
            case 26:
                return "NPV(" + s + ", " + t + ", 8)";
            case 27:
                return "PAYBACK(" + s + ", " + t + ", 8)";
            case 28:
                return "BENCOST(" + s + ", " + t + ", 8)";
            case 29:
                return "FUTURE(" + s + ", " + t + ", 8)";
            case 30:
                return "STEP(1991, 2)";
            case 31:
                return "SPIKE(0, 3)";
            case 32:
                return "SWITCH(" + e() + ", " + e() + ", " + e() + ")";
            case 33:
                // D is the one series that stops inside the window, which leaves 901..980 for the
                // forecast to fill.
                return "FORECAST(D, D[-1] * 1.01)";
            case 34:
                return "ZCAR(" + s + ")";
            case 35:
                return "MOVAVG(3, " + e() + ")";
            case 36:
                return "ZSAR(" + s + ")";
            case 37:
                return "MISSING(" + e() + ")";
            case 38:
                return "YTDMEAN(" + s + ")";
            case 39:
                return "YTDSUM(" + s + ")";
            case 40:
                return "RANDU(0)";
            case 41:
                return "PERIOD(1990Q3, 1991Q2)";
            case 42:
                return "AFTER(1991Q1)";
            case 43:
                return "BEFORE(1991Q1)";
            case 44:
                return "CALENDAR(0)";
            case 45:
                return "TIMEPOINT(0)";
            case 46:
                return "CARN(2, " + s + ")";
            case 47:
                return "SARN(2, " + s + ")";
            case 48:
                return "MOD(" + e() + ", " + e() + ")";
            case 49:
                return "MOVAVG(-2, " + s + ")";
            case 50:
                return "MEAN(" + s + "[1990Q1-1991Q4])";
            case 51:
                return "MAX(" + s + ")";
            default:
                return "(" + e() + " " + Binary() + " " + e() + ")";
        }
    }

    // All choices draw from this one generator, so an added or removed draw changes every text
    // that follows it.
    std::mt19937 random_;
};

// Data mostly clean, with rare missing values, zeros, negatives, huge values and NaNs, so
// that some blocks are clean and others are not.
std::vector<double> RandomSeries(std::mt19937& random, std::int32_t first, std::int32_t last,
                                 double rare) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    for (std::int32_t t = first; t <= last; ++t) {
        double v = 0.5 + 20.0 * unit(random);
        // The share of odd values: 0.002 gives about 1.4 of them in 701 periods, and 0.0 gives
        // none, since the draw is never below zero.
        if (unit(random) < rare) {
            static const double odd[] = {
                NA,    0.0,    -2.5, 1e300,
                -1e40, 1e-310, -0.0, std::numeric_limits<double>::quiet_NaN()};
            v = odd[std::uniform_int_distribution<int>(0, 7)(random)];
        }
        values.push_back(v);
    }
    return values;
}

TEST_F(BlockEvaluation, RandomExpressionsGiveTheStackMachinesValuesCountsAndMessages) {
    // The data and the texts have generators of their own, both with fixed seeds, so a change to
    // the way texts are made does not shift the data of the first case.
    std::mt19937 random(20261214);
    expression_maker maker(977);
    int compiled = 0;
    int in_blocks = 0;
    constexpr int Cases = 400;
    for (int k = 0; k < Cases; ++k) {
        const std::string text = maker.Make(4);
        // Every fifth case runs with messages off, 80 of the 400, so the agreement is tested under
        // both settings.
        Output.settings.MESSAGE = k % 5 != 0;
        // Every third case has clean data, where the faults and missing values come from the
        // expression itself or from the short D.
        const double rare = k % 3 == 0 ? 0.0 : 0.002;
        Data("A", DataFirst, RandomSeries(random, DataFirst, DataLast, rare), 200);
        Data("B", DataFirst, RandomSeries(random, DataFirst, DataLast, rare), 200);
        Data("C", DataFirst, RandomSeries(random, DataFirst, DataLast, rare), 200);
        Data("D", DataFirst, RandomSeries(random, DataFirst, ShortLast, rare), 200);
        run_result blocks;
        run_result periods;
        // Some made texts do not compile and are passed over; the count after the loop keeps them
        // from becoming too many.
        if (!BothWays(text, blocks, periods)) continue;
        ++compiled;
        ExpectSame(blocks, periods, text);
        // Stops at the first text that differs, since the ASSERT inside ExpectSame does not end
        // this loop.
        if (HasFailure()) return;
        in_blocks += blocks.in_blocks ? 1 : 0;
    }
    // These bounds keep the test from passing emptily: more than 300 of the 400 texts must
    // compile, and more than 40 must have taken the block road.
    EXPECT_GT(compiled, Cases * 3 / 4);
    EXPECT_GT(in_blocks, Cases / 10);
}

}  // namespace
}  // namespace quorin
