// The drawing canvas: lines, shapes, paths, texts and images in canvas units (pixels at the
// surface's resolution), with pen, brush, text style, world transform, clip and a stack of
// saved states. The canvas checks every call before it reaches the backend: a value that is
// not finite, a point count beyond the points given, a transform that squashes the plane, or
// text that is not UTF-8 is refused (the call gives false and Error() says why), so one bad
// call never leaves the rest of a picture blank. A canvas is used from one thread at a time.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/drawing_backend.h"
#include "platform/gfx/drawing_state.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"

namespace quorin::gfx {

class Canvas {
  public:
    // Draws through `backend` (which must outlive the canvas) at `dpi` canvas units an inch.
    Canvas(DrawingBackend& backend, double dpi) : backend_(backend), dpi_(dpi) {}

    double Resolution() const { return dpi_; }
    const DrawState& State() const { return state_; }

    // State. The setters taking numbers refuse values that are not finite or negative widths.
    bool SetPen(const Pen& pen);
    bool SetBrush(const Brush& brush);
    bool SetTextStyle(const TextStyle& style);
    void SetFillRule(FillRule rule) { state_.fill_rule = rule; }
    bool SetTransform(const Transform& transform);
    // Applies `transform` before the current one (drawing goes through it first).
    bool ApplyTransform(const Transform& transform);
    // Narrows the clip to the rectangle or path, as given under the current transform.
    bool ClipToRect(const Rect& rect);
    bool ClipToPath(const Path& path, FillRule rule = FillRule::winding);
    void ResetClip() { state_.clips.clear(); }
    void Save() { saved_.push_back(state_); }
    // False when nothing was saved.
    bool Restore();

    // Drawing. False when refused or when the surface failed (Error() tells which).
    bool Line(Point from, Point to);
    bool Polyline(std::span<const Point> points);
    // `count` points of `given`: refused when count exceeds the points given.
    bool Polyline(std::span<const Point> given, std::size_t count);
    bool Polygon(std::span<const Point> points);
    bool Polygon(std::span<const Point> given, std::size_t count);
    bool Rectangle(const Rect& rect);
    bool Ellipse(const Rect& bounds);
    // An open arc of the ellipse inscribed in bounds, stroked; angles in degrees,
    // counter-clockwise from the right.
    bool Arc(const Rect& bounds, double start_degrees, double sweep_degrees);
    // A closed slice of that ellipse, filled and outlined.
    bool Pie(const Rect& bounds, double start_degrees, double sweep_degrees);
    bool DrawPath(const Path& path, PathPaint paint);
    // `utf8` at `at`, placed by the style's anchor and turned by its angle.
    bool Text(Point at, std::string_view utf8);
    bool DrawImage(const Image& image, const Rect& target);

    // Extents of `utf8` in the current text style, canvas units, unrotated and untransformed
    // (all zero for text that is not valid UTF-8).
    TextExtents MeasureText(std::string_view utf8) const;

    const std::string& Error() const { return error_; }

  private:
    bool Refuse(std::string why);
    bool Forward(bool drawn);
    bool CheckRect(const Rect& rect);

    DrawingBackend& backend_;
    double dpi_;
    DrawState state_;
    std::vector<DrawState> saved_;
    std::string error_;
};

}  // namespace quorin::gfx
