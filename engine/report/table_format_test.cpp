// Cell formatting: number layouts by case, special values, decimal comma, attribute marks,
// alignment, which cells are numbers; the date and time texts against Python's datetime
// (tools/fixtures/gen_table_date_fixture.py).
#include "report/table_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/session.h"
#include "report/table_model.h"

namespace quorin {
namespace {

// Lays values into a small table and compares the characters that land on its line. The fixture
// pairs one row with one column; a test changes the row's, the column's or the table-wide settings
// and prepares the line, then Cell lays out the columns, stores the value and calls FormatCell.
// Cell does not clear the line, so what a test leaves there, blanks, filler or a mark, is part of
// its input. Other tests compare the grid with NumberCellText, format or clear the whole table, or
// call the pairing, date and time functions directly.
struct date_case {
    int year, month, day, style;
    bool comma;
    const char* text;
};
struct time_case {
    int hour, minute, style;
    const char* text;
};
#include "report/table_dates_test_table.inc"

class TableFormat : public ::testing::Test {
  protected:
    loaded_table table{{}, false};
    void SetUp() override {
        fixture::StartKernelUnits();
        table.AllocateRowGroup(1);
        table.AllocateColumnGroup(1);
        table.Row(1, 1).text = TableText("SALES");
        // Row and column must name each other's group for their crossing to count as a number
        // cell; WhichCellsAreNumbers breaks just this link in its last check.
        table.Row(1, 1).column_group = 1;
        table.Column(1, 2).text = TableText("1995");
        table.Column(1, 2).row_group = 1;
    }

