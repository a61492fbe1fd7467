// The page image: texts cut and centred, value cells in every form, period labels, rules and
// bars, clipping at every edge, and the image written centred without trailing blanks.
#include "report/page_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/expression_test_util.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

class PageImageTest : public fixture::ExpressionTest {
  protected:
    void SetUp() override {
        ExpressionTest::SetUp();
        Output.settings.DOTS = false;
        Output.settings.NC = MakeName16("NC");
    }
    static std::string Cells(const page_image& image, int line, int first, int width) {
        return image.LineText(line).substr(static_cast<std::size_t>(first - 1),
                                           static_cast<std::size_t>(width));
    }
};

TEST_F(PageImageTest, TextsAreCutAtBackslashesAndAtTheFieldAndCentredOrDotted) {
    page_image image;
    EXPECT_EQ(image.PutText("", 1, 1, 10, true, false), 0) << "no text takes no line";
    EXPECT_EQ(image.PutText("ab\\cdef", 0, 1, 10, true, false), 2) << "line 0 only counts";
    EXPECT_EQ(image.LineText(1), std::string(200, ' '));
    EXPECT_EQ(image.PutText("ab\\cdef", 1, 1, 10, true, false), 2);
    EXPECT_EQ(Cells(image, 1, 1, 10), "    ab    ");
    EXPECT_EQ(Cells(image, 2, 1, 10), "   cdef   ");
    // A piece longer than the field goes on at the next line.
    EXPECT_EQ(image.PutText("abcdefghijklm", 5, 3, 7, false, false), 3);
    EXPECT_EQ(Cells(image, 5, 3, 5), "abcde");
    EXPECT_EQ(Cells(image, 7, 3, 5), "klm  ");
    // Dots lead a text that is not centred to the end of its field.
    EXPECT_EQ(image.PutText("Sales", 9, 1, 10, false, true), 1);
    EXPECT_EQ(Cells(image, 9, 1, 10), "Sales.....");
    // At most the lines asked for are written.
    EXPECT_EQ(image.PutText("a\\b\\c", 11, 1, 3, false, false, 2), 2);
    EXPECT_EQ(image.At(13, 1), ' ');
    image.PutName(MakeName16("GDP_REAL_SEASONALLY"), 15, 1, 20, false, false);
    EXPECT_EQ(Cells(image, 15, 1, 16), "GDP_REAL_SEASON ") << "a name keeps 15 characters";
}

TEST_F(PageImageTest, ValueCellsTakeTheFixedTheExponentTheMissingOrTheStarForm) {
    struct value_case {
        int width;
        int places;
        double value;
        std::string nc;
        std::string cell;
    };
    const std::vector<value_case> cases = {
        {10, 2, 3.14159, "NC", "      3.14"},
        {6, 2, 1234567.0, "NC", "******"},
        {6, 0, -12345.0, "NC", "-12345"},
        // Too wide for the fixed form in 7 columns or more: the exponent form.
        {7, 2, 12345678.0, "NC", "  1E+07"},
        {7, 2, -1000.0, "NC", " -1E+03"},
        {8, 3, -1.0e12, "NC", "  -1E+12"},
        {6, 2, -1000.0, "NC", "******"},
        {5, 2, NA, "NC", "   NC"},
        {5, 2, NA, "NOT COMPUTED", "NOT C"},
        {8, 0, 2.0e15, "  N/A ", "     N/A"},
    };
    for (const value_case& c : cases) {
        page_image image;
        Name16 nc = MakeName16(c.nc);
        image.PutValue(3, 11, c.width, c.places, c.value, std::string_view(nc.data(), nc.size()));
        EXPECT_EQ(Cells(image, 3, 11, c.width), c.cell) << c.value << " in " << c.width;
        EXPECT_EQ(image.At(3, 10), ' ');
        EXPECT_EQ(image.At(3, 11 + c.width), ' ');
    }
}

TEST_F(PageImageTest, PeriodLabelsFollowTheNotationOfTheirDate) {
    struct label_case {
        std::int32_t code;
        period_date_type date;
        std::string label;  // a field of 8 from column 1, the label from (8 - date width) div 2
    };
    const auto dated = [](std::uint8_t kind, int year, int period, int month, int day) {
        period_date_type d =
            MakeDate(static_cast<std::int16_t>(year), static_cast<std::int16_t>(month),
                     static_cast<std::int16_t>(day));
        d.kind = kind;
        d.period = static_cast<std::int16_t>(period);
        return d;
    };
    const std::vector<label_case> cases = {
        {100, dated(FreqANNUAL, 1995, 1, 1, 1), "  1995  "},
        {200, dated(FreqQUARTERLY, 1995, 3, 7, 1), "  Q3    "},
        {300, dated(FreqMONTHLY, 1995, 11, 11, 1), "  NOV   "},
        {462, dated(FreqDAILY, 1995, 1, 3, 7), " MAR  7 "},
    };
    for (const label_case& c : cases) {
        SetFrequency(c.code);
        page_image image;
        image.PutPeriodLabel(c.date, 1, 1, 8);
        EXPECT_EQ(Cells(image, 1, 1, 8), c.label) << c.code;
    }
    SetFrequency(100);
}

TEST_F(PageImageTest, NothingIsWrittenOutsideTheImage) {
    page_image image;
    image.Rule(0, -5, 300);
    image.Rule(121, 1, 10);
    image.Bar(201, 1, 120);
    image.Bar(0, -10, 500);
    image.Bar(200, 118, 130);
    image.PutText(std::string(1000, 'x'), 119, 190, 260, false, true);
    image.PutValue(120, 195, 20, 2, 1.5, "NC");
    image.PutDigits(123456, 120, -3, 6);
    image.Clear(-10, 500, -10, 500);
    EXPECT_EQ(image.LineText(120), std::string(200, ' '));
    image.Bar(200, 118, 130);
    EXPECT_EQ(image.At(120, 200), '|');
    EXPECT_EQ(image.At(121, 200), ' ');
}

TEST_F(PageImageTest, AnImageIsWrittenCentredWithoutTrailingBlanks) {
    Output.settings.PAGE_WID = 30;
    Output.settings.MUTE = false;
    page_image image;
    image.PutText("Title", 1, 1, 20, true, false);
    image.Rule(3, 1, 20);
    fixture::ScreenCapture screen;
    WritePageImage(image, 3, 20, false);
    // (30 - 20) div 2 + 1 blanks before each line that shows something.
    EXPECT_EQ(screen.str(), "             Title\n\n      --------------------\n");
}

}  // namespace
}  // namespace quorin
