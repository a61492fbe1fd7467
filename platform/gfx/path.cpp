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
    if (points.empty()) return;
    elements_.reserve(elements_.size() + points.size());
    MoveTo(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        LineTo(points[i]);
}

void Path::AddPolygon(std::span<const Point> points) {
    if (points.empty()) return;
    AddPolyline(points);
    Close();
}

void Path::AddRectangle(const Rect& r) {
    MoveTo({r.x, r.y});
    LineTo({r.x + r.width, r.y});
    LineTo({r.x + r.width, r.y + r.height});
    LineTo({r.x, r.y + r.height});
    Close();
}

void Path::AddEllipse(const Rect& r) {
    const Point centre{r.x + r.width / 2, r.y + r.height / 2};
    MoveTo({centre.x + r.width / 2, centre.y});
    ArcSegments(centre, r.width / 2, r.height / 2, 0, 360);
    Close();
}

void Path::AddArc(const Rect& r, double start_degrees, double sweep_degrees, bool pie) {
    const Point centre{r.x + r.width / 2, r.y + r.height / 2};
    const double rx = r.width / 2;
    const double ry = r.height / 2;
    const double a = start_degrees * std::numbers::pi / 180.0;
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
    const double limited = std::clamp(sweep, -360.0, 360.0);
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(limited) / 90.0 - 1e-9)));
    const double step = limited / pieces * std::numbers::pi / 180.0;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = start * std::numbers::pi / 180.0;
    // On the page y grows downward, so the angle's sine is subtracted.
    auto at = [&](double t) {
        return Point{centre.x + rx * std::cos(t), centre.y - ry * std::sin(t)};
    };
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
