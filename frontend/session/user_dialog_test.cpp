// User dialogs: the sheet file's reader on whole and broken files, and the sample dialog run by
// a procedure of the real engine whose ACCEPT prompt names it: Enter, Esc and the close box,
// click settings on a group, "=" results stored only for cells that are not 0, a toolbar dialog
// refused and a missing file answered empty.
#include "frontend/session/user_dialog.h"

#include <filesystem>
#include <fstream>

#include "frontend/session/session_test_util.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;

// The sample folder's path without a trailing slash, so each use adds "/" and the file's name.
const std::string Samples = QUORIN_DIALOG_SAMPLES;

// Each text is one edit away from the good sample, so the refusal can be pinned to that edit. The
// load must fail, its message must contain the expected piece, and the target sheet must keep what
// it had.
TEST(DialogSheet, BrokenFilesAreRefusedWithTheirReasonAndLeaveTheSheetAlone) {
    const std::string whole = ReadWhole(Samples + "/sample.dlg");
    // An empty read would leave the edits below nothing to work on, so the test stops here.
    ASSERT_FALSE(whole.empty());
    struct broken_case {
        std::string text;
        // Only a piece of the message, looked for with find, so the wording around it may change.
        const char* reason;
    };
    // The replacements rely on the sample's exact records: if one finds nothing, the text stays
    // whole, the load succeeds and the case fails. SIZE 11 by 2 leaves the sample's lower cells
    // outside. A real TAB inside "Sample Dialog" splits the caption, giving its CELL record seven
    // fields instead of six. "\q" is not one of the three known escapes.
    const broken_case cases[] = {
        {"", "empty"},
        {whole.substr(0, whole.size() / 2), "ends before END"},
        {whole.substr(0, whole.rfind("END")), "ends before END"},
        {ReplaceAll(whole, "CELL\t4\t2\t5\t", "CELL\t4\t2\t4\t"), "unknown cell type 4"},
        {ReplaceAll(whole, "CELL\t4\t2\t5\t", "CELL\t4\t2\t11\t"), "unknown cell type 11"},
        {ReplaceAll(whole, "CELL\t4\t2\t5\t", "CELL\t4\t2\tx\t"), "unknown cell type x"},
        {ReplaceAll(whole, "QUORIN DIALOG SHEET\t1", "QUORIN DIALOG SHEET\t2"), "version 1"},
        {ReplaceAll(whole, "SIZE\t11\t16", "SIZE\t11\t2"), "outside the sheet"},
        {ReplaceAll(whole, "SIZE\t11\t16", "SIZE\t0\t16"), "SIZE"},
        {ReplaceAll(whole, "SIZE\t11\t16", "SIZE\t9999\t16"), "SIZE"},
        {ReplaceAll(whole, "Sample Dialog", "Sample\\q"), "backslash"},
        {ReplaceAll(whole, "Sample Dialog", "Sample\tDialog"), "six fields"},
        {whole + "CELL\t1\t1\t0\t\tlate\n", "after END"},
        {ReplaceAll(whole, "WIDTH\t4", "WIDE\t4"), "unknown record WIDE"},
    };
    ui::UiDriver driver;
    ui::Form& form = ui::App().NewForm("frmSheet");
    auto& sheet = form.Add<ui::Spread>(ui::ControlKind::Spread, "sprd");
    // A marker to detect a partial load. The same sheet serves all cases, so it must survive every
    // refusal.
    sheet.SetText(1, 1, "kept");
    for (const broken_case& c : cases) {
        std::string error;
        EXPECT_FALSE(LoadDialogSheet(c.text, sheet, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(sheet.GetText(1, 1), "kept") << c.reason;
    }
    ui::App().UnloadAll();
}

TEST(DialogSheet, SavedSheetReadsBackTheSameCells) {
    ui::UiDriver driver;
    ui::Form& form = ui::App().NewForm("frmSheet");
    auto& first = form.Add<ui::Spread>(ui::ControlKind::Spread, "first");
    auto& second = form.Add<ui::Spread>(ui::ControlKind::Spread, "second");
    std::string error;
    ASSERT_TRUE(LoadDialogSheet(ReadWhole(Samples + "/sample.dlg"), first, error)) << error;
    // Puts each character that needs escaping into one cell: written raw, the TAB would split the
    // record's fields and the line break would end the record.
    first.SetText(2, 14, "back\\slash\ttab\r\nbreak");
    ASSERT_TRUE(LoadDialogSheet(SaveDialogSheet(first), second, error)) << error;
    EXPECT_EQ(second.max_cols(), first.max_cols());
    EXPECT_EQ(second.max_rows(), first.max_rows());
    first.ForEachText([&](int col, int row, const std::string& text) {
        EXPECT_EQ(second.GetText(col, row), text) << col << "," << row;
    });
    EXPECT_EQ(second.CellType(7, 1), ui::CellCombo);
    // A combo box's items are separated by TAB in memory, so the file has to carry them as "\t"
    // within the single type text field.
    EXPECT_EQ(second.CellStyle(7, 1).type_text.value_or(""), "A\tQ\tM");
    ui::App().UnloadAll();
}

// Runs the dialog through a real ACCEPT. A test first queues what the user will do, then compares
// Ask, which reports the answer and the engine variables, with Told, which builds the same line
// from expected values.
class UserDialogTest : public testing::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the session is used.
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        // The prompts name a bare file, so the samples are copied to the test's folder, where
        // broken variants can also be written without touching the originals.
        for (const char* file : {"sample.dlg", "toolbar.dlg"})
            fs::copy_file(Samples + "/" + file, folder_ / file);
        // Known starting values, which Told repeats as its defaults. DFIDX 1 picks the second item
        // of A, Q, M, counting from 0.
        for (const char* assign :
             {"DNAME LITERAL 'Alpha'", "DRATE 2.5", "DCOUNT 7", "DFREQS LITERAL 'A,Q,M'", "DFIDX 1",
              "DFREQ none", "DOPTA none", "DOPTB 1", "DOPTIONAL none"})
            Run(std::string("ASSIGN <GLOBAL> ") + assign + ";");
    }
    // The answer and the variables after the procedure's ACCEPT named the dialog file.
    std::string Ask(const std::string& file) {
        // The DEFAULT makes an empty answer visible as EMPTY, distinct from CLOSE or STOPPED.
        Run("PROCEDURE DLG; ACCEPT TYPE ANY A PROMPT '$" + file +
            "' DEFAULT 'EMPTY'; TELL 'A=#A'; END;");
        std::string told = Run("DLG;");
        // Read only after the procedure has ended, so these are the values the dialog left in the
        // engine.
        for (const char* variable :
             {"DNAME", "DRATE", "DCOUNT", "DFREQ", "DOPTA", "DOPTB", "DOPTIONAL"})
            told += Run(std::string("TELL '") + variable + "=#" + variable + "';");
        return ReplaceAll(told, "\r\n", " ");
    }
    // The defaults are the values from SetUp, so a test names only what should have changed:
    // Told("STOPPED") means that nothing was stored. The trailing blank matches the last line
    // break, which Ask turns into a blank.
    static std::string Told(const std::string& answer, const std::string& name = "Alpha",
                            const std::string& freq = "none", const std::string& opta = "none",
                            const std::string& optb = "1", const std::string& optional = "none") {
        return "A=" + answer + " DNAME=" + name + " DRATE=2.5 DCOUNT=7 DFREQ=" + freq +
               " DOPTA=" + opta + " DOPTB=" + optb + " DOPTIONAL=" + optional + " ";
    }
    static ui::Spread& Design(ui::Form& form) { return form.Get<ui::Spread>("sprdDesign"); }
};

