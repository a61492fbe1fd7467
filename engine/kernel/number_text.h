// Number and name text: the parsers that read numbers from strings, the formatters that
// print them (every printed number of the engine goes through here), the writers that
// append numbers and names to a text of chunks, file-name splitting and name comparison.
// Keeps no state; the WIDTH and PLACES settings and default versions belong to other units.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

// --- Numbers from text. Cursors are 1-based positions into the text; past the end is
// length + 1. A digit is '0'..'9'.

// A decimal number fed one digit at a time. Its value is the double nearest to the number
// the digits spell (ties to even), however many digits there are: summing rounded parts
// digit by digit misses the nearest double for about a third of three-decimal numbers.
class DecimalReader {
  public:
    // A digit before the point, '0'..'9'.
    void IntegerDigit(char digit) {
        if (count_ == 0 && digit == '0') return;
        if (count_ < KeptDigits) {
            Keep(digit);
        } else {
            ++exponent_;
            dropped_nonzero_ = dropped_nonzero_ || digit != '0';
        }
    }
    // A digit after the point.
    void FractionDigit(char digit) {
        if (count_ == 0 && digit == '0') {
            --exponent_;
        } else if (count_ < KeptDigits) {
            Keep(digit);
            --exponent_;
        } else {
            dropped_nonzero_ = dropped_nonzero_ || digit != '0';
        }
    }
    // Times 10^power, the exponent written after the digits.
    void Scale(std::int64_t power) { exponent_ += power; }
    bool Empty() const { return count_ == 0; }
    // Infinity above the double range; below it the nearest subnormal or zero.
    double Value() const {
        // Exact operands give one rounding: an integer up to 2^53 times or over a power of
        // ten up to 10^22 (both exact doubles) is the nearest double of the decimal.
        if (count_ <= ShortDigits && exponent_ >= -ShortFractionDigits && exponent_ <= 22) {
            const double m = static_cast<double>(leading_);
            return exponent_ >= 0 ? m * Powers[exponent_] : m / Powers[-exponent_];
        }
        return ValueOfDigits();
    }

    // The value of a number whose digits were gathered elsewhere: digits is the whole digit
    // string as an integer (at most ShortDigits significant digits) and fraction_digits, at
    // most ShortFractionDigits, of them stood after the point. The bits are those of feeding
    // the same digits one at a time.
    static constexpr int ShortDigits = 15;
    static constexpr int ShortFractionDigits = 22;
    static double ShortValue(std::uint64_t digits, int fraction_digits) {
        const double m = static_cast<double>(digits);
        return fraction_digits == 0 ? m * Powers[0] : m / Powers[fraction_digits];
    }

  private:
    // Every boundary between two doubles is a decimal of at most 767 significant digits,
    // so the digits beyond these decide the rounding only by being zero or not.
    static constexpr int KeptDigits = 800;
    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    void Keep(char digit) {
        if (count_ < 19) leading_ = leading_ * 10 + static_cast<std::uint64_t>(digit - '0');
        digits_[static_cast<std::size_t>(count_++)] = digit;
    }
    double ValueOfDigits() const;
    // Significant digits, leading zeros dropped; only the first count_ are set.
    std::array<char, KeptDigits> digits_;
    int count_ = 0;
    bool dropped_nonzero_ = false;  // a nonzero digit beyond the kept ones
    std::uint64_t leading_ = 0;     // the first 19 kept digits as an integer
    std::int64_t exponent_ = 0;     // the value is digits_ x 10^exponent_
};

void SkipTextBlanks(std::string_view text, std::size_t& cursor);
// The digit at the cursor (advancing), or end = true when there is none.
void NextDigit(std::string_view text, std::size_t& cursor, int& digit, bool& end);
// The run of digits at the cursor, accumulated in 32 bits (wraps beyond 2147483647).
void ReadDigits(std::string_view text, std::size_t& cursor, std::int32_t& value);
void ReadDigitsReal(std::string_view text, std::size_t& cursor, double& value);
void ReadSignedInteger(std::string_view text, std::size_t& cursor, std::int32_t& value, bool& minus,
                       bool skip_blanks);
void ReadSignedReal(std::string_view text, std::size_t& cursor, double& value, bool& minus,
                    bool skip_blanks);
// complete is true when only blanks follow the number; the value read is returned either way.
void ParseIntegerString(std::string_view text, std::int32_t& value, bool& complete);
void ParseRealString(std::string_view text, double& value, bool& complete);

double Log10(double x);
double Power10(double x);
// Characters of the integer written in decimal, with its sign.
int IntegerWidth(std::int64_t a);
// Integer digits of the magnitude plus the sign; 1 or less for magnitudes below 1.
int RealWidth(double x);

