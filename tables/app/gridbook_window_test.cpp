// The tables program's main window headless: the command line, opening, typing, saving,
// closing with the question, the File menu's states and refused files.
#include "tables/app/gridbook_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/zolt32t/print_preview.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_test_util.h"
#include "tables/core/table_file.h"
#include "tables/core/table_grid.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// Each test drives one GridBook through the driver inherited from UiTest, then checks three
// places: the controls on the main form, the open table in its slot, and the bytes or the table
// read back from disk. Answers to message boxes, file dialogs, pop-ups and modal forms are set
// before the action that raises them, because that action does not return until the box or form is
// done with. Grid calls take column then row and count the label column and label row, while Cell
// takes row then column without them, so grid (4, 5) is Cell(4, 3).
class GridBookTest : public ui::testing::UiTest {
  protected:
    // Builds a private world on disk before the GridBook exists: a work folder that becomes the
    // current directory and a tables folder that APATH points to. SALES.TBL lies only in the
    // second, so opening it by bare name exercises the search path. No table is loaded here; each
    // test calls Load itself and can first prepare files or TABLES.INI.
    void SetUp() override {
        UiTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep test processes running side by side out of each
        // other's files.
        folder_ = fs::temp_directory_path() /
                  ("gridbook_" + std::to_string(::getpid()) + "_" + info->name());
        // A folder left by an earlier run that had the same process id would bring its old
        // TABLES.INI and tables into this test.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "work");
        fs::create_directories(folder_ / "tables");
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        // The value is copied into a string because the pointer from getenv may no longer hold it
        // once setenv has replaced the variable.
        old_apath_ = std::getenv("APATH") ? std::getenv("APATH") : "";
        setenv("APATH", (folder_ / "tables").c_str(), 1);
        ASSERT_EQ(::chdir((folder_ / "work").c_str()), 0);
        WriteTable(folder_ / "tables" / "SALES.TBL", "SALES");
        book_ = std::make_unique<GridBook>((folder_ / "TABLES.INI").string(), "");
        book_->RegisterForms();
    }
    // The forms are unloaded while book_ still lives, since unloading the main form runs the
    // program's own closing work, such as writing TABLES.INI. The folder goes last for the same
    // reason: that write needs somewhere to land.
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().Reset();
        book_.reset();
        setenv("APATH", old_apath_.c_str(), 1);
        // Leaves the work folder before it is deleted, so that the process does not go on with a
        // current directory that no longer exists.
        ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
        fs::remove_all(folder_);
        UiTest::TearDown();
    }
    // Writes a table with one row label, one column label and one typed cell. In the grid they
    // appear one place further on: the label at column 1, row 2, and "kept" at column 3, row 3.
    // ASSERT_TRUE returns from the function it stands in, which is why this helper must return
    // void.
    static void WriteTable(const fs::path& path, const std::string& label) {
        TableDocument doc;
        doc.Row(1, 1).Expression = label;
        doc.Column(1, 1).Expression = "1995";
        doc.Cell(2, 2).Text = "kept";
        // Marks the text as typed by the user rather than computed; the Clear test relies on this
        // to find "kept" still in its cell.
        doc.Cell(2, 2).TextEntered = true;
        ASSERT_TRUE(WriteTableFile(doc, path.string(), false).ok);
    }
    // Reads in binary so that line ends and control characters compare exactly. A file that cannot
    // be opened gives an empty string, not an error.
    static std::string Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Dereferences the main form, so it may be used only between Load and the form's unloading;
    // after Exit main_form() is null.
    ui::Form& Main() { return *book_->main_form(); }
    bool Enabled(const std::string& item) { return Main().Get(item).enabled(); }

    fs::path folder_;
    std::string old_apath_;
    std::unique_ptr<GridBook> book_;
};

TEST_F(GridBookTest, TheCommandLineOpensTheTableFoundAlongTheSearchPath) {
    const std::string settings = (folder_ / "TABLES.INI").string();
    GridBook book(settings, "");
    // The App object is shared, and SetUp has already registered the forms of book_ with it. It is
    // reset so that the forms loaded below belong to this local book.
    ui::App().Reset();
    book.RegisterForms();
    // The name arrives with blanks around it, in lower case and without an extension, yet must
    // lead to SALES.TBL in the APATH folder. The caption and the slot's FileName then show the
    // full path as it is spelled on disk.
    ui::Form& main = book.Load("  sales ");
    EXPECT_EQ(main.caption, "QUORIN Tables");
    ASSERT_EQ(book.ActiveSlot(), 1);
    const std::string path = (folder_ / "tables" / "SALES.TBL").string();
    EXPECT_EQ(book.Slots().Slot(1).FileName, path);
    EXPECT_EQ(book.DocumentWindow(1)->caption, path);
    EXPECT_EQ(book.Grid(1).GetText(1, 2), "SALES");
    EXPECT_EQ(book.Grid(1).GetText(3, 3), "kept");
    EXPECT_EQ(book.settings().RecentFiles[0], path);
    EXPECT_TRUE(main.Get("mnuData").enabled());
    EXPECT_TRUE(main.Get<ui::Menu>("cmdRecent", 0).visible);
    // The recent files reach TABLES.INI when the program ends.
    main.Unload();
    EXPECT_NE(Bytes(settings).find(path), std::string::npos);
}

TEST_F(GridBookTest, ANameNotFoundOrAFileThatCannotBeReadIsReportedWithoutAWindow) {
    // Keeps the first 40 bytes of a good table, so the file is found but cannot be read to its
    // end. The unnamed stream closes at the end of the statement, which puts the bytes on disk
    // before Load looks for them.
    std::ofstream(folder_ / "work" / "CUT.TBL", std::ios::binary)
        << Bytes(folder_ / "tables" / "SALES.TBL").substr(0, 40);
    struct Case {
        const char* commandLine;
        std::string box;
    };
    // The first name has no extension and gets ".TBL" in the message, the third keeps the one it
    // came with. The second lies in the current directory, not on APATH, and is reported with its
    // full path because it was found.
    const Case cases[] = {
        {"missing", "Cannot find missing.TBL"},
        {"CUT.TBL", "Cannot read " + (folder_ / "work" / "CUT.TBL").string()},
        {"other.tbl", "Cannot find other.tbl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ui::App().UnloadAll();
        GridBook book((folder_ / "TABLES.INI").string(), "");
        book.RegisterForms();
        driver().AnswerBox(platform::AnswerOk, c.box);
        book.Load(c.commandLine);
        // Slot 0 means that no document is active. The Data menu stays grey along with it, so a
        // failed open leaves the program as if started without a name.
        EXPECT_EQ(book.ActiveSlot(), 0);
        EXPECT_FALSE(book.main_form()->Get("mnuData").enabled());
    }
}

TEST_F(GridBookTest, TypedTextIsSavedAndTheFileReadsBackWithIt) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    // Column 4, row 5 of the grid is row 4, column 3 of the table once the label row and label
    // column are taken off, which is where the text is looked for after reading the file back.
    driver().ClickCell(grid, 4, 5);
    driver().Keys(*book_->DocumentWindow(1), "Hello{ENTER}");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    // The table already has a file name, so Save writes without asking for one and clears
    // Modified.
    driver().ChooseMenu(Main(), "cmdSave");
    EXPECT_FALSE(book_->Slots().Slot(1).Modified);
    TableDocument back;
    ASSERT_TRUE(ReadTableFile((folder_ / "tables" / "SALES.TBL").string(), {}, back).ok);
    EXPECT_EQ(back.Cell(4, 3).Text, "Hello");
    EXPECT_EQ(back.Cell(2, 2).Text, "kept");
    EXPECT_EQ(back.Row(1, 1).Expression, "SALES");
}

