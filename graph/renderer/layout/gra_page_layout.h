// The layout of a page of several graphs: each graph's window in the area the headings leave,
// by its placement codes (halves and thirds with a margin's gap between neighbours) or its own
// rectangle, and a heading text cut into lines ("\") and the three columns of a line ("^").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/renderer/spec/gra_page_spec.h"

namespace quorin::graph {

// left, top, right, bottom in page coordinates (y up).
using PageWindow = std::array<double, 4>;

// The page spans -w..w across and -h..h up; `top` and `bottom` bound what the headings left;
// `margin` is in percent of the page height. A placement code outside 0 to 5 counts as 0.
PageWindow GraphWindow(const GraPageGraph& graph, double w, double h, double top, double bottom,
                       double margin);

// One piece of a heading line and the column it stands in (0 left, 1 centre, 2 right).
struct HeadingPiece {
    std::int32_t Column = 0;
    std::string Text;
};
using HeadingLine = std::vector<HeadingPiece>;

// The lines of a heading text: a "\" starts a line; on a line the first "^" moves to the
// centre column and the second to the right one; a further "^" is passed over.
std::vector<HeadingLine> SplitHeading(std::string_view text);

}  // namespace quorin::graph
