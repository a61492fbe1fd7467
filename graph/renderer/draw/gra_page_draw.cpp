/*
 * Draws a page in two stages that share one vertical band, `top` to `bottom`, in window units. The
 * headings go first: header and subheader lower `top`, the footnote raises `bottom`. What is left
 * of the band goes to GraphWindow, which places each graph, so the headings have to be drawn
 * before the graphs. Each graph then gets a frame and a locator of its own and is rendered at its
 * real size.
 */
#include "graph/renderer/draw/gra_page_draw.h"

#include <algorithm>
#include <string>

#include "graph/renderer/device/gra_text.h"
#include "graph/renderer/draw/gra_render_area.h"
#include "graph/renderer/layout/gra_locator.h"
#include "graph/renderer/layout/gra_page_layout.h"
#include "graph/renderer/spec/gra_apply.h"
#include "graph/renderer/spec/gra_elements.h"

namespace quorin::graph {
namespace {

enum PageElementKind : int {
    kPageHead = 1,
    kPageHeadMain = 2,
    kPageHeadSubheader = 3,
    kPageHeadFootnote = 4,
    kPageGraph = 5,
};

// Text whose extent cannot be measured counts as 0 high, so it moves nothing below it.
double TextHeight(const GraSegment& segment, std::string_view text) {
    const auto extent = TextExtent(segment, text, false);
    return extent ? extent->second : 0;
}

// Draws one heading text and moves `top` down below it, or `bottom` up above it.
bool DrawHeadingText(const GraPageHeading& heading, const GraSegment& head, int kind, double w,
                     double h, bool at_bottom, double& top, double& bottom) {
    const std::string_view text = heading.Text.View();
    if (text.empty()) return true;
    const std::vector<HeadingLine> lines = SplitHeading(text);
    const double page_height = 2 * h;
    const double unit = 0.02 * page_height, gap = 0.01 * page_height;
    const double xs[3] = {-w + unit, 0, w - unit};
    const GraSegment segment = GraSegment::OpenChild(head, PageElementName(kind, -1));
    ApplyTextStyle(segment, heading.Style);
    // Alignment is set per segment, so each column has its own. The order left, center, right must
    // match both `xs` and the values of `piece.Column`.
    GraSegment columns[3] = {GraSegment::OpenChild(segment, "left"),
                             GraSegment::OpenChild(segment, "center"),
                             GraSegment::OpenChild(segment, "right")};
    bool ok = true;
    for (int c = 0; c < 3; ++c)
        ok = columns[c].SetTextAlignment(c) && ok;
    double y = top - unit;
    if (at_bottom) {
        const double x_height = TextHeight(segment, "X");
        // The footnote's block is measured before it is drawn, taking each line as high as an "X".
        // With a page height of 1.5 and an X of 0.04, two lines raise `bottom` by 0.015 + 0.08 +
        // 0.03 = 0.125, and the first line starts there.
        bottom += (static_cast<double>(lines.size()) - 1) * gap +
                  static_cast<double>(lines.size()) * x_height + unit;
        y = bottom;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        double line_height = 0;
        for (const HeadingPiece& piece : lines[i]) {
            const GraSegment& column = columns[piece.Column];
            line_height = std::max(line_height, TextHeight(column, piece.Text));
            // `ok` stands last in the condition, so a refused piece does not keep the later ones
            // from being inserted.
            ok = column.InsertText({static_cast<float>(xs[piece.Column]), static_cast<float>(y), 0},
                                   piece.Text)
                         .key() != kNoKey &&
                 ok;
        }
        // The tallest piece sets the step for all three columns. A line without pieces moves down
        // by the gap alone.
        y -= line_height;
        if (i + 1 < lines.size()) y -= gap;
    }
    if (!at_bottom) top = y;
    return ok;
}

}  // namespace

std::int32_t DrawPage(GraPage& page, const GraPageSpec& spec, const GraPageData& data,
                      PageElementTable* elements) {
    const GraSegment content(page.ContentKey);
    content.Flush();
    if (elements) {
        // The table is set to the page's content first, because the next call acts on the current
        // frame.
        elements->SetCurrentFrame(page.ContentKey);
        elements->ForgetCurrentFrame();
    }
    if (!page.SetWindow(-1, 1, -1, 1, -1, 1)) return 15;
    // A page shown nowhere yet takes the proportions of its first graph.
    double width = 11, height = 8.5;
    if (!spec.Graphs.empty()) {
        width = spec.Graphs.front()->Spec.BoundingBox.Width;
        height = spec.Graphs.front()->Spec.BoundingBox.Height;
    }
    // A page size, where there is a positive one, wins over the first graph's box and the 11 x 8.5
    // default.
    if (const auto size = page.Size(); size && size->first > 0 && size->second > 0) {
        width = size->first;
        height = size->second;
    }
    // Written as a negation so that a NaN size is refused too.
    if (!(width > 0) || !(height > 0)) return 15;
    const auto [w, h] = AspectFactors(width, height);

    double top = h, bottom = -h;
    const GraSegment head = GraSegment::OpenChild(content, PageElementName(kPageHead, -1));
    ApplyEdgeStyle(head, spec.HeadingEdge);
    ApplyFaceStyle(head, spec.HeadingFace);
    ApplyTextStyle(head, spec.HeadingText);
    // The order matters: the subheader starts at the `top` that the header has just lowered.
    DrawHeadingText(spec.Header, head, kPageHeadMain, w, h, false, top, bottom);
    DrawHeadingText(spec.Subheader, head, kPageHeadSubheader, w, h, false, top, bottom);
    DrawHeadingText(spec.Footer, head, kPageHeadFootnote, w, h, true, top, bottom);

    // A graph without data, or data without a graph, at the end of the longer list is left out.
    const std::size_t count = std::min(spec.Graphs.size(), data.Graphs.size());
    for (std::size_t i = 0; i < count; ++i) {
        const GraPageGraph& graph = *spec.Graphs[i];
        const PageWindow window = GraphWindow(graph, w, h, top, bottom, spec.Margin);
        // The window holds left, top, right, bottom, so height is the second entry less the
        // fourth. Headings that use up the band end here with 15.
        const double across = window[2] - window[0], up = window[1] - window[3];
        if (!(across > 0) || !(up > 0)) return 15;
        const auto frame =
            GraFrame::Create(page, PageElementName(kPageGraph, static_cast<int>(i)), window);
        if (!frame) return 15;
        // Each graph keeps its mapping in a locator of its own, dropped once it is drawn.
        GraLocator locator;
        // Window units become page size units: a window half as wide as 2 * w on a page 11 wide
        // gives 5.5.
        const std::int32_t result =
            RenderDataArea(FrameTarget(*frame), graph.Spec, *data.Graphs[i],
                           across * width / (2 * w), up * height / (2 * h), &locator, elements);
        if (result != 0) return result;
    }
    if (elements) elements->SetCurrentFrame(page.ContentKey);
    return 0;
}

}  // namespace quorin::graph
