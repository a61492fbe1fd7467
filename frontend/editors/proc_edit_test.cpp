// The procedure editor and its go-to dialog headless against the real engine: retrieve, edit,
// save into the primary bank and into another one, the procedure run afterwards, the size
// limits, go-to by line and by text and F3, and the same round trip with an engine that does
// not share the front end's files, through FILETOSERVER and FILEFROMSERVER.
#include "frontend/editors/proc_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/editors/go_to.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::editors {
namespace {

namespace fs = std::filesystem;

class ProcEditTest : public dialogs::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        editor_ = RegisterProcedureEditor(*env_);
    }
    void TearDown() override {
        ui::App().UnloadAll();
        editor_.reset();
        DialogTest::TearDown();
    }
    ui::Form& Open() { return Show(ProcEditFormName); }
    ui::TextBox& Text(ui::Form& form) { return form.Get<ui::TextBox>("txtProcedure"); }
    // What the engine prints when the procedure runs.
    std::string RunProcedure(const std::string& name) {
        std::string command = name + ";";
        std::int16_t mode = 0;
        return ExecuteCommand(session_, command, ExecuteNoEcho, mode);
    }
    void Retrieve(ui::Form& form, const std::string& name) {
        Type(form, "txtProcedureName", name);
        Click(form, "btnRetrieve");
    }
    // Goto... with the dialog's choices.
    void GoTo(ui::Form& form, bool line_number, const std::string& criteria) {
        driver_->OnModal(GoToFormName, [this, line_number, criteria](ui::Form& go_to) {
            Click(go_to, line_number ? "optLineNumber" : "optText");
            Type(go_to, "txtCriteria", criteria);
            Click(go_to, "btnOK");
        });
        Click(form, "btnGoto");
    }
    // The scratch files the editor left in the session's scratch folder.
    int ScratchFilesLeft() const {
        const std::string folder = TempDirectory();
        return fs::exists(folder + editor_->scratch_name()) ? 1 : 0;
    }

    std::shared_ptr<ProcedureEditor> editor_;
};

TEST_F(ProcEditTest, RetrievedTextIsEditedSavedAndRuns) {
    Engine("PROCEDURE GREET; TELL 'hello'; END;");
    ui::Form& form = Open();
    EXPECT_EQ(form.caption, "Procedure Edit and Display");
    EXPECT_EQ(form.help_context_id, 16900);
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());
    EXPECT_FALSE(form.Get("btnGoto").enabled());
    EXPECT_EQ(form.Get("lblPrimaryBank").caption, "Primary bank is WORK");

    Retrieve(form, "greet");
    const std::string scratch = QuotePathIfNeeded(TempDirectory() + editor_->scratch_name());
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"DUMP <MUTE> PROCEDURE GREET " + scratch + ";"}));
    EXPECT_EQ(FlagsOf(Commands()[0]), 3);
    // Each line of the dump ends with CR LF; the dump ends with an empty line.
    EXPECT_EQ(Text(form).text(), "PROCEDURE GREET; TELL 'hello'; END;\r\n\r\n");
    EXPECT_FALSE(editor_->modified());
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());
    EXPECT_TRUE(form.Get("btnGoto").enabled());
    EXPECT_EQ(ScratchFilesLeft(), 0);

    Text(form).SetText(ReplaceAll(Text(form).text(), "hello", "good day"));
    EXPECT_TRUE(editor_->modified());
    sent_.clear();
    driver_->AnswerBox(platform::AnswerOk, "Procedure saved to bank.");
    Click(form, "btnSave");
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0], "OBEY <ECHO=NO> " + scratch + ";");
    EXPECT_FALSE(editor_->modified());
    EXPECT_EQ(ScratchFilesLeft(), 0);
    EXPECT_NE(RunProcedure("GREET").find("good day"), std::string::npos);
}

TEST_F(ProcEditTest, SavingIntoAnotherBankRewritesTheHeader) {
    Engine("OPEN <PRIMARY> MAIN;");
    Engine("OPEN USER;");
    Engine("PROCEDURE <SYSTEM> MYPROC; TELL 'in user'; END;");
    ui::Form& form = Open();
    auto& banks = form.Get<ui::ComboBox>("cmbTargetBank");
    ASSERT_GE(banks.list_count(), 2);
    EXPECT_EQ(banks.List(0), "MAIN");
    EXPECT_EQ(form.Get("lblPrimaryBank").caption, "Primary bank is MAIN");
    Retrieve(form, "MYPROC");
    Choose(form, "cmbTargetBank", "USER");
    driver_->AnswerBox(platform::AnswerOk, "Procedure saved to bank.");
    Click(form, "btnSave");
    EXPECT_EQ(form.Get<ui::TextBox>("txtProcedureName").text(), "USER:MYPROC");
    EXPECT_EQ(Text(form).text().substr(0, 32), "PROCEDURE <SYSTEM> USER:MYPROC; ");
    EXPECT_NE(Objects("USER", 14).find("MYPROC"), std::string::npos);

    // Back to the primary bank: the bank prefix goes.
    Choose(form, "cmbTargetBank", "MAIN");
    Text(form).SetText("PROCEDURE OTHER:P2;\r\nTELL 'two';\r\nEND;");
    driver_->AnswerBox(platform::AnswerOk, "Procedure saved to bank.");
    Click(form, "btnSave");
    EXPECT_EQ(form.Get<ui::TextBox>("txtProcedureName").text(), "P2");
    EXPECT_NE(Objects("MAIN", 14).find("P2"), std::string::npos);
    EXPECT_NE(RunProcedure("P2").find("two"), std::string::npos);
}

