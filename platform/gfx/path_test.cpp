// Paths: arcs through their expected points, and the winding equivalent of an even-odd
// region, checked by counting crossings at sample points under both rules.
#include "platform/gfx/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorin::gfx {
namespace {

using Polygon = std::vector<Point>;

// Each polygon becomes one figure of the path, in the order given, so the tests can compare figure
// counts before and after a conversion.
Path FromPolygons(const std::vector<Polygon>& polygons) {
    Path path;
    for (const Polygon& p : polygons)
        path.AddPolygon(p);
    return path;
}

// The straight figures of a path, as point lists.
std::vector<Polygon> Figures(const Path& path) {
    // A move_to opens a new list and each line_to extends the latest one, so the path must start
    // with a move_to. Other verbs are skipped: a close adds no point because Winding joins the
    // last point to the first itself.
    std::vector<Polygon> figures;
    for (const PathElement& e : path.Elements()) {
        if (e.verb == PathVerb::move_to) figures.emplace_back();
        if (e.verb == PathVerb::move_to || e.verb == PathVerb::line_to)
            figures.back().push_back(e.points[0]);
    }
    return figures;
}

// Sums signed crossings of the horizontal ray from q towards larger x. For Square(0, 0, 100) and q
// = (50, 50), the edge (100, 0) to (100, 100) gives side = 5000 and counts +1, while the edge at x
// = 0 has the wrong sign and is ignored, so the result is 1. The clockwise square gives -1.
int Winding(const std::vector<Polygon>& figures, Point q) {
    int winding = 0;
    for (const Polygon& p : figures)
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Point a = p[i];
            const Point b = p[(i + 1) % p.size()];
            const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
            // One end of the y range is included and the other is not, so a ray passing exactly
            // through a shared vertex counts it once, and horizontal edges count nothing.
            if (a.y <= q.y && b.y > q.y && side > 0) ++winding;
            if (a.y > q.y && b.y <= q.y && side < 0) --winding;
        }
    return winding;
}

Polygon Square(double x, double y, double size, bool clockwise = false) {
    Polygon p = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    // Swapping the second and fourth corners reverses the direction while keeping the start corner
    // and the outline.
    if (clockwise) std::swap(p[1], p[3]);
    return p;
}

TEST(PathTest, WindingEquivalentFillsWhatEvenOddFills) {
    struct Case {
        const char* what;
        std::vector<Polygon> figures;
    };
    const Case cases[] = {
        {"ring, both the same way", {Square(0, 0, 100), Square(25, 25, 50)}},
        {"ring, hole already reversed", {Square(0, 0, 100), Square(25, 25, 50, true)}},
        {"three nested", {Square(0, 0, 100), Square(10, 10, 80), Square(30, 30, 40)}},
        {"four nested, outer clockwise",
         {Square(0, 0, 100, true), Square(10, 10, 80), Square(20, 20, 60, true),
          Square(40, 40, 20)}},
        {"two apart, one with a hole",
         {Square(0, 0, 40), Square(60, 60, 40, true), Square(70, 70, 20)}},
        {"hole listed first", {Square(25, 25, 50), Square(0, 0, 100)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Path converted = FromPolygons(c.figures).WindingEquivalent();
        const auto figures = Figures(converted);
        ASSERT_EQ(figures.size(), c.figures.size());
        // The samples are 1, 5.3, 9.6 and so on. Their only whole values are 1, 44 and 87, none of
        // which is a side of a square above, so no sample sits on an edge where the answer would
        // be ambiguous.
        for (double x = 1; x < 100; x += 4.3)
            for (double y = 1; y < 100; y += 4.3) {
                // Comparing with != 0 also handles negative windings, since -1 % 2 is -1 in C++.
                // In the plain ring, (50, 50) has winding 2 and is empty here; the converted path
                // must bring it to 0.
                const bool even_odd = Winding(c.figures, {x, y}) % 2 != 0;
                EXPECT_EQ(Winding(figures, {x, y}) != 0, even_odd) << x << "," << y;
            }
    }
}

TEST(PathTest, ReversedCurvesKeepTheirShape) {
    Path ring;
    ring.AddEllipse({0, 0, 100, 100});
    ring.AddEllipse({25, 25, 50, 50});
    const Path converted = ring.WindingEquivalent();
    ASSERT_EQ(converted.Elements().size(), ring.Elements().size());
    // The inner ellipse runs clockwise now (the outer one, first, keeps its way): its first
    // quarter goes down from the right.
    const auto& inner = converted.Elements();
    // The outer ellipse takes the first six elements, so index 6 opens the inner one, at the right
    // end of its box: x = 25 + 50, y = 25 + 25.
    EXPECT_EQ(inner[6].verb, PathVerb::move_to);
    EXPECT_NEAR(inner[6].points[0].x, 75, 1e-9);
    EXPECT_NEAR(inner[6].points[0].y, 50, 1e-9);
    // points[2] is a curve's end. Unreversed, this quarter would end at the top, (50, 25), instead
    // of (50, 75).
    EXPECT_NEAR(inner[7].points[2].x, 50, 1e-9);
    EXPECT_NEAR(inner[7].points[2].y, 75, 1e-9);
    // The outer one is untouched.
    EXPECT_NEAR(converted.Elements()[1].points[2].y, 0, 1e-9);
}

TEST(PathTest, ArcsRunCounterClockwiseThroughTheirEnds) {
    struct Case {
        double start, sweep;
        Point end;
        std::size_t curves;
    };
    // Angles are in degrees from the right, and y grows downwards, so an end is (50 + 50 cos a, 50
    // - 50 sin a). Starting at 45 and turning 360 gives 50 + 35.355 and 50 - 35.355. Each quarter
    // turn takes one curve.
    const Case cases[] = {
        {0, 90, {50, 0}, 1},     {0, 180, {0, 50}, 2},
        {90, -90, {100, 50}, 1}, {45, 360, {85.35533905932738, 14.644660940672624}, 4},
        {0, 720, {100, 50}, 4},  // more than a turn draws one turn
    };
    for (const Case& c : cases) {
        Path path;
        path.AddArc({0, 0, 100, 100}, c.start, c.sweep);
        ASSERT_EQ(path.Elements().size(), 1 + c.curves);
        const Point end = path.Elements().back().points[2];
        EXPECT_NEAR(end.x, c.end.x, 1e-9) << c.start << " " << c.sweep;
        EXPECT_NEAR(end.y, c.end.y, 1e-9) << c.start << " " << c.sweep;
        // The middle of each curve lies on the circle (within the approximation's error).
        for (std::size_t i = 1; i < path.Elements().size(); ++i) {
            const PathElement& e = path.Elements()[i];
            // A curve stores only its two control points and its end, so its start is the end of
            // the element before it: points[0] of a move_to, points[2] of a curve.
            const Point from = path.Elements()[i - 1].verb == PathVerb::move_to
                                   ? path.Elements()[i - 1].points[0]
                                   : path.Elements()[i - 1].points[2];
            // A cubic Bézier at t = 1/2 weighs its four points 1, 3, 3, 1 over 8.
            const double mx = (from.x + 3 * e.points[0].x + 3 * e.points[1].x + e.points[2].x) / 8;
            const double my = (from.y + 3 * e.points[0].y + 3 * e.points[1].y + e.points[2].y) / 8;
            EXPECT_NEAR(std::hypot(mx - 50, my - 50), 50, 0.03);
        }
    }
}

}  // namespace
}  // namespace quorin::gfx
