// A table's series names as list items: plain names as they stand, everything else one quoted
// item that the engine's reader cannot split or run.
#include "tables/core/series_names.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace quorin::tables {
namespace {

// Checks the way from definitions to list items and the way back from a list to grid cells. The
// first tests compare items and joined lists with exact texts. The later ones split lists and
// place the names into a map that stands for the grid, where the number of stored cells shows
// whether a name was dropped.
TEST(SeriesNames, ItemsAreNamesOrOneQuotedText) {
    const std::pair<const char*, const char*> cases[] = {
        {"GDP", "GDP"},
        {"  cpi  ", "cpi"},
        {"WORK:GDP.V1", "WORK:GDP.V1"},
        {"LOG(GDP)", "'LOG(GDP)'"},
        {"SALES-COSTS", "'SALES-COSTS'"},
        {"A;SYSTEM 'rm x'", "'A;SYSTEM ~'rm x~''"},
        {"A|B!C", "'A~|B~!C'"},
        {"$LABEL", ""},
        {"=", ""},
        {"   ", ""},
    };
    for (const auto& [expression, item] : cases)
        EXPECT_EQ(SeriesListItem(expression), item) << expression;
}

TEST(SeriesNames, GroupsAllGroupsAndSelections) {
    TableDocument doc;
    // The second group must be counted here, or AllSeriesNames would stop after the first.
    doc.Header.LabelGroupCount = 2;
    doc.Row(1, 1).Expression = "GDP";
    doc.Row(1, 2).Expression = "$DATE";
    doc.Row(1, 3).Expression = "LOG(GDP)";
    doc.Row(1, 5).Expression = "CPI";
    doc.Row(2, 1).Expression = "GDP";
    // "$DATE" and the unset row 4 leave no gap between the commas.
    EXPECT_EQ(GroupSeriesNames(doc, 1), "GDP,'LOG(GDP)',CPI");
    EXPECT_EQ(GroupSeriesNames(doc, 3), "");
    // A name used in two groups is listed twice; duplicates are kept.
    EXPECT_EQ(AllSeriesNames(doc), "GDP,'LOG(GDP)',CPI,GDP");
    // Of rows 2 to 4 only row 3 gives an item: row 2 is a code and row 4 is empty.
    EXPECT_EQ(SelectedSeriesNames(doc, 2, 4, false), "'LOG(GDP)'");
    // The bounds of 0 are ignored when the whole group is asked for.
    EXPECT_EQ(SelectedSeriesNames(doc, 0, 0, true), "GDP,'LOG(GDP)',CPI");
    EXPECT_EQ(SaveListCommand("MYLIST", "GDP,CPI"), "List MYLIST=GDP,CPI;");
    // A transposed table lists its column definitions.
    doc.Options.Transpose = 1;
    doc.Column(1, 2).Expression = "X";
    // The row definitions are still set, but a transposed table does not look at them.
    EXPECT_EQ(AllSeriesNames(doc), "X");
}

class MapGrid : public GridCells {
  public:
    std::string Text(int row, int column) const override {
        const auto found = cells.find({row, column});
        return found == cells.end() ? std::string() : found->second;
    }
    void SetText(int row, int column, const std::string& text) override {
        cells[{row, column}] = text;
    }
    std::map<std::pair<int, int>, std::string> cells;
};

TEST(SeriesNames, NamesGoDownTheLabelsOrAcrossTheHeadingsFromTheStart) {
    const struct {
        int active, selection, start;
    } starts[] = {{5, 9, 5}, {0, 9, 9}, {-1, 0, 2}, {1, 0, 2}, {0, -1, 2}};
    for (const auto& s : starts)
        EXPECT_EQ(NamesStart(s.active, s.selection), s.start) << s.active << " " << s.selection;

    const std::vector<std::string> members = ListMemberNames("GDP,'LOG(GDP)',CPI", false);
    ASSERT_EQ(members, (std::vector<std::string>{"GDP", "LOG(GDP)", "CPI"}));
    MapGrid grid;
    // Three names from row 4 fill rows 4 to 6 of the label column.
    PlaceNames(grid, false, 4, members);
    EXPECT_EQ(grid.Text(4, 1), "GDP");
    EXPECT_EQ(grid.Text(5, 1), "LOG(GDP)");
    EXPECT_EQ(grid.Text(6, 1), "CPI");
    EXPECT_EQ(grid.cells.size(), 3u);
    MapGrid across;
    // Starting at 50 leaves room for two names, as the grid ends at column 51: the label column
    // and 50 table columns.
    PlaceNames(across, true, 50, ChosenNames("A,B,C"));
    EXPECT_EQ(across.Text(1, 50), "A");
    EXPECT_EQ(across.Text(1, 51), "B");
    EXPECT_EQ(across.cells.size(), 2u) << "a name right of the last column is dropped";
    EXPECT_TRUE(ChosenNames(" ").empty());
}

TEST(SeriesNames, AListFillsAtMostTheTablesRowsOrColumns) {
    std::string members;
    // 130 names exceed both limits, so each call has to cut the list.
    for (int i = 1; i <= 130; ++i)
        members += (i > 1 ? ",S" : "S") + std::to_string(i);
    EXPECT_EQ(ListMemberNames(members, false).size(), 120u);
    EXPECT_EQ(ListMemberNames(members, true).size(), 50u);
    // The cut keeps the front of the list, so the last name is the 120th and not the 130th.
    EXPECT_EQ(ListMemberNames(members, false).back(), "S120");
}

}  // namespace
}  // namespace quorin::tables