TEST_F(GridBookTest, SaveAsWritesTheNamedFileAndRenamesTheWindow) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ASSERT_EQ(book_->ActiveSlot(), 1);
    driver().Focus(book_->Grid(1));
    // Column 1 holds the row labels, so what is typed here becomes the expression of table row 1
    // and not the text of a cell.
    driver().ClickCell(book_->Grid(1), 1, 2);
    driver().Keys(*book_->DocumentWindow(1), "GDP{ENTER}");
    const std::string target = (folder_ / "work" / "NEW.TBL").string();
    // The file dialog opens inside the menu command, so its answer has to be waiting before the
    // command is chosen.
    driver().AnswerFile(target);
    driver().ChooseMenu(Main(), "cmdSaveAs");
    EXPECT_EQ(book_->DocumentWindow(1)->caption, target);
    EXPECT_EQ(book_->settings().RecentFiles[0], target);
    TableDocument back;
    ASSERT_TRUE(ReadTableFile(target, {}, back).ok);
    EXPECT_EQ(back.Row(1, 1).Expression, "GDP");
}

TEST_F(GridBookTest, ClosingAModifiedTableAsksAndCancelKeepsIt) {
    book_->Load("sales");
    // The file's bytes are kept from before the edit; comparing them after the answer No proves
    // that closing wrote nothing.
    const std::string before = Bytes(folder_ / "tables" / "SALES.TBL");
    driver().Focus(book_->Grid(1));
    driver().ClickCell(book_->Grid(1), 2, 2);
    driver().Keys(*book_->DocumentWindow(1), "typed{ENTER}");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    // Cancel must stop the close entirely: the table stays in slot 1 and is still modified, which
    // is why the second close asks again.
    driver().AnswerBox(platform::AnswerCancel, "Table has been modified. Save?");
    driver().ChooseMenu(Main(), "cmdClose");
    EXPECT_EQ(book_->ActiveSlot(), 1);
    driver().AnswerBox(platform::AnswerNo, "Table has been modified. Save?");
    driver().ChooseMenu(Main(), "cmdClose");
    EXPECT_EQ(book_->ActiveSlot(), 0);
    EXPECT_EQ(book_->Slots().OpenCount(), 0);
    EXPECT_FALSE(Main().Get("mnuEdit").enabled());
    EXPECT_EQ(Bytes(folder_ / "tables" / "SALES.TBL"), before);
    // The freed slot and its window's name serve the next table.
    driver().ChooseMenu(Main(), "cmdRecent", 0);
    ASSERT_EQ(book_->ActiveSlot(), 1);
    EXPECT_EQ(book_->Grid(1).GetText(1, 2), "SALES");
    EXPECT_TRUE(Main().Get("mnuEdit").enabled());
}

TEST_F(GridBookTest, ExitAsksForEachModifiedTableAndCancelKeepsTheProgram) {
    book_->Load("sales");
    driver().Focus(book_->Grid(1));
    driver().ClickCell(book_->Grid(1), 2, 3);
    driver().Keys(*book_->DocumentWindow(1), "x{ENTER}");
    // Cancel at the question stops the whole exit, not just the closing of this table; the main
    // form must still be there afterwards.
    driver().AnswerBox(platform::AnswerCancel, "Table has been modified. Save?");
    driver().ChooseMenu(Main(), "cmdExit");
    ASSERT_NE(book_->main_form(), nullptr);
    EXPECT_EQ(book_->ActiveSlot(), 1);
    driver().AnswerBox(platform::AnswerYes, "Table has been modified. Save?");
    driver().ChooseMenu(Main(), "cmdExit");
    // After Yes the table is saved and the main form is gone, so the checks that follow read the
    // file and no longer go through Main().
    EXPECT_EQ(book_->main_form(), nullptr);
    TableDocument back;
    ASSERT_TRUE(ReadTableFile((folder_ / "tables" / "SALES.TBL").string(), {}, back).ok);
    // Typed at grid column 2, row 3, which is table row 2, column 1.
    EXPECT_EQ(back.Cell(2, 1).Text, "x");
}

