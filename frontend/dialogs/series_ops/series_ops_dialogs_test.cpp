// The series operation dialogs headless against the real engine: for each window what the user
// does, the exact command text it composes, the boxes of its validations, and the series the
// engine (or the client's series job) stored, compared with values computed from the
// textbook definitions (testdata/series_ops_reference.py).
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/series_ops/series_jobs.h"
#include "frontend/dialogs/series_ops/series_math.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using Texts = std::vector<std::string>;
// Stands for a missing value in the expected lists, written like the M of the SERIES commands. It
// is NaN, so it has to be checked with isnan and not with ==.
constexpr double M = std::numeric_limits<double>::quiet_NaN();
using Values = std::vector<double>;

// Run in this order by SetUp: a SERIES command takes its values for the frequency and period set
// before it, three years for Y and twelve quarters for the others. TP to TL repeat T8, because an
// extrapolation writes into the series it reads and each curve needs eight untouched values with
// four missing periods after them.
constexpr const char* Data[] = {
    "SET FREQUENCY ANNUAL;",
    "SET PERIOD 1980 1982;",
    "SERIES Y = 10, 20, 30;",
    "SET FREQUENCY QUARTERLY;",
    "SET PERIOD 1980Q1 1982Q4;",
    "SERIES X 'the level' = 3, 5, 4, 8, 7, 9, 12, 10, 13, 15, 14, 18;",
    "SERIES XM = 3, 5, M, 8, 7, M, 12, 10, 13, 15, 14, 18;",
    "SERIES S1 = 1, 2, 3, 4, 5, 6, M, M, M, M, M, M;",
    "SERIES S2 = M, M, M, M, 10, 12, 14, 16, 18, 20, 22, 24;",
    "SERIES T8 = 3, 5, 4, 8, 7, 9, 12, 10, M, M, M, M;",
    "SERIES TP = T8;",
    "SERIES TE = T8;",
    "SERIES TI = T8;",
    "SERIES TS = T8;",
    "SERIES TL = T8;",
    "SERIES X2 = X * 2;",
};

// The fixture for the headless tests: it registers the dialogs, loads the data above into the
// engine, and reads series back as numbers. Engine commands are checked through Commands(), the
// client's own jobs through jobs_->composed().
class SeriesOpsTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before env_ is dereferenced.
        if (HasFatalFailure()) return;
        jobs_ = RegisterSeriesOpDialogs(*env_);
        for (const char* command : Data)
            Engine(command);
    }
    void TearDown() override {
        // The runner holds a reference to the environment, so it is released before the base
        // fixture takes its own parts down.
        jobs_.reset();
        DialogTest::TearDown();
    }
    // The values of an expression over the session's period, NaN for missing ones.
    Values Read(const std::string& expression) {
        std::int32_t frequency = 0, first = 0, last = 0;
        std::int16_t first_index = 0, last_index = 0, count = 0, status = 0;
        // The engine is asked to write missing values as "NA", which the loop below turns back
        // into M. A status other than 0 fails the test but still lets the text be parsed.
        const std::string text = ServerCompute(session_, expression, "NA", 10, 0, 0, 0, frequency,
                                               first, last, first_index, last_index, count, status);
        EXPECT_EQ(status, 0) << expression;
        Values values;
        // The values are the tab-separated fields of the first row; with no '\r' in the text, find
        // gives npos and the whole text is the row.
        const std::string row = text.substr(0, text.find('\r'));
        for (int k = 1; k <= CountFields(row, '\t'); ++k) {
            const std::string v = Trim(NthField(k, row, '\t'));
            values.push_back(v == "NA" ? M : std::atof(v.c_str()));
        }
        return values;
    }
    // The default tolerance suits expected values written with up to ten decimals. The size is
    // asserted first because the loop indexes both lists; that ASSERT leaves this helper, not the
    // calling test.
    void ExpectValues(const std::string& expression, const Values& expected,
                      double tolerance = 1e-6) {
        const Values got = Read(expression);
        ASSERT_EQ(got.size(), expected.size()) << expression;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A missing period needs its own branch: EXPECT_NEAR fails whenever one side is NaN,
            // even if both are.
            if (std::isnan(expected[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << expression << " at " << i << ": " << got[i];
            } else {
                EXPECT_NEAR(got[i], expected[i], tolerance) << expression << " at " << i;
            }
        }
    }
    // The form has to be loaded, since the result of FindForm is used unchecked. With no active
    // control the name is empty, which matches no expected field.
    std::string Focused(const std::string& form) {
        ui::Control* c = ui::App().FindForm(form)->active_control();
        return c != nullptr ? c->name() : std::string();
    }
    // Puts the text straight into the box without moving the focus, so rules that run on leaving a
    // box do not come into play; the tests of those rules call driver_->Focus.
    void Set(ui::Form& form, const std::string& box, const std::string& text) {
        form.Get<ui::TextBox>(box).SetText(text);
    }
    void Check(ui::Form& form, const std::string& box, bool on) {
        form.Get<ui::CheckBox>(box).SetValue(on ? 1 : 0);
    }

    // Shared with the dialogs, which record here the text of each job the client carries out; a
    // test reads the latest with composed().back().
    std::shared_ptr<SeriesJobs> jobs_;
};

// ---- golden command texts

struct golden_case {
    const char* form;
    // Fills in just what the case is about; whatever else appears in the expected text comes from
    // the window's starting values.
    std::function<void(ui::Form&)> fill;
    Texts commands;  // as composed, the runner's record
};

