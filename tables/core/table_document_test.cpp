// The table document: the state of a new table, the reset of definitions, the options that set
// every group at once, the grey background and the code-cell test.
#include "tables/core/table_document.h"

#include <gtest/gtest.h>

namespace quorin::tables {
namespace {

// Checks the document through its public accessors: a fresh table, definitions made from changed
// options, setters that reach all groups, the grey background and the code-cell rule. The tests
// build their own documents, so none depends on another. Corner positions such as group 8, row 120
// and column 50 are read to exercise the ends of the flat vectors.
TEST(TableDocument, NewTableHasOneGroupEachEveryValueMissingAndEmptyDefinitions) {
    NewTableDefaults defaults;
    defaults.Font.Name = "Arial";
    defaults.Font.Size = 10.0F;
    defaults.ForeColor = 0x102030;
    defaults.BackColor = 0xEEEEEE;
    defaults.RowTwips = 300;
    TableDocument doc;
    // The constructor has already filled the table with the built-in defaults; this second call
    // must replace them all.
    doc.InitTable(defaults);
    EXPECT_EQ(doc.Header.Version, 1017);
    EXPECT_EQ(doc.Header.RowCount, 120);
    EXPECT_EQ(doc.Header.LabelGroupCount, 1);
    EXPECT_EQ(doc.Header.DateGroupCount, 1);
    EXPECT_EQ(doc.CurrentLabelGroup, 1);
    EXPECT_EQ(doc.CurrentDateGroup, 1);
    // The heading takes the same RowTwips value as the data rows.
    EXPECT_EQ(doc.Options.HeadingRowHeight, 300);
    EXPECT_EQ(doc.Row(8, 120).Height, 300);
    EXPECT_EQ(doc.Column(8, 50).Width, 8);
    EXPECT_EQ(doc.Font.Name, "Arial");
    EXPECT_EQ(doc.Font.Alignment, 1);
    EXPECT_EQ(doc.Font.ForeColor, 0x102030);
    EXPECT_EQ(doc.Page.HeaderFont, doc.Font);
    EXPECT_EQ(doc.Page.Scale, 1.0F);
    EXPECT_EQ(doc.Print.Reserved, 1);
    // Styles 1 and 2 end in 1 and the later ones in 32, so 2 and 3 are the two sides of that
    // boundary.
    EXPECT_EQ(doc.LegacyStyle(2)[4], 1);
    EXPECT_EQ(doc.LegacyStyle(3)[4], 32);
    for (int r : {1, 60, 120})
        for (int c : {1, 26, 50}) {
            EXPECT_EQ(doc.Cell(r, c).Value, MissingValue);
            EXPECT_TRUE(doc.Cell(r, c).Text.empty());
            EXPECT_EQ(doc.Cell(r, c).BackColor, 0xEEEEEE);
        }
    for (int g = 1; g <= MaxGroups; ++g) {
        EXPECT_TRUE(doc.Row(g, 1).Expression.empty());
        EXPECT_TRUE(doc.Column(g, 1).Expression.empty());
        EXPECT_FALSE(doc.ColumnHidden(g, 50));
    }
}

TEST(TableDocument, NewDefinitionsTakeTheOptionDefaults) {
    TableDocument doc;
    // Options changed after construction affect definitions made from now on, not those already in
    // the table.
    doc.Options.Decimals = 3;
    doc.Options.Commas = 1;
    doc.Options.ConvertMethod = 4;
    doc.Options.AttrBDefault = 7;
    doc.Options.ColumnWidth = 12;
    // Row 0 is outside the table, so the height comes from the heading instead of from a grid row.
    const RowDefinition row = doc.NewRowDefinition(0);
    EXPECT_EQ(row.Decimals, 3);
    EXPECT_EQ(row.Commas, 1);
    EXPECT_EQ(row.ConvertMethod, 4);
    EXPECT_EQ(row.AttrB, 7);
    EXPECT_EQ(row.DateGroup, 0);
    EXPECT_EQ(row.Height, doc.Options.HeadingRowHeight);
    const ColumnDefinition column = doc.NewColumnDefinition();
    EXPECT_EQ(column.Width, 12);
    EXPECT_EQ(column.Decimals, 3);
    EXPECT_EQ(column.HasOverrides, 0);
}

TEST(TableDocument, RowHeightAndColumnWidthSetEveryGroup) {
    TableDocument doc;
    doc.SetRowHeight(7, 400);
    doc.SetColumnWidth(3, 15);
    for (int g = 1; g <= MaxGroups; ++g) {
        EXPECT_EQ(doc.Row(g, 7).Height, 400);
        EXPECT_EQ(doc.Column(g, 3).Width, 15);
    }
    // Index 7 is table row 7, because index 0 holds the heading.
    EXPECT_EQ(doc.Grid.RowTwips[7], 400);
}

TEST(TableDocument, GroupGreyBackgroundIsKeptAsWhite) {
    TableDocument doc;
    doc.SetCellBackColor(2, 2, GroupGrey);
    EXPECT_EQ(doc.Cell(2, 2).BackColor, White);
    EXPECT_EQ(doc.Cell(2, 2).Format.BackColor, White);
    // Another colour passes through unchanged, which shows that only the grey is swapped.
    doc.SetCellBackColor(2, 2, 0x00FF00);
    EXPECT_EQ(doc.Cell(2, 2).BackColor, 0x00FF00);
}

TEST(TableDocument, CodeCellsFollowTheOtherSidesDollarExpressionOfTheirGroup) {
    struct Case {
        const char* rowText;
        int rowDateGroup;
        const char* columnText;
        int transpose;
        bool code;
    };
    // The first case also proves the trimming of " $date ". The second links to date group 1,
    // whose column is left empty, so the "$DATE" in group 2 is not seen. The others cover no link,
    // a "*" line, an empty row and a column without "$"; the last two are transposed.
    const Case cases[] = {
        {"SALES", 2, " $date ", 0, true}, {"SALES", 1, "$DATE", 0, false},
        {"SALES", 0, "$DATE", 0, false},  {"*note", 2, "$DATE", 0, false},
        {"", 2, "$DATE", 0, false},       {"SALES", 2, "1995Q1", 0, false},
        {"$LABEL", 0, "1995", 1, true},   {"SALES", 0, "1995", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rowText) + "|" + c.columnText);
        TableDocument doc;
        // Two groups on both sides let the link lead from group 1 to group 2.
        doc.Header.LabelGroupCount = 2;
        doc.Header.DateGroupCount = 2;
        doc.Options.Transpose = c.transpose;
        if (c.transpose == 0) {
            // With the link on row 4 and the code on column 3, both branches meet in the cell
            // tested below.
            doc.Row(1, 4).Expression = c.rowText;
            doc.Row(1, 4).DateGroup = c.rowDateGroup;
            doc.Column(2, 3).Expression = c.columnText;
        } else {
            // Transposed: the column carries the label group, the row the code.
            doc.Column(1, 3).Expression = c.columnText;
            doc.Column(1, 3).LabelGroup = 2;
            doc.Row(2, 4).Expression = c.rowText;
        }
        EXPECT_EQ(doc.IsCodeCell(4, 3), c.code);
    }
}

}  // namespace
}  // namespace quorin::tables
