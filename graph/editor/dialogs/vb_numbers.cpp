// The number conventions of the graph editor's fields. Rounding for display works on the
// shortest decimal text of the value, so a value typed as 2.675 is shown rounded as typed.
#include "graph/editor/dialogs/vb_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quorin::chart {

namespace {

// Blanks as RadixNumber and leadingNumber pass over them, line feeds included. Trim takes off
// spaces and tabs only, so a line feed at the end of a typed text makes isNumericText refuse it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// std::from_chars takes no notice of the locale, so the point is "." everywhere. It leaves value
// untouched when the number is out of the range of a double, and the result is then 0.
double ParseDecimal(const std::string& digits) {
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The integer after "&H" or "&O", read as the 32-bit value it makes (as a signed long when the
// top bit is set).
double RadixNumber(std::string_view text, int radix) {
    std::uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        // Blanks between digits are passed over, so "&H1 0" reads as 16. The first other character
        // that is no digit of the radix ends the number, as an 8 does in octal.
        if (IsBlank(c)) continue;
        int digit = -1;
        if (IsDigit(c))
            digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= radix) break;
        // The mask keeps the low 32 bits after each digit, so a long run of digits cannot overflow
        // value and the last ones count.
        value = (value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit)) & 0xffffffffu;
        any = true;
    }
    if (!any) return 0;
    // Values that fit 16 bits are read as a signed 16-bit integer: &H7FFF is 32767 but &HFFFF is
    // -1. From &H10000 (65536) on the 32-bit reading holds, where &HFFFFFFFF is -1.
    if (value <= 0xffff) return static_cast<double>(static_cast<std::int16_t>(value));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace

double leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // The kind letter must exist before it is read. A lone "&", or one before another letter, goes
    // on to the decimal scan, which stops at it and gives 0.
    if (i + 1 < text.size() && text[i] == '&') {
        // Setting bit 0x20 turns a capital ASCII letter into its small one, so "&H" and "&h" are
        // the same. The exponent letters are tested the same way.
        const char kind = static_cast<char>(text[i + 1] | 0x20);
        if (kind == 'h') return RadixNumber(text.substr(i + 2), 16);
        if (kind == 'o') return RadixNumber(text.substr(i + 2), 8);
    }
    // The accepted characters are gathered without blanks and signs, so " 1 2 3" becomes "123"
    // before it is parsed. The sign is applied to the result at the end.
    std::string number;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsBlank(c)) continue;
        if (IsDigit(c)) {
            number.push_back(c);
            digits = true;
        } else if (c == '.' && !point) {
            number.push_back(c);
            point = true;
        } else {
            break;
        }
    }
    // An exponent counts only after digits and only with digits of its own.
    if (digits && i < text.size() && ((text[i] | 0x20) == 'e' || (text[i] | 0x20) == 'd')) {
        // The exponent is built apart and joined only once it has a digit, so "1e" still reads as
        // 1. It is written with "e" whichever letter was typed: "2D-1" becomes "2e-1", which is
        // 0.2.
        std::string exponent = "e";
        std::size_t j = i + 1;
        while (j < text.size() && IsBlank(text[j]))
            ++j;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) exponent.push_back(text[j++]);
        bool exponent_digits = false;
        for (; j < text.size(); ++j) {
            if (IsBlank(text[j])) continue;
            if (!IsDigit(text[j])) break;
            exponent.push_back(text[j]);
            exponent_digits = true;
        }
        if (exponent_digits) number += exponent;
    }
    // A sign or a point alone is no number. Past this test number is not empty, which front()
    // below needs.
    if (!digits) return 0;
    if (number.front() == '.') number.insert(number.begin(), '0');
    const double value = ParseDecimal(number);
    return negative ? -value : value;
}

std::int16_t roundToInt16(double value) {
    // NaN must go first: it fails both range tests below and would reach the cast.
    if (std::isnan(value)) return 0;
    const double rounded = std::nearbyint(value);  // the default mode: halves to even
    // The range is tested while the value is still a double, because casting one outside int16 is
    // undefined behaviour. Infinities end here too, as the ends of the range.
    if (rounded <= std::numeric_limits<std::int16_t>::min())
        return std::numeric_limits<std::int16_t>::min();
    if (rounded >= std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(rounded);
}

// Builds a plain copy of the text for from_chars, without "+" and grouping commas, and writes
// value only when it returns true. Unlike leadingNumber, it refuses the whole text for one
// character that does not belong.
bool isNumericText(std::string_view text, double& value) {
    text = Trim(text);
    std::string number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number.push_back('-');
        ++i;
    }
    bool digits = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            number.push_back(text[i]);
            // A comma counts only between two digits, so "1," and ",1" are refused. The size of
            // the groups is not checked: "1,2" reads as 12.
            digits = true;
        } else if (text[i] == ',' && digits && i + 1 < text.size() && IsDigit(text[i + 1])) {
            continue;  // digit grouping
        } else {
            break;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "." fails at the
    // test of digits below. Commas are not accepted after the point.
    if (i < text.size() && text[i] == '.') {
        number.push_back('.');
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            number.push_back(text[i]);
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < text.size() && ((text[i] | 0x20) == 'e' || (text[i] | 0x20) == 'd')) {
        number.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
        bool exponent_digits = false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            number.push_back(text[i]);
            exponent_digits = true;
        }
        if (!exponent_digits) return false;
    }
    // Anything left over refuses the text, as in "1 2", "5-" or "0x10".
    if (i != text.size()) return false;
    // number holds at least one digit here, so its first character can be read. The minus is
    // stepped over and applied to the parsed value.
    const char* first = number.data();
    if (*first == '-') ++first;
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, number.data() + number.size(), parsed);
    // A number too large for a double, such as "1e999", is refused and not turned into infinity.
    if (error != std::errc() || !std::isfinite(parsed)) return false;
    value = number.front() == '-' ? -parsed : parsed;
    return true;
}

