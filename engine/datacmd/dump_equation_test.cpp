// The texts of equations in a dump, from records built here: the EQUATION, NORMALIZE and
// IMPOSE commands and the key section. That OBEY re-creates the equations from them is shown
// by the end-to-end script dump_equations.
#include "datacmd/dump_equation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// Compares the texts written for equation records built in memory with the exact strings expected.
// The fixture starts the units and a quarterly session, and WorkedExample supplies a complete
// record that the tests take and change in a few fields. Text and Keys run the command writer and
// the key section writer into a fresh dump state and return its buffer; KeyLine then picks single
// values out of the key section. Blanks, line ends and order belong to the expected strings, so a
// change of layout in the writers shows up here.
constexpr std::int32_t Quarterly = 200;
constexpr std::int32_t Annual = 100;

// The first term of an equation is its left side. An empty lag list there means no lagged
// dependent variable, while {1} makes the writers put "Y FROM 1 TO 1" first on the right.
equation_term Term(const char* name, std::vector<std::int16_t> lags) {
    equation_term t;
    t.plain = true;
    t.name = MakeName16(name);
    t.lags = std::move(lags);
    return t;
}

// With plain off the text stands in expression, and name keeps its default.
equation_term Expression(const char* text, std::vector<std::int16_t> lags) {
    equation_term t;
    t.plain = false;
    t.expression = text;
    t.lags = std::move(lags);
    return t;
}

class DumpEquationText : public ::testing::Test {
  protected:
    // SetUp runs before each test, so the annual frequency that KeySectionEdgeCases leaves behind
    // is quarterly again for the next one.
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::StartScannerUnits();
        fixture::StartCommandTables();
        SetFrequency(Quarterly);
    }
    // Y = X1 (lags 0 to 2) + X2 with a constant and AR 1, fitted, coefficients 1..6.
    static equation_text_type WorkedExample() {
        equation_text_type e;
        e.name = MakeName16("EQ1");
        e.version = MakeName16("Q");
        e.head.frequency = Quarterly;
        e.head.fit_status = 4;
        e.head.terms = {Term("Y", {}), Term("X1", {0, 1, 2}), Term("X2", {0})};
        e.head.constant = true;
        e.body.lhs_name = MakeName16("Y");
        e.body.ar_lags = {1};
        e.body.fit_status = 4;
        // Coefficients follow the order of the right side: 1, 2, 3 for lags 0 to 2 of X1, 4 for
        // X2, 5 for the constant and 6 for AR 1. A change to the terms or lags above needs a
        // matching list here.
        e.body.coefficients = {1, 2, 3, 4, 5, 6};
        return e;
    }
    static std::string Text(const equation_text_type& e) {
        dump_state_type state;
        WriteEquationText(state, e);
        return state.text;
    }
    static std::string Keys(const equation_text_type& e) {
        dump_state_type state;
        WriteEquationKeyText(state, e);
        return state.text;
    }
    static std::string KeyLine(const std::string& keys, const std::string& key) {
        // The newline in front keeps "AR" from matching inside "COEFF_AR=". The value starts two
        // past the key's length, for that newline and the "=". A missing key gives "<absent>",
        // which tells it apart from a key with an empty value.
        const std::size_t at = keys.find("\n" + key + "=");
        if (at == std::string::npos) return "<absent>";
        const std::size_t start = at + key.size() + 2;
        return keys.substr(start, keys.find('\n', start) - start);
    }
};

// The words and their order are those of the worked example; a line ends only where the
// reader takes the command up again on the next line.
TEST_F(DumpEquationText, WorkedExampleAsTheReaderTakesItBack) {
    // X1 has a run of lags and gets a FROM clause; X2 has lag 0 only and gets none. The blank
    // after each comma of IMPOSE is the sign place of the next number, not a separator.
    EXPECT_EQ(
        Text(WorkedExample()),
        "EQUATION<QUARTERLY CONSTANT ON SEASONAL OFF AUTOFIT OFF > EQ1.Q Y = X1 FROM 0 TO 2 ,\n"
        "X2 AR FROM 1 TO 1 ;\n"
        "\n"
        "IMPOSE <QUARTERLY >  1.00000E+0000, 2.00000E+0000, 3.00000E+0000, 4.00000E+0000,"
        " 5.00000E+0000, 6.00000E+0000;\n"
        "\n");
}

// The cases cover an exponent padded from three digits to four, a zero, and rounding that carries:
// 9.999996 rounds to 10.00000 at five decimals, so it has to come out as 1.00000 with the exponent
// raised to 1.
TEST_F(DumpEquationText, ExponentFormHasFourExponentDigitsAndASignPlace) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, " 1.00000E+0000"}, {-0.25, "-2.50000E-0001"},     {123456.7, " 1.23457E+0005"},
        {0.0, " 0.00000E+0000"}, {-1.5e-300, "-1.50000E-0300"}, {9.999996, " 1.00000E+0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExponentText14(c.value), c.text) << c.value;
        EXPECT_EQ(ExponentText14(c.value).size(), 14u);
    }
}

