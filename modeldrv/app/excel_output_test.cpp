// The model driver's Excel dialog headless over a display grid, on the spreadsheet host of a
// registry of the test's own: a selected block into a new workbook saved under a name and read
// back by openpyxl, the whole grid into a new unsaved workbook, a new sheet in an open
// workbook, a refused save, and the spreadsheet quit at the program's end.
#include "modeldrv/app/excel_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "modeldrv/app/driver_window.h"
#include "modeldrv/core/driver_test_util.h"
#include "platform/com/registry.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {
namespace {

namespace fs = std::filesystem;
using com::Variant;

// The texts of a block of a saved workbook's sheet, as openpyxl reads them.
std::map<std::pair<int, int>, std::string> SheetTexts(const std::string& path,
                                                      const std::string& sheet, int rows,
                                                      int cols) {
    // The arguments after the sheet name are the first row and column, 1 1, and the last ones
    // wanted.
    const std::string command = std::string(QUORIN_PYTHON) + " " + QUORIN_SOURCE_DIR +
                                "/tests/tables/workbook_cells.py '" + path + "' '" + sheet +
                                "' 1 1 " + std::to_string(rows) + " " + std::to_string(cols);
    std::map<std::pair<int, int>, std::string> texts;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return texts;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        int r = 0, c = 0;
        char value[512] = {};
        // An empty cell makes the last conversion fail, so sscanf returns 2 instead of 3;
        // accepting 2 records it as an empty text, and texts.at() finds it. The width 511 leaves
        // room for the terminator in value. Lines of another form are skipped.
        if (std::sscanf(line, "C|%d|%d|%511[^|]", &r, &c, value) >= 2) texts[{r, c}] = value;
    }
    // A reader that fails would otherwise look like a sheet without cells, so its exit status is
    // checked and the command shown.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return texts;
}

// Gives each test its own working folder, class registry, driver window and filled grid. Tests
// script the modal dialog through driver_ first and then open it with ShowExcelDialog.
class ExcelOutputTest : public testing::SettingsFolderTest {
  protected:
    void SetUp() override {
        SettingsFolderTest::SetUp();
        // The base SetUp has to run first, since folder_ is used from here on. Working inside
        // "work" means a file saved under a bare name would land there, where a test can notice
        // it.
        ASSERT_EQ(::chdir((folder_ / "work").c_str()), 0);
        // Must be set before the library is registered, so that the registration goes to the
        // test's own file.
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_EXCELHOST, false, &error), 0) << error;
        driver_ = std::make_unique<ui::UiDriver>();
        // Problems the driver reports become test failures instead of passing unnoticed.
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        window_ = std::make_unique<DriverWindow>(engine_, settings_);
        window_->RegisterForms();
        // A display grid: series across, periods down, headings in row and column 0.
        ui::Form& form = ui::App().NewForm("frmGridHolder");
        grid_ = &form.Add<ui::Spread>(ui::ControlKind::Spread, "MyTable", -1, nullptr);
        grid_->SetMaxCols(3);
        grid_->SetMaxRows(4);
        const char* names[] = {"C", "I", "DIFF(C)"};
        for (int c = 1; c <= 3; ++c)
            grid_->SetText(c, 0, names[c - 1]);
        for (int r = 1; r <= 4; ++r) {
            grid_->SetText(0, r, std::to_string(1920 + r));
            // Each value tells its place: row 2, column 1 holds "21.5" and row 4, column 3 holds
            // "43.5". A cell copied to the wrong spot therefore shows up by its text.
            for (int c = 1; c <= 3; ++c)
                grid_->SetText(c, r, std::to_string(r * 10 + c) + ".5");
        }
        grid_->SetText(2, 3, "");  // an empty cell leaves the sheet's cell alone
    }
    void TearDown() override {
        // Quits whatever instance a test left running, so the next one starts without a
        // spreadsheet; the first test depends on that for its "(none)" list. It happens before the
        // registry variable is removed.
        com::CallResult running = com::GetObject("Excel.Application");
        if (running.ok()) running.value.object()->Call("Quit");
        ui::App().UnloadAll();
        ui::App().Reset();
        window_.reset();
        driver_.reset();
        unsetenv("QUORIN_CLASSES");
        SettingsFolderTest::TearDown();
    }
    // The dialog as the user fills it; `check` looks at it after OK.
    void Send(const std::string& file, bool create, const std::string& row, const std::string& col,
              const std::function<void(ui::Form&)>& check = nullptr) {
        // The script is registered before the dialog opens, because the modal ShowExcelDialog call
        // returns only once the dialog is closed.
        driver_->OnModal(ExcelFormName, [&](ui::Form& form) {
            // An empty name leaves the box with what Load put there, "(none)" when no workbook is
            // open.
            if (!file.empty()) form.Get<ui::TextBox>("txtFile").SetText(file);
            form.Get<ui::CheckBox>("chkCreate").SetValue(create);
            form.Get<ui::TextBox>("txtRow").SetText(row);
            form.Get<ui::TextBox>("txtCol").SetText(col);
            driver_->Click(form.Get("cmdOK"));
            if (check) check(form);
            // After a failed OK the dialog is still up and has to be cancelled, or the modal call
            // would not end. After a success it is already unloaded and this is skipped.
            if (form.loaded() && form.visible()) driver_->Click(form.Get("cmdCancel"));
        });
        window_->ShowExcelDialog(*grid_);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed call
    // is recorded with its description and gives a null pointer.
    static com::DispatchPtr Object(const com::CallResult& r) {
        EXPECT_TRUE(r.ok()) << r.description;
        return r.ok() ? r.value.object() : nullptr;
    }

    testing::ScriptedEngine engine_;
    std::unique_ptr<ui::UiDriver> driver_;
    std::unique_ptr<DriverWindow> window_;
    // Not owned here: the control belongs to the frmGridHolder form made in SetUp.
    ui::Spread* grid_ = nullptr;
};

