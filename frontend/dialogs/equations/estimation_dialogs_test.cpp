// The estimation windows headless against the real engine: Estimate, Pool and Var, ARIMA and
// AutoBJ. For each what the user does, the exact command texts the window composes, and what
// the engine stored afterwards; Klein's Model I and Grunfeld's firms give figures to compare
// with other estimators.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;

// ---- reference data

// Klein's Model I, 1920 to 1941: C P WP I K(-1 year) X WG G T A, and the coefficients other
// estimators give (equation 1 to 3, constant first).
struct KleinData {
    // Cells stay as text, so the figures reach the SERIES commands digit for digit with no
    // rounding. A row's position stands for its year: row 0 is 1919 and row 22 is 1941.
    std::vector<std::vector<std::string>> rows;  // 1919..1941
    // Keyed by the first two words of a reference line joined with a space, as in "klein ols",
    // then by equation number. The lookup in the comparison test has to spell that key exactly.
    std::map<std::string, std::map<int, std::vector<double>>> b;
};

// Parses both reference files on the first call and hands out the same object afterwards, as the
// static local is initialised once. A file that cannot be opened adds nothing and raises no error
// here, so the gap shows up later, as a missing reference key or a series without values.
const KleinData& Klein() {
    static const KleinData data = [] {
        KleinData k;
        for (const char* file : {"/system/klein_gretl.txt", "/system/klein_systemfit.txt"}) {
            std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + file);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream words(line);
                std::string tag, kind, what;
                words >> tag >> kind;
                // Data lines from both files go into one list in reading order. Since position
                // means year, the rows must come in year order and appear once across the two
                // files.
                if (kind == "data") {
                    std::vector<std::string> row;
                    for (std::string v; words >> v;)
                        row.push_back(v);
                    k.rows.push_back(row);
                    continue;
                }
                // Lines that are not data have four leading words: tag, kind, what, equation
                // number. A line starting "klein ols b 2" ends up under key "klein ols", equation
                // 2.
                int equation = 0;
                words >> what >> equation;
                // Skipped before the map is touched, because operator[] on the next line would
                // create an empty entry for a line that holds no coefficients.
                if (what != "b") continue;
                std::vector<double>& values = k.b[tag + " " + kind][equation];
                for (double v; words >> v;)
                    values.push_back(v);
            }
        }
        return k;
    }();
    return data;
}

// Builds the commands that set up Klein's model: ten series from the data columns, the wage sum W,
// three equations to estimate and four identities. They must run in this order, since the
// equations refer to the series and the last command sets the period for the estimation.
std::vector<std::string> KleinCommands() {
    // The order matches the columns of a data row, since the loop below uses the same index for
    // the name and the cell. Moving a name here would give a series another column's figures.
    const char* names[] = {"C", "P", "WP", "I", "K", "X", "WG", "G", "T", "A"};
    std::vector<std::string> out = {"SET FREQUENCY ANNUAL;"};
    for (int c = 0; c < 10; ++c) {
        // The capital stock enters the model lagged, so K needs its 1919 value. It gets 23 values
        // for 1919 to 1941, the others 22 from 1920; the period set before each SERIES must match
        // that count.
        const bool capital = std::string(names[c]) == "K";
        out.push_back(capital ? "SET PERIOD 1919 1941;" : "SET PERIOD 1920 1941;");
        std::string series = std::string("SERIES ") + names[c] + " = ";
        // The first value takes no comma before it. Its index is 0 for K and 1 for the other
        // series, hence the same condition in the loop start and in the separator.
        for (std::size_t i = capital ? 0 : 1; i < Klein().rows.size(); ++i)
            series += (i == (capital ? 0u : 1u) ? "" : ", ") + Klein().rows[i][std::size_t(c)];
        out.push_back(series + ";");
    }
    // Automatic fitting is off while the equations are defined and on again at the end. The
    // identities have no constant and put the whole right side in parentheses. The final period
    // starts in 1921 because P, X and K lagged one year need a 1920 value.
    for (const char* c :
         {"SET PERIOD 1919 1941;", "SERIES W = WP + WG;", "SET EQUATION AUTOFIT NO;",
          "EQUATION CONS C = P FROM 0 TO 1, W;", "EQUATION INV I = P FROM 0 TO 1, K FROM 1 TO 1;",
          "EQUATION WAGE WP = X FROM 0 TO 1, A;", "EQUATION <CONSTANT NO> PROF P = (X - T - WP);",
          "EQUATION <CONSTANT NO> WTOT W = (WP + WG);",
          "EQUATION <CONSTANT NO> OUT X = (C + I + G);",
          "EQUATION <CONSTANT NO> CAP K = (K[-1] + I);", "SET EQUATION AUTOFIT YES;",
          "SET PERIOD 1921 1941;"})
        out.push_back(c);
    return out;
}

// Grunfeld's ten firms, 1935 to 1954: I1..I10, V1..V10, K1..K10, lists FIRMS, VALUE, KSTOCK,
// and the pooled coefficients (value, capital, constant).
std::vector<std::string> GrunfeldCommands(std::vector<double>& pooled) {
    // Values by kind and firm number, each already joined to the comma separated text a SERIES
    // command takes. The lines may therefore come in any order in the files.
    std::map<std::string, std::map<int, std::string>> values;
    std::stringstream in;
    // Both files are poured into one stream and parsed by a single loop. Nothing is put between
    // them, so the first must end with a line break or its last line would run into the next
    // file's first.
    for (const char* file : {"/pool/grunfeld_plm.txt", "/pool/grunfeld_gretl.txt"})
        in << std::ifstream(std::string(QUORIN_TEST_DATA_DIR) + file).rdbuf();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag, kind;
        words >> tag >> kind;
        // A data line reads: data, kind, firm, values. For "data invest 3 ..." the list is stored
        // under "invest" and 3, and becomes series I3 below.
        if (tag == "data") {
            int firm = 0;
            words >> firm;
            std::string list;
            for (std::string v; words >> v;)
                list += (list.empty() ? "" : ", ") + v;
            values[kind][firm] = list;
        } else if (tag == "common" && kind == "b" && pooled.empty()) {
            // The first "common b" line wins: once pooled holds values, the emptiness test above
            // skips later ones. The caller must pass an empty vector, otherwise nothing is read
            // and the old numbers remain.
            for (double v; words >> v;)
                pooled.push_back(v);
        }
    }
    std::vector<std::string> out = {"SET FREQUENCY ANNUAL;", "SET PERIOD 1935 1954;"};
    // The first name is the word used in the data files, the second the prefix of the series
    // names. The kind must match the files exactly, as a wrong word would silently create an empty
    // entry when the values are looked up.
    const std::pair<const char*, const char*> series[] = {
        {"invest", "I"}, {"value", "V"}, {"kstock", "K"}};
    for (const auto& [kind, prefix] : series) {
        // The investment list is called FIRMS and the other two take the kind as name. The tests
        // write these as VALUE and KSTOCK in the Pool command.
        std::string list = std::string("LIST ") + (prefix[0] == 'I' ? "FIRMS" : kind) + " = ";
        for (int firm = 1; firm <= 10; ++firm) {
            // Firm 1 of "invest" gives "SERIES I1 = ...;" and starts the list text with "I1"; firm
            // 2 appends ", I2". The LIST command is added after its ten series.
            const std::string name = prefix + std::to_string(firm);
            out.push_back("SERIES " + name + " = " + values[kind][firm] + ";");
            list += (firm == 1 ? "" : ", ") + name;
        }
        out.push_back(list + ";");
    }
    return out;
}

