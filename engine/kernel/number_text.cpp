// Number and name text: parsers, formatters, text writers and file-name splitting.
// Works only on its arguments; reads the output settings WIDTH and PLACES and the session's
// default versions, which belong to the output and settings units.
#include "kernel/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

#include "kernel/engine_base.h"
#include "kernel/output.h"
#include "kernel/session.h"

namespace quorin {

namespace {

// Decimals beyond this make every nonzero value overflow when scaled; capping them keeps
// the fitting loop short whatever a caller passes.
constexpr int MaxDecimals = 340;

std::int64_t Magnitude(std::int64_t width) {
    if (width >= 0) return width;
    return width == std::numeric_limits<std::int64_t>::min()
               ? std::numeric_limits<std::int64_t>::max()
               : -width;
}

int ClampDecimals(int decimals) {
    return std::clamp(decimals, 0, MaxDecimals);
}

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// The character at a 1-based cursor, or 0 past the end.
char CharAt(std::string_view text, std::size_t cursor) {
    return cursor >= 1 && cursor <= text.size() ? text[cursor - 1] : '\0';
}

// Reads a run of digits; the magnitude saturates just above the int32 range so that
// callers can tell an overflow.
constexpr std::uint64_t DigitCap = 4294967296ULL;

bool ReadDigitsCapped(std::string_view text, std::size_t& cursor, std::uint64_t& value) {
    value = 0;
    bool any = false;
    int digit = 0;
    bool end = false;
    for (;;) {
        NextDigit(text, cursor, digit, end);
        if (end) break;
        any = true;
        value = std::min(value * 10 + static_cast<std::uint64_t>(digit), DigitCap);
    }
    return any;
}

// Blanks first when asked, then an optional sign, which it consumes.
void ReadSign(std::string_view text, std::size_t& cursor, bool& minus, bool skip_blanks) {
    if (skip_blanks) SkipTextBlanks(text, cursor);
    minus = false;
    char c = CharAt(text, cursor);
    if (c == '+' || c == '-') {
        minus = c == '-';
        ++cursor;
    }
}

// Sign, digits; the value clamped to int32. Returns whether a digit was read; overflow
// tells that the clamp was needed.
bool ReadSignedCapped(std::string_view text, std::size_t& cursor, std::int32_t& value, bool& minus,
                      bool skip_blanks, bool& overflow) {
    ReadSign(text, cursor, minus, skip_blanks);
    std::uint64_t magnitude = 0;
    bool any = ReadDigitsCapped(text, cursor, magnitude);
    std::int64_t signed_value =
        minus ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    std::int64_t clamped =
        std::clamp<std::int64_t>(signed_value, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
    overflow = clamped != signed_value;
    value = static_cast<std::int32_t>(clamped);
    return any;
}

std::string TrimBlanks(std::string_view s) {
    auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

// Name fields may carry a 0 byte in their last position; it is padding, never text.
bool IsNamePad(char c) {
    return c == ' ' || c == '\0';
}

// Fills a text from its start with the characters and the terminator.
void FillText(std::string_view s, text_type& text, bool make_new) {
    text_cursor cursor;
    if (make_new || text == nullptr) {
        NextStringChunk(cursor);
        text = cursor.chunk;
    } else {
        cursor.chunk = text;
        cursor.index = 0;
    }
    for (char c : s)
        PutTextChar(cursor, c);
    PutTextChar(cursor, '\0');
}

void PutChars(text_cursor& cursor, std::string_view s) {
    for (char c : s)
        PutTextChar(cursor, c);
}

}  // namespace

// ---------------------------------------------------------------- decimal to double

double DecimalReader::ValueOfDigits() const {
    if (count_ == 0) return 0.0;
    // Beyond these the number is above the largest double or below half the smallest.
    const std::int64_t magnitude = exponent_ + count_;
    if (magnitude > 310) return std::numeric_limits<double>::infinity();
    if (magnitude < -330) return 0.0;
    if (count_ <= 19 && !dropped_nonzero_) {
        if (exponent_ == 0) return static_cast<double>(leading_);  // one rounding
        if (leading_ <= (std::uint64_t{1} << 53) && exponent_ >= -22 && exponent_ <= 22) {
            const double m = static_cast<double>(leading_);
            return exponent_ > 0 ? m * Powers[exponent_] : m / Powers[-exponent_];
        }
    }
    // The digits, a sticky 1 for dropped ones, and the exponent: "DDD...De-NNN".
    std::array<char, KeptDigits + 32> text{};
    std::size_t n = static_cast<std::size_t>(count_);
    std::copy_n(digits_.begin(), n, text.begin());
    std::int64_t exponent = exponent_;
    if (dropped_nonzero_) {
        text[n++] = '1';
        --exponent;
    }
    text[n++] = 'e';
    const auto written = std::to_chars(text.data() + n, text.data() + text.size() - 1, exponent);
    n = static_cast<std::size_t>(written.ptr - text.data());
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + n, value);
    if (error == std::errc::result_out_of_range) {
        // Past the range of normal doubles: strtod gives infinity or the nearest subnormal
        // (or zero). The text has no point, so the locale plays no part.
        text[n] = '\0';
        const int saved = errno;
        value = std::strtod(text.data(), nullptr);
        errno = saved;
    }
    return value;
}

// ---------------------------------------------------------------- numbers from text

void SkipTextBlanks(std::string_view text, std::size_t& cursor) {
    if (cursor < 1) cursor = 1;
    while (cursor <= text.size() && text[cursor - 1] == ' ')
        ++cursor;
}

void NextDigit(std::string_view text, std::size_t& cursor, int& digit, bool& end) {
    char c = CharAt(text, cursor);
    if (IsDigitChar(c)) {
        digit = c - '0';
        ++cursor;
        end = false;
    } else {
        end = true;
    }
}

void ReadDigits(std::string_view text, std::size_t& cursor, std::int32_t& value) {
    std::uint64_t magnitude = 0;
    ReadDigitsCapped(text, cursor, magnitude);
    value = static_cast<std::int32_t>(
        std::min<std::uint64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
}

void ReadDigitsReal(std::string_view text, std::size_t& cursor, double& value) {
    DecimalReader reader;
    while (IsDigitChar(CharAt(text, cursor)))
        reader.IntegerDigit(text[cursor++ - 1]);
    value = reader.Value();
}

void ReadSignedInteger(std::string_view text, std::size_t& cursor, std::int32_t& value, bool& minus,
                       bool skip_blanks) {
    bool overflow = false;
    ReadSignedCapped(text, cursor, value, minus, skip_blanks, overflow);
}

void ReadSignedReal(std::string_view text, std::size_t& cursor, double& value, bool& minus,
                    bool skip_blanks) {
    ReadSign(text, cursor, minus, skip_blanks);
    ReadDigitsReal(text, cursor, value);
    if (minus) value = -value;
}

// A text without any digit, or one beyond the int32 range, is not a complete integer.
void ParseIntegerString(std::string_view text, std::int32_t& value, bool& complete) {
    std::size_t cursor = 1;
    bool minus = false;
    bool overflow = false;
    bool any = ReadSignedCapped(text, cursor, value, minus, true, overflow);
    SkipTextBlanks(text, cursor);
    complete = any && !overflow && cursor > text.size();
}

// A text without any digit before the exponent, or a value beyond the double range, is not
// complete.
void ParseRealString(std::string_view text, double& value, bool& complete) {
    std::size_t cursor = 1;
    bool minus = false;
    SkipTextBlanks(text, cursor);
    ReadSign(text, cursor, minus, true);
    DecimalReader reader;
    bool any = false;
    while (IsDigitChar(CharAt(text, cursor))) {
        reader.IntegerDigit(text[cursor++ - 1]);
        any = true;
    }
    if (CharAt(text, cursor) == '.') {
        ++cursor;
        while (IsDigitChar(CharAt(text, cursor))) {
            reader.FractionDigit(text[cursor++ - 1]);
            any = true;
        }
    }
    if (CharAt(text, cursor) == 'E') {
        ++cursor;
        std::int32_t exponent = 0;
        bool exponent_minus = false;
        ReadSignedInteger(text, cursor, exponent, exponent_minus, false);
        reader.Scale(exponent);
    }
    value = reader.Value();
    if (minus) value = -value;
    SkipTextBlanks(text, cursor);
    complete = any && cursor > text.size();
    if (!std::isfinite(value)) {
        value = std::copysign(std::numeric_limits<double>::max(), value);
        complete = false;
    }
}

double Log10(double x) {
    return std::log10(x);
}

double Power10(double x) {
    return std::pow(10.0, x);
}

int IntegerWidth(std::int64_t a) {
    if (a == 0) return 1;
    std::uint64_t magnitude =
        a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
    int digits = 0;
    while (magnitude > 0) {
        magnitude /= 10;
        ++digits;
    }
    return digits + (a < 0 ? 1 : 0);
}

int RealWidth(double x) {
    if (x == 0.0) return 1;
    double m = std::fabs(x);
    int width = 0;
    if (!std::isfinite(m)) {
        width = 400;  // wider than any finite double
    } else if (m >= 1.0) {
        // The logarithm may land just beside an exact power of ten; the powers decide.
        double t = std::floor(Log10(m));
        if (Power10(t) > m)
            t -= 1.0;
        else if (Power10(t + 1.0) <= m)
            t += 1.0;
        width = static_cast<int>(t) + 1;
    } else {
        width = static_cast<int>(std::trunc(Log10(m))) + 1;
    }
    return width + (x < 0 ? 1 : 0);
}

// ---------------------------------------------------------------- numbers to text

std::string IntegerToString(std::int64_t value) {
    return std::to_string(value);
}

void PadText(std::string& text, std::int64_t width) {
    std::int64_t target = Magnitude(width);
    if (static_cast<std::int64_t>(text.size()) >= target) return;
    std::size_t blanks = static_cast<std::size_t>(target) - text.size();
    if (width > 0)
        text.insert(0, blanks, ' ');
    else
        text.append(blanks, ' ');
}

void ZeroPad(std::string& text, std::int64_t width, bool plus_sign) {
    if (plus_sign && (text.empty() || text[0] != '-')) text.insert(0, 1, '+');
    std::int64_t target = Magnitude(width);
    if (static_cast<std::int64_t>(text.size()) >= target) return;
    std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    text.insert(at, static_cast<std::size_t>(target) - text.size(), '0');
}

std::string ZeroText(int count, bool with_point) {
    count = std::max(count, 0);
    if (!with_point) return std::string(static_cast<std::size_t>(count), '0');
    if (count == 0) return "0";
    return "0." + std::string(static_cast<std::size_t>(count), '0');
}

void DigitsOf(std::string& text, bool& ok, double x) {
    text.clear();
    if (!(x >= 0.0) || !std::isfinite(x)) {
        ok = false;
        return;
    }
    int n = 1;
    double p = 10.0;
    while (p <= x) {
        p *= 10.0;
        ++n;
    }
    text.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        p /= 10.0;
        // Representation error may push a quotient just outside 0..9.
        int digit = static_cast<int>(std::clamp(std::trunc(x / p), 0.0, 9.0));
        text.push_back(static_cast<char>('0' + digit));
        x -= p * digit;
    }
    ok = true;
}

void FormatInteger(std::int64_t value, std::int64_t width, std::string& text, bool& ok) {
    text = IntegerToString(value);
    PadText(text, width);
    ok = true;
}

namespace {

// The powers of ten as Power10 gives them, so the quick path scales exactly as the general one.
const std::array<double, 21>& PowersOfTen() {
    static const std::array<double, 21> powers = [] {
        std::array<double, 21> p{};
        for (int i = 0; i < 21; ++i)
            p[i] = Power10(i);
        return p;
    }();
    return powers;
}

// The digits, point, sign and padding of a fixed-point text, from the rounded digits of the
// scaled value and the e zeros that stand for its dropped low digits.
void LayOutFixed(std::string_view digits, int d, int e, bool negative, std::int64_t width,
                 std::string& text) {
    const std::size_t places = digits.size() + static_cast<std::size_t>(e);
    const std::size_t decimals = static_cast<std::size_t>(d);
    const std::size_t zeros = d > 0 && places < decimals + 1 ? decimals + 1 - places : 0;
    const std::size_t length = (negative ? 1 : 0) + zeros + places + (d > 0 ? 1 : 0);
    const auto field = static_cast<std::uint64_t>(Magnitude(width));
    const std::size_t total = field > length ? static_cast<std::size_t>(field) : length;
    text.assign(total, ' ');
    std::size_t at = width > 0 ? total - length : 0;
    if (negative) text[at++] = '-';
    // The unsigned digits with their leading and trailing zeros; the point goes before the
    // last d of them.
    const std::size_t count = zeros + places;
    if (zeros == 0 && e == 0) {
        // The digits alone, as most numbers are: copied in two pieces around the point.
        const std::size_t whole = count - (d > 0 ? decimals : 0);
        std::copy_n(digits.data(), whole, text.data() + at);
        if (d > 0) {
            text[at + whole] = '.';
            std::copy_n(digits.data() + whole, decimals, text.data() + at + whole + 1);
        }
        return;
    }
    if (e == 0) {
        // Below one (zeros > 0 holds only with decimals): "0.", the zeros after the first,
        // then the digits, which fill the decimals to the end.
        text[at] = '0';
        text[at + 1] = '.';
        std::fill_n(text.data() + at + 2, zeros - 1, '0');
        std::copy_n(digits.data(), digits.size(), text.data() + at + 1 + zeros);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (d > 0 && i == count - decimals) text[at++] = '.';
        text[at++] = i >= zeros && i - zeros < digits.size() ? digits[i - zeros] : '0';
    }
}

// The rounded scaled value of a number in the ordinary case, found without logarithms or
// powers: at most 20 decimals, a scaled value below 1e14 and a field that holds the integer
// part.
enum class quick_fixed {
    none,   // left to the general path
    whole,  // the digits are those of whole
    walk,   // the digits are the general digit walk's of rounded
};

inline quick_fixed QuickRounded(std::int64_t width, int decimals, double x, std::uint64_t& whole,
                                double& rounded, int& d, bool& negative) {
    const auto& powers = PowersOfTen();
    d = ClampDecimals(decimals);
    if (d > 20) return quick_fixed::none;
    negative = x < 0.0;
    const double a = std::fabs(x);
    if (!(a < 1e14)) return quick_fixed::none;
    const std::int64_t room = Magnitude(width) - (d > 0 ? d + 1 : 0) - (negative ? 1 : 0);
    // Below one the integer part is a single place at most; above, count it by the powers.
    int places = 1;
    while (places < 15 && a >= powers[places])
        ++places;
    if (room < places) return quick_fixed::none;
    const double m = a * powers[d];
    if (!(m < 1e14)) return quick_fixed::none;
    rounded = m + 0.500000000001;
    whole = static_cast<std::uint64_t>(rounded);
    // The walk divides the rest by each power of ten p below it, and each quotient is
    // rounded. A digit comes out wrong only where the quotient lies within 2^-50 below the
    // next integer: the rest short of a multiple of p by at most p * 2^-50, under 0.009 for
    // the p up to 1e13 of a number ending in 9. The rest keeps the rounded value's fraction,
    // and its integer part falls short by a whole one unless its lower digits are all nines:
    // only a number ending in 9 with a fraction of 0.99 or more may carry within the walk.
    if (whole % 10 == 9 && rounded - static_cast<double>(whole) >= 0.99) return quick_fixed::walk;
    return quick_fixed::whole;
}

// The text of the rounded scaled value whole with d decimals, written backwards to end:
// the point before the last d digits, a zero before it below one. Answers its first
// character; at most 23 are written.
char* WriteFixedBackwards(std::uint64_t whole, int d, bool negative, char* end) {
    // Two digits at a time where a pair fits.
    static constexpr char Pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const auto pair = [&](char*& at) {
        const auto r = static_cast<std::size_t>(whole % 100);
        whole /= 100;
        at -= 2;
        at[0] = Pairs[2 * r];
        at[1] = Pairs[2 * r + 1];
    };
    char* at = end;
    if (d > 0) {
        int k = d;
        for (; k >= 2; k -= 2)
            pair(at);
        if (k == 1) {
            *--at = static_cast<char>('0' + whole % 10);
            whole /= 10;
        }
        *--at = '.';
    }
    while (whole >= 100)
        pair(at);
    if (whole >= 10)
        pair(at);
    else
        *--at = static_cast<char>('0' + whole);
    if (negative) *--at = '-';
    return at;
}

}  // namespace

void FormatRealFixed(std::int64_t width, int decimals, std::string& text, bool& ok, double x) {
    ok = false;
    std::uint64_t whole = 0;
    double rounded = 0.0;
    int d = 0;
    bool negative = false;
    switch (QuickRounded(width, decimals, x, whole, rounded, d, negative)) {
        case quick_fixed::whole: {
            std::array<char, 32> buffer;
            char* const end = buffer.data() + buffer.size();
            const char* const first = WriteFixedBackwards(whole, d, negative, end);
            const auto length = static_cast<std::size_t>(end - first);
            const auto field = static_cast<std::uint64_t>(Magnitude(width));
            const std::size_t total = field > length ? static_cast<std::size_t>(field) : length;
            text.assign(total, ' ');
            std::copy(first, static_cast<const char*>(end),
                      text.data() + (width > 0 ? total - length : 0));
            ok = true;
            return;
        }
        case quick_fixed::walk: {
            std::string digits;
            bool digits_ok = false;
            DigitsOf(digits, digits_ok, rounded);
            LayOutFixed(digits, d, 0, negative, width, text);
            ok = true;
            return;
        }
        case quick_fixed::none:
            break;
    }
    FormatRealFixedGeneral(width, decimals, text, ok, x);
}

bool FormatRealFixedChars(std::int64_t width, int decimals, fixed_text& text, double x) {
    std::uint64_t whole = 0;
    double rounded = 0.0;
    int d = 0;
    bool negative = false;
    if (QuickRounded(width, decimals, x, whole, rounded, d, negative) != quick_fixed::whole)
        return false;
    const auto field = static_cast<std::uint64_t>(Magnitude(width));
    if (field > text.chars.size()) return false;
    char* const end = text.chars.data() + text.chars.size();
    char* first = WriteFixedBackwards(whole, d, negative, end);
    const auto length = static_cast<std::size_t>(end - first);
    if (field > length) {
        const auto blanks = static_cast<std::size_t>(field) - length;
        if (width > 0) {
            first -= blanks;
            std::fill_n(first, blanks, ' ');
        } else {
            // Left-aligned: the text moves to the front, the blanks follow it.
            first = std::copy(static_cast<const char*>(first), static_cast<const char*>(end),
                              text.chars.data()) -
                    length;
            std::fill_n(first + length, blanks, ' ');
        }
    }
    text.first = static_cast<std::size_t>(first - text.chars.data());
    text.size = std::max(static_cast<std::size_t>(field), length);
    return true;
}

void FormatRealFixedGeneral(std::int64_t width, int decimals, std::string& text, bool& ok,
                            double x) {
    text.clear();
    ok = false;
    if (!std::isfinite(x)) return;
    int d = ClampDecimals(decimals);
    std::int64_t room = Magnitude(width) - (d > 0 ? d + 1 : 0);
    if (room < RealWidth(x)) return;
    if (x == 0.0) {
        text = ZeroText(d, true);
        PadText(text, width);
    } else {
        bool negative = x < 0.0;
        double m = std::fabs(x);
        if (d > 0) m *= Power10(d);
        if (!std::isfinite(m)) return;
        int e = std::max(RealWidth(m) - 16, 0);
        if (e > 0) m /= Power10(e);
        std::string digits;
        bool digits_ok = false;
        DigitsOf(digits, digits_ok, m + 0.500000000001);
        if (!digits_ok) return;
        LayOutFixed(digits, d, e, negative, width, text);
    }
    ok = true;
}

void FormatRealAuto(std::int64_t width, std::string& text, bool& ok, double x) {
    ok = false;
    if (!std::isfinite(x) || std::fabs(x) > 2147483647.0) return;
    std::int64_t available =
        Magnitude(width) - IntegerWidth(static_cast<std::int64_t>(std::trunc(x))) - 1;
    available = std::min<std::int64_t>(available, 7);
    if (available < 0) {
        text.clear();
        return;
    }
    double m = std::fabs(x) + 0.0000001;
    int preferred = 1;
    if (m < 0.0000002)
        preferred = 1;
    else if (m < 0.000001)
        preferred = 7;
    else if (m < 0.00001)
        preferred = 6;
    else if (m < 0.0001)
        preferred = 5;
    else if (m < 0.001)
        preferred = 4;
    else if (m < 0.01)
        preferred = 3;
    else if (m <= 1000.0)
        preferred = 2;
    else if (m <= 10000.0)
        preferred = 3;
    else if (m <= 100000.0)
        preferred = 2;
    else
        preferred = 1;
    FormatRealFixed(width, static_cast<int>(std::min<std::int64_t>(available, preferred)), text, ok,
                    x);
}

void FormatRealExponent(std::int64_t width, std::string& text, bool& ok, double x) {
    text.clear();
    ok = false;
    if (!std::isfinite(x)) return;
    std::int64_t d = width == 7 ? 0 : width - 8;
    if (d < 0 || d > 27) return;
    std::string result = x >= 0.0 ? "  " : " -";
    x = std::fabs(x);
    if (width == 8) result.insert(0, 1, ' ');
    int exponent = 0;
    if (x != 0.0) {
        exponent = static_cast<int>(std::trunc(Log10(x) + 0.0001));
        double mantissa = x / Power10(exponent);
        std::int64_t field = width <= 8 ? 1 : d + 2;
        std::string digits;
        bool digits_ok = false;
        FormatRealFixed(field, static_cast<int>(d), digits, digits_ok, mantissa);
        if (!digits_ok) return;
        result += digits;
    } else {
        result += ZeroText(static_cast<int>(d), true);
    }
    result += 'E';
    if (x != 0.0) {
        std::string power = IntegerToString(exponent);
        ZeroPad(power, 3, true);
        result += power;
    } else {
        result += "+00";
    }
    text = std::move(result);
    ok = true;
}

void FormatRealFit(std::int64_t width, int decimals, std::string& text, double x) {
    if (!std::isfinite(x)) {
        text.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(Magnitude(width), 1, 400)),
                    '*');
        return;
    }
    int d = ClampDecimals(decimals);
    bool ok = false;
    FormatRealFixed(width, d, text, ok, x);
    while (!ok) {
        if (d > 0) {
            --d;
        } else {
            // Every narrower field fails too, so the first width that fits is the number's own.
            width = std::max<std::int64_t>(width + 1, RealWidth(x));
        }
        FormatRealFixed(width, d, text, ok, x);
    }
}

