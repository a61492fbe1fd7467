// The sections of the regression report: see show_sections.h.
#include "estim/show_sections.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "estim/correlogram.h"
#include "estim/distribution_tails.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/number_text.h"
#include "kernel/output.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Prints the parts of a regression report as text: summary table, residual listing, covariance
// matrix, lag distributions and residual correlogram. Each printer takes an already filled
// shown_fit_type, starts on a fresh page and writes through the shared output routines, leaving
// the fit unchanged. The summary and the lag distributions find a term's numbers through
// TermCoefficientPlaces, which turns the lag sets into 0-based places in the workspace's
// coefficient and T-value arrays. Missing numbers travel as NA and become text only in the
// formatting helpers, which keep the column width. The longer sections call an optional pause
// between screens and watch BreakFlag, the shared stop signal.
constexpr int ListingPage = 20;

// Written as a negated range test so that a NaN, for which both comparisons are false, counts as
// missing along with NA, -NA and anything beyond them.
bool Missing(double x) {
    return !(x < NA && x > -NA);
}

// NA right-aligned in a field: width minus 2 blanks, then NA.
std::string NaField(int width) {
    // The clamp keeps the blank count from going negative and wrapping to a huge size_t; a width
    // under 2 still yields the two letters.
    return std::string(static_cast<std::size_t>(std::max(width - 2, 0)), ' ') + "NA";
}

// A value that cannot be formatted becomes 12 asterisks, so the columns after it stay in line.
std::string Exponent12(double x) {
    if (Missing(x)) return NaField(12);
    std::string text;
    bool ok = false;
    FormatRealExponent(12, text, ok, x);
    return ok ? text : std::string(12, '*');
}

// Same conventions as Exponent12 with a chosen width: right-aligned NA when missing, a field full
// of asterisks when the formatter reports failure.
std::string Fixed(double x, int width, int decimals) {
    if (Missing(x)) return NaField(width);
    std::string text;
    bool ok = false;
    FormatRealFixed(width, decimals, text, ok, x);
    return ok ? text : std::string(static_cast<std::size_t>(width), '*');
}

// Folds NaN, -NA and out-of-range T-values into plain NA, so that TPValueText meets a single form
// of missing.
std::string PValue(double t, std::int32_t df) {
    return TPValueText(df, Missing(t) ? NA : t);
}

// A label of 18 characters: a name's first 15 and 3 blanks, a short text padded, a long one
// cut to 14 and " ...".
std::string Label18(const equation_term_type& term) {
    // Both branches give exactly 18 characters, which the summary columns rely on. The name must
    // hold at least 15 characters, since they are copied without a length check.
    if (term.plain_name != 0) {
        std::string name(term.name.begin(), term.name.begin() + 15);
        return name + "   ";
    }
    return TextLabel18(term.text);
}

std::int32_t PeriodsPerYear() {
    return PeriodsPerYearOf(Settings.session.frequency_code);
}

// One season fewer than the periods in a year: with four periods there are three coefficients,
// labelled 2 to 4 in the summary. The max keeps a zero period count from giving -1.
std::int32_t Seasons(const equation_workspace_type& w) {
    return w.seasonal ? std::max(PeriodsPerYear() - 1, 0) : 0;
}

// Lists the lags from 1 up in ascending order, which is also the order in which the summary hands
// out the AR and MA coefficients. Lag 0 is not looked at.
std::vector<std::int32_t> SetLags(const lag_set_type& set) {
    std::vector<std::int32_t> lags;
    for (std::int32_t j = 1; j <= LagSetTop; ++j)
        if (LagIsSet(set, j)) lags.push_back(j);
    return lags;
}

// Reading outside the vector gives NA instead of failing, so callers may run over periods or
// parameters that the data does not cover and treat them as missing.
double At(const std::vector<double>& values, std::int64_t i) {
    return i >= 0 && i < static_cast<std::int64_t>(values.size())
               ? values[static_cast<std::size_t>(i)]
               : NA;
}

// The floor of 10 is needed by the listing, which pads its headings with width minus 8 blanks, and
// it keeps the division by the width in the covariance matrix valid.
int FieldWidth() {
    return std::max<int>(Output.settings.WIDTH, 10);
}

int Places() {
    return std::clamp<int>(Output.settings.PLACES, 0, 15);
}

