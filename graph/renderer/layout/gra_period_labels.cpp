// Period labels and their format language.
#include "graph/renderer/layout/gra_period_labels.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

namespace quorin::graph {

namespace {

// The longest name has nine letters, the length MaxTokenLength assumes for a name without a width;
// the abbreviations below likewise stay within its four.
constexpr std::array<const char*, 12> kMonthNames = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr std::array<const char*, 12> kMonthAbbreviations = {
    "Jan.", "Feb.", "Mar.", "Apr.", "May", "June", "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
constexpr std::array<const char*, 4> kQuarters = {"I", "II", "III", "IV"};
// Days before each month in a year of 365 days. LabelSpanDays adds the day of the month, so
// February 29 and March 1 both come to 60.
constexpr std::array<int, 12> kDaysBefore = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The longest text a token can give: numbers are at most 11 characters wide unless cut.
std::size_t MaxTokenLength(const LabelToken& t) {
    // Group marks count 0 because they print nothing themselves; the tokens inside a group are
    // counted on their own, as if the group were shown.
    switch (t.Kind) {
        case LabelTokenKind::Year:
        case LabelTokenKind::Day:
        case LabelTokenKind::Month:
        case LabelTokenKind::PeriodOfYear:
            return t.Width > 0 ? static_cast<std::size_t>(t.Width) : 11;
        case LabelTokenKind::MonthName:
            return t.Width > 0 ? static_cast<std::size_t>(t.Width) : 9;
        case LabelTokenKind::Quarter:
            return 3;
        case LabelTokenKind::HalfYear:
            return 1;
        case LabelTokenKind::MonthAbbreviation:
            return 4;
        case LabelTokenKind::Literal:
        case LabelTokenKind::Blank:
            return t.Literal.size();
        default:
            return 0;
    }
}

// Stands in for a format that does not parse: one line with one literal, so each label written
// with it reads "?" and the caller still gets a label per period.
LabelFormat Invalid() {
    LabelFormat f;
    f.Valid = false;
    f.Lines.push_back({LabelToken{LabelTokenKind::Literal, 0, 0, "?"}});
    return f;
}

// Decimal digits at `at`; false when there are none or they pass `limit`.
bool ReadNumber(std::string_view line, std::size_t& at, std::int32_t limit, std::int32_t& value) {
    const std::size_t start = at;
    std::int64_t v = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        v = v * 10 + (line[at] - '0');
        // Testing after each digit keeps v within the limit before the next multiplication, so a
        // long run of digits cannot overflow. On this exit `value` is left as it was.
        if (v > limit) return false;
        ++at;
    }
    value = static_cast<std::int32_t>(v);
    return at > start;
}

// Turns one line of the format into tokens and adds its closed groups to `groups`, which runs on
// over the lines. An unknown character, an unclosed quote, a nested or unclosed group or too many
// tokens make it fail; tokens already added then stay in the vector, and ParseLabelFormat discards
// them.
bool ParseLine(std::string_view line, std::vector<LabelToken>& tokens, std::int32_t& groups) {
    bool in_group = false;
    std::size_t at = 0;
    const auto add = [&](LabelToken t) {
        if (tokens.size() >= static_cast<std::size_t>(kMaxLabelTokens)) return false;
        tokens.push_back(std::move(t));
        return true;
    };
    while (at < line.size()) {
        const char c = line[at++];
        LabelToken t;
        switch (c) {
            case 'y':
                t.Kind = LabelTokenKind::Year;
                break;
            case 'd':
                t.Kind = LabelTokenKind::Day;
                break;
            case 'q':
                t.Kind = LabelTokenKind::Quarter;
                break;
            case 'm':
                t.Kind = LabelTokenKind::Month;
                break;
            case 'n':
                t.Kind = LabelTokenKind::MonthName;
                break;
            case 'i':
                t.Kind = LabelTokenKind::PeriodOfYear;
                break;
            case 's':
                t.Kind = LabelTokenKind::HalfYear;
                break;
            case 'h':
                // Added at once and not through the suffix code below, so this letter takes no
                // width: in "h:2" the colon is met as an unknown character and the line fails.
                if (!add({LabelTokenKind::MonthAbbreviation, 0, 0, {}})) return false;
                continue;
            case '\'': {
                // There is no escape for a quote inside a literal. The text was already split at
                // newlines, so a literal cannot run over two lines either.
                const auto end = line.find('\'', at);
                if (end == std::string_view::npos) return false;
                if (!add({LabelTokenKind::Literal, 0, 0, std::string(line.substr(at, end - at))}))
                    return false;
                at = end + 1;
                continue;
            }
            case ',':
                // Neighbouring commas grow one blank token, so ",,," uses up one place of the
                // token limit and prints three spaces.
                if (!tokens.empty() && tokens.back().Kind == LabelTokenKind::Blank)
                    tokens.back().Literal += ' ';
                else if (!add({LabelTokenKind::Blank, 0, 0, " "}))
                    return false;
                continue;
            case '[':
                if (in_group || !add({LabelTokenKind::GroupStart, 0, 0, {}})) return false;
                in_group = true;
                continue;
            case ']':
                if (!in_group || !add({LabelTokenKind::GroupEnd, 0, 0, {}})) return false;
                in_group = false;
                // Counted at the closing bracket, in the order in which PeriodLabelWriter::Label
                // numbers the groups.
                ++groups;
                continue;
            default:
                return false;
        }
        // A letter token: for y ".digits:" the year offset, then ":digits" the width.
        if (t.Kind == LabelTokenKind::Year && at < line.size() && line[at] == '.') {
            // The offset is subtracted from the year: "y.1900:2" prints 1905 as "05". The colon
            // after the offset is required, the width behind it is not.
            ++at;
            if (!ReadNumber(line, at, std::numeric_limits<std::int32_t>::max(), t.YearOffset))
                return false;
            if (at >= line.size() || line[at] != ':') return false;
            ++at;
            // ReadNumber fails when it finds no digits, so it is called only when one follows;
            // "y.1900:" is thus accepted without a width.
            if (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) &&
                !ReadNumber(line, at, static_cast<std::int32_t>(kMaxLabelLength), t.Width))
                return false;
        } else if (at < line.size() && line[at] == ':') {
            // Here the colon promises a width, so "m:" fails.
            ++at;
            if (!ReadNumber(line, at, static_cast<std::int32_t>(kMaxLabelLength), t.Width))
                return false;
        }
        if (!add(std::move(t))) return false;
    }
    return !in_group;
}

// Right-aligned in `width` blanks, only the last `width` digits kept; 0 its own length.
std::string Fitted(std::string digits, std::int32_t width) {
    // Width 2 turns "2024" into "24" and "7" into " 7".
    if (width <= 0) return digits;
    const auto w = static_cast<std::size_t>(width);
    if (digits.size() > w) return digits.substr(digits.size() - w);
    return std::string(w - digits.size(), ' ') + digits;
}

// Everything is taken from the period's first day, except the period number within the year. A
// period that runs over a month or year end is therefore named after the month and year it starts
// in.
std::string TokenText(const LabelToken& t, const GraPeriod& period) {
    const GraDate date = period.StartDate();
    // The clamp keeps the index within the twelve-entry tables whatever month the date carries.
    const std::size_t month = static_cast<std::size_t>(std::clamp(date.Month, 1, 12) - 1);
    switch (t.Kind) {
        case LabelTokenKind::Year: {
            // In 64 bits, because a large offset against a negative year would overflow 32.
            const std::int64_t year = static_cast<std::int64_t>(date.Year) - t.YearOffset;
            std::string digits = std::to_string(year);
            if (year >= 0 && year < 10) digits = "0" + digits;
            return Fitted(digits, t.Width);
        }
        case LabelTokenKind::Day:
            return Fitted(std::to_string(date.Day), t.Width);
        case LabelTokenKind::Quarter:
            // Months count from 0 here: May is 4, 4 / 3 = 1, "II".
            return kQuarters[month / 3];
        case LabelTokenKind::Month:
            return Fitted(std::to_string(month + 1), t.Width);
        case LabelTokenKind::MonthName: {
            std::string name = kMonthNames[month];
            if (t.Width <= 0) return name;
            // Both cuts and pads: width 3 makes "JAN" of JANUARY, width 5 adds two blanks to MAY.
            name.resize(static_cast<std::size_t>(t.Width), ' ');
            return name;
        }
        case LabelTokenKind::PeriodOfYear:
            return Fitted(std::to_string(period.YearPeriod().index + 1), t.Width);
        case LabelTokenKind::HalfYear:
            return month < 6 ? "1" : "2";
        case LabelTokenKind::MonthAbbreviation:
            return kMonthAbbreviations[month];
        case LabelTokenKind::Literal:
        case LabelTokenKind::Blank:
            return t.Literal;
        default:
            return "";
    }
}

}  // namespace

