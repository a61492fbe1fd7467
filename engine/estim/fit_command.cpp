// FIT: see fit_command.h.
#include "estim/fit_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "estim/equation_display.h"
#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"
#include "estim/estimation_notices.h"
#include "estim/estimation_results.h"
#include "estim/fit_data.h"
#include "estim/fit_estimator.h"
#include "estim/fit_least_squares.h"
#include "estim/fit_options.h"
#include "estim/four_lanes.h"
#include "estim/marquardt_expression.h"
#include "estim/regression_statistics.h"
#include "estim/show_command.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"

// The fitted values take four lanes where the processor has them.
#define QUORIN_FITTED_DISPATCH QUORIN_LANES_BUILT

namespace quorin {

namespace {

constexpr int IncludeLimit = 10;
constexpr int GridLimit = 10;

bool Ok() {
    return CommandStatus == 1;
}

// The items of a FIT command.
struct fit_items {
    std::vector<Name16> include;
    std::vector<grid_entry_type> grid;
    double ridge = 0.0;
    bool resume = false;  // CONTINUE
};

// The work memory of FIT's least squares, kept from fit to fit.
fit_workspace& LeastSquaresWorkspace() {
    static fit_workspace work;
    return work;
}

// The sums of FIT's statistics with their work memory, kept from fit to fit.
fit_accumulator_type& StatisticsSums() {
    static fit_accumulator_type sums;
    return sums;
}

bool IsArmaWord(const Name16& name) {
    const std::string_view word = TrimRightName(name);
    return word == "AR" || word == "MA";
}

void ReadGridItem(grid_entry_type& entry) {
    ReadName16Option(MakeKey8("PARAMETR"), entry.target, true);
    if (!Ok()) return;
    bool bracket = false;
    AcceptSymbol('[', bracket);
    if (IsArmaWord(entry.target) && !bracket) {
        ReadIntegerOption(MakeKey8("ELEMENT"), entry.lag, 0, 1, 99);
    } else {
        entry.matrix_element = true;
        entry.coefficient_matrix = entry.target;
        ReadIntegerOption(MakeKey8("ROW"), entry.row, 1, 1, 2147483647);
        bool comma = false;
        AcceptSymbol(',', comma);
        entry.column = 1;
        if (comma) ReadIntegerOption(MakeKey8("COL"), entry.column, 1, 1, 2147483647);
        if (bracket) {
            bool closed = false;
            AcceptSymbol(']', closed);
        }
    }
    bool equals = false;
    AcceptSymbol('=', equals);
    ReadName16Option(MakeKey8("GRIDVALS"), entry.grid_name, true);
}

void ReadFitItems(fit_items& items) {
    // After "INCLUDE =" and "GRID =" a matrix named Y or N is a name, not an answer.
    const bool include = ReadLeadOption(MakeKey8("INCLUDE"));
    while (include && Ok()) {
        Name16 name = BlankName16;
        ReadName16Option(MakeKey8("INCLMAT"), name, true);
        if (!Ok()) return;
        items.include.push_back(name);
        if (MoreItems(MakeKey8("INCLMATS"), static_cast<int>(items.include.size()), IncludeLimit) !=
            0)
            break;
    }
    const bool grid = Ok() && ReadLeadOption(MakeKey8("GRID"));
    while (grid && Ok()) {
        grid_entry_type entry;
        ReadGridItem(entry);
        if (!Ok()) return;
        items.grid.push_back(entry);
        if (MoreItems(MakeKey8("GRIDS"), static_cast<int>(items.grid.size()), GridLimit) != 0)
            break;
    }
    if (Ok()) ReadRealOption(MakeKey8("RIDGE"), items.ridge, 0.0, 0.0, 1e38);
    if (Ok()) ReadYesNoOption(MakeKey8("CONTINUE"), items.resume, false);
    if (Ok()) ExpectEndOfCommand();
}

// The METRIC equation named by the METRIC class: its terms and flags. BADMFREQ.
bool LoadMetricEquation(equation_workspace_type& w) {
    const object_name_type& name = EquationUnit.options.metric.NAME;
    const Name16 version = IsBlankName(name.version)
                               ? Settings.session.default_versions[ObjectTypeMetric]
                               : name.version;
    target_node* node = nullptr;
    AddTarget(name.no_bank != 0 ? BlankName16 : name.bank, name.name, version, node, true, false,
              ObjectTypeMetric);
    if (node == nullptr || !Ok()) return false;
    LocateTarget(*node);
    if (!Ok() || node->found == 0) return false;
    std::string caption;
    std::int32_t date = 0;
    OpenObjectWithLabel(*node, caption, date);
    equation_head_type metric;
    ReadMetricBody(metric);
    if (!Ok()) return false;
    if (metric.frequency != Settings.session.frequency_code) {
        ReportCommandError("BADMFREQ");
        return false;
    }
    w.metric_terms.clear();
    for (const equation_term& term : metric.terms)
        w.metric_terms.push_back(LoadTerm(term));
    w.metric_constant = metric.constant;
    w.metric_seasonal = metric.seasonal;
    return true;
}

// The restrictions of the workspace as the work record keeps them: exact ones with weight 0,
// priors with their tightness.
void CopyRestrictions(const equation_workspace_type& w, equation_work_record& record) {
    record.restrictions.clear();
    for (std::int32_t i = 0; i < w.restriction_count && i < RestrictionLimit; ++i) {
        const restriction_type& r = w.restrictions[static_cast<std::size_t>(i)];
        restriction_row_type row;
        std::copy_n(r.weights.begin(), std::min<std::size_t>(r.weights.size(), MatrixLimit),
                    row.row.v.begin());
        row.weight = r.tightness;
        record.restrictions.push_back(row);
    }
    record.restriction_count = static_cast<std::uint8_t>(record.restrictions.size());
}

// The work record's columns: the regression table's linear places, the left-hand side, the
// weights and the residual series, over the fit range.
void FillWorkRecord(const fit_data_type& data, equation_work_record& record) {
    record.regressors.clear();
    record.regressor_offsets.clear();
    for (std::int32_t j = 0; j < data.total; ++j) {
        record.regressors.push_back(data.regression[static_cast<std::size_t>(j)].series);
        record.regressor_offsets.push_back(data.regression[static_cast<std::size_t>(j)].offset);
    }
    const fit_column& lhs = data.coefficients[static_cast<std::size_t>(data.total)];
    record.dependent = lhs.series;
    record.dependent_offset = lhs.offset;
    record.weights = data.weight.series;
    record.weight_offset = data.weight.offset;
    record.weighted = data.weighted ? 1 : 0;
    record.residuals = data.residuals;
    record.residual_offset = data.residuals != nullptr ? data.residuals->offset : 0;
    record.regression_residuals = data.spare1;
    record.regression_residual_offset = data.spare1 != nullptr ? data.spare1->offset : 0;
    record.backward = data.spare2;
    record.backward_offset = data.spare2 != nullptr ? data.spare2->offset : 0;
    record.first_period = data.first;
    record.last_period = data.last;
    record.retain = data.retain;
}

Name16 WordOr(const Name16& word, const char* fallback) {
    return IsBlankName(word) ? MakeName16(fallback) : word;
}

// A pool series over first..last holding values (one a period from first), stored under the
// name and version.
void StoreResultSeries(const Name16& name, const Name16& version, std::int32_t first,
                       std::int32_t last, const std::vector<double>& values) {
    if (!Ok() || last < first) return;
    int slot = 0;
    series_type* series = RangeSeries(first, last, NA, &slot);
    if (series == nullptr) return;
    std::copy_n(values.begin(), last - first + 1, series->values());
    StoreSeriesAs(name, version, slot, false, last, first);
}

void StoreSquareMatrix(const Name16& name, const Name16& version, std::int32_t offset,
                       std::int32_t k, const std::vector<double>& triangle) {
    target_node* target = nullptr;
    AddMatrixTarget(name, version, false, target);
    if (target == nullptr || !Ok()) return;
    std::vector<double> values(static_cast<std::size_t>(k) * k, NA);
    for (std::int32_t i = 1; i <= k; ++i)
        for (std::int32_t j = 1; j <= k; ++j) {
            const std::int32_t a = std::min(i, j) + offset, b = std::max(i, j) + offset;
            values[static_cast<std::size_t>((i - 1) * k + j - 1)] =
                triangle[static_cast<std::size_t>(PackedIndex(a, b) - 1)];
        }
    WriteMatrixValues(*target, "", k, true, values, k);
}

std::string VcoeffVersion(std::int32_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "VCOEFF_%02d", static_cast<int>(i));
    return text;
}

// The requests FIT refuses for the equation as counted: CONTINUE without a fit to go on
// from, varying coefficients of a nonlinear fit, priors beside what they cannot join.
bool AcceptFitRequest(const equation_workspace_type& w, const equation_work_record& record,
                      const fit_items& items, const fit_settings& o, bool automatic) {
    if (!automatic && items.resume && (w.fit_status == FitMethod::Specified || record.g > 0)) {
        ReportCommandError("CANTCONT");
        return false;
    }
    const bool nonlinear = record.m > 0 || record.p > 0 || record.q > 0 || record.g > 0;
    if (nonlinear && (o.VSERIES || o.VCOEFFS)) {
        ReportCommandError("NLINVARY");
        return false;
    }
    if (w.prior_count > 0 && (record.m > 0 || record.q > 0 || record.g > 0 || o.VSERIES ||
                              o.VCOEFFS || items.ridge != 0.0)) {
        ReportCommandError("NOBAYES");
        return false;
    }
    return true;
}

// The data of the fit: the columns of the equation (with instruments when a metric equation
// and endogenous terms are named) over the common range, the first stage done; false on an
// error, told.
bool PrepareFitData(equation_workspace_type& w, const fit_settings& o, fit_data_type& data,
                    notice_sink& sink) {
    const equation_work_record& record = *w.record;
    data.retain = o.RETAIN;
    data.presample = HighestLag(w.ar_lags);
    data.process_series = record.m > 0 || record.p > 0 || record.q > 0 || record.g > 0;
    const object_name_type& metric = EquationUnit.options.metric.NAME;
    data.instruments = false;
    if (!o.OLS && !IsBlankName(metric.name) && !IsBlankName(o.ENDO))
        data.instruments = LoadMetricEquation(w);
    if (!Ok()) return false;
    PrepareEquationData(data, w, o.WEIGHT);
    BuildCoefficientTable(data, w);
    if (data.instruments) {
        FindEndogenousTerms(data, w, o.ENDO);
        if (Ok() && data.instruments && record.p > 0) ReportCommandError("ARMETRIC");
        if (Ok() && data.instruments && record.q > 0) ReportCommandError("MAMETRIC");
    }
    if (!Ok()) return false;
    CommonFitRange(data, w, Settings.session.last_period);
    if (data.first > data.last) {
        ReportCommandError("NODATA");
        return false;
    }
    FirstStageFit(data, w, o.TOLERATE, sink);
    if (!Ok()) return false;
    return Ok();
}

// Estimates the record's coefficients: least squares for a linear equation (recursive
// results when asked), the estimators of fit_estimator.h otherwise, or forced least squares.
// Answers the fit method.
FitMethod EstimateEquation(const equation_workspace_type& w, equation_work_record& record,
                           fit_data_type& data, const fit_items& items,
                           const equation_form_type& form, const fit_settings& o,
                           const nonlinear_settings& nl, recursive_results* recursive,
                           bool& covariance_placed, notice_sink& sink) {
    const bool nonlinear = record.m > 0 || record.p > 0 || record.q > 0 || record.g > 0;
    const bool recursive_wanted = recursive != nullptr;
    FitMethod status = FitMethod::Specified;
    if (nonlinear) {
        if (o.OLS) {
            ReportMessage("FORCEOLS");
            least_squares_settings settings;
            settings.accuracy = o.ACCURACY;
            settings.tolerate = o.TOLERATE;
            settings.ridge = items.ridge;
            settings.ar_or_ma = true;
            record.k = data.total;
            LeastSquaresFit(data, record, settings, nullptr, LeastSquaresWorkspace(), sink);
            status = FitMethod::LeastSquares;
        } else {
            // CONTINUE starts from the coefficients the workspace holds.
            if (items.resume)
                for (std::int32_t i = 0; i < CoefficientLimit && i < MatrixLimit; ++i)
                    record.coefficients.v[static_cast<std::size_t>(i)] =
                        w.coefficients[static_cast<std::size_t>(i)];
            fit_estimate_request request;
            request.ridge = items.ridge;
            request.start_values_given = items.resume;
            request.dependent_lagged =
                HighestLag(w.terms.empty() ? lag_set_type{} : w.terms[0].lags) > 0;
            if (record.m > 0 && w.terms.size() > 1) {
                request.expression = w.terms[1].code;
                request.elements = form.coefficients;
                for (std::size_t i = 1; i < w.terms.size() && i < data.terms.size(); ++i)
                    if (w.terms[i].plain_name == 0 && w.terms[i].code != nullptr) {
                        request.term_codes.push_back(w.terms[i].code);
                        request.term_series.push_back(data.terms[i].series);
                    }
            }
            const fit_outcome outcome = EstimateFitCoefficients(data, record, request, o, nl, sink);
            status = outcome.method;
            covariance_placed = outcome.covariance_placed;
        }
    } else {
        least_squares_settings settings;
        settings.accuracy = o.ACCURACY;
        settings.tolerate = o.TOLERATE;
        settings.ridge = items.ridge;
        settings.recursive = recursive_wanted;
        record.k = data.total;
        LeastSquaresFit(data, record, settings, recursive, LeastSquaresWorkspace(), sink);
        if (data.total == 0)
            status = FitMethod::NoCoefficients;
        else if (items.ridge != 0.0)
            status = FitMethod::Ridge;
        else if (w.prior_count > 0)
            status = FitMethod::Prior;
        else
            status = FitMethod::LeastSquares;
        if (data.instruments) status = InstrumentedMethod(status);
    }
    return status;
}

// The settings block and the texts of this fit: instruments, weight, the labels of the
// matrix-element parameters and the nonlinear settings in force.
void RecordFitSettings(equation_workspace_type& w, const fit_data_type& data,
                       const equation_work_record& record, const equation_form_type& form,
                       const fit_settings& o) {
    const object_name_type& metric = EquationUnit.options.metric.NAME;
    // Fit settings of this fit.
    equation_settings_block& settings = w.settings;
    settings.instruments = data.instruments ? 1 : 0;
    w.texts[1] = data.instruments ? std::string(TrimRightName(metric.name)) : std::string();
    settings.weighted = data.weighted ? 1 : 0;
    w.texts[2] = data.weighted ? std::string(TrimRightName(o.WEIGHT)) : std::string();
    // The matrix-element parameters by their labels, each ended by a backslash, for the
    // display and the summary.
    if (record.m > 0) {
        std::string labels;
        for (const coefficient_element_type& c : form.coefficients)
            labels += std::string(TrimRightName(c.matrix)) + "[" + std::to_string(c.row) + "," +
                      std::to_string(c.column) + "]\\";
        w.texts[3] = labels;
    }
    settings.limit = static_cast<std::int16_t>(o.LIMIT);
    settings.delrho = o.DELRHO;
    settings.backtrak = static_cast<std::int16_t>(o.BACKTRAK);
}

// The statistics of the fit into the workspace with its coefficients and t-values, the fit
// method as the statistics settle it (a restricted fit's own code) and the workspace marked
// changed.
void StoreFitStatistics(equation_workspace_type& w, equation_work_record& record,
                        fit_data_type& data, FitMethod status, bool covariance_placed,
                        bool fixed_first, std::int32_t lag_order, bool forced_least_squares) {
    const std::int32_t k = record.k;
    equation_settings_block& settings = w.settings;
    fit_accumulator_type& sums = StatisticsSums();
    fit_statistics_outcome outcome;
    std::vector<double> t_values(static_cast<std::size_t>(std::max(k, 1)), NA);
    record.last_period = data.last - data.retain;
    const bool ar_transformed = covariance_placed;
    FitStatistics(record,
                  {.triangle = data.triangle.data(),
                   .constant = w.constant,
                   .t_statistics = t_values.data(),
                   .lagged_dependent = lag_order,
                   .fixed_first = fixed_first,
                   .empty = ar_transformed ? 0 : data.empty,
                   .ar_transformed = ar_transformed,
                   .method = status},
                  sums, outcome);
    const fit_summary_type& summary = outcome.summary;
    const double durbin_h = outcome.durbin_h;
    record.last_period = data.last;
    status = outcome.method;
    settings.ar_transformed = ar_transformed ? 1 : 0;
    settings.durbin_h = durbin_h;
    const std::int32_t periods = data.last - data.retain - data.first + 1;
    w.statistics = StatisticsBlock(summary, data.retain, periods - summary.observations);
    w.lagged_dependent = lag_order;
    for (std::int32_t i = 0; i < CoefficientLimit; ++i) {
        w.coefficients[static_cast<std::size_t>(i)] =
            i < k ? record.coefficients.v[static_cast<std::size_t>(i)] : NA;
        w.t_values[static_cast<std::size_t>(i)] =
            i < k ? t_values[static_cast<std::size_t>(i)] : NA;
    }
    if (forced_least_squares) {
        // The autoregressive and other blocks keep 0, without a t-value.
        const std::int32_t full =
            std::min(data.total + record.p + record.q + record.m, CoefficientLimit);
        for (std::int32_t i = k; i < full; ++i)
            w.coefficients[static_cast<std::size_t>(i)] = 0.0;
    }
    w.fit_status = status;
    w.state = WorkspaceChanged;
    w.date = Today.packed;
}

// p[i] becomes the fitted value p[i] - e[i] of the actual value p[i] and the residual e[i], NA
// where either is missing.
void FittedValuesFrom(std::int32_t from, std::int32_t n, const double* e, double* p) {
    for (std::int32_t i = from; i < n; ++i)
        p[i] = IsMissing(e[i]) || IsMissing(p[i]) ? NA : p[i] - e[i];
}

#if QUORIN_FITTED_DISPATCH
// The same four periods at a time: a size of NA or more is missing, a NaN is not, as IsMissing
// has it; the difference is the scalar one.
QUORIN_FOUR_LANES void FittedValuesAvx2(std::int32_t n, const double* e, double* p) {
    const __m256d missing = _mm256_set1_pd(NA);
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d ei = _mm256_loadu_pd(e + i);
        const __m256d pi = _mm256_loadu_pd(p + i);
        const __m256d gone = MissingInEither(ei, pi);
        _mm256_storeu_pd(p + i, _mm256_blendv_pd(_mm256_sub_pd(pi, ei), missing, gone));
    }
    FittedValuesFrom(i, n, e, p);
}
#endif

