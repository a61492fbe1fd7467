/*
 * Opens and styles the segments that the data area's contents are later drawn into, and returns
 * them with pointers to the specs they came from. The walk goes from the data area to its groups
 * and then to their plots, opening each parent before its children because a child is named under
 * its parent's segment. The result borrows groups, plots, definitions and styles from the spec, so
 * the spec must outlive it and keep those objects in place.
 */
#include "graph/renderer/draw/gra_data_area_segments.h"

#include <string>

#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"

namespace quorin::graph {

DataAreaSegments BuildDataAreaSegments(const GraSegment& graph, const GraSpec& spec) {
    DataAreaSegments tree;
    const DataAreaSpec& area = spec.DataArea;
    tree.DataArea = GraSegment::OpenChild(graph, ElementName(kElementDataArea, -1, -1));
    ApplyLineStyle(tree.DataArea, area.Line);
    ApplyEdgeStyle(tree.DataArea, area.Edge);
    ApplyFaceStyle(tree.DataArea, area.Face);
    ApplyTextStyle(tree.DataArea, area.Text);

    // Either of the two bits is enough for the crossing line.
    const std::int32_t y_axes = spec.AxesInUse() & (4 | 8);
    if (spec.Crossing.Shown.First.Shown() && y_axes != 0) {
        tree.Crossing = GraSegment::OpenChild(tree.DataArea, ElementName(kElementCrossing, -1, -1));
        ApplyLineStyle(tree.Crossing, spec.Crossing.Line);
    }

    // The data area's own table replaces the spec's as a whole: a name missing from it is not
    // looked up in the other one.
    const GroupDefinitionTable& table =
        area.Definitions ? *area.Definitions : spec.GroupDefinitions;
    for (std::size_t gi = 0; gi < area.Groups.size(); ++gi) {
        const GroupSpec& group = *area.Groups[gi];
        if (!group.Shown.First.Shown()) continue;
        const GroupDefinition* definition = table.Find(std::string(group.Definition.View()));
        if (!definition) continue;
        GroupSegments g;
        // Taken from the list position, not from tree.Groups.size(), so skipped groups leave a gap
        // in the numbering: with group 0 hidden, the first entry has Index 1.
        g.Index = static_cast<std::int32_t>(gi);
        g.Group = &group;
        g.Definition = definition;
        g.Segment = GraSegment::OpenChild(tree.DataArea, ElementName(kElementGroup, g.Index, -1));
        ApplyLineStyle(g.Segment, definition->GroupLine);
        ApplyEdgeStyle(g.Segment, definition->GroupEdge);
        ApplyFaceStyle(g.Segment, definition->GroupFace);
        ApplyTextStyle(g.Segment, definition->GroupText);
        // Read from the definition once and applied both to the group's default markers and to
        // each plot's own.
        const bool marker_follows_line = definition->MarkerOwnColour == 0;
        const PlotStyle& defaults = definition->DefaultPlotStyle;
        g.GroupPlot = GraSegment::OpenChild(g.Segment, ElementName(kElementGroupPlot, -1, -1));
        ApplyLineStyle(g.GroupPlot, defaults.Line);
        ApplyEdgeStyle(g.GroupPlot, defaults.Edge);
        ApplyFaceStyle(g.GroupPlot, defaults.Face);
        ApplyMarkerStyle(g.GroupPlot, defaults.Marker, defaults.Line, marker_follows_line);
        g.GroupAnnotation =
            GraSegment::OpenChild(g.Segment, ElementName(kElementGroupAnnotation, -1, -1));
        ApplyEdgeStyle(g.GroupAnnotation, defaults.NoteEdge);
        ApplyFaceStyle(g.GroupAnnotation, defaults.NoteFace);
        ApplyTextStyle(g.GroupAnnotation, defaults.NoteText);

        std::int32_t j = 0;
        for (const auto& plot : group.Plots) {
            if (!plot->Shown.First.Shown()) continue;
            PlotSegments p;
            p.Plot = plot.get();
            // May be null. The plot then still gets its segment and its number, but no styles of
            // its own and no annotation segment.
            p.Style = StyleOfPlot(table, group, *plot);
            p.Segment = GraSegment::OpenChild(g.GroupPlot, ElementName(kElementPlot, g.Index, j));
            if (p.Style) {
                ApplyLineStyle(p.Segment, p.Style->Line);
                ApplyEdgeStyle(p.Segment, p.Style->Edge);
                ApplyFaceStyle(p.Segment, p.Style->Face);
                ApplyMarkerStyle(p.Segment, p.Style->Marker, p.Style->Line, marker_follows_line);
            }
            // ShadingGroup is compared with the list index, hidden groups included, while
            // ShadingPlot is compared with the count of shown plots. Hiding an earlier plot
            // therefore shifts which plot ShadingPlot means.
            if (area.Shading != 0 && area.ShadingGroup == g.Index && area.ShadingPlot == j) {
                p.Shading = GraSegment::OpenChild(p.Segment, ElementName(kElementShading, -1, -1));
                p.Shading.SetVisibility("edges", false);
                p.Shading.SetFacePattern(area.ShadingPattern);
            }
            if (p.Style && p.Style->NoteDrawn.Effective() != 0) {
                p.Annotation = GraSegment::OpenChild(g.GroupAnnotation,
                                                     ElementName(kElementAnnotation, g.Index, j));
                ApplyEdgeStyle(p.Annotation, p.Style->NoteEdge);
                ApplyFaceStyle(p.Annotation, p.Style->NoteFace);
                ApplyTextStyle(p.Annotation, p.Style->NoteText);
            }
            g.Plots.push_back(std::move(p));
            // Reached only for shown plots, which keeps j equal to the plot's place in g.Plots.
            ++j;
        }
        tree.Groups.push_back(std::move(g));
    }
    return tree;
}

}  // namespace quorin::graph