// Base of every fixture below. It adds short ways to set up the engine, tick boxes and look at
// what the engine has stored; windows, driver and recorded commands come from DialogTest.
class EstimationDialogsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before env_ is dereferenced.
        if (HasFatalFailure()) return;
        RegisterEquationDialogs(*env_);
        // The state lives outside the fixture, so it is set back to its defaults; otherwise one
        // test's leftovers, such as the builder flag, would reach the next.
        EquationState() = EquationDialogState{};
    }
    // Sends setup commands in the given order. The tests rely on these staying out of Commands(),
    // which they compare with the window's own commands right after setup.
    void Engines(const std::vector<std::string>& commands) {
        for (const std::string& c : commands)
            Engine(c);
    }
    // Sets the value straight on the control, 1 for ticked and 0 for cleared, without moving the
    // focus or clicking.
    void Check(ui::Form& form, const std::string& box, bool on) {
        form.Get<ui::CheckBox>(box).SetValue(on ? 1 : 0);
    }
    // The first column of a stored matrix as numbers.
    std::vector<double> Column(const std::string& name) {
        // The engine returns the matrix as text with one line per row; the two sizes are filled by
        // the call but not needed, as the lines themselves are walked.
        std::int16_t rows = 0, columns = 0, status = 0;
        const std::string text = ServerMatrix(session_, name, "NA", 12, rows, columns, status);
        // A non-fatal check, since the fatal ones need a function that returns void. On failure
        // the caller gets whatever could be parsed, which is why callers check the size before
        // they index.
        EXPECT_EQ(status, 0) << name;
        std::vector<double> values;
        std::istringstream in(text);
        std::string row;
        while (std::getline(in, row)) {
            std::istringstream cells(row);
            double v = 0;
            // A row whose first cell is not a number, such as the NA text, is dropped. The result
            // can then be shorter than the matrix, and later values move up.
            if (cells >> v) values.push_back(v);
        }
        return values;
    }
    std::string AskEngineForTest(const std::string& text) {
        std::int16_t status = 0;
        return AskEngine(*env_, text, status);
    }
    // Tells whether WORK holds an object of the given kind. The tests pass 4 for coefficient
    // matrices, 2 for series and 8 for equations. A bank written in the name is split off but not
    // used for the search.
    bool Exists(const std::string& name, int kind) {
        std::string bank, base, version;
        SplitObjectName(name, bank, base, version);
        // The commas on both sides make the search match whole names: ",X1," is not found in
        // ",X10,X2,", while a bare "X1" would be. Case counts, so names must be given in capitals
        // as the engine lists them.
        return ("," + Objects("WORK", kind, version) + ",").find("," + base + ",") !=
               std::string::npos;
    }
    // Counts the boxes since the test began, answered ones included. After one expected refusal
    // the count stays at 1, so a later check for 1 means that no further box appeared.
    std::size_t Boxes() const { return driver_->boxes().size(); }
};

// ---- Estimate

TEST_F(EstimationDialogsTest, EstimateWritesEveryTokenInTableOrder) {
    Engines(KleinCommands());
    ui::Form& form = Show(EstimateFormName);
    EXPECT_EQ(form.caption, "Estimate Equations");
    EXPECT_EQ(form.help_context_id, 2700);
    // The engine's own settings come in: the method it holds selected, its versions.
    EXPECT_EQ(form.Get<ui::ListBox>("lstMethod").list_index(), 2);
    EXPECT_EQ(Text(form, "txtEqnVers1"), "OLS");
    // The choice of method drives what can be edited: Two Stage opens the second stage's frame and
    // version box and leaves the third stage's controls disabled.
    Choose(form, "lstMethod", "Two Stage");
    EXPECT_TRUE(form.Get("fra2Stage").enabled());
    EXPECT_TRUE(form.Get("txtEqnVers2").enabled());
    EXPECT_FALSE(form.Get("fra3Stage").enabled());
    EXPECT_FALSE(form.Get("chkCoeffs3").enabled());
    // One tick in each group, at a different stage, so the expected command holds both spellings,
    // "Coeffs1" for a ticked box and "Coeffs2 No" for a cleared one. A mix-up between stages would
    // change the text.
    for (const char* box : {"chkCoeffs1", "chkSeries2", "chkStats3", "chkTrace"})
        Check(form, box, true);
    // Two empty boxes with different results: an empty version leaves out Eqver2 altogether, while
    // an empty Retain still writes "Retain=". Eqver3=THREE is written although its stage is
    // disabled.
    SetText(form, "txtEqnVers2", "");
    SetText(form, "txtRetain", "");
    SetText(form, "txtLimit", "50");
    Type(form, "txtEquations", "CONS,INV,WAGE,PROF,WTOT,OUT,CAP");
    // An empty Retain= is written as the window's table has it; the engine wants a number
    // there, and its refusal is shown with the window left open.
    driver_->AnswerBox(platform::AnswerOk, "Estimate command failed.");
    // The answer has to be queued before the click, because the box comes up while the click is
    // being handled.
    Click(form, "btnOK");
    EXPECT_EQ(Commands(),
              Texts{"Estimate <Method=TWO Eqver1=OLS Eqver3=THREE Series1 No Series2 Series3 "
                    "Stats1 No Stats2 No Stats3 Coeffs1 Coeffs2 No Coeffs3 No Retain= Limit=50 "
                    "Accuracy=6 Tolerate=0 Trace> CONS,INV,WAGE,PROF,WTOT,OUT,CAP;"});
    EXPECT_TRUE(Loaded(EstimateFormName));
    EXPECT_FALSE(Exists("C.COEFF1", 4)) << "nothing was stored by the failed run";
    // Forgets the refused command, so that Commands() holds the second run alone. The window is
    // the same one, and only Retain differs.
    sent_.clear();
    SetText(form, "txtRetain", "0");
    Click(form, "btnOK");
    EXPECT_EQ(Commands(),
              Texts{"Estimate <Method=TWO Eqver1=OLS Eqver3=THREE Series1 No Series2 Series3 "
                    "Stats1 No Stats2 No Stats3 Coeffs1 Coeffs2 No Coeffs3 No Retain=0 Limit=50 "
                    "Accuracy=6 Tolerate=0 Trace> CONS,INV,WAGE,PROF,WTOT,OUT,CAP;"});
    // Still the one box from the refused run, so the accepted run showed none.
    EXPECT_EQ(Boxes(), 1u) << driver_->boxes().back().text;
    EXPECT_FALSE(Loaded(EstimateFormName)) << "success unloads the window";
    // The coefficients are stored under the dependent variable, here C, and the stage number, not
    // under the equation name CONS.
    EXPECT_TRUE(Exists("C.COEFF1", 4));
}

