#include "graph/renderer/draw/gra_render_area.h"

#include <vector>

#include "graph/renderer/device/gra_text.h"
#include "graph/renderer/draw/gra_bar_group.h"
#include "graph/renderer/draw/gra_crossing.h"
#include "graph/renderer/draw/gra_data_area_segments.h"
#include "graph/renderer/draw/gra_group_kinds.h"
#include "graph/renderer/draw/gra_line_plot.h"
#include "graph/renderer/draw/gra_plot_segments.h"
#include "graph/renderer/draw/gra_y_ranges.h"
#include "graph/renderer/layout/gra_axis_settings.h"
#include "graph/renderer/layout/gra_frame.h"
#include "graph/renderer/layout/gra_time_axis.h"
#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"

namespace quorin::graph {
namespace {

constexpr std::int32_t kLeftY = 4;
constexpr std::int32_t kRightY = 8;

std::int32_t Code(ScaleResult r) {
    return static_cast<std::int32_t>(r);
}

// The side's scale: made from its data when a group uses it, else the default range or a copy
// of the other side by its Mode.
ScaleOutcome SideScale(const AxisLevel& level, const AxisDataRange& range, bool used,
                       const AxisScale* other) {
    const ScaleSettings settings = ScaleSettingsOf(level, true);
    if (used || !other) return MakeAxisScale(settings, range, used);
    return CopyAxisScale(settings, *other, level.Mode.Effective() == 3);
}

void DrawTicks(const GraSegment& segment, const AxisScale& scale, const AxisLevel& level, float x,
               float aspect, float across, bool right) {
    const TickSettings ticks = TickSettingsOf(level);
    const float sign = right ? -1.0f : 1.0f;
    const ValueTicks marks = MakeValueTicks(scale, ticks, 0.01 * ticks.MajorSize * across * sign,
                                            0.01 * ticks.MinorSize * across * sign);
    for (const TickMark& m : marks.Marks) {
        const TickLine t = VerticalAxisTick(ticks.Placement, x, m.Fraction * aspect, m.Length);
        segment.InsertLine({static_cast<float>(t.X1), static_cast<float>(t.Y1), kDepthCurves},
                           {static_cast<float>(t.X2), static_cast<float>(t.Y2), kDepthCurves});
    }
}

}  // namespace

std::int32_t RenderDataArea(GraPage& page, const GraSpec& spec, const GraData& data,
                            double page_width, double page_height, GraLocator* locator) {
    const GraSegment content(page.ContentKey);
    content.Flush();
    const GraSegment graph = GraSegment::OpenChild(content, ElementName(kElementGraph, -1, -1));
    SetFontSizeFactor(graph, spec.FontSizeFactor);
    ApplyLineStyle(graph, spec.Graph.Line);
    ApplyEdgeStyle(graph, spec.Graph.Edge);
    ApplyFaceStyle(graph, spec.Graph.Face);
    ApplyTextStyle(graph, spec.Graph.Text);
    const std::int32_t axes = spec.AxesInUse();

    // Scales of the two Y axes; the left first when a group uses it.
    const std::vector<GroupKind> kinds = GroupKinds(spec, data);
    const bool left_log = ScaleSettingsOf(spec.Axes.YLeft, true).Kind != ScaleKind::Linear;
    const bool right_log = ScaleSettingsOf(spec.Axes.YRight, true).Kind != ScaleKind::Linear;
    const YDataRanges ranges = GatherYDataRanges(spec, data, kinds, left_log, right_log);
    const bool left_used = (axes & kLeftY) != 0, right_used = (axes & kRightY) != 0;
    ScaleOutcome left, right;
    if (left_used || !right_used) {
        left = SideScale(spec.Axes.YLeft, ranges.Left, ranges.LeftUsed, nullptr);
        if (left.Result != ScaleResult::Ok) return Code(left.Result);
        right = SideScale(spec.Axes.YRight, ranges.Right, ranges.RightUsed, &left.Scale);
    } else {
        right = SideScale(spec.Axes.YRight, ranges.Right, ranges.RightUsed, nullptr);
        if (right.Result != ScaleResult::Ok) return Code(right.Result);
        left = SideScale(spec.Axes.YLeft, ranges.Left, ranges.LeftUsed, &right.Scale);
    }
    if (left.Result != ScaleResult::Ok) return Code(left.Result);
    if (right.Result != ScaleResult::Ok) return Code(right.Result);

    // The day calendar and the graph's range on it.
    std::vector<GraFrequency> frequencies;
    for (const auto& requirement : data.Requirements)
        if (requirement->Satisfied())
            frequencies.push_back(GraFrequency::FromCode(requirement->Series.frequencyCode));
    const GraFrequency calendar =
        DayCalendar(spec.Axes.XBottom.Time.Weekdays.Effective() != 0, frequencies);
    const auto time =
        MakeTimeAxis(calendar, data.StartPosition.StartDate(), data.EndPosition.EndDate());
    if (!time) return Code(ScaleResult::Failed);

    // An XY graph runs across the values of its X series over the graph's periods.
    const bool xy = spec.DataArea.XY != 0;
    const GraRequirement* x_series = xy ? data.Find(spec.DataArea.XSeries.View()) : nullptr;
    ScaleOutcome x_scale;
    PeriodRange x_periods;
    if (xy) {
        const ScaleSettings x_settings = ScaleSettingsOf(spec.Axes.XBottom, false);
        AxisDataRange x_range;
        if (x_series && x_series->Satisfied()) {
            x_periods =
                PlotPeriods(data, GraFrequency::FromCode(x_series->Series.frequencyCode), false);
            if (x_periods.Valid && x_periods.Last >= x_periods.First) {
                std::vector<double> v(
                    static_cast<std::size_t>(x_periods.Last - x_periods.First + 1));
                x_series->Series.CopyRange(x_periods.First, static_cast<std::int32_t>(v.size()),
                                           v.data());
                RangeGroup g{false, {v}};
                WidenDataRange(x_range, std::span<const RangeGroup>(&g, 1),
                               x_settings.Kind != ScaleKind::Linear);
            }
        }
        x_scale = MakeAxisScale(x_settings, x_range, true);
        if (x_scale.Result != ScaleResult::Ok) return Code(x_scale.Result);
    }

    // The frame: the room the Y ticks take beside the data area.
    MarginInputs in;
    for (auto [side, level] :
         {std::pair{&in.Left, &spec.Axes.YLeft}, std::pair{&in.Right, &spec.Axes.YRight}}) {
        side->TicksShown = true;
        side->TickLength = TickExtent(TickSettingsOf(*level), 1);
    }
    in.Bottom.TicksShown = true;
    in.Bottom.TickLength = TickExtent(TickSettingsOf(spec.Axes.XBottom), 1);
    const auto frame = MakeGraphFrame(ComputeMargins(in), page_width, page_height);
    if (!frame) return Code(ScaleResult::Failed);
    const CameraVolume camera = GraphCamera(*frame);
    if (!page.SetWindow(camera.XMin, camera.XMax, camera.YMin, camera.YMax, camera.ZMin,
                        camera.ZMax))
        return Code(ScaleResult::Failed);
    const auto aspect = static_cast<float>(frame->Aspect);

    // The data area, its groups and the crossing.
    const DataAreaSegments tree = BuildDataAreaSegments(graph, spec);
    const Point3 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, aspect, 0}, {0, aspect, 0}};
    const GraSegment background =
        GraSegment::OpenChild(tree.DataArea, ElementName(kElementBackground, -1, -1));
    ApplyFaceStyle(background, spec.Background.Face);
    background.SetVisibility("edges", false);
    std::vector<Point3> back(std::begin(corners), std::end(corners));
    for (Point3& p : back)
        p.z = static_cast<float>(kDepthBackground);
    bool ok = background.InsertPolygon(back).key() != kNoKey;

    for (const GroupSegments& g : tree.Groups) {
        const GroupKind& kind = kinds[static_cast<std::size_t>(g.Index)];
        const AxisScale& y = g.Group->LeftY != 0 ? left.Scale : right.Scale;
        std::vector<PlotPoints> points;
        StackSums sums;
        for (const PlotSegments& p : g.Plots) {
            const GraRequirement* r = data.Find(p.Plot->Expression.View());
            if (!r || !r->Satisfied()) {
                points.emplace_back();
                continue;
            }
            const GraFrequency f = GraFrequency::FromCode(r->Series.frequencyCode);
            const PeriodRange periods = PlotPeriods(data, f, !kind.Lines);
            if (kind.Stacked && sums.Sums.empty() && periods.Valid) {
                sums.FirstPeriod = periods.First;
                sums.Sums.assign(static_cast<std::size_t>(periods.Last - periods.First + 1), 0.0);
                sums.ZeroIsGap = !kind.Lines;
            }
            if (xy) {
                // A plot is paired with the X series period by period; another frequency draws
                // nothing.
                points.push_back(x_series
                                     ? XYPlotPoints(r->Series, x_series->Series, periods.First,
                                                    periods.Last, x_scale.Scale, y, frame->Aspect)
                                     : PlotPoints{});
                continue;
            }
            points.push_back(TimePlotPoints(r->Series, periods.First, periods.Last, *time, y,
                                            frame->Aspect, false, kind.Stacked ? &sums : nullptr));
        }
        if (kind.Lines) {
            for (std::size_t j = 0; j < g.Plots.size(); ++j) {
                LinePlotStyle style;
                style.Kind = static_cast<PlotKind>(g.Definition->PlotKind);
                style.Marked = g.Definition->Marked != 0;
                style.Join = spec.Axes.XBottom.Time.Join.Effective() != 0;
                ok = DrawLinePlot(g.Plots[j].Segment, points[j].Points, style, aspect) && ok;
            }
        } else {
            std::vector<GraSegment> segments;
            for (const PlotSegments& p : g.Plots)
                segments.push_back(p.Segment);
            BarGroupStyle style;
            style.Kind = kind.Kind;
            style.PlotsInList = static_cast<std::int32_t>(g.Group->Plots.size());
            // The group's own slot: the width of its first plot's first period.
            double width = 0;
            for (std::size_t j = 0; j < points.size() && width == 0; ++j)
                if (points[j].Points.size() >= 2)
                    width = points[j].Points[1].x - points[j].Points[0].x;
            const double gap = g.Definition->BarGap;
            const std::int32_t bars = kind.Kind == BarKind::Clustered ? style.PlotsInList : 1;
            style.Widths = {width, width * (1 - gap) / std::max(1, bars), bars};
            ok = DrawBarGroup(segments, points, style,
                              BarBaseOf(y, g.Definition->BarOrigin, aspect), aspect) &&
                 ok;
        }
    }
    if (tree.Crossing.key() != kNoKey) {
        const bool on_left = spec.Crossing.CrossingMode == 0 && left_used;
        const CrossingPlace place =
            CrossingOf(on_left ? left.Scale : right.Scale,
                       on_left ? spec.Crossing.LeftValue : spec.Crossing.RightValue, aspect);
        if (place.Drawn) {
            const auto h = static_cast<float>(place.Height);
            ok = tree.Crossing.InsertLine({0, h, kDepthCurves}, {1, h, kDepthCurves}).key() !=
                     kNoKey &&
                 ok;
        }
    }

    // Axis lines and the value ticks of the sides in use.
    const GraSegment axis = GraSegment::OpenChild(graph, "axis");
    axis.InsertLine({0, 0, 0}, {1, 0, 0});
    if (left_used || !right_used) {
        axis.InsertLine({0, 0, 0}, {0, aspect, 0});
        DrawTicks(axis, left.Scale, spec.Axes.YLeft, 0, aspect, 1, false);
    }
    if (right_used) {
        axis.InsertLine({1, 0, 0}, {1, aspect, 0});
        DrawTicks(axis, right.Scale, spec.Axes.YRight, 1, aspect, 1, true);
    }

    if (locator) {
        locator->Reset();
        if (xy)
            locator->SetValueAxis(x_scale.Scale.Min, x_scale.Scale.Max);
        else
            locator->SetPeriodAxis(time->Calendar, time->FirstDay, time->LastDay);
        const AxisScale& shown = left_used ? left.Scale : right.Scale;
        locator->SetValueRange(shown.Min, shown.Max);
        const GraphFraction top_left = DataAreaToGraph(*frame, 0, frame->Aspect);
        const GraphFraction bottom_right = DataAreaToGraph(*frame, 1, 0);
        locator->SetDataArea(static_cast<float>(top_left.X), static_cast<float>(top_left.Y),
                             static_cast<float>(bottom_right.X),
                             static_cast<float>(bottom_right.Y));
    }
    return ok ? 0 : Code(ScaleResult::Failed);
}

}  // namespace quorin::graph
