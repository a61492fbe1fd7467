// PREDICT and CHECK. An equation is read through the one record reader, its terms are
// loaded (and its expression terms evaluated) by the same routines FIT uses, so that the
// fitted value is the one the fit computed; the AR and MA correction is the conditional
// recursion, errors starting at 0.
#include "datacmd/predict_command.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string>

#include "banks/bank_format.h"
#include "banks/equation_bodies.h"
#include "banks/name_patterns.h"
#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "estim/equation_record.h"
#include "estim/equation_terms.h"
#include "estim/equation_workspace.h"
#include "estim/estimation_results.h"
#include "estim/fit_data.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Computes fitted or forecast values of stored equations and either stores them as series or
// describes and stores their residuals. RunPredictions selects the equations and hands each to
// PredictEquation, which drives the steps of equation_prediction in a fixed order, each relying on
// fields set by the one before. The result is a predict_path_input, from which PredictPath works
// out the path without touching the banks. Two pieces of shared state need care: CommandStatus is
// set back to 1 after a failed equation so that the next is tried, and the session's first period
// is lowered for a while when a backcast is needed.
predict_options_type PredictOptions;
check_options_type CheckOptions;

void DefinePredictOptions(settings_request_type& request) {
    predict_options_type& o = PredictOptions;
    SettingBool(request, MakeKey8("CORRECT"), o.CORRECT, true);
    SettingBool(request, MakeKey8("STATIC"), o.STATIC, false);
    SettingName16(request, MakeKey8("VERSION"), o.VERSION, MakeName16("FORECAST"));
    SettingInteger(request, MakeKey8("BACKCAST"), o.BACKCAST, 10, 0, 1000);
}

// MAX and MEAN start at 0, which any residuals reach, so CHECK reports every equation it can
// compute unless a threshold is given.
void DefineCheckOptions(settings_request_type& request) {
    check_options_type& o = CheckOptions;
    SettingReal(request, MakeKey8("MAX"), o.MAX, 0.0, 0.0, 1e38);
    SettingReal(request, MakeKey8("MEAN"), o.MEAN, 0.0, 0.0, 1e38);
    SettingBool(request, MakeKey8("SAVE"), o.SAVE, true);
    SettingName16(request, MakeKey8("VERSION"), o.VERSION, MakeName16("CHECK"));
    SettingBool(request, MakeKey8("CORRECT"), o.CORRECT, false);
}

namespace {

// NA is a large number used as the missing mark, so a value of that size or beyond, of either
// sign, counts as missing, as do infinities and NaN.
bool Present(double v) {
    return std::isfinite(v) && std::fabs(v) < NA;
}

double ActualAt(const std::vector<double>& actual, std::int32_t t) {
    return t >= 0 && static_cast<std::size_t>(t) < actual.size()
               ? actual[static_cast<std::size_t>(t)]
               : NA;
}

}  // namespace

