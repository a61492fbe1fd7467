// GIF writing.
#include "picture/imgkit/gif_encoder.h"

#include "platform/profile/file_replace.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

namespace picture {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Keys to their positions; an open-addressed table stands in for a linear search over the
// keys found so far and gives the same positions.
class key_positions {
  public:
    // The key's position, adding it when new; -1 when a 257th key would be added.
    int find_or_add(std::uint32_t key) {
        // The product wraps at 32 bits and the shift keeps its top ten bits, so the start slot is
        // 0 to 1023; the shift and kSlots must change together.
        std::uint32_t slot = (key * 2654435761u) >> 22;
        while (true) {
            const std::uint32_t stored = slots_[slot];
            if (stored == 0) break;
            if (stored == key + 1) return positions_[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        // Fullness is tested after the probe, so a known key is still found when 256 are stored.
        // With at most 256 of 1024 slots taken, the probe is sure to meet an empty one.
        if (count_ == 256) return -1;
        slots_[slot] = key + 1;
        positions_[slot] = static_cast<std::int16_t>(count_);
        keys_[count_] = key;
        return count_++;
    }
    int count() const { return count_; }
    std::uint32_t key(int position) const { return keys_[position]; }

  private:
    static constexpr std::uint32_t kSlots = 1024;
    // Keys have at most 24 bits, so key + 1 never wraps to 0 and black, stored as 1, cannot pass
    // for an empty slot.
    std::array<std::uint32_t, kSlots> slots_{};  // key + 1, 0 empty
    std::array<std::int16_t, kSlots> positions_{};
    std::array<std::uint32_t, 256> keys_{};
    int count_ = 0;
};

}  // namespace

reduced_colours ReduceColours(const std::uint8_t* rgb, std::size_t pixel_count) {
    assert(rgb != nullptr || pixel_count == 0);
    reduced_colours reduced;
    reduced.indices.resize(pixel_count);
    // Red is the low byte of a key. Later passes use 0xF8FCF8, 0xF0F8F0, 0xE0F0E0 and 0xC0E0C0;
    // the last leaves at most 4 * 8 * 4 = 128 masked keys plus white, so the loop ends by the
    // fifth pass.
    std::uint32_t mask = 0xFCFEFC;
    std::uint32_t step = 0x020102;
    while (true) {
        // Positions found under one mask mean nothing under the next, so each pass starts with an
        // empty table and rewrites the indices from the first pixel.
        key_positions keys;
        bool too_many = false;
        const std::uint8_t* p = rgb;
        for (std::size_t i = 0; i < pixel_count; ++i, p += 3) {
            const std::uint32_t v = p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
            // Masking would turn white into 0xFCFEFC. No other colour can take the white key,
            // since the masks clear low bits.
            const int position = keys.find_or_add(v == kWhite ? v : v & mask);
            if (position < 0) {
                too_many = true;
                break;
            }
            reduced.indices[i] = static_cast<std::uint8_t>(position);
        }
        if (!too_many) {
            reduced.count = static_cast<std::size_t>(keys.count());
            for (int k = 0; k < keys.count(); ++k) {
                const std::uint32_t key = keys.key(k);
                reduced.table[3 * k] = static_cast<std::uint8_t>(key);
                reduced.table[3 * k + 1] = static_cast<std::uint8_t>(key >> 8);
                reduced.table[3 * k + 2] = static_cast<std::uint8_t>(key >> 16);
            }
            return reduced;
        }
        // Each coarser pass clears one more low bit of each of the three bytes.
        mask -= 2 * step;
        step *= 2;
    }
}

namespace {

constexpr int kHashSize = 5003;
constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
// Codes 258 to 4092 are handed out before a clear, 3835 entries in 5003 slots, so a probe for a
// new string always ends at an empty slot.
constexpr int kLastCode = 4093;

// Codes packed LSB-first into data sub-blocks of 255 bytes.
class code_writer {
  public:
    explicit code_writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void write(int code, int width) {
        // At most 7 bits wait between calls and a code adds at most 12, so 32 bits are enough.
        // Code 256 at 9 bits puts out the byte 0 and leaves a single 1 bit waiting.
        bits_ |= static_cast<std::uint32_t>(code) << bit_count_;
        bit_count_ += width;
        while (bit_count_ >= 8) {
            put(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            bit_count_ -= 8;
        }
    }
    // Flushes the waiting bits to a whole byte and the last partial sub-block.
    void finish() {
        if (bit_count_ > 0) put(static_cast<std::uint8_t>(bits_));
        bits_ = 0;
        bit_count_ = 0;
        flush_block();
    }

  private:
    void put(std::uint8_t byte) {
        block_[block_size_++] = byte;
        if (block_size_ == 255) flush_block();
    }
    void flush_block() {
        // A sub-block of length 0 would read as the block terminator, which CompressIndices
        // appends itself after finish().
        if (block_size_ == 0) return;
        out_.push_back(static_cast<std::uint8_t>(block_size_));
        out_.insert(out_.end(), block_.begin(), block_.begin() + block_size_);
        block_size_ = 0;
    }

    std::vector<std::uint8_t>& out_;
    std::uint32_t bits_ = 0;
    int bit_count_ = 0;
    std::array<std::uint8_t, 255> block_{};
    int block_size_ = 0;
};

}  // namespace

void CompressIndices(const std::vector<std::uint8_t>& indices, std::vector<std::uint8_t>& out) {
    out.push_back(8);
    code_writer writer(out);
    std::vector<std::int32_t> keys(kHashSize, -1);
    std::vector<std::uint16_t> codes(kHashSize, 0);
    int width = 9;
    int largest = (1 << width) - 1;
    int next_free = kFirstFree;

    // Writes a code, then widens the codes when the next free one no longer fits, or returns
    // to 9 bits after a clear.
    auto emit = [&](int code) {
        writer.write(code, width);
        if (code == kClear) {
            width = 9;
            largest = (1 << width) - 1;
        } else if (next_free > largest) {
            // The test runs before the caller adds its new string. With next_free at 512 the code
            // just written still took 9 bits and the following one takes 10, in step with a reader
            // whose table lags one entry behind.
            ++width;
            // next_free stops at 4093, so with this limit the width never grows past 12 bits.
            largest = width == 12 ? kLastCode : (1 << width) - 1;
        }
    };

    emit(kClear);
    // No pixels still give a complete stream: 256 and 257 at 9 bits pack into 00 03 02, so the
    // appended bytes are 08 03 00 03 02 00.
    if (indices.empty()) {
        emit(kEnd);
        writer.finish();
        out.push_back(0);
        return;
    }
    int prefix = indices[0];
    // The prefix is the code of the longest known string so far. For indices 0, 0, 0 the second
    // pixel writes 0 and records "0 0" as 258, the third extends the prefix to 258, and the end
    // writes 258.
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const int index = indices[i];
        // Prefix codes stay below 4096, so index and prefix do not overlap in the key, and a key
        // is never negative like the empty mark -1.
        const std::int32_t key = (index << 12) + prefix;
        int slot = (index << 4) ^ prefix;
        bool found = false;
        if (keys[slot] == key) {
            found = true;
        } else if (keys[slot] >= 0) {
            // From slot 0 the usual displacement would be 5003 and lead back to slot 0, hence the
            // 1. From slot 4000 the step is 1003: 2997, 1994, 991, then -12, which wraps to 4991.
            // As 5003 is prime, the probe can reach every slot.
            const int displacement = slot == 0 ? 1 : kHashSize - slot;
            do {
                slot -= displacement;
                if (slot < 0) slot += kHashSize;
                if (keys[slot] == key) {
                    found = true;
                    break;
                }
            } while (keys[slot] >= 0);
        }
        if (found) {
            prefix = codes[slot];
            continue;
        }
        emit(prefix);
        if (next_free < kLastCode) {
            // The failed search left slot at an empty place, which now takes the new string.
            keys[slot] = key;
            codes[slot] = static_cast<std::uint16_t>(next_free++);
        } else {
            // The table is full, so this string is not recorded. The clear code itself still goes
            // out at the old 12-bit width; emit narrows to 9 bits only afterwards.
            std::fill(keys.begin(), keys.end(), -1);
            next_free = kFirstFree;
            emit(kClear);
        }
        prefix = index;
    }
    emit(prefix);
    emit(kEnd);
    writer.finish();
    out.push_back(0);
}

namespace {

// Low byte first, as GIF stores its words: 300 becomes 2C 01.
void PutWord(std::vector<std::uint8_t>& out, std::int32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutImageDescriptor(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                        std::uint8_t packed) {
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(packed);
}

std::size_t PixelCount(std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

std::vector<std::uint8_t> EncodeGif(const std::uint8_t* rgb, std::int32_t width,
                                    std::int32_t height) {
    assert(width > 0 && height > 0 && width <= kMaxGifSide && height <= kMaxGifSide);
    const reduced_colours colours = ReduceColours(rgb, PixelCount(width, height));
    // The header takes 13 bytes and the table 768, so the image descriptor starts at 781 and the
    // compressed data at 791.
    std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    out.reserve(800 + colours.indices.size() + colours.indices.size() / 4);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(0xF7);
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), colours.table.begin(), colours.table.end());
    PutImageDescriptor(out, width, height, 0);
    CompressIndices(colours.indices, out);
    out.push_back(0x3B);
    return out;
}

std::vector<std::uint8_t> EncodeGifFrame(const std::uint8_t* rgb, std::int32_t width,
                                         std::int32_t height) {
    assert(width > 0 && height > 0 && width <= kMaxGifSide && height <= kMaxGifSide);
    const reduced_colours colours = ReduceColours(rgb, PixelCount(width, height));
    std::vector<std::uint8_t> out;
    out.reserve(800 + colours.indices.size() + colours.indices.size() / 4);
    // The packed byte announces a local table of 256 entries, which must follow the descriptor
    // directly and come before the compressed data.
    PutImageDescriptor(out, width, height, 0x87);
    out.insert(out.end(), colours.table.begin(), colours.table.end());
    CompressIndices(colours.indices, out);
    out.push_back(0x3B);
    return out;
}

namespace {

bool FitsGif(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 && width <= kMaxGifSide && height <= kMaxGifSide;
}

HRESULT Replace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int error = quorin::platform::ReplaceFileWholeError(path, bytes);
    return error == 0 ? S_OK : ResultFromErrno(error);
}

}  // namespace

HRESULT WriteGifFile(const std::string& path, const std::uint8_t* rgb, std::int32_t width,
                     std::int32_t height) {
    // The encoders only assert these limits, so they must be tested before the call.
    if (!FitsGif(width, height)) return E_INVALIDARG;
    try {
        return Replace(path, EncodeGif(rgb, width, height));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT AddGifFrame(const std::string& path, const std::uint8_t* rgb, std::int32_t width,
                    std::int32_t height) {
    if (!FitsGif(width, height)) return E_INVALIDARG;
    try {
        std::vector<std::uint8_t> file;
        {
            // The inner scope closes the input before the file at the same path is replaced.
            std::ifstream in(path, std::ios::binary);
            if (in) {
                file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                if (in.bad()) return ResultFromErrno(EIO);
            } else if (errno != ENOENT) {
                return ResultFromErrno(errno);
            }
        }
        // A missing file arrives here as an empty vector too, so both cases write a new file.
        if (file.empty()) return Replace(path, EncodeGif(rgb, width, height));
        // The 13 header bytes and the trailer make 14, the least a file can have.
        const bool gif = file.size() >= 14 && (std::memcmp(file.data(), "GIF87a", 6) == 0 ||
                                               std::memcmp(file.data(), "GIF89a", 6) == 0);
        if (!gif || file.back() != 0x3B) return E_FAIL;
        // Only the copy in memory loses its trailer, and the new frame brings its own. The file on
        // disk stays as it is until Replace.
        file.pop_back();
        const std::vector<std::uint8_t> frame = EncodeGifFrame(rgb, width, height);
        file.insert(file.end(), frame.begin(), frame.end());
        return Replace(path, file);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace picture
