// AUTOBJ: see autobj_command.h.
#include "estim/autobj_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "banks/bank_format.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "estim/arma_residuals.h"
#include "estim/arma_start_values.h"
#include "estim/autobj_forecast.h"
#include "estim/autobj_search.h"
#include "estim/correlogram.h"
#include "estim/equation_record.h"
#include "estim/equation_workspace.h"
#include "estim/estimation_notices.h"
#include "estim/estimation_results.h"
#include "estim/fit_data.h"
#include "estim/fit_estimator.h"
#include "estim/fit_options.h"
#include "estim/jacobian_rows.h"
#include "estim/linear_algebra.h"
#include "estim/marquardt_fit.h"
#include "estim/regression_statistics.h"
#include "estim/transform_text.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Fits an ARIMA model, with an optional Box-Cox power, to each listed series in turn and stores
// the results the options ask for. The command is read once into a template model, and each series
// works on its own copy, while the pool series and the work record are shared and overwritten from
// one series to the next. Data pass from the loaded variable through the transformed series w into
// the work record, whose residuals and coefficients feed the tests, the criteria and the outputs.
// Clearing the model's good flag gives up one series; a CommandStatus other than 1 ends the whole
// run.
autobj_options_type AutobjOptions;

// The numbers after a variable are its default, minimum and maximum: CONLIM starts at 95 and takes
// 50 to 99. Two minima have a meaning further down: a BCSTEP of 0 switches the Box-Cox search off,
// and an NFORE of 0 leaves no period beyond the sample to forecast.
void DefineAutobjOptions(settings_request_type& request) {
    autobj_options_type& o = AutobjOptions;
    SettingBool(request, MakeKey8("AUTO"), o.AUTO, true);
    SettingReal(request, MakeKey8("BCSTEP"), o.BCSTEP, 0.1, 0.0, 1.0);
    SettingInteger(request, MakeKey8("NFORE"), o.NFORE, 1, 0, 8000);
    SettingInteger(request, MakeKey8("CONLIM"), o.CONLIM, 95, 50, 99);
    SettingBool(request, MakeKey8("TRACE"), o.TRACE, false);
    SettingBool(request, MakeKey8("SERIES"), o.SERIES, true);
    SettingBool(request, MakeKey8("CONF"), o.CONF, true);
    SettingNameOrNull(request, MakeKey8("VERSION"), o.VERSION, BlankName16);
    SettingBool(request, MakeKey8("EQUATION"), o.EQUATION, false);
    SettingNameOrNull(request, MakeKey8("PREFIX"), o.PREFIX, BlankName16);
    SettingBool(request, MakeKey8("CORPLOT"), o.CORPLOT, false);
}

namespace {

// Status 1 is the working state. The option readers and kernel calls used here report trouble
// through CommandStatus, so this is asked after them and before their results are used.
bool Ok() {
    return CommandStatus == 1;
}

constexpr std::size_t DifferenceLimit = 10;
// Applies to the AR list and the MA list separately, so a model may hold 24 terms of each.
constexpr std::size_t LagLimit = 24;
constexpr std::int32_t AutobjPeriodLimit = 8000;
// Bounds the iteration of models with MA terms and is also written into the stored equation's
// settings. Models with AR terms only are bounded by FIT's LIMIT instead.
constexpr std::int32_t MarquardtLimit = 99;
constexpr std::int32_t CorrelogramLags = 36;

struct arma_term {
    std::int32_t lag = 0;
    // NA stands for no value given. The terms that the order search creates carry it, and their
    // coefficients come from ArmaStartValues before anything is judged.
    double value = NA;
};

// The model read from the command (the template) and, copied afresh, that of one series.
struct autobj_model {
    target_node* entry = nullptr;
    target_node* variable = nullptr;  // the target the transformation texts read
    Name16 series_name = MakeName16("");
    Name16 series_version = MakeName16("");  // blank: the session's default
    Name16 output_name = MakeName16("");
    std::vector<std::pair<std::int32_t, std::int32_t>> differences;  // (degree, lag)
    // The product of all the entries in differences, rebuilt by TransformSeries. It shapes the
    // transformation texts and the forecast error weights, so it must not lag behind a change of
    // the list.
    differencing_polynomial a{};
    // Degree of the polynomial in a, which is the number of periods lost at the start of the data.
    // Differences at lags 1 and 12, each of degree 1, give 13.
    std::int32_t D = 0;
    std::vector<arma_term> ar;
    std::vector<arma_term> ma;
    bool constant = false;
    double constant_value = NA;
    double lambda = 1.0;
    // Turned off by the first refused difference, so that MANYDIFF is reported once per model
    // copy. The copy of a series inherits the state the command left in the template.
    bool differences_allowed = true;
    // False gives up this series only. The steps test it together with Ok(), because a failure may
    // show in either of the two.
    bool good = true;
    bool transformed = false;
    // True while the record's residuals and rss belong to the present w and coefficients. A step
    // that changes either clears it, and EnsureResiduals recomputes on demand.
    bool residuals_current = false;
    bool correlogram_drawn = false;
    // The loaded periods of the variable (its pool copy holds the whole AUTOBJ range).
    std::int32_t loaded_first = 0;
    std::int32_t loaded_last = -1;
    // The forward text of the current transformation (the equation's left side).
    std::string forward_text;
    autobj_settings settings;      // the command's, carried with every series' copy
    fit_settings fit;              // FIT's, whose LIMIT bounds the autoregressive iteration
    nonlinear_settings nonlinear;  // the derivatives' and the iterations' settings
};

// What the command holds for every series: the range, the pool series and the work record.
struct autobj_run {
    // F to L is the span of the working series: periods before the sample for lags, the sample
    // itself, and the forecast periods. Vectors built from these series use index t - F.
    std::int32_t F = 0;
    std::int32_t L = 0;
    series_type* w = nullptr;
    series_type* e = nullptr;
    // Holds 1 in every period and serves as the regressor of the constant term. It is the one
    // working series that is not cleared between series.
    series_type* one = nullptr;
    series_type* predicted = nullptr;
    series_type* normalized = nullptr;
    series_type* upper = nullptr;
    series_type* lower = nullptr;
    series_type* regression_residuals = nullptr;
    series_type* backward = nullptr;
    std::unique_ptr<equation_work_record> record;
    // Scratch space for the packed least squares triangle. Start values, fits and derivative rows
    // overwrite it, so a reader must build it first and take a copy if it is to be changed in
    // place.
    std::vector<double> triangle;
    std::vector<double> t_values;
    std::vector<double> correlogram;
};

bool Trace(const autobj_model& m) {
    return m.settings.TRACE;
}

void TraceLine(const autobj_model& m, const std::string& line) {
    if (Trace(m)) OutputLine(line);
}

// The NA text is padded to 12 characters like the formatted numbers, which keeps the columns of
// the AIC matrix aligned.
std::string Exponent12(double value) {
    if (IsMissing(value)) return "          NA";
    std::string field;
    bool ok = false;
    FormatRealExponent(12, field, ok, value);
    return field;
}

std::string Fixed63(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%6.3f", value);
    return buffer;
}

// Stops at the first blank or zero byte and never reads the last place of the name, so the text
// has at most 15 characters. SetOutputName relies on that limit.
std::string NameText(const Name16& name) {
    std::string out;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == ' ' || name[i] == '\0') break;
        out += static_cast<char>(name[i]);
    }
    return out;
}

double& At(series_type* series, std::int32_t t) {
    // The offset turns a period into a place counted from 1. For a series held from period 51 the
    // offset is -50, so period 51 gives 51 - 50 - 1 = index 0. There is no range check: t must lie
    // within the held periods.
    return series->values()[t + series->offset - 1];
}

void FillSeries(series_type* series, double value) {
    std::fill(series->values(), series->values() + series->value_count, value);
}

bool IsTransformed(const autobj_model& m) {
    // The exact comparison is meant for a power that was set to 1.0 and not computed. Only a model
    // with neither a difference nor a power is stored and forecast under the plain series name,
    // without texts.
    return !m.differences.empty() || m.lambda != 1.0;
}

