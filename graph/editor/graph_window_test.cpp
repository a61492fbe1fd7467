// The graph window's selection and mouse: the renderer's hit codes as parts, the message bar's
// text, the parts the mouse may move, and what a drag stores. Against the real engine and
// renderer, clicks on a drawn graph select what is under the mouse; drags of the parts the
// renderer does not yet register for dragging are played through a scripted edit port on the
// same drawn graph, so that the stored places go through the real locator, the saved file
// and the undo ring.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "graph/editor/chart_test_util.h"
#include "graph/editor/main_window.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_table.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/selection.h"
#include "graph/editor/spec/graph_file.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

namespace fs = std::filesystem;
using testing::ChartSessionTest;

// Checks the graph window on three levels: plain functions on hand-made values,
// storeDraggedPlacement in a renderer session without a drawn graph, and the whole path from a
// mouse event to the saved file on a drawn one. The last level uses GraphWindowTest, whose Drag
// raises the picture's own mouse events so that mouseDown and mouseUp run as they do for a user. A
// ScriptedPort given to setEditPort answers in place of the renderer and logs the calls; it is
// local to its test, so the test takes it off again before it ends.
TEST(HitParts, RendererCodesNameTheirParts) {
    // Pairs of renderer code and expected part. Several codes may share a part, as 33 and 34 both
    // give 9, while 57, -1 and 300 belong to none and give -1.
    const std::pair<int, int> cases[] = {
        {0, 0},   {1, 2},   {2, 1},   {3, 22},  {4, 23},  {6, 25},  {7, 34},  {8, 35},  {9, 39},
        {11, 39}, {12, 36}, {13, 37}, {14, 38}, {15, 32}, {16, 3},  {17, 3},  {18, 4},  {19, 7},
        {20, 10}, {21, 11}, {22, 14}, {23, 19}, {24, 3},  {25, 4},  {26, 8},  {27, 8},  {28, 11},
        {29, 15}, {30, 20}, {31, 3},  {32, 4},  {33, 9},  {34, 9},  {35, 11}, {36, 16}, {37, 21},
        {38, 3},  {39, 4},  {40, 6},  {41, 6},  {42, 11}, {43, 13}, {44, 18}, {45, 40}, {46, 33},
        {47, 41}, {49, 41}, {50, 43}, {51, 47}, {52, 26}, {53, 27}, {54, 28}, {55, 29}, {56, 30},
        {57, -1}, {-1, -1}, {300, -1}};
    for (const auto& [code, part] : cases)
        EXPECT_EQ(hitPartOf(code), part) << "code " << code;
    // Kind 4 maps back to 42 instead of going on to 47, so the part cannot be had by adding the
    // kind to 43.
    const std::pair<int, int> kinds[] = {{0, 43}, {1, 44}, {2, 45}, {3, 46}, {4, 42}};
    for (const auto& [kind, part] : kinds)
        EXPECT_EQ(plotPartOfKind(kind), part) << "kind " << kind;
}

TEST(MovableParts, FollowTheMouseMoveSettings) {
    EditorSettings off;
    off.LegendMouseMove = off.MessageMouseMove = off.LineMouseMove = off.BoxMouseMove =
        off.DataAreaMouseMove = false;
    // Copied from `off`, so that the two differ in the five mouse move flags and nothing else.
    EditorSettings on = off;
    on.LegendMouseMove = on.MessageMouseMove = on.LineMouseMove = on.BoxMouseMove =
        on.DataAreaMouseMove = true;
    for (int part = 0; part < PartCount; ++part) {
        const bool settable = part == 1 || part == 27 || part == 28 || part == 29 || part == 34;
        // Part 30 counts as movable under both settings. Whether a circle answers the mouse at all
        // is decided by the Circles setting in mouseDown.
        EXPECT_EQ(isPartMovable(on, part), settable || part == 30) << part;
        EXPECT_EQ(isPartMovable(off, part), part == 30) << part;
    }
}

// A graph with two plot groups, a message, a line and a box.
OpenGraphType SelectionFixture() {
    OpenGraphType graph;
    graph.FileName = "/g/sales.gra";
    DataSpecType& data = graph.Spec.data;
    // Entry 0 belongs to the X axis, so plot group n has its name in seriesGroups[n + 1]: group 1
    // is "Bars 4".
    data.seriesGroups[0].name = "X Axis";
    data.seriesGroups[1] = {"Lines 1-3", 0, 3};
    // The numbers are the first series and the count. Series 0 of this group is therefore
    // series[3], M1.
    data.seriesGroups[2] = {"Bars 4", 3, 1};
    data.series[0].expression = "GDP";
    data.series[1].expression = "CPI";
    data.series[2].expression = "GDP/CPI";
    data.series[3].expression = "M1";
    FrillsType& frills = graph.Spec.frills;
    frills.messageCount = 1;
    // The line break matters: the message bar is expected to show the first line and dots,
    // "Peak...".
    frills.messages[0].text.text = "Peak\r\nof the cycle";
    frills.lineCount = 1;
    frills.lines[0].color = 0x0000FF;
    frills.lines[0].pattern = 1;
    frills.boxCount = 1;
    return graph;
}

