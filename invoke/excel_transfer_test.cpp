// EXCELEXPORT and EXCELIMPORT on the real engine: procedures suspend with the client command
// object's words, the answers go through the invoke dispatcher, the spreadsheet host (its own
// server library) keeps the workbooks; the files are read back by the host's own reader.
#include "invoke/excel_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "invoke/engine_queries.h"
#include "invoke/excelhost/sheet_files.h"
#include "invoke/invoke_dispatcher.h"
#include "invoke/shared_routines.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace quorin::invoke {
namespace {

namespace fs = std::filesystem;
using excelhost::CellValue;

// The extension is matched whatever its case (a.DIF), and only the part after the last dot counts:
// a.b.data is looked up as "data". An unknown extension, an empty one (out.) and none at all (out)
// give the same number as .xls. Only the csv, DIF and txt names lose their date cells.
TEST(ExcelFileFormat, TheExtensionChoosesTheKindAndWhetherDatesStayDates) {
    struct Case {
        const char* file;
        int format;
        bool dates;
    };
    const std::vector<Case> cases = {
        {"a.csv", 6, false},    {"a.DIF", 9, false},    {"a.slk", 2, true},
        {"a.txt", 20, false},   {"a.wk1", 5, true},     {"a.wk3", 32, true},
        {"a.wk4", 38, true},    {"a.wks", 4, true},     {"a.wq1", 34, true},
        {"a.xls", -4143, true}, {"a.xlw", -4143, true}, {"a.b.data", -4143, true},
        {"out", -4143, true},   {"out.", -4143, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExcelFileFormat(c.file), c.format) << c.file;
        EXPECT_EQ(KeepsDateCells(c.file), c.dates) << c.file;
    }
    // An apostrophe inside the text would end the quoted string early, so it goes out as a blank.
    // With empty text the quotes are left out too, and the flag alone chooses between the two
    // words.
    EXPECT_EQ(ResumeAnswer(true, "it's done"), "Resume 'it s done';");
    EXPECT_EQ(ResumeAnswer(false, ""), "Resume Error;");
}

// Each test gets a local engine session with three quarterly series, and both server libraries
// registered under the test's own folder. Commands go in through Run or Invoke. Results are then
// checked on two sides: in files read from disk by Sheet and in the engine's banks by Values.
class ExcelTransferTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // QUORIN_CLASSES has to be set before the two libraries register, so that their entries go
        // with this test's classes.ini.
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_ZOLT32E, false, &error), 0) << error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_EXCELHOST, false, &error), 0) << error;
        // A failure inside the form driver happens while a dialog is up, away from the test's own
        // checks; the sink turns it into a failure of the running test.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        // The token stands for the session wherever a handle is passed as a 32-bit number: in
        // SuspendInvoke and in the query helpers. It stays 0 if an assertion above ends SetUp
        // early, which is what TearDown tests for.
        token_ = com::HandleOf<SrvHandle*>(&a_);
        Run("SET FREQ Q;");
        // Four quarters, to match the four values of each series below and the count of 4 that
        // Values asks for. Changing the period means changing these together.
        Run("SET PERIOD 90Q1 90Q4;");
        ASSERT_TRUE(
            StoreSeriesValues(token_, "GDP", "Gross product", "", {100, 101.5, 103.25, 104}));
        // CPI carries a missing second quarter to exercise the not-available cell, and UNE an
        // empty label to exercise the blank label cell.
        ASSERT_TRUE(StoreSeriesValues(token_, "CPI", "Prices", "", {1.5, kMissingValue, 2, 2.25}));
        ASSERT_TRUE(StoreSeriesValues(token_, "UNE", "", "", {5, 6, 7, 8}));
    }
    // GetObject only reaches a host that is already running, so a test that never used one does
    // not start it here. Quitting it keeps open workbooks from reaching the next test. The token
    // is released before the base class takes the session down.
    void TearDown() override {
        com::CallResult running = com::GetObject(kExcelProgId);
        if (running.ok()) running.value.object()->Call("Quit");
        if (token_ != 0) com::ReleaseHandle(token_);
        fixture::SrvLinkTest::TearDown();
        unsetenv("QUORIN_CLASSES");
    }

    // A client's execute loop; the invoke answers are kept in `answers_`.
    std::string Run(const std::string& command) {
        // Each turn sends one text and looks at the mode that comes back. Mode 255 means the
        // procedure is suspended with a request: the request goes to the invoke object and its
        // answer becomes the next text sent. Mode 1 is answered with ABORT, and any other mode
        // ends the loop. The limit of 20 turns stops a test that would otherwise go round for
        // ever.
        std::string output, send = command;
        for (int turns = 0; turns < 20; ++turns) {
            const fixture::execute_result r = fixture::Execute(&a_, send.c_str());
            EXPECT_EQ(r.result, 0);
            output += r.output;
            if (r.mode == 1) {
                send = "ABORT";
                continue;
            }
            if (r.mode != 255) return output;
            com::CallResult invoker = com::CreateObject(kInvokeProgId);
            if (!invoker.ok()) return output;
            const com::CallResult answer = invoker.value.object()->Call(
                "SuspendInvoke", {com::Variant::Str(r.request), com::Variant::I4(token_)});
            // A failed call still has to resume the suspended procedure, so a bare RESUME; is
            // sent. It is recorded as well, and a test comparing answers then sees it instead of
            // the expected text.
            send = answer.ok() ? answer.value.text() : "RESUME;";
            answers_.push_back(send);
        }
        ADD_FAILURE() << "the engine kept asking";
        return output;
    }
    // The answer of one client command run from a procedure.
    std::string Invoke(const std::string& words) {
        // The answers are cleared first so that back() can only be from this command. The first
        // Run defines the procedure and the second executes it, which is when it suspends. The
        // words sit between apostrophes in the SUSPEND statement, so a value with blanks in it
        // must use double quotes.
        answers_.clear();
        Run("PROCEDURE XFER; SUSPEND INVOKE 'QuorinClient.Quorin " + words + "'; END;");
        Run("XFER;");
        return answers_.empty() ? "(no answer)" : answers_.back();
    }
    // Reads the saved file and not the workbook the host may still have open, so a passing check
    // shows that the export really saved. After a failed read or for an index past the last sheet
    // it returns an empty image, and the caller's comparisons fail without reading out of range.
    excelhost::SheetImage Sheet(const std::string& file, std::size_t index = 0) {
        excelhost::WorkbookImage book;
        int format = 0;
        const excelhost::FileOutcome read =
            excelhost::ReadWorkbookFile((folder_ / file).string(), book, format);
        EXPECT_TRUE(read.ok()) << file << ": " << read.error;
        return index < book.sheets.size() ? book.sheets[index] : excelhost::SheetImage{};
    }
    // Asks for four periods of the session's current period, so it only fits while SET PERIOD
    // covers the four quarters from SetUp.
    std::vector<double> Values(const std::string& series) {
        std::vector<double> values;
        EXPECT_TRUE(QueryComputeValues(token_, series, 4, values)) << series;
        return values;
    }

    ui::UiDriver driver_;
    std::int32_t token_ = 0;
    std::vector<std::string> answers_;
};

