// The tables program's Excel dialog headless, on the spreadsheet host of a registry of the
// test's own: a formatted table into a new workbook and read back by openpyxl, text only, a
// selection, an existing sheet and workbook, the dialog's refusals, a transfer that fails half
// way, and quitting only an Excel the program started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_test_util.h"
#include "tables/app/excel_test_util.h"
#include "tables/app/excel_transfer.h"
#include "tables/app/gridbook_window.h"
#include "tables/core/table_file.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;
using namespace excel_test;

class ExcelTransferTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        char pattern[] = "/tmp/gridbook_excel.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_EXCELHOST, false, &error), 0) << error;
        ASSERT_EQ(::chdir(folder_.c_str()), 0);
        doc_ = FormattedTable();
        ASSERT_TRUE(WriteTableFile(doc_, (folder_ / "FMT.TBL").string(), false).ok);
        book_ = std::make_unique<GridBook>((folder_ / "TABLES.INI").string(), "");
        book_->RegisterForms();
        book_->Load("");
        book_->excel().pause_milliseconds = 0;
        ASSERT_TRUE(book_->OpenTableFile((folder_ / "FMT.TBL").string()));
    }
    void TearDown() override {
        // The host's windows go with it, before the program's.
        com::CallResult running = com::GetObject(ExcelProgId);
        if (running.ok()) running.value.object()->Call("Quit");
        ui::App().UnloadAll();
        ui::App().Reset();
        book_.reset();
        unsetenv("QUORIN_CLASSES");
        ASSERT_EQ(::chdir(fs::temp_directory_path().c_str()), 0);
        fs::remove_all(folder_);
        UiTest::TearDown();
    }
    ui::Spread& Grid() { return book_->Grid(book_->ActiveSlot()); }
    // The dialog filled as given; OK runs `after` with the dialog still loaded.
    void RunDialog(const std::string& file, const std::string& sheet, const std::string& row,
                   const std::string& column, bool textOnly,
                   const std::function<void(ui::Form&)>& after = nullptr) {
        driver().OnModal(ExcelFormName, [&](ui::Form& form) {
            form.Get<ui::TextBox>("txtFile").SetText(file);
            form.Get<ui::TextBox>("txtSheet").SetText(sheet);
            form.Get<ui::TextBox>("txtRow").SetText(row);
            form.Get<ui::TextBox>("txtColumn").SetText(column);
            form.Get<ui::CheckBox>("chkTextOnly").SetValue(textOnly);
            driver().Click(form.Get("btnOK"));
            if (after) after(form);
            if (form.visible()) driver().Click(form.Get("btnCancel"));
        });
        driver().ChooseMenu(*book_->main_form(), "cmdExcel");
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
    TableDocument doc_;
    std::unique_ptr<GridBook> book_;
};

TEST_F(ExcelTransferTest, AFormattedTableLandsInANewWorkbookWithItsFormats) {
    const std::string file = Path("FMT.xls");
    driver().OnModal(ExcelFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Tables to Excel");
        EXPECT_EQ(form.help_context_id, 3100);
        EXPECT_TRUE(form.Get<ui::CheckBox>("chkTextOnly").value());
        // No block is selected: the selection cannot be asked for.
        EXPECT_FALSE(form.Get("chkSelection").enabled());
        EXPECT_EQ(form.Get<ui::TextBox>("txtRow").text(), "1");
        form.Get<ui::TextBox>("txtFile").SetText(file);
        form.Get<ui::TextBox>("txtSheet").SetText("Table");
        form.Get<ui::TextBox>("txtRow").SetText("3");
        form.Get<ui::TextBox>("txtColumn").SetText("b");
        form.Get<ui::CheckBox>("chkTextOnly").SetValue(false);
        driver().Click(form.Get("btnOK"));
        EXPECT_FALSE(form.visible());
        EXPECT_EQ(form.Get<ui::TextBox>("txtColumn").text(), "B");
    });
    driver().ChooseMenu(*book_->main_form(), "cmdExcel");
    ASSERT_TRUE(fs::exists(file));
    const SheetCells read = ReadWorkbook(file, "Table", 1, 1, 2 + Rows, 1 + Columns);
    ExpectTableAt(doc_, read, 3, 2, true);
    // The heading row and the label column stay out; nothing lands before the start cell.
    EXPECT_EQ(read.cells.at({2, 2}).value, "");
    EXPECT_EQ(read.cells.at({3, 1}).value, "");
    // Widths and heights follow the grid's twips (a workbook file keeps whole-pixel widths).
    EXPECT_NEAR(read.widths.at(2), Grid().ColWidth(2) / 107.0, 1.0);
    EXPECT_NEAR(read.heights.at(3), Grid().RowHeight(2) / 19.0, 0.01);
    // The new workbook keeps its own sheets beside the one the transfer added.
    EXPECT_GE(read.sheets.size(), 2u);
    // A user's Excel was not running: the program's own goes when the main window closes.
    EXPECT_TRUE(book_->excel().started_here());
    book_->main_form()->Unload();
    EXPECT_EQ(com::GetObject(ExcelProgId).number(), 429);
}