// Works on offsets 0..n-1 into the work range, with n taken from the exogenous part; each
// coefficient vector must run parallel to its lags. Periods before in.first are only read as
// lagged values, and their outputs stay NA.
predict_path_result PredictPath(const predict_path_input& in) {
    assert(in.dependent_coefficients.size() == in.dependent_lags.size());
    assert(in.ar_coefficients.size() == in.ar_lags.size());
    assert(in.ma_coefficients.size() == in.ma_lags.size());
    const auto n = static_cast<std::int32_t>(in.exogenous.size());
    predict_path_result out;
    out.prediction.assign(static_cast<std::size_t>(n), NA);
    out.residual.assign(static_cast<std::size_t>(n), NA);
    // A working copy, because dynamic periods overwrite it with predictions. A shorter dependent
    // vector is filled up with NA.
    std::vector<double> y = in.dependent;
    y.resize(static_cast<std::size_t>(n), NA);
    const auto at = [n](std::int32_t t) { return t >= 0 && t < n; };
    // One missing lag makes the whole fitted value missing. With an exogenous part of 2 and a
    // coefficient of 0.5 on lag 1, a previous value of 10 gives 2 + 0.5 * 10 = 7.
    const auto fitted = [&](std::int32_t t) {
        if (!at(t)) return NA;
        double sum = in.exogenous[static_cast<std::size_t>(t)];
        if (!Present(sum)) return NA;
        for (std::size_t k = 0; k < in.dependent_lags.size(); ++k) {
            const std::int32_t s = t - in.dependent_lags[k];
            if (!at(s) || !Present(y[static_cast<std::size_t>(s)])) return NA;
            sum += in.dependent_coefficients[k] * y[static_cast<std::size_t>(s)];
        }
        return sum;
    };
    // The structural error at s as the work series hold it now; 0 where it cannot be had.
    const auto error = [&](std::int32_t s) {
        if (!at(s)) return 0.0;
        // Computed afresh on each call, since y changes as the path advances. After a dynamic
        // period y holds f plus the correction, so its error is that correction: an error of 4
        // with an AR coefficient of 0.5 corrects the next dynamic periods by 2, then 1.
        const double f = fitted(s);
        const double v = y[static_cast<std::size_t>(s)];
        return Present(f) && Present(v) ? v - f : 0.0;
    };
    const bool arma = !in.ar_lags.empty() || !in.ma_lags.empty();
    // Innovations by period. Those before in.first are never computed and stay 0, which is how the
    // MA recursion starts.
    std::vector<double> e(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t t = std::max(in.first, 0); t < n; ++t) {
        // Periods from in.first up to in.start are static even in a dynamic run; they are the
        // backcast that fills e before the forecast begins.
        const bool dynamic = in.dynamic && t >= in.start;
        const double f = fitted(t);
        const double actual = y[static_cast<std::size_t>(t)];
        const double u = Present(f) && Present(actual) ? actual - f : NA;
        double prediction = f;
        double innovation = 0.0;
        if (arma) {
            double correction = 0.0;
            for (std::size_t i = 0; i < in.ar_lags.size(); ++i)
                correction += in.ar_coefficients[i] * error(t - in.ar_lags[i]);
            for (std::size_t j = 0; j < in.ma_lags.size(); ++j) {
                const std::int32_t s = t - in.ma_lags[j];
                correction +=
                    in.ma_coefficients[j] * (at(s) ? e[static_cast<std::size_t>(s)] : 0.0);
            }
            // A dynamic period, or one without an actual, keeps an innovation of 0. Otherwise,
            // with u = 3 and a correction of 1, the innovation is 2.
            if (!dynamic && Present(u)) innovation = u - correction;
            e[static_cast<std::size_t>(t)] = innovation;
            prediction = Present(f) ? f + correction : NA;
        }
        double output = prediction;
        if (in.normalize) {
            // The output is on the scale of the variable while prediction stays on that of the
            // dependent expression. Both are kept, because the lagged terms need the latter.
            output = in.normalize(t, prediction, dynamic);
            if (!Present(output)) output = NA;
        }
        const double observed = in.normalize ? ActualAt(in.actual, t) : actual;
        out.prediction[static_cast<std::size_t>(t)] = output;
        // Dynamic periods and those lacking an actual or an output keep a missing residual and are
        // not counted. The count can therefore be 0, and callers must rule that out before
        // dividing by it.
        if (!dynamic && Present(observed) && Present(output)) {
            out.residual[static_cast<std::size_t>(t)] = observed - output;
            ++out.count;
            const double square = in.ma_lags.empty() ? u : innovation;
            out.innovation_squares += square * square;
        }
        // Later lags and errors now read the prediction in place of the actual. A missing
        // prediction is written too, so the periods that lag onto it become missing as well.
        if (dynamic) y[static_cast<std::size_t>(t)] = prediction;
    }
    return out;
}