std::string LagList(const std::vector<arma_term>& terms) {
    std::string out;
    for (std::size_t i = 0; i < terms.size(); ++i)
        out += (i == 0 ? "" : ",") + std::to_string(terms[i].lag);
    return out;
}

// ---- Reading the command -------------------------------------------------------------------

// Appends a difference while the model may take one; the eleventh is refused once. Those
// of the command are listed with the initial model instead of one by one.
void AddDifference(autobj_model& m, std::int32_t degree, std::int32_t lag, bool announce = true) {
    // Once a difference has been refused, later calls return here without a message.
    // StationarityPass notices the refusal by the unchanged length of the list.
    if (!m.differences_allowed) return;
    if (m.differences.size() < DifferenceLimit) {
        m.differences.emplace_back(degree, lag);
        if (announce && Trace(m)) {
            EndOutputLine();
            OutputLine("    Differencing of degree " + std::to_string(degree) + " order " +
                       std::to_string(lag) + " has been added.");
        }
        return;
    }
    m.differences_allowed = false;
    ReportMessage("MANYDIFF");
    EndOutputLine();
}

// One difference entry: DEGREE, then after "," ORDER.
void ReadDifference(autobj_model& m, bool seasonal) {
    std::int32_t degree = 1;
    ReadIntegerOption(MakeKey8("DEGREE"), degree, 1, 1, 99);
    bool comma = false;
    AcceptSymbol(',', comma);
    std::int32_t order = 1;
    if (comma) ReadIntegerOption(MakeKey8("ORDER"), order, 1, 1, 99);
    if (!Ok()) return;
    // A seasonal order counts years: order 2 with monthly data becomes lag 24. A frequency giving
    // less than one period per year is taken as 1, so the lag cannot become 0.
    const std::int32_t lag =
        seasonal ? order * std::max(PeriodsPerYearOf(Settings.session.frequency_code), 1) : order;
    AddDifference(m, degree, lag, false);
}

// One AR or MA entry: ORDER, then after "=" VALUE.
void ReadArmaEntry(std::vector<arma_term>& terms, bool seasonal) {
    std::int32_t order = 1;
    ReadIntegerOption(MakeKey8("ORDER"), order, 1, 1, 99);
    bool equals = false;
    AcceptSymbol('=', equals);
    double value = NA;
    if (equals) ReadRealOption(MakeKey8("VALUE"), value, NA, -1e38, 1e38);
    if (!Ok()) return;
    const std::int32_t lag =
        seasonal ? order * std::max(PeriodsPerYearOf(Settings.session.frequency_code), 1) : order;
    // The work record keeps lags as single bytes, hence the limit of 255. With monthly data a
    // seasonal order of 21 gives lag 252 and is taken, while 22 gives 264 and is refused.
    if (terms.size() >= LagLimit || lag > 255) {
        ReportCommandError("MANYLAGS");
        return;
    }
    terms.push_back({lag, value});
}

void ReadAutobjEntries(autobj_model& m) {
    while (Ok()) {
        // The entries may come in any order and repeat, so the whole set of keys is tried again
        // until a pass consumes no token. That is the normal end of the loop, not an error.
        const std::uint32_t before = Scanner.token_count;
        struct entry_key {
            const char* key;
            int kind;  // 0 difference, 1 AR, 2 MA
            bool seasonal;
        };
        constexpr entry_key keys[] = {{"REGDIF", 0, false}, {"SEASDIF", 0, true},
                                      {"AR", 1, false},     {"SEASAR", 1, true},
                                      {"MA", 2, false},     {"SEASMA", 2, true}};
        for (const entry_key& k : keys) {
            bool named = false;
            ReadYesNoOption(MakeKey8(k.key), named, false);
            if (!Ok() || !named) continue;
            if (k.kind == 0)
                ReadDifference(m, k.seasonal);
            else
                ReadArmaEntry(k.kind == 1 ? m.ar : m.ma, k.seasonal);
        }
        if (!Ok()) return;
        // The token count shows whether CONSTANT was really written. Without that test the value
        // reader below would run on input belonging to another entry.
        const std::uint32_t before_constant = Scanner.token_count;
        bool constant = m.constant;
        ReadYesNoOption(MakeKey8("CONSTANT"), constant, m.constant);
        if (!Ok()) return;
        if (Scanner.token_count != before_constant) {
            m.constant = constant;
            // "=" may have gone with the yes/no word: the value stands in its place.
            bool equals = false;
            AcceptSymbol('=', equals);
            ReadRealOption(MakeKey8("CONSTVAL"), m.constant_value, m.constant_value, -1e38, 1e38);
        }
        ReadRealOption(MakeKey8("LAMBDA"), m.lambda, m.lambda, -1.0, 1.0);
        if (Scanner.token_count == before) return;
    }
}

void ReportInitialModel(const autobj_model& m, std::int32_t series_count) {
    if (!Trace(m)) return;
    OutputLine("    Number of series to be processed: " + std::to_string(series_count));
    if (!m.differences.empty()) {
        std::string line = "    Initial model differences: ";
        for (std::size_t i = 0; i < m.differences.size(); ++i) {
            if (i > 0) line += ",";
            line += std::to_string(m.differences[i].first);
            // The order is added only when it is not 1: entries of degree 1 at lags 1 and 12 print
            // as "1,1(order 12)".
            if (m.differences[i].second != 1)
                line += "(order " + std::to_string(m.differences[i].second) + ")";
        }
        OutputLine(line);
    }
    OutputLine("    Initial model AR terms: " + LagList(m.ar));
    OutputLine("    Initial model MA terms: " + LagList(m.ma));
    if (m.constant) OutputLine("    A constant will be included in the initial model");
}

// ---- One series --------------------------------------------------------------------------

// The variable's stored values over the AUTOBJ range into its pool copy (NA outside them).
void LoadModelSeries(autobj_run& run, autobj_model& m) {
    target_node& entry = *m.entry;
    if (entry.found == 0) {
        ReportTargetError(MakeKey8("CANTFIND"), entry);
        m.good = false;
        return;
    }
    std::string label, source;
    std::int32_t frequency = 0, first = 0, last = 0;
    ReadObjectHeader(entry, label, source, false, false, true, frequency, first, last);
    if (!Ok()) {
        m.good = false;
        return;
    }
    if (frequency != Settings.session.frequency_code) {
        ReportTargetError(MakeKey8("WRONGFRQ"), entry);
        m.good = false;
        return;
    }
    // The part of the stored data that falls inside the working range. It is empty when l < f,
    // which is not reported here: TransformSeries then finds too few periods and gives the series
    // up.
    const std::int32_t f = std::max(run.F, first);
    const std::int32_t l = std::min(run.L, last);
    m.variable = &entry;
    // The pool copy spans F to L and not just the stored data, because StoreForecasts later writes
    // level forecasts into its last periods.
    ReserveSeriesRange(entry, run.F, run.L);
    if (!Ok()) {
        m.good = false;
        return;
    }
    if (series_type* record = SeriesRecord(m.variable->pool_slot); record != nullptr) {
        // Clearing first keeps periods without stored data missing, whatever the reserved range
        // held before.
        for (std::int32_t t = run.F; t <= run.L; ++t)
            At(record, t) = NA;
        if (l >= f) ReadSeriesValues(entry, f, l);
        record->first_data = f;
        record->last_data = l >= f ? l : f;
    }
    if (!Ok()) {
        m.good = false;
        return;
    }
    m.loaded_first = f;
    m.loaded_last = l;
}

transform_model_type TransformModel(const autobj_model& m, bool with_differences) {
    transform_model_type t;
    t.name = m.series_name;
    t.version = m.series_version;
    t.type_code = ObjectTypeSeries;
    if (with_differences) {
        // With differences the text describes the whole step from level to w. Without them, the
        // single coefficient 1 leaves only the log or power, which is the scale on which forecast
        // bands are widened.
        std::copy(m.a.begin(), m.a.end(), t.coefficients.begin());
    } else {
        t.coefficients[0] = 1;
    }
    t.lambda = m.lambda;
    return t;
}

std::string TransformText(const autobj_model& m, bool with_differences, bool inverse) {
    text_type text = nullptr;
    BuildTransformText(TransformModel(m, with_differences), text, inverse);
    // A temporary text: its chunks go back between commands.
    return TextToString(text);
}

