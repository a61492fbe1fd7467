// The graph editor's engine session driven whole against the real engine, headless: settings
// in WQUORIN.INI, local connect, the reply modes of the execute exchange, disconnect with and
// without the stop question, a remote login with the password dialog, attaching to a shared
// engine, and the failures: a dead engine, an over-long command, unknown objects.
#include "graph/editor/quorin_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <filesystem>

#include "graph/editor/chart_test_util.h"
#include "graph/editor/connection_dialogs.h"
#include "graph/editor/srv_stub.h"
#include "platform/com/registry.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

namespace fs = std::filesystem;
using testing::ChartSessionTest;
using testing::Stored;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A class registered with platform/com that records what it is asked.
struct fake_calls {
    // Draw and DoObject both append to requests, while multiple is filled by Draw alone and
    // sessions by the Session property. A test can therefore tell how often an object was set up
    // apart from how often it was used.
    std::vector<std::string> requests;
    std::vector<bool> multiple;
    std::vector<std::int32_t> sessions;
};
// The record outlives the objects and the single test, since the connection creates and drops the
// objects itself. A test that reads it has to empty it first.
fake_calls& Calls() {
    static fake_calls calls;
    return calls;
}

// One class plays both parts the connection knows: DoObject for invoke requests, and Draw, Session
// and HelpPath for the batch graph.
class FakeObject : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        // The table is built once and shared by the instances. Its handlers keep nothing in the
        // object and write to Calls() instead.
        static const com::MemberTable table(
            "QuorinTest.Fake",
            {{1,
              "DoObject",
              com::Method,
              {{com::VarType::Str}},
              [](com::Dispatch&, com::Args a) {
                  // The connection passes this argument by reference, so the text is read through
                  // Target().
                  const std::string text = a[0].Target().text();
                  Calls().requests.push_back(text);
                  // The answer is a command in its own right. The engine runs it and prints the
                  // message, which is how the test can find the received words in the command's
                  // output.
                  return com::CallResult::Value(
                      com::Variant::Str("Resume Message 'object saw [" + text + "]';"));
              }},
             {2,
              "Draw",
              com::Method,
              {{com::VarType::Str}, {com::VarType::Bool}, {com::VarType::I4}},
              [](com::Dispatch&, com::Args a) {
                  // Draw returns an empty text, so the next exchange sends nothing and the engine
                  // carries on with its command.
                  Calls().requests.push_back(a[0].Target().text());
                  Calls().multiple.push_back(a[1].Target().bool_value());
                  return com::CallResult::Value(com::Variant::Str(""));
              }},
             {3,
              "Session",
              com::PropertyPut,
              {{com::VarType::I4}},
              [](com::Dispatch&, com::Args a) {
                  Calls().sessions.push_back(a[0].Target().int_value());
                  return com::CallResult::Value(com::Variant());
              }},
             {4,
              "HelpPath",
              com::PropertyPut,
              {{com::VarType::Str}},
              [](com::Dispatch&, com::Args) { return com::CallResult::Value(com::Variant()); }}});
        return table;
    }
};

// The factory makes a new object at each creation, so the number of recorded Session settings
// equals the number of objects set up for a nonzero session.
void RegisterFake(const std::string& prog_id) {
    com::RegisterLocalClass(prog_id, [] {
        return com::CallResult::Value(com::Variant::Object(std::make_shared<FakeObject>()));
    });
}

// ---- settings

TEST_F(ChartSessionTest, SettingsTakeTheirDefaultsWhenTheProfileHasNone) {
    // The section is deleted before the connection is made again, because settings are read in the
    // constructor; the object made earlier would still hold the old values.
    frontend::ProfileDeleteSection("WindowsLogin", frontend::ProfileFileName);
    MakeConnection();
    const QuorinConnection& c = *connection_;
    EXPECT_TRUE(c.IsConnectable());
    EXPECT_FALSE(c.IsAutoConnect());
    EXPECT_TRUE(c.IsStopPrompted());
    EXPECT_FALSE(c.IsSaveOnStop());
    EXPECT_TRUE(c.IsLocal());
    EXPECT_TRUE(c.IsShared());
    EXPECT_EQ(c.LocalProgram(), "squor32.exe");
    EXPECT_EQ(c.LocalTimeout(), 60);
    EXPECT_EQ(c.Service(), "quorin");
    EXPECT_EQ(c.Program(), "quorin");
    EXPECT_EQ(c.WorkDir(), "quorin");
    EXPECT_EQ(c.SpoolFile(), "quorin.out");
    // A missing line reads as empty text, which becomes the two NULs of an empty list, not an
    // empty string.
    EXPECT_EQ(c.EnvVars(), std::string(2, '\0'));
    EXPECT_EQ(c.Timeout(), 60);
    EXPECT_TRUE(c.LocalServer32Bit());
}

