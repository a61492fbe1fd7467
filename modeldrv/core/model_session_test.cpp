// Opening and closing model systems against a scripted engine: a table row per way an opening
// can go, then the choices of the File menu, the command line, deletion and the HOOK request.
#include "modeldrv/core/model_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "frontend/session/profile_store.h"
#include "modeldrv/core/driver_contract.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

constexpr const char* Init = "OWNMOD ./ BASE;";

class ModelSessionTest : public testing::SettingsFolderTest {
  protected:
    void SetUp() override {
        SettingsFolderTest::SetUp();
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        old_folder_ = here;
        ASSERT_EQ(::chdir((folder_ / "work").c_str()), 0);
        Register("MD1", "Macro Model", {{"List", "MACRO.MDL"}, {"Obey", ""}, {"Init", Init}});
        Register("MD2", "Trade Model", {{"List", "TRADE.MDL"}, {"Init", "OWNMOD ./ TRADE;"}});
        std::ofstream("MACRO.MDL") << "compiled";
        std::ofstream("TRADE.MDL") << "compiled";
        engine_.globals["#32BIT"] = "YES";
        engine_.globals["#MODFREQ"] = "A";
    }
    void TearDown() override {
        if (!old_folder_.empty()) (void)::chdir(old_folder_.c_str());
        SettingsFolderTest::TearDown();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : presenter_.boxes)
            texts.push_back(box.text);
        return texts;
    }
    // Opens MD1 as the open dialog would.
    void OpenFirst() {
        session_.LoadRegister();
        presenter_.choice = 0;
        session_.OpenModelCommand();
        ASSERT_TRUE(session_.current().IsOpen);
        engine_.sent.clear();
        presenter_.boxes.clear();
    }

    std::string old_folder_;
    ScriptedEngine engine_;
    RecordingPresenter presenter_;
    ModelRegister register_{settings_};
    ModelSession session_{register_, engine_, presenter_};
};