TEST(SelectionText, NamesTheGraphAndTheSelectedPart) {
    const OpenGraphType graph = SelectionFixture();
    struct Case {
        int part, group, series, frill;
        const char* text;
    };
    // The rows go from no selection to a series within a group. Part 27 appears with and without a
    // frill, since the text names the list in one case and the message itself in the other.
    const Case cases[] = {
        {-1, -1, -1, -1, "Graph: /g/sales.gra"},
        {0, -1, -1, -1, "Graph: /g/sales.gra"},
        {23, -1, -1, -1, "Graph: /g/sales.gra, Part: Main Title"},
        {29, -1, -1, -1, "Graph: /g/sales.gra, Part: Boxes"},
        {27, -1, -1, -1, "Graph: /g/sales.gra, Part: Messages"},
        {30, -1, -1, -1, "Graph: /g/sales.gra, Part: Circles"},
        {27, -1, -1, 0, "Graph: /g/sales.gra, Part: Message \"Peak...\""},
        {41, -1, -1, -1, "Graph: /g/sales.gra, Part: Data"},
        {41, 1, -1, -1, "Graph: /g/sales.gra, Group: Bars 4"},
        {42, 0, 1, -1, "Graph: /g/sales.gra, Group: Lines 1-3, Series: CPI"},
        {43, 0, 2, -1, "Graph: /g/sales.gra, Group: Lines 1-3, Series: GDP/CPI, Part: Plot"},
        {47, 1, 0, -1, "Graph: /g/sales.gra, Group: Bars 4, Series: M1, Part: Annotation"},
    };
    ChartexState state;
    for (const Case& c : cases) {
        state.selectedPart = c.part;
        state.selectedGroup = c.group;
        state.selectedSeries = c.series;
        state.selectedFrill = c.frill;
        EXPECT_EQ(selectionText(&graph, state), c.text) << c.part;
    }
    state.selectedPart = 28;
    state.selectedFrill = 0;
    // The wording of a line's description is left to describeLineFrill, so this checks how the
    // text is put together and not how a line is described.
    EXPECT_EQ(selectionText(&graph, state),
              "Graph: /g/sales.gra, Part: " + describeLineFrill(graph.Spec.frills.lines[0]));
    // With no graph open the text is empty, even though the state still holds a selection.
    EXPECT_EQ(selectionText(nullptr, state), "");
}

TEST(SelectionMask, FrillsNeedAFrillAndTheXGroupAGroup) {
    ChartexState state;
    // The part states are filled first because selectionMask uses them to choose among a part's
    // masks; the expected values below are entry 0 of each part.
    computePartStates(GraphSpecType{}, -1, state.partStates);
    const auto mask = [&](int part, int group, int frill) {
        state.selectedPart = part;
        state.selectedGroup = group;
        state.selectedFrill = frill;
        return selectionMask(state);
    };
    EXPECT_EQ(mask(29, -1, -1), 0) << "Boxes with no box selected leaves the bars disabled";
    EXPECT_EQ(mask(29, -1, 0), PartTable()[29].Masks[0]);
    // Without a group the part keeps its mask except for the capNotUsed bit; with group 0 the bit
    // is back.
    EXPECT_EQ(mask(42, -1, -1), PartTable()[42].Masks[0] & ~capNotUsed);
    EXPECT_EQ(mask(42, 0, -1), PartTable()[42].Masks[0]);
    EXPECT_EQ(mask(22, -1, -1), 0) << "Titles has no dialog";
    EXPECT_EQ(mask(23, -1, -1), PartTable()[23].Masks[0]);
    EXPECT_EQ(mask(-1, -1, -1), 0);
}

// A renderer session of its own for the placements that need no drawn graph.
class PlacementTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(graBegin(&state_.sessionHandle), 0); }
    void TearDown() override {
        // The graphs go before the session ends, as they work with handles of that session.
        graphs_.reset();
        graEnd(state_.sessionHandle);
    }
    // Puts one graph and one window straight into the lists and makes them current. No file is
    // read and nothing is drawn, so the window has no view.
    OpenGraphType& OneGraph() {
        graphs_ = std::make_unique<OpenGraphs>(state_);
        graphs_->graphs.emplace_back();
        graphs_->windows.emplace_back().GraphIndex = 0;
        state_.currentGraph = state_.currentWindow = 0;
        return graphs_->graphs[0];
    }
    ChartexState state_;
    std::unique_ptr<OpenGraphs> graphs_;
};

