// Pictures in memory and their handle tables.
#include "picture/imgkit/picture_store.h"

#include "platform/gfx/pixel_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace picture {

// Creates, paints and converts 24-bit pictures in memory and files them in two maps keyed by
// handle. Sizes are checked before storage is allocated, and the paint routines cut 64-bit
// coordinates to the picture before narrowing them for pixel access. Backgrounds are worked out as
// pieces and handed to CopyPiece, except when stretching, which copies pixel by pixel. This object
// is the shared state: its maps own the pictures, so a pointer from a lookup is good until that
// entry is erased.
picture_tables PictureTables;

std::uint32_t bitmap::colour(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = at(x, y);
    return p[2] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16);
}

void bitmap::set_colour(std::int32_t x, std::int32_t y, std::uint32_t colour) {
    std::uint8_t* p = at(x, y);
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
}

bool PictureSizeAllowed(std::int64_t x, std::int64_t y) {
    if (x <= 0 || y <= 0) return false;
    // Each side is bounded on its own first, so the products below cannot overflow 64 bits: with
    // both sides at most 2^28, stride times y stays under 2^58.
    if (static_cast<std::uint64_t>(x) > kMaxPictureBytes ||
        static_cast<std::uint64_t>(y) > kMaxPictureBytes)
        return false;
    const std::uint64_t stride = (static_cast<std::uint64_t>(x) * 3 + 3) & ~std::uint64_t{3};
    return stride * static_cast<std::uint64_t>(y) <= kMaxPictureBytes;
}

HRESULT MakeBitmap(std::int64_t x, std::int64_t y, bitmap& picture) {
    if (!PictureSizeAllowed(x, y)) return E_INVALIDARG;
    const std::uint64_t stride = (static_cast<std::uint64_t>(x) * 3 + 3) & ~std::uint64_t{3};
    try {
        const std::size_t bytes = stride * static_cast<std::uint64_t>(y);
        std::vector<std::uint8_t> bits;
        // Reserving allocates without writing, so the paging advice is given before resize touches
        // the memory with its zero fill. The finished vector is moved in only at the end, which
        // leaves the caller's picture unchanged when memory runs out.
        bits.reserve(bytes);
        quorin::gfx::AdviseHugePages(bits.data(), bytes);
        bits.resize(bytes);
        picture.bits = std::move(bits);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The dimensions are set only once the bits are in place, because at() relies on the two
    // agreeing.
    picture.width = static_cast<std::int32_t>(x);
    picture.height = static_cast<std::int32_t>(y);
    return S_OK;
}

const std::vector<std::uint8_t>& DibRows(const bitmap& picture) {
    // This is a reference to the picture's own bytes, row padding included, so it must not outlive
    // the picture.
    return picture.bits;
}

std::vector<std::uint8_t> PackedRgbRows(const bitmap& picture) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(picture.width) * 3 * picture.height);
    std::uint8_t* out = rows.data();
    for (std::int32_t y = 0; y < picture.height; ++y) {
        // The source pointer is looked up afresh for each row: that turns bottom-up into top-down
        // and steps over the padding. A 5 by 3 picture goes from 48 bytes to 45.
        const std::uint8_t* in = picture.at(0, y);
        for (std::int32_t x = 0; x < picture.width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return rows;
}

namespace {

// The part of [from, to) inside [0, limit).
struct span {
    std::int32_t from, to;
    bool empty() const { return from >= to; }
};
span Clip(std::int64_t from, std::int64_t to, std::int32_t limit) {
    // Clamping both ends to 0..limit makes the narrowing casts lossless. With limit 4, -5..2
    // becomes 0..2, while 100..200 becomes 4..4, which is empty. A reversed range stays reversed
    // or collapses, so it is empty too.
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(from, 0, limit)),
            static_cast<std::int32_t>(std::clamp<std::int64_t>(to, 0, limit))};
}