TEST_F(ExcelOutputTest, ASelectedBlockGoesIntoANewWorkbookSavedUnderItsName) {
    const std::string file = (folder_ / "work" / "OUT.xls").string();
    grid_->SetSelection(1, 2, 2, 3);  // columns 1-2, rows 2-3
    driver_->OnModal(ExcelFormName, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Data to Excel");
        // No spreadsheet runs: the list offers none, and the file box shows it.
        auto& books = form.Get<ui::ComboBox>("cmbWorkbooks");
        ASSERT_EQ(books.list_count(), 1);
        EXPECT_EQ(books.List(0), "(none)");
        EXPECT_EQ(form.Get<ui::TextBox>("txtFile").text(), "(none)");
        EXPECT_TRUE(form.Get<ui::OptionButton>("optNormal").value());
        form.Get<ui::TextBox>("txtFile").SetText(file);
        form.Get<ui::CheckBox>("chkCreate").SetValue(true);
        form.Get<ui::TextBox>("txtRow").SetText("3");
        form.Get<ui::TextBox>("txtCol").SetText("2");
        // The answer has to be queued before the click, since the completion box appears while the
        // OK handler is still running.
        driver_->AnswerBox(platform::AnswerOk, "QUORIN Tables to Excel completed.");
        driver_->Click(form.Get("cmdOK"));
        EXPECT_FALSE(form.loaded());
    });
    window_->ShowExcelDialog(*grid_);
    ASSERT_TRUE(fs::exists(file));
    // The name of the added sheet is chosen by the spreadsheet, so it is asked from the instance,
    // which goes on running after the dialog closes.
    const std::string sheet =
        Object(Object(com::GetObject("Excel.Application"))->Get("ActiveSheet"))
            ->Get("Name")
            .value.text();
    // Reads one row and one column beyond the block, so the checks below can also show that
    // nothing was written around it.
    const auto texts = SheetTexts(file, sheet, 5, 4);
    // The block's first cell, grid column 1 and row 2, lands on the start cell at row 3, column 2;
    // the other cells keep their distance from it.
    EXPECT_EQ(texts.at({3, 2}), "21.5");
    EXPECT_EQ(texts.at({3, 3}), "22.5");
    EXPECT_EQ(texts.at({4, 2}), "31.5");
    EXPECT_EQ(texts.at({4, 3}), "");  // the empty grid cell
    EXPECT_EQ(texts.at({2, 2}), "");
    EXPECT_EQ(texts.at({5, 2}), "");
    EXPECT_EQ(texts.at({3, 4}), "");
    // The program's end quits the spreadsheet it started.
    EXPECT_TRUE(window_->excel_output().started_here());
    window_->excel_output().ReleaseExcel();
    // The same 429 that makes StartExcel create an instance, so the spreadsheet is really gone.
    EXPECT_EQ(com::GetObject("Excel.Application").number(), 429);
}

TEST_F(ExcelOutputTest, WithoutANameTheWholeGridGoesIntoANewWorkbookUnsaved) {
    driver_->AnswerBox(platform::AnswerOk, "completed");
    // The file box keeps "(none)", which the OK handler treats as no name; the grid then goes to a
    // new workbook and SaveExcelSheet is not called.
    Send("", false, "1", "1");
    com::DispatchPtr app = Object(com::GetObject("Excel.Application"));
    com::DispatchPtr sheet = Object(app->Get("ActiveSheet"));
    auto text = [&](int row, int col) {
        return Object(sheet->Get("Cells", {Variant::I4(row), Variant::I4(col)}))
            ->Get("Value")
            .value.text();
    };
    // Headings included: the period column lands in column 1, the names in row 1.
    EXPECT_EQ(text(1, 2), "C");
    // Grid indices start at 0 and sheet cells at 1, so grid column 0, row 1 appears at row 2,
    // column 1, and the last value, grid column 3, row 4, at row 5, column 4.
    EXPECT_EQ(text(2, 1), "1921");
    EXPECT_EQ(text(5, 4), "43.5");
    EXPECT_TRUE(Object(sheet->Get("Cells", {Variant::I4(6), Variant::I4(1)}))
                    ->Get("Value")
                    .value.is_empty());
    // One new workbook with its added sheet active; nothing was saved.
    EXPECT_EQ(Object(app->Get("Workbooks"))->Get("Count").value.int_value(), 1);
    EXPECT_EQ(Object(app->Get("ActiveWorkbook"))->Get("FullName").value.text(), "Book1");
    EXPECT_TRUE(fs::is_empty(folder_ / "work"));
}

