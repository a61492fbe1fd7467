// A time graph drawn from a specification and its data through the whole value road: the
// result codes of axis errors, every group of a 20-group graph in its segment, the locator's
// answers and a picture of lines and bars on two axes (test_pictures/render_area.png).
#include "graph/renderer/draw/gra_render_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/device/gra_text.h"
#include "graph/renderer/draw/gra_legend.h"
#include "graph/renderer/draw/gra_line_plot.h"
#include "graph/renderer/draw/gra_page_draw.h"
#include "graph/renderer/draw/gra_scene_test_util.h"
#include "graph/renderer/layout/gra_locator.h"
#include "platform/gfx/image.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/surface.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheDevices;
using gfx::kit::TheKit;

// Every segment below `root` (itself included) whose name starts with `prefix`.
std::vector<Key> Below(Key root, const std::string& prefix) {
    std::vector<Key> found;
    const auto* s = TheKit().FindSegment(root);
    if (!s) return found;
    if (s->name.rfind(prefix, 0) == 0) found.push_back(root);
    for (const Key child : s->children)
        for (const Key k : Below(child, prefix))
            found.push_back(k);
    return found;
}

class RenderAreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShutDownKit();
        StartKit();
        session_ = std::make_unique<GraSession>();
        page_ = std::make_unique<GraPage>(*session_);
        annual_ = GraFrequency::FromCode(100);
        data_.Frequency = annual_;
        data_.StartPosition = GraPeriod::OfDate(annual_, GraDate{2000, 1, 1}, 0);
        data_.EndPosition = GraPeriod::OfDate(annual_, GraDate{2011, 1, 1}, 0);
        lines_ = &spec_.GroupDefinitions.Lookup("lines");
        lines_->PlotKind = 3;  // connected
        for (int k = 0; k < 3; ++k)
            lines_->AddPlotStyle();
        lines_->PlotStyles[0]->Line.Colour.Set(0x0000C0);
        lines_->PlotStyles[1]->Line.Colour.Set(0x008000);
        lines_->PlotStyles[0]->Line.Weight.Set(2);
        bars_ = &spec_.GroupDefinitions.Lookup("bars");
        bars_->Lines = 0;
        bars_->BarGap = 0.3;
        for (int k = 0; k < 3; ++k)
            bars_->AddPlotStyle();
        bars_->PlotStyles[0]->Face.Colour.Set(0xC08040);
        bars_->PlotStyles[1]->Face.Colour.Set(0x4080C0);
        spec_.Background.Face.Colour.Set(0xF4F4F4);
    }
    void TearDown() override {
        page_.reset();
        session_.reset();
        ShutDownKit();
    }
    void AddSeries(const char* expression, double base, double swing) {
        auto r = std::make_unique<GraRequirement>();
        r->Expression = expression;
        std::vector<double> v;
        for (int i = 0; i < 12; ++i)
            v.push_back(base + swing * std::sin(i * 0.7));
        r->Series.Set(100, static_cast<std::int32_t>(data_.StartPosition.Number()), 12, v.data());
        data_.Requirements.push_back(std::move(r));
    }
    GroupSpec& AddGroup(const char* definition, std::vector<const char*> plots) {
        GroupSpec& group =
            spec_.DataArea.InsertNewGroup(static_cast<int>(spec_.DataArea.Groups.size()));
        group.Definition = definition;
        for (const char* expression : plots)
            group.InsertNewPlot(static_cast<int>(group.Plots.size())).Expression = expression;
        return group;
    }
    std::unique_ptr<GraSession> session_;
    std::unique_ptr<GraPage> page_;
    GraFrequency annual_;
    GraSpec spec_;
    GraData data_;
    GroupDefinition* lines_ = nullptr;
    GroupDefinition* bars_ = nullptr;
};

TEST_F(RenderAreaTest, AxisErrorsComeBackWithTheirCodes) {
    AddSeries("NEG", -50, 10);
    AddGroup("lines", {"NEG"});
    EXPECT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    spec_.Axes.YLeft.Scale.Set(1);
    EXPECT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 16);
    spec_.Axes.YLeft.Scale.Set(0);
    spec_.DataArea.Groups[0]->Plots[0]->Expression = "NODATA";
    EXPECT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 17);
    AddSeries("POS", 50, 10);
    spec_.DataArea.Groups[0]->Plots[0]->Expression = "POS";
    spec_.Axes.YLeft.Scale.Set(1);
    spec_.Axes.YLeft.LowExplicit.Set(1);
    spec_.Axes.YLeft.Low.Set(-1);
    EXPECT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 18);
    spec_.Axes.YLeft.Scale.Set(0);
    spec_.Axes.YLeft.HighExplicit.Set(1);
    spec_.Axes.YLeft.High.Set(-1);
    EXPECT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 19);
}

TEST_F(RenderAreaTest, TwentyGroupsAreEachDrawn) {
    AddSeries("A", 10, 5);
    for (int i = 0; i < 20; ++i)
        AddGroup(i % 2 ? "lines" : "bars", {"A"});
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const Key area = TheKit().Find(GraSegment(page_->ContentKey).FullName() + "/graph/dataarea");
    ASSERT_NE(area, kNoKey);
    for (int i = 0; i < 20; ++i) {
        const std::string plot = TheKit().FullName(area) + "/group_" + std::to_string(i) +
                                 "/groupplot/plot_" + std::to_string(i) + "_0";
        const Key key = TheKit().Find(plot);
        ASSERT_NE(key, kNoKey) << plot;
        EXPECT_FALSE(TheKit().FindSegment(key)->items.empty()) << plot;
    }
    // Drawing again starts afresh: each group is there once.
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const Key again = TheKit().Find(GraSegment(page_->ContentKey).FullName() + "/graph/dataarea");
    ASSERT_NE(again, kNoKey);
    int groups = 0;
    for (const Key child : TheKit().FindSegment(again)->children)
        if (TheKit().FindSegment(child)->name.rfind("group_", 0) == 0) ++groups;
    EXPECT_EQ(groups, 20);
}

TEST_F(RenderAreaTest, XYGraphsRunAcrossTheirXSeries) {
    AddSeries("Y", 50, 20);
    AddSeries("X", 100, 80);  // 20 to 180
    AddGroup("lines", {"Y"});
    spec_.DataArea.XY = 1;
    spec_.DataArea.XSeries = "X";
    GraLocator locator;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 0);
    EXPECT_EQ(locator.AxisKind(), 1);
    const Key plot = TheKit().Find(GraSegment(page_->ContentKey).FullName() +
                                   "/graph/dataarea/group_0/groupplot/plot_0_0");
    ASSERT_NE(plot, kNoKey);
    EXPECT_FALSE(TheKit().FindSegment(plot)->items.empty());
    // The X values spread over the data area: the leftmost point lies near its left edge.
    const std::string dump = TheKit().Dump(plot);
    EXPECT_NE(dump.find("polyline:"), std::string::npos) << dump;
    // An X series the engine did not give leaves the X axis with only missing data.
    spec_.DataArea.XSeries = "NOX";
    EXPECT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 17);
}

// Twelve years from 2000 on the all-days calendar: 4,383 days, the first year 366 of them.
constexpr double kDays = 4383;

TEST_F(RenderAreaTest, BarGroupsShareOneClusterOfThePeriod) {
    AddSeries("U", 5, 2);
    AddSeries("V", 3, 1);
    AddSeries("W", 4, 1);
    AddSeries("Z", 6, 1);
    bars_->BarGap = 0.2;
    AddGroup("bars", {"U", "V"});
    AddGroup("bars", {"W", "Z"});
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const std::string area = GraSegment(page_->ContentKey).FullName() + "/graph/dataarea";
    // Four slots share the year: each bar is 0.2 of it, the second group two bars in.
    const double bar = 366 / kDays * 0.8 / 4;
    const struct {
        const char* plot;
        double left;
    } cases[] = {{"/group_0/groupplot/plot_0_0", 0},
                 {"/group_0/groupplot/plot_0_1", bar},
                 {"/group_1/groupplot/plot_1_0", 2 * bar},
                 {"/group_1/groupplot/plot_1_1", 3 * bar}};
    for (const auto& c : cases) {
        const auto bars = SceneItems(TheKit().Find(area + c.plot), "polygon");
        ASSERT_EQ(bars.size(), 12u) << c.plot;
        ASSERT_GE(bars[0].size(), 12u);
        EXPECT_NEAR(bars[0][0], c.left, 1e-6) << c.plot;
        EXPECT_NEAR(bars[0][3] - bars[0][0], bar, 1e-6) << c.plot;
    }
    // Between the ticks the cluster stands in the middle of its year: the gap split on both sides.
    spec_.Axes.XBottom.Time.Placement.Set(2);
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    for (const auto& c : cases) {
        const auto bars = SceneItems(TheKit().Find(area + c.plot), "polygon");
        ASSERT_EQ(bars.size(), 12u) << c.plot;
        EXPECT_NEAR(bars[0][0], c.left + 366 / kDays * 0.2 / 2, 1e-6) << c.plot;
    }
}

