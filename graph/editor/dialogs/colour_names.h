// The graph editor's colours dialog and colour names: the colour a user picks in the common
// colour dialog, the name every colour list and format bar shows for a colour, and a colour's
// "RGB(r,g,b)" text. Colours are int32 values, red in the low byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorin::chart {

struct ColourName {
    const char* name;
    std::uint8_t red, green, blue;
};

// The palette's 16 colours, the colour dialog's 39 further basic colours and 491 names of the
// X11 colour database: one name a colour value (LtGoldenrod names two values).
extern const std::array<ColourName, 546> kColourNames;

// Lets the user pick a colour in the common colour dialog, started on `initial` when it is 0
// or more. Cancel, or a dialog that fails, returns `initial` unchanged.
std::int32_t showColors(std::int32_t initial);

// The colour's name from the table; "RGB(r,g,b)" for a colour the table does not hold.
std::string nameColor(std::int32_t colour);

// "RGB(" red "," green "," blue ")", the components as plain decimal integers.
std::string RGBString(std::int32_t colour);

}  // namespace quorin::chart
