// The graph editor's record of one graph, GraphSpecType, with its sub-records in their
// declared order; the basic colour table; the names of plot groups; and the three small
// classes through which the data dialog edits one plot group, one series and one style.
// The record is plain data: the file routines, the defaults and the undo ring live in their
// own units beside this one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorin::chart {

// Flags are int16: -1 true, 0 false; any nonzero value reads as true.
inline constexpr std::int16_t True = -1;
inline constexpr std::int16_t False = 0;
// Test flags through this rather than comparing with True: a stored 1 counts as set here, although
// 1 == True is false because True is -1.
inline bool isSet(std::int16_t flag) {
    return flag != 0;
}

// These limits are the lengths of the fixed arrays in the records below. The count beside an array
// says how many entries are in use, and nothing in the record stops a count from passing its
// limit, so code that adds entries must check first.
inline constexpr int MaxPlotGroups = 20;
inline constexpr int MaxSeries = 20;
inline constexpr int MaxStyles = 20;
// One more than MaxPlotGroups: the X-axis group can have a name in a series group although
// plotGroups does not hold it.
inline constexpr int MaxSeriesGroups = 21;
inline constexpr int MaxMessages = 29;
inline constexpr int MaxFrills = 18;
inline constexpr int MaxUserTicks = 18;
// The data-area rectangle in all four fields: placed by the renderer.
inline constexpr std::int16_t AutomaticArea = 0x7FFF;

struct DateSpec {
    std::int16_t present = 0;
    std::int16_t year = 0;
    std::int16_t period = 0;
    std::int16_t day = 0;
    // Equality compares every field, even when present is 0. Two absent dates with different
    // leftover years are therefore unequal, and so are two dates whose present flags are 1 and -1.
    // The Optional types below behave the same way.
    bool operator==(const DateSpec&) const = default;
};

struct OptionalIntType {
    std::int16_t present = 0;
    std::int16_t value = 0;
    bool operator==(const OptionalIntType&) const = default;
};

struct OptionalColorType {
    std::int16_t present = 0;
    std::int32_t color = 0;
    bool operator==(const OptionalColorType&) const = default;
};

struct OptionalSingleType {
    std::int16_t present = 0;
    float value = 0;
    // The float is compared exactly, without a tolerance, and a NaN is unequal even to itself, so
    // one NaN makes a whole record differ from its own copy.
    bool operator==(const OptionalSingleType&) const = default;
};

struct OptionalTextType {
    std::int16_t present = 0;
    std::string text;
    bool operator==(const OptionalTextType&) const = default;
};

struct FontSpecType {
    // One flag covers the name and the three attributes together; a single attribute cannot be
    // marked absent by itself.
    std::int16_t present = 0;
    std::string name;
    std::int16_t bold = 0;
    std::int16_t italic = 0;
    std::int16_t underline = 0;
    bool operator==(const FontSpecType&) const = default;
};

// Which coordinates count is chosen by the owner's placement: 1 (window) uses xWindow and
// yWindow; 0 (data area) uses the date or xValue, by the kind of the bottom X axis, and yValue.
struct AnchorPointType {
    DateSpec date;
    // Each coordinate has its own present flag, so a point can be half filled. Both coordinate
    // systems can also hold values at once, so changing the placement need not discard the other
    // pair.
    OptionalSingleType xValue;
    OptionalSingleType yValue;
    OptionalSingleType xWindow;
    OptionalSingleType yWindow;
    bool operator==(const AnchorPointType&) const = default;
};

struct TitleSpecType {
    std::string text;
    std::int16_t justify = 0;
    std::int32_t color = 0;
    std::int16_t size = 0;
    FontSpecType font;
    bool operator==(const TitleSpecType&) const = default;
};

// Unlike TitleSpecType, where colour and size are plain values, an axis title marks each of them
// with its own flag. Read colorSet before color and sizeSet before size, because 0 is also a legal
// colour value, black.
struct AxisTitleType {
    std::string text;
    std::int16_t colorSet = 0;
    std::int32_t color = 0;
    std::int16_t sizeSet = 0;
    std::int16_t size = 0;
    FontSpecType font;
    bool operator==(const AxisTitleType&) const = default;
};