TEST_F(PlacementTest, DraggedPlacesAreStoredByPart) {
    OpenGraphType& graph = OneGraph();
    const float rect[4] = {0.1f, 0.2f, 0.9f, 0.8f};
    // The starting values are the opposite of what a drag should leave: automatic placement on,
    // and a data point present that window placement has to clear.
    graph.Spec.legend.automaticPlacement = True;
    graph.Spec.legend.placement = 1;
    graph.Spec.legend.refPoint = 8;
    graph.Spec.legend.position.yValue = {True, 5};
    graph.Spec.frills.lineCount = 1;
    graph.Spec.frills.lines[0].placement = 1;
    graph.Spec.frills.lines[0].start.xValue = {True, 3};
    graph.Spec.frills.messageCount = 1;
    graph.Spec.frills.messages[0].placement = 1;
    // Reference point 7 is the bottom right corner, where the legend's 8 above is the centre. The
    // same rectangle thus gives two different anchors.
    graph.Spec.frills.messages[0].refPoint = 7;

    state_.selectedPart = 34;
    storeDraggedPlacement(*graphs_, rect);
    const DataSpecType& data = graph.Spec.data;
    // The data area is stored in thousandths with Y before X: 0.2, 0.1, 0.8 and 0.9 become 200,
    // 100, 800 and 900.
    EXPECT_EQ((std::array{data.areaStartY, data.areaStartX, data.areaEndY, data.areaEndX}),
              (std::array<std::int16_t, 4>{200, 100, 800, 900}));

    state_.selectedPart = 1;
    storeDraggedPlacement(*graphs_, rect);
    const LegendType& legend = graph.Spec.legend;
    EXPECT_EQ(legend.automaticPlacement, False);
    EXPECT_TRUE(legend.refPointSet);
    // The centre of the rectangle: (0.1 + 0.9) / 2 and (0.2 + 0.8) / 2 are both 0.5.
    EXPECT_EQ(legend.position.xWindow, (OptionalSingleType{True, 0.5f}));
    EXPECT_EQ(legend.position.yWindow, (OptionalSingleType{True, 0.5f}));
    EXPECT_FALSE(legend.position.yValue.present) << "window placement clears the data point";

    state_.selectedPart = 27;
    state_.selectedFrill = 0;
    storeDraggedPlacement(*graphs_, rect);
    const TextFrillType& message = graph.Spec.frills.messages[0];
    EXPECT_EQ(message.anchor.xWindow, (OptionalSingleType{True, 0.9f})) << "bottom right";
    EXPECT_EQ(message.anchor.yWindow, (OptionalSingleType{True, 0.8f}));

    state_.selectedPart = 28;
    // selectedFrill is still 0 from the message, so this stores into lines[0].
    storeDraggedPlacement(*graphs_, rect);
    const LineFrillType& line = graph.Spec.frills.lines[0];
    EXPECT_FALSE(line.start.xValue.present);
    // A line has no reference point: its start takes the first corner of the rectangle and its end
    // the opposite one.
    EXPECT_EQ(line.start.xWindow, (OptionalSingleType{True, 0.1f}));
    EXPECT_EQ(line.end.yWindow, (OptionalSingleType{True, 0.8f}));

    // A frill index past the list stores nothing; every drag is an undo step.
    const GraphSpecType before = graph.Spec;
    state_.selectedPart = 29;
    // The graph has no boxes, so index 3 lies past the end of the list.
    state_.selectedFrill = 3;
    storeDraggedPlacement(*graphs_, rect);
    EXPECT_EQ(graph.Spec, before);
    EXPECT_TRUE(graph.IsDirty);
    EXPECT_TRUE(canUndo(graph.Undo));
}

// ---- the graph window against the real engine and renderer

// An edit port that answers a scripted hit and release and logs what the window asked.
class ScriptedPort : public GraphEditPort {
  public:
    short hit(GraHandle, GraHandle, short x, short y, short& code, short& element,
              short& subElement, std::int32_t& drag) override {
        calls.push_back("hit " + std::to_string(x) + " " + std::to_string(y));
        // Runs while mouseDown waits for its answer, which lets a test deliver another event in
        // the middle of the press.
        if (duringHit) duringHit();
        code = hitCode;
        element = hitElement;
        subElement = hitSub;
        drag = dragFlag;
        return hitResult;
    }
    short drag(GraHandle, GraHandle, short x, short y) override {
        calls.push_back("drag " + std::to_string(x) + " " + std::to_string(y));
        return 0;
    }
    short release(GraHandle, GraHandle, float* rectangle, short& changed) override {
        calls.push_back("release");
        std::copy(std::begin(rect), std::end(rect), rectangle);
        // The parameter hides the member of the same name, hence this->.
        changed = this->changed;
        return releaseResult;
    }
    short refresh(GraHandle, short all) override {
        calls.push_back("refresh " + std::to_string(all));
        return 0;
    }

    // Code 57 belongs to no part, so an unscripted hit selects nothing.
    short hitCode = 57, hitElement = -1, hitSub = -1, hitResult = 0;
    std::int32_t dragFlag = 0;
    float rect[4] = {};
    // By default a release succeeds and reports a change, so a test sets these two only to make a
    // drag come to nothing.
    short changed = 1, releaseResult = 0;
    std::function<void()> duringHit;
    std::vector<std::string> calls;
};

