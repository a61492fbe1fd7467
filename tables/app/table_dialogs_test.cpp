// The table dialogs headless: each opened from its menu over a table, driven as the user drives
// it, and the table checked afterwards, in the grid and after saving and reading it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_test_util.h"
#include "tables/app/gridbook_window.h"
#include "tables/core/table_file.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// Runs the table dialogs against a real GridBook, with a fresh folder and a small saved table for
// each test. SetUp writes SALES.TBL with three rows and three columns and opens it in slot 1. A
// test queues a handler for a dialog, picks the menu item that opens it, and then looks at the
// result through Grid, Doc or SavedAndRead. Grid calls take the column first and count the
// headings, while the document takes the row first, so table cell (1, 2) is grid cell (3, 2).
class TableDialogsTest : public ui::testing::UiTest {
  protected:
    // Each test starts from the same table on disk, opened through the same path a user's file
    // takes, so the tests can run in any order.
    void SetUp() override {
        UiTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep test runs going on at the same time out
        // of each other's folders.
        folder_ = fs::temp_directory_path() /
                  ("table_dialogs_" + std::to_string(::getpid()) + "_" + info->name());
        // A run that died before TearDown may have left files under the same name; the notes
        // browser test counts the files here, so leftovers would upset it.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        // The notes browser starts in the current directory, so this makes it list the files of
        // this test.
        ASSERT_EQ(::chdir(folder_.c_str()), 0);
        TableDocument doc;
        doc.Row(1, 1).Expression = "GDP";
        doc.Row(1, 2).Expression = "CPI";
        // The third row refers to the two above it; the row editor test uses it to see references
        // renumbered, and the replace test to find a lower-case r.
        doc.Row(1, 3).Expression = "=r1+r2";
        doc.Column(1, 1).Expression = "1995";
        doc.Column(1, 2).Expression = "1996";
        doc.Column(1, 3).Expression = "1997";
        // The text is too long for its column, which the table check test needs; table cell (2, 2)
        // appears in the grid at column 3, row 3.
        doc.Cell(2, 2).Text = "a text that runs over";
        doc.Cell(2, 2).TextEntered = true;
        doc.Header.Notes = "Quarterly sales\r\n";
        ASSERT_TRUE(WriteTableFile(doc, Path("SALES.TBL"), false).ok);
        book_ = std::make_unique<GridBook>(Path("TABLES.INI"), "");
        book_->RegisterForms();
        book_->Load("");
        ASSERT_TRUE(book_->OpenTableFile(Path("SALES.TBL")));
    }
    // The forms go before the GridBook, because the dialogs' event handlers hold a pointer to it.
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().Reset();
        book_.reset();
        // The process leaves the folder before deleting it, so that it is not left in a directory
        // that no longer exists.
        ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
        fs::remove_all(folder_);
        UiTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    ui::Form& Main() { return *book_->main_form(); }
    // Grid and Doc look up the active slot at each call, so after a test opens another table they
    // answer for that one.
    ui::Spread& Grid() { return book_->Grid(book_->ActiveSlot()); }
    TableDocument& Doc() { return *book_->Slots().Slot(book_->ActiveSlot()).Table; }
    // Runs the menu item with a handler for the dialog it opens.
    void WithDialog(const char* menu, const char* form, std::function<void(ui::Form&)> handler) {
        // The handler is registered first because the dialog runs inside ChooseMenu. The handler
        // has to close the form, and once ChooseMenu returns the effects of the dialog can be
        // checked.
        driver().OnModal(form, std::move(handler));
        driver().ChooseMenu(Main(), menu);
    }
    void Ok(ui::Form& form) { driver().Click(form.Get("btnOK")); }
    // Saves the active table and reads the file into a new document, so a check on the result
    // covers both writing and reading. It reads SALES.TBL, so that table has to be the active one.
    // The read is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    TableDocument SavedAndRead() {
        driver().ChooseMenu(Main(), "cmdSave");
        TableDocument back;
        EXPECT_TRUE(ReadTableFile(Path("SALES.TBL"), {}, back).ok);
        return back;
    }

    fs::path folder_;
    std::unique_ptr<GridBook> book_;
};

