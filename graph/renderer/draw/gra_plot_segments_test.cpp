// The data area's pieces put into segments: a small case checked through the scene dump
// against hand-computed coordinates, and a sample data area (scales, frame, ticks, clustered
// bars, a stepped, a smoothed and a marked line, shading to a crossing and between two curves)
// drawn on a 6 x 4 in page and written as test_pictures/data_area.png to be looked at.
#include "graph/renderer/draw/gra_plot_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/draw/gra_bar_group.h"
#include "graph/renderer/draw/gra_crossing.h"
#include "graph/renderer/draw/gra_line_plot.h"
#include "graph/renderer/layout/gra_frame.h"
#include "graph/renderer/layout/gra_ticks.h"
#include "platform/gfx/image.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/surface.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheDevices;
using gfx::kit::TheKit;

// Gives each test a freshly started kit, so segments left by an earlier test cannot show up in a
// dump or a picture.
class PlotSegmentsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShutDownKit();
        StartKit();
    }
    void TearDown() override {
        // The window is unregistered while the kit is still running, before it is shut down.
        TheDevices().Unregister(kWindow);
        ShutDownKit();
    }
    // The same number has to be used to register the window, to open the view on it and to
    // unregister it.
    static constexpr std::uint32_t kWindow = 7700;
    GraSession session;
};

// Checks the inserted geometry as text, without drawing it. The plot's segment is dumped alone, so
// the page's other content does not matter.
TEST_F(PlotSegmentsTest, PiecesGoIntoSegmentsAtTheirDepths) {
    GraPage page(session);
    const GraSegment content(page.ContentKey);
    const GraSegment plot = GraSegment::OpenChild(content, "plot_0_0");
    // The second piece has one point only. InsertCurves must skip it and still return true.
    const std::vector<Polyline> pieces{{{0, 0.25f, 0}, {0.5f, 0.5f, 0}}, {{0.75f, 0.1f, 0}}};
    ASSERT_TRUE(InsertCurves(plot, pieces, -0.3));
    // Left 0.25, right 0.5, base 0 and end 0.375 are exact as floats and print short. The depth
    // -0.285 is not, so the dump shows the nearest float, -0.284999996.
    ASSERT_TRUE(InsertBar(plot, BarRect{0.25, 0.5, 0, 0.375}, -0.285));
    ASSERT_TRUE(InsertMarkers(
        plot, std::vector<GraPoint>{{0.5f, 0.5f, 0}, {1, kGraPointMissing, 0}}, -0.4));
    const std::string dump = TheKit().Dump(plot.key());
    // The single-point piece and the missing marker leave nothing.
    EXPECT_EQ(dump, "segment " + plot.FullName() +
                        "\n  polyline: 0 0.25 -0.300000012 0.5 0.5 -0.300000012\n"
                        "  polygon: 0.25 0 -0.284999996 0.5 0 -0.284999996 0.5 0.375 -0.284999996 "
                        "0.25 0.375 -0.284999996\n"
                        "  marker: 0.5 0.5 -0.400000006\n");
}

// Sample values over 12 periods.
std::vector<double> Series(double base, double swing, double phase) {
    // The values stay within base - swing to base + swing. Twelve steps of 0.6 run to 6.6 radians,
    // a little more than one full wave, so each series both rises and falls.
    std::vector<double> v;
    for (int i = 0; i < 12; ++i)
        v.push_back(base + swing * std::sin(i * 0.6 + phase));
    return v;
}

