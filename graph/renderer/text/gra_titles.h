// The graph's titles: the title, subtitle and footnote, each laid out as an unboxed text block
// under the titles group's segment with its styles applied, and drawn across the graph's width
// by its justification at the height the layout chose.
#pragma once

#include <array>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/spec/gra_spec.h"
#include "graph/renderer/text/gra_text_block.h"

namespace quorin::graph {

struct GraTitle {
    bool Shown = false;
    GraSegment Segment{kNoKey};
    GraTextBlock Block;
    float Width = 0;   // text units
    float Height = 0;  // text units
    float Bottom = 0;  // page units, set by the layout
    std::int32_t Justification = 0;
    // Where the drawing put it: left, top, right, bottom in page units.
    bool Placed = false;
    std::array<float, 4> Rect{};
};

struct GraTitles {
    bool Shown = false;
    GraSegment Segment{kNoKey};
    // Title, subtitle and footnote.
    std::array<GraTitle, 3> Titles;
};

// Lays the shown titles out under "title" in `graph`; false when a text could not be measured.
bool LayoutTitles(const GraSegment& graph, const TitlesSpec& spec, GraTitles& titles);

// The left edge of a title of width w (page units) by its justification: 0 left, 1 centred,
// 2 right.
float TitleLeft(std::int32_t justification, float width);

// Draws each shown title with its bottom edge at its Bottom field; `scale_x` and `scale_y` are the
// page units of a text unit, and the graph runs across from `left` for `width` page units.
bool DrawTitles(GraTitles& titles, float scale_x, float scale_y, float depth, float left = 0,
                float width = 1);

}  // namespace quorin::graph