// The texts name the variable; the operand they compile to is an object reference of its
// own, pointed here at the pool copy loaded from the listed series.
expr_node_type* CompileText(const autobj_model& m, const std::string& text) {
    // Order matters here: compile, register the object reference, redirect it to the loaded pool
    // slot, then bind. Binding first would meet the reference before it points at the loaded copy.
    // A null result leaves CommandStatus as the failure set it, and the caller decides whether
    // that ends the command.
    expr_node_type* code = nullptr;
    CompileExpressionText(code, StringToText(text), 0, 0);
    target_node* operand = nullptr;
    if (Ok() && code != nullptr)
        AddTarget(BlankName16, m.series_name, m.series_version, operand, true, true,
                  ObjectTypeSeries);
    if (Ok() && operand != nullptr && operand != m.variable) {
        operand->pool_slot = m.variable->pool_slot;
        operand->found = 1;
    }
    if (Ok() && code != nullptr) BindExpressionSeries(code);
    return Ok() ? code : nullptr;
}

// Rewrites the work record from the model: regressors, lags, layout, coefficients and period. It
// must run after each change of terms, constant or w. With show off it prints nothing and does not
// test for an empty period either, which suits the order search because that sets its own period
// afterwards.
void SetCurrentModel(autobj_run& run, autobj_model& m, bool show) {
    equation_work_record& r = *run.record;
    r.regressors.clear();
    r.regressor_offsets.clear();
    if (m.constant) {
        r.regressors.push_back(run.one);
        r.regressor_offsets.push_back(run.one->offset);
    }
    r.n1 = 0;
    r.n2 = m.constant ? 1 : 0;
    r.dependent = run.w;
    r.dependent_offset = run.w->offset;
    r.ar_lags.clear();
    r.ma_lags.clear();
    std::int32_t P = 0, Q = 0;
    for (const arma_term& t : m.ar) {
        // The cast is exact for lags read from the command, since ReadArmaEntry refuses those
        // above 255.
        r.ar_lags.push_back(static_cast<std::uint8_t>(t.lag));
        P = std::max(P, t.lag);
    }
    for (const arma_term& t : m.ma) {
        r.ma_lags.push_back(static_cast<std::uint8_t>(t.lag));
        Q = std::max(Q, t.lag);
    }
    if (r.full_ar_lags) {
        // The earlier model may have had more terms, so the table is zeroed before the shorter
        // list is copied in; otherwise old lags would remain behind the new ones.
        r.full_ar_lags->fill(0);
        std::copy(r.ar_lags.begin(), r.ar_lags.end(), r.full_ar_lags->begin());
    }
    if (r.full_ma_lags) {
        r.full_ma_lags->fill(0);
        std::copy(r.ma_lags.begin(), r.ma_lags.end(), r.full_ma_lags->begin());
    }
    r.p = static_cast<std::int32_t>(m.ar.size());
    r.q = static_cast<std::int32_t>(m.ma.size());
    r.full_p = r.p;
    r.full_q = r.q;
    r.m = 0;
    r.g = 0;
    r.presample = P;
    r.ma_presample = Q;
    // The layout depends on n2, p and q, so it comes after them and before k is read or
    // coefficients are placed.
    SetCoefficientLayout(r);
    r.full_k = r.k;
    // Coefficients are laid down as constant, AR terms, MA terms, the order in which ModelTerms
    // and the parameter check read them back. Values not given are written as NA and thereby wipe
    // what the previous model left.
    std::int32_t place = 0;
    if (m.constant) r.coefficients.v[static_cast<std::size_t>(place++)] = m.constant_value;
    for (const arma_term& t : m.ar)
        r.coefficients.v[static_cast<std::size_t>(place++)] = t.value;
    for (const arma_term& t : m.ma)
        r.coefficients.v[static_cast<std::size_t>(place++)] = t.value;
    // w already starts D periods after the data, so only the AR presample is skipped here.
    r.first_period = std::max(Settings.session.first_period, run.w->first_data) + P;
    // The AR presample must be inside w, while the last period is limited by session and data
    // alone. With w from period 3 and AR lags 1 and 12, a session starting at 1 gives the model
    // its first period at 3 + 12 = 15.
    r.last_period = std::min(Settings.session.last_period, run.w->last_data);
    if (show && Trace(m)) {
        OutputLine("    Current model:");
        OutputLine(m.constant ? "    A constant will be included"
                              : "    No constant term will be included");
        if (!m.ar.empty()) OutputLine("    ARs: " + LagList(m.ar));
        if (!m.ma.empty()) OutputLine("    MAs: " + LagList(m.ma));
    }
    if (!show) return;
    if (r.last_period < r.first_period) {
        OutputLine("    Not enough data for current model");
        m.good = false;
    } else if (Trace(m)) {
        OutputLine("    Model period: ");
        ReportSample(r.first_period, r.last_period, 0, true);
    }
}

// Forms w from the loaded variable with the current differences and power, then resets the model
// on it. It has to be called again after either of them changes. The coefficients go back to the
// values held in the model, so an estimate must follow before they are used as fitted ones.
void TransformSeries(autobj_run& run, autobj_model& m) {
    bool overflow = false;
    m.a = DifferencingPolynomial(m.differences, &overflow);
    if (overflow) {
        // Coefficients past 32 bits would difference the series wrongly without a word.
        ReportCommandError("BIGDIFF");
        m.good = false;
        return;
    }
    const std::string text = TransformText(m, true, false);
    if (Trace(m)) {
        OutputLine("    Proposed series: ");
        OutputLine("    " + text);
    }
    m.D = PolynomialDegree(m.a);
    std::int32_t b = m.loaded_first;
    const std::int32_t c = m.loaded_last;
    // At least one value of w must remain. With D = 13, data for periods 1 to 13 are refused,
    // while periods 1 to 14 leave the single period 14.
    if (c < b + m.D) {
        OutputLine("    Not enough data for current differencing");
        m.good = false;
        return;
    }
    b += m.D;
    if (Trace(m)) {
        OutputLine("    Stationary range: ");
        ReportSample(b, c, 0, true);
    }
    // The new range can be shorter than that of the previous transformation, so old values are
    // wiped before the evaluation fills b to c.
    FillSeries(run.w, NA);
    expr_node_type* code = CompileText(m, text);
    if (code == nullptr) {
        // A text that does not compile costs this series only: the status is put back to 1 so that
        // the next series can still be processed. The same holds for a failed evaluation below.
        CommandStatus = 1;
        m.good = false;
        return;
    }
    std::int32_t missing = 0;
    EvaluateIntoSeries(code, run.w, b, missing, c);
    if (!Ok()) {
        CommandStatus = 1;
        m.good = false;
        return;
    }
    // The first and last periods must be set before SetCurrentModel, which derives the model
    // period from them.
    run.w->first_data = b;
    run.w->last_data = c;
    m.forward_text = IsTransformed(m) ? text : std::string();
    SetCurrentModel(run, m, true);
    m.transformed = true;
    // The residuals on hand belong to the previous w, so the next EnsureResiduals must compute
    // them again.
    m.residuals_current = false;
}

void EnsureResiduals(autobj_run& run, autobj_model& m) {
    if (m.residuals_current) return;
    ComputeResiduals(*run.record);
    m.residuals_current = true;
}

// ---- Estimation and the automatic steps ----------------------------------------------------

// The screen and capture file are quiet while the cells of the search are computed.
class quiet_output {
  public:
    // Saves both switches and sets them only when asked; the destructor puts the saved values back
    // on every way out of the scope. Output that was already quiet therefore stays quiet
    // afterwards.
    explicit quiet_output(bool quiet)
        : screen_(Output.line.quiet_screen), capture_(Output.line.quiet_capture) {
        if (!quiet) return;
        Output.line.quiet_screen = true;
        Output.line.quiet_capture = true;
    }
    ~quiet_output() {
        Output.line.quiet_screen = screen_;
        Output.line.quiet_capture = capture_;
    }
    quiet_output(const quiet_output&) = delete;
    quiet_output& operator=(const quiet_output&) = delete;

  private:
    bool screen_;
    bool capture_;
};

