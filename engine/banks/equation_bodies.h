// Readers of the equation record: its head (frequency, the fields of newer formats, the terms
// and the coefficient count they imply) and its body (lag sets, coefficients, the statistics
// of the fit, notes). The record is written by estimation, which owns what the fields mean;
// here they are only read in their order and widths, after the record has been opened.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/engine_types.h"

namespace quorin {

// The newest equation record format the body reader understands.
inline constexpr int NewestEquationFormat = 5;
// Notes kept of an equation body; the others are read past.
inline constexpr int KeptEquationNotes = 8;

struct equation_term {
    bool plain = false;  // a plain name, else an expression
    Name16 name = MakeName16("");
    std::string expression;
    bool expression_flag = false;
    std::uint8_t lag = 0;  // a stored 99 reads as 0
    std::uint8_t flags = 0;
    std::vector<std::int16_t> variables;
    bool polynomial = false;
    std::array<std::uint8_t, 3> polynomial_bytes{};
    bool polynomial_flag = false;  // formats 3 and later
    bool polynomial_real_flag = false;
    std::array<double, 3> polynomial_reals{};
};

struct equation_head_type {
    std::int32_t frequency = 0;
    // Formats 5 and later when the head was asked for; 2, 0 and 0 otherwise.
    std::int16_t head_short = 2;
    std::int32_t head_first = 0;
    std::int32_t head_second = 0;
    std::uint8_t term_count = 0;
    std::vector<equation_term> terms;
    bool flag_a = false;                 // adds one coefficient
    bool flag_b = false;                 // adds periods-per-year - 1 coefficients
    std::int32_t coefficient_count = 0;  // implied by the terms and the two flags
};

struct equation_body_type {
    Name16 name = MakeName16("");
    bool has_text = false;
    std::string text;
    std::vector<std::int16_t> first_lags;
    std::vector<std::int16_t> second_lags;  // formats 4 and later
    std::uint8_t extra_coefficients = 0;    // formats 5 and later
    bool old_flag = false;                  // before format 5
    std::int32_t coefficient_count = 0;
    std::vector<double> coefficients;
    std::vector<double> standard_errors;
    bool statistics_read = false;
    std::array<std::int32_t, 2> fit_counts{};
    std::array<double, 14> fit_statistics{};
    std::array<std::int16_t, 6> fit_flags{};
    std::string caption;  // formats 5 and later, at most 64 characters
    std::int32_t note_count = 0;
    std::vector<std::string> notes;  // the first KeptEquationNotes
};

// Frequency, the fields of item 2 (read when head is set and the format is 5 or later, read
// past otherwise) and the term count.
void ReadEquationHeadFields(bool head, equation_head_type& equation);
// The terms, the two trailing flags and the coefficient count they imply. The periods per
// year of flag B are those of the equation's frequency.
void ReadEquationTerms(equation_head_type& equation);
void ReadEquationHead(bool head, equation_head_type& equation);
// The rest of the record after ReadEquationHead. Without statistics it stops after the
// coefficients. A record newer than this engine is the error NEWOBJCT.
void ReadEquationBody(bool statistics, const equation_head_type& equation,
                      equation_body_type& body);

}  // namespace quorin
