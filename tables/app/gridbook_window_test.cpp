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

class GridBookTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  ("gridbook_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "work");
        fs::create_directories(folder_ / "tables");
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        old_apath_ = std::getenv("APATH") ? std::getenv("APATH") : "";
        setenv("APATH", (folder_ / "tables").c_str(), 1);
        ASSERT_EQ(::chdir((folder_ / "work").c_str()), 0);
        WriteTable(folder_ / "tables" / "SALES.TBL", "SALES");
        book_ = std::make_unique<GridBook>((folder_ / "TABLES.INI").string(), "");
        book_->RegisterForms();
    }
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().Reset();
        book_.reset();
        setenv("APATH", old_apath_.c_str(), 1);
        ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
        fs::remove_all(folder_);
        UiTest::TearDown();
    }
    static void WriteTable(const fs::path& path, const std::string& label) {
        TableDocument doc;
        doc.Row(1, 1).Expression = label;
        doc.Column(1, 1).Expression = "1995";
        doc.Cell(2, 2).Text = "kept";
        doc.Cell(2, 2).TextEntered = true;
        ASSERT_TRUE(WriteTableFile(doc, path.string(), false).ok);
    }
    static std::string Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ui::Form& Main() { return *book_->main_form(); }
    bool Enabled(const std::string& item) { return Main().Get(item).enabled(); }

    fs::path folder_;
    std::string old_apath_;
    std::unique_ptr<GridBook> book_;
};

TEST_F(GridBookTest, TheCommandLineOpensTheTableFoundAlongTheSearchPath) {
    const std::string settings = (folder_ / "TABLES.INI").string();
    GridBook book(settings, "");
    ui::App().Reset();
    book.RegisterForms();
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
    std::ofstream(folder_ / "work" / "CUT.TBL", std::ios::binary)
        << Bytes(folder_ / "tables" / "SALES.TBL").substr(0, 40);
    struct Case {
        const char* commandLine;
        std::string box;
    };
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
        EXPECT_EQ(book.ActiveSlot(), 0);
        EXPECT_FALSE(book.main_form()->Get("mnuData").enabled());
    }
}

TEST_F(GridBookTest, TypedTextIsSavedAndTheFileReadsBackWithIt) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 4, 5);
    driver().Keys(*book_->DocumentWindow(1), "Hello{ENTER}");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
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
    driver().ClickCell(book_->Grid(1), 1, 2);
    driver().Keys(*book_->DocumentWindow(1), "GDP{ENTER}");
    const std::string target = (folder_ / "work" / "NEW.TBL").string();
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
    const std::string before = Bytes(folder_ / "tables" / "SALES.TBL");
    driver().Focus(book_->Grid(1));
    driver().ClickCell(book_->Grid(1), 2, 2);
    driver().Keys(*book_->DocumentWindow(1), "typed{ENTER}");
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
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
    driver().AnswerBox(platform::AnswerCancel, "Table has been modified. Save?");
    driver().ChooseMenu(Main(), "cmdExit");
    ASSERT_NE(book_->main_form(), nullptr);
    EXPECT_EQ(book_->ActiveSlot(), 1);
    driver().AnswerBox(platform::AnswerYes, "Table has been modified. Save?");
    driver().ChooseMenu(Main(), "cmdExit");
    EXPECT_EQ(book_->main_form(), nullptr);
    TableDocument back;
    ASSERT_TRUE(ReadTableFile((folder_ / "tables" / "SALES.TBL").string(), {}, back).ok);
    EXPECT_EQ(back.Cell(2, 1).Text, "x");
}

