// The runtime's configurable scanner. Owns the process-wide flags and character classes;
// every routine reads the caller's text only up to its terminator.

#include "portlib/scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using Classes = std::array<std::uint8_t, 128>;

// Entries left at zero are SCAN_CLASS_INVALID, so control characters other than the tab, line
// breaks included, scan as bad characters. The table has to match SCAN_DEFAULT_FLAGS, because
// ScanConfig returns early for flags equal to the current ones and would not correct it.
Classes DefaultClasses() {
    Classes c{};
    c['\t'] = c[' '] = SCAN_CLASS_WHITE;
    for (char d : std::string_view("!#$%&()*+,-./:;<=>?@[\\]^_`{|}~"))
        c[static_cast<unsigned char>(d)] = SCAN_CLASS_DELIMITER;
    c['"'] = c['\''] = SCAN_CLASS_QUOTE;
    for (int d = '0'; d <= '9'; ++d)
        c[d] = SCAN_CLASS_DIGIT;
    for (int l = 'A'; l <= 'Z'; ++l)
        c[l] = c[l - 'A' + 'a'] = SCAN_CLASS_LETTER;
    return c;
}

// Process-wide, shared without a lock by design: a client sets them from one thread.
std::uint16_t scanFlags = SCAN_DEFAULT_FLAGS;
// Kept in step with scanFlags: ScanConfig rewrites the entries its flags govern before it stores
// the new flags.
Classes classes = DefaultClasses();

// Tested before the next digit is taken in: 3275 followed by 9 gives 32759, while 3276 accepts no
// further digit, not even 0.
constexpr std::int32_t kSmallLimit = 3276;  // a number after a separator stays below 32760
constexpr std::int32_t kFirstLimit = 32767;
// Also tested before a digit is added. 214748363 followed by 9 gives 2147483639, which fits 32
// bits; ten-digit numbers from 2147483640 up are read as reals, although some of them would still
// fit.
constexpr std::int32_t kIntLimit = 214748364;
// One less than the 20-byte name arrays of the token, which leaves room for the terminator;
// kFileChars does the same for the 64-byte file array.
constexpr std::size_t kNameChars = 19;
constexpr std::size_t kFileChars = 63;

// The unsigned cast keeps bytes from 128 up from becoming negative indexes where char is signed.
// The terminator is also of the invalid class, which is what ends the loops that read through At.
std::uint8_t ClassOf(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < classes.size() ? classes[byte] : std::uint8_t{SCAN_CLASS_INVALID};
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return ClassOf(c) == SCAN_CLASS_LETTER;
}
// Digits count here, but Token starts an identifier just at a letter, wildcard or extended
// character, so a leading digit goes to Number instead.
bool IsIdentifierChar(char c) {
    const std::uint8_t k = ClassOf(c);
    return k == SCAN_CLASS_LETTER || k == SCAN_CLASS_DIGIT || k == SCAN_CLASS_EXTENDED ||
           k == SCAN_CLASS_WILDCARD;
}

// The colon flag wins when both separator flags are set.
char PeriodSeparator() {
    if (scanFlags & SCAN_COLON_SEPARATOR) return ':';
    if (scanFlags & SCAN_SLASH_SEPARATOR) return '/';
    return '.';
}

// One scan over a terminated text; `p` is the 0-based index of the next character.
class Scanner {
  public:
    Scanner(const char* text, std::int32_t position, ScanToken* token)
        : t_(text), len_(static_cast<std::int32_t>(std::strlen(text))), token_(token) {
        // A negative position starts at the beginning of the text, and one past the end counts as
        // the end.
        p_ = std::clamp(position, 0, len_);
        // Clears the whole union, so values a form does not set, such as an absent bank or
        // qualifier, read as empty or zero. Anything needed from the caller's token must be read
        // before this runs.
        std::memset(token_, 0, sizeof *token_);
    }

    std::int32_t Position() const { return p_; }
    // Lookahead past the end gives the terminator, so callers can test q + 1 without checking the
    // length.
    char At(std::int32_t i) const { return i < len_ ? t_[i] : '\0'; }

    void SkipWhite() {
        while (p_ < len_ && ClassOf(t_[p_]) == SCAN_CLASS_WHITE)
            ++p_;
    }
    bool AtEnd() const { return p_ >= len_; }

