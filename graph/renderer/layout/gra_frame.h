// The frame of a laid-out graph: the margins around the data area from the sizes the axes,
// titles and legend report, the data area's aspect, the scales between data-area units and
// graph fractions, the graph's outline, the page camera, value-to-position on value, logarithmic,
// reversed and time axes, and boxes anchored at a point.
//
// Data-area units: x runs from 0 (left edge of the data area) to 1 (right edge), y from 0
// (bottom) to Aspect (top); a unit is as long across as up on the page. Graph fractions run
// from the graph's top-left corner, x across its width and y down its height.
#pragma once

#include <cstdint>
#include <optional>

#include "graph/renderer/scale/gra_scale.h"

namespace quorin::graph {

// Room that a Y side needs, as graph fractions.
struct YSideSizes {
    bool TicksShown = false;
    bool LabelsShown = false;
    bool TitleShown = false;
    bool TitleVertical = true;
    double TickLength = 0;
    double LabelWidth = 0;
    double LabelOverhangBelow = 0;
    double LabelOverhangAbove = 0;
    double TitleHeight = 0;  // a horizontal title
    double TitleWidth = 0;   // a vertical title
};

struct XAxisSizes {
    bool TicksShown = false;
    bool LabelsShown = false;
    bool TitleShown = false;
    double TickLength = 0;
    double LabelHeight = 0;
    double TitleHeight = 0;
    double LeftOverhang = 0;
    double RightOverhang = 0;
};

struct TitleSizes {
    bool MainShown = false;
    bool SubtitleShown = false;
    bool FootnoteShown = false;
    double MainHeight = 0;
    double SubtitleHeight = 0;
    double FootnoteHeight = 0;
};

// An edge of the data area that the user placed: the graph fraction of the left or top edge,
// or of the right or bottom edge counted from the left or top.
struct PlacedEdge {
    bool Explicit = false;
    double Position = 0;
};

struct MarginInputs {
    YSideSizes Left, Right;
    XAxisSizes Bottom;
    TitleSizes Titles;
    bool LegendShown = false;
    bool LegendPlaced = false;  // its own placement: it takes no room below the data area
    double LegendHeight = 0;
    PlacedEdge LeftEdge, TopEdge, RightEdge, BottomEdge;
};

inline constexpr double kBoundingBoxInset = 0.03;
inline constexpr double kLabelGap = 0.01;
inline constexpr double kTitleGap = 0.015;
inline constexpr double kXLabelGap = 0.005;

struct Margins {
    double Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// The four margins as graph fractions, shrunk where two opposite ones exceed the graph.
Margins ComputeMargins(const MarginInputs& in);

// Two opposite margins that together exceed 1: one placed and one automatic are both halved;
// both placed leave the second (1 - first) / 2; both automatic the first (1 - second) / 2.
void ShrinkOverflow(double& first, bool first_explicit, double& second, bool second_explicit);

struct GraphFrame {
    Margins Margin;
    double HScale = 1;  // graph width in data-area widths
    double VScale = 1;  // graph height in data-area units
    double Aspect = 1;  // data-area height over its width on the page
    double GraphLeft = 0, GraphTop = 0, GraphRight = 0, GraphBottom = 0;
};

// The frame on a page of that size; empty when the margins leave no data area or the page has
// no size.
std::optional<GraphFrame> MakeGraphFrame(const Margins& margins, double page_width,
                                         double page_height);

struct CameraVolume {
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0, ZMin = -1, ZMax = 1;
};
// A square as wide as the smaller of the graph's two sides, centred across the longer one.
CameraVolume GraphCamera(const GraphFrame& frame);

struct GraphFraction {
    double X = 0, Y = 0;
};
GraphFraction DataAreaToGraph(const GraphFrame& frame, double x, double y);
// The inverse: a graph fraction as data-area units.
GraphFraction GraphToDataArea(const GraphFrame& frame, double gx, double gy);

// The fraction of the axis at which a value stands (0 at Min, 1 at Max, reversed from 1); on a
// logarithmic axis a value that is not positive stands at Min.
double ValueFraction(const AxisScale& scale, double value);

// The fraction of a time axis at which day position `day` stands.
double DayFraction(std::int32_t day, std::int32_t first_day, std::int32_t day_count);

// Marker aspect correction of a page.
struct MarkerAspect {
    double X = 1, Y = 1;
};
MarkerAspect MarkerAspectOf(double page_width, double page_height);

enum class FrillCoordinates : std::int32_t {
    RelativeToGraph = 0,
    RelativeToDataArea = 1,
    DataAreaCoordinates = 2,
};

struct Box {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A box of w by h graph fractions whose anchor point (0 top-left, 1 top-middle, 2 top-right,
// 3 middle-left, 4 middle-right, 5 bottom-left, 6 bottom-middle, 7 bottom-right, 8 centre) lies
// at (x, y) in data-area units; the box in data-area units, y up.
Box AnchoredBox(const GraphFrame& frame, double w, double h, double x, double y,
                std::int32_t anchor);

// The point of a frill or legend placement in data-area units: graph fractions or data-area
// fractions; data coordinates are given as the two axes' fractions.
GraphFraction PlacementPoint(const GraphFrame& frame, FrillCoordinates kind, double a, double b);

// The depths of the layers, front (smaller) to back.
inline constexpr double kDepthBoundingBox = 2.0;
inline constexpr double kDepthBackground = 1.5;
inline constexpr double kDepthShading = 0.1;
inline constexpr double kDepthShadingStep = 0.015;
inline constexpr double kDepthBarsBack = -0.1;
inline constexpr double kDepthBarsFront = -0.285;
inline constexpr double kDepthCurves = -0.3;
inline constexpr double kDepthMarkers = -0.4;
inline constexpr double kDepthNotes = -0.5;
inline constexpr double kDepthTexts = 0;

}  // namespace quorin::graph
