// The graph specification: its defaults and parent links against a reviewed listing,
// inheritance and shown flags, copies that keep each specification's own parents, groups,
// plots and frills re-owned by the list they are put in, names of group kinds, element names
// and hit paths, and styles applied to segments.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"
#include "graph/renderer/spec/gra_spec.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {
namespace {

// Builds a specification with its defaults and compares its whole listing with the stored one, so
// a changed default, member name, order or parent link shows as a difference. A fixture that can't
// be opened reads as an empty string and fails the same way. FAIL returns from the test, so the
// parent check at the end runs only when the listings match.
TEST(GraSpecModel, DefaultSpecificationMatchesTheReviewedListing) {
    GraSpec spec;
    const std::string got = DumpSpec(spec);
    const std::string path = std::string(QUORIN_GRA_FIXTURES) + "/default_spec.txt";
    std::ifstream in(path);
    std::stringstream want;
    want << in.rdbuf();
    if (got != want.str()) {
        // The stream is a temporary, closed at the end of this statement, so the new listing is
        // completely written before FAIL leaves the test.
        std::ofstream(std::string(QUORIN_GRAPH_OUTPUT) + "/default_spec.txt") << got;
        FAIL() << "the listing differs from " << path << "; the new one is in "
               << QUORIN_GRAPH_OUTPUT;
    }
    // DumpSpec prints "(outside)" for a parent that is not a member of the specification it was
    // given, which is how a wrongly linked member would show.
    EXPECT_EQ(got.find("(outside)"), std::string::npos) << "every parent lies in the same GraSpec";
}

// Each case changes a fresh specification and then reads one member. The changes come after the
// constructor has linked the parents, so the cases also show that Effective looks the value up
// when it is read.
TEST(GraSpecModel, InheritanceWalksToTheNearestOwnValue) {
    struct inherit_case {
        std::string name;
        std::function<void(GraSpec&)> change;
        std::function<std::int32_t(GraSpec&)> read;
        std::int32_t want;
    };
    // The tick line colour of the bottom X axis inherits through X and the generic axis to
    // Graph.Line. Colours hold red in the low byte, so 0x0000FF is red and 0x00FF00 is green.
    const std::vector<inherit_case> cases = {
        {"three levels up to the graph's root value", [](GraSpec&) {},
         [](GraSpec& s) { return s.Axes.XBottom.Tick.Line.Colour.Effective(); }, 0},
        {"a changed root reaches every inheriting descendant",
         [](GraSpec& s) { s.Graph.Line.Colour.Set(0x00FF00); },
         [](GraSpec& s) { return s.Axes.XBottom.Tick.Line.Colour.Effective(); }, 0x00FF00},
        {"a changed middle level is nearer than the root",
         [](GraSpec& s) {
             // With both set, the walk from XBottom meets the red of X before it reaches the green
             // of the root, and stops there.
             s.Graph.Line.Colour.Set(0x00FF00);
             s.Axes.X.Tick.Line.Colour.Set(0x0000FF);
         },
         [](GraSpec& s) { return s.Axes.XBottom.Tick.Line.Colour.Effective(); }, 0x0000FF},
        {"the other side keeps the generic value",
         [](GraSpec& s) { s.Axes.X.Tick.Line.Colour.Set(0x0000FF); },
         [](GraSpec& s) { return s.Axes.YLeft.Tick.Line.Colour.Effective(); }, 0},
        {"an own value stops the walk",
         [](GraSpec& s) {
             // The own value is set first and the parent's second, so a later change above must
             // not overwrite 7.
             s.Axes.XBottom.Tick.Line.Colour.Set(7);
             s.Axes.X.Tick.Line.Colour.Set(0x0000FF);
         },
         [](GraSpec& s) { return s.Axes.XBottom.Tick.Line.Colour.Effective(); }, 7},
        {"a face turned on without a colour is white",
         [](GraSpec& s) { s.Legend.Face.Visible.Set(1); },
         [](GraSpec& s) { return s.Legend.Face.Colour.Effective(); }, 0xFFFFFF},
        {"a root face is not filled", [](GraSpec&) {},
         [](GraSpec& s) { return s.Legend.Face.Visible.Effective(); }, 0},
        {"a title inherits the block's justification",
         [](GraSpec& s) { s.Titles.Justification.Set(2); },
         [](GraSpec& s) { return s.Titles.Subtitle.Justification.Effective(); }, 2},
        {"grid sides inherit the layer through their axis",
         [](GraSpec& s) { s.Grid.Grid.Layer.Set(1); },
         [](GraSpec& s) { return s.Grid.YRight.Layer.Effective(); }, 1},
        {"the X side inherits the X level's time settings",
         [](GraSpec& s) { s.Axes.X.Time.Join.Set(1); },
         [](GraSpec& s) { return s.Axes.XTop.Time.Join.Effective(); }, 1},
        {"a shown flag turned off above hides the element",
         [](GraSpec& s) { s.Titles.Shown.First.On = 0; },
         [](GraSpec& s) { return static_cast<std::int32_t>(s.Titles.Footnote.Shown.Shown()); }, 0},
        {"a shown flag off above hides an axis part three levels down",
         [](GraSpec& s) { s.Axes.Axis.Label.Shown.First.On = 0; },
         [](GraSpec& s) { return static_cast<std::int32_t>(s.Axes.XBottom.Label.Shown.Shown()); },
         0},
        {"an own flag on does not override the parent's off",
         [](GraSpec& s) {
             // Shown flags do not follow the nearest-value rule of the Inherit members: an element
             // is shown only if its own flag and those above it are on. Here the own flag is 1 and
             // the parent's 0, which gives hidden.
             s.Axes.X.Shown.First.On = 0;
             s.Axes.XBottom.Shown.First.On = 1;
         },
         [](GraSpec& s) { return static_cast<std::int32_t>(s.Axes.XBottom.Shown.Shown()); }, 0},
        {"shown by default", [](GraSpec&) {},
         [](GraSpec& s) { return static_cast<std::int32_t>(s.Axes.YLeft.Title.Shown.Shown()); }, 1},
    };
    // A new specification for each case keeps one case's changes from reaching the next.
    for (const inherit_case& c : cases) {
        GraSpec spec;
        c.change(spec);
        EXPECT_EQ(c.read(spec), c.want) << c.name;
    }
}

// A copy must take values and Inherit flags but not Parent pointers. If the pointers were copied
// too, b would read its inherited values out of a, follow a's later changes and be left dangling
// once a is gone.
TEST(GraSpecModel, CopyKeepsEachSpecificationsOwnParents) {
    GraSpec a;
    // The two sizes sit at different levels, so the copy is tested along two paths: the bottom X
    // label finds 5 on the X level, and the legend finds 9 at the root.
    a.Graph.Text.Size.Set(9.0f);
    a.Axes.X.Label.Text.Size.Set(5.0f);
    a.Titles.Main.Text = "Output";
    a.DataArea.OwnPeriod = 1;
    GraSpec b;
    b.CopyFrom(a);
    EXPECT_EQ(b.Axes.XBottom.Label.Text.Size.Effective(), 5.0f);
    EXPECT_EQ(b.Titles.Main.Text.View(), "Output");
    // The text is held by count, and the two holders are the titles of a and b.
    EXPECT_EQ(b.Titles.Main.Text.Holders(), 2) << "the copy shares the text";
    EXPECT_EQ(b.DataArea.OwnPeriod, 1);
    // Parents are compared by address, because equal values alone would not show which
    // specification a link points into.
    EXPECT_EQ(b.Axes.XBottom.Label.Text.Size.Parent, &b.Axes.X.Label.Text.Size);
    EXPECT_EQ(b.Legend.Text.Size.Parent, &b.Graph.Text.Size);
    EXPECT_EQ(b.Titles.Footnote.Shown.First.Parent, &b.Titles.Shown.First);
    // Changing the source afterwards changes nothing in the copy.
    a.Axes.X.Label.Text.Size.Set(11.0f);
    // The source now holds 11 and 1 where the copy must still read 5 and 9.
    a.Graph.Text.Size.Set(1.0f);
    EXPECT_EQ(b.Axes.XBottom.Label.Text.Size.Effective(), 5.0f);
    EXPECT_EQ(b.Legend.Text.Size.Effective(), 9.0f);
    // And the copy's listing names only its own members as parents.
    EXPECT_EQ(DumpSpec(b).find("(outside)"), std::string::npos);
}

// Adds a group at the end of the data area's list, with one plot for each expression in the order
// given; an empty list gives a group without plots. The returned reference stays valid when more
// groups are added, since the list holds its groups by unique_ptr.
GroupSpec& AddGroup(GraSpec& spec, const char* definition, std::vector<const char*> plots) {
    GroupSpec& group = spec.DataArea.InsertNewGroup(static_cast<int>(spec.DataArea.Groups.size()));
    group.Definition = definition;
    // Inserting at the current size appends, so a plot's Index equals the place of its expression
    // in the argument.
    for (const char* expression : plots)
        group.InsertNewPlot(static_cast<int>(group.Plots.size())).Expression = expression;
    return group;
}

TEST(GraSpecModel, GroupsAndPlotsAreNumberedCopiedAndReOwned) {
    GraSpec a;
    GroupSpec& g = AddGroup(a, "lines", {"GDP", "POP", "CPI"});
    EXPECT_EQ(g.Plots[2]->Index, 2);
    // The last position is not included: (0, 1) removes only GDP. POP and CPI move up and are
    // renumbered, CPI from 2 to 1.
    g.ErasePlots(0, 1);
    EXPECT_EQ(g.Plots[0]->Index, 0);
    EXPECT_EQ(g.Plots[1]->Index, 1);
    EXPECT_EQ(g.Plots[1]->Expression.View(), "CPI");

    GraSpec b;
    // The group already belongs to a, so b must store its own copy, with Owner and the shown
    // parents pointing into b down to the plots.
    b.DataArea.AppendGroup(g);
    GroupSpec& copy = *b.DataArea.Groups[0];
    EXPECT_EQ(copy.Owner, &b.DataArea);
    EXPECT_EQ(copy.Shown.First.Parent, &b.DataArea.Shown.First);
    EXPECT_EQ(copy.Plots[0]->Owner, &copy);
    EXPECT_EQ(copy.Plots[0]->Shown.First.Parent, &copy.Shown.First);
    // Writing through the copy shows that the plots were copied too and are not shared with the
    // source group.
    copy.Plots[0]->Expression = "changed";
    EXPECT_EQ(g.Plots[0]->Expression.View(), "POP") << "the source is left alone";
    // Hiding b's data area reaches the copied plot through plot, group and data area. The source
    // plot hangs under a's data area and stays visible.
    b.DataArea.Shown.First.On = 0;
    EXPECT_TRUE(g.Plots[0]->Shown.Shown());
    EXPECT_FALSE(copy.Plots[0]->Shown.Shown());

    // Room for plots comes from the definition's plot styles.
    GroupDefinition& d = a.GroupDefinitions.Lookup("lines");
    // There is room only while the group has fewer plots than the definition has styles. With two
    // plots, one style and two styles both give false, and the third gives true.
    d.AddPlotStyle();
    EXPECT_TRUE(HasRoomForPlot(a.GroupDefinitions, g) == false);
    d.AddPlotStyle();
    EXPECT_FALSE(HasRoomForPlot(a.GroupDefinitions, g)) << "two styles, two plots";
    d.AddPlotStyle();
    EXPECT_TRUE(HasRoomForPlot(a.GroupDefinitions, g));
    // A plot takes the style at its own position, so the plot with Index 1 gets PlotStyles[1].
    EXPECT_EQ(StyleOfPlot(a.GroupDefinitions, g, *g.Plots[1]), d.PlotStyles[1].get());

    // A whole copy re-owns its groups and copies the definitions.
    GraSpec c;
    c.CopyFrom(a);
    ASSERT_EQ(c.DataArea.Groups.size(), 1u);
    EXPECT_EQ(c.DataArea.Groups[0]->Owner, &c.DataArea);
    // Find is used here because Lookup adds a definition that is missing, which would hide a copy
    // that had left it out.
    const GroupDefinition* cd = c.GroupDefinitions.Find("lines");
    ASSERT_NE(cd, nullptr);
    EXPECT_NE(cd, &d);
    // The chain from plot style to default plot style to group line must stay inside the copied
    // definition. A link back to d would tie c to the lifetime and later changes of a.
    EXPECT_EQ(cd->PlotStyles[0]->Line.Colour.Parent, &cd->DefaultPlotStyle.Line.Colour);
    EXPECT_EQ(cd->DefaultPlotStyle.Line.Colour.Parent, &cd->GroupLine.Colour);
}

// Follows the inheritance inside one group definition, which is a chain of its own: it does not
// end at the specification's Graph styles.
TEST(GraSpecModel, PlotStylesInheritFromTheDefinitionAndNewGroupStylesEndOnRootDefaults) {
    GraSpec spec;
    GroupDefinition& d = spec.GroupDefinitions.Lookup("g");
    EXPECT_EQ(&spec.GroupDefinitions.Lookup("g"), &d) << "a second lookup finds the same";
    EXPECT_EQ(spec.GroupDefinitions.Count(), 1u);
    spec.GroupDefinitions.Lookup("G");
    EXPECT_EQ(spec.GroupDefinitions.Count(), 2u) << "names differing in case are different";
    // The style is made before the defaults above it are changed, so the later reads show that an
    // existing style follows its definition.
    PlotStyle& p = d.AddPlotStyle();
    // The walk reaches the group styles, which inherit with no parent: it ends on the root
    // defaults of the attribute.
    EXPECT_EQ(p.Line.Visible.Effective(), 1);
    EXPECT_EQ(p.Face.Colour.Effective(), 0xFFFFFF);
    EXPECT_EQ(p.NoteText.Size.Effective(), 4.0f);
    EXPECT_EQ(p.Marker.Size.Effective(), 4.0f);
    // Symbol is found one level up on the default plot style, while the line colour passes that
    // level and is found on GroupLine. Setting 9 on the style itself then ends the walk at once.
    d.DefaultPlotStyle.Marker.Symbol.Set(3);
    d.GroupLine.Colour.Set(0x123456);
    EXPECT_EQ(p.Marker.Symbol.Effective(), 3);
    EXPECT_EQ(p.Line.Colour.Effective(), 0x123456);
    p.Line.Colour.Set(9);
    EXPECT_EQ(p.Line.Colour.Effective(), 9);
}

TEST(GraSpecModel, DisplayNamesOfEveryGroupKind) {
    struct name_case {
        std::function<void(GroupDefinition&)> set;
        const char* name;
    };
    // Lines chooses between the two families of names: when on, PlotKind gives the name, and when
    // 0, BarKind does. Kinds 0 and 1 take no "Lines" ending, and Marked adds nothing to Ticks.
    // StackedLines wins when ShadedAreas is set as well. "Right" comes before the rest of the
    // name, and "3D" before the bar kind.
    const std::vector<name_case> cases = {
        {[](GroupDefinition&) {}, "Points"},
        {[](GroupDefinition& d) { d.PlotKind = 1; }, "Ticks"},
        {[](GroupDefinition& d) { d.PlotKind = 1, d.Marked = 1; }, "Ticks"},
        {[](GroupDefinition& d) { d.PlotKind = 2; }, "SteppedLines"},
        {[](GroupDefinition& d) { d.PlotKind = 3, d.Marked = 1; }, "MarkedConnectedLines"},
        {[](GroupDefinition& d) { d.PlotKind = 4; }, "SmoothedLines"},
        {[](GroupDefinition& d) { d.PlotKind = 5; }, "ClusteredTickLines"},
        {[](GroupDefinition& d) { d.PlotKind = 6; }, "UnknownToNameFunctionLines"},
        {[](GroupDefinition& d) { d.StackedLines = 1, d.ShadedAreas = 1; }, "StackedLines"},
        {[](GroupDefinition& d) { d.ShadedAreas = 1; }, "ShadedAreas"},
        {[](GroupDefinition& d) { d.Lines = 0; }, "ClusteredBars"},
        {[](GroupDefinition& d) { d.Lines = 0, d.BarKind = 1; }, "OverlaidBars"},
        {[](GroupDefinition& d) { d.Lines = 0, d.BarKind = 2, d.ThreeD = 1; }, "3DStackedBars"},
        {[](GroupDefinition& d) { d.Lines = 0, d.BarKind = 3; }, "OverclippedBars"},
        {[](GroupDefinition& d) { d.Lines = 0, d.Right = 1; }, "RightClusteredBars"},
        {[](GroupDefinition& d) { d.Right = 1, d.PlotKind = 3; }, "RightConnectedLines"},
    };
    for (const name_case& c : cases) {
        GroupDefinition d;
        c.set(d);
        EXPECT_EQ(d.DisplayName(), c.name);
        // The name is worked out from the definition's settings, so an equal name shows that Copy
        // carried those settings over.
        EXPECT_EQ(d.Copy()->DisplayName(), c.name);
    }
}

// Groups that are hidden or have nothing to draw add no axes, and when nothing adds any the result
// is 5, bottom X and left Y.
TEST(GraSpecModel, AxesInUseOverDrawnGroups) {
    struct axes_case {
        const char* name;
        std::function<void(GraSpec&)> build;
        std::int32_t want;
    };
    const std::vector<axes_case> cases = {
        {"no groups", [](GraSpec&) {}, 5},
        {"a group without plots", [](GraSpec& s) { AddGroup(s, "g", {}); }, 5},
        {"a hidden group",
         [](GraSpec& s) {
             // Turning LeftY off makes the case tell: if the hidden group were counted the result
             // would be 1 + 8 = 9 and not the fallback 5.
             GroupSpec& g = AddGroup(s, "g", {"A"});
             g.LeftY = 0;
             g.Shown.First.On = 0;
         },
         5},
        {"only hidden plots",
         [](GraSpec& s) { AddGroup(s, "g", {"A"}).Plots[0]->Shown.First.On = 0; }, 5},
        {"top X and right Y",
         [](GraSpec& s) {
             // With both default sides off, the group uses top X (2) and right Y (8), which makes
             // 10.
             GroupSpec& g = AddGroup(s, "g", {"A"});
             g.BottomX = 0;
             g.LeftY = 0;
         },
         10},
        {"two groups",
         [](GraSpec& s) {
             // The first group gives 1 + 4 and the second 1 + 8. The bits are combined with the
             // shared bottom X counted once, so the result is 13.
             AddGroup(s, "g", {"A"});
             AddGroup(s, "g", {"B"}).LeftY = 0;
         },
         13},
    };
    for (const axes_case& c : cases) {
        GraSpec spec;
        c.build(spec);
        EXPECT_EQ(spec.AxesInUse(), c.want) << c.name;
    }
}

// A frill record is built against a block and inherits from it, but the list it is put in decides
// its final owner: the stored copy is linked to the list's block whatever block the record was
// built on.
TEST(GraSpecModel, FrillRecordsAreReOwnedByTheListTheyAreAppendedTo) {
    GraSpec a, b;
    a.Frills.Edge.Colour.Set(0x0000FF);
    b.Frills.Edge.Colour.Set(0x00FF00);
    FrillShape box(a.Frills);
    box.Content = "note";
    box.Face.Pattern.Set(3);
    a.Frills.Boxes.Append(box);
    a.Frills.Boxes.Append(box);
    ASSERT_EQ(a.Frills.Boxes.Count(), 2);
    a.Frills.Boxes.At(0).Content = "first";
    EXPECT_EQ(a.Frills.Boxes.At(1).Content.View(), "note") << "two independent copies";
    EXPECT_EQ(a.Frills.Boxes.At(1).Edge.Colour.Effective(), 0x0000FF);

    // After Assign the edge colour, which the box never set itself, comes from b's block and turns
    // from red to green. The fill pattern 3 is the box's own value and comes along unchanged.
    b.Frills.Boxes.Assign(a.Frills.Boxes);
    ASSERT_EQ(b.Frills.Boxes.Count(), 2);
    const FrillShape& moved = b.Frills.Boxes.At(1);
    EXPECT_EQ(moved.Owner, &b.Frills);
    EXPECT_EQ(moved.Edge.Colour.Effective(), 0x00FF00) << "B's value, not A's";
    EXPECT_EQ(moved.Face.Pattern.Effective(), 3) << "own values travel";
    EXPECT_EQ(moved.Shown.First.Parent, &b.Frills.StylesShown.First);

    FrillMessage message(a.Frills);
    // The message was built on a's block, so its parent must be moved to b's; the line below was
    // built on b's block already and must end with the same parent.
    b.Frills.Messages.Append(message);
    EXPECT_EQ(b.Frills.Messages.At(0).Line.Colour.Parent, &b.Frills.Line.Colour);
    FrillLine line(b.Frills);
    b.Frills.Lines.Append(line);
    EXPECT_EQ(b.Frills.Lines.At(0).Line.Colour.Parent, &b.Frills.Line.Colour);

    // Ovals use the box record; a whole copy assigns the four lists.
    a.Frills.Ovals.Append(box);
    GraSpec c;
    // The oval is owned by c, yet its colour reads as in a, because CopyFrom also copies the edge
    // colour of the block that the oval inherits from.
    c.CopyFrom(a);
    EXPECT_EQ(c.Frills.Boxes.Count(), 2);
    EXPECT_EQ(c.Frills.Ovals.Count(), 1);
    EXPECT_EQ(c.Frills.Ovals.At(0).Owner, &c.Frills);
    EXPECT_EQ(c.Frills.Ovals.At(0).Edge.Colour.Effective(), 0x0000FF) << "A's values copied";

    // Assign replaces what the list held, so assigning an empty list clears the two boxes.
    const FrillList<FrillShape> empty(c.Frills);
    c.Frills.Boxes.Assign(empty);
    EXPECT_EQ(c.Frills.Boxes.Count(), 0);
}

// Names are built from a kind and up to two numbers, and read back. The kind decides how many
// numbers are written: two for a plot, one for a group and none for the legend, which drops the 5
// it is given.
TEST(GraElementNames, ComposeParseAndResolve) {
    EXPECT_EQ(ElementName(kElementPlot, 2, 0), "plot_2_0");
    EXPECT_EQ(ElementName(kElementGroup, 3, -1), "group_3");
    EXPECT_EQ(ElementName(kElementLegend, -1, 5), "legend");
    EXPECT_EQ(PageElementName(5, 2), "pagegraph_2");
    EXPECT_EQ(PageElementName(0, -1), "page");
    EXPECT_EQ(ElementKindName(56), "frilloval");
    EXPECT_EQ(ElementKindName(45), "dataarea");

    struct parse_case {
        const char* name;
        GraElementRef want;
    };
    // Kind 57 is the answer for a name that is not recognised, and the match is case-sensitive, so
    // "Legend" gives 57. A missing or empty number reads as -1, as in "plot__2"; digits are read
    // up to the first other character, so "7x" gives 7 and "box" gives 0. Anything after the
    // second number is ignored.
    const std::vector<parse_case> parses = {
        {"frillbox_12", {55, 12, -1}},  {"axis", {16, -1, -1}},
        {"Legend", {57, -1, -1}},       {"plot_1_2", {50, 1, 2}},
        {"plot__2", {50, -1, 2}},       {"group_7x", {47, 7, -1}},
        {"annotation_0_3", {51, 0, 3}}, {"_box", {57, 0, -1}},
        {"plot_1_2_9", {50, 1, 2}},     {"", {57, -1, -1}},
    };
    for (const parse_case& c : parses)
        EXPECT_EQ(ParseElementName(c.name), c.want) << c.name;

    // The last part of the path with a known kind wins. In "graph/dataarea/group_0/x/y" the parts
    // y and x are passed over and group_0 is the answer. When no part is known the kind is 57, and
    // a single unknown name still keeps its number, 4 here.
    const std::vector<parse_case> paths = {
        {"legend/dataarea/group_1/groupplot/plot_1_2", {50, 1, 2}},
        {"legend/_box", {2, -1, -1}},
        {"graph/title/titlemain", {4, -1, -1}},
        {"graph/dataarea/group_0/x/y", {47, 0, -1}},
        {"a/b/c", {57, -1, -1}},
        {"nothing_4", {57, 4, -1}},
    };
    for (const parse_case& c : paths)
        EXPECT_EQ(ResolveHitPath(c.name), c.want) << c.name;
}

// Values outside an enumeration, above it or below zero, give a fixed text and no failure.
// DisplayName shows the same text for plot kind 6.
TEST(GraElementNames, EnumerationNames) {
    EXPECT_EQ(EnumName(GraEnum::PlotKind, 5), "ClusteredTick");
    EXPECT_EQ(EnumName(GraEnum::PlotKind, 6), "UnknownToNameFunction");
    EXPECT_EQ(EnumName(GraEnum::BarKind, -1), "UnknownToNameFunction");
    EXPECT_EQ(EnumName(GraEnum::AlignerMode, 2), "Indepedent");
    EXPECT_EQ(EnumName(GraEnum::FrillCoordinates, 2), "DataAreaCoordinates");
    EXPECT_EQ(EnumName(GraEnum::Justify, 1), "Center");
}

TEST(GraApplyStyle, OnlyOwnAttributesAreSetOnTheSegment) {
    // Shutting down first gives this test a freshly started kit, whatever an earlier test left
    // running.
    ShutDownKit();
    StartKit();
    {
        // The session and page live in an inner block so that they are destroyed, the page first,
        // while the kit is still running.
        GraSession session;
        GraPage page(session);
        GraSpec spec;
        spec.Legend.Edge.Colour.Set(0x0000FF);
        spec.Legend.Face.Visible.Set(1);
        const GraSegment legend = GraSegment::OpenChild(GraSegment(page.ContentKey), "legend");
        ApplyEdgeStyle(legend, spec.Legend.Edge);
        ApplyFaceStyle(legend, spec.Legend.Face);
        ApplyLineStyle(legend, spec.Crossing.Line);  // all inherited: nothing set
        // Reads what is set on the legend segment itself, not what it would inherit. The segment
        // has to be open while it is asked, and each open is paired with a close. It reads the
        // legend whatever segment was styled last.
        auto local = [&](gfx::kit::Attribute a) {
            gfx::kit::TheKit().OpenByKey(legend.key());
            std::string text = gfx::kit::TheKit().ShowLocal(a);
            gfx::kit::TheKit().Close();
            return text;
        };
        // Red is the low byte of the stored colour, so 0x0000FF reaches the kit as (1,0,0). The
        // line pattern stays empty because the crossing's line holds only inherited values.
        EXPECT_EQ(local(gfx::kit::Attribute::color), "edges = (1,0,0)");
        EXPECT_EQ(local(gfx::kit::Attribute::visibility), "faces = on");
        EXPECT_EQ(local(gfx::kit::Attribute::line_pattern), "");

        const GraSegment root = GraSegment::OpenChild(GraSegment(page.ContentKey), "graph");
        // The root's line attributes are own values with nothing above them, so applying them does
        // set the segment, and "lines = on" appears.
        ApplyLineStyle(root, spec.Graph.Line);
        EXPECT_NE(local(gfx::kit::Attribute::color), "") << "unchanged legend";
        gfx::kit::TheKit().OpenByKey(root.key());
        EXPECT_EQ(gfx::kit::TheKit().ShowLocal(gfx::kit::Attribute::visibility), "lines = on");
        gfx::kit::TheKit().Close();

        GroupDefinition d;
        d.GroupLine.Colour.Set(0xFF0000);
        const GraSegment plot = GraSegment::OpenChild(root, "plot_0_0");
        // The markers come out in the colour of the group line passed in: 0xFF0000 has blue in its
        // high byte, which gives (0,0,1).
        ApplyMarkerStyle(plot, d.DefaultPlotStyle.Marker, d.GroupLine, true);
        gfx::kit::TheKit().OpenByKey(plot.key());
        EXPECT_EQ(gfx::kit::TheKit().ShowLocal(gfx::kit::Attribute::color), "markers = (0,0,1)");
        gfx::kit::TheKit().Close();
    }
    ShutDownKit();
}

}  // namespace
}  // namespace quorin::graph