TEST_F(RenderAreaTest, ValueNotesStandAtTheirPointsWithTheirAffixes) {
    ASSERT_TRUE(TheDevices().RegisterWindow(7602, 576, 384, [](const auto&, int, int) {}));
    {
        GraView view(*session_, *page_, 7602, false);
        ASSERT_TRUE(page_->Attach(view));
        AddSeries("A", 10, 5);
        AddGroup("lines", {"A"});
        PlotStyle& style = *lines_->PlotStyles[0];
        style.NoteDrawn.Set(1);
        style.NoteDecimals.Set(1);
        style.NotePrefix.Set("$");
        style.NoteAffixFirst.Set(1);
        style.NoteAbove.Set(1);
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const Key notes = TheKit().Find(GraSegment(page_->ContentKey).FullName() +
                                        "/graph/dataarea/group_0/groupannotation/annotation_0_0");
        ASSERT_NE(notes, kNoKey);
        std::vector<std::string> texts;
        std::vector<std::vector<double>> at;
        for (const Key note : Below(notes, "note"))
            for (const auto& item : SceneItems(Below(note, "0").front(), "text", &texts))
                at.push_back(item);
        ASSERT_EQ(texts.size(), 12u);
        EXPECT_EQ(texts[0], "$10.0");  // only the first note carries the affixes
        EXPECT_EQ(texts[1], std::to_string(10 + 5 * std::sin(0.7)).substr(0, 4));
        // Each note is centred on its point, above it (its text's top above the note's gap).
        const auto points = SceneItems(TheKit().Find(GraSegment(page_->ContentKey).FullName() +
                                                     "/graph/dataarea/group_0/groupplot/plot_0_0"),
                                       "polyline");
        ASSERT_EQ(points.size(), 1u);
        for (std::size_t k = 0; k < 12; ++k) {
            EXPECT_NEAR(at[k][0], points[0][3 * k], 1e-6) << k;
            EXPECT_GT(at[k][1], points[0][3 * k + 1] + 0.01) << k;
        }
        page_->Detach(view);
    }
    TheDevices().Unregister(7602);
}

TEST_F(RenderAreaTest, ShadingModesFillToTheirBoundaries) {
    // A swings around 10 and B mirrors it: they cross where A crosses 10.
    AddSeries("A", 10, 5);
    AddSeries("B", 10, -5);
    AddGroup("lines", {"A", "B"});
    spec_.Crossing.LeftValue = 10;
    spec_.DataArea.Shading = 1;
    spec_.DataArea.SecondGroup = 0;
    spec_.DataArea.SecondPlot = 1;
    const struct {
        ShadingMode mode;
        std::size_t polygons;
    } cases[] = {
        {ShadingMode::DownToXBottom, 1},  {ShadingMode::UpToXTop, 1},
        {ShadingMode::DownToCrossing, 2}, {ShadingMode::UpToCrossing, 1},
        {ShadingMode::ToCrossing, 3},     {ShadingMode::ToPlot, 3},
    };
    for (const auto& c : cases) {
        spec_.DataArea.ShadingMode = static_cast<std::int32_t>(c.mode);
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const Key shading = TheKit().Find(GraSegment(page_->ContentKey).FullName() +
                                          "/graph/dataarea/group_0/groupplot/plot_0_0/shading");
        ASSERT_NE(shading, kNoKey);
        const auto polygons = SceneItems(shading, "polygon");
        ASSERT_EQ(polygons.size(), c.polygons) << static_cast<int>(c.mode) << "\n"
                                               << TheKit().Dump(shading);
        if (c.mode != ShadingMode::ToCrossing && c.mode != ShadingMode::ToPlot) continue;
        // The first piece ends where the curves (and A and the crossing line) meet: between the
        // fifth and sixth points, where 5 sin(0.7 i) passes 0.
        const auto line = SceneItems(TheKit().Find(GraSegment(page_->ContentKey).FullName() +
                                                   "/graph/dataarea/group_0/groupplot/plot_0_0"),
                                     "polyline");
        ASSERT_EQ(line.size(), 1u);
        const double x4 = line[0][12], x5 = line[0][15];
        const double s4 = std::sin(2.8), s5 = std::sin(3.5);
        const double meet = x4 + s4 / (s4 - s5) * (x5 - x4);
        double right = 0;
        for (std::size_t k = 0; k < polygons[0].size(); k += 3)
            right = std::max(right, polygons[0][k]);
        EXPECT_NEAR(right, meet, 1e-6) << static_cast<int>(c.mode);
    }
}

TEST_F(RenderAreaTest, TitlesTakeTheirRoomAndStandByTheirJustification) {
    ASSERT_TRUE(TheDevices().RegisterWindow(7603, 576, 384, [](const auto&, int, int) {}));
    {
        GraView view(*session_, *page_, 7603, false);
        ASSERT_TRUE(page_->Attach(view));
        AddSeries("A", 10, 5);
        AddGroup("lines", {"A"});
        // Without labels the data area stands in the middle of the graph.
        spec_.Axes.Axis.Label.Shown.First.On = 0;
        const std::string graph = GraSegment(page_->ContentKey).FullName() + "/graph";
        const auto top = [&] {
            const auto back = SceneItems(TheKit().Find(graph + "/dataarea/background"), "polygon");
            return back.empty() ? 0.0 : back[0][7];
        };
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const double untitled = top();
        spec_.Titles.Main.Text = "Sales";
        spec_.Titles.Footnote.Text = "Source: survey";
        spec_.Titles.Footnote.Justification.Set(2);
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const double titled = top();
        EXPECT_LT(titled, untitled);  // the data area gave room to the two titles
        const auto main = SceneItems(TheKit().Find(graph + "/title/titlemain/0"), "text");
        const auto foot = SceneItems(TheKit().Find(graph + "/title/titlefootnote/0"), "text");
        ASSERT_EQ(main.size(), 1u);
        ASSERT_EQ(foot.size(), 1u);
        EXPECT_NEAR(main[0][0], 0.5, 1e-6);  // centred on the graph, which the data area centres
        EXPECT_GT(main[0][1], titled);
        EXPECT_GT(foot[0][0], 1);  // right-justified: it ends at the graph's right edge
        EXPECT_LT(foot[0][1], 0);
        page_->Detach(view);
    }
    TheDevices().Unregister(7603);
}

TEST_F(RenderAreaTest, PlacedEdgesReachTheLocator) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    spec_.Background.Left = {1, 0.2f};
    spec_.Background.Right = {1, 0.9f};
    spec_.Background.Top = {1, 0.1f};
    spec_.Background.Bottom = {1, 0.8f};
    GraLocator locator;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 0);
    // The placed edges are the data area's: its corners give the range's ends and the scale's.
    const GraDataLocation low = locator.LocateData(0.2, 0.8);
    EXPECT_EQ(low.Period1, 2000);
    EXPECT_EQ(low.Period2, 1);
    EXPECT_EQ(low.Period3, 1);
    const GraDataLocation high = locator.LocateData(0.9, 0.1);
    EXPECT_EQ(high.Period1, 2011);
    EXPECT_EQ(high.Period2, 12);
    EXPECT_EQ(high.Period3, 31);
    EXPECT_LT(low.VerticalValue, 5.01);
    EXPECT_GT(high.VerticalValue, 14.99);
    EXPECT_FLOAT_EQ(locator.LocateData(0.5, 0.45).VerticalValue,
                    (low.VerticalValue + high.VerticalValue) / 2);
}

TEST_F(RenderAreaTest, LinesAndBarsOnTwoAxesWithTheLocator) {
    AddSeries("GDP", 60, 30);
    AddSeries("CPI", 40, 20);
    AddSeries("U", 5, 2);
    AddSeries("V", 3, 1);
    AddGroup("lines", {"GDP", "CPI"});
    AddGroup("bars", {"U", "V"}).LeftY = 0;
    spec_.Crossing.LeftValue = 50;
    spec_.Crossing.Shown.First.On = 1;

    ASSERT_TRUE(TheDevices().RegisterWindow(7600, 576, 384, [](const auto&, int, int) {}));
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(TheDevices().RegisterWindow(
        7601, 576, 384, [&](const std::vector<std::uint8_t>& rgb, int w, int h) {
            pixels = rgb;
            width = w;
            height = h;
        }));
    GraLocator locator;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 0);
    {
        GraView view(*session_, *page_, 7601, false);
        view.Refresh(true);
    }
    TheDevices().Unregister(7600);
    TheDevices().Unregister(7601);
    ASSERT_EQ(width, 576);

    // The left edge is 1 January 2000; the middle of the data area the middle of the range.
    const GraDataLocation at = locator.LocateData(0.5, 0.5);
    EXPECT_EQ(at.Kind, 0);
    EXPECT_EQ(at.Period1, 2005);
    std::string error;
    std::filesystem::create_directories(QUORIN_GRAPH_OUTPUT);
    auto out = gfx::OpenFrame(width, height, error);
    const auto image = gfx::Image::FromRgb(pixels, width, height);
    ASSERT_TRUE(out && image) << error;
    out->GetCanvas().DrawImage(*image,
                               {0, 0, static_cast<double>(width), static_cast<double>(height)});
    EXPECT_TRUE(out->WritePng(std::string(QUORIN_GRAPH_OUTPUT) + "/render_area.png"));
}

// The labels, grids and borders of a graph shown in a window, so that texts are measured.
class AxisDrawingTest : public RenderAreaTest {
  protected:
    void SetUp() override {
        RenderAreaTest::SetUp();
        ASSERT_TRUE(TheDevices().RegisterWindow(7610, 576, 384, [](const auto&, int, int) {}));
        view_ = std::make_unique<GraView>(*session_, *page_, 7610, false);
        ASSERT_TRUE(page_->Attach(*view_));
    }
    void TearDown() override {
        page_->Detach(*view_);
        view_.reset();
        TheDevices().Unregister(7610);
        RenderAreaTest::TearDown();
    }
    std::string Graph() const { return GraSegment(page_->ContentKey).FullName() + "/graph"; }
    // Each label of an element: its text and the position of its first line.
    struct Label {
        std::string Text;
        double X = 0, Y = 0;
    };
    std::vector<Label> Labels(const std::string& element) const {
        std::vector<Label> out;
        const Key row = TheKit().Find(Graph() + "/" + element);
        if (row == kNoKey) return out;
        for (std::size_t k = 0;; ++k) {
            const Key label = TheKit().Find(TheKit().FullName(row) + "/label" + std::to_string(k));
            if (label == kNoKey) break;
            Label l;
            const Key line = TheKit().Find(TheKit().FullName(label) + "/0");
            std::vector<std::string> texts;
            const auto items = line == kNoKey ? std::vector<std::vector<double>>{}
                                              : SceneItems(line, "text", &texts);
            if (!items.empty()) {
                l.Text = texts[0];
                l.X = items[0][0];
                l.Y = items[0][1];
            }
            out.push_back(l);
        }
        return out;
    }
    std::unique_ptr<GraView> view_;
};

