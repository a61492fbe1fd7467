// The series editor headless against the real engine: opening on the names dialog, loading with
// four-digit labels, NA and M, typing and Update, untouched values written back bit for bit,
// refused cells, protected banks, truncation, closing and the session's frequency and period
// set back afterwards.
#include "frontend/editors/series_edit.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/srvlink.h"
#include "engine/banks/bank_fixture_test_util.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/session/server_calls.h"
#include "platform/dde/dde.h"
#include "platform/dde/form_links.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::editors {
namespace {

using Texts = std::vector<std::string>;

// The values of a series record read straight from the bank file by the independent fixture
// reader: of the records whose key holds the name (and the series type), the one written last
// (the highest block stamp), since a rewritten series leaves its old record behind.
std::vector<double> BankValues(const std::string& path, const std::string& name) {
    // Walks the blocks from 1 up and keeps the values of the best match so far. A name that has no
    // record gives an empty vector, which the callers catch with a size check before comparing
    // bytes.
    const fixture::Bank bank = fixture::Bank::Load(path);
    const fixture::Key16 key = fixture::Key(name, 2);
    std::vector<double> newest;
    // Starts below zero so that a record with stamp 0 is still taken.
    std::int32_t newest_stamp = -1;
    for (int block = 1; block <= bank.Blocks(); ++block) {
        fixture::RecordReader r(bank, block);
        r.Byte();  // format
        r.Byte();  // mark
        // The reader is checked before its key is used. A record with an equal stamp does not
        // replace the one found first.
        if (!r.ok || r.Key() != key || bank.Stamp(block) <= newest_stamp) continue;
        r.Text();   // label
        r.Int32();  // date
        r.Text();   // source
        r.Int32();  // frequency
        // The two reads happen in declaration order, so the start of the span is read before its
        // end.
        const std::int32_t first = r.Int32(), last = r.Int32();
        r.Byte();  // width
        std::vector<double> values;
        // The counter is 64 bits wide, so a last period at the top of the 32-bit range cannot
        // overflow it. The limit of 100000 values stops a damaged span from running on; a last
        // period before the first gives no values.
        for (std::int64_t t = first; t <= last && r.ok && t - first < 100000; ++t)
            values.push_back(r.Real());
        // A record that broke off while being read changes neither the values nor the stamp, so a
        // complete record found earlier stays the result.
        if (!r.ok) continue;
        newest = values;
        newest_stamp = bank.Stamp(block);
    }
    return newest;
}

// Registers the editor for each test and drives its form through the test driver, as a user would.
// Answers to modal dialogs and message boxes have to be queued before the action that raises them,
// because that action does not return until the box is closed.
class SeriesEditTest : public dialogs::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it is tested here
        // before the environment is used.
        if (HasFatalFailure()) return;
        SeriesEditorPorts ports;
        // The ports stand in for the display of the surrounding program and keep the last texts
        // the editor sent, so that tests can compare them.
        ports.show_frequency = [this](const std::string& word) { shown_frequency_ = word; };
        ports.show_period = [this](const std::string& a, const std::string& b) {
            shown_period_ = a + " to " + b;
        };
        editor_ = RegisterSeriesEditor(*env_, ports);
    }
    // The forms are unloaded while the editor and the base fixture still exist; the base is torn
    // down last.
    void TearDown() override {
        ui::App().UnloadAll();
        editor_.reset();
        DialogTest::TearDown();
    }

    // Opens the editor; the names dialog that appears at once takes the names (none: Cancel).
    ui::Form& Open(const std::string& names, const std::string& frequency = "",
                   const std::string& first = "", const std::string& last = "") {
        // The handler is queued before the form is loaded, since the names dialog comes up while
        // the editor is opening. Its strings are captured by value. An empty frequency or period
        // leaves that field as the dialog filled it.
        driver_->OnModal(SeriesNamesFormName,
                         [this, names, frequency, first, last](ui::Form& form) {
                             if (names.empty()) {
                                 Click(form, "btnCancel");
                                 return;
                             }
                             Type(form, "txtNames", names);
                             if (!frequency.empty()) Choose(form, "lstFrequency", frequency);
                             if (!first.empty()) Type(form, "txtFirstPer", first);
                             if (!last.empty()) Type(form, "txtLastPer", last);
                             Click(form, "btnOK");
                         });
        ui::Form& form = ui::App().LoadForm(SeriesEditFormName);
        form.Show();
        return form;
    }
    ui::Spread& Grid() { return driver_->Find<ui::Spread>(SeriesEditFormName, "MyGrid"); }
    // The texts of a grid column from row 3.
    Texts Column(int col) {
        // Row 1 holds the marks and row 2 the names, so period p stands in row p + 2: the first
        // period is in row 3.
        Texts texts;
        for (int p = 1; p <= editor_->period_count(); ++p)
            texts.push_back(Grid().GetText(col, p + 2));
        return texts;
    }
    // The values the engine holds for a series over the current period.
    std::vector<double> Values(const std::string& name, int periods) {
        // Asks for positions 1 to periods, counted from the start of the engine's current period,
        // so a test must set frequency and period first. With 2001 to 2010 current, element 2 is
        // the value for 2003.
        std::vector<double> values(static_cast<std::size_t>(periods));
        std::int32_t f = 0, a = 0, b = 0;
        std::int16_t sc = 0, pc = 0, status = 0;
        SrvExport(&session_.handle, name.c_str(), 1, 0, 0, 1, periods, values.data(), 0, 0, 0, &f,
                  &a, &b, &sc, &pc, &status);
        return values;
    }
    std::string Assign(const std::string& text) {
        std::int16_t status = 0;
        return ServerAssign(session_, text, status);
    }
    void TypeCell(int col, int row, const std::string& keys) {
        // The click makes the cell current, the first key starts the edit and ENTER ends it. Rows
        // count the two heading rows, so row 4 is the second period.
        ui::Form& form = driver_->FindForm(SeriesEditFormName);
        driver_->ClickCell(Grid(), col, row);
        driver_->Focus(Grid());
        driver_->Keys(form, keys + "{ENTER}");
    }

    // Shared with the registered form code; tests read its columns, cells and counts directly.
    std::shared_ptr<SeriesEditor> editor_;
    // The last frequency and period the editor reported through its ports.
    std::string shown_frequency_, shown_period_;
};