TEST_F(GridBookTest, SavingAsTextIsNotYetPossibleAndKeepsTheTablesName) {
    book_->Load("sales");
    const std::string name = book_->Slots().Slot(1).FileName;
    const std::string target = (folder_ / "work" / "OUT.PRI").string();
    driver().AnswerFile(target);
    driver().AnswerBox(platform::AnswerOk, "Cannot save " + target);
    driver().ChooseMenu(Main(), "cmdSaveAs");
    EXPECT_EQ(book_->Slots().Slot(1).FileName, name);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(GridBookTest, ARecentFileFromTablesIniReopensFromTheFileMenu) {
    const std::string path = (folder_ / "tables" / "SALES.TBL").string();
    std::ofstream(folder_ / "TABLES.INI", std::ios::binary)
        << "[FILES]\r\nFILE1=" << path << "\r\n";
    book_->Load("");
    auto& first = Main().Get<ui::Menu>("cmdRecent", 0);
    EXPECT_TRUE(first.visible);
    EXPECT_EQ(first.caption, "&1 " + path);
    EXPECT_FALSE(Main().Get<ui::Menu>("cmdRecent", 1).visible);
    driver().ChooseMenu(Main(), "cmdRecent", 0);
    ASSERT_EQ(book_->ActiveSlot(), 1);
    EXPECT_EQ(book_->Grid(1).GetText(1, 2), "SALES");
}

TEST_F(GridBookTest, TileSetsTheTablesSideBySideAndCascadeStepsThem) {
    book_->Load("sales");
    driver().AnswerBox(platform::AnswerYes, "Open a new Table?");
    driver().ChooseMenu(Main(), "cmdNew");
    ASSERT_EQ(book_->Slots().OpenCount(), 2);
    ui::Form& first = *book_->DocumentWindow(1);
    ui::Form& second = *book_->DocumentWindow(2);
    driver().ChooseMenu(Main(), "cmdTile");
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(second.left, Main().width() / 2);
    EXPECT_EQ(first.width(), second.width());
    // Below the toolbar, above the status bar.
    const int toolbar = Main().Get("pnlToolBar").height;
    EXPECT_EQ(first.top, toolbar);
    EXPECT_EQ(first.height(), Main().Get("picStatus").top - toolbar);
    driver().ChooseMenu(Main(), "cmdCascade");
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(second.left, 450);
    EXPECT_EQ(second.top - first.top, 450);
}

TEST_F(GridBookTest, TheFileMenuFollowsTheActiveDocument) {
    book_->Load("");
    struct Step {
        const char* what;
        bool close, save, saveAs;
    };
    auto check = [this](const Step& s) {
        SCOPED_TRACE(s.what);
        driver().ChooseMenu(Main(), "mnuFile");
        EXPECT_EQ(Enabled("cmdClose"), s.close);
        EXPECT_EQ(Enabled("cmdSave"), s.save);
        EXPECT_EQ(Enabled("cmdSaveAs"), s.saveAs);
        EXPECT_EQ(Enabled("cmdDisplaySetup"), s.close);
        EXPECT_EQ(Enabled("cmdPrint"), s.close);
        EXPECT_EQ(Enabled("cmdPreview"), s.close);
        for (const char* later : {"cmdSetup"})
            EXPECT_FALSE(Enabled(later)) << later;
        EXPECT_TRUE(Enabled("cmdBrowse"));
        EXPECT_TRUE(Enabled("cmdObey"));
        EXPECT_TRUE(Enabled("cmdNew"));
        EXPECT_TRUE(Enabled("cmdOpen"));
    };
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
    for (const char* b : always)
        EXPECT_TRUE(Main().Get(b).visible) << b;
    for (const char* b : document)
        EXPECT_FALSE(Main().Get(b).visible) << b;
    driver().Click(Main().Get("btnFileNew"));
    ASSERT_EQ(book_->ActiveSlot(), 1);
    for (const char* b : document)
        EXPECT_TRUE(Main().Get(b).visible) << b;
    // What comes later shows but does not act yet; Retrieve acts.
    EXPECT_TRUE(Main().Get("btnDataRetrieve").enabled());
    for (const char* b : {"btnEditCut"})
        EXPECT_FALSE(Main().Get(b).enabled()) << b;
    for (const char* b : {"btnFilePrint", "btnDataFonts", "btnDataBorders"})
        EXPECT_TRUE(Main().Get(b).enabled()) << b;
    EXPECT_EQ(Main().Get("pnlVersion").caption, "  Tables 2.3");
    EXPECT_EQ(Main().Get("pnlTips").caption, "  F1 for Help");
    Main().Get("btnDataClear").events.MouseMove(0, 0, 10, 10);
    EXPECT_EQ(Main().Get("pnlTips").caption, " Clears the data");
    // The status bar: the version at the right edge, the tips fill what is left.
    const ui::Control& status = Main().Get("pnlStatus");
    const ui::Control& version = Main().Get("pnlVersion");
    const ui::Control& rowCol = Main().Get("pnlRowCol");
    EXPECT_EQ(version.left + version.width, status.width - 75);
    EXPECT_EQ(rowCol.left + rowCol.width, version.left - 75);
    EXPECT_EQ(Main().Get("pnlTips").width, status.width - version.width - rowCol.width - 300);
    Main().Resize(3000, Main().height());
    EXPECT_FALSE(Main().Get("pnlTips").visible);
    driver().CancelFileDialog();
    driver().Click(Main().Get("btnFileSaveAs"));  // untitled: Save As
    ASSERT_EQ(driver().file_requests().size(), 1u);
}

TEST_F(GridBookTest, MovingTheCursorShowsThePositionAndUndoPutsBackTheCellsText) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 3, 3);
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Row 2 Column 2");
    EXPECT_EQ(book_->undo().Text, "kept");
    driver().Keys(*book_->DocumentWindow(1), "changed{ENTER}");
    EXPECT_EQ(grid.GetText(3, 3), "changed");
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Row 3 Column 2");
    driver().ClickCell(grid, 3, 1);
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Column 2");
    driver().ClickCell(grid, 1, 3);
    EXPECT_EQ(Main().Get("pnlRowCol").caption, "Row 2 ");
    // Undo restores the cell the cursor last entered, as it was then.
    driver().Keys(*book_->DocumentWindow(1), "LABEL{ENTER}");
    EXPECT_EQ(grid.GetText(1, 3), "LABEL");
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
    for (int c = 1; c <= MaxTableColumns; ++c)
        EXPECT_FALSE(doc.Cell(4, c).TextEntered) << c;
    driver().ClickCell(grid, 4, 6);
    driver().Keys(*book_->DocumentWindow(1), "7{ENTER}");
    EXPECT_TRUE(doc.Cell(5, 3).TextEntered);
    EXPECT_FALSE(doc.Cell(6, 3).TextEntered);
}

