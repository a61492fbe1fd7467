// The plain values every drawing call carries: points, rectangles, colours and the 2 x 3 world
// transform. Coordinates are canvas units (pixels at the surface's resolution); nothing here
// knows a surface.
#pragma once

#include <cstdint>

namespace quorin::gfx {

struct Point {
    double x = 0;
    double y = 0;
};

// A rectangle by its top-left corner and its size; a negative size is kept as given (the
// shape then runs the other way), never normalised behind the caller's back.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

// x' = xx * x + xy * y + dx, y' = yx * x + yy * y + dy.
struct Transform {
    double xx = 1;
    double yx = 0;
    double xy = 0;
    double yy = 1;
    double dx = 0;
    double dy = 0;

    static Transform Translation(double tx, double ty);
    static Transform Scaling(double sx, double sy);
    // Turns counter-clockwise as seen on the page (y grows downward) by degrees.
    static Transform Rotation(double degrees);

    Point Apply(Point p) const;
    // The transform that applies `first`, then this one.
    Transform After(const Transform& first) const;
    bool IsFinite() const;
    // Non-zero determinant: a transform that squashes the plane flat cannot be drawn through.
    bool IsInvertible() const;
    friend bool operator==(const Transform&, const Transform&) = default;
};

bool IsFinite(Point p);
bool IsFinite(const Rect& r);

}  // namespace quorin::gfx