void FormatNumberField(std::string& field, std::int64_t width, int decimals, bool as_integer,
                       bool as_exponent, double x) {
    std::string text;
    bool ok = true;
    if (as_integer) {
        double rounded = std::nearbyint(x);
        if (std::isfinite(rounded) && std::fabs(rounded) < 9.0e18)
            FormatInteger(static_cast<std::int64_t>(rounded), width, text, ok);
    } else if (as_exponent) {
        FormatRealExponent(width, text, ok, x);
    } else {
        FormatRealFit(width, decimals, text, x);
    }
    if (width <= 0) {
        field.clear();
        return;
    }
    std::size_t w = static_cast<std::size_t>(width);
    // A text shorter than the field only comes from a failed formatter: no number to show.
    if (text.size() != w)
        field.assign(w, '*');
    else
        field = text;
}

// ---------------------------------------------------------------- writers into texts

std::string RealText(double x) {
    std::string text;
    FormatRealFit(Output.settings.WIDTH, Output.settings.PLACES, text, x);
    return text;
}

std::string NameText(const Name16& name) {
    std::size_t n = 0;
    while (n < 15 && !IsNamePad(name[n]))
        ++n;
    return std::string(name.data(), n);
}

std::string ObjectNameText(const object_name_type& name, std::uint8_t type_code) {
    std::string text;
    if (!IsBlankName(name.bank)) {
        text.append(NameText(name.bank));
        text.push_back(':');
    }
    text.append(NameText(name.name));
    if (!IsBlankName(name.version) && !SameName15(name.version, DefaultVersion(type_code))) {
        text.push_back('.');
        text.append(NameText(name.version));
    }
    return text;
}

