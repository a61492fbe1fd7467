/*
 * Works out where bars stand, how wide they are and how deep they lie, as plain arithmetic without
 * shared state. MakeBarCluster gives clustering groups their slots and a common bar width, which
 * BarLeft turns into a left edge. BarBaseOf supplies the height bars grow from, and ClipBar joins
 * edge, base and value end into a rectangle inside the data area. BarDepth and CutOverclippedBar
 * then settle what shows where bars of one group overlap.
 */
#include "graph/renderer/draw/gra_bars.h"

#include <algorithm>
#include <cmath>

namespace quorin::graph {

BarCluster MakeBarCluster(std::span<const ClusterMember> members, double slot_width) {
    BarCluster c;
    c.FirstSlot.assign(members.size(), -1);
    int taking_part = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ClusterMember& m = members[i];
        if (m.BarGroup) c.BarsPerPeriod += m.Kind == BarKind::Clustered ? m.ShownPlots : 1;
        if (!m.BarGroup && !m.ClusteredTick) continue;
        ++taking_part;
        c.FirstSlot[i] = c.Total;
        const bool by_plot = m.ClusteredTick || m.Kind == BarKind::Clustered;
        c.Total += by_plot ? m.PlotsInList : 1;
        c.BarGap = std::max(c.BarGap, m.BarGap);
    }
    c.More = taking_part >= 2;
    // Slots, gap and counts are filled in even here, but both widths stay 0, so More has to be
    // tested before the widths are used.
    if (!c.More) return c;
    c.SlotWidth = slot_width;
    c.BarWidth = c.Total > 0 ? slot_width * (1 - c.BarGap) / c.Total : 0;
    return c;
}

BarBase BarBaseOf(const AxisScale& y, double origin, double aspect) {
    BarBase base;
    double lo = y.Min, hi = y.Max, v = origin;
    if (y.Log) {
        // Written as a negation so that a NaN origin also counts as below the axis and never
        // reaches log10.
        if (!(origin > 0)) {
            base.OriginBelow = true;
        } else {
            lo = std::log10(lo);
            hi = std::log10(hi);
            v = std::log10(origin);
        }
    }
    double fraction = 0;
    if (!base.OriginBelow) {
        if (v < lo) {
            base.OriginBelow = true;
        } else if (v > hi) {
            base.OriginAbove = true;
            fraction = 1;
        } else if (hi != lo) {
            fraction = (v - lo) / (hi - lo);
        }
    }
    // A reversed axis shows its minimum at the top: the base follows it there.
    if (y.Reverse) fraction = 1 - fraction;
    base.Height = fraction * aspect;
    return base;
}

double BarLeft(double x, const BarWidths& w, std::int32_t first_slot, LabelPlacement placement,
               BarKind kind, std::int32_t j) {
    double left = x + first_slot * w.BarWidth;
    // With four bars of 0.02 at x 0.3, centring on the tick gives 0.26; centring in a slot of 0.1
    // gives 0.31.
    if (placement == LabelPlacement::CenterOnTick)
        left -= w.BarsPerPeriod * w.BarWidth / 2;
    else if (placement == LabelPlacement::CenterBetweenTicks)
        left += (w.SlotWidth - w.BarsPerPeriod * w.BarWidth) / 2;
    if (kind == BarKind::Clustered) left += j * w.BarWidth;
    return left;
}

std::optional<BarRect> ClipBar(double left, double width, const BarBase& base, double end,
                               double aspect, bool value_below_min, bool value_above_max) {
    if (base.OriginBelow && value_below_min) return std::nullopt;
    if (base.OriginAbove && value_above_max) return std::nullopt;
    BarRect r;
    r.Left = std::max(left, 0.0);
    r.Right = std::min(left + width, 1.0);
    // Only an inverted span is dropped: a left edge of 1.2 meets a right edge cut to 1. A width of
    // exactly 0 passes.
    if (r.Right - r.Left < 0) return std::nullopt;
    r.Base = base.Height;
    r.End = end >= base.Height ? std::min(end, aspect) : std::max(end, 0.0);
    return r;
}

double BarDepth(BarKind kind, double length, double room, std::int32_t j,
                std::int32_t plots_in_list) {
    constexpr double kFront = -0.285;
    constexpr double kSpan = -0.1 - kFront;
    if (kind == BarKind::Overlaid && room > 0)
        return kFront + kSpan * std::clamp(std::fabs(length) / room, 0.0, 1.0);
    // kSpan * j is evaluated first, in double, so the division is not an integer one.
    if (kind == BarKind::Stacked && plots_in_list > 0) return kFront + kSpan * j / plots_in_list;
    return kFront;
}

bool CutOverclippedBar(BarRect& kept, double later_end) {
    // A later end equal to the kept one is no removal: 0..10 cut at 10 stays as an empty 10..10
    // and returns true.
    if (kept.End >= kept.Base) {
        if (later_end > kept.End) return false;
        kept.Base = std::max(kept.Base, later_end);
    } else {
        if (later_end < kept.End) return false;
        kept.Base = std::min(kept.Base, later_end);
    }
    return true;
}

}  // namespace quorin::graph
