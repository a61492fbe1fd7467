// The host through late-bound calls, created by ProgID from a registry of the test's own: the
// running application found again, workbooks and sheets, cell values of every kind, formats,
// saves in each kind, refused kinds and names as error 1004, and the window's grid.
#include "invoke/excelhost/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "invoke/excelhost/sheet_files.h"
#include "platform/com/registry.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::excelhost {
namespace {

namespace fs = std::filesystem;
using com::Variant;
using com::VarType;

// Binary mode keeps the "\r\n" line ends that the tests compare. A file that cannot be opened
// gives an empty string, which fails any comparison with expected contents.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test works in a temporary folder that is also its current directory and holds its own class
// registry, so relative names in SaveAs and Open land there and tests share no files.
class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array and not a literal.
        char pattern[] = "/tmp/quorin-host-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Remembered before the move, since TearDown has to go back there.
        saved_cwd_ = fs::current_path();
        fs::current_path(folder_);
        // Has to be set before the registration below, which would otherwise not go to this test's
        // classes.ini.
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_EXCELHOST, false, &error), 0) << error;
        // Failures the driver notices on its own are turned into failures of the running test.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    void TearDown() override {
        // Each test ends with the host gone, as a user quitting it.
        com::CallResult running = com::GetObject(kHostProgId);
        if (running.ok()) running.value.object()->Call("Quit");
        // The process leaves the folder before the folder is deleted.
        fs::current_path(saved_cwd_);
        fs::remove_all(folder_);
        unsetenv("QUORIN_CLASSES");
    }

    // Unwraps a call that should have given an object. It uses EXPECT because ASSERT cannot be
    // used in a function that returns a value; a failed call is recorded and yields null, so a
    // test that goes on to use the result must not count on it.
    static com::DispatchPtr Object(const com::CallResult& r) {
        EXPECT_TRUE(r.ok()) << r.description;
        EXPECT_EQ(r.value.type(), VarType::Object);
        return r.ok() ? r.value.object() : nullptr;
    }
    // Goes through the ProgID, and so through the class registry that SetUp filled, rather than
    // constructing the host directly.
    com::DispatchPtr App() { return Object(com::CreateObject(kHostProgId)); }
    // Row comes first and both count from 1.
    static com::DispatchPtr Cell(const com::DispatchPtr& sheet, int row, int col) {
        return Object(sheet->Get("Cells", {Variant::I4(row), Variant::I4(col)}));
    }

    fs::path folder_, saved_cwd_;
    // As a member of the fixture it is built before SetUp and destroyed after TearDown, so it is
    // still there when the host quits.
    ui::UiDriver driver_;
};

// Error 429 is the answer while no host is running, checked here both before the first creation
// and after Quit.
TEST_F(HostTest, ARunningHostIsFoundAgainWithItsWorkbooksUntilItQuits) {
    EXPECT_EQ(com::GetObject(kHostProgId).number(), 429);
    com::DispatchPtr app = App();
    ASSERT_TRUE(app);
    com::DispatchPtr books = Object(app->Get("Workbooks"));
    ASSERT_TRUE(books->Call("Add").ok());
    com::DispatchPtr again = Object(com::GetObject(kHostProgId));
    // The same object and not a second host: the workbook added through app is counted through
    // again.
    EXPECT_EQ(again, app);
    EXPECT_EQ(Object(again->Get("Workbooks"))->Get("Count").value.int_value(), 1);
    EXPECT_EQ(Object(again->Get("ActiveWorkbook"))->Get("Name").value.text(), "Book1");
    EXPECT_EQ(Object(again->Get("ActiveWorkbook"))->Get("FileFormat").value.int_value(),
              FormatWorkbook);
    ASSERT_TRUE(app->Call("Quit").ok());
    // The test still holds references to the application here, so it is Quit, and not the last
    // release, that ends its being found.
    EXPECT_EQ(com::GetObject(kHostProgId).number(), 429);
}

