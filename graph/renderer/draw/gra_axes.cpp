#include "graph/renderer/draw/gra_axes.h"

#include <algorithm>
#include <string>

#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"

namespace quorin::graph {
namespace {

constexpr std::int32_t kBottomX = 1, kTopX = 2, kLeftY = 4, kRightY = 8;

// Opens the label element, applies the part's styles and measures each text in a child of its
// own; a row of no texts is left without blocks.
bool MeasureRow(const GraSegment& graph, int element, const AxisLabelPart& part,
                const std::vector<std::string>& texts, bool measurable, AxisLabelRow& row) {
    row.Segment = GraSegment::OpenChild(graph, ElementName(element, -1, -1));
    ApplyEdgeStyle(row.Segment, part.Edge);
    ApplyFaceStyle(row.Segment, part.Face);
    ApplyTextStyle(row.Segment, part.Text);
    bool ok = true;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const GraSegment label = GraSegment::OpenChild(row.Segment, "label" + std::to_string(k));
        GraTextBlock& block = row.Blocks.emplace_back();
        const bool laid_out = layoutTextBlock(block, texts[k], label, false, true, kAxisLabelMargin,
                                              kTextLineSpacing);
        ok = (laid_out || !measurable) && ok;
        row.LabelSegments.push_back(label);
        row.LargestWidth = std::max(row.LargestWidth, static_cast<double>(block.boxWidth));
        row.LargestHeight = std::max(row.LargestHeight, static_cast<double>(block.boxHeight));
    }
    if (!row.Blocks.empty()) {
        row.FirstWidth = row.Blocks.front().boxWidth;
        row.FirstHeight = row.Blocks.front().boxHeight;
        row.LastWidth = row.Blocks.back().boxWidth;
        row.LastHeight = row.Blocks.back().boxHeight;
    }
    return ok;
}

bool Place(GraTextBlock& block, const GraSegment& segment, double x, double y, double unit,
           std::int32_t alignment, std::int32_t anchor) {
    GraTextPlacement place;
    place.segment = segment;
    place.scaleX = static_cast<float>(unit);
    place.scaleY = static_cast<float>(unit);
    place.alignment = alignment;
    place.anchorMode = anchor;
    place.x = static_cast<float>(x);
    place.y = static_cast<float>(y);
    place.depth = 0;
    return drawTextBlock(block, place);
}

bool Line(const GraSegment& s, double x1, double y1, double x2, double y2, double depth) {
    const auto z = static_cast<float>(depth);
    return s.InsertLine({static_cast<float>(x1), static_cast<float>(y1), z},
                        {static_cast<float>(x2), static_cast<float>(y2), z})
               .key() != kNoKey;
}

// The lines and bands of one grid; `across` the X grid (lines from top to bottom).
bool InsertGrid(const GraSegment& s, const GridMarks& marks, bool across, double aspect,
                const GridDepths& depths) {
    bool ok = true;
    for (const double p : marks.Lines)
        ok = (across ? Line(s, p, aspect, p, 0, depths.Line)
                     : Line(s, 0, p * aspect, 1, p * aspect, depths.Line)) &&
             ok;
    const auto z = static_cast<float>(depths.Band);
    for (const GridBandSpan& b : marks.Bands) {
        const auto from = static_cast<float>(b.From), to = static_cast<float>(b.To);
        const auto a = static_cast<float>(aspect);
        const Point3 x_band[] = {{from, a, z}, {from, 0, z}, {to, 0, z}, {to, a, z}};
        const Point3 y_band[] = {
            {0, from * a, z}, {1, from * a, z}, {1, to * a, z}, {0, to * a, z}};
        ok = s.InsertPolygon(across ? x_band : y_band).key() != kNoKey && ok;
    }
    return ok;
}

GraSegment OpenGridNode(const GraSegment& parent, int element, const GridNode& node) {
    const GraSegment s = GraSegment::OpenChild(parent, ElementName(element, -1, -1));
    ApplyLineStyle(s, node.Line);
    ApplyFaceStyle(s, node.Face);
    return s;
}

}  // namespace