// Follows one table from one label group to two and back to one, watching the labels move with
// their groups.
TEST_F(TableDialogsTest, GroupsAreInsertedSelectedDeletedAndSteppedFromTheCorner) {
    WithDialog("cmdGroupRow", GroupsFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.caption, "Row Groups");
        EXPECT_EQ(form.help_context_id, 1800);
        auto& list = form.Get<ui::ListBox>("lstGroups");
        // One group: Insert is chosen, the provisional group 2 selected, Delete refused.
        EXPECT_TRUE(form.Get<ui::OptionButton>("optInsert").value());
        EXPECT_FALSE(form.Get("optDelete").enabled());
        ASSERT_EQ(list.list_count(), 2);
        EXPECT_EQ(list.list_index(), 1);
        Ok(form);
    });
    EXPECT_EQ(Doc().Header.LabelGroupCount, 2);
    // The corner reads current group and group count: label group 2 of 2, the one just inserted,
    // and date group 1 of 1.
    EXPECT_EQ(Grid().GetText(1, 1), "Labels 2:2 \\ Dates 1:1");
    // The new group starts without labels, so the cell that showed GDP is empty now.
    EXPECT_EQ(Grid().GetText(1, 2), "");
    driver().ClickCell(Grid(), 1, 2);
    Grid().SetText(1, 2, "EXPORTS");
    // The corner steps back to group 1 and forth to group 2, which kept its label.
    driver().ClickCell(Grid(), 1, 1);
    EXPECT_EQ(Grid().GetText(1, 2), "GDP");
    // From group 2 a further step has to be possible as well: with two groups the corner goes
    // round 1, 2, 1.
    driver().ClickCell(Grid(), 1, 1);
    EXPECT_EQ(Grid().GetText(1, 2), "EXPORTS");
    WithDialog("cmdGroupRow", GroupsFormName, [this](ui::Form& form) {
        // With more than one group the dialog opens on Select, and the list stands on the current
        // group, index 1 for group 2.
        EXPECT_TRUE(form.Get<ui::OptionButton>("optSelect").value());
        auto& list = form.Get<ui::ListBox>("lstGroups");
        EXPECT_EQ(list.list_index(), 1);
        // Insert adds a provisional entry to the list, so 2 becomes 3, and choosing Delete takes
        // it away again. The table itself has not changed yet.
        driver().Click(form.Get("optInsert"));
        EXPECT_EQ(list.list_count(), 3);
        driver().Click(form.Get("optDelete"));
        EXPECT_EQ(list.list_count(), 2);
        // Index 0 is group 1, the one with GDP. Once it is deleted the former group 2 moves up, so
        // EXPORTS is now read from group 1, row 1, also in the file.
        driver().Choose(list, 0);
        Ok(form);
    });
    EXPECT_EQ(Doc().Header.LabelGroupCount, 1);
    EXPECT_EQ(Grid().GetText(1, 2), "EXPORTS");
    EXPECT_EQ(SavedAndRead().Row(1, 1).Expression, "EXPORTS");
}

// A row entered while date group 2 was shown is grey and locked under date group 1.
TEST_F(TableDialogsTest, DefinitionsOfAnotherGroupShowGrey) {
    // Row 1 belongs to date group 2 and row 2 to date group 1, so in either date group exactly one
    // of the two rows is foreign.
    TableDocument doc;
    doc.Header.DateGroupCount = 2;
    doc.Row(1, 1).Expression = "GDP";
    doc.Row(1, 1).DateGroup = 2;
    doc.Row(1, 2).Expression = "CPI";
    doc.Row(1, 2).DateGroup = 1;
    doc.Column(2, 1).Expression = "1990";
    ASSERT_TRUE(WriteTableFile(doc, Path("GROUPS.TBL"), false).ok);
    ASSERT_TRUE(book_->OpenTableFile(Path("GROUPS.TBL")));
    const int slot = book_->ActiveSlot();
    // Grid row 2 is table row 1, whose date group 2 is not the one shown, so it is grey and
    // locked; CPI in grid row 3 belongs to the group shown.
    EXPECT_EQ(Grid().CellStyle(1, 2).back_color, 0xC0C0C0U);
    EXPECT_EQ(Grid().CellStyle(1, 2).lock, true);
    EXPECT_NE(Grid().CellStyle(1, 3).back_color, 0xC0C0C0U);
    // With false the step goes through the date groups, here from 1 to 2, and the grey passes from
    // GDP to CPI.
    book_->StepGroupsFromCorner(slot, false);
    EXPECT_EQ(Doc().CurrentDateGroup, 2);
    EXPECT_NE(Grid().CellStyle(1, 2).back_color, 0xC0C0C0U);
    EXPECT_EQ(Grid().CellStyle(1, 2).lock, false);
    EXPECT_EQ(Grid().CellStyle(1, 3).back_color, 0xC0C0C0U);
}

