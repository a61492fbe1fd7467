// Grid data exchange on both grid kinds, headless: copy with and without a link, the data box
// following edits inside the copied range only, paste shapes, and paste link with its refusals.
#include "frontend/editors/grid_exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {
namespace {

// Exercises the exchange routines against a real form with a plain grid, a sheet, a data box and a
// client box, driven without a display. Each cell's text encodes its own position, so an expected
// string shows which cells were moved. The clipboard and the application object are shared between
// tests, which is why SetUp clears the one and TearDown unloads the forms of the other. Where a
// message box is expected, its answer is registered before the call that raises it.
class GridExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Failures reported by the driver become test failures without stopping the test.
        driver_.SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        form_ = &ui::App().NewForm("frmExchange");
        grid_ = &form_->Add<ui::Grid>(ui::ControlKind::Grid, "grd");
        grid_->SetRows(6);
        grid_->SetCols(6);
        FillGrid();
        sheet_ = &form_->Add<ui::Spread>(ui::ControlKind::Spread, "sprd");
        sheet_->SetMaxCols(6);
        sheet_->SetMaxRows(6);
        // The sheet counts from 1 and its text is column then row, so "23" is column 2, row 3. In
        // the plain grid the text is row then column, counted from 0, so "23" there is row 2,
        // column 3.
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 6; ++c)
                sheet_->SetText(c, r, std::to_string(c) + std::to_string(r));
        data_ = &form_->Add<ui::TextBox>(ui::ControlKind::TextBox, "GridData");
        // The Tag becomes the item part of the copied link, so the expected links end in
        // "!GridData".
        data_->tag = GridDataItem;
        data_->multi_line = true;
        client_ = &form_->Add<ui::TextBox>(ui::ControlKind::TextBox, "txtGridClient");
        client_->multi_line = true;
        ui::TheClipboard().Clear();
    }
    void TearDown() override { ui::App().UnloadAll(); }
    void FillGrid() {
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                grid_->SetTextMatrix(r, c, std::to_string(r) + std::to_string(c));
    }
    // Takes rows before columns, unlike the sheet's SetSelection, which takes columns first.
    void Select(int r0, int c0, int r1, int c1) {
        grid_->SetRow(r0);
        grid_->SetCol(c0);
        grid_->SetRowSel(r1);
        grid_->SetColSel(c1);
    }

    ui::UiDriver driver_;
    ui::Form* form_ = nullptr;
    ui::Grid* grid_ = nullptr;
    ui::Spread* sheet_ = nullptr;
    ui::TextBox* data_ = nullptr;
    ui::TextBox* client_ = nullptr;
    const std::string title_ = "QUORIN Windows";
};

TEST_F(GridExchangeTest, CopyPutsTextAndTheLinkUnlessTheTopicIsNoLink) {
    struct case_type {
        std::string topic;
        bool link;
    };
    // The order of the cases matters: the linked copy runs first, so the second case also shows
    // that a NoLink copy removes the link left on the clipboard.
    for (const case_type& c : {case_type{"Matrix", true}, case_type{NoLinkTopic, false}}) {
        SCOPED_TRACE(c.topic);
        Select(1, 1, 2, 3);
        GridRange copied;
        driver_.AnswerBox(1, "Selected area was copied to the Clipboard.");
        CopyGridToClipboard(c.topic, *grid_, *data_, copied, title_);
        EXPECT_EQ(copied.start_row, 1);
        EXPECT_EQ(copied.start_col, 1);
        EXPECT_EQ(copied.end_row, 2);
        EXPECT_EQ(copied.end_col, 3);
        // Two lines of three cells, each ended by CR LF.
        EXPECT_EQ(ui::TheClipboard().GetText(), "11\t12\t13\r\n21\t22\t23\r\n");
        EXPECT_EQ(ui::TheClipboard().HasFormat(ui::ClipLink), c.link);
        if (c.link) {
            EXPECT_EQ(ui::TheClipboard().GetText(ui::ClipLink),
                      OwnProgramName() + "|Matrix!GridData");
        }
        EXPECT_EQ(driver_.boxes().back().title, title_);
    }
}

