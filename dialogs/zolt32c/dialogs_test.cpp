// The dialogs headless over a scripted engine: what each sends, refuses and shows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/zolt32c.h"
#include "dialogs/zolt32c/zolt32c_test_util.h"
#include "platform/com/handles.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"

namespace quorin::dialogs {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;
// Runs the dialogs without windows and checks the exact commands they send, the boxes they raise
// and the result they return. A test first scripts the engine's answers and registers a handler
// for a form's name; the Run routine then opens the form, and the handler types, clicks and ends
// it from inside the modal run. The answer to a message box must be queued before the click that
// raises it. Commands pile up in engine.commands over a whole test unless cleared, so the list
// compared at the end often spans several dialogs, while lookups of options, banks and lists do
// not appear in it. A second fixture adds a loaded library for the borrowed services.
constexpr int Ok = platform::AnswerOk;

class DialogsTest : public HeadlessTest {
  protected:
    // Types as a user would and does not set the text: typing "" leaves an edit as it is, which
    // the period test relies on. Where an edit must be replaced, the tests call SetText first.
    void Type(ui::Form& f, const char* name, const std::string& text) {
        driver().Type(f.Get(name), text);
    }
    void Click(ui::Form& f, const char* name) { driver().Click(f.Get(name)); }
    // A click toggles the box, so the result depends on its starting value: a box that opens
    // ticked is cleared by this.
    void Check(ui::Form& f, const char* name) { driver().Click(f.Get(name)); }
    static std::string Pane(ui::Form& f, const char* name = "txtOutput") {
        return f.Get<ui::TextBox>(name).text();
    }
    // GoogleTest builds a new fixture for each test, so scripts and recorded commands never carry
    // over from one test to another.
    FakeEngine engine;
};

TEST_F(DialogsTest, ExecutionDrainsLongOutputAndEndsUnansweredPrompts) {
    // Replies are used up in order, one for each call. Status 6 makes the code send "S" until a
    // reply has status 0: here PRINT X; gets 6, the first S gets 6 again and the second S gets 0.
    engine.replies = {{"first part\n", 6}, {"dropped", 6}, {"dropped", 0}};
    command_outcome r = ExecuteDialogCommand(session(), "PRINT X;", "before\r\n", true, true);
    ASSERT_TRUE(r.output.has_value());
    EXPECT_FALSE(r.failed);
    // The result is the given prefix, the echoed command and the first reply with its "\n" turned
    // into "\r\n". The text of the replies to "S" is thrown away.
    EXPECT_EQ(*r.output, "before\r\n => PRINT X;\r\nfirst part\r\n");
    EXPECT_EQ(engine.commands, (Strings{"PRINT X;", "S", "S"}));

    // A prompt: empty answers until the engine is ready again; nothing the dialog sends next
    // is taken as the prompt's answer.
    engine.commands.clear();
    // Status 1 is answered with an empty command twice, until status 0 comes. The run still counts
    // as failed although it ended with 0, and only the first text is kept.
    engine.replies = {{"asking", 1}, {"", 1}, {"ended", 0}};
    r = ExecuteDialogCommand(session(), "ASKIT;", "", false, true);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(*r.output, "asking");
    EXPECT_EQ(engine.commands, (Strings{"ASKIT;", "", ""}));

    // A graph request is no answer either.
    engine.replies = {{"", 4}, {"", 0}};
    EXPECT_TRUE(ExecuteDialogCommand(session(), "GRAPH X;", "", false, true).failed);

    // A call that fails: the communication error, no output.
    engine.replies = {{"", 0, 5}};
    // The third field makes the call itself fail. The missing output is what tells this case from
    // a command the engine refused, which still has text to show.
    driver().AnswerBox(Ok, "QUORIN server communication error.");
    r = ExecuteDialogCommand(session(), "PRINT X;", "", true, true);
    EXPECT_FALSE(r.output.has_value());
    EXPECT_TRUE(r.failed);

    // Words the engine spells otherwise reach it in its own words.
    engine.commands.clear();
    ExecuteDialogCommand(session(), "Predict <Backtrack 4> E1;", "", true, true);
    // The word changes only on its way to the engine; the pane goes on showing Backtrack, as the
    // Predict test checks.
    EXPECT_EQ(engine.commands, (Strings{"Predict <BACKCAST 4> E1;"}));

    // A command the link cannot carry is refused whole, never cut.
    engine.commands.clear();
    driver().AnswerBox(Ok, "The command is too long to send.");
    // This command has 8 + 70000 + 1 = 70009 characters. The Include test shows that one of 32007
    // still goes through.
    r = ExecuteDialogCommand(session(), "Include " + std::string(70000, 'E') + ";", "", true, true);
    EXPECT_FALSE(r.output.has_value());
    EXPECT_TRUE(engine.commands.empty());
}

TEST_F(DialogsTest, OpenBanksRefusesAnEmptyNameAndOpensWithOptionsAndLabel) {
    // Saved options come as one string split at ";", in the order of the boxes: 1 ticks Auto, 0
    // clears Primary, and the empty third entry leaves Protect at No.
    engine.options["OPEN"] = "1;0;";
    // Keyed by the whole command text as the engine receives it, so a changed space or word in a
    // command misses its script. Without a number the reply counts as a success.
    engine.by_command["Query Banks;"] = {"WORK\n"};
    driver().OnModal("OpenBanksDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::CheckBox>("chkAuto").value(), 1);
        EXPECT_EQ(f.Get<ui::CheckBox>("chkPrimary").value(), 0);
        // The dialog asks for the open banks by itself while opening, before any click.
        EXPECT_EQ(Pane(f), " => Query Banks;\r\nWORK\r\n");
        driver().AnswerBox(Ok, "Enter a bank name.");
        Click(f, "btnOpen");
        // The file dialog's path goes into the name; the dialog offers bank files.
        driver().AnswerFile("/data/us.bnk");
        // A file that does not exist yet is offered to be made.
        driver().AnswerBox(platform::AnswerYes);
        Click(f, "btnFiles");
        ASSERT_EQ(driver().file_requests().size(), 1u);
        EXPECT_FALSE(driver().file_requests()[0].save);
        EXPECT_EQ(driver().file_requests()[0].filter, "Banks (*.bnk)|*.bnk|All Files (*.*)|*.*");
        EXPECT_EQ(driver().file_requests()[0].file_name, "*.bnk");
        EXPECT_EQ(f.Get<ui::TextBox>("txtName").text(), "/data/us.bnk");
        // The chosen path is still in the edit, so it is cleared before the same path is typed.
        f.Get<ui::TextBox>("txtName").SetText("");
        Type(f, "txtName", "/data/us.bnk");
        Type(f, "txtLabel", "'US data'");
        Click(f, "btnOpen");
        // A successful open empties the name, ready for the next bank.
        EXPECT_EQ(f.Get<ui::TextBox>("txtName").text(), "");
        // The pane starts afresh with the Open command, and the refreshed bank list is added below
        // it. The blank before the semicolon comes with the label.
        EXPECT_EQ(Pane(f),
                  " => Open <Auto On Primary No Protect No> \"/data/us.bnk\" 'US data' ;"
                  "\r\n => Query Banks;\r\nWORK\r\n");
        // Saved options: the Set command first, then the open without a bracket.
        Check(f, "chkSave");
        Type(f, "txtName", "eu.bnk");
        // A number other than 0 after the text makes the command fail. The failure brings both a
        // box and the engine's text in the pane, and the bank list is not asked for again.
        engine.by_command["Open \"eu.bnk\";"] = {"Cannot open\n", 3};
        driver().AnswerBox(Ok, "Open command failed.");
        Click(f, "btnOpen");
        EXPECT_EQ(Pane(f),
                  " => Set Open Auto On Primary No Protect No;\r\n => Open \"eu.bnk\";"
                  "\r\nCannot open\r\n");
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunOpenBanks(session()), 0);
    EXPECT_EQ(
        engine.commands,
        (Strings{"Query Banks;",
                 "Open <Auto On Primary No Protect No> \"/data/us.bnk\" 'US data' ;",
                 "Query Banks;", "Set Open Auto On Primary No Protect No;", "Open \"eu.bnk\";"}));
}

TEST_F(DialogsTest, CloseAndClearNeedBanksAndSendTheChosenOne) {
    // List 2 exists but is empty, so Close reports that no banks are open. List 1, which Clear
    // reads, has no entry at all; that makes the lookup fail and gives the communication error
    // instead.
    engine.banks[2] = {};
    driver().AnswerBox(Ok, "There are no banks open.");
    EXPECT_EQ(RunCloseBanks(session()), 1);
    driver().AnswerBox(Ok, "QUORIN server communication error.");
    EXPECT_EQ(RunClearBank(session()), 1);

    engine.banks[2] = {"US", "EU"};
    driver().OnModal("CloseBanksDialog", [&](ui::Form& f) {
        // OK without a choice sends Close US;, so the entry chosen at opening is a real bank and
        // not "All Banks", although that one stands first.
        EXPECT_EQ(f.Get<ui::ListBox>("lstBanks").List(0), "All Banks");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunCloseBanks(session()), 0);
    engine.by_command["Close *;"] = {"no\n", 2};
    driver().OnModal("CloseBanksDialog", [&](ui::Form& f) {
        // "All Banks" is sent as *. The command fails, the dialog stays open, and only Cancel ends
        // it, hence the result 1.
        driver().Choose(f.Get("lstBanks"), 0);
        driver().AnswerBox(Ok, "Close command failed.");
        Click(f, "btnOK");
        Click(f, "btnCancel");
    });
    EXPECT_EQ(RunCloseBanks(session()), 1);
    engine.banks[1] = {"US"};
    driver().OnModal("ClearBankDialog",
                     [&](ui::Form& f) { driver().DoubleClick(f.Get("lstBanks")); });
    EXPECT_EQ(RunClearBank(session()), 0);
    EXPECT_EQ(engine.commands, (Strings{"Close US;", "Close *;", "Clear US;"}));
}

TEST_F(DialogsTest, CountAndBackupWithAndWithoutSavedOptions) {
    // The Count and Backup dialogs read list 0, unlike Close and Clear.
    engine.banks[0] = {"WORK", "US"};
    engine.options["BACKUP"] = "0;0;1";
    driver().OnModal("CountBanksDialog", [&](ui::Form& f) {
        // With no bank chosen the count covers everything: Count <Check No> *.*;.
        Click(f, "btnCount");
        Check(f, "chkCheck");
        // With this box ticked the options go ahead in a Set command, and the Count that follows
        // carries no bracket.
        Check(f, "chkSave");
        driver().Choose(f.Get("cboBank"), "US");
        engine.by_command["Count US;"] = {"bad\n", 2};
        driver().AnswerBox(Ok, "Count command failed.");
        Click(f, "btnCount");
        EXPECT_EQ(Pane(f), " => Set Count Check On;\r\n => Count US;\r\nbad\r\n");
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunCountBanks(session()), 0);
    driver().OnModal("BackupBanksDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::CheckBox>("chkOverwrite").value(), 1);
        driver().AnswerBox(Ok, "Enter a file name.");
        Click(f, "btnBackup");
        Type(f, "txtFile", "/b/us.bnk");
        // Nothing was chosen, yet the backup goes to US although WORK comes first in the list.
        Click(f, "btnBackup");
        Check(f, "chkSave");
        // Only Over moves into the Set command; Data and Document are not saved options here, so
        // they stay in the bracket of the Backup command.
        Click(f, "btnBackup");
        // Closing the window gives this dialog the result 1, where btnClose gave the Count dialog
        // 0.
        driver().Close(f);
    });
    EXPECT_EQ(RunBackupBanks(session()), 1);
    EXPECT_EQ(engine.commands,
              (Strings{"Count <Check No> *.*;", "Set Count Check On;", "Count US;",
                       "Backup <Data Document Over On> US \"/b/us.bnk\";", "Set Backup Over On;",
                       "Backup <Data Document> US \"/b/us.bnk\";"}));
}

TEST_F(DialogsTest, ObjectDialogsRefuseInOrderAndKeepFailuresOpen) {
    // The checks run in a fixed order, file name before object names, and each refusal leaves the
    // dialog open with what was typed.
    driver().OnModal("DumpObjectsDialog", [&](ui::Form& f) {
        driver().AnswerBox(Ok, "Enter a file name.");
        Click(f, "btnOK");
        Type(f, "txtFile", "out.cmd");
        driver().AnswerBox(Ok, "Enter object names.");
        Click(f, "btnOK");
        Type(f, "txtNames", "A");
        driver().Choose(f.Get("cboType"), "List");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunDumpObjects(session()), 0);

    // Found nothing: the output dialog, even though the command ended normally.
    engine.by_command["Delete <Data On Document No> Equation E1,E2;"] = {"Cannot find E2\n"};
    std::string shown;
    driver().OnModal("DeleteObjectsDialog", [&](ui::Form& f) {
        Type(f, "txtNames", "E1,E2");
        driver().Choose(f.Get("cboType"), "Equation");
        // The output dialog opens inside the click on btnOK below, so its handler is registered
        // first and must end it, or that click would not return.
        driver().OnModal(OutputForm, [&](ui::Form& out) {
            shown = out.caption + "|" + Pane(out);
            Click(out, "btnOK");
        });
        Click(f, "btnOK");
        // The failure kept the dialog open. Cancel ends it, which makes the result 1.
        Click(f, "btnCancel");
    });
    EXPECT_EQ(RunDeleteObjects(session()), 1);
    EXPECT_EQ(shown,
              "Delete Error| => Delete <Data On Document No> Equation E1,E2;\r\n"
              "Cannot find E2\r\n");
    // Counts the whole test so far: the output dialog beeped once, and the two boxes answered
    // earlier added nothing.
    EXPECT_EQ(driver().beeps(), 1);

    // No type is chosen here, so the command goes out with Series.
    driver().OnModal("RenameObjectsDialog", [&](ui::Form& f) {
        Type(f, "txtNames", "A");
        driver().AnswerBox(Ok, "Enter new names.");
        Click(f, "btnOK");
        Type(f, "txtAs", "B");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunRenameObjects(session()), 0);
    EXPECT_EQ(engine.commands, (Strings{"Dump <Respect No> List A \"out.cmd\";",
                                        "Delete <Data On Document No> Equation E1,E2;",
                                        "Rename <Data On Document No> Series A As B;"}));
}

TEST_F(DialogsTest, CopyRoundsStopAtTheFirstFailure) {
    // Only the third entry is filled, which ticks Respect; the empty ones leave Data at On and
    // Document at No.
    engine.options["COPY"] = ";;1";
    engine.by_command["Copy <Data On Document No Respect On> Series B As Y;"] = {"Cannot find B\n"};
    driver().OnModal("CopyObjectsDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::CheckBox>("chkRespect").value(), 1);
        Type(f, "txtNames", "A,B,C");
        // Three names against two new ones: the counts are compared before anything is sent, so
        // this attempt leaves no command behind.
        Type(f, "txtAs", "X,Y");
        driver().AnswerBox(Ok, "Enter the correct number of as names.");
        Click(f, "btnOK");
        // One command goes out for each pair. A As X succeeds, B As Y reports "Cannot find B" and
        // counts as failed although its status is 0, and C As Z is never sent. The copy of A stays
        // made.
        f.Get<ui::TextBox>("txtAs").SetText("X,Y,Z");
        driver().OnModal(OutputForm, [&](ui::Form& out) {
            EXPECT_EQ(out.caption, "Copy Error");
            Click(out, "btnOK");
        });
        Click(f, "btnOK");
        // Saved options whose Set command fails: nothing copied.
        Check(f, "chkSave");
        engine.by_command["Set Copy Respect On;"] = {"no\n", 2};
        // A failed Set command is reported in a message box, while a failed copy uses the output
        // dialog.
        driver().AnswerBox(Ok, "Set Copy Error");
        Click(f, "btnOK");
        Click(f, "btnCancel");
    });
    EXPECT_EQ(RunCopyObjects(session()), 1);
    EXPECT_EQ(engine.commands, (Strings{"Copy <Data On Document No Respect On> Series A As X;",
                                        "Copy <Data On Document No Respect On> Series B As Y;",
                                        "Set Copy Respect On;"}));
}

TEST_F(DialogsTest, SaveListTakesItsItemsFromTheCaller) {
    std::string items = "WORK:GDP.A,WORK:CPI";
    // The exported routine takes the text as a 32-bit token instead of a pointer. The string has
    // to outlive the call, and the token is released afterwards.
    const std::int32_t token = com::HandleOf<char>(items.data());
    driver().OnModal("SaveListDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::CheckBox>("chkBank").value(), 1);
        driver().AnswerBox(Ok, "Enter List Name.");
        Click(f, "btnOK");
        Type(f, "txtName", "L");
        // Both boxes open ticked, so these clicks turn them off and strip the bank and the
        // version: WORK:GDP.A becomes GDP, and WORK:CPI, which has no version, becomes CPI.
        Check(f, "chkBank");
        Check(f, "chkVersion");
        // Success is announced with a box too, so an answer must be queued for it; the dialog then
        // ends with OK.
        driver().AnswerBox(Ok, "List saved.");
        Click(f, "btnOK");
    });
    EXPECT_EQ(DoSaveList(reinterpret_cast<ConnectType*>(session()), token), 0);
    com::ReleaseHandle(token);
    EXPECT_EQ(engine.commands, (Strings{"List L = GDP,CPI;"}));
}

TEST_F(DialogsTest, EditObjectSavesLineByLineWithTheTargetBankPrimary) {
    // P stands first and is the primary bank. Saving into another bank takes primary away from P,
    // sends the lines and gives it back, which is why each save is framed by two Open commands.
    engine.banks[1] = {"P", "WORK", "B"};
    engine.by_command["View DUMP.TMP;"] = {"SERIES X = 1;\n! made\nSERIES Y = 2;\n"};
    driver().OnModal("EditObjectDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.caption, "Edit Series");
        driver().AnswerBox(Ok, "Enter a Name.");
        Click(f, "btnDump");
        Type(f, "txtName", "X");
        // Two commands: the object is dumped to a temporary file, and the viewed text of that file
        // fills the edit. Loaded text counts as not saved.
        Click(f, "btnDump");
        EXPECT_EQ(f.Get("lblStatus").caption, "Not Saved");
        driver().Choose(f.Get("cboTarget"), "WORK");
        // Each line is a command of its own. The line starting with "!" is a comment and is not
        // sent.
        Click(f, "btnSave");
        EXPECT_EQ(f.Get("lblStatus").caption, "Saved");
        // A line the engine refuses: the output dialog, the line selected, the bank restored.
        f.Get<ui::TextBox>("txtObject").SetText("SERIES Z = 3;\r\nBAD LINE;\r\nSERIES W = 4;");
        // Any change of the text takes back the "Saved" of the earlier save.
        EXPECT_EQ(f.Get("lblStatus").caption, "Not Saved");
        engine.by_command["BAD LINE;"] = {"Syntax error\n", 3};
        driver().OnModal(OutputForm, [&](ui::Form& out) {
            EXPECT_EQ(out.caption, "Error");
            EXPECT_EQ(Pane(out), " => BAD LINE;\r\nSyntax error\r\n");
            Click(out, "btnOK");
        });
        // Saving stops at the refused line: Z is already stored, W is never sent, and P is still
        // made primary again.
        Click(f, "btnSave");
        EXPECT_EQ(f.Get("lblStatus").caption, "Not Saved");
        const auto& text = f.Get<ui::TextBox>("txtObject");
        // The offset counts the line ends: "SERIES Z = 3;" has 13 characters and "\r\n" two more,
        // so the refused line starts at 15 and is 9 long.
        EXPECT_EQ(text.sel_start(), 15);
        EXPECT_EQ(text.sel_length(), 9);
        driver().Close(f);
    });
    std::string type = "Series";
    const std::int32_t token = com::HandleOf<char>(type.data());
    // Ending this dialog by closing its window gives 0, unlike the Backup dialog.
    EXPECT_EQ(DoEdit(reinterpret_cast<ConnectType*>(session()), token), 0);
    com::ReleaseHandle(token);
    EXPECT_EQ(engine.commands,
              (Strings{"Dump Series X DUMP.TMP;", "View DUMP.TMP;", "Open <Primary No> P;",
                       "SERIES X = 1;", "SERIES Y = 2;", "Open <Primary> P;",
                       "Open <Primary No> P;", "SERIES Z = 3;", "BAD LINE;", "Open <Primary> P;"}));
}

TEST_F(DialogsTest, ModelRunsItsStepsAndStopsAtAFailure) {
    // The third entry of the model options fills the name. For Compile the second entry ticks
    // Order and the third leaves Correct at No.
    engine.options["MODEL"] = ";;OLD";
    engine.options["COMPILE"] = ";1;0";
    driver().OnModal("ModelDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::TextBox>("txtName").text(), "OLD");
        EXPECT_EQ(f.Get<ui::CheckBox>("chkOrder").value(), 1);
        f.Get<ui::TextBox>("txtName").SetText("");
        driver().AnswerBox(Ok, "Enter a model name.");
        Click(f, "btnModel");
        Type(f, "txtName", "M");
        driver().AnswerBox(Ok, "Enter equation names.");
        Click(f, "btnModel");
        Type(f, "txtEquations", "E1,E2");
        Type(f, "txtLabel", "'GDP model'");
        // One click runs three commands in order: the model is made, set as the current one and
        // compiled.
        Click(f, "btnModel");
        Check(f, "chkSave");
        // With saved options the compile settings go in a Set command first. It is refused, so no
        // Compile follows and the steps before it stay done.
        engine.by_command["Set Compile Order On Correct No;"] = {"refused\n", 2};
        Click(f, "btnModel");
        // The pane shows the dialog's own wording, Set Model Name M;, while the engine receives
        // MODNAME.
        EXPECT_EQ(Pane(f),
                  " => Model <Auto No> M 'GDP model'  = E1,E2;\r\n => Set Model Name M;\r\n"
                  " => Set Compile Order On Correct No;\r\nrefused\r\n");
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunModel(session()), 0);
    EXPECT_EQ(engine.commands,
              (Strings{"Model <Auto No> M 'GDP model'  = E1,E2;", "Set Model MODNAME M;",
                       "Compile <COMPACT No Order On Correct No>;", "Model <Auto No> M 'GDP model'  = E1,E2;",
                       "Set Model MODNAME M;", "Set Compile Order On Correct No;"}));
}

TEST_F(DialogsTest, IncludeAndExcludeSendEveryChosenEquation) {
    // Include reads list 2 of the model and Exclude list 1; with nothing in list 2 the dialog does
    // not open.
    driver().AnswerBox(Ok, "No equations to include.");
    EXPECT_EQ(RunIncludeEquations(session()), 1);
    engine.model[1] = {"E2", "E1", "E3"};
    driver().OnModal("ExcludeEquationsDialog", [&](ui::Form& f) {
        // The list box sorts what the engine sent as E2, E1, E3, so index 0 is E1 and index 2 is
        // E3.
        EXPECT_EQ(f.Get<ui::ListBox>("lstEquations").List(0), "E1");
        driver().AnswerBox(Ok, "Select equation(s).");
        Click(f, "btnOK");
        driver().Choose(f.Get("lstEquations"), 2);
        // Ctrl adds to the choice instead of replacing it. The command lists the names in list
        // order, E1,E3, not in the order of the clicks.
        driver().Choose(f.Get("lstEquations"), 0, ui::CtrlKey);
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunExcludeEquations(session()), 0);
    // More names than the old fixed area held: all of them go, with "&All".
    Strings many;
    // Every name has 10 characters, so 2909 names with 2908 commas make 31998. With "Include " and
    // the semicolon that gives the 32007 checked below. Equal widths also keep the sorted order
    // numeric, so EQ10002908 comes last.
    for (int i = 0; i < 2909; ++i)
        many.push_back("EQ" + std::to_string(10000000 + i));
    engine.model[2] = many;
    driver().OnModal("IncludeEquationsDialog", [&](ui::Form& f) {
        Check(f, "chkAll");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunIncludeEquations(session()), 0);
    ASSERT_EQ(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[0], "Exclude E1,E3;");
    EXPECT_EQ(engine.commands[1].size(), 32007u);
    EXPECT_EQ(engine.commands[1].substr(engine.commands[1].size() - 12), ",EQ10002908;");
}

TEST_F(DialogsTest, ChangeSeriesNeedsAModelAndItsLists) {
    driver().AnswerBox(Ok, "There is no model to change.");
    EXPECT_EQ(RunChangeSeries(session()), 1);
    // The bank and the version are cut from the model's name before its lists are looked up, so
    // WORK:MYMOD.V1 leads to MYMOD.ENDOGENOUS and MYMOD.EXOGENOUS.
    engine.options["MODEL"] = ";;WORK:MYMOD.V1";
    driver().AnswerBox(Ok, "Cannot find model lists.");
    EXPECT_EQ(RunChangeSeries(session()), 1);
    engine.lists["MYMOD.ENDOGENOUS"] = {"GDP"};
    engine.lists["MYMOD.EXOGENOUS"] = {"G"};
    // The last three entries are the versions for the solution, the add factor and the baseline;
    // the entries before them are empty and not needed here.
    engine.options["SOLVE"] = ";;;;;;;;;;;;;;;S1;AF;B0";
    driver().OnModal("ChangeSeriesDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::TextBox>("txtSolution").text(), "S1");
        EXPECT_EQ(f.Get<ui::TextBox>("txtBaseline").text(), "B0");
        driver().AnswerBox(Ok, "Select a series.");
        Click(f, "btnChange");
        driver().Choose(f.Get("lstExogenous"), 0);
        // Add factors belong to endogenous series only, so ticking this disables the other list
        // and drops its choice. The next refusal therefore asks for an endogenous series.
        Check(f, "chkAddFactor");
        EXPECT_FALSE(f.Get("lstExogenous").enabled());
        EXPECT_EQ(f.Get<ui::ListBox>("lstExogenous").list_index(), -1);
        driver().AnswerBox(Ok, "Select an endogenous series.");
        Click(f, "btnChange");
        // Without the series editor's library the editor does not open; the dialog stays.
        driver().Choose(f.Get("lstEndogenous"), 0);
        Click(f, "btnChange");
        // The form must be usable again after the editor call, also when that call fails.
        EXPECT_TRUE(f.enabled());
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunChangeSeries(session()), 0);
}

TEST_F(DialogsTest, PredictAndCheckRefuseInOrderAndStopAtAFailedSet) {
    // In order: Correct on, Static off, version F and an empty backtrack count, which the dialog
    // then asks for.
    engine.options["PREDICT"] = "1;0;F;";
    driver().OnModal("PredictEquationsDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::TextBox>("txtVersion").text(), "F");
        driver().AnswerBox(Ok, "Enter the equation name(s).");
        Click(f, "btnRun");
        Type(f, "txtEquations", "E1,E2");
        driver().AnswerBox(Ok, "Enter the number of Backtrack periods.");
        Click(f, "btnRun");
        // Only an empty field is refused; a count of 0 is accepted and sent.
        Type(f, "txtBacktrack", "0");
        Click(f, "btnRun");
        Check(f, "chkSave");
        // The script is keyed with BACKCAST, the word the engine receives, while the pane checked
        // below still says Backtrack. Once this Set command fails, no Predict follows.
        engine.by_command["Set Predict Correct On Static No Version F BACKCAST 0;"] = {"no\n", 2};
        Click(f, "btnRun");
        EXPECT_EQ(Pane(f), " => Set Predict Correct On Static No Version F Backtrack 0;\r\nno\r\n");
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunPredictEquations(session()), 0);
    driver().OnModal("CheckEquationsDialog", [&](ui::Form& f) {
        // The refusals come in the order equations, version, maximum, mean, one for each click,
        // and nothing is sent until all four are filled.
        Type(f, "txtEquations", "E1");
        driver().AnswerBox(Ok, "Enter a version name.");
        Click(f, "btnRun");
        Type(f, "txtVersion", "A");
        driver().AnswerBox(Ok, "Enter the maximum value.");
        Click(f, "btnRun");
        Type(f, "txtMaximum", "5");
        driver().AnswerBox(Ok, "Enter the mean value.");
        Click(f, "btnRun");
        Type(f, "txtMean", "2");
        Check(f, "chkCorrect");
        Check(f, "chkSave");
        Click(f, "btnRun");
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunCheckEquations(session()), 0);
    // With saved options the bracket is left out of the final command, which is why Check has two
    // blanks before E1.
    EXPECT_EQ(engine.commands,
              (Strings{"Predict <Correct On Static No Version F BACKCAST 0> E1,E2;",
                       "Set Predict Correct On Static No Version F BACKCAST 0;",
                       "Set Check Max 5 Mean 2 Save No Version A Correct On;", "Check  E1;"}));
}

TEST_F(DialogsTest, SetModelAndSetEquationInTheEnginesWords) {
    // The fifth entry holds the current equation, which fills the name at opening.
    engine.options["EQUATION"] = ";;;;EQ9";
    driver().OnModal("SetEquationDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::TextBox>("txtName").text(), "EQ9");
        engine.by_command["Set Equation EQNNAME EQ9;"] = {"no\n", 2};
        driver().AnswerBox(Ok, "Set Equation failed.");
        Click(f, "btnOK");
        // The failed Set left the dialog open, so the name can be corrected and sent again; the
        // second attempt ends it with OK.
        f.Get<ui::TextBox>("txtName").SetText("EQ1");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunSetEquation(session()), 0);
    driver().OnModal("SetModelDialog", [&](ui::Form& f) {
        driver().AnswerBox(Ok, "Enter a model name.");
        Click(f, "btnOK");
        Type(f, "txtName", "M");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunSetModel(session()), 0);
    EXPECT_EQ(engine.commands, (Strings{"Set Equation EQNNAME EQ9;", "Set Equation EQNNAME EQ1;",
                                        "Set Model MODNAME M;"}));
}

TEST_F(DialogsTest, SeriesDialogsShowTheirMethodFieldsAndKeepFailuresOpen) {
    driver().OnModal("SmoothSeriesDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::ComboBox>("cboMethod").text(), "Spline");
        // The value field is shown only for methods that need one, and its label changes with the
        // method. Spline, chosen at opening, needs none.
        EXPECT_FALSE(f.Get("txtValue").visible);
        driver().Choose(f.Get("cboMethod"), "Overlay");
        EXPECT_TRUE(f.Get("txtValue").visible);
        EXPECT_EQ(f.Get("lbltxtValue").caption, "Overlay &Series:");
        Type(f, "txtNew", "NEW");
        Type(f, "txtOld", "OLD");
        driver().AnswerBox(Ok, "Enter method value or series.");
        Click(f, "btnOK");
        driver().Choose(f.Get("cboMethod"), "Replace");
        // 0 is a valid value here too; only an empty field is refused.
        Type(f, "txtValue", "0");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunSmoothSeries(session()), 0);
    driver().OnModal("InterpolateSeriesDialog", [&](ui::Form& f) {
        EXPECT_TRUE(f.Get("cboLineup").visible);
        EXPECT_FALSE(f.Get("txtPattern").visible);
        driver().Choose(f.Get("cboMethod"), "Prorate");
        EXPECT_FALSE(f.Get("cboLineup").visible);
        driver().Choose(f.Get("cboMethod"), "Pattern");
        // The lineup choices depend on the method: Prorate hides them and Pattern offers three.
        EXPECT_EQ(f.Get<ui::ComboBox>("cboLineup").list_count(), 3);
        Type(f, "txtNew", "H");
        Type(f, "txtOld", "L");
        driver().AnswerBox(Ok, "Enter the pattern series.");
        Click(f, "btnOK");
        Type(f, "txtPattern", "P");
        driver().Choose(f.Get("cboLineup"), "Last");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunInterpolateSeries(session()), 0);
    // Status 2 opens the output dialog and keeps this one open, so the handler has to cancel it
    // and the result is 1.
    engine.by_command["Collapse <partial No> Q = M Average;"] = {"Frequency error\n", 2};
    driver().OnModal("CollapseSeriesDialog", [&](ui::Form& f) {
        driver().AnswerBox(Ok, "Enter the low frequency series.");
        Click(f, "btnOK");
        Type(f, "txtNew", "Q");
        driver().AnswerBox(Ok, "Enter the high frequency series.");
        Click(f, "btnOK");
        Type(f, "txtOld", "M");
        driver().Choose(f.Get("cboMethod"), "Average");
        driver().OnModal(OutputForm, [&](ui::Form& out) {
            EXPECT_EQ(out.caption, "Collapse Error");
            Click(out, "btnOK");
        });
        Click(f, "btnOK");
        Click(f, "btnCancel");
    });
    EXPECT_EQ(RunCollapseSeries(session()), 1);
    EXPECT_EQ(engine.commands,
              (Strings{"Smooth NEW = OLD Replace 0;", "Interpolate H = L Pattern = P Last;",
                       "Collapse <partial No> Q = M Average;"}));
}

TEST_F(DialogsTest, SetPeriodStartsFromTheEngineAndSendsATypedFrequency) {
    // The starting values come from the engine's assigns. No end of the period is scripted, so
    // that field stays empty and is the first thing refused.
    engine.assigns["Current Frequency"] = "Quarterly";
    engine.assigns["Current Period Start"] = "2001:1";
    driver().OnModal("SetPeriodDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::ComboBox>("cboFrequency").text(), "Quarterly");
        EXPECT_EQ(f.Get<ui::TextBox>("txtFrom").text(), "2001:1");
        driver().AnswerBox(Ok, "Enter the ending period.");
        Click(f, "btnOK");
        f.Get<ui::ComboBox>("cboFrequency").SetText("Weekly Friday");
        // Typing nothing keeps the start read from the engine, so 2001:1 is still the one sent.
        Type(f, "txtFrom", "");
        Type(f, "txtTo", "2001:52");
        // The frequency goes out before the period, so it is already changed when the period is
        // refused. The retry sends both again, which explains the four commands below.
        engine.by_command["Set Period 2001:1 2001:52;"] = {"no\n", 2};
        driver().AnswerBox(Ok, "Set Period failed.");
        Click(f, "btnOK");
        // Removes the scripted failure so that the same click succeeds the second time.
        engine.by_command.clear();
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunSetPeriod(session()), 0);
    EXPECT_EQ(engine.commands,
              (Strings{"Set Frequency Weekly Friday;", "Set Period 2001:1 2001:52;",
                       "Set Frequency Weekly Friday;", "Set Period 2001:1 2001:52;"}));
}

TEST_F(DialogsTest, OutputDialogAndMessageBoxes) {
    // A value the dialog cannot produce, so a handler that never ran shows up in the comparison.
    std::string shown = "<none>";
    driver().OnModal(OutputForm, [&](ui::Form& out) {
        shown = out.caption + "|" + Pane(out);
        EXPECT_EQ(out.Get<ui::TextBox>("txtOutput").font.name, "Courier New");
        Click(out, "btnOK");
    });
    // A null text is shown as an empty pane.
    DoOutput("Title", nullptr);
    EXPECT_EQ(shown, "Title|");
    driver().AnswerBox(Ok, "bad");
    DoMsgEBox("bad");
    driver().AnswerBox(Ok, "good");
    DoMsgIBox("good");
    ASSERT_EQ(driver().boxes().size(), 2u);
    EXPECT_EQ(driver().boxes()[0].title, "Error");
    EXPECT_EQ(driver().boxes()[1].title, "Information");
    // The message filter must accept null and answer 0, and the idle routine only has to return.
    EXPECT_EQ(FilterDllMsg(nullptr), 0);
    ProcessDllIdle();
}

TEST_F(DialogsTest, WithoutTheBorrowedLibraryDialogsAreGreyAndIndexDoesNothing) {
    driver().OnModal("SetModelDialog", [&](ui::Form& f) {
        // Without the library the style service answers 1, and that is the value that asks for
        // grey dialogs.
        EXPECT_EQ(f.back_color, DialogGrey);
        // The index service answers 1 as well, so the edit keeps its text and no box appears.
        Click(f, "btnIndex");
        EXPECT_EQ(f.Get<ui::TextBox>("txtName").text(), "");
        driver().Keys(f, "{ESC}");
    });
    EXPECT_EQ(RunSetModel(session()), 1);
    std::string mapped;
    EXPECT_EQ(MapNetFile(session(), "/x/y.bnk", mapped), 1);
    // The output is filled even on failure, so a caller can go on with the path as typed.
    EXPECT_EQ(mapped, "/x/y.bnk");
    EXPECT_EQ(ReadDialogStyle(), 1);
}

TEST_F(DialogsTest, EditedLinesAreSentWholeAndHelpAsksForTheDialogsContext) {
    // WORK is the only bank and thus already primary, so the save sends no Open commands around
    // the line.
    engine.banks[1] = {"WORK"};
    const std::string long_line = "SERIES LONG = " + std::string(300, '1') + ";";
    driver().OnModal("EditObjectDialog", [&](ui::Form& f) {
        // Blanks before "!" still make a comment, and blanks at the end of a line are cut. The
        // line itself has 14 + 300 + 1 = 315 characters and must arrive in one piece.
        f.Get<ui::TextBox>("txtObject").SetText("  ! note\r\n" + long_line + "   \r\n");
        Click(f, "btnSave");
        EXPECT_EQ(f.Get("lblStatus").caption, "Saved");
        // Only comments: nothing runs and the status stays.
        f.Get<ui::TextBox>("txtObject").SetText("! one\r\n   \r\n");
        Click(f, "btnSave");
        EXPECT_EQ(f.Get("lblStatus").caption, "Not Saved");
        driver().Close(f);
    });
    EXPECT_EQ(RunEditObject(session(), "Series"), 0);
    EXPECT_EQ(engine.commands, (Strings{long_line}));

    std::vector<std::pair<std::string, int>> asked;
    // The service is global and this one writes to the local list above, so the previous one is
    // kept here and put back before the list goes out of scope.
    const ui::HelpService previous = ui::SetHelpService(
        [&asked](const std::string& file, int context) { asked.emplace_back(file, context); });
    driver().OnModal("CollapseSeriesDialog", [&](ui::Form& f) {
        // Asking for help leaves the dialog open; Cancel then ends it.
        Click(f, "btnHelp");
        Click(f, "btnCancel");
    });
    EXPECT_EQ(RunCollapseSeries(session()), 1);
    ui::SetHelpService(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<std::string, int>{"ZOLTLIB.HLP", 6800}));
}

// With the session library in the process its services serve the dialogs.
class BorrowedServicesTest : public DialogsTest {
  protected:
    // Keeping the handle for the whole test holds the library in memory, so the style set and the
    // calls noted in it survive the dialogs' own loading and unloading.
    void SetUp() override {
        DialogsTest::SetUp();
        library_ = dlopen(QUORIN_ZOLT32D_STAND_IN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    // SetUp may have failed before the library was loaded, and TearDown runs even then, hence the
    // check for null.
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
        DialogsTest::TearDown();
    }
    // A name the library does not export gives "<missing>", so the comparison fails with readable
    // text and no null pointer is called.
    std::string Noted(const char* name) {
        auto* call = reinterpret_cast<const char* (*)()>(dlsym(library_, name));
        return call != nullptr ? call() : "<missing>";
    }
    // The cast must match the exported function's signature exactly, as nothing checks it after
    // dlsym.
    void SetStyle(std::int16_t style) {
        auto* call = reinterpret_cast<void (*)(std::int16_t)>(dlsym(library_, "StandInSetStyle"));
        ASSERT_NE(call, nullptr);
        call(style);
    }
    void* library_ = nullptr;
};

TEST_F(BorrowedServicesTest, IndexPathsStyleAndTheSeriesEditor) {
    // Style 0 leaves the form's own colour, and style 1 further down turns it grey. It is set
    // before the form is built.
    SetStyle(0);
    driver().OnModal("DumpObjectsDialog", [&](ui::Form& f) {
        EXPECT_NE(f.back_color, DialogGrey);
        driver().Choose(f.Get("cboType"), "List");
        Click(f, "btnIndex");
        EXPECT_EQ(f.Get<ui::TextBox>("txtNames").text(), "work:a.a,work:b.a");
        Type(f, "txtFile", "/local/out.cmd");
        Click(f, "btnOK");
    });
    EXPECT_EQ(RunDumpObjects(session()), 0);
    // The index was asked for with mode 3, several names allowed, the type chosen in the dialog
    // and room for 4096 characters.
    EXPECT_EQ(Noted("StandInIndex"), "3|1|List|4096");

    SetStyle(1);
    driver().OnModal("OpenBanksDialog", [&](ui::Form& f) {
        EXPECT_EQ(f.back_color, DialogGrey);
        Type(f, "txtName", "/local/us.bnk");
        Click(f, "btnOpen");
        // Paths under /local reach the engine as /server, but this one has no mapping and is sent
        // as typed.
        Type(f, "txtName", "/elsewhere/eu.bnk");
        Click(f, "btnOpen");
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunOpenBanks(session()), 0);
    EXPECT_EQ(
        engine.commands,
        (Strings{"Dump <Respect No> List work:a.a,work:b.a \"/server/out.cmd\";", "Query Banks;",
                 "Open <Auto No Primary No Protect No> \"/server/us.bnk\";", "Query Banks;",
                 "Open <Auto No Primary No Protect No> \"/elsewhere/eu.bnk\";", "Query Banks;"}));

    engine.options["MODEL"] = ";;M";
    engine.options["SOLVE"] = ";;;;;;;;;;;;;;;S1;AF;B0";
    engine.lists["M.ENDOGENOUS"] = {"GDP"};
    engine.lists["M.EXOGENOUS"] = {"G"};
    driver().OnModal("ChangeSeriesDialog", [&](ui::Form& f) {
        driver().Choose(f.Get("lstEndogenous"), 0);
        Click(f, "btnChange");
        // An endogenous series opens with four columns: the solution GDP.S1, the baseline GDP.B0,
        // their difference and the difference relative to the baseline. The final 1 means it may
        // be edited.
        EXPECT_EQ(Noted("StandInEditor"),
                  "GDP.S1,GDP.B0,GDP.S1-GDP.B0,(GDP.S1-GDP.B0)/GDP.B0|GDP.S1,GDP.B0,Difference,"
                  "%Difference|Change Endogenous GDP|1");
        Check(f, "chkAddFactor");
        Click(f, "btnChange");
        // With the box ticked the same series opens as its add factor alone, GDP.AF.
        EXPECT_EQ(Noted("StandInEditor"), "GDP.AF|GDP.AF|Change Add Factor GDP|1");
        Check(f, "chkAddFactor");
        driver().Choose(f.Get("lstExogenous"), 0);
        // A choice in one list clears the other, so it stays clear which series the button means.
        EXPECT_EQ(f.Get<ui::ListBox>("lstEndogenous").list_index(), -1);
        Click(f, "btnChange");
        // An exogenous series has no solution column and opens in the baseline version only.
        EXPECT_EQ(Noted("StandInEditor"), "G.B0|G.B0|Change Exogenous G|1");
        EXPECT_TRUE(f.enabled());
        Click(f, "btnClose");
    });
    EXPECT_EQ(RunChangeSeries(session()), 0);
}

}  // namespace
}  // namespace quorin::dialogs