TEST_F(ExcelTransferTest, TextOnlySendsValuesAndAlignmentIntoTheExistingSheetOfAnyCase) {
    const std::string file = Path("PLAIN.xls");
    RunDialog(file, "Data", "1", "1", true);
    // Again into the open workbook, the sheet named in other letters, from row 30.
    RunDialog(file, "DATA", "30", "1", true);
    const SheetCells read = ReadWorkbook(file, "Data", 1, 1, 29 + Rows, Columns);
    ExpectTableAt(doc_, read, 1, 1, false);
    ExpectTableAt(doc_, read, 30, 1, false);
    EXPECT_EQ(std::count(read.sheets.begin(), read.sheets.end(), "Data"), 1);
    EXPECT_EQ(std::count(read.sheets.begin(), read.sheets.end(), "DATA"), 0);
}

TEST_F(ExcelTransferTest, AnExistingClosedWorkbookIsOpenedWrittenAndSaved) {
    const std::string file = Path("OLD.xls");
    RunDialog(file, "One", "1", "1", true);
    // The host quits: the workbook is a closed file now.
    com::GetObject(ExcelProgId).value.object()->Call("Quit");
    book_->excel().Reset();
    RunDialog(file, "Two", "1", "C", true);
    const SheetCells one = ReadWorkbook(file, "One", 1, 1, Rows, Columns);
    ExpectTableAt(doc_, one, 1, 1, false);
    const SheetCells two = ReadWorkbook(file, "Two", 1, 3, Rows, 2 + Columns);
    ExpectTableAt(doc_, two, 1, 3, false);
}

TEST_F(ExcelTransferTest, ASelectedBlockSendsOnlyItsCells) {
    const std::string file = Path("SEL.xls");
    Grid().SetSelection(3, 4, 4, 5);  // columns 3-4, rows 4-5 of the grid
    driver().OnModal(ExcelFormName, [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("chkSelection").enabled());
        EXPECT_TRUE(form.Get<ui::CheckBox>("chkSelection").value());
        form.Get<ui::TextBox>("txtFile").SetText(file);
        form.Get<ui::TextBox>("txtSheet").SetText("S");
        driver().Click(form.Get("btnOK"));
    });
    driver().ChooseMenu(*book_->main_form(), "cmdExcel");
    const SheetCells read = ReadWorkbook(file, "S", 1, 1, 3, 3);
    EXPECT_EQ(read.cells.at({1, 1}).value, doc_.Cell(3, 2).Text);
    EXPECT_EQ(read.cells.at({2, 2}).value, doc_.Cell(4, 3).Text);
    EXPECT_EQ(read.cells.at({1, 3}).value, "");
    EXPECT_EQ(read.cells.at({3, 1}).value, "");
}