double Date(int y, int m, int d) {
    return com::SerialOfDate(y, m, d);
}

// With dates, names and labels on, three series over four quarters fill rows 1 to 4 and columns 1
// to 6: names in column 1, quarters in columns 2 to 5, labels in column 6. Each quarter is dated
// by its first day, so the fourth is October 1.
TEST_F(ExcelTransferTest, SeriesGoOutAcrossAndComeBackUnderOtherNames) {
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=\"gdp, cpi,une\" ExcelFile=out.xls"),
              "Resume 'Excel export completed to out.xls';");
    excelhost::SheetImage s = Sheet("out.xls");
    EXPECT_EQ(s.name, "Sheet1");
    // The index operator adds an empty cell where there is none, so a cell that was never written
    // and a blank one compare alike. The image is a local copy, and the file is not touched.
    auto at = [&s](int r, int c) { return s.cells[{r, c}].value; };
    EXPECT_EQ(at(1, 1), CellValue::Text("NAME"));
    EXPECT_EQ(at(1, 2), CellValue::Date(Date(1990, 1, 1)));
    EXPECT_EQ(at(1, 5), CellValue::Date(Date(1990, 10, 1)));
    EXPECT_EQ(at(1, 6), CellValue::Text("LABEL"));
    EXPECT_EQ(at(2, 1), CellValue::Text("GDP"));
    EXPECT_EQ(at(3, 1), CellValue::Text("CPI"));
    EXPECT_EQ(at(2, 4), CellValue::Number(103.25));
    EXPECT_EQ(at(3, 3), CellValue::Error(com::ErrorNotAvailable));
    EXPECT_EQ(at(2, 6), CellValue::Text("Gross product"));
    EXPECT_EQ(at(4, 6), CellValue());  // UNE has no label

    // Row 2, column 2 is the first value, past the date row and the name column. The labels are
    // taken from the column after the last quarter: 2 + 4 = 6.
    EXPECT_EQ(Invoke("Command=EXCELIMPORT QuorinSeries=\"G2,C2,U2\" ExcelFile=out.xls ExcelRow=2 "
                     "ExcelCol=2 ExcelLabels=Yes"),
              "Resume 'Excel import completed from out.xls';");
    EXPECT_EQ(Values("G2"), Values("GDP"));
    // This covers the missing quarter too: it left as a not-available error cell and has to return
    // as the engine's missing value.
    EXPECT_EQ(Values("C2"), Values("CPI"));
    EXPECT_EQ(Values("U2"), Values("UNE"));
    EXPECT_EQ(SeriesLabel(token_, "G2"), "Gross product");
    // The names read from the sheet itself.
    for (const char* name : {"GDP", "CPI", "UNE"})
        Run(std::string("DELETE ") + name + ";");
    // A number in QuorinSeries is a count, so three names are read from the sheet, in rows 2 to 4.
    // ExcelCol is now the name column, 1, and the values start one column to its right. The series
    // were deleted first, so values found under these names can only have come from the sheet.
    EXPECT_EQ(Invoke("Command=EXCELIMPORT QuorinSeries=3 ExcelFile=out.xls ExcelRow=2 ExcelCol=1"),
              "Resume 'Excel import completed from out.xls';");
    EXPECT_EQ(Values("GDP"), Values("G2"));
    EXPECT_EQ(Values("UNE"), Values("U2"));
}

