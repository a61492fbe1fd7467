// The equation workspace on a bank: the version-5 record it writes, read field by field by
// the fixture's own reader; the round trip through the one reader; records of the older
// formats with their defaults; damaged counts; the METRIC record.
#include "estim/equation_workspace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/dates.h"
#include "kernel/session.h"

namespace quorin {
namespace {

using fixture::Key;
using fixture::RawRecord;
using fixture::RecordReader;
using fixture::RecordWriter;

// The same value as ObjectTypeMetric in the workspace header. Here it indexes the table of object
// type names and gives the type of the target in the METRIC test.
constexpr std::uint8_t TypeMetric = 10;

// Each test starts from an emptied workspace under a quarterly session. Fitted gives the full
// equation used for layout and round-trip checks, Plain builds single terms, and Target prepares
// the node that a direct write or read of a record needs.
class EquationRecordTest : public BodiesTest {
  protected:
    void SetUp() override {
        BodiesTest::SetUp();
        Keywords.object_type_names[TypeMetric] = MakeName16("METRIC");
        ChangeFrequency(200);  // quarterly: three seasonal dummies
        Settings.session.first_period = 7920;
        Settings.session.last_period = 7960;
        // The reset comes after the frequency and period are set because it remembers them in the
        // workspace. Reset earlier, the workspace would count as taken under other settings, and
        // RefreshEquationWorkspace would empty it or mark it for reloading.
        ResetEquationWorkspace();
    }

    // Builds a term that is a bare series name. An empty lag list is allowed and is how the tests
    // write the dependent variable: the lag set stays empty and first_lag and last_lag keep their
    // defaults.
    static equation_term_type Plain(const char* name, std::initializer_list<int> lags) {
        equation_term_type term;
        term.plain_name = 1;
        term.name = MakeName16(name);
        for (int lag : lags)
            SetLag(term.lags, lag, true);
        // min_element and max_element return the end iterator for an empty list, which must not be
        // dereferenced, so the bounds are set only when there is a lag. {0, 1, 2, 3} gives 0 and
        // 3.
        if (lags.size() > 0) {
            term.first_lag = *std::min_element(lags.begin(), lags.end());
            term.last_lag = *std::max_element(lags.begin(), lags.end());
        }
        return term;
    }

    // A fitted equation with every kind of field: a lagged dependent variable, an
    // expression with a polynomial lag, constant and seasonal dummies, AR and MA lags and a
    // normalization.
    equation_workspace_type& Fitted() {
        // Emptied first so that a second call does not append its terms to those of the first. The
        // returned reference is the global workspace itself, so a later reset or load changes what
        // the caller sees through it.
        ResetEquationWorkspace();
        equation_workspace_type& w = EquationUnit.workspace;
        w.bank = BlankName16;
        w.name = MakeName16("CONS");
        w.version = DefaultVersion(ObjectTypeEquation);
        w.caption = "Consumption";
        w.fit_status = FitMethod::LeastSquares;
        w.terms.push_back(Plain("LCONS", {1}));
        w.terms.push_back(Plain("INCOME", {0, 1, 2, 3}));
        equation_term_type expression;
        expression.text = "LOG(PRICE)";
        for (int lag = 0; lag <= 4; ++lag)
            SetLag(expression.lags, lag, true);
        // The bounds are set by hand because this term is not built by Plain. They must agree with
        // the lags 0 to 4 set above, since the record stores both the bounds and the list.
        expression.first_lag = 0;
        expression.last_lag = 4;
        expression.pdl.flag = 1;
        expression.pdl.degree = 2;
        expression.pdl.from = 0;
        expression.pdl.to = 4;
        // The two end flags differ, as do the three reals below, so a writer or reader that
        // swapped two of them would be noticed. The reals are exact binary fractions and can be
        // compared for equality.
        expression.pdl.near_end = 1;
        expression.pdl.far_end = 0;
        expression.pdl.weight = 0.5;
        expression.pdl.sum = 1.25;
        expression.pdl.weight_again = 0.75;
        w.terms.push_back(expression);
        w.constant = true;
        w.seasonal = true;
        // AR lags 1 and 4 leave a gap, which shows that the record lists the lags themselves (a
        // count of 2, then 1 and 4) and not a range.
        SetLag(w.ar_lags, 1, true);
        SetLag(w.ar_lags, 4, true);
        SetLag(w.ma_lags, 2, true);
        w.lhs_name = MakeName16("CONS");
        w.normalized = true;
        w.normalization = "EXP(LCONS)";
        // 1 + 4 + 5 term lags, constant, 3 seasons, 2 AR, 1 MA.
        for (int i = 0; i < 17; ++i) {
            // Coefficients run from 0.5 to 16.5 and t-values from 10 to 26. One series has halves
            // and the other whole numbers, so no value of one can pass for a value of the other.
            // Entries from 17 on stay as the reset left them.
            w.coefficients[static_cast<std::size_t>(i)] = 0.5 + i;
            w.t_values[static_cast<std::size_t>(i)] = 10.0 + i;
        }
        // The fit periods lie inside the session's 7920 to 7960 without equalling either bound, so
        // a record that stored the session period instead would fail. The reals below all differ,
        // which lets the layout test check their order.
        w.statistics.first_period = 7925;
        w.statistics.last_period = 7958;
        w.statistics.std_error = 2.0;
        w.statistics.r2 = 0.9;
        w.statistics.percent_rmse = 1.5;
        w.statistics.residual_mean = 0.01;
        w.statistics.ssr = 123.0;
        w.statistics.adjusted_r2 = 0.85;
        w.statistics.f = 77.0;
        w.statistics.lhs_mean = 500.0;
        w.statistics.dw1 = 1.9;
        w.statistics.dws = 2.1;
        w.statistics.chi = 3.5;
        w.statistics.reserved_real1 = 31.0;
        w.statistics.reserved_real2 = 32.0;
        w.statistics.reserved_real3 = 33.0;
        w.statistics.f_numerator_df = 16;
        w.statistics.f_denominator_df = 17;
        w.statistics.chi_df = 4;
        w.statistics.reserved_count1 = 5;
        w.statistics.reserved_count2 = 6;
        w.statistics.missing = 2;
        w.settings.instruments = 1;
        w.settings.durbin_h = 1.75;
        w.settings.arima = 1;
        // The filled texts are not adjacent, so the empty ones between and after them must be
        // stored too for "INSTR" and the other text to come back at positions 1 and 3.
        w.texts[1] = "INSTR";
        w.texts[3] = "B:M.V[1,2]\\";
        return w;
    }