TEST_F(ChartSessionTest, EnvironmentListIsQuotedSoThatItReadsBackWhole) {
    // The list is the form held in memory, and stored is the exact text expected after "EnvVars="
    // in the profile.
    struct env_case {
        std::string list;
        std::string stored;
    };
    // Lengths are given explicitly because the lists contain NULs. The cases cover the choices of
    // quoting: double quotes by default, single quotes around a value with double ones, none when
    // both occur, and an empty pair for an empty list.
    const env_case cases[] = {
        {std::string("A=1\0B=2\0\0", 9), "\"A=1;B=2\""},
        {std::string("Q=say \"hi\"\0\0", 12), "'Q=say \"hi\"'"},
        {std::string("Q=\"it's\"\0\0", 10), "Q=\"it's\""},
        {std::string(2, '\0'), "\"\""},
    };
    for (const env_case& c : cases) {
        connection_->SetEnvVars(c.list);
        connection_->WriteProperties();
        std::string raw;
        for (const std::string& line :
             {testing::ReadWhole(frontend::ResolveProfilePath(frontend::ProfileFileName))}) {
            const std::size_t at = line.find("EnvVars=");
            ASSERT_NE(at, std::string::npos);
            // The raw line is cut from the file itself, since reading it through the profile
            // functions would take the quotes off. The 8 is the length of "EnvVars=", and a
            // carriage return at the end is dropped.
            raw = line.substr(at + 8, line.find('\n', at) - at - 8);
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        }
        EXPECT_EQ(raw, c.stored);
        // A new connection reads the file afresh, so the comparison covers the whole round trip
        // and not the value still in memory.
        MakeConnection();
        EXPECT_EQ(connection_->EnvVars(), c.list) << c.stored;
    }
}

TEST_F(ChartSessionTest, PasswordIsStoredScrambledOwnerOnlyAndReadBack) {
    const std::string secret = "Tr0ub4dor&3";
    connection_->SetPassword(secret);
    connection_->WriteProperties();
    const std::string path = frontend::ResolveProfilePath(frontend::ProfileFileName);
    const std::string file = testing::ReadWhole(path);
    EXPECT_EQ(file.find(secret), std::string::npos) << "the password is not in clear";
    const std::string stored = Stored("UnixLogin", "Password");
    ASSERT_GE(stored.size(), 2u);
    // The brackets mark a scrambled value, which lets the reader tell it from one stored in clear.
    EXPECT_EQ(stored.front(), '[');
    EXPECT_EQ(stored.back(), ']');
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 0077 takes the group and other permission bits, all of which must be off.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "readable by its owner only";
    MakeConnection();
    EXPECT_EQ(connection_->Password(), secret);
    // A password written in clear by an older run still reads.
    frontend::ProfileWriteString("UnixLogin", "Password", "plain", frontend::ProfileFileName);
    MakeConnection();
    EXPECT_EQ(connection_->Password(), "plain");
}