TEST_F(GridExchangeTest, TheSheetsCopiedBlockIsOfferedAndFollowsEditsInsideIt) {
    // The active cell has to lie inside the selected block, because the data box is refreshed only
    // then.
    sheet_->SetActiveCell(2, 3);
    sheet_->SetSelection(2, 3, 3, 4);
    GridRange copied;
    driver_.AnswerBox(1);
    CopySheetToClipboard("Series", *sheet_, *data_, copied, title_);
    // Columns 2 to 3 of rows 3 to 4: each line is one row, and the first digit of a cell is its
    // column.
    EXPECT_EQ(data_->text(), "23\t33\r\n24\t34\r\n");
    EXPECT_EQ(ui::TheClipboard().GetText(ui::ClipLink), OwnProgramName() + "|Series!GridData");
    // An edit outside the range leaves the offered data alone; one inside refreshes it.
    sheet_->SetActiveCell(5, 5);
    sheet_->SetText(5, 5, "x");
    RefreshSheetLinkData(*sheet_, *data_, copied);
    EXPECT_EQ(data_->text(), "23\t33\r\n24\t34\r\n");
    sheet_->SetActiveCell(3, 4);
    sheet_->SetText(3, 4, "y");
    RefreshSheetLinkData(*sheet_, *data_, copied);
    EXPECT_EQ(data_->text(), "23\t33\r\n24\ty\r\n");
    // A one-cell block still ends its row, so that a link client counts it.
    sheet_->SetActiveCell(1, 1);
    driver_.AnswerBox(1);
    CopySheetToClipboard("Series", *sheet_, *data_, copied, title_);
    EXPECT_EQ(data_->text(), "11\r\n");
}

TEST_F(GridExchangeTest, PasteFillsTheSelectionByTheTextsShape) {
    struct case_type {
        const char* text;
        bool pasted;
        const char* box;
        // Rows 1..3 of columns 1..3 after the paste into a selection of rows 1..5, columns 1..5.
        const char* after;
    };
    // In the first case two lines of two cells shrink the 5 by 5 selection to rows 1 to 2 and
    // columns 1 to 2, so "13" and "23" in column 3 survive. In the third case no CR LF means no
    // counted row, and the paste is refused.
    const case_type cases[] = {
        {"1\t2\r\n3\t4\r\n", true, nullptr, "1\t2\t13\r\n3\t4\t23\r\n31\t32\t33"},
        // Without its last CR LF only the first row counts.
        {"1\t2\r\n3\t4", true, nullptr, "1\t2\t13\r\n21\t22\t23\r\n31\t32\t33"},
        {"1\t2", false, "Data on Clipboard is invalid for Paste.",
         "11\t12\t13\r\n21\t22\t23\r\n31\t32\t33"},
        {nullptr, false, "Clipboard does not have any text data to Paste.",
         "11\t12\t13\r\n21\t22\t23\r\n31\t32\t33"},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no text)");
        // The grid is refilled for each case, since an earlier paste would otherwise show up in
        // the expected text.
        FillGrid();
        ui::TheClipboard().Clear();
        if (c.text) ui::TheClipboard().SetText(c.text);
        Select(1, 1, 5, 5);
        if (c.box) driver_.AnswerBox(1, c.box);
        // Starts as the opposite of the expected value, so the check fails if the routine never
        // sets it.
        bool pasted = !c.pasted;
        PasteClipboardToGrid(*grid_, pasted, title_);
        EXPECT_EQ(pasted, c.pasted);
        // Selects a block wider than the pasted one, so that the comparison also covers the
        // neighbours that must stay unchanged.
        Select(1, 1, 3, 3);
        EXPECT_EQ(grid_->Clip(), c.after);
    }
}

TEST_F(GridExchangeTest, PasteLinkRefusesMissingCircularAndMalformedLinks) {
    struct case_type {
        std::string link;
        const char* box;
    };
    const case_type cases[] = {
        {"", "No DDE data has been copied to the\r\nclipboard. Cannot create DDE link."},
        // Compared upper-cased.
        {OwnProgramName() + "|Series!GridData", "Cannot create circular link."},
        {"nobar", "Invalid Link Data on Clipboard."},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.link);
        ui::TheClipboard().Clear();
        if (!c.link.empty()) ui::TheClipboard().SetText(c.link, ui::ClipLink);
        sheet_->SetActiveCell(2, 2);
        GridRange linked;
        // Starts as true, so a refusal has to reset it.
        bool made = true;
        driver_.AnswerBox(1, c.box);
        LinkSheetToClipboard(*sheet_, *client_, linked, made, title_);
        EXPECT_FALSE(made);
        EXPECT_EQ(client_->link_mode, 0);
        EXPECT_EQ(sheet_->GetText(2, 2), "22");
    }
    // The own name in lower case must still be recognised, and this time through the plain grid's
    // routine; both take the same check in MakeLink.
    std::string lower = OwnProgramName();
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ui::TheClipboard().SetText(lower + "|x!y", ui::ClipLink);
    GridRange linked;
    bool made = true;
    driver_.AnswerBox(1, "Cannot create circular link.");
    LinkGridToClipboard(*grid_, *client_, linked, made, title_);
    EXPECT_FALSE(made);
}