struct LegendType {
    std::int16_t drawn = 0;
    std::int16_t automaticPlacement = 0;
    std::int16_t justify = 0;
    std::int16_t refPointSet = 0;
    std::int16_t refPoint = 0;
    std::int16_t placement = 0;
    AnchorPointType position;
    std::int16_t reverseOrder = 0;
    // Says whether perLine holds a chosen value, just as refPointSet does for refPoint.
    std::int16_t perLineSet = 0;
    std::int16_t perLine = 0;
    std::int16_t iconSize = 0;
    std::int16_t uniformColor = 0;
    std::int32_t textColor = 0;
    std::int16_t textSize = 0;
    FontSpecType font;
    std::int16_t edgePattern = 0;
    std::int16_t edgeWeight = 0;
    std::int32_t edgeColor = 0;
    std::int16_t facePattern = 0;
    std::int32_t faceColor = 0;
    bool operator==(const LegendType&) const = default;
};

struct TitlesType {
    TitleSpecType title;
    TitleSpecType subtitle;
    TitleSpecType footnote;
    bool operator==(const TitlesType&) const = default;
};

struct GraphXBAxis {
    AxisTitleType title;
    std::int16_t lineDrawn = 0;
    OptionalIntType linePattern;
    OptionalIntType lineWeight;
    OptionalColorType lineColor;
    // The range is held twice, as dates here and as plain numbers in start and end, since a bottom
    // axis can be of either kind. Both pairs are stored independently, so a change to one does not
    // update the other.
    DateSpec fromDate;
    DateSpec toDate;
    std::int16_t omitWeekends = 0;
    OptionalSingleType start;
    OptionalSingleType end;
    std::int16_t axisScaling = 0;
    std::int16_t ticksDrawn = 0;
    OptionalIntType tickWeight;
    OptionalColorType tickColor;
    std::int16_t markPlacement = 0;
    std::int16_t tickAtOrigin = 0;
    std::int16_t placeMajor = 0;
    OptionalIntType majorSize;
    std::int16_t placeMinor = 0;
    OptionalIntType minorSize;
    std::int16_t staggerLabels = 0;
    OptionalIntType labelSize;
    FontSpecType labelFont;
    OptionalColorType labelColor;
    std::int16_t dataPlacement = 0;
    std::int16_t majorFrequency = 0;
    std::int16_t minorFrequency = 0;
    std::int16_t omitUnlabelled = 0;
    std::int16_t labelPlacement = 0;
    std::int16_t labelEvery = 0;
    std::int16_t labelStart = 0;
    std::int16_t labelFormat = 0;
    std::string dateFormat;
    std::string textLabels;
    std::int16_t regularTicks = 0;
    OptionalIntType majorCount;
    OptionalIntType minorCount;
    std::int16_t labelsDrawn = 0;
    OptionalIntType labelWidth;
    OptionalIntType labelDecimals;
    // Number of leading entries of userTicks in use, from 0 to MaxUserTicks. The slots after it
    // still take part in equality, so clear them when ticks are removed if two records should
    // compare as equal.
    std::int16_t userTickCount = 0;
    std::array<float, MaxUserTicks> userTicks{};
    std::int16_t topLineDrawn = 0;
    OptionalIntType topLinePattern;
    OptionalIntType topLineWeight;
    OptionalColorType topLineColor;
    bool operator==(const GraphXBAxis&) const = default;
};

struct GraphYAxis {
    std::int16_t noGroupMode = 0;
    AxisTitleType title;
    std::int16_t lineDrawn = 0;
    OptionalIntType linePattern;
    OptionalIntType lineWeight;
    OptionalColorType lineColor;
    OptionalSingleType start;
    OptionalSingleType end;
    std::int16_t axisScaling = 0;
    std::int16_t reverse = 0;
    std::int16_t ticksDrawn = 0;
    OptionalIntType tickWeight;
    OptionalColorType tickColor;
    std::int16_t regularTicks = 0;
    // The flag and value stand as two plain fields here, whereas the X axis keeps the same pair in
    // an OptionalIntType; code shared by the two axes has to allow for that.
    std::int16_t majorCountSet = 0;
    std::int16_t majorCount = 0;
    OptionalIntType majorSize;
    std::int16_t minorDrawn = 0;
    std::int16_t minorCount = 0;
    OptionalIntType minorSize;
    std::int16_t labelsDrawn = 0;
    OptionalIntType labelSize;
    FontSpecType labelFont;
    OptionalColorType labelColor;
    OptionalIntType labelWidth;
    OptionalIntType labelDecimals;
    OptionalTextType modifier;
    std::int16_t modifierSuffix = 0;
    std::int16_t modifyFirstOnly = 0;
    std::int16_t userTickCount = 0;
    std::array<float, MaxUserTicks> userTicks{};
    bool operator==(const GraphYAxis&) const = default;
};

