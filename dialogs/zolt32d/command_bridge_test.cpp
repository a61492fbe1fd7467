// The command bridge: scripted engine replies for the reply modes (graph, invoke, tables,
// output full, unknown modes, stub failures) and the spill of output into the scratch files;
// a real engine for prompts and the "$$" client requests with the confirmations that guard
// the user's machine.
#include "dialogs/zolt32d/command_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/ui/clipboard.h"

namespace quorin::dialogs {
namespace {

using namespace testing;
using platform::AnswerNo;
using platform::AnswerOk;
using platform::AnswerYes;

// Fixture for the scripted tests: a test writes the engine's replies in order, runs a command on
// the Offline record, then checks the commands the engine was sent, the scratch files and the
// boxes shown. What the bridge leaves in the record or registers on the way is undone in TearDown.
class BridgeTest : public DialogsTest {
  protected:
    // A session record of its own (no engine): the scripted engine stands in for it.
    ConnectType& Offline() {
        // Several tests call Offline more than once, so it refills and returns the same record
        // each time; anything the bridge has stored in it, such as a graph object, carries over to
        // the next call.
        offline_.Windows = 1;
        offline_.Style = 1;
        // The scratch files take their names from this one, which is why the tests read BRIDGE.LST
        // and BRIDGE.TMP.
        std::snprintf(offline_.AppName, sizeof offline_.AppName, "BRIDGE");
        return offline_;
    }
    // Class registrations are not tied to a session, so a fake left behind would be found by a
    // later test that counts on the class being absent. The token and the graph object go before
    // the base class takes the rest down.
    void TearDown() override {
        com::UnregisterLocalClass("QuorinGraph.QuorinBatchGraph");
        com::UnregisterLocalClass("QuorinClient.Invoke");
        // A token exists only after a test has led the bridge to make one; zero means there is
        // nothing to release.
        if (offline_.HandleToken != 0) com::ReleaseHandle(offline_.HandleToken);
        offline_.Graph.reset();
        DialogsTest::TearDown();
    }
    ConnectType offline_;
};

// ---- output and reply modes, scripted

TEST_F(BridgeTest, SeventyThousandCharactersSpillIntoTheListingAndTheFirstChunkIntoTmp) {
    // Eight replies of 8000 characters in mode 6, which asks for more, and a last one of 6000 in
    // mode 0, which ends the command: 8 * 8000 + 6000 = 70,000. Each piece has its own letter, so
    // a lost or swapped piece shows up in the comparison.
    std::vector<scripted_reply> replies;
    std::string all;
    for (int i = 0; i < 9; ++i) {
        const std::string piece(i < 8 ? 8000 : 6000, static_cast<char>('a' + i));
        all += piece;
        replies.push_back({piece, "", static_cast<std::int16_t>(i < 8 ? 6 : 0)});
    }
    ScriptedEngine engine(replies);
    char reply[100] = {};
    EXPECT_EQ(DialogCmd(&Offline(), "PRINT BIG;", sizeof reply, reply, 0), 0);
    EXPECT_TRUE(engine.done());
    // The echo line stands at the head of both files, but it does not use up the area: the first
    // exchange is still offered the full 32,001.
    const std::string echo = " => PRINT BIG;\r\n";
    EXPECT_EQ(Scratch("BRIDGE.LST"), echo + all);
    // The first spill came when the area held 32,000 characters.
    EXPECT_EQ(Scratch("BRIDGE.TMP"), echo + all.substr(0, 32000));
    // Mode 6 sends an empty command; each exchange gets the room left in the area.
    ASSERT_EQ(engine.commands.size(), 9u);
    EXPECT_EQ(engine.commands[0], "PRINT BIG;");
    EXPECT_EQ(engine.commands[1], "");
    // The size counts one place for the terminator. An empty area of 32,000 gives 32,001; after
    // the first 8000 characters, 24,000 are left and the size is 24,001. The fourth reply fills
    // the area, it is spilled, and the fifth exchange gets 32,001 again.
    EXPECT_EQ(engine.output_sizes[0], 32001);
    EXPECT_EQ(engine.output_sizes[1], 24001);
    EXPECT_EQ(engine.output_sizes[4], 32001) << "the area starts again after a spill";
}

// Covers two limits of the scratch files: the listing stops growing after ten spills, and a
// command without output does not touch what the last one wrote.
TEST_F(BridgeTest, TheListingKeepsTenChunksAndAQuietCommandLeavesTheFilesAlone) {
    std::vector<scripted_reply> replies;
    // At 24,000 characters the area of the test above was not yet spilled; one character more
    // makes each reply a chunk of its own, so twelve replies are twelve chunks.
    for (int i = 0; i < 12; ++i)
        replies.push_back({std::string(24001, static_cast<char>('A' + i)), "", 6});
    replies.push_back({"", "", 0});
    {
        // The inner block ends this script before the next one is set up for the quiet command.
        ScriptedEngine engine(replies);
        EXPECT_EQ(DoMuteCmd(&Offline(), "BIG;"), 0);
    }
    const std::string listing = Scratch("BRIDGE.LST");
    // Ten chunks and the echo are kept. The letters run from 'A', so the tenth chunk is made of
    // 'J', and the two after it, 'K' and 'L', must not appear.
    EXPECT_EQ(listing.size(), std::string(" => BIG;\r\n").size() + 10 * 24001u);
    EXPECT_EQ(listing.back(), 'J');
    const std::string tmp = Scratch("BRIDGE.TMP");
    {
        // One empty reply in mode 0. Not even the echo of QUIET; may be written, so both files
        // still show the command before it.
        ScriptedEngine engine({{"", "", 0}});
        EXPECT_EQ(DoMuteCmd(&Offline(), "QUIET;"), 0);
    }
    EXPECT_EQ(Scratch("BRIDGE.LST"), listing);
    EXPECT_EQ(Scratch("BRIDGE.TMP"), tmp);
}

TEST_F(BridgeTest, UnknownModesAndStubFailuresFailButKeepTheOutput) {
    struct failure_case {
        scripted_reply last;
    };
    // Modes 3 and 2 are ones the bridge does not know. The third case has mode 0, which would end
    // the command well, so its failure can come only from the stub result 17.
    const failure_case cases[] = {{{"tail", "", 3}}, {{"tail", "", 2}}, {{"", "", 0, 17}}};
    for (const failure_case& c : cases) {
        // The mode 6 reply puts "head " in the area before the failure, which shows that output
        // gathered earlier is still written out.
        ScriptedEngine engine({{"head ", "", 6}, c.last});
        EXPECT_EQ(DoMuteCmd(&Offline(), "CMD;"), 1) << c.last.mode;
        // The reply with the stub result carries no output of its own, so only "head " is expected
        // there; the replies with unknown modes add "tail".
        EXPECT_EQ(Scratch("BRIDGE.TMP"),
                  " => CMD;\r\nhead " + std::string(c.last.result ? "" : "tail"));
    }
}

// The last argument of DialogCmd decides who deals with a mode 1 request: with 1 the caller gets
// its text in the reply buffer and the result 2, with 0 the bridge asks the user and goes on.
TEST_F(BridgeTest, ACallerRequestReturnsTwoOnlyWithTheFlag) {
    {
        ScriptedEngine engine({{"", "$PICK", 1}});
        char reply[64] = {};
        EXPECT_EQ(DialogCmd(&Offline(), "ASK;", sizeof reply, reply, 1), 2);
        EXPECT_STREQ(reply, "$PICK");
        // The script has a single reply, so the bridge must come back to the caller without
        // sending the engine anything more.
        EXPECT_TRUE(engine.done());
    }
    // Without the flag it is a prompt like any other: the box asks the user.
    ScriptedEngine engine({{"", "$PICK\\help text", 1}, {"", "", 0}});
    driver().OnModal(PromptForm, [this](ui::Form& form) {
        EXPECT_EQ(form.caption, "QUORIN Prompt");
        EXPECT_EQ(form.Get("lblPrompt").caption, "$PICK");
        driver().Type(form.Get("txtValue"), "typed answer");
        driver().Click(form.Get("btnOK"));
    });
    char reply[64] = {};
    EXPECT_EQ(DialogCmd(&Offline(), "ASK;", sizeof reply, reply, 0), 0);
    ASSERT_EQ(engine.commands.size(), 2u);
    // What the user types is sent to the engine as the next command, just as typed.
    EXPECT_EQ(engine.commands[1], "typed answer");
}

// Cancelling the box does not end the command: the engine is sent the word [CANCEL] as its answer
// and the exchange runs on to mode 0, so the result is still 0.
TEST_F(BridgeTest, ACancelledPromptAnswersCancel) {
    ScriptedEngine engine({{"", "Name?", 1}, {"", "", 0}});
    driver().OnModal(PromptForm, [this](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    EXPECT_EQ(DoMuteCmd(&Offline(), "ASK;"), 0);
    ASSERT_EQ(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[1], "[CANCEL]");
}

// A batch graph object of the tests: counts how many were made and what Draw was given.
struct graph_log {
    int created = 0;
    std::vector<std::string> requests;
    std::vector<bool> multiple;
    std::vector<std::int32_t> tokens;
};
// The member table is static and its handler captures nothing, so the calls are recorded at
// namespace scope. A test that reads the log must clear it first.
graph_log the_graph_log;

// Stands in for the graph object the bridge creates by its class name; Draw takes the request
// text, the flag for multiple graphs and the session's token.
class FakeGraph : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        static const com::MemberTable table(
            "QuorinGraph.QuorinBatchGraph",
            {{1,
              "Draw",
              com::Method,
              {{com::VarType::Str}, {com::VarType::Bool}, {com::VarType::I4}},
              [](com::Dispatch&, com::Args a) {
                  the_graph_log.requests.push_back(a[0].Target().text());
                  the_graph_log.multiple.push_back(a[1].Target().bool_value());
                  the_graph_log.tokens.push_back(a[2].Target().int_value());
                  // The returned text differs by the flag so the test can see that whatever Draw
                  // returns becomes the next command.
                  return com::CallResult::Value(
                      com::Variant::Str(a[1].Target().bool_value() ? "RESUME SILENT;" : ""));
              }}});
        return table;
    }
};

TEST_F(BridgeTest, GraphRequestsDrawOnOneObjectPerSession) {
    // Starts from an empty log, since counts and requests would otherwise add up over the tests in
    // one process.
    the_graph_log = {};
    // The factory counts its calls. Two graph requests with one creation show that the session
    // keeps its object and uses it again.
    com::RegisterLocalClass("QuorinGraph.QuorinBatchGraph", [] {
        ++the_graph_log.created;
        return com::CallResult::Value(com::Variant::Object(std::make_shared<FakeGraph>()));
    });
    // Both 4 and 257 are graph requests; they differ in the flag passed to Draw, false for 4 and
    // true for 257. The fake then returns an empty text for the first and "RESUME SILENT;" for the
    // second.
    ScriptedEngine engine({{"", "GRAPH ONE", 4}, {"", "PAGE TWO", 257}, {"", "", 0}});
    ConnectType& session = Offline();
    EXPECT_EQ(DoMuteCmd(&session, "GRAPH X;"), 0);
    EXPECT_EQ(the_graph_log.created, 1);
    EXPECT_EQ(the_graph_log.requests, (std::vector<std::string>{"GRAPH ONE", "PAGE TWO"}));
    EXPECT_EQ(the_graph_log.multiple, (std::vector<bool>{false, true}));
    ASSERT_EQ(engine.commands.size(), 3u);
    EXPECT_EQ(engine.commands[1], "");
    EXPECT_EQ(engine.commands[2], "RESUME SILENT;");
    // The 32-bit number the object gets leads to the session's handle variable.
    ASSERT_EQ(the_graph_log.tokens.size(), 2u);
    EXPECT_EQ(com::ResolveHandle<SrvHandle*>(the_graph_log.tokens[0]), &session.Handle);
}

// No graph class is registered here, so the object cannot be created. The user is told once, the
// engine gets an empty command, and the reply after it ends the command with result 0.
TEST_F(BridgeTest, AGraphObjectThatCannotBeMadeAnswersEmptyAndTheCommandGoesOn) {
    ScriptedEngine engine({{"", "GRAPH ONE", 4}, {"done", "", 0}});
    driver().AnswerBox(AnswerOk, "Graph error (automation)");
    EXPECT_EQ(DoMuteCmd(&Offline(), "GRAPH X;"), 0);
    ASSERT_EQ(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[1], "");
}

// Stands in for the dispatcher of invoke requests. It puts the request into its answer, so the
// test can tell that the text arrived whole and that the answer was sent on unchanged.
class FakeInvoke : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        static const com::MemberTable table(
            "QuorinClient.Invoke", {{1,
                                     "SuspendInvoke",
                                     com::Method,
                                     {{com::VarType::Str}, {com::VarType::I4}},
                                     [](com::Dispatch&, com::Args a) {
                                         // One chosen request fails, so a single script can cover
                                         // both a good call and a failed one.
                                         if (a[0].Target().text() == "Bad.Object X")
                                             return com::CallResult::Fail(com::hr::Fail, "no");
                                         return com::CallResult::Value(com::Variant::Str(
                                             "RESUME '" + a[0].Target().text() + "';"));
                                     }}});
        return table;
    }
};