namespace {

// The lags come out in ascending order, so back() is the highest, and a lag's position is also its
// place among the coefficients. Callers pass 1 to leave out lag 0.
std::vector<std::int32_t> SetLags(const lag_set_type& set, std::int32_t from) {
    std::vector<std::int32_t> lags;
    for (std::int32_t j = from; j <= OptionLagTop; ++j)
        if (LagIsSet(set, j)) lags.push_back(j);
    return lags;
}

// A per-equation message, the equation named after it; the command goes on.
void Skip(const char* key, const target_node& equation) {
    CommandStatus = 1;
    ReportMessage(key);
    OutputTargetEntry(equation);
    EndOutputLine();
}

// The prediction or residual series under name and version in the primary bank, a copy in
// another bank left as it is, with the equation's label.
void StoreOutput(const Name16& name, const Name16& version, int slot, std::int32_t first,
                 std::int32_t last, const std::string& label) {
    StoreSeriesAs(name, version, slot, false, last, first, std::string_view(label));
}

// The width is a minimum, so large values simply print wider. The largest double needs 309 digits,
// and with a sign, a point and 15 places it still fits the buffer.
std::string Fixed(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%*.*f",
                  static_cast<int>(std::clamp(Output.settings.WIDTH, 1, 60)),
                  static_cast<int>(std::clamp(Output.settings.PLACES, 0, 15)), value);
    return buffer;
}

}  // namespace

// Missing residuals are passed over. The positions of the extremes are indexes into the vector, to
// which the caller adds its first period, and a tie keeps the earlier one. With nothing present
// the result is returned at count 0, so the count must be tested before the other fields are used.
residual_statistics DescribeResiduals(const std::vector<double>& residuals) {
    residual_statistics s;
    double sum = 0.0;
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        const double r = residuals[i];
        if (!Present(r)) continue;
        if (s.count == 0 || r > s.maximum) {
            s.maximum = r;
            s.maximum_at = static_cast<std::int32_t>(i);
        }
        if (s.count == 0 || r < s.minimum) {
            s.minimum = r;
            s.minimum_at = static_cast<std::int32_t>(i);
        }
        sum += r;
        ++s.count;
    }
    if (s.count == 0) return s;
    s.mean = sum / s.count;
    // Two passes: the squares are taken about the mean, so residuals far from 0 compared
    // with their spread keep their digits.
    double squares = 0.0;
    for (const double r : residuals)
        if (Present(r)) squares += (r - s.mean) * (r - s.mean);
    // The divisor is count - 1, and a single residual gives 0 instead of a division by zero.
    // Residuals 1, 2 and 3 have mean 2 and squares 2, hence a deviation of 1.
    s.deviation = s.count > 1 && squares > 0.0 ? std::sqrt(squares / (s.count - 1)) : 0.0;
    return s;
}

namespace {

// Returns true for an equation below the thresholds too: it was checked, there was just nothing to
// report or save.
bool CheckResiduals(const predict_path_result& path, std::int32_t lo, const std::string& label,
                    const Name16& dependent, const target_node& target) {
    const residual_statistics s = DescribeResiduals(path.residual);
    if (s.count == 0) {
        Skip("ALLMISS", target);
        return false;
    }
    const check_options_type& o = CheckOptions;
    // Both thresholds must be reached, the second by either extreme. With MEAN 0.5 and MAX 2, a
    // mean of 0.6 and extremes of 1.5 and -2.5 are reported, because 2.5 reaches MAX.
    const bool reported = std::fabs(s.mean) >= o.MEAN &&
                          (std::fabs(s.maximum) >= o.MAX || std::fabs(s.minimum) >= o.MAX);
    if (!reported) return true;
    std::int32_t first = -1;
    std::int32_t last = -1;
    for (std::size_t i = 0; i < path.residual.size(); ++i) {
        if (!Present(path.residual[i])) continue;
        if (first < 0) first = static_cast<std::int32_t>(i);
        last = static_cast<std::int32_t>(i);
    }
    if (!Output.settings.MUTE) {
        EndOutputLine();
        OutputLine(NameFieldText(dependent));
        if (!label.empty()) OutputLine("    " + label);
        // The count is above 0 here, since a present residual is counted when it is set and the
        // case of none has returned above.
        const double variance = path.innovation_squares / path.count;
        OutputLine(" Mean               " + Fixed(s.mean));
        OutputLine(" Standard deviation " + Fixed(s.deviation));
        OutputLine(" Residual variance  " + Fixed(variance) + ", " + std::to_string(path.count));
        OutputString(" Maximum            " + Fixed(s.maximum) + " in ");
        OutputPeriod(lo + s.maximum_at, true);
        EndOutputLine();
        OutputString(" Minimum            " + Fixed(s.minimum) + " in ");
        OutputPeriod(lo + s.minimum_at, true);
        EndOutputLine();
        // The third argument is the number of gaps inside the range: present residuals from 3 to
        // 10, six in all, leave 8 - 6 = 2.
        ReportSample(lo + first, lo + last, (last - first + 1) - s.count, false);
    }
    if (!o.SAVE) return true;
    int slot = 0;
    series_type* series = RangeSeries(lo + first, lo + last, NA, &slot);
    if (series == nullptr) return false;
    // Gaps inside the range are copied as NA. A period plus the series offset is a position
    // counted from 1, hence the - 1.
    for (std::int32_t i = first; i <= last; ++i)
        series->values()[lo + i + series->offset - 1] = path.residual[static_cast<std::size_t>(i)];
    StoreOutput(dependent, o.VERSION, slot, lo + first, lo + last, label);
    return CommandStatus == 1;
}

}  // namespace