TEST_F(DumpEquationText, EdgeCasesOfTheCommandText) {
    // Only an AR part on the right.
    equation_text_type ar_only = WorkedExample();
    // With no term and no constant on the right the "=" disappears, and a comma separates the left
    // side from the AR clause. The single coefficient is then that of AR 1.
    ar_only.head.terms = {Term("Y", {})};
    ar_only.head.constant = false;
    ar_only.body.coefficients = {0.5};
    EXPECT_EQ(
        Text(ar_only),
        "EQUATION<QUARTERLY CONSTANT OFF SEASONAL OFF AUTOFIT OFF > EQ1.Q Y , AR FROM 1 TO 1 ;\n"
        "\n"
        "IMPOSE <QUARTERLY >  5.00000E-0001;\n"
        "\n");

    // A lagged dependent variable; a polynomial lag of degree 2 over 0..4 with a far end, one
    // weight for the end points and the sum, and lag 6 besides; lags 0 and 3; an NA
    // coefficient; AR and MA lags with gaps; a label long enough to go on to a second line.
    equation_text_type mixed = WorkedExample();
    // The command and the opening quote take 66 columns, so five letters and the "!" fill the line
    // to 72 and the other 65 letters go on the next one.
    mixed.label = std::string(70, 'L');
    // Lags 0 to 4 fall in the polynomial's range and are covered by its own FROM and TO. Lag 6
    // lies outside and must appear as a separate run after the polynomial clause.
    equation_term poly = Term("P", {0, 1, 2, 3, 4, 6});
    poly.polynomial = true;
    poly.from = 0;
    poly.to = 4;
    poly.degree = 2;
    poly.far_end = true;
    poly.end_weight = 0.5;
    poly.sum = 1.0;
    // Equal to end_weight, so WEIGHT is written once, before SUM.
    poly.sum_weight = 0.5;
    mixed.head.terms = {Term("Y", {1}), poly, Term("G", {0, 3})};
    mixed.head.constant = false;
    mixed.body.ar_lags = {1, 2, 4};
    mixed.body.ma_lags = {2};
    // Thirteen values: one for lag 1 of Y, six for P, two for G (the first of them NA, written as
    // MISSING), three for AR and one for MA. The negative last value fills its sign place, so no
    // blank follows the comma before it.
    mixed.body.coefficients = {0.5, 1, 2, 3, 4, 5, 6, NA, 8, 0.1, 0.2, 0.3, -0.4};
    EXPECT_EQ(Text(mixed),
              "EQUATION<QUARTERLY CONSTANT OFF SEASONAL OFF AUTOFIT OFF > EQ1.Q '" +
                  std::string(5, 'L') + "!\n" + std::string(65, 'L') +
                  "' Y = Y FROM 1 TO 1 ,\n"
                  "P FROM 0 TO 4 DEGREE 2 FAR WEIGHT  5.00000E-0001 SUM  1.00000E+0000 "
                  "FROM 6 TO 6 ,\n"
                  "G FROM 0 TO 0 FROM 3 TO 3 AR FROM 1 TO 2 ARLAGS YES FROM 4 TO 4 MA MAFROM 2 "
                  "MATO 2 ;\n"
                  "\n"
                  "IMPOSE <QUARTERLY >  5.00000E-0001, 1.00000E+0000, 2.00000E+0000,"
                  " 3.00000E+0000, 4.00000E+0000, 5.00000E+0000, 6.00000E+0000, MISSING, 8.00000E+0000,"
                  " 1.00000E-0001, 2.00000E-0001, 3.00000E-0001,-4.00000E-0001;\n"
                  "\n");
    // A sum weight other than the end-point weight is written after the sum.
    poly.sum_weight = 2.0;
    // Called directly, the term writer ends with a blank and adds neither a comma nor a line end;
    // those come from the command around it.
    dump_state_type state;
    DumpEquationTerm(state, poly);
    EXPECT_EQ(state.text,
              "P FROM 0 TO 4 DEGREE 2 FAR WEIGHT  5.00000E-0001 SUM  1.00000E+0000 WEIGHT "
              " 2.00000E+0000 FROM 6 TO 6 ");
}

