// The data area's segment tree: hidden groups keep their index, plots are numbered over the
// shown ones, shading and note segments where asked, the crossing only when shown.
#include "graph/renderer/draw/gra_data_area_segments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/spec/gra_elements.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheKit;

// Appends a group with one plot per expression, each inserted at the current end so that list
// order follows argument order. The reference returned points into the spec, which lets a test
// hide the group or its plots afterwards.
GroupSpec& AddGroup(GraSpec& spec, const char* definition, std::vector<const char*> plots) {
    GroupSpec& group = spec.DataArea.InsertNewGroup(static_cast<int>(spec.DataArea.Groups.size()));
    group.Definition = definition;
    for (const char* expression : plots)
        group.InsertNewPlot(static_cast<int>(group.Plots.size())).Expression = expression;
    return group;
}

// Pins the kind names as text, since they serve as parts of segment paths: "dataarea" appears
// again in the full names checked by the tree test.
TEST(GraDataAreaSegments, ElementKindsNameTheirSegments) {
    EXPECT_EQ(ElementKindName(kElementTitleMain), "titlemain");
    EXPECT_EQ(ElementKindName(kElementTitleSubtitle), "titlesubtitle");
    EXPECT_EQ(ElementKindName(kElementTitleFootnote), "titlefootnote");
    EXPECT_EQ(ElementKindName(kElementBackground), "background");
    EXPECT_EQ(ElementKindName(kElementCrossing), "crossing");
    EXPECT_EQ(ElementKindName(kElementDataArea), "dataarea");
    EXPECT_EQ(ElementKindName(kElementShading), "shading");
}

TEST(GraDataAreaSegments, TreeOfShownGroupsAndPlots) {
    ShutDownKit();
    StartKit();
    {
        // The inner scope destroys the page and the session before the kit is shut down below.
        GraSession session;
        GraPage page(session);
        GraSpec spec;
        GroupDefinition& lines = spec.GroupDefinitions.Lookup("lines");
        for (int k = 0; k < 3; ++k)
            lines.AddPlotStyle();
        // Only the third style draws notes. "D" is third in the list but second among the shown
        // plots, so its annotation proves that styles are matched by list position, hidden plots
        // counted.
        lines.PlotStyles[2]->NoteDrawn.Set(1);
        AddGroup(spec, "lines", {"A"}).Shown.First.On = 0;
        GroupSpec& shown = AddGroup(spec, "lines", {"B", "C", "D"});
        shown.Plots[1]->Shown.First.On = 0;
        // No definition has this name, so the group is dropped although it is shown; with the
        // hidden first group, one of three remains.
        AddGroup(spec, "nosuch", {"E"});
        spec.DataArea.Shading = 1;
        // Group 1 is a list index and plot 1 a place among shown plots, which together mean "D".
        spec.DataArea.ShadingGroup = 1;
        spec.DataArea.ShadingPlot = 1;

        const GraSegment graph = GraSegment::OpenChild(GraSegment(page.ContentKey), "graph");
        const DataAreaSegments tree = BuildDataAreaSegments(graph, spec);
        ASSERT_EQ(tree.Groups.size(), 1u);
        const GroupSegments& g = tree.Groups[0];
        EXPECT_EQ(g.Index, 1);
        EXPECT_EQ(g.Segment.FullName(), graph.FullName() + "/dataarea/group_1");
        ASSERT_EQ(g.Plots.size(), 2u);
        // The hidden plot takes no number: "D" is plot_1_1, bounds the shading and has notes.
        EXPECT_EQ(g.Plots[1].Plot->Expression.View(), "D");
        EXPECT_EQ(g.Plots[1].Segment.FullName(),
                  graph.FullName() + "/dataarea/group_1/groupplot/plot_1_1");
        EXPECT_NE(g.Plots[1].Shading.key(), kNoKey);
        EXPECT_EQ(g.Plots[0].Shading.key(), kNoKey);
        EXPECT_EQ(g.Plots[1].Annotation.FullName(),
                  graph.FullName() + "/dataarea/group_1/groupannotation/annotation_1_1");
        EXPECT_EQ(g.Plots[0].Annotation.key(), kNoKey);
        EXPECT_NE(tree.Crossing.key(), kNoKey);

        // Built again under a sibling segment, so the second tree shares no path with the first
        // and the missing key can only come from the hidden crossing.
        spec.Crossing.Shown.First.On = 0;
        const GraSegment other = GraSegment::OpenChild(GraSegment(page.ContentKey), "other");
        EXPECT_EQ(BuildDataAreaSegments(other, spec).Crossing.key(), kNoKey);
    }
    ShutDownKit();
}

}  // namespace
}  // namespace quorin::graph