TEST_F(HostTest, CellsHoldNumbersTextsDatesAndErrorValues) {
    com::DispatchPtr app = App();
    Object(app->Get("Workbooks"))->Call("Add");
    com::DispatchPtr sheet = Object(app->Get("ActiveSheet"));
    // Evaluate is the way a caller gets an error value to put in a cell; na.value is used as one
    // of the cases below.
    const com::CallResult na = app->Call("Evaluate", {Variant::Str("#N/A")});
    ASSERT_TRUE(na.ok());
    ASSERT_EQ(na.value.type(), VarType::Error);
    EXPECT_EQ(na.value.int_value(), com::ErrorNotAvailable);
    // A value put in a cell, the type it comes back as, and the text the grid shows for it. The
    // integer -3 comes back as R8, because cells keep numbers as reals.
    struct Case {
        Variant given;
        VarType type;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {Variant::R8(1234.5), VarType::R8, "1234.5"},
        {Variant::I4(-3), VarType::R8, "-3"},
        {Variant::Str("1990Q1"), VarType::Str, "1990Q1"},
        {Variant::Date(com::SerialOfDate(1990, 4, 1)), VarType::Date, "4/1/1990"},
        {na.value, VarType::Error, "#N/A"},
        {Variant(), VarType::Empty, ""},
    };
    // The window's grid shows what the cells hold.
    auto grid = []() -> ui::Spread& {
        // The form is looked up anew on each call, so no reference to the grid is kept between
        // steps.
        return ui::App().FindForm("frmWorkbook1")->Get<ui::Spread>("grdSheet", 0);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Case i goes to row 2, column i + 1, so the first stands in A2 and the sixth in F2.
        com::DispatchPtr cell = Cell(sheet, 2, static_cast<int>(i) + 1);
        ASSERT_TRUE(cell->Put("Value", cases[i].given).ok()) << i;
        const com::CallResult back = cell->Get("Value");
        EXPECT_EQ(back.value.type(), cases[i].type) << i;
        // GetText takes the column first and then the row, the reverse of Cells.
        EXPECT_EQ(grid().GetText(static_cast<int>(i) + 1, 2), cases[i].shown) << i;
    }
    // Cells outside the sheet, and values no cell holds, are refused.
    EXPECT_EQ(sheet->Get("Cells", {Variant::I4(0), Variant::I4(1)}).number(), 1004);
    // One past the last column, the smallest column number that has to be refused.
    EXPECT_EQ(sheet->Get("Cells", {Variant::I4(1), Variant::I4(kMaxSheetCols + 1)}).number(), 1004);
    // An error code that is not one of those a cell knows, unlike the #N/A value stored above.
    EXPECT_FALSE(Cell(sheet, 1, 1)->Put("Value", Variant::Error(12345)).ok());
}

TEST_F(HostTest, SheetsAreAddedNamedFoundAndRefuseBadNames) {
    com::DispatchPtr app = App();
    Object(app->Get("Workbooks"))->Call("Add");
    com::DispatchPtr sheets = Object(app->Get("Sheets"));
    // A new workbook starts with three sheets, which is why the one added next is called Sheet4.
    EXPECT_EQ(sheets->Get("Count").value.int_value(), 3);
    com::DispatchPtr added = Object(sheets->Call("Add"));
    EXPECT_EQ(added->Get("Name").value.text(), "Sheet4");
    EXPECT_EQ(Object(app->Get("ActiveSheet"))->Get("Name").value.text(), "Sheet4");
    ASSERT_TRUE(added->Put("Name", Variant::Str("Data")).ok());
    // Item takes a position counted from 1 or a name, and compares names without regard to case.
    EXPECT_EQ(Object(sheets->Call("Item", {Variant::I4(1)}))->Get("Name").value.text(), "Data");
    EXPECT_EQ(Object(sheets->Call("Item", {Variant::Str("DATA")}))->Get("Name").value.text(),
              "Data");
    // In turn: a name another sheet has, a name with a slash, an empty name, and one of 35
    // characters. The tab check below shows that the sheet is still called Data after these
    // refusals.
    for (const char* bad : {"Sheet2", "a/b", "", "a name longer than thirty-one chars"})
        EXPECT_EQ(added->Put("Name", Variant::Str(bad)).number(), 1004) << bad;
    ui::Form* form = ui::App().FindForm("frmWorkbook1");
    ASSERT_NE(form, nullptr);
    // The added sheet stands before the sheet that was active, so it becomes the first tab.
    const auto& tabs = form->Get<ui::TabStrip>("tabSheets").tabs;
    EXPECT_EQ(tabs, (std::vector<std::string>{"Data", "Sheet1", "Sheet2", "Sheet3"}));
}

