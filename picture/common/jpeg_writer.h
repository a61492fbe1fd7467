// Baseline JPEG files from packed RGB rows through libjpeg. libjpeg's errors come back here
// as a failure instead of ending the process; a failed file never replaces its target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace picture {

enum class jpeg_result { written, cannot_create, library_error, write_error };

// Writes height rows of width·3 bytes (R, G, B, first row at the top) at the quality as
// libjpeg's quality scaling takes it, with baseline tables forced.
jpeg_result write_jpeg_file(const std::string& path, int quality, int width, int height,
                            const std::uint8_t* pixels);

// The same from rows laid out otherwise: the top row at `top_row`, each next one `row_step`
// bytes on (negative for bottom-up storage), pixels in blue, green, red order when `bgr`.
// Compresses straight from the caller's rows, without a packed copy.
jpeg_result write_jpeg_rows(const std::string& path, int quality, int width, int height,
                            const std::uint8_t* top_row, std::ptrdiff_t row_step, bool bgr);

}  // namespace picture
