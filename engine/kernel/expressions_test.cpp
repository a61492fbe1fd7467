/*
 * Compiles expression texts and checks the node list that results, the lag ranges recorded for the
 * names in it, and the error key reported when a text is refused. Describe turns a node list into
 * one line of text, so the tables compare whole lists, while tests of jumps and sizes walk the
 * nodes with NextExprNode. Compiler mode, node placement, frequency and current command are shared
 * globals: a test sets them before Compile and puts mode and placement back afterwards.
 * NextCommand separates compiles whose errors or targets must not mix. The later tests push a text
 * as input and read through ReadExpressionOption, or compare compiling a string with compiling the
 * equivalent text.
 */
#include "kernel/expressions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <string_view>
#include <vector>

#include "kernel/expression_test_util.h"
#include "kernel/messages.h"
#include "kernel/texts.h"
#include "kernel/user_functions.h"

namespace quorin {
namespace {

using fixture::ExpressionTest;

class ExpressionCompiler : public ExpressionTest {};

// Operands come before their operator, and operators of equal rank group from the left: A ** B **
// C raises A to B first. AND and OR share one rank, so A OR B AND C applies OR first. Unary minus
// ranks below * and above +, which puts NEG after the product in -X * Y but before Y in -X + Y.
TEST_F(ExpressionCompiler, NodesComeInPostfixOrderByPrecedence) {
    struct compile_case {
        const char* text;
        const char* nodes;
    };
    // In the expected lists a lag is written with its sign turned round: X[-2] is X.2 and X[+1] is
    // X.-1. LOOP gives the number of passes first and the step last, so DIFF(4, X) is two passes 4
    // apart. A leading number is a step only when a comma follows it; DIFF(4 * X) keeps the step
    // of 1. A chained comparison uses REPUSH to supply its middle operand again, and comparisons
    // between quoted texts become 1 or 0 while compiling.
    const compile_case cases[] = {
        {"X - Y * 2 ** 2", "X Y 2 2 ** * - END"},
        {"-X + Y", "X NEG Y + END"},
        {"-X * Y", "X Y * NEG END"},
        {"+X", "X END"},
        {"A < B < C", "A B < REPUSH C < AND END"},
        {"A ** B ** C", "A B ** C ** END"},
        {"A AND B OR C", "A B AND C OR END"},
        {"A OR B AND C", "A B OR C AND END"},
        {"NOT A == B", "A B == NOT END"},
        {"A <> B", "A B <> END"},
        {"A >= B", "A B >= END"},
        {"(A + B) / 2", "A B + 2 / END"},
        {"2.5E+1 * A", "25 A * END"},
        {"2E + 1", "2E 1 + END"},
        {"X.1 + X[-2] + X[+1] + X[-0]", "X.1 X.2 + X.-1 + X + END"},
        {"LOG(X) + EXP(1)", "X LOG/1 1 EXP/1 + END"},
        {"SQRT(ABS(X))", "X ABS/1 SQRT/1 END"},
        {"DIFF(X)", "LOOP(2,0,1) X ENDLOOP DIFF/2 END"},
        {"DIFF(4, X)", "LOOP(2,0,4) X ENDLOOP DIFF/2 END"},
        {"DIFF(4 * X)", "LOOP(2,0,1) 4 X * ENDLOOP DIFF/2 END"},
        {"DIFF(-4 * X)", "LOOP(2,0,1) 4 X * NEG ENDLOOP DIFF/2 END"},
        {"CARN(3, X)", "LOOP(2,0,3) X ENDLOOP CARN/2 END"},
        {"ADIFF(X)", "LOOP(2,0,1) X ENDLOOP ADIFF/2 END"},
        {"MOVAVG(3, X)", "LOOP(3,0,1) X ENDLOOP MEAN/3 END"},
        {"MOVAVG(-2, X)", "LOOP(2,0,-1) X ENDLOOP MEAN/2 END"},
        {"YTDSUM(X)", "LOOP(1,0,1) X ENDLOOP YTDSUM/1 END"},
        {"MEAN(X)", "X[80..85] MEAN/1 END"},
        {"MEAN(X, 3)", "X 3 MEAN/2 END"},
        {"MEAN(X[-1])", "X.1 MEAN/1 END"},
        {"MAX(X[*])", "X[80..85] MAX/1 END"},
        {"SUM(X[1981-1983])", "X[81..83] SUM/1 END"},
        {"SUM(X[81-83])", "X[81..83] SUM/1 END"},
        {"X[1982] + X[1984A1]", "X[82] X[84] + END"},
        {"M[2,3] + M[4]", "M(2,3) M(4,1) + END"},
        {"'ABC' < 'ABD'", "1 END"},
        {"'B' < 'A'", "0 END"},
        {"'AB' < 'ABC'", "1 END"},
        {"'A' < 'B' < 'C'", "1 END"},
        {"'A' < 'C' < 'B'", "0 END"},
        {"NOT 'A' == 'A'", "1 NOT END"},
        {"IF X > 0 THEN X ELSE 0", "X 0 > THEN X ELSE 0 END"},
        {"MISSING(X)", "MISSING( X )MISSING END"},
        {"NPV(C, B, 5)", "RANGE C ENDLOOP B ENDLOOP 5 ENDLOOP NPV/3 END"},
        {"TIMEPOINT(0) + CALENDAR(0)", "TIMEPOINT/0 CALENDAR/0 + END"},
        {"SWITCH(X, 1, 2)", "X 1 2 SWITCH/3 END"},
        {"MOD(X, 3)", "X 3 MOD/2 END"},
        {"RANDU(0)", "0 RANDU/1 END"},
        {"FORECAST(X, X[-1] * 2)", "FORECAST:X X.1 2 * ENDFC END"},
        {"STEP(1983, 1) + SPIKE(0, 1)", "STEP/0 SPIKE/0 + END"},
        {"PERIOD(1981, 1983) * AFTER(1982) * BEFORE(1984)", "PERIOD/0 AFTER/0 * BEFORE/0 * END"},
        {"DATEYEAR(1990:3:15)", "DATEYEAR/0 END"},
    };
    for (const compile_case& c : cases) {
        NextCommand();
        expr_node_type* code = Compile(c.text);
        ASSERT_NE(code, nullptr) << c.text << ": " << FirstError();
        EXPECT_EQ(Describe(code), c.nodes) << c.text;
    }
}

// A bare 1987 stays an integer, while 1990Q1 becomes a period, which the fixture's session numbers
// as the year less 1900, hence 90.
TEST_F(ExpressionCompiler, IntegersAreConstantsAndDatesArePeriods) {
    expr_node_type* code = Compile("7 + 1987 + 1990Q1");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(Describe(code), "7 1987 + 90 + END");
    EXPECT_EQ(code->kind, ExprInteger);
}

// The list is A THEN B ELSE C D + 2 * END. THEN must skip the ELSE node as well as B, or a false
// condition would run into the jump past its own branch.
TEST_F(ExpressionCompiler, ThenJumpsToTheElseBranchAndElsePastIt) {
    expr_node_type* code = Compile("(IF A THEN B ELSE C + D) * 2");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(Describe(code), "A THEN B ELSE C D + 2 * END");
    expr_node_type* then_node = NextExprNode(code);
    expr_node_type* b = NextExprNode(then_node);
    expr_node_type* else_node = NextExprNode(b);
    expr_node_type* c = NextExprNode(else_node);
    EXPECT_EQ(NodeAs<expr_jump_node>(then_node).target, c);
    // Three steps on from C pass D and the +, and reach the constant 2, the first node after the
    // whole conditional.
    expr_node_type* after = NextExprNode(NextExprNode(NextExprNode(c)));
    EXPECT_EQ(after->kind, ExprInteger);
    EXPECT_EQ(NodeAs<expr_jump_node>(else_node).target, after);
}

TEST_F(ExpressionCompiler, NestedElseBranchesEndTogether) {
    expr_node_type* code = Compile("IF A THEN 1 ELSE IF B THEN 2 ELSE 3");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(Describe(code), "A THEN 1 ELSE B THEN 2 ELSE 3 END");
    std::vector<expr_node_type*> nodes;
    // The walk stops at the END node itself and so does not depend on what that node links to.
    for (expr_node_type* n = code; n != nullptr; n = NextExprNode(n)) {
        nodes.push_back(n);
        if (n->kind == ExprEnd) break;
    }
    ASSERT_EQ(nodes.size(), 10u);
    EXPECT_EQ(NodeAs<expr_jump_node>(nodes[3]).target, nodes[9]);  // outer ELSE
    EXPECT_EQ(NodeAs<expr_jump_node>(nodes[7]).target, nodes[9]);  // inner ELSE
    EXPECT_EQ(NodeAs<expr_jump_node>(nodes[5]).target, nodes[8]);  // inner THEN
}

// Lags count backwards, so a lead is negative. Ranges from nested functions add up: in
// DIFF(MOVAVG(2, V[-1])) V starts at lag 1, the average widens it to 1..2 and the difference to
// 1..3.
TEST_F(ExpressionCompiler, SeriesTargetsRecordTheirLagRange) {
    struct lag_case {
        const char* text;
        const char* name;
        int low, high;
    };
    // A fixed period gives a low above its high. For X[1970] on the session 80 to 85, the lags are
    // 85 - 70 = 15 and 80 - 70 = 10, so start less high and end less low both give period 70, the
    // single one needed.
    const lag_case cases[] = {
        {"X[-2] + X[+1] + Y", "X", -1, 2},
        {"X[-2] + X[+1] + Y", "Y", 0, 0},
        {"DIFF(3, Z)", "Z", 0, 3},
        {"MOVAVG(-3, W)", "W", -2, 0},
        {"DIFF(MOVAVG(2, V[-1]))", "V", 1, 3},
        {"X[1970]", "X", 15, 10},
        {"MEAN(X)", "X", 0, 0},
        {"FORECAST(F, F[-1])", "F", 0, 1},
    };
    for (const lag_case& c : cases) {
        // Needed between cases: X is expected at -1..2 in the first and 0..0 in a later one, which
        // a target left from an earlier compile would widen.
        NextCommand();
        ASSERT_NE(Compile(c.text), nullptr) << c.text;
        target_node* t = Target(c.name);
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->lag_low, c.low) << c.text;
        EXPECT_EQ(t->lag_high, c.high) << c.text;
        EXPECT_EQ(t->read_only, 1) << c.text;
        EXPECT_EQ(t->must_exist, 1) << c.text;
    }
}

// The caller's shifts 2 and 5 are added to each reference: X covers 2..5, X[-1] covers 3..6, and
// the one target for X holds their union 2..6.
TEST_F(ExpressionCompiler, ShiftsOfTheCallerWidenEveryLag) {
    ASSERT_NE(Compile("X + X[-1]", 2, 5), nullptr);
    EXPECT_EQ(Target("X")->lag_low, 2);
    EXPECT_EQ(Target("X")->lag_high, 6);
}

// Frequency 200 has four periods in a year, so ADIFF steps back by 4 and YTDSUM runs over lags 0
// to 3. Frequency 402 gives an annual step of 52.
TEST_F(ExpressionCompiler, AnnualStepsFollowTheSessionFrequency) {
    Session(200, 320, 340);
    expr_node_type* code = Compile("ADIFF(X) + YTDSUM(Y)");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(Describe(code), "LOOP(2,0,4) X ENDLOOP ADIFF/2 LOOP(4,0,1) Y ENDLOOP YTDSUM/4 + END");
    EXPECT_EQ(Target("X")->lag_high, 4);
    EXPECT_EQ(Target("Y")->lag_high, 3);
    NextCommand();
    Session(402, 4000, 4100);
    code = Compile("ADOT(X)");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(Describe(code), "LOOP(2,0,52) X ENDLOOP ADOT/2 END");
}

TEST_F(ExpressionCompiler, BadExpressionsReportTheirKey) {
    // One argument and 500 more make 501, the smallest count that is refused.
    std::string many = "MAX(1";
    for (int i = 0; i < 500; ++i)
        many += ",1";
    many += ")";
    // This loop starts at 1 and adds 499, for exactly 500 arguments, which must still compile.
    std::string five_hundred = "SUM(1";
    for (int i = 1; i < 500; ++i)
        five_hundred += ",1";
    five_hundred += ")";
    struct error_case {
        std::string text;
        const char* key;
    };
    // The keys separate near neighbours: a fractional lag X[-1.5] is BADLAG, while a suffix that
    // is no lag or period at all, such as X[A], is BADSUFIX. Quoted text is accepted only when
    // compared with other quoted text, so both 'ABC' alone and 'ABC' < X are SURPRISE.
    const error_case cases[] = {
        {"(X + Y", "RPAREN"},
        {"LOG(X", "RPAREN"},
        {"X + Y)", "BADEXPRS"},
        {"X Y", "BADEXPRS"},
        {"X[-1.5]", "BADLAG"},
        {"X[A]", "BADSUFIX"},
        {"X[-A]", "BADSUFIX"},
        {"X[1.5]", "BADSUFIX"},
        {"X[-1", "BADSUFIX"},
        {"X[1985-1983]", "ILLINTVL"},
        {"DIFF(0, X)", "BADLAG"},
        {"DIFF(1.5, X)", "BADLAG"},
        {"DOT(-2, X)", "BADLAG"},
        {"MOVAVG(0, X)", "BADMVAVG"},
        {"MOVAVG(X, 3)", "BADMVAVG"},
        {"MOVAVG(3)", "FUNCARGS"},
        {"LOG(X, Y)", "FUNCARGS"},
        {"SWITCH(1, 2)", "FUNCARGS"},
        {"NPV(1, 2)", "FUNCARGS"},
        {"IRR(1)", "FUNCARGS"},
        {"FUTURE(1, 2, 3, 4, 5, 6)", "FUNCARGS"},
        {"FORECAST(X)", "FUNCARGS"},
        {"FORECAST(1, X)", "FUNCARGS"},
        {many, "MANYTERM"},
        {"IF X THEN Y", "EXPNOELS"},
        {"IF X Y ELSE Z", "EXPNOTHE"},
        {"X + * Y", "SURPRISE"},
        {"X ** ", "SURPRISE"},
        {"'ABC'", "SURPRISE"},
        {"'ABC' < X", "SURPRISE"},
        {"CALENDAR(1)", "ZEROARG"},
        {"TIMEPOINT(X)", "ZEROARG"},
        {"DATEYEAR(X)", "SURPRISE"},
        {"NOSUCH(X)", "CANTFIND"},
        {"", "NULL"},
        {"   ", "NULL"},
        {"X ! comment", "NULL"},
        {"'abc", "NOQUOTE"},
    };
    for (const error_case& c : cases) {
        NextCommand();
        EXPECT_EQ(Compile(c.text), nullptr) << c.text;
        EXPECT_EQ(FirstError(), c.key) << c.text;
        // A refused expression reports its key but leaves the command status at 0.
        EXPECT_EQ(CommandStatus, 0) << c.text;
    }
    NextCommand();
    EXPECT_NE(Compile(five_hundred), nullptr) << FirstError();
}

// A call of a name that is no built-in function asks the loader the banks fill for the
// FUNCTION object, with the bank, name and version as written; with no loader nothing is found.
TEST_F(ExpressionCompiler, UserFunctionCallsAskTheLoader) {
    struct call_case {
        std::string text;
        std::string bank;
        std::string name;
    };
    // In the last case LOG is built in and must not reach the loader; only SCALE is asked for.
    const call_case cases[] = {
        {"F(X)", "", "F"},
        {"FUNCS:GROWTH(X, 2) + 1", "FUNCS", "GROWTH"},
        {"LOG(X) * SCALE(X)", "", "SCALE"},
    };
    std::vector<std::string> asked;
    SetFunctionLoader([&](const Name16& bank, const Name16& name, const Name16&) {
        asked.push_back(std::string(TrimRightName(bank)) + ":" + std::string(TrimRightName(name)));
        ReportErrorName(MakeKey8("OLDOBJCT"), name);
        return static_cast<loaded_function_type*>(nullptr);
    });
    for (const call_case& c : cases) {
        NextCommand();
        asked.clear();
        EXPECT_EQ(Compile(c.text), nullptr) << c.text;
        EXPECT_EQ(FirstError(), "OLDOBJCT") << c.text;
        EXPECT_EQ(asked, std::vector<std::string>{c.bank + ":" + c.name}) << c.text;
    }
    // The lambda refers to the local vector, so it must be removed before the test returns. The
    // checks here are expectations, not assertions, so a failing one cannot skip this step.
    SetFunctionLoader(nullptr);
    NextCommand();
    EXPECT_EQ(Compile("F(X)"), nullptr);
    EXPECT_EQ(FirstError(), "CANTFIND");
    EXPECT_EQ(CommandStatus, 0);
    // Puts the regular loader back for the tests that run after this one.
    InstallFunctionLoader();
}

// Deep nesting must end in an ordinary error, not a crash: 400 levels compile and 5000 are refused
// with MANYTERM.
TEST_F(ExpressionCompiler, NestingIsBoundedBeforeTheMachineStackIs) {
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "X" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    EXPECT_NE(Compile(nested(400)), nullptr) << FirstError();
    NextCommand();
    EXPECT_EQ(Compile(nested(5000)), nullptr);
    EXPECT_EQ(FirstError(), "MANYTERM");
}

TEST_F(ExpressionCompiler, FunctionsRefusedWhereTheyCannotRun) {
    struct refusal {
        const char* text;
        const char* key;
        std::uint8_t mode;
        std::int32_t frequency;
        std::uint8_t command;
        bool definition;
    };
    // The same function can be fine elsewhere: YTDSUM is refused here for the command in progress,
    // ADIFF for the frequency, and DIFF for standing inside a function definition. Each row
    // therefore carries the whole setting it needs.
    const refusal cases[] = {
        {"NPV(C, B, 5)", "NOSERFUN", CompileModel, 100, CmdSERIES, false},
        {"FORECAST(X, X[-1])", "NOFORECA", CompileModel, 100, CmdSERIES, false},
        {"X[1982]", "NOMODPER", CompileModel, 100, CmdSERIES, false},
        {"X[*]", "NOMODPER", CompileModel, 100, CmdSERIES, false},
        {"WORK:X", "NOMODVER", CompileModel, 100, CmdSERIES, false},
        {"ADIFF(X)", "PCHYADAY", CompileDefault, 462, CmdSERIES, false},
        {"YTDMEAN(X)", "PCHYADAY", CompileDefault, 462, CmdSERIES, false},
        {"YTDSUM(X)", "YTDERROR", CompileDefault, 100, CmdTABLE, false},
        {"YTDMEAN(X)", "YTDERROR", CompileDefault, 100, CmdEXPTABLE, false},
        {"DIFF(X)", "LAGFUNCT", CompileDefault, 100, CmdSERIES, true},
        {"MOVAVG(2, X)", "LAGFUNCT", CompileDefault, 100, CmdSERIES, true},
    };
    for (const refusal& c : cases) {
        NextCommand();
        SetCompileMode(c.mode);
        SetFrequency(c.frequency);
        CommandLoop.current_code = c.command;
        Expressions.function_definition = c.definition;
        EXPECT_EQ(Compile(c.text), nullptr) << c.text;
        EXPECT_EQ(FirstError(), c.key) << c.text;
        // Mode and definition flag are reset after every row, so neither reaches the final
        // compile, which sets only frequency and command itself.
        SetCompileMode(CompileDefault);
        Expressions.function_definition = false;
    }
    // Frequency 462 refuses only the annual functions; plain lag functions still compile under it.
    NextCommand();
    SetFrequency(462);
    CommandLoop.current_code = CmdSERIES;
    EXPECT_NE(Compile("DIFF(X) + MOVAVG(5, X)"), nullptr) << FirstError();
}

// In model mode names become symbols with lags instead of series targets. Y occurs at lag 0 and,
// inside DIFF, at -2 and -1, so its range is -2..0.
TEST_F(ExpressionCompiler, ModelModeNamesSymbolsWithTheirLags) {
    SetCompileMode(CompileModel);
    expr_node_type* code = Compile("Y + X[-1] + DIFF(Y[+2])");
    // The mode goes back before the first assertion, since a failed assertion leaves the test at
    // once.
    SetCompileMode(CompileDefault);
    ASSERT_NE(code, nullptr) << FirstError();
    EXPECT_EQ(Describe(code), "$Y $X.1 + LOOP(2,0,1) $Y.-2 ENDLOOP DIFF/2 + END");
    // The symbol list is sorted by name: X comes first although Y is met first in the text.
    model_symbol_type* x = Expressions.context.list_head_b;
    ASSERT_NE(x, nullptr);
    model_symbol_type* y = x->next;
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(TargetMemory.root, nullptr);
    EXPECT_EQ(x->key[0], 'X');
    EXPECT_EQ(x->lag_low, 1);
    EXPECT_EQ(x->lag_high, 1);
    EXPECT_EQ(y->key[0], 'Y');
    EXPECT_EQ(y->lag_low, -2);
    EXPECT_EQ(y->lag_high, 0);
    EXPECT_EQ(y->next, nullptr);
    EXPECT_EQ(Expressions.symbol_counter, 2);
}

// A name added again, in either letter case, returns the entry it already has. Adding it with
// false clears the read flag the first call set, and ABC goes in ahead of ZED.
TEST_F(ExpressionCompiler, AddSymbolNameKeepsOneSortedEntryPerName) {
    model_symbol_type* a = nullptr;
    model_symbol_type* b = nullptr;
    model_symbol_type* again = nullptr;
    AddSymbolName(MakeName16("ZED"), 1, true, a);
    AddSymbolName(MakeName16("ABC"), 1, false, b);
    AddSymbolName(MakeName16("zed"), 1, false, again);
    EXPECT_EQ(a, again);
    EXPECT_EQ(a->read, 0);
    EXPECT_EQ(Expressions.context.list_head_b, b);
    EXPECT_EQ(b->next, a);
}

// The same text is compiled into both places. Compiling into the fixed block must measure exactly
// the bytes the compressed block will use, although the nodes take more room in the fixed block
// than that.
TEST_F(ExpressionCompiler, FixedBlockMeasuresWhatTheCompressedBlockHolds) {
    const std::string text = "IF X > 1 THEN LOG(X[-1]) ELSE DIFF(2, Y) + MEAN(Z, 3)";
    SetCompileMode(CompileModel);
    SetExpressionPlace(PlaceFixedBlock);
    expr_node_type* linked = Compile(text);
    ASSERT_NE(linked, nullptr) << FirstError();
    // Kept as a string, so the later comparison does not depend on the linked nodes outliving the
    // second compile.
    const std::string described = Describe(linked);
    std::uint32_t total = 0;
    for (expr_node_type* n = linked; n != nullptr; n = NextExprNode(n)) {
        total += ExprNodeSize(n->kind, n->function);
        if (n->kind == ExprEnd) break;
    }
    EXPECT_EQ(Expressions.measured, total);
    EXPECT_GT(Expressions.fixed_used, total);

    SetExpressionPlace(PlaceCompressed);
    expr_node_type* packed = Compile(text);
    ASSERT_NE(packed, nullptr) << FirstError();
    // The block is 16 bytes larger than the measured total, and exactly the total is used.
    EXPECT_EQ(Expressions.packed_size, total + 16);
    EXPECT_EQ(Expressions.packed_used, total);
    EXPECT_EQ(Describe(packed), described);
    EXPECT_EQ(packed->packed, 1);
    // The jumps of the packed list land on packed nodes.
    expr_node_type* then_node = packed;
    while (then_node->kind != ExprThen)
        then_node = NextExprNode(then_node);
    expr_node_type* target = NodeAs<expr_jump_node>(then_node).target;
    // A jump copied without being moved would still point at a linked node, outside the packed
    // block. The upper bound is exclusive.
    EXPECT_GE(reinterpret_cast<std::byte*>(target), Expressions.packed_block);
    EXPECT_LT(reinterpret_cast<std::byte*>(target),
              Expressions.packed_block + Expressions.packed_size);
    SetExpressionPlace(PlaceCodeMemory);
    SetCompileMode(CompileDefault);
}

// A node without operands takes 8 bytes and one holding a real or a loop takes 16. A function
// node's size depends on which function it is, which is why ExprNodeSize needs the second
// argument.
TEST_F(ExpressionCompiler, NodeSizesFollowTheOperandsOfEachKind) {
    EXPECT_EQ(ExprNodeSize(ExprAdd, 0), 8u);
    EXPECT_EQ(ExprNodeSize(ExprEnd, 0), 8u);
    EXPECT_EQ(ExprNodeSize(ExprReal, 0), 16u);
    EXPECT_EQ(ExprNodeSize(ExprLoop, 0), 16u);
    EXPECT_EQ(ExprNodeSize(ExprFunction, FnDATEYEAR), 24u);
    EXPECT_LT(ExprNodeSize(ExprFunction, FnLOG), ExprNodeSize(ExprFunction, FnFORECAST));
    EXPECT_EQ(ExprNodeSize(ExprFolded, 0), sizeof(expr_folded_node));
    // A folded node may take no more room than a range node.
    EXPECT_LE(sizeof(expr_folded_node), sizeof(expr_range_node));
}

using ExpressionCompilerDeathTest = ExpressionCompiler;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the separate name
// for the same fixture.
TEST_F(ExpressionCompilerDeathTest, FixedBlockOverflowIsFatal) {
    // 801 constants and 800 additions make 1601 nodes before END, enough to overflow the fixed
    // block.
    std::string text = "1";
    for (int i = 0; i < 800; ++i)
        text += "+1";
    // The statement runs in a child process, so the changed placement does not reach other tests.
    // EXPECT_EXIT matches its pattern against standard error only, so standard output is
    // redirected there first.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            SetExpressionPlace(PlaceFixedBlock);
            Compile(text);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "Expression overflows fixed symbol block");
}