TEST_F(ChartSessionTest, SettingsOfTheOpenSessionAreRefusedWhileItIsOpen) {
    ConnectLocal();
    QuorinConnection& c = *connection_;
    // These calls are ignored without an error, so the test can only check that the values are
    // unchanged afterwards.
    c.SetIsLocal(false);
    c.SetIsShared(false);
    c.SetLocalProgram("other");
    c.SetLocalTimeout(5);
    EXPECT_TRUE(c.IsLocal());
    EXPECT_TRUE(c.IsShared());
    EXPECT_EQ(c.LocalProgram(), fixture::Engine);
    EXPECT_EQ(c.LocalTimeout(), 60);
    // The remote settings do not touch a local session.
    c.SetHost("elsewhere");
    c.SetTimeout(7);
    // The password setter has no lock at all; a new value is kept even during a session and
    // matters at the next connect.
    c.SetPassword("new");
    EXPECT_EQ(c.Host(), "elsewhere");
    EXPECT_EQ(c.Timeout(), 7);
    EXPECT_EQ(c.Password(), "new");
}

TEST(ServerErrorText, TitleFollowsTheRangeOfTheSignedCode) {
    struct title_case {
        int code;
        const char* title;
    };
    // Most cases sit on the edge of a range, such as 15 and 16, 63 and 64, or 191 and 192. 0xFFFE
    // is -2 as a signed 16-bit number and must get the general title rather than that of a high
    // range.
    const title_case cases[] = {
        {0, "Remote Procedure Call Error"},
        {15, "Remote Procedure Call Error"},
        {16, "Network Error"},
        {63, "Network Error"},
        {64, "Server Connection Error"},
        {96, "Server Sharing Error"},
        {104, "Server Attachment Error"},
        {113, "Server Disconnect Rejected"},
        {120, "Error During Communications"},
        {128, "Error During Server Communications"},
        {191, "Error During Server Communications"},
        {192, "Error During Communications"},
        {0xFFFE, "Error During Communications"},
    };
    for (const title_case& c : cases) {
        std::string text, title;
        serverErrorText(c.code, text, title);
        EXPECT_EQ(title, c.title) << c.code;
        EXPECT_FALSE(text.empty()) << c.code;
    }
}

// ---- connect and the exchange

TEST_F(ChartSessionTest, LocalConnectSpoolsTheQueryAndSharesTheWholeKey) {
    ConnectLocal();
    // One notification is expected, although Connect sets its own connected state before it
    // reports it.
    EXPECT_EQ(notifyee_.told, std::vector<bool>{true});
    const std::string spooled = Spooled();
    // A reverse search limited to position 0 succeeds only if the text starts with the pattern, so
    // the query must be the first thing spooled.
    EXPECT_EQ(spooled.rfind("\r\n==> Q QUORIN;", 0), 0u) << spooled;
    EXPECT_NE(spooled.find("Quorin version: "), std::string::npos) << spooled;
    // The connection is shared by default, so a fresh local start also stores an attachment that
    // another client can use.
    EXPECT_EQ(Stored("Sharing", "Protocol"), "1");
    EXPECT_EQ(Stored("Sharing", "Key").size(), 32u) << "the whole key is kept";
    SrvHandle* hsrv = nullptr;
    connection_->GetHSRV(hsrv);
    EXPECT_NE(hsrv, nullptr);
    EXPECT_EQ(Run("TELL 'hello';"), "hello\r\n");
    EXPECT_TRUE(ok_);
}

TEST_F(ChartSessionTest, ConnectRunsOnlyWhenForcedOrAutomatic) {
    struct connect_case {
        bool auto_connect;
        bool forced;
        bool connects;
    };
    // Automatic connecting or force is enough by itself; without either, Connect must do nothing.
    const connect_case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const connect_case& c : cases) {
        connection_->SetIsAutoConnect(c.auto_connect);
        connection_->Connect(c.forced);
        EXPECT_EQ(connection_->IsConnected(), c.connects) << c.auto_connect << c.forced;
        // Forced, so that stopping the engine raises no question. In the first case nothing is
        // open and the call returns at once.
        connection_->Disconnect(true);
        EXPECT_FALSE(connection_->IsConnected());
    }
}