void FittedValues(std::int32_t n, const double* e, double* p) {
#if QUORIN_FITTED_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        FittedValuesAvx2(n, e, p);
        return;
    }
#endif
    FittedValuesFrom(0, n, e, p);
}

// The result objects FIT was asked for: the coefficient matrices written back, the residual
// and predicted series, the statistics, coefficient and covariance matrices and the recursive
// series; each only while no error has been told.
void StoreFitResults(equation_workspace_type& w, const equation_work_record& record,
                     const equation_form_type& form, const fit_data_type& data,
                     const recursive_results& recursive, const fit_settings& o,
                     const Name16& result_name, bool fixed_first, std::int32_t lag_order) {
    const std::int32_t k = record.k;
    const equation_settings_block& settings = w.settings;
    const bool recursive_wanted = o.VSERIES || o.VCOEFFS;
    const std::int32_t first = data.first, last = data.last;
    if (!o.OLS && record.m > 0 && Ok()) WriteCoefficientMatrices(w.terms, form.matrices_used);
    if (o.SERIES && Ok() && last >= first) {
        // Both pool series are made and written before either is stored: a store forgets the
        // pool copy of its name, which may be the very series read here.
        const std::int32_t n = last - first + 1;
        int residual_slot = 0, predicted_slot = 0;
        series_type* const residual =
            RangeSeriesOf({data.residuals, data.residuals->offset}, first, last, &residual_slot);
        series_type* const predicted =
            residual != nullptr
                ? RangeSeriesOf(data.coefficients[static_cast<std::size_t>(data.total)], first,
                                last, &predicted_slot)
                : nullptr;
        if (predicted != nullptr) {
            FittedValues(n, residual->values(), predicted->values());
            StoreSeriesAs(result_name, WordOr(Keywords.keyword_table[240], "RESIDUAL"),
                          residual_slot, false, last, first);
            StoreSeriesAs(result_name, WordOr(Keywords.model_words[0], "PREDICT"), predicted_slot,
                          false, last, first);
        }
    }
    const std::int32_t shown_from = fixed_first ? 1 : 0;
    const std::int32_t shown = k - shown_from;
    if (o.STATS && Ok())
        StoreStatsMatrix(result_name, MakeName16("STATS"), false, lag_order, settings,
                         w.statistics);
    if (o.COEFFS && Ok()) {
        const std::span<const double> b(w.coefficients.data() + shown_from,
                                        static_cast<std::size_t>(std::max(shown, 0)));
        const std::span<const double> tv(w.t_values.data() + shown_from,
                                         static_cast<std::size_t>(std::max(shown, 0)));
        StoreFitMatrices({.name = result_name,
                          .coefficients_wanted = true,
                          .t_values = tv,
                          .coefficients = b,
                          .k = shown,
                          .lag_order = lag_order,
                          .settings = settings,
                          .statistics = w.statistics});
    }
    if (o.COVAR && Ok()) {
        // The pure ARMA case shows the leading block without the fixed coefficient's row:
        // the triangle holds the estimated coefficients from its first place.
        StoreSquareMatrix(result_name, MakeName16("COVAR"), 0, shown, data.triangle);
    }
    if (recursive_wanted && Ok()) {
        const std::int32_t from = recursive.first;
        if (o.VSERIES)
            StoreResultSeries(result_name, MakeName16("VSERIES"), from, last, recursive.values);
        if (o.VCOEFFS)
            for (std::int32_t i = 0; i < data.total && Ok(); ++i)
                StoreResultSeries(result_name, MakeName16(VcoeffVersion(i + 1)), from, last,
                                  recursive.coefficients[static_cast<std::size_t>(i)]);
    }
}

}  // namespace

