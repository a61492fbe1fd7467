// TEST: see test_command.h.
#include "estim/test_command.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "estim/distribution_tails.h"
#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"
#include "estim/fit_command.h"
#include "estim/fit_data.h"
#include "estim/test_statistics.h"
#include "estim/text_plot.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Fit statuses below this mean the equation was never fitted.

bool Ok() {
    return CommandStatus == 1;
}

// The test is negated so that a NaN, which fails both comparisons, counts as missing along with
// values at or beyond NA in magnitude.
bool Missing(double x) {
    return !(x < NA && x > -NA);
}

// Fixed point in a field; NA right-aligned when the value is missing.
void OutputFixed(double x, int width, int decimals) {
    if (Missing(x)) {
        // Two columns are left for the letters, so a width of 8 gives 6 blanks and NA, and the
        // columns of a table stay aligned.
        OutputRepeat(' ', width - 2);
        OutputString("NA");
        return;
    }
    std::string text;
    bool ok = false;
    FormatRealFixed(width, decimals, text, ok, x);
    // When the number cannot be formatted into the field, asterisks fill the full width, so
    // whatever is printed next on the line keeps its place.
    OutputString(ok ? text : std::string(static_cast<std::size_t>(width), '*'));
}

// The pause after a test's block; a console that runs unattended never waits.
void TestPause() {
    // After an error there is no pause either.
    if (Output.settings.OFFLINE || !Ok()) return;
    PausePage();
}

// What the command asks for. A lag set has meaning only when the switch before it is on, and
// RunTests takes any chow date whose year is not 0 as a request for the Chow test.
struct test_entries {
    bool arlm = false;
    lag_set_type lm_lags{};
    bool arsign = false;
    lag_set_type sign_lags{};
    period_date_type chow = NullDate;
    bool jbera = false;
    bool criteria = false;
    bool bpg = false;
    bool arch = false;
};

// The entries are read in this fixed order, and a lag list is read directly after the switch that
// turns its test on. Each read after the first waits on Ok(), so the first error stops the rest
// and they keep their defaults; the caller checks Ok() before using them.
void ReadTestEntries(test_entries& e) {
    ReadYesNoOption(MakeKey8("ARLM"), e.arlm, false);
    if (e.arlm && Ok()) ReadArmaLags(e.lm_lags, true, false);
    if (Ok()) ReadYesNoOption(MakeKey8("ARSIGN"), e.arsign, false);
    if (e.arsign && Ok()) ReadArmaLags(e.sign_lags, true, false);
    if (Ok()) ReadDateOption(MakeKey8("CHOW"), e.chow, NullDate, true);
    if (Ok()) ReadYesNoOption(MakeKey8("JBERA"), e.jbera, false);
    if (Ok()) ReadYesNoOption(MakeKey8("CRITERIA"), e.criteria, false);
    if (Ok()) ReadYesNoOption(MakeKey8("BPG"), e.bpg, false);
    if (Ok()) ReadYesNoOption(MakeKey8("ARCH"), e.arch, false);
    if (Ok()) ExpectEndOfCommand();
}

// The largest lag at which the left-hand side stands among the regressors; Durbin's h
// belongs to an equation where that is 1.
std::int32_t HighestLagOfTerm(const equation_workspace_type& w) {
    std::int32_t high = 0;
    if (w.terms.empty()) return high;
    // The loop runs upward and the last hit stays: lags 1 and 4 give 4, so LmTests prints no h,
    // while lag 1 alone gives 1. An equation without lags on its first term gives 0.
    for (std::int32_t j = 1; j <= OptionLagTop; ++j)
        if (LagIsSet(w.terms[0].lags, j)) high = j;
    return high;
}

// One autoregressive or moving-average lag, or one matrix parameter, is enough to refuse the
// equation. The tests regress residuals on the plain regressor columns, which hold nothing for
// such terms.
bool LeastSquaresOnly(const equation_workspace_type& w) {
    for (std::int32_t j = 1; j <= LagSetTop; ++j)
        if (LagIsSet(w.ar_lags, j) || LagIsSet(w.ma_lags, j)) return false;
    return w.matrix_parameters == 0;
}