TEST_F(UserDialogTest, TheDialogShowsTheEngineValuesAndEnterStoresWhatWasEntered) {
    // Registered before Ask, because Ask does not return until the modal dialog has been closed by
    // this handler.
    driver_->OnModal(UserDialogFormName, [&](ui::Form& form) {
        ui::Spread& design = Design(form);
        EXPECT_EQ(form.caption, "Sample Dialog");
        EXPECT_EQ(form.width(), 6600);
        // The sheet file is 11 by 16, but the user sees only a 4 by 5 grid; the coordinates below
        // count within that grid.
        EXPECT_EQ(design.max_cols(), 4);
        EXPECT_EQ(design.max_rows(), 5);
        EXPECT_EQ(design.GetText(1, 1), "Name");
        EXPECT_EQ(design.GetText(2, 1), "Alpha");
        EXPECT_EQ(design.GetText(2, 2), "2.5");
        EXPECT_EQ(design.GetText(4, 1), "Q") << "the index variable chose the item";
        EXPECT_EQ(design.CellStyle(4, 1).type_text.value_or(""), "A\tQ\tM");
        EXPECT_EQ(design.GetText(4, 3), "1");
        EXPECT_EQ(design.active_col(), 2) << "the first input control is the active cell";
        EXPECT_EQ(design.active_row(), 1);
        // The cursor stays off static text and pictures.
        EXPECT_FALSE(design.SetActiveCell(1, 2));
        EXPECT_FALSE(design.SetActiveCell(3, 5));
        design.SetText(2, 1, "Beta");
        driver_->ClickCell(design, 4, 2);
        // Item 2 counts from 0 and is therefore M, which DFREQ must hold afterwards.
        design.UserChooseComboItem(4, 1, 2);
        driver_->Keys(form, "{ENTER}");
    });
    EXPECT_EQ(Ask("sample.dlg"), Told("DONE", "Beta", "M", "YES"));
}

