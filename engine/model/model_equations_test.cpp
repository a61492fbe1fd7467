// How a model compile takes stored equations: the form by fit status (a fitted form whose
// coefficients are not all there must be estimated again), the explained variable, the term
// count of the linear form against its limit, and the variables used in the current period.
#include "model/model_equations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "kernel/engine_base.h"

namespace quorin {
namespace {

equation_term Plain(const char* name, std::vector<std::int16_t> lags) {
    equation_term t;
    t.plain = true;
    t.name = MakeName16(name);
    t.lags = std::move(lags);
    return t;
}

equation_term Expression(const char* text, std::vector<std::int16_t> lags) {
    equation_term t;
    t.expression = text;
    t.lags = std::move(lags);
    return t;
}

// Y = X (lags 0 and 1), Y one period back and a constant: four coefficients, fitted.
struct fixture_equation {
    equation_head_type head;
    equation_body_type body;
    fixture_equation() {
        head.fit_status = 4;
        head.terms = {Plain("Y", {1}), Plain("X", {0, 1})};
        head.constant = true;
        head.coefficient_count = 4;
        body.lhs_name = MakeName16("Y");
        body.coefficients = {0.5, 0.25, 0.125, 1.0};
    }
};

std::string Names(const std::vector<Name16>& names) {
    std::string text;
    for (const Name16& n : names)
        text += (text.empty() ? "" : ",") + std::string(TrimRightName(n));
    return text;
}

TEST(ModelEquations, TheFormFollowsTheFitStatusAndTheCoefficients) {
    using F = model_equation_form;
    struct form_case {
        const char* what;
        std::int16_t status;
        std::vector<double> coefficients;
        F form;
    };
    const std::vector<form_case> cases = {
        {"fitted", 4, {0.5, 0.25, 0.125, 1.0}, F::linear},
        {"imposed", 3, {0.5, 0.25, 0.125, 1.0}, F::linear},
        {"not fitted", 0, {0.5, 0.25, 0.125, 1.0}, F::must_estimate},
        {"an identity", 1, {}, F::expression},
        {"no coefficients", 11, {0.5, 0.25, 0.125, 1.0}, F::must_estimate},
        {"fitted, coefficients cut short", 4, {0.5, 0.25, 0.125}, F::must_estimate},
        {"fitted, a coefficient missing", 4, {0.5, NA, 0.125, 1.0}, F::must_estimate},
    };
    for (const form_case& c : cases) {
        fixture_equation e;
        e.head.fit_status = c.status;
        e.body.coefficients = c.coefficients;
        const model_equation_plan plan = PlanModelEquation(e.head, e.body, false, 4);
        EXPECT_EQ(plan.form, c.form) << c.what;
        EXPECT_EQ(plan.explained, MakeName16("Y")) << c.what;
    }
}

TEST(ModelEquations, TermsOfTheLinearFormAndTheirLimit) {
    struct term_case {
        const char* what;
        bool seasonal;
        std::vector<std::int16_t> ar;
        bool correct;
        std::int32_t x_lags;  // X at lags 0..x_lags - 1
        std::int32_t terms;
    };
    // Y at lag 1 and the constant always count: 2 + X's lags.
    const std::vector<term_case> cases = {
        {"plain", false, {}, false, 2, 4},
        {"seasonal quarters", true, {}, false, 2, 7},
        {"AR kept with its own term", false, {1, 2}, true, 2, 7},
        {"AR left out", false, {1, 2}, false, 2, 4},
        {"at the limit", false, {}, false, 49, 51},
        {"one past it", false, {}, false, 50, 52},
        {"past it only through AR", false, {1}, true, 48, 52},
    };
    for (const term_case& c : cases) {
        fixture_equation e;
        e.head.seasonal = c.seasonal;
        e.head.terms[1].lags.clear();
        for (std::int16_t lag = 0; lag < c.x_lags; ++lag)
            e.head.terms[1].lags.push_back(lag);
        e.head.coefficient_count = 2 + c.x_lags;
        e.body.ar_lags = c.ar;
        e.body.coefficients.assign(static_cast<std::size_t>(60), 0.5);
        const model_equation_plan plan = PlanModelEquation(e.head, e.body, c.correct, 4);
        ASSERT_EQ(plan.form, model_equation_form::linear) << c.what;
        EXPECT_EQ(plan.term_count, c.terms) << c.what;
        EXPECT_EQ(plan.too_many_terms, c.terms > LinearTermLimit) << c.what;
    }
}

TEST(ModelEquations, CurrentPeriodInputsAndGeneratedItems) {
    fixture_equation e;
    // Y = X (0, 1), Z (1), X again (0), (W + V) (0), Y's own lag 1.
    e.head.terms = {Plain("Y", {1}), Plain("X", {0, 1}), Plain("Z", {1}), Plain("X", {0}),
                    Expression("(W + V)", {0})};
    e.head.coefficient_count = 7;
    e.body.coefficients.assign(7, 1.0);
    e.body.ma_lags = {1};
    e.body.coefficients.push_back(0.3);
    const model_equation_plan plan = PlanModelEquation(e.head, e.body, false, 4);
    ASSERT_EQ(plan.form, model_equation_form::linear);
    EXPECT_EQ(Names(plan.current_inputs), "X");
    EXPECT_EQ(plan.expression_items, std::vector<std::size_t>{4});
    EXPECT_TRUE(plan.moving_average);
    EXPECT_FALSE(plan.needs_normalizing);
}

TEST(ModelEquations, ATransformedLeftSideNeedsItsNormalizingText) {
    fixture_equation e;
    e.head.terms[0] = Expression("LOG(Y)", {1});
    e.body.lhs_name = MakeName16("Y");
    e.body.normalized = true;
    model_equation_plan plan = PlanModelEquation(e.head, e.body, false, 4);
    EXPECT_EQ(plan.explained, MakeName16("Y"));
    EXPECT_TRUE(plan.needs_normalizing);
    EXPECT_TRUE(plan.normalizing_missing);
    e.body.normalization = "EXP(LOG(Y))";
    plan = PlanModelEquation(e.head, e.body, false, 4);
    EXPECT_FALSE(plan.normalizing_missing);
    // With no name stored and an expression on the left, the record names no variable.
    e.body.lhs_name = BlankName16;
    EXPECT_TRUE(IsBlankName(PlanModelEquation(e.head, e.body, false, 4).explained));
}

}  // namespace
}  // namespace quorin
