// The client command object through DoObject, on a session double that records the commands
// sent to the engine and answers the queries from a script: the word table, the results as
// ASSIGN commands, the boxes answered by the headless driver, files, series texts, program
// starts, the DDE bridge (a stand-in script) and the web fetch (a recording HTTP port).
#include "invoke/client_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/session/profile_store.h"
#include "invoke/ex_file.h"
#include "invoke/module_shell.h"
#include "invoke/series_texts.h"
#include "invoke/shared_routines.h"
#include "platform/com/variant.h"
#include "platform/dde/dde.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "portlib/http_port.h"
#include "tests/support/spawned_service.h"

// Checks the client commands without real windows, engine or printer. A request goes through Do,
// which makes a new command object, sets its Hsrv and calls DoObject; the object asks the fixture
// for a session and gets a handle that forwards to one recording double. Sent adds the rule that a
// request answers silently and sends one engine command, which the tests compare with texts built
// by TextAssign and NumberAssign. Box answers and session values must be set before the request
// runs. Outside programs are replaced by small scripts placed first on PATH, and relative names
// resolve in a temporary current folder.
extern char** environ;

namespace quorin::invoke {
namespace {

namespace fs = std::filesystem;

// The engine as the commands see it: what was executed, and scripted query answers.
struct RecordingSession : CommandSession {
    // Commands in the order they were sent; the tests clear it before a request to see that
    // request's commands alone.
    std::vector<std::string> executed;
    // The length of the current range. With 0, GETSERIES gives an empty text and PUTSERIES fails.
    std::int32_t periods = 0;
    // Q makes GETDATES write quarters such as 1990Q2; an empty letter makes it assign an empty
    // text.
    std::string letter = "Q";
    std::map<std::string, std::vector<double>> computed;  // by expression
    bool compute_fails = false;
    std::string stored_name;
    std::vector<double> stored;

    bool Execute(const std::string& command) override {
        executed.push_back(command);
        return true;
    }
    std::int32_t PeriodCount() override { return periods; }
    bool ComputeValues(const std::string& expression, std::int32_t capacity,
                       std::vector<double>& values) override {
        // An expression with no script fails just as compute_fails does, and the caller's vector
        // is then left untouched.
        const auto found = computed.find(expression);
        if (compute_fails || found == computed.end()) return false;
        values = found->second;
        // A script longer than the capacity is cut to it; a shorter one still succeeds with fewer
        // values, which lets a test hand over too few values for the range.
        if (values.size() > static_cast<std::size_t>(capacity))
            values.resize(static_cast<std::size_t>(capacity));
        return true;
    }
    bool StoreSeries(const std::string& name, const std::string&, const std::string&,
                     const std::vector<double>& values) override {
        // Label and source are dropped; name and values are kept for the test to compare, and the
        // store succeeds whatever they are.
        stored_name = name;
        stored = values;
        return true;
    }
    std::string FrequencyLetter() override { return letter; }
};

// One session double behind every object the fixture makes.
class SessionHandle : public CommandSession {
  public:
    // The command object takes ownership of the session it is given, while the double has to
    // outlive the request so that the test can read it. This handle can be destroyed freely and
    // forwards by reference, so it must not outlive the fixture's session.
    explicit SessionHandle(RecordingSession& s) : s_(s) {}
    bool Execute(const std::string& c) override { return s_.Execute(c); }
    std::int32_t PeriodCount() override { return s_.PeriodCount(); }
    bool ComputeValues(const std::string& e, std::int32_t n, std::vector<double>& v) override {
        return s_.ComputeValues(e, n, v);
    }
    bool StoreSeries(const std::string& a, const std::string& b, const std::string& c,
                     const std::vector<double>& v) override {
        return s_.StoreSeries(a, b, c, v);
    }
    std::string FrequencyLetter() override { return s_.FrequencyLetter(); }

  private:
    RecordingSession& s_;
};

// The text has to be escaped by the caller already: TextAssign("WQUORIN", "~\"") expects the
// variable to receive one double quote.
std::string TextAssign(const std::string& variable, const std::string& escaped) {
    return "ASSIGN <GLOBAL> " + variable + " String \"" + escaped + "\";";
}
// NumberAssign(10) gives ASSIGN <GLOBAL> WQUORIN DIRECT 10; with the default variable.
std::string NumberAssign(int number, const std::string& variable = "WQUORIN") {
    return "ASSIGN <GLOBAL> " + variable + " DIRECT " + std::to_string(number) + ";";
}

std::string Slurp(const fs::path& path) {
    // Read as binary so that CR LF pairs stay visible to the comparisons. A file that cannot be
    // opened reads as an empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ClientCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quorin-clientcmd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The current folder belongs to the whole process, so the old one is kept for TearDown;
        // file names without a path in the requests then land in the test's own folder.
        saved_cwd_ = fs::current_path();
        fs::current_path(folder_);
        // Settings and runtime files go below the test's folder instead of the user's own. The
        // runtime folder is then created with access for its owner alone, as the XDG rules ask.
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        // A box or form that the driver did not expect becomes a test failure, which is how a test
        // can show that no window was opened.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
        // The clipboard is shared by the tests of the process, so a text left by an earlier one is
        // removed.
        ui::TheClipboard().Clear();
    }
    void TearDown() override {
        // Leaves the folder before deleting it; otherwise the process would stand in a folder that
        // no longer exists.
        fs::current_path(saved_cwd_);
        fs::remove_all(folder_);
    }

    // DoObject of a new object with Hsrv set (0: no session).
    std::string Do(const std::string& request, std::int32_t hsrv = 7) {
        // A new object for each request, so no property set for one request can carry over to the
        // next. The session maker ignores the Hsrv and hands out the fixture's double.
        com::DispatchPtr object = MakeClientCommandObject(
            [this](std::int32_t) { return std::make_unique<SessionHandle>(session_); });
        object->Put("Hsrv", com::Variant::I4(hsrv));
        // The request is passed by reference, so this variant must live until the call has
        // returned.
        com::Variant text = com::Variant::Str(request);
        const com::CallResult answer = object->Call("DoObject", {com::Variant::Ref(text)});
        EXPECT_TRUE(answer.ok()) << answer.description;
        // A failed call gives "(failed)", which matches none of the expected answers.
        return answer.ok() ? answer.value.text() : "(failed)";
    }
    // The one command the request sent to the engine.
    std::string Sent(const std::string& request) {
        // Starts from an empty record, so exactly one command must come from this request; a
        // silent answer alone would not show that a result was assigned.
        session_.executed.clear();
        EXPECT_EQ(Do(request), kSilentAnswer) << request;
        EXPECT_EQ(session_.executed.size(), 1u) << request;
        return session_.executed.empty() ? "" : session_.executed.back();
    }

