// The graph specification: a tree of elements, each with style records whose attributes
// inherit from the element above, and the graph's settings, groups and frills. It is built
// whole with its defaults, copied member by member (values and Inherit flags only, each
// specification keeping its own parents and re-owning the entries of its lists) and freed
// with everything it owns. It holds no data: series are named by their expressions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "graph/renderer/base/gra_string.h"
#include "graph/renderer/calendar/gra_calendar.h"
#include "graph/renderer/spec/gra_frills.h"
#include "graph/renderer/spec/gra_groups.h"
#include "graph/renderer/spec/gra_style.h"

namespace quorin::graph {

struct BoundingBoxSpec {
    EdgeStyle Edge;
    FaceStyle Face;
    ShownPair Shown;
    float Width = 3.0f;
    float Height = 3.0f;
    float Reserved = 8.0f;
    std::int32_t ReservedSwitch = 1;
};

struct LegendSpec {
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Text;
    MarkerStyle Marker;
    ShownPair Shown;
    InheritInt OwnPlacement = InheritInt::Own(0);
    InheritInt Justification = InheritInt::Own(0);
    PlacementRecord Placement;
    InheritFloat IconSize = InheritFloat::Own(4.0f);
    InheritInt Columns = InheritInt::Own(0);
    InheritInt ColumnCount = InheritInt::Own(1);
    InheritInt Reverse = InheritInt::Own(0);
    InheritInt OwnTextColour = InheritInt::Own(0);
};

struct TitleSpec {
    GraString Text;
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Font;
    ShownPair Shown;
    InheritInt Justification;
};

struct TitlesSpec {
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Font;
    ShownPair Shown;
    InheritInt Justification = InheritInt::Own(1);
    TitleSpec Main, Subtitle, Footnote;
};

struct ExplicitPlace {
    std::int32_t Explicit = 0;
    float Value = 0;
};

struct BackgroundSpec {
    FaceStyle Face;
    ShownPair Shown;
    ExplicitPlace Left{0, 0.33f}, Top{0, 0.33f}, Right{0, 0.67f}, Bottom{0, 0.67f};
};

struct GridNode {
    LineStyle Line;
    FaceStyle Face;
    ShownPair Shown;
    InheritInt Layer;
    InheritInt BandPhase;
};

struct GridSpec {
    GridNode Grid;
    InheritInt Further = InheritInt::Own(1);
    GridNode X;
    InheritInt XFurther;
    GridNode XBottom, XTop;
    GridNode Y;
    InheritInt YFurther;
    GridNode YLeft, YRight;
};

struct CrossingSpec {
    LineStyle Line;
    ShownPair Shown;
    std::int32_t CrossingMode = 0;
    std::int32_t Reserved = 1;
    double LeftValue = 0;
    double RightValue = 0;
};

struct AxisBorderPart {
    LineStyle Line;
    ShownPair Shown;
};

struct AxisTickPart {
    LineStyle Line;
    ShownPair Shown;
    InheritInt Major, Minor, LowEnd, Setting3;
    InheritFloat MajorLength, MinorLength;
    InheritInt Units, Placement, OwnValues, FixedCountSwitch, Setting6, FixedTickCount, MinorCount;
    // A time axis's major ticks (with grid lines and period labels) and minor ticks fall at
    // the periods of these frequencies; read on the bottom X axis.
    GraFrequency MajorFrequency = GraFrequency::FromLetter('A');
    GraFrequency MinorFrequency = GraFrequency::FromLetter('A');
    // The part's own tick values, in the order the file gives them; used when OwnValues is on.
    std::vector<double> OwnTickValues;
};

struct AxisLabelPart {
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Text;
    ShownPair Shown;
    InheritFloat Size;
    InheritInt Setting1, FirstLabel, Step, Overlap, RightJustified, Setting5, WidthGiven,
        DecimalsGiven, Width, Decimals;
    InheritText CustomLabels, DatePicture;
    InheritInt Setting10;
    // The prefix and suffix of value labels; Setting10 on puts them on the last label only.
    InheritText Prefix, Suffix;
};

struct AxisTitlePart {
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Text;
    ShownPair Shown;
    InheritInt Direction;
    InheritText Title;
    InheritInt Further;
};

struct AxisTimeSettings {
    InheritInt FirstExplicit, LastExplicit;
    InheritDate FirstDate, LastDate;
    InheritInt Weekdays, Join, Placement;
};

// One level of the axis tree: the generic axis, X and Y, and the four sides.
struct AxisLevel {
    InheritInt Mode, Scale, Reverse, LowExplicit, HighExplicit;
    InheritDouble Low, High;
    AxisBorderPart Border;
    AxisTickPart Tick;
    AxisLabelPart Label;
    AxisTitlePart Title;
    InheritInt DepthChoice;
    ShownPair Shown;
    AxisTimeSettings Time;  // read on X levels only
};

struct AxesSpec {
    AxisLevel Axis, X, XBottom, XTop, Y, YLeft, YRight;
};

struct DataAreaSpec {
    LineStyle Line;
    EdgeStyle Edge;
    FaceStyle Face;
    TextStyle Text;
    ShownPair Shown;
    std::int32_t OwnPeriod = 0;
    GraFrequency Frequency = GraFrequency::FromLetter('A');
    GraDateOrPeriod Start = GraDateOrPeriod::FromYmd(1901, 1, 1);
    GraDateOrPeriod End = GraDateOrPeriod::FromYmd(2000, 1, 1);
    std::int32_t Shading = 0;
    std::int32_t ShadingGroup = 0;
    std::int32_t ShadingPlot = 0;
    std::int32_t ShadingMode = 5;
    std::int32_t SecondGroup = 0;
    std::int32_t SecondPlot = 0;
    std::int32_t ShadingPattern = 0;
    std::int32_t XY = 0;
    GraString XSeries;
    GraString XSecond;
    std::int32_t XTop = 0;
    GraString XTopSeries;
    GraString XTopSecond;
    std::vector<std::unique_ptr<GroupSpec>> Groups;
    GroupDefinitionTable* Definitions = nullptr;

