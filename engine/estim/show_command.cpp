// SHOW: see show_command.h.
#include "estim/show_command.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "banks/bank_format.h"
#include "banks/targets.h"
#include "estim/arma_residuals.h"
#include "estim/equation_display.h"
#include "estim/equation_record.h"
#include "estim/equation_workspace.h"
#include "estim/fit_data.h"
#include "estim/fit_options.h"
#include "estim/marquardt_expression.h"
#include "estim/text_plot.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Shows the stored equation and, on request, sections worked out from its fit. ShowCommand reads
// the options, brings the workspace up to date, prints the equation and then has PrepareShownFit
// fill one shown_fit_type that all the section printers read. Term values and residuals are
// recomputed from the stored terms and coefficients by shown_fit_builder, while the covariance
// matrix has to have been left by RememberFitForShow in the same run. Errors travel through
// CommandStatus: any value other than 1 stops the remaining steps.
show_unit_type ShowUnit;

// Ties each keyword to a field of ShowUnit.options, the same fields ShowCommand tests to choose
// what it prints.
void DefineShowOptions(settings_request_type& request) {
    show_options_type& o = ShowUnit.options;
    SettingBool(request, MakeKey8("EQUATION"), o.EQUATION, false);
    SettingBool(request, MakeKey8("SUMMARY"), o.SUMMARY, false);
    SettingBool(request, MakeKey8("RESIDUAL"), o.RESIDUAL, false);
    SettingBool(request, MakeKey8("COVAR"), o.COVAR, false);
    SettingBool(request, MakeKey8("ACF"), o.ACF, false);
    SettingBool(request, MakeKey8("LAGS"), o.LAGS, false);
}

// The matrix is stamped with the workspace's current run, so the workspace must already carry the
// run of this fit when the call is made. Otherwise FittedInThisRun would not match the two.
void RememberFitForShow(std::vector<double> covariance) {
    ShowUnit.last_fit.run = EquationUnit.workspace.run;
    ShowUnit.last_fit.covariance = std::move(covariance);
}

