// The format bars over a small graph record: what each part shows, and for each bar control the
// fields it writes (every other field of the record must stay as it was).
#include "graph/editor/format_bars.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graph/editor/part_table.h"

namespace quorin::chart {
namespace {

// One message, line, box and circle; group 0 (lines) with two series and two styles.
GraphSpecType Fixture() {
    // Returns a fresh record by value, so a case can edit its copy without touching another. What
    // is not set below keeps the defaults of GraphSpecType, and several cases rest on those, such
    // as the left Y labels being hidden.
    GraphSpecType spec;
    spec.font = {True, "Arial", False, False, False};
    spec.boxEdgePattern = 1;
    spec.boxFacePattern = 0;
    spec.boxFaceColor = 0xFFFFFF;
    // Hidden on purpose for the edits below: a legend edit must set this flag again and report
    // `revealed`. It also makes the legend's not-used button show as pressed.
    spec.legend.drawn = False;
    // No edge. The legend's weight case needs this 0 to show that the pattern stays 0 there, while
    // a message with the same 0 gets 1.
    spec.legend.edgePattern = 0;
    // These all-axes values are what a single axis shows while it has none of its own; the bottom
    // X line is checked for pattern 2 and colour 0x0000FF.
    spec.axes.linePattern = 2;
    spec.axes.lineWeight = 1;
    spec.axes.lineColor = 0x0000FF;
    // The present flag is off but the 30 still counts: the bottom X labels, having no size of
    // their own, show 30.
    spec.axes.labelSize = {False, 30};
    // Format 1 shows the text labels stored in the next line; format 2 omits the labels and
    // disables the text field.
    spec.axes.xAxis.labelFormat = 1;
    spec.axes.xAxis.textLabels = "A B C";
    spec.axes.xAxis.labelsDrawn = True;
    spec.data.markerHeightDefault = 25;
    // The second value is the line pattern, the fourth the line colour and the seventh the face
    // colour. The left Y grid shows 3, 0x00FF00 and 0x123456 from here wherever it has no value of
    // its own.
    spec.data.allGrids = {True, 3, 2, 0x00FF00, 0, 0, 0x123456, 0};
    // A single message, line, box and circle make frill 0 the last valid index, so the targets
    // with frill 4 or 5 are out of range.
    spec.frills.messageCount = 1;
    spec.frills.messages[0].drawn = False;
    spec.frills.messages[0].text.text = "one\r\ntwo";
    // Code 1 is centred; the right button stores 2.
    spec.frills.messages[0].text.justify = 1;
    spec.frills.messages[0].edgePattern = 0;
    spec.frills.lineCount = 1;
    spec.frills.boxCount = 1;
    spec.frills.circleCount = 1;
    spec.data.seriesGroupCount = 2;
    spec.data.seriesGroups[1] = {"G", 0, 2};
    spec.data.seriesCount = 2;
    spec.data.series[0] = {True, "GDP", ""};
    spec.data.series[1] = {True, "CPI", ""};
    spec.data.plotGroupCount = 1;
    // A series position is added to firstStyle to find its style: group 0, series 1 lands on
    // styles[0 + 1], the one given distinct values below.
    spec.data.plotGroups[0].firstStyle = 0;
    spec.data.plotGroups[0].styleCount = 2;
    spec.data.styleCount = 2;
    spec.data.styles[1].markerSymbol = 4;
    spec.data.styles[1].markerHeight = {True, 12};
    spec.data.styles[1].lineColor = 0x00AA00;
    return spec;
}

// An index left at -1 means the part has no such element. Parts 27 to 30 need `frill`, parts 42 to
// 47 need `group` and `series`.
BarTarget On(int part, int variant = 0, int group = -1, int series = -1, int frill = -1) {
    return {part, variant, group, series, frill};
}

TEST(FormatBarsShow, WhatEachPartShows) {
    const GraphSpecType spec = Fixture();
    EditorSettings settings;
    // Locked is the reverse of the mouse setting, so turning this off must show the legend as
    // locked.
    settings.LegendMouseMove = false;

    // A bottom X axis line without its own pattern shows the all-axes pattern, one entry
    // below "Default".
    PartStyleView v = partStyleView(spec, On(7), settings);
    // The members are optionals, and an empty optional never equals a plain value, so these
    // comparisons also check that the control is filled at all.
    EXPECT_EQ(v.edgeStyle, 2);
    EXPECT_EQ(barListIndex(BarList::EdgeStyle, capEdgeStyleDefault, *v.edgeStyle), 3);
    EXPECT_EQ(v.edgeColor, 0x0000FF);

    // A legend whose colours follow the series shows the "Default" entry.
    v = partStyleView(spec, On(1), settings);
    EXPECT_TRUE(v.textColorDefault);
    // The "Default" entry and a concrete colour exclude each other: with the flag set, the colour
    // stays empty.
    EXPECT_FALSE(v.textColor.has_value());
    EXPECT_EQ(v.notUsed, true);
    EXPECT_EQ(v.locked, true);
    EXPECT_EQ(v.font->name, "Arial") << "the graph font stands in";

    // A two-line message shows as one line with "\" between.
    v = partStyleView(spec, On(27, 0, -1, -1, 0), settings);
    // The C++ literal is one backslash. The CR LF pair counts as one break, so "one\r\ntwo" gives
    // a single separator, not two.
    EXPECT_EQ(v.text, "one\\two");
    EXPECT_EQ(v.alignCenter, true);
    EXPECT_EQ(v.alignLeft, false);
    EXPECT_EQ(v.shadowStyle, 0);
    // Compared with the setting instead of a literal, so the check holds whichever way the setting
    // starts out.
    EXPECT_EQ(v.locked, !settings.MessageMouseMove);

    // Bottom X tick labels show their text labels; with the label format "omit" the field is
    // disabled.
    v = partStyleView(spec, On(9), settings);
    EXPECT_EQ(v.text, "A B C");
    EXPECT_EQ(v.textSize, 30);
    // The edits go to copies, because later checks still need the untouched `spec`. This copy is
    // used again for the ticks.
    GraphSpecType omitted = spec;
    omitted.axes.xAxis.labelFormat = 2;
    v = partStyleView(omitted, On(9), settings);
    EXPECT_TRUE(v.textDisabled);
    EXPECT_FALSE(v.text.has_value());

    // Ticks inherit the all-axes tick weight when set, else the axes line weight.
    EXPECT_EQ(partStyleView(spec, On(15), settings).edgeWeight, 1);
    omitted.axes.tickWeight = {True, 2};
    EXPECT_EQ(partStyleView(omitted, On(15), settings).edgeWeight, 2);

    // A grid shows the all-grids values it does not set itself.
    GraphSpecType grids = spec;
    // Inheritance works field by field: setting the colour alone must not cut the grid off from
    // the all-grids pattern and face colour.
    grids.data.leftYGrid.color = {True, 0x111111};
    v = partStyleView(grids, On(37), settings);
    EXPECT_EQ(v.edgeColor, 0x111111);
    EXPECT_EQ(v.edgeStyle, 3);
    EXPECT_EQ(v.faceColor, 0x123456);

    // A plot in the markers variant: the symbol and its own height; lines only: no marker.
    v = partStyleView(spec, On(43, 1, 0, 1), settings);
    // Variant 1 fills the marker controls and clears the edge style; variant 0 does the opposite.
    EXPECT_EQ(v.text, "CPI");
    EXPECT_EQ(v.markerSymbol, 4);
    EXPECT_EQ(v.markerSize, 12);
    EXPECT_EQ(v.edgeColor, 0x00AA00);
    EXPECT_FALSE(v.edgeStyle.has_value());
    v = partStyleView(spec, On(43, 0, 0, 0), settings);
    EXPECT_FALSE(v.markerSymbol.has_value());
    EXPECT_EQ(v.edgeStyle, 0);

    // The series part speaks of its not-used button only with a group selected.
    EXPECT_FALSE(partStyleView(spec, On(42), settings).notUsed.has_value());

    // Right Y tick labels: the alignment buttons show which side the labels stand on.
    GraphSpecType right = spec;
    // This one flag drives both buttons, so exactly one of left and right is pressed.
    right.axes.yAxes.rightLabelsRight = True;
    v = partStyleView(right, On(21), settings);
    EXPECT_EQ(v.alignRight, true);
    EXPECT_EQ(v.alignLeft, false);

    // A selection out of range shows nothing and reads nothing out of bounds.
    v = partStyleView(spec, On(29, 0, -1, -1, 5), settings);
    EXPECT_FALSE(v.edgeStyle.has_value());
    // Group 40 is far beyond the single plot group, so it has to be rejected before firstStyle is
    // read from it.
    v = partStyleView(spec, On(44, 0, 40, 3), settings);
    EXPECT_FALSE(v.edgeStyle.has_value());
}

TEST(FormatBarsShow, ListPositionsAndCodes) {
    struct Case {
        BarList list;
        std::int32_t mask;
        int index;
        std::optional<int> code;
    };
    // Position and code are equal in the plain edge list and in the face list that starts with
    // transparent. A "Default" entry shifts by one, so position 3 is code 2. The six-entry face
    // list starts at code 1, so position 5 is code 6. With "Default" in front of transparent, face
    // position 2 is code 1.
    const Case cases[] = {
        {BarList::EdgeStyle, capEdgeStyle, 0, 0},
        {BarList::EdgeStyle, capEdgeStyleNone, 1, 1},
        {BarList::EdgeStyle, capEdgeStyleDefault, 0, std::nullopt},
        {BarList::EdgeStyle, capEdgeStyleDefault, 3, 2},
        {BarList::EdgeWeight, capEdgeWeightDefault, 1, 0},
        {BarList::FacePattern, capFacePattern, 0, 1},
        {BarList::FacePattern, capFacePattern, 5, 6},
        {BarList::FacePattern, capFacePatternTransparent, 0, 0},
        {BarList::FacePattern, capFacePatternDefault, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(barListCode(c.list, c.mask, c.index), c.code) << c.mask << " " << c.index;
        // "Default" has no stored code, so there is nothing to turn back into a position; the
        // other rows must survive the round trip.
        if (c.code) {
            EXPECT_EQ(barListIndex(c.list, c.mask, *c.code), c.index);
        }
    }
}

// The fields each bar control writes: `expect` makes the expected record from the fixture.
struct EditCase {
    const char* name;
    BarTarget target;
    // The closure binds target and argument, which lets controls with different signatures share
    // one table.
    std::function<BarEdit(GraphSpecType&)> apply;
    // Sets just the fields that may change. It starts from its own fixture, so a write to some
    // other field makes the two records differ.
    std::function<void(GraphSpecType&)> expect;
    bool refresh = true;
    // True where the fixture, or a default of the record, has the part hidden and the edit has to
    // draw it.
    bool revealed = false;
};

TEST(FormatBarsApply, FieldsWrittenPerPartAndControl) {
    // The empty optionals stand for the "Default" entry. The lambdas capture them by reference,
    // which holds because the table is used up within this function.
    const std::optional<int> dflt;
    const std::optional<std::int32_t> noColour;
    const ShownFont times{"Times", true, false, true};
    const EditCase cases[] = {
        {"font of the graph", On(0),
         [&](GraphSpecType& s) { return applyFont(s, On(0), times, true); },
         [](GraphSpecType& s) {
             // The leading True marks the font as the part's own; without it the graph font would
             // stand in.
             s.font = {True, "Times", True, False, True};
         }},
        {"font without underline keeps the stored underline", On(23),
         [&](GraphSpecType& s) { return applyFont(s, On(23), times, false); },
         [](GraphSpecType& s) {
             // `times` asks for underline, but with underlineEnabled false the stored value stays.
             // The stored value here is False.
             s.titles.title.font = {True, "Times", True, False, False};
         }},
        {"font of the left Y labels reveals them", On(16),
         [&](GraphSpecType& s) { return applyFont(s, On(16), times, true); },
         [](GraphSpecType& s) {
             s.axes.yAxes.left.labelFont = {True, "Times", True, False, True};
             s.axes.yAxes.left.labelsDrawn = True;
         },
         true, true},
        {"text size 0 of the bottom X labels drops their own size", On(9),
         [](GraphSpecType& s) { return applyTextSize(s, On(9), 0); },
         [](GraphSpecType& s) {
             // Axis labels can fall back to the all-axes size, so 0 clears the present flag
             // instead of storing 40.
             s.axes.xAxis.labelSize = {False, 0};
         }},
        {"text size 0 of a message stores 40", On(27, 0, -1, -1, 0),
         [](GraphSpecType& s) { return applyTextSize(s, On(27, 0, -1, -1, 0), 0); },
         [](GraphSpecType& s) {
             // A message's size is a plain number without a present flag. It cannot mean
             // "inherit", so 0 turns into the fixed 40.
             s.frills.messages[0].text.size = 40;
             s.frills.messages[0].drawn = 1;
         },
         true, true},
        {"all-axes label size keeps its present flag", On(3),
         [](GraphSpecType& s) { return applyTextSize(s, On(3), 55); },
         [](GraphSpecType& s) { s.axes.labelSize.value = 55; }},
        {"legend text colour Default follows the series", On(1),
         [&](GraphSpecType& s) { return applyTextColor(s, On(1), noColour); },
         [](GraphSpecType& s) {
             // Only the switch changes: textColor keeps its old value, which no longer shows while
             // the colours follow the series.
             s.legend.uniformColor = False;
             s.legend.drawn = 1;
         },
         true, true},
        {"legend text colour", On(1),
         [](GraphSpecType& s) { return applyTextColor(s, On(1), 0x0000FF); },
         [](GraphSpecType& s) {
             s.legend.uniformColor = True;
             s.legend.textColor = 0x0000FF;
             s.legend.drawn = 1;
         },
         true, true},
        {"annotation text colour", On(47, 0, 0, 1),
         [](GraphSpecType& s) { return applyTextColor(s, On(47, 0, 0, 1), 0x00FF00); },
         [](GraphSpecType& s) {
             s.data.styles[1].noteTextColor = {True, 0x00FF00};
             s.data.styles[1].noteDrawn = True;
         },
         true, true},
        {"right Y labels to the left", On(21),
         [](GraphSpecType& s) { return applyAlign(s, On(21), BarAlign::Left, true); },
         [](GraphSpecType& s) { s.axes.yAxes.rightLabelsRight = False; }},
        {"subtitle centred", On(24),
         [](GraphSpecType& s) { return applyAlign(s, On(24), BarAlign::Center, true); },
         [](GraphSpecType& s) { s.titles.subtitle.justify = True; }},
        {"message right", On(27, 0, -1, -1, 0),
         [](GraphSpecType& s) {
             return applyAlign(s, On(27, 0, -1, -1, 0), BarAlign::Right, true);
         },
         [](GraphSpecType& s) {
             // A message stores a code for three positions, where the subtitle above stores a
             // yes/no flag for centred.
             s.frills.messages[0].text.justify = 2;
             s.frills.messages[0].drawn = 1;
         },
         true, true},
        {"message text: each \\ a line break", On(27, 0, -1, -1, 0),
         [](GraphSpecType& s) { return applyTextString(s, On(27, 0, -1, -1, 0), "a\\b"); },
         [](GraphSpecType& s) {
             s.frills.messages[0].text.text = "a\r\nb";
             s.frills.messages[0].drawn = 1;
         },
         true, true},
        {"bottom X text labels", On(9),
         [](GraphSpecType& s) { return applyTextString(s, On(9), "X Y"); },
         [](GraphSpecType& s) { s.axes.xAxis.textLabels = "X Y"; }},
        {"a typed Y modifier is drawn", On(16),
         [](GraphSpecType& s) { return applyTextString(s, On(16), "(bn)"); },
         [](GraphSpecType& s) {
             // The modifier gets its own flag, but the hidden left Y labels stay hidden and
             // nothing is reported as revealed, unlike the font edit on the same part.
             s.axes.yAxes.left.modifier = {True, "(bn)"};
         }},
        {"series expression", On(44, 0, 0, 1),
         [](GraphSpecType& s) { return applyTextString(s, On(44, 0, 0, 1), "LOG(CPI)"); },
         [](GraphSpecType& s) { s.data.series[1].expression = "LOG(CPI)"; }},
        {"not used on the bottom X labels omits them", On(9),
         [](GraphSpecType& s) { return applyNotUsed(s, On(9), true); },
         [](GraphSpecType& s) {
             // Both fields move together: the flag hides the labels, and format 2 is what makes
             // the text field go disabled.
             s.axes.xAxis.labelsDrawn = False;
             s.axes.xAxis.labelFormat = 2;
         }},
        {"released brings back the text labels", On(9),
         [](GraphSpecType& s) { return applyNotUsed(s, On(9), false); },
         [](GraphSpecType& s) {
             s.axes.xAxis.labelsDrawn = True;
             s.axes.xAxis.labelFormat = 1;
         }},
        {"not used on the top X line", On(10),
         [](GraphSpecType& s) { return applyNotUsed(s, On(10), false); },
         [](GraphSpecType& s) { s.axes.xAxis.topLineDrawn = True; }},
        {"not used on a series", On(45, 0, 0, 0),
         [](GraphSpecType& s) { return applyNotUsed(s, On(45, 0, 0, 0), true); },
         [](GraphSpecType& s) { s.data.series[0].drawn = False; }},
        {"axis line style Default", On(7),
         [&](GraphSpecType& s) { return applyEdgeStyle(s, On(7), dflt); },
         [](GraphSpecType& s) {
             // Clearing the flag is enough for "Default"; the pattern number itself stays behind.
             // The line then takes the all-axes pattern, 2 in the fixture.
             s.axes.xAxis.linePattern.present = False;
             s.axes.xAxis.lineDrawn = 1;
         },
         true, true},
        {"left Y line own style", On(14),
         [](GraphSpecType& s) { return applyEdgeStyle(s, On(14), 4); },
         [](GraphSpecType& s) {
             s.axes.yAxes.left.linePattern = {True, 4};
             s.axes.yAxes.left.lineDrawn = 1;
         },
         true, true},
        {"a weight on a legend without edge leaves it without", On(1),
         [](GraphSpecType& s) { return applyEdgeWeight(s, On(1), 2); },
         [](GraphSpecType& s) {
             s.legend.edgeWeight = 2;
             s.legend.drawn = 1;
         },
         true, true},
        {"a weight on a message box makes its edge solid", On(27, 0, -1, -1, 0),
         [](GraphSpecType& s) { return applyEdgeWeight(s, On(27, 0, -1, -1, 0), 2); },
         [](GraphSpecType& s) {
             s.frills.messages[0].edgeWeight = 2;
             // A weight would not be visible with pattern 0, so the pattern goes to 1. The legend
             // case above is the exception to this.
             s.frills.messages[0].edgePattern = 1;
             s.frills.messages[0].drawn = 1;
         },
         true, true},
        {"tick weight of the right Y axis", On(20),
         [](GraphSpecType& s) { return applyEdgeWeight(s, On(20), 0); },
         [](GraphSpecType& s) {
             // 0 is a real weight here, stored with the flag True. It differs from "Default",
             // which clears the flag.
             s.axes.yAxes.right.tickWeight = {True, 0};
             s.axes.yAxes.right.ticksDrawn = 1;
         },
         true, true},
        {"line frill colour", On(28, 0, -1, -1, 0),
         [](GraphSpecType& s) { return applyEdgeColor(s, On(28, 0, -1, -1, 0), 0x0000FF); },
         [](GraphSpecType& s) {
             s.frills.lines[0].color = 0x0000FF;
             s.frills.lines[0].drawn = 1;
         },
         true, true},
        {"left Y grid colour Default", On(37),
         [&](GraphSpecType& s) { return applyEdgeColor(s, On(37), noColour); },
         [](GraphSpecType& s) {
             s.data.leftYGrid.color.present = False;
             s.data.leftYGrid.drawn = 1;
         },
         true, true},
        {"bar edge colour makes the edge solid", On(46, 0, 0, 0),
         [](GraphSpecType& s) { return applyEdgeColor(s, On(46, 0, 0, 0), 0xFF); },
         [](GraphSpecType& s) {
             // The series is already drawn, so this edit changes the edge without reporting
             // `revealed`.
             s.data.styles[0].edgeColor = 0xFF;
             s.data.styles[0].edgePattern = 1;
         }},
        {"marker symbol of a plot", On(43, 1, 0, 1),
         [](GraphSpecType& s) { return applyMarkerSymbol(s, On(43, 1, 0, 1), 7); },
         [](GraphSpecType& s) { s.data.styles[1].markerSymbol = 7; }},
        {"marker size 0 of Data changes nothing", On(40),
         [](GraphSpecType& s) { return applyMarkerSize(s, On(40), 0); }, [](GraphSpecType&) {},
         false},
        {"marker size of Data", On(40),
         [](GraphSpecType& s) { return applyMarkerSize(s, On(40), 33); },
         [](GraphSpecType& s) { s.data.markerHeightDefault = 33; }},
        {"marker size 0 of a plot drops its own height", On(43, 1, 0, 1),
         [](GraphSpecType& s) { return applyMarkerSize(s, On(43, 1, 0, 1), 0); },
         [](GraphSpecType& s) { s.data.styles[1].markerHeight.present = False; }},
        {"data shading pattern", On(33),
         [](GraphSpecType& s) {
             // Takes the code from the list lookup, as a bar would: position 0 of the six-entry
             // list gives code 1, the value expected below.
             return applyFacePattern(s, On(33),
                                     barListCode(BarList::FacePattern, capFacePattern, 0));
         },
         [](GraphSpecType& s) {
             s.data.shadingFacePattern = 1;
             s.data.shadingDrawn = 1;
         },
         true, true},
        {"data background pattern Default", On(34),
         [&](GraphSpecType& s) { return applyFacePattern(s, On(34), dflt); },
         [](GraphSpecType& s) { s.data.backgroundFacePattern.present = False; }},
        {"a colour for a transparent data background makes it solid", On(34),
         [](GraphSpecType& s) { return applyFaceColor(s, On(34), 0xFF); },
         [](GraphSpecType& s) {
             // A colour would not show on a transparent face, so the pattern becomes solid as the
             // part's own value.
             s.data.backgroundFaceColor = {True, 0xFF};
             s.data.backgroundFacePattern = {True, 1};
         }},
        {"a grid face colour with all grids transparent", On(39),
         [](GraphSpecType& s) { return applyFaceColor(s, On(39), 0xFF00); },
         [](GraphSpecType& s) {
             s.data.xGrid.faceColor = {True, 0xFF00};
             // The inherited all-grids face pattern is transparent. The X grid gets its own solid
             // pattern, and the all-grids record stays as it was, so the other grids do not
             // change.
             s.data.xGrid.facePattern = {True, 1};
             s.data.xGrid.drawn = 1;
         },
         true, true},
        {"bounding box face colour", On(2),
         [](GraphSpecType& s) { return applyFaceColor(s, On(2), 0xEEEEEE); },
         [](GraphSpecType& s) {
             s.boxFaceColor = 0xEEEEEE;
             s.boxFacePattern = 1;
         }},
        {"shadow distance brings a shadow", On(29, 0, -1, -1, 0),
         [](GraphSpecType& s) { return applyShadowDistance(s, On(29, 0, -1, -1, 0), 1); },
         [](GraphSpecType& s) {
             s.frills.boxes[0].shadowDistance = 1;
             // A distance means nothing without a shadow, so position 0 becomes 1. Choosing a
             // position, as in the message case below, leaves the distance alone.
             s.frills.boxes[0].shadowPosition = 1;
             s.frills.boxes[0].drawn = 1;
         },
         true, true},
        {"shadow position of a message", On(27, 0, -1, -1, 0),
         [](GraphSpecType& s) { return applyShadowStyle(s, On(27, 0, -1, -1, 0), 3); },
         [](GraphSpecType& s) {
             s.frills.messages[0].shadowPosition = 3;
             s.frills.messages[0].drawn = 1;
         },
         true, true},
        {"a frill out of range is left alone", On(29, 0, -1, -1, 4),
         [](GraphSpecType& s) { return applyFaceColor(s, On(29, 0, -1, -1, 4), 0xFF); },
         [](GraphSpecType&) {}},
        {"a style out of range is left alone", On(45, 0, 30, 9),
         [](GraphSpecType& s) { return applyEdgeWeight(s, On(45, 0, 30, 9), 1); },
         [](GraphSpecType&) {}},
    };
    for (const EditCase& c : cases) {
        // The record comparison below prints no field names, so this name is what identifies the
        // failing row.
        SCOPED_TRACE(c.name);
        GraphSpecType spec = Fixture();
        GraphSpecType expected = Fixture();
        const BarEdit edit = c.apply(spec);
        c.expect(expected);
        // Compares whole records, so stray writes fail too. For the two out-of-range targets at
        // the end of the table, it proves that nothing was written.
        EXPECT_TRUE(spec == expected);
        EXPECT_EQ(edit.refresh, c.refresh);
        EXPECT_EQ(edit.revealed, c.revealed);
    }
}

TEST(FormatBarsApply, AfterAnEditTheBarsShowWhatIsInForce) {
    GraphSpecType spec = Fixture();
    EditorSettings settings;
    // Typing 0 as the bottom X labels' size shows the all-axes label size again.
    applyTextSize(spec, On(9), 0);
    // The labels now hold {False, 0}. The view must go by the flag and show the inherited 30, not
    // the stored 0.
    EXPECT_EQ(partStyleView(spec, On(9), settings).textSize, 30);
    // Default for the left Y grid's colour shows the all-grids colour.
    spec.data.leftYGrid.color = {True, 1};
    // The grid was given its own colour first, so "Default" has something to drop. The 1 may stay
    // stored, but it must no longer show.
    applyEdgeColor(spec, On(37), std::nullopt);
    EXPECT_EQ(partStyleView(spec, On(37), settings).edgeColor, 0x00FF00);
    // Cancel in the text field shows the stored text: the message with its breaks as "\", the
    // modifier whatever its flag.
    EXPECT_EQ(storedBarText(spec, On(27, 0, -1, -1, 0)), "one\\two");
    // The flag says the modifier is not drawn, yet Cancel must still bring back its text.
    spec.axes.yAxes.right.modifier = {False, "(m)"};
    EXPECT_EQ(storedBarText(spec, On(21)), "(m)");
}

TEST(FormatBarsApply, LockedChangesOnlyTheMouseSetting) {
    EditorSettings settings;
    const struct {
        int part;
        // A pointer to member lets one loop check a different setting for each part.
        bool EditorSettings::*flag;
    } cases[] = {{1, &EditorSettings::LegendMouseMove},
                 {27, &EditorSettings::MessageMouseMove},
                 {28, &EditorSettings::LineMouseMove},
                 {29, &EditorSettings::BoxMouseMove},
                 {34, &EditorSettings::DataAreaMouseMove}};
    for (const auto& c : cases) {
        // Pressing and then releasing checks both directions, whatever the setting was at the
        // start: locked means the mouse may not move the part, so the flag is the reverse of
        // `pressed`.
        applyLocked(settings, c.part, true);
        EXPECT_FALSE(settings.*c.flag) << c.part;
        applyLocked(settings, c.part, false);
        EXPECT_TRUE(settings.*c.flag) << c.part;
    }
}

}  // namespace
}  // namespace quorin::chart
