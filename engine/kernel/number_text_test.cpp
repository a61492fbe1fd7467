/*
 * Checks number parsing, number formatting, name handling and file-name splitting against expected
 * texts, and against a second method where one exists. The small helpers run one formatter each
 * and return its text, so most cases are one-line tables of input and result. Parsed doubles are
 * compared bit for bit with strtod, and the quick fixed-point path is compared with the general
 * digit walk over a large set of hard values. The fixture sets the global output settings before
 * each test; the tests that write into chunks use a derived fixture that builds pool and string
 * memory first. One test parses, formats and parses again, joining the two halves.
 */
#include "kernel/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

// Fixture that sets the global state the formatters read. WIDTH 10 and PLACES 2 give
// AppendRealText a ten-character field, so 3.14159 comes out as six blanks and 3.14 in the chunk
// test.
class NumberText : public ::testing::Test {
  protected:
    void SetUp() override {
        InitCharTables();
        Output.settings.WIDTH = 10;
        Output.settings.PLACES = 2;
    }
};

// The text starts as "junk" so that a refused number passes only if the formatter really empties
// it. ok_out may be null when a case looks at the text alone.
std::string Fixed(std::int64_t w, int d, double x, bool* ok_out = nullptr) {
    std::string text = "junk";
    bool ok = false;
    FormatRealFixed(w, d, text, ok, x);
    if (ok_out) *ok_out = ok;
    return text;
}

// Starts from an empty text, because FormatRealAuto leaves the text alone for values beyond
// 2147483647. Through this helper both kinds of failure therefore look the same; a test that must
// tell them apart calls the formatter directly.
std::string Auto(std::int64_t w, double x, bool* ok_out = nullptr) {
    std::string text;
    bool ok = false;
    FormatRealAuto(w, text, ok, x);
    if (ok_out) *ok_out = ok;
    return text;
}

// As in Fixed, the "junk" start shows whether a refused width really clears the text.
std::string Exponent(std::int64_t w, double x, bool* ok_out = nullptr) {
    std::string text = "junk";
    bool ok = false;
    FormatRealExponent(w, text, ok, x);
    if (ok_out) *ok_out = ok;
    return text;
}

// There is no ok to pass on: FormatRealFit gives a text for any value, asterisks included.
std::string Fit(std::int64_t w, int d, double x) {
    std::string text;
    FormatRealFit(w, d, text, x);
    return text;
}

std::string Field(std::int64_t w, int d, bool as_integer, bool as_exponent, double x) {
    std::string field = "junk";
    FormatNumberField(field, w, d, as_integer, as_exponent, x);
    return field;
}

// ------------------------------------------------------------------ parsing

TEST_F(NumberText, ParseRealStringReadsSignPointAndUpperCaseExponent) {
    struct Case {
        const char* text;
        double value;
        bool complete;
    };
    // The first case in the terms of DecimalReader: the digits 125 with two after the point stand
    // for 125 x 10^-2, and E2 brings the exponent back to 0, giving 125. In "1.5e3" the number
    // ends at the e, so 1.5 is returned with complete false.
    const std::vector<Case> cases = {
        {" -1.25E2 ", -125.0, true},
        {"1.5e3", 1.5, false},  // a lower-case e is no exponent
        {"3.25", 3.25, true},
        {"-0.5", -0.5, true},
        {".75", 0.75, true},
        {"+12", 12.0, true},
        {"2E-3", 0.002, true},
        {"7x", 7.0, false},
        {"1.5 2", 1.5, false},
        {"0.1234567890123", 0.1234567890123, true},  // long fractions keep their value
    };
    for (const Case& c : cases) {
        double value = 99.0;
        // Starting from the opposite of the expected flag makes a case fail if the parser never
        // sets it.
        bool complete = !c.complete;
        ParseRealString(c.text, value, complete);
        // This comparison tolerates a few units in the last place; the bit-exact check is in the
        // next test.
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(complete, c.complete) << c.text;
    }
}

TEST_F(NumberText, DecimalTextsReadAsTheNearestDouble) {
    // 900 zeros exceed the 800 digits DecimalReader keeps, so a 1 written after them is dropped
    // and survives only as the dropped_nonzero_ flag.
    const std::string zeros(900, '0');
    // The texts in the form both readers take: strtod gives the nearest double.
    const std::string texts[] = {
        "57.213",
        "0.1",
        ".5",
        "-0.3",
        "9007199254740993",
        "9007199254740993." + zeros + "1",
        "9007199254740993." + zeros,
        "1." + zeros + "1",
        "0." + zeros + "12345",
        "123456789012345678901234567890",
        "3.14159265358979323846264338327950288",
        "2.2250738585072011E-308",
        "4.9406564584124654E-324",
        "2.4703282292062327E-324",
        "2.4703282292062328E-324",
        "1.5E-320",
        "1E-400",
        "1.7976931348623157E308",
        "8.98846567431158E307",
        "1" + zeros + "E-880",
    };
    for (const std::string& text : texts) {
        double value = 99.0;
        bool complete = false;
        ParseRealString(text, value, complete);
        const double nearest = std::strtod(text.c_str(), nullptr);
        // Comparing the bytes lets a result one unit off fail, and would also tell -0 from 0.
        EXPECT_EQ(std::memcmp(&value, &nearest, sizeof value), 0)
            << text.substr(0, 40) << ": " << value << " against " << nearest;
        EXPECT_TRUE(complete) << text.substr(0, 40);

        std::size_t cursor = 1;
        double digits = 0.0;
        // The leading digits alone, which is all ReadDigitsReal takes: "57.213" gives "57". For a
        // text of digits only, find_first_not_of returns npos and substr keeps the whole text. For
        // ".5" and "-0.3" the run is empty and the expected value is 0.
        const std::string run = text.substr(0, text.find_first_not_of("0123456789"));
        ReadDigitsReal(text, cursor, digits);
        const double whole = std::strtod(run.empty() ? "0" : run.c_str(), nullptr);
        EXPECT_EQ(digits, whole) << text.substr(0, 40);
    }
}

