// The window-free commands: function items around labels, Clear, the size steps, the Select
// ranges and the row-and-column panel.
#include "tables/core/table_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace quorin::tables {
namespace {

// A grid kept in memory for ClearData, keyed by row and then column. A cell never written reads as
// empty, the same as one that was blanked.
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

// The empty tag finds item 0. An unknown tag gives -1, which ApplyFunctionToLabel rejects with an
// exception for any label that isn't blank, so a mistyped case cannot pass unnoticed.
int ItemOf(const char* tag) {
    for (int i = 0; i < CodeItemCount; ++i)
        if (std::string(FunctionItems[static_cast<std::size_t>(i)].Tag) == tag) return i;
    return -1;
}

TEST(TableCommands, AFunctionItemReplacesAFunctionAroundTheWholeLabelAndWrapsAnyOther) {
    struct Case {
        const char* text;
        const char* tag;
        const char* result;
    };
    // MYFN is not among the function items, so it is wrapped as part of the label. In "LOG(X) + 1"
    // the function covers only part of the text and must stay.
    const Case cases[] = {
        {"gdp", "PCH", "PCH(GDP)"},
        {"PCH(GDP)", "LOG", "LOG(GDP)"},
        {"LOG(X)", "PCH", "PCH(X)"},
        {"LOG (X)", "PCH", "PCH(X)"},
        {"MYFN(X)", "PCH", "PCH(MYFN(X))"},
        {"  log(x) ", "", "X"},
        {"gdp", "", "GDP"},
        {"(X)", "EXP", "EXP((X))"},
        {"LOG(X) + 1", "ABS", "ABS(LOG(X) + 1)"},
        {"   ", "PCH", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyFunctionToLabel(c.text, ItemOf(c.tag)), c.result) << c.text << " " << c.tag;
    EXPECT_TRUE(IsFunctionName("DLOGYA"));
    EXPECT_FALSE(IsFunctionName(""));
    EXPECT_FALSE(IsFunctionName("pch"));
}

TEST(TableCommands, ItemCaptionsShowTheirTagsAndOverflowMarksAreRecognised) {
    EXPECT_EQ(CodeItemCaption(DateItems[0]), "(N&one)");
    EXPECT_EQ(CodeItemCaption(DateItems[8]), "Ne&xt Date, Left to Right (+)");
    EXPECT_EQ(CodeItemCaption(FunctionItems[11]), "Simple Annual &Growth Rate (SAR)");
    EXPECT_TRUE(IsOverflowText("#Overflow# 123"));
    // One character short of the mark; the next text has the mark, but not at the start.
    EXPECT_FALSE(IsOverflowText("#Overflow"));
    EXPECT_FALSE(IsOverflowText(" #Overflow#"));
}

TEST(TableCommands, ClearKeepsEntryCellsAndEnteredTextsAndNothingOutsideTheData) {
    TableDocument doc;
    // Table row 2 is grid row 3, and the column set next, 3, is grid column 4. The blanks around
    // "=" are there to show that they do not matter.
    doc.Row(1, 2).Expression = " = ";
    doc.Column(1, 3).Expression = "=";
    doc.Cell(5, 5).TextEntered = true;
    TextGrid grid;
    // Grid (7, 4) is kept by its column's expression alone and (6, 6) by its entered text; the
    // last three lie in the heading row or label column, which the loops never reach.
    const std::pair<int, int> kept[] = {{3, 4}, {7, 4}, {6, 6}, {1, 1}, {1, 4}, {5, 1}};
    // The first and last data cells show that the loops cover the whole range, and (6, 7) that an
    // entered text protects only its own cell.
    const std::pair<int, int> cleared[] = {{2, 2}, {6, 7}, {121, 51}};
    for (auto [r, c] : kept)
        grid.SetText(r, c, "k");
    for (auto [r, c] : cleared)
        grid.SetText(r, c, "x");
    ClearData(doc, grid);
    for (auto [r, c] : kept)
        EXPECT_EQ(grid.Text(r, c), "k") << r << "," << c;
    for (auto [r, c] : cleared)
        EXPECT_EQ(grid.Text(r, c), "") << r << "," << c;
}

TEST(TableCommands, SizeStepsGoByTenthsAndCharactersWithinTheirBounds) {
    TableDocument doc;
    doc.Row(3, 7).Height = 255;
    doc.Row(1, 1).Height = 9;
    doc.Column(8, 50).Width = 128;
    doc.Column(1, 1).Width = 1;
    doc.Options.LabelColumnWidth = 16;
    StepRowHeights(doc, true);
    // 255 + 25 = 280, while 9 / 10 is 0 and leaves the height at 9. The heading row also reaches
    // 280, so it began at 255.
    EXPECT_EQ(doc.Row(3, 7).Height, 280);
    EXPECT_EQ(doc.Row(1, 1).Height, 9);
    EXPECT_EQ(doc.Options.HeadingRowHeight, 280);
    StepRowHeights(doc, false);
    // 280 - 28 = 252, not the 255 it started from.
    EXPECT_EQ(doc.Row(3, 7).Height, 252);
    StepColumnWidths(doc, true);
    EXPECT_EQ(doc.Column(8, 50).Width, 128);
    EXPECT_EQ(doc.Column(1, 1).Width, 2);
    EXPECT_EQ(doc.Options.LabelColumnWidth, 17);
    // Two steps show the lower bound: width 2 goes to 1 and stays there, while 128 goes down to
    // 126.
    StepColumnWidths(doc, false);
    StepColumnWidths(doc, false);
    EXPECT_EQ(doc.Column(1, 1).Width, 1);
    EXPECT_EQ(doc.Column(8, 50).Width, 126);
    EXPECT_EQ(CharactersOfWidth(1200, 100), 12);
    EXPECT_EQ(CharactersOfWidth(1250, 100), 13);
    EXPECT_EQ(CharactersOfWidth(10, 100), 1);
}

TEST(TableCommands, SelectRangesAndThePositionPanel) {
    struct Case {
        SelectKind kind;
        GridBlock block;
    };
    // Column 51 and row 121 are one beyond the table's own last numbers, because the label column
    // and heading row come first.
    const Case cases[] = {{SelectKind::Data, {2, 2, 51, 121}},
                          {SelectKind::All, {1, 1, 51, 121}},
                          {SelectKind::RowLabels, {1, 2, 1, 121}},
                          {SelectKind::ColumnLabels, {2, 1, 51, 1}}};
    for (const Case& c : cases) {
        // GridBlock has no equality operator, so its fields are compared one at a time, which also
        // names the one that differs.
        const GridBlock b = SelectBlock(c.kind);
        EXPECT_EQ(b.Col1, c.block.Col1);
        EXPECT_EQ(b.Row1, c.block.Row1);
        EXPECT_EQ(b.Col2, c.block.Col2);
        EXPECT_EQ(b.Row2, c.block.Row2);
    }
    EXPECT_EQ(PositionText(3, 5), "Row 4 Column 2");
    EXPECT_EQ(PositionText(3, 1), "Column 2");
    // The blank after the row number stays even when no column part follows.
    EXPECT_EQ(PositionText(1, 5), "Row 4 ");
    EXPECT_EQ(PositionText(1, 1), "");
}

}  // namespace
}  // namespace quorin::tables
