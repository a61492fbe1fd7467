/*
 * Exercises the model behind a chart's data dialog: loading a stored data spec into a tree of
 * groups and positions, editing that tree through its cursor, and saving it back. Many tests load
 * one shared fixture, select a node, act, and then check the node texts and styles or the spec
 * that a save wrote. Nodes are pairs of group and position, with -1 as the position of a group
 * itself and {-1, -1} for no selection. Error texts arrive through a sink, so a test can also
 * prove that a call stayed silent. The structural edits are judged by a compact text of the whole
 * tree.
 */
#include "graph/editor/data_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/editor/part_table.h"

namespace quorin::chart {
namespace {

// Collects the dialog's messages.
struct Messages {
    std::vector<std::string> texts;
    // The returned function holds a pointer to this object, so the Messages must outlive every use
    // of the sink and must not be moved meanwhile.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& t) { texts.push_back(t); };
    }
};

// Fixture styles differ only in line colour, so a colour read back tells which style a position
// has. The other values must come through a load and a save unchanged, since the store test
// compares whole styles.
SeriesStyleType styleWithColor(std::int32_t color) {
    SeriesStyleType s;
    s.lineColor = color;
    s.edgePattern = 1;
    s.facePattern = 1;
    s.noteTextSize = 40;
    s.notePosition = True;
    return s;
}

// An X series, a left-axis lines group with two series on three styles (the last style has no
// series), an empty bars group on the right axis.
DataSpecType fixtureData() {
    DataSpecType d;
    d.xAxisIsSeries = 1;
    // The X series takes series 0, which is why the first plot group's series start at 1.
    d.series[0] = {True, "XS", "x caption"};
    d.series[1] = {True, "GDP", "Output"};
    // CPI is not drawn, so that a False flag is seen to survive loading and storing.
    d.series[2] = {False, "CPI", "Prices"};
    d.seriesCount = 3;
    d.plotGroupCount = 2;
    // The last two numbers are first style 0 and three styles, one more than the group's two
    // series; the surplus style is what becomes a placeholder on load.
    d.plotGroups[0] = {pclLines, 3, 1, 0, 0, 0, 0, 3};
    // The 2 makes the bars stacked, the 1 after it is threeD, then come the right axis, first
    // style 3 and no styles of its own.
    d.plotGroups[1] = {pclBars, 0, 0, 2, 1, True, 3, 0};
    d.seriesGroupCount = 2;
    // Plot group k finds its series in seriesGroups[k + 1] as a first index and a count: here
    // series 1 and 2.
    d.seriesGroups[1] = {"", 1, 2};
    d.seriesGroups[2] = {"", 3, 0};
    d.styleCount = 3;
    // The low hex digit of the colour is the style's index, which layout() later prints behind
    // each position.
    for (int k = 0; k < 3; ++k)
        d.styles[static_cast<std::size_t>(k)] = styleWithColor(0x100 + k);
    return d;
}

TEST(DataModel, NodeKeysAreReadBack) {
    EXPECT_EQ(nodeKey(4, 7), "_004_007");
    EXPECT_EQ(readNodeKey("_004_007"), std::make_pair(4, 7));
    EXPECT_EQ(readNodeKey("_123_000"), std::make_pair(123, 0));
    // A key is exactly eight characters, an underscore and three digits twice over. These break
    // that by being empty, one digit short, wrongly started, holding a letter, and one digit too
    // long; each gives (-1, -1) and not a partial result.
    for (const char* bad : {"", "_04_007", "x004_007", "_004_0a7", "_004_0070"})
        EXPECT_EQ(readNodeKey(bad), std::make_pair(-1, -1)) << bad;
}

TEST(DataModel, LoadBuildsGroupsPositionsAndTexts) {
    Messages m;
    DataModel model;
    model.loadProperties(fixtureData(), m.sink());
    EXPECT_TRUE(m.texts.empty());
    ASSERT_EQ(model.groups().size(), 3u);
    EXPECT_TRUE(model.hasXAxisGroup());
    EXPECT_EQ(model.text({0, -1}), "X Axis");
    EXPECT_EQ(model.text({0, 0}), "XS");
    EXPECT_EQ(model.text({1, -1}), "Straight Lines with Markers");
    // Two series but three styles give three positions; the third has no expression, shows the
    // placeholder text and carries stored style 2, colour 0x102.
    ASSERT_EQ(model.groups()[1].positions.size(), 3u);
    EXPECT_EQ(model.text({1, 0}), "GDP");
    EXPECT_EQ(model.text({1, 1}), "CPI");
    EXPECT_FALSE(model.seriesInfo({1, 1}).Drawn);
    EXPECT_EQ(model.text({1, 2}), "<place holder>");
    EXPECT_EQ(model.styleInfo({1, 2}).LineColor, 0x102);
    EXPECT_EQ(model.text({2, -1}), "Stacked Bars on Right");
    EXPECT_TRUE(model.groups()[2].positions.empty());
    // Slots: groups 0..2, series and styles 0..3; a series node's key names both.
    EXPECT_EQ(model.key({2, -1}), "_002_000");
    // The X series holds slot 0, GDP slot 1 and CPI slot 2, so the placeholder has series slot 3
    // and style slot 3, although its stored style is number 2.
    EXPECT_EQ(model.key({1, 2}), "_003_003");
}

TEST(DataModel, LoadKindsTable) {
    // One stored group and the three type numbers the dialog uses for it. GroupType 0 stands for
    // the line forms, told apart by LineType, and BarType matters for GroupType 3. The marker flag
    // changes stored form 3 from line type 0 to 1, "Straight Lines" to "Straight Lines with
    // Markers".
    struct Case {
        PlotGroupType stored;
        std::int16_t groupType, lineType, barType;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, 1, 0, 0, "Markers"},
        {{0, 1, 1}, 2, 0, 0, "Ticks"},
        {{0, 2, 0}, 0, 2, 0, "Stepped Lines"},
        {{0, 3, 0}, 0, 0, 0, "Straight Lines"},
        {{0, 3, 1}, 0, 1, 0, "Straight Lines with Markers"},
        {{0, 4, 0}, 0, 3, 0, "Smoothed Lines"},
        {{0, 5, 0}, 4, 0, 0, "Clustered Ticks"},
        {{1, 0, 0}, 0, 4, 0, "Stacked Lines"},
        {{2, 0, 0}, 0, 5, 0, "Stacked Lines with Shaded Areas"},
        {{3, 0, 0, 1}, 3, 0, 1, "Overlaid Bars"},
    };
    for (const Case& c : cases) {
        // The group has no series and no styles, so the outcome depends on its kind alone.
        DataSpecType d;
        d.plotGroupCount = 1;
        d.plotGroups[0] = c.stored;
        DataModel model;
        Messages m;
        model.loadProperties(d, m.sink());
        const GroupInfo& g = model.groupInfo(0);
        EXPECT_EQ(g.GroupType, c.groupType) << c.name;
        EXPECT_EQ(g.LineType, c.lineType) << c.name;
        EXPECT_EQ(g.BarType, c.barType) << c.name;
        EXPECT_EQ(model.text({0, -1}), c.name);
        // Stored back the kinds come out as they went in, up to the fields a kind ignores.
        DataSpecType out;
        // The target starts blank, so whatever the second load shows must have come out of the
        // model. Names are compared, not fields, because a kind may drop a field it does not use.
        model.saveProperties(out, m.sink());
        DataModel again;
        again.loadProperties(out, m.sink());
        EXPECT_EQ(again.text({0, -1}), c.name);
        EXPECT_TRUE(m.texts.empty()) << c.name;
    }
    // An X axis kind among the plot groups is reported once, but the group is still added and not
    // dropped, hence one group at the end.
    DataSpecType bad;
    bad.plotGroupCount = 1;
    bad.plotGroups[0].kind = pclXAxis;
    Messages m;
    DataModel model;
    model.loadProperties(bad, m.sink());
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "Internal error - loadProperties, pclXAxis");
    EXPECT_EQ(model.groups().size(), 1u);
}