class GraphWindowTest : public ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal failure in the base SetUp does not stop this one, so it is asked for before the
        // connection is used.
        if (HasFatalFailure()) return;
        // The connection is made to let go of the spooler before the spooler is destroyed.
        connection_->SetSpooler(nullptr);
        connection_->SetNotifyee(nullptr);
        spooler_.reset();
        state_ = std::make_unique<ChartexState>();
        state_->connection = connection_.get();
        main_ = std::make_unique<MainWindow>(*state_);
        ASSERT_TRUE(main_->Load());
        graphs_ = std::make_unique<OpenGraphs>(*state_);
        state_->graphs = graphs_.get();
        // The graphs must open at normal size: a minimised window has no view, and these tests
        // need a drawn picture.
        state_->settings.GraphWindowState = ui::WindowNormal;
        ConnectLocal();
        // Six annual values, one a year from 1980 to 1985. The fixture's message and the date
        // limits checked after a drag rest on this period.
        Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;");
    }
    void TearDown() override {
        // The state's pointer is cleared before the graphs it points to are destroyed. They go
        // while the connection is still open, and the main window follows after them.
        if (state_) state_->graphs = nullptr;
        graphs_.reset();
        if (connection_ && connection_->IsConnected()) connection_->Disconnect(true);
        if (main_ && main_->form() != nullptr && main_->form()->loaded())
            ui::App().Unload(*main_->form());
        main_.reset();
        state_.reset();
        ui::App().CollectUnloaded();
        ChartSessionTest::TearDown();
    }

    // The default graph of GDP with a legend placed in the window at its centre, a message in
    // the data area and a line in the data area, opened and drawn.
    void OpenFixture() {
        GraphSpecType spec;
        // The defaults come first, as they would otherwise overwrite the settings made below.
        setGraphSpecDefaults(spec, graphs_->defaultsSource());
        spec.data.series[0].expression = "GDP";
        spec.titles.title.text = "Gross product";
        spec.legend.drawn = True;
        spec.legend.automaticPlacement = True;
        // Placement 1 with reference point 8 places the legend by its centre in the window, so a
        // drag stores the middle of the rectangle.
        spec.legend.placement = 1;
        spec.legend.refPoint = 8;
        spec.legend.refPointSet = True;
        spec.frills.messageCount = 1;
        spec.frills.messages[0].drawn = True;
        spec.frills.messages[0].text.text = "Note";
        spec.frills.messages[0].placement = 0;
        spec.frills.messages[0].refPointSet = True;
        // The point (1981, 20) lies on the GDP line, whose second value is 20. The drag tests look
        // for a yValue other than this.
        spec.frills.messages[0].anchor.date = {True, 1981, 1, 1};
        spec.frills.messages[0].anchor.yValue = {True, 20};
        spec.frills.lineCount = 1;
        spec.frills.lines[0].drawn = True;
        spec.frills.lines[0].placement = 0;
        path_ = (folder_ / "fixture.gra").string();
        // The graph goes through a real file, so that it is opened the way a user opens it and can
        // be saved to the same path later.
        ASSERT_TRUE(writeGraphFile(path_, spec).ok());
        graphs_->openGraphFile(path_);
        ASSERT_EQ(graphs_->windows.size(), 1u);
        // Without a view mouseDown returns early, and the tests would fail for the wrong reason.
        ASSERT_NE(graphs_->windows[0].ViewHandle, 0u) << "the graph is drawn";
    }
    ui::PictureBox& Picture() {
        return graphs_->windows[0].Window->Get<ui::PictureBox>("picGraph");
    }
    std::string MessageBar() {
        const ui::Control& label = main_->form()->Get("lblGraphName");
        // The marker tells a hidden label apart from a visible one that is empty.
        return label.visible ? label.caption : "(hidden)";
    }
    // A press and a release in pixels of the picture, through its mouse events.
    void Drag(int x0, int y0, int x1, int y1) {
        // Pixels are turned into twips, which the mouse events carry. No move event is raised in
        // between: mouseUp itself makes the last move to the point of release.
        Picture().UserMouseDown(ui::LeftButton, 0, x0 * ui::TwipsPerPixel, y0 * ui::TwipsPerPixel);
        Picture().UserMouseUp(ui::LeftButton, 0, x1 * ui::TwipsPerPixel, y1 * ui::TwipsPerPixel);
    }
    // Saves window 0 and reads the file back, so a test sees what was written and not what is in
    // memory. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    GraphSpecType Saved() {
        EXPECT_TRUE(graphs_->saveGraph(0));
        GraphSpecType spec;
        EXPECT_TRUE(readGraphFile(path_, spec, false, graphs_->defaultsSource()).ok());
        return spec;
    }

    std::unique_ptr<ChartexState> state_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<OpenGraphs> graphs_;
    std::string path_;
};

TEST_F(GraphWindowTest, ClicksSelectThePartUnderTheMouse) {
    OpenFixture();
    EXPECT_EQ(MessageBar(), "Graph: " + path_) << "a new window selects the graph";
    // Where the renderer finds each part: a coarse grid, and every pixel of a column through
    // the middle so that the thin series line is crossed.
    const OpenGraphType& graph = graphs_->graphs[0];
    const GraHandle view = graphs_->windows[0].ViewHandle;
    // The first point found for each part; emplace leaves an existing entry alone.
    std::map<int, std::pair<int, int>> found;
    auto probe = [&](int x, int y) {
        short code = 0, element = 0, sub = 0;
        std::int32_t drag = 0;
        ASSERT_EQ(graHit(state_->sessionHandle, graph.PageHandle, view, static_cast<short>(x),
                         static_cast<short>(y), &code, &element, &sub, &drag),
                  0);
        int part = hitPartOf(code);
        // Repeats the step mouseDown takes for plots, so the keys are the parts a click would
        // select.
        if (part == 43) part = plotPartOfKind(graph.Spec.data.plotGroups[0].kind);
        found.emplace(part, std::pair{x, y});
    };
    // A step of 16 over 576 by 384 pixels makes 36 by 24 points, enough for titles and
    // backgrounds.
    for (int y = 2; y < 384; y += 16)
        for (int x = 2; x < 576; x += 16)
            probe(x, y);
    // 288 is half of the width of 576.
    for (int y = 0; y < 384; ++y)
        probe(288, y);
    // The probes went to the renderer directly, past the window, so the hit they left there is
    // undone before the real clicks begin.
    graUnhit(state_->sessionHandle, graph.PageHandle, view);

    struct Expect {
        int part;
        std::string text;
    };
    const std::string graphText = "Graph: " + path_;
    const std::vector<Expect> expected = {
        {23, graphText + ", Part: Main Title"},
        {43, graphText + ", Group: " + graph.Spec.data.seriesGroups[1].name +
                 ", Series: GDP, Part: Plot"},
        {34, graphText + ", Part: Data Background"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.text);
        ASSERT_TRUE(found.count(e.part)) << "the renderer shows part " << e.part;
        const auto [x, y] = found[e.part];
        // Pressed and released at the same point, which makes a click.
        Drag(x, y, x, y);
        EXPECT_EQ(state_->selectedPart, e.part);
        // The window's entry must agree with the state, or switching windows would bring back a
        // different part.
        EXPECT_EQ(graphs_->windows[0].selPart, e.part);
        EXPECT_EQ(MessageBar(), e.text);
    }
    // Some part of an axis is hit too, and a click where nothing is changes nothing.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [](const auto& f) { return f.first >= 3 && f.first <= 21; }));
    const int before = state_->selectedPart;
    // The grid need not hold a point that hits nothing, so this check depends on what was found.
    if (found.count(-1)) {
        const auto [x, y] = found[-1];
        Drag(x, y, x, y);
        EXPECT_EQ(state_->selectedPart, before);
    }
    EXPECT_FALSE(graphs_->graphs[0].IsDirty) << "clicks change nothing";
}

