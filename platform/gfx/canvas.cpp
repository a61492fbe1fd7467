// Checking and forwarding canvas calls, and placing texts by their anchor.
#include "platform/gfx/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gfx/fonts.h"

namespace quorin::gfx {
namespace {

bool AllFinite(std::span<const Point> points) {
    return std::all_of(points.begin(), points.end(), [](Point p) { return IsFinite(p); });
}

// NaN fails the first test and zero passes, so a pen width of 0 is accepted; the Cairo backend
// draws that as a one-pixel line.
bool FiniteNonNegative(double v) {
    return std::isfinite(v) && v >= 0;
}

// Fractions of the box's width and height from its top-left corner to the anchor point.
Point AnchorFractions(TextAnchor anchor) {
    switch (anchor) {
        case TextAnchor::top_left:
            return {0, 0};
        case TextAnchor::top_center:
            return {0.5, 0};
        case TextAnchor::top_right:
            return {1, 0};
        case TextAnchor::middle_left:
            return {0, 0.5};
        case TextAnchor::middle_right:
            return {1, 0.5};
        case TextAnchor::bottom_left:
            return {0, 1};
        case TextAnchor::bottom_center:
            return {0.5, 1};
        case TextAnchor::bottom_right:
            return {1, 1};
        case TextAnchor::center:
            return {0.5, 0.5};
    }
    // Reached only for a value outside the enumerators, which is then placed like top_left.
    return {0, 0};
}

}  // namespace

// Returns false so that a check can refuse in one statement, before any state changes or the
// backend is called. Successful calls do not clear the message, so Error() describes the latest
// failure, not necessarily the latest call.
bool Canvas::Refuse(std::string why) {
    error_ = std::move(why);
    return false;
}

// Last step of every drawing call that reaches the backend: the backend's message is copied over
// on failure, so callers read one Error() whether the canvas or the surface objected.
bool Canvas::Forward(bool drawn) {
    if (!drawn) error_ = backend_.Error();
    return drawn;
}

// Tests finiteness only; zero and negative sizes pass, and callers that mind must test for them.
bool Canvas::CheckRect(const Rect& rect) {
    if (!IsFinite(rect)) return Refuse("a rectangle is not finite");
    return true;
}

bool Canvas::SetPen(const Pen& pen) {
    if (!FiniteNonNegative(pen.width)) return Refuse("a pen width is not a finite size");
    // A negative length would put the Cairo context into an error state that lasts, failing later
    // calls too. Single zeros are fine: {0, 3} passes, {0, 0} is refused below.
    if (!std::all_of(pen.dashes.begin(), pen.dashes.end(), FiniteNonNegative))
        return Refuse("a dash length is not a finite size");
    // A dash pattern of zero total length would draw nothing at all.
    if (!pen.dashes.empty() &&
        std::all_of(pen.dashes.begin(), pen.dashes.end(), [](double d) { return d == 0; }))
        return Refuse("a dash pattern has no length");
    state_.pen = pen;
    return true;
}

bool Canvas::SetBrush(const Brush& brush) {
    // Checked even when the brush is not hatched. The backend divides by the spacing to count its
    // lines, so zero must not get through.
    if (!std::isfinite(brush.hatch_spacing) || brush.hatch_spacing <= 0)
        return Refuse("a hatch spacing is not a positive size");
    state_.brush = brush;
    return true;
}

bool Canvas::SetTextStyle(const TextStyle& style) {
    if (!std::isfinite(style.size_points) || style.size_points <= 0 || style.size_points > 10000)
        return Refuse("a font size is not a positive size");
    if (!std::isfinite(style.angle_degrees)) return Refuse("a text angle is not finite");
    if (!IsValidText(style.face)) return Refuse("a face name is not valid text");
    state_.text = style;
    return true;
}

bool Canvas::SetTransform(const Transform& transform) {
    if (!transform.IsFinite()) return Refuse("a transform is not finite");
    // Cairo enters a lasting error state on a matrix it cannot invert, so this has to be caught
    // before any drawing.
    if (!transform.IsInvertible()) return Refuse("a transform squashes the picture flat");
    state_.transform = transform;
    return true;
}

bool Canvas::ApplyTransform(const Transform& transform) {
    if (!transform.IsFinite()) return Refuse("a transform is not finite");
    // The product is checked again by SetTransform, since two finite matrices can overflow
    // together: scaling by 1e200 twice gives infinity and is refused, leaving the current
    // transform as it was.
    return SetTransform(state_.transform.After(transform));
}

bool Canvas::ClipToRect(const Rect& rect) {
    if (!CheckRect(rect)) return false;
    Path path;
    path.AddRectangle(rect);
    return ClipToPath(path, FillRule::winding);
}

bool Canvas::ClipToPath(const Path& path, FillRule rule) {
    if (!path.IsFinite()) return Refuse("a clip path is not finite");
    // The transform is stored with the path, so later transform changes do not move the clip.
    // Entries add up and the backend intersects them all for every drawing call, until ResetClip
    // or Restore drops them.
    state_.clips.push_back({path, state_.transform, rule});
    return true;
}

bool Canvas::Restore() {
    if (saved_.empty()) return Refuse("there is no saved state to restore");
    // Brings back pen, brush, text style, fill rule, transform and clips together, so a ResetClip
    // made since the Save is undone too.
    state_ = std::move(saved_.back());
    saved_.pop_back();
    return true;
}

bool Canvas::Line(Point from, Point to) {
    const Point points[] = {from, to};
    return Polyline(points);
}

bool Canvas::Polyline(std::span<const Point> points) {
    return Polyline(points, points.size());
}

bool Canvas::Polyline(std::span<const Point> given, std::size_t count) {
    // Must precede first(count), whose behaviour is undefined when count exceeds the span's size.
    if (count > given.size()) return Refuse("a point count exceeds the points given");
    const auto points = given.first(count);
    if (!AllFinite(points)) return Refuse("a point is not finite");
    // Too few points succeed without reaching the backend, even when no page is open. The
    // finiteness check comes first, so a lone NaN point is still refused.
    if (points.size() < 2) return true;
    Path path;
    path.AddPolyline(points);
    return Forward(backend_.DrawPath(path, PathPaint::stroke, state_));
}

bool Canvas::Polygon(std::span<const Point> points) {
    return Polygon(points, points.size());
}

bool Canvas::Polygon(std::span<const Point> given, std::size_t count) {
    if (count > given.size()) return Refuse("a point count exceeds the points given");
    const auto points = given.first(count);
    if (!AllFinite(points)) return Refuse("a point is not finite");
    if (points.size() < 2) return true;
    Path path;
    path.AddPolygon(points);
    // The backend fills before it strokes, so the outline lies over the edge of the fill.
    return Forward(backend_.DrawPath(path, PathPaint::fill_and_stroke, state_));
}

bool Canvas::Rectangle(const Rect& rect) {
    if (!CheckRect(rect)) return false;
    Path path;
    path.AddRectangle(rect);
    return Forward(backend_.DrawPath(path, PathPaint::fill_and_stroke, state_));
}

bool Canvas::Ellipse(const Rect& bounds) {
    if (!CheckRect(bounds)) return false;
    Path path;
    path.AddEllipse(bounds);
    return Forward(backend_.DrawPath(path, PathPaint::fill_and_stroke, state_));
}

bool Canvas::Arc(const Rect& bounds, double start_degrees, double sweep_degrees) {
    if (!CheckRect(bounds)) return false;
    if (!std::isfinite(start_degrees) || !std::isfinite(sweep_degrees))
        return Refuse("an angle is not finite");
    Path path;
    path.AddArc(bounds, start_degrees, sweep_degrees);
    return Forward(backend_.DrawPath(path, PathPaint::stroke, state_));
}

bool Canvas::Pie(const Rect& bounds, double start_degrees, double sweep_degrees) {
    if (!CheckRect(bounds)) return false;
    if (!std::isfinite(start_degrees) || !std::isfinite(sweep_degrees))
        return Refuse("an angle is not finite");
    Path path;
    path.AddArc(bounds, start_degrees, sweep_degrees, true);
    return Forward(backend_.DrawPath(path, PathPaint::fill_and_stroke, state_));
}

bool Canvas::DrawPath(const Path& path, PathPaint paint) {
    if (!path.IsFinite()) return Refuse("a path point is not finite");
    if (path.Empty()) return true;
    return Forward(backend_.DrawPath(path, paint, state_));
}

TextExtents Canvas::MeasureText(std::string_view utf8) const {
    // A const method cannot record an error, so invalid text yields zero extents and leaves
    // Error() unchanged.
    if (!IsValidText(utf8)) return {};
    return gfx::MeasureText(state_.text, utf8, dpi_);
}

bool Canvas::Text(Point at, std::string_view utf8) {
    if (!IsFinite(at)) return Refuse("a text position is not finite");
    if (!IsValidText(utf8)) return Refuse("a text is not valid UTF-8");
    if (utf8.empty()) return true;
    TextRun run;
    run.utf8 = std::string(utf8);
    run.extents = gfx::MeasureText(state_.text, utf8, dpi_);
    // The anchor's offset from the box's corner, turned with the text around the anchor.
    const Point f = AnchorFractions(state_.text.anchor);
    // For a centred 100 by 20 box at (200, 100) the offset is (-50, -10), giving origin (150, 90)
    // unrotated. Turned 90 degrees counter-clockwise it becomes (-10, 50), giving (190, 150). The
    // rotation must turn the same way as the backend's, or the text drifts off its anchor.
    const Point offset{-f.x * run.extents.width, -f.y * run.extents.height};
    const Point turned = Transform::Rotation(state_.text.angle_degrees).Apply(offset);
    run.origin = {at.x + turned.x, at.y + turned.y};
    return Forward(backend_.DrawText(run, state_));
}

bool Canvas::DrawImage(const Image& image, const Rect& target) {
    if (!CheckRect(target)) return false;
    // An empty target shows nothing, and scaling into it would break the surface's state.
    if (target.width == 0 || target.height == 0) return true;
    // Negative sizes do get here; the Cairo backend scales by them, which mirrors the image.
    return Forward(backend_.DrawImage(image, target, state_));
}

}  // namespace quorin::gfx