double AxisLabelRow::BandHeight(double gap_units) const {
    if (!Shown()) return 0;
    return Overlap == LabelOverlap::Stagger ? 2 * LargestHeight + gap_units : LargestHeight;
}

bool BuildValueAxisLabels(const GraSegment& graph, int element, const AxisLevel* level,
                          const AxisScale& scale, bool measurable, AxisLabelRow& row) {
    row = AxisLabelRow{};
    if (!level || !level->Label.Shown.First.Shown()) return true;
    const AxisLabelPart* part = &level->Label;
    const ValueLabelSettings settings = ValueLabelSettingsOf(*part, &level->Tick);
    const std::vector<AxisLabel> labels = MakeValueLabels(scale, settings);
    std::vector<std::string> texts;
    for (const AxisLabel& l : labels) {
        texts.push_back(l.Text);
        row.Fractions.push_back(l.Fraction);
    }
    row.RightJustified = settings.RightJustified;
    row.Overlap = settings.Overlap;
    return MeasureRow(graph, element, *part, texts, measurable, row);
}

bool BuildPeriodAxisLabels(const GraSegment& graph, const AxisLabelPart& part, const TimeAxis& axis,
                           const GraFrequency& label_frequency, const GraFrequency& data_frequency,
                           std::int32_t placement, bool measurable, AxisLabelRow& row) {
    row = AxisLabelRow{};
    if (!part.Shown.First.Shown()) return true;
    const PeriodLabels labels = MakePeriodLabels(part, axis, label_frequency, data_frequency);
    row.Fractions = PeriodLabelFractions(axis, labels, placement == 2);
    std::vector<std::string> texts(
        labels.Texts.begin(),
        labels.Texts.begin() + static_cast<std::ptrdiff_t>(row.Fractions.size()));
    row.Periods = true;
    row.StartOnTick = placement == 0;
    const std::int32_t overlap = part.Overlap.Effective();
    row.Overlap =
        overlap >= 0 && overlap <= 2 ? static_cast<LabelOverlap>(overlap) : LabelOverlap::Off;
    return MeasureRow(graph, kElementAxisXBottomLabel, part, texts, measurable, row);
}

bool PlaceVerticalLabels(AxisLabelRow& row, double row_x, bool left, double aspect, double unit) {
    bool ok = true;
    for (std::size_t k = 0; k < row.Blocks.size(); ++k) {
        const double p = row.Fractions[k];
        if (!(p >= 0 && p <= 1)) continue;
        GraTextBlock& block = row.Blocks[k];
        const double x = left ? row_x - block.boxWidth * unit : row_x;
        const double y = p * aspect - block.boxHeight * unit / 2;
        ok = Place(block, row.LabelSegments[k], x, y, unit, row.RightJustified ? 2 : 0, 0) && ok;
    }
    return ok;
}

bool PlaceHorizontalLabels(AxisLabelRow& row, double row_y, double unit, double gap) {
    const double second = row.Blocks.size() >= 2 ? row.Blocks[1].boxHeight * unit : 0;
    const std::vector<double> lifts = StaggerLifts(row.Blocks.size(), row.Overlap, second, gap);
    bool ok = true;
    for (std::size_t k = 0; k < row.Blocks.size(); ++k) {
        const double p = row.Fractions[k];
        if (!(p >= 0 && p <= 1)) continue;
        GraTextBlock& block = row.Blocks[k];
        const double y = row_y + lifts[k];
        if (row.Periods)
            // Centred on its place (anchored there), or starting at it.
            ok = Place(block, row.LabelSegments[k], p, y, unit, row.StartOnTick ? 0 : 1, 1) && ok;
        else
            ok = Place(block, row.LabelSegments[k], p - block.boxWidth * unit / 2, y, unit, 0, 0) &&
                 ok;
    }
    return ok;
}