    void ExpectDamaged() {
        // A status of 0 tells only that the command failed. The bank report separates damage from
        // other refusals, such as the Incompatible report of a newer format.
        EXPECT_EQ(CommandStatus, 0);
        EXPECT_EQ(BankIo.last_report, BankReport::Damaged);
    }

    target_node* Target(const char* name, std::uint8_t type, bool read_only) {
        // Starts a new command for each target, so a test that writes a record and then reads it
        // does so as two commands. The target is located before it is returned, ready for the
        // record calls.
        NextCommand();
        target_node* node = Add("", name, read_only, type);
        LocateAllTargets();
        return node;
    }
};

// ---- The record written, read by the fixture ----------------------------------------------

TEST_F(EquationRecordTest, TheVersionFiveRecordHoldsEveryFieldInItsPlace) {
    NewBanks({"WORK"});
    const equation_workspace_type& w = Fitted();
    WriteEquationWorkspace(*Target("CONS", TypeEquation, false), w);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    // The record is read from the saved bank by the fixture's reader, not the engine's, so an
    // error made alike in the engine's writer and reader still shows. Fields are taken in
    // sequence: one wrong width shifts everything after it.
    const fixture::Bank disk = OnDisk("WORK");
    RecordReader r(disk, fixture::FindObject(disk, "CONS", TypeEquation));
    EXPECT_EQ(r.Byte(), 5);    // format
    EXPECT_EQ(r.Byte(), 255);  // mark
    EXPECT_EQ(r.Key(), Key("CONS", TypeEquation));
    EXPECT_EQ(r.Text(), "Consumption");
    // The date is the day of writing, not the date held in the workspace, which Fitted never sets.
    EXPECT_EQ(r.Int32(), Today.packed);
    EXPECT_EQ(r.Int32(), 200);   // frequency
    EXPECT_EQ(r.Int16(), 4);     // fit status
    EXPECT_EQ(r.Int32(), 7925);  // fit periods
    EXPECT_EQ(r.Int32(), 7958);
    EXPECT_EQ(r.Byte(), 3);  // terms
    // Term 1: the dependent variable, lag 1 as its own regressor.
    EXPECT_EQ(r.Byte(), 1);
    // A plain name takes a fixed 16 bytes padded with blanks, here 5 letters and 11 blanks. An
    // expression, as in term 3, is a text followed by one trailing byte.
    EXPECT_EQ(r.Bytes(16), std::string("LCONS") + std::string(11, ' '));
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Int16(), 1);
    EXPECT_EQ(r.Byte(), 0);
    // Term 2.
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Bytes(16), std::string("INCOME") + std::string(10, ' '));
    // First lag, last lag and number of lags, then each lag as a 16-bit number. INCOME with lags 0
    // to 3 gives 0, 3, 4; in term 1 the same three bytes are all 1 and could not tell the order.
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.Byte(), 3);
    EXPECT_EQ(r.Byte(), 4);
    for (int lag = 0; lag <= 3; ++lag)
        EXPECT_EQ(r.Int16(), lag);
    // The polynomial flag. At 0 the term ends here and the next one follows directly; at 1, as in
    // term 3, the degree, range, end flags and three reals come after it.
    EXPECT_EQ(r.Byte(), 0);
    // Term 3: the expression and its polynomial lag.
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.Text(), "LOG(PRICE)");
    EXPECT_EQ(r.Byte(), 0);  // trailing byte
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.Byte(), 4);
    EXPECT_EQ(r.Byte(), 5);
    for (int lag = 0; lag <= 4; ++lag)
        EXPECT_EQ(r.Int16(), lag);
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Byte(), 2);  // degree, from, to
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.Byte(), 4);
    EXPECT_EQ(r.Byte(), 1);  // near, far
    EXPECT_EQ(r.Byte(), 0);
    EXPECT_EQ(r.Real(), 0.5);
    EXPECT_EQ(r.Real(), 1.25);
    EXPECT_EQ(r.Real(), 0.75);
    EXPECT_EQ(r.Byte(), 1);  // constant, seasonal
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Bytes(16), std::string("CONS") + std::string(12, ' '));
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Text(), "EXP(LCONS)");
    EXPECT_EQ(r.Byte(), 2);  // AR
    EXPECT_EQ(r.Int16(), 1);
    EXPECT_EQ(r.Int16(), 4);
    EXPECT_EQ(r.Byte(), 1);  // MA
    EXPECT_EQ(r.Int16(), 2);
    EXPECT_EQ(r.Byte(), 0);  // matrix-element parameters
    // The 17 coefficients are written as one run and the 17 t-values as another, not in pairs. The
    // counts are not stored beside them: a reader must work out 17 from the terms, flags and lags
    // already read.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(r.Real(), 0.5 + i);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(r.Real(), 10.0 + i);
    // The fit periods appear twice in this format, once near the front after the fit status and
    // again here at the head of the statistics.
    EXPECT_EQ(r.Int32(), 7925);
    EXPECT_EQ(r.Int32(), 7958);
    // Sum Sq, Std Err, LHS Mean, Res Mean, R Sq, R Bar Sq, F, %RMSE, D.W.(1), D.W.(s), Chi,
    // reserved 2, reserved 3, reserved 1.
    for (double v :
         {123.0, 2.0, 500.0, 0.01, 0.9, 0.85, 77.0, 1.5, 1.9, 2.1, 3.5, 32.0, 33.0, 31.0})
        EXPECT_EQ(r.Real(), v);
    // The degrees of freedom of F and then of Chi, the two reserved counts, and the missing
    // periods last, although the workspace structure holds missing ahead of the reserved counts.
    for (int v : {16, 17, 4, 5, 6, 2})
        EXPECT_EQ(r.Int16(), v);
    // The settings block is preceded by its size in bytes. The checks below address it by byte
    // offset.
    EXPECT_EQ(r.Int16(), 64);
    const std::string settings = r.Bytes(64);
    EXPECT_EQ(settings[0], 1);
    EXPECT_EQ(settings[2], 1);
    EXPECT_EQ(fixture::Get16(reinterpret_cast<const std::uint8_t*>(settings.data()) + 6), 99);
    EXPECT_EQ(fixture::GetReal(reinterpret_cast<const std::uint8_t*>(settings.data()) + 8), 0.005);
    EXPECT_EQ(fixture::Get16(reinterpret_cast<const std::uint8_t*>(settings.data()) + 16), 10);
    EXPECT_EQ(fixture::GetReal(reinterpret_cast<const std::uint8_t*>(settings.data()) + 24), 1.75);
    // In the default block the bytes from 32 on are zero, so a 1 here comes from a setting made in
    // Fitted. The values 99, 0.005 and 10 above are unchanged defaults.
    EXPECT_EQ(settings[33], 1);
    EXPECT_EQ(r.Int16(), 7);
    const std::vector<std::string> texts = {"", "INSTR", "", "B:M.V[1,2]\\", "", "", ""};
    for (const std::string& text : texts)
        EXPECT_EQ(r.Text(), text);
    EXPECT_TRUE(r.ok);
}