    // Must be called before the end of the text and after white space is skipped; a white
    // character would fall through to the bad token. The class of the first character picks the
    // form, and that form then sets both the token and the position.
    void Token() {
        const char c = t_[p_];
        const char next = At(p_ + 1);
        const char sep = PeriodSeparator();
        switch (ClassOf(c)) {
            case SCAN_CLASS_DELIMITER:
                // A separator directly before a digit starts a number whose first part is 0: ".5"
                // is the real 0.5 and ":5" the time 0:05. Without the digit it is a plain
                // delimiter.
                if (IsDigit(next)) {
                    // The value starts at the point itself, since p_ still stands there when
                    // DecimalValue reads it. Dates are ruled out because there is no day before
                    // the point.
                    if (c == '.') return AfterDigits(0, p_, false);
                    if (c == sep && sep != '.') return SeparatorForm(0, p_);
                    // Time only: ":5" stays a time under SCAN_PERIODS unless the colon is also the
                    // period separator, which the line above has already taken.
                    if (c == ':') return ColonForm(0, p_, true);
                }
                token_->kind = SCAN_DELIMITER;
                token_->character = c;
                ++p_;
                return;
            case SCAN_CLASS_QUOTE:
                return Quoted();
            case SCAN_CLASS_PATH:
                return FileName(p_, false);
            case SCAN_CLASS_DIGIT:
                return Number();
            case SCAN_CLASS_LETTER:
            case SCAN_CLASS_WILDCARD:
            case SCAN_CLASS_EXTENDED:
                return Identifier();
            default:
                // Past the character, so that reading on always ends.
                return Bad(p_ + 1);
        }
    }

    void QuotedContinuation(char quote) {
        // strchr would find the terminator for a zero quote and put the position one past the
        // text, so that case is treated as not found.
        const char* found = quote == '\0' ? nullptr : std::strchr(t_ + p_, quote);
        token_->character = quote;
        if (found != nullptr) {
            token_->kind = SCAN_QUOTED_OPEN;  // the reverse of Scan's kinds, as callers expect
            p_ = static_cast<std::int32_t>(found - t_) + 1;
        } else {
            token_->kind = SCAN_QUOTED_CLOSED;
            p_ = len_;
        }
    }

    // Takes characters of the invalid class too. The position passes the whole run even when the
    // token keeps just its first 63 characters.
    void WhiteWord() {
        const std::int32_t from = p_;
        while (p_ < len_ && ClassOf(t_[p_]) != SCAN_CLASS_WHITE)
            ++p_;
        token_->kind = SCAN_FILE;
        Copy(token_->file, from, p_, kFileChars, false);
    }

    void TextEnd() {
        token_->kind = SCAN_TEXT_END;
        p_ = len_;
    }

  private:
    // Clears the record again because a form may have failed after filling part of it, such as the
    // name of an object with an empty qualifier. Callers pass a position beyond the token's first
    // character, which keeps a reader moving.
    void Bad(std::int32_t at) {
        std::memset(token_, 0, sizeof *token_);
        token_->kind = SCAN_BAD;
        p_ = std::min(at, len_);
    }