// Goes the whole way from raw values to a PNG. The order is needed: the values give the scale, the
// margins the frame and its aspect, and these two together the height of everything drawn later.
TEST_F(PlotSegmentsTest, SampleDataAreaDrawsToAPicture) {
    GraPage page(session);
    const GraSegment content(page.ContentKey);

    // By their base and swing the bars lie within 15 to 65 and 10 to 50, the lines within 30 to 90
    // and 5 to 35.
    const auto bars_a = Series(40, 25, 0), bars_b = Series(30, 20, 1.5);
    const auto line_a = Series(60, 30, 0.7), line_b = Series(20, 15, 2.5);
    RangeGroup bars{false, {bars_a, bars_b}}, lines{false, {line_a, line_b}};
    AxisDataRange range;
    const RangeGroup groups[] = {bars, lines};
    // Bars and lines are gathered into one range, so that a single Y scale serves both groups.
    WidenDataRange(range, groups, false);
    const ScaleOutcome y = MakeAxisScale(ScaleSettings{}, range, true);
    ASSERT_EQ(y.Result, ScaleResult::Ok);

    Margins margins{0.08, 0.04, 0.06, 0.08};
    const auto frame = MakeGraphFrame(margins, 6, 4);
    ASSERT_TRUE(frame);
    const CameraVolume camera = GraphCamera(*frame);
    ASSERT_TRUE(page.SetWindow(camera.XMin, camera.XMax, camera.YMin, camera.YMax, camera.ZMin,
                               camera.ZMax));
    const auto aspect = static_cast<float>(frame->Aspect);
    // The data area is 1 wide and `aspect` high, so a fraction of the scale is multiplied by the
    // aspect: halfway up the scale is aspect / 2.
    auto height = [&](double v) { return static_cast<float>(ValueFraction(y.Scale, v)) * aspect; };

    const GraSegment area = GraSegment::OpenChild(content, "dataarea");
    const GraSegment background = GraSegment::OpenChild(area, "background");
    background.SetColor("faces", 0xF4F4F4);
    // A bar from 0 to 1 across and 0 to `aspect` up covers the whole data area. It goes in at the
    // background depth, behind the plots.
    InsertBar(background, BarRect{0, 1, 0, aspect}, kDepthBackground);

    // Axis lines and ticks on the left and bottom.
    const GraSegment axes = GraSegment::OpenChild(content, "axes");
    axes.InsertLine({0, 0, 0}, {1, 0, 0});
    axes.InsertLine({0, 0, 0}, {0, aspect, 0});
    TickSettings ticks;
    ticks.Minor = true;
    ticks.MinorCount = 1;
    ticks.Placement = TickPlacement::Outside;
    for (const TickMark& m : MakeValueTicks(y.Scale, ticks, 0.025, 0.0125).Marks) {
        const TickLine t =
            VerticalAxisTick(TickPlacement::Outside, 0, m.Fraction * aspect, m.Length);
        axes.InsertLine({static_cast<float>(t.X1), static_cast<float>(t.Y1), kDepthCurves},
                        {static_cast<float>(t.X2), static_cast<float>(t.Y2), kDepthCurves});
    }

    // Two clustered bar plots, twelve periods across the data area.
    const double period = 1.0 / 12;
    const ClusterMember members[] = {{true, false, BarKind::Clustered, 2, 2, 0.2},
                                     {false, true, BarKind::Clustered, 1, 1, 0}};
    const BarCluster cluster = MakeBarCluster(members, period);
    // `shift` is counted in periods: 0 puts a point at the start of its period, 0.5 in the middle.
    // Period 3 with 0.5 lands at 3.5 / 12, about 0.292.
    auto plot_points = [&](const std::vector<double>& v, double shift) {
        PlotPoints p;
        for (int i = 0; i < 12; ++i) {
            p.Points.push_back({static_cast<float>((i + shift) * period), height(v[i]), 0});
            p.Values.push_back(v[i]);
        }
        return p;
    };
    const std::vector<PlotPoints> bar_plots{plot_points(bars_a, 0), plot_points(bars_b, 0)};
    std::vector<GraSegment> bar_segments;
    const std::uint32_t bar_colours[] = {0xC08040, 0x4080C0};
    // Segments, points and colours are matched by position, so plot j must be added as the j-th
    // segment.
    for (int j = 0; j < 2; ++j) {
        bar_segments.push_back(GraSegment::OpenChild(area, "plot_0_" + std::to_string(j)));
        bar_segments.back().SetColor("faces", bar_colours[j]);
    }
    BarGroupStyle bar_style;
    // The drawn widths come from the cluster computed for the same period length; another length
    // would no longer fit the points' spacing.
    bar_style.Widths = {cluster.SlotWidth, cluster.BarWidth, cluster.BarsPerPeriod};
    bar_style.PlotsInList = 2;
    ASSERT_TRUE(DrawBarGroup(bar_segments, bar_plots, bar_style,
                             BarBaseOf(y.Scale, 0, frame->Aspect), aspect));

    // A smoothed line with markers and a gap, shaded down to the crossing; a stepped line
    // (steps start on their periods' ticks) shaded to a third curve.
    std::vector<GraPoint> smooth_source = plot_points(line_a, 0.5).Points;
    // Only y is marked; x stays, so the points on both sides keep their places. The gap at 7.5 /
    // 12 = 0.625 is met by the smoothing, the markers and the shading alike.
    smooth_source[7].y = kGraPointMissing;
    const GraSegment curve = GraSegment::OpenChild(area, "plot_1_0");
    curve.SetColor("lines", 0x0000C0);
    curve.SetLineWeight(2);
    curve.SetColor("markers", 0x0000C0);
    curve.SetMarkerSymbol(4);
    ASSERT_TRUE(
        DrawLinePlot(curve, smooth_source, {PlotKind::Smoothed, false, 0, false, 0}, aspect));
    // Markers use the twelve source points, not the smoothed ones, so eleven appear, the gap
    // having none.
    ASSERT_TRUE(InsertMarkers(curve, smooth_source, kDepthMarkers));

    const std::vector<GraPoint> step_source = plot_points(line_b, 0).Points;
    const GraSegment steps = GraSegment::OpenChild(area, "plot_1_1");
    steps.SetColor("lines", 0x008000);
    steps.SetLineWeight(1);
    // A step is one period wide, and its points are unshifted so that each step begins on a tick.
    ASSERT_TRUE(DrawLinePlot(steps, step_source,
                             {PlotKind::Stepped, false, 0, false, static_cast<float>(period)},
                             aspect));

    const GraSegment shading = GraSegment::OpenChild(curve, "shading");
    shading.SetColor("faces", 0xB0C8F0);
    // With edges shown, the outlines of the shading polygons would be drawn as lines across the
    // area.
    shading.SetVisibility("edges", false);
    const CrossingPlace crossing = CrossingOf(y.Scale, 50, frame->Aspect);
    ASSERT_TRUE(DrawShading(shading, smooth_source, ShadingMode::DownToCrossing,
                            static_cast<float>(crossing.Height), aspect, false));
    const GraSegment between = GraSegment::OpenChild(steps, "shading");
    between.SetColor("faces", 0xD0F0D0);
    between.SetVisibility("edges", false);
    // Both curves are built with the same 0.5 shift, so they share their x values point by point.
    // The extra depth step keeps this shading off the plane of the first one.
    InsertPolygons(between,
                   ShadeBetween(plot_points(line_b, 0.5).Points,
                                plot_points(Series(10, 5, 0), 0.5).Points, false),
                   kDepthShading + kDepthShadingStep);
    const GraSegment cross = GraSegment::OpenChild(area, "crossing");
    cross.SetColor("lines", 0xC00000);
    if (crossing.Drawn)
        cross.InsertLine({0, static_cast<float>(crossing.Height), kDepthCurves},
                         {1, static_cast<float>(crossing.Height), kDepthCurves});

    std::vector<std::uint8_t> pixels;
    int width = 0, height_px = 0;
    // The page is 6 x 4 in, so 576 x 384 is 96 pixels an inch with the same proportions. The
    // callback copies the picture out for the checks below.
    ASSERT_TRUE(TheDevices().RegisterWindow(
        kWindow, 576, 384, [&](const std::vector<std::uint8_t>& rgb, int w, int h) {
            pixels = rgb;
            width = w;
            height_px = h;
        }));
    {
        // The view shows the page by including its content.
        GraView view(session, page, kWindow, false);
        view.Refresh(true);
    }
    // Both sizes start at 0, so these checks also fail if the callback never ran.
    ASSERT_EQ(width, 576);
    ASSERT_EQ(height_px, 384);
    // Bars, curves and shading put colour into the picture; its corners stay white.
    int blue = 0;
    // A pixel takes three bytes. It counts when the first is under 80 and the third over 150,
    // which white, with 255 in each, does not meet. Of 221,184 pixels more than 200 must count,
    // enough to tell a drawing from a blank page.
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        if (pixels[i + 2] > 150 && pixels[i] < 80) ++blue;
    EXPECT_GT(blue, 200);
    EXPECT_EQ(pixels[0], 255);

    // Does nothing when the folder exists, so the test can be repeated.
    std::filesystem::create_directories(QUORIN_GRAPH_OUTPUT);
    std::string error;
    auto out = gfx::OpenFrame(width, height_px, error);
    const auto image = gfx::Image::FromRgb(pixels, width, height_px);
    ASSERT_TRUE(out && image) << error;
    out->GetCanvas().DrawImage(*image,
                               {0, 0, static_cast<double>(width), static_cast<double>(height_px)});
    EXPECT_TRUE(out->WritePng(std::string(QUORIN_GRAPH_OUTPUT) + "/data_area.png"));
}

}  // namespace
}  // namespace quorin::graph