// Runs the seven equations by each method and compares the three estimated ones with the reference
// coefficients. The identities are sent too, as the system methods need the whole model, but they
// have no coefficients to compare.
TEST_F(EstimationDialogsTest, EstimateOnKleinAgreesWithOtherEstimators) {
    Engines(KleinCommands());
    const struct {
        const char* method;
        const char* reference;
        int stage;
    } cases[] = {{"OLS", "klein ols", 1},
                 {"Two Stage", "klein tsls", 2},
                 {"Three Stage", "systemfit 3sls", 3}};
    // In the order of the references' equation numbers: 1 is consumption, 2 investment, 3 private
    // wages. Entry e - 1 names the matrix that belongs to reference equation e.
    const char* dependents[] = {"C", "I", "WP"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Opened anew for each method, because a successful run unloads the window.
        ui::Form& form = Show(EstimateFormName);
        Choose(form, "lstMethod", c.method);
        Check(form, "chkCoeffs" + std::to_string(c.stage), true);
        Type(form, "txtEquations", "cons,inv,wage,prof,wtot,out,cap");
        Click(form, "btnOK");
        // Fatal, since without a stored result the comparisons below mean nothing. The text after
        // << is evaluated only when the check fails, and then there is at least one box, so
        // front() is valid.
        ASSERT_EQ(driver_->boxes().size(), 0u) << driver_->boxes().front().text;
        for (int e = 1; e <= 3; ++e) {
            // Looked up with find, as the map is const and operator[] would not compile. A key
            // missing from the files fails here with its name.
            const auto found = Klein().b.find(c.reference);
            ASSERT_NE(found, Klein().b.end()) << c.reference;
            const std::vector<double>& want = found->second.at(e);
            const std::vector<double> got =
                Column(std::string(dependents[e - 1]) + ".COEFF" + std::to_string(c.stage));
            ASSERT_EQ(got.size(), 4u) << dependents[e - 1];
            // The references are turned by one place to match: got[0] is compared with want[1],
            // got[1] with want[2], got[2] with want[3], and got[3], the constant, with want[0].
            for (std::size_t i = 0; i < 4; ++i) {
                // The engine keeps the constant last, the references first.
                const double w = want[(i + 1) % 4];
                // The tolerance is relative to the reference: a coefficient of 16 may differ by
                // 0.00008, one of 0.2 by 0.000001.
                EXPECT_NEAR(got[i], w, 5e-6 * std::fabs(w)) << dependents[e - 1] << " " << i;
            }
        }
    }
}

TEST_F(EstimationDialogsTest, EstimateWithoutEquationsAndAFailure) {
    Engines(KleinCommands());
    ui::Form& form = Show(EstimateFormName);
    Choose(form, "lstMethod", "OLS");
    EXPECT_FALSE(form.Get("fra2Stage").enabled());
    EXPECT_FALSE(form.Get("fra3Stage").enabled());
    // With no equation named the window does not refuse: the command goes out with nothing between
    // ">" and ";".
    Type(form, "txtEquations", "");
    Click(form, "btnOK");
    // Fatal, so that the element access on the next line cannot run on an empty list.
    ASSERT_EQ(Commands().size(), 1u);
    const std::string sent = Commands()[0];
    // Only the two ends are compared. The first 20 characters are exactly "Estimate <Method=OLS",
    // and the last 10 show that no name follows the options.
    EXPECT_EQ(sent.substr(0, 20), "Estimate <Method=OLS");
    EXPECT_EQ(sent.substr(sent.size() - 10), "Trace No>;") << sent;
    // An equation the engine cannot find: the output and the failure line, the window stays.
    ui::Form& again = Show(EstimateFormName);
    Type(again, "txtEquations", "NOSUCH");
    driver_->AnswerBox(platform::AnswerOk, "Estimate command failed.");
    Click(again, "btnOK");
    EXPECT_TRUE(Loaded(EstimateFormName));
}

// ---- Pool