marquardt_model InnovationModel(const nonlinear_settings& nonlinear) {
    marquardt_model model;
    model.residuals = [](equation_work_record& x) { ComputeResiduals(x); };
    // The settings are captured by value because the callback outlives this call, while the
    // parameter is only a reference.
    model.fold_rows = [nonlinear](equation_work_record& x, std::vector<double>& rows) {
        BuildJacobianRows(x, rows, false, nonlinear, SessionNotices());
    };
    return model;
}

// Start values first, then an iteration chosen by the terms: Marquardt when there are MA terms,
// the autoregressive iteration for AR terms alone, and none for a constant only, where the least
// squares start is the result. With estimate off it stops after the start values, quietly, which
// keeps a search over many orders cheap.
void EstimateModel(autobj_run& run, autobj_model& m, bool estimate) {
    // A break stops the search, even one that a model's own iteration honoured and cleared.
    if (BreakFlag.load() != 0 || BreaksDelivered() != CommandLoop.breaks_known) {
        ReportCommandError("ABORTED");
        m.good = false;
        return;
    }
    equation_work_record& r = *run.record;
    const std::int32_t tolerated = ToleratedMissing(m.fit);
    {
        const quiet_output quiet(!estimate);
        bool failed = false;
        // The last argument asks for Yule-Walker values in pure AR models too. In the order search
        // nothing follows these values, so AR terms starting at 0 would give each pure AR order
        // the residual sum of the constant alone, and the criterion could not tell them apart.
        ArmaStartValues(r, run.triangle, tolerated, failed, SessionNotices(), true);
        // The coefficients have just changed, so the residuals must be computed again before a
        // criterion is taken, also when the function returns early below.
        m.residuals_current = false;
        if (!estimate) {
            if (r.k > 0) m.correlogram_drawn = false;
            return;
        }
        if (failed) {
            OutputLine("    Failure in MA parameters");
            m.good = false;
            return;
        }
    }
    if (r.q > 0) {
        const marquardt_outcome search =
            MarquardtFit(r, InnovationModel(m.nonlinear), m.nonlinear, MarquardtLimit, tolerated,
                         run.triangle, SessionNotices());
        const bool limit_reached = search.limit_reached;
        const bool failed = search.failed;
        if (!Ok()) {
            m.good = false;
            return;
        }
        if (failed) {
            ReportMessage("DIVERGED");
            EndOutputLine();
        }
        // A fit stopped by the limit gives the series up, since its coefficients are not a
        // solution and the tests after it would judge the wrong values.
        if (limit_reached) {
            OutputLine("    Not converged, iteration limit is " + std::to_string(MarquardtLimit));
            m.good = false;
        }
        if (m.good) {
            // Brings the residuals and rss in line with the final coefficients, whatever trial
            // values the iteration used last.
            ComputeResiduals(r);
            m.residuals_current = true;
        }
    } else if (r.p > 0) {
        // Here the limit is FIT's LIMIT option, not the fixed one used above.
        const std::int32_t limit = m.fit.LIMIT;
        const cochrane_orcutt_outcome out = FitAutoregressiveErrors(
            r, run.triangle, 0.0, tolerated, m.fit, m.nonlinear, SessionNotices());
        if (!Ok()) {
            m.good = false;
            return;
        }
        if (out.limit_reached) {
            OutputLine("    Not converged, iteration limit is " + std::to_string(limit));
            m.good = false;
        } else if (out.missing_exceeded) {
            ReportMessage("DIVERGED");
            EndOutputLine();
        } else if (out.failure) {
            OutputLine("    Too many missing values");
            m.good = false;
        }
        if (m.good) {
            ComputeResiduals(r);
            m.residuals_current = true;
        }
    }
    if (r.k > 0) m.correlogram_drawn = false;
    if (m.good && Trace(m) && r.k > 0) {
        OutputLine("    Estimated coefficients:");
        for (std::int32_t i = 1; i <= r.k; ++i) {
            ReportMessage("INDENT");
            OutputInteger(i, 3);
            OutputString(". " + Exponent12(r.coefficients.v[static_cast<std::size_t>(i - 1)]));
            EndOutputLine();
        }
    }
}

// The transformed series over the AUTOBJ range, index 0 its first period.
std::vector<double> TransformedValues(const autobj_run& run) {
    std::vector<double> w(static_cast<std::size_t>(run.L - run.F + 1));
    for (std::int32_t t = run.F; t <= run.L; ++t)
        w[static_cast<std::size_t>(t - run.F)] = run.w->values()[t + run.w->offset - 1];
    return w;
}

enum class stationarity { stationary, differenced, stuck };

// Looks for a unit root from lag 1 upwards and removes the first one found by a difference of
// degree 1 at that lag. It then returns, because all lower lags have to be tested again on the new
// series. The caller repeats the pass until no root is found or no further difference is allowed.
stationarity StationarityPass(autobj_run& run, autobj_model& m) {
    TraceLine(m, "    Determining stationarity...");
    const std::vector<double> w = TransformedValues(run);
    const double c = CriticalValue(m.settings.CONLIM);
    const std::int32_t first = std::max(run.w->first_data, Settings.session.first_period);
    const std::int32_t to = std::min(run.w->last_data, Settings.session.last_period);
    const std::int32_t top = UnitRootLagTop(to - first + 1);
    for (std::int32_t i = 1; i <= top; ++i) {
        // The test at lag i needs w(t - i), so its range starts i periods into w unless the
        // session starts later. With w from period 2 and i = 12 it starts at 14. A lag that leaves
        // fewer than two periods is skipped.
        const std::int32_t from = std::max(run.w->first_data + i, Settings.session.first_period);
        if (from >= to) continue;
        if (!UnitRootAtLag(w, from - run.F, to - run.F, i, c).unit_root) continue;
        const std::size_t before = m.differences.size();
        AddDifference(m, 1, i);
        // After the tenth difference the same unit root would be found for ever.
        if (m.differences.size() == before) {
            TraceLine(m, "    Unit root at lag " + std::to_string(i) +
                             " but no further difference can be added");
            return stationarity::stuck;
        }
        TransformSeries(run, m);
        return stationarity::differenced;
    }
    TraceLine(m, "    Series is now stationary");
    return stationarity::stationary;
}

// The criterion of ARMA(p, q) fitted and judged over the search's span.
double AicOf(autobj_run& run, autobj_model& m, std::int32_t p, std::int32_t q,
             const arma_search_span& span) {
    TraceLine(m, "    Testing ARMA(" + std::to_string(p) + "," + std::to_string(q) + ")");
    m.ar.clear();
    m.ma.clear();
    for (std::int32_t i = 1; i <= p; ++i)
        m.ar.push_back({i, NA});
    for (std::int32_t i = 1; i <= q; ++i)
        m.ma.push_back({i, NA});
    SetCurrentModel(run, m, false);
    equation_work_record& r = *run.record;
    // Replaces the period that SetCurrentModel derived from the AR lags. All orders are judged
    // over the same periods, for otherwise the criteria of long and short lags would rest on
    // different data.
    r.first_period = span.first;
    r.last_period = span.last;
    EstimateModel(run, m, false);
    double value = NA;
    // With too many missing rows the cell stays NA, which the matrix shows as Error.
    if (r.missing <= ToleratedMissing(m.fit)) {
        EnsureResiduals(run, m);
        value = ArmaAic(p, q, r.rss, span.Periods());
    }
    TraceLine(
        m, "    AIC(" + std::to_string(p) + ",0," + std::to_string(q) + ") = " + Exponent12(value));
    return value;
}

void ShowAicMatrix(const aic_memo_type& memo) {
    EndOutputLine();
    OutputLine("    AIC matrix: ");
    for (std::size_t p = 0; p < memo.size(); ++p) {
        const auto& row = memo[p];
        // A value of -1 marks a cell the search did not compute. A row holding nothing else is not
        // printed.
        if (std::all_of(row.begin(), row.end(), [](double v) { return v == -1.0; })) continue;
        char head[16];
        std::snprintf(head, sizeof head, "%7d ", static_cast<int>(p));
        std::string line = head;
        for (std::size_t q = 0; q < row.size(); ++q) {
            // Five cells fit on a line. A row of seven puts columns 0 to 4 on the first line and 5
            // and 6 on the next, indented by 8 blanks to match the width of the row number.
            if (q > 0 && q % 5 == 0) {
                OutputLine(line);
                line = std::string(8, ' ');
            }
            const double v = row[q];
            line += v == -1.0 ? "     N/A    " : IsMissing(v) ? "    Error   " : Exponent12(v);
        }
        OutputLine(line);
    }
}