TEST_F(GridExchangeTest, PasteLinkSetsTheClientBoxAndLinkedDataLandsInItsRange) {
    // Without a link service the box keeps the topic and item it was given.
    ui::TheClipboard().SetText("other|Series!GridData", ui::ClipLink);
    sheet_->SetActiveCell(2, 2);
    sheet_->SetSelection(2, 2, 4, 4);
    GridRange linked;
    bool made = false;
    LinkSheetToClipboard(*sheet_, *client_, linked, made, title_);
    ASSERT_TRUE(made);
    // The link text is split at "!" only, so the program and its topic stay together, in upper
    // case.
    EXPECT_EQ(client_->link_topic, "OTHER|SERIES");
    EXPECT_EQ(client_->link_item, "GRIDDATA");
    EXPECT_EQ(client_->link_mode, 1);
    EXPECT_EQ(linked.start_row, 2);
    EXPECT_EQ(linked.end_col, 4);
    // With the client-link flag the data goes to the linked range whatever cell is current.
    sheet_->SetActiveCell(6, 6);
    // Setting the text by hand takes the place of data arriving from a link partner.
    client_->SetText("a\tb\r\nc\td\r\n");
    PasteLinkedSheetData(*sheet_, *client_, linked, true);
    // The linked range covers columns 2 to 4 and rows 2 to 4, but the data has only two columns.
    // Column 4 therefore keeps "42" and "43".
    EXPECT_EQ(sheet_->GetBlockText(2, 2, 4, 3), "a\tb\t42\r\nc\td\t43");
    // Without it the data goes to the current block, shrunk to the data.
    sheet_->SetActiveCell(5, 5);
    sheet_->SetSelection(5, 5, 6, 6);
    client_->SetText("z\r\n");
    PasteLinkedSheetData(*sheet_, *client_, linked, false);
    EXPECT_EQ(sheet_->GetBlockText(5, 5, 6, 6), "z\t65\r\n56\t66");
    // One line of one cell shrinks the block of 5 to 6 in both directions: 5 + 1 - 1 = 5. The
    // shrunken end is written back to the range.
    EXPECT_EQ(linked.end_row, 5);
    EXPECT_EQ(linked.end_col, 5);
    // A text without a full line changes nothing.
    client_->SetText("q");
    // "q" has no CR LF, so no row is counted and the call returns before it touches the sheet; the
    // "a" pasted earlier is still there.
    PasteLinkedSheetData(*sheet_, *client_, linked, true);
    EXPECT_EQ(sheet_->GetText(2, 2), "a");
}

TEST_F(GridExchangeTest, SheetSelectionAndListFilling) {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    // With no block selected, the active cell is returned as both corners, column first.
    sheet_->SetActiveCell(3, 4);
    GetSheetSelection(*sheet_, c1, r1, c2, r2);
    EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{3, 4, 3, 4}));
    sheet_->SetSelection(2, 3, 5, 6);
    GetSheetSelection(*sheet_, c1, r1, c2, r2);
    EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{2, 3, 5, 6}));
    auto& list = form_->Add<ui::ListBox>(ui::ControlKind::ListBox, "lst");
    // The old entry must be gone afterwards, which the count of 4 confirms.
    list.AddItem("old");
    FillListFromItems(list, "Line;Bar;Area;Symbol", 4);
    ASSERT_EQ(list.list_count(), 4);
    EXPECT_EQ(list.List(0), "Line");
    EXPECT_EQ(list.List(3), "Symbol");
}

}  // namespace
}  // namespace quorin::frontend::editors