TEST_F(NumberText, DecimalReaderTakesDigitsOneAtATime) {
    DecimalReader empty;
    EXPECT_TRUE(empty.Empty());
    // With no digits fed, leading_ and exponent_ are both 0 and the short path returns 0 x 1.
    EXPECT_EQ(empty.Value(), 0.0);

    // 1234.5 x 10^-3, given as the scanner reads it.
    DecimalReader reader;
    // The three leading zeros are skipped while count_ is 0, leaving 1234. The fraction digit
    // makes it 12345 with exponent -1, and Scale lowers that to -4. Value then divides 12345 by
    // 10^4, a single rounding of two exact doubles.
    for (char c : std::string("0001234"))
        reader.IntegerDigit(c);
    reader.FractionDigit('5');
    reader.Scale(-3);
    EXPECT_FALSE(reader.Empty());
    EXPECT_EQ(reader.Value(), 1.2345);

    DecimalReader zero;
    // Neither zero is kept, so the reader stays empty; the fraction zero only lowers exponent_ to
    // -1. After Scale it is 99998, outside the short path, so ValueOfDigits has to give 0 for an
    // empty digit string.
    zero.IntegerDigit('0');
    zero.FractionDigit('0');
    zero.Scale(99999);
    EXPECT_EQ(zero.Value(), 0.0) << "no 0 x infinity";

    DecimalReader huge;
    huge.IntegerDigit('1');
    huge.Scale(400);
    EXPECT_EQ(huge.Value(), std::numeric_limits<double>::infinity());
    // Scale adds to the exponent already there: 400 - 800 = -400, far below the smallest
    // subnormal. Value is const and changes nothing, so it can be asked again after further
    // scaling.
    huge.Scale(-800);
    EXPECT_EQ(huge.Value(), 0.0);
}

TEST_F(NumberText, ParseIntegerStringNeedsOnlyBlanksAfterTheNumber) {
    struct Case {
        const char* text;
        std::int32_t value;
        bool complete;
    };
    // The magnitude of -2147483648 is one more than the largest std::int32_t, so this case fails
    // if the parser range-checks the digits before looking at the sign.
    const std::vector<Case> cases = {
        {"12x", 12, false},
        {"  -42  ", -42, true},
        {"+7", 7, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), true},
        {"1 2", 1, false},
    };
    for (const Case& c : cases) {
        std::int32_t value = 99;
        bool complete = !c.complete;
        ParseIntegerString(c.text, value, complete);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(complete, c.complete) << c.text;
    }
}