// Fit status 0 and 1 suppress IMPOSE even though coefficients are present, while 2 and 3 let it
// through. A lone coefficient of exactly 1 is left out too, but a lone 2 is written.
TEST_F(DumpEquationText, NoImposeWithoutFittedCoefficientsOrForASingleUnitOne) {
    const struct {
        std::int16_t status;
        std::vector<double> coefficients;
        bool single_term;
        bool impose;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6}, false, false},
        {1, {1, 2, 3, 4, 5, 6}, false, false},
        {2, {1, 2, 3, 4, 5, 6}, false, true},
        {3, {1, 2, 3, 4, 5, 6}, false, true},
        {3, {1.0}, true, false},
        {3, {2.0}, true, true},
    };
    for (const auto& c : cases) {
        equation_text_type e = WorkedExample();
        e.body.fit_status = c.status;
        e.body.coefficients = c.coefficients;
        // Dropping the constant and the AR part leaves one right-hand coefficient, matching the
        // one-element list of these cases.
        if (c.single_term) {
            e.head.terms = {Term("Y", {}), Term("X", {0})};
            e.head.constant = false;
            e.body.ar_lags.clear();
        }
        EXPECT_EQ(Text(e).find("IMPOSE") != std::string::npos, c.impose) << c.status;
    }
}

TEST_F(DumpEquationText, ExpressionsOnTheLeftAndNormalization) {
    equation_text_type e = WorkedExample();
    // The label is cut after "Spend" by the same 72 columns, and each inner double quote gets a
    // "~" in front.
    e.label = "Spending, \"real\"";
    e.head.terms = {Expression("Y/X", {}), Term("X", {0}), Expression("Z*2", {0, 1})};
    e.head.constant = false;
    e.body.ar_lags.clear();
    e.body.normalized = true;
    e.body.lhs_name = MakeName16("Y");
    e.body.normalization = "Y*X";
    // The record still holds the six coefficients of the worked example; status 0 is what keeps
    // IMPOSE out of the expected text.
    e.body.fit_status = 0;
    EXPECT_EQ(Text(e),
              "EQUATION<QUARTERLY CONSTANT OFF SEASONAL OFF AUTOFIT OFF > EQ1.Q "
              "'Spend!\n"
              "ing, ~\"real~\"' Y/X = X ,\n"
              "Z*2 FROM 0 TO 1 ;\n"
              "\n"
              "NORMALIZE <QUARTERLY > Y = Y*X;\n"
              "\n");
}

// Each refusal starts again from the accepted example, so only the one changed text can be the
// cause: ";" in an expression, "#" in the normalizing expression, a newline in the label.
TEST_F(DumpEquationText, TextsThatCannotStandInACommandAreRefused) {
    equation_text_type e = WorkedExample();
    EXPECT_TRUE(EquationTextCarried(e));
    e.head.terms[1] = Expression("X;DELETE Y", {0});
    EXPECT_FALSE(EquationTextCarried(e));
    e = WorkedExample();
    e.body.normalized = true;
    e.body.normalization = "Y # note";
    EXPECT_FALSE(EquationTextCarried(e));
    e = WorkedExample();
    e.label = "two\nlines";
    EXPECT_FALSE(EquationTextCarried(e));
}

TEST_F(DumpEquationText, KeySectionOfTheWorkedExample) {
    equation_text_type e = WorkedExample();
    // From the first quarter of 1980 to the last of 1989 there are 10 times 4 periods, the 40 of
    // NOBS.
    e.head.fit_first = DateToPeriod(MakeDate(1980, 1, 1), true);
    e.head.fit_last = DateToPeriod(MakeDate(1989, 12, 31), true);
    EXPECT_EQ(Keys(e),
              "[EQUATION]\n"
              "EQUATION=EQ1.Q\n"
              "SERIES=Y\n"
              "LABEL=\n"
              "NORMALIZE=\n"
              "METHOD=2\n"
              "FREQUENCY=QUARTERLY\n"
              "NOBS=40\n"
              "PERIOD1=80Q1\n"
              "PERIOD2=89Q4\n"
              "CONSTANT=1\n"
              "SEASONAL=0\n"
              "AR=1\n"
              "MA=\n"
              "LHS=Y\n"
              "NRHS=2\n"
              "RHS1=X1 FROM 0 TO 2\n"
              "RHS2=X2\n"
              "COEFF_RHS1=1.00000,2.00000,3.00000\n"
              "COEFF_RHS2=4.00000\n"
              "COEFF_CONSTANT=5.00000\n"
              "COEFF_SEASONAL=\n"
              "COEFF_AR=6.00000\n"
              "COEFF_MA=\n");
}

