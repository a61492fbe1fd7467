// The hand-offs against the real engine: SUSPEND INVOKE answered by a test class registered
// under the invoke ProgID (and a box when nobody registered it), GRAPH's single and multiple
// requests drawn by a test class, TABLE's requests sent to a stand-in for the tables program or
// printed through a stand-in `lp` when it is closed, and the companion windows found, shown and
// closed by title.
#include "frontend/session/handoffs.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/session/profile_store.h"
#include "frontend/session/session_test_util.h"
#include "frontend/session/text_routines.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"
#include "platform/dde/dde.h"
#include "platform/ui/message_box.h"

// Drives the hand-offs through a connected session, mostly by engine commands, and checks what
// came out at the far end. The two test classes share one log: a test queues the answers, runs
// commands, then reads back the texts, flags and handle checks recorded per call. Programs are
// played by child processes that announce when they serve, and the printer by a script that files
// its jobs. A test names the message box it expects before the call that raises it, and registers
// a class before the request that needs it.
extern char** environ;

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;

// ---- test classes: what they were asked, and what they answer, one after the other

struct object_log {
    // Counts the factory's calls, so a test can tell a reused object from a second creation.
    int created = 0;
    std::vector<std::string> texts;
    std::vector<bool> multiple;
    std::vector<bool> handle_live;
    std::vector<std::string> answers;
    // The address of the session's handle variable, not the handle itself, so the comparison shows
    // that a token leads to that very variable.
    SrvHandle** expected_handle = nullptr;
};
// One log for the whole process, since the factories and member functions take no pointer to a
// test. It outlives each test, which is why SetUp replaces it.
object_log& Log() {
    static object_log log;
    return log;
}

// The two positions say where a class has its text and its handle token: 0 and 1 for the invoke
// object, 0 and 2 for the graph object. The text is logged uncut, with whatever follows its first
// NUL. Answers leave the queue from the front; once it is empty the reply is an empty text.
com::CallResult Answer(com::Args a, std::size_t text_at, std::size_t handle_at) {
    object_log& log = Log();
    log.texts.push_back(a[text_at].Target().text());
    const std::int32_t token = a[handle_at].Target().int_value();
    log.handle_live.push_back(com::ResolveHandle<SrvHandle*>(token) == log.expected_handle);
    std::string answer;
    if (!log.answers.empty()) {
        answer = log.answers.front();
        log.answers.erase(log.answers.begin());
    }
    return com::CallResult::Value(com::Variant::Str(answer));
}

class TestInvoke : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        static const com::MemberTable table(
            InvokeProgId, {{1,
                            "SuspendInvoke",
                            com::Method,
                            {{com::VarType::Str}, {com::VarType::I4}},
                            [](com::Dispatch&, com::Args a) { return Answer(a, 0, 1); }}});
        return table;
    }
};

class TestGraph : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        static const com::MemberTable table(
            GraphProgId, {{1,
                           "Draw",
                           com::Method,
                           {{com::VarType::Str}, {com::VarType::Bool}, {com::VarType::I4}},
                           [](com::Dispatch&, com::Args a) {
                               // The flag is logged here and the rest by Answer, one entry each
                               // per call, so the same index in the vectors of the log means the
                               // same request.
                               Log().multiple.push_back(a[1].Target().int_value() != 0);
                               return Answer(a, 0, 2);
                           }}});
        return table;
    }
};

// Passed to RegisterLocalClass as the class's factory. A request for an unregistered class never
// gets here, so a failed creation leaves the count alone.
template <typename T>
com::CallResult Make() {
    ++Log().created;
    return com::CallResult::Value(com::Variant::Object(std::make_shared<T>()));
}

