// Pictures from .bmp (8, 24 and 32 bits a pixel, uncompressed), .ico (its largest image, as a
// bitmap with its mask or as PNG) and .png files, read through bounds-checked offsets.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/list_controls.h"

namespace quorin::ui {

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian, whatever the machine's own order. When the bytes would run past the end, `v`
// keeps its old value, so callers must test the result before using it.
bool Read16(const Bytes& b, std::size_t at, std::uint32_t& v) {
    if (at + 2 > b.size()) return false;
    v = static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
    return true;
}

bool Read32(const Bytes& b, std::size_t at, std::uint32_t& v) {
    if (at + 4 > b.size()) return false;
    v = static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
        (static_cast<std::uint32_t>(b[at + 2]) << 16) |
        (static_cast<std::uint32_t>(b[at + 3]) << 24);
    return true;
}

// Uses libpng's simplified reading: begin parses the header, finish decodes into our buffer.
// `picture` is written only after both succeeded.
bool DecodePng(const unsigned char* data, std::size_t size, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    // Blue first in memory is 0xAARRGGBB when read as a little-endian 32-bit word, the layout
    // Picture keeps.
    image.format = PNG_FORMAT_BGRA;
    // The size is limited before the buffer is allocated, so a damaged header cannot ask for a
    // huge one. Leaving between begin and finish needs png_image_free to release what begin
    // allocated.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        return false;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels = std::move(pixels);
    return true;
}

// A device-independent bitmap at `at` (its header first). In an icon the height counts the
// colour rows and the mask rows together.
bool DecodeDib(const Bytes& b, std::size_t at, std::size_t pixel_offset, bool icon,
               Picture& picture) {
    std::uint32_t header = 0, w = 0, h = 0, planes = 0, bits = 0, compression = 0, used = 0;
    if (!Read32(b, at, header) || header < 40 || !Read32(b, at + 4, w) || !Read32(b, at + 8, h) ||
        !Read16(b, at + 12, planes) || !Read16(b, at + 14, bits) ||
        !Read32(b, at + 16, compression) || !Read32(b, at + 32, used))
        return false;
    // A negative height marks rows stored from the top down. It is negated in 64 bits because the
    // lowest 32-bit value has no positive counterpart.
    auto height = static_cast<std::int32_t>(h);
    bool top_down = height < 0;
    std::uint32_t rows =
        static_cast<std::uint32_t>(top_down ? -static_cast<std::int64_t>(height) : height);
    // An icon 32 pixels high states 64 here: 32 colour rows and 32 mask rows.
    if (icon) rows /= 2;
    if (w == 0 || rows == 0 || w > 16384 || rows > 16384 || compression != 0) return false;
    if (bits != 8 && bits != 24 && bits != 32) return false;
    std::size_t palette_at = at + header;
    // A count of 0 in an 8-bit bitmap means the full 256 entries; the other depths read no
    // palette.
    std::size_t colours = bits == 8 ? (used ? used : 256u) : 0u;
    if (colours > 256) return false;
    // Offset 0 is how DecodeIcon says that the pixels follow the palette directly.
    if (pixel_offset == 0) pixel_offset = palette_at + colours * 4;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes for 15 used.
    std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    std::size_t mask_stride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    // This one check covers every pixel read in the loops below, which therefore test no offsets
    // of their own.
    if (pixel_offset + stride * rows > b.size()) return false;
    std::size_t mask_at = pixel_offset + stride * rows;
    // The mask is optional: an icon cut off before its end is drawn without it. At 32 bits the
    // alpha byte does its work.
    bool has_mask = icon && bits != 32 && mask_at + mask_stride * rows <= b.size();
    if (palette_at + colours * 4 > b.size()) return false;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * rows);
    for (std::uint32_t y = 0; y < rows; ++y) {
        // Bitmaps are usually stored bottom row first: with 3 rows, output row 0 comes from stored
        // row 2. The mask rows follow the same order.
        std::uint32_t source_row = top_down ? y : rows - 1 - y;
        const unsigned char* row = b.data() + pixel_offset + source_row * stride;
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t argb = 0;
            if (bits == 8) {
                std::size_t p = palette_at + static_cast<std::size_t>(row[x]) * 4;
                if (row[x] >= colours) return false;
                argb = 0xff000000u | (b[p + 2] << 16) | (b[p + 1] << 8) | b[p];
            } else if (bits == 24) {
                const unsigned char* px = row + x * 3;
                argb = 0xff000000u | (px[2] << 16) | (px[1] << 8) | px[0];
            } else {
                const unsigned char* px = row + x * 4;
                // Outside icons the fourth byte is ignored and the pixel made opaque.
                std::uint32_t alpha = icon ? px[3] : 0xffu;
                argb = (alpha << 24) | (px[2] << 16) | (px[1] << 8) | px[0];
            }
            if (has_mask) {
                const unsigned char* mask = b.data() + mask_at + source_row * mask_stride;
                // The leftmost pixel is the highest bit: x = 10 tests byte 1 with 0x20. A set bit
                // makes the pixel fully transparent.
                if ((mask[x / 8] & (0x80 >> (x % 8))) != 0) argb = 0;
            }
            pixels[static_cast<std::size_t>(y) * w + x] = argb;
        }
    }
    picture.width = static_cast<int>(w);
    picture.height = static_cast<int>(rows);
    picture.pixels = std::move(pixels);
    return true;
}

