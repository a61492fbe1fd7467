/*
 * Puts periods of different frequencies on one scale by counting days. DayCalendar picks the days
 * that count, MakeTimeAxis fixes the range on that calendar, and PeriodFraction divides a period's
 * day position by the range's day count.
 */
#include "graph/renderer/layout/gra_time_axis.h"

namespace quorin::graph {
namespace {

constexpr int kSunday = 0;
constexpr int kSaturday = 6;

bool HasWeekendDays(const GraFrequency& f) {
    if (!f.valid || f.calendarType == 0) return false;
    if (f.kindIndex == 8 || (f.kindIndex == 7 && !f.lunar))
        return InSet(f.weekdays, kSunday) || InSet(f.weekdays, kSaturday);
    return false;
}

}  // namespace

GraFrequency DayCalendar(bool weekdays, std::span<const GraFrequency> plot_frequencies) {
    bool five = weekdays;
    // One such frequency is enough for all seven days, since its weekend periods would otherwise
    // have no day of their own.
    for (const GraFrequency& f : plot_frequencies)
        if (HasWeekendDays(f)) five = false;
    return GraFrequency::FromCode(five ? kWeekdaysCode : kAllDaysCode);
}

std::optional<TimeAxis> MakeTimeAxis(const GraFrequency& calendar, const GraDate& first,
                                     const GraDate& last) {
    const GraPeriod start = GraPeriod::OfDate(calendar, first, -2);
    GraPeriod end = GraPeriod::OfDate(calendar, last, 2);
    if (!calendar.valid || !start.valid || !end.valid) return std::nullopt;
    if (end.Before(start)) end = start;
    TimeAxis axis;
    axis.Calendar = calendar;
    axis.FirstDay = static_cast<std::int32_t>(start.Number());
    axis.LastDay = static_cast<std::int32_t>(end.Number());
    axis.FirstDate = start.StartDate();
    axis.LastDate = end.EndDate();
    // Must come before the day count, which then includes position 0.
    if (axis.FirstDay == 1) axis.FirstDay = 0;
    axis.DayCount = axis.LastDay - axis.FirstDay + 1;
    return axis;
}

// Negative when the period's day lies before the axis. DayCount is at least 1 because MakeTimeAxis
// never lets the end precede the start.
double PeriodFraction(const TimeAxis& axis, const GraPeriod& period) {
    const GraPeriod day = GraPeriod::OfDate(axis.Calendar, period.StartDate(), -1);
    return static_cast<double>(static_cast<std::int32_t>(day.Number()) - axis.FirstDay) /
           axis.DayCount;
}

}  // namespace quorin::graph
