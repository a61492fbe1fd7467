/*
 * Turns a marked-up text into measured lines and draws them with an optional box and shadow.
 * layoutTextBlock must run first: it fills the block's lines, sizes and flags, which drawTextBlock
 * then reads together with the placement. Both open a line's child segment by the same number, so
 * the font size set for measuring and the text drawn later share a name. Layout sizes are in text
 * units, and drawing multiplies them by the placement's scales. A failed step makes the result
 * false but does not stop the remaining work.
 */
#include "graph/renderer/text/gra_text_block.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graph/renderer/device/gra_text.h"

namespace quorin::graph {
namespace {

constexpr double kDegree = 0.017453292519943278;
// Added to the placement's depth, while the text stands at that depth itself, so text, box and
// shadow keep three distinct depths.
constexpr float kBoxDepth = 0.033f;
constexpr float kShadowDepth = 0.066f;

}  // namespace

bool layoutTextBlock(GraTextBlock& block, std::string_view text, const GraSegment& segment,
                     bool boxed, bool autoSize, float margin, float spacing) {
    block.boxed = boxed ? 1 : 0;
    block.autoSize = autoSize ? 1 : 0;
    block.margin = margin;
    block.spacing = spacing;
    parseMarkedUpText(text, block.lines);
    block.textHeight = 0;
    block.maxWidth = 0;
    bool ok = true;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        GraTextLine& line = block.lines[i];
        const GraSegment child = GraSegment::OpenChild(segment, std::to_string(i));
        // The size has to be set before the extent is taken, because the measurement depends on
        // it.
        if (line.sizeSet) SetScaledFontSize(child, line.size);
        const auto extent = TextExtent(child, line.text.View(), true);
        if (!extent) ok = false;
        line.width = extent ? static_cast<float>(extent->first) : 0;
        line.height = extent ? static_cast<float>(extent->second) : 0;
        block.maxWidth = std::max(block.maxWidth, line.width);
        block.textHeight += line.height;
        // Lines after the first add the extra spacing of their own height: heights 0.1 and 0.2 at
        // spacing 1.5 give 0.1 + 0.2 + 0.5 * 0.2 = 0.4.
        if (i > 0) block.textHeight += (spacing - 1) * line.height;
    }
    block.measured = 1;
    // A fixed box gets its size from the placement's edges when drawn, so the box fields are left
    // as they were.
    if (block.boxed && !block.autoSize) return ok;
    const float m = block.boxed ? margin : 0;
    block.boxWidth = block.maxWidth + 2 * m;
    block.boxHeight = block.textHeight + 2 * m;
    return ok;
}

bool drawTextBlock(GraTextBlock& block, GraTextPlacement& p) {
    const bool fixed = block.boxed && !block.autoSize;
    const bool margins = block.boxed && block.autoSize;
    const float mx = margins ? p.scaleX * block.margin : 0;
    const float my = margins ? p.scaleY * block.margin : 0;
    float bottom = p.y;
    if (fixed) {
        bottom = std::min(p.y, p.otherY);
        const float top = std::max(p.y, p.otherY);
        // Dividing by the scale brings page units back to text units; a zero scale gives a zero
        // size instead of a division by zero.
        block.boxWidth = p.scaleX != 0 ? (p.right - p.x) / p.scaleX : 0;
        block.boxHeight = p.scaleY != 0 ? (top - bottom) / p.scaleY : 0;
        block.maxWidth = block.boxWidth;
        block.textHeight = block.boxHeight;
    }
    const float w = p.scaleX * block.boxWidth;
    const float h = p.scaleY * block.boxHeight;
    const float top = bottom + h;
    float left = p.x;
    if (p.anchorMode) {
        // The margin is put outside the anchor so that the text, not the box, lines up with it: x
        // 5, width 1.04 and mx 0.02 give left edges 4.98, 4.48 and 3.98 for left, centre and
        // right.
        left = p.alignment == 1 ? p.x - w / 2 : p.alignment == 2 ? p.x - w + mx : p.x - mx;
    }
    bool ok = true;
    if (p.shadow) {
        const GraSegment shadow = p.segment.CreateChild("shadow");
        p.shadowKey = shadow.key();
        ok = shadow.SetFacePattern(0) && ok;
        ok = shadow.SetColor("faces", p.shadowColour) && ok;
        ok = shadow.SetVisibility("edges", false) && ok;
        const double d = 0.02 * p.shadowDistance * p.scaleX;
        const double a = p.shadowAngle * kDegree;
        const auto dx = static_cast<float>(d * std::cos(a));
        const auto dy = static_cast<float>(d * std::sin(a));
        const float z = p.depth + kShadowDepth;
        const Point3 corners[] = {{left + dx, top + dy, z},
                                  {left + dx, bottom + dy, z},
                                  {left + w + dx, bottom + dy, z},
                                  {left + w + dx, top + dy, z}};
        ok = shadow.InsertPolygon(corners).key() != kNoKey && ok;
    }
    if (block.boxed) {
        const float z = p.depth + kBoxDepth;
        const Point3 corners[] = {
            {left, top, z}, {left, bottom, z}, {left + w, bottom, z}, {left + w, top, z}};
        ok = p.segment.InsertPolygon(corners).key() != kNoKey && ok;
    }
    if (p.wantRect) p.outRect = {left, top, left + w, bottom};
    if (fixed) return ok;

    const int alignment = std::clamp(p.alignment, 0, 2);
    ok = p.segment.SetTextAlignment(alignment) && ok;
    float text_x = p.x;
    if (!p.anchorMode) {
        text_x = alignment == 1 ? left + w / 2 : alignment == 2 ? left + w - mx : left + mx;
    }
    float line_top = top - my;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const GraTextLine& line = block.lines[i];
        const GraSegment child = GraSegment::OpenChild(p.segment, std::to_string(i));
        // An empty line only takes its room.
        if (line.text.Length() > 0)
            ok = child.InsertText({text_x, line_top, p.depth}, line.text.View()).key() != kNoKey &&
                 ok;
        // Moves down by this line's own height: 0.1 at scale 1 and spacing 1.5 lowers the next top
        // by 0.15.
        line_top -= line.height * p.scaleY * block.spacing;
    }
    return ok;
}

}  // namespace quorin::graph