TEST_F(GraphWindowTest, TitleTakenByTheMouseStaysWhereTheLayoutPutsIt) {
    OpenFixture();
    // The main title's middle: the first point of the top rows that hits it.
    const OpenGraphType& graph = graphs_->graphs[0];
    int tx = -1, ty = -1;
    // The test on tx in both loop conditions ends the search at the first hit.
    for (int y = 0; y < 120 && tx < 0; y += 2)
        for (int x = 0; x < 576 && tx < 0; x += 4) {
            short code = 0, element = 0, sub = 0;
            std::int32_t drag = 0;
            graHit(state_->sessionHandle, graph.PageHandle, graphs_->windows[0].ViewHandle,
                   static_cast<short>(x), static_cast<short>(y), &code, &element, &sub, &drag);
            // Code 4 is the main title, part 23.
            if (code == 4) tx = x, ty = y;
        }
    ASSERT_GE(tx, 0);
    const GraphSpecType before = graph.Spec;
    // The release lies 40 pixels right and 60 down, far enough that a title able to move would
    // show it.
    Drag(tx, ty, tx + 40, ty + 60);
    EXPECT_EQ(state_->selectedPart, 23);
    EXPECT_FALSE(graphs_->windows[0].isDragging);
    EXPECT_FALSE(graph.IsDirty) << "a title does not move";
    EXPECT_EQ(graph.Spec, before);
}

TEST_F(GraphWindowTest, DraggedPartsStoreTheirPlacesAndUndoRestoresThem) {
    OpenFixture();
    state_->settings.LegendMouseMove = true;
    state_->settings.DataAreaMouseMove = true;
    ScriptedPort port;
    graphs_->setEditPort(&port);
    // A copy, not a reference: it is compared with the graph after the undo steps.
    const GraphSpecType original = graphs_->graphs[0].Spec;

    // The legend (element code 2) to a rectangle whose centre is (0.3, 0.4).
    port.hitCode = 2;
    port.dragFlag = 1;
    // The centre is (0.2 + 0.4) / 2 = 0.3 across and (0.3 + 0.5) / 2 = 0.4 down.
    port.rect[0] = 0.2f, port.rect[1] = 0.3f, port.rect[2] = 0.4f, port.rect[3] = 0.5f;
    Drag(100, 100, 130, 140);
    // The press gives the hit and the first refresh. The release then gives the last move with its
    // refresh, the end of the drag and one more refresh.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"hit 100 100", "refresh 0", "drag 130 140",
                                                    "refresh 0", "release", "refresh 0"}));
    // The message (frill 0), placed in the data area through the drawn graph's locator.
    port.hitCode = 53;
    port.hitElement = 0;
    Drag(100, 100, 130, 140);
    EXPECT_EQ(state_->selectedFrill, 0);
    // The data area.
    port.hitCode = 7;
    // The data area belongs to no group or frill, so the element goes back to -1 after the
    // message's 0.
    port.hitElement = -1;
    port.rect[0] = 0.1f, port.rect[1] = 0.2f, port.rect[2] = 0.9f, port.rect[3] = 0.8f;
    Drag(100, 100, 130, 140);

    // Saving also clears the changed mark, which gives the check on IsDirty after the undo steps
    // its meaning.
    const GraphSpecType saved = Saved();
    EXPECT_EQ(saved.legend.automaticPlacement, False);
    EXPECT_EQ(saved.legend.position.xWindow, (OptionalSingleType{True, 0.3f}));
    EXPECT_EQ(saved.legend.position.yWindow, (OptionalSingleType{True, 0.4f}));
    const AnchorPointType& anchor = saved.frills.messages[0].anchor;
    EXPECT_TRUE(saved.frills.messages[0].refPointSet);
    EXPECT_TRUE(anchor.date.present) << "a time axis places by date";
    // The date comes from the drawn graph's locator, so its exact value depends on the layout. The
    // check asks only for a year inside the period of the data.
    EXPECT_GE(anchor.date.year, 1980);
    EXPECT_LE(anchor.date.year, 1985);
    EXPECT_TRUE(anchor.yValue.present);
    EXPECT_FALSE(anchor.xValue.present);
    EXPECT_EQ((std::array{saved.data.areaStartY, saved.data.areaStartX, saved.data.areaEndY,
                          saved.data.areaEndX}),
              (std::array<std::int16_t, 4>{200, 100, 800, 900}));

    // Three undo steps take the graph back to what was opened, and the window redraws it.
    for (int n = 0; n < 3; ++n)
        graphs_->undo();
    EXPECT_EQ(graphs_->graphs[0].Spec, original);
    EXPECT_TRUE(graphs_->graphs[0].IsDirty) << "the file holds the dragged places";
    EXPECT_TRUE(graphs_->graphs[0].IsHandedOff);
    // One redo from the opened state brings back the first of the three drags, the legend's, and
    // its part 1 with it.
    graphs_->redo();
    EXPECT_EQ(graphs_->graphs[0].Spec.legend.position.xWindow, (OptionalSingleType{True, 0.3f}));
    EXPECT_EQ(state_->selectedPart, 1) << "the step brings its selection back";
    graphs_->setEditPort(nullptr);
}