// A program of the test that prints "ready" once it serves; stopped at the end.
class Peer {
  public:
    // Returns only after the child has printed its ready line, so a test may look for its window
    // or talk to it at once. The words are taken by value because argv needs writable text that
    // lives until the spawn. The first word must be a path: posix_spawn does not search PATH.
    Peer(std::vector<std::string> words) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, a child that dies early ends the pipe: poll wakes at
        // once and read gives 0, instead of the full 20 seconds passing.
        close(out[1]);
        char buf[16] = {};
        pollfd p{out[0], POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 20000), 1);
        // One byte of the zeroed buffer is held back so that the text stays NUL-terminated for the
        // comparison.
        EXPECT_GT(read(out[0], buf, sizeof buf - 1), 0);
        EXPECT_STREQ(buf, "ready\n");
        close(out[0]);
    }
    ~Peer() {
        // Zero means that Ended has already reaped the child. The test matters, as kill with pid 0
        // would signal the test's own process group.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // Whether it ended by itself within a few seconds.
    bool Ended() {
        for (int i = 0; i < 300; ++i) {
            // Pumping keeps this side of the conversations served while the peer shuts down.
            // WNOHANG makes waitpid return 0 as long as the child runs, so the loop goes on to its
            // next round.
            dde::Dde().Pump(10);
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return true;
            }
        }
        return false;
    }

  private:
    pid_t pid_ = 0;
};

class HandoffTest : public testing::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here before the session is used.
        if (HasFatalFailure()) return;
        // No class file of the user's: only the classes a test registers exist.
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        // Clear the log first, then set the handle address; the other way round the address would
        // be lost.
        Log() = object_log();
        Log().expected_handle = &session_.handle;
        ConnectLocal(session_);
    }
    void TearDown() override {
        // Registrations outlast a test, and the next one may depend on the class being absent.
        com::UnregisterLocalClass(InvokeProgId);
        com::UnregisterLocalClass(GraphProgId);
        unsetenv("QUORIN_CLASSES");
        SessionTest::TearDown();
    }
    // A stand-in `lp` first on PATH keeps each PDF it is handed.
    void InstallPrinter() {
        fs::create_directories(folder_ / "bin");
        fs::create_directories(folder_ / "jobs");
        const fs::path lp = folder_ / "bin" / "lp";
        // The loop leaves the last argument, the file to print, in `last`. The job number is the
        // count of files already kept, so the first job becomes job0.pdf and the second job1.pdf.
        std::ofstream(lp) << "#!/bin/sh\n"
                             "for a in \"$@\"; do last=\"$a\"; done\n"
                             "n=$(ls \"$LP_JOBS\" | wc -l)\n"
                             "cp \"$last\" \"$LP_JOBS/job$n.pdf\"\n";
        fs::permissions(lp, fs::perms::owner_all);
        saved_path_ = getenv("PATH");
        setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        setenv("LP_JOBS", (folder_ / "jobs").c_str(), 1);
    }
    // Needs an earlier InstallPrinter, or PATH becomes empty. Only PATH is put back; the kept jobs
    // stay for Jobs and JobText.
    void RemovePrinter() { setenv("PATH", saved_path_.c_str(), 1); }
    int Jobs() const {
        return static_cast<int>(
            std::distance(fs::directory_iterator(folder_ / "jobs"), fs::directory_iterator()));
    }
    // Jobs count from 0. The text is drawn from the PDF by `pdftotext`, which must be on PATH;
    // -layout keeps the words of a table row on one line.
    std::string JobText(int job) {
        const fs::path pdf = folder_ / "jobs" / ("job" + std::to_string(job) + ".pdf");
        const fs::path text = folder_ / "job.txt";
        const std::string command =
            "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadWhole(text.string());
    }
    // The frequency and period come before the series: 1995Q1 to 1995Q4 is four quarters, one for
    // each of the four values given.
    void PrepareTables() {
        fs::copy(QUORIN_TABLE_FILES, folder_, fs::copy_options::recursive);
        Run("SET FREQ QUARTERLY;");
        Run("SET PERIOD 1995Q1 1995Q4;");
        Run("SERIES SALES = 1234.5, 2000, 2500.25, -300;");
        Run("SERIES COSTS = 1000, 1100, 1200, 1300;");
    }
    std::string saved_path_;
};

