// Transformation text: see transform_text.h.
#include "estim/transform_text.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/number_text.h"
#include "kernel/session.h"

namespace quorin {

namespace {

// The kernel's PutTextString ends the text; the pieces here are appended one after another.
void PutTextPiece(text_cursor& cursor, std::string_view piece) {
    for (char c : piece)
        PutTextChar(cursor, c);
}

// Zero counts as active and selects the logarithm; a negative value or one at the limit or above
// leaves the variable untransformed.
bool TransformActive(double lambda) {
    return lambda >= 0.0 && lambda < TransformPowerLimit;
}

// The variable, with its version when that is not the session's default for its type, and
// the lag.
void PutVariable(text_cursor& cursor, const transform_model_type& model, std::int32_t lag) {
    PutTextName(cursor, model.name);
    // A version is written only when it differs from the default, so the text stays short and
    // reads the same as a plain name where the two agree.
    if (!IsBlankName(model.version) &&
        !SameName15(model.version, DefaultVersion(model.type_code))) {
        PutTextChar(cursor, '.');
        PutTextName(cursor, model.version);
    }
    if (lag > 0) {
        PutTextPiece(cursor, "[-");
        PutTextInteger(cursor, lag);
        PutTextChar(cursor, ']');
    }
}

// The sign of a lag term and, unless the magnitude is 1, the magnitude and "*".
void PutLagFactor(text_cursor& cursor, std::int32_t coefficient, bool reversed) {
    const bool positive = coefficient > 0;
    // reversed flips the sign for terms moved to the other side of the equation: coefficient -1
    // writes "-" in the forward text and "+" in the inverse.
    PutTextChar(cursor, positive != reversed ? '+' : '-');
    // Widened to 64 bits first, since the most negative 32-bit value has no positive counterpart
    // in 32 bits.
    const std::int64_t magnitude = std::llabs(std::int64_t{coefficient});
    if (magnitude != 1) {
        PutTextInteger(cursor, magnitude);
        PutTextChar(cursor, '*');
    }
}

void ForwardText(text_cursor& cursor, const transform_model_type& m) {
    const bool active = TransformActive(m.lambda);
    for (std::int32_t i = 0; i < TransformLagCount; ++i) {
        // The first coefficient only switches the unlagged term on or off; its factor is always 1.
        // For a variable X with coefficients 1 and -1 and lambda 0 the text is
        // "log(X)-log(X[-1])".
        const std::int32_t a = i == 0 ? 1 : m.coefficients[static_cast<std::size_t>(i)];
        if (i == 0 && m.coefficients[0] == 0) continue;
        if (a == 0) continue;
        if (i > 0) PutLagFactor(cursor, a, false);
        if (active) PutTextPiece(cursor, m.lambda != 0.0 ? "(" : "log(");
        PutVariable(cursor, m, i);
        if (active) {
            if (m.lambda != 0.0) {
                PutTextPiece(cursor, "**");
                PutTextReal(cursor, m.lambda);
                PutTextPiece(cursor, "-1.0)/");
                PutTextReal(cursor, m.lambda);
            } else {
                PutTextChar(cursor, ')');
            }
        }
    }
}

void InverseText(text_cursor& cursor, const transform_model_type& m) {
    const bool active = TransformActive(m.lambda);
    const bool power = active && m.lambda != 0.0;
    std::int64_t s = 0;
    if (active) PutTextPiece(cursor, power ? "(" : "exp(");
    for (std::int32_t i = 0; i < TransformLagCount; ++i) {
        const std::int32_t a = i == 0 ? 1 : m.coefficients[static_cast<std::size_t>(i)];
        if (i == 0 && m.coefficients[0] == 0) continue;
        if (a == 0) continue;
        // The sum includes the unlagged 1 and is needed only by the power form.
        s += a;
        if (i == 0) {
            PutTextPiece(cursor, "??");
            if (power) {
                PutTextChar(cursor, '*');
                PutTextReal(cursor, m.lambda);
            }
            continue;
        }
        PutLagFactor(cursor, a, true);
        // The lagged levels enter on the transformed scale that the placeholder is on.
        if (active && !power) PutTextPiece(cursor, "log(");
        PutVariable(cursor, m, i);
        if (active && !power) PutTextChar(cursor, ')');
        if (power) {
            PutTextPiece(cursor, "**");
            PutTextReal(cursor, m.lambda);
        }
    }
    if (!active) return;
    if (power) {
        // Each forward power term subtracts 1 before dividing by lambda, so multiplying through by
        // lambda leaves the sum of the coefficients to add back. For 1 and -1 it is zero and
        // nothing is written.
        if (s > 0) {
            PutTextChar(cursor, '+');
            PutTextInteger(cursor, s);
        } else if (s < 0) {
            PutTextChar(cursor, '-');
            PutTextInteger(cursor, -s);
        }
        PutTextPiece(cursor, ")**(1.0/");
        PutTextReal(cursor, m.lambda);
    }
    // Closes "exp(" in the logarithm form and "(1.0/" in the power form, whose first bracket is
    // already closed.
    PutTextChar(cursor, ')');
}

}  // namespace

void PutTextName(text_cursor& cursor, const Name16& name) {
    // Stops one place before the end, so at most 15 characters are written even when the name has
    // no blank.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == ' ' || name[i] == '\0') break;
        PutTextChar(cursor, name[i]);
    }
}

void PutTextInteger(text_cursor& cursor, std::int64_t value) {
    PutTextPiece(cursor, std::to_string(value));
}

void PutTextReal(text_cursor& cursor, double value) {
    std::string field;
    bool ok = false;
    FormatRealExponent(12, field, ok, value);
    // The formatter works to a fixed width of 12, so its padding is removed before the number
    // joins the formula.
    PutTextPiece(cursor, TrimmedCopy(field));
}

void BuildTransformText(const transform_model_type& model, text_type& text, bool inverse) {
    text_cursor cursor;
    // The first piece opens the text; an empty text is its terminator alone.
    PutTextChar(cursor, 'x');
    text = cursor.chunk;
    // The next character overwrites the x, which was written only so that there is a chunk to hand
    // to text.
    cursor.index = 0;
    if (inverse)
        InverseText(cursor, model);
    else
        ForwardText(cursor, model);
    // The pieces add no terminator themselves, so this must come after the last of them.
    PutTextChar(cursor, '\0');
}

}  // namespace quorin