TEST_F(EquationRecordTest, TheRecordWrittenReadsBackThroughTheOneReader) {
    NewBanks({"WORK"});
    const equation_workspace_type& w = Fitted();
    WriteEquationWorkspace(*Target("CONS", TypeEquation, false), w);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    target_node* node = Target("CONS", TypeEquation, true);
    std::string label;
    std::int32_t date = 0;
    // The reading order matters: label and date first, then the head, then the body, which is
    // given the head because what it must read depends on the terms found there.
    OpenObjectWithLabel(*node, label, date);
    equation_head_type head;
    equation_body_type body;
    ReadEquationHead(true, head);
    ReadEquationBody(true, head, body);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(label, "Consumption");
    // The head counts the coefficients of terms, constant and seasons: 1 + 4 + 5 + 1 + 3 = 14. The
    // body adds the 2 AR lags and 1 MA lag for 17.
    EXPECT_EQ(head.coefficient_count, 14);
    EXPECT_EQ(body.coefficient_count, 17);
    // A freshly constructed workspace, so whatever matches below came from the record and not from
    // the global workspace that Fitted filled.
    equation_workspace_type back;
    RecordToWorkspace(head, body, back);
    EXPECT_EQ(back.fit_status, FitMethod::LeastSquares);
    ASSERT_EQ(back.terms.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.terms[i].lags, w.terms[i].lags) << i;
        EXPECT_EQ(back.terms[i].name, w.terms[i].name) << i;
        EXPECT_EQ(back.terms[i].text, w.terms[i].text) << i;
        EXPECT_EQ(back.terms[i].first_lag, w.terms[i].first_lag) << i;
        EXPECT_EQ(back.terms[i].last_lag, w.terms[i].last_lag) << i;
    }
    const pdl_settings_type& pdl = back.terms[2].pdl;
    EXPECT_EQ(pdl.flag, 1);
    EXPECT_EQ(pdl.degree, 2);
    EXPECT_EQ(pdl.to, 4);
    EXPECT_EQ(pdl.near_end, 1);
    EXPECT_EQ(pdl.weight, 0.5);
    EXPECT_EQ(pdl.sum, 1.25);
    EXPECT_EQ(pdl.weight_again, 0.75);
    EXPECT_TRUE(back.constant);
    EXPECT_TRUE(back.seasonal);
    EXPECT_EQ(back.ar_lags, w.ar_lags);
    EXPECT_EQ(back.ma_lags, w.ma_lags);
    EXPECT_EQ(back.lhs_name, w.lhs_name);
    EXPECT_TRUE(back.normalized);
    EXPECT_EQ(back.normalization, "EXP(LCONS)");
    // The whole arrays are compared, so entries past the 17 stored ones must also be filled by
    // RecordToWorkspace with the same values a reset leaves there.
    EXPECT_EQ(back.coefficients, w.coefficients);
    EXPECT_EQ(back.t_values, w.t_values);
    // The statistics are compared in their stored form, whose three groups (periods, reals,
    // counts) can each be compared in one step.
    const stored_fit_statistics a = StoreFitStatistics(back.statistics);
    const stored_fit_statistics b = StoreFitStatistics(w.statistics);
    EXPECT_EQ(a.periods, b.periods);
    EXPECT_EQ(a.reals, b.reals);
    EXPECT_EQ(a.counts, b.counts);
    EXPECT_EQ(back.settings, w.settings);
    EXPECT_EQ(back.texts, w.texts);
}

