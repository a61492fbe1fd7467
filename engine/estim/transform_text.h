// The transformation of a dependent variable as an expression text of the command
// language: forward, the transformed series from the variable and its lags (a differencing
// polynomial applied to the variable, optionally in logarithms or a Box-Cox power); inverse,
// the variable's level from the transformed value "??" and the variable's lags. Only writes
// the text; compiling and evaluating it is the caller's.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

inline constexpr int TransformLagCount = 100;
// At or above this power (and below 0) the variable is used untransformed.
inline constexpr double TransformPowerLimit = 0.99999;

struct transform_model_type {
    Name16 name = MakeName16("");
    Name16 version = MakeName16("");
    std::uint8_t type_code = 0;
    // coefficients[i] applies to the variable lagged i periods; coefficients[0] is taken as 1.
    std::array<std::int32_t, TransformLagCount> coefficients{};
    double lambda = 1.0;  // 0: logarithm; (0, TransformPowerLimit): Box-Cox power
};

// Writes the text afresh into text (a new temporary text ended by a 0 byte). In the inverse
// text with lags and an active transformation the lagged levels enter transformed, so that
// the text undoes the forward one exactly.
void BuildTransformText(const transform_model_type& model, text_type& text, bool inverse);

// Appenders of the text pieces; none writes a terminator.
// A 16-character name up to its first blank (the 16th character counts as a blank).
void PutTextName(text_cursor& cursor, const Name16& name);
// Minimal width.
void PutTextInteger(text_cursor& cursor, std::int64_t value);
// Exponent form in a field of 12, blanks trimmed.
void PutTextReal(text_cursor& cursor, double value);

}  // namespace quorin
