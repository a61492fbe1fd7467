// The recorder interface: what a canvas hands to whatever paints or records its drawing.
// Cairo surfaces implement it; a metafile or plotter recorder implements it the same way and
// needs nothing of Cairo. Every call carries the whole canvas state, already checked: all
// coordinates, sizes and transforms are finite, counts match the points, texts are valid
// UTF-8, images own their pixels. Coordinates are canvas units (pixels at the resolution the
// surface was made with) before the state's world transform.
#pragma once

#include <string>

#include "platform/gfx/drawing_state.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"

namespace quorin::gfx {

// What to do with a path: lines and arcs are only stroked; closed shapes are filled with the
// brush and then outlined with the pen (either may be invisible).
enum class PathPaint { stroke, fill, fill_and_stroke };

// Measures of a text in the state's style, canvas units, unrotated: the advance width, the
// line height (ascent + descent) and the font's ascent and descent.
struct TextExtents {
    double width = 0;
    double height = 0;
    double ascent = 0;
    double descent = 0;
};

// A text placed by the canvas: its box's top-left corner lies at `origin` (anchor already
// applied), the box turns by the style's angle around that corner, and the baseline runs
// `extents.ascent` below the top edge of the box.
struct TextRun {
    std::string utf8;
    Point origin;
    TextExtents extents;
};

// Size of one page in centimetres.
struct PageSize {
    double width_cm = 0;
    double height_cm = 0;
};

class DrawingBackend {
  public:
    virtual ~DrawingBackend() = default;

    // Pages of a multi-page surface; a single-page surface takes one page. False on failure,
    // with Error() telling why.
    virtual bool BeginPage(const PageSize& size) = 0;
    virtual bool EndPage() = 0;
    // Completes the output (writes the file); nothing may be drawn afterwards.
    virtual bool Finish() = 0;

    virtual bool DrawPath(const Path& path, PathPaint paint, const DrawState& state) = 0;
    virtual bool DrawText(const TextRun& run, const DrawState& state) = 0;
    // The image scaled into target (a rectangle in canvas units under the transform).
    virtual bool DrawImage(const Image& image, const Rect& target, const DrawState& state) = 0;

    virtual std::string Error() const = 0;
};

}  // namespace quorin::gfx
