// Grid lines and bands: value axes with computed ticks and their own lists, each band phase,
// positions outside the axis, a time axis whose grid periods start on its first day, and the
// depths table.
#include "graph/renderer/layout/gra_grids.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorin::graph {
namespace {

TEST(GraGrids, ValueAxisLinesAndBandsByPhase) {
    using Bands = std::vector<GridBandSpan>;
    const std::vector<double> computed = {0, 0.25, 0.5, 0.75, 1};
    const std::vector<double> own = {0.1, 0.6};
    const std::vector<double> outside = {-0.2, 0.1, 1.4, 0.6};
    const struct {
        const std::vector<double>* positions;
        bool own_list, bands;
        int phase;
        std::vector<double> lines;
        Bands bands_out;
    } cases[] = {
        {&computed, false, false, 1, {0.25, 0.5, 0.75, 1}, {}},
        {&computed, false, true, 1, {0.25, 0.5, 0.75, 1}, {{0.25, 0.5}, {0.75, 1}}},
        {&computed, false, true, 0, {0.25, 0.5, 0.75, 1}, {{0.5, 0.75}}},
        {&own, true, true, 1, {0.1, 0.6}, {{0, 0.1}, {0.6, 1}}},
        {&own, true, true, 0, {0.1, 0.6}, {{0.1, 0.6}}},
        {&outside, true, true, 1, {0.1, 0.6}, {{0, 0.1}, {0.6, 1}}},
    };
    for (const auto& c : cases) {
        const GridMarks marks = ValueGridMarks(*c.positions, c.own_list, c.bands, c.phase);
        EXPECT_EQ(marks.Lines, c.lines) << c.own_list << c.bands << c.phase;
        EXPECT_EQ(marks.Bands, c.bands_out) << c.own_list << c.bands << c.phase;
    }
    // An own list with nothing on the axis draws nothing.
    const std::vector<double> off = {-1, 2};
    EXPECT_TRUE(ValueGridMarks(off, true, true, 1).Lines.empty());
    EXPECT_TRUE(ValueGridMarks(off, true, true, 1).Bands.empty());
}

TEST(GraGrids, TimeAxisLinesAtPeriodStartsButNotAtTheAxisStart) {
    const GraFrequency all = GraFrequency::FromCode(527);
    const auto axis = MakeTimeAxis(all, GraDate{2000, 1, 1}, GraDate{2003, 12, 31});
    ASSERT_TRUE(axis.has_value());
    const GraFrequency annual = GraFrequency::FromCode(100);
    // Years start at days 366, 731 and 1096 of 1461: the first year's start is the axis's.
    const GridMarks marks = TimeGridMarks(*axis, annual, true, 0);
    ASSERT_EQ(marks.Lines.size(), 3u);
    EXPECT_NEAR(marks.Lines[0], 366.0 / 1461, 1e-12);
    EXPECT_NEAR(marks.Lines[1], 731.0 / 1461, 1e-12);
    EXPECT_NEAR(marks.Lines[2], 1096.0 / 1461, 1e-12);
    // Phase 0: the flag starts off, so the second stretch is filled, and the last period,
    // which the axis does not end at, is closed at the right edge.
    ASSERT_EQ(marks.Bands.size(), 2u);
    EXPECT_NEAR(marks.Bands[0].From, 366.0 / 1461, 1e-12);
    EXPECT_NEAR(marks.Bands[0].To, 731.0 / 1461, 1e-12);
    EXPECT_NEAR(marks.Bands[1].From, 1096.0 / 1461, 1e-12);
    EXPECT_EQ(marks.Bands[1].To, 0.998);
    // Phase 1 fills from the left edge to the first line.
    const GridMarks phase1 = TimeGridMarks(*axis, annual, true, 1);
    ASSERT_EQ(phase1.Bands.size(), 2u);
    EXPECT_EQ(phase1.Bands[0].From, 0.004);
    EXPECT_NEAR(phase1.Bands[1].From, 731.0 / 1461, 1e-12);
    // Starting mid-year the first year's start lies before the axis: no line left of the data
    // area.
    const auto mid = MakeTimeAxis(all, GraDate{2000, 7, 1}, GraDate{2001, 6, 30});
    ASSERT_TRUE(mid.has_value());
    const GridMarks lines = TimeGridMarks(*mid, annual, false, 0);
    ASSERT_EQ(lines.Lines.size(), 1u);
    EXPECT_NEAR(lines.Lines[0], 184.0 / 365, 1e-12);
    EXPECT_TRUE(lines.Bands.empty());
}

TEST(GraGrids, DepthsByLayerAndFurtherSettings) {
    const struct {
        bool further, layer;
        double line, band;
    } cases[] = {{false, true, -1.0, 0.5},
                 {false, false, 0.3, 0.5},
                 {true, true, -0.8, 0.6},
                 {true, false, 0.4, 0.6}};
    for (const auto& c : cases) {
        const GridDepths d = GridDepthsOf(c.further, c.layer);
        EXPECT_EQ(d.Line, c.line);
        EXPECT_EQ(d.Band, c.band);
    }
}

}  // namespace
}  // namespace quorin::graph
