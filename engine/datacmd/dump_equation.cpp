// The texts of an equation in a dump: the commands that OBEY runs to re-create it, and the
// key section of the front end. Both walk the terms the same way: term 1 is the left-hand
// side, written without lags, and its lags from 1 on come back as a right-hand-side term
// (the lagged dependent variable), which is also where its coefficients stand.
#include "datacmd/dump_equation.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// Lags a term may carry a coefficient for; higher stored lags never have one.
constexpr int TopLag = 99;
using lag_bits = std::bitset<TopLag + 1>;

lag_bits LagsOf(const equation_term& term) {
    lag_bits bits;
    for (const std::int16_t lag : term.lags)
        if (lag >= 0 && lag <= TopLag) bits.set(static_cast<std::size_t>(lag));
    return bits;
}

std::vector<std::int16_t> LagList(const lag_bits& bits) {
    std::vector<std::int16_t> lags;
    for (int lag = 0; lag <= TopLag; ++lag)
        if (bits.test(static_cast<std::size_t>(lag)))
            lags.push_back(static_cast<std::int16_t>(lag));
    return lags;
}

// Only stored AR and MA lags 1..99 take part.
std::vector<std::int16_t> ArmaLags(const std::vector<std::int16_t>& stored) {
    lag_bits bits;
    for (const std::int16_t lag : stored)
        if (lag >= 1 && lag <= TopLag) bits.set(static_cast<std::size_t>(lag));
    return LagList(bits);
}

// The left-hand side as written (no lags, no polynomial), and the terms as the right-hand
// side counts them: term 1 with its lags from 1 on.
equation_term LeftSide(const equation_term& first) {
    equation_term lhs = first;
    lhs.lags.clear();
    lhs.polynomial = false;
    return lhs;
}

std::vector<equation_term> RightSideTerms(const equation_head_type& head) {
    std::vector<equation_term> terms = head.terms;
    if (!terms.empty()) {
        lag_bits bits = LagsOf(terms[0]);
        bits.reset(0);
        terms[0].lags = LagList(bits);
    }
    return terms;
}

bool IsValue(double value) {
    return std::isfinite(value) && std::fabs(value) < NA;
}

std::string CommandText(std::uint8_t code) {
    return NameFieldText(Keywords.command_table[code].word);
}

std::int32_t SeasonalCount(const equation_head_type& head) {
    if (!head.seasonal) return 0;
    return std::max<std::int32_t>(0, PeriodsPerYearOf(head.frequency) - 1);
}

// The coefficients in coefficient order, as many as the form implies: term lags, constant,
// seasonal dummies, AR, MA. A place the record does not fill is NA.
struct coefficient_cursor {
    const std::vector<double>& values;
    std::size_t next = 0;
    double Take() {
        const double v = next < values.size() ? values[next] : NA;
        ++next;
        return v;
    }
};

std::string FixedText(double value) {
    if (!IsValue(value)) return "";
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.5f", value);
    return buffer;
}

std::string JoinedLags(const std::vector<std::int16_t>& lags) {
    std::string text;
    for (std::size_t i = 0; i < lags.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(lags[i]);
    }
    return text;
}

void KeyLine(dump_state_type& state, std::string_view key, std::string_view value) {
    state.Put(key);
    state.Put(value);
    state.EndLine();
}

// The lags left after a polynomial range is taken out, as runs FROM a TO b.
std::vector<std::pair<int, int>> LagRuns(const lag_bits& bits) {
    std::vector<std::pair<int, int>> runs;
    for (int lag = 0; lag <= TopLag; ++lag) {
        if (!bits.test(static_cast<std::size_t>(lag))) continue;
        int last = lag;
        while (last < TopLag && bits.test(static_cast<std::size_t>(last + 1)))
            ++last;
        runs.emplace_back(lag, last);
        lag = last;
    }
    return runs;
}

lag_bits LagsAfterPolynomial(const equation_term& term) {
    lag_bits bits = LagsOf(term);
    if (term.polynomial)
        for (int lag = term.from; lag <= std::min<int>(term.to, TopLag); ++lag)
            bits.reset(static_cast<std::size_t>(lag));
    return bits;
}

