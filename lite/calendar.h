// The light automation object's own calendar: frequency codes, period indexes counted from
// 1900, day numbers from 1 January 1901, period and frequency texts, and the date styles.
// It knows nothing of the engine's calendar; the two agree through the stored period numbers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lite {

// A calendar date with its time of day; dates made by the calendar carry 08:00:00.
struct DateTime {
    std::int32_t year = 0;  // calendar year (2004)
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 8;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    bool operator==(const DateTime&) const = default;
};

// Today's date and time. Tests replace the clock; an empty function restores the system's.
DateTime Now();
void SetClock(std::function<DateTime()> clock);

inline constexpr std::array<const char*, 7> WeekdayNames{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::int32_t PeriodsPerYear(std::int32_t code);
std::int32_t DaysInMask(std::int32_t code);
bool IsWeekly(std::int32_t code);
bool IsDaily(std::int32_t code);
bool IsDailyOrWeekly(std::int32_t code);
std::string FrequencyName(std::int32_t code);
char FrequencyLetter(std::int32_t code);  // '?' for a code outside the table
std::int32_t ParseFrequency(std::string_view text);

// Years are offsets from 1900 (2004 is 104).
bool IsLeapYear(std::int32_t year_offset);
std::int32_t MonthLength(std::int32_t year_offset, std::int32_t month);
// Day 0 is Tuesday 1 January 1901.
std::int32_t DayNumber(std::int32_t year_offset, std::int32_t month, std::int32_t day);
DateTime DateOfDayNumber(std::int32_t n);

std::int32_t PeriodOfDate(std::int32_t code, std::int32_t year_offset, std::int32_t month,
                          std::int32_t day, bool forward);
std::int32_t PeriodIndex(std::int32_t code, std::int32_t year_offset, std::int32_t period);
std::int32_t YearOfPeriod(std::int32_t code, std::int32_t index);
std::int32_t PeriodInYear(std::int32_t code, std::int32_t index);
// 0 when the text cannot be read as a period of that frequency.
std::int32_t ParsePeriod(std::string_view text, std::int32_t code, bool first);

// One period of one frequency. Every query of an invalid period answers 0, false or empty.
class Period {
  public:
    Period() = default;
    Period(std::int32_t code, std::int32_t index);
    Period(std::string_view frequency, std::string_view period_text, bool first);
    Period(std::int32_t code, std::int32_t year, std::int32_t month, std::int32_t day,
           bool forward);
    Period(std::string_view frequency, const DateTime& date, bool forward);

    std::int32_t Frequency() const { return valid_ ? code_ : 0; }
    std::int32_t Index() const { return valid_ ? index_ : 0; }
    std::int32_t PeriodsPerYear() const { return valid_ ? per_year_ : 0; }
    std::int32_t PeriodInYear() const { return valid_ ? period_ : 0; }
    std::int32_t YearOffset() const { return valid_ ? year_ : 0; }
    bool IsValidPeriod() const { return valid_; }

    bool SetIndex(std::int32_t index);
    bool SetFromText(std::string_view text, bool first);
    bool IsBefore(const Period& other) const;
    bool IsAfter(const Period& other) const;

    std::optional<DateTime> DateOfPeriod(bool first) const;
    std::optional<DateTime> StartDate() const;
    bool ConvertTo(std::string_view frequency, bool first);
    std::string Letter() const;
    std::string Text() const;
    std::string FormatDate(bool first, std::int32_t style) const;

  private:
    void Fill(std::int32_t code, std::int32_t index);

    std::int32_t code_ = 0;
    std::int32_t per_year_ = 0;
    std::int32_t index_ = 0;
    std::int32_t year_ = 0;
    std::int32_t period_ = 0;
    bool valid_ = false;
};

// A date in one of the 28 styles (1..14 and -1..-14); English names, no leading zeros
// where the style asks for none. Empty for any other style.
std::string FormatDateStyle(const DateTime& date, std::int32_t style);

}  // namespace lite