// A pushed text that ReadExpressionOption reads from, as a command line would give it.
void PushLine(const std::string& line) {
    // The semicolon ends the command, so even an empty line gives the reader a token to stop at.
    text_type text = StringToText(line + " ;");
    // A failed assertion here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(PushInputSource(SourceMacro));
    InputState.top->text = text;
    // The cursor is set to the start of the new text, and the token and current character are
    // cleared, so nothing scanned earlier is taken for part of this line.
    InputState.cursor = text_cursor{text, 0};
    tokenBuffer = token_type{};
    Scanner.current = ' ';
}

TEST_F(ExpressionCompiler, QuotedTextAfterTheExpressionIsTheSecondResult) {
    struct quoted_case {
        std::uint8_t command;
        bool taken;
    };
    // SERIES takes a quoted text that follows the expression; GRAPH, ADD and METRIC do not.
    for (const quoted_case c : {quoted_case{CmdSERIES, true}, quoted_case{CmdGRAPH, false},
                                quoted_case{CmdADD, false}, quoted_case{CmdMETRIC, false}}) {
        NextCommand();
        CommandLoop.current_code = c.command;
        PushLine("X * 2 'twice X'");
        expr_node_type* code = nullptr;
        text_type quoted = nullptr;
        ReadExpressionOption(MakeKey8("EXPR"), code, quoted, 0, 0);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(Describe(code), "X 2 * END");
        // A text that was taken is also used up, leaving no token waiting. Otherwise it stays in
        // tokenBuffer for the command to read.
        if (c.taken) {
            EXPECT_EQ(TextToString(quoted), "twice X");
            EXPECT_EQ(tokenBuffer.kind, TokNone);
        } else {
            EXPECT_EQ(quoted, nullptr);
            EXPECT_EQ(tokenBuffer.kind, TokQuoted);
        }
        // Removes the pushed line whether or not reading has already left it, and leaves sources
        // of other kinds alone.
        while (InputState.top != nullptr && InputState.kind == SourceMacro)
            PopInputSource();
    }
}

