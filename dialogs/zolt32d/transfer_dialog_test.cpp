// The transfer dialog headless with a real engine: a file written from every page and read
// back, the decimals outside the list, the question on closing and a failed save that keeps the
// dialog open, the command test with its output in place of the memos.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dialogs/zolt32d/transfer_series.h"
#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/list_controls.h"

namespace quorin::dialogs {
namespace {

using testing::DialogsTest;
using testing::ReadAll;
namespace fs = std::filesystem;

// Must equal the name under which the dialog creates its form, or the driver would have no script
// for it.
constexpr const char* Form = "TTransferDialog";

// Each test drives the dialog as a user would: a script fills controls by name, clicks buttons and
// ends with Close, while DoTransfer waits. The tests then look at the file on disk or at the
// engine. The answers to message boxes are lined up before the click that brings the boxes up,
// because that click doesn't return until they are answered.
class TransferDialogTest : public DialogsTest {
  protected:
    // The base sets up first, as the engine is started on top of what it prepares.
    void SetUp() override {
        DialogsTest::SetUp();
        StartEngine();
    }
    // Runs the dialog with `script`; the script ends it.
    void Run(const std::function<void(ui::Form&)>& script) {
        // The script is registered before DoTransfer is called, since that call returns only after
        // the dialog has closed.
        driver().OnModal(Form, script);
        EXPECT_EQ(DoTransfer(session_), 0);
    }
    static ui::TextBox& Edit(ui::Form& f, const char* name) { return f.Get<ui::TextBox>(name); }
    // Pages go by position, from 0 for File to 6 for Mail.
    static void Page(ui::Form& f, int page) { f.Get<ui::TabStrip>("tabPages").SetTab(page); }
};

TEST_F(TransferDialogTest, AFileWrittenFromThePagesReadsBack) {
    Run([this](ui::Form& f) {
        EXPECT_EQ(f.caption, "Transfer Series File");
        EXPECT_EQ(f.Get("btnOpen").caption, "&Open...");
        Edit(f, "txtFile").SetText("daily");
        EXPECT_EQ(f.Get("btnOpen").caption, "&Open");
        EXPECT_EQ(f.Get("btnSave").caption, "&Save");
        Page(f, 1);
        // The blank line and the padding around #MAIN check that saving drops the one and trims
        // the other, so three entries are numbered 1 to 3.
        Edit(f, "txtSeries").SetText("GDP\r\n\r\n  #MAIN  \r\nCPI-100\r\n");
        Page(f, 2);
        Edit(f, "txtBefore").SetText("SET FREQ Q;");
        Page(f, 3);
        f.Get<ui::CheckBox>("chkDates").SetValue(0);
        f.Get<ui::ComboBox>("cboDecimals").SetListIndex(3);
        Page(f, 4);
        // Saved without its blanks, as the expected text below shows.
        Edit(f, "txtExcelFile").SetText(" book ");
        Page(f, 5);
        f.Get<ui::CheckBox>("chkTabs").SetValue(1);
        Page(f, 6);
        Edit(f, "txtTo").SetText("anna; bo");
        Page(f, 0);
        driver().Click(f.Get("btnSave"));
        EXPECT_EQ(f.Get("lblFileStatus").caption, "Saved");
        Page(f, 1);
        EXPECT_EQ(f.Get("lblFileStatus").caption, "") << "a page turn clears the status";
        driver().Click(f.Get("btnClose"));  // saved: no question
    });
    // Compares the whole file, so the order of sections and keys, the "\r\n" breaks and the
    // defaults of untouched controls are all held fixed.
    EXPECT_EQ(ReadAll(work_ / "daily.TSF"),
              "[Series]\r\nSeries1=GDP\r\nSeries2=#MAIN\r\nSeries3=CPI-100\r\nSeries=3\r\n"
              "[Before]\r\nBefore1=SET FREQ Q;\r\nBefore=1\r\n[After]\r\nAfter=0\r\n"
              "[Options]\r\nIncludeNames=1\r\nIncludeDates=0\r\nNamesAcross=1\r\n"
              "FormatDates=1\r\nDecimals=3\r\nMissing=NA\r\n"
              "[Excel]\r\nExcelFile=book\r\nExcelSheet=\r\nExcelRow=1\r\nExcelCol=1\r\n"
              "[Export]\r\nExportFile=\r\nTabs=1\r\nClipboard=0\r\nPrint=0\r\n"
              "[Mail]\r\nMailDialog=0\r\nMailSubject=QUORIN Series\r\nMailTo=anna; bo\r\n"
              "MailCopy=\r\n");

    Run([this](ui::Form& f) {
        // Differs in case from the saved daily.TSF, so this passes only if the lookup ignores
        // case.
        Edit(f, "txtFile").SetText("DAILY.TSF");
        driver().Click(f.Get("btnOpen"));
        EXPECT_EQ(f.Get<ui::TabStrip>("tabPages").tab(), 1);
        // The memo comes back in its tidied form, with no break after the last line.
        EXPECT_EQ(Edit(f, "txtSeries").text(), "GDP\r\n#MAIN\r\nCPI-100");
        EXPECT_EQ(Edit(f, "txtBefore").text(), "SET FREQ Q;");
        EXPECT_EQ(f.Get<ui::CheckBox>("chkDates").value(), 0);
        EXPECT_EQ(f.Get<ui::CheckBox>("chkTabs").value(), 1);
        EXPECT_EQ(f.Get<ui::ComboBox>("cboDecimals").list_index(), 3);
        EXPECT_EQ(Edit(f, "txtTo").text(), "anna; bo");
        // Closing right after opening asks whether to save.
        driver().AnswerBox(platform::AnswerNo, "Save Transfer File?");
        driver().Click(f.Get("btnClose"));
    });
}

TEST_F(TransferDialogTest, DecimalsOutsideTheListAndAFailedSave) {
    // Has no section headings, which shows that reading goes by the keys alone.
    std::ofstream(work_ / "odd.tsf") << "Decimals=9\r\nSeries=1\r\nSeries1=GDP\r\n";
    Run([this](ui::Form& f) {
        Edit(f, "txtFile").SetText("odd.tsf");
        driver().Click(f.Get("btnOpen"));
        EXPECT_EQ(f.Get<ui::ComboBox>("cboDecimals").list_index(), -1);
        Page(f, 0);
        // Saving under a second name while nothing is selected in the list produces the empty
        // Decimals value checked after the run.
        Edit(f, "txtFile").SetText("odd2.tsf");
        driver().Click(f.Get("btnSave"));
        Edit(f, "txtFile").SetText("missing.tsf");
        driver().AnswerBox(platform::AnswerOk, "Cannot read file.");
        driver().Click(f.Get("btnOpen"));
        // A save that fails at closing keeps the dialog and the work.
        Edit(f, "txtFile").SetText((work_ / "no" / "such" / "folder.tsf").string());
        f.Get("lblFileStatus").caption.clear();
        EXPECT_TRUE(f.visible());
        driver().Click(f.Get("btnClose"));  // saved before: no question
    });
    const std::string saved = ReadAll(work_ / "odd2.tsf");
    // The breaks on both sides make sure that the value is truly empty and the key stands on its
    // own line.
    EXPECT_NE(saved.find("\r\nDecimals=\r\n"), std::string::npos);
    // Feeds the same empty value to the record reader, which must settle on the default of 2.
    std::vector<std::string> lines = {"Decimals="};
    TSFType record;
    ReadTsfOptions(lines, record);
    EXPECT_EQ(record.Decimals, 2) << "an empty value reads as 2";

    // A new dialog starts unsaved, so Close asks. Yes leads to a save into a folder that doesn't
    // exist, which fails and keeps the dialog open.
    Run([this](ui::Form& f) {
        Edit(f, "txtFile").SetText((work_ / "no" / "such" / "folder.tsf").string());
        driver().AnswerBox(platform::AnswerYes, "Save Transfer File?");
        driver().AnswerBox(platform::AnswerOk, "Cannot create file.");
        driver().Click(f.Get("btnClose"));
        EXPECT_TRUE(f.visible()) << "the dialog stays open after a failed save";
        // The failed save didn't count as saved, so the second Close has to ask again; No then
        // ends the dialog.
        driver().AnswerBox(platform::AnswerNo, "Save Transfer File?");
        driver().Click(f.Get("btnClose"));
    });
}

TEST_F(TransferDialogTest, TestingTheCommands) {
    Run([this](ui::Form& f) {
        Page(f, 2);
        // Both memos are still empty here, and an empty list counts as a failure.
        driver().Click(f.Get("btnTest"));
        EXPECT_EQ(f.Get("lblCmdStatus").caption, "Commands failed") << "nothing to run";
        EXPECT_TRUE(f.Get("txtOutput").visible);
        EXPECT_FALSE(f.Get("txtBefore").visible);
        driver().Click(f.Get("btnBack"));
        EXPECT_TRUE(f.Get("txtBefore").visible);
        EXPECT_FALSE(f.Get("btnBack").visible);

        Edit(f, "txtBefore").SetText("SERIES TESTED = 1;");
        // The blank first line must not reach the engine as a command.
        Edit(f, "txtAfter").SetText("\r\nSERIES AFTERWARDS = 2;\r\n");
        driver().Click(f.Get("btnTest"));
        EXPECT_EQ(f.Get("lblCmdStatus").caption, "Commands ran OK");
        EXPECT_EQ(Edit(f, "txtOutput").text(), "");
        // The valid Before command stays in place, so the run fails only through the After memo,
        // and the output must name the command at fault.
        Edit(f, "txtAfter").SetText("NO SUCH COMMAND;");
        EXPECT_EQ(f.Get("lblCmdStatus").caption, "") << "an edit clears the status";
        driver().Click(f.Get("btnTest"));
        EXPECT_EQ(f.Get("lblCmdStatus").caption, "Commands failed");
        EXPECT_NE(Edit(f, "txtOutput").text().find("NO SUCH COMMAND"), std::string::npos);
        driver().AnswerBox(platform::AnswerNo, "Save Transfer File?");
        driver().Click(f.Get("btnClose"));
    });
    double value = 0;
    std::int32_t count = 0;
    // The result 0 proves that the After command ran in the caller's own session and that its
    // series outlives the dialog.
    EXPECT_EQ(GetSeries(session_, "AFTERWARDS", 1, &value, &count), 0);
}

}  // namespace
}  // namespace quorin::dialogs