TEST_F(ChartSessionTest, PromptIsAskedInThePromptBoxOnTwoLines) {
    ConnectLocal();
    std::string shown;
    // The handler is set before the command runs, because the box opens in the middle of the
    // exchange and Run does not return until it has been answered.
    driver_->OnModal(PromptBoxName, [&](ui::Form& box) {
        shown = box.Get("lblPrompt").caption;
        box.Get<ui::TextBox>("txtResponse").SetText("MyLabel");
        driver_->Click(box.Get("btnOK"));
    });
    Run("ACCEPT TYPE LABEL X PROMPT 'Label\\please?';");
    EXPECT_EQ(shown, "Label\r\nplease?");
    // The spooled text holds the prompt followed directly by the answer, and the query after it
    // shows that the engine received the same answer.
    EXPECT_NE(Spooled().find("Label\r\nplease?MyLabel"), std::string::npos) << Spooled();
    EXPECT_NE(Run("QUERY ARGS;").find("MyLabel"), std::string::npos);
}

TEST_F(ChartSessionTest, OutputAreaFullAsksToContinueOnlyWhenSpooled) {
    ConnectLocal();
    // Each step gives 25 characters and a line end, 54000 in all, which is far more than the
    // smallest output area of 8192 and forces several full-area replies.
    const std::string command = "FOR I = 1 TO 2000; TELL 'a line of the long output'; END;";
    // Not spooled: no question, every step's output in the result.
    const std::string quiet = Run(command, false);
    EXPECT_TRUE(ok_);
    EXPECT_EQ(CountOf(quiet, "a line of the long output"), 2000);
    EXPECT_TRUE(driver_->boxes().empty());

    // Spooled, answered No: the output stops showing but the command runs to its end.
    driver_->AnswerBox(platform::AnswerNo, "Continue output?");
    const std::string before = Spooled();
    const std::string answered = Run(command);
    // Declining affects only what is shown: the result still holds all 2000 lines, while the
    // spooled text holds fewer.
    EXPECT_EQ(CountOf(answered, "a line of the long output"), 2000);
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].style, platform::BoxYesNo);
    EXPECT_LT(CountOf(Spooled(), "a line of the long output"), 1100);
    // A further command checks that the exchange ended properly and that no output of the long one
    // is left over.
    EXPECT_EQ(Run("TELL 'next';"), "next\r\n");
}

TEST_F(ChartSessionTest, GraphRequestsGetTheFailureTextsWithoutTheBatchGraphClass) {
    ConnectLocal();
    // A single graph: the failure text goes bare, the engine reports it and the command ends.
    const std::string single = Run("GRAPH X;");
    EXPECT_NE(single.find("Cannot create Batch GRAPH handler:"), std::string::npos) << single;
    EXPECT_TRUE(ok_);
    // A page: the failure is sent as a resume error.
    EXPECT_EQ(connection_->answerBatchGraphRequest("X", true).rfind(
                  "RESUME ERROR \"Cannot create Batch GRAPH handler:\\", 0),
              0u);
    const std::string page = Run("GRAPH <MULTIPLE> X;");
    EXPECT_TRUE(ok_);
    EXPECT_EQ(Run("TELL 'after';"), "after\r\n");
    (void)page;
}

TEST_F(ChartSessionTest, GraphRequestsReachTheRegisteredBatchGraphObject) {
    RegisterFake(BatchGraphProgId);
    Calls() = {};
    // The session number has to be set before the first graph, since it is handed over only when
    // the object is created.
    connection_->SetGraphSession(77);
    ConnectLocal();
    Run("GRAPH X;");
    EXPECT_TRUE(ok_);
    Run("GRAPH <MULTIPLE> X;");
    EXPECT_TRUE(ok_);
    // The class is unregistered before the assertions, so that a failing one cannot leave it
    // registered for later tests.
    com::UnregisterLocalClass(BatchGraphProgId);
    ASSERT_EQ(Calls().requests.size(), 2u);
    // The first graph arrives with mode 4 and the page with mode 257, which become false and true.
    EXPECT_EQ(Calls().multiple, (std::vector<bool>{false, true}));
    EXPECT_NE(Calls().requests[1].find("X"), std::string::npos) << Calls().requests[1];
    // Two graphs but one recorded session number: the second request reuses the object made for
    // the first.
    EXPECT_EQ(Calls().sessions, std::vector<std::int32_t>{77}) << "one object per session";
    EXPECT_EQ(Run("TELL 'after';"), "after\r\n");
}

