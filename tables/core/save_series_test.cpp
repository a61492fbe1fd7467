// Save Series without a window: the savable definitions, the grid's numbers as cell values
// and the comment marks of the definitions left out.
#include "tables/core/save_series.h"

#include <gtest/gtest.h>

#include <map>

namespace quorin::tables {
namespace {

// Checks which definitions can be saved, how grid texts become numbers, and the sequence of
// listing, marking, computing and restoring on a small table. The grid is a map from row and
// column to text, where a cell never set reads as empty, so each test fills in only the cells it
// needs.
class MapGrid : public GridCells {
  public:
    std::string Text(int r, int c) const override {
        auto it = cells.find({r, c});
        return it == cells.end() ? "" : it->second;
    }
    void SetText(int r, int c, const std::string& t) override { cells[{r, c}] = t; }
    std::map<std::pair<int, int>, std::string> cells;
};

TEST(SaveSeries, SavableDefinitions) {
    // The "=" cases show both sides of the rule: "X=GDP" is judged by what follows the sign, while
    // "=GDP" has nothing before it and is refused.
    const std::pair<const char*, bool> cases[] = {
        {"GDP", true},   {" gdp_1.v ", true}, {"X=GDP", true},  {"=GDP", false},
        {"*GDP", false}, {"$LABEL", false},   {"GDP+1", false}, {"LOG(GDP)", false},
        {"", false},     {"BANK:GDP", true},  {"A@$%&", true},  {"X=GDP-1", false},
    };
    for (const auto& [text, savable] : cases)
        EXPECT_EQ(IsSavableDefinition(text), savable) << text;
}

TEST(SaveSeries, CellNumbers) {
    TableDocument doc;
    doc.Row(1, 2).ZeroFormat = 1;
    doc.Row(1, 3).Parentheses = 1;
    struct Case {
        int line;
        const char* text;
        double value;
    };
    const Case cases[] = {
        {1, "", MissingValue},
        {1, "na", MissingValue},
        {1, "M", MissingValue},
        {1, "NC", NotCalculatedValue},
        {1, "UN", UndefinedValue},
        {1, "--", MissingValue},
        {2, "--", 0.0},
        {1, "-----", MissingValue},
        {1, "1...", MissingValue},
        {1, "$1,234.50", 1234.5},
        {1, "(12)", 12.0},
        {3, "(12)", -12.0},
        {1, "45%", 45.0},
        {1, "abc", 0.0},
        {1, "  7 ", 7.0},
    };
    // The expected values have exact binary forms, so plain equality is enough.
    for (const Case& c : cases)
        EXPECT_EQ(ParseCellNumber(doc, c.line, c.text), c.value) << c.line << " " << c.text;
    doc.Options.EuropeanFormat = 1;
    EXPECT_EQ(ParseCellNumber(doc, 1, "1.234,5"), 1234.5);
    doc.Options.MissingIsUndefined = 1;
    EXPECT_EQ(ParseCellNumber(doc, 1, ""), UndefinedValue);
}

TEST(SaveSeries, ValuesOfTheSelectedLinesAndTheMarksOfTheOthers) {
    TableDocument doc;
    doc.Row(1, 1).Expression = "NEWA";
    doc.Row(1, 2).Expression = "NEWB";
    doc.Row(1, 3).Expression = "LOG(X)";
    // Without a date group the lines would be skipped and no value would be read.
    for (int r = 1; r <= 3; ++r)
        doc.Row(1, r).DateGroup = 1;
    doc.Column(1, 1).Expression = "2001";
    doc.Column(1, 2).Expression = "2002";
    MapGrid grid;
    // Grid cell (2, 2) is table cell (1, 1), since the headings take the first row and column.
    grid.SetText(2, 2, "1,000");
    grid.SetText(2, 3, "2");
    grid.SetText(2, 4, "99");  // a column without a heading is not the series'
    const std::vector<SavableSeries> listed = ListSavableSeries(doc);
    // "LOG(X)" is left out because parentheses are not series name characters.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].Text, "NEWB");

    // NEWB has no numbers: it fails while selected.
    std::string failure;
    // With both lines selected nothing is rewritten, so NEWB is still computed and its blank row
    // stops the run.
    EXPECT_EQ(MarkUnselected(doc, listed, {true, true}), 2);
    EXPECT_FALSE(ComputeSeriesValues(doc, grid, failure));
    EXPECT_EQ(failure, "No data for NEWB");

    // The same list serves the second marking, as the first one changed no definition. "*NEWB" is
    // no longer savable, so its blank row cannot fail the run.
    EXPECT_EQ(MarkUnselected(doc, listed, {true, false}), 1);
    EXPECT_EQ(doc.Row(1, 2).Expression, "*NEWB");
    failure.clear();
    EXPECT_TRUE(ComputeSeriesValues(doc, grid, failure)) << failure;
    EXPECT_EQ(doc.Cell(1, 1).Value, 1000.0);
    EXPECT_EQ(doc.Cell(1, 2).Value, 2.0);
    // The "99" stands over no heading, so the cell keeps the missing value set at the start.
    EXPECT_EQ(doc.Cell(1, 3).Value, MissingValue);
    RestoreUnselected(doc, listed, {true, false});
    EXPECT_EQ(doc.Row(1, 2).Expression, "NEWB");
    EXPECT_EQ(doc.Row(1, 1).Expression, "NEWA");
}

}  // namespace
}  // namespace quorin::tables
