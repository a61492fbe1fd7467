// Table formulas in both orientations: evaluation order, ranges, special values, PC, P and
// I, the circular and error lines, and formulas too long for their lists.
#include "report/table_formulas.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "report/table_model.h"

namespace quorin {
namespace {

// Five rows by five columns of group 1; the texts of the formula side (rows, or columns when
// transposed) and of the date side are set by each test.
class TableFormulas : public ::testing::Test {
  protected:
    // Built with the default modes and without text cell marks, so the marks vector stays empty
    // throughout these tests.
    loaded_table table{{}, false};
    // Tests that loop over cases call this again on the same table to put the first five texts and
    // the 5 by 5 block back to their starting values. Allocation does nothing the second time, so
    // settings in table.current and row flags such as missing_as_zero keep what an earlier round
    // gave them.
    void SetUp() override {
        fixture::StartKernelUnits();
        table.AllocateRowGroup(1);
        table.AllocateColumnGroup(1);
        for (int r = 1; r <= 5; ++r) {
            table.Row(1, r).column_group = 1;
            table.Row(1, r).text = TableText("X" + std::to_string(r));
        }
        for (int c = 1; c <= 5; ++c) {
            table.Column(1, c).row_group = 1;
            table.Column(1, c).text = TableText("199" + std::to_string(c));
        }
        // Cell (r, c) holds 10 r + c.
        for (int r = 1; r <= 5; ++r)
            for (int c = 1; c <= 5; ++c)
                table.Cell(r, c) = 10.0 * r + c;
    }