TEST_F(ModelSessionTest, EachWayAnOpeningGoes) {
    const std::string suspend_cancel = "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL 'CLOSE';RESUME;";
    const std::string suspend_new = "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL 'NEW';RESUME;";
    struct case_type {
        const char* what;
        std::function<void(ScriptedEngine&, RecordingPresenter&, ModelSession&)> arrange;
        bool resume;
        std::vector<std::string> sent;
        std::vector<std::string> boxes;
        bool open;
    };
    const std::string open = "Open <PROTECT=YES> DRIVER;";
    const std::vector<case_type> cases = {
        {"opens", {}, false, {open, "SETUP DOS NO;", Init}, {}, true},
        {"resumes", {}, true, {open, "SETUP DOS YES;", Init}, {}, true},
        {"on another kind of engine",
         [](ScriptedEngine&, RecordingPresenter&, ModelSession& s) { s.windows_engine = false; },
         true,
         {open, "SETUP UNIX YES;", Init},
         {},
         true},
        {"without a DRIVER bank",
         [&](ScriptedEngine& e, RecordingPresenter&, ModelSession&) { e.failing.insert(open); },
         false,
         {open, "ORIGINAL;"},
         {"Cannot open DRIVER.BNK."},
         false},
        {"when SETUP fails",
         [](ScriptedEngine& e, RecordingPresenter&, ModelSession&) {
             e.failing.insert("SETUP DOS NO;");
         },
         false,
         {open, "SETUP DOS NO;", "ORIGINAL;"},
         {"Setup procedure failed.  Be sure the program can find DRIVER.BNK and/or your Model "
          "Information is correct."},
         false},
        {"with a DRIVER bank of another kind",
         [](ScriptedEngine& e, RecordingPresenter&, ModelSession&) { e.globals.erase("#32BIT"); },
         false,
         {open, "SETUP DOS NO;", "ORIGINAL;"},
         {"The DRIVER bank is not compatible with this version of the QUORIN Windows Model "
          "Driver."},
         false},
        {"with a blank #32BIT",
         [](ScriptedEngine& e, RecordingPresenter&, ModelSession&) { e.globals["#32BIT"] = " "; },
         false,
         {open, "SETUP DOS NO;", "ORIGINAL;"},
         {"The DRIVER bank is not compatible with this version of the QUORIN Windows Model "
          "Driver."},
         false},
        {"with MACRO.MDL missing and no Obey",
         [](ScriptedEngine&, RecordingPresenter&, ModelSession&) { ::unlink("MACRO.MDL"); },
         false,
         {open, "SETUP DOS NO;", "ORIGINAL;"},
         {"Cannot Find MACRO.MDL"},
         false},
        {"with MACRO.MDL missing and the compile refused",
         [this](ScriptedEngine&, RecordingPresenter& p, ModelSession&) {
             ::unlink("MACRO.MDL");
             frontend::IniWriteString("MD1.INI", "MD1", "Obey", "OBEY MACRO.CMD;");
             p.answers.push_back(false);
             register_.Load();
         },
         false,
         {open, "SETUP DOS NO;", "ORIGINAL;"},
         {"Cannot Find MACRO.MDL\r\nOK to Compile Model?"},
         false},
        {"with MACRO.MDL compiled on request",
         [this](ScriptedEngine&, RecordingPresenter& p, ModelSession&) {
             ::unlink("MACRO.MDL");
             frontend::IniWriteString("MD1.INI", "MD1", "Obey", "OBEY MACRO.CMD;");
             p.answers.push_back(true);
             register_.Load();
         },
         false,
         {open, "SETUP DOS NO;", "OBEY MACRO.CMD;", Init},
         {"Cannot Find MACRO.MDL\r\nOK to Compile Model?"},
         true},
        {"when the compile fails",
         [this](ScriptedEngine& e, RecordingPresenter& p, ModelSession&) {
             ::unlink("MACRO.MDL");
             frontend::IniWriteString("MD1.INI", "MD1", "Obey", "OBEY MACRO.CMD;");
             e.failing.insert("OBEY MACRO.CMD;");
             p.answers.push_back(true);
             register_.Load();
         },
         false,
         {open, "SETUP DOS NO;", "OBEY MACRO.CMD;", "ORIGINAL;"},
         {"Cannot Find MACRO.MDL\r\nOK to Compile Model?", "Cannot compile model MD1"},
         false},
        {"with a second compiled model missing and one build command",
         [this](ScriptedEngine&, RecordingPresenter&, ModelSession&) {
             frontend::IniWriteString("MD1.INI", "MD1", "List", "MACRO.MDL,OTHER.MDL");
             frontend::IniWriteString("MD1.INI", "MD1", "Obey", "OBEY MACRO.CMD;");
             register_.Load();
         },
         false,
         {open, "SETUP DOS NO;", "ORIGINAL;"},
         {"Cannot Find OTHER.MDL"},
         false},
        {"when the initialisation fails",
         [](ScriptedEngine& e, RecordingPresenter&, ModelSession&) { e.failing.insert(Init); },
         false,
         {open, "SETUP DOS NO;", Init, "ORIGINAL;"},
         {"Cannot initialize model 'Macro Model'"},
         false},
        {"with the simulation bank question answered Cancel",
         [&](ScriptedEngine& e, RecordingPresenter& p, ModelSession&) {
             e.effects[Init] = {{"#LOTUS_RC", "suspend"}};
             e.effects[suspend_cancel] = {{"#GO2MMEN", "NO"}};
             p.sim_bank_answer = SimBankClose;
         },
         false,
         {open, "SETUP DOS NO;", Init, suspend_cancel, "ORIGINAL;"},
         {"Model initialization cancelled"},
         false},
        {"with the simulation bank question answered New",
         [&](ScriptedEngine& e, RecordingPresenter&, ModelSession&) {
             e.effects[Init] = {{"#LOTUS_RC", "SUSPEND"}};
         },
         false,
         {open, "SETUP DOS NO;", Init, suspend_new},
         {},
         true},
        {"when the resume fails",
         [&](ScriptedEngine& e, RecordingPresenter&, ModelSession&) {
             e.effects[Init] = {{"#LOTUS_RC", "SUSPEND"}};
             e.failing.insert(suspend_new);
         },
         false,
         {open, "SETUP DOS NO;", Init, suspend_new, "ORIGINAL;"},
         {"Could not resume loading model 'Macro Model'"},
         false},
        {"with #GO2MMEN NO",
         [](ScriptedEngine& e, RecordingPresenter&, ModelSession&) {
             e.globals["#GO2MMEN"] = "NO";
         },
         false,
         {open, "SETUP DOS NO;", Init, "ORIGINAL;"},
         {"Model initialization cancelled"},
         false},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("MACRO.MDL") << "compiled";
        Register("MD1", "Macro Model", {{"List", "MACRO.MDL"}, {"Obey", ""}, {"Init", Init}});
        frontend::IniWriteString(settings_, RegisterSection, "Resume", "");
        ScriptedEngine engine;
        engine.globals = {{"#32BIT", "YES"}, {"#MODFREQ", "A"}, {"#MODBANK", "MACBANK"}};
        RecordingPresenter presenter;
        ModelSession session(register_, engine, presenter);
        session.LoadRegister();
        if (c.arrange) c.arrange(engine, presenter, session);
        session.current().Index = 0;
        session.StartModelSystem(c.resume);
        EXPECT_EQ(engine.sent, c.sent);
        std::vector<std::string> boxes;
        for (const auto& box : presenter.boxes)
            boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(session.current().IsOpen, c.open);
        EXPECT_EQ(presenter.menus_open, c.open);
        EXPECT_EQ(presenter.statuses.back(), "Ready...");
        // Resume is written only after success.
        EXPECT_EQ(register_.ReadValue("Resume"), c.open ? "MD1" : "");
        EXPECT_TRUE(presenter.answers.empty());
        // Every text sent and every global read belongs to the DRIVER bank's contract.
        for (const std::string& text : engine.sent)
            EXPECT_TRUE(InDriverBankContract(contract_row_type::Sent, text)) << text;
        for (const std::string& name : engine.reads)
            EXPECT_TRUE(InDriverBankContract(contract_row_type::Read, name)) << name;
        if (c.open) {
            EXPECT_EQ(presenter.output, "Current Model System:    Macro Model");
            EXPECT_EQ(session.current().Id, "MD1");
            EXPECT_EQ(session.current().LastModelId, "MD1");
            EXPECT_EQ(session.current().ModelBank, "MACBANK");
        } else {
            EXPECT_EQ(session.current().Id, "");
            EXPECT_EQ(session.current().Index, -1);
        }
    }
}