TEST_F(GridBookTest, SavingAsTextThatCannotBeWrittenSaysSoAndKeepsTheTablesName) {
    book_->Load("sales");
    const std::string name = book_->Slots().Slot(1).FileName;
    // The parent folder does not exist, so the write must fail. The name ends in .PRI, which makes
    // this a save as text; a table saved that way keeps its own file name even when the write
    // succeeds.
    const std::string target = (folder_ / "work" / "no such folder" / "OUT.PRI").string();
    driver().AnswerFile(target);
    driver().AnswerBox(platform::AnswerOk, "Cannot save " + target);
    driver().ChooseMenu(Main(), "cmdSaveAs");
    EXPECT_EQ(book_->Slots().Slot(1).FileName, name);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(GridBookTest, ARecentFileFromTablesIniReopensFromTheFileMenu) {
    const std::string path = (folder_ / "tables" / "SALES.TBL").string();
    // The GridBook was constructed in SetUp, before this file existed, so the list can appear in
    // the menu only if the settings are read no earlier than Load.
    std::ofstream(folder_ / "TABLES.INI", std::ios::binary)
        << "[FILES]\r\nFILE1=" << path << "\r\n";
    book_->Load("");
    auto& first = Main().Get<ui::Menu>("cmdRecent", 0);
    EXPECT_TRUE(first.visible);
    // The ampersand makes the digit the menu item's access key. The second entry stays hidden
    // because the INI file names just one file.
    EXPECT_EQ(first.caption, "&1 " + path);
    EXPECT_FALSE(Main().Get<ui::Menu>("cmdRecent", 1).visible);
    driver().ChooseMenu(Main(), "cmdRecent", 0);
    ASSERT_EQ(book_->ActiveSlot(), 1);
    EXPECT_EQ(book_->Grid(1).GetText(1, 2), "SALES");
}

TEST_F(GridBookTest, TileSetsTheTablesSideBySideAndCascadeStepsThem) {
    book_->Load("sales");
    // With a table already open, New first asks this question. Tests that start from an empty Load
    // choose New without an answer, as no table is open then.
    driver().AnswerBox(platform::AnswerYes, "Open a new Table?");
    driver().ChooseMenu(Main(), "cmdNew");
    ASSERT_EQ(book_->Slots().OpenCount(), 2);
    ui::Form& first = *book_->DocumentWindow(1);
    ui::Form& second = *book_->DocumentWindow(2);
    driver().ChooseMenu(Main(), "cmdTile");
    EXPECT_EQ(first.left, 0);
    // Two windows share the width, so the second begins at half the main form's width, in whole
    // units.
    EXPECT_EQ(second.left, Main().width() / 2);
    EXPECT_EQ(first.width(), second.width());
    // Below the toolbar, above the status bar.
    const int toolbar = Main().Get("pnlToolBar").height;
    EXPECT_EQ(first.top, toolbar);
    EXPECT_EQ(first.height(), Main().Get("picStatus").top - toolbar);
    driver().ChooseMenu(Main(), "cmdCascade");
    EXPECT_EQ(first.left, 0);
    // Cascade moves each window 450 units right and 450 down from the one before it, so with two
    // windows the second lies at left 450.
    EXPECT_EQ(second.left, 450);
    EXPECT_EQ(second.top - first.top, 450);
}

TEST_F(GridBookTest, TheFileMenuFollowsTheActiveDocument) {
    book_->Load("");
    struct Step {
        const char* what;
        bool close, save, saveAs;
    };
    // Opening the File menu is what refreshes the enabled states, so it is chosen before they are
    // read. The display setup, print, preview and setup commands are compared with s.close because
    // they need just an open document, named or not.
    auto check = [this](const Step& s) {
        SCOPED_TRACE(s.what);
        driver().ChooseMenu(Main(), "mnuFile");
        EXPECT_EQ(Enabled("cmdClose"), s.close);
        EXPECT_EQ(Enabled("cmdSave"), s.save);
        EXPECT_EQ(Enabled("cmdSaveAs"), s.saveAs);
        EXPECT_EQ(Enabled("cmdDisplaySetup"), s.close);
        EXPECT_EQ(Enabled("cmdPrint"), s.close);
        EXPECT_EQ(Enabled("cmdPreview"), s.close);
        EXPECT_EQ(Enabled("cmdSetup"), s.close);
        EXPECT_TRUE(Enabled("cmdBrowse"));
        EXPECT_TRUE(Enabled("cmdObey"));
        EXPECT_TRUE(Enabled("cmdNew"));
        EXPECT_TRUE(Enabled("cmdOpen"));
    };
    // The three flags are close, save and saveAs in that order. An untitled table can be closed
    // and saved under a name, but plain Save stays grey until the table has a file.
    check({"no document", false, false, false});
    driver().ChooseMenu(Main(), "cmdNew");
    check({"untitled", true, false, true});
    driver().AnswerFile((folder_ / "tables" / "SALES.TBL").string());
    driver().ChooseMenu(Main(), "cmdOpen");
    EXPECT_EQ(book_->Slots().OpenCount(), 2);
    check({"named", true, true, true});
}

TEST_F(GridBookTest, TheToolbarShowsThreeButtonsWithoutADocumentAndEveryButtonWithOne) {
    book_->Load("");
    const char* always[] = {"btnHelpContents", "btnFileNew", "btnFileOpen"};
    const char* document[] = {
        "btnFileSaveAs",  "btnFilePrint",    "btnEditCut",     "btnEditCopy",
        "btnEditPaste",   "btnDataRetrieve", "btnDataClear",   "btnDataFonts",
        "btnDataBorders", "btnAlignLeft",    "btnAlignCenter", "btnAlignRight",
        "btnDecCol",      "btnDecRow",       "btnIncCol",      "btnIncRow"};
    // Printing the button's name on failure tells which one broke, as these checks share one line
    // for the whole list.
    for (const char* b : always)
        EXPECT_TRUE(Main().Get(b).visible) << b;
    for (const char* b : document)
        EXPECT_FALSE(Main().Get(b).visible) << b;
    driver().Click(Main().Get("btnFileNew"));
    ASSERT_EQ(book_->ActiveSlot(), 1);
    for (const char* b : document)
        EXPECT_TRUE(Main().Get(b).visible) << b;
    EXPECT_TRUE(Main().Get("btnDataRetrieve").enabled());
    for (const char* b : {"btnFilePrint", "btnEditCut", "btnDataFonts", "btnDataBorders"})
        EXPECT_TRUE(Main().Get(b).enabled()) << b;
    EXPECT_EQ(Main().Get("pnlVersion").caption, "  Tables 2.3");
    EXPECT_EQ(Main().Get("pnlTips").caption, "  F1 for Help");
    // Calls the button's event handler directly, which is enough to replace the general help hint
    // with the button's own tip.
    Main().Get("btnDataClear").events.MouseMove(0, 0, 10, 10);
    EXPECT_EQ(Main().Get("pnlTips").caption, " Clears the data");
    // The status bar: the version at the right edge, the tips fill what is left.
    const ui::Control& status = Main().Get("pnlStatus");
    const ui::Control& version = Main().Get("pnlVersion");
    const ui::Control& rowCol = Main().Get("pnlRowCol");
    // The panels are laid out from the right with gaps of 75: the version ends 75 before the
    // status bar's edge and the row and column panel ends 75 before the version. The tips panel
    // gets the width that is left after both panels and 300 units of spacing.
    EXPECT_EQ(version.left + version.width, status.width - 75);
    EXPECT_EQ(rowCol.left + rowCol.width, version.left - 75);
    EXPECT_EQ(Main().Get("pnlTips").width, status.width - version.width - rowCol.width - 300);
    // At this width too little is left for the tips, and the panel is hidden rather than given a
    // uselessly small or negative width.
    Main().Resize(3000, Main().height());
    EXPECT_FALSE(Main().Get("pnlTips").visible);
    driver().CancelFileDialog();
    driver().Click(Main().Get("btnFileSaveAs"));  // untitled: Save As
    // The dialog was cancelled, so no file shows that it opened; the recorded request is the
    // evidence that the toolbar button asked for a name.
    ASSERT_EQ(driver().file_requests().size(), 1u);
}

TEST_F(GridBookTest, MovingTheCursorShowsThePositionAndUndoPutsBackTheCellsText) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 3, 3);
    // The panel counts data rows and columns without the labels: grid column 3, row 3 is Row 2
    // Column 2. Entering the cell also saves its text for Undo.
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Row 2 Column 2");
    EXPECT_EQ(book_->undo().Text, "kept");
    driver().Keys(*book_->DocumentWindow(1), "changed{ENTER}");
    EXPECT_EQ(grid.GetText(3, 3), "changed");
    // Enter stores the text and moves the cursor one row down, so the position reads Row 3
    // although nothing was clicked.
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Row 3 Column 2");
    driver().ClickCell(grid, 3, 1);
    // In the label row there is no data row to name, so just the column is shown; in the label
    // column below it is the other way round.
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Column 2");
    driver().ClickCell(grid, 1, 3);
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Row 2 ");
    // Undo restores the cell the cursor last entered, as it was then.
    driver().Keys(*book_->DocumentWindow(1), "LABEL{ENTER}");
    EXPECT_EQ(grid.GetText(1, 3), "LABEL");
    // Coming back to the cell takes a new undo copy, now "changed". That is why Undo gives
    // "changed" and not the "kept" that was loaded from the file.
    driver().ClickCell(grid, 3, 3);
    grid.SetText(3, 3, "again");
    driver().ChooseMenu(Main(), "cmdUndo");
    EXPECT_EQ(grid.GetText(3, 3), "changed");
    EXPECT_EQ(grid.active_col(), 3);
    EXPECT_EQ(grid.active_row(), 3);
}

TEST_F(GridBookTest, TypingIntoALabelMarksTheTableButOnlyADataCellIsEntered) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 1, 5);
    driver().Keys(*book_->DocumentWindow(1), "GDP{ENTER}");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    const TableDocument& doc = *book_->Slots().Slot(1).Table;
    // The label typed at grid row 5 belongs to table row 4. No cell of that row may be marked as
    // entered, or Clear would later take it for the user's own text.
    for (int c = 1; c <= MaxTableColumns; ++c)
        EXPECT_FALSE(doc.Cell(4, c).TextEntered) << c;
    driver().ClickCell(grid, 4, 6);
    driver().Keys(*book_->DocumentWindow(1), "7{ENTER}");
    EXPECT_TRUE(doc.Cell(5, 3).TextEntered);
    // Enter moved the cursor from table row 5 to row 6. Merely arriving in a cell must not mark it
    // as entered.
    EXPECT_FALSE(doc.Cell(6, 3).TextEntered);
}

