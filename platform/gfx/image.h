// RGB images handed to the canvas, and the size rules for frames and images. An image owns
// its pixels (copied from the caller, shared between copies of the image), so a drawing never
// reads memory its caller has freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorin::gfx {

// Frames and images are at most 32767 pixels a side (Cairo's bound) and this many bytes of
// RGB (width x height x 3), which keeps any one picture below a quarter of a gigabyte.
inline constexpr std::uint64_t kMaxFrameBytes = 256ull * 1024 * 1024;
inline constexpr std::int64_t kMaxFrameSide = 32767;

// Empty when width x height is a drawable size; else the reason it is refused.
std::string CheckFrameSize(std::int64_t width, std::int64_t height);

class Image {
  public:
    // Copies `height` top-down rows of `width` packed RGB pixels from `rgb`. Empty when the
    // size is refused (CheckFrameSize) or `rgb` holds fewer than width x height x 3 bytes.
    static std::optional<Image> FromRgb(std::span<const std::uint8_t> rgb, std::int64_t width,
                                        std::int64_t height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::span<const std::uint8_t> Rgb() const { return *pixels_; }

  private:
    Image(std::shared_ptr<const std::vector<std::uint8_t>> pixels, int width, int height)
        : pixels_(std::move(pixels)), width_(width), height_(height) {}

    std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace quorin::gfx
