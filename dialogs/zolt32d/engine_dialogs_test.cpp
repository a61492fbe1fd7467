// The engine dialogs: the texts they compose checked as tables, then each dialog driven headless
// over a real engine, with the commands the engine received (after the dialog words) recorded
// on the way.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/index_dialog.h"
#include "dialogs/zolt32d/series_grid.h"
#include "dialogs/zolt32d/small_dialogs.h"
#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "portlib/web_internet.h"

namespace quorin::dialogs {
namespace {

using testing::DialogsTest;
using testing::ReadAll;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;
// The answer given to each scripted message box below. AnswerBox is called before the action that
// raises the box, together with the text the box is expected to show.
constexpr int Ok = platform::AnswerOk;

// ---- texts

struct equation_case {
    // Printed when a case fails, so that the row of the table can be told from the others.
    const char* what;
    equation_fields fields;
    // True asks for "Fit;" as the last line. The second case sets it and the other two leave it
    // out.
    bool fit;
    Lines lines;
};

// The composed lines keep the dialog's own words (AR = 1, MA = 2). The second half of the test
// turns the same lines into what the engine is sent, so a change in the composed text shows up in
// both halves.
TEST(EngineDialogTexts, EquationLines) {
    // The grid rows " Y ", "" and "C(-1)" become "Y," and "C(-1)": blanks are trimmed, empty rows
    // are skipped and the last term has no comma. An empty dependent is replaced by the equation's
    // name without bank and version, so BANK:EQ2.V1 gives "EQ2 , ". A label typed with its quotes
    // is not quoted a second time.
    const equation_case cases[] = {
        {"name, label, dependent, two terms, AR",
         {"EQ1", "Consumption", "C", "", "1", "", true, false, {" Y ", "", "C(-1)"}},
         false,
         {"EQUATION<AUTOFIT OFF CONSTANT SEASONAL OFF>", "EQ1 \"Consumption\"", "C = ", "Y,",
          "C(-1)", "AR = 1", ";"}},
        {"label typed with quotes, empty dependent, no terms, seasonal, MA, normalize, fit",
         {"BANK:EQ2.V1", " \"Investment\" ", "", "LOG(I)=Z", "", "2", false, true, {"", " "}},
         true,
         {"EQUATION<AUTOFIT OFF CONSTANT OFF SEASONAL>", "BANK:EQ2.V1 \"Investment\"", "EQ2 , ",
          "MA = 2", ";", "NORMALIZE LOG(I)=Z;", "Fit;"}},
        {"no label",
         {"E", "", "Y", "", "", "", true, false, {"X"}},
         false,
         {"EQUATION<AUTOFIT OFF CONSTANT SEASONAL OFF>", "E", "Y = ", "X", ";"}},
    };
    for (const equation_case& c : cases)
        EXPECT_EQ(EquationLines(c.fields, c.fit), c.lines) << c.what;
    // The pieces are joined by one blank, so "C = " followed by "Y," leaves two blanks after the
    // equals sign, while the closing ";" is attached without one. The lag list is reworded on the
    // joined line: "AR = 1" becomes "AR FROM 1 TO 1".
    EXPECT_EQ(EquationEngineLines(cases[0].lines),
              Lines{"EQUATION<AUTOFIT OFF CONSTANT SEASONAL OFF> EQ1 \"Consumption\" C =  Y, "
                    "C(-1) AR FROM 1 TO 1;"});
    // Joining stops at the ";" that ends the EQUATION command, so NORMALIZE and Fit stay separate
    // texts. MA has range words of its own: "MA = 2" becomes "MA MAFROM 2 MATO 2". The two blanks
    // after the comma come from "EQ2 , " and the joining blank.
    EXPECT_EQ(EquationEngineLines(cases[1].lines),
              (Lines{"EQUATION<AUTOFIT OFF CONSTANT OFF SEASONAL> BANK:EQ2.V1 \"Investment\" EQ2 "
                     ",  MA MAFROM 2 MATO 2;",
                     "NORMALIZE LOG(I)=Z;", "Fit;"}));
}

// Reads a full file first and then shorter ones into the same structure, so that a value left over
// from an earlier read would be noticed.
TEST(EngineDialogTexts, EquationDescriptionFile) {
    // Keys come in mixed case, with CRLF line ends and under a section heading, and are still
    // recognised. Only RHS1, RHS2 and RHS15 are given, which leaves a gap in the terms.
    const std::string every =
        "[EQUATION]\r\nequation=EQ1.NULL\r\nSERIES=LY\r\nLabel=my label\r\nNORMALIZE=LOG(Y)\r\n"
        "METHOD=2\r\nFREQUENCY=ANNUAL\r\nPERIOD1=2002\r\nPERIOD2=2010\r\nConstant=1\r\n"
        "SEASONAL=0\r\nAR=1\r\nMA=2\r\nLHS=LY\r\nRHS1=X\r\nRHS2=Z(-1)\r\nRHS15=LAST\r\n";
    equation_description d;
    ASSERT_TRUE(ReadEquationDescription(every, d));
    EXPECT_EQ(d.name, "EQ1.NULL");
    EXPECT_EQ(d.label, "my label");
    EXPECT_EQ(d.dependent, "LY");
    // The file holds only the right side of the normalization. The dependent variable and "=" are
    // put in front, so LOG(Y) with the series LY reads LY=LOG(Y).
    EXPECT_EQ(d.normalize, "LY=LOG(Y)");
    EXPECT_EQ(d.ar, "1");
    EXPECT_EQ(d.ma, "2");
    EXPECT_TRUE(d.constant);
    EXPECT_FALSE(d.seasonal);
    EXPECT_EQ(d.terms[0], "X");
    EXPECT_EQ(d.terms[1], "Z(-1)");
    // A term the file does not name stays an empty string, and the later terms keep their own
    // positions instead of moving up.
    EXPECT_EQ(d.terms[2], "");
    // RHS numbers count from 1 and the array from 0, so RHS15 lands in the last of the fifteen
    // places.
    EXPECT_EQ(d.terms[14], "LAST");
    // The description is put together from FREQUENCY, PERIOD1, PERIOD2 and METHOD. Method 2 adds
    // "Stochastic" on a second line, after a CRLF even though other files use plain line feeds.
    EXPECT_EQ(d.description, "ANNUAL data from 2002 to 2010\r\nStochastic");

    struct method_case {
        const char* method;
        const char* description;
    };
    // Methods 0 and 3 have words of their own. A number without a word (4) and a text that is no
    // number ("two") leave just the first line, with no line break behind it.
    for (const method_case& c :
         {method_case{"0", "A data from 1 to 2\r\nNot Fit"},
          method_case{"3", "A data from 1 to 2\r\nImposed"}, method_case{"4", "A data from 1 to 2"},
          method_case{"two", "A data from 1 to 2"}}) {
        // This text has plain line feeds and no section heading, and it is read all the same. The
        // structure still holds LY=LOG(Y) from the first read, so the empty NORMALIZE has to clear
        // that value rather than leave it.
        ASSERT_TRUE(ReadEquationDescription(
            std::string("EQUATION=E\nNORMALIZE=\nSERIES=Y\nFREQUENCY=A\nPERIOD1=1\nPERIOD2=2\n"
                        "METHOD=") +
                c.method,
            d));
        EXPECT_EQ(d.description, c.description) << c.method;
        EXPECT_EQ(d.normalize, "") << "no normalization: the box is emptied";
    }
    // A file with keys but no EQUATION key counts as no equation, just as an empty one does. The
    // caller uses the false to tell a missing equation from one with blank fields.
    for (const char* bad : {"", "\r\n", "garbage without keys", "LABEL=only a label\n"})
        EXPECT_FALSE(ReadEquationDescription(bad, d)) << bad;
}

TEST(EngineDialogTexts, SolveAndComparison) {
    // Only the fields that start out empty and use_actual are set here. Type, Continue, Accuracy,
    // Interval and Commentary in the expected text come from the structure's own defaults.
    solve_choices c;
    c.omega = "0.2";
    c.limit = "25";
    c.floor = "2";
    c.absolute = "0.1";
    c.solution = "SOL";
    c.add_factor = "ADD";
    c.baseline = "A";
    c.use_actual = true;
    const std::string options =
        "Type Dynamic Omega 0.2 Limit 25 Floor 2 Continue No Accuracy 2 Absolute 0.1 Adjust No "
        "Feedback No ExoSave No Interval Normal Commentary All Solution SOL AddFactor ADD "
        "Baseline A UseActual On";
    // Unsaved options travel in angle brackets on the Solve command itself, so they hold for that
    // one solve.
    EXPECT_EQ(SolveLines("M", c, false), (Lines{"Set Model Name M;", "Solve <" + options + ">;"}));
    // Saved options go to Set Solve first, and the Solve after it is bare because the engine by
    // then holds them. The order matters: a Solve sent before Set Solve would run with the earlier
    // options.
    EXPECT_EQ(SolveLines("M", c, true),
              (Lines{"Set Model Name M;", "Set Solve " + options + ";", "Solve;"}));

    struct compare_case {
        int position;
        const char* series;
        const char* caption;
    };
    // The function is applied to the solution and to the baseline before they are subtracted, not
    // to their difference. The relative difference divides by the baseline: a solution of 110
    // against a baseline of 100 gives a difference of 10 and a relative difference of 0.1, a
    // fraction in spite of the % in its name. Position 0 stands for no function.
    const compare_case cases[] = {
        {0, "C.SOL,C.A,C.SOL-C.A,(C.SOL-C.A)/C.A", "Compare C"},
        {9, "pch(C.SOL),pch(C.A),pch(C.SOL)-pch(C.A),(pch(C.SOL)-pch(C.A))/pch(C.A)",
         "Compare pch(C)"},
        {11,
         "round(C.SOL),round(C.A),round(C.SOL)-round(C.A),(round(C.SOL)-round(C.A))/"
         "round(C.A)",
         "Compare round(C)"},
    };
    for (const compare_case& k : cases) {
        const compare_request r = SolutionComparison("C", "SOL", "A", k.position);
        EXPECT_EQ(r.series, k.series);
        // The four names follow the order of the four series expressions, since they become the
        // column headings of the series grid.
        EXPECT_EQ(r.names, "Solution,Baseline,Difference,%Difference");
        EXPECT_EQ(r.caption, k.caption);
    }
    // An empty baseline still leaves the dot behind the variable, so the baseline is written "C."
    // and not "C". A solution name longer than the others is taken whole.
    EXPECT_EQ(SolutionComparison("C", "SOLUTION", "", 0).series,
              "C.SOLUTION,C.,C.SOLUTION-C.,(C.SOLUTION-C.)/C.");
}

TEST(EngineDialogTexts, OptionsCommands) {
    // The values are given by position: frequency, from, to, capture, file, modify, limit and
    // missing. The file name is the empty one, which is why the Savefile command below has two
    // blanks after Filename.
    options_choices c{"Quarterly", "2001Q1", "2005Q4", "Both", "", "Update", "10", "0"};
    c.save = true;
    c.store_options = true;
    const std::vector<options_step> steps = OptionsCommands(c);
    // The steps are read by index below, so a wrong count ends the test here instead of reading
    // past the end.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].command, "Set Frequency Quarterly;");
    EXPECT_EQ(steps[1].command, "Set Period 2001Q1 2005Q4;");
    // The defaults are restored in the same step, ahead of the new values. In the other order the
    // restore would undo what had just been set.
    EXPECT_EQ(steps[2].command,
              "Set Default Savefile; Set Savefile Save Y Capture Both Filename  Append N;");
    EXPECT_EQ(steps[3].command, "Set Store Options Y Args N Banks N;");
    EXPECT_EQ(steps[4].command,
              "Set Default Databank; Set Databank Modify Update Limit 10; Set Calculation "
              "Missing 0;");
    // Each step carries the message for its refusal and the page where its values are entered.
    // Frequency and period share page 0, so five steps lead to four pages.
    const std::pair<const char*, int> failures[] = {{"Set Frequency failed.", 0},
                                                    {"Set Period failed.", 0},
                                                    {"Set Savefile failed.", 1},
                                                    {"Set Store failed.", 2},
                                                    {"Set Databank failed.", 3}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].failure, failures[i].first);
        EXPECT_EQ(steps[i].page, failures[i].second);
    }
}