// The same drags through the renderer itself, for each part it registers for dragging; the
// parts it does not register yet are named in the skip.
TEST_F(GraphWindowTest, PartsTheRendererLetsDragStoreTheirPlaces) {
    OpenFixture();
    state_->settings.LegendMouseMove = true;
    state_->settings.DataAreaMouseMove = true;
    state_->settings.MessageMouseMove = true;
    const OpenGraphType& graph = graphs_->graphs[0];
    const GraHandle view = graphs_->windows[0].ViewHandle;
    // The first point of each element code that the renderer starts a drag on, found afresh
    // for each case: a part moved by an earlier drag may now cover another's point.
    const auto draggable = [&] {
        std::map<int, std::pair<int, int>> found;
        for (int y = 4; y < 384; y += 12)
            for (int x = 4; x < 576; x += 12) {
                short code = 0, element = 0, sub = 0;
                std::int32_t drag = 0;
                graHit(state_->sessionHandle, graph.PageHandle, view, static_cast<short>(x),
                       static_cast<short>(y), &code, &element, &sub, &drag);
                // Unlike the search in the click test, this keeps only the points where the
                // renderer has begun a drag.
                if (drag != 0) found.emplace(code, std::pair{x, y});
            }
        graUnhit(state_->sessionHandle, graph.PageHandle, view);
        return found;
    };
    struct Case {
        short code;
        const char* name;
        // Tells from the saved specification whether the drag has reached it.
        std::function<bool(const GraphSpecType&)> stored;
    };
    const Case cases[] = {
        {2, "legend", [](const GraphSpecType& s) { return s.legend.automaticPlacement == 0; }},
        {7, "data background", [](const GraphSpecType& s) { return s.data.areaStartX != 0x7FFF; }},
        // Moved 20 pixels down: its value changes (a short move may stay in the same year).
        {53, "message",
         [](const GraphSpecType& s) {
             const AnchorPointType& at = s.frills.messages[0].anchor;
             // The message starts at a yValue of 20, so presence alone would prove nothing; the
             // value has to differ.
             return at.yValue.present != 0 && at.yValue.value != 20.0f && at.date.present != 0;
         }},
    };
    std::string missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked for again in each round, because the drag before it may have moved a part over the
        // old point.
        const std::map<int, std::pair<int, int>> points = draggable();
        const auto at = points.find(c.code);
        if (at == points.end()) {
            // Noted and passed over, so that the remaining parts are still tried.
            missing += std::string(missing.empty() ? "" : ", ") + c.name;
            continue;
        }
        const auto [x, y] = at->second;
        Drag(x, y, x + 30, y + 20);
        EXPECT_TRUE(c.stored(Saved()));
    }
    // The skip comes after the loop: placed inside, it would leave the parts that follow untested.
    if (!missing.empty())
        GTEST_SKIP() << "not registered for dragging by the renderer: " << missing;
}

TEST_F(GraphWindowTest, DragsThatEndBadlyStoreNothing) {
    OpenFixture();
    state_->settings.LegendMouseMove = true;
    ScriptedPort port;
    graphs_->setEditPort(&port);
    port.hitCode = 2;
    port.dragFlag = 1;
    // The other two numbers stay 0, so a legend stored by mistake would have its centre at (0.25,
    // 0.25).
    port.rect[2] = port.rect[3] = 0.5f;
    struct Case {
        const char* name;
        int x1, y1;
        short changed, result;
    };
    // The picture is 576 pixels wide, so 700 lies to the right of it and -5 above it. The last two
    // rows end inside the picture, where the port's answer makes the drag come to nothing.
    const Case cases[] = {
        {"let go outside the picture", 700, 140, 1, 0},
        {"let go above the picture", 100, -5, 1, 0},
        {"released unchanged", 130, 140, 0, 0},
        {"release failed", 130, 140, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.changed = c.changed;
        port.releaseResult = c.result;
        port.calls.clear();
        Drag(100, 100, c.x1, c.y1);
        // mouseUp refreshes the view whatever the release brought, so the last call is the same in
        // all four cases.
        EXPECT_EQ(port.calls.back(), "refresh 0") << "the drag is ended";
        EXPECT_FALSE(graphs_->windows[0].isDragging);
        EXPECT_FALSE(graphs_->graphs[0].IsDirty);
        EXPECT_EQ(graphs_->graphs[0].Spec.legend.automaticPlacement, True);
    }
    // The legend with mouse moves off: selected and boxed, released at once, nothing moves.
    state_->settings.LegendMouseMove = false;
    port.calls.clear();
    port.changed = 1;
    port.releaseResult = 0;
    Drag(100, 100, 130, 140);
    // No "drag" is logged: mouseDown ended the renderer's drag itself, so isDragging stayed false
    // and mouseUp had nothing to do.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"hit 100 100", "release", "refresh 0"}));
    EXPECT_EQ(state_->selectedPart, 1);
    EXPECT_FALSE(graphs_->graphs[0].IsDirty);
    // A failed hit changes nothing; a circle with circles off selects nothing.
    port.hitResult = 2;
    // Code 23 would select part 19 if the failed result were overlooked.
    port.hitCode = 23;
    Drag(100, 100, 100, 100);
    EXPECT_EQ(state_->selectedPart, 1);
    port.hitResult = 0;
    // Code 56 is the circle, part 30, which mouseDown drops while Circles is off; the legend stays
    // selected.
    port.hitCode = 56;
    port.dragFlag = 0;
    Drag(100, 100, 100, 100);
    EXPECT_EQ(state_->selectedPart, 1);
    // A circle with circles on moves but stores nothing: an undo step all the same.
    state_->settings.Circles = true;
    port.dragFlag = 1;
    const GraphSpecType before = graphs_->graphs[0].Spec;
    Drag(100, 100, 130, 140);
    EXPECT_EQ(state_->selectedPart, 30);
    EXPECT_EQ(graphs_->graphs[0].Spec, before);
    EXPECT_TRUE(graphs_->graphs[0].IsDirty);
    graphs_->setEditPort(nullptr);
}

TEST_F(GraphWindowTest, MouseUpDuringTheMouseDownEndsTheDragAfterIt) {
    OpenFixture();
    state_->settings.DataAreaMouseMove = true;
    ScriptedPort port;
    graphs_->setEditPort(&port);
    port.hitCode = 7;
    port.dragFlag = 1;
    port.rect[0] = 0.25f, port.rect[1] = 0.25f, port.rect[2] = 0.75f, port.rect[3] = 0.75f;
    // The release reaches the window while the mouse-down is still asking the renderer.
    port.duringHit = [&] {
        Picture().UserMouseUp(ui::LeftButton, 0, 150 * ui::TwipsPerPixel, 90 * ui::TwipsPerPixel);
    };
    Picture().UserMouseDown(ui::LeftButton, 0, 100 * ui::TwipsPerPixel, 80 * ui::TwipsPerPixel);
    // The order shows it: the hit and its refresh are complete before the move to (150, 90) and
    // the release. Without the parking the last four calls would not come.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"hit 100 80", "refresh 0", "drag 150 90",
                                                    "refresh 0", "release", "refresh 0"}));
    // 0.25 in thousandths.
    EXPECT_EQ(graphs_->graphs[0].Spec.data.areaStartX, 250);
    EXPECT_FALSE(graphs_->windows[0].pendingMouseUp.set);
    graphs_->setEditPort(nullptr);
}

