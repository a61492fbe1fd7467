// Bar groups in scene dumps: clustered bars side by side, stacked bars at their depths,
// overlaid bars shorter in front, and overclipped bars cut by the later plots.
#include "graph/renderer/draw/gra_bar_group.h"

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

class BarGroupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShutDownKit();
        StartKit();
        page_ = std::make_unique<GraPage>(session_);
    }
    void TearDown() override {
        page_.reset();
        ShutDownKit();
    }
    std::vector<GraSegment> Segments(int n) {
        std::vector<GraSegment> out;
        for (int j = 0; j < n; ++j)
            out.push_back(
                GraSegment::OpenChild(GraSegment(page_->ContentKey),
                                      "g" + std::to_string(groups_) + "_" + std::to_string(j)));
        ++groups_;
        return out;
    }
    static PlotPoints Plot(std::vector<float> heights) {
        PlotPoints p;
        float x = 0;
        for (float h : heights) {
            p.Points.push_back({x, h, 0});
            p.Values.push_back(h);
            x += 0.25f;
        }
        return p;
    }
    GraSession session_;
    std::unique_ptr<GraPage> page_;
    int groups_ = 0;
};

TEST_F(BarGroupTest, ClusteredStackedAndOverlaid) {
    const BarBase base{0, false, false};
    BarGroupStyle style;
    style.Widths = {0.25, 0.1, 2};
    style.PlotsInList = 2;
    const std::vector<PlotPoints> plots{Plot({0.2f, 0.3f}), Plot({0.1f, kGraPointMissing})};

    auto segments = Segments(2);
    ASSERT_TRUE(DrawBarGroup(segments, plots, style, base, 0.5f));
    EXPECT_EQ(TheKit().Dump(segments[1].key()),
              "segment " + segments[1].FullName() +
                  "\n  polygon: 0.100000001 0 -0.284999996 0.200000003 0 -0.284999996 "
                  "0.200000003 0.100000001 -0.284999996 0.100000001 0.100000001 -0.284999996\n");

    style.Kind = BarKind::Stacked;
    segments = Segments(2);
    ASSERT_TRUE(DrawBarGroup(segments, plots, style, base, 0.5f));
    // The second plot lies behind the first, on the same place.
    EXPECT_NE(TheKit().Dump(segments[1].key()).find("polygon: 0 0 -0.192499995"), std::string::npos)
        << TheKit().Dump(segments[1].key());

    style.Kind = BarKind::Overlaid;
    segments = Segments(2);
    ASSERT_TRUE(DrawBarGroup(segments, plots, style, base, 0.5f));
    // Lengths 0.2 and 0.1 of a room of 0.5: depths -0.285 + 0.185 x 0.4 and x 0.2.
    EXPECT_NE(TheKit().Dump(segments[0].key()).find("-0.210999995"), std::string::npos)
        << TheKit().Dump(segments[0].key());
    EXPECT_NE(TheKit().Dump(segments[1].key()).find("-0.247999996"), std::string::npos)
        << TheKit().Dump(segments[1].key());
}

TEST_F(BarGroupTest, OverclippedBarsKeepWhatStaysBeyondLaterOnes) {
    const BarBase base{0, false, false};
    BarGroupStyle style;
    style.Kind = BarKind::Overclipped;
    style.Widths = {0.25, 0.1, 1};
    style.PlotsInList = 2;
    // Period 0: 10 and 4 leave 4 to 10; period 1: 10 and 12 leave nothing.
    const std::vector<PlotPoints> plots{Plot({0.4f, 0.4f}), Plot({0.16f, 0.48f})};
    auto segments = Segments(2);
    ASSERT_TRUE(DrawBarGroup(segments, plots, style, base, 0.5f));
    const std::string first = TheKit().Dump(segments[0].key());
    EXPECT_EQ(first, "segment " + segments[0].FullName() +
                         "\n  polygon: 0 0.159999996 -0.284999996 0.100000001 0.159999996 "
                         "-0.284999996 0.100000001 0.400000006 -0.284999996 0 0.400000006 "
                         "-0.284999996\n");
    EXPECT_EQ(TheKit().Dump(segments[1].key()), "segment " + segments[1].FullName() + "\n");
}

}  // namespace
}  // namespace quorin::graph