bool OnlyLagZero(const lag_bits& bits) {
    return bits.count() == 1 && bits.test(0);
}

}  // namespace

std::string ExponentText14(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5E", std::fabs(value));
    // buffer: d.dddddE±xx (two or more exponent digits)
    const std::string text(buffer);
    const std::size_t e = text.find('E');
    const int exponent = std::atoi(text.c_str() + e + 1);
    char out[64];
    std::snprintf(out, sizeof out, "%c%sE%c%04d", value < 0 ? '-' : ' ', text.substr(0, e).c_str(),
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    return out;
}

bool EquationTextCarried(const equation_text_type& equation) {
    if (!TextCarriesQuoted(equation.label)) return false;
    if (!NameCarried(equation.name) || !VersionCarried(equation.version)) return false;
    const bool normalized = equation.body.normalized && !equation.body.normalization.empty();
    if (normalized && !NameCarried(equation.body.lhs_name)) return false;
    for (const equation_term& term : equation.head.terms) {
        if (term.plain ? !NameCarried(term.name) : !TextCarriesUnquoted(term.expression))
            return false;
    }
    return !normalized || TextCarriesUnquoted(equation.body.normalization);
}

void DumpEquationTerm(dump_state_type& state, const equation_term& term) {
    // The term reader takes a term's clauses only on the line of its name, and an expression
    // only whole: nothing in a term breaks the line.
    state.Put(term.plain ? NameFieldText(term.name) : term.expression);
    state.Put(' ');
    if (term.polynomial) {
        state.Put("FROM " + std::to_string(term.from) + " TO " + std::to_string(term.to) +
                  " DEGREE " + std::to_string(term.degree) + " ");
        if (term.near_end) state.Put("NEAR ");
        if (term.far_end) state.Put("FAR ");
        if (term.end_weight != 0.0) state.Put("WEIGHT " + ExponentText14(term.end_weight) + " ");
        if (IsValue(term.sum)) {
            state.Put("SUM " + ExponentText14(term.sum) + " ");
            // One WEIGHT serves the end points and the sum when read back: a second one is
            // written only when the two differ.
            if (term.sum_weight != 0.0 && term.sum_weight != term.end_weight)
                state.Put("WEIGHT " + ExponentText14(term.sum_weight) + " ");
        }
    }
    const lag_bits left = LagsAfterPolynomial(term);
    if (left.none() || OnlyLagZero(left)) return;
    for (const auto& [a, b] : LagRuns(left))
        state.Put("FROM " + std::to_string(a) + " TO " + std::to_string(b) + " ");
}

namespace {

// An AR or MA lag set as the term reader takes it: runs FROM a TO b, each further run after
// the yes of the list key.
void WriteArmaClause(dump_state_type& state, bool moving_average,
                     const std::vector<std::int16_t>& lags) {
    lag_bits bits;
    for (const std::int16_t lag : lags)
        bits.set(static_cast<std::size_t>(lag));
    state.Put(moving_average ? "MA " : "AR ");
    bool first = true;
    for (const auto& [a, b] : LagRuns(bits)) {
        if (!first) state.Put(moving_average ? "MALAGS YES " : "ARLAGS YES ");
        first = false;
        state.Put(std::string(moving_average ? "MAFROM " : "FROM ") + std::to_string(a) +
                  (moving_average ? " MATO " : " TO ") + std::to_string(b) + " ");
    }
}

// The quoted label on the current line: the command goes on after it.
void PutLabel(dump_state_type& state, std::string_view label) {
    dump_state_type quoted;
    quoted.column = state.column;
    WriteQuotedText(quoted, label);
    std::string text = std::move(quoted.text);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t line = text.rfind('\n');
    if (line == std::string::npos) {
        state.Put(text);
    } else {
        state.Put(std::string_view(text).substr(0, line));
        state.EndLine();
        state.Put(std::string_view(text).substr(line + 1));
    }
    state.Put(' ');
}

}  // namespace

void WriteEquationText(dump_state_type& state, const equation_text_type& equation) {
    const equation_head_type& head = equation.head;
    const equation_body_type& body = equation.body;
    if (state.column != 1) state.EndLine();
    // One command as the reader takes it back: a line ends only after the comma between
    // two right-hand-side items, where the reader asks for the next one.
    state.Put(CommandText(CmdEQUATION));
    state.Put('<');
    WriteFrequencyClause(state);
    state.Put(std::string("CONSTANT ") + (head.constant ? "ON" : "OFF") + " SEASONAL " +
              (head.seasonal ? "ON" : "OFF") + " AUTOFIT OFF > ");
    state.Put(NameFieldText(equation.name));
    state.Put('.');
    state.Put(NameFieldText(equation.version));
    state.Put(' ');
    if (!equation.label.empty()) PutLabel(state, equation.label);

    const std::vector<equation_term> terms = RightSideTerms(head);
    if (!head.terms.empty()) DumpEquationTerm(state, LeftSide(head.terms[0]));
    std::vector<std::size_t> right;
    for (std::size_t k = 0; k < terms.size(); ++k)
        if (LagsOf(terms[k]).any()) right.push_back(k);
    const std::vector<std::int16_t> ar = ArmaLags(body.ar_lags);
    const std::vector<std::int16_t> ma = ArmaLags(body.ma_lags);
    if (!right.empty()) {
        state.Put("= ");
        for (std::size_t i = 0; i < right.size(); ++i) {
            if (i > 0) {
                state.Put(',');
                state.EndLine();
            }
            DumpEquationTerm(state, terms[right[i]]);
        }
    } else if (!ar.empty() || !ma.empty()) {
        state.Put(", ");
    }
    if (!ar.empty()) WriteArmaClause(state, false, ar);
    if (!ma.empty()) WriteArmaClause(state, true, ma);
    state.Put(';');
    state.EndLine();
    state.EndLine();

    if (body.normalized && !body.normalization.empty()) {
        state.Put(CommandText(CmdNORMALIZE));
        state.Put(" <");
        WriteFrequencyClause(state);
        state.Put("> ");
        state.Put(NameFieldText(body.lhs_name));
        state.Put(" = ");
        state.Put(body.normalization);
        state.Put(';');
        state.EndLine();
        state.EndLine();
    }

    std::size_t count = 0;
    for (const equation_term& term : terms)
        count += LagsOf(term).count();
    count += (head.constant ? 1 : 0) + static_cast<std::size_t>(SeasonalCount(head)) + ar.size() +
             ma.size();
    const bool single_unit =
        count == 1 && !body.coefficients.empty() && body.coefficients[0] == 1.0;
    if ((right.empty() && ar.empty() && ma.empty()) || body.fit_status < 2 || single_unit) return;
    // IMPOSE asks for each coefficient in turn at a line end: the values stay on one line.
    state.Put(CommandText(CmdIMPOSE));
    state.Put(" <");
    WriteFrequencyClause(state);
    state.Put("> ");
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) state.Put(',');
        const double value = i < body.coefficients.size() ? body.coefficients[i] : NA;
        // An empty place would make the command a restriction: a missing coefficient is
        // named as such.
        state.Put(IsValue(value) ? ExponentText14(value) : std::string(" MISSING"));
    }
    state.Put(';');
    state.EndLine();
    state.EndLine();
}