// Runs the windows one after another in one session, so later checks can rely on what earlier
// cases stored. The texts are compared exactly, including blanks and the case of the words.
TEST_F(SeriesOpsTest, EngineCommandsAreComposedAsTheDialogsWriteThem) {
    Engine("SET CALENDAR COLLAPSE=AVERAGE;");
    const golden_case cases[] = {
        {TransformFormName,
         [this](ui::Form& f) {
             Set(f, "txtNewName", "xd");
             // The apostrophe would end the quoted label, so the expected command carries it as ~'
             // inside the quotes.
             Set(f, "txtLabel", "Men's wages");
             Set(f, "txtExpression", "x - 1");
         },
         {"Series xd '"
          "Men~'s wages' = x - 1;"}},
        {SmoothFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "xm");
             Set(f, "txtNewSeries", "xs");
             // The method's word follows the source series. XM has gaps at its third and sixth
             // periods for the method to fill.
             Choose(f, "lstMethod", "Linear");
         },
         {"Smooth xs = xm Linear;"}},
        {SmoothFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "xm");
             Set(f, "txtNewSeries", "xv");
             Set(f, "txtLabel", "filled");
             Choose(f, "lstMethod", "Value");
             // With the Value method the number itself takes the place of the method word, so the
             // command ends in 99 and not in Value.
             Set(f, "txtValue", "99");
         },
         {"Smooth xv 'filled' = xm 99;"}},
        {GenerateFormName, [this](ui::Form& f) { Set(f, "txtNames", "xd"); }, {"Generate xd;"}},
        {InterpolateFormName,
         [this](ui::Form& f) {
             // The suffix .a names the annual version of Y while the session is quarterly. Linear
             // also sends the lineup word Average, though none is chosen here; Repeat in the next
             // case sends none.
             Set(f, "txtOldSeries", "y.a");
             Set(f, "txtNewSeries", "yq");
             Choose(f, "lstMethod", "Linear");
         },
         {"Interpolate yq = y.a Linear Average;"}},
        {InterpolateFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "y.a");
             Set(f, "txtNewSeries", "yr");
             Choose(f, "lstMethod", "Repeat");
         },
         {"Interpolate yr = y.a Repeat;"}},
        {InterpolateFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "y.a");
             Set(f, "txtNewSeries", "yp");
             Choose(f, "lstMethod", "Pattern");
             // The pattern series goes into the method word as Pattern=x, and the chosen lineup
             // follows it.
             Set(f, "txtPattern", "x");
             Choose(f, "lstLineup", "Last");
         },
         {"Interpolate yp = y.a Pattern=x Last;"}},
        {SpliceFormName,
         [this](ui::Form& f) {
             Set(f, "txtNewName", "sp");
             Set(f, "txtSeriesOne", "s1");
             // The date stands between the two series it joins: s1 up to it, s2 from 1981Q2 on.
             Set(f, "txtDateOne", "1981Q2");
             Set(f, "txtSeriesTwo", "s2");
         },
         {"Splice sp = s1 1981Q2 s2;"}},
        {SpliceFormName,
         [this](ui::Form& f) {
             Set(f, "txtNewName", "sp3");
             Set(f, "txtLabel", "three");
             Set(f, "txtSeriesOne", "s1");
             Set(f, "txtDateOne", "1981Q1");
             Set(f, "txtSeriesTwo", "x");
             // A second date brings in the third series, so names and dates alternate in the
             // command.
             Set(f, "txtDateTwo", "1981Q3");
             Set(f, "txtSeriesThree", "s2");
         },
         {"Splice sp3 'three' = s1 1981Q1 x 1981Q3 s2;"}},
        {RankFormName,
         [this](ui::Form& f) {
             // Limit=25000 and Dummy=$$$ are the window's starting values. No function is entered,
             // so the wildcard $$$ is also sent after Using; the list name and its label make up
             // the As part.
             Set(f, "txtNames", "x, xm, s2");
             Set(f, "txtListName", "rl");
             Set(f, "txtListLabel", "ranked");
         },
         {"Rank <Increase Limit=25000 Dummy=$$$> x, xm, s2 Using $$$ As rl 'ranked';"}},
        {AnalyzeFormName,
         [this](ui::Form& f) {
             Set(f, "txtNames", "x, s2");
             // Ticking the two boxes turns Stats No and Acf No into Stats and Acf. The blank after
             // Lag= is part of the text the dialog writes.
             Check(f, "chkSaveStats", true);
             Check(f, "chkACF", true);
             Set(f, "txtACF_Lag", "2");
             Set(f, "txtHeading", "Levels");
         },
         {"Analyze <Matrix No Stats Acf Lag= 2> 'Levels' x, s2;"}},
        {MatrixFormName,
         [this](ui::Form& f) {
             // Version=NULL and the two No options are sent although nothing sets them here: they
             // are the window's starting state.
             Set(f, "txtName", "mm");
             Set(f, "txtLabel", "two by two");
             Set(f, "txtValues", "[1 2] | [3 4]");
         },
         {"Matrix <Pack No Unpack No Version=NULL> mm 'two by two' = [1 2] | [3 4];"}},
    };
    for (const golden_case& c : cases) {
        ui::Form& form = Show(c.form);
        c.fill(form);
        Click(form, "btnOK");
        // One case's commands are expected here, not those of the cases before it, so the
        // comparison also shows that a dialog sent nothing extra.
        EXPECT_EQ(Commands(), c.commands) << c.form;
        // The message after << is evaluated only when the expectation fails, that is when a box
        // exists, so back() is not called on an empty list.
        EXPECT_TRUE(driver_->boxes().empty()) << c.form << ": " << driver_->boxes().back().text;
        EXPECT_FALSE(Loaded(c.form)) << c.form << " unloads after success";
        // Some windows come up again in later cases. One left open by a failure is unloaded so
        // that its entries do not reach the next case; form may be used only while the window is
        // loaded.
        if (Loaded(c.form)) ui::App().Unload(form);
    }
    // What the engine stored, against the reference values.
    ExpectValues("XD", {2, 4, 3, 7, 6, 8, 11, 9, 12, 14, 13, 17});
    // Each gap gets the midpoint of its neighbours: (5 + 8) / 2 = 6.5 and (7 + 12) / 2 = 9.5.
    ExpectValues("XS", {3, 5, 6.5, 8, 7, 9.5, 12, 10, 13, 15, 14, 18});
    ExpectValues("XV", {3, 5, 99, 8, 7, 99, 12, 10, 13, 15, 14, 18});
    // The quarters rise by 2.5 and average to the annual value: (6.25 + 8.75 + 11.25 + 13.75) / 4
    // = 10 for 1980. That is the effect of Average in the command.
    ExpectValues(
        "YQ", {6.25, 8.75, 11.25, 13.75, 16.25, 18.75, 21.25, 23.75, 26.25, 28.75, 31.25, 33.75});
    ExpectValues("YR", {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30});
    // S1 is brought to the level of S2: at 1981Q2 they stand at 6 and 12, so the values of S1
    // before the date are doubled, 1 to 5 becoming 2 to 10, and S2 follows unchanged.
    ExpectValues("SP", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24});
    std::int16_t count = 0, status = 0;
    EXPECT_EQ(ServerEnumList(session_, "RL", count, status), "X,XM,S2");
    // Kind 4 lists matrices: MM comes from the Matrix case, the other three from the Analyze case.
    EXPECT_EQ(Objects("WORK", 4), "ACF,MM,PACF,STATS");
}

TEST_F(SeriesOpsTest, CollapseStartsOnTheCalendarMethodAndSavesItsOption) {
    // Collapsing writes into a lower frequency, so the session is made annual first; x.q then
    // names the quarterly X loaded in SetUp.
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 1980 1982;");
    ui::Form& form = Show(CollapseFormName);
    EXPECT_EQ(form.caption, "Collapse Series To Lower Frequency");
    EXPECT_EQ(form.help_context_id, 1600);
    EXPECT_EQ(SelectedItem(form, "lstMethod"), "Total") << "an empty Calendar method";
    Set(form, "txtOldSeries", "x.q");
    Set(form, "txtNewSeries", "xt");
    Click(form, "btnOK");
    // Without saving, the option travels in the command's own block.
    EXPECT_EQ(Commands(), Texts{"Collapse <Partial> xt = x.q Total;"});
    ui::Form& again = Show(CollapseFormName);
    Set(again, "txtOldSeries", "x.q");
    Set(again, "txtNewSeries", "xa");
    Set(again, "txtLabel", "mean");
    Choose(again, "lstMethod", "Average");
    Check(again, "chkPartial", false);
    // Saving splits the work in two: a Set command stores the option first, then the Collapse
    // command goes out without a block.
    Check(again, "chkSaveOpts", true);
    Click(again, "btnOK");
    EXPECT_EQ(Commands(), (Texts{"Set Collapse Partial No;", "Collapse xa 'mean' = x.q Average;"}));
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
    // Each annual value adds four quarters: 3 + 5 + 4 + 8 = 20 for 1980. The averages below are
    // the same sums divided by 4, so 20 gives 5.
    ExpectValues("XT", {20, 38, 60});
    ExpectValues("XA", {5, 9.5, 15});
    // A newly shown window reads its check box from the engine's settings, where the Set command
    // above put Partial No.
    ui::Form& saved = Show(CollapseFormName);
    EXPECT_FALSE(Checked(saved, "chkPartial")) << "the saved option comes back";
    ui::App().Unload(saved);
    // The Calendar's methods choose where both conversion windows start.
    Engine("SET CALENDAR COLLAPSE=MAXIMUM INTERPOLATE=LINEAR;");
    // The window stays loaded after the check, so it is looked up by name and unloaded on the next
    // line.
    EXPECT_EQ(SelectedItem(Show(CollapseFormName), "lstMethod"), "Maximum");
    ui::App().Unload(*ui::App().FindForm(CollapseFormName));
    EXPECT_EQ(SelectedItem(Show(InterpolateFormName), "lstMethod"), "Linear");
}

