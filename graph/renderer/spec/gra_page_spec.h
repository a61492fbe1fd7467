// A page of several graphs as a batch page request describes it: the page's own styles and
// headings, and the graphs, each with its specification and its place on the page. The page
// owns its graphs; a heading's style inherits from the page's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/renderer/base/gra_string.h"
#include "graph/renderer/spec/gra_spec.h"
#include "graph/renderer/spec/gra_style.h"

namespace quorin::graph {

struct GraPageGraph {
    GraSpec Spec;
    std::int32_t WindowGiven = 0;
    // Placement codes: Horizontal 0 whole width, 1 left half, 2 right half, 3 left, 4 middle,
    // 5 right third; Vertical the same with top, bottom and middle.
    std::int32_t Vertical = 0;
    std::int32_t Horizontal = 0;
    // The window in fractions of the page.
    float Left = 0, Top = 0, Right = 1, Bottom = 1;
};

struct GraPageHeading {
    GraString Text;
    TextStyle Style;
};

struct GraPageSpec {
    LineStyle Line = RootStyle<LineStyle>();
    EdgeStyle Edge = RootStyle<EdgeStyle>();
    FaceStyle Face = RootStyle<FaceStyle>();
    TextStyle Text = RootStyle<TextStyle>();
    ShownPair Shown;
    GraString Caption;
    float Margin = 2.0f;  // percent of the page height
    std::int32_t Reserved = 0;
    std::vector<std::unique_ptr<GraPageGraph>> Graphs;
    // The heading block and its three lines, drawn as the main heading, the line under it and
    // the page's footnote.
    EdgeStyle HeadingEdge = ChildStyle(Edge);
    FaceStyle HeadingFace = ChildStyle(Face);
    TextStyle HeadingText = ChildStyle(Text);
    ShownPair HeadingShown = ShownPair::Child(Shown);
    GraPageHeading Header{GraString(), ChildStyle(HeadingText)};
    GraPageHeading Subheader{GraString(), ChildStyle(HeadingText)};
    GraPageHeading Footer{GraString(), ChildStyle(HeadingText)};

    GraPageSpec() = default;
    GraPageSpec(const GraPageSpec&) = delete;
    GraPageSpec& operator=(const GraPageSpec&) = delete;
};

}  // namespace quorin::graph