namespace {

bool FittedInThisRun(const equation_workspace_type& w) {
    // The test for a run of at least 0 matters because two negative run numbers would also compare
    // equal, and a matrix would then be taken as belonging to the equation.
    return w.state >= WorkspaceSaved && ShowUnit.last_fit.run == w.run && w.run >= 0;
}

// The pause between sections: the first call only arms it. A console never waits at a page.
struct section_pause {
    bool armed = false;
    void operator()() {
        // Sections call this before they print, so two sections get one break between them and
        // none before the first.
        if (!armed) {
            armed = true;
            return;
        }
        PageBreak();
    }
    // Static, so that the printers can take it as a callback for breaks within their own output,
    // without going through the arming step. After an error it does nothing.
    static void PageBreak() {
        if (Output.settings.OFFLINE || CommandStatus != 1) return;
        PausePage();
    }
};

// The pool series of one term's values and the compiled code it came from.
struct term_series {
    expr_node_type* code = nullptr;
    // Stays 0 until EvaluateToPool assigns a series, and the builder's destructor releases just
    // the nonzero ones.
    int slot = 0;
};

double ValueAt(int slot, std::int32_t period) {
    const series_type* record = SeriesRecord(slot);
    // A missing record and a period outside the held range both give NA, so callers can ask for
    // any period without testing first.
    if (record == nullptr || period < record->first_held || period > record->last_held) return NA;
    // Periods count from 1 and elements from 0, with offset shifting between them: with an offset
    // of -19, period 20 reads element 0.
    return record->values()[period + record->offset - 1];
}

// The matrix elements of the parameters from their labels in the fourth text, each
// "[bank:]name[.version][row,column]" ended by a backslash.
std::vector<coefficient_element_type> ParameterElements(const equation_workspace_type& w) {
    std::vector<coefficient_element_type> elements;
    std::string_view list = w.texts[3];
    // The list ends at matrix_parameters labels even if the text holds more. As an example,
    // B:COEF.2[3,4] yields matrix COEF, row 3, column 4.
    while (!list.empty() && static_cast<std::int32_t>(elements.size()) < w.matrix_parameters) {
        const std::size_t cut = list.find('\\');
        std::string_view label = list.substr(0, cut);
        list = cut == std::string_view::npos ? std::string_view() : list.substr(cut + 1);
        coefficient_element_type element;
        const std::size_t open = label.find('[');
        std::string_view name = label.substr(0, open);
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        // The bank was removed first, so a dot in the bank part cannot cut the name short.
        name = name.substr(0, name.find('.'));
        element.matrix = MakeName16(std::string(name));
        if (open != std::string_view::npos) {
            const std::string place(label.substr(open + 1));
            int row = 0;
            // A label with a single index, such as [5], leaves the column at 1.
            int column = 1;
            if (std::sscanf(place.c_str(), "%d,%d", &row, &column) >= 1) {
                element.row = row;
                element.column = column;
            }
        }
        // A label without brackets is still added, so that the elements keep the order and
        // positions of the labels.
        elements.push_back(element);
    }
    return elements;
}

// The compiled terms of the shown fit, their values in the pool and the work record that
// gives their residuals; the pool series go back when it ends.
struct shown_fit_builder {
    const equation_workspace_type& w;
    const fit_statistics_type& st;
    shown_fit_type& fit;
    // For each term, where its coefficients begin and which lags it has, in the order of w.terms.
    std::vector<term_coefficients> places;
    // Filled by PrepareShownFit before SetPeriods runs, in ascending order, so the last element is
    // the longest lag.
    std::vector<std::uint8_t> ma_lags;
    std::int32_t ar_top = 0;
    bool moving_average = false;
    std::int32_t from = 0;  // the periods the residuals are computed over
    std::int32_t to = 0;
    // Runs parallel to w.terms and to term_copies: element 0 is the dependent variable and the
    // others are the right-hand side.
    std::vector<term_series> series;
    std::vector<series_type*> term_copies;
    equation_work_record record;

    shown_fit_builder(const equation_workspace_type& workspace, shown_fit_type& shown)
        : w(workspace), st(workspace.statistics), fit(shown) {}
    // A copy would release the same pool series a second time in its destructor.
    shown_fit_builder(const shown_fit_builder&) = delete;
    shown_fit_builder& operator=(const shown_fit_builder&) = delete;
    // Runs on the early returns as well. If evaluation stopped midway, the later entries still
    // have slot 0 and are passed over.
    ~shown_fit_builder() {
        for (const term_series& s : series)
            if (s.slot != 0) ReleaseExprSeries(s.code, s.slot);
    }

    double TermValue(std::size_t i, std::int64_t period) const {
        // The first stored value belongs to data_first: with data_first at 8, period 10 is element
        // 2.
        const std::int64_t at = period - fit.data_first;
        return at >= 0 && at < static_cast<std::int64_t>(fit.terms[i].size())
                   ? fit.terms[i][static_cast<std::size_t>(at)]
                   : NA;
    }

    // The innovations of MA terms run from the start of the fit (and the backcast depends
    // on every regression residual), so they are computed over the whole stored fit range
    // and only the display range is listed.
    void SetPeriods() {
        // The lags are tried in ascending order, so the last one set remains: lags 1 and 4 leave
        // ar_top at 4.
        for (std::int32_t j = 1; j <= OptionLagTop; ++j)
            if (LagIsSet(w.ar_lags, j)) ar_top = j;
        places = TermCoefficientPlaces(w);
        // Starting at 0 means that terms with leads alone do not move the start of the data to a
        // later period.
        std::int32_t lag_top = 0;
        for (const term_coefficients& t : places)
            if (!t.lags.empty()) lag_top = std::max(lag_top, t.lags.back());
        moving_average = !ma_lags.empty();
        from = moving_average ? st.first_period : fit.first;
        // A positive st.chi_df is used here as a number of periods that follow last_period, and a
        // negative one counts as none.
        to = moving_average ? st.last_period + std::max(st.chi_df, 0) : fit.last;
        // The earliest residual needs its longest term lag, taken back once more by the longest AR
        // lag. With from at 20, lag_top 3 and ar_top 2, the data start at 15, and never before
        // period 1.
        fit.data_first = std::max(from - lag_top - ar_top, 1);
    }