TEST(DataModel, StoreWritesGroupsSeriesAndStyles) {
    Messages m;
    DataModel model;
    const DataSpecType in = fixtureData();
    model.loadProperties(in, m.sink());
    // The save writes over a copy of the loaded spec because the model does not hold every field;
    // threeD below keeps its 1 only because the target already had it.
    DataSpecType out = in;
    model.saveProperties(out, m.sink());
    EXPECT_EQ(out.xAxisIsSeries, 1);
    EXPECT_EQ(out.series[0].expression, "XS");
    EXPECT_EQ(out.plotGroupCount, 2);
    EXPECT_EQ(out.seriesGroupCount, 2);
    EXPECT_EQ(out.styleCount, 3);
    // The trailing placeholder is stored as a series without expression, drawn off.
    EXPECT_EQ(out.seriesCount, 4);
    EXPECT_EQ(out.series[3].expression, "");
    EXPECT_EQ(out.series[3].drawn, False);
    EXPECT_EQ(out.seriesGroups[1].first, 1);
    EXPECT_EQ(out.seriesGroups[1].count, 3);
    // The fixture's group names are empty; the save fills them with the description of the plot
    // group it has just stored.
    EXPECT_EQ(out.seriesGroups[1].name, describePlotGroup(out.plotGroups[0]));
    // The placeholder counts as a series, so the lines group covers 1 to 3 and the empty bars
    // group starts at 1 + 3 = 4.
    EXPECT_EQ(out.seriesGroups[2].first, 4);
    EXPECT_EQ(out.seriesGroups[2].count, 0);
    EXPECT_EQ(out.plotGroups[1].firstStyle, 3);
    EXPECT_EQ(out.plotGroups[1].threeD, 1);  // not shown by the dialog, kept
    EXPECT_EQ(out.plotGroups[1].rightAxis, True);
    EXPECT_EQ(out.series[2].drawn, False);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out.styles[static_cast<std::size_t>(k)], in.styles[static_cast<std::size_t>(k)]);
}