TEST_F(SeriesEditTest, CancellingTheNamesDialogLeavesThePlaceholder) {
    Engine("SET FREQUENCY MONTHLY;");
    Engine("SET PERIOD 1995M1 1995M4;");
    ui::Form& form = Open("");
    ui::Spread& g = Grid();
    EXPECT_EQ(form.caption, "Series Edit And Display");
    EXPECT_EQ(g.GetText(2, 2), "(UNNAMED)");
    // The bank is not a cell text of its own: it is the caption of the check box in row 1, above
    // the name in row 2.
    EXPECT_EQ(g.CellStyle(2, 1).type_text.value_or(""), "(NOBANK):");
    EXPECT_EQ(g.CellType(2, 1), ui::CellCheckBox);
    EXPECT_EQ(Column(1), (Texts{"199501", "199502", "199503", "199504"}));
    EXPECT_EQ(UpperCase(g.GetText(1, 2)).substr(0, 7), "MONTHLY");
    EXPECT_EQ(form.Get("pnlFreqPer").caption, "MONTHLY 1995M1 to 1995M4");
    // With no names given the editor still keeps one column, which is the placeholder.
    EXPECT_EQ(editor_->columns().size(), 1u);
    EXPECT_TRUE(editor_->columns()[0].IsPlaceholder());
    // Decimals cannot change without data.
    driver_->AnswerBox(platform::AnswerOk, "Decimals cannot be set if there is no data in grid");
    Choose(form, "cmbDecimals", "4");
    EXPECT_EQ(form.Get<ui::ComboBox>("cmbDecimals").list_index(), 2);
}

TEST_F(SeriesEditTest, LabelsHaveFourDigitYearsForEveryFrequency) {
    struct case_type {
        const char* frequency;
        const char* period;
        Texts labels;
    };
    // An annual label carries a period number as well, so 1901 becomes 190101. Weekly and daily
    // labels are full dates: 1995W1 is labelled 19941231, in the calendar year before, and the day
    // after Friday 1999:12:31 is Monday 2000:1:3.
    const case_type cases[] = {
        {"ANNUAL", "1901 1903", {"190101", "190201", "190301"}},
        {"QUARTERLY", "1999Q4 2000Q1", {"199904", "200001"}},
        {"MONTHLY", "1905M1 1905M2", {"190501", "190502"}},
        {"MONTHLY", "2005M12 2006M1", {"200512", "200601"}},
        {"WEEKLY", "1995W1 1995W2", {"19941231", "19950107"}},
        {"DAILY", "1999:12:31 2000:1:3", {"19991231", "20000103"}},
    };
    // The editor takes frequency and period from the engine when it opens, so each case sets them
    // first and closes the form before the next one.
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.period);
        Engine(std::string("SET FREQUENCY ") + c.frequency + ";");
        Engine(std::string("SET PERIOD ") + c.period + ";");
        Open("");
        EXPECT_EQ(Column(1), c.labels);
        Click(driver_->FindForm(SeriesEditFormName), "btnClose");
    }
}

TEST_F(SeriesEditTest, LoadShowsNaOutsideTheSpanAndMInside) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 1992 1997;");
    // Three values from 1992 on cover 1992 to 1994. In the period 1990 to 1995 set below, that
    // leaves 1990, 1991 and 1995 outside the series, shown as NA, while the missing value for 1993
    // lies inside and shows as M.
    Engine("SERIES GDP = 1.23456789, MISSING, 3;");
    Engine("SET PERIOD 1990 1995;");
    Open("GDP,NOSUCH");
    // The series starts two periods after and ends two before the current period.
    EXPECT_EQ(Column(2), (Texts{"NA", "NA", "1.23", "M", "3.00", "NA"}));
    // A name the engine does not know still gets its column, with blank cells instead of NA.
    EXPECT_EQ(Column(3), (Texts{"", "", "", "", "", ""}));
    EXPECT_EQ(editor_->columns()[0].name, "GDP");
    EXPECT_FALSE(editor_->columns()[0].changed);
    EXPECT_EQ(Grid().GetText(2, 2), "GDP");
    EXPECT_EQ(Grid().GetText(3, 2), "NOSUCH");
}