// An unfitted equation keeps no coefficients; one with a single linear coefficient holds it
// at 1 as an old record would.
TEST_F(EquationRecordTest, SavingAnUnfittedEquationWritesMissingCoefficients) {
    NewBanks({"WORK"});
    struct Case {
        const char* what;
        bool constant;
        FitMethod status;
        double first;
    };
    // Y has no lags and X has one, so without a constant there is a single coefficient: the
    // equation becomes an Identity with coefficient 1. The constant makes it two, the status stays
    // Specified and the coefficient is NA.
    for (const Case& c : {Case{"one lag, no constant", false, FitMethod::Identity, 1.0},
                          Case{"one lag and a constant", true, FitMethod::Specified, NA}}) {
        NextCommand();
        ResetEquationWorkspace();
        equation_workspace_type& w = EquationUnit.workspace;
        w.name = MakeName16("ONE");
        w.terms = {Plain("Y", {}), Plain("X", {0})};
        w.constant = c.constant;
        // Stale values of 3 are left in memory on purpose. The 1 or NA expected at the end must
        // therefore come from saving and loading, not from what the workspace held.
        w.coefficients.fill(3.0);
        SaveEquation();
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        // Saving also updates the fit status of the workspace itself, before anything is read
        // back.
        EXPECT_EQ(w.fit_status, c.status) << c.what;
        NextCommand();
        // With the state set to empty, the WorkspaceLoaded expected below can only have been set
        // by the load.
        w.state = WorkspaceEmpty;
        LoadEquation();
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        EXPECT_EQ(w.state, WorkspaceLoaded);
        EXPECT_EQ(w.fit_status, c.status) << c.what;
        EXPECT_EQ(w.coefficients[0], c.first) << c.what;
    }
}