// ---- validations

struct refusal_case {
    const char* form;
    std::function<void(ui::Form&)> fill;
    // Used twice: as the text for which the answer is prepared, and as the text the last box has
    // to show.
    const char* box;
    // The control that must have the focus after the box is closed, so that the user can go on at
    // the field in question.
    const char* focus;
};

// The cases of a window go through its checks in order: each fills what the earlier checks ask
// for, so the next check is the one that speaks.
TEST_F(SeriesOpsTest, EachValidationShowsItsBoxFocusesItsFieldAndSendsNothing) {
    const auto none = [](ui::Form&) {};
    const refusal_case cases[] = {
        {TransformFormName, none, "Enter Name for New Series.", "txtNewName"},
        {TransformFormName, [this](ui::Form& f) { Set(f, "txtNewName", "a"); },
         "Enter Transformation Expression for New Series.", "txtExpression"},
        {MovingFormName, none, "Enter Name of Original Series to Average.", "txtOldSeries"},
        {MovingFormName, [this](ui::Form& f) { Set(f, "txtOldSeries", "x"); },
         "Enter New Series Name.", "txtNewSeries"},
        {MovingFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "x");
             Set(f, "txtNewSeries", "y");
             // The box starts with 1 in it, so it has to be emptied to reach this check.
             Set(f, "txtPeriods", "");
         },
         "Enter Number Of Periods To Average.", "txtPeriods"},
        {ExpSmoothFormName, [this](ui::Form& f) { Set(f, "txtOldSeries", "  "); },
         "Enter Name of Existing Series to Smooth.", "txtOldSeries"},
        {ExpSmoothFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "x");
             // A blank counts as no name, as do the two blanks in the case before.
             Set(f, "txtNewSeries", " ");
         },
         "Enter Name for Smoothed Series.", "txtNewSeries"},
        {SmoothFormName, none, "Enter Name of Series to Smooth.", "txtOldSeries"},
        {SmoothFormName, [this](ui::Form& f) { Set(f, "txtOldSeries", "x"); },
         "Enter Name of New Series w/ Replaced Missing Values.", "txtNewSeries"},
        {SmoothFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "x");
             Set(f, "txtNewSeries", "y");
             // Overlay takes its second series from the same box as a pattern, so the focus is
             // expected on txtPattern.
             Choose(f, "lstMethod", "Overlay");
         },
         "Enter Name of Overlay Series.", "txtPattern"},
        {SmoothFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "x");
             Set(f, "txtNewSeries", "y");
             Choose(f, "lstMethod", "Value");
         },
         "Enter Replacement Value.", "txtValue"},
        {ExtrapolateFormName, none, "Enter Name of Series to Extrapolate from.", "txtName"},
        {RebaseFormName, none, "Enter Index Series Name(s) to Rebase.", "txtNames"},
        {RebaseFormName, [this](ui::Form& f) { Set(f, "txtNames", "x"); },
         "Enter Start Period to Index on.", "txtPeriodStart"},
        {TruncateFormName, none, "Enter Series Name(s) to Truncate.", "txtNames"},
        {GenerateFormName, none, "Enter Series Name(s) to Recalculate.", "txtNames"},
        {CollapseFormName, none, "Enter Name of Series to Collapse.", "txtOldSeries"},
        {CollapseFormName, [this](ui::Form& f) { Set(f, "txtOldSeries", "x"); },
         "Enter Name of new Lower Frequency Series.", "txtNewSeries"},
        {InterpolateFormName, none, "Enter Name of Series to Interpolate from.", "txtOldSeries"},
        {InterpolateFormName, [this](ui::Form& f) { Set(f, "txtOldSeries", "y.a"); },
         "Enter Name of new Higher Frequency Series.", "txtNewSeries"},
        {InterpolateFormName,
         [this](ui::Form& f) {
             Set(f, "txtOldSeries", "y.a");
             Set(f, "txtNewSeries", "yq");
             // Pattern is the choice that makes a pattern series necessary; the Linear and Repeat
             // cases of the command test send none.
             Choose(f, "lstMethod", "Pattern");
         },
         "Enter Name of Pattern Series.", "txtPattern"},
        {SpliceFormName, none, "Enter the New Scaled Series Name.", "txtNewName"},
        {SpliceFormName, [this](ui::Form& f) { Set(f, "txtNewName", "n"); },
         "Enter the name of the First Series to Splice.", "txtSeriesOne"},
        {SpliceFormName,
         [this](ui::Form& f) {
             Set(f, "txtNewName", "n");
             Set(f, "txtSeriesOne", "s1");
         },
         "Enter the name of the Second Series to Splice.", "txtSeriesTwo"},
        {SpliceFormName,
         [this](ui::Form& f) {
             Set(f, "txtNewName", "n");
             Set(f, "txtSeriesOne", "s1");
             Set(f, "txtSeriesTwo", "s2");
             // A second date without a third series is the faulty combination; both dates empty
             // would not lead to this message.
             Set(f, "txtDateTwo", "1981Q1");
         },
         "A name is required for the Third Series if a second Splice Date is used.",
         "txtSeriesThree"},
        {RankFormName, [this](ui::Form& f) { Set(f, "txtNames", "x"); },
         "Please specify at least 2 Series Names to Rank.", "txtNames"},
        {RankFormName,
         [this](ui::Form& f) {
             Set(f, "txtNames", "x, y");
             // The wildcard otherwise stands in for an empty function, as in "Using $$$", so it is
             // blanked here to leave the ranking with no criterion.
             Set(f, "txtDummyChar", " ");
         },
         "Enter Criterion Function for Ranking.", "txtFunction"},
        {AnalyzeFormName, none, "Please enter Expressions or Series Names.", "txtNames"},
        {MatrixFormName, none, "Enter Matrix Name.", "txtName"},
        {MatrixFormName, [this](ui::Form& f) { Set(f, "txtName", "m"); }, "Enter Matrix Values.",
         "txtValues"},
    };
    for (const refusal_case& c : cases) {
        ui::Form& form = Show(c.form);
        c.fill(form);
        // The answer has to be prepared before the click, because the box is shown and answered
        // while the click is still being handled.
        driver_->AnswerBox(platform::AnswerOk, c.box);
        Click(form, "btnOK");
        // Asserted rather than expected: without a box the calls to back() below would read an
        // empty list.
        ASSERT_FALSE(driver_->boxes().empty()) << c.box;
        EXPECT_EQ(driver_->boxes().back().text, c.box);
        EXPECT_EQ(driver_->boxes().back().title, form.caption) << c.box;
        EXPECT_EQ(driver_->boxes().back().style, platform::BoxIconError) << c.box;
        EXPECT_EQ(Focused(c.form), c.focus) << c.box;
        EXPECT_TRUE(Commands().empty()) << c.box;
        EXPECT_TRUE(Loaded(c.form)) << c.box;
        // A refused dialog stays open with its entries, so it is unloaded here; the next case may
        // use the same window and must start from its defaults.
        ui::App().Unload(form);
    }
}