TEST_F(SeriesEditTest, TypedValuesAreWrittenAndUntouchedOnesStayBitForBit) {
    Engine("SET FREQUENCY QUARTERLY;");
    Engine("SET PERIOD 2001Q1 2001Q4;");
    // With two decimals the first value shows as 0.00 and the third as 1.23. Writing back the
    // shown text would lose them, so these values prove that untouched cells are written from the
    // fetched number.
    Engine("SERIES S = 0.0000000015, 2.5, 1.23456789, 4;");
    ui::Form& form = Open("S");
    EXPECT_EQ(Column(2), (Texts{"0.00", "2.50", "1.23", "4.00"}));
    // Letters other than M and E never reach a cell.
    TypeCell(2, 4, "1,5NA00");
    // The N and the A are dropped from the typed keys, which leaves 1,500. The comma stays in the
    // cell and is ignored when the text becomes a number, as the 1500 read back below shows.
    EXPECT_EQ(Grid().GetText(2, 4), "1,500");
    EXPECT_TRUE(editor_->columns()[0].changed);
    // The changed cell is drawn red; the others keep the grid's own colour.
    EXPECT_EQ(Grid().CellStyle(2, 4).fore_color, ui::Rgb(255, 0, 0));
    // The grid's own colour is taken from an untouched neighbour, to check after Update that the
    // red has gone.
    const auto normal = Grid().CellStyle(2, 5).fore_color;
    EXPECT_NE(normal, ui::Rgb(255, 0, 0));
    driver_->AnswerBox(platform::AnswerOk, "Marked Series were Updated.");
    Click(form, "btnUpdate");
    EXPECT_FALSE(editor_->columns()[0].changed);
    EXPECT_EQ(Grid().CellStyle(2, 4).fore_color, normal);
    const std::vector<double> v = Values("S", 4);
    ASSERT_EQ(v.size(), 4u);
    // Cell takes the period first and the series second. Comparing the eight bytes is stricter
    // than comparing the numbers, since it would also tell apart values that are equal but stored
    // differently.
    EXPECT_EQ(std::memcmp(&v[0], &editor_->Cell(1, 1).fetched.value(), 8), 0);
    EXPECT_EQ(v[0], 0.0000000015);
    EXPECT_EQ(v[1], 1500);
    EXPECT_EQ(v[2], 1.23456789);
    EXPECT_EQ(v[3], 4);
}

TEST_F(SeriesEditTest, TheBankFileHoldsTheTypedValueAndTheUntouchedOnesBitForBit) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2004;");
    Engine("OPEN BK;");
    // None of the first three values can be held exactly as a binary fraction, and two decimals
    // would not show them in full, so any detour through the cell text would change their bytes.
    Engine("SERIES BK:S = 0.0000000015, 0.1, 123456.789012345, 4;");
    ui::Form& form = Open("BK:S");
    // State 1 is what a bank open for writing has; the protected bank further down must have
    // another.
    ASSERT_EQ(editor_->columns()[0].bank_state, 1);
    // Row 6 is the fourth period, 2004, so the 4 is replaced and the three values before it stay
    // untouched.
    TypeCell(2, 6, "-2.5E-3");
    driver_->AnswerBox(platform::AnswerOk, "Marked Series were Updated.");
    Click(form, "btnUpdate");
    Click(form, "btnClose");
    // The bank is closed before its file is read from outside the engine, so the check sees what
    // remains on disk.
    Engine("CLOSE BK;");
    const std::vector<double> stored = BankValues((folder_ / "BK.BNK").string(), "S");
    const std::vector<double> expected = {0.0000000015, 0.1, 123456.789012345, -2.5E-3};
    // The sizes must agree before the bytes are compared, or the comparison could read past the
    // shorter vector.
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_EQ(std::memcmp(stored.data(), expected.data(), 8 * expected.size()), 0);
}

TEST_F(SeriesEditTest, ACellThatIsNoNumberKeepsItsSeriesOutOfTheBank) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    Engine("SERIES A = 1, 2, 3;");
    Engine("SERIES B = 4, 5, 6;");
    ui::Form& form = Open("A,B");
    // Update handles marked series only, so both are marked first.
    Click(form, "btnSwitchAll");
    // Pasting brings in text that typing could not: the x would be dropped as a key, but a pasted
    // x7 stands in the cell.
    ui::TheClipboard().SetText("x7\r\n");
    driver_->ClickCell(Grid(), 2, 3);
    Click(form, "btnGridPaste");
    // Column 3 is series B and row 5 is 2003, so its 6 becomes 9.
    TypeCell(3, 5, "9");
    EXPECT_TRUE(editor_->columns()[0].changed);
    // The boxes are answered in the order they appear: first the refusal, which names the series
    // and the period of the bad cell, then the message for series B, which was written all the
    // same.
    driver_->AnswerBox(platform::AnswerOk, "Series A, period 2001");
    driver_->AnswerBox(platform::AnswerOk, "Marked Series were Updated.");
    Click(form, "btnUpdate");
    // The refused series stays marked as changed, so it can be corrected and updated again.
    EXPECT_TRUE(editor_->columns()[0].changed);
    EXPECT_FALSE(editor_->columns()[1].changed);
    EXPECT_EQ(Values("A", 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values("B", 3), (std::vector<double>{4, 5, 9}));
}

TEST_F(SeriesEditTest, UpdateWritesTheSpanWithContentAndMissingInside) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2010;");
    ui::Form& form = Open("");
    // An empty names dialog leaves just the placeholder; the new series gets its name from the
    // detail dialog, whose handler must be waiting before the button is clicked.
    driver_->OnModal(SeriesDetailFormName, [this](ui::Form& d) {
        EXPECT_EQ(d.caption, "New Series");
        Type(d, "txtName", "NEWS");
        Click(d, "btnOK");
    });
    Click(form, "btnNew");
    EXPECT_EQ(Grid().GetText(2, 2), "NEWS");
    // The six lines go to rows 3 to 8, which are 2001 to 2006: NA, blank, 4, 5, M and 7.
    ui::TheClipboard().SetText("NA\r\n\r\n4\r\n5\r\nM\r\n7\r\n");
    driver_->ClickCell(Grid(), 2, 3);
    Grid().SetSelection(2, 3, 2, 8);
    Click(form, "btnGridPaste");
    driver_->ClickCell(Grid(), 2, 1);
    driver_->AnswerBox(platform::AnswerOk, "Marked Series were Updated.");
    Click(form, "btnUpdate");
    // The span runs from the first to the last cell with content. The NA of 2001 and the blank of
    // 2002 are left off in front, and the empty rows after 2006 behind, while the M of 2005 stays
    // inside.
    EXPECT_EQ(Assign("FROM SERIES NEWS PER1"), "2003A1");
    EXPECT_EQ(Assign("FROM SERIES NEWS PER2"), "2006A1");
    const std::vector<double> v = Values("NEWS", 10);
    EXPECT_EQ(v[2], 4);
    EXPECT_EQ(v[4], MissingWide);
    EXPECT_EQ(v[5], 7);
    // 2007 lies after the end of the series but is exported as the same missing value as the M of
    // 2005. The values alone cannot show where the series ends, which is why its first and last
    // period are asked for above.
    EXPECT_EQ(v[6], MissingWide);
    // Nothing changed any more.
    driver_->AnswerBox(platform::AnswerOk, "No Marked Series have been changed.");
    Click(form, "btnUpdate");
}

