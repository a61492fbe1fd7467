// Names of the graph's elements and of a page's elements, the names of the GraSpec's
// enumerations, and the segment names that compose and parse them: kind, then "_" and up to
// two indexes. Hit paths are resolved back to the innermost named element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::graph {

enum GraElementKind : int {
    kElementGraph = 0,
    kElementBoundingBox = 1,
    kElementLegend = 2,
    kElementTitle = 3,
    kElementTitleMain = 4,
    kElementTitleSubtitle = 5,
    kElementTitleFootnote = 6,
    kElementBackground = 7,
    kElementGrid = 8,
    kElementGridX = 9,
    kElementGridXBottom = 10,
    kElementGridY = 12,
    kElementGridYLeft = 13,
    kElementGridYRight = 14,
    kElementCrossing = 15,
    kElementAxisXBottomBorder = 19,
    kElementAxisXTopBorder = 20,
    kElementAxisYLeftBorder = 22,
    kElementAxisYRightBorder = 23,
    kElementAxisXBottomLabel = 33,
    kElementAxisYLeftLabel = 36,
    kElementAxisYRightLabel = 37,
    kElementDataArea = 45,
    kElementShading = 46,
    kElementGroup = 47,
    kElementGroupPlot = 48,
    kElementGroupAnnotation = 49,
    kElementPlot = 50,
    kElementAnnotation = 51,
    kElementFrill = 52,
    kElementFrillMessage = 53,
    kElementFrillLine = 54,
    kElementFrillBox = 55,
    kElementFrillOval = 56,
    kElementCount = 57,  // also: no element
};
inline constexpr int kPageElementCount = 6;

std::string_view ElementKindName(int kind);
std::string_view PageElementKindName(int kind);

struct GraElementRef {
    int Kind = kElementCount;
    int First = -1;
    int Second = -1;
    friend bool operator==(const GraElementRef&, const GraElementRef&) = default;
};

std::string ElementName(int kind, int i, int j);
std::string PageElementName(int kind, int i);
GraElementRef ParseElementName(std::string_view name);
GraElementRef ResolveHitPath(std::string_view path);

enum class GraEnum {
    PlotKind,
    BarKind,
    ShadingMode,
    ScaleKind,
    TickPlacement,
    LabelOverlap,
    LabelPlacement,
    TextDirection,
    AlignerMode,
    AxisSide,
    SecondaryScaleMode,
    CrossingUse,
    FrillCoordinates,
    Justify,
};
// The value's name, or "UnknownToNameFunction" outside the table.
std::string_view EnumName(GraEnum which, std::int32_t value);

}  // namespace quorin::graph
