// Equation terms read from command lines: lag ranges added to and removed from terms found by
// name or by the shape of their expression, polynomial-lag settings, AR and MA lag lists,
// the coefficient count against its limits, and the grids and their checks.
#include "estim/equation_terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/expression_test_util.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/syntax_objects_test_util.h"

namespace quorin {
namespace {

// Checks the lag-set helpers on their own, then drives the term readers through a fixture that
// feeds a console line, restarts the scanner and calls AddTermLags, ReadTermOption or ReadArmaLags
// directly. The fixture's term list starts with the dependent variable Y, so the first term a test
// adds sits at index 1. The coefficient count and the grid checks skip the command line and work
// on forms built by hand. Command status, errors and messages are engine-wide state, so the tables
// of cases reset what they look at before a case runs.
std::vector<std::int32_t> Lags(const lag_set_type& set) {
    std::vector<std::int32_t> lags;
    for (std::int32_t j = 0; j <= LagSetTop; ++j)
        if (LagIsSet(set, j)) lags.push_back(j);
    return lags;
}

TEST(LagSets, BitsListsAndBounds) {
    lag_set_type set{};
    // 104 and -1 lie just outside the set's range of 0 to 103; setting them must leave the set as
    // it was instead of touching a byte beside it.
    for (std::int32_t j : {0, 7, 8, 99, 100, 103, 104, -1})
        SetLag(set, j, true);
    EXPECT_EQ(Lags(set), (std::vector<std::int32_t>{0, 7, 8, 99, 100, 103}));
    // Lags 0 and 7 are the lowest and highest bits of byte 0, 1 + 128 = 0x81. Lag 8 already
    // belongs to byte 1, so it must not show here.
    EXPECT_EQ(set[0], 0x81);
    std::int32_t count = 0;
    std::array<std::uint8_t, LagListLength> list{};
    LagSetToList(set, count, list);
    ASSERT_EQ(count, 4);  // lags above 99 are never listed
    EXPECT_EQ(list[3], 99);
    SetLag(set, 7, false);
    EXPECT_FALSE(LagIsSet(set, 7));
    // Lag 200 would be bit 0 of byte 25 in an array of 13 bytes; the range check in LagIsSet
    // answers before the array is indexed.
    EXPECT_FALSE(LagIsSet(set, 200));
}

// NextLag finds the lowest set lag from any starting point, across the byte and word edges
// of the set, as a lag-by-lag search does.
TEST(LagSets, NextLagFindsWhatALagByLagSearchFinds) {
    const std::vector<std::vector<std::int32_t>> sets = {
        {},
        {0},
        {7, 8},
        {63},
        {64},
        {63, 64, 65},
        {103},
        {0, 99, 103},
        {1, 2, 3, 4, 5},
        {56, 57, 71, 72},
        {31, 32, 95, 96},
    };
    for (const std::vector<std::int32_t>& lags : sets) {
        lag_set_type set{};
        for (std::int32_t j : lags)
            SetLag(set, j, true);
        // The starting points run from -2 to 105, so starts below lag 0 and beyond the last lag
        // are tried as well as the ones inside the set.
        for (std::int32_t from = -2; from <= LagSetTop + 2; ++from) {
            // The expected lag comes from LagIsSet alone, one lag at a time, so a mistake in how
            // NextLag skips empty stretches cannot hide in the expectation. It stays -1 when no
            // lag from the starting point on is set.
            std::int32_t expected = -1;
            for (std::int32_t j = std::max(from, 0); j <= LagSetTop && expected < 0; ++j)
                if (LagIsSet(set, j)) expected = j;
            EXPECT_EQ(NextLag(set, from), expected)
                << "from " << from << " in a set of " << lags.size() << " lags";
        }
    }
    // 13 bytes of ones are exactly the 104 lags 0 to 103 with no spare bits, so a search from 104
    // has nothing left to read and must stop instead of going on into a fourteenth byte.
    lag_set_type full{};
    full.fill(0xff);
    EXPECT_EQ(NextLag(full, 103), 103);
    EXPECT_EQ(NextLag(full, 104), -1);  // past the highest lag
}

// Gives the CmdADD command its options and keeps one term list, so that a test can play several
// command lines against the same equation.
class EquationTerms : public fixture::ExpressionTest {
  protected:
    void SetUp() override {
        ExpressionTest::SetUp();
        // The key serves as both names of the option and, with a question mark, as its prompt; the
        // number passed by the caller is the minimum length. A test below relies on it by typing
        // SEAS for SEASONAL.
        auto named = [](std::string_view key, int minimum) {
            return fixture::SyntaxOption(key, key, minimum, std::string(key) + "?", 10);
        };
        syntax_.Give(
            CmdADD, {named("FROM", 2), named("TO", 2), named("DEGREE", 2), named("NEAR", 2),
                     named("FAR", 2), named("WEIGHT", 2), named("SUM", 2), named("MAFROM", 3),
                     named("MATO", 3), named("ARLAGS", 2), named("MALAGS", 2), named("VARIABLE", 3),
                     named("CONSTANT", 3), named("SEASONAL", 3),
                     fixture::SyntaxOption("RHSVBLE", "RHSVBLE", 0, "Term?", 10)});
        CommandLoop.current_code = CmdADD;
        ActivateCommandClass(CmdADD);
        // The dependent variable Y, lag 0.
        Feed("\n");
        // The key LHSVBLE makes AddTermLags skip the lag options, so the empty line fed just
        // before is enough and Y gets lag 0.
        Add("LHSVBLE", "Y");
        errors.clear();
    }
    // Starts a new command line. Setting CommandStatus back to 1 and emptying the token buffer
    // keep a failure or a leftover token of the previous line from reaching this one. The error
    // list is not cleared here, so a test that expects a second error has to clear it itself.
    void Feed(const std::string& line) {
        console_.Feed(line);
        InitScanner();
        tokenBuffer.kind = TokNone;
        CommandStatus = 1;
        CommandLoop.command_ended = 0;
    }
    // Adds (or drops) the term of text with the lags of the options on the line.
    std::int32_t Add(const char* key, const std::string& text, bool adding = true) {
        expr_node_type* code = Compile(text);
        std::int32_t index = -1;
        AddTermLags(MakeKey8(key), terms, text, code, adding, index);
        return index;
    }
    // The key is not LHSVBLE, so the lag options on the line are read. The return value is the
    // term's index in the list.
    std::int32_t Term(const std::string& line, const std::string& text, bool adding = true) {
        Feed(line + "\n");
        return Add("TERM", text, adding);
    }
    // The error list counts only once the command has failed. After a later line succeeds the
    // answer is empty again, even though an older error is still in the list.
    std::string Error() const { return CommandStatus == 1 ? "" : FirstError(); }