TEST(EngineDialogTexts, ReceiveTexts) {
    // Upper, lower and mixed case give the same position. An answer that is empty or names no
    // method falls back to 0, which is also the position of a real answer "empty", so the two
    // cannot be told apart from the result.
    const std::pair<const char*, int> collapse[] = {
        {"AVERAGE", 2}, {"empty", 0}, {"First", 5},  {"LAST", 6},  {"MINIMUM", 3}, {"maximum", 4},
        {"MIDDLE", 0},  {"Range", 7}, {"SPREAD", 8}, {"TOTAL", 1}, {"", 0},        {"Q", 0}};
    for (const auto& [answer, position] : collapse)
        EXPECT_EQ(CollapsePosition(answer), position) << answer;

    // The text starts with a blank and only LABEL and CONVERT follow the two arguments. DATA ON
    // and DOCU NO are the same in both results.
    const std::string options = ReceiveOptionText(true, false);
    EXPECT_EQ(options, " LABEL ON DATA ON DOCU NO CONVERT NO");
    EXPECT_EQ(ReceiveOptionText(false, true), " LABEL NO DATA ON DOCU NO CONVERT ON");
    EXPECT_EQ(ReceiveCommand("<" + options + ">", "GDP", " GDP2 "),
              "Receive< LABEL ON DATA ON DOCU NO CONVERT NO>Series GDP As GDP2;");
    // Blanks around either name are dropped, and a new name of blanks alone drops the whole "As"
    // part. The option block is attached straight to the word Receive, without a blank, when there
    // is one.
    EXPECT_EQ(ReceiveCommand("", " GDP ", "GDP2"), "Receive Series GDP As GDP2;");
    EXPECT_EQ(ReceiveCommand("", "GDP", "  "), "Receive Series GDP;");
    // Of the four option words only LABEL differs in the engine's language, where it is CAPTION.
    // The leading blank is kept.
    EXPECT_EQ(ReceiveEngineOptions(options), " CAPTION ON DATA ON DOCU NO CONVERT NO");

    // Three heading lines and one closing line surround the banks, so four lines leave nothing to
    // list. In the next text the seven lines leave three, of which "X" yields no bank and the
    // other two give their first word: USECON,CPI.
    EXPECT_EQ(LinkedBanks("one\ntwo\nthree\nfour\n"), "") << "four lines or fewer: no banks";
    EXPECT_EQ(LinkedBanks("Remote banks\r\n\r\nName  Title\r\n  USECON  US economy\r\n"
                          "X\r\nCPI prices\r\n--end--\r\n"),
              "USECON,CPI");
}