    DataAreaSpec() = default;
    DataAreaSpec(const DataAreaSpec&) = delete;
    DataAreaSpec& operator=(const DataAreaSpec&) = delete;

    // Group list: each stores a copy made for this data area.
    void AppendGroup(const GroupSpec& group);
    void InsertGroup(int at, const GroupSpec& group);
    GroupSpec& InsertNewGroup(int at);
    void EraseGroups(int first, int last);
    void AssignGroups(const DataAreaSpec& other);
    // Every date range setting, then the group list.
    void CopyDateRange(const DataAreaSpec& other);
};

class GraSpec {
  public:
    GraSpec();
    GraSpec(const GraSpec&) = delete;
    GraSpec& operator=(const GraSpec&) = delete;

    // Member by member, values and Inherit flags only; list entries are re-owned.
    void CopyFrom(const GraSpec& other);
    // Bit 1 bottom X, 2 top X, 4 left Y, 8 right Y, over the drawn groups; 5 when none.
    std::int32_t AxesInUse() const;

    GraphStyles Graph;
    GraString FilePath;
    float FontSizeFactor = 1.0f;
    std::int32_t Orientation = 0;  // 0 landscape, 1 portrait
    std::int32_t SaveToFile = 0;
    GraString SaveFileName = "*.wmf";
    BoundingBoxSpec BoundingBox;
    LegendSpec Legend;
    TitlesSpec Titles;
    BackgroundSpec Background;
    GridSpec Grid;
    CrossingSpec Crossing;
    AxesSpec Axes;
    DataAreaSpec DataArea;
    FrillsBlock Frills{Graph};
    GroupDefinitionTable GroupDefinitions;
};

// A reference to one fixed member, for walking a specification generically.
using SpecMember = std::variant<InheritInt*, InheritFloat*, InheritDouble*, InheritText*,
                                InheritDate*, ShownFlag*, std::int32_t*, float*, double*,
                                GraString*, GraDate*, GraFrequency*, GraDateOrPeriod*>;
struct NamedMember {
    std::string Name;
    SpecMember Member;
};
// Every member outside the lists, in stored order, with a path name.
std::vector<NamedMember> MembersOf(GraSpec& spec);
// A text listing of every member: name, Inherit flag, value and the name of its parent, then
// the lists.
std::string DumpSpec(GraSpec& spec);

}  // namespace quorin::graph
