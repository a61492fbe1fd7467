// Test-only: the frill dialogs as a user plays them on a graph drawn from the engine, written
// against the Player of chart_scenarios.h (headless driver or real Qt windows under Xvfb): a
// message inserted, typed and dragged, a line, a box and a circle inserted, the bottom X tick
// labels switched to another date format, then the axis, tick, label and grid dialogs; the graph
// drawn again after each, saved, and read back by the renderer.
#pragma once

#include "graph/editor/axis_dialogs.h"
#include "graph/editor/chart_scenarios.h"
#include "graph/editor/circle_dialog.h"
#include "graph/editor/frill_dialogs.h"
#include "graph/editor/grid_dialogs.h"
#include "graph/editor/spec/cross_read_test_util.h"
#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/tick_label_dialogs.h"
#include "graph/editor/tick_mark_dialogs.h"

namespace quorin::chart::scenarios {

// Plays a run of dialogs on one graph and checks after them both the stored specification and the
// drawn pixels. A dialog step registers its handler with OnModal first and opens the dialog
// afterwards, because the handler has to be waiting when the dialog comes up; the checks follow
// once the opening call has returned. The steps share one graph and build on each other: the drag
// moves the message inserted before it, and the counts read back at the end need the message,
// line, box and circle to have been kept through the edits in between. Moving or removing a step
// can therefore change what later ones find.
inline void FrillDialogsRedrawTheGraph(Player& p) {
    GraphOnScreen screen;
    // Room for the whole graph in the pictures.
    screen.Start(p, GdpSeries, 15000, 12000);
    // An ASSERT inside Start leaves Start alone, not this function, so a fatal failure has to be
    // asked for here; otherwise the steps below would run on a screen that was never set up.
    if (::testing::Test::HasFatalFailure()) return;
    screen.OpenGraph("FRILLS.gra");
    if (::testing::Test::HasFatalFailure()) return;
    // A window that holds the whole picture beside its scroll bars.
    screen.Window().Resize(9000, 6300);
    OpenGraphs& graphs = *screen.graphs;
    // Held by reference, so the checks below read the specification as the latest dialog left it.
    OpenGraphType& graph = screen.Graph();
    ui::Form& window = screen.Window();
    const std::string& path = screen.path;
    // Takes the picture anew at each call. A step stores one result in `before` and compares it
    // with a second call made after the redraw.
    const auto pixels = [&] { return screen.Pixels(); };
    ChartexState& state = screen.program.state;
    // The calls below pass -1 for the frill too, so a frill dialog opens with no frill selected
    // and its handler begins with Insert.
    auto open_part = [&](int part, int frill) { screen.OpenPart(part, -1, -1, frill); };
    // The cast is unchecked: the control must really be a ListBox or derived from one.
    auto choose = [](ui::Control& list, int index) {
        static_cast<ui::ListBox&>(list).SetListIndex(index);
    };

    auto before = pixels();
    p.OnModal(TextFrillFormName, [&](ui::Form& dialog) {
        ui::Control& tabs = dialog.Get("tabProperties");
        // Insert comes before the typing, because the part is opened with frill -1 and the text
        // needs a message to belong to.
        p.Click(dialog.Get("btnInsert"));
        p.Type(dialog.Get("txtCaption"), "Peak output");
        p.Type(dialog.Get("txtTextSize"), "60");
        p.Picture(dialog, "frmTextFrill");
        p.ChooseTab(tabs, 1);
        choose(dialog.Get("cboEdgePattern"), 1);
        choose(dialog.Get("cboShadowPosition"), 1);
        p.Picture(dialog, "frmTextFrill_box");
        p.ChooseTab(tabs, 2);
        p.Type(dialog.Get("txtXHorizontal"), "0.3");
        p.Type(dialog.Get("txtYVertical"), "0.3");
        p.Picture(dialog, "frmTextFrill_placement");
        p.ChooseTab(tabs, 3);
        p.Picture(dialog, "frmTextFrill_pointer");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(27, -1);
    // Fatal, because the next checks index messages[0].
    ASSERT_EQ(graph.Spec.frills.messageCount, 1);
    EXPECT_EQ(graph.Spec.frills.messages[0].text.text, "Peak output");
    EXPECT_EQ(graph.Spec.frills.messages[0].shadowPosition, 1);
    // Shows that something in the picture changed, not where or how; the stored values are checked
    // separately above.
    EXPECT_NE(pixels(), before) << "the message drawn";

    // Dragged with the mouse: the box's top left corner lands at the rectangle's.
    before = pixels();
    // storeDraggedPlacement is given no part: it takes part and frill from the selection in the
    // state. Both are set by hand here because no mouse press has made the selection.
    state.selectedPart = 27;
    state.selectedFrill = 0;
    // Left, top, right and bottom as fractions of the window. The checks below expect the first
    // two, 0.55 and 0.45, as the message's anchor.
    const float rect[4] = {0.55F, 0.45F, 0.8F, 0.55F};
    storeDraggedPlacement(graphs, rect);
    const TextFrillType& moved = graph.Spec.frills.messages[0];
    // Placement 1 goes with the window coordinates xWindow and yWindow.
    EXPECT_EQ(moved.placement, 1);
    EXPECT_FLOAT_EQ(moved.anchor.xWindow.value, 0.55F);
    EXPECT_FLOAT_EQ(moved.anchor.yWindow.value, 0.45F);
    EXPECT_NE(pixels(), before) << "the message drawn at its new place";
    p.Picture(window, "frmGraphWindow_message_dragged");

    before = pixels();
    p.OnModal(LineFrillFormName, [&](ui::Form& dialog) {
        p.Click(dialog.Get("btnInsert"));
        choose(dialog.Get("cboEdgeWeight"), 2);
        p.Picture(dialog, "frmLineFrill");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        // These four fields put one end of the line at (0.2, 0.8) and the other at (0.7, 0.3).
        p.Type(dialog.Get("txtSXHorizontal"), "0.2");
        p.Type(dialog.Get("txtSYVertical"), "0.8");
        p.Type(dialog.Get("txtEXHorizontal"), "0.7");
        p.Type(dialog.Get("txtEYVertical"), "0.3");
        p.Picture(dialog, "frmLineFrill_placement");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(28, -1);
    ASSERT_EQ(graph.Spec.frills.lineCount, 1);
    EXPECT_NE(pixels(), before) << "the line drawn";

    before = pixels();
    p.OnModal(BoxFrillFormName, [&](ui::Form& dialog) {
        p.Click(dialog.Get("btnInsert"));
        p.Picture(dialog, "frmBoxFrill");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        // The opposite corners are (0.6, 0.15) and (0.85, 0.3), so the box is 0.25 wide and 0.15
        // high in window fractions.
        p.Type(dialog.Get("txtSXHorizontal"), "0.6");
        p.Type(dialog.Get("txtSYVertical"), "0.15");
        p.Type(dialog.Get("txtEXHorizontal"), "0.85");
        p.Type(dialog.Get("txtEYVertical"), "0.3");
        p.Picture(dialog, "frmBoxFrill_placement");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(29, -1);
    ASSERT_EQ(graph.Spec.frills.boxCount, 1);
    EXPECT_NE(pixels(), before) << "the box drawn";

    // The graph window drops a hit on part 30 while this setting is off, so it is switched on
    // before the circle part is opened.
    state.settings.Circles = true;
    p.OnModal(CircleFrillFormName, [&](ui::Form& dialog) {
        p.Click(dialog.Get("btnInsert"));
        p.Picture(dialog, "frmCircleFrill");
        // This dialog changes pages by clicks on the indexed pnlTab controls, where the three
        // frill dialogs above use ChooseTab on tabProperties.
        p.Click(dialog.Get("pnlTab", 2));
        p.Click(dialog.Get("optFaceHollow", 1));
        p.Picture(dialog, "frmCircleFrill_face");
        p.Click(dialog.Get("pnlTab", 3));
        p.Type(dialog.Get("txtSXHorizontal"), "0.15");
        p.Type(dialog.Get("txtSYVertical"), "0.2");
        p.Type(dialog.Get("txtEXHorizontal"), "0.3");
        p.Type(dialog.Get("txtEYVertical"), "0.4");
        p.Picture(dialog, "frmCircleFrill_placement");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(30, -1);
    // Fatal for the same reason as with the message: circles[0] is read next.
    ASSERT_EQ(graph.Spec.frills.circleCount, 1);
    EXPECT_EQ(graph.Spec.frills.circles[0].placement, 1);
    EXPECT_EQ(graph.Spec.frills.circles[0].facePattern, 1) << "filled solid";
    p.Picture(window, "frmGraphWindow_frills");

    // The bottom X tick labels switched from two-digit years to four.
    before = pixels();
    p.OnModal(XBLabelTimeFormName, [&](ui::Form& dialog) {
        // The format is given as text, so the order of the entries in the list plays no part.
        static_cast<ui::ComboBox&>(dialog.Get("cboDateFormat")).SetText("y:4");
        p.Picture(dialog, "frmXBLabelTime");
        // Page 0 is brought up for its picture; nothing on it is changed.
        p.ChooseTab(dialog.Get("tabProperties"), 0);
        p.Picture(dialog, "frmXBLabelTime_text");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(9, -1);
    EXPECT_EQ(graph.Spec.axes.xAxis.dateFormat, "y:4");
    EXPECT_EQ(graph.Spec.axes.xAxis.labelFormat, 0);
    EXPECT_NE(pixels(), before) << "the labels drawn again";
    p.Picture(window, "frmGraphWindow_frills_and_labels");

    // The left Y tick marks, and their labels, at three customised values.
    before = pixels();
    p.OnModal(YTickFormName, [&](ui::Form& dialog) {
        p.Picture(dialog, "frmYTick");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        p.Picture(dialog, "frmYTick_regular");
        p.ChooseTab(dialog.Get("tabProperties"), 2);
        // A value is typed and then taken over by btnNextValue, so the box is free for the
        // following one. Three rounds give the userTickCount of 3 checked below.
        for (const char* value : {"25", "50", "75"}) {
            p.Type(dialog.Get("txtValue"), value);
            p.Click(dialog.Get("btnNextValue"));
        }
        p.Picture(dialog, "frmYTick_customized");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(15, -1);
    EXPECT_EQ(graph.Spec.axes.yAxes.left.userTickCount, 3);
    // Giving values of one's own also switches the regular ticks off, though the handler touches
    // no control for that.
    EXPECT_EQ(graph.Spec.axes.yAxes.left.regularTicks, 0);
    EXPECT_NE(pixels(), before) << "the ticks drawn at their values";
    p.Picture(window, "frmGraphWindow_customised_ticks");

    // The bottom X tick marks: minor ticks every quarter.
    p.OnModal(XBTickTimeFormName, [&](ui::Form& dialog) {
        p.Picture(dialog, "frmXBTickTime");
        p.ChooseTab(dialog.Get("SSTab1"), 1);
        choose(dialog.Get("cboMinorFreq"), 1);
        p.Picture(dialog, "frmXBTickTime_selection");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(8, -1);
    EXPECT_EQ(graph.Spec.axes.xAxis.minorFrequency, 1);
    // Choosing a frequency is enough to have the minor ticks placed; the handler sets nothing
    // else.
    EXPECT_EQ(graph.Spec.axes.xAxis.placeMinor, True);

    // Grids drawn, and a cross line at 50 on the left Y axis.
    before = pixels();
    p.OnModal(GridFormName, [&](ui::Form& dialog) {
        choose(dialog.Get("cboEdgePattern"), 2);
        p.Picture(dialog, "frmGridProperties");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(35, -1);
    EXPECT_EQ(graph.Spec.data.allGrids.drawn, 1);
    // The settings of all grids show on the grids that are drawn: the X grid switched on.
    auto all_grids = pixels();
    p.OnModal(GridXYFormName, [&](ui::Form& dialog) {
        // A click toggles the box, so this relies on the X grid being off when the dialog opens.
        // The cross line below uses SetValue(1), which gives a ticked box from either state.
        p.Click(dialog.Get("chkDraw"));
        p.Click(dialog.Get("btnOK"));
    });
    open_part(GraphOnScreen::PartNamed("X Grid"), -1);
    EXPECT_NE(graph.Spec.data.xGrid.drawn, 0);
    EXPECT_NE(pixels(), all_grids) << "the dotted X grid drawn";
    p.OnModal(CrossLineFormName, [&](ui::Form& dialog) {
        p.Type(dialog.Get("txtLeftYValue"), "50");
        static_cast<ui::CheckBox&>(dialog.Get("chkDraw")).SetValue(1);
        p.Picture(dialog, "frmCrossLineProperties");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(32, -1);
    EXPECT_EQ(graph.Spec.data.crossLine.leftY, (OptionalSingleType{True, 50}));
    EXPECT_NE(pixels(), before) << "grids and cross line drawn";
    p.Picture(window, "frmGraphWindow_grids");

    // All axes drawn thick, tick marks inside, and the left Y axis from 0 to 150.
    const auto part_named = &GraphOnScreen::PartNamed;
    // One picture serves the next three dialogs: the comparison comes after the left Y axis has
    // its new range.
    before = pixels();
    p.OnModal(AxesFormName, [&](ui::Form& dialog) {
        choose(dialog.Get("cboEdgeWeight"), 2);
        p.Picture(dialog, "frmAxes");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(part_named("Axes"), -1);
    EXPECT_EQ(graph.Spec.axes.lineWeight, 2);
    p.OnModal(YAxesFormName, [&](ui::Form& dialog) {
        p.Click(dialog.Get("optTickPlacement", 1));
        p.Picture(dialog, "frmYAxes");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(part_named("Y Axes"), -1);
    EXPECT_EQ(graph.Spec.axes.yAxes.markPlacement, 1);
    p.OnModal(YAxisFormName, [&](ui::Form& dialog) {
        p.Type(dialog.Get("txtStartValue"), "0");
        p.Type(dialog.Get("txtEndValue"), "150");
        p.Picture(dialog, "frmYAxis");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(part_named("Left Y Axis"), -1);
    // The first member tells whether a value was given. A typed 0 must be stored as a start of 0,
    // not as a start left open.
    EXPECT_EQ(graph.Spec.axes.yAxes.left.start, (OptionalSingleType{1, 0}));
    EXPECT_EQ(graph.Spec.axes.yAxes.left.end, (OptionalSingleType{1, 150}));
    EXPECT_NE(pixels(), before) << "axes drawn again";
    p.Picture(window, "frmGraphWindow_axes");
    p.OnModal(XBAxisTimeFormName, [&](ui::Form& dialog) {
        p.Click(dialog.Get("optPlacement", 2));
        p.Picture(dialog, "frmXBAxisTime");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(part_named("Bottom X Axis"), -1);
    EXPECT_EQ(graph.Spec.axes.xAxis.dataPlacement, 2);
    p.OnModal(AxisLineFormName, [&](ui::Form& dialog) {
        // The line is chosen before its pattern, since the pattern goes to the line then shown.
        // Index 1 is the top line, as the checks below show, although the dialog was opened from
        // the bottom line's part.
        choose(dialog.Get("cboPart"), 1);
        choose(dialog.Get("cboEdgePattern"), 2);
        p.Picture(dialog, "frmAxisLine");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(part_named("Bottom X Line"), -1);
    EXPECT_EQ(graph.Spec.axes.xAxis.topLineDrawn, True);
    // List index 2 is stored as pattern 1, one less than its place in the list; the face pattern
    // of the left Y grid below follows the same rule.
    EXPECT_EQ(graph.Spec.axes.xAxis.topLinePattern, (OptionalIntType{-1, 1}));
    p.Picture(window, "frmGraphWindow_axis_lines");
    // The series axis dialogs, looked at on this graph and cancelled.
    PropertyDialogHost series_host{state, graph.Spec, graph.IsDirty, nullptr};
    p.OnModal(XBAxisSeriesFormName, [&](ui::Form& dialog) {
        p.Picture(dialog, "frmXBAxisSeries");
        p.Click(dialog.Get("btnCancel"));
    });
    // A cancelled dialog returns 0, the value that reports no change.
    EXPECT_EQ(showXBAxisSeriesDialog(series_host), 0);
    p.OnModal(XBTickSeriesFormName, [&](ui::Form& dialog) {
        p.Picture(dialog, "frmXBTickSeries");
        p.ChooseTab(dialog.Get("tabProperties"), 1);
        p.Picture(dialog, "frmXBTickSeries_regular");
        p.Click(dialog.Get("btnCancel"));
    });
    EXPECT_EQ(showXBTickSeriesDialog(series_host), 0);
    p.OnModal(XBLabelSeriesFormName, [&](ui::Form& dialog) {
        p.Picture(dialog, "frmXBLabelSeries");
        p.Click(dialog.Get("btnCancel"));
    });
    EXPECT_EQ(showXBLabelSeriesDialog(series_host), 0);
    p.OnModal(YLabelFormName, [&](ui::Form& dialog) {
        p.Type(dialog.Get("txtModifier"), "%");
        p.Picture(dialog, "frmYLabel");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(part_named("Left Y Tick Labels"), -1);
    EXPECT_EQ(graph.Spec.axes.yAxes.left.modifier, (OptionalTextType{True, "%"}));
    p.Picture(window, "frmGraphWindow_y_label_modifier");
    p.OnModal(GridXYFormName, [&](ui::Form& dialog) {
        choose(dialog.Get("cboFacePattern"), 2);
        choose(dialog.Get("cboWhere"), 2);
        p.Picture(dialog, "frmGridXYProperties");
        p.Click(dialog.Get("btnOK"));
    });
    open_part(part_named("Left Y Grid"), -1);
    EXPECT_EQ(graph.Spec.data.leftYGrid.facePattern, (OptionalIntType{-1, 1}));
    EXPECT_EQ(graph.Spec.data.leftYGrid.drawn, 1);
    p.Picture(window, "frmGraphWindow_left_y_grid");

    // Saved before the cross-read, which takes the file at `path` and not the graph in memory.
    ASSERT_TRUE(graphs.saveGraph(0));
    testing::HandOffProjection rendered;
    // Fatal, because the counts below mean nothing if the file could not be read.
    ASSERT_EQ(testing::crossRead(path, rendered), 0);
    EXPECT_EQ(rendered.messages, 1);
    EXPECT_EQ(rendered.lines, 1);
    EXPECT_EQ(rendered.boxes, 1);
    EXPECT_EQ(rendered.circles, 1);
}

}  // namespace quorin::chart::scenarios
