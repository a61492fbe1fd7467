// One stored equation as a model compile sees it.
#include "model/model_equations.h"

#include <algorithm>
#include <cmath>

#include "banks/equation_bodies.h"
#include "kernel/engine_base.h"

namespace quorin {

namespace {

// Turns one stored equation's head and body into a plan that a model compile can act on.
// PlanModelEquation sets the explained variable and the normalizing and moving-average flags
// first, then lets the fit status pick the form. Terms are counted only for the linear form, so an
// earlier return leaves the count at zero and both lists empty. Nothing is kept between calls.
constexpr std::int16_t NotFitted = 0;
constexpr std::int16_t Identity = 1;
constexpr std::int16_t NoCoefficients = 11;

// Compares the first 15 characters only; names that differ just in the last byte count as the
// same.
bool SameName(const Name16& a, const Name16& b) {
    return std::equal(a.begin(), a.begin() + 15, b.begin());
}

// The coefficients a fitted form needs are all stored and none is missing.
bool CoefficientsPresent(const equation_head_type& head, const equation_body_type& body) {
    // MA coefficients must be present too, although MA terms add nothing to the term count. With 7
    // in the head and one MA lag, 8 are needed.
    const std::size_t needed = static_cast<std::size_t>(std::max(head.coefficient_count, 0)) +
                               body.ar_lags.size() + body.ma_lags.size();
    if (needed == 0 || body.coefficients.size() < needed) return false;
    return std::all_of(body.coefficients.begin(),
                       body.coefficients.begin() + static_cast<std::ptrdiff_t>(needed),
                       [](double c) { return std::isfinite(c) && std::fabs(c) < NA; });
}

}  // namespace

model_equation_plan PlanModelEquation(const equation_head_type& head,
                                      const equation_body_type& body, bool correct,
                                      std::int32_t seasons) {
    model_equation_plan plan;
    plan.explained = body.lhs_name;
    // An expression as the first item gives no name, so explained then stays blank.
    if (IsBlankName(plan.explained) && !head.terms.empty() && head.terms[0].plain)
        plan.explained = head.terms[0].name;
    plan.moving_average = !body.ma_lags.empty();
    plan.needs_normalizing = body.normalized;
    plan.normalizing_missing = body.normalized && body.normalization.empty();

    const std::int16_t status = head.fit_status;
    if (status == NotFitted || status == NoCoefficients) return plan;
    if (status == Identity) {
        plan.form = model_equation_form::expression;
        return plan;
    }
    // A damaged record would otherwise solve with a missing value as a coefficient.
    if (!CoefficientsPresent(head, body)) return plan;
    plan.form = model_equation_form::linear;

    std::int32_t terms = 0;
    for (std::size_t k = 0; k < head.terms.size(); ++k) {
        const equation_term& term = head.terms[k];
        bool any = false;
        // Each lag used is a term of its own: Y at lag 1 and X at lags 0 and 1 make three, and a
        // constant makes four.
        for (const std::int16_t lag : term.lags) {
            // The left-hand side's own lags from 1 on are terms; lag 0 is what it explains.
            if (lag < 0 || lag > StoredLagTop || (k == 0 && lag == 0)) continue;
            ++terms;
            any = true;
            if (lag != 0 || !term.plain) continue;
            const bool seen = std::any_of(plan.current_inputs.begin(), plan.current_inputs.end(),
                                          [&](const Name16& n) { return SameName(n, term.name); });
            if (!seen) plan.current_inputs.push_back(term.name);
        }
        if (any && !term.plain) plan.expression_items.push_back(k);
    }
    // Keeping two AR lags adds three terms: one for each lag and one for the explained variable
    // itself.
    if (correct && !body.ar_lags.empty())
        terms += static_cast<std::int32_t>(body.ar_lags.size()) + 1;
    if (head.constant) ++terms;
    // Four seasons add three terms; the max keeps a season count of zero from lowering the total.
    if (head.seasonal) terms += std::max(seasons - 1, 0);
    plan.term_count = terms;
    // 51 terms still pass and 52 set the flag. The form stays linear either way, so the flag has
    // to be looked at separately.
    plan.too_many_terms = terms > LinearTermLimit;
    return plan;
}

}  // namespace quorin
