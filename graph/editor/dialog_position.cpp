/*
 * Saves a dialog's left and top as one "left,top" text under its caption and puts the dialog back
 * there later. The restore parses both halves and centres the form when either is missing or
 * unusable.
 */
#include "graph/editor/dialog_position.h"

#include <cmath>
#include <string>

#include "frontend/session/profile_store.h"
#include "graph/editor/chartex_state.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

void saveDialogPosition(const ui::Form& form) {
    const std::string value = formatGeneral(static_cast<double>(form.left)) + "," +
                              formatGeneral(static_cast<double>(form.top));
    frontend::ProfileWriteString(DialogPositionSection, form.caption, value, SettingsFile);
}

namespace {

// The place of a saved number, or false when it cannot serve.
bool Place(const std::string& text, int& place) {
    const double value = leadingNumber(text);
    // The range is checked before rounding, since the rounded value has to fit 16 bits.
    if (!std::isfinite(value) || value < -32768.5 || value > 32767.5) return false;
    place = roundToInt16(value);
    return place != 32767;
}

}  // namespace

void restoreDialogPosition(ui::Form& form) {
    const std::string value = readSettingText(DialogPositionSection, form.caption, "");
    const auto comma = value.find(',');
    int left = 0, top = 0;
    const bool saved = comma != std::string::npos && comma > 0 && comma + 1 < value.size() &&
                       Place(value.substr(0, comma), left) && Place(value.substr(comma + 1), top);
    // A good left with a bad top, as in "10,32767", has already set left to 10; both are replaced,
    // so the form is never half restored.
    if (!saved) {
        left = roundToInt16((ui::App().screen_width() - form.width()) / 2.0);
        top = roundToInt16((ui::App().screen_height() - form.height()) / 2.0);
    }
    form.left = left;
    form.top = top;
}

}  // namespace quorin::chart
