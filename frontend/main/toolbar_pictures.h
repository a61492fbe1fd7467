// The pictures of the 58 toolbar items and of the logo: small drawn pictures of our own,
// made by code so that the program carries no picture files.
#pragma once

#include <cstdint>
#include <vector>

namespace quorin::frontend {

struct ToolbarPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};

// Item 1 … 58.
ToolbarPicture DrawToolbarPicture(int item);
ToolbarPicture DrawLogoPicture(int width, int height);

}  // namespace quorin::frontend