    // Compiles every term, loads the series and lists the terms' values from data_first.
    void EvaluateTerms() {
        // Works in separate passes: all the terms are compiled before LoadCommandSeries runs, and
        // evaluation waits until the series are loaded. A failure in any pass returns at once, and
        // the destructor releases what was made by then.
        series.resize(w.terms.size());
        for (std::size_t i = 0; i < w.terms.size(); ++i) {
            const equation_term_type& term = w.terms[i];
            const std::string text =
                term.plain_name != 0 ? std::string(TrimRightName(term.name)) : term.text;
            // The last lag is extended by ar_top because the AR part needs each term's values that
            // many periods further back.
            CompileExpressionText(series[i].code, StringToText(text),
                                  static_cast<std::int16_t>(term.first_lag),
                                  static_cast<std::int16_t>(term.last_lag + ar_top));
            if (CommandStatus != 1) return;
        }
        // Local copies go into the loading call, so data_first and to keep the values that the
        // evaluation and the index arithmetic rely on.
        std::int32_t first = fit.data_first;
        std::int32_t last = to;
        LoadCommandSeries(first, last, 1);
        if (CommandStatus != 1) return;
        for (term_series& s : series) {
            std::int32_t frequency = 0;
            EvaluateToPool(s.code, s.slot, fit.data_first, frequency, to);
            if (CommandStatus != 1) return;
        }
        // The values are copied out because fit is read by the printers after the builder, and
        // with it the pool series, is gone.
        fit.terms.assign(series.size(), {});
        for (std::size_t i = 0; i < series.size(); ++i)
            for (std::int32_t p = fit.data_first; p <= to; ++p)
                fit.terms[i].push_back(ValueAt(series[i].slot, p));
    }

    // Makes a series from lo to the end of the computed range and fills each period by calling
    // value. If RangeSeries gives null, the null is passed on, and SetColumn and the dependent
    // variable's offset allow for it.
    template <class Value>
    series_type* FilledSeries(std::int32_t lo, Value value) const {
        series_type* made = quorin::RangeSeries(lo, to, NA);
        if (made != nullptr)
            for (std::int32_t p = lo; p <= to; ++p)
                made->values()[p + made->offset - 1] = value(p);
        return made;
    }

    void SetColumn(std::int32_t place, series_type* column, std::int32_t lag) {
        record.regressors[static_cast<std::size_t>(place)] = column;
        // Taking the lag off the offset makes a read at one period return the value lag periods
        // earlier: with lag 2, period 10 reads period 8. One series can therefore serve as several
        // columns without being copied.
        record.regressor_offsets[static_cast<std::size_t>(place)] =
            column != nullptr ? column->offset - lag : 0;
    }