// A placeholder between two series used to shift the later series onto earlier styles on the
// next opening; each series now keeps its own style across a store and a reload.
TEST(DataModel, PlaceholderKeepsLaterSeriesOnTheirStyles) {
    Messages m;
    DataModel model;
    model.loadProperties(fixtureData(), m.sink());
    // Clearing the expression is all it takes to make a placeholder; the position, its style and
    // its drawn flag stay.
    model.seriesInfo({1, 0}).Expression.clear();  // GDP becomes a placeholder
    DataSpecType out = fixtureData();
    model.saveProperties(out, m.sink());
    DataModel again;
    again.loadProperties(out, m.sink());
    ASSERT_EQ(again.groups()[1].positions.size(), 3u);
    EXPECT_EQ(again.text({1, 0}), "<place holder>");
    // Unlike the trailing placeholder, which is stored as not drawn, this one keeps the flag GDP
    // had.
    EXPECT_TRUE(again.seriesInfo({1, 0}).Drawn);
    EXPECT_EQ(again.text({1, 1}), "CPI");
    // CPI is still second in its group and so gets style 1, colour 0x101. Had the save skipped the
    // empty series, CPI would have come first and taken 0x100.
    EXPECT_EQ(again.styleInfo({1, 1}).LineColor, 0x101);
    EXPECT_EQ(again.text({1, 2}), "<place holder>");
}

TEST(DataModel, XAxisGroupAndEmptyModels) {
    Messages m;
    DataModel model;
    model.loadProperties(fixtureData(), m.sink());
    // An X Axis group whose only series has no expression is not stored at all, so GDP moves up
    // from series 1 to series 0.
    model.seriesInfo({0, 0}).Expression.clear();
    DataSpecType out = fixtureData();
    model.saveProperties(out, m.sink());
    EXPECT_EQ(out.xAxisIsSeries, 0);
    EXPECT_EQ(out.series[0].expression, "GDP");

    DataModel none;
    none.loadProperties(DataSpecType{}, m.sink());
    // The target starts full, which shows that saving an empty model resets the counts and does
    // not leave the old ones standing.
    DataSpecType empty = fixtureData();
    none.saveProperties(empty, m.sink());
    EXPECT_EQ(empty.xAxisIsSeries, 0);
    EXPECT_EQ(empty.plotGroupCount, 0);
    EXPECT_EQ(empty.seriesCount, 0);
    EXPECT_EQ(empty.styleCount, 0);

    // An X Axis group behind a plot group is reported and stored all the same.
    DataModel late;
    GroupInfo lines, x;
    x.XAxis = true;
    late.addGroup(lines);
    // The X Axis group lands at index 1, behind the lines group, an order that loading a spec does
    // not produce.
    const int g = late.addGroup(x);
    SeriesInfo xs;
    xs.Expression = "T";
    late.addPosition(g, -1, xs, StyleInfo{});
    DataSpecType lateOut;
    late.saveProperties(lateOut, m.sink());
    // The sink is shared by the whole test, so a count of one also proves that the earlier loads
    // and saves reported nothing.
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "Internal error - saveProperties, XAxis");
    EXPECT_EQ(lateOut.xAxisIsSeries, 1);
    EXPECT_EQ(lateOut.series[0].expression, "T");
}

