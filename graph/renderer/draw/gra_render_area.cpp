#include "graph/renderer/draw/gra_render_area.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_text.h"
#include "graph/renderer/draw/gra_axes.h"
#include "graph/renderer/draw/gra_bar_group.h"
#include "graph/renderer/draw/gra_crossing.h"
#include "graph/renderer/draw/gra_data_area_segments.h"
#include "graph/renderer/draw/gra_frill_drawing.h"
#include "graph/renderer/draw/gra_group_kinds.h"
#include "graph/renderer/draw/gra_legend.h"
#include "graph/renderer/draw/gra_line_plot.h"
#include "graph/renderer/draw/gra_notes.h"
#include "graph/renderer/draw/gra_plot_segments.h"
#include "graph/renderer/draw/gra_y_ranges.h"
#include "graph/renderer/layout/gra_axis_settings.h"
#include "graph/renderer/layout/gra_frame.h"
#include "graph/renderer/layout/gra_time_axis.h"
#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"
#include "graph/renderer/text/gra_titles.h"
#include "platform/gfx/kit_device.h"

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

// The axis whose label part an axis shows: its own when a group uses it; an unused axis shows
// its own with Mode 2, the other side's with Mode 3, and none otherwise.
const AxisLevel* ShownLabelLevel(const AxisLevel& own, const AxisLevel& other, bool used) {
    if (used) return &own;
    switch (own.Mode.Effective()) {
        case 2:
            return &own;
        case 3:
            return &other;
        default:
            return nullptr;
    }
}

bool InsertTick(const GraSegment& segment, const TickLine& t) {
    return segment
               .InsertLine({static_cast<float>(t.X1), static_cast<float>(t.Y1), kDepthCurves},
                           {static_cast<float>(t.X2), static_cast<float>(t.Y2), kDepthCurves})
               .key() != kNoKey;
}

// The ticks of a Y axis at x; `across` is the graph's width in data-area units, so a tick of 4
// is 0.04 of the graph's width long.
bool DrawYTicks(const GraSegment& segment, const AxisScale& scale, const AxisLevel& level, float x,
                float aspect, double across, bool right) {
    const TickSettings ticks = TickSettingsOf(level);
    const double sign = right ? -1.0 : 1.0;
    const ValueTicks marks = MakeValueTicks(scale, ticks, 0.01 * ticks.MajorSize * across * sign,
                                            0.01 * ticks.MinorSize * across * sign);
    bool ok = true;
    for (const TickMark& m : marks.Marks)
        ok = InsertTick(segment,
                        VerticalAxisTick(ticks.Placement, x, m.Fraction * aspect, m.Length)) &&
             ok;
    return ok;
}

// The ticks of the bottom X axis: at values in an XY graph, else at period starts; `up` is the
// graph's height in data-area units.
bool DrawXTicks(const GraSegment& segment, const AxisLevel& level, const AxisScale* values,
                const TimeAxis& time, double up) {
    const TickSettings ticks = TickSettingsOf(level);
    const double major = 0.01 * ticks.MajorSize * up, minor = 0.01 * ticks.MinorSize * up;
    const std::vector<TickMark> marks =
        values ? MakeValueTicks(*values, ticks, major, minor).Marks
               : MakeTimeTicks(time, ticks, TimeTickSettingsOf(level), major, minor);
    bool ok = true;
    for (const TickMark& m : marks)
        ok = InsertTick(segment, HorizontalAxisTick(ticks.Placement, m.Fraction, m.Length)) && ok;
    return ok;
}

// The width of a plot's first period on the time axis.
double PeriodWidth(const TimeAxis& time, const GraFrequency& f, std::int32_t first) {
    const GraPeriod p = GraPeriod::Make(f, static_cast<std::uint32_t>(first));
    return PeriodFraction(time, p.Plus(1)) - PeriodFraction(time, p);
}

// The value notes of a plot: a framed block centred on x at each shown point's end.
struct NoteAt {
    double X = 0;
    double End = 0;
    bool GrowsUp = true;
    double Value = 0;
};