    // Copies [from, to) cut at `limit` characters, with the case of the flags when `fold`.
    void Copy(char* out, std::int32_t from, std::int32_t to, std::size_t limit, bool fold) {
        // `out` must hold limit + 1 characters. The cut shortens the copy alone; callers set the
        // position from the full length of the run.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(to - from), limit);
        for (std::size_t i = 0; i < n; ++i) {
            char c = t_[from + static_cast<std::int32_t>(i)];
            // Upper case wins over lower case when both flags are set, and just the ASCII letters
            // change.
            if (fold && (scanFlags & SCAN_UPPER_CASE) && c >= 'a' && c <= 'z')
                c -= 'a' - 'A';
            else if (fold && !(scanFlags & SCAN_UPPER_CASE) && (scanFlags & SCAN_LOWER_CASE) &&
                     c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            out[i] = c;
        }
        out[n] = '\0';
    }

    // The text between the quotes is not copied; the caller takes it from the start and position.
    // A doubled quote is no escape: 'a''b' scans as two quoted texts.
    void Quoted() {
        const char quote = t_[p_];
        token_->character = quote;
        const char* found = std::strchr(t_ + p_ + 1, quote);
        if (found != nullptr) {
            token_->kind = SCAN_QUOTED_CLOSED;
            p_ = static_cast<std::int32_t>(found - t_) + 1;
        } else {
            token_->kind = SCAN_QUOTED_OPEN;
            p_ = len_;
        }
    }

    // Digits after a separator at `q`: false when a digit would take the value past 32759
    // (the position then stands at that digit).
    bool Small(std::int32_t& q, std::int32_t& value) {
        // No digits at all gives 0 and true, so callers that require a digit test for it first.
        value = 0;
        while (IsDigit(At(q))) {
            // For "32760" the value is 3276 when the final 0 is met, so the loop stops there and
            // the caller marks the token bad at that digit.
            if (value >= kSmallLimit) return false;
            value = value * 10 + (At(q) - '0');
            ++q;
        }
        return true;
    }

    // The nearest double (ties to even) to the decimal text from `from` up to `to`: digits
    // with at most one point. Summing digit by digit would round at every step.
    double DecimalValue(std::int32_t from, std::int32_t to) const {
        const char* first = t_ + from;
        const char* last = t_ + to;
        double value = 0;
        // The range ends at `to`, so an exponent is not part of a number: "3.5E3" gives the real
        // 3.5 and leaves E3 for the next scan.
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc::result_out_of_range) {
            // Beyond the normal doubles: strtod gives infinity or the nearest subnormal.
            const std::string copy(first, last);
            // strtod may set errno on overflow or underflow; restoring it keeps a scan from
            // changing what the caller sees there.
            const int saved = errno;
            value = std::strtod(copy.c_str(), nullptr);
            errno = saved;
        }
        return value;
    }

    // Reads the leading digits as an integer while they fit. Once a digit no longer fits, the
    // accumulated value is dropped and the number is read again from its text as a real.
    void Number() {
        std::int32_t q = p_;
        std::int64_t value = 0;
        bool big = false;
        for (; IsDigit(At(q)); ++q) {
            if (!big && value < kIntLimit)
                value = value * 10 + (At(q) - '0');
            else
                big = true;
        }
        // The value is at most 2147483639 here, so the narrowing loses nothing.
        if (!big) return AfterDigits(static_cast<std::int32_t>(value), q, true);
        std::int32_t decimals = 0;
        if (At(q) == '.' && IsDigit(At(q + 1))) {
            for (++q; IsDigit(At(q)); ++q, ++decimals) {
            }
        }
        // A number this large cannot open a time or a letter period, whose first part is limited
        // to 32767.
        if (At(q) == ':' || IsLetter(At(q))) return Bad(q);
        token_->kind = SCAN_REAL;
        token_->real = {DecimalValue(p_, q), decimals};
        p_ = q;
    }

    // What follows an integer `value` whose digits end before `q`.
    void AfterDigits(std::int32_t value, std::int32_t q, bool dateAllowed) {
        const char c = At(q);
        const char sep = PeriodSeparator();
        // Tested before the separators, so a point followed by a digit leads to a real or a date
        // under any separator setting.
        if (c == '.' && IsDigit(At(q + 1))) return Decimals(value, q, dateAllowed);
        // The configured separator counts just before a digit: with "/" as separator, "12/x" gives
        // 12 and leaves "/x". A colon that is not the separator commits at once, which makes "12:"
        // bad unless SCAN_PERIODS is set.
        if ((c == sep && sep != '.' && IsDigit(At(q + 1))) || (c == ':' && sep != ':') ||
            IsLetter(c)) {
            if (value > kFirstLimit) return Bad(q);
            if (c == sep) return SeparatorForm(value, q);
            if (c == ':') return ColonForm(value, q, false);
            return LetterPeriod(value, q);
        }
        // Values up to 32767 are stored as 16 bits, larger ones as 32, so readers must check the
        // kind before choosing the field.
        token_->kind = value < 32768 ? SCAN_INT16 : SCAN_INT32;
        if (token_->kind == SCAN_INT16)
            token_->int16 = static_cast<std::int16_t>(value);
        else
            token_->int32 = value;
        p_ = q;
    }