// Records are written from and read into a head and body kept from the last one: a small
// equation saved and loaded after a larger one carries none of its terms, lags or texts.
TEST_F(EquationRecordTest, AnEquationSavedAndLoadedAfterALargerOneKeepsNothingOfIt) {
    NewBanks({"WORK"});
    // The large equation is both saved and loaded, so the head and body kept for writing and those
    // kept for reading have each held its long lists before the small one passes through them.
    Fitted();
    SaveEquation();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    NextCommand();
    EquationUnit.workspace.state = WorkspaceEmpty;
    LoadEquation();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    NextCommand();
    ResetEquationWorkspace();
    equation_workspace_type& w = EquationUnit.workspace;
    w.name = MakeName16("SMALL");
    w.fit_status = FitMethod::LeastSquares;
    w.terms = {Plain("Y", {}), Plain("X", {0})};
    w.coefficients[0] = 2.5;
    w.t_values[0] = 4.0;
    SaveEquation();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    NextCommand();
    // Replaces the workspace outright, with coefficients at 0, so the NA expected below for entry
    // 1 must come from the load. The reset is not run here, so name and version have to be filled
    // in by hand before loading.
    w = equation_workspace_type{};
    w.name = MakeName16("SMALL");
    w.version = DefaultVersion(ObjectTypeEquation);
    LoadEquation();
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    ASSERT_EQ(w.terms.size(), 2u);
    EXPECT_EQ(w.terms[0].lags, lag_set_type{});
    EXPECT_EQ(w.terms[1].lags, Plain("X", {0}).lags);
    for (const equation_term_type& term : w.terms) {
        EXPECT_EQ(term.plain_name, 1);
        EXPECT_EQ(term.pdl.flag, 0);
        EXPECT_EQ(term.text, "");
    }
    EXPECT_FALSE(w.constant);
    EXPECT_FALSE(w.seasonal);
    EXPECT_EQ(w.ar_lags, lag_set_type{});
    EXPECT_EQ(w.ma_lags, lag_set_type{});
    EXPECT_EQ(w.lhs_name, equation_workspace_type{}.lhs_name);
    EXPECT_FALSE(w.normalized);
    EXPECT_EQ(w.normalization, "");
    EXPECT_EQ(w.coefficients[0], 2.5);
    EXPECT_EQ(w.t_values[0], 4.0);
    EXPECT_EQ(w.coefficients[1], NA);
    EXPECT_EQ(w.t_values[1], NA);
    for (const std::string& text : w.texts)
        EXPECT_EQ(text, "");
}

TEST_F(EquationRecordTest, LoadingReportsAMissingEquationAndAnotherFrequency) {
    NewBanks({"WORK"});
    EquationUnit.workspace.name = MakeName16("NONE");
    LoadEquation();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_NE(screen_.str().find("NONE"), std::string::npos) << screen_.str();

    // The failed load left CommandStatus at 0. A new command is begun so that the save is judged
    // on its own.
    NextCommand();
    ResetEquationWorkspace();
    EquationUnit.workspace.name = MakeName16("Q");
    EquationUnit.workspace.terms = {Plain("Y", {})};
    SaveEquation();
    ASSERT_EQ(CommandStatus, 1);
    NextCommand();
    // The equation was saved under frequency 200. Moving the session to 100 makes the stored
    // frequency disagree, which the load reports as BADEFREQ.
    ChangeFrequency(100);
    LoadEquation();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("BADEFREQ"));
}

// ---- Refreshing ----------------------------------------------------------------------------

// Before each command the workspace is checked against the settings it was taken under.
TEST_F(EquationRecordTest, RefreshingFollowsTheSettingsTheWorkspaceWasTakenUnder) {
    struct Case {
        const char* what;
        // Applied after the workspace has been taken under the original settings, so it is the one
        // difference that the refresh finds.
        std::function<void()> change;
        std::uint8_t state;
        const char* name;
        bool terms_kept;
    };
    // An empty state with the terms kept means the equation is only marked for reloading, as for a
    // new period or EQNNAME. A new frequency drops name and terms as well. A new default version
    // gives WorkspaceLoaded even though the workspace was marked changed.
    const Case cases[] = {
        {"nothing changed", [] {}, WorkspaceChanged, "E", true},
        {"another period", [] { Settings.session.last_period += 1; }, WorkspaceEmpty, "E", true},
        {"another EQNNAME",
         [] { EquationUnit.options.equation.EQNNAME.name = MakeName16("OTHER"); }, WorkspaceEmpty,
         "OTHER", true},
        {"another default version",
         [] { Settings.session.default_versions[ObjectTypeEquation] = MakeName16("V2"); },
         WorkspaceLoaded, "E", true},
        {"another frequency", [] { ChangeFrequency(100); }, WorkspaceEmpty, "", false},
    };
    const session_type session = Settings.session;
    const equation_group_options_type options = EquationUnit.options;
    for (const Case& c : cases) {
        Settings.session = session;
        // The previous case may have changed the frequency, so it is set again from the restored
        // session and not left to the structure copy alone.
        SetFrequency(session.frequency_code);
        EquationUnit.options = options;
        // Must follow the restored settings: the reset remembers the frequency, period and names
        // in force, and these are what the refresh compares with.
        ResetEquationWorkspace();
        equation_workspace_type& w = EquationUnit.workspace;
        w.name = MakeName16("E");
        w.terms = {Plain("Y", {})};
        // Starts as changed so that the first case can show the state left alone; every other case
        // expects a different state.
        w.state = WorkspaceChanged;
        c.change();
        RefreshEquationWorkspace();
        EXPECT_EQ(w.state, c.state) << c.what;
        EXPECT_EQ(w.name, MakeName16(c.name)) << c.what;
        EXPECT_EQ(w.terms.size(), c.terms_kept ? 1u : 0u) << c.what;
    }
    // The settings and options are globals that outlive the test, and the last case leaves the
    // session at frequency 100.
    Settings.session = session;
    SetFrequency(session.frequency_code);
    EquationUnit.options = options;
}