// `measurable`: the page is shown somewhere, so texts can be measured (else they keep the size
// of 0 and are placed by it).
bool DrawNotes(const GraSegment& annotation, const PlotStyle& style, std::span<const NoteAt> notes,
               std::span<const double> values, bool measurable) {
    if (annotation.key() == kNoKey || notes.empty()) return true;
    const NumberFormat format = NoteFormatOfPlot(values, style.NoteDecimals.Effective());
    const std::string prefix(style.NotePrefix.Effective().View());
    const std::string suffix(style.NoteSuffix.Effective().View());
    const bool affix_first = style.NoteAffixFirst.Effective() != 0;
    const bool above = style.NoteAbove.Effective() != 0;
    bool ok = true;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const NoteAt& n = notes[k];
        const GraSegment note = GraSegment::OpenChild(annotation, "note" + std::to_string(k));
        GraTextBlock block;
        const bool laid_out =
            layoutTextBlock(block, NoteText(n.Value, format, prefix, suffix, affix_first, k == 0),
                            note, true, true, static_cast<float>(kNoteMargin), kTextLineSpacing);
        ok = (laid_out || !measurable) && ok;
        GraTextPlacement place;
        place.segment = note;
        place.alignment = 1;
        place.anchorMode = 1;
        place.x = static_cast<float>(n.X);
        place.y = static_cast<float>(NoteBottom(n.End, n.GrowsUp, above, block.boxHeight));
        place.depth = static_cast<float>(kDepthNotes);
        ok = drawTextBlock(block, place) && ok;
    }
    return ok;
}

}  // namespace

DrawTarget PageTarget(GraPage& page) {
    DrawTarget t;
    t.Content = page.ContentKey;
    t.SetWindow = [&page](double x0, double x1, double y0, double y1, double z0, double z1) {
        return page.SetWindow(x0, x1, y0, y1, z0, z1);
    };
    t.Size = [&page] { return page.Size(); };
    return t;
}

DrawTarget FrameTarget(const GraFrame& frame) {
    DrawTarget t;
    t.Content = frame.key();
    t.SetWindow = [frame](double x0, double x1, double y0, double y1, double z0, double z1) {
        GraFrame f = frame;
        return f.SetWindow(x0, x1, y0, y1, z0, z1);
    };
    t.Size = [frame] { return frame.Size(); };
    return t;
}

std::optional<Matrix> GraphFractionMatrix(const DrawTarget& target, double page_width,
                                          double page_height) {
    if (!(page_width > 0) || !(page_height > 0)) return std::nullopt;
    const auto [ax, ay] = AspectFactors(page_width, page_height);
    if (!target.SetWindow(0.5 - 0.5 / ax, 0.5 + 0.5 / ax, 0.5 + 0.5 / ay, 0.5 - 0.5 / ay, -1, 1))
        return std::nullopt;
    auto matrix = gfx::kit::TheDevices().WorldToObject(target.Content);
    target.SetWindow(-1, 1, -1, 1, -1, 1);
    return matrix;
}

std::optional<Matrix> GraphFractionMatrix(GraPage& page, double page_width, double page_height) {
    return GraphFractionMatrix(PageTarget(page), page_width, page_height);
}

std::int32_t RenderDataArea(GraPage& page, const GraSpec& spec, const GraData& data,
                            double page_width, double page_height, GraLocator* locator,
                            PageElementTable* elements) {
    return RenderDataArea(PageTarget(page), spec, data, page_width, page_height, locator, elements);
}