TEST_F(EstimationDialogsTest, PoolRefusesIncompleteInputAndKeepsTheArListToFive) {
    ui::Form& form = Show(PoolFormName);
    EXPECT_EQ(form.caption, "Pooled Cross-Section Regression");
    // The steps build on each other: each fills one more box and keeps the earlier ones, so the
    // next missing item is the one reported. An empty box name changes nothing, and an empty
    // message means that the step only fills its box.
    const struct {
        const char* box;
        const char* text;
        const char* message;
        const char* focus;
    } steps[] = {
        {"", "", "Please enter the Pool Name.", "txtPoolName"},
        {"txtPoolName", "GRUN", "Enter the List Name containing Equation Names.", "txtEqnList"},
        {"txtEqnList", "FIRMS", "Enter the Right-Hand Side Expression.", "txtRHS"},
        {"txtRHS", "VALUE", "", ""},
        {"txtNormOutput", "OUT",
         "A List w/ Output Variable Names AND a Formula are required for Normalization.",
         "txtNormalize"},
    };
    for (const auto& step : steps) {
        if (*step.box != '\0') Type(form, step.box, step.text);
        // By this step name, list and right side are all there. A click would send the command, so
        // the loop goes on to the half-filled normalization first.
        if (*step.message == '\0') continue;
        // Moves away from the first tab, so that finding tab 0 afterwards proves the refusal
        // brought the user back to the box in question.
        form.Get<ui::TabStrip>("tbPool").SetTab(2);
        driver_->AnswerBox(platform::AnswerOk, step.message);
        Click(form, "btnEstimate");
        EXPECT_EQ(form.Get<ui::TabStrip>("tbPool").tab(), 0) << step.message;
        ASSERT_NE(form.active_control(), nullptr);
        EXPECT_EQ(form.active_control()->name(), step.focus) << step.message;
    }
    // The other half of the same rule: a formula without output names is refused too, and the
    // focus now goes to the box for the names. Only part of the message is given to the driver.
    Type(form, "txtNormOutput", "");
    Type(form, "txtNormalize", "X=??");
    driver_->AnswerBox(platform::AnswerOk, "AND a Formula");
    Click(form, "btnEstimate");
    EXPECT_EQ(form.active_control()->name(), "txtNormOutput");
    EXPECT_TRUE(Commands().empty());

    // The AR list: a click while the list is active adds its lag; the sixth is refused.
    auto& list = form.Get<ui::ListBox>("lstAR");
    driver_->Focus(list);
    Choose(form, "lstAR", "AR  3");
    Choose(form, "lstAR", "AR  7");
    EXPECT_EQ(Text(form, "txtAR"), "3,7");
    // Arrow keys move the selection and add nothing; Enter adds the current lag.
    driver_->Keys(form, "{DOWN}{DOWN}");
    // AR 7 sits at index 6, as the list starts with AR 1 at index 0. Two steps down reach index 8,
    // which is AR 9, the lag that Enter then adds.
    EXPECT_EQ(list.list_index(), 8);
    EXPECT_EQ(Text(form, "txtAR"), "3,7");
    driver_->Keys(form, "{ENTER}");
    EXPECT_EQ(Text(form, "txtAR"), "3,7,9");
    // Lags are kept in the order they were added, not sorted, which gives "3,7,9,1,2". That makes
    // five, so the next click meets the limit and leaves the text as it was.
    Choose(form, "lstAR", "AR  1");
    Choose(form, "lstAR", "AR  2");
    driver_->AnswerBox(platform::AnswerOk, "A Maximum of 5 AR terms are allowed.");
    Choose(form, "lstAR", "AR  4");
    EXPECT_EQ(Text(form, "txtAR"), "3,7,9,1,2");
    // Typed past five: cut to five when the box is left.
    Type(form, "txtAR", "1,2,3,4,5,6");
    driver_->AnswerBox(platform::AnswerOk, "A Maximum of 5 AR terms are allowed.");
    // Moving the focus makes the AR box lose it, and that is when the text is cut. The answer is
    // queued beforehand because the box appears during this call.
    driver_->Focus(form.Get("txtRHS"));
    EXPECT_EQ(Text(form, "txtAR"), "1,2,3,4,5");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(EstimationDialogsTest, PoolOnGrunfeldKeepsItsGeneralOptionsForTheNextRun) {
    std::vector<double> pooled;
    Engines(GrunfeldCommands(pooled));
    // Must hold before pooled is indexed below. The order is value, capital, constant, the same as
    // in the right-hand side typed here, so unlike Klein's coefficients these need no turning.
    ASSERT_EQ(pooled.size(), 3u);
    ui::Form& form = Show(PoolFormName);
    general_text_ = "Places=3";
    Click(form, "btnGenOptions");
    EXPECT_EQ(general_shown_, 1);
    EXPECT_TRUE(slots_.slot[4].empty()) << "the window keeps its own copy";
    Type(form, "txtPoolName", "GRUN");
    Type(form, "txtEqnList", "FIRMS");
    Type(form, "txtRHS", "VALUE, KSTOCK, CONSTANT");
    Check(form, "chkCoeffs", true);
    Check(form, "chkEquations", false);
    Click(form, "btnEstimate");
    ASSERT_EQ(Boxes(), 0u) << driver_->boxes().front().text;
    const std::string options = "Equations No Series Stats No Coeffs Trace No Accuracy=6";
    ASSERT_EQ(Commands().size(), 1u);
    // "Pool <" is 6 characters, hence 6 plus the length of the options. The general options are
    // looked for separately because they come at the very end, after Version=NULL.
    EXPECT_EQ(Commands()[0].substr(0, 6 + options.size()), "Pool <" + options);
    EXPECT_NE(Commands()[0].find(" Version=NULL Places=3> GRUN FIRMS = VALUE, KSTOCK, CONSTANT;"),
              std::string::npos)
        << Commands()[0];
    // Unlike Estimate, a successful Pool run keeps the window and minimises it, with a shorter
    // caption that is replaced again when the window is restored.
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
    EXPECT_EQ(form.caption, "Pooled Regression");
    const std::vector<double> got = Column("GRUN.COEFF");
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], pooled[i], 1e-6 * std::fabs(pooled[i])) << i;

    // The next run sends the same general options; an AR list and a normalization join in.
    form.SetWindowState(ui::WindowNormal);
    EXPECT_EQ(form.caption, "Pooled Cross-Section Regression");
    sent_.clear();
    // The options button is not clicked again, so "Places=3" in this second command comes from the
    // window's own copy. The AR list follows the right side as " AR=1".
    Type(form, "txtPoolName", "GRUNAR");
    Type(form, "txtAR", "1");
    Click(form, "btnEstimate");
    ASSERT_EQ(Boxes(), 0u) << driver_->boxes().front().text;
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_NE(Commands()[0].find("Places=3> GRUNAR FIRMS = VALUE, KSTOCK, CONSTANT AR=1;"),
              std::string::npos)
        << Commands()[0];
    // A failure shows the engine's output; the window stays as it is.
    form.SetWindowState(ui::WindowNormal);
    Type(form, "txtEqnList", "NOSUCHLIST");
    driver_->AnswerBox(platform::AnswerOk, "Pool command failed.");
    Click(form, "btnEstimate");
    // A failed run does not minimise, so the name of the list can be corrected at once.
    EXPECT_EQ(form.window_state(), ui::WindowNormal);
    ui::App().Unload(form);
    // Unloading does not write the options back to the shared slot either, so other windows are
    // unaffected.
    EXPECT_TRUE(slots_.slot[4].empty());
}

// ---- Var

constexpr const char* VarData[] = {
    "SET FREQUENCY QUARTERLY;",
    "SET PERIOD 1980Q1 1989Q4;",
    "SERIES GDP = 100,101,103,102,104,106,107,106,108,110,111,113,112,114,116,115,117,119,120,"
    "122,121,123,125,126,125,127,129,130,132,131,133,135,134,136,138,139,141,140,142,144;",
    "SERIES INV = 20,21,20,22,23,22,24,25,24,26,25,27,28,27,29,30,29,31,32,31,33,32,34,35,34,"
    "36,37,36,38,39,38,40,41,40,42,41,43,44,43,45;",
    "SERIES Y = 5,6,5,7,6,8,7,9,8,7,9,10,9,11,10,12,11,10,12,13,12,14,13,15,14,13,15,16,15,17,"
    "16,18,17,16,18,19,18,20,19,21;",
    "SERIES G = 3,4,3,5,4,4,5,6,5,5,6,7,6,6,7,8,7,7,8,9,8,8,9,10,9,9,10,11,10,10,11,12,11,11,"
    "12,13,12,12,13,14;",
    "SET PERIOD 1982Q1 1989Q4;",
};

// Adds the series that the vector autoregressions need and short access to the grids' cells.
class VarDialogTest : public EstimationDialogsTest {
  protected:
    void SetUp() override {
        EstimationDialogsTest::SetUp();
        if (HasFatalFailure()) return;
        // The last of these commands narrows the period to start in 1982Q1, while the data start
        // in 1980Q1. The eight quarters in between serve the lagged terms.
        for (const char* c : VarData)
            Engine(c);
    }
    // Columns come before rows, and data rows count from 1, as row 0 holds the headings. In the
    // endogenous grid column 1 is the name, 2 the expression and 3 the normalization. The text is
    // set directly; where leaving a cell matters, a test clicks with the driver.
    void Cell(ui::Form& form, const char* grid, int col, int row, const std::string& text) {
        form.Get<ui::Spread>(grid).SetText(col, row, text);
    }
    std::string CellText(ui::Form& form, const char* grid, int col, int row) {
        return form.Get<ui::Spread>(grid).GetText(col, row);
    }
};