    // The residuals come from the estimators' own routine on a work record whose columns
    // are the terms at their lags, the constant and the seasonal dummies, so that SHOW
    // lists what the fit left.
    void BuildWorkRecord() {
        std::int32_t linear = 0;
        for (const term_coefficients& t : places)
            linear += static_cast<std::int32_t>(t.lags.size());
        const std::int32_t per_year = PeriodsPerYearOf(Settings.session.frequency_code);
        // One dummy fewer than there are periods in the year: quarterly data get 3. A frequency of
        // one period a year or less gets none, so the remainder taken below is not reached with a
        // zero divisor.
        const std::int32_t seasons = w.seasonal ? std::max(per_year - 1, 0) : 0;
        record.n1 = linear;
        record.n2 = (w.constant ? 1 : 0) + seasons;
        for (std::int32_t j = 1; j <= OptionLagTop; ++j)
            if (LagIsSet(w.ar_lags, j)) record.ar_lags.push_back(static_cast<std::uint8_t>(j));
        record.p = static_cast<std::int32_t>(record.ar_lags.size());
        record.ma_lags = ma_lags;
        record.q = static_cast<std::int32_t>(ma_lags.size());
        record.m = std::max(w.matrix_parameters, 0);
        // Comes after the counts n1, n2, p, q and m, since the layout is worked out from them. The
        // next loop already reads record.k, and ComputeParameterMeans later uses expression_start.
        SetCoefficientLayout(record);
        for (std::int32_t i = 0; i < record.k && i < CoefficientLimit; ++i)
            record.coefficients.v[static_cast<std::size_t>(i)] =
                w.coefficients[static_cast<std::size_t>(i)];
        for (std::size_t i = 0; i < fit.terms.size(); ++i)
            term_copies.push_back(
                FilledSeries(fit.data_first, [&](std::int32_t p) { return TermValue(i, p); }));
        // Sized before any SetColumn call, because SetColumn assigns by place and does not extend
        // the lists.
        record.regressors.assign(static_cast<std::size_t>(record.n1 + record.n2), nullptr);
        record.regressor_offsets.assign(record.regressors.size(), 0);
        // The lags of a term fill neighbouring columns that share its series: lags 0 to 2 at place
        // 3 become columns 3, 4 and 5.
        for (std::size_t i = 0; i < places.size(); ++i)
            for (std::size_t j = 0; j < places[i].lags.size(); ++j)
                SetColumn(places[i].place + static_cast<std::int32_t>(j), term_copies[i],
                          places[i].lags[j]);
        // The constant and then the dummies follow the lagged terms, an order that has to match
        // the one in which the coefficients are stored.
        std::int32_t at = linear;
        if (w.constant)
            SetColumn(at++, FilledSeries(fit.data_first, [](std::int32_t) { return 1.0; }), 0);
        // With quarterly data, period 1 gives 1 % 4 + 1 = 2 and so sets the first dummy, and
        // period 5 sets it again. Periods divisible by 4 give 1, which has no dummy.
        for (std::int32_t season = 2; season <= seasons + 1; ++season)
            SetColumn(at++,
                      FilledSeries(
                          fit.data_first,
                          [&](std::int32_t p) { return p % per_year + 1 == season ? 1.0 : 0.0; }),
                      0);
        record.dependent = term_copies.empty() ? nullptr : term_copies[0];
        record.dependent_offset = record.dependent != nullptr ? record.dependent->offset : 0;
        // The residual series reach back over the presample and the backcast (at most 99
        // periods each), as the fit's do.
        const std::int32_t residual_first = std::max(1, from - ar_top - 2 * 99);
        // With from at 300 and ar_top at 4 the three series start at period 98; with from at 50
        // they start at period 1. They are filled with NA, so a period that is not computed cannot
        // pass for a zero residual.
        record.residuals = FilledSeries(residual_first, [](std::int32_t) { return NA; });
        record.regression_residuals = FilledSeries(residual_first, [](std::int32_t) { return NA; });
        record.backward = FilledSeries(residual_first, [](std::int32_t) { return NA; });
        if (CommandStatus != 1) return;
        record.presample = ar_top;
        record.ma_presample = moving_average ? ma_lags.back() : 0;
        record.first_period = from;
        record.last_period = to;
        // last_period above already includes these trailing periods, and retain says how many of
        // them there are.
        record.retain = moving_average ? std::max(st.chi_df, 0) : 0;
    }

