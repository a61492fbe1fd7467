// Size checks for frames and images, computed in 64 bits so that no product wraps.
#include "platform/gfx/image.h"

namespace quorin::gfx {

std::string CheckFrameSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return "the picture size is not positive";
    if (width > kMaxFrameSide || height > kMaxFrameSide)
        return "the picture is wider or taller than 32767 pixels";
    // Both sides are at most 32767 here, so the product cannot overflow.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3 > kMaxFrameBytes)
        return "the picture needs more than 256 MiB";
    return {};
}

std::optional<Image> Image::FromRgb(std::span<const std::uint8_t> rgb, std::int64_t width,
                                    std::int64_t height) {
    if (!CheckFrameSize(width, height).empty()) return std::nullopt;
    const auto bytes = static_cast<std::size_t>(width * height * 3);
    if (rgb.size() < bytes) return std::nullopt;
    auto pixels =
        std::make_shared<const std::vector<std::uint8_t>>(rgb.begin(), rgb.begin() + bytes);
    return Image(std::move(pixels), static_cast<int>(width), static_cast<int>(height));
}

}  // namespace quorin::gfx