TEST_F(VarDialogTest, RowsLagsExogenousSeriesAndPriorsMakeTheCommand) {
    ui::Form& form = Show(VarFormName);
    EXPECT_EQ(form.caption, "Vector Autoregression");
    EXPECT_EQ(form.Get<ui::Spread>("grdEndo").max_rows(), 100);
    EXPECT_EQ(CellText(form, "grdEndo", 2, 0), "Endogenous");
    // Only an expression: the equation is named by its variable. Empty rows are skipped.
    Cell(form, "grdEndo", 2, 1, "log(gdp)");
    // A row with a name and no expression uses the name for both and becomes "INV ENDOGENOUS=INV".
    // Row 2 stays empty between the two filled ones.
    Cell(form, "grdEndo", 1, 3, "inv");
    Cell(form, "grdExog", 1, 2, "g");
    Type(form, "txtStartLag", "1");
    Type(form, "txtEndLag", "2");
    Choose(form, "tbVar", "&Options");
    EXPECT_TRUE(form.Get("chkSaveCommandOptions").enabled());
    Check(form, "chkBayesian", true);
    // One text box serves all entries of the list and shows the value of the selected one. Going
    // to another entry and back checks that the values are stored apart.
    Choose(form, "lstBayesian", "Standard Deviation Prior");
    Type(form, "txtBayesian", "0.25");
    Choose(form, "lstBayesian", "Mean Prior");
    // An emptied prior is not left out of the command: it is written as MEAN=0. The 0.25 typed
    // above appears as .25, without its leading zero.
    Type(form, "txtBayesian", "");
    Choose(form, "lstBayesian", "Standard Deviation Prior");
    EXPECT_EQ(Text(form, "txtBayesian"), "0.25") << "each setting keeps its value";
    EXPECT_FALSE(form.Get("btnIndex").visible);
    Choose(form, "lstBayesian", "Mean Prior Matrix");
    EXPECT_TRUE(form.Get("btnIndex").visible);
    Check(form, "chkCoeffs", true);
    Click(form, "btnExecute");
    ASSERT_EQ(Commands().size(), 1u);
    const std::string sent = Commands()[0];
    // The first 40 characters fix the order of the options and end just inside the word after
    // MEAN=0. The later options are checked by searching, so their exact place is left open.
    EXPECT_EQ(sent.substr(0, 40), "VAR <BAYESIAN=YES TIGHTNESS=.25 MEAN=0 M") << sent;
    EXPECT_NE(sent.find("> GDP ENDOGENOUS=LOG(GDP),INV ENDOGENOUS=INV 1 TO 2 EXOGENOUS=G;"),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find(" DECAY=HARMONIC "), std::string::npos) << sent;
    EXPECT_NE(sent.find(" COEFFS=YES>"), std::string::npos) << sent;
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
}

TEST_F(VarDialogTest, SavedOptionsGoFirstAndAFailureStopsTheRest) {
    ui::Form& form = Show(VarFormName);
    // Nothing to estimate: the box, nothing sent, the window stays as it is.
    driver_->AnswerBox(platform::AnswerOk, "Please specify Endogenous Input(s).");
    // The answered box counts, which is why one box is expected further down after the successful
    // run.
    Click(form, "btnExecute");
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(form.window_state(), ui::WindowNormal);

    // A series named Y is a name after ENDOGENOUS=; the options are saved first.
    Cell(form, "grdEndo", 2, 1, "Y");
    Cell(form, "grdEndo", 2, 2, "GDP");
    Choose(form, "tbVar", "&Options");
    Check(form, "chkSaveCommandOptions", true);
    Click(form, "btnExecute");
    // With the save box ticked the options travel in a SET VAR command of their own, and the VAR
    // command carries none. Without the tick they stand between < and > in the VAR command itself.
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0].substr(0, 30), "SET VAR BAYESIAN=NO TIGHTNESS=");
    EXPECT_EQ(Commands()[1], "VAR Y ENDOGENOUS=Y,GDP ENDOGENOUS=GDP;");
    EXPECT_EQ(Boxes(), 1u) << driver_->boxes().back().text;
    // The tick is used up by the run, so the next one does not save the options again unless the
    // user asks for it.
    EXPECT_EQ(form.Get<ui::CheckBox>("chkSaveCommandOptions").value(), 0);
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
    // Residuals and predictions are stored under the name of each equation, so both rows must have
    // left their results.
    EXPECT_TRUE(Exists("Y.RESIDUAL", 2));
    EXPECT_TRUE(Exists("GDP.PREDICT", 2));

    // A lagged exogenous series with a polynomial degree: the engine refuses it (VARPDL) and
    // its message is shown; the window minimises all the same.
    form.SetWindowState(ui::WindowNormal);
    sent_.clear();
    Cell(form, "grdExog", 1, 1, "G FROM 0 TO 3 DEGREE=2");
    driver_->AnswerBox(platform::AnswerOk, "VAR command failed.");
    Click(form, "btnExecute");
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_NE(Commands()[0].find(" EXOGENOUS=G FROM 0 TO 3 DEGREE=2;"), std::string::npos);
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);

    // Saved options that the engine refuses: the VAR command is not sent.
    form.SetWindowState(ui::WindowNormal);
    sent_.clear();
    // Removes the series that caused the last refusal, so that the options are the one thing left
    // for the engine to reject.
    Cell(form, "grdExog", 1, 1, "");
    Choose(form, "tbVar", "&Options");
    Type(form, "txtWeight", "NO SUCH");
    Check(form, "chkSaveCommandOptions", true);
    driver_->AnswerBox(platform::AnswerOk, "VAR command failed.");
    Click(form, "btnExecute");
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].substr(0, 8), "SET VAR ");
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
}