bool DecodeIcon(const Bytes& b, Picture& picture) {
    std::uint32_t reserved = 1, type = 0, count = 0;
    if (!Read16(b, 0, reserved) || !Read16(b, 2, type) || !Read16(b, 4, count) || reserved != 0 ||
        type != 1 || count == 0)
        return false;
    // The largest image of the icon.
    std::size_t best = 0;
    std::uint32_t best_area = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + static_cast<std::size_t>(i) * 16;
        if (entry + 16 > b.size()) return false;
        // The directory has one byte for each side, so 256 is written as 0. Among images of equal
        // area the first is kept.
        std::uint32_t w = b[entry] ? b[entry] : 256u, h = b[entry + 1] ? b[entry + 1] : 256u;
        if (w * h > best_area) {
            best_area = w * h;
            best = entry;
        }
    }
    std::uint32_t size = 0, offset = 0;
    // The offset is tested first, so the subtraction after it cannot wrap below zero.
    if (!Read32(b, best + 8, size) || !Read32(b, best + 12, offset) || offset >= b.size() ||
        size > b.size() - offset)
        return false;
    if (size >= 8 && std::memcmp(b.data() + offset, "\x89PNG", 4) == 0)
        return DecodePng(b.data() + offset, size, picture);
    // Copying the image out makes DecodeDib's bounds those of this image, so its reads cannot
    // stray into the next one.
    Bytes image(b.begin() + offset, b.begin() + offset + size);
    return DecodeDib(image, 0, 0, true, picture);
}

}  // namespace

// The first bytes choose the decoder, not the file's extension; whatever is neither PNG nor BM is
// tried as an icon. Decoding goes into a local picture, so a failure leaves the caller's as it
// was.
bool LoadPicture(const std::string& path, Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() > 64u * 1024 * 1024) return false;
    Picture loaded;
    bool ok = false;
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG", 4) == 0) {
        ok = DecodePng(b.data(), b.size(), loaded);
    } else if (b.size() >= 14 && b[0] == 'B' && b[1] == 'M') {
        std::uint32_t offset = 0;
        // The bitmap header follows the 14-byte file header, whose field at 10 gives the pixels'
        // offset from the start of the file.
        ok = Read32(b, 10, offset) && offset < b.size() && DecodeDib(b, 14, offset, false, loaded);
    } else {
        ok = DecodeIcon(b, loaded);
    }
    if (ok) picture = std::move(loaded);
    return ok;
}

}  // namespace quorin::ui