void DetermineBestArma(autobj_run& run, autobj_model& m) {
    TraceLine(m, "    Determining best ARMA process...");
    // The search compares models that all have a constant. If it is not needed,
    // CheckModelParameters drops it after the fit.
    if (!m.constant) {
        m.constant = true;
        SetCurrentModel(run, m, false);
    }
    aic_memo_type memo;
    ClearAicMemo(memo);
    arma_search_port port;
    port.criterion = [&](std::int32_t p, std::int32_t q, const arma_search_span& span) {
        return AicOf(run, m, p, q, span);
    };
    port.line = [&m](const std::string& line) { TraceLine(m, line); };
    // One span, fixed before the search starts, is handed to the search and from there to AicOf
    // for each cell.
    const arma_search_span span =
        ArmaSearchSpan(std::max(Settings.session.first_period, run.w->first_data),
                       std::min(Settings.session.last_period, run.w->last_data));
    const arma_order order = DetermineBestArmaOrder(port, span, memo);
    if (Trace(m)) {
        ShowAicMatrix(memo);
        EndOutputLine();
        OutputLine("    Order of ARMA process is (" + std::to_string(order.p) + "," +
                   std::to_string(order.q) + ")");
        EndOutputLine();
        EndOutputLine();
    }
    // The cells of the search left the terms of the last order tried in the model, so the chosen
    // order is written afresh. SetCurrentModel then restores the model period in place of the span
    // of the search.
    m.ar.clear();
    m.ma.clear();
    for (std::int32_t i = 1; i <= order.p; ++i)
        m.ar.push_back({i, NA});
    for (std::int32_t i = 1; i <= order.q; ++i)
        m.ma.push_back({i, NA});
    SetCurrentModel(run, m, true);
}

void IdentifyModel(autobj_run& run, autobj_model& m) {
    for (;;) {
        if (!m.transformed) TransformSeries(run, m);
        if (!m.good || !Ok()) return;
        EnsureResiduals(run, m);
        const stationarity result = StationarityPass(run, m);
        if (!m.good || !Ok()) return;
        // Leaves the loop both when the series passed and when no further difference is allowed;
        // the order search runs in either case.
        if (result != stationarity::differenced) break;
    }
    TraceLine(m, "    Current model is stationary.");
    if (Trace(m)) EndOutputLine();
    DetermineBestArma(run, m);
}

// True when nothing was dropped.
bool CheckModelParameters(autobj_run& run, autobj_model& m) {
    TraceLine(m, "    Checking current model parameters");
    EnsureResiduals(run, m);
    equation_work_record& r = *run.record;
    const std::int32_t n = r.k;
    BuildJacobianRows(r, run.triangle, false, m.nonlinear, SessionNotices());
    // Degrees of freedom: periods of the model less coefficients. With 100 periods and 3
    // coefficients d is 97. At 0 or below there is no residual variance to divide by, and the
    // terms are kept unchecked.
    const std::int32_t d = (r.last_period - r.first_period + 1) - n;
    double rss = NA;
    std::int32_t count = 0;
    GivensResidualSS(n, d, rss, run.triangle.data(), count);
    if (d <= 0) {
        OutputLine("Not enough degrees of freedom to check parameters");
        return true;
    }
    // The covariance is formed in place, so it works on a copy and leaves the folded triangle as
    // it was.
    std::vector<double> covariance = run.triangle;
    GivensCovariance(n, covariance.data(), rss / d);
    // The t-ratio without its sign: the coefficient's size over its standard error, the root of
    // the diagonal element. The place counts from 1, as the starts in the record do.
    const auto t_of = [&](std::int32_t place) {
        const double b = r.coefficients.v[static_cast<std::size_t>(place - 1)];
        const double variance = covariance[static_cast<std::size_t>(PackedIndex(place, place) - 1)];
        return std::fabs(b) / std::sqrt(variance);
    };
    const double c = CriticalValue(m.settings.CONLIM);
    // The constant is judged before the others and goes first, even when an AR or MA term has a
    // smaller ratio. One term at most is dropped per call, since the remaining ratios change with
    // the refit.
    if (m.constant) {
        const double t = t_of(r.constant_start);
        if (t < c) {
            m.constant = false;
            if (Trace(m)) {
                EndOutputLine();
                OutputLine("    Dropping constant term, t=" + Exponent12(t));
            }
            SetCurrentModel(run, m, true);
            return false;
        }
    }
    // The smallest t-ratio below c, AR terms first.
    bool found = false, in_ar = false;
    std::size_t at = 0;
    // Starting from the critical value makes one comparison do both jobs: below the limit, and the
    // smallest so far. With c = 2, AR ratios 1.5 and 0.8 and an MA ratio 1.1, the second AR term
    // goes. On a tie the AR term goes, and a NaN ratio never drops a term.
    double smallest = c;
    for (std::int32_t i = 0; i < r.p; ++i)
        if (const double t = t_of(r.ar_start + i); t < smallest) {
            found = true;
            in_ar = true;
            at = static_cast<std::size_t>(i);
            smallest = t;
        }
    for (std::int32_t i = 0; i < r.q; ++i)
        if (const double t = t_of(r.ma_start + i); t < smallest) {
            found = true;
            in_ar = false;
            at = static_cast<std::size_t>(i);
            smallest = t;
        }
    if (!found) return true;
    std::vector<arma_term>& terms = in_ar ? m.ar : m.ma;
    if (Trace(m)) {
        EndOutputLine();
        OutputLine(std::string(in_ar ? "    Dropping AR_" : "    Dropping MA_") +
                   std::to_string(terms[at].lag) + ", t=" + Exponent12(smallest));
    }
    terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(at));
    // The coefficients of the remaining terms return to their model values here, so the caller has
    // to estimate again before it checks again.
    SetCurrentModel(run, m, true);
    return false;
}

double CurrentAic(autobj_run& run, autobj_model& m) {
    EnsureResiduals(run, m);
    const equation_work_record& r = *run.record;
    return ArmaAic(r.p, r.q, r.rss, r.last_period - r.first_period + 1);
}

// The loaded variable itself, before any power or difference.
series_type* Variable(const autobj_model& m) {
    return m.variable != nullptr ? SeriesRecord(m.variable->pool_slot) : nullptr;
}

// The smallest present value of the variable over every period the model draws on: the model
// period and, before it, the AR presample and the lags the differences take.
double SmallestVariableValue(const autobj_run& run, const autobj_model& m) {
    series_type* y = Variable(m);
    const equation_work_record& r = *run.record;
    double smallest = NA;
    if (y == nullptr) return smallest;
    // Undoes both shifts of the model's start. A first period of 15 with an AR presample of 12 and
    // D = 2 reaches back to period 1, the first level that enters the model.
    const std::int32_t from = std::max(r.first_period - r.presample - m.D, m.loaded_first);
    const std::int32_t to = std::min(r.last_period, m.loaded_last);
    for (std::int32_t t = from; t <= to; ++t) {
        const double v = At(y, t);
        if (!IsMissing(v) && (IsMissing(smallest) || v < smallest)) smallest = v;
    }
    return smallest;
}

// Sum of ln y over the model period, y the variable itself. The criteria of different powers
// describe different series; adding -2 (lambda - 1) times this sum, the log Jacobian of the
// power transformation, puts each on the scale of y so that the grid compares likelihoods of
// the same data. A zero value (the grid then leaves out the log) has no logarithm and is left
// out of the sum, as are missing values.
double SumOfLogVariable(const autobj_run& run, const autobj_model& m) {
    series_type* y = Variable(m);
    const equation_work_record& r = *run.record;
    double sum = 0.0;
    if (y == nullptr) return sum;
    for (std::int32_t t = r.first_period; t <= r.last_period; ++t) {
        const double v = At(y, t);
        if (!IsMissing(v) && v > 0.0) sum += std::log(v);
    }
    return sum;
}