TEST_F(AxisDrawingTest, ValueAndPeriodLabelsStandByTheirTicks) {
    AddSeries("A", 10, 5);  // 5 to 15: ticks 4, 6, ... 16
    AddGroup("lines", {"A"});
    spec_.Axes.Axis.Label.Shown.First.On = 0;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    EXPECT_TRUE(Labels("axisyleftlabel").empty());
    EXPECT_TRUE(Labels("axisxbottomlabel").empty());
    spec_.Axes.Axis.Label.Shown.First.On = 1;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);

    const std::vector<Label> left = Labels("axisyleftlabel");
    ASSERT_GE(left.size(), 3u);
    // In order up the axis, ending left of it, their texts the tick values.
    for (std::size_t k = 0; k < left.size(); ++k) {
        EXPECT_LT(left[k].X, 0) << k;
        if (k > 0) {
            EXPECT_GT(left[k].Y, left[k - 1].Y) << k;
        }
    }
    // Evenly spaced ticks: the labels' steps are equal.
    EXPECT_NEAR(left[2].Y - left[1].Y, left[1].Y - left[0].Y, 1e-4);
    // Twelve years: two-digit years at each year's start, below the axis.
    const std::vector<Label> bottom = Labels("axisxbottomlabel");
    ASSERT_EQ(bottom.size(), 12u);
    EXPECT_EQ(bottom[0].Text, "00");
    EXPECT_EQ(bottom[11].Text, "11");
    EXPECT_NEAR(bottom[0].X, 0, 1e-6);
    EXPECT_NEAR(bottom[1].X, 366 / kDays, 1e-6);
    for (const Label& l : bottom)
        EXPECT_LT(l.Y, 0);
    // Between the ticks they stand in the middle of their years.
    spec_.Axes.XBottom.Time.Placement.Set(2);
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const std::vector<Label> between = Labels("axisxbottomlabel");
    ASSERT_EQ(between.size(), 12u);
    EXPECT_NEAR(between[0].X, 183 / kDays, 1e-6);
    // Staggered: the second, fourth, ... stand higher than the others, which share one line.
    spec_.Axes.XBottom.Label.Overlap.Set(0);
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const std::vector<Label> staggered = Labels("axisxbottomlabel");
    ASSERT_EQ(staggered.size(), 12u);
    for (std::size_t k = 2; k < 12; ++k)
        EXPECT_NEAR(staggered[k].Y, staggered[k - 2].Y, 1e-6) << k;
    EXPECT_GT(staggered[1].Y, staggered[0].Y + 0.01);
}

// Value labels in the drawn scene: each stands centred on the height of its own value, a gap
// out from the axis (ticks hidden, so the gap is all there is), ending there on the left when
// right-justified and starting there on the right; the label step and first index choose
// the ticks, an own list its values (a value beyond the axis keeps its slot but is not
// drawn), and a given width empties longer labels without moving the others.
TEST_F(AxisDrawingTest, ValueLabelsStandAtTheirValuesByTheirSettings) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    spec_.Axes.Axis.Tick.Shown.First.On = 0;
    // The right side, unused, shows labels of its own part; both sides take the settings of
    // the Y level, the left one right-justified.
    spec_.Axes.YRight.Mode.Set(2);
    AxisLabelPart& label = spec_.Axes.Y.Label;
    spec_.Axes.YLeft.Label.RightJustified.Set(1);
    spec_.Axes.YRight.Label.RightJustified.Set(0);
    const struct {
        const char* what;
        std::int32_t first, step, width;  // width -1: not given
        const char* own;                  // an own list, or null
        std::vector<std::string> texts;   // of every slot, "" for an emptied label
        std::vector<bool> drawn;
        std::vector<double> values;  // where they stand, when not their texts
    } cases[] = {
        // clang-format off
        {"every tick", 1, 1, -1, nullptr,
         {"4", "6", "8", "10", "12", "14", "16"}, {1, 1, 1, 1, 1, 1, 1}, {}},
        {"every second from the second", 2, 2, -1, nullptr, {"6", "10", "14"}, {1, 1, 1}, {}},
        {"every third", 1, 3, -1, nullptr, {"4", "10", "16"}, {1, 1, 1}, {}},
        {"at most one character", 1, 1, 1, nullptr,
         {"4", "6", "8", "", "", "", ""}, {1, 1, 1, 0, 0, 0, 0}, {}},
        // Decimals chosen from the axis's range (none from 4 to 16): 7.5 shows as "8".
        {"an own list", 1, 1, -1, "5\n7.5\nnone\n12\n40",
         {"5", "8", "12", ""}, {1, 1, 1, 0}, {5, 7.5, 12, 40}},
        // clang-format on
    };
    for (const auto& c : cases) {
        label.FirstLabel.Set(c.first);
        label.Step.Set(c.step);
        label.WidthGiven.Set(c.width >= 0 ? 1 : 0);
        label.Width.Set(std::max(0, c.width));
        // An own list is a side's own value: one inherited from the level is switched off.
        for (AxisLevel* side : {&spec_.Axes.YLeft, &spec_.Axes.YRight}) {
            if (c.own)
                side->Label.CustomLabels.Set(c.own);
            else
                side->Label.CustomLabels.Inherit = 1;
        }
        GraLocator locator;
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 0) << c.what;
        const auto area = locator.DataArea();
        const double aspect =
            SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line").at(0).at(1);
        const double h_scale = 1 / (area[2] - area[0]);
        const double low = locator.LocateData(0.5, area[3]).VerticalValue;
        const double high = locator.LocateData(0.5, area[1]).VerticalValue;
        EXPECT_NEAR(low, 4, 1e-5) << c.what;
        EXPECT_NEAR(high, 16, 1e-5) << c.what;
        for (const char* side : {"axisyleftlabel", "axisyrightlabel"}) {
            const bool left = side[5] == 'l';
            const std::vector<Label> labels = Labels(side);
            ASSERT_EQ(labels.size(), c.texts.size()) << c.what << " " << side;
            double half = -1;  // half a label's height, the same for every label
            for (std::size_t k = 0; k < labels.size(); ++k) {
                const Label& l = labels[k];
                if (!c.drawn[k]) {
                    EXPECT_EQ(l.Text, "") << c.what << " " << k;
                    continue;
                }
                EXPECT_EQ(l.Text, c.texts[k]) << c.what << " " << side << " " << k;
                const double value = c.values.empty() ? std::stod(c.texts[k]) : c.values[k];
                const double y = (value - low) / (high - low) * aspect;
                if (half < 0) half = l.Y - y;
                EXPECT_GT(half, 0) << c.what;
                EXPECT_NEAR(l.Y, y + half, 1e-5) << c.what << " " << side << " " << k;
                // Right-justified labels end at the row on the left; right labels start there.
                EXPECT_NEAR(l.X, left ? -kLabelGap * h_scale : 1 + kLabelGap * h_scale, 1e-5)
                    << c.what << " " << side << " " << k;
            }
        }
    }
}

TEST_F(AxisDrawingTest, AnUnusedRightAxisLabelsByItsMode) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    spec_.Axes.YLeft.Label.Prefix.Set("L");
    spec_.Axes.YRight.Label.Prefix.Set("R");
    const struct {
        std::int32_t mode;
        const char* prefix;  // null: no labels
        bool border;
    } cases[] = {{0, nullptr, false}, {1, nullptr, true}, {2, "R", true}, {3, "L", true}};
    for (const auto& c : cases) {
        spec_.Axes.YRight.Mode.Set(c.mode);
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const std::vector<Label> right = Labels("axisyrightlabel");
        if (!c.prefix) {
            EXPECT_TRUE(right.empty()) << c.mode;
        } else {
            ASSERT_FALSE(right.empty()) << c.mode;
            EXPECT_EQ(right[0].Text.substr(0, 1), c.prefix) << c.mode;
            EXPECT_GT(right[0].X, 1) << c.mode;
        }
        EXPECT_EQ(TheKit().Find(Graph() + "/axisyrightborder") != kNoKey, c.border) << c.mode;
        EXPECT_NE(TheKit().Find(Graph() + "/axisyleftborder"), kNoKey) << c.mode;
        EXPECT_NE(TheKit().Find(Graph() + "/axisxbottomborder"), kNoKey) << c.mode;
        EXPECT_EQ(TheKit().Find(Graph() + "/axisxtopborder"), kNoKey) << c.mode;
    }
}