// ---- the dialogs over a real engine

// Passes every exchange to the engine and keeps the command texts; `fake` may answer one
// instead (true when it did).
class RecordingEngine {
  public:
    using fake_type = std::function<bool(const std::string&, std::string& output,
                                         std::string& request, std::int16_t& mode)>;
    // Takes over the exchange port for as long as the object lives. Commands sent before it is
    // built are not recorded, which is why the tests prepare their data first when they want to
    // compare the full list.
    explicit RecordingEngine(fake_type fake = {}) : fake_(std::move(fake)) {
        previous_ = SetExchangePort([this](SrvHandle** handle, const char* command,
                                           std::uint16_t size1, char* output, std::uint16_t size2,
                                           char* request, std::int16_t* mode) -> SrvResultCode {
            // The text is kept before anyone answers it, so a command the fake takes over is
            // recorded like one that reaches the engine, and the order of the list is the order of
            // sending.
            commands.emplace_back(command);
            std::string out, req;
            // A fake that returns true has to set the mode itself, since nothing else does. Its
            // answers go into the caller's buffers, cut to size1 for the output and size2 for the
            // request and ended with a zero. The result 0 reports success.
            if (fake_ && fake_(command, out, req, *mode)) {
                std::snprintf(output, size1, "%s", out.c_str());
                std::snprintf(request, size2, "%s", req.c_str());
                return 0;
            }
            return SrvExecute(handle, command, size1, output, size2, request, mode);
        });
    }
    // Puts back the port that was in place before. Without this the port would go on calling a
    // function that holds a pointer to a destroyed object.
    ~RecordingEngine() { SetExchangePort(std::move(previous_)); }
    // The installed function holds this object's address, so a copy would record nothing of its
    // own and would put the previous port back a second time.
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;

    // The commands that hold `text`.
    Lines With(const std::string& text) const {
        // The search respects case and finds the text anywhere in a command. The tests rely on
        // this: "Link" does not match "Unlink", and "Receive" does match "Set Receive".
        Lines found;
        for (const std::string& c : commands)
            if (c.find(text) != std::string::npos) found.push_back(c);
        return found;
    }

    Lines commands;

  private:
    fake_type fake_;
    exchange_port previous_;
};

class EngineDialogsTest : public DialogsTest {
  protected:
    // The base set-up comes first because the engine and the session are needed by the command
    // that follows. The three series have ten values each, one for each year from 2001 to 2010. A
    // refusal here is fatal, so the test's body does not run on missing data.
    void SetUp() override {
        DialogsTest::SetUp();
        StartEngine();
        ASSERT_EQ(DoMuteCmd(session_,
                            "SET FREQ A; SET PERIOD 2001 2010;"
                            " SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;"
                            " SERIES G = 2, 3, 5, 4, 6, 8, 7, 9, 11, 12;"
                            " SERIES Y = 2, 3, 5, 4, 6, 8, 7, 9, 11, 12;"),
                  0);
    }
    static ui::TextBox& Edit(ui::Form& f, const char* name) { return f.Get<ui::TextBox>(name); }
    static void Page(ui::Form& f, int page) { f.Get<ui::TabStrip>("tabPages").SetTab(page); }
    // Asks the engine directly, past the dialog, so a test can see what the engine really holds. A
    // failed query gives "<failed>", which no test expects, so it cannot pass for an empty value.
    std::string Assign(const char* query) {
        char text[256] = {};
        return GetAssign(session_, query, sizeof text, text) == 0 ? TrimBlanks(text) : "<failed>";
    }
};