TEST_F(SeriesEditTest, AProtectedBanksQuestionAndItsNo) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2002;");
    Engine("OPEN RO;");
    Engine("SERIES RO:P = 1, 2;");
    Engine("CLOSE RO;");
    // The series has to be written while the bank is still open normally; only then is the bank
    // opened again as protected.
    Engine("OPEN <PROTECT> RO;");
    ui::Form& form = Open("RO:P");
    ASSERT_EQ(editor_->columns()[0].bank, "RO");
    EXPECT_NE(editor_->columns()[0].bank_state, 1);
    TypeCell(2, 3, "5");
    // Answering No skips the series. As it was the only one, nothing is left to write and the
    // second box follows.
    driver_->AnswerBox(platform::AnswerNo, "Bank RO is Protected.");
    driver_->AnswerBox(platform::AnswerOk, "No Marked Series have been changed.");
    Click(form, "btnUpdate");
    // The typed value is not thrown away: the series stays changed while the bank keeps its old
    // numbers.
    EXPECT_TRUE(editor_->columns()[0].changed);
    EXPECT_EQ(Values("RO:P", 2), (std::vector<double>{1, 2}));
}

TEST_F(SeriesEditTest, ClosingAsksAboutChangesAndSetsTheSessionBack) {
    Engine("SET FREQUENCY QUARTERLY;");
    Engine("SET PERIOD 1990Q1 1990Q4;");
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    Engine("SERIES A = 1, 2, 3;");
    // The session is quarterly again before the editor opens, so choosing Annual in the names
    // dialog makes it move away from the session's settings, which closing must then bring back.
    Engine("SET FREQUENCY QUARTERLY;");
    Engine("SET PERIOD 1990Q1 1990Q4;");
    ui::Form& form = Open("A", "Annual", "2001", "2003");
    EXPECT_EQ(UpperCase(editor_->frequency_text()).substr(0, 6), "ANNUAL");
    EXPECT_EQ(shown_frequency_, "ANNUAL");
    TypeCell(2, 3, "8");
    // Cancel keeps the editor open; No closes it without writing.
    driver_->AnswerBox(platform::AnswerCancel, "Series changes made without updating Bank.");
    Click(form, "btnClose");
    EXPECT_TRUE(Loaded(SeriesEditFormName));
    driver_->AnswerBox(platform::AnswerNo, "Do you want to Update changed Series?");
    Click(form, "btnClose");
    EXPECT_FALSE(Loaded(SeriesEditFormName));
    EXPECT_EQ(UpperCase(Assign("current frequency")).substr(0, 9), "QUARTERLY");
    // The engine answers with two-digit years here, while the port below receives the period with
    // four digits.
    EXPECT_EQ(Assign("current period start"), "90Q1");
    EXPECT_EQ(Assign("current period end"), "90Q4");
    EXPECT_EQ(shown_period_, "1990Q1 to 1990Q4");
    // The series is annual, so the engine must be set to its frequency and period before the
    // values can be compared.
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    EXPECT_EQ(Values("A", 3), (std::vector<double>{1, 2, 3}));
    // Yes writes before closing.
    Engine("SET FREQUENCY QUARTERLY;");
    Engine("SET PERIOD 1990Q1 1990Q4;");
    ui::Form& again = Open("A", "Annual", "2001", "2003");
    TypeCell(2, 3, "8");
    driver_->AnswerBox(platform::AnswerYes, "Do you want to Update changed Series?");
    Click(again, "btnClose");
    EXPECT_FALSE(Loaded(SeriesEditFormName));
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    EXPECT_EQ(Values("A", 3), (std::vector<double>{8, 2, 3}));
}

TEST_F(SeriesEditTest, TooManyPeriodsAndNamesAreTruncated) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2002;");
    Open("");
    // The engine itself keeps a period below 8000 periods; the grid cuts a longer one.
    driver_->AnswerBox(platform::AnswerOk, "Cannot create tables larger than 8000 rows.");
    // One period too many is cut to 8000; with the two heading rows the grid has 8002 rows.
    editor_->ResetSeriesGrid(8001);
    EXPECT_EQ(editor_->period_count(), 8000);
    EXPECT_EQ(Grid().max_rows(), 8002);
    std::string names;
    // The labels take up one of the 400 grid columns, which leaves room for 399 series: N399 lands
    // in column 400 and N400 is dropped.
    for (int i = 1; i <= 400; ++i)
        names += (i > 1 ? "," : "") + std::string("N") + std::to_string(i);
    editor_->BuildPeriodColumn();
    editor_->pending_names = names;
    driver_->AnswerBox(platform::AnswerOk, "Cannot create tables larger than 400 columns.");
    editor_->LoadSeriesIntoGrid();
    EXPECT_EQ(editor_->series_count(), 399);
    EXPECT_EQ(Grid().max_cols(), 400);
    EXPECT_EQ(Grid().GetText(400, 2), "N399");
    // None of these names exists in the engine, so the last column has its heading but blank
    // cells.
    EXPECT_EQ(Grid().GetText(400, 3), "");
}

