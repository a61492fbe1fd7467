// The driver's windows headless: the main window and its dialogs driven as a user would, over a
// scripted engine (each flow's texts checked) and over the real engine with a small DRIVER
// bank (a system opened and closed, its globals read back, a HOOK request in the status bar).
#include "modeldrv/app/driver_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/session/connect_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "modeldrv/app/driver_program.h"
#include "modeldrv/app/session_engine.h"
#include "modeldrv/core/driver_contract.h"
#include "modeldrv/core/driver_test_util.h"
#include "modeldrv/core/model_info.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {
namespace {

using testing::ScriptedEngine;

// This text plays two parts: SetUp stores it as the opening command of MD1, and the suspension
// test uses it as a key into the scripted engine's effects. Both must be the same characters, or
// the scripted suspension would not be tied to the command that the window sends.
constexpr const char* Init = "OWNMOD ./ BASE;";
// The commands that opening MD1 sends, in order. Later counts rest on there being three: after an
// opening the next command is sent[3], and an opening followed by a close makes four. A command
// added to the opening sequence therefore shifts those indexes and sizes too.
const std::string Opening[] = {"Open <PROTECT=YES> DRIVER;", "SETUP DOS NO;", Init};

// Builds the window over an engine that records commands in sent and takes its answers from
// globals, effects and failing. A test follows one pattern: queue the answers for coming dialogs
// and boxes on driver_, trigger the action, then compare the commands, texts and settings. Queuing
// comes first because a modal form or a box is answered while the triggering call is still
// running.
class DriverWindowTest : public testing::SettingsFolderTest {
  protected:
    // The base class runs first because folder_ is used right below. An ASSERT that fails here
    // returns from SetUp at once, so TearDown has to cope with members that were not set yet.
    void SetUp() override {
        SettingsFolderTest::SetUp();
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        // Remembered before the change of folder, since afterwards getcwd would give the work
        // folder and TearDown could not go back.
        old_folder_ = here;
        // The opening commands name their bank as "./ BASE" and some tests write BASE.BNK or a
        // help page by its bare name. Making the work folder current lets those relative names
        // meet in the same place, away from the folder the tests were started in.
        ASSERT_EQ(::chdir((folder_ / "work").c_str()), 0);
        // Two systems in this order: Macro Model is entry 0 of the open dialog and so the one
        // preselected there, Trade Model is entry 1. As MD1 and MD2 are taken, a system that a
        // test adds is expected under MD3.
        Register("MD1", "Macro Model", {{"Init", Init}, {"ModelBank", "macbank"}});
        Register("MD2", "Trade Model", {{"Init", "OWNMOD ./ TRADE;"}});
        // Globals that are there before a system is opened. The frequency Q agrees with what the
        // later tests expect of an open system: captions that say "Quarterly", four periods to
        // choose from and index texts asked for under names ending in ".Q".
        engine_.globals = {{"#32BIT", "YES"}, {"#MODBANK", "macbank"}, {"#MODFREQ", "Q"}};
        driver_ = std::make_unique<ui::UiDriver>();
        // Without a sink a complaint of the UI driver would not count against the test.
        // ADD_FAILURE is not fatal and may be used inside a lambda, so the flow runs on and the
        // checks after it still report.
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
    }
    // The order matters: forms are unloaded while the window that registered them still exists,
    // then the window goes, then the driver that was answering for it. The process leaves the work
    // folder before the base class cleans up after itself.
    void TearDown() override {
        ui::App().UnloadAll();
        window_.reset();
        driver_.reset();
        // old_folder_ is empty when SetUp stopped at getcwd; then no folder was changed and there
        // is nothing to go back to.
        if (!old_folder_.empty()) (void)::chdir(old_folder_.c_str());
        SettingsFolderTest::TearDown();
    }
    // Builds a new window on the same engine and settings and shows its main form. It may be
    // called twice in a test, which acts as a restart of the program, but the first form has to be
    // unloaded before, because the assignment to window_ destroys the window behind it.
    ui::Form& Start(const std::string& command_line = "") {
        window_ = std::make_unique<DriverWindow>(engine_, settings_);
        window_->RegisterForms();
        ui::Form& form = window_->Load(command_line, "/opt/quorin/bin/");
        // Show and Activate are both done here, so a system named on the command line is already
        // open, or its message already given, when Start returns. Answers for boxes raised by the
        // command line must be queued before Start is called.
        form.Show();
        form.Activate();
        return form;
    }
    // The open dialog answered by choosing `label` and OK.
    void PickInOpenDialog(const std::string& label) {
        // Nothing is shown yet: this queues a handler that runs when the form next appears
        // modally. The label is captured by value because the handler runs after this function has
        // returned and its reference parameter may be gone by then.
        driver_->OnModal(OpenModelFormName, [this, label](ui::Form& form) {
            driver_->Choose(form.Get("lstModels"), label);
            driver_->Click(form.Get("btnOK"));
        });
    }
    std::string Status(ui::Form& form) { return form.Get<ui::Label>("lblStatus").caption; }
    // The whole text of the box is returned, so a comparison with EXPECT_EQ also proves that
    // nothing else was written before or after the expected lines.
    std::string Output(ui::Form& form) { return form.Get<ui::TextBox>("txtOutput").text(); }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto& box : driver_->boxes())
            texts.push_back(box.text);
        return texts;
    }

    std::string old_folder_;
    // Declared before window_, so that it is destroyed after it: members go in reverse order, and
    // the window is built on this engine. TearDown relies on the same relation when it resets the
    // window and leaves the engine alone.
    ScriptedEngine engine_;
    std::unique_ptr<ui::UiDriver> driver_;
    std::unique_ptr<DriverWindow> window_;
};

// Covers the state before a system is open. Forecast entries are disabled, the user menu is hidden
// because its option is off, and the advanced input line is shown by default.
TEST_F(DriverWindowTest, TheMainWindowStartsWithNoSystemOpen) {
    ui::Form& form = Start();
    EXPECT_EQ(form.caption, "QUORIN Model Driver");
    EXPECT_EQ(Status(form), "Ready...");
    for (const char* name : {"mnuOptions", "mnuForecast", "btn3dSolve", "btn3dChange"})
        EXPECT_FALSE(form.Get(name).enabled()) << name;
    EXPECT_FALSE(form.Get("mnuUser").visible);
    EXPECT_TRUE(form.Get("txtInput").visible);
    EXPECT_TRUE(form.Get("mnuObey").visible);
    // The program folder passed by Start is "/opt/quorin/bin/"; it is stored in upper case and
    // without its closing slash.
    EXPECT_EQ(Value(settings_, "WindowsLogin", "ClientLocation"), "/OPT/QUORIN/BIN");
    // The File menu is opened before its entries are read, as a user would do. The tests repeat
    // this after a change of system, because the caption and the enabled state of the entries
    // depend on what is open.
    driver_->ChooseMenu(form, "mnuFile");
    EXPECT_FALSE(form.Get("mnuClose").enabled());
    EXPECT_FALSE(form.Get("mnuLast").enabled());
    EXPECT_EQ(form.Get("mnuLast").caption, "Last Model");
    driver_->ChooseMenu(form, "mnuHelp");
    EXPECT_FALSE(form.Get("mnuModelHelp").enabled());
    EXPECT_EQ(form.Get("mnuModelHelp").caption, "Model-Specific Help");
    // Starting the window with an empty command line must not touch the engine. This check also
    // covers opening the two menus above.
    EXPECT_TRUE(engine_.sent.empty());
}

// Takes one system through its life: opened, asked about and kept, asked about and closed. The
// steps share the engine's list of sent commands, so the counts at the end cover the steps before
// them.
TEST_F(DriverWindowTest, OpenModelOpensTheChosenSystemAndCloseModelClosesIt) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    // The complete list is compared, which fixes the order as well as the texts: the driver bank
    // is opened first, its setup follows, and the system's own opening command comes last.
    EXPECT_EQ(engine_.sent, std::vector<std::string>(std::begin(Opening), std::end(Opening)));
    EXPECT_EQ(Output(form), "Current Model System:    Macro Model");
    EXPECT_EQ(Status(form), "Ready...");
    EXPECT_TRUE(form.Get("mnuOptions").enabled());
    EXPECT_TRUE(form.Get("mnuForecast").enabled());
    // The solve button follows the open system.
    EXPECT_TRUE(form.Get("btn3dSolve").enabled());
    driver_->ChooseMenu(form, "mnuHelp");
    EXPECT_EQ(form.Get("mnuModelHelp").caption, "MACBANK Help");
    driver_->ChooseMenu(form, "mnuFile");
    EXPECT_EQ(form.Get("mnuLast").caption, "&Resume 'Macro Model'");

    // No to the question keeps it open and shows no dialog.
    driver_->AnswerBox(platform::AnswerNo, "Close 'Macro Model' ?");
    // Opening while a system is open asks about closing it first. No handler is queued for the
    // open dialog, so its appearance after the answer No would find nobody to answer it.
    driver_->ChooseMenu(form, "mnuOpen");
    EXPECT_TRUE(window_->model_session().current().IsOpen);

    driver_->AnswerBox(platform::AnswerYes, "Close 'Macro Model' ?");
    driver_->ChooseMenu(form, "mnuClose");
    EXPECT_EQ(engine_.sent.back(), "ORIGINAL;");
    EXPECT_EQ(Output(form), "");
    EXPECT_FALSE(form.Get("mnuOptions").enabled());
    // Three commands from the opening and ORIGINAL; from the close make four. The number also
    // shows that the question answered with No sent nothing to the engine.
    EXPECT_EQ(engine_.sent.size(), 4u);
}

// The command line is matched to the label without regard to case: "macro model" finds "Macro
// Model". Start has already activated the form once, so the second Activate checks that the
// command line is not acted on again; three commands are one opening.
TEST_F(DriverWindowTest, TheCommandLineOpensItsSystemWhenTheWindowFirstShows) {
    ui::Form& form = Start("macro model");
    EXPECT_EQ(window_->model_session().current().Id, "MD1");
    form.Activate();
    EXPECT_EQ(engine_.sent.size(), 3u);  // once only
}

// The answer is queued before Start because the message is raised while Start is still running. An
// unknown label leaves the window usable and the engine untouched.
TEST_F(DriverWindowTest, AnUnmatchedCommandLineSaysSoOnce) {
    driver_->AnswerBox(platform::AnswerOk, "'Nowhere', could not be located.");
    Start("Nowhere");
    EXPECT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].title, "Model Driver");
    EXPECT_TRUE(engine_.sent.empty());
}

// Deletes both systems from the dialog, then tries OK and Delete on the emptied list. The handler
// keeps the dialog open through the whole flow, so an answer is queued just before the click that
// needs it, and Cancel ends it.
TEST_F(DriverWindowTest, TheOpenDialogDeletesWithTheBoxCheckedAndRefusesAnEmptyList) {
    ui::Form& form = Start();
    // The opening command of MD1 is "OWNMOD ./ BASE;", so this file in the work folder is the bank
    // that belongs to Macro Model and that the checked box should remove along with the system.
    std::ofstream("BASE.BNK") << std::string(512, 'b');
    driver_->OnModal(OpenModelFormName, [this](ui::Form& dialog) {
        auto& list = dialog.Get<ui::ListBox>("lstModels");
        EXPECT_EQ(list.list_count(), 2);
        EXPECT_EQ(list.list_index(), 0);
        driver_->Click(dialog.Get("chkDeleteBank"));
        driver_->AnswerBox(platform::AnswerYes, "Delete the model 'Macro Model' now?");
        driver_->Click(dialog.Get("btnDelete"));
        EXPECT_EQ(list.list_count(), 1);
        EXPECT_EQ(list.List(0), "Trade Model");
        // The box is cleared after a deletion, so the choice to delete a bank has to be made anew
        // for the next system. Trade Model is then deleted without it.
        EXPECT_EQ(dialog.Get<ui::CheckBox>("chkDeleteBank").value(), 0);
        driver_->AnswerBox(platform::AnswerYes, "Delete the model 'Trade Model' now?");
        driver_->Click(dialog.Get("btnDelete"));
        EXPECT_EQ(list.list_count(), 0);
        // With no entry left, OK and Delete both answer with a message and leave the dialog open.
        // That is why Cancel is still needed as the last click; without it the modal form would
        // not be finished.
        driver_->AnswerBox(platform::AnswerOk, "No model systems are registered.");
        driver_->Click(dialog.Get("btnOK"));
        driver_->AnswerBox(platform::AnswerOk, "No models to delete.");
        driver_->Click(dialog.Get("btnDelete"));
        driver_->Click(dialog.Get("btnCancel"));
    });
    driver_->ChooseMenu(form, "mnuOpen");
    EXPECT_FALSE(std::filesystem::exists("BASE.BNK"));
    EXPECT_FALSE(SettingsFileExists("MD1.INI"));
    // The register keeps its entry for a deleted system and marks it "False", while the system's
    // own settings file is removed. Code that looks for systems has to read the value and must not
    // go by the key's presence.
    EXPECT_EQ(Value(settings_, "Model", "MD1"), "False");
    EXPECT_TRUE(engine_.sent.empty());
}

// The same form serves a second purpose when for_editing is set: it hands back an ID through
// edit_model_id and sends nothing. The flag has to be set before the form is loaded, as caption,
// height and visible buttons depend on it.
TEST_F(DriverWindowTest, TheEditingFormHandsBackAnIdAndNeverDeletes) {
    Start();
    window_->for_editing = true;
    driver_->OnModal(OpenModelFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.caption, "Select a Model For Editing");
        EXPECT_FALSE(dialog.Get("btnDelete").visible);
        EXPECT_FALSE(dialog.Get("chkDeleteBank").visible);
        EXPECT_EQ(dialog.height(), 3075);
        driver_->Choose(dialog.Get("lstModels"), "Trade Model");
        driver_->DoubleClick(dialog.Get("lstModels"));
    });
    // The form is loaded and shown directly, without a menu. Show(true) returns when the form is
    // closed, so the handler had to be queued before and edit_model_id can be read right after.
    ui::App().LoadForm(OpenModelFormName).Show(true);
    EXPECT_EQ(window_->edit_model_id, "MD2");
    EXPECT_TRUE(SettingsFileExists("MD2.INI"));
    // Cleared so that the second half cannot pass on the ID left by the first. That half double
    // clicks without choosing, which must take the preselected entry 0, Macro Model, and so give
    // "MD1".
    window_->edit_model_id.clear();
    driver_->OnModal(OpenModelFormName,
                     [this](ui::Form& dialog) { driver_->DoubleClick(dialog.Get("lstModels")); });
    ui::App().LoadForm(OpenModelFormName).Show(true);
    EXPECT_EQ(window_->edit_model_id, "MD1");
    EXPECT_TRUE(SettingsFileExists("MD1.INI"));
    EXPECT_TRUE(engine_.sent.empty());
}

// Scripts an opening that stops for a question. The effect tied to the opening command sets
// #LOTUS_RC to SUSPEND, the window shows the simulation bank form, and Cancel there must both
// resume the waiting procedure and undo the opening.
TEST_F(DriverWindowTest, TheSimulationBankQuestionCancelledSendsCloseAndResume) {
    engine_.effects[Init] = {{"#LOTUS_RC", "SUSPEND"}};
    // Assignment and RESUME travel as one text. The engine script finds its effect by the full
    // text of a command, so splitting this string or changing a blank would leave #GO2MMEN unset
    // and alter the flow.
    const std::string resume = "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL 'CLOSE';RESUME;";
    engine_.effects[resume] = {{"#GO2MMEN", "NO"}};
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->OnModal(SimBankFormName, [this](ui::Form& dialog) {
        EXPECT_TRUE(dialog.Get<ui::OptionButton>("optAction", 0).value());
        driver_->Click(dialog.Get("btnCancel"));
    });
    driver_->AnswerBox(platform::AnswerOk, "Model initialization cancelled");
    driver_->ChooseMenu(form, "mnuOpen");
    // Three opening commands, the resume text and ORIGINAL; make five, which is why the two
    // interesting ones are found at 3 and 4. The waiting procedure is answered first and the
    // original state restored afterwards.
    ASSERT_EQ(engine_.sent.size(), 5u);
    EXPECT_EQ(engine_.sent[3], resume);
    EXPECT_EQ(engine_.sent[4], "ORIGINAL;");
    EXPECT_FALSE(window_->model_session().current().IsOpen);
    // After a cancelled opening no system is remembered for resuming. A successful opening does
    // leave its ID under this key, as the run against the real engine checks with "MD1".
    EXPECT_EQ(Value(settings_, "Model", "Resume"), "");
}

