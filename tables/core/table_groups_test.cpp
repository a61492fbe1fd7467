/*
 * Checks inserting, deleting, clearing and stepping of groups on a small document. The fixture
 * builds that document anew for each test, so no test depends on what another changed. Each test
 * calls the group functions on it and reads back the counts, the current group, the definitions
 * and the ties. The ties matter most, since a change to one kind of group must renumber the
 * references held by the other kind.
 */
#include "tables/core/table_groups.h"

#include <gtest/gtest.h>

namespace quorin::tables {
namespace {

// Two label groups and three date groups with ties between them.
struct GroupsFixture : ::testing::Test {
    // Rows 2 of the two label groups are tied to date groups 2 and 3, so deleting date group 2 has
    // one tie to drop and one to renumber.
    void SetUp() override {
        doc.Header.LabelGroupCount = 2;
        doc.Header.DateGroupCount = 3;
        doc.Row(1, 1).Expression = "GDP";
        doc.Row(2, 1).Expression = "CPI";
        doc.Column(1, 1) = Tied("1980", 1);
        doc.Column(2, 1) = Tied("1990", 2);
        doc.Column(3, 1) = Tied("2000", 1);
        doc.Row(1, 2).Expression = "IP";
        doc.Row(1, 2).DateGroup = 2;
        doc.Row(2, 2).Expression = "UR";
        doc.Row(2, 2).DateGroup = 3;
    }
    // All other fields keep their defaults, so the tests can tell columns apart by text and tie
    // alone.
    static ColumnDefinition Tied(const char* text, int labelGroup) {
        ColumnDefinition d;
        d.Expression = text;
        d.LabelGroup = labelGroup;
        return d;
    }
    TableDocument doc;
};

TEST_F(GroupsFixture, InsertingALabelGroupMovesLaterGroupsAndTheirTies) {
    EXPECT_EQ(InsertGroup(doc, GroupKind::Label, 1), "");
    EXPECT_EQ(doc.Header.LabelGroupCount, 3);
    EXPECT_EQ(doc.CurrentLabelGroup, 1);
    EXPECT_EQ(doc.Row(1, 1).Expression, "");
    EXPECT_EQ(doc.Row(2, 1).Expression, "GDP");
    EXPECT_EQ(doc.Row(3, 1).Expression, "CPI");
    // The old label groups 1 and 2 are now 2 and 3, and the columns tied to them must name the new
    // numbers.
    EXPECT_EQ(doc.Column(1, 1).LabelGroup, 2);
    EXPECT_EQ(doc.Column(2, 1).LabelGroup, 3);
    // Appending moves nothing.
    EXPECT_EQ(InsertGroup(doc, GroupKind::Label, 4), "");
    EXPECT_EQ(doc.Column(2, 1).LabelGroup, 3);
    EXPECT_EQ(doc.CurrentLabelGroup, 4);
}

TEST_F(GroupsFixture, DeletingADateGroupDropsItsTiesAndRenumbersLaterOnes) {
    doc.CurrentDateGroup = 2;
    DeleteGroup(doc, GroupKind::Date, 2);
    EXPECT_EQ(doc.Header.DateGroupCount, 2);
    EXPECT_EQ(doc.CurrentDateGroup, 1);
    // The definitions of date group 3 have moved down into the place of the deleted group 2.
    EXPECT_EQ(doc.Column(2, 1).Expression, "2000");
    EXPECT_EQ(doc.Row(1, 2).Expression, "");
    EXPECT_EQ(doc.Row(1, 2).DateGroup, 0);
    EXPECT_EQ(doc.Row(2, 2).Expression, "UR");
    // This row was tied to date group 3, which is now number 2, so it keeps its expression.
    EXPECT_EQ(doc.Row(2, 2).DateGroup, 2);
    DeleteGroup(doc, GroupKind::Date, 1);
    DeleteGroup(doc, GroupKind::Date, 1);  // the only group stays
    EXPECT_EQ(doc.Header.DateGroupCount, 1);
}

TEST_F(GroupsFixture, NinthGroupIsRefusedAndClearResets) {
    // Six insertions bring the two label groups to the limit of eight; the first one appends at 3,
    // the others insert before an existing group.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(InsertGroup(doc, GroupKind::Label, 3), "");
    EXPECT_EQ(InsertGroup(doc, GroupKind::Label, 1), NoMoreLabelGroups);
    EXPECT_EQ(doc.Header.LabelGroupCount, 8);
    // Three date groups need only five insertions to reach eight.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(InsertGroup(doc, GroupKind::Date, 1), "");
    EXPECT_EQ(ApplyGroupAction(doc, GroupKind::Date, GroupAction::Insert, 1), NoMoreDateGroups);
    doc.Options.ColumnWidth = 10;
    ApplyGroupAction(doc, GroupKind::Date, GroupAction::Clear, 8);
    EXPECT_EQ(doc.CurrentDateGroup, 8);
    EXPECT_EQ(doc.Column(8, 1).Expression, "");
    // Clearing lays the columns out by the table's column width: (3 - 1) * 10 + 1 = 21.
    EXPECT_EQ(doc.Column(8, 3).Position, 21);
}

TEST_F(GroupsFixture, SteppingWrapsAndSkipsSingleGroups) {
    StepGroups(doc, 1, 0);
    EXPECT_EQ(doc.CurrentLabelGroup, 2);
    StepGroups(doc, 1, 0);
    EXPECT_EQ(doc.CurrentLabelGroup, 1);
    StepGroups(doc, 0, 1);
    StepGroups(doc, 0, 1);
    EXPECT_EQ(doc.CurrentDateGroup, 3);
    StepGroups(doc, 0, 1);
    EXPECT_EQ(doc.CurrentDateGroup, 1);
    // With the count lowered to 1, a step must leave the label group at 1.
    doc.Header.LabelGroupCount = 1;
    StepGroups(doc, 1, 0);
    EXPECT_EQ(doc.CurrentLabelGroup, 1);
}

}  // namespace
}  // namespace quorin::tables