// The criterion of the current model on the scale of the variable. Powers outside the Box-Cox
// range leave the variable as it is, so they carry no Jacobian.
double BoxCoxAic(autobj_run& run, autobj_model& m, double log_sum) {
    const double aic = CurrentAic(run, m);
    if (IsMissing(aic)) return aic;
    const bool power = m.lambda >= 0.0 && m.lambda < TransformPowerLimit;
    // With a log (power 0) and a log sum of 50 the criterion rises by 100, and with power 1 it is
    // unchanged. Without this term a power that merely shrinks the values would look better
    // through its smaller residuals.
    return power ? aic - 2.0 * (m.lambda - 1.0) * log_sum : aic;
}

// Tries the powers from 0 to 1 in steps of BCSTEP with the terms and differences held fixed,
// refitting for each. The current power is the one to beat, and an equal criterion does not
// replace it. It expects a fitted model in the record, since the first criterion is taken from
// there.
void BoxCoxSearch(autobj_run& run, autobj_model& m) {
    const double step = m.settings.BCSTEP;
    if (!(step > 0.0)) return;
    const double smallest = SmallestVariableValue(run, m);
    double x = 0.0;
    // Negative values allow neither a log nor a fractional power. A zero rules out only the log,
    // so the grid then starts one step later.
    if (!IsMissing(smallest) && smallest < 0.0) {
        TraceLine(m, "    No Box-Cox search: negative series/transformed values.");
        return;
    }
    if (smallest == 0.0) {
        TraceLine(m, "    Box-Cox search: no log due to zero series/transformed value(s).");
        x = step;
    }
    TraceLine(m, "    Starting grid search for Box-Cox parameters");
    double best = m.lambda;
    // The model period does not move with the power: one sum serves the whole grid.
    const double log_sum = SumOfLogVariable(run, m);
    double best_aic = BoxCoxAic(run, m, log_sum);
    TraceLine(m, "    AIC(" + Fixed63(best) + " ) = " + Exponent12(best_aic));
    for (; x <= 1.0 && m.good && Ok(); x += step) {
        if (x == best) continue;
        // From here on the model carries the trial power. A trial that fails ends the search with
        // good off or a bad status, and the series is given up without a return to the best power.
        m.lambda = x;
        TransformSeries(run, m);
        if (m.good) EstimateModel(run, m, true);
        if (!m.good || !Ok()) break;
        const double aic = BoxCoxAic(run, m, log_sum);
        // A missing criterion never wins, and any present one beats a missing best.
        const bool better = !IsMissing(aic) && (IsMissing(best_aic) || aic < best_aic);
        TraceLine(m, std::string(better ? "  * AIC(" : "    AIC(") + Fixed63(x) +
                         " ) = " + Exponent12(aic));
        if (better) {
            best_aic = aic;
            best = x;
        }
    }
    if (!m.good || !Ok()) return;
    // The record holds the fit of the last power tried. If another one won, series and
    // coefficients are rebuilt for it, because the outputs read them from the record.
    if (best != m.lambda) {
        m.lambda = best;
        TransformSeries(run, m);
        if (m.good) EstimateModel(run, m, true);
        if (m.good) EnsureResiduals(run, m);
    }
    TraceLine(m, "    Completed Box-Cox search, best is " + (best == 0.0   ? std::string("LOG")
                                                             : best == 1.0 ? std::string("LINEAR")
                                                                           : Fixed63(best)));
}

// Fits, drops one weak term and fits again until a check drops nothing. It must end, since each
// repeat has removed the constant or one term and none is added here. The Box-Cox search comes
// last, when the terms are settled.
void EstimateAndCheck(autobj_run& run, autobj_model& m) {
    for (;;) {
        EstimateModel(run, m, true);
        if (!m.good || !Ok()) return;
        if (CheckModelParameters(run, m)) break;
        if (!m.good || !Ok()) return;
    }
    BoxCoxSearch(run, m);
}

// ---- Outputs ------------------------------------------------------------------------------

// The model's coefficients as the record holds them: constant, AR terms, MA terms.
void ModelTerms(const autobj_run& run, const autobj_model& m, double& constant,
                std::vector<lag_coefficient>& ar, std::vector<lag_coefficient>& ma) {
    const equation_work_record& r = *run.record;
    constant = m.constant ? r.coefficients.v[static_cast<std::size_t>(r.constant_start - 1)] : 0.0;
    ar.clear();
    ma.clear();
    for (std::int32_t i = 0; i < r.p; ++i)
        ar.push_back({r.ar_lags[static_cast<std::size_t>(i)],
                      r.coefficients.v[static_cast<std::size_t>(r.ar_start - 1 + i)]});
    for (std::int32_t i = 0; i < r.q; ++i)
        ma.push_back({r.ma_lags[static_cast<std::size_t>(i)],
                      r.coefficients.v[static_cast<std::size_t>(r.ma_start - 1 + i)]});
}

// Evaluates compiled code at period t with value standing for "??"; NA when it fails.
double EvaluateWith(expr_node_type* code, double value, std::int32_t t) {
    if (code == nullptr || IsMissing(value)) return NA;
    std::int32_t missing = 0;
    // The value goes in as the operand and comes back as the result, so the check after the call
    // looks at the result. An infinite or undefined result counts as missing too.
    EvaluateAtPeriod(code, value, t, missing);
    return missing != 0 || IsMissing(value) || !std::isfinite(value) ? NA : value;
}

// The variable's pool values after the last in-sample period are overwritten by its level
// forecasts while the outputs are formed, and put back afterwards.
class forecast_levels {
  public:
    forecast_levels(series_type* variable, std::int32_t r, std::int32_t L)
        : variable_(variable), r_(r) {
        // The values are saved in period order from r + 1, which the destructor uses to put them
        // back. With no variable or no period after r nothing is saved and nothing is restored.
        for (std::int32_t t = r + 1; t <= L && variable_ != nullptr; ++t)
            saved_.push_back(At(variable_, t));
    }
    ~forecast_levels() {
        for (std::size_t i = 0; i < saved_.size(); ++i)
            At(variable_, r_ + 1 + static_cast<std::int32_t>(i)) = saved_[i];
    }
    forecast_levels(const forecast_levels&) = delete;
    forecast_levels& operator=(const forecast_levels&) = delete;

  private:
    series_type* variable_;
    std::int32_t r_;
    std::vector<double> saved_;
};

// Stores first..last of a pool series as name.version: a copy holding exactly those periods,
// since the store writes every period its pool series holds.
void StoreRange(const Name16& name, const char* version, const series_type* source,
                std::int32_t first, std::int32_t last, bool trace) {
    int slot = 0;
    series_type* copy = RangeSeries(first, last, NA, &slot);
    if (copy == nullptr || !Ok()) return;
    // The copy has its own offset, so both sides are addressed by period and not by index.
    for (std::int32_t t = first; t <= last; ++t)
        At(copy, t) = source->values()[t + source->offset - 1];
    StoreSeriesAs(name, MakeName16(version), slot, trace, last, first);
}

