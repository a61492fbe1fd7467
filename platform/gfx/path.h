// Paths as the canvas hands them to a drawing backend: figures of straight and cubic Bézier
// segments in canvas units. Ellipses and arcs arrive as Bézier curves (at most a quarter turn
// each), so every backend, Cairo or a recorder, draws the same outline.
#pragma once

#include <span>
#include <vector>

#include "platform/gfx/geometry.h"

namespace quorin::gfx {

enum class PathVerb { move_to, line_to, curve_to, close };

struct PathElement {
    PathVerb verb = PathVerb::move_to;
    // move_to and line_to use points[0]; curve_to uses the two control points and the end.
    Point points[3];
};

class Path {
  public:
    void MoveTo(Point p);
    void LineTo(Point p);
    void CurveTo(Point c1, Point c2, Point end);
    void Close();

    // Figures: each starts a new figure; a polygon and a rectangle and an ellipse are closed.
    void AddPolyline(std::span<const Point> points);
    void AddPolygon(std::span<const Point> points);
    void AddRectangle(const Rect& r);
    // The ellipse inscribed in r.
    void AddEllipse(const Rect& r);
    // Part of the ellipse inscribed in r, from start_degrees through sweep_degrees
    // (counter-clockwise on the page when positive; 0 degrees points right). A pie also runs
    // to the centre and back.
    void AddArc(const Rect& r, double start_degrees, double sweep_degrees, bool pie = false);

    // The region this path fills under the even-odd rule, as a path to fill under the
    // winding rule: figures nested an odd number of times are turned against the outermost
    // ones. Exact when no two figures cross; for surfaces whose readers know only winding.
    Path WindingEquivalent() const;

    const std::vector<PathElement>& Elements() const { return elements_; }
    bool Empty() const { return elements_.empty(); }
    bool IsFinite() const;
    void Clear() { elements_.clear(); }

  private:
    void ArcSegments(Point centre, double rx, double ry, double start, double sweep);

    std::vector<PathElement> elements_;
};

}  // namespace quorin::gfx
