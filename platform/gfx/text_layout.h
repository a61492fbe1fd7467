// Pango layouts shared by measuring and the Cairo surfaces, so both lay out a text alike: one
// process-wide font map, contexts at 72 units an inch (a unit is a point), hinting off and
// glyph positions unrounded. Internal to the library; recorders never include it.
#pragma once

#include <pango/pangocairo.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/gfx/drawing_backend.h"
#include "platform/gfx/drawing_state.h"

namespace quorin::gfx::detail {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using ContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// Held while anything touches the shared font map: surfaces on several threads share it.
std::mutex& FontLock();

// A new context on the shared font map, set up as above.
ContextPtr NewTextContext();
// A layout of `utf8` in `style` (face, size, bold, italic, underline, strikeout).
LayoutPtr NewLayout(PangoContext* context, const TextStyle& style, std::string_view utf8);
// The layout's extents in points.
TextExtents LayoutExtents(PangoLayout* layout);

}  // namespace quorin::gfx::detail