// The border lines by each axis's use and Mode: an unused axis of Mode 0 has none; Mode 1 or 2
// its own border, Mode 3 the other side's (its colour); each line along its edge of the data
// area at the texts' depth.
TEST_F(AxisDrawingTest, BordersByModeAlongTheirEdges) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});  // the bottom and left axes in use
    AxesSpec& a = spec_.Axes;
    const std::pair<AxisLevel*, std::uint32_t> colours[] = {
        {&a.XBottom, 0x0000C0}, {&a.XTop, 0x00C000}, {&a.YLeft, 0xC00000}, {&a.YRight, 0xC0C000}};
    for (const auto& [level, colour] : colours)
        level->Border.Line.Colour.Set(static_cast<std::int32_t>(colour));
    // The colour a border segment was given, as its dump shows it.
    const auto colour_of = [&](const std::string& element) {
        std::istringstream in(TheKit().Dump(TheKit().Find(Graph() + "/" + element)));
        std::string line;
        while (std::getline(in, line))
            if (line.find("color") != std::string::npos) return line;
        return std::string();
    };
    const struct {
        std::int32_t mode;
        bool drawn;
        bool partner;  // in the other side's colour
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        a.XTop.Mode.Set(c.mode);
        a.YRight.Mode.Set(c.mode);
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const auto bottom = SceneItems(TheKit().Find(Graph() + "/axisxbottomborder"), "line");
        ASSERT_EQ(bottom.size(), 1u);
        const auto left = SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line");
        ASSERT_EQ(left.size(), 1u);
        const double aspect = left[0][1];
        EXPECT_EQ(bottom[0], (std::vector<double>{0, 0, 0, 1, 0, 0}));
        EXPECT_NEAR(left[0][0], 0, 1e-9);
        EXPECT_NEAR(left[0][4], 0, 1e-9);
        const struct {
            const char* element;
            const char* partner;
            std::vector<double> line;
        } unused[] = {
            {"axisxtopborder", "axisxbottomborder", {0, aspect, 0, 1, aspect, 0}},
            {"axisyrightborder", "axisyleftborder", {1, aspect, 0, 1, 0, 0}},
        };
        for (const auto& u : unused) {
            const Key key = TheKit().Find(Graph() + "/" + u.element);
            ASSERT_EQ(key != kNoKey, c.drawn) << u.element << " " << c.mode;
            if (!c.drawn) continue;
            const auto line = SceneItems(key, "line");
            ASSERT_EQ(line.size(), 1u) << u.element << " " << c.mode;
            for (std::size_t k = 0; k < 6; ++k)
                EXPECT_NEAR(line[0][k], u.line[k], 1e-6) << u.element << " " << c.mode;
            const std::string own = colour_of(u.element);
            ASSERT_FALSE(own.empty()) << u.element;
            EXPECT_EQ(own == colour_of(u.partner), c.partner) << u.element << " " << c.mode << own;
        }
    }
}

TEST_F(AxisDrawingTest, TheBoundingBoxOutlinesTheWholeGraphBehindItsParts) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    // Placed edges fix the margins of the 6 by 4 graph (left 0.2, right 1 - 0.8, top 0.1,
    // bottom 1 - 0.75), so its outline in data-area units is known by hand.
    BackgroundSpec& back = spec_.Background;
    for (auto [edge, value] : {std::pair{&back.Left, 0.2f}, std::pair{&back.Top, 0.1f},
                               std::pair{&back.Right, 0.8f}, std::pair{&back.Bottom, 0.75f}}) {
        edge->Explicit = 1;
        edge->Value = value;
    }
    const double h = 1 / (1 - 0.2 - 0.2);
    const double aspect = (4.0 / 6.0) * (1 - 0.1 - 0.25) / (1 - 0.2 - 0.2);
    const double v = aspect / (1 - 0.1 - 0.25);
    const double left = -0.2 * h, right = 1 + 0.2 * h;
    const double bottom = -0.25 * v, top = aspect + 0.1 * v;
    const std::vector<double> outline = {left,  bottom, 2, right, bottom, 2,
                                         right, top,    2, left,  top,    2};
    // The net value of one attribute of the box's segment, as the dump shows it.
    const auto net = [&](const std::string& attribute) {
        std::istringstream in(TheKit().Dump(TheKit().Find(Graph() + "/boundingbox"), true));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("  " + attribute + ": ", 0) == 0) return line;
        return std::string();
    };
    BoundingBoxSpec& box = spec_.BoundingBox;
    const struct {
        const char* what;
        std::int32_t shown;   // the box's own shown flag
        std::int32_t edge;    // its edge's Visible; -1 inherits the graph's (on)
        std::int32_t face;    // its face's Visible; -1 inherits the graph's (off)
        std::int32_t colour;  // its edge colour; -1 inherits the graph's (black)
        const char* visibility;
        const char* color;  // a piece of the net colours
    } cases[] = {
        {"the defaults: the graph's edge, no face", 1, -1, -1, -1, "edges = on, faces = off",
         "edges = (0,0,0)"},
        {"its own edge colour (blue)", 1, -1, -1, 0xFF0000, "edges = on, faces = off",
         "edges = (0,0,1)"},
        {"its face without an edge", 1, 0, 1, -1, "edges = off, faces = on", "edges = (0,0,0)"},
        {"hidden", 0, 1, 1, -1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        box.Shown.First.On = c.shown;
        for (auto [attribute, value] :
             {std::pair{&box.Edge.Visible, c.edge}, std::pair{&box.Face.Visible, c.face},
              std::pair{&box.Edge.Colour, c.colour}}) {
            if (value >= 0) attribute->Set(value);
            attribute->Inherit = value >= 0 ? 0 : 1;
        }
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0) << c.what;
        const Key key = TheKit().Find(Graph() + "/boundingbox");
        if (!c.visibility) {
            EXPECT_EQ(key, kNoKey) << c.what;
            continue;
        }
        ASSERT_NE(key, kNoKey) << c.what;
        // The first part of the graph, one rectangle along the outline behind every other part.
        EXPECT_EQ(TheKit().FindSegment(TheKit().Find(Graph()))->children.front(), key) << c.what;
        const auto polygons = SceneItems(key, "polygon");
        ASSERT_EQ(polygons.size(), 1u) << c.what;
        ASSERT_EQ(polygons[0].size(), outline.size()) << c.what;
        for (std::size_t k = 0; k < outline.size(); ++k)
            EXPECT_NEAR(polygons[0][k], outline[k], 1e-5) << c.what << " " << k;
        EXPECT_NE(net("visibility").find(c.visibility), std::string::npos)
            << c.what << ": " << net("visibility");
        EXPECT_NE(net("color").find(c.color), std::string::npos) << c.what << ": " << net("color");
    }
    // Its corners are the corners of the graph in graph fractions.
    GraLocator locator;
    box.Shown.First.On = 1;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 0);
    const auto area = locator.DataArea();  // left, top, right, bottom
    EXPECT_NEAR(area[0], 0.2, 1e-5);
    EXPECT_NEAR(area[1], 0.1, 1e-5);
    EXPECT_NEAR(area[2], 0.8, 1e-5);
    EXPECT_NEAR(area[3], 0.75, 1e-5);
}

TEST_F(AxisDrawingTest, GridsAndBordersAcrossTheDataArea) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    spec_.Grid.YLeft.Face.Visible.Set(1);
    spec_.Grid.YLeft.BandPhase.Set(1);
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const auto border = SceneItems(TheKit().Find(Graph() + "/axisxbottomborder"), "line");
    ASSERT_EQ(border.size(), 1u);
    EXPECT_EQ(border[0], (std::vector<double>{0, 0, 0, 1, 0, 0}));
    const auto left_border = SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line");
    ASSERT_EQ(left_border.size(), 1u);
    const double aspect = left_border[0][1];
    EXPECT_GT(aspect, 0);
    // Year lines from 2001 on, top to bottom, behind the curves.
    const auto years = SceneItems(TheKit().Find(Graph() + "/grid/gridx/gridxbottom"), "line");
    ASSERT_EQ(years.size(), 11u);
    EXPECT_NEAR(years[0][0], 366 / kDays, 1e-6);
    EXPECT_NEAR(years[0][1], aspect, 1e-6);
    EXPECT_NEAR(years[0][2], 0.3, 1e-6);
    EXPECT_NEAR(years[0][4], 0, 1e-6);
    // Value lines at the left axis's ticks but the first, each band every second stretch.
    const auto values = SceneItems(TheKit().Find(Graph() + "/grid/gridy/gridyleft"), "line");
    const auto bands = SceneItems(TheKit().Find(Graph() + "/grid/gridy/gridyleft"), "polygon");
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(bands.size(), values.size() / 2);
    for (const auto& line : values) {
        EXPECT_EQ(line[0], 0);
        EXPECT_EQ(line[3], 1);
        EXPECT_EQ(line[1], line[4]);
        EXPECT_GT(line[1], 0);
    }
    EXPECT_NEAR(values.back()[1], aspect, 1e-6);
    EXPECT_NEAR(bands[0][1], values[0][1], 1e-6);  // phase 1: from the first line to the next
    EXPECT_NEAR(bands[0][7], values[1][1], 1e-6);
    // A hidden grid has no segment.
    spec_.Grid.Grid.Shown.First.On = 0;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    EXPECT_EQ(TheKit().Find(Graph() + "/grid"), kNoKey);
}
// Grid lines and bands in the drawn scene by the band phase: on the value axis (ticks 4 to
// 16 by 2) a line at each tick but the first and a band every second stretch; on the time
// axis (years 2000 to 2011) a line at each year after the first, bands alternating from a
// little inside the axis's start, the last year's stretch banded up to a little inside its end.
TEST_F(AxisDrawingTest, GridLinesAndBandsByPhase) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    spec_.Grid.YLeft.Face.Visible.Set(1);
    spec_.Grid.XBottom.Face.Visible.Set(1);
    // Start of each year from 2000 as a fraction of the 4,383 days to the end of 2011.
    const auto year = [](int y) {
        int n = 0;
        for (int k = 2000; k < y; ++k)
            n += k % 4 == 0 ? 366 : 365;
        return n / kDays;
    };
    using Spans = std::vector<std::pair<double, double>>;
    const struct {
        std::int32_t phase;
        Spans value_bands;  // fractions of the value axis
        Spans time_bands;   // fractions of the time axis
    } cases[] = {
        {1,
         {{1.0 / 6, 2.0 / 6}, {3.0 / 6, 4.0 / 6}, {5.0 / 6, 1}},
         {{0.004, year(2001)},
          {year(2002), year(2003)},
          {year(2004), year(2005)},
          {year(2006), year(2007)},
          {year(2008), year(2009)},
          {year(2010), year(2011)}}},
        {0,
         {{2.0 / 6, 3.0 / 6}, {4.0 / 6, 5.0 / 6}},
         {{year(2001), year(2002)},
          {year(2003), year(2004)},
          {year(2005), year(2006)},
          {year(2007), year(2008)},
          {year(2009), year(2010)},
          {year(2011), 0.998}}},
    };
    for (const auto& c : cases) {
        spec_.Grid.YLeft.BandPhase.Set(c.phase);
        spec_.Grid.XBottom.BandPhase.Set(c.phase);
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const double aspect =
            SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line").at(0).at(1);
        const Key values = TheKit().Find(Graph() + "/grid/gridy/gridyleft");
        const Key years = TheKit().Find(Graph() + "/grid/gridx/gridxbottom");
        // Lines across at 1/6 ... 1 of the value axis, down at each year from 2001.
        const auto across = SceneItems(values, "line");
        ASSERT_EQ(across.size(), 6u) << c.phase;
        for (std::size_t k = 0; k < 6; ++k) {
            const double y = (k + 1) / 6.0 * aspect;
            const std::vector<double> expected = {0, y, across[k][2], 1, y, across[k][2]};
            for (std::size_t n = 0; n < 6; ++n)
                EXPECT_NEAR(across[k][n], expected[n], 1e-6) << c.phase << " " << k;
        }
        const auto down = SceneItems(years, "line");
        ASSERT_EQ(down.size(), 11u) << c.phase;
        for (std::size_t k = 0; k < 11; ++k) {
            const double x = year(2001 + static_cast<int>(k));
            const std::vector<double> expected = {x, aspect, down[k][2], x, 0, down[k][2]};
            for (std::size_t n = 0; n < 6; ++n)
                EXPECT_NEAR(down[k][n], expected[n], 1e-6) << c.phase << " " << k;
        }
        // Bands: four corners spanning the data area between their two places.
        const auto check = [&](Key segment, const Spans& spans, bool vertical) {
            const auto bands = SceneItems(segment, "polygon");
            ASSERT_EQ(bands.size(), spans.size()) << c.phase << " " << vertical;
            for (std::size_t k = 0; k < spans.size(); ++k) {
                const auto [from, to] = spans[k];
                const std::vector<double> expected =
                    vertical ? std::vector<double>{0, from * aspect, 1, from * aspect,
                                                   1, to * aspect,   0, to * aspect}
                             : std::vector<double>{from, aspect, from, 0, to, 0, to, aspect};
                for (std::size_t n = 0; n < 4; ++n) {
                    EXPECT_NEAR(bands[k][3 * n], expected[2 * n], 1e-6) << c.phase << " " << k;
                    EXPECT_NEAR(bands[k][3 * n + 1], expected[2 * n + 1], 1e-6)
                        << c.phase << " " << k;
                }
            }
        };
        check(values, c.value_bands, true);
        check(years, c.time_bands, false);
    }
}

