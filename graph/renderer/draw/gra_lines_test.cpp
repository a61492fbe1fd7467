// Line geometry against hand-computed coordinates: runs across gaps, lines cut at the data
// area's edges, steps, ticks, marked pieces and the polygons of shaded areas.
#include "graph/renderer/draw/gra_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin::graph {
namespace {

constexpr float M = kGraPointMissing;

// Six significant digits hide float rounding, so that results can be compared as text with
// hand-computed values. Depth is not part of the text.
std::string Text(const Polyline& line) {
    std::string out;
    char buffer[64];
    for (const GraPoint& p : line) {
        std::snprintf(buffer, sizeof buffer, "(%g,%g)", p.x, p.y);
        out += buffer;
    }
    return out;
}

std::vector<std::string> Texts(const std::vector<Polyline>& lines) {
    std::vector<std::string> out;
    for (const Polyline& line : lines)
        out.push_back(Text(line));
    return out;
}

TEST(GraLines, RunsAcrossGapsAndCutsAtTheEdges) {
    // The missing point at the end checks that no empty run is added after the last real one.
    const std::vector<GraPoint> points{{0, 1, 0}, {1, M, 0}, {2, 2, 0}, {3, 3, 0}, {4, M, 0}};
    EXPECT_EQ(Texts(PresentRuns(points, false)), (std::vector<std::string>{"(0,1)", "(2,2)(3,3)"}));
    EXPECT_EQ(Texts(PresentRuns(points, true)), (std::vector<std::string>{"(0,1)(2,2)(3,3)"}));

    const Polyline run{{0, 0.5f, 0}, {1, 1.5f, 0}, {2, 0.5f, 0}, {3, -0.5f, 0}, {4, 2, 0}};
    // The run leaves through the top at x = 0.5, returns at 1.5 and leaves through the bottom at
    // 2.5. The last segment rises from -0.5 to 2 with both ends outside: it meets 0 after 0.5 /
    // 2.5 of its length (3.2) and 1 after 1.5 / 2.5 (3.6).
    EXPECT_EQ(
        Texts(ClipRunToBand(run, 0, 1)),
        (std::vector<std::string>{"(0,0.5)(0.5,1)", "(1.5,1)(2,0.5)(2.5,0)", "(3.2,0)(3.6,1)"}));
    // Both points lie above the band, so the segment between them never enters it.
    const Polyline outside{{0, 2, 0}, {1, 3, 0}};
    EXPECT_TRUE(ClipRunToBand(outside, 0, 1).empty());
}

TEST(GraLines, StepsTicksAndMarkedPieces) {
    const Polyline run{{0, 1, 0}, {1, 2, 0}, {3, 0.5f, 0}};
    EXPECT_EQ(Text(StepRun(run, 0.5f)), "(0,1)(1,1)(1,2)(3,2)(3,0.5)(3.5,0.5)");
    // Steps are cut at the edge like any line.
    EXPECT_EQ(Texts(ClipRunToBand(StepRun(run, 0.5f), 0, 1.5f)),
              (std::vector<std::string>{"(0,1)(1,1)(1,1.5)", "(3,1.5)(3,0.5)(3.5,0.5)"}));
    EXPECT_EQ(Text(PointsInBand(std::vector<GraPoint>{{0, 1, 0}, {1, 2, 0}, {2, M, 0}}, 0, 1.5f)),
              "(0,1)");

    const auto ticks = TickPieces(std::vector<GraPoint>{{1, 2, 0}, {2, M, 0}}, 0.4f);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_FLOAT_EQ(ticks[0].To.x, 1.4f);
    EXPECT_FLOAT_EQ(ticks[0].To.y, 2);

    // The first piece is 5 long with direction (0.6, 0.8), so 0.5 off each end moves it by (0.3,
    // 0.4). The second is 0.5 long, under the 1 that both ends would take.
    const auto pieces = MarkedPieces(Polyline{{0, 0, 0}, {3, 4, 0}, {3.5f, 4, 0}}, 0.5f);
    ASSERT_EQ(pieces.size(), 1u);  // the second piece is too short to show
    EXPECT_FLOAT_EQ(pieces[0].From.x, 0.3f);
    EXPECT_FLOAT_EQ(pieces[0].From.y, 0.4f);
    EXPECT_FLOAT_EQ(pieces[0].To.x, 2.7f);
    EXPECT_FLOAT_EQ(pieces[0].To.y, 3.6f);
}

TEST(GraLines, ShadingModesAroundALevel) {
    const Polyline run{{0, 1, 0}, {1, -1, 0}, {2, 1, 0}};
    // The crossing point appears twice because it already lies on the level when the closing
    // points are added there.
    EXPECT_EQ(Texts(ShadeToLevel(run, 0, ShadeSide::Above)),
              (std::vector<std::string>{"(0,1)(0.5,0)(0.5,0)(0,0)", "(1.5,0)(2,1)(2,0)(1.5,0)"}));
    EXPECT_EQ(Texts(ShadeToLevel(run, 0, ShadeSide::Below)),
              (std::vector<std::string>{"(0.5,0)(1,-1)(1.5,0)(1.5,0)(0.5,0)"}));
    EXPECT_EQ(ShadeToLevel(run, 0, ShadeSide::Both).size(), 3u);
    // Down to the bottom of the data area: one polygon under the whole run.
    EXPECT_EQ(Texts(ShadeToLevel(Polyline{{0, 1, 0}, {1, 2, 0}}, 0, ShadeSide::Both)),
              (std::vector<std::string>{"(0,1)(1,2)(1,0)(0,0)"}));
}

TEST(GraLines, ShadingBetweenTwoCurvesSplitsWhereTheyCross) {
    // The second curve is flat at 1 and the first passes it halfway between x = 0 and 1, so both
    // polygons share the corner (0.5,1).
    const std::vector<GraPoint> a{{0, 0, 0}, {1, 2, 0}, {2, 2, 0}};
    const std::vector<GraPoint> b{{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    EXPECT_EQ(Texts(ShadeBetween(a, b, false)),
              (std::vector<std::string>{"(0,0)(0.5,1)(0.5,1)(0,1)",
                                        "(0.5,1)(1,2)(2,2)(2,1)(1,1)(0.5,1)"}));
    // Without joining, the gap leaves one pair on each side, too few for a polygon. Joined, the
    // first curve runs from 0 to 2 across the gap and meets the second at (1,1).
    const std::vector<GraPoint> gap{{0, 0, 0}, {1, M, 0}, {2, 2, 0}};
    EXPECT_TRUE(ShadeBetween(gap, b, false).empty());
    EXPECT_EQ(Texts(ShadeBetween(gap, b, true)),
              (std::vector<std::string>{"(0,0)(1,1)(1,1)(0,1)", "(1,1)(2,2)(2,1)(1,1)"}));
}

}  // namespace
}  // namespace quorin::graph
