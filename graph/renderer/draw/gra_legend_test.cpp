// The legend's shape: columns chosen by the switch or by the room across the data area, rows,
// the reverse order, column widths and the legend's size; a column count from a file held to
// the entries.
#include "graph/renderer/draw/gra_legend.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin::graph {
namespace {

TEST(GraLegendShape, ColumnsByTheSwitchOrTheRoom) {
    const std::vector<double> one = {0.1};
    const std::vector<double> three = {0.05, 0.06, 0.04};
    const std::vector<double> wide = {0.4, 0.3, 0.1};
    const struct {
        const char* what;
        const std::vector<double>* widths;
        bool on;
        std::int32_t asked;
        double area;
        std::int32_t columns;
    } cases[] = {
        {"one entry, three asked", &one, true, 3, 0.9, 1},
        {"three asked", &three, true, 3, 0.9, 3},
        {"none asked counts as one", &three, true, 0, 0.9, 1},
        {"a count beyond the entries", &three, true, 1000000000, 0.9, 3},
        // 2 x (0.04 + 0.02) + 0.11 + 0.01 = 0.24
        {"short captions, wide area", &three, false, 1, 0.9, 2},
        {"short captions, just fits", &three, false, 1, 0.24, 2},
        {"short captions, narrow area", &three, false, 1, 0.2, 1},
        {"a wide pair", &wide, false, 1, 0.8, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LegendColumns(*c.widths, c.on, c.asked, c.area, 0.04), c.columns) << c.what;
}

TEST(GraLegendShape, RowsOrderWidthsAndSize) {
    const std::vector<double> three = {0.05, 0.06, 0.04};
    LegendShape s = ShapeLegend(three, 0.03, 2, false, 0.04);
    EXPECT_EQ(s.Columns, 2);
    EXPECT_EQ(s.Rows, 2);
    EXPECT_EQ(s.Slots, (std::vector<std::size_t>{0, 1, 2}));  // the third alone in column 0
    EXPECT_EQ(s.ColumnWidths, (std::vector<double>{0.05, 0.06}));
    EXPECT_NEAR(s.Width, 0.01 + (0.05 + 0.04 + 0.02) + (0.06 + 0.04 + 0.02), 1e-12);
    EXPECT_NEAR(s.Height, 0.015 + 2 * 0.03 + 0.03, 1e-12);
    // Reversed, five entries in two columns: 4 and 3 first, 0 alone on the last row.
    const std::vector<double> five = {0.01, 0.02, 0.03, 0.04, 0.05};
    s = ShapeLegend(five, 0.03, 2, true, 0.04);
    EXPECT_EQ(s.Rows, 3);
    EXPECT_EQ(s.Slots, (std::vector<std::size_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(s.ColumnWidths, (std::vector<double>{0.05, 0.04}));
    // No entries: no rows, no size.
    s = ShapeLegend({}, 0.03, 2, false, 0.04);
    EXPECT_EQ(s.Rows, 0);
    EXPECT_EQ(s.Width, 0);
}

}  // namespace
}  // namespace quorin::graph