TEST_F(SeriesOpsTest, RefusedCommandKeepsTheDialogAndEveryEntryAndChangesNoSeries) {
    // Taken before the attempt because the refused command names x itself as the new series. The
    // two lists can be compared with == since X has no missing value, which as NaN would differ
    // from itself.
    const Values before = Read("X");
    ui::Form& form = Show(TransformFormName);
    Set(form, "txtNewName", "x");
    Set(form, "txtExpression", "nosuch + 1");
    // The expected text is part of the whole message: the engine's output stands before it, as the
    // search for "\r\nCould not" checks.
    driver_->AnswerBox(platform::AnswerOk, "Could not create Transformation Series x .");
    Click(form, "btnOK");
    EXPECT_EQ(driver_->boxes().back().style, platform::BoxIconWarning);
    EXPECT_NE(driver_->boxes().back().text.find("\r\nCould not"), std::string::npos)
        << "the engine's output comes first";
    EXPECT_TRUE(Loaded(TransformFormName));
    EXPECT_EQ(BoxText(form, "txtExpression"), "nosuch + 1");
    EXPECT_EQ(Read("X"), before);
    // A client job refused the same way: the new series is not made.
    ui::Form& moving = Show(MovingFormName);
    Set(moving, "txtOldSeries", "nosuch");
    Set(moving, "txtNewSeries", "mv");
    // With weights the client computes the average itself; without them the job goes to the engine
    // as a MOVAVG command, as the test of edge texts shows.
    Check(moving, "chkUseWeights", true);
    driver_->AnswerBox(platform::AnswerOk, "Could not create Moving Average Series.");
    Click(moving, "btnOK");
    // Here the whole box is compared, so no engine output may stand before the reason.
    EXPECT_EQ(driver_->boxes().back().text, "Could not create Moving Average Series.");
    EXPECT_TRUE(Loaded(MovingFormName));
    EXPECT_EQ(Objects("WORK").find("MV"), std::string::npos);
}

// ---- the client's series jobs

TEST_F(SeriesOpsTest, ClientJobsStoreWhatTheReferenceComputes) {
    struct job_case {
        const char* form;
        std::function<void(ui::Form&)> fill;
        // The exact job text handed to the runner, as opposed to the engine commands that the job
        // sends in turn.
        const char* composed;
        const char* series;
        // One value a quarter from 1980Q1 to 1982Q4, in the order in which Read returns them.
        Values expected;
    };
    const job_case cases[] = {
        {MovingFormName,
         [this](ui::Form& f) {
             // The plain average over three periods is missing until the window is full, then
             // starts with (3 + 5 + 4) / 3 = 4.
             Set(f, "txtOldSeries", "x");
             Set(f, "txtNewSeries", "ma");
             Set(f, "txtPeriods", "3");
         },
         "Moving ma x 3 No;",
         "MA",
         {M, M, 4, 5.6666666667, 6.3333333333, 8, 9.3333333333, 10.3333333333, 11.6666666667,
          12.6666666667, 14, 15.6666666667}},
        {MovingFormName,
         [this](ui::Form& f) {
             // The newest period weighs most: the fourth value is (3*8 + 2*4 + 1*5) / 6 = 6.1667,
             // where the plain average gives 5.6667.
             Set(f, "txtOldSeries", "x");
             Set(f, "txtNewSeries", "mw");
             Set(f, "txtPeriods", "3");
             Check(f, "chkUseWeights", true);
         },
         "Moving mw x 3 Yes;",
         "MW",
         {M, M, 4.1666666667, 6.1666666667, 6.8333333333, 8.1666666667, 10.1666666667, 10.5,
          11.8333333333, 13.5, 14.1666666667, 16.1666666667}},
        {ExpSmoothFormName,
         [this](ui::Form& f) {
             // XM has gaps at its third and sixth periods. They stay missing, and the smoothing
             // goes on from the last result: after 5.544 the value 12 gives 0.3*12 + 0.7*5.544 =
             // 7.4808.
             Set(f, "txtOldSeries", "xm");
             Set(f, "txtNewSeries", "es");
             // Sent as typed, .3, because Set does not leave the box; leaving it would rewrite the
             // number with two decimals.
             Set(f, "txtConstant", ".3");
         },
         "Expsmooth xm es .3;",
         "ES",
         {3, 3.6, M, 4.92, 5.544, M, 7.4808, 8.23656, 9.665592, 11.2659144, 12.08614008,
          13.860298056}},
        {ExtrapolateFormName,
         [this](ui::Form& f) {
             // The curve is left on Linear. The eight values average 7.25 at t = 4.5 and rise by
             // 49/42 = 1.1667 a quarter, so t = 9 gets 7.25 + 4.5*1.1667 = 12.5.
             Set(f, "txtName", "t8");
             Check(f, "chkSeasonal", false);
         },
         "Extrapol t8 1 No;",
         "T8",
         {3, 5, 4, 8, 7, 9, 12, 10, 12.5, 13.6666666667, 14.8333333333, 16}},
        {ExtrapolateFormName,
         [this](ui::Form& f) {
             // The seasonal box is left as it starts, which gives Yes. Three curve terms and three
             // quarter dummies make six coefficients for eight values, so two observations are to
             // spare.
             Set(f, "txtName", "tp");
             Choose(f, "lstCurveType", "Parabolic");
         },
         "Extrapol tp 3 Yes;",
         "TP",
         {3, 5, 4, 8, 7, 9, 12, 10, 11.4, 13.1, 13.8, 14.5}},
        {ExtrapolateFormName,
         [this](ui::Form& f) {
             // A straight line through the logarithms means growth by a fixed factor: each
             // forecast is about 1.197 times the one before, as 17.7615 / 14.8384 shows.
             Set(f, "txtName", "te");
             Choose(f, "lstCurveType", "Exponential");
             Check(f, "chkSeasonal", false);
         },
         "Extrapol te 2 No;",
         "TE",
         {3, 5, 4, 8, 7, 9, 12, 10, 14.8383720399, 17.7614604424, 21.2603832953, 25.4485772344}},
        {ExtrapolateFormName,
         [this](ui::Form& f) {
             // As t grows, the term in 1/t fades, so the forecasts level off: their steps shrink
             // from 0.092 to 0.063.
             Set(f, "txtName", "ti");
             Choose(f, "lstCurveType", "Inverse");
             Check(f, "chkSeasonal", false);
         },
         "Extrapol ti 4 No;",
         "TI",
         {3, 5, 4, 8, 7, 9, 12, 10, 9.1449025578, 9.2369958911, 9.3123449819, 9.375135891}},
        {ExtrapolateFormName,
         [this](ui::Form& f) {
             // The forecasts still rise, but by less each quarter: 0.734, then 0.699, then 0.668.
             Set(f, "txtName", "ts");
             Choose(f, "lstCurveType", "Square Root");
             Check(f, "chkSeasonal", false);
         },
         "Extrapol ts 5 No;",
         "TS",
         {3, 5, 4, 8, 7, 9, 12, 10, 11.6031397529, 12.3376522372, 13.0362690026, 13.7037889116}},
        {ExtrapolateFormName,
         [this](ui::Form& f) {
             // Both features together: logarithms, for which the values of TL are all above 0, and
             // the quarter dummies, which make the forecasts go up and down.
             Set(f, "txtName", "tl");
             Choose(f, "lstCurveType", "Logarithmic-Parabolic");
         },
         "Extrapol tl 6 Yes;",
         "TL",
         {3, 5, 4, 8, 7, 9, 12, 10, 10.153209148, 12.1170585615, 10.2025523899, 10.7381748983}},
        {RebaseFormName,
         [this](ui::Form& f) {
             // The base mean of X over 1981 is (7 + 9 + 12 + 10) / 4 = 9.5, so the first value
             // becomes 3 / 9.5 * 100 = 31.5789. The prefix r puts the results into RX and RX2.
             Set(f, "txtNames", "x, x2");
             Set(f, "txtPeriodStart", "1981Q1");
             Set(f, "txtPeriodEnd", "1981Q4");
             Set(f, "txtPrefix", "r");
         },
         "Rebase x, x2 1981Q1 1981Q4 r;",
         "RX",
         {31.5789473684, 52.6315789474, 42.1052631579, 84.2105263158, 73.6842105263, 94.7368421053,
          126.3157894737, 105.2631578947, 136.8421052632, 157.8947368421, 147.3684210526,
          189.4736842105}},
    };
    // The cases share one engine session and one record of composed texts, so just the last entry
    // of the record belongs to the current case.
    for (const job_case& c : cases) {
        ui::Form& form = Show(c.form);
        c.fill(form);
        Click(form, "btnOK");
        ASSERT_FALSE(jobs_->composed().empty());
        EXPECT_EQ(jobs_->composed().back(), c.composed);
        EXPECT_TRUE(driver_->boxes().empty()) << c.composed << ": " << driver_->boxes().back().text;
        EXPECT_FALSE(Loaded(c.form)) << c.composed;
        ExpectValues(c.series, c.expected);
    }
    // The rebased index is 100 over its base period, for each name of the list.
    for (const char* name : {"RX", "RX2"}) {
        const Values v = Read(name);
        ASSERT_EQ(v.size(), 12u) << name;
        // Positions 4 to 7 are the four quarters of 1981. X2 is twice X, so its base mean is twice
        // as large and both indexes come to the same 100.
        EXPECT_NEAR((v[4] + v[5] + v[6] + v[7]) / 4, 100, 1e-9) << name;
    }
    EXPECT_EQ(Read("X")[0], 3) << "rebasing under a prefix leaves the index itself";
}

