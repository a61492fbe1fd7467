// Line plots by kind in scene dumps: connected lines broken at gaps or joined, steps with their
// last period, points and ticks inside the data area, marked pieces with markers, smoothed
// curves, shaded areas and the shading modes.
#include "graph/renderer/draw/gra_line_plot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "platform/gfx/kit.h"

namespace quorin::graph {
namespace {

using gfx::kit::TheKit;

constexpr float M = kGraPointMissing;

// The search resumes one character after each match, so a short word is also found inside a longer
// one.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Gives each test a newly started kit and one page on it, and a way to read back what a single
// draw call left in a segment. `session_` is declared before `page_`, so it outlives the page
// built on it.
class LinePlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShutDownKit();
        StartKit();
        page_ = std::make_unique<GraPage>(session_);
    }
    void TearDown() override {
        // The page goes while the kit it was made with is still running, the reverse of the order
        // in SetUp.
        page_.reset();
        ShutDownKit();
    }
    // The dump of a fresh segment after `draw`.
    template <typename Draw>
    std::string Drawn(Draw draw) {
        // The counter gives each segment a name of its own (p0, p1 and so on), so a dump holds the
        // items of one draw call only.
        const GraSegment s =
            GraSegment::OpenChild(GraSegment(page_->ContentKey), "p" + std::to_string(n_++));
        EXPECT_TRUE(draw(s));
        return TheKit().Dump(s.key());
    }
    GraSession session_;
    std::unique_ptr<GraPage> page_;
    int n_ = 0;
};

TEST_F(LinePlotTest, KindsDrawTheirItems) {
    const std::vector<GraPoint> pts{
        {0, 0.1f, 0}, {0.25f, 0.2f, 0}, {0.5f, M, 0}, {0.75f, 0.9f, 0}, {1, 0.3f, 0}};
    struct Case {
        const char* name;
        LinePlotStyle style;
        int polylines, lines, markers;
    };
    // With aspect 0.5 the third point is missing and the fourth, at 0.9, lies above the band,
    // which leaves three points for markers and ticks. Connected, the first two points make one
    // line, and the other starts on the top edge at x = 0.917 and ends at the last point. Joined,
    // the line leaves the band at x = 0.464 and comes back at 0.917, so there are again two.
    const Case cases[] = {
        {"connected", {PlotKind::Connected, false, 0, false, 0}, 2, 0, 0},
        {"joined", {PlotKind::Connected, false, 0, true, 0}, 2, 0, 0},  // cut at the top edge
        {"points inside", {PlotKind::Point, false, 0, false, 0}, 0, 0, 3},
        {"ticks inside", {PlotKind::Tick, false, 0, false, 0.1f}, 0, 3, 0},
        {"marked", {PlotKind::Connected, true, 0.01f, false, 0}, 0, 2, 3},
        {"stepped", {PlotKind::Stepped, false, 0, false, 0.25f}, 2, 0, 0},
        {"smoothed", {PlotKind::Smoothed, false, 0, false, 0}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string dump =
            Drawn([&](const GraSegment& s) { return DrawLinePlot(s, pts, c.style, 0.5f); });
        EXPECT_EQ(Count(dump, "polyline:"), c.polylines) << c.name << "\n" << dump;
        // The line break and the two spaces keep "line:" from matching the end of "polyline:".
        EXPECT_EQ(Count(dump, "\n  line:"), c.lines) << c.name << "\n" << dump;
        EXPECT_EQ(Count(dump, "marker:"), c.markers) << c.name << "\n" << dump;
    }
    // The last step runs across its own period.
    const std::vector<GraPoint> two{{0, 0.1f, 0}, {0.5f, 0.2f, 0}};
    const std::string steps = Drawn([&](const GraSegment& s) {
        return DrawLinePlot(s, two, {PlotKind::Stepped, false, 0, false, 0.5f}, 1);
    });
    // The value 0.2 is held from x = 0.5 to 0.5 + 0.5 = 1. The third number of each point is the
    // depth given to the insert, not the z of 0 in the input.
    EXPECT_NE(steps.find("polyline: 0 0.100000001 -0.300000012 0.5 0.100000001 -0.300000012 0.5 "
                         "0.200000003 -0.300000012 1 0.200000003 -0.300000012"),
              std::string::npos)
        << steps;
    // Three points smooth to 1,001.
    const std::vector<GraPoint> three{{0, 0, 0}, {0.5f, 0.4f, 0}, {1, 0, 0}};
    // Opened by hand instead of through Drawn, because the item itself is examined here and not
    // its text.
    const GraSegment s = GraSegment::OpenChild(GraSegment(page_->ContentKey), "smooth");
    ASSERT_TRUE(DrawLinePlot(s, three, {PlotKind::Smoothed, false, 0, false, 0}, 1));
    const auto* segment = TheKit().FindSegment(s.key());
    // Has to stop the test on failure, since the next line reads the first item.
    ASSERT_EQ(segment->items.size(), 1u);
    EXPECT_EQ(GeometryKey(segment->items[0]).CountPoints(), 1001);
}

TEST_F(LinePlotTest, ShadedAreasAndShadingModes) {
    const std::vector<GraPoint> pts{{0, 0.4f, 0}, {0.5f, 0.1f, 0}, {1, 0.4f, 0}};
    const std::string area =
        Drawn([&](const GraSegment& s) { return DrawShadedArea(s, pts, false, 2); });
    EXPECT_EQ(Count(area, "polygon:"), 1);
    EXPECT_NE(area.find("0.129999995"), std::string::npos) << area;  // depth 0.1 + 2 x 0.015
    struct Case {
        ShadingMode mode;
        int polygons;
    };
    // The curve falls from 0.4 to 0.1 and rises again, so it meets the crossing height 0.25 at x =
    // 0.25 and 0.75. That gives two stretches above and one below, three when both sides count.
    // Against the bottom or the top the run stays whole.
    for (const Case& c : {Case{ShadingMode::DownToXBottom, 1}, Case{ShadingMode::UpToXTop, 1},
                          Case{ShadingMode::DownToCrossing, 2}, Case{ShadingMode::UpToCrossing, 1},
                          Case{ShadingMode::ToCrossing, 3}, Case{ShadingMode::ToPlot, 0}}) {
        const std::string dump = Drawn(
            [&](const GraSegment& s) { return DrawShading(s, pts, c.mode, 0.25f, 0.5f, false); });
        EXPECT_EQ(Count(dump, "polygon:"), c.polygons) << static_cast<int>(c.mode) << dump;
    }
}

}  // namespace
}  // namespace quorin::graph
