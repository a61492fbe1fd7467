// Tick marks of a value axis (the Y axes, and the X axis of an XY graph): where the major,
// minor and customised ticks stand as fractions of the axis, the line of each tick by its
// placement, and how far ticks reach outside the axis line.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/renderer/layout/gra_time_axis.h"
#include "graph/renderer/scale/gra_scale.h"

namespace quorin::graph {

enum class TickPlacement : std::int32_t { Inside = 0, Centered = 1, Outside = 2 };

struct TickSettings {
    bool Drawn = true;    // the tick style is visible
    bool AtStart = true;  // the lowest value gets a tick
    bool Major = true;
    bool Minor = false;
    std::int32_t MinorCount = 0;
    double MajorSize = 4;  // hundredths of the page across the axis
    double MinorSize = 4;
    TickPlacement Placement = TickPlacement::Inside;
    bool Customised = false;
    std::vector<double> CustomValues;
};

struct TickMark {
    double Fraction = 0;
    double Length = 0;
    bool Major = true;
};

struct ValueTicks {
    // The fraction of every major (or customised) value in order; -1 for a customised value
    // that a logarithmic axis cannot show.
    std::vector<double> Fractions;
    std::vector<TickMark> Marks;
};

// The ticks of an axis with that scale; lengths are in page units, negative on the right Y
// axis so that "inside" points left.
ValueTicks MakeValueTicks(const AxisScale& scale, const TickSettings& settings, double major_length,
                          double minor_length);

// What a time axis's ticks are made of: the frequencies whose periods they mark and which of
// the major periods carry a label (from `FirstLabel`, counted from 1, every `Step`-th).
struct TimeTickSettings {
    GraFrequency MajorFrequency = GraFrequency::FromLetter('A');
    GraFrequency MinorFrequency = GraFrequency::FromLetter('A');
    std::int32_t FirstLabel = 1;
    std::int32_t Step = 1;
    bool EveryPeriod = true;  // every major period is ticked, not only the labelled ones
    bool LabelsShown = true;
};

// The ticks of a time axis at the starts of the periods of the major and minor frequencies over
// the axis's range; a start before the first day stands at 0. A period list longer than the
// axis could ever show is cut rather than walked to its end.
std::vector<TickMark> MakeTimeTicks(const TimeAxis& axis, const TickSettings& settings,
                                    const TimeTickSettings& time, double major_length,
                                    double minor_length);

// The fraction of a value on the axis: log10 on a logarithmic axis, from the top when reversed.
double TickFraction(const AxisScale& scale, double value);

struct TickLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};
// A tick across a vertical axis line at x = axis, at height y.
TickLine VerticalAxisTick(TickPlacement placement, double axis, double y, double length);
// A tick across a horizontal axis line at y = 0, at x.
TickLine HorizontalAxisTick(TickPlacement placement, double x, double length);

// How far the ticks reach outside the axis line, in page units (`page_scale` is the page's size
// across the axis).
double TickExtent(const TickSettings& settings, double page_scale);

}  // namespace quorin::graph