    // The mean and elasticity of each matrix-element parameter: the derivative of the
    // fitted value by the element, averaged over the fit's own periods.
    void ComputeParameterMeans() {
        fit.parameter_means.clear();
        fit.parameter_elasticities.clear();
        // Without matrix parameters both lists stay empty.
        if (record.m <= 0) return;
        coefficient_terms_type moved;
        moved.first = record.expression_start - 1;
        const std::vector<coefficient_element_type> elements = ParameterElements(w);
        for (const coefficient_element_type& element : elements) {
            expression_coefficient_type found;
            // The search skips term 0, the dependent variable, and stops at the first right-hand
            // term that holds the element. Terms given as a plain series name have no matrix
            // element to find.
            for (std::size_t i = 1; i < series.size() && found.matrix == nullptr; ++i) {
                std::vector<expression_coefficient_type> one;
                if (w.terms[i].plain_name == 0 &&
                    LocateExpressionCoefficients(series[i].code, {element}, one))
                    found = one.front();
            }
            // An element that was not found is added too, with a null matrix, so later ones keep
            // their positions. Its mean and elasticity stay NA.
            moved.coefficients.push_back(found);
        }
        // All the right-hand expression terms are listed, not just those where an element was
        // found, each with the series that the record's columns read.
        for (std::size_t i = 1; i < series.size(); ++i)
            if (w.terms[i].plain_name == 0) moved.terms.push_back({series[i].code, term_copies[i]});
        // The averages cover the fit's own periods, whereas the record is set for the residuals,
        // so its start and retain are changed for this loop and put back afterwards. ListResiduals
        // depends on the restored values.
        const std::int32_t keep_first = record.first_period;
        const std::int32_t keep_retain = record.retain;
        record.first_period = std::max(st.first_period, fit.data_first);
        // With to at 120 and the fit ending at 116, the last 4 periods are marked as retained. A
        // range that ends before the fit does gives 0.
        record.retain = std::max(to - st.last_period, 0);
        for (std::int32_t l = 0; l < record.m; ++l) {
            double mean = NA;
            double elasticity = NA;
            if (moved.coefficients[static_cast<std::size_t>(l)].matrix != nullptr)
                ScaledNumericDerivative(record, moved, l, FitUnit.nonlinear, st.lhs_mean, mean,
                                        elasticity);
            fit.parameter_means.push_back(mean);
            fit.parameter_elasticities.push_back(elasticity);
        }
        record.first_period = keep_first;
        record.retain = keep_retain;
    }

    // The residuals with the backcast count the fit used, and the actual values, over the
    // display range.
    void ListResiduals() {
        // Set before ComputeResiduals, which gets all its settings through the record.
        record.backtrak = w.settings.backtrak;
        ComputeResiduals(record);
        fit.residuals.clear();
        fit.actual.clear();
        // The residuals may have been computed over a longer range, from to to, but both lists
        // hold the display range alone, with period p at element p - fit.first.
        for (std::int32_t p = fit.first; p <= fit.last; ++p) {
            fit.residuals.push_back(Residual(record, p));
            fit.actual.push_back(TermValue(0, p));
        }
    }
};

}  // namespace

// Fills fit in stages and can return with it half filled after an error, so a caller has to test
// CommandStatus before using it.
void PrepareShownFit(shown_fit_type& fit, bool summary_or_covariance) {
    if (CommandStatus != 1) return;
    const equation_workspace_type& w = EquationUnit.workspace;
    const fit_statistics_type& st = w.statistics;
    // This points at the shared workspace, so fit describes the equation only as long as the
    // workspace is not changed.
    fit.equation = &w;
    // The display range is the overlap of the requested period with the fit and the periods after
    // it. A request for 1 to 200 on a fit of 20 to 110 with st.chi_df at 4 shows 20 to 114.
    fit.first = std::max(w.first_period, st.first_period);
    fit.last = std::min(w.last_period, st.last_period + std::max(st.chi_df, 0));
    if (fit.last < fit.first) {
        ReportCommandError("FITPER");
        return;
    }
    // These sections need the covariance matrix, which cannot be had from the stored coefficients.
    // Residuals, lags and correlogram can be rebuilt, so they also work on an equation from an
    // earlier run.
    if (summary_or_covariance && !FittedInThisRun(w)) {
        ReportCommandError("NEEDRFIT");
        return;
    }
    shown_fit_builder builder(w, fit);
    // Has to precede SetPeriods, which decides from this list whether the whole fit range must be
    // computed.
    for (std::int32_t j = 1; j <= OptionLagTop; ++j)
        if (LagIsSet(w.ma_lags, j)) builder.ma_lags.push_back(static_cast<std::uint8_t>(j));
    // A pure ARMA model has no term to evaluate.
    if (w.terms.empty()) {
        ReportCommandError("SORRY");
        return;
    }
    // The order is fixed: the periods bound the evaluation, the evaluated values fill the work
    // record, and the last two steps read that record.
    builder.SetPeriods();
    builder.EvaluateTerms();
    if (CommandStatus != 1) return;
    builder.BuildWorkRecord();
    if (CommandStatus != 1) return;
    builder.ComputeParameterMeans();
    builder.ListResiduals();
    // An equation from another run gets an empty matrix, so a covariance kept from a different fit
    // is not shown with it.
    fit.covariance = FittedInThisRun(w) ? ShowUnit.last_fit.covariance : std::vector<double>();
}