// Follows the input line through sending, refusal, recall and clearing. Three commands are sent in
// all, and the recall steps depend on that order, so a command added in the middle changes what
// the arrow keys give.
TEST_F(DriverWindowTest, TypedCommandsAreSentShownAndRecalledAsTyped) {
    ui::Form& form = Start();
    auto& input = form.Get<ui::TextBox>("txtInput");
    // Mixed case, quotes, blanks inside and a path: none of these may be altered on the way. The
    // two blanks before and the one after, added below, are the part that is trimmed off.
    const std::string typed = "PRINT 'Gross Product' /home/Ann/Run.CMD;";
    input.SetText("  " + typed + " ");
    driver_->Type(input, "{ENTER}");
    ASSERT_EQ(engine_.sent.size(), 1u);
    EXPECT_EQ(engine_.sent[0], typed);
    EXPECT_EQ(Output(form), " => " + typed + "\r\n");
    // A refused command shows its error and the session goes on.
    engine_.failing.insert("BAD;");
    input.SetText("BAD;");
    driver_->Type(input, "{ENTER}");
    EXPECT_NE(Output(form).find("BAD; failed"), std::string::npos);
    input.SetText("NEXT;");
    driver_->Type(input, "{ENTER}");
    EXPECT_EQ(engine_.sent.back(), "NEXT;");
    EXPECT_TRUE(driver_->boxes().empty());

    // The history now holds the typed PRINT command, BAD; and NEXT;. Recall starts from the newest
    // one, just sent, so the first UP gives BAD;, the second gives the PRINT command, and DOWN
    // goes forward to BAD; again. A refused command is kept like the others.
    driver_->Type(input, "{UP}");
    EXPECT_EQ(input.text(), "BAD;");
    driver_->Type(input, "{UP}");
    EXPECT_EQ(input.text(), typed);
    driver_->Type(input, "{DOWN}");
    EXPECT_EQ(input.text(), "BAD;");
    driver_->Type(input, "{ESC}");
    EXPECT_EQ(input.text(), "");
    // Empty input beeps and sends nothing.
    driver_->Type(input, "{ENTER}");
    EXPECT_EQ(driver_->beeps(), 1);
    // Still the three commands sent earlier: recalling an entry or clearing it with ESC does not
    // send it, and neither does ENTER on the empty line.
    EXPECT_EQ(engine_.sent.size(), 3u);

    // Advanced off hides the input; on again empties the history.
    driver_->ChooseMenu(form, "mnuViewAdvanced");
    EXPECT_FALSE(input.visible);
    EXPECT_FALSE(form.Get("mnuObey").visible);
    driver_->ChooseMenu(form, "mnuViewAdvanced");
    EXPECT_TRUE(input.visible);
    EXPECT_EQ(window_->history().Entry(1), "");
}

// The window takes the user menu from the driver's settings as long as no system is open and from
// the system's own file afterwards. Both files are written before Start, so the menu is there when
// the window first shows.
TEST_F(DriverWindowTest, TheUserMenuComesFromTheOpenSystemOrTheDriversFile) {
    // The file is read and written back with the new sections added behind, so the register
    // entries made by SetUp survive. ITEM1 is left out on purpose: the second caption is ITEM2 and
    // its command is CMND1, so captions move up over the gap and commands go by the resulting
    // position.
    WriteSettings(SettingsFileName,
                  ReadSettings(SettingsFileName) +
                      "[Options]\r\nUserMenuOn=-1\r\n[UserMenu]\r\nITEM0=First\r\n"
                      "CMND0=FIRST;\r\nITEM2=Second\r\nCMND1=SECOND;\r\n");
    frontend::IniWriteString("MD1.INI", "UserMenu", "ITEM0", "Macro only");
    frontend::IniWriteString("MD1.INI", "UserMenu", "CMND0", "MACRO;");
    ui::Form& form = Start();
    EXPECT_TRUE(form.Get("mnuUser").visible);
    EXPECT_TRUE(form.Get("mnuUser").enabled());
    // Entry 0 of the menu array stays hidden and the user's entries begin at 1. With ITEM0 and
    // ITEM2 given, "First" is therefore entry 1 and "Second" entry 2.
    EXPECT_FALSE(form.Get("UserItem", 0).visible);
    EXPECT_EQ(form.Get("UserItem", 1).caption, "First");
    EXPECT_EQ(form.Get("UserItem", 2).caption, "Second");
    driver_->ChooseMenu(form, "UserItem", 2);
    EXPECT_EQ(engine_.sent, (std::vector<std::string>{"SECOND;"}));
    EXPECT_EQ(Output(form), " => SECOND;\r\n");

    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    EXPECT_EQ(form.Get("UserItem", 1).caption, "Macro only");
    // The system's file defines one entry while the driver's file had two. The second menu item
    // must be gone, not merely renamed or hidden, so Find has to give a null pointer.
    EXPECT_EQ(form.Find("UserItem", 2), nullptr);
    engine_.failing.insert("MACRO;");
    driver_->AnswerBox(platform::AnswerOk, "User Menu Command Failed");
    driver_->ChooseMenu(form, "UserItem", 1);
    EXPECT_EQ(engine_.sent.back(), "MACRO;");
    // Nothing runs while the executor is busy.
    engine_.busy = true;
    driver_->ChooseMenu(form, "UserItem", 1);
    EXPECT_EQ(engine_.sent.back(), "MACRO;");
    EXPECT_EQ(driver_->boxes().size(), 1u);
}

// Runs the designer with no system open, so its entries go to the driver's own settings. Typing in
// the caption box updates the list at once, and OK checks that each caption has a command before
// anything is stored.
TEST_F(DriverWindowTest, TheDesignerStoresEntriesAndSwitchesTheMenuOn) {
    ui::Form& form = Start();
    driver_->OnModal(UserMenuDesignFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.Get<ui::CheckBox>("chkMenuOn").value(), 0);
        driver_->Type(dialog.Get("txtMenuItem"), "Run base");
        EXPECT_EQ(dialog.Get<ui::ListBox>("lstItem").List(0), "Run base");
        // A missing command stops OK.
        driver_->AnswerBox(platform::AnswerOk, "Please enter Command(s) for Menu Item Run base.");
        driver_->Click(dialog.Get("btnOK"));
        EXPECT_TRUE(dialog.visible());
        driver_->Type(dialog.Get("txtCommand"), "RUN BASE;");
        driver_->AnswerBox(platform::AnswerOk, "Command(s) Executed without error.");
        driver_->Click(dialog.Get("btnTest"));
        driver_->AnswerBox(platform::AnswerOk, "Cannot Test the \"Stop\" command.");
        // The refusal of the stop command ignores case, as the lower-case text here gets the
        // message that names "Stop". The command is put back to RUN BASE; before OK, because the
        // text then in the box is what gets stored.
        dialog.Get<ui::TextBox>("txtCommand").SetText("stop;");
        driver_->Click(dialog.Get("btnTest"));
        dialog.Get<ui::TextBox>("txtCommand").SetText("RUN BASE;");
        driver_->Click(dialog.Get("chkMenuOn"));
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuEdit");
    // The user menu is still switched off here, so the designer's entry and its separator are made
    // visible by hand after the Edit menu has been opened. The next test reaches the entry by
    // switching the option on.
    form.Get("mnuUserDesign").visible = true;
    form.Get("mnuEditSep2").visible = true;
    driver_->ChooseMenu(form, "mnuUserDesign");
    EXPECT_EQ(Value(settings_, "UserMenu", "ITEM0"), "Run base");
    EXPECT_EQ(Value(settings_, "UserMenu", "CMND0"), "RUN BASE;");
    EXPECT_TRUE(window_->options().UserMenuOn);
    EXPECT_TRUE(form.Get("mnuUser").visible);
    EXPECT_EQ(form.Get("UserItem", 1).caption, "Run base");
    // One command in all: the Test button sent RUN BASE; once, the stop command was held back, and
    // storing the entries with OK sent nothing.
    EXPECT_EQ(engine_.sent, (std::vector<std::string>{"RUN BASE;"}));
}

// With a system open the designer reads and writes MD1.INI. The check that the driver's own ITEM0
// stays empty proves that the entry was not written to both places.
TEST_F(DriverWindowTest, WithASystemOpenTheDesignerWorksOnItsSettingsFile) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    driver_->OnModal(UserMenuDesignFormName, [this](ui::Form& dialog) {
        driver_->Type(dialog.Get("txtMenuItem"), "Macro run");
        driver_->Type(dialog.Get("txtCommand"), "MACRORUN;");
        driver_->Click(dialog.Get("btnOK"));
    });
    // Switching the option on and reloading the menu makes the designer's entry reachable. The
    // handler for its form is already queued but waits until that form is shown.
    window_->options().UserMenuOn = true;
    window_->LoadUserMenu();
    driver_->ChooseMenu(form, "mnuUserDesign");
    EXPECT_EQ(Value("MD1.INI", "UserMenu", "ITEM0"), "Macro run");
    EXPECT_EQ(Value(settings_, "UserMenu", "ITEM0"), "");
    EXPECT_EQ(form.Get("UserItem", 1).caption, "Macro run");
}

// Follows the look of the output box from the dialogs to the settings and back through a restart.
// A common dialog is answered by a queued result, so the answer always comes before the menu
// choice that opens it.
TEST_F(DriverWindowTest, ColourAndFontOfTheOutputBoxAreKept) {
    ui::Form& form = Start();
    driver_->AnswerColor(ui::Rgb(0, 0, 128));
    driver_->ChooseMenu(form, "mnuColor");
    EXPECT_EQ(form.Get("txtOutput").back_color, ui::Rgb(0, 0, 128));
    // A colour is stored as the decimal number that Rgb gives, and the same function is used for
    // the expected value. The check therefore does not depend on the order in which the colour
    // parts are packed.
    EXPECT_EQ(Value(settings_, "OutputFont", "BackColor"), std::to_string(ui::Rgb(0, 0, 128)));
    ui::Font font;
    font.name = "DejaVu Sans Mono";
    font.size = 11;
    font.bold = true;
    // The font dialog returns a colour together with the font, which is why one answer fills both
    // the font keys and ForeColor. The background set before stays as it was.
    driver_->AnswerFont(font, ui::Rgb(128, 0, 0));
    driver_->ChooseMenu(form, "mnuFont");
    EXPECT_EQ(Value(settings_, "OutputFont", "FontName"), "DejaVu Sans Mono");
    EXPECT_EQ(Value(settings_, "OutputFont", "FontSize"), "11");
    EXPECT_EQ(Value(settings_, "OutputFont", "FontBold"), "True");
    EXPECT_EQ(Value(settings_, "OutputFont", "FontItalic"), "False");
    EXPECT_EQ(Value(settings_, "OutputFont", "ForeColor"), std::to_string(ui::Rgb(128, 0, 0)));
    // Cancelled: nothing changes.
    driver_->CancelDialog();
    driver_->ChooseMenu(form, "mnuColor");
    EXPECT_EQ(form.Get("txtOutput").back_color, ui::Rgb(0, 0, 128));
    // The next start applies what was kept.
    form.Unload();
    ui::Form& again = Start();
    EXPECT_EQ(again.Get("txtOutput").font.name, "DejaVu Sans Mono");
    EXPECT_TRUE(again.Get("txtOutput").font.bold);
    EXPECT_EQ(again.Get("txtOutput").back_color, ui::Rgb(0, 0, 128));
}

// Checks the whole exchange between the globals, the dialog and the commands. The typed range is
// for one solve: it is assigned, used, and then the range found at the start is assigned back, so
// later commands see 2000:1 to 2009:4 again.
TEST_F(DriverWindowTest, TheSolveDialogSolvesTheTypedRangeAndPutsTheRangeBack) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    // The solve switches count 1 as off and 2 as on: FCACTIVE 1 shows an empty box, FCUSEACT 2 a
    // checked one. FCMODELS is a position in the list, where 1 is "All Models", so 2 shows MACRO,
    // the first model. These globals are added after the opening and insert leaves names that
    // exist already as they are.
    engine_.globals.insert({{"#MODELS", "2"},
                            {"#MODEL1", "MACRO"},
                            {"#MODEL2", "PRICES"},
                            {"#CHFFY", "2000"},
                            {"#CHFFP", "1"},
                            {"#CHLFY", "2009"},
                            {"#CHLFP", "4"},
                            {"#FCMODELS", "2"},
                            {"#FCACTIVE", "1"},
                            {"#FCCALRES", "1"},
                            {"#FCUSEACT", "2"}});
    // The opening commands are dropped here, so that the comparison at the end covers what the
    // dialog itself sends.
    engine_.sent.clear();
    driver_->OnModal(SolveFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.caption, "Solve");
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtCHFF").text(), "2000:1");
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtCHLF").text(), "2009:4");
        auto& models = dialog.Get<ui::ComboBox>("cmbFCMODELS");
        ASSERT_EQ(models.list_count(), 3);
        EXPECT_EQ(models.text(), "MACRO");
        EXPECT_EQ(dialog.Get<ui::CheckBox>("chkFCACTIVE").value(), 0);
        EXPECT_EQ(dialog.Get<ui::CheckBox>("chkFCUSEACT").value(), 1);
        // A typed range replaces what the box showed.
        for (const auto& [box, typed] : {std::pair{"txtCHFF", "2001:1"}, {"txtCHLF", "2005:4"}}) {
            // Typing adds to the text already in the box, so the box is emptied first. Without
            // this the new year would be joined to the old range.
            dialog.Get<ui::TextBox>(box).SetText("");
            driver_->Type(dialog.Get(box), typed);
        }
        driver_->Choose(dialog.Get("cmbFCMODELS"), "All Models");
        // The residuals switch and the add-factor switch exclude each other.
        driver_->Click(dialog.Get("chkFCCALRES"));
        driver_->Click(dialog.Get("chkFCACTIVE"));
        EXPECT_EQ(dialog.Get<ui::CheckBox>("chkFCCALRES").value(), 0);
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->Click(form.Get("btn3dSolve"));
    EXPECT_EQ(engine_.sent,
              (std::vector<std::string>{
                  "Assign CHFFY 2001;Assign CHLFY 2005;Assign CHFFP 1;Assign CHLFP 4;Assign "
                  "FCMODELS 1;Assign FCACTIVE 2;Assign FCCALRES 1;Assign FCUSEACT 2;",
                  "SET GOAL G_SEARCH NO; FCSOLVE;",
                  "Assign CHFFY 2000;Assign CHLFY 2009;Assign CHFFP 1;Assign CHLFP 4;"}));
    EXPECT_NE(Output(form).find(" => Solve\r\n"), std::string::npos) << Output(form);
    EXPECT_EQ(Status(form), "Ready...");
    // The dialog has to be unloaded after the solve, not just hidden. A form kept loaded would
    // show its old entries the next time instead of reading the globals again.
    EXPECT_EQ(ui::App().FindForm(SolveFormName), nullptr);
}

// The solve command itself is scripted to suspend, so the question form appears while the solve
// dialog's OK is still being handled. Both answers run over the same open system, one after the
// other, to show that a cancelled question also lets the solve end in order.
TEST_F(DriverWindowTest, AWaitingSolveAsksForTheResidualsStartInHistResd) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    engine_.globals.insert({{"#MODELS", "1"},
                            {"#MODEL1", "MACRO"},
                            {"#CHFFY", "2001"},
                            {"#CHFFP", "1"},
                            {"#CHLFY", "2009"},
                            {"#CHLFP", "4"},
                            {"#FCCALRES", "2"}});
    // The solve stops for the question; each answer lets it go on.
    engine_.effects["SET GOAL G_SEARCH NO; FCSOLVE;"] = {{"#LOTUS_RC", "SUSPEND"}};
    // One way of leaving the question form and the text that must reach the engine for it.
    // Confirming sends year, period and the key F4; cancelling sends F3 and no start, and both
    // texts end in RESUME; so that the waiting solve goes on.
    struct answer_case {
        bool confirm;
        std::string sent;
    };
    const answer_case answers[] = {
        {true,
         "ASSIGN <LEVEL=GLOBAL> RESFY LITERAL '1998';ASSIGN <LEVEL=GLOBAL> RESFP LITERAL '2';"
         "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F4';RESUME;"},
        {false, "ASSIGN <LEVEL=GLOBAL> RC LITERAL 'F3';RESUME;"},
    };
    for (const answer_case& answer : answers) {
        engine_.sent.clear();
        // Two handlers are queued because the second form is opened from within the first one's
        // OK. Each waits under its own form name, and the answer is captured by reference, which
        // holds because the loop variable outlives the menu choice below.
        driver_->OnModal(SolveFormName,
                         [this](ui::Form& dialog) { driver_->Click(dialog.Get("btnOK")); });
        driver_->OnModal(HistResdFormName, [this, &answer](ui::Form& dialog) {
            EXPECT_EQ(dialog.caption, "Historical Residuals - Quarterly Model");
            auto& years = dialog.Get<ui::ComboBox>("cmbYear");
            // With a forecast start of 2001 the list begins at 2000, the year before it, and
            // offers ten years. The preselected year is 1998, three years before the start, and
            // the first period is preselected.
            ASSERT_EQ(years.list_count(), 10);
            EXPECT_EQ(years.List(0), "2000");
            EXPECT_EQ(years.text(), "1998");
            EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbPeriod").list_count(), 4);
            EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbPeriod").text(), "1");
            if (answer.confirm) {
                driver_->Choose(dialog.Get("cmbPeriod"), "2");
                driver_->Click(dialog.Get("btnOK"));
            } else {
                driver_->Click(dialog.Get("btnCancel"));
            }
        });
        driver_->ChooseMenu(form, "mnuSolve");
        // The range with the switches, the solve, the answer with RESUME and the range put back
        // make four. The answer is thus at index 2, and sent is cleared at the top of the loop so
        // that this index holds for both passes.
        ASSERT_EQ(engine_.sent.size(), 4u);
        EXPECT_EQ(engine_.sent[2], answer.sent);
        EXPECT_EQ(ui::App().FindForm(HistResdFormName), nullptr);
    }
}