std::string WriteKeyTermText(const equation_term& term) {
    std::string text = term.plain ? NameFieldText(term.name) : term.expression;
    if (term.polynomial) {
        text += " FROM " + std::to_string(term.from) + " TO " + std::to_string(term.to) +
                " DEGREE " + std::to_string(term.degree);
        if (term.near_end) text += " NEAR ";
        if (term.far_end) text += " FAR ";
        if (term.end_weight != 0.0) text += " WEIGHT " + ExponentText14(term.end_weight);
        if (IsValue(term.sum)) {
            text += " SUM " + ExponentText14(term.sum);
            if (term.sum_weight != 0.0) text += " WEIGHT " + ExponentText14(term.sum_weight);
        }
    }
    const lag_bits left = LagsAfterPolynomial(term);
    if (left.none() || OnlyLagZero(left)) return text;
    for (const auto& [a, b] : LagRuns(left))
        text += " FROM " + std::to_string(a) + " TO " + std::to_string(b);
    return text;
}

void WriteEquationCoefficientKeys(dump_state_type& state, const equation_text_type& equation) {
    const equation_head_type& head = equation.head;
    coefficient_cursor cursor{equation.body.coefficients};
    const auto values = [&cursor](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) text += ',';
            text += FixedText(cursor.Take());
        }
        return text;
    };
    int k = 0;
    for (const equation_term& term : RightSideTerms(head)) {
        const std::size_t lags = LagsOf(term).count();
        if (lags == 0) continue;
        ++k;
        KeyLine(state, "COEFF_RHS" + std::to_string(k) + "=", values(lags));
    }
    KeyLine(state, "COEFF_CONSTANT=", head.constant ? values(1) : "");
    KeyLine(state, "COEFF_SEASONAL=", values(static_cast<std::size_t>(SeasonalCount(head))));
    KeyLine(state, "COEFF_AR=", values(ArmaLags(equation.body.ar_lags).size()));
    KeyLine(state, "COEFF_MA=", values(ArmaLags(equation.body.ma_lags).size()));
}

