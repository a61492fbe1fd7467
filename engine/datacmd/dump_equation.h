// The texts DUMP writes of an equation, from its record as read: the commands that re-create
// it (EQUATION, NORMALIZE and IMPOSE), and the key section the front end's equation dialog
// reads. Reading the record is dump_command's; nothing here reads a bank.
#pragma once

#include <string>
#include <string_view>

#include "banks/equation_bodies.h"
#include "datacmd/dump_text.h"
#include "kernel/engine_types.h"

namespace quorin {

struct equation_text_type {
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");
    std::string label;
    equation_head_type head;
    equation_body_type body;
};

// A real in the 14-character exponent form: a blank or "-", one digit, ".", five digits,
// "E", the exponent's sign and four digits (" 1.00000E+0000").
std::string ExponentText14(double value);

// Whether every text of the equation can be written as commands: the label between quotes,
// names, expressions and the normalizing expression outside them.
bool EquationTextCarried(const equation_text_type& equation);

// The EQUATION command of the equation, then NORMALIZE when it is normalized and IMPOSE
// when it holds coefficients, at the session frequency (the equation's).
void WriteEquationText(dump_state_type& state, const equation_text_type& equation);
// One term of the EQUATION command: its name or expression, its polynomial-lag clause and
// the runs of its other lags.
void DumpEquationTerm(dump_state_type& state, const equation_term& term);

// The key section of the equation; the fit periods are written at the session frequency.
void WriteEquationKeyText(dump_state_type& state, const equation_text_type& equation);
// The text of one term in the key section.
std::string WriteKeyTermText(const equation_term& term);
// The "COEFF_" lines.
void WriteEquationCoefficientKeys(dump_state_type& state, const equation_text_type& equation);

}  // namespace quorin