void FillRow(bitmap& picture, std::int32_t y, span columns, std::uint32_t colour) {
    // The columns must not be empty, since at() asserts that its x lies inside the picture; both
    // callers return early in that case.
    std::uint8_t* p = picture.at(columns.from, y);
    const std::uint8_t b = static_cast<std::uint8_t>(colour >> 16),
                       g = static_cast<std::uint8_t>(colour >> 8),
                       r = static_cast<std::uint8_t>(colour);
    for (std::int32_t x = columns.from; x < columns.to; ++x, p += 3)
        p[0] = b, p[1] = g, p[2] = r;
}

}  // namespace

void FillRect(bitmap& picture, std::int64_t left, std::int64_t top, std::int64_t right,
              std::int64_t bottom, std::uint32_t colour) {
    const span columns = Clip(left, right, picture.width);
    const span rows = Clip(top, bottom, picture.height);
    if (columns.empty() || rows.empty()) return;
    // One row filled, the others copied from it.
    FillRow(picture, rows.from, columns, colour);
    const std::uint8_t* first = picture.at(columns.from, rows.from);
    // Only the filled columns are copied, not the whole stride, so pixels left and right of the
    // rectangle keep their values.
    const std::size_t bytes = 3 * static_cast<std::size_t>(columns.to - columns.from);
    for (std::int32_t y = rows.from + 1; y < rows.to; ++y)
        std::memcpy(picture.at(columns.from, y), first, bytes);
}

void GradientFill(bitmap& picture, std::int64_t left, std::int64_t top, std::int64_t right,
                  std::int64_t bottom, std::uint32_t colour) {
    // The ramp length comes from the uncut rectangle, so clipping hides rows without changing the
    // shade of those that remain.
    const std::int64_t n = bottom - top;
    if (n <= 0) return;
    const span columns = Clip(left, right, picture.width);
    const span rows = Clip(top, bottom, picture.height);
    if (columns.empty()) return;
    for (std::int32_t y = rows.from; y < rows.to; ++y) {
        // k counts from the requested top, not the first visible row: with top -2, picture row 0
        // is k = 2.
        const std::int64_t k = y - top;
        std::uint32_t shade = 0;
        if (k >= 1) {
            for (int shift = 0; shift < 24; shift += 8) {
                const std::int64_t channel = (colour >> shift) & 0xFF;
                // Multiplying before dividing keeps the ramp smooth, and each channel is rounded
                // down separately. For channel 255 and n = 4, row 3 gives 2 * 255 / 4 = 127.
                shade |= static_cast<std::uint32_t>((k - 1) * channel / n) << shift;
            }
        }
        FillRow(picture, y, columns, shade);
    }
}

void CopyPiece(bitmap& target, const bitmap& source, const piece& copy) {
    // Cut the piece to the source first, then to the target, moving both corners together.
    std::int64_t dx = copy.dx, dy = copy.dy, sx = copy.sx, sy = copy.sy;
    std::int64_t w = copy.w, h = copy.h;
    // Raising a negative start shrinks the size and shifts the other corner by the same amount, so
    // pixels stay paired. The size can end up zero or negative when nothing overlaps, which the
    // check after the cuts catches.
    auto cut = [](std::int64_t& a, std::int64_t& b, std::int64_t& size, std::int64_t limit) {
        if (a < 0) {
            size += a;
            b -= a;
            a = 0;
        }
        size = std::min(size, limit - a);
    };
    cut(sx, dx, w, source.width);
    cut(sy, dy, h, source.height);
    // Cutting to the target cannot push the piece back out of the source, because sx grows by
    // exactly what w loses. A 3-wide source centred on a 1-wide target starts with dx = -1, and
    // ends with sx = 1, dx = 0, w = 1.
    cut(dx, sx, w, target.width);
    cut(dy, sy, h, target.height);
    if (w <= 0 || h <= 0) return;
    for (std::int64_t row = 0; row < h; ++row) {
        const std::uint8_t* from =
            source.at(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy + row));
        std::uint8_t* to =
            target.at(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy + row));
        std::copy_n(from, static_cast<std::size_t>(w) * 3, to);
    }
}