void ShowCommand(bool automatic, bool session_period) {
    equation_workspace_type& w = EquationUnit.workspace;
    // The options given in the command hold for it alone; an automatic SHOW reads none.
    scoped_restore<show_options_type> options(ShowUnit.options);
    if (automatic) options.Release();
    if (!automatic) {
        ParseCommandOptions();
        if (CommandStatus != 1) return;
        // The workspace's period is the display period; a SHOW after another command of the
        // group takes the session's, which refreshing the workspace applies.
        (void)session_period;
        RefreshEquationWorkspace();
    }
    // In these two states the workspace already holds the equation, and just the work record is
    // rebuilt from it. In any other state the equation is loaded first.
    if (w.state == WorkspaceSaved || w.state == WorkspaceChanged) {
        BuildEquationWorkRecord();
    } else {
        LoadEquation();
    }
    // When another command leads here, the rest of its line is not SHOW's to check.
    if (CommandStatus == 1 && CommandLoop.current_code == CmdSHOW) ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    const show_options_type& o = ShowUnit.options;
    if (o.EQUATION) {
        target_node* entry = EquationTarget(true);
        if (entry == nullptr) return;
        fit_report_type report = WorkspaceFitReport(w, *entry);
        // Compares by code, with the same threshold that guards the sections below. An equation
        // that was not estimated can therefore still be printed, but without statistics.
        report.statistics_shown = FitCode(w.fit_status) > FitCode(FitMethod::Identity);
        std::vector<double> unknown(CoefficientLimit, NA);
        // The printed report shows NA for the coefficients and t-values of an equation that has
        // been specified but not fitted.
        if (w.fit_status == FitMethod::Specified) {
            report.coefficients = unknown;
            report.t_values = unknown;
        }
        PrintFitReport(report);
    }
    const bool sections = o.RESIDUAL || o.COVAR || o.SUMMARY || o.LAGS || o.ACF;
    // Returns before the fit is rebuilt when just the equation was asked for.
    if (!sections || CommandStatus != 1) return;
    if (FitCode(w.fit_status) <= FitCode(FitMethod::Identity)) {
        ReportCommandError("NEEDRFIT");
        return;
    }
    shown_fit_type fit;
    PrepareShownFit(fit, o.SUMMARY || o.COVAR);
    // One object serves all the sections, whichever of them are chosen. Each section tests
    // CommandStatus again, so a failure in the preparation or in one printer silences those that
    // follow.
    section_pause pause;
    if (o.SUMMARY && CommandStatus == 1) {
        pause();
        PrintRegressionSummary(fit);
    }
    if (o.RESIDUAL && CommandStatus == 1) {
        pause();
        PrintResidualListing(fit, section_pause::PageBreak);
    }
    if (o.COVAR && CommandStatus == 1) {
        pause();
        PrintCovarianceMatrix(fit, section_pause::PageBreak);
    }
    if (o.ACF && CommandStatus == 1) {
        pause();
        PrintResidualCorrelogram(fit);
    }
    if (o.LAGS && CommandStatus == 1) {
        pause();
        PrintLagDistributions(fit, section_pause::PageBreak);
    }
}

}  // namespace quorin