// The width of a period as the listing writes it.
int DateWidth() {
    // Used only to indent the listing's headings, so the widths have to match what OutputPeriod
    // writes for each frequency.
    switch (Settings.session.frequency_kind) {
        case FreqANNUAL:
            return 4;
        case FreqSEMIANNUAL:
        case FreqQUARTERLY:
        case FreqBIMONTHLY:
            return 6;
        case FreqMONTHLY:
            return 8;
        case FreqPERIODIC:
            return 7;
        default:
            return 11;
    }
}

}  // namespace

// Up to 18 characters are padded with blanks; from 19 on, 14 characters and the 4 of " ..." again
// make 18.
std::string TextLabel18(std::string_view text) {
    if (text.size() < 19) {
        std::string label(text);
        label.resize(18, ' ');
        return label;
    }
    return std::string(text.substr(0, 14)) + " ...";
}

// Coefficients are numbered term after term and, within a term, by ascending lag. If the first
// term has lag 1 and the second lags 0 to 2, they start at places 0 and 1 and a third term starts
// at 4. A term without lags still gets an entry, so index i here matches w.terms[i].
std::vector<term_coefficients> TermCoefficientPlaces(const equation_workspace_type& w) {
    std::vector<term_coefficients> places;
    std::int32_t place = 0;
    for (std::size_t i = 0; i < w.terms.size(); ++i) {
        term_coefficients t;
        t.place = place;
        // Lag 0 of the first term is left out because it takes no coefficient place; counting it
        // would shift the places of all later coefficients by one.
        for (std::int32_t j = i == 0 ? 1 : 0; j <= LagSetTop; ++j)
            if (LagIsSet(w.terms[i].lags, j)) t.lags.push_back(j);
        place += static_cast<std::int32_t>(t.lags.size());
        places.push_back(std::move(t));
    }
    return places;
}

namespace {

// A label ending in a lag or season number right-aligned in 3 places.
std::string NumberedLabel(std::string_view stem, std::int32_t number) {
    // The min stops the unsigned subtraction from wrapping when the number has more than 3 digits;
    // the label then simply grows wider.
    const std::string digits = std::to_string(number);
    return std::string(stem) + std::string(3 - std::min<std::size_t>(3, digits.size()), ' ') +
           digits;
}

void PrintSummaryHeading(const fit_statistics_type& st) {
    EjectPage();
    EndOutputLine();
    OutputRepeat(' ', 30);
    OutputString("Regression Summary");
    EndOutputLine();
    EndOutputLine();
    ReportSample(st.first_period, st.last_period, st.missing, true);
    EndOutputLine();
    OutputString("Variable      ");
    OutputRepeat(' ', 6);
    OutputString("Total coeff    T-Value   P-Value   Mean       Elasticity");
    EndOutputLine();
    EndOutputLine();
}

// The rows of the summary after the terms, each taking the next coefficient in order.
struct summary_rows {
    // The caller sets the starting place, and Row moves it on by one. Rows must therefore be
    // printed in the order in which the coefficients are stored, or labels and values drift apart.
    const equation_workspace_type& w;
    std::int32_t df2;
    std::int32_t at;  // the next coefficient's 0-based place