// Walks through the solve options with a list of monitored variables. The boxes start from the
// globals, the list from the model's endogenous variables, and the selected entries are sent back
// as one list command.
TEST_F(DriverWindowTest, SolveOptionsCheckTheBoxesAndStoreTheMonitorList) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    // Values reach the boxes as written, ".2" included, while SOME is shown as "Some". The list
    // entries come from the ENDOGENOUS global and the initial selection from the MONITOR global in
    // MYSIM.
    engine_.globals.insert({{"#ABSOLUTE", ".1"},
                            {"#ACCURACY", "4"},
                            {"#FLOOR", "2"},
                            {"#LIMIT", "25"},
                            {"#OMEGA", ".2"},
                            {"#COMMENTARY", "SOME"},
                            {"#MODELS", "1"},
                            {"#MODEL1", "MACRO"},
                            {"#MYSIM:MACRO.MONITOR", "C"},
                            {"#MACBANK:MACRO.ENDOGENOUS", "C,CN,Y"}});
    engine_.sent.clear();
    driver_->OnModal(SolveOptionsFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtOmega").text(), ".2");
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbCommentary").text(), "Some");
        auto& variables = dialog.Get<ui::ListBox>("lstStochastic");
        ASSERT_EQ(variables.list_count(), 3);
        EXPECT_TRUE(variables.Selected(0));
        EXPECT_FALSE(variables.Selected(1));  // "C" monitored is not "CN"
        // A double click shows the variable's label, or says that it has none.
        engine_.index_texts["MYSIM:CN.Q"] = "Consumption\\nondurables";
        variables.SetListIndex(1);
        driver_->AnswerBox(platform::AnswerOk, "Consumption\r\nnondurables");
        driver_->DoubleClick(variables);
        variables.SetListIndex(2);
        driver_->AnswerBox(platform::AnswerOk, "Could not retrieve label for Y .");
        driver_->DoubleClick(variables);
        // The double clicks went over entries 1 and 2 of a list with multiple selection. CN is
        // taken out explicitly, so the expected list C,Y depends on the selection made here and
        // below and not on what the clicks left.
        variables.SetSelected(1, false);
        // A range error keeps the dialog and sends nothing.
        dialog.Get<ui::TextBox>("txtOmega").SetText("");
        // Omega is checked on OK against 0.0 to 1.0. The 1.5 is refused with the dialog still
        // open, and the missing second set of commands in the comparison below shows that the
        // refused attempt sent nothing.
        driver_->Type(dialog.Get("txtOmega"), "1.5");
        driver_->AnswerBox(platform::AnswerOk, "Range Error: 0.0 <= Omega <= 1.0");
        driver_->Click(dialog.Get("btnOK"));
        dialog.Get<ui::TextBox>("txtOmega").SetText("");
        driver_->Type(dialog.Get("txtOmega"), "0.3");
        variables.SetSelected(2, true);
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuSolveOptions");
    // The untouched boxes are sent as they were read, such as .1, and the changed one as it was
    // typed, 0.3. The assignments form a single command, and the monitor list follows as its own.
    EXPECT_EQ(engine_.sent,
              (std::vector<std::string>{
                  "CLOSE #MODBANK;", "OPEN <AUTO PRI=NO> #MODBANK;", "CLOSE #MODBANK;",
                  "ASSIGN ABSOLUTE .1;ASSIGN ACCURACY 4;ASSIGN FLOOR 2;ASSIGN LIMIT 25;"
                  "ASSIGN OMEGA 0.3;ASSIGN COMMENTARY SOME;",
                  "LIST MYSIM:MACRO.MONITOR = C,Y;"}));
    EXPECT_EQ(ui::App().FindForm(SolveOptionsFormName), nullptr);
}

// A goal saved as a panel comes back into a fresh showing of the dialog unchanged.
TEST_F(DriverWindowTest, GoalSearchPanelsSaveAndLoadTheDialogsEntries) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    engine_.globals.insert({{"#MODELS", "1"}, {"#MODEL1", "MACRO"}});
    // The path is given without an extension, and the panel code adds ".pnl". The messages name
    // the file as typed, while the check for existence below uses the full name.
    const std::string file = (folder_ / "goals").string();
    driver_->OnModal(GoalFormName, [this, &file](ui::Form& dialog) {
        driver_->Type(dialog.Get("txtSeries"), "GDPGOAL");
        driver_->Type(dialog.Get("txtTarget"), "GDP");
        driver_->Click(dialog.Get("optUseSol"));
        driver_->Choose(dialog.Get("cmbEcho"), "All");
        // The panel form is opened from inside the goal form, so its handler is queued in the
        // running handler, before the click on its button. Nesting the handlers this way follows
        // the nesting of the modal forms.
        driver_->OnModal(PanelsFormName, [this, &file](ui::Form& panels) {
            EXPECT_EQ(panels.caption, "QUORIN Windows Panels");
            EXPECT_FALSE(panels.Get("btnSave").enabled());
            driver_->Type(panels.Get("txtPanelFile"), file);
            // Leaving the file box is what makes the form look at the file, so the focus is moved
            // before the message is checked. Save stays disabled until a file and a panel name are
            // there.
            driver_->Focus(panels.Get("cmbPanels"));
            EXPECT_EQ(panels.Get<ui::Label>("lblMsg").caption, "New Panel File");
            driver_->Type(panels.Get("cmbPanels"), "Growth");
            driver_->AnswerBox(platform::AnswerOk, "Panel is saved as\rGrowth in " + file);
            driver_->Click(panels.Get("btnSave"));
            EXPECT_EQ(panels.Get<ui::Label>("lblMsg").caption, "Panel file opened.");
            driver_->Click(panels.Get("btnClose"));
        });
        driver_->Click(dialog.Get("btnPanel"));
        // The goal form is cancelled after the panel was saved. The panel is a file of its own, so
        // cancelling the goal must not take it back.
        driver_->Click(dialog.Get("btnCancel"));
    });
    driver_->ChooseMenu(form, "mnuGoalSearch");
    EXPECT_TRUE(std::filesystem::exists(file + ".pnl"));

    driver_->OnModal(GoalFormName, [this, &file](ui::Form& dialog) {
        // The second showing must start empty. Otherwise the entries checked after the load could
        // simply be left over from the first showing and would say nothing about the panel file.
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtSeries").text(), "");
        driver_->OnModal(PanelsFormName, [this, &file](ui::Form& panels) {
            // ENTER in the file box opens an existing file and selects its panel. Load then closes
            // the panel form by itself, which is why no click on its Close button follows here as
            // it did after saving.
            driver_->Type(panels.Get("txtPanelFile"), file + "{ENTER}");
            EXPECT_EQ(panels.Get<ui::ComboBox>("cmbPanels").text(), "Growth");
            driver_->Click(panels.Get("btnLoad"));
        });
        driver_->Click(dialog.Get("btnPanel"));
        EXPECT_EQ(ui::App().FindForm(PanelsFormName), nullptr);
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtSeries").text(), "GDPGOAL");
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtTarget").text(), "GDP");
        EXPECT_TRUE(dialog.Get<ui::OptionButton>("optUseSol").value());
        EXPECT_FALSE(dialog.Get<ui::OptionButton>("optUseAdd").value());
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbEcho").text(), "All");
        // The tolerance was not typed in the first showing; it is the form's default of 0.1. It
        // returns along with the typed entries, so a panel does not lose values that the user left
        // alone.
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtTolerance").text(), "0.1");
        driver_->Click(dialog.Get("btnCancel"));
    });
    driver_->ChooseMenu(form, "mnuGoalSearch");
}

// Edit Graph over a chart of three sets: five types, the pages flip, Cancel changes nothing,
// and a panel saved from the dialog loads back into it unchanged.
TEST_F(DriverWindowTest, EditGraphFlipsItsPagesKeepsTheChartOnCancelAndLoadsItsPanels) {
    ui::Form& form = Start();
    // A picture to draw into, as the display window lends its chart.
    auto& picture = form.Add<ui::PictureBox>(ui::ControlKind::PictureBox, "picChart", -1, nullptr);
    picture.width = 480 * 15;
    picture.height = 320 * 15;
    chart::Chart& chart = window_->display_chart();
    // The chart belongs to the window and draws into a picture owned by the main form. It is bound
    // before data are set and unbound again at the end of the test, because the form and its
    // picture are unloaded in TearDown while the chart still exists.
    chart.Bind(&picture);
    // The number of sets comes before the data. The text has one row for a set and one column for
    // a point: with highs 5 and 6, lows 2 and 3 and closes 4 and 4, the first point runs from 2 to
    // 5 and closes at 4.
    ASSERT_TRUE(chart.SetSetCount(3));
    ASSERT_TRUE(chart.SetData("5\t6\r\n2\t3\r\n4\t4\r\n"));
    ASSERT_TRUE(chart.SetGraphType(chart::kGraphTypeHighLowClose));
    ASSERT_TRUE(chart.SetGraphStyle(2));
    const std::string file = (folder_ / "graphs").string();
    driver_->OnModal(EditGraphFormName, [this, &file](ui::Form& edit) {
        auto& types = edit.Get<ui::ComboBox>("cmbGraphType");
        // Three sets allow the high, low, close type, which makes five choices. With the four sets
        // of the display test the same box offers four.
        EXPECT_EQ(types.list_count(), 5);
        EXPECT_EQ(types.text(), "High, Low, Close");
        EXPECT_EQ(edit.Get<ui::ComboBox>("cmbGraphStyle").text(), "No High-Low Bars");
        driver_->Click(edit.Get("btnMore"));
        EXPECT_TRUE(edit.Get("pnlMore").visible);
        driver_->Click(edit.Get("btnMain"));
        EXPECT_TRUE(edit.Get("pnlMain").visible);
        EXPECT_FALSE(edit.Get("pnlMore").visible);
        driver_->Choose(types, "2D Bar");
        driver_->Choose(edit.Get("cmbGraphStyle"), "Horizontal Stacked");
        edit.Get<ui::TextBox>("txtGraphTitle").SetText("Saved look");
        driver_->Choose(edit.Get("cmbPalette"), "Pastel");
        driver_->OnModal(PanelsFormName, [this, &file](ui::Form& panels) {
            driver_->Type(panels.Get("txtPanelFile"), file);
            driver_->Focus(panels.Get("cmbPanels"));
            driver_->Type(panels.Get("cmbPanels"), "Bars");
            driver_->AnswerBox(platform::AnswerOk, "Panel is saved as\rBars in " + file);
            driver_->Click(panels.Get("btnSave"));
            driver_->Click(panels.Get("btnClose"));
        });
        driver_->Click(edit.Get("btnPanel"));
        // The new type, style, title and palette were stored in the panel from the dialog's own
        // boxes. Cancel then leaves the chart itself untouched, so the panel can hold a look that
        // the chart never had.
        driver_->Click(edit.Get("btnCancel"));
    });
    window_->EditGraph(chart);
    EXPECT_EQ(chart.Kind(), chart::ChartKind::high_low_close);
    EXPECT_EQ(chart.Style(), 2);
    EXPECT_EQ(chart.Palette(), 0);

    driver_->OnModal(EditGraphFormName, [this, &file](ui::Form& edit) {
        driver_->OnModal(PanelsFormName, [this, &file](ui::Form& panels) {
            driver_->Type(panels.Get("txtPanelFile"), file + "{ENTER}");
            EXPECT_EQ(panels.Get<ui::ComboBox>("cmbPanels").text(), "Bars");
            driver_->Click(panels.Get("btnLoad"));
        });
        // Loading fills the dialog and does not draw; the chart changes with OK. The checks
        // between the two look at the boxes, those after EditGraph at the chart.
        driver_->Click(edit.Get("btnPanel"));
        EXPECT_EQ(edit.Get<ui::ComboBox>("cmbGraphType").text(), "2D Bar");
        EXPECT_EQ(edit.Get<ui::ComboBox>("cmbGraphStyle").text(), "Horizontal Stacked");
        EXPECT_EQ(edit.Get<ui::TextBox>("txtGraphTitle").text(), "Saved look");
        EXPECT_EQ(edit.Get<ui::ComboBox>("cmbPalette").text(), "Pastel");
        driver_->Click(edit.Get("btnOK"));
    });
    window_->EditGraph(chart);
    EXPECT_EQ(chart.Kind(), chart::ChartKind::bar);
    // "Horizontal Stacked" is style 3 of the bar type and "Pastel" is palette 1. The style is also
    // kept in the view state, which has to agree with the chart.
    EXPECT_EQ(chart.Style(), 3);
    EXPECT_EQ(chart.Title(), "Saved look");
    EXPECT_EQ(chart.Palette(), 1);
    EXPECT_EQ(window_->view_state().GraphStyle, 3);
    // Takes the pointer to the picture out of the chart before the form that owns the picture is
    // unloaded.
    chart.Bind(nullptr);
}

// The large output viewer pages a long output from the first line to the last.
TEST_F(DriverWindowTest, LargeOutputViewerPagesTheLastOutput) {
    Start();
    // The scripted engine passes on a path and a line count and does not read the file itself. The
    // window has to fetch the text from this file, so the content and the count set below must
    // agree.
    const std::filesystem::path file = folder_ / "$LASTCMD.OUT";
    {
        // Opened in binary mode so that CR LF is written as given. The enclosing block closes the
        // stream, and with it flushes the last lines, before the viewer opens the file.
        std::ofstream out(file, std::ios::binary);
        for (int k = 1; k <= 2000; ++k)
            out << "line " << k << "\r\n";
    }
    engine_.last_output_path = file.string();
    engine_.last_output_lines = 2000;
    driver_->OnModal(LargeViewFormName, [this](ui::Form& view) {
        EXPECT_EQ(view.caption, "Large Output");
        auto& text = view.Get<ui::TextBox>("txtView");
        auto& bar = view.Get<ui::ScrollBar>("vsbView");
        EXPECT_EQ(text.text().substr(0, 14), "line 1\r\nline 2");
        // The last line on a page has no line break after it, so the number of lines is the number
        // of breaks plus one. The size of a page is measured here because it depends on the height
        // of the box.
        const int page =
            static_cast<int>(std::count(text.text().begin(), text.text().end(), '\n')) + 1;
        EXPECT_EQ(bar.max, 2000 - page + 1);
        bar.SetValue(bar.max);
        EXPECT_EQ(text.text().substr(text.text().size() - 9), "line 2000");
        bar.SetValue(700);
        EXPECT_EQ(text.text().substr(0, 10), "line 700\r\n");
        // Typing changes nothing.
        driver_->Type(text, "x");
        EXPECT_EQ(text.text().substr(0, 10), "line 700\r\n");
        driver_->ChooseMenu(view, "mnuClose");
    });
    window_->ShowLargeView();
    EXPECT_EQ(ui::App().FindForm(LargeViewFormName), nullptr);
}

// The display banks are set up when the goal form opens and have to be closed on both ways out.
// The two halves check the cancelled way and the way through a solve, with sent cleared between
// them.
TEST_F(DriverWindowTest, TheGoalSearchSetsTheGoalSolvesAndClosesTheDisplayBanksOnce) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    engine_.globals.insert({{"#MODELS", "1"},
                            {"#MODEL1", "MACRO"},
                            {"#CHFFY", "2001"},
                            {"#CHFFP", "1"},
                            {"#CHLFY", "2009"},
                            {"#CHLFP", "4"}});
    // Cancelled: the display banks are closed once and nothing else is sent.
    engine_.sent.clear();
    driver_->OnModal(GoalFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtTolerance").text(), "0.1");
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbEcho").list_index(), -1);
        driver_->Click(dialog.Get("btnCancel"));
    });
    driver_->ChooseMenu(form, "mnuGoalSearch");
    EXPECT_EQ(engine_.sent,
              (std::vector<std::string>{"DPSETUP;DPSERLIST;", CloseDisplayBanksCommand}));
    engine_.sent.clear();
    driver_->OnModal(GoalFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtCHFF").text(), "2001:1");
        // The message belongs to the first OK, clicked before a lever is typed. The form stays
        // open and keeps series and target, so the second OK needs just the lever and the echo
        // choice.
        driver_->AnswerBox(platform::AnswerOk, "Enter a Lever");
        driver_->Type(dialog.Get("txtSeries"), "GDPGOAL");
        driver_->Type(dialog.Get("txtTarget"), "GDP");
        driver_->Click(dialog.Get("btnOK"));
        driver_->Type(dialog.Get("txtLever"), "GOV");
        driver_->Choose(dialog.Get("cmbEcho"), "None");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuGoalSearch");
    // Adjacent strings without a comma join, so these are six commands. The goal is described
    // first, then range and switches are assigned, and the display banks are closed before the
    // solve starts. The last command turns the search off again, as a later solve would otherwise
    // look for the goal once more.
    EXPECT_EQ(
        engine_.sent,
        (std::vector<std::string>{
            "DPSETUP;DPSERLIST;",
            "Set Goal G_SERIES GDPGOAL G_TARGET GDP G_ADD Yes G_LEVER GOV G_REL No "
            "G_TOL 0.1 G_MUL -1.0 G_MAX 10 G_ECHO G_NONE;",
            "Assign CHFFY 2001;Assign CHLFY 2009;Assign CHFFP 1;Assign CHLFP 4;"
            "Assign FCMODELS 1;Assign FCACTIVE 1;Assign FCCALRES 1;Assign FCUSEACT 1;",
            CloseDisplayBanksCommand, "SET GOAL G_SEARCH; FCSOLVE;", "SET GOAL G_SEARCH NO;"}));
    EXPECT_EQ(ui::App().FindForm(GoalFormName), nullptr);
}