TEST_F(ExcelTransferTest, DownTheSheetIntoAnOpenWorkbookEndsWithSave) {
    // The workbook is open in the host: a name without a dot finds out.xls and the export
    // ends with Save in the kind the workbook already has.
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=gdp,une ExcelFile=out.xls ExcelSheet=Data "
                     "QuorinCommand=Yes ExcelLabels=No"),
              "Resume 'Excel export completed to out.xls';");
    com::DispatchPtr host = com::CreateObject(kExcelProgId).value.object();
    ASSERT_TRUE(
        host->Get("Workbooks").value.object()->Call("Open", {com::Variant::Str("out.xls")}).ok());
    // The answer repeats the name as the request gave it, "out", although the file written is
    // out.xls. Down the sheet, the start cell (2,3) holds the corner title, the name stands beside
    // it, the quarters take rows 3 to 6 and the label row 7. The periods are texts such as 1990Q1
    // here, not date cells.
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=cpi ExcelFile=out ExcelSheet=Down "
                     "ExcelAcross=No ExcelRow=2 ExcelCol=3 ExcelFormat=No"),
              "Resume 'Excel export completed to out';");
    EXPECT_FALSE(fs::exists(folder_ / "out"));
    // The added sheet comes first in the book, which moves Data to index 1.
    excelhost::SheetImage down = Sheet("out.xls", 0);
    ASSERT_EQ(down.name, "Down");
    auto at = [&down](int r, int c) { return down.cells[{r, c}].value; };
    EXPECT_EQ(at(2, 3), CellValue::Text("DATE"));
    EXPECT_EQ(at(2, 4), CellValue::Text("CPI"));
    EXPECT_EQ(at(3, 3), CellValue::Text("1990Q1"));
    EXPECT_EQ(at(6, 3), CellValue::Text("1990Q4"));
    EXPECT_EQ(at(3, 4), CellValue::Number(1.5));
    EXPECT_EQ(at(4, 4), CellValue::Error(com::ErrorNotAvailable));
    EXPECT_EQ(at(7, 3), CellValue::Text("LABEL"));
    EXPECT_EQ(at(7, 4), CellValue::Text("Prices"));
    EXPECT_EQ(Sheet("out.xls", 1).name, "Data");
}