TEST_F(GridBookTest, ClearBlanksComputedCellsAndKeepsEntryRowsAndTypedTexts) {
    book_->Load("sales");
    ui::Spread& grid = book_->Grid(1);
    driver().Focus(grid);
    driver().ClickCell(grid, 1, 4);
    driver().Keys(*book_->DocumentWindow(1), "={ENTER}");
    // As the engine fills cells: a number in the entry row, others below.
    grid.SetText(4, 4, "12");
    grid.SetText(4, 5, "99");
    grid.SetText(5, 6, "98");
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
    driver().Keys(*book_->DocumentWindow(1), "%{F7}%{F7}");
    EXPECT_EQ(grid.ColWidth(3), before + 100);
    EXPECT_TRUE(book_->Slots().Slot(1).Modified);
    const TableDocument& doc = *book_->Slots().Slot(1).Table;
    EXPECT_EQ(doc.Column(1, 2).Width, doc.Column(8, 2).Width);
    driver().Keys(*book_->DocumentWindow(1), "%{F8}");
    EXPECT_EQ(grid.ColWidth(3), before + 50);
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
    EXPECT_EQ(doc.Row(1, 3).Height, height + height / 10);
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
    EXPECT_EQ(grid.CellStyle(3, 3).h_align.value_or(-1), 2);
    grid.SetSelection(2, 2, 4, 5);
    driver().Mouse(Main().Get("btnAlignLeft"), ui::LeftButton, 0, 5, 5);
    EXPECT_EQ(grid.CellStyle(4, 5).h_align.value_or(-1), 0);
    EXPECT_EQ(grid.CellStyle(5, 5).h_align.value_or(-1), 1);
    driver().ChooseMenu(Main(), "cmdSelect", 1);  // all
    driver().Mouse(Main().Get("btnAlignRight"), ui::LeftButton, 0, 5, 5);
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
    ui::TheClipboard().Clear();
    driver().Keys(*book_->DocumentWindow(1), "^v");
    EXPECT_FALSE(book_->Slots().Slot(1).Modified);
    driver().ChooseMenu(Main(), "mnuEdit");
    EXPECT_FALSE(Enabled("cmdPaste"));
    EXPECT_TRUE(Enabled("cmdUndo"));
    EXPECT_FALSE(Enabled("cmdCut"));
    ui::TheClipboard().SetText("1\t2\r\n3\t4");
    driver().ChooseMenu(Main(), "mnuEdit");
    EXPECT_TRUE(Enabled("cmdPaste"));
    grid.SetSelection(4, 4, 5, 5);
    driver().ChooseMenu(Main(), "cmdPaste");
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
    std::ofstream(folder_ / "tables" / "gridbook.html") << "<html></html>";
    book_->Load("");
    EXPECT_FALSE(Main().Get<ui::Menu>("cmdAutoRetrieve").checked);
    // Without an engine session of its own the session window is not offered.
    EXPECT_FALSE(Main().Get("cmdQuorin").visible);
    EXPECT_EQ(book_->help_file(), (folder_ / "tables" / "gridbook.html").string());
    std::vector<std::pair<std::string, int>> shown;
    ui::HelpService previous = ui::SetHelpService(
        [&shown](const std::string& file, int context) { shown.emplace_back(file, context); });
    driver().ChooseMenu(Main(), "cmdKeys");
    driver().Click(Main().Get("btnHelpContents"));
    ui::SetHelpService(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, 2700);
    EXPECT_EQ(shown[1].second, 0);
    driver().ChooseMenu(Main(), "cmdNew");
    driver().ChooseMenu(Main(), "cmdAutoRetrieve");
    EXPECT_TRUE(Main().Get<ui::Menu>("cmdAutoRetrieve").checked);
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
    grid.SetText(3, 5, "a rather long text that needs a wide column");
    const int before = grid.ColWidth(3);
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
    EXPECT_EQ(grid.GetBlockText(1, 1, 51, 121), texts);
    EXPECT_TRUE(driver().failures().empty());
}

}  // namespace
}  // namespace quorin::tables

