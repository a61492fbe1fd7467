// Writing GIF files: the colour reduction by masking, LZW with a 5003-entry hash table, the
// fixed GIF89a layout, and appending further images to a GIF file.
#pragma once

#include "picture/imgkit/results.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// At most 256 colours: one index a pixel and the table as R, G, B (unused entries zero).
struct reduced_colours {
    std::vector<std::uint8_t> indices;
    std::array<std::uint8_t, 768> table{};
    std::size_t count = 0;
};

// Reduces pixel_count packed RGB pixels: keys are the colour masked (white kept exact),
// in order of first appearance, the mask growing coarser while more than 256 keys appear.
reduced_colours ReduceColours(const std::uint8_t* rgb, std::size_t pixel_count);

// Appends the LZW minimum code size 8, the data sub-blocks and the block terminator.
void CompressIndices(const std::vector<std::uint8_t>& indices, std::vector<std::uint8_t>& out);

// A whole single-image file from packed RGB rows (width and height at most 65,535).
std::vector<std::uint8_t> EncodeGif(const std::uint8_t* rgb, std::int32_t width,
                                    std::int32_t height);
// An image block with its local colour table, ended by its terminator and the trailer.
std::vector<std::uint8_t> EncodeGifFrame(const std::uint8_t* rgb, std::int32_t width,
                                         std::int32_t height);

constexpr std::int32_t kMaxGifSide = 65535;

// Writes the picture as a new GIF file over path.
HRESULT WriteGifFile(const std::string& path, const std::uint8_t* rgb, std::int32_t width,
                     std::int32_t height);
// Appends the picture as a further image to the GIF file at path, or writes a new file when
// it is missing or empty. A file that does not begin "GIF87a" or "GIF89a" and end with the
// trailer is refused (E_FAIL) and left untouched; the grown file replaces the old one whole.
HRESULT AddGifFrame(const std::string& path, const std::uint8_t* rgb, std::int32_t width,
                    std::int32_t height);

}  // namespace picture
