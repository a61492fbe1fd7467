// GIF reading: the block walk and the LZW decoder.
#include "picture/imgkit/gif_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace picture {
namespace {

struct colour_table {
    const std::uint8_t* entries = nullptr;  // R, G, B
    std::size_t count = 0;
};

// A cursor over the file that refuses to move past its end.
class reader {
  public:
    explicit reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool has(std::size_t n) const { return n <= bytes_.size() - at_; }
    std::size_t left() const { return bytes_.size() - at_; }
    std::uint8_t byte() { return bytes_[at_++]; }
    std::uint16_t word() {
        const std::uint16_t value = bytes_[at_] | (bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    const std::uint8_t* take(std::size_t n) {
        const std::uint8_t* start = bytes_.data() + at_;
        at_ += n;
        return start;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Skips data sub-blocks through the zero-length one; false when the file ends first.
bool SkipSubBlocks(reader& in) {
    while (in.has(1)) {
        const std::size_t size = in.byte();
        if (size == 0) return true;
        if (!in.has(size)) return false;
        in.take(size);
    }
    return false;
}

bool ReadColourTable(reader& in, std::uint8_t packed, colour_table& table) {
    if ((packed & 0x80) == 0) return true;
    const std::size_t count = std::size_t{2} << (packed & 7);
    if (!in.has(3 * count)) return false;
    table = {in.take(3 * count), count};
    return true;
}

// LSB-first codes across the image's data sub-blocks.
class code_reader {
  public:
    explicit code_reader(reader& in) : in_(in) {}
    // The next code of width bits; false when the data ends or is damaged.
    bool next(int width, int& code) {
        while (bit_count_ < width) {
            if (block_left_ == 0) {
                if (ended_ || !in_.has(1)) return false;
                block_left_ = in_.byte();
                if (block_left_ == 0) {
                    ended_ = true;
                    return false;
                }
                if (!in_.has(block_left_)) return false;
            }
            bits_ |= std::uint32_t{in_.byte()} << bit_count_;
            bit_count_ += 8;
            --block_left_;
        }
        code = static_cast<int>(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        bit_count_ -= width;
        return true;
    }

  private:
    reader& in_;
    std::uint32_t bits_ = 0;
    int bit_count_ = 0;
    std::size_t block_left_ = 0;
    bool ended_ = false;
};

// Decodes pixel_count palette indices; false when the codes are damaged or end too soon.
// The indices grow with the data decoded, so a short file claiming a large picture costs
// only what it holds.
bool DecodeIndices(reader& in, int minimum_size, std::vector<std::uint8_t>& indices,
                   std::size_t pixel_count) {
    constexpr int kTableSize = 4096;
    std::array<std::uint16_t, kTableSize> prefix{};
    std::array<std::uint8_t, kTableSize> suffix{};
    std::array<std::uint8_t, kTableSize> stack{};
    const int clear = 1 << minimum_size;
    const int end = clear + 1;
    for (int code = 0; code < clear; ++code)
        suffix[code] = static_cast<std::uint8_t>(code);
    int width = minimum_size + 1;
    int next_free = clear + 2;
    int previous = -1;
    std::uint8_t first = 0;
    indices.reserve(std::min<std::size_t>(pixel_count, std::size_t{1} << 20));
    code_reader codes(in);
    while (indices.size() < pixel_count) {
        int code = 0;
        if (!codes.next(width, code)) return false;
        if (code == clear) {
            width = minimum_size + 1;
            next_free = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return false;
        if (previous < 0) {
            if (code >= clear) return false;
            first = static_cast<std::uint8_t>(code);
            indices.push_back(first);
            previous = code;
            continue;
        }
        if (code > next_free || (code == next_free && next_free >= kTableSize)) return false;
        // Unwind the string of the code (or of the previous code plus its first byte when the
        // code is the one about to be made) onto the stack, then emit it forwards.
        std::size_t depth = 0;
        int walk = code;
        if (code == next_free) {
            stack[depth++] = first;
            walk = previous;
        }
        while (walk >= clear) {
            if (depth >= stack.size()) return false;
            stack[depth++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[depth++] = static_cast<std::uint8_t>(walk);
        first = static_cast<std::uint8_t>(walk);
        while (depth > 0 && indices.size() < pixel_count)
            indices.push_back(stack[--depth]);
        if (next_free < kTableSize) {
            prefix[next_free] = static_cast<std::uint16_t>(previous);
            suffix[next_free] = first;
            ++next_free;
            if (next_free == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    return true;
}

HRESULT DecodeImage(reader& in, const colour_table& global, bitmap& picture) {
    if (!in.has(9)) return E_FAIL;
    in.word();  // left
    in.word();  // top
    const std::int32_t width = in.word();
    const std::int32_t height = in.word();
    const std::uint8_t packed = in.byte();
    colour_table table = global;
    if (!ReadColourTable(in, packed, table)) return E_FAIL;
    if (table.count == 0 || !in.has(1)) return E_FAIL;
    const int minimum_size = in.byte();
    if (minimum_size < 1 || minimum_size > 8) return E_FAIL;
    if (!PictureSizeAllowed(width, height)) return E_FAIL;
    const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> indices;
    try {
        if (!DecodeIndices(in, minimum_size, indices, pixel_count)) return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT made = MakeBitmap(width, height, picture);
    if (made == E_OUTOFMEMORY) return made;
    if (Failed(made)) return E_FAIL;
    const std::uint8_t* index = indices.data();
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* out = picture.at(0, y);
        for (std::int32_t x = 0; x < width; ++x, ++index, out += 3) {
            if (*index >= table.count) return E_FAIL;
            const std::uint8_t* rgb = table.entries + 3 * *index;
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
    }
    return S_OK;
}

}  // namespace

HRESULT DecodeGif(std::span<const std::uint8_t> file, bitmap& picture) {
    reader in(file);
    if (!in.has(13)) return E_FAIL;
    const std::uint8_t* signature = in.take(6);
    if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0)
        return E_FAIL;
    in.take(4);  // screen width and height
    const std::uint8_t packed = in.byte();
    in.take(2);  // background colour, aspect ratio
    colour_table global;
    if (!ReadColourTable(in, packed, global)) return E_FAIL;
    while (in.has(1)) {
        switch (in.byte()) {
            case '!':
                if (!in.has(1)) return E_FAIL;
                in.byte();  // label
                if (!SkipSubBlocks(in)) return E_FAIL;
                break;
            case ',':
                return DecodeImage(in, global, picture);
            case ';':
                return E_FAIL;
            default:
                break;
        }
    }
    return E_FAIL;
}

}  // namespace picture
