// Enhanced metafiles in memory: the table that hands read metafiles out as 32-bit handles
// (from the counter of DCs and bitmaps), and the drawing of a metafile, a text or a PNG
// picture into a rectangle of a DC's picture.
#pragma once

#include "picture/imgkit/picture_store.h"
#include "platform/gfx/emf_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace picture {

namespace emf = quorin::gfx::emf;

// Reads a metafile's bytes; E_FAIL when they are not a sound metafile.
HRESULT ReadMetafile(std::vector<std::uint8_t> bytes, emf::Document& document);
// Reads an EMF file: its first word must be 1 (the header record).
HRESULT ReadMetafileFile(const std::string& path, emf::Document& document);

// A handle for the metafile; 0 when none is left.
std::int32_t AddMetafile(emf::Document&& document);
// The metafile; null when the handle names none.
const emf::Document* FindMetafile(std::int32_t handle);
bool DeleteMetafile(std::int32_t handle);

// A rectangle of a picture: left, top, width and height; drawing is cut to the picture.
struct picture_rect {
    std::int64_t x = 0, y = 0, cx = 0, cy = 0;
};

// Plays the metafile over what the rectangle holds, its frame scaled to the rectangle. E_FAIL
// when the metafile cannot be scaled (empty frame and bounds) or the drawing fails.
HRESULT PlayMetafileInto(bitmap& target, const emf::Document& document, const picture_rect& rect);
// Draws one line of text centred in the rectangle, in black.
HRESULT DrawCentredText(bitmap& target, std::string_view text, const picture_rect& rect);
// Decodes a PNG picture; E_FAIL when it is damaged or larger than a picture may be.
HRESULT DecodePng(const std::string& bytes, bitmap& picture);

}  // namespace picture