void StoreForecastBands(autobj_run& run, const autobj_model& m, std::int32_t first, std::int32_t r,
                        expr_node_type* level_forward, expr_node_type* level_inverse) {
    const autobj_settings& o = m.settings;
    const equation_work_record& rec = *run.record;
    double constant = 0.0;
    std::vector<lag_coefficient> ar, ma;
    ModelTerms(run, m, constant, ar, ma);
    const std::int32_t N = r - first + 1;
    const std::int32_t k = (m.constant ? 1 : 0) + rec.p + rec.q;
    // The residual variance allows for the estimated coefficients. With no degrees of freedom left
    // it is NA rather than a division by 0 or a negative number.
    const double s2 = N - k > 0 ? NaDivide(rec.rss, static_cast<double>(N - k)) : NA;
    const double z = CriticalValue(o.CONLIM);
    const std::int32_t horizon = run.L - r;
    // The weights of the level's forecast errors carry the differencing polynomial.
    const std::vector<double> psi = PsiWeights(ar, ma, horizon, &m.a);
    const std::vector<double> half = BandHalfWidths(s2, z, psi, horizon);
    const bool transformed = IsTransformed(m);
    for (std::int32_t t = first; t <= run.L; ++t) {
        // Inside the sample the half width is 0, so both bounds equal the fitted value there.
        // Beyond it, half starts with the first step ahead: with r = 100, period 103 reads
        // half[2].
        const double H = t <= r ? 0.0 : half[static_cast<std::size_t>(t - r - 1)];
        if (!transformed) {
            At(run.lower, t) = NaSubtract(At(run.predicted, t), H);
            At(run.upper, t) = NaAdd(At(run.predicted, t), H);
        } else if (t <= r) {
            At(run.lower, t) = At(run.normalized, t);
            At(run.upper, t) = At(run.normalized, t);
        } else {
            // The level forecast on the log or Box-Cox scale, widened there, brought back.
            const double centre = EvaluateWith(level_forward, At(run.normalized, t), t);
            At(run.lower, t) = EvaluateWith(level_inverse, NaSubtract(centre, H), t);
            At(run.upper, t) = EvaluateWith(level_inverse, NaAdd(centre, H), t);
        }
    }
    StoreRange(m.output_name, "UPPER", run.upper, first, run.L, m.settings.TRACE);
    if (Ok()) StoreRange(m.output_name, "LOWER", run.lower, first, run.L, m.settings.TRACE);
}

void StoreForecasts(autobj_run& run, autobj_model& m) {
    const autobj_settings& o = m.settings;
    const std::int32_t first = std::max(run.F, Settings.session.first_period);
    // The last period of the sample, at most L. Residuals are stored up to here, while predictions
    // and bands run on to L.
    const std::int32_t r = std::min(run.L, Settings.session.last_period);
    EnsureResiduals(run, m);
    if (o.SERIES) StoreRange(m.output_name, "RESIDUAL", run.e, first, r, m.settings.TRACE);
    if (!Ok()) return;
    double constant = 0.0;
    std::vector<lag_coefficient> ar, ma;
    ModelTerms(run, m, constant, ar, ma);
    const std::int32_t total = run.L - run.F + 1;
    // Plain arrays with index 0 at period F, the form ArmaPredictions takes. With F = 1, r = 100
    // and L = 112 it gets 100 sample periods out of 112.
    std::vector<double> w(static_cast<std::size_t>(total)), e(static_cast<std::size_t>(total));
    for (std::int32_t t = run.F; t <= run.L; ++t) {
        w[static_cast<std::size_t>(t - run.F)] = At(run.w, t);
        e[static_cast<std::size_t>(t - run.F)] = At(run.e, t);
    }
    const std::vector<double> predicted =
        ArmaPredictions(w, e, r - run.F + 1, total, constant, ar, ma);
    FillSeries(run.predicted, NA);
    for (std::int32_t t = first; t <= run.L; ++t)
        At(run.predicted, t) = predicted[static_cast<std::size_t>(t - run.F)];
    if (o.SERIES)
        StoreRange(m.output_name, "PREDICT", run.predicted, first, run.L, m.settings.TRACE);
    if (!Ok()) return;

    series_type* variable = SeriesRecord(m.variable->pool_slot);
    // Must exist before the loop below writes into the variable, and lives until this function
    // returns, so the bands still see the forecast levels and later outputs see the original
    // values.
    const forecast_levels restore(variable, r, run.L);
    expr_node_type* level_forward = nullptr;
    expr_node_type* level_inverse = nullptr;
    if (IsTransformed(m)) {
        // Three texts are needed: from the prediction of w back to the level, from the level to
        // the log or power scale without differences, and back from there. The first serves the
        // forecasts, the other two the bands.
        expr_node_type* inverse = CompileText(m, TransformText(m, true, true));
        level_forward = CompileText(m, TransformText(m, false, false));
        level_inverse = CompileText(m, TransformText(m, false, true));
        if (!Ok()) return;
        if (variable != nullptr) variable->last_data = std::max(variable->last_data, run.L);
        FillSeries(run.normalized, NA);
        // The periods must go upwards. Undoing a difference reads earlier levels, and past the
        // sample those are the ones this loop has just written: with a first difference, period r
        // + 2 builds on the level forecast for r + 1.
        for (std::int32_t t = first; t <= run.L; ++t) {
            const double level = EvaluateWith(inverse, At(run.predicted, t), t);
            At(run.normalized, t) = level;
            // Beyond the sample the lagged levels are the earlier level forecasts.
            if (t > r && variable != nullptr) At(variable, t) = level;
        }
        if (o.SERIES)
            StoreRange(m.output_name, "NORMALIZE", run.normalized, first, run.L, m.settings.TRACE);
        if (!Ok()) return;
    }
    if (o.CONF) StoreForecastBands(run, m, first, r, level_forward, level_inverse);
}

void StoreAutobjEquation(autobj_run& run, autobj_model& m) {
    const autobj_settings& o = m.settings;
    target_node* target = nullptr;
    AddTarget(BlankName16, m.output_name, o.VERSION, target, false, false, ObjectTypeEquation);
    if (!Ok() || target == nullptr) return;
    LocateTarget(*target);
    if (!Ok()) return;
    EnsureResiduals(run, m);
    equation_work_record& r = *run.record;
    equation_settings_block settings;
    settings.marker = 1;
    settings.limit = static_cast<std::int16_t>(MarquardtLimit);
    settings.delrho = m.fit.DELRHO;
    settings.backtrak = static_cast<std::int16_t>(m.fit.BACKTRAK);
    settings.arima = 1;
    settings.difference_count = static_cast<std::int16_t>(m.differences.size());
    for (std::size_t i = 0; i < m.differences.size() && i < DifferenceLimit; ++i)
        settings.differences[i] = {static_cast<std::uint8_t>(m.differences[i].first),
                                   static_cast<std::uint8_t>(m.differences[i].second)};
    settings.lambda = m.lambda;

    // The triangle may hold rows from an earlier step, so it is folded again from the final
    // coefficients before the statistics and t-ratios are taken from it.
    BuildJacobianRows(r, run.triangle, false, m.nonlinear, SessionNotices());
    fit_accumulator_type sums;
    fit_statistics_outcome outcome;
    // Keeps at least one element, so the pointer handed to FitStatistics is valid for a model
    // without coefficients as well.
    run.t_values.assign(static_cast<std::size_t>(std::max(r.k, 1)), NA);
    FitStatistics(r,
                  {.triangle = run.triangle.data(),
                   .constant = m.constant,
                   .t_statistics = run.t_values.data(),
                   .method = FitMethod::AutomaticArima},
                  sums, outcome);
    const fit_summary_type& summary = outcome.summary;
    settings.durbin_h = outcome.durbin_h;
    const fit_statistics_type statistics = StatisticsBlock(summary, 0, r.missing);

    // The equation has one term, its left side: the transformation text when there is a difference
    // or a power, else the series name. The lags and the constant are passed on separately.
    std::vector<equation_term_type> terms(1);
    equation_term_type& lhs = terms[0];
    SetLag(lhs.lags, 0, true);
    if (IsTransformed(m)) {
        lhs.plain_name = 0;
        lhs.text = m.forward_text;
    } else {
        lhs.plain_name = 1;
        lhs.name = m.series_name;
    }
    const std::string normalization = IsTransformed(m) ? TransformText(m, true, true) : "";
    std::vector<double> coefficients(static_cast<std::size_t>(r.k));
    for (std::int32_t i = 0; i < r.k; ++i)
        coefficients[static_cast<std::size_t>(i)] = r.coefficients.v[static_cast<std::size_t>(i)];
    std::vector<double> t_values(run.t_values.begin(), run.t_values.begin() + r.k);
    std::vector<std::string> texts(8);
    texts[7] = NameText(m.series_name);

    estimated_equation_type out;
    out.terms = terms;
    out.first_term = 0;
    out.constant = m.constant;
    out.normalization = normalization;
    out.normalized = IsTransformed(m);
    out.dependent = m.series_name;
    out.t_values = t_values;
    out.coefficients = coefficients;
    out.settings_wanted = true;
    // A pointer to a local, as is the one to the statistics; both must stay alive until
    // WriteEquationRecord below has run.
    out.settings = &settings;
    out.texts = texts;
    out.statistics = &statistics;
    out.fit_code = FitMethod::AutomaticArima;
    out.ar_lags = r.ar_lags;
    out.ma_lags = r.ma_lags;
    WriteEquationRecord(*target, out, o.TRACE);
}

