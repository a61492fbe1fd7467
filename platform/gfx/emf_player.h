// Plays a read metafile onto a canvas: the device context's state (mapping mode, window and
// viewport, world transform, pens, brushes, fonts, colours, alignment, background and fill
// modes, current position, saved states, clipping, path brackets) kept as the records set it,
// and the drawing, text and bitmap records drawn with it, the metafile's frame scaled to the
// target rectangle. Palette records change nothing on RGB; comments (EMF+ among them) are
// skipped. The document was checked when read, so playing never reads outside a record.
#pragma once

#include <string>

#include "platform/gfx/canvas.h"
#include "platform/gfx/emf_reader.h"

namespace quorin::gfx::emf {

// Draws `document` into `target` (canvas units). The canvas's state is restored afterwards.
// False when the frame and bounds are both empty (nothing can be scaled); records the canvas
// refuses are skipped and the rest drawn.
bool PlayMetafile(const Document& document, Canvas& canvas, const Rect& target, std::string& error);

// The picture's size in pixels at `dpi`: (dpi * size + 1270) div 2540 on each axis, the size
// being the frame in 0.01 mm.
SizeL PictureSize(const Header& header, int dpi);

}  // namespace quorin::gfx::emf