    // The cell's w characters and the one after, as the grid holds them.
    std::string Cell(double v, int width) {
        // The width is set before the columns are laid out, and the position is read only
        // afterwards, so the compared text starts where the new layout puts the column.
        auto& col = table.Column(1, 2);
        col.width = width;
        table.LayColumnsEndToEnd(1);
        table.Cell(1, 2) = v;
        FormatCell(table, 1, 1, 1, 2);
        // Positions count from 1, the string from 0. One character more than the width is taken
        // because a closing parenthesis stands after the cell: -5 at width 6 gives four blanks,
        // "(5" and then ")" in the seventh place.
        return table.Line(1).substr(col.position - 1, width + 1);
    }
};

TEST_F(TableFormat, NumberLayouts) {
    struct number_case {
        const char* name;
        double v;
        int width, decimals;
        bool thousands, currency;
        int negative, zero_style;
        const char* text;
    };
    // Each text has width + 1 characters. 1,234,567 needs 9 places, so width 8 gives asterisks.
    // The opening parenthesis must fit inside the width, the closing one need not: -12.5 fills all
    // 5 places and leaves none for "(". The zero style is chosen after rounding, so 0.001 at 2
    // decimals gets the dash, and -3 decimals act as 0.
    const number_case cases[] = {
        {"plain", 12.375, 8, 2, false, false, 0, 1, "   12.38 "},
        {"two separators", 1234567, 9, 0, true, false, 0, 1, "1,234,567 "},
        {"separators overflow", 1234567, 8, 0, true, false, 0, 1, "******** "},
        {"separators with decimals", 1234.5, 10, 2, true, false, 0, 1, "  1,234.50 "},
        {"currency", 12, 6, 0, false, true, 0, 1, "   $12 "},
        {"leading minus", -5, 6, 0, false, false, 0, 1, "    -5 "},
        {"parentheses", -5, 6, 0, false, false, 1, 1, "    (5)"},
        {"every number in parentheses", 5, 6, 0, false, false, 2, 1, "    (5)"},
        {"negative in parentheses", -5, 6, 0, false, false, 2, 1, "   (-5)"},
        {"one blank is too few for (-", -12.5, 5, 1, false, false, 2, 1, "***** "},
        {"zero dash", 0.0, 8, 2, false, false, 0, 2, "      -- "},
        {"rounds to zero dash", 0.001, 8, 2, false, false, 0, 2, "      -- "},
        {"zero shown", 0.0, 8, 2, false, false, 0, 1, "    0.00 "},
        {"too wide", 123456, 5, 0, false, false, 0, 1, "***** "},
        {"decimals clamped", 7, 6, -3, false, false, 0, 1, "     7 "},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& row = table.Row(1, 1);
        row.decimals = c.decimals;
        row.thousands = c.thousands;
        row.currency = c.currency;
        row.negative_style = static_cast<std::uint8_t>(c.negative);
        row.zero_style = static_cast<std::uint8_t>(c.zero_style);
        // A fresh line for each case keeps a parenthesis or digits of the case before from showing
        // in the places compared next.
        table.Line(1).assign(TableLineWidth, ' ');
        EXPECT_EQ(Cell(c.v, c.width), c.text);
    }
}

// Formatting into the grid takes most digits straight from the rounded integer; the cell
// text by the general digit walk must be the same for every layout.
TEST_F(TableFormat, GridTextsMatchTheGeneralDigitWalk) {
    // Values on or close to a rounding step, where a carry can lengthen the whole part (999.9999
    // at 2 decimals is 1000.00), together with very small and very large ones.
    std::vector<double> values = {0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.05,
                                  0.005,
                                  0.125,
                                  0.0000001,
                                  1e-20,
                                  9.995,
                                  99.995,
                                  999.995,
                                  999.9999,
                                  1000.0,
                                  1234.5,
                                  12345.675,
                                  1234567.891,
                                  9999999.5,
                                  123456789012.5,
                                  99999999999999.9,
                                  1e13 + 0.5,
                                  1e14,
                                  1e15,
                                  1e20,
                                  0.1 + 0.2,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  19.0,
                                  199.99,
                                  0.0049999999999,
                                  4.4999999999999};
    std::uint64_t state = 88172645463325252ULL;  // a fixed xorshift sequence over magnitudes
    for (int i = 0; i < 40; ++i) {
        // The state must not start at 0, since shifts and exclusive-ors would keep it there. The
        // fixed start gives the same values on each run, so a failure can be repeated.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2 to the
        // 53rd, so unit lies in [0, 1).
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
        // i % 16 - 4 runs from -4 to 11, which spreads the values from below 0.0001 up to nearly
        // 1e11.
        values.push_back(unit * std::pow(10.0, static_cast<double>(i % 16) - 4.0));
    }
    // The count is taken before the loop because push_back makes the vector longer; testing
    // values.size() instead would never end. The first negated value is -0.0, so negative zero is
    // covered too.
    const std::size_t positive = values.size();
    for (std::size_t i = 0; i < positive; ++i)
        values.push_back(-values[i]);

    struct style_case {
        bool thousands, currency;
        int negative, zero_style;
        bool comma;
    };
    const style_case styles[] = {
        {false, false, 0, 1, false}, {true, false, 0, 1, false}, {false, true, 1, 1, false},
        {true, true, 2, 2, false},   {true, false, 1, 2, true},  {false, false, 2, 1, true},
    };
    const int widths[] = {3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 30, 75};
    auto& col = table.Column(1, 2);
    auto& row = table.Row(1, 1);
    for (const style_case& style : styles) {
        row.thousands = style.thousands;
        row.currency = style.currency;
        row.negative_style = static_cast<std::uint8_t>(style.negative);
        row.zero_style = static_cast<std::uint8_t>(style.zero_style);
        table.current.decimal_comma = style.comma;
        for (const int width : widths) {
            col.width = width;
            table.LayColumnsEndToEnd(1);
            const auto at = static_cast<std::size_t>(col.position - 1);
            // With 71 values and their negatives the loops make 6 * 12 * 21 * 142 = 214,704
            // comparisons. ASSERT_EQ leaves the test at the first difference instead of reporting
            // the same cause thousands of times.
            for (int decimals = 0; decimals <= 20; ++decimals) {
                row.decimals = decimals;
                for (const double v : values) {
                    table.Cell(1, 2) = v;
                    table.Line(1).assign(TableLineWidth, ' ');
                    FormatCell(table, 1, 1, 1, 2);
                    const std::string reference = NumberCellText(table, 1, 1, 1, 2);
                    // The reference sets the length compared, so the place after the cell is
                    // checked wherever the reference text includes it.
                    ASSERT_EQ(table.Line(1).substr(at, reference.size()), reference)
                        << "value " << v << " width " << width << " decimals " << decimals
                        << " style " << (&style - styles);
                }
            }
        }
    }
}

// Columns narrower than a zero dash or a special text show asterisks, as a number too wide
// does.
TEST_F(TableFormat, NarrowColumnsShowAsterisksForTextsTooWide) {
    struct narrow_case {
        double v;
        int width, zero_style, missing_style;
        const char* text;
    };
    // "--" and "NA" need 2 places and "..." needs 3; with less room the whole width turns to
    // asterisks, not a cut text. At width 0 only the place after the cell is left.
    const narrow_case cases[] = {
        {0.0, 1, 2, 1, "* "}, {0.0, 2, 2, 1, "-- "}, {NA, 1, 1, 3, "* "},  {NA, 2, 1, 3, "NA "},
        {NA, 2, 1, 4, "** "}, {NA, 3, 1, 4, "... "}, {NA, 1, 1, 5, "* "},  {TableUN, 1, 1, 3, "* "},
        {NA, 1, 1, 2, "- "},  {NA, 1, 1, 1, "  "},   {7.0, 1, 1, 1, "7 "}, {0.0, 0, 2, 1, " "},
    };
    for (const narrow_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.v));
        table.Row(1, 1).zero_style = static_cast<std::uint8_t>(c.zero_style);
        table.Row(1, 1).missing_style = c.missing_style;
        // The style goes into both the row's setting and the table's UN setting, so a case need
        // not say which of them its special value obeys.
        table.current.un_style = c.missing_style;
        table.Line(1).assign(TableLineWidth, ' ');
        EXPECT_EQ(Cell(c.v, c.width), c.text);
        EXPECT_EQ(NumberCellText(table, 1, 1, 1, 2), c.text);
    }
}