    // A place outside the coefficient array reads as NA, so an oversized equation prints NA
    // instead of reading past the end.
    double Coefficient(std::int32_t i) const {
        return i >= 0 && i < CoefficientLimit ? w.coefficients[static_cast<std::size_t>(i)] : NA;
    }
    double TValue(std::int32_t i) const {
        return i >= 0 && i < CoefficientLimit ? w.t_values[static_cast<std::size_t>(i)] : NA;
    }
    // The label must be 19 characters, the 18 of a term label plus the separating blank, because
    // no blank is written after it. The value comes in separately from the T-value because the
    // THETA rows print their coefficient negated.
    void Row(std::string_view label, double b) {
        const double tv = TValue(at);
        OutputString(label);
        OutputString(Exponent12(b));
        OutputChar(' ');
        OutputString(Exponent12(tv));
        OutputChar(' ');
        OutputString(PValue(tv, df2));
        EndOutputLine();
        ++at;
    }
};

// One row per term with coefficients: the total over its lags, the T-value of a single
// lag, and the term's mean and elasticity over the periods every lag reads.
void PrintTermRows(const shown_fit_type& fit, const std::vector<term_coefficients>& places,
                   const summary_rows& rows) {
    const equation_workspace_type& w = rows.w;
    const fit_statistics_type& st = w.statistics;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const term_coefficients& t = places[i];
        if (t.lags.empty()) continue;
        // The mean's periods take the lowest lag from the front and the highest from the back.
        assert(std::is_sorted(t.lags.begin(), t.lags.end()));
        double total = 0.0;
        // With t = b / se, b / t gives back se. For one lag total / spread is then just that lag's
        // T-value; the result is printed only in that case, and terms with several lags get
        // blanks.
        double spread = 0.0;  // sum of b / t: the standard errors with their signs
        bool t_missing = false;
        for (std::size_t j = 0; j < t.lags.size(); ++j) {
            const double b = rows.Coefficient(t.place + static_cast<std::int32_t>(j));
            const double tv = rows.TValue(t.place + static_cast<std::int32_t>(j));
            total += b;
            // A zero or missing T-value cannot be divided by, so it makes the total's T-value NA.
            if (Missing(tv) || tv == 0.0) {
                t_missing = true;
            } else {
                spread += b / tv;
            }
        }
        const double t_total = t_missing || spread == 0.0 ? NA : total / spread;
        // The term is averaged from the earliest period its highest lag reads to the latest its
        // lowest lag reads. A fit over 10 to 20 with lags 0 to 2 averages periods 8 to 20, each
        // counted once.
        const std::int32_t from = fit.first - t.lags.back();
        const std::int32_t to = fit.last - t.lags.front();
        double sum = 0.0;
        std::int32_t count = 0;
        if (i < fit.terms.size()) {
            for (std::int32_t p = from; p <= to; ++p) {
                // Values are stored from data_first on, so the period is turned into an offset;
                // periods outside the stored data come back as NA and are left out of both sum and
                // count.
                const double x = At(fit.terms[i], static_cast<std::int64_t>(p) - fit.data_first);
                if (Missing(x)) continue;
                sum += x;
                ++count;
            }
        }
        const double mean = count > 0 ? sum / count : 0.0;
        // Elasticity at the means: a total of 0.5, a term mean of 4 and an LHS mean of 8 give
        // 0.25. Without usable observations, or with a zero or missing LHS mean, it is shown as 0
        // rather than NA.
        const double elasticity = count > 0 && !Missing(st.lhs_mean) && st.lhs_mean != 0.0
                                      ? total * mean / st.lhs_mean
                                      : 0.0;
        const bool single = t.lags.size() == 1;
        OutputString(Label18(w.terms[i]));
        OutputChar(' ');
        OutputString(Exponent12(total));
        OutputChar(' ');
        OutputString(single ? Exponent12(t_total) : std::string(12, ' '));
        OutputChar(' ');
        OutputString(single ? PValue(t_total, rows.df2) : std::string(5, ' '));
        OutputChar(' ');
        OutputString(Exponent12(mean));
        OutputChar(' ');
        OutputString(Exponent12(elasticity));
        EndOutputLine();
    }
}

// The matrix-element parameters, labelled from the fourth text, from place parameter_at on.
void PrintParameterRows(const shown_fit_type& fit, const summary_rows& rows,
                        std::int32_t parameter_at) {
    const equation_workspace_type& w = rows.w;
    std::vector<std::string> names;
    // The labels are separated by backslashes, so a label may itself hold a comma, as in B[1,1]. A
    // trailing backslash adds no empty label.
    std::string_view list = w.texts[3];
    while (!list.empty()) {
        const std::size_t cut = list.find('\\');
        names.emplace_back(list.substr(0, cut));
        if (cut == std::string_view::npos) break;
        list.remove_prefix(cut + 1);
    }
    // Forces one label per parameter: a short list is filled up with blank labels and surplus
    // labels are dropped, so the row count follows matrix_parameters alone.
    names.resize(static_cast<std::size_t>(w.matrix_parameters));
    for (std::size_t l = 0; l < names.size(); ++l) {
        const double b = rows.Coefficient(parameter_at);
        const double tv = rows.TValue(parameter_at);
        // The place is this function's own copy. The caller's rows.at stays on the first AR
        // coefficient, which is printed after these rows.
        ++parameter_at;
        OutputString(TextLabel18(names[l]));
        OutputChar(' ');
        OutputString(Exponent12(b));
        OutputChar(' ');
        OutputString(Exponent12(tv));
        OutputChar(' ');
        OutputString(PValue(tv, rows.df2));
        OutputChar(' ');
        // Means and elasticities are indexed by the parameter's own number from 0, not by its
        // coefficient place.
        OutputString(Exponent12(At(fit.parameter_means, static_cast<std::int64_t>(l))));
        OutputChar(' ');
        OutputString(Exponent12(At(fit.parameter_elasticities, static_cast<std::int64_t>(l))));
        EndOutputLine();
    }
}