void ShowResidualCorrelogram(autobj_run& run, autobj_model& m) {
    if (!m.transformed) TransformSeries(run, m);
    if (m.good && !m.residuals_current) {
        // New residuals make an earlier plot outdated. If one has already been drawn for the
        // present fit, nothing is drawn again.
        EnsureResiduals(run, m);
        m.correlogram_drawn = false;
    }
    if (run.correlogram.empty()) run.correlogram.assign(74, 0.0);
    if (!m.good || m.correlogram_drawn) return;
    const equation_work_record& r = *run.record;
    DrawCorrelogram(*run.e, CorrelogramLags, r.first_period, run.correlogram.data(), true, true,
                    false, r.last_period);
    m.correlogram_drawn = true;
}

void StoreAutobjOutputs(autobj_run& run, autobj_model& m) {
    const autobj_settings& o = m.settings;
    if (o.EQUATION) StoreAutobjEquation(run, m);
    if (Ok() && (o.SERIES || o.CONF)) StoreForecasts(run, m);
    if (Ok() && o.CORPLOT) ShowResidualCorrelogram(run, m);
}

// ---- The command ----------------------------------------------------------------------------

void SetOutputName(autobj_model& m) {
    const autobj_settings& o = m.settings;
    std::string name = NameText(m.series_name).substr(0, 15);
    if (!IsBlankName(o.PREFIX) && NameText(o.PREFIX) != "NULL") {
        std::string prefix = NameText(o.PREFIX);
        if (prefix.size() + name.size() > 15) {
            // The series name is kept whole and the prefix gives way. With prefix FORECAST_ and
            // series UNEMPLOYED, 9 + 10 letters exceed 15, so the prefix is cut to 5 and the
            // result is FORECUNEMPLOYED.
            prefix.resize(15 - name.size());
            name = prefix + name;
            OutputLine("    warning: output name truncated to " + name);
        } else {
            name = prefix + name;
            TraceLine(m, "    output name is " + name);
        }
    }
    m.output_name = MakeName16(name);
}

void ProcessSeries(autobj_run& run, const autobj_model& model, target_node& entry) {
    const autobj_settings& o = model.settings;
    if (Trace(model)) {
        OutputString("    Processing ");
        OutputTargetEntry(entry);
        EndOutputLine();
    }
    // A fresh copy of the template, so that differences, dropped terms and the power found for one
    // series do not carry over to the next.
    autobj_model m = model;
    m.entry = &entry;
    m.series_name = TargetKeyName(entry.key);
    if (entry.version != nullptr) m.series_version = TargetKeyName(entry.version->key);
    SetOutputName(m);
    // The working series still hold the previous series' values. The constant's series is left out
    // of the list because it must keep its ones.
    for (series_type* s : {run.w, run.e, run.predicted, run.normalized, run.upper, run.lower,
                           run.regression_residuals, run.backward})
        FillSeries(s, NA);
    LoadModelSeries(run, m);
    if (m.good && Ok()) TransformSeries(run, m);
    // Identification runs only when the command gave no difference, AR or MA term. A constant or a
    // power alone does not prevent it. With AUTO off there is no estimation either, and the
    // outputs use the coefficient values from the command.
    if (m.good && Ok() && m.differences.empty() && m.ar.empty() && m.ma.empty() && o.AUTO)
        IdentifyModel(run, m);
    if (m.good && Ok() && o.AUTO) EstimateAndCheck(run, m);
    // A bad status returns at once, and the loop over the series then stops. A series that was
    // merely given up continues below to its closing line and leaves the loop running.
    if (!Ok()) return;
    if (m.good) {
        if (Trace(m)) {
            EndOutputLine();
            OutputString("    Model determination completed for ");
            OutputTargetEntry(entry);
            EndOutputLine();
        }
        StoreAutobjOutputs(run, m);
    } else if (Trace(m)) {
        OutputString("    Analysis terminated for ");
        OutputTargetEntry(entry);
        EndOutputLine();
    }
}

// The seven pool series of the range, the constant filled with 1, and the work record.
bool PrepareRun(autobj_run& run, const autobj_settings& o, const fit_settings& fit) {
    const std::int32_t session_first = Settings.session.first_period;
    // Leaves up to 99 periods before the sample for lags and differences, but never starts before
    // period 1: a session from 150 gives F = 51, one from 40 gives F = 1.
    run.F = session_first < 100 ? 1 : session_first - 99;
    run.L = Settings.session.last_period + o.NFORE;
    // The cap shortens the forecasts first. With F = 1, a session ending at 7999 and NFORE = 24, L
    // falls from 8023 to 8000 and one forecast period remains.
    if (run.L - run.F + 1 > AutobjPeriodLimit) run.L = run.F + AutobjPeriodLimit - 1;
    run.w = RangeSeries(run.F, run.L, NA);
    run.e = RangeSeries(run.F, run.L, NA);
    run.one = RangeSeries(run.F, run.L, 1.0);
    run.predicted = RangeSeries(run.F, run.L, NA);
    run.normalized = RangeSeries(run.F, run.L, NA);
    run.upper = RangeSeries(run.F, run.L, NA);
    run.lower = RangeSeries(run.F, run.L, NA);
    run.regression_residuals = RangeSeries(run.F, run.L, NA);
    run.backward = RangeSeries(run.F, run.L, NA);
    if (!Ok()) return false;
    for (series_type* s : {run.w, run.e, run.one, run.predicted, run.normalized, run.upper,
                           run.lower, run.regression_residuals, run.backward})
        if (s == nullptr) return false;
    run.record = NewEquationRecord(false);
    if (!run.record) {
        ReportCommandError("ABJMEM");
        return false;
    }
    equation_work_record& r = *run.record;
    r.residuals = run.e;
    // The record addresses its series through separate offsets, so each has to be set along with
    // its pointer. The dependent series and the regressors get theirs in SetCurrentModel.
    r.residual_offset = run.e->offset;
    r.regression_residuals = run.regression_residuals;
    r.regression_residual_offset = run.regression_residuals->offset;
    r.backward = run.backward;
    r.backward_offset = run.backward->offset;
    r.weighted = 0;
    r.retain = 0;
    r.backtrak = fit.BACKTRAK;
    return true;
}

// The series targets in the order the command listed them.
std::vector<target_node*> ListedSeries() {
    std::vector<target_node*> series = TargetsInOrder(ObjectTypeSeries, true, true);
    // Sorting by sequence restores the order of the command, and the stable sort keeps targets of
    // equal sequence in the order they were delivered.
    std::stable_sort(series.begin(), series.end(), [](const target_node* a, const target_node* b) {
        return a->sequence < b->sequence;
    });
    return series;
}

}  // namespace

void RunAutobj() {
    // Options given on this command hold for this run only: the earlier values come back on every
    // return below. The model takes its own copy after parsing, and the later steps read that.
    const scoped_restore<autobj_options_type> saved(AutobjOptions);
    ParseCommandOptions();
    if (!Ok()) return;
    autobj_model model;
    model.settings = AutobjOptions;
    model.fit = FitUnit.fit;
    model.nonlinear = FitUnit.nonlinear;
    int walked = 0;
    WalkObjectsOfType(MakeKey8("ENTERSER"), MakeKey8("MORESER"), ObjectTypeSeries, false, walked,
                      false);
    if (!Ok()) return;
    ReadAutobjEntries(model);
    if (!Ok()) return;
    ExpectEndOfCommand();
    SetWildcardMode(false);
    if (!Ok()) return;
    const std::vector<target_node*> series = ListedSeries();
    ReportInitialModel(model, static_cast<std::int32_t>(series.size()));
    // Created once, after the command has been read without error, and used for all series.
    // ProcessSeries clears what it needs, so the pool series are not reserved anew for each one.
    autobj_run run;
    if (!PrepareRun(run, model.settings, model.fit)) return;
    for (target_node* entry : series) {
        if (!Ok()) break;
        ProcessSeries(run, model, *entry);
    }
}

}  // namespace quorin
