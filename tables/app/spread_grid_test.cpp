// A table through the spreadsheet control: what the file holds shows in the control, and what
// the control holds is what is saved.
#include "tables/app/spread_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ui/ui_test_util.h"
#include "tables/core/table_file.h"

namespace quorin::tables {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Typed numbers in an entry row, entered texts, and formats, borders and sizes everywhere.
TableDocument FormattedTable() {
    // Checks that a table survives the trip through the spreadsheet control. FormattedTable gives
    // cells differing formats through remainders of row and column, so a mix-up of the two would
    // show. One test compares encoded bytes before and after; the other checks single cells in the
    // control, edits them there and reads the document back. Table row r and column c are the
    // control's cell (c + 1, r + 1).
    TableDocument doc;
    doc.Header.LabelGroupCount = 2;
    doc.Row(1, 1).Expression = "=";
    doc.Row(1, 2).Expression = "SALES";
    doc.Row(2, 2).Expression = "COSTS";
    doc.Column(1, 1).Expression = "1995";
    doc.Column(1, 3).Expression = "1996";
    for (int c = 1; c <= MaxTableColumns; ++c)
        doc.Cell(1, c).Value = c * 3.0;
    for (int r = 2; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            TableCell& cell = doc.Cell(r, c);
            // Texts land where 7 divides the product, such as (7, 7) and (6, 7), which the second
            // test looks up.
            if ((r * c) % 7 == 0) {
                cell.Text = "t" + std::to_string(r) + "." + std::to_string(c);
                cell.TextEntered = true;
            }
            cell.Format.Bold = (r + c) % 3 == 0;
            cell.Format.Italic = (r + c) % 5 == 0;
            cell.Format.Size = c % 2 == 0 ? 10.0F : 8.0F;
            cell.Format.Name = r % 4 == 0 ? "Arial" : "MS Sans Serif";
            cell.Format.Alignment = c % 3;
            cell.Format.ForeColor = r * 1000 + c;
            if (c % 6 == 0) doc.SetCellBackColor(r, c, 0x00FFFF);
            if (c % 4 == 0) cell.Border = {15, 1 + r % 5};
        }
    doc.SetRowHeight(7, 400);
    // Index 5 is the control's column 6, while SetRowHeight(7) above sets the control's row 8.
    doc.Grid.ColumnTwips[5] = 1700;
    doc.Grid.FrozenColumns = 2;
    doc.Grid.FrozenRows = 1;
    return doc;
}

Bytes Encode(TableDocument& doc) {
    Bytes bytes;
    // Both calls in the round trip use the same fixed arguments, so differing bytes can only come
    // from the document.
    const TableFileOutcome written = EncodeTable(doc, 1017, false, "T.TBL", bytes);
    EXPECT_TRUE(written.ok) << written.errorText;
    return bytes;
}

class SpreadGridTest : public ui::testing::UiTest {
  protected:
    ui::Spread& Sheet() {
        ui::Form& form = ui::App().NewForm("frmFile");
        return form.Add<ui::Spread>(ui::ControlKind::Spread, "Table");
    }
};

TEST_F(SpreadGridTest, OpenShowStoreSaveGivesTheSameBytes) {
    TableDocument first = FormattedTable();
    const Bytes file = Encode(first);
    TableDocument doc;
    ASSERT_TRUE(ReadTableBytes(file, "T.TBL", doc).ok);
    ui::Spread& sheet = Sheet();
    ShowInSpread(doc, sheet);
    // Only the control keeps the formats from here on.
    TableDocument fresh;
    ASSERT_TRUE(ReadTableBytes(file, "T.TBL", fresh).ok);
    // Wipes every look read from the file, so equal bytes at the end prove that the looks came
    // from the sheet.
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            TableCell& cell = fresh.Cell(r, c);
            cell.Format = TableFont{};
            cell.BackColor = White;
            cell.Border = {};
        }
    fresh.Grid = GridSettings{};
    StoreFromSpread(fresh, sheet);
    EXPECT_EQ(Encode(fresh), file);
}

TEST_F(SpreadGridTest, TheControlShowsTheTableAndTakesBackWhatTheUserChanged) {
    TableDocument doc = FormattedTable();
    ui::Spread& sheet = Sheet();
    ShowInSpread(doc, sheet);
    EXPECT_EQ(sheet.max_cols(), GridColumns);
    EXPECT_EQ(sheet.max_rows(), GridRows);
    // Group 1 of the 2 label groups and group 1 of 1 date group.
    EXPECT_EQ(sheet.GetText(1, 1), "Labels 1:2 \\ Dates 1:1");
    EXPECT_EQ(sheet.GetText(1, 3), "SALES");
    EXPECT_EQ(sheet.GetText(4, 1), "1996");
    // Table cell (1, 4), whose value is 4 * 3.0.
    EXPECT_EQ(sheet.GetText(5, 2), "12");
    EXPECT_EQ(sheet.GetText(8, 8), "t7.7");
    EXPECT_EQ(sheet.RowHeight(8), 400);
    EXPECT_EQ(sheet.ColWidth(6), 1700);
    // Table cell (2, 6): column 6 is one of those given a back colour.
    EXPECT_EQ(sheet.CellStyle(7, 3).back_color, 0x00FFFFu);
    EXPECT_EQ(sheet.CellStyle(5, 4).border_sides, 15);

    // The user types a number into the entry row, a new row expression, bolds a cell and
    // widens a column.
    sheet.SetText(3, 2, "42.5");
    // The control's row 5 is table row 4, which had no expression before.
    sheet.SetText(1, 5, "PROFIT");
    ui::SpreadStyle bold;
    bold.font = sheet.CellStyle(10, 10).font;
    bold.font->bold = true;
    sheet.SetStyle(10, 10, bold);
    sheet.SetColWidth(3, 2000);
    StoreFromSpread(doc, sheet);
    EXPECT_EQ(doc.Cell(1, 2).Value, 42.5);
    EXPECT_EQ(doc.Row(1, 4).Expression, "PROFIT");
    EXPECT_TRUE(doc.Cell(9, 9).Format.Bold);
    EXPECT_EQ(doc.Grid.ColumnTwips[2], 2000);
    // An entered text nobody touched has to come back unchanged.
    EXPECT_EQ(doc.Cell(6, 7).Text, "t6.7");
}

}  // namespace
}  // namespace quorin::tables
