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

#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_test_util.h"
#include "tables/core/table_file.h"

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
    driver().ChooseMenu(Main(), "cmdCascade");
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(second.left, 450);
    EXPECT_EQ(second.top, 450);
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
        for (const char* later :
             {"cmdBrowse", "cmdPreview", "cmdSetup", "cmdPrint", "cmdDisplaySetup", "cmdObey"})
            EXPECT_FALSE(Enabled(later)) << later;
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

}  // namespace
}  // namespace quorin::tables