TEST_F(ExcelOutputTest, AnOpenWorkbookGetsANewSheetEvenWithCreateTicked) {
    // The test starts the spreadsheet itself, standing for the user. StartExcel then finds it
    // running and started_here stays false.
    com::DispatchPtr app = Object(com::CreateObject("Excel.Application"));
    com::DispatchPtr books = Object(app->Get("Workbooks"));
    ASSERT_TRUE(books->Call("Add").ok());
    const std::string file = (folder_ / "work" / "Open.xls").string();
    // Saving gives the workbook a full path as its name, which the dialog lists and compares with
    // the file box.
    ASSERT_TRUE(Object(app->Get("ActiveSheet"))->Call("SaveAs", {Variant::Str(file)}).ok());
    const int sheets = Object(app->Get("Worksheets"))->Get("Count").value.int_value();
    driver_->OnModal(ExcelFormName, [&](ui::Form& form) {
        // The running spreadsheet's workbooks are offered.
        auto& list = form.Get<ui::ComboBox>("cmbWorkbooks");
        ASSERT_EQ(list.list_count(), 1);
        EXPECT_EQ(list.List(0), file);
        // The different case checks that names are matched without regard to it. Without a match
        // the ticked Create would make a second workbook, and the count of 1 below would fail.
        form.Get<ui::TextBox>("txtFile").SetText((folder_ / "work" / "OPEN.XLS").string());
        form.Get<ui::CheckBox>("chkCreate").SetValue(true);
        driver_->AnswerBox(platform::AnswerOk, "completed");
        driver_->Click(form.Get("cmdOK"));
    });
    window_->ShowExcelDialog(*grid_);
    EXPECT_EQ(books->Get("Count").value.int_value(), 1);
    // Exactly one sheet is added, and in the workbook that was already open.
    EXPECT_EQ(Object(app->Get("Worksheets"))->Get("Count").value.int_value(), sheets + 1);
    // A user's own spreadsheet only comes forward at the end.
    EXPECT_FALSE(window_->excel_output().started_here());
    window_->excel_output().ReleaseExcel();
    EXPECT_TRUE(com::GetObject("Excel.Application").ok());
}

TEST_F(ExcelOutputTest, ARefusedSaveOrOpenKeepsTheDialogWithItsMessage) {
    // Here the new workbook and the copy succeed and only the last step, saving into a folder that
    // does not exist, is refused. That is enough for the dialog to stay.
    driver_->AnswerBox(platform::AnswerOk, "Excel File Save As failed.");
    Send((folder_ / "missing" / "X.xls").string(), true, "1", "1",
         [](ui::Form& form) { EXPECT_TRUE(form.loaded()); });
    driver_->AnswerBox(platform::AnswerOk, "Excel File Open failed");
    // With Create unticked the name is neither open nor to be created, so the handler takes the
    // OpenWorkbookSheet path and its message.
    Send((folder_ / "missing" / "Y.xls").string(), false, "1", "1",
         [](ui::Form& form) { EXPECT_TRUE(form.loaded()); });
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(ExcelOutputTest, GridCellAccessKeepsTheSelectedBlock) {
    grid_->SetSelection(1, 1, 2, 2);
    std::string text;
    // Reads a cell outside the block on purpose; the selection is compared further down, after a
    // write as well.
    EXPECT_TRUE(GetCellText(*grid_, 3, 4, text));
    EXPECT_EQ(text, "43.5");
    // Column 2, row 3 was emptied in SetUp, so the result is false although the cell exists.
    EXPECT_FALSE(GetCellText(*grid_, 2, 3, text));
    SetCellText(*grid_, 2, 3, "x");
    EXPECT_EQ(grid_->GetText(2, 3), "x");
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    GetSpreadSelection(*grid_, c1, r1, c2, r2);
    EXPECT_EQ((std::array<int, 4>{c1, r1, c2, r2}), (std::array<int, 4>{1, 1, 2, 2}));
    grid_->SetSelection(3, 3, 3, 3);  // one cell is no block: the first cell twice
    GetSpreadSelection(*grid_, c1, r1, c2, r2);
    EXPECT_EQ((std::array<int, 4>{c1, r1, c2, r2}), (std::array<int, 4>{3, 3, 3, 3}));
    int used_col = 0, used_row = 0;
    FindUsedExtent(*grid_, 0, 0, 3, 4, used_col, used_row);
    EXPECT_EQ(used_col, 3);
    EXPECT_EQ(used_row, 4);
    // The smaller rectangle shows the limits at work: texts in column 3 and in rows 3 and 4 are
    // left out, so the extent stops at 2, 2.
    FindUsedExtent(*grid_, 0, 0, 2, 2, used_col, used_row);
    EXPECT_EQ(used_col, 2);
    EXPECT_EQ(used_row, 2);
}

}  // namespace
}  // namespace quorin::modeldrv