TEST_F(TableFormat, SpecialValuesByStyle) {
    struct special_case {
        double v;
        int style;
        bool selected;
        const char* text;
    };
    const special_case cases[] = {
        {NA, 1, true, "        "},      {NA, 2, true, "--------"},  {NA, 3, true, "      NA"},
        {NA, 4, true, "     ..."},      {NA, 5, true, "      NA"},  {TableUN, 3, true, "      UN"},
        {TableNC, 3, true, "      NC"}, {NA, 3, false, "        "}, {NA, 9, true, "xxxxxxxx"},
    };
    for (const special_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.v));
        table.Row(1, 1).missing_style = c.style;
        // A false flag blanks the cell even at style 3, which otherwise shows NA.
        table.group_selected[0] = c.selected;
        // The filler is x, not a blank, to tell a cell written as blanks (style 1) from one not
        // written at all (style 9, which leaves the x's).
        table.Line(1).assign(TableLineWidth, 'x');
        EXPECT_EQ(Cell(c.v, 8).substr(0, 8), c.text);
    }
}

TEST_F(TableFormat, ColumnsOwnFormatReplacesTheRows) {
    table.Row(1, 1).decimals = 3;
    auto& col = table.Column(1, 2);
    // Without this flag the row's 3 decimals would apply and give 2.250. The value 2.25 is exact
    // in binary, so the expected 2.3 also shows that a half is rounded away from zero, not to the
    // even digit.
    col.flags[OwnDecimals] = 1;
    col.decimals = 1;
    EXPECT_EQ(Cell(2.25, 6), "   2.3 ");
}

TEST_F(TableFormat, DecimalCommaSwapsSeparatorAndPoint) {
    table.current.decimal_comma = 1;
    table.Row(1, 1).decimals = 2;
    table.Row(1, 1).thousands = 1;
    EXPECT_EQ(Cell(1234.5, 10), "  1.234,50 ");
}

