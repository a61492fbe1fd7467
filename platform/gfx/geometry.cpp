// Transform arithmetic and the finiteness checks the canvas applies before a value reaches a
// drawing backend.
#include "platform/gfx/geometry.h"

#include <cmath>
#include <numbers>

namespace quorin::gfx {

Transform Transform::Translation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}

Transform Transform::Scaling(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}

Transform Transform::Rotation(double degrees) {
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    // y points down, so a counter-clockwise turn on the page takes +x towards -y.
    return {c, -s, s, c, 0, 0};
}

Point Transform::Apply(Point p) const {
    return {xx * p.x + xy * p.y + dx, yx * p.x + yy * p.y + dy};
}

Transform Transform::After(const Transform& first) const {
    return {xx * first.xx + xy * first.yx,      yx * first.xx + yy * first.yx,
            xx * first.xy + xy * first.yy,      yx * first.xy + yy * first.yy,
            xx * first.dx + xy * first.dy + dx, yx * first.dx + yy * first.dy + dy};
}

bool Transform::IsFinite() const {
    return std::isfinite(xx) && std::isfinite(yx) && std::isfinite(xy) && std::isfinite(yy) &&
           std::isfinite(dx) && std::isfinite(dy);
}

bool Transform::IsInvertible() const {
    const double det = xx * yy - xy * yx;
    return std::isfinite(det) && det != 0.0;
}

bool IsFinite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool IsFinite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

}  // namespace quorin::gfx