TEST_F(NumberText, ParsersRefuseTextsWithoutDigitsOrBeyondRange) {
    std::int32_t i = 0;
    bool complete = true;
    // Blanks or a sign without a digit do not make a number. Only the flag is checked here, not
    // the value left behind.
    for (const char* text : {"", "   ", "-", "+ ", "abc"}) {
        ParseIntegerString(text, i, complete);
        EXPECT_FALSE(complete) << '"' << text << '"';
    }
    // Out-of-range numbers stop at the nearest limit and are flagged incomplete. Wrapping to 32
    // bits, as ReadDigits does, would turn 3000000000 into -1294967296.
    ParseIntegerString("3000000000", i, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(i, std::numeric_limits<std::int32_t>::max());
    // Twenty nines exceed even an unsigned 64-bit integer, so this also covers an accumulation
    // that overflows a wider type.
    ParseIntegerString("-99999999999999999999", i, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(i, std::numeric_limits<std::int32_t>::min());

    double x = 0.0;
    // An exponent or a point needs at least one digit before the E to count as a number; the value
    // must still be finite.
    for (const char* text : {"", "-", ".", "E5", "-.E2"}) {
        ParseRealString(text, x, complete);
        EXPECT_FALSE(complete) << '"' << text << '"';
        EXPECT_TRUE(std::isfinite(x));
    }
    // DecimalReader gives infinity for such a number. The parser instead reports it as incomplete
    // with a finite value, so a caller that ignores the flag does not carry on with infinity.
    ParseRealString("1E400", x, complete);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(std::isfinite(x));
    ParseRealString("0E999999", x, complete);  // no 0 * infinity
    EXPECT_TRUE(complete);
    EXPECT_EQ(x, 0.0);
}

TEST_F(NumberText, CursorPrimitivesStopAtTheFirstOtherCharacter) {
    std::string text = "  +35abc";
    std::size_t cursor = 1;
    SkipTextBlanks(text, cursor);
    EXPECT_EQ(cursor, 3u);
    std::int32_t value = 0;
    // Starts as true so that the plus sign is seen to clear it.
    bool minus = true;
    ReadSignedInteger(text, cursor, value, minus, false);
    EXPECT_EQ(value, 35);
    EXPECT_FALSE(minus);
    // Position 6 is the 'a' of "  +35abc", counting from 1: the cursor rests on the first
    // character that was not used.
    EXPECT_EQ(cursor, 6u);
    int digit = -1;
    bool end = false;
    NextDigit(text, cursor, digit, end);
    EXPECT_TRUE(end);
    // One past the last character is a valid cursor and reads as the end of the text.
    cursor = text.size() + 1;
    NextDigit(text, cursor, digit, end);
    EXPECT_TRUE(end);

    std::string big = "123456789012345678901234";
    cursor = 1;
    double real = 0.0;
    ReadDigitsReal(big, cursor, real);
    // 24 digits overflow 64-bit integers as well; the real reader must take the whole run and
    // still leave the cursor at length + 1.
    EXPECT_DOUBLE_EQ(real, 1.23456789012345678901234e23);
    EXPECT_EQ(cursor, big.size() + 1);

    cursor = 1;
    ReadSignedReal(" -4", cursor, real, minus, false);  // blanks not skipped: nothing read
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(cursor, 1u);
}

// ------------------------------------------------------------------ widths

TEST_F(NumberText, IntegerAndRealWidthsCountDigitsAndSign) {
    EXPECT_EQ(IntegerWidth(-100), 4);
    EXPECT_EQ(IntegerWidth(0), 1);
    EXPECT_EQ(IntegerWidth(1000), 4);
    EXPECT_EQ(IntegerWidth(999), 3);
    // The magnitude 9223372036854775808 has 19 digits and no std::int64_t can hold it, so the
    // width cannot be found by simply negating the value.
    EXPECT_EQ(IntegerWidth(std::numeric_limits<std::int64_t>::min()), 20);
    EXPECT_EQ(RealWidth(0.0), 1);
    EXPECT_EQ(RealWidth(-0.0), 1);
    EXPECT_EQ(RealWidth(1000.0), 4);  // an exact power of ten
    EXPECT_EQ(RealWidth(999.9), 3);
    EXPECT_EQ(RealWidth(-12.5), 3);
    // Below 1 the width falls with the magnitude, in step with 1 plus log10 cut toward zero:
    // log10(0.5) is about -0.30 and gives 1, log10(0.05) is about -1.30 and gives 0.
    EXPECT_EQ(RealWidth(0.5), 1);
    EXPECT_EQ(RealWidth(0.05), 0);
    EXPECT_EQ(RealWidth(1e300), 301);
    // Powers of ten up to 10^22 are exact doubles. A logarithm that comes out a hair below k would
    // lose a digit, which is what this loop guards against.
    for (int k = 0; k <= 22; ++k)
        EXPECT_EQ(RealWidth(Power10(k)), k + 1) << k;
}

// ------------------------------------------------------------------ fixed point

TEST_F(NumberText, FixedPointRoundsHalfAwayFromZeroAndAligns) {
    struct Case {
        std::int64_t width;
        int decimals;
        double x;
        const char* text;
    };
    // A negative number keeps its sign when it rounds to zero, as in -0.000, while -0.0 itself
    // prints without one. The double for 2.675 lies slightly below it, yet the text is 2.68, as
    // the decimal would round. Whether a number fits is judged before rounding: 9.996 has one
    // integer digit and is accepted in width 4.
    const std::vector<Case> cases = {
        {8, 2, 3.14159, "    3.14"},
        {8, 2, -0.005, "   -0.01"},
        {-8, 2, 1.5, "1.50    "},
        {5, 3, 0.0, "0.000"},
        {5, 0, 2.5, "    3"},
        {5, 0, -2.5, "   -3"},
        {6, 2, 2.675, "  2.68"},  // the representation error is covered
        {6, 2, 9.996, " 10.00"},
        {4, 2, 9.996, "10.00"},  // the carry widens the text past the field
        {6, 3, 0.0004, " 0.000"},
        {6, 3, -0.0004, "-0.000"},
        {1, 0, 0.0, "0"},
        {3, 0, -0.0, "  0"},
        {20, 0, 12345678901234567890.0, "12345678901234570000"},  // 16 digits, then zeros
        {10, 4, 0.00012345, "    0.0001"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Fixed(c.width, c.decimals, c.x, &ok), c.text)
            << c.width << " " << c.decimals << " " << c.x;
        EXPECT_TRUE(ok);
    }
}

// The quick fixed-point path must give the general digit walk's text byte for byte: at
// rounding halves, runs of nines, powers of ten, the edges of the field and its limits.
TEST_F(NumberText, FixedPointQuickPathMatchesTheGeneralWalk) {
    std::vector<double> values{0.0,   1.0,  0.5,   0.05,  0.005,     0.95,  0.995,
                               9.5,   99.5, 999.5, 1.005, 2.675,     1.115, 0.125,
                               0.375, 1e13, 1e14,  1e15,  123456.789};
    // Each power of ten is taken with values just under and over it, and with the doubles next to
    // those, because the digit count changes there.
    for (int k = 0; k <= 16; ++k) {
        const double p = std::pow(10.0, k);
        for (double base : {p, p - 1.0, p - 0.5, p + 0.5, p - 0.05, p - 0.005, p * 0.999999})
            for (double v : {base, std::nextafter(base, 0.0), std::nextafter(base, 1e300)})
                values.push_back(v);
    }
    // These values lie on or beside rounding halves at d decimals. With d = 2 and n = 5 they are
    // 0.045, 0.005 and 0.055, each with both neighbouring doubles.
    for (int d = 0; d <= 6; ++d) {
        const double scale = std::pow(10.0, d);
        for (double n : {1.0, 5.0, 9.0, 15.0, 95.0, 995.0, 1995.0, 99995.0, 1234565.0})
            for (double v : {(n - 0.5) / scale, n / scale / 10.0, (n + 0.5) / scale})
                for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)})
                    values.push_back(w);
    }
    // A fixed start and plain integer arithmetic give the same values on each run, so a mismatch
    // can be reproduced.
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, which a double holds exactly; dividing by 2^53 below then
        // gives a number from 0 up to but not including 1.
        return state >> 11;
    };
    for (int i = 0; i < 1000; ++i) {
        const double unit = static_cast<double>(next()) / 9007199254740992.0;
        // The power runs from -8 to 21, so the values cover tiny fractions as well as numbers
        // beyond the range the quick path takes.
        values.push_back(unit * std::pow(10.0, static_cast<int>(next() % 30) - 8));
        // Integers and hundredths ending in nines, as money and counts often do.
        values.push_back(static_cast<double>(next() % 1000000) * 10.0 + 9.0);
        values.push_back((static_cast<double>(next() % 10000000) * 100.0 + 99.0) / 100.0);
    }
    // Scaled values just short of a carry through a run of nines, where the walk's divisions
    // may round up: fractions about 0.99 above integers ending in one or more nines.
    for (double n : {9.0, 99.0, 1999.0, 123999.0, 4999999.0, 19999999999.0, 99999999999999.0,
                     12345678999999.0, 29.0, 1239.0}) {
        for (double f :
             {0.985, 0.989, 0.98999, 0.99, 0.990001, 0.995, 0.999, 0.9999999, 0.99999999999}) {
            for (int d = 0; d <= 3; ++d) {
                // Chosen so that scaling by 10^d and adding the rounding half gives n + f back.
                // For n = 1999, f = 0.99 and d = 2, v is 19.9949, and 1999.49 + 0.5 = 1999.99,
                // which must be cut to 1999 and printed as 19.99, not 20.00.
                const double v = (n + f - 0.5) / std::pow(10.0, d);
                for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)})
                    values.push_back(w);
            }
        }
    }
    for (double v : values) {
        for (double x : {v, -v}) {
            for (int d : {0, 1, 2, 3, 6, 15, 20, 21}) {
                // 47, 48 and 49 lie around the 48 characters fixed_text can hold; the negative
                // widths cover left alignment.
                for (std::int64_t w : {1, 5, 12, 24, -12, 47, 48, 49, -48}) {
                    std::string quick = "junk", general = "junk";
                    bool quick_ok = true, general_ok = true;
                    FormatRealFixed(w, d, quick, quick_ok, x);
                    FormatRealFixedGeneral(w, d, general, general_ok, x);
                    fixed_text chars;
                    const bool chars_ok = FormatRealFixedChars(w, d, chars, x);
                    // FormatRealFixedChars may decline any number without that counting as a
                    // mismatch. Once it accepts, the general walk must have accepted too, with the
                    // same text.
                    if (quick != general || quick_ok != general_ok ||
                        (chars_ok && (!general_ok || chars.View() != general))) {
                        // Hexadecimal output tells neighbouring doubles apart where the usual
                        // decimal output would print them alike. The test stops at the first
                        // mismatch rather than reporting thousands.
                        ADD_FAILURE() << "x=" << std::hexfloat << x << " d=" << d << " w=" << w
                                      << ": \"" << quick << "\" vs \"" << general << "\"";
                        if (chars_ok) ADD_FAILURE() << "chars: \"" << chars.View() << "\"";
                        return;
                    }
                }
            }
        }
    }
}