TEST_F(AxisDrawingTest, OwnTickValuesCarryTheTicksLabelsAndGrid) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    AxisLevel& left = spec_.Axes.YLeft;
    left.LowExplicit.Set(1);
    left.Low.Set(0);
    left.HighExplicit.Set(1);
    left.High.Set(20);
    left.Tick.OwnValues.Set(1);
    left.Tick.OwnTickValues = {5, 15, 40};  // 40 lies above the axis
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const double aspect = SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line")[0][1];
    // Ticks inside the left axis line (from the right to x 0) at a quarter and at three
    // quarters of its height.
    std::vector<double> ticks;
    for (const auto& line : SceneItems(TheKit().Find(Graph() + "/axis"), "line"))
        if (line[3] == 0 && line[1] == line[4] && line[0] > 0) ticks.push_back(line[1] / aspect);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[0], 0.25, 1e-6);
    EXPECT_NEAR(ticks[1], 0.75, 1e-6);
    // The labels are the own values, in order up the axis.
    const std::vector<Label> labels = Labels("axisyleftlabel");
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].Text, "5");
    EXPECT_EQ(labels[1].Text, "15");
    EXPECT_GT(labels[1].Y, labels[0].Y);
    // The grid's lines stand there too.
    std::vector<double> grid;
    for (const auto& line : SceneItems(TheKit().Find(Graph() + "/grid/gridy/gridyleft"), "line"))
        grid.push_back(line[1] / aspect);
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_NEAR(grid[0], 0.25, 1e-6);
    EXPECT_NEAR(grid[1], 0.75, 1e-6);
}

