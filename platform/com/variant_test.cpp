// Variants: conversions as automation makes them, dates both ways against Python's calendar,
// arrays with lower bounds and by-reference values.
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <clocale>

namespace quorin::com {
namespace {

struct ConversionCase {
    Variant from;
    VarType to;
    Hresult result;
    const char* text;  // the converted value as text, when it converted
};

// Gives "?" for a value with no text form, which is also what the table expects for a converted
// Error value.
std::string TextOf(const Variant& v) {
    Variant s;
    return ChangeType(v, VarType::Str, s) == hr::Ok ? s.text() : "?";
}

// Runs each row through ChangeType and compares result code, type and text. Rows that must fail
// check instead that the output was left alone.
TEST(VariantConversions, FollowAutomationRules) {
    const ConversionCase cases[] = {
        {Variant::Str("12.5"), VarType::R8, hr::Ok, "12.5"},
        {Variant::Str(" -3 "), VarType::I4, hr::Ok, "-3"},
        {Variant::Str("+7"), VarType::I2, hr::Ok, "7"},
        {Variant::Str("abc"), VarType::R8, hr::TypeMismatch, nullptr},
        {Variant::Str(""), VarType::I4, hr::TypeMismatch, nullptr},
        {Variant::R8(2.5), VarType::I4, hr::Ok, "2"},  // halves go to the even neighbour
        {Variant::R8(3.5), VarType::I2, hr::Ok, "4"},
        {Variant::R8(-2.5), VarType::I4, hr::Ok, "-2"},
        {Variant::R8(32767.4), VarType::I2, hr::Ok, "32767"},
        {Variant::R8(32767.5), VarType::I2, hr::Overflow, nullptr},
        {Variant::I4(-32769), VarType::I2, hr::Overflow, nullptr},
        {Variant::R8(2147483648.0), VarType::I4, hr::Overflow, nullptr},
        {Variant::R8(1e300), VarType::Date, hr::Overflow, nullptr},
        {Variant::Bool(true), VarType::I4, hr::Ok, "-1"},
        {Variant::Bool(true), VarType::Str, hr::Ok, "True"},
        {Variant::Str("false"), VarType::Bool, hr::Ok, "False"},
        {Variant::I2(3), VarType::Bool, hr::Ok, "True"},
        {Variant(), VarType::I4, hr::Ok, "0"},
        {Variant(), VarType::Str, hr::Ok, ""},
        {Variant::Null(), VarType::I4, hr::TypeMismatch, nullptr},
        {Variant::Null(), VarType::Str, hr::TypeMismatch, nullptr},
        {Variant::Error(ErrorNotAvailable), VarType::R8, hr::TypeMismatch, nullptr},
        {Variant::I4(ErrorNotAvailable), VarType::Error, hr::Ok, "?"},
        {Variant::R8(0.1), VarType::Str, hr::Ok, "0.1"},
        {Variant::R8(1.0 / 3), VarType::Str, hr::Ok, "0.333333333333333"},
        {Variant::R8(1e20), VarType::Str, hr::Ok, "1E+20"},
        {Variant::R8(-1.25), VarType::Date, hr::Ok, "1899-12-29 06:00:00"},
        {Variant::Str("2026-12-15 09:18:21"), VarType::Date, hr::Ok, "2026-12-15 09:18:21"},
        {Variant::Str("12/15/2026"), VarType::Date, hr::Ok, "2026-12-15"},
        {Variant::Str("06:30"), VarType::Date, hr::Ok, "06:30:00"},
        {Variant::Str("2026-02-30"), VarType::Date, hr::TypeMismatch, nullptr},
        {Variant::Str("2026-12-15 25:00"), VarType::Date, hr::TypeMismatch, nullptr},
        {Variant::Date(2), VarType::R8, hr::Ok, "2"},
        {Variant::Array(SafeArray::Make({{0, 2}})), VarType::I4, hr::TypeMismatch, nullptr},
        {Variant::Str(std::string("a\0b", 3)), VarType::Str, hr::Ok, nullptr},
    };
    for (const ConversionCase& c : cases) {
        // Filled with a known text beforehand, so that a failed conversion that still writes its
        // output shows up.
        Variant out = Variant::Str("untouched");
        const Hresult r = ChangeType(c.from, c.to, out);
        // Names the source text and the target type code in a failure message, as the rows share
        // the same checks.
        SCOPED_TRACE(TextOf(c.from) + " to " + std::to_string(static_cast<int>(c.to)));
        EXPECT_EQ(r, c.result);
        if (r != hr::Ok) {
            EXPECT_EQ(out.text(), "untouched");
            continue;
        }
        EXPECT_EQ(out.type(), c.to);
        // A row without a text is checked for code and type only. The row with the embedded NUL
        // needs this, since a C string would end at the NUL.
        if (c.text) {
            EXPECT_EQ(TextOf(out), c.text);
        }
    }
}

TEST(VariantConversions, TextKeepsItsNulAndTheDecimalPointInAnyLocale) {
    Variant out;
    // The explicit length 3 keeps the NUL and the "b" after it; built from the literal alone, the
    // string would stop at "a".
    ASSERT_EQ(ChangeType(Variant::Str(std::string("a\0b", 3)), VarType::Variant, out), hr::Ok);
    EXPECT_EQ(out.text().size(), 3u);
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = old ? old : "C";
    // Both locales write a decimal comma. Where neither is installed, the checks inside are
    // skipped and the test still passes.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(TextOf(Variant::R8(1.5)), "1.5");
        ASSERT_EQ(ChangeType(Variant::Str("2.25"), VarType::R8, out), hr::Ok);
        EXPECT_EQ(out.real_value(), 2.25);
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Serials computed with Python's datetime (testdata/date_serials.py).
struct DateCase {
    int year, month, day, hour, minute, second;
    double serial;
};
// The rows cover both sides of the epoch, both ends of the range, a leap day and last seconds of a
// day. For 1 January 1800 18:30 the time is 66600 / 86400 = 0.770833, taken from day -36522.
const DateCase PythonDates[] = {
    {1899, 12, 30, 0, 0, 0, 0},
    {1899, 12, 29, 6, 0, 0, -1.25},
    {1900, 1, 1, 0, 0, 0, 2},
    {1900, 3, 1, 12, 0, 0, 61.5},
    {1800, 1, 1, 18, 30, 0, -36522.770833333336},
    {2026, 12, 15, 9, 18, 21, 46371.387743055559},
    {100, 1, 1, 0, 0, 0, -657434},
    {9999, 12, 31, 23, 59, 59, 2958465.999988426},
    {1999, 12, 31, 23, 59, 59, 36525.999988425923},
    {1899, 12, 30, 12, 0, 0, 0.5},
    {1600, 2, 29, 3, 0, 0, -109512.125},
};

TEST(VariantDates, SerialsMatchPythonBothWays) {
    for (const DateCase& c : PythonDates) {
        SCOPED_TRACE(c.serial);
        // The serial is compared within 1e-9 of a day, about 0.0001 seconds. The fields below can
        // be compared exactly because DateOfSerial rounds to whole seconds.
        EXPECT_NEAR(SerialOfDate(c.year, c.month, c.day, c.hour, c.minute, c.second), c.serial,
                    1e-9);
        CivilTime t;
        ASSERT_TRUE(DateOfSerial(c.serial, t));
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
    }
    CivilTime t;
    // Just outside each end: the lower limit is -657435, a day below the first serial, and the
    // upper limit 2958466 is itself excluded.
    EXPECT_FALSE(DateOfSerial(-657435.5, t));
    EXPECT_FALSE(DateOfSerial(2958466.0, t));
}

TEST(VariantArrays, TwoDimensionsWithLowerBounds) {
    // Rows run from 1 to 3 and columns from -1 to 0, so a lower bound that was ignored would pick
    // the wrong element or none.
    auto a = SafeArray::Make({{1, 3}, {-1, 2}});
    ASSERT_EQ(a->elements.size(), 6u);
    *a->At({1, -1}) = Variant::I4(11);
    *a->At({3, 0}) = Variant::Str("last");
    EXPECT_EQ(a->elements.front().int_value(), 11);
    EXPECT_EQ(a->elements.back().text(), "last");  // column-major: the last column's last row
    // In turn: a row below its bound, a row above it, a column above its last value 0, and one
    // subscript for two dimensions.
    EXPECT_EQ(a->At({0, -1}), nullptr);
    EXPECT_EQ(a->At({4, 0}), nullptr);
    EXPECT_EQ(a->At({1, 1}), nullptr);
    EXPECT_EQ(a->At({1}), nullptr);
    Variant copy = Variant::Array(a);
    Variant out;
    ASSERT_EQ(ChangeType(copy, VarType::Array, out), hr::Ok);
    // Compares pointers: the converted variant shares the array, and its elements are not copied.
    EXPECT_EQ(out.array(), a);
}

TEST(VariantByReference, ConvertsAndWritesThroughTheTarget) {
    Variant target = Variant::Str("41");
    Variant ref = Variant::Ref(target);
    EXPECT_EQ(ref.type(), VarType::ByRef);
    Variant out;
    // The reference is followed before converting, so the text "41" is what gets read.
    ASSERT_EQ(ChangeType(ref, VarType::I4, out), hr::Ok);
    EXPECT_EQ(out.int_value(), 41);
    // Assigns to the target itself, replacing its type as well as its value, while `ref` stays a
    // reference.
    ref.Target() = Variant::I4(42);
    EXPECT_EQ(target.int_value(), 42);
    Variant ref_of_ref = Variant::Ref(ref);
    // Target() follows a chain to its end, so a reference to a reference reaches the variant that
    // holds the value.
    EXPECT_EQ(&ref_of_ref.Target(), &target);
}

}  // namespace
}  // namespace quorin::com
