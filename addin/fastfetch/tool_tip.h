// Description tips the dialogs place themselves: a small window of its own beside a list, grid
// or text box, with a bold title line above a text of several lines. The dialog computes the
// screen position, sets the title and shows the tip by giving it a text; an empty text hides
// it. Each tip serves one control (its tool). A tip is known by a handle, 0 for none; every
// operation on handle 0, or on a handle already destroyed, does nothing and gives 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"

namespace addin {

namespace ui = quorin::ui;

using TipHandle = std::int32_t;

// The tip window for `control`, hidden, with an empty text; 0 when it cannot be made.
TipHandle CreateTrackingTip(ui::Control& control);
// The widest a line of the text may be, in pixels; -1 lifts the limit (lines break only where
// the text breaks them). The previous width.
std::int32_t SetTipMaxWidth(TipHandle tip, std::int32_t width);
// The background colour; the previous one.
std::int32_t SetTipBackColor(TipHandle tip, ui::Color colour);
void RemoveTipBorder(TipHandle tip);
// Where the tip's top-left corner stands, in screen pixels.
void SetTipPosition(TipHandle tip, std::int32_t x, std::int32_t y);
// The title line (with the information mark); 1 when it was set.
std::int32_t SetTipTitle(TipHandle tip, const std::string& title);
// True when the tip's tool is `control`.
bool FindTipTool(const ui::Control& control, TipHandle tip);
// Shows the text at the last position given, or hides the tip for an empty text; nothing when
// the tip serves another control.
void ShowTipText(const ui::Control& control, TipHandle tip, const std::string& text);
// 1 when the tip's window was destroyed.
std::int32_t DestroyTip(TipHandle tip);

// The tip's window (for the dialogs' tests); null for none.
ui::Form* TipWindow(TipHandle tip);
// The lines the tip shows under its title, as the width limit breaks them.
std::string TipShownText(TipHandle tip);

}  // namespace addin