TEST_F(GridBookTest, ClearBlanksComputedCellsAndKeepsEntryRowsAndTypedTexts) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    // Grid row 4 is table row 3; the label "=" turns it into the entry row that Clear has to
    // spare.
    driver().ClickCell(grid, 1, 4);
    driver().Keys(*book_->DocumentWindow(1), "={ENTER}");
    // As the engine fills cells: a number in the entry row, others below.
    grid.SetText(4, 4, "12");
    grid.SetText(4, 5, "99");
    grid.SetText(5, 6, "98");
    // Three rules meet here: "12" stays because its row is an entry row, "kept" stays because it
    // was typed, and "99" and "98" go because they are neither. Labels are left as they are.
    driver().ChooseMenu(Main(), "cmdClear");
    EXPECT_EQ(grid.GetText(4, 4), "12");
    EXPECT_EQ(grid.GetText(3, 3), "kept");
    EXPECT_EQ(grid.GetText(4, 5), "");
    EXPECT_EQ(grid.GetText(5, 6), "");
    EXPECT_EQ(grid.GetText(1, 2), "SALES");
}

TEST_F(GridBookTest, AltF7AndAltF8StepTheActiveColumnAndKeepItsWidthInCharacters) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 3, 2);
    const int before = grid.ColWidth(3);
    // The percent sign stands for Alt in the key string. Each Alt+F7 widens the column by 50
    // units, so two give 100, and one Alt+F8 takes 50 back.
    driver().Keys(*book_->DocumentWindow(1), "%{F7}%{F7}");
    EXPECT_EQ(grid.ColWidth(3), before + 100);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    const TableDocument& doc = *book_->Slots().Slot(1).Table;
    // The width is stored once for each group, the first index. Groups 1 and 8 are compared to
    // show that a step reaches more than the group in front.
    EXPECT_EQ(doc.Column(1, 2).Width, doc.Column(8, 2).Width);
    driver().Keys(*book_->DocumentWindow(1), "%{F8}");
    EXPECT_EQ(grid.ColWidth(3), before + 50);
    // The column is set to the size of a single step. Another Alt+F8 would bring it to 0 and make
    // it vanish, so the width must stay at 50.
    grid.SetColWidth(3, 50);
    driver().Keys(*book_->DocumentWindow(1), "%{F8}");
    EXPECT_EQ(grid.ColWidth(3), 50);
    EXPECT_LE(doc.Column(1, 2).Width, 2);
    EXPECT_EQ(doc.Column(1, 2).Width, doc.Column(8, 2).Width);
}

TEST_F(GridBookTest, TheSizeButtonsStepEveryRowAndColumnOfTheTable) {
    book_->Load("sales");
    const TableDocument& doc = *book_->Slots().Slot(1).Table;
    const int height = doc.Row(1, 3).Height;
    const int width = doc.Column(2, 7).Width;
    driver().Click(Main().Get("btnIncRow"));
    driver().Click(Main().Get("btnIncCol"));
    // Rows grow by a tenth of their height in whole units: a height of 255 would become 255 + 25 =
    // 280. Columns step by one character instead, so one step up and one down return exactly to
    // the first width.
    EXPECT_EQ(doc.Row(1, 3).Height, height + height / 10);
    // Table row 3 is grid row 4. The grid must show the stored height at once, not after the next
    // load.
    EXPECT_EQ(book_->Grid(1).RowHeight(4), doc.Row(1, 3).Height);
    EXPECT_EQ(doc.Column(2, 7).Width, width + 1);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    driver().Click(Main().Get("btnDecCol"));
    EXPECT_EQ(doc.Column(2, 7).Width, width);
}

TEST_F(GridBookTest, AlignmentButtonsSetTheBlockOrTheActiveCell) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 3, 3);
    driver().Mouse(Main().Get("btnAlignCenter"), ui::LeftButton, 0, 5, 5);
    // The style's codes as used here are 0 for left, 1 for right and 2 for centre. value_or(-1)
    // makes a cell with no alignment of its own fail the check instead of throwing.
    EXPECT_EQ(grid.CellStyle(3, 3).h_align.value_or(-1), 2);
    // The block is given as first column, first row, last column, last row. Cell (4, 5) is its far
    // corner and must change; (5, 5) lies one column outside and must keep its right alignment.
    grid.SetSelection(2, 2, 4, 5);
    driver().Mouse(Main().Get("btnAlignLeft"), ui::LeftButton, 0, 5, 5);
    EXPECT_EQ(grid.CellStyle(4, 5).h_align.value_or(-1), 0);
    EXPECT_EQ(grid.CellStyle(5, 5).h_align.value_or(-1), 1);
    driver().ChooseMenu(Main(), "cmdSelect", 1);  // all
    driver().Mouse(Main().Get("btnAlignRight"), ui::LeftButton, 0, 5, 5);
    // For a selection of the whole grid the result is looked up in the table's own font settings,
    // not in the style of a single cell.
    EXPECT_EQ(book_->Slots().Slot(1).Table->Font.Alignment, 1);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
}

TEST_F(GridBookTest, RightClicksOnLabelsOfferCodesAndFunctionsOnDataTheDataMenu) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    // A row label takes a function around it.
    driver().AnswerPopup("cmdFuncs", 9);
    driver().RightClickCell(grid, 1, 2);
    EXPECT_EQ(grid.GetText(1, 2), "PCH(SALES)");
    EXPECT_FALSE(Main().Get("cmdFuncsColOptions").visible);
    EXPECT_TRUE(Main().Get("cmdFuncsRowOptions").visible);
    driver().AnswerPopup("cmdFuncs", 8);
    driver().RightClickCell(grid, 1, 2);
    // Choosing another function replaces the one already there. Nesting would have given
    // LOG(PCH(SALES)).
    EXPECT_EQ(grid.GetText(1, 2), "LOG(SALES)");
    // A column label takes a date code.
    driver().AnswerPopup("cmdDates", 7);
    driver().RightClickCell(grid, 2, 1);
    EXPECT_EQ(grid.GetText(2, 1), "$TODAY");
    EXPECT_TRUE(Main().Get("cmdDatesColOptions").visible);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    EXPECT_EQ(Main().Get<ui::Menu>("cmdDates", 8).caption, "Ne&xt Date, Left to Right (+)");
    // Transposed, the two pop-ups change places.
    book_->Slots().Slot(1).Table->Options.Transpose = 1;
    driver().AnswerPopup("cmdDates", 1);
    driver().RightClickCell(grid, 1, 3);
    EXPECT_EQ(grid.GetText(1, 3), "$DATE");
    // A data cell shows the Data menu.
    driver().AnswerPopup("cmdAutoRetrieve");
    driver().RightClickCell(grid, 4, 4);
    EXPECT_TRUE(Main().Get<ui::Menu>("cmdAutoRetrieve").checked);
}

TEST_F(GridBookTest, PasteFillsTheBlockAndCtrlVMarksOnlyWithTextOnTheClipboard) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 4, 4);
    // The clipboard outlives a single test, so it is emptied first; text left by another test
    // would make Ctrl+V paste and mark the table.
    ui::TheClipboard().Clear();
    driver().Keys(*book_->DocumentWindow(1), "^v");
    EXPECT_FALSE(book_->Slots().Slot(1).Modified);
    driver().ChooseMenu(Main(), "mnuEdit");
    EXPECT_FALSE(Enabled("cmdPaste"));
    EXPECT_TRUE(Enabled("cmdUndo"));
    EXPECT_TRUE(Enabled("cmdCut"));
    ui::TheClipboard().SetText("1\t2\r\n3\t4");
    // The Edit menu's states are worked out when the menu opens. Without opening it again Paste
    // would still show its state from the time the clipboard was empty.
    driver().ChooseMenu(Main(), "mnuEdit");
    EXPECT_TRUE(Enabled("cmdPaste"));
    grid.SetSelection(4, 4, 5, 5);
    driver().ChooseMenu(Main(), "cmdPaste");
    // Tabs separate columns and line ends separate rows, so "1" lands in the block's first cell
    // and "4" in its last, at column 5, row 5.
    EXPECT_EQ(grid.GetText(4, 4), "1");
    EXPECT_EQ(grid.GetText(5, 5), "4");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    ui::TheClipboard().Clear();
}