// Both ways out discard the edit but answer differently. The second expectation still has Alpha
// and an unset DFREQ, although the combo box showed an item.
TEST_F(UserDialogTest, EscAndTheCloseBoxStoreNothing) {
    driver_->OnModal(UserDialogFormName, [&](ui::Form& form) {
        Design(form).SetText(2, 1, "Changed");
        driver_->Keys(form, "{ESC}");
    });
    EXPECT_EQ(Ask("sample.dlg"), Told("STOPPED"));
    driver_->OnModal(UserDialogFormName, [&](ui::Form& form) {
        Design(form).SetText(2, 1, "Changed");
        driver_->Close(form);
    });
    EXPECT_EQ(Ask("sample.dlg"), Told("CLOSE"));
}

TEST_F(UserDialogTest, ClickSettingsReachTheGroupAndEqualsResultsOnlyNonZeroCells) {
    driver_->OnModal(UserDialogFormName, [&](ui::Form& form) {
        ui::Spread& design = Design(form);
        driver_->ClickCell(design, 4, 2);  // OPT.A on
        driver_->ClickCell(design, 4, 4);  // OPTIONAL on
        // Turning on OPT.A leaves OPT.B on: sharing a group does not make the boxes exclude each
        // other.
        EXPECT_EQ(design.GetText(4, 3), "1");
        // "opt = 0" clears the group OPT (OPT.A, OPT.B), not OPTIONAL.
        driver_->ClickCell(design, 3, 4);
        EXPECT_EQ(design.GetText(4, 2), "0");
        EXPECT_EQ(design.GetText(4, 3), "0");
        EXPECT_EQ(design.GetText(4, 4), "1");
        // "-" toggles.
        driver_->ClickCell(design, 3, 3);
        EXPECT_EQ(design.GetText(4, 2), "1");
        driver_->ClickCell(design, 3, 3);
        EXPECT_EQ(design.GetText(4, 2), "0");
        // This button closes the dialog with DONE, as Enter does, so the results are stored.
        driver_->ClickCell(design, 1, 5);
    });
    // OPT.A is 0: its "=" result is not stored; OPTIONAL is 1: stored with its text.
    EXPECT_EQ(Ask("sample.dlg"), Told("DONE", "Alpha", "Q", "none", "0", "1"));
}

// No modal handler is queued, as no dialog should open. A file that is found but refused answers
// CLOSE; a missing one answers empty, so the DEFAULT shows.
TEST_F(UserDialogTest, ToolbarBrokenAndMissingFilesAreRefused) {
    driver_->AnswerBox(platform::AnswerOk, "Can't use a Toolbar/Option Dialog in a Procedure");
    EXPECT_EQ(Ask("toolbar.dlg"), Told("CLOSE"));
    EXPECT_EQ(driver_->boxes().back().title, UserDialogTitle);

    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before Ask opens it.
    std::ofstream(folder_ / "cut.dlg") << ReadWhole(Samples + "/sample.dlg").substr(0, 400);
    driver_->AnswerBox(platform::AnswerOk, "Error During Load:\r\ncut.dlg: ");
    EXPECT_EQ(Ask("cut.dlg"), Told("CLOSE"));
    std::ofstream(folder_ / "typed.dlg")
        << ReplaceAll(ReadWhole(Samples + "/sample.dlg"), "CELL\t4\t2\t5\t", "CELL\t4\t2\t6\t");
    driver_->AnswerBox(platform::AnswerOk, "unknown cell type 6");
    EXPECT_EQ(Ask("typed.dlg"), Told("CLOSE"));

    driver_->AnswerBox(platform::AnswerOk, "Cannot find nothere.dlg");
    EXPECT_EQ(Ask("nothere.dlg"), Told("EMPTY"));
}

// The first "$" marks the special prompt and the second makes it a client request. YES_NO is the
// request, the text after the next "$" is what the box shows, and Yes comes back as "Y".
TEST_F(UserDialogTest, APromptBeginningWithTwoDollarsIsAClientRequest) {
    driver_->AnswerBox(platform::AnswerYes, "Really?");
    Run("PROCEDURE DLG; ACCEPT TYPE ANY A PROMPT '$$YES_NO$Really?'; TELL 'A=#A'; END;");
    EXPECT_EQ(Run("DLG;"), "A=Y\r\n");
}

}  // namespace
}  // namespace quorin::frontend