TEST_F(ModelSessionTest, NoToTheCloseQuestionKeepsTheSystemAndShowsNoDialog) {
    OpenFirst();
    presenter_.answers = {false, false};
    session_.OpenModelCommand();
    session_.LastModelCommand();
    EXPECT_TRUE(session_.current().IsOpen);
    EXPECT_EQ(presenter_.open_dialogs, 1);  // the first opening only
    EXPECT_TRUE(engine_.sent.empty());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Close 'Macro Model' ?", "Close 'Macro Model' ?"}));
}

TEST_F(ModelSessionTest, YesClosesWithOriginalAndOpensTheNextChoice) {
    OpenFirst();
    presenter_.answers = {true};
    presenter_.choice = 1;
    session_.OpenModelCommand();
    EXPECT_EQ(engine_.sent, (std::vector<std::string>{"ORIGINAL;", "Open <PROTECT=YES> DRIVER;",
                                                      "SETUP DOS NO;", "OWNMOD ./ TRADE;"}));
    EXPECT_EQ(session_.current().Id, "MD2");
    EXPECT_EQ(register_.ReadValue("Resume"), "MD2");
}

TEST_F(ModelSessionTest, ACancelledOpenDialogOpensNothing) {
    session_.LoadRegister();
    presenter_.choice = -1;
    session_.OpenModelCommand();
    EXPECT_EQ(presenter_.open_dialogs, 1);
    EXPECT_TRUE(engine_.sent.empty());
}