TEST_F(AxisDrawingTest, LegendEntriesBoxAndJustification) {
    AddSeries("A", 10, 5);
    AddSeries("B", 8, 3);
    AddSeries("C", 6, 2);
    AddGroup("lines", {"A", "B"});
    lines_->PlotStyles[1]->Marker.Size.Set(10);
    lines_->Marked = 1;
    spec_.DataArea.Groups[0]->Plots[0]->Caption = "Sales";
    // Hidden plots: no legend and no room for one.
    for (auto& plot : spec_.DataArea.Groups[0]->Plots)
        plot->Shown.First.On = 0;
    AddGroup("lines", {"C"}).Shown.First.On = 0;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    EXPECT_EQ(TheKit().Find(Graph() + "/legend"), kNoKey);
    for (auto& plot : spec_.DataArea.Groups[0]->Plots)
        plot->Shown.First.On = 1;

    const auto box = [&] {
        const auto polygons = SceneItems(TheKit().Find(Graph() + "/legend/_box"), "polygon");
        return polygons.size() == 1 ? polygons[0] : std::vector<double>{};
    };
    const struct {
        std::int32_t justification;
        double left, right;  // -1: not fixed (centred when neither is)
    } cases[] = {{0, 0, -1}, {1, -1, -1}, {2, -1, 1}};
    for (const auto& c : cases) {
        spec_.Legend.Justification.Set(c.justification);
        ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
        const std::vector<double> b = box();
        ASSERT_EQ(b.size(), 12u) << c.justification;
        const double left = b[0], right = b[3], bottom = b[1], top = b[7];
        if (c.left >= 0) {
            EXPECT_NEAR(left, c.left, 1e-6);
        } else if (c.right >= 0) {
            EXPECT_NEAR(right, c.right, 1e-6);
        } else {
            EXPECT_NEAR((left + right) / 2, 0.5, 1e-6);
        }
        EXPECT_LT(top, 0) << c.justification;  // below the data area and its labels
        EXPECT_LT(bottom, top) << c.justification;
        EXPECT_NEAR(b[2], kLegendDepth + 0.01, 1e-6);
    }
    // Two entries, captioned by the caption or the series; a marked connected line shows a
    // marker broken out of its line, and a marker larger than 4 is drawn at 4.
    const std::string plots = Graph() + "/legend/dataarea/group_0/groupplot/";
    std::vector<std::string> captions;
    for (const char* plot : {"plot_0_0", "plot_0_1"}) {
        const Key entry = TheKit().Find(plots + plot);
        ASSERT_NE(entry, kNoKey) << plot;
        EXPECT_EQ(SceneItems(entry, "marker").size(), 1u) << plot;
        EXPECT_EQ(SceneItems(entry, "line").size(), 2u) << plot;
        SceneItems(TheKit().Find(plots + plot + "/caption/0"), "text", &captions);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Sales", "B"}));
    EXPECT_NE(TheKit().Dump(TheKit().Find(plots + "plot_0_1")).find("marker size"),
              std::string::npos);
    // An "Overclipped" bar group shows its first plot only; its icon is a filled box.
    bars_->BarKind = 3;
    AddGroup("bars", {"A", "B", "C"});
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    const std::string bars = Graph() + "/legend/dataarea/group_2/groupplot/";
    EXPECT_EQ(SceneItems(TheKit().Find(bars + "plot_2_0"), "polygon").size(), 1u);
    EXPECT_TRUE(SceneItems(TheKit().Find(bars + "plot_2_1"), "polygon").empty());
}

// Where a legend below the data area puts its entries: the columns by the switch or the room,
// rows filled across, the reverse order, each column as wide as its widest caption, and the
// room the legend takes from the data area. The captions' sizes are read from legends of one
// entry each; everything else is worked out here from the layout's rules.
TEST_F(AxisDrawingTest, LegendColumnsRowsAndReverseOrderInTheScene) {
    AddSeries("A", 10, 5);
    const char* const captions[] = {"Alpha", "B", "Gamma ray", "D", "Epsilon"};
    lines_->AddPlotStyle();
    lines_->AddPlotStyle();
    GroupSpec& group = AddGroup("lines", {"A", "A", "A", "A", "A"});
    for (std::size_t i = 0; i < 5; ++i)
        group.Plots[i]->Caption = captions[i];
    const double icon = 0.04, gap = 0.01, row_gap = 0.015;
    const std::string entries = Graph() + "/legend/dataarea/group_0/groupplot/plot_0_";

    // The frame of one drawing, from its data area in graph fractions and its left border.
    struct Frame {
        double H = 0, V = 0, Aspect = 0, Bottom = 0;
    };
    const auto draw = [&] {
        GraLocator locator;
        EXPECT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 0);
        const auto area = locator.DataArea();  // left, top, right, bottom
        Frame f;
        f.Aspect = SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line").at(0).at(1);
        f.H = 1 / (area[2] - area[0]);
        f.V = f.Aspect / (area[3] - area[1]);
        f.Bottom = 1 - area[3];
        return f;
    };
    const auto box = [&] {
        const auto polygons = SceneItems(TheKit().Find(Graph() + "/legend/_box"), "polygon");
        return polygons.size() == 1 ? polygons[0] : std::vector<double>(12, 0.0);
    };
    const auto show_only = [&](int shown) {
        for (int i = 0; i < 5; ++i)
            group.Plots[static_cast<std::size_t>(i)]->Shown.First.On = shown < 0 || i == shown;
    };

    // Without a legend the bottom margin is the axis's alone.
    spec_.Legend.Shown.First.On = 0;
    const Frame bare = draw();
    EXPECT_EQ(TheKit().Find(Graph() + "/legend"), kNoKey);
    spec_.Legend.Shown.First.On = 1;
    // One entry at a time: a single column whatever is asked; its box is 0.01 + the caption +
    // the icon + 0.02 wide and one caption + 0.03 high.
    spec_.Legend.Columns.Set(1);
    spec_.Legend.ColumnCount.Set(3);
    double widths[5] = {}, height = 0;
    for (int i = 0; i < 5; ++i) {
        show_only(i);
        const Frame f = draw();
        const std::vector<double> b = box();
        widths[i] = (b[3] - b[0]) / f.H - gap - icon - 2 * gap;
        const double h = (b[7] - b[1]) / f.V - 2 * row_gap;
        EXPECT_GT(widths[i], 0) << i;
        if (i == 0) height = h;
        EXPECT_NEAR(h, height, 1e-5) << i;  // one line of the same font
        // The legend's room: its height and a gap more below the data area.
        EXPECT_NEAR(f.Bottom, bare.Bottom + h + 2 * row_gap + row_gap, 1e-5) << i;
    }
    ASSERT_GT(height, 0);
    EXPECT_LT(widths[1], widths[0]);  // "B" is narrower than "Alpha"
    EXPECT_GT(widths[2], widths[4]);  // "Gamma ray" is the widest
    show_only(-1);

    // Two columns fit across the data area when the widest neighbouring pair does.
    const double area_width = 1 / bare.H;
    const double pair = std::max(widths[0] + widths[1], widths[2] + widths[3]);
    ASSERT_GE(area_width, 2 * (icon + 2 * gap) + pair + gap);
    using Rows = std::vector<std::vector<int>>;
    const struct {
        const char* what;
        std::int32_t on, count, reverse;
        Rows rows;  // the entry in each row and column
    } cases[] = {
        {"two asked", 1, 2, 0, {{0, 1}, {2, 3}, {4}}},
        {"two asked, reversed", 1, 2, 1, {{4, 3}, {2, 1}, {0}}},
        {"three asked", 1, 3, 0, {{0, 1, 2}, {3, 4}}},
        {"three asked, reversed", 1, 3, 1, {{4, 3, 2}, {1, 0}}},
        {"none asked counts as one", 1, 0, 0, {{0}, {1}, {2}, {3}, {4}}},
        {"more than the entries", 1, 40, 0, {{0, 1, 2, 3, 4}}},
        {"by the room", 0, 5, 0, {{0, 1}, {2, 3}, {4}}},
    };
    for (const auto& c : cases) {
        spec_.Legend.Columns.Set(c.on);
        spec_.Legend.ColumnCount.Set(c.count);
        spec_.Legend.Reverse.Set(c.reverse);
        const Frame f = draw();
        const std::size_t rows = c.rows.size();
        const std::size_t columns = c.rows[0].size();
        std::vector<double> column_widths(columns, 0.0);
        for (const auto& row : c.rows)
            for (std::size_t k = 0; k < row.size(); ++k)
                column_widths[k] = std::max(column_widths[k], widths[row[k]]);
        double width = gap;
        for (const double w : column_widths)
            width += w + icon + 2 * gap;
        const double legend_height = (rows - 1) * row_gap + rows * height + 2 * row_gap;
        // The data area gives up the legend's height and a gap; the legend's top stands a gap
        // below the axis's room, its box from the left edge of the data area.
        EXPECT_NEAR(f.Bottom, bare.Bottom + legend_height + row_gap, 1e-5) << c.what;
        const double top = -(bare.Bottom - kBoundingBoxInset + row_gap) * f.V;
        const std::vector<double> b = box();
        EXPECT_NEAR(b[0], 0, 1e-5) << c.what;
        EXPECT_NEAR(b[3], width * f.H, 1e-5) << c.what;
        EXPECT_NEAR(b[7], top, 1e-5) << c.what;
        EXPECT_NEAR(b[1], top - legend_height * f.V, 1e-5) << c.what;
        // Each entry: its icon a gap into its column, its caption a gap after the icon, the
        // next column after the caption's column width; rows a caption and a gap apart.
        const double pitch = (height + row_gap) * f.V;
        const double icon_middle = spec_.Legend.Text.Size.Effective() * f.V * 0.01 / 2;
        for (std::size_t r = 0; r < rows; ++r) {
            const double row_bottom = top - static_cast<double>(r + 1) * pitch;
            double column_left = 0;
            for (std::size_t k = 0; k < c.rows[r].size(); ++k) {
                const std::string entry = entries + std::to_string(c.rows[r][k]);
                const double x0 = column_left + gap * f.H;
                const double x1 = x0 + icon * f.H;
                const double caption_left = x1 + gap * f.H;
                const auto line = SceneItems(TheKit().Find(entry), "line");
                std::vector<std::string> texts;
                const auto text = SceneItems(TheKit().Find(entry + "/caption/0"), "text", &texts);
                ASSERT_EQ(line.size(), 1u) << c.what << " " << entry;
                ASSERT_EQ(text.size(), 1u) << c.what << " " << entry;
                EXPECT_EQ(texts[0], captions[c.rows[r][k]]) << c.what;
                const std::vector<double> icon_line = {x0, row_bottom + icon_middle, kLegendDepth,
                                                       x1, row_bottom + icon_middle, kLegendDepth};
                for (std::size_t n = 0; n < 6; ++n)
                    EXPECT_NEAR(line[0][n], icon_line[n], 1e-5)
                        << c.what << " " << entry << " " << n;
                EXPECT_NEAR(text[0][0], caption_left, 1e-5) << c.what << " " << entry;
                // The caption hangs from its top, a caption's height over the row's bottom.
                EXPECT_NEAR(text[0][1], row_bottom + height * f.V, 1e-5) << c.what << " " << entry;
                column_left = caption_left + column_widths[k] * f.H;
            }
        }
    }
    // With a footnote the legend keeps its place under the axis and the footnote follows it,
    // a gap below the legend's box; the data area gives up the footnote's room as well.
    spec_.Legend.Columns.Set(1);
    spec_.Legend.ColumnCount.Set(2);
    spec_.Legend.Reverse.Set(0);
    spec_.Titles.Footnote.Text = "Source: survey";
    const Frame f = draw();
    const std::vector<double> b = box();
    EXPECT_NEAR(b[7], -(bare.Bottom - kBoundingBoxInset + row_gap) * f.V, 1e-5);
    const auto footnote = SceneItems(TheKit().Find(Graph() + "/title/titlefootnote/0"), "text");
    ASSERT_EQ(footnote.size(), 1u);
    EXPECT_NEAR(footnote[0][1], b[1] - row_gap * f.V, 1e-5);
    EXPECT_GT(f.Bottom, bare.Bottom + (b[7] - b[1]) / f.V + row_gap + row_gap);
}

TEST_F(AxisDrawingTest, FrillsByTheirListsAndIndexes) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    FrillsBlock& f = spec_.Frills;
    for (const char* text : {"one", "two", "three"}) {
        FrillMessage m(f);
        m.Content = text;
        m.Position.Kind = 1;
        m.Position.Point.X = 0.5f;
        m.Position.Point.Y = 0.5f;
        m.Alignment = 8;
        m.Arrow = 1;
        m.ArrowTarget.Kind = 1;
        m.ArrowAlignment = 7;
        f.Messages.Append(m);
    }
    f.Messages.At(1).Shown.First.On = 0;
    FrillShape oval(f);
    oval.Rectangle.Kind = 1;
    oval.Rectangle.Corner1 = {GraDate{}, 0, 1};
    oval.Rectangle.Corner2 = {GraDate{}, 0.4f, 0.8f};
    f.Ovals.Append(oval);
    FrillLine line(f);
    line.Ends.Kind = 1;
    line.Ends.Corner2 = {GraDate{}, 1, 1};
    f.Lines.Append(line);
    PageElementTable elements;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr, &elements), 0);
    const std::string frill = Graph() + "/frill";
    // Indexes count every message: the third is frillmessage_2.
    EXPECT_EQ(TheKit().Find(frill + "/frillmessage/frillmessage_1"), kNoKey);
    const Key third = TheKit().Find(frill + "/frillmessage/frillmessage_2");
    ASSERT_NE(third, kNoKey);
    // Centred on the anchor; its arrow from the box's bottom-right corner to (0, 0).
    std::vector<std::string> texts;
    const auto text =
        SceneItems(TheKit().Find(frill + "/frillmessage/frillmessage_2/0"), "text", &texts);
    ASSERT_EQ(texts, std::vector<std::string>{"three"});
    const auto arrow = SceneItems(third, "line");
    ASSERT_EQ(arrow.size(), 1u);
    EXPECT_GT(arrow[0][0], 0.5);
    EXPECT_NEAR(arrow[0][3], 0, 1e-6);
    EXPECT_NEAR(arrow[0][4], 0, 1e-6);
    // The oval by its centre and axis ends, the line corner to corner.
    const double aspect =
        SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line").at(0).at(1);
    const auto ellipse = SceneItems(TheKit().Find(frill + "/frilloval/frilloval_0"), "ellipse");
    ASSERT_EQ(ellipse.size(), 1u);
    EXPECT_NEAR(ellipse[0][0], 0.2, 1e-6);
    EXPECT_NEAR(ellipse[0][1], 0.9 * aspect, 1e-6);
    EXPECT_NEAR(ellipse[0][3], 0.4, 1e-6);
    EXPECT_NEAR(ellipse[0][7], aspect, 1e-6);
    const auto stroke = SceneItems(TheKit().Find(frill + "/frillline/frillline_0"), "line");
    ASSERT_EQ(stroke.size(), 1u);
    EXPECT_NEAR(stroke[0][3], 1, 1e-6);
    EXPECT_NEAR(stroke[0][4], aspect, 1e-6);
    // Hidden frills: no segment.
    f.Shown.On = 0;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, nullptr), 0);
    EXPECT_EQ(TheKit().Find(frill), kNoKey);
}

