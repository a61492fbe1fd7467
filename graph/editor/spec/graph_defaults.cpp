/*
 * Fills a graph record with its starting values, fills a single message the same way, and converts
 * line breaks in texts. Sizes, legend justification and the font face come from the renderer's
 * defaults handed in by the caller; the rest are fixed here. The graph routine works top to bottom
 * and reuses what it has already written: the title font feeds the axes, the x axis feeds the left
 * y axis, and the left y axis is copied to the right. Moving a block above its source would copy
 * stale values.
 */
#include "graph/editor/spec/graph_defaults.h"

#include <cmath>

namespace quorin::chart {
namespace {

constexpr std::int32_t Black = 0x000000;

// Halves go to the even neighbour.
std::int16_t roundTenths(float value) {
    // Widening to double before multiplying keeps the product from being rounded a second time:
    // 0.35f is slightly below 0.35, so it gives 3.49999994 and then 3, where a float product would
    // become 3.5 and then 4. An exact half such as 0.25 gives 2.5 and then 2. The result must fit
    // 16 bits, so the input must stay within about 3276.
    return static_cast<std::int16_t>(std::nearbyint(static_cast<double>(value) * 10.0));
}

}  // namespace

std::string GraphDefaultsSource::defaultFace() const {
    const int slot = render.DefaultFont;
    // The check comes before the cast because a negative slot would turn into a huge index. Slots
    // 0 to 6 name a face; -1 or 7 gives an empty string.
    if (slot < 0 || slot >= static_cast<int>(fontTableNames.size())) return {};
    return fontTableNames[static_cast<std::size_t>(slot)];
}

void setGraphSpecDefaults(GraphSpecType& spec, const GraphDefaultsSource& source) {
    const graph::GraDefaults& d = source.render;
    spec.description.clear();
    spec.sizeMultiplier = 1;
    spec.font = FontSpecType{True, source.defaultFace(), False, False, False};
    spec.useOwnRange = False;
    spec.fromDate.present = False;
    spec.toDate.present = False;
    spec.frequency = 0;
    spec.pictureFile = OptionalTextType{};
    spec.width = d.Width;
    spec.height = d.Height;
    spec.boxEdgePattern = 0;
    spec.boxEdgeWeight = 0;
    spec.boxEdgeColor = Black;
    spec.boxFacePattern = 1;
    spec.boxFaceColor = colorOfIndex(15);

    LegendType& legend = spec.legend;
    legend.drawn = True;
    legend.automaticPlacement = True;
    legend.justify = d.LegendJustify;
    legend.placement = 1;
    legend.reverseOrder = False;
    legend.perLineSet = False;
    legend.iconSize = roundTenths(d.LegendIconSize);
    legend.uniformColor = False;
    legend.textSize = 40;
    // Only the flag is cleared here, so the legend font's name and styles stay as the record held
    // them.
    legend.font.present = False;
    legend.edgePattern = 1;
    legend.edgeWeight = 0;
    legend.edgeColor = Black;
    legend.facePattern = 0;
    legend.faceColor = colorOfIndex(15);

    // A copy of the graph font marked as not set. Titles and axis labels thus carry the same face
    // name without claiming a font of their own, and spec.font itself stays set.
    FontSpecType inherited = spec.font;
    inherited.present = False;
    TitleSpecType title;
    title.text.clear();
    title.justify = True;
    title.color = Black;
    title.size = 40;
    title.font = inherited;
    spec.titles = TitlesType{title, title, title};

    AxesType& axes = spec.axes;
    axes.linePattern = 0;
    axes.lineWeight = 0;
    axes.lineColor = Black;
    axes.axesFlag = True;
    // The first member says whether the value is set, the second is kept even when it is not. The
    // x axis below uses this to hold numbers such as 20 for a major tick size that is marked
    // absent.
    axes.tickWeight = OptionalIntType{False, 0};
    axes.tickColor = OptionalColorType{False, Black};
    axes.majorTickSize = roundTenths(d.MajorTickSize);
    axes.minorTickSize = roundTenths(d.MinorTickSize);
    axes.labelSize = OptionalIntType{True, 40};
    axes.labelFont = inherited;
    axes.labelColor = OptionalColorType{True, Black};

    GraphXBAxis& x = axes.xAxis;
    x.title.text.clear();
    x.title.colorSet = True;
    x.title.color = Black;
    x.title.sizeSet = True;
    x.title.size = 40;
    x.title.font = title.font;
    x.lineDrawn = True;
    x.linePattern = OptionalIntType{False, 0};
    x.lineWeight = OptionalIntType{False, 0};
    x.lineColor = OptionalColorType{False, Black};
    x.fromDate.present = False;
    x.toDate.present = False;
    x.start.present = False;
    x.end.present = False;
    x.omitWeekends = False;
    x.axisScaling = 0;
    x.ticksDrawn = True;
    x.tickWeight = OptionalIntType{False, 0};
    x.tickColor = OptionalColorType{False, Black};
    x.markPlacement = 0;
    x.tickAtOrigin = True;
    x.placeMajor = True;
    x.majorSize = OptionalIntType{False, 20};
    x.placeMinor = False;
    x.minorSize = OptionalIntType{False, 10};
    x.staggerLabels = False;
    x.labelSize = OptionalIntType{False, 40};
    x.labelFont = x.title.font;
    x.labelColor = OptionalColorType{False, Black};
    x.dataPlacement = 0;
    x.majorFrequency = 0;
    x.minorFrequency = 0;
    x.omitUnlabelled = False;
    x.labelPlacement = 0;
    x.labelEvery = 1;
    x.labelStart = 1;
    x.labelFormat = 0;
    x.dateFormat = "y:2";
    x.textLabels.clear();
    x.regularTicks = True;
    x.majorCount = OptionalIntType{False, 2};
    x.minorCount = OptionalIntType{False, 3};
    x.labelsDrawn = True;
    x.labelWidth = OptionalIntType{False, 8};
    x.labelDecimals = OptionalIntType{False, 2};
    x.userTickCount = 0;
    x.topLineDrawn = False;
    // The top line copies the bottom line's three optional settings, so these must already be
    // assigned above.
    x.topLinePattern = x.linePattern;
    x.topLineWeight = x.lineWeight;
    x.topLineColor = x.lineColor;

    GraphYAxes& y = axes.yAxes;
    y.titleLocation = 0;
    y.ticksDrawn = True;
    y.markPlacement = 0;
    y.tickAtOrigin = True;
    y.rightLabelsRight = False;
    GraphYAxis& left = y.left;
    left.noGroupMode = 0;
    left.title = x.title;
    left.lineDrawn = True;
    left.linePattern = x.linePattern;
    left.lineWeight = x.lineWeight;
    left.lineColor = x.lineColor;
    left.start.present = False;
    left.end.present = False;
    left.axisScaling = 0;
    left.reverse = False;
    left.ticksDrawn = True;
    left.tickWeight = x.tickWeight;
    left.tickColor = x.tickColor;
    left.regularTicks = True;
    // The y axis keeps a flag and a number where the x axis has one optional value, so the pair is
    // split: {False, 2} becomes majorCountSet False and majorCount 2.
    left.majorCountSet = x.majorCount.present;
    left.majorCount = x.majorCount.value;
    left.majorSize = x.majorSize;
    left.minorDrawn = x.minorCount.present;
    left.minorCount = x.minorCount.value;
    left.minorSize = x.minorSize;
    left.labelsDrawn = True;
    left.labelSize = x.labelSize;
    left.labelFont = x.labelFont;
    left.labelColor = x.labelColor;
    left.labelWidth = x.labelWidth;
    left.labelDecimals = x.labelDecimals;
    left.modifier = OptionalTextType{};
    left.modifierSuffix = False;
    left.modifyFirstOnly = False;
    left.userTickCount = 0;
    // Copies the whole left axis, including members not assigned above, so a left setting added
    // after this line would not reach the right axis.
    y.right = left;

    DataSpecType& data = spec.data;
    data.markerHeightDefault = 40;
    data.ignoreMissing = False;
    data.barGap = 0.2f;
    data.barRoot = 0;
    data.backgroundFacePattern = OptionalIntType{False, 1};
    data.backgroundFaceColor = OptionalColorType{False, colorOfIndex(15)};
    data.areaStartY = data.areaStartX = data.areaEndY = data.areaEndX = AutomaticArea;
    data.crossLine.leftY = OptionalSingleType{False, 0};
    data.crossLine.rightY = OptionalSingleType{False, 0};
    data.crossLine.drawn = True;
    data.crossLine.pattern = 0;
    data.crossLine.weight = 0;
    data.crossLine.color = Black;
    data.shadingDrawn = False;
    data.shadingMode = 2;
    data.shadeFromGroup = data.shadeFromSeries = 0;
    data.shadeToGroup = data.shadeToSeries = 0;
    data.shadingFacePattern = 0;
    // These values are matched to members by position, so reordering the struct's members would
    // silently change their meaning.
    data.allGrids = GridStyleType{True, 0, 0, Black, False, 0, colorOfIndex(8), True};
    GridSpecType grid;
    grid.drawn = False;
    grid.pattern = OptionalIntType{False, 0};
    grid.weight = OptionalIntType{False, 0};
    grid.overlay = OptionalIntType{False, 0};
    grid.facePattern = OptionalIntType{False, 0};
    grid.color = OptionalColorType{False, Black};
    grid.faceColor = OptionalColorType{False, colorOfIndex(8)};
    grid.boxes = OptionalIntType{False, -1};
    data.leftYGrid = data.rightYGrid = data.xGrid = grid;

    data.xAxisIsSeries = False;
    data.seriesGroupCount = 1;
    data.plotGroupCount = 1;
    data.plotGroups[0] = PlotGroupType{pclLines, 3, False, 0, False, False, 0, 1};
    // Group 0 is the x axis and is not included in seriesGroupCount, so a count of 1 means groups
    // 0 and 1 are in use. Group 1 covers one series from index 0, and plotGroups[0] draws it.
    data.seriesGroups[0].name = "X Axis";
    data.seriesGroups[0].first = 0;
    data.seriesGroups[0].count = 0;
    data.seriesGroups[1].first = 0;
    data.seriesGroups[1].count = 1;
    // The name is derived from the plot group, which must be filled first.
    data.seriesGroups[1].name = describePlotGroup(data.plotGroups[0]);
    data.seriesCount = 1;
    data.series[0] = SeriesSpecType{True, "trend.q", ""};
    data.styleCount = 1;
    SeriesStyleType& style = data.styles[0];
    style.linePattern = 0;
    style.lineWeight = 0;
    style.lineColor = colorOfIndex(1);
    style.markerSymbol = 0;
    style.markerHeight = OptionalIntType{False, 40};
    style.edgePattern = 1;
    style.edgeWeight = 0;
    style.edgeColor = Black;
    style.facePattern = 1;
    style.faceColor = colorOfIndex(1);
    style.noteDrawn = False;
    style.notePosition = True;
    style.noteTextColor = OptionalColorType{False, Black};
    style.noteTextSize = 40;
    style.noteFont = title.font;
    style.noteDecimals = 1;
    style.notePrefix.clear();
    style.noteSuffix.clear();
    style.noteAffixFirst = False;
    style.noteEdgePattern = 1;
    style.noteEdgeWeight = 0;
    style.noteEdgeColor = Black;
    style.noteFacePattern = 1;
    style.noteFaceColor = colorOfIndex(15);

    // Zero counts are enough to empty the lists; old entries stay in the arrays but lie beyond the
    // count.
    spec.frills.messageCount = 0;
    spec.frills.lineCount = 0;
    spec.frills.boxCount = 0;
    spec.frills.circleCount = 0;
}

void initTextFrill(TextFrillType& message) {
    // Unlike the graph routine, this first resets the whole message, so nothing of its earlier
    // text, anchor or pointer survives. It has to come before the assignments below.
    message = TextFrillType{};
    message.drawn = True;
    message.text.justify = 0;
    message.text.color = Black;
    message.text.size = 40;
    message.placement = 1;
    message.faceColor = colorOfIndex(15);
    message.pointerPlacement = 1;
}

void replaceText(std::string& text, const std::string& find, const std::string& replacement) {
    // An empty search text matches at any position, so without this return the loop would keep
    // inserting and never end.
    if (find.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(find, at)) != std::string::npos) {
        text.replace(at, find.size(), replacement);
        // Stepping over the inserted text lets "a" be replaced by "ab": "aa" becomes "aba", then
        // "abab", and the search ends at 4.
        at += replacement.size();
    }
}

std::string backslashToNewline(const std::string& text) {
    std::string s = text;
    // The search text is a single backslash character, which grows into two characters, CR and LF.
    replaceText(s, "\\", "\r\n");
    return s;
}

std::string newlineToBackslash(const std::string& text) {
    std::string s = text;
    // Only the CR LF pair is replaced; a lone CR or LF stays. A backslash already in the text is
    // kept too, and reads as a line break on the way back.
    replaceText(s, "\r\n", "\\");
    return s;
}

}  // namespace quorin::chart