    std::vector<equation_term_type> terms;
    fixture::SyntaxObjects syntax_;
    fixture::ConsoleInput console_{false};
};

TEST_F(EquationTerms, NewTermsAreNamesUnlessTheirTextSaysOtherwise) {
    struct naming_case {
        const char* text;
        bool plain;
    };
    const std::vector<naming_case> cases = {
        {"gnp", true},
        {"ABCDEFGHIJKLMNO", true},    // 15 characters
        {"ABCDEFGHIJKLMNOP", false},  // 16 characters
        {"LOG(GNP)", false},
        {"B:GNP", false},
        {"GNP.V", false},
    };
    for (const naming_case& c : cases) {
        std::vector<equation_term_type> list;
        NewTerm(list, c.text, c.plain ? nullptr : Compile("LOG(GNP)"));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].plain_name != 0, c.plain) << c.text;
        // NewTerm sets neither lags nor a polynomial; both come later, when AddTermLags reads the
        // options.
        EXPECT_EQ(list[0].lags, lag_set_type{}) << c.text;
        EXPECT_EQ(list[0].pdl.flag, 0) << c.text;
    }
    std::vector<equation_term_type> list;
    NewTerm(list, "gnp", nullptr);
    EXPECT_EQ(std::string(TrimRightName(list[0].name)), "GNP");
}