TEST_F(GridBookTest, SelectMarksTheDataTheLabelsOrEverything) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    struct Case {
        int index, c1, r1, c2, r2;
    };
    // The full grid is 51 columns by 121 rows: 50 by 120 data cells plus the labels. Data
    // therefore starts at 2, 2, everything at 1, 1, the row labels are column 1 from row 2 down,
    // and the column labels are row 1 from column 2 on.
    const Case cases[] = {
        {0, 2, 2, 51, 121}, {1, 1, 1, 51, 121}, {2, 1, 2, 1, 121}, {3, 2, 1, 51, 1}};
    for (const Case& c : cases) {
        driver().ChooseMenu(Main(), "cmdSelect", c.index);
        EXPECT_EQ(grid.sel_col(), c.c1) << c.index;
        EXPECT_EQ(grid.sel_row(), c.r1) << c.index;
        EXPECT_EQ(grid.sel_col2(), c.c2) << c.index;
        EXPECT_EQ(grid.sel_row2(), c.r2) << c.index;
    }
}

TEST_F(GridBookTest, AutoRetrieveIsKeptInTablesIniAndHelpFindsThePage) {
    const std::string settings = (folder_ / "TABLES.INI").string();
    // The page is put in the APATH folder before Load, so that it is there when the program looks
    // for its help file.
    std::ofstream(folder_ / "tables" / "gridbook.html") << "<html></html>";
    book_->Load("");
    EXPECT_FALSE(Main().Get<ui::Menu>("cmdAutoRetrieve").checked);
    // Without an engine session of its own the session window is not offered.
    EXPECT_FALSE(Main().Get("cmdQuorin").visible);
    EXPECT_EQ(book_->help_file(), (folder_ / "tables" / "gridbook.html").string());
    std::vector<std::pair<std::string, int>> shown;
    // The recording function holds a reference to the local vector, so the previous service must
    // be put back before this test ends; otherwise a later help call would write into a dead
    // object.
    ui::HelpService previous = ui::SetHelpService(
        [&shown](const std::string& file, int context) { shown.emplace_back(file, context); });
    driver().ChooseMenu(Main(), "cmdKeys");
    driver().Click(Main().Get("btnHelpContents"));
    ui::SetHelpService(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, 2700);
    EXPECT_EQ(shown[1].second, 0);
    // A document is opened first because the Data menu is greyed without one.
    driver().ChooseMenu(Main(), "cmdNew");
    driver().ChooseMenu(Main(), "cmdAutoRetrieve");
    EXPECT_TRUE(Main().Get<ui::Menu>("cmdAutoRetrieve").checked);
    // Unloading the main form writes TABLES.INI. The second GridBook reads the same file, so its
    // checked item shows that the setting came through the disk and not through memory.
    Main().Unload();
    GridBook again(settings, "");
    ui::App().Reset();
    again.RegisterForms();
    again.Load("");
    EXPECT_TRUE(again.main_form()->Get<ui::Menu>("cmdAutoRetrieve").checked);
}

TEST_F(GridBookTest, RightClicksOnHeadersFitTheColumnOrRowAndTheCornersDoNothing) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    const TableDocument& doc = *book_->Slots().Slot(1).Table;
    // The text is longer than the column is wide, so fitting has to widen the column for the check
    // below to hold.
    grid.SetText(3, 5, "a rather long text that needs a wide column");
    const int before = grid.ColWidth(3);
    // Row 0 is the column header and column 0 the row header, which lie outside the label row and
    // label column at 1. Here the third grid column is fitted, table column 2.
    driver().RightClickCell(grid, 3, 0);
    EXPECT_GT(grid.ColWidth(3), before);
    EXPECT_EQ(doc.Column(1, 2).Width, doc.Column(8, 2).Width);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    driver().RightClickCell(grid, 0, 5);
    EXPECT_EQ(doc.Row(1, 4).Height, grid.RowHeight(5));
    EXPECT_EQ(doc.Row(8, 4).Height, grid.RowHeight(5));
    // The grid's corner and the group indicator of a table of one group each: nothing.
    const std::string texts = grid.GetBlockText(1, 1, 51, 121);
    driver().RightClickCell(grid, 0, 0);
    driver().RightClickCell(grid, 1, 1);
    // Comparing the text of the whole grid, labels included, shows that neither right click put a
    // code or a function anywhere.
    EXPECT_EQ(grid.GetBlockText(1, 1, 51, 121), texts);
    EXPECT_TRUE(driver().failures().empty());
}

}  // namespace
}  // namespace quorin::tables

namespace quorin::tables {
namespace {

// The preview shows the table's pages as they print: stamp codes as today's date while it is
// open, the codes back in the cells afterwards. Its toolbar pages one page at a time, greys
// what would do nothing and shows each button's caption as its tip.
TEST_F(GridBookTest, PrintPreviewShowsThePagesAndRestoresStampCodes) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ui::Spread& grid = book_->Grid(1);
    // Fills 120 rows in a single column, which makes three pages down and one across.
    for (int r = 2; r <= 121; ++r)
        grid.SetText(2, r, "R" + std::to_string(r));
    grid.SetText(3, 2, "$date");
    // The checks inside the callback run only if the preview opens. This flag makes the test fail
    // if it does not.
    bool shown = false;
    std::string picture;
    driver().OnModal(dialogs::PrintPreviewFormName, [&](ui::Form& form) {
        shown = true;
        EXPECT_NE(grid.GetText(3, 2), "$date");
        // Packs the page label and the two buttons' states into one string, so each step below can
        // compare them together and a failure shows all three.
        const auto state = [&form] {
            return form.Get("lblPage").caption + (form.Get("cmdPrev").enabled() ? " prev" : "") +
                   (form.Get("cmdNext").enabled() ? " next" : "");
        };
        EXPECT_EQ(state(), "Page 1 of 3 next");
        EXPECT_FALSE(form.Get("cmdTwoPage").visible);
        const std::pair<const char*, const char*> tips[] = {
            {"cmdNext", "Next"},   {"cmdPrev", "Previous"}, {"cmdZoom", "Zoom"},
            {"cmdPrint", "Print"}, {"cmdSetup", "Setup"},   {"cmdClose", "Close"}};
        for (const auto& [name, tip] : tips) {
            auto& button = form.Get<ui::CommandButton>(name);
            EXPECT_TRUE(button.visible) << name;
            EXPECT_EQ(button.tool_tip_text, tip);
            EXPECT_TRUE(std::filesystem::exists(button.picture)) << name;
        }
        // The path is copied out because the form is gone when the test checks that the picture
        // file was removed.
        picture = form.Get<ui::CommandButton>("cmdNext").picture;
        // The steps run past both ends on purpose: at page 3 another Next and at page 1 another
        // Previous leave the state unchanged, and Zoom does not change the page either.
        const std::pair<const char*, const char*> steps[] = {
            {"cmdNext", "Page 2 of 3 prev next"}, {"cmdNext", "Page 3 of 3 prev"},
            {"cmdNext", "Page 3 of 3 prev"},      {"cmdZoom", "Page 3 of 3 prev"},
            {"cmdPrev", "Page 2 of 3 prev next"}, {"cmdPrev", "Page 1 of 3 next"},
            {"cmdPrev", "Page 1 of 3 next"},      {"cmdZoom", "Page 1 of 3 next"}};
        for (const auto& [button, after] : steps) {
            // A greyed button does nothing even when clicked from code.
            if (form.Get(button).enabled()) driver().Click(form.Get(button));
            EXPECT_EQ(state(), after) << button;
        }
        driver().Click(form.Get("cmdClose"));
    });
    driver().ChooseMenu(Main(), "cmdPreview");
    EXPECT_TRUE(shown);
    // The stamp comes back as a code and not as a date, but in the spelling $D1 instead of the
    // typed $date. Comparing with the original text would fail.
    EXPECT_EQ(grid.GetText(3, 2), "$D1");
    // The toolbar's pictures go with the window.
    EXPECT_FALSE(picture.empty());
    EXPECT_FALSE(std::filesystem::exists(picture));
}

// Edit Copy puts the block as aligned text and as rich text on the clipboard at once.
TEST_F(GridBookTest, EditCopyPutsTextAndRichTextOnTheClipboard) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ui::Spread& grid = book_->Grid(1);
    grid.SetText(2, 2, "12");
    grid.SetText(3, 2, "345");
    grid.SetSelection(2, 2, 3, 2);
    driver().AnswerBox(platform::AnswerOk, "Edit Copy completed.");
    driver().ChooseMenu(Main(), "cmdCopy");
    // Each cell is right-aligned in eight characters: six blanks and "12", then five blanks and
    // "345". A tab separates the cells and the row ends with a carriage return and line feed.
    EXPECT_EQ(ui::TheClipboard().GetText(), "      12\t     345\r\n");
    const std::string rtf = ui::TheClipboard().GetData(ui::ClipRtf);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the RTF header.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0U) << rtf;
    EXPECT_NE(rtf.find("     345"), std::string::npos) << rtf;
}

}  // namespace
}  // namespace quorin::tables

