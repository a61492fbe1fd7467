// The invoke dispatcher, created by ProgID from a registry of the test's own (libzolt32e.so and
// the test objects' library): how a request text splits, the answers to failures, and whole
// procedures on the real engine that suspend with INVOKE, nested, prompting and failing.
#include "invoke/invoke_dispatcher.h"

#include <gtest/gtest.h>

#include <iostream>

#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "frontend/dialogs/common/object_selector.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "invoke/client_commands.h"
#include "invoke/engine_queries.h"
#include "invoke/exp_table.h"
#include "invoke/object_index.h"
#include "invoke/shared_routines.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace quorin::invoke {
namespace {

namespace fs = std::filesystem;

TEST(SplitInvokeCommand, TheProgIdEndsAtTheFirstBlankAndTheRequestKeepsTheRest) {
    struct Case {
        std::string text;
        const char* prog_id;
        const char* request;
    };
    const std::vector<Case> cases = {
        {"QuorinClient.Quorin", "QuorinClient.Quorin", ""},
        {"QuorinClient.Quorin   Command=X", "QuorinClient.Quorin", "  Command=X"},
        {"  A.B req one  ", "A.B", "req one"},
        {std::string("A.B req\0tail", 12), "A.B", "req"},
        {std::string("\0A.B req", 8), "", ""},
        {"   ", "", ""},
    };
    for (const auto& c : cases) {
        const InvokeParts parts = SplitInvokeCommand(c.text);
        EXPECT_EQ(parts.prog_id, c.prog_id) << c.text;
        EXPECT_EQ(parts.request, c.request) << c.text;
    }
}

// The test's registry, scratch folder and configuration folder; an engine when asked.
class InvokeTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_ZOLT32E, false, &error), 0) << error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_INVOKE_TEST_SERVER, false, &error), 0) << error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_PROFKEEP, false, &error), 0) << error;
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    void TearDown() override {
        if (token_ != 0) com::ReleaseHandle(token_);
        fixture::SrvLinkTest::TearDown();
        unsetenv("QUORIN_CLASSES");
    }

    com::DispatchPtr Dispatcher() {
        com::CallResult created = com::CreateObject(kInvokeProgId);
        EXPECT_TRUE(created.ok()) << created.description;
        return created.ok() ? created.value.object() : nullptr;
    }

    std::string Ask(const std::string& text, std::int32_t token = 0) {
        com::DispatchPtr invoker = Dispatcher();
        if (!invoker) return "(no dispatcher)";
        const com::CallResult answer =
            invoker->Call("SuspendInvoke", {com::Variant::Str(text), com::Variant::I4(token)});
        EXPECT_TRUE(answer.ok()) << answer.description;
        return answer.ok() ? answer.value.text() : "(failed)";
    }

    // A client's execute loop: each reply of mode 255 goes to the dispatcher and its answer
    // is sent as the next command. The output of every exchange, in order.
    std::string Run(const std::string& command) {
        std::string output;
        std::string send = command;
        for (int turns = 0; turns < 20; ++turns) {
            const fixture::execute_result r = fixture::Execute(&a_, send.c_str());
            EXPECT_EQ(r.result, 0);
            output += r.output;
            if (r.mode == 1) {
                // The user of this client answers the error-action prompt of a failed
                // procedure with ABORT.
                prompts_.push_back(r.request);
                send = "ABORT";
                continue;
            }
            if (r.mode != 255) return output;
            send = Ask(r.request, token_);
        }
        ADD_FAILURE() << "the engine kept asking";
        return output;
    }

    void StartEngine() {
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        token_ = com::HandleOf<SrvHandle*>(&a_);
    }

    std::string Log(const char* name) {
        std::ifstream in(frontend::TempFilePath(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ui::UiDriver driver_;
    std::int32_t token_ = 0;
    std::vector<std::string> prompts_;
};

TEST_F(InvokeTest, FailuresAreAnswersAndTheLastLogsStayUntilAnObjectIsMade) {
    std::ofstream(frontend::TempFilePath(kCommandLog)) << " earlier\n";
    EXPECT_EQ(Ask("QuorinTest.Unregistered x"), kCannotInvokeAnswer);
    EXPECT_EQ(Ask("   "), kNoObjectAnswer);
    EXPECT_EQ(Ask(std::string("\0QuorinTest.Plain x", 19)), kNoObjectAnswer);
    EXPECT_EQ(Ask(std::string("Quorin\0Test.Plain x", 19)), kCannotInvokeAnswer);
    EXPECT_EQ(Ask("QuorinTest.Plain " + std::string(kReplyRoom, 'x')), kCannotInvokeAnswer);
    EXPECT_EQ(Log(kCommandLog), " earlier\n");
    EXPECT_EQ(Ask("QuorinTest.Mute x"), kCannotInvokeAnswer);
    EXPECT_EQ(Ask("QuorinTest.Echo fail"), kCannotInvokeAnswer);
    // An object was made: the logs of the previous invocation are gone.
    EXPECT_FALSE(fs::exists(frontend::TempFilePath(kCommandLog)));
    // An object without Hsrv still runs; the request keeps its leading blanks.
    EXPECT_EQ(Ask("QuorinTest.Plain   two blanks"), "Resume Message '[  two blanks]';");
    EXPECT_EQ(Ask(std::string("QuorinTest.Plain req\0ignored", 28)), "Resume Message '[req]';");
    EXPECT_EQ(Ask("QuorinTest.Echo empty"), "");
    // Without a session the object's queries give their failure values.
    EXPECT_EQ(Ask("QuorinTest.Echo periods"), "Resume Message 'periods 0';");
}

TEST_F(InvokeTest, AProcedureSuspendedWithInvokeGoesOnWithTheObjectsAnswer) {
    StartEngine();
    Run("PROCEDURE GREET; SUSPEND INVOKE 'QuorinTest.Echo say hello'; TELL 'after'; END;");
    const std::string output = Run("GREET;");
    const std::size_t hello = output.find("hello");
    const std::size_t after = output.find("after");
    ASSERT_NE(hello, std::string::npos) << output;
    ASSERT_NE(after, std::string::npos) << output;
    EXPECT_LT(hello, after);
    // The object asks the engine while the procedure waits for it.
    Run("SET PERIOD 1990 2001;");
    Run("PROCEDURE COUNTP; SUSPEND INVOKE 'QuorinTest.Echo periods'; END;");
    const std::string counted = Run("COUNTP;");
    EXPECT_NE(counted.find("periods 12"), std::string::npos) << counted;
    // An unknown object: the procedure is resumed with the error, the engine takes the next
    // command.
    Run("PROCEDURE LOST; SUSPEND INVOKE 'QuorinTest.Nowhere x'; TELL 'resumed'; END;");
    const std::string lost = Run("LOST;");
    EXPECT_NE(lost.find("Cannot invoke object"), std::string::npos) << lost;
    EXPECT_EQ(lost.find("resumed"), std::string::npos) << lost;
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_NE(prompts_[0].find("abort"), std::string::npos) << prompts_[0];
    const std::string next = Run("TELL 'next';");
    EXPECT_NE(next.find("next"), std::string::npos) << next;
}

TEST_F(InvokeTest, ANestedInvokeIsAnsweredBeforeTheOuterObjectAnswers) {
    StartEngine();
    Run("PROCEDURE INNER; SUSPEND INVOKE 'QuorinTest.Echo say inner answered'; TELL 'inner "
        "done'; END;");
    Run("PROCEDURE OUTER; SUSPEND INVOKE 'QuorinTest.Echo run INNER;'; TELL 'outer done'; END;");
    const std::string output = Run("OUTER;");
    EXPECT_NE(output.find("ran"), std::string::npos) << output;
    EXPECT_NE(output.find("outer done"), std::string::npos) << output;
    // The inner exchange went through the object's execute loop: it is in its output log.
    const std::string logged = Log(kOutputLog);
    EXPECT_NE(logged.find("inner answered"), std::string::npos) << logged;
    EXPECT_NE(logged.find("inner done"), std::string::npos) << logged;
    // A text whose reply is an invoke request is not logged; the answer sent after it is.
    const std::string sent = Log(kCommandLog);
    EXPECT_EQ(sent.find(" INNER;"), std::string::npos) << sent;
    EXPECT_NE(sent.find(" Resume Message 'inner answered';"), std::string::npos) << sent;
}

TEST_F(InvokeTest, APasswordTypedAtAPromptIsSentButNeverLogged) {
    StartEngine();
    Run("PROCEDURE PWNAME; ACCEPT TYPE ANY PW PROMPT 'Password please'; ACCEPT TYPE ANY NM "
        "PROMPT 'Name please'; TELL 'hi #NM'; END;");
    int prompts = 0;
    const auto answer = [&](ui::Form& form) {
        ++prompts;
        EXPECT_EQ(form.caption, "QUORIN Windows");
        const bool password = form.Get("lblPrompt").caption.find("Password") != std::string::npos;
        driver_.Type(form.Get("txtValue"), password ? "sesame42" : "Ann");
        driver_.Click(form.Get("btnOK"));
    };
    driver_.OnModal("frmInputBox", answer);
    driver_.OnModal("frmInputBox", answer);
    Run("PROCEDURE BOTH; SUSPEND INVOKE 'QuorinTest.Echo run PWNAME;'; END;");
    Run("BOTH;");
    EXPECT_EQ(prompts, 2);
    EXPECT_NE(Log(kOutputLog).find("hi Ann"), std::string::npos) << Log(kOutputLog);
    const std::string commands = Log(kCommandLog);
    EXPECT_NE(commands.find(" Ann"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("sesame42"), std::string::npos) << commands;
}

TEST_F(InvokeTest, TheLogsAreNeverWrittenThroughALinkPlantedAtTheirNames) {
    StartEngine();
    const fs::path target = folder_ / "elsewhere.txt";
    std::ofstream(target) << "untouched";
    const fs::path log = frontend::TempFilePath(kOutputLog);
    fs::remove(log);
    fs::create_symlink(target, log);
    EXPECT_TRUE(ExecuteWithReplies(token_, "TELL 'logged';", true, false));
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "untouched");
    fs::remove(log);
}

TEST_F(InvokeTest, QueriesAskTheEngineAndFailWithoutASession) {
    EXPECT_EQ(CurrentReportDecimals(0), 2);
    EXPECT_EQ(CurrentDatabankModify(0), 2);
    EXPECT_EQ(QueryPeriodCount(0), 0);
    EXPECT_FALSE(ExecuteWithReplies(0, "TELL 'x';", false, false));
    StartEngine();
    Run("SET PERIOD 1990 1995;");
    EXPECT_EQ(QueryPeriodCount(token_), 6);
    EXPECT_EQ(CurrentFrequencyLetter(token_), "A");
    const std::vector<double> stored = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(StoreSeriesValues(token_, "GDP", "Gross product", "test", stored));
    EXPECT_EQ(SeriesLabel(token_, "GDP"), "Gross product");
    std::vector<double> values;
    ASSERT_TRUE(QueryComputeValues(token_, "GDP*2", 10, values));
    EXPECT_EQ(values, (std::vector<double>{2, 4, 6, 8, 10, 12}));
    // A result of another frequency is refused even though values come back.
    EXPECT_FALSE(QueryComputeValues(token_, "CONVERT(GDP, Q)", 40, values));
    Run("LIST MYLIST A, B;");
    bool ok = false;
    EXPECT_EQ(ExpandSeriesList(token_, "gdp,#mylist", ok), "gdp,A,B");
    EXPECT_TRUE(ok);
    EXPECT_EQ(ExpandSeriesList(token_, "gdp,#nolist", ok), "#nolist");
    EXPECT_FALSE(ok);
    // An error ends the loop with false; with the message flag its output is shown.
    driver_.AnswerBox(1);
    EXPECT_FALSE(ExecuteWithReplies(token_, "SERIES = ;", false, true));
    ASSERT_EQ(driver_.boxes().size(), 1u);
    EXPECT_EQ(driver_.boxes()[0].title, "QUORIN Windows");
}

// A page the engine asks for while the dispatcher runs commands: the batch graph object, made by
// its ProgID from libplotbatch.so, draws it and resumes the engine; a page it cannot draw fails
// the command.
TEST_F(InvokeTest, APageTheEngineAsksForIsDrawnByTheBatchGraphObject) {
    std::string error;
    ASSERT_EQ(com::RegisterServerLibrary(QUORIN_PLOTBATCH, false, &error), 0) << error;
    StartEngine();
    fs::copy_file(QUORIN_GRA_FIXTURES "/page_graph.gra", "plain.gra");
    // The graph file plots against the series TIME.
    Run("SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;"
        "SERIES TIME = 1, 2, 3, 4, 5, 6;");
    const std::string page =
        "GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE page.wmf "
        "USING plain ELEMENT 'GDP' FREQUENCY A PERIOD 1980:01:01 1985:12:31;";
    EXPECT_TRUE(ExecuteWithReplies(token_, page, false, false));
    // A placeable metafile.
    std::ifstream wmf("page.wmf", std::ios::binary);
    std::string head(4, '\0');
    wmf.read(head.data(), 4);
    EXPECT_EQ(head, std::string("\xD7\xCD\xC6\x9A", 4));
    EXPECT_FALSE(ExecuteWithReplies(
        token_, "GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE bad.eps TITLE 'x';", false,
        false));
    EXPECT_FALSE(fs::exists("bad.eps"));
    // The engine is not left waiting: the next command runs as any other.
    EXPECT_TRUE(ExecuteWithReplies(token_, "TELL 'x';", false, false));
}

// The client command object on the real engine: what a procedure asks of it arrives in the
// procedure's variable exactly as typed or computed.
TEST_F(InvokeTest, ATypedTextArrivesInTheProceduresVariableWhole) {
    StartEngine();
    const std::string typed = "say \"hi\"; TELL 'INJECTED'; #x";
    driver_.OnModal("frmInputBox", [&](ui::Form& form) {
        static_cast<ui::TextBox&>(form.Get("txtValue")).SetText(typed);
        driver_.Click(form.Get("btnOK"));
    });
    Run("PROCEDURE ASKIT; SUSPEND INVOKE 'QuorinClient.Quorin Command=INPUTBOX Prompt=Say "
        "Assign=TYPED'; TELL #TYPED; END;");
    const std::string output = Run("ASKIT;");
    // The procedure told the text; nothing of it ran as a command of its own.
    std::istringstream lines(output);
    int told = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        told += line == typed ? 1 : 0;
        EXPECT_NE(line, "INJECTED") << output;
    }
    EXPECT_EQ(told, 1) << output;
    EXPECT_EQ(QueryAssign(token_, "LITERAL #TYPED"), typed);

    // Every character the engine's reader acts on, sent as a result and read back.
    const std::unique_ptr<CommandSession> session = SessionOfHsrv(token_);
    ClientCommand command{*session, token_, "", "EVERY"};
    const std::string every = "~!#^|'\";,= (x) \\ $ % & \xFC\xFD\xFE end";
    AssignResultText(command, every);
    EXPECT_EQ(QueryAssign(token_, "LITERAL #EVERY"), every);
    AssignResultNumber(command, -42);
    EXPECT_EQ(QueryAssign(token_, "#EVERY"), "-42");
}

// The profile reader and writer on the real engine: a value holding quotes, semicolons and
// the reader's escape characters reaches the procedure's variable as the file holds it.
TEST_F(InvokeTest, AProfileValueReachesTheProceduresVariableUnchanged) {
    StartEngine();
    const std::string value = "say \"hi\"; TELL 'INJECTED'; ~#x";
    // A bare name is the user's profile file.
    std::ofstream(frontend::ResolveProfilePath("my prof.ini"))
        << "[Options]\nColor=" << value << "\n";
    // The procedure tells the variable: the value arrives quoted, whole, and nothing of it runs.
    Run("PROCEDURE READIT; SUSPEND INVOKE 'ProfKeep.Reader \"my prof.ini\" Options Color "
        "MYVAR'; TELL #MYVAR; ASSIGN <GLOBAL> GOT #MYVAR; TELL 'read'; END;");
    const std::string output = Run("READIT;");
    EXPECT_EQ(output, "say \"hi\"; TELL 'INJECTED'; #x\r\nread\r\n") << output;
    EXPECT_EQ(QueryAssign(token_, "LITERAL #GOT"), value);

    Run("PROCEDURE WRITEIT; SUSPEND INVOKE 'ProfKeep.Writer out.ini Options Size \"12 pt\"'; "
        "TELL 'written'; END;");
    EXPECT_NE(Run("WRITEIT;").find("written"), std::string::npos);
    std::string stored;
    frontend::ProfileReadString("Options", "Size", "", stored, 64, "out.ini");
    EXPECT_EQ(stored, "12 pt");
    // A request without its variable: the error answer, and the procedure does not go on.
    EXPECT_EQ(Ask("ProfKeep.Reader out.ini Options Size"),
              "RESUME ERROR 'Missing parameters on ProfKeep.Reader request';");
}

TEST(ObjectSelectorCommand, FindSendsTheMutedSearchOfEachSetUp) {
    namespace fd = frontend::dialogs;
    struct Case {
        fd::SelectorSearch search;
        std::string command;
    };
    const std::string head =
        "Delete List Work:WQUORIN.Null; Search<Mute Document No Bank No "
        "Version No Maximum 1500 Respect No Limit 1500> ";
    const std::vector<Case> cases = {
        {{"Series", "WORK", "A", "", "", "", ""}, head + " Series WORK:*.A Work:WQUORIN.Null;"},
        {{"Model", "MYBANK", "V2", "G?P*", "", "", ""},
         head + " Model MYBANK:G?P*.V2 Work:WQUORIN.Null;"},
        {{"Series", "WORK", "A", "*", "a,b,c,d,e", "", ""},
         head + "($Label >= 'a') And ($Label >= 'b') And ($Label >= 'c') And ($Label >= 'd') And "
                "($Label >= 'e') Series WORK:*.A Work:WQUORIN.Null;"},
        {{"List", "WORK", "A", "L*", "gross", "2001-02-03", "3/4/2005"},
         head + "($Label >= 'gross') And ($Date >= 2001:2:3) And ($Date <= 2005:3:4) List "
                "WORK:L*.A Work:WQUORIN.Null;"},
    };
    for (const auto& c : cases) {
        std::string criteria, mask;
        ASSERT_FALSE(fd::BuildSearchCriteria(c.search, criteria)) << c.command;
        ASSERT_FALSE(fd::CheckSelectorMask(c.search.mask, mask)) << c.command;
        EXPECT_EQ(MutedSearch(fd::BuildFindCommand(c.search, criteria, mask)), c.command);
    }
    EXPECT_EQ(SelectorKindCode("model"), 6);
    EXPECT_EQ(SelectorKindCode("All"), 30);
    EXPECT_EQ(SelectorKindCode("Graph"), 2);
    EXPECT_TRUE(IsListNull("null"));
    EXPECT_TRUE(IsListNull(""));
    EXPECT_FALSE(IsListNull("NULLS"));
}

// OBJINDEX on the real engine: the user finds series in either of two banks; the names chosen
// reach the procedure's variable; a search that finds nothing says so.
TEST_F(InvokeTest, ObjIndexHandsTheChosenObjectsToTheProcedure) {
    StartEngine();
    Run("SERIES GDP = 1, 2; SERIES GNP = 3, 4; OPEN SECOND; SERIES SECOND:CPI = 5, 6;");
    Run("PROCEDURE PICK; SUSPEND INVOKE 'QuorinClient.Quorin Command=OBJINDEX Kind=Series "
        "Assign=PICKED'; END;");
    Run("PROCEDURE PICKMODEL; SUSPEND INVOKE 'QuorinClient.Quorin Command=OBJINDEX Kind=Model "
        "Select=No Assign=PICKED'; END;");
    const auto status = [](ui::Form& form) { return form.Get("lblStatus").caption; };
    driver_.OnModal("ObjSelector", [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Object Selector");
        EXPECT_FALSE(form.Get("cmbType").enabled());
        EXPECT_TRUE(form.Get("lstObject", 1).visible) << "several objects may be chosen";
        driver_.Click(form.Get("btnFind"));
        EXPECT_EQ(status(form), "2 Objects found");
        auto& list = form.Get<ui::ListBox>("lstObject", 1);
        list.SetSelected(0, true);
        list.SetSelected(1, true);
        driver_.Click(form.Get("btnOK"));
    });
    Run("PICK;");
    EXPECT_EQ(QueryAssign(token_, "LITERAL #PICKED"), "WORK:GDP.A,WORK:GNP.A");

    driver_.OnModal("ObjSelector", [&](ui::Form& form) {
        driver_.Choose(form.Get("cmbBank"), "SECOND");
        driver_.Click(form.Get("btnFind"));
        EXPECT_EQ(status(form), "1 Objects found");
        driver_.Click(form.Get("btnOK"));
    });
    Run("PICK;");
    EXPECT_EQ(QueryAssign(token_, "LITERAL #PICKED"), "SECOND:CPI.A");

    // A model: the type is fixed, one object; none found says so and OK asks for one.
    driver_.OnModal("ObjSelector", [&](ui::Form& form) {
        EXPECT_TRUE(form.Get("lstObject", 0).visible) << "one object";
        driver_.Click(form.Get("btnFind"));
        EXPECT_EQ(status(form), "No objects found");
        driver_.Click(form.Get("btnOK"));
        EXPECT_EQ(status(form), "Select an object");
        driver_.Click(form.Get("btnCancel"));
    });
    Run("PICKMODEL;");
    EXPECT_EQ(QueryAssign(token_, "LITERAL #PICKED"), "");
}

// Every option text the export-table dialog sends is taken by the engine's SET EXPTABLE and
// read back by its settings queries; EXPTABLE opens the dialog on them.
TEST_F(InvokeTest, TheEngineTakesEveryExportTableSettingTheDialogSends) {
    StartEngine();
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    for (int format = 0; format < 5; ++format) {
        for (int align = 0; align < 3; ++align) {
            for (const bool border : {false, true}) {
                const std::string options =
                    TableOptionText(format, align, format == 4 ? "back ground.gif" : "", border);
                ASSERT_TRUE(
                    ExecuteWithReplies(token_, "Set ExpTable " + options + ";", false, false))
                    << options;
                EXPECT_EQ(QueryAssign(token_, "Current ExpTable Format"), kTableFormats[format]);
                EXPECT_EQ(upper(QueryAssign(token_, "Current ExpTable Align")),
                          upper(kTableAlignments[align]));
                EXPECT_EQ(QueryAssign(token_, "Current ExpTable Border"), border ? "YES" : "NO");
                EXPECT_EQ(frontend::UnquotePath(QueryAssign(token_, "Current ExpTable Background")),
                          format == 4 ? "back ground.gif" : "")
                    << options;
            }
        }
    }
    Run("PROCEDURE EXPORTIT; SUSPEND INVOKE 'QuorinClient.Quorin Command=EXPTABLE'; TELL "
        "'exported'; END;");
    driver_.OnModal(kExpTableForm, [&](ui::Form& form) {
        EXPECT_EQ(form.Get<ui::ComboBox>("cboFormat").list_index(), 4);
        EXPECT_EQ(form.Get<ui::ComboBox>("cboAlign").list_index(), 2);
        EXPECT_EQ(form.Get<ui::TextBox>("txtBackground").text(), "back ground.gif");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkBorder").value(), 1);
        // A table the engine cannot find: its error is shown and the dialog stays open.
        form.Get<ui::TextBox>("txtTable").SetText("nosuch.tbl");
        driver_.AnswerBox(1);
        driver_.Click(form.Get("cmdOK"));
        EXPECT_TRUE(form.visible());
        driver_.Click(form.Get("cmdCancel"));
    });
    EXPECT_NE(Run("EXPORTIT;").find("exported"), std::string::npos);
    // RUN reaches the program-start object through the registry.
    EXPECT_EQ(Ask("QuorinClient.Quorin Command=RUN", token_), "Resume Error 'Execute failed';");
}

TEST_F(InvokeTest, SeriesTextsRoundTripThroughTheEngineInEitherLocale) {
    StartEngine();
    Run("SET FREQ Q;");
    Run("SET PERIOD 90Q1 91Q4;");
    const std::vector<double> values = {1.25, 2.5, kMissingValue, -4.75, 1000.5, 6, 7, 8.125};
    ASSERT_TRUE(StoreSeriesValues(token_, "GDP", "", "", values));
    Run("PROCEDURE GETS; SUSPEND INVOKE 'QuorinClient.Quorin Command=GETSERIES Series=GDP "
        "Decimals=3 Delimit=Space Assign=GOT'; TELL #GOT; END;");
    Run("PROCEDURE PUTS; SUSPEND INVOKE 'QuorinClient.Quorin Command=PUTSERIES Series=COPY "
        "Text=\"#(LITERAL #GOT)\"'; END;");
    Run("PROCEDURE DATES; SUSPEND INVOKE 'QuorinClient.Quorin Command=GETDATES Delimit=Space "
        "Calendar=#CAL Assign=D'; TELL #D; END;");
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    for (const bool comma : {false, true}) {
        const std::locale saved =
            std::locale::global(comma ? std::locale(std::locale::classic(), new CommaDecimals)
                                      : std::locale::classic());
        const std::string got = Run("GETS;");
        EXPECT_NE(got.find(comma ? "1,250 2,500 NA -4,750 1000,500" : "1.250 2.500 NA -4.750"),
                  std::string::npos)
            << got;
        Run("PUTS;");
        EXPECT_EQ(QueryAssign(token_, "#WQUORIN"), "0");
        std::vector<double> copy;
        ASSERT_TRUE(QueryComputeValues(token_, "COPY", 8, copy));
        EXPECT_EQ(copy, values) << (comma ? "comma" : "point");
        Run("DELETE COPY;");
        std::locale::global(saved);
    }
    Run("ASSIGN <GLOBAL> CAL DIRECT NO;");
    const std::string periods = Run("DATES;");
    EXPECT_NE(periods.find("1990Q1 1990Q2 1990Q3 1990Q4 1991Q1"), std::string::npos) << periods;
    Run("ASSIGN <GLOBAL> CAL DIRECT YES;");
    const std::string dates = Run("DATES;");
    EXPECT_NE(dates.find("1/1/1990 4/1/1990 7/1/1990 10/1/1990 1/1/1991"), std::string::npos)
        << dates;
}

}  // namespace
}  // namespace quorin::invoke