// Builds a date format for two frequencies in one visit, then opens the dialog again to see the
// code taken apart.
TEST_F(TableDialogsTest, FormatDatesWritesTheCodeAndReadsItBack) {
    // Grid row 5 is table row 4, which has no definition yet, so the format text starts empty. The
    // code goes to the label column of that row, whichever column was clicked.
    driver().ClickCell(Grid(), 3, 5);
    WithDialog("cmdFormatDates", DateFormatFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtFormatString").text(), "");
        driver().Choose(form.Get<ui::ListBox>("lstFrequency"), "Quarterly");
        driver().Choose(form.Get<ui::ListBox>("lstFormat"), "1980Q4");
        EXPECT_EQ(form.Get<ui::TextBox>("txtFormatString").text(), "Y:4'Q'I");
        // Changing the frequency must not lose the quarterly choice just made; both end up in the
        // code.
        driver().Choose(form.Get<ui::ListBox>("lstFrequency"), "Monthly");
        driver().Choose(form.Get<ui::ListBox>("lstFormat"), "DEC 80");
        Ok(form);
    });
    // The code is a dollar sign followed by one part for each frequency, divided by a slash: @Q
    // with Y:4'Q'I for the quarters, and @M with N:3,Y:2 for the months.
    EXPECT_EQ(Grid().GetText(1, 5), "$@QY:4'Q'I/@MN:3,Y:2");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    WithDialog("cmdFormatDates", DateFormatFormName, [this](ui::Form& form) {
        // The dialog has read the cell back, so choosing Monthly selects the preset that matches
        // N:3,Y:2.
        driver().Choose(form.Get<ui::ListBox>("lstFrequency"), "Monthly");
        auto& presets = form.Get<ui::ListBox>("lstFormat");
        EXPECT_EQ(presets.List(presets.list_index()), "DEC 80");
        driver().Choose(form.Get<ui::ListBox>("lstFrequency"), "Annual");
        // Typed codes are turned to upper case, and the preset list follows the text: y:4 becomes
        // Y:4 and selects 1980.
        form.Get<ui::TextBox>("txtFormatString").SetText("y:4");
        EXPECT_EQ(form.Get<ui::TextBox>("txtFormatString").text(), "Y:4");
        EXPECT_EQ(presets.List(presets.list_index()), "1980");
        // The annual format was only typed in the dialog, so after Cancel the cell still holds the
        // two parts from before.
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(Grid().GetText(1, 5), "$@QY:4'Q'I/@MN:3,Y:2");
    // Not on the heading row.
    driver().ClickCell(Grid(), 3, 1);
    // The answer is queued before the menu is chosen, because the box comes up while ChooseMenu is
    // still running.
    driver().AnswerBox(platform::AnswerOk, "Format Dates cannot be used for Dates.");
    driver().ChooseMenu(Main(), "cmdFormatDates");
}

TEST_F(TableDialogsTest, FormatLabelsWritesTheCodeOfTheActiveColumn) {
    // Grid column 4 is table column 3. The row clicked does not matter, since the code is written
    // to the heading of the column.
    driver().ClickCell(Grid(), 4, 3);
    WithDialog("cmdFormatLabels", LabelFormatFormName, [this](ui::Form& form) {
        auto& list = form.Get<ui::ListBox>("lstMnemonics");
        // The heading is still 1997, which matches no entry, and the list stands on its first one.
        EXPECT_EQ(list.list_index(), 0);
        driver().Choose(list, "Today");
        Ok(form);
    });
    EXPECT_EQ(Grid().GetText(4, 1), "$TODAY");
    WithDialog("cmdFormatLabels", LabelFormatFormName, [this](ui::Form& form) {
        auto& list = form.Get<ui::ListBox>("lstMnemonics");
        EXPECT_EQ(list.List(list.list_index()), "Today");
        driver().Choose(list, "Label for Series");
        // A double click on the list accepts the choice as OK would, so no click on the button
        // follows.
        driver().DoubleClick(list);
    });
    EXPECT_EQ(Grid().GetText(4, 1), "$LABEL");
    EXPECT_EQ(SavedAndRead().Column(1, 3).Expression, "$LABEL");
}

// Sets options for rows, a column and the whole table in turn, then saves once and checks that
// they all come back.
TEST_F(TableDialogsTest, RowColumnAndTableOptionsChangeTheTableAndSurviveSaving) {
    Grid().SetSelection(2, 2, 5, 4);  // table rows 1 to 3
    WithDialog("cmdOptRow", RowOptionsFormName, [this](ui::Form& form) {
        auto& items = form.Get<ui::ComboBox>("cmbItem");
        ASSERT_EQ(items.list_count(), 3);
        EXPECT_EQ(items.List(2), "=r1+r2");
        // Picking one item of the selected block does not narrow the change: the loop below finds
        // the new decimals in all three rows.
        driver().Choose(items, 1);
        driver().Choose(form.Get<ui::ListBox>("lstOption"), "Decimals");
        driver().Choose(form.Get<ui::ComboBox>("cmbSelect"), "2");
        driver().Choose(form.Get<ui::ListBox>("lstOption"), "Row Height");
        driver().Choose(form.Get<ui::ComboBox>("cmbSelect"), "20");
        Ok(form);
    });
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(Doc().Row(1, r).Decimals, 2);
        // Table row r is grid row r + 1. The choice 20 is stored as a height of 360, in the grid
        // here and in the file below.
        EXPECT_EQ(Grid().RowHeight(r + 1), 360);
    }
    driver().ClickCell(Grid(), 3, 3);
    WithDialog("cmdOptColumn", ColumnOptionsFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbItem").List(0), "1996");
        driver().Choose(form.Get<ui::ListBox>("lstOption"), "Commas");
        // A column whose commas were never set shows Default, which is a state of its own beside
        // Yes and No.
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbSelect").text(), "Default");
        driver().Choose(form.Get<ui::ComboBox>("cmbSelect"), "Yes");
        Ok(form);
    });
    EXPECT_EQ(Doc().Column(1, 2).HasCommas, 1);
    // Hiding a column hides it in the grid; its width stays in the table.
    WithDialog("cmdOptColumn", ColumnOptionsFormName, [this](ui::Form& form) {
        driver().Choose(form.Get<ui::ListBox>("lstOption"), "Hide Column");
        driver().Choose(form.Get<ui::ComboBox>("cmbSelect"), "Yes");
        Ok(form);
    });
    EXPECT_EQ(Grid().ColWidth(3), 0);
    // The grid shows a hidden column with width 0, but the document keeps 8, so the width is still
    // known when the column is shown again.
    EXPECT_EQ(Doc().Column(1, 2).Width, 8);
    EXPECT_TRUE(Doc().ColumnHidden(1, 2));
    WithDialog("cmdOptTable", TableOptionsFormName, [this](ui::Form& form) {
        driver().Click(form.Get("chkEuropean"));
        driver().Choose(form.Get<ui::ListBox>("lstOption"), "Undefined");
        driver().Choose(form.Get<ui::ComboBox>("cmbSelect"), "NA");
        Ok(form);
    });
    EXPECT_EQ(Doc().Options.EuropeanFormat, 1);
    EXPECT_EQ(Doc().Options.Undefined, 4);
    // Cancel leaves everything.
    WithDialog("cmdOptTable", TableOptionsFormName, [this](ui::Form& form) {
        driver().Click(form.Get("chkTranspose"));
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(Doc().Options.Transpose, 0);
    const TableDocument back = SavedAndRead();
    EXPECT_EQ(back.Row(1, 2).Decimals, 2);
    EXPECT_EQ(back.Row(1, 3).Height, 360);
    EXPECT_EQ(back.Column(1, 2).Commas, 1);
    EXPECT_EQ(back.Options.EuropeanFormat, 1);
    EXPECT_EQ(back.Options.Undefined, 4);
}

// Update All has to carry an option from the active table to the others without changing which
// table is active.
TEST_F(TableDialogsTest, UpdateAllTablesReachesEveryOpenTable) {
    driver().AnswerBox(platform::AnswerYes, "Open a new Table?");
    driver().ChooseMenu(Main(), "cmdNew");
    // SALES.TBL keeps slot 1 and the new table takes slot 2, so the change made from slot 2 has to
    // reach slot 1.
    ASSERT_EQ(book_->ActiveSlot(), 2);
    WithDialog("cmdOptTable", TableOptionsFormName, [this](ui::Form& form) {
        driver().Click(form.Get("chkSuppressMissing"));
        driver().Click(form.Get("chkUpdateAll"));
        Ok(form);
    });
    EXPECT_EQ(book_->Slots().Slot(1).Table->Options.SuppressMissing, 1);
    EXPECT_EQ(book_->Slots().Slot(2).Table->Options.SuppressMissing, 1);
    EXPECT_EQ(book_->ActiveSlot(), 2);
}

TEST_F(TableDialogsTest, FontColoursAndBordersAreKeptInTheFile) {
    // The block covers grid columns 2 to 3 and rows 2 to 3, which are table cells (1, 1) to (2,
    // 2).
    Grid().SetSelection(2, 2, 3, 3);
    WithDialog("cmdFont", FontFormName, [this](ui::Form& form) {
        EXPECT_TRUE(form.Get<ui::OptionButton>("optSelection").value());
        form.Get<ui::TextBox>("txtFont").SetText("Arial");
        form.Get<ui::TextBox>("txtSize").SetText("9.5");
        // The status line follows the text boxes as they change, before OK is pressed.
        EXPECT_NE(form.Get("lblStatus").caption.find("         RTF Size - Yes"), std::string::npos);
        driver().Click(form.Get("chkBold"));
        Ok(form);
    });
    WithDialog("cmdColors", ColorsFormName, [this](ui::Form& form) {
        ui::Spread& palette = form.Get<ui::Spread>("sprdColors");
        // The first palette column sets the text colour and the second the background.
        driver().ClickCell(palette, 1, 3);  // blue text
        driver().ClickCell(palette, 2, 2);  // the group grey as background
        EXPECT_EQ(form.Get("lblSample").back_color, 0xC0C0C0U);
        Ok(form);
    });
    EXPECT_EQ(Grid().CellStyle(2, 3).fore_color, 0x0000FFU);
    EXPECT_EQ(Doc().Cell(2, 1).Format.ForeColor, 0x0000FF);
    // The block is selected again so that the borders go to the same four cells as the font and
    // the colours.
    Grid().SetSelection(2, 2, 3, 3);
    WithDialog("cmdBorders", BorderFormName, [this](ui::Form& form) {
        // A block starts at None and the grid's lines.
        EXPECT_TRUE(form.Get<ui::OptionButton>("optSides", 0).value());
        EXPECT_TRUE(form.Get<ui::OptionButton>("optStyle", 0).value());
        driver().Click(form.Get("optSides", 2));
        driver().Click(form.Get("chkLeft"));  // back to Select with the left side only
        EXPECT_TRUE(form.Get<ui::OptionButton>("optSides", 1).value());
        driver().Click(form.Get("chkTop"));
        driver().Click(form.Get("optStyle", 2));
        Ok(form);
    });
    const TableDocument back = SavedAndRead();
    EXPECT_EQ(back.Cell(1, 1).Format.Name, "Arial");
    EXPECT_FLOAT_EQ(back.Cell(2, 2).Format.Size, 9.5F);
    EXPECT_TRUE(back.Cell(2, 2).Format.Bold);
    EXPECT_EQ(back.Cell(2, 1).Format.ForeColor, 0x0000FF);
    EXPECT_EQ(back.Cell(2, 1).BackColor, 0xFFFFFF);  // the grey is kept as white
    // Left and top together are stored as type 5. Cell (1, 2) lies in the block and has it, while
    // (3, 3) lies outside and stays at 0.
    EXPECT_EQ(back.Cell(1, 2).Border.Type, 5);
    EXPECT_EQ(back.Cell(1, 2).Border.Style, 2);
    EXPECT_EQ(back.Cell(3, 3).Border.Type, 0);
    // The active cell in the heading row takes no colour.
    driver().ClickCell(Grid(), 3, 1);
    driver().AnswerBox(platform::AnswerOk, "Color applies to data cells only");
    WithDialog("cmdColors", ColorsFormName, [this](ui::Form& form) {
        ui::Spread& palette = form.Get<ui::Spread>("sprdColors");
        driver().ClickCell(palette, 4, 4);
        Ok(form);
    });
}

// Deletes and then inserts rows above a formula, and checks that texts and references move
// together.
TEST_F(TableDialogsTest, EditingRowsRenumbersAndReportsReferencesThatWouldLeaveTheTable) {
    driver().ClickCell(Grid(), 2, 2);
    Grid().SetText(3, 4, "typed");  // a value in row 3 the grid holds
    // The box names the row by its new number: the formula stood in row 3 and is in row 2 once row
    // 1 is gone.
    driver().AnswerBox(platform::AnswerOk, "rows 2");
    WithDialog("cmdEditRow", EditFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.caption, "Edit Row");
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbEdit").text(), "GDP");
        driver().Click(form.Get("optDelete"));
        Ok(form);
    });
    EXPECT_EQ(Grid().GetText(1, 2), "CPI");
    EXPECT_EQ(Grid().GetText(1, 3), "=r1+r1");  // r2 moved; r1 stayed: it would be row 0
    // The value typed at grid row 4 has moved up one row with its label.
    EXPECT_EQ(Grid().GetText(3, 3), "typed");
    driver().ClickCell(Grid(), 1, 2);
    WithDialog("cmdEditRow", EditFormName, [this](ui::Form& form) {
        driver().Click(form.Get("optInsert"));
        // Two rows are inserted before CPI, so CPI goes from table row 1 to 3, the formula from 2
        // to 4, and both references from r1 to r3.
        driver().Choose(form.Get<ui::ComboBox>("cmbCount"), "2");
        Ok(form);
    });
    EXPECT_EQ(Grid().GetText(1, 4), "CPI");
    EXPECT_EQ(Grid().GetText(1, 5), "=r3+r3");
    // Cancel changes nothing.
    driver().ClickCell(Grid(), 2, 2);
    WithDialog("cmdEditColumn", EditFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.caption, "Edit Column");
        driver().Click(form.Get("btnCancel"));
    });
    EXPECT_EQ(Grid().GetText(2, 1), "1995");
    EXPECT_EQ(SavedAndRead().Row(1, 4).Expression, "=r3+r3");
}