// The equation's regressors, left-hand side and residuals over the range of its last fit,
// the residuals from its stored coefficients.
bool GatherTestData(equation_workspace_type& w, test_data_type& out) {
    fit_data_type data;
    data.presample = 0;
    data.instruments = false;
    PrepareEquationData(data, w, BlankName16);
    BuildCoefficientTable(data, w);
    if (!Ok()) return false;
    const fit_statistics_type& st = w.statistics;
    out.first = st.first_period;
    // The retained periods lie after the last period of the fit. With a last period of 100 and a
    // chi_df of 8, the data run to 108; ChowTest takes the 8 off again, while the other tests run
    // through to 108. A negative count is taken as none.
    out.retain = std::max(st.chi_df, 0);
    out.last = st.last_period + out.retain;
    out.ssr = st.ssr;
    // An empty range has to stop here: below, the difference becomes an unsigned size, and a
    // negative one would turn into an enormous allocation.
    if (out.last < out.first) {
        ReportCommandError("NEEDRFIT");
        return false;
    }
    const std::size_t periods = static_cast<std::size_t>(out.last - out.first + 1);
    const std::int32_t n = data.total;
    // Everything starts as NA, so a period for which no residual can be formed needs no further
    // marking.
    out.regressors.assign(static_cast<std::size_t>(n), std::vector<double>(periods, NA));
    out.y.assign(periods, NA);
    out.e.assign(periods, NA);
    // The table holds the n regressors first and the left-hand side after them, at index n.
    const fit_column& lhs = data.coefficients[static_cast<std::size_t>(n)];
    for (std::int32_t t = out.first; t <= out.last; ++t) {
        const std::size_t i = static_cast<std::size_t>(t - out.first);
        const double y = ColumnValue(lhs, t);
        out.y[i] = y;
        // One missing operand ends the summing for the period, but the inner loop still runs to
        // its end, because the later regressors must be copied all the same. The residual then
        // stays NA while y and the regressors keep what they have.
        bool present = !Missing(y);
        long double fitted = 0.0L;
        for (std::int32_t j = 0; j < n; ++j) {
            const double x = ColumnValue(data.coefficients[static_cast<std::size_t>(j)], t);
            out.regressors[static_cast<std::size_t>(j)][i] = x;
            const double b = w.coefficients[static_cast<std::size_t>(j)];
            present = present && !Missing(x) && !Missing(b);
            if (present) fitted += static_cast<long double>(b) * x;
        }
        if (present) out.e[i] = static_cast<double>(y - fitted);
    }
    // The record serves only to receive the lag constraints in the form the regressions take. The
    // test data keep a copy, since the record is released on return.
    std::unique_ptr<equation_work_record> record = NewEquationRecord(false);
    CopyLagConstraints(w, *record);
    out.constraints = record->lag_constraints;
    return Ok();
}

// Turns the flag of a statistic into the command's error message; None prints nothing.
void ReportFailure(test_failure failure) {
    switch (failure) {
        case test_failure::TooFewPeriods:
            ReportCommandError("BADARLM1");
            break;
        case test_failure::TooManyLags:
            ReportCommandError("BADARLM2");
            break;
        case test_failure::BadChowDate:
            ReportCommandError("BADCHOW1");
            break;
        case test_failure::ChowTooShort:
            ReportCommandError("BADCHOW2");
            break;
        case test_failure::None:
            break;
    }
}

