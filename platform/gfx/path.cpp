// Building paths: figures from points and the Bézier approximation of elliptical arcs.
#include "platform/gfx/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorin::gfx {

void Path::MoveTo(Point p) {
    elements_.push_back({PathVerb::move_to, {p, {}, {}}});
}

void Path::LineTo(Point p) {
    elements_.push_back({PathVerb::line_to, {p, {}, {}}});
}

void Path::CurveTo(Point c1, Point c2, Point end) {
    elements_.push_back({PathVerb::curve_to, {c1, c2, end}});
}

void Path::Close() {
    elements_.push_back({PathVerb::close, {}});
}

void Path::AddPolyline(std::span<const Point> points) {
    // An empty span adds nothing, since points[0] below needs at least one point. A single point
    // leaves a lone move_to.
    if (points.empty()) return;
    elements_.reserve(elements_.size() + points.size());
    MoveTo(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        LineTo(points[i]);
}

void Path::AddPolygon(std::span<const Point> points) {
    // Without this check an empty span would still append a close, which would act on whatever
    // figure came before.
    if (points.empty()) return;
    AddPolyline(points);
    Close();
}

// Runs right, down, left: clockwise on the page, so SignedArea gives it a positive sign.
// AddEllipse runs the other way.
void Path::AddRectangle(const Rect& r) {
    MoveTo({r.x, r.y});
    LineTo({r.x + r.width, r.y});
    LineTo({r.x + r.width, r.y + r.height});
    LineTo({r.x, r.y + r.height});
    Close();
}

void Path::AddEllipse(const Rect& r) {
    const Point centre{r.x + r.width / 2, r.y + r.height / 2};
    // ArcSegments appends curves but no move, so the pen must already stand at its 0 degree point,
    // the rightmost one.
    MoveTo({centre.x + r.width / 2, centre.y});
    ArcSegments(centre, r.width / 2, r.height / 2, 0, 360);
    Close();
}

void Path::AddArc(const Rect& r, double start_degrees, double sweep_degrees, bool pie) {
    const Point centre{r.x + r.width / 2, r.y + r.height / 2};
    const double rx = r.width / 2;
    const double ry = r.height / 2;
    const double a = start_degrees * std::numbers::pi / 180.0;
    // Same formula as `at` in ArcSegments, so the first curve begins exactly where this move or
    // line ends.
    const Point start{centre.x + rx * std::cos(a), centre.y - ry * std::sin(a)};
    if (pie) {
        MoveTo(centre);
        LineTo(start);
    } else {
        MoveTo(start);
    }
    ArcSegments(centre, rx, ry, start_degrees, sweep_degrees);
    if (pie) Close();
}

// Each piece of at most 90 degrees becomes one cubic whose control points lie on the tangents
// at distance 4/3 tan(theta / 4) of the radius, the usual approximation (error below 0.03%).
void Path::ArcSegments(Point centre, double rx, double ry, double start, double sweep) {
    // More than a full turn either way is cut to one turn, so an outline never runs over itself.
    const double limited = std::clamp(sweep, -360.0, 360.0);
    // The 1e-9 stops rounding noise just above a whole quotient from adding a piece: 360 gives 4,
    // while 100 gives 2 pieces of 50 degrees. A zero sweep still gives 1, which keeps the division
    // below valid.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(limited) / 90.0 - 1e-9)));
    const double step = limited / pieces * std::numbers::pi / 180.0;
    // For a quarter turn k is about 0.5523. A negative sweep makes step and k negative, which
    // turns the control points round with no separate case.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = start * std::numbers::pi / 180.0;
    // On the page y grows downward, so the angle's sine is subtracted.
    auto at = [&](double t) {
        return Point{centre.x + rx * std::cos(t), centre.y - ry * std::sin(t)};
    };
    // The derivative of `at` by the angle. It already carries both radii, so the one factor k
    // serves ellipses as well as circles.
    auto tangent = [&](double t) { return Point{-rx * std::sin(t), -ry * std::cos(t)}; };
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const Point p0 = at(a);
        const Point p3 = at(b);
        const Point t0 = tangent(a);
        const Point t3 = tangent(b);
        CurveTo({p0.x + k * t0.x, p0.y + k * t0.y}, {p3.x - k * t3.x, p3.y - k * t3.y}, p3);
        a = b;
    }
}