TEST_F(SeriesOpsTest, TruncateKeepsOnlyThePeriodAndTheLabelAndDropsTheFirstBankPrefix) {
    // The truncation takes its range from the session's period; the window is given names and no
    // dates.
    Engine("SET PERIOD 1981Q1 1981Q4;");
    ui::Form& form = Show(TruncateFormName);
    // Both names carry the bank, but the expected text drops work: from the first one only.
    Set(form, "txtNames", "work:x, work:s1");
    Click(form, "btnOK");
    EXPECT_EQ(jobs_->composed().back(), "Truncate x, work:s1;");
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
    // The period is widened again before reading; under the shorter one the emptied quarters would
    // not be among the values returned.
    Engine("SET PERIOD 1980Q1 1982Q4;");
    ExpectValues("X", {M, M, M, M, 7, 9, 12, 10, M, M, M, M});
    // S1 had values up to 1981Q2, so 5 and 6 are what remains inside the period; truncating does
    // not fill the quarters after them.
    ExpectValues("S1", {M, M, M, M, 5, 6, M, M, M, M, M, M});
    std::int16_t status = 0;
    // The label was given when X was loaded, so finding it here shows that the job kept it while
    // replacing the values.
    EXPECT_NE(ServerLabel(session_, 2, "X", 255, status).find("the level"), std::string::npos);
}

TEST_F(SeriesOpsTest, JobRowsAndTheirRefusals) {
    // Every job word has its row; other words are the engine's.
    for (const char* word : {"MOVING", "EXPSMOOTH", "EXTRAPOL", "REBASE", "TRUNCATE"})
        EXPECT_TRUE(SeriesJobs::Handles(std::string(word) + " a b;")) << word;
    // Series is a word for the engine itself, so the table must not claim it.
    EXPECT_FALSE(SeriesJobs::Handles("Series a = b;"));
    const JobCommand split = SplitJobCommand("Truncate <Places=3> gdp, bank:cpi;");
    EXPECT_EQ(split.word, "Truncate");
    // The block keeps the blank in front of it.
    EXPECT_EQ(split.block, " <Places=3>");
    // The blank after the comma is dropped, which keeps the two names together as one item instead
    // of two.
    EXPECT_EQ(split.items, Texts{"gdp,bank:cpi"});
    struct refused {
        const char* command;
        // An empty reason means that the text is not compared; the case then checks just that the
        // job failed.
        const char* reason;
    };
    // These commands go to the runner directly, without the dialogs and their own checks. In the
    // Rebase case a usable name comes before the unknown one, which is what the check for RX after
    // the loop relies on.
    const refused cases[] = {
        {"Expsmooth xm es 1.5;", "Smoothing Constant must be a Real value from 0 to 1."},
        {"Rebase x, nosuch 1981Q1 1981Q4 r;", "The base mean of nosuch is missing or 0."},
        {"Extrapol te 2 No;", ""},
    };
    // The -1 makes the exponential curve impossible, since a logarithm needs values above 0; four
    // present values would otherwise be enough for its two coefficients.
    Engine("SERIES TE = -1, 5, 4, 8, M, M, M, M, M, M, M, M;");
    for (const refused& c : cases) {
        // Starts false here, so the job has to set it; before the successful run further down it
        // starts true, so the job has to clear it.
        bool failed = false;
        const std::string out = jobs_->Run(c.command, failed);
        EXPECT_TRUE(failed) << c.command;
        if (*c.reason != 0) {
            EXPECT_EQ(out, c.reason);
        }
    }
    // X alone could have been rebased, so RX would exist if the job wrote its results name by name
    // before looking at nosuch.
    EXPECT_EQ(Objects("WORK").find("RX"), std::string::npos)
        << "a refused rebase writes none of its series";
    // An annual base period, as the engine writes the session's start "2000A1".
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SET PERIOD 2000 2003;");
    Engine("SERIES P = 50, 100, 150, 200;");
    bool failed = true;
    // With no prefix P itself is overwritten. Its base mean is (100 + 150) / 2 = 125, so 50
    // becomes 40 and 200 becomes 160.
    jobs_->Run("Rebase p 2001 2002;", failed);
    EXPECT_FALSE(failed);
    ExpectValues("P", {40, 80, 120, 160});
    // Full precision does not mean needless digits: 0.1 stays "0.1" and not 0.10000000000000001.
    EXPECT_EQ(NumberText(0.1), "0.1");
    EXPECT_EQ(NumberText(M), "M");
}