std::int32_t RenderDataArea(const DrawTarget& target, const GraSpec& spec, const GraData& data,
                            double page_width, double page_height, GraLocator* locator,
                            PageElementTable* elements) {
    const GraSegment content(target.Content);
    if (elements) {
        // An earlier drawing's elements go with its geometry.
        elements->SetCurrentFrame(target.Content);
        elements->ForgetCurrentFrame();
    }
    content.Flush();
    if (elements) {
        if (const auto matrix = GraphFractionMatrix(target, page_width, page_height))
            elements->RegisterFrame(*matrix);
    }
    const GraSegment graph = GraSegment::OpenChild(content, ElementName(kElementGraph, -1, -1));
    SetFontSizeFactor(graph, spec.FontSizeFactor);
    ApplyLineStyle(graph, spec.Graph.Line);
    ApplyEdgeStyle(graph, spec.Graph.Edge);
    ApplyFaceStyle(graph, spec.Graph.Face);
    ApplyTextStyle(graph, spec.Graph.Text);
    // The graph's outline, first of the graph's parts; its rectangle follows once the margins
    // are known.
    GraSegment bounding_box{kNoKey};
    if (spec.BoundingBox.Shown.First.Shown()) {
        bounding_box = GraSegment::OpenChild(graph, ElementName(kElementBoundingBox, -1, -1));
        ApplyEdgeStyle(bounding_box, spec.BoundingBox.Edge);
        ApplyFaceStyle(bounding_box, spec.BoundingBox.Face);
        // Taken by its outline only: a face under the whole graph would be among the nearest
        // hits everywhere and crowd the parts drawn on it out of a click's few related hits.
        bounding_box.SetSelectability("faces", false);
    }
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
    // Crossing mode 2 lines the right scale up so that both crossing values stand level.
    if (spec.Crossing.Shown.First.Shown() && spec.Crossing.CrossingMode == 2 && left_used &&
        right_used)
        AlignCrossingScales(left.Scale, right.Scale, spec.Crossing.LeftValue,
                            spec.Crossing.RightValue);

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

    // The titles are measured under a provisional camera whose unit is the page's smaller
    // side, so that their heights are known as graph fractions before the margins are.
    const double smaller = std::min(page_width, page_height);
    if (!(smaller > 0) || !target.SetWindow(0, 1, 0, 1, -1, 1)) return Code(ScaleResult::Failed);
    // A page that no output shows has nothing to measure texts with: its titles take no room
    // and are drawn where their sizes of 0 put them.
    const bool measurable = target.Size().has_value();
    GraTitles titles;
    if (!LayoutTitles(graph, spec.Titles, titles) && measurable) return Code(ScaleResult::Failed);
    const double unit_down = smaller / page_height;  // graph fractions of a measuring unit
    const auto title_shown = [&](int i) {
        return titles.Shown && titles.Titles[static_cast<std::size_t>(i)].Shown;
    };
    const auto title_height = [&](int i) {
        return titles.Titles[static_cast<std::size_t>(i)].Height * unit_down;
    };

    // The axis labels, measured in the same units; an axis that is not drawn has none.
    const bool left_drawn = left_used || !right_used;
    AxisLabelRow left_labels, right_labels, bottom_labels;
    bool labels_ok = BuildValueAxisLabels(
        graph, kElementAxisYLeftLabel,
        left_drawn ? ShownLabelLevel(spec.Axes.YLeft, spec.Axes.YRight, left_used) : nullptr,
        left.Scale, measurable, left_labels);
    labels_ok = BuildValueAxisLabels(graph, kElementAxisYRightLabel,
                                     ShownLabelLevel(spec.Axes.YRight, spec.Axes.YLeft, right_used),
                                     right.Scale, measurable, right_labels) &&
                labels_ok;
    const std::int32_t time_placement =
        std::clamp(spec.Axes.XBottom.Time.Placement.Effective(), 0, 2);
    if ((axes & 1) != 0) {
        labels_ok =
            (xy ? BuildValueAxisLabels(graph, kElementAxisXBottomLabel, &spec.Axes.XBottom,
                                       x_scale.Scale, measurable, bottom_labels)
                : BuildPeriodAxisLabels(graph, spec.Axes.XBottom.Label, *time,
                                        spec.Axes.XBottom.Tick.MajorFrequency, data.Frequency,
                                        time_placement, measurable, bottom_labels)) &&
            labels_ok;
    }
    GraFrills frills;
    labels_ok = BuildFrills(graph, spec, measurable, frills) && labels_ok;
    if (!labels_ok && measurable) return Code(ScaleResult::Failed);
    const double unit_across = smaller / page_width;  // graph fractions of a measuring unit

    // The frame: the room the ticks, labels and titles take around the data area.
    MarginInputs in;
    for (auto [side, level] :
         {std::pair{&in.Left, &spec.Axes.YLeft}, std::pair{&in.Right, &spec.Axes.YRight}}) {
        side->TicksShown = true;
        side->TickLength = TickExtent(TickSettingsOf(*level), 1);
    }
    in.Bottom.TicksShown = true;
    in.Bottom.TickLength = TickExtent(TickSettingsOf(spec.Axes.XBottom), 1);
    for (auto [side, row] :
         {std::pair{&in.Left, &left_labels}, std::pair{&in.Right, &right_labels}}) {
        side->LabelsShown = row->Shown();
        side->LabelWidth = row->LargestWidth * unit_across;
        side->LabelOverhangBelow = row->FirstHeight / 2 * unit_down;
        side->LabelOverhangAbove = row->LastHeight / 2 * unit_down;
    }
    in.Bottom.LabelsShown = bottom_labels.Shown();
    in.Bottom.LabelHeight = bottom_labels.BandHeight(kStaggerGap / unit_down) * unit_down;
    if (!bottom_labels.Periods) {
        in.Bottom.LeftOverhang = bottom_labels.FirstWidth / 2 * unit_across;
        in.Bottom.RightOverhang = bottom_labels.LastWidth / 2 * unit_across;
    } else if (time_placement == 1) {
        // Labels centred on their ticks reach left of the axis by half the first one.
        in.Bottom.LeftOverhang = bottom_labels.FirstWidth / 2 * unit_across;
    }
    in.Titles.MainShown = title_shown(0);
    in.Titles.MainHeight = title_height(0);
    in.Titles.SubtitleShown = title_shown(1);
    in.Titles.SubtitleHeight = title_height(1);
    in.Titles.FootnoteShown = title_shown(2);
    in.Titles.FootnoteHeight = title_height(2);
    const BackgroundSpec& back_spec = spec.Background;
    in.LeftEdge = {back_spec.Left.Explicit != 0, back_spec.Left.Value};
    in.TopEdge = {back_spec.Top.Explicit != 0, back_spec.Top.Value};
    in.RightEdge = {back_spec.Right.Explicit != 0, back_spec.Right.Value};
    in.BottomEdge = {back_spec.Bottom.Explicit != 0, back_spec.Bottom.Value};
    // The legend, whose columns depend on the data area's width, which it does not change.
    GraLegend legend;
    {
        const Margins sides = ComputeMargins(in);
        if (!LayoutLegend(graph, spec, measurable, unit_across, unit_down,
                          1 - sides.Left - sides.Right, legend) &&
            measurable)
            return Code(ScaleResult::Failed);
        in.LegendShown = legend.Shown();
        in.LegendPlaced = legend.OwnPlacement;
        in.LegendHeight = legend.Shape.Height;
    }
    const auto frame = MakeGraphFrame(ComputeMargins(in), page_width, page_height);
    if (!frame) return Code(ScaleResult::Failed);
    const CameraVolume camera = GraphCamera(*frame);
    if (!target.SetWindow(camera.XMin, camera.XMax, camera.YMin, camera.YMax, camera.ZMin,
                          camera.ZMax))
        return Code(ScaleResult::Failed);
    const auto aspect = static_cast<float>(frame->Aspect);
    const double graph_width = frame->GraphRight - frame->GraphLeft;
    const double graph_height = frame->GraphTop - frame->GraphBottom;

    // Below the data area: the bottom axis's ticks and labels, a legend that takes room there,
    // then the footnote.
    const double below_axis =
        in.Bottom.TickLength + (in.Bottom.LabelsShown ? in.Bottom.LabelHeight + kXLabelGap : 0);
    const double legend_room =
        legend.Shown() && !legend.OwnPlacement ? legend.Shape.Height + kTitleGap : 0;

    // Titles: the subtitle and the main title stacked above the data area, the footnote below
    // the bottom axis and the legend; a measuring unit is the smaller side of the graph now.
    bool ok = true;
    if (titles.Shown) {
        const double v = frame->VScale;
        // Above the half of the top value labels that reaches over the data area.
        double above = 0;
        for (const YSideSizes* side : {&in.Left, &in.Right})
            if (side->LabelsShown) above = std::max(above, side->LabelOverhangAbove);
        double top = frame->Aspect + (above + kTitleGap) * v;
        for (int i : {1, 0}) {
            if (!title_shown(i)) continue;
            titles.Titles[static_cast<std::size_t>(i)].Bottom = static_cast<float>(top);
            top += (title_height(i) + kTitleGap) * v;
        }
        if (title_shown(2))
            titles.Titles[2].Bottom =
                static_cast<float>(-(below_axis + kTitleGap + legend_room + title_height(2)) * v);
        const auto scale = static_cast<float>(std::min(graph_width, graph_height));
        ok = DrawTitles(titles, scale, scale, static_cast<float>(kDepthTexts),
                        static_cast<float>(frame->GraphLeft), static_cast<float>(graph_width));
        // Titles are placed by the layout, so they move but take no other size.
        for (const GraTitle& title : titles.Titles)
            if (elements && title.Shown && title.Placed)
                elements->RegisterElement(title.Segment.key(),
                                          static_cast<std::int32_t>(ElementShape::Box), 1,
                                          title.Rect, true);
    }

    // The outline of the whole graph, behind everything else of it.
    if (bounding_box.key() != kNoKey) {
        const auto left = static_cast<float>(frame->GraphLeft);
        const auto right = static_cast<float>(frame->GraphRight);
        const auto bottom = static_cast<float>(frame->GraphBottom);
        const auto top = static_cast<float>(frame->GraphTop);
        const auto z = static_cast<float>(kDepthBoundingBox);
        const Point3 outline[] = {
            {left, bottom, z}, {right, bottom, z}, {right, top, z}, {left, top, z}};
        ok = bounding_box.InsertPolygon(outline).key() != kNoKey && ok;
    }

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
    ok = background.InsertPolygon(back).key() != kNoKey && ok;
    // The data area is moved and sized by its background.
    if (elements)
        elements->RegisterElement(background.key(), static_cast<std::int32_t>(ElementShape::Box), 0,
                                  {0, static_cast<float>(aspect), 1, 0}, true);

    const bool crossing_on_left = spec.Crossing.CrossingMode == 0 && left_used;
    const CrossingPlace crossing =
        CrossingOf(crossing_on_left ? left.Scale : right.Scale,
                   crossing_on_left ? spec.Crossing.LeftValue : spec.Crossing.RightValue, aspect);
    if (tree.Crossing.key() != kNoKey && crossing.Drawn) {
        const auto h = static_cast<float>(crossing.Height);
        ok = tree.Crossing.InsertLine({0, h, kDepthCurves}, {1, h, kDepthCurves}).key() != kNoKey &&
             ok;
    }

    // Each plot's frequency and first period in the graph's range, then the cluster that the
    // bar groups and clustered ticks share: its slot is the finest first period among them.
    struct PlotSource {
        const GraRequirement* Series = nullptr;
        PeriodRange Periods;
    };
    std::vector<std::vector<PlotSource>> sources;
    std::vector<ClusterMember> members;
    double finest = 0;
    for (const GroupSegments& g : tree.Groups) {
        const GroupKind& kind = kinds[static_cast<std::size_t>(g.Index)];
        std::vector<PlotSource>& list = sources.emplace_back();
        ClusterMember m;
        m.BarGroup = !kind.Lines;
        m.ClusteredTick = kind.Lines && g.Definition->PlotKind ==
                                            static_cast<std::int32_t>(PlotKind::ClusteredTick);
        m.Kind = kind.Kind;
        m.PlotsInList = static_cast<std::int32_t>(g.Group->Plots.size());
        m.ShownPlots = static_cast<std::int32_t>(g.Plots.size());
        m.BarGap = g.Definition->BarGap;
        members.push_back(m);
        for (const PlotSegments& p : g.Plots) {
            PlotSource& source = list.emplace_back();
            const GraRequirement* r = data.Find(p.Plot->Expression.View());
            if (!r || !r->Satisfied()) continue;
            source.Series = r;
            const GraFrequency f = GraFrequency::FromCode(r->Series.frequencyCode);
            source.Periods = PlotPeriods(data, f, !kind.Lines);
            if (!xy && (m.BarGroup || m.ClusteredTick) && source.Periods.Valid) {
                const double w = PeriodWidth(*time, f, source.Periods.First);
                if (w > 0 && (finest == 0 || w < finest)) finest = w;
            }
        }
    }
    const BarCluster cluster = MakeBarCluster(members, finest);
    // Where bars and points sit in their period.
    const auto placement =
        static_cast<LabelPlacement>(std::clamp(spec.Axes.XBottom.Time.Placement.Effective(), 0, 2));
    const bool join = spec.Axes.XBottom.Time.Join.Effective() != 0;
    const auto mode = static_cast<ShadingMode>(std::clamp(spec.DataArea.ShadingMode, 0, 5));
    const PlotPoints* shade_first = nullptr;
    const PlotPoints* shade_second = nullptr;
    GraSegment shade_segment{kNoKey};
    std::vector<std::vector<PlotPoints>> all_points(tree.Groups.size());

    for (std::size_t gi = 0; gi < tree.Groups.size(); ++gi) {
        const GroupSegments& g = tree.Groups[gi];
        const GroupKind& kind = kinds[static_cast<std::size_t>(g.Index)];
        const AxisScale& y = g.Group->LeftY != 0 ? left.Scale : right.Scale;
        std::vector<PlotPoints>& points = all_points[gi];
        StackSums sums;
        const std::int32_t slot = cluster.More ? cluster.FirstSlot[gi] : 0;
        const bool clustered_ticks = cluster.More && members[gi].ClusteredTick;
        // Line points sit between the ticks by the placement; bars and clustered ticks are
        // placed by the cluster instead.
        const bool between =
            kind.Lines && !clustered_ticks && placement == LabelPlacement::CenterBetweenTicks;
        for (const PlotSource& source : sources[gi]) {
            if (!source.Series) {
                points.emplace_back();
                continue;
            }
            const PeriodRange& periods = source.Periods;
            if (kind.Stacked && sums.Sums.empty() && periods.Valid) {
                sums.FirstPeriod = periods.First;
                sums.Sums.assign(static_cast<std::size_t>(periods.Last - periods.First + 1), 0.0);
                sums.ZeroIsGap = !kind.Lines;
            }
            if (xy) {
                // A plot is paired with the X series period by period; another frequency draws
                // nothing.
                points.push_back(x_series ? XYPlotPoints(source.Series->Series, x_series->Series,
                                                         periods.First, periods.Last, x_scale.Scale,
                                                         y, frame->Aspect)
                                          : PlotPoints{});
                continue;
            }
            points.push_back(TimePlotPoints(source.Series->Series, periods.First, periods.Last,
                                            *time, y, frame->Aspect, between,
                                            kind.Stacked ? &sums : nullptr));
        }
        if (kind.Lines) {
            for (std::size_t j = 0; j < g.Plots.size(); ++j) {
                const PlotSegments& plot = g.Plots[j];
                std::vector<GraPoint>& pts = points[j].Points;
                LinePlotStyle style;
                style.Kind = static_cast<PlotKind>(std::clamp(g.Definition->PlotKind, 0, 5));
                style.Marked = g.Definition->Marked != 0;
                style.Join = join;
                if (style.Marked)
                    if (const auto extent = plot.Segment.MarkerExtent())
                        style.MarkerExtent = static_cast<float>(extent->first);
                const PlotSource& source = sources[gi][j];
                const double period =
                    source.Series && source.Periods.Valid && !xy
                        ? PeriodWidth(*time,
                                      GraFrequency::FromCode(source.Series->Series.frequencyCode),
                                      source.Periods.First)
                        : 0;
                style.TickWidth =
                    static_cast<float>(style.Kind == PlotKind::Stepped ? period : 0.4 * period);
                if (style.Kind == PlotKind::ClusteredTick && cluster.More) {
                    // Each plot of a clustered tick group stands in its own slot of the cluster.
                    double shift = cluster.BarWidth * (slot + static_cast<double>(j));
                    if (placement == LabelPlacement::CenterOnTick) shift -= cluster.BarWidth / 2;
                    if (placement == LabelPlacement::CenterBetweenTicks)
                        shift += (cluster.SlotWidth - cluster.BarWidth) / 2;
                    for (GraPoint& p : pts)
                        p.x += static_cast<float>(shift);
                    style.TickWidth = static_cast<float>(cluster.BarWidth);
                }
                ok = DrawLinePlot(plot.Segment, pts, style, aspect) && ok;
                if (g.Definition->ShadedAreas != 0)
                    ok =
                        DrawShadedArea(plot.Segment, pts, join, static_cast<std::int32_t>(j)) && ok;
                if (plot.Shading.key() != kNoKey) {
                    shade_first = &points[j];
                    shade_segment = plot.Shading;
                    if (mode != ShadingMode::ToPlot)
                        ok = DrawShading(plot.Shading, pts, mode,
                                         static_cast<float>(crossing.Height), aspect, join) &&
                             ok;
                }
                std::vector<NoteAt> notes;
                if (plot.Annotation.key() != kNoKey)
                    for (std::size_t k = 0; k < pts.size(); ++k)
                        if (pts[k].y != kGraPointMissing && pts[k].y >= 0 && pts[k].y <= aspect)
                            notes.push_back({pts[k].x, pts[k].y, true, points[j].Values[k]});
                ok = DrawNotes(plot.Annotation, *plot.Style, notes, points[j].Values, measurable) &&
                     ok;
            }
        } else {
            std::vector<GraSegment> segments;
            for (const PlotSegments& p : g.Plots)
                segments.push_back(p.Segment);
            BarGroupStyle style;
            style.Kind = kind.Kind;
            style.PlotsInList = static_cast<std::int32_t>(g.Group->Plots.size());
            style.Reverse = y.Reverse;
            style.Placement = placement;
            if (cluster.More) {
                style.Widths = {cluster.SlotWidth, cluster.BarWidth, cluster.BarsPerPeriod};
                style.FirstSlot = slot;
            } else {
                // The group's own slot: the width of its first plot's first period.
                double width = 0;
                for (std::size_t j = 0; j < points.size() && width == 0; ++j)
                    if (points[j].Points.size() >= 2)
                        width = points[j].Points[1].x - points[j].Points[0].x;
                const double gap = g.Definition->BarGap;
                const std::int32_t bars = kind.Kind == BarKind::Clustered ? style.PlotsInList : 1;
                style.Widths = {width, width * (1 - gap) / std::max(1, bars), bars};
            }
            const BarBase base = BarBaseOf(y, g.Definition->BarOrigin, aspect);
            ok = DrawBarGroup(segments, points, style, base, aspect) && ok;
            // Notes at each bar's end, centred on it; an "Overclipped" group notes its first
            // plot only.
            const std::size_t noted = kind.Kind == BarKind::Overclipped ? 1 : g.Plots.size();
            for (std::size_t j = 0; j < noted && j < g.Plots.size(); ++j) {
                const PlotSegments& plot = g.Plots[j];
                if (plot.Annotation.key() == kNoKey) continue;
                std::vector<NoteAt> notes;
                const std::vector<GraPoint>& pts = points[j].Points;
                for (std::size_t k = 0; k < pts.size(); ++k) {
                    if (pts[k].y == kGraPointMissing) continue;
                    const double bar_left =
                        BarLeft(pts[k].x, style.Widths, style.FirstSlot, style.Placement,
                                style.Kind, static_cast<std::int32_t>(j));
                    const double x = bar_left + style.Widths.BarWidth / 2;
                    if (x < 0 || x > 1) continue;
                    const double end =
                        std::clamp(static_cast<double>(pts[k].y), 0.0, static_cast<double>(aspect));
                    notes.push_back({x, end, pts[k].y >= base.Height, points[j].Values[k]});
                }
                ok = DrawNotes(plot.Annotation, *plot.Style, notes, points[j].Values, measurable) &&
                     ok;
            }
        }
    }
    // The shading between two curves, once both are drawn.
    if (mode == ShadingMode::ToPlot && shade_first) {
        for (std::size_t gi = 0; gi < tree.Groups.size(); ++gi)
            if (tree.Groups[gi].Index == spec.DataArea.SecondGroup &&
                spec.DataArea.SecondPlot >= 0 &&
                static_cast<std::size_t>(spec.DataArea.SecondPlot) < all_points[gi].size())
                shade_second = &all_points[gi][static_cast<std::size_t>(spec.DataArea.SecondPlot)];
        if (shade_second)
            ok = InsertPolygons(shade_segment,
                                ShadeBetween(shade_first->Points, shade_second->Points, join),
                                kDepthShading) &&
                 ok;
    }

    // The grids at the major ticks, the border lines and the ticks of the axes in use.
    const auto fractions = [](const AxisScale& scale, const AxisLevel& level) {
        TickSettings at;
        at.Customised = level.Tick.OwnValues.Effective() != 0;
        at.CustomValues = level.Tick.OwnTickValues;
        return MakeValueTicks(scale, at, 0, 0).Fractions;
    };
    const std::vector<double> left_grid =
        left_drawn ? fractions(left.Scale, spec.Axes.YLeft) : std::vector<double>{};
    const std::vector<double> right_grid =
        right_used ? fractions(right.Scale, spec.Axes.YRight) : std::vector<double>{};
    const std::vector<double> x_grid =
        xy ? fractions(x_scale.Scale, spec.Axes.XBottom) : std::vector<double>{};
    ok = DrawGrids(graph, spec, axes, left_grid, right_grid, xy ? &x_grid : nullptr, *time,
                   spec.Axes.XBottom.Tick.MajorFrequency, aspect) &&
         ok;
    ok = DrawAxisBorders(graph, spec, axes, aspect) && ok;
    const GraSegment axis = GraSegment::OpenChild(graph, "axis");
    ok = DrawXTicks(axis, spec.Axes.XBottom, xy ? &x_scale.Scale : nullptr, *time, frame->VScale) &&
         ok;
    if (left_drawn)
        ok = DrawYTicks(axis, left.Scale, spec.Axes.YLeft, 0, aspect, frame->HScale, false) && ok;
    if (right_used)
        ok = DrawYTicks(axis, right.Scale, spec.Axes.YRight, 1, aspect, frame->HScale, true) && ok;

    // The labels beside the ticks: a measuring unit is the smaller side of the graph now.
    const double unit = std::min(graph_width, graph_height);
    const double h = frame->HScale, v = frame->VScale;
    if (left_labels.Shown())
        ok = PlaceVerticalLabels(left_labels, -(in.Left.TickLength + kLabelGap) * h, true,
                                 frame->Aspect, unit) &&
             ok;
    if (right_labels.Shown())
        ok = PlaceVerticalLabels(right_labels, 1 + (in.Right.TickLength + kLabelGap) * h, false,
                                 frame->Aspect, unit) &&
             ok;
    // The frills, on the graph, its data area or its data.
    FrillAxes frill_axes;
    frill_axes.Frame = &*frame;
    frill_axes.Time = xy ? nullptr : &*time;
    frill_axes.XScale = xy ? &x_scale.Scale : nullptr;
    frill_axes.YScale = left_used ? &left.Scale : &right.Scale;
    ok = PlaceFrills(frills, spec, frill_axes, unit, elements) && ok;
    // The legend a gap under the bottom axis, or where it was placed.
    ok = PlaceLegend(legend, spec, *frame, -(below_axis + kTitleGap) * v, unit, elements) && ok;
    if (bottom_labels.Shown())
        ok = PlaceHorizontalLabels(bottom_labels,
                                   -(in.Bottom.TickLength + kXLabelGap + in.Bottom.LabelHeight) * v,
                                   unit, kStaggerGap * v) &&
             ok;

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