TEST_F(HostTest, FormatsWidthsAndBordersReachTheSavedWorkbook) {
    com::DispatchPtr app = App();
    Object(app->Get("Workbooks"))->Call("Add");
    com::DispatchPtr sheet = Object(app->Get("ActiveSheet"));
    Cell(sheet, 1, 1)->Put("Value", Variant::Str("Title"));
    Cell(sheet, 1, 2)->Put("Value", Variant::R8(2.5));
    // Formats put on the range go to both of its cells; the checks read them back from B1, the
    // second one, to show that they reach beyond the first.
    com::DispatchPtr range = Object(sheet->Call("Range", {Variant::Str("A1:B1")}));
    com::DispatchPtr font = Object(range->Get("Font"));
    ASSERT_TRUE(font->Put("Bold", Variant::Bool(true)).ok());
    ASSERT_TRUE(font->Put("Name", Variant::Str("Courier New")).ok());
    ASSERT_TRUE(font->Put("Size", Variant::R8(14)).ok());
    ASSERT_TRUE(font->Put("Color", Variant::I4(0x0000ff)).ok());  // red, as blue-green-red
    // Colours are blue-green-red, so 0xffff00 is full blue and green with no red; the file is
    // expected to give it back as Rgb(0, 255, 255).
    ASSERT_TRUE(Object(range->Get("Interior"))->Put("Color", Variant::I4(0xffff00)).ok());
    ASSERT_TRUE(range->Put("HorizontalAlignment", Variant::I4(kAlignCenter)).ok());
    com::DispatchPtr bottom = Object(range->Get("Borders", {Variant::I4(kEdgeBottom)}));
    ASSERT_TRUE(bottom->Put("LineStyle", Variant::I4(kLineContinuous)).ok());
    ASSERT_TRUE(
        Object(sheet->Call("Columns", {Variant::I4(1)}))->Put("ColumnWidth", Variant::R8(25)).ok());
    ASSERT_TRUE(
        Object(sheet->Call("Rows", {Variant::I4(1)}))->Put("RowHeight", Variant::R8(20)).ok());
    EXPECT_EQ(Object(Cell(sheet, 1, 2)->Get("Font"))->Get("Bold").value.bool_value(), true);
    // A whole column takes its format through the grid's column style.
    ASSERT_TRUE(Object(Object(sheet->Call("Columns", {Variant::Str("C")}))->Get("Font"))
                    ->Put("Italic", Variant::Bool(true))
                    .ok());
    // Row 500 was never formatted itself, so the italic can only come from column C; column D
    // beside it stays upright.
    Cell(sheet, 500, 3)->Put("Value", Variant::R8(1));
    EXPECT_TRUE(Object(Cell(sheet, 500, 3)->Get("Font"))->Get("Italic").value.bool_value());
    EXPECT_FALSE(Object(Cell(sheet, 500, 4)->Get("Font"))->Get("Italic").value.bool_value());
    EXPECT_EQ(bottom->Get("LineStyle").value.int_value(), kLineContinuous);
    // The older side indexes name the same edges.
    com::DispatchPtr left =
        Object(Object(Cell(sheet, 2, 1)->Get("Borders"))->Call("Item", {Variant::I4(kSideLeft)}));
    ASSERT_TRUE(left->Put("LineStyle", Variant::I4(kLineDot)).ok());
    // Set through the side index and read through the edge index, so both have to reach the same
    // line.
    EXPECT_EQ(Object(Cell(sheet, 2, 1)->Get("Borders", {Variant::I4(kEdgeLeft)}))
                  ->Get("LineStyle")
                  .value.int_value(),
              kLineDot);
    // Drawing the left edge must leave the other three sides of the cell without a line.
    for (const int side : {kSideRight, kSideTop, kSideBottom})
        EXPECT_EQ(Object(Cell(sheet, 2, 1)->Get("Borders", {Variant::I4(side)}))
                      ->Get("LineStyle")
                      .value.int_value(),
                  kLineNone);
    // A1 has a bottom line only, so its top edge still reads as none.
    EXPECT_EQ(Object(Cell(sheet, 1, 1)->Get("Borders", {Variant::I4(kEdgeTop)}))
                  ->Get("LineStyle")
                  .value.int_value(),
              kLineNone);
    const std::string path = (folder_ / "styled.xls").string();
    ASSERT_TRUE(sheet->Call("SaveAs", {Variant::Str(path)}).ok());
    com::DispatchPtr book = Object(app->Get("ActiveWorkbook"));
    EXPECT_EQ(book->Get("FullName").value.text(), path);
    EXPECT_EQ(book->Get("Name").value.text(), "styled.xls");
    WorkbookImage back;
    int format = 0;
    // The file is read directly and not through the host, so the checks below see what was saved
    // and not what the host still has in memory.
    ASSERT_TRUE(ReadWorkbookFile(path, back, format).ok());
    // Cells are keyed by row and then column, so {1, 2} is B1. The lookup would create an empty
    // cell if B1 were absent, and the font check that follows then stops the test before the font
    // is dereferenced.
    const ui::SpreadStyle& style = back.sheets[0].cells[{1, 2}].style;
    ASSERT_TRUE(style.font.has_value());
    EXPECT_EQ(style.font->name, "Courier New");
    EXPECT_TRUE(style.font->bold);
    EXPECT_DOUBLE_EQ(style.font->size, 14);
    EXPECT_EQ(style.fore_color, ui::Rgb(255, 0, 0));
    EXPECT_EQ(style.back_color, ui::Rgb(0, 255, 255));
    // 2 is centred, in the numbering the spread styles use.
    EXPECT_EQ(style.h_align, 2);
    // The sides are bits, and 8 alone is the bottom edge.
    EXPECT_EQ(style.border_sides, 8);
    // The library that writes the file adds cell padding to a column width: 25 is stored as about
    // 25.71, which the tolerance of 0.75 allows for.
    EXPECT_NEAR(back.sheets[0].col_widths[1], 25, 0.75);
    EXPECT_DOUBLE_EQ(back.sheets[0].row_heights[1], 20);
}