// ---- Older formats -----------------------------------------------------------------------

// One term Y with lag 1, no constant; then the body of the format.
void OldRecord(RecordWriter& w, int format, std::uint8_t old_status, bool two_coefficients) {
    // Writes formats 2 to 4 field by field. They differ in the near-end flag (from 3) and the MA
    // list (from 4). No settings block or texts follow the statistics, so a reader must supply
    // those itself.
    w.Mark(format);
    w.Key(Key("OLD", TypeEquation));
    w.Text("old");
    w.Int32(1234);
    w.Int32(200);
    w.Byte(1);
    w.Byte(1);
    w.Name("Y");
    w.Byte(99);  // read as 0
    w.Byte(1);
    w.Byte(1);
    w.Int16(1);
    w.Byte(1);  // polynomial
    w.Byte(1);
    w.Byte(0);
    w.Byte(1);
    if (format >= 3) w.Byte(1);  // near
    w.Byte(1);                   // far
    w.Real(0.0);
    w.Real(NA);
    w.Real(0.0);
    w.Byte(0);
    w.Byte(0);
    w.Name("Y");
    w.Byte(0);
    // The AR lag adds a second coefficient to the one of Y's lag, which decides how the status is
    // read for the older formats.
    w.Byte(two_coefficients ? 1 : 0);  // AR
    if (two_coefficients) w.Int16(2);
    if (format >= 4) w.Byte(0);  // MA
    // In these formats the status is one byte after the lags, ahead of the coefficients; in format
    // 5 it is a 16-bit number near the front of the record.
    w.Byte(old_status);
    w.Real(0.25);
    if (two_coefficients) w.Real(0.5);
    w.Real(4.0);
    if (two_coefficients) w.Real(5.0);
    w.Int32(7925);
    w.Int32(7950);
    // Each real holds its own position, 0 to 13, and the counts below do likewise, so a loaded
    // statistic tells which slot it was read from.
    for (int i = 0; i < 14; ++i)
        w.Real(i);
    for (int i = 0; i < 6; ++i)
        w.Int16(i);
}

TEST_F(EquationRecordTest, OlderFormatsReadWithTheirDefaults) {
    struct Case {
        int format;
        std::uint8_t old_status;
        bool two;
        FitMethod status;
        double first;
        bool near_end;
    };
    // In formats 2 and 3, status 0 with one coefficient reads as an Identity, and the stored 0.25
    // gives way to 1. A second coefficient, another status or format 4 makes it Fitted and keeps
    // 0.25. Format 2 has no near-end flag, so it reads as 0.
    for (const Case& c : {Case{2, 0, false, FitMethod::Identity, 1.0, false},
                          Case{3, 0, false, FitMethod::Identity, 1.0, true},
                          Case{3, 0, true, FitMethod::Fitted, 0.25, true},
                          Case{3, 4, false, FitMethod::Fitted, 0.25, true},
                          Case{4, 0, false, FitMethod::Fitted, 0.25, true}}) {
        SCOPED_TRACE(c.format);
        CloseAllBanks();
        FixtureBank(
            "WORK", {},
            {RawRecord{Key("OLD", TypeEquation),
                       [&](RecordWriter& w) { OldRecord(w, c.format, c.old_status, c.two); }, 2}});
        NextCommand();
        ResetEquationWorkspace();
        EquationUnit.workspace.name = MakeName16("OLD");
        LoadEquation();
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        const equation_workspace_type& w = EquationUnit.workspace;
        EXPECT_EQ(w.fit_status, c.status);
        EXPECT_EQ(w.coefficients[0], c.first);
        // The record holds 99 in this byte; for these formats the first lag is taken as 0 whatever
        // is stored.
        EXPECT_EQ(w.terms[0].first_lag, 0);
        EXPECT_EQ(w.terms[0].pdl.near_end, c.near_end ? 1 : 0);
        EXPECT_EQ(w.terms[0].pdl.far_end, 1);
        EXPECT_EQ(w.ma_lags, lag_set_type{});
        EXPECT_EQ(EncodeEquationSettings(w.settings), DefaultFitSettings());
        EXPECT_EQ(w.statistics.first_period, 7925);
        // The sum of squares is the first stored real, hence 0, and the missing periods are the
        // sixth count, hence 5.
        EXPECT_EQ(w.statistics.ssr, 0.0);
        EXPECT_EQ(w.statistics.missing, 5);
        EXPECT_EQ(w.caption, "old");
    }
}

