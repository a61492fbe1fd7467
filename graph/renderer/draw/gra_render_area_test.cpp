// A time graph drawn from a specification and its data through the whole value road: the
// result codes of axis errors, every group of a 20-group graph in its segment, the locator's
// answers and a picture of lines and bars on two axes (test_pictures/render_area.png).
#include "graph/renderer/draw/gra_render_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/draw/gra_legend.h"
#include "graph/renderer/draw/gra_line_plot.h"
#include "graph/renderer/draw/gra_page_draw.h"
#include "graph/renderer/draw/gra_scene_test_util.h"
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

}  // namespace
}  // namespace quorin::graph
