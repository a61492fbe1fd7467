/*
 * Checks the text that EncInt and EncReal leave in a caller's buffer, by way of two helpers that
 * lend them 64 bytes filled with '#'. The table-driven tests cover alignment, rounding and numbers
 * too long for the size, and a last test covers reals that must end in stars without any scaling.
 */
#include "portlib/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The byte at index `size` must still be '#' after the call, so `size` has to stay below 64.
std::string Int(std::int32_t value, std::int32_t width, std::int32_t size) {
    std::string buffer(64, '#');
    EncInt(value, width, buffer.data(), size);
    EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '#') << "wrote past the size";
    return buffer.c_str();
}

std::string Real(double value, std::int32_t width, std::int32_t decimals, std::int32_t size) {
    std::string buffer(64, '#');
    EncReal(value, width, decimals, buffer.data(), size);
    EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '#') << "wrote past the size";
    return buffer.c_str();
}

TEST(NumberText, IntegersAreRightAlignedOrStarred) {
    struct Case {
        std::int32_t value, width, size;
        const char* text;
    };
    // The size counts the terminator: 12345 fits in 6 bytes, but 5 bytes leave 4 places and give
    // four stars.
    const Case cases[] = {
        {12345, 3, 6, "12345"}, {12345, 3, 5, "****"},
        {0, 4, 10, "   0"},     {0, 0, 10, "0"},
        {-42, 5, 10, "  -42"},  {19, 5, 10, "   19"},
        {7, 1, 2, "7"},         {-2147483647 - 1, 0, 20, "-2147483648"},
        {123, 30, 6, "  123"},  // a width beyond the size is cut to it
        {5, 3, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " width " << c.width << " size " << c.size);
        EXPECT_EQ(Int(c.value, c.width, c.size), c.text);
    }
}

TEST(NumberText, RealsAreRoundedAndPadded) {
    struct Case {
        double value;
        std::int32_t width, decimals, size;
        const char* text;
    };
    // Half a unit of the last decimal is added before the digits are cut: 9.96 + 0.05 = 10.01
    // gives "10.0", with one more integer digit. The sign is written before rounding, so -0.004
    // stays "-0.00".
    const Case cases[] = {
        {2.5, 6, 1, 20, "   2.5"},   {2.5, -6, 1, 20, "2.5   "},
        {-0.004, 0, 2, 20, "-0.00"}, {0.005, 0, 2, 20, "0.01"},
        {9.96, 0, 1, 20, "10.0"},    {1234.5, 0, 0, 20, "1235"},
        {0, 0, 0, 20, "0"},          {3.14159, 8, 3, 20, "   3.142"},
        {-12.25, 0, 1, 20, "-12.3"}, {123.45, 0, 2, 7, "123.45"},
        {123.45, 0, 2, 6, "*****"},  {-1.5, 0, 1, 5, "-1.5"},
        {-1.5, 0, 1, 4, "***"},      {1234567.0, 0, 2, 40, "1234567.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " width " << c.width << " decimals "
                                        << c.decimals << " size " << c.size);
        EXPECT_EQ(Real(c.value, c.width, c.decimals, c.size), c.text);
    }
}

// Such values used to scale down by tens forever.
TEST(NumberText, NonFiniteRealsAreStarred) {
    EXPECT_EQ(Real(std::numeric_limits<double>::infinity(), 0, 2, 8), "*******");
    EXPECT_EQ(Real(-std::numeric_limits<double>::infinity(), 0, 2, 8), "*******");
    EXPECT_EQ(Real(std::nan(""), 0, 2, 8), "*******");
    // Decimals at or above the size are starred before the loop that would run once per decimal.
    EXPECT_EQ(Real(1.0, 0, 1000000000, 8), "*******");
}

}  // namespace
