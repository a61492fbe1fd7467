// The calendar against tables that Python's own calendar wrote (tests/gra/make_calendar_tables.py):
// day numbers and weekdays of every day the renderer accepts, every frequency code, period
// numbers of dates under each rule, dates and year-and-periods of numbers, and conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/renderer/calendar/gra_calendar.h"

namespace quorin::graph {
namespace {

// Reads one fixture table from the directory named by QUORIN_GRA_FIXTURES, dropping empty lines
// and lines that start with '#'. A file that can't be opened is reported with EXPECT, because
// gtest's ASSERT can't be used in a function that returns a value. The caller then gets an empty
// list and its loop checks nothing, but the test has already failed.
std::vector<std::string> Lines(const char* name) {
    std::ifstream in(std::string(QUORIN_GRA_FIXTURES) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// Zero-padded text such as 1950-02-28, so a date can be compared as a string with the form used in
// the tables. The date is not checked, and snprintf cuts text that doesn't fit rather than
// overrunning the buffer.
std::string DateText(const GraDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return text;
}

// The reverse of DateText. Validity is not checked here, and a field that can't be read keeps
// GraDate's default of 1901, 1 or 1.
GraDate ParseDate(const std::string& text) {
    GraDate d;
    std::sscanf(text.c_str(), "%d-%d-%d", &d.Year, &d.Month, &d.Day);
    return d;
}

TEST(GraCalendar, DayNumbersWeekdaysAndValidityMatchPythonForEveryDay) {
    const auto lines = Lines("calendar_days.txt");
    // The years 1901 to 2079 hold 65,379 days, so this stops the test when the table is missing or
    // cut short; otherwise a loop over few lines would pass.
    ASSERT_GT(lines.size(), 65000u);
    int failures = 0;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        GraDate d;
        int valid = 0;
        // Kept as text because they are compared only for valid dates; for an invalid date just
        // the 0 or 1 of the validity column counts.
        std::string number, weekday;
        in >> d.Year >> d.Month >> d.Day >> valid >> number >> weekday;
        std::string got = std::to_string(d.IsValid() ? 1 : 0);
        std::string want = std::to_string(valid);
        if (valid) {
            // Turning the day number back into a date checks FromDayNumber against DayNumberOf on
            // the same row.
            got += " " + std::to_string(d.DayNumber()) + " " + std::to_string(d.Weekday()) + " " +
                   DateText(GraDate::FromDayNumber(d.DayNumber()));
            want += " " + number + " " + weekday + " " + DateText(d);
        }
        // The counter rises only on a mismatch, and the first nine are printed. Later ones are
        // still counted, so the check after the loop fails without flooding the log.
        if (got != want && ++failures < 10) ADD_FAILURE() << line << ": got " << got;
    }
    EXPECT_EQ(failures, 0);
}

TEST(GraCalendar, DayArithmeticEdges) {
    EXPECT_EQ(DayNumberOf(1901, 1, 1), 693960);
    EXPECT_EQ(WeekdayOf(693960), 2);
    // The last day of a 400-year cycle, which takes the special branch in YearAndDayOf. Its
    // 0-based day of the year is 365 because 2000 is a leap year.
    const GraDate end2000{2000, 12, 31};
    EXPECT_EQ(end2000.DayOfYear(), 365);
    EXPECT_EQ(GraDate::FromDayNumber(end2000.DayNumber()), end2000);
    // The extra parentheses keep the preprocessor from splitting the braced date at its commas
    // into several macro arguments.
    EXPECT_FALSE((GraDate{1900, 2, 29}.IsValid()));
    EXPECT_TRUE((GraDate{2000, 2, 29}.IsValid()));
    EXPECT_FALSE((GraDate{2100, 2, 29}.IsValid()));
    EXPECT_EQ(GraDate::FromDayNumber(0), (GraDate{1, 1, 1}));
    EXPECT_EQ(NextWeekday(6), 0);
    EXPECT_EQ(WeekdayRange(0, 6), 127);
    EXPECT_EQ(WeekdayRange(1, 5), 62);
    EXPECT_EQ(WeekdayRange(5, 1), 0x63);
    // AddDays itself does not refuse the step: it gives 1 January 2080, and only IsValid reports
    // that this lies past the last accepted year.
    EXPECT_FALSE((GraDate{2079, 12, 31}.AddDays(1).IsValid()));
}

TEST(GraCalendar, EveryFrequencyCodeDecodesAsPythonDoes) {
    for (const std::string& line : Lines("calendar_frequencies.txt")) {
        std::istringstream in(line);
        int code = 0, valid = 0;
        in >> code >> valid;
        const GraFrequency f = GraFrequency::FromCode(code);
        // ASSERT rather than EXPECT, since the fields compared below mean nothing once the two
        // sides disagree on whether the code is valid.
        ASSERT_EQ(f.valid, valid) << line;
        if (!valid) continue;
        // The weekday mask as digits in rising order: mask 62 has bits 1 to 5 set and becomes
        // "12345". An empty set is written as "-".
        std::string days;
        for (int d = 0; d < 7; ++d)
            if (InSet(f.weekdays, d)) days += static_cast<char>('0' + d);
        const bool has_anchor = f.calendarType == 1;
        std::ostringstream got;
        // Rebuilds the whole table row, so the order of the fields and the single spaces must
        // match the fixture exactly. The literal 1 is the validity column, as invalid codes have
        // already been skipped.
        got << code << ' ' << 1 << ' ' << f.kindIndex << ' ' << f.calendarType << ' ' << f.letter
            << ' ' << f.periodsPerYear << ' ' << f.monthsPerPeriod << ' ' << f.bimonthlyStart << ' '
            << (has_anchor ? DateText(f.anchorDate) : "-") << ' ' << f.periodDays << ' ' << f.lunar
            << ' ' << (days.empty() ? "-" : days) << ' ' << f.weekdayCount << ' '
            << f.maxPeriodsPerYear;
        EXPECT_EQ(got.str(), line);
        // anchorDay has two meanings: for the lunar kind it is the day number of the anchor date,
        // for the weekly kind that date's weekday.
        if (f.kindIndex == 5) {
            EXPECT_EQ(f.anchorDay, f.anchorDate.DayNumber()) << line;
        }
        if (f.kindIndex == 7) {
            EXPECT_EQ(f.anchorDay, f.anchorDate.Weekday()) << line;
        }
    }
}

TEST(GraCalendar, FrequenciesFromKindsLettersAndWeekdays) {
    struct made {
        GraFrequency f;
        int code;
    };
    // Different ways to one frequency must give one code: daily by kind and the Monday-to-Friday
    // mask 62 both lead to 462. An unknown letter or kind gives code 0, and the loop below checks
    // that code 0 and invalidity go together.
    const std::vector<made> cases = {
        {GraFrequency::FromKind(7), 402},       {GraFrequency::FromKind(8), 462},
        {GraFrequency::FromKind(5), 900},       {GraFrequency::FromLetter('B'), 700},
        {GraFrequency::FromLetter('T'), 800},   {GraFrequency::FromWeekday(6), 401},
        {GraFrequency::FromWeekdays(127), 527}, {GraFrequency::FromWeekdays(62), 462},
        {GraFrequency::FromLetter('X'), 0},     {GraFrequency::FromKind(9), 0},
    };
    for (const made& c : cases) {
        EXPECT_EQ(c.f.code, c.code);
        EXPECT_EQ(c.f.valid != 0, c.code != 0) << c.code;
    }
    const auto cmp = [](int a, int b) {
        return GraFrequency::FromCode(a).Compare(GraFrequency::FromCode(b));
    };
    EXPECT_EQ(cmp(100, 100), 0);
    EXPECT_EQ(cmp(300, 100), 1);
    EXPECT_EQ(cmp(462, 402), 1);
    EXPECT_EQ(cmp(700, 701), -1);  // same kind and periods: the code decides
    EXPECT_EQ(cmp(527, 462), 1);   // more chosen days
    EXPECT_EQ(cmp(901, 900), 1);   // later anchor
}

TEST(GraCalendar, DatesToPeriodsUnderEveryRuleMatchPython) {
    int failures = 0;
    for (const std::string& line : Lines("calendar_periods.txt")) {
        std::istringstream in(line);
        int code = 0, rule = 0;
        // Text rather than a number, because "-" marks a date for which the rule gives no period.
        std::string date, want;
        in >> code >> date >> rule >> want;
        const GraPeriod p = GraPeriod::OfDate(GraFrequency::FromCode(code), ParseDate(date), rule);
        const std::string got = p.valid ? std::to_string(p.number) : "-";
        if (got != want && ++failures < 10) ADD_FAILURE() << line << ": got " << got;
    }
    EXPECT_EQ(failures, 0);
}

TEST(GraCalendar, PeriodNumbersGiveDatesAndYearPeriodsAsPythonDoes) {
    int failures = 0;
    for (const std::string& line : Lines("calendar_numbers.txt")) {
        std::istringstream in(line);
        int code = 0;
        std::uint32_t number = 0;
        in >> code >> number;
        const GraPeriod p = GraPeriod::Make(GraFrequency::FromCode(code), number);
        // Not every number has a year-and-period; where it is invalid, the row must end in "- -".
        const GraYearPeriod yp = p.YearPeriod();
        std::string got = std::to_string(code) + " " + std::to_string(number) + " " +
                          DateText(p.StartDate()) + " " + DateText(p.EndDate()) + " " +
                          (yp.valid ? std::to_string(yp.year) + " " + std::to_string(yp.index)
                                    : std::string("- -"));
        if (got != line && ++failures < 10) ADD_FAILURE() << line << ": got " << got;
        // The way back must reach the same number. It shares the counter with the comparison
        // above, so one row can count twice.
        if (yp.valid) {
            const GraPeriod back = GraPeriod::OfYearPeriod(p.frequency, yp);
            if ((!back.valid || back.number != number) && ++failures < 10)
                ADD_FAILURE() << line << ": year and period do not lead back";
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(GraCalendar, YearPeriodsToNumbersMatchPython) {
    int failures = 0;
    for (const std::string& line : Lines("calendar_yearperiods.txt")) {
        std::istringstream in(line);
        int code = 0, year = 0, index = 0;
        std::string want;
        in >> code >> year >> index >> want;
        // The kind comes from the decoded code, so the pair always matches its frequency. Make's
        // result is not checked first: a pair it rejects still goes through OfYearPeriod.
        const GraFrequency f = GraFrequency::FromCode(code);
        const GraPeriod p =
            GraPeriod::OfYearPeriod(f, GraYearPeriod::Make(f.kindIndex, year, index));
        const std::string got = p.valid ? std::to_string(p.number) : "-";
        if (got != want && ++failures < 10) ADD_FAILURE() << line << ": got " << got;
    }
    EXPECT_EQ(failures, 0);
}

TEST(GraCalendar, ConversionsBetweenFrequenciesMatchPython) {
    int failures = 0;
    for (const std::string& line : Lines("calendar_conversions.txt")) {
        std::istringstream in(line);
        int from = 0, to = 0, rule = 0, flag = 0;
        std::uint32_t number = 0;
        std::string want;
        in >> from >> number >> to >> rule >> flag >> want;
        // The source period is built straight from its number, so a row tests only the conversion,
        // under both its rule and its flag.
        const GraPeriod source = GraPeriod::Make(GraFrequency::FromCode(from), number);
        const GraPeriod p =
            GraPeriod::OfPeriod(GraFrequency::FromCode(to), source, rule, flag != 0);
        const std::string got = p.valid ? std::to_string(p.number) : "-";
        if (got != want && ++failures < 10) ADD_FAILURE() << line << ": got " << got;
    }
    EXPECT_EQ(failures, 0);
}

TEST(GraCalendar, YearPeriodsDateOrPeriodValuesAndComparisons) {
    EXPECT_FALSE(GraYearPeriod::Make(2, 1900, 0).valid);
    EXPECT_FALSE(GraYearPeriod::Make(2, 1950, 12).valid);
    EXPECT_TRUE(GraYearPeriod::Make(8, 1950, 365).valid);
    EXPECT_TRUE(GraYearPeriod::YearOnly(1901).valid);
    EXPECT_EQ(GraDateOrPeriod::FromYmd(-5, 1, 1).tag, -1);
    EXPECT_EQ(GraDateOrPeriod::FromYmd(1950, 2, 28).tag, 0);
    EXPECT_EQ(GraDateOrPeriod::FromYmd(1950, 2, 29).tag, -1);
    EXPECT_EQ(GraDateOrPeriod::FromYear(1950).tag, 1);
    EXPECT_EQ(GraDateOrPeriod::FromYear(1900).tag, -1);

    const GraFrequency monthly = GraFrequency::FromCode(300);
    const GraFrequency annual = GraFrequency::FromCode(100);
    const GraPeriod jan = GraPeriod::OfDate(monthly, {1950, 1, 15}, 0);
    // A copy, because Step changes the object it is called on while jan must stay as the
    // reference. Step returns the old value, like a postfix increment, and the line after it
    // relies on that change.
    GraPeriod step = jan;
    EXPECT_EQ(step.Step().number, jan.number);
    EXPECT_EQ(step.number, jan.number + 1);
    EXPECT_TRUE(jan.Before(step));
    EXPECT_TRUE(jan.NotAfter(jan));
    EXPECT_FALSE(jan.Before(jan));
    EXPECT_TRUE(jan.Equals(step.Minus(1)));
    // Across frequencies the order goes by start dates, but equality also needs the same
    // frequency. So NotAfter can hold while Before and Equals are both false, and it can't be
    // replaced by those two.
    const GraPeriod year = GraPeriod::OfDate(annual, {1950, 6, 1}, 0);
    EXPECT_FALSE(year.Equals(jan)) << "equal numbers need equal frequencies";
    EXPECT_TRUE(year.NotAfter(jan)) << "both start on 1 January 1950";
    EXPECT_FALSE(year.Before(jan));
    // 1950 lies 50 years after 1900 at 12 months each, so 600 is expected.
    EXPECT_EQ(GraPeriod::OfDateOrPeriod(monthly, GraDateOrPeriod::FromYear(1950), 0).number,
              50u * 12);
}

TEST(GraCalendar, SeriesValuesByPeriod) {
    GraSeriesValues s;
    EXPECT_TRUE(s.IsMissing(5));
    const double data[] = {1.0, kMissingValue, 3.0};
    s.Set(100, 50, 3, data);
    // The last period is included: 50 + 3 - 1 = 52. Period 51 lies inside the series but holds the
    // missing marker, while 49 and 53 are missing because they lie outside.
    EXPECT_EQ(s.last, 52);
    EXPECT_EQ(s.Value(50), 1.0);
    EXPECT_TRUE(s.IsMissing(51));
    EXPECT_TRUE(s.IsMissing(53));
    EXPECT_TRUE(s.IsMissing(49));
    double out[4];
    // Covers periods 49 to 52, so the output starts one slot before the data: the marker for 49,
    // then 1.0, the stored marker and 3.0.
    s.CopyRange(49, 4, out);
    EXPECT_EQ(out[0], kMissingValue);
    EXPECT_EQ(out[3], 3.0);
    // A count of 0 empties the holder even though the data pointer is not null.
    s.Set(100, 1, 0, data);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(s.values.empty());
}

}  // namespace
}  // namespace quorin::graph