// The text without a string takes ordinary numbers itself, either alignment, and leaves
// what it cannot hold or find quickly to FormatRealFixed.
TEST_F(NumberText, FixedPointCharsHoldOrdinaryFieldsAndLeaveTheRest) {
    struct Case {
        std::int64_t width;
        int decimals;
        double x;
        bool taken;
        std::string text;
    };
    // Widths 48 and -48 fill the array to its last character: 45 blanks and "2.3", or "7" and 47
    // blanks. A refusal here is not always an error: FormatRealFixed can still print 0.5 with 21
    // decimals, but not 12.5 in width 4.
    const std::vector<Case> cases = {
        {7, 4, 0.1234567, true, " 0.1235"},
        {7, 4, -1.5, true, "-1.5000"},
        {-8, 2, 1.5, true, "1.50    "},
        {-6, 2, -12.345, true, "-12.35"},
        {5, 0, 2.5, true, "    3"},
        {6, 2, 9.996, true, " 10.00"},
        {4, 2, 9.996, true, "10.00"},  // the carry widens the text past the field
        {3, 0, -0.0, true, "  0"},
        {6, 3, -0.0004, true, "-0.000"},
        {48, 1, 2.25, true, std::string(45, ' ') + "2.3"},
        {-48, 0, 7.0, true, "7" + std::string(47, ' ')},
        {49, 1, 2.25, false, ""},  // wider than its room
        {4, 2, 12.5, false, ""},   // the integer part does not fit
        {30, 21, 0.5, false, ""},  // more decimals than the quick path takes
        {30, 2, 1e15, false, ""},  // beyond its magnitudes
        {10, 2, std::numeric_limits<double>::quiet_NaN(), false, ""},
    };
    for (const Case& c : cases) {
        fixed_text text;
        const bool taken = FormatRealFixedChars(c.width, c.decimals, text, c.x);
        EXPECT_EQ(taken, c.taken) << c.width << " " << c.decimals << " " << c.x;
        // When the call declines, the text holds no result, so it is compared only for accepted
        // numbers.
        if (taken && c.taken) {
            EXPECT_EQ(text.View(), c.text) << c.width << " " << c.decimals << " " << c.x;
            EXPECT_EQ(text.View(), Fixed(c.width, c.decimals, c.x));
        }
    }
}