TEST(DataModel, StyleFieldsRoundTrip) {
    SeriesStyleType s = styleWithColor(0x123456);
    s.markerHeight = {True, 55};
    s.noteDrawn = True;
    s.notePosition = False;
    s.noteTextColor = {True, 0xFF};
    s.noteFont = {True, "Serif", True, False, True};
    s.notePrefix = "$";
    s.noteSuffix = "%";
    s.noteAffixFirst = True;
    s.noteDecimals = 2;
    s.noteFaceColor = 7;
    StyleInfo st;
    // The style passes through StyleInfo and back into a second style; comparing that with the
    // first covers all fields at once, so a field lost on the way shows up.
    readStyle(s, st);
    EXPECT_EQ(st.MarkerHeight, 55);
    EXPECT_EQ(st.NotePosition, 0);
    EXPECT_FALSE(st.NoteFontDefault);
    SeriesStyleType back;
    back.noteFont.underline = True;  // not shown by the dialog: kept
    writeStyle(st, back);
    EXPECT_EQ(back, s);

    // Absence has its own form for each field: a marker height of 0, a cleared present flag for
    // the text colour, and the default flag for the font. Each must turn present off in a style
    // where it was on, and the colour value goes back to 0 with it.
    st.MarkerHeight = 0;
    st.setNoteTextColorPresent(0);
    st.NoteFontDefault = true;
    writeStyle(st, back);
    EXPECT_EQ(back.markerHeight.present, False);
    EXPECT_EQ(back.noteTextColor.present, False);
    EXPECT_EQ(back.noteTextColor.color, 0);
    EXPECT_EQ(back.noteFont.present, False);
}

TEST(DataModel, InitialSelectionAndReportedPart) {
    // The three numbers are the part, group and series the dialog is opened for; node and tab are
    // what it shows, reported is what it gives back. {43, 0, 1} skips the X Axis group, lands on
    // node {1, 1} and is reported as {43, 0, 1} again. With series -1 the X Axis group counts too:
    // {41, 1, -1} selects node {1, -1}, which is reported as plot group 0.
    struct Case {
        int part, group, series;
        DataNode node;
        DataTab tab;
        DataPart reported;
    };
    // With the X Axis group first, a series selection counts plot groups only.
    const std::vector<Case> cases = {
        {40, 3, 2, {0, 0}, DataTab::General, {40, -1, -1}},
        {41, 0, -1, {0, -1}, DataTab::PlotStyle, {40, -1, -1}},
        {41, 1, -1, {1, -1}, DataTab::PlotStyle, {41, 0, -1}},
        {43, 0, 0, {1, 0}, DataTab::PlotStyle, {43, 0, 0}},
        {43, 0, 1, {1, 1}, DataTab::PlotStyle, {43, 0, 1}},
        {41, 0, 2, {1, 2}, DataTab::PlotStyle, {41, 0, -1}},  // a placeholder
        {47, 0, 1, {1, 1}, DataTab::AnnoStyle, {47, 0, 1}},
        {46, 1, 0, {2, -1}, DataTab::PlotStyle, {41, 1, -1}},  // fewer positions: the group
        {41, 5, 0, {-1, -1}, DataTab::PlotStyle, {40, -1, -1}},
        {41, -1, -1, {-1, -1}, DataTab::PlotStyle, {40, -1, -1}},
    };
    Messages m;
    for (const Case& c : cases) {
        DataModel model;
        model.loadProperties(fixtureData(), m.sink());
        // This sets the cursor that currentDataPart reads, so it has to run first.
        const DataTab tab = model.selectInitialItem(c.part, c.group, c.series);
        EXPECT_EQ(model.cursor(), c.node) << c.part << " " << c.group << " " << c.series;
        EXPECT_EQ(tab, c.tab) << c.part;
        EXPECT_EQ(model.currentDataPart(tab), c.reported)
            << c.part << " " << c.group << " " << c.series;
    }
}