namespace {

// One equation's prediction, step by step; each step that returns false has skipped the
// equation with its message.
struct equation_prediction {
    target_node& target;
    bool check;
    bool correct;
    bool dynamic;
    std::string label;
    equation_workspace_type w;
    bool expression = false;
    expr_node_type* normalization = nullptr;
    target_node* output_variable = nullptr;
    std::vector<std::int32_t> ar;
    std::vector<std::int32_t> ma;
    std::int32_t m = 0;  // the error memory: the highest corrected lag
    std::int32_t start = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    fit_data_type data;
    std::vector<std::int32_t> dependent_lags;
    std::int32_t lo = 0;  // the work range lo..last reaches back over the presample
    std::int32_t n = 0;
    predict_path_input in;

    // CHECK is static throughout, so its lagged dependent values are actuals and every period with
    // data can give a residual. It also follows its own CORRECT option, not that of PREDICT.
    equation_prediction(target_node& equation, bool checking)
        : target(equation),
          check(checking),
          correct(checking ? CheckOptions.CORRECT : PredictOptions.CORRECT),
          dynamic(!checking && !PredictOptions.STATIC) {}

    // Counts from the first parameter after matrix_parameters: lagged dependents, then the other
    // columns, then AR, then MA. An index out of range yields NA, which makes the prediction
    // missing instead of reading past the array.
    double Coefficient(std::int32_t i) const {
        const std::int32_t at = w.matrix_parameters + i;
        return at >= 0 && at < CoefficientLimit ? w.coefficients[static_cast<std::size_t>(at)] : NA;
    }

    // The body is read only after a good head, which it needs. An equation without seasonal terms
    // may be used at another frequency; a seasonal one is tied to its own.
    bool ReadEquation() {
        std::int32_t date = 0;
        OpenObjectWithLabel(target, label, date);
        equation_head_type head;
        ReadEquationHead(true, head);
        equation_body_type body;
        if (CommandStatus == 1) ReadEquationBody(false, head, body);
        if (CommandStatus != 1) {
            // A damaged or newer record was reported by the reader; the next equation is tried.
            CommandStatus = 1;
            return false;
        }
        if (head.seasonal && head.frequency != Settings.session.frequency_code) {
            Skip("FITFREQ", target);
            return false;
        }
        if (body.fit_status == FitCode(FitMethod::Specified) || body.coefficients.empty()) {
            Skip("MUSTEST", target);
            return false;
        }
        RecordToWorkspace(head, body, w);
        if (w.terms.empty()) {
            Skip("MUSTEST", target);
            return false;
        }
        return true;
    }

    // The value of a dependent expression is turned back into its series by the
    // normalization, whose ?? is the predicted value of the expression.
    bool CompileNormalization() {
        // A first term without a plain name marks a dependent expression. For a plain variable the
        // normalization stays null, and later steps take that to mean that the prediction is
        // already the output.
        expression = w.terms[0].plain_name == 0;
        if (!expression) return true;
        if (!w.normalized || w.normalization.empty()) {
            Skip("MUSTNORM", target);
            return false;
        }
        CompileExpressionText(normalization, StringToText(w.normalization), 0, 0);
        if (CommandStatus == 1)
            AddTarget(BlankName16, w.lhs_name, BlankName16, output_variable, true, true,
                      ObjectTypeSeries);
        if (CommandStatus != 1 || normalization == nullptr) {
            // The compiler has said what is wrong with the text.
            CommandStatus = 1;
            return false;
        }
        return true;
    }