TEST_F(SeriesEditTest, ALinkUpdateDuringAnEditLeavesTheEditAndMarksTheColumn) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    Engine("SERIES A = 1, 2, 3;");
    ui::Form& form = Open("A");
    auto& client = form.Get<ui::TextBox>("txtGridClient");
    client.link_mode = 1;  // as a link that is open
    driver_->ClickCell(Grid(), 2, 3);
    driver_->Focus(Grid());
    // The selection covers rows 3 to 5, the cells that the three lines of linked text are meant
    // for.
    Grid().SetSelection(2, 3, 2, 5);
    // No ENTER follows, so the cell is still being edited when the linked data arrives.
    driver_->Keys(form, "4");  // editing row 3
    ASSERT_TRUE(Grid().edit_mode());
    // Setting the text acts as an update from the other program. The 7 is meant for row 3, which
    // is being edited, so it is left out; 8 and 9 go to the rows below, and ENTER then stores the
    // typed 4.
    client.SetText("7\r\n8\r\n9\r\n");
    driver_->Keys(form, "{ENTER}");
    EXPECT_EQ(Column(2), (Texts{"4", "8", "9"}));
    EXPECT_TRUE(editor_->columns()[0].changed);
    // No real link stands behind the mode set by hand, so it is cleared before the forms are
    // unloaded.
    client.link_mode = 0;
}

// ---- the chart panel

TEST_F(SeriesEditTest, TheChartDrawsTheMarkedSeriesWithTheirLegendsAndBottomTitle) {
    Engine("SET FREQUENCY MONTHLY;");
    Engine("SET PERIOD 1995M1 1995M3;");
    Engine("SERIES LOW = 10, 20, 20;");
    Engine("SERIES HIGH = 100, 100, 100;");
    Engine("SERIES MID = 40, 40, 40;");
    ui::Form& form = Open("LOW,HIGH,MID");
    Click(form, "btnSwitchAll");
    EXPECT_EQ(form.Get("btnSwitchAll").caption, "Clear &All");
    // Area: the column with the largest total first (totals 50, 300, 120).
    Choose(form, "lstGraphType", "Area");
    Click(form, "btnGraph");
    std::string dump = editor_->chart().Dump();
    EXPECT_NE(dump.find("type area 1"), std::string::npos);
    // The positions in the dump give the drawing order, so comparing them checks the sorting by
    // total.
    const std::size_t high = dump.find("legend HIGH"), mid = dump.find("legend MID"),
                      low = dump.find("legend LOW");
    ASSERT_NE(high, std::string::npos);
    EXPECT_LT(high, mid);
    EXPECT_LT(mid, low);
    EXPECT_NE(dump.find("bottom title " + Grid().GetText(1, 2) + "  199501 - 199503"),
              std::string::npos);
    // One bar set: every bar in colour 9.
    Click(form, "btnSwitchAll");
    // Clicking a cell in row 1 switches that column's mark; column 3 is HIGH.
    driver_->ClickCell(Grid(), 3, 1);
    EXPECT_EQ(editor_->marked_count(), 1);
    Choose(form, "lstGraphType", "Bar");
    Click(form, "btnGraph");
    dump = editor_->chart().Dump();
    EXPECT_NE(dump.find("set 1 legend HIGH colour"), std::string::npos);
    EXPECT_NE(dump.find("values 100/9 100/9 100/9"), std::string::npos);
    // Copy leaves a PNG on the clipboard.
    ui::TheClipboard().Clear();
    driver_->AnswerBox(platform::AnswerOk, "Graph was copied to the Clipboard.");
    Click(form, "btnGraphCopy");
    const std::string png = ui::TheClipboard().GetData(ui::ClipPng);
    ASSERT_GT(png.size(), 8u);
    // A PNG file begins with one non-text byte followed by these three letters, hence the offset
    // of 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Print to a file gives a PDF.
    ui::PrintSettings print;
    print.to_file = true;
    print.copies = 1;
    // Both the print settings and the file name are queued before the click, since printing to a
    // file asks for both.
    driver_->AnswerPrint(print);
    const std::string pdf = (folder_ / "chart.pdf").string();
    driver_->AnswerFile(pdf);
    Click(form, "btnGraphPrint");
    EXPECT_EQ(testing::ReadWhole(pdf).substr(0, 5), "%PDF-");
}

TEST_F(SeriesEditTest, TheChartRefusesTooManyValuesAndASinglePeriod) {
    Engine("SET FREQUENCY MONTHLY;");
    Engine("SET PERIOD 1901M1 1984M4;");  // 1000 periods
    for (const char* name : {"A", "B", "C", "D"})
        Engine(std::string("SERIES ") + name + " = 1 REPEAT *;");
    ui::Form& form = Open("A,B,C,D");
    // Opening 1000 periods of four series enlarges the grid, and the enlarged grid hides the chart
    // tools. The chart is therefore drawn below by calling the editor directly instead of through
    // the button.
    EXPECT_TRUE(editor_->grid_enlarged());
    EXPECT_FALSE(form.Get("pnlGraphTool").visible);
    Click(form, "btnSwitchAll");
    // Four marked series of 1000 periods are 4000 values, which is refused; taking the mark off
    // column 5 leaves 3000, which is drawn.
    driver_->AnswerBox(platform::AnswerOk, "Too Many Observations");
    editor_->DrawSeriesGraph();
    driver_->ClickCell(Grid(), 5, 1);  // three marked: 3000 values
    EXPECT_EQ(editor_->marked_count(), 3);
    editor_->DrawSeriesGraph();
    // The chart holds the marked series only, though four are loaded.
    EXPECT_EQ(editor_->chart().SetCount(), 3);
    EXPECT_EQ(editor_->series_count(), 4);
    Click(form, "btn3dMaxMin");
    EXPECT_TRUE(form.Get("pnlGraphTool").visible);
    Click(form, "btnClose");

    Engine("SET PERIOD 1990M1 1990M1;");
    Engine("SERIES ONE = 5;");
    ui::Form& single = Open("ONE", "Monthly", "1990M1", "1990M1");
    ASSERT_EQ(editor_->period_count(), 1);
    driver_->AnswerBox(platform::AnswerOk, "At least 2 periods are required to graph.");
    Click(single, "btnGraph");
    // The type can still be chosen when there are too few periods to draw.
    Choose(single, "lstGraphType", "Line");
    EXPECT_EQ(editor_->chart().Kind(), chart::ChartKind::line);
}

