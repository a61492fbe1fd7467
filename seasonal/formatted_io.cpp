// Formatted records: the layout parser, the write and read interpreters and the single
// edits. Numbers are turned into digits by the C library, which rounds the exact binary
// value to the nearest decimal and an exact tie to even, as the layouts' printouts expect.
#include "seasonal/formatted_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace quorin::seasonal {

namespace {

// The cast to unsigned char comes first because toupper is defined just for that range and EOF,
// and a plain char above 127 may be negative.
char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A recursive descent parser over one text. The methods share the cursor pos_, and a failure comes
// back as an empty optional or false through the callers up to parse_all, so a layout is taken
// whole or refused. text_ is a view, so the text has to outlive the parser; the edits hold their
// own copies of literals.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<std::vector<FormatEdit>> parse_all() {
        skip_blanks();
        if (!eat('(')) return std::nullopt;
        auto edits = parse_list();
        if (!edits) return std::nullopt;
        skip_blanks();
        // Apart from blanks and tabs, text after the closing parenthesis makes the layout invalid.
        if (pos_ != text_.size()) return std::nullopt;
        return edits;
    }

  private:
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }
    // Compares the upper-cased character, so c has to be given in upper case. Blanks before it
    // stay consumed even when the answer is false.
    bool eat(char c) {
        skip_blanks();
        if (pos_ < text_.size() && upper(text_[pos_]) == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Digits with blanks between them ignored; nothing when there is no digit.
    std::optional<int> number() {
        skip_blanks();
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::nullopt;
        long long value = 0;
        while (pos_ < text_.size()) {
            if (is_digit(text_[pos_])) {
                value = value * 10 + (text_[pos_] - '0');
                // Checking after each digit keeps the value far from overflow however long the run
                // is: 100000 is accepted and 100001 is refused. Counts and widths therefore fit an
                // int.
                if (value > 100000) return std::nullopt;
                ++pos_;
            } else if (text_[pos_] == ' ' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1])) {
                // A blank is passed over when a digit follows it directly, so "1 2" reads as 12; a
                // blank before something else ends the number.
                ++pos_;
            } else {
                break;
            }
        }
        return static_cast<int>(value);
    }
    // "w.d" of F and E edits.
    bool width_and_decimals(FormatEdit& edit) {
        auto w = number();
        if (!w) return false;
        edit.width = *w;
        if (!eat('.')) return false;
        auto d = number();
        if (!d) return false;
        edit.decimals = *d;
        return true;
    }

    // Expects the opening parenthesis to be consumed already and consumes the matching closing
    // one. Parse_edit calls it again for a nested group, so the nesting of the text becomes
    // recursion here.
    std::optional<std::vector<FormatEdit>> parse_list() {
        std::vector<FormatEdit> edits;
        for (;;) {
            skip_blanks();
            if (pos_ >= text_.size()) return std::nullopt;
            if (text_[pos_] == ')') {
                ++pos_;
                return edits;
            }
            // Commas are just passed over, so they may be missing, doubled or trailing: "(I3,,A2)"
            // gives the same edits as "(I3 A2)".
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (!parse_edit(edits)) return std::nullopt;
            // count_ belongs to the parser and not to this list, so the limit of 10000 edits
            // covers the layout with its nested groups.
            if (++count_ > 10000) return std::nullopt;
        }
    }

    // Parses an optional sign, an optional count and one edit letter, then what that letter
    // requires, and appends the edit on success. The number in front means different things by
    // letter: a repeat for most, a length for H, a distance for X and the scale for P.
    bool parse_edit(std::vector<FormatEdit>& edits) {
        bool negative = false;
        skip_blanks();
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        std::optional<int> count = number();
        skip_blanks();
        if (pos_ >= text_.size()) return false;
        char c = upper(text_[pos_]);
        FormatEdit edit;
        if (c == '\'' || c == '"') {
            if (count || negative) return false;
            const char quote = text_[pos_++];
            for (;;) {
                if (pos_ >= text_.size()) return false;
                if (text_[pos_] == quote) {
                    // A doubled quote stands for one quote inside the literal, so 'it''s' gives
                    // it's. The other kind of quote is an ordinary character here.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == quote) {
                        edit.text += quote;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                edit.text += text_[pos_++];
            }
            edit.kind = FormatEdit::Kind::literal;
            edits.push_back(std::move(edit));
            return true;
        }
        // The letter is consumed before the cases run, so they start at the character after it.
        ++pos_;
        if (c == 'P') {
            if (!count) return false;
            edit.kind = FormatEdit::Kind::scale;
            // The scale is kept in width, sign included, so -2P stores -2. This is the edit that
            // accepts a minus sign, and both interpreters read the scale back from width.
            edit.width = negative ? -*count : *count;
            edits.push_back(std::move(edit));
            return true;
        }
        if (negative) return false;
        // Stands after the P branch because 0P is valid and resets the scale, while a count of
        // zero is refused for the other edits.
        if (count && *count == 0 && c != 'P') return false;
        switch (c) {
            case 'H':
                // The count is the length of the text that follows H directly. Those characters
                // are taken raw, with blanks, quotes and parentheses included, so they must all be
                // present: 3HA,B gives the literal "A,B".
                if (!count || pos_ + static_cast<std::size_t>(*count) > text_.size()) return false;
                edit.kind = FormatEdit::Kind::literal;
                edit.text = std::string(text_.substr(pos_, static_cast<std::size_t>(*count)));
                pos_ += static_cast<std::size_t>(*count);
                break;
            case 'X':
                edit.kind = FormatEdit::Kind::skip;
                // 5X becomes one edit with a width of 5 and not five repeats, so it costs a single
                // step when interpreted.
                edit.width = count.value_or(1);
                break;
            case '/':
                edit.kind = FormatEdit::Kind::slash;
                edit.repeat = count.value_or(1);
                break;
            case ':':
                if (count) return false;
                edit.kind = FormatEdit::Kind::colon;
                break;
            case 'T': {
                if (count) return false;
                edit.kind = FormatEdit::Kind::tab;
                if (eat('L'))
                    edit.kind = FormatEdit::Kind::tab_left;
                else if (eat('R'))
                    edit.kind = FormatEdit::Kind::tab_right;
                auto n = number();
                // Columns of T count from 1, and the interpreters subtract 1 before converting to
                // an unsigned position, so T0 has to be refused here. TL0 and TR0 are harmless
                // moves by nothing and pass.
                if (!n || (edit.kind == FormatEdit::Kind::tab && *n < 1)) return false;
                edit.width = *n;
                break;
            }
            case '(': {
                auto group = parse_list();
                if (!group) return false;
                edit.kind = FormatEdit::Kind::group;
                edit.repeat = count.value_or(1);
                edit.group = std::move(*group);
                break;
            }
            case 'A':
                edit.kind = FormatEdit::Kind::a;
                edit.repeat = count.value_or(1);
                // A width is optional for A. Without one the width keeps its initial value, and
                // the interpreters treat a negative width as the length of the text itself.
                if (auto w = number()) {
                    if (*w < 1) return false;
                    edit.width = *w;
                }
                break;
            case 'I': {
                edit.kind = FormatEdit::Kind::i;
                edit.repeat = count.value_or(1);
                auto w = number();
                if (!w || *w < 1) return false;
                edit.width = *w;
                if (eat('.')) {
                    auto m = number();
                    if (!m) return false;
                    // I6.4 stores 4 here, the least number of digits that edit_integer shows.
                    edit.minimum_digits = *m;
                }
                break;
            }
            case 'F':
                edit.kind = FormatEdit::Kind::f;
                edit.repeat = count.value_or(1);
                if (!width_and_decimals(edit) || edit.width < 1) return false;
                break;
            case 'E':
                edit.kind = FormatEdit::Kind::e;
                edit.repeat = count.value_or(1);
                if (!width_and_decimals(edit) || edit.width < 1) return false;
                if (eat('E')) {
                    auto e = number();
                    if (!e || *e < 1) return false;
                    edit.exponent_digits = *e;
                }
                break;
            default:
                return false;
        }
        edits.push_back(std::move(edit));
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int count_ = 0;
};

// Looks into nested groups as well, so "(1X,(2X,(I3)))" counts as having a data edit.
bool has_data_edit(const std::vector<FormatEdit>& edits) {
    return std::any_of(edits.begin(), edits.end(), [](const FormatEdit& e) {
        return e.is_data() || (e.kind == FormatEdit::Kind::group && has_data_edit(e.group));
    });
}

// Bounds on one transfer, so that a layout of nested repeat counts ends as a failed read
// instead of running for hours or filling the memory.
constexpr long kMaxSteps = 1'000'000;
constexpr std::size_t kMaxRecord = 1'000'000;

// The mark for a value that does not fit its field; the field keeps its width so the columns after
// it stay in place.
std::string stars(int width) {
    return std::string(static_cast<std::size_t>(width), '*');
}

double power_of_ten(int k) {
    return std::pow(10.0, k);
}

// The record being written: positions move freely; blanks appear only where something is
// written beyond them, so a trailing skip leaves no blanks.
class Writer {
  public:
    Writer(std::span<const FormatValue> values, ZeroSign zero) : values_(values), zero_(zero) {}

    // Runs the layout from the start, then repeats it from the reversion index while values
    // remain, with a new record for each pass. The last record is ended on every way out, so even
    // an empty layout without values gives one empty record.
    std::vector<std::string> run(const std::vector<FormatEdit>& edits, std::size_t reversion) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t before = next_;
            if (!process(edits, start)) break;
            if (next_ >= values_.size()) break;
            if (next_ == before) break;  // a layout without data edits cannot take values
            end_record();
            start = reversion;
        }
        end_record();
        return std::move(records_);
    }

  private:
    // Interprets one list, calling itself for groups. False means that the whole transfer stops,
    // so it is passed up at once through the enclosing groups; true means that the end of the list
    // was reached and run decides whether another pass is needed.
    bool process(const std::vector<FormatEdit>& edits, std::size_t start) {
        for (std::size_t n = start; n < edits.size(); ++n) {
            if (++steps_ > kMaxSteps) return false;
            const FormatEdit& edit = edits[n];
            using K = FormatEdit::Kind;
            switch (edit.kind) {
                case K::literal:
                    put(edit.text);
                    break;
                case K::skip:
                case K::tab_right:
                    pos_ += static_cast<std::size_t>(edit.width);
                    break;
                case K::tab:
                    pos_ = static_cast<std::size_t>(edit.width - 1);
                    break;
                case K::tab_left:
                    // Moving left stops at the first column; without the minimum the unsigned
                    // position would wrap around.
                    pos_ -= std::min(pos_, static_cast<std::size_t>(edit.width));
                    break;
                case K::slash:
                    for (int r = 0; r < edit.repeat; ++r)
                        end_record();
                    break;
                case K::colon:
                    // With no values left, the colon stops the output before the literals after
                    // it. Without a colon they would still be written up to the next data edit.
                    if (next_ >= values_.size()) return false;
                    break;
                case K::scale:
                    // The scale stays in force for later edits, across records and reversion,
                    // until another P edit changes it.
                    scale_ = edit.width;
                    break;
                case K::group:
                    for (int r = 0; r < edit.repeat; ++r) {
                        if (!process(edit.group, 0)) return false;
                    }
                    break;
                default:
                    for (int r = 0; r < edit.repeat; ++r) {
                        // The check comes before each repeat, so 5I3 with two values writes two
                        // fields and then ends the transfer.
                        if (next_ >= values_.size()) return false;
                        put(edit_one(edit, values_[next_++]));
                    }
                    break;
            }
        }
        return true;
    }

    std::string edit_one(const FormatEdit& edit, const FormatValue& value) const {
        const auto* text = std::get_if<std::string>(&value);
        const auto* integer = std::get_if<long long>(&value);
        const auto* real = std::get_if<double>(&value);
        switch (edit.kind) {
            case FormatEdit::Kind::a:
                if (!text)
                    return std::string(static_cast<std::size_t>(std::max(edit.width, 0)), ' ');
                return edit.width < 0 ? *text : edit_text(*text, edit.width);
            case FormatEdit::Kind::i:
                if (integer) return edit_integer(*integer, edit.width, edit.minimum_digits);
                if (text) return edit_text(*text, edit.width);
                // The bound lies just below 2^63, about 9.22e18, so the cast to long long stays in
                // range. The cast drops the fraction, so 2.9 is written as 2. NaN, infinities and
                // larger values become stars.
                if (std::isfinite(*real) && std::fabs(*real) < 9.2e18)
                    return edit_integer(static_cast<long long>(*real), edit.width,
                                        edit.minimum_digits);
                return stars(edit.width);
            default: {
                if (text) return std::string(static_cast<std::size_t>(edit.width), ' ');
                const double x = real ? *real : static_cast<double>(*integer);
                if (edit.kind == FormatEdit::Kind::f)
                    return edit_fixed(x, edit.width, edit.decimals, scale_, zero_);
                return edit_exponent(x, edit.width, edit.decimals, edit.exponent_digits, scale_);
            }
        }
    }

    void put(std::string_view s) {
        // Text that would end beyond the limit is dropped and the position stays where it is, so a
        // huge skip does not allocate a huge record.
        if (pos_ + s.size() > kMaxRecord) return;
        if (pos_ > record_.size()) record_.resize(pos_, ' ');
        if (pos_ + s.size() > record_.size()) record_.resize(pos_ + s.size(), ' ');
        // Writes over what is already there, so after a tab to the left new text replaces the old
        // characters in those columns, blanks of the field included.
        std::copy(s.begin(), s.end(), record_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ += s.size();
    }
    void end_record() {
        records_.push_back(std::move(record_));
        // A moved-from string has an unspecified content, so it is cleared before the next record
        // is built in it.
        record_.clear();
        pos_ = 0;
    }

    std::span<const FormatValue> values_;
    ZeroSign zero_;
    std::size_t next_ = 0;
    std::vector<std::string> records_;
    std::string record_;
    std::size_t pos_ = 0;
    int scale_ = 0;
    long steps_ = 0;
};