TEST_F(VarDialogTest, GridsTakeEquationsSeriesAndTransformations) {
    Engine("EQUATION <AUTOFIT=NO> EG 'Growth' LOG(GDP) = INV;");
    // Two question marks before a closing parenthesis would form a trigraph, which older C++
    // standards turn into a square bracket. The backslash splits the pair and the string still
    // holds both marks.
    Engine("NORMALIZE GDP=EXP(?\?);");
    ui::Form& form = Show(VarFormName);
    // The selector is answered by the picker the test installs.
    std::string answer = "WORK:EG.NULL";
    // The picker holds a reference to answer, so assigning a new text before a click is enough to
    // change what it returns. The variable must outlive each click that opens the selector.
    env_->pick = [&answer](SelectorRequest&) { return answer; };
    // A value far down the grid, which the next click must remove, not just overwrite the first
    // row.
    Cell(form, "grdEndo", 1, 5, "OLD");
    Click(form, "btnEquation");
    // The bank and the NULL version are taken off the picked name. The row gets name, expression
    // and the right side of the equation's normalization.
    EXPECT_EQ(CellText(form, "grdEndo", 1, 1), "EG");
    EXPECT_EQ(CellText(form, "grdEndo", 2, 1), "LOG(GDP)");
    EXPECT_EQ(CellText(form, "grdEndo", 3, 1), "EXP(?\?)");
    EXPECT_EQ(CellText(form, "grdEndo", 1, 5), "") << "the grid was cleared first";
    answer = "WORK:INV.NULL,WORK:Y";
    Click(form, "btnSeries");
    // Picked series fill the expression column from row 1 downwards, one per row, and replace
    // LOG(GDP). Here the grid is not cleared, in contrast to the equation button above and the
    // exogenous button below.
    EXPECT_EQ(CellText(form, "grdEndo", 2, 1), "INV");
    EXPECT_EQ(CellText(form, "grdEndo", 2, 2), "Y");
    EXPECT_EQ(CellText(form, "grdEndo", 1, 1), "EG") << "other cells are kept";
    answer = "WORK:G";
    Cell(form, "grdExog", 1, 3, "OLD");
    Click(form, "btnExog");
    EXPECT_EQ(CellText(form, "grdExog", 1, 1), "G");
    EXPECT_EQ(CellText(form, "grdExog", 1, 3), "");

    // The level transformations on an Endogenous cell; leaving it names and normalizes it.
    auto& endo = form.Get<ui::Spread>("grdEndo");
    Cell(form, "grdEndo", 2, 3, "gdp");
    driver_->AnswerPopup("cmdFunctions", 1);  // LOG
    // The menu choice is queued first, as the menu opens during the right click. The cell's text
    // is put in capitals and wrapped: "gdp" becomes "LOG(GDP)".
    driver_->RightClickCell(endo, 2, 3);
    EXPECT_EQ(CellText(form, "grdEndo", 2, 3), "LOG(GDP)");
    // The first click enters the cell and the second leaves it for another one. Leaving fills
    // column 1 with the variable inside the expression and column 3 with the inverse, EXP for a
    // LOG.
    driver_->ClickCell(endo, 2, 3);
    driver_->ClickCell(endo, 1, 4);
    EXPECT_EQ(CellText(form, "grdEndo", 1, 3), "GDP");
    EXPECT_EQ(CellText(form, "grdEndo", 3, 3), "EXP(?\?)");
    // Every word on an exogenous cell; a dismissed menu changes nothing.
    driver_->AnswerPopup("cmdFunctions", 6);  // DIFFYA
    driver_->RightClickCell(form.Get<ui::Spread>("grdExog"), 1, 1);
    EXPECT_EQ(CellText(form, "grdExog", 1, 1), "DIFFYA(G)");
    Click(form, "btnClear");
    EXPECT_EQ(CellText(form, "grdEndo", 2, 1), "");
}

// ---- ARIMA

constexpr const char* ArimaData[] = {
    "SET FREQUENCY QUARTERLY;",
    "SET PERIOD 1980Q1 1989Q4;",
    "SERIES Y = 10,12,11,14,13,15,17,16,18,21,19,22,24,23,25,27,26,29,30,28,31,33,32,35,37,"
    "36,38,40,39,42,43,41,44,46,45,48,50,49,51,53;",
    "SERIES X1 = 5,6,6,7,7,8,9,8,9,10,10,11,12,12,13,14,13,15,15,14,16,17,16,18,19,18,19,20,20,"
    "21,22,21,22,23,23,24,25,25,26,27;",
    "SERIES X2 = 1,2,1,3,2,2,3,4,3,3,4,5,4,4,5,6,5,5,6,7,6,6,7,8,7,7,8,9,8,8,9,10,9,9,10,11,10,"
    "10,11,12;",
    "SERIES GDP = Y * 2;",
    // The user's own time trend, which the Time Trend box names.
    "SERIES TREND = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
    "28,29,30,31,32,33,34,35,36,37,38,39,40;",
    "SET PERIOD 1982Q1 1989Q4;",
};

// Adds quarterly data for ARIMA models; the AutoBJ tests use it too.
class ArimaDialogTest : public EstimationDialogsTest {
  protected:
    void SetUp() override {
        EstimationDialogsTest::SetUp();
        if (HasFatalFailure()) return;
        // As with the VAR data, the final period starts eight quarters after the first
        // observation. That covers the longest lag used below, Y[-5] for a regular and a seasonal
        // difference together.
        for (const char* c : ArimaData)
            Engine(c);
    }
    // Gives an empty window. ARIMA can open on the engine's current equation, so New is clicked
    // first, and the commands recorded until then are dropped.
    ui::Form& Arima() {
        ui::Form& form = Show(ArimaFormName);
        Click(form, "btnNew");
        sent_.clear();
        return form;
    }
    // Item 0 means no differencing and item 1 one difference. Control 0 is the regular difference
    // and control 1 the seasonal one.
    void Lag(ui::Form& form, int index, int value) {
        form.Get<ui::ComboBox>("cmbLagValue", index).SetListIndex(value);
    }
};

// Each case fills the window from scratch and compares the full list of commands: the definition,
// a NORMALIZE when the dependent is differenced, then FIT.
TEST_F(ArimaDialogTest, DifferencingTermsAndTrendMakeTheCommands) {
    const std::string head = "EQUATION <CONSTANT=YES SEASONAL=NO AUTOFIT=NO VERSION=NULL> ";
    // A3 shows the arithmetic: one regular and one quarterly seasonal difference multiply out to
    // Y-Y[-1]-Y[-4]+Y[-5], and the normalization brings the lagged terms back with opposite signs.
    // In A4 a seasonal AR of 1 becomes lag 4, giving AR=2,4. The trend appears as TREND in A5, but
    // not in A6, where the dependent is differenced.
    const struct {
        const char* name;
        const char* dependent;
        const char* transfer;
        const char* ar;
        const char* seasonal_ar;
        int d, s;
        bool trend;
        Texts commands;
    } cases[] = {
        {"A1", "GDP", "", "1,2", "", 0, 0, false, {head + "A1 '' GDP, AR=1,2;", "FIT;"}},
        {"A2",
         "Y",
         "X1,X2",
         "",
         "",
         1,
         0,
         false,
         {head + "A2 '' Y-Y[-1] = X1-X1[-1];", "NORMALIZE Y=?? + Y[-1];", "FIT;"}},
        {"A3",
         "Y",
         "",
         "1",
         "",
         1,
         1,
         false,
         {head + "A3 '' Y-Y[-1]-Y[-4]+Y[-5], AR=1;", "NORMALIZE Y=?? + Y[-1]+Y[-4]-Y[-5];",
          "FIT;"}},
        {"A4", "Y", "", "2", "1", 0, 0, false, {head + "A4 '' Y, AR=2,4;", "FIT;"}},
        {"A5", "Y", "", "", "", 0, 0, true, {head + "A5 '' Y = TREND;", "FIT;"}},
        {"A6",
         "Y",
         "X1",
         "",
         "",
         1,
         0,
         true,
         {head + "A6 '' Y-Y[-1] = X1-X1[-1];", "NORMALIZE Y=?? + Y[-1];", "FIT;"}},
    };
    ui::Form& form = Arima();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case left the window minimised. It is restored and emptied, since one window
        // serves all cases and a leftover lag or tick would end up in the next command.
        form.SetWindowState(ui::WindowNormal);
        Click(form, "btnNew");
        sent_.clear();
        SetText(form, "txtName", c.name);
        SetText(form, "txtDependent", c.dependent);
        SetText(form, "txtTransferSeries", c.transfer);
        SetText(form, "txtAR", c.ar, 0);
        SetText(form, "txtAR", c.seasonal_ar, 1);
        Lag(form, 0, c.d);
        Lag(form, 1, c.s);
        Check(form, "chkTrend", c.trend);
        Click(form, "btnExecute");
        Texts sent;
        // ASSIGN and UNASSIGN commands are left out of the comparison. Searching backwards from
        // position 0 can match only at the start, so this is a test for the first word.
        for (const std::string& command : Commands())
            if (command.rfind("ASSIGN", 0) != 0 && command.rfind("UNASSIGN", 0) != 0)
                sent.push_back(command);
        EXPECT_EQ(sent, c.commands);
        EXPECT_EQ(Boxes(), 0u) << driver_->boxes().front().text;
        EXPECT_EQ(form.window_state(), ui::WindowMinimized);
        // The equation must exist in the engine after the run; the right command text alone would
        // not show that.
        EXPECT_TRUE(Exists(std::string(c.name), 8));
    }
}