TEST_F(NumberText, FixedPointFailsWhenTheIntegerPartDoesNotFit) {
    bool ok = true;
    // Two decimals and the point take 3 of the 4 characters, leaving one for the two digits of 12.
    // The decimals are not shortened here; FormatRealFit does that.
    EXPECT_EQ(Fixed(4, 2, 12.5, &ok), "");
    EXPECT_FALSE(ok);
    // The sign needs room as well: -10 takes 3 characters.
    EXPECT_EQ(Fixed(2, 0, -10.0, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Fixed(3, 0, -10.0, &ok), "-10");
    EXPECT_TRUE(ok);
    for (double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // Width 40 is ample, so the refusal comes from the value and not from the field.
        EXPECT_EQ(Fixed(40, 2, bad, &ok), "");
        EXPECT_FALSE(ok);
    }
    // The 301 integer digits, the point and 20 decimals would fit in 400 characters, but 1e300 x
    // 10^20 is 1e320, above the largest double of about 1.8e308.
    EXPECT_EQ(Fixed(400, 20, 1e300, &ok), "");  // scaled beyond the double range
    EXPECT_FALSE(ok);
}

TEST_F(NumberText, AutomaticDecimalsFollowTheMagnitude) {
    struct Case {
        double x;
        const char* text;
    };
    // From 1000 up the decimals start at three and drop by one with each further digit: 1234.568,
    // 12345.68, 123456.8. Small numbers get enough decimals to reach their first significant
    // digit, so 0.0000005 shows seven. Zero gets one.
    const std::vector<Case> cases = {
        {12.3456, "     12.35"},   {1234.5678, "  1234.568"},   {12345.678, "  12345.68"},
        {123456.78, "  123456.8"}, {0.0012345, "     0.001"},   {0.00012345, "    0.0001"},
        {0.0, "       0.0"},       {999.0, "    999.00"},       {1000.0, "  1000.000"},
        {0.0000005, " 0.0000005"}, {-0.00001234, "  -0.00001"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Auto(10, c.x, &ok), c.text) << c.x;
        EXPECT_TRUE(ok) << c.x;
    }
    // The available decimals cap the preferred ones.
    EXPECT_EQ(Auto(6, 1234.5678), "1234.6");
}

TEST_F(NumberText, AutomaticFormatRefusesHugeValuesAndNarrowFields) {
    std::string text = "kept";
    bool ok = true;
    FormatRealAuto(10, text, ok, 3e9);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "kept");
    // The text still holds "kept" at this point, so the empty result shows that a narrow field
    // clears it while a value out of range does not.
    FormatRealAuto(3, text, ok, 12345.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "");
}

// ------------------------------------------------------------------ exponent form

TEST_F(NumberText, ExponentFormHasSignBlanksMantissaAndThreeCharacterExponent) {
    struct Case {
        std::int64_t width;
        double x;
        const char* text;
    };
    // The width sets the decimals, counting two digits for the exponent. Width 7 holds a one-digit
    // mantissa; at 8 the extra place would hold only a bare point, so it becomes a blank; at 9
    // there is a point and one decimal. A three-digit exponent makes the text one character longer
    // than the width. Values below 1 here have a mantissa from 0.1 to 1: 0.00123 is 0.123 x 10^-2,
    // printed as 0.12E-02.
    const std::vector<Case> cases = {
        {10, 123456.0, "  1.23E+05"},
        {10, -0.00123, " -0.12E-02"},  // exponent truncated toward zero
        {7, 123456.0, "  1E+05"},
        {8, 123456.0, "   1E+05"},
        {9, 5.0, "  5.0E+00"},
        {10, 0.0, "  0.00E+00"},
        {7, 0.0, "  0E+00"},
        {10, -0.0, "  0.00E+00"},
        {11, 1e300, "  1.000E+300"},
        {10, 1e-300, "  0.10E-299"},
        {12, 1.0E+15, "  1.0000E+15"},
        {35, 1.0, "  1.000000000000000000000000000E+00"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Exponent(c.width, c.x, &ok), c.text) << c.width << " " << c.x;
        EXPECT_TRUE(ok);
    }
}

TEST_F(NumberText, ExponentFormAcceptsOnlyWidthsSevenToThirtyFive) {
    // 6 and 36 are the first widths outside the range. A negative width is refused here instead of
    // meaning left alignment.
    for (std::int64_t width : {6, 36, 0, -10}) {
        bool ok = true;
        EXPECT_EQ(Exponent(width, 1.0, &ok), "") << width;
        EXPECT_FALSE(ok) << width;
    }
    bool ok = true;
    EXPECT_EQ(Exponent(10, std::numeric_limits<double>::infinity(), &ok), "");
    EXPECT_FALSE(ok);
}

// ------------------------------------------------------------------ fitting and fields

TEST_F(NumberText, FittingDropsDecimalsThenWidens) {
    EXPECT_EQ(Fit(3, 2, 123.456), "123");
    EXPECT_EQ(Fit(2, 0, 1234.0), "1234");
    // Three digits and the point leave one place in a width of 5, so the number is rounded again
    // to one decimal, not cut from "123.46".
    EXPECT_EQ(Fit(5, 2, 123.456), "123.5");
    EXPECT_EQ(Fit(-3, 2, 12345.0), "12345");
    EXPECT_EQ(Fit(10, 2, 1.0E+15), "1000000000000000");
    // With 20 decimals this value cannot be scaled within the double range. Dropping the decimals
    // still gives a text: 1 and 300 further digits.
    EXPECT_EQ(Fit(10, 20, 1e300).size(), 301u);
    // The decimals are limited by the field, not by the count asked for: 10 less one digit and the
    // point leaves 8.
    EXPECT_EQ(Fit(10, 2000000000, 1.5), "1.50000000");
    EXPECT_EQ(Fit(4, 2, std::numeric_limits<double>::quiet_NaN()), "****");
}

