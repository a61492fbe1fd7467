// The scanner's steps and the parser's postfix lists, lags, period references and errors.
#include "lite/expr_parser.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lite {
namespace {

// The postfix list as words: numbers, series with their lag, operators and group markers.
std::string Postfix(const std::vector<CodeNode>& code) {
    std::ostringstream out;
    // Start nodes are dropped from the output, so the tables below list only what follows them.
    for (const CodeNode& node : code) {
        if (node.kind == NodeStart) continue;
        // The separator depends on what has been written, not on the node's index, so a skipped
        // start node leaves no leading blank.
        if (out.tellp() > 0) out << ' ';
        switch (node.kind) {
            case NodeInteger:
                out << node.integer;
                break;
            case NodeReal:
                // The r keeps reals apart from integers: "5." prints as r5, while "12" prints as
                // plain 12.
                out << 'r' << node.real;
                break;
            case NodeSeries:
                out << node.FullName();
                // A lag of zero is left out, and a lead shows as a negative lag: GDP[+1] prints
                // GDP(-1).
                if (node.lag != 0) out << '(' << node.lag << ')';
                break;
            case NodeAdd:
                out << '+';
                break;
            case NodeSubtract:
                out << '-';
                break;
            case NodeMultiply:
                out << '*';
                break;
            case NodeDivide:
                out << '/';
                break;
            case NodePower:
                out << "**";
                break;
            case NodeNegate:
                out << "neg";
                break;
            case NodeRepeat:
                // Count, then step: Diff(4, GDP) prints repeat2/4, two evaluations four periods
                // apart.
                out << "repeat" << node.count << '/' << node.step;
                break;
            case NodeAggregate:
                out << (node.single_argument ? "agg1" : "agg");
                break;
            case NodeEnd:
                out << "end";
                break;
            case NodePeriod:
                out << '[' << node.first_period << ']';
                break;
            case NodeRange:
                out << '[' << node.first_period << '~' << node.last_period
                    << "]:" << FunctionName(node.function);
                break;
            case NodeCall:
                out << FunctionName(node.spec.code) << '(' << node.spec.first << ','
                    << node.spec.second << ')';
                break;
            // A node kind without a case here prints a question mark, so it fails the comparison
            // instead of vanishing from the list.
            default:
                out << '?';
                break;
        }
    }
    return out.str();
}

TEST(ExprScanner, StepsOverBlanksNamesDigitsAndDelimiters) {
    ExprScanner s;
    s.Reset("   GDP");
    EXPECT_EQ(s.Peek(), 'G');
    // Position 1 is the first of two blanks. ReadName steps over both, then stops at the plus
    // sign, which is no name character.
    s.Reset("a  GDP_1+X");
    s.SetPosition(1);
    EXPECT_EQ(s.ReadName(), "GDP_1");
    EXPECT_EQ(s.Peek(), '+');
    s.Reset("12A");
    EXPECT_EQ(s.ReadDigits(), "12");
    EXPECT_EQ(s.Peek(), 'A');
    // With no digit at the position the result is empty and the letter stays unread, so the caller
    // can try another token.
    EXPECT_EQ(s.ReadDigits(), "");
    EXPECT_EQ(s.Peek(), 'A');
    s.Reset("ab");
    EXPECT_FALSE(s.TakeWord("abc"));
    EXPECT_EQ(s.Position(), 0u);
    EXPECT_TRUE(s.TakeWord("ab"));
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.Peek(), '\0');
    // The closing bracket is consumed but the blank after it is not, which is why Peek then sees a
    // blank.
    s.Reset("a, b) c");
    EXPECT_EQ(s.ReadToDelimiter(')'), "a, b");
    EXPECT_EQ(s.Peek(), ' ');
    s.Reset("a, b c");
    EXPECT_EQ(s.ReadToDelimiter(')'), "");
    EXPECT_EQ(s.Position(), 0u);
    EXPECT_FALSE(IsValidExprName("123"));
    EXPECT_FALSE(IsValidExprName(""));
    EXPECT_TRUE(IsValidExprName("X1"));
    EXPECT_TRUE(IsValidExprName("_1"));
    // The vertical tab is not a blank here, although the standard isspace counts it as one.
    EXPECT_FALSE(IsBlankChar('\v'));
    EXPECT_TRUE(IsBlankChar('\f'));
}