TEST(DataModel, ReportedPartByGroupKind) {
    struct Case {
        GroupInfo info;
        DataTab tab;
        int part;
    };
    // These numbers are the ones the kinds table above ties to names: 3 is bars, 4 is clustered
    // ticks, and line types 4 and 5 are stacked and shaded lines.
    GroupInfo bars, stacked, shaded, ticks;
    bars.GroupType = 3;
    stacked.LineType = 4;
    shaded.LineType = 5;
    ticks.GroupType = 4;
    const std::vector<Case> cases = {
        {bars, DataTab::PlotStyle, 46},   {stacked, DataTab::PlotStyle, 44},
        {shaded, DataTab::PlotStyle, 45}, {ticks, DataTab::PlotStyle, 43},
        {bars, DataTab::AnnoFormat, 47},  {bars, DataTab::General, 40}};
    for (const Case& c : cases) {
        DataModel model;
        const int g = model.addGroup(c.info);
        SeriesInfo s;
        // The series needs an expression, because a placeholder is reported as its group and not
        // by the kind of plot.
        s.Expression = "A";
        model.select(model.addPosition(g, -1, s, StyleInfo{}));
        EXPECT_EQ(model.currentDataPart(c.tab).part, c.part) << c.info.Name();
    }
}

TEST(DataModel, EnablingFollowsTheSelection) {
    Messages m;
    DataModel model;
    model.loadProperties(fixtureData(), m.sink());
    // The flags narrow step by step: any node at all, a series position, a position in a plot
    // group, one with an expression. The X series is named but not a plot series; the placeholder
    // at {1, 2} is the reverse.
    struct Case {
        DataNode node;
        bool series, plot, named, any;
    };
    const std::vector<Case> cases = {
        {{-1, -1}, false, false, false, false}, {{1, -1}, false, false, false, true},
        {{0, 0}, true, false, true, true},      {{1, 0}, true, true, true, true},
        {{1, 2}, true, true, false, true},
    };
    for (const Case& c : cases) {
        model.select(c.node);
        const auto e = model.enabling();
        EXPECT_EQ(e.series, c.series);
        EXPECT_EQ(e.plotSeries, c.plot);
        EXPECT_EQ(e.namedSeries, c.named);
        EXPECT_EQ(e.anyNode, c.any);
    }
}

TEST(DataDialog, ApplyStoresWhenChangedAndReportsTheSelection) {
    Messages m;
    ChartexState state;
    GraphSpecType spec;
    spec.data = fixtureData();
    std::int16_t isDirty = False;

    // OK without edits stores nothing and still reports the selection shown last.
    state.dialogPart = 43;
    state.dialogGroup = 0;
    state.dialogSeries = 0;
    DataDialogState dlg;
    dlg.open(state, spec.data, m.sink());
    // The dialog opened on plot group 0, series 0; moving to node {1, 1} changes only the series,
    // from 0 to 1, so only the series flag is expected.
    dlg.model.select({1, 1});
    std::int16_t flags = 0;
    ASSERT_TRUE(dlg.applyDataChanges(state, spec, isDirty, flags, m.sink()));
    EXPECT_EQ(flags, dlgSeriesChanged);
    EXPECT_EQ(isDirty, False);
    // A store would show here: it would add the trailing placeholder as a fourth series and fill
    // in the group names.
    EXPECT_EQ(spec.data, fixtureData());
    EXPECT_EQ(state.dialogSeries, 1);

    // An edit is stored, the graph marked dirty and the data flags added.
    dlg.model.seriesInfo({1, 1}).Caption = "New";
    // The edit goes straight into the model, so the test must set the flag that makes apply store
    // it.
    dlg.isChanged = true;
    // The General tab reports part 40 without group or series, so both differ from the 0 and 1
    // remembered before and both change flags are raised.
    dlg.tab = DataTab::General;
    flags = 0;
    ASSERT_TRUE(dlg.applyDataChanges(state, spec, isDirty, flags, m.sink()));
    EXPECT_EQ(flags, 0x2B | dlgGroupChanged | dlgSeriesChanged);
    EXPECT_EQ(isDirty, True);
    // Node {1, 1} is stored as series 2, behind the X series and GDP.
    EXPECT_EQ(spec.data.series[2].caption, "New");
    EXPECT_EQ(state.dialogPart, 40);
    EXPECT_EQ(state.dialogGroup, -1);
    EXPECT_EQ(state.dialogSeries, -1);
}