    // A real with decimals after the point at `q`, or a date day.month.year.
    void Decimals(std::int32_t value, std::int32_t q, bool dateAllowed) {
        // The digits after the point are counted as decimals and also read as a month, since a
        // second point may still turn them into one: in "12.5.2003" asInteger is 5 when that point
        // is reached.
        std::int32_t decimals = 0;
        std::int32_t asInteger = 0;
        for (++q; IsDigit(At(q)); ++q, ++decimals) {
            // Stops at four digits, which keeps asInteger within 9999 however long the fraction
            // is.
            if (decimals < 4) asInteger = asInteger * 10 + (At(q) - '0');
        }
        // With five decimals, as in "12.12345.2003", this is a real and the next scan starts at
        // the second point. The configured separator must be the point, otherwise "12.5.2003" also
        // ends as the real 12.5.
        if (dateAllowed && At(q) == '.' && IsDigit(At(q + 1)) && PeriodSeparator() == '.' &&
            decimals <= 4 && value <= kFirstLimit)
            return Date(value, asInteger, q);
        token_->kind = SCAN_REAL;
        token_->real = {DecimalValue(p_, q), decimals};
        p_ = q;
    }

    // A configured separator ":" or "/" and a number after `first`.
    void SeparatorForm(std::int32_t first, std::int32_t q) {
        // Callers have checked that a digit follows the separator, so `second` has at least one
        // digit. Day and month are not checked against a calendar.
        const char sep = At(q);
        std::int32_t second = 0;
        ++q;
        if (!Small(q, second)) return Bad(q);
        if (At(q) == sep && IsDigit(At(q + 1))) return Date(first, second, q);
        // Two numbers without a third make a period just for the colon with SCAN_PERIODS; "12/5"
        // is bad.
        if ((scanFlags & SCAN_PERIODS) && (scanFlags & SCAN_COLON_SEPARATOR)) {
            token_->kind = SCAN_PERIOD;
            token_->period = {first, ':', 1, second};
            p_ = q;
            return;
        }
        Bad(q);
    }

    // A colon that is not the period separator after `first`: a time, or with the period
    // flag and no second colon a period.
    void ColonForm(std::int32_t first, std::int32_t q, bool timeOnly) {
        const bool periods = !timeOnly && (scanFlags & SCAN_PERIODS);
        ++q;
        // "1990:" under SCAN_PERIODS is a period without a number, marked by digitsPresent 0 so
        // that it differs from "1990:0".
        if (!IsDigit(At(q))) {
            if (!periods) return Bad(q);
            token_->kind = SCAN_PERIOD;
            token_->period = {first, ':', 0, 0};
            p_ = q;
            return;
        }
        std::int32_t minutes = 0;
        if (!Small(q, minutes)) return Bad(q);
        // The second colon decides: "1990:4" is a period, "12:30:15" a time. A point does not, so
        // "12:30.5" under SCAN_PERIODS gives the period 12:30 and leaves ".5".
        if (periods && At(q) != ':') {
            token_->kind = SCAN_PERIOD;
            token_->period = {first, ':', 1, minutes};
            p_ = q;
            return;
        }
        ScanTime time{first, minutes, 0, 0};
        if (!TimeRest(q, time)) return;
        token_->kind = SCAN_TIME;
        token_->time = time;
        p_ = q;
    }

    // Optional ":" seconds and "." fraction after the minutes; false after marking a bad
    // token.
    bool TimeRest(std::int32_t& q, ScanTime& time) {
        // A colon here demands seconds, so "12:30:" is bad.
        if (At(q) == ':') {
            ++q;
            if (!IsDigit(At(q)) || !Small(q, time.seconds)) {
                Bad(q);
                return false;
            }
        }
        // A point without a digit after it is left for the next token. The fraction is kept as an
        // integer made of its digits, 25 for ".25".
        if (At(q) == '.' && IsDigit(At(q + 1))) {
            ++q;
            if (!Small(q, time.fraction)) {
                Bad(q);
                return false;
            }
        }
        return true;
    }