TEST_F(ProcEditTest, FailuresShowTheirBoxesAndLeaveTheBankAlone) {
    Engine("OPEN RO;");
    Engine("PROCEDURE RO:KEPT; TELL 'kept'; END;");
    Engine("CLOSE RO;");
    Engine("OPEN <PROTECT> RO;");
    ui::Form& form = Open();
    // A name of blanks retrieves nothing.
    Type(form, "txtProcedureName", "   ");
    EXPECT_FALSE(form.Get("btnRetrieve").enabled());
    driver_->AnswerBox(platform::AnswerOk, "Could not find procedure NOSUCH in any open bank.");
    Retrieve(form, "nosuch");
    EXPECT_EQ(driver_->boxes().back().style, platform::BoxOk | platform::BoxIconWarning);
    EXPECT_EQ(form.Get<ui::TextBox>("txtProcedureName").text(), "NOSUCH");
    driver_->AnswerBox(platform::AnswerOk, "No procedure text to save.");
    Click(form, "btnSave");
    // A text that does not compile is not stored.
    Text(form).SetText("PROCEDURE BROKEN;\r\nIF;\r\nEND;");
    driver_->AnswerBox(platform::AnswerOk, "Procedure save failed.");
    Click(form, "btnSave");
    EXPECT_TRUE(editor_->modified());
    EXPECT_EQ(Objects("WORK", 14).find("BROKEN"), std::string::npos);
    EXPECT_EQ(ScratchFilesLeft(), 0);
    // The protected bank is no target.
    EXPECT_EQ(form.Get<ui::ComboBox>("cmbTargetBank").FindItem("RO"), -1);
    for (const ui::ShownBox& box : driver_->boxes())
        EXPECT_EQ(box.title, "Procedure Edit and Display") << box.text;
}

TEST_F(ProcEditTest, TheSizeLimitsOfARetrievedText) {
    // The dump of a procedure typed on one line is that line.
    const std::string head = "PROCEDURE BIG; TELL '";
    const std::string tail = "'; END;";
    const std::size_t fixed = head.size() + tail.size();
    struct size_case {
        std::size_t total;
        bool accepted;
    };
    for (const size_case c : {size_case{32000, true}, size_case{32001, false}}) {
        SCOPED_TRACE(c.total);
        const std::string body(c.total - fixed, 'x');
        Engine("PROCEDURE BIG; TELL '" + body + "'; END;");
        ui::Form& form = Open();
        if (c.accepted) {
            driver_->AnswerBox(platform::AnswerOk,
                               "PROCEDURE is too large.  Reduce size prior to saving");
        } else {
            driver_->AnswerBox(platform::AnswerOk, "PROCEDURE BIG is too large.");
        }
        Retrieve(form, "BIG");
        EXPECT_EQ(Text(form).text().size(), c.accepted ? c.total + 4 : 0u)
            << "the text and the dump's two line ends";
        ui::App().Unload(form);
    }
}

TEST_F(ProcEditTest, GoToLineAndTextAndSearchAgain) {
    Engine("PROCEDURE FIND; TELL 'one'; TELL 'Two'; END;");
    ui::Form& form = Open();
    Text(form).SetText("PROCEDURE FIND;\r\nTELL 'one';\r\nTELL 'two';\r\nTELL 'TWO';\r\nEND;");
    auto& text = Text(form);
    // Line 10 of a text of 4 line breaks: the fourth, and the dialog shows 4.
    GoTo(form, true, "10");
    EXPECT_EQ(text.sel_start(), static_cast<int>(LinePosition(editor_->snapshot(), 4)));
    EXPECT_EQ(text.sel_length(), 0);
    EXPECT_EQ(ui::App().FindForm(GoToFormName)->Get<ui::TextBox>("txtCriteria").text(), "4");
    GoTo(form, true, "2");
    EXPECT_EQ(text.sel_start(), static_cast<int>(editor_->snapshot().find("\n", 17)));

    GoTo(form, false, "two");
    const std::size_t first = editor_->snapshot().find("two");
    EXPECT_EQ(text.sel_start(), static_cast<int>(first));
    EXPECT_EQ(text.sel_text(), "two");
    // F3 finds the next one without regard to case, then nothing more.
    driver_->Keys(form, "{F3}");
    EXPECT_EQ(text.sel_text(), "TWO");
    driver_->AnswerBox(platform::AnswerOk, "Search text not found.");
    driver_->Keys(form, "{F3}");
    // Ctrl+Home starts again from the top.
    driver_->Keys(form, "^{HOME}");
    EXPECT_EQ(editor_->search_start(), 1);
    text.SetSelStart(0);
    driver_->Keys(form, "{F3}");
    EXPECT_EQ(text.sel_start(), static_cast<int>(first));
    // F3 searches the snapshot of the last Goto..., not the text as edited since.
    text.SetText(std::string(200, 'z'));
    text.SetSelStart(0);
    driver_->Keys(form, "^{HOME}");
    driver_->Keys(form, "{F3}");
    EXPECT_EQ(text.sel_start(), static_cast<int>(first));
    EXPECT_EQ(text.sel_text(), "zzz");

    driver_->AnswerBox(platform::AnswerOk, "Text not found.");
    GoTo(form, false, "absent");
}