// The texts of every group's positions, "|" between groups; with the style colour of each.
std::string layout(const DataModel& model) {
    std::string out;
    for (int g = 0; g < static_cast<int>(model.groups().size()); ++g) {
        // The separator goes before each group but the first, so a text that ends in "|" has an
        // empty last group.
        if (g) out += "|";
        for (int k = 0;
             k < static_cast<int>(model.groups()[static_cast<std::size_t>(g)].positions.size());
             ++k) {
            const std::string t = model.text({g, k});
            if (k) out += ",";
            // Masking with 0xF turns the fixture's 0x102 into 2. A newly made position also prints
            // 0, so a 0 does not by itself mean the first stored style.
            out += (t == PlaceHolderText ? std::string("_") : t) + ":" +
                   std::to_string(model.styleInfo({g, k}).LineColor & 0xF);
        }
    }
    return out;
}

TEST(DataOperations, SeriesStructureTable) {
    using Op = std::function<bool(DataModel&, const DataModel::MessageSink&)>;
    // Each case starts from a fresh fixture with the cursor at start, and names the tree and
    // cursor expected after op. Styles belong to places and not to series: moving CPI up gives
    // "CPI:0,GDP:1", with the names swapped and the digits left in order. Where an operation is
    // not possible, as with a second X series, both tree and cursor stay as they were.
    struct Case {
        const char* name;
        DataNode start;
        Op op;
        std::string layout;
        DataNode cursor;
    };
    // Fixture layout: X group "XS:0", lines "GDP:0,CPI:1,_:2", bars empty.
    const std::vector<Case> cases = {
        {"insert after a series",
         {1, 0},
         [](DataModel& m, auto& s) { return m.insertSeries(s); },
         "XS:0|GDP:0,_:0,CPI:1,_:2|",
         {1, 1}},
        {"insert into an empty group",
         {2, -1},
         [](DataModel& m, auto& s) { return m.insertSeries(s); },
         "XS:0|GDP:0,CPI:1,_:2|_:0",
         {2, 0}},
        {"insert first in a group",
         {1, -1},
         [](DataModel& m, auto& s) { return m.insertSeries(s); },
         "XS:0|_:0,GDP:0,CPI:1,_:2|",
         {1, 0}},
        {"insert behind the X series",
         {0, 0},
         [](DataModel& m, auto& s) { return m.insertSeries(s); },
         "XS:0|GDP:0,CPI:1,_:2|",
         {0, 0}},
        {"delete moves to the next",
         {1, 0},
         [](DataModel& m, auto&) { return m.deleteSeries(); },
         "XS:0|CPI:1,_:2|",
         {1, 0}},
        {"delete the last goes back",
         {1, 2},
         [](DataModel& m, auto&) { return m.deleteSeries(); },
         "XS:0|GDP:0,CPI:1|",
         {1, 1}},
        {"next steps",
         {0, 0},
         [](DataModel& m, auto& s) { return m.next(s); },
         "XS:0|GDP:0,CPI:1,_:2|",
         {1, 0}},
        {"next at the end inserts",
         {1, 2},
         [](DataModel& m, auto& s) { return m.next(s); },
         "XS:0|GDP:0,CPI:1,_:2|_:0",
         {2, 0}},
        {"up within a group keeps styles",
         {1, 1},
         [](DataModel& m, auto& s) { return m.up(s); },
         "XS:0|CPI:0,GDP:1,_:2|",
         {1, 0}},
        {"up into the X placeholder",
         {1, 0},
         [](DataModel& m, auto& s) {
             // The X Axis group takes one series, so its place has to be a placeholder before GDP
             // can move up into it. GDP leaves a placeholder behind, which holds style 0 for its
             // old place.
             m.seriesInfo({0, 0}).Expression.clear();
             return m.up(s);
         },
         "GDP:0|_:0,CPI:1,_:2|",
         {0, 0}},
        {"up on the first series of the first group",
         {0, 0},
         [](DataModel& m, auto& s) { return m.up(s); },
         "XS:0|GDP:0,CPI:1,_:2|",
         {0, 0}},
        {"down from the last position crosses into the next group",
         {1, 2},
         [](DataModel& m, auto& s) {
             // The placeholder gets a name so that the text shows it crossing into the bars group
             // while an empty place stays behind with style 2.
             m.seriesInfo({1, 2}).Expression = "M";
             return m.down(s);
         },
         "XS:0|GDP:0,CPI:1,_:2|M:0",
         {2, 0}},
        {"down in the last group appends",
         {1, 1},
         [](DataModel& m, auto& s) {
             // With the bars group gone, the lines group is the last. The first down swaps CPI
             // with the placeholder, giving "GDP:0,_:1,CPI:2"; the second finds no place below, so
             // it adds position 3 and leaves another placeholder at 2.
             m.select({2, -1});
             m.deleteGroup([](auto&) { return true; });  // drop the empty bars group
             m.select({1, 1});
             m.down(s);
             m.select({1, 2});
             return m.down(s);
         },
         "XS:0|GDP:0,_:1,_:2,CPI:0",
         {1, 3}},
    };
    for (const Case& c : cases) {
        Messages msg;
        DataModel model;
        model.loadProperties(fixtureData(), msg.sink());
        model.select(c.start);
        // The result is not checked, as refused operations are among the cases; tree and cursor
        // tell the outcome.
        c.op(model, msg.sink());
        EXPECT_EQ(layout(model), c.layout) << c.name;
        EXPECT_EQ(model.cursor(), c.cursor) << c.name;
    }
}

