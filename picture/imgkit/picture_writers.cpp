// BMP, TIFF and JPEG writing.
#include "picture/imgkit/picture_writers.h"

#include "picture/common/jpeg_writer.h"
#include "platform/profile/file_replace.h"

#include <algorithm>
#include <memory>
#include <new>

#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cassert>
#include <cerrno>

namespace picture {
namespace {

// Turns pictures into BMP, TIFF and JPEG files and byte runs into gzip files. BMP and gzip output
// is built whole in memory and then handed over to replace the target file. TIFF is written row by
// row into a temporary file that is committed only after the library has closed it, while JPEG
// rows are passed to a shared writer straight from the bitmap. The picture writers report an
// HRESULT, whereas the gzip writer returns an errno value, 0 meaning success.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The low half goes first, so 0x12345678 is stored as 78 56 34 12 whatever the byte order of
    // the machine.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const bitmap& picture) {
    constexpr std::uint32_t kHeaderSize = 40, kColoursUsed = 0;
    const std::vector<std::uint8_t>& rows = DibRows(picture);
    const auto image_size = static_cast<std::uint32_t>(rows.size());
    // The pixels follow a 14-byte file header and the 40-byte info header, so they start at 54. A
    // 5 by 3 picture has 48 bytes of rows and makes a file of 102.
    const std::uint32_t bits_offset = 14 + kHeaderSize + 4 * kColoursUsed;
    std::vector<std::uint8_t> out;
    out.reserve(bits_offset + rows.size());
    out.push_back('B');
    out.push_back('M');
    Put32(out, bits_offset + image_size);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, bits_offset);
    Put32(out, kHeaderSize);
    Put32(out, static_cast<std::uint32_t>(picture.width));
    // A positive height tells readers that the rows are bottom-up, which is how DibRows supplies
    // them; no reordering is needed.
    Put32(out, static_cast<std::uint32_t>(picture.height));
    Put16(out, 1);   // planes
    Put16(out, 24);  // bits per pixel
    Put32(out, 0);   // no compression
    Put32(out, image_size);
    Put32(out, 0);  // no resolution
    Put32(out, 0);
    Put32(out, kColoursUsed);
    Put32(out, 0);  // colours important
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

HRESULT WriteBmpFile(const std::string& path, const bitmap& picture) {
    try {
        const int error = quorin::platform::ReplaceFileWholeError(path, EncodeBmp(picture));
        return error == 0 ? S_OK : ResultFromErrno(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

int IgnoreTiffMessage(TIFF*, void*, const char*, const char*, va_list) {
    // A nonzero return tells libtiff that the message is dealt with, so it does not go on to the
    // global handler that prints.
    return 1;
}

struct tiff_options_free {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

HRESULT WriteTiffFile(const std::string& path, const std::uint8_t* rgb, std::int32_t width,
                      std::int32_t height) {
    quorin::platform::FileReplacement target(path);
    if (!target.IsOpen()) return E_FAIL;
    // The library's messages stay with this writer: a failure is its result, not a print.
    std::unique_ptr<TIFFOpenOptions, tiff_options_free> options(TIFFOpenOptionsAlloc());
    if (!options) return E_FAIL;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), IgnoreTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreTiffMessage, nullptr);
    TIFF* tiff = TIFFFdOpenExt(target.Fd(), target.TempPath().c_str(), "w", options.get());
    if (tiff == nullptr) return E_FAIL;
    // The descriptor is given up only after a successful open. Before that target still owns it,
    // and keeping it afterwards would leave two owners closing the same descriptor.
    target.ReleaseFd();  // TIFFClose closes it
    // The order matters at the end: TIFFDefaultStripSize works from the row size, so width,
    // samples, bits and planar layout must be set before it is called.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> row(stride);
    for (std::int32_t y = 0; ok && y < height; ++y) {
        // TIFFWriteScanline takes a non-const buffer, so each row goes through a scratch copy and
        // the caller's pixels stay untouched.
        std::copy_n(rgb + stride * y, stride, row.data());
        ok = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    // TIFFClose returns nothing, so flushing first is what lets a late write error reach the
    // result.
    ok = ok && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    // Committing comes after the close, when the library has finished with the file; after any
    // failed step the commit is skipped.
    if (!ok || !target.Commit()) return E_FAIL;
    return S_OK;
}

HRESULT WriteJpegFile(const std::string& path, const bitmap& picture, std::int32_t quality) {
    // An empty picture has no pixel at (0, 0), and at() below would assert on it.
    if (picture.width <= 0 || picture.height <= 0) return E_FAIL;
    // The top row lies last in memory and each following row one stride earlier. For 5 by 3 the
    // start is byte 32 and the step -16.
    const auto step = -static_cast<std::ptrdiff_t>(picture.stride());  // rows are bottom-up
    return write_jpeg_rows(path, quality, picture.width, picture.height, picture.at(0, 0), step,
                           true) == jpeg_result::written
               ? S_OK
               : E_FAIL;
}

std::vector<std::uint8_t> GzipBytes(const std::uint8_t* bytes, std::size_t count) {
    assert(bytes != nullptr || count == 0);
    z_stream stream{};
    // 15 window bits plus 16 ask for the gzip wrapper instead of zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[65536];
    std::size_t left = count;
    stream.next_in = const_cast<std::uint8_t*>(bytes);
    int status = Z_OK;
    while (status == Z_OK) {
        // avail_in is 32 bits wide: a larger input goes in by pieces.
        if (stream.avail_in == 0 && left > 0) {
            // deflate advances next_in itself, so only the count is topped up. An input of 3 GiB
            // goes in as three pieces of 1 GiB.
            stream.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
            left -= stream.avail_in;
        }
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        // left reaches 0 as soon as the last piece is handed over, so that piece is already
        // compressed with Z_FINISH. The flag then stays set until Z_STREAM_END, as zlib requires.
        status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        if (status == Z_BUF_ERROR) status = Z_OK;  // no progress possible yet: feed more
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return {};
    return out;
}

int WriteGzipFile(const std::string& path, const std::uint8_t* bytes, std::size_t count) {
    const std::vector<std::uint8_t> packed = GzipBytes(bytes, count);
    // Even an input of no bytes packs to a gzip header and trailer, so an empty result can only
    // mean that compression failed.
    if (packed.empty()) return ENOMEM;
    return quorin::platform::ReplaceFileWholeError(path, packed);
}

}  // namespace picture
