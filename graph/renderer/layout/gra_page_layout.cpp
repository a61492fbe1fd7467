/*
 * Places the graphs of a page and cuts heading texts into positioned pieces. GraphWindow first
 * insets the free area by the margin, then takes the graph's own rectangle or one cell per
 * direction, each direction independent of the other. SplitHeading is a single pass over the text
 * and shares nothing with the window code.
 */
#include "graph/renderer/layout/gra_page_layout.h"

namespace quorin::graph {

PageWindow GraphWindow(const GraPageGraph& g, double w, double h, double top, double bottom,
                       double margin) {
    // The page is 2 * h high: h 1 and margin 5 give 0.1. The same distance serves as border and as
    // gap, in both directions.
    const double f = 2 * h * margin * 0.01;
    const double x0 = -w + f, x1 = w - f;
    const double y0 = bottom + f, y1 = top - f;
    const double width = x1 - x0, height = y1 - y0;
    if (g.WindowGiven != 0)
        return {x0 + width * g.Left, y1 - height * g.Top, x0 + width * g.Right,
                y1 - height * g.Bottom};
    // Gaps come off before dividing: a width of 2.8 with gap 0.1 gives halves of 1.35 and thirds
    // of 2.6 / 3.
    const double half_w = (width - f) / 2, third_w = (width - 2 * f) / 3;
    const double half_v = (height - f) / 2, third_v = (height - 2 * f) / 3;
    double left = x0, right = x1;
    switch (g.Horizontal) {
        case 1:
            right = x0 + half_w;
            break;
        case 2:
            left = x0 + half_w + f;
            right = left + half_w;
            break;
        case 3:
            right = x0 + third_w;
            break;
        case 4:
            left = x0 + third_w + f;
            right = left + third_w;
            break;
        case 5:
            left = x0 + 2 * (third_w + f);
            right = left + third_w;
            break;
        default:
            break;
    }
    // Codes count from the top down, so cells are subtracted from y1.
    double upper = y1, lower = y0;
    switch (g.Vertical) {
        case 1:
            lower = y1 - half_v;
            break;
        case 2:
            upper = y1 - half_v - f;
            lower = upper - half_v;
            break;
        case 3:
            lower = y1 - third_v;
            break;
        case 4:
            upper = y1 - third_v - f;
            lower = upper - third_v;
            break;
        case 5:
            upper = y1 - 2 * (third_v + f);
            lower = upper - third_v;
            break;
        default:
            break;
    }
    return {left, upper, right, lower};
}

std::vector<HeadingLine> SplitHeading(std::string_view text) {
    std::vector<HeadingLine> lines(1);
    std::int32_t column = 0;
    std::string piece;
    // Must run before the column changes, since it stamps the piece with the current one. Empty
    // pieces are dropped: "^mid" yields only column 1.
    const auto finish = [&] {
        if (!piece.empty()) lines.back().push_back({column, piece});
        piece.clear();
    };
    for (const char c : text) {
        if (c == '\\') {
            finish();
            lines.emplace_back();
            column = 0;
        } else if (c == '^') {
            if (column < 2) {
                finish();
                ++column;
            }
        } else {
            piece += c;
        }
    }
    finish();
    return lines;
}

}  // namespace quorin::graph