// Settings held once for both vertical axes sit beside the two full axis records. Note that
// ticksDrawn exists here and again inside each GraphYAxis, as separate values.
struct GraphYAxes {
    std::int16_t titleLocation = 0;
    std::int16_t ticksDrawn = 0;
    std::int16_t markPlacement = 0;
    std::int16_t tickAtOrigin = 0;
    GraphYAxis left;
    GraphYAxis right;
    std::int16_t rightLabelsRight = 0;
    bool operator==(const GraphYAxes&) const = default;
};

// Line and tick settings are plain values at this level, while the matching fields inside the
// single axes are Optional, so an axis can leave its own setting absent. The label settings and
// the tick weight and colour are Optional at both levels.
struct AxesType {
    std::int16_t linePattern = 0;
    std::int16_t lineWeight = 0;
    std::int32_t lineColor = 0;
    std::int16_t axesFlag = 0;
    OptionalIntType tickWeight;
    OptionalColorType tickColor;
    std::int16_t majorTickSize = 0;
    std::int16_t minorTickSize = 0;
    OptionalIntType labelSize;
    FontSpecType labelFont;
    OptionalColorType labelColor;
    GraphXBAxis xAxis;
    GraphYAxes yAxes;
    bool operator==(const AxesType&) const = default;
};

struct CrossLineType {
    // The two heights are independent options, one for each vertical scale, while the drawn flag,
    // pattern, weight and colour below are shared.
    OptionalSingleType leftY;
    OptionalSingleType rightY;
    std::int16_t drawn = 0;
    std::int16_t pattern = 0;
    std::int16_t weight = 0;
    std::int32_t color = 0;
    bool operator==(const CrossLineType&) const = default;
};

struct GridStyleType {
    std::int16_t drawn = 0;
    std::int16_t pattern = 0;
    std::int16_t weight = 0;
    std::int32_t color = 0;
    std::int16_t linesOverData = 0;
    std::int16_t facePattern = 0;
    std::int32_t faceColor = 0;
    std::int16_t oddBoxes = 0;
    bool operator==(const GridStyleType&) const = default;
};

// The per-axis counterpart of GridStyleType: apart from drawn, each setting is Optional here and
// can be left absent. The overlay and boxes fields stand where GridStyleType has linesOverData and
// oddBoxes.
struct GridSpecType {
    std::int16_t drawn = 0;
    OptionalIntType pattern;
    OptionalIntType weight;
    OptionalColorType color;
    OptionalIntType overlay;
    OptionalIntType facePattern;
    OptionalColorType faceColor;
    OptionalIntType boxes;
    bool operator==(const GridSpecType&) const = default;
};

struct SeriesGroupType {
    std::string name;
    // A group is a consecutive run of series given by its start and length, so inserting, removing
    // or moving a series means adjusting the runs that follow or contain it.
    std::int16_t first = 0;
    std::int16_t count = 0;
    bool operator==(const SeriesGroupType&) const = default;
};

struct SeriesSpecType {
    std::int16_t drawn = 0;
    std::string expression;
    std::string caption;
    bool operator==(const SeriesSpecType&) const = default;
};

// kind: 0 lines, markers or ticks (by lineKind), 1 stacked lines, 2 stacked lines with
// shaded areas, 3 bars, 4 the X-axis group (never held in plotGroups).
enum PlotGroupKind : std::int16_t {
    // The enumeration is unscoped, so its values compare directly with the int16 kind field of
    // PlotGroupType. That field can also hold numbers outside this list, which is why
    // describePlotGroup has a default branch.
    pclLines = 0,
    pclStackedLines = 1,
    pclStackedShaded = 2,
    pclBars = 3,
    pclXAxis = 4,
};