// Digits of an integer field without blanks; nothing when a character is not allowed.
std::optional<long long> read_integer_field(std::string_view field) {
    std::string digits;
    for (char c : field) {
        if (c != ' ') digits += c;
    }
    // A field of blanks reads as zero, and so does an empty one; a sign without digits is an
    // error.
    if (digits.empty()) return 0;
    std::size_t n = 0;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        n = 1;
    }
    if (n == digits.size()) return std::nullopt;
    long long value = 0;
    for (; n < digits.size(); ++n) {
        if (!is_digit(digits[n])) return std::nullopt;
        // Refuses before the multiplication could overflow, with room for any last digit. The
        // largest magnitude accepted is 9223372036854775799, slightly below the limit of the type,
        // and the same holds for negative numbers.
        if (value > (std::numeric_limits<long long>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + (digits[n] - '0');
    }
    return negative ? -value : value;
}

// A real field: blanks ignored, implied decimals when there is no point, an exponent after
// E, D or Q or a bare sign, the scale factor only when there is no exponent.
std::optional<double> read_real_field(std::string_view field, int decimals, int scale) {
    std::string s;
    for (char c : field) {
        if (c != ' ') s += upper(c);
    }
    if (s.empty()) return 0.0;
    std::size_t n = 0;
    std::string mantissa;
    if (s[0] == '+' || s[0] == '-') {
        if (s[0] == '-') mantissa += '-';
        n = 1;
    }
    bool point = false;
    bool digit = false;
    for (; n < s.size(); ++n) {
        if (is_digit(s[n])) {
            mantissa += s[n];
            digit = true;
        } else if (s[n] == '.' && !point) {
            mantissa += '.';
            point = true;
        } else {
            break;
        }
    }
    // A digit is required before the exponent, so a lone point or sign fails instead of reading as
    // zero.
    if (!digit) return std::nullopt;
    bool has_exponent = false;
    long long exponent = 0;
    if (n < s.size()) {
        // The letter is optional: "1.5-3" stops at the minus sign, and the rest "-3" is read as
        // the exponent. Other leftovers, such as a second point, fail in read_integer_field.
        if (s[n] == 'E' || s[n] == 'D' || s[n] == 'Q') ++n;
        auto e = read_integer_field(s.substr(n));
        // An empty exponent would read as zero in read_integer_field, so "1.5E" is caught by
        // comparing n with the size. The range keeps the corrections below small and exact.
        if (!e || n == s.size() || *e > 100000 || *e < -100000) return std::nullopt;
        has_exponent = true;
        exponent = *e;
    }
    // Field "12345" under F5.2 gets the exponent -2 and reads as 123.45. With a scale of 1 in
    // force it becomes -3 and the value 12.345.
    if (!point) exponent -= decimals;
    if (!has_exponent) exponent -= scale;
    // The corrections go into the decimal text instead of dividing the value afterwards, so the
    // number is rounded to binary once, by strtod.
    const std::string number = mantissa + "e" + std::to_string(exponent);
    double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The reading side of the interpreter. The items say which types are wanted and their number sets
// the end; values_.size() serves as the index of the next item. The source is shared with the
// caller, so records taken stay consumed even when the read fails.
class Reader {
  public:
    Reader(RecordReader& source, std::span<const ReadItem> items)
        : source_(source), items_(items) {}

    ReadOutcome run(const std::vector<FormatEdit>& edits, std::size_t reversion) {
        ReadOutcome outcome;
        // A record is taken before the first edit, so a read without items still passes over one
        // record.
        if (!next_record()) return end_of_file();
        std::size_t start = 0;
        for (;;) {
            const std::size_t before = values_.size();
            const Step step = process(edits, start);
            if (step == Step::failed) return failed();
            if (step == Step::end_of_file) return end_of_file();
            if (values_.size() >= items_.size()) break;
            // A pass that delivered no value would repeat without end, for instance when the
            // reversion group holds only skips.
            if (values_.size() == before) return failed();
            if (!next_record()) return end_of_file();
            start = reversion;
        }
        outcome.values = std::move(values_);
        return outcome;
    }

  private:
    // Tells why a list ended: more means that it ran to its end, done that the items are
    // satisfied, and the other two abort the read. Groups hand on anything but more.
    enum class Step { more, done, failed, end_of_file };

    // Both failure outcomes carry no values, so a partly read list is not delivered.
    ReadOutcome failed() { return ReadOutcome{ReadStatus::error, {}}; }
    ReadOutcome end_of_file() { return ReadOutcome{ReadStatus::end_of_file, {}}; }

    bool next_record() {
        auto record = source_.take();
        if (!record) return false;
        record_ = std::string(*record);
        pos_ = 0;
        return true;
    }

    // Columns beyond the end of the record read as blanks, so short records are valid: a missing
    // number becomes zero and missing text blanks. The position advances by the full width
    // regardless.
    std::string field(int width) {
        std::string f(static_cast<std::size_t>(width), ' ');
        for (std::size_t k = 0; k < f.size(); ++k) {
            if (pos_ + k < record_.size()) f[k] = record_[pos_ + k];
        }
        pos_ += f.size();
        return f;
    }

    Step process(const std::vector<FormatEdit>& edits, std::size_t start) {
        using K = FormatEdit::Kind;
        for (std::size_t n = start; n < edits.size(); ++n) {
            if (++steps_ > kMaxSteps) return Step::failed;
            const FormatEdit& edit = edits[n];
            switch (edit.kind) {
                case K::literal:
                    // Literals are for output; a layout that reaches one while reading fails.
                    return Step::failed;
                case K::skip:
                case K::tab_right:
                    pos_ += static_cast<std::size_t>(edit.width);
                    break;
                case K::tab:
                    pos_ = static_cast<std::size_t>(edit.width - 1);
                    break;
                case K::tab_left:
                    pos_ -= std::min(pos_, static_cast<std::size_t>(edit.width));
                    break;
                case K::slash:
                    for (int r = 0; r < edit.repeat; ++r) {
                        // Each slash drops the rest of the current record and takes the next, so
                        // 2/ passes over one whole record.
                        if (!next_record()) return Step::end_of_file;
                    }
                    break;
                case K::colon:
                    if (values_.size() >= items_.size()) return Step::done;
                    break;
                case K::scale:
                    scale_ = edit.width;
                    break;
                case K::group:
                    for (int r = 0; r < edit.repeat; ++r) {
                        const Step step = process(edit.group, 0);
                        if (step != Step::more) return step;
                    }
                    break;
                default:
                    for (int r = 0; r < edit.repeat; ++r) {
                        if (values_.size() >= items_.size()) return Step::done;
                        if (!read_one(edit, items_[values_.size()])) return Step::failed;
                    }
                    break;
            }
        }
        return Step::more;
    }

    // The edit has to match the type of the item; unlike in writing, nothing is converted. F and E
    // read alike, since the form of the number is taken from the field itself.
    bool read_one(const FormatEdit& edit, const ReadItem& item) {
        using K = FormatEdit::Kind;
        switch (item.kind) {
            case ReadItem::Kind::text: {
                if (edit.kind != K::a) return false;
                const int length = std::max(item.length, 0);
                const int width = edit.width < 0 ? length : edit.width;
                std::string f = field(width);
                if (length < width)
                    f = f.substr(f.size() - static_cast<std::size_t>(length));
                else
                    f.resize(static_cast<std::size_t>(length), ' ');
                values_.emplace_back(std::move(f));
                return true;
            }
            case ReadItem::Kind::integer: {
                if (edit.kind != K::i) return false;
                auto v = read_integer_field(field(edit.width));
                if (!v) return false;
                values_.emplace_back(*v);
                return true;
            }
            case ReadItem::Kind::real: {
                if (edit.kind != K::f && edit.kind != K::e) return false;
                auto v = read_real_field(field(edit.width), edit.decimals, scale_);
                if (!v) return false;
                values_.emplace_back(*v);
                return true;
            }
        }
        return false;
    }

    RecordReader& source_;
    std::span<const ReadItem> items_;
    std::vector<FormatValue> values_;
    std::string record_;
    std::size_t pos_ = 0;
    int scale_ = 0;
    long steps_ = 0;
};

// value x 10^scale with the given decimals, rounded once on the exact binary value.
std::string shifted_digits(double value, int decimals, int scale) {
    char buffer[400];
    // Needs decimals + scale of at least zero, which edit_fixed checks first. For 1.25 with one
    // decimal and a scale of 1 this prints "1.25"; without its point it is "125", and cutting
    // after two digits instead of one gives "12.5".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + scale, std::fabs(value));
    std::string digits = buffer;
    std::size_t point = digits.find('.');
    if (point == std::string::npos)
        point = digits.size();
    else
        digits.erase(point, 1);
    // The point moves scale places to the right of where it was.
    long long new_point = static_cast<long long>(point) + scale;
    // A shift left past the first digit needs zeros in front. For 3.5 with four decimals and a
    // scale of -2 the digits "350" have their point at -1, two zeros make "00350", and the cut
    // after one digit gives "0.0350".
    if (new_point <= 0) {
        digits.insert(0, static_cast<std::size_t>(1 - new_point), '0');
        new_point = 1;
    }
    std::string integer = digits.substr(0, static_cast<std::size_t>(new_point));
    std::string fraction = digits.substr(static_cast<std::size_t>(new_point));
    // Shifting right can leave zeros in front, as in "002" from 0.02, so they are stripped down to
    // a single zero at the least.
    const std::size_t first = integer.find_first_not_of('0');
    integer = first == std::string::npos ? "0" : integer.substr(first);
    std::string s = std::signbit(value) ? "-" : "";
    s += integer;
    if (decimals > 0) s += "." + fraction;
    return s;
}

}  // namespace

// Splits at line feeds and drops one carriage return before each. Empty lines stay as empty
// records, since layouts count records, but a final line feed does not add one: "A\n\nB\n" gives
// "A", "" and "B".
RecordReader RecordReader::from_text(std::string_view text) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        records.emplace_back(line);
        start = end + 1;
    }
    return RecordReader(std::move(records));
}