// Find and Replace share their text, and both start from the active cell, so the test clicks back
// to the first data cell before replacing.
TEST_F(TableDialogsTest, FindAndReplaceLabelText) {
    driver().ClickCell(Grid(), 2, 2);
    WithDialog("cmdFind", FindFormName, [this](ui::Form& form) {
        driver().AnswerBox(platform::AnswerOk, "Enter Find Text");
        Ok(form);  // refused while empty
        EXPECT_TRUE(form.visible());
        // The refused OK left the dialog open, so the text can be entered in the same visit.
        // Without Match Case, cpi finds CPI in table row 2, grid row 3.
        driver().Type(form.Get("txtFind"), "cpi");
        Ok(form);
    });
    EXPECT_EQ(Grid().active_row(), 3);
    // The repeated search goes on after the match it stands on, and there is no second CPI.
    driver().AnswerBox(platform::AnswerOk, "Cannot find cpi");
    driver().ChooseMenu(Main(), "cmdFindNext");
    driver().ClickCell(Grid(), 2, 2);
    driver().AnswerBox(platform::AnswerOk, " 1 items replaced");
    WithDialog("cmdReplace", ReplaceFormName, [this](ui::Form& form) {
        // Replace offers the text of the last search, although its own dialog has not been opened
        // before.
        EXPECT_EQ(form.Get<ui::TextBox>("txtFind").text(), "cpi");
        form.Get<ui::TextBox>("txtFind").SetText("r");
        form.Get<ui::TextBox>("txtReplace").SetText("R");
        driver().Click(form.Get("chkReplaceAll"));
        driver().Click(form.Get("chkConfirm"));
        // With Match Case the lower-case r is found in =r1+r2 alone among the labels. Both letters
        // are replaced but the cell counts as one item.
        driver().Click(form.Get("chkMatchCase"));
        Ok(form);
    });
    EXPECT_EQ(driver().boxes().back().text, " 1 items replaced");
    EXPECT_EQ(Grid().GetText(1, 4), "=R1+R2");
}

