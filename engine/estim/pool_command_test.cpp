// POOL end to end on Grunfeld's investment data (gretl-data misc/grunfeld.gdt, the values
// as stored there): the pooled coefficients and standard errors read back from the matrices
// stored on the bank against gretl's pooled least squares and R's plm pooling model
// (tools/peers/pool_reference.inp, tools/peers/pool_reference.R); the list items, the coefficient
// layouts and the faults of the command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estim/fit_test_util.h"
#include "estim/pool_command.h"
#include "estim/pool_test_util.h"
#include "kernel/machine.h"

namespace quorin {
namespace {

using fixture::Grunfeld;

// The firms' series I1..I10, V1..V10 and K1..K10 and the lists that name them.
std::string GrunfeldCommands(const std::string& period = "SET PERIOD 1935 1954;\n") {
    std::string out = period;
    const std::pair<const char*, const char*> series[] = {
        {"invest", "I"}, {"value", "V"}, {"kstock", "K"}};
    for (const auto& [kind, prefix] : series) {
        std::string list = std::string("LIST ") + (prefix[0] == 'I' ? "FIRMS" : kind) + " = ";
        for (int firm = 1; firm <= 10; ++firm) {
            const std::string name = prefix + std::to_string(firm);
            out += "SERIES " + name + " = ";
            const std::vector<std::string>& values = Grunfeld().data.at(kind).at(firm);
            for (std::size_t i = 0; i < values.size(); ++i)
                out += (i == 0 ? "" : ", ") + values[i];
            out += ";\n";
            list += (firm == 1 ? "" : ", ") + name;
        }
        out += list + ";\n";
    }
    return out;
}

class PoolGrunfeld : public fixture::FitSession {
  protected:
    // The pooled coefficients and standard errors of name against a reference figure.
    void ExpectPooled(const std::string& name, const std::string& source, double tolerance) {
        SCOPED_TRACE(source);
        const fixture::ReadMatrix b = Matrix(name, "COEFF");
        const fixture::ReadMatrix t = Matrix(name, "T_VALUE");
        const std::vector<double>& want_b = Grunfeld().figures.at(source).at("common b");
        const std::vector<double>& want_se = Grunfeld().figures.at(source).at("common se");
        ASSERT_EQ(b.rows, static_cast<std::int32_t>(want_b.size()));
        ASSERT_EQ(t.rows, b.rows);
        for (std::int32_t i = 1; i <= b.rows; ++i) {
            const double coefficient = b.At(i, 1);
            const double se = std::fabs(coefficient / t.At(i, 1));
            const std::size_t at = static_cast<std::size_t>(i - 1);
            EXPECT_NEAR(coefficient, want_b[at], 1e-8 * std::fabs(want_b[at])) << i;
            EXPECT_NEAR(se, want_se[at], tolerance * want_se[at]) << i;
        }
    }
};

TEST_F(PoolGrunfeld, CommonCoefficientsAgreeWithGretlAndPlm) {
    const std::string out =
        Run(GrunfeldCommands() +
            "POOL <COEFFS YES STATS YES> GRUN FIRMS = VALUE, KSTOCK, CONSTANT;\n"
            "TELL '#(FROM EQUATION I3 METHOD)';\n"
            "STOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    ExpectPooled("GRUN", "gretl", 1e-8);
    ExpectPooled("GRUN", "plm", 1e-8);
    // The sum of squares of the pooled statistics matrix.
    const fixture::ReadMatrix stats = Matrix("GRUN", "STATS");
    ASSERT_TRUE(stats.ok);
    const double ssr = Grunfeld().figures.at("gretl").at("common ssr")[0];
    bool found = false;
    for (double v : stats.values)
        found = found || std::fabs(v - ssr) < 1e-8 * ssr;
    EXPECT_TRUE(found) << out;
    // Every firm stores its equation, its series and the common coefficients.
    const fixture::ReadMatrix firm = Matrix("I3", "COEFF");
    const fixture::ReadMatrix pooled = Matrix("GRUN", "COEFF");
    ASSERT_EQ(firm.values, pooled.values);
    const fixture::ReadSeries residual = Series("I3", "RESIDUAL");
    const fixture::ReadSeries predicted = Series("I3", "PREDICT");
    ASSERT_TRUE(residual.ok);
    ASSERT_EQ(residual.values.size(), 20U);
    ASSERT_EQ(predicted.values.size(), 20U);
    for (std::size_t i = 0; i < 20; ++i) {
        const double invest = std::stod(Grunfeld().data.at("invest").at(3)[i]);
        EXPECT_NEAR(residual.values[i] + predicted.values[i], invest, 1e-9 * invest) << i;
    }
    EXPECT_NE(out.find("Pooled least squares"), std::string::npos) << out;
}

// The layouts of the coefficients: separate per firm, shared within groups, a normalized
// dependent variable, the lagged dependent variable and a polynomial lag, each against plain
// least squares on the design the pool builds (tools/peers/pool_reference.R).
TEST_F(PoolGrunfeld, LayoutsAgreeWithLeastSquaresOnTheirDesign) {
    struct layout_case {
        const char* figure;
        const char* command;
    };
    const layout_case cases[] = {
        {"multiple", "POOL <COEFFS YES> POOLED FIRMS = VALUE MULTIPLE, KSTOCK, CONSTANT MULTIPLE;"},
        {"groups", "POOL <COEFFS YES> POOLED FIRMS = VALUE, KSTOCK GROUPS SIZES, CONSTANT;"},
        {"normal",
         "POOL <COEFFS YES> POOLED FIRMS LOG(FIRMS) = VALUE, KSTOCK, CONSTANT "
         "NORMAL FIRMS = EXP(?"
         "?);"},
        {"lagged", "POOL <COEFFS YES> POOLED FIRMS = VALUE, FIRMS FROM 1 TO 1, CONSTANT;"},
        {"pdl", "POOL <COEFFS YES> POOLED FIRMS = VALUE FROM 0 TO 2 DEGREE 1, KSTOCK, CONSTANT;"},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.figure);
        const std::string out = Run(GrunfeldCommands() +
                                    "LIST SIZES = BIG, BIG, SMALL, SMALL, BIG, MID, MID, SMALL, "
                                    "BIG, MID;\n" +
                                    c.command + "\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        const fixture::ReadMatrix b = Matrix("POOLED", "COEFF");
        const fixture::ReadMatrix t = Matrix("POOLED", "T_VALUE");
        const std::vector<double>& want_b =
            Grunfeld().figures.at("plm").at(std::string(c.figure) + " b");
        const std::vector<double>& want_se =
            Grunfeld().figures.at("plm").at(std::string(c.figure) + " se");
        ASSERT_EQ(b.rows, static_cast<std::int32_t>(want_b.size())) << out;
        for (std::int32_t i = 1; i <= b.rows; ++i) {
            const std::size_t at = static_cast<std::size_t>(i - 1);
            EXPECT_NEAR(b.At(i, 1), want_b[at], 1e-8 * std::fabs(want_b[at])) << i;
            EXPECT_NEAR(std::fabs(b.At(i, 1) / t.At(i, 1)), want_se[at], 1e-8 * want_se[at]) << i;
        }
        const std::string figure = c.figure;
        if (figure == "multiple") {
            // The report shows each firm's own coefficient under its name.
            EXPECT_NE(out.find("(I10)"), std::string::npos) << out;
        } else if (figure == "groups") {
            // Firms 1 and 5 are both BIG: their equations hold the same kstock coefficient,
            // firm 3's (SMALL) another.
            const fixture::ReadMatrix first = Matrix("I1", "COEFF");
            const fixture::ReadMatrix fifth = Matrix("I5", "COEFF");
            const fixture::ReadMatrix third = Matrix("I3", "COEFF");
            EXPECT_EQ(first.At(2, 1), fifth.At(2, 1));
            EXPECT_NE(first.At(2, 1), third.At(2, 1));
        } else if (figure == "normal") {
            // The level comes back through the normalization.
            const fixture::ReadSeries level = Series("I3", "NORMALIZE");
            const std::vector<double>& want = Grunfeld().figures.at("plm").at("normal firm3");
            ASSERT_EQ(level.values.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_NEAR(level.values[i], want[i], 1e-8 * want[i]) << i;
        } else if (figure == "lagged") {
            // The first year of every firm goes to the lag.
            EXPECT_EQ(Series("I3", "RESIDUAL").values.size(), 19U);
        } else {
            // The lag coefficients lie on a line.
            EXPECT_NEAR(b.At(1, 1) - 2 * b.At(2, 1) + b.At(3, 1), 0.0, 1e-12);
        }
    }
}

// The pooled AR(1) iteration with and without Prais-Winsten's first observation, against an
// R script that runs the same passes (tools/peers/pool_reference.R). With PW the first year of
// every firm stays, scaled by the root of 1 - rho^2 in every column, the constant's too.
TEST_F(PoolGrunfeld, ArIterationAgreesWithTheSamePassesInR) {
    struct ar_case {
        const char* figure;
        const char* setting;
        std::size_t residuals;  // per firm
    };
    const ar_case cases[] = {
        {"ar1", "SET NONLINEAR PW NO;\n", 19},
        {"ar1pw", "SET NONLINEAR PW YES;\n", 19},
    };
    for (const ar_case& c : cases) {
        SCOPED_TRACE(c.figure);
        const std::string out =
            Run(GrunfeldCommands() + c.setting +
                "POOL <COEFFS YES> POOLED FIRMS = VALUE, KSTOCK, CONSTANT AR FROM 1 TO 1;\n"
                "TELL 'method #(FROM EQUATION I3 METHOD)';\nSTOP;\n");
        ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
        EXPECT_NE(out.find("The pooled autoregressive iteration starts"), std::string::npos) << out;
        const fixture::ReadMatrix b = Matrix("POOLED", "COEFF");
        const fixture::ReadMatrix t = Matrix("POOLED", "T_VALUE");
        const std::vector<double>& want_b =
            Grunfeld().figures.at("plm").at(std::string(c.figure) + " b");
        const std::vector<double>& want_se =
            Grunfeld().figures.at("plm").at(std::string(c.figure) + " se");
        ASSERT_EQ(b.rows, 4) << out;
        for (std::int32_t i = 1; i <= b.rows; ++i) {
            const std::size_t at = static_cast<std::size_t>(i - 1);
            EXPECT_NEAR(b.At(i, 1), want_b[at], 1e-8 * std::fabs(want_b[at])) << i;
            EXPECT_NEAR(std::fabs(b.At(i, 1) / t.At(i, 1)), want_se[at], 1e-8 * want_se[at]) << i;
        }
        EXPECT_EQ(Series("I3", "RESIDUAL").values.size(), c.residuals);
    }
}

// The console's output, kept; the user asks for a break as soon as the text shown holds
// the marker, as one who presses the key on seeing it.
struct break_output {
    std::string text;
    std::string marker;
    bool delivered = false;  // through the break handler, as the break service calls it
};

ssize_t WriteBreakOutput(void* cookie, const char* buffer, std::size_t size) {
    auto& out = *static_cast<break_output*>(cookie);
    const bool before = out.text.find(out.marker) != std::string::npos;
    out.text.append(buffer, size);
    if (!before && out.text.find(out.marker) != std::string::npos) {
        if (out.delivered)
            handlerBreak();
        else
            BreakFlag.store(1);
    }
    return static_cast<ssize_t>(size);
}

std::string RunWithBreak(std::string input, std::string marker, bool delivered = false) {
    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    break_output shown{"", std::move(marker), delivered};
    cookie_io_functions_t functions{};
    functions.write = WriteBreakOutput;
    std::FILE* out = fopencookie(&shown, "w", functions);
    std::setvbuf(out, nullptr, _IONBF, 0);
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    ClientConsole.input = in;
    ClientConsole.output = out;
    StartAllUnits();
    RunCommandLoop();
    StopAllUnits();
    std::fclose(out);
    std::fclose(in);
    ClientConsole.input = stdin;
    ClientConsole.output = stdout;
    return shown.text;
}

// A break asked for while POOL runs stops the AR iteration after the pass under way: the
// coefficients of that pass are stored, the break is cleared and the session goes on.
TEST_F(PoolGrunfeld, ABreakStopsTheArIterationAfterThePassUnderWay) {
    ASSERT_EQ(Run(GrunfeldCommands() + "SET NONLINEAR PW NO;\nSTOP;\n").find(" ** "),
              std::string::npos);
    const std::string out = RunWithBreak(
        "POOL <COEFFS YES> POOLED FIRMS = VALUE, KSTOCK, CONSTANT AR FROM 1 TO 1;\n"
        "TELL 'after the break';\nSTOP;\n",
        "iteration starts");
    EXPECT_EQ(BreakFlag.load(), 0);
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    EXPECT_NE(out.find("Interrupted; the coefficients of the last pass stand"), std::string::npos)
        << out;
    EXPECT_NE(out.find("after the break"), std::string::npos) << out;
    // One pass does not reach the converged AR coefficient, but its coefficients stand.
    const fixture::ReadMatrix b = Matrix("POOLED", "COEFF");
    ASSERT_EQ(b.rows, 4) << out;
    const std::vector<double>& converged = Grunfeld().figures.at("plm").at("ar1 b");
    EXPECT_GT(std::fabs(b.At(4, 1) - converged[3]), 1e-6 * std::fabs(converged[3]));
    EXPECT_EQ(Series("I3", "RESIDUAL").values.size(), 19U);
}

// POOL honours the break and clears it, but the loop that runs POOL stops all the same: the
// pass's coefficients stand and the loop's next command never runs.
TEST_F(PoolGrunfeld, ABreakHonouredByPoolStillStopsTheLoopRunningIt) {
    ASSERT_EQ(Run(GrunfeldCommands() + "SET NONLINEAR PW NO;\nSTOP;\n").find(" ** "),
              std::string::npos);
    const std::string out = RunWithBreak(
        "FOR K = 1 TO 3;\n"
        "  POOL <COEFFS YES> POOLED FIRMS = VALUE, KSTOCK, CONSTANT AR FROM 1 TO 1;\n"
        "  TELL 'pool #K done';\nEND;\nTELL 'after the loop';\nSTOP;\n",
        "iteration starts", true);
    EXPECT_EQ(BreakFlag.load(), 0);
    EXPECT_NE(out.find("Interrupted; the coefficients of the last pass stand"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("pool 1 done"), std::string::npos) << out;
    EXPECT_NE(out.find(" ** Stopped by a break"), std::string::npos) << out;
    EXPECT_NE(out.find("after the loop"), std::string::npos) << out;
    EXPECT_EQ(Matrix("POOLED", "COEFF").rows, 4) << out;
}

// Seasonal dummies beside the constant, the twenty years read as quarters: the other
// coefficients, their standard errors and the sum of squares do not depend on the quarter
// the dummies leave out, so they match R's quarter factor.
TEST_F(PoolGrunfeld, SeasonalDummiesAgreeWithAQuarterFactor) {
    const std::string out =
        Run(GrunfeldCommands("SET FREQ QUARTERLY;\nSET PERIOD 1935Q1 1939Q4;\n") +
            "POOL <COEFFS YES STATS YES> POOLED FIRMS = VALUE, KSTOCK, SEASONAL, CONSTANT;\n"
            "STOP;\n");
    ASSERT_EQ(out.find(" ** "), std::string::npos) << out;
    const fixture::ReadMatrix b = Matrix("POOLED", "COEFF");
    const fixture::ReadMatrix t = Matrix("POOLED", "T_VALUE");
    ASSERT_EQ(b.rows, 6) << out;
    const std::vector<double>& want_b = Grunfeld().figures.at("plm").at("seasonal b");
    const std::vector<double>& want_se = Grunfeld().figures.at("plm").at("seasonal se");
    for (std::int32_t i = 1; i <= 2; ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1);
        EXPECT_NEAR(b.At(i, 1), want_b[at], 1e-8 * std::fabs(want_b[at])) << i;
        EXPECT_NEAR(std::fabs(b.At(i, 1) / t.At(i, 1)), want_se[at], 1e-8 * want_se[at]) << i;
    }
    const double ssr = Grunfeld().figures.at("plm").at("seasonal ssr")[0];
    bool found = false;
    for (double v : Matrix("POOLED", "STATS").values)
        found = found || std::fabs(v - ssr) < 1e-8 * ssr;
    EXPECT_TRUE(found) << out;
}

// More AR lags than the iteration keeps for a group are refused before anything is
// estimated or stored.
TEST_F(PoolGrunfeld, MoreThanTwentyFourArLagsAreRefused) {
    const std::string out =
        Run(GrunfeldCommands() +
            "POOL <COEFFS YES> POOLED FIRMS = VALUE, CONSTANT AR FROM 1 TO 25;\n"
            "POOL <COEFFS YES> LONG FIRMS = VALUE, CONSTANT AR FROM 1 TO 24;\n"
            "POOL <COEFFS YES> KEPT FIRMS = VALUE, CONSTANT AR FROM 1 TO 3;\nSTOP;\n");
    EXPECT_NE(out.find(" ** More than 24 autoregressive terms"), std::string::npos) << out;
    EXPECT_FALSE(Matrix("POOLED", "COEFF").ok);
    // Twenty-four lags are taken, but twenty years leave no complete row.
    EXPECT_NE(out.find(" ** "), out.rfind(" ** ")) << out;
    EXPECT_FALSE(Matrix("LONG", "COEFF").ok);
    // Three lags are estimated: value, the constant and the three AR coefficients.
    EXPECT_EQ(Matrix("KEPT", "COEFF").rows, 5) << out;
    EXPECT_EQ(Series("I1", "RESIDUAL").values.size(), 17U) << out;
}

TEST(PoolLists, ItemsAreSeparatedByCommasAndQuotesEncloseThem) {
    struct list_case {
        const char* text;
        std::int32_t count;
        std::vector<std::string> items;
    };
    const list_case cases[] = {
        {"A,B,C", 3, {"A", "B", "C"}},
        {"'A,B',C", 2, {"A,B", "C"}},
        {"\"X 1\",'Y'", 2, {"X 1", "Y"}},
        {"A,,C", 3, {"A", "", "C"}},
        {"", 0, {}},
        {"ONE", 1, {"ONE"}},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CountPoolListItems(c.text), c.count);
        std::size_t cursor = 0;
        for (const std::string& item : c.items)
            EXPECT_EQ(NextListItem(c.text, cursor), item);
    }
}

TEST(PoolLists, CrossSectionNameStopsAtABlankAndAfterFifteenCharacters) {
    EXPECT_EQ(CrossSectionNameText("NORTH REGION"), "NORTH");
    EXPECT_EQ(CrossSectionNameText("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(CrossSectionNameText(" LEADING"), "");
}

}  // namespace
}  // namespace quorin