// A record of a format newer than the engine's is refused before anything of it is taken.
TEST_F(EquationRecordTest, ANewerFormatIsRefused) {
    // The body written after the mark does not matter here, since the format number 6 alone must
    // stop the load.
    FixtureBank("WORK", {},
                {RawRecord{Key("OLD", TypeEquation),
                           [&](RecordWriter& w) { OldRecord(w, 6, 0, false); }, 2}});
    NextCommand();
    ResetEquationWorkspace();
    EquationUnit.workspace.name = MakeName16("OLD");
    LoadEquation();
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(BankIo.last_report, BankReport::Incompatible);
    EXPECT_EQ(EquationUnit.workspace.state, WorkspaceEmpty);
    EXPECT_TRUE(EquationUnit.workspace.terms.empty());
}

TEST_F(EquationRecordTest, DefaultFitSettingsAreThoseOfARecordWithoutTheBlock) {
    const std::array<std::uint8_t, FitSettingsSize> block = DefaultFitSettings();
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(fixture::Get16(block.data() + 6), 99);
    EXPECT_EQ(fixture::GetReal(block.data() + 8), 0.005);
    EXPECT_EQ(fixture::Get16(block.data() + 16), 10);
    // The slot where the record test finds its durbin_h of 1.75; without a fit it holds NA.
    EXPECT_EQ(fixture::GetReal(block.data() + 24), NA);
    for (std::size_t i = 32; i < block.size(); ++i)
        EXPECT_EQ(block[i], 0) << i;
}

// ---- Damage ------------------------------------------------------------------------------

// A version-5 record whose counts are written as the case says.
struct Damage {
    // The defaults below describe a sound record: one term with lag 1, a polynomial of degree 1,
    // no AR lags or parameters, and seven texts. Each case changes just the counts it is about.
    const char* what;
    int terms = 1;
    int lag_count = 1;
    int lag = 1;
    int degree = 1;
    int ar_count = 0;
    int parameters = 0;
    int texts = 7;
    bool damaged = true;
};

// Writes a format 5 record whose contents follow its counts as far as possible, so that a refusal
// comes from the count under test and not from the fields after it being out of step.
void DamagedRecord(RecordWriter& w, const Damage& d) {
    w.Mark(5);
    w.Key(Key("BAD", TypeEquation));
    w.Text("");
    w.Int32(0);
    w.Int32(200);
    w.Int16(0);
    w.Int32(0);
    w.Int32(0);
    w.Byte(static_cast<std::uint8_t>(d.terms));
    for (int t = 0; t < std::min(d.terms, 20); ++t) {
        w.Byte(1);
        w.Name("X");
        w.Byte(0);
        w.Byte(0);
        w.Byte(static_cast<std::uint8_t>(d.lag_count));
        for (int i = 0; i < d.lag_count; ++i)
            w.Int16(static_cast<std::int16_t>(d.lag + i));
        w.Byte(1);
        w.Byte(static_cast<std::uint8_t>(d.degree));
        w.Byte(0);
        w.Byte(3);
        w.Byte(0);
        w.Byte(0);
        w.Real(0.0);
        w.Real(NA);
        w.Real(0.0);
    }
    w.Byte(0);
    w.Byte(0);
    w.Name("X");
    w.Byte(0);
    w.Byte(static_cast<std::uint8_t>(d.ar_count));
    // The lags repeat after 99 and so stay between 1 and 99: with 101 of them the last two are 1
    // and 2 again. The count is then what is wrong, not a lag.
    for (int i = 0; i < d.ar_count; ++i)
        w.Int16(static_cast<std::int16_t>(1 + i % 99));
    w.Byte(0);
    w.Byte(static_cast<std::uint8_t>(d.parameters));
    // Counts the lags that a lag set can hold, 0 to 103, because a skipped lag has no coefficient.
    // For the case with lag 104 this gives 0 and no coefficients are written; writing one would
    // shift the statistics after it.
    int kept = 0;
    for (int i = 0; i < d.lag_count; ++i)
        if (d.lag + i >= 0 && d.lag + i <= 103) ++kept;
    // The cap keeps the record short but lies above the limit of 50. The case meant to exceed it
    // gives 2 * 20 + 0 + 11 = 51, while 105 lags from 0 would give 104 and are cut to 60.
    const int coefficients = std::min(d.terms * kept + d.ar_count + d.parameters, 60);
    for (int i = 0; i < 2 * coefficients; ++i)
        w.Real(0.0);
    for (int i = 0; i < 2; ++i)
        w.Int32(0);
    for (int i = 0; i < 14; ++i)
        w.Real(0.0);
    for (int i = 0; i < 6; ++i)
        w.Int16(0);
    w.Int16(64);
    w.Bytes(std::string(64, '\0'));
    w.Int16(static_cast<std::int16_t>(d.texts));
    // A negative count is stored as it is but writes no texts.
    for (int i = 0; i < std::max(d.texts, 0) && i < 10; ++i)
        w.Text("");
}

