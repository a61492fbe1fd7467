// What a drawn graph's positions mean in data: the X axis's day range (or value range in an XY
// graph), the Y axis's value range and the data area's rectangle in graph fractions. The layout
// fills it after drawing; a point of the graph then gives the date or X value and the Y value
// under it. Points outside the data area extrapolate.
#pragma once

#include <array>
#include <cstdint>

#include "graph/renderer/calendar/gra_calendar.h"
#include "graph/renderer/frame/gra_records.h"

namespace quorin::graph {

class GraLocator {
  public:
    GraLocator() { Reset(); }

    void Reset();
    void SetPeriodAxis(const GraFrequency& calendar, std::int32_t first_day, std::int32_t last_day);
    void SetValueAxis(double low, double high);
    void SetValueRange(double low, double high);
    // Graph fractions, y measured from the top of the graph.
    void SetDataArea(float left, float top, float right, float bottom);

    // The data location at a point in graph fractions. Kind 0 gives the date of the day under
    // it (year, month, day), kind 1 the X value; both the Y value. A locator that no drawing
    // filled has an empty data area and answers the low ends.
    GraDataLocation LocateData(double x, double y) const;

    std::int32_t AxisKind() const { return axis_kind_; }
    // The data area as the last drawing set it: left, top, right, bottom in graph fractions.
    std::array<float, 4> DataArea() const { return {left_, top_, right_, bottom_}; }

  private:
    std::int32_t axis_kind_ = 0;
    GraFrequency calendar_;
    std::int32_t first_day_ = 0;
    std::int32_t last_day_ = 0;
    double horizontal_low_ = 0, horizontal_high_ = 0;
    double vertical_low_ = 0, vertical_high_ = 0;
    float left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

}  // namespace quorin::graph
