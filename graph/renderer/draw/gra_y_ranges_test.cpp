// Y data ranges: plots clipped to the graph's periods, sides by the groups' flags, stacked sums,
// hidden plots and plots without data left out, logarithmic sides passing over values that are
// not positive.
#include "graph/renderer/draw/gra_y_ranges.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorin::graph {
namespace {

// Stores an annual series under its expression text, the key by which the plots below name their
// data. `first` is the period number of the first value, and the rest follow year by year.
void AddSeries(GraData& data, const char* expression, std::int32_t first,
               std::vector<double> values) {
    auto r = std::make_unique<GraRequirement>();
    r->Expression = expression;
    r->Series.Set(100, first, static_cast<std::int32_t>(values.size()), values.data());
    data.Requirements.push_back(std::move(r));
}

// Appends a group drawn by the named definition, with one plot per expression in list order, so a
// test can reach a plot by its index.
GroupSpec& AddGroup(GraSpec& spec, const char* definition, std::vector<const char*> plots) {
    GroupSpec& group = spec.DataArea.InsertNewGroup(static_cast<int>(spec.DataArea.Groups.size()));
    group.Definition = definition;
    for (const char* expression : plots)
        group.InsertNewPlot(static_cast<int>(group.Plots.size())).Expression = expression;
    return group;
}

TEST(GraYRanges, SidesClippingAndStacks) {
    const GraFrequency annual = GraFrequency::FromCode(100);
    GraData data;
    data.Frequency = annual;
    data.StartPosition = GraPeriod::OfDate(annual, GraDate{2000, 1, 1}, 0);
    data.EndPosition = GraPeriod::OfDate(annual, GraDate{2002, 1, 1}, 0);
    // The tests count in period numbers, so each series' start is given relative to the graph's
    // first year.
    const auto y2000 = static_cast<std::int32_t>(data.StartPosition.Number());
    // 1999 and 2003 lie outside the graph.
    AddSeries(data, "A", y2000 - 1, {-100, 1, 2, 3, 100});
    AddSeries(data, "B", y2000, {10, -20, 30});
    AddSeries(data, "H", y2000, {500, 500, 500});

    GraSpec spec;
    spec.GroupDefinitions.Lookup("lines");
    spec.GroupDefinitions.Lookup("stacked").StackedLines = 1;
    // H is hidden and NODATA names no series. If H counted, its 500s would push the left maximum
    // far above the expected 3.
    AddGroup(spec, "lines", {"A", "H", "NODATA"}).Plots[1]->Shown.First.On = 0;
    // Clearing LeftY puts the stacked group on the right side, so the two sides gather from
    // different groups.
    AddGroup(spec, "stacked", {"A", "B"}).LeftY = 0;

    const PeriodRange periods = PlotPeriods(data, annual, false);
    EXPECT_TRUE(periods.Valid);
    EXPECT_EQ(periods.First, y2000);
    EXPECT_EQ(periods.Last, y2000 + 2);

    const auto kinds = GroupKinds(spec, data);
    YDataRanges r = GatherYDataRanges(spec, data, kinds, false, false);
    EXPECT_TRUE(r.LeftUsed);
    EXPECT_TRUE(r.RightUsed);
    EXPECT_EQ(r.Left.Min, 1);
    EXPECT_EQ(r.Left.Max, 3);
    // Stacked: 1, 2, 3, then 11, -18, 33.
    EXPECT_EQ(r.Right.Min, -18);
    EXPECT_EQ(r.Right.Max, 33);

    // With a logarithmic right side the running sum -18 is passed over, so the minimum falls back
    // to 1 from the lower plot.
    r = GatherYDataRanges(spec, data, kinds, false, true);
    EXPECT_EQ(r.Right.Min, 1);
    EXPECT_EQ(r.Right.Max, 33);

    // Hiding the only group of the left side must leave that side unused and its range without a
    // value, and the kinds are gathered again because the group changed.
    spec.DataArea.Groups[0]->Shown.First.On = 0;
    r = GatherYDataRanges(spec, data, GroupKinds(spec, data), false, false);
    EXPECT_FALSE(r.LeftUsed);
    EXPECT_FALSE(r.Left.Seen());
}

}  // namespace
}  // namespace quorin::graph
