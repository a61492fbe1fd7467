/*
 * Checks the number conventions through their public functions, with tables of inputs and expected
 * results for reading, rounding and pattern formatting. Each table is run by one loop that adds
 * the input to the failure message, so a broken row can be told from the others. The reading tests
 * show where the two parsers part: leadingNumber takes 1 from "1,000" and from "1e", while
 * isNumericText takes 1000 from the first and refuses the second. No test depends on another or
 * shares state with it.
 */
#include "graph/editor/dialogs/vb_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorin::chart {
namespace {

TEST(VbNumbers, LeadingNumberReadsWhatATextStartsWith) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12abc", 12},  {" 1 2 3", 123}, {"-1.5e3x", -1500}, {"abc", 0},    {"", 0},
        {".5", 0.5},    {"1e", 1},       {"1E+2", 100},      {"2D-1", 0.2}, {"1.2.3", 1.2},
        {"+7", 7},      {"&H10", 16},    {"&HFFFF", -1},     {"&O17", 15},  {"-", 0},
        {"\t4\n5", 45}, {"1,000", 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
}

TEST(VbNumbers, RoundingToInt16TakesHalvesToTheEvenNeighbourAndStaysInRange) {
    const struct {
        double value;
        // The halves 2.5 and 3.5 go to 2 and 4, which tells rounding to even from rounding away
        // from zero. The value 32767.4 rounds onto the upper end itself.
        std::int16_t rounded;
    } cases[] = {{2.5, 2},    {3.5, 4},       {-2.5, -2},       {0.5, 0},  {1.5, 2},
                 {1.4999, 1}, {40000, 32767}, {-40000, -32768}, {-0.4, 0}, {32767.4, 32767}};
    for (const auto& c : cases)
        EXPECT_EQ(roundToInt16(c.value), c.rounded) << c.value;
    EXPECT_EQ(roundToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(VbNumbers, NumericTextIsWhatAUserTypesAsANumber) {
    const struct {
        const char* text;
        bool numeric;
        // Refused texts carry 0 here, because the loop also compares this column with
        // textToDouble, which gives 0 for them.
        double value;
    } cases[] = {
        {"1", true, 1},   {" 2.5 ", true, 2.5}, {"1,000", true, 1000},    {"1e5", true, 1e5},
        {"-3", true, -3}, {"+.5", true, 0.5},   {"1.5E-3", true, 0.0015}, {"5.0", true, 5},
        {"", false, 0},   {"abc", false, 0},    {"1 2", false, 0},        {"5-", false, 0},
        {"1e", false, 0}, {".", false, 0},      {"-", false, 0},          {"1,", false, 0},
        {",1", false, 0}, {"1e999", false, 0},  {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_EQ(isNumericText(c.text, value), c.numeric) << c.text;
        // The output value is compared only for accepted texts, as isNumericText leaves it alone
        // otherwise.
        if (c.numeric) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
        EXPECT_DOUBLE_EQ(textToDouble(c.text), c.value) << c.text;
    }
    EXPECT_FLOAT_EQ(textToSingle("0.1"), 0.1f);
}

TEST(VbNumbers, GeneralFormatHasNoFixedDecimals) {
    // 0.1f widened to a double is slightly off 0.1; seven significant digits hide the difference.
    EXPECT_EQ(formatGeneral(0.1f), "0.1");
    EXPECT_EQ(formatGeneral(20.0f), "20");
    EXPECT_EQ(formatGeneral(500.0f), "500");
    EXPECT_EQ(formatGeneral(1e14f), "1E+14");
    EXPECT_EQ(formatGeneral(0.0f), "0");
    EXPECT_EQ(formatGeneral(-2.5f), "-2.5");
    EXPECT_EQ(formatGeneral(1234567.0f), "1234567");
    EXPECT_EQ(formatGeneral(12345678.0f), "1.234568E+07");
    EXPECT_EQ(formatGeneral(0.1), "0.1");
    EXPECT_EQ(formatGeneral(123456789012.0), "123456789012");
}

TEST(VbNumbers, DigitPatternsRoundHalvesAwayFromZeroAsTheValueWasTyped) {
    const struct {
        double value;
        const char* pattern;
        // The row 2.675 fails if the rounding works on the binary value, which lies just below
        // 2.675 and would give "2.67". The row 99.9996 covers a carry through all the nines, and
        // 0.006 one into a place that had no digit.
        const char* text;
    } cases[] = {
        {5, "#0.0##", "5.0"},
        {1.23456, "#0.0##", "1.235"},
        {99.9996, "#0.0##", "100.0"},
        {0.125, "0.00", "0.13"},
        {2.675, "0.00", "2.68"},
        {0.006, "0.00", "0.01"},
        {0.004, "0.00", "0.00"},
        {0, "###", ""},
        {0.4, "###", ""},
        {42.6, "###", "43"},
        {1.5, "0.000", "1.500"},
        {-0.0004, "0.000", "0.000"},
        {-1.25, "#######0.0###", "-1.25"},
        {1e-9, "#######0.0###", "0.0"},
        {123456789, "#######0.0###", "123456789.0"},
        {0.5, "#.##", ".5"},
        {2, "#######0.0###", "2.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPattern(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

}  // namespace
}  // namespace quorin::chart