TEST_F(DumpEquationText, KeySectionEdgeCases) {
    // Never fitted: empty fit lines and METHOD 0; the method digit of every status.
    const struct {
        std::int16_t status;
        const char* method;
    } methods[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "2"}, {11, "2"}, {37, "2"}};
    for (const auto& m : methods) {
        equation_text_type e = WorkedExample();
        // Only the status in the body is changed and the head keeps 4, so the METHOD digit is
        // shown to follow the body.
        e.body.fit_status = m.status;
        // Only a fit leaves its range; the others hold the session period of their change.
        e.head.fit_first = m.method[0] == '2' ? 0 : 360;
        // Both ways to empty fit lines are covered: a fitted status whose range is 0, and an
        // unfitted status whose range is not.
        e.head.fit_last = m.method[0] == '2' ? 0 : 370;
        const std::string keys = Keys(e);
        EXPECT_EQ(KeyLine(keys, "METHOD"), m.method) << m.status;
        EXPECT_EQ(KeyLine(keys, "NOBS"), "");
        EXPECT_EQ(KeyLine(keys, "PERIOD1"), "");
        EXPECT_EQ(KeyLine(keys, "PERIOD2"), "");
    }
    // A lagged dependent variable, AR 1 and 4, seasonal dummies, a polynomial with weights,
    // a 15-character name, an NA coefficient.
    equation_text_type e = WorkedExample();
    e.name = MakeName16("ABCDEFGHIJKLMNO");
    equation_term poly = Term("P", {0, 1, 2, 3, 4, 6});
    poly.polynomial = true;
    poly.from = 0;
    poly.to = 4;
    poly.degree = 2;
    poly.near_end = true;
    poly.far_end = true;
    poly.end_weight = 1.0;
    poly.sum = -0.25;
    poly.sum_weight = 2.0;
    // The lagged dependent variable counts as a right-hand term: it becomes RHS1, P becomes RHS2,
    // and NRHS is 2.
    e.head.terms = {Term("Y", {1, 2}), poly};
    e.head.constant = true;
    e.head.seasonal = true;
    e.body.ar_lags = {1, 4};
    // Shared out in order: two values for Y, six for P, 7 for the constant, then NA, 8 and 9 for
    // three seasonal coefficients, then 10 and 0.1 for AR. NA leaves its place empty, so
    // COEFF_SEASONAL begins with a comma.
    e.body.coefficients = {0.5, -12.25, 1, 2, 3, 4, 5, 6, 7, NA, 8, 9, 10, 0.1, 0.2};
    const std::string keys = Keys(e);
    EXPECT_EQ(KeyLine(keys, "EQUATION"), "ABCDEFGHIJKLMNO.Q");
    EXPECT_EQ(KeyLine(keys, "LHS"), "Y");
    EXPECT_EQ(KeyLine(keys, "NRHS"), "2");
    EXPECT_EQ(KeyLine(keys, "RHS1"), "Y FROM 1 TO 2");
    EXPECT_EQ(KeyLine(keys, "RHS2"),
              "P FROM 0 TO 4 DEGREE 2 NEAR  FAR  WEIGHT  1.00000E+0000 SUM -2.50000E-0001 "
              "WEIGHT  2.00000E+0000 FROM 6 TO 6");
    EXPECT_EQ(KeyLine(keys, "AR"), "1,4");
    EXPECT_EQ(KeyLine(keys, "COEFF_RHS1"), "0.50000,-12.25000");
    EXPECT_EQ(KeyLine(keys, "COEFF_RHS2"), "1.00000,2.00000,3.00000,4.00000,5.00000,6.00000");
    EXPECT_EQ(KeyLine(keys, "COEFF_CONSTANT"), "7.00000");
    EXPECT_EQ(KeyLine(keys, "COEFF_SEASONAL"), ",8.00000,9.00000");
    EXPECT_EQ(KeyLine(keys, "COEFF_AR"), "10.00000,0.10000");
    EXPECT_EQ(KeyLine(keys, "COEFF_MA"), "");
    // Annual: no seasonal coefficients; key dates are years from 1900.
    SetFrequency(Annual);
    // The record's frequency must agree with the session's, and the periods below are computed
    // only after the switch. 2005 to 2010 then gives 105, 110 and 6 observations, and the seasonal
    // flag, still set, yields no coefficients.
    e.head.frequency = Annual;
    e.head.fit_first = DateToPeriod(MakeDate(2005, 1, 1), true);
    e.head.fit_last = DateToPeriod(MakeDate(2010, 1, 1), true);
    const std::string annual = Keys(e);
    EXPECT_EQ(KeyLine(annual, "COEFF_SEASONAL"), "");
    EXPECT_EQ(KeyLine(annual, "FREQUENCY"), "ANNUAL");
    EXPECT_EQ(KeyLine(annual, "PERIOD1"), "105");
    EXPECT_EQ(KeyLine(annual, "PERIOD2"), "110");
    EXPECT_EQ(KeyLine(annual, "NOBS"), "6");
}

}  // namespace
}  // namespace quorin
