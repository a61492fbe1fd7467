// The frills on a graph: messages (a text, boxed when its edge or face shows, with a shadow and
// an arrow to a point), boxes with a text inside, ovals and lines. Each stands in one of three
// coordinate systems: fractions of the graph, fractions of the data area, or data values (a
// date or X value across, a value of the Y axis in use up). Texts are measured before the
// frame is made and everything is placed once it is known; messages register as boxes that
// move, boxes as boxes that also size, lines as lines.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graph/renderer/device/gra_element_table.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/layout/gra_frame.h"
#include "graph/renderer/layout/gra_time_axis.h"
#include "graph/renderer/spec/gra_spec.h"
#include "graph/renderer/text/gra_text_block.h"

namespace quorin::graph {

inline constexpr float kFrillMessageMargin = 0.009f;
inline constexpr float kFrillBoxMargin = 0.03f;

// What a frill's points are mapped through: the frame, and for data values the X axis (a time
// axis, or the X scale of an XY graph) and the Y scale in use.
struct FrillAxes {
    const GraphFrame* Frame = nullptr;
    const TimeAxis* Time = nullptr;     // a time graph
    const AxisScale* XScale = nullptr;  // an XY graph
    const AxisScale* YScale = nullptr;
};

// A point in data-area units; a coordinate of a data point that is not set is empty.
struct FrillCoordinate {
    std::optional<double> X, Y;
};
FrillCoordinate MapFrillPoint(const FrillAxes& axes, std::int32_t system, const FramePoint& point);

// An anchor: an unset data point counts as the graph's top-left corner.
GraphFraction FrillAnchor(const FrillAxes& axes, const PlacementRecord& place);

struct FrillCorners {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double Depth = 0;
};
// The two corners in data-area units: an unset coordinate takes the other corner's, and
// unset in both spans the data area. The depth by the layer setting.
FrillCorners FrillRectangle(const FrillAxes& axes, const RectangleRecord& rectangle,
                            std::int32_t layer);

// The depth of a frill of that layer setting.
double FrillDepth(std::int32_t layer);

// The lower-left corner of a message box of W x H whose `alignment` point (0 top-left ... 7
// bottom-right, 8 centre) lies at the anchor.
GraphFraction MessageCorner(double ax, double ay, double w, double h, std::int32_t alignment);
// The point of a message box at `alignment`, where its arrow starts.
GraphFraction ArrowStart(double x, double y, double w, double h, std::int32_t alignment);

struct OvalShape {
    double CX = 0, CY = 0, HalfWidth = 0, HalfHeight = 0;
};
OvalShape OvalOf(const FrillCorners& c);

// The texts measured in the first pass, one per shown message and box, in list order.
struct PlacedFrillText {
    std::int32_t Index = 0;
    GraSegment Segment{kNoKey};
    GraTextBlock Block;
};
struct GraFrills {
    GraSegment Segment{kNoKey};
    std::vector<PlacedFrillText> Messages;
    std::vector<PlacedFrillText> Boxes;
};

// First pass; false when a text could not be measured on a page that can measure.
bool BuildFrills(const GraSegment& graph, const GraSpec& spec, bool measurable, GraFrills& frills);

// Second pass; `unit` is a measuring unit in data-area units.
bool PlaceFrills(GraFrills& frills, const GraSpec& spec, const FrillAxes& axes, double unit,
                 PageElementTable* elements);

}  // namespace quorin::graph