    // The letter is stored as written, whatever the case flags say. Missing digits are allowed:
    // "1990Q" gives digitsPresent 0 and number 0.
    void LetterPeriod(std::int32_t year, std::int32_t q) {
        const char letter = At(q);
        ++q;
        const bool digits = IsDigit(At(q));
        std::int32_t number = 0;
        if (!Small(q, number)) return Bad(q);
        // A letter may not follow, with or without digits between: "1990M12X" is bad at the X.
        if (IsLetter(At(q))) return Bad(q);
        token_->kind = SCAN_PERIOD;
        token_->period = {year, letter, static_cast<std::uint8_t>(digits ? 1 : 0), number};
        p_ = q;
    }

    // Day and month are read; the separator before the year stands at `q`.
    void Date(std::int32_t day, std::int32_t month, std::int32_t q) {
        // Both callers have seen a digit after this separator, so the year is not empty.
        std::int32_t year = 0;
        ++q;
        if (!Small(q, year)) return Bad(q);
        // An "@" directly after the year commits to a stamp. Hours and minutes are then required,
        // so "12.5.2003@10" is bad rather than a date followed by other tokens.
        if (At(q) != '@') {
            token_->kind = SCAN_DATE;
            token_->date = {day, month, year};
            p_ = q;
            return;
        }
        ++q;
        ScanTime time{};
        if (!IsDigit(At(q)) || !Small(q, time.hours)) return Bad(q);
        if (At(q) != ':') return Bad(q);
        ++q;
        if (!IsDigit(At(q)) || !Small(q, time.minutes)) return Bad(q);
        if (!TimeRest(q, time)) return;
        token_->kind = SCAN_STAMP;
        token_->stamp = {day, month, year, time.hours, time.minutes, time.seconds, time.fraction};
        p_ = q;
    }

    // A file name from `from`; `drive` lets a colon follow its first character.
    void FileName(std::int32_t from, bool drive) {
        // Names keep their case. The scan passes the whole name, even where the token holds just
        // its first 63 characters.
        std::int32_t q = from;
        bool wild = false;
        for (;; ++q) {
            const char c = At(q);
            const std::uint8_t k = ClassOf(c);
            if (c == '\0') break;
            if (k == SCAN_CLASS_WILDCARD)
                wild = true;
            else if (k != SCAN_CLASS_PATH && k != SCAN_CLASS_DIGIT && k != SCAN_CLASS_LETTER &&
                     k != SCAN_CLASS_EXTENDED && !(drive && q == from + 1 && c == ':'))
                break;
        }
        token_->kind = wild ? SCAN_WILD_FILE : SCAN_FILE;
        Copy(token_->file, from, q, kFileChars, false);
        p_ = q;
    }

    // Identifier characters from `q`; returns the end and whether a wildcard was among them.
    std::int32_t IdentifierEnd(std::int32_t q, bool& wild) {
        wild = false;
        for (; IsIdentifierChar(At(q)); ++q)
            if (ClassOf(At(q)) == SCAN_CLASS_WILDCARD) wild = true;
        return q;
    }

    // Reads one run of identifier characters, then lets the character after it decide between a
    // file name, a plain identifier and an object name.
    void Identifier() {
        const std::int32_t from = p_;
        bool wild = false;
        const std::int32_t end = IdentifierEnd(from, wild);
        const char next = At(end);
        // A path character after the run means the run was the start of a file name, so the scan
        // begins again at `from`. With a path flag set, "AB.CD" is therefore a file and not an
        // object.
        if (ClassOf(next) == SCAN_CLASS_PATH) return FileName(from, false);
        // Under backslash paths one character and a colon is a drive, so a bank name needs at
        // least two characters there.
        if (next == ':' && end - from == 1 && (scanFlags & SCAN_BACKSLASH_PATHS))
            return FileName(from, true);
        if (next != ':' && next != '.') {
            token_->kind = wild ? SCAN_WILD_IDENTIFIER : SCAN_IDENTIFIER;
            Copy(token_->identifier, from, end, kNameChars, true);
            p_ = end;
            return;
        }
        ScanObjectName& object = token_->object;
        std::int32_t nameFrom = from;
        std::int32_t nameEnd = end;
        bool nameWild = wild;
        // The name may be empty after a bank: "AB:" is an object with bank AB and no name.
        if (next == ':') {
            Copy(object.bank, from, end, kNameChars, true);
            object.bankWild = wild ? 1 : 0;
            nameFrom = end + 1;
            nameEnd = IdentifierEnd(nameFrom, nameWild);
        }
        Copy(object.name, nameFrom, nameEnd, kNameChars, true);
        object.nameWild = nameWild ? 1 : 0;
        std::int32_t q = nameEnd;
        if (At(q) == '.') {
            // A qualifier needs a name before it and at least one character after the point:
            // "AB:.X" is bad at the point, "AB." just past it.
            if (nameEnd == nameFrom) return Bad(q);
            bool qualifierWild = false;
            const std::int32_t qualifierEnd = IdentifierEnd(q + 1, qualifierWild);
            if (qualifierEnd == q + 1) return Bad(q + 1);
            Copy(object.qualifier, q + 1, qualifierEnd, kNameChars, true);
            object.qualifierWild = qualifierWild ? 1 : 0;
            q = qualifierEnd;
        }
        const bool anyWild = object.bankWild || object.nameWild || object.qualifierWild;
        token_->kind = anyWild ? SCAN_WILD_OBJECT : SCAN_OBJECT;
        p_ = q;
    }