// ---- the names and detail dialogs

TEST_F(SeriesEditTest, TheNamesDialogExpandsListsAndRefusesBadNames) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2002;");
    Engine("SERIES GDP = 1, 2;");
    Engine("SERIES CPI = 3, 4;");
    Engine("LIST PAIR = GDP, CPI;");
    Open("");
    struct case_type {
        const char* names;
        const char* box;  // null: accepted
    };
    // An empty name between two commas and a separator other than the comma are both refused. A
    // list name after # is replaced by its members, so #PAIR ends as GDP,CPI.
    const case_type cases[] = {
        {"GDP,,CPI", "Invalid series name."},
        {"GDP;CPI", "Invalid series name."},
        {"#PAIR", nullptr},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.names);
        ui::Form& names = ui::App().LoadForm(SeriesNamesFormName);
        names.Show();
        Type(names, "txtNames", c.names);
        if (c.box != nullptr) driver_->AnswerBox(platform::AnswerOk, c.box);
        Click(names, "btnOK");
        if (c.box == nullptr) {
            EXPECT_FALSE(names.visible());
            // An accepted dialog is hidden, not unloaded, so its tag and the expanded names can
            // still be read. A refused one stays visible for correction.
            EXPECT_EQ(names.tag, "OK");
            EXPECT_EQ(names.Get<ui::TextBox>("txtNames").text(), "GDP,CPI");
        } else {
            EXPECT_TRUE(names.visible());
        }
        // Unloading gives the next case a fresh dialog, without the names or the tag of this one.
        ui::App().Unload(names);
    }
    // Another frequency chosen and then cancelled sets the engine back.
    ui::Form& names = ui::App().LoadForm(SeriesNamesFormName);
    names.Show();
    Choose(names, "lstFrequency", "Quarterly");
    // The choice reaches the engine at once, before OK, so Cancel has to undo it, the period
    // included.
    EXPECT_EQ(UpperCase(Assign("current frequency")).substr(0, 9), "QUARTERLY");
    Click(names, "btnCancel");
    EXPECT_EQ(UpperCase(Assign("current frequency")).substr(0, 6), "ANNUAL");
    EXPECT_EQ(Assign("current period start"), "2001A1");
    // The empty tag is how a cancelled dialog differs from an accepted one.
    EXPECT_EQ(names.tag, "");
}

TEST_F(SeriesEditTest, TheDetailDialogsNameRulesAndItsChanges) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2002;");
    Engine("SERIES GDP = 1, 2;");
    ui::Form& form = Open("GDP");
    // The detail dialog shows the series of the current column, so a cell of GDP is clicked first.
    driver_->ClickCell(Grid(), 2, 3);
    driver_->OnModal(SeriesDetailFormName, [this](ui::Form& d) {
        EXPECT_EQ(d.caption, "Series Detail");
        EXPECT_EQ(d.Get<ui::TextBox>("txtName").text(), "GDP");
        EXPECT_FALSE(d.Get("btnAddChanges").enabled());
        struct case_type {
            const char* typed;
            const char* name;
            const char* version;
        };
        // The part after a point moves to the version field, blanks are taken out, and a name of
        // 17 letters is cut to 15.
        const case_type cases[] = {
            {"GDP.2", "GDP", "2"},
            {"A B", "AB", ""},
            {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNO", ""},
        };
        for (const case_type& c : cases) {
            SCOPED_TRACE(c.typed);
            // The version is emptied first, or the 2 from the first case would still stand there
            // in the next.
            Type(d, "txtVersion", "");
            Type(d, "txtName", c.typed);
            // The name rules are applied when the focus leaves the field, so moving to the label
            // triggers them.
            driver_->Focus(d.Get("txtLabel"));
            EXPECT_EQ(d.Get<ui::TextBox>("txtName").text(), c.name);
            EXPECT_EQ(d.Get<ui::TextBox>("txtVersion").text(), c.version);
        }
        EXPECT_TRUE(d.Get("btnAddChanges").enabled());
        Type(d, "txtName", "REAL");
        Type(d, "txtVersion", "x.y");
        driver_->Focus(d.Get("txtLabel"));
        EXPECT_EQ(d.Get<ui::TextBox>("txtVersion").text(), "x");
        Type(d, "txtLabel", "Real output");
        Click(d, "btnAddChanges");
        EXPECT_FALSE(d.Get("btnAddChanges").enabled());
        // A blank name is refused.
        Type(d, "txtName", "");
        // Closing with an unsaved change asks first. Yes tries to add the blank name, which is
        // refused, and the dialog stays open.
        driver_->AnswerBox(platform::AnswerYes, "Add Changes for Series");
        driver_->AnswerBox(platform::AnswerOk, "A Series Name is required.");
        Click(d, "btnClose");
        EXPECT_TRUE(d.visible());
        // With the name back to the one already added, the dialog can close without another
        // question.
        Type(d, "txtName", "REAL");
        Click(d, "btnClose");
    });
    Click(form, "btnDetail");
    const SeriesColumnInfo& r = editor_->columns()[0];
    EXPECT_EQ(r.name, "REAL");
    // The dialog still showed a small x; the column holds the version in capitals, and the grid
    // joins name and version with a point.
    EXPECT_EQ(r.version, "X");
    EXPECT_EQ(r.label, "Real output");
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(Grid().GetText(2, 2), "REAL.X");
}