bool DrawGrids(const GraSegment& graph, const GraSpec& spec, std::int32_t axes,
               std::span<const double> left, std::span<const double> right,
               const std::vector<double>* x_values, const TimeAxis& time,
               const GraFrequency& tick_frequency, double aspect) {
    const GridSpec& g = spec.Grid;
    if (!g.Grid.Shown.First.Shown()) return true;
    const GraSegment grid = OpenGridNode(graph, kElementGrid, g.Grid);
    grid.SetVisibility("edges", false);
    bool ok = true;
    const auto depths = [](const GridNode& node, const InheritInt& further,
                           const AxisLevel& level) {
        return GridDepthsOf(further.Effective() == 1 && level.DepthChoice.Effective() == 1,
                            node.Layer.Effective() > 0);
    };
    const auto bands = [](const GridNode& node) { return node.Face.Visible.Effective() != 0; };
    const auto own = [](const AxisLevel& level) { return level.Tick.OwnValues.Effective() != 0; };
    if (g.X.Shown.First.Shown()) {
        const GraSegment x = OpenGridNode(grid, kElementGridX, g.X);
        if (g.XBottom.Shown.First.Shown() && (axes & kBottomX) != 0) {
            const GraSegment s = OpenGridNode(x, kElementGridXBottom, g.XBottom);
            const GridDepths d = depths(g.XBottom, g.XFurther, spec.Axes.X);
            const std::int32_t phase = g.XBottom.BandPhase.Effective();
            const GridMarks marks =
                x_values
                    ? ValueGridMarks(*x_values, own(spec.Axes.XBottom), bands(g.XBottom), phase)
                    : TimeGridMarks(time, tick_frequency, bands(g.XBottom), phase);
            ok = InsertGrid(s, marks, true, aspect, d) && ok;
        }
    }
    if (g.Y.Shown.First.Shown()) {
        const GraSegment y = OpenGridNode(grid, kElementGridY, g.Y);
        for (const auto& [node, element, bit, fractions, level] :
             {std::tuple{&g.YLeft, kElementGridYLeft, kLeftY, left, &spec.Axes.YLeft},
              std::tuple{&g.YRight, kElementGridYRight, kRightY, right, &spec.Axes.YRight}}) {
            if (!node->Shown.First.Shown() || (axes & bit) == 0) continue;
            const GraSegment s = OpenGridNode(y, element, *node);
            const GridMarks marks =
                ValueGridMarks(fractions, own(*level), bands(*node), node->BandPhase.Effective());
            ok = InsertGrid(s, marks, false, aspect, depths(*node, g.YFurther, spec.Axes.Y)) && ok;
        }
    }
    return ok;
}

bool DrawAxisBorders(const GraSegment& graph, const GraSpec& spec, std::int32_t axes,
                     double aspect) {
    const AxesSpec& a = spec.Axes;
    const struct {
        int Element;
        std::int32_t Bit;
        const AxisLevel* Own;
        const AxisLevel* Partner;
        double X1, Y1, X2, Y2;
    } borders[] = {
        {kElementAxisXBottomBorder, kBottomX, &a.XBottom, &a.XTop, 0, 0, 1, 0},
        {kElementAxisXTopBorder, kTopX, &a.XTop, &a.XBottom, 0, aspect, 1, aspect},
        {kElementAxisYLeftBorder, kLeftY, &a.YLeft, &a.YRight, 0, aspect, 0, 0},
        {kElementAxisYRightBorder, kRightY, &a.YRight, &a.YLeft, 1, aspect, 1, 0},
    };
    bool ok = true;
    for (const auto& b : borders) {
        const std::int32_t mode = b.Own->Mode.Effective();
        const bool used = (axes & b.Bit) != 0;
        if (!used && mode == 0) continue;
        // An unused axis of Mode 3 stands for the other side, so it borrows its border.
        const AxisLevel& style = used || mode != 3 ? *b.Own : *b.Partner;
        if (!style.Border.Shown.First.Shown()) continue;
        const GraSegment s = GraSegment::OpenChild(graph, ElementName(b.Element, -1, -1));
        ApplyLineStyle(s, style.Border.Line);
        ok = Line(s, b.X1, b.Y1, b.X2, b.Y2, 0) && ok;
    }
    return ok;
}

}  // namespace quorin::graph
