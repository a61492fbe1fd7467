/*
 * Works out where the data area lies on a page and converts positions between the graph and that
 * area. ComputeMargins adds up the room around the area, MakeGraphFrame turns those margins and
 * the page size into scales and an outline, and the camera, box and placement functions read the
 * resulting frame. They divide or multiply by its scales without checks, so they need a frame that
 * MakeGraphFrame returned. The value, day and marker functions stand apart and need no frame.
 */
#include "graph/renderer/layout/gra_frame.h"

#include <algorithm>
#include <cmath>

namespace quorin::graph {
namespace {

// The x axis overhang occupies the same strip as the ticks, labels and title, so the larger of the
// two counts, not their sum. Ticks of 0.02 and labels of 0.05 need 0.08 with the gap; an overhang
// of 0.1 beats that and gives 0.13 with the inset.
double SideMargin(const YSideSizes& side, double overhang) {
    double m = side.TicksShown ? side.TickLength : 0;
    if (side.LabelsShown) m += side.LabelWidth + kLabelGap;
    if (side.TitleShown && side.TitleVertical) m += side.TitleWidth + kTitleGap;
    return std::max(m, overhang) + kBoundingBoxInset;
}

}  // namespace

// A sum of exactly 1 passes unchanged, and MakeGraphFrame then returns no frame for it.
void ShrinkOverflow(double& first, bool first_explicit, double& second, bool second_explicit) {
    if (first + second <= 1) return;
    if (first_explicit != second_explicit) {
        first /= 2;
        second /= 2;
    } else if (first_explicit) {
        second = (1 - first) / 2;
    } else {
        first = (1 - second) / 2;
    }
}

Margins ComputeMargins(const MarginInputs& in) {
    Margins m;
    m.Left =
        in.LeftEdge.Explicit ? in.LeftEdge.Position : SideMargin(in.Left, in.Bottom.LeftOverhang);
    // A placed right edge is counted from the left, so 0.9 is a margin of 0.1.
    m.Right = in.RightEdge.Explicit ? 1 - in.RightEdge.Position
                                    : SideMargin(in.Right, in.Bottom.RightOverhang);
    ShrinkOverflow(m.Left, in.LeftEdge.Explicit, m.Right, in.RightEdge.Explicit);

    if (in.TopEdge.Explicit) {
        m.Top = in.TopEdge.Position;
    } else {
        double t = 0;
        if (in.Left.LabelsShown) t = std::max(t, in.Left.LabelOverhangAbove);
        if (in.Right.LabelsShown) t = std::max(t, in.Right.LabelOverhangAbove);
        // Horizontal titles of both sides share one row, so only the taller one adds height.
        double title = 0;
        for (const YSideSizes* side : {&in.Left, &in.Right})
            if (side->TitleShown && !side->TitleVertical)
                title = std::max(title, side->TitleHeight + kTitleGap);
        t += title;
        if (in.Titles.SubtitleShown) t += in.Titles.SubtitleHeight + kTitleGap;
        if (in.Titles.MainShown) t += in.Titles.MainHeight + kTitleGap;
        m.Top = t + kBoundingBoxInset;
    }
    if (in.BottomEdge.Explicit) {
        m.Bottom = 1 - in.BottomEdge.Position;
    } else {
        double s = in.Titles.FootnoteShown ? in.Titles.FootnoteHeight + kTitleGap : 0;
        if (in.Bottom.TicksShown) s += in.Bottom.TickLength;
        if (in.Bottom.LabelsShown) s += in.Bottom.LabelHeight + kXLabelGap;
        if (in.Bottom.TitleShown) s += in.Bottom.TitleHeight + kTitleGap;
        // Y labels hang down beside the x axis, so they share its room. This comes before the
        // legend is added, which keeps the legend below them.
        if (in.Left.LabelsShown) s = std::max(s, in.Left.LabelOverhangBelow);
        if (in.Right.LabelsShown) s = std::max(s, in.Right.LabelOverhangBelow);
        s += kBoundingBoxInset;
        if (in.LegendShown && !in.LegendPlaced) s += in.LegendHeight + kTitleGap;
        m.Bottom = s;
    }
    ShrinkOverflow(m.Top, in.TopEdge.Explicit, m.Bottom, in.BottomEdge.Explicit);
    return m;
}

// The tests are written as !(x > 0) so that NaN fails them too; infinities are caught by isfinite.
std::optional<GraphFrame> MakeGraphFrame(const Margins& margins, double page_width,
                                         double page_height) {
    const double across = 1 - margins.Left - margins.Right;
    const double up = 1 - margins.Top - margins.Bottom;
    // Placed edges can meet or cross; such a graph has no data area to draw in.
    if (!(across > 0) || !(up > 0) || !(page_width > 0) || !(page_height > 0) ||
        !std::isfinite(across) || !std::isfinite(up) || !std::isfinite(page_width) ||
        !std::isfinite(page_height))
        return std::nullopt;
    GraphFrame f;
    f.Margin = margins;
    f.HScale = 1 / across;
    // With margins of 0.1 on a 10 by 5 page, across and up are both 0.8, which gives an Aspect of
    // 0.5 and a VScale of 0.625.
    f.Aspect = (page_height / page_width) * up / across;
    f.VScale = f.Aspect / up;
    f.GraphLeft = -margins.Left * f.HScale;
    f.GraphRight = 1 + margins.Right * f.HScale;
    f.GraphBottom = -margins.Bottom * f.VScale;
    f.GraphTop = f.Aspect + margins.Top * f.VScale;
    return f;
}

CameraVolume GraphCamera(const GraphFrame& frame) {
    CameraVolume c;
    const double width = frame.GraphRight - frame.GraphLeft;
    const double height = frame.GraphTop - frame.GraphBottom;
    // For an outline 1.25 wide and 0.625 high centred on 0.5, x runs from 0.1875 to 0.8125 and y
    // keeps its full range.
    if (width > height) {
        const double middle = (frame.GraphLeft + frame.GraphRight) / 2;
        c.XMin = middle - height / 2;
        c.XMax = middle + height / 2;
        c.YMin = frame.GraphBottom;
        c.YMax = frame.GraphTop;
    } else {
        const double middle = (frame.GraphBottom + frame.GraphTop) / 2;
        c.XMin = frame.GraphLeft;
        c.XMax = frame.GraphRight;
        c.YMin = middle - width / 2;
        c.YMax = middle + width / 2;
    }
    return c;
}

GraphFraction DataAreaToGraph(const GraphFrame& frame, double x, double y) {
    // Graph fractions count y downwards and data-area units upwards, hence the 1 minus.
    return {x / frame.HScale + frame.Margin.Left, 1 - (y / frame.VScale + frame.Margin.Bottom)};
}

GraphFraction GraphToDataArea(const GraphFrame& frame, double gx, double gy) {
    return {(gx - frame.Margin.Left) * frame.HScale, (1 - gy - frame.Margin.Bottom) * frame.VScale};
}

double ValueFraction(const AxisScale& scale, double value) {
    double lo = scale.Min, hi = scale.Max, v = value;
    // The limits go through log10 unchecked, so a logarithmic scale must have a positive Min and
    // Max.
    if (scale.Log) {
        lo = std::log10(lo);
        hi = std::log10(hi);
        v = value > 0 ? std::log10(value) : lo;
    }
    // An axis without length puts each value at 0, or at 1 when reversed, instead of dividing by
    // zero.
    const double fraction = hi != lo ? (v - lo) / (hi - lo) : 0;
    return scale.Reverse ? 1 - fraction : fraction;
}

double DayFraction(std::int32_t day, std::int32_t first_day, std::int32_t day_count) {
    if (day_count <= 0) return 0;
    return static_cast<double>(day - first_day) / day_count;
}

MarkerAspect MarkerAspectOf(double page_width, double page_height) {
    // The longer page side gets the factor below 1: a 10 by 5 page gives {0.5, 1}.
    if (page_width > page_height) return {page_height / page_width, 1};
    return {1, page_height > 0 ? page_width / page_height : 1};
}

Box AnchoredBox(const GraphFrame& frame, double w, double h, double x, double y,
                std::int32_t anchor) {
    const double width = w * frame.HScale;
    const double height = h * frame.VScale;
    // Where the point lies on the box, as fractions from its left and from its top.
    static constexpr double kAcross[9] = {0, 0.5, 1, 0, 1, 0, 0.5, 1, 0.5};
    static constexpr double kDown[9] = {0, 0, 0, 0.5, 0.5, 1, 1, 1, 0.5};
    const int a = anchor >= 0 && anchor <= 8 ? anchor : 0;
    Box box;
    box.Left = x - kAcross[a] * width;
    box.Right = box.Left + width;
    // y points up, so an anchor low on the box pushes Top above the point: bottom-left at y 0.3
    // with height 0.25 puts Top at 0.55 and Bottom at 0.3.
    box.Top = y + kDown[a] * height;
    box.Bottom = box.Top - height;
    return box;
}

GraphFraction PlacementPoint(const GraphFrame& frame, FrillCoordinates kind, double a, double b) {
    switch (kind) {
        case FrillCoordinates::RelativeToGraph:
            return GraphToDataArea(frame, a, b);
        case FrillCoordinates::RelativeToDataArea:
        case FrillCoordinates::DataAreaCoordinates:
            break;
    }
    // Data-area fractions end at 1 but y units end at Aspect, so only b is scaled.
    return {a, b * frame.Aspect};
}

}  // namespace quorin::graph