TEST(DataOperations, DownShiftsANamedGroupKeepingItsStyles) {
    Messages m;
    DataSpecType d = fixtureData();
    // The bars group gets two styles and two series of its own, so it has no placeholder that
    // could take the arriving series.
    d.plotGroups[1].styleCount = 2;
    d.plotGroups[1].firstStyle = 3;
    d.styleCount = 5;
    d.styles[3] = styleWithColor(0x103);
    d.styles[4] = styleWithColor(0x104);
    d.series[3] = {True, "A", ""};
    d.series[4] = {True, "B", ""};
    d.seriesCount = 5;
    d.seriesGroups[2] = {"", 3, 2};
    DataModel model;
    model.loadProperties(d, m.sink());
    model.seriesInfo({1, 2}).Expression = "M";
    model.select({1, 2});
    ASSERT_TRUE(model.down(m.sink()));
    // M takes the first place with style 3, A moves to style 4, and B goes into a new third
    // position that prints 0.
    EXPECT_EQ(layout(model), "XS:0|GDP:0,CPI:1,_:2|M:3,A:4,B:0");
    EXPECT_EQ(model.cursor(), (DataNode{2, 0}));
}

TEST(DataOperations, SlotLimitCountsDeletedPositions) {
    Messages m;
    DataModel model;
    model.loadProperties(fixtureData(), m.sink());  // four series slots
    model.select({1, 0});
    // Each round uses up a slot although the position is gone again: 4 slots become 12 while the
    // group is back at three positions.
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(model.insertSeries(m.sink()));
        ASSERT_TRUE(model.deleteSeries());
    }
    model.select({1, 0});
    // Eight more inserts that stay bring the slots from 12 to 20, the limit, so the next insert is
    // refused with a message.
    for (int k = 0; k < 8; ++k)
        ASSERT_TRUE(model.insertSeries(m.sink()));
    EXPECT_EQ(model.seriesSlotCount(), 20);
    EXPECT_FALSE(model.insertSeries(m.sink()));
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "Exceeded Series Limit. No Series Could Be Added.");
    // Three positions from the fixture and the eight kept ones; the refused insert added none.
    EXPECT_EQ(model.groups()[1].positions.size(), 11u);
}