void PrintSummaryStatistics(const fit_statistics_type& st) {
    OutputString("Sum Sq   ");
    OutputString(Exponent12(st.ssr));
    OutputRepeat(' ', 4);
    OutputString("Std Err  ");
    OutputString(Exponent12(st.std_error));
    OutputRepeat(' ', 4);
    OutputString("LHS Mean ");
    OutputString(Exponent12(st.lhs_mean));
    EndOutputLine();
    OutputString("R Sq     ");
    // 8 characters here and 8 blanks after take the same 16 columns as a 12-character number and 4
    // blanks, which lines the statistics up across the rows.
    OutputString(Fixed(st.r2, 8, 5));
    OutputRepeat(' ', 8);
    OutputString("R Bar Sq ");
    OutputString(Fixed(st.adjusted_r2, 8, 5));
    OutputRepeat(' ', 8);
    OutputString("F ");
    OutputInteger(st.f_numerator_df, 2);
    OutputChar(',');
    OutputInteger(st.f_denominator_df, 3);
    OutputChar(' ');
    OutputString(Exponent12(st.f));
    EndOutputLine();
    OutputString("D.W.( 1) ");
    OutputString(Fixed(st.dw1, 8, 5));
    OutputRepeat(' ', 8);
    OutputString("D.W.(");
    const std::int32_t per_year = PeriodsPerYear();
    // The lag shown is the number of periods in a year, or 2 when there is no more than one. Only
    // the label is chosen here; the value is taken from the stored statistics and has to belong to
    // the same lag.
    OutputInteger(per_year > 1 ? per_year : 2, 2);
    OutputString(") ");
    OutputString(Fixed(st.dws, 8, 5));
    EndOutputLine();
    OutputString("Res Mean ");
    OutputString(Exponent12(st.residual_mean));
    OutputRepeat(' ', 4);
    OutputString("%RMSE    ");
    OutputString(Exponent12(st.percent_rmse));
    EndOutputLine();
}

}  // namespace

void PrintRegressionSummary(const shown_fit_type& fit) {
    const equation_workspace_type& w = *fit.equation;
    const fit_statistics_type& st = w.statistics;
    PrintSummaryHeading(st);

    const std::vector<term_coefficients> places = TermCoefficientPlaces(w);
    std::int32_t linear = 0;
    for (const term_coefficients& t : places)
        linear += static_cast<std::int32_t>(t.lags.size());
    const std::int32_t seasons = Seasons(w);
    // A lone term coefficient of exactly 1, with no constant or seasonals, gets no row. Its place
    // is still counted in linear, so the rows that follow start at the right coefficient.
    const bool pure_arma = linear == 1 && !w.constant && seasons == 0 && w.coefficients[0] == 1.0;
    // Storage order is terms, constant, seasonals, AR, MA, matrix parameters. With 3 term
    // coefficients, a constant, 3 seasonals, one AR and one MA lag, the constant is at place 3,
    // the seasonals at 4 to 6, RHO at 7, THETA at 8 and the parameters from 9.
    summary_rows rows{w, st.f_denominator_df, linear};
    if (!pure_arma) PrintTermRows(fit, places, rows);
    if (w.constant) rows.Row("Constant           ", rows.Coefficient(rows.at));
    for (std::int32_t s = 2; s <= seasons + 1; ++s)
        rows.Row(NumberedLabel("Seasonal", s) + std::string(8, ' '), rows.Coefficient(rows.at));
    const std::vector<std::int32_t> ar = SetLags(w.ar_lags);
    const std::vector<std::int32_t> ma = SetLags(w.ma_lags);
    // Matrix-element parameters follow the AR and MA coefficients.
    if (w.matrix_parameters > 0)
        PrintParameterRows(fit, rows, rows.at + static_cast<std::int32_t>(ar.size() + ma.size()));
    if (!ar.empty() || !ma.empty()) EndOutputLine();
    for (std::int32_t lag : ar)
        rows.Row(NumberedLabel("RHO  ", lag) + std::string(11, ' '), rows.Coefficient(rows.at));
    for (std::int32_t lag : ma) {
        // The extra blank for one-digit lags keeps the label at 19 characters for lags up to 99.
        const std::string label = NumberedLabel("THETA", lag) + " (- MA_" + std::to_string(lag) +
                                  ")" + (lag < 10 ? "  " : " ");
        const double b = rows.Coefficient(rows.at);
        rows.Row(label, Missing(b) ? b : -b);
    }
    EndOutputLine();
    PrintSummaryStatistics(st);
}