TEST_F(ExcelTransferTest, ACsvWorkbookIsOneSheetWithDatesAsText) {
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=out.csv ExcelSheet=Anything "
                     "ExcelLabels=No"),
              "Resume 'Excel export completed to out.csv';");
    // Opened as binary so that the CR LF line ends are compared exactly as written.
    std::ifstream in(folder_ / "out.csv", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "NAME,1/1/1990,4/1/1990,7/1/1990,10/1/1990\r\nGDP,100,101.5,103.25,104\r\n");
    // Opened again, any sheet name reaches its one sheet.
    EXPECT_EQ(Invoke("Command=EXCELIMPORT QuorinSeries=X ExcelFile=out.csv ExcelSheet=Other"),
              "Resume 'Excel import completed from out.csv';");
    // The import named no row or column, so the defaults of 2 and 2 apply and skip the date line
    // and the name field.
    EXPECT_EQ(Values("X"), Values("GDP"));
}

TEST_F(ExcelTransferTest, BadNamesAndItemsAreWarningsAndTheOthersAreStored) {
    // An unknown series does not stop the export: the answer stays Resume, with the warning added
    // after a backslash and the name in upper case.
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=gdp,bad,une ExcelFile=out.xls"),
              "Resume 'Excel export completed to out.xls\\Cannot find BAD';");
    // A sheet whose name column holds names the engine would refuse or change.
    com::DispatchPtr host = com::CreateObject(kExcelProgId).value.object();
    host->Get("Workbooks").value.object()->Call("Add");
    com::DispatchPtr sheet = host->Get("ActiveSheet").value.object();
    // The good names stand between bad ones on purpose: a skipped row must not shift the values of
    // the rows after it.
    const std::vector<std::string> names = {"GDP-REAL", "A,B", "OK1", "AVERYLONGSERIESNAME", "OK2"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        sheet->Get("Cells", {com::Variant::I4(row), com::Variant::I4(1)})
            .value.object()
            ->Put("Value", com::Variant::Str(names[k]));
        // Each value tells its own place, row * 10 + quarter: row 3 holds 30 to 33 and row 5 holds
        // 50 to 53. A series stored from the wrong row would show at once.
        for (int t = 0; t < 4; ++t)
            sheet->Get("Cells", {com::Variant::I4(row), com::Variant::I4(t + 2)})
                .value.object()
                ->Put("Value", com::Variant::R8(row * 10 + t));
    }
    ASSERT_TRUE(sheet->Call("SaveAs", {com::Variant::Str("names.xls")}).ok());
    // Closed here so that the import has to open the saved file itself.
    host->Get("ActiveWorkbook").value.object()->Call("Close");
    EXPECT_EQ(
        Invoke("Command=EXCELIMPORT QuorinSeries=5 ExcelFile=names.xls ExcelRow=1 ExcelCol=1"),
        "Resume 'Excel import completed from names.xls\\Invalid series name GDP-REAL\\Invalid "
        "series name A,B\\Invalid series name AVERYLONGSERIESNAME';");
    EXPECT_EQ(Values("OK1"), (std::vector<double>{30, 31, 32, 33}));
    EXPECT_EQ(Values("OK2"), (std::vector<double>{50, 51, 52, 53}));
    std::vector<double> none;
    // Neither part of a bad name may be stored: "A,B" must not be split at its comma into A, nor
    // the 19-character name cut to its first 15.
    EXPECT_FALSE(QueryComputeValues(token_, "A", 4, none));
    EXPECT_FALSE(QueryComputeValues(token_, "AVERYLONGSERIES", 4, none));
}