TEST(DataOperations, MoveTargetsAndMoves) {
    Messages m;
    DataModel model;
    model.loadProperties(fixtureData(), m.sink());
    model.select({1, 0});
    // The series' own group is left out. The index in this list is what moveTo takes, so 0 is the
    // X Axis group, 1 and 2 make new groups, and existing groups follow from 3.
    EXPECT_EQ(model.moveTargets(),
              (std::vector<std::string>{"X Axis", "New Group on Left Y Axis",
                                        "New Group on Right Y Axis", "Stacked Bars on Right"}));
    EXPECT_FALSE(model.moveTo(-1, m.sink()));
    // To a new group on the right axis: a copy of the lines group right after it.
    ASSERT_TRUE(model.moveTo(2, m.sink()));
    EXPECT_EQ(layout(model), "XS:0|_:0,CPI:1,_:2|GDP:0|");
    EXPECT_EQ(model.text({2, -1}), "Straight Lines with Markers on Right");
    EXPECT_EQ(model.cursor(), (DataNode{2, 0}));
    // To an existing group: its first placeholder, else a new position.
    model.select({1, 1});
    // The group made by the first move is now target 3, which pushes the bars group from 3 to 4.
    ASSERT_TRUE(model.moveTo(4, m.sink()));  // the bars group
    EXPECT_EQ(layout(model), "XS:0|_:0,_:1,_:2|GDP:0|CPI:0");
    // To the X Axis group when there is none: a new first group.
    DataModel noX;
    DataSpecType d = fixtureData();
    d.xAxisIsSeries = 0;
    noX.loadProperties(d, m.sink());
    // Without an X Axis group the lines group is group 0, so CPI is at {0, 1}.
    noX.select({0, 1});
    ASSERT_TRUE(noX.moveTo(0, m.sink()));
    EXPECT_TRUE(noX.hasXAxisGroup());
    EXPECT_EQ(layout(noX), "CPI:0|GDP:0,_:1,_:2|");
    EXPECT_TRUE(m.texts.empty());
}

TEST(DataOperations, GroupInsertAndDelete) {
    Messages m;
    DataModel model;
    EXPECT_FALSE(model.enabling().anyNode);
    ASSERT_TRUE(model.insertGroup(m.sink()));
    EXPECT_EQ(model.text({0, -1}), "Straight Lines");
    model.groupInfo(0).YAxis = 1;
    for (int k = 1; k < MaxPlotGroups; ++k)
        ASSERT_TRUE(model.insertGroup(m.sink()));
    // Only group 0 was put on the right axis by hand, so the twentieth group shows that an
    // inserted group takes over the axis.
    EXPECT_EQ(model.text({19, -1}), "Straight Lines on Right");
    EXPECT_FALSE(model.insertGroup(m.sink()));
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "Exceeded Group Limit. No Group Could Be Added.");

    DataModel loaded;
    loaded.loadProperties(fixtureData(), m.sink());
    loaded.select({0, 0});
    EXPECT_FALSE(loaded.insertGroup(m.sink()));  // no second X Axis group
    std::vector<std::string> asked;
    loaded.select({1, 1});
    // Refusing the question must leave all three groups in place.
    EXPECT_FALSE(loaded.deleteGroup([&](const std::string& t) {
        asked.push_back(t);
        return false;
    }));
    EXPECT_EQ(loaded.groups().size(), 3u);
    ASSERT_TRUE(loaded.deleteGroup([](const std::string&) { return true; }));
    EXPECT_EQ(asked, std::vector<std::string>{
                         "Deleting this group will delete all the series in it, too."});
    EXPECT_EQ(layout(loaded), "XS:0|");
    // The cursor stays at index 1, where the bars group has moved up.
    EXPECT_EQ(loaded.cursor(), (DataNode{1, -1}));
    // The callback would refuse, so success proves that it was not called for an empty group.
    ASSERT_TRUE(loaded.deleteGroup([&](const std::string& t) {
        asked.push_back(t);
        return false;
    }));  // empty: not asked
    EXPECT_EQ(asked.size(), 1u);
    // No group follows the deleted one, so the cursor goes back to the group before it.
    EXPECT_EQ(loaded.cursor(), (DataNode{0, -1}));
}

}  // namespace
}  // namespace quorin::chart
