// Group kinds of one drawing: lines or bars, stacking switched off where the shown plots'
// frequencies differ, and one entry for each of as many groups as a graph file holds.
#include "graph/renderer/draw/gra_group_kinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorin::graph {
namespace {

// The expression is the key by which OneFrequency finds the series, and `code` is the frequency it
// compares; the three values themselves do not matter here.
void AddSeries(GraData& data, const char* expression, std::int32_t code) {
    auto r = std::make_unique<GraRequirement>();
    r->Expression = expression;
    const double values[] = {1, 2, 3};
    r->Series.Set(code, 100, 3, values);
    data.Requirements.push_back(std::move(r));
}

// Appends at the end, so a group's index in the result is the order of the AddGroup calls.
GroupSpec& AddGroup(GraSpec& spec, const char* definition, std::vector<const char*> plots) {
    GroupSpec& group = spec.DataArea.InsertNewGroup(static_cast<int>(spec.DataArea.Groups.size()));
    group.Definition = definition;
    for (const char* expression : plots)
        group.InsertNewPlot(static_cast<int>(group.Plots.size())).Expression = expression;
    return group;
}

TEST(GraGroupKinds, StackingNeedsOneFrequency) {
    GraSpec spec;
    GraData data;
    AddSeries(data, "A", 100);
    AddSeries(data, "B", 100);
    AddSeries(data, "Q", 200);
    GroupDefinition& stacked_lines = spec.GroupDefinitions.Lookup("sl");
    // Lines is left at its default, which the first expectation below relies on being set.
    stacked_lines.StackedLines = 1;
    GroupDefinition& stacked_bars = spec.GroupDefinitions.Lookup("sb");
    stacked_bars.Lines = 0;
    // Bar kind 2 is Stacked and 3, used below, is Overclipped; both need one frequency.
    stacked_bars.BarKind = 2;
    GroupDefinition& overclipped = spec.GroupDefinitions.Lookup("ob");
    overclipped.Lines = 0;
    overclipped.BarKind = 3;

    AddGroup(spec, "sl", {"A", "B", "NODATA"});
    // Codes 100 and 200 differ, so this group falls from Stacked to Clustered.
    AddGroup(spec, "sb", {"A", "Q"});
    AddGroup(spec, "ob", {"A", "B"});
    GroupSpec& hidden_q = AddGroup(spec, "ob", {"A", "Q"});
    // Hidden before GroupKinds runs, so only A's code 100 is compared and the kind stays.
    hidden_q.Plots[1]->Shown.First.On = 0;
    // The line counterpart of the mixed bar group: only stacking is lost.
    AddGroup(spec, "sl", {"A", "Q"});
    // No definition has this name, yet the group still takes the sixth entry.
    AddGroup(spec, "missing", {"A"});

    const auto kinds = GroupKinds(spec, data);
    ASSERT_EQ(kinds.size(), 6u);
    EXPECT_TRUE(kinds[0].Lines);
    EXPECT_TRUE(kinds[0].Stacked);  // a plot without data does not count
    EXPECT_FALSE(kinds[1].Lines);
    EXPECT_FALSE(kinds[1].Stacked);
    EXPECT_EQ(kinds[1].Kind, BarKind::Clustered);
    EXPECT_EQ(kinds[2].Kind, BarKind::Overclipped);
    EXPECT_EQ(kinds[3].Kind, BarKind::Overclipped);  // the quarterly plot is hidden
    EXPECT_FALSE(kinds[4].Stacked);
    EXPECT_FALSE(kinds[5].Known);
}

TEST(GraGroupKinds, EveryGroupOfALongListHasItsEntry) {
    GraSpec spec;
    GraData data;
    AddSeries(data, "A", 100);
    spec.GroupDefinitions.Lookup("sb").Lines = 0;
    spec.GroupDefinitions.Lookup("sb").BarKind = 2;
    // All twenty groups share one definition and one series, so each must come out stacked.
    for (int i = 0; i < 20; ++i)
        AddGroup(spec, "sb", {"A"});
    const auto kinds = GroupKinds(spec, data);
    ASSERT_EQ(kinds.size(), 20u);
    for (const GroupKind& k : kinds)
        EXPECT_TRUE(k.Stacked);
}

}  // namespace
}  // namespace quorin::graph
