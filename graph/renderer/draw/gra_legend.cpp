/*
 * Builds the legend in two steps that share a GraLegend. LayoutLegend opens the segments, measures
 * the captions and settles columns and rows without needing a frame; PlaceLegend then scales that
 * shape by the frame and inserts the box, icons and captions, so layout has to run first.
 * LegendColumns and ShapeLegend between them hold the arithmetic of the grid, and PlaceLegend
 * steps through it with the same gaps, so a change to the spacing in one must be made in the
 * others.
 */
#include "graph/renderer/draw/gra_legend.h"

#include <algorithm>
#include <string>

#include "graph/renderer/device/gra_text.h"
#include "graph/renderer/draw/gra_bars.h"
#include "graph/renderer/draw/gra_data_area_segments.h"
#include "graph/renderer/draw/gra_line_plot.h"
#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"

namespace quorin::graph {
namespace {

// When the data area carries its own table, that one alone is searched: a name found only in the
// spec's table then counts as undefined.
const GroupDefinitionTable& DefinitionsOf(const GraSpec& spec) {
    return spec.DataArea.Definitions ? *spec.DataArea.Definitions : spec.GroupDefinitions;
}

// The bar kind counts only for bar groups; a line group whose definition holds the same code still
// lists all its plots.
bool Overclipped(const GroupDefinition& d) {
    return d.Lines == 0 && d.BarKind == static_cast<std::int32_t>(BarKind::Overclipped);
}

// Entries the legend will have: shown plots of shown groups with a definition, an
// "Overclipped" bar group's first one only.
std::size_t CountEntries(const GraSpec& spec) {
    std::size_t count = 0;
    for (const auto& group : spec.DataArea.Groups) {
        if (!group->Shown.First.Shown()) continue;
        const GroupDefinition* d = DefinitionsOf(spec).Find(std::string(group->Definition.View()));
        if (!d) continue;
        std::size_t shown = 0;
        for (const auto& plot : group->Plots)
            if (plot->Shown.First.Shown()) ++shown;
        // Three shown plots of an Overclipped group count as one, and none shown as zero.
        count += Overclipped(*d) ? std::min<std::size_t>(shown, 1) : shown;
    }
    return count;
}

// The entry's text colour: the legend's own, else the plot's line colour for a line icon,
// else its face colour (or contrast colour when the face is patterned).
std::uint32_t CaptionColour(const GraSpec& spec, const PlotStyle& style, bool line_icon) {
    if (spec.Legend.OwnTextColour.Effective() != 0)
        return static_cast<std::uint32_t>(spec.Legend.Text.Colour.Effective());
    if (line_icon) return static_cast<std::uint32_t>(style.Line.Colour.Effective());
    return static_cast<std::uint32_t>(style.Face.Pattern.Effective() == 0
                                          ? style.Face.Colour.Effective()
                                          : style.Face.ContrastColour.Effective());
}

Point3 At(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

}  // namespace

std::int32_t LegendColumns(std::span<const double> widths, bool switch_on, std::int32_t asked,
                           double area_width, double icon_width) {
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(widths.size(), static_cast<std::size_t>(INT32_MAX)));
    // Returning here also keeps the clamp below valid, as its upper bound would be under 1 for an
    // empty list.
    if (count <= 1) return 1;
    // A column count from a file is held to the entries: a column with nothing in it has no
    // width to keep.
    if (switch_on) return std::clamp(asked, 1, count);
    // Entries are paired by index: widths 0.2, 0.1, 0.15 and 0.25 give pairs of 0.3 and 0.4, so
    // 0.4 is what two columns are tested with.
    double widest_pair = 0;
    for (std::size_t i = 0; i + 1 < widths.size(); i += 2)
        widest_pair = std::max(widest_pair, widths[i] + widths[i + 1]);
    // The same sum as ShapeLegend's width for two columns: one leading gap, then an icon and two
    // gaps per column besides the captions.
    return area_width >= 2 * (icon_width + 2 * kLegendGap) + widest_pair + kLegendGap ? 2 : 1;
}

LegendShape ShapeLegend(std::span<const double> widths, double first_height, std::int32_t columns,
                        bool reverse, double icon_width) {
    LegendShape shape;
    const std::size_t count = widths.size();
    // Leaves before the clamp and the row count, since count - 1 would wrap round at zero.
    if (count == 0) return shape;
    shape.Columns = std::clamp<std::int32_t>(columns, 1, static_cast<std::int32_t>(count));
    const auto c = static_cast<std::size_t>(shape.Columns);
    // Division rounded up: 5 entries in 2 columns give (5 - 1) / 2 + 1 = 3 rows.
    shape.Rows = static_cast<std::int32_t>((count - 1) / c + 1);
    shape.ColumnWidths.assign(c, 0.0);
    for (std::size_t index = 0; index < count; ++index) {
        // Slots fill row by row and hold entry indices. Reversed, three entries fill the slots as
        // 2, 1, 0, and the column widths follow that order because they are taken by slot, not by
        // entry.
        const std::size_t entry = reverse ? count - index - 1 : index;
        shape.Slots.push_back(entry);
        double& w = shape.ColumnWidths[index % c];
        w = std::max(w, widths[entry]);
    }
    shape.Width = kLegendGap;
    for (const double w : shape.ColumnWidths)
        shape.Width += w + icon_width + 2 * kLegendGap;
    // Every row gets the first entry's height. Three rows take three heights and four row gaps:
    // two between the rows, one above and one below.
    shape.Height = (shape.Rows - 1) * kLegendRowGap + shape.Rows * first_height + 2 * kLegendRowGap;
    return shape;
}

bool LayoutLegend(const GraSegment& graph, const GraSpec& spec, bool measurable, double across,
                  double down, double area_width, GraLegend& legend) {
    // Clears any earlier layout, so the early return below leaves an empty legend rather than a
    // stale one.
    legend = GraLegend{};
    const LegendSpec& l = spec.Legend;
    if (!l.Shown.First.Shown() || CountEntries(spec) == 0) return true;
    legend.Segment = GraSegment::OpenChild(graph, ElementName(kElementLegend, -1, -1));
    ApplyTextStyle(legend.Segment, l.Text);
    legend.Box = GraSegment::OpenChild(legend.Segment, "_box");
    ApplyEdgeStyle(legend.Box, l.Edge);
    ApplyFaceStyle(legend.Box, l.Face);
    legend.OwnPlacement = l.OwnPlacement.Effective() != 0;

    // The entries' segments mirror the data area's, so that they carry the plots' styles.
    const DataAreaSegments tree = BuildDataAreaSegments(legend.Segment, spec);
    bool ok = true;
    std::vector<double> widths;
    for (const GroupSegments& g : tree.Groups) {
        const GroupDefinition& d = *g.Definition;
        // Shaded areas get a filled icon like bars, although their group is one of lines.
        const bool line_icon = d.Lines != 0 && d.ShadedAreas == 0;
        const auto kind = static_cast<PlotKind>(d.PlotKind);
        for (std::size_t j = 0; j < g.Plots.size(); ++j) {
            if (j > 0 && Overclipped(d)) break;
            const PlotSegments& p = g.Plots[j];
            LegendEntry& e = legend.Entries.emplace_back();
            e.Segment = p.Segment;
            e.LineIcon = line_icon;
            e.Marker = kind == PlotKind::Point || (kind == PlotKind::Connected && d.Marked != 0);
            // Takes effect only together with Marker: the icon's line is then cut around the
            // marker.
            e.Broken = kind == PlotKind::Connected;
            if (p.Style) {
                // The cap is set on the legend's own segment, so the plot in the data area keeps
                // its marker size.
                if (p.Style->Marker.Size.Effective() > kLegendMarkerMost)
                    e.Segment.SetMarkerSize(kLegendMarkerMost);
                SetTextColor(e.Segment, CaptionColour(spec, *p.Style, line_icon));
            }
            const std::string caption(p.Plot->Caption.Length() > 0 ? p.Plot->Caption.View()
                                                                   : p.Plot->Expression.View());
            const GraSegment text = GraSegment::OpenChild(e.Segment, "caption");
            const bool laid_out = layoutTextBlock(e.Caption, caption, text, false, true,
                                                  static_cast<float>(kLegendGap), kTextLineSpacing);
            // A caption that cannot be laid out is a failure only on a page that can measure. The
            // loop goes on either way, so that every entry gets its width.
            ok = (laid_out || !measurable) && ok;
            // Pushed once per entry, so widths and Entries share their indices; ShapeLegend's
            // slots depend on that.
            widths.push_back(e.Caption.boxWidth * across);
        }
    }
    // The icon size is a percentage: 5 becomes 0.05.
    legend.IconWidth = l.IconSize.Effective() * 0.01;
    legend.FirstHeight =
        legend.Entries.empty() ? 0 : legend.Entries.front().Caption.boxHeight * down;
    const std::int32_t columns =
        LegendColumns(widths, l.Columns.Effective() != 0, l.ColumnCount.Effective(), area_width,
                      legend.IconWidth);
    legend.Shape = ShapeLegend(widths, legend.FirstHeight, columns, l.Reverse.Effective() != 0,
                               legend.IconWidth);
    return ok;
}

bool PlaceLegend(GraLegend& legend, const GraSpec& spec, const GraphFrame& frame, double top,
                 double unit, PageElementTable* elements) {
    if (!legend.Shown()) return true;
    const LegendSpec& l = spec.Legend;
    const double h = frame.HScale, v = frame.VScale;
    const double w = legend.Shape.Width * h;
    Box box;
    if (legend.OwnPlacement) {
        const FramePoint& point = l.Placement.Point;
        // Held to the three coordinate systems before the cast, so a stray kind from the spec
        // still names one of them.
        const std::int32_t kind = std::clamp(l.Placement.Kind, 0, 2);
        const GraphFraction at =
            PlacementPoint(frame, static_cast<FrillCoordinates>(kind), point.X, point.Y);
        box = AnchoredBox(frame, legend.Shape.Width, legend.Shape.Height, at.X, at.Y, point.Value1);
    } else {
        // The data area runs from 0 to 1 across. A legend 0.4 wide starts at 0.3 when centred, at
        // 0.6 when set right and at 0 otherwise.
        switch (l.Justification.Effective()) {
            case 1:
                box.Left = 0.5 - w / 2;
                break;
            case 2:
                box.Left = 1 - w;
                break;
            default:
                box.Left = 0;
                break;
        }
        box.Right = box.Left + w;
        box.Top = top;
        box.Bottom = top - legend.Shape.Height * v;
    }
    bool ok = true;
    const double z = kLegendDepth;
    // The box lies 0.01 away from the depth of the icons and captions, so that they do not share a
    // plane.
    const Point3 corners[] = {At(box.Left, box.Bottom, z + 0.01),
                              At(box.Right, box.Bottom, z + 0.01), At(box.Right, box.Top, z + 0.01),
                              At(box.Left, box.Top, z + 0.01)};
    // The insert stands before `ok` here and below, so an earlier failure does not stop the rest
    // from being drawn.
    ok = legend.Box.InsertPolygon(corners).key() != kNoKey && ok;
    if (elements)
        elements->RegisterElement(legend.Segment.key(),
                                  static_cast<std::int32_t>(ElementShape::Box), 1,
                                  {static_cast<float>(box.Left), static_cast<float>(box.Top),
                                   static_cast<float>(box.Right), static_cast<float>(box.Bottom)},
                                  true);

    // One row's height and its gap; starting a full pitch under the top leaves the upper margin
    // that ShapeLegend counted.
    const double pitch = (legend.FirstHeight + kLegendRowGap) * v;
    const double icon_height = l.Text.Size.Effective() * v * 0.01;
    const auto columns = static_cast<std::size_t>(legend.Shape.Columns);
    double row_bottom = box.Top - pitch;
    for (std::size_t r = 0; r < static_cast<std::size_t>(legend.Shape.Rows); ++r) {
        double column_left = box.Left;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t slot = r * columns + c;
            // The last row may be short: 5 entries in 2 columns leave slot 5 empty.
            if (slot >= legend.Shape.Slots.size()) break;
            LegendEntry& e = legend.Entries[legend.Shape.Slots[slot]];
            const double x0 = column_left + kLegendGap * h;
            const double x1 = x0 + legend.IconWidth * h;
            const double middle = (x0 + x1) / 2;
            const double centre = row_bottom + icon_height / 2;
            if (e.LineIcon && e.Marker) {
                ok = e.Segment.InsertMarker(At(middle, centre, z)).key() != kNoKey && ok;
                if (e.Broken) {
                    const auto extent = e.Segment.MarkerExtent();
                    // The line stops this far from the marker's middle on either side. When no
                    // extent is known the reach is 0 and the two halves meet.
                    const double reach = 0.6 * (extent ? extent->first : 0);
                    ok = e.Segment.InsertLine(At(x0, centre, z), At(middle - reach, centre, z))
                                 .key() != kNoKey &&
                         ok;
                    ok = e.Segment.InsertLine(At(middle + reach, centre, z), At(x1, centre, z))
                                 .key() != kNoKey &&
                         ok;
                }
            } else if (e.LineIcon) {
                ok = e.Segment.InsertLine(At(x0, centre, z), At(x1, centre, z)).key() != kNoKey &&
                     ok;
            } else {
                const Point3 icon[] = {At(x0, row_bottom, z), At(x1, row_bottom, z),
                                       At(x1, row_bottom + icon_height, z),
                                       At(x0, row_bottom + icon_height, z)};
                ok = e.Segment.InsertPolygon(icon).key() != kNoKey && ok;
            }
            GraTextPlacement place;
            // The same child name under which LayoutLegend laid out this caption.
            place.segment = GraSegment::OpenChild(e.Segment, "caption");
            place.scaleX = static_cast<float>(unit);
            place.scaleY = static_cast<float>(unit);
            place.x = static_cast<float>(x0 + (legend.IconWidth + kLegendGap) * h);
            place.y = static_cast<float>(row_bottom);
            place.depth = static_cast<float>(z);
            ok = drawTextBlock(e.Caption, place) && ok;
            // The caption's left edge plus its column's width, not its own, keeps the columns
            // aligned. Each step adds up to an icon, two gaps and the column width, as in
            // ShapeLegend.
            column_left = place.x + legend.Shape.ColumnWidths[c] * h;
        }
        row_bottom -= pitch;
    }
    return ok;
}

}  // namespace quorin::graph