    const char* t_;
    std::int32_t len_;
    std::int32_t p_ = 0;
    ScanToken* token_;
};

}  // namespace

extern "C" {

void ScanConfig(std::uint16_t flags) {
    if (flags == scanFlags) return;
    auto set = [](char c, std::uint8_t k) { classes[static_cast<unsigned char>(c)] = k; };
    // Back to delimiters first, because an earlier call may have made them path characters and the
    // branches below set just the ones now wanted.
    for (char c : {'\\', '/', '.'})
        set(c, SCAN_CLASS_DELIMITER);
    // Backslash paths win when both path flags are set, and "/" then stays a delimiter.
    if (flags & SCAN_BACKSLASH_PATHS) {
        set('\\', SCAN_CLASS_PATH);
        set('.', SCAN_CLASS_PATH);
    } else if (flags & SCAN_SLASH_PATHS) {
        set('/', SCAN_CLASS_PATH);
        set('.', SCAN_CLASS_PATH);
    }
    for (char c : {'*', '?'})
        set(c, (flags & SCAN_WILDCARDS) ? SCAN_CLASS_WILDCARD : SCAN_CLASS_DELIMITER);
    for (char c : {'%', '&', '_', '$', '@'})
        set(c, (flags & SCAN_EXTENDED_IDS) ? SCAN_CLASS_EXTENDED : SCAN_CLASS_DELIMITER);
    set('\'', (flags & SCAN_APOSTROPHE_DELIM) ? SCAN_CLASS_DELIMITER : SCAN_CLASS_QUOTE);
    scanFlags = flags;
}

void ScanGetConfig(std::uint16_t* flags) {
    if (flags != nullptr) *flags = scanFlags;
}

// With a null text, position or token nothing is written; `start` may be null. At the end of the
// text *start is one past its length.
void Scan(const char* text, std::int32_t* start, std::int32_t* position, ScanToken* token) {
    if (text == nullptr || position == nullptr || token == nullptr) return;
    Scanner scanner(text, *position, token);
    scanner.SkipWhite();
    if (start != nullptr) *start = scanner.Position() + 1;
    if (scanner.AtEnd())
        scanner.TextEnd();
    else
        scanner.Token();
    *position = scanner.Position();
}

void ScanClosed(const char* text, std::int32_t* start, std::int32_t* position, ScanToken* token) {
    if (text == nullptr || position == nullptr || token == nullptr) return;
    // Read before the Scanner is built, since its constructor clears the token.
    const char quote = token->character;
    Scanner scanner(text, *position, token);
    // White space is not skipped, because it belongs to the quoted text being continued.
    if (start != nullptr) *start = scanner.Position() + 1;
    scanner.QuotedContinuation(quote);
    *position = scanner.Position();
}

void ScanWhite(const char* text, std::int32_t* start, std::int32_t* position, ScanToken* token) {
    if (text == nullptr || position == nullptr || token == nullptr) return;
    Scanner scanner(text, *position, token);
    scanner.SkipWhite();
    if (start != nullptr) *start = scanner.Position() + 1;
    if (scanner.AtEnd())
        scanner.TextEnd();
    else
        scanner.WhiteWord();
    *position = scanner.Position();
}

}  // extern "C"