    // Sets the text of formula-side entry n (a row, or a column when transposed).
    void Formula(int n, const std::string& text) {
        // The transposed flag is read at the moment of the call, so a test must set it before
        // using this helper, DateText or At.
        if (table.current.transposed)
            table.Column(1, n).text = TableText(text);
        else
            table.Row(1, n).text = TableText(text);
    }
    void DateText(int n, const std::string& text) {
        if (table.current.transposed)
            table.Row(1, n).text = TableText(text);
        else
            table.Column(1, n).text = TableText(text);
    }
    // The value at formula-side entry f and date-side entry d.
    double& At(int f, int d) {
        return table.current.transposed ? table.Cell(d, f) : table.Cell(f, d);
    }
};

// Entry 1 uses entry 2, which comes after it, so running the entries in plain order would add the
// old contents of entry 2. With entry 3 holding d, entry 2 must become 2d first and entry 1 then
// 2d + d = 3d; for d = 5 that is 10 and 15.
TEST_F(TableFormulas, DependentFormulasRunAfterWhatTheyUseInBothOrientations) {
    for (int transposed : {0, 1}) {
        // Both orientations share one table, so the values computed in the first round have to be
        // overwritten before the second.
        SetUp();
        table.current.transposed = static_cast<std::uint8_t>(transposed);
        Formula(1, "=r2+r3");
        Formula(2, "=R3*2");
        // When transposed the formulas sit in columns and refer to columns, hence the letter C.
        // The mix of r2 and R3 also shows that the case of the letter does not matter.
        if (transposed) {
            Formula(1, "=c2+c3");
            Formula(2, "=C3*2");
        }
        for (int d = 1; d <= 5; ++d)
            At(3, d) = d;
        const formula_error_type error = RunTableFormulas(table);
        EXPECT_EQ(error.code, 0);
        for (int d = 1; d <= 5; ++d) {
            EXPECT_DOUBLE_EQ(At(2, d), 2.0 * d);
            EXPECT_DOUBLE_EQ(At(1, d), 3.0 * d);
        }
        TearDown();
    }
}

// Rows 1 and 2 need each other, so neither can run first. The code is 1000 plus the entry at which
// the circle is reported, here row 1.
TEST_F(TableFormulas, CircularDefinitionGivesItsLineAndMissingCells) {
    Formula(1, "=R2");
    Formula(2, "=R1");
    const formula_error_type error = RunTableFormulas(table);
    EXPECT_EQ(error.code, 1001);
    EXPECT_EQ(FormulaErrorLine(table, error), "    Circular label definition");
    // The cell held 13 before the run, so NA shows that the circular row was cleared and not left
    // with its old value.
    EXPECT_EQ(table.Cell(1, 3), NA);
    // Only the flag changes here; the same error value now yields the "date" wording, because the
    // line is worded from the table's orientation as well as from the error.
    table.current.transposed = 1;
    EXPECT_EQ(FormulaErrorLine(table, error), "    Circular date definition");
}

// Every bad text is put in row 4, so both the code and the number in the message must be 4. R0 and
// R121 lie just outside the 120 rows, and C1 names a column inside a row formula.
TEST_F(TableFormulas, InvalidEntriesGiveTheErrorLine) {
    struct invalid_case {
        const char* text;
        int code;
    };
    // Nineteen references and eighteen plus signs make 37 items in 57 characters, so the text fits
    // the 75-character entry uncut and it is the item list that is exceeded.
    const std::string long_sum = "=R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1+R1";
    const invalid_case cases[] = {
        {"=R1+", 4}, {"=R1 & R2", 4}, {"=R0+1", 4},    {"=R121", 4},
        {"=(R1", 4}, {"=C1", 4},      {"=R1..R2)", 4},
    };
    for (const invalid_case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        Formula(4, c.text);
        const formula_error_type error = RunTableFormulas(table);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(FormulaErrorLine(table, error), "    Error in label 4");
        EXPECT_EQ(table.Cell(4, 2), NA);
        TearDown();
    }
    // 37 items: beyond the list, never an overrun.
    SetUp();
    Formula(4, long_sum);
    EXPECT_EQ(RunTableFormulas(table).code, 4);
}

// A "#" text is invalid on the date side only. Columns run first by default, so the error at
// column 3 ends the run before row 1 is computed and its first cell keeps 11 instead of taking 21
// from row 2.
TEST_F(TableFormulas, DateSideHashStopsTheColumnPass) {
    DateText(3, "#Q");
    Formula(1, "=R2");
    const formula_error_type error = RunTableFormulas(table);
    EXPECT_EQ(error.code, 3);
    EXPECT_TRUE(error.columns);
    EXPECT_EQ(FormulaErrorLine(table, error), "    Error in date 3");
    EXPECT_DOUBLE_EQ(table.Cell(1, 1), 11.0);  // the row pass did not run
}

// Each case puts r1 and r2 in column 2 of rows 1 and 2 and reads the result from row 3. The
// special values have an order of strength: UN wins over NC, NC over NA, and NA over an ordinary
// number.
TEST_F(TableFormulas, ArithmeticAndSpecialValues) {
    struct arithmetic_case {
        const char* text;
        double r1, r2;
        double expected;
    };
    const arithmetic_case cases[] = {
        {"=R1+R2*2", 1, 2, 5},
        {"=-R1+R2", 1, 2, 1},
        {"=R1**2", 3, 0, 9},
        {"=2**-R1", 1, 0, 0.5},
        {"=R1/R2", 1, 0, TableNC},
        {"=R1**0.5", -4, 0, TableNC},
        {"=R1+R2", TableUN, TableNC, TableUN},
        {"=R1+R2", NA, TableNC, TableNC},
        {"=R1+R2", NA, 1, NA},
        {"=(R1+R2)/4", 1, 3, 1},
        {"=2E16", 0, 0, NA},
        {"=99999999999999999", 0, 0, TableNC},
        {"=S1+R2", 5, 1, 6},
    };
    for (const arithmetic_case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        table.Cell(1, 2) = c.r1;
        table.Cell(2, 2) = c.r2;
        Formula(3, c.text);
        const formula_error_type error = RunTableFormulas(table);
        // This constant makes the entry itself invalid, so the error code is checked and there is
        // no computed cell to compare.
        if (std::string(c.text) == "=2E16") {
            EXPECT_EQ(error.code, 3);
        } else {
            EXPECT_EQ(error.code, 0);
            EXPECT_DOUBLE_EQ(table.Cell(3, 2), c.expected);
        }
        TearDown();
    }
}

// The same sum is run twice: a missing operand first makes the result missing, then counts as 0
// once row 1 carries the flag, giving 0 + 22 = 22.
TEST_F(TableFormulas, MissingAsZeroAndSafeReferences) {
    table.Cell(1, 2) = NA;
    Formula(3, "=R1+R2");
    RunTableFormulas(table);
    EXPECT_EQ(table.Cell(3, 2), NA);
    table.Row(1, 1).missing_as_zero = 1;
    Formula(3, "=R1+R2");
    RunTableFormulas(table);
    EXPECT_DOUBLE_EQ(table.Cell(3, 2), 22.0);
    // An S reference to a label row is 0 whatever the row holds.
    table.Row(1, 2).text = TableText(" label");
    // Row 2 still holds 22 in this column, yet its text now begins with a blank, so S2 yields 0
    // and the sum is 1.
    Formula(3, "=S2+1");
    RunTableFormulas(table);
    EXPECT_DOUBLE_EQ(table.Cell(3, 2), 1.0);
}

// In c1..c4 the blank column 2 is left out, but column 4 counts although it is blank too, because
// it is the end of the range. Row 1 gives 11 + 13 + 14 = 38.
TEST_F(TableFormulas, RangeSkipsBlankTextEntriesButNotTheLast) {
    DateText(2, " ");
    DateText(4, " ");
    table.Column(1, 5).text = TableText("=c1..c4");
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    for (int r = 1; r <= 5; ++r)
        EXPECT_DOUBLE_EQ(table.Cell(r, 5), (10.0 * r + 1) + (10.0 * r + 3) + (10.0 * r + 4));
    // Reversed ends, a plain number as the end, and a missing member.
    table.Cell(2, 3) = NA;
    // Column 2 is still blank and now lies inside the range, so row 1 gives 11 + 13 = 24, while
    // the missing cell in row 2 makes that whole sum missing.
    table.Column(1, 5).text = TableText("=C3..1");
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    EXPECT_DOUBLE_EQ(table.Cell(1, 5), 11.0 + 13.0);
    EXPECT_EQ(table.Cell(2, 5), NA);
}

// PC compares each row with the one above it, so row 1 has nothing to compare with and gives NC.
// Row 2 gives 10 * 100 / 12, about 83.3.
TEST_F(TableFormulas, PercentChangeAndProjections) {
    table.Column(1, 5).text = TableText("=PC(C2)");
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    EXPECT_EQ(table.Cell(1, 5), TableNC);
    EXPECT_DOUBLE_EQ(table.Cell(2, 5), (22.0 - 12.0) * 100.0 / 12.0);
    EXPECT_DOUBLE_EQ(table.Cell(5, 5), (52.0 - 42.0) * 100.0 / 42.0);

    // The projection starts from row 2 of column 1, which holds 21, and compounds 10 percent a
    // row: 23.1 in row 3 and 25.41 in row 4. The starting row itself stays missing.
    table.Column(1, 5).text = TableText("=P(R2,C1,10)");
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    EXPECT_EQ(table.Cell(2, 5), NA);
    EXPECT_DOUBLE_EQ(table.Cell(3, 5), 21.0 * 1.1);
    EXPECT_DOUBLE_EQ(table.Cell(4, 5), 21.0 * 1.1 * 1.1);

    // Rates from row 1, the k-th step taking column k: 11, 12, 13.
    table.Column(1, 5).text = TableText("=I(2,1,R1)");
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    EXPECT_DOUBLE_EQ(table.Cell(3, 5), 21.0 + 11.0);
    EXPECT_DOUBLE_EQ(table.Cell(5, 5), 21.0 + 11.0 + 12.0 + 13.0);

    // With the starting value missing, every projected row depends on it and is missing as well.
    table.Cell(2, 1) = NA;
    table.Column(1, 5).text = TableText("=I(2,1,5)");
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    EXPECT_EQ(table.Cell(4, 5), NA);
}

// Cell (3, 3) belongs to both formulas. Columns first leaves the row formula's 132 + 462 = 594,
// and rows first leaves the column formula's 32 * 34 = 1088.
TEST_F(TableFormulas, ColumnsFirstFlagDecidesWhichPassWinsTheCrossing) {
    table.Row(1, 3).text = TableText("=R1+R2");
    table.Column(1, 3).text = TableText("=C1*C2");
    table.current.columns_first = 1;  // columns, then rows: the row formula writes last
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    EXPECT_DOUBLE_EQ(table.Cell(3, 3), 11.0 * 12.0 + 21.0 * 22.0);
    SetUp();
    table.Row(1, 3).text = TableText("=R1+R2");
    table.Column(1, 3).text = TableText("=C1*C2");
    table.current.columns_first = 0;
    ASSERT_EQ(RunTableFormulas(table).code, 0);
    EXPECT_DOUBLE_EQ(table.Cell(3, 3), (11.0 + 21.0) * (12.0 + 22.0));
}

// The same "#A" is tried on both sides because only the date side rejects it. An unclosed bracket
// is enough to make an unnamed expression invalid.
TEST_F(TableFormulas, EntryKinds) {
    struct kind_case {
        const char* text;
        bool date_side;
        int kind;
    };
    const kind_case cases[] = {
        {"$Y", false, EntryPlain},        {"!note", false, EntryComment},
        {"~x", false, EntryComment},      {"= note", false, EntryComment},
        {" label", false, EntryLabel},    {"*", false, EntryLabel},
        {"=R1", false, EntryFormula},     {"=R1=x", false, EntryFormulaTail},
        {"Y=GDP*2", false, EntryNamed},   {"GDP", false, EntryPlain},
        {"#A", true, EntryInvalid},       {"#A", false, EntryPlain},
        {"LOG(GDP", false, EntryInvalid},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClassifyEntry(c.text, c.date_side, false), c.kind);
    }
    // With codes_only set, the leading "!" no longer makes the text a comment.
    EXPECT_EQ(ClassifyEntry("!$Y", false, true), EntryPlain);
}

}  // namespace
}  // namespace quorin