// The check is a switch: the first run marks, the second restores, and a table with nothing to
// mark gives a message instead.
TEST_F(TableDialogsTest, CheckTableMarksOverflowAndTheSecondRunRemovesTheMarks) {
    driver().ClickCell(Grid(), 2, 2);
    driver().ChooseMenu(Main(), "cmdCheckTable");
    // The mark is put in front of the text and the cell turns black; the text after it stays
    // complete, so the second run can restore it.
    EXPECT_EQ(Grid().GetText(3, 3), "#Overflow#a text that runs over");
    EXPECT_EQ(Grid().CellStyle(3, 3).back_color, 0x000000U);
    EXPECT_TRUE(book_->Slots().Slot(1).CheckTable);
    driver().ChooseMenu(Main(), "cmdCheckTable");
    EXPECT_EQ(Grid().GetText(3, 3), "a text that runs over");
    EXPECT_EQ(Grid().CellStyle(3, 3).back_color, 0xFFFFFFU);
    EXPECT_FALSE(book_->Slots().Slot(1).CheckTable);
    // The shorter text fits, so this third run marks nothing, the switch stays off and the message
    // appears.
    Grid().SetText(3, 3, "short");
    driver().AnswerBox(platform::AnswerOk, "No errors detected.");
    driver().ChooseMenu(Main(), "cmdCheckTable");
}