// Follows an equation from the model's list to the exclude command. The pick form is opened from
// the exclude form, and what is selected there arrives as text in its box, which can also be typed
// by hand.
TEST_F(DriverWindowTest, ExcludePicksEquationsAndSwitchesThemOff) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    engine_.globals.insert({{"#MODELS", "1"}, {"#MODEL1", "MACRO"}});
    // The key is the model's name followed by a blank and 1, and the value holds the names as one
    // text together with their count. Selecting entry 1 of "CONS,INV" gives INV, as the list
    // counts from 0.
    engine_.model_equations = {{"MACRO 1", {"CONS,INV", 2}}};
    engine_.sent.clear();
    driver_->OnModal(ExcludeFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.caption, "Exclude");
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbModel").text(), "MACRO");
        driver_->OnModal(SelectEquationsFormName, [this](ui::Form& pick) {
            auto& list = pick.Get<ui::ListBox>("lstEquations");
            ASSERT_EQ(list.list_count(), 2);
            list.SetSelected(1, true);
            driver_->Click(pick.Get("btnOK"));
        });
        driver_->Click(dialog.Get("btnIndex"));
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtExclude").text(), "INV");
        EXPECT_EQ(ui::App().FindForm(SelectEquationsFormName), nullptr);
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuExclude");
    // The model bank is opened and the model named before the exclusion is sent, since the command
    // itself carries just the equation. The display banks opened by the form are closed at the
    // end.
    EXPECT_EQ(engine_.sent,
              (std::vector<std::string>{"DPSETUP;DPSERLIST;", "Open <Auto> #MODBANK ;",
                                        "Set Model MODNAME MACRO;", "Exclude INV;",
                                        CloseDisplayBanksCommand}));
    EXPECT_EQ(ui::App().FindForm(ExcludeFormName), nullptr);
    EXPECT_EQ(Status(form), "Ready...");
}

// Without an open system the form starts empty and defines a new one. The rows are identified by
// number, the first being the frequency, so a row inserted in the form's table shifts the typed
// sequence and the checked positions.
TEST_F(DriverWindowTest, ModelInformationDefinesANewSystemFromTheTypedRows) {
    ui::Form& form = Start();
    engine_.sent.clear();
    driver_->OnModal(ModelInfoFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.caption, "Model Information");
        EXPECT_TRUE(dialog.Get("btnEdit").visible);
        auto& grid = dialog.Get<ui::Grid>("grdInfo");
        EXPECT_EQ(grid.TextMatrix(0, 0), "VARIABLE");
        EXPECT_EQ(grid.TextMatrix(8, 0), "Name of Base Bank (including path):");
        // Nothing typed: the first required row is named and selected.
        driver_->AnswerBox(platform::AnswerOk, "Model Frequency not specified.");
        // OK on the empty form stops at the first required row, tells its name and selects it.
        // This puts the cursor on row 1, which is where the typing below begins.
        driver_->Click(dialog.Get("btnOK"));
        EXPECT_EQ(grid.row(), 1);
        // ENTER ends a cell and moves down one row. Nine values fill rows 1 to 9, two bare ENTERs
        // pass rows 10 and 11, and the label lands in row 12, where the backspace removes the
        // surplus x.
        driver_->Type(grid,
                      "quarterly{ENTER}2001{ENTER}1{ENTER}2005{ENTER}4{ENTER}macro{ENTER}"
                      "small{ENTER}/data/base.bnk{ENTER}macbank{ENTER}{ENTER}{ENTER}"
                      "New Modelx{BACKSPACE}");
        EXPECT_EQ(grid.TextMatrix(12, 1), "New Model");
        EXPECT_EQ(dialog.Get<ui::Label>("lblTips").caption,
                  "Descriptive label for current model system");
        driver_->AnswerBox(platform::AnswerOk, "MODINFO procedure created successfully!");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuInfo");
    EXPECT_EQ(ui::App().FindForm(ModelInfoFormName), nullptr);
    ASSERT_EQ(engine_.sent.size(), 3u);
    // The typed "/data/base.bnk" is sent as /data/BASE: the folder is kept as typed, the extension
    // dropped and the bank's name put in upper case.
    EXPECT_EQ(engine_.sent[0], "OPEN <PRIMARY=YES PROTECT=NO MULTIPLE=NO> /data/BASE;");
    // MD1 and MD2 are registered by the fixture, so the new system gets the next ID. The register
    // object gives the value in upper case, which is why it is compared with "TRUE" here.
    EXPECT_EQ(window_->model_register().ReadValue("MD3"), "TRUE");
    EXPECT_EQ(ModelSystemLabel("MD3"), "New Model");
}

// Reads the session's settings into the form, changes the first period and the frequency, and
// checks that OK sends changed and unchanged values alike. CHANNUAL 1 is shown as "Quarterly", and
// the choice "Annual" is sent as 2.
TEST_F(DriverWindowTest, SessionOptionsSetTheRangeAndTheOptions) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    engine_.globals.insert({{"#CHANNUAL", "1"},
                            {"#DPCONV", "TOTAL"},
                            {"#DPDECI", "3"},
                            {"#CHFFY", "2000"},
                            {"#CHFFP", "1"},
                            {"#CHLFY", "2009"},
                            {"#CHLFP", "4"},
                            {"#BASEPATH", "/data/"},
                            {"#BASEBANK", "BASE"}});
    engine_.sent.clear();
    driver_->OnModal(OptionsFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.caption, "Session Options");
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbFrequency").text(), "Quarterly");
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbConversion").text(), "Total");
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbDecimals").text(), "3");
        // The base bank is shown joined from two globals, the path "/data/" and the name "BASE".
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtBaseBank").text(), "/data/BASE");
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtDPF").text(), "2000:1");
        dialog.Get<ui::TextBox>("txtDPF").SetText("");
        driver_->Type(dialog.Get("txtDPF"), "2001:1");
        driver_->Choose(dialog.Get("cmbFrequency"), "Annual");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuSessionOptions");
    EXPECT_EQ(ui::App().FindForm(OptionsFormName), nullptr);
    ASSERT_EQ(engine_.sent.size(), 7u);
    // The expected text comes from the same function that the form uses. This check is about what
    // is passed to it: the typed first period 2001:1 and the last period 2009:4, which was left
    // alone.
    EXPECT_EQ(engine_.sent[0],
              OptionsRangeCommand(options_mode::session, false, "2001:1", "2009:4"));
    EXPECT_EQ(engine_.sent[2], "ASSIGN CHDECI 3;ASSIGN DPDECI 3;SET REPORT PLACES 3;");
    // The two blanks before the 2 are part of the command that the driver sends, and the
    // comparison is by exact text.
    EXPECT_EQ(engine_.sent[3], "ASSIGN CHANNUAL  2;");
}

// Saves the forecast to a bank and expects a new system to be registered around it. The first
// attempt is refused, the second goes through, and the list of commands shows that the refused one
// did not reach the engine.
TEST_F(DriverWindowTest, SaveForecastRegistersTheSavedBankAsANewSystem) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    engine_.globals.insert({{"#BASEBANK", "BASE"}, {"#BASEPATH", "./"}});
    // The status text that SUMMARY; leaves is a list separated by commas, from which the new
    // system's settings are filled. Its seventh field, MACBANK, is the model bank checked at the
    // end.
    engine_.effects["SUMMARY;"] = {
        {"#CURRENTSTATUS",
         "Q,2000,1,2009,4,SMALL,MACBANK,,AVERAGE,2,LINEAR,LEVEL,PCH,1,.2,25,2,4,.1"}};
    engine_.sent.clear();
    driver_->OnModal(SaveForecastFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.caption, "Save Forecast");
        // The open system's own base bank is refused and the dialog stays.
        driver_->Type(dialog.Get("txtBank"), "./base.bnk");
        // The apostrophes are taken out of the label, because the label stands between apostrophes
        // in the command. "High 'growth'" becomes High growth there, in the message and in the
        // stored settings.
        driver_->Type(dialog.Get("txtLabel"), "High 'growth'");
        driver_->AnswerBox(platform::AnswerOk,
                           "You cannot save the forecast to the current base line forecast bank.");
        driver_->Click(dialog.Get("btnOK"));
        dialog.Get<ui::TextBox>("txtBank").SetText("");
        driver_->Type(dialog.Get("txtBank"), "./scen.bnk");
        driver_->AnswerBox(platform::AnswerOk, "'High growth' saved successfully!");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuSaveForecast");
    EXPECT_EQ(engine_.sent,
              (std::vector<std::string>{"SVMASTER ./ scen 'High growth' ;", "SUMMARY;"}));
    EXPECT_EQ(ui::App().FindForm(SaveForecastFormName), nullptr);
    EXPECT_EQ(Value(settings_, RegisterSection, "MD3"), "True");
    EXPECT_EQ(Value("MD3.INI", "MD3", "Label"), "High growth");
    // The opening command of the new system is put together from the typed path and name, without
    // the extension and in the case in which it was typed.
    EXPECT_EQ(Value("MD3.INI", "MD3", "Init"), "OWNMOD ./ scen;");
    EXPECT_EQ(Value("MD3.INI", "MD3", "ModelBank"), "MACBANK");
    EXPECT_EQ(Status(form), "Ready...");
}

// An empty name is refused and the form stays open for the second try. The name contains a blank,
// so it is sent in quotation marks, while the line in the output box shows it without them.
TEST_F(DriverWindowTest, TheObeyDialogSendsTheFileAndReports) {
    ui::Form& form = Start();
    driver_->OnModal(ObeyFormName, [this](ui::Form& dialog) {
        driver_->AnswerBox(platform::AnswerOk, "Required OBEY filename is missing");
        driver_->Click(dialog.Get("btnOK"));
        driver_->Type(dialog.Get("txtObey"), "my runs.cmd");
        driver_->AnswerBox(platform::AnswerOk, "Model Driver OBEY completed");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuObey");
    EXPECT_EQ(engine_.sent, (std::vector<std::string>{"obey \"my runs.cmd\";"}));
    EXPECT_EQ(Output(form), " => Obey my runs.cmd\r\n");
    EXPECT_EQ(ui::App().FindForm(ObeyFormName), nullptr);
}

// A table of menu choices, each with the commands that should fail, the commands expected and the
// messages. A case sets up its own failures, so the order of the rows does not matter except to
// the reader.
TEST_F(DriverWindowTest, MenuCommandsReportTheirOutcome) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    engine_.sent.clear();
    struct case_type {
        const char* menu;
        std::set<std::string> failing;
        std::vector<std::string> sent;
        std::vector<std::string> boxes;
    };
    // Two statements sent as one command, so a single entry in failing covers both. It is held in
    // a variable because it stands in the table both as an expected command and as a failing one.
    const std::string shutdown = "CLOSE #LISTBANK,#MODBANK,#BASEBANK; UNASSIGN #LISTBANK;";
    const case_type cases[] = {
        {"mnuDefaults", {}, {"DEFAULTS;"}, {"Defaults Set"}},
        {"mnuDefaults", {"DEFAULTS;"}, {"DEFAULTS;"}, {"Problem Setting Defaults"}},
        {"mnuReset", {"CHRESET;"}, {"CHRESET;"}, {"Change Reset Failed"}},
        {"mnuReset", {}, {"CHRESET;"}, {}},
        {"mnuDifference", {"CHSETUP;"}, {"CHSETUP;"}, {"Difference Setup Problem"}},
        {"mnuDifference",
         {},
         {"CHSETUP;", "CHCMDDF;", shutdown},
         {"Difference File Created Successfully!"}},
        {"mnuDifference",
         {"CHCMDDF;", shutdown},
         {"CHSETUP;", "CHCMDDF;", shutdown},
         {"Differences Failed", "Differences Shutdown Problem"}},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.menu);
        engine_.sent.clear();
        engine_.failing = c.failing;
        // The driver's list of boxes grows over the whole test, so the number for one case is the
        // difference. This also catches a surplus box in a case that expects none, such as a
        // successful reset.
        const std::size_t before = driver_->boxes().size();
        for (const std::string& box : c.boxes)
            driver_->AnswerBox(platform::AnswerOk, box);
        driver_->ChooseMenu(form, c.menu);
        EXPECT_EQ(engine_.sent, c.sent);
        // Each text sent must also be listed in the contract with the driver bank. A command
        // changed in the window and in this table but not in the contract is reported here.
        for (const std::string& text : engine_.sent)
            EXPECT_TRUE(InDriverBankContract(contract_row_type::Sent, text)) << text;
        EXPECT_EQ(driver_->boxes().size() - before, c.boxes.size());
    }
    // #CHANGE_CANCEL "0": the difference file was cancelled, no success box.
    engine_.failing.clear();
    engine_.globals["#CHANGE_CANCEL"] = "0";
    const std::size_t before = driver_->boxes().size();
    driver_->ChooseMenu(form, "mnuDifference");
    EXPECT_EQ(driver_->boxes().size(), before);
    // The names read since the engine was created are checked, not just those of the last choice.
    // That includes what the opening and the table above have read.
    for (const std::string& name : engine_.reads)
        EXPECT_TRUE(InDriverBankContract(contract_row_type::Read, name)) << name;
}

// Covers the parts of the window that can be hidden and how the output box takes up the space they
// leave. The options are switched through the menus and must end up in the settings when the form
// is unloaded.
TEST_F(DriverWindowTest, TheOutputPanelAndBarsFollowTheWindow) {
    ui::Form& form = Start();
    EXPECT_TRUE(form.Get("pnlOutput").visible);
    // At this size the output panel no longer fits and is hidden. The same height of 5220 comes
    // back below, where the output box has it all but 330 once toolbar and status bar are off.
    form.Resize(5500, 5220);
    EXPECT_FALSE(form.Get("pnlOutput").visible);
    driver_->ChooseMenu(form, "mnuViewToolbar");
    EXPECT_FALSE(form.Get("pnlToolbar").visible);
    EXPECT_EQ(form.Get("txtOutput").top, 0);
    driver_->ChooseMenu(form, "mnuViewStatus");
    EXPECT_FALSE(form.Get("pnlStatusBar").visible);
    driver_->ChooseMenu(form, "mnuAutoStart");
    EXPECT_TRUE(form.Get<ui::Menu>("mnuAutoStart").checked);
    EXPECT_EQ(form.Get("txtOutput").height, 5220 - 330);
    // Saved at exit.
    form.Unload();
    // Options are stored as 0 for off and -1 for on. CmdsOn was not touched in this test and is
    // written too, with the value it had from the start.
    EXPECT_EQ(Value(settings_, "Options", "ToolOn"), "0");
    EXPECT_EQ(Value(settings_, "Options", "StatOn"), "0");
    EXPECT_EQ(Value(settings_, "Options", "CmdsOn"), "-1");
    EXPECT_EQ(Value(settings_, "Login", "AutoStart"), "-1");
}

// Closing the window with a system open asks the same question as the Close entry. No has to stop
// the closing itself, so the form is still loaded; Yes closes the system first, which sends
// ORIGINAL;, and then lets the form go.
TEST_F(DriverWindowTest, ClosingTheWindowAsksAboutTheOpenSystem) {
    ui::Form& form = Start();
    PickInOpenDialog("Macro Model");
    driver_->ChooseMenu(form, "mnuOpen");
    driver_->AnswerBox(platform::AnswerNo, "Close 'Macro Model' ?");
    driver_->Close(form);
    EXPECT_TRUE(form.loaded());
    driver_->AnswerBox(platform::AnswerYes, "Close 'Macro Model' ?");
    driver_->Close(form);
    EXPECT_EQ(ui::App().FindForm(MainFormName), nullptr);
    EXPECT_EQ(engine_.sent.back(), "ORIGINAL;");
}

TEST_F(DriverWindowTest, TheEditorMissingFromTheProgramFolderIsReported) {
    ui::Form& form = Start();
    // The queued text breaks off where the folder would follow, so the check does not depend on
    // the program folder passed by Start.
    driver_->AnswerBox(platform::AnswerOk, "WQEDIT32.EXE does not reside in ");
    driver_->ChooseMenu(form, "mnuEditor");
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].title, "QUORIN Model Driver");
}