// The edge cases of lag ranges, as lines of a command adding or dropping a term.
TEST_F(EquationTerms, LagRangesOfTerms) {
    // The steps of a case run in order on the same term list. A line that starts with "-" drops
    // lags instead of adding them, and an empty term means that the error alone is checked.
    struct lag_case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> steps;  // line, term text
        std::string term;                                        // whose lags are checked
        std::vector<std::int32_t> lags;
        const char* error;
    };
    // A lag inside the typed text is added to the range: X[-2] with FROM 0 TO 3 gives 0 + 2 to 3 +
    // 2, so lags 2 to 5. In the same way LOG(Z[-1]) with FROM 0 TO 1 is the term LOG(Z) at lags 1
    // and 2, which join the lag 0 it already had.
    const std::vector<lag_case> cases = {
        {"a lagged name shifts its range", {{"FROM 0 TO 3", "X[-2]"}}, "X", {2, 3, 4, 5}, ""},
        {"TO defaults to FROM", {{"FROM 4", "X"}}, "X", {4}, ""},
        {"no options is lag 0", {{"", "X"}}, "X", {0}, ""},
        {"an empty range adds nothing", {{"FROM 3 TO 1", "X"}}, "X", {}, ""},
        {"several pairs on one line", {{"FROM 1 TO 2 FROM 6", "X"}}, "X", {1, 2, 6}, ""},
        {"names match whatever their case", {{"FROM 1", "x"}, {"FROM 2", "X"}}, "X", {1, 2}, ""},
        {"expressions match with a shift",
         {{"FROM 0", "LOG(Z)"}, {"FROM 0 TO 1", "LOG(Z[-1])"}},
         "LOG(Z)",
         {0, 1, 2},
         ""},
        {"dropping a lag", {{"FROM 1 TO 3", "X"}, {"-FROM 2", "X"}}, "X", {1, 3}, ""},
        {"a lead is refused", {{"FROM 0", "X[+1]"}}, "", {}, "MINUSLAG"},
        {"dropping a lag the term lacks", {{"FROM 1", "X"}, {"-FROM 2", "X"}}, "", {}, "LAGBGONE"},
        {"dropping an unknown term", {{"-FROM 1", "W"}}, "", {}, "CANTFIND"},
        {"dropping the dependent variable", {{"-FROM 0", "Y"}}, "", {}, "DROPLHS"},
        {"a polynomial above the span", {{"FROM 0 TO 1 DEGREE 2", "X"}}, "", {}, "BADPOLY"},
        {"a lag above 99", {{"FROM 100", "X"}}, "", {}, "BADVALUE"},
    };
    for (const lag_case& c : cases) {
        // Cuts the list back to the dependent variable, so that terms of the previous case cannot
        // be found by this one.
        terms.resize(1);
        errors.clear();
        for (const auto& [line, text] : c.steps) {
            const bool dropping = !line.empty() && line[0] == '-';
            Term(dropping ? line.substr(1) : line, text, !dropping);
            // Another step would call Feed, which sets the status back to 1 and would hide the
            // error this case is about.
            if (CommandStatus == 0) break;
        }
        EXPECT_EQ(Error(), c.error) << c.what;
        if (c.term.empty()) continue;
        // A plain term is known by its name without the padding, an expression term by its text;
        // the field not in use does not identify the term.
        const auto found = std::find_if(terms.begin(), terms.end(), [&](const auto& t) {
            return (t.plain_name ? std::string(TrimRightName(t.name)) : t.text) == c.term;
        });
        ASSERT_NE(found, terms.end()) << c.what;
        EXPECT_EQ(Lags(found->lags), c.lags) << c.what;
        // Y and one other term: where a case has two steps, the second must have found the term of
        // the first and not have added another.
        EXPECT_EQ(terms.size(), 2u) << c.what;
    }
}