struct PlotGroupType {
    std::int16_t kind = 0;
    // Read for pclLines: 0 markers, 1 ticks, 2 stepped, 3 straight, 4 smoothed, 5 clustered ticks.
    // This is not the numbering of GroupInfo::LineType, so convert between them instead of
    // copying.
    std::int16_t lineKind = 0;
    // Affects the name just for straight lines, lineKind 3.
    std::int16_t withMarkers = 0;
    // Read for pclBars: 0 clustered, 1 overlaid, 2 stacked, 3 overclipped, the same numbers as
    // GroupInfo::BarType.
    std::int16_t barKind = 0;
    std::int16_t threeD = 0;
    std::int16_t rightAxis = 0;
    // Start of the group's run in the styles array, with styleCount as its length; adding or
    // removing a style shifts the runs of the groups after it.
    std::int16_t firstStyle = 0;
    std::int16_t styleCount = 0;
    bool operator==(const PlotGroupType&) const = default;
};

// The stored form of what StyleInfo shows. The two do not match field by field: markerHeight and
// noteTextColor are Optional here, and noteFont is spread over several StyleInfo members, none of
// which holds the underline attribute. A conversion that rebuilds the font from StyleInfo alone
// would lose it.
struct SeriesStyleType {
    std::int16_t linePattern = 0;
    std::int16_t lineWeight = 0;
    std::int32_t lineColor = 0;
    std::int16_t markerSymbol = 0;
    OptionalIntType markerHeight;
    std::int16_t edgePattern = 0;
    std::int16_t edgeWeight = 0;
    std::int32_t edgeColor = 0;
    std::int16_t facePattern = 0;
    std::int32_t faceColor = 0;
    std::int16_t noteDrawn = 0;
    std::int16_t notePosition = 0;
    OptionalColorType noteTextColor;
    std::int16_t noteTextSize = 0;
    FontSpecType noteFont;
    std::int16_t noteDecimals = 0;
    std::string notePrefix;
    std::string noteSuffix;
    std::int16_t noteAffixFirst = 0;
    std::int16_t noteEdgePattern = 0;
    std::int16_t noteEdgeWeight = 0;
    std::int32_t noteEdgeColor = 0;
    std::int16_t noteFacePattern = 0;
    std::int32_t noteFaceColor = 0;
    bool operator==(const SeriesStyleType&) const = default;
};

struct DataSpecType {
    std::int16_t markerHeightDefault = 0;
    std::int16_t ignoreMissing = 0;
    float barGap = 0;
    float barRoot = 0;
    OptionalIntType backgroundFacePattern;
    OptionalColorType backgroundFaceColor;
    // Automatic placement needs AutomaticArea, 32767, in all four fields, so set or clear them
    // together. The default of 0 in each is not the automatic value.
    std::int16_t areaStartY = 0;
    std::int16_t areaStartX = 0;
    std::int16_t areaEndY = 0;
    std::int16_t areaEndX = 0;
    CrossLineType crossLine;
    std::int16_t shadingDrawn = 0;
    std::int16_t shadingMode = 0;
    std::int16_t shadeFromGroup = 0;
    std::int16_t shadeFromSeries = 0;
    std::int16_t shadeToGroup = 0;
    std::int16_t shadeToSeries = 0;
    std::int16_t shadingFacePattern = 0;
    GridStyleType allGrids;
    GridSpecType leftYGrid;
    GridSpecType rightYGrid;
    GridSpecType xGrid;
    std::int16_t xAxisIsSeries = 0;
    // Three parallel structures describe the data: seriesGroups name runs of series, series hold
    // the expressions and captions, and plotGroups point into styles. Each has its own count, and
    // an edit that adds or removes a series has to keep all of them in step.
    std::int16_t seriesGroupCount = 0;
    std::array<SeriesGroupType, MaxSeriesGroups> seriesGroups{};
    std::int16_t seriesCount = 0;
    std::array<SeriesSpecType, MaxSeries> series{};
    std::int16_t plotGroupCount = 0;
    std::array<PlotGroupType, MaxPlotGroups> plotGroups{};
    std::int16_t styleCount = 0;
    std::array<SeriesStyleType, MaxStyles> styles{};
    bool operator==(const DataSpecType&) const = default;
};