// The help service is replaced by one that records file and context number. A page that exists is
// handed to it, and for one that does not a box appears and the service is not called, so the
// record stays at one entry.
TEST_F(DriverWindowTest, HelpOpensPagesThatExistAndNamesThoseThatDoNot) {
    std::vector<std::pair<std::string, int>> shown;
    ui::SetHelpService(
        [&shown](const std::string& file, int context) { shown.emplace_back(file, context); });
    // Written to the work folder, which SetUp made current, and that is enough for the driver to
    // find it. No page is written for the reference entry, which makes its box appear.
    std::ofstream("simdrive.html") << "<p>help</p>";
    ui::Form& form = Start();
    driver_->ChooseMenu(form, "mnuHowTo");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::filesystem::path(shown[0].first).filename(), "simdrive.html");
    EXPECT_EQ(shown[0].second, 200);
    driver_->AnswerBox(platform::AnswerOk, "Cannot find");
    driver_->ChooseMenu(form, "mnuReference");
    EXPECT_EQ(shown.size(), 1u);
    // The service holds a reference to the local variable shown. It has to be taken away before
    // the test returns, or a later help call would write to memory that is gone.
    ui::SetHelpService(nullptr);
}

TEST_F(DriverWindowTest, TheOutputBoxNeverPassesItsLimit) {
    ui::Form& form = Start();
    // 8000 characters and 300 more would pass the limit. The old text is then dropped as a whole
    // and the new text kept in full, so the box holds the 300 characters alone and not the end of
    // the x's.
    window_->WriteOutput(std::string(8000, 'x'));
    // An empty command writes the output without a " => " line. This is why the expected text
    // begins directly with the output.
    window_->WriteCommandOutput("", std::string(300, 'y'));
    EXPECT_EQ(Output(form), std::string(300, 'y'));
    window_->WriteCommandOutput("TELL 'x';", "x");
    EXPECT_EQ(Output(form), std::string(300, 'y') + "\r\n => TELL 'x';\r\nx");
    // After 300 characters and the CR LF the new entry begins at offset 302 with a blank, so 303
    // is the "=>" of the command. The caret is put at the newest entry instead of at the end of
    // the text.
    EXPECT_EQ(form.Get<ui::TextBox>("txtOutput").sel_start(), 303);
}

// ---- the real engine

// The DRIVER bank and base banks of the tests, built by the engine from command files.
void BuildBanks(const std::filesystem::path& folder, const std::vector<std::string>& scripts) {
    // Runs the engine once for a script, with the folder as its current one, so the banks and the
    // log are written there. The failed ASSERT ends this function and leaves the remaining scripts
    // out, but it returns to its caller in the normal way; a caller that must stop has to check
    // for the failure itself.
    for (const std::string& script : scripts) {
        const std::string command = "cd '" + folder.string() + "' && '" + fixture::Engine +
                                    "' -c < '" + std::string(QUORIN_SIMDRIVE_TESTS) + "/" + script +
                                    "' > '" + script + ".log' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << script;
    }
}

// Runs the complete program against an engine process, with banks built anew for each test.
// program_ is left to the tests, because several of them change the settings first or expect that
// no session is started.
class DriverEngineTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // An ASSERT in the base class returns from that function and not from this one. Without
        // this check the banks would be built and settings written on a folder or engine that is
        // not ready.
        if (HasFatalFailure()) return;
        // Points the runtime folder at the test's own folder, so that two runs at the same time do
        // not meet there.
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        // This state belongs to the process and not to a session. It is reset before and after a
        // test, so that a wait left behind by one does not affect the next.
        client::ResetBlockingState();
        BuildBanks(folder_, {"driver_bank.cmd", "base_bank.cmd"});
        settings_ = frontend::ResolveProfilePath(SettingsFileName);
        auto write = [this](const char* section, const char* key, const std::string& value) {
            frontend::IniWriteString(settings_, section, key, value);
        };
        // -1 means on. With AutoStart and LocalServer on, StartSession connects without showing a
        // dialog; the tests of the connect and password forms turn these keys off again before
        // they create the program.
        write("Login", "AutoStart", "-1");
        write("Login", "LocalServer", "-1");
        write("WindowsLogin", "ProgramName", fixture::Engine);
        write("WindowsLogin", "WorkDir", folder_.string());
        write("Model", "MD1", "True");
        frontend::IniWriteString("MD1.INI", "MD1", "Label", "Klein Model");
        frontend::IniWriteString("MD1.INI", "MD1", "Init", "OWNMOD ./ BASE;");
        frontend::IniWriteString("MD1.INI", "MD1", "List", "");
    }
    // Forms go while the program that serves them exists, then the program with its session, then
    // the shared wait state. The driver stays until after that, so that a box raised during the
    // shutdown still finds it.
    void TearDown() override {
        ui::App().UnloadAll();
        program_.reset();
        client::ResetBlockingState();
        driver_.reset();
        fixture::SrvLinkTest::TearDown();
    }
    // Reads a global through the program's own session, so program_ has to be set and the session
    // started. The status is dropped and callers compare the text alone.
    std::string Global(const std::string& name) {
        std::int16_t status = 0;
        return frontend::ServerAssign(program_->session(), name, status);
    }

    std::unique_ptr<ui::UiDriver> driver_;
    std::unique_ptr<DriverProgram> program_;
    std::string settings_;
};

// One long flow over a single session: open, run typed commands, test a command in the designer,
// close. Each part shows that the session is still usable after the one before, including after
// refused commands.
TEST_F(DriverEngineTest, ASystemOpensAndClosesThroughTheDriverBank) {
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    EXPECT_TRUE(program_->window().model_session().windows_engine);
    // The label is given in lower case and matched to "Klein Model". Loading does not open the
    // system yet, so the box can be checked for the connection's text; opening replaces that text,
    // as the exact comparison further down shows.
    ui::Form& form = program_->LoadMainWindow("klein model");
    // The box starts with the connection's own output.
    EXPECT_NE(form.Get<ui::TextBox>("txtOutput").text().find("Connect to QUORIN Session"),
              std::string::npos);
    form.Show();
    form.Activate();
    // A reference and not a copy, so the same variable shows the closed state after the Close
    // entry at the end of the test.
    const current_model_system_type& current = program_->window().model_session().current();
    ASSERT_TRUE(current.IsOpen) << form.Get<ui::TextBox>("txtOutput").text();
    EXPECT_EQ(current.Id, "MD1");
    EXPECT_EQ(current.FrequencyName, "Annual");
    EXPECT_EQ(current.ChangeFirst, "1930");
    EXPECT_EQ(current.ChangeLast, "1941");
    EXPECT_EQ(current.ModelBank, "KLEIN");
    EXPECT_EQ(current.Size, "SMALL");
    EXPECT_EQ(Global("#SETUPARG"), "DOS NO");
    EXPECT_EQ(Global("#OMEGA"), ".2");
    EXPECT_EQ(form.Get<ui::TextBox>("txtOutput").text(), "Current Model System:    Klein Model");
    // Read as a number the entry gives 0, because its value is the text "MD1", which the next read
    // confirms. Code that tests this key as a switch would take it for off.
    EXPECT_EQ(frontend::IniReadInt(settings_, "Model", "Resume", 0), 0);
    int not_found = 0;
    EXPECT_EQ(frontend::IniReadString(settings_, "Model", "Resume", "", not_found), "MD1");

    // A procedure's HOOK request reaches the status bar.
    auto& input = form.Get<ui::TextBox>("txtInput");
    input.SetText("HOOKTEST;");
    driver_->Type(input, "{ENTER}");
    EXPECT_EQ(form.Get<ui::Label>("lblStatus").caption, "Solving");
    // A refused typed command shows the engine's error; the session goes on.
    input.SetText("NOSUCHCOMMAND 1;");
    driver_->Type(input, "{ENTER}");
    EXPECT_NE(form.Get<ui::TextBox>("txtOutput").text().find("NOSUCHCOMMAND"), std::string::npos);
    // Reading a global after the refused command is a round trip to the engine and so proves that
    // the connection is in order, not just that the window kept running.
    EXPECT_EQ(Global("#32BIT"), "YES");

    // The designer's Test runs a command through the shared runner and reports its error.
    driver_->OnModal(UserMenuDesignFormName, [this](ui::Form& dialog) {
        dialog.Get<ui::TextBox>("txtCommand").SetText("NOSUCHCOMMAND 2;");
        driver_->AnswerBox(platform::AnswerOk, "Error in Command(s).\r\n\r\n");
        driver_->Click(dialog.Get("btnTest"));
        dialog.Get<ui::TextBox>("txtCommand").SetText("TELL 'fine';");
        driver_->AnswerBox(platform::AnswerOk, "Command(s) Executed without error.");
        driver_->Click(dialog.Get("btnTest"));
        driver_->Click(dialog.Get("btnCancel"));
    });
    program_->window().options().UserMenuOn = true;
    program_->window().LoadUserMenu();
    driver_->ChooseMenu(form, "mnuUserDesign");
    EXPECT_NE(form.Get<ui::TextBox>("txtOutput").text().find(" => TELL 'fine';"),
              std::string::npos);

    driver_->AnswerBox(platform::AnswerYes, "Close 'Klein Model' ?");
    driver_->ChooseMenu(form, "mnuClose");
    EXPECT_FALSE(current.IsOpen);
    EXPECT_EQ(Global("#CLOSED"), "YES");
    // Two boxes come from the designer's Test button, one for the refused and one for the good
    // command, and the third is the question about closing. The refused typed command is reported
    // in the output box and adds none.
    EXPECT_EQ(driver_->boxes().size(), 3u);
}

// Cancelling the connect form is a normal end: StartSession gives false and no error box follows.
// The flag proves that the form did appear, since without it a start that failed for another
// reason would look the same.
TEST_F(DriverEngineTest, WithoutAutoStartTheConnectDialogComesFirstAndCancelEnds) {
    frontend::IniWriteString(settings_, "Login", "AutoStart", "0");
    bool shown = false;
    driver_->OnModal(frontend::ConnectFormName, [this, &shown](ui::Form& form) {
        shown = true;
        driver_->Click(form.Get("cmdCancel"));
    });
    program_ = std::make_unique<DriverProgram>(settings_);
    EXPECT_FALSE(program_->StartSession());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(driver_->boxes().empty());
}

// With both local kinds of connection off, the login goes to a host and needs a password although
// AutoStart is still on. Cancelling the password form does not end the start; the connect form
// follows, and cancelling that one does.
TEST_F(DriverEngineTest, AHostLoginAsksForThePasswordFirst) {
    frontend::IniWriteString(settings_, "Login", "LocalServer", "0");
    frontend::IniWriteString(settings_, "Login", "LocalDaemon", "0");
    std::vector<std::string> order;
    driver_->OnModal(frontend::PasswordFormName, [this, &order](ui::Form& form) {
        order.push_back(form.name());
        driver_->Click(form.Get("cmdCancel"));
    });
    driver_->OnModal(frontend::ConnectFormName, [this, &order](ui::Form& form) {
        order.push_back(form.name());
        driver_->Click(form.Get("cmdCancel"));
    });
    program_ = std::make_unique<DriverProgram>(settings_);
    EXPECT_FALSE(program_->StartSession());
    EXPECT_EQ(order,
              (std::vector<std::string>{frontend::PasswordFormName, frontend::ConnectFormName}));
}

TEST_F(DriverEngineTest, AStoredAttachmentIsTakenWithoutTheDialogAndUsedUp) {
    // The front end's own session, shared through WQUORIN.INI.
    frontend::SessionHost plain;
    // The session keeps a plain pointer to the host object above, which is declared first and
    // therefore outlives it. This session plays the front end and is run without the program
    // class.
    frontend::ServerSession front;
    front.hooks = &plain;
    frontend::InitExecutor(front);
    front.windows_login = true;
    front.password_prompt = false;
    front.program = fixture::Engine;
    front.folder = folder_.string();
    ASSERT_TRUE(frontend::ConnectToServer(front));
    int not_found = 0;
    // Connecting leaves a key of 32 characters in the shared profile. Its presence is checked
    // first, because the later check for an empty entry would mean nothing if no key had been
    // written.
    ASSERT_EQ(
        frontend::IniReadString(frontend::ProfileFileName, "Sharing", "Key", "", not_found).size(),
        32u);
    // AutoStart is off, which in the earlier test brings up the connect form. No handler is queued
    // here, so the start succeeds just when the stored key is taken in place of the form.
    frontend::IniWriteString(settings_, "Login", "AutoStart", "0");
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    // The key is removed once it has been used, so a second driver cannot attach with it.
    EXPECT_EQ(frontend::IniReadString(frontend::ProfileFileName, "Sharing", "Key", "", not_found),
              "");
    EXPECT_EQ(Global("#32BIT"), "");
    std::int16_t mode = 0;
    SrvResultCode result = 0;
    // Set through the front end's session and read through the driver's. That the value is found
    // proves that both are attached to the same engine and that the driver did not start one of
    // its own.
    frontend::ExecuteLoop(front, "ASSIGN <GLOBAL> SHARED LITERAL 'YES';", mode, result);
    EXPECT_EQ(Global("#SHARED"), "YES");
    // The driver leaves first, then the front end's session goes.
    program_.reset();
    front.busy = false;
    frontend::ExecuteLoop(front, "STOP;", mode, result);
    std::int16_t status = 0;
    WQDisconn(&front.handle, &front.block, &status);
    // A handle that is still set after the disconnect was not released by it, so it is given to
    // the helper to get rid of; otherwise it would reach into the next test.
    if (front.handle != nullptr) fixture::Abandon(front.handle);
}