namespace {

// One figure of a path: its elements from a move_to up to the next.
struct Figure {
    // Indices into elements_, end exclusive.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Used for area, nesting and the three-point minimum; unreversed figures are output from their
    // original elements, with curves intact.
    std::vector<Point> outline;  // the figure flattened, curves by their points
};

// Shoelace sum, with the last point joined to the first. As y grows downward, positive means
// clockwise on the page: (0,0), (2,0), (2,1), (0,1) gives 4 / 2 = 2.
double SignedArea(const std::vector<Point>& p) {
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

bool Inside(const std::vector<Point>& polygon, Point q) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        // Counts edges crossed by a ray to the right of q. Comparing with > at both ends counts a
        // shared vertex once and skips horizontal edges, so the division never meets a zero
        // height.
        if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

Point CubicAt(Point p0, Point c1, Point c2, Point p3, double t) {
    const double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
}

}  // namespace

// Works in three passes: split the elements into figures and flatten them, count how many others
// enclose each one, then copy or reverse each figure according to that depth.
Path Path::WindingEquivalent() const {
    std::vector<Figure> figures;
    Point current;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const PathElement& e = elements_[i];
        // The second condition covers a path that does not begin with a move_to; its outline is
        // then seeded with the current point.
        if (e.verb == PathVerb::move_to || figures.empty()) {
            figures.push_back({i, i, {}});
            if (e.verb != PathVerb::move_to) figures.back().outline.push_back(current);
        }
        Figure& f = figures.back();
        f.end = i + 1;
        switch (e.verb) {
            case PathVerb::move_to:
            case PathVerb::line_to:
                current = e.points[0];
                f.outline.push_back(current);
                break;
            case PathVerb::curve_to:
                // Starts at 1 because the curve's start is already in the outline. An ellipse of
                // four curves flattens to 1 + 4 x 8 = 33 points.
                for (int k = 1; k <= 8; ++k)
                    f.outline.push_back(
                        CubicAt(current, e.points[0], e.points[1], e.points[2], k / 8.0));
                current = e.points[2];
                break;
            case PathVerb::close:
                if (!f.outline.empty()) current = f.outline.front();
                break;
        }
    }
    // Nesting depth of each figure; the outermost figures keep the way the first of them
    // runs, and every level inside runs the other way from the level around it.
    std::vector<int> depths(figures.size(), 0);
    int outer_sign = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        // Fewer than three points enclose no area, so such a figure neither nests others nor sets
        // the outer direction, and the output loop drops it.
        if (figures[i].outline.size() < 3) continue;
        // Testing one vertex is enough because figures are assumed not to cross: if one point lies
        // inside, the whole figure does.
        for (std::size_t j = 0; j < figures.size(); ++j)
            if (j != i && figures[j].outline.size() >= 3 &&
                Inside(figures[j].outline, figures[i].outline.front()))
                ++depths[i];
        if (depths[i] == 0 && outer_sign == 0)
            outer_sign = SignedArea(figures[i].outline) >= 0 ? 1 : -1;
    }
    Path result;
    for (std::size_t n = 0; n < figures.size(); ++n) {
        const Figure& f = figures[n];
        if (f.outline.size() < 3) continue;
        const bool runs_as_outer = (SignedArea(f.outline) >= 0 ? 1 : -1) == outer_sign;
        // Even depths must run as the outermost figure does, odd depths against it. Two nested
        // ellipses both run negative, so the inner one, at depth 1, is reversed; an ellipse inside
        // a rectangle already runs against it and is copied.
        const bool reverse = runs_as_outer != (depths[n] % 2 == 0);
        if (!reverse) {
            result.elements_.insert(result.elements_.end(),
                                    elements_.begin() + static_cast<std::ptrdiff_t>(f.begin),
                                    elements_.begin() + static_cast<std::ptrdiff_t>(f.end));
            continue;
        }
        // The same outline backwards: each segment from its end to its start.
        std::vector<Point> starts;
        Point at = elements_[f.begin].verb == PathVerb::move_to ? elements_[f.begin].points[0]
                                                                : f.outline.front();
        for (std::size_t i = f.begin; i < f.end; ++i) {
            const PathElement& e = elements_[i];
            // Records where the pen stood before each element, which is where that segment ends
            // once reversed.
            starts.push_back(at);
            if (e.verb == PathVerb::line_to || e.verb == PathVerb::move_to) at = e.points[0];
            if (e.verb == PathVerb::curve_to) at = e.points[2];
        }
        result.MoveTo(at);
        // The decrement inside the condition lets the unsigned index reach f.begin and stop
        // without wrapping below zero.
        for (std::size_t i = f.end; i-- > f.begin;) {
            const PathElement& e = elements_[i];
            const Point start = starts[i - f.begin];
            if (e.verb == PathVerb::line_to) result.LineTo(start);
            // Swapping the control points makes the cubic trace the same curve from its end to its
            // start.
            if (e.verb == PathVerb::curve_to) result.CurveTo(e.points[1], e.points[0], start);
        }
        // The loop emits nothing for move_to and close, so the figure is closed here. One that was
        // open becomes closed too, which leaves its filled region unchanged.
        result.Close();
    }
    return result;
}

// Checks just the points a verb uses; an empty path counts as finite. The gfx:: prefix is needed
// because this member hides the free function of the same name.
bool Path::IsFinite() const {
    return std::all_of(elements_.begin(), elements_.end(), [](const PathElement& e) {
        switch (e.verb) {
            case PathVerb::close:
                return true;
            case PathVerb::curve_to:
                return gfx::IsFinite(e.points[0]) && gfx::IsFinite(e.points[1]) &&
                       gfx::IsFinite(e.points[2]);
            default:
                return gfx::IsFinite(e.points[0]);
        }
    });
}

}  // namespace quorin::gfx