// At the end the index stays put, so further calls keep returning nothing.
std::optional<std::string_view> RecordReader::take() {
    if (next_ >= records_.size()) return std::nullopt;
    return records_[next_++];
}

std::optional<Format> Format::parse(std::string_view text) {
    auto edits = Parser(text).parse_all();
    if (!edits) return std::nullopt;
    Format format;
    format.edits_ = std::move(*edits);
    for (std::size_t n = 0; n < format.edits_.size(); ++n) {
        // The last group at the top level wins, and nested groups do not count. In
        // "(I3,2(F5.1),A4)" the index is 1, so further passes start at the group, with its repeat
        // count, and go on to A4.
        if (format.edits_[n].kind == FormatEdit::Kind::group) format.reversion_ = n;
    }
    return format;
}

// For layouts fixed in the program, where an invalid text is a programming error; parse reports
// the same case by an empty result.
Format Format::of(std::string_view text) {
    auto format = parse(text);
    if (!format) throw std::logic_error("invalid layout: " + std::string(text));
    return std::move(*format);
}

std::vector<std::string> Format::write(std::span<const FormatValue> values, ZeroSign zero) const {
    // Each call builds its own interpreter, so position and scale start afresh and the format
    // itself is unchanged.
    return Writer(values, zero).run(edits_, reversion_);
}

