// Drawn toolbar and logo pictures: a framed tile per item, its colour from the item's group
// and a mark from its number, so that neighbouring buttons look different.
#include "frontend/main/toolbar_pictures.h"

#include <cmath>

namespace quorin::frontend {

namespace {

constexpr int Size = 24;

void Fill(ToolbarPicture& p, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
    for (int y = y0; y < y1 && y < p.height; ++y)
        for (int x = x0; x < x1 && x < p.width; ++x)
            if (x >= 0 && y >= 0) p.pixels[static_cast<std::size_t>(y * p.width + x)] = rgb;
}

// Groups of items: session, edit and view, options, banks, series, transfer, equations,
// reports and tools.
std::uint32_t GroupColour(int item) {
    if (item <= 4) return 0x2E7D32;
    if (item <= 8) return 0x546E7A;
    if (item <= 10) return 0x6A1B9A;
    if (item <= 17) return 0x1565C0;
    if (item <= 28) return 0x00838F;
    if (item <= 34) return 0xEF6C00;
    if (item <= 43) return 0xC62828;
    if (item <= 45) return 0x4E342E;
    return 0x37474F;
}

}  // namespace

ToolbarPicture DrawToolbarPicture(int item) {
    ToolbarPicture p;
    p.width = Size;
    p.height = Size;
    p.pixels.assign(Size * Size, 0xD4D0C8);
    const std::uint32_t colour = GroupColour(item);
    Fill(p, 2, 2, Size - 2, Size - 2, 0xFFFFFF);
    Fill(p, 3, 3, Size - 3, Size - 3, colour);
    // A mark of bars that tells the item from its neighbours: its number in base 4.
    int n = item;
    for (int bar = 0; bar < 3; ++bar) {
        const int height = 2 + (n % 4) * 4;
        n /= 4;
        Fill(p, 6 + bar * 5, Size - 5 - height, 9 + bar * 5, Size - 5, 0xFFFFFF);
    }
    return p;
}

ToolbarPicture DrawLogoPicture(int width, int height) {
    ToolbarPicture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<std::size_t>(width * height), 0x0D2A4A);
    // A rising series drawn as columns over a light band.
    Fill(p, 0, height * 2 / 3, width, height * 2 / 3 + 4, 0x9FC3E7);
    const int columns = 12;
    const int step = width / (columns + 2);
    for (int c = 0; c < columns; ++c) {
        const double value = 0.25 + 0.05 * c + 0.08 * std::sin(c * 1.3);
        const int top = static_cast<int>(height * 2 / 3 - value * height * 0.55);
        Fill(p, step * (c + 1), top, step * (c + 1) + step * 2 / 3, height * 2 / 3,
             c % 2 == 0 ? 0xF2B134 : 0xE8E8E8);
    }
    return p;
}

}  // namespace quorin::frontend
