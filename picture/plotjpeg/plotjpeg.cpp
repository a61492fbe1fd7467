// The export of libplotjpeg.so.
#include "picture/plotjpeg/plotjpeg.h"

#include "picture/common/jpeg_writer.h"

namespace plotjpeg {

// Passes rows of pixels to the shared JPEG writer and reduces its result to whether a file was
// written; the C export calls it and drops that answer.
bool WriteJpegFile(const std::string& path, int quality, int width, int height,
                   const unsigned char* pixels) {
    return picture::write_jpeg_file(path, quality, width, height, pixels) ==
           picture::jpeg_result::written;
}

}  // namespace plotjpeg

extern "C" void my_write_JPEG_file(const char* path, int quality, int width, int height,
                                   const unsigned char* pixels) {
    // A std::string must not be built from a null pointer.
    if (path == nullptr) return;
    plotjpeg::WriteJpegFile(path, quality, width, height, pixels);
}
