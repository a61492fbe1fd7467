// Page layout: graph windows for every placement code and own rectangles, and heading texts cut
// into lines and columns.
#include "graph/renderer/layout/gra_page_layout.h"

#include <gtest/gtest.h>

namespace quorin::graph {
namespace {

TEST(GraPageLayout, WindowsByPlacementAndRectangle) {
    // A page 1.5 by 1 (w 1.5, h 1), no headings, margin 5 percent: f = 0.1, the free area
    // x -1.4 to 1.4 (W 2.8) and y -0.9 to 0.9 (V 1.8); halves 1.35 wide and 0.85 high, thirds
    // 0.866... wide and 0.533... high.
    const double hw = 1.35, tw = 2.6 / 3, hv = 0.85, tv = 1.6 / 3;
    const struct {
        std::int32_t horizontal, vertical;
        PageWindow window;
    } cases[] = {
        {0, 0, {-1.4, 0.9, 1.4, -0.9}},
        {1, 1, {-1.4, 0.9, -1.4 + hw, 0.9 - hv}},
        {2, 2, {-1.4 + hw + 0.1, 0.9 - hv - 0.1, -1.4 + 2 * hw + 0.1, 0.9 - 2 * hv - 0.1}},
        {3, 3, {-1.4, 0.9, -1.4 + tw, 0.9 - tv}},
        {4, 4, {-1.4 + tw + 0.1, 0.9 - tv - 0.1, -1.4 + 2 * tw + 0.1, 0.9 - 2 * tv - 0.1}},
        {5, 5, {-1.4 + 2 * (tw + 0.1), 0.9 - 2 * (tv + 0.1), 1.4, -0.9}},
        {2, 5, {-1.4 + hw + 0.1, 0.9 - 2 * (tv + 0.1), 1.4, -0.9}},
        {9, -1, {-1.4, 0.9, 1.4, -0.9}},  // outside 0 to 5: the whole area
    };
    for (const auto& c : cases) {
        GraPageGraph g;
        g.Horizontal = c.horizontal;
        g.Vertical = c.vertical;
        const PageWindow got = GraphWindow(g, 1.5, 1, 1, -1, 5);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], c.window[static_cast<std::size_t>(k)],
                        1e-12)
                << c.horizontal << " " << c.vertical << " " << k;
    }
    // Own rectangles in fractions of the free area, top and bottom from the top; headings
    // lower the top and raise the bottom.
    GraPageGraph g;
    g.WindowGiven = 1;
    PageWindow got = GraphWindow(g, 1.5, 1, 1, -1, 5);
    EXPECT_NEAR(got[0], -1.4, 1e-12);
    EXPECT_NEAR(got[1], 0.9, 1e-12);
    EXPECT_NEAR(got[2], 1.4, 1e-12);
    EXPECT_NEAR(got[3], -0.9, 1e-12);
    g.Left = 0.25f;
    g.Right = 0.75f;
    g.Top = 0.5f;
    g.Bottom = 1;
    got = GraphWindow(g, 1.5, 1, 0.6, -0.8, 5);
    EXPECT_NEAR(got[0], -0.7, 1e-12);
    EXPECT_NEAR(got[1], 0.5 - 0.6, 1e-12);
    EXPECT_NEAR(got[2], 0.7, 1e-12);
    EXPECT_NEAR(got[3], -0.7, 1e-12);
}

TEST(GraPageLayout, HeadingLinesAndColumns) {
    using Lines = std::vector<HeadingLine>;
    const auto line = [](std::vector<std::pair<int, const char*>> pieces) {
        HeadingLine l;
        for (auto [column, text] : pieces)
            l.push_back({column, text});
        return l;
    };
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {HeadingLine{}}},
        {"Sales", {line({{0, "Sales"}})}},
        {"One\\Two", {line({{0, "One"}}), line({{0, "Two"}})}},
        {"a^b^c^d", {line({{0, "a"}, {1, "b"}, {2, "cd"}})}},
        {"^mid\\left^^right", {line({{1, "mid"}}), line({{0, "left"}, {2, "right"}})}},
    };
    for (const auto& c : cases) {
        const Lines got = SplitHeading(c.text);
        ASSERT_EQ(got.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.lines[i].size()) << c.text << " " << i;
            for (std::size_t j = 0; j < got[i].size(); ++j) {
                EXPECT_EQ(got[i][j].Column, c.lines[i][j].Column) << c.text;
                EXPECT_EQ(got[i][j].Text, c.lines[i][j].Text) << c.text;
            }
        }
    }
}

}  // namespace
}  // namespace quorin::graph