TEST(SeriesMath, LeastSquaresRefusesDependentColumns) {
    std::vector<double> b;
    // The second column is twice the first, so no unique solution exists. In the next call y is 2t
    // exactly, which gives the constant 0 and the slope 2.
    EXPECT_FALSE(LeastSquares({{1, 2}, {1, 2}, {1, 2}}, Values{1, 2, 3}, b));
    EXPECT_TRUE(LeastSquares({{1, 1}, {1, 2}, {1, 3}}, Values{2, 4, 6}, b));
    EXPECT_NEAR(b[0], 0, 1e-12);
    EXPECT_NEAR(b[1], 2, 1e-12);
    // One present value cannot fix the two coefficients of a line. The fit is refused and the
    // missing period is still missing afterwards.
    Values short_series = {5, M};
    std::string error;
    EXPECT_FALSE(ExtrapolateTrend(short_series, TrendCurve::Linear, 0, error));
    EXPECT_TRUE(std::isnan(short_series[1]));
}

// ---- the Parts' edge texts

TEST_F(SeriesOpsTest, EdgeTextsOfTheTransformationDialogs) {
    // The text the general options give when btnGenOptions is clicked. It turns up as <Places=3>
    // in the Extrapol job below, but in neither the Moving nor the Rebase text.
    general_text_ = "Places=3";
    // Moving sends no option block after general options were set; Rebase repeats its start.
    ui::Form& moving = Show(MovingFormName);
    Click(moving, "btnGenOptions");
    Set(moving, "txtOldSeries", "x");
    Set(moving, "txtNewSeries", "m1");
    Click(moving, "btnOK");
    EXPECT_EQ(jobs_->composed().back(), "Moving m1 x 1 No;");
    // Without weights the job becomes one engine command. The 1 is the starting value of the
    // periods box, which this test leaves alone.
    EXPECT_EQ(Commands(), Texts{"SERIES m1 = MOVAVG(1, x);"});
    ui::Form& rebase = Show(RebaseFormName);
    Click(rebase, "btnGenOptions");
    Set(rebase, "txtNames", "x, x2");
    // With the end left empty the start is sent twice, so the base is the single quarter 1981Q2,
    // where X is 9: that quarter becomes 100 and the first 3 / 9 * 100 = 33.3333. No prefix is
    // given, so X is replaced from here on.
    Set(rebase, "txtPeriodStart", "1981Q2");
    Click(rebase, "btnOK");
    EXPECT_EQ(jobs_->composed().back(), "Rebase x, x2 1981Q2 1981Q2;");
    ExpectValues(
        "X", {33.3333333333, 55.5555555556, 44.4444444444, 88.8888888889, 77.7777777778, 100,
              133.3333333333, 111.1111111111, 144.4444444444, 166.6666666667, 155.5555555556, 200});
    // The expression's Index button puts the chosen names at the caret.
    env_->pick = [](SelectorRequest&) { return std::string("S1,S2"); };
    ui::Form& transform = Show(TransformFormName);
    auto& expression = transform.Get<ui::TextBox>("txtExpression");
    expression.SetText("log() + 1");
    // Position 4 lies between the two brackets of "log()", so the chosen names land inside them,
    // in lower case.
    expression.SetSelStart(4);
    Click(transform, "btnIndexExpr");
    EXPECT_EQ(expression.text(), "log(s1,s2) + 1");
    ui::App().Unload(transform);
    // The moving periods box: digits only, and below 1 it becomes 1.
    ui::Form& again = Show(MovingFormName);
    auto& periods = again.Get<ui::TextBox>("txtPeriods");
    Type(again, "txtPeriods", "0");
    // The correction comes on leaving the box, so the focus has to move before the text is
    // checked.
    driver_->Focus(again.Get("txtOldSeries"));
    EXPECT_EQ(periods.text(), "1");
    ui::App().Unload(again);
    // Extrapolate's curve number and seasonal word; the general block goes with it.
    ui::Form& extrapolate = Show(ExtrapolateFormName);
    EXPECT_EQ(SelectedItem(extrapolate, "lstCurveType"), "Linear");
    Click(extrapolate, "btnGenOptions");
    Set(extrapolate, "txtName", "tp");
    // Square Root is the fifth entry of TrendCurve and goes out as the number 5; the cleared
    // seasonal box gives No.
    Choose(extrapolate, "lstCurveType", "Square Root");
    Check(extrapolate, "chkSeasonal", false);
    Click(extrapolate, "btnOK");
    EXPECT_EQ(jobs_->composed().back(), "Extrapol <Places=3> tp 5 No;");
    // ExpSmooth: the constant is rewritten on leaving; out of range it is reported but sent.
    ui::Form& smooth = Show(ExpSmoothFormName);
    auto& constant = smooth.Get<ui::TextBox>("txtConstant");
    EXPECT_EQ(constant.text(), "0.50");
    // While the constant has the focus, OK is not the default button; it becomes so again once the
    // box is left, as checked further down.
    driver_->Focus(constant);
    EXPECT_FALSE(smooth.Get<ui::CommandButton>("btnOK").is_default());
    constant.SetText("1.5");
    // Prepared before the focus moves, because leaving the box is what shows the message. The
    // number is still rewritten to 1.50 and kept, not put back to 0.50.
    driver_->AnswerBox(platform::AnswerOk, "Smoothing Constant must be a Real value from 0 to 1.");
    driver_->Focus(smooth.Get("txtOldSeries"));
    EXPECT_EQ(constant.text(), "1.50");
    EXPECT_TRUE(smooth.Get<ui::CommandButton>("btnOK").is_default());
    Set(smooth, "txtOldSeries", "xm");
    Set(smooth, "txtNewSeries", "e2");
    // The dialog lets 1.50 through and the job refuses it, so this box reports the job's failure
    // and the window stays open for the second try.
    driver_->AnswerBox(platform::AnswerOk, "Exponential Smooth failed.");
    Click(smooth, "btnOK");
    EXPECT_EQ(jobs_->composed().back(), "Expsmooth xm e2 1.50;");
    // An empty constant is left out of the job text altogether, and this time the job succeeds and
    // the window closes.
    constant.SetText("");
    Click(smooth, "btnOK");
    EXPECT_EQ(jobs_->composed().back(), "Expsmooth xm e2;");
    EXPECT_FALSE(Loaded(ExpSmoothFormName));
}

