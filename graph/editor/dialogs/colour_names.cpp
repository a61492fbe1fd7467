// The colours dialog's routines over the common colour dialog, and the name lookup over the
// colour table (colour_name_table.cpp).
#include "graph/editor/dialogs/colour_names.h"

#include <unordered_map>

#include "platform/ui/common_dialog.h"
#include "platform/ui/ui_types.h"

namespace quorin::chart {

namespace {

// The common colour dialog's flag that starts it on the colour handed to it.
constexpr long kStartOnColour = 0x1;

const std::unordered_map<std::int32_t, const char*>& NamesByValue() {
    static const auto names = [] {
        std::unordered_map<std::int32_t, const char*> map;
        for (const ColourName& c : kColourNames)
            map.emplace(c.red + 256 * c.green + 65536 * c.blue, c.name);
        return map;
    }();
    return names;
}

}  // namespace

std::int32_t showColors(std::int32_t initial) {
    ui::CommonDialog dialog;
    dialog.cancel_error = true;
    if (initial >= 0) {
        dialog.flags = kStartOnColour;
        dialog.color = static_cast<ui::Color>(initial);
    }
    try {
        dialog.ShowColor();
    } catch (const ui::UiError&) {
        return initial;
    }
    return static_cast<std::int32_t>(dialog.color);
}

std::string nameColor(std::int32_t colour) {
    const auto& names = NamesByValue();
    const auto found = names.find(colour);
    return found != names.end() ? found->second : RGBString(colour);
}

std::string RGBString(std::int32_t colour) {
    const std::int32_t red = colour & 255;
    const std::int32_t green = (colour / 256) % 256;
    const std::int32_t blue = colour / 65536;
    return "RGB(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) +
           ")";
}

}  // namespace quorin::chart