TEST_F(TableFormat, AttributeMarkAndAlignment) {
    table.Line(1).assign(TableLineWidth, ' ');
    // The mark is set by the position held before Cell runs, so the test works only as long as
    // laying out the columns leaves column 2 in its place.
    const int at = table.Column(1, 2).position - 1;
    // The mark starts in the third place of the cell and ends in the fourth, directly before the
    // digits: formatting moves it along with the number.
    table.Line(1)[at + 2] = '\x02';
    // The literal is split because a hex escape takes all hex digits that follow; "\x0212" would
    // be one character.
    EXPECT_EQ(Cell(12, 6),
              "   \x02"
              "12 ");

    table.current.number_alignment = 1;
    table.Line(1).assign(TableLineWidth, ' ');
    EXPECT_EQ(Cell(12, 6), "12     ");

    // Aligned on the point: a row of 0 decimals under rows of 2 moves 3 places left.
    table.current.number_alignment = 3;
    // Row 5 is not formatted here. Its 2 decimals alone reserve a point and two digits, so 12 ends
    // 3 places before the right edge of the 8.
    table.Row(1, 5).decimals = 2;
    table.Line(1).assign(TableLineWidth, ' ');
    EXPECT_EQ(Cell(12, 8), "   12    ");
}

// Formatting the whole table looks for marks over each line before its cells; a mark at any
// place of the line, whatever its alignment, must be found.
TEST_F(TableFormat, EveryCellPassKeepsMarksAnywhereOnTheLine) {
    auto& col = table.Column(1, 2);
    col.width = 6;
    table.Cell(1, 2) = 12;
    for (const char mark : {'\x01', '\x14'}) {
        // The last position puts the seventh compared character on the last place of the line; one
        // more would run past it.
        for (int position = 1; position <= TableLineWidth - 6; ++position) {
            // Only the places near both ends of the line are tried; the middle is skipped.
            if (position > 24 && position < TableLineWidth - 24) continue;
            SCOPED_TRACE(std::to_string(position) + " " + std::to_string(mark));
            // The position is set by hand and the columns are not laid out again, so
            // FormatAllCells has to work with positions as it finds them.
            col.position = position;
            table.Line(1).assign(TableLineWidth, ' ');
            table.Line(1)[static_cast<std::size_t>(position + 4)] = mark;  // its last place
            FormatAllCells(table, false, true);
            EXPECT_EQ(table.Line(1).substr(static_cast<std::size_t>(position - 1), 7),
                      std::string("   ") + mark + "12 ");
        }
    }
}

TEST_F(TableFormat, ClosingParenthesisOnlyOverPrintableText) {
    table.Row(1, 1).negative_style = 1;
    table.Line(1).assign(TableLineWidth, ' ');
    const int at = table.Column(1, 2).position - 1;
    // The mark lies in the place after the cell, where the closing parenthesis would go. It must
    // survive, so the text ends with the mark and no ")".
    table.Line(1)[at + 6] = '\x03';
    EXPECT_EQ(Cell(-5, 6), "    (5\x03");
}