// The lag columns span all series of an expression. A repeat adds (count - 1) * step to the
// largest lag inside it: Movavg(+3, GDP.1) reaches from 1 to 1 + 2 * 1 = 3. The smallest lag may
// be positive or, with leads only, negative. The rows also fix the grouping: powers run from left
// to right, and a leading minus negates the whole product after it.
TEST(ExprParser, BuildsPostfixListsWithLagsAndRanges) {
    const struct {
        const char* text;
        const char* postfix;
        std::int32_t min_lag;
        std::int32_t max_lag;
    } cases[] = {
        {"2 + 3 * 4 ** 2", "2 3 4 2 ** * +", 0, 0},
        {"-A*B+C", "A B * neg C +", 0, 0},
        {"+A", "A", 0, 0},
        {"A**B**C", "A B ** C **", 0, 0},
        {"(A - B) / 2", "A B - 2 /", 0, 0},
        {".5", "r0.5", 0, 0},
        {"5.", "r5", 0, 0},
        {"1.5E3", "r1500", 0, 0},
        {"1.5e-2", "r0.015", 0, 0},
        {"1E5", "1E5", 0, 0},
        {"12AB", "12AB", 0, 0},
        {"12", "12", 0, 0},
        {"GDP.Q / POP.Q", "GDP.Q POP.Q /", 0, 0},
        {"US:GDP.Q", "US:GDP.Q", 0, 0},
        {"GDP.2", "GDP(2)", 2, 2},
        {"GDP[-2] + GDP{-2}", "GDP(2) GDP(2) +", 2, 2},
        {"GDP[+1] + GDP{1}", "GDP(-1) GDP(-1) +", -1, -1},
        {"GDP.Q.3", "GDP.Q(3)", 3, 3},
        {"Diff(GDP)", "repeat2/1 GDP end Diff(0,0)", 0, 1},
        {"Diff(4, GDP)", "repeat2/4 GDP end Diff(0,0)", 0, 4},
        {"Pch(4,GDP.Q)", "repeat2/4 GDP.Q end Pch(0,0)", 0, 4},
        {"Pchya(GDP)", "repeat2/4 GDP end Pchya(0,0)", 0, 4},
        {"Car(GDP)", "repeat2/1 GDP end Car(4,0)", 0, 1},
        {"Sarn(2, GDP)", "repeat2/2 GDP end Sarn(2,4)", 0, 2},
        {"Movavg(3, GDP)", "repeat3/1 GDP end Movavg(3,0)", 0, 2},
        {"Movavg(+3, GDP.1)", "repeat3/1 GDP(1) end Movavg(3,0)", 1, 3},
        {"Max(A, B, 1)", "agg A end B 1 Max(3,0)", 0, 0},
        {"Mean(GDP)", "agg1 GDP end Mean(1,0)", 0, 0},
        {"Mod(A, B,)", "A B Mod(0,0)", 0, 0},
        {"Switch(A, B, C)", "A B C Switch(0,0)", 0, 0},
        {"GDP[2004Q1]", "[2004Q1] GDP", 0, 0},
        {"GDP[1]", "[1] GDP", 0, 0},
        {"Mean(GDP[2001Q1-2004Q4])", "agg [2001Q1~2004Q4]:Mean GDP end", 0, 0},
        {"abs(diff(A.1)) + B", "repeat2/1 A(1) end Diff(0,0) Abs(0,0) B +", 0, 2},
    };
    for (const auto& c : cases) {
        // A fresh parser for each row keeps lags and errors of one text from reaching the next.
        ExprParser parser;
        ASSERT_TRUE(parser.Parse(c.text, 200)) << c.text << ": " << parser.ErrorText();
        EXPECT_EQ(Postfix(parser.Code()), c.postfix) << c.text;
        EXPECT_EQ(parser.MinLag(), c.min_lag) << c.text;
        EXPECT_EQ(parser.MaxLag(), c.max_lag) << c.text;
        EXPECT_EQ(parser.ErrorCode(), 0);
    }
}

// The rest shows where each error points. An unknown function or a wrong argument count points
// back to the start of the call, as in "1 + Foo(A)", while a syntax error mostly points to the
// text not yet read. A period range is accepted only as the sole argument of an aggregate, hence
// code 1 for Abs and for Max with a second argument.
TEST(ExprParser, ReportsErrorCodesWithTheRestOfTheText) {
    const struct {
        const char* text;
        std::int32_t code;
        const char* rest;
    } cases[] = {
        {"Foo(A)", 5, "Foo(A)"},
        {"1 + Foo(A)", 5, "Foo(A)"},
        {"Diff(4 GDP)", 7, "GDP)"},
        {"(A + B", 7, ""},
        {"A + B)", 2, ")"},
        {"Movavg(GDP)", 6, "GDP)"},
        {"Movavg(-3, GDP)", 6, " GDP)"},
        {"Mod(A)", 1, "Mod(A)"},
        {"Switch(A, B)", 1, "Switch(A, B)"},
        {"Max()", 4, ")"},
        {"Abs(GDP[2001Q1-2004Q4])", 1, "Abs(GDP[2001Q1-2004Q4])"},
        {"Max(GDP[2001Q1-2004Q4], 1)", 1, "Max(GDP[2001Q1-2004Q4], 1)"},
        {"US : GDP", 2, ": GDP"},
        {"A +", 4, ""},
        {"", 4, ""},
        {"A * * B", 4, "* B"},
        {"GDP[2004Q1", 4, "GDP[2004Q1"},
        {"()", 4, ")"},
    };
    for (const auto& c : cases) {
        ExprParser parser;
        EXPECT_FALSE(parser.Parse(c.text, 200)) << c.text;
        EXPECT_EQ(parser.ErrorCode(), c.code) << c.text;
        // The line end stands between message and rest even when the rest is empty, as for "A +".
        EXPECT_EQ(parser.ErrorText(),
                  std::string(ExprParser::ErrorMessage(c.code)) + "\r\n" + c.rest)
            << c.text;
        // A failed parse must leave no partly built list that could be evaluated.
        EXPECT_TRUE(parser.Code().empty()) << c.text;
    }
    EXPECT_STREQ(ExprParser::ErrorMessage(9), "Unknown error");
}