// The first answer resumes quietly and leaves mode 0; the second is run as a command whose error
// text has to show up in the output of the suspended one.
TEST_F(HandoffTest, InvokeRequestsGoToOneObjectWhoseAnswerResumesTheEngine) {
    com::RegisterLocalClass(InvokeProgId, Make<TestInvoke>);
    Log().answers = {"Resume Silent;", "Resume Error 'the object failed';"};
    const std::string first = Run("SUSPEND INVOKE 'Test.Object first request';");
    EXPECT_EQ(last_mode_, 0) << first;
    const std::string second = Run("SUSPEND INVOKE 'Test.Object again';");
    EXPECT_NE(second.find("the object failed"), std::string::npos) << second;
    EXPECT_EQ(Log().created, 1) << "the second request reuses the object";
    ASSERT_EQ(Log().texts.size(), 2u);
    EXPECT_EQ(CutAtNul(Log().texts[0]), "Test.Object first request");
    EXPECT_EQ(CutAtNul(Log().texts[1]), "Test.Object again");
    EXPECT_EQ(Log().handle_live, (std::vector<bool>{true, true}))
        << "the object is given the session's handle variable";
    EXPECT_EQ(Run("TELL 'still here';"), "still here\r\n");
    EXPECT_TRUE(driver_->boxes().empty());
}

// The failed request must neither stall the engine nor keep a broken object, so that registering
// the class later is enough to make the next request work.
TEST_F(HandoffTest, AnUnregisteredInvokeObjectGetsTheBoxAndTheEngineGoesOn) {
    driver_->AnswerBox(platform::AnswerOk, "Cannot invoke objects, check registration.");
    Run("SUSPEND INVOKE 'Test.Object hello';");
    EXPECT_FALSE(session_.invoke_object) << "a failed creation leaves nothing to reuse";
    EXPECT_EQ(Run("TELL 'goes on';"), "goes on\r\n");
    // Once registered, the next request creates it.
    com::RegisterLocalClass(InvokeProgId, Make<TestInvoke>);
    Log().answers = {"Resume Silent;"};
    Run("SUSPEND INVOKE 'Test.Object later';");
    EXPECT_EQ(Log().created, 1);
}

