// The canvas state that travels with every drawing call: pen, brush, text style, fill rule,
// world transform and clip. A backend or recorder reads it; only the canvas changes it.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/path.h"

namespace quorin::gfx {

enum class LineCap { flat, square, round };
enum class LineJoin { miter, bevel, round };
enum class FillRule { even_odd, winding };

// Width and dash lengths are canvas units under the world transform, as the shape is. An
// empty dash list draws a continuous line; dash lengths alternate on, off.
struct Pen {
    bool visible = true;
    Color color{0, 0, 0};
    double width = 1;
    std::vector<double> dashes;
    LineCap cap = LineCap::flat;
    LineJoin join = LineJoin::miter;
};

enum class BrushStyle { none, solid, hatched };
enum class Hatch {
    horizontal,
    vertical,
    cross,
    forward_diagonal,
    backward_diagonal,
    diagonal_cross
};

// A hatched brush fills with `color` and then strokes its hatch in `hatch_color`, lines
// `hatch_spacing` canvas units apart, 1/8 of that wide; they are vector strokes, so the hatch
// looks the same on every surface.
struct Brush {
    BrushStyle style = BrushStyle::solid;
    Color color{255, 255, 255};
    Color hatch_color{0, 0, 0};
    Hatch hatch = Hatch::horizontal;
    double hatch_spacing = 8;
};

// Where the point given to a text call lies on the text's box (ascent above the baseline to
// descent below it, advance width across), in the order top row, middle row, bottom row.
enum class TextAnchor {
    top_left,
    top_center,
    top_right,
    middle_left,
    middle_right,
    bottom_left,
    bottom_center,
    bottom_right,
    center
};

// A face not installed is substituted by fontconfig (Arial becomes Liberation Sans). The size
// is in points, drawn at the surface's resolution; the angle turns counter-clockwise around
// the anchor point.
struct TextStyle {
    std::string face = "Arial";
    double size_points = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    Color color{0, 0, 0};
    double angle_degrees = 0;
    TextAnchor anchor = TextAnchor::top_left;
};

// One clip: a path and the world transform it was given under. The clips of a state
// intersect.
struct Clip {
    Path path;
    Transform transform;
    FillRule rule = FillRule::winding;
};

struct DrawState {
    Pen pen;
    Brush brush;
    TextStyle text;
    FillRule fill_rule = FillRule::even_odd;
    Transform transform;
    std::vector<Clip> clips;
};

}  // namespace quorin::gfx
