// BMP reading.
#include "picture/imgkit/bmp_loader.h"

#include <array>
#include <bit>

namespace picture {
namespace {

// Little-endian, without a bounds check: the caller must know that four bytes lie at `at`. The top
// byte is widened first, as shifting it by 24 as an int could reach the sign bit.
std::uint32_t Read32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t Read16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// One channel of a bit-field pixel, brought to 8 bits.
struct channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit channel(std::uint32_t m = 0) : mask(m) {
        // A zero mask leaves bits at 0, which makes of() return 0. Going on would shift by 32,
        // which is undefined.
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        // For an unbroken run of ones this is the channel's width: 0x07E0 gives shift 5 and 6
        // bits.
        bits = std::popcount(mask >> shift);
    }
    std::uint8_t of(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint32_t value = (pixel & mask) >> shift;
        // Wide channels lose their low bits, and narrow ones are filled with zeros: 10-bit 1023
        // becomes 255, 5-bit 31 becomes 248.
        return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
    }
};

constexpr std::uint32_t kRgb = 0, kBitFields = 3;

}  // namespace

// Checks header, masks, colour table and row extent in that order, each step relying on the sizes
// proved before it, then makes the picture and fills it. A bad colour index is found only while
// filling, so callers must go by the result, not by what the picture holds.
HRESULT LoadBmp(std::span<const std::uint8_t> file, bitmap& picture) {
    // 18 bytes cover the 14-byte file header and the header size field read just below.
    if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') return E_FAIL;
    const std::uint64_t bits_offset = Read32(file, 10);
    const std::uint32_t header_size = Read32(file, 14);
    const bool core = header_size == 12;
    if (!core && header_size != 40 && header_size != 52 && header_size != 56 &&
        header_size != 108 && header_size != 124)
        return E_FAIL;
    // With the whole header present, the fixed-offset reads below stay inside the file: core
    // fields end at byte 26, the others at byte 50.
    if (file.size() < 14 + std::uint64_t{header_size}) return E_FAIL;
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, depth = 0, compression = kRgb, colours_used = 0;
    if (core) {
        width = Read16(file, 18);
        height = Read16(file, 20);
        planes = Read16(file, 22);
        depth = Read16(file, 24);
    } else {
        width = static_cast<std::int32_t>(Read32(file, 18));
        height = static_cast<std::int32_t>(Read32(file, 22));
        planes = Read16(file, 26);
        depth = Read16(file, 28);
        compression = Read32(file, 30);
        colours_used = Read32(file, 46);
    }
    // A negative height marks rows stored top first. Core heights are unsigned, so those files are
    // bottom-up; 64-bit height lets even the lowest 32-bit value be negated.
    const bool top_down = height < 0;
    if (top_down) height = -height;
    if (planes != 1 || width <= 0 || height <= 0) return E_FAIL;
    if (static_cast<std::uint64_t>(width) > kMaxPictureBytes ||
        static_cast<std::uint64_t>(height) > kMaxPictureBytes)
        return E_FAIL;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return E_FAIL;
    if (compression != kRgb && !(compression == kBitFields && (depth == 16 || depth == 32)))
        return E_FAIL;

    // Default layouts, 5 bits a channel at depth 16 and 8 at depth 32, which bit-field masks
    // replace below. Lower depths and 24 bits don't use the channels.
    channel red, green, blue;
    if (depth == 16) {
        red = channel(0x7C00), green = channel(0x03E0), blue = channel(0x001F);
    } else if (depth == 32) {
        red = channel(0xFF0000), green = channel(0x00FF00), blue = channel(0x0000FF);
    }
    std::size_t after_header = 14 + header_size;
    if (compression == kBitFields) {
        // Masks follow a 40-byte header; larger headers hold them.
        const std::size_t at = 14 + 40;
        if (header_size == 40) after_header += 12;
        // This matters for 40-byte headers, where the masks run to byte 66; larger headers were
        // already found to reach that far.
        if (file.size() < at + 12) return E_FAIL;
        red = channel(Read32(file, at)), green = channel(Read32(file, at + 4));
        blue = channel(Read32(file, at + 8));
    }

    // Colour table for indexed pictures: B, G, R (and a reserved byte unless core).
    const std::size_t entry_size = core ? 3 : 4;
    std::size_t table_count = 0;
    if (depth <= 8) {
        const std::size_t most = std::size_t{1} << depth;
        // Zero means a full table, 16 entries at depth 4. Refusing more than that also keeps the
        // size product below small.
        table_count = colours_used == 0 ? most : colours_used;
        if (table_count > most) return E_FAIL;
        if (file.size() < after_header + table_count * entry_size) return E_FAIL;
    }
    const std::uint8_t* table = file.data() + after_header;

    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, giving 12 bytes. The offset
    // is compared before it is subtracted, so the unsigned difference cannot wrap.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * depth + 31) / 32) * 4;
    if (bits_offset > file.size() || stride * height > file.size() - bits_offset) return E_FAIL;
    // Made only once the file is known to hold all its rows, so a short file claiming a large size
    // is refused first.
    const HRESULT made = MakeBitmap(width, height, picture);
    if (made == E_OUTOFMEMORY) return made;
    if (Failed(made)) return E_FAIL;

    for (std::int64_t row = 0; row < height; ++row) {
        // Bottom-up files start with the lowest row: at height 3, row 0 of the file fills y = 2.
        const std::int64_t y = top_down ? row : height - 1 - row;
        const std::uint8_t* in = file.data() + bits_offset + stride * row;
        std::uint8_t* out = picture.at(0, static_cast<std::int32_t>(y));
        for (std::int64_t x = 0; x < width; ++x, out += 3) {
            if (depth <= 8) {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * depth;
                // The leftmost pixel sits in the high bits. At depth 4, x = 3 starts at bit 12, so
                // byte 1 is shifted by 0 and its low half is taken.
                const unsigned shift = 8 - depth - (bit % 8);
                const std::size_t index = (in[bit / 8] >> shift) & ((1u << depth) - 1);
                // A table may be shorter than the depth allows, so an index can fit its bits and
                // still point past the table.
                if (index >= table_count) return E_FAIL;
                const std::uint8_t* bgr = table + index * entry_size;
                out[0] = bgr[0], out[1] = bgr[1], out[2] = bgr[2];
            } else if (depth == 24) {
                const std::uint8_t* bgr = in + 3 * x;
                out[0] = bgr[0], out[1] = bgr[1], out[2] = bgr[2];
            } else {
                const std::uint32_t pixel =
                    depth == 16 ? Read16({in, stride}, 2 * x) : Read32({in, stride}, 4 * x);
                // The picture keeps its bytes in blue, green, red order, as the colour table and
                // 24-bit rows do, so only masked pixels need taking apart.
                out[0] = blue.of(pixel), out[1] = green.of(pixel), out[2] = red.of(pixel);
            }
        }
    }
    return S_OK;
}

}  // namespace picture