TEST_F(ProcEditTest, TheGoToDialogChecksItsInputAndKeepsItAfterOk) {
    ui::Form& go_to = Show(GoToFormName);
    EXPECT_EQ(go_to.caption, "GoTo Line Number or Text");
    EXPECT_EQ(go_to.help_context_id, 16900);
    EXPECT_TRUE(go_to.Get<ui::OptionButton>("optLineNumber").value());
    EXPECT_EQ(go_to.Get("lblCriteria").caption, "Line:");
    driver_->AnswerBox(platform::AnswerOk, "Enter a Line Number.");
    Click(go_to, "btnOK");
    Type(go_to, "txtCriteria", "abc");
    driver_->AnswerBox(platform::AnswerOk, "Invalid Line Number.");
    Click(go_to, "btnOK");
    EXPECT_EQ(driver_->boxes().back().style, platform::BoxOk | platform::BoxIconError);
    Click(go_to, "optText");
    EXPECT_EQ(go_to.Get("lblCriteria").caption, "Text:");
    Type(go_to, "txtCriteria", "  find  ");
    Click(go_to, "btnOK");
    EXPECT_EQ(go_to.tag, "OK");
    EXPECT_FALSE(go_to.visible());
    EXPECT_EQ(go_to.Get<ui::TextBox>("txtCriteria").text(), "find");
    go_to.Show();
    EXPECT_TRUE(go_to.Get<ui::OptionButton>("optText").value());
    Click(go_to, "btnCancel");
    EXPECT_FALSE(Loaded(GoToFormName));
    ui::Form& again = Show(GoToFormName);
    EXPECT_TRUE(again.Get<ui::OptionButton>("optLineNumber").value());
    EXPECT_EQ(again.Get<ui::TextBox>("txtCriteria").text(), "");
}

// An engine that does not share the front end's files gets the scratch file through the
// SUPPORT bank's FILETOSERVER and gives the dump back through FILEFROMSERVER.
TEST_F(ProcEditTest, ARemoteEngineMovesTheFileThroughTheSupportProcedures) {
    Engine("PROCEDURE FAR; TELL 'far away'; END;");
    session_.windows_login = false;
    ui::Form& form = Open();
    Retrieve(form, "FAR");
    const std::string engine_copy = session_.folder + "/" + editor_->scratch_name();
    const std::string local = TempDirectory() + editor_->scratch_name();
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{
                  "DUMP <MUTE> PROCEDURE FAR " + editor_->scratch_name() + ";",
                  "FILEFROMSERVER SOURCE=" + engine_copy + " TARGET=" + local + " FORMAT=TEXT;"}));
    EXPECT_EQ(Text(form).text(), "PROCEDURE FAR; TELL 'far away'; END;\r\n\r\n");
    EXPECT_FALSE(fs::exists(engine_copy));
    EXPECT_FALSE(fs::exists(local));

    Text(form).SetText(ReplaceAll(Text(form).text(), "far away", "near"));
    sent_.clear();
    driver_->AnswerBox(platform::AnswerOk, "Procedure saved to bank.");
    Click(form, "btnSave");
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{
                  "FILETOSERVER SOURCE=" + local + " TARGET=" + engine_copy + " FORMAT=TEXT;",
                  "OBEY <ECHO=NO> " + QuotePathIfNeeded(engine_copy) + ";"}));
    EXPECT_FALSE(fs::exists(engine_copy));
    EXPECT_NE(RunProcedure("FAR").find("near"), std::string::npos);

    // A source file that is not there: the procedure fails, and so does the command.
    std::string command = "FILETOSERVER SOURCE=" + TempDirectory() +
                          "none.txt TARGET=" + session_.folder + "/none.txt FORMAT=TEXT;";
    std::int16_t mode = 0;
    const std::string out = ExecuteCommand(session_, command, ExecuteNoEcho, mode);
    EXPECT_NE(mode, 0) << out;
    EXPECT_NE(out.find("Could not copy"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(session_.folder + "/none.txt"));
}

}  // namespace
}  // namespace quorin::frontend::editors
