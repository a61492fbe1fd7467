// What a model compile takes from one stored equation before any code is made: the form it
// is compiled in, the variable it explains, the terms of its linear form, the variables it
// uses in the current period and the items that become generated variables. Pure: reads
// the record's head and body as the bank reader gave them, prints nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

struct equation_head_type;
struct equation_body_type;

// The most terms a linear form holds.
inline constexpr std::int32_t LinearTermLimit = 51;

enum class model_equation_form : std::uint8_t {
    must_estimate,  // not fitted, or a fitted form whose coefficients are not all there
    expression,     // computed from its right-hand side (an identity)
    linear,         // coefficients times its terms
};

struct model_equation_plan {
    model_equation_form form = model_equation_form::must_estimate;
    Name16 explained = MakeName16("");  // blank when the record names none
    bool moving_average = false;        // MA terms are left out of a model
    bool needs_normalizing = false;     // fitted for a transformed left-hand side
    bool normalizing_missing = false;   // ... and no text turns it back
    std::int32_t term_count = 0;        // of the linear form, constant and seasons included
    bool too_many_terms = false;        // above LinearTermLimit
    // Linear form: plain items used at lag 0, in term order, without repeats.
    std::vector<Name16> current_inputs;
    // Linear form: the terms (by index into the head's terms) that are expressions; each
    // becomes a generated variable.
    std::vector<std::size_t> expression_items;
};

// seasons is the number of seasons of the equation's frequency; correct keeps the
// autoregressive terms (and the explained variable's own term) in the linear form.
model_equation_plan PlanModelEquation(const equation_head_type& head,
                                      const equation_body_type& body, bool correct,
                                      std::int32_t seasons);

}  // namespace quorin