TEST_F(HostTest, SavesTakeTheKindOfTheirFormatAndRefusedKindsKeepTheOldFile) {
    com::DispatchPtr app = App();
    Object(app->Get("Workbooks"))->Call("Add");
    com::DispatchPtr sheet = Object(app->Get("ActiveSheet"));
    Cell(sheet, 1, 1)->Put("Value", Variant::Str("A"));
    Cell(sheet, 1, 2)->Put("Value", Variant::R8(1.5));
    // SaveAs with a format changes the kind of the open workbook too, as the FileFormat check
    // after the second save shows.
    ASSERT_TRUE(sheet->Call("SaveAs", {Variant::Str("out.csv"), Variant::I4(FormatCsv)}).ok());
    EXPECT_EQ(Slurp(folder_ / "out.csv"), "A,1.5\r\n");
    ASSERT_TRUE(sheet->Call("SaveAs", {Variant::Str("out.txt"), Variant::I4(FormatText)}).ok());
    EXPECT_EQ(Slurp(folder_ / "out.txt"), "A\t1.5\r\n");
    com::DispatchPtr book = Object(app->Get("ActiveWorkbook"));
    EXPECT_EQ(book->Get("FileFormat").value.int_value(), FormatText);
    // Save writes the kind it was last saved in.
    Cell(sheet, 2, 1)->Put("Value", Variant::Str("B"));
    ASSERT_TRUE(book->Call("Save").ok());
    // B2 is empty, yet its tab is written: rows are filled out to the sheet's two used columns.
    EXPECT_EQ(Slurp(folder_ / "out.txt"), "A\t1.5\r\nB\t\r\n");
    // '\\' separates folders as '/' does; a drive letter names no folder.
    fs::create_directory(folder_ / "sub");
    ASSERT_TRUE(sheet->Call("SaveAs", {Variant::Str("sub\\in.csv"), Variant::I4(FormatCsv)}).ok());
    EXPECT_TRUE(fs::exists(folder_ / "sub" / "in.csv"));
    // No format is given here, so the refusal comes from the name alone.
    EXPECT_EQ(sheet->Call("SaveAs", {Variant::Str("C:\\x.xls")}).number(), 1004);
    ASSERT_TRUE(sheet->Call("SaveAs", {Variant::Str("out.txt"), Variant::I4(FormatText)}).ok());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first refused save.
    std::ofstream(folder_ / "old.wk1") << "old";
    for (int lotus :
         {FormatLotusWks, FormatLotusWk1, FormatLotusWk3, FormatLotusWk4, FormatQuattroWq1}) {
        const com::CallResult refused =
            sheet->Call("SaveAs", {Variant::Str("old.wk1"), Variant::I4(lotus)});
        EXPECT_EQ(refused.number(), 1004) << lotus;
        EXPECT_FALSE(refused.description.empty());
    }
    // The old text is still there after five refused saves to the same name.
    EXPECT_EQ(Slurp(folder_ / "old.wk1"), "old");
    // A closed workbook is gone from the list; its objects refuse.
    ASSERT_TRUE(book->Call("Close", {Variant::Bool(false)}).ok());
    EXPECT_EQ(Object(app->Get("Workbooks"))->Get("Count").value.int_value(), 0);
    // The test still holds the sheet object, so a call on it has to answer with an error rather
    // than reach into the closed workbook.
    EXPECT_EQ(sheet->Get("Cells", {Variant::I4(1), Variant::I4(1)}).number(), 1004);
}