void AppendIntegerText(text_cursor& cursor, std::int64_t value) {
    PutChars(cursor, IntegerToString(value));
}

void AppendRealText(text_cursor& cursor, double x) {
    PutChars(cursor, RealText(x));
}

void AppendNameText(text_cursor& cursor, const Name16& name) {
    PutChars(cursor, NameText(name));
}

void AppendObjectNameText(text_cursor& cursor, const object_name_type& name,
                          std::uint8_t type_code) {
    PutChars(cursor, ObjectNameText(name, type_code));
}

void AppendFilenameText(text_cursor& cursor, const filename& name) {
    PutChars(cursor, FilenameToString(name, true));
}

// ---------------------------------------------------------------- names and file names

std::string Name16ToTrimmed(const Name16& name) {
    std::string_view v(name.data(), name.size());
    std::size_t first = 0;
    while (first < v.size() && IsNamePad(v[first]))
        ++first;
    std::size_t last = v.size();
    while (last > first && IsNamePad(v[last - 1]))
        --last;
    return std::string(v.substr(first, last - first));
}

void AssignTrimmed(std::string_view s, std::string& target) {
    target = TrimBlanks(s);
}

void AssignString(std::string_view s, std::string& target) {
    target.assign(s);
}

Name16 StringToName16(std::string_view s) {
    return MakeName16(s);
}