TEST_F(TableDialogsTest, NotesBrowserAndDisplaySetup) {
    WithDialog("cmdNotes", NotesFormName, [this](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::TextBox>("txtNotes").text(), "Quarterly sales\r\n");
        form.Get<ui::TextBox>("txtNotes").SetText("Annual sales\r\n");
        Ok(form);
    });
    // The browser reads the notes from the file, so the changed notes have to be saved before it
    // can show them.
    driver().ChooseMenu(Main(), "cmdSave");
    std::ofstream(Path("JUNK.TAB")) << "not a table at all";
    std::ofstream(Path("EMPTY.TBL")).flush();
    WithDialog("cmdBrowse", BrowseFormName, [this](ui::Form& form) {
        auto& files = form.Get<ui::ListBox>("lstFiles");
        // The list takes *.TAB and *.TBL, so it holds the two files made here and SALES.TBL.
        ASSERT_EQ(files.list_count(), 3);
        driver().Choose(files, "JUNK.TAB");
        EXPECT_EQ(form.Get("lblNotes").caption, "Cannot read table");
        driver().Choose(files, "EMPTY.TBL");
        EXPECT_EQ(form.Get("lblNotes").caption, "Table is empty");
        driver().Choose(files, "SALES.TBL");
        EXPECT_EQ(form.Get("lblNotes").caption, "Annual sales\r\n");
        // A folder without table files lists nothing and offers nothing to open.
        fs::create_directories(folder_ / "empty");
        form.Get<ui::TextBox>("txtPath").SetText(Path("empty"));
        driver().Click(form.Get("btnLoad"));
        EXPECT_EQ(files.list_count(), 0);
        EXPECT_FALSE(form.Get("btnOpen").enabled());
        form.Get<ui::TextBox>("txtPath").SetText(Path("nowhere"));
        driver().Click(form.Get("btnLoad"));
        EXPECT_EQ(form.Get("lblNotes").caption, "Invalid path");
        driver().Click(form.Get("btnCancel"));
    });
    // The browser was cancelled, so no table was opened beside the first.
    EXPECT_EQ(book_->Slots().OpenCount(), 1);
    const int frozenBefore = Grid().cols_frozen;
    WithDialog("cmdDisplaySetup", DisplaySetupFormName, [this, frozenBefore](ui::Form& form) {
        // The boxes leave out the label column, so 51 would freeze 52 grid columns, more than the
        // grid allows.
        form.Get<ui::TextBox>("txtCols").SetText("51");
        driver().AnswerBox(platform::AnswerOk, "Frozen Columns Out of Range");
        Ok(form);
        form.Get<ui::TextBox>("txtCols").SetText("2");
        form.Get<ui::TextBox>("txtRows").SetText("-1");
        driver().AnswerBox(platform::AnswerOk, "Frozen Rows Out of Range");
        Ok(form);
        // The columns were valid this time, but both numbers are checked before either is applied.
        EXPECT_EQ(Grid().cols_frozen, frozenBefore);  // nothing changed yet
        form.Get<ui::TextBox>("txtRows").SetText("0");
        driver().Click(form.Get("chkGridLines"));
        // Solid Grid can be chosen only while grid lines are shown, so taking away the lines
        // disables it.
        EXPECT_FALSE(form.Get("chkSolidGrid").enabled());
        Ok(form);
    });
    // Two columns typed plus the label column make 3, and no rows plus the heading row make 1.
    EXPECT_EQ(Grid().cols_frozen, 3);
    EXPECT_EQ(Grid().rows_frozen, 1);
    EXPECT_FALSE(Grid().grid_show_vert);
    const TableDocument back = SavedAndRead();
    EXPECT_EQ(back.Grid.FrozenColumns, 3);
    EXPECT_FALSE(back.Grid.GridLines);
}

}  // namespace
}  // namespace quorin::tables