    // The corrected lags and the first period: a dynamic MA correction backcasts.
    bool ChoosePeriods() {
        // Without correction both lag sets stay empty, so m is 0 and no backcast is made.
        if (correct) {
            ar = SetLags(w.ar_lags, 1);
            ma = SetLags(w.ma_lags, 1);
        }
        m = std::max(ar.empty() ? 0 : ar.back(), ma.empty() ? 0 : ma.back());
        start = Settings.session.first_period;
        first = start;
        last = Settings.session.last_period;
        if (dynamic && correct && !ma.empty()) {
            // A session starting at period 20 with BACKCAST 10 begins its work at 10. Starting at
            // 11 it would begin at 1, which is refused.
            first = start - PredictOptions.BACKCAST;
            if (first <= 1) {
                Skip("ARMABACK", target);
                return false;
            }
        }
        // The deepest corrected error lies at first - m and must be period 1 or later: with m = 4,
        // first = 5 is accepted and first = 4 is not.
        if (m > 0 && m >= first) {
            Skip("ARMAPERI", target);
            return false;
        }
        return true;
    }

    // The equation's columns over the session period starting at first.
    bool LoadData() {
        BuildWorkRecordOf(w);
        dependent_lags = SetLags(w.terms[0].lags, 1);
        // The two depths add up because a lagged error needs its own fitted value, which in turn
        // needs lagged dependents. With an AR lag of 2 and a dependent lag of 1, the error at t -
        // 2 reads the value at t - 3, so 3 earlier periods are loaded.
        data.presample = m + (dependent_lags.empty() ? 0 : dependent_lags.back());
        if (CommandStatus == 1) PrepareEquationData(data, w, BlankName16);
        if (CommandStatus == 1) BuildCoefficientTable(data, w);
        // The output variable is held over the whole range: dynamic periods write the
        // outputs into it, past the end of its data.
        if (CommandStatus == 1 && output_variable != nullptr && output_variable->pool_slot != 0)
            ReserveSeriesRange(*output_variable, first - data.presample, last);
        if (CommandStatus == 1 && normalization != nullptr) BindExpressionSeries(normalization);
        if (CommandStatus != 1) {
            Skip("NODATA", target);
            return false;
        }
        return true;
    }