TEST(ExprParser, TakesAtMostAThousandArguments) {
    std::string many = "Sum(1";
    // The text starts with one argument and the loop adds 999, so the first parse is exactly at
    // the limit of 1000 and the second is one over it.
    for (int i = 1; i < 1000; ++i)
        many += ",1";
    ExprParser parser;
    EXPECT_TRUE(parser.Parse(many + ")", 100));
    EXPECT_FALSE(parser.Parse(many + ",1)", 100));
    EXPECT_EQ(parser.ErrorCode(), 1);
}

// Depth is the largest number of values held at once. In "1 + 2 * 3" all three wait before the
// product is formed, while "(1 + 2) * 3" needs two. Nested repeats add up: the outer Movavg of 40
// holds 39 results while the inner one needs 40, giving 79.
TEST(ExprParser, CountsTheStackSlotsAndRefusesWhatWouldOverflow) {
    struct Case {
        const char* text;
        std::int32_t depth;
    };
    const Case cases[] = {
        {"GDP", 1},
        {"1 + 2 * 3", 3},
        {"(1 + 2) * 3", 2},
        {"Diff(GDP)", 2},
        {"Movavg(12, GDP)", 12},
        {"1 + Movavg(12, Diff(GDP))", 14},  // eleven values wait while the last Diff needs two
        {"Max(1, 2, 3) + 4", 3},
        {"Mean(GDP)", 1},
        {"Mean(GDP[2001Q1-2004Q4]) * 2", 2},
        {"2 * Sum(Mean(GDP), 3)", 3},
        {"Movavg(40, Movavg(40, GDP))", 79},
        {"Movavg(1024, GDP)", 1024},
    };
    // One parser serves all the rows, so each parse also has to replace the depth and list of the
    // one before.
    ExprParser parser;
    for (const Case& c : cases) {
        ASSERT_TRUE(parser.Parse(c.text, 200)) << c.text << ": " << parser.ErrorText();
        EXPECT_EQ(parser.StackDepth(), c.depth) << c.text;
    }
    // The limit is 1024 slots. These need 1025, 1 + 1024, and 599 + 600 = 1199; the last count is
    // the largest 32-bit integer and must be refused without wrapping round.
    for (const char* text : {"Movavg(1025, GDP)", "1 + Movavg(1024, GDP)",
                             "Movavg(600, Movavg(600, GDP))", "Movavg(2147483647, GDP)"}) {
        EXPECT_FALSE(parser.Parse(text, 200)) << text;
        EXPECT_EQ(parser.ErrorCode(), ExprParser::ErrorStackDepth) << text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(parser.ErrorText().rfind("Expression too large to evaluate\r\n", 0), 0u);
        EXPECT_TRUE(parser.Code().empty());
    }
}

TEST(FunctionTable, NamesCodesAndAggregates) {
    EXPECT_EQ(FunctionCodeOf("abs"), 1);
    EXPECT_EQ(FunctionCodeOf("VARIANCE"), 29);
    EXPECT_EQ(FunctionCodeOf("Sum2"), 27);
    // Zero means no such function. A name that merely begins with a known one does not match.
    EXPECT_EQ(FunctionCodeOf("Summ"), 0);
    for (std::int32_t code = 1; code <= 29; ++code) {
        // Each code from 1 to 29 must survive the trip to its name and back, so no two codes may
        // share a name.
        EXPECT_EQ(FunctionCodeOf(FunctionName(code)), code);
        const bool aggregate = code == 10 || code == 11 || code == 12 || code == 13 || code == 24 ||
                               code == 26 || code == 27 || code == 29;
        EXPECT_EQ(IsAggregate(code), aggregate) << code;
    }
}

TEST(FunctionTable, RanduSpreadsOverZeroToOne) {
    // Both ends of the range are reached, because the divisor is 32767 and not 32768.
    EXPECT_EQ(RanduValue(0), 0.0);
    EXPECT_DOUBLE_EQ(RanduValue(16383), 16383.0 / 32767.0);
    // An integer division would give 0 here.
    EXPECT_GT(RanduValue(1), 0.0);
    EXPECT_EQ(RanduValue(32767), 1.0);
}

}  // namespace
}  // namespace lite