// Needs one actual value and one residual per period from fit.first to fit.last. An empty range
// prints nothing. 45 periods make pages of 20, 20 and 5, with a pause after the first two only.
void PrintResidualListing(const shown_fit_type& fit, void (*pause)()) {
    const int w = FieldWidth();
    const int places = Places();
    const std::int32_t periods = fit.last - fit.first + 1;
    assert(fit.actual.size() == static_cast<std::size_t>(std::max(periods, 0)));
    assert(fit.residuals.size() == fit.actual.size());
    for (std::int32_t start = 0; start < periods; start += ListingPage) {
        // Tested before each page, so a stop raised while printing or pausing takes effect at the
        // next page, not in the middle of one.
        if (CommandStatus != 1 || BreakFlag.load() != 0) return;
        EjectPage();
        EndOutputLine();
        OutputRepeat(' ', DateWidth() + 3);
        // The padding and the 9-character heading together take w + 1 columns, the same as a value
        // and its following blank.
        OutputRepeat(' ', w - 8);
        OutputString("   Actual");
        OutputRepeat(' ', w - 8);
        OutputString("Predicted");
        OutputRepeat(' ', w - 8);
        OutputString(" Residual");
        EndOutputLine();
        EndOutputLine();
        const std::int32_t end = std::min(periods, start + ListingPage);
        for (std::int32_t i = start; i < end; ++i) {
            OutputPeriod(fit.first + i, true);
            OutputString(" : ");
            const double actual = At(fit.actual, i);
            const double residual = At(fit.residuals, i);
            if (Missing(actual) || Missing(residual)) {
                OutputString("Observation missing");
            } else {
                OutputString(Fixed(actual, w, places));
                OutputChar(' ');
                // The fitted value is not stored separately: it is recovered as actual minus
                // residual, which is why both must be present for the row to be printed.
                OutputString(Fixed(actual - residual, w, places));
                OutputChar(' ');
                OutputString(Fixed(residual, w, places));
                OutputChar(' ');
            }
            EndOutputLine();
        }
        if (end < periods && pause != nullptr) pause();
    }
}

void PrintCovarianceMatrix(const shown_fit_type& fit, void (*pause)()) {
    const int w = FieldWidth();
    const int places = Places();
    // Number of columns that fit in 74 characters, at least one: a width of 15 gives 4 per line,
    // and longer rows continue on further lines.
    const int per_line = std::max(74 / w, 1);
    const auto size = static_cast<std::int64_t>(fit.covariance.size());
    std::int32_t k = 0;
    // Recovers the matrix order from the packed length: the largest k with k(k+1)/2 elements
    // available. 6 elements give k = 3; an empty covariance gives 0 and prints no rows.
    while ((static_cast<std::int64_t>(k) + 1) * (k + 2) / 2 <= size)
        ++k;
    EjectPage();
    EndOutputLine();
    OutputRepeat(' ', 4);
    OutputString("Covariance Matrix");
    int lines = 0;
    // Counts line ends including those of continuation lines, so the pause comes every 20 screen
    // lines rather than every 20 matrix rows.
    auto line_end = [&] {
        EndOutputLine();
        if (++lines % 20 == 0 && pause != nullptr) pause();
    };
    for (std::int32_t i = 0; i < k && BreakFlag.load() == 0; ++i) {
        // Ends the previous line, at first the title's, before the row starts; the last row is
        // therefore closed after the loop.
        line_end();
        OutputInteger(i + 1, -4);
        for (std::int32_t j = 0; j <= i; ++j) {
            if (j > 0 && j % per_line == 0) {
                line_end();
                OutputRepeat(' ', 4);
            }
            // Row i of the packed lower triangle starts at i(i+1)/2: row 2, column 1 is element 4.
            OutputString(
                Fixed(fit.covariance[static_cast<std::size_t>(i * (i + 1) / 2 + j)], w, places));
        }
    }
    line_end();
    OutputRepeat(' ', 4);
    line_end();
    OutputRepeat(' ', 4);
    // The column numbers go below the matrix and wrap at the same per_line, so each stands under
    // its column. They are printed even when a break cut the rows short.
    for (std::int32_t j = 0; j < k; ++j) {
        if (j > 0 && j % per_line == 0) {
            line_end();
            OutputRepeat(' ', 4);
        }
        OutputInteger(j + 1, w);
    }
    EndOutputLine();
}

