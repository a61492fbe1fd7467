/*
 * Turns tick settings into marks, each a fraction of the axis with a length, and gives the line
 * that draws a mark. On a value axis the marks come from the tick values of a finished scale, with
 * TickFraction hiding logarithms and reversal from the rest. On a time axis they come from walking
 * the periods of two frequencies and placing each by PeriodFraction. Placement plays no part in
 * where marks stand; it matters only for the tick lines and for the extent.
 */
#include "graph/renderer/layout/gra_ticks.h"

#include <algorithm>
#include <cmath>

namespace quorin::graph {
namespace {

constexpr double kLog10Of2 = 0.30102999566398119523;

double Log10(double v) {
    return std::log2(v) * kLog10Of2;
}

// No axis is wide enough to tell more tick marks apart than this.
constexpr std::int32_t kMostTimeTicks = 100000;

// Calls mark(index, fraction) for each period of `f` from the one holding the axis's first date
// to the one holding its last.
template <typename Mark>
void EachPeriodStart(const TimeAxis& axis, const GraFrequency& f, Mark&& mark) {
    // The first period may start before the axis, which gives a negative fraction, hence the clamp
    // to 0. The index counts periods, also those whose mark is left out, so callers can match it
    // to label numbers. The walk also ends when the next period is invalid or does not move
    // forward.
    if (!f.valid) return;
    GraPeriod p = GraPeriod::OfDate(f, axis.FirstDate, 0);
    const GraPeriod last = GraPeriod::OfDate(f, axis.LastDate, 0);
    if (!p.valid || !last.valid) return;
    for (std::int32_t k = 0; k < kMostTimeTicks && p.NotAfter(last); ++k) {
        const double fraction = std::max(0.0, PeriodFraction(axis, p));
        if (fraction <= 1) mark(k, fraction);
        const GraPeriod next = p.Plus(1);
        if (!next.valid || !p.Before(next)) return;
        p = next;
    }
}

}  // namespace

std::vector<TickMark> MakeTimeTicks(const TimeAxis& axis, const TickSettings& s,
                                    const TimeTickSettings& time, double major_length,
                                    double minor_length) {
    // Minor marks come before major ones in the list, and a minor mark stays even where a major
    // one shares its place.
    std::vector<TickMark> marks;
    if (!s.Drawn || axis.DayCount <= 0) return marks;
    if (s.Minor)
        EachPeriodStart(axis, time.MinorFrequency, [&](std::int32_t k, double fraction) {
            if (k > 0 || s.AtStart) marks.push_back({fraction, minor_length, false});
        });
    if (s.Major) {
        // A step below 1 would make the remainder below divide by zero or count backwards.
        const std::int32_t step = std::max(1, time.Step);
        EachPeriodStart(axis, time.MajorFrequency, [&](std::int32_t k, double fraction) {
            if (k == 0 && !s.AtStart) return;
            // Labels count from 1 and k from 0: with FirstLabel 2 and Step 2, k = 1 gives n = 0
            // and k = 3 gives n = 2, both labelled, while k = 0 gives -1.
            const std::int32_t n = k + 1 - time.FirstLabel;
            const bool labelled = n >= 0 && n % step == 0 && time.LabelsShown;
            if (time.EveryPeriod || labelled) marks.push_back({fraction, major_length, true});
        });
    }
    return marks;
}

double TickFraction(const AxisScale& scale, double value) {
    double lo = scale.Min, hi = scale.Max, v = value;
    if (scale.Log) {
        lo = Log10(lo);
        hi = Log10(hi);
        v = Log10(v);
    }
    const double range = hi - lo;
    // An axis without extent puts each value at its start instead of dividing by zero.
    if (range == 0) return 0;
    return scale.Reverse ? (hi - v) / range : (v - lo) / range;
}

ValueTicks MakeValueTicks(const AxisScale& scale, const TickSettings& s, double major_length,
                          double minor_length) {
    ValueTicks out;
    if (s.Customised) {
        for (double value : s.CustomValues) {
            // Such a value has no logarithm; the -1 keeps Fractions in step with CustomValues.
            if (scale.Log && value <= 0) {
                out.Fractions.push_back(-1);
                continue;
            }
            const double f = TickFraction(scale, value);
            out.Fractions.push_back(f);
            if (s.Drawn && f >= 0 && f <= 1) out.Marks.push_back({f, major_length, true});
        }
        return out;
    }
    // Ticks[0] is a filler, so the tick values start at index 1.
    const std::size_t count = scale.Ticks.size() > 1 ? scale.Ticks.size() - 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = scale.Ticks[i + 1];
        const double f = TickFraction(scale, value);
        out.Fractions.push_back(f);
        // AtStart alone decides the lowest tick; with majors off it becomes a minor mark.
        const bool wanted = i == 0 ? s.AtStart : s.Major;
        if (wanted && s.Drawn && (s.Major || s.Minor))
            out.Marks.push_back({f, s.Major ? major_length : minor_length, s.Major});
        if (!s.Minor || i == 0 || !s.Drawn) continue;
        const double previous = scale.Ticks[i];
        // Minor ticks run back from the tick value. With MinorCount 8 between 10 and 100 they
        // stand at 90, 80 .. 20. Without majors k starts at 0, so a minor tick also takes the
        // major position.
        for (int k = s.Major ? 1 : 0; k <= s.MinorCount; ++k) {
            const double v = value - k / (s.MinorCount + 1.0) * (value - previous);
            out.Marks.push_back({TickFraction(scale, v), minor_length, false});
        }
    }
    return out;
}

// A negative length mirrors the tick, which is how the right axis uses the same code.
TickLine VerticalAxisTick(TickPlacement placement, double axis, double y, double length) {
    switch (placement) {
        case TickPlacement::Centered:
            return {axis - length / 2, y, axis + length / 2, y};
        case TickPlacement::Outside:
            return {axis - length, y, axis, y};
        case TickPlacement::Inside:
            break;
    }
    return {axis + length, y, axis, y};
}

TickLine HorizontalAxisTick(TickPlacement placement, double x, double length) {
    switch (placement) {
        case TickPlacement::Centered:
            return {x, -length / 2, x, length / 2};
        case TickPlacement::Outside:
            return {x, -length, x, 0};
        case TickPlacement::Inside:
            break;
    }
    return {x, length, x, 0};
}

double TickExtent(const TickSettings& s, double page_scale) {
    // Inside ticks never pass the axis line, so they need no room.
    if (!s.Drawn || !(s.Major || s.Minor) || s.Placement == TickPlacement::Inside) return 0;
    double reach = std::max(s.Major ? 0.01 * s.MajorSize : 0.0, 0.01 * s.MinorSize);
    // A centred tick has only half its length outside: size 6 on a page of 100 reaches 3.
    if (s.Placement == TickPlacement::Centered) reach /= 2;
    return reach * page_scale;
}

}  // namespace quorin::graph
