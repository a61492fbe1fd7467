// PlotJpeg: the graph renderer's JPEG writer, one export by its plain C name.
#pragma once

#include <string>

extern "C" {

// Writes height rows of width·3 bytes (R, G, B, first row at the top) as a baseline JPEG
// file at path. Returns nothing: a file that cannot be made or a libjpeg error leaves no
// file (an old one stays whole) and the caller goes on.
void my_write_JPEG_file(const char* path, int quality, int width, int height,
                        const unsigned char* pixels);
}

namespace plotjpeg {

// The same writing for callers that need to know: false when no file was written.
bool WriteJpegFile(const std::string& path, int quality, int width, int height,
                   const unsigned char* pixels);

}  // namespace plotjpeg