namespace quorin::tables {
namespace {

// A stand-in `lp` first on PATH for as long as it lives: each PDF it is handed is kept as
// jobN.pdf in its folder.
class StandInPrinter {
  public:
    explicit StandInPrinter(const fs::path& folder) : jobs_(folder / "jobs") {
        fs::create_directories(folder / "bin");
        fs::create_directories(jobs_);
        const fs::path lp = folder / "bin" / "lp";
        // The script takes the last argument as the document. Jobs are numbered by the PDFs
        // already present, so the first is job0.pdf; the args files have no "pdf" in their names
        // and do not disturb the count. Each argument is written with a blank after it, which lets
        // a test search for "-n 100 " without matching 1000.
        std::ofstream(lp) << "#!/bin/sh\n"
                             "for a in \"$@\"; do last=\"$a\"; done\n"
                             "n=$(ls \"$LP_JOBS\" | grep -c pdf)\n"
                             "cp \"$last\" \"$LP_JOBS/job$n.pdf\"\n"
                             "printf '%s ' \"$@\" > \"$LP_JOBS/args$n\"\n";
        fs::permissions(lp, fs::perms::owner_all);
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The new folder goes in front and the old PATH stays behind it, because the script needs
        // ls, grep and cp and the checks need pdfinfo and pdftotext.
        setenv("PATH", ((folder / "bin").string() + ":" + path_).c_str(), 1);
        setenv("LP_JOBS", jobs_.c_str(), 1);
    }
    ~StandInPrinter() { setenv("PATH", path_.c_str(), 1); }
    StandInPrinter(const StandInPrinter&) = delete;
    StandInPrinter& operator=(const StandInPrinter&) = delete;
    // The job's pages and its text as pdftotext lays it out.
    int Pages(int job) const {
        const std::string info = Run("pdfinfo '" + Job(job) + "'");
        // The number follows the six characters of "Pages:", and stoi skips the blanks in between.
        // If pdfinfo fails or the job does not exist, the label is missing and the result is 0.
        const std::size_t at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    }
    std::string Text(int job) const { return Run("pdftotext -layout '" + Job(job) + "' -"); }
    int Count() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(jobs_))
            count += entry.path().extension() == ".pdf" ? 1 : 0;
        return count;
    }
    // The arguments lp was given for the job.
    std::string Arguments(int job) const {
        std::ifstream in(jobs_ / ("args" + std::to_string(job)));
        std::string line;
        std::getline(in, line);
        return line;
    }

  private:
    std::string Job(int job) const {
        return (jobs_ / ("job" + std::to_string(job) + ".pdf")).string();
    }
    static std::string Run(const std::string& command) {
        std::string out;
        // The pipe is owned with pclose as its deleter, so it is closed and the child waited for
        // on return, also when append throws.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        if (!pipe) return out;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
            out.append(buffer, n);
        return out;
    }
    fs::path jobs_;
    std::string path_;
};

// Cells "rRcC" over grid rows 2..rows+1 and columns 2..columns+1.
void FillGrid(ui::Spread& grid, int rows, int columns) {
    // Both loops start at 2 to leave the labels empty. FillGrid(grid, 120, 13) writes from "r2c2"
    // to "r121c14", and as each text names its own place, a page's text tells which cells were
    // printed.
    for (int c = 2; c <= columns + 1; ++c)
        for (int r = 2; r <= rows + 1; ++r)
            grid.SetText(c, r, "r" + std::to_string(r) + "c" + std::to_string(c));
}