// Frills in the drawn scene, placed in the three coordinate systems: a boxed message by each
// of the nine alignments to its anchor with an arrow from the opposite point of its box, and
// ovals and lines whose corners are fractions of the graph, of the data area or data values
// (an unset data coordinate taking the other corner's, or the whole span). The anchors and
// corners are worked out here from the frame read off the drawing.
TEST_F(AxisDrawingTest, FrillPlacesByAlignmentAndCoordinateSystem) {
    AddSeries("A", 10, 5);
    AddGroup("lines", {"A"});
    FrillsBlock& f = spec_.Frills;
    // A point in a system: graph fractions (y down), data-area fractions, or a date and a value.
    struct Point {
        std::int32_t system;
        double x, y;
        GraDate date;
        bool date_set, value_set;
    };
    const auto record = [](const Point& p) {
        FramePoint r;
        r.X = static_cast<float>(p.x);
        r.Y = static_cast<float>(p.y);
        r.Date = p.date;
        r.Flags[0] = p.date_set ? 1 : 0;
        r.Flags[2] = p.value_set ? 1 : 0;
        return r;
    };
    // Where each alignment lies on a box: across from its left, up from its bottom.
    const double across[9] = {0, 0.5, 1, 0, 1, 0, 0.5, 1, 0.5};
    const double up[9] = {1, 1, 1, 0.5, 0.5, 0, 0, 0, 0.5};
    const Point messages[9] = {
        {0, 0.3, 0.4, {}, false, false},
        {1, 0.5, 0.5, {}, false, false},
        {2, 0, 12, GraDate{2006, 1, 1}, true, true},
        {0, 0.6, 0.2, {}, false, false},
        {1, 0.2, 0.9, {}, false, false},
        {2, 0, 8, GraDate{2003, 7, 1}, true, true},
        {0, 0.1, 0.1, {}, false, false},
        {1, 0.9, 0.1, {}, false, false},
        {2, 0, 0, GraDate{}, false, false},  // unset: the graph's top-left corner
    };
    for (int a = 0; a < 9; ++a) {
        FrillMessage m(f);
        m.Content = "Note";
        m.Edge.Visible.Set(1);
        m.Position.Kind = messages[a].system;
        m.Position.Point = record(messages[a]);
        m.Alignment = a;
        m.Arrow = 1;
        m.ArrowAlignment = 8 - a;
        const Point& target = messages[(a + 4) % 9];
        m.ArrowTarget.Kind = target.system;
        m.ArrowTarget.Point = record(target);
        f.Messages.Append(m);
    }
    // Ovals and lines: corner 1, corner 2.
    const std::pair<Point, Point> shapes[] = {
        {{0, 0.2, 0.3, {}, false, false}, {0, 0.5, 0.6, {}, false, false}},
        {{1, 0.1, 0.8, {}, false, false}, {1, 0.4, 0.2, {}, false, false}},
        {{1, 0.7, 0.2, {}, false, false}, {1, 0.3, 0.6, {}, false, false}},  // from bottom-right
        {{2, 0, 14, GraDate{2002, 1, 1}, true, true}, {2, 0, 6, GraDate{2004, 1, 1}, true, true}},
        {{2, 0, 0, GraDate{2005, 1, 1}, true, false}, {2, 0, 9, {}, false, true}},
        {{2, 0, 0, {}, false, false}, {2, 0, 0, {}, false, false}},  // the whole data area
    };
    for (const auto& [one, two] : shapes) {
        FrillShape oval(f);
        oval.Rectangle.Kind = one.system;
        oval.Rectangle.Corner1 = record(one);
        oval.Rectangle.Corner2 = record(two);
        f.Ovals.Append(oval);
        FrillLine line(f);
        line.Ends = oval.Rectangle;
        line.Layer = 1;
        f.Lines.Append(line);
    }
    GraLocator locator;
    ASSERT_EQ(RenderDataArea(*page_, spec_, data_, 6, 4, &locator), 0);

    // The frame: the data area in graph fractions, the aspect off the left border, the left
    // scale's ends from the locator.
    const auto area = locator.DataArea();  // left, top, right, bottom
    const double aspect = SceneItems(TheKit().Find(Graph() + "/axisyleftborder"), "line").at(0).at(1);
    const double h_scale = 1 / (area[2] - area[0]);
    const double v_scale = aspect / (area[3] - area[1]);
    const double low = locator.LocateData(0.5, area[3]).VerticalValue;
    const double high = locator.LocateData(0.5, area[1]).VerticalValue;
    ASSERT_LT(low, high);
    // Days from 1 January 2000 over the 4,383 days to the end of 2011.
    const auto days = [](const GraDate& d) {
        int n = 0;
        for (int y = 2000; y < d.Year; ++y)
            n += (y % 4 == 0) ? 366 : 365;
        const int month_days[] = {31, (d.Year % 4 == 0) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31};
        for (int m = 1; m < d.Month; ++m)
            n += month_days[m - 1];
        return n + d.Day - 1;
    };
    // A point in data-area units; unset data coordinates stay empty.
    const auto map =
        [&](const Point& p) -> std::pair<std::optional<double>, std::optional<double>> {
        switch (p.system) {
            case 0:
                return {(p.x - area[0]) * h_scale, (1 - p.y - (1 - area[3])) * v_scale};
            case 1:
                return {p.x, p.y * aspect};
            default:
                break;
        }
        std::optional<double> x, y;
        if (p.date_set) x = days(p.date) / kDays;
        if (p.value_set) y = (p.y - low) / (high - low) * aspect;
        return {x, y};
    };
    const auto anchor = [&](const Point& p) {
        const auto [x, y] = map(p);
        if (x && y) return std::pair{*x, *y};
        return std::pair{-area[0] * h_scale, (1 - (1 - area[3])) * v_scale};  // graph (0, 0)
    };
    const std::string frill = Graph() + "/frill";
    double width = 0, height = 0;
    for (int a = 0; a < 9; ++a) {
        const std::string name = frill + "/frillmessage/frillmessage_" + std::to_string(a);
        const auto box = SceneItems(TheKit().Find(name), "polygon");
        const auto arrow = SceneItems(TheKit().Find(name), "line");
        ASSERT_EQ(box.size(), 1u) << a;
        ASSERT_EQ(arrow.size(), 1u) << a;
        // Corners: top-left, bottom-left, bottom-right, top-right.
        const double left = box[0][0], top = box[0][1], bottom = box[0][4], right = box[0][6];
        if (a == 0) {
            width = right - left;
            height = top - bottom;
            ASSERT_GT(width, 0);
            ASSERT_GT(height, 0);
        }
        EXPECT_NEAR(right - left, width, 1e-5) << a;  // one text, one size
        EXPECT_NEAR(top - bottom, height, 1e-5) << a;
        const auto [ax, ay] = anchor(messages[a]);
        EXPECT_NEAR(left + across[a] * width, ax, 1e-5) << a;
        EXPECT_NEAR(bottom + up[a] * height, ay, 1e-5) << a;
        const auto [tx, ty] = anchor(messages[(a + 4) % 9]);
        const std::vector<double> expected = {
            left + across[8 - a] * width, bottom + up[8 - a] * height, 0, tx, ty, 0};
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(arrow[0][k], expected[k], 1e-5) << a << " " << k;
    }
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        const auto [x1, y1] = map(shapes[i].first);
        const auto [x2, y2] = map(shapes[i].second);
        const double left = x1 ? *x1 : x2 ? *x2 : 0, right = x2 ? *x2 : x1 ? *x1 : 1;
        const double first_y = y1 ? *y1 : y2 ? *y2 : 0, second_y = y2 ? *y2 : y1 ? *y1 : aspect;
        const auto line =
            SceneItems(TheKit().Find(frill + "/frillline/frillline_" + std::to_string(i)), "line");
        ASSERT_EQ(line.size(), 1u) << i;
        const std::vector<double> ends = {left, first_y, 1.0, right, second_y, 1.0};
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(line[0][k], ends[k], 1e-5) << "line " << i << " " << k;
        const auto oval =
            SceneItems(TheKit().Find(frill + "/frilloval/frilloval_" + std::to_string(i)), "ellipse");
        ASSERT_EQ(oval.size(), 1u) << i;
        const double cx = (left + right) / 2, cy = (first_y + second_y) / 2;
        const std::vector<double> ellipse = {cx, cy, 0,  cx + std::fabs(right - left) / 2,
                                             cy, 0,  cx, cy + std::fabs(second_y - first_y) / 2,
                                             0};
        for (std::size_t k = 0; k < 9; ++k)
            EXPECT_NEAR(oval[0][k], ellipse[k], 1e-5) << "oval " << i << " " << k;
    }
}