TEST_F(GraphWindowTest, DoubleClickOpensTheDialogOfTheSelectedPartWhenThereIsOne) {
    OpenFixture();
    ScriptedPort port;
    graphs_->setEditPort(&port);
    std::vector<std::string> opened;
    std::int16_t flags = 0;
    // Stands in for the title dialog: it edits the specification itself and returns the flags that
    // tell showPartDialog what to apply.
    state_->partDialogs["frmTitle"] = [&](ChartexState& state) {
        opened.push_back("frmTitle " + std::to_string(state.dialogPart));
        state.dialogFlags = flags;
        if (flags != 0) graphs_->graphs[0].Spec.titles.title.text = "Changed";
        return flags;
    };
    // Registered although no row expects it. On this time axis its name in `opened` would show
    // that the wrong dialog was picked.
    state_->partDialogs["frmXBLabelSeries"] = [&](ChartexState&) {
        opened.push_back("frmXBLabelSeries");
        return std::int16_t{0};
    };
    state_->partDialogs["frmLegend"] = [&](ChartexState&) {
        opened.push_back("frmLegend");
        return std::int16_t{0};
    };
    state_->partDialogs["frmXBLabelTime"] = [&](ChartexState&) {
        opened.push_back("frmXBLabelTime");
        return std::int16_t{0};
    };
    struct Case {
        const char* name;
        short code;
        std::int16_t flags;
        std::vector<std::string> opened;
        bool dirty;
    };
    // The rows share one graph, and a changed mark would stay for those after it, so the row that
    // changes the title comes last. The first two have flags 2 and still leave the graph
    // unchanged, because no dialog runs to return them.
    const Case cases[] = {
        {"Titles has no dialog", 3, 2, {}, false},
        {"the Y grid has no dialog", 12, 2, {}, false},
        {"the legend's dialog", 2, 0, {"frmLegend"}, false},
        {"closed without a change", 4, 0, {"frmTitle 23"}, false},
        {"time tick labels open the time dialog", 33, 0, {"frmXBLabelTime"}, false},
        {"the title stored", 4, 2, {"frmTitle 23"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        flags = c.flags;
        port.hitCode = c.code;
        // The place does not matter here, since the port answers with the scripted code wherever
        // the press lands.
        Picture().UserMouseDown(ui::LeftButton, 0, 15, 15);
        Picture().UserMouseUp(ui::LeftButton, 0, 15, 15);
        // Raised after the press and release, because doubleClick opens the dialog for the part
        // that the press selected.
        Picture().Raise("DblClick", Picture().events.DblClick);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(graphs_->graphs[0].IsDirty != 0, c.dirty);
    }
    EXPECT_EQ(graphs_->graphs[0].Spec.titles.title.text, "Changed");
    EXPECT_TRUE(canUndo(graphs_->graphs[0].Undo));
    graphs_->setEditPort(nullptr);
}

TEST_F(GraphWindowTest, EditMenuUndoesADragAndTheTreeSelectsParts) {
    OpenFixture();
    state_->settings.DataAreaMouseMove = true;
    ScriptedPort port;
    graphs_->setEditPort(&port);
    port.hitCode = 7;
    port.dragFlag = 1;
    port.rect[0] = 0.1f, port.rect[1] = 0.1f, port.rect[2] = 0.5f, port.rect[3] = 0.5f;
    // The undo must give back exactly this value, whatever the defaults made it.
    const std::int16_t before = graphs_->graphs[0].Spec.data.areaEndX;
    ui::Form& main = *main_->form();
    main.Show();
    // The menu sets its items as it opens, so it is clicked again before each look at Undo and
    // Redo.
    main.Get("mnuEdit").events.Click();
    EXPECT_FALSE(main.Get("mnuEditUndo").enabled()) << "nothing to undo yet";
    Drag(100, 100, 130, 140);
    EXPECT_EQ(graphs_->graphs[0].Spec.data.areaEndX, 500);
    main.Get("mnuEdit").events.Click();
    ASSERT_TRUE(main.Get("mnuEditUndo").enabled());
    EXPECT_FALSE(main.Get("mnuEditRedo").enabled());
    driver_->Click(main.Get("mnuEditUndo"));
    EXPECT_EQ(graphs_->graphs[0].Spec.data.areaEndX, before);
    main.Get("mnuEdit").events.Click();
    EXPECT_TRUE(main.Get("mnuEditRedo").enabled());
    graphs_->setEditPort(nullptr);

    // A click on a node of the window's tree selects its part.
    auto& tree = main.Get<ui::TreeView>("treeParts", graphs_->windows[0].treeIndex);
    ASSERT_TRUE(tree.visible);
    // The node is named by the key that partKey makes from the part number; 24 is the subtitle.
    tree.events.NodeClick(partKey(24));
    EXPECT_EQ(state_->selectedPart, 24);
    EXPECT_EQ(graphs_->windows[0].selPart, 24);
    EXPECT_EQ(MessageBar(), "Graph: " + path_ + ", Part: Subtitle");
}

TEST_F(GraphWindowTest, ZoomSizesThePictureAndAMinimisedWindowDrawsAgainFromItsData) {
    OpenFixture();
    graphs_->setZoom(0, 1.5f);
    // The width at full size is 576 pixels, and 576 * 1.5 = 864; likewise the height of 384
    // becomes 576.
    EXPECT_EQ(Picture().picture.width, 864) << "6 in at 150 %";
    EXPECT_EQ(Picture().picture.height, 576);
    // Cleared by hand, so that a redraw would show by setting it again.
    graphs_->windows[0].IsDrawn = 0;
    graphs_->setZoom(0, 1.5f);
    EXPECT_FALSE(graphs_->windows[0].IsDrawn) << "the same zoom draws nothing again";
    graphs_->setZoom(0, 1.0f);
    EXPECT_EQ(Picture().picture.width, 576);

    ui::Form& window = *graphs_->windows[0].Window;
    const GraHandle data = graphs_->graphs[0].DataHandle;
    window.SetWindowState(ui::WindowMinimized);
    EXPECT_EQ(graphs_->windows[0].ViewHandle, 0u);
    // Minimising gives up the view but keeps the data handle. The same handle after the window is
    // restored shows that the graph was drawn from data already held.
    EXPECT_EQ(graphs_->graphs[0].DataHandle, data);
    window.SetWindowState(ui::WindowNormal);
    EXPECT_NE(graphs_->windows[0].ViewHandle, 0u);
    EXPECT_TRUE(graphs_->windows[0].IsDrawn);
    EXPECT_EQ(graphs_->graphs[0].DataHandle, data) << "the engine is not asked again";
    EXPECT_EQ(state_->settings.GraphWindowState, ui::WindowNormal)
        << "new windows take the last state";
}

TEST_F(GraphWindowTest, ScrollBarsMoveThePictureByItsSize) {
    OpenFixture();
    ui::Form& window = *graphs_->windows[0].Window;
    ui::PictureBox& picture = Picture();
    // The bars move the picture from where it stood at first, so its starting place is noted
    // before they are used.
    const int left = picture.left, top = picture.top;
    window.Get<ui::ScrollBar>("hscHoriz").SetValue(32767);
    // At its highest value the bar has moved the picture by its full width, right out of view.
    EXPECT_EQ(picture.left, left - picture.width);
    window.Get<ui::ScrollBar>("vscVert").SetValue(16384);
    // 16384 / 32767 is just over a half, so the rounded shift may differ from height / 2 by one.
    EXPECT_NEAR(picture.top, top - picture.height / 2, 1);
    window.Get<ui::ScrollBar>("hscHoriz").SetValue(0);
    // Back at 0 the picture is exactly where it began, because the shift is taken from the origin
    // and not added to the last position.
    EXPECT_EQ(picture.left, left);
    // The bars follow the window's right and bottom edges.
    window.Resize(9000, 7000);
    EXPECT_EQ(window.Get("vscVert").left, 9000 - 240);
    EXPECT_EQ(window.Get("hscHoriz").top, 7000 - 240);
    // The corner keeps a distance of 230 from the right edge, 10 less than the vertical bar's 240.
    EXPECT_EQ(window.Get("picCorner").left, 9000 - 230);
    // The picture scrolls inside an area that ends where the bars begin.
    const ui::Control& area = window.Get(GraphAreaName);
    EXPECT_EQ(picture.container(), &area);
    // The area's right edge and the bar's left edge must meet, or the picture would show beneath
    // the bar or leave a gap.
    EXPECT_EQ(area.left + area.width, window.Get("vscVert").left);
    EXPECT_EQ(area.top + area.height, window.Get("hscHoriz").top);
}

TEST_F(GraphWindowTest, EachWindowKeepsItsOwnSelection) {
    OpenFixture();
    const std::string second = (folder_ / "second.gra").string();
    // A second path with the same content, so the two windows differ in file name and selection
    // alone.
    fs::copy_file(path_, second);
    graphs_->openGraphFile(second);
    ASSERT_EQ(graphs_->windows.size(), 2u);
    graphs_->activateWindow(0);
    // Called without indexes, as a title belongs to no group or frill.
    graphs_->selectContext(23);
    graphs_->activateWindow(1);
    // Part 0, the graph itself, is what a newly opened window has selected; the title chosen in
    // the other window must not carry over.
    EXPECT_EQ(state_->selectedPart, 0);
    EXPECT_EQ(MessageBar(), "Graph: " + second);
    graphs_->activateWindow(0);
    EXPECT_EQ(state_->selectedPart, 23);
    EXPECT_EQ(MessageBar(), "Graph: " + path_ + ", Part: Main Title");
    EXPECT_EQ(main_->active_tree(), graphs_->windows[0].treeIndex);
    ASSERT_TRUE(graphs_->closeWindow(0));
    EXPECT_EQ(MessageBar(), "Graph: " + second) << "the remaining window is current";
    // Index 0 again: after the first close the remaining window has moved to the front of the
    // list.
    ASSERT_TRUE(graphs_->closeWindow(0));
    EXPECT_EQ(MessageBar(), "(hidden)");
}

}  // namespace
}  // namespace quorin::chart