TEST_F(BridgeTest, InvokeRequestsWithAndWithoutTheDispatcher) {
    {
        // This part must run before the class is registered: with no dispatcher to create, the
        // engine is sent a Resume Error command, and the command itself still succeeds.
        ScriptedEngine engine({{"", "Some.Object DO", 255}, {"", "", 0}});
        EXPECT_EQ(DoMuteCmd(&Offline(), "INVOKE;"), 0);
        EXPECT_EQ(engine.commands[1], "Resume Error \"Cannot find object\";");
    }
    com::RegisterLocalClass("QuorinClient.Invoke", [] {
        return com::CallResult::Value(com::Variant::Object(std::make_shared<FakeInvoke>()));
    });
    // With the dispatcher there, its answer goes to the engine. A call that fails gets "Cannot
    // invoke object", which sets it apart from the missing dispatcher above.
    ScriptedEngine engine({{"", "Some.Object DO", 255}, {"", "Bad.Object X", 255}, {"", "", 0}});
    EXPECT_EQ(DoMuteCmd(&Offline(), "INVOKE;"), 0);
    ASSERT_EQ(engine.commands.size(), 3u);
    EXPECT_EQ(engine.commands[1], "RESUME 'Some.Object DO';");
    EXPECT_EQ(engine.commands[2], "Resume Error \"Cannot invoke object\";");
}