ReadOutcome Format::read(RecordReader& reader, std::span<const ReadItem> items) const {
    // Such a layout could never satisfy the items, so it is refused before interpreting. One
    // record is still taken, which keeps the reader moving forward as a started read would.
    if (!items.empty() && !has_data_edit(edits_)) {
        reader.take();
        return ReadOutcome{ReadStatus::error, {}};
    }
    return Reader(reader, items).run(edits_, reversion_);
}

std::string write_lines(std::string_view layout, std::initializer_list<FormatValue> values) {
    std::string out;
    for (const std::string& record :
         Format::of(layout).write(std::span(values.begin(), values.size()))) {
        out += record;
        out += '\n';
    }
    return out;
}

// Digits are made from the unsigned magnitude; for a negative value 1 is added before negating and
// again after it, so the smallest long long does not overflow. Zeros fill up to the minimum before
// the sign is added: -42 under I6.4 gives " -0042". With a minimum of zero the value zero leaves
// the field blank.
std::string edit_integer(long long value, int width, int minimum_digits) {
    std::string digits =
        std::to_string(value < 0 ? -(value + 1) + 1ULL : static_cast<unsigned long long>(value));
    if (minimum_digits >= 0 && static_cast<int>(digits.size()) < minimum_digits)
        digits.insert(0, static_cast<std::size_t>(minimum_digits) - digits.size(), '0');
    if (minimum_digits == 0 && value == 0) digits.clear();
    if (value < 0) digits.insert(0, "-");
    if (static_cast<int>(digits.size()) > width) return stars(width);
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

std::string edit_fixed(double value, int width, int decimals, int scale, ZeroSign zero) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e300) return stars(width);
    // A scale factor moves the decimal point of the exact digits, so the rounding happens
    // where the shifted layout shows it; a shift to the left past the point is rare enough
    // to take the product.
    std::string s;
    if (scale != 0 && decimals + scale >= 0) {
        s = shifted_digits(value, decimals, scale);
    } else {
        const double x = scale == 0 ? value : value * power_of_ten(scale);
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
        s = buffer;
    }
    // The printf form has no point without decimals, but an F field always shows one: 12 is
    // written as "12.".
    if (decimals == 0) s += '.';
    // Judges the rounded text and not the value, so -0.001 with two decimals, printed as "-0.00",
    // loses its sign too.
    if (zero == ZeroSign::unsigned_zero && s[0] == '-' &&
        s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    if (static_cast<int>(s.size()) > width) {
        // The zero before the point is the first thing to go.
        if (s.rfind("0.", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0)
            s.erase(1, 1);
    }
    if (static_cast<int>(s.size()) > width) return stars(width);
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

std::string edit_exponent(double value, int width, int decimals, int exponent_digits, int scale) {
    if (!std::isfinite(value)) return stars(width);
    // Significant digits shown: the scale moves digits before the point or zeros after it.
    const int significant = scale > 0 ? decimals + 1 : decimals + scale;
    // Either no digit would be left to show, or the scale asks for more digits before the point
    // than there are. Past this check scale is at most significant, which the substr calls below
    // rely on.
    if (significant < 1 || (scale > 0 && scale >= decimals + 2)) return stars(width);
    std::string digits;
    int exponent = 0;  // of the form 0.DIGITS x 10^exponent
    if (value == 0) {
        // Zero has no leading digit to normalise, so its digits are filled in directly and its
        // exponent is shown as zero whatever the scale.
        digits.assign(static_cast<std::size_t>(significant), '0');
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, std::fabs(value));
        const std::string s = buffer;
        const std::size_t e = s.find('e');
        for (std::size_t k = 0; k < e; ++k) {
            if (is_digit(s[k])) digits += s[k];
        }
        // printf puts one digit before the point, while the form here puts none, so the exponent
        // grows by one: 1234.5 with four digits is 1.234e+03 and becomes 0.1234 with exponent 4.
        exponent = std::atoi(s.c_str() + e + 1) + 1;
    }
    std::string mantissa;
    if (scale > 0) {
        mantissa = digits.substr(0, static_cast<std::size_t>(scale)) + "." +
                   digits.substr(static_cast<std::size_t>(scale));
    } else {
        mantissa = "0." + std::string(static_cast<std::size_t>(-scale), '0') + digits;
    }
    // Digits moved before the point are taken off the exponent, so the value is unchanged: 1234.5
    // with four decimals gives "0.1234E+04" at scale 0 and "1.2345E+03" at scale 1.
    const int shown = value == 0 ? 0 : exponent - scale;
    const int magnitude = std::abs(shown);
    std::string tail;
    if (exponent_digits > 0) {
        std::string e = std::to_string(magnitude);
        if (static_cast<int>(e.size()) > exponent_digits) return stars(width);
        tail = std::string("E") + (shown < 0 ? "-" : "+") +
               std::string(static_cast<std::size_t>(exponent_digits) - e.size(), '0') + e;
    } else if (magnitude <= 99) {
        tail = std::string("E") + (shown < 0 ? "-" : "+") + (magnitude < 10 ? "0" : "") +
               std::to_string(magnitude);
    } else if (magnitude <= 999) {
        // A three-digit exponent drops the letter to stay four characters long, as in
        // "0.1000+101"; read_real_field accepts this form.
        tail = std::string(shown < 0 ? "-" : "+") + std::to_string(magnitude);
    } else {
        return stars(width);
    }
    std::string s = (std::signbit(value) ? "-" : "") + mantissa + tail;
    // As in edit_fixed, the zero before the point gives way before the field turns to stars.
    if (static_cast<int>(s.size()) > width) {
        if (s.rfind("0.", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0)
            s.erase(1, 1);
    }
    if (static_cast<int>(s.size()) > width) return stars(width);
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// Short text is aligned to the right, long text keeps its first characters: width 5 turns "AB"
// into three blanks and "AB", and width 2 turns "ABCD" into "AB". The width must not be negative,
// as it is converted to an unsigned size.
std::string edit_text(std::string_view value, int width) {
    const auto w = static_cast<std::size_t>(width);
    if (value.size() >= w) return std::string(value.substr(0, w));
    return std::string(w - value.size(), ' ') + std::string(value);
}

}  // namespace quorin::seasonal