// Prints one line for each lag in the set, from the shortest up. Durbin's h and the m statistics
// belong to first-order correlation and so appear only ahead of the line for lag 1.
void LmTests(const test_data_type& data, const lag_set_type& lags, bool zero,
             std::int32_t lagged_dependent, double durbin_h) {
    ReportMessage("TESTARLM");
    for (std::int32_t i = 1; i <= OptionLagTop && Ok(); ++i) {
        if (!LagIsSet(lags, i)) continue;
        // A highest lag above 1 also leaves h out, even when lag 1 is among the regressors.
        if (i == 1 && lagged_dependent == 1) {
            ReportMessage("TESTDHST");
            if (Missing(durbin_h)) {
                ReportMessage("TESTDHST");
            } else {
                OutputFixed(durbin_h, 8, 4);
                EndOutputLine();
            }
        }
        test_failure failure = test_failure::None;
        const lm_result r = SerialCorrelationLmTest(data, i, zero, failure);
        // Both failures depend on the lag and get only more likely as it grows, so the longer lags
        // still to come would fail too and the loop can end here.
        if (failure != test_failure::None) {
            ReportFailure(failure);
            return;
        }
        // SerialCorrelationLmTest fills m_t and m_b for lag 1 alone: the t ratio of the lagged
        // residual's coefficient, then the coefficient itself.
        if (i == 1) {
            ReportMessage("TESTDMST");
            OutputFixed(r.m_t, 8, 4);
            ReportMessage("TESTDMST");
            OutputFixed(r.m_b, 10, 4);
            EndOutputLine();
        }
        ReportMessage("TESTLMTC");
        OutputInteger(i, 3);
        ReportMessage("TESTLMTC");
        OutputFixed(r.lm, 10, 4);
        ReportMessage("TESTLMTC");
        OutputString(ChiSquarePValueText(i, r.lm));
        EndOutputLine();
    }
    TestPause();
}

// Each lag takes two lines that together form a 2 x 2 table. The line marked + counts pairs whose
// earlier residual is positive, the line marked - those where it is negative; the first count in
// each is for a positive current residual, the second for a negative one.
void SignTests(const test_data_type& data, const lag_set_type& lags) {
    EjectPage();
    EndOutputLine();
    ReportMessage("TESTSCCS");
    ReportMessage("TESTSCC2");
    EndOutputLine();
    ReportMessage("TESTSCC3");
    ReportMessage("TESTSCC4");
    ReportMessage("TESTSCC5");
    for (std::int32_t i = 1; i <= OptionLagTop && Ok(); ++i) {
        if (!LagIsSet(lags, i)) continue;
        const sign_result r = SignTest(data, i);
        EndOutputLine();
        OutputInteger(i, 6);
        ReportMessage("TESTLAG");
        OutputChar(':');
        OutputInteger(r.pairs, 10);
        OutputFixed(r.chi, 13, 4);
        OutputRepeat(' ', 7);
        OutputChar('+');
        OutputInteger(r.pp, 9);
        OutputInteger(r.pm, 6);
        EndOutputLine();
        OutputRepeat(' ', 15);
        OutputString("= 0 :");
        OutputInteger(r.zero, 10);
        OutputRepeat(' ', 6);
        OutputChar('(');
        // A 2 x 2 table leaves (2 - 1)(2 - 1) = 1 degree of freedom, whatever the lag.
        OutputString(ChiSquarePValueText(1, r.chi));
        OutputChar(')');
        OutputRepeat(' ', 7);
        OutputChar('-');
        OutputInteger(r.mp, 9);
        OutputInteger(r.mm, 6);
        EndOutputLine();
    }
    TestPause();
}

void ChowTests(const test_data_type& data, const period_date_type& date, std::int32_t freedom) {
    EjectPage();
    const std::int32_t b = DateToPeriod(date, true);
    test_failure failure = test_failure::None;
    const chow_result r = ChowTest(data, b, freedom, failure);
    // A bad date is reported before any heading, because ChowTest returns then without counting
    // the periods after the break. When the parts are too short that count is already set, so the
    // heading is printed first and the error follows it.
    if (failure == test_failure::BadChowDate) {
        ReportFailure(failure);
        return;
    }
    ReportMessage("TESTCHOW");
    OutputPeriod(b, true);
    ReportMessage("TESTCHOW");
    OutputInteger(r.after, 5);
    ReportMessage("TESTCHOW");
    if (failure != test_failure::None) {
        ReportFailure(failure);
        return;
    }
    // TESTF3 goes with the fit of both parts, TESTF2 with the fit of one part that leaves the
    // other to be predicted.
    const char* key = r.breakpoint ? "TESTF3" : "TESTF2";
    ReportMessage(key);
    OutputNumber(r.q1);
    ReportMessage(key);
    OutputNumber(r.q2);
    ReportMessage(key);
    OutputFixed(r.f, 10, 4);
    ReportMessage(key);
    ReportMessage("TESTFP");
    // Any missing form of F, a NaN included, is passed on as NA itself.
    OutputString(FPValueText(r.q1, r.q2, Missing(r.f) ? NA : r.f));
    EndOutputLine();
    TestPause();
}

