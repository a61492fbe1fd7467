// The converter: source frequency from the series, the mapping of target periods to groups of
// source periods (a fixed ratio, or through the calendar for daily and weekly sources), the
// shift, and the nine statistics of a group.
#include "lite/converter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "lite/calendar.h"
#include "lite/comma_list.h"

namespace lite {

namespace {

// Convert takes a request from text to numbers: it expands the list, parses the target periods,
// finds the single frequency of the named series and has the engine compute the matching source
// range once. Each target period then becomes a run of consecutive source periods, which
// GroupStatistic reduces to one number in results_. SourceOf links the two calendars and sets the
// bounds of the runs. The accessors test has_results_, so nothing can be read before a Convert
// succeeds or after one fails.
constexpr double NA = MissingValue;

// In the order of the ConvertMethod values, since ConvertMethodOf returns the index found here as
// the method.
constexpr std::array<const char*, 9> MethodNames{"AVERAGE", "EMPTY", "FIRST",  "LAST", "MAXIMUM",
                                                 "MINIMUM", "RANGE", "SPREAD", "TOTAL"};

// The leading decimal integer of a trimmed text (an optional sign), 0 without one.
std::int32_t LeadingInteger(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value stays far below the int64 limit. A number above
        // 2147483647 gives 0, while "12abc" gives 12.
        if (value > 2147483647) return 0;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::int32_t ConvertMethodOf(std::string_view text) {
    const std::string upper = UpperCase(TrimBlanks(text));
    if (upper.empty()) return MethodEmpty;
    if (upper.size() < 3) return -1;
    for (std::size_t i = 0; i < MethodNames.size(); ++i) {
        // The name has to begin with the text, not the reverse: "AVER" finds AVERAGE, but "TOTALS"
        // is longer than TOTAL and finds nothing. No two names share their first three letters, so
        // the first match is the only one.
        if (std::string_view(MethodNames[i]).starts_with(upper))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

double GroupStatistic(std::int32_t method, std::span<const double> values) {
    std::vector<double> present;
    present.reserve(values.size());
    // Copying keeps the period order, which First and Last rely on, and makes the count of present
    // values the divisor of Average.
    for (double v : values)
        if (!IsMissing(v)) present.push_back(v);
    // Without this a group of missing values would sum to 0, and First or Maximum would read from
    // an empty vector.
    if (present.empty()) return NA;
    double sum = 0.0;
    for (double v : present)
        sum += v;
    const auto [low, high] = std::minmax_element(present.begin(), present.end());
    switch (method) {
        case MethodAverage:
            return sum / static_cast<double>(present.size());
        case MethodEmpty:
        case MethodTotal:
            return sum;
        case MethodFirst:
            return present.front();
        case MethodLast:
            return present.back();
        case MethodMaximum:
            return *high;
        case MethodMinimum:
            return *low;
        case MethodRange:
            return *high - *low;
        case MethodSpread:
            if (present.size() < 3) return NA;
            // The divisor is n - 1: for 203.75, 205 and 206.25 the squared deviations sum to
            // 3.125, and the root of 3.125 / 2 is 1.25.
            return std::sqrt(CentredSumOfSquares(present) /
                             static_cast<double>(present.size() - 1));
        default:
            return NA;
    }
}

void Converter::Reset() {
    expanded_.clear();
    items_.clear();
    shifted_first_ = shifted_last_ = 0;
    results_.clear();
    has_results_ = false;
    ratio_ = 0;
    method_ = MethodEmpty;
    shift_ = 0;
    error_ = 0;
    error_text_.clear();
    source_frequency_ = source_first_ = source_last_ = 0;
    target_ = start_ = end_ = 0;
}

// Returns false so that each check in Convert can record its error, drop the results and leave in
// one statement.
bool Converter::Fail(std::int32_t code, std::string text) {
    error_ = code;
    error_text_ = std::move(text);
    has_results_ = false;
    results_.clear();
    return false;
}

std::int32_t Converter::SourceOf(std::int64_t index) const {
    // The index has 64 bits so that Convert can ask for the period after end_ without overflow.
    if (index < 1 || index > 2147483647) return 0;
    const Period period(target_, static_cast<std::int32_t>(index));
    std::optional<DateTime> date = period.DateOfPeriod(true);
    if (!date) return 0;
    if (IsWeekly(target_)) {
        // A weekly period is dated by its last day, so its first is six days back: the week of
        // Wednesday 14 January 2004 starts on Thursday 8 January.
        date = DateOfDayNumber(DayNumber(date->year - 1900, date->month, date->day) - 6);
    }
    return PeriodOfDate(source_frequency_, date->year - 1900, date->month, date->day, true);
}

bool Converter::Convert(std::string_view frequency, std::string_view start, std::string_view end,
                        std::string_view list, std::string_view method, std::string_view shift) {
    // The first check that fails sets the code, so the order of the checks decides what a request
    // with several bad arguments reports.
    Reset();
    std::string error;
    if (!ExpandList(list, source_, expanded_, error)) return Fail(1, error);
    const std::int32_t count = ListCount(expanded_);
    for (std::int32_t i = 0; i < count; ++i)
        items_.push_back(ListItem(expanded_, i));
    if (items_.empty()) return Fail(3, "There are no series to convert");

    target_ = ParseFrequency(frequency);
    if (target_ == 0) return Fail(4, "Invalid frequency");
    start_ = ParsePeriod(start, target_, true);
    end_ = ParsePeriod(end, target_, false);
    if (start_ < 1 || end_ < start_) return Fail(7, "Invalid period");

    // The source frequency: the one every named series has.
    if (!engine_.Prepare(expanded_)) return Fail(1, engine_.ErrorText());
    {
        BankList& banks = source_.Banks();
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < engine_.SeriesCount(); ++i)
            names.push_back(engine_.SeriesName(i));
        // The count is handed to CloseFirst after the loop, which is why the loop leaves by break
        // and not by a return.
        const std::int32_t opened =
            source_.SearchMode() != DataSource::WebOnly ? banks.OpenNamedBanks(names) : 0;
        for (const std::string& name : names) {
            const std::int32_t code = source_.SeriesFrequency(name);
            if (code == 0 || (source_frequency_ != 0 && code != source_frequency_)) {
                // -1 stands for an unknown or mixed frequency. A list such as 2*3 names no series
                // and leaves 0; the test after the block refuses both.
                source_frequency_ = -1;
                break;
            }
            source_frequency_ = code;
        }
        banks.CloseFirst(opened);
    }
    if (source_frequency_ <= 0) return Fail(4, "Invalid frequency");

    const std::int32_t source_per_year = PeriodsPerYear(source_frequency_);
    const std::int32_t target_per_year = PeriodsPerYear(target_);
    // ratio_ stays 0 for weekly and daily sources, whose groups vary in length and are looked up
    // through SourceOf.
    if (IsWeekly(source_frequency_)) {
        if (target_ != 300) return Fail(4, "Invalid frequency");
    } else if (IsDaily(source_frequency_)) {
        if (target_ != 300 && target_ != 800 && !IsWeekly(target_))
            return Fail(4, "Invalid frequency");
    } else {
        // The target has to be coarser and divide the source evenly: months to quarters gives 12 /
        // 4 = 3.
        if (IsDailyOrWeekly(target_) || target_per_year <= 0 ||
            target_per_year >= source_per_year || source_per_year % target_per_year != 0)
            return Fail(4, "Invalid frequency");
        ratio_ = source_per_year / target_per_year;
    }

    source_first_ = SourceOf(start_);
    // The range ends just before the source period that opens the next target period: for 2001Q1
    // in months, after is 2001M4 and source_last_ is 2001M3.
    const std::int32_t after = SourceOf(static_cast<std::int64_t>(end_) + 1);
    source_last_ = after - 1;
    if (source_first_ < 1 || after < 1 || source_last_ < source_first_)
        return Fail(7, "Invalid period");

    method_ = ConvertMethodOf(method);
    if (method_ < 0) return Fail(6, "Invalid method");
    shift_ = LeadingInteger(TrimBlanks(shift));
    // Summed in 64 bits so that a large shift can't wrap before the range test.
    const std::int64_t first = static_cast<std::int64_t>(source_first_) + shift_;
    const std::int64_t last = static_cast<std::int64_t>(source_last_) + shift_;
    if (first < 1 || last < first || last > 2147483647) return Fail(7, "Invalid period");
    shifted_first_ = static_cast<std::int32_t>(first);
    shifted_last_ = static_cast<std::int32_t>(last);

    const Period from(source_frequency_, shifted_first_);
    const Period to(source_frequency_, shifted_last_);
    if (!engine_.Compute(FrequencyName(source_frequency_), from.Text(), to.Text(), expanded_))
        return Fail(1, engine_.ErrorText());

    const std::int64_t periods = static_cast<std::int64_t>(end_) - start_ + 1;
    // One row of periods values for each expression, the layout that Value indexes.
    results_.assign(static_cast<std::size_t>(periods * count), NA);
    std::vector<double> group;
    for (std::int64_t i = start_; i <= end_; ++i) {
        std::int64_t b = 0, c = 0;
        if (ratio_ >= 1) {
            b = source_first_ + (i - start_) * ratio_;
            c = b + ratio_ - 1;
        } else {
            b = SourceOf(i);
            // Ending a group just before the next one starts leaves no gap or overlap between
            // neighbours.
            c = static_cast<std::int64_t>(SourceOf(i + 1)) - 1;
        }
        // The whole group moves: with shift 1, 2001Q1 takes February to April.
        b += shift_;
        c += shift_;
        if (b < 1 || c < b) return Fail(2, "Convert failed");
        for (std::int32_t e = 0; e < count; ++e) {
            group.clear();
            // The engine's offset 0 is shifted_first_, not source_first_, since the shifted range
            // was computed.
            for (std::int64_t p = b; p <= c; ++p)
                group.push_back(engine_.Value(e, static_cast<std::int32_t>(p - shifted_first_)));
            results_[static_cast<std::size_t>(e * periods + (i - start_))] =
                GroupStatistic(method_, group);
        }
    }
    has_results_ = true;
    error_ = 0;
    error_text_.clear();
    return true;
}

double Converter::Value(std::int32_t expression, std::int32_t offset) const {
    if (!has_results_ || expression < 0 || offset < 0 ||
        expression >= static_cast<std::int32_t>(items_.size()) || offset >= PeriodCount())
        return NA;
    return results_[static_cast<std::size_t>(static_cast<std::int64_t>(expression) * PeriodCount() +
                                             offset)];
}

std::int32_t Converter::PeriodAt(std::int32_t offset) const {
    if (!has_results_ || offset < 0 || offset > end_ - start_) return 0;
    return start_ + offset;
}

std::int32_t Converter::PeriodCount() const {
    // start_ and end_ may be set by a request that failed later, so they count only with
    // has_results_.
    return has_results_ ? end_ - start_ + 1 : 0;
}

std::string Converter::ExpressionAt(std::int32_t index) const {
    if (!has_results_ || index < 0 || index >= static_cast<std::int32_t>(items_.size())) return {};
    return items_[static_cast<std::size_t>(index)];
}

std::int32_t Converter::ExpressionCount() const {
    return has_results_ ? static_cast<std::int32_t>(items_.size()) : 0;
}

}  // namespace lite