// ---- links with other programs

// The other program: the link test peer, serving its form's GridData under topic "Series".
pid_t StartPeer(const std::string& service) {
    // Returns the process id once the program has written something, or -1 if it could not be
    // started or gave no output in time. The caller must end the process and wait for it.
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the writing end of the pipe; the reading end is of use
    // only to this process, so the child closes it.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(QUORIN_DDE_PEER), const_cast<char*>("forms"),
                    const_cast<char*>(service.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, QUORIN_DDE_PEER, &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own writing end. Otherwise a child that dies early would leave
    // the pipe open, and the wait below would run its full time instead of seeing the end of the
    // output.
    close(out[1]);
    char buf[16] = {};
    pollfd p{out[0], POLLIN, 0};
    // Waits at most 20 seconds for the first output. A timeout, an error or the end of the output
    // without any data all count as failure, and the child is then ended and reaped so that no
    // process stays behind.
    if (pid > 0 && (poll(&p, 1, 20000) != 1 || read(out[0], buf, sizeof buf - 1) <= 0)) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    close(out[0]);
    return pid;
}

TEST_F(SeriesEditTest, LinkedDataFromAnotherProgramFillsTheLinkedCellsAndEachChangeFollows) {
    // Connects the link properties of the forms to real conversations. The handler is shared by
    // the whole process, so it is removed again at the end of the test.
    dde::BindFormLinks();
    const pid_t peer = StartPeer("peerapp");
    ASSERT_GT(peer, 0);
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2004;");
    Engine("SERIES L = 1, 2, 3, 4;");
    ui::Form& form = Open("L");
    driver_->ClickCell(Grid(), 2, 4);
    ui::TheClipboard().Clear();
    ui::TheClipboard().SetText("5\r\n", ui::ClipText);
    // The link text names program, topic and item as program|topic!item. The plain text beside it
    // is the other format on the same clipboard.
    ui::TheClipboard().SetText("peerapp|Series!GridData", ui::ClipLink);
    Click(form, "btnGridLink");
    EXPECT_EQ(form.Get<ui::TextBox>("txtGridClient").link_mode, 1);
    EXPECT_TRUE(editor_->columns()[0].changed);
    dde::Conversation peer_control;
    // A second conversation serves as remote control: it tells the other program to change its
    // data, and the change has to come back through the link.
    ASSERT_EQ(peer_control.Open("peerapp", "Series"), 0);
    ASSERT_EQ(peer_control.Execute("fill 3"), 0);
    // Updates arrive only while messages are pumped, so the loop pumps until the text is there and
    // gives up after 200 rounds.
    for (int i = 0; i < 200 && Grid().GetText(2, 4) != "row 3"; ++i)
        dde::Dde().Pump(10);
    // Only the linked cell in row 4, the period 2002, has changed; the cells around it keep their
    // fetched texts.
    EXPECT_EQ(Column(2), (Texts{"1.00", "row 3", "3.00", "4.00"}));
    // A cell that is no number now: Update names it and keeps the bank's values.
    driver_->AnswerBox(platform::AnswerOk, "Series L, period 200201");
    // The only marked series was refused, so the second box reports that there was nothing to
    // write.
    driver_->AnswerBox(platform::AnswerOk, "No Marked Series have been changed.");
    Click(form, "btnUpdate");
    EXPECT_EQ(Values("L", 4), (std::vector<double>{1, 2, 3, 4}));
    // A program that is not there: the box, never a wait.
    ui::TheClipboard().SetText("nosuchapp|Series!GridData", ui::ClipLink);
    driver_->AnswerBox(platform::AnswerOk, "Invalid Link Data on Clipboard.");
    Click(form, "btnGridLink");
    peer_control.Close();
    // The other program is ended and waited for, so that it leaves no zombie process.
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    // The refused series still counts as changed, so closing asks about it.
    driver_->AnswerBox(platform::AnswerNo, "Do you want to Update changed Series?");
    Click(form, "btnClose");
    ui::SetLinkModeHandler({});
}

TEST_F(SeriesEditTest, TheCopiedBlockIsOfferedAsGridDataAndEachEditInsideItReachesTheClient) {
    std::string error;
    // This process is both sides of the link: the server offers the grid and the conversation
    // below is its client.
    ASSERT_TRUE(dde::Dde().StartServer("edsource", error)) << error;
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    Engine("SERIES C = 1, 2, 3;");
    ui::Form& form = Open("C");
    driver_->ClickCell(Grid(), 2, 3);
    // Rows 3 and 4 are copied, which makes 2001 and 2002 the offered block; 2003 in row 5 stays
    // outside.
    Grid().SetSelection(2, 3, 2, 4);
    driver_->AnswerBox(platform::AnswerOk, "Selected area was copied to the Clipboard.");
    Click(form, "btnGridCopy");
    EXPECT_EQ(ui::TheClipboard().GetText(ui::ClipLink), OwnProgramName() + "|Series!GridData");
    dde::Conversation client;
    ASSERT_EQ(client.Open("edsource", "Series"), 0);
    std::vector<std::string> received;
    // The callback writes into a local vector that is destroyed before the conversation, so the
    // link is closed explicitly at the end of the test.
    client.on_update = [&received](const std::string&, const std::string& data, bool) {
        received.push_back(data);
    };
    std::string first;
    // Asking for automatic updates also returns the current data, so the first block does not go
    // through the callback.
    ASSERT_EQ(client.Advise("GridData", dde::LinkKind::Automatic, &first), 0);
    EXPECT_EQ(first, "1.00\r\n2.00\r\n");
    // An edit inside the copied block reaches the client; one outside does not.
    TypeCell(2, 4, "9");
    for (int i = 0; i < 100 && received.empty(); ++i)
        dde::Dde().Pump(10);
    ASSERT_EQ(received.size(), 1u);
    // The whole block is sent again, not just the changed cell, with the 9 as it was typed and
    // without decimals.
    EXPECT_EQ(received[0], "1.00\r\n9\r\n");
    TypeCell(2, 5, "7");
    // Nothing is expected to arrive, so the loop pumps a fixed number of rounds to give a wrong
    // update time to show up.
    for (int i = 0; i < 20; ++i)
        dde::Dde().Pump(10);
    EXPECT_EQ(received.size(), 1u);
    client.Close();
    driver_->AnswerBox(platform::AnswerNo, "Do you want to Update changed Series?");
    Click(form, "btnClose");
    dde::Dde().StopServer();
}

TEST_F(SeriesEditTest, EditingShowsFullPrecisionEscRestoresAndDecimalsRefetch) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2002;");
    Engine("SERIES P = 1.23456789, 2;");
    ui::Form& form = Open("P");
    driver_->ClickCell(Grid(), 2, 3);
    driver_->Focus(Grid());
    driver_->Keys(form, "5");
    ASSERT_TRUE(Grid().edit_mode());
    // Starting the edit swaps the two-decimal text for the full stored number, so nothing is lost
    // if the edit goes on from there.
    EXPECT_EQ(Grid().GetText(2, 3), "1.23456789");
    // ESC brings back the formatted text, and the series does not count as changed.
    driver_->Keys(form, "{ESC}");
    EXPECT_EQ(Grid().GetText(2, 3), "1.23");
    EXPECT_FALSE(editor_->columns()[0].changed);
    // Other decimals fetch the same series again in their format.
    Choose(form, "cmbDecimals", "4");
    EXPECT_EQ(editor_->decimals(), 4);
    EXPECT_EQ(Column(2), (Texts{"1.2346", "2.0000"}));
    EXPECT_EQ(Grid().GetText(2, 1), "1");  // the mark stays as it was
}

