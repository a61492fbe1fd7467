// The JPEG compression shared by the JPEG writer library and the picture object.
#include "picture/common/jpeg_writer.h"

#include "platform/profile/file_replace.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <unistd.h>

namespace picture {
namespace {

struct error_manager {
    jpeg_error_mgr base;
    std::jmp_buf resume;
};

[[noreturn]] void ReturnToWriter(j_common_ptr info) {
    auto* manager = reinterpret_cast<error_manager*>(info->err);
    std::longjmp(manager->resume, 1);
}

void KeepQuiet(j_common_ptr, int) {}

// Compresses into an open file. Only trivially destructible objects live here, so the jump
// back from the error handler skips no destructor.
bool Compress(std::FILE* file, int quality, int width, int height, const std::uint8_t* top_row,
              std::ptrdiff_t row_step, bool bgr) {
    jpeg_compress_struct info;
    error_manager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ReturnToWriter;
    errors.base.emit_message = KeepQuiet;
    if (setjmp(errors.resume) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = bgr ? JCS_EXT_BGR : JCS_RGB;
    // The defaults follow the input colour space; the file is the same YCbCr either way.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            top_row + row_step * static_cast<std::ptrdiff_t>(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

jpeg_result write_jpeg_rows(const std::string& path, int quality, int width, int height,
                            const std::uint8_t* top_row, std::ptrdiff_t row_step, bool bgr) {
    // Sizes libjpeg would take as huge unsigned values are its error, not a read past pixels.
    if (width < 0 || height < 0) width = height = 0;
    if (top_row == nullptr && width > 0 && height > 0) return jpeg_result::library_error;
    quorin::platform::FileReplacement target(path);
    if (!target.IsOpen()) return jpeg_result::cannot_create;
    std::FILE* file = ::fdopen(target.Fd(), "wb");
    if (file == nullptr) return jpeg_result::cannot_create;
    target.ReleaseFd();
    const bool compressed = Compress(file, quality, width, height, top_row, row_step, bgr);
    const bool written = std::fclose(file) == 0;
    if (!compressed) return jpeg_result::library_error;
    if (!written || !target.Commit()) return jpeg_result::write_error;
    return jpeg_result::written;
}

jpeg_result write_jpeg_file(const std::string& path, int quality, int width, int height,
                            const std::uint8_t* pixels) {
    return write_jpeg_rows(path, quality, width, height, pixels,
                           static_cast<std::ptrdiff_t>(std::max(width, 0)) * 3, false);
}

}  // namespace picture