TEST_F(ArimaDialogTest, MonthlySeasonalTermsAndRefusals) {
    // Replaces the fixture's quarterly setting, because the length of a season follows the
    // engine's frequency.
    Engine("SET FREQUENCY MONTHLY;");
    Engine("SET PERIOD 1980M1 1983M12;");
    Engine(
        "SERIES M = 1,3,2,4,3,5,4,6,5,7,6,8,7,9,8,10,9,11,10,12,11,13,12,14,13,15,14,16,15,"
        "17,16,18,17,19,18,20,19,21,20,22,21,23,22,24,23,25,24,26;");
    ui::Form& form = Arima();
    SetText(form, "txtName", "M1");
    SetText(form, "txtDependent", "M");
    SetText(form, "txtAR", "2", 0);
    SetText(form, "txtAR", "1", 1);
    Click(form, "btnExecute");
    Texts sent;
    for (const std::string& command : Commands())
        if (command.rfind("EQUATION", 0) == 0) sent.push_back(command);
    // The same seasonal AR of 1 that gave lag 4 with quarterly data now gives lag 12, next to the
    // regular lag 2.
    EXPECT_EQ(sent, Texts{"EQUATION <CONSTANT=YES SEASONAL=NO AUTOFIT=NO VERSION=NULL> M1 '' M, "
                          "AR=2,12;"});

    // The refusals: a box each, nothing sent.
    form.SetWindowState(ui::WindowNormal);
    Click(form, "btnNew");
    sent_.clear();
    // The checks run in a fixed order: name, dependent, terms. Each refusal is followed by filling
    // just the item it asked for, so that the next click reaches the next check.
    driver_->AnswerBox(platform::AnswerOk, "Specify an equation name.");
    Click(form, "btnExecute");
    SetText(form, "txtName", "M2");
    driver_->AnswerBox(platform::AnswerOk, "Specify a dependent variable.");
    Click(form, "btnExecute");
    SetText(form, "txtDependent", "M");
    driver_->AnswerBox(platform::AnswerOk, "Specify a Transfer Series and/or ARIMA terms.");
    Click(form, "btnExecute");
    EXPECT_TRUE(Commands().empty());
    // Retrieve without a name: one box only.
    SetText(form, "txtName", "");
    driver_->AnswerBox(platform::AnswerOk, "Specify an equation name.");
    Click(form, "btnRetrieve");
    EXPECT_EQ(form.active_control()->name(), "txtName");
    // A term the engine refuses: its message, the window stays open, nothing stored.
    SetText(form, "txtName", "M3");
    // An expression that breaks off after its operator passes the window's own checks and is
    // turned down by the engine.
    SetText(form, "txtTransferSeries", "X1 +");
    driver_->AnswerBox(platform::AnswerOk, "Equation definition failed.");
    Click(form, "btnExecute");
    EXPECT_EQ(form.window_state(), ui::WindowNormal);
    EXPECT_FALSE(Exists("M3", 8));
}

TEST_F(ArimaDialogTest, AnArimaEquationIsFitAndReadBackAndTheBuilderFlagFollowsTheWindow) {
    ui::Form& form = Arima();
    // The flag is followed through the whole test: set while the window is open, cleared when it
    // is minimised after a run, set again on restoring and cleared on unloading.
    EXPECT_TRUE(EquationState().EquationBuilderOpen);
    Type(form, "txtDependent", "Y");
    // Raises the event directly, as the name is taken from the dependent when its box is left.
    form.Get("txtDependent").events.LostFocus();
    EXPECT_EQ(Text(form, "txtName"), "Y") << "named after the dependent";
    SetText(form, "txtName", "AR21");
    // The apostrophe would end the quoted label in the command, so it is expected there as ~' and
    // must come back as a plain apostrophe on Retrieve.
    SetText(form, "txtLabel", "Growth's model");
    Choose(form, "tbARIMA", "&ARIMA");
    // Each spin adds the next lag to the list: "1" after the first and "1,2" after the second.
    driver_->Spin(form.Get<ui::SpinButton>("spnAR", 0), true);
    driver_->Spin(form.Get<ui::SpinButton>("spnAR", 0), true);
    EXPECT_EQ(Text(form, "txtAR", 0), "1,2");
    Lag(form, 0, 1);
    Check(form, "chkConstant", true);
    // Fit options from the fit window, which hands them back instead of fitting.
    driver_->OnModal(FitFormName, [](ui::Form& fit) {
        // Runs when the fit window is shown modally, so it has to be registered before Fit Options
        // is clicked. It ticks one option and leaves with OK.
        fit.Get<ui::CheckBox>("chkCoeffs").SetValue(1);
        fit.Get("btnOK").events.Click();
    });
    Choose(form, "tbARIMA", "Ad&vanced");
    Click(form, "btnFitOptions");
    Click(form, "btnExecute");
    Texts sent;
    for (const std::string& command : Commands())
        if (command.rfind("ASSIGN", 0) != 0 && command.rfind("UNASSIGN", 0) != 0)
            sent.push_back(command);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0],
              "EQUATION <CONSTANT=YES SEASONAL=NO AUTOFIT=NO VERSION=NULL> AR21 "
              "'Growth~'s model' Y-Y[-1], AR=1,2;");
    EXPECT_EQ(sent[1], "NORMALIZE Y=?? + Y[-1];");
    // The chosen options make this "FIT <...>", where the cases without any sent a plain "FIT;".
    EXPECT_EQ(sent[2].substr(0, 5), "FIT <");
    EXPECT_NE(sent[2].find("COEFFS=YES"), std::string::npos) << sent[2];
    EXPECT_EQ(Boxes(), 0u) << driver_->boxes().front().text;
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
    EXPECT_FALSE(EquationState().EquationBuilderOpen);
    EquationDefinition def;
    ASSERT_TRUE(ReadEquationDefinition(session_, env_->ports.run, "AR21", def));
    EXPECT_EQ(def.Method, 2);
    EXPECT_EQ(def.Ar, "1,2");
    // Coefficients for both lags show that the equation was fitted and not just defined.
    EXPECT_EQ(def.ArCoefficients.size(), 2u);

    // Retrieve fills the window from the engine's equation.
    form.SetWindowState(ui::WindowNormal);
    EXPECT_TRUE(EquationState().EquationBuilderOpen);
    // Empties the window, so that the values checked after Retrieve can only have come from the
    // engine. The name is then typed in lower case, while the equation was stored as AR21.
    Click(form, "btnNew");
    SetText(form, "txtName", "ar21");
    Click(form, "btnRetrieve");
    EXPECT_EQ(Text(form, "txtLabel"), "Growth's model");
    // The stored left side is Y-Y[-1], but the box shows Y again: reading back separates the
    // variable from its differencing.
    EXPECT_EQ(Text(form, "txtDependent"), "Y");
    EXPECT_EQ(Text(form, "txtAR", 0), "1,2");
    EXPECT_EQ(form.caption.rfind("ARIMA Equation Builder (QUARTERLY From ", 0), 0u) << form.caption;
    ui::App().Unload(form);
    EXPECT_FALSE(EquationState().EquationBuilderOpen);
}