std::string ObjectNameToString(const object_name_type& name) {
    std::string n = Name16ToTrimmed(name.name);
    if (n.empty()) return {};
    std::string bank = Name16ToTrimmed(name.bank);
    std::string version = Name16ToTrimmed(name.version);
    std::string text = bank.empty() ? n : bank + ":" + n;
    if (!version.empty()) text += "." + version;
    return text;
}

std::string FilenameToString(const filename& name, bool quote) {
    bool quoted = quote && name.quoted;
    std::string text;
    if (quoted) text += '"';
    if (name.drive != ' ') {
        text += name.drive;
        text += ':';
    }
    text += name.directory;
    text += name.name;
    std::string_view extension = TrimRightName(name.extension);
    if (!extension.empty()) {
        text += '.';
        text += extension;
    }
    if (quoted) text += '"';
    return text;
}

Key8 FilenameKey(std::string_view name) {
    if (name.empty()) return MakeKey8("X_______");
    Key8 key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = i < name.size() ? UpperCase(name[i]) : '_';
        key[i] = CharTables.name_chars.test(static_cast<unsigned char>(c)) ? c : '_';
    }
    return key;
}

void ParseFilename(std::string_view text, const Key8& default_extension, filename& name) {
    name = filename{};
    std::string t = TrimBlanks(text);
    if (t.size() > 1 && t.front() == '"' && t.back() == '"') {
        t = t.substr(1, t.size() - 2);
        name.quoted = true;
    }
    if (t.find(':') == 1) {
        char letter = UpperCase(t[0]);
        if (letter >= 'A' && letter <= 'Z') {
            name.drive = letter;
            t.erase(0, 2);
        }
    }
    std::size_t mark = t.find_last_of("./\\");
    if (mark != std::string::npos && t[mark] == '.') {
        std::size_t following = t.size() - mark - 1;
        if (following == 0) {
            t.erase(mark);
        } else if (following <= 16) {
            name.extension = MakeName16(std::string_view(t).substr(mark + 1));
            t.erase(mark);
        }
    } else {
        name.extension = Name8To16(default_extension);
    }
    std::size_t separator = t.find_last_of("/\\");
    std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    std::size_t length = t.size() - start;
    if (length > 0 && length <= 255) {
        name.name = t.substr(start);
        t.erase(start);
    }
    name.directory = TrimBlanks(t);
    name.key = FilenameKey(name.name);
}

bool SameName15(const Name16& a, const Name16& b) {
    return std::equal(a.begin(), a.begin() + 15, b.begin());
}

bool SameCharNoCase(char a, char b) {
    return UpperCase(a) == UpperCase(b);
}

bool SameName16NoCase(const Name16& a, const Name16& b) {
    return std::equal(a.begin(), a.end(), b.begin(), SameCharNoCase);
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameCharNoCase);
}

void Name16ToText(const Name16& name, text_type& text, bool make_new) {
    FillText(std::string_view(name.data(), name.size()), text, make_new);
}

void CharToText(char c, text_type& text, bool make_new) {
    FillText(std::string_view(&c, 1), text, make_new);
}

void NumberToText(std::uint32_t value, int width, text_type& text, bool make_new) {
    std::string digits = std::to_string(value);
    if (width > 0 && digits.size() < static_cast<std::size_t>(width))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    FillText(digits, text, make_new);
}

}  // namespace quorin
