// The kit's 41 marker symbols as vector figures, so a marker looks the same on every device.
#pragma once

#include <string_view>
#include <vector>

#include "platform/gfx/geometry.h"

namespace quorin::gfx::kit {

// One stroke of a marker in a square from -1 to 1 (y up); a filled figure is closed.
struct MarkerFigure {
    std::vector<Point> points;
    bool closed = false;
    bool filled = false;
};

// The figures of `symbol` ("*", "(x)", "/_^_\" ...); empty for a text that is no symbol.
std::vector<MarkerFigure> MarkerFigures(std::string_view symbol);

}  // namespace quorin::gfx::kit