TEST_F(SeriesEditTest, AnEngineWithFourByteRealsShowsAndKeepsRoundedValues) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2003;");
    // 16777217 is 2 to the power 24 plus 1, the first whole number a four-byte real cannot hold;
    // it becomes 16777216. 0.1 is rounded too and differs from the eight-byte 0.1.
    Engine("SERIES F = 0.1, MISSING, 16777217;");
    // The values are stored first; from here on the session exchanges four-byte reals, so the
    // rounding happens when the editor fetches them.
    session_.wide_real = false;
    Open("F");
    EXPECT_EQ(Column(2), (Texts{"0.10", "M", "16777216.00"}));
    EXPECT_EQ(editor_->Cell(1, 1).fetched.value(), static_cast<double>(0.1f));
    EXPECT_EQ(editor_->Cell(1, 1).text, "0.10");
    // A missing value is kept as no number at all, so the marker used by the engine cannot be
    // mistaken for data.
    EXPECT_FALSE(editor_->Cell(2, 1).fetched.has_value());
    ColumnWrite write;
    int bad = 0;
    std::vector<SeriesCell> cells = {editor_->Cell(1, 1), editor_->Cell(2, 1), editor_->Cell(3, 1)};
    // With the texts unchanged, the numbers to write come from the fetched values and not from the
    // rounded texts: 0.10 stays the widened four-byte 0.1. The M turns into the missing marker
    // passed in, here the one for four-byte reals.
    ASSERT_EQ(PrepareColumnWrite(Column(2), cells, MissingNarrow, write, bad),
              ColumnWriteResult::ready);
    EXPECT_EQ(write.values,
              (std::vector<double>{static_cast<double>(0.1f), MissingNarrow, 16777216.0}));
    // Set back before the fixture is torn down with the same session.
    session_.wide_real = true;
}

TEST_F(SeriesEditTest, CtrlVPastesAndNewAddsAColumnBesideLoadedSeries) {
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2001 2002;");
    Engine("SERIES A = 1, 2;");
    ui::Form& form = Open("A");
    // Paste into the names row is refused.
    driver_->ClickCell(Grid(), 2, 2);
    driver_->Focus(Grid());
    ui::TheClipboard().SetText("6\r\n");
    driver_->AnswerBox(platform::AnswerOk, "Invalid Paste Target");
    driver_->Keys(form, "^v");
    driver_->ClickCell(Grid(), 2, 4);
    // The same keys work in a value row: the 6 goes into 2002 as pasted, without decimals.
    driver_->Keys(form, "^v");
    EXPECT_EQ(Column(2), (Texts{"1.00", "6"}));
    EXPECT_TRUE(editor_->columns()[0].changed);
    driver_->OnModal(SeriesDetailFormName, [this](ui::Form& d) {
        Type(d, "txtName", "B.V1");
        // Leaving the name field splits B.V1 into name and version before OK is clicked.
        driver_->Focus(d.Get("txtLabel"));
        Click(d, "btnOK");
    });
    Click(form, "btnNew");
    ASSERT_EQ(editor_->series_count(), 2);
    EXPECT_EQ(Grid().GetText(3, 2), "B.V1");
    EXPECT_EQ(editor_->columns()[1].version, "V1");
    EXPECT_EQ(editor_->loaded_names(), "A,B.V1");
    // Adding a series beside a loaded one leaves no marks, so the button offers to mark all and
    // Update is disabled.
    EXPECT_EQ(editor_->marked_count(), 0);
    EXPECT_EQ(form.Get("btnSwitchAll").caption, "Mark &All");
    EXPECT_FALSE(form.Get("btnUpdate").enabled());
    // The mark is gone but the pasted value in A is still unsaved, so closing asks all the same.
    driver_->AnswerBox(platform::AnswerNo, "Do you want to Update changed Series?");
    Click(form, "btnClose");
}

}  // namespace
}  // namespace quorin::frontend::editors
