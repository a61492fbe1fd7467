// Axis scales and the number format of axis labels and value notes. The data range of an axis
// is gathered from the plotted series (stacked groups summed period by period); a scale moves
// the free ends of that range out to whole multiples of a step found by a search over fixed
// step tables, or, on a decade axis, to decade mantissas. Everything here is a pure function of
// its arguments: the layout reads the settings from the graph and hands them over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graph/renderer/calendar/gra_calendar.h"

namespace quorin::graph {

enum class ScaleKind : std::int32_t { Linear = 0, LogExponential = 1, LogArithmetic = 2 };

// Results of making a scale. The drawing routine returns them as they stand: 15 is a failure
// that no axis error names (a value or an end beyond the doubles), 16 to 19 the axis errors.
enum class ScaleResult : std::int32_t {
    Ok = 0,
    Failed = 15,
    NoPositiveData = 16,
    OnlyMissingData = 17,
    LogEndNotPositive = 18,
    EqualEnds = 19,
};

struct AxisScale {
    double Min = 0;
    double Max = 0;
    std::int32_t Log = 0;
    std::int32_t Reverse = 0;
    std::int32_t TickCount = 0;
    // A leading 0 entry, then the major tick values in ascending order.
    std::vector<double> Ticks;
};

// The range of the values drawn against one axis; Min above Max while nothing was seen.
struct AxisDataRange {
    double Min = kMissingValue;
    double Max = -kMissingValue;
    bool Seen() const { return Min != kMissingValue; }
};

// One group's series against an axis, already clipped to the graph's periods: plot p's value of
// period i is Plots[p][i]. Missing values are kMissingValue; values that are not finite
// count as missing.
struct RangeGroup {
    bool Stacked = false;
    std::vector<std::span<const double>> Plots;
};

// Widens `range` by every present value of the groups; a stacked group contributes the running
// sum of each period over its plots. A logarithmic axis passes over values that are not
// positive.
void WidenDataRange(AxisDataRange& range, std::span<const RangeGroup> groups, bool log);

// The settings of one axis level that its scale reads.
struct ScaleSettings {
    ScaleKind Kind = ScaleKind::Linear;
    bool Reverse = false;
    bool LowExplicit = false;
    bool HighExplicit = false;
    double Low = 0;
    double High = 0;
    bool IsY = true;  // a Y axis widens a free low end before the linear search
    // With the switch on, the linear search uses exactly FixedTickCount ticks (2 at least;
    // fewer leave the free search).
    bool FixedCount = false;
    std::int32_t FixedTickCount = 0;
};

struct ScaleOutcome {
    ScaleResult Result = ScaleResult::Ok;
    AxisScale Scale;
};

// The scale of an axis that groups use (`has_groups`) or that stands in as the default range
// of an axis without groups: `range` is what WidenDataRange gathered.
ScaleOutcome MakeAxisScale(const ScaleSettings& settings, const AxisDataRange& range,
                           bool has_groups);

// The scale of an axis no group uses, drawn on the range of the other side's finished scale;
// with `copy_ticks` (Mode 3) the other side's ticks too.
ScaleOutcome CopyAxisScale(const ScaleSettings& settings, const AxisScale& other, bool copy_ticks);

// The ticks of a linear search over [min, max] (also the fall-back of logarithmic axes); the
// scale's Min and Max become the ends drawn. False when no candidate reaches max (a range
// beyond what the doubles can step through).
bool LinearTicks(AxisScale& scale, bool low_fixed, bool high_fixed, bool search_wider_low,
                 bool fixed_count, std::int32_t fixed_tick_count);

// Decade ticks of a "LogExponential" axis over [Min, Max] of `scale`; false when they do not
// apply and the linear search must be used.
bool LogTicks(AxisScale& scale, bool low_fixed, bool high_fixed);

// The digits, decimals and width of the formatted values of a range.
struct NumberFormat {
    std::int32_t Digits = 1;  // before the point; 0 starts the text at the point
    std::int32_t Decimals = 0;
    bool Point = false;
    std::int32_t Width = 1;
};

// `decimals` and `width` are given when not negative.
NumberFormat ChooseNumberFormat(double min, double max, std::int32_t decimals, std::int32_t width);

// The value as text in that format, between `prefix` and `suffix`.
std::string FormatValue(double value, const NumberFormat& format, const std::string& prefix = {},
                        const std::string& suffix = {});

}  // namespace quorin::graph
