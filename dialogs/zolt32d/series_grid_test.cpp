// The series grid: expressions, cell texts and values as tables; the dialog headless on a real
// engine: columns per series and transformation, lists, refused expressions, copy and save as
// text, and a changed column saved back to the bank through the save-series dialog.
#include "dialogs/zolt32d/series_grid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/grid.h"

namespace quorin::dialogs {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The list runs series by series, with the chosen functions of one series side by side, so A and
// pch(A) come before B.
TEST(SeriesGridTexts, ExpressionsForSeriesAndFunctions) {
    struct expression_case {
        const char* series;
        std::vector<int> positions;
        const char* expressions;
    };
    // Position p picks name p - 1 in SeriesFunctionNames: 9 gives pch at index 8, and 15 gives
    // ytdsum at index 14. Between them the rows use all fifteen functions. With no position chosen
    // the text passes through unparsed, which is why ",," keeps its empty items.
    const expression_case cases[] = {
        {"A,B", {0, 9}, "A,pch(A),B,pch(B)"},
        {"A,B", {}, "A,B"},
        {"GDP", {1, 15}, "abs(GDP),ytdsum(GDP)"},
        {"X",
         {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14},
         "car(X),diff(X),diffya(X),dlog(X),dlogya(X),exp(X),log(X),pchya(X),round(X),sar(X),"
         "sqrt(X),ytdmean(X)"},
        {",,", {}, ",,"},
    };
    for (const expression_case& c : cases)
        EXPECT_EQ(SeriesExpressions(c.series, c.positions), c.expressions) << c.series;
    // A long list is never cut: every expression is whole.
    std::string many;
    // The comma goes in front of every item but the first, so the text has 200 items and no empty
    // one at either end.
    for (int i = 0; i < 200; ++i)
        many += (i ? ",SERIES" : "SERIES") + std::to_string(i);
    // 200 series times three positions make 600 expressions. The last pairs SERIES199 with
    // position 10, which is pchya. No expression holds a comma of its own, so counting items
    // counts expressions.
    const std::string all = SeriesExpressions(many, {0, 9, 10});
    EXPECT_EQ(SeriesItems(all).size(), 600u);
    EXPECT_EQ(SeriesItems(all).back(), "pchya(SERIES199)");
}

TEST(SeriesGridTexts, ValuesAndNamesInTheirCells) {
    struct value_case {
        double value;
        int decimals;
        const char* text;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4, and -0.4 rounds to a zero
    // without a minus sign. The NA limit includes 1.0e15 itself, applies to negative values by
    // magnitude, and holds whatever the number of decimals.
    const value_case cases[] = {
        {2.5, 0, "              2"},     {3.5, 0, "              4"},
        {-0.4, 0, "              0"},    {1.0e15, 2, "             NA"},
        {-2.0e15, 0, "             NA"}, {1.23456, 2, "           1.23"},
        {-7.5, 5, "       -7.50000"},
    };
    for (const value_case& c : cases)
        EXPECT_EQ(GridValueText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    // Three characters get twelve blanks in front, fourteen get one, and fifteen are already full
    // width.
    EXPECT_EQ(GridNameText("gdp"), "            gdp");
    EXPECT_EQ(GridNameText("fourteen chars"), " fourteen chars");
    EXPECT_EQ(GridNameText("fifteen chars!!"), "fifteen chars!!");
    EXPECT_EQ(GridCellValue("  12.5 "), 12.5);
    // The missing value is 1.0e15, the magnitude at which GridValueText starts to write NA, so a
    // missing value shown as NA is read back as missing. A number too large for a double, such as
    // 1e999, also becomes missing instead of infinity.
    EXPECT_EQ(GridCellValue(""), 1.0e15);
    EXPECT_EQ(GridCellValue("NA"), 1.0e15);
    EXPECT_EQ(GridCellValue("1e999"), 1.0e15);
    // A parenthesis or an operator makes the text an expression, while the colon and the dot in a
    // name do not.
    EXPECT_TRUE(IsSeriesExpression("pch(a)"));
    EXPECT_TRUE(IsSeriesExpression("a-b"));
    EXPECT_FALSE(IsSeriesExpression("work:gdp.a"));
}

class SeriesGridTest : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        StartEngine();
        // The small numbers make results easy to check by hand: pch(A) is 100 in both 2002 and
        // 2003, and pch(B) is 50 and then 100. List E exists but has no items, unlike a list that
        // was never defined. A failed assertion here keeps the test body from running.
        ASSERT_EQ(DoMuteCmd(session_,
                            "SET FREQ A; SET PERIOD 2001 2003;"
                            " SERIES A 'series a' = 1, 2, 4;"
                            " SERIES B = 10, 15, 30;"
                            " LIST L1 = A,B; LIST E = NULL;"),
                  0);
    }
    // This is a reference to the form's own grid, so one taken before a second GetData shows the
    // new contents afterwards.
    static ui::Grid& Grid(ui::Form& form) { return form.Get<ui::Grid>("grdData"); }
    static std::string Cell(ui::Form& form, int row, int col) {
        return Grid(form).TextMatrix(row, col);
    }
    // Types the series text and gets the data.
    void GetData(ui::Form& form, const std::string& series) {
        // The new text replaces the old one, but the chosen functions, decimals and layout stay as
        // they are, so a later call in the same form still works with them.
        form.Get<ui::TextBox>("txtSeries").SetText(series);
        driver().Click(form.Get("btnGetData"));
    }
};

TEST_F(SeriesGridTest, ColumnsForEachSeriesAndTransformation) {
    // The handler is registered before DoSeries because the form is driven from inside that call.
    // It ends by clicking btnClose so that the call can return.
    driver().OnModal(SeriesForm, [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Series Data");
        auto& functions = form.Get<ui::ListBox>("lstFunctions");
        EXPECT_EQ(functions.list_count(), 16);
        functions.SetSelected(0, true);
        functions.SetSelected(9, true);
        GetData(form, "A,B");
        EXPECT_EQ(form.Get<ui::TabStrip>("tabPages").tab(), 2);
        ui::Grid& grid = Grid(form);
        // Three years and the heading row make four rows; two series times two choices and the
        // date column make five columns.
        ASSERT_EQ(grid.rows(), 4);
        ASSERT_EQ(grid.cols(), 5);
        EXPECT_EQ(Cell(form, 0, 0), "           Date");
        EXPECT_EQ(TrimBlanks(Cell(form, 1, 0)), "2001");
        EXPECT_EQ(TrimBlanks(Cell(form, 3, 0)), "2003");
        // Headings appear in lower case although the series were typed in capitals.
        const std::vector<std::string> names = {"a", "pch(a)", "b", "pch(b)"};
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(TrimBlanks(Cell(form, 0, k)), names[k - 1]);
        EXPECT_EQ(Cell(form, 3, 1), "           4.00");
        // A percent change needs the year before, so 2001 has none. For 2002, A goes from 1 to 2,
        // which is 100 percent.
        EXPECT_EQ(Cell(form, 1, 2), "             NA");
        EXPECT_EQ(Cell(form, 2, 2), "         100.00");
        EXPECT_EQ(Cell(form, 3, 4), "         100.00");
        EXPECT_EQ(form.Get("lblStatus").caption, "");
        // Names down, no decimals, dates formatted.
        form.Get<ui::CheckBox>("chkAcross").SetValue(0);
        form.Get<ui::ComboBox>("cboDecimals").SetListIndex(0);
        // Only position 0 stays chosen, so B/4 gives one line of its own: 2.5, 3.75 and 7.5.
        functions.SetSelected(9, false);
        GetData(form, "B/4");
        // The layout is now turned: one heading row and one series row, with the date column
        // replaced by a name column followed by three years.
        ASSERT_EQ(grid.rows(), 2);
        ASSERT_EQ(grid.cols(), 4);
        EXPECT_EQ(TrimBlanks(Cell(form, 1, 0)), "b/4");
        EXPECT_EQ(Cell(form, 1, 1), "              2");  // 2.5 to the even integer
        EXPECT_EQ(Cell(form, 1, 2), "              4");  // 3.75
        driver().Click(form.Get("btnClose"));
    });
    EXPECT_EQ(DoSeries(session_, ""), 0);
}

TEST_F(SeriesGridTest, EveryTransformationIsComputedByTheEngine) {
    driver().OnModal(SeriesForm, [&](ui::Form& form) {
        auto& functions = form.Get<ui::ListBox>("lstFunctions");
        for (int i = 0; i < functions.list_count(); ++i)
            functions.SetSelected(i, true);
        GetData(form, "B");
        EXPECT_EQ(Grid(form).cols(), 17);
        EXPECT_EQ(form.Get("lblStatus").caption, "");
        // Column 0 holds the dates, so the function at position p stands in column p + 1; round is
        // at position 11.
        EXPECT_EQ(TrimBlanks(Cell(form, 0, 12)), "round(b)");
        EXPECT_EQ(TrimBlanks(Cell(form, 3, 16)), "30.00");  // a year's sum in annual data
        driver().Click(form.Get("btnClose"));
    });
    DoSeries(session_, "");
}

TEST_F(SeriesGridTest, ListsRefusalsAndARefusedExpression) {
    driver().OnModal(SeriesForm, [&](ui::Form& form) {
        struct refusal_case {
            const char* series;
            const char* message;
        };
        // A leading # asks for the items of one stored list. Blanks alone count as no series.
        const refusal_case cases[] = {{"#L1,L2", "Specify one list."},
                                      {"#NOSUCH", "Cannot find list."},
                                      {"#E", "List is empty."},
                                      {"   ", "No series specified."}};
        for (const refusal_case& c : cases) {
            // The answer is queued before GetData because the box opens during the click. A
            // refusal leaves the form open, so the next text goes into the same form.
            driver().AnswerBox(platform::AnswerOk, c.message);
            GetData(form, c.series);
        }
        GetData(form, "#L1");
        EXPECT_EQ(Grid(form).cols(), 3);
        EXPECT_EQ(TrimBlanks(Cell(form, 0, 2)), "b");
        // One expression the engine refuses: its column shows NA, the others their values.
        GetData(form, "A,NOSUCH+1,B");
        EXPECT_EQ(Cell(form, 2, 2), "             NA");
        EXPECT_EQ(Cell(form, 2, 3), "          15.00");
        // The status line quotes the refused expression as typed, not in the lower case of the
        // headings.
        EXPECT_EQ(form.Get("lblStatus").caption, "Cannot evaluate NOSUCH+1");
        driver().Click(form.Get("btnClose"));
    });
    DoSeries(session_, "");
}

TEST_F(SeriesGridTest, TheFirstFillUsesTheCallersNamesAndAnEmptyTextShowsTheDates) {
    std::string caption, first_name;
    // A tab of -1 and empty strings match none of the expected values, so the checks after the
    // call fail if the handler did not run.
    int tab = -1;
    driver().OnModal(SeriesForm, [&](ui::Form& form) {
        caption = form.caption;
        first_name = TrimBlanks(Cell(form, 0, 1));
        tab = form.Get<ui::TabStrip>("tabPages").tab();
        // The caller's caption and heading last only for the first fill; getting data again brings
        // back the form's own caption and the series name.
        GetData(form, "A");
        EXPECT_EQ(form.caption, "Series Data");
        EXPECT_EQ(TrimBlanks(Cell(form, 0, 1)), "a");
        driver().Click(form.Get("btnReset"));
        EXPECT_EQ(form.Get<ui::TabStrip>("tabPages").tab(), 0);
        EXPECT_EQ(Grid(form).cols(), 4);
        EXPECT_EQ(TrimBlanks(Cell(form, 2, 0)), "2002");
        // After the reset the series text is empty, so the dates remain and the value cells are
        // blank.
        EXPECT_EQ(Cell(form, 2, 1), "");
        driver().Click(form.Get("btnClose"));
    });
    DoEditSeries(session_, "A", "Actual", "Equation Results", 0);
    EXPECT_EQ(caption, "Equation Results");
    EXPECT_EQ(first_name, "Actual");
    EXPECT_EQ(tab, 2);
}

TEST_F(SeriesGridTest, CopySaveAndSelectionByDoubleClick) {
    driver().OnModal(SeriesForm, [&](ui::Form& form) {
        ui::Grid& grid = Grid(form);
        // A single click does not narrow the copy: the whole grid still goes to the clipboard.
        driver().ClickCell(grid, 2, 1);
        driver().AnswerBox(platform::AnswerOk, "Copy to Clipboard completed.");
        driver().Click(form.Get("btnCopy"));
        // Cells lose their padding and are joined by tabs, and each row ends in CR LF, the last
        // one too. The saved file holds the same text.
        const std::string whole = "Date\ta\r\n2001\t1.00\r\n2002\t2.00\r\n2003\t4.00\r\n";
        EXPECT_EQ(ui::TheClipboard().GetText(), whole);
        driver().AnswerFile((work_ / "grid.prn").string());
        driver().AnswerBox(platform::AnswerOk, "File saved.");
        driver().Click(form.Get("btnSave"));
        EXPECT_EQ(ReadAll(work_ / "grid.prn"), whole);
        // A double click on a date selects its row.
        driver().ClickCell(grid, 2, 0);
        // DoubleClick names no cell and acts on the one clicked just before. The copy then holds
        // the selected row without the headings.
        driver().DoubleClick(grid);
        driver().AnswerBox(platform::AnswerOk, "Copy to Clipboard completed.");
        driver().Click(form.Get("btnCopy"));
        EXPECT_EQ(ui::TheClipboard().GetText(), "2002\t2.00\r\n");
        driver().Click(form.Get("btnClose"));
    });
    DoSeries(session_, "A");
}

// Print jobs go to a stand-in `lp` first on PATH that keeps the PDF it was handed, or fails.
TEST_F(SeriesGridTest, TheGridPrintsItsRowsOrSaysItCannot) {
    const fs::path bin = folder_ / "bin";
    const fs::path jobs = folder_ / "jobs";
    fs::create_directories(bin);
    fs::create_directories(jobs);
    // The loop leaves the last argument in last, which is taken as the PDF's path. The exit code
    // comes from LP_EXIT, or is 0 when that is unset. The temporary stream closes at the end of
    // this statement, so the script is complete before it is run.
    std::ofstream(bin / "lp") << "#!/bin/sh\n"
                                 "for a in \"$@\"; do last=\"$a\"; done\n"
                                 "cp \"$last\" \"$LP_JOBS/job.pdf\"\n"
                                 "exit \"${LP_EXIT:-0}\"\n";
    fs::permissions(bin / "lp", fs::perms::owner_all);
    // The value is copied into a string because the pointer from getenv may not survive the setenv
    // below, and the old PATH has to be put back later.
    const std::string saved_path = ::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    ::setenv("LP_JOBS", jobs.c_str(), 1);
    driver().OnModal(SeriesForm, [&](ui::Form& form) {
        driver().AnswerPrint({});
        driver().AnswerBox(platform::AnswerOk, "Printing completed.");
        driver().Click(form.Get("btnPrint"));
        ::setenv("LP_EXIT", "1", 1);
        driver().AnswerPrint({});
        driver().AnswerBox(platform::AnswerOk, "Cannot print.");
        driver().Click(form.Get("btnPrint"));
        driver().Click(form.Get("btnClose"));
    });
    DoSeries(session_, "A");
    ::unsetenv("LP_EXIT");
    ::setenv("PATH", saved_path.c_str(), 1);
    // The layout option keeps the printed rows as lines of text, so the position of one year
    // against another shows their order on the page.
    const std::string command = "pdftotext -layout '" + (jobs / "job.pdf").string() + "' '" +
                                (folder_ / "job.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = ReadAll(folder_ / "job.txt");
    EXPECT_NE(text.find("Date"), std::string::npos) << text;
    EXPECT_NE(text.find("2003"), std::string::npos) << text;
    EXPECT_NE(text.find("4.00"), std::string::npos) << text;
    EXPECT_LT(text.find("2001"), text.find("2003")) << text;
}

TEST_F(SeriesGridTest, AChangedColumnIsSavedBackToTheBank) {
    ASSERT_EQ(DoMuteCmd(session_, "SET DATABANK MODIFY REPLACE;"), 0);
    std::string shown_name, shown_source;
    bool replace_chosen = false;
    driver().OnModal(SeriesForm, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::CheckBox>("chkEdit").value(), 1);
        // Only position 9 is chosen, so column 1 holds pch(a) and not the series itself.
        form.Get<ui::ListBox>("lstFunctions").SetSelected(9, true);
        GetData(form, "A");
        ui::Grid& grid = Grid(form);
        // The user clears one value and types another.
        driver().ClickCell(grid, 2, 1);
        // Typing replaces the cell's old text, and the backspace then removes the x, which leaves
        // the cell empty.
        driver().Keys(form, "x{BS}");
        driver().ClickCell(grid, 3, 1);
        driver().Keys(form, "55.5");
        EXPECT_EQ(grid.TextMatrix(3, 1), "55.5");
        // The inner handler has to be in place before the double click on the heading opens the
        // save dialog.
        driver().OnModal(SaveSeriesForm, [&](ui::Form& save) {
            shown_name = save.Get<ui::TextBox>("txtName").text();
            shown_source = save.Get<ui::TextBox>("txtSource").text();
            replace_chosen = save.Get<ui::OptionButton>("optReplace").value();
            // OK without a name gives a message and leaves the dialog open, so the name can be
            // typed and OK clicked again.
            driver().AnswerBox(platform::AnswerOk, "Enter series name.");
            driver().Click(save.Get("btnOK"));
            driver().Type(save.Get("txtName"), "PA");
            driver().Type(save.Get("txtLabel"), "\"changed\"");
            driver().AnswerBox(platform::AnswerOk, "Series saved.");
            driver().Click(save.Get("btnOK"));
        });
        driver().ClickCell(grid, 0, 1);
        driver().DoubleClick(grid);
        driver().Click(form.Get("btnClose"));
    });
    DoEditSeries(session_, "", "", "", 1);
    // The heading pch(a) is an expression, so it cannot serve as the name; it is offered as the
    // source and the name is left to the user.
    EXPECT_EQ(shown_name, "");
    EXPECT_EQ(shown_source, "pch(a)");
    EXPECT_TRUE(replace_chosen);
    double values[3] = {};
    std::int32_t n = 0;
    ASSERT_EQ(GetSeries(session_, "PA", 3, values, &n), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(values[2], 55.5);
    EXPECT_EQ(IsMissing(values[1]), 0);
    char label[64] = {};
    ASSERT_EQ(GetSeriesLabel(session_, "PA", sizeof label, label), 0);
    // The quotes typed around the label are not part of what is stored.
    EXPECT_STREQ(label, "changed");
}

TEST_F(SeriesGridTest, TheSaveDialogSetsTheBankModifyChoiceAndCancels) {
    const double values[3] = {1, 2, 3};
    driver().OnModal(SaveSeriesForm, [&](ui::Form& save) {
        EXPECT_EQ(save.Get<ui::TextBox>("txtName").text(), "A");
        EXPECT_EQ(save.Get<ui::TextBox>("txtLabel").text(), "series a");
        EXPECT_TRUE(save.Get<ui::OptionButton>("optUpdate").value());
        driver().Click(save.Get("btnCancel"));
    });
    // Cancel is reported as 1 and a completed save as 0.
    EXPECT_EQ(DoSaveSeries(session_, "A", "series a", "", 3, values), 1);
    // Update is the engine's overlay.
    ASSERT_EQ(DoMuteCmd(session_, "SET DATABANK MODIFY REPLACE;"), 0);
    driver().OnModal(SaveSeriesForm, [&](ui::Form& save) {
        EXPECT_TRUE(save.Get<ui::OptionButton>("optReplace").value());
        driver().Click(save.Get("optUpdate"));
        driver().AnswerBox(platform::AnswerOk, "Series saved.");
        driver().Click(save.Get("btnOK"));
    });
    EXPECT_EQ(DoSaveSeries(session_, "C", "", "", 3, values), 0);
    char modify[32] = {};
    // The choice made in the dialog changes the engine's own setting: it was REPLACE before the
    // save and reads OVERLAY after it.
    ASSERT_EQ(GetAssign(session_, "Current Databank Modify", sizeof modify, modify), 0);
    EXPECT_STREQ(modify, "OVERLAY");
}

}  // namespace
}  // namespace quorin::dialogs