// An option with nothing before the semicolon reports NULL; one that begins with a token no
// expression can start with reports BADEXPRS.
TEST_F(ExpressionCompiler, AnEmptyOptionIsNullAndAnotherTokenIsNoExpression) {
    PushLine("");
    expr_node_type* code = nullptr;
    text_type quoted = nullptr;
    ReadExpressionOption(MakeKey8("EXPR"), code, quoted, 0, 0);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(FirstError(), "NULL");
    PopInputSource();

    NextCommand();
    PushLine("* X");
    ReadExpressionOption(MakeKey8("EXPR"), code, quoted, 0, 0);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(FirstError(), "BADEXPRS");
    PopInputSource();
}

TEST_F(ExpressionCompiler, CompilingATextLeavesTheScannerAsItWas) {
    // Stops the scanner halfway, with NEXT read and WORDS still to come, so that a compile
    // disturbing either the held token or the reading position is noticed.
    PushLine("NEXT WORDS");
    tokenBuffer.kind = TokNone;
    NextToken();
    ASSERT_EQ(tokenBuffer.kind, TokWord);
    const token_type before = tokenBuffer;
    const char current = Scanner.current;
    state_type* top = InputState.top;
    expr_node_type* code = Compile("A + B[-1]");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(tokenBuffer.kind, before.kind);
    EXPECT_EQ(tokenBuffer.word, before.word);
    EXPECT_EQ(Scanner.current, current);
    EXPECT_EQ(InputState.top, top);
    // Marks NEXT as used. The following token must be WORDS, which shows that the cursor was
    // restored too.
    tokenBuffer.kind = TokNone;
    NextToken();
    EXPECT_EQ(std::string(TrimName(tokenBuffer.word)), "WORDS");
}