TEST_F(DriverEngineTest, ASuspendedInitialisationResumesWithTheAnswer) {
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    // The engine's ASSIGN must take <LEVEL=GLOBAL> and an empty value.
    std::string probe = "ASSIGN <LEVEL=GLOBAL> PROBE ;";
    std::int16_t mode = 0;
    SrvResultCode result = 0;
    frontend::ExecuteLoop(program_->session(), probe, mode, result);
    if (mode != 0 || result != 0) GTEST_SKIP() << "the engine refuses " << probe;
    BuildBanks(folder_, {"suspend_bank.cmd"});
    // Replaces the opening command in MD1's settings by one that suspends. It is written before
    // the main window is loaded and the system opened, so the opening uses the new text.
    frontend::IniWriteString("MD1.INI", "MD1", "Init", "OWNSUSP ./ BASE2;");
    ui::Form& form = program_->LoadMainWindow("");
    form.Show();
    driver_->OnModal(OpenModelFormName,
                     [this](ui::Form& dialog) { driver_->Click(dialog.Get("btnOK")); });
    driver_->OnModal(SimBankFormName, [this](ui::Form& dialog) {
        // The second choice of the form answers the waiting procedure with EXISTING, in contrast
        // to Cancel, which answers CLOSE. #RESUMED is set by the procedure itself and proves that
        // it ran on after the answer.
        driver_->Click(dialog.Get("optAction", 1));
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuOpen");
    EXPECT_TRUE(program_->window().model_session().current().IsOpen);
    EXPECT_EQ(Global("#LOTUS_RC"), "EXISTING");
    EXPECT_EQ(Global("#RESUMED"), "YES");
    EXPECT_EQ(program_->window().model_session().current().UtilityBank, "");
}

// The driver's dialogs on the real engine and the DRIVER bank of the installation, on Klein's
// model I of the samples: solve options and a monitor list, a solve with historical
// residuals, a goal search, an equation excluded and included again, the forecast saved as a
// new system and that system opened.
class DriverBankEndToEnd : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        // The DRIVER bank is opened for writing: tests running side by side each take their own
        // copy, else one engine's lock on the built bank makes another's open fail.
        const std::filesystem::path driver_banks = folder_ / "driver";
        std::filesystem::create_directory(driver_banks);
        std::filesystem::copy_file(std::filesystem::path(QUORIN_DRIVER_BANK_DIR) / "DRIVER.BNK",
                                   driver_banks / "DRIVER.BNK");
        // A list of two folders separated by a colon: the support folder and the private copy made
        // above. The engine is started later and takes this setting over from the process, so it
        // has to be in place before that.
        setenv("APATH", (std::string(QUORIN_SUPPORT_DIR) + ":" + driver_banks.string()).c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink([](const std::string& what) { ADD_FAILURE() << what; });
        client::ResetBlockingState();
        // Builds Klein's banks in the test's folder with the engine itself. A failure stops SetUp
        // here, and the log make_klein.log in that folder tells the reason.
        const std::string command = "cd '" + folder_.string() + "' && '" + fixture::Engine +
                                    "' -c < '" + QUORIN_DRIVER_SAMPLES +
                                    "/klein/make_klein.cmd' > make_klein.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        settings_ = frontend::ResolveProfilePath(SettingsFileName);
        frontend::IniWriteString(settings_, "Login", "AutoStart", "-1");
        frontend::IniWriteString(settings_, "Login", "LocalServer", "-1");
        frontend::IniWriteString(settings_, "WindowsLogin", "ProgramName", fixture::Engine);
        frontend::IniWriteString(settings_, "WindowsLogin", "WorkDir", folder_.string());
        frontend::IniWriteString(settings_, "Model", "MD1", "True");
        frontend::IniWriteString("MD1.INI", "MD1", "Label", "Klein Model I");
        // The folder is written in full and in apostrophes, so the opening does not depend on the
        // engine's current folder and a blank in the path does no harm.
        frontend::IniWriteString("MD1.INI", "MD1", "Init",
                                 "OWNMOD '" + folder_.string() + "/' KLEINBAS;");
        frontend::IniWriteString("MD1.INI", "MD1", "List", "");
    }
    void TearDown() override {
        ui::App().UnloadAll();
        program_.reset();
        client::ResetBlockingState();
        driver_.reset();
        fixture::SrvLinkTest::TearDown();
    }
    std::string Global(const std::string& name) {
        std::int16_t status = 0;
        return frontend::ServerAssign(program_->session(), name, status);
    }
    std::string List(const std::string& name) {
        std::int16_t count = 0;
        std::int16_t status = 0;
        const std::string members =
            frontend::ServerEnumList(program_->session(), name, count, status);
        // A list that cannot be read gives a text of its own. Returning the empty text in both
        // cases would let a wrong name pass for an empty list.
        return status == 0 ? members : "(not read)";
    }
    // Emptied first because typing adds to the text in the box. The new text is typed and not set,
    // so that the box's key handling takes part as it does for a user.
    void Retype(ui::Form& form, const char* box, const std::string& text) {
        form.Get<ui::TextBox>(box).SetText("");
        driver_->Type(form.Get(box), text);
    }

    std::unique_ptr<ui::UiDriver> driver_;
    std::unique_ptr<DriverProgram> program_;
    std::string settings_;
};

// The steps build on each other in one session: the options serve the solve, the solve gives the
// goal search its start, and the saved forecast contains the changes. A step moved or left out
// changes what the later ones find.
TEST_F(DriverBankEndToEnd, KleinSolvedSearchedSwitchedAndSaved) {
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    ui::Form& form = program_->LoadMainWindow("klein model i");
    form.Show();
    form.Activate();
    // This reference stays tied to the driver's current system. After the saved forecast has been
    // opened it shows that system's label and ID without being fetched again.
    const current_model_system_type& current = program_->window().model_session().current();
    ASSERT_TRUE(current.IsOpen) << form.Get<ui::TextBox>("txtOutput").text();
    EXPECT_EQ(Global("#BASEBANK"), "KLEINBAS");

    // Solve options: tighter convergence and C monitored.
    driver_->OnModal(SolveOptionsFormName, [this](ui::Form& dialog) {
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbModel").text(), "KLEIN");
        auto& variables = dialog.Get<ui::ListBox>("lstStochastic");
        ASSERT_EQ(variables.list_count(), 6);
        EXPECT_EQ(variables.sel_count(), 0);
        Retype(dialog, "txtAccuracy", "6");
        Retype(dialog, "txtAbsolute", "0.001");
        Retype(dialog, "txtLimit", "500");
        // The entry is found by name, as the order of the six variables is not part of this check.
        // The list in MYSIM is compared afterwards, which shows that the choice reached the
        // engine.
        variables.SetSelected(variables.FindItem("C"), true);
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuSolveOptions");
    EXPECT_EQ(Global("#ACCURACY"), "6");
    EXPECT_EQ(Global("#LIMIT"), "500");
    EXPECT_EQ(List("MYSIM:KLEIN.MONITOR"), "C");

    // A solve with historical residuals from 1925, forecasting from 1931.
    driver_->OnModal(SolveFormName, [this](ui::Form& dialog) {
        Retype(dialog, "txtCHFF", "1931");
        driver_->Click(dialog.Get("chkFCCALRES"));
        // Queued inside the solve form's handler, since the question comes up while its OK is
        // still running. The year 1925 lies before the forecast start of 1931, so the residuals
        // are taken from the years between.
        driver_->OnModal(HistResdFormName, [this](ui::Form& question) {
            EXPECT_EQ(question.caption, "Historical Residuals - Annual Model");
            driver_->Choose(question.Get("cmbYear"), "1925");
            driver_->Click(question.Get("btnOK"));
        });
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuSolve");
    EXPECT_EQ(Global("#RESFY"), "1925");
    EXPECT_EQ(Global("#RC"), "F4");
    EXPECT_EQ(Global("#LOTUS_RC"), "");
    // Solving puts the range back but leaves the switches as they were chosen. FCCALRES therefore
    // still reads 2 here and becomes 1 later, when the goal search assigns its own switches.
    EXPECT_EQ(Global("#CHFFY"), "1921");  // the range is put back
    EXPECT_EQ(Global("#FCCALRES"), "2");
    // The output box shows the forecast solve that followed the residuals, C monitored.
    EXPECT_NE(form.Get<ui::TextBox>("txtOutput").text().find(" >> 1941 "), std::string::npos)
        << form.Get<ui::TextBox>("txtOutput").text();

    // A goal search: C follows a goal by moving G.
    auto& input = form.Get<ui::TextBox>("txtInput");
    // A goal for the whole period: the 21 values run from 50 to 60 in steps of 0.5, one for each
    // year from 1921 to 1941. It is entered as a typed command, so the goal form has a series to
    // refer to.
    input.SetText(
        "SET PERIOD 1921 1941; SERIES MYSIM:CGOAL.A = 50, 50.5, 51, 51.5, 52, 52.5, 53, 53.5, 54, "
        "54.5, 55, 55.5, 56, 56.5, 57, 57.5, 58, 58.5, 59, 59.5, 60;");
    driver_->Type(input, "{ENTER}");
    driver_->OnModal(GoalFormName, [this](ui::Form& dialog) {
        driver_->Type(dialog.Get("txtSeries"), "MYSIM:CGOAL.A");
        driver_->Type(dialog.Get("txtTarget"), "C");
        EXPECT_TRUE(dialog.Get("btnIndexSeries").enabled());
        // The lever picked from the model's exogenous series.
        driver_->Click(dialog.Get("optUseSol"));
        driver_->OnModal(SelectSingleFormName, [this](ui::Form& pick) {
            EXPECT_EQ(pick.caption, "Select Exogenous");
            auto& series = pick.Get<ui::ListBox>("lstSeries");
            // G is an exogenous series and must be offered, while C is solved by the model and
            // must not be. FindItem gives -1 for a text that is not in the list.
            EXPECT_NE(series.FindItem("G"), -1);
            EXPECT_EQ(series.FindItem("C"), -1);
            driver_->Choose(series, "G");
            driver_->Click(pick.Get("btnOK"));
        });
        driver_->Click(dialog.Get("btnIndexLever"));
        EXPECT_EQ(dialog.Get<ui::TextBox>("txtLever").text(), "G");
        Retype(dialog, "txtTolerance", "0.001");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuGoalSearch");
    EXPECT_EQ(ui::App().FindForm(GoalFormName), nullptr);
    EXPECT_EQ(Global("#FCCALRES"), "1");

    // CONS excluded and included again, in the model's copy in MYSIM.
    for (const auto& [menu, dialog_name, box, listed] :
         {std::tuple{"mnuExclude", ExcludeFormName, "txtExclude", "CONS"},
          std::tuple{"mnuInclude", IncludeFormName, "txtInclude", "NULL"}}) {
        driver_->OnModal(dialog_name, [this, box](ui::Form& dialog) {
            driver_->Type(dialog.Get(box), "CONS");
            // The text kept as a list through the front end's Save List dialog.
            driver_->OnModal("frmSaveList", [this](ui::Form& save) {
                driver_->Type(save.Get("txtList"), "SWITCHED");
                driver_->Click(save.Get("btnOK"));
            });
            driver_->AnswerBox(platform::AnswerOk, "List SWITCHED Saved");
            driver_->Click(dialog.Get("btnSaveList"));
            // Checked while the form is still open: the list is stored by the Save List button and
            // does not wait for OK. On the second pass the same name is saved again, which has to
            // be accepted too.
            EXPECT_EQ(List("SWITCHED"), "CONS");
            driver_->Click(dialog.Get("btnOK"));
        });
        driver_->ChooseMenu(form, menu);
        EXPECT_EQ(ui::App().FindForm(dialog_name), nullptr) << menu;
        EXPECT_EQ(List("MYSIM:KLEIN.INACTIVE"), listed) << menu;
    }

    // The forecast saved as a new system, then opened.
    driver_->OnModal(SaveForecastFormName, [this](ui::Form& dialog) {
        // The name is typed with a lower-case extension and the file is then looked for as
        // FCST.BNK, the spelling that the engine gives a bank file on a file system that tells
        // case apart.
        driver_->Type(dialog.Get("txtBank"), folder_.string() + "/FCST.bnk");
        driver_->Type(dialog.Get("txtLabel"), "Klein forecast");
        driver_->AnswerBox(platform::AnswerOk, "'Klein forecast' saved successfully!");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuSaveForecast");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "FCST.BNK"));
    // Handlers for forms and answers for boxes wait separately, so the order of queuing need not
    // follow the order of appearance. In fact the question about closing comes first, then the
    // open form, then the simulation bank form, which is accepted as it stands.
    driver_->OnModal(OpenModelFormName, [this](ui::Form& dialog) {
        driver_->Choose(dialog.Get("lstModels"), "Klein forecast");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->AnswerBox(platform::AnswerYes, "Close 'Klein Model I' ?");
    driver_->OnModal(SimBankFormName,
                     [this](ui::Form& dialog) { driver_->Click(dialog.Get("btnOK")); });
    driver_->ChooseMenu(form, "mnuOpen");
    EXPECT_TRUE(current.IsOpen);
    EXPECT_EQ(current.Label, "Klein forecast");
    EXPECT_EQ(Global("#BASEBANK"), "FCST");
    EXPECT_EQ(Global("#CHFFY"), "1921");

    // The open system's information, changed and put into effect at once.
    driver_->OnModal(ModelInfoFormName, [this](ui::Form& dialog) {
        auto& grid = dialog.Get<ui::Grid>("grdInfo");
        // With a system open the form shows and changes that system, and its edit button is
        // hidden. The same form without one, in the earlier test, shows the button and starts
        // empty.
        EXPECT_FALSE(dialog.Get("btnEdit").visible);
        EXPECT_EQ(grid.TextMatrix(1, 1), "ANNUAL");
        EXPECT_EQ(grid.TextMatrix(6, 1), "KLEIN");
        EXPECT_EQ(grid.TextMatrix(9, 1), "KLEINMOD");
        EXPECT_EQ(grid.TextMatrix(12, 1), "Klein forecast");
        EXPECT_EQ(grid.TextMatrix(19, 1), "0.20");  // as the engine shows it
        // Row 4 is the last year and row 19 is omega. Both are read back from the engine after OK,
        // so the change is in force without opening the system again; omega comes back as .3
        // although 0.3 was entered.
        grid.SetTextMatrix(4, 1, "1940");
        grid.SetTextMatrix(19, 1, "0.3");
        driver_->AnswerBox(platform::AnswerOk, "MODINFO procedure created successfully!");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuInfo");
    EXPECT_EQ(ui::App().FindForm(ModelInfoFormName), nullptr);
    EXPECT_EQ(Global("#CHLFY"), "1940");
    EXPECT_EQ(Global("#OMEGA"), ".3");
    EXPECT_EQ(ModelSystemLabel(current.Id), "Klein forecast");
    int missing = 0;
    EXPECT_EQ(
        frontend::IniReadString(ModelSettingsPath(current.Id), current.Id, "Omega", "", missing),
        ".3");
}

TEST_F(DriverBankEndToEnd, ASystemDefinedInModelInformationOpens) {
    // Empties the register entry that SetUp made, so that no system is registered. The new system
    // can then take MD1, and its settings go to MD1.INI.
    frontend::IniWriteString(settings_, "Model", "MD1", "");
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    ui::Form& form = program_->LoadMainWindow("");
    form.Show();
    form.Activate();
    const std::string base = folder_.string() + "/KLEINBAS.bnk";
    driver_->OnModal(ModelInfoFormName, [this, &base](ui::Form& dialog) {
        auto& grid = dialog.Get<ui::Grid>("grdInfo");
        // The first entry is a filler, so that an index is also the row number in the grid: 12 is
        // the label, 19 omega, 22 the accuracy. The loop reads up to ModelInfoRowCount itself, so
        // the array needs one entry more than the form has rows.
        const std::string rows[] = {
            "", "annual", "1925",        "1",    "1941", "1", "klein", "small", base, "kleinmod",
            "", "",       "Klein again", "",     "no",   "",  "",      "",      "",   "0.5",
            "", "",       "6",           "0.001"};
        for (int row = 1; row <= ModelInfoRowCount; ++row)
            grid.SetTextMatrix(row, 1, rows[row]);
        driver_->AnswerBox(platform::AnswerOk, "MODINFO procedure created successfully!");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuInfo");
    EXPECT_EQ(ui::App().FindForm(ModelInfoFormName), nullptr);
    // The first free ID: the register marks none in use.
    EXPECT_EQ(program_->window().model_register().ReadValue("MD1"), "TRUE");
    int missing = 0;
    // Entered as 0.5 and stored as .5, the engine's way of writing it, so the settings and the
    // global read further down agree.
    EXPECT_EQ(frontend::IniReadString(ModelSettingsPath("MD1"), "MD1", "Omega", "", missing), ".5");

    driver_->OnModal(OpenModelFormName, [this](ui::Form& dialog) {
        driver_->Choose(dialog.Get("lstModels"), "Klein again");
        driver_->Click(dialog.Get("btnOK"));
    });
    driver_->ChooseMenu(form, "mnuOpen");
    const current_model_system_type& current = program_->window().model_session().current();
    ASSERT_TRUE(current.IsOpen) << form.Get<ui::TextBox>("txtOutput").text();
    EXPECT_EQ(current.Label, "Klein again");
    EXPECT_EQ(Global("#CHFFY"), "1925");
    EXPECT_EQ(Global("#ACCURACY"), "6");
    EXPECT_EQ(Global("#OMEGA"), ".5");
    EXPECT_EQ(Global("#BASEBANK"), "KLEINBAS");
}

}  // namespace
}  // namespace quorin::modeldrv

namespace quorin::modeldrv {
namespace {

// The display tool over the real engine: a list with two functions shown as a table and a
// chart, the table saved, "&Next" asking again, and a request that fails keeping the window.
// What a shell command prints.
std::string RunText(const std::string& command) {
    std::string out;
    // The pointer closes the pipe on each way out. If popen fails it is null, the deleter is not
    // run and the result is empty; a caller cannot tell that from a command that printed nothing.
    // The exit status is dropped as well.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

TEST_F(DriverBankEndToEnd, KleinDisplayedAsTableAndChart) {
    // The desktop's mail program replaced by one that records what it was given.
    const std::filesystem::path bin = folder_ / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path mailed = folder_ / "mailed.txt";
    {
        // The block closes the script before it is run. An open or unflushed file could not be
        // executed or would be cut short. The script writes each argument it is given followed by
        // a line of two dashes, so the arguments can be told apart afterwards.
        std::ofstream script(bin / "xdg-email");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '"
               << mailed.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
    // The old value is kept for the end of the test, since the environment is shared by the tests
    // of the process. The folder goes in front, so that the script is found before an installed
    // program of the same name.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    ui::Form& form = program_->LoadMainWindow("klein model i");
    form.Show();
    form.Activate();
    ASSERT_TRUE(program_->window().model_session().current().IsOpen);
    EXPECT_TRUE(form.Get("btn3dDisplay").enabled());
    // The engine's error question for an expression it cannot evaluate: abort.
    int prompts = 0;
    // Queues an answer for one prompt and counts it when it comes. The counter is compared with 1
    // at the end, so a prompt that did not appear, or one in the display that should work, is
    // noticed. It lives outside because the handler runs later.
    const auto abort_on_error = [this, &prompts] {
        driver_->OnModal("frmPrompt", [this, &prompts](ui::Form& prompt) {
            ++prompts;
            driver_->Click(prompt.Get("optAction", 0));
            driver_->Click(prompt.Get("cmdOK"));
        });
    };

    const std::string table_file = folder_.string() + "/KLEIN.PRI";
    driver_->OnModal(DisplaySeriesFormName, [this](ui::Form& request) {
        // Nothing typed: the dialog stays with its message.
        driver_->AnswerBox(platform::AnswerOk, "No Series Specified");
        driver_->Click(request.Get("btnOK"));
        driver_->Type(request.Get("txtSeries"), "C,I");
        auto& functions = request.Get<ui::ListBox>("lstFunctions");
        // Two of the sixteen functions are chosen for two series. Two times two gives the four
        // columns and the four chart sets checked below, grouped by series: C, DIFF(C), I,
        // DIFF(I).
        ASSERT_EQ(functions.list_count(), 16);
        driver_->Choose(functions, "Series value itself");
        driver_->Choose(functions, "Simple Difference");
        driver_->Click(request.Get("btnOK"));
        // The tag is how the form tells its caller that the request was carried out. It is checked
        // after the click, while the form is hidden but not unloaded yet.
        EXPECT_EQ(request.tag, "OK");
    });
    driver_->OnModal(DisplayToolFormName, [this, &table_file, &abort_on_error](ui::Form& tool) {
        auto& grid = tool.Get<ui::Spread>("MyTable");
        EXPECT_EQ(tool.caption, "Display Series");
        EXPECT_EQ(tool.help_context_id, 4700);
        ASSERT_EQ(grid.max_cols(), 4);
        // GetText takes the column first and then the row. Row 0 holds the headings and column 0
        // the periods, so data begin at 1, 1; the 21 rows are the years from 1921 to 1941.
        EXPECT_EQ(grid.GetText(1, 0), "C");
        EXPECT_EQ(grid.GetText(2, 0), "DIFF(C)");
        EXPECT_EQ(grid.GetText(4, 0), "DIFF(I)");
        EXPECT_EQ(grid.GetText(0, 1).substr(0, 4), "1921") << grid.GetText(0, 1);
        EXPECT_EQ(grid.max_rows(), 21);
        EXPECT_EQ(program_->window().view_state().ViewFrequency, "A");
        EXPECT_EQ(program_->window().display_chart().SetCount(), 4);
        // The whole table saved: TAB between cells, CR LF after each row.
        driver_->AnswerFile(table_file);
        driver_->AnswerBox(platform::AnswerOk, "Saved " + table_file);
        driver_->Click(tool.Get("gpbTableSave"));
        // Mailed: the whole grid, headings included.
        driver_->Click(tool.Get("gpbTableMail"));
        // Printed to a file: the system's label over the headings and the cells.
        ui::PrintSettings to_file;
        to_file.to_file = true;
        driver_->AnswerPrint(to_file);
        driver_->AnswerFile(folder_.string() + "/table.pdf");
        driver_->Click(tool.Get("gpbTablePrint"));
        // Cancelling the print dialog prints nothing and says nothing.
        driver_->CancelDialog();
        driver_->Click(tool.Get("gpbTablePrint"));
        // The graph page and back.
        driver_->Click(tool.Get("btnToggle"));
        EXPECT_TRUE(tool.Get("pnlGraph").visible);
        EXPECT_EQ(tool.help_context_id, 4800);
        driver_->Click(tool.Get("gpbGraphBar"));
        chart::Chart& chart = program_->window().display_chart();
        EXPECT_EQ(chart.Kind(), chart::ChartKind::bar);
        // Edit Graph: four types for four sets; Area lists its three styles; the legend
        // text gives two legends and empties the rest; a given Y axis.
        driver_->OnModal(EditGraphFormName, [this](ui::Form& edit) {
            auto& types = edit.Get<ui::ComboBox>("cmbGraphType");
            EXPECT_EQ(types.list_count(), 4);
            EXPECT_EQ(types.text(), "2D Bar");
            EXPECT_TRUE(edit.Get("pnlMain").visible);
            EXPECT_FALSE(edit.Get("pnlMore").visible);
            driver_->Choose(types, "Area");
            auto& styles = edit.Get<ui::ComboBox>("cmbGraphStyle");
            // The types on offer depend on the number of sets and the styles on the type, so the
            // style box is filled again when Area is chosen. The style has to be picked after the
            // type for that reason.
            ASSERT_EQ(styles.list_count(), 3);
            EXPECT_EQ(styles.text(), "Stacked");
            driver_->Choose(styles, "Absolute");
            edit.Get<ui::TextBox>("txtLeftTitle").SetText("Billions");
            driver_->Choose(edit.Get("cmbGridStyle"), "Both");
            driver_->Click(edit.Get("btnMore"));
            EXPECT_TRUE(edit.Get("pnlMore").visible);
            EXPECT_FALSE(edit.Get("pnlMain").visible);
            edit.Get<ui::TextBox>("txtLegend").SetText("Consumption, Change");
            // A click turns the box over, so it is clicked just when it is off. The test does not
            // assume how the chart's legend was set before.
            if (edit.Get<ui::CheckBox>("chk3DLegend").value() == 0)
                driver_->Click(edit.Get("chk3DLegend"));
            edit.Get<ui::TextBox>("txtYMin").SetText("-20");
            edit.Get<ui::TextBox>("txtYMax").SetText("100");
            driver_->Click(edit.Get("btnOK"));
        });
        driver_->Click(tool.Get("gpbGraphEdit"));
        EXPECT_EQ(ui::App().FindForm(EditGraphFormName), nullptr);
        EXPECT_EQ(chart.Kind(), chart::ChartKind::area);
        EXPECT_EQ(chart.Style(), 1);
        EXPECT_EQ(program_->window().view_state().GraphType, GraphTypeArea);
        EXPECT_EQ(chart.LeftTitle(), "Billions");
        EXPECT_EQ(chart.GridStyle(), 3);
        // The legend text is split at the comma and the blank after it removed. Two names for four
        // sets leave the others empty, so the headings they had from the table do not stay behind.
        EXPECT_EQ(chart.Legend(0), "Consumption");
        EXPECT_EQ(chart.Legend(1), "Change");
        EXPECT_EQ(chart.Legend(2), "");
        EXPECT_EQ(chart.YAxisStyle(), chart::kYAxisGiven);
        EXPECT_EQ(chart.YAxisMax(), 100);
        // A bound that is no number: "Cannot Draw Graph", the steps before it stay.
        driver_->OnModal(EditGraphFormName, [this](ui::Form& edit) {
            EXPECT_EQ(edit.Get<ui::TextBox>("txtYMin").text(), "-20");
            // The entries are applied one after the other and not all or none. The title comes
            // before the axis, so it is already changed when the text "lots" is refused, while the
            // upper bound keeps its value of 100.
            edit.Get<ui::TextBox>("txtGraphTitle").SetText("Edited");
            edit.Get<ui::TextBox>("txtYMax").SetText("lots");
            driver_->Click(edit.Get("btnOK"));
        });
        driver_->AnswerBox(platform::AnswerOk, "Cannot Draw Graph");
        driver_->Click(tool.Get("gpbGraphEdit"));
        EXPECT_EQ(chart.Title(), "Edited");
        EXPECT_EQ(chart.YAxisMax(), 100);
        // Copied as a picture of the chart's size.
        driver_->AnswerBox(platform::AnswerOk, "Graph Copied to the Clipboard");
        driver_->Click(tool.Get("gpbGraphCopy"));
        // A PNG file begins with a byte that is not a letter, followed by the letters PNG. The
        // check therefore skips the first character.
        EXPECT_EQ(ui::TheClipboard().GetData(ui::ClipPng).substr(1, 3), "PNG");
        // Saved as a placeable WMF; printed to a file.
        const std::string wmf = folder_.string() + "/KLEIN.WMF";
        driver_->AnswerFile(wmf);
        driver_->AnswerBox(platform::AnswerOk, "Saved " + wmf);
        driver_->Click(tool.Get("gpbGraphSave"));
        EXPECT_TRUE(std::filesystem::exists(wmf));
        const std::string graph_pdf = folder_.string() + "/graph.pdf";
        // The file is set on the chart directly, so printing the graph raises no dialog. The table
        // above was printed through the print dialog and needed two queued answers.
        chart.SetPrintDestination({"", graph_pdf});
        driver_->Click(tool.Get("gpbGraphPrint"));
        EXPECT_TRUE(std::filesystem::exists(graph_pdf));
        driver_->Click(tool.Get("btnToggle"));
        EXPECT_EQ(tool.help_context_id, 4700);
        // "&Next": an unknown series is refused and the table stays as it was.
        driver_->OnModal(DisplaySeriesFormName, [this, &abort_on_error](ui::Form& request) {
            driver_->Type(request.Get("txtSeries"), "NOSUCH");
            abort_on_error();
            driver_->AnswerBox(platform::AnswerOk, "");
            // The request fails at the engine's prompt, and the form stays open for another try,
            // which is why Cancel has to follow. The grid is then checked cell by cell, because a
            // failed request must not clear what is shown.
            driver_->Click(request.Get("btnOK"));
            driver_->Click(request.Get("btnCancel"));
        });
        driver_->Click(tool.Get("btnNext"));
        EXPECT_EQ(grid.max_cols(), 4);
        EXPECT_EQ(grid.GetText(1, 0), "C");
        EXPECT_TRUE(tool.Get("pnlTable").visible);
        driver_->Click(tool.Get("btnClose"));
    });
    driver_->ChooseMenu(form, "mnuDisplay");
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(ui::App().FindForm(DisplayToolFormName), nullptr);
    const std::string printed =
        RunText("pdftotext -layout '" + folder_.string() + "/table.pdf' - 2>&1");
    EXPECT_NE(printed.find(program_->window().model_session().current().Label), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("DIFF(C)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("1921"), std::string::npos) << printed;
    std::ifstream in(table_file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // The corner cell over the periods is empty, so the heading row starts with a TAB. Counting
    // line ends gives 22: the heading row and 21 years.
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")), "\tC\tDIFF(C)\tI\tDIFF(I)");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 22);
    setenv("PATH", path.c_str(), 1);
    std::ifstream mail(mailed);
    const std::string arguments((std::istreambuf_iterator<char>(mail)), {});
    // The part before the first TAB holds the options and the subject, with the script's dashes
    // after each. The table starts behind it with its empty corner cell, so the cut falls exactly
    // at the beginning of the mail's text.
    EXPECT_EQ(arguments.substr(0, arguments.find("\t")),
              "--subject\n--\nQUORIN Model Driver Data\n--\n--body\n--\n");
    EXPECT_NE(arguments.find("\tC\tDIFF(C)\tI\tDIFF(I)\r\n"), std::string::npos) << arguments;
}

}  // namespace
}  // namespace quorin::modeldrv

namespace quorin::modeldrv {
namespace {

// Compare over the real engine: three series, the second and third shown by "&Next" without
// asking; the fourth "&Next" waits for a new entry.
TEST_F(DriverBankEndToEnd, KleinComparedSeriesBySeries) {
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    ui::Form& form = program_->LoadMainWindow("klein model i");
    form.Show();
    form.Activate();
    ASSERT_TRUE(program_->window().model_session().current().IsOpen);
    // The request is answered once for the three series. The window then keeps the list itself and
    // moves through it, which the loop over the Next button checks further down.
    driver_->OnModal(CompareSeriesFormName, [this](ui::Form& request) {
        // The pick list offers the model's endogenous series and shows the index text of the
        // one picked; its choice fills the series box.
        driver_->OnModal(SelectSeriesFormName, [this](ui::Form& pick) {
            auto& list = pick.Get<ui::ListBox>("lstSeries");
            ASSERT_GT(list.list_count(), 2);
            driver_->Choose(list, "I");
            EXPECT_NE(pick.Get<ui::TextBox>("txtIndex").text(), "");
            driver_->Click(pick.Get("btnOK"));
        });
        driver_->Click(request.Get("btnIndex"));
        EXPECT_EQ(request.Get<ui::TextBox>("txtSeries").text(), "I");
        // The picked series is removed again, since typing would add to it. The series are typed
        // in lower case and appear in upper case in the captions.
        request.Get<ui::TextBox>("txtSeries").SetText("");
        driver_->Type(request.Get("txtSeries"), "c,i,wp");
        driver_->Click(request.Get("btnOK"));
        EXPECT_EQ(request.tag, "OK")
            << program_->window().main_form()->Get<ui::TextBox>("txtOutput").text();
    });
    driver_->OnModal(DisplayToolFormName, [this](ui::Form& tool) {
        auto& grid = tool.Get<ui::Spread>("MyTable");
        EXPECT_EQ(tool.caption, "Compare Series C");
        EXPECT_EQ(tool.help_context_id, 4500);
        ASSERT_EQ(grid.max_cols(), 4);
        EXPECT_EQ(grid.GetText(1, 0), "Forecast");
        EXPECT_EQ(grid.GetText(4, 0), "% Difference");
        // The table has four columns, with the differences among them, but the chart draws two
        // sets. The number of chart sets therefore does not follow from the number of columns
        // here, as it does for the display of series.
        EXPECT_EQ(program_->window().display_chart().SetCount(), 2);
        EXPECT_EQ(program_->window().view_state().SeriesName, "C");
        for (const char* next : {"Compare Series I", "Compare Series WP"}) {
            // The dialog steps on by itself when it is activated.
            driver_->OnModal(CompareSeriesFormName, [](ui::Form& request) {
                // Headless, the form is activated by hand, and activation is what takes the next
                // series and hides the form again. The test on visible leaves out the step when
                // showing the form has done it already.
                if (request.visible()) request.Activate();
                EXPECT_FALSE(request.visible());
            });
            driver_->Click(tool.Get("btnNext"));
            EXPECT_EQ(tool.caption, next);
        }
        driver_->OnModal(CompareSeriesFormName, [this](ui::Form& request) {
            EXPECT_EQ(request.Get<ui::TextBox>("txtSeries").text(), "");
            driver_->Click(request.Get("btnCancel"));
        });
        driver_->Click(tool.Get("btnNext"));
        EXPECT_EQ(tool.caption, "Compare Series WP");
        driver_->Click(tool.Get("btnClose"));
    });
    driver_->ChooseMenu(form, "mnuCompare");
    EXPECT_EQ(ui::App().FindForm(DisplayToolFormName), nullptr);
}

}  // namespace
}  // namespace quorin::modeldrv

namespace quorin::modeldrv {
namespace {

// General Options over the real engine: without "&Save Options" the session keeps its
// frequency and the values wait in the option slots; with it the session changes; its
// "&Open..." shows the front end's bank-open dialog without the way back.
TEST_F(DriverBankEndToEnd, GeneralOptionsSetTheNextCommandOrTheSession) {
    program_ = std::make_unique<DriverProgram>(settings_);
    ASSERT_TRUE(program_->StartSession());
    ui::Form& form = program_->LoadMainWindow("");
    form.Show();
    form.Activate();
    // Loaded once and shown twice. OK hides this form without unloading it, so the reference stays
    // good between the showings and the entries wait in the form for the next command.
    ui::Form& options = ui::App().LoadForm(GeneralOptionsFormName);
    driver_->OnModal(GeneralOptionsFormName, [this](ui::Form& dialog) {
        driver_->Choose(dialog.Get("cmbFrequency"), "Quarterly");
        Retype(dialog, "txtPeriod1", "2001:1");
        Retype(dialog, "txtPeriod2", "2005:4");
        driver_->Click(dialog.Get("btnOK"));
    });
    options.Show(true);
    EXPECT_TRUE(ui::App().FindForm(GeneralOptionsFormName) != nullptr);  // hidden, kept
    // The form's choice has not reached the session. The text is trimmed and put in upper case
    // because the engine's own spelling of the frequency is not what is being checked.
    EXPECT_EQ(frontend::UpperCase(frontend::Trim(Global("Current Frequency"))), "ANNUAL");
    driver_->OnModal(GeneralOptionsFormName, [this](ui::Form& dialog) {
        // Still "Quarterly" from the first showing, although the session is annual. The second
        // showing needs just the save box checked to carry the same choice into the session.
        EXPECT_EQ(dialog.Get<ui::ComboBox>("cmbFrequency").text(), "Quarterly");
        driver_->Click(dialog.Get("chkSave"));
        driver_->OnModal("BankOpn1", [this](ui::Form& banks) {
            EXPECT_FALSE(banks.Get("btnGenOptions").visible);
            driver_->Click(banks.Get("btnCancel"));
        });
        driver_->Click(dialog.Get("btnOpen"));
        driver_->Click(dialog.Get("btnOK"));
    });
    options.Show(true);
    EXPECT_EQ(frontend::UpperCase(frontend::Trim(Global("Current Frequency"))), "QUARTERLY");
    // Clearing the options unloads the form that held them. The reference options must not be used
    // after this point.
    program_->ClearCommandOptions();
    EXPECT_EQ(ui::App().FindForm(GeneralOptionsFormName), nullptr);
}

}  // namespace
}  // namespace quorin::modeldrv

namespace quorin::modeldrv {
namespace {

// The change tool over the real engine and the quarterly sample system: an exogenous series
// raised by INCREASE, written into the solution by Update and read back; the consumption
// series changed by PCH with Exclude, a non-number refused, and Close telling the driver.
class ChangeToolEndToEnd : public DriverBankEndToEnd {
  protected:
    // Adds the quarterly sample as a second system next to Klein's and opens it by the command
    // line. It uses ASSERT and returns early on a failure, which ends this function but not the
    // test that called it.
    void OpenQuarterly() {
        const std::string command = "cd '" + folder_.string() + "' && '" + fixture::Engine +
                                    "' -c < '" + QUORIN_DRIVER_SAMPLES +
                                    "/quarterly/make_quarterly.cmd' > make_quarterly.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        frontend::IniWriteString(settings_, "Model", "MD2", "True");
        frontend::IniWriteString("MD2.INI", "MD2", "Label", "Quarterly Sample");
        frontend::IniWriteString("MD2.INI", "MD2", "Init",
                                 "OWNMOD '" + folder_.string() + "/' QBASE;");
        frontend::IniWriteString("MD2.INI", "MD2", "List", "");
        program_ = std::make_unique<DriverProgram>(settings_);
        ASSERT_TRUE(program_->StartSession());
        main_ = &program_->LoadMainWindow("quarterly sample");
        main_->Show();
        main_->Activate();
        ASSERT_TRUE(program_->window().model_session().current().IsOpen);
        // A second way into the running session, used by the tests to send commands and read
        // series without going through the window. It needs a started session, so it is created
        // here and not in SetUp.
        engine_ = std::make_unique<SessionEngine>(program_->session());
        // Solves once, so that MYSIM holds a solution. The change tool compares and writes
        // solution values, and Solution below reads them.
        ASSERT_FALSE(engine_->Execute("SET GOAL G_SEARCH NO; FCSOLVE;").Failed());
    }
    // The solution's value of a quarter, as the engine exports it.
    double Solution(const std::string& series, int year, int quarter) {
        // Exports the series as text and looks for the row of one quarter. For 2005 and 1 the
        // label is "200501" with a TAB, and the TAB keeps it from matching inside a longer number.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; a quarter
        // that is not found gives -1.
        period_range_type range{0, 0, 0};
        std::string text;
        EXPECT_TRUE(engine_->ExportRange("MYSIM:" + series + ".Q", "NA", 4, 124, range, text));
        const std::string label = std::to_string(year) + "0" + std::to_string(quarter) + "\t";
        const std::size_t at = text.find(label);
        if (at == std::string::npos) return -1;
        return std::atof(text.c_str() + at + label.size());
    }
    // Column 0 holds the period labels and row 0 the headings, so the search starts at row 1. It
    // gives -1 when the label is missing, which the callers test before they use the row.
    int RowOf(ui::Spread& grid, const std::string& label) {
        for (int r = 1; r <= grid.max_rows(); ++r)
            if (grid.GetText(0, r) == label) return r;
        return -1;
    }
    ui::Form* main_ = nullptr;
    std::unique_ptr<SessionEngine> engine_;
};

TEST_F(ChangeToolEndToEnd, ExogenousIncreaseThenUpdate) {
    OpenQuarterly();
    // Quarterly view: the change is made at the model's frequency.
    ASSERT_FALSE(engine_->Execute("ASSIGN <GLOBAL> CHANNUAL 1;").Failed());
    // Read from the engine before the tool is opened. The tool's own figures are then compared
    // with a value that did not come from it.
    const double before = Solution("G", 2005, 1);
    const double after = before + 10;
    driver_->OnModal(ChangeSeriesFormName, [this](ui::Form& dialog) {
        driver_->AnswerBox(platform::AnswerOk, "Y is an Identity or not found");
        driver_->Type(dialog.Get("txtSeries"), "y");
        driver_->Click(dialog.Get("btnOK"));
        // An identity cannot be changed, so the first request is refused and the tag stays empty.
        // The form remains open, and the same showing goes on with g.
        EXPECT_EQ(dialog.tag, "");
        dialog.Get<ui::TextBox>("txtSeries").SetText("");
        driver_->Type(dialog.Get("txtSeries"), "g");
        driver_->Choose(dialog.Get("cmbType"), "Exogenous");
        driver_->Click(dialog.Get("btnOK"));
        EXPECT_EQ(dialog.tag, "OK")
            << program_->window().main_form()->Get<ui::TextBox>("txtOutput").text();
    });
    driver_->OnModal(ChangeToolFormName, [this, before](ui::Form& tool) {
        // Headless, the tool is activated by hand before the grid is read, as its contents are
        // filled in by then.
        tool.Activate();
        auto& grid = tool.Get<ui::Spread>("MyGrid");
        EXPECT_EQ(tool.caption, "Change Exogenous G");
        EXPECT_FALSE(tool.Get("btnChangeAdds").visible);
        EXPECT_FALSE(tool.Get("chk3dExclude").visible);
        EXPECT_EQ(grid.GetText(1, 0), "Base");
        EXPECT_EQ(grid.GetText(5, 0), "REPLACE");
        const int row = RowOf(grid, "200501");
        ASSERT_GT(row, 0) << grid.GetText(0, 1);
        // A non-number is refused and changes nothing.
        driver_->Choose(tool.Get("cmbMethod"), "INCREASE");
        EXPECT_EQ(grid.GetText(5, 0), "INCREASE");
        // Column 5 takes the entries for the chosen method and its heading follows the method. A
        // text that is no number is refused with a message, and as nothing was changed the Update
        // button stays disabled.
        grid.SetText(5, row, "lots");
        driver_->AnswerBox(platform::AnswerOk, "Error Calculating INCREASE Values");
        driver_->Click(tool.Get("btnChange"));
        EXPECT_FALSE(tool.Get("btnUpdate").enabled());
        grid.SetText(5, row, "10");
        driver_->Click(tool.Get("btnChange"));
        EXPECT_TRUE(tool.Get("btnUpdate").enabled());
        // INCREASE adds the entry to the value, so column 3 shows the old value plus 10. The
        // tolerance allows for the rounding of the figures in the grid.
        EXPECT_NEAR(std::atof(grid.GetText(3, row).c_str()), before + 10, 0.01);
        // Cancel on the update question keeps the window and sends nothing.
        driver_->AnswerBox(platform::AnswerCancel, "Do you want to Update G?");
        // The change is in the grid but not written yet, so closing asks first. Cancel keeps the
        // window with the change, and the Update button can then still write it; after that Close
        // asks nothing.
        driver_->Click(tool.Get("btnClose"));
        EXPECT_TRUE(tool.visible());
        driver_->AnswerBox(platform::AnswerOk, "Series G Updated");
        driver_->Click(tool.Get("btnUpdate"));
        EXPECT_FALSE(tool.Get("btnUpdate").enabled());
        driver_->Click(tool.Get("btnToggle"));
        EXPECT_TRUE(tool.Get("pnlGraphTool").visible);
        EXPECT_EQ(program_->window().change_chart().SetCount(), 2);
        driver_->Click(tool.Get("btnToggle"));
        driver_->Click(tool.Get("btnClose"));
    });
    driver_->ChooseMenu(*main_, "mnuChange");
    EXPECT_EQ(ui::App().FindForm(ChangeToolFormName), nullptr);
    EXPECT_NEAR(Solution("G", 2005, 1), after, 0.01);
    // A new solve keeps the exogenous series as the change left it.
    ASSERT_FALSE(engine_->Execute("SET GOAL G_SEARCH NO; FCSOLVE;").Failed());
    // Solving again calculates the model's own variables but not an exogenous one. If the change
    // had been kept just in the window or in a work series, the old value would be back here.
    EXPECT_NEAR(Solution("G", 2005, 1), after, 0.01);
}

TEST_F(ChangeToolEndToEnd, StochasticByTheYearThenItsAddFactor) {
    OpenQuarterly();
    // The sample changes by the year (#CHANNUAL 2): both series are collapsed first.
    driver_->OnModal(ChangeSeriesFormName, [this](ui::Form& dialog) {
        driver_->Type(dialog.Get("txtSeries"), "cp");
        driver_->Click(dialog.Get("btnOK"));
        EXPECT_EQ(dialog.tag, "OK")
            << program_->window().main_form()->Get<ui::TextBox>("txtOutput").text();
    });
    driver_->OnModal(ChangeToolFormName, [this](ui::Form& tool) {
        tool.Activate();
        auto& grid = tool.Get<ui::Spread>("MyGrid");
        EXPECT_EQ(tool.caption, "Change Stochastic CP");
        // The model is quarterly but the change is by the year, so the tool works on a collapsed
        // copy, WORK:SOLU.A. Later, at the model's own frequency, it works on MYSIM:CP.Q directly.
        EXPECT_EQ(program_->window().view_state().ViewFrequency, "A");
        EXPECT_EQ(program_->window().view_state().SolutionSeries, "WORK:SOLU.A");
        EXPECT_TRUE(tool.Get("chk3dExclude").visible);
        EXPECT_EQ(tool.Get<ui::CommandButton>("btnChangeAdds").caption, "&AddFactors");
        int row = -1;
        for (int r = 1; r <= grid.max_rows(); ++r)
            if (grid.GetText(0, r).rfind("2005", 0) == 0) row = r;
        // The row before is needed for the growth rate, so the first row would not do.
        ASSERT_GT(row, 1) << grid.GetText(0, 1);
        // PCH by 3: the level comes back from the driver's back-transform, and the function
        // column shows the 3 again.
        driver_->Choose(tool.Get("cmbMethod"), "PCH");
        driver_->Click(tool.Get("chk3dExclude"));
        grid.SetText(5, row, "3");
        driver_->Click(tool.Get("btnChange"));
        EXPECT_TRUE(tool.Get("btnUpdate").enabled());
        EXPECT_NEAR(std::atof(grid.GetText(4, row).c_str()), 3.0, 0.011) << grid.GetText(3, row);
        // A growth of 3 per cent means the year before times 1.03: a value of 200.00 would become
        // 206.00. Both figures are read from the grid with its rounded decimals, which is what the
        // tolerance of 0.02 is for.
        EXPECT_NEAR(std::atof(grid.GetText(3, row).c_str()),
                    std::atof(grid.GetText(3, row - 1).c_str()) * 1.03, 0.02);
        // "&Next..." with the change not written: "No" goes on to the next series, at the
        // model's frequency this time.
        driver_->AnswerBox(platform::AnswerNo, "Do you want to Update CP?");
        driver_->OnModal(ChangeSeriesFormName, [this](ui::Form& dialog) {
            // Changed from inside the form's handler, before OK, so that the reload which OK
            // starts already sees the quarterly setting.
            ASSERT_FALSE(engine_->Execute("ASSIGN <GLOBAL> CHANNUAL 1;").Failed());
            driver_->Type(dialog.Get("txtSeries"), "cp");
            driver_->Click(dialog.Get("btnOK"));
            EXPECT_EQ(dialog.tag, "OK");
        });
        driver_->Click(tool.Get("btnNext"));
        EXPECT_EQ(program_->window().view_state().SolutionSeries, "MYSIM:CP.Q");
        // The add-factor switch reloads the same series without asking.
        driver_->OnModal(ChangeSeriesFormName, [](ui::Form& dialog) { dialog.Activate(); });
        driver_->Click(tool.Get("btnChangeAdds"));
        EXPECT_EQ(tool.caption, "Change Add Factor CP")
            << program_->window().main_form()->Get<ui::TextBox>("txtOutput").text();
        EXPECT_EQ(tool.Get<ui::CommandButton>("btnChangeAdds").caption, "&Stochastic");
        EXPECT_EQ(program_->window().view_state().SolutionSeries, "WORK:SOLU.ADD");
        ASSERT_GT(grid.max_rows(), 4);
        driver_->Choose(tool.Get("cmbMethod"), "REPLACE");
        grid.SetText(5, 4, "1.5");
        driver_->Click(tool.Get("btnChange"));
        // Row 4 was given 1.5, and REPLACE puts it into column 3 as it is, shown with two
        // decimals. Closing with No leaves the solution's add factor as it was.
        EXPECT_EQ(grid.GetText(3, 4), "1.50");
        driver_->AnswerBox(platform::AnswerNo, "Do you want to Update CP?");
        driver_->Click(tool.Get("btnClose"));
    });
    driver_->ChooseMenu(*main_, "mnuChange");
    EXPECT_EQ(ui::App().FindForm(ChangeToolFormName), nullptr);
}

// The label search over the quarterly sample with labelled series: the engine gets the label
// field in its own word, a keyword with an apostrophe finds its label, a second search narrows
// the rows, Save List stores a list the engine displays, and OK fills the series box.
TEST_F(ChangeToolEndToEnd, LabelSearchFindsNarrowsSavesAndHandsBack) {
    OpenQuarterly();
    // Three labelled series in WORK, two of which share the word wages. In the third the tilde
    // before the apostrophe keeps it from ending the label, so the stored label is Moody's; the
    // semicolon, the less-than sign and the quotation marks test the characters that have a
    // meaning in commands.
    ASSERT_FALSE(engine_
                     ->Execute("SERIES WORK:WREAL 'Real wages' = 1; SERIES WORK:WNOM 'Nominal "
                               "wages' = 2; SERIES WORK:RATING 'Moody~'s rating; a<b, \"c\"' = 3;")
                     .Failed());
    // Shown without waiting, so that the test goes on and can click its search button. The search
    // form is the modal one, and it hands its result to this form's series box.
    ui::Form& compare = ui::App().LoadForm(CompareSeriesFormName);
    compare.Show();
    driver_->OnModal(SearchFormName, [this](ui::Form& search) {
        auto& grid = search.Get<ui::Spread>("Spread");
        EXPECT_EQ(search.caption, "Search Labels");
        EXPECT_EQ(search.Get("pnlStatus").caption, "Search Banks, Maximum 100 Objects");
        EXPECT_FALSE(search.Get("txtIndex").visible);
        EXPECT_EQ(search.Get<ui::ComboBox>("cmbType").text(), "Series");
        auto& banks = search.Get<ui::ListBox>("lstBanks");
        EXPECT_EQ(banks.List(0), "(All Banks)");
        // The base bank starts chosen; the search runs over every bank instead.
        ASSERT_GT(banks.FindItem("QBASE"), 0);
        EXPECT_TRUE(banks.Selected(banks.FindItem("QBASE")));
        // The list allows several banks at a time. The preselected base bank is taken out before
        // "(All Banks)" is chosen, so that the two do not stand side by side.
        banks.SetSelected(banks.FindItem("QBASE"), false);
        driver_->Choose(banks, "(All Banks)");
        EXPECT_EQ(search.Get<ui::ComboBox>("cmbVersion").text(), "Q");

        driver_->Type(search.Get("txtKey2"), "wages");
        driver_->Click(search.Get("btnSearch"));
        // WREAL and WNOM contain the word, RATING does not. The rows come sorted by name and in
        // lower case, so wnom is row 1.
        ASSERT_EQ(grid.max_rows(), 2) << search.Get("pnlStatus").caption;
        EXPECT_EQ(search.Get("pnlStatus").caption, "Search Results, 2 Objects");
        EXPECT_EQ(grid.GetText(1, 1), "work");
        EXPECT_EQ(grid.GetText(2, 1), "wnom");
        EXPECT_EQ(grid.GetText(3, 1), "q");
        // After a search the type is fixed, because the next search works on the rows found and
        // not on the banks. Reset below enables it again.
        EXPECT_FALSE(search.Get("cmbType").enabled());
        EXPECT_TRUE(search.Get("txtIndex").visible);
        EXPECT_NE(search.Get<ui::TextBox>("txtIndex").text().find("WNOM"), std::string::npos);
        driver_->ClickCell(grid, 2, 2);
        EXPECT_NE(search.Get<ui::TextBox>("txtIndex").text().find("WREAL"), std::string::npos);

        // Within the rows found.
        search.Get<ui::TextBox>("txtKey2").SetText("");
        driver_->Type(search.Get("txtKey4"), "real");
        driver_->Click(search.Get("btnSearch"));
        ASSERT_EQ(grid.max_rows(), 1);
        EXPECT_EQ(grid.GetText(2, 1), "wreal");
        EXPECT_EQ(search.Get("pnlStatus").caption, "Search Results, 1 Object");
        // Nothing found keeps the rows.
        driver_->Type(search.Get("txtKey1"), "nothing like it");
        driver_->AnswerBox(platform::AnswerOk, "No matching objects found by Search.");
        driver_->Click(search.Get("btnSearch"));
        EXPECT_EQ(grid.max_rows(), 1);

        // Reset, then the keyword with an apostrophe and the reader's characters.
        driver_->Click(search.Get("btnReset"));
        EXPECT_TRUE(search.Get("cmbType").enabled());
        EXPECT_EQ(search.Get<ui::TextBox>("txtKey1").text(), "");
        EXPECT_TRUE(banks.Selected(banks.FindItem("QBASE")));
        // Reset has selected the base bank again, as at the start, so it is taken out once more
        // before WORK is chosen.
        banks.SetSelected(banks.FindItem("QBASE"), false);
        driver_->Choose(banks, "WORK");
        driver_->Choose(search.Get("cmbVersion"), "(All Versions)");
        // The engine's ">" asks for a part of the label, not all of it.
        driver_->Type(search.Get("txtKey1"), "Moody's rating; a<b");
        driver_->Type(search.Get("txtKey3"), "\"c\"");
        driver_->Click(search.Get("btnSearch"));
        ASSERT_EQ(grid.max_rows(), 1) << search.Get("pnlStatus").caption;
        EXPECT_EQ(grid.GetText(2, 1), "rating");

        // Save List with bank names, no label.
        driver_->OnModal("frmSaveList", [this](ui::Form& save) {
            EXPECT_EQ(save.Get<ui::TextBox>("txtList").text(), "");
            driver_->Type(save.Get("txtList"), "FOUND");
            // The choice made in the save dialog is taken over by the search form, as the check
            // after the save shows. It also decides the text handed back: with the bank and
            // without the version it is "work:rating".
            save.Get<ui::CheckBox>("chkBank").SetValue(1);
            driver_->Click(save.Get("btnOK"));
        });
        driver_->AnswerBox(platform::AnswerOk, "List FOUND saved.");
        driver_->Click(search.Get("btnSaveList"));
        EXPECT_EQ(search.Get<ui::CheckBox>("chkBank").value(), 1);
        EXPECT_EQ(search.Get<ui::CheckBox>("chkVers").value(), 0);
        driver_->Click(search.Get("btnOK"));
    });
    driver_->Click(compare.Get("btnSearch"));
    EXPECT_EQ(ui::App().FindForm(SearchFormName), nullptr);
    EXPECT_EQ(compare.Get<ui::TextBox>("txtSeries").text(), "work:rating");
    // The list is read back through the engine itself, so it was stored there and not just
    // reported as saved. Its entry has the bank in front, as chosen in the save dialog.
    const exchange_outcome_type shown = engine_->Execute("DISPLAY LIST FOUND;");
    EXPECT_FALSE(shown.Failed());
    EXPECT_NE(shown.output.find("WORK:RATING"), std::string::npos) << shown.output;
    ui::App().Unload(compare);
}

}  // namespace
}  // namespace quorin::modeldrv