// Splits the text at newlines and parses line by line; one bad line makes the whole format
// invalid. An empty text gives one empty line, and a newline at the end adds an empty last line.
LabelFormat ParseLabelFormat(std::string_view text) {
    LabelFormat format;
    std::size_t longest = 0;
    while (true) {
        const auto end = text.find('\n');
        std::vector<LabelToken> tokens;
        if (!ParseLine(text.substr(0, end), tokens, format.Groups)) return Invalid();
        for (const LabelToken& t : tokens)
            longest += MaxTokenLength(t);
        format.Lines.push_back(std::move(tokens));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
        longest += 4;  // "<br>"
    }
    // The sum takes all groups as shown, so it bounds the longest label the format can give.
    // "d:1\n[n],[y]" counts 1 + 4 + 9 + 1 + 11 = 26.
    if (longest > kMaxLabelLength) return Invalid();
    return format;
}

// The distance between two dates with each year taken as 365 days, last day not counted in:
// January 1 to December 31 of one year is 364. It is negative when `last` comes first. Good enough
// for choosing a format, not for calendar arithmetic.
std::int32_t LabelSpanDays(const GraDate& first, const GraDate& last) {
    const auto before = [](const GraDate& d) {
        return kDaysBefore[static_cast<std::size_t>(std::clamp(d.Month, 1, 12) - 1)] + d.Day;
    };
    const std::int64_t span =
        (static_cast<std::int64_t>(last.Year) - first.Year) * 365 + before(last) - before(first);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        span, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Picks format and label frequency together, testing from the longest spans down, so each test
// relies on the earlier ones having failed. The kind of the data can force a coarser choice than
// the span alone would.
DefaultLabels DefaultLabelFormat(const GraDate& first, const GraDate& last,
                                 const GraFrequency& data) {
    const std::int32_t s = LabelSpanDays(first, last);
    // Data without a valid frequency gets -1, which matches none of the kinds below, so the span
    // alone decides.
    const int f = data.valid ? data.kindIndex : -1;
    if (f == 0 || f == 1 || s > 1095) return {ParseLabelFormat("y:2"), GraFrequency::FromKind(0)};
    if (f == 2 || s > 730) return {ParseLabelFormat("q\n[y]"), GraFrequency::FromKind(2)};
    const bool by_days = f != 3 && f != 4 && f != 5 && f != 6 && f != 7;
    // Day labels need a span under 32: January 1 to February 1 is 31 and still gets them, February
    // 2 no longer does. The brackets keep month and year from being repeated under each day.
    if (s <= 180 && by_days && s < 32)
        return {ParseLabelFormat("d:1\n[n],[y]"), GraFrequency::FromCode(527)};
    // Up to 180 days there is room for month abbreviations; longer spans, up to 730, fall through
    // to the first letter of the month.
    if (s <= 180) return {ParseLabelFormat("h\n[y]"), GraFrequency::FromKind(4)};
    return {ParseLabelFormat("n:1\n[y]"), GraFrequency::FromKind(4)};
}

// One remembered text per group. The max keeps a negative count from turning into a huge size.
PeriodLabelWriter::PeriodLabelWriter(const LabelFormat& format)
    : format_(format), shown_(static_cast<std::size_t>(std::max(format.Groups, 0))) {}

// Depends on the labels written before, so periods must be passed in axis order. A group prints
// only when its text differs from the one last shown: "q\n[y]" from the last quarter of 2023 gives
// "IV<br>2023", "I<br>2024", "II<br>". The line break stays even when its line is empty.
std::string PeriodLabelWriter::Label(const GraPeriod& period) {
    std::string label;
    std::size_t group = 0;
    for (std::size_t l = 0; l < format_.Lines.size(); ++l) {
        if (l > 0) label += "<br>";
        std::string group_text;
        bool in_group = false;
        for (const LabelToken& t : format_.Lines[l]) {
            if (t.Kind == LabelTokenKind::GroupStart) {
                in_group = true;
                group_text.clear();
            } else if (t.Kind == LabelTokenKind::GroupEnd) {
                // The text is compared only once the group is complete, so a change in one of its
                // tokens prints the whole group again.
                in_group = false;
                if (group < shown_.size()) {
                    if (first_ || group_text != shown_[group]) {
                        label += group_text;
                        shown_[group] = group_text;
                    }
                }
                // Runs on across lines and is not reset with them, since each group of the format
                // has its own slot in shown_.
                ++group;
            } else if (in_group) {
                group_text += TokenText(t, period);
            } else {
                label += TokenText(t, period);
            }
        }
    }
    first_ = false;
    return label;
}

// Lists the periods to label, from the one of `first` to the one of `last`, both included. The
// list is empty when either is invalid or they are in reverse order.
std::vector<GraPeriod> LabelPeriods(const GraFrequency& frequency, const GraDate& first,
                                    const GraDate& last, std::int32_t first_index,
                                    std::int32_t step, std::size_t limit) {
    std::vector<GraPeriod> periods;
    const GraPeriod from = GraPeriod::OfDate(frequency, first, -1);
    const GraPeriod to = GraPeriod::OfDate(frequency, last, 2);
    if (!from.valid || !to.valid || to.Before(from)) return periods;
    const std::int64_t count = static_cast<std::int64_t>(to.Number()) - from.Number() + 1;
    // The index counts from 1, and smaller values are taken as 1. Over twelve months, index 2 and
    // step 3 give k = 1, 4, 7, 10: the 2nd, 5th, 8th and 11th. The 64-bit counter lets a very
    // large step pass the end without overflowing.
    const std::int64_t start = std::max(first_index, 1) - 1;
    const std::int64_t by = std::max(step, 1);
    for (std::int64_t k = start; k < count && periods.size() < limit; k += by)
        periods.push_back(from.Plus(static_cast<std::int32_t>(k)));
    return periods;
}

std::vector<std::string> PeriodLabelTexts(std::string_view format_text,
                                          const GraFrequency& label_frequency,
                                          const GraFrequency& data_frequency, const GraDate& first,
                                          const GraDate& last, std::int32_t first_index,
                                          std::int32_t step) {
    DefaultLabels chosen;
    // An empty format replaces the frequency as well, so label_frequency matters only with a
    // format of the caller's own.
    if (format_text.empty()) {
        chosen = DefaultLabelFormat(first, last, data_frequency);
    } else {
        chosen.Format = ParseLabelFormat(format_text);
        chosen.Frequency = label_frequency;
    }
    // One writer serves the whole axis; a new one for each label would forget the groups and
    // repeat the year every time.
    PeriodLabelWriter writer(chosen.Format);
    std::vector<std::string> texts;
    for (const GraPeriod& p : LabelPeriods(chosen.Frequency, first, last, first_index, step))
        texts.push_back(writer.Label(p));
    return texts;
}

}  // namespace quorin::graph
