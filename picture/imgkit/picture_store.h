// Pictures in memory: 24-bit bitmaps, the device contexts that hold them, and the tables
// that hand both out as 32-bit handles. Drawing here is plain pixel work (fills, gradient,
// copies); files are read and written elsewhere.
#pragma once

#include "picture/imgkit/results.h"

#include <cassert>
#include <cstdint>
#include <map>
#include <vector>

namespace picture {

// Largest picture accepted, as bytes of its 24-bit rows.
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{1} << 28;

// A 24-bit picture kept as the system keeps a DIB: rows bottom-up, B, G, R per pixel, each
// row filled up to a multiple of 4 bytes.
struct bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bits;

    std::size_t stride() const {
        return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    }
    // The pixel in column x of row y counted from the top.
    std::uint8_t* at(std::int32_t x, std::int32_t y) {
        assert(x >= 0 && x < width && y >= 0 && y < height);
        assert(bits.size() >= stride() * static_cast<std::size_t>(height));
        return bits.data() + stride() * static_cast<std::size_t>(height - 1 - y) +
               3 * static_cast<std::size_t>(x);
    }
    const std::uint8_t* at(std::int32_t x, std::int32_t y) const {
        return const_cast<bitmap*>(this)->at(x, y);
    }
    // Colours are 0x00BBGGRR.
    std::uint32_t colour(std::int32_t x, std::int32_t y) const;
    void set_colour(std::int32_t x, std::int32_t y, std::uint32_t colour);
};

// Whether an x by y picture is within the sizes MakeBitmap accepts.
bool PictureSizeAllowed(std::int64_t x, std::int64_t y);
// A zero-filled picture of x by y: E_INVALIDARG for a size that is not positive or whose rows
// would exceed kMaxPictureBytes, E_OUTOFMEMORY when memory runs out.
HRESULT MakeBitmap(std::int64_t x, std::int64_t y, bitmap& picture);

// The picture's rows as the BMP writer takes them: the DIB bytes, bottom-up.
const std::vector<std::uint8_t>& DibRows(const bitmap& picture);
// Packed RGB rows: top-down, R, G, B, width·3 bytes a row without padding.
std::vector<std::uint8_t> PackedRgbRows(const bitmap& picture);

// Fills left..right-1 by top..bottom-1, cut to the picture.
void FillRect(bitmap& picture, std::int64_t left, std::int64_t top, std::int64_t right,
              std::int64_t bottom, std::uint32_t colour);
// Rows top..bottom-1 one pixel high from black toward colour: with n = bottom - top rows,
// rows 0 and 1 are black and row k has each channel (k - 1) · channel div n.
void GradientFill(bitmap& picture, std::int64_t left, std::int64_t top, std::int64_t right,
                  std::int64_t bottom, std::uint32_t colour);

// One copy of a w by h piece from (sx, sy) of a source to (dx, dy) of a target.
struct piece {
    std::int64_t dx, dy, sx, sy, w, h;
    bool operator==(const piece&) const = default;
};
void CopyPiece(bitmap& target, const bitmap& source, const piece& copy);
// The pieces that tile a W by H target with a w by h picture, row by row from the top-left;
// a last column and a last row are cut to what remains.
std::vector<piece> TilePieces(std::int64_t W, std::int64_t H, std::int64_t w, std::int64_t h);
// Draws the picture over the target: 0 centred, 1 tiled, 2 stretched (nearest neighbour);
// any other type draws nothing.
void DrawBackground(bitmap& target, const bitmap& source, std::int32_t type);

// A memory device context holding its own picture.
struct picture_dc {
    bitmap picture;
};

// The handles of one process: device contexts and bitmaps, from one counter so that a
// handle never names both.
struct picture_tables {
    std::map<std::int32_t, picture_dc> dcs;
    std::map<std::int32_t, bitmap> bitmaps;
    std::int32_t last_handle = 0;
};
extern picture_tables PictureTables;

// A handle never given before (DCs, bitmaps and metafiles share the counter); 0 when none is
// left.
std::int32_t NextHandle();
// A new DC holding a zero-filled x by y picture; results as MakeBitmap.
HRESULT CreatePictureDc(std::int64_t x, std::int64_t y, std::int32_t& hdc);
// The DC's picture; null when hdc names no DC.
bitmap* DcPicture(std::int32_t hdc);
bool FreePictureDc(std::int32_t hdc);
std::int32_t AddBitmap(bitmap&& picture);
bitmap* FindBitmap(std::int32_t handle);
bool DeleteBitmap(std::int32_t handle);

}  // namespace picture
