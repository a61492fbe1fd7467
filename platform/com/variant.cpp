// Variants and their conversions. Numbers are read and written with from_chars and to_chars,
// so that no locale changes the decimal point.
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quorin::com {

Variant Variant::Str(std::string text) {
    Variant v(VarType::Str);
    v.owned_ = std::move(text);
    return v;
}
Variant Variant::Object(DispatchPtr object) {
    Variant v(VarType::Object);
    v.owned_ = std::move(object);
    return v;
}
Variant Variant::Array(std::shared_ptr<SafeArray> array) {
    Variant v(VarType::Array);
    v.owned_ = std::move(array);
    return v;
}
// Keeps only the address: copies of the result point at the same target, which must outlive them.
Variant Variant::Ref(Variant& target) {
    Variant v(VarType::ByRef);
    v.ref_ = &target;
    return v;
}

// A variant that holds no string gives a shared empty one instead of throwing, so callers need no
// type check first. object() and array() do the same with a null pointer.
const std::string& Variant::text() const {
    static const std::string none;
    const auto* p = std::get_if<std::string>(&owned_);
    return p ? *p : none;
}
const DispatchPtr& Variant::object() const {
    static const DispatchPtr none;
    const auto* p = std::get_if<DispatchPtr>(&owned_);
    return p ? *p : none;
}
const std::shared_ptr<SafeArray>& Variant::array() const {
    static const std::shared_ptr<SafeArray> none;
    const auto* p = std::get_if<std::shared_ptr<SafeArray>>(&owned_);
    return p ? *p : none;
}

// The element count is the product of the dimension counts: {1, 3} and {-1, 2} give 3 * 2 = 6
// empty variants. A zero or negative count makes the array empty, and no bounds at all give a
// single element.
std::shared_ptr<SafeArray> SafeArray::Make(std::vector<Bound> bounds) {
    auto array = std::make_shared<SafeArray>();
    std::size_t total = 1;
    for (const Bound& b : bounds)
        total *= static_cast<std::size_t>(b.count > 0 ? b.count : 0);
    array->bounds = std::move(bounds);
    array->elements.resize(total);
    return array;
}

// The first subscript moves fastest. With bounds {1, 3} and {-1, 2}, subscripts (3, 0) have
// offsets 2 and 1, so the index is 2 * 1 + 1 * 3 = 5, the last element.
Variant* SafeArray::At(const std::vector<std::int32_t>& subscripts) {
    if (subscripts.size() != bounds.size()) return nullptr;
    std::size_t index = 0, stride = 1;
    for (std::size_t d = 0; d < bounds.size(); ++d) {
        // Taken in 64 bits, since the difference of two 32-bit values can overflow 32 bits.
        const std::int64_t offset = std::int64_t{subscripts[d]} - bounds[d].lower;
        // A count of zero or less refuses every offset, so an empty array never reaches the
        // indexing below.
        if (offset < 0 || offset >= bounds[d].count) return nullptr;
        index += static_cast<std::size_t>(offset) * stride;
        stride *= static_cast<std::size_t>(bounds[d].count);
    }
    return &elements[index];
}

namespace {

// Days from 1 March of year 0 of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // January and February count as the end of the year before, which puts the leap day last,
    // where it shifts no other month.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not era 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Months counted from March follow a pattern of 153 days in five months. For 15 December the
    // month is 9, (153 * 9 + 2) / 5 = 275, and the day of the year is 275 + 15 - 1 = 289, counted
    // from 0.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. On the last day of an era,
    // 146096, this gives (146096 - 100 + 4 - 1) / 365 = 399; without the final term it would give
    // 400, a year too many.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Undoes the month formula: day 289 gives (5 * 289 + 2) / 153 = 9, which is December, and 289
    // - 275 + 1 = 15 as the day.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The day number of serial 0: SerialOfDate subtracts it and DateOfSerial adds it back.
const std::int64_t Epoch = DaysFromCivil(1899, 12, 30);
constexpr double FirstSerial = -657434.0;  // 1 January 100
constexpr double LastSerial = 2958466.0;   // the day after 31 December 9999

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Setting bit 0x20 folds the case of ASCII letters but also merges some other characters, so `b`
// must be a word of plain letters, like the two passed below.
bool EqualNoCase(std::string_view a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

bool ParseNumber(std::string_view s, double& out) {
    s = Trim(s);
    // from_chars accepts a minus sign but no plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The number must use up the whole text, so "12abc" fails rather than reading as 12.
    return ec == std::errc() && end == s.data() + s.size();
}

// Reads an unsigned number of digits from the front of `s`.
bool TakeDigits(std::string_view& s, int& out) {
    std::size_t n = 0;
    out = 0;
    // Stopping at five digits keeps `out` far from overflow. The rest of a longer run stays in
    // `s`, where the caller's next step refuses it.
    while (n < s.size() && n < 5 && s[n] >= '0' && s[n] <= '9')
        out = out * 10 + (s[n++] - '0');
    s.remove_prefix(n);
    return n > 0;
}

// Consumes nothing on a mismatch, so the caller can test for an optional separator and go on from
// the same place.
bool TakeChar(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Reads "YYYY-MM-DD" or "M/D/YYYY", either followed by "HH:MM[:SS]", or the time alone.
bool ParseDate(std::string_view s, double& serial) {
    s = Trim(s);
    // The defaults are the date of serial 0, so a time alone becomes a bare fraction: "06:30"
    // gives 0.2708.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0;
    std::string_view rest = s;
    int a = 0, b = 0, c = 0;
    bool has_date = false;
    if (TakeDigits(rest, a)) {
        if (TakeChar(rest, '-') && TakeDigits(rest, b) && TakeChar(rest, '-') &&
            TakeDigits(rest, c)) {
            y = a, mo = b, d = c, has_date = true;
        } else {
            // The first attempt may have eaten digits or a dash, so the second starts again from
            // the whole text. When both fail, the text is reset once more and read as a time.
            rest = s;
            if (TakeDigits(rest, a) && TakeChar(rest, '/') && TakeDigits(rest, b) &&
                TakeChar(rest, '/') && TakeDigits(rest, c))
                mo = a, d = b, y = c, has_date = true;
            else
                rest = s;
        }
    }
    rest = Trim(rest);
    if (!rest.empty()) {
        if (!TakeDigits(rest, h) || !TakeChar(rest, ':') || !TakeDigits(rest, mi)) return false;
        // Seconds may be left out, but a second colon must be followed by digits.
        if (TakeChar(rest, ':') && !TakeDigits(rest, sec)) return false;
        if (!rest.empty() || h > 23 || mi > 59 || sec > 59) return false;
    } else if (!has_date) {
        return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 100 || y > 9999) return false;
    int cy, cm, cd;
    // A day the month doesn't have rolls over on the way back: 30 February 2026 returns as 2
    // March, and the mismatch refuses it.
    CivilFromDays(DaysFromCivil(y, mo, d), cy, cm, cd);
    if (cm != mo || cd != d) return false;
    serial = SerialOfDate(y, mo, d, h, mi, sec);
    return true;
}

std::string TwoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string DateText(double serial) {
    CivilTime t;
    DateOfSerial(serial, t);
    std::string date = std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day);
    std::string time = TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
    const bool whole = t.hour == 0 && t.minute == 0 && t.second == 0;
    // A serial within a day of zero has no date part worth writing: 0.5 gives "12:00:00". Zero
    // itself still gives "1899-12-30", because its time is midnight.
    if (std::trunc(serial) == 0 && !whole) return time;
    return whole ? date : date + " " + time;
}

enum class NumberRead { Ok, Mismatch };

// The numeric value of a variant on the way to a number type.
NumberRead ReadNumber(const Variant& v, double& out) {
    switch (v.type()) {
        case VarType::Empty:
            out = 0;
            return NumberRead::Ok;
        case VarType::Bool:
        case VarType::I2:
        case VarType::I4:
            // Bool stores true as -1, so true converts to the number -1, not 1.
            out = v.int_value();
            return NumberRead::Ok;
        case VarType::R8:
        case VarType::Date:
            out = v.real_value();
            return NumberRead::Ok;
        case VarType::Str:
            if (ParseNumber(v.text(), out)) return NumberRead::Ok;
            // The words count only once the text has failed as a number, and give the same -1 and
            // 0 as a stored Bool. Empty text matches nothing and is a mismatch, unlike an Empty
            // variant, which reads as 0.
            if (EqualNoCase(Trim(v.text()), "true")) {
                out = -1;
                return NumberRead::Ok;
            }
            if (EqualNoCase(Trim(v.text()), "false")) {
                out = 0;
                return NumberRead::Ok;
            }
            return NumberRead::Mismatch;
        default:
            return NumberRead::Mismatch;
    }
}

Hresult ToInteger(double value, double lo, double hi, double& out) {
    // NaN compares false with both limits, so the range test below would let it through to the
    // integer cast.
    if (std::isnan(value)) return hr::Overflow;
    const double r = std::nearbyint(value);  // halves go to the even neighbour
    // The limits apply to the rounded value: for I2, 32767.4 becomes 32767 and fits, while 32767.5
    // becomes 32768 and overflows.
    if (r < lo || r > hi) return hr::Overflow;
    out = r;
    return hr::Ok;
}

}  // namespace

double SerialOfDate(int year, int month, int day, int hour, int minute, double second) {
    const double n = static_cast<double>(DaysFromCivil(year, month, day) - Epoch);
    const double t = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the time is subtracted so that it still runs forward from the day's start:
    // 29 December 1899 06:00 is day -1 and 0.25, hence -1.25.
    return n >= 0 ? n + t : n - t;
}

bool DateOfSerial(double serial, CivilTime& out) {
    // The lower limit lies a day below FirstSerial because times on that day run downward: 1
    // January 100 18:00 is -657434.75. The negated comparisons also refuse NaN.
    if (!(serial > FirstSerial - 1) || !(serial < LastSerial)) return false;
    auto days = static_cast<std::int64_t>(std::trunc(serial));
    auto seconds =
        static_cast<std::int64_t>(std::llround(std::fabs(serial - std::trunc(serial)) * 86400.0));
    // Rounding to whole seconds can reach a full day, which moves to the next date: 1.999999
    // becomes day 2 at 00:00:00. Adding one is right for negative serials too, as their time also
    // runs forward.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    CivilFromDays(days + Epoch, out.year, out.month, out.day);
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    return true;
}

std::string NumberText(double value) {
    // Also catches negative zero, which to_chars would write as "-0".
    if (value == 0) return "0";
    char buf[64];
    // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 is written as 0.3; trailing zeros
    // are dropped.
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc()) return "0";
    std::string text(buf, end);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

Hresult ChangeType(const Variant& source, VarType to, Variant& out) {
    const Variant& from = source.Target();
    // A value already of the wanted type is copied without range checks. An array or object copy
    // shares what the source holds.
    if (to == VarType::Variant || to == from.type()) {
        out = from;
        return hr::Ok;
    }
    double number = 0, integral = 0;
    switch (to) {
        // Succeeds from every type, Null included, and drops the value.
        case VarType::Empty:
            out = Variant();
            return hr::Ok;
        case VarType::Bool:
            if (ReadNumber(from, number) != NumberRead::Ok) return hr::TypeMismatch;
            out = Variant::Bool(number != 0);
            return hr::Ok;
        case VarType::I2:
        case VarType::I4: {
            if (ReadNumber(from, number) != NumberRead::Ok) return hr::TypeMismatch;
            const bool wide = to == VarType::I4;
            // Both widths share one path; the limits make the narrowing casts below exact.
            const Hresult r = ToInteger(number, wide ? -2147483648.0 : -32768.0,
                                        wide ? 2147483647.0 : 32767.0, integral);
            if (r != hr::Ok) return r;
            out = wide ? Variant::I4(static_cast<std::int32_t>(integral))
                       : Variant::I2(static_cast<std::int16_t>(integral));
            return hr::Ok;
        }
        case VarType::R8:
            if (ReadNumber(from, number) != NumberRead::Ok) return hr::TypeMismatch;
            out = Variant::R8(number);
            return hr::Ok;
        case VarType::Date:
            // Text must look like a date or a time here. "5" is a mismatch, although the number 5
            // converts as a serial.
            if (from.type() == VarType::Str) {
                if (!ParseDate(from.text(), number)) return hr::TypeMismatch;
                out = Variant::Date(number);
                return hr::Ok;
            }
            if (ReadNumber(from, number) != NumberRead::Ok) return hr::TypeMismatch;
            // The same limits as in DateOfSerial, so a date made here can be split and written as
            // text.
            if (!(number > FirstSerial - 1) || !(number < LastSerial)) return hr::Overflow;
            out = Variant::Date(number);
            return hr::Ok;
        case VarType::Str:
            switch (from.type()) {
                case VarType::Empty:
                    out = Variant::Str("");
                    return hr::Ok;
                case VarType::Bool:
                    out = Variant::Str(from.bool_value() ? "True" : "False");
                    return hr::Ok;
                case VarType::I2:
                case VarType::I4:
                    out = Variant::Str(std::to_string(from.int_value()));
                    return hr::Ok;
                case VarType::R8:
                    out = Variant::Str(NumberText(from.real_value()));
                    return hr::Ok;
                case VarType::Date:
                    out = Variant::Str(DateText(from.real_value()));
                    return hr::Ok;
                default:
                    return hr::TypeMismatch;
            }
        case VarType::Error:
            // Only stored integers become error codes; real numbers, booleans and numeric text are
            // refused, so ReadNumber isn't used.
            if (from.type() == VarType::I2 || from.type() == VarType::I4) {
                out = Variant::Error(from.int_value());
                return hr::Ok;
            }
            return hr::TypeMismatch;
        // Null, objects and arrays are reached only by the same-type copy above.
        default:
            return hr::TypeMismatch;
    }
}

}  // namespace quorin::com