    // The path's input over the work range: the dependent values and lags, the exogenous
    // part of the fitted value and the corrected lags with their coefficients.
    bool FillPathInput() {
        const auto lagged = static_cast<std::int32_t>(dependent_lags.size());
        // The dependent's own column follows the columns that have coefficients, at index total.
        // It is required only when its lags enter the equation.
        const fit_column dependent = data.coefficients[static_cast<std::size_t>(data.total)];
        if (lagged > 0 && dependent.series == nullptr) {
            Skip("NODATA", target);
            return false;
        }
        // For a session of 20 to 24, a backcast of 10 and a presample of 3, first is 10, lo is 7
        // and n is 18; in.first becomes 3 and in.start 13.
        lo = first - data.presample;
        n = last - lo + 1;
        in.first = first - lo;
        in.start = start - lo;
        in.dynamic = dynamic;
        in.dependent_lags = dependent_lags;
        for (std::int32_t k = 0; k < lagged; ++k)
            in.dependent_coefficients.push_back(Coefficient(k));
        in.ar_lags = ar;
        in.ma_lags = ma;
        // The ARMA coefficients follow those of the columns. With total 3, AR lags 1 and 4 and MA
        // lag 1, the AR coefficients are at 3 and 4 and the MA one at 5.
        const std::int32_t arma_base = data.total;
        const std::vector<std::int32_t> all_ar = SetLags(w.ar_lags, 1);
        for (std::int32_t lag : ar) {
            const auto k = std::find(all_ar.begin(), all_ar.end(), lag) - all_ar.begin();
            in.ar_coefficients.push_back(Coefficient(arma_base + static_cast<std::int32_t>(k)));
        }
        for (std::size_t k = 0; k < ma.size(); ++k)
            in.ma_coefficients.push_back(
                Coefficient(arma_base + static_cast<std::int32_t>(all_ar.size() + k)));
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t t = lo + i;
            double sum = 0.0;
            // Starts after the lagged dependents, because PredictPath adds those itself from
            // values that change along the path. The first missing factor makes the sum NA and
            // ends the loop.
            for (std::int32_t c = lagged; c < data.total && Present(sum); ++c) {
                const double v = ColumnValue(data.coefficients[static_cast<std::size_t>(c)], t);
                const double b = Coefficient(c);
                sum = Present(v) && Present(b) ? sum + b * v : NA;
            }
            in.exogenous.push_back(sum);
            in.dependent.push_back(ColumnValue(dependent, t));
        }
        // One present value before the first period is enough here. A gap at a particular lag is
        // left to PredictPath, which makes that period missing.
        if (lagged > 0) {
            bool reaches = false;
            for (std::int32_t i = 0; i < in.first && !reaches; ++i)
                reaches = Present(in.dependent[static_cast<std::size_t>(i)]);
            if (!reaches && in.first > 0) {
                Skip("NEEDDATA", target);
                return false;
            }
        }
        if (expression) SetNormalize();
        return true;
    }

    void SetNormalize() {
        series_type* variable =
            output_variable != nullptr ? SeriesRecord(output_variable->pool_slot) : nullptr;
        const fit_column column{variable, variable != nullptr ? variable->offset : 0};
        // The actuals are copied before the path runs, since dynamic periods write outputs into
        // this same series.
        for (std::int32_t i = 0; i < n; ++i)
            in.actual.push_back(ColumnValue(column, lo + i));
        // Holds a plain pointer to the pooled series, so the path must run before the pool is
        // cleared, which RunPredictions does only after PredictEquation has returned.
        in.normalize = [code = normalization, variable, from = lo](
                           std::int32_t i, double prediction, bool dynamic_period) {
            const std::int32_t t = from + i;
            double value = prediction;
            std::int32_t missing = Present(prediction) ? 0 : 1;
            // value goes in as the predicted expression and comes back as the variable's value; a
            // missing prediction is not evaluated at all.
            if (missing == 0) EvaluateAtPeriod(code, value, t, missing);
            if (missing != 0) value = NA;
            // Later periods of the normalization read the predicted variable, as the
            // lagged dependent values of the equation read the predictions.
            if (dynamic_period && variable != nullptr) {
                // Added in 64 bits so that the sum cannot overflow before the range test. A
                // position outside the held values is not written.
                const std::int64_t at = std::int64_t{t} + variable->offset - 1;
                if (at >= 0 && at < variable->value_count) variable->values()[at] = value;
            }
            return value;
        };
    }

    void ReportPeriods() const {
        OutputString("    ");
        OutputObjectEntry(ObjectTypeSeries, BlankName16, 0, TargetKeyName(target.key),
                          PredictOptions.VERSION);
        OutputString("    ");
        OutputPeriod(first, true);
        OutputString("- ");
        // A backcast is shown as a range of its own: with first 10, start 20 and last 24, the line
        // gives 10 to 19, then 20 to 24.
        if (first < start) {
            OutputPeriod(start - 1, false);
            OutputString(", ");
            OutputPeriod(start, true);
            OutputString("- ");
        }
        OutputPeriod(last, false);
        EndOutputLine();
    }

