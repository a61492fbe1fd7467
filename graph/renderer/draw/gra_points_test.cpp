// Point lists and smoothing: the Hermite curve against scipy's CubicHermiteSpline with the same
// tangents (tests/gra_draw/smooth_check.py wrote the cases), missing points, the counts that are
// not smoothed and appends past a list's room.
#include "graph/renderer/draw/gra_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::graph {
namespace {

// One fixture case: the points fed to the smoothing and the dense curve expected back. The file
// carries only x and y, so z stays 0 in both lists.
struct SmoothCase {
    std::string name;
    std::vector<GraPoint> source;
    std::vector<GraPoint> curve;
};

// "M" becomes the exact marker value, so gaps can be compared with == rather than within a
// tolerance.
float ReadY(const std::string& text) {
    return text == "M" ? kGraPointMissing : std::stof(text);
}

// A case is a "case name n" line, n lines of x and y, a line holding the curve's count, then that
// many points. Other lines between cases are skipped. An unreadable file records a failure and
// yields no cases.
std::vector<SmoothCase> ReadCases() {
    std::ifstream in(std::string(QUORIN_GRA_DRAW_FIXTURES) + "/smooth_cases.txt");
    EXPECT_TRUE(in.good());
    std::vector<SmoothCase> cases;
    std::string line;
    // Reads through the same stream and line buffer as the loop below, so calls must follow the
    // file's order. At the end of the file the list is left shorter than n.
    auto points = [&](std::size_t n, std::vector<GraPoint>& out) {
        for (std::size_t i = 0; i < n && std::getline(in, line); ++i) {
            std::istringstream fields(line);
            std::string x, y;
            fields >> x >> y;
            out.push_back(GraPoint{std::stof(x), ReadY(y), 0});
        }
    };
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) != 0) continue;
        std::istringstream head(line.substr(5));
        SmoothCase c;
        std::size_t n = 0;
        head >> c.name >> n;
        points(n, c.source);
        std::getline(in, line);
        // The count starts after six leading characters; stoul throws when no number stands there.
        const std::size_t count = std::stoul(line.substr(6));
        points(count, c.curve);
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(GraSmoothing, CurveMatchesScipyHermiteSpline) {
    const auto cases = ReadCases();
    // Without this check an empty fixture would pass, as the loop would compare nothing.
    ASSERT_EQ(cases.size(), 6u);
    for (const SmoothCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraPointList curve;
        ASSERT_TRUE(SmoothCurve(c.source, curve));
        const std::size_t n = c.source.size();
        // n points have n - 1 gaps, each filled with the same number of steps: 3 points give 499 *
        // 2 + 3 = 1001.
        EXPECT_EQ(curve.size(), static_cast<std::size_t>(SmoothingSteps(n)) * (n - 1) + n);
        EXPECT_EQ(curve.size(), curve.capacity());
        ASSERT_EQ(curve.size(), c.curve.size());
        // The tolerance scales with the largest present y, but not below 1. Counting the missing
        // marker would widen it to about 1e9 and let any value pass.
        float largest = 1;
        for (const GraPoint& p : c.curve)
            if (p.y != kGraPointMissing) largest = std::max(largest, std::fabs(p.y));
        float widest = 1;
        for (const GraPoint& p : c.curve)
            widest = std::max(widest, std::fabs(p.x));
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const GraPoint& want = c.curve[i];
            const GraPoint& got = curve[i];
            EXPECT_NEAR(got.x, want.x, 1e-6 * widest) << "point " << i;
            if (want.y == kGraPointMissing)
                EXPECT_EQ(got.y, kGraPointMissing) << "point " << i;
            else
                EXPECT_NEAR(got.y, want.y, 1e-6 * largest) << "point " << i;
        }
    }
}

TEST(GraSmoothing, StepCountsKeepCurvesNearAThousandPoints) {
    EXPECT_EQ(SmoothingSteps(3), 499);
    EXPECT_EQ(SmoothingSteps(500), 2);
    EXPECT_EQ(SmoothingSteps(999), 1);
    // Fewer than 3 or more than 999 points are drawn as they are.
    std::vector<GraPoint> two{{0, 1, 0}, {1, 2, 0}};
    std::vector<GraPoint> many(1000, GraPoint{0, 1, 0});
    GraPointList out;
    EXPECT_FALSE(SmoothCurve(two, out));
    EXPECT_FALSE(SmoothCurve(many, out));
}