TEST_F(ChartSessionTest, InvokeRequestsCreateOnlyRegisteredClasses) {
    RegisterFake("QuorinTest.Fake");
    Calls() = {};
    ConnectLocal();
    // The three procedures cover a name with an argument, a name alone and an unknown name.
    // Defining them runs nothing; the requests come when they are called below.
    Run("PROCEDURE ASK; SUSPEND INVOKE 'QuorinTest.Fake some words'; TELL 'after'; END;");
    Run("PROCEDURE BARE; SUSPEND INVOKE 'QuorinTest.Fake'; END;");
    Run("PROCEDURE LOST; SUSPEND INVOKE 'QuorinTest.Nowhere x'; TELL 'resumed'; END;");
    const std::string asked = Run("ASK;");
    EXPECT_NE(asked.find("object saw [some words]"), std::string::npos) << asked;
    EXPECT_NE(asked.find("after"), std::string::npos) << asked;
    Run("BARE;");
    // A request without an argument must still reach the object, with an empty text.
    EXPECT_EQ(Calls().requests, (std::vector<std::string>{"some words", ""}));

    // Any other ProgID gets the creation failure; the engine asks what to do next.
    driver_->OnModal(PromptBoxName, [&](ui::Form& box) {
        // The failed creation goes to the engine as an error, so it prompts for a decision. ABORT
        // ends the procedure, which is why the text after the request must not appear.
        box.Get<ui::TextBox>("txtResponse").SetText("ABORT");
        driver_->Click(box.Get("btnOK"));
    });
    const std::string lost = Run("LOST;");
    EXPECT_EQ(lost.find("resumed"), std::string::npos) << lost;
    EXPECT_EQ(connection_->answerInvokeRequest("QuorinTest.Nowhere x")
                  .rfind("RESUME ERROR \"Cannot create SUSPEND INVOKE object:\\", 0),
              0u);
    // A request of blanks is empty after trimming and is refused before any object is looked up.
    EXPECT_EQ(connection_->answerInvokeRequest("   "),
              "RESUME ERROR \"No SUSPEND INVOKE object specified\";");
    com::UnregisterLocalClass("QuorinTest.Fake");
    EXPECT_EQ(Run("TELL 'next';"), "next\r\n");
}

// Replies given in order in place of the engine's, with the texts each exchange sent.
struct scripted_reply {
    // One entry stands for one exchange: the output area, the reply area and the mode that Execute
    // acts upon.
    std::string output;
    std::string request;
    std::int16_t mode;
};

TEST_F(ChartSessionTest, ReplyModesDecideWhatIsSentNextAndWhatIsShown) {
    // A real session is needed even though the replies are scripted, because Execute returns early
    // without a connection and a handle.
    ConnectLocal();
    struct mode_case {
        const char* what;
        bool spooled;
        std::vector<scripted_reply> replies;
        // What each exchange must send: the command first, then the answer to the reply before it.
        // These cases need no answer, so the later texts are empty.
        std::vector<std::string> sent;
        std::string result;
        std::vector<int> boxes;  // answers to the continue question, in order
        std::string spooled_text;
    };
    const mode_case cases[] = {
        {"a mode of no case of its own shows its text and goes on",
         true,
         {{"a", "table request", 100}, {"b", "", 0}},
         {"CMD;", ""},
         "ab",
         {},
         "\r\na\r\ntable request\r\nb"},
        {"mode 2 ends like 0", true, {{"err", "", 2}}, {"CMD;"}, "err", {}, "\r\nerr"},
        {"output full, not spooled: no question, everything kept",
         false,
         {{"one", "", 6}, {"two", "", 6}, {"three", "", 0}},
         {"CMD;", "", ""},
         "onetwothree",
         {},
         ""},
        {"output full, answered No: shown no more, still run to its end",
         true,
         {{"one", "", 6}, {"two", "", 6}, {"three", "", 0}},
         {"CMD;", "", ""},
         "onetwothree",
         {platform::AnswerNo},
         "\r\none"},
    };
    for (const mode_case& c : cases) {
        std::vector<std::string> sent;
        std::size_t next = 0;
        // The port replaces only the exchange; spooling, the question and the choice of the next
        // text still run as they do with an engine.
        connection_->SetExchangePort([&](const char* command, std::uint16_t, char* output,
                                         std::uint16_t, char* request, std::int16_t* mode) {
            sent.push_back(command);
            // The checked access throws if Execute asks for more replies than the case has, so a
            // loop that fails to end stops the test instead of hanging it.
            const scripted_reply& r = c.replies.at(next++);
            std::strcpy(output, r.output.c_str());
            std::strcpy(request, r.request.c_str());
            *mode = r.mode;
            return SrvResultCode{0};
        });
        spooler_->form().Get<ui::TextBox>("txtResult").SetText("");
        // Boxes pile up over the cases, so the count before each run is kept and only the increase
        // is compared.
        const std::size_t boxes = driver_->boxes().size();
        for (int answer : c.boxes)
            driver_->AnswerBox(answer, "Continue output?");
        std::string result;
        EXPECT_TRUE(connection_->Execute("CMD;", result, c.spooled)) << c.what;
        // The port refers to locals of this round, so it has to be removed before they go out of
        // scope.
        connection_->SetExchangePort(nullptr);
        EXPECT_EQ(sent, c.sent) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(driver_->boxes().size(), boxes + c.boxes.size()) << c.what;
        // An unspooled command must leave the window empty, without even the line that echoes the
        // command.
        std::string expected_spool = c.spooled ? "\r\n==> CMD;" + c.spooled_text : "";
        EXPECT_EQ(Spooled(), expected_spool) << c.what;
    }
    EXPECT_EQ(Run("TELL 'real again';"), "real again\r\n");
}