TEST_F(NumberText, NumberFieldIsExactlyTheWidthOrAsterisks) {
    // The integer form rounds halves to even, unlike fixed point, where 2.5 with no decimals
    // prints as 3.
    EXPECT_EQ(Field(3, 0, true, false, 2.5), "  2");  // halves to the even neighbour
    EXPECT_EQ(Field(3, 0, true, false, 3.5), "  4");
    EXPECT_EQ(Field(3, 0, true, false, -2.5), " -2");
    EXPECT_EQ(Field(3, 0, true, false, 12345.0), "***");
    EXPECT_EQ(Field(10, 2, false, true, 123456.0), "  1.23E+05");
    EXPECT_EQ(Field(6, 2, false, true, 1.0), "******");  // no exponent form in 6
    EXPECT_EQ(Field(8, 2, false, false, 3.14159), "    3.14");
    // Decimals are dropped to fit, as in FormatRealFit, but the field is never widened: once the
    // integer part alone is too long, as in the next line, the result is asterisks.
    EXPECT_EQ(Field(5, 2, false, false, 123.456), "123.5");
    EXPECT_EQ(Field(3, 2, false, false, 12345.0), "***");
    EXPECT_EQ(Field(4, 2, false, false, 9.996), "****");  // the carry made it too long
    // 1e300 lies outside the range of std::int64_t, and converting such a double to an integer is
    // undefined in C++, so the integer form has to settle this case by the value first.
    EXPECT_EQ(Field(4, 0, true, false, 1e300), "****");
    EXPECT_EQ(Field(0, 2, false, false, 1.0), "");
}

TEST_F(NumberText, PaddingHelpers) {
    // The text is taken by value so that a literal can be passed in and the changed copy returned.
    auto padded = [](std::string t, int width) {
        PadText(t, width);
        return t;
    };
    auto zero_padded = [](std::string t, int width, bool sign) {
        ZeroPad(t, width, sign);
        return t;
    };
    EXPECT_EQ(padded("ab", 4), "  ab");
    EXPECT_EQ(padded("ab", -4), "ab  ");
    EXPECT_EQ(padded("abcdef", 3), "abcdef");
    // The plus sign counts toward the width, so only one zero is added. It is also added when the
    // text already fills the width, as "+123" below shows.
    EXPECT_EQ(zero_padded("5", 3, true), "+05");
    EXPECT_EQ(zero_padded("-12", 3, true), "-12");
    EXPECT_EQ(zero_padded("-1", 4, false), "-001");
    EXPECT_EQ(zero_padded("123", 3, true), "+123");
    EXPECT_EQ(ZeroText(3, true), "0.000");
    // With no decimals asked for, the point is left out too.
    EXPECT_EQ(ZeroText(0, true), "0");
    EXPECT_EQ(ZeroText(3, false), "000");
    std::string text;
    bool ok = false;
    FormatInteger(-42, 5, text, ok);
    EXPECT_EQ(text, "  -42");
    EXPECT_TRUE(ok);
    FormatInteger(42, -4, text, ok);
    EXPECT_EQ(text, "42  ");
    // The fraction is cut off, not rounded: 907.9 gives 907.
    DigitsOf(text, ok, 907.9);
    EXPECT_EQ(text, "907");
    EXPECT_TRUE(ok);
    DigitsOf(text, ok, -1.0);
    EXPECT_FALSE(ok);
}

// ------------------------------------------------------------------ round trip

// Each text is parsed, written in exponent form and fixed point, and parsed back.
TEST_F(NumberText, ParseFormatRoundTripOverEdgeValues) {
    struct Case {
        const char* text;
        double value;
        const char* exponent;  // width 16
        const char* fixed;     // FormatRealFit with width 10, 2 decimals
    };
    // A null fixed text skips the fixed-point half of the loop; 1E+300 is checked separately at
    // the end because its text has 301 digits.
    const std::vector<Case> cases = {
        {"1.0E+15", 1.0E+15, "  1.00000000E+15", "1000000000000000"},
        {"2.5E+15", 2.5E+15, "  2.50000000E+15", "2500000000000000"},
        {"-0", -0.0, "  0.00000000E+00", "      0.00"},
        {"1E-300", 1e-300, "  0.10000000E-299", "      0.00"},
        {"1E+300", 1e+300, "  1.00000000E+300", nullptr},
        {"-1.25E2", -125.0, " -1.25000000E+02", "   -125.00"},
        {"0.001", 0.001, "  0.10000000E-02", "      0.00"},
        {"123456789012", 123456789012.0, "  1.23456789E+11", "123456789012"},
        {"2147483647", 2147483647.0, "  2.14748365E+09", "2147483647"},
    };
    for (const Case& c : cases) {
        double x = 0.0;
        bool complete = false;
        ParseRealString(c.text, x, complete);
        EXPECT_TRUE(complete) << c.text;
        EXPECT_DOUBLE_EQ(x, c.value) << c.text;
        // EXPECT_DOUBLE_EQ treats -0 and 0 as equal, so the sign is checked apart. Parsing keeps
        // it, while both formatters print -0 as plain zero.
        EXPECT_EQ(std::signbit(x), std::signbit(c.value)) << c.text;

        std::string e = Exponent(16, x);
        EXPECT_EQ(e, c.exponent) << c.text;
        double back = 0.0;
        ParseRealString(e, back, complete);
        EXPECT_TRUE(complete) << e;
        // The ratio below cannot be formed for zero. Elsewhere eight mantissa decimals bound the
        // loss: 2147483647 comes back as 2147483650, a relative error of about 1.4e-9.
        if (c.value == 0.0)
            EXPECT_EQ(back, 0.0);
        else
            EXPECT_NEAR(back / c.value, 1.0, 1e-8) << e;

        if (c.fixed != nullptr) {
            std::string f = Fit(10, 2, x);
            EXPECT_EQ(f, c.fixed) << c.text;
            ParseRealString(f, back, complete);
            EXPECT_TRUE(complete) << f;
            // Rounding to two decimals moves a value by at most 0.005; 0.001 comes back as 0, for
            // instance.
            EXPECT_NEAR(back, c.value, 0.005) << f;
        }
    }
    // 1E+300 in fixed point: 16 significant digits, then zeros.
    std::string f = Fit(10, 2, 1e300);
    EXPECT_EQ(f, "1" + std::string(300, '0'));
    double back = 0.0;
    bool complete = false;
    ParseRealString(f, back, complete);
    EXPECT_TRUE(complete);
    EXPECT_NEAR(back / 1e300, 1.0, 1e-12);
}