TEST_F(HostTest, OpenReadsEachKindAndRefusesWhatItCannotRead) {
    com::DispatchPtr app = App();
    com::DispatchPtr books = Object(app->Get("Workbooks"));
    std::ofstream(folder_ / "in.csv") << "GDP,1,2\r\nCPI,3,#N/A\r\n";
    com::DispatchPtr book =
        Object(books->Call("Open", {Variant::Str((folder_ / "in.csv").string())}));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Get("FileFormat").value.int_value(), FormatCsv);
    EXPECT_EQ(book->Get("Name").value.text(), "in.csv");
    com::DispatchPtr sheet = Object(app->Get("ActiveSheet"));
    // A text file has no sheet names, so its one sheet is named after the file without the
    // extension.
    EXPECT_EQ(sheet->Get("Name").value.text(), "in");
    EXPECT_EQ(Cell(sheet, 2, 2)->Get("Value").value.real_value(), 3);
    // The text #N/A in the file becomes an error value, just as 3 became a number.
    EXPECT_EQ(Cell(sheet, 2, 3)->Get("Value").value.type(), VarType::Error);
    std::ofstream(folder_ / "bad.xls") << "not a workbook";
    // One name exists but holds no workbook and the other does not exist; both give the same error
    // number.
    for (const char* name : {"bad.xls", "missing.xls"}) {
        const com::CallResult refused = books->Call("Open", {Variant::Str(name)});
        EXPECT_EQ(refused.number(), 1004) << name;
    }
    // Only in.csv is counted: a refused Open leaves no half-made workbook in the list.
    EXPECT_EQ(books->Get("Count").value.int_value(), 1);
}

TEST_F(HostTest, TheWindowShowsWhenVisibleAndMinimisesWhenAsked) {
    com::DispatchPtr app = App();
    Object(app->Get("Workbooks"))->Call("Add");
    ui::Form* form = ui::App().FindForm("frmWorkbook1");
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->visible());
    // The state is set while the window is still hidden and has to hold when Visible shows it.
    ASSERT_TRUE(app->Put("WindowState", Variant::I4(-4140)).ok());
    ASSERT_TRUE(app->Put("Visible", Variant::Bool(true)).ok());
    EXPECT_TRUE(form->visible());
    EXPECT_EQ(form->window_state(), ui::WindowMinimized);
    ASSERT_TRUE(app->Put("WindowState", Variant::I4(-4143)).ok());
    EXPECT_EQ(form->window_state(), ui::WindowNormal);
    // A number that is no window state is refused.
    EXPECT_EQ(app->Put("WindowState", Variant::I4(7)).number(), 1004);
    EXPECT_EQ(form->caption, "Book1");
}

}  // namespace
}  // namespace quorin::excelhost
