// The plain grid and the spreadsheet grid as data: sizes, current cell and selection, block
// text in both directions, cell properties by cell, row, column and sheet, and the user's
// editing with its events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/grid.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::ui {
namespace {

using Trace = std::vector<std::string>;

// Checks both grids as data and through the driver's simulated keys and clicks. Each test puts a
// new control on the fixture's one form, sets it up by code, then compares cells, bounds or events
// with literal values. Tests of the event trace show and focus the form first, empty the trace
// with Take(), act, and call Take() again. The plain grid addresses a cell by row then column, the
// sheet by column then row, so the same pair of numbers means different cells in the two.
class GridsTest : public testing::UiTest {
  protected:
    // Made on first use and kept, so that the control, Show and SetFocus of one test meet on the
    // same form. The fixture holds a bare pointer and does not delete the form.
    Form& form() {
        if (form_ == nullptr) form_ = &App().NewForm("frmGrids");
        return *form_;
    }
    Grid& NewGrid(int rows, int cols) {
        auto& grid = form().Add<Grid>(ControlKind::Grid, "grd");
        grid.SetRows(rows);
        grid.SetCols(cols);
        return grid;
    }
    Spread& NewSheet() { return form().Add<Spread>(ControlKind::Spread, "sprd"); }

  private:
    Form* form_ = nullptr;
};

TEST_F(GridsTest, ThePlainGridsBlockTextIsItsSelection) {
    Grid& grid = NewGrid(5, 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            grid.SetTextMatrix(r, c, std::to_string(r) + std::to_string(c));
    // Row and Col come first because setting either collapses the selection; after RowSel and
    // ColSel they would undo the extension.
    grid.SetRow(2);
    grid.SetCol(3);
    grid.SetRowSel(1);
    grid.SetColSel(1);
    // The current cell (2, 3) lies below and to the right of (1, 1), so min and max order the
    // bounds as rows 1 to 2 and columns 1 to 3, while text() still reads the current cell.
    EXPECT_EQ(grid.sel_start_row(), 1);
    EXPECT_EQ(grid.sel_end_col(), 3);
    EXPECT_EQ(grid.Clip(), "11\t12\t13\r\n21\t22\t23");
    EXPECT_EQ(grid.text(), "23");
    // A text smaller than the selection fills its own cells; a larger one only the selection.
    grid.SetClip("a\tb\r\nc\td\r\n");
    EXPECT_EQ(grid.Clip(), "a\tb\t13\r\nc\td\t23");
    grid.SetClip("1\t2\t3\t4\r\n5\t6\t7\t8\r\n9\t9\t9\t9\r\n");
    EXPECT_EQ(grid.Clip(), "1\t2\t3\r\n5\t6\t7");
    // The text had three rows of four cells for a selection of two by three; the neighbours just
    // right of it and below it show that the surplus was dropped.
    EXPECT_EQ(grid.TextMatrix(1, 4), "14");
    EXPECT_EQ(grid.TextMatrix(3, 1), "31");
}

// Whole rows or whole columns: the selection reaches across every cell outside the fixed ones
// in that direction, wherever the current cell stands in it; the current cell stays.
TEST_F(GridsTest, TheSelectionModeWidensTheSelectionToWholeRowsOrColumns) {
    Grid& grid = NewGrid(4, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            grid.SetTextMatrix(r, c, std::to_string(r) + std::to_string(c));
    grid.SetRow(2);
    grid.SetCol(2);
    // The free selection is now column 2 of rows 2 and 3. Row 0 and column 0 are fixed, which is
    // why the widened bounds below start at 1.
    grid.SetRowSel(3);
    struct Case {
        const char* mode;
        int start_row, end_row, start_col, end_col;
        const char* clip;
    } cases[] = {{"0", 2, 3, 2, 2, "22\r\n32"},
                 {"1", 2, 3, 1, 3, "21\t22\t23\r\n31\t32\t33"},
                 {"2", 1, 3, 2, 2, "12\r\n22\r\n32"}};
    // The modes are set one after another on the same selection. Mode 2 still finds column 2 after
    // mode 1 widened the columns to 1 through 3, so the widening is worked out when asked for and
    // not stored in the selection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        grid.Set("SelectionMode", c.mode);
        EXPECT_EQ(grid.Get("SelectionMode"), c.mode);
        EXPECT_EQ(grid.sel_start_row(), c.start_row);
        EXPECT_EQ(grid.sel_end_row(), c.end_row);
        EXPECT_EQ(grid.sel_start_col(), c.start_col);
        EXPECT_EQ(grid.sel_end_col(), c.end_col);
        EXPECT_EQ(grid.Clip(), c.clip);
        EXPECT_EQ(grid.row(), 2);
        EXPECT_EQ(grid.col(), 2);
    }
    EXPECT_EQ(grid.Get("FocusRect"), "1");
    grid.Set("FocusRect", "2");
    EXPECT_EQ(grid.focus_rect, Grid::FocusHeavy);
    for (const char* property : {"SelectionMode", "FocusRect"})
        for (const char* bad : {"3", "-1", "row"})
            EXPECT_THROW(grid.Set(property, bad), UiError) << property << "=" << bad;
    EXPECT_EQ(grid.Get("SelectionMode"), "2");
    EXPECT_EQ(grid.Get("FocusRect"), "2");
}

TEST_F(GridsTest, ThePlainGridKeepsItsCellsWhenResizedAndRefusesCellsOutside) {
    Grid& grid = NewGrid(3, 3);
    grid.SetTextMatrix(2, 2, "corner");
    grid.SetRow(2);
    // With cells kept row by row, (2, 2) is the ninth cell of a three-column grid but the
    // thirteenth of a five-column one, so widening has to move texts, not just add room at the
    // end.
    grid.SetCols(5);
    EXPECT_EQ(grid.TextMatrix(2, 2), "corner");
    grid.SetRows(2);
    EXPECT_EQ(grid.row(), 1);
    EXPECT_THROW(grid.TextMatrix(2, 0), UiError);
    EXPECT_THROW(grid.SetRows(1), UiError);  // no room beside the fixed row
    EXPECT_THROW(grid.SetColAlignment(1, 7), UiError);
    grid.SetColWidth(4, 2000);
    EXPECT_EQ(grid.ColWidth(4), 2000);
}

// Colours, bold type and merged rows are held apart from the texts, keyed by position, so a resize
// has to drop their entries itself. The rows are cut and then grown back because a leftover entry
// could be read only once its position exists again.
TEST_F(GridsTest, ThePlainGridsCellColoursStayWithTheirCellsUntilCutAway) {
    Grid& grid = NewGrid(4, 3);
    EXPECT_EQ(grid.CellForeColor(2, 1), Grid::NoCellColor);
    grid.SetCellForeColor(2, 1, Rgb(255, 0, 0));
    grid.SetCellBackColor(0, 0, Rgb(245, 245, 220));
    EXPECT_EQ(grid.CellForeColor(2, 1), Rgb(255, 0, 0));
    EXPECT_EQ(grid.CellBackColor(0, 0), Rgb(245, 245, 220));
    EXPECT_EQ(grid.CellBackColor(2, 1), Grid::NoCellColor);
    // Cut away and grown again, a cell starts plain.
    grid.SetRows(2);
    grid.SetRows(4);
    EXPECT_EQ(grid.CellForeColor(2, 1), Grid::NoCellColor);
    EXPECT_EQ(grid.CellBackColor(0, 0), Rgb(245, 245, 220));
    grid.SetCols(2);
    EXPECT_EQ(grid.CellBackColor(0, 0), Rgb(245, 245, 220));
    EXPECT_THROW(grid.SetCellForeColor(4, 0, 0), UiError);
    // Bold type and merged rows likewise.
    grid.SetCellFontBold(3, 1, true);
    grid.SetMergeRow(3, true);
    EXPECT_TRUE(grid.CellFontBold(3, 1));
    EXPECT_FALSE(grid.CellFontBold(3, 0));
    EXPECT_TRUE(grid.MergeRow(3));
    grid.SetRows(3);
    grid.SetRows(4);
    EXPECT_FALSE(grid.CellFontBold(3, 1));
    EXPECT_FALSE(grid.MergeRow(3));
}

TEST_F(GridsTest, ArrowKeysMoveTheCurrentCellAndShiftExtendsTheSelection) {
    Grid& grid = NewGrid(4, 4);
    form().Show();
    form().SetFocus(grid);
    Take();
    // From (1, 1): down to (2, 1), right to (2, 2), Shift+Down extends RowSel to 3, and the first
    // Up goes to row 1 and collapses the selection. The last two Ups are stopped by the fixed row
    // and raise nothing, which gives the events below: two, two, one and two.
    driver().Keys(form(), "{DOWN}{RIGHT}+{DOWN}{UP}{UP}{UP}");
    EXPECT_EQ(grid.row(), 1);  // the fixed row is not entered
    Trace t = Take();
    std::erase_if(t, [](const std::string& e) { return e.find(":Key") != std::string::npos; });
    EXPECT_EQ(t, (Trace{"grd:RowColChange", "grd:SelChange", "grd:RowColChange", "grd:SelChange",
                        "grd:SelChange", "grd:RowColChange", "grd:SelChange"}));
}

TEST_F(GridsTest, AnEditableGridTakesTypedTextIntoTheCurrentCell) {
    Grid& grid = NewGrid(3, 3);
    grid.SetTextMatrix(1, 1, "old");
    grid.SetTextMatrix(1, 2, "kept");
    form().Show();
    form().SetFocus(grid);
    driver().Keys(form(), "12");
    EXPECT_EQ(grid.TextMatrix(1, 1), "old");  // a grid that is not editable takes no text
    grid.editable = true;
    driver().Keys(form(), "12{BS}5");
    EXPECT_EQ(grid.TextMatrix(1, 1), "15");
    // Moving on starts the next cell afresh; moving back too.
    driver().Keys(form(), "{RIGHT}{BS}{LEFT}7");
    // Backspace as the first key in a cell clears the whole text rather than cutting "kept" to
    // "kep". The 7 replaces "15" because moving away ended the typing in that cell.
    EXPECT_EQ(grid.TextMatrix(1, 2), "");
    EXPECT_EQ(grid.TextMatrix(1, 1), "7");
}

TEST_F(GridsTest, TheSheetsBlockTextGoesBothWaysAndMinusOneMeansAWholeRowOrColumn) {
    Spread& sheet = NewSheet();
    sheet.SetMaxCols(3);
    sheet.SetMaxRows(4);
    sheet.SetBlockText(1, 1, 3, 4, "a\tb\tc\r\nd\te\tf\r\n");
    EXPECT_EQ(sheet.GetText(2, 2), "e");
    EXPECT_EQ(sheet.GetBlockText(1, 1, 2, 2), "a\tb\r\nd\te");
    // -1 for both columns takes the whole of row 2. In the next call -1 for both rows takes column
    // 3 through all four rows; its two empty cells still get their separators, with none after the
    // last row.
    EXPECT_EQ(sheet.GetBlockText(-1, 2, -1, 2), "d\te\tf");
    EXPECT_EQ(sheet.GetBlockText(3, -1, 3, -1), "c\r\nf\r\n\r\n");
    sheet.SetText(0, 1, "row one");  // the header column
    EXPECT_EQ(sheet.GetText(0, 1), "row one");
    sheet.SetMaxCols(2);
    EXPECT_THROW(sheet.GetText(3, 1), UiError);
    sheet.SetMaxCols(3);
    EXPECT_EQ(sheet.GetText(3, 1), "");  // dropped cells do not come back
    sheet.ClearBlock(1, 1, 1, -1, false);
    EXPECT_EQ(sheet.GetBlockText(1, 1, 2, 2), "\tb\r\n\te");
}

TEST_F(GridsTest, CellPropertiesComeFromSheetColumnRowAndCellInThatOrder) {
    Spread& sheet = NewSheet();
    SpreadStyle red;
    red.back_color = Rgb(255, 0, 0);
    SpreadStyle blue;
    blue.back_color = Rgb(0, 0, 255);
    SpreadStyle check;
    check.cell_type = CellCheckBox;
    check.type_text = "Append";
    sheet.SetStyle(-1, -1, red);
    sheet.SetStyle(2, -1, blue);
    sheet.SetStyle(4, 3, check);
    EXPECT_EQ(sheet.CellStyle(1, 1).back_color, Rgb(255, 0, 0));
    EXPECT_EQ(sheet.CellStyle(2, 9).back_color, Rgb(0, 0, 255));
    EXPECT_EQ(sheet.CellType(4, 3), CellCheckBox);
    EXPECT_EQ(sheet.CellStyle(4, 3).type_text, "Append");
    // A whole row set later overrides what the cells of that row said.
    SpreadStyle edit;
    edit.cell_type = CellEdit;
    sheet.SetStyle(-1, 3, edit);
    // Styles merge field by field: the row's style sets a cell type and no type text, so the type
    // changes to CellEdit while "Append" from the earlier cell style remains.
    EXPECT_EQ(sheet.CellType(4, 3), CellEdit);
    EXPECT_EQ(sheet.CellStyle(4, 3).type_text, "Append");
    SpreadStyle font;
    Font bold;
    bold.bold = true;
    font.font = bold;
    font.h_align = 2;
    font.border_sides = 15;
    sheet.SetBlockStyle(1, 1, 2, 2, font);
    EXPECT_TRUE(sheet.CellStyle(2, 2).font->bold);
    EXPECT_FALSE(sheet.CellStyle(3, 3).font.has_value());
    // Cell types outside those the programs use are refused.
    SpreadStyle date;
    date.cell_type = 0;
    EXPECT_THROW(sheet.SetStyle(1, 1, date), UiError);
    // Named properties reach the cell under the cursor.
    sheet.Set("Col", "5");
    sheet.Set("Row", "6");
    // Col and Row have to be set first, since CellType and TypeComboBoxList act on the cell they
    // name, here column 5, row 6.
    sheet.Set("CellType", "8");
    sheet.Set("TypeComboBoxList", "Partial\tNone\tFull");
    EXPECT_EQ(sheet.CellType(5, 6), CellCombo);
    EXPECT_THROW(sheet.Set("CellType", "4"), UiError);
}

TEST_F(GridsTest, TypingIntoTheSheetRaisesEditModeChangeAndEnterMovesDown) {
    Spread& sheet = NewSheet();
    SpreadStyle number;
    number.cell_type = CellInteger;
    sheet.SetStyle(1, -1, number);
    sheet.protect = false;
    form().Show();
    form().SetFocus(sheet);
    Take();
    // The integer cell drops the x, so "12" remains. The first digit opens the edit; Enter closes
    // it, reports the change and leaves for row 2, in the order of the trace below.
    driver().Keys(form(), "1x2{ENTER}");
    EXPECT_EQ(sheet.GetText(1, 1), "12");
    EXPECT_EQ(sheet.active_row(), 2);
    Trace t = Take();
    std::erase_if(t, [](const std::string& e) { return e.find(":Key") != std::string::npos; });
    EXPECT_EQ(t, (Trace{"sprd:EditMode", "sprd:EditMode", "sprd:Change", "sprd:LeaveCell"}));
    // Esc abandons an edit.
    driver().Keys(form(), "77{ESC}");
    EXPECT_EQ(sheet.GetText(1, 2), "");
    // A locked cell of a protected sheet takes no typing; code still writes it.
    SpreadStyle locked;
    locked.lock = true;
    sheet.SetStyle(1, 2, locked);
    sheet.protect = true;
    driver().Keys(form(), "5{ENTER}");
    EXPECT_EQ(sheet.GetText(1, 2), "");
    sheet.SetText(1, 2, "by code");
    EXPECT_EQ(sheet.GetText(1, 2), "by code");
}

TEST_F(GridsTest, CheckBoxAndButtonCellsReportTheirPresses) {
    Spread& sheet = NewSheet();
    sheet.protect = false;
    SpreadStyle check;
    check.cell_type = CellCheckBox;
    sheet.SetStyle(2, 2, check);
    SpreadStyle button;
    button.cell_type = CellButton;
    button.type_text = "Go";
    sheet.SetStyle(3, 2, button);
    SpreadStyle combo;
    combo.cell_type = CellCombo;
    combo.type_text = "Partial\tNone";
    sheet.SetStyle(4, 2, combo);
    std::vector<std::string> presses;
    sheet.sheet_events.ButtonClicked = [&](int col, int row, int down) {
        presses.push_back(std::to_string(col) + "," + std::to_string(row) + "=" +
                          std::to_string(down));
    };
    form().Show();
    driver().ClickCell(sheet, 2, 2);
    driver().ClickCell(sheet, 2, 2);
    driver().ClickCell(sheet, 3, 2);
    // The check box alternates between 1 and 0 from press to press; the button reports 1 for its
    // single press.
    EXPECT_EQ(presses, (std::vector<std::string>{"2,2=1", "2,2=0", "3,2=1"}));
    EXPECT_EQ(sheet.GetText(2, 2), "0");
    // Items are split at the TAB and counted from 0, so 1 is "None" and 2 lies past the end.
    sheet.UserChooseComboItem(4, 2, 1);
    EXPECT_EQ(sheet.GetText(4, 2), "None");
    EXPECT_THROW(sheet.UserChooseComboItem(4, 2, 2), UiError);
}

TEST_F(GridsTest, TheSheetKeepsEveryPropertyForSavingWithoutAWindow) {
    Spread& sheet = NewSheet();
    sheet.SetMaxCols(3);
    sheet.SetMaxRows(2);
    sheet.SetBlockText(1, 1, 3, 2, "x\t\tz\r\n\ty\t\r\n");
    sheet.SetColWidth(2, 3000);
    sheet.SetRowHeight(1, 400);
    sheet.cols_frozen = 1;
    sheet.grid_show_vert = false;
    std::vector<std::string> cells;
    sheet.ForEachText([&](int c, int r, const std::string& t) {
        cells.push_back(std::to_string(c) + "," + std::to_string(r) + "=" + t);
    });
    // Empty cells are skipped and the walk goes down one column before the next: by rows, (3, 1)
    // would come before (2, 2).
    EXPECT_EQ(cells, (std::vector<std::string>{"1,1=x", "2,2=y", "3,1=z"}));
    EXPECT_EQ(sheet.ColWidth(2), 3000);
    EXPECT_EQ(sheet.RowHeight(1), 400);
    EXPECT_EQ(sheet.Get("ColsFrozen"), "1");
    EXPECT_EQ(sheet.Get("GridShowVert"), "False");
}

}  // namespace
}  // namespace quorin::ui