std::vector<piece> TilePieces(std::int64_t W, std::int64_t H, std::int64_t w, std::int64_t h) {
    std::vector<piece> pieces;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return pieces;
    // For a 7 by 3 target and a 3 by 2 picture, across is 2 with 1 left over and down is 1 with 1
    // left over, giving six pieces.
    const std::int64_t across = W / w, rest_w = W % w;
    const std::int64_t down = H / h, rest_h = H % h;
    for (std::int64_t row = 0; row < down; ++row) {
        for (std::int64_t column = 0; column < across; ++column)
            pieces.push_back({column * w, row * h, 0, 0, w, h});
        if (rest_w > 0) pieces.push_back({across * w, row * h, 0, 0, rest_w, h});
    }
    if (rest_h > 0) {
        // In the cut bottom row the corner piece comes before the others, unlike in the whole
        // rows. The pieces do not overlap, so this affects the list's order and not the drawn
        // result.
        if (rest_w > 0) pieces.push_back({across * w, down * h, 0, 0, rest_w, rest_h});
        for (std::int64_t column = 0; column < across; ++column)
            pieces.push_back({column * w, down * h, 0, 0, w, rest_h});
    }
    return pieces;
}

void DrawBackground(bitmap& target, const bitmap& source, std::int32_t type) {
    const std::int64_t W = target.width, H = target.height;
    const std::int64_t w = source.width, h = source.height;
    switch (type) {
        case 0:
            // A source larger than the target gives negative offsets, which CopyPiece cuts away.
            // Division truncates toward zero, so an excess of one pixel is lost entirely at the
            // right or bottom.
            CopyPiece(target, source, {(W - w) / 2, (H - h) / 2, 0, 0, w, h});
            break;
        case 1:
            for (const piece& tile : TilePieces(W, H, w, h))
                CopyPiece(target, source, tile);
            break;
        case 2:
            for (std::int64_t y = 0; y < H; ++y) {
                // Since y is below H, the result is below h and needs no clamp. With h = 2 and H =
                // 4, target rows 0 and 1 read source row 0, and rows 2 and 3 read row 1.
                const auto sy = static_cast<std::int32_t>(y * h / H);
                for (std::int64_t x = 0; x < W; ++x) {
                    const auto sx = static_cast<std::int32_t>(x * w / W);
                    std::copy_n(
                        source.at(sx, sy), 3,
                        target.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
                }
            }
            break;
        default:
            break;
    }
}

std::int32_t NextHandle() {
    // Handles are never reused, so a stale one names nothing rather than a newer picture.
    if (PictureTables.last_handle == INT32_MAX) return 0;
    return ++PictureTables.last_handle;
}

HRESULT CreatePictureDc(std::int64_t x, std::int64_t y, std::int32_t& hdc) {
    picture_dc dc;
    const HRESULT made = MakeBitmap(x, y, dc.picture);
    if (Failed(made)) return made;
    const std::int32_t handle = NextHandle();
    // With no handle left the new picture is dropped along with dc, and hdc is not written.
    if (handle == 0) return E_OUTOFMEMORY;
    PictureTables.dcs.emplace(handle, std::move(dc));
    hdc = handle;
    return S_OK;
}

bitmap* DcPicture(std::int32_t hdc) {
    auto found = PictureTables.dcs.find(hdc);
    // Map entries do not move when others are added or erased, so the pointer holds until this DC
    // itself is freed.
    return found == PictureTables.dcs.end() ? nullptr : &found->second.picture;
}

bool FreePictureDc(std::int32_t hdc) {
    return PictureTables.dcs.erase(hdc) == 1;
}

std::int32_t AddBitmap(bitmap&& picture) {
    const std::int32_t handle = NextHandle();
    // The picture is moved from only when a handle was available; on a 0 return the caller still
    // has it.
    if (handle != 0) PictureTables.bitmaps.emplace(handle, std::move(picture));
    return handle;
}

bitmap* FindBitmap(std::int32_t handle) {
    auto found = PictureTables.bitmaps.find(handle);
    return found == PictureTables.bitmaps.end() ? nullptr : &found->second;
}

bool DeleteBitmap(std::int32_t handle) {
    return PictureTables.bitmaps.erase(handle) == 1;
}

}  // namespace picture