namespace quorin::tables {
namespace {

// The preview shows the table's pages as they print: stamp codes as today's date while it is
// open, the codes back in the cells afterwards.
TEST_F(GridBookTest, PrintPreviewShowsThePagesAndRestoresStampCodes) {
    book_->Load("");
    driver().ChooseMenu(Main(), "cmdNew");
    ui::Spread& grid = book_->Grid(1);
    for (int r = 2; r <= 121; ++r)
        grid.SetText(2, r, "R" + std::to_string(r));
    grid.SetText(3, 2, "$date");
    bool shown = false;
    driver().OnModal(dialogs::PrintPreviewFormName, [&](ui::Form& form) {
        shown = true;
        EXPECT_EQ(form.Get("lblPage").caption, "Page 1");
        EXPECT_NE(grid.GetText(3, 2), "$date");
        driver().Click(form.Get("cmdNext"));
        EXPECT_EQ(form.Get("lblPage").caption, "Page 2");
        driver().Click(form.Get("cmdClose"));
    });
    driver().ChooseMenu(Main(), "cmdPreview");
    EXPECT_TRUE(shown);
    EXPECT_EQ(grid.GetText(3, 2), "$D1");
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
    EXPECT_EQ(ui::TheClipboard().GetText(), "      12\t     345\r\n");
    const std::string rtf = ui::TheClipboard().GetData(ui::ClipRtf);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0U) << rtf;
    EXPECT_NE(rtf.find("     345"), std::string::npos) << rtf;
}

}  // namespace
}  // namespace quorin::tables