TEST_F(ChartSessionTest, CommandLongerThanTheLinkCarriesIsRefusedNotCut) {
    ConnectLocal();
    const std::string before = Spooled();
    driver_->AnswerBox(platform::AnswerOk, "It was not sent.");
    // With the words around it the command has 70008 characters, above the limit of 65535.
    const std::string huge = "TELL '" + std::string(70000, 'x') + "';";
    EXPECT_EQ(Run(huge), "");
    EXPECT_FALSE(ok_);
    // The length is checked before the command is spooled, so the window must not even show it.
    EXPECT_EQ(Spooled(), before) << "nothing was spooled or sent";
    EXPECT_TRUE(connection_->IsConnected());
    EXPECT_EQ(Run("TELL 'still here';"), "still here\r\n");
}

TEST_F(ChartSessionTest, EngineDyingMidCommandLeavesTheObjectDisconnectedAndUsable) {
    ConnectLocal();
    driver_->AnswerBox(platform::AnswerOk);
    // The command runs in a shell whose parent process is the engine, so the shell kills the
    // engine while the reply is still awaited.
    Run("SYSTEM 'kill -9 $PPID';");
    EXPECT_FALSE(ok_);
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_NE(driver_->boxes()[0].text.find(":\r\n"), std::string::npos);
    EXPECT_EQ(driver_->boxes()[0].style & 0xF0u, 0u) << "no icon";
    EXPECT_FALSE(connection_->IsConnected());
    // The close must be reported exactly once, although the user did not ask for a disconnect.
    EXPECT_EQ(notifyee_.told, (std::vector<bool>{true, false}));
    // A new session can be had.
    frontend::ProfileDeleteSection("Sharing", frontend::ProfileFileName);
    ConnectLocal();
    EXPECT_EQ(Run("TELL 'again';"), "again\r\n");
}

// ---- disconnect