TEST_F(EquationRecordTest, DamagedCountsAreReportedBeforeAnythingIsKept) {
    // In the case of more than 50 coefficients the 2 terms, 20 lags and 11 AR lags are each
    // acceptable alone; it is their total of 51 that must be refused.
    const Damage cases[] = {
        {.what = "sixteen terms", .terms = 16},
        {.what = "a negative lag", .lag = -3},
        {.what = "a lag above the set is skipped", .lag = 104, .damaged = false},
        {.what = "more lags than a set holds", .lag_count = 105, .lag = 0},
        {.what = "a polynomial of degree 5", .degree = 5},
        {.what = "more than 100 AR lags", .ar_count = 101},
        {.what = "more than 50 coefficients",
         .terms = 2,
         .lag_count = 20,
         .lag = 0,
         .ar_count = 11},
        {.what = "eleven matrix-element parameters", .parameters = 11},
        {.what = "a negative text count", .texts = -1},
        {.what = "sound", .damaged = false},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        CloseAllBanks();
        FixtureBank("WORK", {},
                    {RawRecord{Key("BAD", TypeEquation),
                               [&](RecordWriter& w) { DamagedRecord(w, d); }, 12}});
        NextCommand();
        ResetEquationWorkspace();
        EquationUnit.workspace.name = MakeName16("BAD");
        LoadEquation();
        // A refused record must also leave the workspace empty, so that no later command works on
        // a half-read equation.
        if (d.damaged) {
            ExpectDamaged();
            EXPECT_EQ(EquationUnit.workspace.state, WorkspaceEmpty);
        } else {
            ASSERT_EQ(CommandStatus, 1) << screen_.str();
            // Holds for both accepted cases: the sound record never had lag 104, and in the other
            // it was read past without being set.
            EXPECT_FALSE(LagIsSet(EquationUnit.workspace.terms[0].lags, 104));
        }
        screen_.clear();
    }
}

// ---- METRIC ------------------------------------------------------------------------------

TEST_F(EquationRecordTest, AMetricRecordReadsBackItsTermsAndFlags) {
    NewBanks({"WORK"});
    equation_head_type metric;
    metric.frequency = 200;
    // StoreTerm turns the lag set of a workspace term into the list of lag numbers that the record
    // keeps, which is why the lags are compared with a vector below.
    metric.terms = {StoreTerm(Plain("X", {0, 1})), StoreTerm(Plain("Z", {2}))};
    metric.term_count = 2;
    metric.constant = true;
    metric.seasonal = false;
    target_node* node = Target("M", TypeMetric, false);
    BeginObjectWrite(*node, "instruments");
    WriteMetricBody(metric);
    FlushRecordBlock(false);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();

    node = Target("M", TypeMetric, true);
    std::string label;
    OpenObjectLabel(*node, label);
    equation_head_type back;
    ReadMetricBody(back);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    EXPECT_EQ(label, "instruments");
    EXPECT_EQ(back.frequency, 200);
    ASSERT_EQ(back.terms.size(), 2u);
    EXPECT_EQ(back.terms[0].lags, (std::vector<std::int16_t>{0, 1}));
    EXPECT_EQ(back.terms[1].name, MakeName16("Z"));
    EXPECT_TRUE(back.constant);
    EXPECT_FALSE(back.seasonal);
    // This was not set before writing, so the reader works it out: two lags of X, one of Z and the
    // constant make 4, and the seasonal flag being off adds nothing.
    EXPECT_EQ(back.coefficient_count, 4);
}

}  // namespace
}  // namespace quorin