struct TextFrillType {
    std::int16_t drawn = 0;
    TitleSpecType text;
    std::int16_t refPointSet = 0;
    std::int16_t refPoint = 0;
    std::int16_t placement = 0;
    AnchorPointType anchor;
    std::int16_t edgePattern = 0;
    std::int16_t edgeWeight = 0;
    std::int32_t edgeColor = 0;
    std::int16_t facePattern = 0;
    std::int32_t faceColor = 0;
    std::int16_t shadowPosition = 0;
    std::int16_t shadowDistance = 0;
    std::int16_t pointerDrawn = 0;
    std::int16_t pointerOrigin = 0;
    // The pointer has a placement of its own, so the text can be anchored in the window while its
    // pointer aims at a data point, or the reverse.
    std::int16_t pointerPlacement = 0;
    AnchorPointType pointer;
    bool operator==(const TextFrillType&) const = default;
};

struct LineFrillType {
    std::int16_t drawn = 0;
    // One placement governs both ends, so a line cannot run from a window position to a data
    // position.
    std::int16_t placement = 0;
    AnchorPointType start;
    AnchorPointType end;
    std::int32_t color = 0;
    std::int16_t pattern = 0;
    std::int16_t weight = 0;
    std::int16_t order = 0;
    bool operator==(const LineFrillType&) const = default;
};

struct BoxFrillType {
    std::int16_t drawn = 0;
    std::int16_t placement = 0;
    AnchorPointType corner1;
    AnchorPointType corner2;
    std::int16_t edgePattern = 0;
    std::int16_t edgeWeight = 0;
    std::int32_t edgeColor = 0;
    std::int16_t facePattern = 0;
    std::int32_t faceColor = 0;
    std::int16_t shadowPosition = 0;
    std::int16_t shadowDistance = 0;
    std::int16_t order = 0;
    bool operator==(const BoxFrillType&) const = default;
};

// Held by two corners like a box, but without shadow fields, so code shared with BoxFrillType must
// leave the shadow out.
struct CircleFrillType {
    std::int16_t drawn = 0;
    std::int16_t placement = 0;
    AnchorPointType corner1;
    AnchorPointType corner2;
    std::int16_t edgePattern = 0;
    std::int16_t edgeWeight = 0;
    std::int32_t edgeColor = 0;
    std::int16_t facePattern = 0;
    std::int32_t faceColor = 0;
    std::int16_t order = 0;
    bool operator==(const CircleFrillType&) const = default;
};

struct FrillsType {
    // At most 29 messages fit, while lines, boxes and circles are limited to 18 each; every kind
    // keeps its own count and array.
    std::int16_t messageCount = 0;
    std::array<TextFrillType, MaxMessages> messages{};
    std::int16_t lineCount = 0;
    std::array<LineFrillType, MaxFrills> lines{};
    std::int16_t boxCount = 0;
    std::array<BoxFrillType, MaxFrills> boxes{};
    std::int16_t circleCount = 0;
    std::array<CircleFrillType, MaxFrills> circles{};
    bool operator==(const FrillsType&) const = default;
};

// Strings and arrays are held by value and there are no pointers, so assigning a record makes a
// full independent copy. The default comparison takes in each field, so a field added to any
// sub-record joins it without further code. A fresh record is all zeros and empty strings, which
// leaves every flag off and the graph size at 0.
struct GraphSpecType {
    std::string description;
    FontSpecType font;
    std::int16_t useOwnRange = 0;
    DateSpec fromDate;
    DateSpec toDate;
    std::int16_t frequency = 0;
    OptionalTextType pictureFile;
    float sizeMultiplier = 0;
    LegendType legend;
    float width = 0;
    float height = 0;
    std::int16_t boxEdgePattern = 0;
    std::int16_t boxEdgeWeight = 0;
    std::int32_t boxEdgeColor = 0;
    std::int16_t boxFacePattern = 0;
    std::int32_t boxFaceColor = 0;
    TitlesType titles;
    AxesType axes;
    DataSpecType data;
    FrillsType frills;
    bool operator==(const GraphSpecType&) const = default;
};

// One of the 16 basic colours as 0x00BBGGRR; any other value comes back unchanged, so an RGB
// colour passes through.
std::int32_t colorOfIndex(std::int32_t index);

