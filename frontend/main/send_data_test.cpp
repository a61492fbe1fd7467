// "senddata" requests: the options and their errors, the shapes of the table, the engine's lists
// and frequencies (a table of series in place of the engine), then the main window's server
// driven by a client process of the same user against the real engine.

#include "frontend/session/send_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "frontend/main/main_test_util.h"
#include "platform/dde/dde.h"
#include "platform/ui/clipboard.h"

namespace quorin::frontend {
namespace {

// Series by name: their frequency and value line; lists by name.
class TableSource : public SendDataSource {
  public:
    // Values are kept as finished text, tab between cells and CR LF at the end, without the series
    // name; whatever the tables show in front of them is added by the code under test.
    std::map<std::string, std::pair<std::int32_t, std::string>> series;
    std::map<std::string, std::string> lists;
    std::map<std::int32_t, std::string> dates;
    // Tells a failing engine apart from an unknown list: an unknown name gives an empty answer
    // with no failure.
    bool fail_list = false;

    // `failed` is only ever set here, never cleared, so the caller has to start it at false.
    std::string ListMembers(const std::string& list, bool& failed) override {
        if (fail_list) failed = true;
        const auto it = lists.find(list);
        return it == lists.end() ? "" : it->second;
    }
    // An unknown name gives an empty line and leaves `frequency` untouched. The failure flag is
    // never set, so the empty line is the only sign behind "Retrieve Failed For XYZ .".
    std::string SeriesValues(const std::string& name, const std::string& missing, int decimals,
                             std::int32_t& frequency, bool&) override {
        // Noted before the lookup, so the options are recorded even when the series does not
        // exist.
        last_missing = missing;
        last_decimals = decimals;
        const auto it = series.find(name);
        if (it == series.end()) return "";
        frequency = it->second.first;
        return it->second.second;
    }
    std::string DatesLine(const std::string&, const std::string&, std::int32_t frequency,
                          bool&) override {
        // An unknown frequency answers an empty line, since operator[] adds an empty entry for it.
        return dates[frequency];
    }
    std::string last_missing;
    // Stays -1 until a series is asked for; after several series it holds the options of the last
    // call.
    int last_decimals = -1;
};

// GDP and CPI share frequency 4 and can stand in one table, while M1 has 12 and clashes with them.
// The NA in CPI gives the transposed tables a missing cell to carry along.
TableSource Quarterly() {
    TableSource s;
    s.series["GDP"] = {4, "1.00\t2.00\t3.00\r\n"};
    s.series["CPI"] = {4, "4.00\tNA\t6.00\r\n"};
    s.series["M1"] = {12, "7.00\r\n"};
    s.lists["MINE"] = "GDP,CPI";
    s.dates[4] = "NAME\t2000.1\t2000.2\t2000.3\r\n";
    s.dates[12] = "NAME\t2000.01\r\n";
    return s;
}

TEST(SendData, RequestsShapeTheirTables) {
    struct row {
        const char* request;
        const char* table;
    };
    // Down, each series is a row; across, each is a column and the heading's first cell turns from
    // NAME to DATE. Without names a down table loses its first column, the NAME cell included,
    // while an across table loses its whole heading row. For GDP,CPI across, the second values
    // 2.00 and NA meet in the row of 2000.2.
    const row rows[] = {
        {"senddata GDP", "NAME\t2000.1\t2000.2\t2000.3\r\nGDP\t1.00\t2.00\t3.00\r\n"},
        {"SENDDATA <nonames nodates> GDP,CPI;", "1.00\t2.00\t3.00\r\n4.00\tNA\t6.00\r\n"},
        {"senddata <ACROSS> GDP, CPI",
         "DATE\tGDP\tCPI\r\n2000.1\t1.00\t4.00\r\n2000.2\t2.00\tNA\r\n2000.3\t3.00\t6.00\r\n"},
        {"senddata <across nonames> GDP,CPI",
         "2000.1\t1.00\t4.00\r\n2000.2\t2.00\tNA\r\n2000.3\t3.00\t6.00\r\n"},
        {"senddata <nonames> GDP", "2000.1\t2000.2\t2000.3\r\n1.00\t2.00\t3.00\r\n"},
        {"senddata <across nodates> GDP,CPI",
         "GDP\tCPI\r\n1.00\t4.00\r\n2.00\tNA\r\n3.00\t6.00\r\n"},
        {"senddata <nodates> #MINE", "GDP\t1.00\t2.00\t3.00\r\nCPI\t4.00\tNA\t6.00\r\n"},
        {"senddata<>GDP", "NAME\t2000.1\t2000.2\t2000.3\r\nGDP\t1.00\t2.00\t3.00\r\n"},
    };
    for (const row& r : rows) {
        // A fresh source for each row keeps recorded options and added dates from leaking into the
        // next case.
        TableSource source = Quarterly();
        const send_data_outcome out = RunSendData(r.request, source);
        EXPECT_TRUE(out.success) << r.request << ": " << out.message;
        EXPECT_EQ(out.result, r.table) << r.request;
    }
}

TEST(SendData, OptionsReachTheEngine) {
    TableSource source = Quarterly();
    send_data_outcome out = RunSendData("senddata <MISSING \"-\" DECIMALS 0.6> GDP", source);
    EXPECT_TRUE(out.success) << out.message;
    EXPECT_EQ(source.last_missing, "-");
    // 0.6 arrives as 1; cutting off the fraction would have given 0.
    EXPECT_EQ(source.last_decimals, 1);
    // A semicolon separates an option from its value as well as a space does, and the quotes
    // around the missing text can be left out.
    out = RunSendData("senddata <decimals;3 missing n/a> GDP", source);
    EXPECT_EQ(source.last_missing, "N/A");  // options are upper-cased, missing text too
    EXPECT_EQ(source.last_decimals, 3);
}

TEST(SendData, MalformedRequestsGetTheirMessages) {
    struct row {
        const char* request;
        const char* message;
    };
    // A ">" ahead of the "<" does not count as closing it. DECIMALS without a value has its own
    // message, but a word after it is read as an option and is unknown. One name that cannot be
    // retrieved refuses the whole request, even with good series on both sides of it.
    const row rows[] = {
        {"senddata", "Missing Command Elements"},
        {"senddata <nonames GDP", "No Closing Bracket"},
        {"senddata > GDP <nonames>", "No Closing Bracket"},
        {"senddata <DECIMALS two> GDP", "Unknown Option"},
        {"senddata <DECIMALS> GDP", "Check DECIMALS option"},
        {"senddata <sideways> GDP", "Unknown Option"},
        {"senddata <names>  ", "Series Missing"},
        {"senddata #", "No Listname Follows"},
        {"senddata #NOLIST", "No List Found"},
        {"senddata GDP,XYZ,CPI", "Retrieve Failed For XYZ ."},
        {"senddata GDP,M1", "Mixed Frequency Data Sending Not Implemented."},
    };
    for (const row& r : rows) {
        TableSource source = Quarterly();
        const send_data_outcome out = RunSendData(r.request, source);
        EXPECT_FALSE(out.success) << r.request;
        EXPECT_EQ(out.message, r.message) << r.request;
        EXPECT_TRUE(out.result.empty()) << r.request;
    }
    TableSource source = Quarterly();
    // The source still returns the members of MINE here, so this checks that the failure flag wins
    // over a usable list.
    source.fail_list = true;
    const send_data_outcome out = RunSendData("senddata #MINE", source);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.message, "Enumeration Failed");
}

TEST(SendData, ShapingHelpers) {
    EXPECT_EQ(DropNameColumn("A\t1\t2\r\nB\t3\t4\r\n"), "1\t2\r\n3\t4\r\n");
    // Two rows of three cells become three rows of two: the first column, A and B, turns into the
    // heading row.
    EXPECT_EQ(TransposeTable("A\t1\t2\r\nB\t3\t4\r\n"), "A\tB\r\n1\t3\r\n2\t4\r\n");
    EXPECT_EQ(TransposeTable(""), "");
    send_data_options across;
    across.down = false;
    across.names = false;
    // The table is already transposed, so the dates D1 and D2 go in front of its rows, one each.
    // Without names there is no heading row, and the NAME cell is dropped.
    EXPECT_EQ(AddDates("1\t3\r\n2\t4\r\n", "NAME\tD1\tD2\r\n", across), "D1\t1\t3\r\nD2\t2\t4\r\n");
}

// ---- the main window's server, a client in another process

class SendDataServerTest : public testing::MainWindowTest {
  protected:
    // Runs `requests` as execute texts from a child process, one conversation each, while this
    // process serves; the child's answers (0 accepted, else the error number), in order.
    std::vector<int> SendFromClient(const std::vector<std::string>& requests,
                                    bool other_user = false) {
        // The child writes one byte per request into answers[1]; this process reads them from
        // answers[0] once the child has ended.
        int answers[2];
        EXPECT_EQ(pipe(answers), 0);
        const pid_t child = fork();
        // The child leaves by _exit on every path, so it never returns into the test framework or
        // runs the exit handlers copied from this process.
        if (child == 0) {
            close(answers[0]);
            // The group has to change first: once the user id is given up, the process no longer
            // has the right to change its group.
            if (other_user && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            for (const std::string& text : requests) {
                dde::Conversation c;
                int rc = c.Open(DdeServiceName, DdeSystemTopic);
                if (rc == 0) rc = c.Execute(text, 600);
                // Adding 1 after the remainder keeps a positive error from looking like
                // acceptance: 250 % 250 is 0 and is sent as 1, and error 5 is sent as 6.
                const unsigned char byte = static_cast<unsigned char>(rc == 0 ? 0 : 1 + rc % 250);
                if (write(answers[1], &byte, 1) != 1) _exit(2);
            }
            _exit(0);
        }
        // Without this close the read loop below would never see the end of the pipe, because this
        // process would still hold a writing end.
        close(answers[1]);
        std::vector<int> got;
        int status = 0;
        // The wait must not block: the client's requests are served by this same thread, so the
        // child could not finish unless Pump keeps running.
        while (waitpid(child, &status, WNOHANG) == 0)
            dde::Dde().Pump(10);
        unsigned char byte = 0;
        while (read(answers[0], &byte, 1) == 1)
            got.push_back(byte);
        close(answers[0]);
        // Exit code 2 means an answer could not be written, 3 that the user could not be changed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return got;
    }
};

TEST_F(SendDataServerTest, ClientsGetSeriesOnTheClipboardAndRunCommands) {
    ASSERT_NE(StartConnected(), nullptr);
    ASSERT_TRUE(dde::Dde().serving());
    Run("SET FREQ ANNUAL; SET PERIOD 2000 2002; SERIES GDP = 1, 2, 3; SERIES CPI = 4, 5, 6;");
    // QS is made under another frequency and the session then returns to annual, which sets up the
    // refused request for it further down.
    Run("SET FREQ QUARTERLY; SERIES QS = 1, 2; SET FREQ ANNUAL;");
    ui::TheClipboard().SetText("before");

    const char* paste = "Use Edit Paste to retrieve the data";
    // The box opens while SendFromClient pumps, so its answer has to be arranged before the
    // request is sent.
    driver_->AnswerBox(platform::AnswerOk, paste);
    std::vector<int> answers = SendFromClient({"senddata GDP"});
    ASSERT_EQ(answers, (std::vector<int>{0}));
    const std::string down = ui::TheClipboard().GetText();
    EXPECT_EQ(down.substr(0, 5), "NAME\t") << down;
    // The line break in front of GDP proves that the series starts a row of its own, below the
    // dates.
    EXPECT_NE(down.find("\r\nGDP\t1.00\t2.00\t3.00\r\n"), std::string::npos) << down;
    EXPECT_EQ(driver_->boxes().back().text, "Use Edit Paste to retrieve the data");

    driver_->AnswerBox(platform::AnswerOk, paste);
    answers = SendFromClient({"senddata <nonames nodates> GDP,CPI"});
    EXPECT_EQ(ui::TheClipboard().GetText(), "1.00\t2.00\t3.00\r\n4.00\t5.00\t6.00\r\n");
    driver_->AnswerBox(platform::AnswerOk, paste);
    answers = SendFromClient({"senddata <MISSING \"-\" DECIMALS 0 ACROSS> GDP,CPI"});
    ASSERT_EQ(answers, (std::vector<int>{0}));
    const std::string across = ui::TheClipboard().GetText();
    EXPECT_EQ(across.substr(0, 13), "DATE\tGDP\tCPI\r") << across;
    // DECIMALS 0 leaves 1 and 4 without a fraction; the leading tab follows the date, which is not
    // compared.
    EXPECT_NE(across.find("\t1\t4\r\n"), std::string::npos) << across;

    // A marker text: if any of the three refused requests touched the clipboard, the comparison
    // after the loop would fail.
    ui::TheClipboard().SetText("kept");
    const std::pair<const char*, const char*> refused[] = {
        {"senddata <nonames", "No Closing Bracket"},
        {"senddata", "Missing Command Elements"},
        // The engine computes no quarterly series in an annual session: it is not found.
        {"senddata GDP,QS", "Retrieve Failed For QS ."},
    };
    for (const auto& [request, message] : refused) {
        driver_->AnswerBox(platform::AnswerOk, message);
        answers = SendFromClient({request});
        // Asserted, not just expected, because the next check reads answers[0].
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(answers[0], 0) << request;
        EXPECT_EQ(driver_->boxes().back().text, message);
    }
    EXPECT_EQ(ui::TheClipboard().GetText(), "kept");

    // Text that is not a senddata request runs as a command; no box is arranged for it.
    answers = SendFromClient({"SERIES FROMDDE = 7, 8, 9;"});
    ASSERT_EQ(answers, (std::vector<int>{0}));
    EXPECT_NE(Output().find("SERIES FROMDDE = 7, 8, 9;"), std::string::npos) << Output();
    // The output shows the command's text; printing the series proves that it was carried out as
    // well.
    EXPECT_NE(Run("PRINT FROMDDE;").find("8"), std::string::npos);

    // Conversations one right after another from the same client all reach this window.
    answers = SendFromClient(
        {"SERIES NEXT1 = 1, 2, 3;", "SERIES NEXT2 = 4, 5, 6;", "SERIES NEXT3 = 7, 8, 9;"});
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0}));
    for (const char* name : {"NEXT1", "NEXT2", "NEXT3"})
        EXPECT_NE(Output().find(std::string("SERIES ") + name), std::string::npos) << name;
}

// Only programs of the same user reach the server: another user's client finds no answer and
// its command does not run.
TEST_F(SendDataServerTest, AnotherUsersClientIsRefused) {
    // Only root can take on another user's id; otherwise the child would end with code 3.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    ASSERT_NE(StartConnected(), nullptr);
    const std::vector<int> answers = SendFromClient({"SERIES INTRUDER = 1;"}, true);
    // The child reports a byte even when the conversation does not open, so one answer is still
    // expected.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0], 0);
    EXPECT_EQ(Output().find("INTRUDER"), std::string::npos);
}

}  // namespace
}  // namespace quorin::frontend