// Print Setup counts the pages of the boxes as they stand, stores them on OK only, keeps the
// margins within 0 and 4 inches and hides the page count for Smart Print.
TEST_F(GridBookTest, PrintSetupCountsPagesAndStoresTheBoxesOnOk) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    FillGrid(book_->Grid(1), 120, 13);
    // doc refers to the live table, so the checks after each dialog see what was stored; before is
    // a full copy and keeps the values from ahead of the first dialog.
    const TableDocument& doc = *book_->Slots().Slot(1).Table;
    const TableDocument before = doc;
    // Cancel keeps everything.
    driver().OnModal(PrintSetupFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Print Setup");
        EXPECT_EQ(form.Get("lblPages").caption, " 3 Pages Down, 2 Pages Across");
        EXPECT_TRUE(form.Get("cmdPrint").visible);
        driver().Click(form.Get("chkLandscape"));
        // Landscape pages hold fewer rows, so the same 120 rows need four pages down instead of
        // three. The label is recounted on the click, before anything is stored.
        EXPECT_EQ(form.Get("lblPages").caption, " 4 Pages Down, 2 Pages Across");
        driver().Choose(form.Get("tabSetup"), 1);
        form.Get<ui::TextBox>("txtLeft").SetText("5");
        driver().Click(form.Get("btnCancel"));
    });
    driver().ChooseMenu(Main(), "cmdSetup");
    EXPECT_EQ(doc.Grid.Orientation, before.Grid.Orientation);
    EXPECT_EQ(doc.Grid.LeftMargin, before.Grid.LeftMargin);
    EXPECT_FALSE(book_->Slots().Slot(1).Modified);

    driver().OnModal(PrintSetupFormName, [&](ui::Form& form) {
        driver().Choose(form.Get("cboScale"), "Adjust 50%");
        EXPECT_EQ(form.Get("lblPages").caption, " 2 Pages Down, 1 Page Across");
        // At half size two pages down and one across make two in all, and the last page of the
        // range follows that count.
        EXPECT_EQ(form.Get<ui::TextBox>("txtLastPage").text(), "2");
        driver().Choose(form.Get("cboScale"), "Smart Print");
        EXPECT_FALSE(form.Get("lblPages").visible);
        EXPECT_FALSE(form.Get("txtFirstPage").visible);
        driver().Choose(form.Get("cboScale"), "Adjust 10%");
        EXPECT_EQ(form.Get("lblPages").caption, " 1 Page Down, 1 Page Across");
        // With a single page there is no range to choose, so the box is greyed; for Smart Print it
        // is hidden instead.
        EXPECT_FALSE(form.Get("txtFirstPage").enabled());
        form.Get<ui::TextBox>("txtHeader").SetText("  Sales /p ");
        ui::Font font;
        font.name = "Courier New";
        font.size = 12;
        font.bold = true;
        driver().AnswerFont(font, 0x0000FF);
        driver().Click(form.Get("cmdHeaderFont"));
        // The header font was answered and is stored; the footer's dialog is cancelled, and its
        // font must come out equal to the copy taken earlier.
        driver().CancelDialog();
        driver().Click(form.Get("cmdFooterFont"));
        driver().Click(form.Get("chkGridLines"));
        driver().Choose(form.Get("tabSetup"), 1);
        form.Get<ui::TextBox>("txtLeft").SetText("5");
        form.Get<ui::TextBox>("txtTop").SetText("-1");
        // Centimetres and back show the margins first shown.
        driver().Choose(form.Get("cboUnits"), "Centimeters");
        // Half an inch is 0.5 x 2.54 = 1.27 centimetres. Going back has to give 0.50 again, so
        // switching units does not shift a margin by rounding.
        EXPECT_EQ(form.Get<ui::TextBox>("txtRight").text(), "1.27");
        driver().Choose(form.Get("cboUnits"), "Inches");
        EXPECT_EQ(form.Get<ui::TextBox>("txtRight").text(), "0.50");
        driver().Choose(form.Get("tabSetup"), 2);
        form.Get<ui::TextBox>("txtRowBreaks").SetText(" 3, 7 ");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(Main(), "cmdSetup");
    // Margins are stored in twips, 1440 to the inch. The 5 typed is cut to 4 inches, 4 x 1440 =
    // 5760, and the -1 is raised to 0.
    EXPECT_EQ(doc.Grid.LeftMargin, 5760);
    EXPECT_EQ(doc.Grid.TopMargin, 0);
    EXPECT_FLOAT_EQ(doc.Page.Scale, 0.1F);
    // Smart Print was chosen along the way, but the last choice, 10%, decides: scale 0.1 and Smart
    // Print off.
    EXPECT_FALSE(doc.Page.SmartPrint);
    EXPECT_EQ(doc.Print.Header, "Sales /p");
    EXPECT_EQ(doc.Page.RowPageBreaks, "3, 7");
    EXPECT_EQ(doc.Page.HeaderFont.Name, "Courier New");
    EXPECT_FLOAT_EQ(doc.Page.HeaderFont.Size, 12.0F);
    EXPECT_TRUE(doc.Page.HeaderFont.Bold);
    EXPECT_EQ(doc.Page.HeaderFont.ForeColor, 0x0000FF);
    EXPECT_EQ(doc.Page.FooterFont, before.Page.FooterFont);
    EXPECT_NE(doc.Grid.PrintGridLines, before.Grid.PrintGridLines);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
}

// A table whose grid holds no text (the corner shows only the groups) offers no Print; a page
// range prints only those pages.
TEST_F(GridBookTest, PrintSetupPrintsTheChosenPagesAndCopies) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    driver().OnModal(PrintSetupFormName, [&](ui::Form& form) {
        EXPECT_FALSE(form.Get("cmdPrint").visible);
        driver().Click(form.Get("btnCancel"));
    });
    driver().ChooseMenu(Main(), "cmdSetup");

    FillGrid(book_->Grid(1), 120, 13);
    StandInPrinter printer(folder_);
    driver().OnModal(PrintSetupFormName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtHeader").SetText("Setup print");
        form.Get<ui::TextBox>("txtFirstPage").SetText("2");
        form.Get<ui::TextBox>("txtLastPage").SetText("3");
        form.Get<ui::TextBox>("txtCopies").SetText("250");
        driver().Click(form.Get("cmdPrint"));
        // The dialog stays open.
        EXPECT_TRUE(form.visible());
        driver().Click(form.Get("btnCancel"));
    });
    driver().ChooseMenu(Main(), "cmdSetup");
    ASSERT_EQ(printer.Count(), 1);
    // The range 2 to 3 includes both ends, so two pages are printed.
    EXPECT_EQ(printer.Pages(0), 2);
    // The 250 copies asked for reach lp as 100, the upper limit.
    EXPECT_NE(printer.Arguments(0).find("-n 100 "), std::string::npos) << printer.Arguments(0);
    const std::string text = printer.Text(0);
    EXPECT_NE(text.find("Setup print"), std::string::npos);
    // "r2c2" is the first cell of page 1 and must be missing. "r60c2" lies further down the same
    // column and shows that the chosen range holds the later rows.
    EXPECT_EQ(text.find("r2c2"), std::string::npos);
    EXPECT_NE(text.find("r60c2"), std::string::npos) << text.substr(0, 2000);
}

// File Print with the dialog's Selection prints the selected block only; a failing printer
// says so and nothing is reported printed.
TEST_F(GridBookTest, PrintTheSelectionAndAFailingPrinter) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ui::Spread& grid = book_->Grid(1);
    FillGrid(grid, 120, 13);
    {
        StandInPrinter printer(folder_);
        grid.SetSelection(3, 5, 4, 6);
        ui::PrintSettings settings;
        settings.range = 1;
        driver().AnswerPrint(settings);
        driver().ChooseMenu(Main(), "cmdPrint");
        ASSERT_EQ(printer.Count(), 1);
        EXPECT_EQ(printer.Pages(0), 1);
        const std::string text = printer.Text(0);
        // The selection covers columns 3 to 4 and rows 5 to 6. Two opposite corners must be
        // printed, and the four texts tested next lie one step above, left, below and right of the
        // block, so a range off by one on any side is caught.
        for (const char* in : {"r5c3", "r6c4"})
            EXPECT_NE(text.find(in), std::string::npos) << in;
        for (const char* out : {"r4c3", "r5c2", "r7c4", "r5c5"})
            EXPECT_EQ(text.find(out), std::string::npos) << out;
    }
    // No lp on PATH at all.
    const std::string path = std::getenv("PATH");
    setenv("PATH", (folder_ / "nowhere").c_str(), 1);
    driver().AnswerPrint({});
    driver().AnswerBox(platform::AnswerOk, "Cannot print\r\n");
    driver().ChooseMenu(Main(), "cmdPrint");
    setenv("PATH", path.c_str(), 1);
}