// The line shared by the Breusch-Pagan-Godfrey and ARCH tests; a statistic without a value prints
// as NA.
void ChiSquareLine(std::int32_t df, double statistic) {
    ReportMessage("TESTCHI");
    OutputNumber(df);
    ReportMessage("TESTCHI");
    OutputFixed(statistic, 10, 4);
    ReportMessage("TESTCHI");
    OutputString(ChiSquarePValueText(df, statistic));
    EndOutputLine();
}

// The tests run in this fixed order, and each starts only while the command status is good, so an
// error in one ends the series.
void RunTests(const test_options_type& o, const test_entries& entries, const test_data_type& data,
              const equation_workspace_type& w) {
    if (entries.arlm && Ok()) {
        // The lag of the dependent variable and Durbin's h come from the equation itself, not from
        // the gathered data.
        const std::int32_t lagged = HighestLagOfTerm(w);
        LmTests(data, entries.lm_lags, o.ZERO, lagged, w.settings.durbin_h);
    }
    if (entries.arsign && Ok()) SignTests(data, entries.sign_lags);
    if (entries.chow.year != 0 && Ok()) ChowTests(data, entries.chow, o.FREEDOM);
    if (entries.jbera && Ok()) {
        ReportMessage("TESTJBH");
        const double jb = JarqueBera(data);
        ReportMessage("TESTJB");
        OutputFixed(jb, 10, 4);
        ReportMessage("TESTJB");
        // Two degrees of freedom, one for skewness and one for kurtosis.
        OutputString(ChiSquarePValueText(2, jb));
        EndOutputLine();
    }
    if (entries.criteria && Ok()) {
        const criteria_result c = InformationCriteria(data);
        ReportMessage("TESTCRIT");
        ReportMessage("TESTAIC");
        OutputFixed(c.aic, 10, 4);
        EndOutputLine();
        ReportMessage("TESTSCHW");
        OutputFixed(c.sc, 10, 4);
        EndOutputLine();
    }
    if (entries.bpg && Ok()) {
        const lm_statistic s = BreuschPaganGodfrey(data);
        ReportMessage("TESTBPGH");
        ChiSquareLine(s.df, s.lm);
    }
    if (entries.arch && Ok()) {
        const lm_statistic s = ArchTest(data);
        ReportMessage("TESTARCH");
        ChiSquareLine(s.df, s.lm);
    }
}

}  // namespace

void TestCommand() {
    // A reference to the shared workspace, so an equation loaded further down is seen through w.
    equation_workspace_type& w = EquationUnit.workspace;
    // Options given in the command hold for it alone.
    const scoped_restore<test_options_type> options(EquationUnit.options.test);
    ParseCommandOptions();
    if (!Ok()) return;
    // Taken after parsing, so it holds the options as this command changed them.
    const test_options_type settings = EquationUnit.options.test;
    RefreshEquationWorkspace();
    // An equation already in the workspace, saved or changed, is tested as it stands; otherwise
    // one is loaded first.
    if (w.state != WorkspaceSaved && w.state != WorkspaceChanged) LoadEquation();
    if (!Ok()) return;
    if (FitCode(w.fit_status) < FitCode(FitMethod::Fitted)) {
        ReportCommandError("NEEDRFIT");
        return;
    }
    test_entries entries;
    // The entries are read before the equation's kind is checked, so a mistake in the command is
    // reported ahead of OLSONLY.
    ReadTestEntries(entries);
    if (!Ok()) return;
    if (!LeastSquaresOnly(w)) {
        ReportCommandError("OLSONLY");
        return;
    }
    test_data_type data;
    if (!GatherTestData(w, data)) return;
    RunTests(settings, entries, data, w);
}

}  // namespace quorin