// ------------------------------------------------------------------ names

TEST_F(NumberText, NameTextStopsAtTheFirstBlankAndFifteenCharacters) {
    // A name holds 16 characters but the writers give at most 15, so the P is left out.
    EXPECT_EQ(NameText(MakeName16("ABCDEFGHIJKLMNOP")), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(NameText(MakeName16("GDP")), "GDP");
    EXPECT_EQ(NameText(MakeName16("A B")), "A");
    EXPECT_EQ(NameText(MakeName16("")), "");
}

TEST_F(NumberText, ObjectNameToStringJoinsTrimmedParts) {
    // The same record is used throughout and changed one field at a time, so each expected text
    // depends on the assignments before it.
    object_name_type o;
    o.bank = MakeName16("WORK");
    o.name = MakeName16("GDP");
    EXPECT_EQ(ObjectNameToString(o), "WORK:GDP");
    o.bank = MakeName16("");
    o.version = MakeName16("V2");
    EXPECT_EQ(ObjectNameToString(o), "GDP.V2");
    o.bank = MakeName16("  B ");
    EXPECT_EQ(ObjectNameToString(o), "B:GDP.V2");
    // A blank name empties the whole result, although bank and version are still set.
    o.name = MakeName16("");
    EXPECT_EQ(ObjectNameToString(o), "");
    Name16 padded = MakeName16("NULL");
    // The zero byte has to be trimmed like a blank, or it would end up inside the resulting
    // string.
    padded[15] = '\0';  // the 16th byte of a version field may be 0
    EXPECT_EQ(Name16ToTrimmed(padded), "NULL");
}

TEST_F(NumberText, ObjectNameTextOmitsTheSessionDefaultVersion) {
    // The default versions are global and indexed by type code, here 2. The old value is put back
    // at the end; the EXPECT checks do not leave the test when they fail, so that line is still
    // reached.
    Name16 saved = Settings.session.default_versions[2];
    Name16 null_version = MakeName16("NULL");
    null_version[15] = '\0';
    Settings.session.default_versions[2] = null_version;
    object_name_type o;
    o.bank = MakeName16("WORK");
    o.name = MakeName16("GDP");
    o.version = MakeName16("NULL");  // equal in the first 15 characters
    EXPECT_EQ(ObjectNameText(o, 2), "WORK:GDP");
    o.version = MakeName16("V2");
    EXPECT_EQ(ObjectNameText(o, 2), "WORK:GDP.V2");
    o.bank = MakeName16("");
    // A blank version differs from the default NULL but is still not written, and no lone point is
    // left behind.
    o.version = MakeName16("");
    EXPECT_EQ(ObjectNameText(o, 2), "GDP");
    Settings.session.default_versions[2] = saved;
}

TEST_F(NumberText, NameComparisons) {
    EXPECT_TRUE(SameName15(MakeName16("ABCDEFGHIJKLMNOX"), MakeName16("ABCDEFGHIJKLMNOY")));
    EXPECT_FALSE(SameName15(MakeName16("ABC"), MakeName16("ABD")));
    EXPECT_TRUE(SameCharNoCase('q', 'Q'));
    EXPECT_FALSE(SameCharNoCase('\xe9', '\xc9'));  // only a-z are mapped
    EXPECT_TRUE(SameName16NoCase(MakeName16("gdp"), MakeName16("GDP")));
    // Here the 16th character counts, unlike in SameName15, which accepts the same pair of names.
    EXPECT_FALSE(SameName16NoCase(MakeName16("ABCDEFGHIJKLMNOX"), MakeName16("ABCDEFGHIJKLMNOY")));
    EXPECT_TRUE(SameTextNoCase("Work.bnk", "WORK.BNK"));
    EXPECT_FALSE(SameTextNoCase("WORK", "WORK "));
    EXPECT_EQ(StringToName16("ABCDEFGHIJKLMNOPQRS"), MakeName16("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(StringToName16("X"), MakeName16("X"));
    std::string target;
    AssignTrimmed("  a b  ", target);
    EXPECT_EQ(target, "a b");
    AssignString("  a ", target);
    EXPECT_EQ(target, "  a ");
}

// ------------------------------------------------------------------ file names

TEST_F(NumberText, ParseFilenameSplitsDriveDirectoryNameAndExtension) {
    struct Case {
        const char* text;
        char drive;
        const char* directory;
        const char* name;
        const char* extension;
        bool quoted;
        const char* key;
    };
    // A missing extension takes the default, but a final point means an empty one. A point inside
    // the directory does not start an extension. More than 16 characters after the point are no
    // extension: the whole text becomes the name and the extension stays blank. Only a single
    // letter before the colon is a drive, stored in upper case. The key is the first eight
    // characters of the name, filled up with '_', and starts with X when the name is empty.
    const std::vector<Case> cases = {
        {"C:\\DATA\\MYBANK.BNK", 'C', "\\DATA\\", "MYBANK", "BNK", false, "MYBANK__"},
        {"mybank", ' ', "", "mybank", "LST", false, "MYBANK__"},
        {"  data/series.dat  ", ' ', "data/", "series", "dat", false, "SERIES__"},
        {"\"my file.x\"", ' ', "", "my file", "x", true, "MY_FILE_"},
        {"name.", ' ', "", "name", "", false, "NAME____"},
        {"dir.d/file", ' ', "dir.d/", "file", "LST", false, "FILE____"},
        {"/abs/", ' ', "/abs/", "", "LST", false, "X_______"},
        {"a.12345678901234567", ' ', "", "a.12345678901234567", "", false, "A_123456"},
        {"a.1234567890123456", ' ', "", "a", "1234567890123456", false, "A_______"},
        {"c:x.y", 'C', "", "x", "y", false, "X_______"},
        {"1:x", ' ', "", "1:x", "LST", false, "1_X_____"},
        {"ab:c", ' ', "", "ab:c", "LST", false, "AB_C____"},
        {"\"", ' ', "", "\"", "LST", false, "________"},
        {"", ' ', "", "", "LST", false, "X_______"},
        {"verylongname$%x", ' ', "", "verylongname$%x", "LST", false, "VERYLONG"},
    };
    for (const Case& c : cases) {
        filename f;
        // A leftover name shows whether the parser resets the record when the new name is empty.
        f.name = "stale";
        ParseFilename(c.text, MakeKey8("LST"), f);
        EXPECT_EQ(f.drive, c.drive) << c.text;
        EXPECT_EQ(f.directory, c.directory) << c.text;
        EXPECT_EQ(f.name, c.name) << c.text;
        EXPECT_EQ(f.extension, MakeName16(c.extension)) << c.text;
        EXPECT_EQ(f.quoted, c.quoted) << c.text;
        // The key has no terminating 0, so its length is given explicitly.
        EXPECT_EQ(std::string(f.key.data(), 8), c.key) << c.text;
    }
}

TEST_F(NumberText, ParseFilenameLeavesOverlongNamesInTheDirectory) {
    // 256 characters is one more than a name may have. The text is then left whole in the
    // directory and the name stays empty; the 255-character rest below is accepted.
    std::string long_name(256, 'n');
    filename f;
    ParseFilename("dir/" + long_name, MakeKey8("LST"), f);
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.directory, "dir/" + long_name);
    ParseFilename("dir/" + long_name.substr(1), MakeKey8("LST"), f);
    EXPECT_EQ(f.name, long_name.substr(1));
}

TEST_F(NumberText, FilenameToStringQuotesOnlyWhenAskedAndQuoted) {
    filename f;
    ParseFilename("\"C:\\DATA\\MY BANK.BNK\"", MakeKey8("BNK"), f);
    EXPECT_EQ(FilenameToString(f, true), "\"C:\\DATA\\MY BANK.BNK\"");
    EXPECT_EQ(FilenameToString(f, false), "C:\\DATA\\MY BANK.BNK");
    // The record was quoted by the parse before; this one must clear the flag, or quotes would
    // appear around work.BNK.
    ParseFilename("work", MakeKey8("BNK"), f);
    EXPECT_EQ(FilenameToString(f, true), "work.BNK");
    // The final point gives a blank extension, and printing then leaves out the point as well, so
    // the text does not come back exactly as typed.
    ParseFilename("plain.", MakeKey8("BNK"), f);
    EXPECT_EQ(FilenameToString(f, true), "plain");
}

// ------------------------------------------------------------------ texts of chunks

// Runs only once string memory is built: the writers put their characters through it.
class NumberTextChunks : public NumberText {
  protected:
    // The base settings come first, then the pools, then string memory.
    void SetUp() override {
        NumberText::SetUp();
        InitMemoryPools();
        InitStringMemory();
        // Skipping in SetUp keeps the test body from running; GoogleTest still calls TearDown
        // afterwards.
        if (StringToText("x") == nullptr) GTEST_SKIP() << "string memory is not built yet";
    }
    void TearDown() override { FreeAllStrings(); }
};

TEST_F(NumberTextChunks, WritersAppendWithoutTerminator) {
    text_cursor cursor;
    NextStringChunk(cursor);
    // Keeps the start of the text, since the cursor may move to later chunks as characters are
    // added.
    text_type text = cursor.chunk;
    AppendIntegerText(cursor, -42);
    PutTextChar(cursor, ' ');
    AppendNameText(cursor, MakeName16("ABCDEFGHIJKLMNOP"));
    PutTextChar(cursor, ' ');
    AppendRealText(cursor, 3.14159);
    filename f;
    ParseFilename("\"my dir/x.dat\"", MakeKey8("LST"), f);
    AppendFilenameText(cursor, f);
    // The writers leave the text open, so the caller has to end it before TextToString reads it.
    PutTextChar(cursor, '\0');
    EXPECT_EQ(TextToString(text), "-42 ABCDEFGHIJKLMNO       3.14\"my dir/x.dat\"");
}

TEST_F(NumberTextChunks, FillersWriteFromTheStartWithATerminator) {
    text_type text = nullptr;
    // A name is written with its padding: GDP and 13 blanks make 16 characters.
    Name16ToText(MakeName16("GDP"), text, true);
    EXPECT_EQ(TextToString(text), "GDP             ");
    // Reuses the same text. The new content is shorter than the name before it, so the terminator
    // is what hides the old characters.
    NumberToText(42, 5, text, false);
    EXPECT_EQ(TextToString(text), "00042");
    CharToText('Q', text, false);
    EXPECT_EQ(TextToString(text), "Q");
    text_type other = nullptr;
    // No new text is asked for, but there is none yet, so one is made. The six digits do not fit
    // in a width of 3 and are written whole, without cutting.
    NumberToText(123456, 3, other, false);
    EXPECT_EQ(TextToString(other), "123456");
}

}  // namespace
}  // namespace quorin
