// The character plot canvas: scales, numbers, texts, the frame, and printing.
#include "estim/text_plot.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/expression_test_util.h"

namespace quorin {
namespace {

// Checks the character canvas by drawing on it and reading cells, whole rows or printed output
// back. The canvas and the output settings are shared by the process, so SetUp puts both into a
// known state before each test. Scale and number cases run from tables, while the frame tests use
// layouts small enough to work out by hand.
class TextPlotTest : public fixture::ExpressionTest {
  protected:
    void SetUp() override {
        ExpressionTest::SetUp();
        InitTextPlot();
        // With dots on, left-aligned texts would fill the rest of their field and the expected
        // blanks would not match.
        Output.settings.DOTS = false;
        Output.settings.NA = MakeName16("NA");
    }
    // The row from column first, width characters.
    static std::string Cells(int row, int first, int width) {
        return PlotRowText(row).substr(static_cast<std::size_t>(first - 1),
                                       static_cast<std::size_t>(width));
    }
};

TEST_F(TextPlotTest, ScalesCoverTheRangeWithReadableSteps) {
    struct Case {
        int lines;
        double low, high;
        double step, new_low, new_high;
    };
    const Case cases[] = {
        {11, 0, 97, 10, 0, 100},
        {11, -3, -1, 0.2, -3, -1},
        {11, -0.7, -0.05, 0.08, -0.8, 0},
        // Constant values widen before the step is chosen.
        {11, 5, 5, 0.5, 0, 5},
        {11, 0, 0, 0.1, 0, 1},
        {6, 12, 31, 4, 12, 32},
    };
    for (const Case& c : cases) {
        // ChoosePlotScale overwrites low and high, so each case works on copies and keeps its
        // inputs for the failure message.
        double low = c.low, high = c.high, step = 0;
        ChoosePlotScale(c.lines, low, step, high);
        EXPECT_NEAR(step, c.step, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(low, c.new_low, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(high, c.new_high, 1e-9) << c.low << ".." << c.high;
    }
}

TEST_F(TextPlotTest, NumbersDropDecimalsThenTurnToExponentOrAsterisks) {
    struct Case {
        int width, decimals;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {8, 2, 3.14159, "    3.14"},     {6, 2, 123456.7, "123457"},
        {5, 2, 123456.7, "*****"},       {6, 3, -12.5, "-12.50"},
        {4, 2, 99.99, " 100"},           {10, 2, 1.0E+15, "        NA"},
        {10, 2, -3.0E+15, "        NA"}, {10, 2, 3.0e12, "  3.00E+12"},
        {6, 2, 3.0e12, "******"},
    };
    for (const Case& c : cases) {
        // Each case draws in the same row, so the canvas is blanked to keep a wider earlier number
        // from showing through.
        InitTextPlot();
        // Column 12 with a back shift of 2 starts the field at column 10, where the cells are
        // read.
        PutPlotNumber(3, 12, c.width, 2, c.decimals, c.value);
        EXPECT_EQ(Cells(3, 10, c.width), c.shown) << c.value << " in " << c.width;
        // The cells on both sides must stay blank, which shows that nothing is written outside the
        // field.
        EXPECT_EQ(PlotCharAt(3, 9), ' ');
        EXPECT_EQ(PlotCharAt(3, 10 + c.width), ' ');
    }
}

TEST_F(TextPlotTest, TextLinesCentredCountedAndDotted) {
    // Row 0 only counts, so the first canvas row must still be blank afterwards.
    EXPECT_EQ(PutPlotTextLines("A\\BC", 0, 1, false, 10), 2);
    EXPECT_EQ(PlotRowText(1), std::string(PlotColumns, ' '));
    EXPECT_EQ(PutPlotTextLines("A\\BC", 2, 1, false, 10), 2);
    EXPECT_EQ(Cells(2, 1, 3), "A  ");
    EXPECT_EQ(Cells(3, 1, 3), "BC ");
    // Eight characters in a field of four wrap to a second row, and the return value counts rows,
    // not lines of the text.
    EXPECT_EQ(PutPlotTextLines("ABCDEFGH", 5, 1, false, 4), 2);
    EXPECT_EQ(Cells(5, 1, 5), "ABCD ");
    EXPECT_EQ(Cells(6, 1, 5), "EFGH ");
    EXPECT_EQ(PutPlotTextLines("AB", 7, 1, true, 6), 1);
    EXPECT_EQ(Cells(7, 1, 6), "  AB  ");
    Output.settings.DOTS = true;
    PutPlotTextLines("AB", 8, 1, false, 6);
    EXPECT_EQ(Cells(8, 1, 7), "AB.... ");
    EXPECT_EQ(CountTextLines(""), 0);
    EXPECT_EQ(CountTextLines("x\\y\\z"), 3);
}

TEST_F(TextPlotTest, NamesAndDigitsKeepTheirFields) {
    PutPlotName(MakeName16("GDP"), 1, 8, false, 23);
    EXPECT_EQ(Cells(1, 8, 4), "GDP ");
    PutPlotName(MakeName16("GDP"), 2, 1, true, 7);
    EXPECT_EQ(Cells(2, 1, 7), "  GDP  ");
    PutPlotName(MakeName16("LONGNAME"), 3, 1, false, 4);
    EXPECT_EQ(Cells(3, 1, 5), "LONG ");
    // The highest digits are the ones dropped, so 12345 in three places keeps 345.
    PutPlotDigits(12345, 4, 1, 3);
    EXPECT_EQ(Cells(4, 1, 4), "345 ");
    PutPlotDigits(7, 5, 1, 3);
    EXPECT_EQ(Cells(5, 1, 3), "  7");
}

TEST_F(TextPlotTest, FrameNeedsRoomForItsTexts) {
    int left = 0, bottom = 0, rows = 6;
    double high = 10, low = 0;
    // Three bottom lines and three reserved rows leave 6 - 3 - 3 = 0 for the border, above row 2
    // where the title ends, so the frame is refused.
    DrawPlotFrame("T", "", "A\\B\\C", 2, left, bottom, high, low, 0, 6, rows);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstError(), "TOOFEW");
}

TEST_F(TextPlotTest, FrameDrawsBordersTicksAndLabels) {
    int left = 0, bottom = 0, rows = 20;
    double high = 97, low = 0;
    DrawPlotFrame("Title", "V", "Bottom", 3, left, bottom, high, low, 0, 6, rows);
    // An assertion that stops the test, because the positions below mean nothing if the frame was
    // refused.
    ASSERT_EQ(CommandStatus, 1);
    EXPECT_EQ(left, 9);  // label width 6, caption in column 1, then one column of space
    // 20 rows less one bottom line and three reserved rows.
    EXPECT_EQ(bottom, 16);
    EXPECT_EQ(rows, 13);  // rows 3 to 15 between the borders
    EXPECT_EQ(PlotCharAt(2, left), '-');
    EXPECT_EQ(PlotCharAt(bottom, left), '-');
    EXPECT_EQ(PlotCharAt(bottom - 1, left), '-');  // the tick of the lowest label
    // Ticks replace the side border only on label rows, so the row above the lowest label keeps
    // its bar.
    EXPECT_EQ(PlotCharAt(bottom - 2, left), '|');
    EXPECT_EQ(Cells(bottom - 1, 2, 6), "     0");
    EXPECT_NE(PlotRowText(1).find("Title"), std::string::npos);
    EXPECT_NE(PlotRowText(bottom + 3).find("Bottom"), std::string::npos);
}

TEST_F(TextPlotTest, PrintingDropsTrailingBlanksAndCentresTheWidth) {
    PutPlotTextLines("X", 1, 1, false, 10);
    PutPlotTextLines("Y", 2, 5, false, 10);
    // The fixture's output may already hold text, so only what is printed after this point is
    // compared.
    const std::size_t before = screen.str().size();
    ShowPlotCanvas(2, 38, false);
    // Width 38 gives a margin of 21 blanks, and Y keeps the four blanks before its column 5.
    EXPECT_EQ(screen.str().substr(before),
              std::string(21, ' ') + "X\n" + std::string(21, ' ') + "    Y\n");
}

}  // namespace
}  // namespace quorin
