/*
 * Pins the exact results of the colour and naming helpers, the copying classes, the graph defaults
 * and the text conversions. Table tests loop over input and output pairs, with out-of-range inputs
 * beside the ordinary ones. The defaults tests start from TestSource, a fixed source, and one of
 * them compares a real renderer session with it. Expected names and numbers are written out
 * literally, so a change to a default or a wording must be made here too.
 */
#include "graph/editor/spec/graph_spec.h"

#include <gtest/gtest.h>

#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/renderer_defaults.h"
#include "graph/editor/spec/spec_test_util.h"

namespace quorin::chart {
namespace {

using testing::DefaultSpec;
using testing::TestSource;

// The cases sit on both edges of the index range: 15 still becomes a colour (0xFFFFFF), while 16
// and -1 come back unchanged, as does a full colour such as 0x123456.
TEST(GraphSpec, BasicColoursAndPassThrough) {
    const struct {
        std::int32_t In, Out;
    } cases[] = {{0, 0x000000},  {1, 0x7F0000}, {4, 0x00007F}, {8, 0xCFCFCF},       {12, 0x0000FF},
                 {15, 0xFFFFFF}, {16, 16},      {-1, -1},      {0x123456, 0x123456}};
    for (const auto& c : cases)
        EXPECT_EQ(colorOfIndex(c.In), c.Out) << c.In;
}

TEST(GraphSpec, StoredAndTreeNamesOfPlotGroups) {
    // Takes the fields in a fixed order so that each table row reads as one stored group. Flags
    // are mostly given as -1, but the last row passes 1 for the right axis and is expected to get
    // the suffix as well.
    const auto group = [](std::int16_t kind, std::int16_t lineKind, std::int16_t markers,
                          std::int16_t bar, std::int16_t threeD, std::int16_t right) {
        PlotGroupType g;
        g.kind = kind;
        g.lineKind = lineKind;
        g.withMarkers = markers;
        g.barKind = bar;
        g.threeD = threeD;
        g.rightAxis = right;
        return g;
    };
    // The name is put together from parts, and an unknown number empties only its own part. Bar
    // kind 7 therefore gives " Bars" with its leading space, and kind 9 on the right axis gives "
    // (Right)", while line kind 6 gives an empty name.
    const struct {
        PlotGroupType Group;
        const char* Name;
    } cases[] = {
        {group(0, 0, 0, 0, 0, 0), "Markers"},
        {group(0, 1, 0, 0, 0, 0), "Ticks"},
        {group(0, 2, 0, 0, 0, 0), "Stepped Lines"},
        {group(0, 3, 0, 0, 0, 0), "Straight Lines"},
        {group(0, 3, -1, 0, 0, 0), "Straight Lines with Markers"},
        {group(0, 3, 0, 0, 0, -1), "Straight Lines (Right)"},
        {group(0, 4, 0, 0, 0, 0), "Smoothed Lines"},
        {group(0, 5, 0, 0, 0, 0), "Clustered Ticks"},
        {group(0, 6, 0, 0, 0, 0), ""},
        {group(1, 0, 0, 0, 0, 0), "Stacked Lines"},
        {group(2, 0, 0, 0, 0, 0), "Stacked Lines with Shaded Areas"},
        {group(3, 0, 0, 1, -1, -1), "Overlaid 3D Bars (Right)"},
        {group(3, 0, 0, 3, 0, 0), "Overclipped Bars"},
        {group(3, 0, 0, 7, 0, 0), " Bars"},
        {group(4, 0, 0, 0, 0, 0), "X Axis"},
        {group(9, 0, 0, 0, 0, 1), " (Right)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describePlotGroup(c.Group), c.Name);

    // GroupInfo numbers its types differently from PlotGroupType: type 4 here is "Clustered
    // Ticks", where a stored kind of 4 is "X Axis". The right axis is also worded " on Right"
    // instead of " (Right)", so the two namings can't share a table.
    GroupInfo g;
    EXPECT_EQ(g.Name(), "Straight Lines");
    g.GroupType = 3;
    g.BarType = 1;
    g.YAxis = 1;
    EXPECT_EQ(g.Name(), "Overlaid Bars on Right");
    g.YAxis = 2;  // only 1 names the right axis
    EXPECT_EQ(g.Name(), "Overlaid Bars");
    // XAxis wins over everything else: the group is still of type 3 on the right axis, yet neither
    // the bar name nor the suffix appears.
    g.XAxis = true;
    g.YAxis = 1;
    EXPECT_EQ(g.Name(), "X Axis");
    // Starting afresh clears XAxis, which would otherwise hide the names tested next.
    g = GroupInfo{};
    g.LineType = 5;
    EXPECT_EQ(g.Name(), "Stacked Lines with Shaded Areas");
    // LineType is still 5 from the step above, which shows that type 4 ignores it.
    g.GroupType = 4;
    EXPECT_EQ(g.Name(), "Clustered Ticks");
    g.GroupType = 5;
    EXPECT_EQ(g.Name(), "");
}

TEST(GraphSpec, MirrorClassesStartAndCopy) {
    StyleInfo s;
    EXPECT_EQ(s.MarkerHeight, 0);
    EXPECT_EQ(s.EdgePattern, 1);
    EXPECT_EQ(s.FacePattern, 1);
    EXPECT_EQ(s.FaceColor, 0x7F0000);
    EXPECT_EQ(s.NotePosition, 1);
    EXPECT_TRUE(s.NoteFontDefault);
    EXPECT_EQ(s.NoteTextSize, 40);
    EXPECT_EQ(s.NoteFaceColor, 0xFFFFFF);
    EXPECT_FALSE(s.noteTextColorPresent());

    // The setter takes a number and counts nonzero values as present, so 5 reads back as true.
    s.setNoteTextColorPresent(5);
    EXPECT_TRUE(s.noteTextColorPresent());
    s.setNoteTextColorPresent(0);
    EXPECT_FALSE(s.noteTextColorPresent());

    StyleInfo other;
    other.LineColor = 0x123456;
    other.NotePrefix = "$";
    other.setNoteTextColorPresent(1);
    StyleInfo target;
    target.Copy(other);
    EXPECT_EQ(target.LineColor, 0x123456);
    EXPECT_EQ(target.NotePrefix, "$");
    // Copy carries the ordinary fields over but not this flag: it is set in `other` and stays
    // false in the target.
    EXPECT_FALSE(target.noteTextColorPresent());

    SeriesInfo a;
    EXPECT_TRUE(a.Drawn);
    // Every value differs from a new SeriesInfo, whose Drawn is true, so the checks fail if Copy
    // skips a field.
    SeriesInfo b{false, "gdp", "GDP"};
    a.Copy(b);
    EXPECT_FALSE(a.Drawn);
    EXPECT_EQ(a.Expression, "gdp");
    EXPECT_EQ(a.Caption, "GDP");

    GroupInfo g, h;
    h.GroupType = 3;
    h.BarGap = 0.5f;
    h.XAxis = true;
    g.Copy(h);
    EXPECT_EQ(g.GroupType, 3);
    EXPECT_EQ(g.BarGap, 0.5f);
    EXPECT_TRUE(g.XAxis);
}

TEST(GraphDefaults, NewGraphFromTheRendererDefaults) {
    GraphDefaultsSource source = TestSource();
    source.render.Width = 7.5f;
    // The font number is a zero-based slot of the source's font table, so 1 gives "Arial" in the
    // checks below.
    source.render.DefaultFont = 1;
    source.render.MajorTickSize = 2.25f;  // 22.5 tenths: halves to even
    // 13.5 tenths, whose even neighbour is 14, so this half goes up where 22.5 goes down to 22.
    source.render.MinorTickSize = 1.35f;
    source.render.LegendIconSize = 0.75f;  // 7.5 tenths
    source.render.LegendJustify = 2;
    GraphSpecType spec;
    setGraphSpecDefaults(spec, source);
    EXPECT_EQ(spec.width, 7.5f);
    EXPECT_EQ(spec.font, (FontSpecType{True, "Arial", 0, 0, 0}));
    // The title carries the same face as the graph but with its present flag False; only the
    // graph's own font is marked as set.
    EXPECT_EQ(spec.titles.title.font, (FontSpecType{False, "Arial", 0, 0, 0}));
    EXPECT_EQ(spec.titles.footnote, spec.titles.title);
    EXPECT_EQ(spec.axes.majorTickSize, 22);
    EXPECT_EQ(spec.axes.minorTickSize, 14);
    EXPECT_EQ(spec.legend.iconSize, 8);
    EXPECT_EQ(spec.legend.justify, 2);
    EXPECT_EQ(spec.axes.yAxes.right, spec.axes.yAxes.left);
    EXPECT_EQ(spec.axes.yAxes.left.title, spec.axes.xAxis.title);
    // The count is flagged as not set and yet holds 2. Optional values keep a usable number behind
    // a cleared flag, as the major size does with 20.
    EXPECT_EQ(spec.axes.yAxes.left.majorCountSet, 0);
    EXPECT_EQ(spec.axes.yAxes.left.majorCount, 2);
    EXPECT_EQ(spec.axes.xAxis.majorSize, (OptionalIntType{False, 20}));
    EXPECT_EQ(spec.axes.xAxis.dateFormat, "y:2");
    EXPECT_EQ(spec.data.xGrid.boxes, (OptionalIntType{False, -1}));
    EXPECT_EQ(spec.data.allGrids.faceColor, 0xCFCFCF);
    EXPECT_EQ(spec.data.areaEndX, AutomaticArea);
    EXPECT_EQ(spec.data.seriesGroups[1].name, "Straight Lines");
    EXPECT_EQ(spec.data.series[0].expression, "trend.q");
    EXPECT_EQ(spec.data.styles[0].lineColor, 0x7F0000);
    EXPECT_EQ(spec.data.styles[0].noteDecimals, 1);

    // Fields the defaults do not name keep what they held.
    spec.frills.lines[3].color = 77;
    spec.data.styles[5].lineColor = 99;
    // The second call runs over a record already in use. A caller who wants a wholly new graph
    // must therefore pass a newly constructed GraphSpecType, as DefaultSpec does.
    setGraphSpecDefaults(spec, source);
    EXPECT_EQ(spec.frills.lines[3].color, 77);
    EXPECT_EQ(spec.data.styles[5].lineColor, 99);
}

TEST(GraphDefaults, TheRendererSessionGivesItsDefaultsAndFaces) {
    GraHandle session = 0;
    // An assertion that ends the test, because the calls below need a session that really began.
    ASSERT_EQ(graBegin(&session), 0);
    const GraphDefaultsSource source = graphDefaultsFromRenderer(session);
    // The source is read after the session has ended, so it must hold nothing that depends on the
    // session.
    graEnd(session);
    const GraphDefaultsSource built = TestSource();
    EXPECT_EQ(source.fontTableNames, built.fontTableNames);
    EXPECT_EQ(source.render.Width, built.render.Width);
    EXPECT_EQ(source.defaultFace(), "Times New Roman");
}

TEST(GraphDefaults, NewMessage) {
    // The text and anchor are filled first so that the test proves initTextFrill overwrites a used
    // message instead of relying on a new one.
    TextFrillType m;
    m.text.text = "old";
    m.anchor.xWindow = OptionalSingleType{True, 0.5f};
    initTextFrill(m);
    EXPECT_EQ(m.drawn, True);
    EXPECT_EQ(m.text.text, "");
    EXPECT_EQ(m.text.size, 40);
    EXPECT_EQ(m.text.font.present, False);
    EXPECT_EQ(m.placement, 1);
    EXPECT_EQ(m.pointerPlacement, 1);
    EXPECT_EQ(m.anchor, AnchorPointType{});
    EXPECT_EQ(m.faceColor, 0xFFFFFF);
}

TEST(GraphDefaults, TextConversions) {
    // Inserted text is not searched again, or "aaa" with "a" replaced by "aa" would never finish;
    // it gives six letters. An empty search text changes nothing, and case matters: "Abc abc"
    // loses only its second word.
    const struct {
        std::string Text, Find, With, Out;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},           {"abc", "", "x", "abc"},
        {"a\r\nb\r\n", "\r\n", "\\", "a\\b\\"}, {"\\\\", "\\", "\r\n", "\r\n\r\n"},
        {"Abc abc", "abc", "X", "Abc X"},
    };
    for (const auto& c : cases) {
        std::string t = c.Text;
        replaceText(t, c.Find, c.With);
        EXPECT_EQ(t, c.Out) << c.Text;
    }
    EXPECT_EQ(newlineToBackslash("a\r\nb\r\n"), "a\\b\\");
    EXPECT_EQ(backslashToNewline("\\\\"), "\r\n\r\n");
    // Only the CR LF pair counts as a line break, so a lone LF stays as it is.
    EXPECT_EQ(newlineToBackslash("a\nb"), "a\nb");
}

}  // namespace
}  // namespace quorin::chart