TEST_F(ExcelTransferTest, FailuresAnswerWithTheirTextAndLeaveFilesAndBanksAlone) {
    struct Case {
        const char* words;
        const char* answer;
    };
    std::ofstream(folder_ / "damaged.xls") << "PK\x03\x04 not really";
    // The requests fail at different stages: some on their own settings, some on opening the file,
    // and o.wk1 only on saving, where format 5 is refused and the host's own text follows on a
    // second line. A damaged file gives an import the same answer as a missing one.
    const std::vector<Case> cases = {
        {"Command=EXCELEXPORT QuorinSeries=gdp", "Resume Error 'No Excel file specified';"},
        {"Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=o.xls ExcelRow=0",
         "Resume Error 'Invalid Excel row';"},
        {"Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=o.xls ExcelData=No ExcelNames=No "
         "ExcelDates=No ExcelLabels=No",
         "Resume Error 'There is nothing to do';"},
        {"Command=EXCELEXPORT ExcelFile=o.xls", "Resume Error 'No QUORIN series specified';"},
        {"Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=damaged.xls",
         "Resume Error 'Cannot open or create the Excel file damaged.xls';"},
        {"Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=o.wk1",
         "Resume Error 'Cannot save the Excel file o.wk1\r\nThe file format 5 cannot be saved';"},
        {"Command=EXCELIMPORT QuorinSeries=X ExcelFile=missing.xls",
         "Resume Error 'Cannot find the Excel file missing.xls';"},
        {"Command=EXCELIMPORT QuorinSeries=X ExcelFile=damaged.xls",
         "Resume Error 'Cannot find the Excel file damaged.xls';"},
        {"Command=EXCELIMPORT ExcelFile=x.xls", "Resume Error 'No QUORIN series specified';"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Invoke(c.words), c.answer) << c.words;
    EXPECT_FALSE(fs::exists(folder_ / "o.xls"));
    EXPECT_FALSE(fs::exists(folder_ / "o.wk1"));
    std::ifstream in(folder_ / "damaged.xls", std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "PK\x03\x04 not really");
    std::vector<double> none;
    EXPECT_FALSE(QueryComputeValues(token_, "X", 4, none));
    // An import of a sheet that is not there creates none.
    Invoke("Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=out.xls");
    // An export adds a sheet it does not find, but an import answers with an error. The book still
    // has the three sheets it was created with.
    EXPECT_EQ(Invoke("Command=EXCELIMPORT QuorinSeries=X ExcelFile=out.xls ExcelSheet=Nowhere"),
              "Resume Error 'Cannot find the Excel sheet Nowhere';");
    excelhost::WorkbookImage book;
    int format = 0;
    ASSERT_TRUE(excelhost::ReadWorkbookFile((folder_ / "out.xls").string(), book, format).ok());
    EXPECT_EQ(book.sheets.size(), 3u);
    // Periods beyond the sheet's columns.
    Run("SET PERIOD 1901Q1 1975Q4;");
    // 1901Q1 to 1975Q4 is 75 years of 4 quarters, 300 periods, over the limit of 256. The period
    // is checked against the limit without regard to how much data GDP has.
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=big.xls"),
              "Resume Error 'The current period is larger than the maximum number of Excel "
              "columns (256)';");
    // 256 pass (GDP holds nothing that far back: its values are a warning).
    Run("SET PERIOD 1901Q1 1964Q4;");
    // 1901Q1 to 1964Q4 is 64 * 4 = 256 periods, exactly the limit. The name column is not counted
    // against it.
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=gdp ExcelFile=big.xls ExcelLabels=No"),
              "Resume 'Excel export completed to big.xls\\Cannot find GDP';");
}