TEST_F(ModelSessionTest, AFailingOriginalIsReportedAndTheCloseGoesOn) {
    OpenFirst();
    engine_.failing.insert("ORIGINAL;");
    presenter_.answers = {true};
    EXPECT_TRUE(session_.CloseModelSystem());
    EXPECT_FALSE(session_.current().IsOpen);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Close 'Macro Model' ?",
                                                    "Cannot close the current model"}));
    EXPECT_EQ(presenter_.output, "");
    EXPECT_FALSE(presenter_.menus_open);
}

TEST_F(ModelSessionTest, TheCommandLineOpensTheSystemWithThatLabel) {
    struct case_type {
        const char* line;
        std::vector<std::string> boxes;
        std::string id;
    };
    const std::vector<case_type> cases = {
        {"", {}, ""},
        {"  macro MODEL ", {}, "MD1"},
        {"Trade Model", {}, "MD2"},
        {"Nowhere",
         {"The model system requested at program start-up, 'Nowhere', could not be located.  "
          "Use the Open Model dialog box to select a model system."},
         ""},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptedEngine engine;
        engine.globals = {{"#32BIT", "YES"}};
        RecordingPresenter presenter;
        ModelSession session(register_, engine, presenter);
        session.LoadRegister();
        session.OpenStartupModel(c.line);
        std::vector<std::string> boxes;
        for (const auto& box : presenter.boxes) {
            boxes.push_back(box.text);
            EXPECT_EQ(box.title, "Model Driver");
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(session.current().Id, c.id);
        EXPECT_EQ(session.current().IsOpen, !c.id.empty());
        if (c.id.empty()) {
            EXPECT_TRUE(engine.sent.empty());
        }
    }
}

TEST_F(ModelSessionTest, TheLastModelItemResumesTheRegisteredResumeId) {
    session_.LoadRegister();
    bool enabled = true;
    EXPECT_EQ(session_.LastModelCaption(enabled), "Last Model");
    EXPECT_FALSE(enabled);

    frontend::IniWriteString(settings_, RegisterSection, "Resume", "MD2");
    session_.LoadRegister();
    EXPECT_EQ(session_.LastModelCaption(enabled), "&Resume 'Trade Model'");
    EXPECT_TRUE(enabled);
    session_.LastModelCommand();
    EXPECT_EQ(engine_.sent[1], "SETUP DOS YES;");
    EXPECT_EQ(session_.current().Id, "MD2");

    // A resume ID no longer registered.
    presenter_.answers = {true};
    frontend::IniWriteString(settings_, RegisterSection, "Resume", "MD9");
    engine_.sent.clear();
    session_.LastModelCommand();
    EXPECT_EQ(engine_.sent, (std::vector<std::string>{"ORIGINAL;"}));
    EXPECT_EQ(BoxTexts().back(), "Invalid Model Name");
    EXPECT_FALSE(session_.current().IsOpen);
}

TEST_F(ModelSessionTest, DeletingASystemRemovesItsRecordAndOnRequestItsBaseBank) {
    struct case_type {
        const char* what;
        int index;
        bool delete_bank;
        std::vector<bool> answers;
        bool deleted;
        bool bank_gone;
        std::vector<std::string> boxes;
    };
    const std::vector<case_type> cases = {
        {"none selected", -1, true, {}, false, false, {"Select a model for deletion"}},
        {"answered No", 0, true, {false}, false, false, {"Delete the model 'Macro Model' now?"}},
        {"without the bank",
         0,
         false,
         {true},
         true,
         false,
         {"Delete the model 'Macro Model' now?"}},
        {"with the bank", 0, true, {true}, true, true, {"Delete the model 'Macro Model' now?"}},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.what);
        Register("MD1", "Macro Model", {{"List", "MACRO.MDL"}, {"Init", Init}});
        frontend::IniWriteString(settings_, RegisterSection, "Resume", "MD1");
        std::ofstream("BASE.BNK") << std::string(512, 'b');
        ScriptedEngine engine;
        RecordingPresenter presenter;
        presenter.answers.assign(c.answers.begin(), c.answers.end());
        ModelSession session(register_, engine, presenter);
        session.LoadRegister();
        EXPECT_EQ(session.DeleteModelSystem(c.index, c.delete_bank), c.deleted);
        std::vector<std::string> boxes;
        for (const auto& box : presenter.boxes) {
            boxes.push_back(box.text);
            EXPECT_EQ(box.title, "Model Driver");
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(std::filesystem::exists("BASE.BNK"), !c.bank_gone);
        EXPECT_EQ(SettingsFileExists("MD1.INI"), !c.deleted);
        EXPECT_EQ(register_.ReadValue("MD1"), c.deleted ? "FALSE" : "TRUE");
        EXPECT_EQ(register_.ReadValue("Resume"), c.deleted ? "" : "MD1");
        EXPECT_EQ(session.current().LastModelId, c.deleted ? "" : "MD1");
        EXPECT_EQ(register_.ActiveModelIds(), c.deleted ? "MD2" : "MD1,MD2");
        bool enabled = true;
        session.LastModelCaption(enabled);
        EXPECT_EQ(enabled, !c.deleted);
        // Deleting never touches the engine session.
        EXPECT_TRUE(engine.sent.empty());
    }
}

TEST_F(ModelSessionTest, DeletingFromAnEmptyListSaysSo) {
    register_.WriteValue("MD1", "False");
    register_.WriteValue("MD2", "False");
    session_.LoadRegister();
    EXPECT_FALSE(session_.DeleteModelSystem(0, true));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No models to delete."}));
}

TEST(DriverContractTest, TheSetupTextsAndTheAnswerTextAreExact) {
    EXPECT_EQ(SetupCommand(true, true), "SETUP DOS YES;");
    EXPECT_EQ(SetupCommand(true, false), "SETUP DOS NO;");
    EXPECT_EQ(SetupCommand(false, true), "SETUP UNIX YES;");
    EXPECT_EQ(SetupCommand(false, false), "SETUP UNIX NO;");
    EXPECT_EQ(SimBankAnswerCommand("EXISTING"),
              "ASSIGN <LEVEL=GLOBAL> LOTUS_RC LITERAL 'EXISTING';RESUME;");
    EXPECT_FALSE(InDriverBankContract(contract_row_type::Sent, "SETUP DOS;"));
    EXPECT_FALSE(InDriverBankContract(contract_row_type::Read, "ORIGINAL;"));
}

TEST(BaseBankFileTest, TheBankComesFromInitsFolderAndName) {
    const std::pair<const char*, const char*> cases[] = {
        {"OWNMOD C:\\MODELS\\ BASE;", "C:\\MODELS\\BASE.BNK"},
        {"OWNMOD /data/models/ Base;", "/data/models/Base.BNK"},
        {"OWNMOD /data/ base.bnk;", "/data/base.bnk"},
        {"OWNMOD ./ BASE;", "./BASE.BNK"},
        {"OWNMOD /home/a.b/ BASE;", "/home/a.b/BASE.BNK"},
        {"  ", ""},
        {"OWNMOD", ""},
    };
    for (const auto& [init, file] : cases)
        EXPECT_EQ(ModelSession::BaseBankFile(init), file) << init;
}

TEST(HookRequestTest, StatusRequestsFeedTheStatusBar) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"HOOK$STATUS$Solving", {"Solving"}},
        {"HOOK$status$Solving 2001:1", {"Solving 2001:1"}},
        {"HOOK$STATREADY", {"Ready..."}},
        {"HOOK$STATUS", {""}},
        {"HOOK$BEEP$x", {}},
        {"HOOK", {}},
    };
    for (const auto& [request, statuses] : cases) {
        RecordingPresenter presenter;
        EXPECT_EQ(HandleHookRequest(request, presenter), "") << request;
        EXPECT_EQ(presenter.statuses, statuses) << request;
    }
}

}  // namespace
}  // namespace quorin::modeldrv