    // The predictions from the first present one to the last, as a new series.
    bool StorePredictions(const predict_path_result& path, std::int32_t session_first) {
        std::int32_t out_first = 0;
        std::int32_t out_last = -1;
        // An out_last below out_first means that nothing present was found yet. Backcast periods
        // are included, while missing values at either end are trimmed and gaps inside are stored
        // as NA.
        for (std::int32_t i = in.first; i < n; ++i) {
            if (!Present(path.prediction[static_cast<std::size_t>(i)])) continue;
            if (out_last < out_first) out_first = lo + i;
            out_last = lo + i;
        }
        if (out_last < out_first) {
            Skip("ALLMISS", target);
            return false;
        }
        int slot = 0;
        series_type* series = RangeSeries(out_first, out_last, NA, &slot);
        if (series == nullptr) {
            Skip("NODATA", target);
            return false;
        }
        for (std::int32_t t = out_first; t <= out_last; ++t)
            series->values()[t + series->offset - 1] =
                path.prediction[static_cast<std::size_t>(t - lo)];
        // Put back before storing, so that the store runs under the session's own period and not
        // the lowered one.
        Settings.session.first_period = session_first;
        StoreOutput(TargetKeyName(target.key), PredictOptions.VERSION, slot, out_first, out_last,
                    label);
        return CommandStatus == 1;
    }
};

}  // namespace

// The first failing step ends the chain, having already cleared its error, and the equation is not
// counted as processed.
bool PredictEquation(target_node& target, bool check) {
    equation_prediction e(target, check);
    if (!e.ReadEquation() || !e.CompileNormalization() || !e.ChoosePeriods()) return false;

    // The lowered period must be in force while the data are loaded, and can be set only once
    // ChoosePeriods has found it. The guard puts the old value back on every return, including the
    // early ones.
    const std::int32_t saved_first = Settings.session.first_period;
    Settings.session.first_period = e.first;
    struct restore_first {
        std::int32_t value;
        ~restore_first() { Settings.session.first_period = value; }
    } restore{saved_first};

    if (!e.LoadData() || !e.FillPathInput()) return false;
    const bool report = !check && Output.settings.MESSAGE && !Output.settings.MUTE;
    if (report) e.ReportPeriods();
    const predict_path_result path = PredictPath(e.in);
    // Without a static period there is no residual to take the variance of.
    if (report && path.count > 0) {
        OutputLine("    Residual variance " + Fixed(path.innovation_squares / path.count) + ", " +
                   std::to_string(path.count));
        OutputLine("");
    }
    if (check) {
        Settings.session.first_period = saved_first;
        return CheckResiduals(path, e.lo, e.label, e.w.lhs_name, e.target);
    }
    return e.StorePredictions(path, saved_first);
}

namespace {

// Both option sets are restored on leaving, so options given on one command do not carry over to
// the next.
void RunPredictions(bool check) {
    const scoped_restore<predict_options_type> predict(PredictOptions);
    const scoped_restore<check_options_type> check_options(CheckOptions);
    ParseCommandOptions();
    if (CommandStatus != 1) return;
    int selected = 0;
    WalkObjectsOfType(MakeKey8("EQUATION"), MakeKey8("MORE"), TypeEquation, false, selected, false);
    if (CommandStatus != 1) return;
    ExpectEndOfCommand();
    SetWildcardMode(false);
    if (CommandStatus != 1) return;
    std::vector<target_node*> equations = TargetsInOrder(TypeEquation, true, false);
    std::erase_if(equations, [](const target_node* t) { return t->found == 0; });
    std::int32_t processed = 0;
    for (target_node* equation : equations) {
        // The break is looked at between equations, so one already started is finished and stored.
        if (BreakFlag.load() != 0) break;
        target_save saved;
        // Loading an equation adds targets and pooled series of its own. Dropping them after each
        // one, whether it succeeded or not, lets the next start from the same state.
        SaveTargets(saved);
        if (PredictEquation(*equation, check)) ++processed;
        CommandStatus = 1;
        RestoreTargets(saved);
        ClearSeriesPool();
    }
    // The command as a whole fails only when no equation got through, which includes an empty
    // selection and a break before the first.
    if (processed == 0) {
        ReportCommandError(BlankKey8);
        return;
    }
    if (!check) {
        ReportMessage("PREDICT");
        OutputInteger(processed, -7);
        EndOutputLine();
    }
}

}  // namespace

void RunPredictCommand() {
    RunPredictions(false);
}

void RunCheckCommand() {
    RunPredictions(true);
}

}  // namespace quorin