TEST_F(EngineDialogsTest, AnEquationIsSavedFittedAndRetrieved) {
    RecordingEngine engine;
    // The script is registered before DoEquation opens the dialog and runs while the dialog is
    // modal. It has to end by closing the form, because DoEquation returns only after that.
    driver().OnModal(EquationForm, [&](ui::Form& f) {
        EXPECT_EQ(f.caption, "Equation");
        EXPECT_EQ(f.Get("lblDescription").caption, "Enter an equation");
        EXPECT_EQ(f.Get<ui::CheckBox>("chkConstant").value(), 1);
        // Enter retrieves an equation on the first page only. On the page with the grid no button
        // takes the key, as the check after the page change shows.
        EXPECT_EQ(f.default_button(), &f.Get<ui::CommandButton>("btnRetrieve"));
        driver().AnswerBox(Ok, "Enter an equation name.");
        driver().Click(f.Get("btnSave"));
        EXPECT_TRUE(engine.With("EQUATION").empty()) << "nothing is sent without a name";
        Edit(f, "txtName").SetText("EQ1");
        // Single quotes around the label are taken off and the engine is sent double ones, as the
        // recorded command shows.
        Edit(f, "txtLabel").SetText("'Output'");
        Edit(f, "txtDependent").SetText("Y");
        Page(f, 1);
        EXPECT_EQ(f.default_button(), nullptr);
        f.Get<ui::Grid>("RHS").SetTextMatrix(0, 0, "X");
        f.Get<ui::Grid>("RHS").SetTextMatrix(1, 0, "G");
        Edit(f, "txtAR").SetText("1");
        driver().AnswerBox(Ok, "Equation saved.");
        driver().Click(f.Get("btnSave"));
        // Saving turns to the third page by itself, so the script has to go back to the first one
        // before it looks at the description.
        EXPECT_EQ(f.Get<ui::TabStrip>("tabPages").tab(), 2);
        Page(f, 0);
        // A text is planted here because the caption might already be empty, and then the check
        // after the fit would prove nothing.
        f.Get("lblDescription").caption = "stale";
        driver().Click(f.Get("btnFit"));
        EXPECT_EQ(f.Get("lblDescription").caption, "") << "a fit clears the description";
        EXPECT_NE(Edit(f, "Output").text().find("EQ1"), std::string::npos);
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoEquation(session_), 0);
    // Saving and fitting each send the complete EQUATION command, hence two equal entries. Only
    // the fit adds "Fit;", which is why that is found once.
    EXPECT_EQ(engine.With("EQUATION<"),
              (Lines{"EQUATION<AUTOFIT OFF CONSTANT SEASONAL OFF> EQ1 \"Output\" Y =  X, G AR "
                     "FROM 1 TO 1;",
                     "EQUATION<AUTOFIT OFF CONSTANT SEASONAL OFF> EQ1 \"Output\" Y =  X, G AR "
                     "FROM 1 TO 1;"}));
    EXPECT_EQ(engine.With("Fit;"), Lines{"Fit;"});

    // Retrieve, from a client folder of its own that holds a file of the engine's name.
    ASSERT_EQ(DoMuteCmd(session_,
                        "EQUATION<AUTOFIT OFF> EQ2 'Second' Y = X; FIT; SET EQUATION EQNNAME EQ2;"),
              0);
    // The dialog now works in a folder other than the engine's. The description file the engine
    // writes has the same name as the file planted here, so reading or erasing it through the
    // current folder would hit the user's file.
    const fs::path client = folder_ / "client";
    fs::create_directories(client);
    fs::current_path(client);
    std::ofstream(client / "DUMP.TMP") << "the user's own file\n";
    driver().OnModal(EquationForm, [&](ui::Form& f) {
        EXPECT_EQ(f.Get("lblDescription").caption, "Retrieve the equation");
        // Only the first three characters are compared, since the engine may give the name with a
        // version behind it, as with EQ1.NULL below.
        EXPECT_EQ(TrimBlanks(Edit(f, "txtName").text()).substr(0, 3), "EQ2");
        Edit(f, "txtName").SetText("EQ1");
        driver().Click(f.Get("btnRetrieve"));
        // The name box takes the name from the description file, with its version, in place of
        // what was typed. The other boxes are filled from the same file.
        EXPECT_EQ(Edit(f, "txtName").text(), "EQ1.NULL");
        EXPECT_EQ(Edit(f, "txtLabel").text(), "Output");
        EXPECT_EQ(Edit(f, "txtDependent").text(), "Y");
        EXPECT_EQ(Edit(f, "txtAR").text(), "1");
        EXPECT_EQ(f.Get<ui::Grid>("RHS").TextMatrix(0, 0), "X");
        EXPECT_EQ(f.Get<ui::Grid>("RHS").TextMatrix(1, 0), "G");
        // EQ1 has two terms, so the third row has to be empty after the retrieval.
        EXPECT_EQ(f.Get<ui::Grid>("RHS").TextMatrix(2, 0), "");
        EXPECT_EQ(f.Get("lblDescription").caption.substr(0, 16), "ANNUAL data from");
        EXPECT_EQ(Assign("CURRENT EQUATION NAME").substr(0, 3), "EQ1")
            << "the retrieved equation is the engine's current one";
        EXPECT_NE(f.Get("lblDescription").caption.find("\r\nStochastic"), std::string::npos);
        Edit(f, "txtName").SetText("NOSUCH");
        Edit(f, "txtLabel").SetText("kept");
        driver().AnswerBox(Ok, "Equation not found.");
        driver().Click(f.Get("btnRetrieve"));
        EXPECT_EQ(Edit(f, "txtLabel").text(), "kept") << "a failure leaves the dialog as it was";
        driver().Click(f.Get("btnReset"));
        EXPECT_EQ(Edit(f, "txtName").text(), "");
        EXPECT_EQ(f.Get<ui::Grid>("RHS").TextMatrix(0, 0), "");
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoEquation(session_), 0);
    // Checks both sides of the name clash: the user's file is unchanged, the engine's file is gone
    // from its work folder, and no file with "eqdump" in its name stays in the temporary folder.
    EXPECT_EQ(ReadAll(client / "DUMP.TMP"), "the user's own file\n");
    EXPECT_FALSE(fs::exists(work_ / "DUMP.TMP")) << "the engine's copy is erased";
    for (const auto& entry : fs::directory_iterator(folder_ / "run" / "veltran-tmp"))
        EXPECT_EQ(entry.path().filename().string().find("eqdump"), std::string::npos)
            << "the private copy goes too";
}

TEST_F(EngineDialogsTest, ResidualsAndTheEquationComparison) {
    // A comparison without a current equation ends with a message box and the result 1, before any
    // series dialog opens. No script for that dialog is registered at this point.
    driver().AnswerBox(Ok, "Cannot compare equation.");
    EXPECT_EQ(DoEqnCompare(session_), 1) << "no current equation";
    ASSERT_EQ(
        DoMuteCmd(session_, "EQUATION<AUTOFIT OFF> EQ1 Y = X; FIT; SET EQUATION EQNNAME EQ1;"), 0);
    RecordingEngine engine;
    std::string shown;
    // Row 0 of the grid holds the headings. The loop starts at column 1 because column 0 belongs
    // to no series.
    driver().OnModal(SeriesForm, [&](ui::Form& f) {
        const auto& grid = f.Get<ui::Grid>("grdData");
        for (int c = 1; c < grid.cols(); ++c)
            shown += TrimBlanks(grid.TextMatrix(0, c)) + ";";
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoEqnCompare(session_), 0);
    EXPECT_EQ(shown, "eq1.actual;eq1.predict;eq1.residual;");
    // The actual values are rebuilt as prediction plus residual and written over any earlier
    // series of that name, so the comparison can be repeated.
    EXPECT_EQ(engine.With("SERIES"),
              Lines{"SERIES <DATABANK MODIFY REPLACE> EQ1.ACTUAL=EQ1.PREDICT+EQ1.RESIDUAL;"});

    shown.clear();
    // The residuals button opens the series dialog from inside the equation dialog, so both
    // scripts are registered before the outer one is opened.
    driver().OnModal(SeriesForm, [&](ui::Form& f) {
        shown = TrimBlanks(f.Get<ui::Grid>("grdData").TextMatrix(0, 1));
        driver().Click(f.Get("btnClose"));
    });
    driver().OnModal(EquationForm, [&](ui::Form& f) {
        Page(f, 2);
        driver().Click(f.Get("btnResiduals"));
        driver().Click(f.Get("btnClose"));
    });
    DoEquation(session_);
    EXPECT_EQ(shown, "eq1.actual");
    // This path writes the same assignment with blanks around the signs, unlike the comparison
    // above. The last match is taken because the recorder still holds the earlier command.
    EXPECT_EQ(engine.With("SERIES").back(),
              "SERIES <DATABANK MODIFY REPLACE> EQ1.ACTUAL = EQ1.PREDICT + EQ1.RESIDUAL;");
}

class SolveDialogTest : public EngineDialogsTest {
  protected:
    // Builds a model of two equations in a chain: Y is X + G and Z is Y * 2. X and G come from the
    // base set-up. The model has to be compiled before it can be solved, and the engine's listing
    // is printed when any of this fails.
    void SetUp() override {
        EngineDialogsTest::SetUp();
        ASSERT_EQ(DoMuteCmd(session_,
                            "SERIES Z = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;"
                            " EQUATION <CONSTANT NO> YID Y = (X + G);"
                            " EQUATION <CONSTANT NO> ZID Z = (Y * 2);"
                            " MODEL SMALL = YID, ZID; SET MODEL MODNAME SMALL; COMPILE;"),
                  0)
            << Scratch("BQUORIN.LST");
    }
};

// One solve without saved options sends one solve command, one with saved options sends two, and a
// blank model name sends none. The count of three further down rests on this.
TEST_F(SolveDialogTest, SolveWithAndWithoutSavedOptions) {
    RecordingEngine engine;
    std::string omega;
    driver().OnModal(SolveForm, [&](ui::Form& f) {
        EXPECT_EQ(f.caption, "Solve");
        EXPECT_EQ(TrimBlanks(Edit(f, "txtModel").text()).substr(0, 5), "SMALL");
        EXPECT_EQ(f.Get<ui::ComboBox>("cboType").text(), "Dynamic");
        // The structure's own default is 2, so the 4 shows that the dialog takes its opening
        // values from the engine.
        EXPECT_EQ(f.Get<ui::ComboBox>("cboAccuracy").text(), "4") << "the engine's accuracy";
        // The engine's value is remembered instead of written into the test, so the later checks
        // hold whatever that value is.
        omega = Edit(f, "txtOmega").text();
        Edit(f, "txtModel").SetText("SMALL");
        Edit(f, "txtOmega").SetText("  ");
        f.Get<ui::ComboBox>("cboOutput").SetListIndex(0);
        driver().Click(f.Get("btnSolve"));
        EXPECT_EQ(Edit(f, "txtOmega").text(), omega) << "an emptied omega gets its value back";
        EXPECT_EQ(f.Get<ui::TabStrip>("tabPages").tab(), 4);
        EXPECT_EQ(Edit(f, "txtOutput").text().find(" ** "), std::string::npos)
            << Edit(f, "txtOutput").text();
        // Saved options: SET SOLVE and SOLVE, and the values become the reset values.
        f.Get<ui::CheckBox>("chkSaveOptions").SetValue(1);
        Edit(f, "txtSolution").SetText("SOL2");
        // Position 6 of the list is sent as "Accuracy 6", so for this entry position and value are
        // the same number.
        f.Get<ui::ComboBox>("cboAccuracy").SetListIndex(6);
        driver().Click(f.Get("btnSolve"));
        // The change after the solve is there to be undone: reset goes back to SOL2, the value
        // last saved, and not to the value the dialog opened with.
        Edit(f, "txtSolution").SetText("OTHER");
        driver().Click(f.Get("btnReset"));
        EXPECT_EQ(Edit(f, "txtSolution").text(), "SOL2");
        EXPECT_EQ(Edit(f, "txtOutput").text(), "");
        Edit(f, "txtModel").SetText(" ");
        driver().AnswerBox(Ok, "Enter the model name.");
        driver().Click(f.Get("btnSolve"));
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoSolve(session_), 0);
    ASSERT_FALSE(omega.empty());
    // The first letter is left out of the search. It finds "Solve" at the start and after "Set",
    // but not the engine's own spelling in capitals.
    const Lines solves = engine.With("olve");
    ASSERT_EQ(solves.size(), 3u) << ::testing::PrintToString(engine.commands);
    EXPECT_EQ(solves[0].substr(0, 20), "Solve <Type Dynamic ");
    EXPECT_NE(solves[0].find(" Omega " + omega + " "), std::string::npos);
    // Commentary has become CHAT and AddFactor has become ADDFACTO, so the recorder sits behind
    // the translation from the dialog's words.
    EXPECT_NE(solves[0].find(" CHAT None "), std::string::npos);
    EXPECT_NE(solves[0].find(" ADDFACTO "), std::string::npos);
    EXPECT_EQ(solves[0].substr(solves[0].size() - 2), ">;");
    EXPECT_EQ(solves[1].substr(0, 10), "Set Solve ");
    EXPECT_NE(solves[1].find(" Accuracy 6 "), std::string::npos);
    EXPECT_EQ(solves[2], "Solve;");
    // The model is named anew before each solve, even when it has not changed.
    EXPECT_EQ(engine.With("Set Model"),
              (Lines{"Set Model MODNAME SMALL;", "Set Model MODNAME SMALL;"}));
    EXPECT_EQ(Assign("CURRENT SOLVE SOLUTION"), "SOL2");
    double value = 0;
    std::int32_t count = 0;
    // Reading a single value is enough to show that the solved series exists under the version
    // SOL2.
    EXPECT_EQ(GetSeries(session_, "Z.SOL2", 1, &value, &count), 0);
    EXPECT_EQ(count, 1) << "the solution was written under the saved version";
}

TEST_F(SolveDialogTest, TheSolutionBesideItsBaseline) {
    // The solution has to exist before the dialog is opened, because the comparison reads it and
    // does not solve the model.
    ASSERT_EQ(DoMuteCmd(session_, "SET MODEL MODNAME SMALL; SOLVE <SOLUTION SOL CHAT NONE>;"), 0);
    std::string caption, columns;
    driver().OnModal(SeriesForm, [&](ui::Form& f) {
        caption = f.caption;
        const auto& grid = f.Get<ui::Grid>("grdData");
        for (int c = 1; c < grid.cols(); ++c)
            columns += TrimBlanks(grid.TextMatrix(0, c)) + ";";
        driver().Click(f.Get("btnClose"));
    });
    driver().OnModal(CompareForm, [&](ui::Form& f) {
        EXPECT_EQ(f.caption, "Compare Solution");
        const auto& names = f.Get<ui::ListBox>("lstEndogenous");
        // The two names are the model's two solved variables, Y and Z. X and G are only read by
        // the model and are not offered.
        ASSERT_EQ(names.list_count(), 2);
        EXPECT_EQ(names.list_index(), 0);
        const auto& functions = f.Get<ui::ListBox>("lstFunction");
        EXPECT_EQ(functions.List(11), "Round to nearest integer");
        // Position 9 is the function written pch, as in the table of texts above. The caption is
        // compared only up to the bracket, so the test does not depend on which variable comes
        // first.
        f.Get<ui::ListBox>("lstFunction").SetListIndex(9);
        driver().Click(f.Get("btnCompare"));
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoSolCompare(session_), 0);
    EXPECT_EQ(caption.substr(0, 12), "Compare pch(");
    EXPECT_EQ(columns, "Solution;Baseline;Difference;%Difference;");

    // With a model name the engine does not know there is nothing to list. The function reports
    // this with a box and the result 1, and the dialog is not opened.
    ASSERT_EQ(DoMuteCmd(session_, "SET MODEL MODNAME NOSUCH;"), 0);
    driver().AnswerBox(Ok, "Cannot compare solution.");
    EXPECT_EQ(DoSolCompare(session_), 1);
}

TEST_F(EngineDialogsTest, OptionsAreSetInOrderAndARefusalStopsAtItsPage) {
    RecordingEngine engine;
    driver().OnModal(OptionsForm, [&](ui::Form& f) {
        EXPECT_EQ(f.caption, "Options");
        EXPECT_EQ(f.Get<ui::ComboBox>("cboFrequency").text(), "ANNUAL");
        EXPECT_EQ(Edit(f, "txtFrom").text(), "2001A1");
        EXPECT_EQ(Edit(f, "txtTo").text(), "2010A1");
        EXPECT_EQ(f.Get<ui::CheckBox>("chkEraseWork").value(), 0);
        f.Get<ui::ComboBox>("cboFrequency").SetText("Fortnightly");
        // The dialog is left on another page on purpose, so that the turn to page 0 after the
        // refusal can be seen.
        Page(f, 3);
        driver().AnswerBox(Ok, "Set Frequency failed.");
        driver().Click(f.Get("btnOK"));
        EXPECT_EQ(f.Get<ui::TabStrip>("tabPages").tab(), 0);
        // The steps after a refused one are not sent. The list also shows that filling the dialog
        // on opening leaves no recorded command.
        EXPECT_EQ(engine.commands, Lines{"Set Frequency Fortnightly;"}) << "nothing else is sent";
        f.Get<ui::ComboBox>("cboFrequency").SetText("Quarterly");
        Edit(f, "txtFrom").SetText("2001Q1");
        Edit(f, "txtTo").SetText("2004Q4");
        Edit(f, "txtFile").SetText("SESSION.LST");
        // Position 0 is Update, which the engine is sent as OVERLAY.
        f.Get<ui::ComboBox>("cboModify").SetListIndex(0);
        Edit(f, "txtMissing").SetText("3");
        f.Get<ui::CheckBox>("chkEraseWork").SetValue(1);
        f.Get<ui::CheckBox>("chkStoreBanks").SetValue(1);
        driver().Click(f.Get("btnOK"));
        EXPECT_FALSE(f.visible());
    });
    EXPECT_EQ(DoOptions(session_), 0);
    // One refused command from the first attempt and the five steps of the second make six. The
    // choice to erase the work bank adds none, since it is kept in the session and not in the
    // engine.
    ASSERT_EQ(engine.commands.size(), 6u) << ::testing::PrintToString(engine.commands);
    EXPECT_EQ(engine.commands[1], "Set Frequency Quarterly;");
    EXPECT_EQ(engine.commands[2], "Set Period 2001Q1 2004Q4;");
    EXPECT_NE(engine.commands[3].find("Set Savefile OFFLINE N Capture "), std::string::npos);
    EXPECT_NE(engine.commands[3].find(" TRANSPUT SESSION.LST Append N;"), std::string::npos);
    EXPECT_NE(engine.commands[4].find(" Banks Y;"), std::string::npos);
    EXPECT_NE(engine.commands[5].find("MODIFY OVERLAY Limit "), std::string::npos);
    // The missing value belongs to the databank step, so it arrives in the same text, behind the
    // bank's settings.
    EXPECT_NE(engine.commands[5].find("; Set CALCULATE G_MAX 3;"), std::string::npos);
    EXPECT_EQ(session_->EraseWork, 1);
    EXPECT_EQ(Assign("CURRENT CALCULATION MISSING"), "3");
    EXPECT_EQ(Assign("CURRENT PERIOD START"), "2001Q1");

    // A second dialog shows whether the values were really stored: the boxes are filled afresh
    // from the engine and the session.
    driver().OnModal(OptionsForm, [&](ui::Form& f) {
        EXPECT_EQ(f.Get<ui::CheckBox>("chkEraseWork").value(), 1);
        EXPECT_EQ(f.Get<ui::CheckBox>("chkStoreBanks").value(), 1);
        EXPECT_EQ(Edit(f, "txtFile").text(), "SESSION.LST");
        EXPECT_EQ(Edit(f, "txtMissing").text(), "3");
        // The defaults are sent to the engine at once, so Cancel does not take them back. The
        // check box is different: it reaches the session only through OK.
        driver().Click(f.Get("btnDefaults"));
        f.Get<ui::CheckBox>("chkEraseWork").SetValue(0);
        driver().Click(f.Get("btnCancel"));
    });
    EXPECT_EQ(DoOptions(session_), 0);
    EXPECT_EQ(session_->EraseWork, 1) << "Cancel keeps the session's choice";
    EXPECT_EQ(engine.commands.back(), "Set Defaults;");
}

TEST_F(EngineDialogsTest, ReceiveLinksAndUnlinksThroughTheEngine) {
    // The engine has no host here: the link query is answered for it, once with a prompt that
    // nobody answers (the dialog ends the command itself) and then with a list of banks.
    int queries = 0;
    // The texts are compared as the engine gets them. What the function does not answer goes on to
    // the real engine, and so the Set commands leave values that can be read back at the end.
    RecordingEngine engine([&](const std::string& command, std::string& output,
                               std::string& request, std::int16_t& mode) {
        if (command == "Remote Query Banks;") {
            ++queries;
            if (queries == 1) {
                request = "Host password?";
                mode = 1;
            } else {
                output = "Remote banks\n\nName  Title\n USECON  US economy\nCPI  prices\nend\n";
                mode = 0;
            }
            return true;
        }
        // An empty command is the reply to the open prompt. The counter limits this answer to the
        // time between the first and the second query.
        if (command.empty() && queries == 1) {
            mode = 0;  // the prompt's command ends
            return true;
        }
        // Only commands that begin with Receive are answered here, so "Set Receive" still reaches
        // the engine. "Link;" has to match exactly, which lets "Set Link Filename" through as
        // well.
        if (command.rfind("Receive", 0) == 0 || command == "Link;") {
            mode = 0;
            return true;
        }
        return false;
    });
    // Both settings differ from what an empty form would show, so the checks below prove that the
    // list and the check box were filled from the engine.
    ASSERT_EQ(DoMuteCmd(session_, "SET CALENDAR COLLAPSE MAXIMUM; SET RECEIVE CAPTION YES;"), 0);
    driver().OnModal(ReceiveForm, [&](ui::Form& f) {
        EXPECT_EQ(f.caption, "Receive Series");
        auto& grid = f.Get<ui::Grid>("grdSeries");
        // One heading row and fifty rows for names.
        EXPECT_EQ(grid.rows(), 51);
        EXPECT_EQ(grid.TextMatrix(0, 0), "Series");
        EXPECT_EQ(grid.TextMatrix(0, 1), "As");
        EXPECT_EQ(f.Get<ui::ComboBox>("cboCollapse").text(), "Maximum");
        EXPECT_EQ(f.Get<ui::CheckBox>("chkLabels").value(), 1);
        EXPECT_EQ(f.Get<ui::CheckBox>("chkCollapse").value(), 0);
        EXPECT_EQ(f.Get("lblLinkStatus").caption, "Not Linked");
        EXPECT_EQ(Edit(f, "txtLinkFile").text().empty(), false) << "the engine's link file";
        Page(f, 2);
        Edit(f, "txtLinkFile").SetText("  ");
        driver().AnswerBox(Ok, "Enter Link file name.");
        driver().Click(f.Get("btnLink"));
        Edit(f, "txtLinkFile").SetText((work_ / "HOST.LIN").string());
        // Emptied first, so that the names found after linking can only come from the query's
        // answer.
        Edit(f, "txtBanks").SetText("");
        driver().Click(f.Get("btnLink"));
        EXPECT_EQ(f.Get("lblUnlinkStatus").caption, "Linked");
        EXPECT_EQ(Edit(f, "txtBanks").text(), "USECON,CPI");
        // Row 2 is left empty between two names and is skipped. The blanks around GDP are dropped,
        // and the status counts the two names and not the rows.
        grid.SetTextMatrix(1, 0, " GDP ");
        grid.SetTextMatrix(1, 1, "GDP2");
        grid.SetTextMatrix(3, 0, "CPI");
        driver().Click(f.Get("btnReceive"));
        EXPECT_EQ(f.Get("lblReceiveStatus").caption, "Received 2 Series");
        f.Get<ui::CheckBox>("chkSaveOptions").SetValue(1);
        driver().Click(f.Get("btnReceive"));
        Page(f, 3);
        Edit(f, "txtUnlinkFile").SetText((work_ / "HOST.UNL").string());
        f.Get<ui::CheckBox>("chkUnlinkWhenDone").SetValue(1);
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoReceive(session_), 0);
    // The first click puts the option block into each Receive command. The second, with saving on,
    // sends the options once through Set Receive and leaves the block out of the commands after
    // it.
    EXPECT_EQ(engine.With("Receive"),
              (Lines{"Receive< CAPTION ON DATA ON DOCU NO CONVERT NO>Series GDP As GDP2;",
                     "Receive< CAPTION ON DATA ON DOCU NO CONVERT NO>Series CPI;",
                     "Set Receive CAPTION ON DATA ON DOCU NO CONVERT NO;",
                     "Receive Series GDP As GDP2;", "Receive Series CPI;"}));
    EXPECT_EQ(engine.With("Link"),
              (Lines{"Set Link Filename " + (work_ / "HOST.LIN").string() + ";", "Link;"}));
    // Unlinking on close is sent as one text of two commands, the file name first, since the
    // Unlink behind it uses that name.
    EXPECT_EQ(engine.With("Unlink"),
              Lines{"Set Unlink Filename " + (work_ / "HOST.UNL").string() + ";Unlink;"});
    // The collapse method is sent once for each click on Receive, not once for each series.
    EXPECT_EQ(engine.With("Set Calendar Collapse"),
              (Lines{"Set Calendar Collapse Maximum;", "Set Calendar Collapse Maximum;"}));
    EXPECT_EQ(Assign("CURRENT RECEIVE CONVERT").substr(0, 1), "N");
    EXPECT_EQ(Assign("CURRENT UNLINK FILENAME"), (work_ / "HOST.UNL").string());
    // The unanswered prompt was ended with an empty answer before the next command.
    const auto prompt =
        std::find(engine.commands.begin(), engine.commands.end(), "Remote Query Banks;");
    // The entry behind the query is read next, so the query has to be found first. The search
    // stops at the first one, which is the one that raised the prompt.
    ASSERT_NE(prompt, engine.commands.end());
    EXPECT_EQ(*(prompt + 1), "");
}

TEST_F(EngineDialogsTest, ReceiveWithoutAHostShowsTheEnginesAnswer) {
    RecordingEngine engine;
    driver().OnModal(ViewForm, [&](ui::Form& f) {
        EXPECT_NE(Edit(f, "txtView").text().find("cannot be found: HOST.LIN"), std::string::npos)
            << Edit(f, "txtView").text();
        driver().Click(f.Get("btnClose"));
    });
    driver().OnModal(ReceiveForm, [&](ui::Form& f) {
        EXPECT_EQ(f.Get("lblReceiveStatus").caption, "Not Linked");
        Edit(f, "txtLinkFile").SetText("HOST.LIN");
        f.Get<ui::Grid>("grdSeries").SetTextMatrix(1, 0, "GDP");
        // Receiving while not linked tries to link first. The link file does not exist, so the
        // engine's message is shown in the view dialog and no Receive is sent.
        driver().Click(f.Get("btnReceive"));
        EXPECT_EQ(f.Get("lblLinkStatus").caption, "Not Linked");
        driver().AnswerBox(Ok, "No series to save.");
        f.Get<ui::Grid>("grdSeries").SetTextMatrix(1, 0, "");
        driver().Click(f.Get("btnSaveList"));
        driver().AnswerBox(Ok, "No series to display.");
        driver().Click(f.Get("btnSeriesData"));
        // Unlinking some banks keeps the communication link; the whole link drops it.
        Page(f, 3);
        Edit(f, "txtUnlinkFile").SetText("OFF.UNL");
        Edit(f, "txtBanks").SetText("USECON");
        f.Get<ui::CheckBox>("chkBanksOnly").SetValue(1);
        driver().AnswerBox(Ok, "Unlink command failed.");
        driver().Click(f.Get("btnUnlink"));
        f.Get<ui::CheckBox>("chkBanksOnly").SetValue(0);
        driver().AnswerBox(Ok, "Unlink command failed.");
        driver().Click(f.Get("btnUnlink"));
        Edit(f, "txtUnlinkFile").SetText(" ");
        driver().AnswerBox(Ok, "Enter Unlink file name.");
        driver().Click(f.Get("btnUnlink"));
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoReceive(session_), 0);
    EXPECT_EQ(Assign("CURRENT LINK FILENAME"), "HOST.LIN");
    EXPECT_EQ(Assign("CURRENT UNLINK FILENAME"), "OFF.UNL");
    // The file name goes out before each of the two attempts. With banks only, the names from the
    // box follow Unlink; without it their place stays empty, which gives "Unlink ;".
    EXPECT_EQ(engine.With("Unlink"), (Lines{"Set Unlink Filename OFF.UNL;", "Unlink USECON;",
                                            "Set Unlink Filename OFF.UNL;", "Unlink ;"}))
        << "a blank unlink file name sends nothing on closing";
    // Two drops are expected: one from the failed link and one from the unlink of the whole link.
    // The unlink limited to banks adds none.
    EXPECT_EQ(engine.With("Communicate"), (Lines{"Communicate Drop;", "Communicate Drop;"}))
        << "a failed link drops the communication link";
    EXPECT_EQ(engine.With("BLKSIZE"), Lines{"SET COMMUNICATE BLKSIZE 1750;"}) << "a local engine";
    EXPECT_TRUE(engine.With("Receive").empty()) << "nothing is received without a link";
}

TEST_F(EngineDialogsTest, IndexedNamesFillTheReceiveGrid) {
    // The sixty definitions are joined into one command text, and each series holds its own number
    // as its value.
    std::string series = "SERIES S1 = 1";
    for (int i = 2; i <= 60; ++i)
        series += "; SERIES S" + std::to_string(i) + " = " + std::to_string(i);
    ASSERT_EQ(DoMuteCmd(session_, (series + "; LIST MAIN = X, G;").c_str()), 0);
    // Registers the script for the index dialog that the next click opens, so it is called again
    // before each use. The type is captured by value because the script runs after this function
    // has returned.
    const auto pick_all = [&](const char* type) {
        driver().OnModal(IndexForm, [&, type](ui::Form& f) {
            const bool series = std::string(type) == "Series";
            driver().Type(f.Get("txtMask"), series ? "S*" : "MAIN");
            driver().Click(f.Get("btnIndex"));
            auto& list = f.Get<ui::ListBox>("lstObjects");
            if (series) {
                EXPECT_EQ(list.list_count(), 60);
            }
            for (int i = 0; i < list.list_count(); ++i)
                list.SetSelected(i, true);
            if (!series) list.SetListIndex(0);
            driver().Click(f.Get("btnOK"));
        });
    };
    std::string columns;
    driver().OnModal(SeriesForm, [&](ui::Form& f) {
        const auto& grid = f.Get<ui::Grid>("grdData");
        for (int c = 1; c < grid.cols(); ++c)
            columns += TrimBlanks(grid.TextMatrix(0, c)) + ";";
        driver().Click(f.Get("btnClose"));
    });
    driver().OnModal(ReceiveForm, [&](ui::Form& f) {
        auto& grid = f.Get<ui::Grid>("grdSeries");
        pick_all("Series");
        driver().Click(f.Get("btnIndexSeries"));
        // The grid is sized to the names: 60 + 11 = 71 rows here and 2 + 11 = 13 after the list is
        // chosen. The heading row is one of the eleven.
        EXPECT_EQ(grid.rows(), 71) << "sixty names and eleven rows more";
        EXPECT_EQ(grid.row(), 1);
        pick_all("List");
        driver().Click(f.Get("btnIndexLists"));
        EXPECT_EQ(grid.rows(), 13);
        // Choosing a list puts in its members and not its own name. They replace the sixty names
        // instead of following them.
        EXPECT_EQ(grid.TextMatrix(1, 0), "X");
        EXPECT_EQ(grid.TextMatrix(2, 0), "G");
        EXPECT_EQ(grid.TextMatrix(3, 0), "");
        // Gives the first row a new name and leaves the second without one, so the series dialog
        // should show Y for X but G for itself.
        grid.SetTextMatrix(1, 1, "Y");
        driver().Click(f.Get("btnSeriesData"));
        driver().Click(f.Get("btnReset"));
        EXPECT_EQ(grid.rows(), 51);
        EXPECT_EQ(grid.TextMatrix(1, 0), "");
        driver().Click(f.Get("btnClose"));
    });
    EXPECT_EQ(DoReceive(session_), 0);
    EXPECT_EQ(columns, "y;g;") << "a row's new name before its series name";
}

// ---- the link file editor

class MakeLinkTest : public DialogsTest {
  protected:
    // The editor needs no running engine, so a bare session is enough. The script is registered
    // first because DoMakeLink comes back only when the form is closed.
    int Make(const std::function<void(ui::Form&)>& script) {
        driver().OnModal(MakeLinkForm, script);
        ConnectType session;
        session.Style = 1;
        return DoMakeLink(&session);
    }
    static ui::TextBox& Edit(ui::Form& f, const char* name) { return f.Get<ui::TextBox>(name); }
};

TEST_F(MakeLinkTest, AFileWithEveryKeyIsReadBackByTheWebLink) {
    EXPECT_EQ(Make([&](ui::Form& f) {
                  EXPECT_EQ(f.caption, "Make Link");
                  EXPECT_EQ(Edit(f, "txtFile").text(), "QUORIN.LIN");
                  EXPECT_EQ(Edit(f, "txtUserId").text(), "*");
                  EXPECT_EQ(Edit(f, "txtPassword").text(), "*");
                  EXPECT_EQ(Edit(f, "txtPassword").password_char, '*');
                  EXPECT_EQ(Edit(f, "txtBillingId").text(), "NO");
                  EXPECT_EQ(Edit(f, "txtWaitTime").text(), "300");
                  EXPECT_EQ(f.Get<ui::ComboBox>("cboUseProxy").text(), "No");
                  EXPECT_FALSE(f.Get("txtProxy").enabled());
                  EXPECT_EQ(Edit(f, "txtServer").text(), "") << "no built-in server";
                  // The required entries are asked for one at a time, and each refusal leaves the
                  // form open for the next try. The proxy server is required only once the proxy
                  // is set to Yes.
                  driver().AnswerBox(Ok, "Enter the server.");
                  driver().Click(f.Get("btnOK"));
                  EXPECT_EQ(f.active_control(), &f.Get("txtServer"));
                  Edit(f, "txtServer").SetText("data.example");
                  Edit(f, "txtPassword").SetText("");
                  driver().AnswerBox(Ok, "Enter the password.");
                  driver().Click(f.Get("btnOK"));
                  Edit(f, "txtPassword").SetText("s3cret!pw");
                  // Chosen as a user would, so that the form reacts to the change and opens the
                  // proxy box.
                  f.Get<ui::ComboBox>("cboUseProxy").UserChoose(0);
                  EXPECT_TRUE(f.Get("txtProxy").enabled());
                  driver().AnswerBox(Ok, "Enter the proxy server.");
                  driver().Click(f.Get("btnOK"));
                  Edit(f, "txtProxy").SetText("proxy.example:8080");
                  Edit(f, "txtProxyUserId").SetText("puser");
                  Edit(f, "txtProxyPassword").SetText("pp");
                  Edit(f, "txtUserId").SetText("anna");
                  // The typed extension is replaced, so the pair is written as mylink.lin and
                  // mylink.unl and no mylink.txt appears.
                  Edit(f, "txtFile").SetText("mylink.txt");
                  driver().AnswerBox(Ok, "Link file created.");
                  driver().Click(f.Get("btnOK"));
              }),
              0);
    const fs::path lin = work_ / "mylink.lin";
    const fs::path unl = work_ / "mylink.unl";
    ASSERT_TRUE(fs::exists(lin));
    EXPECT_FALSE(fs::exists(work_ / "mylink.txt"));
    const std::string text = ReadAll(lin);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "no password in the clear";
    for (const char* key : {"SERVER=data.example", "USERID=anna", "BILLINGID=NO", "WAIT_TIME=300",
                            "HOSTDIR=ssl/qh", "SECURE=YES", "PROXY=proxy.example:8080",
                            "PROXY_USERID=puser", "USE_PROXY=YES", "[WEBLINK]"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    EXPECT_NE(ReadAll(unl).find("USED=NO"), std::string::npos);
    // Both files are checked for read and write by the owner alone. The mask removes the file type
    // bits, which stat puts in the same field.
    for (const fs::path& p : {lin, unl}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
    }
    CInternetObject web;
    // The settings are read before the link starts (which it cannot here).
    web.SetLinkFileName(lin.string(), nullptr);
    // The file holds the password only in scrambled form. That the web link reads the same text
    // back shows that the writer and the reader agree on the scrambling.
    EXPECT_EQ(web.settings().password, "s3cret!pw");
    EXPECT_EQ(web.settings().proxyPassword, "pp");
    EXPECT_EQ(web.settings().useProxy, "YES");
    EXPECT_EQ(web.settings().servers, std::vector<std::string>{"data.example"});
}

TEST_F(MakeLinkTest, ReadingAFileAndTheProxyChoice) {
    const fs::path lin = work_ / "QUORIN.LIN";
    // The scrambled form is made by the web link's own function, so the editor has to undo exactly
    // that. The proxy choice is in small letters and is still recognised, then written back in
    // capitals.
    std::ofstream(lin) << "[WEBLINK]\nSERVER=host.example\nPASSWORD=" << webScramblePassword("pw")
                       << "\nUSE_PROXY=registry\nHOSTDIR=other/dir\nSECURE=NO\n";
    std::string shown_password;
    EXPECT_EQ(Make([&](ui::Form& f) {
                  EXPECT_EQ(Edit(f, "txtFile").text(), lin.string()) << "found in the folder";
                  EXPECT_EQ(Edit(f, "txtServer").text(), "host.example");
                  shown_password = Edit(f, "txtPassword").text();
                  EXPECT_EQ(f.Get<ui::ComboBox>("cboUseProxy").text(), "Registry");
                  // With Registry the proxy box stays closed just as with No. It opens for Yes
                  // alone.
                  EXPECT_FALSE(f.Get("txtProxy").enabled());
                  // A bare name without extension is written to the current folder as plain.lin,
                  // and the file that was read stays as it is.
                  Edit(f, "txtFile").SetText("plain");
                  driver().AnswerBox(Ok, "Link file created.");
                  driver().Click(f.Get("btnOK"));
              }),
              0);
    EXPECT_EQ(shown_password, "pw");
    const std::string text = ReadAll(work_ / "plain.lin");
    EXPECT_NE(text.find("USE_PROXY=REGISTRY"), std::string::npos);
    EXPECT_NE(text.find("HOSTDIR=other/dir"), std::string::npos) << "kept as read";
    EXPECT_NE(text.find("SECURE=NO"), std::string::npos);
    EXPECT_TRUE(fs::exists(work_ / "plain.unl"));

    // Opening the stream empties the file, so nothing of the earlier settings is left. An unknown
    // proxy word reads as No, and the missing password takes its default "*", which is why OK
    // succeeds without typing one.
    std::ofstream(lin) << "[WEBLINK]\nSERVER=h\nUSE_PROXY=sometimes\n";
    EXPECT_EQ(Make([&](ui::Form& f) {
                  EXPECT_EQ(f.Get<ui::ComboBox>("cboUseProxy").text(), "No");
                  driver().AnswerBox(Ok, "Link file created.");
                  driver().Click(f.Get("btnOK"));
              }),
              0);
    EXPECT_NE(ReadAll(work_ / "QUORIN.lin").find("USE_PROXY=NO"), std::string::npos)
        << "the extension is written as .lin";
    // Only the part behind the last dot is replaced, so b.x.txt becomes b.x.lin. A name with a
    // folder in front stays where it is, with its separators as typed.
    EXPECT_EQ(LinkFilePath("a\\b.x.txt"), "a\\b.x.lin");
    // A dot in a folder's name is not taken for an extension, so the new one is added at the end.
    EXPECT_EQ(LinkFilePath("/d.ir/name"), "/d.ir/name.lin");
}

}  // namespace
}  // namespace quorin::dialogs