TEST_F(ExcelTransferTest, TheDialogRefusesEachMissingOrInvalidEntryWithItsBox) {
    const struct {
        const char *file, *sheet, *row, *column, *message, *focus;
    } cases[] = {
        {"  ", "S", "1", "1", "Enter a file name.", "txtFile"},
        {"X.xls", " ", "1", "1", "Enter a sheet name.", "txtSheet"},
        {"X.xls", "S", "0", "1", "Invalid row number.", "txtRow"},
        {"X.xls", "S", "abc", "1", "Invalid row number.", "txtRow"},
        {"X.xls", "S", "1", "$", "Invalid column number.", "txtColumn"},
        {"X.xls", "S", "1", "-2", "Invalid column number.", "txtColumn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        driver().AnswerBox(platform::AnswerOk, c.message);
        RunDialog(c.file, c.sheet, c.row, c.column, true, [&](ui::Form& form) {
            EXPECT_TRUE(form.visible());
            ASSERT_NE(form.active_control(), nullptr);
            EXPECT_EQ(form.active_control()->name(), c.focus);
        });
        EXPECT_EQ(driver().boxes().back().title, ExcelTitle);
    }
    // Nothing was sent: no spreadsheet was even started.
    EXPECT_FALSE(fs::exists(Path("X.xls")));
    EXPECT_EQ(com::GetObject(ExcelProgId).number(), 429);
}

// A block that runs past the sheet's last row is refused before a cell is written, and an
// existing workbook is neither changed nor saved.
TEST_F(ExcelTransferTest, ATableTheSheetCannotHoldWritesAndSavesNothing) {
    const std::string file = Path("KEEP.xls");
    RunDialog(file, "S", "1", "1", true);
    com::GetObject(ExcelProgId).value.object()->Call("Quit");
    book_->excel().Reset();
    const std::string before = Bytes(file);
    RunDialog(file, "S", "1048570", "1", false, [](ui::Form& form) {
        // The transfer failed: the dialog stays for another try.
        EXPECT_TRUE(form.visible());
    });
    EXPECT_EQ(Bytes(file), before);
    // The open workbook was not saved and its sheet holds nothing down there.
    com::DispatchPtr app = com::GetObject(ExcelProgId).value.object();
    com::DispatchPtr sheet = app->Get("ActiveSheet").value.object();
    com::DispatchPtr cell =
        sheet->Get("Cells", {com::Variant::I4(1048570), com::Variant::I4(1)}).value.object();
    EXPECT_TRUE(cell->Get("Value").value.is_empty());
}

// An engine request into a workbook the request opened: after a failure the workbook goes
// again unsaved, so that a later request cannot save its half-written sheet.
TEST_F(ExcelTransferTest, AFailedRequestClosesTheWorkbookItOpenedUnsaved) {
    const std::string file = Path("REQ.xls");
    ExcelTransfer t;
    t.File = file;
    t.Sheet = "S";
    t.TextOnly = false;
    t.WindowMode = 2;
    t.CloseAfter = true;
    ASSERT_TRUE(book_->excel().TableToExcel(doc_, Grid(), t));
    com::DispatchPtr app = com::GetObject(ExcelProgId).value.object();
    EXPECT_EQ(app->Get("WindowState").value.int_value(), ExcelMinimized);
    EXPECT_EQ(app->Get("Workbooks").value.object()->Get("Count").value.int_value(), 0);
    const std::string before = Bytes(file);
    t.RowOffset = 1048570;
    EXPECT_FALSE(book_->excel().TableToExcel(doc_, Grid(), t));
    EXPECT_EQ(app->Get("Workbooks").value.object()->Get("Count").value.int_value(), 0);
    EXPECT_EQ(Bytes(file), before);
    const SheetCells read = ReadWorkbook(file, "S", 1, 1, Rows, Columns);
    ExpectTableAt(doc_, read, 1, 1, true);
}

// A user's own Excel is used and left running.
TEST_F(ExcelTransferTest, AUsersRunningExcelIsUsedAndStaysOpen) {
    com::DispatchPtr own = com::CreateObject(ExcelProgId).value.object();
    ASSERT_TRUE(own);
    RunDialog(Path("USER.xls"), "S", "1", "1", true);
    EXPECT_FALSE(book_->excel().started_here());
    book_->main_form()->Unload();
    EXPECT_TRUE(com::GetObject(ExcelProgId).ok());
    EXPECT_EQ(own->Get("Workbooks").value.object()->Get("Count").value.int_value(), 1);
}

}  // namespace
}  // namespace quorin::tables
