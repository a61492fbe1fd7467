// Reading the first image of a GIF file into a picture. Every count, code and index read
// from the file is checked; a damaged file gives E_FAIL, never a read outside it.
#pragma once

#include "picture/imgkit/picture_store.h"

#include <cstdint>
#include <span>

namespace picture {

// Decodes the first image (its local colour table before the global one; interlaced rows
// are taken in stored order). S_OK, E_FAIL for a file that is not a whole GIF image, or
// E_OUTOFMEMORY.
HRESULT DecodeGif(std::span<const std::uint8_t> file, bitmap& picture);

}  // namespace picture
