// The document shown in grid text and stored back.
#include "tables/core/table_grid.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace quorin::tables {
namespace {

// Stands in for the spreadsheet control with a map keyed by {row, column}, both counted from 1. A
// cell that was never set reads as empty text, the same as one set to "", so the code under test
// may visit the whole grid without preparing it.
class TextGrid : public GridCells {
  public:
    std::string Text(int row, int column) const override {
        const auto at = cells.find({row, column});
        return at == cells.end() ? std::string() : at->second;
    }
    void SetText(int row, int column, const std::string& text) override {
        cells[{row, column}] = text;
    }
    std::map<std::pair<int, int>, std::string> cells;
};

TEST(TableGrid, ValuesShowWithOptionalDigitPlaces) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // 1234.5 gives "1234" but 1235.5 gives "1236", because exact halves go to the even digit. -0.2
    // without decimals rounds to nothing and loses its sign too. 1.0E+12 needs 13 digits and keeps
    // them all, although only ten places are optional.
    const Case cases[] = {
        {0.0, 0, ""},        {0.5, 2, ".50"},     {1234.5, 0, "1234"},
        {1235.5, 0, "1236"}, {12.345, 1, "12.3"}, {-0.25, 2, "-.25"},
        {-3.0, 0, "-3"},     {-0.2, 0, ""},       {1.0E+12, 0, "1000000000000"},
        {7.0, 3, "7.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(TableGrid, CornerNamesTheCurrentGroupsDatesFirstWhenTransposed) {
    TableDocument doc;
    // Each pair reads current group, then group count: "2:3" is label group 2 of 3. Transposing
    // swaps the two halves and leaves the numbers alone.
    doc.Header.LabelGroupCount = 3;
    doc.CurrentLabelGroup = 2;
    EXPECT_EQ(CornerText(doc), "Labels 2:3 \\ Dates 1:1");
    doc.Options.Transpose = 1;
    EXPECT_EQ(CornerText(doc), "Dates 1:1 \\ Labels 2:3");
}

TEST(TableGrid, ShowPutsExpressionsValuesAndTextsWhereTheGridShowsThem) {
    TableDocument doc;
    doc.Options.Decimals = 1;
    doc.Row(1, 3).Expression = "SALES";
    doc.Column(1, 2).Expression = "1995";
    // 12.25 is exact in binary, so with one decimal it is a true tie and shows as "12.2".
    doc.Cell(3, 2).Value = 12.25;
    doc.Cell(3, 4).Value = 5;
    doc.Cell(3, 4).Text = "text wins";
    doc.Cell(4, 4).Value = 1.0E+16;  // not calculated: not shown
    TextGrid grid;
    ShowTable(doc, grid);
    EXPECT_EQ(grid.Text(4, 1), "SALES");
    EXPECT_EQ(grid.Text(1, 3), "1995");
    EXPECT_EQ(grid.Text(4, 3), "12.2");
    EXPECT_EQ(grid.Text(4, 5), "text wins");
    EXPECT_EQ(grid.Text(5, 5), "");
    EXPECT_EQ(grid.Text(1, 1), "Labels 1:1 \\ Dates 1:1");
}

TEST(TableGrid, StoreKeepsTypedEntriesAndEnteredTextsAndDropsEngineValues) {
    TableDocument doc;
    doc.CurrentDateGroup = 1;
    // "=" makes row 2 the entry row, so numbers typed there are kept, while row 3, without "=",
    // loses the engine's 99.0 and ends as MissingValue.
    doc.Row(1, 2).Expression = "=";
    doc.Cell(3, 3).Value = 99.0;  // from the engine
    doc.Cell(4, 3).Text = "kept";
    doc.Cell(4, 3).TextEntered = true;
    doc.Cell(5, 3).Text = "produced";
    doc.Cell(6, 3).Text = "cleared";
    doc.Cell(6, 3).TextEntered = true;
    TextGrid grid;
    // The document must be shown before the edits below, since showing afterwards would overwrite
    // them.
    ShowTable(doc, grid);
    grid.SetText(3, 3, "12.5");
    // Grid cell (3, 4) is entry cell (2, 3); text that is no number is stored there as 0.
    grid.SetText(3, 4, "abc");
    // Grid row 4, column 1 is the label of row 3. The expression is stored trimmed and tied to the
    // current date group, 1; the heading typed next is tied to label group 1 in the same way.
    grid.SetText(4, 1, "  NEW  ");
    grid.SetText(1, 2, "1995Q1");
    // Emptying the grid cell of an entered text, here cell (6, 3), must remove both the text and
    // its TextEntered mark.
    grid.SetText(7, 4, "");
    StoreGrid(doc, grid);
    EXPECT_EQ(doc.Cell(2, 2).Value, 12.5);
    EXPECT_EQ(doc.Cell(2, 3).Value, 0.0);
    EXPECT_EQ(doc.Cell(3, 3).Value, MissingValue);
    EXPECT_EQ(doc.Cell(4, 3).Text, "kept");
    EXPECT_TRUE(doc.Cell(5, 3).Text.empty());
    EXPECT_EQ(doc.Row(1, 3).Expression, "NEW");
    EXPECT_EQ(doc.Row(1, 3).DateGroup, 1);
    EXPECT_EQ(doc.Column(1, 1).Expression, "1995Q1");
    EXPECT_EQ(doc.Column(1, 1).LabelGroup, 1);
    EXPECT_TRUE(doc.Cell(6, 3).Text.empty());
    EXPECT_FALSE(doc.Cell(6, 3).TextEntered);
}

// Before data comes in, the texts the engine produced for code cells go; entered texts and
// texts of other cells stay.
TEST(TableGrid, ClearingProducedTextsEmptiesOnlyCodeCellsNotEntered) {
    TableDocument doc;
    doc.Header.LabelGroupCount = 1;
    doc.Row(1, 1).Expression = "GDP";
    doc.Row(1, 1).DateGroup = 1;
    // A code in the column's expression makes its cells code cells. Columns 2 and 3 both hold
    // codes, so only TextEntered tells the text that goes from the one that stays.
    doc.Column(1, 2).Expression = "$DATE";
    doc.Cell(1, 2).Text = "produced";
    doc.Cell(1, 1).Text = "not a code cell";
    doc.Cell(1, 1).TextEntered = true;
    doc.Column(1, 3).Expression = "$LABEL";
    doc.Cell(1, 3).Text = "typed";
    doc.Cell(1, 3).TextEntered = true;
    TextGrid grid;
    ShowTable(doc, grid);
    // Asserted before clearing, because an empty cell afterwards proves something only if the text
    // was there first.
    ASSERT_EQ(grid.Text(2, 3), "produced");
    ClearProducedTexts(doc, grid);
    EXPECT_EQ(doc.Cell(1, 2).Text, "");
    EXPECT_EQ(grid.Text(2, 3), "");
    EXPECT_EQ(doc.Cell(1, 1).Text, "not a code cell");
    EXPECT_EQ(grid.Text(2, 2), "not a code cell");
    EXPECT_EQ(doc.Cell(1, 3).Text, "typed");
    EXPECT_EQ(grid.Text(2, 4), "typed");
}

TEST(TableGrid, APlainPrintoutLinesUpLabelsLeftAndValuesRight) {
    TextGrid grid;
    grid.SetText(1, 2, "SALES");
    grid.SetText(1, 3, "COSTS");
    grid.SetText(2, 1, "1995Q1");
    grid.SetText(2, 2, "1235");
    // Blanks around a text do not count towards its width: this one is measured and printed as
    // "1000".
    grid.SetText(2, 3, "  1000 ");
    grid.SetText(3, 1, "Total");
    grid.SetText(3, 3, "7");
    // The columns are 6, 5 and 5 wide. The first line therefore starts with 6 blanks for the
    // missing label and 2 between columns, and the empty middle cell of "Total" still takes its 5
    // places.
    EXPECT_EQ(GridTextLines(grid),
              (std::vector<std::string>{"        SALES  COSTS", "1995Q1   1235   1000",
                                        "Total              7"}));
    EXPECT_TRUE(GridTextLines(TextGrid{}).empty());
}

}  // namespace
}  // namespace quorin::tables