// Items as a command reads them: flag words among the choices, or terms typed with their
// lags.
TEST_F(EquationTerms, TermOptionsReadFlagWordsAndTermsAsTyped) {
    const Key8 choices[] = {MakeKey8("VARIABLE"), MakeKey8("CONSTANT"), MakeKey8("SEASONAL")};
    // SEASONAL starts on, so that reading it with the value false shows a flag being cleared and
    // not merely left alone.
    bool flags[3] = {false, false, true};
    std::int32_t index = 0;
    Feed("CONSTANT\n");
    ReadTermOption(MakeKey8("RHSVBLE"), choices, 3, flags, true, terms, true, index);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(flags[1]);
    Feed("SEAS\n");
    ReadTermOption(MakeKey8("RHSVBLE"), choices, 3, flags, false, terms, false, index);
    EXPECT_FALSE(flags[2]);

    // The typed lag shifts the range 0 to 1 to lags 2 and 3. The term is the first after Y, hence
    // index 1.
    Feed("gnp[-2] FROM 0 TO 1\n");
    ReadTermOption(MakeKey8("RHSVBLE"), choices, 3, flags, true, terms, true, index);
    ASSERT_EQ(Error(), "");
    ASSERT_EQ(index, 1);
    EXPECT_EQ(std::string(TrimRightName(terms[1].name)), "GNP");
    EXPECT_EQ(Lags(terms[1].lags), (std::vector<std::int32_t>{2, 3}));

    // The blanks around the plus sign are not kept in the term's text, and FROM ends the
    // expression instead of becoming part of it.
    Feed("LOG(Z) + 1 FROM 4\n");
    ReadTermOption(MakeKey8("RHSVBLE"), choices, 3, flags, true, terms, true, index);
    ASSERT_EQ(Error(), "");
    ASSERT_EQ(index, 2);
    EXPECT_EQ(terms[2].text, "LOG(Z)+1");  // a function call keeps its "(" next to the word
    EXPECT_EQ(Lags(terms[2].lags), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(flags[0], false);
}

TEST_F(EquationTerms, FirstAndLastLagFollowTheRanges) {
    Term("FROM 3 TO 5", "X");
    // The second range lies below the first, so first_lag must drop from 3 to 1 while last_lag
    // stays at 5. The two fields give the outer ends only; lag 2 between them was not asked for.
    Term("FROM 1", "X");
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_EQ(terms[1].first_lag, 1);
    EXPECT_EQ(terms[1].last_lag, 5);
    EXPECT_EQ(terms[0].first_lag, 0);  // the dependent variable took no lag options
}

TEST_F(EquationTerms, SixteenthTermIsRefused) {
    // Y is the first term, so X2 to X15 bring the list to 15, which is TermLimit.
    for (int i = 2; i <= 15; ++i)
        Term("", "X" + std::to_string(i));
    ASSERT_EQ(terms.size(), 15u);
    ASSERT_EQ(Error(), "");
    Term("", "X16");
    EXPECT_EQ(Error(), "VLIMIT");
    EXPECT_EQ(terms.size(), 15u);
    Term("FROM 2", "X15");  // a known term can still take lags
    EXPECT_EQ(Error(), "");
}

TEST_F(EquationTerms, PolynomialLagSettingsAreKeptWithTheTerm) {
    // The single WEIGHT option is expected in both weight and weight_again, and the lag range of
    // the line is kept as the polynomial's from and to.
    Term("FROM 0 TO 5 DEGREE 2 NEAR YES FAR YES WEIGHT 1.5 SUM 1", "X");
    ASSERT_EQ(Error(), "");
    const pdl_settings_type& pdl = terms[1].pdl;
    EXPECT_EQ(pdl.flag, 1);
    EXPECT_EQ(pdl.degree, 2);
    EXPECT_EQ(pdl.from, 0);
    EXPECT_EQ(pdl.to, 5);
    EXPECT_EQ(pdl.near_end, 1);
    EXPECT_EQ(pdl.far_end, 1);
    EXPECT_EQ(pdl.weight, 1.5);
    EXPECT_EQ(pdl.weight_again, 1.5);
    EXPECT_EQ(pdl.sum, 1.0);
    Term("FROM 0 TO 3", "Z");
    EXPECT_EQ(terms[2].pdl.flag, 0);
    // NA stands for no sum constraint. The comparison also needs NA to equal itself, as an
    // ordinary value does.
    EXPECT_EQ(terms[2].pdl.sum, NA);
}

TEST_F(EquationTerms, ArmaLagListsGoOnWhileTheyAreContinued) {
    lag_set_type ar{}, ma{};
    // ARLAGS YES keeps the list open for another FROM; that one has no TO and adds lag 12 alone.
    Feed("FROM 1 TO 3 ARLAGS YES FROM 12\n");
    ReadArmaLags(ar, true, false);
    EXPECT_EQ(Lags(ar), (std::vector<std::int32_t>{1, 2, 3, 12}));
    Feed("FROM 2\n");
    ReadArmaLags(ar, false, false);
    EXPECT_EQ(Lags(ar), (std::vector<std::int32_t>{1, 3, 12}));
    Feed("MAFROM 4 MATO 5\n");
    ReadArmaLags(ma, true, true);
    EXPECT_EQ(Lags(ma), (std::vector<std::int32_t>{4, 5}));
    // Lag 0 is valid for a term but not for an autoregressive lag, so the line is refused.
    Feed("FROM 0\n");
    ReadArmaLags(ar, true, false);
    EXPECT_EQ(Error(), "BADVALUE");
}

TEST_F(EquationTerms, CoefficientCountAndItsLimits) {
    struct count_case {
        const char* what;
        std::int32_t term_lags;  // lags 0.. of one regressor
        std::int32_t ar, ma;
        bool constant;
        const char* error;
        std::int32_t k;
    };
    // The limits are met from both sides. 49 term lags and the constant make 50 and pass, one more
    // lag makes 51 and fails. With 25 AR lags and one term lag the total is 26, far below 50, so
    // the error must come from the AR limit itself. The count k is expected to be filled in on
    // failure too.
    const std::vector<count_case> cases = {
        {"a plain fit", 3, 0, 0, true, "", 4},
        {"24 AR lags", 1, 24, 0, true, "", 26},
        {"25 AR lags", 1, 25, 0, false, "ARLIMIT", 26},
        {"25 MA lags", 1, 0, 25, false, "MALIMIT", 26},
        {"50 coefficients", 49, 0, 0, true, "", 50},
        {"51 coefficients", 50, 0, 0, true, "MANYCOEF", 51},
    };
    for (const count_case& c : cases) {
        CommandStatus = 1;
        errors.clear();
        // The first term is the dependent variable at lag 0, which is no coefficient; n1 must
        // therefore equal the lags of the second term alone.
        std::vector<equation_term_type> list(2);
        SetLag(list[0].lags, 0, true);
        list[0].plain_name = list[1].plain_name = 1;
        for (std::int32_t j = 0; j < c.term_lags; ++j)
            SetLag(list[1].lags, j, true);
        equation_form_type form;
        form.terms = &list;
        form.constant = c.constant;
        for (std::int32_t j = 1; j <= c.ar; ++j)
            SetLag(form.ar_lags, j, true);
        for (std::int32_t j = 1; j <= c.ma; ++j)
            SetLag(form.ma_lags, j, true);
        equation_work_record record;
        CountFitCoefficients(record, form);
        EXPECT_EQ(Error(), c.error) << c.what;
        EXPECT_EQ(record.k, c.k) << c.what;
        EXPECT_EQ(record.n1, c.term_lags) << c.what;
        // The coefficients lie in blocks counted from 1: term lags, constants, AR, MA. The plain
        // fit has n1 = 3 and n2 = 1, so AR starts at 5, and MA too because p is 0.
        EXPECT_EQ(record.ar_start, record.n1 + record.n2 + 1) << c.what;
        EXPECT_EQ(record.ma_start, record.ar_start + record.p) << c.what;
        // The lags run from 1 without gaps, so the highest AR lag equals their number. The case
        // with 25 MA lags expects 0: moving-average lags need no presample periods here.
        EXPECT_EQ(record.presample, c.ar) << c.what;
    }
}

TEST_F(EquationTerms, SeasonalConstantsFollowTheFrequency) {
    Session(300, 960, 990);
    std::vector<equation_term_type> list(1);
    equation_form_type form;
    form.terms = &list;
    form.constant = true;
    form.seasonal = true;
    equation_work_record record;
    CountFitCoefficients(record, form);
    // The constant and 11 seasonal dummies share this block. The only term has no lags, so the
    // block is also the whole count.
    EXPECT_EQ(record.n2, 12);
    EXPECT_EQ(record.k, 12);
}

// Grid targets must be coefficients, AR lags or MA lags the equation has.
TEST_F(EquationTerms, GridTargetsAreResolvedAgainstTheEquation) {
    struct grid_case {
        const char* what;
        grid_entry_type entry;
        const char* error;
    };
    auto lag_entry = [](const char* word, std::int32_t lag) {
        grid_entry_type e;
        e.target = MakeName16(word);
        e.lag = lag;
        e.grid_name = MakeName16("G");
        return e;
    };
    // Points at row 2, column 1 of C, while the form below lists only row 1, column 1: the matrix
    // is known but the element is not.
    grid_entry_type element;
    element.matrix_element = true;
    element.coefficient_matrix = MakeName16("C");
    element.row = 2;
    element.column = 1;
    element.grid_name = MakeName16("G");
    const std::vector<grid_case> cases = {
        {"an AR lag the equation lacks", lag_entry("AR", 3), "GRIDARVL"},
        {"an MA lag the equation lacks", lag_entry("MA", 1), "GRIDMAVL"},
        {"neither AR nor MA", lag_entry("XX", 1), "GRIDARMA"},
        {"a coefficient not in the expressions", element, "GPARMISS"},
        {"a known AR lag whose grid is missing", lag_entry("AR", 2), "GRIDMISS"},
    };
    for (const grid_case& c : cases) {
        ClearTargets();  // only the grid's own matrix is looked for
        CommandStatus = 1;
        errors.clear();
        messages.clear();
        equation_form_type form;
        form.coefficients = {{MakeName16("C"), 1, 1}};
        form.grid = {c.entry};
        equation_work_record record;
        // With lags 1 and 2 present, a grid for AR lag 2 passes the lag check and fails only
        // later, when its matrix G is not found.
        record.ar_lags = {1, 2};
        ResolveGrid(form, record);
        EXPECT_EQ(Error(), c.error) << c.what;
        EXPECT_EQ(record.g, 0) << c.what;
    }
    // The messages are cleared at the start of each case, so these are the ones of the last case,
    // the missing grid matrix.
    EXPECT_EQ(messages, (std::vector<std::string>{"GRIDMISS"}));
}

// Rows of 3-column grids: from, to, step. A step not above 0 would hold the search on its
// first value for ever, so such a row is refused for every kind of grid.
TEST_F(EquationTerms, GridMatricesAreChecked) {
    struct check_case {
        const char* what;
        std::int32_t rows, columns;
        std::vector<double> values;
        bool searchable;
        std::vector<std::string> messages;
    };
    // A message does not by itself mean refusal. A range from 0.9 down to 0.1 and one with
    // negative ends are reported but stay searchable, while a step of 0 or less, or two columns,
    // refuses the grid. Values are given row by row, so in the last case the second row is 0.2,
    // 0.4, 0.0 and its step spoils the whole matrix.
    const std::vector<check_case> cases = {
        {"a list of values", 3, 1, {0.1, 0.2, 0.3}, true, {}},
        {"a good range", 1, 3, {0.1, 0.9, 0.1}, true, {}},
        {"two columns", 1, 2, {0.1, 0.2}, false, {"BADNCOLS"}},
        {"from above to", 1, 3, {0.9, 0.1, 0.1}, true, {"BADGRID", "GRIDFRTO"}},
        {"a step of 0", 1, 3, {0.1, 0.9, 0.0}, false, {"BADGRID", "GRIDSTZR"}},
        {"a negative step", 1, 3, {0.1, 0.9, -0.1}, false, {"BADGRID", "GRIDSTZR"}},
        {"one value with step 0", 1, 3, {0.5, 0.5, 0.0}, false, {"BADGRID", "GRIDSTZR"}},
        {"a negative end", 1, 3, {-0.9, -0.1, 0.1}, true, {"BADGRID", "GRIDSTNG"}},
        {"the bad row among good ones",
         2,
         3,
         {0.1, 0.9, 0.1, 0.2, 0.4, 0.0},
         false,
         {"BADGRID", "GRIDSTZR"}},
    };
    for (const check_case& c : cases) {
        messages.clear();
        EXPECT_EQ(CheckGridMatrix(MakeName16("RHO"), c.rows, c.columns, c.values.data()),
                  c.searchable)
            << c.what;
        // Repeats that follow one another are folded into one, so the case fixes which messages
        // come and in what order, not how many lines each takes.
        std::vector<std::string> distinct;
        for (const std::string& m : messages)
            if (distinct.empty() || distinct.back() != m) distinct.push_back(m);
        EXPECT_EQ(distinct, c.messages) << c.what;
    }
}

TEST_F(EquationTerms, PreparedTermsWidenTheirSeriesRanges) {
    Term("FROM 1 TO 2", "X");
    Term("FROM 0 TO 1", "LOG(Z)+Z");
    ASSERT_EQ(Error(), "");
    bool not_loaded = false;
    PrepareTerms(terms, not_loaded, 3);
    EXPECT_TRUE(not_loaded);
    // The highest lag of X is 2, and the 3 presample periods reach further back, so 5 periods
    // before the range are needed. Z gets there through the expression: its term's highest lag 1
    // plus 3 makes 4.
    EXPECT_EQ(Target("X")->lag_high, 2 + 3);
    EXPECT_EQ(Target("Z")->lag_high, 1 + 3);
    for (const equation_term_type& term : terms)
        EXPECT_EQ(term.prepared, 1);
}

}  // namespace
}  // namespace quorin