TEST_F(TableFormat, WhichCellsAreNumbers) {
    struct pairing_case {
        const char* formula;
        const char* date;
        bool hidden, number;
    };
    // A formula text that begins with a blank, * or $ makes no number, and neither does a hidden
    // column. On the date side $per2, $TODAY and $LATEST do count, while $LABEL, an empty text or
    // a leading blank do not.
    const pairing_case cases[] = {
        {"SALES", "1995", false, true},    {"SALES", "1995", true, false},
        {" label", "1995", false, false},  {"*note", "1995", false, false},
        {"$Y", "1995", false, false},      {"!$Y", "1995", false, false},
        {"SALES", "*", false, false},      {"SALES", "$LABEL", false, false},
        {"SALES", "$per2", false, true},   {"SALES", "$TODAY", false, true},
        {"SALES", "$LATEST", false, true}, {"=R1+R2", "1995", false, true},
        {"SALES", "", false, false},       {"SALES", " 1995", false, false},
    };
    for (const pairing_case& c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " / " + c.date);
        table.Row(1, 1).text = TableText(c.formula);
        table.Column(1, 2).text = TableText(c.date);
        table.SetColumnHidden(1, 2, c.hidden);
        // IsNumberCell takes the column's group and number first and the row's after them, the
        // reverse of FormatCell.
        EXPECT_EQ(IsNumberCell(table, 1, 2, 1, 1), c.number);
        // Transposing swaps the roles: the column now carries the formula and the row the date,
        // and the answer must stay the same.
        table.current.transposed = 1;
        table.Column(1, 2).text = TableText(c.formula);
        table.Row(1, 1).text = TableText(c.date);
        EXPECT_EQ(IsNumberCell(table, 1, 2, 1, 1), c.number);
        table.current.transposed = 0;
    }
    // The good texts are put back first, so that the row's wrong column group is the only reason
    // left for a false.
    table.Row(1, 1).text = TableText("SALES");
    table.Column(1, 2).text = TableText("1995");
    table.SetColumnHidden(1, 2, false);
    table.Row(1, 1).column_group = 2;
    EXPECT_FALSE(IsNumberCell(table, 1, 2, 1, 1));
}

TEST_F(TableFormat, FormatAllCellsFormatsAndClears) {
    table.Column(1, 3).text = TableText("1996");
    table.Column(1, 3).row_group = 1;
    table.Cell(1, 2) = 7;
    table.Cell(1, 3) = 8;
    FormatAllCells(table, false, true);
    const int p2 = table.Column(1, 2).position - 1;
    EXPECT_EQ(table.Line(1).substr(p2, 8), "       7");
    // Clearing with the last argument true blanks the digits but leaves this mark; with false the
    // mark goes as well.
    table.Line(1)[p2] = '\x05';
    FormatAllCells(table, true, true);
    EXPECT_EQ(table.Line(1).substr(p2, 8), "\x05       ");
    FormatAllCells(table, true, false);
    EXPECT_EQ(table.Line(1).substr(p2, 8), "        ");
}

TEST_F(TableFormat, DatesAndTimesAgainstPython) {
    for (const date_case& c : DateCases) {
        SCOPED_TRACE(c.text);
        period_date_type d;
        d.year = static_cast<std::int16_t>(c.year);
        d.month = static_cast<std::int16_t>(c.month);
        d.day = static_cast<std::int16_t>(c.day);
        EXPECT_EQ(FormatDate(d, c.style, c.comma != 0), c.text);
    }
    for (const time_case& c : TimeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatTime(c.hour, c.minute, c.style), c.text);
    }
    EXPECT_EQ(FormatTime(9, 5, 4), "");
}

TEST_F(TableFormat, PeriodDateStylesFollowTheSessionFrequency) {
    period_date_type d;
    d.year = 95;
    d.month = 8;
    d.day = 1;
    struct period_case {
        std::uint8_t kind;
        const char* five;
        const char* six;
    };
    // Month 8 lies in half year 2, quarter 3 and two-month period 4. A kind without a period text,
    // such as 8, gives an empty string in both styles.
    for (const period_case& c : {period_case{0, "95", "1995"}, period_case{1, "95S2", "1995S2"},
                                 period_case{2, "95Q3", "1995Q3"}, period_case{3, "95B4", "1995B4"},
                                 period_case{4, "95M8", "1995M8"}, period_case{8, "", ""}}) {
        Settings.session.frequency_kind = c.kind;
        EXPECT_EQ(FormatDate(d, 5, false), c.five);
        EXPECT_EQ(FormatDate(d, 6, false), c.six);
    }
    // Settings is not part of the fixture, so the kind goes back to 0 for the tests that follow.
    Settings.session.frequency_kind = 0;
    EXPECT_EQ(FormatDate(d, 7, false), "");
    EXPECT_EQ(FormatCount(42, 5), "   42");
}

}  // namespace
}  // namespace quorin