TEST_F(RenderAreaTest, APageOfFourGraphsUnderItsHeadings) {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(TheDevices().RegisterWindow(
        7620, 768, 576, [&](const std::vector<std::uint8_t>& rgb, int w, int h) {
            pixels = rgb;
            width = w;
            height = h;
        }));
    AddSeries("A", 10, 5);
    AddSeries("B", 40, 20);
    GraPageSpec page_spec;
    page_spec.Header.Text = "Quarterly review^Page 1^Draft";
    page_spec.Subheader.Text = "Output and prices\\Twelve years";
    page_spec.Footer.Text = "Source: survey";
    GraPageData page_data;
    const struct {
        std::int32_t horizontal, vertical;
        const char* series;
        const char* title;
    } graphs[] = {
        {1, 1, "A", "Output"}, {2, 1, "B", "Prices"}, {1, 2, "B", "Wages"}, {2, 2, "A", "Hours"}};
    for (const auto& g : graphs) {
        auto graph = std::make_unique<GraPageGraph>();
        graph->Horizontal = g.horizontal;
        graph->Vertical = g.vertical;
        GraSpec& spec = graph->Spec;
        GroupDefinition& lines = spec.GroupDefinitions.Lookup("lines");
        lines.PlotKind = 3;
        lines.AddPlotStyle();
        lines.PlotStyles[0]->Line.Colour.Set(0x0000C0);
        GroupSpec& group = spec.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        group.InsertNewPlot(0).Expression = g.series;
        spec.Titles.Main.Text = g.title;
        page_spec.Graphs.push_back(std::move(graph));
        auto d = std::make_unique<GraData>();
        d->Frequency = data_.Frequency;
        d->StartPosition = data_.StartPosition;
        d->EndPosition = data_.EndPosition;
        for (const auto& r : data_.Requirements) {
            auto copy = std::make_unique<GraRequirement>();
            copy->Expression = r->Expression;
            copy->Series = r->Series;
            d->Requirements.push_back(std::move(copy));
        }
        page_data.Graphs.push_back(std::move(d));
    }
    {
        GraView view(*session_, *page_, 7620, false);
        ASSERT_TRUE(page_->Attach(view));
        ASSERT_EQ(DrawPage(*page_, page_spec, page_data, nullptr), 0);
        view.Refresh(true);
        page_->Detach(view);
    }
    TheDevices().Unregister(7620);
    ASSERT_EQ(width, 768);
    // Each graph in its frame, with its labels measured there.
    const std::string content = GraSegment(page_->ContentKey).FullName();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(TheKit().Find(content + "/pagegraph_" + std::to_string(i) +
                                "/graph/axisyleftlabel/label0/0"),
                  kNoKey)
            << i;
    std::string error;
    std::filesystem::create_directories(QUORIN_GRAPH_OUTPUT);
    auto out = gfx::OpenFrame(width, height, error);
    const auto image = gfx::Image::FromRgb(pixels, width, height);
    ASSERT_TRUE(out && image) << error;
    out->GetCanvas().DrawImage(*image,
                               {0, 0, static_cast<double>(width), static_cast<double>(height)});
    EXPECT_TRUE(out->WritePng(std::string(QUORIN_GRAPH_OUTPUT) + "/page.png"));
}

// A page's headings and graph windows in the drawn scene: the heading lines from the top, a
// line's pieces in their three columns, the footnote's lines from the raised bottom, and each
// graph's frame by its placement codes or its own rectangle in the area the headings leave.
// Text heights are measured on the page; every position is worked out here from the rules.
TEST_F(RenderAreaTest, PageHeadingsAndGraphWindowsInTheScene) {
    ASSERT_TRUE(TheDevices().RegisterWindow(7630, 768, 576, [](const auto&, int, int) {}));
    AddSeries("A", 10, 5);
    GraPageSpec page_spec;
    page_spec.Header.Text = "Left^Middle^Right^Far\\Second";
    page_spec.Subheader.Text = "Sub";
    page_spec.Footer.Text = "Foot\\Two";
    GraPageData page_data;
    const struct {
        std::int32_t horizontal, vertical;
        float left, top, right, bottom;  // an own rectangle when right > 0
    } graphs[] = {
        {0, 0, 0, 0, 0, 0},          {1, 1, 0, 0, 0, 0},  {2, 2, 0, 0, 0, 0},
        {3, 3, 0, 0, 0, 0},          {4, 4, 0, 0, 0, 0},  {5, 5, 0, 0, 0, 0},
        {2, 5, 0, 0, 0, 0},          {7, -2, 0, 0, 0, 0}, {0, 0, 0.25f, 0.5f, 0.75f, 1},
        {0, 0, 0.1f, 0, 0.3f, 0.2f},
    };
    for (const auto& g : graphs) {
        auto graph = std::make_unique<GraPageGraph>();
        graph->Horizontal = g.horizontal;
        graph->Vertical = g.vertical;
        if (g.right > 0) {
            graph->WindowGiven = 1;
            graph->Left = g.left;
            graph->Top = g.top;
            graph->Right = g.right;
            graph->Bottom = g.bottom;
        }
        GroupSpec& group = graph->Spec.DataArea.InsertNewGroup(0);
        group.Definition = "lines";
        group.InsertNewPlot(0).Expression = "A";
        page_spec.Graphs.push_back(std::move(graph));
        auto d = std::make_unique<GraData>();
        d->Frequency = data_.Frequency;
        d->StartPosition = data_.StartPosition;
        d->EndPosition = data_.EndPosition;
        auto copy = std::make_unique<GraRequirement>();
        copy->Expression = "A";
        copy->Series = data_.Requirements[0]->Series;
        d->Requirements.push_back(std::move(copy));
        page_data.Graphs.push_back(std::move(d));
    }
    GraView view(*session_, *page_, 7630, false);
    ASSERT_TRUE(page_->Attach(view));
    ASSERT_EQ(DrawPage(*page_, page_spec, page_data, nullptr), 0);

    // A page 768 by 576: w 4/3, h 1, so H 2, the unit L 0.04 and the line gap G 0.02.
    const double w = 4.0 / 3, h = 1, unit = 0.04, gap = 0.02;
    const double xs[3] = {-w + unit, 0, w - unit};
    const std::string head = GraSegment(page_->ContentKey).FullName() + "/pagehead/";
    const auto height = [&](const std::string& segment, const char* text) {
        const auto extent = TextExtent(GraSegment(TheKit().Find(head + segment)), text, false);
        return extent ? extent->second : 0.0;
    };
    // Each text of a column: its text and where it was inserted.
    const auto column = [&](const std::string& segment) {
        std::vector<std::string> texts;
        const auto items = SceneItems(TheKit().Find(head + segment), "text", &texts);
        std::vector<std::pair<std::string, std::vector<double>>> out;
        for (std::size_t k = 0; k < items.size(); ++k)
            out.emplace_back(texts[k], items[k]);
        return out;
    };
    const auto at = [&](const std::string& segment, std::size_t k, const char* text, double x,
                        double y) {
        const auto items = column(segment);
        ASSERT_GT(items.size(), k) << segment;
        EXPECT_EQ(items[k].first, text) << segment;
        EXPECT_NEAR(items[k].second[0], x, 1e-5) << segment << " " << text;
        EXPECT_NEAR(items[k].second[1], y, 1e-5) << segment << " " << text;
    };
    // The main line: three columns on its first line (the third "^" passed over, so "Far"
    // joins the right column), then its second line a line and a gap lower.
    double y = h - unit;
    at("pageheadmain/left", 0, "Left", xs[0], y);
    at("pageheadmain/center", 0, "Middle", xs[1], y);
    at("pageheadmain/right", 0, "RightFar", xs[2], y);
    const double first =
        std::max({height("pageheadmain/left", "Left"), height("pageheadmain/center", "Middle"),
                  height("pageheadmain/right", "RightFar")});
    ASSERT_GT(first, 0);
    y -= first + gap;
    at("pageheadmain/left", 1, "Second", xs[0], y);
    y -= height("pageheadmain/left", "Second");
    // The subheader a unit under the main line.
    y -= unit;
    at("pageheadsubheader/left", 0, "Sub", xs[0], y);
    const double top = y - height("pageheadsubheader/left", "Sub");
    // The footnote's two lines: the bottom raised by a gap, two "X" heights and a unit.
    const double bottom = -h + gap + 2 * height("pageheadfootnote", "X") + unit;
    at("pageheadfootnote/left", 0, "Foot", xs[0], bottom);
    at("pageheadfootnote/left", 1, "Two", xs[0],
       bottom - height("pageheadfootnote/left", "Foot") - gap);
    EXPECT_EQ(column("pageheadfootnote/left").size(), 2u);

    // The windows: margin f = 2% of H; halves and thirds keep a gap of f between them.
    const double f = 0.02 * 2 * h;
    const double x0 = -w + f, x1 = w - f, y0 = bottom + f, y1 = top - f;
    const double across = x1 - x0, up = y1 - y0;
    const double half_w = (across - f) / 2, third_w = (across - 2 * f) / 3;
    const double half_v = (up - f) / 2, third_v = (up - 2 * f) / 3;
    const auto span = [&](std::int32_t code, double start, double half, double third,
                          double whole) -> std::pair<double, double> {
        switch (code) {
            case 1:
                return {start, start + half};
            case 2:
                return {start + half + f, start + 2 * half + f};
            case 3:
                return {start, start + third};
            case 4:
                return {start + third + f, start + 2 * third + f};
            case 5:
                return {start + 2 * (third + f), start + 3 * third + 2 * f};
            default:
                return {start, start + whole};
        }
    };
    const std::string content = GraSegment(page_->ContentKey).FullName();
    for (std::size_t i = 0; i < std::size(graphs); ++i) {
        const auto& g = graphs[i];
        double expected[4];  // left, top, right, bottom
        if (g.right > 0) {
            expected[0] = x0 + across * g.left;
            expected[1] = y1 - up * g.top;
            expected[2] = x0 + across * g.right;
            expected[3] = y1 - up * g.bottom;
        } else {
            const auto [left, right] = span(g.horizontal, x0, half_w, third_w, across);
            // Down from the top: the span's start and end measured from y1.
            const auto [down_from, down_to] = span(g.vertical, 0, half_v, third_v, up);
            expected[0] = left;
            expected[1] = y1 - down_from;
            expected[2] = right;
            expected[3] = y1 - down_to;
        }
        const auto frame =
            GraFrame::Of(GraSegment(TheKit().Find(content + "/pagegraph_" + std::to_string(i))));
        ASSERT_TRUE(frame) << i;
        const auto rectangle = frame->Rectangle();
        ASSERT_TRUE(rectangle) << i;
        // The frame keeps its rectangle to six figures.
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR((*rectangle)[k], expected[k], 1e-5) << "graph " << i << " side " << k;
    }
    page_->Detach(view);
    TheDevices().Unregister(7630);
}

}  // namespace
}  // namespace quorin::graph