TEST(GraSmoothing, TangentsAreOneSidedBesideGapsAndZeroAtThem) {
    const float m = kGraPointMissing;
    // Tangents are y differences per point, not divided by the x step of 2. Beside a gap the
    // present neighbour alone counts: 4 - 1 = 3 at both inner points. The missing fourth point
    // gets (3 - 4) / 2 = -0.5.
    const std::vector<GraPoint> points{{0, m, 0}, {2, 1, 0}, {4, 4, 0}, {6, m, 0}, {8, 3, 0}};
    const auto tangents = ComputeTangents(points, 1.0f);
    // A missing point between two present ones keeps the central difference; it is never drawn.
    const float slopes[] = {0, 3, 3, -0.5f, 0};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(tangents[i].x, 2.0f) << i;
        EXPECT_EQ(tangents[i].y, slopes[i]) << i;
    }
    // A single point has no second one to take the x step from, so 1 is expected.
    EXPECT_EQ(ComputeTangents(std::vector<GraPoint>{{5, 5, 0}}, 1.0f)[0].x, 1.0f);
}

TEST(GraPointLists, AppendsPastTheReservationAreRefused) {
    GraPointList list;
    ASSERT_TRUE(list.Reserve(2));
    EXPECT_TRUE(list.Append({1, 2, 3}));
    EXPECT_TRUE(list.Append({4, 5, 6}));
    EXPECT_FALSE(list.Append({7, 8, 9}));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].z, 6.0f);
    // An interpolation into a list reserved too small stops at its end.
    GraPointList small;
    // Three steps over three points need 3 * 2 + 3 = 9 places. Five hold the first point, its
    // three curve points and the second point, and these stay in the list after the refusal.
    ASSERT_TRUE(small.Reserve(5));
    const std::vector<GraPoint> src{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    EXPECT_FALSE(InterpolateHermite(src, ComputeTangents(src, 1.0f), 3, small));
    EXPECT_EQ(small.size(), 5u);
    GraPointList huge;
    // The byte size of this many points overflows, so this exercises the failure path without
    // using memory.
    EXPECT_FALSE(huge.Reserve(std::size_t{1} << 62));
    EXPECT_EQ(huge.capacity(), 0u);
}

TEST(GraPointLists, CrossingsSkipsAndClassification) {
    const float m = kGraPointMissing;
    const GraPoint a{0, 0, 0}, b{4, 8, 0};
    // The segment rises 2 per unit of x, so level 2 is reached at x = 1 and level 6 at x = 3.
    EXPECT_EQ(CrossingX(a, b, 2), 1.0f);
    GraPointList list;
    ASSERT_TRUE(list.Reserve(1));
    ASSERT_TRUE(AppendCrossingPoint(list, a, b, 6, 9));
    EXPECT_EQ(list[0].x, 3.0f);
    EXPECT_EQ(list[0].y, 6.0f);
    EXPECT_EQ(list[0].z, 9.0f);

    const std::vector<GraPoint> run{{0, m, 0}, {1, m, 0}, {2, 5, 0}};
    EXPECT_EQ(SkipMissing(run.data(), run.data() + 3), run.data() + 2);
    // The same address is expected as above, but here it is the end of the range: the present
    // point lies outside it.
    EXPECT_EQ(SkipMissing(run.data(), run.data() + 2), run.data() + 2);

    bool missing = false, filled = false;
    GraPoint p{0, 3, m};
    ClassifyPoint(p, 1.5f, missing, filled);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(filled);
    EXPECT_EQ(p.z, 1.5f);
    // The flags still hold the first call's results, so this also checks that both are rewritten.
    // A missing y takes precedence and leaves z unfilled.
    GraPoint q{0, m, m};
    ClassifyPoint(q, 1.5f, missing, filled);
    EXPECT_TRUE(missing);
    EXPECT_FALSE(filled);
    EXPECT_EQ(q.z, m);
}

}  // namespace
}  // namespace quorin::graph