void WriteEquationKeyText(dump_state_type& state, const equation_text_type& equation) {
    const equation_head_type& head = equation.head;
    const equation_body_type& body = equation.body;
    if (state.column != 1) state.EndLine();
    KeyLine(state, "[EQUATION]", "");
    KeyLine(state,
            "EQUATION=", NameFieldText(equation.name) + "." + NameFieldText(equation.version));
    KeyLine(state, "SERIES=", NameFieldText(body.lhs_name));
    KeyLine(state, "LABEL=", equation.label);
    KeyLine(state, "NORMALIZE=", body.normalized ? body.normalization : "");
    const std::int32_t status = body.fit_status;
    const char method = status == 0 ? '0' : status == 1 ? '1' : status == 3 ? '3' : '2';
    KeyLine(state, "METHOD=", std::string(1, method));
    const std::size_t kind =
        std::min<std::size_t>(Settings.session.frequency_kind, FrequencyKinds - 1);
    KeyLine(state, "FREQUENCY=", NameFieldText(Keywords.frequency_names[kind]));
    // An equation that was never fitted, or whose coefficients were imposed, keeps the session
    // period of its last change where a fit keeps its range: that is no fit range.
    const bool fitted = method == '2' && head.fit_first != 0 && head.fit_last != 0;
    KeyLine(state, "NOBS=",
            fitted ? std::to_string(std::int64_t{head.fit_last} - head.fit_first + 1) : "");
    KeyLine(state, "PERIOD1=", fitted ? DumpDateText(head.fit_first, true) : "");
    KeyLine(state, "PERIOD2=", fitted ? DumpDateText(head.fit_last, false) : "");
    KeyLine(state, "CONSTANT=", head.constant ? "1" : "0");
    KeyLine(state, "SEASONAL=", head.seasonal ? "1" : "0");
    KeyLine(state, "AR=", JoinedLags(ArmaLags(body.ar_lags)));
    KeyLine(state, "MA=", JoinedLags(ArmaLags(body.ma_lags)));
    KeyLine(state, "LHS=", head.terms.empty() ? "" : WriteKeyTermText(LeftSide(head.terms[0])));
    std::vector<std::string> right;
    for (const equation_term& term : RightSideTerms(head))
        if (LagsOf(term).any()) right.push_back(WriteKeyTermText(term));
    KeyLine(state, "NRHS=", std::to_string(right.size()));
    for (std::size_t k = 0; k < right.size(); ++k)
        KeyLine(state, "RHS" + std::to_string(k + 1) + "=", right[k]);
    WriteEquationCoefficientKeys(state, equation);
}

}  // namespace quorin
