// Text blocks: a marked-up text read into lines, each line measured in a child segment of its
// element named by its number, and the block drawn as an optional box with an optional shadow
// behind it and the lines one under the other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/text/gra_marked_text.h"

namespace quorin::graph {

// The renderer's line spacing of text blocks.
inline constexpr float kTextLineSpacing = 1.375f;

struct GraTextBlock {
    GraTextLines lines;
    float boxWidth = 0;
    float boxHeight = 0;
    std::int32_t measured = 0;
    float spacing = 1;
    std::int32_t boxed = 0;
    std::int32_t autoSize = 0;
    float margin = 0;
    float textHeight = 0;
    float maxWidth = 0;
};

struct GraTextPlacement {
    GraSegment segment{kNoKey};
    float scaleX = 1;  // page units per text unit
    float scaleY = 1;
    std::int32_t alignment = 0;  // 0 left, 1 centre, 2 right
    std::int32_t shadow = 0;
    Key shadowKey = kNoKey;  // the shadow's segment, once drawn
    float shadowAngle = 0;   // degrees counter-clockwise from the x axis
    std::uint32_t shadowColour = 0;
    float shadowDistance = 0;  // fiftieths of scaleX
    float x = 0;
    float y = 0;
    float depth = 0;
    float right = 0;   // a fixed box's right edge
    float otherY = 0;  // a fixed box's other horizontal edge
    bool wantRect = false;
    std::array<float, 4> outRect{};  // left, top, right, bottom, when wanted
    std::int32_t anchorMode = 0;
};

// Reads the text into the block's lines and measures each in its numbered child segment of
// `segment`; false when a line cannot be measured.
bool layoutTextBlock(GraTextBlock& block, std::string_view text, const GraSegment& segment,
                     bool boxed, bool autoSize, float margin, float spacing);

// Draws a laid-out block; false when the kit refused a part.
bool drawTextBlock(GraTextBlock& block, GraTextPlacement& placement);

}  // namespace quorin::graph