TEST_F(ChartSessionTest, DisconnectOfTheOnlyClientStopsTheEngineAfterTheQuestion) {
    struct stop_case {
        // The inputs are the two settings and the force flag; answer is what the user clicks, and
        // stays tells whether the session must survive.
        bool prompted;
        bool forced;
        bool save;
        int answer;  // 0: no question expected
        bool stays;
    };
    // A No keeps the session, and the second case goes on with it. The last two cases show two
    // separate reasons for no question: prompting is off, or the disconnect is forced.
    const stop_case cases[] = {
        {true, false, false, platform::AnswerNo, true},
        {true, false, false, platform::AnswerYes, false},
        {false, false, true, 0, false},
        {true, true, false, 0, false},
    };
    for (const stop_case& c : cases) {
        // The first case leaves the session open; after each of the others a new engine is needed.
        if (!connection_->IsConnected()) ConnectLocal();
        connection_->SetIsStopPrompted(c.prompted);
        connection_->SetIsSaveOnStop(c.save);
        notifyee_.told.clear();
        const std::size_t boxes = driver_->boxes().size();
        if (c.answer != 0) driver_->AnswerBox(c.answer, "Stop the server and disconnect?");
        connection_->Disconnect(c.forced);
        EXPECT_EQ(driver_->boxes().size(), boxes + (c.answer != 0 ? 1u : 0u));
        if (c.answer != 0) {
            // The second button is the default, so pressing Enter without thought does not stop
            // the engine.
            EXPECT_EQ(driver_->boxes().back().style,
                      platform::BoxYesNo | platform::BoxIconQuestion | platform::BoxDefaultButton2);
        }
        EXPECT_EQ(connection_->IsConnected(), c.stays);
        if (c.stays) {
            // A declined stop must not look like a disconnect: the notifyee hears nothing and the
            // engine still answers.
            EXPECT_TRUE(notifyee_.told.empty());
            EXPECT_EQ(Run("TELL 'kept';"), "kept\r\n");
        } else {
            EXPECT_EQ(notifyee_.told, std::vector<bool>{false});
            EXPECT_NE(Spooled().find(c.save ? "==> STOP OPTIONS ARGS BANKS;" : "==> STOP;"),
                      std::string::npos);
            EXPECT_EQ(Stored("Sharing", "Protocol"), "") << "the stopped engine's attachment goes";
        }
    }
}

// ---- attach and remote login

TEST_F(ChartSessionTest, SharedEngineIsAttachedFromTheStoredAttachmentWithItsFullKey) {
    // The test starts an engine of its own through the client link, so that the connection finds
    // one already running with another client on it.
    ASSERT_EQ(SrvConnect("dos", "", "", "", nullptr, nullptr, nullptr, fixture::Engine, &a_), 0);
    char location[SrvLocationSize] = {};
    char key[SrvKeySize] = {};
    ASSERT_EQ(SrvShare(&a_, location, key), 0);
    ASSERT_EQ(std::string(key).size(), 32u);
    // Stored by hand in the place where Connect looks first, as an earlier client would have left
    // it.
    ASSERT_EQ(frontend::SaveSharingAttachment(1, "", location, key), 0);
    fixture::Execute(&a_, "TELL 'first';");
    connection_->Connect(true);
    ASSERT_TRUE(connection_->IsConnected());
    EXPECT_EQ(Spooled().find("==> Q QUORIN;"), std::string::npos) << "attached, not started";
    // The attachment was consumed and a new one stored from this session.
    EXPECT_EQ(Stored("Sharing", "Key").size(), 32u);
    // The new key must differ from the first, which shows that the session shared the engine again
    // and did not put the old key back.
    EXPECT_NE(Stored("Sharing", "Key"), key);
    EXPECT_EQ(Run("TELL 'second';"), "second\r\n");
    // Another client is left: the disconnect needs no stop.
    connection_->Disconnect(false);
    EXPECT_FALSE(connection_->IsConnected());
    EXPECT_EQ(fixture::Execute(&a_, "TELL 'first goes on';").output, "first goes on\r\n");
    // The remaining client stops the engine itself, so that it does not outlive the test.
    fixture::Execute(&a_, "STOP;");
    SrvDisconn(&a_);
}

TEST_F(ChartSessionTest, StaleAttachmentIsDroppedAndANewEngineStarted) {
    // The key has the right length but belongs to no engine, so the attach itself has to fail.
    ASSERT_EQ(frontend::SaveSharingAttachment(1, "", "1", std::string(32, 'a')), 0);
    ConnectLocal();
    EXPECT_TRUE(driver_->boxes().empty()) << "the failed attach is not reported";
    EXPECT_NE(Spooled().find("==> Q QUORIN;"), std::string::npos);
    EXPECT_NE(Stored("Sharing", "Key"), std::string(32, 'a'));
}