namespace {

// The term's name or text, and the polynomial lag's degree, ends, weight and sum constraint.
void PrintLagHeading(const equation_term_type& term, bool sum_constraint) {
    EjectPage();
    EndOutputLine();
    OutputString("   Lag distribution for: ");
    if (term.plain_name != 0) {
        OutputString(TrimRightName(term.name));
    } else {
        OutputString(term.text);
    }
    EndOutputLine();
    // Terms without a polynomial lag have only the name line; the rest describes the polynomial.
    if (term.pdl.flag == 0) return;
    OutputString("   Degree ");
    OutputInteger(term.pdl.degree, 2);
    OutputString("   from ");
    OutputInteger(term.pdl.from, 2);
    OutputString(" to ");
    OutputInteger(term.pdl.to, 2);
    EndOutputLine();
    if (term.pdl.near_end != 0) OutputString("  Near ");
    if (term.pdl.far_end != 0) OutputString("  Far ");
    if (term.pdl.weight != 0.0) {
        OutputString("  Weight = ");
        OutputString(Fixed(term.pdl.weight, 9, 2));
    } else {
        OutputString("  Exact");
    }
    EndOutputLine();
    if (!sum_constraint) return;
    OutputString("   Sum constraint ");
    OutputString(Fixed(term.pdl.sum, 11, 3));
    if (term.pdl.weight_again != 0.0) {
        OutputString("  Weight = ");
        OutputString(Fixed(term.pdl.weight_again, 9, 2));
    } else {
        OutputString("  Exact");
    }
    EndOutputLine();
}

// A term's coefficients with their standard errors and t-values, their sum, and the scale
// of the bars: two standard errors either side of every coefficient.
struct lag_distribution {
    std::vector<double> b, se, t;
    // Started the wrong way round so that the first usable coefficient sets both ends. If none has
    // a standard error, low stays above high and PrintLagRows takes that as no scale.
    double low = NA;
    double high = -NA;
    double sum = 0.0;
    double sum_se = NA;

    lag_distribution(const equation_workspace_type& w, const term_coefficients& tc)
        : b(tc.lags.size()), se(tc.lags.size()), t(tc.lags.size()) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            const auto place = static_cast<std::size_t>(tc.place) + j;
            b[j] = place < CoefficientLimit ? w.coefficients[place] : NA;
            t[j] = place < CoefficientLimit ? w.t_values[place] : NA;
            // Derived from the stored T-value: b = 0.6 and t = 3 give 0.2, so this lag stretches
            // the scale over 0.2 to 1.0. A zero or missing t gives no standard error, and the lag
            // does not affect the scale.
            se[j] = Missing(b[j]) || Missing(t[j]) || t[j] == 0.0 ? NA : std::fabs(b[j] / t[j]);
            sum += Missing(b[j]) ? 0.0 : b[j];
            if (Missing(se[j])) continue;
            low = std::min(low, b[j] - 2.0 * se[j]);
            high = std::max(high, b[j] + 2.0 * se[j]);
        }
    }

    // The standard error of the sum from the term's block of the packed covariance, when
    // the covariance reaches the term's last coefficient.
    void SumStandardError(const std::vector<double>& covariance, const term_coefficients& tc) {
        // The variance of a sum is the sum of all entries of its covariance block. Variances 0.04
        // and 0.09 with covariance -0.02 give 0.09, hence a standard error of 0.3. If the packed
        // matrix is too short, sum_se stays NA.
        const std::size_t n = b.size();
        const std::int64_t last_place = tc.place + static_cast<std::int64_t>(n) - 1;
        if (last_place * (last_place + 1) / 2 + last_place >=
            static_cast<std::int64_t>(covariance.size()))
            return;
        double block = 0.0;
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                // Only the lower triangle is stored, so the larger place is the row; each
                // off-diagonal entry is thus read twice, as the full sum requires.
                const std::size_t hi = static_cast<std::size_t>(tc.place) + std::max(r, c);
                const std::size_t lo = static_cast<std::size_t>(tc.place) + std::min(r, c);
                block += covariance[hi * (hi + 1) / 2 + lo];
            }
        // Rounding can leave a tiny negative sum, which must not reach the square root.
        sum_se = block > 0.0 ? std::sqrt(block) : 0.0;
    }
};