// The polynomial lags of the terms as constraint settings on their coefficient places.
void CopyLagConstraints(const equation_workspace_type& w, equation_work_record& record) {
    record.lag_constraints.clear();
    std::int32_t place = 0;
    for (std::size_t i = 0; i < w.terms.size(); ++i) {
        const equation_term_type& term = w.terms[i];
        std::int32_t from_place = 0;
        for (std::int32_t lag = NextLag(term.lags, term.first_lag);
             lag >= 0 && lag <= term.last_lag; lag = NextLag(term.lags, lag + 1)) {
            if (i == 0 && lag == 0) continue;
            ++place;
            if (lag == term.pdl.from) from_place = place;
        }
        if (term.pdl.flag == 0 || from_place == 0) continue;
        lag_constraint_type c;
        c.active = 1;
        c.degree = term.pdl.degree;
        c.first_lag = term.pdl.from;
        c.last_lag = term.pdl.to;
        c.first_place = from_place;
        c.near_end = term.pdl.near_end;
        c.far_end = term.pdl.far_end;
        c.weight = term.pdl.weight;
        c.sum = term.pdl.sum;
        c.sum_weight = term.pdl.weight_again;
        record.lag_constraints.push_back(c);
    }
}

void FitCommand(bool automatic) {
    equation_workspace_type& w = EquationUnit.workspace;
    // The settings as they stood before the command read its own are put back at its end.
    scoped_restore<fit_unit_type> saved(FitUnit);
    fit_items items;
    if (automatic) {
        saved.Release();
    } else {
        ParseCommandOptions();
        if (!Ok()) return;
        RefreshEquationWorkspace();
        ReadFitItems(items);
        if (!Ok()) return;
    }
    const fit_settings o = FitUnit.fit;
    const nonlinear_settings nl = FitUnit.nonlinear;
    notice_sink& sink = SessionNotices();
    if (w.state != WorkspaceSaved && w.state != WorkspaceChanged) LoadEquation();
    if (!Ok()) return;
    if (!w.record) w.record = NewEquationRecord(false);
    equation_work_record& record = *w.record;
    equation_form_type form;
    form.terms = &w.terms;
    form.constant = w.constant;
    form.seasonal = w.seasonal;
    form.ar_lags = w.ar_lags;
    form.ma_lags = w.ma_lags;
    form.grid = items.grid;
    form.coefficient_matrices = items.include;
    form.compile_terms = !items.include.empty();
    CountFitCoefficients(record, form);
    if (!Ok()) return;
    w.matrix_parameters = record.m;

    if (!AcceptFitRequest(w, record, items, o, automatic)) return;
    const bool nonlinear = record.m > 0 || record.p > 0 || record.q > 0 || record.g > 0;

    fit_data_type data;
    if (!PrepareFitData(w, o, data, sink)) return;

    const Name16 result_name = o.LASTFIT ? MakeName16("LASTFIT") : w.name;
    if (!items.resume) w.coefficients.fill(NA);
    CheckWeights(data);
    if (!Ok()) return;

    CopyRestrictions(w, record);
    CopyLagConstraints(w, record);
    FillWorkRecord(data, record);
    record.backtrak = o.BACKTRAK;

    recursive_results recursive;
    const bool recursive_wanted = o.VSERIES || o.VCOEFFS;
    bool covariance_placed = false;
    FitMethod status =
        EstimateEquation(w, record, data, items, form, o, nl,
                         recursive_wanted ? &recursive : nullptr, covariance_placed, sink);
    if (!Ok()) return;

    RecordFitSettings(w, data, record, form, o);

    const std::int32_t k = record.k;
    // A pure ARMA model of a series: its only term coefficient is held at 1.
    const bool fixed_first =
        data.linear == 1 && data.total == 1 && k > 1 && record.coefficients.v[0] == 1.0;
    const std::int32_t lag_order = HighestLag(w.terms.empty() ? lag_set_type{} : w.terms[0].lags);
    StoreFitStatistics(w, record, data, status, covariance_placed, fixed_first, lag_order,
                       nonlinear && o.OLS);
    StoreFitResults(w, record, form, data, recursive, o, result_name, fixed_first, lag_order);
    if (!Ok()) return;

    if (k != 0) {
        target_node* entry = nullptr;
        const Name16 version = IsBlankName(w.version)
                                   ? Settings.session.default_versions[ObjectTypeEquation]
                                   : w.version;
        AddTarget(w.bank, w.name, version, entry, true, false, ObjectTypeEquation);
        if (entry != nullptr && Ok()) {
            fit_report_type report = WorkspaceFitReport(w, *entry);
            report.decimals = o.ACCURACY;
            PrintFitReport(report);
        }
    }
    // SHOW reads the coefficients' covariance from this fit while the run lasts.
    std::vector<double> covariance(
        data.triangle.begin(),
        data.triangle.begin() +
            std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(data.triangle.size()),
                                     std::ptrdiff_t{k} * (k + 1) / 2));
    RememberFitForShow(std::move(covariance));
    w.autoshow = o.AUTOSHOW;
}

}  // namespace quorin
