// Edit Graph: the lists, a chart read into the dialog and the dialog applied to it.
#include "modeldrv/core/graph_editor.h"

#include <gtest/gtest.h>

namespace quorin::modeldrv {
namespace {

// Runs the editor's routines on plain property records, with no dialog or chart control needed.
// This helper makes a chart of a given size with empty legends, and the tests load it, change
// boxes of the resulting editor record and apply that to a chart. They cover the lists, the
// reading of the boxes, the order in which properties are set, and the print bits. In the applying
// tests the boxes not changed keep what loading gave them, so each test states just the values it
// is about.
graph_properties_type ChartOf(int sets, int points) {
    graph_properties_type chart;
    chart.NumSets = sets;
    chart.NumPoints = points;
    chart.LegendText.assign(static_cast<std::size_t>(sets), "");
    return chart;
}

TEST(GraphEditor, TheTypeListOffersHighLowCloseOnlyForThreeSetsAndEachTypeHasItsStyles) {
    const std::vector<std::pair<int, std::size_t>> sets_types = {{2, 4}, {3, 5}, {4, 4}};
    series_view_state_type view;
    for (const auto& [sets, types] : sets_types) {
        graph_properties_type chart = ChartOf(sets, 4);
        // Each chart asks for High, Low, Close, so the cases of two and four sets exercise the
        // fall back to Line, while three sets keep entry 4.
        chart.GraphType = GraphTypeHighLowClose;
        const graph_editor_type editor = LoadGraphEditor(chart, view);
        EXPECT_EQ(editor.types.size(), types) << sets;
        EXPECT_EQ(editor.type_index, sets == 3 ? 4 : 0);
    }
    EXPECT_EQ(GraphStyleEntries(3),
              (std::vector<std::string>{"Stacked", "Absolute", "Percentage"}));
    EXPECT_EQ(GraphStyleEntries(1).size(), 6u);
    EXPECT_EQ(GraphStyleEntries(2).size(), 2u);
    EXPECT_EQ(GraphStyleEntries(4).front(), "All Bars");
    // 9 is outside the type list, so the styles of Line come back.
    EXPECT_EQ(GraphStyleEntries(9).back(), "Lines, Sticks, and Symbols");
    EXPECT_EQ(BackColorEntries().size(), 16u);
    EXPECT_EQ(BackColorEntries()[5], "Magneta");
    // A type not in the list selects Line.
    graph_properties_type odd = ChartOf(2, 4);
    odd.GraphType = 7;
    EXPECT_EQ(LoadGraphEditor(odd, view).type_index, 0);
    // The two conversions must undo each other for all five entries, which catches a list and a
    // type table that have drifted apart.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(GraphTypeIndex(GraphTypeOfIndex(k)), k);
}

TEST(GraphEditor, LoadingReadsEveryBoxFromTheChartAndTheView) {
    graph_properties_type chart = ChartOf(2, 3);
    chart.GraphType = GraphTypeArea;
    chart.GraphTitle = "Title";
    chart.BottomTitle = "2001Q01 - 2003Q04";
    chart.LeftTitle = "Left";
    chart.GridStyle = 3;
    chart.Palette = 2;
    chart.Background = 14;
    // Without style 2 the bounds below would not reach the boxes, as the second load in this test
    // shows.
    chart.YAxisStyle = 2;
    chart.YAxisMin = -1.5;
    chart.YAxisMax = 20;
    chart.YAxisTicks = 4;
    // The first legend is empty on purpose: the box must be checked on account of the second set.
    chart.LegendText = {"", "B"};
    chart.Labels = 3;
    chart.YAxisPos = 2;
    chart.FontStyle = 3;
    chart.ThickLines = 0;
    chart.DrawStyle = 0;
    // Style 2 is the border bit without the color bit, so the two print boxes must differ.
    chart.PrintStyle = 2;
    series_view_state_type view;
    view.LegendTexts = "A, B";
    view.XAxisLabels = "x,y";
    const graph_editor_type e = LoadGraphEditor(chart, view);
    EXPECT_EQ(e.type_index, 3);
    EXPECT_EQ(e.styles.front(), "Stacked");
    EXPECT_EQ(e.graph_title, "Title");
    EXPECT_EQ(e.left_title, "Left");
    EXPECT_EQ(e.grid_style, 3);
    EXPECT_EQ(e.palette, 2);
    EXPECT_EQ(e.background, 14);
    EXPECT_EQ(e.y_min, "-1.5");
    // The shortest form is expected: "20", with no decimals added.
    EXPECT_EQ(e.y_max, "20");
    EXPECT_EQ(e.y_ticks_index, 3);
    EXPECT_EQ(e.legend, "A, B");
    EXPECT_TRUE(e.show_legend);
    EXPECT_EQ(e.x_axis, "x,y");
    EXPECT_FALSE(e.show_x_labels);
    EXPECT_TRUE(e.show_y_labels);
    EXPECT_FALSE(e.y_axis_left);
    EXPECT_TRUE(e.italic && e.bold);
    EXPECT_FALSE(e.thick_lines);
    EXPECT_TRUE(e.black_and_white);
    EXPECT_TRUE(e.print_border);
    EXPECT_FALSE(e.print_color);
    // An automatic axis leaves both bounds empty; no legend text leaves the box unchecked.
    chart.YAxisStyle = 1;
    chart.LegendText = {"", ""};
    const graph_editor_type automatic = LoadGraphEditor(chart, view);
    EXPECT_EQ(automatic.y_min, "");
    EXPECT_EQ(automatic.y_max, "");
    EXPECT_FALSE(automatic.show_legend);
}

TEST(GraphEditor, ApplyingSetsTheChartInOrderAndABadBoundStopsBeforeTheLegends) {
    graph_properties_type chart = ChartOf(3, 4);
    series_view_state_type view;
    graph_editor_type editor = LoadGraphEditor(chart, view);
    editor.type_index = 3;
    editor.style_index = 2;
    editor.graph_title = "G";
    editor.y_min = " 1 ";
    editor.y_max = "";
    // Index 6 stands for 7 ticks, but the missing maximum makes the axis automatic, so the chart
    // must keep its initial 5.
    editor.y_ticks_index = 6;
    // The blanks around the text are trimmed before it is stored in the view and split by commas.
    editor.legend = " ONE,TWO ";
    editor.show_legend = true;
    editor.x_axis = "a,b";
    editor.show_x_labels = true;
    editor.show_y_labels = false;
    editor.y_axis_left = true;
    editor.bold = true;
    editor.black_and_white = true;
    ASSERT_TRUE(ApplyGraphEditor(editor, chart, view));
    EXPECT_EQ(chart.GraphType, GraphTypeArea);
    EXPECT_EQ(view.GraphType, GraphTypeArea);
    EXPECT_EQ(chart.GraphStyle, 2);
    EXPECT_EQ(view.GraphStyle, 2);
    EXPECT_EQ(chart.GraphTitle, "G");
    // Only a minimum: the axis stays automatic.
    EXPECT_EQ(chart.YAxisStyle, 1);
    EXPECT_EQ(chart.YAxisTicks, 5);
    // Two legends for three sets: the third is empty.
    EXPECT_EQ(chart.LegendText, (std::vector<std::string>{"ONE", "TWO", ""}));
    EXPECT_EQ(view.LegendTexts, "ONE,TWO");
    // Two labels for four points: the remaining points get empty texts.
    EXPECT_EQ(chart.LabelText, (std::vector<std::string>{"a", "b", "", ""}));
    EXPECT_EQ(chart.Labels, 2);
    EXPECT_EQ(chart.YAxisPos, 1);
    EXPECT_EQ(chart.FontUse, 4);
    EXPECT_EQ(chart.FontStyle, 2);
    EXPECT_EQ(chart.DrawStyle, 0);

    // With both bounds present the same tick index now takes effect, as 6 + 1 = 7.
    editor.y_max = "30";
    editor.show_legend = false;
    ASSERT_TRUE(ApplyGraphEditor(editor, chart, view));
    EXPECT_EQ(chart.YAxisStyle, 2);
    EXPECT_EQ(chart.YAxisMin, 1);
    EXPECT_EQ(chart.YAxisMax, 30);
    EXPECT_EQ(chart.YAxisTicks, 7);
    EXPECT_TRUE(chart.LegendsReset);
    // Switching the legend off empties the texts but keeps one for each set.
    EXPECT_EQ(chart.LegendText, (std::vector<std::string>{"", "", ""}));

    // A bound that is no number: the steps before it are applied, those after it are not.
    graph_properties_type before = ChartOf(3, 4);
    editor.graph_title = "Kept";
    editor.y_max = "ten";
    editor.bold = false;
    EXPECT_FALSE(ApplyGraphEditor(editor, before, view));
    EXPECT_EQ(before.GraphTitle, "Kept");
    // 0 is the initial style. Neither the automatic 1 nor the fixed 2 may be written when a bound
    // fails.
    EXPECT_EQ(before.YAxisStyle, 0);
    EXPECT_EQ(before.FontStyle, 0);
    // FontUse is the clear sign that the later steps were skipped, since a full run sets it to 4
    // whatever the boxes hold.
    EXPECT_EQ(before.FontUse, 0);
}

TEST(GraphEditor, ThePrintStyleBitsFollowTheTwoBoxesWithinZeroToThree) {
    struct Case {
        int before;
        bool border, color;
        int after;
    };
    // The first four cases combine the two bits: 0 with both boxes gives 0 | 2 | 1 = 3, and 2 with
    // color alone gives (2 & ~2) | 1 = 1. The last two lie outside 0 to 3 and must come back
    // unchanged, whatever the boxes say.
    const std::vector<Case> cases = {{3, true, false, 2},  {0, true, true, 3},
                                     {2, false, true, 1},  {1, false, false, 0},
                                     {7, false, false, 7}, {-1, true, true, -1}};
    series_view_state_type view;
    for (const Case& c : cases) {
        graph_properties_type chart = ChartOf(1, 1);
        chart.PrintStyle = c.before;
        graph_editor_type editor = LoadGraphEditor(chart, view);
        editor.print_border = c.border;
        editor.print_color = c.color;
        ASSERT_TRUE(ApplyGraphEditor(editor, chart, view));
        EXPECT_EQ(chart.PrintStyle, c.after) << c.before;
    }
}

}  // namespace
}  // namespace quorin::modeldrv