// ---- AutoBJ

class AutoBJDialogTest : public ArimaDialogTest {};

// Like the ARIMA window, this one shares input boxes between the entries of a list. The test moves
// between entries to check that each keeps its values, then checks the single command built from
// all of them.
TEST_F(AutoBJDialogTest, SpecificationsAndOptionsMakeTheCommand) {
    ui::Form& form = Show(AutoBJFormName);
    EXPECT_EQ(form.caption, "Automatic Box-Jenkins");
    driver_->AnswerBox(platform::AnswerOk, "Please enter series name(s) for forecasting.");
    Click(form, "btnExecute");
    EXPECT_TRUE(Commands().empty());
    Type(form, "txtSeries", "y");
    Choose(form, "lstSpecs", "AR Term(s)");
    EXPECT_EQ(form.Get("Label", 0).caption, "O&rder (Separate By Commas)");
    EXPECT_FALSE(form.Get("txtInput", 1).enabled()) << "no second value without a first";
    // The second value belongs to the first, so it is opened by typing a first one. The trailing
    // comma is typed on purpose and is gone when the entry is shown again.
    driver_->Type(form.Get("txtInput", 0), "1,2,");
    EXPECT_TRUE(form.Get("txtInput", 1).enabled());
    form.Get<ui::TextBox>("txtInput", 1).SetText("0.5");
    // This entry takes a single value, so the second box is hidden, not merely disabled.
    Choose(form, "lstSpecs", "Constant Term");
    EXPECT_FALSE(form.Get("txtInput", 1).visible);
    form.Get<ui::TextBox>("txtInput", 0).SetText("0");
    Choose(form, "lstSpecs", "Variable Differencing");
    form.Get<ui::TextBox>("txtInput", 0).SetText("1");
    Choose(form, "lstSpecs", "AR Term(s)");
    EXPECT_EQ(Text(form, "txtInput", 0), "1,2") << "kept without its trailing comma";
    EXPECT_EQ(Text(form, "txtInput", 1), "0.5");
    Choose(form, "tbAutoBJ", "&Options");
    Choose(form, "cmbConlim", "90%");
    SetText(form, "txtNFore", "4");
    SetText(form, "txtBCStep", "0.25");
    Check(form, "chkAuto", false);
    Click(form, "btnExecute");
    ASSERT_EQ(Commands().size(), 1u);
    // The 0.5 goes with the first lag alone: "1,2" becomes "AR 1=.5" and a bare "AR 2", with two
    // spaces between them. REGDIF stands before AR although it was filled in later. The options
    // lose the percent sign of 90% and the leading zero of 0.25.
    EXPECT_EQ(Commands()[0],
              "AUTOBJ <AUTO=NO BCSTEP=.25 NFORE=4 CONLIM=90 TRACE=NO SERIES=YES CONF=YES "
              "VERSION=NULL EQUATION=NO PREFIX=NULL CORPLOT=NO> Y REGDIF 1 AR 1=.5  AR 2;");
    EXPECT_EQ(FlagsOf(Commands()[0]), 4);
    // The box from the first click without a series, so the accepted run added none.
    EXPECT_EQ(Boxes(), 1u) << driver_->boxes().back().text;
    EXPECT_EQ(form.window_state(), ui::WindowMinimized);
    // The forecasts, residuals and bands the engine stores.
    for (const char* name : {"Y.PREDICT", "Y.RESIDUAL", "Y.UPPER", "Y.LOWER"})
        EXPECT_TRUE(Exists(name, 2)) << name;
}

TEST_F(AutoBJDialogTest, SavedOptionsRunFirstAndAFailureStillMinimises) {
    ui::Form& form = Show(AutoBJFormName);
    Type(form, "txtSeries", "Y");
    Check(form, "chkAuto", true);
    Check(form, "chkSaveCommandOptions", true);
    Click(form, "btnExecute");
    // The options go to SET AUTOBJ and the second command names just the series, the same split as
    // in the VAR window.
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0].substr(0, 20), "SET AUTOBJ AUTO=YES ");
    EXPECT_EQ(Commands()[1], "AUTOBJ Y;");
    EXPECT_EQ(Boxes(), 0u) << driver_->boxes().front().text;
    EXPECT_EQ(form.Get<ui::CheckBox>("chkSaveCommandOptions").value(), 0);
    // The saved options stay with the engine: a new window reads them back.
    ui::App().Unload(form);
    ui::Form& again = Show(AutoBJFormName);
    // The old window is gone, so the tick can only have been read from the engine's settings.
    EXPECT_EQ(again.Get<ui::CheckBox>("chkAuto").value(), 1);
    // A prefix the engine refuses: SET AUTOBJ fails, AUTOBJ is not sent, the window minimises.
    Type(again, "txtSeries", "Y");
    // A name with spaces in it. It is sent as part of the options, so the refusal falls on the SET
    // command and not on the forecast.
    SetText(again, "txtPrefix", "NOT A NAME");
    Check(again, "chkSaveCommandOptions", true);
    driver_->AnswerBox(platform::AnswerOk, "AUTOBJ execution failed.");
    Click(again, "btnExecute");
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(again.window_state(), ui::WindowMinimized);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