// The stored name of a plot group ("Overlaid 3D Bars (Right)"), kept in its series group.
std::string describePlotGroup(const PlotGroupType& group);

// The data dialog's view of one series style. NoteTextColorPresent is held as 1 or 0.
class StyleInfo {
  public:
    // Runs after the initialisers below are chosen and replaces two of them: FaceColor becomes
    // 0x7F0000 and NoteFaceColor 0xFFFFFF, not the 0 written at their declarations.
    StyleInfo();

    std::int16_t LinePattern = 0;
    std::int16_t LineWeight = 0;
    std::int32_t LineColor = 0;
    std::int16_t MarkerSymbol = 0;
    std::int16_t MarkerHeight = 0;
    std::int16_t EdgePattern = 1;
    std::int16_t EdgeWeight = 0;
    std::int32_t EdgeColor = 0;
    std::int16_t FacePattern = 1;
    std::int32_t FaceColor = 0;
    bool NoteDrawn = false;
    std::int16_t NotePosition = 1;
    std::int16_t NoteDecimals = 0;
    std::string NotePrefix;
    std::string NoteSuffix;
    bool NoteAffixFirst = false;
    std::string NoteFont;
    bool NoteBold = false;
    bool NoteItalic = false;
    // Starts true together with an empty NoteFont, so a new style names no font of its own.
    bool NoteFontDefault = true;
    std::int16_t NoteTextSize = 40;
    std::int32_t NoteTextColor = 0;
    std::int16_t NoteEdgePattern = 0;
    std::int16_t NoteEdgeWeight = 0;
    std::int32_t NoteEdgeColor = 0;
    std::int16_t NoteFacePattern = 0;
    std::int32_t NoteFaceColor = 0;

    // The comparison with 1 is enough because the setter stores nothing but 0 or 1.
    bool noteTextColorPresent() const { return noteTextColorPresent_ == 1; }
    // Any nonzero value stores 1.
    void setNoteTextColorPresent(std::int32_t value) { noteTextColorPresent_ = value ? 1 : 0; }

    // The 27 properties above, in their order; NoteTextColorPresent stays as it was.
    void Copy(const StyleInfo& other);

  private:
    // Kept private so that each change passes through the setter. A record flag of -1 is stored as
    // 1, and 65536 also becomes 1, where plain narrowing to int16 would give 0.
    std::int16_t noteTextColorPresent_ = 0;
};

class SeriesInfo {
  public:
    // A new series starts as drawn here, whereas SeriesSpecType starts with drawn at 0, so a
    // default record and a default view do not agree.
    bool Drawn = true;
    std::string Expression;
    std::string Caption;

    void Copy(const SeriesInfo& other);
};

// GroupType: 0 lines, 1 markers, 2 ticks, 3 bars, 4 clustered ticks. LineType, for lines:
// 0 straight, 1 straight with markers, 2 stepped, 3 smoothed, 4 stacked, 5 stacked with
// shaded areas. BarType: 0 clustered, 1 overlaid, 2 stacked, 3 overclipped.
class GroupInfo {
  public:
    // Chooses which of the next two fields counts: LineType for 0 and BarType for 3. A stored
    // group of kind pclLines with lineKind 3 and withMarkers set corresponds to GroupType 0 with
    // LineType 1, and stored markers, lineKind 0, to GroupType 1. The stored threeD flag has no
    // counterpart in this class.
    std::int16_t GroupType = 0;
    std::int16_t LineType = 0;
    std::int16_t BarType = 0;
    // BarRoot and BarGap appear in each group's view, but DataSpecType holds one pair for the
    // whole graph, so the groups cannot keep different values in the record.
    float BarRoot = 0;
    float BarGap = 0;
    // Exactly 1 means the right axis in Name, unlike the stored rightAxis, where any nonzero value
    // does. A stored -1 has to be turned into 1, or the group is named as if on the left.
    std::int16_t YAxis = 0;
    // Takes precedence over the other fields in Name, which returns "X Axis" at once when this is
    // true.
    bool XAxis = false;

    void Copy(const GroupInfo& other);
    // The name the parts tree shows ("Straight Lines on Right").
    std::string Name() const;
};

}  // namespace quorin::chart