TEST_F(SeriesOpsTest, EdgeTextsOfTheConversionDialogs) {
    // Interpolate starts on Prorate with no Calendar method; Lagrange without a pattern.
    ui::Form& interpolate = Show(InterpolateFormName);
    EXPECT_EQ(SelectedItem(interpolate, "lstMethod"), "Prorate");
    EXPECT_FALSE(interpolate.Get("lstLineup").enabled());
    Choose(interpolate, "lstMethod", "Lagrange");
    // FindItem gives -1 for an entry that is not in the list. Lagrange takes a pattern but has no
    // Center lineup; Spline, tried next, is the other way round.
    EXPECT_EQ(interpolate.Get<ui::ComboBox>("lstLineup").FindItem("Center"), -1);
    EXPECT_TRUE(interpolate.Get("txtPattern").enabled());
    Choose(interpolate, "lstMethod", "Spline");
    EXPECT_NE(interpolate.Get<ui::ComboBox>("lstLineup").FindItem("Center"), -1);
    EXPECT_FALSE(interpolate.Get("txtPattern").enabled());
    Choose(interpolate, "lstMethod", "Lagrange");
    // The unknown series makes the engine refuse, but the command is recorded all the same, so its
    // text can be checked: Lagrange without a pattern and with the lineup Average.
    Set(interpolate, "txtOldSeries", "nosuch.a");
    Set(interpolate, "txtNewSeries", "yl");
    driver_->AnswerBox(platform::AnswerOk, "Interpolate command failed.");
    Click(interpolate, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Interpolate yl = nosuch.a Lagrange Average;"});
    ui::App().Unload(interpolate);

    // Rank: a list reference alone, and the wildcard as the function, upper-cased.
    Engine("LIST L1 = X, S2;");
    ui::Form& rank = Show(RankFormName);
    // A list reference counts as enough, although one plain series name is refused for being fewer
    // than two.
    Set(rank, "txtNames", "#l1");
    // The blanks show how the wildcard is handled: the Dummy option keeps the leading one, while
    // the function after Using is trimmed and in upper case. The emptied limit drops its option
    // from the command.
    Set(rank, "txtDummyChar", " $x$ ");
    Set(rank, "txtLimit", "");
    rank.Get<ui::OptionButton>("optDecrease").SetValue(true);
    Click(rank, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Rank <Decrease Dummy= $x$> #l1 Using $X$;"});
    EXPECT_FALSE(Loaded(RankFormName));

    // Analyze: the lag box and its spin button; the lag token always goes.
    ui::Form& analyze = Show(AnalyzeFormName);
    auto& lag = analyze.Get<ui::TextBox>("txtACF_Lag");
    EXPECT_EQ(lag.text(), "0");
    // Spinning down at 0 changes nothing; spinning up then gives 1.
    driver_->Spin(analyze.Get<ui::SpinButton>("spnACF_Lag"), false);
    EXPECT_EQ(lag.text(), "0");
    driver_->Spin(analyze.Get<ui::SpinButton>("spnACF_Lag"), true);
    EXPECT_EQ(lag.text(), "1");
    lag.SetText("30");
    // The box appears on leaving the field with 30, which is cut to the largest lag, 24.
    driver_->AnswerBox(platform::AnswerOk, "Maximum Autocorrelation Lag Value is 24.");
    driver_->Focus(analyze.Get("txtNames"));
    EXPECT_EQ(lag.text(), "24");
    lag.SetText("");
    // The focus has already moved away, so it goes back to the lag box first; otherwise there
    // would be no leaving to turn the empty text into 0.
    driver_->Focus(lag);
    driver_->Focus(analyze.Get("txtNames"));
    EXPECT_EQ(lag.text(), "0");
    Set(analyze, "txtNames", "x");
    Set(analyze, "txtMatrix", "cx");
    Click(analyze, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Analyze <Matrix No Stats No Acf No Lag= 0> x cx;"});
    // The message about the lag may still be the last box, so a box is allowed here as long as it
    // does not say that the command failed.
    EXPECT_TRUE(driver_->boxes().empty() ||
                driver_->boxes().back().text.find("failed") == std::string::npos);

    // Matrix: the saved option text keeps its leading blank after "Set Matrix".
    ui::Form& matrix = Show(MatrixFormName);
    EXPECT_EQ(BoxText(matrix, "txtVersion"), "NULL");
    Set(matrix, "txtName", "m2");
    Set(matrix, "txtValues", "I(2)");
    // Saving sends the options with a Set command first, and the Matrix command then has no block,
    // as with Collapse.
    Check(matrix, "chkSaveOpts", true);
    Click(matrix, "btnOK");
    EXPECT_EQ(Commands(),
              (Texts{"Set Matrix  Pack No Unpack No Version=NULL;", "Matrix m2 = I(2);"}));
}

// ---- frmUpdate

TEST_F(SeriesOpsTest, UpdateListsVersionsWithSeriesAndWritesItsMap) {
    // G depends on X and H on G. X is replaced after both are made, so the update has to go
    // through the chain: the new first value 1 gives 2 for G and 3 for H.
    Engine("SERIES G = X * 2;");
    Engine("SERIES H = G + 1;");
    // This version holds a matrix and no series, so it must not turn up in the version list.
    Engine("MATRIX <VERSION=V2> A = I(2);");
    Engine("SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;");
    ui::Form& form = Show(UpdateFormName);
    EXPECT_EQ(form.caption, "Update Transformation Series");
    EXPECT_EQ(SelectedItem(form, "lstBank"), "WORK");
    auto& versions = form.Get<ui::ComboBox>("lstVersion");
    // Asserted because the next line reads both entries. A comes from the annual Y, Q from the
    // quarterly series.
    ASSERT_EQ(versions.list_count(), 2) << "only the versions that hold series, not V2";
    EXPECT_EQ(versions.List(0) + "," + versions.List(1), "A,Q");
    EXPECT_EQ(SelectedItem(form, "lstVersion"), "Q") << "the current series version";
    // The two boxes keep one checked; the map box follows its check box.
    Check(form, "chkExecute", false);
    // Execute was cleared just before; clearing the second box as well brings it back, so that the
    // update has something to do.
    Check(form, "chkCreateMap", false);
    EXPECT_TRUE(Checked(form, "chkExecute"));
    EXPECT_FALSE(form.Get("txtMapFile").enabled());
    Check(form, "chkCreateMap", true);
    EXPECT_TRUE(form.Get("txtMapFile").enabled());
    Set(form, "txtSeries", "x");
    Click(form, "btnOK");
    // The map file's name comes from the engine's settings, as it keeps it.
    EXPECT_EQ(Commands(), Texts{"Update <Depend Execute Map=UPDATE.MAP> WORK Version=Q x;"});
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
    EXPECT_FALSE(Loaded(UpdateFormName));
    ExpectValues("G", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24});
    ExpectValues("H", {3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25});
    // The name is accepted in either case, since the engine decides how the file is written to the
    // folder.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "UPDATE.MAP") ||
                std::filesystem::exists(folder_ / "update.map"));

    // The settings 0;0;NO.MAP: the click rules leave Execute checked and the map off.
    Engine("SET UPDATE DEPEND NO EXECUTE NO XFILE=NO.MAP;");
    // The settings ask for neither box, yet Execute ends up checked, as when the user clears both.
    // With no series entered the command stops after the version.
    ui::Form& again = Show(UpdateFormName);
    EXPECT_TRUE(again.Get<ui::OptionButton>("optDependNo").value());
    EXPECT_TRUE(Checked(again, "chkExecute"));
    EXPECT_FALSE(Checked(again, "chkCreateMap"));
    EXPECT_FALSE(again.Get("txtMapFile").enabled());
    Click(again, "btnOK");
    EXPECT_EQ(Commands(), Texts{"Update <Depend No Execute Map No> WORK Version=Q;"});
    EXPECT_TRUE(driver_->boxes().empty()) << driver_->boxes().back().text;
}

TEST_F(SeriesOpsTest, UpdateFollowsTheSelectorAndRefusesABankWithoutSeries) {
    // Three kinds of bank are needed: WORK with series, MYBANK with just a matrix, and EMPTYB with
    // nothing. The last two show different texts in the version list.
    Engine("OPEN MYBANK;");
    Engine("MATRIX MYBANK:A = I(2);");
    Engine("OPEN EMPTYB;");
    ui::Form& form = Show(UpdateFormName);
    // A series of another bank and version switches both lists before the names are filled.
    Choose(form, "lstBank", "EMPTYB");
    // With no version to choose the list is disabled and shows a text in place of a name.
    EXPECT_FALSE(form.Get("lstVersion").enabled());
    EXPECT_EQ(SelectedItem(form, "lstVersion"), "(empty bank)");
    // Stands in for the selector: it checks what the button asks for, then returns two annual
    // series of WORK while the window is still on EMPTYB.
    env_->pick = [](SelectorRequest& request) {
        EXPECT_EQ(request.kind, 2);
        EXPECT_EQ(request.bank_scope, 1);
        EXPECT_EQ(request.flags, 6);
        return std::string("WORK:X.A,WORK:G.A");
    };
    // Done before the button is clicked, so that WORK holds an annual G next to the quarterly
    // series when the window switches to version A.
    Engine("SET FREQUENCY ANNUAL;");
    Engine("SERIES G = Y * 2;");
    Click(form, "btnIndex");
    EXPECT_EQ(SelectedItem(form, "lstBank"), "WORK");
    EXPECT_EQ(SelectedItem(form, "lstVersion"), "A");
    // The bank and the version have gone into the two lists, so just the short names remain, in
    // lower case and joined by a comma.
    EXPECT_EQ(BoxText(form, "txtSeries"), "x,g");
    EXPECT_EQ(Focused(UpdateFormName), "txtSeries");
    // Choosing another version empties the criterion.
    Choose(form, "lstVersion", "Q");
    // The names were chosen from version A, so they are not carried over to Q.
    EXPECT_EQ(BoxText(form, "txtSeries"), "");
    // A bank whose versions hold no series: the list says so and OK refuses.
    Choose(form, "lstBank", "MYBANK");
    EXPECT_EQ(SelectedItem(form, "lstVersion"), "(no series in bank)");
    driver_->AnswerBox(platform::AnswerOk, "No Series objects exist in the selected Bank.");
    Click(form, "btnOK");
    // The focus goes to the bank list, since another bank is what the user has to choose; the
    // command record stays empty.
    EXPECT_EQ(Focused(UpdateFormName), "lstBank");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(SeriesOpsTest, EveryIndexButtonAsksForItsKindAndFillsItsBox) {
    struct index_case {
        const char* form;
        const char* button;
        const char* box;
        // What the button must ask the selector for, compared with the kind, bank_scope and flags
        // of its request. In these cases, kind 2 goes with series boxes, 4 with matrices and 12
        // with the list of Rank.
        int kind, scope, flags;
    };
    const index_case cases[] = {
        {TransformFormName, "btnIndexNew", "txtNewName", 2, 1, 14},
        {MovingFormName, "btnIndexOld", "txtOldSeries", 2, 0, 14},
        {MovingFormName, "btnIndexNew", "txtNewSeries", 2, 1, 14},
        {ExpSmoothFormName, "btnIndexOld", "txtOldSeries", 2, 0, 14},
        {ExpSmoothFormName, "btnIndexNew", "txtNewSeries", 2, 1, 14},
        {SmoothFormName, "btnIndexOld", "txtOldSeries", 2, 0, 14},
        {SmoothFormName, "btnIndexNew", "txtNewSeries", 2, 1, 14},
        {ExtrapolateFormName, "btnIndex", "txtName", 2, 1, 12},
        {RebaseFormName, "btnIndex", "txtNames", 2, 1, 6},
        {TruncateFormName, "btnIndex", "txtNames", 2, 1, 4},
        {GenerateFormName, "btnIndex", "txtNames", 2, 1, 6},
        {CollapseFormName, "btnIndexOld", "txtOldSeries", 2, 0, 14},
        {CollapseFormName, "btnIndexNew", "txtNewSeries", 2, 1, 14},
        {InterpolateFormName, "btnIndexOld", "txtOldSeries", 2, 0, 14},
        {InterpolateFormName, "btnIndexNew", "txtNewSeries", 2, 1, 14},
        {SpliceFormName, "btnIndexOne", "txtSeriesOne", 2, 0, 14},
        {SpliceFormName, "btnIndexTwo", "txtSeriesTwo", 2, 0, 14},
        {SpliceFormName, "btnIndexThree", "txtSeriesThree", 2, 0, 14},
        {SpliceFormName, "btnIndexNew", "txtNewName", 2, 1, 14},
        {RankFormName, "btnIndex", "txtNames", 2, 0, 6},
        {RankFormName, "btnIndexList", "txtListName", 12, 1, 6},
        {AnalyzeFormName, "btnIndex", "txtNames", 2, 0, 6},
        {AnalyzeFormName, "btnIndexMatrix", "txtMatrix", 4, 1, 14},
        {MatrixFormName, "btnIndex", "txtName", 4, 1, 14},
    };
    // Declared outside the loop because the callback keeps a reference to it; after each click it
    // holds a copy of the latest request.
    SelectorRequest asked;
    env_->pick = [&asked](SelectorRequest& request) {
        asked = request;
        return std::string("WORK:GDP.Q");
    };
    for (const index_case& c : cases) {
        ui::Form& form = Show(c.form);
        Click(form, c.button);
        const std::string where = std::string(c.form) + "." + c.button;
        EXPECT_EQ(asked.kind, c.kind) << where;
        EXPECT_EQ(asked.bank_scope, c.scope) << where;
        EXPECT_EQ(asked.flags, c.flags) << where;
        // The selector's answer reaches the box in lower case with its bank and version, unlike in
        // the update window, which moves these into its lists.
        EXPECT_EQ(BoxText(form, c.box), "work:gdp.q") << where;
        EXPECT_EQ(Focused(c.form), c.box) << where;
        // Several windows have more than one Index button; unloading gives the next case an
        // untouched window with empty boxes.
        ui::App().Unload(form);
    }
}

}  // namespace
}  // namespace quorin::frontend::dialogs