TEST_F(ExcelTransferTest, TheDialogsSetTheRequestOrCancelIt) {
    // The handler must be set before Invoke, because the form is modal and the call does not
    // return until the handler has closed it. The form shows column 1 as the letter A.
    driver_.OnModal(kExportForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Export QUORIN Series to Excel");
        EXPECT_EQ(form.Get<ui::TextBox>("txtColumn").text(), "A");
        driver_.Type(form.Get("txtFile"), "dlg.xls");
        driver_.Choose(form.Get("cboDecimals"), 0);
        form.Get<ui::CheckBox>("chkLabels").SetValue(0);
        form.Get<ui::CheckBox>("chkDates").SetValue(0);
        driver_.Click(form.Get("cmdOK"));
    });
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=gdp QuorinCommand=No"),
              "Resume 'Excel export completed to dlg.xls';");
    // Decimals 0: every value a whole number.
    const excelhost::SheetImage s = Sheet("dlg.xls");
    // With dates off there is no heading row, so the series itself starts in row 1, its name still
    // in column 1. The values are rounded, not cut: 101.5 becomes 102 and 103.25 becomes 103.
    EXPECT_EQ(s.cells.at({1, 2}).value, CellValue::Number(100));
    EXPECT_EQ(s.cells.at({1, 3}).value, CellValue::Number(102));
    EXPECT_EQ(s.cells.at({1, 4}).value, CellValue::Number(103));
    // Inde&x...: the series picked in the object selector replace the box's, in lower case.
    driver_.OnModal(kExportForm, [&](ui::Form& form) {
        // The selector opens inside the click on cmdIndex, so its handler has to be in place
        // before that click. Its list is filled by btnFind, and only then can rows be selected.
        driver_.OnModal("ObjSelector", [&](ui::Form& selector) {
            driver_.Click(selector.Get("btnFind"));
            auto& list = selector.Get<ui::ListBox>("lstObject", 1);
            list.SetSelected(0, true);
            list.SetSelected(1, true);
            driver_.Click(selector.Get("btnOK"));
        });
        driver_.Click(form.Get("cmdIndex"));
        EXPECT_EQ(form.Get<ui::TextBox>("txtSeries").text(), "work:cpi.q,work:gdp.q");
        driver_.Click(form.Get("cmdCancel"));
    });
    // Canceling is not an error: the answer is a plain Resume with a text, and the procedure goes
    // on.
    EXPECT_EQ(Invoke("Command=EXCELEXPORT QuorinSeries=gdp QuorinCommand=No ExcelFile=x.xls"),
              "Resume 'Export dialog canceled';");
    driver_.OnModal(kImportForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Import QUORIN Series from Excel");
        // OK without a file shows a message and leaves the form open, so the same handler can fill
        // in the fields and press OK again.
        driver_.Click(form.Get("cmdOK"));  // no file yet
        ASSERT_FALSE(driver_.boxes().empty());
        EXPECT_EQ(driver_.boxes().back().text, "Enter the Excel file");
        driver_.Type(form.Get("txtFile"), "dlg.xls");
        driver_.Type(form.Get("txtSeries"), "FROMDLG");
        driver_.Click(form.Get("cmdOK"));
    });
    // The reply to that message box is queued before Invoke, since the box comes up while the call
    // is still running.
    driver_.AnswerBox(0);
    // ExcelRow=1 because dlg.xls was written without a date row; the default column 2 already
    // points at the first value. The rounded numbers come back, since those are what the cells
    // hold.
    EXPECT_EQ(Invoke("Command=EXCELIMPORT QuorinCommand=No ExcelRow=1"),
              "Resume 'Excel import completed from dlg.xls';");
    EXPECT_EQ(Values("FROMDLG"), (std::vector<double>{100, 102, 103, 104}));
    // Closing the window without either button counts as Cancel.
    driver_.OnModal(kImportForm, [&](ui::Form& form) { driver_.Close(form); });
    EXPECT_EQ(Invoke("Command=EXCELIMPORT QuorinCommand=No"), "Resume 'Import dialog canceled';");
}

}  // namespace
}  // namespace quorin::invoke
