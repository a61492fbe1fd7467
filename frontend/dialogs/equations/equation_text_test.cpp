// The equation text routines as tables of cases: transformations and their normalization
// formulas, the AR and MA arrows, the lag term parser, the settings readers and option
// writers, and the equation key file read back into a definition.
#include "frontend/dialogs/equations/equation_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin::frontend::dialogs {
namespace {

// The match runs from the last opening parenthesis to the first closing one. In "A(B)C(D)" these
// are at positions 5 and 3, so nothing lies between them and the result is empty, not B or D. The
// result also comes back upper-cased.
TEST(EquationText, InnermostArgumentAndObjectNames) {
    struct argument_case {
        const char* text;
        const char* innermost;
    };
    for (const argument_case& c :
         {argument_case{"DIFF(LOG(GDP))", "GDP"}, argument_case{" f(g(h)) ", "H"},
          argument_case{"GDP)", ""}, argument_case{"(GDP", ""}, argument_case{"A(B)C(D)", ""},
          argument_case{"gdp", "GDP"}, argument_case{"", ""}})
        EXPECT_EQ(InnermostArgument(c.text), c.innermost) << c.text;

    struct split_case {
        const char* name;
        const char* bank;
        const char* base;
        const char* version;
    };
    // The version starts after the first dot, so "gdp.a.b" gives base GDP and version A.B. A name
    // made only of blanks counts as empty.
    for (const split_case& c :
         {split_case{"mybank:gdp.v1", "MYBANK", "GDP", "V1"}, split_case{"gdp", "", "GDP", ""},
          split_case{"gdp.a.b", "", "GDP", "A.B"}, split_case{"b:x", "B", "X", ""},
          split_case{"  ", "", "", ""}}) {
        // The question marks show that all three outputs are overwritten, even for a name that has
        // no bank or version.
        std::string bank = "?", base = "?", version = "?";
        SplitObjectName(c.name, bank, base, version);
        EXPECT_EQ(bank, c.bank) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
    }
}

TEST(EquationText, TransformationsAndLagsCancelled) {
    // An empty answer is how a cancelled Lags dialog reports itself, so no window is needed here.
    const LagAsker cancelled = [](const std::string&) { return std::string(); };
    std::string asked;
    // Records the term it was handed, so the test can check what the dialog would show. The blanks
    // around its answer must be trimmed off by the caller.
    const LagAsker answered = [&asked](const std::string& term) {
        asked = term;
        return std::string(" GDP FROM 1 TO 4 ");
    };
    struct transform_case {
        const char* term;
        const char* word;
        const char* result;
    };
    // The new word replaces the old wrappers instead of nesting in them: "DIFF(LOG(GDP))" with ABS
    // becomes ABS(GDP). A cancelled LAGS keeps the whole "LOG(GDP)", not just its argument, and an
    // empty term stays empty instead of becoming "LOG()".
    for (const transform_case& c :
         {transform_case{"GDP FROM 1 TO 4", "PCH", "PCH(GDP)"},
          transform_case{"log(gdp)", "dlog", "DLOG(GDP)"},
          transform_case{"DIFF(LOG(GDP))", "ABS", "ABS(GDP)"},
          transform_case{"LOG(GDP)", "LAGS", "LOG(GDP)"}, transform_case{"", "LOG", ""}})
        EXPECT_EQ(ApplyTransformation(c.term, c.word, cancelled), c.result) << c.term << c.word;
    EXPECT_EQ(ApplyTransformation("gdp", "LAGS", answered), "GDP FROM 1 TO 4");
    EXPECT_EQ(asked, "GDP");
    // Every word of the menu makes word(argument).
    for (const TransformationRow& row : Transformations) {
        // LAGS goes through the asker, and with the cancelled one the term would come back bare,
        // without a word around it.
        if (std::string(row.word) == "LAGS") continue;
        EXPECT_EQ(ApplyTransformation("cons", row.word, cancelled),
                  std::string(row.word) + "(CONS)");
    }
}

TEST(EquationText, NormalizationFormulas) {
    struct formula_case {
        const char* dependent;
        const char* formula;
    };
    // The formula takes the base name only: "DIFF(MYBANK:GDP.V1)" drops bank and version and puts
    // GDP for both the left side and "#". Nested transformations, words with a null formula, a
    // bare name and an empty argument all give no formula. The escaped question mark keeps older
    // compilers from reading the sequence as a trigraph for a closing bracket; the text itself
    // holds two plain question marks.
    for (const formula_case& c : {formula_case{"DIFF(MYBANK:GDP.V1)", "GDP=(?\?) + GDP.1"},
                                  formula_case{"log(gdp)", "GDP=EXP(?\?)"},
                                  formula_case{"DLOG(GDP)", "GDP=EXP(?\?) * GDP.1"},
                                  formula_case{"EXP(GDP)", "GDP=LOG(?\?)"},
                                  formula_case{"PCH(GDP)", "GDP=(1 + (?\?) / 100) * GDP.1"},
                                  formula_case{"LOG(DIFF(GDP))", ""}, formula_case{"CAR(GDP)", ""},
                                  formula_case{"GDP", ""}, formula_case{"LOG()", ""}}) {
        // A copy is needed because the routine takes a non-const reference and rewrites its
        // argument.
        std::string text = c.dependent;
        EXPECT_EQ(BuildNormalizeFormula(text), c.formula) << c.dependent;
    }
    std::string text = "  log(mybank:cons) ";
    EXPECT_EQ(BuildNormalizeFormula(text), "CONS=EXP(?\?)");
    EXPECT_EQ(text, "LOG(MYBANK:CONS)") << "the argument comes back trimmed and upper-cased";
}

TEST(EquationText, ArAndMaArrows) {
    struct step_case {
        const char* text;
        const char* up;
        const char* down;
    };
    // Up appends the last number plus one, down drops the last term; a single number counts down
    // instead, so "5" gives "5,6" and "4". Up stops at 99. A trailing comma blocks up, and down
    // removes just that comma. "0,1" and "abc" step the same way as "0".
    for (const step_case& c :
         {step_case{"", "1", "0"}, step_case{"0", "1", "0"}, step_case{"1", "1,2", "0"},
          step_case{"1,2", "1,2,3", "1"}, step_case{"1,2,3", "1,2,3,4", "1,2"},
          step_case{"5", "5,6", "4"}, step_case{"3", "3,4", "2"}, step_case{"1,2,", "1,2,", "1,2"},
          step_case{"99", "99", "98"}, step_case{"0,1", "1", "0"}, step_case{"abc", "1", "0"}}) {
        EXPECT_EQ(StepTermListUp(c.text), c.up) << c.text;
        EXPECT_EQ(StepTermListDown(c.text), c.down) << c.text;
    }
}

TEST(EquationText, LagTermParser) {
    // The expected terms below are filled by position, so reordering the members of LagTerm, or
    // inserting one, shifts these values without necessarily failing to compile.
    struct lag_case {
        const char* text;
        LagTerm term;
    };
    // WEIGHT means two things: after SUM it fills SumWeight, otherwise ShapingWeight. A single lag
    // such as "GDP.4" sets both From and To to 4. TO is not picked up when it stands ahead of
    // FROM, so To stays at 1 in the last case.
    const lag_case cases[] = {
        {"GDP FROM 2 TO 6 DEGREE=3 FAR SUM=1 WEIGHT=.5",
         {"GDP", "2", "6", "3", false, true, "", "1", ".5"}},
        {"gdp from 1 to 4 degree=2 near weight=.5",
         {"GDP", "1", "4", "2", true, false, ".5", "", ""}},
        {"GDP.4", {"GDP", "4", "4", "", false, false, "", "", ""}},
        {"GDP(-12)", {"-12", "12", "12", "", false, false, "", "", ""}},
        {"DLOG(GDP) FROM 1 TO 4", {"GDP", "1", "4", "", false, false, "", "", ""}},
        {"GDP FROM 1 TO 1 SUM=1 WEIGHT=2", {"GDP", "1", "1", "", false, false, "", "1", "2"}},
        {"X[2] NEAR FAR", {"X", "1", "1", "", true, true, "", "", ""}},
        {"GDP TO 3 FROM 2", {"GDP", "2", "1", "", false, false, "", "", ""}},
    };
    for (const lag_case& c : cases) {
        LagTerm t;
        // Left-over text shows that the parser resets the term first; the cases without DEGREE
        // expect it empty.
        t.Degree = "left over";
        ParseLagTerm(c.text, t);
        EXPECT_EQ(t.Name, c.term.Name) << c.text;
        EXPECT_EQ(t.From, c.term.From) << c.text;
        EXPECT_EQ(t.To, c.term.To) << c.text;
        EXPECT_EQ(t.Degree, c.term.Degree) << c.text;
        EXPECT_EQ(t.Near, c.term.Near) << c.text;
        EXPECT_EQ(t.Far, c.term.Far) << c.text;
        EXPECT_EQ(t.ShapingWeight, c.term.ShapingWeight) << c.text;
        EXPECT_EQ(t.Sum, c.term.Sum) << c.text;
        EXPECT_EQ(t.SumWeight, c.term.SumWeight) << c.text;
    }
    // Blanks alone count as an empty text, so even the reset is skipped.
    LagTerm untouched;
    untouched.Name = "KEEP";
    ParseLagTerm("  ", untouched);
    EXPECT_EQ(untouched.Name, "KEEP");
}

TEST(EquationText, SettingsReadersLeaveWhatTheListDoesNotReach) {
    EquationSettings e;
    e.Trend = true;
    // Fields are matched by position, in the order the members are declared, and texts are
    // upper-cased.
    EXPECT_TRUE(ParseEquationSettings("1;0;1;null;eq1;", e));
    EXPECT_TRUE(e.Constant);
    EXPECT_FALSE(e.Seasonal);
    EXPECT_TRUE(e.AutoFit);
    EXPECT_EQ(e.Version, "NULL");
    EXPECT_EQ(e.Name, "EQ1");
    EXPECT_FALSE(e.Trend) << "the list clears the trend";
    EquationSettings short_list;
    short_list.Name = "OLD";
    // Two fields reach only Constant and Seasonal, so the name keeps its old value.
    EXPECT_TRUE(ParseEquationSettings("2;1", short_list));
    EXPECT_FALSE(short_list.Constant) << "a flag is set only by 1";
    EXPECT_TRUE(short_list.Seasonal);
    EXPECT_EQ(short_list.Name, "OLD");
    EquationSettings none;
    none.Trend = true;
    EXPECT_FALSE(ParseEquationSettings("", none));
    EXPECT_TRUE(none.Trend);

    FitSettings f;
    // Eighteen fields fill the eighteen members; the nineteenth, "extra", is ignored.
    EXPECT_TRUE(ParseFitSettings("0;NULL;null;4;100;6;0;0.001;1;0;12x;1;1;0;0;0;0;1;extra", f));
    EXPECT_EQ(f.Endo, "NULL");
    EXPECT_EQ(f.Retain, 4);
    EXPECT_EQ(f.Limit, 100);
    EXPECT_EQ(f.Backtrack, 12) << "the number at the start of the field";
    EXPECT_FLOAT_EQ(f.DeltaRho, 0.001f);
    EXPECT_TRUE(f.AutoShow);
    EXPECT_TRUE(f.VCoeffs);
    EXPECT_EQ(BuildFitOptions(f),
              "OLS=NO ENDO=NULL WEIGHT=NULL RETAIN=4 LIMIT=100 ACCURACY=6 TOLERATE=0 "
              "DELTARHO=.001 AUTOSHOW=YES TRACE=NO BACKTRACK=12 LASTFIT=YES SERIES=YES "
              "STATS=NO COEFFS=NO COVAR=NO VSERIES=NO VCOEFFS=YES");

    NonlinearSettings n;
    // The empty twelfth field still holds its place. Without it the 0 meant for ConstLam would
    // land in MaxLam and all later fields would shift.
    EXPECT_TRUE(ParseNonlinearSettings("1;0;0;0;0;0;0;.001;1e-6;0;10;;0;.01;1;0", n));
    EXPECT_EQ(n.MaxLam, "");
    EXPECT_EQ(n.JRatio, "1E-6");
    // Set by hand because the parser has no session; ReadNonlinearSettings asks the engine for
    // this value.
    n.MaxLam = "1000";
    EXPECT_EQ(BuildNonlinearOptions(n),
              "TRACE=YES COEFFS=NO SHOWLAM=NO SHOWSSQ=NO SHOWMISS=NO SHOWJAC=NO SHOWSOL=NO "
              "CONVERGE=.001 JRATIO=1E-6 JMIN=0 NU=10 MAXLAM=1000 CONSTLAM=NO STARTLAM=.01 "
              "TRANSTAT=YES PW=NO");

    // An empty value is left out: the engine refuses a token without one and keeps its own.
    n.MaxLam.clear();
    EXPECT_EQ(BuildNonlinearOptions(n).find("MAXLAM"), std::string::npos);

    VarSettings v;
    // The empty fourth field is MeanPriorMatrix, which puts the 2 in DecayMethod.
    EXPECT_TRUE(ParseVarSettings("1;.2;1;;2", v));
    EXPECT_TRUE(v.Bayesian);
    EXPECT_EQ(v.DecayMethod, "2");
    AutoBJSettings a;
    EXPECT_TRUE(ParseAutoBJSettings("1;0;12;95;0;1;0;F;1;AB;1", a));
    EXPECT_EQ(a.Forecasts, 12);
    EXPECT_EQ(a.Confidence, 95);
    EXPECT_EQ(a.Prefix, "AB");
    EXPECT_TRUE(a.PlotAcf);
}

TEST(EquationText, EquationOptionsNeverFitAutomatically) {
    EquationSettings s;
    s.Constant = true;
    s.AutoFit = true;
    s.Version = "null";
    EXPECT_EQ(BuildEquationOptions(s), "CONSTANT=YES SEASONAL=NO AUTOFIT=NO VERSION=NULL");
}

TEST(EquationText, ShortestDecimals) {
    EXPECT_EQ(ShortestDecimal(0.5), ".5");
    EXPECT_EQ(ShortestDecimal(-0.25), "-.25");
    EXPECT_EQ(ShortestDecimal(1.5), "1.5");
    EXPECT_EQ(ShortestDecimal(2.0), "2");
    // The float overload matters: widened to double, 0.001f would print as .0010000000474974513.
    EXPECT_EQ(ShortestDecimal(0.001f), ".001");
    EXPECT_TRUE(IsNumberText(" -1.5e3 "));
    EXPECT_FALSE(IsNumberText("M"));
    EXPECT_FALSE(IsNumberText("1.2.3"));
    EXPECT_EQ(LeadingWhole("12x"), 12);
    // Hexadecimal is not recognised, so reading stops at the x and leaves 0.
    EXPECT_EQ(LeadingWhole("0x1A"), 0);
}

// RHS3 covers lags 0 to 2 and so carries three coefficients in one comma-separated value.
constexpr const char* FittedDump =
    "[EQUATION]\r\n"
    "EQUATION=EQ1.NULL\r\n"
    "SERIES=CONS\r\n"
    "LABEL=Consumption (real)\r\n"
    "NORMALIZE=cons=exp(?\?)\r\n"
    "METHOD=2\r\n"
    "FREQUENCY=QUARTERLY\r\n"
    "NOBS=76\r\n"
    "PERIOD1=1980Q1\r\n"
    "PERIOD2=1998Q4\r\n"
    "CONSTANT=1\r\n"
    "SEASONAL=0\r\n"
    "AR=1\r\n"
    "MA=\r\n"
    "LHS=log(cons)\r\n"
    "NRHS=3\r\n"
    "RHS1=log(inc)\r\n"
    "RHS2=\r\n"
    "RHS3=GDP FROM 0 TO 2\r\n"
    "COEFF_RHS1=1.5\r\n"
    "COEFF_RHS2=MISSING\r\n"
    "COEFF_RHS3=0.25,-1.25,3\r\n"
    "COEFF_CONSTANT=-0.1\r\n"
    "COEFF_SEASONAL=\r\n"
    "COEFF_AR=0.5\r\n"
    "COEFF_MA=\r\n";

TEST(EquationText, EquationDumpReadBack) {
    EquationDefinition d;
    // Terms would be added behind this text if the list did not start afresh.
    d.RhsList = "stale";
    ParseEquationDump(FittedDump, d);
    EXPECT_EQ(d.Name, "EQ1.NULL");
    EXPECT_EQ(d.Label, "Consumption (real)") << "the label as written";
    EXPECT_EQ(d.Normalize, "CONS=EXP(?\?)");
    EXPECT_EQ(d.Method, 2);
    EXPECT_EQ(d.Nobs, 76);
    EXPECT_EQ(d.Period1, "1980Q1");
    EXPECT_TRUE(d.Constant);
    EXPECT_EQ(d.Lhs, "LOG(CONS)");
    EXPECT_EQ(d.RhsList, "LOG(INC);;GDP FROM 0 TO 2") << "an empty term leaves an empty field";
    // Coefficients are flattened across the terms, 1 + 1 + 3 values with five decimals each, and
    // MISSING becomes M.
    EXPECT_EQ(d.RhsCoefficients,
              (std::vector<std::string>{"1.50000", "M", "0.25000", "-1.25000", "3.00000"}));
    EXPECT_EQ(d.ConstantCoefficient, "-0.10000");
    EXPECT_TRUE(d.SeasonalCoefficients.empty());
    EXPECT_EQ(d.ArCoefficients, (std::vector<std::string>{"0.50000"}));
    // Five right-side values, the constant and one AR term; the empty SEASONAL and MA add none.
    EXPECT_EQ(d.CoefficientCount, 7);

    // Not fit (0) and identities (1): every coefficient is M, whatever the file holds.
    for (const char* method : {"0", "1"}) {
        std::string text = FittedDump;
        text.replace(text.find("METHOD=2"), 8, std::string("METHOD=") + method);
        EquationDefinition m;
        ParseEquationDump(text, m);
        EXPECT_EQ(m.RhsCoefficients, std::vector<std::string>(5, "M")) << method;
        EXPECT_EQ(m.ConstantCoefficient, "M");
        // The values are masked but still counted, so the total matches the fitted case.
        EXPECT_EQ(m.CoefficientCount, 7);
    }
    // Keys in another order, missing keys, and another section around them.
    EquationDefinition o;
    // The NRHS=9 of the other section must not leak in, and METHOD may follow the terms. Line ends
    // without a carriage return are accepted too.
    ParseEquationDump("[OTHER]\nNRHS=9\n[EQUATION]\nNRHS=1\nRHS1=x\nMETHOD=3\nCOEFF_RHS1=2\n", o);
    EXPECT_EQ(o.RhsList, "X");
    EXPECT_EQ(o.RhsCoefficients, (std::vector<std::string>{"2.00000"}));
    EXPECT_EQ(o.Nobs, 0);
    EXPECT_EQ(o.Name, "");
}

TEST(EquationText, DumpPathTakesEightCharactersLowerCased) {
    ServerSession session;
    // Only the name is lower-cased, the folder keeps its case. A slash is added just when the
    // folder lacks one, as the second folder shows.
    session.folder = "/Data/Work";
    EXPECT_EQ(EquationDumpPath(session, "GDPEQUATION"), "/Data/Work/gdpequat.ini");
    session.folder = "/data/";
    EXPECT_EQ(EquationDumpPath(session, "eq1"), "/data/eq1.ini");
}

}  // namespace
}  // namespace quorin::frontend::dialogs