// An expression held in a string compiles as the text of its characters does: a zero byte
// ends the text, and a text is cut at its longest.
TEST_F(ExpressionCompiler, AStringCompilesAsTheTextOfItsCharacters) {
    // The zero byte is appended as a character, because a zero inside a plain literal would end
    // the string there. For the same reason the two-character case below passes its length.
    const std::string zero_inside = std::string("A + B") + '\0' + " + C";
    // The blanks alone fill the longest text, so the cut falls before the + and only A is left.
    const std::string too_long = "A" + std::string(MaxTextLength, ' ') + "+ B";
    const std::string cases[] = {
        "X - Y * 2", "(K[-1] + I)",         "LOG(X",  "",           "   ", "X ! note", "'abc",
        zero_inside, std::string("\0A", 2), too_long, "A[1982] + B"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        NextCommand();
        // Some of these texts do not compile, so Describe is also given a null list. Result, error
        // and status are saved before NextCommand starts the second compile.
        const std::string from_text = Describe(Compile(text, 1, 2));
        const std::string text_error = FirstError();
        const int text_status = CommandStatus;
        NextCommand();
        expr_node_type* code = nullptr;
        CompileExpressionText(code, std::string_view(text), 1, 2);
        EXPECT_EQ(Describe(code), from_text);
        EXPECT_EQ(FirstError(), text_error);
        EXPECT_EQ(CommandStatus, text_status);
        // Checked against fixed results as well, since the two ways of compiling could agree and
        // both be wrong.
        if (text == zero_inside) {
            EXPECT_EQ(Describe(code), "A B + END");
        }
        if (text == too_long) {
            EXPECT_EQ(Describe(code), "A END");
        }
    }
}

}  // namespace
}  // namespace quorin
