// The time axis of a graph is measured in days: a day calendar of all seven days, or Monday to
// Friday when the axis asks for weekdays and no plotted series has weekend days, and the graph's
// range as positions on it, so that periods of every frequency share one scale.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "graph/renderer/calendar/gra_calendar.h"

namespace quorin::graph {

inline constexpr std::int32_t kAllDaysCode = 527;
inline constexpr std::int32_t kWeekdaysCode = 462;

// The day calendar: Monday to Friday when `weekdays` is on and none of the shown plots'
// frequencies is a daily one with Saturday or Sunday among its days or a weekly one on those
// days; else all seven days.
GraFrequency DayCalendar(bool weekdays, std::span<const GraFrequency> plot_frequencies);

struct TimeAxis {
    GraFrequency Calendar;
    std::int32_t FirstDay = 0;
    std::int32_t LastDay = 0;
    std::int32_t DayCount = 1;
    GraDate FirstDate;
    GraDate LastDate;
};

// The range from `first` to `last` on the calendar; a range that ends before it starts keeps
// its first day. Empty when a date lies outside the calendar.
std::optional<TimeAxis> MakeTimeAxis(const GraFrequency& calendar, const GraDate& first,
                                     const GraDate& last);

// Where a period stands across the axis: the day position of its first day (or of the first
// calendar day after it), as a fraction of the range.
double PeriodFraction(const TimeAxis& axis, const GraPeriod& period);

}  // namespace quorin::graph