// Modes 100, 104, 105 and 106 need no action from the client, but the engine still waits for a
// command after each one.
TEST_F(BridgeTest, TablesRequestsThatDoNothingSendEmptyCommands) {
    std::vector<scripted_reply> replies;
    for (int mode : {100, 104, 105, 106})
        replies.push_back({"", "whatever\tmore", static_cast<std::int16_t>(mode)});
    replies.push_back({"", "", 0});
    ScriptedEngine engine(replies);
    EXPECT_EQ(DoMuteCmd(&Offline(), "TABLES;"), 0);
    // The command itself and one empty command for each of the four requests make five.
    EXPECT_EQ(engine.commands, (std::vector<std::string>{"TABLES;", "", "", "", ""}));
}

// Mode 101 names a file that does not exist. The user gets a message, and the engine is answered
// all the same, so the command ends with 0.
TEST_F(BridgeTest, PrintingATableFileThatCannotBeReadSaysSo) {
    ScriptedEngine engine({{"", "missing.tbl\tTitle", 101}, {"", "", 0}});
    driver().AnswerBox(AnswerOk, "Print Table failed.");
    EXPECT_EQ(DoMuteCmd(&Offline(), "TABLES;"), 0);
}

TEST_F(BridgeTest, TablesPrintTheirFileAndSendTheirCopiesOnlyWithConsent) {
    // The default printer is a stand-in `lp` that keeps the PDF it is handed.
    fs::create_directories(folder_ / "bin");
    // The script copies the last of its arguments, the file to print, to the path in LP_KEEP. Its
    // folder is put at the front of PATH so that it is found before a real lp.
    std::ofstream(folder_ / "bin" / "lp") << "#!/bin/sh\n"
                                             "for a in \"$@\"; do last=\"$a\"; done\n"
                                             "cp \"$last\" \"$LP_KEEP\"\n";
    fs::permissions(folder_ / "bin" / "lp", fs::perms::owner_all);
    // Kept so that the search path can be put back once the commands have run.
    const std::string path = ::getenv("PATH");
    ::setenv("PATH", ((folder_ / "bin").string() + ":" + path).c_str(), 1);
    ::setenv("LP_KEEP", (folder_ / "printed.pdf").c_str(), 1);
    std::ofstream(work_ / "TABLE.TBL") << "Table 1: Output\r\n  1995  100.0\r\n";
    // This file lies beside the working folder, not in it, so sending it needs the user's consent.
    std::ofstream(folder_ / "outside.tbl") << "x";
    const std::string outside = (folder_ / "outside.tbl").string();
    {
        // Mode 102 prints the table, and mode 103 asks for a copy of a file. The outside file is
        // refused with No and the command goes on; TABLE.TBL is in the working folder and raises
        // no question, so one box in all is expected.
        ScriptedEngine engine({{"", "TABLE.TBL\tTitle", 102},
                               {"", outside, 103},
                               {"", "TABLE.TBL", 103},
                               {"", "", 0}});
        driver().AnswerBox(AnswerNo, outside);
        EXPECT_EQ(DoMuteCmd(&Offline(), "TABLES;"), 0);
        EXPECT_TRUE(engine.done());
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(driver().boxes().size(), 1u) << "a file in the working folder is sent unasked";
    const std::string text_file = (folder_ / "printed.txt").string();
    // The kept PDF is turned back into text, which checks what was really printed; this needs
    // pdftotext on the machine.
    ASSERT_EQ(std::system(("pdftotext -layout '" + (folder_ / "printed.pdf").string() + "' '" +
                           text_file + "'")
                              .c_str()),
              0);
    const std::string text = ReadAll(text_file);
    EXPECT_NE(text.find("Table 1: Output"), std::string::npos) << text;
    // The file has two blanks between the columns; the text taken from the PDF is searched for
    // with one.
    EXPECT_NE(text.find("1995 100.0"), std::string::npos) << text;
}

// One list holds commands and answers alike. "yes" is not run as a command of its own: the prompt
// of the second reply takes it, because it is the next entry when the engine asks.
TEST_F(BridgeTest, RunCommandListEchoesCommandsAnswersAndOutput) {
    ScriptedEngine engine({{"line one\r\nhalf", "", 6},
                           {" line\n", "Answer?", 1},
                           {"after\n", "", 0},
                           {"second\x01\n", "", 0}});
    ui::Form& form = ui::App().NewForm("frmList");
    auto& box = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtOut");
    box.multi_line = true;
    // Old text in the box is replaced, not added to; the expected text below starts with the first
    // echo.
    box.SetText("old");
    EXPECT_EQ(RunCommandList(Offline(), {"FIRST;", "yes", "SECOND;"}, box), 1);
    // "half" has no line end, so it is joined with " line" from the next reply. The answer is
    // shown indented by four blanks, an empty line parts the two commands, and the control
    // character after "second" is dropped.
    EXPECT_EQ(box.text(),
              " => FIRST;\r\nline one\r\nhalf line\r\n    yes\r\nafter\r\n\r\n => SECOND;\r\n"
              "second\r\n");
    EXPECT_EQ(engine.commands, (std::vector<std::string>{"FIRST;", "", "yes", "SECOND;"}));
    // Mode 2 is unknown and makes the list fail with 0. The only reply is used up there, so the
    // empty list after it must return 0 without an exchange.
    ScriptedEngine failing({{"x", "", 2}});
    EXPECT_EQ(RunCommandList(Offline(), {"BAD;"}, box), 0);
    EXPECT_EQ(RunCommandList(Offline(), {}, box), 0);
}

// ---- client requests, scripted: what the bridge answers and what it asks first

TEST_F(BridgeTest, RequestsNotServedGoToThePromptBox) {
    // Keywords that are not known, requests with no keyword at all and plain text are all declined
    // with false. The answer is emptied even then, so "junk" must not survive.
    for (const char* request : {"$$LIST$A", "$$HOOK$A\\more", "$$$", "$$", "plain\\x"}) {
        std::string answer = "junk";
        EXPECT_FALSE(ServeClientRequest(Offline(), request, 255, answer)) << request;
        EXPECT_EQ(answer, "") << request;
    }
    // The same kind of request sent through a whole command: once declined, it is shown as an
    // ordinary prompt, cut at the backslash. OK with nothing typed sends an empty answer.
    ScriptedEngine engine({{"", "$$HOOK$A\\more", 1}, {"", "", 0}});
    driver().OnModal(PromptForm, [this](ui::Form& form) {
        EXPECT_EQ(form.Get("lblPrompt").caption, "$$HOOK$A");
        driver().Click(form.Get("btnOK"));
    });
    EXPECT_EQ(DoMuteCmd(&Offline(), "ASK;"), 0);
    EXPECT_EQ(engine.commands[1], "");
}

TEST_F(BridgeTest, MessageRequestsAnswerWithTheButtonPressed) {
    struct box_case {
        std::string request;
        int pressed;
        std::string answer;
        std::uint32_t buttons;
    };
    // OK answers with the whole word, the other buttons with their first letter. The lower-case
    // keywords must behave like the upper-case ones.
    const box_case cases[] = {
        {"$$OK$Saved", AnswerOk, "OK", platform::BoxOk},
        {"$$OK_CANCEL$Go?", AnswerOk, "OK", platform::BoxOkCancel},
        {"$$ok_cancel$Go?", platform::AnswerCancel, "C", platform::BoxOkCancel},
        {"$$yes_no$Sure?", AnswerYes, "Y", platform::BoxYesNo},
        {"$$YES_NO$Sure?", AnswerNo, "N", platform::BoxYesNo},
        {"$$YES_NO_CANCEL$More?", AnswerYes, "Y", platform::BoxYesNoCancel},
        {"$$YES_NO_CANCEL$More?", AnswerNo, "N", platform::BoxYesNoCancel},
        {"$$YES_NO_CANCEL$More?", platform::AnswerCancel, "C", platform::BoxYesNoCancel},
    };
    for (const box_case& c : cases) {
        driver().AnswerBox(c.pressed);
        std::string answer;
        ASSERT_TRUE(ServeClientRequest(Offline(), c.request, 255, answer)) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
        EXPECT_EQ(driver().boxes().back().title, "QUORIN");
        // The message is what follows the first "$" after the leading "$$": in "$$OK$Saved" the
        // search from position 2 finds position 4, and the text from 5 on is "Saved".
        EXPECT_EQ(driver().boxes().back().text, c.request.substr(c.request.find('$', 2) + 1));
        // The low four bits of a message box style hold the set of buttons; the mask leaves out
        // the icon and other flags.
        EXPECT_EQ(driver().boxes().back().style & 0xF, c.buttons);
    }
}

// A known keyword with bad fields counts as served: the result is true with a failure answer, so
// the request never turns into a prompt for the user.
TEST_F(BridgeTest, RequestsWithMissingOrOverlongFieldsGetTheFailureAnswer) {
    // Two characters and 260 more make a path of 262, too long for the file name fields.
    const std::string long_path = "x/" + std::string(260, 'p');
    struct refusal_case {
        std::string request;
        std::string answer;
    };
    // Only EXECUTE has a failure word, "ERROR"; the others answer with an empty text. The last two
    // cases have a file extension of 15 characters and a variable name of 17, both refused.
    const refusal_case cases[] = {
        {"$$EXECUTE", "ERROR"},
        {"$$EXECUTE$" + std::string(254, 'e'), "ERROR"},
        {"$$CLIP_COPY", ""},
        {"$$CLIP_COPY$" + long_path, ""},
        {"$$CLIP_PASTE$" + long_path, ""},
        {"$$FROM_SRV$a.txt", ""},
        {"$$TO_SRV$a.txt$", ""},
        {"$$FROM_TXT$" + long_path + "$b.txt", ""},
        {"$$TO_TXT$a.txt$" + long_path, ""},
        {"$$ERASE_SRV", ""},
        {"$$GET_FILE$Title$FIFTEENCHARSXXX", ""},
        {"$$SAVE_FILE$Title$PRN$AVARIABLENAMEOF15", ""},
    };
    for (const refusal_case& c : cases) {
        std::string answer = "junk";
        EXPECT_TRUE(ServeClientRequest(Offline(), c.request, 255, answer)) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
    }
    // Fields are checked before the user is asked, so a request that cannot be carried out shows
    // no box and no file dialog.
    EXPECT_TRUE(driver().boxes().empty()) << "nothing was asked or shown";
    EXPECT_TRUE(driver().file_requests().empty());
}

TEST_F(BridgeTest, ExecuteAsksFirstUnlessTheEngineIsThisProgramsChild) {
    ConnectType& session = Offline();
    const fs::path made = work_ / "made by execute";
    // The path has blanks and stands in quotes, so it must reach the program as one argument;
    // "semi;colon" is the second.
    const std::string request = "$$EXECUTE$touch \"" + made.string() + "\" semi;colon";
    // With LocalChild at 0 the engine is not this program's own child, and the box must show the
    // exact command before anything runs.
    session.LocalChild = 0;
    driver().AnswerBox(AnswerNo, "touch \"" + made.string() + "\" semi;colon");
    std::string answer;
    ASSERT_TRUE(ServeClientRequest(session, request, 255, answer));
    EXPECT_EQ(answer, "ERROR");
    driver().AnswerBox(AnswerYes);
    ASSERT_TRUE(ServeClientRequest(session, request, 255, answer));
    EXPECT_EQ(answer, "OK");
    // For the program's own child no box appears. The program does not exist, which also shows
    // that a failed start answers "ERROR".
    session.LocalChild = 1;
    ASSERT_TRUE(ServeClientRequest(session, "$$EXECUTE$no-such-program-here", 255, answer));
    EXPECT_EQ(answer, "ERROR");
    EXPECT_EQ(driver().boxes().size(), 2u) << "a local child's request is not asked about";
    // An argument vector, never a shell: the ";" is part of a file name.
    for (int i = 0; i < 200 && !(fs::exists(made) && fs::exists(work_ / "semi;colon")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits up to 200 * 10 ms, two seconds, because the answer may arrive before
    // touch has done its work.
    EXPECT_TRUE(fs::exists(made));
    EXPECT_TRUE(fs::exists(work_ / "semi;colon"));
    EXPECT_FALSE(fs::exists(work_ / "colon"));
}

TEST_F(BridgeTest, ClipboardRequestsOutsideTheWorkingFolderAskFirst) {
    ConnectType& session = Offline();
    std::ofstream(work_ / "inside.txt") << "inside text";
    std::ofstream(folder_ / "outside.txt") << "outside text";
    std::string answer;
    // A file in the working folder is copied without a question, and the answer is the name as the
    // engine wrote it.
    ASSERT_TRUE(ServeClientRequest(session, "$$CLIP_COPY$inside.txt", 255, answer));
    EXPECT_EQ(answer, "inside.txt");
    EXPECT_EQ(ui::TheClipboard().GetText(), "inside text");
    EXPECT_TRUE(driver().boxes().empty());

    const std::string outside = (folder_ / "outside.txt").string();
    driver().AnswerBox(AnswerNo, outside);
    ASSERT_TRUE(ServeClientRequest(session, "$$CLIP_COPY$" + outside, 255, answer));
    EXPECT_EQ(answer, "");
    // After No the clipboard must still hold the earlier text.
    EXPECT_EQ(ui::TheClipboard().GetText(), "inside text");
    driver().AnswerBox(AnswerYes, outside);
    // The relative name leads out of the working folder to the same file, and the box must show
    // its full path. The decision rests on where a name leads, not on how it is spelled, yet the
    // answer repeats the name as given.
    ASSERT_TRUE(ServeClientRequest(session, "$$CLIP_COPY$../outside.txt", 255, answer));
    EXPECT_EQ(answer, "../outside.txt");
    EXPECT_EQ(ui::TheClipboard().GetText(), "outside text");

    ui::TheClipboard().SetText("pasted\nlines");
    // Writing over an outside file is asked about as well, and No leaves its contents as they
    // were.
    driver().AnswerBox(AnswerNo, "write");
    ASSERT_TRUE(ServeClientRequest(session, "$$CLIP_PASTE$" + outside, 255, answer));
    EXPECT_EQ(answer, "");
    EXPECT_EQ(ReadAll(outside), "outside text");
    ASSERT_TRUE(ServeClientRequest(session, "$$CLIP_PASTE$pasted.txt", 255, answer));
    EXPECT_EQ(answer, "pasted.txt");
    // Each line end is written as a carriage return and a line feed, and the last line gets one
    // too, though the clipboard text had none.
    EXPECT_EQ(ReadAll(work_ / "pasted.txt"), "pasted\r\nlines\r\n");
}

TEST_F(BridgeTest, TransfersOfClientFilesOutsideTheWorkingFolderAskFirst) {
    const std::string outside = (folder_ / "elsewhere.txt").string();
    std::ofstream(outside) << "mine";
    // In all four requests the first field is the client's file. FROM writes it and TO reads it,
    // so the box has to say "write" or "send" to match; the first letter of the word picks which.
    for (const char* word : {"FROM_SRV", "FROM_TXT", "TO_SRV", "TO_TXT"}) {
        driver().AnswerBox(AnswerNo, outside);
        std::string answer = "junk";
        ASSERT_TRUE(ServeClientRequest(
            Offline(), std::string("$$") + word + "$" + outside + "$ENGINE.TXT", 255, answer));
        EXPECT_EQ(answer, "") << word;
        const std::string action = driver().boxes().back().text;
        EXPECT_NE(action.find(word[0] == 'F' ? "write" : "send"), std::string::npos) << action;
    }
    // Four refusals later the file is unchanged.
    EXPECT_EQ(ReadAll(outside), "mine");
}

TEST_F(BridgeTest, AnAnswerThatDoesNotFitIsNoAnswer) {
    std::ofstream(work_ / "a-rather-long-name.txt") << "x";
    std::string answer = "junk";
    // The size of 8 is too small for this name of 22 characters. A shortened name would point to
    // another file, so the answer is empty instead.
    ASSERT_TRUE(ServeClientRequest(Offline(), "$$CLIP_COPY$a-rather-long-name.txt", 8, answer));
    EXPECT_EQ(answer, "");
    // The error word, unlike a file name, may be cut: a size of 3 leaves two characters beside the
    // terminator, so "ERROR" becomes "ER".
    ASSERT_TRUE(ServeClientRequest(Offline(), "$$EXECUTE$", 3, answer));
    EXPECT_EQ(answer, "ER");
}

}  // namespace
}  // namespace quorin::dialogs

namespace quorin::dialogs {
namespace {

using namespace testing;

// ---- a real engine: prompts and client requests sent by ACCEPT

class EngineBridgeTest : public DialogsTest {
  protected:
    // The engine is started after the base set-up, and session_ is used for the commands of these
    // tests.
    void SetUp() override {
        DialogsTest::SetUp();
        StartEngine();
    }
    // Runs a procedure whose ACCEPT sends `request` as its prompt: 0 when it ran, and the
    // answer the engine took in `answer`.
    std::int16_t Ask(const std::string& request, std::string& answer,
                     const std::string& before = "", const std::string& after = "") {
        // The request stands between single quotes in the procedure, so it must not contain one
        // itself. `before` runs ahead of ACCEPT, and `after` is printed inside the brackets right
        // behind the answer.
        const std::string define = "PROCEDURE ASKIT; " + before + "ACCEPT TYPE PHRASE X PROMPT '" +
                                   request + "'; TELL '[#X" + after + "]'; END;";
        EXPECT_EQ(DoMuteCmd(session_, define.c_str()), 0) << define;
        const std::int16_t result = DoMuteCmd(session_, "ASKIT;");
        // The file holds the output of the last command that printed something, here the TELL line
        // of ASKIT.
        const std::string out = Scratch("BQUORIN.TMP");
        // The first "[" and the last "]" are taken because an answer may have brackets of its own:
        // from "[[CANCEL]]" this leaves "[CANCEL]".
        const std::size_t open = out.find('['), close = out.rfind(']');
        answer = open != std::string::npos && close != std::string::npos && close > open
                     ? out.substr(open + 1, close - open - 1)
                     : "<no answer in " + out + ">";
        // The engine's text of a value may end in a blank.
        while (!answer.empty() && answer.back() == ' ')
            answer.pop_back();
        return result;
    }
};

TEST_F(EngineBridgeTest, EachClientRequestKeywordIsServed) {
    std::ofstream(work_ / "in.txt") << "clip text";
    std::ofstream(work_ / "gone.txt") << "x";
    // The length is given because the text has a zero byte in it; without it the string would end
    // after "b".
    std::ofstream(work_ / "src.bin", std::ios::binary) << std::string("a\nb\0c", 5);
    struct request_case {
        std::string request;
        int box;  // the answer of the box it shows; 0 for none
        std::string answer;
    };
    // The order matters: CLIP_COPY fills the clipboard from in.txt, and CLIP_PASTE then writes
    // that text to pasted.txt. The last case has an empty engine name and gets the empty failure
    // answer, while the procedure still runs to its end.
    const request_case cases[] = {
        {"$$YES_NO$Go on?", AnswerYes, "Y"},
        {"$$yes_no$Go on?", AnswerNo, "N"},
        {"$$OK$Done", AnswerOk, "OK"},
        {"$$OK_CANCEL$Sure?", platform::AnswerCancel, "C"},
        {"$$YES_NO_CANCEL$More?", AnswerNo, "N"},
        {"$$CLIP_COPY$in.txt", 0, "in.txt"},
        {"$$CLIP_PASTE$pasted.txt", 0, "pasted.txt"},
        {"$$ERASE_SRV$gone.txt", 0, "gone.txt"},
        {"$$EXECUTE$true", 0, "OK"},
        {"$$FROM_SRV$copy.bin$src.bin", 0, "copy.bin"},
        {"$$FROM_TXT$copy.txt$src.bin", 0, "copy.txt"},
        {"$$TO_SRV$src.bin$up.bin", 0, "up.bin"},
        {"$$TO_TXT$src.bin$up.txt", 0, "up.txt"},
        {"$$TO_SRV$src.bin$", 0, ""},
    };
    for (const request_case& c : cases) {
        if (c.box != 0) driver().AnswerBox(c.box);
        std::string answer;
        ASSERT_EQ(Ask(c.request, answer), 0) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
    }
    EXPECT_EQ(ui::TheClipboard().GetText(), "clip text");
    EXPECT_EQ(ReadAll(work_ / "pasted.txt"), "clip text\r\n");
    EXPECT_FALSE(fs::exists(work_ / "gone.txt"));
    // Both names of a transfer lie in the working folder here. The copies must match byte for
    // byte, zero byte and bare line feed included, for the TXT requests as well.
    for (const char* copy : {"copy.bin", "copy.txt", "up.bin", "up.txt"})
        EXPECT_EQ(ReadAll(work_ / copy), std::string("a\nb\0c", 5)) << copy;
}

TEST_F(EngineBridgeTest, AChosenFileIsAnsweredAndItsPartsAssigned) {
    std::ofstream(work_ / "X.PRN") << "x";
    driver().AnswerFile((work_ / "X.PRN").string());
    std::string answer;
    // The procedure's variables F and D take the chosen name and folder while it waits.
    ASSERT_EQ(Ask("$$GET_FILE$Open data$PRN$F$D", answer,
                  "ASSIGN F LITERAL 'none'; ASSIGN D LITERAL 'none'; ", "{#F}{#D}"),
              0);
    // F takes the bare file name and D the folder with its closing slash. Both start as 'none', so
    // an assignment that did not happen would show as {none}.
    EXPECT_EQ(answer, (work_ / "X.PRN").string() + "{X.PRN}{" + work_.string() + "/}");
    ASSERT_EQ(driver().file_requests().size(), 1u);
    EXPECT_EQ(driver().file_requests()[0].title, "Open data");
    // The extension field alone builds the filter, and a choice for all files is added behind it.
    EXPECT_EQ(driver().file_requests()[0].filter, "PRN Files|*.PRN|All Files|*.*");
    // A cancelled dialog answers with an empty text. This request also leaves out the two variable
    // names, which are optional.
    driver().CancelFileDialog();
    ASSERT_EQ(Ask("$$SAVE_FILE$Save data$PRN", answer), 0);
    EXPECT_EQ(answer, "");
}

TEST_F(EngineBridgeTest, RequestsNotServedAndPlainPromptsGoToTheBox) {
    struct prompt_case {
        std::string request;
        std::string shown;
        bool cancel;
        std::string answer;
    };
    const prompt_case cases[] = {
        {"$$LIST$A\\\\more", "$$LIST$A", false, "typed"},
        {"$$HOOK$A", "$$HOOK$A", false, "typed"},
        {"Your name?", "Your name?", true, "[CANCEL]"},
    };
    for (const prompt_case& c : cases) {
        std::string shown;
        // The handler runs while Ask waits for the engine, so `shown` is filled in by the time Ask
        // returns.
        driver().OnModal(PromptForm, [&](ui::Form& form) {
            shown = form.Get("lblPrompt").caption;
            if (c.cancel) {
                driver().Click(form.Get("btnCancel"));
            } else {
                driver().Type(form.Get("txtValue"), "typed");
                driver().Click(form.Get("btnOK"));
            }
        });
        std::string answer;
        ASSERT_EQ(Ask(c.request, answer), 0) << c.request;
        // The first request is shown only up to its backslashes; the others appear whole.
        EXPECT_EQ(shown, c.shown) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
    }
}

}  // namespace
}  // namespace quorin::dialogs
