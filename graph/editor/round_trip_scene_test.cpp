// What each frill, tick, label and grid dialog stores, saved as a graph file, read back by the
// editor and by the renderer's graRead and drawn: the renderer's scene shows the frills at
// their places and the axes with their ticks, labels and grids. Positions are checked in
// data-area units, worked out by hand from the graph: sixteen years from 1980 on the bottom X
// axis, 5844 days in four blocks of four years with one leap day each (so 1984 starts a
// quarter of the way along it), the left Y axis fixed from 0 to 100, and heights in units of
// the data area's aspect (the height of its left border).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graph/editor/chart_scenarios.h"
#include "graph/editor/chart_test_util.h"
#include "graph/editor/frill_scenarios.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/draw/gra_scene_test_util.h"
#include "graph/renderer/frame/gra_handles.h"
#include "platform/gfx/kit.h"

namespace quorin::chart {
namespace {

using gfx::kit::TheKit;
using graph::Key;
using graph::kNoKey;
using scenarios::DriverPlayer;
using scenarios::GraphOnScreen;

// The drawn scene of an open graph's page.
class Scene {
  public:
    explicit Scene(const OpenGraphType& graph) {
        if (const graph::GraPage* page = graph::TheHandles().Pages.Find(graph.PageHandle))
            root_ = page->ContentKey;
    }
    // The first segment below the page (depth first) whose own name is `name`.
    Key Find(const std::string& name) const { return FindBelow(root_, name); }
    Key Find(Key under, const std::string& name) const { return FindBelow(under, name); }
    // Every item of that kind in the segment and below it, each as its numbers.
    static std::vector<std::vector<double>> Items(Key segment, const std::string& kind) {
        return graph::SceneItems(segment, kind);
    }
    // The texts of every text item at or below the segment, in scene order.
    static std::vector<std::string> Texts(Key segment) {
        std::vector<std::string> texts;
        graph::SceneItems(segment, "text", &texts);
        return texts;
    }
    // An attribute's value as the segment draws with it (inherited ones included).
    static std::string Net(Key segment, const std::string& attribute) {
        std::istringstream in(TheKit().Dump(segment, true));
        std::string line;
        const std::string head = "  " + attribute + ": ";
        while (std::getline(in, line)) {
            if (line.rfind(head, 0) == 0) return line.substr(head.size());
            if (line.rfind("segment ", 0) == 0 && line != "segment " + TheKit().FullName(segment))
                break;
        }
        return "";
    }
    // The data area's height in its own units: the length of its left border.
    double Aspect() const {
        const auto border = Items(Find("axisyleftborder"), "line");
        return border.empty() ? 0 : border[0][1];
    }

