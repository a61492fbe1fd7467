// Reading a BMP file into a 24-bit picture: uncompressed 1, 4, 8, 16, 24 and 32-bit files
// and bit-field 16 and 32-bit files, bottom-up or top-down. Header sizes, offsets, colour
// tables, rows and indices are checked against the file; damage gives E_FAIL.
#pragma once

#include "picture/imgkit/picture_store.h"

#include <cstdint>
#include <span>

namespace picture {

HRESULT LoadBmp(std::span<const std::uint8_t> file, bitmap& picture);

}  // namespace picture
