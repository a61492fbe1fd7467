/*
 * Lays out the main title, subtitle and footnote as unboxed text blocks and later draws them
 * across the graph's width. LayoutTitles applies the styles and records each shown title's size in
 * text units; the caller then sets the Bottom fields, and DrawTitles turns sizes and justification
 * into placements. The rectangles it stores are those drawTextBlock reports back.
 */
#include "graph/renderer/text/gra_titles.h"

#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"

namespace quorin::graph {
namespace {

// Kept in the order of the specs array in LayoutTitles, as one index picks the kind, the spec and
// the title.
constexpr int kTitleKinds[3] = {kElementTitleMain, kElementTitleSubtitle, kElementTitleFootnote};
constexpr float kTitleMargin = 0.03f;

}  // namespace

bool LayoutTitles(const GraSegment& graph, const TitlesSpec& spec, GraTitles& titles) {
    // Starting from a fresh value keeps segments, sizes and Placed flags of an earlier layout from
    // surviving in titles now hidden.
    titles = GraTitles();
    titles.Shown = spec.Shown.First.Shown();
    if (!titles.Shown) return true;
    titles.Segment = GraSegment::OpenChild(graph, ElementName(kElementTitle, -1, -1));
    ApplyEdgeStyle(titles.Segment, spec.Edge);
    ApplyFaceStyle(titles.Segment, spec.Face);
    ApplyTextStyle(titles.Segment, spec.Font);
    const TitleSpec* specs[3] = {&spec.Main, &spec.Subtitle, &spec.Footnote};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        const TitleSpec& s = *specs[i];
        GraTitle& title = titles.Titles[static_cast<std::size_t>(i)];
        // A title without text takes no room, so a graph without titles keeps its whole height.
        title.Shown = s.Shown.First.Shown() && s.Text.Length() > 0;
        if (!title.Shown) continue;
        title.Segment = GraSegment::OpenChild(titles.Segment, ElementName(kTitleKinds[i], -1, -1));
        ApplyEdgeStyle(title.Segment, s.Edge);
        ApplyFaceStyle(title.Segment, s.Face);
        // Styles go on before the block is laid out, because the lines are measured with the font
        // in force.
        ApplyTextStyle(title.Segment, s.Font);
        title.Justification = s.Justification.Effective();
        // The call stands before the && so that the remaining titles are still laid out after one
        // fails.
        ok = layoutTextBlock(title.Block, s.Text.View(), title.Segment, false, false, kTitleMargin,
                             kTextLineSpacing) &&
             ok;
        title.Width = title.Block.boxWidth;
        title.Height = title.Block.boxHeight;
    }
    return ok;
}

float TitleLeft(std::int32_t justification, float width) {
    // Width is a fraction of the graph here: 0.4 gives 0.3 centred and 0.6 at the right, while a
    // title wider than 1 starts left of the graph with a negative value.
    if (justification == 1) return 0.5f - width / 2;
    if (justification == 2) return 1 - width;
    return 0;
}

bool DrawTitles(GraTitles& titles, float scale_x, float scale_y, float depth, float left,
                float width) {
    // Written as a negation so that a NaN width is turned away too; the width is divided by below.
    if (!titles.Shown || !(width > 0)) return true;
    bool ok = true;
    for (GraTitle& title : titles.Titles) {
        if (!title.Shown) continue;
        GraTextPlacement p;
        p.segment = title.Segment;
        p.scaleX = scale_x;
        p.scaleY = scale_y;
        p.alignment = title.Justification;
        // The title's width becomes a fraction of the graph and the answer is scaled back: 0.4 in
        // a graph 2 wide is 0.2, right-justified at 0.8, so x is left + 1.6 and the title ends at
        // left + 2.
        p.x = left + width * TitleLeft(title.Justification, title.Width * scale_x / width);
        p.y = title.Bottom;
        p.depth = depth;
        p.wantRect = true;
        ok = drawTextBlock(title.Block, p) && ok;
        title.Placed = true;
        title.Rect = p.outRect;
    }
    return ok;
}

}  // namespace quorin::graph