    void Write(const fs::path& path, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the content is in
        // the file before the next request reads it.
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path folder_, saved_cwd_;
    RecordingSession session_;
    ui::UiDriver driver_;
};

TEST_F(ClientCommandTest, TheWordPicksTheRowAndFailuresAnswerWithResumeError) {
    struct Case {
        std::string request;
        std::int32_t hsrv;
        std::string answer;
        std::size_t executed;
    };
    // Hsrv 0 stands for no session, and the word is then not run. With a session, an unknown or
    // absent word is named in the answer, upper-cased, and nothing is sent. The lower-case getchr
    // shows that case does not matter. EXCELEXPORT, EXCELIMPORT and RUN each answer with an error
    // of their own.
    const std::vector<Case> cases = {
        {"Command=GETCHR Code=65", 0, kNoServerAnswer, 0},
        {"Command=NOSUCH", 7, "Resume Error 'Unknown QUORIN command NOSUCH';", 0},
        {"Code=65", 7, "Resume Error 'Unknown QUORIN command ';", 0},
        {"command=getchr code=65", 7, kSilentAnswer, 1},
        // An apostrophe in the word would end the engine's quoted text early.
        {"Command=\"it's\"", 7, "Resume Error 'Unknown QUORIN command IT S';", 0},
        {"Command=EXCELEXPORT", 7, "Resume Error 'Cannot create the ExcelExport object';", 0},
        {"Command=EXCELIMPORT", 7, "Resume Error 'Cannot create the ExcelImport object';", 0},
        {"Command=RUN", 7, "Resume Error 'Cannot create the Execute File object';", 0},
    };
    for (const Case& c : cases) {
        session_.executed.clear();
        EXPECT_EQ(Do(c.request, c.hsrv), c.answer) << c.request;
        EXPECT_EQ(session_.executed.size(), c.executed) << c.request;
    }
    // Adding or removing a row of the word table means changing this count.
    EXPECT_EQ(ClientCommandWords().size(), 37u);
}

TEST_F(ClientCommandTest, GetChrAssignsOneCharacterForCodesUpTo255) {
    // Codes outside 0 to 255, a code that is no number and a missing code give an empty text. 32
    // gives a real blank, which differs from empty, and 34 is the double quote, which arrives
    // escaped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Code=65", "A"}, {"Code=256", ""}, {"Code=-1", ""},    {"Code=x", ""},
        {"", ""},         {"Code=32", " "}, {"Code=34", "~\""},
    };
    for (const auto& [code, escaped] : cases)
        EXPECT_EQ(Sent("Command=GETCHR " + code), TextAssign("WQUORIN", escaped)) << code;
    EXPECT_EQ(Sent("Command=GETCHR Code=66 Assign=LETTER"), TextAssign("LETTER", "B"));
}

TEST_F(ClientCommandTest, ATypedTextReachesTheVariableWholeWhateverItHolds) {
    // Quotes and separators would otherwise end the engine's string and run the rest as
    // commands.
    const std::string typed = "a\"b; DELETE X; #c ~d 'e' !f ^g |h";
    // The answer is registered before the request, because the request does not return until the
    // modal form is closed.
    driver_.OnModal("frmInputBox", [&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Ask");
        EXPECT_EQ(form.Get("lblPrompt").caption, "Your text");
        static_cast<ui::TextBox&>(form.Get("txtValue")).SetText(typed);
        driver_.Click(form.Get("btnOK"));
    });
    // Quote, hash, tilde, apostrophe, exclamation mark, caret and bar each get a tilde in front.
    // The semicolon stays as it is, since within the quoted text it ends nothing.
    EXPECT_EQ(Sent("Command=INPUTBOX Prompt='Your text' Title=Ask"),
              TextAssign("WQUORIN", "a~\"b; DELETE X; ~#c ~~d ~'e~' ~!f ~^g ~|h"));
    driver_.OnModal("frmInputBox", [&](ui::Form& form) {
        EXPECT_EQ(form.caption, kBoxTitle);
        driver_.Click(form.Get("btnCancel"));
    });
    // Cancel assigns an empty text and does not fall back to the default x.
    EXPECT_EQ(Sent("Command=INPUTBOX Default=x"), TextAssign("WQUORIN", ""));
}

TEST_F(ClientCommandTest, TheClipboardTextIsCutBlankedAndSetWithALineEnd) {
    // Special characters sit on both sides of the limit. Index 15999 is the last one kept and
    // becomes a blank; the quote at index 16000 falls outside the 16000 characters and must not
    // show up.
    std::string big(20000, 'x');
    big[0] = '"';
    big[1] = '\'';
    big[15999] = '#';
    big[16000] = '"';
    ui::TheClipboard().SetText(big);
    std::string want(16000, 'x');
    want[0] = want[1] = want[15999] = ' ';
    EXPECT_EQ(Sent("Command=CLIPGETTEXT"), TextAssign("WQUORIN", want));
    ui::TheClipboard().SetText("two\r\nlines\r\n");
    // The one CR LF at the end is dropped, while the one between the lines stays.
    EXPECT_EQ(Sent("Command=CLIPGETTEXT"), TextAssign("WQUORIN", "two\r\nlines"));
    ui::TheClipboard().Clear();
    EXPECT_EQ(Sent("Command=CLIPGETTEXT"), TextAssign("WQUORIN", ""));

    EXPECT_EQ(Sent("Command=CLIPSETTEXT"), NumberAssign(StatusNoText));
    EXPECT_EQ(Sent("Command=CLIPSETTEXT Text='put me'"), NumberAssign(StatusDone));
    // Setting adds the CR LF that getting removes, so a text put and fetched again comes back
    // unchanged.
    EXPECT_EQ(ui::TheClipboard().GetText(), "put me\r\n");
}

TEST_F(ClientCommandTest, ListBoxesOfferTheListsItemsAndAnswerTheChoice) {
    driver_.OnModal("frmListBox", [&](ui::Form& form) {
        auto& items = form.Get<ui::ListBox>("lstItems");
        EXPECT_EQ(form.caption, "Pick one");
        // The list splits at commas outside brackets and the blanks around an item go: 'A, B(1,2)
        // ,C' gives A, B(1,2) and C.
        ASSERT_EQ(items.list_count(), 3);
        EXPECT_EQ(items.List(0), "A");
        EXPECT_EQ(items.List(1), "B(1,2)");
        EXPECT_EQ(items.List(2), "C");
        // The first item is selected at the start, so OK without a click would have an item to
        // answer.
        EXPECT_EQ(items.list_index(), 0);
        driver_.Choose(items, 1);
        driver_.Click(form.Get("btnOK"));
    });
    EXPECT_EQ(Sent("Command=LISTBOX List='A, B(1,2) ,C' Title='Pick one'"),
              TextAssign("WQUORIN", "B(1,2)"));
    driver_.OnModal("frmListBox", [&](ui::Form& form) { driver_.Click(form.Get("btnCancel")); });
    EXPECT_EQ(Sent("Command=LISTBOX List=A,B"), TextAssign("WQUORIN", ""));
    // Closing the window and pressing Cancel end alike, in an empty text.
    driver_.OnModal("frmListBox", [&](ui::Form& form) { driver_.Close(form); });
    EXPECT_EQ(Sent("Command=LISTBOX List=A,B"), TextAssign("WQUORIN", ""));
    // An empty list shows nothing (an unexpected form would be a failure of the driver).
    EXPECT_EQ(Sent("Command=LISTBOX List="), TextAssign("WQUORIN", ""));

    driver_.OnModal("frmMultBox", [&](ui::Form& form) {
        EXPECT_EQ(form.caption, kBoxTitle);
        auto& items = form.Get<ui::ListBox>("lstItems");
        driver_.Choose(items, 3, 2);  // Ctrl: the fourth, then the second
        driver_.Choose(items, 1, 2);
        driver_.Click(form.Get("btnOK"));
    });
    // The answer follows the order of the list and not of the clicks: D was chosen before B, yet
    // the text is "B,D".
    EXPECT_EQ(Sent("Command=MULTBOX List=A,B,C,D,E"), TextAssign("WQUORIN", "B,D"));
}

TEST_F(ClientCommandTest, MessageBoxesAssignTheWordOfTheButton) {
    struct Case {
        std::string style;
        int answer;
        const char* word;
    };
    // One style can end in several words, since the word comes from the answer: 3, 4 and 5 give
    // ABORT, RETRY and IGNORE. A number that belongs to no button, here 99, gives an empty text.
    const std::vector<Case> cases = {
        {"Buttons=4", platform::AnswerYes, "YES"},
        {"Buttons=4", platform::AnswerNo, "NO"},
        {"", platform::AnswerOk, "OK"},
        {"Buttons=1", platform::AnswerCancel, "CANCEL"},
        {"Buttons=2", 3, "ABORT"},
        {"Buttons=2", 4, "RETRY"},
        {"Buttons=2", 5, "IGNORE"},
        {"Buttons=0", 99, ""},
    };
    for (const Case& c : cases) {
        // Queued before the request, because the box is answered while MSGBOX runs.
        driver_.AnswerBox(c.answer, "Go on?");
        EXPECT_EQ(Sent("Command=MSGBOX Text='Go on?' " + c.style), TextAssign("WQUORIN", c.word))
            << c.style << " " << c.answer;
    }
    ASSERT_FALSE(driver_.boxes().empty());
    // The Buttons number reaches the box unchanged as its style, and without a Title the client's
    // own title is used.
    EXPECT_EQ(driver_.boxes()[0].style, 4u);
    EXPECT_EQ(driver_.boxes()[0].title, kBoxTitle);
}

TEST_F(ClientCommandTest, FileReadTakesItsLinesAndColumnsAndRefusesBadRanges) {
    Write(folder_ / "five.txt", "line 1\r\nline 2\r\nline \"3\"\r\nline 4\r\nline 5\r\n");
    Write(folder_ / "blank.txt", "\nsecond\n");
    struct Case {
        std::string range;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"LineFrom=3 LineTo=4", "line  3 \r\nline 4"},
        {"LineFrom=0", ""},
        {"LineFrom=4 LineTo=3", ""},
        {"ColFrom=0", ""},
        {"ColFrom=5 ColTo=4", ""},
        {"LineFrom=2 LineTo=3 ColFrom=3 ColTo=5", "ne \r\nne "},
        {"LineFrom=5", "line 5"},
        {"LineFrom=9", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sent("Command=FILEREAD File=five.txt " + c.range),
                  TextAssign("WQUORIN", c.escaped))
            << c.range;
    // One empty line is told from a failure by a blank.
    EXPECT_EQ(Sent("Command=FILEREAD File=blank.txt LineTo=1"), TextAssign("WQUORIN", " "));
    EXPECT_EQ(Sent("Command=FILEREAD File=missing.txt"), TextAssign("WQUORIN", ""));

    // A long file stops once more than 15,999 characters are collected, the last line whole.
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += std::string(99, 'a' + i % 26) + "\n";
    Write(folder_ / "long.txt", lines);
    const std::string sent = Sent("Command=FILEREAD File=long.txt");
    // A row counts as 99 characters plus CR LF, 101. After 158 rows the total is 15,958, which is
    // not yet more than 15,999; row 159 brings it to 16,059 and ends the reading. So 16000 / 101 +
    // 1 = 159.
    const std::size_t rows = 16000 / 101 + 1;
    // 159 rows of 99 characters with 158 line ends between them make 16,057 characters, so a
    // file's text can run past 16,000 by part of a line.
    EXPECT_EQ(sent.size(), TextAssign("WQUORIN", "").size() + rows * 99 + (rows - 1) * 2);
}

TEST_F(ClientCommandTest, FileCommandsCopyEraseWriteAndSearch) {
    Write(folder_ / "source.txt", "data");
    Write(folder_ / "empty.txt", "");
    Write(folder_ / "target.txt", "an older and longer content");
    EXPECT_EQ(Sent("Command=FILECOPY Target=t"), NumberAssign(StatusNoSource));
    // An empty source counts as no source, the same status as leaving the parameter out.
    EXPECT_EQ(Sent("Command=FILECOPY Source=empty.txt Target=t"), NumberAssign(StatusNoSource));
    EXPECT_EQ(Sent("Command=FILECOPY Source=source.txt"), NumberAssign(StatusNoTarget));
    EXPECT_EQ(Sent("Command=FILECOPY Source=source.txt Target=target.txt"),
              NumberAssign(StatusDone));
    // The old target was longer than the new content; the comparison shows that nothing of its
    // tail is left.
    EXPECT_EQ(Slurp(folder_ / "target.txt"), "data");
    // The target's folder is not created on the way, so the copy fails.
    EXPECT_EQ(Sent("Command=FILECOPY Source=source.txt Target=nofolder/t.txt"),
              NumberAssign(StatusFailed));

    for (const char* name : {"a1.tmp", "a2.tmp", "b.tmp", "a3.txt"})
        Write(folder_ / name, "x");
    EXPECT_EQ(Sent("Command=FILEERASE"), NumberAssign(StatusNoFile));
    // The question mark stands for one character, so a1.tmp and a2.tmp go; b.tmp does not begin
    // with a, and a3.txt has another ending.
    EXPECT_EQ(Sent("Command=FILEERASE File=a?.tmp"), NumberAssign(StatusDone));
    EXPECT_FALSE(fs::exists(folder_ / "a1.tmp"));
    EXPECT_FALSE(fs::exists(folder_ / "a2.tmp"));
    EXPECT_TRUE(fs::exists(folder_ / "b.tmp"));
    EXPECT_TRUE(fs::exists(folder_ / "a3.txt"));
    // The matching files are gone by now. A pattern without a match fails with StatusFailed;
    // StatusNoFile is for a request without File.
    EXPECT_EQ(Sent("Command=FILEERASE File=a*.tmp"), NumberAssign(StatusFailed));
    EXPECT_EQ(Sent("Command=FILEERASE File=" + (folder_ / "*.tmp").string()),
              NumberAssign(StatusDone));
    EXPECT_FALSE(fs::exists(folder_ / "b.tmp"));

    EXPECT_EQ(Sent("Command=FILEWRITE Text=x"), NumberAssign(StatusNoFile));
    EXPECT_EQ(Sent("Command=FILEWRITE File=w.txt Text='one'"), NumberAssign(StatusDone));
    EXPECT_EQ(Sent("Command=FILEWRITE File=w.txt Text='two' Append=yes"), NumberAssign(StatusDone));
    // Each write ends its text with CR LF, so the appended text starts on a line of its own.
    // Append=false replaces the content, as leaving it out does.
    EXPECT_EQ(Slurp(folder_ / "w.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(Sent("Command=FILEWRITE File=w.txt Text='three' Append=false"),
              NumberAssign(StatusDone));
    EXPECT_EQ(Slurp(folder_ / "w.txt"), "three\r\n");

    // The name is looked up from the current folder and comes back with its full path; an empty
    // file is treated as not found.
    EXPECT_EQ(Sent("Command=FILESEARCH File=source.txt"),
              TextAssign("WQUORIN", (folder_ / "source.txt").string()));
    EXPECT_EQ(Sent("Command=FILESEARCH File=empty.txt"), TextAssign("WQUORIN", ""));
}

TEST_F(ClientCommandTest, FilePrintSendsTheFileToThePrinterAndReportsAFailure) {
    // A stand-in lp first on PATH keeps each document it is handed, and fails when told.
    fs::create_directories(folder_ / "bin");
    fs::create_directories(folder_ / "jobs");
    const fs::path lp = folder_ / "bin" / "lp";
    // The script takes its last argument as the document and numbers the copies by how many are
    // there already, so the first is job0.pdf. LP_EXIT sets its exit code, 0 when unset. The
    // temporary stream closes here, which matters because Linux refuses to run a file still open
    // for writing.
    std::ofstream(lp) << "#!/bin/sh\n"
                         "for a in \"$@\"; do last=\"$a\"; done\n"
                         "cp \"$last\" \"$LP_JOBS/job$(ls \"$LP_JOBS\" | wc -l).pdf\"\n"
                         "exit \"${LP_EXIT:-0}\"\n";
    fs::permissions(lp, fs::perms::owner_all);
    const std::string saved_path = std::getenv("PATH");
    // Put in front of the old PATH, not in its place, since the script itself needs cp, ls and wc.
    setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path).c_str(), 1);
    setenv("LP_JOBS", (folder_ / "jobs").c_str(), 1);
    Write(folder_ / "report.txt", "first line\r\nsecond line\r\n");
    EXPECT_EQ(Sent("Command=FILEPRINT"), NumberAssign(StatusNoFile));
    EXPECT_EQ(Sent("Command=FILEPRINT File=absent.txt"), NumberAssign(StatusNoFile));
    EXPECT_EQ(Sent("Command=FILEPRINT File=report.txt"), NumberAssign(StatusDone));
    EXPECT_TRUE(fs::exists(folder_ / "jobs" / "job0.pdf"));
    setenv("LP_EXIT", "1", 1);
    EXPECT_EQ(Sent("Command=FILEPRINT File=report.txt"), NumberAssign(StatusFailed));
    unsetenv("LP_EXIT");
    setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(ClientCommandTest, FileDialogsAssignTheNameOrNothingWhenCancelled) {
    // The chosen name is queued before the request, as the dialog is answered while FILEOPEN runs.
    driver_.AnswerFile((folder_ / "chosen.txt").string());
    Write(folder_ / "chosen.txt", "x");
    EXPECT_EQ(Sent("Command=FILEOPEN FileType=TXT"),
              TextAssign("WQUORIN", (folder_ / "chosen.txt").string()));
    ASSERT_EQ(driver_.file_requests().size(), 1u);
    EXPECT_EQ(driver_.file_requests()[0].title, "File Open");
    // FileType becomes the first filter and the one for all files always follows; without
    // FileType, as in the save below, that one stands alone.
    EXPECT_EQ(driver_.file_requests()[0].filter, "TXT Files (*.TXT)|*.TXT|All Files (*.*)|*.*");
    driver_.CancelFileDialog();
    EXPECT_EQ(Sent("Command=FILESAVE Title='Save it'"), TextAssign("WQUORIN", ""));
    EXPECT_EQ(driver_.file_requests()[1].title, "Save it");
    EXPECT_EQ(driver_.file_requests()[1].filter, "All Files (*.*)|*.*");
}

TEST_F(ClientCommandTest, SeriesValuesBecomeTextsInTheClientsFormats) {
    session_.periods = 10;
    // Ten values for ten periods. 1.0e15 stands among them as the value that is written as
    // missing; 2.5, -3.25 and 1234.5 show how halves are rounded.
    std::vector<double> values = {1, 2.5, -3.25, 1.0e15, 5, 6, 7, 8, 9, 1234.5};
    session_.computed["GDP"] = values;
    struct Case {
        std::string options;
        std::string escaped;
    };
    // Columns sets how many values go on a row: ten values by four give rows of 4, 4 and 2. A
    // negative Decimals works as 0, and Delimit=Line puts each value on its own row whatever
    // Columns says. English puts a blank before positive numbers, so with a blank as delimiter two
    // blanks appear, and it drops zero decimals.
    const std::vector<Case> cases = {
        {"Columns=4 Decimals=0",
         "1\t2\t-3\tNA\r\n5\t6\t7\t8\r\n9\t1234"},  // halves to the even digit
        {"Delimit=space Missing=-", "1.00 2.50 -3.25 - 5.00 6.00 7.00 8.00 9.00 1234.50"},
        {"Delimit=Line Decimals=-3 Columns=20",
         "1\r\n2\r\n-3\r\nNA\r\n5\r\n6\r\n7\r\n8\r\n9\r\n1234"},
        {"Format=English Decimals=1 Delimit=Space", " 1  2.5 -3.2 NA  5  6  7  8  9  1234.5"},
        {"Format=Scientific Delimit=Space Decimals=2",
         "+1.00E+00 +2.50E+00 -+3.25E+00 NA +5.00E+00 +6.00E+00 +7.00E+00 +8.00E+00 +9.00E+00 "
         "+1.23E+03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sent("Command=GETSERIES Series=GDP " + c.options),
                  TextAssign("WQUORIN", c.escaped))
            << c.options;
    // The 20 decimals asked for are more than the format gives, so the text has fewer.
    EXPECT_EQ(FormatSeriesValue(0.5, "Number", "NA", 20), "0.50000000000000");
    EXPECT_EQ(Sent("Command=GETSERIES"), TextAssign("WQUORIN", ""));
    session_.compute_fails = true;  // another frequency, or an error
    EXPECT_EQ(Sent("Command=GETSERIES Series=GDP"), TextAssign("WQUORIN", ""));
    session_.compute_fails = false;
    // Two values for ten periods: a series that does not fill the range gives an empty text and
    // not a partial one.
    session_.computed["SHORT"] = {1, 2};
    EXPECT_EQ(Sent("Command=GETSERIES Series=SHORT"), TextAssign("WQUORIN", ""));
    EXPECT_EQ(Sent("Command=GETPERIODSIZE"), NumberAssign(10));
    session_.periods = 0;
    EXPECT_EQ(Sent("Command=GETPERIODSIZE"), NumberAssign(0));
    EXPECT_EQ(Sent("Command=GETSERIES Series=GDP"), TextAssign("WQUORIN", ""));
}

TEST_F(ClientCommandTest, DatesAreThePeriodsOfTheRange) {
    session_.periods = 5;
    // Each value is the year times 100 plus the period, so 199004 is the fourth quarter of 1990
    // and 199101 the first of 1991.
    session_.computed["Calendar(0)"] = {199001, 199002, 199003, 199004, 199101};
    EXPECT_EQ(Sent("Command=GETDATES"),
              TextAssign("WQUORIN", "1990Q1\t1990Q2\t1990Q3\t1990Q4\t1991Q1"));
    // With Calendar=true a quarter is written as its first day, month before day and without
    // leading zeros: quarter 2 starts in month 3 * (2 - 1) + 1 = 4, so 199002 becomes 4/1/1990.
    EXPECT_EQ(Sent("Command=GETDATES Calendar=true Columns=2 Delimit=Space"),
              TextAssign("WQUORIN", "1/1/1990 4/1/1990\r\n7/1/1990 10/1/1990\r\n1/1/1991"));
    // The dates can still be computed, but without a frequency letter they cannot be written.
    session_.letter = "";
    EXPECT_EQ(Sent("Command=GETDATES"), TextAssign("WQUORIN", ""));
}

TEST_F(ClientCommandTest, PutSeriesReadsNumbersIntoThePeriodsOfTheRange) {
    session_.periods = 10;
    // The series name is checked before the text, and a text of blanks alone is a failure, not a
    // missing text.
    EXPECT_EQ(Sent("Command=PUTSERIES Text='1 2'"), NumberAssign(StatusNoSeries));
    EXPECT_EQ(Sent("Command=PUTSERIES Series=X"), NumberAssign(StatusNoText));
    EXPECT_EQ(Sent("Command=PUTSERIES Series=X Text='   '"), NumberAssign(StatusFailed));
    EXPECT_EQ(Sent("Command=PUTSERIES Series=X Text='1.5 NA\t2.5E+1 word 4'"),
              NumberAssign(StatusDone));
    EXPECT_EQ(session_.stored_name, "X");
    const double m = kMissingValue;
    // Each word takes one period, so NA and "word" hold their places as missing values and 4 stays
    // in the fifth. The periods after the text are filled with missing values up to the ten of the
    // range.
    const std::vector<double> want = {1.5, m, 25, m, 4, m, m, m, m, m};
    EXPECT_EQ(session_.stored, want);
    session_.periods = 0;
    EXPECT_EQ(Sent("Command=PUTSERIES Series=X Text='1'"), NumberAssign(StatusFailed));
}

// A stand-in for the DDE bridge: it answers the request file of its current folder as the
// variable BRIDGE_MODE says (ok, data, wrong item, nothing), keeps a copy of the request and
// notes the folder it ran in and that folder's mode.
class DdeCommandTest : public ClientCommandTest {
  protected:
    void SetUp() override {
        // The base fixture comes first, since it makes the folder that the script is written to.
        ClientCommandTest::SetUp();
        fs::create_directories(folder_ / "bin");
        const fs::path bridge = folder_ / "bin" / "zoltdde";
        // The script repeats the four header lines of the request in its answer file, and the mode
        // decides what follows: OK, two data lines or nothing. In mode wrong it names another
        // item, so the caller can tell the answer is not for its request. Mode none exits without
        // writing an answer file.
        std::ofstream(bridge)
            << "#!/bin/sh\n"
               "log=\"$BRIDGE_LOG\"\n"
               "pwd > \"$log/folder\"\n"
               "stat -c %a . > \"$log/mode\"\n"
               "cp ZOLTDDE.DAT \"$log/request\"\n"
               "{ IFS= read -r op; IFS= read -r t; IFS= read -r topic; IFS= read -r item; } "
               "< ZOLTDDE.DAT\n"
               "op=$(printf %s \"$op\" | tr -d '\\r'); t=$(printf %s \"$t\" | tr -d '\\r')\n"
               "topic=$(printf %s \"$topic\" | tr -d '\\r'); item=$(printf %s \"$item\" | tr -d "
               "'\\r')\n"
               "case \"$BRIDGE_MODE\" in\n"
               "  none) exit 0;;\n"
               "  wrong) item=\"other\";;\n"
               "esac\n"
               "printf '%s\\r\\n%s\\r\\n%s\\r\\n%s\\r\\n' \"$op\" \"$t\" \"$topic\" \"$item\" > "
               "ZOLTDDE.LST\n"
               "case \"$BRIDGE_MODE\" in\n"
               "  data) printf 'first \"line\"\\r\\nsecond;line\\r\\n' >> ZOLTDDE.LST;;\n"
               "  empty) ;;\n"
               "  *) printf 'OK\\r\\n' >> ZOLTDDE.LST;;\n"
               "esac\n";
        fs::permissions(bridge, fs::perms::owner_all);
        saved_path_ = std::getenv("PATH");
        setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        // The notes go to the test's folder, because the folder the bridge runs in is gone once
        // the command has finished.
        setenv("BRIDGE_LOG", folder_.c_str(), 1);
    }
    void TearDown() override {
        // Put back before the base TearDown deletes the folder that PATH points into.
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("BRIDGE_MODE");
        ClientCommandTest::TearDown();
    }
    std::string saved_path_;
};

TEST_F(DdeCommandTest, TheBridgeAnswersInAPrivateFolderOfTheRequestsOwn) {
    struct Case {
        const char* mode;
        std::string request;
        std::string sent;
        std::string request_file;
    };
    // The second line of the request file is the time-out, kept between 10 and 3000: 5 becomes 10,
    // 5000 becomes 3000, and 50 is used when none is given. A request without Text carries an
    // empty fifth line. Data from the bridge keeps its quotes, escaped, while the clipboard's are
    // turned into blanks. A failed DDEREQUEST assigns an empty text, the other two a status
    // number.
    const std::vector<Case> cases = {
        {"ok", "Command=DDEEXECUTE Topic=System Item=x Text='[Open]' Timeout=5", NumberAssign(0),
         "DDEExecute\r\n10\r\nSystem\r\nx\r\n[Open]\r\n"},
        {"ok", "Command=DDEPOKE Topic=T Item=R1C1 Text=7 Timeout=5000", NumberAssign(0),
         "DDEPoke\r\n3000\r\nT\r\nR1C1\r\n7\r\n"},
        {"ok", "Command=DDEPOKE Topic=T Item=R1C1", NumberAssign(StatusNoText), ""},
        {"wrong", "Command=DDEEXECUTE Topic=T Item=I Text=go", NumberAssign(StatusFailed),
         "DDEExecute\r\n50\r\nT\r\nI\r\ngo\r\n"},
        {"none", "Command=DDEEXECUTE Topic=T Item=I Text=go", NumberAssign(StatusFailed), ""},
        {"data", "Command=DDEREQUEST Topic=T Item=I",
         TextAssign("WQUORIN", "first ~\"line~\"\r\nsecond;line"),
         "DDERequest\r\n50\r\nT\r\nI\r\n\r\n"},
        {"empty", "Command=DDEREQUEST Topic=T Item=I", TextAssign("WQUORIN", ""), ""},
        {"wrong", "Command=DDEREQUEST Topic=T Item=I", TextAssign("WQUORIN", ""), ""},
    };
    for (const Case& c : cases) {
        setenv("BRIDGE_MODE", c.mode, 1);
        // Removed before each case, so that finding it afterwards means that the bridge ran for
        // this very request.
        fs::remove(folder_ / "folder");
        EXPECT_EQ(Sent(c.request), c.sent) << c.mode << " " << c.request;
        // An empty expectation means the request file is not compared; the copy in the test's
        // folder may then come from an earlier case.
        if (!c.request_file.empty()) {
            EXPECT_EQ(Slurp(folder_ / "request"), c.request_file) << c.request;
        }
        // DDEPOKE without Text ends before the bridge is started, so there is no folder to check.
        if (!fs::exists(folder_ / "folder")) continue;
        // The bridge ran in a folder of its own, open to this user alone, gone afterwards;
        // nothing was left in the current folder.
        std::string ran = Slurp(folder_ / "folder");
        // Drops the newline that pwd writes, which would otherwise be part of the path.
        ran.pop_back();
        EXPECT_NE(fs::path(ran), folder_);
        EXPECT_FALSE(fs::exists(ran)) << ran;
        EXPECT_EQ(Slurp(folder_ / "mode"), "700\n");
        EXPECT_FALSE(fs::exists(folder_ / "ZOLTDDE.DAT"));
    }
}

TEST_F(DdeCommandTest, WithoutTheBridgeTheCommandsFail) {
    setenv("PATH", "/usr/bin:/bin", 1);
    EXPECT_EQ(Sent("Command=DDEEXECUTE Topic=T Item=I Text=go"), NumberAssign(StatusFailed));
    EXPECT_EQ(Sent("Command=DDEREQUEST Topic=T Item=I"), TextAssign("WQUORIN", ""));
}

TEST_F(ClientCommandTest, ProgramsRunWithTheirFilesAndStatuses) {
    fs::create_directories(folder_ / "bin");
    const fs::path upper = folder_ / "bin" / "upper";
    // The script writes its input in capitals to standard output and its arguments to standard
    // error, so one output file shows whether both streams were captured.
    std::ofstream(upper) << "#!/bin/sh\ntr a-z A-Z\necho \"args:$*\" >&2\n";
    fs::permissions(upper, fs::perms::owner_all);
    Write(folder_ / "in.dat", "hello\n");
    Write(folder_ / "empty.dat", "");
    const std::string run = "File=" + upper.string();
    EXPECT_EQ(Sent("Command=SHELLFILES Input=in.dat"), NumberAssign(StatusNoFile));
    // An empty Input and an input file without content are both refused as no input, and the
    // program is not a failure of its own here.
    EXPECT_EQ(Sent("Command=SHELLFILES " + run + " Input=''"), NumberAssign(StatusNoInput));
    EXPECT_EQ(Sent("Command=SHELLFILES " + run + " Input=empty.dat"), NumberAssign(StatusNoInput));
    EXPECT_EQ(Sent("Command=SHELLFILES " + run + " Arg='-x \"two words\"' Input=in.dat"),
              NumberAssign(StatusDone));
    // Without Output the file takes the name of the result variable with .lst, here WQUORIN.lst.
    // The quoted "two words" reaches the program without its quotes.
    EXPECT_EQ(Slurp(folder_ / "WQUORIN.lst"), "HELLO\nargs:-x two words\n");

    // A link planted at the output's name is replaced, never written through; the file it
    // points to stays as it was.
    Write(folder_ / "precious.txt", "keep");
    fs::create_symlink(folder_ / "precious.txt", folder_ / "out.lst");
    EXPECT_EQ(Sent("Command=SHELLFILES " + run + " Input=in.dat Output=out.lst"),
              NumberAssign(StatusDone));
    EXPECT_EQ(Slurp(folder_ / "precious.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(folder_ / "out.lst"));
    EXPECT_EQ(Slurp(folder_ / "out.lst"), "HELLO\nargs:\n");
    // The output is left alone when the program cannot start.
    Write(folder_ / "notrun", "not a program");
    EXPECT_EQ(Sent("Command=SHELLFILES File=notrun Input=in.dat Output=out.lst"),
              NumberAssign(StatusFailed));
    EXPECT_EQ(Slurp(folder_ / "out.lst"), "HELLO\nargs:\n");

    // SHELLCOMMAND: a bare View lands in the scratch folder; a path is used as given.
    EXPECT_EQ(Sent("Command=SHELLCOMMAND"), NumberAssign(StatusNoText));
    // The semicolon shows that the text is run by a shell: both commands write to the same
    // listing.
    EXPECT_EQ(Sent("Command=SHELLCOMMAND Text='echo one; echo two'"), NumberAssign(StatusDone));
    EXPECT_EQ(Slurp(frontend::TempFilePath("Shell.lst")), "one\ntwo\n");
    EXPECT_EQ(Sent("Command=SHELLCOMMAND Text='echo here' View=" + (folder_ / "a.lst").string()),
              NumberAssign(StatusDone));
    EXPECT_EQ(Slurp(folder_ / "a.lst"), "here\n");

    EXPECT_EQ(Sent("Command=SHELLWAIT File=nothing-here"), NumberAssign(StatusNoFile));
    EXPECT_EQ(Sent("Command=SHELL File=nothing-here"), NumberAssign(StatusNoFile));
    const fs::path touch = folder_ / "bin" / "maker";
    std::ofstream(touch) << "#!/bin/sh\necho made > \"$1\"\n";
    fs::permissions(touch, fs::perms::owner_all);
    // SHELLWAIT returns after the program has ended, so the file it makes can be read at once,
    // without polling.
    EXPECT_EQ(Sent("Command=SHELLWAIT File=" + touch.string() +
                   " Arg=" + (folder_ / "made.txt").string()),
              NumberAssign(StatusDone));
    EXPECT_EQ(Slurp(folder_ / "made.txt"), "made\n");
    // SHELLEXECUTE hands the found file to the desktop's opener (a stand-in here).
    const fs::path opener = folder_ / "bin" / "xdg-open";
    // The script writes next to itself, found through its own path, so it needs no variable from
    // the test.
    std::ofstream(opener) << "#!/bin/sh\necho \"$*\" > \"$(dirname \"$0\")/opened\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    const std::string saved_path = std::getenv("PATH");
    setenv("PATH", ((folder_ / "bin").string() + ":" + saved_path).c_str(), 1);
    EXPECT_EQ(Sent("Command=SHELLEXECUTE File=absent.doc"), NumberAssign(StatusNoFile));
    EXPECT_EQ(Sent("Command=SHELLEXECUTE File=in.dat"), NumberAssign(StatusDone));
    // SHELLEXECUTE does not wait for the opener, so the test polls for up to about 5 seconds.
    for (int i = 0; i < 50 && !fs::exists(folder_ / "bin" / "opened"); ++i)
        PauseWithEvents(100);
    // The opener gets the full path although the request named the file without one.
    EXPECT_EQ(Slurp(folder_ / "bin" / "opened"), (folder_ / "in.dat").string() + "\n");
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(Sent("Command=SHELLCLOSE"), NumberAssign(StatusNoTitle));
    EXPECT_EQ(Sent("Command=SHELLCLOSE Title='No such window'"), NumberAssign(StatusFailed));
    // File alone is not enough for SHELLSTART: it needs a title to recognise the window by.
    EXPECT_EQ(Sent("Command=SHELLSTART File=" + touch.string()), NumberAssign(StatusNoTitle));
    // A program that shows no window of that title was started, and that is a failure.
    EXPECT_EQ(Sent("Command=SHELLSTART File=" + touch.string() +
                   " Arg=" + (folder_ / "started.txt").string() + " Title='No such window'"),
              NumberAssign(StatusFailed));
    EXPECT_EQ(Slurp(folder_ / "started.txt"), "made\n");

    EXPECT_EQ(WindowStyleCode("max"), 3);
    EXPECT_EQ(WindowStyleCode("Min"), 2);
    EXPECT_EQ(WindowStyleCode("Normal"), 1);
}

// The HTTP layer as GETURL sees it: what it was asked, and a page for every request.
struct FetchRecord {
    portlib::HttpSettings settings;
    portlib::HttpRequest request;
    int gets = 0;
    // 200 delivers the body, another number is returned with an empty body, and 0 makes the
    // transfer throw.
    long status = 200;
    std::string body = "<html>page</html>";
};
// The port is a plain function that gets nothing but the settings, so the exchange reaches the
// record through this pointer. It must be set before a request is fetched and stay valid until the
// port is put back.
FetchRecord* fetch_record = nullptr;

class RecordingExchange : public portlib::HttpExchange {
  public:
    explicit RecordingExchange(const portlib::HttpSettings& settings) : settings_(settings) {
        // Stored when the exchange is made, so the time-outs can be checked apart from the
        // request.
        fetch_record->settings = settings;
    }
    const portlib::HttpSettings& settings() const override { return settings_; }
    long get(const portlib::HttpRequest& request, std::string& body,
             const portlib::HttpStatusHook&) override {
        fetch_record->request = request;
        ++fetch_record->gets;
        body = fetch_record->status == 200 ? fetch_record->body : "";
        // The body has been emptied before the throw, so a failed transfer hands nothing to the
        // caller.
        if (fetch_record->status == 0) throw portlib::HttpError("refused", 111);
        return fetch_record->status;
    }
    void start(const portlib::HttpRequest&, std::string&, const portlib::HttpStatusHook&) override {
    }
    long finish() override { return 0; }

  private:
    portlib::HttpSettings settings_;
};

std::unique_ptr<portlib::HttpExchange> OpenRecording(const portlib::HttpSettings& settings) {
    return std::make_unique<RecordingExchange>(settings);
}

TEST_F(ClientCommandTest, GetUrlStoresThePageUnderTheUrlsLastPart) {
    FetchRecord record;
    fetch_record = &record;
    // The previous port is kept, since the setting is shared by the whole process and later tests
    // need the real one.
    const portlib::HttpPort previous = portlib::SetHttpPort(OpenRecording);
    Write(folder_ / "page.htm", "an older page that was much longer");
    struct Case {
        std::string request;
        int status;
        const char* file;
    };
    // The file name is what follows the last slash, query included; an address ending in a slash
    // gives Default.htm, and File= overrides both. An address without a scheme and one with ftp
    // fail.
    const std::vector<Case> cases = {
        {"Command=GETURL", StatusNoUrl, nullptr},
        {"Command=GETURL Url=http://127.0.0.1:8/dir/", StatusDone, "Default.htm"},
        {"Command=GETURL Url=https://h.example/a/page.htm Timeout=2", StatusDone, "page.htm"},
        {"Command=GETURL Url='http://h/q.asp?a=1&b=2'", StatusDone, "q.asp?a=1&b=2"},
        {"Command=GETURL Url=http://h/x File=named.txt UserName=ann Password=sesame", StatusDone,
         "named.txt"},
        {"Command=GETURL Url=nowhere", StatusFailed, nullptr},
        {"Command=GETURL Url=ftp://h/file.txt", StatusFailed, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sent(c.request), NumberAssign(c.status)) << c.request;
        if (c.file) {
            EXPECT_EQ(Slurp(folder_ / c.file), record.body) << c.request;
        }
    }
    // The two failing addresses come after this request in the table, yet its values are still
    // here: they were refused before a fetch began.
    EXPECT_EQ(record.request.user, "ann");
    EXPECT_EQ(record.request.password, "sesame");
    EXPECT_EQ(record.request.host, "h");
    EXPECT_EQ(record.request.path, "/x");
    EXPECT_FALSE(record.request.https);
    // A time-out below 10 seconds is used as 10; above 3000 as 3000.
    Sent("Command=GETURL Url=http://h/t.htm Timeout=2");
    // Time-outs are given in seconds and handed on in milliseconds: 10 * 1000 for the lower bound,
    // 3000 * 1000 for the upper one and 50 * 1000 without a Timeout.
    EXPECT_EQ(record.settings.receiveTimeoutMs, 10000);
    Sent("Command=GETURL Url=http://h/t.htm Timeout=30000");
    EXPECT_EQ(record.settings.receiveTimeoutMs, 3000000);
    Sent("Command=GETURL Url=http://h/t.htm");
    EXPECT_EQ(record.settings.receiveTimeoutMs, 50000);

    // A refused page or a failed transfer leaves the file as it was.
    Write(folder_ / "kept.htm", "kept");
    // 404 is an answer from the server, 0 a transfer that throws. Both must give the same status
    // and leave the old file alone.
    for (long status : {404L, 0L}) {
        record.status = status;
        EXPECT_EQ(Sent("Command=GETURL Url=http://h/kept.htm"), NumberAssign(StatusFailed));
        EXPECT_EQ(Slurp(folder_ / "kept.htm"), "kept");
    }
    // The port goes back before the pointer is cleared, because OpenRecording would use the null
    // pointer.
    portlib::SetHttpPort(previous);
    fetch_record = nullptr;
}

// The page server of the tests (invoke/test/page_server.py) in a folder of its own.
class PageServer : public quorin::test::SpawnedService {
  public:
    PageServer(const fs::path& folder, std::vector<std::string> options)
        : SpawnedService(QUORIN_PYTHON, Arguments(folder, std::move(options))), folder_(folder) {}
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port()) + path;
    }
    fs::path ca() const { return folder_ / "ca.pem"; }
    std::string log() const { return Slurp(folder_ / "requests.log"); }

  private:
    // Static because it runs to build the base class's arguments, before folder_ exists. It also
    // creates the folder, which has to be there when the server starts.
    static std::vector<std::string> Arguments(const fs::path& folder,
                                              std::vector<std::string> options) {
        fs::create_directories(folder);
        std::vector<std::string> args = {QUORIN_PAGE_SERVER, "--dir", folder.string()};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    fs::path folder_;
};

TEST_F(ClientCommandTest, GetUrlFetchesOverHttpAndHttpsWithTheServersCertificateChecked) {
    PageServer plain(folder_ / "plain", {"--user", "ann", "--password", "s3cret-pw"});
    PageServer secure(folder_ / "secure", {"--tls"});
    PageServer untrusted(folder_ / "untrusted", {"--tls"});
    // Port 0 means that the server did not come up; going on would fail in ways that hide this.
    ASSERT_NE(plain.port(), 0);
    ASSERT_NE(secure.port(), 0);
    ASSERT_NE(untrusted.port(), 0);
    const char* saved = std::getenv("SSL_CERT_FILE");
    // OpenSSL takes its accepted authorities from this file. It names the authority of the second
    // server, so the third, with a certificate from its own folder, must be refused.
    setenv("SSL_CERT_FILE", secure.ca().c_str(), 1);
    struct Case {
        std::string request;
        int status;
        const char* file;
        std::string page;
    };
    // The first server wants a name and password: the right pair gets the page, a wrong password
    // and none at all are refused. Cases with nullptr expect no file.
    const std::vector<Case> cases = {
        {"Command=GETURL Url=" + plain.Url("http", "/dir/") + " UserName=ann Password=s3cret-pw",
         StatusDone, "Default.htm", "page of /dir/"},
        {"Command=GETURL Url=" + plain.Url("http", "/p.htm") + " UserName=ann Password=wrong",
         StatusFailed, nullptr, ""},
        {"Command=GETURL Url=" + plain.Url("http", "/p.htm"), StatusFailed, nullptr, ""},
        {"Command=GETURL Url='" + secure.Url("https", "/data/q.csv?y=1990") + "' File=got.csv",
         StatusDone, "got.csv", "page of /data/q.csv?y=1990"},
        // A certificate no trusted authority signed: nothing is fetched.
        {"Command=GETURL Url=" + untrusted.Url("https", "/x.htm"), StatusFailed, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sent(c.request), NumberAssign(c.status)) << c.request;
        if (c.file) {
            EXPECT_EQ(Slurp(folder_ / c.file), c.page) << c.request;
        }
    }
    // The refused pages would have been stored under the last part of their addresses, so these
    // names must not exist.
    EXPECT_FALSE(fs::exists(folder_ / "p.htm"));
    EXPECT_FALSE(fs::exists(folder_ / "x.htm"));
    // The two refused requests did reach the server, one with a wrong password and one with none,
    // in the order of the cases.
    EXPECT_EQ(plain.log(),
              "GET /dir/ HTTP/1.1 ok\nGET /p.htm HTTP/1.1 refused\nGET /p.htm HTTP/1.1 refused\n");
    // The connection ended at the certificate check, before a request was sent.
    EXPECT_EQ(untrusted.log(), "");
    // The password went in the request's header only: in no log, no URL, no engine command.
    for (const std::string& sent : session_.executed)
        EXPECT_EQ(sent.find("s3cret"), std::string::npos) << sent;
    EXPECT_EQ(plain.log().find("s3cret"), std::string::npos);
    if (saved)
        setenv("SSL_CERT_FILE", saved, 1);
    else
        unsetenv("SSL_CERT_FILE");
}

TEST_F(ClientCommandTest, ShellStartShowsOrStartsOurProgramsWindowAndShellCloseClosesIt) {
    const std::string peer = QUORIN_DDE_PEER;
    const std::string service = "invoke" + std::to_string(::getpid());
    const std::string start = "Command=SHELLSTART File=" + peer + " Arg='server " + service + "'";
    // Part of the title in any case is enough: 'quorin tab' finds "QUORIN Tables". The status
    // comes after the window has appeared, so it can be checked at once.
    EXPECT_EQ(Sent(start + " Title='quorin tab'"), NumberAssign(StatusDone));
    ASSERT_TRUE(TitledWindowExists("QUORIN Tables"));
    // The window exists: it is shown with the style, and nothing new starts.
    EXPECT_EQ(Sent(start + "x Title='Quorin Tables' Style=max"), NumberAssign(StatusDone));
    dde::Conversation conversation;
    ASSERT_EQ(conversation.Open(service, "Test"), 0);
    std::string shown;
    EXPECT_EQ(conversation.Request("Shown", shown), 0);
    // The program reports the style it was last shown with; max is 3, as WindowStyleCode gives it.
    EXPECT_EQ(shown, "3");
    conversation.Close();
    EXPECT_NE(dde::Conversation().Open(service + "x", "Test"), 0);

    EXPECT_EQ(Sent("Command=SHELLCLOSE Title='QUORIN TABLES'"), NumberAssign(StatusDone));
    for (int i = 0; i < 50 && TitledWindowExists("QUORIN Tables"); ++i)
        PauseWithEvents(100);
    EXPECT_FALSE(TitledWindowExists("QUORIN Tables"));
    // The same request now fails, because no window with that title is left to close.
    EXPECT_EQ(Sent("Command=SHELLCLOSE Title='QUORIN TABLES'"), NumberAssign(StatusFailed));
}

// RUN: a stand-in tables program named gridbook on the program path registers a window titled
// "QUORIN Tables"; RUN starts it with the table as its argument, shows it again without a
// second start, and closes it.
TEST_F(ClientCommandTest, RunStartsShowsAndClosesTheTablesProgram) {
    const std::string service = "run" + std::to_string(::getpid());
    const fs::path bin = folder_ / "bin";
    fs::create_directories(bin);
    {
        // The inner block closes the script before it is made executable and started; a file still
        // open for writing could not be run.
        std::ofstream script(bin / "gridbook");
        script << "#!/bin/sh\nexec '" << QUORIN_DDE_PEER << "' \"$@\"\n";
    }
    fs::permissions(bin / "gridbook", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    struct Case {
        std::string request;
        std::string answer;
    };
    // Neither Start nor Clear, or both together, is no valid order and fails. Clear fails while
    // there is no window to close, and an unknown program cannot start. GRIDBOOK.EXE finds the
    // script named gridbook, so the ending and the case of the name do not matter. The order
    // matters: the last case leaves the window open for the checks below.
    const std::vector<Case> cases = {
        {"Start=No", "Resume Error 'Execute failed';"},
        {"Start=Yes Clear=Yes", "Resume Error 'Execute failed';"},
        {"Clear=Yes Title='Quorin Tables'", "Resume Error 'Cannot close Quorin Tables';"},
        {"Start=Yes Fname=no_such_program", "Resume Error 'Cannot start Quorin Tables';"},
        {"Start=Yes Style=9 Fname=GRIDBOOK.EXE Param='server " + service + "'",
         "Resume 'Starting Quorin Tables';"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExFile().DoObject(c.request), c.answer) << c.request;
    ASSERT_TRUE(TitledWindowExists("QUORIN Tables"));
    // It runs: shown with the style, no second program (whose service would answer).
    EXPECT_EQ(ExFile().DoObject("Start=Yes Style=3 Param='server " + service + "x'"),
              "Resume 'Starting Quorin Tables';");
    dde::Conversation conversation;
    ASSERT_EQ(conversation.Open(service, "Test"), 0);
    std::string shown;
    EXPECT_EQ(conversation.Request("Shown", shown), 0);
    EXPECT_EQ(shown, "3");
    conversation.Close();
    EXPECT_NE(dde::Conversation().Open(service + "x", "Test"), 0);
    // The title is matched without regard to case, but the answer repeats it as the request wrote
    // it.
    EXPECT_EQ(ExFile().DoObject("Clear=Yes Title='quorin TABLES'"),
              "Resume 'Closing quorin TABLES';");
    for (int i = 0; i < 50 && TitledWindowExists("QUORIN Tables"); ++i)
        PauseWithEvents(100);
    EXPECT_FALSE(TitledWindowExists("QUORIN Tables"));
    setenv("PATH", path.c_str(), 1);

    // The settings are the object's properties too; a style outside 0 to 4 becomes 6.
    com::DispatchPtr object = MakeExFileObject();
    EXPECT_EQ(object->Get("Fname").value.text(), "gridbook");
    EXPECT_EQ(object->Get("Title").value.text(), "Quorin Tables");
    object->Put("Style", com::Variant::I2(9));
    // 9 lies outside 0 to 4, so reading the property back gives 6 and not the number that was put.
    EXPECT_EQ(object->Get("Style").value.int_value(), 6);
    object->Put("Start", com::Variant::Bool(true));
    object->Put("Title", com::Variant::Str(""));
    // The empty request leaves the properties set above in force: Start asks for a start, and the
    // answer names the empty title.
    com::Variant request = com::Variant::Str("");
    EXPECT_EQ(object->Call("DoObject", {com::Variant::Ref(request)}).value.text(),
              "Resume Error 'Cannot start ';");
}

}  // namespace
}  // namespace quorin::invoke