// One line per lag with its bar: '-' and '+' two standard errors either side of '*'.
void PrintLagRows(const term_coefficients& tc, const lag_distribution& d) {
    // Zero means there is no scale to draw on; position divides by it, so it may be called only
    // after the test below.
    const double range = d.low < d.high ? d.high - d.low : 0.0;
    auto position = [&](double x) {
        // Rounds to columns 0 to 31. On a scale from 0.2 to 1.0, the value 0.6 gives 15.5 + 0.5
        // and lands in column 16.
        return static_cast<int>(std::trunc((x - d.low) * 31.0 / range + 0.5));
    };
    for (std::size_t j = 0; j < d.b.size(); ++j) {
        OutputInteger(tc.lags[j], 4);
        OutputString(Fixed(d.b[j], 10, 2));
        OutputString(Fixed(d.se[j], 10, 2));
        OutputString(Fixed(d.t[j], 10, 2));
        if (range != 0.0 && !Missing(d.se[j])) {
            const int p1 = position(d.b[j] - 2.0 * d.se[j]);
            const int p2 = position(d.b[j]);
            const int p3 = position(d.b[j] + 2.0 * d.se[j]);
            OutputRepeat(' ', 3);
            OutputChar('|');
            // Since p1 <= p2 <= p3 <= 31, none of the repeat counts is negative, and they add up
            // so that the closing bar stands in the same column on each line.
            OutputRepeat(' ', p1 + 1);
            OutputChar('-');
            OutputRepeat(' ', p2 - p1);
            OutputChar('*');
            OutputRepeat(' ', p3 - p2);
            OutputChar('+');
            OutputRepeat(' ', 32 - p3);
            OutputChar('|');
        }
        EndOutputLine();
    }
}

}  // namespace

// Covers terms with a polynomial lag and those with more than 4 lags; shorter plain ones are
// skipped. The pause follows each distribution, the last included.
void PrintLagDistributions(const shown_fit_type& fit, void (*pause)()) {
    const equation_workspace_type& w = *fit.equation;
    const std::vector<term_coefficients> places = TermCoefficientPlaces(w);
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (CommandStatus != 1 || BreakFlag.load() != 0) return;
        const equation_term_type& term = w.terms[i];
        const term_coefficients& tc = places[i];
        if (tc.lags.empty() || (tc.lags.size() <= 4 && term.pdl.flag == 0)) continue;
        // A polynomial lag with a prescribed sum has that sum in its heading, so the Sum line then
        // shows NA for value, standard error and T-value.
        const bool sum_constraint = term.pdl.flag != 0 && !Missing(term.pdl.sum);
        PrintLagHeading(term, sum_constraint);
        lag_distribution d(w, tc);
        if (!sum_constraint) d.SumStandardError(fit.covariance, tc);
        const double sum_t = Missing(d.sum_se) || d.sum_se == 0.0 ? NA : d.sum / d.sum_se;
        const double sum_shown = sum_constraint ? NA : d.sum;
        EndOutputLine();
        OutputString("  Lag   Value    std_err    t-value");
        EndOutputLine();
        PrintLagRows(tc, d);
        EndOutputLine();
        OutputString("  Sum");
        OutputString(Fixed(sum_shown, 9, 2));
        OutputString(Fixed(d.sum_se, 10, 2));
        OutputString(Fixed(sum_t, 10, 2));
        EndOutputLine();
        if (pause != nullptr) pause();
    }
}

void PrintResidualCorrelogram(const shown_fit_type& fit) {
    const std::int32_t n = fit.last - fit.first + 1;
    EjectPage();
    // The number of lags is two fifths of the periods, rounded down and capped at 68: 26 periods
    // give 10, and from 170 on the cap holds.
    DrawCorrelogramValues(fit.residuals, std::min(2 * n / 5, 68), nullptr, true, true, true);
}

}  // namespace quorin
