// Picture files: telling their type by the first bytes and loading GIF and BMP files as
// bitmaps in the handle tables.
#pragma once

#include "picture/imgkit/picture_store.h"

#include <cstdint>
#include <span>
#include <string>

namespace picture {

enum picture_type : std::int32_t { kUnknown = 0, kGif = 1, kJpeg = 2, kBmp = 3, kEmf = 5 };

// The type told by at most the first 47 bytes.
picture_type DetectPictureType(std::span<const std::uint8_t> first_bytes);

// Loads a GIF or BMP file as a picture, or draws a metafile at its frame's size at 96 dots an
// inch: E_FAIL for a file that cannot be read, whose type is unknown, a JPEG (not loaded), or
// damaged.
HRESULT LoadPictureFile(const std::string& path, bitmap& picture, picture_type& type);

}  // namespace picture