// The preview shows every page of a table three down and two across at once, as the table
// lies; its Setup lays them out again for the orientation chosen; Zoom shows the current page
// alone.
TEST_F(GridBookTest, PreviewShowsThePagesAcrossAndDown) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    FillGrid(book_->Grid(1), 120, 13);
    bool shown = false;
    driver().OnModal(dialogs::PrintPreviewFormName, [&](ui::Form& form) {
        shown = true;
        // Three pages down times two across give 6; in landscape the rows need four pages down, so
        // the count below becomes 4 x 2 = 8.
        EXPECT_EQ(form.Get("lblPage").caption, "Page 1 of 6");
        EXPECT_TRUE(form.Get("cmdNext").enabled());
        EXPECT_FALSE(form.Get("cmdPrev").enabled());
        // Setup: Cancel changes nothing; landscape lays the pages out again.
        driver().CancelDialog();
        driver().Click(form.Get("cmdSetup"));
        EXPECT_EQ(form.Get("lblPage").caption, "Page 1 of 6");
        ui::PrintSettings landscape;
        landscape.orientation = 2;
        driver().AnswerPrint(landscape);
        driver().Click(form.Get("cmdSetup"));
        EXPECT_EQ(form.Get("lblPage").caption, "Page 1 of 8");
        driver().Click(form.Get("cmdZoom"));
        driver().Click(form.Get("cmdNext"));
        EXPECT_EQ(form.Get("lblPage").caption, "Page 2 of 8");
        driver().Click(form.Get("cmdClose"));
    });
    driver().ChooseMenu(Main(), "cmdPreview");
    EXPECT_TRUE(shown);
    // The orientation chosen there stays with the table.
    EXPECT_EQ(book_->Slots().Slot(1).Table->Grid.Orientation, 2);
}

// Export writes the table as tab-delimited text, Import reads it back into another table; a
// file that is no text file is refused and changes nothing.
TEST_F(GridBookTest, ExportAndImportThroughTheirDialogs) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ui::Spread& grid = book_->Grid(1);
    grid.SetText(2, 2, "1.5");
    grid.SetText(3, 2, "2");
    grid.SetText(2, 3, "3");
    const fs::path file = folder_ / "work" / "OUT.PRI";
    driver().OnModal(ExportFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Export");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkTabs").value(), 1);
        // The name is given without an extension; the export adds .PRI, which is why the bytes are
        // read from OUT.PRI.
        form.Get<ui::TextBox>("txtFile").SetText((folder_ / "work" / "OUT").string());
        driver().AnswerBox(platform::AnswerOk, "Table/data exported into file :");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(Main(), "cmdExport");
    // Cells are written as they are, without padding. The second row has one filled cell and ends
    // right after it, with no tab for the empty one.
    EXPECT_EQ(Bytes(file), "1.5\t2\r\n3\r\n");

    driver().AnswerBox(platform::AnswerYes, "Open a new Table?");
    driver().ChooseMenu(Main(), "cmdNew");
    ASSERT_EQ(book_->ActiveSlot(), 2);
    driver().OnModal(ImportFormName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtFile").SetText(file.string());
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(Main(), "cmdImport");
    ui::Spread& second = book_->Grid(2);
    EXPECT_EQ(second.GetText(3, 2), "2");
    EXPECT_EQ(second.GetText(2, 3), "3");
    EXPECT_TRUE(book_->Slots().Slot(2).Modified);

    const fs::path binary = folder_ / "work" / "BIN.PRI";
    // The escape \x01 ends before the z because z is no hexadecimal digit. That leaves a control
    // character in the line, and it is what makes the file count as not being text.
    std::ofstream(binary, std::ios::binary) << "x\ty\x01z\r\n";
    driver().OnModal(ImportFormName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtFile").SetText(binary.string());
        driver().AnswerBox(platform::AnswerOk, "File is not a text file");
        driver().Click(form.Get("btnOK"));
        // After the refusal the dialog stays open for another name, so the test has to leave it
        // with Cancel.
        EXPECT_TRUE(form.visible());
        driver().Click(form.Get("btnCancel"));
    });
    driver().ChooseMenu(Main(), "cmdImport");
    // The first cell still holds "1.5" from the earlier import. An "x" here would mean that the
    // refused file had been partly read in.
    EXPECT_EQ(second.GetText(2, 2), "1.5");
}

// Edit Cut copies the block and clears its texts; Save As ".PRI" writes the text image of the
// whole table and keeps the table's own name.
TEST_F(GridBookTest, EditCutAndSaveAsPri) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ui::Spread& grid = book_->Grid(1);
    grid.SetText(2, 2, "12");
    grid.SetText(3, 2, "345");
    grid.SetText(2, 3, "6");
    const fs::path pri = folder_ / "work" / "T.PRI";
    driver().AnswerFile(pri.string());
    driver().ChooseMenu(Main(), "cmdSaveAs");
    // In this text image each cell is eight characters wide, and the empty cell is written as
    // eight blanks, unlike in the export, where a trailing empty cell is left out.
    EXPECT_EQ(Bytes(pri), "      12\t     345\r\n       6\t        \r\n");
    EXPECT_EQ(book_->Slots().Slot(1).FileName, UntitledName);

    // Just the first data row is selected, so "6" in the row below must survive the cut.
    grid.SetSelection(2, 2, 3, 2);
    driver().ChooseMenu(Main(), "cmdCut");
    EXPECT_EQ(ui::TheClipboard().GetText(), "      12\t     345\r\n");
    EXPECT_EQ(grid.GetText(2, 2), "");
    EXPECT_EQ(grid.GetText(3, 2), "");
    EXPECT_EQ(grid.GetText(2, 3), "6");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
}

// The anchor dialog: refused in the label column, an anchor written into a data cell and read
// back into the boxes when the dialog opens again.
TEST_F(GridBookTest, InsertHtmlAnchor) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ui::Spread& grid = book_->Grid(1);
    // Column 1 holds labels, so the command answers with a message box and the dialog does not
    // open; that is why no modal callback is set for this call.
    grid.SetActiveCell(1, 3);
    driver().AnswerBox(platform::AnswerOk, "Insert HTML Anchor cannot be used for Labels or Dates");
    driver().ChooseMenu(Main(), "cmdAnchor");

    grid.SetActiveCell(3, 4);
    driver().OnModal(AnchorFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Insert HTML Anchor");
        driver().AnswerBox(platform::AnswerOk, "Enter the Anchor URL");
        // OK is pressed three times: with no address, with an address but nothing to display, and
        // with both. The first two are refused and leave the dialog and its boxes as they are.
        driver().Click(form.Get("btnOK"));
        form.Get<ui::TextBox>("txtUrl").SetText(" http://example.org/a ");
        driver().AnswerBox(platform::AnswerOk, "Enter the Display Text or the Display Image");
        driver().Click(form.Get("btnOK"));
        form.Get<ui::TextBox>("txtText").SetText("Sales");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(Main(), "cmdAnchor");
    const std::string anchor = "<A HREF=\"http://example.org/a\">Sales</A>";
    EXPECT_EQ(grid.GetText(3, 4), anchor);
    // Grid column 3, row 4 is table row 3, column 2. The anchor must be in the document as well as
    // in the grid, and marked as entered like typed text.
    const TableCell& cell = book_->Slots().Slot(1).Table->Cell(3, 2);
    EXPECT_EQ(cell.Text, anchor);
    EXPECT_TRUE(cell.TextEntered);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    driver().OnModal(AnchorFormName, [&](ui::Form& form) {
        // The boxes are filled by taking the cell's anchor apart again. The address comes back
        // without the blanks typed around it, and the image box is empty because the anchor
        // displays text.
        EXPECT_EQ(form.Get<ui::TextBox>("txtUrl").text(), "http://example.org/a");
        EXPECT_EQ(form.Get<ui::TextBox>("txtText").text(), "Sales");
        EXPECT_EQ(form.Get<ui::TextBox>("txtImage").text(), "");
        driver().Click(form.Get("btnCancel"));
    });
    driver().ChooseMenu(Main(), "cmdAnchor");
}

}  // namespace
}  // namespace quorin::tables
