/*
 * Reads a point of a drawn graph back into data by linear interpolation. The setters, in any
 * order, store the horizontal range, the vertical range and the data area's rectangle; LocateData
 * combines all three and changes nothing. SetPeriodAxis and SetValueAxis also switch the axis
 * kind, so the later call decides whether a date or a number comes back.
 */
#include "graph/renderer/layout/gra_locator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorin::graph {
namespace {

// The share of the way from a to b at which v lies; 0 for an empty span.
double Ratio(double v, double a, double b) {
    // An a above b works too, as both differences change sign: Ratio(0.75, 1, 0) = -0.25 / -1 =
    // 0.25.
    return b != a ? (v - a) / (b - a) : 0;
}

}  // namespace

void GraLocator::Reset() {
    axis_kind_ = 0;
    calendar_ = GraFrequency{};
    first_day_ = last_day_ = 0;
    horizontal_low_ = horizontal_high_ = 0;
    vertical_low_ = vertical_high_ = 0;
    left_ = top_ = right_ = bottom_ = 0;
}

void GraLocator::SetPeriodAxis(const GraFrequency& calendar, std::int32_t first_day,
                               std::int32_t last_day) {
    axis_kind_ = 0;
    calendar_ = calendar;
    first_day_ = first_day;
    last_day_ = last_day;
}

void GraLocator::SetValueAxis(double low, double high) {
    axis_kind_ = 1;
    horizontal_low_ = low;
    horizontal_high_ = high;
}

void GraLocator::SetValueRange(double low, double high) {
    vertical_low_ = low;
    vertical_high_ = high;
}

void GraLocator::SetDataArea(float left, float top, float right, float bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

GraDataLocation GraLocator::LocateData(double x, double y) const {
    GraDataLocation out;
    // Bottom comes first because y grows downwards while values grow upwards.
    const double ry = Ratio(y, bottom_, top_);
    const double rx = Ratio(x, left_, right_);
    out.VerticalValue = static_cast<float>(vertical_low_ + ry * (vertical_high_ - vertical_low_));
    out.Kind = static_cast<std::int16_t>(axis_kind_);
    if (axis_kind_ == 1) {
        out.Value = static_cast<float>(horizontal_low_ + rx * (horizontal_high_ - horizontal_low_));
        return out;
    }
    // Far outside the data area the day would leave the calendar's numbers: it stops at their
    // ends.
    double offset = std::trunc(rx * (static_cast<double>(last_day_) - first_day_));
    // A NaN would pass through the clamp, and its conversion to an integer is undefined, so the
    // first day stands in.
    if (!std::isfinite(offset)) offset = 0;
    const double day = std::clamp(first_day_ + offset, 0.0,
                                  static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    // Without a valid calendar only the kind and the vertical value are filled in.
    if (!calendar_.valid) return out;
    const GraDate date = GraPeriod::Make(calendar_, static_cast<std::uint32_t>(day)).StartDate();
    out.Period1 = static_cast<std::int16_t>(date.Year);
    out.Period2 = static_cast<std::int16_t>(date.Month);
    out.Period3 = static_cast<std::int16_t>(date.Day);
    return out;
}

}  // namespace quorin::graph
