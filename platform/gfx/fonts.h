// Fonts and text measuring: the families fontconfig offers, the family it substitutes for a
// face that is not installed, and the extents of a text in a style. fontconfig and Pango are
// set up once per process, on first use; point FONTCONFIG_FILE elsewhere before that to pin
// the fonts (the tests do).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/drawing_backend.h"
#include "platform/gfx/drawing_state.h"

namespace quorin::gfx {

// Every installed family name once, sorted without regard to case.
std::vector<std::string> InstalledFamilies();

// The family fontconfig draws `face` with: the face itself when installed, else its
// substitute (Arial -> Liberation Sans, Times New Roman -> Liberation Serif, Courier New ->
// Liberation Mono).
std::string SubstitutedFamily(const std::string& face);

// The extents of `utf8` drawn in `style` at `dpi` pixels an inch, in those pixels. Text
// measured here and drawn on any surface of the same resolution has the same extents: glyph
// positions are neither hinted nor rounded.
TextExtents MeasureText(const TextStyle& style, std::string_view utf8, double dpi);

// True when `text` is valid UTF-8 without NUL bytes.
bool IsValidText(std::string_view text);

}  // namespace quorin::gfx
