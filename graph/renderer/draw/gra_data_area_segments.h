// The data area's segment tree, made before anything is drawn: "dataarea" with the data area's
// styles, "crossing" under it, and for each shown group i (hidden groups keep their index)
// group_i with its definition's group styles, "groupplot" and "groupannotation" with its
// default plot and note styles, plot_i_j for each shown plot j (counted over shown plots only)
// with the plot's styles, "shading" under the plot that bounds the shaded area, and
// annotation_i_j when the plot's notes are drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

struct PlotSegments {
    const PlotSpec* Plot = nullptr;
    const PlotStyle* Style = nullptr;
    GraSegment Segment{kNoKey};
    GraSegment Shading{kNoKey};     // kNoKey unless this plot bounds the shaded area
    GraSegment Annotation{kNoKey};  // kNoKey unless its notes are drawn
};

struct GroupSegments {
    std::int32_t Index = 0;  // place in the group list, hidden groups counted
    const GroupSpec* Group = nullptr;
    const GroupDefinition* Definition = nullptr;
    GraSegment Segment{kNoKey};
    GraSegment GroupPlot{kNoKey};
    GraSegment GroupAnnotation{kNoKey};
    std::vector<PlotSegments> Plots;  // shown plots, in order
};

struct DataAreaSegments {
    GraSegment DataArea{kNoKey};
    GraSegment Crossing{kNoKey};  // kNoKey unless the crossing is shown and a Y axis is in use
    std::vector<GroupSegments> Groups;
};

// The tree under `graph`. A group whose definition is missing is left out (it has nothing to
// draw with).
DataAreaSegments BuildDataAreaSegments(const GraSegment& graph, const GraSpec& spec);

}  // namespace quorin::graph