// --- Numbers to text. A positive width right-aligns in that many characters; zero or a
// negative width left-aligns in |width|. Texts longer than the field are never cut.

std::string IntegerToString(std::int64_t value);
void PadText(std::string& text, std::int64_t width);
// Zeros after a leading '-' (or at the front) up to |width| characters; with plus_sign a
// nonnegative text first gets a '+' that counts toward the width.
void ZeroPad(std::string& text, std::int64_t width, bool plus_sign);
std::string ZeroText(int count, bool with_point);
// The decimal digits of the integer part of x (x >= 0); ok is false for a negative or
// non-finite x, with an empty text.
void DigitsOf(std::string& text, bool& ok, double x);

void FormatInteger(std::int64_t value, std::int64_t width, std::string& text, bool& ok);
// Fixed point, rounded half away from zero, at most 16 significant digits. ok false (and an
// empty text) when the integer part does not fit or x is not finite.
void FormatRealFixed(std::int64_t width, int decimals, std::string& text, bool& ok, double x);
// The same text by the general digit walk alone; FormatRealFixed takes an exact quicker path
// for ordinary magnitudes.
void FormatRealFixedGeneral(std::int64_t width, int decimals, std::string& text, bool& ok,
                            double x);
// A short fixed-point text kept without a string.
struct fixed_text {
    std::array<char, 48> chars;
    std::size_t first = 0;
    std::size_t size = 0;
    std::string_view View() const { return {chars.data() + first, size}; }
};
// FormatRealFixed's text (ok true) where its quicker path takes the number and the field has
// room in text; false leaves the number to FormatRealFixed.
bool FormatRealFixedChars(std::int64_t width, int decimals, fixed_text& text, double x);
// Decimals chosen by magnitude. ok false: beyond 2147483647 the text is left as it was;
// too narrow a field gives an empty text.
void FormatRealAuto(std::int64_t width, std::string& text, bool& ok, double x);
// Exponent form for widths 7 to 35 ("  1.23E+05"); other widths give ok false, empty text.
void FormatRealExponent(std::int64_t width, std::string& text, bool& ok, double x);
// Fixed point that always gives a text: decimals are dropped first, then the field widens.
// A value that is not finite gives |width| asterisks (at least one).
void FormatRealFit(std::int64_t width, int decimals, std::string& text, double x);
// Exactly width characters (none for a width of 0 or below): the number, or asterisks when
// it does not fit.
void FormatNumberField(std::string& field, std::int64_t width, int decimals, bool as_integer,
                       bool as_exponent, double x);

// --- Writers into a text of chunks. Each appends characters at the cursor with PutTextChar
// and writes no terminator: the caller ends the text.

void AppendIntegerText(text_cursor& cursor, std::int64_t value);
inline void AppendInteger(text_cursor& cursor, std::int64_t value) {
    AppendIntegerText(cursor, value);
}
// With the output settings WIDTH and PLACES, blanks included.
void AppendRealText(text_cursor& cursor, double x);
void AppendNameText(text_cursor& cursor, const Name16& name);
// The version is written only when it differs from the session default of the type.
void AppendObjectNameText(text_cursor& cursor, const object_name_type& name,
                          std::uint8_t type_code);
void AppendFilenameText(text_cursor& cursor, const filename& name);

// The strings the writers append (our helpers).
std::string RealText(double x);
std::string NameText(const Name16& name);
std::string ObjectNameText(const object_name_type& name, std::uint8_t type_code);

// --- Names and file names.

std::string Name16ToTrimmed(const Name16& name);
void AssignTrimmed(std::string_view s, std::string& target);
void AssignString(std::string_view s, std::string& target);
Name16 StringToName16(std::string_view s);
// bank:name.version with each part trimmed; empty when the name is blank.
std::string ObjectNameToString(const object_name_type& name);
// The double quotes appear only when asked and the name was quoted.
std::string FilenameToString(const filename& name, bool quote);
// Splits a typed file name into its record; the extension defaults to default_extension.
void ParseFilename(std::string_view text, const Key8& default_extension, filename& name);
// The eight-character key of a file name: upper case, '_' for non-word characters.
Key8 FilenameKey(std::string_view name);

bool SameName15(const Name16& a, const Name16& b);
bool SameCharNoCase(char a, char b);
bool SameName16NoCase(const Name16& a, const Name16& b);
bool SameTextNoCase(std::string_view a, std::string_view b);

// Each fills a text from its start (a new text when asked, or when there is none yet) with
// the characters and the terminating 0.
void Name16ToText(const Name16& name, text_type& text, bool make_new);
void CharToText(char c, text_type& text, bool make_new);
// The value in width digits with leading zeros; a value needing more digits is written whole.
void NumberToText(std::uint32_t value, int width, text_type& text, bool make_new);

}  // namespace quorin