TEST_F(HandoffTest, GraphRequestsAreDrawnWithTheMultipleFlagOfTheirMode) {
    com::RegisterLocalClass(GraphProgId, Make<TestGraph>);
    // One answer per GRAPH: the first two leave the output empty, while the third, plain text,
    // must come back as an error message.
    Log().answers = {";drawn", "RESUME SILENT;", "The panel is wrong"};
    EXPECT_EQ(Run("GRAPH X;"), "");
    EXPECT_EQ(last_mode_, 0);
    EXPECT_EQ(Run("GRAPH <MULTIPLE> USING PANEL.GRA X, Y;"), "");
    const std::string refused = Run("GRAPH Z;");
    EXPECT_NE(refused.find("The panel is wrong"), std::string::npos) << refused;
    EXPECT_EQ(Log().created, 1);
    // Only the second command says <MULTIPLE>, hence false, true, false.
    EXPECT_EQ(Log().multiple, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(Log().texts.size(), 3u);
    EXPECT_NE(CutAtNul(Log().texts[1]).find("USING PANEL.GRA"), std::string::npos)
        << CutAtNul(Log().texts[1]);
    EXPECT_GE(Log().texts[0].size(), std::size_t{ReplyAreaSize})
        << "the whole reply area goes to the object";
    EXPECT_EQ(Log().handle_live, (std::vector<bool>{true, true, true}));

    // Without the class: one box, and the engine's command goes on.
    com::UnregisterLocalClass(GraphProgId);
    // The session holds on to the object it created, so unregistering the class alone would not
    // force a new creation.
    session_.graph_object.reset();
    driver_->AnswerBox(platform::AnswerOk, "Cannot execute command line graph");
    Run("GRAPH X;");
    EXPECT_EQ(Run("TELL 'after';"), "after\r\n");
}

// With no tables program running, the table goes to the printer instead, and the user is told so
// in the output rather than in a box.
TEST_F(HandoffTest, TablesClosedPrintsTheTableAndAnswersNoToTheQuestion) {
    PrepareTables();
    InstallPrinter();
    const std::string out = Run("TABLE USING old PRITYPE=0;");
    RemovePrinter();
    EXPECT_NE(host_.output.find("Start Tables for formatted printing and Excel transfer"),
              std::string::npos)
        << host_.output;
    ASSERT_EQ(Jobs(), 1) << out;
    const std::string printed = JobText(0);
    // 1,234.5 is the first SALES value, 1234.5, as the table formats it.
    for (const char* line : {"Sales table", "Sales", "1,234.5", "Margin", "Footer"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    EXPECT_TRUE(driver_->boxes().empty());
}

TEST_F(HandoffTest, TablesRunningReceivesEachRequestWithItsArguments) {
    PrepareTables();
    const fs::path log = folder_ / "tables.log";
    Peer tables({QUORIN_TABLES_STAND_IN, log.string()});
    EXPECT_TRUE(IsTablesRunning());
    Run("TABLE USING old PRITYPE=0;");
    Run("SET TABLE PATH 'tabs';");
    Run("TABLE USING new PRITYPE=0;");
    Run("TABLE USING new PRITYPE=5 WORKBOOK=book COLNAME=AB;");
    Run("TABLE USING new PRITYPE=6;");
    const std::string said = ReadWhole(log.string());
    // Each request is logged as its code, a comma and the argument; for 101 that is two file names
    // parted by a TAB. The searches do not check the order of the lines.
    for (const char* line : {"execute 101,old.PRI\told.TAB\n", "execute 102,", "execute 105,",
                             "execute 106,", "activate\n", "show 2\n"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_EQ(host_.output.find("Start Tables"), std::string::npos) << host_.output;
    // The hand-over file was written because the question was answered.
    EXPECT_TRUE(fs::exists(folder_ / "tabs" / "new.PRI"));

    // The close request goes out first, then Ended pumps until the child is gone; only after that
    // can the title be expected to have vanished.
    CloseToolPrograms();
    EXPECT_TRUE(tables.Ended());
    EXPECT_FALSE(IsTablesRunning());
    // Without the program, 105 and 106 still try the link and note why it failed.
    host_.output.clear();
    EXPECT_FALSE(SendTablesRequest(session_, "105", "x"));
    EXPECT_NE(host_.output.find("Unexpected Tables error\r\n    "), std::string::npos)
        << host_.output;
}

TEST_F(HandoffTest, PrintingCopiesTheFileBackFromAnEngineElsewhere) {
    InstallPrinter();
    std::ofstream(folder_ / "report.pri") << "first line\r\nsecond line\r\n";
    // An engine of another kind: the file comes over as text into the scratch folder.
    session_.server_type = 1;
    // Only report.pri, the field before the TAB, is printed.
    PrintTablesFile(session_, "report.pri\treport.TAB");
    EXPECT_FALSE(fs::exists(folder_ / "report.pri")) << "the engine's copy is erased";
    ASSERT_EQ(Jobs(), 1);
    const std::string printed = JobText(0);
    EXPECT_NE(printed.find("first line"), std::string::npos) << printed;
    EXPECT_NE(printed.find("second line"), std::string::npos) << printed;

    driver_->AnswerBox(platform::AnswerOk, "Cannot find missing.pri");
    // Without a TAB the whole argument is the file name. The job count stays at 1, so nothing was
    // printed for the missing file.
    PrintTablesFile(session_, "missing.pri");
    EXPECT_EQ(Jobs(), 1);

    // This kind of engine: the named file directly; a failure is reported.
    session_.server_type = 8;
    driver_->AnswerBox(platform::AnswerOk, "Print failed for missing.pri.");
    PrintTablesFile(session_, "missing.pri\tx.TAB");
    EXPECT_EQ(driver_->boxes().back().title, "Print Error");
    RemovePrinter();
}

TEST_F(HandoffTest, CompanionWindowsAreFoundShownAndClosedButNotForAnAttachedSession) {
    Peer peer({QUORIN_DDE_PEER, "server", "PeerTables"});
    // Part of a title in another case is enough: "quorin tab" finds "QUORIN Tables". A text of
    // blanks finds nothing, although titles contain blanks.
    EXPECT_TRUE(FindWindowByTitle("quorin tab"));
    EXPECT_FALSE(FindWindowByTitle("   "));
    EXPECT_FALSE(FindWindowByTitle("QUORIN Graph"));
    EXPECT_TRUE(ShowWindowByTitle("QUORIN Tables"));
    EXPECT_TRUE(StartTablesProgram(session_)) << "a running program is shown, not started";

    // An attached session leaves the programs open when it goes.
    session_.attachment_result = 0;
    DisconnectServer(session_, session_.stop_command);
    EXPECT_TRUE(FindWindowByTitle("QUORIN Tables"));
    session_.attachment_result = 1;
    CloseToolPrograms();
    EXPECT_TRUE(peer.Ended());
    EXPECT_FALSE(FindWindowByTitle("QUORIN Tables"));
}

// A null `stored` leaves the key unwritten and tests the default. Known program names become
// target names, which can be more than a dropped extension: SimDrv32.EXE gives SimDrive. A stored
// bquor32.exe is translated too, while a foreign path with a blank in it comes back unchanged.
TEST_F(HandoffTest, CompanionProgramsStartFromTheirProfilePathOrOurTargetNames) {
    struct path_case {
        const char* key;
        const char* default_path;
        const char* stored;
        const char* path;
    };
    const path_case cases[] = {
        {"Graph", "CHARTAPP.EXE", nullptr, "CHARTAPP"},
        {"Editor", "WQEDIT32.EXE", nullptr, "WQEdit"},
        {"ModelDriver", "SimDrv32.EXE", nullptr, "SimDrive"},
        {"Background", "BQUOR32.EXE", "bquor32.exe", "bquor32"},
        {"Tables", "GRIDBOOK.EXE", "/opt/tables/run me", "/opt/tables/run me"},
    };
    for (const path_case& c : cases) {
        if (c.stored != nullptr) IniWriteString(ProfileFileName, "FILES", c.key, c.stored);
        EXPECT_EQ(ToolProgramPath(c.key, c.default_path), c.path) << c.key;
    }
    // A program found in any case in a folder of the path starts; a missing one is named.
    const fs::path marker = folder_ / "started";
    fs::create_directories(folder_ / "progs");
    const fs::path program = folder_ / "progs" / "ModelDriverTest";
    std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::string saved = getenv("PATH");
    setenv("PATH", ((folder_ / "progs").string() + ":" + saved).c_str(), 1);
    // The name is given in capitals although the file is ModelDriverTest, so this passes only if
    // the search ignores case.
    EXPECT_TRUE(RunProgram(session_, "MODELDRIVERTEST", ShowNormal));
    setenv("PATH", saved.c_str(), 1);
    // A true result says the program was started, not that it has finished, so the marker is
    // awaited for up to 300 times 10 ms, about 3 seconds.
    for (int i = 0; i < 300 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker));
    driver_->AnswerBox(platform::AnswerOk, "Cannot find nothing-here");
    // The box names the missing file without its folder.
    EXPECT_FALSE(RunProgram(session_, "/no/such/folder/nothing-here", ShowNormal));
}

// Needs no session; the fonts are compared whole, so a field left out of the copy would show.
TEST(PrinterFont, TakesTheOutputWindowsFont) {
    ui::Font output{"Courier", 12, true, true, true, true, 0};
    CopyOutputFontToPrinter(output);
    EXPECT_EQ(PrinterFont(), output);
}

}  // namespace
}  // namespace quorin::frontend