bool isNumericText(std::string_view text) {
    double ignored = 0;
    return isNumericText(text, ignored);
}

float textToSingle(std::string_view text) {
    return static_cast<float>(textToDouble(text));
}

// A typed 0 and a text that is no number both give 0; a caller that must tell them apart asks
// isNumericText.
double textToDouble(std::string_view text) {
    double value = 0;
    return isNumericText(text, value) ? value : 0;
}

namespace {

// %G drops trailing zeros and turns to the exponent form when the digits before the point
// outnumber precision: with 7, 1234567 stays whole and 12345678 becomes 1.234568E+07.
std::string General(double value, int precision) {
    // Negative zero also equals 0, so it is written "0" and not "-0".
    if (value == 0) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", precision, value);
    return buffer;
}

// The shortest decimal text of |value| as digits and the place of the point: value =
// 0.d1d2d3... x 10^point.
void DecimalDigits(double value, std::string& digits, int& point) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    // to_chars writes no terminating null; the copy supplies the one atoi needs.
    const std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (IsDigit(text[i])) digits.push_back(text[i]);
    // Scientific form has one digit before the point, while here the point stands before the first
    // digit, hence the 1 added to the exponent.
    point = std::atoi(text.c_str() + e + 1) + 1;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

}  // namespace

std::string formatGeneral(float value) {
    return General(static_cast<double>(value), 7);
}

std::string formatGeneral(double value) {
    return General(value, 15);
}

// Works on decimal digits throughout: it takes them from DecimalDigits, rounds them as text,
// splits them at point and pads both sides to the pattern's minimum. "#0.0##" gives min_integer 1,
// min_decimals 1 and max_decimals 3.
std::string formatPattern(double value, std::string_view pattern) {
    const std::size_t dot = pattern.find('.');
    const std::string_view whole = pattern.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
    int min_integer = 0;
    for (char c : whole)
        min_integer += c == '0';
    int min_decimals = 0;
    // Only the zeros before the first other character count as required decimals.
    for (char c : fraction) {
        if (c != '0') break;
        ++min_decimals;
    }
    const int max_decimals = static_cast<int>(fraction.size());
    // Infinities and NaN have no digits to lay out, and DecimalDigits relies on finding an
    // exponent in the text.
    if (!std::isfinite(value)) return General(value, 15);

    // Digits of |value|, rounded half away from zero at max_decimals.
    std::string digits;
    int point = 0;
    if (value != 0) DecimalDigits(value, digits, point);
    // 2.675 with "0.00" has point 1 and two decimals, so keep is 3: "267" stays and the 5 after it
    // rounds it up to "268". With keep at or above the number of digits nothing is cut.
    const int keep = point + max_decimals;  // digits kept before rounding
    if (value != 0 && keep < static_cast<int>(digits.size())) {
        if (keep < 0 || (keep == 0 && digits[0] < '5')) {
            digits.clear();  // below half of the last place kept
            point = 0;
        } else if (keep == 0) {
            digits.assign(1, '1');
            ++point;
        } else {
            const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
            digits.resize(static_cast<std::size_t>(keep));
            if (up) {
                int k = keep - 1;
                // The carry runs left through the nines. When it passes the first digit, a 1 goes
                // in front and the point moves: 99.9996 at three decimals turns from "99999" into
                // "100000" with point 3.
                while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9')
                    digits[static_cast<std::size_t>(k--)] = '0';
                if (k < 0) {
                    digits.insert(digits.begin(), '1');
                    ++point;
                } else {
                    ++digits[static_cast<std::size_t>(k)];
                }
            }
        }
    }
    // Only zeros behind the point go; those before it carry the size of the number, as in "100".
    while (!digits.empty() && digits.back() == '0' && static_cast<int>(digits.size()) > point)
        digits.pop_back();
    // Tested after rounding, so -0.0004 with "0.000" loses its minus. Empty digits count as zero
    // too.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;

    std::string integer, decimals;
    // Digits may end before the point: "2" with point 2 is 20, so the missing places are filled
    // with zeros.
    for (int k = 0; k < point; ++k)
        integer.push_back(k < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(k)]
                                                              : '0');
    // A negative point means zeros between the point and the first digit: "1" with point -1 gives
    // the decimals "01".
    for (int k = point; k < static_cast<int>(digits.size()); ++k)
        decimals.push_back(k < 0 ? '0' : digits[static_cast<std::size_t>(k)]);
    while (!integer.empty() && integer.front() == '0')
        integer.erase(integer.begin());
    while (static_cast<int>(integer.size()) < min_integer)
        integer.insert(integer.begin(), '0');
    while (static_cast<int>(decimals.size()) < min_decimals)
        decimals.push_back('0');
    std::string text = integer;
    // Without decimals to show the point goes as well: 5 with "0.##" is "5".
    if (!decimals.empty() || (dot != std::string_view::npos && min_decimals > 0))
        text += "." + decimals;
    if (value < 0 && !zero) text.insert(text.begin(), '-');
    return text;
}

}  // namespace quorin::chart