  private:
    static Key FindBelow(Key under, const std::string& name) {
        const auto* s = TheKit().FindSegment(under);
        if (s == nullptr) return kNoKey;
        if (s->name == name) return under;
        for (const Key child : s->children)
            if (const Key k = FindBelow(child, name); k != kNoKey) return k;
        return kNoKey;
    }
    Key root_ = kNoKey;
};

// The ticks across the left axis line (level lines with an end on it), as fractions of its
// height.
std::vector<double> LeftTicks(const Scene& scene) {
    std::vector<double> at;
    const double aspect = scene.Aspect();
    for (const auto& line : Scene::Items(scene.Find("axis"), "line"))
        if (line[1] == line[4] && (line[0] == 0 || line[3] == 0) && line[0] != line[3])
            at.push_back(line[1] / aspect);
    return at;
}

// Types a corner of a frill placed on the data area: a year and a value.
void TypeCorner(ui::Form& dialog, bool start, const char* year, const char* value) {
    dialog.Get<ui::TextBox>(start ? "txtSXDate" : "txtEXDate").SetText(year);
    dialog.Get<ui::TextBox>(start ? "txtSYValue" : "txtEYValue").SetText(value);
}

struct RoundTripCase {
    const char* name;
    const char* part;  // by name
    const char* form;
    std::function<void(ui::UiDriver&, ui::Form&)> edit;  // must close the dialog with OK
    std::function<void(const GraphSpecType&)> stored;
    std::function<void(const Scene&)> drawn;
};

constexpr double kNear = 1e-4;

using RoundTripSceneTest = testing::ProgramTest;

TEST_F(RoundTripSceneTest, EachDialogsResultIsDrawnWhereItWasPut) {
    const auto choose = [](ui::Control& list, int index) {
        static_cast<ui::ListBox&>(list).SetListIndex(index);
    };
    const RoundTripCase cases[] = {
        {"a circle from 1984 at 75 to 1988 at 25", "Circle", CircleFrillFormName,
         [](ui::UiDriver& d, ui::Form& dialog) {
             d.Click(dialog.Get("btnInsert"));
             d.Click(dialog.Get("pnlTab", 3));
             TypeCorner(dialog, true, "1984", "75");
             TypeCorner(dialog, false, "1988", "25");
             d.Click(dialog.Get("btnOK"));
         },
         [](const GraphSpecType& spec) {
             ASSERT_EQ(spec.frills.circleCount, 1);
             EXPECT_EQ(spec.frills.circles[0].placement, 0);
             EXPECT_EQ(spec.frills.circles[0].edgePattern, 1);
         },
         [](const Scene& scene) {
             const double a = scene.Aspect();
             const Key oval = scene.Find("frilloval_0");
             ASSERT_NE(oval, kNoKey);
             const auto e = Scene::Items(oval, "ellipse");
             ASSERT_EQ(e.size(), 1u);
             // Centre (0.375, 0.5), semi-axes 0.125 across and a quarter of the height.
             EXPECT_NEAR(e[0][0], 0.375, kNear);
             EXPECT_NEAR(e[0][1], 0.5 * a, kNear);
             EXPECT_NEAR(e[0][3] - e[0][0], 0.125, kNear);
             EXPECT_NEAR(e[0][7] - e[0][1], 0.25 * a, kNear);
             EXPECT_NE(Scene::Net(oval, "visibility").find("edges = on"), std::string::npos)
                 << "a new circle shows its edge: " << Scene::Net(oval, "visibility");
         }},
        {"a line from 1984 at 20 to 1992 at 80", "Line", LineFrillFormName,
         [](ui::UiDriver& d, ui::Form& dialog) {
             d.Click(dialog.Get("btnInsert"));
             d.Choose(dialog.Get("tabProperties"), 1);
             TypeCorner(dialog, true, "1984", "20");
             TypeCorner(dialog, false, "1992", "80");
             d.Click(dialog.Get("btnOK"));
         },
         [](const GraphSpecType& spec) { ASSERT_EQ(spec.frills.lineCount, 1); },
         [](const Scene& scene) {
             const double a = scene.Aspect();
             const auto l = Scene::Items(scene.Find("frillline_0"), "line");
             ASSERT_EQ(l.size(), 1u);
             EXPECT_NEAR(l[0][0], 0.25, kNear);
             EXPECT_NEAR(l[0][1], 0.2 * a, kNear);
             EXPECT_NEAR(l[0][3], 0.75, kNear);
             EXPECT_NEAR(l[0][4], 0.8 * a, kNear);
         }},
        {"a message typed", "Message", TextFrillFormName,
         [](ui::UiDriver& d, ui::Form& dialog) {
             d.Click(dialog.Get("btnInsert"));
             static_cast<ui::TextBox&>(dialog.Get("txtCaption")).SetText("Peak output");
             d.Click(dialog.Get("btnOK"));
         },
         [](const GraphSpecType& spec) { ASSERT_EQ(spec.frills.messageCount, 1); },
         [](const Scene& scene) {
             EXPECT_EQ(Scene::Texts(scene.Find("frillmessage_0")),
                       std::vector<std::string>{"Peak output"});
         }},
        {"left Y ticks at 25, 50 and 75", "Left Y Tick Marks", YTickFormName,
         [](ui::UiDriver& d, ui::Form& dialog) {
             d.Choose(dialog.Get("tabProperties"), 2);
             for (const char* value : {"25", "50", "75"}) {
                 static_cast<ui::TextBox&>(dialog.Get("txtValue")).SetText(value);
                 d.Click(dialog.Get("btnNextValue"));
             }
             d.Click(dialog.Get("btnOK"));
         },
         [](const GraphSpecType& spec) { EXPECT_EQ(spec.axes.yAxes.left.userTickCount, 3); },
         [](const Scene& scene) {
             const std::vector<double> ticks = LeftTicks(scene);
             ASSERT_EQ(ticks.size(), 3u);
             for (std::size_t k = 0; k < 3; ++k)
                 EXPECT_NEAR(ticks[k], 0.25 * static_cast<double>(k + 1), kNear) << k;
             EXPECT_EQ(Scene::Texts(scene.Find("axisyleftlabel")),
                       (std::vector<std::string>{"25", "50", "75"}));
         }},
        {"a dotted left Y grid", "Left Y Grid", GridXYFormName,
         [&](ui::UiDriver& d, ui::Form& dialog) {
             choose(dialog.Get("cboEdgePattern"), 3);  // after "Same as All Grids": dotted
             d.Click(dialog.Get("btnOK"));
         },
         [](const GraphSpecType& spec) {
             EXPECT_NE(spec.data.leftYGrid.drawn, 0);
             EXPECT_EQ(spec.data.leftYGrid.pattern, (OptionalIntType{-1, 2}));
         },
         [](const Scene& scene) {
             const Key grid = scene.Find("gridyleft");
             ASSERT_NE(grid, kNoKey);
             EXPECT_NE(Scene::Net(grid, "line pattern").find("...."), std::string::npos)
                 << Scene::Net(grid, "line pattern");
             // A line at each left tick but the axis start: 20, 40, 60, 80 and 100.
             const auto lines = Scene::Items(grid, "line");
             ASSERT_EQ(lines.size(), 5u);
             for (std::size_t k = 0; k < 5; ++k) {
                 EXPECT_NEAR(lines[k][1], 0.2 * static_cast<double>(k + 1) * scene.Aspect(), kNear)
                     << k;
                 EXPECT_EQ(lines[k][0], 0);
                 EXPECT_EQ(lines[k][3], 1);
             }
         }},
        {"the X grid, dashed as all grids are", "X Grid", GridXYFormName,
         [](ui::UiDriver& d, ui::Form& dialog) {
             d.Click(dialog.Get("chkDraw"));
             d.Click(dialog.Get("btnOK"));
         },
         [](const GraphSpecType& spec) {
             EXPECT_NE(spec.data.xGrid.drawn, 0);
             EXPECT_EQ(spec.data.xGrid.pattern.present, False);
         },
         [](const Scene& scene) {
             const Key grid = scene.Find("gridxbottom");
             ASSERT_NE(grid, kNoKey);
             EXPECT_NE(Scene::Net(grid, "line pattern").find("- -"), std::string::npos)
                 << Scene::Net(grid, "line pattern");
             // A line at the start of each year after the first, from the top to the bottom.
             const auto lines = Scene::Items(grid, "line");
             ASSERT_EQ(lines.size(), 15u);
             EXPECT_NEAR(lines[0][0], 366.0 / 5844, kNear);
             EXPECT_NEAR(lines[3][0], 0.25, kNear);
             EXPECT_NEAR(lines[1][1], scene.Aspect(), kNear);
             EXPECT_NEAR(lines[1][4], 0, kNear);
         }},
        {"bottom X labels as four-digit years", "Bottom X Tick Labels", XBLabelTimeFormName,
         [](ui::UiDriver& d, ui::Form& dialog) {
             static_cast<ui::ComboBox&>(dialog.Get("cboDateFormat")).SetText("y:4");
             d.Click(dialog.Get("btnOK"));
         },
         [](const GraphSpecType& spec) { EXPECT_EQ(spec.axes.xAxis.dateFormat, "y:4"); },
         [](const Scene& scene) {
             const std::vector<std::string> labels = Scene::Texts(scene.Find("axisxbottomlabel"));
             ASSERT_FALSE(labels.empty());
             EXPECT_EQ(labels.front(), "1980");
             EXPECT_EQ(labels.back(), "1995");
         }},
    };

    DriverPlayer player(*driver_);
    GraphOnScreen screen;
    screen.Start(player, scenarios::GdpSeries);
    ASSERT_FALSE(HasFatalFailure());
    screen.program.state.settings.Circles = true;
    // One case: its graph opened, the dialog played, the graph saved and closed, then opened
    // again from the saved file (read by the editor, handed to graRead) and drawn.
    const auto play = [&](const RoundTripCase& c, const std::string& file) {
        screen.OpenGraph(file, [](GraphSpecType& spec) {
            spec.axes.yAxes.left.start = {True, 0};
            spec.axes.yAxes.left.end = {True, 100};
            spec.data.allGrids.pattern = 1;  // dashed
        });
        ASSERT_EQ(screen.graphs->windows.size(), 1u);
        const int part = GraphOnScreen::PartNamed(c.part);
        ASSERT_GE(part, 0);
        driver_->OnModal(c.form, [&](ui::Form& dialog) { c.edit(*driver_, dialog); });
        screen.OpenPart(part);
        c.stored(screen.Graph().Spec);
        ASSERT_TRUE(screen.graphs->saveGraph(0));
        ASSERT_TRUE(screen.graphs->closeWindow(0));
        screen.graphs->openGraphFile(screen.path);
        ASSERT_EQ(screen.graphs->windows.size(), 1u);
        c.stored(screen.Graph().Spec);
        c.drawn(Scene(screen.Graph()));
    };
    int n = 0;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        play(c, "ROUND" + std::to_string(++n) + ".gra");
        while (!screen.graphs->windows.empty())
            ASSERT_TRUE(screen.graphs->closeWindow(0));
    }
    EXPECT_EQ(player.boxes_shown(), 0);
}

}  // namespace
}  // namespace quorin::chart