TEST_F(ChartSessionTest, RemoteLoginAsksThePasswordRefusesAWrongOneThenLogsIn) {
    const std::string port = StartDaemon();
    connection_->SetIsLocal(false);
    // Without sharing, Connect neither tries an attachment nor stores one, so only the login is
    // under test.
    connection_->SetIsShared(false);
    connection_->SetHost("127.0.0.1");
    connection_->SetService(port);
    connection_->SetUser("someone");
    connection_->SetProgram(fixture::Engine);
    connection_->SetWorkDir(folder_.string());
    connection_->SetEnvVars(std::string("HOME=/tmp\0LANG=C\0\0", 19));
    // An empty stored password is what makes Connect open the dialog.
    connection_->SetPassword("");

    // Cancelled, or only blanks: no connection and no message.
    for (const char* typed : {"", "   "}) {
        // The empty text goes with Cancel and the blanks with OK. Both must count as no password,
        // so Connect returns before it contacts the host.
        driver_->OnModal(PasswordDialogName, [&](ui::Form& form) {
            EXPECT_EQ(form.Get("lblTxtUserHost").caption, "someone@127.0.0.1");
            form.Get<ui::TextBox>("txtPassword").SetText(typed);
            driver_->Click(form.Get(*typed == '\0' ? "btnCancel" : "btnOK"));
        });
        connection_->Connect(true);
        EXPECT_FALSE(connection_->IsConnected());
    }
    EXPECT_TRUE(driver_->boxes().empty());

    // Wait for the engine to listen: a refused connection is the transport's answer.
    for (int i = 0; i < 400 && !testing::PortListening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));

    // Whatever the login writes to standard error is kept to look for the password in it.
    const std::string errors_path = (folder_ / "stderr.txt").string();
    // Text still buffered is flushed first, so that it goes to the real standard error and not
    // into the file searched later.
    std::fflush(stderr);
    const int saved_stderr = ::dup(2);
    const int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    ::dup2(errors, 2);
    ::close(errors);

    driver_->OnModal(PasswordDialogName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtPassword").SetText("wrong guess");
        driver_->Click(form.Get("btnOK"));
    });
    // The refused login is reported in a box, whose text must not repeat the password that was
    // tried.
    driver_->AnswerBox(platform::AnswerOk);
    connection_->Connect(true);
    EXPECT_FALSE(connection_->IsConnected());
    ASSERT_EQ(driver_->boxes().size(), 1u);
    EXPECT_EQ(driver_->boxes()[0].text.find("wrong guess"), std::string::npos);

    driver_->OnModal(PasswordDialogName, [&](ui::Form& form) {
        // Two blanks are typed before the correct password and the login must still succeed, so
        // leading blanks do not count as part of it.
        form.Get<ui::TextBox>("txtPassword").SetText(std::string("  ") + fixture::Secret);
        driver_->Click(form.Get("btnOK"));
    });
    connection_->Connect(true);
    // Flushed again before standard error is restored, so that text written during the logins ends
    // up in the file.
    std::fflush(stderr);
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);
    ASSERT_TRUE(connection_->IsConnected());
    const std::string written = testing::ReadWhole(errors_path);
    EXPECT_EQ(written.find(fixture::Secret), std::string::npos) << written;
    EXPECT_EQ(written.find("wrong guess"), std::string::npos) << written;
    // Connect works on a local copy, so a successful login leaves the stored setting empty and the
    // next connect asks again.
    EXPECT_EQ(connection_->Password(), "") << "a typed password is not kept";
    EXPECT_EQ(Run("TELL 'remote';"), "remote\r\n");
    // Writing the settings after the login shows that the typed password does not reach the
    // profile by way of the object either.
    connection_->WriteProperties();
    const std::string profile =
        testing::ReadWhole(frontend::ResolveProfilePath(frontend::ProfileFileName));
    EXPECT_EQ(profile.find(fixture::Secret), std::string::npos);
    EXPECT_EQ(Spooled().find(fixture::Secret), std::string::npos);
}

}  // namespace
}  // namespace quorin::chart
